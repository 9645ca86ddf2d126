// The area response pages of the Response properties dialog over a real
// piece: the position fields against the response's rectangle, the area
// dragged in the presentation window, the match list and its bits, objects
// chosen by clicking them, the button page's rules, the cursor, and the
// event page over a registry filled here.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dialog_piece_test.h"
#include "dialogs/dlgans.h"
#include "dialogs/dlgexpr.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgprint.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "dialogs/pending.h"
#include "display/button.h"
#include "display/cursfile.h"
#include "display/dispobj.h"
#include "engine/exobj.h"
#include "engine/exwind.h"
#include "expr/expr_piece_util.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "host/events.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "toolbox/tbarea.h"
#include "win/controls.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// SetUp registers bounds_kind under this kind and show_object adds its objects with it. The two
// must agree, or a press on an object would not be answered by the bounds test below.
constexpr int kObjectKind = 1;

// Display objects hit inside their bounds.
int32_t bounds_kind(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  // Right and bottom are outside: an object at {150, 100, 190, 130} is hit at (150, 100) and at
  // (189, 129), not at (190, 130). A hit message without arguments falls through to the default
  // answer.
  if (code == DM_HIT && a)
    return a->x >= o->bounds.left && a->x < o->bounds.right && a->y >= o->bounds.top &&
           a->y < o->bounds.bottom;
  return dobj_default_message(o, code, a);
}

// Tells TearDown that there are objects to erase. It is a global because show_object is static and
// has no fixture to write to.
bool g_objects_shown = false;

// Fixture for the area pages. SetUp makes a presentation window and an interaction icon; a test
// hangs response icons under it with response(), opens the dialog with open(), and drives it by
// the messages its controls or the presentation window would send. Results are read back from both
// sides, the icon's stored data and the dialog's items, because the tests are about the two
// agreeing.
struct DlgArea : dialog_test::DialogPieceTest {
  HWND stage{};
  IconId interaction = 0;

  // The presentation's object list lives as long as the program: made
  // before any test counts the memory blocks.
  static void SetUpTestSuite() { ex_display_object_count(); }

  void SetUp() override {
    dialog_test::DialogPieceTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this test
    // the lines below would run on a half-made piece.
    if (HasFatalFailure()) return;
    stage = CreateWindowExA(0, "DialogTestMain", "stage", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 320, 240, HWND(),
                            HMENU(), HINSTANCE(), nullptr);
    wnd_set_presentation_window(stage);
    // Registered before any object is added, so that presses in the stage are tested against the
    // objects' bounds.
    ex_set_object_kind_handler(kObjectKind, bounds_kind);
    interaction = add(root, ND_INTERACTION, "Ask");
    prn_lines_clear();
    // A null source empties the registry of test sources, so positions count from 0 again in each
    // test.
    event_add_test_source(nullptr);
    // The list of recorded calls outlives a test. Cleared here, it holds just the calls of the
    // running one.
    dlgbtn_open_calls().clear();
  }
  // Undoes SetUp from the outside in: dialogs a test left open close first, while the stage, the
  // objects and the icons they work on still exist, and the base class comes last.
  void TearDown() override {
    while (HWND w = wl_first_window_of_kind(DLGANS_DIALOG)) dlg_close_modeless(w, IDCANCEL, 0);
    if (g_objects_shown) ex_erase_all();
    g_objects_shown = false;
    ex_set_object_kind_handler(kObjectKind, nullptr);
    // Drops area tracking state that a test may have left, such as a press without its release.
    tb_area_reset();
    // The chooser a test installs is global and would answer in later tests too.
    dlgcurs_set_chooser(nullptr);
    event_add_test_source(nullptr);
    wnd_set_presentation_window(HWND());
    DestroyWindow(stage);
    DialogPieceTest::TearDown();
  }

  // Makes an icon in file 1 and links it as the parent's last child. Positions in the list count
  // from 1, so the end is the child count plus one.
  IconId add(IconId parent, int16_t type, const std::string& title) {
    const IconId icon = nd_create_icon(1, type, title.c_str(), 0);
    nd_link_at(icon, parent, ND_LIST_MAIN, nd_child_list_count(parent, ND_LIST_MAIN) + 1);
    return icon;
  }
  // Makes a response under the interaction. The attributes are reset first, so that the type and
  // the rectangle set afterwards stand. The default rectangle has its corner at (10, 20), 100 wide
  // and 50 high; most expected numbers below are worked out from it.
  IconId response(int16_t type, NdRect area = {10, 20, 110, 70}) {
    const IconId r = add(interaction, ND_MAP, "r");
    ans_reset_response_attrs(r, 0);
    ans_set_type(r, type);
    nd_set_response_rect(r, &area);
    return r;
  }
  static HWND open(IconId icon) {
    const POINT at{100, 80};
    return dlg_open_modeless(DLGANS_DIALOG, static_cast<int32_t>(icon), &at, 0);
  }
  static void click(HWND w, int item) { SendMessageA(GetDlgItem(w, item), BM_CLICK, 0, 0); }
  // Text beyond 511 bytes is lost here. The test of a long description asks for the text's length
  // instead.
  static std::string text_of(HWND w, int item) {
    char s[512] = "";
    dlg_get_item_text(w, item, s, sizeof s);
    return s;
  }
  static NdRect rect_of(IconId r) {
    NdRect a{};
    nd_get_response_rect(r, &a);
    return a;
  }
  // Tells whether the icon holds data under the tag; an expression kept for a field or a chosen
  // object shows up this way.
  static bool has_block(IconId icon, int16_t tag) { return nd_get_len(icon, tag) > 0; }
  // The author leaves a field: the edit control loses the focus.
  static void leave(HWND w, int item) {
    // Setting the text by dlg_set_item_text does not move the focus, so the notification is sent
    // by hand in the form Windows gives it: item and code in wParam, the control's window in
    // lParam.
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), EN_KILLFOCUS),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  // Windows sends no CBN_SELCHANGE for a selection made by the program, so it follows by hand. The
  // assertion leaves only this helper; the calling test goes on.
  static void choose(HWND w, int item, int32_t value) {
    ASSERT_TRUE(dlg_select_list_data(w, item, value)) << item << " " << value;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), CBN_SELCHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  // Selects the entry that carries the value, not the one at that position, and then sends the
  // code. When no entry carries the value the old selection stays and the notification still goes
  // out.
  static void list_notify(HWND w, int item, int32_t value, WORD code) {
    for (int i = 1; i <= dlg_list_count(w, item); ++i)
      if (dlg_get_list_data(w, item, i) == value) dlg_set_list_selection(w, item, i);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), code),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  // The values in the order shown, so a comparison checks the order of the entries as well as
  // their presence.
  static std::vector<int32_t> list_values(HWND w, int item) {
    std::vector<int32_t> v;
    for (int i = 1; i <= dlg_list_count(w, item); ++i) v.push_back(dlg_get_list_data(w, item, i));
    return v;
  }
  // A mouse event of the presentation window, as it reaches the dialog.
  void mouse(HWND w, UINT msg, int x, int y) {
    // The dialog gets the mouse messages in a private range laid out like the Windows one:
    // WM_LBUTTONDOWN lies 1 above WM_MOUSEMOVE and becomes the first private message plus 1,
    // WM_LBUTTONUP plus 2. wParam names the window the mouse was in.
    SendMessageA(w, WM_Q5_CHILD_MOUSE_FIRST + (msg - WM_MOUSEMOVE), static_cast<WPARAM>(stage.v),
                 MAKELPARAM(x, y));
  }
  // A display object of an icon in the presentation window.
  static void show_object(IconId icon, int number, ObjRect bounds) {
    DisplayObject o{};
    o.length = sizeof(DisplayObject);
    o.message = dobj_default_message;
    o.bounds = bounds;
    // Set before the assertion, so TearDown erases the objects even when adding this one fails.
    g_objects_shown = true;
    ASSERT_NE(ex_add_object(&o, kObjectKind, icon, number, 0, 1), 0u);
  }
  static bool file_changed() { return (nd_file_entry(1)->flags & ND_FILE_CHANGED) != 0; }
};

