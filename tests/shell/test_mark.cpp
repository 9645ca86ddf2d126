// The flowline marks: keeping their place through inserts, deletes, moves,
// grouping and ungrouping; their record in the piece file with damaged
// values; the flag hit when both flags share a point; and a whole round of
// edits through the edit actions, saved and opened again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fileops/open.h"
#include "frame/le.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "map_test_util.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "store/fgroup.h"
#include "store/ndcopy.h"
#include "store/ndheader.h"
#include "store/ndhooks.h"
#include "store/ndrun.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

// Each test runs on a fresh map with a real main window, no mark placed and nothing to undo. The
// helpers fill a list with numbered icons and turn a mark's place back into the title of the icon
// it stands before, so expectations name icons and not positions. Teardown forgets the undo state
// and closes the map layer while the main window still exists, and leaves the base fixture for
// last.
struct MarkTest : MapPiece {
  void SetUp() override {
    ut_has_v4_shell();
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "MarkTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "MarkTestMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    mark_reset();
    cmd_forget_undo();
  }
  void TearDown() override {
    cmd_forget_undo();
    map_reset_for_close();
    map_shutdown();
    // The hooks sit in a table that outlives the test, so both are cleared here; otherwise a later
    // save or load could still call into the mark code.
    nd_file_hooks().marks_save = nullptr;
    nd_file_hooks().marks_load = nullptr;
    // The window layer lets go of the main window before it is destroyed, so it never holds a dead
    // handle.
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    MapPiece::TearDown();
  }
  // Icons "1" to "n" on the map's flowline.
  std::vector<IconId> icons(int n, IconId parent = 0) {
    std::vector<IconId> out;
    // Titles and list positions count from 1, the returned vector from 0: i[1] is the icon titled
    // "2", at position 2 of a list that was empty before.
    for (int i = 1; i <= n; ++i) out.push_back(add(parent ? parent : map, ND_DISPLAY, std::to_string(i)));
    return out;
  }
  std::string title(IconId icon) {
    char t[ND_TITLE_MAX] = {};
    title_get(icon, t, sizeof t);
    return t;
  }
  // Where a mark stands, as the title of the icon it stands before (or
  // "end of <map>", "empty <map>", "none").
  std::string where(int mark) {
    // The answer has three forms: 0 for an unplaced mark, a positive icon id for the icon the mark
    // stands before, and a negated id when no icon follows. The negated id is the last icon's, or
    // the map's own when the list is empty; comparing it with the mark's map tells the two apart.
    const int32_t at = mark_icon_at(mark);
    if (!at) return "none";
    if (at > 0) return title(static_cast<IconId>(at));
    const IconId icon = static_cast<IconId>(-at);
    IconId m = 0;
    mark_get_place(mark, &m, nullptr);
    return icon == m ? "empty " + title(icon) : "end of " + title(m);
  }
  win::HWND main_{};
};

// Each case builds its list, places the paste hand and both flags, makes
// one change and names where each mark then stands.
struct HookCase {
  const char* what;
  // An edit must change the list and also report the change to the marks, as the nd_ calls used
  // here do not. Insertions and moves are reported after the icon is linked, deletions while the
  // icons are still in the list.
  std::function<void(MarkTest&, std::vector<IconId>&)> edit;
  int places[3];          // positions in the map's list before the edit
  const char* expect[3];  // start, stop, paste hand afterwards
};

