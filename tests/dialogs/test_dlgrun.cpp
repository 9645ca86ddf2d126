// Framework dialogs at run: the events of opening and closing modeless and
// modal dialogs, failed openings, modality and the windows below, the close
// box, Enter and the default button, command translation, the broadcast and
// the requests to the dialog on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialog_test_util.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/cussel.h"
#include "shell/custtab.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi_text.h"

namespace {

using namespace win;

// These ids serve both as dialog templates and as the kinds in the window list, so the fixture can
// install a handler and find leftover windows by the same number. The tests also rely on the
// control ids named here, above all on the modal template's default button being 3 and not OK.
constexpr int kProps = 150;  // modeless: edit 10, list 11, OK (default), Cancel
constexpr int kTool = 151;   // modeless: OK
constexpr int kModal = 152;  // modal: edit 10, OK, Cancel, Apply 3 (default)
constexpr int kOwn = 153;    // a template run with a procedure of its own

// What the test answers instead of the default, by event: true when it
// answered.
std::function<bool(int, DialogEvent*, int32_t*)> g_override;
std::map<int, int32_t> g_modality;  // event 26's answer by template

// Answers in a fixed order: the override first, then the modality map, then the framework's
// default. The event is recorded before any of them, so one that the override answers still shows
// up in steps() and find_event().
int32_t handler(int event, DialogEvent* record) {
  seen_events().push_back({event, *record});
  int32_t answer = 0;
  if (g_override && g_override(event, record, &answer)) return answer;
  // The count check keeps the lookup from adding an entry. A template without an entry answers 0,
  // the strictest modality: windows below are disabled and the dialog blocks.
  if (event == DLGE_MODALITY) return g_modality.count(record->dialog) ? g_modality[record->dialog] : 0;
  return dlg_default_event(event, record, nullptr);
}

// The events of the opening and closing steps, without the move, size,
// activation and focus events the window system adds on its way.
std::vector<int> steps(HWND only = HWND{}) {
  // Only these codes can appear in an expected sequence. A test that looks for another event has
  // to use find_event() or seen_events().
  static const std::set<int> kept = {0, 1, 2, 3, 4, 5, 9, 10, 22, 26, 27, 32, 48, 54, 60, 64, 67, 73};
  std::vector<int> codes;
  // Notify 5 and 6 of event 10 are the focus notices, dropped because they depend on where the
  // focus moves and not on the step under test. With a window given, the item table and work size
  // events still pass whatever window they carry, so indexes into the result count them too.
  for (const SeenEvent& s : seen_events())
    if (kept.count(s.event) && !(s.event == DLGE_COMMAND && (s.record.notify == 5 || s.record.notify == 6)) &&
        (!only || s.record.window == only || s.event == DLGE_ITEM_TABLE || s.event == DLGE_WORK_SIZE))
      codes.push_back(s.event);
  return codes;
}

// Returns the first match at or after the index, or null. The pointer leads into the recording
// itself, so read it before further events are recorded or the recording is reset.
const SeenEvent* find_event(int event, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < seen_events().size(); ++i)
    if (seen_events()[i].event == event) return &seen_events()[i];
  return nullptr;
}

// Gives each test a main window, a started window list and started dialogs, with the recording
// handler on all four templates. TearDown closes whatever a test left open and then compares the
// number of dialog records with the count from the start, so a leaked record fails the test that
// caused it.
class DlgRun : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    test::set_screen(1024, 768);
    test::clear_message_boxes();
    reset_recording();
    g_override = nullptr;
    g_modality.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DlgRunMain";
    RegisterClassA(&wc);
    main_ = CreateWindowExA(0, "DlgRunMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                            900, 700, HWND(), HMENU(), HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
    for (int t : {kProps, kTool, kModal, kOwn}) dlg_set_handler(t, handler);
    // Taken after dlg_init(), so that only records made by the test itself count as a difference.
    alive_before_ = dlg_records_alive();
  }
  void TearDown() override {
    for (int t : {kProps, kTool, kModal, kOwn}) {
      // Each pass takes the window out of the list before destroying it, which guarantees that the
      // search moves on and the loop ends. The handler is removed only after the kind's last
      // window is gone, so events sent during destruction still reach it.
      while (HWND w = wl_first_window_of_kind(t)) {
        wl_unregister_window(w);
        DestroyWindow(w);
      }
      dlg_set_handler(t, nullptr);
    }
    EXPECT_EQ(dlg_records_alive(), alive_before_);
    g_override = nullptr;
    wnd_set_main_window(HWND());
    DestroyWindow(main_);
    // The dialogs are shut down before the window list, the reverse of the order in SetUp.
    dlg_shutdown();
    wl_shutdown();
    test::reset_user();
  }
  // A plain child of the main window, standing for a map window.
  HWND child_window() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DlgRunChild";
    RegisterClassA(&wc);
    // As a child of main_ it is destroyed together with it, so tests need not clean it up.
    return CreateWindowExA(0, "DlgRunChild", "map", WS_CHILD | WS_VISIBLE, 10, 40, 300, 200, main_, HMENU(),
                           HINSTANCE(), nullptr);
  }
  HWND main_{};
  int alive_before_ = 0;
};

