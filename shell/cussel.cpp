// The selector control: notices of every input event, and paint requests
// handed to the parent as WM_DRAWITEM.
#include "shell/cussel.h"

#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi.h"

namespace {

using namespace win;

// One record serves every selector's paint request.
DRAWITEMSTRUCT g_draw;

void notify(HWND w, int code, WPARAM wp, LPARAM lp) {
  SetWindowLongA(w, CUSSEL_LPARAM, static_cast<LONG>(lp));
  SetWindowLongA(w, CUSSEL_WPARAM, static_cast<LONG>(wp));
  const int id = GetDlgCtrlID(w);
  SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
               static_cast<LPARAM>(w.v));
}

LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      notify(w, CSN_LBUTTONDOWN, wp, lp);
      return 0;
    case WM_LBUTTONUP:
      notify(w, CSN_LBUTTONUP, wp, lp);
      return 0;
    case WM_MOUSEMOVE:
      notify(w, CSN_MOUSEMOVE, wp, lp);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      notify(w, CSN_KEY, wp, lp);
      return 0;
    case WM_SETFOCUS:
      notify(w, CSN_SETFOCUS, wp, lp);
      return 0;
    case WM_KILLFOCUS:
      notify(w, CSN_KILLFOCUS, wp, lp);
      return 0;
    case WM_SYSCHAR:
      // Dialog mnemonics typed while the selector has the focus.
      return SendMessageA(GetParent(w), msg, wp, lp);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      HWND parent = GetParent(w);
      const int id = GetDlgCtrlID(w);
      g_draw = DRAWITEMSTRUCT{};
      g_draw.CtlType = ODT_BUTTON;
      g_draw.CtlID = static_cast<UINT>(id);
      g_draw.itemID = 0;
      g_draw.itemAction = ODA_DRAWENTIRE;
      g_draw.itemState = ODS_FOCUS;
      g_draw.hwndItem = parent;
      g_draw.hDC = dc;
      g_draw.rcItem = ps.rcPaint;
      g_draw.itemData = 0;
      SendMessageA(parent, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&g_draw));
      EndPaint(w, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int cussel_register(HINSTANCE instance) {
  // A start-up run again in the same process finds the class there.
  WNDCLASSA known{};
  if (GetClassInfoA(instance, CUSSEL_CLASS, &known)) return 1;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = 8;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = sys_color_brush_value(COLOR_WINDOW);
  wc.lpszClassName = CUSSEL_CLASS;
  return RegisterClassA(&wc) ? 1 : 0;
}
