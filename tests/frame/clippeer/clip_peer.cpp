// A second running copy for the clipboard tests: it waits until the
// clipboard offers the format named on its command line, reads it and the
// text through the clipboard services, and shows "first|text|data" as its
// window title until it is closed.
#include <cstring>
#include <string>

#include "frame/clp.h"
#include "frame/wnd_w.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

using namespace win;

namespace {

std::string text_of(HANDLE h) {
  HGLOBAL block = clipboard_block(h);
  const char* p = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  std::string s = "(none)";
  if (p) {
    size_t size = GlobalSize(block);
    const void* end = std::memchr(p, 0, size);
    s.assign(p, end ? static_cast<size_t>(static_cast<const char*>(end) - p) : size);
  }
  if (p) GlobalUnlock(block);
  return s;
}

LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    DestroyWindow(w);
    return 0;
  }
  if (msg == WM_DESTROY || msg == WM_TIMER) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

// Arguments: the runtime folder shared with the test, the format's name.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  test::set_runtime_folder(argv[1]);
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "Q5ClipPeer";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "Q5ClipPeer", "waiting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  if (!w) return 3;
  wnd_set_main_window(w);
  uint32_t format = clp_register_format(argv[2]);
  const uint32_t wanted[] = {format, CF_TEXT, 0};
  const uint32_t only_format[] = {format, 0};
  SetTimer(w, 1, 10000, nullptr);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 8000 && !clp_has_format(only_format)) Sleep(20);
  uint32_t first = clp_first_format_of(wanted);
  std::string title = first == format ? "format" : first == CF_TEXT ? "text" : "none";
  if (clp_open()) {
    title += "|" + text_of(clp_get_data(CF_TEXT));
    title += "|" + text_of(clp_get_data(format));
    CloseClipboard();
  }
  SetWindowTextA(w, title.c_str());
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
