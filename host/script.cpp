// The scripting host: components by name, global handlers, objects by
// instance id, calls through IVokScripting, and the objects' saved data.
#include "host/script.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "expr/evxvert.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "host/pending_vok.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "host/ucdtypes.h"
#include "host/vokpersist.h"
#include "host/vokscript.h"
#include "host/vokstart.h"
#include "host/vokvalue.h"
#include "host/xtoolreg.h"
#include "store/ndworld.h"
#include "win/kernel.h"

namespace {

// Keeps the scripting components, their global handlers and their live objects in one State and
// routes calls to them. script_start scans the registrations and script_add_table fills the lists
// from each table; script_stop undoes this. script_call resolves a global name, a class or an
// object id to a method and an instance, then invoke converts the arguments, calls, and converts
// the result back. Saving writes the live objects to a block from which restoring makes them
// again. ScriptComponent pointers aim into a vector, so they hold only until components are added
// or cleared.
constexpr int kStrNewObject = 9015;
constexpr int32_t kDamaged = 5001;

// A global method's entry. It refers to its component by name, not by pointer, because sorting and
// growth move the components.
struct Handler {
  std::string name;
  std::string component_name;
  // The method's number, which script_find_global uses as an index into the component's methods.
  int method;
};

struct State {
  std::vector<ScriptComponent> components;  // sorted by name after start
  std::vector<Handler> handlers;
  // Added to the clock by new_id, so ids made within the same millisecond differ.
  uint32_t counter = 1;
  bool messages_on = true;
  // A counter, not a flag, because silent calls can nest: a forget method may delete another
  // object.
  int quiet = 0;  // messages switched off for the call in progress
};
// The object is never deleted, so it stays usable while static objects are destroyed at exit.
State& state() {
  static auto* s = new State;
  return *s;
}

// A null name matches nothing, so lookups by a null name simply fail.
bool same_name(const std::string& a, const char* b) {
  return b && str_compare_nocase_plain(a.c_str(), b) == 0;
}

// Message 248 of a variant. Its second button turns the messages off for
// the rest of the run.
template <typename... A>
void report(int variant, A... args) {
  State& s = state();
  if (!s.messages_on || s.quiet) return;
  if (show_message(SCRIPT_MESSAGE, variant, args...) == 2) s.messages_on = false;
}

ScriptComponent* find_component(const char* name) {
  for (ScriptComponent& c : state().components)
    if (same_name(c.name, name)) return &c;
  return nullptr;
}

const ScriptMethod* find_method(const ScriptComponent& c, const char* name) {
  for (const ScriptMethod& m : c.methods)
    if (same_name(m.name, name)) return &m;
  return nullptr;
}

// Searches the instances of each component, so an id has to be unique across all of them. The
// position is written when the id is found and left alone otherwise.
ScriptComponent* owner_of(uint32_t id, size_t* at) {
  for (ScriptComponent& c : state().components)
    for (size_t i = 0; i < c.instances.size(); ++i)
      if (c.instances[i].id == id) {
        *at = i;
        return &c;
      }
  return nullptr;
}

bool id_in_use(uint32_t id) {
  size_t at = 0;
  // 0 counts as taken because script_new_object returns it for failure.
  return id == 0 || owner_of(id, &at) != nullptr;
}

// The millisecond clock plus a growing counter, never 0 and never an id in
// use (a restored state brings ids of an earlier run).
uint32_t new_id() {
  State& s = state();
  uint32_t id = win::GetTickCount() + s.counter++;
  while (id_in_use(id) || static_cast<int32_t>(id) <= 0) id = (id & 0x7FFFFFFFu) + s.counter++;
  return id;
}

VokRegistry* registry() {
  return vok_registry();
}

// Asks the registry for the component's shared instance and keeps it in
// place of the one held before.
VokInterface* shared_instance(ScriptComponent* c) {
  VokRegistry* r = registry();
  // Without a registry or a registration there is nothing to ask, so the instance already held is
  // the answer, which may be null.
  if (!r || !c->registration) return c->global;
  VokInterface* got = nullptr;
  if (r->ops->get_shared_instance(vok_iface(r), c->registration, &IID_IVokScripting, &got) != VOK_OK)
    return nullptr;
  // The old reference is released after the new one is in hand, so an instance that comes back
  // unchanged is not destroyed in between.
  if (c->global) vok_unk_release(c->global);
  c->global = got;
  return got;
}

// The returned object carries a reference that the caller must store or release.
VokInterface* create(const ScriptComponent& c) {
  auto* host = static_cast<VokHost*>(vok_host_object());
  if (!host) return nullptr;
  VokInterface* obj = nullptr;
  if (plugin_create_instance(host, &c.class_id, &IID_IVokScripting, &obj) != VOK_OK) return nullptr;
  return obj;
}

int wanted_kind(int type) {
  switch (type) {
    case SCRIPT_T_INTEGER:
    case SCRIPT_T_OBJECT:
      return VK_INTEGER;
    case SCRIPT_T_FLOAT:
      return VK_REAL;
    case SCRIPT_T_STRING:
      return VK_STRING;
    case SCRIPT_T_SYMBOL:
      return VK_SYMBOL;
    case SCRIPT_T_RECT:
      return VK_RECT;
    case SCRIPT_T_LIST:
      return VK_LIST;
    default:
      return -1;  // as it is
  }
}

// Converts one value for an argument's type and then to a component value.
void to_component(const ExprValue* given, int type, VokValue* out) {
  ExprValue v;
  ev_init_value(&v);
  // Conversion works on a copy, so the caller's argument keeps its kind and contents.
  ev_copy_value(&v, given);
  const int kind = wanted_kind(type);
  if (kind >= 0 && v.kind != kind) {
    // The conversion answers the kind it reached; a value that cannot
    // take the wanted kind goes as 0.
    ev_convert_value(&v, kind);
    if (v.kind != kind) {
      // The contents are freed first, because ev_set_integer is also used on uninitialised values
      // and so cannot be relied on to free them.
      ev_free_value(&v);
      ev_set_integer(0, &v);
    }
  }
  *out = VokValue{0, 0};
  // A value that cannot be turned into a component value is sent as the zero value, and the call
  // goes on.
  if (vok_value_from_expr(&v, out, 1) != VOK_OK) *out = VokValue{0, 0};
  ev_free_value(&v);
}

// Calls `m` on `instance`. For instance and class methods `self` (the
// instance id, 0 for a class) is the first argument.
void invoke(ExprValue* out, VokInterface* instance, const ScriptMethod& m, bool has_self, uint32_t self,
            int argc, const ExprValue* args) {
  const int given = argc + (has_self ? 1 : 0);
  int wanted = m.arg_count();
  // A closing SCRIPT_T_REST stands for zero or more arguments. With three types declared, 5 given
  // makes wanted 5, while 1 given makes it 2, which is then reported as a mismatch.
  if (wanted > 0 && m.arg_types.back() == SCRIPT_T_REST) wanted = std::max(given, wanted - 1);
  // A wrong count is reported but does not stop the call: surplus arguments are left out and
  // absent ones are sent as 0.
  if (given != wanted) report(4, m.name.c_str(), given, wanted);
  std::vector<VokValue> values(size_t(std::max(wanted, 0)), VokValue{0, 0});
  const auto type_at = [&](int i) {
    if (m.arg_types.empty()) return int(SCRIPT_T_ANY);
    // Positions past the declared types take the last one, so each extra argument of a rest list
    // is converted as SCRIPT_T_REST.
    return int(m.arg_types[size_t(std::min(i, m.arg_count() - 1))]);
  };
  for (int i = 0; i < wanted; ++i) {
    ExprValue v;
    // The id occupies position 0 when there is a self, so position 1 then comes from args[0].
    const int from = has_self ? i - 1 : i;
    if (has_self && i == 0) {
      ev_set_integer(static_cast<int32_t>(self), &v);
    } else if (from < argc) {
      to_component(&args[from], type_at(i), &values[size_t(i)]);
      continue;
    } else {
      ev_set_integer(0, &v);
    }
    to_component(&v, type_at(i), &values[size_t(i)]);
  }
  VokScriptCall call{instance, 0, uint32_t(m.number), VokValue{0, 0}, uint32_t(wanted), values.data()};
  const auto* ops = reinterpret_cast<const VokScriptingOps*>(instance->ops);
  // When the call fails, out is left untouched, so the caller must have given it a value
  // beforehand.
  if (ops->call(instance, &call) == VOK_OK && out) {
    vok_value_to_expr(&call.result, out, 1);
  }
  // The result is released on failure too; it began as the zero value. The converted arguments are
  // released after the call has finished with them.
  vok_value_release(&call.result);
  for (VokValue& v : values) vok_value_release(&v);
}

VokResult scan_one(RegDictionary* file, const char* path, uint32_t, uint32_t, uint32_t, RegDictionary*,
                   RegDictionary* reg, const VokIID* class_id, const VokIID* iid, void*) {
  // Registrations of other interfaces are passed over with VOK_OK, the same answer given after a
  // table is added or refused.
  if (!reg || !iid || !class_id || !vok_same_iid(iid, &IID_IVokScripting)) return VOK_OK;
  auto* d = reinterpret_cast<VokInterface*>(reg);
  const auto* ops = reinterpret_cast<const VokDictionaryOps*>(d->ops);
  int type = 0;
  uint32_t size = 0;
  if (ops->get_value_info(d, &type, &size, "msgTable") != VOK_OK || type != REG_TEXT || size == 0)
    return VOK_OK;
  // The extra zero byte keeps the text terminated even when the value fills all size bytes.
  std::vector<char> text(size + 1, '\0');
  if (ops->get_value(d, REG_TEXT, text.data(), size, "msgTable") != VOK_OK) return VOK_OK;
  char full[261] = {};
  // With no path from the scan, the file name comes from the library itself. The buffer takes 260
  // characters and the NUL, the same limit script_add_table applies.
  if (!path || !*path) vok_library_file_name(file, full, sizeof full);
  script_add_table(text.data(), size, reg, *class_id, path && *path ? path : full);
  return VOK_OK;
}

void release_instances(ScriptComponent* c) {
  while (!c->instances.empty()) {
    // The entry leaves the list before its object is released, so code run by the release does not
    // find a dying object.
    const ScriptInstance inst = c->instances.back();
    c->instances.pop_back();
    vok_unk_release(inst.object);
  }
}

}  // namespace

