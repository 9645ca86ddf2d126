// The custom push button: painting through the button library, the press
// tracked with the capture, and the notices posted to the parent.
#include "shell/custbutt.h"

#include "display/btndraw.h"
#include "display/button.h"
#include "shell/pending.h"
#include "shell/tooltip.h"
#include "win/dialogs.h"
#include "win/gdi.h"

namespace {

using namespace win;

// The window bytes, in this order.
constexpr int kNumber = 0;     // 16-bit
constexpr int kState = 2;      // visual state of the button library
constexpr int kOn = 6;         // on value
constexpr int kTracking = 10;  // set while a press holds the capture
constexpr int kDisabled = 14;
constexpr int kFocus = 18;   // 16-bit
constexpr int kOption = 20;  // 16-bit drawing option
constexpr int kBytes = 24;

ButtonId button_id(HWND w) {
  return btn_make_id(0, GetWindowWord(w, kNumber));
}

void notify(HWND w, int notice) {
  PostMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(0, static_cast<WORD>(notice)), static_cast<LPARAM>(w.v));
}

void repaint(HWND w) {
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

void paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  char text[257] = "";
  GetWindowTextA(w, text, sizeof text);
  RECT r;
  GetClientRect(w, &r);
  btn_draw_state_standard(dc, button_id(w), text, GetWindowLongA(w, kState), &r,
                          GetWindowLongA(w, kDisabled) == 0, GetWindowLongA(w, kOn) != 0,
                          static_cast<uint8_t>(GetWindowWord(w, kOption)), 1);
  if (GetWindowWord(w, kFocus)) {
    InflateRect(&r, -2, -2);
    DrawFocusRect(dc, &r);
  }
  EndPaint(w, &ps);
}

// Asks the button library for the state after a press or release event at
// the point; shows a changed state. True when the point is on the button.
bool track(HWND w, uint8_t event, POINT pt) {
  RECT r;
  GetClientRect(w, &r);
  int state = GetWindowLongA(w, kState);
  uint8_t flags = event;
  if (GetWindowLongA(w, kOn)) flags |= BTN_TRACK_CHECKED;
  if (btn_track_mouse(button_id(w), &state, &flags, pt, &r)) {
    SetWindowLongA(w, kState, state);
    repaint(w);
  }
  return (flags & BTN_TRACK_INSIDE) != 0;
}

LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
  const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_CREATE:
      SetWindowLongA(w, kDisabled, IsWindowEnabled(w) ? 0 : 1);
      return 0;
    case WM_PAINT:
      paint(w);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      tt_hide();
      if (style & CUSTBUTT_MOUSE_NOTICES) notify(w, CBN_PRESS);
      if (track(w, BTN_TRACK_DOWN, pt)) {
        if (style & CUSTBUTT_CLICK_ON_PRESS) {
          notify(w, CBN_CLICK);
        } else {
          SetWindowLongA(w, kTracking, 1);
          SetCapture(w);
        }
      }
      return 0;
    case WM_MOUSEMOVE: {
      if (style & CUSTBUTT_MOUSE_NOTICES) notify(w, CBN_MOVE);
      RECT r;
      GetClientRect(w, &r);
      tt_mouse_moved(w, pt.x, pt.y);
      HWND parent = GetParent(w);
      if (parent) {
        POINT p = pt;
        MapWindowPoints(w, parent, &p, 1);
        SendMessageA(parent, WM_MOUSEMOVE, wp, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!GetWindowLongA(w, kTracking)) return 0;
      if (style & CUSTBUTT_MOUSE_NOTICES) notify(w, CBN_RELEASE);
      SetWindowLongA(w, kTracking, 0);
      if (track(w, 0, pt)) notify(w, CBN_CLICK);
      ReleaseCapture();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // A press whose capture was taken away ends without a click, and the
      // face goes back to its released look.
      if (GetWindowLongA(w, kTracking)) {
        SetWindowLongA(w, kTracking, 0);
        track(w, 0, POINT{-1, -1});
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && GetWindowWord(w, kFocus)) {
        SetWindowLongA(w, kState, 2);
        repaint(w);
        SetWindowLongA(w, kState, 0);
        repaint(w);
        SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(0, CBN_CLICK), static_cast<LPARAM>(w.v));
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      SetWindowWord(w, kFocus, msg == WM_SETFOCUS ? 1 : 0);
      repaint(w);
      return 0;
    case WM_ENABLE:
      SetWindowLongA(w, kDisabled, wp ? 0 : 1);
      repaint(w);
      return 0;
    case CBM_SET_NUMBER:
      SetWindowWord(w, kNumber, static_cast<WORD>(wp));
      repaint(w);
      return 0;
    case CBM_SET_ON:
      SetWindowLongA(w, kOn, static_cast<LONG>(wp));
      repaint(w);
      return 0;
    case CBM_GET_NUMBER:
      return GetWindowWord(w, kNumber);
    case CBM_GET_ON:
      return GetWindowLongA(w, kOn);
    case CBM_CLEAR_STATE:
    case CBM_SET_STATE:
      SetWindowLongA(w, kState, msg == CBM_CLEAR_STATE ? 0 : static_cast<LONG>(wp));
      repaint(w);
      return 0;
    case CBM_SET_OPTION:
      SetWindowWord(w, kOption, static_cast<WORD>(wp));
      repaint(w);
      return 0;
    case CBM_GET_OPTION:
      return GetWindowWord(w, kOption);
    default:
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int custbutt_register(HINSTANCE instance) {
  // A start-up run again in the same process finds the class there.
  WNDCLASSA known{};
  if (GetClassInfoA(instance, CUSTBUTT_CLASS, &known)) return 1;
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kBytes;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = sys_color_brush_value(COLOR_WINDOW);
  wc.lpszClassName = CUSTBUTT_CLASS;
  return RegisterClassA(&wc) ? 1 : 0;
}

int custbutt_state(HWND button) {
  return GetWindowLongA(button, kState);
}
