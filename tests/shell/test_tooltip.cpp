// The tooltip manager against a recording tooltip control: the real control
// with its procedure wrapped so that each message the manager sends is
// logged. Same region, new region, new text source, another window, tips
// switched off, the override, and the cut of long texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/ini_w.h"
#include "frame/wnd_w.h"
#include "shell/tooltip.h"
#include "test_folder.h"
#include "win/controls.h"
#include "win/kernel_testing.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

struct Sent {
  win::UINT msg;
  win::HWND tool_window;
  uintptr_t id = 0;
  win::RECT rect{};
  std::string text;
  win::WPARAM wp = 0;
};
std::vector<Sent> g_log;
win::WNDPROC g_real = nullptr;

win::LRESULT recording(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg >= win::WM_USER) {
    Sent s{msg, {}, 0, {}, {}, wp};
    if (msg == win::TTM_ADDTOOLA || msg == win::TTM_DELTOOLA || msg == win::TTM_NEWTOOLRECTA ||
        msg == win::TTM_UPDATETIPTEXTA) {
      const auto* ti = reinterpret_cast<const win::TOOLINFOA*>(lp);
      s.tool_window = ti->hwnd;
      s.id = ti->uId;
      s.rect = ti->rect;
      s.text = win::IS_INTRESOURCE(ti->lpszText)
                   ? "#" + std::to_string(reinterpret_cast<uintptr_t>(ti->lpszText))
                   : std::string(ti->lpszText);
    } else if (msg == win::TTM_RELAYEVENT) {
      const auto* m = reinterpret_cast<const win::MSG*>(lp);
      s.tool_window = m->hwnd;
      s.rect = {m->pt.x, m->pt.y, 0, 0};
    }
    g_log.push_back(s);
  }
  return win::CallWindowProcA(g_real, w, msg, wp, lp);
}

struct TooltipTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    win::test::reset_user();
    dir = fs::temp_directory_path() /
          ("q5tt-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    fs::create_directories(dir);
    win::test::set_windows_folder(dir.string().c_str());
    ini_open();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "TipTestWindow";
    win::RegisterClassA(&wc);
    main_ = window();
    wnd_set_main_window(main_);
    a_ = window();
    b_ = window();
  }
  void TearDown() override {
    tt_shutdown();
    wnd_set_main_window(win::HWND());
    ini_close();
    win::test::set_windows_folder(nullptr);
    fs::remove_all(dir);
    g_log.clear();
  }
  win::HWND window() {
    return win::CreateWindowExA(0, "TipTestWindow", "", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 400,
                                300, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  }
  void start() {
    ASSERT_EQ(tt_startup(), 0);
    win::HWND tip = tt_manager()->tooltip_window();
    ASSERT_TRUE(tip);
    g_real = reinterpret_cast<win::WNDPROC>(
        win::SetWindowLongPtrA(tip, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(recording)));
    g_log.clear();
  }
  int count(win::UINT msg) {
    int n = 0;
    for (const Sent& s : g_log) n += s.msg == msg;
    return n;
  }
  const Sent* last(win::UINT msg) {
    for (auto it = g_log.rbegin(); it != g_log.rend(); ++it)
      if (it->msg == msg) return &*it;
    return nullptr;
  }
  win::HWND main_{}, a_{}, b_{};
};

const win::RECT kButton1{10, 10, 40, 40}, kButton2{40, 10, 70, 40};