bool script_add_table(const char* text, size_t length, RegDictionary* registration, const VokIID& class_id,
                      const char* path) {
  ScriptTable table;
  ScriptParseIssue issue;
  State& s = state();
  try {
    if (!script_parse_table(text, length, &table, &issue)) {
      // Parse failures of other variants refuse the table without a message.
      if (issue.variant == 13) report(13, path ? path : "");
      if (issue.variant == 9) report(9, issue.first.c_str(), issue.second.c_str());
      return false;
    }
    // Component names are unique without regard to case; the first one loaded keeps the name.
    if (find_component(table.component.c_str())) {
      report(10, table.component.c_str());
      return false;
    }
    ScriptComponent c;
    c.name = table.component;
    c.path = path ? std::string(path).substr(0, 260) : std::string();
    c.class_id = class_id;
    c.methods = std::move(table.methods);
    for (const ScriptMethod& m : c.methods) {
      if (m.kind != SCRIPT_GLOBAL) continue;
      const auto earlier = std::find_if(s.handlers.begin(), s.handlers.end(),
                                        [&](const Handler& h) { return same_name(h.name, m.name.c_str()); });
      if (earlier != s.handlers.end()) {
        // The earlier handler keeps the name. The new component is still added with this method in
        // its list, but the global name does not lead to it.
        report(11, m.name.c_str(), earlier->component_name.c_str(), c.name.c_str());
        continue;
      }
      s.handlers.push_back(Handler{m.name, c.name, m.number});
    }
    c.registration = registration;
    // The component holds its own reference to the registration, which script_stop releases.
    if (registration)
      reinterpret_cast<const VokUnknownOps*>(reinterpret_cast<VokInterface*>(registration)->ops)
          ->add_ref(reinterpret_cast<VokInterface*>(registration));
    s.components.push_back(std::move(c));
  } catch (const std::bad_alloc&) {
    report(1, "");
    return false;
  }
  // Sorting moves the components, so a pointer from find_component must not be kept across this
  // call. The order uses the same comparison as the name lookup.
  std::stable_sort(s.components.begin(), s.components.end(),
                   [](const ScriptComponent& a, const ScriptComponent& b) {
                     return str_compare_nocase_plain(a.name.c_str(), b.name.c_str()) < 0;
                   });
  return true;
}

