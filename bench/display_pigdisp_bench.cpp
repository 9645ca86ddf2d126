// A running display of 50 stored pictures (each a masked bitmap kept in a
// record of its own, stretched to 1.5 times its size, and a text item) on a
// 1024 by 768 surface: redrawn cold (every bitmap fetched and stretched) and
// from the cached device bitmaps, as frames per second, beside one
// full-screen blit of the surface.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "display/pigdisp.h"
#include "frame/cache.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;
// The record file, the picture writer and the record ids all use this slot, so they have to change
// together.
constexpr int kSlot = 21;
constexpr int kW = 1024, kH = 768, kPictures = 50;

// A 32-bit memory bitmap selected into its own device context. The destructor puts the old bitmap
// back first, because GDI does not delete a bitmap that is still selected.
struct Surface {
  win::HDC dc;
  win::HBITMAP bm;
  win::HGDIOBJ old;
  Surface() {
    dc = win::CreateCompatibleDC(win::HDC());
    bm = win::CreateBitmap(kW, kH, 1, 32, nullptr);
    old = win::SelectObject(dc, bm);
    win::PatBlt(dc, 0, 0, kW, kH, 0x00FF0062);  // white
  }
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bm);
  }
};

// A 24-bit image has no palette, so its pixels follow the 40 header bytes directly. The seed
// shifts the byte pattern, which gives neighbouring pictures different pixels.
win::HGLOBAL image(int seed) {
  const int w = 64, h = 48;
  uint32_t stride = dib_row_bytes(w, 24);
  win::HGLOBAL b = mem_alloc(40 + stride * h, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader hd{40, w, h, 1, 24, 0, 0, 0, 0, 0, 0};
  std::memcpy(p, &hd, 40);
  for (uint32_t i = 0; i < stride * h; ++i) p[40 + i] = static_cast<uint8_t>(i * 7 + seed * 31);
  mem_unlock(b);
  return b;
}

win::HGLOBAL mask() {
  const int w = 64, h = 48;
  uint32_t stride = dib_row_bytes(w, 1);
  // Two palette entries of 4 bytes follow the header, so the mask bits start at 48.
  win::HGLOBAL b = mem_alloc(48 + stride * h, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader hd{40, w, h, 1, 1, 0, 0, 0, 0, 2, 0};
  std::memcpy(p, &hd, 40);
  dib_rgb_to_quad(0, p + 40);
  dib_rgb_to_quad(0xFFFFFF, p + 44);
  // An ellipse covers the image.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - 32) / 32.0, dy = (y - 24) / 24.0;
      // The leftmost pixel of a byte is its high bit. Pixel (32, 0) gives 0 + 1 = 1, just inside,
      // and sets 0x80 in byte 4 of row 0; the corner (0, 0) gives 2 and stays clear.
      if (dx * dx + dy * dy <= 1) p[48 + y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  mem_unlock(b);
  return b;
}

// The sizes 90 and 20 match the box the text is recorded with in Display, and the 24 bytes include
// the closing zero.
std::vector<uint8_t> stored_text() {
  std::vector<uint8_t> t(76 + 24, 0);
  le_put32(&t[0], 10);
  le_put16(&t[8], 90);
  le_put16(&t[10], 20);
  le_put32(&t[38], 24);
  std::memcpy(&t[76], "A line of text to show.", 24);
  return t;
}

// Builds the record file and its 50 pictures once. An early return leaves ok false, and the
// benchmarks test it before they draw. The pictures and places vectors run in parallel: index i in
// both is the same picture.
struct Display {
  store_bench::DriveFolder folder{'J', "q5pigdisp-"};
  bool ok = false;
  std::vector<RecordId> pictures;
  std::vector<win::POINT> places;
  Display() {
    if (!store_bench::store_up() || cache_init(256) != 1) return;
    FilePath* path = nullptr;
    fsp_new_from_text("J:\\display.q5", &path);
    RecordFileOpen r{path, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    if (rm_open_file(&r) != 0) return;
    win::HGLOBAL m = mask();
    const std::vector<uint8_t> text = stored_text();
    for (int i = 0; i < kPictures; ++i) {
      win::HGLOBAL bm = image(i);
      // Each picture gets a fresh context and fresh states, so no drawing state carries over from
      // the one before.
      PigContext c{};
      PigDrawState emitted, pending;
      pig_state_init(&emitted);
      pig_state_init(&pending);
      c.emitted = &emitted;
      c.pending = &pending;
      pig_open_writer(kSlot, &c, 512, 512);
      // 64 by 48 grows to 96 by 72, which is 1.5 times, and the text box starts 4 pixels below the
      // image.
      win::RECT src{0, 0, 64, 48}, dst{0, 0, 96, 72}, box{0, 76, 90, 96};
      if (pig_record_bitmap(&c, bm, m, &src, &dst) != 0) return;
      pig_record_text(&c, &box, text.data(), static_cast<uint32_t>(text.size()));
      // Each image is dropped once recorded, while the one mask serves all the pictures and is
      // freed after the loop.
      mem_free(bm);
      win::HGLOBAL h = pig_close(&c).picture;
      uint16_t n = rm_free_record_number(rm_make_id(kSlot, 2));
      RecordId id = rm_make_id(kSlot, n);
      if (!h || rm_put_record(id, PIG_RECORD_TYPE, h, mem_get_size(h)) != 0) return;
      rm_release_record(id, 0);
      pictures.push_back(id);
      // Ten columns by five rows. The last picture sits at (918, 600) and ends at (1014, 696), so
      // the whole grid fits on the surface and no picture overlaps another.
      places.push_back(win::POINT{(i % 10) * 102, (i / 10) * 150});
    }
    mem_free(m);
    ok = true;
  }
  // One call is one frame. It stops at the first picture that fails, and the flags decide whether
  // the device bitmaps are cached.
  bool draw(win::HDC dc, uint16_t flags) {
    for (int i = 0; i < kPictures; ++i) {
      PigDisplayRequest q{};
      q.picture = pictures[i];
      q.device = dc;
      q.position = &places[i];
      q.flags = flags;
      if (pig_draw_display(&q) != 0) return false;
    }
    return true;
  }
};

Display& display() {
  // Built on the first call and shared by the cold and cached runs, before either starts its timed
  // loop.
  static Display d;
  return d;
}

// An iteration draws one whole frame, so iterations over elapsed time are frames per second.
void frames(benchmark::State& state) {
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Display50Cold(benchmark::State& state) {
  Display& d = display();
  if (!d.ok) return state.SkipWithError("the display could not be built");
  Surface s;
  // Entries a cached run left would be drawn from without the flag too.
  cache_clear();
  for (auto _ : state)
    if (!d.draw(s.dc, 0)) return state.SkipWithError("drawing failed");
  if (cache_count() != 0) return state.SkipWithError("the cold run drew from cached device bitmaps");
  frames(state);
}
BENCHMARK(BM_Display50Cold)->Unit(benchmark::kMillisecond);

void BM_Display50Cached(benchmark::State& state) {
  Display& d = display();
  if (!d.ok) return state.SkipWithError("the display could not be built");
  Surface s;
  cache_clear();
  // This untimed frame fills the cache. Exactly one entry per picture must result, or the loop
  // below would time a mixture of cached and fetched drawing.
  if (!d.draw(s.dc, PIG_DISPLAY_CACHE) || cache_count() != kPictures)
    return state.SkipWithError("the device bitmaps were not cached");
  for (auto _ : state)
    if (!d.draw(s.dc, PIG_DISPLAY_CACHE)) return state.SkipWithError("drawing failed");
  frames(state);
}
BENCHMARK(BM_Display50Cached)->Unit(benchmark::kMillisecond);

void BM_Display50FullScreenBlit(benchmark::State& state) {
  Surface from, to;
  for (auto _ : state) win::BitBlt(to.dc, 0, 0, kW, kH, from.dc, 0, 0, 0x00CC0020);
  frames(state);
}
BENCHMARK(BM_Display50FullScreenBlit)->Unit(benchmark::kMillisecond);

}  // namespace
