// Display icons: showing and flushing a display whose picture holds 100 to
// 10,000 mixed items, beside drawing the same picture into a surface of the
// same size with the picture drawer; the automatic erase of 1,000 displays
// by stamp range, beside erasing the same objects one at a time; the motion
// task and hover moves (below).
#include <benchmark/benchmark.h>

#include <vector>

#include "display/curve.h"
#include "display/hittest.h"
#include "display/pigapi.h"
#include "display/pigdraw.h"
#include "display/screen_w.h"
#include "engine/exclick.h"
#include "engine/exdata.h"
#include "engine/exdisp.h"
#include "engine/exerase.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exseq.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "expr_bench_util.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/record.h"
#include "win/kernel_testing.h"
#include "win/user.h"

namespace {

// Records pictures, stores them as the graphics of display icons, and times the engine's showing,
// erasing, moving and hover tracking of those icons beside simpler drawing, invalidating and
// hit-test calls. The icon sets for erasing and motion are built on first use and kept in function
// statics, while each showing or drawing run makes its own icon. The benchmarks share one engine,
// one screen and one store, so those that need a known picture on the stage set it up before their
// timed part. Work that only restores the starting state is kept out of the timing.
constexpr int kW = 640, kH = 480;

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  engine_bench::set_up_stage(kW, kH, true);
  ex_install_hooks();
  ex_set_running_file(1);
  ex_start_records("X:\\display.rec");
}

// Rectangles, ovals and lines in turn, in changing colours over the stage.
win::HGLOBAL mixed_picture(int items) {
  // The context points at two drawing states on this stack frame, so both have to be initialised
  // before the writer opens and stay alive until pig_close.
  PigContext c{};
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  pig_open_writer(1, &c, 4096, 65536);
  pig_set_mode(&c, 4);
  for (int i = 0; i < items; ++i) {
    // Steps of 37 and 53 scatter the corners, and the remainders keep each item on the stage. Item
    // 20 lands at 740 % 600 = 140, 1060 % 450 = 160 and is 30 wide and 8 high. The largest
    // possible right edge is 599 + 39 = 638 and the largest bottom 449 + 27 = 476, inside 640 by
    // 480.
    const int x = (i * 37) % (kW - 40), y = (i * 53) % (kH - 30);
    const win::RECT r{x, y, x + 10 + i % 30, y + 8 + i % 20};
    pig_set_fill_on(&c);
    // The multiplier adds 1, 3 and 5 to the three colour bytes per item: item 1 gives 0x010305,
    // item 2 gives 0x02060A. The mask drops what carries past 24 bits.
    pig_set_fill_color(&c, static_cast<uint32_t>(i * 0x10305) & 0xFFFFFF);
    switch (i % 3) {
      case 0:
        pig_record_rect(&c, &r);
        break;
      case 1:
        pig_record_oval(&c, &r);
        break;
      default:
        pig_record_line(&c, r.left, r.top, r.right, r.bottom);
        break;
    }
  }
  return pig_close(&c).picture;
}

