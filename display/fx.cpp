// Transitions: the player, the built-in transitions and the step pacing.
#include "display/fx.h"

#include <algorithm>
#include <cstring>

#include "display/fxplugin.h"
#include "display/fxset.h"
#include "display/gfxdrw_w.h"
#include "expr/sfmath.h"
#include "frame/clk.h"
#include "store/ndworld.h"
#include "win/user.h"
#include "win/user_messages.h"

namespace {

// Clock time at which the last paced step finished its wait. fx_pace reads it on the next step to
// tell how long the drawing in between took.
uint32_t g_last_pace_end = 0;
uint64_t g_frames = 0;

void poll_sound() {
  if (fx_hooks().poll_sound) fx_hooks().poll_sound();
}

// Takes an Escape key-down waiting at the head of the key-downs; true when
// there was one.
bool take_escape() {
  win::MSG m{};
  if (!win::PeekMessageA(&m, win::HWND(), win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_NOREMOVE)) return false;
  // The first peek leaves the message in place, so a key-down other than Escape stays queued for
  // the program; the second peek removes the Escape alone.
  if (m.wParam != win::VK_ESCAPE) return false;
  win::PeekMessageA(&m, win::HWND(), win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_REMOVE);
  return true;
}

// Waits for messages with a time-out until the clock reaches `until`,
// peeking at the queue without removing anything on every turn. With
// `escape` an Escape key-down arriving meanwhile ends the wait (false).
bool wait_until(uint32_t until, bool escape) {
  for (;;) {
    // The signed difference survives a wrap of the millisecond clock: `until` 5 with the clock at
    // 0xFFFFFFFB leaves 10. This holds for spans below 2^31 ms.
    const int32_t left = static_cast<int32_t>(until - clk_get_millis());
    if (left <= 0) return true;
    win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, static_cast<win::DWORD>(left), win::QS_ALLINPUT);
    win::MSG m{};
    // The peek marks waiting input as seen. MsgWaitForMultipleObjects returns at once for input
    // nobody has looked at, so without the peek a single queued message would turn this wait into
    // a busy loop.
    win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_NOREMOVE);
    if (escape && take_escape()) return false;
  }
}

void blit(win::HDC dst, win::HDC src, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Clamping and rounding in the callers can leave a strip empty or inside out; such strips are
  // dropped here.
  if (right <= left || bottom <= top) return;
  win::BitBlt(dst, left, top, right - left, bottom - top, src, left, top, win::SRCCOPY);
}

// Step 3 of 8 over 2000 ms from 1000 is due at 1000 + 2000 * 3 / 8 = 1750. The product is taken in
// 64 bits, and with n at 0 the step is due at the start.
uint32_t due_of(uint32_t start, uint32_t duration, uint64_t k, uint64_t n) {
  return start + static_cast<uint32_t>(n ? static_cast<uint64_t>(duration) * k / n : 0);
}

int32_t width_of(const win::RECT* r) {
  return r->right - r->left;
}
int32_t height_of(const win::RECT* r) {
  return r->bottom - r->top;
}

// The band count of a side: max((side + chunk/2)/chunk, 1) wide bands.
int32_t band(int32_t side, int32_t chunk) {
  // The result is a width in pixels, so `chunk` is roughly the number of bands: side 480 and chunk
  // 64 give 512 / 64 = 8 pixels, hence 60 bands. The floor of 1 keeps the callers' divisions and
  // their loops that advance by it sound.
  return std::max((side + chunk / 2) / chunk, 1);
}

// Copies a grid of cells ring by ring from the outside in. The longer side gets `chunk` cells and
// the other a proportional number: chunk 64 over 640 x 480 makes 64 x 48. Both sides must be above
// zero, which fx_run_builtin ensures.
int spiral(win::HDC dst, win::HDC src, const win::RECT* a, int32_t chunk, uint32_t duration) {
  const int32_t w = width_of(a), h = height_of(a);
  int c, r;
  if (w > h) {
    c = chunk;
    r = std::max(static_cast<int>(static_cast<int64_t>(chunk) * h / w), 1);
  } else {
    r = chunk;
    c = std::max(static_cast<int>(static_cast<int64_t>(chunk) * w / h), 1);
  }
  const uint32_t start = clk_get_millis();
  const uint64_t cells = static_cast<uint64_t>(c) * r;
  uint64_t k = 0;
  auto cell = [&](int i, int j) {
    fx_copy_cell(dst, src, a, i, j, c, r, due_of(start, duration, k++, cells));
  };
  int left = 0, right = c - 1, top = 0, bottom = r - 1;
  int last_left = 0, last_top = 0;
  for (bool first = true; left <= right && top <= bottom; first = false) {
    // Steps -1 and -2 do not wait; the waiting is done by the due time of each cell. Since those
    // waits ignore Escape, a key press takes effect at the next ring.
    if (!fx_pace(start, duration, 1, first ? -1 : -2)) return 0;
    // Each of the four runs stops one short of its corner and leaves that cell to the next run, so
    // a full ring copies no cell twice.
    for (int i = left; i < right; ++i) cell(i, top);
    for (int j = top; j < bottom; ++j) cell(right, j);
    for (int i = right; i > left; --i) cell(i, bottom);
    for (int j = bottom; j > top; --j) cell(left, j);
    poll_sound();
    last_left = left++;
    last_top = top++;
    --right;
    --bottom;
  }
  // A centre of one cell is missed by all four runs. On a 3 x 3 grid the second turn copies
  // nothing and leaves both values at 1, so the centre is copied here. On a 4 x 4 grid this
  // repeats a cell already shown.
  cell(last_left, last_top);
  return 1;
}

