// Undo of display edits: each entry kind done, undone and redone against
// the edit list, a new edit after an Undo purging what the discarded step
// deleted, and a step whose recording fails leaving nothing to undo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/rlist.h"
#include "display/screen_w.h"
#include "pointer_test_util.h"
#include "shell/cmddisp.h"
#include "toolbox/tbgroup.h"

namespace {

using toolbox_test::EditingTest;
using toolbox_test::same;

struct UndoTest : EditingTest {
  void SetUp() override {
    EditingTest::SetUp();
    open({{10, 10, 30, 30}, {40, 10, 60, 30}, {70, 10, 90, 30}});
  }
  static std::vector<int> live() {
    std::vector<int> out;
    const std::vector<uint16_t> f = flags();
    for (int i = 0; i < static_cast<int>(f.size()); ++i)
      if (f[i] & DOBJ_VISIBLE) out.push_back(i);
    return out;
  }
};

TEST_F(UndoTest, DeletedObjectsComeBackSelectedAndASecondUndoDeletesThemAgain) {
  select_only({0, 1, 2});
  tb_edit_key(TB_KEY_NONCHAR | 0x2E);
  EXPECT_TRUE(live().empty());
  ASSERT_TRUE(tb_can_undo());
  tb_undo();
  EXPECT_EQ(live(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(selection(), (std::vector<int>{0, 1, 2}));
  tb_undo();
  EXPECT_TRUE(live().empty());
  tb_undo();
  EXPECT_EQ(live(), (std::vector<int>{0, 1, 2}));
}

TEST_F(UndoTest, AnAddedObjectIsTakenAwayAndBroughtBack) {
  DisplayObject record{};
  record.length = sizeof record;
  record.message = dobj_default_message;
  obj_rect_set(record.bounds, win::RECT{100, 100, 120, 120});
  const uint32_t id = tb_add_object(&record);
  ASSERT_NE(id, 0u);
  tb_end_undo_step(1);
  EXPECT_EQ(live(), (std::vector<int>{0, 1, 2, 3}));
  tb_undo();
  EXPECT_EQ(live(), (std::vector<int>{0, 1, 2}));
  tb_undo();
  EXPECT_EQ(live(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(selection(), std::vector<int>{3});
}

// A record the list refuses is no edit: nothing to undo, and the update
// areas its redraw took are given back with it.
TEST_F(UndoTest, ARefusedObjectGivesBackItsUpdateAreasAndLeavesNothingToUndo) {
  // The area the refusal marks for the screen waits already, so that
  // marking it takes no more of the pool.
  win::RECT waiting{90, 90, 130, 130};
  scr_invalidate_rect(&waiting, DOBJ_LAYER_4);
  const uint32_t used = rl_pool_info().used;
  DisplayObject record{};
  record.length = DML_MIN_OBJECT - 2;
  record.message = dobj_default_message;
  obj_rect_set(record.bounds, win::RECT{100, 100, 120, 120});
  EXPECT_EQ(tb_add_object(&record), 0u);
  EXPECT_EQ(record.redraw_list, 0);
  EXPECT_EQ(record.invalid_list, 0);
  EXPECT_EQ(rl_pool_info().used, used);
  tb_end_undo_step(1);
  EXPECT_FALSE(tb_can_undo());
  EXPECT_EQ(live(), (std::vector<int>{0, 1, 2}));
}

TEST_F(UndoTest, AMoveIsUndoneAndRedoneWithTheSelectionMarked) {
  select_only({0, 2});
  drag({20, 20}, {25, 30});
  const win::RECT moved0{15, 20, 35, 40}, moved2{75, 20, 95, 40};
  ASSERT_TRUE(same(edited()[0], moved0));
  tb_deselect_all();
  tb_undo();
  EXPECT_TRUE(same(edited()[0], {10, 10, 30, 30}));
  EXPECT_TRUE(same(edited()[2], {70, 10, 90, 30}));
  EXPECT_TRUE(same(edited()[1], {40, 10, 60, 30}));
  EXPECT_EQ(selection(), (std::vector<int>{0, 2}));
  tb_undo();
  EXPECT_TRUE(same(edited()[0], moved0));
  EXPECT_TRUE(same(edited()[2], moved2));
}

// An object that keeps one attribute and one text of its own, and records
// and restores them the way the toolbox asks.
int32_t g_attribute = 0;
std::string g_text;
std::vector<std::string> g_text_undo;
int32_t keeping_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  switch (code) {
    case DM_SAVE_ATTRIBUTES: {
      uint8_t style[48] = {};
      std::memcpy(style, &g_attribute, sizeof g_attribute);
      tb_record_attr_undo(a->mask, style, nullptr, nullptr, o->id);
      return 0;
    }
    case DM_SET_ATTRIBUTES:
      if (a->mask & 1) std::memcpy(&g_attribute, a->pointer, sizeof g_attribute);
      return 0;
    case DM_UNDO_CHANGE: {
      // The record: the id, then the text to put back.
      const auto* bytes = static_cast<const char*>(a->pointer);
      std::string back(bytes + 4, static_cast<size_t>(a->value2) - 4);
      std::string record(4, '\0');
      std::memcpy(record.data(), &o->id, 4);
      record += g_text;
      tb_record_undo(TB_UNDO_TEXT, record.data(), static_cast<uint32_t>(record.size()));
      g_text = back;
      return 0;
    }
    default:
      return dobj_default_message(o, code, a);
  }
}

TEST_F(UndoTest, AttributeAndTextChangesGoBackThroughTheObjectsOwnRecords) {
  DisplayObject* o = nth(1);
  o->message = keeping_message;
  const uint32_t id = o->id;
  g_attribute = 7;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.mask = 1;
  dobj_send(o, DM_SAVE_ATTRIBUTES, &a);
  g_attribute = 9;
  tb_end_undo_step(1);
  tb_deselect_all();
  tb_undo();
  EXPECT_EQ(g_attribute, 7);
  EXPECT_EQ(selection(), std::vector<int>{1});
  tb_undo();
  EXPECT_EQ(g_attribute, 9);

  g_text = "after";
  std::string record(4, '\0');
  std::memcpy(record.data(), &id, 4);
  record += "before";
  ASSERT_EQ(tb_record_undo(TB_UNDO_TEXT, record.data(), static_cast<uint32_t>(record.size())), 1);
  tb_end_undo_step(1);
  tb_undo();
  EXPECT_EQ(g_text, "before");
  tb_undo();
  EXPECT_EQ(g_text, "after");
  nth(1)->message = dobj_default_message;
}

TEST_F(UndoTest, ANewEditAfterAnUndoPurgesWhatTheDiscardedStepDeletedAtTheCommit) {
  select_only({1});
  tb_edit_key(TB_KEY_NONCHAR | 0x2E);
  tb_undo();
  tb_undo();  // deleted again: the step to undo now deletes object 1
  EXPECT_EQ(live(), (std::vector<int>{0, 2}));
  EXPECT_FALSE(flags()[1] & DOBJ_ERASED);
  select_only({0});
  tb_nudge(1, 0);  // a new step: object 1 can no longer come back
  EXPECT_TRUE(flags()[1] & DOBJ_ERASED);
  const IconId edited_icon = icon;
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<win::RECT> kept = stored(edited_icon);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(same(kept[0], {11, 10, 31, 30}));
  EXPECT_TRUE(same(kept[1], {70, 10, 90, 30}));
}

TEST_F(UndoTest, AStepWhoseRecordingFailsLeavesNothingToUndo) {
  const uint32_t a = id_of(0), b = id_of(1);
  ASSERT_EQ(tb_record_undo(TB_UNDO_DELETED, &a, 4), 1);
  std::vector<uint8_t> too_long(70000);
  EXPECT_EQ(tb_record_undo(TB_UNDO_GEOMETRY, too_long.data(), static_cast<uint32_t>(too_long.size())), 0);
  EXPECT_FALSE(tb_can_undo());
  // The rest of the failed step is dropped too: no half step to undo.
  EXPECT_EQ(tb_record_undo(TB_UNDO_DELETED, &b, 4), 0);
  tb_end_undo_step(0);
  EXPECT_FALSE(tb_can_undo());
  // The next step records again.
  EXPECT_EQ(tb_record_undo(TB_UNDO_DELETED, &b, 4), 1);
  tb_end_undo_step(0);
  EXPECT_TRUE(tb_can_undo());
}

TEST_F(UndoTest, TheDispatchersClearSelectAllAndUndoReachTheEditor) {
  select_only({0});
  ASSERT_EQ(cmd_target_hooks().editor_edit(CMD_CLEAR), 1);
  EXPECT_EQ(live(), (std::vector<int>{1, 2}));
  ASSERT_EQ(cmd_target_hooks().editor_edit(CMD_SELECT_ALL), 1);
  EXPECT_EQ(selection(), (std::vector<int>{1, 2}));
  ASSERT_TRUE(cmd_target_hooks().editor_has_undo());
  cmd_target_hooks().editor_edit(CMD_UNDO);
  EXPECT_EQ(live(), (std::vector<int>{0, 1, 2}));
  tb_forget_undo();
  EXPECT_FALSE(cmd_target_hooks().editor_has_undo());
}

}  // namespace
