// The decision icon's and the decision path's properties dialogs over a
// real piece: the fields shown for each repeat and branch choice, the
// dependent check boxes and their remembered states, printing, the close
// step and the path's erase setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_piece_test.h"
#include "dialogs/dlgdecis.h"
#include "dialogs/dlgexpr.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgprint.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "engine/pending.h"
#include "expr/expr_piece_util.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "win/controls.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// Opens the two dialogs on icons of a real piece, drives them with control messages and reads the
// results from icon attributes, item states and printed lines. The fixture links a decision under
// the root, path() hangs map icons from it, and put_expr() stores compiled expressions that have
// to be in place before a dialog opens or prints. choose() and click() act as the user would.
// TearDown closes dialogs still open before the base fixture takes its turn.
struct DlgDecis : dialog_test::DialogPieceTest {
  IconId decision = 0;

  void SetUp() override {
    dialog_test::DialogPieceTest::SetUp();
    // A fatal failure inside the base SetUp returns only from that call, so it is checked here
    // before icons are created in a piece that may not exist.
    if (HasFatalFailure()) return;
    decision = nd_create_icon(1, ND_DECISION, "Choose", 0);
    nd_link_at(decision, root, ND_LIST_MAIN, 1);
    prn_lines_clear();
  }
  void TearDown() override {
    // Covers tests that end with a dialog open, including those stopped by a failed assertion. The
    // inner loop asks for the first window of the kind until there is none, so it relies on each
    // close taking the window off the list.
    for (int kind : {DLGDECIS_DIALOG, DLGDECIS_PATH_DIALOG})
      while (HWND w = wl_first_window_of_kind(kind)) dlg_close_modeless(w, IDCANCEL, 0);
    DialogPieceTest::TearDown();
  }
  // Appends the path as the decision's last child: with no children yet the position is 0 + 1 = 1.
  IconId path(const char* title) {
    const IconId p = nd_create_icon(1, ND_MAP, title, 0);
    nd_link_at(p, decision, ND_LIST_MAIN, nd_child_list_count(decision, ND_LIST_MAIN) + 1);
    ans_reset_response_attrs(p, 0);
    return p;
  }
  // Compiles the text into a handle, stores the block under the tag with its size, then frees the
  // handle, which belongs to this method. A failed compile returns before anything is stored, but
  // the calling test carries on.
  void put_expr(IconId icon, int16_t tag, const char* text) {
    HGLOBAL code{};
    ASSERT_EQ(dlg_check_expr_text(icon, text, &code, nullptr, 0, nullptr, nullptr, nullptr, 0), 0) << text;
    nd_put_hand(icon, tag, code, static_cast<uint16_t>(mem_get_size(code)));
    mem_free(code);
  }
  static HWND open(int dialog, IconId icon) {
    const POINT at{100, 80};
    return dlg_open_modeless(dialog, static_cast<int32_t>(icon), &at, 0);
  }
  static void click(HWND w, int item) { SendMessageA(GetDlgItem(w, item), BM_CLICK, 0, 0); }
  // Picks the entry by its data value, not its position. Selecting an entry from code sends no
  // CBN_SELCHANGE, so the notice is sent by hand; without it the dialog would not react to the
  // choice.
  static void choose(HWND w, int item, int32_t value) {
    ASSERT_TRUE(dlg_select_list_data(w, item, value)) << item << " " << value;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), CBN_SELCHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  // An item counts as hidden when its left edge is negative; its visible style is not consulted.
  static bool shown(HWND w, int item) { return dlg_get_item_rect(w, item).left >= 0; }
};

TEST_F(DlgDecis, EachRepeatAndBranchChoiceShowsItsOwnField) {
  HWND w = open(DLGDECIS_DIALOG, decision);
  ASSERT_TRUE(w);
  struct Repeat {
    int value;
    bool times, condition;
  };
  // The values that show a field come first, so the later ones also prove that the field shown
  // before is put away again.
  for (const Repeat& k : {Repeat{3, true, false}, Repeat{5, false, true}, Repeat{0, false, false},
                          Repeat{2, false, false}, Repeat{4, false, false}}) {
    SCOPED_TRACE(k.value);
    choose(w, DDI_REPEAT, k.value);
    // The choice is written to the icon at once, without waiting for OK.
    EXPECT_EQ(nd_get_attr(decision, static_cast<IconAttrKey>(DLGDECIS_REPEAT_KEY)), k.value);
    EXPECT_EQ(shown(w, DDI_TIMES), k.times);
    EXPECT_EQ(shown(w, DDI_CONDITION), k.condition);
    // Taken with the two checks above, exactly one of the three items is in view for each value.
    EXPECT_EQ(shown(w, DDI_REPEAT_BLANK), !k.times && !k.condition);
    if (k.times) {
      EXPECT_TRUE(dlg_item_enabled(w, DDI_TIMES));
    }
    if (k.condition) {
      EXPECT_TRUE(dlg_item_enabled(w, DDI_CONDITION));
    }
    if (shown(w, DDI_REPEAT_BLANK)) {
      EXPECT_FALSE(dlg_item_enabled(w, DDI_REPEAT_BLANK));
    }
  }
  // 3 leads for the same reason: the expression field must first appear and then give way to the
  // blank.
  for (int b : {3, 0, 1, 2}) {
    SCOPED_TRACE(b);
    choose(w, DDI_BRANCH, b);
    EXPECT_EQ(shown(w, DDI_PATH_EXPR), b == 3);
    EXPECT_EQ(shown(w, DDI_PATH_BLANK), b != 3);
    if (b != 3) {
      EXPECT_FALSE(dlg_item_enabled(w, DDI_PATH_BLANK));
    }
  }
}

