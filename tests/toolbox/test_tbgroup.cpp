// Grouping and the stacking commands against the edit list they leave,
// undone and redone, and the Edit and Modify states they are offered by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/groupobj.h"
#include "pointer_test_util.h"
#include "shell/cmddisp.h"
#include "toolbox/tbgroup.h"
#include "win/user_testing.h"

namespace {

using toolbox_test::EditingTest;
using toolbox_test::same;

// The live objects in stacking order: "g" for a group, else the box's left edge.
std::string live_order() {
  std::string out;
  DisplayList* list = tb_edit_list();
  if (!dml_lock(list)) return out;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (!(o->flags & DOBJ_VISIBLE)) continue;
    if (!out.empty()) out += " ";
    out += o->message == grp_message ? "g" : std::to_string(o->bounds.left);
  }
  dml_unlock(list);
  return out;
}

struct GroupTest : EditingTest {
  void SetUp() override {
    EditingTest::SetUp();
    open({{10, 10, 30, 30}, {40, 10, 60, 30}, {70, 10, 90, 30}});
  }
  // Selects the live objects at these places of the stacking order.
  static void select_live(const std::vector<int>& which) {
    tb_deselect_all();
    DisplayList* list = tb_edit_list();
    ASSERT_TRUE(dml_lock(list));
    int n = 0;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
      if (!(o->flags & DOBJ_VISIBLE)) continue;
      for (int w : which)
        if (w == n) tb_select_object(o, 1);
      ++n;
    }
    dml_unlock(list);
  }
  static int index_of_group() {
    int i = 0;
    DisplayList* list = tb_edit_list();
    int found = -1;
    if (!dml_lock(list)) return -1;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o), ++i)
      if (o->message == grp_message && (o->flags & DOBJ_VISIBLE)) found = i;
    dml_unlock(list);
    return found;
  }
};

TEST_F(GroupTest, GroupTakesTheTopmostPlaceAndUndoUngroupsAndRegroups) {
  select_only({0, 1});
  tb_group();
  EXPECT_EQ(live_order(), "g 70");
  const int g = index_of_group();
  ASSERT_GE(g, 0);
  EXPECT_TRUE(same(obj_rect_get(nth(g)->bounds), {10, 10, 60, 30}));
  EXPECT_EQ(selection(), std::vector<int>{g});
  tb_undo();
  EXPECT_EQ(live_order(), "10 40 70");
  tb_undo();
  EXPECT_EQ(live_order(), "g 70");
  // A grouped display is stored with every box and reads back the same.
  const IconId edited_icon = icon;
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<win::RECT> kept = stored(edited_icon);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(same(kept[1], {70, 10, 90, 30}));
}

// The update pool is freed at the end of every screen pass: no object of
// the edit list, a group gathering for its members least of all, may keep
// a list past it.
// Checks every object of `list` and of its groups' member lists, at any
// depth.
void expect_no_update_lists(DisplayList* list, int pass, int depth) {
  ASSERT_TRUE(dml_lock(list));
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    EXPECT_EQ(o->redraw_list | o->invalid_list | o->spare_list, 0)
        << "pass " << pass << " depth " << depth << " object " << o->id;
    if (o->message == grp_message && dml_group_list(o)->memory.v)
      expect_no_update_lists(dml_group_list(o), pass, depth + 1);
  }
  dml_unlock(list);
}

TEST_F(GroupTest, NoObjectKeepsAnUpdateListPastAScreenPass) {
  select_only({0, 1});
  tb_group();
  // And that group grouped with the third box: a group inside a group.
  select_live({0, 1});
  tb_group();
  for (int pass = 0; pass < 3; ++pass) {
    tb_edit_key(TB_KEY_NONCHAR | 0x27);  // a nudge: the group is invalidated
    scr_update();
    expect_no_update_lists(tb_edit_list(), pass, 0);
  }
}

TEST_F(GroupTest, UngroupDissolvesEverySelectedGroupAndUndoRestoresThemAll) {
  select_only({0, 1});
  tb_group();
  ASSERT_EQ(live_order(), "g 70");
  // A second group: the third box with a fresh one added beside it.
  DisplayObject record{};
  record.length = sizeof record;
  record.message = dobj_default_message;
  obj_rect_set(record.bounds, win::RECT{100, 10, 120, 30});
  tb_deselect_all();
  ASSERT_NE(tb_add_object(&record), 0u);
  tb_end_undo_step(1);
  select_live({1, 2});
  tb_group();
  ASSERT_EQ(live_order(), "g g");
  tb_select_list(tb_edit_list(), 1);
  const TbEditStates before = tb_edit_states();
  EXPECT_TRUE(before.can_ungroup);
  tb_ungroup();
  EXPECT_EQ(live_order(), "10 40 70 100");
  EXPECT_EQ(selection().size(), 4u);
  tb_undo();
  EXPECT_EQ(live_order(), "g g");
  tb_undo();
  EXPECT_EQ(live_order(), "10 40 70 100");
}

