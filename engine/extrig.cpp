// Triggers: the dependencies of compiled expressions, the active list of
// watched expressions (engine module 4) with its kind mask, notification,
// the trigger pass and the handlers by type; and the changed-variable sets.
//
// The list is one movable block of variable-length records ending in an end
// record. Records are reached by offset, never by address, because the
// block may move whenever it grows. Removal only marks a record (type 0)
// while a walk runs; compaction waits until no walk is running.
#include "engine/extrig.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/extask.h"
#include "engine/pending.h"
#include "engine/pending_vars.h"
#include "expr/ev_sfunc.h"
#include "expr/sysvar.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "media/medshow.h"
#include "media/vdoicon.h"
#include "store/iconprop.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndswap.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/ref.h"

namespace {

// Record offsets.
constexpr uint16_t R_LENGTH = 0, R_TYPE = 2, R_HOLDER = 6, R_NUMBER = 10, R_FLAGS = 12, R_VALUE = 14,
                   R_ARGUMENT = 30, R_OWNER = 34, R_INTERVAL = 38, R_MASK = 42;

// The state of the active list. A null `block` means there is no list, and most entry points then
// do nothing. `used` counts the end record too, so an empty list has `used` equal to TRIG_HEAD.
// `record` numbers the engine record the list is saved in. `mask` has bit k set when some record
// depends on kind k. `depth` counts the walks and handler calls now running, and compaction is
// refused while it is above 0. `pending` asks for a trigger pass.
struct TriggerList {
  win::HGLOBAL block = nullptr;
  uint16_t record = 0;
  uint16_t used = 0;
  uint16_t capacity = 0;
  uint32_t mask = 0;
  int16_t depth = 0;
  bool compact_wanted = false;
  bool pending = false;
  // The block's address, read again whenever the block is resized: every
  // field access goes through it.
  uint8_t* bytes = nullptr;
};
TriggerList g_list;
bool g_add_failure_shown = false;  // once per run of the program

void display_handler(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);

// Indexed by record type. Slots 0 and 1 stay null because those types are the removed record and
// the end record, which live() rejects before a handler is looked up.
TriggerHandler g_handlers[10] = {
    nullptr,
    nullptr,
    ex_response_trigger,   // 2 responses
    display_handler,       // 3 update displayed variables
    ex_movie_trigger,      // 4 movies
    ex_sound_trigger,      // 5 sounds
    ex_motion_trigger,     // 6 motion icons
    video_trigger,         // 7 video
    med_media_trigger,     // 8 media elements
    ex_component_trigger,  // 9 component watches
};

uint8_t* base() {
  return g_list.bytes;
}

uint16_t rec_length(uint32_t at) {
  return le_get16(base() + at);
}
int32_t rec_type(uint32_t at) {
  return le_get32s(base() + at + R_TYPE);
}
void set_type(uint32_t at, int32_t type) {
  le_put32(base() + at + R_TYPE, static_cast<uint32_t>(type));
}
uint16_t rec_flags(uint32_t at) {
  return le_get16(base() + at + R_FLAGS);
}
void set_flags(uint32_t at, uint16_t flags) {
  le_put16(base() + at + R_FLAGS, flags);
}
uint32_t rec_owner(uint32_t at) {
  return le_get32(base() + at + R_OWNER);
}
int16_t rec_number(uint32_t at) {
  return le_get16s(base() + at + R_NUMBER);
}
// A bitwise copy taken with memcpy because the value lies at offset 14, which need not suit its
// alignment. The copy names the same memory as the record, so it must not be freed unless the
// record's own value is dropped with it, as free_value_at does.
ExprValue rec_value(uint32_t at) {
  ExprValue v;
  std::memcpy(&v, base() + at + R_VALUE, sizeof v);
  return v;
}
// Overwrites without freeing; a held value has to be released through free_value_at first.
void set_value(uint32_t at, const ExprValue& v) {
  std::memcpy(base() + at + R_VALUE, &v, sizeof v);
}
// Entries fill the rest of the record behind the head: a length of 66 gives (66 - 46) / 10 = 2
// entries.
uint16_t entry_count(uint32_t at) {
  return static_cast<uint16_t>((rec_length(at) - TRIG_HEAD) / TRIG_ENTRY);
}
// An entry holds a 16-bit kind at 0, a 32-bit value at 2 and a second 32-bit value at 6. The
// pointer goes stale as soon as the block is resized, so it must not be kept across a call that
// can add records.
uint8_t* entry(uint32_t at, uint16_t i) {
  return base() + at + TRIG_HEAD + TRIG_ENTRY * i;
}
// False for removed records and for the end record. Visitors are handed both, so each test of a
// record's owner or entries starts with this.
bool live(uint32_t at) {
  return rec_type(at) >= TRIG_RESPONSE && rec_type(at) <= TRIG_COMPONENT;
}

// Calls the visitor for each record, the end record included, until it
// answers false (that record's offset is the result) or the end record has
// been visited (no result: -1). The visitor may add and remove records.
template <typename F>
int32_t walk_records(F&& visit) {
  if (!g_list.block) return -1;
  // From here to the matching decrement no record changes its offset, which lets visitors start
  // further walks and keep offsets.
  ++g_list.depth;
  int32_t found = -1;
  for (uint32_t at = 0; at + TRIG_HEAD <= g_list.used;) {
    // Length and type are read before the visit because the visitor may remove this record or put
    // a new one in the end record's place. Records appended during the walk lie before the new end
    // record, and `used` is read again each round, so the same walk reaches them.
    const uint16_t length = rec_length(at);
    const int32_t type = rec_type(at);
    if (length < TRIG_HEAD) break;  // a damaged list ends the walk
    if (!visit(at)) {
      found = static_cast<int32_t>(at);
      break;
    }
    if (type == TRIG_END) break;
    at += length;
  }
  --g_list.depth;
  return found;
}

// The caller sees to it that TRIG_HEAD bytes are free at this offset, and counts them in `used`
// itself.
void write_end(uint32_t at) {
  std::memset(base() + at, 0, TRIG_HEAD);
  le_put16(base() + at, TRIG_HEAD);
  set_type(at, TRIG_END);
}

// Slides the kept records down over the removed ones. With records of 66 (removed) and 56 and the
// end record of 46, `used` falls from 168 to 102. Offsets change, so nothing is done while a walk
// runs; `compact_wanted` then stays set for a later call.
void compact() {
  if (!g_list.block || g_list.depth > 0) return;
  uint8_t* b = base();
  uint32_t to = 0;
  for (uint32_t at = 0; at + TRIG_HEAD <= g_list.used;) {
    const uint16_t length = le_get16(b + at);
    const int32_t type = le_get32s(b + at + R_TYPE);
    if (length < TRIG_HEAD) break;
    if (type != TRIG_REMOVED) {
      // The two ranges can overlap when a short gap is closed, hence memmove.
      if (to != at) std::memmove(b + to, b + at, length);
      to += length;
    }
    if (type == TRIG_END) break;
    at += length;
  }
  g_list.used = static_cast<uint16_t>(to);
  g_list.compact_wanted = false;
}

// Grows the block so that `need` bytes fit; false when it cannot.
bool reserve(uint32_t need) {
  if (!g_list.block) return false;
  if (need <= g_list.capacity) return true;
  // Asks for more than is needed so that a run of additions does not resize the block each time.
  // The limit keeps `used` and `capacity` within 16 bits.
  const uint32_t size = std::min<uint32_t>(need + TRIG_EMPTY_BLOCK, TRIG_BLOCK_LIMIT);
  const bool grown = need <= TRIG_BLOCK_LIMIT && mem_set_size(g_list.block, size, MEM_MOVABLE_ZERO);
  // The address is read again before the result is looked at, so `bytes` is current on both paths.
  // `capacity` changes only on success.
  g_list.bytes = static_cast<uint8_t*>(mem_deref(g_list.block));
  if (!grown) return false;
  g_list.capacity = static_cast<uint16_t>(size);
  return true;
}

// Keeps spare room for records added while a walk runs.
void make_room() {
  // Runs before a walk that may call handlers. Compaction comes first so that the space of removed
  // records is reused before the block grows. A failed reserve needs no answer here, since
  // ex_activate_trigger reserves for itself and reports.
  if (g_list.depth > 0 || !g_list.block) return;
  if (g_list.compact_wanted) compact();
  reserve(static_cast<uint32_t>(g_list.used) + TRIG_SPARE);
}

// The first live record of the owner and expression, or -1. Activation allows the same pair with
// different arguments, so with several such records the earliest in the list is the one found.
int32_t find_record(uint32_t owner, int16_t expression) {
  return walk_records(
      [&](uint32_t at) { return !(live(at) && rec_owner(at) == owner && rec_number(at) == expression); });
}

// Leaves the record with an empty value and without TRF_HELD, so a second call frees nothing
// twice.
void free_value_at(uint32_t at) {
  if (rec_flags(at) & TRF_HELD) {
    ExprValue v = rec_value(at);
    ev_free_value(&v);
  }
  ExprValue empty;
  ev_init_value(&empty);
  set_value(at, empty);
  set_flags(at, static_cast<uint16_t>(rec_flags(at) & ~TRF_HELD));
}

// Tells whether a live record other than `except` has a kind 16 entry for the icon. The visitor
// answers false on a hit, which makes the walk's result an offset of 0 or more.
bool another_lists(uint32_t except, uint32_t icon) {
  return walk_records([&](uint32_t at) {
           if (at == except || !live(at)) return true;
           for (uint16_t i = 0; i < entry_count(at); ++i)
             if (le_get16s(entry(at, i)) == 16 && le_get32(entry(at, i) + 2) == icon) return false;
           return true;
         }) >= 0;
}

// The record keeps its length and entries, so a running walk can still step over it and the loop
// below can still read it. A record that is not live is left alone, which makes repeated removal
// harmless.
void remove_at(uint32_t at) {
  if (!live(at)) return;
  free_value_at(at);
  set_type(at, TRIG_REMOVED);
  set_flags(at, static_cast<uint16_t>(rec_flags(at) & ~TRF_MARKED));
  g_list.compact_wanted = true;
  for (uint16_t i = 0; i < entry_count(at); ++i) {
    if (le_get16s(entry(at, i)) != 16) continue;
    const uint32_t icon = le_get32(entry(at, i) + 2);
    // Several records may depend on the same icon, so its EXW_TRIGGER word is cleared only when
    // the last of them goes. It is set in ex_activate_trigger.
    if (icon && !another_lists(at, icon)) ex_icon_word_set(icon, EXW_TRIGGER, 0);
  }
}

// The mask cannot be reduced by taking away one record's bits, because other records may share
// them; it is built again from the live ones.
void recompute_mask() {
  g_list.mask = 0;
  walk_records([](uint32_t at) {
    if (live(at)) g_list.mask |= le_get32(base() + at + R_MASK);
    return true;
  });
}

// Zero stands for any value, on the entry's side as well as the caller's. For kind 1 the second
// values must agree too, under the same rule: entry (1, 5, 0) matches value 5 with any second
// value, while seconds 7 and 9 do not match.
bool entry_matches(const uint8_t* e, int kind, uint32_t value, uint32_t second) {
  if (le_get16s(e) != kind) return false;
  const uint32_t v = le_get32(e + 2);
  if (kind == 1) {
    const uint32_t s = le_get32(e + 6);
    if (s != second && s != 0 && second != 0) return false;
  }
  if (v == value || v == 0 || value == 0) return true;
  // This extra match works one way: for kinds 8 and 9, a notified 0x10011 also matches an entry of
  // 0x1005f, but a notified 0x1005f does not match an entry of 0x10011.
  return (kind == 8 || kind == 9) && value == 0x10011 && v == 0x1005f;
}

// Passes 0 as the second value, so a kind 1 entry matches on its variable number whatever icon it
// names.
bool record_matches(uint32_t at, int kind, uint32_t value) {
  for (uint16_t i = 0; i < entry_count(at); ++i)
    if (entry_matches(entry(at, i), kind, value, 0)) return true;
  return false;
}

// The icon whose stored data and code serve the expression. Numbers 1600 to 2998 of a
// library-linked icon are taken from the library icon; if the hook names none, the owner itself
// serves.
uint32_t holder_of(uint32_t owner, int16_t expression) {
  if (expression >= 1600 && expression <= 2998 && nd_library_link(owner) && nd_file_hooks().library_icon) {
    const uint32_t library = nd_file_hooks().library_icon(owner);
    if (library) return library;
  }
  return owner;
}

// Evaluates one record and calls its handler when the value changed.
void eval_record(uint32_t at) {
  const uint16_t flags = rec_flags(at);
  // TRF_RUNNING keeps a handler that fires or marks its own record from entering it again.
  if ((flags & (TRF_RUNNING | TRF_NO_EVAL)) || !live(at)) return;
  const uint32_t owner = rec_owner(at);
  const int16_t n = rec_number(at);
  const uint32_t holder = le_get32(base() + at + R_HOLDER);
  const int32_t type = rec_type(at);
  const int32_t argument = le_get32s(base() + at + R_ARGUMENT);
  ex_trace("watch %u %d", static_cast<unsigned>(nd_id_number(owner)), n);
  // The code may belong to a library icon, so `holder` supplies the expression while `owner` is
  // the context it is evaluated for.
  ex_set_eval_context(owner);
  ExprValue v;
  ex_eval_icon_expr(holder, n, &v);
  ex_set_eval_context(0);
  // Reducing the value to 0 or 1 before the comparison means that a change from one true value to
  // another does not call the handler.
  if (flags & TRF_BOOLEAN) {
    const int32_t truth = ev_to_boolean(&v) ? 1 : 0;
    ev_free_value(&v);
    ev_set_integer(truth, &v);
  }
  // Without a held value there is nothing to compare with, so the first evaluation always goes on
  // to the handler.
  if (flags & TRF_HELD) {
    // `last` shares the record's memory and is not freed; only the new value is released when the
    // two are equal.
    const ExprValue last = rec_value(at);
    if (ev_values_equal(&last, &v)) {
      ev_free_value(&v);
      return;
    }
  }
  // The flags are read again because the evaluation above may have changed them since `flags` was
  // taken.
  set_flags(at, static_cast<uint16_t>(rec_flags(at) | TRF_RUNNING));
  // The handler may add records (the block may move) and remove this one:
  // the record is found again by its offset, which stays while the walk
  // depth keeps compaction away.
  ++g_list.depth;
  // `v` still belongs to this function during the call and is not yet in the record. A handler
  // that asks for the last value therefore gets the previous one.
  if (TriggerHandler h = g_handlers[type]) h(owner, n, &v, argument);
  --g_list.depth;
  set_flags(at, static_cast<uint16_t>(rec_flags(at) & ~TRF_RUNNING));
  // A record removed by its handler can no longer take over the value, so it is freed here.
  if (!live(at)) {
    ev_free_value(&v);
    return;
  }
  // Releases the previous value, or one the handler stored meanwhile, before `v` moves into the
  // record. From then on the record owns it.
  free_value_at(at);
  set_value(at, v);
  set_flags(at, static_cast<uint16_t>(rec_flags(at) | TRF_HELD));
}

// Tells the owner's display object which expression changed by sending its number and the record's
// argument. The new value is not passed on. The objects are unlocked whether or not one was found.
void display_handler(uint32_t owner, int16_t expression, ExprValue* /*value*/, int32_t argument) {
  DisplayObject* o = ex_find_object(owner, 0);
  if (o) {
    DisplayMessageArgs a{};
    a.selector = expression;
    a.value2 = argument;
    dobj_send(o, DM_ERASE_NOTICE, &a);
  }
  ex_unlock_objects();
}

// Stored trigger data that is whole: 12 + 10 x entries bytes, kinds 1 to 31.
bool stored_data_sound(const uint8_t* data, uint16_t length) {
  // Lengths of 12 and 32 pass, with 0 and 2 entries; 30 fails because 18 is not a multiple of 10.
  // The kind limit of 31 matches the 32 bits of the mask.
  if (!data || length < 12 || (length - 12) % TRIG_ENTRY) return false;
  for (uint16_t at = 12; at < length; at += TRIG_ENTRY) {
    const int16_t kind = le_get16s(data + at);
    if (kind < 1 || kind > 31) return false;
  }
  return true;
}

// Kinds whose first value is an icon id, which has to follow the icon into another file or to
// another number. Kind 1 is absent because it keeps its icon in the second value; callers treat it
// separately.
bool rebased_kind(int kind) {
  switch (kind) {
    case 2:
    case 4:
    case 5:
    case 13:
    case 16:
    case 21:
    case 22:
    case 24:
    case 25:
      return true;
    default:
      return false;
  }
}

void report_add_failure(uint32_t owner) {
  if (g_add_failure_shown) return;
  g_add_failure_shown = true;
  ex_report_icon_error(owner, 8);
}

// Writes the used part of the list into its record with every last value
// empty: a held value may name memory of this run.
int write_record() {
  // Works on a copy, so the running list keeps its held values after a save.
  std::vector<uint8_t> bytes(base(), base() + g_list.used);
  ExprValue empty;
  ev_init_value(&empty);
  for (uint32_t at = 0; at + TRIG_HEAD <= bytes.size();) {
    const uint16_t length = le_get16(bytes.data() + at);
    if (length < TRIG_HEAD) break;
    std::memcpy(bytes.data() + at + R_VALUE, &empty, sizeof empty);
    // Without this a restored record would claim to hold a value and be compared with the empty
    // one.
    le_put16(bytes.data() + at + R_FLAGS,
             static_cast<uint16_t>(le_get16(bytes.data() + at + R_FLAGS) & ~TRF_HELD));
    at += length;
  }
  return exrec_put_bytes(g_list.record, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Fills 14 bytes. restore_list reads back just the record number and the used size; it derives the
// capacity from the block and the mask from the records.
void put_state(uint8_t* s) {
  le_put32(s + 0, 0);  // the block's handle: an address, never stored
  le_put16(s + 4, g_list.record);
  le_put16(s + 6, g_list.used);
  le_put16(s + 8, g_list.capacity);
  le_put32(s + 10, g_list.mask);
}

// A restored list is taken only when every record is whole: a length of 46
// or more made of whole entries, inside the used size, a known type, and
// the end record last.
bool list_sound(const uint8_t* b, uint32_t used) {
  uint32_t at = 0;
  while (at + TRIG_HEAD <= used) {
    const uint16_t length = le_get16(b + at);
    const int32_t type = le_get32s(b + at + R_TYPE);
    // The minimum length also guarantees that each round moves forward.
    if (length < TRIG_HEAD || (length - TRIG_HEAD) % TRIG_ENTRY || at + length > used) return false;
    // With a record of 56 and the end record of 46, `used` must be exactly 102; bytes behind the
    // end record make the list unsound.
    if (type == TRIG_END) return length == TRIG_HEAD && at + length == used;
    if (type < TRIG_REMOVED || type > TRIG_COMPONENT) return false;
    at += length;
  }
  return false;
}

// Goes through remove_at instead of dropping the block at once, so that held values are freed and
// the icons' trigger words cleared.
void release_all() {
  walk_records([](uint32_t at) {
    remove_at(at);
    return true;
  });
}

// Frees the block alone, not the values its records hold, which is why EM_FREE and EM_RESET run
// release_all first. It also sets `depth` to 0, so it must not be called from inside a walk.
void forget_list() {
  if (g_list.block) mem_free(g_list.block);
  g_list = TriggerList{};
}

int init_list() {
  forget_list();
  win::HGLOBAL block = mem_alloc(TRIG_EMPTY_BLOCK, MEM_MOVABLE_ZERO);
  if (!block) return 8;
  g_list.block = block;
  g_list.bytes = static_cast<uint8_t*>(mem_deref(block));
  // The allocator may give more than was asked for; the whole of it is used, up to the limit that
  // fits 16 bits.
  g_list.capacity = static_cast<uint16_t>(std::min<uint32_t>(mem_get_size(block), TRIG_BLOCK_LIMIT));
  write_end(0);
  g_list.used = TRIG_HEAD;
  g_list.record = exrec_new_record();
  // The empty list is stored at once, so its record has sound contents even before the first save.
  return write_record();
}

// Reads and checks the saved list in a fresh copy and drops the current list only when nothing
// more can fail. An error return therefore leaves the current list as it was.
int restore_list(EngineMessage* m) {
  if (m->state_length != TRIG_STATE_LENGTH || !m->state) return EX_ERR_STATE_LENGTH;
  const uint16_t record = le_get16(m->state + 4);
  const uint16_t used = le_get16(m->state + 6);
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(record, &size);
  if (!h) return 8;
  if (used > size || used > TRIG_BLOCK_LIMIT ||
      !list_sound(static_cast<const uint8_t*>(mem_deref(h)), used)) {
    mem_free(h);
    return EX_ERR_STATE_LENGTH;
  }
  // At least the size of an empty block and at most the limit, whatever the size of the stored
  // record.
  const uint32_t capacity = std::max<uint32_t>(std::min<uint32_t>(size, TRIG_BLOCK_LIMIT), TRIG_EMPTY_BLOCK);
  if (capacity != size && !mem_set_size(h, capacity, MEM_MOVABLE_ZERO)) {
    mem_free(h);
    return 8;
  }
  forget_list();
  g_list.block = h;
  // Read after the resize above, which may have moved the block.
  g_list.bytes = static_cast<uint8_t*>(mem_deref(h));
  g_list.record = record;
  g_list.used = used;
  g_list.capacity = static_cast<uint16_t>(capacity);
  // The held values did not survive the save: every record evaluates and
  // calls its handler at the next pass.
  ExprValue empty;
  ev_init_value(&empty);
  walk_records([&](uint32_t at) {
    set_value(at, empty);
    // TRF_RUNNING is cleared as well: no handler is running now, and a leftover bit would make
    // eval_record skip the record for good.
    uint16_t flags = static_cast<uint16_t>(rec_flags(at) & ~(TRF_HELD | TRF_MARKED | TRF_RUNNING));
    if (live(at)) flags = static_cast<uint16_t>(flags | TRF_MARKED);
    set_flags(at, flags);
    return true;
  });
  recompute_mask();
  g_list.pending = true;
  g_list.compact_wanted = false;
  return 0;
}

// ---- The changed-variable sets ----
std::vector<uint64_t> g_changed_user(8192 / 64), g_changed_system(4096 / 64);
// Set by each ex_mark_changed, also for a number outside both sets, and lets the pass skip its
// search of the entries when nothing changed.
bool g_changed = false;

// ---- The store's hooks ----

// Collection classifies each reference of the code into entries.
struct Collect {
  // Entries in their stored form of 10 bytes each, ready to be copied behind the 12-byte head.
  std::vector<uint8_t> entries;
  // The shortest interval among the kind 3 entries; 0 when there is none.
  int32_t interval = 0;
  uint32_t mask = 0;
  uint32_t context = 0;
};

// An expression that names the same thing twice gets one entry. One that would take the record to
// TRIG_COLLECT_LIMIT is left out together with its mask bit.
void add_entry(Collect* c, int16_t kind, uint32_t value, uint32_t second) {
  for (size_t at = 0; at < c->entries.size(); at += TRIG_ENTRY) {
    const uint8_t* e = c->entries.data() + at;
    if (le_get16s(e) == kind && le_get32(e + 2) == value && le_get32(e + 6) == second) return;
  }
  if (TRIG_HEAD + c->entries.size() + TRIG_ENTRY > TRIG_COLLECT_LIMIT - 1u) return;
  uint8_t e[TRIG_ENTRY];
  le_put16(e, static_cast<uint16_t>(kind));
  le_put32(e + 2, value);
  le_put32(e + 6, second);
  c->entries.insert(c->entries.end(), e, e + TRIG_ENTRY);
  if (kind >= 0 && kind < 32) c->mask |= 1u << kind;
  // One timer serves the whole expression, so the shortest interval wins: 60, 15 and 30 give 15.
  if (kind == 3 && (c->interval == 0 || static_cast<int32_t>(value) < c->interval))
    c->interval = static_cast<int32_t>(value);
}

// Turns one reference of the code into up to two entries: one of the variable's watch class and
// one of kind 1 for its value. It answers true so that the walk of the code goes on.
bool collect_visit(RefCodeItem* item, void* user) {
  auto* c = static_cast<Collect*>(user);
  // References carry only a 16-bit icon number; the file part of the id comes from the icon whose
  // code is read.
  const int file = nd_id_file(c->context);
  const uint32_t named =
      item->function || !item->icon ? 0 : nd_make_id(file, static_cast<uint16_t>(item->icon));
  if (item->function) {
    const int number = static_cast<uint16_t>(item->number);
    if (sysfunc_has_flag(number, SF_WATCHED)) add_entry(c, 17, static_cast<uint32_t>(number), 0);
    return true;
  }
  const int number = item->number;
  SystemVariableDescriptor d{};
  const bool is_system = number >= SV_FIRST && number <= 12288;
  bool special_is_kind1 = false;
  if (is_system && sysvar_descriptor(number, &d) && d.watch_class) {
    uint32_t value = static_cast<uint32_t>(d.watch_parameter);
    // A parameter of -1 means that the watched value is an icon: the one named in the reference,
    // else the context icon for an SV_AT_ANY reference, else 0, which matches any.
    if (d.watch_parameter == -1) value = named ? named : ((d.reference & 0x1F) == SV_AT_ANY ? c->context : 0);
    add_entry(c, d.watch_class, value, 0);
    special_is_kind1 = d.watch_class == 1 && value == static_cast<uint32_t>(number);
  }
  // User variables and settable system variables can be assigned, so they are watched by number.
  // The flag prevents a second kind 1 entry for the same number, which add_entry would not see as
  // a duplicate when an icon is named, since the second values differ.
  if ((!is_system || (d.reference & SV_SETTABLE)) && !special_is_kind1)
    add_entry(c, 1, static_cast<uint32_t>(number), named);
  return true;
}

int collect_hook(IconId icon, win::HGLOBAL code, win::HGLOBAL* list) {
  int16_t length = 0;
  return ex_collect_expr_refs(code, icon, list, &length);
}

// The store's walk of stored trigger data: variable entries and the icons
// that entries name, rewritten in place when the store moves them.
int list_refs_hook(uint8_t* list, uint16_t length, RefListVisit visit, void* user, bool* changed) {
  if (changed) *changed = false;
  // Damaged data is reported as visited without a visit, and nothing in it is rewritten.
  if (!stored_data_sound(list, length)) return 0;
  for (uint16_t at = 12; at < length; at += TRIG_ENTRY) {
    uint8_t* e = list + at;
    const int16_t kind = le_get16s(e);
    const bool variable = kind == 1;
    if (!variable && !rebased_kind(kind)) continue;
    const uint32_t icon = le_get32(e + (variable ? 6 : 2));
    RefListItem item{kind, variable ? static_cast<int16_t>(le_get32(e + 2)) : int16_t{0},
                     static_cast<int16_t>(nd_id_number(icon))};
    const RefListItem before = item;
    // The visitor stops the walk by answering false, which is passed on as 1. Entries rewritten
    // before that stay rewritten.
    if (!visit(&item, user)) return 1;
    if (item.number == before.number && item.icon == before.icon) continue;
    // The cast through uint16_t keeps a negative number from spreading its sign into the upper
    // half of the field.
    if (variable) le_put32(e + 2, static_cast<uint32_t>(static_cast<uint16_t>(item.number)));
    // The visitor works with 16-bit icon numbers, so the file part is taken from the old id. An
    // icon number of 0 clears the whole id.
    const uint32_t moved = item.icon ? nd_make_id(nd_id_file(icon), static_cast<uint16_t>(item.icon)) : 0;
    le_put32(e + (variable ? 6 : 2), moved);
    if (changed) *changed = true;
  }
  return 0;
}

}  // namespace

// ---- Collecting ----

int ex_collect_expr_refs(win::HGLOBAL code, uint32_t context, win::HGLOBAL* out, int16_t* length) {
  // The results are cleared first, so a caller sees no list on failure as well as for code without
  // dependencies, which returns 0.
  if (out) *out = nullptr;
  if (length) *length = 0;
  Collect c;
  c.context = context;
  if (code && ref_hooks().code_refs) {
    bool changed = false;
    ref_hooks().code_refs(code, collect_visit, &c, &changed);
  }
  if (c.entries.empty()) return 0;
  // The head of 12 bytes holds a zero, the interval at 4 and the mask at 8. Three entries give 42
  // bytes.
  const uint32_t size = 12 + static_cast<uint32_t>(c.entries.size());
  win::HGLOBAL h = mem_alloc(size, MEM_MOVABLE_ZERO);
  if (!h) return 8;
  auto* p = static_cast<uint8_t*>(mem_deref(h));
  le_put32(p, 0);
  le_put32(p + 4, static_cast<uint32_t>(c.interval));
  le_put32(p + 8, c.mask);
  std::memcpy(p + 12, c.entries.data(), c.entries.size());
  // On success the block passes to the caller. Without `out` just the length is wanted and the
  // block is freed.
  if (out)
    *out = h;
  else
    mem_free(h);
  if (length) *length = static_cast<int16_t>(size);
  return 0;
}

// ---- Activation and removal ----

int ex_activate_trigger(int type, uint32_t owner, int16_t expression, uint16_t flags, int32_t argument) {
  // Returns 1 when the record is in the list afterwards, new or already present, and 0 otherwise.
  // A new record is neither marked nor evaluated here; that waits for a notification, a mark or
  // its timer.
  if (!g_list.block || type < TRIG_RESPONSE || type > TRIG_COMPONENT || !owner) return 0;
  const uint32_t holder = holder_of(owner, expression);
  uint16_t stored = 0;
  // Trigger data is stored under 2000 plus the expression number: expression 1600 has tag 3600.
  const int16_t tag = static_cast<int16_t>(2000 + expression);
  uint8_t* data = nd_lock_block(holder, tag, &stored);
  if (!data) return 0;
  // Data that is not whole is ignored for this expression, never read past.
  if (!stored_data_sound(data, stored)) {
    nd_unlock_block(holder, tag, 0, data);
    return 0;
  }
  // The argument takes part in the comparison, so one expression can be watched several times for
  // different arguments. The flags and type of a record already present are not changed.
  const bool present = walk_records([&](uint32_t at) {
                         return !(live(at) && rec_owner(at) == owner && rec_number(at) == expression &&
                                  le_get32s(base() + at + R_ARGUMENT) == argument);
                       }) >= 0;
  if (present) {
    nd_unlock_block(holder, tag, 0, data);
    return 1;
  }
  const uint16_t entries = static_cast<uint16_t>((stored - 12) / TRIG_ENTRY);
  const uint32_t length = TRIG_HEAD + TRIG_ENTRY * entries;
  // Must come before `at` is worked out, since compaction moves the end record.
  if (g_list.depth == 0 && g_list.compact_wanted) compact();
  const uint32_t at = g_list.used - TRIG_HEAD;  // the end record's place
  // The reserve may move the block, so base() is read after it. Nothing in the list has been
  // changed yet when this fails.
  if (length > 0x7FFF || !reserve(g_list.used + length)) {
    nd_unlock_block(holder, tag, 0, data);
    report_add_failure(owner);
    return 0;
  }
  uint8_t* b = base();
  // The new record takes the end record's offset and the end record goes behind it. In an empty
  // list (`used` 46) a record of 66 starts at 0, the end record moves to 66 and `used` becomes
  // 112.
  std::memmove(b + at + length, b + at, TRIG_HEAD);  // the end record moves behind
  std::memset(b + at, 0, TRIG_HEAD);
  le_put16(b + at + R_LENGTH, static_cast<uint16_t>(length));
  le_put32(b + at + R_TYPE, static_cast<uint32_t>(type));
  le_put32(b + at + R_HOLDER, holder);
  le_put16(b + at + R_NUMBER, static_cast<uint16_t>(expression));
  // The state bits belong to the list; a caller cannot create a record that claims to hold a
  // value.
  le_put16(b + at + R_FLAGS, static_cast<uint16_t>(flags & ~TRF_STATE_BITS));
  ExprValue empty;
  ev_init_value(&empty);
  std::memcpy(b + at + R_VALUE, &empty, sizeof empty);
  le_put32(b + at + R_ARGUMENT, static_cast<uint32_t>(argument));
  le_put32(b + at + R_OWNER, owner);
  const int32_t interval = le_get32s(data + 4);
  le_put32(b + at + R_INTERVAL, static_cast<uint32_t>(interval));
  const uint32_t mask = le_get32(data + 8);
  le_put32(b + at + R_MASK, mask);
  std::memcpy(b + at + TRIG_HEAD, data + 12, TRIG_ENTRY * entries);
  nd_unlock_block(holder, tag, 0, data);
  g_list.used = static_cast<uint16_t>(g_list.used + length);
  g_list.mask |= mask;
  // The entries' icons belong to the files they are read in.
  for (uint16_t i = 0; i < entries; ++i) {
    uint8_t* e = entry(at, i);
    const int16_t kind = le_get16s(e);
    if (kind == 1) {
      const uint32_t icon = le_get32(e + 6);
      // A variable's icon is named by the code, so it lies in the holder's file. The icons of the
      // other rebased kinds below are placed in the owner's file.
      if (icon) le_put32(e + 6, nd_make_id(nd_id_file(holder), nd_id_number(icon)));
      // Code from a library icon uses that icon's variable numbers, which are translated to those
      // valid for the owner.
      if (holder != owner) {
        const int number = ex_resolve_reference(owner, static_cast<int>(le_get32(e + 2)));
        le_put32(e + 2, static_cast<uint32_t>(number));
      }
    } else if (rebased_kind(kind)) {
      const uint32_t icon = le_get32(e + 2);
      if (icon) le_put32(e + 2, nd_make_id(nd_id_file(owner), nd_id_number(icon)));
      if (kind == 16 && icon) ex_icon_word_set(le_get32(e + 2), EXW_TRIGGER, EXW_TRIGGER);
    }
  }
  // The timer is keyed by owner and expression, the same pair ex_trigger_task uses to find the
  // record.
  if (interval > 0) ex_task_add(EXT_TRIGGER, static_cast<int32_t>(owner), expression, interval);
  return 1;
}

void ex_deactivate_triggers(uint32_t owner, int type) {
  walk_records([&](uint32_t at) {
    if (live(at) && rec_owner(at) == owner && rec_type(at) == type) remove_at(at);
    return true;
  });
  recompute_mask();
}

// Removes the records of this expression for every type and argument. The mask is not rebuilt
// here; a bit left over costs at most a walk that matches nothing, until the next recompute.
void ex_deactivate_trigger(uint32_t owner, int16_t expression) {
  walk_records([&](uint32_t at) {
    if (live(at) && rec_owner(at) == owner && rec_number(at) == expression) remove_at(at);
    return true;
  });
}

void ex_deactivate_typed_trigger(uint32_t owner, int type, int16_t expression) {
  walk_records([&](uint32_t at) {
    if (live(at) && rec_owner(at) == owner && rec_type(at) == type && rec_number(at) == expression)
      remove_at(at);
    return true;
  });
  recompute_mask();
}

// ---- Notification and the pass ----

void ex_notify_trigger(int kind, uint32_t value) {
  // The range test comes first because a shift by 32 or more is undefined. The mask then spares
  // the walk for kinds that no record depends on.
  if (kind < 0 || kind > 31 || !(g_list.mask & (1u << kind))) return;
  // Variables may change many times between passes, so they are only noted in the set; the pass
  // compares them with the entries once.
  if (kind == 1) {
    ex_mark_changed(static_cast<int>(value));
    return;
  }
  walk_records([&](uint32_t at) {
    if (live(at) && record_matches(at, kind, value)) {
      // The record is only marked. Evaluation waits for ex_trigger_pass, so several notices before
      // it lead to one evaluation.
      set_flags(at, static_cast<uint16_t>(rec_flags(at) | TRF_MARKED));
      g_list.pending = true;
    }
    return true;
  });
}

// Evaluates the matching records during the call instead of marking them. Marks already set stay,
// so such a record is looked at again in the next pass.
void ex_fire_trigger_now(int kind, uint32_t value) {
  if (kind < 0 || kind > 31 || !(g_list.mask & (1u << kind))) return;
  make_room();
  walk_records([&](uint32_t at) {
    if (live(at) && record_matches(at, kind, value)) eval_record(at);
    return true;
  });
}

int ex_trigger_pending() {
  return g_list.pending ? 1 : 0;
}

void ex_trigger_pass() {
  if (!g_list.pending) return;
  make_room();
  // Cleared before any handler runs, so that a notice raised by a handler asks for another pass
  // and is not lost.
  g_list.pending = false;
  // The first walk turns changed variables into marks and calls no handlers, so the records are
  // all matched against the same set.
  if (g_changed) {
    bool any = false;
    walk_records([&](uint32_t at) {
      if (!live(at)) return true;
      uint16_t flags = rec_flags(at);
      if (!(flags & TRF_MARKED)) {
        for (uint16_t i = 0; i < entry_count(at); ++i) {
          const uint8_t* e = entry(at, i);
          if (le_get16s(e) == 1 && ex_is_changed(static_cast<int>(le_get32(e + 2)))) {
            flags = static_cast<uint16_t>(flags | TRF_MARKED);
            set_flags(at, flags);
            break;
          }
        }
      }
      any = any || (flags & TRF_MARKED);
      return true;
    });
    // Emptied before the handlers run; variables they change are gathered for the next pass.
    ex_clear_changed();
    if (!any) return;
  }
  // A record's mark is cleared as it is taken, so one marked again by its
  // own or another handler is evaluated at the next pass.
  walk_records([](uint32_t at) {
    // A record further along that a handler marks during this walk is still reached in it.
    if (live(at) && (rec_flags(at) & TRF_MARKED)) {
      set_flags(at, static_cast<uint16_t>(rec_flags(at) & ~TRF_MARKED));
      eval_record(at);
    }
    return true;
  });
}

// Returns 0 when the record is gone, which can happen because deactivation does not touch the
// timer.
int ex_trigger_task(int32_t owner, int32_t expression) {
  const int32_t at = find_record(static_cast<uint32_t>(owner), static_cast<int16_t>(expression));
  if (at < 0) return 0;
  eval_record(static_cast<uint32_t>(at));
  return 1;
}

// ---- The owner's view of its record ----

bool ex_trigger_last_value(uint32_t owner, int16_t expression, ExprValue* out) {
  // `out` is initialised before the search, so it can be freed by the caller whatever the result
  // is.
  ev_init_value(out);
  const int32_t at = find_record(owner, expression);
  if (at < 0 || !(rec_flags(static_cast<uint32_t>(at)) & TRF_HELD)) {
    ev_set_string(out, "");
    return false;
  }
  const ExprValue v = rec_value(static_cast<uint32_t>(at));
  // The caller gets a copy of its own, because the record's value is freed at its next change.
  ev_copy_value(out, &v);
  return true;
}

void ex_trigger_set_last_value(uint32_t owner, int16_t expression, const ExprValue* value) {
  const int32_t at = find_record(owner, expression);
  if (at < 0) return;
  ExprValue copy;
  // Copied before the old value is freed: a failed copy leaves the record as it was, and `value`
  // may refer to the record's own memory. No handler is called, and a later evaluation that gives
  // the same value will not call one either.
  if (ev_copy_value(&copy, value) != 0) return;
  free_value_at(static_cast<uint32_t>(at));
  set_value(static_cast<uint32_t>(at), copy);
  set_flags(static_cast<uint32_t>(at),
            static_cast<uint16_t>(rec_flags(static_cast<uint32_t>(at)) | TRF_HELD));
}

// The result 0 means either no record or a record without flags.
uint16_t ex_trigger_flags(uint32_t owner, int16_t expression) {
  const int32_t at = find_record(owner, expression);
  return at < 0 ? 0 : rec_flags(static_cast<uint32_t>(at));
}

void ex_trigger_set_owner_flags(uint32_t owner, int16_t expression, uint16_t flags) {
  const int32_t at = find_record(owner, expression);
  if (at < 0) return;
  const auto a = static_cast<uint32_t>(at);
  // Replaces the owner's bits as a whole and keeps the list's state bits, whatever the caller
  // passes in them.
  set_flags(a, static_cast<uint16_t>((rec_flags(a) & TRF_STATE_BITS) | (flags & ~TRF_STATE_BITS)));
}

// Forces an evaluation at the next pass without any dependency having changed. The handler is
// still called only if the value differs from the held one.
void ex_trigger_mark(uint32_t owner, int16_t expression) {
  const int32_t at = find_record(owner, expression);
  if (at < 0) return;
  set_flags(static_cast<uint32_t>(at),
            static_cast<uint16_t>(rec_flags(static_cast<uint32_t>(at)) | TRF_MARKED));
  g_list.pending = true;
}

// ---- Engine module 4 ----

int ex_trigger_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT: {
      g_add_failure_shown = false;
      const int r = init_list();
      m->state_length = TRIG_STATE_LENGTH;
      // Filled after init_list, which sets the record number and used size that go into it.
      if (m->state) put_state(m->state);
      return r;
    }
    case EM_RESTORE:
      return restore_list(m);
    case EM_SAVE:
      if (m->state_length != TRIG_STATE_LENGTH || !m->state) return EX_ERR_STATE_LENGTH;
      if (!g_list.block) return 8;
      // Done before put_state so that the stored used size agrees with the bytes write_record
      // writes.
      compact();
      put_state(m->state);
      return write_record();
    case EM_FREE:
      release_all();
      if (g_list.record) exrec_release_record(g_list.record);
      forget_list();
      return 0;
    case EM_RESET:
      // Differs from EM_FREE in what happens to the stored record: it is deleted here, but only
      // released there.
      release_all();
      if (g_list.record) exrec_delete_record(g_list.record);
      forget_list();
      return 0;
    case EM_EDIT:
      if (m->notice_kind != EX_EDIT_ICONS_DELETED) return 0;
      // The mask is rebuilt in the same walk that removes the records of deleted icons, so no
      // second walk is needed.
      g_list.mask = 0;
      walk_records([](uint32_t at) {
        if (!live(at)) return true;
        if (!nd_is_valid_icon(rec_owner(at)))
          remove_at(at);
        else
          g_list.mask |= le_get32(base() + at + R_MASK);
        return true;
      });
      return 0;
    default:
      return 0;
  }
}

