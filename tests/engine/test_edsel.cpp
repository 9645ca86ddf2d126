// The selection for editing in the paused presentation: a response's
// editing outline shown, taken down again by another selection, an
// interaction outlining its active area responses and the listed perpetual
// ones, the handles of the outline once the author's tool selects it, and
// the responses brought up to date by the author's edit notices (added,
// retyped, deleted) and by pause and resume; the Response dialog over the
// paused presentation, its fields and the shown area kept in step.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/dlgans.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/button.h"
#include "display/screen_w.h"
#include "display_test_util.h"
#include "engine/exbutton.h"
#include "engine/excurs.h"
#include "engine/exedsel.h"
#include "engine/exeval.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "input_test_util.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/ndhooks.h"
#include "toolbox/tbarea.h"
#include "toolbox/tbedit.h"

namespace {

using engine_test::InputTest;

struct EditSelection : InputTest {
  IconId quiz = 0;
  void SetUp() override {
    InputTest::SetUp();
    quiz = add(root(), ND_INTERACTION, "quiz");
  }
  void TearDown() override {
    ex_select_for_editing(0, 0);
    ex_stop();
    InputTest::TearDown();
  }
  IconId area(int16_t type, const char* title, NdRect r) {
    const IconId a = response(quiz, type, title);
    nd_set_attr(a, RO_BRANCH, 0);
    nd_set_response_rect(a, &r);
    return a;
  }
  // Black pixels in a 7 by 7 box around a point.
  static int black_near(const engine_test::Pixels& p, int x, int y) {
    int n = 0;
    for (int j = y - 3; j <= y + 3; ++j)
      for (int i = x - 3; i <= x + 3; ++i) n += p.at(i, j) == 0;
    return n;
  }
};

TEST_F(EditSelection, AResponseShowsItsOutlineUntilAnotherSelection) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  const IconId drop = area(ANS_TARGET_AREA, "drop", {160, 40, 260, 100});
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  EXPECT_FALSE(ex_object_exists(spot, 1)) << "no outline while nothing is selected";

  ex_select_for_editing(3, spot);
  EXPECT_TRUE(ex_object_exists(spot, 1));
  EXPECT_FALSE(ex_object_exists(drop, 1));
  EXPECT_EQ(ex_selected_kind(), 3);
  EXPECT_EQ(ex_selected_icon(), spot);
  const int before = ex_display_object_count();
  ex_select_for_editing(3, spot);
  EXPECT_EQ(ex_display_object_count(), before) << "the same selection again adds nothing";

  ex_select_for_editing(3, drop);
  EXPECT_FALSE(ex_object_exists(spot, 1)) << "the old outline is taken down";
  EXPECT_TRUE(ex_object_exists(drop, 1));

  ex_select_for_editing(3, quiz);
  EXPECT_TRUE(ex_object_exists(spot, 1));
  EXPECT_TRUE(ex_object_exists(drop, 1));

  ex_select_for_editing(0, quiz);
  EXPECT_EQ(ex_selected_icon(), 0u);
  EXPECT_FALSE(ex_object_exists(spot, 1));
  EXPECT_FALSE(ex_object_exists(drop, 1));
}

TEST_F(EditSelection, TheSelectedOutlineDrawsItsHandles) {
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_select_for_editing(3, spot);
  ex_flush_pending_update();
  const int plain = black_near(engine_test::stage_pixels(stage), 140, 100);
  DisplayObject* o = ex_find_object(spot, 1);
  ASSERT_TRUE(o);
  EXPECT_EQ(tb_select_object(o, 1), 1);
  ex_unlock_objects();
  ex_flush_pending_update();
  const engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_GT(black_near(p, 140, 100), plain + 4) << "the corner handle";
  EXPECT_GT(black_near(p, 40, 40), 4) << "the opposite corner's handle";
}

// The author changes the area while the outline shows: the outline moves
// there, and the old frame's pixels are cleared.
TEST_F(EditSelection, TheOutlineFollowsTheChangedArea) {
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_select_for_editing(3, spot);
  ex_flush_pending_update();
  const auto grey = [](const engine_test::Pixels& p, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += p.at(x, y) == 0x7F7F7Fu;
    return n;
  };
  ASSERT_GT(grey(engine_test::stage_pixels(stage), 99, 60, 130), 10) << "the bottom edge before";
  const NdRect moved{40, 40, 200, 150};
  nd_set_response_rect(spot, &moved);
  ex_refresh_response_outline(spot);
  ex_flush_pending_update();
  win::RECT shown{};
  ASSERT_TRUE(ex_object_rect(spot, 1, &shown));
  EXPECT_EQ(shown.right, 200);
  EXPECT_EQ(shown.bottom, 150);
  const engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(grey(p, 99, 60, 130), 0) << "the old bottom edge is cleared";
  EXPECT_GT(grey(p, 149, 60, 190), 10) << "the new bottom edge";
}