// Each case types one text into one field of a fresh response and compares the rectangle, the text
// shown afterwards and the computed flag. A position moves the whole rectangle; a size moves only
// its far edge, as long as there is room.
TEST_F(DlgArea, APositionFieldLeftStoresAPlainNumberIntoTheRectangle) {
  struct Case {
    // A field named independently of the page; dlgans_area_item turns it into the item of the page
    // that is open.
    int logical;
    const char* typed;
    NdRect stored;
    // What the field reads after it is left: the stored number, which may differ from the typed
    // one, or the expression unchanged.
    const char* shown;
    bool computed;
  };
  // X 30 with width 100 gives 30 to 130. Height 4 is raised to the minimum of 8, so the bottom is
  // 20 + 8 = 28. Y 1990 with height 50 would end at 2040, so the top goes back to 1950. Width
  // 99999 stops at the edge 2000, and 2000 - 10 leaves 1990. Leading blanks still make a plain
  // number, a trailing one does not.
  const Case cases[] = {
      {DLGANS_LOGICAL_X, "30", {30, 20, 130, 70}, "30", false},
      {DLGANS_LOGICAL_X, "  -20", {-20, 20, 80, 70}, "-20", false},
      {DLGANS_LOGICAL_Y, "5", {10, 5, 110, 55}, "5", false},
      {DLGANS_LOGICAL_WIDTH, "40", {10, 20, 50, 70}, "40", false},
      {DLGANS_LOGICAL_HEIGHT, "4", {10, 20, 110, 28}, "8", false},
      {DLGANS_LOGICAL_WIDTH, "-3", {10, 20, 18, 70}, "8", false},
      // Any number of digits: clamped to the edges' range with the size
      // kept, shown as stored.
      {DLGANS_LOGICAL_X, "123456789012345678901234567890", {1900, 20, 2000, 70}, "1900", false},
      {DLGANS_LOGICAL_X, "1990", {1900, 20, 2000, 70}, "1900", false},
      {DLGANS_LOGICAL_Y, "1990", {10, 1950, 110, 2000}, "1950", false},
      {DLGANS_LOGICAL_Y, "-99999", {10, -1000, 110, -950}, "-1000", false},
      {DLGANS_LOGICAL_WIDTH, "99999", {10, 20, 2000, 70}, "1990", false},
      // Expressions keep the rectangle and set the computed flag.
      {DLGANS_LOGICAL_X, "10+5", {10, 20, 110, 70}, "10+5", true},
      {DLGANS_LOGICAL_X, "-", {10, 20, 110, 70}, "-", true},
      {DLGANS_LOGICAL_X, "4 ", {10, 20, 110, 70}, "4 ", true},
  };
  // These three types have their own pages with their own items, yet must treat the fields alike.
  for (int16_t type : {ANS_HOT_SPOT, ANS_TARGET_AREA, ANS_BUTTON_RESPONSE}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(type) + " " + k.typed);
      const IconId r = response(type);
      HWND w = open(r);
      ASSERT_TRUE(w);
      const int item = dlgans_area_item(w, k.logical);
      ASSERT_NE(item, 0);
      EXPECT_EQ(text_of(w, dlgans_area_item(w, DLGANS_LOGICAL_WIDTH)), "100") << "shown at open";
      dlg_set_item_text(w, item, k.typed);
      leave(w, item);
      const NdRect a = rect_of(r);
      EXPECT_EQ(a.left, k.stored.left);
      EXPECT_EQ(a.top, k.stored.top);
      EXPECT_EQ(a.right, k.stored.right);
      EXPECT_EQ(a.bottom, k.stored.bottom);
      EXPECT_EQ(text_of(w, item), k.shown);
      EXPECT_EQ(nd_response_area_computed(r) != 0, k.computed);
      dlg_close_modeless(w, IDCANCEL, 0);
      // The next case starts from a new response, so no case sees the rectangle of another.
      nd_unlink_icon(r);
    }
  }
}

// Follows one response through three rounds of the dialog. What the first OK stored is what the
// second round opens with, so the steps can't be reordered.
TEST_F(DlgArea, OkKeepsAnExpressionAndCancelPutsTheRectangleBack) {
  const IconId r = response(ANS_HOT_SPOT);
  HWND w = open(r);
  // The fields are filled without being left: OK itself has to take over what they hold.
  dlg_set_item_text(w, DAI_HS_X, "10+5");
  dlg_set_item_text(w, DAI_HS_WIDTH, "40");
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(has_block(r, DLGANS_X_TAG)) << "the expression is kept";
  EXPECT_FALSE(has_block(r, DLGANS_WIDTH_TAG)) << "a plain number goes into the rectangle";
  // The left edge is still 10, because the X expression does not go into the rectangle, and 10 +
  // 40 gives 50.
  EXPECT_EQ(rect_of(r).right, 50);
  EXPECT_EQ(nd_response_area_computed(r), 1);

  // Back to plain numbers: the tag goes and the flag clears.
  w = open(r);
  EXPECT_EQ(text_of(w, DAI_HS_X), "10+5");
  dlg_set_item_text(w, DAI_HS_X, "12");
  click(w, IDOK);
  EXPECT_FALSE(has_block(r, DLGANS_X_TAG));
  EXPECT_EQ(nd_response_area_computed(r), 0);
  EXPECT_EQ(rect_of(r).left, 12);

  // A lone "-" is no number and does not compile: OK is refused.
  w = open(r);
  dlg_set_item_text(w, DAI_HS_Y, "-");
  click(w, IDOK);
  EXPECT_TRUE(IsWindow(w));
  dlg_set_item_text(w, DAI_HS_Y, "60");
  // Leaving the field writes the new top at once, before any OK. That is why Cancel has something
  // to put back.
  leave(w, DAI_HS_Y);
  EXPECT_EQ(rect_of(r).top, 60);
  click(w, IDCANCEL);
  EXPECT_EQ(rect_of(r).top, 20) << "Cancel puts the rectangle back";
}