// Bands from one edge: vertical (rows) or horizontal (columns), from the
// far edge when `reverse`.
int build(win::HDC dst, win::HDC src, const win::RECT* a, int32_t chunk, uint32_t duration, bool columns,
          bool reverse) {
  const int32_t side = columns ? width_of(a) : height_of(a);
  const int32_t b = band(side, chunk);
  // Rounded up, so a narrower last band covers the remainder: side 100 with b = 6 gives 17 bands,
  // the last from 96 to 100.
  const int n = (side + b - 1) / b;
  const uint32_t start = clk_get_millis();
  for (int k = 1; k <= n; ++k) {
    if (!fx_pace(start, duration, n, k)) return 0;
    int32_t lo = (k - 1) * b, hi = std::min(k * b, side);
    // Mirrors the band within the side: with side 100, the first band 0..6 becomes 94..100 and the
    // short one ends up at 0..4.
    if (reverse) {
      const int32_t t = side - hi;
      hi = side - lo;
      lo = t;
    }
    if (columns)
      blit(dst, src, a->left + lo, a->top, a->left + hi, a->bottom);
    else
      blit(dst, src, a->left, a->top + lo, a->right, a->top + hi);
  }
  return 1;
}

// The ring g wide just inside r.
void ring(win::HDC dst, win::HDC src, const win::RECT& r, int32_t g) {
  // Both limits are clamped to the rectangle so that thin ones still fill completely. With height
  // 10 and g = 8, top_end is 8 and bottom_start 2: the side strips are skipped and the bottom
  // strip covers 8..10.
  const int32_t top_end = std::min(r.top + g, r.bottom), bottom_start = std::max(r.bottom - g, r.top);
  blit(dst, src, r.left, r.top, r.right, top_end);
  if (bottom_start > top_end) {
    blit(dst, src, r.right - std::min(g, r.right - r.left), top_end, r.right, bottom_start);
    blit(dst, src, r.left, top_end, r.left + std::min(g, r.right - r.left), bottom_start);
  }
  blit(dst, src, r.left, std::max(bottom_start, top_end), r.right, r.bottom);
}

int iris_in(win::HDC dst, win::HDC src, const win::RECT* a, int32_t chunk, uint32_t duration) {
  const int32_t s = std::min(width_of(a), height_of(a));
  const int32_t g = band(s, chunk);
  // n only sets the pace; the loop ends when the rectangle is used up. Side 480 with g = 8 gives
  // 30 rings. Chunk 1 makes g the whole side and n 0, which fx_pace takes as 1.
  const int n = (s + g / 2) / (2 * g);
  const uint32_t start = clk_get_millis();
  win::RECT r = *a;
  for (int k = 1; r.right > r.left && r.bottom > r.top; ++k) {
    if (!fx_pace(start, duration, n, k)) return 0;
    ring(dst, src, r, g);
    r.left += g;
    r.top += g;
    r.right -= g;
    r.bottom -= g;
  }
  return 1;
}