// Makes a new icon on each call, unlike boxes() and shown_set(), so repeated runs of a benchmark
// add further icons under the root.
uint32_t display_of(int items) {
  set_up();
  const uint32_t icon = nd_create_icon(1, ND_DISPLAY, "d", 0);
  nd_link_at(icon, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
  win::HGLOBAL h = mixed_picture(items);
  const RecordId id = nd_new_graphics_record(icon);
  rm_put_record(id, 52, h, mem_get_size(h));
  rm_release_record(id, 0);
  return icon;
}

void BM_ShowAndFlushDisplay(benchmark::State& state) {
  const uint32_t icon = display_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ex_display_icon(icon, 0);  // made, drawn and flushed
    // The erase and its flush run with the clock stopped. They take the display away again, so the
    // next iteration has to make and draw it anew instead of finding it shown.
    state.PauseTiming();
    ex_erase_object(icon, 0);
    ex_flush_display();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Fetching and releasing the record stay inside the timed loop, so the result covers reaching the
// stored picture as well as drawing it. The bitmap is not cleared between passes; each one draws
// over the last.
void BM_DrawPictureToDc(benchmark::State& state) {
  const uint32_t icon = display_of(static_cast<int>(state.range(0)));
  const RecordId record = nd_graphics_record(icon);
  win::HDC screen = win::GetDC(win::HWND{});
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::ReleaseDC(win::HWND{}, screen);
  win::HBITMAP bitmap = win::CreateCompatibleBitmap(dc, kW, kH);
  win::HGDIOBJ old = win::SelectObject(dc, bitmap);
  for (auto _ : state) {
    win::HGLOBAL picture = rm_get_record(record);
    benchmark::DoNotOptimize(pig_draw_to_dc(picture, 1, dc, 0, icon, 0, nullptr));
    rm_release_record(record, 0);
  }
  // The first bitmap goes back into the context before the delete, because GDI does not delete a
  // bitmap that is still selected.
  win::SelectObject(dc, old);
  win::DeleteObject(bitmap);
  win::DeleteDC(dc);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 1,000 displays of one small box shown inside a container, five to a stamp.
struct Shown {
  uint32_t container = 0;
  std::vector<uint32_t> icons;
};
// Builds the set on the first call; later calls return the same icons, which show_all then puts
// back on the stage.
Shown& shown_set() {
  static Shown s;
  if (!s.icons.empty()) return s;
  set_up();
  s.container = nd_create_icon(1, ND_INTERACTION, "i", 0);
  nd_link_at(s.container, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t icon = nd_create_icon(1, ND_DISPLAY, "d", 0);
    nd_link_at(icon, s.container, ND_LIST_MAIN, 1 << 20);
    win::HGLOBAL h = mixed_picture(1);
    const RecordId id = nd_new_graphics_record(icon);
    rm_put_record(id, 52, h, mem_get_size(h));
    rm_release_record(id, 0);
    s.icons.push_back(icon);
  }
  return s;
}
// Restores the state both erase benchmarks start from. The container's stamp is taken before the
// displays' stamps, and the closing flush draws everything, so no pending drawing from the setup
// falls into the timed erase.
void show_all(Shown& s) {
  ex_restart(0);
  ex_icon_word_set(s.container, EXW_STAMP_MASK, static_cast<uint32_t>(ex_next_stamp()));
  int stamp = 0;
  for (size_t i = 0; i < s.icons.size(); ++i) {
    // Icons 0 to 4 share one stamp, 5 to 9 the next, and so on: 1000 / 5 = 200 stamps in all.
    if (i % 5 == 0) stamp = ex_next_stamp();
    ex_display_icon_at(s.icons[i], static_cast<int16_t>(stamp), nullptr);
  }
  ex_rec_set_erase_value(s.container, 1);
  ex_flush_display();
}

// Times the single call that erases by container. No flush follows inside the timing, so redrawing
// the uncovered stage is not counted.
void BM_AutoEraseByStampRange(benchmark::State& state) {
  Shown& s = shown_set();
  for (auto _ : state) {
    state.PauseTiming();
    show_all(s);
    state.ResumeTiming();
    ex_erase_displays(s.container, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// Starts from the same show_all state and also leaves out the flush, so the two erase results
// differ by the way the objects are found and removed.
void BM_EraseOneAtATime(benchmark::State& state) {
  Shown& s = shown_set();
  for (auto _ : state) {
    state.PauseTiming();
    show_all(s);
    state.ResumeTiming();
    for (uint32_t icon : s.icons) ex_erase_object(icon, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// Moving objects: one pass of the motion task over 10 to 500 objects that
// each move a pixel, drawn, beside scr_update of the same damaged
// rectangles; a hover move over 1,000 objects beside a plain hit test of
// their rectangles.
win::HGLOBAL box_picture(int x, int y) {
  // The box is recorded at its final stage coordinates, so the picture itself carries the position
  // and the icon needs no separate placement.
  PigContext c{};
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  pig_open_writer(1, &c, 256, 4096);
  pig_set_mode(&c, 4);
  pig_set_fill_on(&c);
  pig_set_fill_color(&c, 0x0000FF);
  const win::RECT r{x, y, x + 10, y + 10};
  pig_record_rect(&c, &r);
  return pig_close(&c).picture;
}

// Lays 1000 boxes of 10 by 10 pixels on a grid of 40 columns and 25 rows, built once. Box 41 is at
// column 1, row 1, so its corner is 15, 18. The pitch of 15 by 18 leaves gaps between boxes, and
// the last one ends at 595, 442, still on the stage.
std::vector<uint32_t>& boxes() {
  static std::vector<uint32_t> icons;
  if (!icons.empty()) return icons;
  set_up();
  for (int i = 0; i < 1000; ++i) {
    const uint32_t icon = nd_create_icon(1, ND_DISPLAY, "m", 0);
    nd_link_at(icon, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
    win::HGLOBAL h = box_picture((i % 40) * 15, (i / 40) * 18);
    const RecordId id = nd_new_graphics_record(icon);
    rm_put_record(id, 52, h, mem_get_size(h));
    rm_release_record(id, 0);
    icons.push_back(icon);
  }
  return icons;
}

// Shows the first n boxes (and only those).
std::vector<uint32_t> show_boxes(int n) {
  // n may be at most 1000, the size of the set, since the copy below takes the first n without
  // checking. The flush after the erase and the one after showing leave no old damage for the
  // timed loop.
  std::vector<uint32_t>& all = boxes();
  ex_erase_all();
  ex_flush_display();
  std::vector<uint32_t> shown(all.begin(), all.begin() + n);
  for (uint32_t icon : shown) ex_display_icon(icon, 0);
  ex_flush_display();
  return shown;
}

void BM_MotionTaskPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint32_t> shown = show_boxes(n);
  // The test clock is set before the motions are made, so they start and advance on the same clock
  // and each pass covers exactly 16 ms however long it really takes.
  win::test::set_tick(100000);
  for (uint32_t icon : shown) {
    win::POINT from{};
    ex_object_position(icon, 0, &from);
    ExMotionRecord m{};
    curve_init(&m.curve);
    // Two points make a straight path 300 pixels to the right. Spread over 300 * 16 = 4800 ms,
    // that is one pixel per pass.
    curve_insert_point(&m.curve, 1, from.x, from.y, 0);
    curve_insert_point(&m.curve, 2, from.x + 300, from.y, 0);
    curve_update(&m.curve);
    exm_start_timing(&m.timing, 300 * 16, 0, EXM_ONE, 1);  // a pixel every 16 ms, again and again
    ex_set_motion(icon, 0, &m);
  }
  for (auto _ : state) {
    win::test::advance_tick(16);
    ex_motion_task(0, 0);
    ex_flush_display();
  }
  // The motions end before the real clock returns; left running, they would go on into the
  // benchmarks that follow.
  for (uint32_t icon : shown) ex_stop_motion(icon, 0);
  win::test::use_real_clock();
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_UpdateSameDamage(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint32_t> shown = show_boxes(n);
  std::vector<win::RECT> rects;
  for (uint32_t icon : shown) {
    win::RECT r{};
    ex_object_rect(icon, 0, &r);
    rects.push_back(r);
  }
  for (auto _ : state) {
    for (const win::RECT& r : rects) {
      scr_invalidate_rect(&r, DOBJ_LAYER_2);
      // A one-pixel move damages the old place and the new one. A box at 0 to 10 is invalidated as
      // 0 to 10 and again as 1 to 11, though the object itself stays where it is.
      win::RECT moved = r;
      win::OffsetRect(&moved, 1, 0);
      scr_invalidate_rect(&moved, DOBJ_LAYER_2);
    }
    scr_update();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_HoverMove(benchmark::State& state) {
  show_boxes(1000);
  ex_reset_tracking();
  int i = 0;
  for (auto _ : state) {
    // 7919 shares no factor with 1000, so the first 1000 moves visit each box once in scattered
    // order. Move 1 goes to box 919, column 39 and row 22, which gives the point 590, 401, five
    // pixels inside its corner.
    const int k = (i++ * 7919) % 1000;
    ex_mouse_move((k % 40) * 15 + 5, (k / 40) * 18 + 5);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainHitTest(benchmark::State& state) {
  const std::vector<uint32_t> shown = show_boxes(1000);
  std::vector<win::RECT> rects;
  for (uint32_t icon : shown) {
    win::RECT r{};
    ex_object_rect(icon, 0, &r);
    rects.push_back(r);
  }
  int i = 0;
  for (auto _ : state) {
    const int k = (i++ * 7919) % 1000;
    const int x = (k % 40) * 15 + 5, y = (k / 40) * 18 + 5;
    // The pointer is tested as a 3 by 3 square around the point. The scan runs from the last shown
    // box back to the first and stops at the first hit.
    const win::RECT square{x - 1, y - 1, x + 2, y + 2};
    int hit = -1;
    for (int j = static_cast<int>(rects.size()) - 1; j >= 0 && hit < 0; --j)
      if (hit_rect(&square, &rects[j], 1, 1, 1)) hit = j;
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations());
}

// The largest count, 500, stays within the 1000 boxes that show_boxes can copy from.
BENCHMARK(BM_MotionTaskPass)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateSameDamage)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainHitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowAndFlushDisplay)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPictureToDc)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoEraseByStampRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraseOneAtATime)->Unit(benchmark::kMillisecond);

}  // namespace