// A button response shows its button in the paused presentation: the
// button, not an outline, goes where the author puts the area.
struct EditButton : EditSelection {
  void SetUp() override {
    EditSelection::SetUp();
    ASSERT_EQ(btn_startup(), 1);
  }
  void TearDown() override {
    ex_select_for_editing(0, 0);
    ex_stop();
    btn_shutdown();
    nd_file_hooks().buttons_new = nullptr;
    nd_file_hooks().buttons_load = nullptr;
    EditSelection::TearDown();
  }
};

TEST_F(EditButton, TheButtonFollowsTheChangedArea) {
  const IconId go = area(ANS_BUTTON_RESPONSE, "Go", {40, 40, 120, 64});
  nd_set_attr(go, RO_SHOWN_INACTIVE, 1);
  start();
  settle();
  ASSERT_GE(ex_button_state(go, 1, nullptr, nullptr, 0), 0) << "the button shows";
  ex_select_for_editing(3, go);
  ASSERT_GE(ex_button_state(go, 1, nullptr, nullptr, 0), 0) << "no outline takes its place";
  const NdRect moved{200, 120, 290, 150};
  nd_set_response_rect(go, &moved);
  ex_refresh_response_outline(go);
  ex_flush_pending_update();
  win::RECT shown{};
  ASSERT_TRUE(ex_object_rect(go, 1, &shown));
  EXPECT_EQ(shown.left, 200);
  EXPECT_EQ(shown.top, 120);
  EXPECT_EQ(shown.right, 290);
  EXPECT_EQ(shown.bottom, 150);
}

// The Response dialog opened over the paused presentation, as the author
// opens it from the map: the area's object selected for editing, the
// fields and the presentation kept in step.
struct EditDialog : EditButton {
  win::HWND main{};
  void SetUp() override {
    ut_has_v4_shell();  // its system record is kept for the whole run
    EditButton::SetUp();
    win::test::set_screen(1024, 768);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "EditDialogMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "EditDialogMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                900, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    wnd_set_presentation_window(stage);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
  }
  void TearDown() override {
    while (win::HWND w = wl_first_window_of_kind(DLGANS_DIALOG)) dlg_close_modeless(w, win::IDCANCEL, 0);
    tb_area_reset();
    dlg_shutdown();
    wl_shutdown();
    wnd_set_presentation_window(win::HWND());
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main);
    EditButton::TearDown();
  }
  // Runs to the interaction and pauses there.
  void run_and_pause() {
    start();
    settle();
    ASSERT_EQ(ex_current_icon(), quiz);
    ex_set_running(0);
  }
  static win::HWND open(IconId icon) {
    const win::POINT at{100, 80};
    return dlg_open_modeless(DLGANS_DIALOG, static_cast<int32_t>(icon), &at, 0);
  }
  static std::string text_of(win::HWND w, int item) {
    char s[64] = "";
    dlg_get_item_text(w, item, s, sizeof s);
    return s;
  }
  // The author types into a field and leaves it.
  static void type_into(win::HWND w, int item, const char* text) {
    dlg_set_item_text(w, item, text);
    win::SendMessageA(w, win::WM_COMMAND, win::MAKEWPARAM(static_cast<win::WORD>(item), win::EN_KILLFOCUS),
                      static_cast<win::LPARAM>(win::GetDlgItem(w, item).v));
  }
  // A mouse event of the presentation window, as it reaches the dialog.
  void mouse(win::HWND w, win::UINT msg, int x, int y) {
    win::SendMessageA(w, WM_Q5_CHILD_MOUSE_FIRST + (msg - win::WM_MOUSEMOVE),
                      static_cast<win::WPARAM>(stage.v), win::MAKELPARAM(x, y));
  }
  static win::RECT shown(IconId r) {
    win::RECT at{};
    EXPECT_TRUE(ex_object_rect(r, 1, &at));
    return at;
  }
};