int iris_out(win::HDC dst, win::HDC src, const win::RECT* a, int32_t chunk, uint32_t duration) {
  const int32_t s = std::min(width_of(a), height_of(a));
  const int32_t g = band(s, chunk);
  const int n = s / (2 * g) + 1;
  // Leaves a start rectangle whose short side is g or g + 1, which the first ring fills. For 640 x
  // 480 and g = 8 the inset is 236 and the start is 168 x 8.
  const int32_t inset = (s - g) / 2;
  win::RECT r{a->left + inset, a->top + inset, a->right - inset, a->bottom - inset};
  const uint32_t start = clk_get_millis();
  // The rings run on past n while the growing rectangle has not reached
  // every edge yet (the halved inset can leave a line at each side).
  for (int k = 1;; ++k) {
    if (!fx_pace(start, duration, n, k)) return 0;
    ring(dst, src, r, g);
    if (r.left <= a->left && r.top <= a->top && r.right >= a->right && r.bottom >= a->bottom) break;
    // Growing by exactly the ring width means the next ring covers all that was newly added; the
    // clamps keep it inside the area.
    r.left = std::max(r.left - g, a->left);
    r.top = std::max(r.top - g, a->top);
    r.right = std::min(r.right + g, a->right);
    r.bottom = std::min(r.bottom + g, a->bottom);
  }
  return 1;
}

int blind(win::HDC dst, win::HDC src, const win::RECT* a, int32_t chunk, uint32_t duration, bool columns) {
  const int32_t side = columns ? width_of(a) : height_of(a);
  const int32_t p = band(side, chunk);
  const uint32_t start = clk_get_millis();
  // Step k copies line k - 1 of every slat, so after p steps all lines are shown. With side 480
  // and p = 8, each of the 8 steps copies 60 lines.
  for (int k = 1; k <= p; ++k) {
    if (!fx_pace(start, duration, p, k)) return 0;
    // Slats inside the area only: its bottom and right edges are exclusive.
    for (int32_t at = k - 1; at < side; at += p) {
      if (columns)
        blit(dst, src, a->left + at, a->top, a->left + at + 1, a->bottom);
      else
        blit(dst, src, a->left, a->top + at, a->right, a->top + at + 1);
    }
  }
  return 1;
}

int barn_close(win::HDC dst, win::HDC src, const win::RECT* a, int32_t chunk, uint32_t duration) {
  const int32_t w = width_of(a);
  const int32_t b = band(w, chunk);
  const int n = (w + b / 2) / (2 * b);
  const uint32_t start = clk_get_millis();
  int32_t left = a->left, right = a->right;
  for (int k = 1; left + b <= right - b; ++k) {
    if (!fx_pace(start, duration, n, k)) return 0;
    blit(dst, src, left, a->top, left + b, a->bottom);
    blit(dst, src, right - b, a->top, right, a->bottom);
    left += b;
    right -= b;
  }
  // What is left between the doors is narrower than two bands. Width 100 with b = 6 runs 8 steps
  // and leaves 48..52 for this copy; an even split leaves nothing and blit drops it.
  blit(dst, src, left, a->top, right, a->bottom);
  return 1;
}

int barn_open(win::HDC dst, win::HDC src, const win::RECT* a, int32_t chunk, uint32_t duration) {
  const int32_t w = width_of(a);
  const int32_t b = band(w, chunk);
  const int n = (w + b / 2) / (2 * b);
  const uint32_t start = clk_get_millis();
  // The middle that n pairs of bands do not reach comes first, without a wait: width 100 with b =
  // 6 and n = 8 shows 48..52. Rounding n up can make the pairs overlap instead, and blit then
  // drops this strip.
  blit(dst, src, a->left + n * b, a->top, a->right - n * b, a->bottom);
  for (int k = 1; k <= n; ++k) {
    if (!fx_pace(start, duration, n, k)) return 0;
    const int32_t inner = (n - k + 1) * b, outer = (n - k) * b;
    blit(dst, src, a->left + outer, a->top, std::min(a->left + inner, a->right), a->bottom);
    blit(dst, src, std::max(a->right - inner, a->left), a->top, a->right - outer, a->bottom);
  }
  return 1;
}

// The feedback masks of the maximal-length shift registers by width.
uint32_t feedback_mask(int width) {
  // `fade` asks only for even widths from 4 to 14, so the default case stands for 14. A new width
  // needs its own maximal mask, or some cells would never be visited.
  switch (width) {
    case 4:
      return 0xC;
    case 6:
      return 0x30;
    case 8:
      return 0xB8;
    case 10:
      return 0x240;
    case 12:
      return 0xCA0;
    default:
      return 0x3500;  // 14
  }
}

