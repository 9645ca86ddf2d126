// A second running copy for the button clipboard test: it waits until the
// clipboard offers the picture format, takes the picture from it as a paste
// does (checked like a stored picture first), draws it on white and shows
// "picture|WIDTH|HEIGHT|RRGGBB" (the colour at the point given) as its
// window title until it is closed; "damaged" when the data is no picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/pigdraw.h"
#include "display/pigengine.h"
#include "display/pigfmt.h"
#include "display/pigform.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

using namespace win;

namespace {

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

std::string read_picture(UINT format, int x, int y) {
  if (!OpenClipboard(HWND())) return "busy";
  HGLOBAL block = clipboard_block(GetClipboardData(format));
  std::string title = "none";
  const auto* bytes = block ? static_cast<const uint8_t*>(GlobalLock(block)) : nullptr;
  if (bytes) {
    const size_t size = GlobalSize(block);
    if (pig_check_bytes(bytes, size) != 0) {
      title = "damaged";
    } else {
      HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE, size);
      std::memcpy(GlobalLock(picture), bytes, size);
      GlobalUnlock(picture);
      RECT bounds{};
      pig_get_recorded_bounds(picture, 0, &bounds);
      PigOffscreen off{};
      HDC dc = pig_offscreen_open(&off, 64, 64);
      const RECT at{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
      pig_draw_to_dc(picture, 0, dc, 0, 0, 0, &at);
      char text[64];
      const COLORREF c = GetPixel(dc, x, y);
      std::snprintf(text, sizeof text, "picture|%d|%d|%02X%02X%02X", static_cast<int>(at.right),
                    static_cast<int>(at.bottom), GetRValue(c), GetGValue(c), GetBValue(c));
      title = text;
      pig_offscreen_close(&off);
      GlobalFree(picture);
    }
    GlobalUnlock(block);
  }
  CloseClipboard();
  return title;
}

}  // namespace

// Arguments: the runtime folder shared with the test, the format's name and
// the point whose colour is shown.
int main(int argc, char** argv) {
  if (argc < 5) return 2;
  test::set_runtime_folder(argv[1]);
  pig_init();
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "Q5ButtonPeer";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "Q5ButtonPeer", "waiting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  if (!w) return 3;
  const UINT format = RegisterClipboardFormatA(argv[2]);
  SetTimer(w, 1, 10000, nullptr);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 8000 && !IsClipboardFormatAvailable(format)) Sleep(20);
  SetWindowTextA(w, read_picture(format, std::atoi(argv[3]), std::atoi(argv[4])).c_str());
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) DispatchMessageA(&m);
  pig_shutdown();
  return 0;
}
