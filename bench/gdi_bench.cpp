// The drawing layer's transfers beside pixman doing the same work on
// surfaces of the same size, and beside memcpy of the same bytes; the mask
// pair of masked pictures.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "win/gdi.h"
#include "win/user_testing.h"

using namespace win;

namespace {

// Measures fill, copy and stretch throughput of the win drawing functions, and of pixman, memcpy
// or a plain loop for comparison. The benchmarks take their size from kSizes by index, build their
// surfaces before the timed loop, and end in set_bytes, which turns the iteration count into a
// byte total. Dc32 supplies a device context with its own 32-bit bitmap, Pix a pixman image over
// its own pixels, and Dib8 an 8-bit picture with its palette. main resets the win user state
// before the benchmarks run.
struct Size {
  int w, h;
};
// The Arg values in the registrations are indexes into this array, so a new size also needs a new
// Arg.
const Size kSizes[] = {{640, 480}, {1920, 1080}};

// Owns both handles, so a copy would delete them twice. The bitmap is painted white because
// CreateBitmap without data leaves its pixels undefined.
struct Dc32 {
  HDC dc;
  HBITMAP bm;
  Dc32(int w, int h) {
    dc = CreateCompatibleDC(HDC());
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    SelectObject(dc, bm);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~Dc32() {
    // The context goes first: GDI does not delete a bitmap that is still selected into one.
    DeleteDC(dc);
    DeleteObject(bm);
  }
};

// pixman works straight on px and does not own it, so px must not be resized while img exists. The
// destructor releases img before the member px is destroyed.
struct Pix {
  std::vector<uint32_t> px;
  pixman_image_t* img;
  Pix(int w, int h, pixman_format_code_t f = PIXMAN_x8r8g8b8) : px(static_cast<size_t>(w) * h, 0x123456) {
    img = pixman_image_create_bits(f, w, h, px.data(), w * 4);
  }
  ~Pix() { pixman_image_unref(img); }
};

// Counts four bytes per destination pixel whatever the source's size or depth, 1,228,800 per
// iteration at 640x480, so results at one size compare directly. The two passes of mask_pair count
// once.
void set_bytes(benchmark::State& st, const Size& s) {
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * s.w * s.h * 4);
}

// BitBlt SRCCOPY, pixman_blt, memcpy.
void BM_BitBlt_SRCCOPY(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Dc32 a(s.w, s.h), b(s.w, s.h);
  for (auto _ : st) BitBlt(b.dc, 0, 0, s.w, s.h, a.dc, 0, 0, SRCCOPY);
  set_bytes(st, s);
}
void BM_pixman_blt(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Pix a(s.w, s.h), b(s.w, s.h);
  // Strides here are in 32-bit words, hence s.w, whereas pixman_image_create_bits takes bytes.
  for (auto _ : st) pixman_blt(a.px.data(), b.px.data(), s.w, s.w, 32, 32, 0, 0, 0, 0, s.w, s.h);
  set_bytes(st, s);
}
void BM_memcpy(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  std::vector<uint32_t> a(static_cast<size_t>(s.w) * s.h, 1), b(a.size());
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
  set_bytes(st, s);
}

// SRCINVERT beside pixman's plain source composite over the same bytes
// (pixman has no bitwise XOR; OP_SRC reads and writes as much).
void BM_BitBlt_SRCINVERT(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Dc32 a(s.w, s.h), b(s.w, s.h);
  for (auto _ : st) BitBlt(b.dc, 0, 0, s.w, s.h, a.dc, 0, 0, SRCINVERT);
  set_bytes(st, s);
}
void BM_pixman_composite_src(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Pix a(s.w, s.h), b(s.w, s.h);
  for (auto _ : st)
    pixman_image_composite32(PIXMAN_OP_SRC, a.img, nullptr, b.img, 0, 0, 0, 0, 0, 0, s.w, s.h);
  set_bytes(st, s);
}

// An 8x8 pattern brush over the whole surface.
void BM_PatBlt_pattern(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Dc32 d(s.w, s.h), p(8, 8);
  // Fills the tile row by row with distinct colours: i = 10 lands at x 2, y 1 as RGB(40, 245, 10).
  for (int i = 0; i < 64; ++i) SetPixel(p.dc, i % 8, i / 8, RGB(i * 4, 255 - i, i));
  HBRUSH br = CreatePatternBrush(p.bm);
  SelectObject(d.dc, br);
  for (auto _ : st) PatBlt(d.dc, 0, 0, s.w, s.h, PATCOPY);
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(br);
  set_bytes(st, s);
}
void BM_pixman_pattern(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Pix tile(8, 8), d(s.w, s.h);
  // Without repeat, pixman would treat pixels outside the 8x8 tile as transparent.
  pixman_image_set_repeat(tile.img, PIXMAN_REPEAT_NORMAL);
  for (auto _ : st)
    pixman_image_composite32(PIXMAN_OP_SRC, tile.img, nullptr, d.img, 0, 0, 0, 0, 0, 0, s.w, s.h);
  set_bytes(st, s);
}

// Stretching a half-size picture to the whole surface, nearest pixel.
void BM_StretchBlt_COLORONCOLOR(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Dc32 src(s.w / 2, s.h / 2), d(s.w, s.h);
  SetStretchBltMode(d.dc, COLORONCOLOR);
  for (auto _ : st) StretchBlt(d.dc, 0, 0, s.w, s.h, src.dc, 0, 0, s.w / 2, s.h / 2, SRCCOPY);
  set_bytes(st, s);
}
void BM_pixman_scale_nearest(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Pix src(s.w / 2, s.h / 2), d(s.w, s.h);
  pixman_transform_t t;
  // The transform maps destination to source, so doubling the size takes 0.5: destination column
  // 100 reads near source column 50.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(src.img, &t);
  pixman_image_set_filter(src.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : st)
    pixman_image_composite32(PIXMAN_OP_SRC, src.img, nullptr, d.img, 0, 0, 0, 0, 0, 0, s.w, s.h);
  set_bytes(st, s);
}

// Shrinking a double-size picture to the whole surface in the default
// stretch mode (BLACKONWHITE: each pixel ANDs its 2x2 block), beside a
// plain loop giving the same pixels.
void BM_StretchBlt_shrink_default(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Dc32 src(s.w * 2, s.h * 2), d(s.w, s.h);
  // Puts a slanting line of coloured dots, the last at (441, 189), on the white source. No stretch
  // mode is set, which leaves the default.
  for (int i = 0; i < 64; ++i) SetPixel(src.dc, i * 7, i * 3, RGB(i * 4, 255 - i, i));
  for (auto _ : st) StretchBlt(d.dc, 0, 0, s.w, s.h, src.dc, 0, 0, s.w * 2, s.h * 2, SRCCOPY);
  set_bytes(st, s);
}
void BM_loop_shrink_and(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  const size_t sw = static_cast<size_t>(s.w) * 2;
  std::vector<uint32_t> a(sw * static_cast<size_t>(s.h) * 2, 0x123456), b(static_cast<size_t>(s.w) * s.h);
  for (auto _ : st) {
    for (int y = 0; y < s.h; ++y) {
      // r0 and r1 are the two source rows behind row y. At width 640, y = 3 starts r0 at word
      // 7680, row 6, and x = 5 ANDs columns 10 and 11 of rows 6 and 7.
      const uint32_t* r0 = a.data() + sw * static_cast<size_t>(2 * y);
      const uint32_t* r1 = r0 + sw;
      uint32_t* o = b.data() + static_cast<size_t>(s.w) * static_cast<size_t>(y);
      for (int x = 0; x < s.w; ++x) o[x] = r0[2 * x] & r0[2 * x + 1] & r1[2 * x] & r1[2 * x + 1];
    }
    benchmark::DoNotOptimize(b.data());
  }
  set_bytes(st, s);
}

// BitBlt from a 32-bit DIB section (bottom-up, as most are made), beside
// memcpy of the same bytes.
void BM_BitBlt_from_DIB_section(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = s.w;
  hd.biHeight = s.h;
  hd.biPlanes = 1;
  hd.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP sec =
      CreateDIBSection(HDC(), reinterpret_cast<BITMAPINFO*>(&hd), DIB_RGB_COLORS, &bits, HANDLE(), 0);
  std::memset(bits, 0x5A, static_cast<size_t>(s.w) * s.h * 4);
  HDC src = CreateCompatibleDC(HDC());
  SelectObject(src, sec);
  Dc32 d(s.w, s.h);
  for (auto _ : st) BitBlt(d.dc, 0, 0, s.w, s.h, src, 0, 0, SRCCOPY);
  DeleteDC(src);
  DeleteObject(sec);
  set_bytes(st, s);
}

// The two passes of a masked picture over the whole surface: a monochrome
// mask ORed in the text and background colours (SRCPAINT), then the colour
// image ANDed (SRCAND); at its size and enlarged by half, nearest pixel.
// pixman has no bitwise operations to set beside them.
void mask_pair(benchmark::State& st, int num, int den) {
  Size s = kSizes[st.range(0)];
  // Multiplying first keeps the fraction: 640x480 at 2/3 gives 426x320, while 2 / 3 alone would be
  // 0.
  const int sw = s.w * num / den, sh = s.h * num / den;
  Dc32 image(sw, sh), d(s.w, s.h);
  HDC mask = CreateCompatibleDC(HDC());
  HBITMAP mbm = CreateBitmap(sw, sh, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mask, mbm);
  PatBlt(mask, 0, 0, sw, sh, WHITENESS);
  SelectObject(mask, GetStockObject(BLACK_BRUSH));
  Ellipse(mask, 0, 0, sw, sh);
  // A monochrome source paints 0 bits in the text colour and 1 bits in the background colour.
  // Black ORs nothing, so the ellipse keeps the destination; white turns the rest white, and the
  // AND then leaves the image there.
  SetTextColor(d.dc, RGB(0, 0, 0));
  SetBkColor(d.dc, RGB(255, 255, 255));
  SetStretchBltMode(d.dc, COLORONCOLOR);
  for (auto _ : st) {
    StretchBlt(d.dc, 0, 0, s.w, s.h, mask, 0, 0, sw, sh, SRCPAINT);
    StretchBlt(d.dc, 0, 0, s.w, s.h, image.dc, 0, 0, sw, sh, SRCAND);
  }
  SelectObject(mask, old);
  DeleteDC(mask);
  DeleteObject(mbm);
  set_bytes(st, s);
}
void BM_BitBlt_mask_pair(benchmark::State& st) {
  mask_pair(st, 1, 1);
}
void BM_StretchBlt_mask_pair(benchmark::State& st) {
  mask_pair(st, 2, 3);
}

// An 8-bit DIB onto a 32-bit surface.
struct Dib8 {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  // Rows are padded to a multiple of 4 bytes, as a DIB requires: a width of 641 would take 644.
  // The 1024 bytes after the header hold 256 palette entries.
  Dib8(int w, int h) : info(sizeof(BITMAPINFOHEADER) + 1024), bits(static_cast<size_t>((w + 3) & ~3) * h) {
    auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    *hd = BITMAPINFOHEADER{};
    hd->biWidth = w;
    // A negative height makes the rows run from the top down, the order in which BM_pixman_indexed
    // reads the same bits.
    hd->biHeight = -h;
    hd->biBitCount = 8;
    for (int i = 0; i < 256; ++i) {
      // RGBQUAD order is blue, green, red: entry 40 holds 40, 215 and 280 cut to 24.
      RGBQUAD q{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
      std::memcpy(info.data() + sizeof(BITMAPINFOHEADER) + 4 * i, &q, 4);
    }
    std::mt19937 rng(1);
    for (auto& b : bits) b = static_cast<uint8_t>(rng());
  }
};
void BM_StretchDIBits_8bit(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Dc32 d(s.w, s.h);
  Dib8 dib(s.w, s.h);
  for (auto _ : st)
    StretchDIBits(d.dc, 0, 0, s.w, s.h, 0, 0, s.w, s.h, dib.bits.data(),
                  reinterpret_cast<const BITMAPINFO*>(dib.info.data()), DIB_RGB_COLORS, SRCCOPY);
  set_bytes(st, s);
}
void BM_pixman_indexed(benchmark::State& st) {
  Size s = kSizes[st.range(0)];
  Dib8 dib(s.w, s.h);
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_c8, s.w, s.h, reinterpret_cast<uint32_t*>(dib.bits.data()), (s.w + 3) & ~3);
  // pixman keeps the pointer, so the table must outlive src.
  static pixman_indexed_t idx;
  // Packs the palette of Dib8 as alpha, red, green, blue: entry 40 becomes 0xFF18D728.
  for (int i = 0; i < 256; ++i)
    idx.rgba[i] = 0xFF000000u | (uint32_t(i * 7 & 255) << 16) | ((255u - i) << 8) | i;
  pixman_image_set_indexed(src, &idx);
  Pix d(s.w, s.h);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, d.img, 0, 0, 0, 0, 0, 0, s.w, s.h);
  pixman_image_unref(src);
  set_bytes(st, s);
}

