// Item containers, read and written whole: they hold a few small items.
#include "store/itemcont.h"

#include <algorithm>
#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"

namespace {

// Accepts only bytes that fit the stored form exactly. On failure `items` may hold the items read
// so far, so callers must go by the result.
bool parse(const uint8_t* p, size_t size, std::vector<IcItem>* items) {
  items->clear();
  if (size == 0) return true;
  if (size < 2) return false;
  const uint16_t n = le_get16(p);
  size_t at = 2;
  int last = 0;
  for (uint16_t i = 0; i < n; ++i) {
    // `at` never passes `size`, so the unsigned difference cannot wrap.
    if (size - at < 8) return false;
    IcItem item;
    item.number = le_get16(p + at);
    item.count = le_get16(p + at + 2);
    const uint32_t length = le_get32(p + at + 4);
    at += 8;
    // Numbers must rise strictly from at least 1, which rules out 0 and duplicates. The length is
    // compared with what remains instead of being added to `at`, so a huge one cannot overflow.
    if (item.number <= last || item.number > IC_MAX_ITEMS || length > size - at) return false;
    last = item.number;
    item.data.assign(p + at, p + at + length);
    at += length;
    items->push_back(std::move(item));
  }
  // Bytes left over make the container invalid: one item with 3 data bytes takes exactly 2 + 8 + 3
  // = 13.
  return at == size;
}

}  // namespace

bool ic_read_all(RecordId container, std::vector<IcItem>* items) {
  items->clear();
  if (rm_id_number(container) == 0) return false;
  win::HGLOBAL h = rm_get_record(container);
  if (!h) return false;
  // The block may be larger than the record. Taking the smaller size keeps spare bytes from being
  // refused as leftovers.
  const size_t size = std::min<size_t>(mem_get_size(h), rm_record_size(container, 1));
  const bool ok = parse(static_cast<const uint8_t*>(mem_lock(h)), size, items);
  mem_unlock(h);
  // Released whether or not parsing worked. The items hold copies of their data and outlive the
  // record.
  rm_release_record(container, 0);
  return ok;
}

// The items must come in rising order without duplicates. That is not checked here, but parse
// would refuse the record at the next read.
int ic_write_all(RecordId container, int16_t type, const std::vector<IcItem>& items) {
  size_t size = 2;
  for (const IcItem& item : items) size += 8 + item.data.size();
  if (size > 0x7FFFFFFF) return RM_ERR_MEMORY;
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(size), 0);
  if (!h) return RM_ERR_MEMORY;
  auto* p = static_cast<uint8_t*>(mem_lock(h));
  le_put16(p, static_cast<uint16_t>(items.size()));
  size_t at = 2;
  for (const IcItem& item : items) {
    le_put16(p + at, item.number);
    le_put16(p + at + 2, item.count);
    le_put32(p + at + 4, static_cast<uint32_t>(item.data.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!item.data.empty()) std::memcpy(p + at + 8, item.data.data(), item.data.size());
    at += 8 + item.data.size();
  }
  mem_unlock(h);
  if (int r = rm_put_record(container, type, h, static_cast<uint32_t>(size))) {
    // When the store refuses the block it is still ours to free; once accepted, it is only
    // released.
    mem_free(h);
    return r;
  }
  rm_release_record(container, 0);
  return 0;
}

int ic_add_at(RecordId container, int16_t type, int number, const void* data, uint32_t length,
              uint16_t count) {
  std::vector<IcItem> items;
  // The record may load without error and still not parse. Then there is no store error to pass
  // on, and damage is reported.
  if (!ic_read_all(container, &items)) return rm_last_error() ? rm_last_error() : RM_ERR_DAMAGED;
  if (number < 1 || number > IC_MAX_ITEMS) return RM_ERR_NO_NUMBER;
  // Finds the place that keeps the order: with items 1, 2 and 5, number 3 goes before 5.
  auto at = std::lower_bound(items.begin(), items.end(), number,
                             [](const IcItem& i, int n) { return i.number < n; });
  if (at != items.end() && at->number == number) return RM_ERR_NO_NUMBER;
  IcItem item;
  item.number = static_cast<uint16_t>(number);
  item.count = count;
  const auto* bytes = static_cast<const uint8_t*>(data);
  item.data.assign(bytes, bytes + length);
  items.insert(at, std::move(item));
  return ic_write_all(container, type, items);
}

int ic_add(RecordId container, int16_t type, const void* data, uint32_t length, uint16_t count) {
  std::vector<IcItem> items;
  if (!ic_read_all(container, &items)) return 0;
  int number = 1;
  // As the numbers rise, the first one out of step marks a gap: 1, 2, 4 gives 3. Without a gap the
  // loop ends one past the last, and on an empty container at 1.
  for (const IcItem& item : items) {
    if (item.number != number) break;
    ++number;
  }
  if (number > IC_MAX_ITEMS) return 0;
  return ic_add_at(container, type, number, data, length, count) == 0 ? number : 0;
}

int ic_replace(RecordId container, int16_t type, int number, const void* data, uint32_t length) {
  std::vector<IcItem> items;
  if (!ic_read_all(container, &items)) return rm_last_error() ? rm_last_error() : RM_ERR_DAMAGED;
  for (IcItem& item : items) {
    if (item.number != number) continue;
    const auto* bytes = static_cast<const uint8_t*>(data);
    item.data.assign(bytes, bytes + length);
    // Only the data was changed, so the item keeps its number, count and place.
    return ic_write_all(container, type, items);
  }
  return RM_ERR_MISSING;
}

// Either output may be null, and neither is written on failure.
bool ic_read(RecordId container, int number, std::vector<uint8_t>* data, uint16_t* count) {
  std::vector<IcItem> items;
  if (!ic_read_all(container, &items)) return false;
  for (IcItem& item : items) {
    if (item.number != number) continue;
    // The items are a private copy, so the data can be moved out without touching the container.
    if (data) *data = std::move(item.data);
    if (count) *count = item.count;
    return true;
  }
  return false;
}

// The lowest matching number wins. A length of 0 matches an item without data, and `data` is not
// read then.
int ic_find_same(RecordId container, const void* data, uint32_t length) {
  std::vector<IcItem> items;
  if (!ic_read_all(container, &items)) return 0;
  for (const IcItem& item : items) {
    if (item.data.size() == length && (length == 0 || std::memcmp(item.data.data(), data, length) == 0))
      return item.number;
  }
  return 0;
}

int ic_adjust(RecordId container, int16_t type, int number, int delta) {
  std::vector<IcItem> items;
  if (!ic_read_all(container, &items)) return -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].number != number) continue;
    // Added as int, so a negative delta cannot wrap. 65535 plus 1 stays 65535, and 1 minus 1 gives
    // 0 and removes the item.
    const int count = std::min(static_cast<int>(items[i].count) + delta, 0xFFFF);
    if (count < 1) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      items[i].count = static_cast<uint16_t>(count);
    }
    if (ic_write_all(container, type, items) != 0) return -1;
    // A count below zero is reported as 0, which keeps -1 for failure.
    return std::max(count, 0);
  }
  return -1;
}

// Removes the item whatever its use count; ic_adjust is the way to drop a single use.
int ic_delete(RecordId container, int16_t type, int number) {
  std::vector<IcItem> items;
  if (!ic_read_all(container, &items)) return rm_last_error() ? rm_last_error() : RM_ERR_DAMAGED;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].number != number) continue;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    return ic_write_all(container, type, items);
  }
  return RM_ERR_MISSING;
}