// The drag is measured from the point pressed, not from the last move. Pressed at (50, 40) and
// moved to (60, 45), the area shifts by 10 and 5; released at (70, 50), it has shifted by 20 and
// 10 in all, from (10, 20) to (30, 30).
TEST_F(DlgArea, TheAreaDraggedInThePresentationShowsInTheFields) {
  const IconId r = response(ANS_HOT_SPOT);
  HWND w = open(r);
  // Moved from its middle.
  mouse(w, WM_LBUTTONDOWN, 50, 40);
  mouse(w, WM_MOUSEMOVE, 60, 45);
  EXPECT_EQ(rect_of(r).left, 20) << "the area follows the pointer";
  mouse(w, WM_LBUTTONUP, 70, 50);
  EXPECT_EQ(text_of(w, DAI_HS_X), "30");
  EXPECT_EQ(text_of(w, DAI_HS_Y), "30");
  EXPECT_EQ(text_of(w, DAI_HS_WIDTH), "100");
  // Resized from the corner handle, never below the minimum.
  mouse(w, WM_LBUTTONDOWN, 129, 79);
  mouse(w, WM_LBUTTONUP, 29, 79);
  EXPECT_EQ(text_of(w, DAI_HS_WIDTH), "8");
  EXPECT_EQ(text_of(w, DAI_HS_HEIGHT), "50");
  // A press outside the area moves nothing.
  mouse(w, WM_LBUTTONDOWN, 300, 200);
  mouse(w, WM_MOUSEMOVE, 310, 210);
  mouse(w, WM_LBUTTONUP, 310, 210);
  EXPECT_EQ(rect_of(r).left, 30);
  EXPECT_EQ(rect_of(r).top, 30);
}

// The starting rectangle is 5 by 4, below the minimum of 8, and touches the end of the range at
// 2000. There is no room to grow to the right or down, so the near edges have to give way: 2000 -
// 8 = 1992.
TEST_F(DlgArea, AtTheTopOfTheRangeTheAreaKeepsTheMinimumSize) {
  const IconId r = response(ANS_HOT_SPOT, NdRect{1995, 1996, 2000, 2000});
  HWND w = open(r);
  dlg_set_item_text(w, DAI_HS_WIDTH, "8");
  leave(w, DAI_HS_WIDTH);
  // Height 2 is raised to 8 first, and only then does the top move back from 1996 to 1992.
  dlg_set_item_text(w, DAI_HS_HEIGHT, "2");
  leave(w, DAI_HS_HEIGHT);
  NdRect a = rect_of(r);
  EXPECT_EQ(a.left, 1992);
  EXPECT_EQ(a.right, 2000);
  EXPECT_EQ(a.top, 1992);
  EXPECT_EQ(a.bottom, 2000);
  click(w, IDCANCEL);
  // The corner handle pulled back towards the edges' end does the same.
  w = open(r);
  // Cancel has brought back the 5 by 4 area, so (1999, 1999) is its corner again. Pulling it 19
  // back would turn the size negative; it ends at 8 with the far edges still at 2000.
  mouse(w, WM_LBUTTONDOWN, 1999, 1999);
  mouse(w, WM_LBUTTONUP, 1980, 1980);
  a = rect_of(r);
  EXPECT_EQ(a.right - a.left, 8);
  EXPECT_EQ(a.bottom - a.top, 8);
  EXPECT_EQ(a.right, 2000);
  EXPECT_EQ(text_of(w, DAI_HS_WIDTH), "8");
}

// The track must not outlive its dialog. If it did, the move and release sent to the second dialog
// would go on dragging the first response, or carry the second one along.
TEST_F(DlgArea, ATrackWithoutItsReleaseEndsWithTheDialog) {
  const IconId first = response(ANS_HOT_SPOT);
  const IconId second = response(ANS_HOT_SPOT, NdRect{200, 150, 240, 180});
  HWND w = open(first);
  mouse(w, WM_LBUTTONDOWN, 50, 40);
  mouse(w, WM_MOUSEMOVE, 60, 45);
  ASSERT_EQ(rect_of(first).left, 20);
  click(w, IDCANCEL);  // the button still held
  EXPECT_EQ(rect_of(first).left, 10) << "Cancel puts the area back";
  w = open(second);
  mouse(w, WM_MOUSEMOVE, 90, 85);
  mouse(w, WM_LBUTTONUP, 90, 85);
  EXPECT_EQ(rect_of(first).left, 10) << "the closed dialog's response stays as Cancel left it";
  EXPECT_EQ(rect_of(first).top, 20);
  EXPECT_EQ(rect_of(second).left, 200);
  EXPECT_EQ(text_of(w, DAI_HS_X), "200");
}

