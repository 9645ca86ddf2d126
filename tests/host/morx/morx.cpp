// A small component of the host's tests, built in several flavours from
// one source (MORX_FLAVOR): classes whose Register adds registrations with a
// key of their own, interrogate and terminate objects, and flavours that
// lack an export, fail to register once, ask to be registered every run or
// ask to be loaded at start, and one that asks for no interrogation. Every mapping, registration,
// interrogation and termination appends a line "<pid> <name> <event>" to the log named by MORX_LOG, so that
// the tests see what the host did with the file.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/vokabi.h"
#include "win/user_peers.h"

// Acts as a component file that the host loads, with MORX_FLAVOR choosing one of these behaviours
// at build time. The host reads the class rows from DllGetClassInfo, makes objects by the form
// from DllGetClassForm, and gets an interface on them from DllGetInterface. Calls to Register,
// interrogate and terminate arrive through the object's single face and are written to the log.
// The log is also memory: the flavour that fails once reads it back to learn whether it has failed
// already. A count of living objects decides whether the file may be unloaded.
#define MORX_ALPHA 1
#define MORX_NOEXPORT 2
#define MORX_FAILONCE 3
#define MORX_ALWAYS 4
#define MORX_LOADCTL 5
#define MORX_QUIET 6

namespace {

const VokIID kRegister = {0xAC3E7803, 0x0002, 0x8FE5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID kInterrogate = {0xAA3E3B1E, 0x4773, 0x11CF, {0x82, 0x4E, 0x00, 0x00, 0x94, 0x03, 0xC7, 0x0F}};
const VokIID kTerminate = {0xD74E09F4, 0x4773, 0x11CF, {0x82, 0x4E, 0x00, 0x00, 0x94, 0x03, 0xC7, 0x0F}};
const VokIID kLoadControl = {0x70D7CCF4, 0x615F, 0x11CF, {0xB4, 0x8D, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID kFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The sample interface the second class is registered under.
const VokIID kSample = {0x5A3B1E00, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// Two classes per flavour: the flavour number is in the id's last byte.
const VokIID kClassA = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xA0, MORX_FLAVOR}};
// Differs from the first class in the byte before the flavour, so flavours loaded side by side
// never share a class id.
const VokIID kClassB = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xB0, MORX_FLAVOR}};
constexpr uint32_t kVersion = 0x7000203;

bool same(const VokIID* a, const VokIID* b) {
  return std::memcmp(a, b, sizeof(VokIID)) == 0;
}

std::string log_path() {
  return MORX_LOG;
}

void note(const char* event) {
  // Opened for appending and closed again for each line, so the line is in the file when note
  // returns and several components can write to one log in turn.
  std::ofstream log(log_path(), std::ios::app);
  log << win::GetCurrentProcessId() << ' ' << MORX_NAME << ' ' << event << '\n';
}

// Whether this process noted the event since its last "* reset" line
// (which each test writes when it begins).
bool noted(const char* event) {
  // Reads the log from its start and lets the last matching line decide. An event followed by a
  // reset gives false, and the same event noted again after the reset gives true. Lines with
  // another process id match neither text.
  std::ifstream log(log_path());
  std::ostringstream want, reset;
  want << win::GetCurrentProcessId() << ' ' << MORX_NAME << ' ' << event;
  reset << win::GetCurrentProcessId() << " * reset";
  bool found = false;
  for (std::string line; std::getline(log, line);) {
    if (line == reset.str()) found = false;
    if (line == want.str()) found = true;
  }
  return found;
}

// The loader runs this when it maps the file, before the host can call an export, so the line
// appears even if the host then rejects the file.
__attribute__((constructor)) void mapped() {
  note("mapped");
}

// Raised by create, lowered by destroy and read by DllCanUnloadNow.
int g_alive = 0;

// An object: the host's header, then one interface face that forwards its
// references to the object.
struct Object;
struct Face {
  const VokOp* ops;
  Object* owner;
};
// The header must come first, because the host's object pointer is cast to this type and back.
struct Object {
  VokInstance header;
  Face face;
  const VokIID* face_iid;
};

// Turns a face into the object's main interface, which the header's operations expect as their
// first argument.
VokInterface* head(Face* f) {
  return reinterpret_cast<VokInterface*>(&f->owner->header);
}
// Uses the table that the header carries, so the host decides which interfaces the object has and
// keeps its count.
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  Face* f = reinterpret_cast<Face*>(self);
  return f->owner->header.ops->query(head(f), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  Face* f = reinterpret_cast<Face*>(self);
  return f->owner->header.ops->add_ref(head(f));
}
// The object may be gone after this call, and the face with it.
uint32_t f_release(VokInterface* self) {
  Face* f = reinterpret_cast<Face*>(self);
  return f->owner->header.ops->release(head(f));
}

VokResult add(VokInterface* registry, RegDictionary* morx, const VokIID* cls, const VokIID* iid,
              const char* label) {
  auto* ops = reinterpret_cast<const VokRegistryOps*>(registry->ops);
  RegDictionary* reg = nullptr;
  // A failure ends the call before reg is used, since there is then no registration to label.
  if (VokResult e = ops->add_registration(registry, morx, cls, iid, &reg)) return e;
  VokInterface* d = reinterpret_cast<VokInterface*>(reg);
  const auto* dict = reinterpret_cast<const VokDictionaryOps*>(d->ops);
  // The length includes the terminating zero, so a label of seven characters is stored as eight
  // bytes.
  return dict->put_value(d, REG_TEXT, label, uint32_t(std::strlen(label) + 1), dict->intern_key(d, "Label"));
}

VokResult do_register(VokInterface* self, VokInterface* registry, RegDictionary* morx) {
  Object* o = reinterpret_cast<Face*>(self)->owner;
  // Both classes share this function, and the class id in the header tells which one is being
  // registered.
  const bool is_a = same(o->header.class_id, &kClassA);
  note(is_a ? "register A" : "register B");
  // The first Register of class A since the reset writes the line and fails. The next one finds
  // the line and goes on. Since the mark is in the log and not in a variable, it outlasts an
  // unload and reload within the process, while a new process fails once again.
  if (MORX_FLAVOR == MORX_FAILONCE && is_a && !noted("register failed")) {
    note("register failed");
    return VOK_E_NOTSUPPORTED;
  }
  auto* ops = reinterpret_cast<const VokRegistryOps*>(registry->ops);
  // Only marks the component. The usual registrations of class A still follow below.
  if (MORX_FLAVOR == MORX_ALWAYS && is_a) ops->set_always_call_register(registry, morx);
  // Class B has one registration in every flavour, under the sample interface.
  if (!is_a) return add(registry, morx, &kClassB, &kSample, MORX_NAME "-B");
  // Returns before the interrogate and terminate registrations, so the host finds neither for this
  // flavour's class A.
  if (MORX_FLAVOR == MORX_QUIET) return add(registry, morx, &kClassA, &kSample, MORX_NAME "-A");
  if (VokResult e = add(registry, morx, &kClassA, &kInterrogate, MORX_NAME "-A")) return e;
  if (VokResult e = add(registry, morx, &kClassA, &kTerminate, MORX_NAME "-A")) return e;
  if (MORX_FLAVOR == MORX_LOADCTL) {
    RegDictionary* reg = nullptr;
    if (VokResult e = ops->add_registration(registry, morx, &kClassA, &kLoadControl, &reg)) return e;
    VokInterface* d = reinterpret_cast<VokInterface*>(reg);
    const auto* dict = reinterpret_cast<const VokDictionaryOps*>(d->ops);
    // The value is stored as four bytes, the size given to put_value, so the type and that number
    // must change together.
    const uint32_t options = 1;
    return dict->put_value(d, REG_INT32, &options, 4, dict->intern_key(d, "MorxLoadControlOptions"));
  }
  return VOK_OK;
}

VokResult do_interrogate(VokInterface*) {
  note("interrogate");
  return VOK_OK;
}
VokResult do_terminate(VokInterface*) {
  note("terminate");
  return VOK_OK;
}

// Each table holds the three shared reference functions and then the interface's one operation.
// The order is fixed, because callers pick entries by position.
const VokOp kRegisterOps[] = {reinterpret_cast<VokOp>(f_query), reinterpret_cast<VokOp>(f_add_ref),
                              reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(do_register)};
const VokOp kInterrogateOps[] = {reinterpret_cast<VokOp>(f_query), reinterpret_cast<VokOp>(f_add_ref),
                                 reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(do_interrogate)};
const VokOp kTerminateOps[] = {reinterpret_cast<VokOp>(f_query), reinterpret_cast<VokOp>(f_add_ref),
                               reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(do_terminate)};

VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  // The face's functions need this pointer to reach the header. The face's table is set later,
  // when an interface is asked for.
  o->face.owner = o;
  g_alive++;
  return VOK_OK;
}
// Only lowers the count. The object's memory is not freed here.
void destroy(VokInterface*) {
  g_alive--;
}

