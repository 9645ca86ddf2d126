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
#include "engine/xv.h"
#include "expr/evxvert.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "host/ixasset.h"
#include "host/pending_vok.h"
#include "host/scriptparse.h"
#include "host/vokasset.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/vokstart.h"
#include "host/vokvalue.h"
#include "host/xtoolreg.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/tag.h"
#include "store/title.h"

// Queues events sent by components as property lists and later matches them, one at a time,
// against the Event responses that are enabled. A send builds the list in event_props_build and
// appends it to the queue. event_poll takes the oldest event, has the judge ask event_matches
// about the waiting responses, and records the match. event_reply uses the sender id stored in the
// event to find the component again and hand it a value. The rest edits each response's stored
// selections and lists the sources they can name. The function-local singletons state(),
// dispatch() and sources() hold everything between calls; event_reset empties the first two and,
// through dispatch_reset, the source lists.
const VokIID IID_IVokEventTarget = {
    0x161D29AC, 0x438C, 0x11D0, {0x8A, 0x0E, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
const VokIID IID_IVokEventSender = {
    0x50A45060, 0x473C, 0x11D0, {0x81, 0x51, 0x00, 0xAA, 0x00, 0x5F, 0x3C, 0x08}};

namespace {

constexpr uint32_t kTableBuffer = 64000;
constexpr int kStrMorxSource = 8144;
constexpr int kStrIconSource = 8145;

// The result lies between 0x10000 and 0x7FFEFFFF. It is therefore never 0, which an event stores
// for "no sender", and stays positive when kept as a 32-bit integer in the event. Even the highest
// start leaves 0x10001 ids before the sign bit is reached.
uint32_t first_sender_id() {
  std::random_device seed;
  return 0x10000u + seed() % 0x7FFE0000u;
}

struct State {
  // Holds a value only while has_queue is true. Test the flag before reading or freeing it;
  // event_flush clears both together.
  ExprValue queue;
  bool has_queue = false;
  // Senders by id, one reference held each. An id is never given twice in
  // a run, so a reply naming a released sender finds nothing; the ids
  // start at a different place each run, so an event list saved by an
  // earlier run names no sender of this one.
  std::map<uint32_t, VokInterface*> senders;
  // event_reset empties the sender table but leaves this counter running, which is what keeps an
  // id from being reused within a run.
  uint32_t next_id = first_sender_id();
  // The argument names of each sender's events (by sender id, event name
  // symbol and whether it came as a sprite's), read from its table once
  // per run.
  std::map<std::tuple<uint32_t, uint32_t, bool>, std::vector<std::string>> names;
};
// The object is allocated on first use and never deleted, so no destructor runs at process exit to
// touch component interfaces that may already be gone.
State& state() {
  static auto* s = new State;
  return *s;
}

// Finds the sender by interface pointer, so the same pointer keeps its id until event_reset. A new
// sender gains one reference, owned by the table, which is what lets a reply reach it long after
// the send returned.
uint32_t sender_id(VokInterface* sender) {
  State& s = state();
  for (const auto& [id, held] : s.senders)
    if (held == sender) return id;
  const uint32_t id = s.next_id++;
  vok_unk_add_ref(sender);
  s.senders[id] = sender;
  return id;
}

// A non-null result carries a reference that the caller must release. Null covers both a missing
// sender and one that has no event-target face.
VokInterface* target_of(VokInterface* sender) {
  VokInterface* target = nullptr;
  if (!sender || vok_unk_query(sender, &IID_IVokEventTarget, &target) != VOK_OK) return nullptr;
  return target;
}
// The cast holds only for an interface obtained with IID_IVokEventTarget, as target_of gives it.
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
  // The lookup ignores case, and the first table entry of that name wins. A null target, a failed
  // call and an unknown event give the same empty list, which makes the caller fall back to
  // numbered names.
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

// This text is both what the author sees and the identity under which class selections are stored,
// so a change to the prefix or to the component's name stops saved selections from matching. With
// a null target it is the prefix alone.
std::string display_name(VokInterface* target) {
  char prefix[64];
  str_load_resource(prefix, sizeof prefix, kStrMorxSource, 0);
  char name[256] = {};
  if (target && ops(target).get_source_name(target, name, sizeof name) == VOK_OK)
    name[sizeof name - 1] = '\0';
  return std::string(prefix) + name;
}

// "Icon " and the sprite icon's title.
std::string sprite_display_name(uint32_t icon) {
  char prefix[64];
  str_load_resource(prefix, sizeof prefix, kStrIconSource, 0);
  char title[ND_TITLE_MAX + 1] = {};
  if (nd_is_valid_icon(icon)) nd_get_title(icon, title, sizeof title);
  return std::string(prefix) + title;
}

void dispatch_reset();

}  // namespace

// Builds the event completely before it touches the queue. Each step runs only while ok holds, so
// the first failure skips the rest, the cleanup still runs, and the event is not queued. Every
// failure returns EVENT_E_REFUSED. A sender that got an id stays in the table even when its event
// is refused.
VokResult event_props_build(VokInterface* sender, uint32_t name, const VokValue* args, uint32_t count,
                            uint32_t reply, int reply_wanted, uint32_t sprite_icon) {
  State& s = state();
  // Checked before anything is allocated or any sender is registered, so a full queue costs
  // nothing and changes nothing.
  if (event_queued_count() >= EVENT_QUEUE_MAX) return EVENT_E_REFUSED;
  if (count && !args) return EVENT_E_REFUSED;
  char event[256] = {};
  if (!symdict_name(name, event, sizeof event)) return EVENT_E_REFUSED;
  VokInterface* target = target_of(sender);
  ExprValue list;
  ev_init_value(&list);
  // An event is an object value (#event to TypeOf) that reads as a
  // property list.
  bool ok = list_new_object(VK_OBJECT, 0, &list) != nullptr;
  // Initialised even if the list could not be made, because the ev_free_value below runs on both
  // paths.
  ExprValue text;
  ev_init_value(&text);
  // With no sender the property is 0. Ids start at 0x10000, so event_reply finds no table entry
  // for it.
  ok = ok && put_int(&list, "__Sender", sender ? static_cast<int32_t>(sender_id(sender)) : 0);
  if (ok)
    ev_set_string(&text, (sprite_icon ? sprite_display_name(sprite_icon) : display_name(target)).c_str());
  ok = ok && put(&list, "__SenderMorxName", &text);
  ev_free_value(&text);
  // Present only for sprite events. event_matches reads a missing property as 0 and then skips the
  // match by icon.
  if (ok && sprite_icon) ok = put_int(&list, "__SenderIconId", static_cast<int32_t>(sprite_icon));
  ExprValue symbol;
  ev_set_symbol(static_cast<int32_t>(name), &symbol);
  ok = ok && put(&list, "__EventName", &symbol) && put_int(&list, "__NumArgs", static_cast<int32_t>(count));
  std::vector<std::string> none;
  const std::vector<std::string>* names = &none;
  // The table is read once per sender, event and kind, and an empty answer is cached too, so a
  // component without a table is not asked again for the same event. The sprite flag is part of
  // the key because the two kinds come from different tables. The pointer into the map stays good,
  // as map entries do not move.
  if (ok && count && sender) {
    const auto cached = std::make_tuple(sender_id(sender), name, sprite_icon != 0);
    auto it = s.names.find(cached);
    if (it == s.names.end())
      it = s.names.emplace(cached, argument_names(target, event, sprite_icon != 0)).first;
    names = &it->second;
  }
  // Arguments without a declared name are numbered from 0. Three arguments with the table names
  // "x" and "" become x, arg1 and arg2. The longest made name, "arg4294967295", takes 14 bytes
  // with its NUL and fits the buffer.
  for (uint32_t i = 0; ok && i < count; ++i) {
    char made[16];
    std::snprintf(made, sizeof made, "arg%u", i);
    const char* k = i < names->size() && !(*names)[i].empty() ? (*names)[i].c_str() : made;
    // The caller's array is const and the converter takes a writable value, so it works on a copy
    // of the struct.
    VokValue copy = args[i];
    ExprValue v;
    ev_init_value(&v);
    ok = vok_value_to_expr(&copy, &v, 0) == VOK_OK && put(&list, k, &v);
    ev_free_value(&v);
  }
  // The property's presence is what marks an event as answerable: event_reply sends nothing
  // without it. A reply number of 0 is therefore still a valid one.
  if (ok && reply_wanted) ok = put_int(&list, "__ReplyRefcon", static_cast<int32_t>(reply));
  if (target) vok_unk_release(target);
  // The queue list is made by the first event after a start or flush. has_queue follows the
  // result, so a failed creation leaves no half-made queue behind.
  if (ok && !s.has_queue) {
    ev_init_value(&s.queue);
    s.has_queue = list_new_object(VK_LIST, 0, &s.queue) != nullptr;
    ok = s.has_queue;
  }
  ok = ok && list_append(&s.queue, &list) == 0;
  // The local hold on the event is dropped on success as well as on failure; from here on only the
  // queue keeps it.
  ev_free_value(&list);
  if (!ok) return EVENT_E_REFUSED;
  // The engine may be asleep: its next step dispatches the event.
  ex_wake();
  return VOK_OK;
}

int32_t vok_send_external_event(uint32_t name, void* sender, uint32_t count, void* arguments, uint32_t reply,
                                int with_reply) {
  // Which sprite a sender belongs to is not known here: its events come as
  // a class source's.
  return event_props_build(static_cast<VokInterface*>(sender), name, static_cast<const VokValue*>(arguments),
                           count, reply, with_reply, 0);
}

namespace {

// The result is cleared before the attempt, so a failed creation does not leave an old pointer in
// the caller's variable.
VokResult sender_engine_services(VokInterface*, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  return plugin_create_instance(vok_host_object(), &CLSID_VokEngineServices, &IID_IVokEngineServices, out);
}

// The id in the event is given to the asset's event-target face, not to the asset itself. Without
// an asset, both target and icon stay empty and the event goes out with sender 0. The reference
// from target_of is dropped at the end; event_props_build has by then put its own in the sender
// table.
VokResult sprite_send(VokInterface* self, uint32_t name, uint32_t count, VokValue* arguments, uint32_t reply,
                      int with_reply) {
  VokInterface* asset = vok_viewer_callback_asset(self);
  VokInterface* target = target_of(asset);
  const uint32_t icon = asset ? ix_icon_of_asset(asset) : 0;
  const VokResult r = event_props_build(target, name, arguments, count, reply, with_reply, icon);
  if (target) vok_unk_release(target);
  return r;
}

VokResult sender_send(VokInterface* self, uint32_t name, uint32_t count, VokValue* arguments) {
  return sprite_send(self, name, count, arguments, 0, 0);
}

VokResult sender_send_with_reply(VokInterface* self, uint32_t name, uint32_t count, VokValue* arguments,
                                 uint32_t reply) {
  return sprite_send(self, name, count, arguments, reply, 1);
}

const VokEventSenderOps kSenderOps = {
    {nullptr, nullptr, nullptr}, sender_engine_services, sender_send, sender_send_with_reply};

}  // namespace

const VokEventSenderOps& vok_event_sender_ops() {
  return kSenderOps;
}

// Gives 0 while no queue list exists, so the other functions can use it as their test before
// touching state().queue.
int event_queued_count() {
  const State& s = state();
  return s.has_queue ? list_count(&s.queue) : 0;
}

// Initialises out even when it returns false, so the caller may free it either way. List positions
// start at 1. The event is removed only after it was fetched, so a failed fetch leaves it in the
// queue.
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

// A reply goes out only if the event has a symbol name, an integer reply number and a sender id
// still in the table. Anything missing or of another kind ends quietly, with the three values
// freed. After event_reset the table is empty, so an event kept from before gets no reply through.
void event_reply(const ExprValue* event, ExprValue* reply) {
  if (!event || (event->kind != VK_OBJECT && event->kind != VK_PROPLIST)) return;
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
    // This second reference keeps the component alive through receive_reply, even if the call
    // leads back to event_reset and the table lets go of its own.
    if (VokInterface* target = target_of(it->second)) {
      VokValue v{0, 0};
      ExprValue copy;
      ev_init_value(&copy);
      // With no reply value the freshly initialised copy is converted instead, so the component is
      // still answered.
      if (reply) ev_copy_value(&copy, reply);
      if (vok_value_from_expr(&copy, &v, 1) == VOK_OK)
        ops(target).receive_reply(target, static_cast<uint32_t>(ev_integer(&name)), &v,
                                  static_cast<uint32_t>(ev_integer(&reference)));
      // Runs after a failed conversion as well, which is why v starts as {0, 0}.
      vok_value_release(&v);
      ev_free_value(&copy);
      vok_unk_release(target);
    }
  }
  ev_free_value(&name);
  ev_free_value(&reference);
  ev_free_value(&sender);
}

// Drops the waiting events but keeps the sender table, so a reply to an event already taken from
// the queue can still be delivered.
void event_flush() {
  State& s = state();
  if (s.has_queue) ev_free_value(&s.queue);
  s.has_queue = false;
}

// With no queue made yet, out stays as ev_init_value leaves it instead of becoming an empty list.
void event_queue_value(ExprValue* out) {
  ev_init_value(out);
  const State& s = state();
  if (s.has_queue) ev_copy_value(out, &s.queue);
}

// Ends a run: the queue goes first, then the dispatch state and source lists, then the senders.
void event_reset() {
  event_flush();
  dispatch_reset();
  State& s = state();
  std::map<uint32_t, VokInterface*> senders;
  // The table is swapped into a local before any release. If releasing a component leads back into
  // this code, it meets an empty table, and the loop walks a map nobody else can change.
  senders.swap(s.senders);
  s.names.clear();
  for (const auto& [id, sender] : senders) vok_unk_release(sender);
}

int event_sender_count() {
  return static_cast<int>(state().senders.size());
}

// Takes over the value passed in: a list moves into the state, and any other kind is freed. A null
// pointer just empties the queue. An overlong list is cut from its end, so the oldest events are
// the ones kept.
void event_restore_queue(ExprValue* queue) {
  event_flush();
  if (!queue) return;
  if (queue->kind != VK_LIST) {
    ev_free_value(queue);
    return;
  }
  while (list_count(queue) > EVENT_QUEUE_MAX) list_delete(queue, list_count(queue));
  State& s = state();
  s.queue = *queue;
  s.has_queue = true;
  // The struct was assigned without a deep copy, so the caller's variable is reset here; otherwise
  // two owners would free the same list.
  ev_init_value(queue);
}

// Sets an existing __Sender to 0, so a restored event cannot be answered through an id from
// another run. An object without that property is left alone, not given one.
void script_reattach_object(const ExprValue* cell) {
  if (!cell || cell->kind != VK_OBJECT) return;
  ExprValue k, v;
  key("__Sender", &k);
  ev_init_value(&v);
  if (list_prop_get(cell, &k, &v) == 0) {
    ExprValue none;
    ev_set_integer(0, &none);
    list_prop_set(cell, &k, &none);
  }
  ev_free_value(&v);
}

// ---- Selections, enabled responses and dispatch ----

namespace {

// A response's chosen events, kept in the icon's data so they travel with
// the piece: those of class sources under 77, those of sprite sources
// under 78. Each is a tagged list with one entry per source, itself a
// tagged list whose entry 1 is the source's identity (77: its display name,
// a text ended by a NUL; 78: the sprite icon's number, 16 bits) and whose
// next entries are the chosen events' names.
constexpr int16_t kClassSelections = 77;
constexpr int16_t kSpriteSelections = 78;

// Carries the output and the kind through tag_enum's untyped user pointer to read_source.
struct ReadPass {
  EventSelections* out;
  bool sprite;
};

// The elements of one source's inner list, in entry order; a text ends with
// its entry when damage took its NUL. A sprite source's identity is kept as
// its two bytes.
int read_source(int16_t, uint8_t* data, uint16_t length, void* user, TagEnumContext*) {
  const auto* pass = static_cast<const ReadPass*>(user);
  struct Inner {
    std::vector<std::string> block;
    bool sprite;
  } inner{{}, pass->sprite};
  tag_enum(
      data, length,
      [](int16_t, uint8_t* text, uint16_t size, void* out, TagEnumContext*) {
        auto* in = static_cast<Inner*>(out);
        const auto* c = reinterpret_cast<const char*>(text);
        // A sprite identity is two raw bytes, either of which may be 0. Icon number 256 is stored
        // as 00 01, which a NUL-terminated read would cut to nothing. Any size other than 2 gives
        // an empty identity, and the block is dropped below.
        if (in->sprite && in->block.empty())
          in->block.emplace_back(c, size == 2 ? 2 : 0);
        else
          in->block.emplace_back(c, strnlen(c, size));
        return 1;
      },
      &inner, nullptr);
  // Only blocks with a non-empty identity get through. The functions that search selections read
  // block[0] without a check and rely on this.
  if (!inner.block.empty() && !inner.block[0].empty()) pass->out->push_back(std::move(inner.block));
  return 1;
}

// Writes the tag and the length as 16-bit numbers, low byte first, then the data padded to an even
// size. The length leaves the padding out: tag 1 with "ab" and its NUL becomes 01 00 03 00 61 62
// 00 00.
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

EventSelections event_selections_from_bytes(const uint8_t* bytes, uint16_t size, bool sprite) {
  EventSelections out;
  if (!bytes || !size) return out;
  // The walk takes a writable list; a copy keeps the caller's bytes as
  // they are. It stops at an entry that runs past its list's bytes.
  std::vector<uint8_t> copy(bytes, bytes + size);
  ReadPass pass{&out, sprite};
  tag_enum(copy.data(), size, read_source, &pass, nullptr);
  return out;
}

// Tags count up from 1 in both the outer and inner lists, and a zero tag of two bytes ends each. A
// class block {"A", "go"} takes 6 + 8 + 2 = 16 bytes inside, and the whole list 4 + 16 + 2 = 22.
// No selections at all still gives the two end bytes. When the result is false, bytes may hold a
// partial list and must not be stored.
bool event_selections_to_bytes(const EventSelections& selections, std::string* bytes, bool sprite) {
  bytes->clear();
  int16_t tag = 0;
  for (const auto& block : selections) {
    std::string inner;
    int16_t element = 0;
    for (const std::string& text : block) {
      if (text.size() + 1 > TAG_MAX_ENTRY) return false;
      // The sprite identity is written without a NUL, since read_source accepts it only at exactly
      // two bytes.
      const bool identity = sprite && element == 0;
      put_entry(&inner, ++element, identity ? text : text + '\0');
    }
    inner.append(2, '\0');
    if (inner.size() > TAG_MAX_ENTRY) return false;
    put_entry(bytes, ++tag, inner);
  }
  bytes->append(2, '\0');
  return bytes->size() <= TAG_MAX_ENTRY;
}

// The low byte comes first, so icon number 0x0123 gives 23 01. The string may contain a NUL and
// must be compared as a whole std::string, not as C text.
std::string event_sprite_identity(uint32_t icon) {
  const uint16_t n = nd_id_number(icon);
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)};
}

