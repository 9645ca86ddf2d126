// The calculation window over a real piece, as the author meets it: typing
// a calculation and storing it through the close box's answers, a refused
// calculation keeping the window open, other operations asking first, the
// window's place kept on the icon, and the calculation font given to every
// open window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialog_piece_test.h"
#include "dialogs/dlgcalc.h"
#include "dialogs/dlgcalcw.h"
#include "dialogs/dlgidesc.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglink2.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "expr/expr_piece_util.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "test_folder.h"
#include "win/controls.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// Message 8's answers.
constexpr int kYes = 1, kNo = 2, kCancel = 3;

struct DlgCalcWindow : dialog_test::DialogPieceTest {
  IconId calc = 0, shown = 0;

  void SetUp() override {
    dialog_test::DialogPieceTest::SetUp();
    if (HasFatalFailure()) return;
    SetActiveWindow(main);
    cur_piece_set_file(1);
    calc = add(ND_CALC, "Score it");
    shown = add(ND_DISPLAY, "Intro");
    ASSERT_GT(declare("Score"), 0);
  }
  void TearDown() override {
    while (HWND w = wl_first_window_of_kind(DLGCALCW_DIALOG)) dlg_close_modeless(w, IDCANCEL, 0);
    EXPECT_EQ(dlgcalc_window_count(), 0);
    DialogPieceTest::TearDown();
  }
  IconId add(int16_t type, const char* title) {
    const IconId id = nd_create_icon(1, type, title, 0);
    nd_link_at(id, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
    return id;
  }
  static HWND open(IconId icon) {
    return dlg_open_modeless(DLGCALCW_DIALOG, static_cast<int32_t>(icon), nullptr, 0);
  }
  static void type(HWND w, const char* text) {
    SetDlgItemTextA(w, DLGCALCW_EDIT, text);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(DLGCALCW_EDIT, EN_CHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, DLGCALCW_EDIT).v));
  }
  static std::string text_of(HWND w) {
    char text[256] = {};
    GetDlgItemTextA(w, DLGCALCW_EDIT, text, sizeof text);
    return text;
  }
  static void close_box(HWND w, int answer) {
    test::answer_message_boxes({answer});
    SendMessageA(w, WM_CLOSE, 0, 0);
  }
  static int32_t ask(HWND w, int event) {
    DialogEvent e = dlg_make_event(DLGCALCW_DIALOG, w, dlg_get_param(w));
    return dlg_dispatch_event(event, &e);
  }
};

TEST_F(DlgCalcWindow, TheCloseBoxStoresDiscardsOrKeepsTheWindowOpen) {
  HWND w = open(calc);
  ASSERT_TRUE(w);
  char caption[64] = {};
  GetWindowTextA(w, caption, sizeof caption);
  EXPECT_STREQ(caption, "Score it");
  // Unchanged: the close box closes without a question.
  close_box(w, kYes);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(test::message_boxes().empty());

  // Changed: No leaves it open, Cancel discards, Yes stores.
  w = open(calc);
  type(w, "Score := 3");
  close_box(w, kNo);
  EXPECT_TRUE(IsWindow(w));
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("\"Score it\""), std::string::npos);
  close_box(w, kCancel);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(nd_get_len(calc, DLGCALC_CODE_TAG), 0);

  w = open(calc);
  type(w, "Score := 3");
  close_box(w, kYes);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_GT(nd_get_len(calc, DLGCALC_CODE_TAG), 0);
  EXPECT_EQ(nd_get_attr(calc, 1), 1) << "the icon carries its calculation";
  EXPECT_TRUE(nd_file_is_changed(1));
  // Opened again, the stored calculation is shown.
  w = open(calc);
  EXPECT_EQ(text_of(w), "Score := 3");
  // Emptied and stored: the mark goes.
  type(w, "");
  close_box(w, kYes);
  EXPECT_EQ(nd_get_len(calc, DLGCALC_CODE_TAG), 0);
  EXPECT_EQ(nd_get_attr(calc, 1), 0);
}

