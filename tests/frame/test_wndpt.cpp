// Presentation window placement and the main window's caption modes on the
// headless backend, with the piece's properties and stored data faked.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "frame/str.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// Checks where the presentation window goes and how far the main window's bars are lifted off the
// screen. The Placement fixture replaces the piece by hooks: properties come from g_props, stored
// rectangles live in g_stored, and requests for covers and the system menu item are recorded. Its
// main window passes creation, size limits and size changes to the placement code, so hooks must
// be in place before the window is created. A restart is played by destroying the main window,
// resetting the module's state and calling start_program again, while g_stored stays.
std::map<int, int> g_props;
// The piece's stored data, kept across a "restart" of the program.
std::map<std::pair<uint32_t, int>, std::array<int16_t, 4>> g_stored;
// Read by the piece_running hook. Sizing the presentation window in a running piece can change the
// caption mode.
bool g_running = false;
// The values passed to the show_system_menu_item hook, oldest first, so back() is the latest state
// asked for.
std::vector<int> g_system_item;
// Counts the covers asked for. The hook returns a null window, so no cover is really created.
int g_covers = 0;

// Sets up a 1024 x 768 screen, a fresh module state and a main window for each test. The sizes
// expected below are worked out from that screen.
struct Placement : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    str_init_text("E");
    g_props.clear();
    g_running = false;
    g_system_item.clear();
    g_covers = 0;
    wndpt_reset_for_test();
    // Must come before start_program, because creating the main window already runs the placement
    // code through main_proc.
    install_hooks();
    start_program();
  }
  void TearDown() override {
    wndpt_hooks() = WndptHooks{};
    wnd_set_presentation_window(HWND{});
    wnd_set_main_window(HWND{});
    win::test::reset_user();
    // Emptied here and not in start_program, so that a restart in the middle of a test still finds
    // what was saved.
    g_stored.clear();
  }
  static void install_hooks() {
    wndpt_hooks() = WndptHooks{};
    // A property that a test has not set reads as -1, which differs from a property set to 0.
    wndpt_hooks().piece_property = [](int p) {
      auto it = g_props.find(p);
      return it == g_props.end() ? -1 : it->second;
    };
    wndpt_hooks().root_icon = [] { return 0x00010001u; };
    // Answers 0 and leaves out untouched if nothing is stored under the icon and tag. Otherwise it
    // copies the four values and answers 1.
    wndpt_hooks().read_icon_rect = [](uint32_t icon, int tag, int16_t out[4]) {
      auto it = g_stored.find({icon, tag});
      if (it == g_stored.end()) return 0;
      std::copy(it->second.begin(), it->second.end(), out);
      return 1;
    };
    wndpt_hooks().write_icon_rect = [](uint32_t icon, int tag, const int16_t v[4]) {
      g_stored[{icon, tag}] = {v[0], v[1], v[2], v[3]};
      return 1;
    };
    wndpt_hooks().piece_running = [] { return g_running ? 1 : 0; };
    wndpt_hooks().show_system_menu_item = [](int on) { g_system_item.push_back(on); };
    wndpt_hooks().cover_create = [](const RECT*) {
      ++g_covers;
      return HWND{};
    };
  }
  // Connects the main window's messages to the functions under test. The three handled messages
  // return 0 and do not reach the default procedure.
  static LRESULT main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_CREATE:
        wnd_main_on_create(w);
        return 0;
      case WM_GETMINMAXINFO:
        wnd_main_minmax(reinterpret_cast<MINMAXINFO*>(lp));
        return 0;
      case WM_SIZE:
        wnd_main_on_size(w, wp, lp);
        return 0;
      default:
        return DefWindowProcA(w, msg, wp, lp);
    }
  }
  // Used by SetUp and again by tests that restart the program. The class registrations are not
  // checked, since on a second call the names may already be taken.
  void start_program() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = main_proc;
    wc.lpszClassName = "PlacementMain";
    RegisterClassA(&wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PlacementChild";
    RegisterClassA(&wc);
    // The 100 x 100 asked for is not what the window ends up with:
    // MainWindowRestoredSizeFollowsTheScreen finds 1020 x 705 on the default screen.
    main = CreateWindowA("PlacementMain", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                         HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(main);
  }
  // Creates a child of the main window and makes it the current presentation window. Its size is a
  // placeholder until a test or the placement code sets one.
  HWND presentation(DWORD style = WS_CAPTION) {
    HWND w = CreateWindowA("PlacementChild", "", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 100, main,
                           child_id_menu(5), HINSTANCE{}, nullptr);
    wnd_set_presentation_window(w);
    return w;
  }
  HWND main{};
};