TEST_F(DlgDecis, DependentChecksRememberTheirStateWhileDisabled) {
  // Both checks and the time limit are stored before opening, so the dialog starts with the boxes
  // enabled and the first one checked.
  nd_set_attr(decision, static_cast<IconAttrKey>(DLGDECIS_RESET_KEY), 1);
  nd_set_attr(decision, static_cast<IconAttrKey>(DLGDECIS_SHOW_TIME_KEY), 1);
  put_expr(decision, 1005, "10");
  HWND w = open(DLGDECIS_DIALOG, decision);
  ASSERT_TRUE(w);
  EXPECT_TRUE(dlg_item_enabled(w, DDI_RESET_PATHS));
  EXPECT_TRUE(dlg_button_checked(w, DDI_RESET_PATHS));
  EXPECT_TRUE(dlg_item_enabled(w, DDI_SHOW_TIME));
  // Randomly to any path: Reset Paths is disabled and unchecked.
  choose(w, DDI_BRANCH, 2);
  EXPECT_FALSE(dlg_item_enabled(w, DDI_RESET_PATHS));
  EXPECT_FALSE(dlg_button_checked(w, DDI_RESET_PATHS));
  // The attribute itself drops to 0 while the box is disabled, so the earlier check can't be
  // recovered from it and has to be remembered separately.
  EXPECT_EQ(nd_get_attr(decision, static_cast<IconAttrKey>(DLGDECIS_RESET_KEY)), 0);
  // Sequentially again: the earlier check comes back.
  choose(w, DDI_BRANCH, 0);
  EXPECT_TRUE(dlg_item_enabled(w, DDI_RESET_PATHS));
  EXPECT_TRUE(dlg_button_checked(w, DDI_RESET_PATHS));
  EXPECT_EQ(nd_get_attr(decision, static_cast<IconAttrKey>(DLGDECIS_RESET_KEY)), 1);
  // Emptying the time limit takes Show Time Remaining with it.
  dlg_set_item_text(w, DDI_TIME_LIMIT, "");
  EXPECT_FALSE(dlg_item_enabled(w, DDI_SHOW_TIME));
  EXPECT_FALSE(dlg_button_checked(w, DDI_SHOW_TIME));
  // Any limit will do: the text differs from the stored 10, yet the check returns.
  dlg_set_item_text(w, DDI_TIME_LIMIT, "5");
  EXPECT_TRUE(dlg_button_checked(w, DDI_SHOW_TIME));
  // A decision opened without a time limit starts with it disabled.
  click(w, IDCANCEL);
  // Tag 1005 holds the time limit. It is deleted after the first dialog has closed, so the second
  // one opens on a decision without it.
  nd_delete_block(decision, 1005);
  w = open(DLGDECIS_DIALOG, decision);
  EXPECT_FALSE(dlg_item_enabled(w, DDI_SHOW_TIME));
}

TEST_F(DlgDecis, PrintingShowsOnlyTheFieldsOfTheChoicesMade) {
  // All four expressions are stored for every case, so a line missing from the output is left out
  // because of the choices and not for want of a value.
  put_expr(decision, 1005, "10");
  put_expr(decision, 1002, "4");
  put_expr(decision, 1003, "1 = 1");
  put_expr(decision, 1004, "2");
  const std::string in(15, ' ');
  struct Case {
    int repeat, branch;
    std::vector<std::string> lines;
  };
  // With repeat 3 and branch 0, the count from 1002 is printed while the condition from 1003 and
  // the path expression from 1004 are not. Repeat 5 with branch 3 turns that round, and 0 with 1
  // prints none of them.
  const Case cases[] = {
      {3, 0, {"Repeat: fixed number of times.", "Number of times: 4.", "Branch: sequentially."}},
      {5,
       3,
       {"Repeat: until condition is TRUE.", "Repeat until \"1 = 1\".", "Branch: to calculated path.",
        "Branch Expression: 2."}},
      {0, 1, {"Repeat: don't repeat.", "Branch: randomly to unused path."}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.repeat);
    prn_lines_clear();
    nd_set_attr(decision, static_cast<IconAttrKey>(DLGDECIS_REPEAT_KEY), k.repeat);
    nd_set_attr(decision, static_cast<IconAttrKey>(DLGDECIS_BRANCH_KEY), k.branch);
    // The event has no window, so printing must work from the icon alone.
    DialogEvent e = dlg_make_event(DLGDECIS_DIALOG, HWND{}, static_cast<int32_t>(decision));
    dlg_print_icon(&e, dlgdecis_table());
    std::vector<std::string> want = {"Decision Icon Options", in + "Title: \"Choose\".",
                                     in + "Time limit: 10 seconds."};
    for (const std::string& l : k.lines) want.push_back(in + l);
    EXPECT_EQ(prn_lines(), want);
  }
}