TEST_F(DlgRun, AModelessDialogOpensAndClosesWithItsEventsInOrder) {
  const POINT at{120, 90};
  HWND w = dlg_open_modeless(kProps, 77, &at, 5);
  ASSERT_TRUE(w);
  // Event 1, which asks for a place, is absent because a position was passed. Without one it comes
  // right before event 0, as the next test and the modal run show.
  EXPECT_EQ(steps(), (std::vector<int>{54, 48, 26, 73, 0, 2, 60, 5, 67, 22, 64}));
  EXPECT_EQ(find_event(DLGE_OPENED_OR_CLOSED)->record.value, 1);
  EXPECT_EQ(find_event(DLGE_FILL_TABS)->record.value, kProps);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(wl_find_window(kProps, 77), w);
  EXPECT_EQ(dlg_get_param(w), 77);
  EXPECT_EQ(dlg_get_param2(w), 5);
  EXPECT_TRUE(dlg_get_open_block(w));
  // The position passed to the opening is in the main window's coordinates, so the rectangle is
  // compared in those and not in screen coordinates.
  const RECT r = dlg_item_rect_in_main(w);
  EXPECT_EQ(r.left, at.x);
  EXPECT_EQ(r.top, at.y);
  EXPECT_TRUE(test::message_boxes().empty());

  reset_recording();
  dlg_close_modeless(w, IDCANCEL, 1);
  // Event 3 belongs to a close by Cancel and comes ahead of 9 and 4. A close by OK goes straight
  // to 9. The final 26 asks for the modality once more as the dialog goes away.
  EXPECT_EQ(steps(), (std::vector<int>{3, 9, 4, 26}));
  EXPECT_EQ(find_event(DLGE_CLOSING)->record.item, IDCANCEL);
  // The closed dialog hears no more: event 73 goes to the dialogs still open.
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(wl_find_window(kProps, 77));
}

TEST_F(DlgRun, WithoutAPositionTheDefaultPlaceIsTopRightOfTheWorkArea) {
  HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
  ASSERT_TRUE(w);
  // Index 4 follows 54, 48, 26 and 73, the same start as with a given position.
  EXPECT_EQ(steps(w)[4], 1);
  RECT area{};
  wnd_work_area(&area);
  const RECT r = dlg_item_rect_in_main(w);
  // The default place leaves a margin of 4 pixels to the right edge and to the top of the work
  // area.
  EXPECT_EQ(r.right, area.right - 4);
  EXPECT_EQ(r.top, area.top + 4);
  // A place asked outside the work area is pulled back inside.
  DialogEvent e = dlg_make_event(kProps, w, 0);
  // The fields a and b are the left and top asked for. The two values miss the area on opposite
  // sides, so one call checks both corrections: -50 is moved right until the left edge meets
  // area.left, and 5000 is moved up until the bottom edge meets area.bottom.
  e.a = -50;
  e.b = 5000;
  dlg_default_event(DLGE_PLACE, &e, nullptr);
  const RECT in = dlg_item_rect_in_main(w);
  EXPECT_EQ(in.left, area.left);
  EXPECT_EQ(in.bottom, area.bottom);
}

