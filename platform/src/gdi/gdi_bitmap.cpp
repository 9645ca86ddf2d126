// Device bitmaps, DIBs and DIB sections: creating them, moving pixels
// between DIB bytes and surfaces (GetDIBits, SetDIBits, SetDIBitsToDevice,
// StretchDIBits), bitmap resources and the system bitmaps.
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "gdi/gdi_blit.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_internal.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace win::gdi {

namespace {

HBITMAP new_bitmap(std::shared_ptr<Surface> s) {
  auto o = std::make_unique<Object>();
  o->type = OBJ_BITMAP;
  o->bitmap = std::make_unique<Bitmap>();
  o->bitmap->surface = std::move(s);
  return HBITMAP(add_object(std::move(o)).v);
}

Bitmap* bmp(HBITMAP h) {
  Object* o = object(h);
  return o && o->type == OBJ_BITMAP ? o->bitmap.get() : nullptr;
}

// The format of a DIB section's bytes.
DibFormat section_format(const Bitmap* b) {
  DibFormat f;
  parse_dib(b->header.data(), b->header.size(), DIB_RGB_COLORS, nullptr, &f);
  return f;
}

}  // namespace

HGDIOBJ stock_bitmap() {
  static uint32_t handle = 0;
  if (!handle || !object(HGDIOBJ(handle))) {
    auto o = std::make_unique<Object>();
    o->type = OBJ_BITMAP;
    o->stock = true;
    o->bitmap = std::make_unique<Bitmap>();
    o->bitmap->surface = std::make_shared<Surface>(1, 1, 1);
    o->bitmap->surface->px[0] = 1;
    handle = add_object(std::move(o)).v;
  }
  return HGDIOBJ(handle);
}

void dib_pull(Bitmap* b) {
  if (!b || !b->section || !b->bits) return;
  DibFormat f = section_format(b);
  Surface& s = *b->surface;
  Surface tmp;
  if (!decode_dib(f, b->bits, b->bits_size, 0, f.height, &tmp, nullptr)) return;
  if (s.bpp == 16) {
    // Native words straight from the bytes.
    for (int y = 0; y < f.height; ++y) {
      int stored = f.top_down ? y : f.height - 1 - y;
      const uint8_t* src = b->bits + f.stride * static_cast<size_t>(stored);
      uint32_t* dst = s.row(y);
      for (int x = 0; x < f.width; ++x) dst[x] = static_cast<uint32_t>(src[2 * x] | (src[2 * x + 1] << 8));
    }
    return;
  }
  s.px.swap(tmp.px);
}

void dib_push(Bitmap* b, const RECT& r) {
  if (!b || !b->section || !b->bits) return;
  DibFormat f = section_format(b);
  const Surface& s = *b->surface;
  int y0 = std::max<int>(0, r.top), y1 = std::min<int>(s.height, r.bottom);
  if (y0 >= y1) return;
  encode_rows(f, s, y0, y1, b->bits, f.top_down);
}

