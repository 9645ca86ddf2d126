// A component of the host's tests that uses the services object as
// components do: it asks its host callback for the value and list
// interfaces, builds [#a: 1, #b: "x", #c: [5, 7]] and the real 3.5, reads
// a list back, prints a line with a value in it and runs a dialog of its
// own resources.
#include <cstring>
#include <string>

#include "host/vokabi.h"
#include "host/vokmodule.h"
#include "win/dialogs.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

// The class and its one interface: 3 Build(out list, out real), 4 Report(list
// value, out count of #c), 5 Ask(out typed text buffer of 64 bytes).
const VokIID kClass = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xC0, 0x07}};
// The one interface DllGetInterface hands out; a request for another id gets VOK_E_NOIFACE.
const VokIID kValues = {0x5A3B1E00, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x07}};
constexpr int kAskDialog = 300;

// Raised by create and lowered by destroy. DllCanUnloadNow answers busy while it is not 0.
int g_alive = 0;

struct Object;
// ops must stay the first field, because a Face is passed around as a VokInterface. owner leads
// from that pointer back to the whole object.
struct Face {
  const VokOp* ops;
  Object* owner;
};
// header must stay first: the same address is used both as Object and as VokInterface.
struct Object {
  VokInstance header;
  Face face;
};

// Valid only for a pointer to the face. A pointer to the object's header would be read with the
// wrong layout.
Object* owner(VokInterface* self) {
  return reinterpret_cast<Face*>(self)->owner;
}
VokInterface* head(VokInterface* self) {
  return reinterpret_cast<VokInterface*>(&owner(self)->header);
}
// The face keeps no count of its own. Query, add_ref and release all go to the header, so a
// reference held through the face keeps the whole object alive.
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return owner(self)->header.ops->query(head(self), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  return owner(self)->header.ops->add_ref(head(self));
}
uint32_t f_release(VokInterface* self) {
  return owner(self)->header.ops->release(head(self));
}

// An interface of the host, asked for on the callback; released by the holder.
template <class Ops>
struct Service {
  VokInterface* face = nullptr;
  // The result of the query is not kept; a null face is the sign that it failed. Ops must be the
  // table that belongs to iid, since the cast cannot check it.
  Service(VokInterface* self, const VokIID& iid) {
    auto* cb = reinterpret_cast<VokInterface*>(owner(self)->header.callback);
    reinterpret_cast<const VokUnknownOps*>(cb->ops)->query(cb, &iid, &face);
  }
  ~Service() {
    if (face) reinterpret_cast<const VokUnknownOps*>(face->ops)->release(face);
  }
  // Needs a face that is not null.
  const Ops& operator*() const { return *reinterpret_cast<const Ops*>(face->ops); }
};

VokResult build(VokInterface* self, VokValue* props, VokValue* real) {
  Service<VokDvValueOps> v(self, IID_IVokDvValue);
  Service<VokDvPropListOps> p(self, IID_IVokDvPropList);
  Service<VokDvLinearListOps> l(self, IID_IVokDvLinearList);
  // Checked before props or real is touched. The Service destructors release whichever interfaces
  // were obtained.
  if (!v.face || !p.face || !l.face) return VOK_E_NOIFACE;
  if (VokResult e = (*p).new_prop_list(p.face, props)) return e;
  uint32_t a = 0, b = 0, c = 0;
  (*v).value.symbol_from_string(v.face, "a", &a);
  (*v).value.symbol_from_string(v.face, "b", &b);
  (*v).value.symbol_from_string(v.face, "c", &c);
  // key and item are reused for one entry after another, so a string in item has to be released
  // before the next value overwrites it.
  VokValue key{}, item{};
  (*v).value.value_from_symbol(v.face, a, &key);
  (*v).value.value_from_integer(v.face, 1, &item);
  (*p).add_prop(p.face, props, &key, &item);
  (*v).value.value_from_symbol(v.face, b, &key);
  (*v).value.value_from_string(v.face, "x", &item);
  (*p).add_prop(p.face, props, &key, &item);
  (*v).value.release_value(v.face, &item);  // the list holds its own copy
  // The inner list is filled first and then added under #c. After that the local value is
  // released, as the string was.
  VokValue inner{};
  (*l).new_list(l.face, &inner);
  for (int32_t n : {5, 7}) {
    (*v).value.value_from_integer(v.face, n, &item);
    (*l).append_value(l.face, &inner, &item);
  }
  (*v).value.value_from_symbol(v.face, c, &key);
  (*p).add_prop(p.face, props, &key, &inner);
  (*v).value.release_value(v.face, &inner);
  const double d = 3.5;
  // The real travels as two 32-bit halves in memory order. 3.5 is 0x400C000000000000, so on a
  // little-endian machine words[0] is 0 and words[1] is 0x400C0000.
  uint32_t words[2];
  std::memcpy(words, &d, 8);
  return (*v).value.value_from_float(v.face, words[0], words[1], real);
}

