// The display editor's grid (see tbgrid.h).
#include "toolbox/tbgrid.h"

#include "display/color.h"
#include "display/dispobj.h"
#include "display/gfxdrw_w.h"
#include "display/gfxutil.h"
#include "display/screen_w.h"
#include "toolbox/tbwind.h"

namespace {

int g_shown = 0;
int g_snap = 0;

// Shape styles have no constant for the mode the marks are set with.
constexpr uint8_t kMarkMode = 5;

int32_t snap(int32_t v) {
  // Integer division truncates toward zero, so -9 and -8 both land on 0.
  return (v + TB_GRID_SNAP_STEP / 2) / TB_GRID_SNAP_STEP * TB_GRID_SNAP_STEP;
}

bool meets(const win::RECT& bounds, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return left < bounds.right && right > bounds.left && top < bounds.bottom && bottom > bounds.top;
}

win::COLORREF mark_color() {
  const win::COLORREF b = color_file_background();
  const uint32_t r = b & 0xFF, g = (b >> 8) & 0xFF, bl = (b >> 16) & 0xFF;
  const bool mid_grey = r == g && g == bl && r != 0 && r != 255;
  return mid_grey ? win::COLORREF{0} : TB_GRID_GREY;
}

// One arm of three pixels, two to four pixels from (x, y) in the direction (dx, dy).
void arm(win::HDC dc, ShapeStyle* style, const win::RECT& bounds, int32_t x, int32_t y, int dx, int dy,
         win::COLORREF c) {
  const int32_t x1 = x + dx * 2, y1 = y + dy * 2, x2 = x + dx * 4, y2 = y + dy * 4;
  const int32_t l = x1 < x2 ? x1 : x2, t = y1 < y2 ? y1 : y2;
  const int32_t r = (x1 < x2 ? x2 : x1) + 1, b = (y1 < y2 ? y2 : y1) + 1;
  if (!meets(bounds, l, t, r, b)) return;
  for (int i = 2; i <= 4; ++i) gfx_set_pixel(dc, style, x + dx * i, y + dy * i, c);
}

}  // namespace

void tb_set_grid_shown(int flag) {
  g_shown = flag ? 1 : 0;
  if (tb_window_state().toolbox) tb_repaint_stage();
}
int tb_grid_shown() {
  return g_shown;
}
void tb_set_snap(int flag) {
  g_snap = flag ? 1 : 0;
}
int tb_snap_on() {
  return g_snap;
}

void tb_snap_point(win::POINT* p) {
  if (!g_snap || !p) return;
  p->x = snap(p->x);
  p->y = snap(p->y);
}

void tb_repaint_stage() {
  const win::RECT stage = scr_screen_rect();
  scr_invalidate_rect(&stage, DOBJ_LAYER_4);
}

void tb_draw_grid(UpdateList update, win::HDC dc) {
  if (!g_shown || !dc) return;
  win::RECT bounds{};
  if (!rl_bounds(update, &bounds)) return;
  if (!rl_clip_to_list(update, &bounds, dc)) return;
  ShapeStyle style;
  gfx_shape_init(&style);
  style.mode = kMarkMode;
  const win::COLORREF c = mark_color();
  const win::RECT stage = scr_screen_rect();
  const int32_t width = stage.right - stage.left, height = stage.bottom - stage.top;
  for (int32_t y = 0; y <= height; y += TB_GRID_MARK_STEP) {
    // A coordinate of 0 is taken one pixel out for the arms along it, so
    // the marks on the left and top edges still show three pixels of each
    // inward arm.
    const int32_t ay = y ? y : -1;
    for (int32_t x = 0; x <= width; x += TB_GRID_MARK_STEP) {
      const int32_t ax = x ? x : -1;
      arm(dc, &style, bounds, ax, y, 1, 0, c);
      arm(dc, &style, bounds, ax, y, -1, 0, c);
      arm(dc, &style, bounds, x, ay, 0, 1, c);
      arm(dc, &style, bounds, x, ay, 0, -1, c);
      if (x && y && meets(bounds, x, y, x + 1, y + 1)) gfx_set_pixel(dc, &style, x, y, c);
    }
  }
}

void tb_grid_reset() {
  g_shown = 0;
  g_snap = 0;
}
