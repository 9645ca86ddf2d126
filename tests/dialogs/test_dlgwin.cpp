// The window record of framework dialogs: what creation asks, the
// accessors, and the record and opening block outliving the events still
// running for a window that handlers close or that others close meanwhile.
#include <gtest/gtest.h>

#include <cstring>

#include "dialog_test_util.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"

namespace {

using namespace win;

// The tests create windows of a small dialog class whose procedure ties a record to the window's
// life, while a recording handler set for kKind answers the events. Creation runs through
// record_class_proc into dlg_record_create, which puts its questions to that handler. Each test
// scripts the answers through recorded_answer and then looks at the accessors and at
// dlg_records_alive. Later tests cover which windows count as dialogs or modal ones, and the
// remembered focus item.
constexpr int kKind = 150;
// Carries the dialog kind into WM_NCCREATE, which arrives while CreateWindowExA is still running,
// so open sets it just before that call.
int g_creating = 0;

// The least class procedure that keeps a record: enough to drive the record
// through its window's life.
LRESULT record_class_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Returning FALSE here makes CreateWindowExA fail and return a null window, which is how a
  // refused record reaches the caller.
  if (msg == WM_NCCREATE && !dlg_record_create(w, g_creating)) return FALSE;
  if (msg == WM_NCDESTROY) dlg_record_release(w);
  return DefWindowProcA(w, msg, wp, lp);
}

class DlgWin : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    reset_recording();
    WNDCLASSA wc{};
    wc.lpfnWndProc = record_class_proc;
    wc.cbWndExtra = DLG_WINDOW_BYTES;
    wc.lpszClassName = DLG_CLASS;
    ASSERT_TRUE(RegisterClassA(&wc));
    dlg_set_handler(kKind, recording_handler);
    // Taken as a baseline, so the tests compare against it instead of assuming that no records
    // exist.
    alive_before_ = dlg_records_alive();
  }
  void TearDown() override {
    dlg_set_handler(kKind, nullptr);
    test::reset_user();
    // Compared after the reset, so a record that stays behind fails the test that left it.
    EXPECT_EQ(dlg_records_alive(), alive_before_);
  }
  HWND open() {
    g_creating = kKind;
    return CreateWindowExA(0, DLG_CLASS, "", WS_POPUP, 0, 0, 100, 80, HWND(), HMENU(), HINSTANCE(), nullptr);
  }
  int alive_before_ = 0;
};

TEST_F(DlgWin, CreationAsksTheTableAndTheWorkSizeAndGivesAZeroedWorkArea) {
  // Static, so the handler can name it without a capture and its address stays good while the
  // window refers to it.
  static const uint8_t table[] = {0};
  recorded_answer() = [](int event, DialogEvent* r) -> int32_t {
    if (event == DLGE_ITEM_TABLE) {
      r->data = const_cast<uint8_t*>(table);
      return 1;
    }
    return event == DLGE_WORK_SIZE ? 24 : 0;
  };
  HWND w = open();
  ASSERT_TRUE(w);
  // Exactly two events, the table before the size, have reached the handler by the time creation
  // returns.
  EXPECT_EQ(seen_codes(), (std::vector<int>{DLGE_ITEM_TABLE, DLGE_WORK_SIZE}));
  EXPECT_EQ(dlg_get_item_table(w), table);
  const auto* work = static_cast<const uint8_t*>(dlg_get_work_area(w));
  ASSERT_TRUE(work);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(work[i], 0) << i;
  const DlgWindowRecord* r = dlg_get_record(w);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dialog, kKind);
  EXPECT_EQ(r->work_size, 24);
  dlg_set_param(w, 42);
  dlg_set_param2(w, -7);
  EXPECT_EQ(dlg_get_param(w), 42);
  EXPECT_EQ(dlg_get_param2(w), -7);
  EXPECT_TRUE(dlg_alloc_open_block(w));
  EXPECT_TRUE(dlg_get_open_block(w));
  // The work area is null when none was asked for.
  recorded_answer() = nullptr;
  HWND bare = open();
  ASSERT_TRUE(bare);
  EXPECT_EQ(dlg_get_work_area(bare), nullptr);
  EXPECT_EQ(dlg_get_item_table(bare), nullptr);
  DestroyWindow(w);
  DestroyWindow(bare);
  EXPECT_EQ(dlg_records_alive(), alive_before_);
}

TEST_F(DlgWin, AnAnswerOfTableWithoutATableRefusesCreation) {
  // The answer 1 claims a table, but data is never filled in.
  recorded_answer() = [](int event, DialogEvent*) -> int32_t { return event == DLGE_ITEM_TABLE ? 1 : 0; };
  EXPECT_FALSE(open());
  EXPECT_EQ(dlg_records_alive(), alive_before_);
}

TEST_F(DlgWin, WindowsOfOtherClassesHaveNoRecord) {
  HWND plain = make_plain_window(0, 0, 50, 50);
  EXPECT_EQ(dlg_get_record(plain), nullptr);
  EXPECT_EQ(dlg_get_param(plain), 0);
  EXPECT_EQ(dlg_get_work_area(plain), nullptr);
  EXPECT_FALSE(dlg_alloc_open_block(plain));
  // A window without a record gets 0 and its event reaches no handler, as the empty list below
  // confirms.
  EXPECT_EQ(dlg_window_event(plain, DLGE_CREATE), 0);
  EXPECT_EQ(dlg_get_record(HWND{}), nullptr);
  EXPECT_TRUE(seen_events().empty());
}