int32_t script_start() {
  // Stopping first empties the lists; otherwise a restart would refuse its own components as
  // duplicates.
  script_stop();
  state().messages_on = true;
  vok_enum_folder_registrations(scan_one, nullptr, 1);
  return 0;
}

void script_stop() {
  // Objects go first, while the method tables that their forget calls need still exist.
  script_forget_all(0);
  State& s = state();
  for (ScriptComponent& c : s.components) {
    if (c.global) vok_unk_release(c.global);
    c.global = nullptr;
    if (c.registration)
      reinterpret_cast<const VokUnknownOps*>(reinterpret_cast<VokInterface*>(c.registration)->ops)
          ->release(reinterpret_cast<VokInterface*>(c.registration));
  }
  s.components.clear();
  s.handlers.clear();
}

int32_t script_new_object(const char* component, int argc, ExprValue* args) {
  const uint32_t id = new_id();
  ScriptComponent* c = find_component(component);
  if (!c) {
    char what[64];
    str_load_resource(what, sizeof what, kStrNewObject, 0);
    report(2, component ? component : "", what);
    return 0;
  }
  VokInterface* obj = create(*c);
  if (!obj) {
    report(7, component);
    return 0;
  }
  try {
    // The object is listed before its "new" method runs, so the method can already reach it by id.
    c->instances.push_back(ScriptInstance{id, obj});
  } catch (const std::bad_alloc&) {
    vok_unk_release(obj);
    report(1, "new");
    return 0;
  }
  // The method is optional and its result is dropped; the id is returned whatever it did.
  if (const ScriptMethod* m = find_method(*c, "new")) invoke(nullptr, obj, *m, true, id, argc, args);
  return static_cast<int32_t>(id);
}

