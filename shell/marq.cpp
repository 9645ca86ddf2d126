// The marquee.
#include "shell/marq.h"

#include <algorithm>
#include <new>
#include <vector>

#include "frame/task.h"
#include "win/gdi_bitmap.h"
#include "win/user_hooks.h"

namespace {

// The window's marquee generation: a window made later with the same
// handle has none (or another), so a marquee never draws on it.
constexpr const char* kWindowProp = "QMarqueeWindow";
uint32_t g_generation = 0;

struct Frame {
  int32_t left, top, right, bottom;  // normalised anchor and corner
};

Frame frame_of(const Marquee& m) {
  return {std::min(m.anchor_x, m.corner_x), std::min(m.anchor_y, m.corner_y),
          std::max(m.anchor_x, m.corner_x), std::max(m.anchor_y, m.corner_y)};
}

// The frame is two pixels thick around the spanned rectangle, its outer
// edge taking in one pixel past the right and bottom: x from left to
// right + 1, y from top to bottom + 1. Each row is one span, or the two
// side spans where the row crosses the hole.
int row_spans(const Frame& f, int32_t y, int32_t out[4]) {
  if (y < f.top || y >= f.bottom + 2) return 0;
  const bool hole = f.right > f.left + 2 && y >= f.top + 2 && y < f.bottom;
  if (!hole) {
    out[0] = f.left;
    out[1] = f.right + 2;
    return 2;
  }
  out[0] = f.left;
  out[1] = f.left + 2;
  out[2] = f.right;
  out[3] = f.right + 2;
  return 4;
}

struct Bar {
  int32_t x, y, cx, cy;
};

// The pixels in exactly one of the frames (either may be absent), as bars:
// drawing them by exclusive-or turns the one frame into the other.
void frame_difference(const Frame* a, const Frame* b, std::vector<Bar>* out) {
  std::vector<int32_t> ys;
  for (const Frame* f : {a, b}) {
    if (!f) continue;
    const bool hole = f->right > f->left + 2 && f->bottom > f->top + 2;
    ys.insert(ys.end(), {f->top, f->bottom + 2});
    if (hole) ys.insert(ys.end(), {f->top + 2, f->bottom});
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const int32_t y0 = ys[i], y1 = ys[i + 1];
    // Each end of a span toggles the inside; an end both frames share
    // cancels out.
    std::vector<int32_t> ends;
    for (const Frame* f : {a, b}) {
      if (!f) continue;
      int32_t s[4];
      const int n = row_spans(*f, y0, s);
      ends.insert(ends.end(), s, s + n);
    }
    std::sort(ends.begin(), ends.end());
    std::vector<int32_t> kept;
    for (size_t k = 0; k < ends.size(); ++k) {
      if (k + 1 < ends.size() && ends[k] == ends[k + 1]) {
        ++k;
        continue;
      }
      kept.push_back(ends[k]);
    }
    for (size_t k = 0; k + 1 < kept.size(); k += 2)
      out->push_back({kept[k], y0, kept[k + 1] - kept[k], y1 - y0});
  }
}

void draw_bars(const Marquee& m, const std::vector<Bar>& bars, uint16_t value) {
  if (bars.empty() || !marq_window_alive(&m)) return;
  uint8_t rows[8];
  marq_pattern_rows(value, m.phase, rows);
  uint8_t bits[16] = {};  // rows of a monochrome bitmap are word aligned
  for (int r = 0; r < 8; ++r) bits[2 * r] = rows[r];
  win::HBITMAP bitmap = win::CreateBitmap(8, 8, 1, 1, bits);
  win::HBRUSH brush = bitmap ? win::CreatePatternBrush(bitmap) : win::HBRUSH();
  win::HDC dc = brush ? win::GetDC(m.window) : win::HDC();
  if (dc) {
    // Black and white make the exclusive-or invert where the pattern is set.
    win::SetTextColor(dc, win::RGB(0, 0, 0));
    win::SetBkColor(dc, win::RGB(255, 255, 255));
    win::HGDIOBJ old = win::SelectObject(dc, brush);
    for (const Bar& b : bars) win::PatBlt(dc, b.x, b.y, b.cx, b.cy, win::PATINVERT);
    win::SelectObject(dc, old);
    win::ReleaseDC(m.window, dc);
  }
  if (brush) win::DeleteObject(brush);
  if (bitmap) win::DeleteObject(bitmap);
}

void draw_whole(const Marquee& m, uint16_t value) {
  std::vector<Bar> bars;
  const Frame f = frame_of(m);
  frame_difference(&f, nullptr, &bars);
  draw_bars(m, bars, value);
}

// The step that leaves an even phase before the frame is erased or
// reshaped.
void settle(Marquee* m) {
  if (m->phase & 1) marq_step(m);
}

struct MarqTask {
  TimedTask task;
  Marquee* marquee;
};

int step_task(TimedTask* task) {
  Marquee* m = reinterpret_cast<MarqTask*>(task)->marquee;
  if (!marq_window_alive(m)) {
    // The window went first: the task ends here, and the marquee no longer
    // names it.
    m->task = 0;
    return 1;
  }
  marq_step(m);
  return 0;
}

}  // namespace

