// The mask builders over bitmaps of every depth made from arbitrary bytes:
// key-colour masks, mattes, reduced masks and 8-bit to 1-bit conversion,
// each over a block holding exactly the header, table and bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/dibmsk_w.h"
#include "frame/mem32_w.h"

namespace {

const uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  DibHeader h{};
  h.size = 40;
  h.width = 1 + data[0] % 48;
  h.height = (1 + data[1] % 40) * ((data[2] & 0x80) ? -1 : 1);
  h.planes = 1;
  h.bit_count = kDepths[data[2] % 6];
  h.colors_used = data[3] % 20;
  win::COLORREF key = (data[4] & 1) ? 0xFFFFFF : 0x000000;
  win::COLORREF polarity = (data[4] & 2) ? 0xFFFFFF : 0;
  // Blocks of exactly the header and the rest of the bytes: a block too short
  // for its header's table and rows must be refused, not read past.
  win::HGLOBAL block = mem_alloc(static_cast<uint32_t>(40 + size - 5), MEM_MOVABLE_ZERO);
  if (!block) return 0;
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  std::memcpy(p, &h, 40);
  std::memcpy(p + 40, data + 5, size - 5);
  mem_unlock(block);

  win::HGLOBAL mask = nullptr;
  if (dib_color_mask(block, &mask, key, polarity) == 0 && mask) {
    win::RECT display{0, 0, h.width * (1 + (data[4] >> 4) % 4), (h.height < 0 ? -h.height : h.height) * 2};
    win::RECT out{};
    win::HGLOBAL packed = nullptr;
    dib_reduce_mask(mask, &display, &packed, &out);
    mem_free(packed);
    mem_free(mask);
  }
  mask = nullptr;
  if (dib_matte_mask(block, &mask, key, polarity) == 0) mem_free(mask);
  mem_free(dib_bytes_to_mono(block));
  mem_free(block);
  return 0;
}
