// Windows bitmaps: BMP files and the packed device-independent form the
// clipboard hands over (DIB, and a device bitmap in that form). Every
// header field is checked against the bytes there before a pixel is read:
// the header and colour table inside the data, every uncompressed row
// present, run-length codes kept inside the picture, and the picture's
// size within the decoding limits.
#include "components/viewer/vwdib.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kCore = 12;  // the OS/2 header: 16-bit sides, 3-byte colours
constexpr uint32_t kInfo = 40;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

uint16_t le16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Mask {
  uint32_t bits = 0;
  int shift = 0;
  int width = 0;
};
Mask mask_of(uint32_t m) {
  Mask k;
  k.bits = m;
  if (!m) return k;
  while (!(m & 1)) m >>= 1, k.shift++;
  while (m & 1) m >>= 1, k.width++;
  return k;
}
// A channel widened to 8 bits by repeating its bits from the top, so
// that its lowest and highest values stay black and full.
uint8_t channel(uint32_t pixel, const Mask& k) {
  if (!k.bits) return 0;
  const uint32_t v = (pixel & k.bits) >> k.shift;
  if (k.width >= 8) return uint8_t(v >> (k.width - 8));
  uint32_t wide = 0;
  for (int filled = 0; filled < 8; filled += k.width) wide = wide << k.width | v;
  const int spare = ((8 + k.width - 1) / k.width) * k.width - 8;
  return uint8_t(wide >> spare);
}

// The parts of a bitmap, all checked to lie in the data.
struct Layout {
  int32_t width = 0;
  int32_t height = 0;  // rows, always positive
  bool top_down = false;
  uint16_t bits = 0;
  uint32_t compression = 0;
  const uint8_t* colours = nullptr;
  uint32_t colour_count = 0;
  uint32_t colour_size = 4;
  Mask r, g, b, a;
  const uint8_t* pixels = nullptr;
  size_t pixel_bytes = 0;
};

bool within_limits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= VW_MAX_SIDE && height <= VW_MAX_SIDE &&
         width * height * 4 <= VW_MAX_DECODED;
}

uint64_t row_bytes(uint64_t width, uint32_t bits) {
  return (width * bits + 31) / 32 * 4;
}