void script_delete_object(int32_t id) {
  size_t at = 0;
  ScriptComponent* c = owner_of(static_cast<uint32_t>(id), &at);
  if (!c) return;
  // A copy, since the forget method may change the list and move or remove this entry.
  const ScriptInstance inst = c->instances[at];
  if (const ScriptMethod* m = find_method(*c, "forget")) {
    // Messages from the forget call, such as a wrong argument count, are held back.
    ++state().quiet;
    invoke(nullptr, inst.object, *m, true, inst.id, 0, nullptr);
    --state().quiet;
  }
  // The forget method may have changed the list.
  if (ScriptComponent* again = owner_of(inst.id, &at)) {
    again->instances.erase(again->instances.begin() + long(at));
    // Reached when the object is still listed. If forget already deleted it, its reference has
    // been released and must not be released twice.
    vok_unk_release(inst.object);
  }
}

void script_call(ExprValue* out, int argc, int kind, const char* component, const char* method, int32_t id,
                 ExprValue* args) {
  ScriptComponent* c = nullptr;
  const ScriptMethod* m = nullptr;
  VokInterface* instance = nullptr;
  if (kind == SCRIPT_CALL_GLOBAL) {
    // A handler can be found while its shared instance cannot be obtained, so the instance is
    // checked as well as the result.
    if (script_find_global(method, &m, &instance) != 0 || !instance) {
      report(7, method ? method : "");
      return;
    }
  } else if (kind == SCRIPT_CALL_INSTANCE) {
    size_t at = 0;
    c = owner_of(static_cast<uint32_t>(id), &at);
    if (!c) {
      report(6, method ? method : "");
      return;
    }
    instance = c->instances[at].object;
    if (!(m = find_method(*c, method))) {
      report(5, method ? method : "", c->name.c_str());
      return;
    }
  } else if (kind == SCRIPT_CALL_CLASS) {
    if (!(c = find_component(component))) {
      report(2, component ? component : "", method ? method : "");
      return;
    }
    if (!(m = find_method(*c, method))) {
      report(5, method ? method : "", c->name.c_str());
      return;
    }
    // The registry is asked at each class call, and its answer replaces the instance held so far.
    if (!(instance = shared_instance(c))) {
      report(7, method ? method : "");
      return;
    }
  } else {
    // An unknown kind is ignored without a message, and out stays as it was.
    return;
  }
  const bool has_self = kind != SCRIPT_CALL_GLOBAL;
  const uint32_t self = kind == SCRIPT_CALL_INSTANCE ? static_cast<uint32_t>(id) : 0;
  vok_unk_add_ref(instance);  // a method may delete its own object
  invoke(out, instance, *m, has_self, self, argc, args);
  vok_unk_release(instance);
}