// A wider dialog: an X field and its Y field share the added width, the Y
// field and its column head moving right by the X field's share; a page's
// full-width field takes all of it; the cursor column beside the fields
// keeps to the page's right edge, clear of the grown Y fields.
TEST_F(DlgArea, AWiderDialogSharesTheWidthBetweenTheXAndYFields) {
  // The expected values are differences from the places before the resize, so the check does not
  // depend on the layout's absolute numbers, and items of pages other than the open one can be
  // measured too.
  const IconId r = response(ANS_HOT_SPOT);
  HWND w = open(r);
  ASSERT_TRUE(w);
  const int items[] = {DAI_HS_X_HEAD, DAI_HS_Y_HEAD, DAI_HS_WIDTH,       DAI_HS_HEIGHT, DAI_HS_X,
                       DAI_HS_Y,      DAI_PATTERN,   DAI_HS_CURSOR_HEAD, DAI_HS_CURSOR, DAI_HS_CHOOSE_CURSOR,
                       DAI_BT_CURSOR, DAI_HO_CURSOR};
  std::vector<RECT> before;
  for (int item : items) before.push_back(dlg_get_item_rect(w, item));
  RECT frame{};
  GetWindowRect(w, &frame);
  // 41 is odd on purpose for the check: the X fields take 41 / 2 = 20, the Y fields start 20
  // further right and take the remaining 21, so no pixel is lost.
  SetWindowPos(w, HWND{}, 0, 0, frame.right - frame.left + 41, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  struct Moved {
    // One pair for each entry of items, in the same order.
    int left, width;
  } const expected[] = {{0, 0},  {20, 0}, {0, 20}, {20, 21}, {0, 20}, {20, 21},
                        {0, 41}, {41, 0}, {41, 0}, {41, 0},  {41, 0}, {41, 0}};
  for (size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(items[i]);
    const RECT now = dlg_get_item_rect(w, items[i]);
    EXPECT_EQ(now.left - before[i].left, expected[i].left);
    EXPECT_EQ((now.right - now.left) - (before[i].right - before[i].left), expected[i].width);
    // Only the width grows, so no item may move up or down.
    EXPECT_EQ(now.top, before[i].top);
  }
  const RECT y_field = dlg_get_item_rect(w, DAI_HS_Y), cursor = dlg_get_item_rect(w, DAI_HS_CURSOR);
  EXPECT_LE(y_field.right, cursor.left) << "the Y field runs under the cursor picture";
}

// The list has three values: 1 for a single click, 2 for a double click and 3 for the cursor in
// the area. The first half checks how the two stored bits become a value, the second how a chosen
// value becomes bits and what else it changes.
TEST_F(DlgArea, TheMatchListFollowsTheTwoBitsBothWays) {
  for (int16_t type : {ANS_HOT_SPOT, ANS_HOT_OBJECT}) {
    SCOPED_TRACE(type);
    const int match = type == ANS_HOT_SPOT ? DAI_HS_MATCH : DAI_HO_MATCH;
    const int highlight = type == ANS_HOT_SPOT ? DAI_HS_HIGHLIGHT : DAI_HO_HIGHLIGHT;
    struct Shown {
      int double_click, in_area, value;
    };
    // With both bits set the double click wins, so {1, 1} shows 2 just as {1, 0} does.
    for (const Shown& s : {Shown{0, 0, 1}, Shown{1, 0, 2}, Shown{0, 1, 3}, Shown{1, 1, 2}}) {
      const IconId r = response(type);
      nd_set_attr(r, DLGANS_DOUBLE_CLICK, s.double_click);
      nd_set_attr(r, DLGANS_IN_AREA, s.in_area);
      HWND w = open(r);
      EXPECT_EQ(dlg_selected_list_data(w, match), s.value);
      dlg_close_modeless(w, IDCANCEL, 0);
      nd_unlink_icon(r);
    }
    const IconId r = response(type);
    // Highlight, judging and Continue are all on at the start, so that choosing value 3 has
    // something to turn off in each, and Cancel something to restore.
    nd_set_attr(r, DLGANS_HIGHLIGHT, 1);
    nd_set_attr(r, ANS_JUDGE, 1);
    nd_set_attr(r, ANS_BRANCHING, 2);  // Continue
    HWND w = open(r);
    EXPECT_EQ(list_values(w, DAI_BRANCH), (std::vector<int32_t>{0, 2, 1}));
    choose(w, match, 2);
    EXPECT_EQ(nd_get_attr(r, DLGANS_DOUBLE_CLICK), 1);
    EXPECT_EQ(nd_get_attr(r, DLGANS_IN_AREA), 0);
    // The cursor in the area excludes the other settings: highlight and judging are cleared and
    // disabled, and the branch list loses the value 2. As 2 was the one in use, the branching
    // falls back to 0.
    choose(w, match, 3);
    EXPECT_EQ(nd_get_attr(r, DLGANS_DOUBLE_CLICK), 0);
    EXPECT_EQ(nd_get_attr(r, DLGANS_IN_AREA), 1);
    EXPECT_EQ(nd_get_attr(r, DLGANS_HIGHLIGHT), 0);
    EXPECT_FALSE(dlg_button_checked(w, highlight));
    EXPECT_FALSE(dlg_item_enabled(w, highlight));
    EXPECT_EQ(nd_get_attr(r, ANS_JUDGE), 0) << "Not Judged";
    EXPECT_FALSE(dlg_item_enabled(w, DAI_STATUS));
    EXPECT_EQ(list_values(w, DAI_BRANCH), (std::vector<int32_t>{0, 1})) << "no Continue after Cursor in Area";
    EXPECT_EQ(nd_get_attr(r, ANS_BRANCHING), 0);
    // Going back to a single click enables the items and returns the third branch choice.
    choose(w, match, 1);
    EXPECT_EQ(nd_get_attr(r, DLGANS_IN_AREA), 0);
    EXPECT_TRUE(dlg_item_enabled(w, highlight));
    EXPECT_TRUE(dlg_item_enabled(w, DAI_STATUS));
    EXPECT_EQ(list_values(w, DAI_BRANCH), (std::vector<int32_t>{0, 2, 1}));
    click(w, IDCANCEL);
    EXPECT_EQ(nd_get_attr(r, DLGANS_HIGHLIGHT), 1) << "Cancel gives the settings back";
    EXPECT_EQ(nd_get_attr(r, ANS_JUDGE), 1);
  }
}

TEST_F(DlgArea, ClickingAnObjectMakesItTheTargetAndItsDisplayMovable) {
  const IconId picture = add(root, ND_DISPLAY, "Picture");
  nd_set_attr(picture, DLGANS_MOVABLE, 0);
  show_object(picture, 2, ObjRect{150, 100, 190, 130});
  const IconId r = response(ANS_TARGET_AREA);
  HWND w = open(r);
  EXPECT_EQ(text_of(w, DAI_TA_INSTRUCTION), " Select a target object");
  EXPECT_EQ(text_of(w, DAI_TA_OBJECT), "");
  // The flag was set by building the piece. Cleared here, it can only come back through the click
  // below.
  nd_file_entry(1)->flags &= static_cast<uint8_t>(~ND_FILE_CHANGED);
  // A press on nothing changes nothing.
  mouse(w, WM_LBUTTONDOWN, 300, 220);
  EXPECT_FALSE(has_block(r, DLGANS_TARGET_TAG));
  // Inside the object's bounds, 150 to 190 across and 100 to 130 down.
  mouse(w, WM_LBUTTONDOWN, 160, 110);
  EXPECT_EQ(nd_get_attr(picture, DLGANS_MOVABLE), 1);
  EXPECT_TRUE(file_changed()) << "the display's icon is marked changed";
  // The target is kept as two 16-bit numbers, low byte first: the display icon's number, then the
  // number of the object within it, here 2.
  uint8_t pair[4] = {};
  ASSERT_EQ(nd_get_block(r, DLGANS_TARGET_TAG, pair, 4), 4);
  EXPECT_EQ(pair[0] | pair[1] << 8, nd_id_number(picture));
  EXPECT_EQ(pair[2] | pair[3] << 8, 2);
  EXPECT_EQ(text_of(w, DAI_TA_INSTRUCTION), " Drag object to the target position");
  EXPECT_EQ(text_of(w, DAI_TA_OBJECT), "Picture");
  // Accept Any Object hides the instruction and empties the target's title.
  click(w, DAI_TA_ANY);
  // An item is hidden by moving it to the left of the dialog, so a negative left edge means it is
  // not shown.
  EXPECT_LT(dlg_get_item_rect(w, DAI_TA_INSTRUCTION).left, 0);
  EXPECT_EQ(text_of(w, DAI_TA_OBJECT), "");
  // Cancel puts the response back; the display stays movable and changed.
  click(w, IDCANCEL);
  EXPECT_FALSE(has_block(r, DLGANS_TARGET_TAG));
  EXPECT_EQ(nd_get_attr(picture, DLGANS_MOVABLE), 1);
}

// The press alone copies the object's bounds into the response's rectangle and shows its title; OK
// then has to leave the object's number, 3, in the stored pair.
TEST_F(DlgArea, ClickingAnObjectMakesItTheHotObjectWithItsRectangle) {
  const IconId picture = add(root, ND_DISPLAY, "Door");
  show_object(picture, 3, ObjRect{40, 50, 90, 120});
  const IconId r = response(ANS_HOT_OBJECT);
  HWND w = open(r);
  EXPECT_EQ(text_of(w, DAI_HO_INSTRUCTION), " Click an object to make it the hot object");
  mouse(w, WM_LBUTTONDOWN, 45, 60);
  const NdRect a = rect_of(r);
  EXPECT_EQ(a.left, 40);
  EXPECT_EQ(a.top, 50);
  EXPECT_EQ(a.right, 90);
  EXPECT_EQ(a.bottom, 120);
  EXPECT_EQ(text_of(w, DAI_HO_OBJECT), "Door");
  click(w, IDOK);
  uint8_t pair[4] = {};
  ASSERT_EQ(nd_get_block(r, DLGANS_HOT_OBJECT_TAG, pair, 4), 4);
  EXPECT_EQ(pair[2] | pair[3] << 8, 3);
}

TEST_F(DlgArea, TheButtonPageOpensTheButtonsDialogAndCancelGivesBackAButton) {
  const IconId r = response(ANS_BUTTON_RESPONSE);
  HWND w = open(r);
  // A left edge of 0 or more means that the item belongs to the page shown.
  EXPECT_GE(dlg_get_item_rect(w, DAI_BUTTONS).left, 0);
  click(w, DAI_BUTTONS);
  // The button's dialog records the icon it was opened for, so one click must leave exactly one
  // entry, this response.
  EXPECT_EQ(dlgbtn_open_calls(), (std::vector<IconId>{r}));
  // The button is deleted meanwhile: Cancel leaves the standard one.
  btn_set_icon_button(r, btn_make_id(1, 77));
  ASSERT_EQ(btn_icon_button_id(r), btn_make_id(1, 77));
  click(w, IDCANCEL);
  EXPECT_EQ(btn_icon_button_id(r), btn_make_id(1, 0)) << "the standard button";
}

TEST_F(DlgArea, TheCursorButtonMakesTheChosenCursorTheResponses) {
  std::vector<uint8_t> bits(256, 7);
  uint32_t length = static_cast<uint32_t>(bits.size());
  HGLOBAL item = curs_make_item(0, 0, 32, 32, 1, bits.data(), &length);
  ASSERT_TRUE(item);
  // Static because the chooser is a lambda without captures, which can read only variables of
  // static storage. It is assigned anew below on each run.
  static CursorRef s_chosen;
  s_chosen = curs_import(1, static_cast<const uint8_t*>(mem_lock(item)), length);
  mem_unlock(item);
  mem_free(item);
  const IconId r = response(ANS_HOT_SPOT);
  HWND w = open(r);
  // No chooser is installed yet, which counts as a cancelled choice.
  click(w, DAI_HS_CHOOSE_CURSOR);
  EXPECT_FALSE(curs_same_ref(curs_icon_ref(r), s_chosen)) << "a cancelled choice keeps the cursor";
  dlgcurs_set_chooser([](int, CursorRef, CursorRef* out) {
    *out = s_chosen;
    return 1;
  });
  click(w, DAI_HS_CHOOSE_CURSOR);
  EXPECT_TRUE(curs_same_ref(curs_icon_ref(r), s_chosen));
  // One use belongs to the import above and one to the response. Cancel must give back only the
  // second, leaving 1.
  EXPECT_EQ(curs_use_count(s_chosen.kind, s_chosen.value), 2);
  click(w, IDCANCEL);
  EXPECT_EQ(curs_use_count(s_chosen.kind, s_chosen.value), 1) << "Cancel gives the use back";
}

// Prints a response of each case and looks for whole lines, so the indent, the capital letter and
// the full stop all count.
TEST_F(DlgArea, PrintingTheAreaPagesGivesTheMatchWithItsWord) {
  struct Case {
    int16_t type;
    int double_click, in_area;
    std::string line;
  };
  // The 15 blanks that the match and highlight lines are indented by.
  const std::string in(15, ' ');
  const Case cases[] = {
      {ANS_HOT_SPOT, 0, 0, in + "Match: single-click."},
      {ANS_HOT_SPOT, 0, 1, in + "Match: cursor in area."},
      {ANS_HOT_OBJECT, 1, 0, in + "Match: Double-click."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    prn_lines_clear();
    const IconId r = response(k.type);
    nd_set_attr(r, DLGANS_DOUBLE_CLICK, k.double_click);
    nd_set_attr(r, DLGANS_IN_AREA, k.in_area);
    nd_set_attr(r, DLGANS_HIGHLIGHT, 1);
    // Printing works without a dialog window, so the event is made with an empty one. The
    // print-table event must come first: it fills e.data, which dlg_print_icon then reads.
    DialogEvent e = dlg_make_event(DLGANS_DIALOG, HWND{}, static_cast<int32_t>(r));
    dlg_dispatch_event(DLGE_PRINT_TABLE, &e);
    ASSERT_TRUE(e.data);
    dlg_print_icon(&e, e.data);
    const auto& lines = prn_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), k.line), lines.end());
    // The two pages word this line differently: the hot object's ends in a full stop.
    const std::string highlight = k.type == ANS_HOT_SPOT ? "Highlight on match" : "Highlight on match.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), in + highlight), lines.end());
  }
}

