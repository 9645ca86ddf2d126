// A transparent custom button with its label: drawing one state, beside a
// BitBlt of its rectangle (the least a draw can cost), and hit-testing it
// per mouse move, beside a rectangle test (the least a hit test can cost).
#include <benchmark/benchmark.h>

#include <vector>

#include "display/btnclp.h"
#include "display/btndraw.h"
#include "display/button.h"
#include "display/dib.h"
#include "display/pigengine.h"
#include "display/pigutil.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "text/tstyle.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

// Compares drawing and hit-testing a custom button with the cheapest operations that cover the
// same rectangle. A single Fixture, built on first use, starts the store and display code, makes
// one button in an in-memory file and holds the two memory contexts. The draw and the BitBlt go to
// the same place in the same target, and both hit tests walk the same list of points from moves().
constexpr int kW = 60, kH = 30;

// A white-bordered ring as a one-bitmap picture of file 1.
win::HGLOBAL ring_picture() {
  const uint32_t row = dib_row_bytes(kW, 24);
  // Header and pixels share one block. At 24 bits there is no colour table, so the pixels follow
  // the header directly.
  win::HGLOBAL block = mem_alloc(sizeof(DibHeader) + row * kH, MEM_MOVABLE_ZERO);
  auto* h = static_cast<DibHeader*>(mem_deref(block));
  *h = DibHeader{40, kW, kH, 1, 24, 0, row * kH, 0, 0, 0, 0};
  uint8_t* bits = reinterpret_cast<uint8_t*>(h + 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The ring starts 4 pixels in from the edge and is 4 pixels thick: columns 4 to 7 and 52 to
      // 55, rows 4 to 7 and 22 to 25. All else is white, inside as well as outside.
      const bool ring =
          x >= 4 && x < kW - 4 && y >= 4 && y < kH - 4 && (x < 8 || x >= kW - 8 || y < 8 || y >= kH - 8);
      // The bytes of a 24-bit pixel run blue, green, red.
      uint8_t* p = bits + y * row + 3 * x;
      p[0] = ring ? 0x60 : 0xFF, p[1] = ring ? 0x30 : 0xFF, p[2] = ring ? 0x20 : 0xFF;
    }
  PigBitmapSpec spec{{0, 0, kW, kH}, 1, 4, 0};
  PigPicture p = pig_from_bitmap(block, &spec);
  mem_free(block);
  return p.picture;
}

struct Fixture {
  ButtonId id = 0;
  win::HDC dc{}, source{};
  win::HBITMAP bm{}, source_bm{};
  // The order matters: the managers are started first, then file 1 is opened and given its tables,
  // and only then is the button built and added to that file.
  Fixture() {
    mem_set_budget();
    rm_startup();
    nd_files_init();
    str_init_text("E");
    txtstyle_init();
    pig_init();
    btn_startup();
    nd_file_hooks().current_file = [] { return 1; };
    MemoryFile* file = MemoryFile::Create();
    RecordFileOpen request{file, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    rm_open_file(&request);
    nd_file_new(1, false);
    ts_open_table(1);
    ButtonRecord r{};
    r.flags = BTN_CUSTOM;
    btn_reset_states(&r, 1);
    ButtonInfo info{};
    win::HGLOBAL pic = ring_picture();
    btn_build_images(&r, &info, 1, false, false, true, pic, 1, 0);
    // The images have been built from the picture by now, so this handle is released here.
    mem_free(pic);
    btn_set_state_has(&r, 1, 0, BTN_KIND_LABEL, true);
    // Lies within the ring's inner area, which spans columns 8 to 51 and rows 8 to 21.
    const win::RECT label{10, 10, 50, 20};
    btn_set_label_rect(&r, 0, 0, 0, &label);
    id = btn_add_to_file(1, &r, &info);
    dc = win::CreateCompatibleDC(win::HDC());
    bm = win::CreateBitmap(kW + 20, kH + 20, 1, 32, nullptr);
    // A new memory context holds only a 1 × 1 monochrome bitmap, so a real one must be selected
    // before anything can be drawn. Its 80 × 50 pixels leave a margin of 10 around the button.
    win::SelectObject(dc, bm);
    source = win::CreateCompatibleDC(win::HDC());
    source_bm = win::CreateBitmap(kW, kH, 1, 32, nullptr);
    win::SelectObject(source, source_bm);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

const win::RECT kAt{10, 10, 10 + kW, 10 + kH};

void ButtonDrawState(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) btn_draw_at(f.dc, f.id, "Go", 0, &kAt, BTN_DRAW_RESOLVE, nullptr);
}
BENCHMARK(ButtonDrawState);

void BitBltOfTheButtonRect(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) win::BitBlt(f.dc, kAt.left, kAt.top, kW, kH, f.source, 0, 0, win::SRCCOPY);
}
BENCHMARK(BitBltOfTheButtonRect);

// Mouse moves across the button and around it.
std::vector<win::POINT> moves() {
  std::vector<win::POINT> m;
  // 17 rows of 16 points make 272 moves, and the margin around the button gives misses as well as
  // hits.
  for (int y = 0; y < kH + 20; y += 3)
    for (int x = 0; x < kW + 20; x += 5) m.push_back({x, y});
  return m;
}

void ButtonHitTestPerMove(benchmark::State& state) {
  Fixture& f = fixture();
  const std::vector<win::POINT> m = moves();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(btn_hit_test(f.id, 0, &kAt, m[i]));
    // Wraps round the list. The rectangle test has the same step, so its cost is in both figures.
    i = (i + 1) % m.size();
  }
}
BENCHMARK(ButtonHitTestPerMove);

void RectTestPerMove(benchmark::State& state) {
  const std::vector<win::POINT> m = moves();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(win::PtInRect(&kAt, m[i]));
    i = (i + 1) % m.size();
  }
}
BENCHMARK(RectTestPerMove);

}  // namespace
