// Another running copy of a program for the tests: "serve" answers
// WM_COPYDATA (and sends back inside its answer), registered messages and
// the file-open query, and takes WM_USER + 50's lParam for an address in
// its own memory as the program does; "hang" makes its window and then
// takes no messages; "clip" puts text and a promised format on the
// clipboard and renders it when asked; "lock FILE" holds a file open with
// share mode 0 (title "ready" once it does). Every mode ends by itself after a
// while.
#include <cstring>
#include <string>

#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

using namespace win;

namespace {

constexpr const char* kClass = "Q5PeerTestMain";
UINT g_ping = 0;
UINT g_posted = 0;
UINT g_icons = 0;

HGLOBAL block_of(const char* text) {
  size_t n = std::strlen(text) + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(h), text, n);
  GlobalUnlock(h);
  return h;
}

LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
    const auto* p = static_cast<const unsigned char*>(cds->lpData);
    LRESULT sum = 0;
    for (DWORD i = 0; i < cds->cbData; ++i) sum += p[i];
    if (cds->dwData == 1227) {
      // Ask the sender back while its send waits for this answer.
      std::string back(reinterpret_cast<const char*>(p), cds->cbData);
      back = std::string(back.rbegin(), back.rend());
      COPYDATASTRUCT reply{99, static_cast<DWORD>(back.size()), back.data()};
      LRESULT r = SendMessageA(HWND(static_cast<uint32_t>(wp)), WM_COPYDATA, static_cast<WPARAM>(w.v),
                               reinterpret_cast<LPARAM>(&reply));
      return 1000 + r;
    }
    return sum + static_cast<LRESULT>(cds->dwData);
  }
  if (g_ping && msg == g_ping) return static_cast<LRESULT>(wp * 2);
  if (g_posted && msg == g_posted) {
    SetWindowTextA(w, "posted");
    return 0;
  }
  if (msg == WM_USER + 12) {
    // The file-open query: the length of the atom's text, 1000 on.
    char name[300];
    UINT n = GlobalGetAtomNameA(static_cast<ATOM>(wp), name, sizeof name);
    return n ? 1000 + static_cast<LRESULT>(n) : 0;
  }
  if (msg == WM_USER + 50) return *reinterpret_cast<const volatile int*>(lp);
  if (msg == WM_RENDERFORMAT && wp == g_icons) {
    SetClipboardData(g_icons, block_of("icons rendered by the peer"));
    return 0;
  }
  if (msg == WM_DESTROYCLIPBOARD) {
    SetWindowTextA(w, "lost");
    return 0;
  }
  if (msg == WM_TIMER || msg == WM_CLOSE) {
    DestroyWindow(w);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  test::set_runtime_folder(argv[1]);
  std::string mode = argv[2];
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  g_ping = RegisterWindowMessageA("Q5PeerPing");
  g_posted = RegisterWindowMessageA("Q5PeerPosted");
  g_icons = RegisterClipboardFormatA("Quillon 5 Icons");
  HWND w = CreateWindowExA(0, kClass, "peer", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  if (!w) return 3;
  if (mode == "hang") {
    // The window can be found for a moment; then nothing is taken from the
    // queue any more.
    DWORD start = GetTickCount();
    MSG m;
    while (GetTickCount() - start < 1000) {
      PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE);
      Sleep(10);
    }
    Sleep(5000);
    return 0;
  }
  if (mode == "pictures") {
    // A 2x1 bitmap (red, blue), a two-colour palette and a metafile picture
    // that sets a pixel.
    if (!OpenClipboard(w)) return 4;
    EmptyClipboard();
    const uint32_t pixels[2] = {0x00FF0000u, 0x000000FFu};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 2;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(HWND());
    HBITMAP bm = CreateDIBitmap(screen, &bi.bmiHeader, CBM_INIT, pixels, &bi, DIB_RGB_COLORS);
    ReleaseDC(HWND(), screen);
    SetClipboardData(CF_BITMAP, HANDLE(bm.v));
    struct {
      WORD version = 0x300, count = 2;
      PALETTEENTRY e[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    } pal;
    SetClipboardData(CF_PALETTE, HANDLE(CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal)).v));
    HDC rec = CreateMetaFileA(nullptr);
    SetPixel(rec, 2, 2, RGB(0, 255, 0));
    METAFILEPICT pict;
    pict.mm = MM_TEXT;
    pict.xExt = 4;
    pict.yExt = 4;
    pict.hMF = CloseMetaFile(rec);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof pict);
    std::memcpy(GlobalLock(h), &pict, sizeof pict);
    GlobalUnlock(h);
    SetClipboardData(CF_METAFILEPICT, HANDLE(h.v));
    CloseClipboard();
    SetWindowTextA(w, "ready");
  }
  if (mode == "clip") {
    if (!OpenClipboard(w)) return 4;
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block_of("text from the peer\r\nline two"));
    SetClipboardData(g_icons, HANDLE());
    CloseClipboard();
    SetWindowTextA(w, "ready");
  }
  HANDLE locked = INVALID_HANDLE_VALUE;
  if (mode == "lock" && argc > 3) {
    // Holds the file open for itself alone until the window closes.
    locked = CreateFileA(argv[3], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    SetWindowTextA(w, locked == INVALID_HANDLE_VALUE ? "lock failed" : "ready");
  }
  SetTimer(w, 1, 8000, nullptr);
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (locked != INVALID_HANDLE_VALUE) CloseHandle(locked);
  return 0;
}
