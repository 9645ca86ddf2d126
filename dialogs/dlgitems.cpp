// Helpers over a framework dialog's items.
#include "dialogs/dlgitems.h"

#include "dialogs/dlgwin.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/custtab.h"
#include "win/dialogs.h"
#include "win/user.h"

int dlg_current_page(win::HWND dialog) {
  win::HWND tabs = dialog ? win::GetDlgItem(dialog, DLG_TAB_ITEM) : win::HWND{};
  if (!tabs) return 0;
  return static_cast<int>(win::SendMessageA(tabs, TCM_GET_CURRENT, 0, 0));
}

bool dlg_is_edit_class(win::HWND window) {
  char name[32] = "";
  if (!window || !win::GetClassNameA(window, name, sizeof name)) return false;
  for (const char* edit : {"edit", "sedit", "calcedit"})
    if (str_compare_nocase(name, edit) == 0) return true;
  return false;
}

bool dlg_focus_is_edit(win::HWND dialog) {
  win::HWND focus = win::GetFocus();
  return dialog && focus && win::IsChild(dialog, focus) && dlg_is_edit_class(focus);
}

bool dlg_focus_item_is_edit(win::HWND dialog) {
  const DlgWindowRecord* r = dlg_get_record(dialog);
  return r && r->focus_item && win::IsWindow(r->focus_item) && dlg_is_edit_class(r->focus_item);
}

win::RECT dlg_item_rect_in_main(win::HWND window) {
  win::RECT r{};
  if (!window) return r;
  win::GetWindowRect(window, &r);
  if (win::HWND main = wnd_main_window()) {
    win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    win::ScreenToClient(main, &corners[0]);
    win::ScreenToClient(main, &corners[1]);
    r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  return r;
}

void dlg_move_in_main(win::HWND window, int x, int y) {
  if (!window) return;
  win::POINT p{x, y};
  if (win::HWND main = wnd_main_window()) win::ClientToScreen(main, &p);
  // A child window is placed in its parent's client coordinates; any other
  // window, owned or not, in screen coordinates.
  if (win::GetWindowLongA(window, win::GWL_STYLE) & win::WS_CHILD)
    if (win::HWND parent = win::GetParent(window)) win::ScreenToClient(parent, &p);
  win::SetWindowPos(window, win::HWND{}, p.x, p.y, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}
