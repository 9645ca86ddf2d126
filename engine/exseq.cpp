// Display sequence stamps (engine module 10): the stamp counter, the dead
// ranges left by erasing, and renumbering the live stamps into a compact
// range when the counter nears the 9-bit limit.
#include "engine/exseq.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/exdata.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/pending.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "store/node.h"

namespace {

// Both ends belong to the range.
struct Range {
  int16_t low, high;
};

// `counter` is the next stamp to hand out, and `record` the engine-state record the dead ranges
// are written to.
struct Seq {
  int16_t counter = 1;
  uint16_t record = 0;
  std::vector<Range> dead;
};
Seq g_seq;
bool g_too_many_shown = false;  // once per run of the program

bool is_container(int type) {
  return type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK;
}

// Each range takes 4 bytes, low then high. Without ranges the record is written with no bytes,
// which removes the old ones.
int store_ranges() {
  std::vector<uint8_t> bytes(4 * g_seq.dead.size());
  for (size_t i = 0; i < g_seq.dead.size(); ++i) {
    le_put16(bytes.data() + 4 * i, static_cast<uint16_t>(g_seq.dead[i].low));
    le_put16(bytes.data() + 4 * i + 2, static_cast<uint16_t>(g_seq.dead[i].high));
  }
  return exrec_put_bytes(g_seq.record, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void write_block(uint8_t* b) {
  le_put16(b + 0, static_cast<uint16_t>(g_seq.counter));
  le_put16(b + 2, g_seq.record);
  le_put32(b + 4, 0);  // the list's reference: an address, never stored
  // The length of the ranges in bytes; a restore uses it to bound what it reads from the record.
  le_put32(b + 8, static_cast<uint32_t>(4 * g_seq.dead.size()));
}

// A stamp maps to the 1-based place of the largest kept stamp not above it.
int map_stamp(int s, void* user) {
  // `kept` must be in ascending order for the search below. With 3, 7, 8 kept, stamp 7 becomes 2,
  // 5 becomes 1, and 2 becomes 0, which means unstamped.
  const auto& kept = *static_cast<const std::vector<int>*>(user);
  if (s == 0) return 0;
  const auto it = std::upper_bound(kept.begin(), kept.end(), s);
  return static_cast<int>(it - kept.begin());
}

}  // namespace

int exseq_init() {
  return 1;
}

int ex_seq_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_seq = Seq{};
      g_seq.record = exrec_new_record();
      write_block(m->state);
      m->state_length = 12;
      return 0;
    case EM_RESTORE: {
      if (m->state_length != 12) return EX_ERR_STATE_LENGTH;
      // Filled aside and put in place only once the record has been read, so a failure leaves the
      // present state alone.
      Seq s;
      s.counter = le_get16s(m->state);
      s.record = le_get16(m->state + 2);
      const uint32_t length = le_get32(m->state + 8);
      uint32_t size = 0;
      win::HGLOBAL h = exrec_read_copy(s.record, &size);
      if (!h) return 8;
      const auto* p = static_cast<const uint8_t*>(mem_deref(h));
      // The smaller of the two lengths counts, and a part of a range at the end is dropped: 10
      // bytes give 2 ranges.
      const uint32_t n = std::min(size, length) / 4;
      for (uint32_t i = 0; i < n; ++i) s.dead.push_back({le_get16s(p + 4 * i), le_get16s(p + 4 * i + 2)});
      mem_free(h);
      g_seq = s;
      return 0;
    }
    case EM_SAVE:
      if (m->state_length != 12) return EX_ERR_STATE_LENGTH;
      write_block(m->state);
      return store_ranges();
    case EM_FREE:
      // Forgets the state in memory only; the record stays, unlike with EM_RESET.
      g_seq = Seq{};
      return 0;
    case EM_RESET:
      exrec_delete_record(g_seq.record);
      g_seq = Seq{};
      return 0;
    default:
      return 0;
  }
}

int ex_stamp_counter() {
  return g_seq.counter;
}

int ex_next_stamp() {
  // Renumbering comes before the stamp is taken, as it changes the counter. 510 is the last stamp
  // handed out without it.
  if (g_seq.counter > 510) ex_renumber_stamps();
  return g_seq.counter++;
}

void ex_add_dead_range(int low, int high) {
  // A high of 0 means up to the latest stamp: with the counter at 12 that is 11.
  if (high == 0) high = g_seq.counter - 1;
  if (high < low) return;
  // The first range that overlaps is widened. It may then overlap a later one, which does no harm
  // as ex_stamp_dead needs only one hit. Ranges that merely touch, 1 to 3 and 4 to 6, stay apart.
  for (Range& r : g_seq.dead) {
    if (low <= r.high && high >= r.low) {
      r.low = static_cast<int16_t>(std::min<int>(r.low, low));
      r.high = static_cast<int16_t>(std::max<int>(r.high, high));
      return;
    }
  }
  g_seq.dead.push_back({static_cast<int16_t>(low), static_cast<int16_t>(high)});
}