TEST_F(MarkTest, EditHooksKeepEachMarkBeforeTheSameIcon) {
  const std::vector<HookCase> cases = {
      {"insert at a mark, not at the point",
       [](MarkTest& t, std::vector<IconId>&) {
         IconId n = nd_create_icon(1, ND_CALC, "new", 0);
         nd_link_at(n, t.map, ND_LIST_MAIN, 3);
         // With false, a mark at the insertion point keeps its position: start stays at 3 and now
         // stands before "new". Marks further on shift by one, stop from 4 to 5 and the paste hand
         // from 6 to 7, the new end.
         mark_icon_inserted(n, false);
       },
       {3, 4, 6},
       {"new", "4", "end of Map"}},
      {"insert at the point (the paste hand's own insertion)",
       [](MarkTest& t, std::vector<IconId>&) {
         IconId n = nd_create_icon(1, ND_CALC, "new", 0);
         nd_link_at(n, t.map, ND_LIST_MAIN, 3);
         // With true, the paste hand at the insertion point goes from 3 to 4, behind the new icon,
         // and so still stands before "3".
         mark_icon_inserted(n, true);
       },
       {2, 1, 3},
       {"2", "1", "3"}},
      {"delete the icon a mark stands before, and one before a mark",
       [](MarkTest&, std::vector<IconId>& i) {
         // The hook receives ids without positions, so it has to run before the icons are
         // unlinked. Here "2" and "4" go, leaving 1 3 5: start stays at 2, now "3", while stop
         // drops from 5 to 3 and the paste hand from 4 to 3, both at "5".
         mark_icons_deleted({i[1], i[3]});
         for (int k : {3, 1}) {
           nd_unlink_icon(i[k]);
           nd_delete_icon(i[k]);
         }
       },
       {2, 5, 4},
       {"3", "5", "5"}},
      {"move forward within the list",
       [](MarkTest& t, std::vector<IconId>& i) {
         nd_unlink_icon(i[1]);
         // The target position counts in the list without the moved icon: 1 3 4 5, so 4 is the
         // place before "5".
         nd_link_at(i[1], t.map, ND_LIST_MAIN, 4);  // 1 3 4 2 5
         // A mark does not follow the icon that is moved away. Start stood before "2" and passes
         // to the next icon, "3"; stop drops from 3 to 2 and so stays before "3".
         mark_icon_moved(t.map, ND_LIST_MAIN, 2, t.map, ND_LIST_MAIN, 4);
       },
       {2, 3, 5},
       {"3", "3", "5"}},
      {"move backward within the list",
       [](MarkTest& t, std::vector<IconId>& i) {
         nd_unlink_icon(i[3]);
         nd_link_at(i[3], t.map, ND_LIST_MAIN, 2);  // 1 4 2 3 5
         // Unlike a plain insertion reported with false, the mark at the target moves on: start
         // goes from 2 to 3 and stays before "2". Stop loses its icon "4" and passes to "5".
         mark_icon_moved(t.map, ND_LIST_MAIN, 4, t.map, ND_LIST_MAIN, 2);
       },
       {2, 4, 1},
       {"2", "5", "1"}},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round asks for the first child again, because the icon just deleted can no longer lead
    // to its sibling.
    for (IconId k = nd_first_child_in(map, ND_LIST_MAIN); k; k = nd_first_child_in(map, ND_LIST_MAIN)) {
      nd_unlink_icon(k);
      nd_delete_icon(k);
    }
    // The clearing above is not reported to the marks, so the places left by the previous case are
    // dropped here.
    mark_reset();
    std::vector<IconId> i = icons(5);
    mark_set_place(MARK_START, map, ND_LIST_MAIN, c.places[0]);
    mark_set_place(MARK_STOP, map, ND_LIST_MAIN, c.places[1]);
    mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, c.places[2]);
    c.edit(*this, i);
    EXPECT_EQ(where(MARK_START), c.expect[0]);
    EXPECT_EQ(where(MARK_STOP), c.expect[1]);
    EXPECT_EQ(where(MARK_PASTE), c.expect[2]);
  }
}

TEST_F(MarkTest, MovingBetweenListsAndDeletingMapsThatHoldMarks) {
  std::vector<IconId> i = icons(3);
  IconId inner = add(map, ND_MAP, "inner");
  std::vector<IconId> in = icons(2, inner);
  IconId deeper = add(inner, ND_MAP, "deeper");
  add(deeper, ND_DISPLAY, "d1");
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 3);    // before "3"
  mark_set_place(MARK_STOP, inner, ND_LIST_MAIN, 1);   // before inner's "1"
  mark_set_place(MARK_PASTE, inner, ND_LIST_MAIN, 2);  // before inner's "2"
  // "2" moves from the map to the head of inner.
  nd_unlink_icon(i[1]);
  nd_link_at(i[1], inner, ND_LIST_MAIN, 1);
  // Both lists are adjusted in one call: start drops from 3 to 2 in the map, and inside inner stop
  // goes from 1 to 2 and the paste hand from 2 to 3.
  mark_icon_moved(map, ND_LIST_MAIN, 2, inner, ND_LIST_MAIN, 1);
  EXPECT_EQ(where(MARK_START), "3");
  EXPECT_EQ(mark_get_place(MARK_STOP, nullptr, nullptr), 2);
  EXPECT_EQ(mark_icon_at(MARK_STOP), static_cast<int32_t>(in[0]));
  // Compared by id, since inner now holds two icons titled "2".
  EXPECT_EQ(mark_icon_at(MARK_PASTE), static_cast<int32_t>(in[1]));
  // A mark in a map nested in a deleted map goes with it; the rest stay.
  mark_set_place(MARK_PASTE, deeper, ND_LIST_MAIN, 1);
  // The report names just the outer map, so the hook must find by itself that deeper lies inside
  // it.
  mark_icons_deleted({inner});
  EXPECT_EQ(where(MARK_STOP), "none") << "its own map deleted";
  EXPECT_EQ(where(MARK_PASTE), "none") << "inside a map inside the deleted one";
  EXPECT_EQ(where(MARK_START), "3");
}

