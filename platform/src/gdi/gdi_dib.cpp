// DIB formats: headers and colour tables checked against their bytes,
// pixels at 1, 4, 8, 16, 24 and 32 bits with bit fields, RLE8 and RLE4
// decoding, and encoding rows back into DIB layout.
#include "gdi/gdi_dib.h"

#include <algorithm>
#include <cstring>

namespace win::gdi {

namespace {

// Builds the value byte by byte, so the pointer needs no alignment and the result is little-endian
// on any host.
uint32_t rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t rd16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int shift_of(uint32_t m) {
  // Without this check a zero mask would shift for ever, as its lowest bit never becomes 1.
  if (!m) return 0;
  int s = 0;
  while (!(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}
int bits_of(uint32_t m) {
  int n = 0;
  while (m) {
    n += m & 1;
    m >>= 1;
  }
  return n;
}
// Extracts one colour channel and brings it to 8 bits. Repeating the bits maps full scale to 255:
// the 5-bit value 22 becomes 22 * 32 + 22 = 726, which shifted right by 2 is 181. Wider channels
// keep their top 8 bits.
uint32_t field(uint32_t v, uint32_t m) {
  if (!m) return 0;
  int s = shift_of(m), n = bits_of(m);
  uint32_t x = (v & m) >> s;
  if (n >= 8) return x >> (n - 8);
  // Widen by repeating the top bits.
  uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    out = (out << n) | x;
    have += n;
  }
  return out >> (have - 8);
}
// A run of ones plus one shares no bit with the run: 0111 & 1000 is 0, but 101 & 110 is not.
// field() shifts a channel as one block, so masks with gaps are refused in parse_dib().
bool contiguous(uint32_t m) {
  if (!m) return true;
  uint32_t x = m >> shift_of(m);
  return (x & (x + 1)) == 0;
}

}  // namespace

// Rows are padded to 4 bytes: 10 pixels at 24 bits are 30 bytes, giving a stride of 32.
size_t dib_stride(int width, int bpp) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) / 32) * 4;
}

// Every read is preceded by a check against avail. On failure *f may be partly filled, so callers
// must not use it unless the result is true.
bool parse_dib(const void* info, size_t avail, UINT usage, Dc* d, DibFormat* f) {
  if (!info || avail < 12) return false;
  const uint8_t* p = static_cast<const uint8_t*>(info);
  uint32_t hsize = rd32(p);
  int w, h, bpp, planes;
  DWORD comp = BI_RGB;
  uint32_t used = 0;
  size_t entry = 4;
  // The 12-byte core header has 16-bit sizes and 3-byte colour entries; the longer headers have
  // 32-bit sizes and 4-byte entries.
  if (hsize == 12) {
    w = rd16(p + 4);
    h = static_cast<int16_t>(rd16(p + 6));
    planes = rd16(p + 8);
    bpp = rd16(p + 10);
    entry = 3;
  } else if (hsize >= 40 && hsize <= 124 && avail >= hsize) {
    w = static_cast<int32_t>(rd32(p + 4));
    h = static_cast<int32_t>(rd32(p + 8));
    planes = rd16(p + 12);
    bpp = rd16(p + 14);
    comp = rd32(p + 16);
    used = rd32(p + 32);
  } else {
    return false;
  }
  // The limits keep stride times height well within range, and the lower bound makes negating a
  // top-down height safe.
  if (planes != 1 || w <= 0 || h == 0 || w > 32767 || h > 32767 || h < -32767) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  bool top_down = h < 0;
  if (comp == BI_RLE8 && (bpp != 8 || top_down)) return false;
  if (comp == BI_RLE4 && (bpp != 4 || top_down)) return false;
  if (comp == BI_BITFIELDS && bpp != 16 && bpp != 32) return false;
  if (comp > BI_BITFIELDS) return false;
  f->width = w;
  f->height = top_down ? -h : h;
  f->top_down = top_down;
  f->bpp = bpp;
  f->compression = comp;
  f->stride = dib_stride(w, bpp);
  f->image_size = f->stride * static_cast<size_t>(f->height);
  if (hsize >= 40 && comp != BI_RGB && comp != BI_BITFIELDS) {
    // Compressed data must say how long it is.
    f->image_size = rd32(p + 20);
    if (f->image_size == 0) return false;
  }
  size_t off = hsize;
  if (comp == BI_BITFIELDS) {
    if (hsize >= 52) {
      // Masks inside a later header.
      for (int i = 0; i < 3; ++i) f->masks[i] = rd32(p + 40 + 4 * i);
    } else {
      // With a short header the three masks follow it and push the colour table back by 12 bytes.
      if (avail < off + 12) return false;
      for (int i = 0; i < 3; ++i) f->masks[i] = rd32(p + off + 4 * static_cast<size_t>(i));
      off += 12;
    }
    for (uint32_t m : f->masks)
      if (!contiguous(m)) return false;
  } else if (bpp == 16) {
    f->masks[0] = 0x7C00;
    f->masks[1] = 0x03E0;
    f->masks[2] = 0x001F;
  } else if (bpp == 32 || bpp == 24) {
    f->masks[0] = 0xFF0000;
    f->masks[1] = 0x00FF00;
    f->masks[2] = 0x0000FF;
  }
  size_t ncolors = 0;
  if (bpp <= 8) {
    // A count of zero means a full table, so 8 bits gives 256 entries. A count above what the
    // depth can index is refused.
    ncolors = used ? used : (1u << bpp);
    if (ncolors > (1u << bpp)) return false;
  } else if (used && used <= 256) {
    ncolors = used;  // an optional table that only suggests colours
  } else if (used) {
    return false;
  }
  size_t esize = usage == DIB_PAL_COLORS ? 2 : entry;
  if (avail < off + ncolors * esize) return false;
  f->colors.clear();
  if (bpp <= 8) {
    Object* po = d ? object(d->st.palette) : nullptr;
    PaletteData* pal = po ? po->palette.get() : nullptr;
    for (size_t i = 0; i < ncolors; ++i) {
      const uint8_t* e = p + off + i * esize;
      // With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette. An index out of
      // range, or no palette at all, reads as black.
      if (usage == DIB_PAL_COLORS) {
        uint16_t k = rd16(e);
        uint32_t c = 0;
        if (pal && k < pal->entries.size()) {
          const PALETTEENTRY& pe = pal->entries[k];
          c = (uint32_t(pe.peRed) << 16) | (uint32_t(pe.peGreen) << 8) | pe.peBlue;
        }
        f->colors.push_back(c);
      } else {
        f->colors.push_back((uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0]);
      }
    }
    // Indices past a short table read as its first colour.
    f->colors.resize(1u << bpp, f->colors.empty() ? 0 : f->colors[0]);
  }
  f->header_size = off + ncolors * esize;
  return true;
}

