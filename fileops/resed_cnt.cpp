// Counted resource entries: equal pictures shared once per file under an id,
// each with a use count, in a tagged list held in memory or in a record; and
// the program's own resources by number, with its fill-pattern table.
#include <cstring>
#include <vector>

#include "fileops/resed_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/fgroup.h"
#include "store/tag.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

// Keeps byte strings as tagged entries, each a two-byte use count followed by the bytes, with the
// tag serving as the id. The same search visitor serves lists in memory and lists in a record: one
// pass both looks for equal bytes and maps the ids in use. Adding takes the lowest free id and
// does not look for an equal entry, so a caller that wants sharing searches first and raises the
// count of what it finds. The resource functions at the end are separate and read the running
// program's pattern table.
constexpr uint32_t kCount = 2;  // the use count in front of the bytes
// An entry's length is passed as 16 bits with its count included, which leaves 65533 bytes for the
// content.
constexpr uint32_t kMaxBytes = 0xFFFF - kCount;
constexpr int kPatternType = 10;
constexpr int kPatternId = 1000;

bool same(const uint8_t* a, const uint8_t* b, uint32_t n) {
  // Four bytes at a time, then the rest.
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4)
    if (std::memcmp(a + i, b + i, 4) != 0) return false;
  return std::memcmp(a + i, b + i, n - i) == 0;
}

// The ids in use of a list, as a bit map of 2048 bits.
struct Ids {
  // Bits run from the high end of each byte: id 10 is in byte 1 under mask 0x20, since 7 - 10 % 8
  // is 5.
  uint8_t bits[(RESED_MAX_ID + 1) / 8] = {};
  void mark(int16_t id) {
    if (id > 0 && id <= RESED_MAX_ID) bits[id / 8] |= static_cast<uint8_t>(1u << (7 - id % 8));
  }
  // Starts at 1 because 0 is the answer for a full list. With ids 1, 2 and 4 marked it gives 3, so
  // the id of a deleted entry is used again.
  int lowest_free() const {
    for (int id = 1; id <= RESED_MAX_ID; ++id)
      if (!(bits[id / 8] & (1u << (7 - id % 8)))) return id;
    return 0;
  }
};

// Input and result of one pass over a list; found stays 0 when no entry has equal bytes.
struct Search {
  const uint8_t* bytes;
  uint32_t length;
  int found = 0;
  Ids ids;
};

int visit_search(int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext*) {
  auto* s = static_cast<Search*>(user);
  // Marked before the length is looked at, so an entry too short to hold a count still keeps its
  // id from being given out.
  s->ids.mark(tag);
  // The first equal entry wins. The walk goes on after a match so that the id map covers the whole
  // list.
  if (!s->found && tag > 0 && tag <= RESED_MAX_ID && length >= kCount && length - kCount == s->length &&
      same(data + kCount, s->bytes, s->length))
    s->found = tag;
  return 1;
}

std::vector<uint8_t> entry_of(const void* bytes, uint32_t length, int16_t count) {
  std::vector<uint8_t> e(kCount + length);
  le_put16(e.data(), static_cast<uint16_t>(count));
  if (length) std::memcpy(e.data() + kCount, bytes, length);
  return e;
}

// A null list counts as an empty one: nothing is found and no id is marked.
void walk_list(win::HGLOBAL list, Search* s) {
  if (list) tag_enum_hand(list, visit_search, s, nullptr);
}
void walk_record(RecordId record, Search* s) {
  fg_enum_blocks(record, visit_search, s);
}

// One of the two visitors is set and the other is null; visit_each calls whichever it finds.
struct Each {
  ResedVisit plain;
  ResedCountedVisit counted;
  void* user;
};
int visit_each(int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext*) {
  auto* e = static_cast<Each*>(user);
  // Only what the other operations take for an entry: an id in range and
  // room for its count.
  if (tag <= 0 || tag > RESED_MAX_ID || length < kCount) return 1;
  // The visitor gets a pointer behind the count and a length without it. Its answer is reduced to
  // 1 or 0, while a skipped entry answers 1 so that it does not end the walk.
  if (e->plain) return e->plain(tag, data + kCount, length - kCount, e->user) ? 1 : 0;
  return e->counted(tag, data + kCount, length - kCount, le_get16s(data), e->user) ? 1 : 0;
}

}  // namespace

int resed_find_equal(win::HGLOBAL list, const void* bytes, uint32_t length) {
  if (!bytes && length) return 0;
  Search s{static_cast<const uint8_t*>(bytes), length, 0, {}};
  walk_list(list, &s);
  return s.found;
}

