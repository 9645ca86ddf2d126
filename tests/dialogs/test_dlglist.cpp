// The list helpers over list boxes and combo boxes: entries with data,
// replacing in sorted and unsorted lists, and what counts as the selection.
#include <gtest/gtest.h>

#include <string>

#include "dialog_test_util.h"
#include "dialogs/dlgctl.h"
#include "dialogs/dlglist.h"
#include "win/controls.h"

namespace {

using namespace win;

// One kind of list control to test. The sort bit is held apart from the base style because list
// boxes and combo boxes use different flags for it, and a test asks for sorted or unsorted per
// control.
struct ListKind {
  const char* cls;
  DWORD style;
  DWORD sort;
};

// Each TEST_P below runs once per ListKind, so the helpers have to give the same answers whichever
// control class is behind them.
class DlgList : public ::testing::TestWithParam<ListKind> {
 protected:
  void SetUp() override {
    test::reset_user();
    ASSERT_TRUE(dlgctl_register_classes());
    dialog_ = make_plain_window(0, 0, 300, 200);
  }
  void TearDown() override { test::reset_user(); }
  // The id is what the helpers use to find the control again, so two lists made in one test need
  // different ids.
  HWND make(int id, bool sorted) {
    return make_item(GetParam().cls, dialog_, id, GetParam().style | (sorted ? GetParam().sort : 0), 0, 0,
                     120, 150);
  }
  // The buffer is not initialised here, so the helper has to leave a terminated string even when
  // the position does not exist; text(1, 9) below depends on that.
  std::string text(int id, int position) {
    char buffer[32];
    dlg_get_list_text(dialog_, id, position, buffer, sizeof buffer);
    return buffer;
  }
  HWND dialog_{};
};

TEST_P(DlgList, ReplacingKeepsTheDataInSortedAndUnsortedLists) {
  make(1, true);
  EXPECT_EQ(dlg_add_list_entry(dialog_, 1, "beta", 20), 1);
  EXPECT_EQ(dlg_add_list_entry(dialog_, 1, "delta", 40), 2);
  // Positions count from 1, and an add answers where the entry landed. "alpha" sorts first, which
  // pushes "beta" to 2 and "delta" to 3.
  EXPECT_EQ(dlg_add_list_entry(dialog_, 1, "alpha", 10), 1);
  // "beta" renamed "echo" moves to the end with its data.
  EXPECT_EQ(dlg_replace_list_entry(dialog_, 1, 2, "echo"), 3);
  EXPECT_EQ(text(1, 3), "echo");
  EXPECT_EQ(dlg_get_list_data(dialog_, 1, 3), 20);
  EXPECT_EQ(text(1, 2), "delta");
  EXPECT_EQ(dlg_list_count(dialog_, 1), 3);

  make(2, false);
  dlg_add_list_entry(dialog_, 2, "beta", 20);
  dlg_add_list_entry(dialog_, 2, "delta", 40);
  EXPECT_EQ(dlg_insert_list_entry(dialog_, 2, 1, "zulu", 5), 1);
  EXPECT_EQ(dlg_replace_list_entry(dialog_, 2, 1, "aaa"), 1);  // stays where it was
  EXPECT_EQ(text(2, 1), "aaa");
  EXPECT_EQ(dlg_get_list_data(dialog_, 2, 1), 5);
  // The answer is the number of entries left: "aaa", "beta" and "delta" less the first.
  EXPECT_EQ(dlg_delete_list_entry(dialog_, 2, 1), 2);
}

TEST_P(DlgList, DataSearchAndSelection) {
  make(1, false);
  // The texts are all equal and 7 occurs twice, so only the data and the search direction can tell
  // the entries apart.
  for (int32_t data : {7, 8, 7}) dlg_add_list_entry(dialog_, 1, "x", data);
  EXPECT_EQ(dlg_get_list_selection(dialog_, 1), 0);  // none selected
  EXPECT_EQ(dlg_selected_list_data(dialog_, 1), 0);
  // The search runs from the end.
  EXPECT_EQ(dlg_find_list_data(dialog_, 1, 7, false), 3);
  EXPECT_EQ(dlg_get_list_selection(dialog_, 1), 0);
  // With true as the last argument the entry found is also selected; the search for 7 with false
  // left the selection empty.
  EXPECT_EQ(dlg_find_list_data(dialog_, 1, 8, true), 2);
  EXPECT_EQ(dlg_get_list_selection(dialog_, 1), 2);
  EXPECT_EQ(dlg_selected_list_data(dialog_, 1), 8);
  EXPECT_EQ(dlg_find_list_data(dialog_, 1, 99, true), 0);
  // Only one of the two entries holding 7 goes, the last one: 7, 8, 7 becomes 7, 8, which is why
  // selecting 7 afterwards gives position 1.
  EXPECT_TRUE(dlg_delete_list_data(dialog_, 1, 7));
  EXPECT_EQ(dlg_list_count(dialog_, 1), 2);
  EXPECT_FALSE(dlg_delete_list_data(dialog_, 1, 99));
  EXPECT_TRUE(dlg_select_list_data(dialog_, 1, 7));
  EXPECT_EQ(dlg_get_list_selection(dialog_, 1), 1);
  EXPECT_TRUE(dlg_set_list_data(dialog_, 1, 1, 70));
  EXPECT_EQ(dlg_selected_list_data(dialog_, 1), 70);
  EXPECT_TRUE(dlg_clear_list(dialog_, 1));
  EXPECT_EQ(dlg_list_count(dialog_, 1), 0);
}

TEST_P(DlgList, ErrorsAndMissingItemsAnswerNothing) {
  make(1, false);
  dlg_add_list_entry(dialog_, 1, "only", 3);
  EXPECT_EQ(dlg_get_list_data(dialog_, 1, 5), 0);
  // Position 0 is out of range too, since the first entry is 1.
  EXPECT_EQ(dlg_get_list_data(dialog_, 1, 0), 0);
  EXPECT_EQ(dlg_replace_list_entry(dialog_, 1, 4, "no"), 0);
  EXPECT_EQ(text(1, 9), "");
  EXPECT_EQ(dlg_list_count(dialog_, 1), 1);
  // No control has id 77, so the helpers answer 0 or false.
  EXPECT_EQ(dlg_add_list_entry(dialog_, 77, "none", 1), 0);
  EXPECT_EQ(dlg_list_count(dialog_, 77), 0);
  EXPECT_EQ(dlg_get_list_selection(dialog_, 77), 0);
  EXPECT_FALSE(dlg_clear_list(dialog_, 77));
}

// The class name becomes the suffix of each test's name, so it must be unique among the kinds and
// contain only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Kinds, DlgList,
                         ::testing::Values(ListKind{"ListBox", 0, LBS_SORT},
                                           ListKind{"buttonlistbox", 0, LBS_SORT},
                                           ListKind{"ComboBox", CBS_DROPDOWNLIST, CBS_SORT}),
                         [](const auto& info) { return std::string(info.param.cls); });