TEST_F(DlgDecis, ClosingRefreshesTheDecisionInThePresentation) {
  // The log is compared with its earlier count; OK without any edit must still add exactly one
  // refresh.
  const int before = ex_decision_refresh_log().calls;
  HWND w = open(DLGDECIS_DIALOG, decision);
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(ex_decision_refresh_log().calls, before + 1);
  EXPECT_EQ(ex_decision_refresh_log().icon, decision);
}

TEST_F(DlgDecis, APathThatErasesAfterTheNextSelectionOpensAsBefore) {
  const IconId p = path("First");
  nd_set_attr(p, 7, 1);
  // Proves the store accepted 1, so the 0 read after opening is the dialog's doing.
  ASSERT_EQ(nd_get_attr(p, 7), 1);
  nd_set_attr(p, 4, 1);
  HWND w = open(DLGDECIS_PATH_DIALOG, p);
  ASSERT_TRUE(w);
  // Opening alone turns the stored 1 into 0, before OK is pressed.
  EXPECT_EQ(nd_get_attr(p, 7), 0);
  EXPECT_EQ(dlg_selected_list_data(w, DDI_PATH_ERASE), 0);
  EXPECT_TRUE(dlg_button_checked(w, DDI_PATH_PAUSE));
  choose(w, DDI_PATH_ERASE, 3);
  // The box was checked on opening, so one click clears it and OK leaves attribute 4 at 0.
  click(w, DDI_PATH_PAUSE);
  click(w, IDOK);
  EXPECT_EQ(nd_get_attr(p, 7), 3);
  EXPECT_EQ(nd_get_attr(p, 4), 0);
  prn_lines_clear();
  DialogEvent e = dlg_make_event(DLGDECIS_PATH_DIALOG, HWND{}, static_cast<int32_t>(p));
  // Sets the pause again, since OK has just cleared it and the printed list expects its line. The
  // erase value is still the 3 chosen above, printed as "don't erase."
  nd_set_attr(p, 4, 1);
  dlg_print_icon(&e, dlgdecis_path_table());
  const std::string in(15, ' ');
  EXPECT_EQ(prn_lines(),
            (std::vector<std::string>{"Decision Path Options", in + "Title: \"First\".",
                                      in + "Erase: don't erase.", in + "Pause before branching."}));
}

}  // namespace

namespace {

struct Opened {
  int kind = 0;
  uint32_t icon = 0;
};
// The fake opener below captures nothing, so it hands its arguments to the test through this
// global.
Opened g_opened;

TEST_F(DlgDecis, TheMapOpensBothDialogsAndThePathsOpenButtonItsFlowline) {
  const IconId p = path("First");
  map_open_icon(decision, 1, 0, 0, 0);
  EXPECT_TRUE(wl_find_window(DLGDECIS_DIALOG, decision)) << "Alt opens the decision's properties";
  map_open_icon(p, 0, 1, 0, 0);
  HWND w = wl_find_window(DLGDECIS_PATH_DIALOG, p);
  ASSERT_TRUE(w) << "the path's row opens its properties";
  // Leaves an unsaved change in the dialog, to show that the Open button keeps it.
  click(w, DDI_PATH_PAUSE);
  // Installed just before the click, so the dialogs above are opened by the real code and only the
  // button's request is recorded.
  wind_set_open_fake([](int kind, uint32_t icon, const POINT*, HWND) {
    g_opened = {kind, icon};
    return HWND{};
  });
  click(w, DDI_PATH_OPEN);
  // Removed before the checks, so the fake can't stay in place for later tests.
  wind_set_open_fake(nullptr);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(nd_get_attr(p, 4), 1) << "kept as with OK";
  EXPECT_EQ(g_opened.kind, WK_MAP);
  EXPECT_EQ(g_opened.icon, p);
}

}  // namespace