// A handler closes its own dialog from inside an event, as OK does, after a
// nested event for it; what it holds must stay readable to the end of the
// outermost event, and then go.
TEST_F(DlgWin, TheRecordOutlivesEveryEventRunningWhenItsWindowIsDestroyed) {
  struct Seen {
    bool alive_after_destroy = false;
    int32_t param_after_destroy = 0;
    uint8_t work_after_destroy = 0;
    bool open_block_after_free = false;
    bool record_hidden_after_destroy = false;
  };
  static Seen seen;
  // The static keeps its values between runs in one process, so it is cleared before use.
  seen = {};
  recorded_answer() = [](int event, DialogEvent* e) -> int32_t {
    if (event == DLGE_WORK_SIZE) return 8;
    if (event == DLGE_COMMAND) {
      // The record, work area and block are fetched before the nested event, because afterwards
      // the window no longer leads to them.
      DlgWindowRecord* r = dlg_get_record(e->window);
      auto* work = static_cast<uint8_t*>(dlg_get_work_area(e->window));
      // Marks the last of the 8 bytes asked for, so the later read covers the far end of the work
      // area.
      work[7] = 0x5A;
      const HGLOBAL block = dlg_get_open_block(e->window);
      // A nested event closes the dialog: the opening block is let go, then
      // the window destroyed.
      dlg_window_event(e->window, DLGE_CLOSING);
      seen.alive_after_destroy = dlg_records_alive() > 0;
      seen.record_hidden_after_destroy = dlg_get_record(e->window) == nullptr;
      seen.param_after_destroy = r->param;
      seen.work_after_destroy = work[7];
      // GlobalSize gives 0 for a freed handle, so a non-zero size shows that the block outlived
      // dlg_free_open_block.
      seen.open_block_after_free = GlobalSize(block) != 0;
      return 1;
    }
    if (event == DLGE_CLOSING) {
      // Let go while the window still has its record; once it is destroyed, dlg_get_record returns
      // null for it.
      dlg_free_open_block(e->window);
      DestroyWindow(e->window);
    }
    return 0;
  };
  HWND w = open();
  ASSERT_TRUE(w);
  dlg_set_param(w, 1234);
  ASSERT_TRUE(dlg_alloc_open_block(w));
  // The handler's own result comes back although the window was destroyed during the call.
  EXPECT_EQ(dlg_window_event(w, DLGE_COMMAND), 1);
  EXPECT_TRUE(seen.alive_after_destroy);
  EXPECT_TRUE(seen.record_hidden_after_destroy);
  EXPECT_EQ(seen.param_after_destroy, 1234);
  EXPECT_EQ(seen.work_after_destroy, 0x5A);
  EXPECT_TRUE(seen.open_block_after_free);
  EXPECT_FALSE(IsWindow(w));
  // The outermost event has returned, so the record is gone by now.
  EXPECT_EQ(dlg_records_alive(), alive_before_);
}

TEST_F(DlgWin, AnOpeningBlockLetGoOutsideAnyEventGoesAtOnce) {
  HWND w = open();
  ASSERT_TRUE(dlg_alloc_open_block(w));
  dlg_free_open_block(w);
  EXPECT_FALSE(dlg_get_open_block(w));
  // The window is still open, so its record can be read, and it must not keep the old handle.
  EXPECT_EQ(dlg_get_record(w)->open_block, HGLOBAL{});
  DestroyWindow(w);
}

}  // namespace

namespace {

using namespace win;

TEST(DlgWindowKind, ADialogIsAWindowListedUnderATemplateNumber) {
  test::reset_user();
  ASSERT_TRUE(wl_init());
  HWND windows[4];
  // Both ends of the range: 100 and 207 count as dialogs, while 99 and 208 just outside do not.
  const int kinds[4] = {100, 207, 99, 208};
  for (int i = 0; i < 4; ++i) {
    windows[i] = make_plain_window(0, 0, 40, 40);
    wl_register_window(windows[i], kinds[i], 0);
  }
  EXPECT_TRUE(dlg_is_dialog(windows[0]));
  EXPECT_TRUE(dlg_is_dialog(windows[1]));
  EXPECT_FALSE(dlg_is_dialog(windows[2]));
  EXPECT_FALSE(dlg_is_dialog(windows[3]));
  EXPECT_FALSE(dlg_is_dialog(make_plain_window(0, 0, 40, 40)));  // not listed
  EXPECT_FALSE(dlg_is_modal(windows[0]));
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = DLG_MODAL_CLASS;
  RegisterClassA(&wc);
  // This window is never put in the window list, so being modal follows from its class and not
  // from a listing.
  EXPECT_TRUE(dlg_is_modal(
      CreateWindowExA(0, DLG_MODAL_CLASS, "", WS_POPUP, 0, 0, 9, 9, HWND(), HMENU(), HINSTANCE(), nullptr)));
  for (HWND w : windows) wl_unregister_window(w);
  wl_shutdown();
  test::reset_user();
}

}  // namespace

namespace {

TEST_F(DlgWin, TheRememberedFocusItemCountsAsAnEditWhileItLives) {
  HWND w = open();
  HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD, 0, 0, 40, 20, w, HMENU(), HINSTANCE(), nullptr);
  // Set directly in the record, so no focus change is needed.
  dlg_get_record(w)->focus_item = edit;
  EXPECT_TRUE(dlg_focus_item_is_edit(w));
  DestroyWindow(edit);
  // The test leaves focus_item alone, so the answer has to change because the edit window itself
  // is gone.
  EXPECT_FALSE(dlg_focus_item_is_edit(w));
  DestroyWindow(w);
}

}  // namespace