// Option 2 is left out of the table because it has no fixed size: its width is the work area's
// less the two side frames. A number past the table, such as 20, gives the same result as option
// 2.
TEST_F(Placement, WindowSizeOptions) {
  struct Case {
    int option, width, height;
  } cases[] = {{0, 512, 342},  {1, 1024, 768}, {3, 640, 480},  {4, 640, 350},  {5, 800, 600},
               {6, 1024, 768}, {7, 512, 384},  {8, 640, 400},  {9, 640, 400},  {10, 640, 480},
               {11, 512, 384}, {12, 640, 480}, {13, 640, 870}, {14, 832, 624}, {15, 1152, 870}};
  for (const Case& c : cases) {
    SIZE s = wnd_option_size(c.option);
    EXPECT_EQ(s.cx, c.width) << c.option;
    EXPECT_EQ(s.cy, c.height) << c.option;
  }
  RECT area{};
  wnd_work_area(&area);
  SIZE variable = wnd_option_size(2);
  EXPECT_EQ(variable.cx, area.right - area.left - 2 * GetSystemMetrics(SM_CXFRAME));
  SIZE beyond = wnd_option_size(20);
  EXPECT_EQ(beyond.cx, variable.cx);
  EXPECT_EQ(beyond.cy, variable.cy);
  char name[64];
  ASSERT_GT(str_load_resource(name, sizeof name, 3278, 2), 0);
  EXPECT_STREQ(name, "Variable");
}

// The size is worked out at creation: 1024 - 4 = 1020 wide and 768 - 63 = 705 high. On the 512 x
// 384 screen nothing is taken off the height.
TEST_F(Placement, MainWindowRestoredSizeFollowsTheScreen) {
  RECT r{};
  GetWindowRect(main, &r);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right - r.left, 1020);
  EXPECT_EQ(r.bottom - r.top, 768 - 63);
  // The screen has to change between destroying the old window and creating the new one, since the
  // size is taken from the screen at creation.
  DestroyWindow(main);
  win::test::set_screen(512, 384);
  start_program();
  GetWindowRect(main, &r);
  EXPECT_EQ(r.bottom - r.top, 384);
}