HBRUSH dib_pattern_brush(const void* packed, size_t avail, UINT usage) {
  DibFormat f;
  size_t size = 0;
  if (!packed || !parse_packed_dib(packed, avail, usage, nullptr, &f, &size)) return HBRUSH();
  HBITMAP b = bitmap_from_packed_dib(packed, size);
  if (!b) return HBRUSH();
  HBRUSH br = CreatePatternBrush(b);
  DeleteObject(b);
  return br;
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

namespace {

// The surface of a bitmap for reading (a section's bytes pulled first).
Surface* bitmap_surface(Bitmap* b) {
  if (b->section) dib_pull(b);
  return b->surface.get();
}

std::shared_ptr<Surface> display_surface(int w, int h) {
  auto s = std::make_shared<Surface>();
  s->resize(w, h);
  s->dirty = false;
  return s;
}

// The table a DIB of bpp bits gets from GetDIBits for a surface.
std::vector<uint32_t> table_for(const Surface& s, int bpp) {
  if (s.indexed() && s.bpp == bpp) return s.table();
  std::vector<uint32_t> t;
  if (bpp == 1) return {0x000000, 0xFFFFFF};
  if (bpp == 4) {
    Surface vga(1, 1, 4);
    return vga.colors;
  }
  // 8 bits: the display's system palette on a palette device, otherwise
  // the 20 static colours and a 6x6x6 colour cube between them.
  if (s.system_palette) return display().syspal;
  Surface def(1, 1, 8);
  t = def.colors;
  int k = 10;
  for (int r = 0; r < 6 && k < 246; ++r)
    for (int g = 0; g < 6 && k < 246; ++g)
      for (int b = 0; b < 6 && k < 246; ++b)
        t[static_cast<size_t>(k++)] = (r * 51u << 16) | (g * 51u << 8) | (b * 51u);
  return t;
}

// Copies DIB rows into a bitmap's surface.
int set_rows(Dc* d, Bitmap* b, const DibFormat& f, const Surface& src, const std::vector<uint8_t>* valid,
             int start, int lines) {
  Surface* s = bitmap_surface(b);
  // src holds rows [start, start + lines) of the stored order, top first.
  Dc tmp;
  Converter conv(d ? d : &tmp, s, nullptr, &src);
  for (int k = 0; k < lines; ++k) {
    int stored = start + k;
    int y = f.top_down ? stored : f.height - 1 - stored;
    int sy = f.top_down ? k : lines - 1 - k;
    if (y < 0 || y >= s->height) continue;
    uint32_t* dst = s->row(y);
    const uint32_t* row = src.row(sy);
    int n = std::min(s->width, f.width);
    for (int x = 0; x < n; ++x) {
      if (valid && !(*valid)[static_cast<size_t>(sy) * static_cast<size_t>(f.width) + static_cast<size_t>(x)])
        continue;
      dst[x] = conv(row[x]);
    }
  }
  s->mark({0, 0, s->width, s->height});
  if (b->section) dib_push(b, {0, 0, s->width, s->height});
  return lines;
}

// An uncompressed indexed DIB straight onto a direct surface, unstretched,
// with SRCCOPY: each row read through a table of device values. sx and
// top are the source rectangle's left and top row (counted from the top).
bool dib_direct(Dc* d, Surface* ds, const RECT& dr, const DibFormat& f, const uint8_t* bits, int sx,
                int top) {
  if (f.bpp > 8 || f.compression != BI_RGB || ds->indexed()) return false;
  uint32_t lut[256];
  for (size_t i = 0; i < 256; ++i) lut[i] = ds->from_rgb(i < f.colors.size() ? f.colors[i] : 0);
  Region clip = effective_clip(d, ds);
  RECT src_in_dst = rect_offset({0, 0, f.width, f.height}, dr.left - sx, dr.top - top);
  RECT area = rect_intersect(rect_intersect(dr, src_in_dst), {0, 0, ds->width, ds->height});
  RECT t{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, area);
    if (rect_empty(a)) continue;
    for (int y = a.top; y < a.bottom; ++y) {
      int row = y - dr.top + top;
      int stored = f.top_down ? row : f.height - 1 - row;
      const uint8_t* src = bits + f.stride * static_cast<size_t>(stored);
      uint32_t* dst = ds->row(y);
      int x0 = a.left - dr.left + sx;
      if (f.bpp == 8) {
        for (int x = a.left; x < a.right; ++x) dst[x] = lut[src[x0 + (x - a.left)]];
      } else {
        for (int x = a.left; x < a.right; ++x) {
          int i = x0 + (x - a.left);
          uint32_t v = f.bpp == 4 ? ((i & 1) ? (src[i >> 1] & 15) : (src[i >> 1] >> 4))
                                  : (src[i >> 3] >> (7 - (i & 7))) & 1;
          dst[x] = lut[v];
        }
      }
    }
    t = rect_union(t, a);
  }
  touched(d, ds, t);
  return true;
}

// n 32-bit pixels of a DIB's bytes as surface values (the fourth byte
// cleared) into `out`: a surface's row or a section's bytes.
void copy_rgb32(const uint8_t* src, uint8_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i rgb = _mm_set1_epi32(0xFFFFFF);
  for (; i + 4 <= n; i += 4) {
    const size_t at = 4 * static_cast<size_t>(i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)), rgb));
  }
#endif
  for (; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, src + 4 * static_cast<size_t>(i), 4);
    v &= 0xFFFFFFu;
    std::memcpy(out + 4 * static_cast<size_t>(i), &v, 4);
  }
}

// Copies into a section of at least this many bytes go past the caches
// where the processor has 32-byte streaming stores: they would not stay
// there, and the target's lines need not be read in first only to be
// overwritten. Narrower streaming stores gain too little over copy_rgb32
// to be worth a path of their own.
#if defined(__x86_64__) && defined(__GNUC__)
#define Q5_STREAMED_COPY 1
constexpr uint64_t kStreamedCopy = 2u << 20;

bool streamed_copies() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// copy_rgb32 with stores that bypass the caches; the caller fences once
// after the last row.
__attribute__((target("avx2"))) void copy_rgb32_streamed(const uint8_t* src, uint8_t* out, int n) {
  int i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(out + 4 * static_cast<size_t>(i)) & 31) != 0; ++i) {
    uint32_t v;
    std::memcpy(&v, src + 4 * static_cast<size_t>(i), 4);
    v &= 0xFFFFFFu;
    std::memcpy(out + 4 * static_cast<size_t>(i), &v, 4);
  }
  const __m256i rgb = _mm256_set1_epi32(0xFFFFFF);
  for (; i + 16 <= n; i += 16) {
    const size_t at = 4 * static_cast<size_t>(i);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at + 32));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + at), _mm256_and_si256(a, rgb));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + at + 32), _mm256_and_si256(b, rgb));
  }
  copy_rgb32(src + 4 * static_cast<size_t>(i), out + 4 * static_cast<size_t>(i), n - i);
}
#endif

// The same for 24-bit pixels: a 4-byte load for each but the last, whose
// fourth byte may lie past the row.
void copy_rgb24(const uint8_t* src, uint8_t* out, int n) {
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = src + 3 * static_cast<size_t>(i);
    uint32_t v;
    if (i + 1 < n) {
      std::memcpy(&v, p, 4);
      v &= 0xFFFFFFu;
    } else {
      v = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    std::memcpy(out + 4 * static_cast<size_t>(i), &v, 4);
  }
}

