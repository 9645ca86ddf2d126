// Tagged data blocks from arbitrary bytes: every read of an address-and-size
// list, then the same bytes as a movable block changed through the handle
// operations, so that walks over damaged entries and edits of them are
// bounded by the bytes there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "store/tag.h"

namespace {

int visit(int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext* ctx) {
  auto* sum = static_cast<uint32_t*>(user);
  for (uint16_t i = 0; i < length; i += 31) *sum += data[i];
  if (tag & 1) {
    if (length) data[0] ^= 1;
    ctx->changed = 1;
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exact size, so over-reads show
  const uint8_t* list = bytes.data();
  const auto avail = static_cast<uint32_t>(bytes.size());
  g_tag_error = 0;
  tag_list_size(list, avail);
  tag_check(list, avail);
  tag_end(list, avail);
  char text[64];
  uint8_t buffer[300];
  for (int n = 0; n < 8; ++n) {
    const int16_t tag = tag_nth(list, avail, n);
    tag_find(list, avail, tag);
    tag_length(list, avail, tag);
    tag_read(list, avail, tag, buffer, sizeof buffer);
    tag_read_str(list, avail, tag, text, sizeof text);
    uint16_t length = 0;
    tag_locate(list, avail, tag, &length);
    win::HGLOBAL copy = tag_copy_out(list, avail, tag);
    if (copy && copy != TAG_NO_MEMORY) mem_free(copy);
  }
  uint32_t sum = 0;
  int changed = 0;
  tag_enum(bytes.data(), avail, visit, &sum, &changed);

  // The same bytes as a list in a movable block, edited.
  win::HGLOBAL h = mem_new_copy(data, static_cast<uint32_t>(size));
  if (!h) return 0;
  tag_hand_size(h);
  tag_is_empty(h);
  const int16_t first = tag_nth(list, avail, 0);
  uint16_t length = 0;
  if (uint8_t* p = tag_lock_hand(h, first, &length)) tag_unlock(h, p);
  win::HGLOBAL got = tag_get_hand(h, first);
  if (got && got != TAG_NO_MEMORY) mem_free(got);
  tag_put(h, first, "abc", 3);
  tag_put_str(h, 77, "seventy-seven");
  tag_write(h, 78, nullptr, 100, false);
  tag_delete(h, first);
  tag_enum_hand(h, visit, &sum, &changed);
  tag_free_list(h);
  return 0;
}
