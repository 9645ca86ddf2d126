// The custom scroll bar: state, geometry, the bitmap strips its parts are
// drawn from, drawing, and the tracking of a mouse press.
#include "shell/ssb.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "display/screen_w.h"
#include "frame/version.h"
#include "text/scroll.h"
#include "win/gdi_bitmap.h"

using namespace win;

namespace {

int g_old_style = 0;
// True from an accepted press in ssb_click until its button is released. It is shared by all bars,
// so only one is tracked at a time.
bool g_tracking = false;
std::function<void()> g_step;

// Locks a bar for one operation.
struct Locked {
  explicit Locked(ScrollBar bar)
      : bar_(bar), s(bar ? static_cast<ScrollBarState*>(GlobalLock(bar)) : nullptr) {}
  ~Locked() {
    if (s) GlobalUnlock(bar_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ScrollBar bar_;
  ScrollBarState* s;
};

bool rocker(const ScrollBarState* s) {
  return s->style == SSB_STYLE_ROCKER;
}

int thumb_height(const ScrollBarState* s) {
  if (rocker(s)) return 7;
  return ut_has_v4_shell() ? 6 : 16;
}

// The box lies inside the bar's one-pixel outline and is 15 rows high, the height of the arrow
// pictures in the strip.
RECT upper_arrow(const ScrollBarState* s) {
  return RECT{s->left + 1, s->top + 1, s->left + s->width - 1, s->top + 16};
}
RECT lower_arrow(const ScrollBarState* s) {
  return RECT{s->left + 1, s->top + s->height - 16, s->left + s->width - 1, s->top + s->height - 1};
}
RECT rocker_rect(const ScrollBarState* s) {
  return RECT{s->left + 1, s->top + s->height - 20, s->left + s->width - 1, s->top + s->height - 1};
}
RECT bar_rect(const ScrollBarState* s) {
  return RECT{s->left, s->top, s->left + s->width, s->top + s->height};
}
// Right and bottom edges are outside, as in the Windows rectangle convention, so rectangles that
// merely touch share no point.
bool inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The strip pictures: every part of one style in one bitmap, at the places
// the part table names; drawn here rather than loaded, once per drawing.
enum Part { kBoth = 0, kThumb, kLower, kLowerPressed, kUpper, kUpperPressed };

// The table order must match Part. A thumb picture is two rows lower than the thumb itself,
// because draw_track puts a one-pixel frame around it: the rocker's 7 rows leave 5, rows 41 to 45
// of the strip.
RECT part_source(const ScrollBarState* s, Part part) {
  if (rocker(s)) {
    static constexpr RECT kRocker[] = {{0, 0, 14, 19},  {1, 41, 13, 46}, {0, 10, 14, 19},
                                       {0, 30, 14, 39}, {0, 0, 14, 9},   {0, 20, 14, 29}};
    return kRocker[part];
  }
  const int t = thumb_height(s);
  const RECT standard[] = {{0, 0, 14, 30},  {1, 62, 13, 62 + t - 2}, {0, 15, 14, 30},
                           {0, 46, 14, 61}, {0, 0, 14, 15},          {0, 31, 14, 46}};
  return standard[part];
}

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kFacePressed = RGB(128, 128, 128);
constexpr COLORREF kMark = RGB(0, 0, 0);
constexpr COLORREF kMarkPressed = RGB(255, 255, 255);

void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// An arrow box: the face, a dividing line on the side towards the track and
// a triangle pointing up or down.
void paint_arrow(HDC dc, const RECT& box, bool up, bool pressed, bool divider) {
  fill(dc, box, pressed ? kFacePressed : kFace);
  if (divider)
    fill(dc,
         up ? RECT{box.left, box.bottom - 1, box.right, box.bottom}
            : RECT{box.left, box.top, box.right, box.top + 1},
         kMark);
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // The triangle has one row for each third of the box height, at most 4: a 15-row box gives 4 and
  // a 9-row box 3. Each row is two pixels wider than the one before, so 4 rows are 2, 4, 6 and 8
  // wide. Going up they are laid from the tip downwards, going down from the tip upwards.
  const int half = std::max<int>(1, std::min<int>(4, (box.bottom - box.top) / 3));
  HBRUSH b = CreateSolidBrush(pressed ? kMarkPressed : kMark);
  for (int i = 0; i < half; ++i) {
    const int y = up ? cy - half / 2 + i : cy + half / 2 - i;
    const RECT row{cx - i - 1, y, cx + i + 1, y + 1};
    FillRect(dc, &row, b);
  }
  DeleteObject(b);
}

// An off-screen picture of all parts in one style, built for a single drawing and thrown away
// after it. If the context or bitmap cannot be made, draw does nothing and the destructor frees
// whatever was made.
struct Strip {
  HDC dc{};
  HBITMAP bitmap{};
  HGDIOBJ old{};
  Strip(HDC target, const ScrollBarState* s) {
    dc = CreateCompatibleDC(target);
    const int height = rocker(s) ? 46 : 62 + thumb_height(s);
    // The bitmap is made compatible with the target, because a new memory context holds a
    // one-colour bitmap and would give a monochrome strip.
    bitmap = CreateCompatibleBitmap(target, 14, height);
    if (!dc || !bitmap) return;
    old = SelectObject(dc, bitmap);
    fill(dc, RECT{0, 0, 14, height}, kFace);
    const int box = rocker(s) ? 9 : 15;
    const RECT up = part_source(s, kUpper), down = part_source(s, kLower);
    const RECT up_p = part_source(s, kUpperPressed), down_p = part_source(s, kLowerPressed);
    const bool divider = !rocker(s);  // standard arrows end in a line towards the track
    paint_arrow(dc, up, true, false, divider);
    paint_arrow(dc, down, false, false, divider);
    paint_arrow(dc, up_p, true, true, divider);
    paint_arrow(dc, down_p, false, true, divider);
    if (rocker(s)) fill(dc, RECT{0, box, 14, box + 1}, kMark);  // the line between the rocker's halves
    fill(dc, part_source(s, kThumb), kFace);
  }
  ~Strip() {
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    if (dc && old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  Strip(const Strip&) = delete;
  Strip& operator=(const Strip&) = delete;
  void draw(HDC target, const ScrollBarState* s, Part part, const RECT& dest) const {
    // Negative sizes would make StretchBlt mirror the picture, so an empty or reversed destination
    // is skipped.
    if (!dc || !bitmap || dest.right <= dest.left || dest.bottom <= dest.top) return;
    const RECT src = part_source(s, part);
    // The pictures are 14 wide and most destinations are the bar's width less 2, so a bar 16 wide
    // is copied without stretching.
    StretchBlt(target, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, dc, src.left,
               src.top, src.right - src.left, src.bottom - src.top, SRCCOPY);
  }
};

void frame(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

void hline(HDC dc, int left, int right, int y, COLORREF c) {
  fill(dc, RECT{left, y, right, y + 1}, c);
}

// The track and the thumb at its offset.
void draw_track(HDC dc, const ScrollBarState* s, const Strip& strip, COLORREF track, COLORREF outline) {
  fill(dc, ssb_track_rect(s), track);
  const RECT thumb = ssb_thumb_rect(s);
  frame(dc, thumb, outline);
  strip.draw(dc, s, kThumb, RECT{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1});
}

// The arrows or the rocker, with the pressed part over them while tracked.
void draw_arrows(HDC dc, const ScrollBarState* s, const Strip& strip) {
  const bool pressed_lower = s->tracking == SSB_TRACK_ARROWS && s->pressed == SSB_PRESSED_LOWER;
  const bool pressed_upper = s->tracking == SSB_TRACK_ARROWS && s->pressed == SSB_PRESSED_UPPER;
  if (rocker(s)) {
    const RECT rk = rocker_rect(s);
    hline(dc, rk.left, rk.right, rk.top - 1, GetSysColor(COLOR_WINDOWFRAME));
    strip.draw(dc, s, kBoth, rk);
    // The pressed half covers 9 of the rocker's 19 rows and leaves the line in the middle, row 9,
    // as kBoth drew it.
    if (pressed_upper) strip.draw(dc, s, kUpperPressed, RECT{rk.left, rk.top, rk.right, rk.top + 9});
    if (pressed_lower) strip.draw(dc, s, kLowerPressed, RECT{rk.left, rk.top + 10, rk.right, rk.top + 19});
    return;
  }
  strip.draw(dc, s, pressed_upper ? kUpperPressed : kUpper, upper_arrow(s));
  strip.draw(dc, s, pressed_lower ? kLowerPressed : kLower, lower_arrow(s));
}

// The device context a bar draws into between full drawings.
class BarDc {
 public:
  explicit BarDc(const ScrollBarState* s) : window_(s->window) {
    if (s->text) dc_ = ed_get_dc(s->text);
    if (dc_) return;
    if (!window_) return;
    presentation_ = window_ == scr_window();
    dc_ = presentation_ ? scr_get_dc(window_) : GetDC(window_);
    own_ = true;
  }
  ~BarDc() {
    if (!own_ || !dc_) return;
    if (presentation_)
      scr_release_dc(window_, dc_);
    else
      ReleaseDC(window_, dc_);
  }
  BarDc(const BarDc&) = delete;
  BarDc& operator=(const BarDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND window_;
  HDC dc_{};
  bool own_ = false;
  bool presentation_ = false;
};

void redraw_thumb(const ScrollBarState* s) {
  // With the thumb hidden the position can still change; there is just nothing to repaint.
  if (!s->thumb_shown) return;
  BarDc dc(s);
  if (!dc.dc()) return;
  Strip strip(dc.dc(), s);
  draw_track(dc.dc(), s, strip, GetSysColor(COLOR_SCROLLBAR), GetSysColor(COLOR_WINDOWFRAME));
  if (!rocker(s)) draw_arrows(dc.dc(), s, strip);  // the track reaches under the arrows' edges
}

void redraw_arrows(const ScrollBarState* s) {
  BarDc dc(s);
  if (!dc.dc()) return;
  Strip strip(dc.dc(), s);
  draw_arrows(dc.dc(), s, strip);
}

// Positions are worked out in 64 bits: a step of large units may pass
// either end by more than 32 bits hold.
int32_t set_value(ScrollBarState* s, int64_t value, int redraw) {
  const int32_t old = s->position;
  s->position = static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::max(s->maximum, 0)));
  if (redraw && s->position != old) redraw_thumb(s);
  if (s->callback) s->callback(s->self, s->position, redraw, s->argument);
  return old;
}

// The mouse in the bar's coordinates: those of the presentation window's
// scene when the bar is drawn there.
POINT mouse_point(const ScrollBarState* s) {
  POINT p{};
  GetCursorPos(&p);
  if (s->window) ScreenToClient(s->window, &p);
  if (s->window && s->window == scr_window()) scr_window_to_scene(&p);
  return p;
}

// Auto-repeat: the first step at once, later ones once 200 ms have passed.
bool step_due(ScrollBarState* s) {
  const DWORD now = GetTickCount();
  if (s->repeat_time == 0) {
    s->repeat_time = static_cast<int32_t>(now + 200);
    if (s->repeat_time == 0) s->repeat_time = 1;  // 0 means no step yet
    return true;
  }
  // The signed difference stays right when the tick count wraps past 32 bits.
  return static_cast<int32_t>(now - static_cast<DWORD>(s->repeat_time)) > 0;
}

// Runs once in each pass of a tracking loop; the sleep keeps a held button from taking the whole
// processor.
void next_step() {
  if (g_step) g_step();
  Sleep(1);
}

int32_t arrow_step(const ScrollBarState* s) {
  return (s->large_step - s->small_step) / 2;
}

// Speeds 1 and 2 give the small step and 9 the large one, with even growth between. With steps 2
// and 16, speed 5 gives 2 + 14 * 3 / 7 = 8.
int32_t rocker_step(const ScrollBarState* s, int32_t speed) {
  if (speed <= 0) return 0;
  if (speed <= 2) return s->small_step;
  return static_cast<int32_t>(s->small_step + int64_t{s->large_step - s->small_step} * (speed - 2) / 7);
}

// The part under the mouse is found anew in each pass, so sliding off an arrow releases it,
// sliding back presses it again and sliding to the other one reverses the movement. The loop tests
// the button at its end, so even a short click gets one pass.
void track_arrows(ScrollBarState* s) {
  do {
    const POINT m = mouse_point(s);
    const int part = inside(lower_arrow(s), m)   ? SSB_PRESSED_LOWER
                     : inside(upper_arrow(s), m) ? SSB_PRESSED_UPPER
                                                 : 0;
    if (part != s->pressed) {
      s->pressed = static_cast<int16_t>(part);
      redraw_arrows(s);
    }
    if (part && step_due(s))
      set_value(s, int64_t{s->position} + (part == SSB_PRESSED_LOWER ? 1 : -1) * arrow_step(s), 1);
    next_step();
  } while (ssb_mouse_held());
  if (s->pressed) {
    s->pressed = 0;
    redraw_arrows(s);
  }
}

void track_rocker(ScrollBarState* s) {
  const RECT rk = rocker_rect(s);
  // This is the line between the halves: a rocker from row 80 to 99 has its centre at 89. There
  // the speed is 0 and nothing moves.
  const int centre = (rk.top + rk.bottom) / 2;
  int direction = 0;  // the last one: 1 down, 2 up
  do {
    const POINT m = mouse_point(s);
    const int d = m.y - centre;
    const int part = d > 0 ? SSB_PRESSED_LOWER : d < 0 ? SSB_PRESSED_UPPER : 0;
    if (part) direction = part;
    // The distance from the centre in pixels is the speed, so pulling further away scrolls faster,
    // up to 9.
    s->speed = std::min(std::abs(d), 9);
    if (part != s->pressed) {
      s->pressed = static_cast<int16_t>(part);
      redraw_arrows(s);
    }
    const int32_t step = rocker_step(s, s->speed);
    if (step && step_due(s))
      set_value(s, int64_t{s->position} + (part == SSB_PRESSED_LOWER ? step : -step), 1);
    next_step();
  } while (ssb_mouse_held());
  // Land on a whole line, moving on in the last direction by arrow steps.
  const int32_t unit = std::max(s->unit, 1);
  // Rounds up to a whole unit after moving down and down to one after moving up. With unit 20,
  // position 47 lands on 60 or on 40.
  int32_t target = static_cast<int32_t>(
      std::min<int64_t>(direction == SSB_PRESSED_LOWER ? (int64_t{s->position} + unit - 1) / unit * unit
                                                       : s->position / unit * unit,
                        s->maximum));
  if (target < 1) target = 0;
  // At least 1, so the loop below always gets nearer. The clamp makes the last move exactly the
  // gap: from 47 to 60 by steps of 5 goes 52, 57, 60.
  const int32_t step = std::max(rocker_step(s, std::max(s->speed, 1)), 1);
  while (s->position != target) {
    const int32_t gap = target - s->position;
    set_value(s, int64_t{s->position} + std::clamp(gap, -step, step), 1);
  }
  if (s->pressed) {
    s->pressed = 0;
    redraw_arrows(s);
  }
}

// The direction is fixed by the press. The thumb is measured again in each pass, so paging stops
// once it has reached the mouse and goes on if the mouse moves further that way.
void track_page(ScrollBarState* s, int direction) {
  do {
    const POINT m = mouse_point(s);
    const RECT thumb = ssb_thumb_rect(s);
    if (direction == SSB_PRESSED_LOWER && m.y >= thumb.bottom && step_due(s))
      set_value(s, int64_t{s->position} + int64_t{s->unit} * s->page, 1);
    else if (direction == SSB_PRESSED_UPPER && m.y < thumb.top && step_due(s))
      set_value(s, int64_t{s->position} - int64_t{s->unit} * s->page, 1);
    next_step();
  } while (ssb_mouse_held());
}

void track_thumb(ScrollBarState* s) {
  const int32_t length = ssb_track_length(s);
  do {
    const POINT m = mouse_point(s);
    // Turns the mouse back into a thumb offset: grab is where in the thumb it was seized, and 1 or
    // 15 is the distance from the bar's top to its track.
    const int32_t offset = std::clamp(m.y - s->top - s->grab - (rocker(s) ? 1 : 15), 0, std::max(length, 0));
    // Rounds up because ssb_thumb_offset rounds down; otherwise the thumb could be drawn a pixel
    // short of the mouse. With length 100 and maximum 250, offset 33 gives 83, which maps back to
    // 33, while 82 would map to 32.
    const int64_t wanted = length > 0 ? (static_cast<int64_t>(offset) * s->maximum + length - 1) / length : 0;
    const int32_t p = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, std::max(s->maximum, 0)));
    if (p != s->position) set_value(s, p, 1);
    next_step();
  } while (ssb_mouse_held());
  const int32_t unit = std::max(s->unit, 1);
  // On release the position goes to the nearest whole unit: with unit 20, 83 becomes 80 and 93
  // becomes 100. The upper limit is rounded down as well, since a maximum capped at INT32_MAX need
  // not be a multiple of the unit.
  const int32_t snapped = static_cast<int32_t>(
      std::min<int64_t>((int64_t{s->position} + unit / 2) / unit * unit, s->maximum / unit * unit));
  if (snapped != s->position) set_value(s, snapped, 1);
}

}  // namespace

// The pixels the thumb's top can travel, not the track's height. In the standard style 47 is 15
// rows above the track, a thumb of 16 and 16 rows from the lower arrow down; a thumb of 6 makes it
// 37. A very short bar gives a negative result, which callers must limit to 0.
int32_t ssb_track_length(const ScrollBarState* s) {
  if (rocker(s)) return s->height - 29;
  return s->height - (ut_has_v4_shell() ? 37 : 47);
}

int32_t ssb_thumb_offset(const ScrollBarState* s) {
  // An empty range has no scale to divide by, so its thumb stays at the top.
  if (s->maximum <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(std::max(ssb_track_length(s), 0)) * s->position /
                              s->maximum);
}

RECT ssb_track_rect(const ScrollBarState* s) {
  if (rocker(s)) return RECT{s->left + 1, s->top + 1, s->left + s->width - 1, s->top + s->height - 19};
  return RECT{s->left + 1, s->top + 15, s->left + s->width - 1, s->top + s->height - 15};
}

// The lower edge is held to the bar's bottom, which matters when the bar is too short for its
// parts.
RECT ssb_thumb_rect(const ScrollBarState* s) {
  const RECT track = ssb_track_rect(s);
  const int32_t o = ssb_thumb_offset(s);
  return RECT{track.left, track.top + o, track.right,
              std::min<int32_t>(track.top + o + thumb_height(s), s->top + s->height)};
}

ScrollBar ssb_create(HWND window, int left, int top, int width, int height, SsbCallback callback,
                     intptr_t argument, HGLOBAL text, uint32_t style) {
  ScrollBar bar = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ScrollBarState));
  if (!bar) return bar;
  Locked l(bar);
  // A failed lock leaves nothing for the guard to unlock, so the block can be freed here.
  if (!l.s) {
    GlobalFree(bar);
    return ScrollBar();
  }
  ScrollBarState* s = l.s;
  *s = ScrollBarState{};
  s->left = left;
  s->top = top;
  s->width = width;
  s->height = std::max(height, 1);
  s->small_step = 1;
  s->large_step = 1;
  s->unit = 1;
  s->window = window;
  s->callback = callback;
  s->argument = argument;
  // The state keeps its own handle, so that set_value can pass it to the callback.
  s->self = bar;
  s->thumb_shown = 1;
  s->text = text;
  s->style = style;
  return bar;
}