TEST_F(EditDialog, TheOpenedAreaIsOutlinedAndFollowsTheFieldsUntilClosed) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  const IconId other = area(ANS_HOT_SPOT, "other", {200, 40, 240, 80});
  run_and_pause();
  ASSERT_FALSE(ex_object_exists(spot, 1));
  win::HWND w = open(spot);
  ASSERT_TRUE(w);
  ASSERT_TRUE(ex_object_exists(spot, 1)) << "the area's outline shows";
  EXPECT_FALSE(ex_object_exists(other, 1)) << "only the dialog's response";
  EXPECT_EQ(ex_selected_icon(), spot);
  DisplayObject* o = ex_find_object(spot, 1);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->flags & DOBJ_SELECTED) << "with the tool's handles";
  ex_unlock_objects();

  type_into(w, DAI_HS_WIDTH, "60");
  type_into(w, DAI_HS_X, "20");
  EXPECT_EQ(shown(spot).left, 20);
  EXPECT_EQ(shown(spot).right, 80) << "the typed place and size moved the outline";
  // Dragged in the presentation window: the outline and the fields follow.
  mouse(w, win::WM_LBUTTONDOWN, 50, 70);
  mouse(w, win::WM_MOUSEMOVE, 60, 80);
  mouse(w, win::WM_LBUTTONUP, 60, 80);
  EXPECT_EQ(shown(spot).left, 30);
  EXPECT_EQ(shown(spot).top, 50);
  EXPECT_EQ(text_of(w, DAI_HS_X), "30");

  SendMessageA(win::GetDlgItem(w, win::IDCANCEL), win::BM_CLICK, 0, 0);
  NdRect back{};
  nd_get_response_rect(spot, &back);
  EXPECT_EQ(back.left, 40) << "Cancel puts the area back";
  EXPECT_FALSE(ex_object_exists(spot, 1)) << "closed, the outline goes with the selection";
  EXPECT_EQ(ex_selected_icon(), 0u);
}

TEST_F(EditDialog, AButtonResponsesButtonFollowsTheTypedAndDraggedArea) {
  const IconId go = area(ANS_BUTTON_RESPONSE, "Go", {40, 40, 120, 64});
  nd_set_attr(go, RO_SHOWN_INACTIVE, 1);
  run_and_pause();
  win::HWND w = open(go);
  ASSERT_TRUE(w);
  ASSERT_GE(ex_button_state(go, 1, nullptr, nullptr, 0), 0) << "the button itself shows";
  type_into(w, dlgans_area_item(w, DLGANS_LOGICAL_Y), "150");
  EXPECT_EQ(shown(go).top, 150);
  EXPECT_EQ(shown(go).left, 40);
  // Dragged by its middle in the presentation window.
  mouse(w, win::WM_LBUTTONDOWN, 80, 160);
  mouse(w, win::WM_MOUSEMOVE, 110, 170);
  mouse(w, win::WM_LBUTTONUP, 110, 170);
  EXPECT_EQ(shown(go).left, 70);
  EXPECT_EQ(shown(go).top, 160);
  EXPECT_EQ(text_of(w, dlgans_area_item(w, DLGANS_LOGICAL_X)), "70");
  SendMessageA(win::GetDlgItem(w, win::IDOK), win::BM_CLICK, 0, 0);
  NdRect kept{};
  nd_get_response_rect(go, &kept);
  EXPECT_EQ(kept.left, 70);
  EXPECT_EQ(kept.top, 160);
}

// A stopped and started piece keeps no selection from the run before: the
// same selection made again shows its outline.
TEST_F(EditSelection, AStoppedPieceKeepsNoSelection) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_select_for_editing(3, spot);
  ASSERT_TRUE(ex_object_exists(spot, 1));
  ex_stop();
  EXPECT_EQ(ex_selected_kind(), 0);
  EXPECT_EQ(ex_selected_icon(), 0u);
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  ex_select_for_editing(3, spot);
  EXPECT_TRUE(ex_object_exists(spot, 1)) << "the new run shows the outline";
}

// The outlines belong to the paused presentation: playing on takes them
// down, and pausing again selects and shows them anew.
TEST_F(EditSelection, ResumingTakesTheOutlinesDown) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_set_running(0);
  ex_select_for_editing(1, quiz);
  ASSERT_TRUE(ex_object_exists(spot, 1));
  ex_set_running(1);
  settle();
  EXPECT_FALSE(ex_object_exists(spot, 1)) << "no outline over the running piece";
  EXPECT_EQ(ex_selected_kind(), 0);
  ex_set_running(0);
  ex_select_for_editing(1, quiz);
  EXPECT_TRUE(ex_object_exists(spot, 1)) << "paused again, the outline shows";
}