// An event source made in the test: its name and its event table.
struct FakeSource {
  // Must stay the first member. A VokInterface pointer is this object's own address cast, and a
  // caller looks for the table of operations at its very start.
  const VokOp* ops;
  // Starts with the one reference the test holds. Reaching 1 again shows that whoever took the
  // source has released it.
  uint32_t refs = 1;
  std::string name, table;
  static FakeSource* of(VokInterface* self) { return reinterpret_cast<FakeSource*>(self); }
  // Hands out itself for whatever interface is asked for and counts a reference for it, which the
  // caller must release.
  static VokResult query(VokInterface* self, const VokIID*, VokInterface** out) {
    ++of(self)->refs;
    *out = self;
    return VOK_OK;
  }
  static uint32_t add_ref(VokInterface* self) { return ++of(self)->refs; }
  // Deletes nothing at 0, since the sources are members of a fixture or locals of a test.
  static uint32_t release(VokInterface* self) { return --of(self)->refs; }
  // snprintf ends the text inside the caller's buffer, so a longer table arrives cut to size - 1
  // characters.
  static VokResult table_of(VokInterface* self, char* buffer, uint32_t size) {
    std::snprintf(buffer, size, "%s", of(self)->table.c_str());
    return VOK_OK;
  }
  static VokResult name_of(VokInterface* self, char* buffer, uint32_t size) {
    std::snprintf(buffer, size, "%s", of(self)->name.c_str());
    return VOK_OK;
  }
  // The order is the interface's layout: query, add_ref, release, two operations that both answer
  // with the table, and the name. A caller finds an operation by its place, so entries can't be
  // moved.
  static const VokOp* op_table() {
    static const VokOp t[] = {reinterpret_cast<VokOp>(query),
                              reinterpret_cast<VokOp>(add_ref),
                              reinterpret_cast<VokOp>(release),
                              reinterpret_cast<VokOp>(table_of),
                              reinterpret_cast<VokOp>(table_of),
                              reinterpret_cast<VokOp>(name_of),
                              nullptr};
    return t;
  }
  FakeSource(std::string n, std::string t) : ops(op_table()), name(std::move(n)), table(std::move(t)) {}
  VokInterface* face() { return reinterpret_cast<VokInterface*>(this); }
};

