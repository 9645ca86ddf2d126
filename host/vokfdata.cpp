// The host's own classes: their table, the five entry points of the
// built-in library entry, and the generic interface object.
#include "host/vokfdata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "host/browser.h"
#include "host/events.h"
#include "host/inet.h"
#include "host/vokapp.h"
#include "host/vokasset.h"
#include "host/vokchngc.h"
#include "host/vokgc.h"
#include "host/vokhndl.h"
#include "host/vokhost.h"
#include "host/voklist.h"
#include "host/vokmstrm.h"
#include "host/voknotify.h"
#include "host/vokpiece.h"
#include "host/vokurl.h"
#include "host/vokvalue.h"
#include "host/xtoolreg.h"
#include "media/meddrop.h"

namespace {

// Describes the host's built-in classes and creates their interfaces. Each class in kClasses owns
// a run of rows in kInterfaces, and a row's table number selects both its creator in kCreators and
// its operations in Tables. vok_enum_host_classes walks these tables, and the lookups of an
// interface, a class form and the class info are visitors on that walk. create_interface makes a
// counted object that holds references on its owner, and io_query, io_add_ref and io_release
// forward to that owner. g_live counts these objects and decides whether the host may unload.
struct InterfaceRow {
  const VokIID* iid;
  int table;  // index of the operations table
};
// The size a class form reports: the instance header of this build plus
// the class's own data (the sizes below are the header's 24 bytes and the
// own data of the 32-bit layout).
struct HostClass {
  const VokIID* class_id;
  uint32_t size32;
  // The class owns rows first to first + count - 1 of kInterfaces: 18 and 5 give rows 18 to 22.
  int first;  // first interface row
  int count;
  bool services = false;  // the services object, whose own data is the handle table
  // Classes whose own data this build keeps: its least size, create and
  // destroy functions.
  uint32_t (*own_size)() = nullptr;
  // When null, class_create or class_destroy is used, and both do nothing. For the services object
  // these two fields are not consulted.
  VokClassCreateFn create = nullptr;
  VokClassDestroyFn destroy = nullptr;
};

}  // namespace

