// Window commands by kind over real child windows of a main window: the
// Window lists and their ids mapped back, the toggle rule for floating
// windows, closing by kind and View > Floating Panels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/wnd_w.h"
#include "shell/menu.h"
#include "shell/mnwin.h"
#include "shell/pending.h"
#include "shell/wind_a.h"
#include "shell/windoid.h"
#include "shell/wlist.h"
#include "toolbox/pending.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace {

using namespace win;

std::vector<int> g_closed;  // kinds of the windows sent WM_CLOSE
std::vector<int> g_opened;  // kinds opened by kind

LRESULT child_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    g_closed.push_back(wl_window_kind(w));
    DestroyWindow(w);
    return 0;
  }
  if (msg == WM_DESTROY) wl_unregister_window(w);
  return DefWindowProcA(w, msg, wp, lp);
}

class MenuWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    test::set_screen(1024, 768);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MnWinMain";
    RegisterClassA(&wc);
    wc.lpfnWndProc = child_proc;
    wc.lpszClassName = "MnWinChild";
    RegisterClassA(&wc);
    main_ = CreateWindowExA(0, "MnWinMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, HWND(),
                            LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(1)), HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(menu_start_for(main_), 1);
    g_closed.clear();
    g_opened.clear();
    wind_set_open_fake([](int kind, uint32_t data, const POINT*, HWND) {
      g_opened.push_back(kind);
      return child(kind, data, "opened", 600, 400);
    });
  }
  void TearDown() override {
    wind_set_open_fake(nullptr);
    menu_stop();
    wl_shutdown();
    wnd_set_main_window(HWND());
    test::reset_user();
  }
  // A registered child window of the main window, put on top.
  static HWND child(int kind, uint32_t data, const char* caption, int x = 10, int y = 10, int size = 100) {
    HWND w = CreateWindowExA(0, "MnWinChild", caption, WS_CHILD | WS_CAPTION | WS_VISIBLE, x, y, size, size,
                             wnd_main_window(), HMENU(), HINSTANCE(), nullptr);
    wl_register_window(w, kind, data);
    wnd_bring_to_front(w);
    return w;
  }
  static bool panels_checked() { return menu_item_checked(3, MENU_FLOATING_PANELS) != 0; }
  HWND main_;
};

