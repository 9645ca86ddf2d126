// A component file's library entry that maps nothing, until component
// loading is built.
#include "host/pending_library.h"

#include <new>
#include <string>

namespace {

// Implements a reference-counted library entry whose operations store what they are given and
// refuse to deliver classes. vok_library_new_pending creates the entry, links it at the front of
// the host's list and hands it out; from then on callers reach it through the kOps table. The
// VokInterface and VokLibrary pointers in use are this object cast, which works because ops is its
// first member.
struct PendingLibrary {
  const VokLibraryOps* ops;
  uint32_t refs;
  RegDictionary* morx;  // not add-referenced: the dictionary holds the library
  uint32_t flags;
  int index;
  std::string path;
};

PendingLibrary* lib_of(VokInterface* i) {
  return reinterpret_cast<PendingLibrary*>(i);
}

// IVokUnknown is the one interface offered. The reference added here belongs to the caller, who
// must release it.
VokResult query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!vok_same_iid(iid, &IID_IVokUnknown)) return VOK_E_NOIFACE;
  lib_of(self)->refs++;
  *out = self;
  return VOK_OK;
}
uint32_t add_ref(VokInterface* self) {
  return ++lib_of(self)->refs;
}
uint32_t release(VokInterface* self) {
  PendingLibrary* l = lib_of(self);
  // The count is tested after the decrement, so the release that brings it to 0 deletes the entry.
  if (--l->refs) return l->refs;
  delete l;
  return 0;
}
VokResult set_morx(VokInterface* self, RegDictionary* morx) {
  lib_of(self)->morx = morx;
  return VOK_OK;
}
VokResult store_class_info(VokInterface*) {
  return VOK_OK;
}
VokResult set_load_flags(VokInterface* self, uint32_t flags) {
  lib_of(self)->flags = flags;
  return VOK_OK;
}
VokResult class_info(VokInterface*, const VokClassInfoEntry** rows) {
  // The output is cleared before failing, so a caller that ignores the result finds null and no
  // stale pointer.
  if (rows) *rows = nullptr;
  return VOK_E_NOTLOADED;
}
VokResult class_form(VokInterface*, const VokIID*, VokClassForm*) {
  return VOK_E_NOTLOADED;
}
void no_lock(VokInterface*) {}
VokResult class_object(VokInterface*, const VokIID*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOTLOADED;
}
VokResult get_interface(VokInterface*, VokInterface*, const VokIID*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}

// Callers pick operations by their place in the table, so the order must follow VokLibraryOps.
// no_lock fills two neighbouring slots.
const VokLibraryOps kOps = {{query, add_ref, release},
                            set_morx,
                            store_class_info,
                            set_load_flags,
                            class_info,
                            class_form,
                            no_lock,
                            no_lock,
                            class_object,
                            get_interface};

}  // namespace

VokResult vok_library_new_pending(VokHost* host, const char* path, int index, VokLibrary** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  // The count starts at 2 because two holders get the pointer: the host's library list and the
  // caller through out. A null path is stored as empty text.
  auto* l = new (std::nothrow) PendingLibrary{&kOps, 2, nullptr, 0, index, path ? path : ""};
  if (!l) return VOK_E_NOMEMORY;
  host->libraries.insert(host->libraries.begin(), reinterpret_cast<VokLibrary*>(l));
  *out = reinterpret_cast<VokLibrary*>(l);
  return VOK_OK;
}

uint32_t vok_library_pending_flags(VokLibrary* library) {
  // The table's address tells whether the entry was made here; a null or other library answers 0
  // and is not cast.
  return library && library->ops == &kOps ? reinterpret_cast<PendingLibrary*>(library)->flags : 0;
}

VokResult vok_registry_scan_folder_pending(VokInterface*, const char*, int, VokScanFn, void*) {
  return static_cast<VokResult>(0x800407d0u);
}