int32_t script_find_global(const char* name, const ScriptMethod** method, VokInterface** instance) {
  if (method) *method = nullptr;
  if (instance) *instance = nullptr;
  for (const Handler& h : state().handlers) {
    if (!same_name(h.name, name)) continue;
    ScriptComponent* c = find_component(h.component_name.c_str());
    // The stored number serves as an index, so it is checked against the method list before use.
    if (!c || h.method < 0 || size_t(h.method) >= c->methods.size()) return SCRIPT_E_NOTFOUND;
    if (method) *method = &c->methods[size_t(h.method)];
    // The shared instance is fetched when asked for; passing null makes this a plain lookup that
    // creates nothing.
    if (instance) *instance = shared_instance(c);
    return 0;
  }
  return SCRIPT_E_NOTFOUND;
}

void script_forget_all(int keep_globals) {
  State& s = state();
  ++s.quiet;
  for (ScriptComponent& c : s.components) {
    const ScriptMethod* forget = find_method(c, "forget");
    // A forget method could make or delete objects: work on a copy.
    std::vector<ScriptInstance> list;
    // With the list swapped out, owner_of no longer finds these ids, so a forget method that
    // deletes one of them does nothing and the object is released once, below.
    list.swap(c.instances);
    for (const ScriptInstance& inst : list) {
      if (forget) invoke(nullptr, inst.object, *forget, true, inst.id, 0, nullptr);
      vok_unk_release(inst.object);
    }
    // Objects that forget methods made meanwhile are released here without a forget call of their
    // own.
    release_instances(&c);
    if (!keep_globals && c.global) {
      vok_unk_release(c.global);
      c.global = nullptr;
    }
  }
  --s.quiet;
}

// ---- Saved data ----

namespace {

// Low byte first, whatever the machine's order: 0x1234 is written as 34 12.
void put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// u32 length and the object's data; length 0 when it has none to give.
void put_object(std::vector<uint8_t>* out, VokInterface* object) {
  uint32_t handle = 0, size = 0;
  if (vok_persist_save(object, &handle, &size) != VOK_OK || !handle) size = 0;
  const win::HGLOBAL h = win::handle_from<win::HGLOBAL>(handle);
  const auto* bytes = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
  // If the data cannot be locked the length must become 0 too, or the reader would take the
  // following fields for object data.
  if (!bytes) size = 0;
  put32(out, size);
  if (size) out->insert(out->end(), bytes, bytes + size);
  // The saved block is freed even when no bytes were taken from it.
  if (h) {
    mem_unlock(h);
    mem_free(h);
  }
}

// A bounded reader of the saved block.
struct In {
  const uint8_t* p;
  size_t left;
  bool ok = true;
  bool take(size_t n, const uint8_t** at) {
    // One failed read makes all later ones fail. Comparing n with left, before the pointer moves,
    // keeps a huge length from running past the block.
    if (!ok || n > left) return ok = false;
    *at = p;
    p += n;
    left -= n;
    return true;
  }
  uint16_t u16() {
    const uint8_t* a = nullptr;
    // 0 also stands for a failed read, so callers check ok where a real 0 would mean something
    // else.
    return take(2, &a) ? le_get16(a) : 0;
  }
  uint32_t u32() {
    const uint8_t* a = nullptr;
    return take(4, &a) ? le_get32(a) : 0;
  }
};

// Loads saved bytes into an object; false when the object refuses them.
bool load_into(VokInterface* object, const uint8_t* bytes, uint32_t size) {
  // Length 0 is what put_object writes for an object without data, so it counts as loaded.
  if (size == 0) return true;
  win::HGLOBAL h = mem_alloc(size, MEM_MOVABLE_ZERO);
  if (!h) return false;
  std::memcpy(mem_lock(h), bytes, size);
  mem_unlock(h);
  return vok_persist_load(object, h.v, size) == VOK_OK;
}

}  // namespace

// Each component record is a marker 1, the class id, the name with its length, a flag with the
// shared instance's data, and a counted list of ids with data. For the name "Clock", no shared
// instance and one object of 3 bytes, the class id is followed by 5 (16 bits), the name, 0 (16
// bits), 1 (32 bits), the id, 3 (32 bits) and the bytes.
int32_t script_save_instances(std::vector<uint8_t>* out) {
  out->clear();
  try {
    out->reserve(1024);
    for (ScriptComponent& c : state().components) {
      // A component with neither a shared instance nor objects has no state and gets no record.
      if (!c.global && c.instances.empty()) continue;
      put16(out, 1);
      const auto* id = reinterpret_cast<const uint8_t*>(&c.class_id);
      out->insert(out->end(), id, id + sizeof c.class_id);
      put16(out, uint16_t(c.name.size()));
      out->insert(out->end(), c.name.begin(), c.name.end());
      if (c.global) {
        put16(out, 1);
        put_object(out, c.global);
      } else {
        put16(out, 0);
      }
      put32(out, uint32_t(c.instances.size()));
      for (const ScriptInstance& inst : c.instances) {
        put32(out, inst.id);
        put_object(out, inst.object);
      }
    }
    // Marker 0 ends the block; script_restore_instances stops there.
    put16(out, 0);
  } catch (const std::bad_alloc&) {
    return SCRIPT_E_NOMEMORY;
  }
  return 0;
}