void ssb_destroy(ScrollBar bar) {
  if (bar) GlobalFree(bar);
}

void ssb_set_range(ScrollBar bar, int32_t line_count, int32_t unit, int32_t page, int32_t small_step,
                   int32_t large_step) {
  Locked l(bar);
  ScrollBarState* s = l.s;
  if (!s) return;
  // The position counts units from the first line, so the highest one belongs to the last line:
  // 100 lines of 16 give 99 * 16 = 1584.
  s->last_line = std::max(line_count - 1, 0);
  s->unit = std::max(unit, 1);
  s->page = page;
  s->small_step = std::max(small_step, 1);
  s->large_step = std::max(large_step, s->small_step);
  s->maximum =
      static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(s->unit) * s->last_line, INT32_MAX));
  // Brings the old position into the new range: 2000 becomes 1584 in that case. Nothing is
  // repainted, but the callback is called with redraw 0.
  set_value(s, s->position, 0);
}

// Takes and returns lines, the result being the line before the change. The division is sound
// because ssb_create and ssb_set_range keep the unit at 1 or more.
int32_t ssb_set_pos(ScrollBar bar, int32_t lines, int redraw) {
  Locked l(bar);
  if (!l.s) return 0;
  return set_value(l.s, int64_t{lines} * l.s->unit, redraw) / l.s->unit;
}

