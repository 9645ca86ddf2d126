// The "exprinsp" class: registered once, its procedure's answers, creation
// refused without a dead window kept, and show, toggle and shut-down with a
// window of the class present.
#include <gtest/gtest.h>

#include "engine/exprinsp.h"
#include "win/user.h"

namespace {

struct Exprinsp : ::testing::Test {
  void SetUp() override { exprinsp_reset(); }
  void TearDown() override {
    exprinsp_shutdown();
    win::UnregisterClassA(EXPRINSP_CLASS, win::HINSTANCE{});
  }
};

TEST_F(Exprinsp, RegistersOnceAndRefusesWindows) {
  const win::ATOM atom = exprinsp_register(win::HINSTANCE{});
  EXPECT_GT(atom, 1);
  EXPECT_EQ(exprinsp_register(win::HINSTANCE{}), 1) << "already there";
  win::WNDCLASSA wc{};
  ASSERT_TRUE(win::GetClassInfoA(win::HINSTANCE{}, EXPRINSP_CLASS, &wc));
  EXPECT_EQ(wc.cbWndExtra, 0);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_FALSE(wc.lpszMenuName);
  const win::HWND w = win::CreateWindowExA(0, EXPRINSP_CLASS, "", win::WS_OVERLAPPED, 0, 0, 100, 100,
                                           win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  EXPECT_FALSE(w);
  EXPECT_FALSE(exprinsp_window()) << "no record of a window that was never made";
  // The show and toggle requests with no window register the class.
  win::UnregisterClassA(EXPRINSP_CLASS, win::HINSTANCE{});
  exprinsp_show(win::HINSTANCE{});
  EXPECT_TRUE(win::GetClassInfoA(win::HINSTANCE{}, EXPRINSP_CLASS, &wc));
  win::UnregisterClassA(EXPRINSP_CLASS, win::HINSTANCE{});
  exprinsp_toggle(win::HINSTANCE{});
  EXPECT_TRUE(win::GetClassInfoA(win::HINSTANCE{}, EXPRINSP_CLASS, &wc));
}

TEST_F(Exprinsp, ProcedureAnswersAndValidatesPaint) {
  exprinsp_register(win::HINSTANCE{});
  // A plain window stands in for one of the class to ask the procedure.
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "ExprinspProbe";
  win::RegisterClassA(&wc);
  const win::HWND w = win::CreateWindowExA(0, "ExprinspProbe", "", win::WS_OVERLAPPED | win::WS_VISIBLE, 0, 0,
                                           50, 50, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  ASSERT_TRUE(w);
  EXPECT_EQ(exprinsp_proc(w, win::WM_CREATE, 0, 0), 0);
  EXPECT_EQ(exprinsp_proc(w, win::WM_ENABLE, 1, 0), 0);
  win::InvalidateRect(w, nullptr, win::TRUE);
  EXPECT_EQ(exprinsp_proc(w, win::WM_PAINT, 0, 0), 0);
  win::RECT r{};
  EXPECT_FALSE(win::GetUpdateRect(w, &r, win::FALSE)) << "the update region is validated";
  EXPECT_EQ(exprinsp_proc(w, win::WM_NCCREATE, 0, 0), 0);
  EXPECT_EQ(exprinsp_window(), w) << "recorded as the current window";
  exprinsp_shutdown();
  EXPECT_FALSE(win::IsWindow(w)) << "destroyed at shut-down";
  EXPECT_FALSE(exprinsp_window());
  win::UnregisterClassA("ExprinspProbe", win::HINSTANCE{});
}

}  // namespace