int32_t script_restore_instances(const uint8_t* block, size_t size) {
  // A null or empty block fails at the first marker and is answered with kDamaged.
  In in{block, block ? size : 0};
  while (in.ok) {
    const uint16_t more = in.u16();
    if (!in.ok || more == 0) break;
    const uint8_t* class_id = nullptr;
    const uint8_t* name_bytes = nullptr;
    // Read to move past it; the component is looked up by name.
    in.take(sizeof(VokIID), &class_id);
    const uint16_t name_length = in.u16();
    if (!in.take(name_length, &name_bytes)) break;
    const std::string name(reinterpret_cast<const char*>(name_bytes), name_length);
    ScriptComponent* c = find_component(name.c_str());
    // With an unknown component the record is still read through, so the next one starts at the
    // right place.
    bool failed = !c;
    if (in.u16()) {  // the shared instance's data
      const uint32_t length = in.u32();
      const uint8_t* data = nullptr;
      if (in.take(length, &data) && c) {
        VokInterface* g = c->global ? c->global : shared_instance(c);
        if (!g || !load_into(g, data, length)) failed = true;
      }
    }
    const uint32_t count = in.u32();
    // The test of ok ends the loop early when a damaged block claims more objects than it holds.
    for (uint32_t i = 0; i < count && in.ok; ++i) {
      const uint32_t id = in.u32();
      const uint32_t length = in.u32();
      const uint8_t* data = nullptr;
      // The data is taken before deciding whether to skip the object, which keeps the reader in
      // step.
      if (!in.take(length, &data) || !c || id == 0) continue;
      size_t at = 0;
      if (owner_of(id, &at)) continue;  // an object of this run keeps its state
      VokInterface* obj = create(*c);
      if (!obj) {
        failed = true;
        continue;
      }
      // The saved id is used again, so ids stored elsewhere still name this object. It stays
      // listed even if loading its data fails, and its "new" method is not called.
      c->instances.push_back(ScriptInstance{id, obj});
      if (!load_into(obj, data, length)) failed = true;
    }
    // What was read whole is kept; the rest of a damaged block is skipped.
    if (failed || !in.ok) report(12, name.c_str());
  }
  return in.ok ? 0 : kDamaged;
}

// ---- Piece functions of signature X ----

namespace {

// The stored entry name (the handler) and the signature's component name.
bool x_function(int file, int number, std::string* handler, std::string* component) {
  std::string signature;
  // The first character of the signature marks a script function; the rest is the component's
  // name.
  if (!ucd_get_signature(file, number, &signature) || signature.empty() || signature[0] != UCD_SCRIPT)
    return false;
  if (component) *component = signature.substr(1);
  if (handler) {
    char entry[256] = {};
    ucd_get_stored_entry(file, number, entry, sizeof entry);
    *handler = entry;
  }
  return true;
}

const ScriptMethod* x_method(int file, int number, const ScriptComponent** owner) {
  std::string handler, component;
  if (!x_function(file, number, &handler, &component)) return nullptr;
  const ScriptMethod* m = nullptr;
  // No instance is asked for, so describing a function does not create the shared instance.
  if (script_find_global(handler.c_str(), &m, nullptr) != 0) return nullptr;
  if (owner) {
    *owner = nullptr;
    for (const Handler& h : state().handlers)
      if (same_name(h.name, handler.c_str())) *owner = find_component(h.component_name.c_str());
  }
  return m;
}

}  // namespace

