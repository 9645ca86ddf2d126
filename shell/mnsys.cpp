// The system-menu item of the menu bar.
#include "shell/mnsys.h"

#include "frame/main_w.h"
#include "frame/version.h"
#include "frame/wndpt.h"
#include "shell/menustat.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

using namespace win;

namespace {

// Draws a small picture from the system's close bitmap, copies a window's system menu into a
// pop-up of its own and puts both into the menu bar as its first item. Starting must come first:
// it fills the state below and installs sysmenu_show as a hook, through which the item comes and
// goes. Stopping unhooks it and lets go of that state. sysmenu_update_states stands apart and
// works on whatever menu it is handed.
HWND g_window;
HBITMAP g_bitmap;
HMENU g_popup;
int g_width = 0;
bool g_inserted = false;

}  // namespace

// The right half of the close bitmap, the size of a menu-bar item.
HBITMAP sysmenu_make_bitmap() {
  HBITMAP close = LoadBitmapA(HINSTANCE(), MAKEINTRESOURCE(OBM_CLOSE));
  if (!close) return HBITMAP();
  BITMAP info{};
  GetObjectA(close, sizeof info, &info);
  const int half = info.bmWidth / 2;
  HDC screen = GetDC(HWND());
  HDC src = CreateCompatibleDC(screen);
  HDC dst = CreateCompatibleDC(screen);
  const bool v4 = ut_has_v4_shell() != 0;
  // Without the v4 shell one extra column is kept for the black line: a close bitmap 36 wide gives
  // half 18 and width 19, with the picture in columns 0 to 17 and the line in column 18.
  const int width = v4 ? 16 : half + 1;
  const int height = v4 ? 16 : info.bmHeight;
  HBITMAP out = CreateCompatibleBitmap(screen, width, height);
  if (out && half > 0) {
    HGDIOBJ old_src = SelectObject(src, close);
    HGDIOBJ old_dst = SelectObject(dst, out);
    if (v4) {
      StretchBlt(dst, 0, 0, 16, 16, src, half, 0, half, info.bmHeight, SRCCOPY);
    } else {
      BitBlt(dst, 0, 0, half, info.bmHeight, src, half, 0, SRCCOPY);
      HGDIOBJ old_pen = SelectObject(dst, GetStockObject(BLACK_PEN));
      MoveToEx(dst, half, 0, nullptr);
      LineTo(dst, half, info.bmHeight);
      SelectObject(dst, old_pen);
    }
    // GDI does not delete a bitmap that is still selected into a DC, so both come out before close
    // is deleted and out is handed to the caller.
    SelectObject(src, old_src);
    SelectObject(dst, old_dst);
  }
  DeleteDC(src);
  DeleteDC(dst);
  ReleaseDC(HWND(), screen);
  DeleteObject(close);
  if (out && half <= 0) {
    DeleteObject(out);
    return HBITMAP();
  }
  return out;
}

int sysmenu_start_for(HWND window) {
  if (!window) return 0;
  HMENU sys_menu = GetSystemMenu(window, FALSE);
  if (!sys_menu) return 0;
  g_bitmap = sysmenu_make_bitmap();
  if (!g_bitmap) return 0;
  BITMAP info{};
  GetObjectA(g_bitmap, sizeof info, &info);
  g_width = info.bmWidth;
  g_popup = CreatePopupMenu();
  if (!g_popup) {
    DeleteObject(g_bitmap);
    g_bitmap = HBITMAP();
    return 0;
  }
  const int count = GetMenuItemCount(sys_menu);
  for (int i = 0; i < count; ++i) {
    char text[256];
    GetMenuStringA(sys_menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    const UINT state = GetMenuState(sys_menu, static_cast<UINT>(i), MF_BYPOSITION);
    // For an entry with a submenu GetMenuState also packs the item count into the high byte, so
    // the mask keeps just the flags meant for AppendMenuA.
    const UINT flags = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_MENUBARBREAK);
    AppendMenuA(g_popup, flags, GetMenuItemID(sys_menu, i), (state & MF_SEPARATOR) ? nullptr : text);
  }
  g_window = window;
  g_inserted = false;
  wndpt_hooks().show_system_menu_item = sysmenu_show;
  return 1;
}

int sysmenu_start() {
  return sysmenu_start_for(g_main_window);
}

void sysmenu_stop() {
  if (wndpt_hooks().show_system_menu_item == sysmenu_show) wndpt_hooks().show_system_menu_item = nullptr;
  if (g_bitmap) DeleteObject(g_bitmap);
  g_bitmap = HBITMAP();
  // While inserted, the pop-up belongs to the bar, which destroys it along with itself; destroying
  // it here would leave the bar with a dead handle.
  if (g_popup && !g_inserted) DestroyMenu(g_popup);
  g_popup = HMENU();
  g_inserted = false;
  g_window = HWND();
  g_width = 0;
}

void sysmenu_show(int flag) {
  if (!g_window || !g_popup) return;
  HMENU bar = GetMenu(g_window);
  if (!bar) return;
  if (flag && !g_inserted) {
    InsertMenuA(bar, 0, MF_BYPOSITION | MF_STRING, 0, "");
    ModifyMenuA(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, popup_menu_id(g_popup),
                reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(g_bitmap.v)));
    g_inserted = true;
    DrawMenuBar(g_window);
  } else if (!flag && g_inserted) {
    // RemoveMenu detaches the pop-up without destroying it, as DeleteMenu would, so g_popup can be
    // inserted again later. The item must still be at position 0.
    RemoveMenu(bar, 0, MF_BYPOSITION);
    g_inserted = false;
    DrawMenuBar(g_window);
  }
}

int sysmenu_inserted() {
  return g_inserted ? 1 : 0;
}

int sysmenu_bitmap_width() {
  return g_inserted ? g_width : 0;
}

HMENU sysmenu_popup() {
  return g_popup;
}

void sysmenu_update_states(HMENU menu) {
  HWND w = g_window ? g_window : g_main_window;
  if (!menu || !w) return;
  const DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
  const bool zoomed = IsZoomed(w) != 0;
  const bool iconic = IsIconic(w) != 0;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(menu, i);
    // Ids the switch does not name stay enabled. For a maximised window with all three styles,
    // Restore and Minimize are enabled while Size, Move and Maximize are grayed.
    bool on = true;
    switch (id) {
      case SC_SIZE:
        on = (style & WS_THICKFRAME) && !zoomed && !iconic;
        break;
      case SC_MINIMIZE:
        on = (style & WS_MINIMIZEBOX) && !iconic;
        break;
      case SC_MAXIMIZE:
        on = (style & WS_MAXIMIZEBOX) && !zoomed;
        break;
      case SC_MOVE:
        on = !zoomed;
        break;
      case SC_CLOSE:
        on = !menu_blocking_window_open();
        break;
      case SC_RESTORE:
        on = zoomed || iconic;
        break;
      default:
        break;
    }
    if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) continue;
    EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  }
}
