// The marquee over a whole 1024 x 768 window: one animation step (the frame
// redrawn with the step pattern, every 83 ms while the author drags) and a
// resize (only the difference drawn), beside one exclusive-or pattern fill
// of the whole window, the limit a step is measured against.
#include <benchmark/benchmark.h>

#include "shell/marq.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace {

constexpr int kW = 1024, kH = 768;

win::HWND window() {
  static win::HWND w = [] {
    win::test::reset_user();
    win::test::set_screen(kW, kH);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "MarqBench";
    win::RegisterClassA(&wc);
    win::HWND h = win::CreateWindowExA(0, "MarqBench", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, kW, kH,
                                       win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    win::UpdateWindow(h);
    return h;
  }();
  return w;
}

void BM_MarqueeStep(benchmark::State& state) {
  Marquee* m = marq_create(window(), 0, 0, kW - 2, kH - 2);
  for (auto _ : state) marq_step(m);
  marq_destroy(m);
}
BENCHMARK(BM_MarqueeStep)->Unit(benchmark::kMicrosecond);

void BM_MarqueeResize(benchmark::State& state) {
  Marquee* m = marq_create(window(), 0, 0, kW - 2, kH - 2);
  bool small = false;
  for (auto _ : state) {
    // The corner moves a few pixels, as a drag does between two moves.
    small = !small;
    marq_resize(m, small ? kW - 6 : kW - 2, small ? kH - 5 : kH - 2);
  }
  marq_destroy(m);
}
BENCHMARK(BM_MarqueeResize)->Unit(benchmark::kMicrosecond);

void BM_XorPatBltWindow(benchmark::State& state) {
  win::HWND w = window();
  uint8_t bits[16] = {0x7C, 0, 0x3E, 0, 0x1F, 0, 0x8F, 0, 0xC7, 0, 0xE3, 0, 0xF1, 0, 0xF8, 0};
  win::HBITMAP bitmap = win::CreateBitmap(8, 8, 1, 1, bits);
  win::HBRUSH brush = win::CreatePatternBrush(bitmap);
  for (auto _ : state) {
    win::HDC dc = win::GetDC(w);
    win::HGDIOBJ old = win::SelectObject(dc, brush);
    win::PatBlt(dc, 0, 0, kW, kH, win::PATINVERT);
    win::SelectObject(dc, old);
    win::ReleaseDC(w, dc);
  }
  win::DeleteObject(brush);
  win::DeleteObject(bitmap);
}
BENCHMARK(BM_XorPatBltWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