TEST_F(MarkTest, GroupingAndUngroupingCarryTheMarks) {
  std::vector<IconId> i = icons(6);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 4);  // inside the run
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 3);  // at its first icon
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, 7);   // after the last icon
  IconId group = nd_create_icon(1, ND_MAP, "group", 0);
  // Reported while the run is still in the map's list: three icons starting at position 3. A mark
  // inside the run moves into the group, one at its first icon stays in the map before the group,
  // and one behind it closes up: 7 - 3 + 1 = 5.
  mark_icons_grouped(map, ND_LIST_MAIN, group, 3, 3);
  ASSERT_EQ(nd_group_run(i[2], 3, group), 0);
  IconId at = 0;
  EXPECT_EQ(mark_get_place(MARK_PASTE, &at, nullptr), 2) << "before the new map's second icon";
  EXPECT_EQ(at, group);
  EXPECT_EQ(where(MARK_PASTE), "4");
  EXPECT_EQ(where(MARK_START), "group");
  EXPECT_EQ(mark_get_place(MARK_STOP, nullptr, nullptr), 5);
  EXPECT_EQ(where(MARK_STOP), "end of Map");
  // Ungrouped again, as the ungrouping command reports it.
  std::vector<IconId> children;
  // The children are gathered first, because after ungrouping they are no longer found under the
  // group.
  for (IconId c = nd_first_child(group); c; c = nd_next_sibling(c)) children.push_back(c);
  const int position = nd_sibling_index(group);
  nd_ungroup_children(group);
  for (IconId c : children) mark_icon_inserted(c, false);
  // This must come before the group's deletion is reported, since a mark still inside a deleted
  // map becomes unplaced.
  mark_icons_ungrouped(group, map, ND_LIST_MAIN, position + 1);
  mark_icons_deleted({group});
  nd_unlink_icon(group);
  nd_delete_icon(group);
  EXPECT_EQ(where(MARK_PASTE), "4");
  EXPECT_EQ(where(MARK_START), "3");
  EXPECT_EQ(where(MARK_STOP), "end of Map");
}

TEST_F(MarkTest, ValidationPullsBackOrUnplaces) {
  std::vector<IconId> i = icons(4);
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, 5);  // after the last
  // These deletions are deliberately not reported, so stop still holds 5 for a list of two icons
  // until it is next asked for its place.
  for (int k : {3, 2}) {
    nd_unlink_icon(i[k]);
    nd_delete_icon(i[k]);
  }
  EXPECT_EQ(mark_get_place(MARK_STOP, nullptr, nullptr), 3) << "pulled back to one past the new end";
  EXPECT_EQ(mark_icon_at(MARK_STOP), -static_cast<int32_t>(i[1]));
  // A place that cannot exist: a display icon has no flowline, a map no
  // entry pane.
  mark_set_place(MARK_START, i[0], ND_LIST_MAIN, 1);
  EXPECT_FALSE(mark_validate(MARK_START));
  mark_set_place(MARK_START, map, ND_LIST_ENTRY, 1);
  EXPECT_FALSE(mark_validate(MARK_START));
  IconId frame = add(map, ND_FRAMEWORK, "frame");
  // Position 1 is valid in an empty list, being one past its end.
  mark_set_place(MARK_START, frame, ND_LIST_EXIT, 1);
  EXPECT_TRUE(mark_validate(MARK_START));
  EXPECT_EQ(mark_icon_at(MARK_START), -static_cast<int32_t>(frame))
      << "an empty list answers the map negated";
}