int fade(win::HDC dst, win::HDC src, const win::RECT* a, int32_t chunk, uint32_t duration) {
  const int32_t w = width_of(a), h = height_of(a);
  int m = 0;
  for (int32_t v = chunk; v > 1; v >>= 1) ++m;
  // The grid is a power of two from 4 to 128 a side, so that a register value splits into column
  // and row bits. Chunk 100 gives m = 6 and 64 cells.
  m = std::clamp(m, 2, 7);
  const int s = 1 << m;
  int c, r;
  if (w > h) {
    c = s;
    r = std::max(static_cast<int>(static_cast<int64_t>(s) * h / w), 1);
  } else {
    r = s;
    c = std::max(static_cast<int>(static_cast<int64_t>(s) * w / h), 1);
  }
  const uint32_t mask = feedback_mask(2 * m);
  // The start lies in 1..s * s - 1. Zero must be excluded: the register maps it to itself, and the
  // loop would end after one cell.
  const uint32_t first = 1 + static_cast<uint32_t>(sf_random_next()) % static_cast<uint32_t>(s * s - 1);
  const uint32_t start = clk_get_millis();
  const uint64_t cells = static_cast<uint64_t>(c) * r;
  uint64_t k = 0;
  uint32_t v = first;
  bool once = true;
  do {
    if (!fx_pace(start, duration, 1, once ? -1 : -2)) return 0;
    once = false;
    // The upper m bits are the column and the lower m the row. With m = 2 the value 1 is followed
    // by 12, 6, 3 and 13: cells (3,0), (1,2), (0,3) and (3,1). Values outside the c x r grid are
    // passed over without using up a due time.
    const int col = static_cast<int>(v >> m), row = static_cast<int>(v & (s - 1));
    if (col < c && row < r) fx_copy_cell(dst, src, a, col, row, c, r, due_of(start, duration, k++, cells));
    v = (v & 1) ? (v >> 1) ^ mask : v >> 1;
    poll_sound();
  } while (v != first);
  // The register never holds 0, so cell (0,0) is still missing after the full cycle.
  fx_copy_cell(dst, src, a, 0, 0, c, r, due_of(start, duration, k, cells));
  return 1;
}

// The plug-in's number for a record or an icon naming it by symbol; 255
// (after the missing-transition message) when none is registered.
int resolve_plugin(const char* symbol, const char* display_name) {
  // Plug-in numbers start at 1, so a found one gives more than FX_PLUGIN. Exactly FX_PLUGIN makes
  // fx_play_transition fall through to a plain copy.
  if (const int n = fx_find_plugin(symbol)) return FX_PLUGIN + n;
  fx_report_missing(display_name && display_name[0] ? display_name : symbol);
  return FX_PLUGIN;
}

}  // namespace

FxHooks& fx_hooks() {
  static FxHooks hooks;
  return hooks;
}

uint64_t fx_frames_drawn() {
  return g_frames;
}

void fx_reset_pacing() {
  g_last_pace_end = 0;
}

int fx_pace(uint32_t start, uint32_t duration, int count, int step) {
  if (take_escape()) return 0;
  poll_sound();
  if (count == 0) count = 1;
  if (step >= 1) ++g_frames;
  if (step < 1 || duration == 0) return 1;
  const uint32_t due = due_of(start, duration, static_cast<uint32_t>(step), static_cast<uint32_t>(count));
  const uint32_t now = clk_get_millis();
  // Twice the time since the last step's wait ended is allowed for drawing, and the wait is
  // shortened by it. Step 3 of 10 over 1000 ms from 10000 is due at 10300; with the last end at
  // 10200 and now 10215, it waits until 10270. Step 1 has no predecessor in this transition and
  // allows 0.
  const uint32_t estimate = step == 1 ? 0 : 2 * (now - g_last_pace_end);
  // A due time below the estimate, or a clock not yet at the start, draws
  // at once.
  if (due > estimate && static_cast<int32_t>(now - start) >= 0) {
    if (!wait_until(due - estimate, true)) return 0;
  }
  // Taken after the wait, so that the next estimate holds drawing time and not waiting time.
  g_last_pace_end = clk_get_millis();
  return 1;
}

void fx_copy_cell(win::HDC destination, win::HDC source, const win::RECT* area, int column, int row,
                  int columns, int rows, uint32_t due) {
  wait_until(due, false);
  if (column < 0 || row < 0 || column >= columns || row >= rows) return;
  ++g_frames;
  const int64_t w = width_of(area), h = height_of(area);
  // Neighbouring cells compute their shared edge by the same formula, so no gap or overlap arises:
  // width 100 in 3 columns splits at 0, 33, 66 and 100.
  blit(destination, source, area->left + static_cast<int32_t>(column * w / columns),
       area->top + static_cast<int32_t>(row * h / rows),
       area->left + static_cast<int32_t>((column + 1) * w / columns),
       area->top + static_cast<int32_t>((row + 1) * h / rows));
}

int32_t fx_chunk_of(int32_t smoothness) {
  // Smoothness 0 gives 128, the finest division, and 128 gives 1.
  return std::max(128 - smoothness, 1);
}

