// Per-icon run-time words of the running file (engine module 7) and the
// run-time records of container icons (engine module 8).
#include "engine/exdata.h"

#include <bit>
#include <cstring>
#include <vector>

#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"

namespace {

// ---- Run-time words ----

struct Words {
  // Number of the stored record that holds the table between runs; the module carries it in its
  // state bytes.
  uint16_t record = 0;
  std::vector<uint32_t> table;  // index = icon number
};
// An empty table is the sign that no piece runs, and the accessors test for it. Once filled, index
// 0 holds a head value of 1 rather than an icon's word.
Words g_words;

// Works out a word from the icon's stored attributes alone, so calling it again discards run-time
// bits such as EXW_DONE. A number with no valid icon still gets the two base bits, 0x1800.
uint32_t initial_word(uint32_t icon) {
  uint32_t w = EXW_INITIALISED | EXW_PATH_UNUSED;
  if (!nd_is_valid_icon(icon)) return w;
  const int type = nd_icon_type(icon);
  if ((type == ND_DISPLAY || type == ND_INTERACTION || type == ND_MOVIE || type == ND_SPRITE) &&
      nd_get_attr(icon, 0x20306C0))
    w |= EXW_ATTR_20306C0;
  const uint32_t parent = nd_parent(icon);
  // Below an interaction, the low two bits of the attribute land in EXW_BRANCHING: a value of 2
  // becomes 0x4000.
  if (parent && nd_icon_type(parent) == ND_INTERACTION)
    w |= (static_cast<uint32_t>(nd_get_attr(icon, 0x1000430)) & 3u) << 13;
  if (type == ND_INTERACTION && nd_get_attr(icon, 0x2080001)) w |= EXW_TRACKED;
  return w;
}

// Guards the indexing of the table. The file is compared as well as the number, because an icon of
// another file can have the same number.
bool covers(uint32_t icon) {
  return icon && nd_id_file(icon) == ex_running_file() && nd_id_number(icon) < g_words.table.size();
}

// Only ever enlarges, so words already in use keep their bits. With 5 entries and a count of 8,
// just 5, 6 and 7 are computed; index 0 is never treated as an icon. Resizing can move the table,
// so references taken earlier must not be used afterwards.
void grow_to(uint32_t count) {
  const size_t old = g_words.table.size();
  if (count <= old) return;
  g_words.table.resize(count, 0);
  for (size_t n = old ? old : 1; n < count; ++n)
    g_words.table[n] = initial_word(nd_make_id(ex_running_file(), static_cast<uint32_t>(n)));
}

void fill_table() {
  g_words.table.assign(1, 1);
  grow_to(nd_slot_count(ex_running_file()));
}

// Word n goes to byte 4 * n, behind a 4-byte head of 1: a table of 5 entries gives 20 bytes. The
// restore step relies on this layout.
int store_words() {
  std::vector<uint8_t> bytes(4 + 4 * (g_words.table.size() > 1 ? g_words.table.size() - 1 : 0));
  le_put32(bytes.data(), 1);
  for (size_t n = 1; n < g_words.table.size(); ++n) le_put32(bytes.data() + 4 * n, g_words.table[n]);
  return exrec_put_bytes(g_words.record, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// ---- Container records ----

constexpr uint32_t kRecordSize = 38;

struct Container {
  // Full id in memory; only the number is stored, and loading joins it to the running file again.
  uint32_t icon = 0;
  int32_t value = 0;
  int16_t counter = 0;
  int16_t path_count = 0;
  // Bit 0 called, bit 1 force caps, bit 2 continue, bit 3 time expired, bits 4-5 status, bits 8-15
  // erase value.
  uint16_t flags = 0;
  ElapsedTimer timer_a{};
  // Measures response time; timer_a is the one behind ex_rec_elapsed and ex_rec_timer_op.
  ElapsedTimer timer_b{};
  uint32_t stored_elapsed = 0;
  std::vector<uint16_t> display_set;
  int32_t matched_object = 0;
  int16_t spare = 0;
};

struct Containers {
  uint16_t record = 0;
  uint16_t sets_record = 0;
  std::vector<Container> list;
};
Containers g_con;

// The pointer is good only until the list next changes, since adding a record can move them all.
Container* find(uint32_t icon) {
  for (auto& c : g_con.list)
    if (c.icon == icon) return &c;
  return nullptr;
}

// Finds the record or creates it, and gives null only for icon 0. The path count is taken from the
// child list at creation and is not refreshed here later. Both timers start at once.
Container* make(uint32_t icon) {
  if (Container* c = find(icon)) return c;
  if (!icon) return nullptr;
  Container c;
  c.icon = icon;
  c.flags = 1u << 2;  // continue
  c.path_count = static_cast<int16_t>(nd_child_list_count(icon, ND_LIST_MAIN));
  clk_timer_op(&c.timer_a, CLK_START);
  clk_timer_op(&c.timer_b, CLK_START);
  g_con.list.push_back(c);
  return &g_con.list.back();
}

// Takes six bytes, which is why the timers sit at 14 and 20 and the next field at 26.
void put_timer(uint8_t* at, const ElapsedTimer& t) {
  le_put32(at, t.value);
  at[4] = t.hold;
  at[5] = t.paused;
}
ElapsedTimer get_timer(const uint8_t* at) {
  ElapsedTimer t{};
  t.value = le_get32(at);
  t.hold = at[4];
  t.paused = at[5];
  return t;
}

// The records: the 38-byte array, and the display sets as one list of
// {u32 icon number, u16 count, count u16 entries}. Stored icon numbers,
// never addresses: the set's handle field of each record stays 0.
int store_containers() {
  std::vector<uint8_t> a(g_con.list.size() * kRecordSize);
  std::vector<uint8_t> sets;
  for (size_t i = 0; i < g_con.list.size(); ++i) {
    const Container& c = g_con.list[i];
    uint8_t* r = a.data() + i * kRecordSize;
    le_put32(r + 0, nd_id_number(c.icon));
    le_put32(r + 4, static_cast<uint32_t>(c.value));
    le_put16(r + 8, static_cast<uint16_t>(c.counter));
    le_put16(r + 10, static_cast<uint16_t>(c.path_count));
    le_put16(r + 12, c.flags);
    put_timer(r + 14, c.timer_a);
    put_timer(r + 20, c.timer_b);
    le_put32(r + 26, c.stored_elapsed);
    le_put32(r + 30, 0);
    le_put32(r + 34, static_cast<uint32_t>(c.matched_object));
    // Containers with an empty set are left out, and loading gives them an empty set again. A set
    // of 3 entries takes 6 + 2 * 3 = 12 bytes.
    if (!c.display_set.empty()) {
      const size_t at = sets.size();
      sets.resize(at + 6 + 2 * c.display_set.size());
      le_put32(sets.data() + at, nd_id_number(c.icon));
      le_put16(sets.data() + at + 4, static_cast<uint16_t>(c.display_set.size()));
      for (size_t k = 0; k < c.display_set.size(); ++k)
        le_put16(sets.data() + at + 6 + 2 * k, c.display_set[k]);
    }
  }
  // If the array cannot be written, its error is returned and the sets are not attempted.
  if (int r = exrec_put_bytes(g_con.record, a.data(), static_cast<uint32_t>(a.size()))) return r;
  return exrec_put_bytes(g_con.sets_record, sets.data(), static_cast<uint32_t>(sets.size()));
}

// The array must be loaded before the sets, because each set is attached to its container through
// find. Returns 8 when either record cannot be read.
int load_containers() {
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(g_con.record, &size);
  if (!h) return 8;
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  g_con.list.clear();
  // A partial record at the end is ignored: 80 bytes yield records at 0 and 38, and the last 4
  // bytes are not read.
  for (uint32_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
    Container c;
    const uint8_t* r = p + at;
    c.icon = nd_make_id(ex_running_file(), le_get32(r) & 0xFFFFu);
    c.value = le_get32s(r + 4);
    c.counter = le_get16s(r + 8);
    c.path_count = le_get16s(r + 10);
    c.flags = le_get16(r + 12);
    c.timer_a = get_timer(r + 14);
    c.timer_b = get_timer(r + 20);
    c.stored_elapsed = le_get32(r + 26);
    c.matched_object = le_get32s(r + 34);
    g_con.list.push_back(c);
  }
  mem_free(h);
  h = exrec_read_copy(g_con.sets_record, &size);
  if (!h) return 8;
  p = static_cast<const uint8_t*>(mem_deref(h));
  for (uint32_t at = 0; at + 6 <= size;) {
    const uint32_t icon = nd_make_id(ex_running_file(), le_get32(p + at) & 0xFFFFu);
    const uint16_t count = le_get16(p + at + 4);
    if (at + 6 + 2u * count > size) break;  // damaged: the rest is not read
    // A set whose container is not in the list is skipped, but the offset still moves past it.
    if (Container* c = find(icon))
      for (uint16_t k = 0; k < count; ++k) c->display_set.push_back(le_get16(p + at + 6 + 2 * k));
    at += 6 + 2u * count;
  }
  mem_free(h);
  return 0;
}

void all_timers(int operation) {
  for (auto& c : g_con.list) {
    clk_timer_op(&c.timer_a, operation);
    clk_timer_op(&c.timer_b, operation);
  }
}

}  // namespace

// State is 10 bytes: record number at 0, zero at 2, table length at 6. Free drops the memory and
// leaves the stored record, while reset deletes that record too.
int ex_data_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      fill_table();
      g_words.record = exrec_new_record();
      le_put16(m->state, g_words.record);
      le_put32(m->state + 2, 0);
      le_put32(m->state + 6, static_cast<uint32_t>(g_words.table.size()));
      m->state_length = 10;
      return 0;
    case EM_RESTORE: {
      if (m->state_length != 10) return EX_ERR_STATE_LENGTH;
      const uint16_t record = le_get16(m->state);
      uint32_t size = 0;
      win::HGLOBAL h = exrec_read_copy(record, &size);
      if (!h) return 8;
      const auto* p = static_cast<const uint8_t*>(mem_deref(h));
      // Assigned only after the copy was obtained, so a failed read leaves the current table as it
      // was.
      g_words.record = record;
      g_words.table.assign(1, 1);
      // Starts behind the head, so that the word at byte 4 * n returns to index n.
      for (uint32_t at = 4; at + 4 <= size; at += 4) g_words.table.push_back(le_get32(p + at));
      mem_free(h);
      // Icons added since the save get fresh words.
      grow_to(nd_slot_count(ex_running_file()));
      return 0;
    }
    case EM_SAVE:
      if (m->state_length != 10) return EX_ERR_STATE_LENGTH;
      le_put16(m->state, g_words.record);
      le_put32(m->state + 6, static_cast<uint32_t>(g_words.table.size()));
      return store_words();
    case EM_FREE:
      g_words = Words{};
      return 0;
    case EM_RESET:
      exrec_delete_record(g_words.record);
      g_words = Words{};
      return 0;
    case EM_EDIT:
      if (m->notice_kind == EX_EDIT_ICON_CHANGED) {
        const uint32_t icon = le_get32(m->notice + 1);
        if (nd_id_file(icon) == ex_running_file()) {
          // The changed icon may be newer than the table, so room is made before indexing.
          grow_to(nd_id_number(icon) + 1u);
          g_words.table[nd_id_number(icon)] = initial_word(icon);
        }
      }
      return 0;
    default:
      return 0;
  }
}

