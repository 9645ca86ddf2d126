// Laying out and drawing a 30,000-character text object in a 600-pixel
// column, and the relayout after one character is retyped in its middle,
// as time per character of the text.
#include <benchmark/benchmark.h>

#include <string>

#include "frame/str.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/eddraw.h"
#include "text/edlayout.h"
#include "text/pending.h"
#include "text_bench_util.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

using text_bench::kLength;
using text_bench::sample;

// The caller owns the handle and releases it with ed_destroy.
TextHandle make_text(const std::string& text) {
  win::RECT r{0, 0, 600, 32000};
  TextHandle ed = ed_create(&r, &r, 1, win::HWND());
  ed_insert_text(ed, text.data(), static_cast<int>(text.size()));
  return ed;
}

void BM_LayOutAndDrawText(benchmark::State& state) {
  str_init_text("E");
  const std::string text = sample();
  win::HDC screen = win::GetDC(win::HWND());
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP bm = win::CreateCompatibleBitmap(screen, 600, 400);
  win::HGDIOBJ old = win::SelectObject(dc, bm);
  TextHandle ed = make_text(text);
  for (auto _ : state) {
    auto* r = static_cast<TextObject*>(win::GlobalLock(ed));
    // The context is lent to the object for this pass only and taken back before the unlock, so
    // the object holds no context once dc is deleted.
    r->dc = dc;
    // Marks the whole text as changed; otherwise only the first iteration would be sure to lay out
    // everything.
    r->first_changed = ED_LAYOUT_ALL;
    edc_layout(r, nullptr, 0, 0);
    // The layout covers the full text, but drawing is limited to the 400 rows the bitmap has.
    win::RECT clip{0, 0, 600, 400};
    edc_draw(r, &clip);
    r->dc = win::HDC();
    win::GlobalUnlock(ed);
  }
  ed_destroy(ed);
  win::SelectObject(dc, old);
  win::DeleteObject(bm);
  win::DeleteDC(dc);
  win::ReleaseDC(win::HWND(), screen);
  state.SetItemsProcessed(state.iterations() * kLength);
}
BENCHMARK(BM_LayOutAndDrawText)->Unit(benchmark::kMillisecond);

// The relayout after one character replaced at the given position.
void BM_RelayOutAfterRetyping(benchmark::State& state) {
  str_init_text("E");
  const std::string text = sample();
  TextHandle ed = make_text(text);
  auto* r = static_cast<TextObject*>(win::GlobalLock(ed));
  // A complete first layout outside the loop leaves only the change to be worked out in the timed
  // part.
  edc_layout(r, nullptr, 0, 0);
  win::GlobalUnlock(ed);
  const int at = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // One character is selected and one put in its place, so the length stays constant and the
    // position remains valid in each iteration.
    ed_set_selection(ed, win::HDC(), at, at + 1);
    ed_replace_selection(ed, "x", 1);
    // Locked anew after the edit, because a movable block may have moved while unlocked and the
    // earlier pointer would be stale.
    r = static_cast<TextObject*>(win::GlobalLock(ed));
    edc_layout(r, nullptr, 0, 0);
    win::GlobalUnlock(ed);
  }
  ed_destroy(ed);
  // Here an item is one retyping with its relayout, not a character.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayOutAfterRetyping)->Arg(1000)->Arg(15000)->Arg(29000)->Unit(benchmark::kMicrosecond);

}  // namespace