// Fixture for the event page: two sources are registered, and the dialog is open on an event
// response when a test begins. a and b are the sources' positions in the registry, which follow
// the order they are added in, and the same numbers serve as the list entries' values.
struct DlgEventPage : DlgArea {
  IconId r = 0;
  HWND w{};
  const int a = 0, b = 1;
  // One event to a line, with its description after the two dashes. A line starting with a slash
  // is a hidden event that still takes a number: Started is 0, Internal 1 and Ended 2.
  FakeSource player{"Player",
                    "Started -- Sent when it starts.\n/Internal\nEnded integer at -- Sent when it ends.\n"};
  FakeSource viewer{"Viewer", "Clicked integer x -- A click.\n"};
  void SetUp() override {
    DlgArea::SetUp();
    // Added after the base SetUp, which empties the registry, and before open(), so that the page
    // lists them.
    event_add_test_source(player.face());
    event_add_test_source(viewer.face());
    r = response(ANS_EVENT);
    w = open(r);
    ASSERT_TRUE(w);
  }
  // The counts are read after the base class has closed the dialogs and emptied the registry. A
  // count above 1 then means a reference was taken and not given back.
  void TearDown() override {
    DlgArea::TearDown();
    EXPECT_EQ(player.refs, 1u);
    EXPECT_EQ(viewer.refs, 1u);
  }
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // Pixels of a sender entry drawn as the list draws it, other than the
  // list's background.
  int marked_pixels(UINT entry) {
    HDC screen = GetDC(HWND());
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context: a fresh memory context holds a one-pixel monochrome bitmap,
    // and one compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 24);
    ReleaseDC(HWND(), screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_LISTBOX;
    d.CtlID = DAI_EV_SENDERS;
    d.itemID = entry;
    d.itemAction = ODA_DRAWENTIRE;
    d.hwndItem = GetDlgItem(w, DAI_EV_SENDERS);
    d.hDC = dc;
    d.rcItem = RECT{0, 0, 200, 24};
    dlg_draw_owner_item(w, &d);
    const COLORREF back = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    int marked = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 200; ++x) marked += (GetPixel(dc, x, y) & 0xFFFFFF) != back;
    // The bitmap must be out of the context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return marked;
  }
  // Windows updates the key state a program sees as it takes the key messages from the queue. The
  // pump before the notification makes Alt count as down, and the one after it keeps Alt from
  // leaking into the next call.
  void double_click(int item, int32_t value, bool alt) {
    if (alt) test::key_event(VK_MENU, true);
    pump();
    list_notify(w, item, value, LBN_DBLCLK);
    if (alt) test::key_event(VK_MENU, false);
    pump();
  }
  // Positions count from 1 while senders count from 0, so sender 0 is at position 1.
  std::string sender_text(int position) {
    char s[512] = "";
    dlg_get_list_text(w, DAI_EV_SENDERS, position, s, sizeof s);
    return s;
  }
};