BENCHMARK(BM_BitBlt_SRCCOPY)->Arg(0)->Arg(1);
BENCHMARK(BM_pixman_blt)->Arg(0)->Arg(1);
BENCHMARK(BM_memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_BitBlt_SRCINVERT)->Arg(0)->Arg(1);
BENCHMARK(BM_pixman_composite_src)->Arg(0)->Arg(1);
BENCHMARK(BM_PatBlt_pattern)->Arg(0)->Arg(1);
BENCHMARK(BM_pixman_pattern)->Arg(0)->Arg(1);
BENCHMARK(BM_StretchBlt_COLORONCOLOR)->Arg(0)->Arg(1);
BENCHMARK(BM_pixman_scale_nearest)->Arg(0)->Arg(1);
BENCHMARK(BM_StretchBlt_shrink_default)->Arg(0)->Arg(1);
BENCHMARK(BM_loop_shrink_and)->Arg(0)->Arg(1);
BENCHMARK(BM_BitBlt_from_DIB_section)->Arg(0)->Arg(1);
BENCHMARK(BM_BitBlt_mask_pair)->Arg(0)->Arg(1);
BENCHMARK(BM_StretchBlt_mask_pair)->Arg(0)->Arg(1);
BENCHMARK(BM_StretchDIBits_8bit)->Arg(0)->Arg(1);
BENCHMARK(BM_pixman_indexed)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  // BENCHMARK_MAIN has no place for this call ahead of the runs, so main is spelled out.
  win::test::reset_user();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
