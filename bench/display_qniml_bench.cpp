// img_draw_from with a blend ink and with a quadrilateral onto a 640x480
// bitmap in a device context, beside pixman compositing the same pixels
// with the same operator and transform directly.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/qniml.h"
#include "win/gdi.h"
#include "win/user_testing.h"

using namespace win;

namespace {

constexpr int kW = 640, kH = 480;

// A 32-bit section whose pixels can be written straight through bits. At 4 bytes a pixel the rows
// need no padding, so one index can run over all kW * kH pixels.
struct Section {
  HDC dc{};
  HBITMAP bm{};
  HGDIOBJ old{};
  uint32_t* bits = nullptr;
  explicit Section(uint32_t seed) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = kH;
    info.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(HDC{});
    void* p = nullptr;
    bm = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, HANDLE{}, 0);
    old = SelectObject(dc, bm);
    bits = static_cast<uint32_t*>(p);
    // Unsigned arithmetic wraps, which spreads the values; the mask keeps the top byte zero.
    // Different seeds give the source and the destination different pixels.
    for (int i = 0; i < kW * kH; ++i) bits[i] = (seed * 2654435761u + uint32_t(i) * 40503u) & 0xFFFFFF;
  }
  ~Section() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

bool start() {
  // The static runs the start-up once and keeps its result, so after a failure each benchmark
  // skips instead of trying again.
  static bool ok = [] {
    test::reset_user();
    std::string path = std::string("C:") + Q5_QNIML32;
    std::replace(path.begin(), path.end(), '/', '\\');
    ImStartShort a{};
    ImStartLong b{};
    // The order matters: imStartUp is reached only if the library has loaded.
    return img_load_library(path.c_str()) == 1 && imStartUp(0, 7, &a, &b) != 0;
  }();
  return ok;
}

// Four x values, then four y values: the corners are (40, 30), (600, 10), (620, 470) and (20,
// 450). pixman_direct repeats the same numbers, and the comparison holds only while both agree.
const ImgQuad kQuad{{40, 600, 620, 20}, {30, 10, 470, 450}, IMG_QUAD_SET};

void draw_from(benchmark::State& state, int32_t ink, const ImgOptions* options, const ImgQuad* quad) {
  if (!start()) {
    state.SkipWithError("image library not loaded");
    return;
  }
  Section src(1), dst(2);
  const VokSurface s{3, {src.dc.v, 0, 0}, 0, nullptr}, d{3, {dst.dc.v, 0, 0}, 0, nullptr};
  // The height comes before the width here. The same rectangle serves as source and destination,
  // so the blend case does no scaling.
  const ImRect r{0, 0, kH, kW};
  for (auto _ : state) {
    const int32_t result = img_draw_from(&s, &d, &r, &r, ink, options, quad, nullptr, HRGN{});
    benchmark::DoNotOptimize(result);
  }
  // An item is a pixel, 307,200 per iteration, here and in the pixman runs, so the rates compare
  // directly.
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_QnimlDrawFromBlend(benchmark::State& state) {
  const ImgOptions o{{0, 0, 0, 1}, {255, 255, 255, 1}, 128, 1};
  draw_from(state, 32, &o, nullptr);
}
BENCHMARK(BM_QnimlDrawFromBlend)->Unit(benchmark::kMillisecond);

void BM_QnimlDrawFromQuad(benchmark::State& state) {
  const ImgOptions o{{0, 0, 0, 1}, {255, 255, 255, 1}, 0, 0};
  draw_from(state, 0, &o, &kQuad);
}
BENCHMARK(BM_QnimlDrawFromQuad)->Unit(benchmark::kMillisecond);

// pixman alone: the same pixels, operator, level and transform.
void pixman_direct(benchmark::State& state, bool quad) {
  std::vector<uint32_t> sb(kW * kH), db(kW * kH);
  // The same formula as Section with seed 1, so both sides read the same source colours. The
  // images use these vectors' memory, so the vectors must outlive them.
  for (int i = 0; i < kW * kH; ++i) sb[i] = 0xFF000000u | ((2654435761u + uint32_t(i) * 40503u) & 0xFFFFFF);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, sb.data(), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, db.data(), kW * 4);
  pixman_image_t* mask = nullptr;
  if (quad) {
    // The inverse of the unit square to the quadrilateral, scaled to the source.
    pixman_f_transform q, inv, scale;
    const double x[4] = {40, 600, 620, 20}, y[4] = {30, 10, 470, 450};
    // Both sums are zero for a parallelogram, and the map is then affine. Here both are 40, which
    // gives g of about -0.084 and h of about -0.064, a true perspective.
    const double sx = x[0] - x[1] + x[2] - x[3], sy = y[0] - y[1] + y[2] - y[3];
    const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dy1 = y[1] - y[2], dy2 = y[3] - y[2];
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
    // Maps the unit square to the corners after division by the bottom row: (0, 0) gives (40, 30),
    // and for (1, 0) x is 600(1 + g) / (1 + g) = 600.
    const double m[3][3] = {{x[1] - x[0] + g * x[1], x[3] - x[0] + h * x[3], x[0]},
                            {y[1] - y[0] + g * y[1], y[3] - y[0] + h * y[3], y[0]},
                            {g, h, 1}};
    std::memcpy(q.m, m, sizeof m);
    // pixman transforms lead from destination to source, hence the inverse. It yields unit square
    // coordinates, which the scale then stretches to 640 by 480; the multiplication order applies
    // the inverse first.
    pixman_f_transform_invert(&inv, &q);
    pixman_f_transform_init_scale(&scale, kW, kH);
    pixman_f_transform_multiply(&inv, &scale, &inv);
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &inv);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Without repetition, samples outside the source are transparent, so the destination beyond
    // the quadrilateral is left as it is.
    pixman_image_set_repeat(s, PIXMAN_REPEAT_NONE);
  } else {
    // A solid mask sets the blend level through its alpha: 127 * 65535 / 256 = 32511, just under
    // half.
    const pixman_color_t c{0, 0, 0, uint16_t(127 * 0xFFFF / 256)};
    mask = pixman_image_create_solid_fill(&c);
  }
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(db.data());
  }
  // Only the blend case creates a mask; with the quadrilateral it stays null.
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
void BM_PixmanBlend(benchmark::State& state) {
  pixman_direct(state, false);
}
BENCHMARK(BM_PixmanBlend)->Unit(benchmark::kMillisecond);
void BM_PixmanQuad(benchmark::State& state) {
  pixman_direct(state, true);
}
BENCHMARK(BM_PixmanQuad)->Unit(benchmark::kMillisecond);

}  // namespace