// Dragged by the pointer tool, the outline goes with the pointer at each
// move, not only when the button is let go.
TEST_F(EditSelection, TheOutlineFollowsADrag) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_select_for_editing(3, spot);
  ASSERT_EQ(tb_area_mouse_down(spot, 60, 60, 1), 1);
  ASSERT_EQ(tb_area_mouse_move(spot, 90, 70), 1);
  win::RECT shown{};
  ASSERT_TRUE(ex_object_rect(spot, 1, &shown));
  EXPECT_EQ(shown.left, 70);
  EXPECT_EQ(shown.top, 50);
  EXPECT_EQ(shown.right, 170);
  EXPECT_EQ(shown.bottom, 110);
  tb_area_mouse_up(spot, 90, 70);
  tb_area_reset();
}

}  // namespace

namespace {

// An outline, as opposed to a response's button, is object 1 drawn by the
// outline's message function.
bool outline_shown(IconId response) {
  DisplayObject* o = ex_find_object(response, 1);
  if (!o) return false;
  const bool outline = ex_object_tail(o)->owner.kind_message == ex_button_outline_message;
  ex_unlock_objects();
  return outline;
}

struct ResponseEditing : EditSelection {
  static uint32_t judge_click(int x, int y) {
    JudgeEvent e;
    e.kind = 3;
    e.x = x;
    e.y = y;
    uint32_t out[2] = {};
    return ex_judge(&e, out) ? out[0] : 0;
  }
  static void notice(uint32_t kind, IconId icon, uint8_t flags) {
    uint8_t record[16];
    ex_edit_record_icon(record, icon, flags);
    ex_broadcast_edit(kind, record);
  }
};

// Kind 1 shows the areas of the responses that are active now, and of the
// listed perpetual responses (from an interaction already left) whose
// condition holds; other kinds outline every attached response.
TEST_F(ResponseEditing, KindOneOutlinesOnlyActiveResponsesAndActivePerpetuals) {
  const IconId first = quiz;
  const IconId held = area(ANS_HOT_SPOT, "held", {300, 300, 340, 330});
  nd_set_attr(held, RO_PERPETUAL, 1);
  const IconId idle = area(ANS_HOT_SPOT, "idle", {300, 340, 340, 370});
  nd_set_attr(idle, RO_PERPETUAL, 1);
  ASSERT_EQ(ex_store_icon_expr(idle, RT_ACTIVE_IF, "0", 0), 0);
  const IconId go = area(ANS_HOT_SPOT, "go", {0, 0, 30, 30});
  nd_set_attr(go, RO_BRANCH, 1);
  const IconId second = add(root(), ND_INTERACTION, "second");
  quiz = second;
  const IconId on = area(ANS_HOT_SPOT, "on", {40, 40, 140, 100});
  const IconId off = area(ANS_HOT_SPOT, "off", {160, 40, 260, 100});
  ASSERT_EQ(ex_store_icon_expr(off, RT_ACTIVE_IF, "0", 0), 0);
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), first);
  ASSERT_EQ(judge_click(10, 10), go);
  ex_match_response(go, 1);
  settle();
  ASSERT_EQ(ex_current_icon(), second);
  ASSERT_TRUE(ex_is_perpetual_listed(held));
  ASSERT_TRUE(ex_is_perpetual_listed(idle));

  ex_set_running(0);
  ex_select_for_editing(1, second);
  EXPECT_TRUE(outline_shown(on));
  EXPECT_FALSE(outline_shown(off)) << "its active-if condition does not hold";
  EXPECT_TRUE(outline_shown(held)) << "a listed perpetual response that is active";
  EXPECT_FALSE(outline_shown(idle));
  EXPECT_FALSE(outline_shown(go)) << "the interaction left is not selected";

  ex_select_for_editing(3, second);
  EXPECT_TRUE(outline_shown(on));
  EXPECT_TRUE(outline_shown(off)) << "every area of the icon";
  EXPECT_FALSE(outline_shown(held)) << "perpetual responses belong to kind 1";
}

