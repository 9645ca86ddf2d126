// Unpacking of run-length encoded 8-bit bitmap data.
#include "frame/unpack.h"

#include <cstring>

namespace {

// The write position as a row and a byte column, so that nothing a file says
// can overflow it; bytes are stored only where they fall inside the rows.
struct Target {
  uint8_t* rows;
  uint64_t size;
  uint64_t stride;
  uint64_t row = 0;
  uint64_t column = 0;
  bool clipped = false;

  uint64_t offset() const { return row * stride + column; }

  // Room from the position to the end of the destination.
  uint64_t room() const {
    uint64_t o = offset();
    return o < size ? size - o : 0;
  }

  void fill(uint8_t value, uint32_t count) {
    uint64_t n = count < room() ? count : room();
    if (n < count) clipped = true;
    if (n) std::memset(rows + offset(), value, n);
    column += count;
  }

  void copy(const uint8_t* bytes, uint32_t count) {
    uint64_t n = count < room() ? count : room();
    if (n < count) clipped = true;
    if (n) std::memcpy(rows + offset(), bytes, n);
    column += count;
  }
};

}  // namespace

int rle8_unpack(const uint8_t* packed, uint32_t packed_size, uint8_t* rows, uint32_t rows_size,
                int32_t width) {
  if (!packed || !rows || width <= 0) return 0;
  Target t{rows, rows_size, (static_cast<uint64_t>(width) + 3) & ~uint64_t{3}};
  uint32_t i = 0;
  while (packed_size - i >= 2) {
    uint8_t count = packed[i];
    uint8_t value = packed[i + 1];
    i += 2;
    if (count != 0) {
      t.fill(value, count);
    } else if (value == 0) {
      t.row += 1;
      t.column = 0;
    } else if (value == 1) {
      return t.clipped ? 0 : 1;
    } else if (value == 2) {
      if (packed_size - i < 2) return 0;
      t.column += packed[i];
      t.row += packed[i + 1];
      i += 2;
      if (t.offset() >= t.size) t.clipped = true;
    } else {
      uint32_t left = packed_size - i;
      if (left < value) {
        t.copy(packed + i, left);
        return 0;
      }
      t.copy(packed + i, value);
      i += value;
      // Literal runs keep the data word aligned.
      if ((value & 1) && i < packed_size) ++i;
    }
  }
  return 0;
}