void marq_pattern_rows(uint16_t value, int phase, uint8_t rows[8]) {
  uint32_t v = value;
  for (int n = 7; n >= 0; --n) {
    rows[(n - phase + 8) % 8] = static_cast<uint8_t>(v & 0xFF);
    v >>= 1;
  }
}

bool marq_window_alive(const Marquee* m) {
  return m && win::IsWindow(m->window) && win::GetPropA(m->window, kWindowProp).v == m->serial;
}

Marquee* marq_create(win::HWND window, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!win::IsWindow(window)) return nullptr;
  auto* m = new (std::nothrow) Marquee{window, x1, y1, x2, y2, 0, 0, 0};
  if (!m) return nullptr;
  uint32_t serial = win::GetPropA(window, kWindowProp).v;
  if (!serial) {
    serial = ++g_generation;
    win::SetPropA(window, kWindowProp, win::HANDLE(serial));
  }
  m->serial = serial;
  draw_whole(*m, MARQ_FULL_PATTERN);
  return m;
}

void marq_destroy(Marquee* m) {
  if (!m) return;
  settle(m);
  draw_whole(*m, MARQ_FULL_PATTERN);
  if (m->task) task_remove(m->task);
  delete m;
}

void marq_resize(Marquee* m, int32_t x, int32_t y) {
  if (!m || (m->corner_x == x && m->corner_y == y)) return;
  settle(m);
  const Frame before = frame_of(*m);
  m->corner_x = x;
  m->corner_y = y;
  const Frame after = frame_of(*m);
  std::vector<Bar> bars;
  frame_difference(&before, &after, &bars);
  draw_bars(*m, bars, MARQ_FULL_PATTERN);
}

void marq_step(Marquee* m) {
  if (!m) return;
  draw_whole(*m, MARQ_STEP_PATTERN);
  m->phase = static_cast<int16_t>((m->phase + 7) % 8);
}

Marquee* marq_create_animated(win::HWND window, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Marquee* m = marq_create(window, x1, y1, x2, y2);
  if (!m) return nullptr;
  MarqTask record{};
  record.marquee = m;
  m->task = task_set(0, &record.task, sizeof record, step_task, MARQ_STEP_PERIOD, MARQ_TASK_KIND);
  return m;
}

void marq_destroy_animated(Marquee* m) {
  marq_destroy(m);
}

void marq_resize_animated(Marquee* m, int32_t x, int32_t y) {
  if (!m) return;
  // Steps that are due come first, so that the phase the resize draws with
  // is the one on the screen.
  task_run_due(TASK_ALL_KINDS);
  marq_resize(m, x, y);
}
