// A scripting component of the host's tests: "Counter" objects that hold a
// count, saved and loaded with the presentation state, and a global handler.
// Each method answers what lets a test see what the host passed. A counter
// can also ask the services object's IVokNotify for idle ticks, as an
// animating component would, and count them.
#include <cstring>

#include "host/vokabi.h"
#include "host/vokmodule.h"
#include "host/vokpiece.h"
#include "host/vokscript.h"

namespace {

// Serves one class, named by kClass, whose objects show the host several interfaces through small
// faces embedded in each object. DllGetClassForm gives out the creation functions, DllGetInterface
// picks a face, and do_register publishes the method table and the event source. Script calls
// reach call as a method number, and the answers go back as integers. Idle ticks and event replies
// come in through two other faces and change the same object. g_alive, shared by all objects,
// decides whether the module may unload.
const VokIID kRegister = {0xAC3E7803, 0x0002, 0x8FE5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID kPersist = {0x18DBCCF2, 0x3671, 0x11D0, {0x82, 0xA3, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
const VokIID kClass = {0x5C3A9A10, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xC0, 0x11}};

// The methods by number, in table order.
const char kTable[] =
    "-- the host's test counter\r\n"
    "morx Counter -- counts\r\n"
    "new object me, integer start\r\n"
    "forget object me\r\n"
    "add object me, integer n -- adds n and answers the count\n"
    "get object me\n"
    "self object me -- the id the host passed\n"
    "+open object me, string name -- opens a file\n"
    "tick object me, integer interval -- told of idle ticks every interval units\n"
    "ticks object me -- how many idle ticks it was told of\n"
    "untick object me\n"
    "*CounterTwice any x -- twice x\n"
    "*CounterSum integer a, * -- the sum of its arguments\n"
    "*ZPGetScore -- a tracking function under the other prefix\n"
    "ping object me -- sends Pinged with the count and the pings so far, asking for a reply\n"
    "reply object me -- the last reply the piece sent to its events\n";
// The position in kTable gives each number: new is the first method line, so it is 0, and reply is
// the fourteenth, so it is 13. A method put into the middle of one list has to go into the same
// place in the other, or call runs the wrong case.
enum { kNew, kForget, kAdd, kGet, kSelf, kOpen, kTick, kTicks, kUntick, kTwice, kSum, kScore, kPing, kReply };
const VokIID kEngineAccess = {0x73D73CFA, 0x54E9, 0x11CF, {0x96, 0x7F, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};

// The class is also an event source, with two events.
const VokIID kEventTarget = {0x161D29AC, 0x438C, 0x11D0, {0x8A, 0x0E, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
const char kEvents[] =
    "Pinged integer count, integer pings -- the counter was pinged\n"
    "Reset\n";

const VokIID kNotify = {0xCA015FDA, 0x3D86, 0x11D0, {0x81, 0x25, 0x00, 0x05, 0x9A, 0x80, 0xE8, 0x2F}};
const VokIID kIdle = {0xAF37A967, 0x0021, 0x7E26, {0x00, 0x00, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
struct NotifyOps {
  VokUnknownOps unk;
  VokResult (*register_client)(VokInterface* self, VokInterface* client, const VokIID* id,
                               const uint32_t* interval, uintptr_t reference);
  VokResult (*unregister_client)(VokInterface* self, VokInterface* client, const VokIID* id,
                                 const uint32_t* interval);
};

// Raised in create and lowered in destroy; while it isn't zero DllCanUnloadNow answers busy, so
// the code of live objects stays loaded.
int g_alive = 0;

struct Object;
// What the host holds as an interface pointer. ops has to come first, because callers find the
// operations at the start of the pointed-to memory; owner leads back from a face to the object
// around it.
struct Face {
  const VokOp* ops;
  Object* owner;
};
// header has to stay the first member: create and DllGetInterface cast the host's object pointer
// straight to Object.
struct Object {
  VokInstance header;
  Face reg, script, persist, notify, events;
  int32_t count;
  // The idle registration: the interval the registry reads at each tick,
  // and the services' IVokNotify while registered (held).
  uint32_t interval;
  VokInterface* notifier;
  int32_t ticks;
  int32_t pings, last_reply;
};

Object* owner(VokInterface* self) {
  return reinterpret_cast<Face*>(self)->owner;
}
VokInterface* head(VokInterface* self) {
  return reinterpret_cast<VokInterface*>(&owner(self)->header);
}
// The three f_ functions pass on to the object's own operations, so the faces share one reference
// count and one answer to query.
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return owner(self)->header.ops->query(head(self), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  return owner(self)->header.ops->add_ref(head(self));
}
uint32_t f_release(VokInterface* self) {
  return owner(self)->header.ops->release(head(self));
}

// Publishes scripting, with the method table as text under msgTable, and then the event source,
// whose text comes from event_table instead. The first failure is returned at once and leaves the
// later steps undone.
VokResult do_register(VokInterface*, VokInterface* registry, RegDictionary* morx) {
  auto* ops = reinterpret_cast<const VokRegistryOps*>(registry->ops);
  RegDictionary* reg = nullptr;
  if (VokResult e = ops->add_registration(registry, morx, &kClass, &IID_IVokScripting, &reg)) return e;
  auto* d = reinterpret_cast<VokInterface*>(reg);
  const auto* dict = reinterpret_cast<const VokDictionaryOps*>(d->ops);
  if (VokResult e =
          dict->put_value(d, REG_TEXT, kTable, uint32_t(sizeof kTable), dict->intern_key(d, "msgTable")))
    return e;
  RegDictionary* events = nullptr;
  return ops->add_registration(registry, morx, &kClass, &kEventTarget, &events);
}

// Asks for room for the text and its ending zero, although only the text is copied: the last byte
// is left for the host to write.
VokResult event_table(VokInterface*, char* buffer, uint32_t size) {
  if (size < sizeof kEvents) return VOK_E_BADARG;
  std::memcpy(buffer, kEvents, sizeof kEvents - 1);  // the host ends it
  return VOK_OK;
}
VokResult source_name(VokInterface*, char* buffer, uint32_t size) {
  if (size < 8) return VOK_E_BADARG;
  std::memcpy(buffer, "Counter", 8);
  return VOK_OK;
}
VokResult receive_reply(VokInterface* self, uint32_t, VokValue* reply, uint32_t reference) {
  // Only the reference its own events carry is taken.
  if (reference != 77) return VOK_E_BADARG;
  // -1 stands for no reply or one that isn't an integer, so a piece that replies with the integer
  // -1 looks the same.
  owner(self)->last_reply = reply && reply->kind == VOK_KIND_INTEGER ? static_cast<int32_t>(reply->data) : -1;
  return VOK_OK;
}

// Sends Pinged through the engine services of the services object.
int32_t ping(Object* o) {
  auto* cb = reinterpret_cast<VokInterface*>(o->header.callback);
  VokInterface* access = nullptr;
  if (!cb || reinterpret_cast<const VokUnknownOps*>(cb->ops)->query(cb, &kEngineAccess, &access) != VOK_OK)
    return 0;
  VokInterface* engine = nullptr;
  const auto* a = reinterpret_cast<const VokEngineAccessOps*>(access->ops);
  VokResult e = a->get_engine_services(access, &engine);
  // The access interface is needed only to reach the engine, so its reference goes back here on
  // success and failure alike.
  a->unk.release(access);
  if (e != VOK_OK || !engine) return 0;
  const auto* es = reinterpret_cast<const VokEngineServicesOps*>(engine->ops);
  VokValue name{VOK_KIND_NONE, 0};
  e = es->evaluate_expression(engine, "#Pinged", &name, 0, nullptr, nullptr);
  if (e == VOK_OK && name.kind == VOK_KIND_SYMBOL) {
    // A counter at 5 that is pinged for the first time sends 5 and 1. pings goes up before the
    // send, so a send that fails still counts.
    VokValue args[2] = {{VOK_KIND_INTEGER, static_cast<uint32_t>(o->count)},
                        {VOK_KIND_INTEGER, static_cast<uint32_t>(++o->pings)}};
    // 77 comes back with the reply, and receive_reply refuses any other reference, so the two
    // numbers have to change together.
    e = es->send_event_with_reply(engine, name.data, reinterpret_cast<VokInterface*>(&o->events), 2, args,
                                  77);
  }
  es->unk.release(engine);
  return e == VOK_OK ? 1 : 0;
}

// Registers the object's notify face for idle ticks (1), or takes the
// registration back (0).
int32_t set_ticking(Object* o, bool on, uint32_t interval) {
  auto* face = reinterpret_cast<VokInterface*>(&o->notify);
  // An earlier registration goes first, so a second tick call replaces the interval rather than
  // adding a registration. Unregistering passes the same client, id and interval address as
  // registering did.
  if (o->notifier) {
    reinterpret_cast<const NotifyOps*>(o->notifier->ops)
        ->unregister_client(o->notifier, face, &kIdle, &o->interval);
    reinterpret_cast<const VokUnknownOps*>(o->notifier->ops)->release(o->notifier);
    o->notifier = nullptr;
  }
  if (!on) return 0;
  auto* cb = reinterpret_cast<VokInterface*>(o->header.callback);
  VokInterface* notifier = nullptr;
  if (!cb || reinterpret_cast<const VokUnknownOps*>(cb->ops)->query(cb, &kNotify, &notifier) != VOK_OK)
    return 0;
  // Set before registering, since the registry is given the field's address and not its value.
  o->interval = interval;
  if (reinterpret_cast<const NotifyOps*>(notifier->ops)
          ->register_client(notifier, face, &kIdle, &o->interval, 0) != VOK_OK) {
    reinterpret_cast<const VokUnknownOps*>(notifier->ops)->release(notifier);
    return 0;
  }
  o->notifier = notifier;
  return 1;
}

VokResult told(VokInterface* self, const VokIID* id, void*, uintptr_t) {
  if (vok_module_same(id, &kIdle)) owner(self)->ticks++;
  return VOK_OK;
}

int32_t int_of(const VokValue& v) {
  return v.kind == VOK_KIND_INTEGER ? static_cast<int32_t>(v.data) : 0;
}

VokResult call(VokInterface* self, VokScriptCall* c) {
  Object* o = owner(self);
  // A missing argument reads as 0, so the cases need no check of the count. For the object methods
  // argument 0 is the object and the first real one is 1; CounterTwice and CounterSum take no
  // object and start at 0.
  const auto arg = [&](uint32_t i) { return i < c->count ? int_of(c->args[i]) : 0; };
  int32_t answer = 0;
  switch (c->method) {
    case kForget:
      // Takes the idle registration back, which would otherwise go on pointing to this object's
      // notify face and interval.
      set_ticking(o, false, 0);
      break;
    case kNew:
      o->count = arg(1);
      answer = o->count;
      break;
    case kAdd:
      o->count += arg(1);
      answer = o->count;
      break;
    case kGet:
      answer = o->count;
      break;
    case kSelf:
      answer = arg(0);
      break;
    case kOpen:
      // Only the kind of the name is looked at and no file is opened.
      answer = c->count >= 2 && c->args[1].kind == VOK_KIND_STRING ? 1 : 0;
      break;
    case kTick:
      answer = set_ticking(o, true, static_cast<uint32_t>(arg(1)));
      break;
    case kTicks:
      answer = o->ticks;
      break;
    case kUntick:
      answer = set_ticking(o, false, 0);
      break;
    case kTwice:
      answer = 2 * arg(0);
      break;
    case kSum:
      // Arguments 1, a string and 3 answer 4, since the string adds 0.
      for (uint32_t i = 0; i < c->count; ++i) answer += arg(i);
      break;
    case kScore:
      answer = 64;
      break;
    case kPing:
      answer = ping(o);
      break;
    case kReply:
      answer = o->last_reply;
      break;

    default:
      break;
  }
  c->result = VokValue{VOK_KIND_INTEGER, static_cast<uint32_t>(answer)};
  return VOK_OK;
}

// IVokPersist over the host's stream: the count as 4 bytes.
struct StreamOps {
  VokUnknownOps unk;
  VokResult (*open)(VokInterface* self, uint32_t mode, uint32_t positioning);
  VokResult (*close)(VokInterface* self);
  VokResult (*read)(VokInterface* self, void* buffer, uint32_t count, uint32_t* done);
  // Not called here, but its slot keeps write at the position the table needs.
  VokResult (*peek)(VokInterface* self, void* buffer, uint32_t count, uint32_t* done);
  VokResult (*write)(VokInterface* self, const void* buffer, uint32_t count, uint32_t* done);
};
const StreamOps* stream_ops(VokInterface* s) {
  return reinterpret_cast<const StreamOps*>(s->ops);
}
VokResult get_size(VokInterface*, int32_t* size) {
  *size = 4;
  return VOK_OK;
}
VokResult save(VokInterface* self, VokInterface* stream) {
  if (VokResult e = stream_ops(stream)->open(stream, 2, 0)) return e;
  uint32_t done = 0;
  const VokResult e = stream_ops(stream)->write(stream, &owner(self)->count, 4, &done);
  // Closed before the result is looked at, so a failed write doesn't leave the stream open. A
  // short write without an error code becomes VOK_E_BADARG.
  stream_ops(stream)->close(stream);
  return e ? e : done == 4 ? VOK_OK : VOK_E_BADARG;
}
VokResult load(VokInterface* self, VokInterface* stream) {
  if (VokResult e = stream_ops(stream)->open(stream, 0, 0)) return e;
  // Read into a local first, so that a failed or short read leaves the object's count as it was.
  int32_t count = 0;
  uint32_t done = 0;
  const VokResult e = stream_ops(stream)->read(stream, &count, 4, &done);
  stream_ops(stream)->close(stream);
  if (e || done != 4) return e ? e : VOK_E_BADARG;
  owner(self)->count = count;
  return VOK_OK;
}

#define OP(f) reinterpret_cast<VokOp>(f)
// Operations are called by position, so each table starts with the same three and the rest follow
// the interface's order. The cast to VokOp drops the signatures, and the compiler can't notice a
// misplaced entry.
const VokOp kRegisterOps[] = {OP(f_query), OP(f_add_ref), OP(f_release), OP(do_register)};
const VokOp kScriptOps[] = {OP(f_query), OP(f_add_ref), OP(f_release), OP(call)};
const VokOp kPersistOps[] = {OP(f_query), OP(f_add_ref), OP(f_release), OP(get_size), OP(save), OP(load)};
const VokOp kNotifyOps[] = {OP(f_query), OP(f_add_ref), OP(f_release), OP(told)};
const VokOp kEventOps[] = {OP(f_query),     OP(f_add_ref),   OP(f_release),    OP(event_table),
                           OP(event_table), OP(source_name), OP(receive_reply)};

VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  o->reg = Face{kRegisterOps, o};
  o->script = Face{kScriptOps, o};
  o->persist = Face{kPersistOps, o};
  o->notify = Face{kNotifyOps, o};
  o->events = Face{kEventOps, o};
  o->count = 0;
  o->interval = 0;
  o->notifier = nullptr;
  o->ticks = 0;
  o->pings = 0;
  o->last_reply = 0;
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
  // The notify face isn't among the choices: set_ticking hands it to the notifier itself.
  Face* f = vok_module_same(iid, &kRegister)           ? &o->reg
            : vok_module_same(iid, &IID_IVokScripting) ? &o->script
            : vok_module_same(iid, &kPersist)          ? &o->persist
            : vok_module_same(iid, &kEventTarget)      ? &o->events
                                                       : nullptr;
  if (!f) return VOK_E_NOIFACE;
  // The caller gets a reference of its own, counted on the object because faces have no count.
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(f);
  return VOK_OK;
}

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
  // The rows after the first name the four interfaces DllGetInterface knows, and the two lists
  // have to agree.
  return vok_module_class_info(allocator,
                               {{&kClass, &VOK_FACTORY_IID, 1},
                                {&kClass, &kRegister, 0x1000001},
                                {&kClass, &IID_IVokScripting, 0x1000001},
                                {&kClass, &kPersist, 0x1000001},
                                {&kClass, &kEventTarget, 0x1000001}},
                               out);
}

}  // extern "C"
