// Hot text in the presentation: which clicks a style takes, "Auto
// Highlight" followed only on a release inside, "Cursor Within" firing once
// until the cursor leaves, the click variables, and the search highlight
// shown and removed in a text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/exhottxt.h"
#include "engine/exsearch.h"
#include "engine/extext.h"
#include "engine_test_util.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/tstyle.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;

// The layout is 400 wide (420 - 20). make() reuses its left, top and right for the display
// rectangle but puts ED_OPEN_HEIGHT at the bottom of that one.
constexpr win::RECT kLayout{20, 30, 420, 32000};
constexpr int kHotTextClicked = 8366, kLineClicked = 8345, kWordClicked = 8344, kLastSearchString = 8378;

// Gives each test a fresh style table, a display icon and a display list, and drives text objects
// in that list by message. make() builds styled text and adds it as an object, at() turns a
// character index into a point, send() delivers a message there, and var() reads what the engine
// recorded. Tests hold object ids, not pointers: a pointer from dml_find is used under dml_lock
// and looked up again after messages have been sent.
struct HotText : EngineTest {
  IconId icon = 0;
  DisplayList list{};
  int plain = 0;
  // The base fixture comes first because add() needs a running engine, and the style table must be
  // open before a style is made in it. The hot text and search state lives outside this fixture,
  // so it is reset here and cannot carry over from an earlier test.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    plain = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_size(plain, 1, 12);
    // make() adds its text objects under this icon and keep_result_without_context() names the
    // same icon, which is what ties a search result to a text.
    icon = add(root(), ND_DISPLAY, "d");
    dml_init(&list);
    ASSERT_TRUE(dml_create(&list));
    ex_hot_text_reset();
    ex_search_reset();
  }
  void TearDown() override {
    ex_search_reset();
    // The objects are removed while the list and the style table still exist; the list, the table
    // and the engine then go in the reverse order of SetUp.
    dobj_broadcast(&list, 0, DM_REMOVE, nullptr);
    dml_free(&list);
    ts_close_table(1);
    txtstyle_shutdown();
    EngineTest::TearDown();
  }
  // Makes a new style on each call, in the same size as the plain one. The result is passed to
  // make(), where 0 means no hot style.
  int hot_style(int trigger, bool auto_highlight) {
    const int s = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_size(s, 1, 12);
    ts_set_trigger(s, 1, trigger);
    if (auto_highlight) ts_set_auto_highlight(s, 1);
    return s;
  }
  // "go to the HOT word" with HOT (characters 10 to 12) in the hot style.
  uint32_t make(int hot, const std::string& chars = "go to the HOT word") {
    const win::RECT display{kLayout.left, kLayout.top, kLayout.right, ED_OPEN_HEIGHT};
    TextHandle t = ed_create(&display, &kLayout, 1, win::HWND{});
    ed_insert_text(t, chars.data(), static_cast<int>(chars.size()));
    // The plain style covers the whole text first and the hot one then replaces it in the middle;
    // in the other order the plain style would wipe out the hot run.
    ed_set_selection(t, win::HDC{}, 0, static_cast<int>(chars.size()));
    ed_apply_style_to_selection(t, plain);
    if (hot) {
      // The end of a selection is exclusive: "go to the " is 10 characters, so 10 to 13 selects
      // the H, O and T at 10, 11 and 12.
      ed_set_selection(t, win::HDC{}, 10, 13);
      ed_apply_style_to_selection(t, hot);
    }
    uint32_t size = 0;
    // The packed block does not depend on the edit text, which is destroyed before the block is
    // used. ED_MAX_TEXT as the end takes in the whole text whatever its length.
    win::HGLOBAL block = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(t);
    const uint32_t id = ex_add_text_object(block, icon, 0, 0, 0, &list, nullptr, 0);
    // The block still belongs to this function after the object is made from it, so it is freed
    // here.
    mem_free(block);
    return id;
  }
  // The middle of character n.
  win::POINT at(uint32_t id, int n) {
    // The list stays locked while the object and its text are in use, and the text handle is
    // unlocked before the list.
    dml_lock(&list);
    auto* r = static_cast<TextObject*>(win::GlobalLock(txo_text(dml_find(&list, id))));
    win::RECT c{};
    edc_char_to_point(r, n, &c, 0);
    win::GlobalUnlock(txo_text(dml_find(&list, id)));
    dml_unlock(&list);
    // The point is 2 right of the character's left edge and halfway down: a box from 30 to 44
    // gives y = 37.
    return {c.left + 2, (c.top + c.bottom) / 2};
  }
  int32_t send(uint32_t id, int32_t code, win::POINT p, int flag = 0) {
    DisplayMessageArgs a{};
    a.x = p.x;
    a.y = p.y;
    // For DM_ACTIVATE the selector tells a double click (1) from a single press (0).
    a.selector = static_cast<int16_t>(flag);
    dml_lock(&list);
    const int32_t answer = dobj_send(dml_find(&list, id), code, &a);
    dml_unlock(&list);
    return answer;
  }
  static std::string var(int number) {
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(0, number, 0, &v);
    // The text is copied before the value is freed, so the returned string does not depend on the
    // value's storage.
    std::string s = ev_value_as_text(&v);
    ev_free_value(&v);
    return s;
  }
  // The search's result list holds this icon, kept without context.
  int keep_result_without_context() const {
    ExFoundEntry e{};
    e.page = e.icon = icon;
    e.text = -1;
    uint8_t bytes[EX_FOUND_ENTRY_SIZE];
    // The entry goes through its packed form into ex_found_restore, so the result list is filled
    // without running a search. The callers expect 1 back for the one entry.
    ex_found_pack(e, bytes);
    return ex_found_restore(bytes, sizeof bytes, 0);
  }
  // Emptied before an action, so that "HOT" read afterwards must come from that action and not
  // from an earlier one.
  static void clear_hot() { ex_set_variable_string(0, kHotTextClicked, 0, ""); }
};