bool parse_packed_dib(const void* packed, size_t avail, UINT usage, Dc* d, DibFormat* f, size_t* size) {
  if (!parse_dib(packed, avail, usage, d, f)) return false;
  const bool rle = f->compression == BI_RLE8 || f->compression == BI_RLE4;
  const size_t bits = rle ? f->image_size : f->stride * static_cast<size_t>(f->height);
  // The subtraction can't wrap, because parse_dib() succeeds just when avail covers header_size.
  if (bits > avail - f->header_size) return false;
  *size = f->header_size + bits;
  return true;
}

// Indexed images keep their depth and colour table; deeper ones are held as 0xRRGGBB in a 32-bit
// surface.
Surface surface_for_dib(const DibFormat& f, int w, int h) {
  Surface s(w, h, f.bpp <= 8 ? f.bpp : 32);
  if (f.bpp <= 8) s.colors = f.colors;
  s.dib_colors = true;
  return s;
}

// Stored rows are counted from the start of the file order, and bits must point at stored row 0
// even when first is larger. A false result can leave *out partly decoded. The valid array, if
// given, marks in output order which pixels the data really set.
bool decode_dib(const DibFormat& f, const uint8_t* bits, size_t bits_size, int first, int count, Surface* out,
                std::vector<uint8_t>* valid) {
  if (!bits || first < 0 || count < 0 || first + count > f.height) return false;
  *out = surface_for_dib(f, f.width, count);
  if (valid) valid->assign(static_cast<size_t>(f.width) * static_cast<size_t>(count), 1);
  auto out_row = [&](int stored) {
    // Stored row k (from the first stored row) to an output row.
    int k = stored - first;
    // In a bottom-up image the first stored row is the lowest: with count 3, stored rows first to
    // first + 2 go to output rows 2, 1 and 0.
    return f.top_down ? k : count - 1 - k;
  };
  if (f.compression == BI_RLE8 || f.compression == BI_RLE4) {
    // first and count apply to the whole image (bottom-up).
    if (valid) std::fill(valid->begin(), valid->end(), 0);
    size_t size = std::min(bits_size, f.image_size ? f.image_size : bits_size);
    size_t i = 0;
    int x = 0, y = 0;
    bool four = f.compression == BI_RLE4;
    // Pixels outside the image or the wanted rows are dropped, but x still advances, so a long run
    // neither wraps to the next line nor upsets the positions that follow.
    auto put = [&](int v) {
      if (x < f.width && y >= first && y < first + count) {
        int oy = out_row(y);
        out->row(oy)[x] = static_cast<uint32_t>(v);
        if (valid)
          (*valid)[static_cast<size_t>(oy) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] = 1;
      }
      ++x;
    };
    for (;;) {
      if (i >= size) return true;      // no end mark: the data ends the image
      if (i + 2 > size) return false;  // half a record
      uint8_t n = bits[i], c = bits[i + 1];
      i += 2;
      if (n > 0) {
        // An RLE4 run alternates the two halves of its byte, high half first: n = 3 with 0x5A
        // writes 5, 10, 5.
        for (int k = 0; k < n; ++k) put(four ? ((k & 1) ? (c & 15) : (c >> 4)) : c);
        continue;
      }
      if (c == 0) {  // end of line
        x = 0;
        ++y;
        if (y >= f.height) return true;
      } else if (c == 1) {  // end of bitmap
        return true;
      } else if (c == 2) {  // delta: pixels left as they were
        if (i + 2 > size) return false;
        // Skipped pixels keep the surface's initial value and stay 0 in valid, so a caller can
        // leave the destination unchanged there.
        x += bits[i];
        y += bits[i + 1];
        i += 2;
        if (y >= f.height) return true;
      } else {  // absolute run of c pixels, padded to a word
        size_t bytes = four ? (static_cast<size_t>(c) + 1) / 2 : c;
        if (i + bytes > size) return false;
        for (int k = 0; k < c; ++k)
          put(four ? ((k & 1) ? (bits[i + k / 2] & 15) : (bits[i + k / 2] >> 4)) : bits[i + k]);
        // Data is padded to an even length: 3 bytes advance by 4. Just the real bytes were
        // checked, so a missing pad byte at the very end is accepted and the loop then stops on i
        // >= size.
        i += (bytes + 1) & ~static_cast<size_t>(1);
      }
    }
  }
  size_t need = f.stride * static_cast<size_t>(first + count);
  if (need > bits_size) return false;
  // A local width: the rows written could otherwise alias the format, and
  // the loops would reload it per pixel and stay scalar.
  const int w = f.width;
  for (int r = first; r < first + count; ++r) {
    const uint8_t* src = bits + f.stride * static_cast<size_t>(r);
    uint32_t* dst = out->row(out_row(r));
    switch (f.bpp) {
      case 1: {
        int x = 0;
        for (; x + 8 <= w; x += 8) {  // a byte at a time
          const uint32_t byte = src[x >> 3];
          for (int k = 0; k < 8; ++k) dst[x + k] = (byte >> (7 - k)) & 1;
        }
        for (; x < w; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      }
      case 4:
        for (int x = 0; x < w; ++x) dst[x] = (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4);
        break;
      case 8:
        for (int x = 0; x < w; ++x) dst[x] = src[x];
        break;
      case 16:
        // The common 5-5-5 layout skips the general mask code but gives the same values: 22
        // becomes (22 << 3) | (22 >> 2) = 181, as field() does.
        if (f.masks[0] == 0x7C00 && f.masks[1] == 0x03E0 && f.masks[2] == 0x1F) {
          for (int x = 0; x < w; ++x) {
            uint32_t v = rd16(src + 2 * x);
            uint32_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
            dst[x] =
                (((r5 << 3) | (r5 >> 2)) << 16) | (((g5 << 3) | (g5 >> 2)) << 8) | ((b5 << 3) | (b5 >> 2));
          }
        } else {
          for (int x = 0; x < w; ++x) {
            uint32_t v = rd16(src + 2 * x);
            dst[x] = (field(v, f.masks[0]) << 16) | (field(v, f.masks[1]) << 8) | field(v, f.masks[2]);
          }
        }
        break;
      case 24: {
        // One 4-byte load a pixel but for the last, whose fourth byte may
        // lie past the row.
        int x = 0;
        for (; x + 1 < w; ++x) dst[x] = rd32(src + 3 * x) & 0xFFFFFF;
        for (; x < w; ++x)
          dst[x] = (uint32_t(src[3 * x + 2]) << 16) | (uint32_t(src[3 * x + 1]) << 8) | src[3 * x];
        break;
      }
      case 32:
        if (f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF) {
          // The fourth byte is masked off, so whatever is stored there does not reach the surface.
          for (int x = 0; x < w; ++x) dst[x] = rd32(src + 4 * x) & 0xFFFFFF;
        } else {
          for (int x = 0; x < w; ++x) {
            uint32_t v = rd32(src + 4 * x);
            dst[x] = (field(v, f.masks[0]) << 16) | (field(v, f.masks[1]) << 8) | field(v, f.masks[2]);
          }
        }
        break;
    }
  }
  return true;
}

// Writes surface rows y0 up to but not including y1. The direction comes from the top_down
// argument and not from f, and bits points at the start of the whole image, as the position is
// worked out from the surface height.
void encode_rows(const DibFormat& f, const Surface& s, int y0, int y1, uint8_t* bits, bool top_down) {
  // s is in f's own layout for indexed formats (indices), else any format.
  for (int y = y0; y < y1; ++y) {
    int stored = top_down ? y : s.height - 1 - y;
    uint8_t* dst = bits + f.stride * static_cast<size_t>(stored);
    const uint32_t* src = s.row(y);
    switch (f.bpp) {
      case 1:
        // Pixels are ORed into shared bytes, so old contents must be cleared first; this also
        // zeroes the row padding.
        std::memset(dst, 0, f.stride);
        for (int x = 0; x < f.width; ++x)
          if (src[x] & 1) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
      case 4:
        std::memset(dst, 0, f.stride);
        for (int x = 0; x < f.width; ++x)
          dst[x >> 1] |= static_cast<uint8_t>((src[x] & 15) << ((x & 1) ? 0 : 4));
        break;
      case 8:
        for (int x = 0; x < f.width; ++x) dst[x] = static_cast<uint8_t>(src[x]);
        break;
      case 16:
        for (int x = 0; x < f.width; ++x) {
          uint32_t rgb = s.bpp == 16 ? s.to_rgb(src[x]) : src[x];
          uint32_t v;
          // The red mask alone tells 5-5-5 from 5-6-5. When the surface already has the wanted
          // layout the pixel is copied as it is, avoiding a trip through RGB.
          if (s.bpp == 16 && !s.r565 && f.masks[0] == 0x7C00) {
            v = src[x];
          } else if (s.bpp == 16 && s.r565 && f.masks[0] == 0xF800) {
            v = src[x];
          } else {
            uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
            auto put = [](uint32_t c, uint32_t m) {
              int n = bits_of(m);
              // Keeps the top n bits of the channel: 200 in a 5-bit field is 200 >> 3 = 25. An
              // empty mask contributes nothing.
              return n ? ((c >> (8 - std::min(n, 8))) << shift_of(m)) & m : 0u;
            };
            v = put(r, f.masks[0]) | put(g, f.masks[1]) | put(b, f.masks[2]);
          }
          dst[2 * x] = static_cast<uint8_t>(v);
          dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
        for (size_t k = static_cast<size_t>(f.width) * 2; k < f.stride; ++k) dst[k] = 0;
        break;
      case 24:
        for (int x = 0; x < f.width; ++x) {
          uint32_t v = src[x];
          dst[3 * x] = static_cast<uint8_t>(v);
          dst[3 * x + 1] = static_cast<uint8_t>(v >> 8);
          dst[3 * x + 2] = static_cast<uint8_t>(v >> 16);
        }
        for (size_t k = static_cast<size_t>(f.width) * 3; k < f.stride; ++k) dst[k] = 0;
        break;
      case 32:
        for (int x = 0; x < f.width; ++x) {
          uint32_t rgb = src[x];
          uint32_t v = rgb;
          if (f.masks[0] != 0xFF0000 || f.masks[1] != 0xFF00 || f.masks[2] != 0xFF) {
            uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
            auto put = [](uint32_t c, uint32_t m) {
              int n = bits_of(m);
              if (!n) return 0u;
              uint32_t val;
              if (n > 16)  // wider than two copies of the byte: scale it
                val = static_cast<uint32_t>((uint64_t{c} * ((uint64_t{1} << n) - 1) + 127) / 255);
              else
                val = n >= 8 ? (c << (n - 8)) | (n > 8 ? (c >> (16 - n)) : 0) : (c >> (8 - n));
              return (val << shift_of(m)) & m;
            };
            v = put(r, f.masks[0]) | put(g, f.masks[1]) | put(b, f.masks[2]);
          }
          std::memcpy(dst + 4 * x, &v, 4);
        }
        break;
    }
  }
}

}  // namespace win::gdi
