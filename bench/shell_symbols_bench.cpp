// Icon symbols: the symbols of a 2,000-icon map drawn through sym_draw, which
// loads each bitmap and its mask for every drawing and releases them, beside
// the same three-blit masked drawing from bitmaps loaded once into memory
// contexts (the limit). Every map repaint pays the difference.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "shell/symdim.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"

namespace {

constexpr int kIcons = 2000;
constexpr int kW = 640, kH = 480;
// The flowline symbols of the icon types, as a map of mixed icons has them.
constexpr int kSymbols[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 58, 59, 77, 84};

struct Surface {
  win::HDC screen{}, dc{};
  win::HBITMAP bitmap{};
  win::HGDIOBJ old{};
  Surface() {
    screen = win::GetDC(win::HWND{});
    dc = win::CreateCompatibleDC(screen);
    bitmap = win::CreateCompatibleBitmap(screen, kW, kH);
    old = win::SelectObject(dc, bitmap);
  }
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    win::ReleaseDC(win::HWND{}, screen);
  }
};

win::POINT place(int i) {
  return {20 + (i % 20) * 30, 10 + ((i / 20) % 18) * 25};
}

void BM_SymbolsThroughSymDraw(benchmark::State& state) {
  Surface s;
  for (auto _ : state) {
    for (int i = 0; i < kIcons; ++i) {
      const win::POINT p = place(i);
      sym_draw(s.dc, kSymbols[i % std::size(kSymbols)], p.x, p.y);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_SymbolsThroughSymDraw)->Unit(benchmark::kMillisecond);

// The limit: each symbol's image and mask loaded once, drawn with the same
// three blits from their memory contexts.
void BM_SymbolsFromCachedContexts(benchmark::State& state) {
  Surface s;
  struct Cached {
    win::HDC image{}, mask{};
    win::HBITMAP image_bitmap{}, mask_bitmap{};
    int w = 0, h = 0;
  };
  std::map<int, Cached> cache;
  for (int symbol : kSymbols) {
    Cached c;
    bool owned = true;
    c.image_bitmap = sym_load_bitmap(s.dc, SYM_BITMAP_BASE + symbol, &owned);
    c.mask_bitmap = win::LoadBitmapA(win::GetModuleHandleA(nullptr),
                                     win::MAKEINTRESOURCE(SYM_BITMAP_BASE + symbol + SYM_MASK_OFFSET));
    sym_bitmap_size(s.dc, SYM_BITMAP_BASE + symbol, &c.w, &c.h);
    c.image = win::CreateCompatibleDC(s.dc);
    c.mask = win::CreateCompatibleDC(s.dc);
    win::SelectObject(c.image, c.image_bitmap);
    win::SelectObject(c.mask, c.mask_bitmap);
    cache[symbol] = c;
  }
  for (auto _ : state) {
    for (int i = 0; i < kIcons; ++i) {
      const int symbol = kSymbols[i % std::size(kSymbols)];
      const Cached& c = cache[symbol];
      const win::POINT p = place(i);
      const int x = p.x - sym_hotspot_x(symbol), y = p.y - sym_hotspot_y(symbol);
      win::BitBlt(s.dc, x, y, c.w, c.h, c.image, 0, 0, win::SRCINVERT);
      win::BitBlt(s.dc, x, y, c.w, c.h, c.mask, 0, 0, win::SRCAND);
      win::BitBlt(s.dc, x, y, c.w, c.h, c.image, 0, 0, win::SRCINVERT);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kIcons);
  for (auto& [symbol, c] : cache) {
    win::DeleteDC(c.image);
    win::DeleteDC(c.mask);
    win::DeleteObject(c.image_bitmap);
    win::DeleteObject(c.mask_bitmap);
  }
}
BENCHMARK(BM_SymbolsFromCachedContexts)->Unit(benchmark::kMillisecond);

}  // namespace
