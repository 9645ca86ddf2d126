// The toolbox clipboard's paste point.
#include "toolbox/tbclip.h"

#include "frame/wndpt.h"

namespace {

constexpr int kPasteStep = 16;
win::POINT g_paste_point = TB_PASTE_POINT_UNSET;

bool unset() {
  return g_paste_point.x == TB_PASTE_POINT_UNSET.x && g_paste_point.y == TB_PASTE_POINT_UNSET.y;
}

// The stage rectangle from the origin.
win::RECT stage() {
  win::RECT r{};
  wnd_presentation_rect(&r);
  return win::RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

}  // namespace

void tb_set_paste_point(win::POINT point) {
  g_paste_point = point;
}

void tb_reset_paste_point() {
  g_paste_point = TB_PASTE_POINT_UNSET;
}

win::POINT tb_kept_paste_point() {
  return g_paste_point;
}

void tb_default_paste_point() {
  if (!unset()) return;
  const win::RECT s = stage();
  g_paste_point = win::POINT{s.right / 2, s.bottom / 2};
}

void tb_advance_paste_point() {
  // An unset point has no place to move on from.
  if (unset()) return;
  const win::RECT s = stage();
  g_paste_point.x += kPasteStep;
  g_paste_point.y += kPasteStep;
  if (g_paste_point.x > s.right || g_paste_point.y > s.bottom) tb_reset_paste_point();
}

win::POINT tb_paste_point() {
  tb_default_paste_point();
  return g_paste_point;
}