TEST_F(DlgRun, AFailedStepOfTheOpeningUndoesItAndLeavesNothingRegistered) {
  for (int failing : {DLGE_CREATE, DLGE_FILL_TABS, DLGE_LOAD}) {
    reset_recording();
    test::clear_message_boxes();
    // The step is captured by value because the function stays in g_override after the loop
    // variable is gone. An answer of 0 is how each of these three events reports failure.
    g_override = [failing](int event, DialogEvent*, int32_t* answer) {
      if (event != failing) return false;
      *answer = 0;
      return true;
    };
    HWND w = dlg_open_modeless(kProps, 3, nullptr, 0);
    EXPECT_FALSE(w) << failing;
    std::vector<int> codes = steps();
    const auto at = std::find(codes.begin(), codes.end(), failing);
    // Has to stop the test here, since at + 1 below would be invalid if the failing step had never
    // been sent.
    ASSERT_NE(at, codes.end()) << failing;
    // After the failing step: no further step, but event 4, and the closing.
    EXPECT_EQ(std::vector<int>(at + 1, codes.end()), (std::vector<int>{4, 26})) << failing;
    EXPECT_FALSE(wl_first_window_of_kind(kProps)) << failing;
    EXPECT_EQ(dlg_records_alive(), alive_before_) << failing;
    // Exactly one box, so the failure is not reported a second time further up. This text belongs
    // to a step that refused. A window that could not be made at all gets another one, checked in
    // the next test.
    ASSERT_EQ(test::message_boxes().size(), 1u) << failing;
    EXPECT_NE(test::message_boxes()[0].text.find("Morx cannot be found"), std::string::npos);
  }
}

TEST_F(DlgRun, ADialogThatCannotBeMadeShowsMessageNine) {
  // Replaces the recording handler for this test, so seen_events() tells nothing here. Answering 1
  // without putting a table into the record makes the creation itself fail, before any later step
  // could refuse.
  dlg_set_handler(kProps, [](int event, DialogEvent* r) -> int32_t {
    if (event == DLGE_ITEM_TABLE) return 1;  // a table promised but not given
    return dlg_default_event(event, r, nullptr);
  });
  EXPECT_FALSE(dlg_open_modeless(kProps, 0, nullptr, 0));
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("cannot be displayed"), std::string::npos);
  EXPECT_FALSE(wl_first_window_of_kind(kProps));
}

TEST_F(DlgRun, ModalityDecidesWhichWindowsBelowAreDisabledAndWhatBlocks) {
  HWND map = child_window();
  // With answer 2 the tool dialog neither disables nor blocks anything, so whatever is seen in the
  // loop below comes from the second dialog alone.
  g_modality[kTool] = 2;
  HWND tool = dlg_open_modeless(kTool, 0, nullptr, 0);
  ASSERT_TRUE(tool);
  EXPECT_FALSE(dlg_blocking_open());
  EXPECT_TRUE(IsWindowEnabled(map));
  struct Case {
    int32_t answer;
    bool map_disabled;
    bool blocking;
  };
  // Answer 0 disables the map and blocks, 1 blocks but leaves the map enabled, and 2 does neither.
  // Being blocked and being disabled are thus separate results and are checked separately.
  for (const Case& c : {Case{0, true, true}, Case{1, false, true}, Case{2, false, false}}) {
    g_modality[kProps] = c.answer;
    HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
    ASSERT_TRUE(w) << c.answer;
    EXPECT_EQ(!IsWindowEnabled(map), c.map_disabled) << c.answer;
    EXPECT_TRUE(IsWindowEnabled(tool)) << c.answer;  // a tool dialog stays clickable
    EXPECT_EQ(dlg_blocking_open(), c.blocking) << c.answer;
    EXPECT_EQ(dlg_blocks_close(), c.blocking ? 1 : 0) << c.answer;
    // The list names the kinds to leave out and ends with 0. With the tool and the second dialog
    // open, naming only kTool still leaves one other kind, while naming both leaves none.
    const int only_tool[] = {kTool, 0};
    const int both[] = {kTool, kProps, 0};
    EXPECT_TRUE(dlg_other_kinds_open(only_tool));
    EXPECT_FALSE(dlg_other_kinds_open(both));
    dlg_close_modeless(w, IDOK, 0);
    EXPECT_TRUE(IsWindowEnabled(map)) << c.answer;
  }
  const int only_tool[] = {kTool, 0};
  EXPECT_FALSE(dlg_other_kinds_open(only_tool));
  // Without a list no kind is left out, so the open tool dialog itself counts.
  EXPECT_TRUE(dlg_other_kinds_open(nullptr));
  // The mouse over the tool dialog is allowed by a dialog above it.
  g_modality[kProps] = 0;
  HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
  // The query passes the window under the mouse in wParam; 0 lets the mouse through and 1 holds it
  // back.
  EXPECT_EQ(SendMessageA(w, WM_Q5_MOUSE_QUERY, static_cast<WPARAM>(tool.v), 0), 0);
  EXPECT_EQ(SendMessageA(w, WM_Q5_MOUSE_QUERY, static_cast<WPARAM>(map.v), 0), 1);
  // The tool dialog was asked about first, yet the first event recorded names the map. The tool
  // dialog is therefore let through without the event being sent, and only other windows below are
  // put to the dialog.
  EXPECT_EQ(find_event(DLGE_MOUSE_OVER_BELOW)->record.word, static_cast<int32_t>(map.v));
}

