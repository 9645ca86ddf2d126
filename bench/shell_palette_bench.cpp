// One mouse move of a library icon's drag over a map window of 2,000 icons
// (the window under the point, its class, the relink candidate's hit test
// and the highlight moving between two linked icons, or staying on one),
// beside the map's hit test of the same points alone (the limit): every
// move of a drag pays it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench/store_bench_util.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/wnd_w.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/palette.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "text/fontstk.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSlot = 22;
constexpr long kIcons = 2000;

struct DragScene {
  fs::path dir;
  bool ready = false;
  win::HWND main{}, map_window{}, library{};
  IconId map = 0, dragged = 0;
  // Entry 0 of points and icons belongs to the lowest icon that fits the map window, entry 1 to
  // the one before it. The points are in the map window's client coordinates.
  win::POINT points[2]{};
  IconId icons[2]{};
  DragScene() {
    dir = fs::temp_directory_path() / ("q5pal-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('K', dir.string().c_str());
    ready = make();
  }
  ~DragScene() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Builds the scene in dependency order: store, piece, icons, placement, window classes, main
  // window, metrics, then the map window that the points are measured in. It gives false at the
  // first step whose failure is checked.
  bool make() {
    if (!store_bench::store_up() || (!nd_file_entry(1) && nd_files_init() != 1)) return false;
    FilePath* path = nullptr;
    fsp_new_from_text("K:\\drag.q5", &path);
    RecordFileOpen r{path, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    const int made = nd_file_create(&r, kSlot);
    fsp_free(path);
    if (made != 0) return false;
    cur_piece_set_file(kSlot);
    map = nd_create_icon(kSlot, ND_MAP, "map", 0);
    nd_link_at(map, nd_make_id(kSlot, 1), ND_LIST_MAIN, 1);
    for (long k = 0; k < kIcons; ++k) {
      IconId i = nd_create_icon(kSlot, ND_DISPLAY, "An icon title", 0);
      if (!i) return false;
      nd_link_at(i, map, ND_LIST_MAIN, static_cast<int>(k + 1));
      // Every icon gets a library link, so whichever two end up under the points, both are linked
      // icons that the drag can highlight.
      nd_set_library_link(i, 1);
    }
    // Created in the same piece but never linked into the map, so it adds no row to the list being
    // hit.
    dragged = nd_create_icon(kSlot, ND_DISPLAY, "library icon", 0);
    // A window tall enough to show the whole list.
    win::test::set_screen(32767, 32767);
    const int16_t placement[4] = {0, 0, 360, 32000};
    // Stored before map_open_window below, so that the window opens at this height. 32000 stays
    // under 32767, the most an int16_t holds.
    nd_put_block(map, MAP_TAG_PLACEMENT, placement, sizeof placement);
    if (wl_init() != 1 || !map_sel_start()) return false;
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "PalBenchMain";
    win::RegisterClassA(&wc);
    // RegisterClassA copies what it needs from the structure, so the same one can be reused with
    // only the name changed.
    wc.lpszClassName = QNV_CLIB_CLASS;
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "PalBenchMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                32000, 32700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    // The metrics are set from the font height before any symbol rectangle is asked for, since the
    // points below are computed from those rectangles.
    map_reset_metrics();
    map_adjust_metrics(fstk_font_height(1));
    if (map_init() != 1 || pal_init() != 1) return false;
    map_window = map_open_window(map, win::HWND());
    library = win::CreateWindowExA(0, QNV_CLIB_CLASS, "", win::WS_CHILD | win::WS_VISIBLE, 1000, 100, 200,
                                   200, main, win::HMENU(), win::HINSTANCE(), nullptr);
    wl_register_window(library, WK_LIBRARY, kSlot);
    if (!map_window) return false;
    // The lowest icons the window shows (the stored height is 16-bit, so
    // the rest of the list lies below its client area).
    win::RECT client;
    win::GetClientRect(map_window, &client);
    // Each icon that fits pushes the previous one into icons[1]. If the fourth symbol is the first
    // to pass the client's bottom, the walk stops with the third icon in icons[0] and the second
    // in icons[1].
    for (IconId i = nd_first_child(map); i; i = nd_next_sibling(i)) {
      win::RECT s;
      map_symbol_rect(i, &s);
      if (s.bottom > client.bottom) break;
      icons[1] = icons[0];
      icons[0] = i;
    }
    // With fewer than two icons fitting there is nothing to move the highlight between, so the
    // scene is refused.
    if (!icons[1]) return false;
    for (int n = 0; n < 2; ++n) {
      win::RECT s;
      map_symbol_rect(icons[n], &s);
      points[n] = {(s.left + s.right) / 2, (s.top + s.bottom) / 2};
    }
    // The map's own hit test must agree with the computed centre before the scene counts as ready.
    // Only the first point is tried here; the second is covered when a benchmark checks its last
    // target.
    return map_icon_at_point(map_window, points[0].x, points[0].y) == icons[0];
  }
};

DragScene& scene() {
  static DragScene s;
  return s;
}

void BM_PaletteDragMove(benchmark::State& state) {
  DragScene& s = scene();
  if (!s.ready) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  win::POINT screen[2] = {s.points[0], s.points[1]};
  // pal_track_target is given screen points, so the conversion is done on copies before timing,
  // and the shared scene keeps its client points.
  for (win::POINT& p : screen) win::ClientToScreen(s.map_window, &p);
  // The drag begins once outside the loop, so an iteration pays for a move and not for starting a
  // drag.
  pal_begin_drag(s.library, pal_drag_cell_for_type(ND_DISPLAY), s.dragged);
  int n = 0;
  for (auto _ : state) {
    pal_track_target(screen[n]);
    benchmark::DoNotOptimize(pal_drag_state().target);
    // Alternating between 0 and 1 makes each move land on the other icon, so the highlight has to
    // change every time.
    n ^= 1;
  }
  // n has already been flipped after the last move, so n ^ 1 is the index last used. After three
  // moves (0, 1, 0) n is 1, and the target must be icons[0].
  if (pal_drag_state().target != s.icons[n ^ 1]) state.SkipWithError("the highlight missed the linked icon");
  // The scene is shared, so the drag is ended here and the next benchmark can begin its own.
  pal_cancel_drag();
}
BENCHMARK(BM_PaletteDragMove)->Unit(benchmark::kMicrosecond);

// The common move: the mouse stays over the highlighted icon, so only the
// window, class and hit test are paid.
void BM_PaletteDragMoveSameTarget(benchmark::State& state) {
  DragScene& s = scene();
  if (!s.ready) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  win::POINT screen = s.points[0];
  win::ClientToScreen(s.map_window, &screen);
  pal_begin_drag(s.library, pal_drag_cell_for_type(ND_DISPLAY), s.dragged);
  for (auto _ : state) {
    pal_track_target(screen);
    benchmark::DoNotOptimize(pal_drag_state().target);
  }
  if (pal_drag_state().target != s.icons[0]) state.SkipWithError("the highlight missed the linked icon");
  pal_cancel_drag();
}
BENCHMARK(BM_PaletteDragMoveSameTarget)->Unit(benchmark::kMicrosecond);

void BM_PaletteDragMoveLimit(benchmark::State& state) {
  DragScene& s = scene();
  if (!s.ready) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  int n = 0;
  IconId hit = 0;
  for (auto _ : state) {
    // The map is asked directly with client points and no drag is begun, which leaves out the
    // window lookup, the class test and the highlight.
    hit = map_icon_at_point(s.map_window, s.points[n].x, s.points[n].y);
    benchmark::DoNotOptimize(hit);
    n ^= 1;
  }
  if (hit != s.icons[n ^ 1]) state.SkipWithError("the hit test missed the linked icon");
}
BENCHMARK(BM_PaletteDragMoveLimit)->Unit(benchmark::kMicrosecond);

}  // namespace