// ---- Byte order ----

int ex_swap_trigger_data(uint8_t* data, uint16_t length, int /*reading*/) {
  // Kinds are not checked as stored_data_sound does, because in the other byte order a kind of 1
  // reads as 256.
  if (!data || length < 12 || (length - 12) % TRIG_ENTRY) return SWAP_ERR_DAMAGED;
  auto swap32 = [](uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  };
  // The head is three 32-bit numbers; each entry is one 16-bit and two 32-bit numbers. Swapping is
  // its own inverse, so reading and writing need no distinction.
  for (int i = 0; i < 3; ++i) swap32(data + 4 * i);
  for (uint16_t at = 12; at < length; at += TRIG_ENTRY) {
    std::swap(data[at], data[at + 1]);
    swap32(data + at + 2);
    swap32(data + at + 6);
  }
  return 0;
}

void ex_install_trigger_hooks() {
  iprop_hooks().collect_refs = collect_hook;
  ref_hooks().list_refs = list_refs_hook;
  nd_swap_hooks().trigger = [](void* data, uint16_t length, int reading) {
    return ex_swap_trigger_data(static_cast<uint8_t*>(data), length, reading);
  };
}

// Returns the handler it replaces so that the caller can put it back. A type out of range changes
// nothing and gives null.
TriggerHandler ex_set_trigger_handler(int type, TriggerHandler handler) {
  if (type < TRIG_RESPONSE || type > TRIG_COMPONENT) return nullptr;
  const TriggerHandler old = g_handlers[type];
  g_handlers[type] = handler;
  return old;
}