// Grows the table on demand: asking for icon 7 of a 5-entry table enlarges it to 8. Without a
// running piece nothing grows and the result is 0.
uint32_t ex_icon_word(uint32_t icon) {
  if (icon && nd_id_file(icon) == ex_running_file() && !g_words.table.empty() &&
      nd_id_number(icon) >= g_words.table.size())
    grow_to(nd_id_number(icon) + 1u);
  return covers(icon) ? g_words.table[nd_id_number(icon)] : 0;
}

void ex_icon_word_set(uint32_t icon, uint32_t mask, uint32_t value) {
  // Called for its growth alone; it must come before the reference below is taken.
  ex_icon_word(icon);
  if (!covers(icon)) return;
  uint32_t& w = g_words.table[nd_id_number(icon)];
  // The value must already be shifted to the mask's position: word 0x1800 with mask 0x6000 and
  // value 0x4000 becomes 0x5800.
  w = (w & ~mask) | (value & mask);
}

void ex_icon_word_init(uint32_t icon) {
  ex_icon_word(icon);
  if (covers(icon)) g_words.table[nd_id_number(icon)] = initial_word(icon);
}

IconId ex_walk_icons(IconId start, int mode, NdWalkProc function, void* data) {
  if (start && nd_id_file(start) == ex_running_file() && !g_words.table.empty())
    grow_to(static_cast<uint32_t>(nd_slot_count(ex_running_file())));
  return nd_walk(start, mode, function, data);
}