// A caption mode hides bars by making the maximized window taller and moving its top up by the
// same amount, so the bottom edge stays. With a caption of 20, mode 1 lifts the top by 19 and adds
// 19 to the height. Mode 2 adds the menu height to both.
TEST_F(Placement, CaptionModesLiftTheMaximizedMainWindow) {
  int fx = GetSystemMetrics(SM_CXFRAME);
  int fy = GetSystemMetrics(SM_CYFRAME);
  int caption = GetSystemMetrics(SM_CYCAPTION);
  int menu = GetSystemMetrics(SM_CYMENU);
  struct Case {
    int mode, extra;
  } cases[] = {{0, 0}, {1, caption - 1}, {2, menu + caption - 1}};
  for (const Case& c : cases) {
    wndpt_reset_for_test();
    wnd_set_caption_mode(c.mode);
    MINMAXINFO info{};
    wnd_main_minmax(&info);
    EXPECT_EQ(info.ptMaxSize.x, 1024 + 2 * fx);
    EXPECT_EQ(info.ptMaxSize.y, 768 + 2 * fy + c.extra);
    EXPECT_EQ(info.ptMaxPosition.x, -fx);
    EXPECT_EQ(info.ptMaxPosition.y, -fy - c.extra);
    EXPECT_EQ(info.ptMinTrackSize.x, 200);
    EXPECT_EQ(info.ptMinTrackSize.y, 50);
    EXPECT_EQ(info.ptMaxTrackSize.y, main_get_system_metrics(SM_CYVIRTUALSCREEN) + 2 * fy + c.extra);
  }
  // The loop ends in mode 2, which would spoil the checks on the real window below.
  wndpt_reset_for_test();
  SIZE monitor = wnd_monitor_size(main);
  EXPECT_EQ(monitor.cx, 1024);
  EXPECT_EQ(monitor.cy, 768);

  // A full-screen piece without a title bar, running: mode 1, and the
  // maximized main window's top lies above the screen by the caption less 1.
  ShowWindow(main, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(IsZoomed(main));
  // The properties and the running state must be set before the window is sized, because the
  // sizing call picks the caption mode from them.
  g_props = {{WND_PROP_SIZE_OPTION, 1}, {WND_PROP_TITLE_BAR, 0}, {WND_PROP_MENU_BAR, 0}};
  g_running = true;
  HWND p = presentation(0);
  wnd_size_presentation_window(p, 0);
  EXPECT_EQ(wnd_caption_mode(), 1);
  RECT r{};
  GetWindowRect(main, &r);
  EXPECT_EQ(r.top, -fy - (caption - 1));
  EXPECT_EQ(r.bottom - r.top, 768 + 2 * fy + caption - 1);
  EXPECT_EQ(wnd_main_caption_hidden(), 1);
  EXPECT_FALSE(g_system_item.empty());
  EXPECT_EQ(g_system_item.back(), 1);  // maximized and a caption mode: the item shows
  // Leaving the mode also moves the maximized window back, so its top is again above the screen by
  // the frame alone.
  wnd_reset_caption_mode();
  GetWindowRect(main, &r);
  EXPECT_EQ(r.top, -fy);
  EXPECT_EQ(wnd_main_caption_hidden(), 0);
}

// The saved record has to survive the end of the program and bring the window back to the same
// place and client size. Size option 2 is used because its size is the one that comes from the
// record.
TEST_F(Placement, PresentationPlaceIsRememberedAcrossARestart) {
  g_props = {{WND_PROP_SIZE_OPTION, 2}, {WND_PROP_TITLE_BAR, 1}, {WND_PROP_MENU_BAR, 0}};
  RECT r{};
  EXPECT_EQ(wnd_presentation_stored_rect(2, &r), 0);
  HWND p = presentation();
  wnd_size_presentation_window(p, 0);  // nothing stored: centred
  SetWindowPos(p, HWND{}, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(p, HWND{}, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
  SIZE client = wnd_get_client_size(p);
  wnd_save_presentation_rect(p);
  auto it = g_stored.find({0x00010001u, WND_PRESENTATION_RECT_TAG});
  ASSERT_NE(it, g_stored.end());
  // The record holds left, top, client width and client height, not right and bottom. The reading
  // side adds them up again, so the right edge comes back as 120 + client.cx.
  EXPECT_EQ(it->second, (std::array<int16_t, 4>{120, 90, static_cast<int16_t>(client.cx),
                                                static_cast<int16_t>(client.cy)}));

  // The program ends and starts again with the same piece.
  wnd_set_presentation_window(HWND{});
  DestroyWindow(main);
  // Drops what the module remembers in memory, so the place found after the restart can come only
  // from g_stored.
  wndpt_reset_for_test();
  start_program();
  ASSERT_EQ(wnd_presentation_stored_rect(2, &r), 1);
  EXPECT_TRUE(EqualRect(&r, std::data({RECT{120, 90, 120 + client.cx, 90 + client.cy}})));
  wnd_presentation_rect(&r);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 90);
  EXPECT_EQ(r.bottom - r.top, client.cy);  // a variable size keeps its stored height
  // The old presentation window went away with its parent, so a new one is needed.
  p = presentation();
  wnd_size_presentation_window(p, 0);
  EXPECT_EQ(wnd_get_client_size(p).cx, client.cx);
  EXPECT_EQ(wnd_get_client_size(p).cy, client.cy);
  POINT at = wnd_get_origin(p);
  EXPECT_EQ(at.x, 120);
  EXPECT_EQ(at.y, 90);

  // A stored size counts by magnitude; an unreachable place is not used.
  g_stored[{0x00010001u, WND_PRESENTATION_RECT_TAG}] = {5000, 10, -300, -200};
  // Reading still succeeds for this record and turns -300 x -200 into 300 x 200. The left edge of
  // 5000 is dropped later, in wnd_presentation_rect, which then answers -1, -1.
  ASSERT_EQ(wnd_presentation_stored_rect(2, &r), 1);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  wnd_set_presentation_window(HWND{});
  wnd_presentation_rect(&r);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, -1);
}

// A fixed size is given for the whole screen, so the visible bars are taken off its height and the
// width is kept. With a caption of 20, option 3 gives 480 - 19 = 461, and the content rectangle
// loses the menu height as well.
TEST_F(Placement, FixedSizesLoseTheCaptionAndMenuBar) {
  int caption = GetSystemMetrics(SM_CYCAPTION);
  int menu = GetSystemMetrics(SM_CYMENU);
  g_props = {{WND_PROP_SIZE_OPTION, 3}, {WND_PROP_TITLE_BAR, 1}, {WND_PROP_MENU_BAR, 1}};
  RECT r{};
  wnd_presentation_rect(&r);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, -1);  // no toolbar here: one pixel up
  EXPECT_EQ(r.bottom - r.top, 480 - (caption - 1));
  EXPECT_EQ(r.right - r.left, 640);
  wnd_presentation_content_rect(&r);
  EXPECT_EQ(r.bottom - r.top, 480 - (caption - 1) - menu);
  EXPECT_EQ(wnd_presentation_fills_screen(), 0);
  g_props[WND_PROP_SIZE_OPTION] = 6;  // 1024 x 768 on a 1024 x 768 screen
  EXPECT_EQ(wnd_presentation_fills_screen(), 1);
}