TEST_F(DlgRun, ClosingABlockingDialogLeavesDisabledWhatAnotherStillBlocks) {
  HWND map = child_window();
  // Two dialogs of one template can be open together when their parameters differ. Neither has an
  // entry in g_modality, so both block, and the second also disables the first.
  HWND first = dlg_open_modeless(kProps, 1, nullptr, 0);
  HWND second = dlg_open_modeless(kProps, 2, nullptr, 0);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(IsWindowEnabled(map));
  EXPECT_FALSE(IsWindowEnabled(first));
  dlg_close_modeless(second, IDOK, 0);
  EXPECT_TRUE(IsWindowEnabled(first));
  EXPECT_FALSE(IsWindowEnabled(map));  // the first dialog still blocks it
  dlg_close_modeless(first, IDOK, 0);
  EXPECT_TRUE(IsWindowEnabled(map));
}

TEST_F(DlgRun, TheCloseBoxActsAsOkWhenOkIsEnabledElseAsCancel) {
  for (bool ok_enabled : {true, false}) {
    HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
    ASSERT_TRUE(w);
    EnableWindow(GetDlgItem(w, IDOK), ok_enabled ? TRUE : FALSE);
    reset_recording();
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w)) << ok_enabled;
    // With OK enabled the close box asks event 27 before the command, as a click would. With OK
    // disabled it goes to Cancel without asking 27, although a click on the Cancel button does ask
    // it, and event 3 is added before 9.
    const std::vector<int> expected =
        ok_enabled ? std::vector<int>{32, 27, 10, 9, 4, 26} : std::vector<int>{32, 10, 3, 9, 4, 26};
    EXPECT_EQ(steps(), expected) << ok_enabled;
    EXPECT_EQ(find_event(DLGE_COMMAND)->record.item, ok_enabled ? IDOK : IDCANCEL);
    EXPECT_EQ(find_event(DLGE_CLOSING)->record.item, ok_enabled ? IDOK : IDCANCEL);
  }
  // A refusal of event 27 keeps the dialog open.
  HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
  g_override = [](int event, DialogEvent*, int32_t* answer) {
    if (event != DLGE_MAY_ACT) return false;
    *answer = 0;
    return true;
  };
  // The new dialog's OK is enabled, so the close takes the OK path and meets the refusal. On the
  // Cancel path event 27 would not be asked and the dialog would close.
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(DlgRun, EnterInAModelessDialogPressesOkAsItsDefaultButton) {
  HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
  ASSERT_TRUE(w);
  HWND edit = GetDlgItem(w, 10);
  SetFocus(edit);
  reset_recording();
  // The key is handed straight to IsDialogMessageA, which turns Enter in the edit into a command
  // for the default button. No message loop is needed.
  MSG m{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_TRUE(IsDialogMessageA(w, &m));
  EXPECT_EQ(steps(), (std::vector<int>{27, 10, 9, 4, 26}));
  EXPECT_EQ(find_event(DLGE_MAY_ACT)->record.item, IDOK);
  // Notify 2 is a click, so a handler cannot tell Enter from the mouse by it.
  EXPECT_EQ(find_event(DLGE_COMMAND)->record.notify, 2);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(DlgRun, AModalRunReportsEnterAsItsOwnDefaultButtonAndEndsWithTheResult) {
  HWND seen_window{};
  bool registered_while_running = false;
  bool main_disabled = false;
  g_override = [&](int event, DialogEvent* r, int32_t* answer) {
    // Posted and not sent: the command must wait in the queue until the opening is finished and
    // the modal loop fetches it.
    if (event == DLGE_OPENED) {
      // Enter without a control, as the keyboard reports it.
      PostMessageA(r->window, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      return false;
    }
    // The message posted above names IDOK but carries no control handle, so it is taken as Enter
    // and reported as the template's default button, 3. The state has to be noted here because the
    // window no longer exists once dlg_run_modal() returns.
    if (event == DLGE_COMMAND && r->item == 3) {
      seen_window = r->window;
      registered_while_running = wl_find_window(kModal, 42) == r->window;
      main_disabled = !IsWindowEnabled(main_);
      // The 3 is the button that ends the dialog and the 7 is the result, which dlg_run_modal()
      // returns below.
      dlg_end_modal(r->window, 3, 7, 0);
      *answer = 0;
      return true;
    }
    return false;
  };
  SetActiveWindow(main_);
  EXPECT_EQ(dlg_run_modal(kModal, 42, nullptr, 9), 7);
  // Compared with a modeless opening, 26, 73 and 64 are missing: a modal run does not ask for its
  // modality. Event 1 is there because no position was given. After 22 come the events of Enter,
  // again without 26 at the end.
  EXPECT_EQ(steps(), (std::vector<int>{54, 48, 1, 0, 2, 60, 5, 67, 22, 27, 10, 9, 4}));
  EXPECT_EQ(find_event(DLGE_MAY_ACT)->record.item, 3);
  EXPECT_TRUE(registered_while_running);
  EXPECT_TRUE(main_disabled);
  EXPECT_TRUE(IsWindowEnabled(main_));
  EXPECT_FALSE(IsWindow(seen_window));
  EXPECT_FALSE(wl_first_window_of_kind(kModal));
  EXPECT_TRUE(test::message_boxes().empty());
}

TEST_F(DlgRun, OkAndCancelEndAModalRunWithOneAndTwo) {
  for (int button : {IDOK, IDCANCEL}) {
    reset_recording();
    g_override = [button](int event, DialogEvent* r, int32_t*) {
      if (event == DLGE_OPENED)
        PostMessageA(r->window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     static_cast<LPARAM>(GetDlgItem(r->window, button).v));
      return false;
    };
    // The result is the button's own id, 1 for OK and 2 for Cancel, when nothing else ends the
    // dialog first.
    EXPECT_EQ(dlg_run_modal(kModal, 0, nullptr, 0), button);
    const std::vector<int> tail =
        button == IDOK ? std::vector<int>{27, 10, 9, 4} : std::vector<int>{27, 10, 3, 9, 4};
    std::vector<int> codes = steps();
    // Without this many codes, the iterator computed below would lie before the start of the
    // vector.
    ASSERT_GE(codes.size(), tail.size());
    EXPECT_EQ(std::vector<int>(codes.end() - static_cast<long>(tail.size()), codes.end()), tail) << button;
  }
}

TEST_F(DlgRun, AModalRunWhoseOpeningFailsEndsWithMinusOneAndMessageNine) {
  g_override = [](int event, DialogEvent*, int32_t* answer) {
    if (event != DLGE_LOAD) return false;
    *answer = 0;
    return true;
  };
  // The same refusal of DLGE_LOAD that gives a modeless dialog the other message ends a modal run
  // with -1 and message nine. The last event is 4, with no 26 after it.
  EXPECT_EQ(dlg_run_modal(kModal, 0, nullptr, 0), -1);
  EXPECT_EQ(steps().back(), 4);
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("cannot be displayed"), std::string::npos);
  EXPECT_FALSE(wl_first_window_of_kind(kModal));
}

// A global, because a dialog procedure is a plain function and cannot capture the test's
// variables.
bool g_tracked_while_running = false;
// Passes each message to dlg_track_window() before handling it. That call is what puts the window
// into the list under its template and parameter, since no framework handler is involved in this
// dialog.
INT_PTR own_procedure(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  dlg_track_window(w, msg, wp, lp);
  if (msg == WM_INITDIALOG) {
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    g_tracked_while_running = wl_find_window(kOwn, 31) == w;
    EndDialog(w, 5);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DlgRun, ADialogWithItsOwnProcedureIsKeptInTheWindowListWhileItRuns) {
  g_tracked_while_running = false;
  // The arguments are the template, no owner, the procedure and the parameter 31, under which
  // own_procedure() looks the window up. The 5 comes from its EndDialog() call.
  EXPECT_EQ(dlg_run_modal_proc(kOwn, HWND{}, own_procedure, 31), 5);
  EXPECT_TRUE(g_tracked_while_running);
  EXPECT_FALSE(wl_first_window_of_kind(kOwn));
}

TEST_F(DlgRun, CommandsAreTranslatedByControlClass) {
  HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
  ASSERT_TRUE(w);
  HWND edit = GetDlgItem(w, 10), list = GetDlgItem(w, 11);
  // The template has no combo box, so one is added by hand; its id, 12, travels in the menu
  // argument, as usual for child windows.
  HWND combo = CreateWindowExA(0, "combobox", "", WS_CHILD, 0, 0, 50, 80, w, HMENU(12), HINSTANCE(), nullptr);
  struct Case {
    HWND control;
    int code;
    int notify;  // 0: no event 10
  };
  // Equal meanings get equal notify values across the classes, such as 4 for a changed edit and
  // for a new selection in a list. The CBN_SETFOCUS row has to stay last, as the check after the
  // loop expects the combo box to be the control remembered.
  const Case cases[] = {
      {edit, EN_CHANGE, 4},      {edit, EN_SETFOCUS, 5}, {edit, EN_KILLFOCUS, 6},  {edit, EN_UPDATE, 0},
      {list, LBN_SELCHANGE, 4},  {list, LBN_DBLCLK, 3},  {list, LBN_SETFOCUS, 5},  {list, LBN_KILLFOCUS, 6},
      {combo, CBN_SELCHANGE, 4}, {combo, CBN_DBLCLK, 3}, {combo, CBN_SETFOCUS, 0},
  };
  for (const Case& c : cases) {
    reset_recording();
    const int id = GetDlgCtrlID(c.control);
    // The command is sent to the dialog directly, as the control would send it. For the first row,
    // item 10 with EN_CHANGE has to come out as item 10 with notify 4.
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, c.code), static_cast<LPARAM>(c.control.v));
    const SeenEvent* e = find_event(DLGE_COMMAND);
    if (!c.notify) {
      EXPECT_FALSE(e) << id << " " << c.code;
      continue;
    }
    ASSERT_TRUE(e) << id << " " << c.code;
    EXPECT_EQ(e->record.item, id);
    EXPECT_EQ(e->record.notify, c.notify) << id << " " << c.code;
  }
  // The got-focus notices remember the control for the next activation.
  EXPECT_EQ(dlg_get_record(w)->focus_item, combo);
  // A selector reports the mouse position it keeps in its window words.
  HWND selector =
      CreateWindowExA(0, CUSSEL_CLASS, "", WS_CHILD, 0, 0, 50, 50, w, HMENU(13), HINSTANCE(), nullptr);
  ASSERT_TRUE(selector);
  // The position lies there as two 16-bit words, x first and y two bytes further on. The 7 and 9
  // stored here have to arrive as a and b.
  SetWindowWord(selector, CUSSEL_LPARAM, 7);
  SetWindowWord(selector, CUSSEL_LPARAM + 2, 9);
  reset_recording();
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(13, CSN_LBUTTONDOWN), static_cast<LPARAM>(selector.v));
  const SeenEvent* press = find_event(DLGE_COMMAND);
  ASSERT_TRUE(press);
  EXPECT_EQ(press->record.notify, 11);
  EXPECT_EQ(press->record.a, 7);
  EXPECT_EQ(press->record.b, 9);
  // A tab control's pick of another tab becomes event 58 instead of 10; a
  // pick of the tab shown does nothing.
  HWND tabs =
      CreateWindowExA(0, CUSTTAB_CLASS, "", WS_CHILD, 0, 0, 100, 20, w, HMENU(500), HINSTANCE(), nullptr);
  ASSERT_TRUE(tabs);
  const int current = static_cast<int>(SendMessageA(tabs, TCM_GET_CURRENT, 0, 0));
  reset_recording();
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(current, TCN_PICK), static_cast<LPARAM>(tabs.v));
  EXPECT_TRUE(seen_events().empty());
  // The low word of wParam holds the tab picked, not the control's id 500. The event's value packs
  // the old tab into the high half and the new one into the low half: were the current tab 3, it
  // would be 3 * 65536 + 4 = 196612.
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(current + 1, TCN_PICK), static_cast<LPARAM>(tabs.v));
  const SeenEvent* page = find_event(DLGE_SHOW_PAGE);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->record.value, (current << 16) + current + 1);
  EXPECT_FALSE(find_event(DLGE_COMMAND));
  // A push button's click asks event 27 first; a refusal stops it.
  g_override = [](int event, DialogEvent* r, int32_t* answer) {
    if (event == DLGE_MAY_ACT && r->item == IDCANCEL) {
      *answer = 0;
      return true;
    }
    // Event 10 is swallowed as well. If a click got past the refusal, it would show up in steps()
    // and not close the dialog under the test.
    return event == DLGE_COMMAND;
  };
  reset_recording();
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(w, 2).v));
  EXPECT_EQ(steps(), (std::vector<int>{27}));
}

