// The progress window: the thermometer bar's class and messages, the one
// modeless progress dialog, its pump and its closing.
#include "shell/therm_w.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "frame/aprintf.h"
#include "frame/qnctl3d.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/pending.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/user_menu.h"

using namespace win;

namespace {

// Runs one modeless progress dialog holding a thermometer bar, for work that keeps the program
// busy. therm_open creates the dialog and disables its owner, the setters send the bar messages or
// change the texts, therm_pump keeps windows answering and reports a cancel, and therm_close
// enables the owner again. The open dialog's state is in g_progress, while the bar keeps its
// position and range in its own window words. Without an open dialog the setters and the pump do
// nothing and answer 0.
struct Progress {
  HWND dialog;
  // Disabled while the dialog is open; therm_close must enable it again. Null when there was no
  // window to own the dialog.
  HWND owner;
  // Set by dialog_proc, read and cleared by therm_pump.
  int cancel = 0;
  DWORD opened_at = 0;
};
Progress g_progress;
// Outlives each dialog: opening and closing add to it and nothing here clears it.
ThermHistory g_history;

int32_t word(HWND bar, int at) {
  return static_cast<int32_t>(GetWindowLongA(bar, at));
}
void set_word(HWND bar, int at, int32_t v) {
  SetWindowLongA(bar, at, static_cast<LONG>(v));
}

// The edge itself is one pixel wide in both looks, so the fill stands off it by two pixels or one.
int margin() {
  return ctl3d_loaded() ? 3 : 2;
}

int32_t clamp_pos(int64_t v, int32_t lo, int32_t hi) {
  // std::clamp is undefined for a low bound above the high one.
  if (hi < lo) return lo;
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

int inner_width(HWND bar) {
  RECT r;
  GetClientRect(bar, &r);
  return r.right - r.left - 2 * margin();
}

// Repaints the inner area after a change from (pos, lo, hi); nothing is
// drawn when the filled share keeps its width, so that slices of work that
// move the bar by less than a pixel cost no painting.
void repaint_inner(HWND bar, int32_t pos, int32_t lo, int32_t hi) {
  const int w = inner_width(bar);
  const int32_t now = word(bar, THERM_WORD_POS);
  if (therm_fill_width(w, pos, lo, hi) ==
      therm_fill_width(w, now, word(bar, THERM_WORD_MIN), word(bar, THERM_WORD_MAX)))
    return;
  RECT r;
  GetClientRect(bar, &r);
  InflateRect(&r, -margin(), -margin());
  // The background is erased just when the position went down.
  InvalidateRect(bar, &r, now < pos ? TRUE : FALSE);
  // Paints at once, so the bar moves even while the caller handles no messages.
  UpdateWindow(bar);
}

void paint(HWND bar) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(bar, &ps);
  RECT r;
  GetClientRect(bar, &r);
  if (ctl3d_loaded()) {
    // A sunken edge: shadow above and left, highlight below and right.
    RECT top{r.left, r.top, r.right, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom};
    RECT bottom{r.left, r.bottom - 1, r.right, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &top, GetSysColorBrush(COLOR_BTNSHADOW));
    FillRect(dc, &left, GetSysColorBrush(COLOR_BTNSHADOW));
    FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    FillRect(dc, &right, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  } else {
    FrameRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH).v));
  }
  RECT inner = r;
  InflateRect(&inner, -margin(), -margin());
  if (inner.right > inner.left && inner.bottom > inner.top) {
    const int fill = therm_fill_width(inner.right - inner.left, word(bar, THERM_WORD_POS),
                                      word(bar, THERM_WORD_MIN), word(bar, THERM_WORD_MAX));
    // The two rectangles meet at the fill's edge and together cover the whole inner area.
    RECT done{inner.left, inner.top, inner.left + fill, inner.bottom};
    RECT rest{inner.left + fill, inner.top, inner.right, inner.bottom};
    HBRUSH blue = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
    FillRect(dc, &done, blue);
    // This brush was created here and must be deleted; those from GetSysColorBrush belong to the
    // system and must not be.
    DeleteObject(blue);
    FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
  }
  EndPaint(bar, &ps);
}

