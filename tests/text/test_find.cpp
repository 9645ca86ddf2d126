// Find and change over a piece built through the store: text search in
// each kind of text, forward and backward, whole words and wildcards; the
// walk's order and the ranges of the scopes; the word index's short cut;
// boolean mode with collected positions; the spelling pass's word check;
// time slices on the driven clock and the user's break.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "find_test_util.h"
#include "frame/version.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "toolbox/pending.h"
#include "win/user_testing.h"

namespace {

using find_test::FindPiece;
using find_test::Match;

TEST_F(FindPiece, TitlesAreSearchedOccurrenceByOccurrenceBothWays) {
  root = nd_make_id(1, 1);
  ASSERT_TRUE(nd_set_title(root, "cat root"));  // the file's own title is never reported
  add(root, ND_CALC, "cat and cat");
  add(root, ND_MAP, "Cathedral");
  add(root, ND_MAP, "dog");
  struct Case {
    const char* text;
    int backwards, whole, match_case;
    std::vector<Match> want;
  };
  const Case cases[] = {
      {"cat", 0, 0, 0, {{"cat and cat", 1, 0, 2}, {"cat and cat", 1, 8, 10}, {"Cathedral", 1, 0, 2}}},
      {"cat", 1, 0, 0, {{"Cathedral", 1, 0, 2}, {"cat and cat", 1, 8, 10}, {"cat and cat", 1, 0, 2}}},
      {"cat", 0, 1, 0, {{"cat and cat", 1, 0, 2}, {"cat and cat", 1, 8, 10}}},
      {"cat", 1, 1, 0, {{"cat and cat", 1, 8, 10}, {"cat and cat", 1, 0, 2}}},
      {"Cat", 0, 0, 1, {{"Cathedral", 1, 0, 2}}},
      {"c?t", 0, 0, 0, {{"cat and cat", 1, 0, 2}, {"cat and cat", 1, 8, 10}, {"Cathedral", 1, 0, 2}}},
      {"d*l", 0, 0, 0, {{"Cathedral", 1, 5, 8}}},
      {"", 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.backwards ? " backwards" : ""));
    settings = FindSettings{};
    search_for(c.text);
    settings.backwards = c.backwards;
    settings.whole_words = c.whole;
    settings.match_case = c.match_case;
    ASSERT_TRUE(fc_resolve_scope(&settings));
    EXPECT_EQ(pass(), c.want);
    EXPECT_EQ(state.found_anything, c.want.empty() ? 0 : 1);
  }
}

TEST_F(FindPiece, EveryKindOfTextIsSearchedInItsOrder) {
  display(root, ND_DISPLAY, "show", {"no pets here", "a dog and a cat"});
  display(root, ND_INTERACTION, "ask", {"cat?"});
  keywords(add(root, ND_MAP, "words"), {"bird", "wildcat", "cat"});
  calc(root, "sum", "x := \"cat\"");
  search_for("cat");
  const std::vector<Match> forward = {
      {"show", 2, 12, 14}, {"ask", 2, 0, 2}, {"words", 4, 4, 6}, {"words", 4, 0, 2}, {"sum", 3, 6, 8},
  };
  EXPECT_EQ(pass(), forward);
  settings.backwards = 1;
  const std::vector<Match> backward = {
      {"sum", 3, 6, 8}, {"words", 4, 0, 2}, {"words", 4, 4, 6}, {"ask", 2, 0, 2}, {"show", 2, 12, 14},
  };
  EXPECT_EQ(pass(), backward);
  // Only the kinds asked for.
  settings.backwards = 0;
  settings.search_display = settings.search_keywords = 0;
  EXPECT_EQ(pass(), (std::vector<Match>{{"sum", 3, 6, 8}}));
}

