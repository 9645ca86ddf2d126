// A small program for the custom controls' smoke test: a tabbed dialog
// with three pages, a colour grid, a custom push button and a selector.
// It prints where the test should click and then every notice it gets, in
// order, and ends on Escape.
#include <cstdio>

#include "shell/cusbit.h"
#include "shell/cussel.h"
#include "shell/custbutt.h"
#include "shell/custtab.h"
#include "shell/pending.h"
#include "win/dialogs.h"
#include "win/kernel.h"

namespace {

using namespace win;

void print_at(HWND dialog, const char* what, HWND control, int x, int y) {
  POINT p{x, y};
  MapWindowPoints(control, dialog, &p, 1);
  std::printf("at %s %d %d\n", what, p.x, p.y);
}

INT_PTR proc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    HWND tab = GetDlgItem(d, 500);
    for (int page : {9201, 9202, 9203}) SendMessageA(tab, TCM_ADD_PAGE, static_cast<WPARAM>(page), 1);
    SendMessageA(tab, TCM_LAYOUT, 0, 0);
    SendMessageA(tab, TCM_SELECT, 1, 0);
    HWND grid = GetDlgItem(d, 510);
    RECT client;
    GetClientRect(grid, &client);
    OCusbitGrid g{{0, 0, client.right, client.bottom}, 20, 20, 2};
    SendMessageA(grid, CBB_ADD_GRID, 7, reinterpret_cast<LPARAM>(&g));
    const TabControl* t = custtab_record(tab);
    const RECT& second = t->tabs[1].rect;
    print_at(d, "tab2", tab, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
    print_at(d, "cell", grid, 2 + 22 + 10, 2 + 22 + 10);  // cell columns + 2
    print_at(d, "button", GetDlgItem(d, 520), 10, 8);
    std::fflush(stdout);
    SetFocus(tab);
    return FALSE;
  }
  if (msg == WM_COMMAND) {
    const int id = LOWORD(wp), code = HIWORD(wp);
    if (id == IDCANCEL && code == 0) {
      std::printf("end\n");
      std::fflush(stdout);
      DestroyWindow(d);
      PostQuitMessage(0);
      return TRUE;
    }
    std::printf("notice %d %d\n", code, id);
    std::fflush(stdout);
    if (code == TCN_PICK) SendDlgItemMessageA(d, 500, TCM_SELECT, static_cast<WPARAM>(id), 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int main() {
  if (!dlg_init()) return 2;
  HWND d = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(9200), HWND(), proc, 0);
  if (!d) return 3;
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) {
    if (IsDialogMessageA(d, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