TEST_F(MarkTest, BothFlagsAtOnePointPickTheOnePlacedLater) {
  icons(2);
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  const int refreshes = cpanel_trace_refresh_count();
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, 2);
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 2);
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 2);  // unchanged: nothing happens
  EXPECT_EQ(cpanel_trace_refresh_count(), refreshes + 1) << "the trace view follows the start flag only";
  win::RECT r{};
  ASSERT_TRUE(mark_rect(MARK_START, &r));
  const win::POINT p{r.left + 2, r.top + 2};
  // Without this check the next answer could be right merely because one flag is at the point.
  ASSERT_TRUE(mark_hit(w, MARK_STOP, p.x, p.y)) << "the flags overlap";
  int flag = -1;
  ASSERT_TRUE(mark_which_flag_at(w, p, &flag));
  EXPECT_EQ(flag, MARK_START);
  // Setting the same place again counts as no change, so stop is taken off first to make it the
  // flag placed later.
  mark_set_place(MARK_STOP, 0, 0, 0);
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, 2);
  ASSERT_TRUE(mark_which_flag_at(w, p, &flag));
  EXPECT_EQ(flag, MARK_STOP);
  EXPECT_FALSE(mark_which_flag_at(w, {r.left - 200, r.top}, &flag));
}

// Writes a mark's stored block by hand.
void put_block(RecordId id, int mark, int16_t position, uint16_t map, int16_t list, int32_t stamp) {
  uint8_t b[MARK_BLOCK_SIZE];
  le_put16(b, static_cast<uint16_t>(position));
  le_put16(b + 2, map);
  le_put16(b + 4, static_cast<uint16_t>(list));
  le_put32(b + 6, static_cast<uint32_t>(stamp));
  // Block ids count from 1, marks from 0. A failed ASSERT leaves this helper, not the test that
  // called it.
  ASSERT_EQ(fg_put_block(id, MARK_RECORD_TYPE, static_cast<int16_t>(mark + 1), b, sizeof b), 0);
}

TEST_F(MarkTest, TheRecordRoundTripsAndRepairsDamagedValues) {
  std::vector<IconId> i = icons(3);
  IconId k = add(map, ND_INTERACTION, "k");
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 2);
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, 5);
  mark_set_place(MARK_PASTE, k, ND_LIST_MAIN, 1);
  FlowlineMark before[3];
  mark_copy_all(before);
  ASSERT_EQ(mark_save(1), 0);
  const uint16_t number = nd_open_file_header(1, NdHeaderRecord::Marks);
  ASSERT_GE(number, 2);
  mark_reset();
  mark_load(1);
  FlowlineMark after[3];
  mark_copy_all(after);
  for (int m = 0; m < 3; ++m) EXPECT_EQ(after[m], before[m]) << m;
  ASSERT_EQ(mark_save(1), 0);
  // A second save writes to the same record instead of making another.
  EXPECT_EQ(nd_open_file_header(1, NdHeaderRecord::Marks), number) << "the record number is kept";

  // Damaged blocks, each read back alone.
  const RecordId id = rm_make_id(1, number);
  struct Damage {
    const char* what;
    int16_t position;
    uint16_t map_number;
    int16_t list;
    int expect_position;  // 0: unplaced
    int expect_list;
  };
  const uint16_t m = nd_id_number(map), d = nd_id_number(i[0]);
  // The list is repaired from its low byte: 0x0102 gives 2, and 0x0203 gives 3 although its high
  // byte is 2. With no good byte it falls back to 2, the main list. The map holds four icons, so
  // position 40 is pulled back to 5.
  const Damage table[] = {
      {"list with a good low byte", 2, m, 0x0102, 2, 2},
      {"list with no good byte", 2, m, 0x0109, 2, 2},
      {"list 0x0203 repaired to the entry pane a map lacks", 2, m, 0x0203, 0, 0},
      {"negative position", -3, m, 2, 0, 0},
      {"position past the end", 40, m, 2, 5, 2},
      {"map number of a display icon", 1, d, 2, 0, 0},
      {"map number of no icon", 1, 999, 2, 0, 0},
      {"map number 0", 1, 0, 2, 0, 0},
      {"unplaced, with a map and a list", 0, m, 2, 0, 0},
  };
  for (const Damage& c : table) {
    SCOPED_TRACE(c.what);
    put_block(id, MARK_STOP, c.position, c.map_number, c.list, 7);
    mark_load(1);
    // Rows that end unplaced expect 0 here, so the variable has to start at 0 in case the call
    // leaves it alone.
    int list = 0;
    EXPECT_EQ(mark_get_place(MARK_STOP, nullptr, &list), c.expect_position);
    EXPECT_EQ(list, c.expect_list);
    FlowlineMark raw[3];
    mark_copy_all(raw);
    if (!c.expect_position) {
      EXPECT_EQ(raw[MARK_STOP], FlowlineMark{}) << "unplaced at load, all zeros";
    }
  }
  // A short block leaves its mark unplaced; the others still load.
  ASSERT_EQ(fg_put_block(id, MARK_RECORD_TYPE, MARK_STOP + 1, "abc", 3), 0);
  mark_load(1);
  EXPECT_EQ(mark_get_place(MARK_STOP, nullptr, nullptr), 0);
  EXPECT_EQ(mark_get_place(MARK_START, nullptr, nullptr), 2);
}