TEST_F(HotText, EachStyleTakesOnlyItsOwnKindOfClick) {
  struct Case {
    int trigger;
    int double_click;
    bool taken;
  } cases[] = {
      {EX_HOT_SINGLE, 0, true},  {EX_HOT_SINGLE, 1, false},  // the second press of a double click
      {EX_HOT_DOUBLE, 0, false}, {EX_HOT_DOUBLE, 1, true},  {EX_HOT_WITHIN, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.trigger) + " " + std::to_string(c.double_click));
    // Each case adds another object at the same place in the same list. Messages are sent by id,
    // so the earlier objects do not take them.
    const uint32_t id = make(hot_style(c.trigger, false));
    clear_hot();
    EXPECT_EQ(send(id, DM_ACTIVATE, at(id, 11), c.double_click), c.taken ? 1 : 0);
    EXPECT_EQ(var(kHotTextClicked), c.taken ? "HOT" : "");
    // Plain text never takes a click, but the click variables are set.
    clear_hot();
    EXPECT_EQ(send(id, DM_ACTIVATE, at(id, 1), c.double_click), 0);
    EXPECT_EQ(var(kHotTextClicked), "");
    EXPECT_EQ(var(kLineClicked), "1");
    EXPECT_EQ(var(kWordClicked), "go");
  }
}

