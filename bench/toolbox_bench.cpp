// The display editor: opening a display of 100 to 5,000 shapes for editing
// and committing it changed, beside turning the same picture into display
// objects and recording them back into a picture alone (the limit the
// editor's own work is measured against).
#include <benchmark/benchmark.h>

#include "display/objpig.h"
#include "display/pigapi.h"
#include "display/pigobjs.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "fileops/cldisp.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/record.h"
#include "toolbox/image.h"
#include "toolbox/tbwind.h"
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
  tool_init();
}

win::HGLOBAL shapes(int items) {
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
    if (i % 2)
      pig_record_oval(&c, &r);
    else
      pig_record_rect(&c, &r);
  }
  return pig_close(&c).picture;
}

uint32_t display_of(int items) {
  set_up();
  const uint32_t icon = nd_create_icon(1, ND_DISPLAY, "d", 0);
  nd_link_at(icon, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
  win::HGLOBAL h = shapes(items);
  const RecordId id = nd_new_graphics_record(icon);
  rm_put_record(id, 52, h, mem_get_size(h));
  rm_release_record(id, 0);
  return icon;
}

void BM_OpenAndCommitChangedDisplay(benchmark::State& state) {
  const uint32_t icon = display_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!img_open_for_edit(icon, 0)) state.SkipWithError("not opened");
    img_mark_changed();
    if (!img_commit_edit()) state.SkipWithError("not committed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ObjectsAndPictureAlone(benchmark::State& state) {
  const uint32_t icon = display_of(static_cast<int>(state.range(0)));
  const RecordId record = cl_display_record(icon);
  for (auto _ : state) {
    win::HGLOBAL picture = rm_get_record(record);
    DisplayList list{};
    dml_init(&list);
    dml_create(&list);
    pig_to_display_objects(picture, 1, &list, icon, nullptr, 0);
    rm_release_record(record, 0);
    win::HGLOBAL made = pig_conv_objects(&list, 1, PIG_CONV_RECORDS);
    if (!made) state.SkipWithError("not recorded");
    mem_free(made);
    dobj_broadcast(&list, 0, DM_REMOVE, nullptr);
    dml_free(&list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_OpenAndCommitChangedDisplay)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectsAndPictureAlone)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