TEST_F(DlgRun, ActivationAndTheDialogMessagesBecomeEvents) {
  HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
  ASSERT_TRUE(w);
  SendMessageA(w, WM_Q5_ACTIVATE_CHILD, 1, 0);
  EXPECT_EQ(dlg_current_modeless(), w);
  const SeenEvent* a = find_event(DLGE_ACTIVATION);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->record.value, 1);
  // Leaving remembers the focused control; coming back gives it the focus.
  HWND list = GetDlgItem(w, 11);
  SetFocus(list);
  SendMessageA(w, WM_Q5_ACTIVATE_CHILD, 0, 0);
  // Moves the focus off the list, so that finding it there again proves the dialog restored it.
  SetFocus(main_);
  SendMessageA(w, WM_Q5_ACTIVATE_CHILD, 1, 0);
  EXPECT_EQ(GetFocus(), list);
  reset_recording();
  // Here WM_USER + 104 arrives as DLGE_USER_FIRST + 3, with lParam split into a and b and wParam
  // in word.
  EXPECT_EQ(SendMessageA(w, WM_USER + 104, 6, MAKELPARAM(3, 4)), 1);
  const SeenEvent* u = find_event(DLGE_USER_FIRST + 3);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->record.a, 3);
  EXPECT_EQ(u->record.b, 4);
  EXPECT_EQ(u->record.word, 6);
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(7, 8));
  const SeenEvent* down = find_event(DLGE_BUTTON_DOWN);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->record.a, 7);
  EXPECT_EQ(down->record.value, static_cast<int32_t>(MK_LBUTTON | MK_SHIFT));
  // Destroyed directly and not through dlg_close_modeless(), which must clear the current dialog
  // just the same.
  DestroyWindow(w);
  EXPECT_FALSE(dlg_current_modeless());
}

