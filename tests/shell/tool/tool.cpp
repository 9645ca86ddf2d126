// A tool component of the shell's tests: "Stamp" in the category "Checks".
// Invoke appends a line to the file named by the environment's
// Q5_TOOL_LOG; GetEnabled answers 1 until that file holds a line, so a test
// sees both that choosing the menu item ran the tool and that the menu's
// enabling asked the tool itself.
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/vokabi.h"
#include "host/vokmodule.h"

namespace {

const VokIID kRegister = {0xAC3E7803, 0x0002, 0x8FE5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID kTool = {0xACCFF6D4, 0x0018, 0x10D5, {0x00, 0x00, 0x08, 0x00, 0x07, 0xFC, 0x20, 0xC1}};
const VokIID kClass = {0x5C3A9A10, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0x70, 0x01}};

// Objects now alive: create adds one, destroy takes one off, and DllCanUnloadNow reads it.
int g_alive = 0;

struct Object;
// One interface of an object. ops must come first, because callers hold a Face as a VokInterface
// and reach the functions through that first field; owner leads back to the whole object.
struct Face {
  const VokOp* ops;
  Object* owner;
};
// header must stay first: create and DllGetInterface cast the object pointer they receive straight
// to Object.
struct Object {
  VokInstance header;
  Face reg, tool;
};

// Valid only for a pointer to reg or tool. The object's own header has no owner field behind its
// ops.
Object* owner(VokInterface* self) {
  return reinterpret_cast<Face*>(self)->owner;
}
VokInterface* head(VokInterface* self) {
  return reinterpret_cast<VokInterface*>(&owner(self)->header);
}
// Both faces pass the query to the header's own function, so either one gives the same answers as
// the object itself.
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return owner(self)->header.ops->query(head(self), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  return owner(self)->header.ops->add_ref(head(self));
}
// The count belongs to the object, not to the face, so a release through one face counts against
// references taken through the other.
uint32_t f_release(VokInterface* self) {
  return owner(self)->header.ops->release(head(self));
}

// The size includes the closing zero: "Stamp" is passed as 6 bytes. The dictionary itself turns
// the key into the interned form it stores under.
VokResult put_text(VokInterface* d, const char* key, const std::string& text) {
  const auto* dict = reinterpret_cast<const VokDictionaryOps*>(d->ops);
  return dict->put_value(d, REG_TEXT, text.c_str(), uint32_t(text.size() + 1), dict->intern_key(d, key));
}

VokResult do_register(VokInterface*, VokInterface* registry, RegDictionary* morx) {
  auto* ops = reinterpret_cast<const VokRegistryOps*>(registry->ops);
  RegDictionary* reg = nullptr;
  // Any nonzero result is an error and is returned at once, so the texts are written only into a
  // registration that was really added.
  if (VokResult e = ops->add_registration(registry, morx, &kClass, &kTool, &reg)) return e;
  auto* d = reinterpret_cast<VokInterface*>(reg);
  if (VokResult e = put_text(d, "displayNameString", "Stamp")) return e;
  return put_text(d, "displayCategoryString", "Checks");
}

const char* log_path() {
  return std::getenv("Q5_TOOL_LOG");
}

// The stream is a temporary that closes at the end of its statement, so the line is in the file
// before VOK_OK is returned and the next get_enabled can see it.
VokResult invoke(VokInterface*) {
  if (!log_path()) return VOK_E_BADARG;
  std::ofstream(log_path(), std::ios::app) << "invoked\n";
  return VOK_OK;
}

// Reads the file afresh on each call and keeps no state. A file that does not exist yet fails
// getline and gives 1; after one invoke the line "invoked" is read and the answer is 0.
VokResult get_enabled(VokInterface*, int32_t* enabled) {
  if (!enabled) return VOK_E_BADARG;
  std::string line;
  std::ifstream log(log_path() ? log_path() : "");
  *enabled = std::getline(log, line) ? 0 : 1;
  return VOK_OK;
}

#define OP(f) reinterpret_cast<VokOp>(f)
// The position in the table is the contract: slots 0 to 2 are the shared three, and an interface's
// own functions start at slot 3. Reordering them would make callers run the wrong function.
const VokOp kRegisterOps[] = {OP(f_query), OP(f_add_ref), OP(f_release), OP(do_register)};
const VokOp kToolOps[] = {OP(f_query), OP(f_add_ref), OP(f_release), OP(invoke), OP(get_enabled)};

// Sets up only the two faces and the count; the header is not touched here.
VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  o->reg = Face{kRegisterOps, o};
  o->tool = Face{kToolOps, o};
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
  if (out) *out = nullptr;
  return VOK_E_NOCLASS;
}

__attribute__((visibility("default"))) VokResult DllGetInterface(VokInterface* object, const VokIID*,
                                                                 const VokIID* iid, VokInterface** out) {
  Object* o = reinterpret_cast<Object*>(object);
  // An unknown iid returns before the reference is taken, so a failed call leaves the count
  // unchanged. On success the caller owns one reference and gives it back through the face's
  // release.
  Face* f = vok_module_same(iid, &kRegister) ? &o->reg : vok_module_same(iid, &kTool) ? &o->tool : nullptr;
  if (!f) return VOK_E_NOIFACE;
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(f);
  return VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassForm(const VokIID* cls, uint32_t* size,
                                                                 VokClassCreateFn* make,
                                                                 VokClassDestroyFn* end) {
  if (!vok_module_same(cls, &kClass)) return VOK_E_NOCLASS;
  // Passes the size of the whole Object, so that the room made for an instance also holds the two
  // faces behind the header.
  return vok_module_class_form(sizeof(Object), create, destroy, size, make, end);
}

__attribute__((visibility("default"))) VokResult DllCanUnloadNow() {
  return g_alive ? VOK_E_BUSY : VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassInfo(VokInterface* allocator,
                                                                 VokClassInfoEntry** out) {
  return vok_module_class_info(
      allocator,
      {{&kClass, &VOK_FACTORY_IID, 1}, {&kClass, &kRegister, 0x1000001}, {&kClass, &kTool, 0x1000001}}, out);
}

}  // extern "C"