TEST_F(GroupTest, StackingCommandsKeepTheRelativeOrderAndUndoInOneStep) {
  select_only({0, 1});
  tb_bring_to_front();
  EXPECT_EQ(live_order(), "70 10 40");
  tb_undo();
  EXPECT_EQ(live_order(), "10 40 70");
  tb_undo();
  EXPECT_EQ(live_order(), "70 10 40");
  select_live({1, 2});
  tb_send_to_back();
  EXPECT_EQ(live_order(), "10 40 70");
  tb_undo();
  EXPECT_EQ(live_order(), "70 10 40");
  // A commit purges the copies left behind.
  const IconId edited_icon = icon;
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<win::RECT> kept = stored(edited_icon);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_TRUE(same(kept[0], {70, 10, 90, 30}));
  EXPECT_TRUE(same(kept[1], {10, 10, 30, 30}));
}

TEST_F(GroupTest, EditStatesFollowTheSelectionAndTheLock) {
  struct Case {
    std::vector<int> selected;
    bool has_selection, can_group;
  } cases[] = {{{}, false, false}, {{1}, true, false}, {{0, 2}, true, true}};
  for (const Case& c : cases) {
    select_only(c.selected);
    const TbEditStates s = tb_edit_states();
    EXPECT_TRUE(s.has_objects);
    EXPECT_TRUE(s.not_locked);
    EXPECT_EQ(s.has_selection, c.has_selection) << c.selected.size();
    EXPECT_EQ(s.any_selected, c.has_selection) << c.selected.size();
    EXPECT_EQ(s.can_group, c.can_group) << c.selected.size();
    EXPECT_FALSE(s.can_ungroup);
  }
  EXPECT_EQ(tb_single_selected(dobj_default_message), 0u) << "two are selected";
  select_only({1});
  EXPECT_EQ(tb_single_selected(nth(1)->message), id_of(1));
  EXPECT_EQ(tb_single_selected(grp_message), 0u);

  // A locked display offers no paste, grouping or selection; Undo stays.
  select_only({0, 1});
  tb_edit_key(TB_KEY_NONCHAR | 0x2E);
  select_only({2});
  tb_window_state().locked = true;
  const TbEditStates s = tb_edit_states();
  EXPECT_TRUE(s.can_undo);
  EXPECT_FALSE(s.not_locked);
  EXPECT_FALSE(s.has_objects || s.has_selection || s.can_paste || s.can_group || s.any_selected);
  EXPECT_EQ(tb_locked_in_charge(), 1);
  EXPECT_EQ(tb_modify_command(265), 0);
  tb_window_state().locked = false;
  EXPECT_EQ(tb_locked_in_charge(), 0);
}

TEST_F(GroupTest, ModifyCommandsReachTheEditorInCharge) {
  select_only({0, 1});
  cmd_dispatch(265);
  EXPECT_EQ(live_order(), "g 70");
  cmd_dispatch(266);
  EXPECT_EQ(live_order(), "10 40 70");
  select_live({0});
  cmd_dispatch(267);
  EXPECT_EQ(live_order(), "40 70 10");
  select_live({2});
  cmd_dispatch(270);
  EXPECT_EQ(live_order(), "10 40 70");
}

}  // namespace

namespace {

TEST_F(GroupTest, OleCommandsSayOnceThatOleIsMissingAndChangeNothing) {
  win::test::clear_message_boxes();
  const std::string before = live_order();
  struct Step {
    int command;
    size_t said;
  } steps[] = {{149, 1}, {150, 2}, {152, 2}};  // Convert without an OLE object selected says nothing
  for (const Step& s : steps) {
    cmd_dispatch(s.command);
    EXPECT_EQ(win::test::message_boxes().size(), s.said) << s.command;
  }
  EXPECT_EQ(live_order(), before);
  EXPECT_NE(win::test::message_boxes()[0].text.find("cannot be created or activated"), std::string::npos);
}

}  // namespace
