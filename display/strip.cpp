// The scrolling text strip.
#include "display/strip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/dll_w.h"
#include "frame/mem32_w.h"
#include "text/fontstk.h"

namespace {

// The hook is a function-local static, built on first use. The returned reference lets
// strip_set_step_hook replace it and strip_scroll call it.
std::function<void(int)>& step_hook() {
  static std::function<void(int)> hook;
  return hook;
}

struct Line {
  const char* text;
  bool spacing;
};

// The lines to draw, MMX lines left out where the processor lacks them.
std::vector<Line> lines_of(const char* list) {
  // Each Line points into the caller's list and copies no text, so the list must outlive the
  // result. strip_create is done with the lines before it returns.
  std::vector<Line> out;
  const bool mmx = cpu_has_mmx() != 0;
  bool skipping = false;
  for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
    const bool spacing = p[0] == ' ';
    if (!mmx && std::strncmp(p, "MMX", 3) == 0) {
      skipping = true;
      continue;
    }
    // Without MMX, the list "MMX on", " ", "Sound" keeps just "Sound": the first line starts the
    // skipping, the spacing line after it is dropped, and the next text line ends it.
    if (skipping && spacing) continue;
    skipping = false;
    out.push_back({p, spacing});
  }
  return out;
}

// A message that counts as the user's action: taken from the queue.
bool user_acted() {
  win::MSG m{};
  // An empty queue is no action. One message at most is taken per call, so the scroll loop handles
  // one per step.
  if (!win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) return false;
  switch (m.message) {
    case win::WM_QUIT:
      // Taken from the queue the program could never quit: put it back.
      win::PostQuitMessage(static_cast<int>(m.wParam));
      return true;
    case 257:  // key release
    case 258:  // character
    case 275:  // timer
    case 512:  // mouse move
    case 160:  // non-client mouse move
    case 280:
      return false;
    default:
      return true;
  }
}

// Waits on the platform's clock in short sleeps.
void wait(uint32_t delay) {
  const win::DWORD start = win::GetTickCount();
  for (;;) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32.
    const win::DWORD passed = win::GetTickCount() - start;
    if (passed >= delay) return;
    win::Sleep(std::min<win::DWORD>(delay - passed, 10));
  }
}

}  // namespace

TextStrip strip_create(win::HWND window, const win::RECT* rect, const char* list) {
  const std::vector<Line> lines = lines_of(list);
  StripState s{};
  s.rect = *rect;
  s.window = window;
  s.spacing_height = fstk_line_height(STRIP_SPACING_FONT);
  s.text_height = fstk_line_height(STRIP_TEXT_FONT);
  for (const Line& l : lines) s.text_lines = static_cast<int16_t>(s.text_lines + (l.spacing ? 0 : 1));
  s.lines = static_cast<int16_t>(lines.size());
  // With heights 10 and 14, one spacing and two text lines give 10 + 28 + 16 = 54. The drawing
  // loop below moves down before each line, so the last one starts 16 rows above the bitmap's end.
  s.total_height = (s.lines - s.text_lines) * s.spacing_height + s.text_lines * s.text_height + 16;
  s.width = std::max<int32_t>(rect->right - rect->left, 1);
  win::HDC screen = win::GetDC(win::HWND());
  s.dc = win::CreateCompatibleDC(screen);
  // The bitmap is made from the screen's context, because a new memory context holds a monochrome
  // bitmap and would yield another.
  s.bitmap = s.dc ? win::CreateCompatibleBitmap(screen, s.width, s.total_height) : win::HBITMAP();
  win::ReleaseDC(win::HWND(), screen);
  // The block is allocated last, so the single test below covers the failure of any of the three
  // and releases what was made.
  TextStrip strip = s.bitmap ? mem_alloc(sizeof(StripState), MEM_MOVABLE_ZERO) : TextStrip();
  if (!strip) {
    if (s.bitmap) win::DeleteObject(s.bitmap);
    if (s.dc) win::DeleteDC(s.dc);
    return TextStrip();
  }
  // The context's original bitmap is kept because strip_free must select it back before deleting
  // ours.
  s.old_bitmap = win::SelectObject(s.dc, s.bitmap);
  win::PatBlt(s.dc, 0, 0, s.width, s.total_height, win::WHITENESS);
  win::SetBkMode(s.dc, win::TRANSPARENT);
  int32_t y = 0;
  for (const Line& l : lines) {
    const int font = l.spacing ? STRIP_SPACING_FONT : STRIP_TEXT_FONT;
    y += l.spacing ? s.spacing_height : s.text_height;
    fstk_text_out_top(s.dc, font, 0, y, l.text, static_cast<int>(std::strlen(l.text)));
  }
  *static_cast<StripState*>(mem_lock(strip)) = s;
  mem_unlock(strip);
  return strip;
}