TEST_F(Placement, CentringAndTheRestoreCommandOfAFullScreenPiece) {
  int caption = GetSystemMetrics(SM_CYCAPTION);
  g_props = {{WND_PROP_SIZE_OPTION, 3}, {WND_PROP_TITLE_BAR, 1}, {WND_PROP_MENU_BAR, 0}};
  HWND p = presentation();
  SetWindowPos(p, HWND{}, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
  wnd_center_presentation(p);
  POINT at = wnd_get_origin(p);
  // Centring is done on the screen, here at 192, 144. The window is a child, so the expected point
  // has to be converted to the main window's client coordinates.
  POINT expected{(1024 - 640) / 2, (768 - 480) / 2};
  ScreenToClient(main, &expected);
  EXPECT_EQ(at.x, expected.x);
  EXPECT_EQ(at.y, expected.y);
  EXPECT_EQ(wnd_caption_mode(), 0);  // it fits below the bars
  // At 760 high, just 8 of the 768 pixels are left. The bars do not fit above the window, and
  // centring switches to mode 2 to lift both off the screen.
  SetWindowPos(p, HWND{}, 0, 0, 1024, 760, SWP_NOMOVE | SWP_NOZORDER);
  wnd_center_presentation(p);
  EXPECT_EQ(wnd_caption_mode(), 2);

  // Over the menu: the restore command puts it back at the border.
  g_props[WND_PROP_SIZE_OPTION] = 1;
  wnd_move(p, 0, 0);
  ASSERT_EQ(wnd_presentation_over_menu(), 1);
  wnd_restore_from_caption();
  at = wnd_get_origin(p);
  EXPECT_EQ(at.x, -GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(at.y, -GetSystemMetrics(SM_CYBORDER));
  // Without a title bar the window goes higher by the caption less 1, compared with the position
  // just checked.
  g_props[WND_PROP_TITLE_BAR] = 0;
  wnd_restore_from_caption();
  EXPECT_EQ(wnd_get_origin(p).y, 1 - GetSystemMetrics(SM_CYBORDER) - caption);
  wnd_move(p, 0, 300);
  EXPECT_EQ(wnd_presentation_over_menu(), 0);
}

// The commands act on the caption mode while the presentation window lies over the menu. Each step
// starts from the mode that the previous one left, so the order of the calls matters.
TEST_F(Placement, CommandsMoveTheBarsOnlyWhileThePresentationCoversTheMenu) {
  ShowWindow(main, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(IsZoomed(main));
  g_props = {{WND_PROP_SIZE_OPTION, 1}, {WND_PROP_TITLE_BAR, 1}, {WND_PROP_MENU_BAR, 0}};
  HWND p = presentation();
  wnd_move(p, 0, 0);
  ASSERT_EQ(wnd_presentation_over_menu(), 1);
  // Pausing for editing: the title bar goes above the screen, once.
  wnd_hide_title_bar();
  EXPECT_EQ(wnd_caption_mode(), 1);
  EXPECT_EQ(wnd_main_caption_hidden(), 1);
  wnd_hide_title_bar();
  EXPECT_EQ(wnd_caption_mode(), 1);
  // View > Menu Bar: both bars above the screen, then both back.
  wnd_toggle_bars_above();
  EXPECT_EQ(wnd_caption_mode(), 2);
  wnd_toggle_bars_above();
  EXPECT_EQ(wnd_caption_mode(), 0);
  // Restart and Play: the title bar comes back.
  wnd_hide_title_bar();
  wnd_give_title_bar_back();
  EXPECT_EQ(wnd_caption_mode(), 0);
  EXPECT_EQ(wnd_main_caption_hidden(), 0);
  // Below the menu bar the commands leave the caption alone.
  wnd_set_caption_mode(2);
  wnd_move(p, 0, 300);
  ASSERT_EQ(wnd_presentation_over_menu(), 0);
  wnd_give_title_bar_back();
  wnd_toggle_bars_above();
  EXPECT_EQ(wnd_caption_mode(), 2);
  wnd_reset_caption_mode();
  wnd_hide_title_bar();
  EXPECT_EQ(wnd_caption_mode(), 0);
}

// The first call has no earlier state to compare with, so the window stays at 40. Hiding the bar
// then moves it up by the menu height, and repeating the same state does not move it a second
// time.
TEST_F(Placement, MenuBarShowsAndHidesUnderACover) {
  HWND p = presentation();
  SetWindowPos(p, HWND{}, 10, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  wnd_show_menu_bar(1);
  EXPECT_EQ(wnd_caption_mode(), 1);
  EXPECT_EQ(wnd_get_origin(p).y, 40);  // the first state only records
  wnd_show_menu_bar(0);
  EXPECT_EQ(wnd_caption_mode(), 2);
  EXPECT_EQ(wnd_get_origin(p).y, 40 - GetSystemMetrics(SM_CYMENU));
  wnd_show_menu_bar(0);  // unchanged: nothing moves, but the cover is laid
  EXPECT_EQ(wnd_get_origin(p).y, 40 - GetSystemMetrics(SM_CYMENU));
  // Three calls lay three covers, including the first one and the repeated one, which move
  // nothing.
  EXPECT_EQ(g_covers, 3);
}

// Reads the current non-client metrics. cbSize must be filled in before the call, as the system
// uses it to recognise the structure.
NONCLIENTMETRICSA metrics() {
  NONCLIENTMETRICSA m{};
  m.cbSize = sizeof m;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  return m;
}

// Forcing sets border 1, caption 20 and menu 17. Restoring puts a value back only if it still
// equals the forced one, so a change made in between is kept.
TEST_F(Placement, OlderMetricsAreForcedAndOnlyTheForcedValuesRestored) {
  int user_border = 0;
  SystemParametersInfoA(SPI_GETBORDER, 0, &user_border, 0);
  NONCLIENTMETRICSA user = metrics();
  // Border 3, caption 24 and menu 21 all differ from the forced values, so each of the three shows
  // whether it was forced or restored.
  SystemParametersInfoA(SPI_SETBORDER, 3, nullptr, 0);
  NONCLIENTMETRICSA own = metrics();
  own.iCaptionHeight = 24;
  own.iMenuHeight = 21;
  SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof own, &own, 0);
  // The main window is created again because the values to restore are saved at creation, and the
  // ones set above must be the saved ones.
  DestroyWindow(main);
  wndpt_reset_for_test();
  start_program();  // the user's values are saved at creation
  g_props = {{WND_PROP_OLD_METRICS, 1}};
  auto now = [] {
    int border = 0;
    SystemParametersInfoA(SPI_GETBORDER, 0, &border, 0);
    NONCLIENTMETRICSA m = metrics();
    return std::vector<int>{border, m.iCaptionHeight, m.iMenuHeight};
  };
  wnd_force_old_metrics();
  EXPECT_EQ(now(), (std::vector<int>{1, 20, 17}));
  wnd_restore_metrics();
  EXPECT_EQ(now(), (std::vector<int>{3, 24, 21}));

  // What the user changes meanwhile stays the user's.
  wnd_force_old_metrics();
  SystemParametersInfoA(SPI_SETBORDER, 4, nullptr, 0);
  NONCLIENTMETRICSA changed = metrics();
  changed.iMenuHeight = 19;
  // This writes the caption back as the forced 20, so it still counts as forced and returns to 24.
  // The border of 4 and the menu of 19 differ from 1 and 17 and stay.
  SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof changed, &changed, 0);
  wnd_restore_metrics();
  EXPECT_EQ(now(), (std::vector<int>{4, 24, 19}));

  // With the property at 0, forcing leaves the metrics alone.
  g_props = {{WND_PROP_OLD_METRICS, 0}};
  wnd_force_old_metrics();
  EXPECT_EQ(now(), (std::vector<int>{4, 24, 19}));
  // Puts back the values read at the start, since the test changed system-wide settings.
  SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof user, &user, 0);
  SystemParametersInfoA(SPI_SETBORDER, static_cast<UINT>(user_border), nullptr, 0);
}

TEST_F(Placement, WorkAreaConversionsAndToolDefaults) {
  static HWND toolbar{};
  toolbar = CreateWindowA("PlacementChild", "", WS_CHILD | WS_VISIBLE, 0, 0, 1000, 28, main, child_id_menu(1),
                          HINSTANCE{}, nullptr);
  wnd_hooks().toolbar = [] { return toolbar; };
  // The toolbar is 28 high, so y 50 in client coordinates is 22 in the work area.
  POINT p{10, 50};
  wnd_point_to_work_area(&p, 0);
  EXPECT_EQ(p.y, 22);
  wnd_point_from_work_area(&p, 0);
  EXPECT_EQ(p.y, 50);
  POINT origin{0, 0};
  ClientToScreen(main, &origin);
  // With 1 the same numbers are read as screen coordinates, so the client area's origin on the
  // screen is subtracted as well as the toolbar.
  wnd_point_to_work_area(&p, 1);
  EXPECT_EQ(p.x, 10 - origin.x);
  EXPECT_EQ(p.y, 50 - 28 - origin.y);
  RECT r{10, 40, 110, 140};
  // With these arguments the top left corner alone is converted: the top goes from 40 to 12, while
  // the bottom stays at 140.
  wnd_rect_to_work_area(&r, 0, 0);
  EXPECT_TRUE(EqualRect(&r, std::data({RECT{10, 12, 110, 140}})));
  // With a last argument of 1 the bottom is converted too, from 140 to 112. Reading with the same
  // arguments adds the 28 back, so the two calls must agree on them.
  ASSERT_EQ(wnd_write_icon_rect(7, 30, std::data({RECT{10, 40, 110, 140}}), 0, 1), 1);
  EXPECT_EQ((g_stored[{7u, 30}]), (std::array<int16_t, 4>{10, 12, 110, 112}));
  ASSERT_EQ(wnd_read_icon_rect(7, 30, &r, 0, 1), 1);
  EXPECT_TRUE(EqualRect(&r, std::data({RECT{10, 40, 110, 140}})));
  EXPECT_EQ(wnd_read_icon_rect(7, 31, &r, 0, 1), 0);

  RECT client{};
  wnd_main_client_rect(&client);
  // Most of these places are measured from the right edge and top of the client area, so they
  // follow the main window's width. Kind 13 has the fixed place 200, 200, and kind 3 gets 0, 0.
  struct Case {
    int kind, x, y;
  } cases[] = {{2, client.right - 151, client.top + 5},   {7, client.right - 93, client.top + 69},
               {9, client.right - 153, client.top + 69},  {11, client.right - 222, client.top + 69},
               {15, client.right - 309, client.top + 69}, {13, 200, 200},
               {5, client.right - 284, client.top + 317}, {3, 0, 0}};
  for (const Case& c : cases) {
    POINT at = wnd_default_tool_pos(1, c.kind);
    EXPECT_EQ(at.x, c.x) << c.kind;
    EXPECT_EQ(at.y, c.y) << c.kind;
  }
  // TearDown resets the placement hooks but not these, and the toolbar hook would go on returning
  // the handle of a destroyed window.
  wnd_hooks() = WndHooks{};
}

}  // namespace
