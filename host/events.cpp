// The external event queue, the sender table and replies.
#include "host/events.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exvalues.h"
#include "expr/evxvert.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "host/scriptparse.h"
#include "host/vokstart.h"
#include "host/vokvalue.h"
#include "host/xtoolreg.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/tag.h"

const VokIID IID_IVokEventTarget = {
    0x161D29AC, 0x438C, 0x11D0, {0x8A, 0x0E, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};

namespace {

constexpr uint32_t kTableBuffer = 64000;
constexpr int kStrMorxSource = 8144;

uint32_t first_sender_id() {
  std::random_device seed;
  return 0x10000u + seed() % 0x7FFE0000u;
}

struct State {
  ExprValue queue;
  bool has_queue = false;
  // Senders by id, one reference held each. An id is never given twice in
  // a run, so a reply naming a released sender finds nothing; the ids
  // start at a different place each run, so an event list saved by an
  // earlier run names no sender of this one.
  std::map<uint32_t, VokInterface*> senders;
  uint32_t next_id = first_sender_id();
  // The argument names of each sender's events (by sender id, event name
  // symbol and whether it came as a sprite's), read from its table once
  // per run.
  std::map<std::tuple<uint32_t, uint32_t, bool>, std::vector<std::string>> names;
};
State& state() {
  static auto* s = new State;
  return *s;
}

uint32_t sender_id(VokInterface* sender) {
  State& s = state();
  for (const auto& [id, held] : s.senders)
    if (held == sender) return id;
  const uint32_t id = s.next_id++;
  vok_unk_add_ref(sender);
  s.senders[id] = sender;
  return id;
}

VokInterface* target_of(VokInterface* sender) {
  VokInterface* target = nullptr;
  if (!sender || vok_unk_query(sender, &IID_IVokEventTarget, &target) != VOK_OK) return nullptr;
  return target;
}
const VokEventTargetOps& ops(VokInterface* target) {
  return *reinterpret_cast<const VokEventTargetOps*>(target->ops);
}

void key(const char* name, ExprValue* out) {
  ev_set_symbol(static_cast<int32_t>(symdict_intern(name, 0)), out);
}

bool put(const ExprValue* list, const char* name, const ExprValue* value) {
  ExprValue k;
  key(name, &k);
  return list_prop_append(list, &k, value) == 0;
}

bool put_int(const ExprValue* list, const char* name, int32_t n) {
  ExprValue v;
  ev_set_integer(n, &v);
  return put(list, name, &v);
}

// The argument names of the sender's table entry for the event (empty when
// the sender has no table or no such event). The table is read within its
// buffer, which the host ends itself.
std::vector<std::string> argument_names(VokInterface* target, const char* event, bool sprite) {
  std::vector<std::string> names;
  if (!target) return names;
  std::vector<char> buffer(kTableBuffer, '\0');
  const VokResult e = sprite ? ops(target).get_sprite_event_table(target, buffer.data(), kTableBuffer)
                             : ops(target).get_event_table(target, buffer.data(), kTableBuffer);
  if (e != VOK_OK) return names;
  buffer[kTableBuffer - 1] = '\0';
  std::vector<ScriptMethod> events;
  script_parse_events(buffer.data(), kTableBuffer, &events);
  for (const ScriptMethod& m : events)
    if (str_compare_nocase_plain(m.name.c_str(), event) == 0) return m.arg_names;
  return names;
}

std::string display_name(VokInterface* target) {
  char prefix[64];
  str_load_resource(prefix, sizeof prefix, kStrMorxSource, 0);
  char name[256] = {};
  if (target && ops(target).get_source_name(target, name, sizeof name) == VOK_OK)
    name[sizeof name - 1] = '\0';
  return std::string(prefix) + name;
}

void dispatch_reset();

}  // namespace

VokResult event_props_build(VokInterface* sender, uint32_t name, const VokValue* args, uint32_t count,
                            uint32_t reply, int reply_wanted, uint32_t sprite_icon) {
  State& s = state();
  if (event_queued_count() >= EVENT_QUEUE_MAX) return EVENT_E_REFUSED;
  if (count && !args) return EVENT_E_REFUSED;
  char event[256] = {};
  if (!symdict_name(name, event, sizeof event)) return EVENT_E_REFUSED;
  VokInterface* target = target_of(sender);
  ExprValue list;
  ev_init_value(&list);
  bool ok = list_new_object(VK_PROPLIST, 0, &list) != nullptr;
  ExprValue text;
  ev_init_value(&text);
  ok = ok && put_int(&list, "__Sender", sender ? static_cast<int32_t>(sender_id(sender)) : 0);
  if (ok) ev_set_string(&text, display_name(target).c_str());
  ok = ok && put(&list, "__SenderMorxName", &text);
  ev_free_value(&text);
  if (ok && sprite_icon) ok = put_int(&list, "__SenderIconId", static_cast<int32_t>(sprite_icon));
  ExprValue symbol;
  ev_set_symbol(static_cast<int32_t>(name), &symbol);
  ok = ok && put(&list, "__EventName", &symbol) && put_int(&list, "__NumArgs", static_cast<int32_t>(count));
  std::vector<std::string> none;
  const std::vector<std::string>* names = &none;
  if (ok && count && sender) {
    const auto cached = std::make_tuple(sender_id(sender), name, sprite_icon != 0);
    auto it = s.names.find(cached);
    if (it == s.names.end())
      it = s.names.emplace(cached, argument_names(target, event, sprite_icon != 0)).first;
    names = &it->second;
  }
  for (uint32_t i = 0; ok && i < count; ++i) {
    char made[16];
    std::snprintf(made, sizeof made, "arg%u", i);
    const char* k = i < names->size() && !(*names)[i].empty() ? (*names)[i].c_str() : made;
    VokValue copy = args[i];
    ExprValue v;
    ev_init_value(&v);
    ok = vok_value_to_expr(&copy, &v, 0) == VOK_OK && put(&list, k, &v);
    ev_free_value(&v);
  }
  if (ok && reply_wanted) ok = put_int(&list, "__ReplyRefcon", static_cast<int32_t>(reply));
  if (target) vok_unk_release(target);
  if (ok && !s.has_queue) {
    ev_init_value(&s.queue);
    s.has_queue = list_new_object(VK_LIST, 0, &s.queue) != nullptr;
    ok = s.has_queue;
  }
  ok = ok && list_append(&s.queue, &list) == 0;
  ev_free_value(&list);
  return ok ? VOK_OK : EVENT_E_REFUSED;
}

int32_t vok_send_external_event(uint32_t name, void* sender, uint32_t count, void* arguments, uint32_t reply,
                                int with_reply) {
  // Which sprite a sender belongs to is not known here: its events come as
  // a class source's.
  return event_props_build(static_cast<VokInterface*>(sender), name, static_cast<const VokValue*>(arguments),
                           count, reply, with_reply, 0);
}

int event_queued_count() {
  const State& s = state();
  return s.has_queue ? list_count(&s.queue) : 0;
}

bool event_take_first(ExprValue* out) {
  ev_init_value(out);
  State& s = state();
  if (event_queued_count() == 0 || list_get(&s.queue, 1, out) != 0) return false;
  list_delete(&s.queue, 1);
  return true;
}

void event_drop_first() {
  if (event_queued_count() > 0) list_delete(&state().queue, 1);
}

void event_reply(const ExprValue* event, ExprValue* reply) {
  if (!event || event->kind != VK_PROPLIST) return;
  ExprValue k, name, reference, sender;
  ev_init_value(&name);
  ev_init_value(&reference);
  ev_init_value(&sender);
  key("__EventName", &k);
  const bool has_name = list_prop_get(event, &k, &name) == 0 && name.kind == VK_SYMBOL;
  key("__ReplyRefcon", &k);
  const bool has_reference = list_prop_get(event, &k, &reference) == 0 && reference.kind == VK_INTEGER;
  key("__Sender", &k);
  const bool has_sender = list_prop_get(event, &k, &sender) == 0 && sender.kind == VK_INTEGER;
  State& s = state();
  const auto it = has_sender ? s.senders.find(static_cast<uint32_t>(ev_integer(&sender))) : s.senders.end();
  if (has_name && has_reference && it != s.senders.end()) {
    if (VokInterface* target = target_of(it->second)) {
      VokValue v{0, 0};
      ExprValue copy;
      ev_init_value(&copy);
      if (reply) ev_copy_value(&copy, reply);
      if (vok_value_from_expr(&copy, &v, 1) == VOK_OK)
        ops(target).receive_reply(target, static_cast<uint32_t>(ev_integer(&name)), &v,
                                  static_cast<uint32_t>(ev_integer(&reference)));
      vok_value_release(&v);
      ev_free_value(&copy);
      vok_unk_release(target);
    }
  }
  ev_free_value(&name);
  ev_free_value(&reference);
  ev_free_value(&sender);
}

void event_flush() {
  State& s = state();
  if (s.has_queue) ev_free_value(&s.queue);
  s.has_queue = false;
}

void event_queue_value(ExprValue* out) {
  ev_init_value(out);
  const State& s = state();
  if (s.has_queue) ev_copy_value(out, &s.queue);
}

void event_reset() {
  event_flush();
  dispatch_reset();
  State& s = state();
  std::map<uint32_t, VokInterface*> senders;
  senders.swap(s.senders);
  s.names.clear();
  for (const auto& [id, sender] : senders) vok_unk_release(sender);
}

int event_sender_count() {
  return static_cast<int>(state().senders.size());
}

// ---- Selections, enabled responses and dispatch ----

namespace {

// A response's chosen events of class sources, kept in the icon's data
// under this tag so they travel with the piece: a tagged list with one
// entry per source, itself a tagged list whose entry 1 is the source's
// display name and whose next entries are the chosen events' names, each
// text ended by a NUL.
constexpr int16_t kClassSelections = 77;

// The texts of one source's inner list, in entry order; a text ends with
// its entry when damage took its NUL.
int read_source(int16_t, uint8_t* data, uint16_t length, void* user, TagEnumContext*) {
  std::vector<std::string> block;
  tag_enum(
      data, length,
      [](int16_t, uint8_t* text, uint16_t size, void* out, TagEnumContext*) {
        const auto* c = reinterpret_cast<const char*>(text);
        static_cast<std::vector<std::string>*>(out)->emplace_back(c, strnlen(c, size));
        return 1;
      },
      &block, nullptr);
  if (!block.empty() && !block[0].empty()) static_cast<EventSelections*>(user)->push_back(std::move(block));
  return 1;
}

void put_entry(std::string* list, int16_t tag, const std::string& data) {
  const auto u16 = [list](uint32_t v) {
    list->push_back(static_cast<char>(v & 0xFF));
    list->push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  u16(static_cast<uint16_t>(tag));
  u16(static_cast<uint32_t>(data.size()));
  *list += data;
  if (data.size() % 2) list->push_back('\0');
}

}  // namespace

EventSelections event_selections_from_bytes(const uint8_t* bytes, uint16_t size) {
  EventSelections out;
  if (!bytes || !size) return out;
  // The walk takes a writable list; a copy keeps the caller's bytes as
  // they are. It stops at an entry that runs past its list's bytes.
  std::vector<uint8_t> copy(bytes, bytes + size);
  tag_enum(copy.data(), size, read_source, &out, nullptr);
  return out;
}

bool event_selections_to_bytes(const EventSelections& selections, std::string* bytes) {
  bytes->clear();
  int16_t tag = 0;
  for (const auto& block : selections) {
    std::string inner;
    int16_t element = 0;
    for (const std::string& text : block) {
      if (text.size() + 1 > TAG_MAX_ENTRY) return false;
      put_entry(&inner, ++element, text + '\0');
    }
    inner.append(2, '\0');
    if (inner.size() > TAG_MAX_ENTRY) return false;
    put_entry(bytes, ++tag, inner);
  }
  bytes->append(2, '\0');
  return bytes->size() <= TAG_MAX_ENTRY;
}

namespace {

using Selections = EventSelections;

Selections read_selections(uint32_t response) {
  const uint16_t n = nd_get_len(response, kClassSelections);
  if (!n) return {};
  std::vector<uint8_t> bytes(n);
  if (nd_get_block(response, kClassSelections, bytes.data(), n) != n) return {};
  return event_selections_from_bytes(bytes.data(), n);
}

bool write_selections(uint32_t response, const Selections& selections) {
  std::string bytes;
  if (!event_selections_to_bytes(selections, &bytes)) return false;
  return nd_put_block(response, kClassSelections, bytes.data(), static_cast<uint16_t>(bytes.size())) == 0;
}

bool same(const std::string& a, const char* b) {
  return str_compare_nocase_plain(a.c_str(), b) == 0;
}

// The event's name as text, without the symbol's leading "#".
std::string event_name_of(const ExprValue* event) {
  ExprValue k, v;
  key("__EventName", &k);
  ev_init_value(&v);
  std::string out;
  if (list_prop_get(event, &k, &v) == 0 && v.kind == VK_SYMBOL) {
    char name[256] = {};
    if (symdict_name(static_cast<uint32_t>(ev_integer(&v)), name, sizeof name))
      out = name[0] == '#' ? name + 1 : name;
  }
  ev_free_value(&v);
  return out;
}

std::string source_name_of(const ExprValue* event) {
  ExprValue k, v;
  key("__SenderMorxName", &k);
  ev_init_value(&v);
  std::string out;
  if (list_prop_get(event, &k, &v) == 0 && v.kind == VK_STRING) out = ev_value_as_text(&v);
  ev_free_value(&v);
  return out;
}

struct Dispatch {
  // The Event responses waiting now, in icon order.
  std::set<uint32_t> enabled;
  // EventsSuspended as last read: -1 until read again.
  int32_t suspended = -1;
  ExprValue last_matched;
  bool has_last = false;
  // The event event_poll is judging, with its source and name.
  const ExprValue* judged = nullptr;
  std::string judged_source, judged_name;
};
Dispatch& dispatch() {
  static auto* d = new Dispatch;
  return *d;
}

bool events_suspended() {
  Dispatch& d = dispatch();
  if (d.suspended < 0) {
    ExprValue v;
    ev_init_value(&v);
    ex_read_stored_variable(0, SV_EVENTS_SUSPENDED, &v);
    ev_convert_value(&v, VK_INTEGER);
    d.suspended = ev_integer(&v) > 0 ? 1 : 0;
    ev_free_value(&v);
  }
  return d.suspended > 0;
}

bool dispatchable() {
  return event_queued_count() > 0 && !events_suspended() && !ex_kernel_busy();
}

constexpr uint32_t kSuspendOtherEvents = 0x1010780;

bool suspends_events(uint32_t icon) {
  return icon && nd_is_valid_icon(icon) && nd_is_response(icon) && nd_icon_subtype(icon) == ANS_EVENT &&
         nd_get_attr(icon, kSuspendOtherEvents);
}

void set_events_suspended(int32_t on) {
  ExprValue v;
  ev_set_integer(on, &v);
  ex_store_value(0, SV_EVENTS_SUSPENDED, &v);
  dispatch().suspended = on;
}

void sources_reset();

void dispatch_reset() {
  sources_reset();
  Dispatch& d = dispatch();
  if (d.has_last) ev_free_value(&d.last_matched);
  d.has_last = false;
  d.suspended = -1;
  // The next run arms its own responses (these may be another piece's).
  d.enabled.clear();
}

}  // namespace

int event_is_selected(uint32_t response, const char* source, const char* event) {
  if (!response || !source || !event) return 0;
  for (const auto& block : read_selections(response)) {
    if (!same(block[0], source)) continue;
    for (size_t i = 1; i < block.size(); ++i)
      if (same(block[i], event)) return 1;
  }
  return 0;
}

int event_select(uint32_t response, const char* source, const char* event, int on) {
  if (!response || !source || !*source) return 0;
  const std::string name = event ? event : "";
  Selections selections = read_selections(response);
  auto block = selections.begin();
  while (block != selections.end() && !same((*block)[0], source)) ++block;
  if (on) {
    if (block == selections.end()) {
      selections.push_back({source});
      block = selections.end() - 1;
    }
    bool there = false;
    for (size_t i = 1; i < block->size(); ++i) there = there || same((*block)[i], name.c_str());
    if (!name.empty() && !there) block->push_back(name);
  } else if (block != selections.end()) {
    if (name.empty()) {
      selections.erase(block);
    } else {
      for (size_t i = block->size(); i-- > 1;)
        if (same((*block)[i], name.c_str())) block->erase(block->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return write_selections(response, selections) ? 1 : 0;
}

int event_matches(uint32_t response, const void* event) {
  const auto* list = static_cast<const ExprValue*>(event);
  if (!list || list->kind != VK_PROPLIST || !event_response_enabled(response)) return 0;
  // The event being dispatched is read once for all the responses asked.
  const Dispatch& d = dispatch();
  std::string source, name;
  if (list == d.judged) {
    source = d.judged_source;
    name = d.judged_name;
  } else {
    source = source_name_of(list);
    name = event_name_of(list);
  }
  return !source.empty() && !name.empty() && event_is_selected(response, source.c_str(), name.c_str());
}

void event_enable_response(uint32_t icon) {
  dispatch().enabled.insert(icon);
}

void event_disable_response(uint32_t icon) {
  dispatch().enabled.erase(icon);
}

int event_response_enabled(uint32_t icon) {
  return dispatch().enabled.count(icon) ? 1 : 0;
}

void event_suspend(uint32_t icon) {
  if (suspends_events(icon)) set_events_suspended(1);
}

void event_resume(uint32_t icon, int force) {
  if (force || suspends_events(icon)) set_events_suspended(0);
}

void eevt_clear_state() {
  dispatch().suspended = -1;
}

uint32_t event_poll() {
  if (!dispatchable()) return 0;
  ExprValue event;
  if (!event_take_first(&event)) return 0;
  Dispatch& d = dispatch();
  uint32_t matched = 0;
  d.judged = &event;
  d.judged_source = source_name_of(&event);
  d.judged_name = event_name_of(&event);
  // The judge asks each waiting response in its order (perpetual ones of
  // other interactions first); only those armed and choosing the event
  // match.
  if (!d.enabled.empty()) {
    JudgeEvent e;
    e.kind = ANS_EVENT;
    e.external = &event;
    uint32_t out[2] = {};
    if (ex_judge(&e, out) && out[0]) {
      matched = out[0];
      if (d.has_last) ev_free_value(&d.last_matched);
      ev_init_value(&d.last_matched);
      ev_copy_value(&d.last_matched, &event);
      d.has_last = true;
      ex_set_icon_event_match(matched, &event);
      if (const uint32_t interaction = nd_parent(matched)) ex_set_icon_event_match(interaction, &event);
      ex_match_response(matched, 1);
    }
  }
  d.judged = nullptr;
  ev_free_value(&event);
  return matched;
}

void event_last_matched_value(uint32_t icon, ExprValue* out) {
  ev_init_value(out);
  if (icon && ex_get_icon_event_match(icon, out)) return;
  const Dispatch& d = dispatch();
  if (d.has_last) ev_copy_value(out, &d.last_matched);
}

int eevt_events_queued() {
  return dispatchable() ? 1 : 0;
}

void eevt_dispatch_queued() {
  event_poll();
}

// ---- Class sources and the requests of the dialog and BackDoor ----

namespace {

// A registered component class that sends events: its shared instance's
// event-target face (held), its display name and its events.
struct ClassSource {
  VokInterface* target = nullptr;
  std::string name;
  std::vector<ScriptMethod> events;
};
struct Sources {
  bool counted = false;
  std::vector<ClassSource> list;
};
Sources& sources() {
  static auto* s = new Sources;
  return *s;
}

VokResult collect_source(RegDictionary*, const char*, uint32_t, uint32_t, uint32_t, RegDictionary*,
                         RegDictionary* reg, const VokIID* class_id, const VokIID* iid, void* user) {
  if (!reg || !class_id || !iid || !vok_same_iid(iid, &IID_IVokEventTarget)) return VOK_OK;
  VokRegistry* r = vok_registry();
  VokInterface* target = nullptr;
  ClassSource source;
  // A source whose interface cannot be had counts as one without events
  // or a name.
  if (r && r->ops->get_shared_instance(vok_iface(r), reg, &IID_IVokEventTarget, &target) == VOK_OK &&
      target) {
    source.target = target;
    source.name = display_name(target);
    std::vector<char> buffer(kTableBuffer, '\0');
    if (ops(target).get_event_table(target, buffer.data(), kTableBuffer) == VOK_OK) {
      buffer[kTableBuffer - 1] = '\0';
      script_parse_events(buffer.data(), kTableBuffer, &source.events);
    }
  }
  static_cast<std::vector<ClassSource>*>(user)->push_back(std::move(source));
  return VOK_OK;
}

// The class sources, asked of the registry once per run.
std::vector<ClassSource>& class_sources() {
  Sources& s = sources();
  if (!s.counted) {
    s.counted = true;
    vok_enum_folder_registrations(collect_source, &s.list, 1);
  }
  return s.list;
}

void sources_reset() {
  Sources& s = sources();
  for (ClassSource& c : s.list)
    if (c.target) vok_unk_release(c.target);
  s.list.clear();
  s.counted = false;
}

const ClassSource* source_at(int source) {
  const std::vector<ClassSource>& list = class_sources();
  return source >= 0 && source < static_cast<int>(list.size()) ? &list[static_cast<size_t>(source)] : nullptr;
}

const ScriptMethod* event_at(int source, int event) {
  const ClassSource* c = source_at(source);
  if (!c || event < 0 || event >= static_cast<int>(c->events.size())) return nullptr;
  return &c->events[static_cast<size_t>(event)];
}

}  // namespace

int event_source_count() {
  return static_cast<int>(class_sources().size());
}

std::string event_source_name(int source) {
  const ClassSource* c = source_at(source);
  return c ? c->name : std::string();
}

int event_count(int source) {
  const ClassSource* c = source_at(source);
  return c ? static_cast<int>(c->events.size()) : 0;
}

std::string event_name_at(int source, int event) {
  const ScriptMethod* e = event_at(source, event);
  return e ? e->name : std::string();
}

std::string event_description_at(int source, int event) {
  const ScriptMethod* e = event_at(source, event);
  return e ? e->comment : std::string();
}

void event_request(ExprValue* out, int request, int argc, const int32_t* args) {
  ev_init_value(out);
  const auto arg = [&](int i) { return i < argc ? args[i] : -1; };
  const auto icon = [&](int i) {
    const auto id = static_cast<uint32_t>(arg(i));
    return i < argc && nd_is_valid_icon(id) ? id : 0u;
  };
  switch (request) {
    case 0:
      ev_set_integer(event_source_count(), out);
      return;
    case 1:
      ev_set_string(out, event_source_name(arg(0)).c_str());
      return;
    case 2:
      ev_set_integer(event_count(arg(0)), out);
      return;
    case 3:
      ev_set_string(out, event_name_at(arg(0), arg(1)).c_str());
      return;
    case 4:
      ev_set_string(out, event_description_at(arg(0), arg(1)).c_str());
      return;
    case 5: {
      const uint32_t r = icon(0);
      const ScriptMethod* e = event_at(arg(1), arg(2));
      ev_set_integer(r && e && event_is_selected(r, event_source_name(arg(1)).c_str(), e->name.c_str()), out);
      return;
    }
    case 6: {
      const uint32_t r = icon(0);
      const ClassSource* c = source_at(arg(1));
      const ScriptMethod* e = event_at(arg(1), arg(2));
      // Without an event the whole source is meant: its entry is made
      // (flag set) or dropped.
      ev_set_integer(r && c ? event_select(r, c->name.c_str(), e ? e->name.c_str() : "", arg(3) != 0) : 0,
                     out);
      return;
    }
    case 7:
      if (const uint32_t r = icon(0)) {
        if (arg(1) != 0)
          event_enable_response(r);
        else
          event_disable_response(r);
      }
      return;
    case 8:
    case 9:
      if (const uint32_t i = icon(0)) nd_set_attr(i, kSuspendOtherEvents, request == 8 ? 1 : 0);
      return;
    default:
      return;
  }
}

void eevt_inspect(ExprValue* out, int argc, ExprValue* args) {
  ev_init_value(out);
  if (argc < 1 || !args) return;
  ExprValue request;
  ev_init_value(&request);
  ev_copy_value(&request, &args[0]);
  ev_convert_value(&request, VK_INTEGER);
  std::vector<int32_t> numbers;
  for (int i = 1; i < argc; ++i) {
    ExprValue v;
    ev_init_value(&v);
    ev_copy_value(&v, &args[i]);
    ev_convert_value(&v, VK_INTEGER);
    numbers.push_back(ev_integer(&v));
    ev_free_value(&v);
  }
  event_request(out, ev_integer(&request), static_cast<int>(numbers.size()), numbers.data());
  ev_free_value(&request);
}