class DlgMultiList : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    dialog_ = make_plain_window(0, 0, 300, 200);
    make_item("ListBox", dialog_, 1, LBS_MULTIPLESEL, 0, 0, 120, 150);
    for (const char* t : {"a", "b", "c"}) dlg_add_list_entry(dialog_, 1, t, 0);
  }
  void TearDown() override { test::reset_user(); }
  HWND dialog_{};
};

TEST_F(DlgMultiList, OneSelectedEntryStandsForTheSelection) {
  EXPECT_EQ(dlg_get_list_selection(dialog_, 1), 0);
  // Selecting everything moves no caret: the control reports no current
  // entry, and three selected are no single selection.
  SendDlgItemMessageA(dialog_, 1, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(dlg_list_selected_count(dialog_, 1), 3);
  EXPECT_EQ(dlg_get_list_selection(dialog_, 1), 0);
  // One entry left selected stands for the selection.
  make_item("ListBox", dialog_, 2, LBS_MULTIPLESEL, 130, 0, 120, 150);
  dlg_add_list_entry(dialog_, 2, "only", 9);
  SendDlgItemMessageA(dialog_, 2, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(dlg_get_list_selection(dialog_, 2), 1);
  EXPECT_EQ(dlg_selected_list_data(dialog_, 2), 9);
  // Single entries selected and cleared.
  EXPECT_TRUE(dlg_set_list_entry_selected(dialog_, 1, 2, false));
  EXPECT_FALSE(dlg_list_entry_selected(dialog_, 1, 2));
  EXPECT_TRUE(dlg_list_entry_selected(dialog_, 1, 3));
  // All three were selected and entry 2 was cleared, which leaves 1 and 3.
  EXPECT_EQ(dlg_list_selected_count(dialog_, 1), 2);
}

}  // namespace
