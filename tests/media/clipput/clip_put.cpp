// A second running copy for the clipboard import tests: it puts on the
// clipboard the device-independent bitmap of a BMP file, a metafile
// picture of a filled rectangle with extents of its own, and a rich text
// file under "Rich Text Format", shows "put" as its window title and stays
// the clipboard's owner until it is closed. With "-" for the BMP file it
// puts the rich text alone, followed by a plain form of it when one is
// given, as a word processor does.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/gdi_metafile.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

using namespace win;

namespace {

constexpr int kExtentX = 1200, kExtentY = 800;

std::vector<char> bytes_of(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HGLOBAL block_of(const char* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
  if (h && size) {
    std::copy(data, data + size, static_cast<char*>(GlobalLock(h)));
    GlobalUnlock(h);
  }
  return h;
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

// A filled rectangle recorded with extents of its own.
HGLOBAL metafile_picture() {
  HDC recorder = CreateMetaFileA(nullptr);
  Rectangle(recorder, 0, 0, 120, 80);
  HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
  auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture));
  mfp->mm = MM_ANISOTROPIC;
  mfp->xExt = kExtentX;
  mfp->yExt = kExtentY;
  mfp->hMF = CloseMetaFile(recorder);
  GlobalUnlock(picture);
  return picture;
}

}  // namespace

// Arguments: the runtime folder shared with the test, the BMP file (or
// "-"), the rich text file, and the plain text (optional).
int main(int argc, char** argv) {
  if (argc < 4) return 2;
  test::set_runtime_folder(argv[1]);
  const bool text_only = std::string(argv[2]) == "-";
  const std::vector<char> bmp = text_only ? std::vector<char>() : bytes_of(argv[2]), rtf = bytes_of(argv[3]);
  if ((!text_only && bmp.size() <= 14) || rtf.empty()) return 4;
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "Q5ClipPut";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "Q5ClipPut", "putting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  if (!w) return 3;
  if (!OpenClipboard(w)) return 5;
  EmptyClipboard();
  if (!text_only) {
    SetClipboardData(CF_DIB, block_of(bmp.data() + 14, bmp.size() - 14));
    SetClipboardData(CF_METAFILEPICT, metafile_picture());
  }
  SetClipboardData(RegisterClipboardFormatA("Rich Text Format"), block_of(rtf.data(), rtf.size()));
  if (text_only && argc > 4) SetClipboardData(CF_TEXT, block_of(argv[4], std::strlen(argv[4]) + 1));
  CloseClipboard();
  SetWindowTextA(w, "put");
  std::puts("put");
  std::fflush(stdout);
  SetTimer(w, 1, 20000, nullptr);
  MSG m;
  while (GetMessageA(&m, HWND(), 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