TEST_F(DlgEventPage, ListsSendersAndTheirShownEventsWithTheDescription) {
  EXPECT_EQ(text_of(w, DAI_EV_INSTRUCTION), " Double-click a sender or event to turn it on");
  EXPECT_EQ(list_values(w, DAI_EV_SENDERS), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(sender_text(1), "Morx Player");
  EXPECT_EQ(dlg_list_count(w, DAI_EV_EVENTS), 0) << "no sender selected";
  list_notify(w, DAI_EV_SENDERS, a, LBN_SELCHANGE);
  // The hidden event 1 is left out but keeps its number, so the values are 0 and 2, not 0 and 1.
  EXPECT_EQ(list_values(w, DAI_EV_EVENTS), (std::vector<int32_t>{0, 2})) << "hidden events never appear";
  list_notify(w, DAI_EV_EVENTS, 2, LBN_SELCHANGE);
  EXPECT_EQ(text_of(w, DAI_EV_DESCRIPTION), "Sent when it ends.");
  // The same sender again keeps the event list (and its selection).
  list_notify(w, DAI_EV_SENDERS, a, LBN_SELCHANGE);
  // Filling the list anew would have lost the selection, so finding event 2 still selected shows
  // it was left alone.
  EXPECT_EQ(dlg_get_list_data(w, DAI_EV_EVENTS, dlg_get_list_selection(w, DAI_EV_EVENTS)), 2);
  list_notify(w, DAI_EV_SENDERS, b, LBN_SELCHANGE);
  EXPECT_EQ(list_values(w, DAI_EV_EVENTS), (std::vector<int32_t>{0}));
  // Changing the sender drops the selected event, and its description with it.
  EXPECT_EQ(text_of(w, DAI_EV_DESCRIPTION), "");
}

// A taller dialog: the event page's lists share the added height and the
// page's last items stay inside the tab strip, which grows with them.
TEST_F(DlgEventPage, ATallerDialogKeepsThePageInsideTheTabStrip) {
  const RECT senders = dlg_get_item_rect(w, DAI_EV_SENDERS), events = dlg_get_item_rect(w, DAI_EV_EVENTS);
  RECT frame{};
  GetWindowRect(w, &frame);
  SetWindowPos(w, HWND{}, 0, 0, frame.right - frame.left, frame.bottom - frame.top + 60,
               SWP_NOMOVE | SWP_NOZORDER);
  // Read after the resize, as the items are held against the strip's new size.
  const RECT tab = dlg_get_item_rect(w, DLG_TAB_ITEM);
  // Neither list may take all of the 60 added: each lower edge has to come down by more than 10.
  EXPECT_GT(dlg_get_item_rect(w, DAI_EV_SENDERS).bottom - senders.bottom, 10);
  EXPECT_GT(dlg_get_item_rect(w, DAI_EV_EVENTS).bottom - events.bottom, 10);
  for (int item : {DAI_EV_DESCRIPTION, DAI_EV_OPTIONS, DAI_EV_SUSPEND}) {
    SCOPED_TRACE(item);
    EXPECT_LT(dlg_get_item_rect(w, item).bottom, tab.bottom) << "below the tab strip's frame";
  }
}

// The pairs turned on are the response's chosen events, kept by the
// source's name: what the running piece's Event response judges by.
TEST_F(DlgEventPage, DoubleClicksTurnPairsOverWithAltForEveryOne) {
  list_notify(w, DAI_EV_SENDERS, a, LBN_SELCHANGE);
  // The sender's name already leaves pixels, so the check mark can only be seen as an increase
  // over this count.
  const int unmarked = marked_pixels(0);
  double_click(DAI_EV_SENDERS, a, false);
  EXPECT_TRUE(eevt_response_listens(r, a, EEVT_EVERY_EVENT));
  EXPECT_FALSE(eevt_response_listens(r, b, EEVT_EVERY_EVENT));
  EXPECT_GT(marked_pixels(0), unmarked) << "its check mark";
  // With Alt, every sender takes the opposite of the clicked one's state.
  eevt_response_set(r, b, EEVT_EVERY_EVENT, 0);
  // The clicked sender is on, so with Alt all go off; the next double click finds it off and turns
  // all on, the second sender included.
  double_click(DAI_EV_SENDERS, a, true);
  EXPECT_FALSE(eevt_response_listens(r, a, EEVT_EVERY_EVENT));
  EXPECT_FALSE(eevt_response_listens(r, b, EEVT_EVERY_EVENT));
  double_click(DAI_EV_SENDERS, a, true);
  EXPECT_TRUE(eevt_response_listens(r, a, EEVT_EVERY_EVENT));
  EXPECT_TRUE(eevt_response_listens(r, b, EEVT_EVERY_EVENT));
  // Events: one, or with Alt every event of the sender.
  double_click(DAI_EV_EVENTS, 2, false);
  // Turning on a sender's entry does not choose its single events, and event 0 stays off when
  // event 2 goes on.
  EXPECT_TRUE(eevt_response_listens(r, a, 2));
  EXPECT_FALSE(eevt_response_listens(r, a, 0));
  // Names are compared without regard to case.
  EXPECT_TRUE(event_is_selected(r, "morx player", "ENDED"));
  EXPECT_FALSE(event_is_selected(r, "Morx Viewer", "Ended"));
  double_click(DAI_EV_EVENTS, 0, true);
  // Event 0 was off, so Alt turns on all three, the hidden event 1 among them.
  for (int e = 0; e < 3; ++e) EXPECT_TRUE(eevt_response_listens(r, a, e)) << e;
  click(w, DAI_EV_SUSPEND);
  EXPECT_EQ(nd_get_attr(r, DLGANS_SUSPEND), 1);
}

TEST_F(DlgEventPage, ASenderGoneWhileThePageIsOpenTogglesNothing) {
  list_notify(w, DAI_EV_SENDERS, b, LBN_SELCHANGE);
  // Only the first source goes back in, so the page still lists a second entry with no source
  // behind it.
  event_add_test_source(nullptr);
  event_add_test_source(player.face());
  double_click(DAI_EV_SENDERS, b, false);
  double_click(DAI_EV_EVENTS, 0, true);
  EXPECT_FALSE(event_is_selected(r, "Morx Viewer", "Clicked"));
  EXPECT_EQ(nd_get_len(r, 77), 0) << "nothing written";
  list_notify(w, DAI_EV_EVENTS, 0, LBN_SELCHANGE);
  EXPECT_EQ(text_of(w, DAI_EV_DESCRIPTION), "");
  // The entries are drawn from the sources: a name for the one still
  // there, only the background for the gone one.
  EXPECT_GT(marked_pixels(0), 0);
  EXPECT_EQ(marked_pixels(1), 0);
}

TEST_F(DlgEventPage, ChoicesStayWithTheirSourceWhenPositionsChange) {
  // A local, gone before TearDown runs. The test has to close the dialog and empty the registry
  // itself, or a reference to a dead object would remain.
  FakeSource recorder{"Recorder", "Saved\n"};
  event_add_test_source(recorder.face());
  eevt_response_set(r, a, EEVT_EVERY_EVENT, 1);
  eevt_response_set(r, b, EEVT_EVERY_EVENT, 1);
  // Position 2 is the third source added, the recorder; here a single event is chosen, for the
  // other two the sender's entry.
  eevt_response_set(r, 2, 0, 1);
  event_add_test_source(nullptr);
  event_add_test_source(viewer.face());
  event_add_test_source(recorder.face());
  // Viewer and Recorder moved up one position, their choices with them.
  EXPECT_TRUE(eevt_response_listens(r, 0, EEVT_EVERY_EVENT));
  // The viewer was chosen by its entry only, so its event 0 must not appear chosen after the move.
  EXPECT_FALSE(eevt_response_listens(r, 0, 0));
  EXPECT_TRUE(eevt_response_listens(r, 1, 0));
  EXPECT_FALSE(eevt_response_listens(r, 2, 0));
  EXPECT_TRUE(event_is_selected(r, "Morx Recorder", "Saved"));
  dlg_close_modeless(w, IDCANCEL, 0);
  event_add_test_source(nullptr);
  EXPECT_EQ(recorder.refs, 1u);
}

TEST_F(DlgEventPage, CancelTurnsThePairsBackAndOkKeepsThem) {
  const IconId other = response(ANS_EVENT);
  eevt_response_set(other, a, 0, 1);
  eevt_response_set(r, b, 0, 1);
  // The pairs were set after the dialog had opened. The rest of the test counts on this close
  // leaving them in place, so that the reopened dialog takes them as the state its Cancel button
  // returns to.
  dlg_close_modeless(w, IDCANCEL, 0);
  w = open(r);
  list_notify(w, DAI_EV_SENDERS, a, LBN_SELCHANGE);
  // The first sender is off, so Alt turns every sender on. Then event 2 of the first goes on, and
  // event 0 of the second, chosen before the opening, goes off. Cancel has to undo all of it.
  double_click(DAI_EV_SENDERS, a, true);
  double_click(DAI_EV_EVENTS, 2, false);
  list_notify(w, DAI_EV_SENDERS, b, LBN_SELCHANGE);
  double_click(DAI_EV_EVENTS, 0, false);
  ASSERT_TRUE(eevt_response_listens(r, a, EEVT_EVERY_EVENT));
  ASSERT_FALSE(eevt_response_listens(r, b, 0));
  click(w, IDCANCEL);
  EXPECT_FALSE(eevt_response_listens(r, a, EEVT_EVERY_EVENT));
  EXPECT_TRUE(eevt_response_listens(r, b, EEVT_EVERY_EVENT)) << "its entry holds its chosen event";
  EXPECT_FALSE(eevt_response_listens(r, a, 2));
  EXPECT_TRUE(eevt_response_listens(r, b, 0));
  EXPECT_TRUE(eevt_response_listens(other, a, 0)) << "another response's pairs are its own";
  w = open(r);
  list_notify(w, DAI_EV_SENDERS, a, LBN_SELCHANGE);
  double_click(DAI_EV_SENDERS, a, false);
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(eevt_response_listens(r, a, EEVT_EVERY_EVENT));
  // The dialog opens on what OK stored, so its Cancel goes back to that and not to the state
  // before the OK.
  w = open(r);
  click(w, IDCANCEL);
  EXPECT_TRUE(eevt_response_listens(r, a, EEVT_EVERY_EVENT)) << "a Cancel later keeps what OK stored";
}

TEST_F(DlgEventPage, LongNamesAreCutAtAWholeCharacter) {
  FakeSource wordy{std::string(300, 'n'), "Said -- " + std::string(5000, 'd') + "\n"};
  event_add_test_source(wordy.face());
  dlg_close_modeless(w, IDCANCEL, 0);
  w = open(r);
  // The five characters of the prefix and 250 of the name make 255, which with the end mark fill
  // 256 bytes.
  EXPECT_EQ(sender_text(3), "Morx " + std::string(250, 'n'));
  list_notify(w, DAI_EV_SENDERS, 2, LBN_SELCHANGE);
  list_notify(w, DAI_EV_EVENTS, 0, LBN_SELCHANGE);
  // 5000 characters are cut to 4095, one less than 4096 for the end mark.
  EXPECT_EQ(dlg_get_item_text_length(w, DAI_EV_DESCRIPTION), 4095);
  dlg_close_modeless(w, IDCANCEL, 0);
  event_add_test_source(nullptr);
  EXPECT_EQ(wordy.refs, 1u);
}

}  // namespace

