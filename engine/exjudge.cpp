// Judging a learner action against the armed responses (the perpetual ones
// first, then the waiting interaction's own in flowline order), and the
// judge store (engine module 6): each interaction's event kept for a
// Continue branch and the incremental text-matching states.
#include "engine/exjudge.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/exinter.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/tag.h"

namespace {

// Stamped into the first two bytes of the module's engine state and checked on restore, so a state
// written under another tag is refused.
constexpr int kStateTag = 6;
constexpr int kStateLength = 4;  // {u16 tag, u16 record}
// Added to an interaction number to tag its match states: interaction 5 keeps its event under tag
// 5 and its states under 0x4005. Tags from 0x8000 up are refused on reading.
constexpr uint16_t kStatesTag = 0x4000;

// Everything is keyed by the 16-bit icon number, not the full id, so the bytes can be restored and
// looked up without the file part. The record number says where the serialized form lives in the
// records file.
struct Store {
  std::map<uint16_t, std::vector<uint8_t>> events;                            // by interaction number
  std::map<uint16_t, std::map<uint16_t, std::vector<uint8_t>>> match_states;  // interaction, response
  uint16_t record = 0;
};
Store g_j;

uint16_t number_of(uint32_t icon) {
  return static_cast<uint16_t>(nd_id_number(icon));
}

// What one walk over the responses carries from judge_one to judge_one. The walk found something
// only when result is set; a deferred response on its own does not count as a match.
struct Context {
  uint32_t interaction = 0;
  JudgeEvent event{};
  uint32_t result = 0;
  // The interaction's try count so far; -1 tells ex_response_matches to leave the count alone.
  int tries = -1;
  bool perpetual = false;
  uint32_t deferred = 0;
  uint32_t highlight = 0;
};

// 1 to go on walking, 0 to stop.
int judge_one(uint32_t r, Context* c) {
  const int type = ex_response_type(r);
  const int kind = c->event.kind;
  if (!ex_response_matches(c->interaction, r, &c->event, c->perpetual ? -1 : c->tries)) {
    // A click on a draggable target object belongs to the drag.
    if ((kind == 3 || kind == 11) && type == ANS_TARGET_AREA &&
        ex_response_lists_object(r, RT_TARGETS, c->event.object_icon, c->event.object_number))
      return 0;
    // No match and no claim on the click, so the next response gets its chance.
    return 1;
  }
  // These responses can take the result from a later match: the first one to match is remembered
  // and reported once another response ends the walk. A perpetual conditional is left out here but
  // is still soft below.
  const bool defer = (type == ANS_CONDITIONAL && !nd_get_attr(r, RO_PERPETUAL)) || type == ANS_TRIES_LIMIT ||
                     (type == ANS_TEXT_ENTRY && kind == 6);
  const bool soft =
      type == ANS_CONDITIONAL || type == ANS_TRIES_LIMIT || (type == ANS_TEXT_ENTRY && kind == 6);
  if (defer && !c->deferred) c->deferred = r;
  // For kinds other than 2 a soft match does not end the walk. If nothing firmer follows, result
  // stays 0 and the deferred response is dropped.
  if (soft && kind != 2) return 1;
  if (!soft && (type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) && nd_get_attr(r, RO_HIGHLIGHT))
    c->highlight = r;
  // The earlier deferred response wins over the one that stopped the walk. If conditional A
  // matches and then hot spot B does, the result is A, while highlight may still name B.
  c->result = c->deferred ? c->deferred : r;
  return 0;
}

// Writes a 4-byte header, tag then data length, followed by the data. The length is the unpadded
// one, so a reader has to apply tag_padded itself to find the next entry; resize supplies the zero
// padding.
void tag_list_append(std::vector<uint8_t>* out, uint16_t tag, const std::vector<uint8_t>& data) {
  const size_t at = out->size();
  out->resize(at + 4 + tag_padded(static_cast<uint32_t>(data.size())), 0);
  le_put16(out->data() + at, tag);
  le_put16(out->data() + at + 2, static_cast<uint16_t>(data.size()));
  if (!data.empty()) std::memcpy(out->data() + at + 4, data.data(), data.size());
}

// A zero tag closes a list, and read_list refuses a list that lacks it. An empty store is
// therefore two zero bytes, not zero bytes.
void tag_list_end(std::vector<uint8_t>* out) {
  out->push_back(0);
  out->push_back(0);
}

std::vector<uint8_t> store_bytes() {
  std::vector<uint8_t> out;
  for (const auto& [tag, event] : g_j.events) tag_list_append(&out, tag, event);
  for (const auto& [tag, states] : g_j.match_states) {
    // Each interaction's states form a complete list of their own, with their own end mark, stored
    // as the data of one outer entry.
    std::vector<uint8_t> nested;
    for (const auto& [response, set] : states) tag_list_append(&nested, response, set);
    tag_list_end(&nested);
    tag_list_append(&out, static_cast<uint16_t>(tag + kStatesTag), nested);
  }
  tag_list_end(&out);
  return out;
}

using Entries = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

// The entries of a tagged list that must be well formed and end within the
// bytes: false for anything else.
bool read_list(const uint8_t* p, uint32_t size, Entries* out) {
  // The structure is checked as a whole first; the loop below still tests each header and length
  // against the size before it reads or copies.
  if (tag_check(p, size) != 0) return false;
  for (uint32_t at = 0; at + 2 <= size;) {
    const uint16_t tag = le_get16(p + at);
    if (!tag) return true;
    if (at + 4 > size) return false;
    const uint16_t length = le_get16(p + at + 2);
    if (at + 4 + length > size) return false;
    out->emplace_back(tag, std::vector<uint8_t>(p + at + 4, p + at + 4 + length));
    at += 4 + tag_padded(length);
  }
  // The bytes ran out before a zero tag was met, so the list is cut short and refused.
  return false;
}

// A stored key set: its count, then exactly that many 16-bit keys.
bool whole_key_set(const std::vector<uint8_t>& data) {
  // Three keys must take exactly 2 + 2 * 3 = 8 bytes. ex_load_match_state relies on this and reads
  // the keys by the stored count without a bounds check.
  return data.size() >= 2 && data.size() == 2u + 2u * le_get16(data.data()) &&
         le_get16(data.data()) <= SET16_MAX_KEYS;
}

// Fills the caller's store entry by entry and returns at the first bad one, which can leave it
// half filled. Pass a scratch store and keep it only when the answer is 0.
int parse_store(const uint8_t* p, uint32_t size, Store* out) {
  Entries top;
  if (!read_list(p, size, &top)) return EX_ERR_STATE_LENGTH;
  for (auto& [tag, data] : top) {
    if (tag >= 0x8000) return EX_ERR_STATE_LENGTH;
    if (tag < kStatesTag) {
      // ex_load_event decodes a fixed-size event, so an entry of another length makes the whole
      // store invalid.
      if (data.size() != JUDGE_EVENT_SIZE) return EX_ERR_STATE_LENGTH;
      out->events[tag] = data;
      continue;
    }
    Entries nested;
    if (!read_list(data.data(), static_cast<uint32_t>(data.size()), &nested)) return EX_ERR_STATE_LENGTH;
    auto& states = out->match_states[static_cast<uint16_t>(tag - kStatesTag)];
    for (auto& [response, set] : nested) {
      if (response >= 0x8000 || !whole_key_set(set)) return EX_ERR_STATE_LENGTH;
      states[response] = set;
    }
  }
  return 0;
}

// Rewrites the complete store under its record number; changes made since the last call exist in
// memory alone until this runs.
void write_record() {
  const std::vector<uint8_t> bytes = store_bytes();
  exrec_put_bytes(g_j.record, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

int ex_response_active(uint32_t response) {
  return ex_eval_icon_bool(response, RT_ACTIVE_IF, 1);
}

// Brings the response type and the event kind to a common value, asks the response's handler with
// RM_MATCH, then checks its active condition. With tries other than -1 the handler may see the try
// count as if this action had already been counted.
int ex_response_matches(uint32_t interaction, uint32_t r, const JudgeEvent* event, int tries) {
  int c = ex_response_type(r);
  int d = event->kind;
  // Conditional and tries-limit responses are not tied to one kind of action, so the kind is
  // replaced by their own type to pass the comparison below. Kind 10 is not replaced for a
  // conditional.
  if (c == ANS_CONDITIONAL && d != 10) d = ANS_CONDITIONAL;
  if (c == ANS_TRIES_LIMIT) d = ANS_TRIES_LIMIT;
  // Kinds 2 and 6 stand in for each other depending on who is asked. A button offered kind 2 ends
  // up with d = 6 and c = ANS_KEYPRESS, and is then asked about a key.
  if (d == 6 && c == ANS_TEXT_ENTRY) d = 2;
  if (d == 2 && (c == ANS_HOT_SPOT || c == ANS_KEYPRESS || c == ANS_BUTTON_RESPONSE || c == ANS_HOT_OBJECT))
    d = 6;
  if (d == 6 && (c == ANS_HOT_SPOT || c == ANS_BUTTON_RESPONSE || c == ANS_HOT_OBJECT)) c = ANS_KEYPRESS;
  if (d == 3 && c == ANS_HOT_OBJECT) d = 11;
  if (c != d) return 0;
  const uint32_t owner = nd_parent(r);
  // The count is raised for the handler's answer alone: with tries at 2 it reads 3. It is put back
  // before the active condition is evaluated, so that condition sees the old count.
  const bool raise = tries != -1 && c != 3 && c != 6 && c != 11 && owner;
  const int saved = owner ? ex_rec_count(owner) : 0;
  if (raise) ex_rec_set_count(owner, tries + 1);
  ResponseMessage m;
  m.code = RM_MATCH;
  m.interaction = owner ? owner : interaction;
  m.event = *event;
  // The handler gets the adjusted kind, not the one the caller passed.
  m.event.kind = c;
  ex_send_response(r, &m);
  if (raise) ex_rec_set_count(owner, saved);
  if (!m.result) return 0;
  // c may have been rewritten above, so a button reached through a key does go through the active
  // condition, while one matched as a button skips it.
  return c == ANS_BUTTON_RESPONSE || ex_response_active(r) ? 1 : 0;
}

int ex_judge(const JudgeEvent* event, uint32_t* out) {
  const uint32_t current = ex_current_icon();
  // The current icon takes part only as an interaction in EXK_WAIT. Otherwise i is 0 and the
  // perpetual responses alone are judged.
  const uint32_t i =
      current && nd_icon_type(current) == ND_INTERACTION && ex_kernel_state() == EXK_WAIT ? current : 0;
  Context c;
  c.interaction = i;
  c.event = *event;
  c.perpetual = true;
  std::vector<uint32_t> listed;
  // The perpetual responses are gathered first and judged afterwards, so the judging runs over a
  // fixed list and not inside the enumeration.
  ex_for_each_perpetual(
      [](uint32_t r, void* data) {
        static_cast<std::vector<uint32_t>*>(data)->push_back(r);
        return 1;
      },
      &listed);
  for (const uint32_t r : listed) {
    // The waiting interaction's own perpetual responses are left to ex_judge_interaction, which
    // meets them in their flowline place.
    if (i && nd_parent(r) == i) continue;
    const int type = ex_response_type(r);
    // Hot spots and hot objects get a second chance: without the RW_ACTIVE bit their condition is
    // evaluated now.
    const bool takes_part = (ex_icon_word(r) & RW_ACTIVE) ||
                            ((type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) && ex_response_active(r));
    if (takes_part && !judge_one(r, &c)) break;
  }
  // A perpetual match ends the judging before the waiting interaction is asked, and drops the
  // event kept for its Continue branch.
  if (c.result) {
    out[0] = c.result;
    out[1] = c.highlight;
    ex_clear_event(i);
    return 1;
  }
  if (i) return ex_judge_interaction(i, event, out);
  ex_clear_event(0);
  return 0;
}

// Walks the interaction's responses in sibling order. On a match out[0] is the response and out[1]
// the one to highlight, or 0; without a match out is left untouched.
int ex_judge_interaction(uint32_t interaction, const JudgeEvent* event, uint32_t* out) {
  Context c;
  c.interaction = interaction;
  c.event = *event;
  c.tries = ex_rec_count(interaction);
  // Declared outside the block because c.event.text points into it during the whole walk.
  std::string text;
  if (event->kind == 2 || event->kind == 6) {
    ex_get_entry_text(interaction, &text);
    c.event.text = text.c_str();
  }
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r))
    if (!judge_one(r, &c)) break;
  if (!c.result) {
    ex_clear_event(interaction);
    return 0;
  }
  out[0] = c.result;
  out[1] = c.highlight;
  // The event is kept just for branch kind 2, where ex_next_continue_match later judges the
  // remaining siblings with it. Other outcomes clear it so that no stale event is picked up.
  if (ex_branch_kind(c.result) == 2)
    ex_save_event(interaction, event);
  else
    ex_clear_event(interaction);
  return 1;
}

// Takes up the judging after the given response, using the event saved by ex_judge_interaction.
// Answers 0 when no event is kept or no later sibling matches.
uint32_t ex_next_continue_match(uint32_t interaction, uint32_t response) {
  JudgeEvent saved;
  if (!ex_load_event(interaction, &saved)) return 0;
  std::string text;
  // The entry text is fetched again and attached to the loaded event, so later responses are
  // judged against the text as it is now.
  ex_get_entry_text(interaction, &text);
  saved.text = text.c_str();
  for (uint32_t r = nd_next_sibling(response); r; r = nd_next_sibling(r)) {
    // A fresh copy for each sibling keeps the kind change for a text entry from reaching the
    // responses after it.
    JudgeEvent e = saved;
    if (ex_response_type(r) == ANS_TEXT_ENTRY && (e.kind == 3 || e.kind == 4 || e.kind == 11)) e.kind = 2;
    if (ex_response_matches(interaction, r, &e, -1)) return r;
  }
  return 0;
}

// Looks for a tries-limit response after the last matched one, whose id is the interaction's
// record value. It sends RM_MATCH directly, so neither the raised try count nor the active
// condition of ex_response_matches applies.
uint32_t ex_pending_tries_match(uint32_t interaction) {
  const auto last = static_cast<uint32_t>(ex_rec_value(interaction));
  if (!last) return 0;
  for (uint32_t r = nd_next_sibling(last); r; r = nd_next_sibling(r)) {
    if (ex_response_type(r) != ANS_TRIES_LIMIT) continue;
    ResponseMessage m;
    m.code = RM_MATCH;
    m.interaction = interaction;
    m.event.kind = ANS_TRIES_LIMIT;
    ex_send_response(r, &m);
    if (m.result) return r;
  }
  return 0;
}

// Judges the current entry text as a kind 2 event. A match starts the response and counts as a
// try; without one the try is counted here and trigger 12 is fired.
int ex_judge_entry() {
  const uint32_t i = ex_current_icon();
  if (!i || nd_icon_type(i) != ND_INTERACTION) return 0;
  JudgeEvent e;
  e.kind = 2;
  uint32_t out[2] = {};
  if (ex_judge_interaction(i, &e, out)) {
    ex_match_response(out[0], 1);
    return 1;
  }
  ex_rec_add_count(i, 1);
  ex_fire_trigger_now(12, i);
  return 0;
}

void ex_save_event(uint32_t interaction, const JudgeEvent* event) {
  if (!event) {
    ex_clear_event(interaction);
    return;
  }
  std::vector<uint8_t> bytes(JUDGE_EVENT_SIZE);
  ex_event_to_bytes(event, bytes.data());
  // Replaces an event kept earlier for the same interaction.
  g_j.events[number_of(interaction)] = bytes;
}

int ex_load_event(uint32_t interaction, JudgeEvent* out) {
  const auto at = g_j.events.find(number_of(interaction));
  if (at == g_j.events.end() || at->second.size() != JUDGE_EVENT_SIZE) return 0;
  ex_event_from_bytes(at->second.data(), out);
  return 1;
}

void ex_clear_event(uint32_t interaction) {
  g_j.events.erase(number_of(interaction));
}

void ex_save_match_state(uint32_t response, KeySet set) {
  const uint16_t i = number_of(nd_parent(response));
  const int count = set_entry_count(set);
  // An empty set is stored as no entry, and an interaction left without entries is removed too, so
  // the record holds no empty lists.
  if (!count) {
    auto at = g_j.match_states.find(i);
    if (at == g_j.match_states.end()) return;
    at->second.erase(number_of(response));
    if (at->second.empty()) g_j.match_states.erase(at);
    return;
  }
  std::vector<uint8_t> bytes(2 + 2 * static_cast<size_t>(count));
  le_put16(bytes.data(), static_cast<uint16_t>(count));
  // Keys are numbered from 1, so key k lands at byte 2 * k, just behind the two-byte count.
  for (int k = 1; k <= count; ++k) le_put16(bytes.data() + 2 * k, static_cast<uint16_t>(set16_get(set, k)));
  g_j.match_states[i][number_of(response)] = bytes;
}

// Builds a new set from the stored keys and hands it to the caller. Null means that nothing is
// stored or that no set could be created.
KeySet ex_load_match_state(uint32_t response) {
  const auto at = g_j.match_states.find(number_of(nd_parent(response)));
  if (at == g_j.match_states.end()) return nullptr;
  const auto entry = at->second.find(number_of(response));
  if (entry == at->second.end()) return nullptr;
  KeySet set = set_create();
  if (!set) return nullptr;
  const int count = le_get16(entry->second.data());
  for (int k = 1; k <= count; ++k)
    set16_add(set, static_cast<int16_t>(le_get16(entry->second.data() + 2 * k)));
  return set;
}

void ex_clear_match_states(uint32_t interaction) {
  g_j.match_states.erase(number_of(interaction));
}

// The response lists its hot objects as 4-byte pairs of icon number and object number, up to 256
// in this buffer. The first listed object under the point wins, and icon and number are written
// just on a hit.
int ex_hot_object_at(uint32_t* icon, int16_t* number, uint32_t response, int32_t x, int32_t y) {
  uint8_t pairs[1024];
  const uint16_t n = nd_get_block(response, RT_HOT_OBJECTS, pairs, sizeof pairs);
  for (uint16_t at = 0; at + 4 <= n; at += 4) {
    const uint32_t i = nd_make_id(ex_running_file(), le_get16(pairs + at));
    const auto o = static_cast<int16_t>(le_get16(pairs + at + 2));
    win::RECT r{};
    // Right and bottom edges are outside: a rectangle from 10 to 20 takes x = 10 but not x = 20.
    if (ex_object_exists(i, o) && ex_object_rect(i, o, &r) && x >= r.left && x < r.right && y >= r.top &&
        y < r.bottom) {
      *icon = i;
      *number = o;
      return 1;
    }
  }
  return 0;
}

int ex_judge_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_j = Store{};
      g_j.record = exrec_new_record();
      // Written at once so that the new record already holds a valid empty list.
      write_record();
      le_put16(m->state, kStateTag);
      le_put16(m->state + 2, g_j.record);
      m->state_length = kStateLength;
      return 0;
    case EM_RESTORE: {
      if (m->state_length != kStateLength || !m->state || le_get16(m->state) != kStateTag)
        return EX_ERR_STATE_LENGTH;
      // Parsed into a local store and moved over only on success, so a failed restore leaves the
      // current one as it was.
      Store s;
      s.record = le_get16(m->state + 2);
      uint32_t size = 0;
      win::HGLOBAL h = exrec_read_copy(s.record, &size);
      if (!h) return 8;
      const int r = parse_store(static_cast<const uint8_t*>(mem_deref(h)), size, &s);
      // Freed before the result is tested, which covers both outcomes.
      mem_free(h);
      if (r) return r;
      g_j = std::move(s);
      return 0;
    }
    case EM_SAVE:
      if (m->state_length != kStateLength || !m->state) return EX_ERR_STATE_LENGTH;
      le_put16(m->state, kStateTag);
      le_put16(m->state + 2, g_j.record);
      write_record();
      return 0;
    case EM_FREE:
      // EM_FREE releases the record, whereas EM_RESET deletes it; both leave an empty store with
      // record 0.
      exrec_release_record(g_j.record);
      g_j = Store{};
      return 0;
    case EM_RESET:
      exrec_delete_record(g_j.record);
      g_j = Store{};
      return 0;
    default:
      return 0;
  }
}
