// A small program for the dialog fields' smoke test: a dialog with a
// calculation field and a single-line field. It prints every command it
// gets with the calculation field's text, and ends on Cancel. Given
// "headless OUT.png" it drives the same input itself on the headless
// backend and saves the dialog's client area.
#include <cstdio>
#include <cstring>

#include "dialogs/dlgctl.h"
#include "win/dialogs.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace {

using namespace win;

void print_command(HWND d, int id, int code) {
  char text[128] = "";
  GetDlgItemTextA(d, 101, text, sizeof text);
  std::printf("command %d %d", id, code);
  for (const char* p = text; *p; ++p) std::printf(" %02x", static_cast<unsigned char>(*p));
  std::printf("\n");
  std::fflush(stdout);
}

INT_PTR proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetFocus(GetDlgItem(d, 101));
    return FALSE;
  }
  if (msg == WM_COMMAND && (lp == 0 || LOWORD(wp) == DLG_SEDIT_ENTER_ITEM)) {
    print_command(d, LOWORD(wp), HIWORD(wp));
    if (LOWORD(wp) == IDCANCEL) {
      std::printf("end\n");
      std::fflush(stdout);
      DestroyWindow(d);
      PostQuitMessage(0);
    }
    return TRUE;
  }
  return FALSE;
}

void pump(HWND d) {
  MSG m;
  while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
    if (IsWindow(d) && IsDialogMessageA(d, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  test::pump_messages();
}

void alt_enter() {
  test::key_event(VK_MENU, true);
  test::key_press(VK_RETURN);
  test::key_event(VK_MENU, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (!dlgctl_register_classes()) return 2;
  HWND d = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(9210), HWND(), proc, 0);
  if (!d) return 3;
  if (argc > 2 && std::strcmp(argv[1], "headless") == 0) {
    pump(d);
    test::type_text("a");
    alt_enter();
    test::type_text("b");
    test::key_press(VK_RETURN);
    pump(d);
    test::key_press(VK_TAB);
    test::type_text("c");
    test::key_press(VK_RETURN);
    pump(d);
    test::key_event(VK_SHIFT, true);
    test::key_press(VK_TAB);
    test::key_event(VK_SHIFT, false);
    test::keypad_press('\r');
    pump(d);
    if (!test::save_window_png(d, argv[2])) return 4;
    test::key_press(VK_ESCAPE);
    pump(d);
    return 0;
  }
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) {
    if (IsWindow(d) && IsDialogMessageA(d, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
