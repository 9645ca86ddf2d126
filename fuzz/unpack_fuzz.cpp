// RLE8 unpacking of arbitrary bytes: the first two bytes give the pixel width
// and the row count of a destination of exactly that size, so that any write
// past it is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int32_t width = data[0] + 1;
  uint32_t rows = data[1];
  uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
  std::vector<uint8_t> target(static_cast<size_t>(stride) * rows);
  std::vector<uint8_t> packed(data + 2, data + size);  // exact size, so over-reads show too
  rle8_unpack(packed.data(), static_cast<uint32_t>(packed.size()), target.data(),
              static_cast<uint32_t>(target.size()), width);
  return 0;
}