TEST_F(MarkTest, EditsThroughActionsThenSavedAndOpenedAgain) {
  std::vector<IconId> i = icons(6);
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  map_activate(w, true);
  map_sel_clear_all();
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 2);  // before "2"
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, 5);   // before "5"
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 7);  // after "6"
  // Inserted at the paste hand: the hand moves behind the new icon.
  MapDropRequest r;
  r.type = ND_CALC;
  ASSERT_EQ(map_drop_at_paste_hand(&r), 1);
  title_rename_icon(r.icon, "calc");
  EXPECT_EQ(where(MARK_PASTE), "end of Map");
  // "1" moved down before "5".
  EditAction mv;
  mv.kind = ACT_MOVE;
  mv.window = w;
  mv.icon = i[0];
  // Dropping on the coordinates of "5" puts the icon before it, giving 2 3 4 1 5 6 calc.
  mv.point = {map_icon_x(i[4]), map_icon_y(i[4])};
  ASSERT_EQ(cmd_do_action(&mv), 1);
  EXPECT_EQ(where(MARK_START), "2");
  EXPECT_EQ(where(MARK_STOP), "5") << "the flag stays before the same icon";
  // "2" to "4" grouped.
  map_sel_clear_all();
  for (IconId g : {i[1], i[2], i[3]}) map_select_icon(g);
  EditAction gr;
  gr.kind = ACT_GROUP;
  gr.window = w;
  ASSERT_EQ(cmd_do_action(&gr), 1);
  // Children count from 1 here. The grouped icons were the first three, so the group is now the
  // first child, followed by 1 5 6 calc.
  const IconId group = nd_nth_child(1, map);
  title_rename_icon(group, "group");
  EXPECT_EQ(where(MARK_START), "group");
  // "6" deleted.
  map_sel_clear_all();
  map_select_icon(i[5]);
  EditAction cl;
  cl.kind = ACT_CLEAR;
  cl.window = w;
  ASSERT_EQ(cmd_do_action(&cl), 1);
  EXPECT_EQ(where(MARK_PASTE), "end of Map");
  FlowlineMark before[3];
  mark_copy_all(before);
  cmd_forget_undo();

  auto* const current = nd_file_hooks().current_file;
  // The hook is pointed at the test's own piece file for the save, close and reopening, and put
  // back afterwards.
  nd_file_hooks().current_file = cur_piece_file;
  ASSERT_EQ(nd_file_save(1, 0), 0);
  map_reset_for_close();
  FlowlineMark cleared[3];
  mark_copy_all(cleared);
  // Closing the map has emptied the marks, so the values compared below can only have come from
  // the file.
  EXPECT_EQ(cleared[MARK_START], FlowlineMark{});
  ASSERT_EQ(nd_file_close(1), 0);
  ASSERT_EQ(reopen(1, "map.q5"), 0);
  nd_file_hooks().current_file = current;
  FlowlineMark after[3];
  mark_copy_all(after);
  for (int m = 0; m < 3; ++m) EXPECT_EQ(after[m], before[m]) << m;
  EXPECT_EQ(where(MARK_START), "group");
  EXPECT_EQ(where(MARK_STOP), "5");
  EXPECT_EQ(where(MARK_PASTE), "end of Map");
}

}  // namespace