int fx_run_builtin(int number, win::HDC dst, win::HDC src, const win::RECT* cover, int32_t chunk,
                   uint32_t duration) {
  // An empty cover counts as finished. The test also protects `spiral` and `fade`, which divide by
  // the longer side.
  const bool empty = cover->right <= cover->left || cover->bottom <= cover->top;
  chunk = std::max(chunk, 1);
  switch (number) {
    case FX_SPIRAL:
      return empty ? 1 : spiral(dst, src, cover, chunk, duration);
    case FX_BUILD_UP:
      return empty ? 1 : build(dst, src, cover, chunk, duration, false, true);
    case FX_BUILD_DOWN:
      return empty ? 1 : build(dst, src, cover, chunk, duration, false, false);
    case FX_BUILD_RIGHT:
      return empty ? 1 : build(dst, src, cover, chunk, duration, true, false);
    case FX_BUILD_LEFT:
      return empty ? 1 : build(dst, src, cover, chunk, duration, true, true);
    case FX_IRIS_IN:
      return empty ? 1 : iris_in(dst, src, cover, chunk, duration);
    case FX_IRIS_OUT:
      return empty ? 1 : iris_out(dst, src, cover, chunk, duration);
    case FX_VENETIAN:
      return empty ? 1 : blind(dst, src, cover, chunk, duration, false);
    case FX_VERTICAL:
      return empty ? 1 : blind(dst, src, cover, chunk, duration, true);
    case FX_BARN_CLOSE:
      return empty ? 1 : barn_close(dst, src, cover, chunk, duration);
    case FX_BARN_OPEN:
      return empty ? 1 : barn_open(dst, src, cover, chunk, duration);
    case FX_FADE_IN:
    case FX_MOSAIC:
      return empty ? 1 : fade(dst, src, cover, chunk, duration);
    case FX_PATTERN:
      return empty ? 1 : gfx_dissolve(dst, src, cover, duration);
    // Numbers without a routine, FX_SMOOTH among them, report 0, and the player then copies the
    // cover in one go.
    default:
      return 0;
  }
}

int fx_play_transition(win::HDC destination, win::HDC source, const win::RECT* changed, const win::RECT* area,
                       int number, IconId icon, int16_t name_tag) {
  TransitionSettings settings{};
  win::RECT cover = *area;
  if (icon) {
    if (!fx_icon_settings(icon, name_tag, &settings)) cover = *changed;
    if (number == FX_PLUGIN) {
      // The icon names its plug-in by symbol; its display name goes into
      // the message when none is registered.
      char symbol[32] = {}, name[64] = {};
      // The name lies under name_tag and the symbol under the tag after it; fx_play_plugin reads
      // the saved properties from name_tag + 2.
      nd_get_str(icon, static_cast<int16_t>(name_tag + 1), symbol, sizeof symbol);
      nd_get_str(icon, name_tag, name, sizeof name);
      symbol[31] = name[63] = 0;
      number = resolve_plugin(symbol, name);
    }
  } else {
    PendingTransition* pending = nullptr;
    if (fx_pending_lock(&pending)) {
      settings.chunk = std::clamp(pending->smoothness, 0, 128);
      settings.duration = std::clamp(pending->duration, 0, 30000);
      settings.valid = 1;
      if (number == FX_PLUGIN) {
        char symbol[32], name[64];
        std::memcpy(symbol, pending->symbol, sizeof symbol);
        std::memcpy(name, pending->name, sizeof name);
        symbol[31] = name[63] = 0;
        number = resolve_plugin(symbol, name);
      }
      fx_pending_unlock();
    } else {
      number = 0;
    }
  }
  // Only built-ins take a chunk; a plug-in gets the smoothness unchanged.
  if (number > 0 && number < FX_PLUGIN) settings.chunk = fx_chunk_of(settings.chunk);
  int done = 0;
  if (number > FX_PLUGIN)
    done = fx_play_plugin(number - FX_PLUGIN, destination, source, &cover, icon, name_tag, &settings);
  else
    done = fx_run_builtin(number, destination, source, &cover, settings.chunk,
                          static_cast<uint32_t>(settings.duration));
  int result = 1;
  // After an Escape in a built-in, or when nothing ran, one copy completes the picture. A plug-in
  // that began reports 1 even when interrupted, so it gets no such copy.
  if (!done)
    result = win::BitBlt(destination, cover.left, cover.top, cover.right - cover.left,
                         cover.bottom - cover.top, source, cover.left, cover.top, win::SRCCOPY);
  if (!icon) {
    PendingTransition* pending = nullptr;
    if (fx_pending_lock(&pending)) pending->pending = 0;
    fx_pending_unlock();
  }
  return result;
}