VokResult report(VokInterface* self, VokValue* props, int32_t* count) {
  Service<VokDvValueOps> v(self, IID_IVokDvValue);
  Service<VokDvPropListOps> p(self, IID_IVokDvPropList);
  Service<VokDvLinearListOps> l(self, IID_IVokDvLinearList);
  Service<VokDvUtilsBasicOps> u(self, IID_IVokDvUtilsBasic);
  uint32_t c = 0;
  (*v).value.symbol_from_string(v.face, "c", &c);
  VokValue key{}, inner{};
  (*v).value.value_from_symbol(v.face, c, &key);
  // On an error count is left unwritten. For the list made by build, inner is [5, 7] and count
  // becomes 2; inner is released only after it has been printed.
  if (VokResult e = (*p).get_prop_value(p.face, props, &key, &inner)) return e;
  *count = (*l).count_elements(l.face, &inner);
  (*u).print_formatted2(u.face, "count=%ld c=%v", uintptr_t(uint32_t(*count)), uintptr_t(&inner));
  (*v).value.release_value(v.face, &inner);
  return VOK_OK;
}

// Carries the typed text from ask_proc to ask. It is shared by the whole module, so two dialogs at
// once would overwrite each other's text.
char g_typed[64];

intptr_t ask_proc(win::HWND dialog, win::UINT message, win::WPARAM wparam, win::LPARAM) {
  // Returning 1 here lets the system give the focus to the first control.
  if (message == win::WM_INITDIALOG) return 1;
  // The low word of wparam is the control's id, so only control 1 ends the dialog.
  if (message == win::WM_COMMAND && (wparam & 0xFFFF) == 1) {
    // The text is fetched before EndDialog, while the edit control still exists.
    win::GetDlgItemTextA(dialog, 100, g_typed, sizeof g_typed);
    win::EndDialog(dialog, 7);
    return 1;
  }
  return 0;
}

VokResult ask(VokInterface* self, char* typed, intptr_t* result) {
  Service<VokDvDialogsOps> d(self, IID_IVokDvDialogs);
  if (!d.face) return VOK_E_NOIFACE;
  // Cleared so that a dialog ended without control 1 does not return the text of an earlier one.
  g_typed[0] = '\0';
  // The dialog template is in this module's own resources, so its handle is passed rather than
  // that of the host program.
  const win::HMODULE self_module = win::GetModuleHandleA("values.p32");
  *result = (*d).run_dialog(d.face, self_module.v, win::MAKEINTRESOURCE(kAskDialog),
                            reinterpret_cast<VokDialogProc>(reinterpret_cast<VokOp>(ask_proc)));
  // Copies all 64 bytes whatever the length of the text, so typed must have room for them.
  std::memcpy(typed, g_typed, sizeof g_typed);
  return VOK_OK;
}

// Callers reach these by position: the three common entries come first, then build at 3, report at
// 4 and ask at 5. Reordering them would send calls to the wrong function.
const VokOp kValuesOps[] = {reinterpret_cast<VokOp>(f_query),   reinterpret_cast<VokOp>(f_add_ref),
                            reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(build),
                            reinterpret_cast<VokOp>(report),    reinterpret_cast<VokOp>(ask)};

VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  // Set here, before a face can be handed out, because each call through the face starts from
  // owner.
  o->face.owner = o;
  g_alive++;
  return VOK_OK;
}
void destroy(VokInterface*) {
  g_alive--;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) VokResult DllGetClassObject(const VokIID*, const VokIID*,
                                                                   VokInterface** out) {
  // The caller's pointer is cleared even though the call fails. This module describes its class
  // through DllGetClassForm instead.
  if (out) *out = nullptr;
  return VOK_E_NOCLASS;
}

__attribute__((visibility("default"))) VokResult DllGetInterface(VokInterface* object, const VokIID*,
                                                                 const VokIID* iid, VokInterface** out) {
  if (!vok_module_same(iid, &kValues)) return VOK_E_NOIFACE;
  Object* o = reinterpret_cast<Object*>(object);
  o->face.ops = kValuesOps;
  // The reference belongs to the caller, who gives it back through f_release on the face.
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(&o->face);
  return VOK_OK;
}

// Gives out the object's size with its create and destroy functions. The size covers the header
// and the face, so fields added to Object are counted without a change here.
__attribute__((visibility("default"))) VokResult DllGetClassForm(const VokIID* cls, uint32_t* size,
                                                                 VokClassCreateFn* make,
                                                                 VokClassDestroyFn* end) {
  if (!vok_module_same(cls, &kClass)) return VOK_E_NOCLASS;
  return vok_module_class_form(sizeof(Object), create, destroy, size, make, end);
}

__attribute__((visibility("default"))) VokResult DllCanUnloadNow() {
  return g_alive ? VOK_E_BUSY : VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassInfo(VokInterface* allocator,
                                                                 VokClassInfoEntry** out) {
  return vok_module_class_info(allocator, {{&kClass, &VOK_FACTORY_IID, 1}, {&kClass, &kValues, 0x1000001}},
                               out);
}

}  // extern "C"
