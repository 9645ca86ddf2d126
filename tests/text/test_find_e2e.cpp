// Find and change end to end: one piece with titles, displays and
// interactions holding text objects, calculations, keywords, a framework
// with pages and panes, and flags; scripted passes give a trace of matches
// (pass, icon, kind, range) compared with the trace kept beside the test.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "find_test_util.h"

namespace {

using find_test::FindPiece;

// Drives the search engine over one small piece and records what it finds as text. SetUp builds
// the piece; each pass resets the settings through the lambda all, changes a few and calls run,
// which steps the engine until it reports neither a match nor a used-up slice. Everything goes
// into the one stream trace_, compared as a whole at the end, so the order of the passes and each
// character that run writes are part of the expected result.
struct FindEndToEnd : FindPiece {
  void SetUp() override {
    FindPiece::SetUp();
    const IconId intro = add(root, ND_MAP, "Intro");
    display(intro, ND_DISPLAY, "Welcome screen", {"Welcome to the course.", "Press a key to begin"}, true);
    calc(intro, "Set score", "x := \"welcome\"");
    const IconId quiz = display(root, ND_INTERACTION, "Quiz", {"Which animal barks? A dog or a cat"}, true);
    const IconId right = add(quiz, ND_MAP, "dog");
    display(right, ND_DISPLAY, "Right answer", {"Yes, the dog barks."}, true);
    add(quiz, ND_MAP, "cat");
    const IconId book = add(root, ND_FRAMEWORK, "Book");
    display(book, ND_DISPLAY, "Cover", {"A book about a cat"}, true, ND_LIST_ENTRY);
    add(book, ND_MAP, "Page one");
    display(book, ND_DISPLAY, "Back cover", {"The end"}, true, ND_LIST_EXIT);
    const IconId page2 = add(book, ND_MAP, "Page two");
    keywords(page2, {"dog", "welcome mat"});
    display(page2, ND_DISPLAY, "Page two text", {"A cat, a dog, a cat."}, true);
    display(root, ND_DISPLAY, "Credits", {"Made with care"}, true);
    // The flags: from the quiz's first response to the book's first page.
    mark_set_place(MARK_START, quiz, ND_LIST_MAIN, 1);
    mark_set_place(MARK_STOP, book, ND_LIST_MAIN, 2);
  }

  void run(const std::string& name, const std::string& text) {
    trace_ << "# " << name << "\n";
    settings.search[0] = 0;
    std::snprintf(settings.search, sizeof settings.search, "%s", text.c_str());
    if (!fc_resolve_scope(&settings) || !fc_start_search(&state, &settings)) {
      trace_ << "unusable\n";
      return;
    }
    int slices = 0;
    // The bound keeps a search that does not finish from hanging the test; matches and used-up
    // slices both count towards the 500 steps.
    for (int guard = 0; guard < 500; ++guard) {
      const bool found = fc_search_step(&state, &settings);
      if (found) {
        trace_ << title(state.matched) << " | " << state.kind << " | ";
        // A match with next at -1 and the range 0..0 has no place in a text and is written as "-";
        // the same empty range with another next is written out as 0..0.
        if (state.next == -1 && state.match_start == 0 && state.match_end == 0)
          trace_ << "-";
        else
          trace_ << state.match_start << ".." << state.match_end;
        if (settings.whole_words && state.word[0])
          trace_ << " | " << state.word << (state.word_excluded ? " x" : "");
        trace_ << "\n";
      } else if (state.slice_state == FC_SLICE_USED) {
        ++slices;
        // A used-up slice is a pause and not the end: the slice start is moved to the present tick
        // and the same search goes on.
        state.slice_start = win::GetTickCount();
      } else {
        break;
      }
    }
    if (slices) trace_ << "slices used up: " << slices << "\n";
    fc_end_search(&state);
  }

  std::ostringstream trace_;
};

TEST_F(FindEndToEnd, ScriptedPassesGiveTheKeptTrace) {
  auto all = [&] {
    settings = FindSettings{};
    settings.scope = FC_SCOPE_FILE;
    settings.search_titles = settings.search_display = settings.search_calcs = settings.search_keywords = 1;
  };
  all();
  run("forward", "welcome");
  all();
  settings.backwards = 1;
  run("backward", "welcome");
  all();
  settings.whole_words = 1;
  run("whole words", "cat");
  all();
  settings.whole_words = 1;
  settings.scope = FC_SCOPE_FLAGS;
  run("whole words between the flags", "dog");
  all();
  settings.boolean_mode = 1;
  settings.collect_positions = 1;
  settings.search_titles = 0;
  run("boolean, positions", "dog | cat & !book");
  all();
  settings.whole_words = 1;
  settings.search_calcs = settings.search_keywords = 0;
  run("spelling", "*");
  // The engine's run-time search: display text only, sliced, every icon
  // taking 30 ms of the driven clock.
  all();
  settings.search_titles = settings.search_calcs = settings.search_keywords = 0;
  settings.run_time = 1;
  settings.time_sliced = 1;
  settings.whole_words = 1;
  settings.boolean_mode = 1;
  win::test::set_tick(5000);
  // The hook moves the clock and returns false without writing the buffer, so where the slices run
  // out depends on the number of calls and not on the machine's speed.
  fc_hooks().calc_window_text = [](IconId, char*, int) {
    win::test::advance_tick(30);
    return false;
  };
  // Calculations are searched again, after being switched off above, so that the hook that moves
  // the clock is called.
  settings.search_calcs = 1;
  run("run time, sliced", "cat | course");

  const std::string path = std::string(Q5_TEXT_FIXTURES) + "/find_trace.txt";
  std::ifstream in(path);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(trace_.str(), want.str()) << "kept trace: " << path;
}

}  // namespace