int ex_stamp_dead(int stamp) {
  // 0 is no stamp, so it counts as not live.
  if (stamp == 0) return 1;
  for (const Range& r : g_seq.dead)
    if (stamp >= r.low && stamp <= r.high) return 1;
  return 0;
}

int ex_dead_range_count() {
  return static_cast<int>(g_seq.dead.size());
}

int ex_live_stamp(uint32_t icon) {
  const int s = static_cast<int>(ex_icon_word(icon) & EXW_STAMP_MASK);
  return ex_stamp_dead(s) ? 0 : s;
}

// Works in two passes: the first clears dead stamps and collects the live ones, the second
// rewrites icons and display sets through one map. The objects go through the same map, so that
// icons and objects still agree.
void ex_renumber_stamps() {
  const int file = ex_running_file();
  const uint32_t count = nd_slot_count(file);
  std::vector<uint32_t> noted;
  std::vector<int> collected;
  for (uint32_t n = 1; n < count; ++n) {
    const uint32_t icon = nd_make_id(file, n);
    const int stamp = static_cast<int>(ex_icon_word(icon) & EXW_STAMP_MASK);
    const int type = nd_icon_type(icon);
    if (type == ND_FREE) continue;
    const bool container = is_container(type);
    // An unstamped icon without a display set has nothing to renumber.
    if (stamp == 0 && !container) continue;
    std::vector<uint16_t> set;
    if (container) {
      uint16_t buffer[512];
      const int k = ex_rec_display_set(icon, buffer, 512);
      // The answer may exceed the buffer, so only the 512 entries that fit are read.
      for (int i = 0; i < k && i < 512; ++i)
        if (!ex_stamp_dead(buffer[i] >> 2)) set.push_back(buffer[i]);
    }
    if (ex_stamp_dead(stamp)) {
      ex_icon_word_set(icon, EXW_STAMP_MASK, 0);
      if (container) {
        ex_rec_set_display_set(icon, set.data(), static_cast<int>(set.size()));
        for (uint16_t e : set) collected.push_back(e >> 2);
        // A container without a live stamp still needs the second pass for the stamps in its set.
        if (!set.empty()) noted.push_back(icon);
      }
    } else {
      noted.push_back(icon);
      if (container) {
        for (uint16_t e : set) collected.push_back(e >> 2);
        // The minus sign marks a container's own stamp, which gets a second place below.
        collected.push_back(-stamp);
      } else {
        collected.push_back(stamp);
      }
    }
  }
  std::stable_sort(collected.begin(), collected.end(),
                   [](int a, int b) { return std::abs(a) < std::abs(b); });
  std::vector<int> kept;
  int last = 0;
  for (size_t i = 0; i < collected.size(); ++i) {
    const int s = collected[i];
    const int a = std::abs(s);
    // Below 256 stamps each one is kept. From there on a stamp is kept only if
    // ex_any_object_stamped says so for it and the last kept one; a stamp left out shares the
    // place before it.
    bool keep = i == 0 || collected.size() < 256 || ex_any_object_stamped(last, a);
    if (keep && (kept.empty() || kept.back() != a)) kept.push_back(a);
    if (keep) last = a;
    if (s < 0 && keep) {
      // Reserves the number after a container's stamp: 7 keeps 7 and 8.
      kept.push_back(a + 1);
      last = a + 1;
    }
  }
  // Too many to fit: no stamp is renumbered, and the counter and dead ranges stay as they are.
  if (kept.size() >= 506) {
    if (!g_too_many_shown) {
      g_too_many_shown = true;
      show_message(58, 500);
    }
    return;
  }
  auto map = [&kept](int s) { return map_stamp(s, &kept); };
  for (uint32_t icon : noted) {
    const int s = static_cast<int>(ex_icon_word(icon) & EXW_STAMP_MASK);
    ex_icon_word_set(icon, EXW_STAMP_MASK, static_cast<uint32_t>(map(s)));
    if (is_container(nd_icon_type(icon))) {
      uint16_t buffer[512];
      const int k = std::min(ex_rec_display_set(icon, buffer, 512), 512);
      std::vector<uint16_t> set;
      for (int i = 0; i < k; ++i) {
        const int mapped = map(buffer[i] >> 2);
        // The low two bits are carried over: 30 is stamp 7 with 2, and if 7 becomes 2 the entry
        // becomes 10.
        if (mapped) set.push_back(static_cast<uint16_t>(mapped * 4 + (buffer[i] & 3)));
      }
      ex_rec_set_display_set(icon, set.data(), static_cast<int>(set.size()));
    }
  }
  ex_restamp_objects(map_stamp, &kept);
  g_seq.counter = static_cast<int16_t>(kept.size() + 1);
  // The ranges name old numbers; left in place they would declare new stamps dead.
  g_seq.dead.clear();
}