TEST_F(DlgRun, BroadcastsReachEveryOpenDialogWithItsOwnFields) {
  g_modality[kTool] = 2;
  HWND a = dlg_open_modeless(kProps, 11, nullptr, 0);
  HWND b = dlg_open_modeless(kTool, 22, nullptr, 0);
  ASSERT_TRUE(a && b);
  wnd_bring_to_front(a);
  reset_recording();
  DialogEvent e{};
  e.value = 9;
  // A wrong id on purpose: dialog and param have to be filled in anew for each receiver, while
  // value must pass through unchanged.
  e.dialog = 999;
  dlg_broadcast_event(DLGE_TITLE_CHANGED, &e);
  ASSERT_EQ(seen_events().size(), 2u);
  // From the bottom of the stacking order up.
  EXPECT_EQ(seen_events()[0].record.window, b);
  for (const SeenEvent& s : seen_events()) {
    EXPECT_EQ(s.event, DLGE_TITLE_CHANGED);
    EXPECT_EQ(s.record.value, 9);
    EXPECT_EQ(s.record.dialog, s.record.window == a ? kProps : kTool);
    EXPECT_EQ(s.record.param, s.record.window == a ? 11 : 22);
  }
}

TEST_F(DlgRun, RequestsGoToFrameworkDialogsOnly) {
  HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
  ASSERT_TRUE(w);
  g_override = [](int event, DialogEvent* r, int32_t* answer) {
    if (event == DLGE_HANDLES_TAB || event == DLGE_SET_FONT_SIZE) {
      *answer = event == DLGE_SET_FONT_SIZE ? r->value + 1 : 1;
      return true;
    }
    return false;
  };
  // The override would answer any such event with a nonzero value, so the zeros for the plain
  // window below show that it is never asked.
  EXPECT_EQ(dlg_handles_tab(w), 1);
  EXPECT_EQ(dlg_set_font_size(w, 12), 13);
  HWND plain = child_window();
  EXPECT_EQ(dlg_handles_tab(plain), 0);
  EXPECT_EQ(dlg_set_font_size(plain, 12), 0);
  // The edit-menu state of the focused edit, and Select All on it.
  HWND edit = GetDlgItem(w, 10);
  SetWindowTextA(edit, "words");
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, 0);
  EXPECT_EQ(dlg_focus_in_edit(w), 1);
  // An empty selection leaves just 32 of the four masked bits. Selecting everything adds 2, 4 and
  // 16. Bits outside the mask are not checked.
  EXPECT_EQ(dlg_edit_state(w) & (2 | 4 | 16 | 32), 32);
  dlg_edit_command(w, DLGE_SELECT_ALL);
  EXPECT_EQ(dlg_edit_state(w) & (2 | 4 | 16 | 32), 2 | 4 | 16 | 32);
  SetFocus(GetDlgItem(w, 11));
  EXPECT_EQ(dlg_focus_in_edit(w), 0);
  EXPECT_EQ(dlg_edit_state(w), 0);
}