struct Row {
  const VokIID* cls;
  const VokIID* iid;
};
// Class A has four rows and class B two, with no interrogate or terminate row for B.
const Row kRows[] = {{&kClassA, &kFactory},   {&kClassA, &kRegister}, {&kClassA, &kInterrogate},
                     {&kClassA, &kTerminate}, {&kClassB, &kFactory},  {&kClassB, &kRegister}};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) VokResult DllGetClassObject(const VokIID*, const VokIID*,
                                                                   VokInterface** out) {
  // No class object is ever given, so objects of these classes come from DllGetClassForm. A null
  // out is tolerated.
  if (out) *out = nullptr;
  return VOK_E_NOCLASS;
}

__attribute__((visibility("default"))) VokResult DllGetInterface(VokInterface* object, const VokIID*,
                                                                 const VokIID* iid, VokInterface** out) {
  Object* o = reinterpret_cast<Object*>(object);
  const VokOp* ops = same(iid, &kRegister)      ? kRegisterOps
                     : same(iid, &kInterrogate) ? kInterrogateOps
                     : same(iid, &kTerminate)   ? kTerminateOps
                                                : nullptr;
  if (!ops) return VOK_E_NOIFACE;
  // The same face serves all three interfaces, so its table is set for the one asked for now.
  o->face.ops = ops;
  // The caller's reference is counted in the object's header, where f_release will give it back.
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(&o->face);
  return VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassForm(const VokIID* cls, uint32_t* size,
                                                                 VokClassCreateFn* make,
                                                                 VokClassDestroyFn* end) {
  // Other classes are refused before any output is written.
  if (!same(cls, &kClassA) && !same(cls, &kClassB)) return VOK_E_NOCLASS;
  *size = sizeof(Object);
  *make = create;
  *end = destroy;
  return VOK_OK;
}

#if MORX_FLAVOR != MORX_NOEXPORT
__attribute__((visibility("default"))) VokResult DllCanUnloadNow() {
  // The file reports itself busy while any object made by create has not yet been destroyed.
  return g_alive ? VOK_E_BUSY : VOK_OK;
}
#endif

__attribute__((visibility("default"))) VokResult DllGetClassInfo(VokInterface* allocator,
                                                                 VokClassInfoEntry** out) {
  auto* ops = reinterpret_cast<const VokAllocatorOps*>(allocator->ops);
  constexpr size_t n = sizeof kRows / sizeof kRows[0];
  // The table comes from the allocator that the host passed in, and its pointer is handed to the
  // caller, so this file keeps no copy and does not free it.
  auto* t =
      static_cast<VokClassInfoEntry*>(ops->alloc(allocator, uint32_t((n + 1) * sizeof(VokClassInfoEntry))));
  // Nothing is written to out in this case.
  if (!t) return VOK_E_NOMEMORY;
  for (size_t i = 0; i < n; ++i) {
    // The class-factory rows get 1 and all others 0x1000001, so class A has one row of the first
    // kind and three of the second.
    const uint32_t flags = same(kRows[i].iid, &kFactory) ? 1 : 0x1000001;
    t[i] = VokClassInfoEntry{*kRows[i].cls, kVersion, *kRows[i].iid, flags};
  }
  *out = t;
  return VOK_OK;
}

}  // extern "C"