// A null or undersized handle gives an all-zero state, so callers test dc to learn whether there
// is a strip.
StripState strip_state(TextStrip strip) {
  StripState s{};
  if (strip && mem_get_size(strip) >= sizeof s) {
    s = *static_cast<const StripState*>(mem_lock(strip));
    mem_unlock(strip);
  }
  return s;
}

void strip_draw_frame(win::HDC dc, TextStrip strip) {
  const StripState s = strip_state(strip);
  if (!s.dc) return;
  win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, 0x7E7E7E);
  win::HBRUSH brush = win::CreateSolidBrush(0xFFFFFF);
  win::HGDIOBJ old_pen = win::SelectObject(dc, pen);
  win::HGDIOBJ old_brush = win::SelectObject(dc, brush);
  // Rectangle leaves out its right and bottom edges. For a strip from 10 to 50 it gets 9 and 51,
  // which puts the lines at 9 and 50, just outside the strip's pixels.
  win::Rectangle(dc, s.rect.left - 1, s.rect.top - 1, s.rect.right + 1, s.rect.bottom + 1);
  win::SelectObject(dc, old_brush);
  win::SelectObject(dc, old_pen);
  win::DeleteObject(brush);
  win::DeleteObject(pen);
  const int32_t h = std::min(s.rect.bottom - s.rect.top, s.total_height);
  win::BitBlt(dc, s.rect.left, s.rect.top, s.width, h, s.dc, 0, 0, win::SRCCOPY);
}

void strip_scroll(win::HDC dc, TextStrip strip, uint32_t delay) {
  const StripState st = strip_state(strip);
  if (!st.dc) return;
  const win::RECT& r = st.rect;
  const int32_t height = r.bottom - r.top;
  // d is the window row where drawing starts, h the rows shown and s the first strip row shown.
  // With a height of 100 and a strip of 300, s runs up for 300 steps, then d climbs from the
  // bottom for 100 steps while h grows, and the cycle repeats.
  int32_t d = r.top, h = height, s = 0;
  for (int step = 1;; ++step) {
    if (step_hook()) step_hook()(step);
    if (user_acted()) return;
    if (s < st.total_height) {
      if (d > r.top) {
        --d;
        ++h;  // the strip comes in from the bottom
      } else if (h > 0) {
        ++s;  // the strip moves up
      } else {
        d = r.top;
        h = height;
      }
    }
    if (s >= st.total_height) {
      d = r.bottom;
      h = 0;
      s = 0;
    }
    // Rows past the strip's end are cleared, not left as they were.
    const int32_t rows = std::min(h, st.total_height - s);
    win::BitBlt(dc, r.left, d, st.width, rows, st.dc, 0, s, win::SRCCOPY);
    if (rows < h) win::PatBlt(dc, r.left, d + rows, st.width, h - rows, win::WHITENESS);
    wait(delay);
  }
}

void strip_free(TextStrip strip) {
  if (!strip) return;
  const StripState s = strip_state(strip);
  if (s.dc) {
    // A bitmap cannot be deleted while selected, so it leaves the context first.
    win::SelectObject(s.dc, s.old_bitmap);
    win::DeleteDC(s.dc);
  }
  if (s.bitmap) win::DeleteObject(s.bitmap);
  mem_free(strip);
}

void strip_set_step_hook(std::function<void(int)> hook) {
  step_hook() = std::move(hook);
}
