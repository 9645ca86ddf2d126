// Flowline maps: a paint showing the top of a list of 100 to 2,001 icons and
// a hit test on the last icon, beside one SRCCOPY transfer of the client
// size (the limit a paint is measured against). Layout is redone on every
// paint and mouse move, so both grow with the list.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench/store_bench_util.h"
#include "frame/fspglue.h"
#include "shell/mapdraw.h"
#include "shell/maplay.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "text/fontstk.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSlot = 21;
constexpr int kW = 360, kH = 243;

struct Piece {
  fs::path dir;
  IconId map = 0;
  long size = 0;
  Piece() {
    dir = fs::temp_directory_path() / ("q5map-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('J', dir.string().c_str());
  }
  ~Piece() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A map of n icons: plain icons with every tenth an interaction of three
  // responses.
  bool make(long n) {
    if (size == n) return true;
    if (size) nd_file_close(kSlot);
    size = 0;
    if (!store_bench::store_up() || (!nd_file_entry(1) && nd_files_init() != 1)) return false;
    FilePath* path = nullptr;
    fsp_new_from_text(("J:\\map" + std::to_string(n) + ".q5").c_str(), &path);
    RecordFileOpen r{path, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    const int made = nd_file_create(&r, kSlot);
    fsp_free(path);
    if (made != 0) return false;
    map = nd_create_icon(kSlot, ND_MAP, "map", 0);
    nd_link_at(map, nd_make_id(kSlot, 1), ND_LIST_MAIN, 1);
    for (long k = 0; k < n; ++k) {
      IconId i = nd_create_icon(kSlot, k % 10 == 9 ? ND_INTERACTION : ND_DISPLAY, "An icon title", 0);
      if (!i) return false;
      nd_link_at(i, map, ND_LIST_MAIN, static_cast<int>(k + 1));
      if (nd_icon_type(i) == ND_INTERACTION) {
        for (int j = 0; j < 3; ++j) nd_link_at(nd_create_icon(kSlot, ND_MAP, "r", 0), i, ND_LIST_MAIN, j + 1);
      }
    }
    map_reset_metrics();
    map_adjust_metrics(fstk_font_height(1));
    map_views_clear();
    map_view_set({map, 0, 0, {}});
    size = n;
    return true;
  }
};

Piece& piece() {
  static Piece p;
  return p;
}

struct Surface {
  win::HDC dc;
  win::HBITMAP bm;
  Surface() {
    dc = win::CreateCompatibleDC(win::HDC());
    bm = win::CreateBitmap(kW, kH, 1, 32, nullptr);
    win::SelectObject(dc, bm);
  }
  ~Surface() {
    win::DeleteDC(dc);
    win::DeleteObject(bm);
  }
};

void BM_MapPaintTop(benchmark::State& state) {
  if (!piece().make(state.range(0))) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  Surface s;
  const MapView v{piece().map, 0, 0, {}};
  for (auto _ : state) {
    const win::RECT all{0, 0, kW, kH};
    win::FillRect(s.dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
    benchmark::DoNotOptimize(map_draw_view(v, s.dc, all, 0));
  }
  state.counters["icons"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MapPaintTop)->Arg(100)->Arg(500)->Arg(2001)->Unit(benchmark::kMicrosecond);

void BM_MapHitTestLastIcon(benchmark::State& state) {
  if (!piece().make(state.range(0))) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  // A window tall enough to hold the whole list (stored heights are 16-bit,
  // so the longest list measured is the one that fits in one).
  const int16_t placement[4] = {0, 0, 360, 32000};
  nd_put_block(piece().map, MAP_TAG_PLACEMENT, placement, sizeof placement);
  win::test::set_screen(32767, 32767);
  const MapView v{piece().map, 0, 0, {}};
  const IconId last = nd_last_child(piece().map);
  win::RECT r;
  map_symbol_rect(last, &r);
  MapHit hit;
  for (auto _ : state) {
    map_hit_test_view(v, (r.left + r.right) / 2, r.top + 2, &hit);
    benchmark::DoNotOptimize(hit.icon);
  }
  if (hit.icon != last) state.SkipWithError("the hit test missed the last icon");
  nd_delete_block(piece().map, MAP_TAG_PLACEMENT);
  state.counters["per_icon_ns"] =
      benchmark::Counter(static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapHitTestLastIcon)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_BlitClient(benchmark::State& state) {
  Surface from, to;
  for (auto _ : state)
    benchmark::DoNotOptimize(win::BitBlt(to.dc, 0, 0, kW, kH, from.dc, 0, 0, win::SRCCOPY));
}
BENCHMARK(BM_BlitClient)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