// False means the function is not a script function. True means it was dealt with, even if the
// outcome was a message and result stayed unchanged.
bool script_try_call(int file, uint32_t, int number, int argc, ExprValue* args, ExprValue* result) {
  std::string handler, component;
  if (!x_function(file, number, &handler, &component)) {
    // A function whose entry names a global handler is one wherever it came from.
    char entry[256] = {};
    ucd_get_stored_entry(file, number, entry, sizeof entry);
    if (!*entry || script_find_global(entry, nullptr, nullptr) != 0) return false;
    script_call(result, argc, SCRIPT_CALL_GLOBAL, nullptr, entry, 0, args);
    return true;
  }
  // The handler is looked up first so that failure gets the fitting message: 5 when the component
  // is loaded but lacks the handler, 2 when the component itself is not loaded.
  if (script_find_global(handler.c_str(), nullptr, nullptr) == 0) {
    script_call(result, argc, SCRIPT_CALL_GLOBAL, nullptr, handler.c_str(), 0, args);
  } else if (find_component(component.c_str())) {
    report(5, handler.c_str(), component.c_str());
  } else {
    report(2, component.c_str(), handler.c_str());
  }
  return true;
}

int script_add_function(int file, const char* function_name, const char* handler) {
  const ScriptComponent* owner = nullptr;
  for (const Handler& h : state().handlers)
    if (same_name(h.name, handler)) owner = find_component(h.component_name.c_str());
  if (!owner || !function_name || !*function_name) {
    report(3, handler ? handler : "");
    return 0;
  }
  // An existing function of this name is reused, and its entry name and signature are replaced.
  int number = ucd_find_function(file, function_name);
  if (!number) number = ucd_new_function(file, function_name);
  // Both are needed later: x_function recognises the function by its signature and takes the
  // handler from the stored entry name.
  if (!number || ucd_set_entry_name(file, number, handler) != 0 ||
      ucd_set_signature(file, number, UCD_SCRIPT, owner->name.c_str()) != 0) {
    report(3, handler);
    return 0;
  }
  nd_file_set_changed(file, true);
  return number;
}

bool script_is_function(int file, int number) {
  return x_function(file, number, nullptr, nullptr);
}

int script_arg_count(int file, int number) {
  const ScriptMethod* m = x_method(file, number, nullptr);
  // -1 sets an unknown handler apart from a method without arguments, which gives 0.
  return m ? m->arg_count() : -1;
}

int script_arg_kind(int file, int number, int position) {
  const ScriptMethod* m = x_method(file, number, nullptr);
  // Positions at or past the declared count answer 0, even when the last type is SCRIPT_T_REST.
  if (!m || position < 0 || position >= m->arg_count()) return 0;
  switch (m->arg_types[size_t(position)]) {
    case SCRIPT_T_INTEGER:
      return 8;
    case SCRIPT_T_FLOAT:
      return 5;
    case SCRIPT_T_STRING:
    case SCRIPT_T_SYMBOL:
    case SCRIPT_T_REST:
      return 18;
    case SCRIPT_T_OBJECT:
    case SCRIPT_T_ANY:
      return 11;
    default:
      return 0;
  }
}

std::string script_help_text(int file, int number) {
  const ScriptMethod* m = x_method(file, number, nullptr);
  return m ? m->description : std::string();
}

std::string script_library_ref(int file, int number) {
  const ScriptComponent* owner = nullptr;
  // x_method has to run first, because it sets owner.
  return x_method(file, number, &owner) && owner ? owner->path : std::string();
}

// ---- The Functions dialog ----

int script_component_count() {
  return int(state().components.size());
}
// Positions follow the sorted order, so adding a component can shift them. An index out of range
// gives null, which the method functions below rely on.
const ScriptComponent* script_component_at(int index) {
  auto& v = state().components;
  return index >= 0 && size_t(index) < v.size() ? &v[size_t(index)] : nullptr;
}
int script_method_count(int index) {
  const ScriptComponent* c = script_component_at(index);
  return c ? int(c->methods.size()) : 0;
}
const ScriptMethod* script_method_at(int index, int method) {
  const ScriptComponent* c = script_component_at(index);
  return c && method >= 0 && size_t(method) < c->methods.size() ? &c->methods[size_t(method)] : nullptr;
}

std::vector<uint32_t> script_instance_ids() {
  std::vector<uint32_t> ids;
  for (const ScriptComponent& c : state().components)
    for (const ScriptInstance& i : c.instances) ids.push_back(i.id);
  return ids;
}

void script_reset_messages() {
  // Undoes the message box's second button; a silent call in progress stays silent, since quiet is
  // not touched.
  state().messages_on = true;
}