namespace {

// Full-width digits are a number in the double-byte mode only; a name cut
// at its buffer keeps its last double-byte character whole or drops it.
TEST(DlgAnsDoubleByte, FullWidthDigitsAndWholeCharacterCuts) {
  const std::string forty = "\x82\x53\x82\x4F";  // full-width "40"
  int32_t v = 0;
  str_init_text("E");
  // The same bytes are refused while the text mode is the single-byte one.
  EXPECT_FALSE(dlgans_parse_area_number(forty.c_str(), &v));
  // The code page is set before the text mode is initialised, both here and when they are put
  // back.
  win::test::set_code_page(932);
  str_init_text("J");
  ASSERT_TRUE(dlgans_parse_area_number(forty.c_str(), &v));
  EXPECT_EQ(v, 40);
  // A plain minus sign and a plain digit may stand beside full-width ones in one number: minus,
  // 40, then 1 gives -401.
  EXPECT_TRUE(dlgans_parse_area_number(("-" + forty + "1").c_str(), &v));
  EXPECT_EQ(v, -401);
  EXPECT_FALSE(dlgans_parse_area_number("\x82\x60", &v)) << "a full-width letter";
  // Code page and text mode are global, so they are put back for the tests that follow.
  win::test::set_code_page(1252);
  str_init_text("E");
}

TEST_F(DlgEventPage, NamesCutAtTheBufferKeepDoubleByteCharactersWhole) {
  win::test::set_code_page(932);
  str_init_text("J");
  // The name is 249 single bytes and one character of two. With the prefix that is 5 + 249 + 2 =
  // 256 bytes, one more than the 255 that fit. A cut at 255 would keep half the character, so it
  // is dropped whole and 254 bytes remain.
  FakeSource wide{std::string(249, 'n') + "\x88\x9F", ""};
  event_add_test_source(wide.face());
  // The dialog from SetUp was filled before the mode changed and the source was added, so the page
  // is opened again.
  dlg_close_modeless(w, IDCANCEL, 0);
  w = open(r);
  EXPECT_EQ(sender_text(3), "Morx " + std::string(249, 'n')) << "no half character";
  dlg_close_modeless(w, IDCANCEL, 0);
  event_add_test_source(nullptr);
  win::test::set_code_page(1252);
  str_init_text("E");
}

}  // namespace