// Readers outside the engine see the table as its stored little-endian
// layout: the words are kept in that byte order.
static_assert(std::endian::native == std::endian::little, "the run-time word table is read as bytes");

// Hands out the live table, not a copy, so the pointer is good only until the table grows or is
// dropped. The size is in bytes and includes the head.
uint8_t* ex_icon_table(uint32_t* size) {
  if (g_words.table.empty()) {
    if (size) *size = 0;
    return nullptr;
  }
  g_words.table[0] = 1;
  if (size) *size = static_cast<uint32_t>(4 * g_words.table.size());
  return reinterpret_cast<uint8_t*>(g_words.table.data());
}

// State is 48 bytes: the two record numbers at 0 and 2, the container count at 8, the rest zero.
// Restoring does not read the count; the length of the stored array decides.
int ex_brdata_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_con = Containers{};
      g_con.record = exrec_new_record();
      g_con.sets_record = exrec_new_record();
      std::memset(m->state, 0, 48);
      le_put16(m->state, g_con.record);
      le_put16(m->state + 2, g_con.sets_record);
      m->state_length = 48;
      return 0;
    case EM_RESTORE: {
      if (m->state_length != 48) return EX_ERR_STATE_LENGTH;
      g_con.record = le_get16(m->state);
      g_con.sets_record = le_get16(m->state + 2);
      return load_containers();
    }
    case EM_SAVE:
      if (m->state_length != 48) return EX_ERR_STATE_LENGTH;
      std::memset(m->state, 0, 48);
      le_put16(m->state, g_con.record);
      le_put16(m->state + 2, g_con.sets_record);
      le_put32(m->state + 8, static_cast<uint32_t>(g_con.list.size()));
      return store_containers();
    case EM_FREE:
      g_con = Containers{};
      return 0;
    case EM_RESET:
      exrec_delete_record(g_con.record);
      exrec_delete_record(g_con.sets_record);
      g_con = Containers{};
      return 0;
    case EM_PAUSE:
      all_timers(CLK_HOLD1);
      return 0;
    case EM_RESUME:
      all_timers(CLK_RELEASE1);
      return 0;
    case EM_EDIT:
      if (m->notice_kind == EX_EDIT_ICONS_DELETED) {
        // The last four bytes name a 16-bit key set of the deleted numbers.
        std::vector<Container> kept;
        // Each record is checked against the store itself instead of decoding the notice.
        for (auto& c : g_con.list) {
          if (!nd_is_valid_icon(c.icon)) continue;
          // A non-zero value is taken as an icon number by its low 16 bits, and is cleared when
          // that icon is gone. This has to happen before the record is copied to the kept list.
          if (c.value &&
              !nd_is_valid_icon(nd_make_id(ex_running_file(), static_cast<uint32_t>(c.value) & 0xFFFFu)))
            c.value = 0;
          kept.push_back(c);
        }
        g_con.list.swap(kept);
      }
      return 0;
    default:
      return 0;
  }
}