LRESULT bar_proc(HWND bar, UINT msg, WPARAM wp, LPARAM lp) {
  // Read just for messages numbered THM_SETPOS to THM_RUNTOEND; a new message that uses pos has to
  // lie in that range, or it sees 0.
  const int32_t pos = msg >= THM_SETPOS && msg <= THM_RUNTOEND ? word(bar, THERM_WORD_POS) : 0;
  const int32_t lo = word(bar, THERM_WORD_MIN), hi = word(bar, THERM_WORD_MAX);
  switch (msg) {
    case WM_CREATE:
      set_word(bar, THERM_WORD_POS, 0);
      set_word(bar, THERM_WORD_MIN, 0);
      set_word(bar, THERM_WORD_MAX, 100);
      return 0;
    case WM_PAINT:
      paint(bar);
      return 0;
    case THM_SETPOS:
    case THM_DELTAPOS: {
      // Summed in 64 bits, so a large step is clamped instead of wrapping. At 90 in a range of 0
      // to 100, a step of 25 gives 115 and is stored as 100.
      const int64_t want = msg == THM_SETPOS ? static_cast<int64_t>(static_cast<int32_t>(lp))
                                             : static_cast<int64_t>(pos) + static_cast<int32_t>(lp);
      const int32_t now = clamp_pos(want, lo, hi);
      set_word(bar, THERM_WORD_POS, now);
      repaint_inner(bar, pos, lo, hi);
      return 0;
    }
    case THM_SETRANGE: {
      // lp points to two values of the sender's, so this message has to be sent, not posted. They
      // may come in either order.
      const auto* range = reinterpret_cast<const int32_t*>(lp);
      if (!range) return 0;
      const int32_t new_lo = std::min(range[0], range[1]), new_hi = std::max(range[0], range[1]);
      // Keeps the filled share: 50 in 0 to 100 becomes 200 when the range changes to 0 to 400.
      const int32_t now = therm_rescale(pos, lo, hi, new_lo, new_hi);
      set_word(bar, THERM_WORD_MIN, new_lo);
      set_word(bar, THERM_WORD_MAX, new_hi);
      set_word(bar, THERM_WORD_POS, now);
      repaint_inner(bar, pos, lo, hi);
      return 0;
    }
    case THM_RUNTOEND: {
      // Climbs one unit at a time so the bar is seen to move. The last value stored is hi - 1, so
      // from 95 with a maximum of 100 it stores 96 to 99; from there or higher nothing changes.
      for (int32_t p = pos; p < hi - 1;) {
        set_word(bar, THERM_WORD_POS, ++p);
        repaint_inner(bar, p - 1, lo, hi);
      }
      return 0;
    }
    default:
      return DefWindowProcA(bar, msg, wp, lp);
  }
}

// Cancelling merely sets a flag. The dialog stays up until the working code sees the flag through
// therm_pump and calls therm_close.
INT_PTR dialog_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM /*lp*/) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        g_progress.cancel = 1;
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wp itself, so they are masked off before the
      // comparison.
      if ((wp & 0xFFF0) == SC_CLOSE) g_progress.cancel = 1;
      return FALSE;  // the default handling goes on
    default:
      (void)dialog;
      return FALSE;
  }
}

HWND bar_of(HWND dialog) {
  return GetDlgItem(dialog, THERM_ITEM_BAR);
}