// The tree: a map, a framework with pages and panes, an interaction with
// responses and a display after them.
struct WalkTest : FindPiece {
  void SetUp() override {
    // The window list asks the system's version once for the program's
    // life: before the fixture counts memory blocks.
    ut_has_v4_shell();
    FindPiece::SetUp();
    a = add(root, ND_MAP, "#A");
    a1 = add(a, ND_DISPLAY, "#A1");
    a2 = add(a, ND_CALC, "#A2");
    f = add(root, ND_FRAMEWORK, "#F");
    e1 = add(f, ND_DISPLAY, "#E1", ND_LIST_ENTRY);
    x1 = add(f, ND_DISPLAY, "#X1", ND_LIST_EXIT);
    p1 = add(f, ND_MAP, "#P1");
    p2 = add(f, ND_MAP, "#P2");
    i = add(root, ND_INTERACTION, "#I");
    r1 = add(i, ND_MAP, "#R1");
    r2 = add(i, ND_MAP, "#R2");
    d = add(root, ND_DISPLAY, "#D");
    std::strcpy(settings.search, "#");
    settings.search_titles = 1;
  }
  std::vector<std::string> walk(int scope, int backwards = 0) {
    settings.scope = scope;
    settings.backwards = backwards;
    if (!fc_resolve_scope(&settings)) return {"unusable"};
    return icons_of(pass());
  }
  IconId a, a1, a2, f, e1, x1, p1, p2, i, r1, r2, d;
};

TEST_F(WalkTest, PagesComeBeforeThePanesAndThePanesBeforeTheNextSibling) {
  const std::vector<std::string> all = {"#A",  "#A1", "#A2", "#F",  "#P1", "#P2",
                                        "#E1", "#X1", "#I",  "#R1", "#R2", "#D"};
  EXPECT_EQ(walk(FC_SCOPE_FILE), all);
  EXPECT_EQ(walk(FC_SCOPE_FILE, 1), std::vector<std::string>(all.rbegin(), all.rend()));
  EXPECT_EQ(state.icon_total, 13);  // the root and its twelve
}