int resed_add(win::HGLOBAL list, const void* bytes, uint32_t length, int16_t count) {
  if (!list || (!bytes && length) || length > kMaxBytes) return 0;
  // Only the id map is wanted here. No entry can have the length 0xFFFFFFFF, so the null bytes are
  // never compared.
  Search s{nullptr, 0xFFFFFFFF, 0, {}};
  walk_list(list, &s);
  const int id = s.ids.lowest_free();
  if (!id) return 0;
  const std::vector<uint8_t> e = entry_of(bytes, length, count);
  return tag_put(list, static_cast<int16_t>(id), e.data(), static_cast<uint16_t>(e.size())) ? id : 0;
}

// The caller gets a copy without the count and owns it; the list is unlocked again before the
// return.
win::HGLOBAL resed_entry_bytes(win::HGLOBAL list, int id, uint32_t* length) {
  if (length) *length = 0;
  if (!list || id <= 0 || id > RESED_MAX_ID) return nullptr;
  uint16_t n = 0;
  uint8_t* p = tag_lock_hand(list, static_cast<int16_t>(id), &n);
  if (!p) return nullptr;
  win::HGLOBAL out = nullptr;
  if (n >= kCount) {
    out = mem_new_copy(p + kCount, n - kCount ? n - kCount : 1);
    if (out && length) *length = n - kCount;
  }
  tag_unlock(list, p);
  return out;
}

int resed_find_equal_in_record(RecordId record, const void* bytes, uint32_t length) {
  if (!bytes && length) return 0;
  Search s{static_cast<const uint8_t*>(bytes), length, 0, {}};
  walk_record(record, &s);
  return s.found;
}

// Works like resed_add but on a record: fg_put_block reports success as 0, which becomes the new
// id here, and 0 stands for failure.
int resed_add_to_record(RecordId record, uint16_t type, const void* bytes, uint32_t length, int16_t count) {
  if ((!bytes && length) || length > kMaxBytes) return 0;
  Search s{nullptr, 0xFFFFFFFF, 0, {}};
  walk_record(record, &s);
  const int id = s.ids.lowest_free();
  if (!id) return 0;
  const std::vector<uint8_t> e = entry_of(bytes, length, count);
  return fg_put_block(record, type, static_cast<int16_t>(id), e.data(), static_cast<uint16_t>(e.size())) == 0
             ? id
             : 0;
}

int resed_add_hand_to_record(RecordId record, uint16_t type, win::HGLOBAL bytes, int16_t count) {
  if (!bytes) return 0;
  const uint32_t length = mem_get_size(bytes);
  const void* p = mem_lock(bytes);
  const int id = p ? resed_add_to_record(record, type, p, length, count) : 0;
  mem_unlock(bytes);
  return id;
}

// An entry holding nothing but its count gives 0, the same as a missing one, so 0 does not prove
// that the id is free.
uint32_t resed_entry_length(RecordId record, int id) {
  if (id <= 0 || id > RESED_MAX_ID) return 0;
  const uint16_t n = fg_get_len(record, static_cast<int16_t>(id));
  return n < kCount + 1 ? 0 : n - kCount;
}

// A pointer returned from here keeps the block locked until resed_unlock_entry gets it back. It
// points behind the count, so it must be handed back unmoved.
uint8_t* resed_lock_entry(RecordId record, int id, uint32_t* length) {
  if (length) *length = 0;
  if (id <= 0 || id > RESED_MAX_ID) return nullptr;
  uint16_t n = 0;
  uint8_t* p = fg_lock_block(record, static_cast<int16_t>(id), &n);
  if (!p) return nullptr;
  if (n < kCount) {
    // The caller gets null and has nothing to unlock, so the lock is given up here, as unchanged.
    fg_unlock_block(record, static_cast<int16_t>(id), 0, p);
    return nullptr;
  }
  if (length) *length = n - kCount;
  return p + kCount;
}

int resed_unlock_entry(RecordId record, int id, int changed, uint8_t* bytes) {
  if (!bytes) return RM_ERR_BAD_ARGUMENT;
  // Steps back over the two count bytes to the address that fg_lock_block gave. Unlike its
  // neighbours this answers 0 for success.
  return fg_unlock_block(record, static_cast<int16_t>(id), changed, bytes - kCount);
}

// Overwrites the bytes and leaves the use count alone. A different length is refused with 0 and
// the entry stays as it was.
int resed_write_entry(RecordId record, int id, const void* bytes, uint32_t length) {
  uint32_t have = 0;
  uint8_t* p = resed_lock_entry(record, id, &have);
  if (!p) return 0;
  // In place: the entry keeps its length.
  if (have != length || (!bytes && length)) {
    resed_unlock_entry(record, id, 0, p);
    return 0;
  }
  if (length) std::memcpy(p, bytes, length);
  return resed_unlock_entry(record, id, 1, p) == 0 ? 1 : 0;
}