TEST_F(TooltipTest, OneToolRegisteredAgainOnlyWhenItsSourceChanges) {
  start();
  tt_track_region(a_, kButton1, 12, 12, 0, 0, "Open", false);
  ASSERT_EQ(count(win::TTM_ADDTOOLA), 1);
  EXPECT_EQ(last(win::TTM_ADDTOOLA)->text, "Open");
  EXPECT_EQ(last(win::TTM_ADDTOOLA)->id, 1u);
  EXPECT_EQ(last(win::TTM_RELAYEVENT)->tool_window, a_);
  EXPECT_TRUE(tt_manager()->flags() & TooltipManager::Registered);

  // Same window, region and text: only the position is relayed.
  g_log.clear();
  tt_track_region(a_, kButton1, 20, 22, 0, 0, "Open", false);
  tt_mouse_moved(a_, 21, 23);
  EXPECT_EQ(count(win::TTM_ADDTOOLA) + count(win::TTM_NEWTOOLRECTA) + count(win::TTM_UPDATETIPTEXTA), 0);
  ASSERT_EQ(count(win::TTM_RELAYEVENT), 2);
  EXPECT_EQ(last(win::TTM_RELAYEVENT)->rect.left, 21);

  // The next button: the tool's rectangle and text are updated, not added.
  g_log.clear();
  tt_track_region(a_, kButton2, 45, 12, 0, 0, "Save", false);
  EXPECT_EQ(count(win::TTM_ADDTOOLA), 0);
  ASSERT_EQ(count(win::TTM_NEWTOOLRECTA), 1);
  EXPECT_EQ(last(win::TTM_NEWTOOLRECTA)->rect.left, 40);
  EXPECT_EQ(last(win::TTM_UPDATETIPTEXTA)->text, "Save");

  // A string-number tip over the same region is another source.
  g_log.clear();
  tt_track_region(a_, kButton2, 45, 12, 8000, 64, nullptr, false);
  ASSERT_EQ(count(win::TTM_UPDATETIPTEXTA), 1);
  EXPECT_EQ(last(win::TTM_UPDATETIPTEXTA)->text, "#8064");
  g_log.clear();
  tt_track_region(a_, kButton2, 46, 12, 8000, 64, nullptr, false);
  EXPECT_EQ(count(win::TTM_UPDATETIPTEXTA), 0);
  tt_track_region(a_, kButton2, 46, 12, 8000, 65, nullptr, false);
  EXPECT_EQ(count(win::TTM_UPDATETIPTEXTA), 1);

  // Another window: the old tip ends first, then the new tool is added.
  g_log.clear();
  tt_track_region(b_, kButton1, 12, 12, 0, 0, nullptr, true);
  ASSERT_GE(g_log.size(), 3u);
  const Sent* del = last(win::TTM_DELTOOLA);
  ASSERT_TRUE(del);
  EXPECT_EQ(del->tool_window, a_);
  const Sent* add = last(win::TTM_ADDTOOLA);
  ASSERT_TRUE(add);
  EXPECT_LT(del - g_log.data(), add - g_log.data());
  EXPECT_EQ(add->tool_window, b_);
  EXPECT_EQ(add->id, b_.v) << "a whole-window region is the window's own tool";

  // A move into another window ends the tip; a hide after it does nothing.
  g_log.clear();
  tt_mouse_moved(a_, 5, 5);
  EXPECT_EQ(count(win::TTM_DELTOOLA), 1);
  EXPECT_FALSE(tt_manager()->flags() & (TooltipManager::Tracking | TooltipManager::Registered));
  tt_hide();
  EXPECT_EQ(count(win::TTM_DELTOOLA), 1);
}

TEST_F(TooltipTest, TheOverrideHoldsTheTipOnAnotherRegion) {
  start();
  tt_set_override(b_, kButton2, 50, 20);
  tt_set_override(a_, kButton1, 1, 1);  // ignored while one is in force
  tt_track_region(a_, kButton1, 12, 12, 0, 0, "Item", false);
  ASSERT_TRUE(last(win::TTM_ADDTOOLA));
  EXPECT_EQ(last(win::TTM_ADDTOOLA)->tool_window, b_);
  EXPECT_EQ(last(win::TTM_ADDTOOLA)->rect.left, 40);
  tt_mouse_moved(a_, 3, 3);  // taken as a move in the override's window
  EXPECT_EQ(count(win::TTM_DELTOOLA), 0);
  tt_clear_override();
  tt_mouse_moved(a_, 3, 3);
  EXPECT_EQ(count(win::TTM_DELTOOLA), 1);
}

TEST_F(TooltipTest, TheSettingSwitchesTipsOffAndIsWrittenWhenMissing) {
  start();
  char value[16] = {};
  ini_read_string(value, sizeof value, "ToolTips", "ToolTipDisplay", "");
  EXPECT_STREQ(value, "On");
  tt_shutdown();
  for (const char* off : {"off", "0", "OFF"}) {
    SCOPED_TRACE(off);
    ini_write_string("ToolTips", "ToolTipDisplay", off);
    start();
    tt_track_region(a_, kButton1, 12, 12, 0, 0, "Open", false);
    tt_mouse_moved(a_, 13, 13);
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(tt_manager()->flags() & TooltipManager::Tracking);
    tt_shutdown();
  }
  // A long value is read into its bounded buffer without harm.
  ini_write_string("ToolTips", "ToolTipDisplay", std::string(600, 'x').c_str());
  start();
  EXPECT_FALSE(tt_manager()->flags() & TooltipManager::Off);
}

TEST_F(TooltipTest, LongTextsAreCutAtAWholeCharacter) {
  win::test::set_code_page(932);
  start();
  std::string text(254, 'a');
  text += "\x82\xA0";  // a double-byte character across the 255th place
  text += "tail";
  tt_track_region(a_, kButton1, 12, 12, 0, 0, text.c_str(), false);
  EXPECT_EQ(std::string(tt_manager()->text()), std::string(254, 'a')) << "the lead byte is not kept alone";
  char cut[8];
  EXPECT_EQ(tt_copy_whole_chars(cut, sizeof cut, "abcdef\x82\xA0"), 6) << "never half a character";
  EXPECT_EQ(tt_copy_whole_chars(cut, sizeof cut, "abcde\x82\xA0"), 7);
  // The same long text again is the same source.
  g_log.clear();
  tt_track_region(a_, kButton1, 13, 12, 0, 0, text.c_str(), false);
  EXPECT_EQ(count(win::TTM_UPDATETIPTEXTA), 0);
  win::test::set_code_page(1252);
}

}  // namespace
