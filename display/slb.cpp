// The scrolling list box.
#include "display/slb.h"

#include <algorithm>

#include "frame/mem32_w.h"

namespace {

// Draws and scrolls a list of equally high rows whose contents come from a draw callback. The
// state lives in a movable memory block, so functions reach it through Locked, which holds the
// lock for its scope and leaves s null for a null box. recompute derives the visible rows, the
// height and the bar's range whenever rows or geometry change. The bar reports its position to
// slb_scroll_callback, which keeps it as a pixel offset, shifts the picture and draws the strip
// laid bare.
struct Locked {
  explicit Locked(ScrollingListBox box)
      : box_(box), s(box ? static_cast<SlbState*>(mem_lock(box)) : nullptr) {}
  ~Locked() {
    if (s) mem_unlock(box_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ScrollingListBox box_;
  SlbState* s;
};

// The host's first extra long is a horizontal offset, read afresh at each call, so the list
// follows a change of it.
int32_t origin_x(const SlbState* s) {
  const int32_t host = s->host ? static_cast<int32_t>(win::GetWindowLongA(s->host, 0)) : 0;
  return host + s->left;
}

bool bar_shown(const SlbState* s) {
  return s->visible_rows < s->row_count && s->height >= ssb_min_height() && s->width > 15;
}

win::RECT box_rect(const SlbState* s) {
  const int32_t x0 = origin_x(s);
  return win::RECT{x0, s->top, x0 + s->width, s->top + s->height};
}

// A shown bar takes the place of the right border; it does not stand beside it.
win::RECT inner_rect(const SlbState* s) {
  const int32_t x0 = origin_x(s);
  const int32_t w = bar_shown(s) ? SLB_BAR_WIDTH : s->border;
  return win::RECT{x0 + s->border, s->top + s->border, x0 + s->width - w, s->top + s->height - s->border};
}

// With top 10, border 1, row height 16 and scroll 32, row 3 starts at 10 + 1 + 48 - 32 = 27. The
// row is not checked against the count or clipped to the box.
win::RECT row_rect(const SlbState* s, int32_t n) {
  const win::RECT inner = inner_rect(s);
  const int32_t top = s->top + s->border + n * s->row_height - s->scroll;
  return win::RECT{inner.left, top, inner.right, top + s->row_height};
}

bool inside(const win::RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void move_bar(SlbState* s) {
  if (s->bar) ssb_set_rect(s->bar, origin_x(s) + s->width - SLB_BAR_WIDTH, s->top, SLB_BAR_WIDTH, s->height);
}

// Shrinks the height to whole rows: 100 with border 1 and row height 16 gives 98 / 16 = 6 rows and
// a height of 98. The bar is moved last because it takes the new height.
void recompute(SlbState* s) {
  s->row_height = std::max(s->row_height, 1);
  s->content_height = s->row_count * s->row_height;
  s->visible_rows = std::max(0, (s->height - 2 * s->border) / s->row_height);
  s->height = s->visible_rows * s->row_height + 2 * s->border;
  // A page is the visible rows less one; an arrow steps half the
  // difference of the two steps: one row.
  if (s->bar)
    ssb_set_range(s->bar, s->row_count - s->visible_rows + 1, s->row_height, s->visible_rows - 1,
                  s->row_height, 3 * s->row_height);
  move_bar(s);
}

// The rows that meet `clip`, handed to the draw callback.
void draw_rows(ScrollingListBox box, SlbState* s, win::HDC dc, const win::RECT& clip, int flag) {
  // base turns a host y into a distance from the top of row 0. With scroll 32, border 1, top 10
  // and row height 16 it is 21, so a clip from 11 to 107 gives rows 32 / 16 = 2 to 127 / 16 = 7.
  // The - 1 is there because the clip's bottom is exclusive.
  const int32_t base = s->scroll - s->border - s->top;
  const int32_t first = std::max(0, (clip.top + base) / s->row_height);
  const int32_t last = std::min(s->row_count - 1, (clip.bottom + base - 1) / s->row_height);
  win::SetTextColor(dc, win::GetSysColor(win::COLOR_WINDOWTEXT));
  if (!s->draw || last < first) return;
  const win::RECT r = row_rect(s, first);
  s->draw(box, first, last - first + 1, &r, dc, flag, s->value);
}

}  // namespace

ScrollingListBox slb_create(win::HWND host, int32_t left, int32_t top, int32_t width, int32_t height,
                            SlbDrawRows draw, intptr_t value) {
  ScrollingListBox box = mem_alloc(sizeof(SlbState), MEM_MOVABLE_ZERO);
  if (!box) return box;
  SlbState init{};
  init.left = left;
  init.top = top;
  init.width = std::max(width, 16);
  init.height = std::max(height, 0);
  // Kept at 1 or more throughout, since row numbers are found by dividing by it.
  init.row_height = 1;
  init.border = 1;
  init.host = host;
  init.draw = draw;
  init.value = value;
  init.self = box;
  {
    Locked l(box);
    *l.s = init;
  }
  // The box handle travels as the bar's callback value, which is how slb_scroll_callback finds its
  // box. The lock is already released, so the box can be freed if the bar cannot be made.
  ScrollBar bar =
      ssb_create(host, origin_x(&init) + init.width - SLB_BAR_WIDTH, top, SLB_BAR_WIDTH, init.height,
                 slb_scroll_callback, static_cast<intptr_t>(box.v), win::HGLOBAL(), SSB_STYLE_STANDARD);
  if (!bar) {
    mem_free(box);
    return ScrollingListBox();
  }
  Locked l(box);
  l.s->bar = bar;
  l.s->left = 190;
  return box;
}

void slb_destroy(ScrollingListBox box) {
  if (!box) return;
  {
    // The inner scope ends the lock before the block is freed.
    Locked l(box);
    if (l.s && l.s->bar) ssb_destroy(l.s->bar);
  }
  mem_free(box);
}

void slb_set_rows(ScrollingListBox box, int32_t count, int32_t row_height) {
  Locked l(box);
  if (!l.s) return;
  l.s->row_count = std::max(count, 0);
  l.s->row_height = std::max(row_height, 1);
  recompute(l.s);
}

void slb_set_geometry(ScrollingListBox box, int32_t left, int32_t top, int32_t width, int32_t height,
                      int16_t border) {
  Locked l(box);
  SlbState* s = l.s;
  if (!s) return;
  s->left = left;
  s->top = top;
  s->width = std::max(width, 100);
  s->height = std::max(height, 0);
  s->border = std::max<int16_t>(border, 0);
  recompute(s);
}

void slb_paint(ScrollingListBox box, win::HDC dc) {
  Locked l(box);
  SlbState* s = l.s;
  if (!s) return;
  const int saved = win::SaveDC(dc);
  const win::RECT r = box_rect(s);
  win::HBRUSH brush = win::CreateSolidBrush(win::GetSysColor(win::COLOR_WINDOW));
  // Without a border the outline is still drawn, but in white.
  win::HPEN pen =
      win::CreatePen(win::PS_SOLID, 1, s->border ? win::GetSysColor(win::COLOR_WINDOWFRAME) : 0xFFFFFF);
  win::HGDIOBJ old_brush = win::SelectObject(dc, brush);
  win::HGDIOBJ old_pen = win::SelectObject(dc, pen);
  win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // The old objects go back first, because a pen or brush must not be deleted while selected into
  // a device context.
  win::SelectObject(dc, old_pen);
  win::SelectObject(dc, old_brush);
  win::DeleteObject(pen);
  win::DeleteObject(brush);
  const win::RECT inner = inner_rect(s);
  // Keeps partly visible rows off the border and the bar. GetClipBox then narrows the work to rows
  // that need painting.
  win::IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  win::RECT clip{};
  if (win::GetClipBox(dc, &clip) != win::NULLREGION) draw_rows(box, s, dc, clip, 0);
  // Restored before the bar is drawn, as the bar lies outside the inner clip.
  win::RestoreDC(dc, saved);
  if (bar_shown(s)) ssb_draw(s->bar, dc);
}

void slb_redraw_rows(ScrollingListBox box, win::HDC dc) {
  Locked l(box);
  SlbState* s = l.s;
  if (!s) return;
  // Passes flag 1 where slb_paint passes 0, and fills no background first.
  draw_rows(box, s, dc, inner_rect(s), 1);
  if (!bar_shown(s)) return;
  const win::RECT r = box_rect(s);
  win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, 0);
  win::HGDIOBJ old = win::SelectObject(dc, pen);
  win::MoveToEx(dc, r.left, r.top, nullptr);
  // The right and bottom edges are exclusive, so the outline runs one pixel inside them.
  win::LineTo(dc, r.right - 1, r.top);
  win::LineTo(dc, r.right - 1, r.bottom - 1);
  win::LineTo(dc, r.left, r.bottom - 1);
  win::LineTo(dc, r.left, r.top);
  win::SelectObject(dc, old);
  win::DeleteObject(pen);
  ssb_draw(s->bar, dc);
}

int32_t slb_mouse(ScrollingListBox box, int x, int y) {
  ScrollBar bar;
  bool shown = false;
  {
    Locked l(box);
    if (!l.s) return 0;
    bar = l.s->bar;
    shown = bar_shown(l.s);
  }
  // The bar's callback locks the box again while the press is tracked.
  if (shown) ssb_click(bar, x, y);
  return slb_first_visible_row(box);
}

// Answers 1 anywhere in the box, with the part left at SLB_PART_NONE on the border or below the
// last row. row is written for the bar and for rows, out for rows alone. The bar is tested first.
int slb_hit_test(ScrollingListBox box, int x, int y, int* part, int32_t* row, win::RECT* out) {
  Locked l(box);
  SlbState* s = l.s;
  if (part) *part = SLB_PART_NONE;
  if (!s || !inside(box_rect(s), x, y)) return 0;
  if (bar_shown(s)) {
    win::RECT bar{};
    ssb_get_rect(s->bar, &bar);
    if (inside(bar, x, y)) {
      if (part) *part = SLB_PART_BAR;
      if (row) *row = s->scroll / s->row_height;
      return 1;
    }
  }
  if (inside(inner_rect(s), x, y)) {
    // With top 10, border 1, scroll 32 and row height 16, y = 60 gives 81 / 16 = row 5.
    const int32_t n = (y - s->top - s->border + s->scroll) / s->row_height;
    if (n >= 0 && n < s->row_count) {
      if (part) *part = SLB_PART_ROW;
      if (row) *row = n;
      if (out) *out = row_rect(s, n);
    }
  }
  return 1;
}

void slb_scroll_to_row(ScrollingListBox box, int32_t row, int redraw) {
  ScrollBar bar;
  bool shown = false;
  {
    Locked l(box);
    if (!l.s) return;
    bar = l.s->bar;
    shown = bar_shown(l.s);
  }
  // Called with the box unlocked, from values copied out above; nothing is redrawn while the bar
  // is not shown.
  ssb_set_pos(bar, row, redraw && shown ? 1 : 0);
}

int32_t slb_first_visible_row(ScrollingListBox box) {
  Locked l(box);
  return l.s ? l.s->scroll / l.s->row_height : 0;
}

void slb_rect(ScrollingListBox box, win::RECT* out) {
  Locked l(box);
  *out = l.s ? box_rect(l.s) : win::RECT{};
}

void slb_inner_rect(ScrollingListBox box, win::RECT* out) {
  Locked l(box);
  *out = l.s ? inner_rect(l.s) : win::RECT{};
}

void slb_row_rects(ScrollingListBox box, int32_t row, win::RECT* clipped, win::RECT* whole) {
  Locked l(box);
  if (!l.s) return;
  const win::RECT r = row_rect(l.s, row);
  const win::RECT inner = inner_rect(l.s);
  if (whole) *whole = r;
  // A row wholly outside the inner area gives an empty clipped rectangle, while whole still tells
  // where it would lie.
  if (clipped && !win::IntersectRect(clipped, &r, &inner)) *clipped = win::RECT{};
}

void slb_set_left(ScrollingListBox box, int32_t left) {
  Locked l(box);
  if (l.s) l.s->left = left;
}

int32_t slb_origin_x(ScrollingListBox box) {
  Locked l(box);
  return l.s ? origin_x(l.s) : 0;
}

int slb_bar_shown(ScrollingListBox box) {
  Locked l(box);
  return l.s && bar_shown(l.s) ? 1 : 0;
}

// Returns a copy, so later changes to the box do not show in it; a null box gives a zeroed state.
SlbState slb_state(ScrollingListBox box) {
  Locked l(box);
  return l.s ? *l.s : SlbState{};
}

void slb_scroll_callback(ScrollBar /*bar*/, int32_t position, int redraw, intptr_t value) {
  ScrollingListBox box(static_cast<uint32_t>(value));
  Locked l(box);
  SlbState* s = l.s;
  if (!s) return;
  const int32_t old = s->scroll;
  // Stored before the checks below, so the position holds even when nothing is redrawn.
  s->scroll = position;
  const int32_t d = old - position;
  if (!redraw || d == 0 || !s->host) return;
  win::HDC dc = win::GetDC(s->host);
  if (!dc) return;
  const win::RECT inner = inner_rect(s);
  win::RECT uncovered = inner;
  // Scrolling from 32 to 48 gives d = -16: the picture moves up and the bottom 16 pixels need
  // drawing. A jump of the inner height or more leaves nothing to reuse, so the whole area is
  // drawn.
  if (std::abs(d) < inner.bottom - inner.top) {
    win::ScrollDC(dc, 0, d, &inner, &inner, win::HRGN(), nullptr);
    if (d < 0)
      uncovered.top = inner.bottom + d;
    else
      uncovered.bottom = inner.top + d;
  }
  const int saved = win::SaveDC(dc);
  // The strip can cut through rows, and the clip keeps the draw callback from touching the part
  // that was just shifted.
  win::IntersectClipRect(dc, uncovered.left, uncovered.top, uncovered.right, uncovered.bottom);
  draw_rows(box, s, dc, uncovered, 0);
  win::RestoreDC(dc, saved);
  win::ReleaseDC(s->host, dc);
}