int32_t ssb_get_pos(ScrollBar bar) {
  Locked l(bar);
  return l.s ? l.s->position / l.s->unit : 0;
}

int32_t ssb_offset(ScrollBar bar) {
  Locked l(bar);
  return l.s ? l.s->position : 0;
}

int32_t ssb_set_value(ScrollBar bar, int32_t value, int redraw) {
  Locked l(bar);
  return l.s ? set_value(l.s, value, redraw) : 0;
}

// Neither repaints nor tells the callback. The position stays, and the thumb's place follows from
// the new height at the next drawing.
void ssb_set_rect(ScrollBar bar, int left, int top, int width, int height) {
  Locked l(bar);
  if (!l.s) return;
  l.s->left = left;
  l.s->top = top;
  l.s->width = width;
  l.s->height = std::max(height, 1);
}

void ssb_get_rect(ScrollBar bar, RECT* out) {
  Locked l(bar);
  if (out) *out = l.s ? bar_rect(l.s) : RECT{};
}

void ssb_set_window(ScrollBar bar, HWND window) {
  Locked l(bar);
  if (l.s) l.s->window = window;
}

void ssb_show_thumb(ScrollBar bar, int on) {
  Locked l(bar);
  if (l.s) l.s->thumb_shown = on ? 1 : 0;
}