// A memory DC's 32-bit DIB section with the usual masks: its surface,
// taken without pulling the section's bytes (the copy below writes the bytes
// only), and the section's layout. None for other targets.
Surface* section_target32(Dc* d, Bitmap** section, DibFormat* layout) {
  if (!d || d->kind != DcKind::Memory) return nullptr;
  Object* o = object(d->st.bitmap);
  if (!o || !o->bitmap || !o->bitmap->section || !o->bitmap->bits || o->bitmap->section_bits != 32)
    return nullptr;
  Bitmap* b = o->bitmap.get();
  Surface* s = b->surface.get();
  DibFormat f;
  if (!s || s->bpp != 32 || s->indexed() ||
      !parse_dib(b->header.data(), b->header.size(), DIB_RGB_COLORS, nullptr, &f) || f.bpp != 32 ||
      f.masks[0] != 0xFF0000 || f.masks[1] != 0xFF00 || f.masks[2] != 0xFF || f.width != s->width ||
      f.height != s->height || f.stride * static_cast<size_t>(f.height) > b->bits_size)
    return nullptr;
  *section = b;
  *layout = f;
  return s;
}

// An unstretched copy of 24- or 32-bit pixels in the usual layout, read
// from the bits in one pass and converted as the general path's decoding and copy
// would leave them (so with the fast transfers only). top: the source row,
// top first, that lands on dr.top. With a section (its surface not pulled)
// the pixels go to its bytes only, and the rows touched end as a push of
// the pulled surface would leave them: every fourth byte 0. Its surface is
// left behind: whatever reads or draws on it pulls it from the bytes
// first.
bool dib_direct_rgb(Dc* d, Surface* ds, const RECT& dr, const DibFormat& f, const uint8_t* bits, int sx,
                    int top, Bitmap* section = nullptr, const DibFormat* layout = nullptr) {
  const bool rgb32 = f.bpp == 32 && (f.compression == BI_RGB || f.compression == BI_BITFIELDS) &&
                     f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF;
  const bool rgb24 = f.bpp == 24 && f.compression == BI_RGB;
  if (!blit_fast_paths_on() || (!rgb32 && !rgb24)) return false;
  const size_t bytes = rgb32 ? 4 : 3;
  auto copy = rgb32 ? copy_rgb32 : copy_rgb24;
  const Surface pixels = surface_for_dib(f, 1, 1);
  const Converter conv(d, ds, nullptr, &pixels);
  if (section && !conv.identity()) return false;
  Region clip = effective_clip(d, ds);
  RECT src_in_dst = rect_offset({0, 0, f.width, f.height}, dr.left - sx, dr.top - top);
  RECT area = rect_intersect(rect_intersect(dr, src_in_dst), {0, 0, ds->width, ds->height});
#if defined(Q5_STREAMED_COPY)
  const bool streamed =
      section && rgb32 && !rect_empty(area) &&
      uint64_t(area.right - area.left) * uint64_t(area.bottom - area.top) * 4 >= kStreamedCopy &&
      streamed_copies();
  if (streamed) copy = copy_rgb32_streamed;
#endif
  std::vector<uint32_t> line;
  if (!conv.identity() && !rect_empty(area)) line.resize(static_cast<size_t>(area.right - area.left));
  // What the copy counts as drawn: the clipped target, where the source
  // reaches or not (as the general path's copy counts it).
  const RECT target_r = rect_intersect(dr, {0, 0, ds->width, ds->height});
  RECT t{};
  for (const RECT& c : clip.rects) {
    t = rect_union(t, rect_intersect(c, target_r));
    RECT a = rect_intersect(c, area);
    if (rect_empty(a)) continue;
    const int n = a.right - a.left;
    for (int y = a.top; y < a.bottom; ++y) {
      const int row = y - dr.top + top;
      const int stored = f.top_down ? row : f.height - 1 - row;
      const uint8_t* src =
          bits + f.stride * static_cast<size_t>(stored) + bytes * static_cast<size_t>(a.left - dr.left + sx);
      uint32_t* dst = ds->row(y) + a.left;
      if (section) {
        const int at = layout->top_down ? y : layout->height - 1 - y;
        copy(src, section->bits + layout->stride * static_cast<size_t>(at) + 4 * static_cast<size_t>(a.left),
             n);
        continue;
      }
      copy(src, reinterpret_cast<uint8_t*>(conv.identity() ? dst : line.data()), n);
      if (!conv.identity()) conv.run(line.data(), n, dst);
    }
  }
#if defined(Q5_STREAMED_COPY)
  if (streamed) _mm_sfence();
#endif
  if (!section) {
    touched(d, ds, t);
    return true;
  }
  if (rect_empty(t)) return true;
  ds->mark(t);
  // The pixels just copied have theirs already: with one clip rectangle
  // that the picture covers, those are all of t.
  const RECT only = clip.rects.size() == 1 ? rect_intersect(clip.rects[0], area) : RECT{};
  const bool covered =
      only.left == t.left && only.top == t.top && only.right == t.right && only.bottom == t.bottom;
  for (int y = t.top; y < t.bottom; ++y) {
    const int at = layout->top_down ? y : layout->height - 1 - y;
    uint8_t* p = section->bits + layout->stride * static_cast<size_t>(at);
    for (int x = 0; x < layout->width; ++x) {
      if (covered && x == t.left) x = t.right;
      if (x < layout->width) p[4 * static_cast<size_t>(x) + 3] = 0;
    }
  }
  return true;
}

