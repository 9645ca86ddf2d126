// Reshaping a text display object of 30,000 characters to a new width
// beside laying out the same text alone at that width (the limit).
#include <benchmark/benchmark.h>

#include <string>

#include "display/objrect.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "text/ed.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/scroll.h"
#include "text_bench_util.h"
#include "toolbox/textobj.h"

namespace {

using text_bench::kLength;
using text_bench::sample;

TextHandle make_text() {
  str_init_text("E");
  const std::string text = sample();
  win::RECT r{0, 0, 600, ED_OPEN_HEIGHT};
  TextHandle ed = ed_create(&r, &r, 1, win::HWND());
  ed_insert_text(ed, text.data(), static_cast<int>(text.size()));
  return ed;
}

// Each round alternates between two widths so that every one lays out
// afresh.
void BM_ReshapeLongText(benchmark::State& state) {
  TextHandle ed = make_text();
  uint32_t size = 0;
  win::HGLOBAL packed = ed_pack_range(ed, 0, ED_MAX_TEXT, 0, &size);
  ed_destroy(ed);
  TxoTextObject t;
  txo_init(&t, txo_message, DOBJ_VISIBLE);
  obj_rect_set(t.head.bounds, win::RECT{0, 0, 600, 100});
  txo_unpack_text(mem_deref(packed), size, 1, win::HWND(), &t);
  mem_free(packed);
  txo_place_text(&t.head, 0, 0);
  DisplayMessageArgs a;
  int round = 0;
  for (auto _ : state) {
    dobj_clear_args(&a);
    a.rect = win::RECT{0, 0, (round++ % 2) ? 600 : 580, 100};
    txo_message(&t.head, DM_SET_BOUNDS, &a);
  }
  txo_message(&t.head, DM_REMOVE, nullptr);
  state.SetItemsProcessed(state.iterations() * kLength);
}
BENCHMARK(BM_ReshapeLongText)->Unit(benchmark::kMillisecond);

void BM_LayOutLongTextAlone(benchmark::State& state) {
  TextHandle ed = make_text();
  int round = 0;
  for (auto _ : state) {
    const win::RECT r{0, 0, (round++ % 2) ? 600 : 580, ED_OPEN_HEIGHT};
    ed_set_layout_rect(ed, &r);
    ed_layout(ed, win::HDC(), nullptr, 0, 1, 0);
  }
  ed_destroy(ed);
  state.SetItemsProcessed(state.iterations() * kLength);
}
BENCHMARK(BM_LayOutLongTextAlone)->Unit(benchmark::kMillisecond);

}  // namespace
