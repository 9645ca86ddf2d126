// The display editor: opening a display of 100 to 5,000 shapes for editing
// and committing it changed, beside turning the same picture into display
// objects and recording them back into a picture alone (the limit the
// editor's own work is measured against); drawing with the rectangle
// tool beside adding the same objects; and typing 10,000 characters
// through the text tool beside typing them into the text alone.
#include <benchmark/benchmark.h>

#include "display/objpig.h"
#include "display/objrect.h"
#include "display/pigapi.h"
#include "display/pigobjs.h"
#include "display/screen_w.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "fileops/cldisp.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/record.h"
#include "text/ed.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "toolbox/textobj.h"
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

// The display shown before the edited one: 1,000 shapes on the stage, as a
// busy piece has. Each pass's own display goes again after it, so that
// every pass draws over the same stage.
void busy_stage() {
  static bool shown = false;
  if (shown) return;
  shown = true;
  // Opened and committed, the display stays on the stage under the next.
  const uint32_t icon = display_of(1000);
  img_open_for_edit(icon, 0);
  img_commit_edit();
}

void drop_display(uint32_t icon) {
  nd_unlink_icon(icon);
  nd_delete_icon(icon);
}

size_t edit_count() {
  size_t n = 0;
  DisplayList* list = tb_edit_list();
  if (!list->memory || !dml_lock(list)) return 0;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    if (o->flags & DOBJ_VISIBLE) ++n;
  dml_unlock(list);
  return n;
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

// 1,000 rectangles drawn over a busy stage through the rectangle tool's
// messages (hover, press, ten moves, release; the screen updated after
// each), beside adding the same records to the edit list directly (the
// limit). Opening and committing are not timed.
constexpr int kDrawn = 1000;

win::RECT drawn_rect(int i) {
  const int x = 10 + (i % 40) * 15, y = 10 + (i / 40) * 18;
  return win::RECT{x, y, x + 12, y + 14};
}

bool open_for_drawing(uint32_t icon) {
  if (!img_open_for_edit(icon, 0)) return false;
  // The editor counts as in charge, as when its windows are in front.
  tb_editor_hooks().current = [] { return 1; };
  tb_forget_undo();
  return true;
}

int tool_event(int kind, int x, int y) {
  ToolEvent e{};
  e.x = e.raw_x = x;
  e.y = e.raw_y = y;
  e.buttons = kind == TK_RELEASE ? 0 : 1;
  return tb_send_tool_message(scr_window(), &e, kind);
}

// Each pass draws into a display of its own: the commit stores what was drawn.
void BM_RectangleToolDraws(benchmark::State& state) {
  busy_stage();
  for (auto _ : state) {
    state.PauseTiming();
    const uint32_t icon = display_of(1);
    if (!open_for_drawing(icon) || tb_select_tool(TB_RECT_TOOL) != 1) {
      state.SkipWithError("not opened");
      break;
    }
    state.ResumeTiming();
    for (int i = 0; i < kDrawn; ++i) {
      const win::RECT r = drawn_rect(i);
      tool_event(TK_MOVE, r.left, r.top);
      tool_event(TK_PRESS, r.left, r.top);
      for (int step = 1; step <= 10; ++step)
        tool_event(TK_MOVE, r.left + (r.right - 1 - r.left) * step / 10,
                   r.top + (r.bottom - 1 - r.top) * step / 10);
      tool_event(TK_RELEASE, r.right - 1, r.bottom - 1);
    }
    state.PauseTiming();
    const bool drawn = edit_count() == kDrawn + 1;
    img_commit_edit();
    drop_display(icon);
    if (!drawn) {
      state.SkipWithError("not drawn");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kDrawn);
}

void BM_RectanglesAddedAlone(benchmark::State& state) {
  ShapeStyle style{};
  tb_current_attrs(&style, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    const uint32_t icon = display_of(1);
    if (!open_for_drawing(icon)) {
      state.SkipWithError("not opened");
      break;
    }
    state.ResumeTiming();
    for (int i = 0; i < kDrawn; ++i) {
      const win::RECT r = drawn_rect(i);
      ShapeObject o;
      dobj_init_rect(&o, &r, &style, 0);
      o.head.message = tb_rect_message;
      tb_add_object(&o.head);
    }
    state.PauseTiming();
    const bool added = edit_count() == kDrawn + 1;
    img_commit_edit();
    drop_display(icon);
    if (!added) {
      state.SkipWithError("not added");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kDrawn);
}

// 10,000 characters of words and paragraphs typed into a new box through
// the text tool (tool messages, undo points, the window repainted after
// each key as nothing else waits), beside ed_type_char on a text of the
// same width (the limit).
constexpr int kTyped = 10000;

char typed_char(int i) {
  if (i % 400 == 399) return '\r';
  return i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26);
}

void BM_TypedThroughTextTool(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const uint32_t icon = display_of(1);
    if (!open_for_drawing(icon) || tb_select_tool(TB_TEXT_TOOL) != 1) {
      state.SkipWithError("not opened");
      break;
    }
    tool_event(TK_MOVE, 20, 300);
    tool_event(TK_PRESS, 20, 300);
    tool_event(TK_RELEASE, 20, 300);
    const TextHandle text = tb_active_text();
    state.ResumeTiming();
    for (int i = 0; i < kTyped; ++i)
      tb_key(scr_window(), TbKeyRecord{2, static_cast<uint8_t>(typed_char(i))});
    state.PauseTiming();
    const bool typed = text && ed_text_length(text) == kTyped;
    tb_select_tool(TB_POINTER);
    img_commit_edit();
    drop_display(icon);
    if (!typed) {
      state.SkipWithError("not typed");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTyped);
}

void BM_TypedCharsAlone(benchmark::State& state) {
  set_up();
  for (auto _ : state) {
    state.PauseTiming();
    const win::RECT r{20, 292, kW - 41, ED_OPEN_HEIGHT};
    TextHandle text = ed_create(&r, &r, 1, scr_window());
    state.ResumeTiming();
    for (int i = 0; i < kTyped; ++i) ed_type_char(text, win::HDC(), typed_char(i));
    state.PauseTiming();
    ed_destroy(text);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTyped);
}

BENCHMARK(BM_TypedThroughTextTool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedCharsAlone)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RectangleToolDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectanglesAddedAlone)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_OpenAndCommitChangedDisplay)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectsAndPictureAlone)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