// The direct copy onto the DC's target: a 32-bit section's bytes without
// their round trip through its surface, else the surface.
bool direct_rgb_to_dc(Dc* d, const RECT& dr, const DibFormat& f, const uint8_t* bits, int sx, int top) {
  Bitmap* section = nullptr;
  DibFormat layout;
  if (Surface* s = section_target32(d, &section, &layout)) {
    // A picture read from the section's own bytes would meet rows already
    // written: it goes through the surface, read whole before the push.
    const auto from = reinterpret_cast<uintptr_t>(bits), own = reinterpret_cast<uintptr_t>(section->bits);
    const bool overlaps =
        from < own + section->bits_size && own < from + f.stride * static_cast<size_t>(f.height);
    if (!overlaps && dib_direct_rgb(d, s, dr, f, bits, sx, top, section, &layout)) return true;
  }
  Surface* ds = target(d);
  return ds && dib_direct_rgb(d, ds, dr, f, bits, sx, top);
}

}  // namespace

DWORD dib_image_size(const BITMAPINFOHEADER* h) {
  if (!h || h->biWidth <= 0 || h->biHeight == 0) return 0;
  if (h->biCompression == BI_RLE8 || h->biCompression == BI_RLE4) return h->biSizeImage;
  LONG hh = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  return static_cast<DWORD>(dib_stride(h->biWidth, h->biBitCount) * static_cast<size_t>(hh));
}

int dib_colors_size(const BITMAPINFOHEADER* h, UINT usage, size_t avail) {
  DibFormat f;
  if (!h || !parse_dib(h, avail, usage, nullptr, &f)) return -1;
  return static_cast<int>(f.header_size - h->biSize);
}

HBITMAP CreateBitmap(int cx, int cy, UINT planes, UINT bits, const void* data) {
  if (cx < 0 || cy < 0 || planes != 1 || cx > 32767 || cy > 32767) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HBITMAP();
  }
  if (cx == 0 || cy == 0) return HBITMAP(stock_bitmap().v);
  int depth = bits <= 1 ? 1 : static_cast<int>(bits);
  std::shared_ptr<Surface> s;
  if (depth == 1) {
    s = std::make_shared<Surface>(cx, cy, 1);
  } else if (depth == display().bits || (depth >= 24 && display().bits >= 24)) {
    s = display_surface(cx, cy);
  } else if (depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32) {
    s = std::make_shared<Surface>(cx, cy, depth);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HBITMAP();
  }
  HBITMAP h = new_bitmap(s);
  if (data) SetBitmapBits(h, static_cast<DWORD>(((cx * depth + 15) / 16) * 2 * cy), data);
  return h;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return HBITMAP();
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC h, int cx, int cy) {
  Dc* d = dc(h);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HBITMAP();
  }
  // Negative heights (a top-down request) count by their size.
  if (cy < 0) cy = -cy;
  if (cx < 0 || cx > 32767 || cy > 32767) return HBITMAP();
  if (cx == 0 || cy == 0) return HBITMAP(stock_bitmap().v);
  if (d->kind == DcKind::Memory) {
    Surface* s = target(d);
    if (s && (s->bpp == 1 || (s->dib && s->bpp != display().bits))) {
      auto ns = std::make_shared<Surface>(cx, cy, s->bpp);
      ns->colors = s->colors;
      ns->r565 = s->r565;
      return new_bitmap(ns);
    }
  }
  return new_bitmap(display_surface(cx, cy));
}

HBITMAP CreateDiscardableBitmap(HDC h, int cx, int cy) {
  HBITMAP b = CreateCompatibleBitmap(h, cx, cy);
  if (Bitmap* p = bmp(b)) p->discardable = true;
  return b;
}

LONG GetBitmapBits(HBITMAP h, LONG size, void* out) {
  Bitmap* b = bmp(h);
  if (!b || size < 0) return 0;
  Surface* s = bitmap_surface(b);
  int bpp = s->bpp == 24 ? 32 : s->bpp;
  size_t stride = static_cast<size_t>(((s->width * bpp + 15) / 16) * 2);
  size_t total = stride * static_cast<size_t>(s->height);
  if (!out) return static_cast<LONG>(total);
  size_t n = std::min(total, static_cast<size_t>(size));
  std::vector<uint8_t> buf(total, 0);
  for (int y = 0; y < s->height; ++y) {
    uint8_t* row = buf.data() + stride * static_cast<size_t>(y);
    const uint32_t* src = s->row(y);
    for (int x = 0; x < s->width; ++x) {
      uint32_t v = src[x];
      switch (bpp) {
        case 1:
          if (v & 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          break;
        case 4:
          row[x >> 1] |= static_cast<uint8_t>((v & 15) << ((x & 1) ? 0 : 4));
          break;
        case 8:
          row[x] = static_cast<uint8_t>(v);
          break;
        case 16:
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        default:
          std::memcpy(row + 4 * x, &v, 4);
          break;
      }
    }
  }
  std::memcpy(out, buf.data(), n);
  return static_cast<LONG>(n);
}

LONG SetBitmapBits(HBITMAP h, DWORD size, const void* bits) {
  Bitmap* b = bmp(h);
  if (!b || !bits) return 0;
  Surface* s = bitmap_surface(b);
  int bpp = s->bpp == 24 ? 32 : s->bpp;
  size_t stride = static_cast<size_t>(((s->width * bpp + 15) / 16) * 2);
  const uint8_t* p = static_cast<const uint8_t*>(bits);
  int rows =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(s->height), size / std::max<size_t>(1, stride)));
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = p + stride * static_cast<size_t>(y);
    uint32_t* dst = s->row(y);
    for (int x = 0; x < s->width; ++x) {
      switch (bpp) {
        case 1:
          dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        case 4:
          dst[x] = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
          break;
        case 8:
          dst[x] = row[x];
          break;
        case 16:
          dst[x] = static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
          break;
        default: {
          uint32_t v;
          std::memcpy(&v, row + 4 * x, 4);
          dst[x] = v & 0xFFFFFF;
        }
      }
    }
  }
  s->mark({0, 0, s->width, s->height});
  if (b->section) dib_push(b, {0, 0, s->width, s->height});
  return static_cast<LONG>(stride * static_cast<size_t>(rows));
}