TEST_F(HotText, AutoHighlightFollowsOnlyAReleaseInside) {
  const uint32_t id = make(hot_style(EX_HOT_SINGLE, true));
  clear_hot();
  ASSERT_EQ(send(id, DM_ACTIVATE, at(id, 11), 0), 1);
  EXPECT_EQ(var(kHotTextClicked), "") << "nothing until the release";
  dml_lock(&list);
  auto* t = reinterpret_cast<ExTextObject*>(dml_find(&list, id));
  EXPECT_EQ(t->tracking, 1);
  EXPECT_EQ(t->highlighted, 1);
  // The tracked range includes its last character: 10 to 12 here is the run that make() selected
  // as 10 to 13.
  EXPECT_EQ(t->tracked_first, 10);
  EXPECT_EQ(t->tracked_last, 12);
  dml_unlock(&list);
  // With the press still tracked, this message reports the button held at a new place. Over plain
  // text it turns the highlight off, and the release there then ends the tracking without
  // following the text.
  send(id, DM_MOUSE_DOWN, at(id, 1));
  dml_lock(&list);
  EXPECT_EQ(reinterpret_cast<ExTextObject*>(dml_find(&list, id))->highlighted, 0) << "moved out";
  dml_unlock(&list);
  send(id, DM_MOUSE_UP, at(id, 1));
  EXPECT_EQ(var(kHotTextClicked), "");
  dml_lock(&list);
  t = reinterpret_cast<ExTextObject*>(dml_find(&list, id));
  EXPECT_EQ(t->tracking, 0);
  EXPECT_EQ(t->highlighted, 0);
  dml_unlock(&list);
  // Pressed and released on it: followed.
  ASSERT_EQ(send(id, DM_ACTIVATE, at(id, 10), 0), 1);
  // Press and release are on different characters, 10 and 12, of one run; being inside the run is
  // enough.
  send(id, DM_MOUSE_UP, at(id, 12));
  EXPECT_EQ(var(kHotTextClicked), "HOT");
}

// A press on the first character after a hot run acts on that run, not on
// the plain run it begins.
TEST_F(HotText, AClickAtTheBorderActsOnTheHotRun) {
  for (const bool auto_highlight : {false, true}) {
    SCOPED_TRACE(auto_highlight ? "auto highlight" : "plain");
    const uint32_t id = make(hot_style(EX_HOT_SINGLE, auto_highlight));
    clear_hot();
    // Character 13 is the space after "HOT", and the point is 2 right of its left edge, just past
    // the end of the run.
    ASSERT_EQ(send(id, DM_ACTIVATE, at(id, 13), 0), 1);
    if (auto_highlight) {
      dml_lock(&list);
      const auto* t = reinterpret_cast<ExTextObject*>(dml_find(&list, id));
      EXPECT_EQ(t->tracked_first, 10);
      EXPECT_EQ(t->tracked_last, 12);
      dml_unlock(&list);
      // With Auto Highlight the press alone only starts tracking, so a release inside the run is
      // needed before the variable is set.
      send(id, DM_MOUSE_UP, at(id, 11));
    }
    EXPECT_EQ(var(kHotTextClicked), "HOT");
  }
}

// With or without Auto Highlight, Cursor Within text is followed as the
// cursor comes over it: no button is down, so nothing is left tracked.
TEST_F(HotText, CursorWithinFiresOnceUntilTheCursorLeaves) {
  for (const bool auto_highlight : {false, true}) {
    SCOPED_TRACE(auto_highlight ? "auto highlight" : "plain");
    // Whether the cursor is still over Cursor Within text is remembered outside the text object,
    // so the second round has to start clean.
    ex_hot_text_reset();
    const int s = hot_style(EX_HOT_WITHIN, auto_highlight);
    ts_set_cursor(s, 1, 3);
    const uint32_t id = make(s);
    // Runs one whole cursor pass over a single object and returns its answer with the cursor it
    // asks for. Leaving is noticed between passes: one in which no Cursor Within text reports
    // itself lets the text fire again.
    auto pass = [&](win::POINT p) {
      ex_cursor_pass_begin();
      DisplayMessageArgs a{};
      a.x = p.x;
      a.y = p.y;
      dml_lock(&list);
      const int32_t over = dobj_send(dml_find(&list, id), DM_UNDER_MOUSE, &a);
      dml_unlock(&list);
      ex_cursor_pass_end();
      return std::pair{over, a.result};
    };
    auto untracked = [&] {
      dml_lock(&list);
      const auto* t = reinterpret_cast<ExTextObject*>(dml_find(&list, id));
      const bool none = t->tracking == 0 && t->highlighted == 0;
      dml_unlock(&list);
      return none;
    };
    clear_hot();
    EXPECT_EQ(pass(at(id, 11)), (std::pair<int32_t, intptr_t>{1, ts_style_cursor(s, 1)}));
    EXPECT_EQ(var(kHotTextClicked), "HOT");
    EXPECT_TRUE(untracked());
    clear_hot();
    pass(at(id, 12));
    EXPECT_EQ(var(kHotTextClicked), "") << "still over it: not again";
    pass(at(id, 1));  // over plain text: the pass sees no Cursor Within text
    pass(at(id, 11));
    EXPECT_EQ(var(kHotTextClicked), "HOT") << "again after leaving";
    EXPECT_TRUE(untracked());
  }
}

