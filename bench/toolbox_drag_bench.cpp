// The pointer's drag step over 1,000 selected objects, as outlines and
// live, and the Undo of a 1,000-object move, beside one screen update that
// redraws the same objects moved (the limit).
#include <benchmark/benchmark.h>

#include <cstring>

#include "display/dispobj.h"
#include "display/objrect.h"
#include "display/screen_w.h"
#include "toolbox/tbarrow.h"
#include "toolbox/tbdo.h"
#include "win/gdi.h"
#include "win/user_testing.h"

namespace {

constexpr int kObjects = 1000;

win::LRESULT proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  return win::DefWindowProcA(w, msg, wp, lp);
}

// 1,000 selected rectangles of 20 by 16 pixels in rows over a 1024 by 768
// presentation.
win::HWND make_scene() {
  win::test::reset_user();
  win::test::set_screen(1124, 868);
  scr_reset_for_test();
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "DragBench";
  win::RegisterClassA(&wc);
  win::HWND window = win::CreateWindowExA(0, "DragBench", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 1024,
                                          768, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  scr_attach_window(window);
  ShapeStyle st;
  gfx_shape_init(&st);
  st.fill_on = 1;
  st.fill_fg = st.fill_bg = 0x3366CC;
  std::memcpy(st.fill_pattern, GFX_PATTERN_SOLID, 8);
  st.line_on = 1;
  st.pen_width = st.pen_height = 1;
  std::memcpy(st.line_pattern, GFX_PATTERN_SOLID, 8);
  for (int i = 0; i < kObjects; ++i) {
    const int x = 10 + (i % 40) * 25, y = 10 + (i / 40) * 20;
    win::RECT r{x, y, x + 20, y + 16};
    ShapeObject o;
    dobj_init_rect(&o, &r, &st, static_cast<uint16_t>(DOBJ_LAYER_4 | 0x11));
    dml_append(scr_list(), &o.head);
  }
  win::RECT all = scr_screen_rect();
  scr_invalidate_rect(&all, DOBJ_LAYER_2);
  scr_update();
  return window;
}

void end_scene(win::HWND window) {
  tb_pointer_reset();
  tb_forget_undo();
  dobj_broadcast(scr_list(), 0, DM_REMOVE, nullptr);
  scr_reset_for_test();
  win::DestroyWindow(window);
}

// One drag step of every object by a few pixels back and forth.
void drag_steps(benchmark::State& state, bool outline) {
  win::HWND window = make_scene();
  win::HDC dc = scr_get_dc(window);
  TbPointerState& p = tb_pointer_state();
  p.press = p.last_drag = win::POINT{20, 20};
  p.hit = -1;
  p.outline = outline;
  tb_start_drag_undo();
  tb_drag_step(20, 20, 0, dc);
  int n = 0;
  for (auto _ : state) {
    const int dx = (++n & 1) ? 7 : -3;
    tb_drag_step(20 + dx, 20 + dx, 1, dc);
    if (!outline) scr_update();
  }
  scr_release_dc(window, dc);
  end_scene(window);
}

void BM_DragStepOutline(benchmark::State& state) {
  drag_steps(state, true);
}
void BM_DragStepLive(benchmark::State& state) {
  drag_steps(state, false);
}
BENCHMARK(BM_DragStepOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragStepLive)->Unit(benchmark::kMicrosecond);

// Undo of a move of all objects; each Undo records the redo, so the loop
// undoes and redoes in turn.
void BM_UndoMove(benchmark::State& state) {
  win::HWND window = make_scene();
  win::HDC dc = scr_get_dc(window);
  TbPointerState& p = tb_pointer_state();
  p.press = p.last_drag = win::POINT{20, 20};
  p.hit = -1;
  p.outline = false;
  tb_start_drag_undo();
  tb_drag_step(26, 26, 2, dc);
  tb_end_undo_step(0);
  scr_release_dc(window, dc);
  for (auto _ : state) {
    undo_apply(tb_undo_log());
    state.PauseTiming();
    scr_update();
    state.ResumeTiming();
  }
  end_scene(window);
}
BENCHMARK(BM_UndoMove)->Unit(benchmark::kMicrosecond);

// The limit: one screen update of the same objects, all moved.
void BM_ScreenUpdateAllMoved(benchmark::State& state) {
  win::HWND window = make_scene();
  int n = 0;
  for (auto _ : state) {
    const int dx = (++n & 1) ? 3 : -3;
    dml_lock(scr_list());
    for (DisplayObject* o = dml_first(scr_list()); o; o = dml_next(o)) {
      dobj_send(o, DM_INVALIDATE, nullptr);
      o->bounds.left += dx;
      o->bounds.right += dx;
      dobj_send(o, DM_INVALIDATE, nullptr);
    }
    dml_unlock(scr_list());
    scr_update();
  }
  end_scene(window);
}
BENCHMARK(BM_ScreenUpdateAllMoved)->Unit(benchmark::kMicrosecond);

}  // namespace