void ssb_draw(ScrollBar bar, HDC dc) {
  Locked l(bar);
  const ScrollBarState* s = l.s;
  if (!s || !dc) return;
  const RECT all = bar_rect(s);
  fill(dc, all, RGB(255, 255, 255));
  frame(dc, all, GetSysColor(COLOR_WINDOWFRAME));
  Strip strip(dc, s);
  // The track comes before the arrows because it overlaps their boxes by a row.
  if (s->thumb_shown) draw_track(dc, s, strip, GetSysColor(COLOR_SCROLLBAR), GetSysColor(COLOR_WINDOWFRAME));
  draw_arrows(dc, s, strip);
}

// Uses fixed colours instead of the system's and shows no pressed part, so the result depends on
// neither the user's colour scheme nor a press in progress.
void ssb_draw_plain(ScrollBar bar, HDC dc) {
  Locked l(bar);
  const ScrollBarState* s = l.s;
  if (!s || !dc) return;
  const RECT all = bar_rect(s);
  fill(dc, all, RGB(255, 255, 255));
  frame(dc, all, RGB(0, 0, 0));
  Strip strip(dc, s);
  if (s->thumb_shown) draw_track(dc, s, strip, RGB(128, 128, 128), RGB(0, 0, 0));
  const RECT src = part_source(s, kBoth);
  // The height comes from the picture: a rocker bar 100 high gets rows 80 to 98, the same as
  // rocker_rect.
  const RECT area{all.left + 1, all.bottom - 1 - (src.bottom - src.top), all.right - 1, all.bottom - 1};
  hline(dc, area.left, area.right, area.top - 1, RGB(0, 0, 0));
  strip.draw(dc, s, kBoth, area);
}