BOOL GetBitmapDimensionEx(HBITMAP h, SIZE* out) {
  if (!bmp(h) || !out) return FALSE;
  *out = {};
  return TRUE;
}

DWORD bitmap_memory_size(HGDIOBJ h) {
  const Bitmap* b = bmp(HBITMAP(h.v));
  if (!b || !b->surface) return 0;
  const uint64_t n = uint64_t{b->surface->px.size()} * sizeof(uint32_t) + (b->section ? b->bits_size : 0);
  return static_cast<DWORD>(std::min<uint64_t>(n, 0xFFFFFFFFu));
}

DWORD device_bitmap_memory_size(int cx, int cy) {
  if (cx <= 0 || cy <= 0) return 0;
  const uint64_t n = uint64_t{static_cast<uint32_t>(cx)} * static_cast<uint32_t>(cy) * sizeof(uint32_t);
  return static_cast<DWORD>(std::min<uint64_t>(n, 0xFFFFFFFFu));
}

HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header) return HBITMAP();
  LONG w = header->biWidth, hh = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (header->biSize == 12) {
    const BITMAPCOREHEADER* c = reinterpret_cast<const BITMAPCOREHEADER*>(header);
    w = c->bcWidth;
    hh = c->bcHeight;
  }
  // A mono DIB with a black-and-white table makes a mono bitmap; any other
  // makes one for the display.
  HBITMAP b;
  DibFormat f;
  bool mono = false;
  if (info && parse_dib(info, 0x7FFFFFFF, usage, dc(h), &f) && f.bpp == 1 && f.colors.size() >= 2 &&
      ((f.colors[0] == 0 && f.colors[1] == 0xFFFFFF) || (f.colors[0] == 0xFFFFFF && f.colors[1] == 0)))
    mono = true;
  if (mono)
    b = CreateBitmap(w, hh, 1, 1, nullptr);
  else
    b = h ? CreateCompatibleBitmap(h, w, hh) : new_bitmap(display_surface(w, hh));
  if (Dc* d = dc(h); d && d->kind == DcKind::Memory && !mono) {
    // A memory DC with its mono default still gives a display bitmap here.
    Bitmap* p = bmp(b);
    if (p && p->surface->bpp == 1) p->surface = display_surface(w, hh);
  }
  if (!b) return HBITMAP();
  if ((init & CBM_INIT) && bits && info) {
    if (!SetDIBits(h, b, 0, static_cast<UINT>(f.height ? f.height : hh), bits, info, usage)) {
      DeleteObject(b);
      return HBITMAP();
    }
  }
  return b;
}

