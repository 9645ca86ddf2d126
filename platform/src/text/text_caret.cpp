// The caret: one for the program, owned by a window, drawn by inverting
// its rectangle (solid, grey or through a bitmap) and blinking on a timer.
#include "text/text_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::text {

namespace {

constexpr UINT_PTR kBlinkTimer = 0xCA7E;

struct Caret {
  HWND wnd;
  HBITMAP bitmap;  // null solid, 1 grey, else a bitmap
  int w = 0, h = 0;
  POINT pos{};
  int hidden = 1;  // created hidden
  bool drawn = false;
  UINT blink = 530;
};

Caret& caret() {
  static Caret c;
  return c;
}

void toggle() {
  Caret& c = caret();
  if (!c.wnd || !IsWindow(c.wnd)) return;
  HDC dc = GetDC(c.wnd);
  if (!dc) return;
  if (c.bitmap && c.bitmap.v != 1) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, c.bitmap);
    BitBlt(dc, c.pos.x, c.pos.y, c.w, c.h, mem, 0, 0, SRCINVERT);
    SelectObject(mem, old);
    DeleteDC(mem);
  } else if (c.bitmap.v == 1) {
    uint16_t rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    HBITMAP pat = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH br = CreatePatternBrush(pat);
    HGDIOBJ old = SelectObject(dc, br);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    PatBlt(dc, c.pos.x, c.pos.y, c.w, c.h, PATINVERT);
    SelectObject(dc, old);
    DeleteObject(br);
    DeleteObject(pat);
  } else {
    PatBlt(dc, c.pos.x, c.pos.y, c.w, c.h, DSTINVERT);
  }
  ReleaseDC(c.wnd, dc);
  c.drawn = !c.drawn;
}

void erase() {
  if (caret().drawn) toggle();
}

void blink(HWND, UINT, UINT_PTR, DWORD) {
  Caret& c = caret();
  if (c.hidden > 0) {
    erase();
    return;
  }
  toggle();
}

void restart_timer() {
  Caret& c = caret();
  if (c.wnd && IsWindow(c.wnd)) SetTimer(c.wnd, kBlinkTimer, c.blink, blink);
}

}  // namespace

}  // namespace win::text

namespace win {
using namespace win::text;

BOOL CreateCaret(HWND w, HBITMAP bitmap, int width, int height) {
  if (!IsWindow(w)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DestroyCaret();
  Caret& c = caret();
  c.wnd = w;
  c.bitmap = bitmap;
  if (bitmap && bitmap.v != 1) {
    BITMAP bm;
    if (!GetObjectA(bitmap, sizeof bm, &bm)) return FALSE;
    width = bm.bmWidth;
    height = bm.bmHeight;
  }
  c.w = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  c.h = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  c.pos = {};
  c.hidden = 1;
  c.drawn = false;
  restart_timer();
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = caret();
  if (!c.wnd) return FALSE;
  erase();
  if (IsWindow(c.wnd)) KillTimer(c.wnd, 0xCA7E);
  UINT blink_ms = c.blink;
  c = Caret{};
  c.blink = blink_ms;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = caret();
  if (!c.wnd) return FALSE;
  if (c.pos.x == x && c.pos.y == y) return TRUE;
  bool was = c.drawn;
  erase();
  c.pos = {x, y};
  if (was || c.hidden == 0) {
    // Shown at once in its new place, the blink starting over.
    if (c.hidden == 0) toggle();
    restart_timer();
  }
  return TRUE;
}

BOOL GetCaretPos(POINT* out) {
  Caret& c = caret();
  if (!c.wnd || !out) return FALSE;
  *out = c.pos;
  return TRUE;
}

BOOL ShowCaret(HWND w) {
  Caret& c = caret();
  if (!c.wnd || (w && w != c.wnd)) return FALSE;
  if (c.hidden == 0) return TRUE;
  if (--c.hidden == 0) {
    toggle();
    restart_timer();
  }
  return TRUE;
}

BOOL HideCaret(HWND w) {
  Caret& c = caret();
  if (!c.wnd || (w && w != c.wnd)) return FALSE;
  ++c.hidden;
  erase();
  return TRUE;
}

UINT GetCaretBlinkTime() {
  return caret().blink;
}

BOOL SetCaretBlinkTime(UINT ms) {
  if (ms == 0) return FALSE;
  caret().blink = ms;
  restart_timer();
  return TRUE;
}

}  // namespace win

namespace win::test {

bool caret_drawn() {
  return text::caret().drawn;
}

}  // namespace win::test
