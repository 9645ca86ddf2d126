// A small program for the text clipboard's smoke test: it shows a window,
// pastes the desktop's clipboard text into a text object between two
// brackets and prints it (returns as "\r"), then copies two lines of its
// own, prints "copied" and keeps answering the desktop until it is ended.
#include <cstdio>
#include <string>

#include "frame/str.h"
#include "frame/wnd_w.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edclip.h"
#include "text/tstyle.h"
#include "win/kernel.h"
#include "win/user.h"

using namespace win;

namespace {

std::string text_of(TextHandle t) {
  std::string s(static_cast<size_t>(ed_text_length(t)) + 1, '\0');
  s.resize(static_cast<size_t>(ed_copy_text_into(t, 0, ed_text_length(t), s.data())));
  std::string shown;
  for (char c : s) shown += c == '\r' ? std::string("\\r") : std::string(1, c);
  return shown;
}

}  // namespace

int main() {
  str_init_text("E");
  if (!ts_startup() || ts_open_table(1) != 0) return 2;
  HWND w = CreateWindowExA(0, "STATIC", "Text clipboard", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                           HWND(), HMENU(), HINSTANCE(), nullptr);
  if (!w) return 3;
  wnd_set_main_window(w);
  RECT display{0, 0, 300, ED_OPEN_HEIGHT}, layout{0, 0, 300, 100};
  TextHandle t = ed_create(&display, &layout, 1, HWND());
  if (!t) return 4;
  ed_insert_text(t, "[]", 2);
  ed_set_selection(t, HDC(), 1, 1);
  ed_paste(t);
  std::printf("pasted %s\n", text_of(t).c_str());
  std::fflush(stdout);

  ed_set_selection(t, HDC(), 0, ed_text_length(t));
  ed_delete_selection(t);
  static const char kOwn[] = "copied by\rthe program";
  ed_insert_text(t, kOwn, static_cast<int>(sizeof kOwn - 1));
  ed_set_selection(t, HDC(), 0, ed_text_length(t));
  ed_copy(t);
  std::printf("copied\n");
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  MSG m;
  while (GetTickCount() - start < 30000) {
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(20);
  }
  ed_destroy(t);
  return 0;
}
