// An icon dialog's test over a real piece: a program main window, the window
// list and the dialog framework, started for each test and taken down after
// it. Tests close their own dialogs before this tear-down runs.
#pragma once

#include <gtest/gtest.h>

#include "dialogs/dlgrun.h"
#include "expr/expr_piece_util.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndworld.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace dialog_test {

struct DialogPieceTest : expr_test::ExprPieceTest {
  win::HWND main{};
  IconId root = 0;

  void SetUp() override {
    // Read once per process: its block is not one a test leaves behind.
    ut_has_v4_shell();
    ExprPieceTest::SetUp();
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "DialogTestMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "DialogTestMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                900, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
    root = nd_make_id(1, 1);
  }
  void TearDown() override {
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main);
    dlg_shutdown();
    wl_shutdown();
    win::test::reset_user();
    ExprPieceTest::TearDown();
  }
};

}  // namespace dialog_test
