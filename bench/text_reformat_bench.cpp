// Reformatting stored text: 1,000 display pictures of three text items each
// copied with every text laid out again, beside copying the same pictures
// without relayout; both as the cost per display.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/pigcopy.h"
#include "display/pigfmt.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edreform.h"
#include "text/edstyle.h"
#include "text/tstyle.h"

namespace {

constexpr int kFile = 1;
constexpr int kDisplays = 1000;

// Makes the stored pictures once: three texts are laid out and packed into byte records, then
// those records are written into each of the 1,000 pictures. It owns the handles in all and frees
// them at the end, also after a build that stopped halfway.
struct Pictures {
  std::vector<win::HGLOBAL> all;
  bool ok = false;
  Pictures() {
    str_init_text("E");
    // The two calls report success in opposite ways: ts_startup with non-zero, ts_open_table with
    // 0.
    if (!ts_startup() || ts_open_table(kFile) != 0) return;
    const int style = ts_new_style(TS_KIND_DEFINED, kFile);
    ts_set_font(style, kFile, "Arial", 1);
    ts_set_size(style, kFile, 12);
    const char* texts[] = {"A heading for the page",
                           ("The learner reads every word of the lesson as it appears on the screen, "
                            "line after line, until the page is full and the next one is asked for."),
                           "Press Next to go on."};
    std::vector<std::vector<uint8_t>> records;
    std::vector<win::RECT> boxes;
    for (int i = 0; i < 3; ++i) {
      win::RECT display{20, 20 + 120 * i, 320, ED_OPEN_HEIGHT}, layout{20, 20 + 120 * i, 320, 60 + 120 * i};
      TextHandle t = ed_create(&display, &layout, kFile, win::HWND());
      if (!t) return;
      ed_insert_text(t, texts[i], static_cast<int>(std::strlen(texts[i])));
      // The whole text is selected so that the style covers all of it. All three texts share this
      // one style, so a single size change later reaches every layout.
      ed_set_selection(t, win::HDC(), 0, ed_text_length(t));
      ed_set_selection_style(t, style);
      const int32_t bottom = ed_layout(t, win::HDC(), nullptr, 0, 1, 0);
      uint32_t size = 0;
      win::HGLOBAL h = ed_pack_range(t, 0, 0x7FFF, 0, &size);
      ed_destroy(t);
      if (!h) return;
      const auto* bytes = static_cast<const uint8_t*>(mem_lock(h));
      // The bytes are copied out here because the pointer holds only while the block is locked,
      // and the block is freed just below.
      records.emplace_back(bytes, bytes + size);
      mem_unlock(h);
      mem_free(h);
      // The bottom that ed_layout returned replaces the open height the text was created with.
      boxes.push_back(win::RECT{20, 20 + 120 * i, 320, bottom});
    }
    for (int d = 0; d < kDisplays; ++d) {
      // The context points at the two local states, so they must live until pig_close. Each
      // picture starts with a fresh set.
      PigContext c{};
      PigDrawState emitted, pending;
      pig_state_init(&emitted);
      pig_state_init(&pending);
      c.emitted = &emitted;
      c.pending = &pending;
      if (pig_open_writer(kFile, &c, 512, 512) != 0) return;
      for (size_t i = 0; i < records.size(); ++i)
        pig_record_text(&c, &boxes[i], records[i].data(), static_cast<uint32_t>(records[i].size()));
      win::HGLOBAL h = pig_close(&c).picture;
      if (!h) return;
      all.push_back(h);
    }
    // The face changes: every stored layout is stale.
    ts_set_size(style, kFile, 14);
    // Set last, so that any early return leaves it false and both benchmarks report an error
    // instead of timing a shorter list.
    ok = true;
  }
  ~Pictures() {
    for (win::HGLOBAL h : all) mem_free(h);
  }
};

Pictures& pictures() {
  // Built on the first call, which both benchmarks make before their timed loops, and then shared
  // by them.
  static Pictures p;
  return p;
}

void BM_ReformatDisplays(benchmark::State& st) {
  Pictures& p = pictures();
  if (!p.ok) {
    st.SkipWithError("the pictures could not be made");
    return;
  }
  for (auto _ : st) {
    for (win::HGLOBAL h : p.all) {
      win::HGLOBAL made = nullptr;
      uint32_t size = 0;
      if (!ed_reformat_picture(h, kFile, &made, &size, ED_REFORMAT_STYLES)) {
        st.SkipWithError("a picture was not reformatted");
        return;
      }
      // Freed inside the loop, or each pass would leave 1,000 pictures behind. The copying
      // benchmark frees its result too, so both times include it.
      mem_free(made);
    }
  }
  // One pass handles all 1,000 displays, so a pass of 5 ms means 5 microseconds a display.
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kDisplays);
}

void BM_CopyDisplaysWithoutRelayout(benchmark::State& st) {
  Pictures& p = pictures();
  if (!p.ok) {
    st.SkipWithError("the pictures could not be made");
    return;
  }
  for (auto _ : st) {
    for (win::HGLOBAL h : p.all) {
      PigCopyContext copy;
      // The run starts only if the begin returned 0, and the finished picture comes from
      // pig_copy_end after it.
      if (pig_copy_begin(&copy, h, kFile, kFile) != 0 || pig_copy_run(&copy) != 0) {
        st.SkipWithError("a picture was not copied");
        return;
      }
      mem_free(pig_copy_end(&copy).picture);
    }
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kDisplays);
}

}  // namespace

BENCHMARK(BM_ReformatDisplays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDisplaysWithoutRelayout)->Unit(benchmark::kMillisecond);