TEST_F(DlgCalcWindow, ARefusedCalculationKeepsTheWindowAndStoresNothing) {
  HWND w = open(shown);
  ASSERT_TRUE(w);
  type(w, "Score := (3");
  // Yes, then the expression's error; the window stays with the text.
  test::answer_message_boxes({kYes, 1});
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(test::message_boxes().size(), 2u);
  EXPECT_EQ(text_of(w), "Score := (3");
  EXPECT_EQ(nd_get_len(shown, DLGCALC_CODE_TAG), 0);
  EXPECT_EQ(nd_get_attr(shown, 1), 0);
  // Event 53 refuses too.
  test::answer_message_boxes({1});
  EXPECT_EQ(ask(w, DLGE_STORE_EDIT_TEXT), 0);
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(DlgCalcWindow, OtherOperationsAskToStoreFirst) {
  HWND w = open(calc);
  ASSERT_TRUE(w);
  // Unchanged: nothing is asked and nothing stops.
  EXPECT_EQ(ask(w, DLGE_MAY_RUN), 0);
  EXPECT_EQ(ask(w, DLGE_STORE_EDIT_TEXT), 1);
  EXPECT_TRUE(test::message_boxes().empty());
  type(w, "Score := 4");
  // No stops the other operation; Yes stores and lets it go on, the
  // window staying open.
  test::answer_message_boxes({kNo});
  EXPECT_EQ(ask(w, DLGE_MAY_RUN), 1);
  EXPECT_EQ(nd_get_len(calc, DLGCALC_CODE_TAG), 0);
  test::answer_message_boxes({kYes});
  EXPECT_EQ(ask(w, DLGE_MAY_RUN), 0);
  EXPECT_GT(nd_get_len(calc, DLGCALC_CODE_TAG), 0);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(test::message_boxes().size(), 2u);
  // Stored, it is no longer changed: the next operation asks nothing.
  EXPECT_EQ(ask(w, DLGE_MAY_RUN), 0);
  EXPECT_EQ(test::message_boxes().size(), 2u);
  // Store-now stores a later change without asking.
  type(w, "Score := 5");
  EXPECT_EQ(ask(w, DLGE_STORE_EDIT_TEXT), 1);
  EXPECT_EQ(test::message_boxes().size(), 2u);
  // Event 50 closes the window; Cancel there goes on without storing.
  type(w, "Score := 6");
  test::answer_message_boxes({kCancel});
  EXPECT_EQ(ask(w, DLGE_MAY_CLOSE_CALCS), 0);
  EXPECT_FALSE(IsWindow(w));
  w = open(calc);
  EXPECT_EQ(text_of(w), "Score := 5");
}

TEST_F(DlgCalcWindow, ClosingThePieceEndsItsWindowsAsTheyCloseThemselves) {
  // One window holds a refused calculation (the node layer's snapshot of
  // its icon still kept), the other nothing typed.
  HWND refused = open(calc), plain = open(shown);
  ASSERT_TRUE(refused && plain);
  type(refused, "Score := (3");
  test::answer_message_boxes({kYes, 1});
  SendMessageA(refused, WM_CLOSE, 0, 0);
  ASSERT_TRUE(IsWindow(refused));
  ASSERT_EQ(dlgcalc_window_count(), 2);
  cl_close_current_piece(0);
  EXPECT_FALSE(IsWindow(refused));
  EXPECT_FALSE(IsWindow(plain));
  EXPECT_FALSE(wl_first_window_of_kind(DLGCALCW_DIALOG));
  // Ended, not only destroyed: the count and the font follow.
  EXPECT_EQ(dlgcalc_window_count(), 0);
  EXPECT_EQ(nd_get_len(calc, DLGCALC_CODE_TAG), 0);
}

TEST_F(DlgCalcWindow, ThePlaceIsKeptOnTheIconAtLeastAtTheMinimumSize) {
  // A stored place smaller than the minimum.
  const int16_t small[5] = {0, 40, 30, 100, 60};
  nd_put_block(calc, DLGCALCW_PLACE_TAG, small, sizeof small);
  HWND w = open(calc);
  ASSERT_TRUE(w);
  RECT r = dlg_item_rect_in_main(w);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, DLGCALCW_MIN_WIDTH);
  EXPECT_EQ(r.bottom - r.top, DLGCALCW_MIN_HEIGHT);
  // The editor fills the client area, its border hidden.
  RECT client{}, edit{};
  GetClientRect(w, &client);
  GetWindowRect(GetDlgItem(w, DLGCALCW_EDIT), &edit);
  EXPECT_EQ(edit.right - edit.left, client.right + 2);
  // Moved and resized by the author: kept on the icon.
  SetWindowPos(w, HWND{}, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  dlg_move_in_main(w, 120, 90);
  int16_t place[5] = {};
  ASSERT_EQ(nd_get_block(calc, DLGCALCW_PLACE_TAG, place, sizeof place), sizeof place);
  EXPECT_EQ(place[1], 120);
  EXPECT_EQ(place[2], 90);
  EXPECT_EQ(place[3] - place[1], 300);
  EXPECT_EQ(place[4] - place[2], 200);
  GetClientRect(w, &client);
  GetWindowRect(GetDlgItem(w, DLGCALCW_EDIT), &edit);
  EXPECT_EQ(edit.bottom - edit.top, client.bottom + 2);
  // A window that was never placed opens where it is asked to.
  HWND other = open(shown);
  ASSERT_TRUE(other);
  EXPECT_EQ(nd_get_len(shown, DLGCALCW_PLACE_TAG), 0);
}

// A settings file of the test's own for as long as it lives: tests running
// beside it write the shared one.
struct OwnSettings {
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("q5w-calcfont" + test_folder_suffix());
  OwnSettings() {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "program");
    test::set_windows_folder((home / "windows").string().c_str());
    test::set_program_path((home / "program" / "q5w32").string().c_str());
    ini_open();
  }
  ~OwnSettings() {
    ini_close();
    test::set_program_path(nullptr);
    test::set_windows_folder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
};

TEST_F(DlgCalcWindow, ASizeTheSettingsCannotHoldFallsBackToTheDefault) {
  OwnSettings settings;
  const struct {
    const char* stored;
    int size;
  } cases[] = {{"0", 8}, {"-12", 8}, {"1001", 8}, {"99999999999", 8}, {"1", 1}, {"72", 72}, {"1000", 1000}};
  for (const auto& c : cases) {
    ini_write_string("Preferences", "CalcSize", c.stored);
    int size = -1;
    EXPECT_EQ(dlgcalc_get_font(nullptr, 0, &size), c.size) << c.stored;
    EXPECT_EQ(size, c.size) << c.stored;
  }
}

TEST_F(DlgCalcWindow, TheFontIsReadFromTheSettingsAndGivenToEveryOpenWindow) {
  OwnSettings settings;
  dlgcalc_set_font("Courier New", 10);
  char name[40] = {};
  int size = 0;
  EXPECT_EQ(dlgcalc_get_font(name, sizeof name, &size), 10);
  EXPECT_STREQ(name, "Courier New");
  HWND a = open(calc), b = open(shown);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(dlgcalc_window_count(), 2);
  const LRESULT before = SendDlgItemMessageA(a, DLGCALCW_EDIT, WM_GETFONT, 0, 0);
  ASSERT_NE(before, 0);
  EXPECT_EQ(SendDlgItemMessageA(b, DLGCALCW_EDIT, WM_GETFONT, 0, 0), before);
  // Size 14 from the Text menu: both windows take the new font at once.
  dlgcalc_set_font(nullptr, 14);
  const LRESULT after = SendDlgItemMessageA(a, DLGCALCW_EDIT, WM_GETFONT, 0, 0);
  EXPECT_NE(after, before);
  EXPECT_EQ(SendDlgItemMessageA(b, DLGCALCW_EDIT, WM_GETFONT, 0, 0), after);
  LOGFONTA lf{};
  ASSERT_TRUE(GetObjectA(HFONT(static_cast<uint32_t>(after)), sizeof lf, &lf));
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  EXPECT_EQ(dlgcalc_get_font(nullptr, 0, nullptr), 14);
  // The window's text as another subsystem asks for it.
  type(a, "Score := 7");
  HGLOBAL text = dlgcalc_window_text(calc);
  ASSERT_TRUE(text);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "Score := 7");
  GlobalUnlock(text);
  GlobalFree(text);
  EXPECT_FALSE(dlgcalc_window_text(root));
  // Find and change searches what the window shows, cut to its buffer.
  char found[32] = "old", cut[6] = "";
  EXPECT_TRUE(calc_window_text(calc, found, sizeof found));
  EXPECT_STREQ(found, "Score := 7");
  EXPECT_TRUE(calc_window_text(calc, cut, sizeof cut));
  EXPECT_STREQ(cut, "Score");
  EXPECT_FALSE(calc_window_text(root, found, sizeof found));
  EXPECT_STREQ(found, "");
  dlg_close_modeless(a, IDCANCEL, 0);
  dlg_close_modeless(b, IDCANCEL, 0);
  EXPECT_EQ(dlgcalc_window_count(), 0);
}

TEST_F(DlgCalcWindow, CaptionsShowTheSmallIconOfTheWindow) {
  ASSERT_TRUE(ut_has_v4_shell());
  struct Case {
    int dialog, icon;
  };
  for (const Case& c : {Case{DLGCALCW_DIALOG, 32}, Case{DLGCALC_PROPERTIES_DIALOG, 32},
                        Case{DLGLINK2_DIALOG, 39}, Case{DLGIDESC_DIALOG, 43}}) {
    HWND w = dlg_open_modeless(c.dialog, static_cast<int32_t>(calc), nullptr, 0);
    ASSERT_TRUE(w) << c.dialog;
    const HICON want = LoadIconA(str_instance(), MAKEINTRESOURCE(static_cast<uintptr_t>(c.icon)));
    ASSERT_TRUE(want) << c.icon;
    EXPECT_EQ(static_cast<uint32_t>(SendMessageA(w, WM_GETICON, 0, 0)), want.v) << c.dialog;
    dlg_close_modeless(w, IDCANCEL, 0);
  }
}

}  // namespace
