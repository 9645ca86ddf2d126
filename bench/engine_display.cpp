// Display icons: showing and flushing a display whose picture holds 100 to
// 10,000 mixed items, beside drawing the same picture into a surface of the
// same size with the picture drawer; and the automatic erase of 1,000
// displays by stamp range, beside erasing the same objects one at a time.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/pigapi.h"
#include "display/pigdraw.h"
#include "display/screen_w.h"
#include "engine/exdata.h"
#include "engine/exdisp.h"
#include "engine/exerase.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exseq.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "expr_bench_util.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/record.h"
#include "win/user.h"

namespace {

constexpr int kW = 640, kH = 480;

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  engine_bench::set_up_stage(kW, kH, true);
  ex_install_hooks();
  ex_set_running_file(1);
  ex_start_records("X:\\display.rec");
}

// Rectangles, ovals and lines in turn, in changing colours over the stage.
win::HGLOBAL mixed_picture(int items) {
  PigContext c{};
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  pig_open_writer(1, &c, 4096, 65536);
  pig_set_mode(&c, 4);
  for (int i = 0; i < items; ++i) {
    const int x = (i * 37) % (kW - 40), y = (i * 53) % (kH - 30);
    const win::RECT r{x, y, x + 10 + i % 30, y + 8 + i % 20};
    pig_set_fill_on(&c);
    pig_set_fill_color(&c, static_cast<uint32_t>(i * 0x10305) & 0xFFFFFF);
    switch (i % 3) {
      case 0:
        pig_record_rect(&c, &r);
        break;
      case 1:
        pig_record_oval(&c, &r);
        break;
      default:
        pig_record_line(&c, r.left, r.top, r.right, r.bottom);
        break;
    }
  }
  return pig_close(&c).picture;
}

uint32_t display_of(int items) {
  set_up();
  const uint32_t icon = nd_create_icon(1, ND_DISPLAY, "d", 0);
  nd_link_at(icon, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
  win::HGLOBAL h = mixed_picture(items);
  const RecordId id = nd_new_graphics_record(icon);
  rm_put_record(id, 52, h, mem_get_size(h));
  rm_release_record(id, 0);
  return icon;
}

void BM_ShowAndFlushDisplay(benchmark::State& state) {
  const uint32_t icon = display_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ex_display_icon(icon, 0);  // made, drawn and flushed
    state.PauseTiming();
    ex_erase_object(icon, 0);
    ex_flush_display();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DrawPictureToDc(benchmark::State& state) {
  const uint32_t icon = display_of(static_cast<int>(state.range(0)));
  const RecordId record = nd_graphics_record(icon);
  win::HDC screen = win::GetDC(win::HWND{});
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::ReleaseDC(win::HWND{}, screen);
  win::HBITMAP bitmap = win::CreateCompatibleBitmap(dc, kW, kH);
  win::HGDIOBJ old = win::SelectObject(dc, bitmap);
  for (auto _ : state) {
    win::HGLOBAL picture = rm_get_record(record);
    benchmark::DoNotOptimize(pig_draw_to_dc(picture, 1, dc, 0, icon, 0, nullptr));
    rm_release_record(record, 0);
  }
  win::SelectObject(dc, old);
  win::DeleteObject(bitmap);
  win::DeleteDC(dc);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 1,000 displays of one small box shown inside a container, five to a stamp.
struct Shown {
  uint32_t container = 0;
  std::vector<uint32_t> icons;
};
Shown& shown_set() {
  static Shown s;
  if (!s.icons.empty()) return s;
  set_up();
  s.container = nd_create_icon(1, ND_INTERACTION, "i", 0);
  nd_link_at(s.container, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t icon = nd_create_icon(1, ND_DISPLAY, "d", 0);
    nd_link_at(icon, s.container, ND_LIST_MAIN, 1 << 20);
    win::HGLOBAL h = mixed_picture(1);
    const RecordId id = nd_new_graphics_record(icon);
    rm_put_record(id, 52, h, mem_get_size(h));
    rm_release_record(id, 0);
    s.icons.push_back(icon);
  }
  return s;
}
void show_all(Shown& s) {
  ex_restart(0);
  ex_icon_word_set(s.container, EXW_STAMP_MASK, static_cast<uint32_t>(ex_next_stamp()));
  int stamp = 0;
  for (size_t i = 0; i < s.icons.size(); ++i) {
    if (i % 5 == 0) stamp = ex_next_stamp();
    ex_display_icon_at(s.icons[i], static_cast<int16_t>(stamp), nullptr);
  }
  ex_rec_set_erase_value(s.container, 1);
  ex_flush_display();
}

void BM_AutoEraseByStampRange(benchmark::State& state) {
  Shown& s = shown_set();
  for (auto _ : state) {
    state.PauseTiming();
    show_all(s);
    state.ResumeTiming();
    ex_erase_displays(s.container, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_EraseOneAtATime(benchmark::State& state) {
  Shown& s = shown_set();
  for (auto _ : state) {
    state.PauseTiming();
    show_all(s);
    state.ResumeTiming();
    for (uint32_t icon : s.icons) ex_erase_object(icon, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_ShowAndFlushDisplay)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPictureToDc)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoEraseByStampRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraseOneAtATime)->Unit(benchmark::kMillisecond);

}  // namespace