TEST_F(DlgRun, PrintingAnIconSendsTheHeadingThenEachItemOfTheTable) {
  // Two entries of kind 9 (print nothing), then the end.
  uint8_t table[3 * 11] = {};
  // An entry takes 11 bytes, with the kind in byte 0 and the item in byte 1, so the second entry
  // starts at offset 11. The third stays zero and ends the table.
  table[0] = 9;
  table[1] = 10;
  table[11] = 9;
  table[12] = 11;
  prn_lines_clear();
  const void* table_seen = nullptr;
  g_override = [&](int event, DialogEvent*, int32_t*) {
    // There is no window during printing, so the table is reached through the null handle. It is
    // available only while the default handles the event; afterwards the same call gives null.
    if (event == DLGE_PRINT_ITEM) table_seen = dlg_get_item_table(HWND{});
    return false;
  };
  DialogEvent e = dlg_make_event(kProps, HWND{}, 0);
  // The default is called directly, so this event is not recorded itself. The 7 and the two 8s
  // seen below are those it sends to the handler in turn.
  dlg_default_event(DLGE_PRINT_ICON, &e, table);
  std::vector<std::pair<int, int>> seen;
  for (const SeenEvent& s : seen_events()) seen.push_back({s.event, s.record.item});
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{7, 0}, {8, 10}, {8, 11}}));
  EXPECT_EQ(table_seen, table);
  EXPECT_FALSE(dlg_get_item_table(HWND{}));
  EXPECT_EQ(prn_lines().size(), 1u);  // the heading; kind 9 prints nothing
}

