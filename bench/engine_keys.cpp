// Keys through the engine. Typing: 10,000 characters queued as the window
// queues them (key down, character, key up) and handed by the key step to
// an interaction's text-entry field, which lays its text out after each,
// beside typing them straight into a text object of the same size. Hot
// keys: 100,000 keys that no armed response names, through the hot-key
// test the message loop and the key step ask, beside judging each of them
// against the interaction's responses as the test spares. Pasting: the
// same number of characters pasted into the field, beside putting them
// into a text object at once and laying it out.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/exentry.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "text/ed.h"
#include "text/edout.h"
#include "text/tstyle.h"

namespace {

// Drives an interaction with ten key responses and a text-entry field, and times typing, pasting
// and key tests through the engine beside direct calls on a text object or the judge. set_up
// builds the icons once; start_quiz then restarts the engine and ticks it until the interaction
// waits, and has to succeed before keys or text are sent. The typing and paste benchmarks check
// the resulting length with the clock stopped, so lost characters fail the run instead of making
// it look fast.
constexpr int kTyped = 10000;
constexpr int kKeys = 100000;
// A stroke is three events, so a batch queues 100 * 3 = 300, which fits the 400.
constexpr int kBatch = 100;  // strokes queued before the steps run (the queue holds 400 events)

uint32_t g_quiz = 0;

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  engine_bench::set_up_stage(640, 480, false);
  txtstyle_init();
  ts_open_table(1);
  ex_install_hooks();
  ex_set_running_file(1);
  nd_clear_root_children(1);
  const uint32_t root = nd_make_id(1, 1);
  g_quiz = nd_create_icon(1, ND_INTERACTION, "quiz", 0);
  nd_link_at(g_quiz, root, ND_LIST_MAIN, 1 << 20);
  // Left, top, right and bottom as 16-bit values, so the bottom edge cannot go beyond 32767.
  const int16_t field[4] = {10, 10, 630, 30000};  // tall enough for every character
  nd_put_block(g_quiz, EX_ENTRY_RECT_TAG, field, sizeof field);
  // No entry is a bare letter. The benchmarks send 'a' to 'z', so no key response should match and
  // the hot-key and judge totals should stay at zero.
  const char* keys[] = {"F1", "F2", "CtrlA", "Esc", "PageUp", "F9", "AltX", "Help", "F12", "CtrlZ"};
  for (const char* k : keys) {
    const uint32_t r = nd_create_icon(1, ND_MAP, k, 0);
    nd_link_at(r, g_quiz, ND_LIST_MAIN, 1 << 20);
    ans_set_type(r, ANS_KEYPRESS);
    nd_set_attr(r, RO_PERPETUAL, 0);
  }
  const uint32_t entry = nd_create_icon(1, ND_MAP, "*", 0);
  nd_link_at(entry, g_quiz, ND_LIST_MAIN, 1 << 20);
  ans_set_type(entry, ANS_TEXT_ENTRY);
}

// Stops any earlier run, then ticks until the engine waits at the interaction. The limit of 200
// ticks keeps a piece that never gets there from hanging the benchmark. The result is true only if
// the entry field also exists.
bool start_quiz() {
  ex_stop();
  if (ex_start_records("X:\\keys.rec") != 0) return false;
  for (int i = 0; i < 200 && !(ex_current_icon() == g_quiz && ex_kernel_state() == EXK_WAIT); ++i) ex_tick();
  return ex_current_icon() == g_quiz && ex_object_exists(g_quiz, EX_ENTRY_OBJECT);
}

// Kinds 1, 2 and 0 are sent as key down, character and key up. The value goes both into the flags
// and into bytes 4 to 7 of the data.
void post(int kind, int32_t value) {
  ExKeyEvent e;
  e.kind = kind;
  e.flags = value;
  std::memcpy(e.data + 4, &value, 4);
  exk_post_key_event(&e);
}

void BM_TypeThroughKeyQueue(benchmark::State& state) {
  set_up();
  for (auto _ : state) {
    state.PauseTiming();
    // Restarting for each iteration gives an empty field; the length check below relies on that.
    if (!start_quiz()) {
      state.SkipWithError("the field is not shown");
      return;
    }
    state.ResumeTiming();
    for (int typed = 0; typed < kTyped; typed += kBatch) {
      for (int k = 0; k < kBatch; ++k) {
        // The letters run on across batches: the first stroke of the second batch is 100 % 26 =
        // 22, the letter 'w'.
        const int32_t c = 'a' + (typed + k) % 26;
        post(1, c);
        post(2, c);
        post(0, c);
      }
      // Steps until nothing is left to handle, so the next batch starts on an empty queue.
      while (ex_key_step()) {
      }
    }
    state.PauseTiming();
    static char typed[kTyped + 16];
    if (ex_entry_text(g_quiz, typed, sizeof typed) != kTyped || std::strncmp(typed, "abcdefg", 7) != 0)
      state.SkipWithError("the characters did not arrive");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTyped);
  ex_stop();
}