HBITMAP CreateDIBSection(HDC h, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  DibFormat f;
  if (!info || !parse_dib(info, 0x7FFFFFFF, usage, dc(h), &f) || f.compression == BI_RLE8 ||
      f.compression == BI_RLE4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HBITMAP();
  }
  // The section's own header with an RGB table (palette indices resolved).
  BITMAPINFOHEADER hd{};
  hd.biWidth = f.width;
  hd.biHeight = f.top_down ? -f.height : f.height;
  hd.biBitCount = static_cast<WORD>(f.bpp);
  bool fields = f.bpp == 16 || f.bpp == 32;
  hd.biCompression = fields ? BI_BITFIELDS : BI_RGB;
  hd.biSizeImage = static_cast<DWORD>(f.image_size);
  std::vector<uint8_t> header(sizeof hd);
  std::memcpy(header.data(), &hd, sizeof hd);
  if (fields)
    for (uint32_t m : f.masks)
      for (int k = 0; k < 4; ++k) header.push_back(static_cast<uint8_t>(m >> (8 * k)));
  for (uint32_t c : f.colors) header.insert(header.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  std::shared_ptr<Surface> s;
  if (f.bpp <= 8) {
    s = std::make_shared<Surface>(f.width, f.height, f.bpp);
    s->colors = f.colors;
    s->dib_colors = true;
  } else if (f.bpp == 16 && (f.masks[0] == 0x7C00 || f.masks[0] == 0xF800) && f.masks[2] == 0x1F) {
    s = std::make_shared<Surface>(f.width, f.height, 16);
    s->r565 = f.masks[0] == 0xF800;
  } else {
    s = std::make_shared<Surface>(f.width, f.height, 32);
  }
  HBITMAP b = new_bitmap(s);
  Bitmap* p = bmp(b);
  p->section = true;
  p->header = std::move(header);
  p->bits_size = f.image_size;
  // Held in a movable block so the bytes outlive nothing but the bitmap.
  p->bits = static_cast<uint8_t*>(std::calloc(f.image_size ? f.image_size : 1, 1));
  p->top_down = f.top_down;
  p->section_bits = f.bpp;
  s->dib = p;
  std::fill(s->px.begin(), s->px.end(), 0u);
  if (bits) *bits = p->bits;
  return b;
}

int GetDIBits(HDC h, HBITMAP hb, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  Bitmap* b = bmp(hb);
  if (!b || !info) return 0;
  Surface* s = bitmap_surface(b);
  BITMAPINFOHEADER& hd = info->bmiHeader;
  if (hd.biSize < 12) return 0;
  if (hd.biSize == 12) {
    BITMAPCOREHEADER* c = reinterpret_cast<BITMAPCOREHEADER*>(info);
    if (!bits && c->bcBitCount == 0) {
      c->bcWidth = static_cast<WORD>(s->width);
      c->bcHeight = static_cast<WORD>(s->height);
      c->bcPlanes = 1;
      c->bcBitCount = static_cast<WORD>(s->bpp);
      return 1;
    }
    return 0;  // core headers are read, never written beyond that
  }
  if (hd.biSize < 40) return 0;
  if (hd.biBitCount == 0) {
    // The first call: the bitmap's own header, no colours.
    hd.biWidth = s->width;
    hd.biHeight = s->height;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(s->bpp == 24 ? 32 : s->bpp);
    hd.biCompression = hd.biBitCount == 16 ? BI_BITFIELDS : BI_RGB;
    hd.biSizeImage = dib_image_size(&hd);
    hd.biClrUsed = 0;
    hd.biClrImportant = 0;
    if (!bits) {
      if (hd.biCompression == BI_BITFIELDS) {
        uint32_t* m = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(info) + hd.biSize);
        m[0] = s->r565 ? 0xF800 : 0x7C00;
        m[1] = s->r565 ? 0x07E0 : 0x03E0;
        m[2] = 0x1F;
      }
      return 1;
    }
  }
  int bpp = hd.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (hd.biCompression != BI_RGB && hd.biCompression != BI_BITFIELDS) return 0;
  if (hd.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32) return 0;
  if (hd.biWidth <= 0 || hd.biHeight == 0) {
    hd.biWidth = s->width;
    hd.biHeight = s->height;
  }
  bool top_down = hd.biHeight < 0;
  int height = top_down ? -hd.biHeight : hd.biHeight;
  hd.biSizeImage = static_cast<DWORD>(dib_stride(hd.biWidth, bpp) * static_cast<size_t>(height));
  uint8_t* table = reinterpret_cast<uint8_t*>(info) + hd.biSize;
  DibFormat f;
  f.width = hd.biWidth;
  f.height = height;
  f.top_down = top_down;
  f.bpp = bpp;
  f.stride = dib_stride(f.width, bpp);
  if (bpp == 16) {
    bool fields = hd.biCompression == BI_BITFIELDS;
    uint32_t* m = reinterpret_cast<uint32_t*>(table);
    if (fields && bits && (m[0] | m[1] | m[2])) {
      f.masks[0] = m[0];
      f.masks[1] = m[1];
      f.masks[2] = m[2];
    } else {
      bool r565 = fields && s->bpp == 16 && s->r565;
      f.masks[0] = r565 ? 0xF800 : 0x7C00;
      f.masks[1] = r565 ? 0x07E0 : 0x03E0;
      f.masks[2] = 0x1F;
      if (fields) {
        m[0] = f.masks[0];
        m[1] = f.masks[1];
        m[2] = f.masks[2];
      }
    }
  } else if (bpp == 32) {
    f.masks[0] = 0xFF0000;
    f.masks[1] = 0xFF00;
    f.masks[2] = 0xFF;
    if (hd.biCompression == BI_BITFIELDS) {
      uint32_t* m = reinterpret_cast<uint32_t*>(table);
      m[0] = f.masks[0];
      m[1] = f.masks[1];
      m[2] = f.masks[2];
    }
  }
  std::vector<uint32_t> colors;
  if (bpp <= 8) {
    colors = table_for(*s, bpp);
    colors.resize(1u << bpp, 0);
    if (usage == DIB_PAL_COLORS) {
      uint16_t* w = reinterpret_cast<uint16_t*>(table);
      for (size_t i = 0; i < colors.size(); ++i) w[i] = static_cast<uint16_t>(i);
    } else {
      RGBQUAD* q = reinterpret_cast<RGBQUAD*>(table);
      for (size_t i = 0; i < colors.size(); ++i)
        q[i] = {static_cast<BYTE>(colors[i]), static_cast<BYTE>(colors[i] >> 8),
                static_cast<BYTE>(colors[i] >> 16), 0};
    }
    hd.biClrUsed = 0;
  }
  if (!bits) return 1;
  if (start >= static_cast<UINT>(height)) return 0;
  int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(height) - start));
  // The bitmap's pixels in the DIB's format, top row first.
  Surface conv(f.width, height, bpp <= 8 ? bpp : 32);
  if (bpp <= 8) conv.colors = colors;
  Dc tmp;
  Dc* d = dc(h) ? dc(h) : &tmp;
  Converter cv(d, &conv, nullptr, s);
  bool same_table = s->indexed() && bpp == s->bpp && colors == s->table();
  for (int y = 0; y < std::min(height, s->height); ++y) {
    const uint32_t* src = s->row(y);
    uint32_t* dst = conv.row(y);
    for (int x = 0; x < std::min(f.width, s->width); ++x) {
      uint32_t v = src[x];
      if (same_table)
        dst[x] = v;
      else if (bpp <= 8)
        dst[x] = static_cast<uint32_t>(
            nearest_index(colors.data(), static_cast<int>(colors.size()), s->to_rgb(v)));
      else
        dst[x] = s->to_rgb(v);
    }
  }
  (void)cv;
  // Stored rows [start, start + count).
  std::vector<uint8_t> all(f.stride * static_cast<size_t>(height));
  encode_rows(f, conv, 0, height, all.data(), top_down);
  std::memcpy(bits, all.data() + f.stride * start, f.stride * static_cast<size_t>(count));
  return count;
}

