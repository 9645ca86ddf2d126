// One presentation screen update of 200 objects in three layers with 10 of
// them moved, at 640x480 and 1024x768, as updates per second, beside a
// full-screen BitBlt of the same size into the same window (the limit).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "display/dispobj.h"
#include "display/groupobj.h"
#include "display/objrect.h"
#include "display/screen_w.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/user_testing.h"

namespace {

// Solid fill with a black outline. Fields not assigned here keep what gfx_shape_init gave them, so
// that call has to come first.
ShapeStyle style_of(uint32_t fill, int pen) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = GFX_MODE_OPAQUE;
  s.fill_on = 1;
  s.fill_fg = fill;
  s.fill_bg = fill;
  std::memcpy(s.fill_pattern, GFX_PATTERN_SOLID, 8);
  s.line_on = 1;
  s.pen_width = static_cast<int16_t>(pen);
  s.pen_height = static_cast<int16_t>(pen);
  s.line_color = 0;
  s.line_bg = 0;
  std::memcpy(s.line_pattern, GFX_PATTERN_SOLID, 8);
  return s;
}

struct Scene {
  win::HWND window;
  // Holds ids rather than pointers; move looks each object up again in the list.
  std::vector<uint32_t> moving;
};

win::LRESULT proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  return win::DefWindowProcA(w, msg, wp, lp);
}

// 200 rectangles, ovals and lines of 20 to 80 pixels spread over the
// screen, a third in each layer; ten of them (in all layers) move.
Scene make_scene(int width, int height) {
  // The user state, the screen size and the presentation screen are reset before the window
  // exists, so that each scene starts afresh. The screen is made 100 pixels larger than the window
  // both ways.
  win::test::reset_user();
  win::test::set_screen(width + 100, height + 100);
  scr_reset_for_test();
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "ScreenBench";
  win::RegisterClassA(&wc);
  Scene s{};
  s.window = win::CreateWindowExA(0, "ScreenBench", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, width, height,
                                  win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  scr_attach_window(s.window);
  std::mt19937 rng(21);
  const uint16_t layers[3] = {DOBJ_LAYER_2, DOBJ_LAYER_4, DOBJ_LAYER_8};
  for (int i = 0; i < 200; ++i) {
    int w = 20 + static_cast<int>(rng() % 60), h = 20 + static_cast<int>(rng() % 60);
    // The remainder keeps the object inside the window: with a width of 640 and w = 79, x is at
    // most 560 and the right edge 639. The fixed seed repeats the same scene on each run.
    int x = static_cast<int>(rng() % static_cast<uint32_t>(width - w));
    int y = static_cast<int>(rng() % static_cast<uint32_t>(height - h));
    win::RECT r{x, y, x + w, y + h};
    uint16_t flags = static_cast<uint16_t>(layers[i % 3] | DOBJ_VISIBLE);
    ShapeStyle st = style_of(rng() & 0xFFFFFF, 1 + i % 3);
    uint32_t id = 0;
    // Every third object is a line, and since the layer also follows i % 3, the 66 lines all lie
    // in DOBJ_LAYER_8. The rest are 67 rectangles at even i and 67 ovals at odd i.
    if (i % 3 == 2) {
      LineObject l;
      dobj_init_line(&l, win::POINT{r.left, r.top}, win::POINT{r.right, r.bottom}, &st, flags);
      id = dml_append(scr_list(), &l.head);
    } else {
      ShapeObject o;
      if (i % 2)
        dobj_init_oval(&o, &r, &st, flags);
      else
        dobj_init_rect(&o, &r, &st, flags);
      id = dml_append(scr_list(), &o.head);
    }
    // Picks 0, 20, 40 up to 180, ten objects: 20, 80 and 140 are lines, the other seven
    // rectangles.
    if (i % 20 == 0) s.moving.push_back(id);
  }
  // Paints the whole scene once before timing, so that the measured updates cover only what has
  // moved.
  win::RECT all = scr_screen_rect();
  scr_invalidate_rect(&all, DOBJ_LAYER_2);
  scr_update();
  return s;
}

void move(uint32_t id, int dx) {
  DisplayObject* o = dml_find(scr_list(), id);
  if (!o) return;
  // Sent while the bounds still give the old place, so that the area being left is the one
  // invalidated. DM_REDRAW follows once the new bounds are stored; swapping the steps would lose
  // the old area.
  dobj_send(o, DM_INVALIDATE, nullptr);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  ObjRect b = o->bounds;
  a.rect = obj_rect_get(b);
  win::OffsetRect(&a.rect, dx, 0);
  // The message function tells the kind of object, which makes the cast valid. A line keeps its
  // end points apart from its bounds, so both must shift by the same amount.
  if (o->message == dobj_line_message) {
    auto* l = reinterpret_cast<LineObject*>(o);
    l->start_x += dx;
    l->end_x += dx;
  }
  obj_rect_set(o->bounds, a.rect);
  dobj_send(o, DM_REDRAW, nullptr);
}

void BM_ScreenUpdate10Moved(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  Scene s = make_scene(width, height);
  int step = 0;
  for (auto _ : state) {
    // Alternates 6 pixels right and 6 left, so the objects are back in place after two iterations
    // and never drift out of the window however long the run.
    int dx = (step++ & 1) ? -6 : 6;
    dml_lock(scr_list());
    for (uint32_t id : s.moving) move(id, dx);
    dml_unlock(scr_list());
    // Comes after all ten moves and outside the lock, so one update shows them together.
    scr_update();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The objects are told to go while the screen and its window still exist; the window is
  // destroyed last.
  dobj_broadcast(scr_list(), 0, DM_REMOVE, nullptr);
  scr_reset_for_test();
  win::DestroyWindow(s.window);
}
BENCHMARK(BM_ScreenUpdate10Moved)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

// The limit: one full-screen copy from a memory bitmap into the window.
void BM_FullScreenBlit(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  Scene s = make_scene(width, height);
  win::HDC dc = win::GetDC(s.window);
  win::HDC mem = win::CreateCompatibleDC(dc);
  // Made from the window's context, not from mem: a new memory context holds a one-colour bitmap,
  // and a bitmap compatible with it would be monochrome.
  win::HBITMAP bm = win::CreateCompatibleBitmap(dc, width, height);
  win::HGDIOBJ old = win::SelectObject(mem, bm);
  for (auto _ : state) {
    win::BitBlt(dc, 0, 0, width, height, mem, 0, 0, win::SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The old bitmap goes back first, so that bm is no longer selected when it is deleted.
  win::SelectObject(mem, old);
  win::DeleteObject(bm);
  win::DeleteDC(mem);
  win::ReleaseDC(s.window, dc);
  dobj_broadcast(scr_list(), 0, DM_REMOVE, nullptr);
  scr_reset_for_test();
  win::DestroyWindow(s.window);
}
BENCHMARK(BM_FullScreenBlit)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

}  // namespace
