/*
 * Keeps tagged byte entries for records and icons, and numeric index slots, in three process-wide
 * maps, so nothing outlives the run. Records and icons share one shape, id to tag to bytes, and
 * the read calls go through entry(), which never inserts. Writes create what they need through
 * operator[]. Records and icons are separate stores, so the same id and tag can hold different
 * bytes in each.
 */
#include "store/pending_strings.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

using Entries = std::map<int16_t, std::vector<uint8_t>>;

std::map<uint32_t, Entries>& records() {
  static std::map<uint32_t, Entries> r;
  return r;
}
std::map<uint32_t, Entries>& icons() {
  static std::map<uint32_t, Entries> r;
  return r;
}
std::map<std::pair<int, int>, uint32_t>& index_slots() {
  static std::map<std::pair<int, int>, uint32_t> r;
  return r;
}

const std::vector<uint8_t>* entry(std::map<uint32_t, Entries>& store, uint32_t key, int16_t tag) {
  auto r = store.find(key);
  if (r == store.end()) return nullptr;
  auto e = r->second.find(tag);
  return e == r->second.end() ? nullptr : &e->second;
}

}  // namespace

uint32_t rm_new_record(uint32_t id) {
  uint32_t file = id >> 16;
  // The 32-bit counter ends the loop past 0xFFFF instead of wrapping. With 5 and 6 taken in a
  // file, asking from 5 gives 7; asking from 0 gives 0 at once.
  for (uint32_t n = id & 0xFFFF; n != 0 && n <= 0xFFFF; ++n) {
    uint32_t rid = (file << 16) | n;
    if (records().find(rid) == records().end()) {
      // The empty entry claims the number, so the next call skips it even before any data is put.
      records()[rid];
      return rid;
    }
  }
  return 0;
}

uint16_t fg_get_len(uint32_t record, int16_t tag) {
  const auto* e = entry(records(), record, tag);
  return e ? static_cast<uint16_t>(e->size()) : 0;
}

uint16_t fg_get_block(uint32_t record, int16_t tag, void* buffer, uint16_t size) {
  if (!buffer) return 0;
  std::memset(buffer, 0, size);
  const auto* e = entry(records(), record, tag);
  // An entry larger than the buffer is refused whole, not cut short, and the buffer stays zeroed.
  if (!e || e->size() > size) return 0;
  std::memcpy(buffer, e->data(), e->size());
  return static_cast<uint16_t>(e->size());
}

int fg_put_block(uint32_t record, uint16_t /*type*/, int16_t tag, const void* data, uint16_t length) {
  if ((record & 0xFFFF) == 0 || tag == 0) return 0;
  if (length == 0) {
    records()[record].erase(tag);
    return 0;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  records()[record][tag].assign(p, p + length);
  return 0;
}

int nd_get_long(uint32_t icon, int16_t tag, int32_t* value) {
  const auto* e = entry(icons(), icon, tag);
  if (!e || e->size() != 4) return 0;
  if (value) std::memcpy(value, e->data(), 4);
  return 1;
}

int nd_put_long(uint32_t icon, int16_t tag, int32_t value) {
  auto& e = icons()[icon][tag];
  e.resize(4);
  std::memcpy(e.data(), &value, 4);
  return 0;
}

uint32_t nd_index_slot(int file, int slot) {
  auto it = index_slots().find({file, slot});
  return it == index_slots().end() ? 0 : it->second;
}

void nd_set_index_slot(int file, int slot, uint32_t value) {
  index_slots()[{file, slot}] = value;
}

void store_pending_strings_reset() {
  records().clear();
  icons().clear();
  index_slots().clear();
}