TEST_F(MenuWindows, DesignListShowsFiftyAndMapsIdsBack) {
  std::vector<HWND> maps;
  for (int i = 0; i < 51; ++i) maps.push_back(child(WK_MAP, 100 + i, ("Map " + std::to_string(i)).c_str()));
  child(WK_CALC_EDITOR, 7, "Calc");
  Submenu* design = menu_find_submenu(9, 6);
  ASSERT_TRUE(design);
  menu_build_window_list(design, WK_MAP, MENU_DESIGN_FIRST);
  ASSERT_EQ(design->Count(), 50);
  EXPECT_EQ(GetMenuItemCount(design->GetHandle()), 50);
  EXPECT_EQ(design->ItemAt(1)->id(), 584);
  EXPECT_EQ(design->ItemAt(50)->id(), 633);
  // Each item's id finds the window whose caption it shows.
  for (int i : {0, 17, 49}) {
    MenuItem* item = design->ItemAt(i + 1);
    HWND w = menu_find_window_by_index(WK_MAP, item->id() - MENU_DESIGN_FIRST);
    ASSERT_TRUE(w);
    char caption[100] = {};
    GetWindowTextA(w, caption, sizeof caption);
    EXPECT_STREQ(item->GetText(), caption);
  }
  EXPECT_TRUE(menu_find_window_by_index(WK_MAP, 50));  // open but not listed
  EXPECT_FALSE(menu_find_window_by_index(WK_MAP, 51));
  EXPECT_FALSE(menu_find_window_by_index(WK_MAP, -1));
  // The calculation list holds only its own kind.
  Submenu* calc = menu_find_submenu(9, 8);
  menu_build_window_list(calc, WK_CALC_EDITOR, MENU_CALC_FIRST);
  ASSERT_EQ(calc->Count(), 1);
  EXPECT_EQ(calc->ItemAt(1)->id(), 684);
  EXPECT_STREQ(calc->ItemAt(1)->GetText(), "Calc");
  // The fourth item's window (from the bottom of the stacking order) is not
  // in front: toggling it by its data brings it forward.
  HWND target = menu_find_window_by_index(WK_MAP, 3);
  EXPECT_EQ(target, maps[3]);
  EXPECT_EQ(menu_toggle_window_kind(WK_MAP, wl_window_data(target)), 1);
  EXPECT_EQ(wnd_top_child(), target);
  EXPECT_TRUE(g_closed.empty());
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(MenuWindows, LongCaptionsAreCutAtWholeCharacters) {
  child(WK_MAP, 1, std::string(150, 'c').c_str());
  Submenu* design = menu_find_submenu(9, 6);
  menu_build_window_list(design, WK_MAP, MENU_DESIGN_FIRST);
  ASSERT_EQ(design->Count(), 1);
  EXPECT_EQ(std::string(design->ItemAt(1)->GetText()), std::string(99, 'c'));
}

TEST_F(MenuWindows, FloatingWindowIsInFrontUnlessAFloatingWindowAboveOverlapsIt) {
  // Control panel with a palette above it that overlaps: not in front, so
  // toggling brings it forward instead of closing it.
  HWND panel = child(192, 0, "Control", 10, 10, 100);
  HWND palette = child(WK_TOOLBOX, 0, "Toolbox", 50, 50, 100);
  EXPECT_EQ(menu_toggle_window_kind(192, 0), 1);
  EXPECT_TRUE(g_closed.empty());
  EXPECT_EQ(wnd_top_child(), panel);
  // A palette above that does not overlap leaves it in front.
  SetWindowPos(palette, HWND(), 500, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  wnd_bring_to_front(palette);
  // An ordinary window above it does not count either.
  child(WK_MAP, 1, "Map", 20, 20, 200);
  EXPECT_EQ(menu_toggle_window_kind(192, 0), 0);
  EXPECT_EQ(g_closed, std::vector<int>{192});
  EXPECT_FALSE(wl_first_window_of_kind(192));
  // Not open: toggling opens it.
  EXPECT_EQ(menu_toggle_window_kind(192, 0), 1);
  EXPECT_EQ(g_opened, std::vector<int>{192});
}

TEST_F(MenuWindows, OrdinaryWindowToggledByBeingTheFrontWindow) {
  HWND a = child(WK_VARIABLES, 0, "Variables");
  child(WK_FUNCTIONS, 0, "Functions");
  EXPECT_EQ(menu_toggle_window_kind(WK_VARIABLES, 0), 1);  // behind: comes forward
  EXPECT_EQ(wnd_top_child(), a);
  EXPECT_TRUE(g_opened.empty());
  EXPECT_EQ(menu_toggle_window_kind(WK_VARIABLES, 0), 0);  // in front: closed
  EXPECT_EQ(g_closed, std::vector<int>{WK_VARIABLES});
}

TEST_F(MenuWindows, CloseByKindLeavesOtherKindsOpen) {
  child(WK_ICON_PALETTE, 0, "Icons");
  child(WK_GUIDE_OBJECTS, 0, "Guide");
  menu_close_window_kind(WK_ICON_PALETTE, 0);
  menu_close_window_kind(WK_GUIDE_OBJECTS, 0);
  EXPECT_EQ(g_closed, std::vector<int>{WK_GUIDE_OBJECTS});
  EXPECT_TRUE(wl_first_window_of_kind(WK_ICON_PALETTE));
  // Kinds not opened by kind stay closed; a palette checks Floating Panels.
  EXPECT_FALSE(menu_show_window_kind(WK_MODEL_PALETTE, 0));
  EXPECT_TRUE(g_opened.empty());
  EXPECT_FALSE(panels_checked());
  EXPECT_TRUE(menu_show_window_kind(WK_VARIABLES, 0));
  EXPECT_FALSE(panels_checked());
  EXPECT_TRUE(menu_show_window_kind(192, 0));
  EXPECT_TRUE(panels_checked());
}

TEST_F(MenuWindows, FloatingPanelsOffAndOnReopensTheControlPanel) {
  menu_set_checked(menu_find_menu(3), MENU_FLOATING_PANELS, true);
  child(192, 0, "Control");
  EXPECT_EQ(menu_toggle_floating_panels(), 0);
  EXPECT_FALSE(panels_checked());
  EXPECT_EQ(g_closed, std::vector<int>{192});
  EXPECT_TRUE(menu_panel_was_open(192));
  // Its command disabled: it stays closed.
  menu_set_enabled(menu_find_submenu(9, 1), 569, false);
  EXPECT_EQ(menu_toggle_floating_panels(), 1);
  EXPECT_TRUE(g_opened.empty());
  EXPECT_EQ(menu_toggle_floating_panels(), 0);
  EXPECT_FALSE(menu_panel_was_open(192));  // it was not open this time
  // Open again, command enabled: off and on brings it back.
  child(192, 0, "Control");
  menu_set_checked(menu_find_menu(3), MENU_FLOATING_PANELS, true);
  menu_set_enabled(menu_find_submenu(9, 1), 569, true);
  EXPECT_EQ(menu_toggle_floating_panels(), 0);
  EXPECT_EQ(menu_toggle_floating_panels(), 1);
  EXPECT_TRUE(panels_checked());
  EXPECT_EQ(g_opened, std::vector<int>{192});
}

}  // namespace