void BM_TypeIntoTextDirectly(benchmark::State& state) {
  set_up();
  const win::RECT r{10, 10, 630, 10 + ED_OPEN_HEIGHT};
  for (auto _ : state) {
    state.PauseTiming();
    TextHandle ed = ed_create(&r, &r, 1, win::HWND());
    state.ResumeTiming();
    // The layout is inside the loop, so this pays for 10,000 layouts, where BM_InsertTextAtOnce
    // pays for one.
    for (int k = 0; k < kTyped; ++k) {
      ed_type_char(ed, win::HDC(), 'a' + k % 26);
      benchmark::DoNotOptimize(ed_layout(ed, win::HDC(), nullptr, 0, 0, 0));
    }
    state.PauseTiming();
    if (ed_text_length(ed) != kTyped) state.SkipWithError("characters were lost");
    // Each iteration makes its own text object and destroys it with the clock stopped, so creation
    // and destruction are not timed.
    ed_destroy(ed);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTyped);
}

void BM_HotKeyTest(benchmark::State& state) {
  set_up();
  if (!start_quiz()) {
    state.SkipWithError("the quiz does not wait");
    return;
  }
  // Adding up the answers keeps the calls from being optimised away and lets one check after the
  // loop cover every key.
  int hot = 0;
  for (auto _ : state) {
    for (int k = 0; k < kKeys; ++k) hot += ex_is_hot_key(static_cast<KeyCode>('a' + k % 26));
  }
  if (hot) state.SkipWithError("a key no response names was hot");
  state.SetItemsProcessed(state.iterations() * kKeys);
  ex_stop();
}

void BM_JudgeEveryKey(benchmark::State& state) {
  set_up();
  if (!start_quiz()) {
    state.SkipWithError("the quiz does not wait");
    return;
  }
  // The event is filled once and only its key changes. As no key matches, the interaction is not
  // moved on and stays ready for the next key.
  int matched = 0;
  JudgeEvent e;
  e.kind = 6;
  uint32_t out[2] = {};
  for (auto _ : state) {
    for (int k = 0; k < kKeys; ++k) {
      e.key = 'a' + k % 26;
      matched += ex_judge(&e, out);
    }
  }
  if (matched) state.SkipWithError("a key no response names matched");
  state.SetItemsProcessed(state.iterations() * kKeys);
  ex_stop();
}

const std::string& pasted_text() {
  // Filled on the first call; later calls find the size reached and return at once. Every
  // thirteenth character is a space, which gives the layout places to break lines: indexes 0 to 11
  // are 'a' to 'l', 12 is a space and 13 is 'n'.
  static std::string s;
  while (s.size() < kTyped) s += static_cast<char>(s.size() % 13 == 12 ? ' ' : 'a' + s.size() % 26);
  return s;
}

void BM_PasteIntoField(benchmark::State& state) {
  set_up();
  const std::string& text = pasted_text();
  for (auto _ : state) {
    state.PauseTiming();
    if (!start_quiz()) {
      state.SkipWithError("the field is not shown");
      return;
    }
    state.ResumeTiming();
    // Only the paste call is timed; the restart before it and the reading back after it are not.
    ex_entry_paste_text(g_quiz, text.c_str());
    state.PauseTiming();
    static char got[kTyped + 16];
    if (ex_entry_text(g_quiz, got, sizeof got) != kTyped) state.SkipWithError("the paste was cut");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTyped);
  ex_stop();
}

void BM_InsertTextAtOnce(benchmark::State& state) {
  set_up();
  const std::string& text = pasted_text();
  const win::RECT r{10, 10, 630, 10 + ED_OPEN_HEIGHT};
  for (auto _ : state) {
    state.PauseTiming();
    TextHandle ed = ed_create(&r, &r, 1, win::HWND());
    state.ResumeTiming();
    // The object is new and empty, so replacing its selection inserts the whole text in one call,
    // and a single layout follows.
    ed_replace_selection(ed, text.data(), kTyped);
    benchmark::DoNotOptimize(ed_layout(ed, win::HDC(), nullptr, 0, 0, 0));
    state.PauseTiming();
    if (ed_text_length(ed) != kTyped) state.SkipWithError("characters were lost");
    ed_destroy(ed);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTyped);
}

BENCHMARK(BM_TypeThroughKeyQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeIntoTextDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteIntoField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertTextAtOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotKeyTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgeEveryKey)->Unit(benchmark::kMillisecond);

}  // namespace