int SetDIBits(HDC h, HBITMAP hb, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
  Bitmap* b = bmp(hb);
  if (!b || !bits || !info) return 0;
  DibFormat f;
  Dc* d = dc(h);
  if (!parse_dib(info, 0x7FFFFFFF, usage, d, &f)) return 0;
  bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
  if (rle) {
    start = 0;
    lines = static_cast<UINT>(f.height);
  }
  if (start >= static_cast<UINT>(f.height)) return 0;
  int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(f.height) - start));
  Surface src;
  std::vector<uint8_t> valid;
  // The bits hold the rows being set: for an uncompressed DIB those from
  // start on, so they are read as a DIB of count rows.
  DibFormat part = f;
  if (!rle) part.height = count;
  if (!decode_dib(part, static_cast<const uint8_t*>(bits),
                  rle ? (f.image_size ? f.image_size : 0x7FFFFFFF) : f.stride * static_cast<size_t>(count), 0,
                  count, &src, rle ? &valid : nullptr))
    return 0;
  // Rows of the part, top first, are stored rows start .. start+count-1.
  return set_rows(d, b, f, src, rle ? &valid : nullptr, static_cast<int>(start), count);
}

int SetDIBitsToDevice(HDC h, int x, int y, DWORD cx, DWORD cy, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  Dc* d = dc(h);
  if (!d || !bits || !info) return 0;
  DibFormat f;
  if (!parse_dib(info, 0x7FFFFFFF, usage, d, &f)) return 0;
  bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
  if (rle) {
    start = 0;
    lines = static_cast<UINT>(f.height);
  }
  if (start >= static_cast<UINT>(f.height) || lines == 0) return 0;
  int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(f.height) - start));
  // A size past an int's range, read as negative by the rectangles below,
  // takes the general path as every other depth does.
  if (!rle && start == 0 && count == f.height && (f.bpp == 32 || f.bpp == 24) && cx <= 0x7FFFFFFFu &&
      cy <= 0x7FFFFFFFu) {
    // The whole picture: 24- and 32-bit pixels go to the target without a
    // decoded copy.
    const int top = f.top_down ? sy : f.height - sy - static_cast<int>(cy);
    POINT a = lp_to_dp(d, {x, y});
    RECT dr = rect_offset({a.x, a.y, a.x + static_cast<LONG>(cx), a.y + static_cast<LONG>(cy)}, d->dc_org.x,
                          d->dc_org.y);
    if (direct_rgb_to_dc(d, dr, f, static_cast<const uint8_t*>(bits), sx, top)) return count;
  }
  DibFormat part = f;
  if (!rle) part.height = count;
  Surface src;
  std::vector<uint8_t> valid;
  if (!decode_dib(part, static_cast<const uint8_t*>(bits),
                  rle ? (f.image_size ? f.image_size : 0x7FFFFFFF) : f.stride * static_cast<size_t>(count), 0,
                  count, &src, rle ? &valid : nullptr))
    return 0;
  Surface* ds = target(d);
  if (!ds) return count;
  // Source coordinates: x from the left, y from the first stored row (the
  // bottom of a bottom-up DIB). The band holds stored rows start..start+count.
  int src_top;  // in src's rows (top first) of the source rectangle's top
  if (f.top_down)
    src_top = sy - static_cast<int>(start);
  else
    src_top = (static_cast<int>(start) + count - 1) - (sy + static_cast<int>(cy) - 1);
  POINT a = lp_to_dp(d, {x, y});
  RECT dr = rect_offset({a.x, a.y, a.x + static_cast<LONG>(cx), a.y + static_cast<LONG>(cy)}, d->dc_org.x,
                        d->dc_org.y);
  RECT sr{sx, src_top, sx + static_cast<LONG>(cx), src_top + static_cast<LONG>(cy)};
  blit(d, ds, dr, &src, nullptr, sr, 0xCC, nullptr, rle ? &valid : nullptr);
  return count;
}