// Centres on the owner, or on the screen without one. An owner from 100 to 900 and a dialog 300
// wide give x = 100 + (800 - 300) / 2 = 350.
void place(HWND dialog, HWND owner) {
  RECT area;
  if (owner && IsWindow(owner)) {
    GetWindowRect(owner, &area);
  } else {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  RECT d;
  GetWindowRect(dialog, &d);
  const int w = d.right - d.left, h = d.bottom - d.top;
  const int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - h) / 2;
  SetWindowPos(dialog, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hiding the button also shrinks the dialog to end just below its top.
void shrink_to_button(HWND dialog, HWND button) {
  RECT d, b;
  GetWindowRect(dialog, &d);
  GetWindowRect(button, &b);
  // The button's distance from the dialog's top plus the bottom frame and a small gap.
  const int height = (b.top - d.top) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYBORDER) + 4;
  SetWindowPos(dialog, HWND(), 0, 0, d.right - d.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Formats into 128 bytes, terminator included. The caller keeps charge of args and ends it.
int set_status_v(const char* format, va_list args) {
  char text[128];
  pf_vformat(text, sizeof text, format, args);
  SetDlgItemTextA(g_progress.dialog, THERM_ITEM_STATUS, text);
  return 1;
}

}  // namespace

// An empty or reversed range counts as finished and fills the bar; a position outside the range is
// clamped. At position 30 of 0 to 100, a width of 250 gives 75.
int therm_fill_width(int inner_width, int32_t position, int32_t minimum, int32_t maximum) {
  if (inner_width <= 0) return 0;
  if (maximum <= minimum) return inner_width;
  const int64_t share =
      (static_cast<int64_t>(position) - minimum) * inner_width / (static_cast<int64_t>(maximum) - minimum);
  return static_cast<int>(std::clamp<int64_t>(share, 0, inner_width));
}

// Carries a position over to a new range at the same share: 25 in 0 to 100 becomes 200 + 25 * 400
// / 100 = 300 in 200 to 600.
int32_t therm_rescale(int32_t position, int32_t old_min, int32_t old_max, int32_t new_min, int32_t new_max) {
  int64_t old_span = static_cast<int64_t>(old_max) - old_min;
  // An empty old range would otherwise divide by zero.
  if (old_span == 0) old_span = 1;
  // Position and spans are each below 2^32, so the product needs more than
  // 64 bits at the extremes.
  const __int128 moved = new_min + static_cast<__int128>(static_cast<int64_t>(position) - old_min) *
                                       (static_cast<int64_t>(new_max) - new_min) / old_span;
  // Compared while still wide, so the final cast cannot lose bits.
  if (moved <= new_min) return new_min;
  if (moved >= new_max) return new_max;
  return static_cast<int32_t>(moved);
}

int therm_register(HINSTANCE instance) {
  // Forgets any dialog on record, so this must not run while one is open.
  g_progress = Progress{};
  WNDCLASSA wc{};
  wc.lpfnWndProc = bar_proc;
  // Room for three 32-bit words: position, minimum and maximum. A window's extra bytes start out
  // as zero.
  wc.cbWndExtra = 12;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  wc.lpszClassName = THERM_CLASS;
  if (RegisterClassA(&wc)) return 1;
  // Registering a second time fails, but a class that is already there counts as success.
  WNDCLASSA existing{};
  return GetClassInfoA(instance, THERM_CLASS, &existing) ? 1 : 0;
}

int therm_open(const char* text, int32_t minimum, int32_t maximum, int cancel_shown, int template_id) {
  // One dialog at a time: a second open is refused and leaves the first untouched.
  if (g_progress.dialog && IsWindow(g_progress.dialog)) return 0;
  g_progress = Progress{};
  // Asked before the dialog exists, as creating it can change the active window.
  HWND owner = GetActiveWindow();
  if (!owner) owner = wnd_main_window();
  WNDCLASSA known{};
  if (!GetClassInfoA(str_instance(), THERM_CLASS, &known)) therm_register(str_instance());
  HWND dialog = CreateDialogParamA(str_instance(), MAKEINTRESOURCE(template_id), owner, dialog_proc, 0);
  if (!dialog) return 0;
  g_progress.dialog = dialog;
  g_progress.owner = owner;
  if (owner) EnableWindow(owner, FALSE);
  SetDlgItemTextA(dialog, THERM_ITEM_MESSAGE, text ? text : "");
  if (HWND bar = bar_of(dialog)) {
    int32_t range[2] = {minimum, maximum};
    // The range goes first because THM_SETPOS clamps to the range in force. The start is the
    // smaller bound, since the two may be given in reverse.
    SendMessageA(bar, THM_SETRANGE, 0, reinterpret_cast<LPARAM>(range));
    SendMessageA(bar, THM_SETPOS, 0, static_cast<LPARAM>(std::min(minimum, maximum)));
  }
  if (HWND button = GetDlgItem(dialog, THERM_ITEM_CANCEL)) {
    ShowWindow(button, cancel_shown ? SW_SHOW : SW_HIDE);
    if (!cancel_shown) shrink_to_button(dialog, button);
  }
  // Placed after any shrinking, so the final height is the one centred.
  place(dialog, owner);
  ShowWindow(dialog, SW_SHOWNA);
  UpdateWindow(dialog);
  // The least showing time counts from here, when the dialog has been painted.
  g_progress.opened_at = GetTickCount();
  wiz_bring_to_front(dialog);
  g_history.opened.emplace_back(text ? text : "");
  g_history.last_minimum = minimum;
  g_history.last_maximum = maximum;
  return 1;
}

void therm_close() {
  if (!g_progress.dialog) return;
  // The dialog stays up a least time; the wait keeps every window answering
  // and sleeps in short steps rather than holding the processor.
  for (;;) {
    // Unsigned subtraction stays right when the tick count wraps past zero.
    const DWORD shown = GetTickCount() - g_progress.opened_at;
    if (shown >= THERM_MIN_SHOWN_MS) break;
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // The quit message was taken off the queue, so it is posted again for the program's main
        // loop to find.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (g_progress.dialog && IsDialogMessageA(g_progress.dialog, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    // Worked out afresh, as dispatching may have used up the time. If so the subtraction wraps to
    // a huge number and the test skips the sleep.
    const DWORD left = THERM_MIN_SHOWN_MS - (GetTickCount() - g_progress.opened_at);
    if (left <= THERM_MIN_SHOWN_MS) Sleep(std::min<DWORD>(left, 10));
  }
  // The position is lost with the window, so it is read before the dialog is destroyed.
  if (HWND bar = bar_of(g_progress.dialog)) g_history.last_position = word(bar, THERM_WORD_POS);
  // Enabled before the dialog goes: Windows cannot activate a disabled owner and would bring some
  // other window forward.
  if (g_progress.owner && IsWindow(g_progress.owner)) EnableWindow(g_progress.owner, TRUE);
  DestroyWindow(g_progress.dialog);
  g_progress = Progress{};
  ++g_history.closed;
  SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));
}