TEST_F(DlgRun, DoubleByteSystemsButTheJapaneseShowDialogsInTheSystemCharacterSet) {
  struct Case {
    const char* language;
    bool own_font;
  };
  for (const Case& c : {Case{"E", false}, Case{"K2", true}, Case{"J2", false}}) {
    // Must come before the opening, because the font is given to the controls while the dialog
    // opens.
    str_init_text(c.language);
    HWND w = dlg_open_modeless(kProps, 0, nullptr, 0);
    ASSERT_TRUE(w) << c.language;
    LOGFONTA lf{};
    const HFONT font(static_cast<uint32_t>(SendMessageA(GetDlgItem(w, 10), WM_GETFONT, 0, 0)));
    ASSERT_TRUE(GetObjectA(font, sizeof lf, &lf)) << c.language;
    // The replacement font is recognized by a height of -12 together with an empty face name.
    EXPECT_EQ(lf.lfHeight == -12 && lf.lfFaceName[0] == 0, c.own_font) << c.language;
    dlg_close_modeless(w, IDOK, 0);
  }
  // The language is global and would otherwise carry over into the tests that follow.
  str_init_text("E");
}

TEST_F(DlgRun, VersionFourShellsTakeTheRunTimeDialogsFromTheirOwnTemplates) {
  // With such a shell 100 becomes 3100, and so on up to 102. Comparing the two conditions for
  // equality also checks that without it the ids are not moved. 103 is the first id past the range
  // and stays as it is.
  for (int t : {100, 101, 102}) EXPECT_EQ(dlg_template_resource(t) == t + 3000, ut_has_v4_shell() != 0) << t;
  EXPECT_EQ(dlg_template_resource(103), 103);
}

}  // namespace