int ssb_click(ScrollBar bar, int x, int y) {
  Locked l(bar);
  ScrollBarState* s = l.s;
  // A press that arrives while a bar is being tracked, for example from the callback, is turned
  // down.
  if (!s || g_tracking || !inside(bar_rect(s), POINT{x, y})) return 0;
  g_tracking = true;
  s->repeat_time = 0;
  s->pressed = 0;
  const POINT p{x, y};
  const bool on_arrows =
      rocker(s) ? inside(rocker_rect(s), p) : inside(upper_arrow(s), p) || inside(lower_arrow(s), p);
  // The arrows are tested before the track because the two overlap by a row, which then counts as
  // arrow.
  if (on_arrows) {
    // Must be set before the tracking starts, since draw_arrows shows a pressed part only in this
    // mode.
    s->tracking = SSB_TRACK_ARROWS;
    if (rocker(s))
      track_rocker(s);
    else
      track_arrows(s);
  } else if (inside(ssb_track_rect(s), p)) {
    const RECT thumb = ssb_thumb_rect(s);
    if (s->thumb_shown && inside(thumb, p)) {
      s->tracking = SSB_TRACK_THUMB;
      // Keeps the thumb from jumping: a press at 40 on a thumb whose top is 35 holds it 5 pixels
      // down.
      s->grab = y - thumb.top;
      track_thumb(s);
    } else {
      s->tracking = SSB_TRACK_PAGE;
      const int32_t thumb_top = s->top + ssb_thumb_offset(s) + (rocker(s) ? 0 : 15);
      track_page(s, y > thumb_top ? SSB_PRESSED_LOWER : SSB_PRESSED_UPPER);
    }
  }
  // Both states are cleared before the last callback, so a drawing made from it shows no pressed
  // arrow. That call comes even if the position did not change, and marks the end of the press.
  s->tracking = SSB_TRACK_NONE;
  g_tracking = false;
  if (s->callback) s->callback(s->self, s->position, 1, s->argument);
  return 1;
}

int ssb_mouse_held() {
  if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return 0;
  MSG m{};
  // A release still waiting in the queue ends the tracking even if the button is down again. It is
  // only looked at, not removed, so the window still receives it.
  if (PeekMessageA(&m, HWND(), WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) return 0;
  if (PeekMessageA(&m, HWND(), WM_NCLBUTTONUP, WM_NCLBUTTONUP, PM_NOREMOVE)) return 0;
  return 1;
}

int ssb_min_height() {
  // Both arrows, a thumb and one pixel of track in the standard style.
  return (ut_has_v4_shell() ? 37 : 47) + 1;
}

void ssb_set_old_style(int on) {
  g_old_style = on ? 1 : 0;
}

int ssb_old_style() {
  return g_old_style;
}

// The function set by ssb_set_tracking_step stays installed.
void ssb_reset() {
  g_old_style = 0;
  g_tracking = false;
}

void ssb_set_tracking_step(std::function<void()> step) {
  g_step = std::move(step);
}