int ex_rec_exists(uint32_t icon) {
  return find(icon) ? 1 : 0;
}
// Plain readers such as this use find, so asking about a container does not create its record; the
// setters use make.
int ex_rec_count(uint32_t icon) {
  const Container* c = find(icon);
  return c ? c->counter : 0;
}
void ex_rec_set_count(uint32_t icon, int count) {
  if (Container* c = make(icon)) c->counter = static_cast<int16_t>(count);
}
// The sum is kept in 16 bits, and the stored result is what comes back: 32767 plus 1 gives -32768.
int ex_rec_add_count(uint32_t icon, int delta) {
  Container* c = make(icon);
  if (!c) return 0;
  c->counter = static_cast<int16_t>(c->counter + delta);
  return c->counter;
}
// Unlike the other getters, this creates a missing record, which also starts its timers, because
// the count is worked out at creation.
int ex_rec_path_count(uint32_t icon) {
  const Container* c = make(icon);
  return c ? c->path_count : 0;
}
int32_t ex_rec_value(uint32_t icon) {
  const Container* c = find(icon);
  return c ? c->value : 0;
}
void ex_rec_set_value(uint32_t icon, int32_t value) {
  if (Container* c = make(icon)) c->value = value;
}
namespace {
// With flags 0x24, status is (0x24 >> 4) & 3 = 2. The last argument is the answer for a container
// without a record.
int get_bits(uint32_t icon, int shift, uint16_t mask, int missing = 0) {
  const Container* c = find(icon);
  return c ? (c->flags >> shift) & mask : missing;
}
// Clears the field, then puts in the masked value, leaving its neighbours alone: status 2 turns
// 0x04 into 0x24. Excess bits are cut, so status 5 is stored as 1.
void set_bits(uint32_t icon, int shift, uint16_t mask, int value) {
  if (Container* c = make(icon))
    c->flags = static_cast<uint16_t>((c->flags & ~(mask << shift)) |
                                     ((static_cast<uint16_t>(value) & mask) << shift));
}
}  // namespace
int ex_rec_status(uint32_t icon) {
  return get_bits(icon, 4, 3);
}
void ex_rec_set_status(uint32_t icon, int status) {
  set_bits(icon, 4, 3, status);
}
int ex_rec_erase_value(uint32_t icon) {
  return get_bits(icon, 8, 0xFF);
}
void ex_rec_set_erase_value(uint32_t icon, int value) {
  set_bits(icon, 8, 0xFF, value);
}
int ex_rec_called(uint32_t icon) {
  return get_bits(icon, 0, 1);
}
void ex_rec_set_called(uint32_t icon, int on) {
  set_bits(icon, 0, 1, on ? 1 : 0);
}
int ex_rec_time_expired(uint32_t icon) {
  return get_bits(icon, 3, 1);
}
void ex_rec_set_time_expired(uint32_t icon, int on) {
  set_bits(icon, 3, 1, on ? 1 : 0);
}
int ex_rec_set_force_caps(uint32_t icon, int on) {
  // Read before the write, so a caller can put the earlier setting back; 0 when there was no
  // record.
  const int old = get_bits(icon, 1, 1);
  set_bits(icon, 1, 1, on ? 1 : 0);
  return old;
}
int ex_rec_continue(uint32_t icon) {
  // Missing records read as 1, matching the bit that make sets in a new one.
  return get_bits(icon, 2, 1, 1);
}
void ex_rec_set_continue(uint32_t icon, int on) {
  set_bits(icon, 2, 1, on ? 1 : 0);
}
uint32_t ex_rec_timer_op(uint32_t icon, int operation) {
  Container* c = make(icon);
  return c ? clk_timer_op(&c->timer_a, operation) : 0;
}
uint32_t ex_rec_elapsed(uint32_t icon) {
  const Container* c = find(icon);
  return c ? clk_elapsed(&c->timer_a) : 0;
}
void ex_rec_response_time_reset(uint32_t icon) {
  if (Container* c = make(icon)) {
    c->stored_elapsed = 0;
    clk_timer_op(&c->timer_b, CLK_START);
  }
}
void ex_rec_response_time_take(uint32_t icon) {
  if (Container* c = make(icon)) {
    // The reading must be taken before the restart on the next line, which begins the following
    // measurement.
    c->stored_elapsed = clk_elapsed(&c->timer_b);
    clk_timer_op(&c->timer_b, CLK_START);
  }
}
uint32_t ex_rec_response_time(uint32_t icon) {
  const Container* c = find(icon);
  return c ? c->stored_elapsed : 0;
}
int32_t ex_rec_matched_object(uint32_t icon) {
  const Container* c = find(icon);
  return c ? c->matched_object : 0;
}
void ex_rec_set_matched_object(uint32_t icon, int32_t value) {
  if (Container* c = make(icon)) c->matched_object = value;
}
// Copies at most size entries but returns the full count, so a caller can spot a short buffer: 5
// entries with size 3 write 3 and return 5.
int ex_rec_display_set(uint32_t icon, uint16_t* out, int size) {
  const Container* c = find(icon);
  if (!c) return 0;
  const int n = static_cast<int>(c->display_set.size());
  for (int i = 0; i < n && i < size; ++i) out[i] = c->display_set[static_cast<size_t>(i)];
  return n;
}
void ex_rec_set_display_set(uint32_t icon, const uint16_t* entries, int count) {
  // Replaces the whole set; a count of zero or less empties it.
  if (Container* c = make(icon)) c->display_set.assign(entries, entries + (count > 0 ? count : 0));
}