// `d` holds the information header on. A file says where its pixels lie
// (`bits_at`, from the information header); in the packed form they follow
// the colour table.
constexpr size_t kPacked = ~size_t(0);
int layout(const uint8_t* d, size_t n, size_t bits_at, Layout* out) {
  const bool file = bits_at != kPacked;
  if (n < 4) return VW_E_UNREADABLE;
  const uint32_t size = le32(d);
  if ((size != kCore && size < kInfo) || size > n) return VW_E_UNREADABLE;
  Layout& l = *out;
  uint16_t planes = 0;
  int64_t height = 0;
  if (size == kCore) {
    l.width = le16(d + 4);
    height = le16(d + 6);
    planes = le16(d + 8);
    l.bits = le16(d + 10);
    l.colour_size = 3;
  } else {
    l.width = int32_t(le32(d + 4));
    height = int32_t(le32(d + 8));
    planes = le16(d + 12);
    l.bits = le16(d + 14);
    l.compression = le32(d + 16);
  }
  if (planes != 1 || l.width <= 0 || height == 0 || height == INT32_MIN) return VW_E_UNREADABLE;
  l.top_down = height < 0;
  l.height = int32_t(height < 0 ? -height : height);
  if (!within_limits(uint32_t(l.width), uint32_t(l.height))) return VW_E_UNREADABLE;
  switch (l.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return VW_E_UNREADABLE;
  }
  // Which codings go with which depths; run-length pictures are stored
  // bottom-up only.
  const bool masks = l.compression == kBitfields || l.compression == kAlphaBitfields;
  if (l.compression == kRle8 && (l.bits != 8 || l.top_down)) return VW_E_UNREADABLE;
  if (l.compression == kRle4 && (l.bits != 4 || l.top_down)) return VW_E_UNREADABLE;
  if (masks && l.bits != 16 && l.bits != 32) return VW_E_UNREADABLE;
  if (l.compression != kRgb && l.compression != kRle8 && l.compression != kRle4 && !masks)
    return VW_E_UNREADABLE;

  size_t at = size;
  if (masks) {
    // A 40-byte header is followed by its three masks (four with alpha);
    // longer headers hold them.
    const size_t count = l.compression == kAlphaBitfields ? 4 : 3;
    const uint8_t* m = d + kInfo;
    if (size == kInfo) {
      if (n - at < count * 4) return VW_E_UNREADABLE;
      at += count * 4;
    } else if (size < kInfo + count * 4) {
      return VW_E_UNREADABLE;
    }
    l.r = mask_of(le32(m));
    l.g = mask_of(le32(m + 4));
    l.b = mask_of(le32(m + 8));
    if (count == 4 || size >= kInfo + 16) l.a = mask_of(le32(m + 12));
    if (!l.r.bits && !l.g.bits && !l.b.bits) return VW_E_UNREADABLE;
  } else if (l.bits == 16) {
    l.r = mask_of(0x7C00), l.g = mask_of(0x03E0), l.b = mask_of(0x001F);
  } else if (l.bits == 24 || l.bits == 32) {
    l.r = mask_of(0xFF0000), l.g = mask_of(0x00FF00), l.b = mask_of(0x0000FF);
  }
  if (l.bits <= 8) {
    const uint32_t most = 1u << l.bits;
    const uint32_t used = size == kCore ? 0 : le32(d + 32);
    if (used > most) return VW_E_UNREADABLE;
    l.colour_count = used ? used : most;
    // A file's colour table may be shorter than its depth allows when the
    // pixels start earlier: the colours there are what it has.
    uint64_t table = uint64_t(l.colour_count) * l.colour_size;
    if (file && bits_at >= at && bits_at - at < table) {
      l.colour_count = uint32_t((bits_at - at) / l.colour_size);
      table = uint64_t(l.colour_count) * l.colour_size;
    }
    if (l.colour_count == 0 || table > n - at) return VW_E_UNREADABLE;
    l.colours = d + at;
    at += size_t(table);
  } else if (size != kCore) {
    // Colours a true-colour picture lists for palette displays are skipped.
    const uint32_t used = le32(d + 32);
    if (used > 256) return VW_E_UNREADABLE;
    if (!file) at += size_t(used) * 4;
  }
  if (file) {
    if (bits_at < at) return VW_E_UNREADABLE;  // pixels over the header or its colours
    at = bits_at;
  }
  if (at > n) return VW_E_UNREADABLE;
  l.pixels = d + at;
  l.pixel_bytes = n - at;
  if (l.compression == kRle4 || l.compression == kRle8) {
    const uint32_t stated = le32(d + 20);
    if (stated && stated < l.pixel_bytes) l.pixel_bytes = stated;
  } else if (row_bytes(uint64_t(l.width), l.bits) * uint64_t(l.height) > l.pixel_bytes) {
    return VW_E_UNREADABLE;  // rows missing
  }
  return VW_OK;
}

void put_colour(const Layout& l, uint32_t index, uint8_t* p) {
  if (index >= l.colour_count) index = 0;  // past the table: its first colour
  const uint8_t* c = l.colours + size_t(index) * l.colour_size;
  p[0] = c[2];
  p[1] = c[1];
  p[2] = c[0];
  p[3] = 255;
}