// Meant to be called repeatedly between slices of work. It stops at a cancel and leaves the
// remaining messages queued.
int therm_pump() {
  if (!g_progress.dialog) return 0;
  MSG m;
  while (!g_progress.cancel && PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (IsDialogMessageA(g_progress.dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  const int cancel = g_progress.cancel;
  // Cleared on reading, so one cancel is reported once and the caller has to act on that answer.
  g_progress.cancel = 0;
  return cancel;
}

int therm_set_pos(int32_t position, const char* format, ...) {
  if (!g_progress.dialog) return 0;
  SendMessageA(bar_of(g_progress.dialog), THM_SETPOS, 0, static_cast<LPARAM>(position));
  // A null format moves the bar and leaves the status text as it was.
  if (format) {
    va_list args;
    va_start(args, format);
    set_status_v(format, args);
    va_end(args);
  }
  return 1;
}

int therm_step(int32_t amount) {
  if (!g_progress.dialog) return 0;
  SendMessageA(bar_of(g_progress.dialog), THM_DELTAPOS, 0, static_cast<LPARAM>(amount));
  return 1;
}

int therm_set_range(int32_t minimum, int32_t maximum) {
  if (!g_progress.dialog) return 0;
  int32_t range[2] = {minimum, maximum};
  // The array may live on the stack because SendMessageA returns after the bar has read it.
  SendMessageA(bar_of(g_progress.dialog), THM_SETRANGE, 0, reinterpret_cast<LPARAM>(range));
  return 1;
}

int therm_run_to_end() {
  if (!g_progress.dialog) return 0;
  SendMessageA(bar_of(g_progress.dialog), THM_RUNTOEND, 0, 0);
  return 1;
}

int therm_set_text(const char* format, ...) {
  if (!g_progress.dialog || !format) return 0;
  va_list args;
  va_start(args, format);
  set_status_v(format, args);
  va_end(args);
  return 1;
}

int therm_set_text_res(int base, int offset, ...) {
  if (!g_progress.dialog) return 0;
  // The string resource serves as the format, so its conversions must match the arguments passed
  // after offset.
  char format[256];
  str_load_resource(format, sizeof format, base, offset);
  va_list args;
  va_start(args, offset);
  set_status_v(format, args);
  va_end(args);
  return 1;
}

// The Close item of the system menu follows the button, since dialog_proc takes both as a cancel.
int therm_enable_cancel(int enable) {
  if (!g_progress.dialog) return 0;
  EnableWindow(GetDlgItem(g_progress.dialog, THERM_ITEM_CANCEL), enable ? TRUE : FALSE);
  if (HMENU menu = GetSystemMenu(g_progress.dialog, FALSE))
    EnableMenuItem(menu, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
  return 1;
}

// Changes the button alone; unlike opening without it, hiding it here does not shrink the dialog.
int therm_show_cancel(int show) {
  if (!g_progress.dialog) return 0;
  ShowWindow(GetDlgItem(g_progress.dialog, THERM_ITEM_CANCEL), show ? SW_SHOW : SW_HIDE);
  return 1;
}

int therm_set_caption(const char* text) {
  if (!g_progress.dialog) return 0;
  SetWindowTextA(g_progress.dialog, text ? text : "");
  return 1;
}

HWND therm_dialog() {
  return g_progress.dialog;
}

HWND therm_bar() {
  return g_progress.dialog ? bar_of(g_progress.dialog) : HWND();
}

// A reference to the live record, so callers can change or clear it.
ThermHistory& therm_history() {
  return g_history;
}