namespace {

using Selections = EventSelections;

// Missing data and a short read both give an empty set. The tag also decides how identities are
// decoded, so it must be the one the block was written under.
Selections read_selections(uint32_t response, int16_t tag) {
  const uint16_t n = nd_get_len(response, tag);
  if (!n) return {};
  std::vector<uint8_t> bytes(n);
  if (nd_get_block(response, tag, bytes.data(), n) != n) return {};
  return event_selections_from_bytes(bytes.data(), n, tag == kSpriteSelections);
}

// Replaces the whole stored block. If the selections do not fit the format's limits, nothing is
// written and the old data stays.
bool write_selections(uint32_t response, int16_t tag, const Selections& selections) {
  std::string bytes;
  if (!event_selections_to_bytes(selections, &bytes, tag == kSpriteSelections)) return false;
  return nd_put_block(response, tag, bytes.data(), static_cast<uint16_t>(bytes.size())) == 0;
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

// A missing property, or one of another kind, reads as 0, so use this only where 0 means "none".
int32_t integer_of(const ExprValue* event, const char* name) {
  ExprValue k, v;
  key(name, &k);
  ev_init_value(&v);
  const int32_t n = list_prop_get(event, &k, &v) == 0 && v.kind == VK_INTEGER ? ev_integer(&v) : 0;
  ev_free_value(&v);
  return n;
}

// Whether a block's identity is the source's: names without case, sprite
// icons by their number.
bool same_source(const std::string& identity, const std::string& source, int16_t tag) {
  // Sprite identities are bytes, so they must match exactly; folding case would make different
  // icon numbers look equal.
  return tag == kSpriteSelections ? identity == source : same(identity, source.c_str());
}

// Entry 0 of a block is its identity, so the events start at 1. The search goes on past a block of
// the right source that lacks the event.
int is_selected(uint32_t response, int16_t tag, const std::string& source, const char* event) {
  if (!response || source.empty() || !event) return 0;
  for (const auto& block : read_selections(response, tag)) {
    if (!same_source(block[0], source, tag)) continue;
    for (size_t i = 1; i < block.size(); ++i)
      if (same(block[i], event)) return 1;
  }
  return 0;
}

// True even for a block with no events: the entry itself is what shows that the source was picked.
int has_block(uint32_t response, int16_t tag, const std::string& source) {
  for (const auto& block : read_selections(response, tag))
    if (same_source(block[0], source, tag)) return 1;
  return 0;
}

// Reads the set, edits it in memory and writes it all back. Switching on makes the source's block
// if needed and adds the event once; an empty name makes just the block. Switching off removes the
// named event but keeps the block, even with no events left, while an empty name removes the whole
// block. The result tells whether the write worked, not whether anything changed.
int select(uint32_t response, int16_t tag, const std::string& source, const char* event, int on) {
  if (!response || source.empty()) return 0;
  const std::string name = event ? event : "";
  Selections selections = read_selections(response, tag);
  auto block = selections.begin();
  while (block != selections.end() && !same_source((*block)[0], source, tag)) ++block;
  if (on) {
    if (block == selections.end()) {
      selections.push_back({source});
      // push_back may move the storage, which would leave the old iterator dangling, so it is
      // taken afresh.
      block = selections.end() - 1;
    }
    bool there = false;
    for (size_t i = 1; i < block->size(); ++i) there = there || same((*block)[i], name.c_str());
    if (!name.empty() && !there) block->push_back(name);
  } else if (block != selections.end()) {
    if (name.empty()) {
      selections.erase(block);
    } else {
      // Walking down means an erase shifts only entries already visited. The test stops before
      // index 0, so the identity is never removed: a block of size 3 visits 2, then 1.
      for (size_t i = block->size(); i-- > 1;)
        if (same((*block)[i], name.c_str())) block->erase(block->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return write_selections(response, tag, selections) ? 1 : 0;
}

// The dispatch side of the run: which responses listen, whether events are held back, and what
// matched last. The judged fields mean something only while judged is not null.
struct Dispatch {
  // The Event responses waiting now, in icon order.
  std::set<uint32_t> enabled;
  // EventsSuspended as last read: -1 until read again.
  int32_t suspended = -1;
  // Valid only while has_last is true; whoever replaces or clears it must free the old value
  // first.
  ExprValue last_matched;
  bool has_last = false;
  // The event event_poll is judging, with its source, sprite icon and name.
  const ExprValue* judged = nullptr;
  std::string judged_source, judged_name;
  int32_t judged_icon = 0;
};
Dispatch& dispatch() {
  static auto* d = new Dispatch;
  return *d;
}

// The variable is read once and then answered from the cache, as this is asked on every poll. A
// value written to it elsewhere shows here only after the cache goes back to -1, which is what
// eevt_clear_state does. Anything above 0 counts as suspended.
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

// Does not look at whether a response is enabled, so an event nobody listens for can still be
// taken and dropped.
bool dispatchable() {
  return event_queued_count() > 0 && !events_suspended() && !ex_kernel_busy();
}

constexpr uint32_t kSuspendOtherEvents = 0x1010780;

// The validity and type checks come before the attribute is read, so a 0 or stale icon simply
// answers false.
bool suspends_events(uint32_t icon) {
  return icon && nd_is_valid_icon(icon) && nd_is_response(icon) && nd_icon_subtype(icon) == ANS_EVENT &&
         nd_get_attr(icon, kSuspendOtherEvents);
}

// Stores the variable and the cache together, so the next poll sees the change without reading it
// again.
void set_events_suspended(int32_t on) {
  ExprValue v;
  ev_set_integer(on, &v);
  ex_store_value(0, SV_EVENTS_SUSPENDED, &v);
  dispatch().suspended = on;
}

void sources_reset();

// Forgets the source lists, the last match, the cached suspension and the enabled responses. The
// queue and the senders are left to event_reset.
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
  return source ? is_selected(response, kClassSelections, source, event) : 0;
}

int event_select(uint32_t response, const char* source, const char* event, int on) {
  return source ? select(response, kClassSelections, source, event, on) : 0;
}

int event_is_selected_icon(uint32_t response, uint32_t sprite, const char* event) {
  return sprite ? is_selected(response, kSpriteSelections, event_sprite_identity(sprite), event) : 0;
}

int event_select_icon(uint32_t response, uint32_t sprite, const char* event, int on) {
  return sprite ? select(response, kSpriteSelections, event_sprite_identity(sprite), event, on) : 0;
}

// Called for each response the judge asks about. A response that is not enabled never matches. The
// event's source name is tried first, then its sprite icon, so a sprite event still matches after
// the icon was retitled, provided it was selected by icon.
int event_matches(uint32_t response, const void* event) {
  const auto* list = static_cast<const ExprValue*>(event);
  if (!list || (list->kind != VK_OBJECT && list->kind != VK_PROPLIST) || !event_response_enabled(response))
    return 0;
  // The event being dispatched is read once for all the responses asked.
  const Dispatch& d = dispatch();
  std::string source, name;
  int32_t icon = 0;
  // Recognises the event by address: event_poll has already read these values from the same
  // object, and reading them again for each response would be wasted work.
  if (list == d.judged) {
    source = d.judged_source;
    name = d.judged_name;
    icon = d.judged_icon;
  } else {
    source = source_name_of(list);
    name = event_name_of(list);
    icon = integer_of(list, "__SenderIconId");
  }
  if (name.empty()) return 0;
  if (!source.empty() && event_is_selected(response, source.c_str(), name.c_str())) return 1;
  // A sprite's events also match by its icon, within the current piece,
  // whatever its title says now.
  if (icon == 0) return 0;
  return is_selected(response, kSpriteSelections, event_sprite_identity(static_cast<uint32_t>(icon)),
                     name.c_str());
}

// Clears the queue and dispatch state like event_reset, but leaves the sender table, the
// argument-name cache and the source lists in place.
void event_init() {
  event_flush();
  Dispatch& d = dispatch();
  if (d.has_last) ev_free_value(&d.last_matched);
  d.has_last = false;
  d.suspended = -1;
  d.enabled.clear();
}

// The ids come out in ascending order without duplicates, as the set holds them.
std::vector<uint32_t> event_save_enabled() {
  const std::set<uint32_t>& enabled = dispatch().enabled;
  return {enabled.begin(), enabled.end()};
}

// Replaces the whole set. Saved ids that are no longer valid icons, or no longer Event responses,
// are dropped, so a piece edited since the save does not arm the wrong icon.
void event_restore_enabled(const std::vector<uint32_t>& icons) {
  Dispatch& d = dispatch();
  d.enabled.clear();
  for (const uint32_t icon : icons)
    if (nd_is_valid_icon(icon) && nd_is_response(icon) && nd_icon_subtype(icon) == ANS_EVENT)
      d.enabled.insert(icon);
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

// Has an effect only for an Event response that carries the suspend attribute; other icons pass
// through unnoticed.
void event_suspend(uint32_t icon) {
  if (suspends_events(icon)) set_events_suspended(1);
}

// With force set the icon is not examined at all, so 0 will do. Otherwise only a response that
// could have suspended events can resume them.
void event_resume(uint32_t icon, int force) {
  if (force || suspends_events(icon)) set_events_suspended(0);
}

void eevt_clear_state() {
  dispatch().suspended = -1;
}

// Handles at most one event per call and returns the response that matched, or 0. The event leaves
// the queue before it is judged and is not put back, so one that matches nothing is gone. While
// events are suspended or the kernel is busy, nothing is taken.
uint32_t event_poll() {
  if (!dispatchable()) return 0;
  ExprValue event;
  if (!event_take_first(&event)) return 0;
  Dispatch& d = dispatch();
  uint32_t matched = 0;
  // Must be set before ex_judge and cleared before the event is freed. It points at a local
  // variable, and a later event at the same address would otherwise be taken for this one.
  d.judged = &event;
  d.judged_source = source_name_of(&event);
  d.judged_name = event_name_of(&event);
  d.judged_icon = integer_of(&event, "__SenderIconId");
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
      // The previous match is freed before its storage is initialised again; the other way round
      // would lose it.
      if (d.has_last) ev_free_value(&d.last_matched);
      ev_init_value(&d.last_matched);
      ev_copy_value(&d.last_matched, &event);
      d.has_last = true;
      // The match is stored on the response and on its parent interaction before
      // ex_match_response, so whatever the match sets going reads this event and not the one
      // before.
      ex_set_icon_event_match(matched, &event);
      if (const uint32_t interaction = nd_parent(matched)) ex_set_icon_event_match(interaction, &event);
      ex_match_response(matched, 1);
    }
  }
  d.judged = nullptr;
  ev_free_value(&event);
  return matched;
}

// Prefers the event recorded for the given icon and falls back to the last match of the run. With
// neither, or with icon 0 and no match yet, out is the last match or stays in its initial state.
void event_last_matched_value(uint32_t icon, ExprValue* out) {
  ev_init_value(out);
  if (icon && ex_get_icon_event_match(icon, out)) return;
  const Dispatch& d = dispatch();
  if (d.has_last) ev_copy_value(out, &d.last_matched);
}

// Answers whether a poll could take an event now, not whether any are waiting: queued events count
// as none while suspended or while the kernel is busy.
int eevt_events_queued() {
  return dispatchable() ? 1 : 0;
}

void eevt_dispatch_queued() {
  event_poll();
}

// ---- Event sources and the requests of the dialog and BackDoor ----

namespace {

// A source of events: a registered component class (its shared instance's
// event-target face, held) or a sprite icon of the current piece (the
// face of its asset, held once read). A source whose interface cannot be
// had counts as one without events or a name.
struct Source {
  uint32_t icon = 0;  // a sprite source's icon; 0 for a class source
  VokInterface* target = nullptr;
  std::string name;  // a class source's display name
  std::vector<ScriptMethod> events;
};
// Holds the class sources, read once per run, and the sprite sources, listed per piece and read on
// demand. Pointers handed out into classes and sprite_sources last until sources_reset.
struct Sources {
  bool counted = false;
  std::vector<Source> classes;
  // The current piece's sprite icons that carry a component, in the order
  // of the walk from its root, as last counted; each one's table is read
  // once per run.
  std::vector<uint32_t> sprites;
  int sprites_file = -1;  // the piece they were counted in; -1: not counted
  std::map<uint32_t, Source> sprite_sources;
  // Plain pointers without a reference of their own: whoever adds one must keep it alive until the
  // list is cleared.
  std::vector<VokInterface*> test_sources;
};
Sources& sources() {
  static auto* s = new Sources;
  return *s;
}

// Needs a non-null target. If the component refuses, the event list stays empty and the source
// still counts.
void read_table(Source* source, bool sprite) {
  std::vector<char> buffer(kTableBuffer, '\0');
  VokInterface* t = source->target;
  const VokResult e = sprite ? ops(t).get_sprite_event_table(t, buffer.data(), kTableBuffer)
                             : ops(t).get_event_table(t, buffer.data(), kTableBuffer);
  if (e != VOK_OK) return;
  buffer[kTableBuffer - 1] = '\0';
  script_parse_events(buffer.data(), kTableBuffer, &source->events);
}

// Takes over the caller's reference and keeps it in the source; sources_reset releases it. A null
// target gives an empty source, which still occupies a position in the list.
Source class_source(VokInterface* target) {
  Source source;
  if (!target) return source;
  source.target = target;
  source.name = display_name(target);
  read_table(&source, false);
  return source;
}

VokResult collect_source(RegDictionary*, const char*, uint32_t, uint32_t, uint32_t, RegDictionary*,
                         RegDictionary* reg, const VokIID* class_id, const VokIID* iid, void* user) {
  if (!reg || !class_id || !iid || !vok_same_iid(iid, &IID_IVokEventTarget)) return VOK_OK;
  VokRegistry* r = vok_registry();
  VokInterface* target = nullptr;
  // A registration whose instance cannot be made is still added, as an empty source. Skipping it
  // would shift the positions of those after it.
  if (!r || r->ops->get_shared_instance(vok_iface(r), reg, &IID_IVokEventTarget, &target) != VOK_OK)
    target = nullptr;
  static_cast<std::vector<Source>*>(user)->push_back(class_source(target));
  return VOK_OK;
}

// The class sources, asked of the registry once per run.
std::vector<Source>& class_sources() {
  Sources& s = sources();
  if (!s.counted) {
    // Set before the registry is walked, so a call that comes back here meanwhile gets the list as
    // far as it is filled instead of starting a second walk.
    s.counted = true;
    vok_enum_folder_registrations(collect_source, &s.classes, 1);
    for (VokInterface* t : s.test_sources) {
      // Each test source gets a reference here, matching the one sources_reset will release for
      // its entry.
      vok_unk_add_ref(t);
      s.classes.push_back(class_source(t));
    }
  }
  return s.classes;
}

int current_piece() {
  const auto current = nd_file_hooks().current_file;
  return current ? current() : 0;
}

// Picks the sprite icons that have data under ASSET_TAG_SYMBOL.
int collect_sprite(IconId icon, void* user) {
  if (nd_icon_type(icon) == ND_SPRITE && nd_get_len(icon, ASSET_TAG_SYMBOL) > 0)
    static_cast<std::vector<uint32_t>*>(user)->push_back(icon);
  return 1;
}

// Rebuilds the list from icon 1 of the current piece. Without a current piece the list is empty
// and sprites_file is 0, so source_at does not count again until a piece is there.
void count_sprites() {
  Sources& s = sources();
  s.sprites.clear();
  s.sprites_file = current_piece();
  if (s.sprites_file) nd_walk(nd_make_id(s.sprites_file, 1), 1, collect_sprite, &s.sprites);
}

// Goes from the icon to its asset and on to the event-target face. The reference returned ends up
// in the cached Source.
VokInterface* sprite_target(uint32_t icon) {
  AssetNodeCache* node = nullptr;
  if (ix_get_instance(icon, 1, &node) != VOK_OK || !node || !node->asset()) return nullptr;
  return target_of(node->asset());
}

// A failed lookup is cached as well: a sprite without a target keeps an empty event list until
// sources_reset and is not tried again before then.
const Source* sprite_source(uint32_t icon) {
  Sources& s = sources();
  auto it = s.sprite_sources.find(icon);
  if (it == s.sprite_sources.end()) {
    Source source;
    source.icon = icon;
    source.target = sprite_target(icon);
    if (source.target) read_table(&source, true);
    it = s.sprite_sources.emplace(icon, std::move(source)).first;
  }
  return &it->second;
}

// Releases the references held by both kinds of source and marks them uncounted, so the next
// request collects them anew. Test sources stay registered.
void sources_reset() {
  Sources& s = sources();
  for (Source& c : s.classes)
    if (c.target) vok_unk_release(c.target);
  for (auto& [icon, c] : s.sprite_sources)
    if (c.target) vok_unk_release(c.target);
  s.classes.clear();
  s.sprites.clear();
  s.sprite_sources.clear();
  s.sprites_file = -1;
  s.counted = false;
}

// Sprite sources first, then the classes.
const Source* source_at(int source) {
  Sources& s = sources();
  if (source < 0) return nullptr;
  // A request by position may come before any count, or in another piece.
  if (s.sprites_file != current_piece()) count_sprites();
  const auto sprites = static_cast<int>(s.sprites.size());
  if (source < sprites) {
    // With 3 sprites and 2 classes, positions 0 to 2 are sprites and 3 and 4 are classes, so 4
    // becomes class index 1. A sprite deleted since the count answers null but keeps its position,
    // so the others do not move.
    const uint32_t icon = s.sprites[static_cast<size_t>(source)];
    return nd_is_valid_icon(icon) ? sprite_source(icon) : nullptr;
  }
  const std::vector<Source>& list = class_sources();
  const int c = source - sprites;
  return c < static_cast<int>(list.size()) ? &list[static_cast<size_t>(c)] : nullptr;
}

const ScriptMethod* event_at(int source, int event) {
  const Source* c = source_at(source);
  if (!c || event < 0 || event >= static_cast<int>(c->events.size())) return nullptr;
  return &c->events[static_cast<size_t>(event)];
}

// A sprite's name is built at each call, since its title can change while the Source stays cached.
std::string name_of(const Source& c) {
  return c.icon ? sprite_display_name(c.icon) : c.name;
}

// A source's selections: by its icon for a sprite, else by its name. An
// empty event name means the source's entry itself.
int selected(uint32_t response, const Source& c, const char* event) {
  if (c.icon) {
    const std::string identity = event_sprite_identity(c.icon);
    return *event ? is_selected(response, kSpriteSelections, identity, event)
                  : has_block(response, kSpriteSelections, identity);
  }
  return *event ? is_selected(response, kClassSelections, c.name, event)
                : has_block(response, kClassSelections, c.name);
}

int set_selected(uint32_t response, const Source& c, const char* event, int on) {
  if (c.icon) return select(response, kSpriteSelections, event_sprite_identity(c.icon), event, on);
  // A class source without a name has no identity to store under, so it cannot be selected.
  return c.name.empty() ? 0 : select(response, kClassSelections, c.name, event, on);
}

}  // namespace

// Recounts the sprites at every call. Positions passed to the other functions refer to this count,
// so ask for it again after sprites were added or removed in the same piece.
int event_source_count() {
  count_sprites();
  return static_cast<int>(sources().sprites.size() + class_sources().size());
}

std::string event_source_name(int source) {
  const Source* c = source_at(source);
  return c ? name_of(*c) : std::string();
}

uint32_t event_source_icon(int source) {
  const Source* c = source_at(source);
  return c ? c->icon : 0;
}

int event_count(int source) {
  const Source* c = source_at(source);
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

bool event_hidden_at(int source, int event) {
  const ScriptMethod* e = event_at(source, event);
  return e && e->slash;
}

int event_is_selected_at(uint32_t response, int source, int event) {
  const Source* c = source_at(source);
  if (!response || !c) return 0;
  // Asks whether the source has an entry at all, even one with no events chosen.
  if (event == EEVT_EVERY_EVENT) return selected(response, *c, "");
  const ScriptMethod* e = event_at(source, event);
  return e ? selected(response, *c, e->name.c_str()) : 0;
}

int event_select_at(uint32_t response, int source, int event, int on) {
  const Source* c = source_at(source);
  if (!response || !c) return 0;
  // Any index that finds no event, whether negative or past the end of the table, is treated as
  // the whole source. Switching off with such an index therefore drops all the events chosen for
  // it.
  const ScriptMethod* e = event_at(source, event);
  // Without an event the whole source is meant: its entry is made (flag
  // set) or dropped.
  return set_selected(response, *c, e ? e->name.c_str() : "", on);
}

// Null removes all test sources. Either way the cached lists are dropped, so the next request
// collects them with the change included.
void event_add_test_source(VokInterface* target) {
  Sources& s = sources();
  if (!target) {
    s.test_sources.clear();
  } else {
    s.test_sources.push_back(target);
  }
  sources_reset();
}

// ---- The Event response page's view of the sources ----

int eevt_sender_count() {
  return event_source_count();
}

std::string eevt_sender_name(int sender) {
  return event_source_name(sender);
}

int eevt_sender_exists(int sender) {
  return source_at(sender) ? 1 : 0;
}

int eevt_event_count(int sender) {
  return event_count(sender);
}

std::string eevt_event_name(int sender, int event, bool* hidden) {
  if (hidden) *hidden = event_hidden_at(sender, event);
  return event_name_at(sender, event);
}

std::string eevt_event_description(int sender, int event) {
  return event_description_at(sender, event);
}

int eevt_response_listens(uint32_t response, int sender, int event) {
  return event_is_selected_at(response, sender, event);
}

void eevt_response_set(uint32_t response, int sender, int event, int on) {
  event_select_at(response, sender, event, on);
}

// Carries out a request given by number, with positional integer arguments. Requests 0 to 6 put
// their answer in out; 7 to 9 and unknown numbers leave it in its initial state.
void event_request(ExprValue* out, int request, int argc, const int32_t* args) {
  ev_init_value(out);
  // A missing argument reads as -1, which source_at and event_at reject as a position. As an
  // on/off flag, however, -1 is not 0, so requests 6 and 7 take a missing flag as on.
  const auto arg = [&](int i) { return i < argc ? args[i] : -1; };
  // Gives 0 for a missing argument or an invalid icon, so each request needs only one test.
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
      // The event must exist here: an index without one answers 0, and does not turn into the
      // question about the whole source.
      ev_set_integer(r && event_at(arg(1), arg(2)) ? event_is_selected_at(r, arg(1), arg(2)) : 0, out);
      return;
    }
    case 6: {
      const uint32_t r = icon(0);
      ev_set_integer(r ? event_select_at(r, arg(1), arg(2), arg(3) != 0) : 0, out);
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
      // Request 8 sets the attribute and 9 clears it. This changes the icon's stored setting, not
      // whether events are suspended now.
      if (const uint32_t i = icon(0)) nd_set_attr(i, kSuspendOtherEvents, request == 8 ? 1 : 0);
      return;
    default:
      return;
  }
}

// The first argument is the request number and the rest become its integers: 3, 0, 2 asks for the
// name of the third event of the first source. With no arguments, out is only initialised.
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
    // The conversion changes a value in place, so it is done on a copy and the caller's arguments
    // keep their kinds.
    ev_copy_value(&v, &args[i]);
    ev_convert_value(&v, VK_INTEGER);
    numbers.push_back(ev_integer(&v));
    ev_free_value(&v);
  }
  event_request(out, ev_integer(&request), static_cast<int>(numbers.size()), numbers.data());
  ev_free_value(&request);
}
