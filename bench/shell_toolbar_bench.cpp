// A full paint of the authoring toolbar (every button in its state, the
// images from the recoloured strip) beside one BitBlt of the toolbar's size,
// the least a paint of that area can cost.
#include <benchmark/benchmark.h>

#include "shell/tbar.h"
#include "shell/tbarwnd.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

struct Setup {
  win::HWND main{};
  Toolbar* bar = nullptr;
  Setup() {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ToolbarBenchMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "ToolbarBenchMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0,
                                0, 1024, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    bar = tbar_create(main);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The toolbar's painted width: its last item's right edge.
int painted_width(const Toolbar* bar) {
  win::RECT r{};
  tbar_item(bar, tbar_item_count(bar) - 1, &r);
  return r.right + 2;
}

void BM_ToolbarPaint(benchmark::State& state) {
  Setup& s = setup();
  if (!s.bar) {
    state.SkipWithError("no toolbar");
    return;
  }
  win::HWND w = tbar_window();
  win::HDC dc = win::GetDC(w);
  for (auto _ : state) {
    tbar_paint(s.bar, dc);
    benchmark::ClobberMemory();
  }
  win::ReleaseDC(w, dc);
}
BENCHMARK(BM_ToolbarPaint);

void BM_BitBltOfTheToolbarsSize(benchmark::State& state) {
  Setup& s = setup();
  if (!s.bar) {
    state.SkipWithError("no toolbar");
    return;
  }
  win::HWND w = tbar_window();
  win::HDC dc = win::GetDC(w);
  const int width = painted_width(s.bar);
  win::HDC mem = win::CreateCompatibleDC(dc);
  win::HBITMAP bitmap = win::CreateCompatibleBitmap(dc, width, 30);
  const win::HGDIOBJ old = win::SelectObject(mem, bitmap);
  for (auto _ : state) {
    win::BitBlt(dc, 0, 0, width, 30, mem, 0, 0, win::SRCCOPY);
    benchmark::ClobberMemory();
  }
  win::SelectObject(mem, old);
  win::DeleteObject(bitmap);
  win::DeleteDC(mem);
  win::ReleaseDC(w, dc);
}
BENCHMARK(BM_BitBltOfTheToolbarsSize);

}  // namespace
