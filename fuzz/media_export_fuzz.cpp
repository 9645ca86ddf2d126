// Bitmap items of pictures as the media export turns them into BMP files:
// the item's header and bits, an optional palette buffer and the fill
// colours all come from the bytes, and so does a whole bitmap handed to the
// BMP writer. Whatever the bytes, a file made announces its own size, its
// bits lie inside it, and nothing past the bitmap is copied.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/export.h"
#include "frame/le.h"

namespace {

void check(int result, const std::string& file, size_t most) {
  if (result != 0) {
    if (!file.empty()) __builtin_trap();  // a refusal makes nothing
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  if (file.size() < 14 + 40 || p[0] != 'B' || p[1] != 'M') __builtin_trap();
  if (le_get32(p + 2) != file.size() || le_get32(p + 10) > file.size()) __builtin_trap();
  if (file.size() > 14 + most) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t pick = data[0];
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  std::string file;
  if (pick & 1) {
    // A whole bitmap for the writer's reader.
    check(ex_bmp_file_bytes(rest, n, &file), file, n);
    return 0;
  }
  if (n < 40) return 0;
  ExportBitmap b;
  b.header = rest;
  const bool with_palette = (pick & 2) && n >= 40 + 1064;
  uint8_t palette[1064] = {};
  size_t at = 40;
  if (with_palette) {
    std::memcpy(palette, rest + at, sizeof palette);
    b.palette = palette;
    at += sizeof palette;
  }
  b.bits = rest + at;
  b.bits_size = n - at;
  b.fill_fg = 0x123456;
  b.fill_bg = 0x654321;
  // Header, at most 256 colour entries, and the bits given.
  check(ex_bitmap_file_bytes(b, &file), file, 40 + 1024 + b.bits_size);
  return 0;
}