TEST_F(WalkTest, FlagsInEveryPlacement) {
  struct Case {
    const char* name;
    IconId start_map;
    int start_position;  // 0: not placed
    IconId stop_map;
    int stop_position;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // Deep in the map up to the framework: the walk climbs out of the map.
      {"inside a map", a, 2, root, 3, {"#A2", "#F", "#P1", "#P2", "#E1", "#X1"}},
      {"no stop flag", root, 2, 0, 0, {"#F", "#P1", "#P2", "#E1", "#X1", "#I", "#R1", "#R2", "#D"}},
      {"no start flag", 0, 0, root, 2, {"#A", "#A1", "#A2"}},
      {"stop first in a map", root, 1, a, 1, {"#A", "#A1", "#A2"}},
      {"start after a map's last icon",
       a,
       3,
       0,
       0,
       {"#F", "#P1", "#P2", "#E1", "#X1", "#I", "#R1", "#R2", "#D"}},
      {"stop before the start", root, 4, a, 2, {"unusable"}},
      {"start after the root's last icon", root, 5, 0, 0, {"unusable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mark_reset();
    if (c.start_position) mark_set_place(MARK_START, c.start_map, ND_LIST_MAIN, c.start_position);
    if (c.stop_position) mark_set_place(MARK_STOP, c.stop_map, ND_LIST_MAIN, c.stop_position);
    settings.first = settings.last = 0;
    EXPECT_EQ(walk(FC_SCOPE_FLAGS), c.want);
  }
  // Unusable settings search nothing.
  settings.first = settings.last = FC_UNUSABLE;
  EXPECT_FALSE(fc_start_search(&state, &settings));
  EXPECT_FALSE(fc_search_step(&state, &settings));
}

TEST_F(WalkTest, ScopesWithoutWhatTheyNameAreUnusable) {
  struct Case {
    int scope;
    IconId first, last;  // as resolved
  };
  const Case cases[] = {
      {FC_SCOPE_MAP, FC_UNUSABLE, FC_UNUSABLE},             // no map window
      {FC_SCOPE_HIGHLIGHTED, FC_UNUSABLE, FC_UNUSABLE},     // nothing highlighted
      {FC_SCOPE_EDITED_DISPLAY, FC_UNUSABLE, FC_UNUSABLE},  // no display editor
      {FC_SCOPE_GIVEN, a1, p2},                             // as the caller set them
      {42, root, 0},                                        // any other kind: the whole file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    settings.scope = c.scope;
    settings.first = a1;
    settings.last = p2;
    EXPECT_EQ(fc_resolve_scope(&settings), c.first != FC_UNUSABLE);
    EXPECT_EQ(settings.first, c.first);
    EXPECT_EQ(settings.last, c.last);
  }
  // The given range walks from its first icon to its last.
  settings.scope = FC_SCOPE_GIVEN;
  settings.first = a;
  settings.last = f;
  ASSERT_TRUE(fc_resolve_scope(&settings));
  EXPECT_EQ(icons_of(pass()),
            (std::vector<std::string>{"#A", "#A1", "#A2", "#F", "#P1", "#P2", "#E1", "#X1"}));
}

TEST_F(WalkTest, HighlightedTextObjectsAreTakenOneAfterAnother) {
  // Objects of the display being edited that the editor cannot give: a
  // step answers true while objects remain, with no match, then false.
  KeySet ids = set_create();
  ASSERT_TRUE(ids);
  set32_add(ids, 5);
  set32_add(ids, 6);
  settings.scope = FC_SCOPE_GIVEN;
  settings.first = settings.last = a1;
  settings.object_selection_mode = 1;
  settings.search_display = 1;
  settings.list = ids;
  ASSERT_TRUE(fc_start_search(&state, &settings));
  EXPECT_TRUE(fc_search_step(&state, &settings));
  EXPECT_EQ(state.kind, FC_MATCH_NONE);
  EXPECT_FALSE(fc_search_step(&state, &settings));
  fc_end_search(&state);
  EXPECT_EQ(set_entry_count(settings.list), 2);  // the caller's list is left as it was
}

TEST_F(WalkTest, ThePasteHandSplitsTheFlowline) {
  mark_set_place(MARK_PASTE, root, ND_LIST_MAIN, 3);  // before #I
  EXPECT_EQ(walk(FC_SCOPE_PASTE_HAND), (std::vector<std::string>{"#I", "#R1", "#R2", "#D"}));
  settings.first = settings.last = 0;
  EXPECT_EQ(walk(FC_SCOPE_PASTE_HAND, 1),
            (std::vector<std::string>{"#X1", "#E1", "#P2", "#P1", "#F", "#A2", "#A1", "#A"}));
  mark_reset();
  settings.first = settings.last = 0;
  EXPECT_EQ(walk(FC_SCOPE_PASTE_HAND), std::vector<std::string>{"unusable"});
}

TEST_F(WalkTest, SelectedIconsInsideUnselectedInteractionsAndFrameworks) {
  // A map window showing the root's map.
  win::test::reset_user();
  ASSERT_EQ(wl_init(), 1);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "FindTestMap";
  win::RegisterClassA(&wc);
  const win::HWND window = win::CreateWindowExA(0, "FindTestMap", "map", win::WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                                200, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  ASSERT_TRUE(window);
  wl_register_window(window, WK_MAP, root);
  map_set_icon_selected(a, true);  // with its subtree
  map_set_icon_selected(p1, false);
  map_set_icon_selected(r2, true);  // inside an unselected interaction
  map_set_icon_selected(e1, true);  // inside an unselected framework's pane
  settings.window = window;
  settings.window_kind = WK_MAP;
  EXPECT_EQ(walk(FC_SCOPE_SELECTED), (std::vector<std::string>{"#A", "#A1", "#A2", "#E1", "#R2"}));
  // The walk took each icon out of the selection; releasing the list
  // selects them again.
  EXPECT_FALSE(map_icon_selected(a));
  EXPECT_FALSE(map_icon_selected(r2));
  fc_release_icon_list(&state, &settings, true);
  EXPECT_TRUE(map_icon_selected(a));
  EXPECT_TRUE(map_icon_selected(r2));
  EXPECT_FALSE(map_icon_selected(p1));
  EXPECT_FALSE(settings.list);
  EXPECT_EQ(state.current, 0u);
  wl_unregister_window(window);
  win::DestroyWindow(window);
  wl_shutdown();
}

TEST_F(FindPiece, AWholeWordSearchAsksTheWordIndexBeforeReadingTexts) {
  const IconId only =
      display(root, ND_DISPLAY, "only cats",
              {"the cat sat on a mat with seven other words", "in it today and yesterday"}, true);
  const IconId both = display(root, ND_DISPLAY, "both",
                              {"a dog waits for the postman", "and the cat sleeps all day long"}, true);
  display(root, ND_DISPLAY, "no index", {"a dog cat"}, false);
  {
    // The sets hold enough words to answer for sure.
    WordIndex* index = wi_open(0);
    ASSERT_TRUE(index);
    EXPECT_EQ(wi_query(index, only, "dog cat", true), -1);
    EXPECT_EQ(wi_query(index, both, "dog cat", true), 1);
    wi_close(index, false);
  }
  search_for("dog cat");
  settings.search_titles = 0;
  settings.whole_words = 1;
  struct Case {
    int exact;
    std::vector<Match> want;
    int read;
  };
  // "both" holds both words but in two objects: no object holds the text.
  const Case cases[] = {
      {0, {{"both", 2, 0, 0}, {"no index", 2, 2, 8}}, 1},
      {1, {{"no index", 2, 2, 8}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exact);
    settings.exact_positions = c.exact;
    fc_reset_read_objects();
    ASSERT_TRUE(fc_resolve_scope(&settings));
    EXPECT_EQ(pass(), c.want);
    // "only cats" lacks "dog": its two objects are never read.
    EXPECT_EQ(fc_read_objects(), c.read);
  }
  // One word held by a set: exact positions give the range.
  std::strcpy(settings.search, "cat");
  settings.exact_positions = 1;
  EXPECT_EQ(pass(), (std::vector<Match>{{"only cats", 2, 4, 6}, {"both", 2, 8, 10}, {"no index", 2, 6, 8}}));
}

TEST_F(FindPiece, EmbeddedExpressionsAreSearchedAsTheirSourceOrInARunTimeSearchAsValues) {
  const IconId d = add(root, ND_DISPLAY, "sum");
  ASSERT_EQ(ex_store_icon_expr(d, 3000, "x", 0), 0);
  // The stored text shows the expression's last value, "00".
  set_picture(d, {"Total: 00 points"}, {RangeEntry{7, 9, 3000, ED_RANGE_EXPRESSION, 0}});
  search_for("{x}");
  settings.search_titles = 0;
  EXPECT_EQ(pass(), (std::vector<Match>{{"sum", 2, 7, 9}}));
  std::strcpy(settings.search, "points");
  EXPECT_EQ(pass(), (std::vector<Match>{{"sum", 2, 11, 16}}));
  std::strcpy(settings.search, "00");
  EXPECT_TRUE(pass().empty());
  settings.run_time = 1;
  std::strcpy(settings.search, "{x}");
  EXPECT_TRUE(pass().empty());
}

TEST_F(FindPiece, AMatchIsShownAndHighlightedWhereItIsEdited) {
  const IconId map = add(root, ND_MAP, "holder");
  const IconId titled = add(map, ND_MAP, "a cat");
  const IconId shown = display(root, ND_DISPLAY, "pic", {"none", "two cats"});
  const IconId sum = calc(root, "sum", "x := \"cat\"");
  calc_window_log_clear();
  tb_text_selection_log_clear();
  search_for("cat");
  ASSERT_TRUE(fc_start_search(&state, &settings));
  struct Want {
    IconId matched, shown;
    int kind;
  };
  for (const Want w : {Want{titled, map, FC_MATCH_TITLE}, Want{shown, shown, FC_MATCH_DISPLAY},
                       Want{sum, sum, FC_MATCH_CALC}}) {
    ASSERT_TRUE(fc_search_step(&state, &settings));
    EXPECT_EQ(state.matched, w.matched);
    EXPECT_TRUE(fc_show_match(&state));
    EXPECT_EQ(state.shown_icon, w.shown);
    EXPECT_EQ(state.shown_matched, w.matched);
    EXPECT_EQ(state.shown_kind, w.kind);
    EXPECT_TRUE(map_icon_selected(w.matched));
    fc_highlight_match(&state);
  }
  // The display's second text object, its characters 4 to 6; the
  // calculation window opened and its characters 6 to 8 selected.
  EXPECT_EQ(tb_text_selection_log(), std::vector<std::string>{"2 4 7"});
  const std::vector<std::string> calc_calls = {"open " + std::to_string(sum),
                                               "select " + std::to_string(sum) + " 6 9"};
  EXPECT_EQ(calc_window_log(), calc_calls);
  // A rewound pass goes on from where it is.
  EXPECT_TRUE(fc_rewind(&state));
  EXPECT_EQ(state.matched, 0u);
  // A preset selection is made the match itself.
  state.current = titled;
  state.selection_start = 2;
  state.selection_end = 5;
  state.length_at_search = 5;
  state.caller_length = 5;
  state.search_titles = 1;
  fc_select_preset(&state);
  EXPECT_EQ(state.kind, FC_MATCH_TITLE);
  EXPECT_EQ(state.match_start, 2);
  EXPECT_EQ(state.match_end, 4);
  EXPECT_EQ(state.shown_icon, map);
}

TEST_F(FindPiece, TheSpellingPassYieldsEveryWordAndMarksExcludedCharacters) {
  add(root, ND_MAP, "Don't (stop) 'quoted me");
  display(root, ND_DISPLAY, "pic", {"two  words {x}"}, true);  // wildcards are never asked of the index
  search_for("*");
  settings.whole_words = 1;
  settings.search_calcs = settings.search_keywords = 0;
  ASSERT_TRUE(fc_start_search(&state, &settings));
  std::vector<std::pair<std::string, int>> got;
  while (fc_search_step(&state, &settings)) got.emplace_back(state.word, state.word_excluded);
  const std::vector<std::pair<std::string, int>> want = {
      {"Don't", 0}, {"(stop)", 1}, {"'quoted", 1}, {"me", 0}, {"pic", 0}, {"two", 0}, {"words", 0},
  };
  EXPECT_EQ(got, want);  // "{x}" is an embedded expression's source: passed over
  struct Flag {
    char c;
    int flags;
  };
  for (const Flag f : {Flag{'!', 7}, Flag{'`', 7}, Flag{'{', 7}, Flag{'"', 5}, Flag{'-', 5}, Flag{'a', 0},
                       Flag{'#', 0}, Flag{' ', 0}}) {
    EXPECT_EQ(fc_char_flags(static_cast<unsigned char>(f.c)), f.flags) << f.c;
  }
  EXPECT_FALSE(fc_word_has_excluded("it's"));
  EXPECT_TRUE(fc_word_has_excluded("end."));
  EXPECT_TRUE(fc_word_has_excluded("a/b"));
}

TEST_F(FindPiece, BooleanModeWithCollectedPositions) {
  add(root, ND_MAP, "cat dog cat");
  add(root, ND_MAP, "just a cat");
  add(root, ND_MAP, "a bird");
  search_for("cat | dog");
  settings.search_display = settings.search_calcs = settings.search_keywords = 0;
  settings.boolean_mode = 1;
  // Without positions each matching icon is one match.
  EXPECT_EQ(icons_of(pass()), (std::vector<std::string>{"cat dog cat", "just a cat"}));
  settings.collect_positions = 1;
  const std::vector<Match> want = {
      {"cat dog cat", 1, 4, 6}, {"cat dog cat", 1, 0, 2}, {"cat dog cat", 1, 8, 10}, {"just a cat", 1, 7, 9}};
  EXPECT_EQ(pass(), want);
  std::strcpy(settings.search, "cat & !dog");
  EXPECT_EQ(pass(), (std::vector<Match>{{"just a cat", 1, 7, 9}}));
  // Terms answered by a display's word index have no position: each is one
  // match, and then the walk moves on.
  display(root, ND_DISPLAY, "pets", {"the cat and the dog sleep in the sun all afternoon long"}, true);
  std::strcpy(settings.search, "cat | dog");
  settings.search_titles = 0;
  settings.search_display = 1;
  settings.whole_words = 1;
  EXPECT_EQ(pass(), (std::vector<Match>{{"pets", 2, 0, 0}, {"pets", 2, 0, 0}}));
}

TEST_F(FindPiece, AnExpressionThatDoesNotCompileFindsNothingAndIsReportedOnce) {
  add(root, ND_MAP, "cat");
  add(root, ND_MAP, "cat too");
  static std::vector<int> errors;
  errors.clear();
  fc_hooks().expression_error = [](int code) { errors.push_back(code); };
  search_for("(cat");
  settings.boolean_mode = 1;
  settings.report_errors = 1;
  EXPECT_TRUE(pass().empty());
  EXPECT_EQ(errors, std::vector<int>{BS_MISSING_RIGHT_PAREN});
}

TEST_F(FindPiece, TimeSlicedPassesGiveUpOnTheDrivenClockAndOthersHearTheBreak) {
  for (int n = 0; n < 6; ++n) add(root, ND_MAP, "icon " + std::to_string(n));
  add(root, ND_MAP, "last cat");
  win::test::set_tick(1000);
  // Every icon's calculation search takes 700 ms of the driven clock.
  fc_hooks().calc_window_text = [](IconId, char* buffer, int) {
    win::test::advance_tick(700);
    buffer[0] = 0;
    return true;
  };
  search_for("cat");
  settings.time_sliced = 1;
  ASSERT_TRUE(fc_start_search(&state, &settings));
  EXPECT_EQ(state.slice_length, FC_FIRST_SLICE_MS);
  EXPECT_FALSE(fc_search_step(&state, &settings));
  EXPECT_EQ(state.slice_state, FC_SLICE_USED);
  EXPECT_EQ(state.slice_length, FC_LATER_SLICE_MS);
  const int after_first = state.icons_visited;
  EXPECT_EQ(after_first, 3);  // 2100 ms after three icons
  int steps = 1;
  bool found = false;
  while (!found && steps < 20) {
    state.slice_start = win::GetTickCount();
    found = fc_search_step(&state, &settings);
    ++steps;
    if (!found) {
      EXPECT_EQ(state.slice_state, FC_SLICE_USED);
    }
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(title(state.matched), "last cat");
  EXPECT_EQ(steps, 6);  // then one icon a slice

  // Not sliced: Ctrl+Break held stops the pass.
  settings.time_sliced = 0;
  ASSERT_TRUE(fc_start_search(&state, &settings));
  win::test::key_event(win::VK_CONTROL, true);
  win::test::key_event(win::VK_CANCEL, true);
  EXPECT_FALSE(fc_search_step(&state, &settings));
  EXPECT_EQ(state.slice_state, FC_SLICE_BROKEN);
  win::test::key_event(win::VK_CANCEL, false);
  win::test::key_event(win::VK_CONTROL, false);
  EXPECT_TRUE(fc_search_step(&state, &settings));
  EXPECT_EQ(title(state.matched), "last cat");
}

TEST_F(FindPiece, ARunTimeSearchSkipsMarkedDisplaysAndPassesEnd) {
  const IconId hidden = display(root, ND_DISPLAY, "hidden", {"cat"});
  display(root, ND_DISPLAY, "shown", {"cat"});
  nd_set_attr(hidden, FC_ATTR_NOT_SEARCHED, 1);
  search_for("cat");
  settings.search_titles = 0;
  settings.run_time = 1;
  EXPECT_EQ(icons_of(pass()), (std::vector<std::string>{"shown"}));
  settings.run_time = 0;
  EXPECT_EQ(icons_of(pass()), (std::vector<std::string>{"hidden", "shown"}));
  // Ending twice is safe; a rewound pass with no current icon cannot go on.
  fc_end_search(&state);
  fc_end_search(&state);
  EXPECT_FALSE(fc_rewind(&state));
  // The last settings are kept for the engine's highlighting.
  EXPECT_STREQ(fc_last_settings().search, "cat");
}

}  // namespace
