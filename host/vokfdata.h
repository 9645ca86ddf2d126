// The host's own classes as components see them: the class table (class
// ids, instance sizes, create and destroy functions, the interfaces of each
// class with their creators), the five entry points that stand where a
// component file's exports would, and the interface object behind every
// host interface.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// The object behind a host interface pointer: its operations, the instance
// whose interface it is, and its own reference count.
struct VokInterfaceObject {
  const VokOp* ops;
  VokInstance* owner;
  uint32_t refs;
};
static_assert(sizeof(VokInterfaceObject) == 24);

// (owner instance, out interface): 0 with a new interface object, or
// VOK_E_NOMEMORY with out null.
using VokInterfaceCreator = VokResult (*)(VokInterface* owner, VokInterface** out);
using VokHostClassVisitor = int (*)(const VokIID* class_id, uint32_t version, uint32_t size,
                                    VokClassCreateFn create, VokClassDestroyFn destroy, void* context);
using VokHostInterfaceVisitor = int (*)(const VokIID* class_id, uint32_t version, const VokIID* iid,
                                        uint32_t flags, VokInterfaceCreator creator, void* context);
// Walks the classes (only the filter's when one is given) in table order,
// each followed by its interfaces; a non-zero visitor answer ends the walk
// and is returned.
int vok_enum_host_classes(const VokIID* filter, VokHostClassVisitor class_visitor,
                          VokHostInterfaceVisitor interface_visitor, void* context);

// The five entry points of the built-in library entry.
VokResult vok_host_get_class_object(const VokIID* class_id, const VokIID* iid, VokInterface** out);
VokResult vok_host_get_interface(VokInterface* owner, const VokIID* class_id, const VokIID* iid,
                                 VokInterface** out);
VokResult vok_host_get_class_form(const VokIID* class_id, uint32_t* size, VokClassCreateFn* create,
                                  VokClassDestroyFn* destroy);
VokResult vok_host_can_unload();
VokResult vok_host_get_class_info(VokInterface* allocator, VokClassInfoEntry** out);
VokExports vok_host_entry_points();

// The drop-target class's operations after the standard three (media
// import's, installed as it is linked in), and what runs before the host
// stops (its targets leave the class's instances then).
void vok_set_drop_target_ops(const VokOp* ops, int count);
void vok_set_host_stopping_hook(void (*hook)());
void vok_host_classes_stopping();

// Interface objects alive now, of every host class.
uint32_t vok_host_live_objects();

// Class ids of the host's classes, in table order.
extern const VokIID CLSID_VokAssetCallback;
extern const VokIID CLSID_VokViewerCallback;
extern const VokIID CLSID_VokEngineServices;
extern const VokIID CLSID_VokHostGraphicsContext;
extern const VokIID CLSID_VokHostMemoryStream;
extern const VokIID CLSID_VokChunkStream;
extern const VokIID CLSID_VokUrlStream;
extern const VokIID CLSID_VokChangeNotifier;
extern const VokIID CLSID_VokDropTarget;
extern const VokIID CLSID_VokNetServices;
extern const VokIID IID_IVokDownloadStatus;
extern const VokIID IID_IVokEngineServices;