TEST_F(HotText, SearchMatchesAreMarkedAndRemoved) {
  const uint32_t id = make(0);
  auto marks = [&] {
    dml_lock(&list);
    const TextHandle text = txo_text(dml_find(&list, id));
    int n = 0;
    RangeEntry e{};
    // Ranges are numbered from 1, and ed_get_range returns 0 past the last one.
    for (int i = 1; ed_get_range(text, i, &e); ++i) n += e.kind == ED_RANGE_MARK;
    dml_unlock(&list);
    return n;
  };
  dml_lock(&list);
  EXPECT_EQ(ex_text_search_highlight(dml_find(&list, id), 1), 0) << "no results";
  dml_unlock(&list);
  // A result for this icon without context: every word searched for.
  ASSERT_EQ(keep_result_without_context(), 1);
  // "o" matches inside words and without regard to case, while "w*" takes in the whole of "word".
  // Its o is marked separately too: 4 + 1 = 5 marks.
  ex_set_variable_string(0, kLastSearchString, 0, "o w*");
  dml_lock(&list);
  EXPECT_EQ(ex_text_search_highlight(dml_find(&list, id), 1), 1);
  dml_unlock(&list);
  EXPECT_EQ(marks(), 5) << "the o of go, to, HOT and word, and word itself";
  dml_lock(&list);
  EXPECT_EQ(ex_text_search_highlight(dml_find(&list, id), 0), 1);
  EXPECT_EQ(ex_text_search_highlight(dml_find(&list, id), 0), 0) << "nothing left to remove";
  dml_unlock(&list);
  EXPECT_EQ(marks(), 0);
}

// In double-byte text a match starts on a whole character only: the trail
// byte of "\x83\x61" is no "a".
TEST_F(HotText, SearchMatchesBeginOnWholeDoubleByteCharacters) {
  win::test::set_code_page(932);
  str_init_text("E2");
  ASSERT_TRUE(str_double_byte());
  // Positions count bytes: the two-byte character is 0 and 1, the space 2 and the real "a" 3, so
  // the one mark runs from 3 to 4 with its end exclusive.
  const uint32_t id = make(0, "\x83\x61 a");
  ASSERT_EQ(keep_result_without_context(), 1);
  std::vector<std::pair<int, int>> marked;
  for (const char* word : {"a", "*a"}) {
    SCOPED_TRACE(word);
    ex_set_variable_string(0, kLastSearchString, 0, word);
    dml_lock(&list);
    DisplayObject* o = dml_find(&list, id);
    EXPECT_EQ(ex_text_search_highlight(o, 1), 1);
    marked.clear();
    RangeEntry r{};
    for (int i = 1; ed_get_range(txo_text(o), i, &r); ++i)
      if (r.kind == ED_RANGE_MARK) marked.emplace_back(r.start, r.end);
    // The marks are removed before the next word is tried, so that its list holds just its own
    // matches.
    ex_text_search_highlight(o, 0);
    dml_unlock(&list);
    EXPECT_EQ(marked, (std::vector<std::pair<int, int>>{{3, 4}}));
  }
  // The code page and text settings belong to the process, not to the fixture, so they are put
  // back for the tests that follow.
  win::test::set_code_page(1252);
  str_init_text("E");
}

}  // namespace