// Run-length codes into one index a pixel (`index`, width x height, rows
// bottom-up as stored). Every run, delta and end of line stays inside the
// picture; the codes must end with their end-of-picture mark.
bool run_lengths(const Layout& l, std::vector<uint8_t>* index) {
  const bool four = l.compression == kRle4;
  const uint8_t* d = l.pixels;
  const size_t n = l.pixel_bytes;
  const size_t w = size_t(l.width), h = size_t(l.height);
  size_t at = 0, x = 0, y = 0;
  auto put = [&](uint8_t v) {
    if (x >= w || y >= h) return false;
    (*index)[y * w + x++] = v;
    return true;
  };
  while (at + 2 <= n) {
    const uint8_t count = d[at], value = d[at + 1];
    at += 2;
    if (count) {
      for (unsigned i = 0; i < count; ++i) {
        const uint8_t v = four ? uint8_t(i & 1 ? value & 15 : value >> 4) : value;
        if (!put(v)) return false;
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      if (++y > h) return false;
    } else if (value == 1) {  // end of picture
      return true;
    } else if (value == 2) {  // move right and up
      if (at + 2 > n) return false;
      x += d[at];
      y += d[at + 1];
      at += 2;
      if (x > w || y > h) return false;
    } else {  // `value` pixels given as they are, padded to a 16-bit word
      const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      if (bytes > n - at) return false;
      for (unsigned i = 0; i < value; ++i) {
        const uint8_t b = d[at + (four ? i / 2 : i)];
        if (!put(four ? uint8_t(i & 1 ? b & 15 : b >> 4) : b)) return false;
      }
      at += (bytes + 1) & ~size_t(1);
    }
  }
  return false;  // cut short: no end-of-picture mark
}

int decode(const Layout& l, VwImage* out) {
  out->width = uint32_t(l.width);
  out->height = uint32_t(l.height);
  out->depth = l.bits;
  const size_t w = out->width, h = out->height;
  // Run-length codes are read whole before the pixels are made, so that
  // damaged codes cost no picture-sized buffer.
  std::vector<uint8_t> index;
  const bool runs = l.compression == kRle4 || l.compression == kRle8;
  try {
    if (runs) index.assign(w * h, 0);
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  if (runs && !run_lengths(l, &index)) return VW_E_UNREADABLE;
  try {
    out->rgba.assign(w * h * 4, 0);
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  if (runs) {
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) put_colour(l, index[y * w + x], &out->rgba[((h - 1 - y) * w + x) * 4]);
    return VW_OK;
  }
  const size_t stride = size_t(row_bytes(w, l.bits));
  bool any_alpha = false;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = l.pixels + (l.top_down ? y : h - 1 - y) * stride;
    uint8_t* o = &out->rgba[y * w * 4];
    for (size_t x = 0; x < w; ++x, o += 4) {
      if (l.bits <= 8) {
        const size_t bit = x * l.bits;
        const uint32_t v = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
        put_colour(l, v, o);
        continue;
      }
      uint32_t px = 0;
      if (l.bits == 16) px = le16(row + x * 2);
      if (l.bits == 24)
        px = uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 | uint32_t(row[x * 3 + 2]) << 16;
      if (l.bits == 32) px = le32(row + x * 4);
      o[0] = channel(px, l.r);
      o[1] = channel(px, l.g);
      o[2] = channel(px, l.b);
      o[3] = l.a.bits ? channel(px, l.a) : 255;
      if (o[3]) any_alpha = true;
    }
  }
  // A picture whose alpha channel is clear throughout was written without
  // one (the usual 32-bit form): it is opaque.
  if (l.a.bits && !any_alpha) {
    for (size_t i = 3; i < out->rgba.size(); i += 4) out->rgba[i] = 255;
  } else if (l.a.bits) {
    out->has_alpha = true;
  }
  return VW_OK;
}

// The information header of a file, and where its pixels start.
int file_parts(const uint8_t* d, size_t n, const uint8_t** info, size_t* info_bytes, size_t* bits_at) {
  if (n < 14 + 4 || d[0] != 'B' || d[1] != 'M') return VW_E_UNREADABLE;
  const uint32_t offset = le32(d + 10);
  if (offset < 14 || offset > n) return VW_E_UNREADABLE;
  *info = d + 14;
  *info_bytes = n - 14;
  *bits_at = offset - 14;
  return VW_OK;
}

int read(uint16_t format, const uint8_t* d, size_t n, Layout* l) {
  if (!d) return VW_E_UNREADABLE;
  if (format == VW_FMT_BMP) {
    const uint8_t* info = nullptr;
    size_t bytes = 0, bits_at = 0;
    if (int e = file_parts(d, n, &info, &bytes, &bits_at)) return e;
    return layout(info, bytes, bits_at, l);
  }
  return layout(d, n, kPacked, l);
}

}  // namespace

int vw_dib_header(uint16_t format, const uint8_t* data, size_t size, VwImage* out) {
  Layout l;
  if (int e = read(format, data, size, &l)) return e;
  out->width = uint32_t(l.width);
  out->height = uint32_t(l.height);
  out->depth = l.bits;
  out->has_alpha = l.a.bits != 0;
  return VW_OK;
}

int vw_dib_decode(uint16_t format, const uint8_t* data, size_t size, VwImage* out) {
  Layout l;
  if (int e = read(format, data, size, &l)) return e;
  return decode(l, out);
}
