// A small program for the custom controls' smoke test: a tabbed dialog
// with three pages, a colour grid, a custom push button and a selector.
// It prints where the test should click and then every notice it gets, in
// order, and ends on Escape. Given "headless OUT.png" it drives the same
// input itself on the headless backend and saves the dialog's client area.
#include <cstdio>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "shell/cusbit.h"
#include "shell/cussel.h"
#include "shell/custbutt.h"
#include "shell/custtab.h"
#include "shell/pending.h"
#include "win/dialogs.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace {

using namespace win;

POINT g_at[3];  // tab2, cell, button in the dialog's client area

void print_at(HWND dialog, int n, const char* what, HWND control, int x, int y) {
  POINT p{x, y};
  MapWindowPoints(control, dialog, &p, 1);
  g_at[n] = p;
  std::printf("at %s %d %d\n", what, p.x, p.y);
}

INT_PTR proc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    HWND tab = GetDlgItem(d, 500);
    for (int page : {9201, 9202, 9203}) SendMessageA(tab, TCM_ADD_PAGE, static_cast<WPARAM>(page), 1);
    SendMessageA(tab, TCM_SET_AT_BOTTOM, 1, 0);  // as the properties dialogs have them
    SendMessageA(tab, TCM_LAYOUT, 0, 0);
    SendMessageA(tab, TCM_SELECT, 1, 0);
    HWND grid = GetDlgItem(d, 510);
    RECT client;
    GetClientRect(grid, &client);
    OCusbitGrid g{{0, 0, client.right, client.bottom}, 20, 20, 2};
    SendMessageA(grid, CBB_ADD_GRID, 7, reinterpret_cast<LPARAM>(&g));
    const TabControl* t = custtab_record(tab);
    const RECT& second = t->tabs[1].rect;
    print_at(d, 0, "tab2", tab, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
    print_at(d, 1, "cell", grid, 2 + 22 + 10, 2 + 22 + 10);  // cell columns + 2
    print_at(d, 2, "button", GetDlgItem(d, 520), 10, 8);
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

// Runs the queue as the dialog's own loop would, keyboard navigation
// included, then whatever the layer has left (painting).
void pump(HWND d) {
  MSG m;
  while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
    if (IsDialogMessageA(d, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  test::pump_messages();
}

}  // namespace

int main(int argc, char** argv) {
  if (!dlg_init()) return 2;
  HWND d = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(9200), HWND(), proc, 0);
  if (!d) return 3;
  if (argc > 2 && std::strcmp(argv[1], "headless") == 0) {
    pump(d);
    for (int k = 0; k < 3; ++k) {
      test::mouse_click_client(d, g_at[k].x, g_at[k].y);
      pump(d);
      if (k == 0) {
        test::key_press(VK_RIGHT);
        pump(d);
      }
    }
    test::key_press(VK_TAB);
    pump(d);
    if (!test::save_window_png(d, argv[2])) return 4;
    test::key_press(VK_ESCAPE);
    pump(d);
    return 0;
  }
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) {
    if (IsDialogMessageA(d, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