int resed_use_count(RecordId record, int id) {
  if (id <= 0 || id > RESED_MAX_ID) return 0;
  uint16_t n = 0;
  uint8_t* p = fg_lock_block(record, static_cast<int16_t>(id), &n);
  if (!p) return 0;
  const int count = n >= kCount ? le_get16s(p) : 0;
  fg_unlock_block(record, static_cast<int16_t>(id), 0, p);
  return count;
}

// A count that falls to 0 or below deletes the entry: count 1 with delta -1 removes it and frees
// its id. Answers 1 when the change or the deletion succeeded.
int resed_change_count(RecordId record, int id, int delta) {
  if (id <= 0 || id > RESED_MAX_ID || fg_get_len(record, static_cast<int16_t>(id)) < kCount) return 0;
  // resed_use_count has released its own lock by the time it returns, so the block can be deleted
  // or locked again below.
  const int now = resed_use_count(record, id) + delta;
  if (now <= 0) return fg_delete_block(record, static_cast<int16_t>(id)) == 0 ? 1 : 0;
  uint16_t n = 0;
  uint8_t* p = fg_lock_block(record, static_cast<int16_t>(id), &n);
  if (!p) return 0;
  // The count is read back as a signed 16-bit number, so it stops at 32767 instead of turning
  // negative.
  le_put16(p, static_cast<uint16_t>(now > 0x7FFF ? 0x7FFF : now));
  return fg_unlock_block(record, static_cast<int16_t>(id), 1, p) == 0 ? 1 : 0;
}

// Bytes of equal length are written in place and keep the id. Otherwise the entry is deleted and
// added anew under the lowest free id: replacing entry 5 while 2 is free answers 2. Callers must
// go on with the returned id.
int resed_replace_entry(RecordId record, uint16_t type, int id, const void* bytes, uint32_t length) {
  if (id <= 0 || id > RESED_MAX_ID || fg_get_len(record, static_cast<int16_t>(id)) < kCount) return 0;
  if (resed_entry_length(record, id) == length && length)
    return resed_write_entry(record, id, bytes, length) ? id : 0;
  if (length > kMaxBytes || (!bytes && length)) return 0;
  // Read before the deletion, which takes the count away with the entry; the new entry starts with
  // the same number of uses.
  const int count = resed_use_count(record, id);
  if (fg_delete_block(record, static_cast<int16_t>(id)) != 0) return 0;
  return resed_add_to_record(record, type, bytes, length, static_cast<int16_t>(count));
}

void resed_for_each(RecordId record, ResedVisit visit, void* user) {
  if (!visit) return;
  Each e{visit, nullptr, user};
  fg_enum_blocks(record, visit_each, &e);
}

void resed_for_each_counted(RecordId record, ResedCountedVisit visit, void* user) {
  if (!visit) return;
  Each e{nullptr, visit, user};
  fg_enum_blocks(record, visit_each, &e);
}

win::HGLOBAL resed_load_resource(win::HINSTANCE instance, int id, int type) {
  win::HRSRC found = win::FindResourceA(instance, win::MAKEINTRESOURCE(id), win::MAKEINTRESOURCE(type));
  if (!found) return win::HGLOBAL{};
  return win::LoadResource(instance, found);
}

int resed_fill_pattern(int index, uint8_t out[8]) {
  if (!out || index < 0 || index >= RESED_FILL_PATTERNS) return 0;
  const win::HMODULE module = win::GetModuleHandleA(nullptr);
  win::HRSRC found =
      win::FindResourceA(module, win::MAKEINTRESOURCE(kPatternId), win::MAKEINTRESOURCE(kPatternType));
  if (!found) return 0;
  win::HGLOBAL loaded = win::LoadResource(module, found);
  const auto* table = static_cast<const uint8_t*>(win::LockResource(loaded));
  // The table must reach the end of the wanted pattern: index 3 uses bytes 24 to 31, so at least
  // 32 are needed.
  if (!table || win::SizeofResource(module, found) < static_cast<win::DWORD>(8 * (index + 1))) return 0;
  std::memcpy(out, table + 8 * index, 8);
  return 1;
}

// Answers the index plus one, so a match at index 5 gives 6, and 0 means that no pattern matched.
int resed_fill_pattern_number(const uint8_t pattern[8]) {
  if (!pattern) return 0;
  // From the last down: of equal patterns the later one answers, and
  // pattern 0 never does.
  for (int i = RESED_FILL_PATTERNS - 1; i >= 1; --i) {
    uint8_t p[8];
    if (resed_fill_pattern(i, p) && std::memcmp(p, pattern, 8) == 0) return i + 1;
  }
  return 0;
}