int StretchDIBits(HDC h, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  Dc* d = dc(h);
  if (!d || !info) return 0;
  DibFormat f;
  if (!parse_dib(info, 0x7FFFFFFF, usage, d, &f)) return 0;
  if (d->kind == DcKind::Meta)
    return meta_stretch_dib(d, x, y, cx, cy, sx, sy, scx, scy, bits, info, usage, rop, f);
  uint32_t idx = (rop >> 16) & 0xFF;
  if (!bits && rop_uses_source(idx)) return 0;
  bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
  if (idx == 0xCC && bits && !rle && cx == scx && cy == scy && cx > 0 && cy > 0 &&
      d->st.map_mode == MM_TEXT) {
    POINT a = lp_to_dp(d, {x, y});
    RECT dr = rect_offset({a.x, a.y, a.x + cx, a.y + cy}, d->dc_org.x, d->dc_org.y);
    int top = f.top_down ? sy : f.height - sy - scy;
    if (f.bpp == 32 || f.bpp == 24) {
      if (direct_rgb_to_dc(d, dr, f, static_cast<const uint8_t*>(bits), sx, top)) return f.height;
    } else if (Surface* ds = target(d)) {
      if (dib_direct(d, ds, dr, f, static_cast<const uint8_t*>(bits), sx, top)) return f.height;
    }
  }
  Surface src;
  std::vector<uint8_t> valid;
  if (bits &&
      !decode_dib(f, static_cast<const uint8_t*>(bits),
                  rle ? (f.image_size ? f.image_size : 0x7FFFFFFF) : f.stride * static_cast<size_t>(f.height),
                  0, f.height, &src, rle ? &valid : nullptr))
    return 0;
  Surface* ds = target(d);
  if (!ds) return f.height;
  POINT a = lp_to_dp(d, {x, y}), b = lp_to_dp(d, {x + cx, y + cy});
  RECT dr = rect_offset({a.x, a.y, b.x, b.y}, d->dc_org.x, d->dc_org.y);
  // The source rectangle from the first stored row; src is top row first.
  RECT sr;
  if (f.top_down) {
    sr = {sx, sy, sx + scx, sy + scy};
  } else {
    int top = f.height - sy - scy;
    sr = {sx, top, sx + scx, top + scy};
    if (scy < 0) sr = {sx, f.height - sy, sx + scx, f.height - sy - scy};
  }
  Pattern p;
  if (rop_uses_pattern(idx)) p = realize_brush(d, ds, d->st.brush);
  blit(d, ds, dr, bits ? &src : nullptr, nullptr, sr, idx, &p, rle ? &valid : nullptr);
  return f.height;
}

UINT GetDIBColorTable(HDC h, UINT start, UINT count, RGBQUAD* out) {
  Dc* d = dc(h);
  if (!d || !out) return 0;
  Object* o = object(d->st.bitmap);
  if (!o || !o->bitmap || !o->bitmap->section) return 0;
  Surface* s = o->bitmap->surface.get();
  if (!s->indexed()) return 0;
  UINT n = 0;
  for (UINT i = start; i < s->colors.size() && n < count; ++i, ++n)
    out[n] = {static_cast<BYTE>(s->colors[i]), static_cast<BYTE>(s->colors[i] >> 8),
              static_cast<BYTE>(s->colors[i] >> 16), 0};
  return n;
}

UINT SetDIBColorTable(HDC h, UINT start, UINT count, const RGBQUAD* in) {
  Dc* d = dc(h);
  if (!d || !in) return 0;
  Object* o = object(d->st.bitmap);
  if (!o || !o->bitmap || !o->bitmap->section) return 0;
  Bitmap* b = o->bitmap.get();
  Surface* s = b->surface.get();
  if (!s->indexed()) return 0;
  UINT n = 0;
  size_t table_off = sizeof(BITMAPINFOHEADER);
  for (UINT i = start; i < s->colors.size() && n < count; ++i, ++n) {
    const RGBQUAD& q = in[n];
    s->colors[i] = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    uint8_t* e = b->header.data() + table_off + 4 * i;
    e[0] = q.rgbBlue;
    e[1] = q.rgbGreen;
    e[2] = q.rgbRed;
    e[3] = 0;
  }
  return n;
}

HBRUSH CreateDIBPatternBrushPt(const void* packed, UINT usage) {
  // The caller vouches for the bytes the header claims.
  return dib_pattern_brush(packed, 0x7FFFFFFF, usage);
}

HBITMAP bitmap_from_packed_dib(const void* packed, size_t size) {
  DibFormat f;
  if (!packed || !parse_dib(packed, size, DIB_RGB_COLORS, nullptr, &f)) return HBITMAP();
  const uint8_t* bits = static_cast<const uint8_t*>(packed) + f.header_size;
  size_t avail = size - f.header_size;
  Surface src;
  std::vector<uint8_t> valid;
  bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
  if (!decode_dib(f, bits, avail, 0, f.height, &src, rle ? &valid : nullptr)) return HBITMAP();
  bool mono = f.bpp == 1 && f.colors.size() >= 2 && f.colors[0] == 0 && f.colors[1] == 0xFFFFFF;
  HBITMAP b =
      mono ? CreateBitmap(f.width, f.height, 1, 1, nullptr) : new_bitmap(display_surface(f.width, f.height));
  Bitmap* p = bmp(b);
  if (!p) return HBITMAP();
  Surface* s = p->surface.get();
  Dc tmp;
  Converter cv(&tmp, s, nullptr, &src);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x);
      if (rle && !valid[i]) continue;
      s->row(y)[x] = cv(src.row(y)[x]);
    }
  return b;
}

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
  if (!module && IS_INTRESOURCE(name))
    return system_bitmap(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
  HRSRC r = FindResourceA(module, name, MAKEINTRESOURCE(2));
  if (!r) return HBITMAP();
  HGLOBAL g = LoadResource(module, r);
  const void* p = LockResource(g);
  DWORD size = SizeofResource(module, r);
  if (!p) return HBITMAP();
  return bitmap_from_packed_dib(p, size);
}

}  // namespace win