// A hot spot and a button made in the waiting interaction while the piece
// is paused get their default areas, are armed at once and, with a
// selection shown, show their outline (the button: its button).
TEST_F(ResponseEditing, AResponseAddedWhilePausedIsPreparedAtOnce) {
  area(ANS_HOT_SPOT, "old", {96, 32, 176, 56});
  start();
  settle();
  ex_set_running(0);
  ex_select_for_editing(1, quiz);
  const IconId spot = response(quiz, ANS_HOT_SPOT, "new", 0, true);
  nd_set_attr(spot, 0x3090002, 2);  // a cursor over its area
  notice(EX_EDIT_ICON_CHANGED, spot, EX_EDIT_NEW);
  NdRect r{};
  ASSERT_TRUE(nd_get_response_rect(spot, &r));
  EXPECT_EQ(r.right - r.left, 80) << "the area of the hot spot before it";
  EXPECT_NE(r.top, 32) << "placed where no other area is";
  EXPECT_TRUE(ex_is_perpetual_listed(spot));
  EXPECT_TRUE(ex_has_cursor_zone(spot));
  EXPECT_TRUE(outline_shown(spot));
  DisplayObject* o = ex_find_object(spot, 1);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->flags & DOBJ_SELECTED) << "it shows its handles";
  ex_unlock_objects();

  const IconId push = response(quiz, ANS_BUTTON_RESPONSE, "Push");
  notice(EX_EDIT_ICON_CHANGED, push, EX_EDIT_NEW);
  ASSERT_TRUE(nd_get_response_rect(push, &r));
  EXPECT_GT(r.bottom, r.top);
  EXPECT_TRUE(ex_object_exists(push, 1));
  EXPECT_FALSE(outline_shown(push)) << "a button shows itself";

  // A response of an interaction the flow is not at is left alone.
  const IconId later = add(root(), ND_INTERACTION, "later");
  const IconId away = response(later, ANS_HOT_SPOT, "away");
  notice(EX_EDIT_ICON_CHANGED, away, EX_EDIT_NEW);
  EXPECT_FALSE(ex_object_exists(away, 1));
}

// Retyped from a button to a hot spot, the waiting interaction's response
// loses its button and is armed as a hot spot, outlined while selected.
TEST_F(ResponseEditing, AButtonRetypedToAHotSpotLosesItsButton) {
  const IconId r = area(ANS_BUTTON_RESPONSE, "b", {40, 40, 140, 70});
  start();
  settle();
  ASSERT_TRUE(ex_object_exists(r, 1));
  ASSERT_FALSE(outline_shown(r)) << "its button";
  ex_set_running(0);
  ASSERT_EQ(ans_set_type(r, ANS_HOT_SPOT), 0);
  EXPECT_FALSE(ex_object_exists(r, 1)) << "no button, and no selection to outline it";
  ex_select_for_editing(1, quiz);
  EXPECT_TRUE(outline_shown(r));
  ex_set_running(1);
  settle();
  EXPECT_EQ(judge_click(50, 50), r) << "armed as a hot spot";
}

// Deleting a listed perpetual response takes it down and off the list; the
// others stay armed.
TEST_F(ResponseEditing, DeletingAPerpetualResponseTakesItOffTheList) {
  const IconId gone = area(ANS_HOT_SPOT, "gone", {40, 40, 140, 100});
  nd_set_attr(gone, RO_PERPETUAL, 1);
  const IconId kept = area(ANS_HOT_SPOT, "kept", {160, 40, 260, 100});
  nd_set_attr(kept, RO_PERPETUAL, 1);
  start();
  settle();
  ASSERT_TRUE(ex_is_perpetual_listed(gone));
  ex_set_running(0);
  KeySet set = set_create();
  set32_add(set, static_cast<int32_t>(gone));
  uint8_t record[16];
  ex_edit_record_set(record, set);
  ex_broadcast_edit(EX_EDIT_ICONS_DELETED, record);
  set_free(set);
  EXPECT_FALSE(ex_is_perpetual_listed(gone));
  EXPECT_TRUE(ex_is_perpetual_listed(kept));
  EXPECT_EQ(judge_click(50, 50), 0u) << "no longer armed";
  EXPECT_EQ(judge_click(170, 50), kept);
}

// Pausing takes the keys from the waiting interaction's field; playing on
// gives them back.
TEST_F(ResponseEditing, PauseAndResumeMoveTheFieldsFocus) {
  response(quiz, ANS_TEXT_ENTRY, "abc");
  start();
  settle();
  uint32_t icon = 0;
  int16_t number = 0;
  ex_get_focus_object(&icon, &number);
  ASSERT_EQ(icon, quiz);
  ex_set_running(0);
  ex_get_focus_object(&icon, &number);
  EXPECT_EQ(icon, 0u) << "paused";
  ex_select_for_editing(1, quiz);
  ex_get_focus_object(&icon, &number);
  EXPECT_EQ(icon, 0u) << "selected for editing, the field still takes no keys";
  ex_set_running(1);
  ex_get_focus_object(&icon, &number);
  EXPECT_EQ(icon, quiz);
  EXPECT_EQ(number, 2);
}

}  // namespace