// Class and interface ids of the host classes.
const VokIID IID_IVokViewerCallback = {
    0x8F274464, 0xD126, 0x11CF, {0xB7, 0x0A, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};
const VokIID IID_IVokAssetCallback = {
    0xACC33D03, 0x0136, 0x8B39, {0x00, 0x00, 0x08, 0x00, 0x07, 0xFC, 0x20, 0xC1}};
const VokIID IID_IVokAssetCallback2 = {
    0x5B0D82A6, 0x3257, 0x11D0, {0xA2, 0x22, 0x00, 0xA0, 0x24, 0x53, 0x44, 0x4C}};
const VokIID IID_IVokIconExpressions = {
    0x91432B40, 0x3DCE, 0x11D0, {0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08}};
const VokIID IID_IVokAssetMediaLink = {
    0x1C292400, 0x1A7C, 0x11D2, {0xA7, 0x18, 0x00, 0xA0, 0xC9, 0x8B, 0x9F, 0xF5}};
const VokIID IID_IVokAssetCallbackInit = {
    0x0E1FF891, 0x5451, 0x11D0, {0x85, 0xEB, 0x00, 0xC0, 0x4F, 0xD4, 0x46, 0x77}};
namespace {
const VokIID kIVokEngineAccess = {
    0x73D73CFA, 0x54E9, 0x11CF, {0x96, 0x7F, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};
const VokIID kIVokDibServices = {
    0xAE5C6B3A, 0x00A8, 0xED2F, {0x00, 0x00, 0x08, 0x00, 0x07, 0xCC, 0x18, 0xDF}};
const VokIID kIVokNotify = {0xCA015FDA, 0x3D86, 0x11D0, {0x81, 0x25, 0x00, 0x05, 0x9A, 0x80, 0xE8, 0x2F}};
const VokIID kIVokBrowser = {0xF7A9F060, 0x6A86, 0x11D1, {0x81, 0xF7, 0x00, 0xAA, 0x00, 0xB9, 0x01, 0xD6}};
const VokIID kIVokGcDraw = {0xAC96CF3E, 0x0045, 0x4748, {0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB}};
const VokIID kIVokGcSetup = {0x77FEF70C, 0x50F5, 0x11CF, {0x96, 0xC6, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};
const VokIID kIVokStream = {0xAC734D52, 0x005D, 0x042A, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID kIVokStream2 = {0x6A9CE612, 0x78EC, 0x11D0, {0x90, 0x37, 0x00, 0x05, 0x9A, 0x20, 0x19, 0x5A}};
const VokIID kIVokMemoryStreamSetup = {
    0xACAC0D60, 0x0000, 0x1832, {0x00, 0x00, 0x00, 0x00, 0x94, 0x07, 0xD0, 0x99}};
const VokIID kIVokChunkStreamSetup = {
    0x25DED8A6, 0xE561, 0x11CF, {0x95, 0xE4, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};
const VokIID kIVokStreamAvailability = {
    0x787AFE90, 0x398A, 0x11D1, {0x87, 0xBB, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E}};
const VokIID kIVokUrlTransfer = {
    0x38D27576, 0x2DDB, 0x11D1, {0xAA, 0xE9, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E}};
const VokIID kIVokDownloadCallback = {
    0xA7BC0111, 0x0B36, 0x11D0, {0xB8, 0xED, 0x00, 0x20, 0xAF, 0x23, 0x3A, 0x70}};
// Holds the same value as IID_IVokSpriteInvalidate in host/vokchngc.cpp, and the next id matches
// its Init counterpart. Lookups compare the whole id, so each pair has to stay equal.
const VokIID kIVokSpriteInvalidate = {
    0xAC96CF79, 0x0045, 0x551B, {0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB}};
const VokIID kIVokSpriteInvalidateInit = {
    0x7B40B32E, 0x51CC, 0x11CF, {0x9D, 0x58, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};
const VokIID kIDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}  // namespace
const VokIID IID_IVokDownloadStatus = {
    0xFC1FFC23, 0x532E, 0x11D0, {0x84, 0x20, 0x00, 0xAA, 0x00, 0xB4, 0xDA, 0xA4}};
const VokIID IID_IVokEngineServices = {
    0xECFE0820, 0x1329, 0x11D0, {0x85, 0xBC, 0x00, 0xC0, 0x4F, 0xD4, 0x46, 0x77}};
const VokIID CLSID_VokAssetCallback = {
    0x7643527E, 0xD128, 0x11CF, {0x93, 0xB4, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};
const VokIID CLSID_VokViewerCallback = {
    0x84E8B62A, 0xD128, 0x11CF, {0x93, 0xB4, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};
const VokIID CLSID_VokEngineServices = {
    0x940878F0, 0x1B1A, 0x11D0, {0x85, 0xC2, 0x00, 0xC0, 0x4F, 0xD4, 0x46, 0x77}};
const VokIID CLSID_VokHostGraphicsContext = {
    0xE812AC60, 0x50F4, 0x11CF, {0x96, 0xC6, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};
const VokIID CLSID_VokHostMemoryStream = {
    0xACAC0D42, 0x0000, 0x1122, {0x00, 0x00, 0x00, 0x00, 0x94, 0x07, 0xD0, 0x99}};
const VokIID CLSID_VokChunkStream = {
    0x73D6F5F6, 0xE562, 0x11CF, {0xA9, 0x59, 0x08, 0x00, 0x07, 0x6F, 0x51, 0xA0}};
const VokIID CLSID_VokUrlStream = {
    0xA0E2BEE6, 0x2B8D, 0x11D1, {0x98, 0x28, 0x00, 0x05, 0x02, 0xD0, 0x96, 0x0E}};
const VokIID CLSID_VokChangeNotifier = {
    0xD581007A, 0x51B6, 0x11CF, {0x96, 0x34, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};
const VokIID CLSID_VokDropTarget = {
    0xE338A214, 0x60A6, 0x11CF, {0xA7, 0x83, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID CLSID_VokNetServices = {
    0xFC1FFC21, 0x532E, 0x11D0, {0x84, 0x20, 0x00, 0xAA, 0x00, 0xB4, 0xDA, 0xA4}};

namespace {

// Interface rows in table order: the row number selects the operations table.
const InterfaceRow kInterfaces[] = {
    {&IID_IVokHandleMemory, 0},
    {&IID_IVokHandleDetach, 1},
    {&IID_IVokProgress, 2},
    {&IID_IVokDvUtils, 3},
    {&IID_IVokDvList, 4},
    {&kIVokEngineAccess, 5},
    {&kIVokDibServices, 6},
    {&IID_IVokAppInfo, 7},
    {&IID_IVokDvUtilsBasic, 8},
    {&IID_IVokDvValue, 9},
    {&IID_IVokDvReserved, 10},
    {&IID_IVokDvDialogs, 11},
    {&kIVokNotify, 12},
    {&IID_IVokDvLinearList, 13},
    {&IID_IVokDvPropList, 14},
    {&IID_IVokDvValueCoercion, 15},
    {&kIVokBrowser, 16},
    {&IID_IVokAlert, 17},
    {&IID_IVokAssetCallback, 18},
    {&IID_IVokAssetCallback2, 19},
    {&IID_IVokAssetCallbackInit, 20},
    {&IID_IVokIconExpressions, 21},
    {&IID_IVokAssetMediaLink, 22},
    {&IID_IVokViewerCallback, 23},
    {&IID_IVokEventSender, 24},
    {&IID_IVokEngineServices, 25},
    {&kIVokGcDraw, 26},
    {&kIVokGcSetup, 27},
    {&kIVokStream, 28},
    {&kIVokStream2, 29},
    {&kIVokMemoryStreamSetup, 30},
    {&kIVokStream, 31},
    {&kIVokChunkStreamSetup, 32},
    {&kIVokStreamAvailability, 33},
    {&kIVokStream, 34},
    {&kIVokUrlTransfer, 35},
    {&kIVokDownloadCallback, 36},
    {&kIVokStreamAvailability, 37},
    {&kIVokSpriteInvalidate, 38},
    {&kIVokSpriteInvalidateInit, 39},
    {&kIDropTarget, 40},
    {&kIVokDownloadCallback, 41},
    {&IID_IVokDownloadStatus, 42},
};
// The rows are tied by position to the ranges in kClasses and to the kRow numbers, so a row
// inserted in the middle shifts both. An id may occur more than once: kIVokStream stands in rows
// 28, 31 and 34, one for each class with its own stream operations.
static_assert(sizeof kInterfaces / sizeof kInterfaces[0] == 43);

// The drop target's own data is media import's target record; its
// operations come from there once it is linked in (vok_set_drop_target_ops).
uint32_t drop_target_own_size() {
  return sizeof(VokDropTarget);
}
VokDropTarget* drop_target_of(VokInterface* object) {
  return reinterpret_cast<VokDropTarget*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance));
}
VokResult drop_target_create(VokInterface* object) {
  // Constructed in place behind the instance header, inside the block that holds the instance.
  new (drop_target_of(object)) VokDropTarget{};
  return VOK_OK;
}
void drop_target_destroy(VokInterface* object) {
  // Only ends the record's lifetime; its memory is part of the instance's block and is not freed
  // here.
  drop_target_of(object)->~VokDropTarget();
}

void (*g_host_stopping)() = nullptr;

// The ranges follow one another without gaps, from 0 to 17 for the services object to 41 to 42 for
// the net services, and together cover the 43 rows. A class with an own_size may still leave
// create null, as the graphics context does; its own data is then not set up by this table.
const HostClass kClasses[] = {
    {&CLSID_VokAppServices, 36, 0, 18, true},
    {&CLSID_VokAssetCallback, 28, 18, 5, false, vok_asset_callback_own_size, vok_asset_callback_create,
     vok_asset_callback_destroy},
    {&CLSID_VokViewerCallback, 32, 23, 2, false, vok_viewer_callback_own_size, vok_viewer_callback_create,
     vok_viewer_callback_destroy},
    {&CLSID_VokEngineServices, 24, 25, 1},
    {&CLSID_VokHostGraphicsContext, 51, 26, 2, false, vok_gc_own_size, nullptr, vok_gc_destroy},
    {&CLSID_VokHostMemoryStream, 71, 28, 3, false, vok_memory_stream_own_size, vok_memory_stream_create,
     vok_memory_stream_destroy},
    {&CLSID_VokChunkStream, 87, 31, 3, false, vok_chunk_stream_own_size, vok_chunk_stream_create,
     vok_chunk_stream_destroy},
    {&CLSID_VokUrlStream, 91, 34, 4, false, vok_url_stream_own_size, vok_url_stream_create,
     vok_url_stream_destroy},
    {&CLSID_VokChangeNotifier, 28, 38, 2, false, vok_change_notifier_own_size},
    {&CLSID_VokDropTarget, 215, 40, 1, false, drop_target_own_size, drop_target_create, drop_target_destroy},
    {&CLSID_VokNetServices, 43, 41, 2, false, vok_net_services_own_size, vok_net_services_create},
};
}  // namespace

namespace {

constexpr uint32_t kHeader32 = 24;
constexpr int kInterfaceRows = int(sizeof kInterfaces / sizeof kInterfaces[0]);
// Each interface's own operations come with its family; until then every
// slot after the first three answers VOK_E_NOTIMPL.
constexpr int kSlots = 48;

// Counts interface objects, not class instances: create_interface raises it and the final
// io_release lowers it.
uint32_t g_live = 0;

// Takes the larger of the 32-bit own data and what this build needs. The change notifier lists 28,
// so 28 - 24 = 4 bytes; where a pointer takes 8 bytes its own_size gives 8, and 8 is added to the
// size of VokInstance.
uint32_t instance_size(const HostClass& c) {
  uint32_t own = c.size32 - kHeader32;
  if (c.own_size && c.own_size() > own) own = c.own_size();
  return uint32_t(sizeof(VokInstance)) + own;
}

VokInterfaceObject* obj_of(VokInterface* i) {
  return reinterpret_cast<VokInterfaceObject*>(i);
}
VokInterface* owner_of(VokInterface* i) {
  return reinterpret_cast<VokInterface*>(obj_of(i)->owner);
}

// The owner answers the query, with itself as self, so the interfaces of one object give the same
// answer whichever of them is asked.
VokResult io_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  VokInterface* owner = owner_of(self);
  return obj_of(self)->owner->ops->query(owner, iid, out);
}

// Each reference on the interface is matched by one on the owner, which therefore outlives its
// interfaces. The number returned is the interface's own count, not the owner's.
uint32_t io_add_ref(VokInterface* self) {
  VokInterfaceObject* o = obj_of(self);
  o->owner->ops->add_ref(owner_of(self));
  return ++o->refs;
}

// Undoes one io_add_ref, and on the last reference also undoes the extra owner reference that
// create_interface took. An owner at 1 goes to 3 when an interface is created, and the release
// that brings refs to 0 returns it to 1.
uint32_t io_release(VokInterface* self) {
  VokInterfaceObject* o = obj_of(self);
  // Read first because o is freed before the owner is released. The order matters: the owner's
  // releases may destroy it, and its allocator is needed to free o.
  VokInstance* owner = o->owner;
  VokInterface* owner_face = reinterpret_cast<VokInterface*>(owner);
  const uint32_t left = --o->refs;
  if (left == 0) {
    // The owner loses the reference the object's existence held too.
    vok_free(owner->alloc, o);
    g_live--;
    owner->ops->release(owner_face);
  }
  owner->ops->release(owner_face);
  return left;
}

// Fills slots whose operations differ in their arguments. It looks at none of them, so a caller's
// output variables keep their old values.
VokResult not_built(VokInterface*) {
  return VOK_E_NOTIMPL;
}
VokResult no_operation(VokInterface*) {
  return VOK_OK;
}

// Copies the operations after the first three of an operations record into
// a table from the slot given.
template <class Ops>
void put_ops(VokOp* table, int first, const Ops& ops, size_t skip = 3) {
  // The record is read as an array of VokOp, so it may hold nothing but function pointers.
  static_assert(sizeof(Ops) % sizeof(VokOp) == 0);
  const auto* words = reinterpret_cast<const VokOp*>(&ops);
  const size_t n = sizeof(Ops) / sizeof(VokOp);
  // With the default skip, word 3 goes to slot first. With skip 0 and first 8, as for the value
  // operations in IVokDvUtils, word 0 goes to slot 8.
  for (size_t i = skip; i < n; ++i) table[first + int(i - skip)] = words[i];
}

// The reserved operations do nothing: all answer VOK_E_NOTIMPL but the
// fifth (slot 7 of their own interface).
void put_reserved(VokOp* table, int first) {
  // Covers eleven slots: 30 to 40 in IVokDvUtils, where 34 answers VOK_OK, and 3 to 13 in the
  // interface of its own, where that slot is 7.
  for (int i = 0; i < 11; ++i) table[first + i] = reinterpret_cast<VokOp>(not_built);
  table[first + 4] = reinterpret_cast<VokOp>(no_operation);
}

// Rows of the services object's interfaces whose families are built.
enum : int {
  // Each number has to equal the table number of the matching row in kInterfaces, since it indexes
  // the same tables. The order of the names here has no effect.
  kRowHandleMemory = 0,
  kRowHandleDetach = 1,
  kRowProgress = 2,
  kRowDvUtils = 3,
  kRowDvList = 4,
  kRowAppInfo = 7,
  kRowDvUtilsBasic = 8,
  kRowDvValue = 9,
  kRowDvReserved = 10,
  kRowDvDialogs = 11,
  kRowNotify = 12,
  kRowBrowser = 16,
  kRowLinearList = 13,
  kRowPropList = 14,
  kRowCoercion = 15,
  kRowAlert = 17,
  kRowAssetCallback = 18,
  kRowAssetCallback2 = 19,
  kRowAssetCallbackInit = 20,
  kRowIconExpressions = 21,
  kRowAssetMediaLink = 22,
  kRowViewerCallback = 23,
  kRowEventSender = 24,
  kRowEngineAccess = 5,
  kRowDibServices = 6,
  kRowEngineServices = 25,
  kRowGcDraw = 26,
  kRowGcSetup = 27,
  kRowMemoryStream = 28,
  kRowMemoryStream2 = 29,
  kRowMemoryStreamSetup = 30,
  kRowChunkStream = 31,
  kRowChunkStreamSetup = 32,
  kRowChunkAvailability = 33,
  kRowUrlStream = 34,
  kRowUrlTransfer = 35,
  kRowUrlCallback = 36,
  kRowUrlAvailability = 37,
  kRowSpriteInvalidate = 38,
  kRowSpriteInvalidateInit = 39,
  kRowDropTarget = 40,
  kRowNetCallback = 41,
  kRowNetStatus = 42,
};

// Holds one operations table per interface row. The constructor first gives every table the three
// owner-forwarding operations and VOK_E_NOTIMPL elsewhere, then lets the families overwrite their
// slots. Where two steps touch the same slot the later one wins, so their order counts.
struct Tables {
  VokOp ops[kInterfaceRows][kSlots];
  Tables() {
    for (auto& t : ops) {
      t[0] = reinterpret_cast<VokOp>(io_query);
      t[1] = reinterpret_cast<VokOp>(io_add_ref);
      t[2] = reinterpret_cast<VokOp>(io_release);
      for (int s = 3; s < kSlots; ++s) t[s] = reinterpret_cast<VokOp>(not_built);
    }
    put_ops(ops[kRowHandleMemory], 3, vok_handle_memory_ops());
    put_ops(ops[kRowHandleDetach], 3, vok_handle_detach_ops());
    // This record has no three leading entries, hence the skip of 0. It serves two interfaces: the
    // operation in slot 3 of IVokDvValue is also in slot 8 of IVokDvUtils, and so on, five slots
    // apart.
    put_ops(ops[kRowDvValue], 3, vok_value_ops(), 0);
    put_ops(ops[kRowDvUtils], 8, vok_value_ops(), 0);
    put_ops(ops[kRowProgress], 3, vok_progress_ops());
    put_ops(ops[kRowAppInfo], 3, vok_app_info_ops());
    put_ops(ops[kRowAlert], 3, vok_alert_ops());
    put_ops(ops[kRowDvDialogs], 3, vok_dialogs_ops());
    const VokDvUtilsBasicOps& basic = vok_utils_basic_ops();
    put_ops(ops[kRowDvUtilsBasic], 3, basic);
    // IVokDvUtils: printing in 3 to 7, the graphics context in 29, then the
    // dialogs and palette look-ups after the reserved block.
    const VokOp* b = reinterpret_cast<const VokOp*>(&basic);
    for (int i = 0; i < 5; ++i) ops[kRowDvUtils][3 + i] = b[3 + i];
    ops[kRowDvUtils][29] = reinterpret_cast<VokOp>(basic.create_gc_from_surface);
    const VokDvDialogsOps& dialogs = vok_dialogs_ops();
    ops[kRowDvUtils][41] = reinterpret_cast<VokOp>(dialogs.run_dialog);
    ops[kRowDvUtils][42] = reinterpret_cast<VokOp>(dialogs.get_app_instance_and_window);
    ops[kRowDvUtils][43] = reinterpret_cast<VokOp>(basic.nearest_palette_index);
    ops[kRowDvUtils][44] = reinterpret_cast<VokOp>(basic.palette_index_to_rgb);
    ops[kRowDvUtils][45] = reinterpret_cast<VokOp>(dialogs.run_dialog_param);
    put_reserved(ops[kRowDvUtils], 30);
    put_reserved(ops[kRowDvReserved], 3);
    for (int s : {46, 47}) ops[kRowDvUtils][s] = reinterpret_cast<VokOp>(no_operation);
    // Has to come after the dialogs' record is copied into this table, so that these two slots end
    // up answering VOK_OK.
    for (int s : {6, 7}) ops[kRowDvDialogs][s] = reinterpret_cast<VokOp>(no_operation);
    put_ops(ops[kRowDvList], 3, vok_dv_list_ops());
    put_ops(ops[kRowNotify], 3, vok_notify_ops());
    put_ops(ops[kRowBrowser], 3, vok_browser_ops());
    put_ops(ops[kRowLinearList], 3, vok_dv_linear_list_ops());
    put_ops(ops[kRowPropList], 3, vok_dv_prop_list_ops());
    // The interface has this one operation of its own; the slots after it keep answering
    // VOK_E_NOTIMPL.
    ops[kRowCoercion][3] = reinterpret_cast<VokOp>(vok_coerce_value);
    put_ops(ops[kRowDibServices], 3, vok_dib_services_ops());
    put_ops(ops[kRowEngineAccess], 3, vok_engine_access_ops());
    put_ops(ops[kRowAssetCallbackInit], 3, vok_asset_callback_init_ops());
    put_ops(ops[kRowViewerCallback], 3, vok_viewer_callback_ops());
    put_ops(ops[kRowEventSender], 3, vok_event_sender_ops());
    put_ops(ops[kRowAssetCallback2], 3, vok_asset_callback2_ops());
    put_ops(ops[kRowIconExpressions], 3, vok_icon_expressions_ops());
    put_ops(ops[kRowAssetMediaLink], 3, vok_asset_media_link_ops());
    // Copies slots 3 to 6 from the second asset callback interface, whose table has to be filled
    // before this line.
    for (int slot = 3; slot <= 6; ++slot) ops[kRowAssetCallback][slot] = ops[kRowAssetCallback2][slot];
    put_ops(ops[kRowSpriteInvalidate], 3, vok_sprite_invalidate_ops());
    put_ops(ops[kRowSpriteInvalidateInit], 3, vok_sprite_invalidate_init_ops());
    put_ops(ops[kRowEngineServices], 3, vok_engine_services_ops());
    put_ops(ops[kRowGcDraw], 3, vok_gc_draw_ops());
    put_ops(ops[kRowGcSetup], 3, vok_gc_setup_ops());
    put_ops(ops[kRowMemoryStream], 3, vok_memory_stream_ops());
    put_ops(ops[kRowMemoryStreamSetup], 3, vok_memory_stream_setup_ops());
    int n = 0;
    const VokOp* s2 = vok_memory_stream2_ops(&n);
    // This table counts its first three slots too, so index i goes to slot i. Starting at 3 keeps
    // io_query, io_add_ref and io_release in place.
    for (int i = 3; i < n; ++i) ops[kRowMemoryStream2][i] = s2[i];
    put_ops(ops[kRowChunkStream], 3, vok_chunk_stream_ops());
    put_ops(ops[kRowChunkStreamSetup], 3, vok_chunk_stream_setup_ops());
    put_ops(ops[kRowChunkAvailability], 3, vok_stream_availability_ops());
    // The table is asked for first: it gives its length.
    auto put_table = [&](int row, const VokOp* (*table_of)(int*)) {
      // Set by table_of. As with the second stream interface, index and slot are the same and the
      // first three entries are passed over.
      int count = 0;
      const VokOp* table = table_of(&count);
      for (int i = 3; i < count; ++i) ops[row][i] = table[i];
    };
    put_table(kRowUrlStream, vok_url_stream_ops);
    put_ops(ops[kRowUrlTransfer], 3, vok_url_transfer_ops());
    put_table(kRowUrlCallback, vok_url_callback_ops);
    put_table(kRowUrlAvailability, vok_url_availability_ops);
    put_table(kRowNetCallback, vok_net_services_callback_ops);
    put_ops(ops[kRowNetStatus], 3, vok_download_status_ops());
  }
};
// Built on the first call rather than at program start, so the families' records are not needed
// until an interface is first created.
const Tables& tables() {
  static const Tables t;
  return t;
}
// The drop target's table: the standard three, then what media import
// gives it.
const VokOp* g_drop_given = nullptr;
// Is 0 whenever no operations are given, which keeps drop_ops from reading through a null pointer.
int g_drop_count = 0;
// Starts from the drop target's row in Tables, which has only the standard three, and lays the
// given operations over it. A count of 7 fills slots 3 to 6; the rest answer VOK_E_NOTIMPL. Drop
// targets share this one array, so building it again also changes those already made.
const VokOp* drop_ops() {
  static VokOp ops[kSlots] = {};
  static const VokOp* built_from = nullptr;
  // An empty slot 0 means that the array was never built; otherwise it is rebuilt only when a
  // different table has been given.
  if (!ops[0] || built_from != g_drop_given) {
    std::copy(std::begin(tables().ops[kRowDropTarget]), std::end(tables().ops[kRowDropTarget]), ops);
    for (int i = 3; i < g_drop_count && i < kSlots; ++i) ops[i] = g_drop_given[i];
    built_from = g_drop_given;
  }
  return ops;
}

// Makes an interface object for one row with a single reference, which belongs to the caller. On
// failure the output is null and the owner's count is unchanged, because references are taken only
// after the allocation succeeds.
VokResult create_interface(int row, VokInterface* owner, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  auto* inst = reinterpret_cast<VokInstance*>(owner);
  if (!inst || !inst->alloc) return VOK_E_BADARG;
  // Comes from the owner's allocator because io_release frees it through that same allocator.
  auto* o = static_cast<VokInterfaceObject*>(vok_alloc(inst->alloc, sizeof(VokInterfaceObject)));
  if (!o) return VOK_E_NOMEMORY;
  o->owner = inst;
  o->refs = 1;
  // One reference for the object's existence, one for the one handed out.
  inst->ops->add_ref(owner);
  inst->ops->add_ref(owner);
  g_live++;
  // The drop target is the one row whose operations may arrive after Tables was built, so it has a
  // table of its own.
  o->ops = row == kRowDropTarget ? drop_ops() : tables().ops[row];
  *out = reinterpret_cast<VokInterface*>(o);
  return VOK_OK;
}

// A creator receives only the owner and the output, so the row is built into the function and each
// row gets its own instantiation.
template <int Row>
VokResult creator(VokInterface* owner, VokInterface** out) {
  return create_interface(Row, owner, out);
}

template <int... Rows>
constexpr auto make_creators(std::integer_sequence<int, Rows...>) {
  return std::array<VokInterfaceCreator, sizeof...(Rows)>{creator<Rows>...};
}
// Entry n creates the interface of table n, so the array is indexed by a row's table number.
constexpr auto kCreators = make_creators(std::make_integer_sequence<int, kInterfaceRows>{});

// Used for classes without a create function; the own data stays as it was handed over.
VokResult class_create(VokInterface*) {
  return VOK_OK;
}
void class_destroy(VokInterface*) {}

VokResult services_create(VokInterface* object) {
  *vok_handle_table_of(reinterpret_cast<VokInstance*>(object)) = VokHandleTable{};
  return VOK_OK;
}
void services_destroy(VokInterface* object) {
  vok_handle_table_free(vok_handle_table_of(reinterpret_cast<VokInstance*>(object)));
}

}  // namespace

// Visits each class, or only the one equal to filter, followed by its interfaces in row order.
// Either visitor may be null. A non-zero result from a visitor ends the walk and is returned; 0
// means that nobody stopped it, which is also the result when filter matches no class.
int vok_enum_host_classes(const VokIID* filter, VokHostClassVisitor class_visitor,
                          VokHostInterfaceVisitor interface_visitor, void* context) {
  for (const HostClass& c : kClasses) {
    if (filter && std::memcmp(filter, c.class_id, sizeof(VokIID)) != 0) continue;
    if (class_visitor) {
      // The services flag is tested first, then the class's own function, then the one that does
      // nothing, so visitors are not handed a null function.
      VokClassCreateFn create = c.services ? services_create : c.create ? c.create : class_create;
      VokClassDestroyFn destroy = c.services ? services_destroy : c.destroy ? c.destroy : class_destroy;
      if (int r = class_visitor(c.class_id, 1, instance_size(c), create, destroy, context)) return r;
    }
    if (!interface_visitor) continue;
    for (int i = c.first; i < c.first + c.count; ++i) {
      const InterfaceRow& row = kInterfaces[i];
      if (int r = interface_visitor(c.class_id, 1, row.iid, 1, kCreators[size_t(row.table)], context))
        return r;
    }
  }
  return 0;
}

// Offers no class objects for any id; instances are made from vok_host_get_class_form and their
// interfaces from vok_host_get_interface.
VokResult vok_host_get_class_object(const VokIID*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOCLASS;
}

namespace {

struct FindInterface {
  const VokIID* iid;
  VokInterfaceCreator creator;
};

// Returns 1 to stop the walk at the first match, which also tells the caller that creator has been
// set.
int match_interface(const VokIID*, uint32_t, const VokIID* iid, uint32_t, VokInterfaceCreator creator,
                    void* context) {
  auto* f = static_cast<FindInterface*>(context);
  if (std::memcmp(iid, f->iid, sizeof(VokIID)) != 0) return 0;
  f->creator = creator;
  return 1;
}

struct FindForm {
  uint32_t size;
  VokClassCreateFn create;
  VokClassDestroyFn destroy;
};

// Takes the first class it is shown, so it has to be used with a filter that has already picked
// the class.
int match_class(const VokIID*, uint32_t, uint32_t size, VokClassCreateFn create, VokClassDestroyFn destroy,
                void* context) {
  *static_cast<FindForm*>(context) = FindForm{size, create, destroy};
  return 1;
}

// Serves two passes: with next null the visitors only count rows, and with a table they also write
// entries and advance next.
struct Writer {
  VokClassInfoEntry* next;
  uint32_t rows;
};

// A class gets an entry of its own, under the class factory's interface id, ahead of the entries
// for its interfaces.
int write_class(const VokIID* class_id, uint32_t version, uint32_t, VokClassCreateFn, VokClassDestroyFn,
                void* context) {
  auto* w = static_cast<Writer*>(context);
  w->rows++;
  if (w->next) *w->next++ = VokClassInfoEntry{*class_id, version, IID_IClassFactory, 1};
  return 0;
}

int write_interface(const VokIID* class_id, uint32_t version, const VokIID* iid, uint32_t flags,
                    VokInterfaceCreator, void* context) {
  auto* w = static_cast<Writer*>(context);
  w->rows++;
  if (w->next) *w->next++ = VokClassInfoEntry{*class_id, version, *iid, flags};
  return 0;
}

}  // namespace

// Searches only the rows of the given class, which is what tells apart classes that share an
// interface id. kIVokStream leads to row 28 for the memory stream and to row 31 for the chunk
// stream.
VokResult vok_host_get_interface(VokInterface* owner, const VokIID* class_id, const VokIID* iid,
                                 VokInterface** out) {
  if (!class_id || !iid) return VOK_E_NOIFACE;
  FindInterface f{iid, nullptr};
  if (!vok_enum_host_classes(class_id, nullptr, match_interface, &f)) return VOK_E_NOIFACE;
  return f.creator(owner, out);
}

// The size includes the instance header, so it is what a caller has to allocate before running
// create. The outputs are optional and are written only when the class is found.
VokResult vok_host_get_class_form(const VokIID* class_id, uint32_t* size, VokClassCreateFn* create,
                                  VokClassDestroyFn* destroy) {
  if (!class_id) return VOK_E_NOCLASS;
  FindForm f{};
  if (!vok_enum_host_classes(class_id, match_class, nullptr, &f)) return VOK_E_NOCLASS;
  if (size) *size = f.size;
  if (create) *create = f.create;
  if (destroy) *destroy = f.destroy;
  return VOK_OK;
}

// An instance that has handed out no interface from here does not count as busy, since g_live
// follows interface objects alone.
VokResult vok_host_can_unload() {
  return g_live == 0 ? VOK_OK : VOK_E_BUSY;
}

// Counts first, then allocates and fills, so that one block holds everything: 11 classes and 43
// interfaces give 54 entries, and one more closes the list. The block comes from the caller's
// allocator and no pointer to it is kept here.
VokResult vok_host_get_class_info(VokInterface* allocator, VokClassInfoEntry** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!allocator) return VOK_E_BADARG;
  Writer w{nullptr, 0};
  vok_enum_host_classes(nullptr, write_class, write_interface, &w);
  const auto* ops = reinterpret_cast<const VokAllocatorOps*>(allocator->ops);
  auto* table = static_cast<VokClassInfoEntry*>(
      ops->alloc(allocator, uint32_t((w.rows + 1) * sizeof(VokClassInfoEntry))));
  if (!table) return VOK_E_NOMEMORY;
  Writer fill{table, 0};
  // Runs the same walk with the same visitors as the counting pass, so it writes exactly the
  // number of entries counted.
  vok_enum_host_classes(nullptr, write_class, write_interface, &fill);
  // The all-zero entry marks the end, as the number of entries is not returned.
  std::memset(&table[w.rows], 0, sizeof(VokClassInfoEntry));
  *out = table;
  return VOK_OK;
}

VokExports vok_host_entry_points() {
  return VokExports{vok_host_get_class_object, vok_host_get_interface, vok_host_get_class_form,
                    vok_host_can_unload, vok_host_get_class_info};
}

// Keeps the pointer without copying, so the array has to stay valid for as long as drop targets
// may be created. The count includes the first three slots, which drop_ops ignores. A null table
// takes the given operations away again at the next creation.
void vok_set_drop_target_ops(const VokOp* ops, int count) {
  // Kept until the first target is made: this runs as the program starts,
  // before the other tables may be.
  g_drop_given = ops;
  g_drop_count = ops ? count : 0;
}

// There is room for one hook: a later call replaces the earlier one, and null removes it.
void vok_set_host_stopping_hook(void (*hook)()) {
  g_host_stopping = hook;
}

// Does nothing without a hook. The hook stays set afterwards, so a second call would run it again.
void vok_host_classes_stopping() {
  if (g_host_stopping) g_host_stopping();
}

uint32_t vok_host_live_objects() {
  return g_live;
}