int ex_trigger_count() {
  int n = 0;
  walk_records([&](uint32_t at) {
    if (live(at)) ++n;
    return true;
  });
  return n;
}

uint32_t ex_trigger_used() {
  return g_list.used;
}

uint32_t ex_trigger_kind_mask() {
  return g_list.mask;
}

// ---- Changed-variable sets ----

void ex_mark_changed(int number) {
  // Both flags are set even for a number outside the sets; the pass then finds no match and clears
  // them.
  g_list.pending = true;
  g_changed = true;
  // Numbers count from 1 and system variables from 8193. Number 65 is bit 0 of word 1 in the user
  // set, and 8193 is bit 0 of word 0 in the system set.
  if (number >= 1 && number <= 8192)
    g_changed_user[(number - 1) / 64] |= 1ull << ((number - 1) % 64);
  else if (number >= 8193 && number <= 12288)
    g_changed_system[(number - 8193) / 64] |= 1ull << ((number - 8193) % 64);
}

int ex_is_changed(int number) {
  if (number >= 1 && number <= 8192) return (g_changed_user[(number - 1) / 64] >> ((number - 1) % 64)) & 1;
  if (number >= 8193 && number <= 12288)
    return (g_changed_system[(number - 8193) / 64] >> ((number - 8193) % 64)) & 1;
  return 0;
}

// Empties both sets together with the flag; ex_trigger_pass calls it once the changes have become
// marks.
void ex_clear_changed() {
  std::fill(g_changed_user.begin(), g_changed_user.end(), 0);
  std::fill(g_changed_system.begin(), g_changed_system.end(), 0);
  g_changed = false;
}

int ex_changed_flag() {
  return g_changed ? 1 : 0;
}
