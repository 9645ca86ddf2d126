// Map windows: opening at the stored, default or cascaded place, sizes read
// from files, the locked guide object, closing within a map, placement
// writes, size limits, divider upkeep and content-extent corrections.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "map_test_util.h"
#include "shell/mapwin.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

struct MapWindowTest : MapPiece {
  void SetUp() override {
    // The shell version is asked once and kept for the program's life: ask
    // before the fixture counts memory blocks (small caption icons ask it).
    ut_has_v4_shell();
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "MapTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "MapTestMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    map_views_clear();
  }
  void TearDown() override {
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    MapPiece::TearDown();
  }
  std::array<int16_t, 4> placement(IconId icon) {
    std::array<int16_t, 4> p{};
    nd_get_block(icon, MAP_TAG_PLACEMENT, p.data(), sizeof p);
    return p;
  }
  void store(IconId icon, int16_t x, int16_t y, int16_t w, int16_t h) {
    const int16_t p[4] = {x, y, w, h};
    ASSERT_EQ(nd_put_block(icon, MAP_TAG_PLACEMENT, p, sizeof p), 0);
  }
  win::HWND main_{};
};

const std::string kData = Q5_SHELL_TEST_DATA;

// A map window with a plain icon, a decision with a title list and a nested
// map, opened at its default place and painted.
struct KeptWindowTest : MapWindowTest {
  win::HWND open_fixture() {
    add(map, ND_DISPLAY, "Welcome");
    IconId d = add(map, ND_DECISION, "Choose a path");
    for (int i = 0; i < 3; ++i) add(d, ND_MAP, "Path " + std::to_string(i + 1));
    IconId nested = add(map, ND_MAP, "Nested");
    add(nested, ND_WAIT, "Inside");
    add(map, ND_CALC, "Last");
    win::HWND w = map_open_window(map, win::HWND());
    win::test::pump_messages();
    return w;
  }
};

TEST_F(MapWindowTest, OpensAtDefaultsCascadesAndWritesPlacement) {
  IconId inner = add(map, ND_MAP, "inner");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  EXPECT_EQ(map_window_of(map), w);
  EXPECT_EQ(map_open_window(map, win::HWND()), w);  // brought forward, not opened twice
  auto p = placement(map);
  EXPECT_EQ(p[2], 360);
  EXPECT_EQ(p[3], 243);
  EXPECT_EQ(p[0], g_map_metrics.MapLeft);
  EXPECT_EQ(p[1], g_map_metrics.MapTop);
  EXPECT_EQ(win::GetWindowLongA(w, 0), 0);
  EXPECT_EQ(win::GetWindowLongA(w, 4), 0);
  win::HWND wi = map_open_window(inner, win::HWND());
  ASSERT_TRUE(wi);
  auto q = placement(inner);
  EXPECT_EQ(q[0], p[0] + g_map_metrics.CascadeX);
  EXPECT_EQ(q[1], p[1] + g_map_metrics.CascadeY);
  // A framework opens at its own default size.
  IconId f = add(map, ND_FRAMEWORK, "frame");
  ASSERT_TRUE(map_open_window(f, win::HWND()));
  EXPECT_EQ(placement(f)[2], 300);
  EXPECT_EQ(placement(f)[3], 200);
}

TEST_F(MapWindowTest, StoredPlacementsAreCheckedWhenOpening) {
  struct Case {
    int16_t x, y, w, h;
    int16_t want_w, want_h;
  } cases[] = {{50, 60, 420, 300, 420, 300},
               {50, 0, 420, 300, 360, 243},
               {50, 60, 0, 300, 360, 243},
               {50, 60, 420, -40, 360, 243},
               {50, 60, 30000, 300, 360, 243}};
  for (const Case& c : cases) {
    IconId m = add(map, ND_MAP, "m");
    store(m, c.x, c.y, c.w, c.h);
    win::HWND w = map_open_window(m, win::HWND());
    ASSERT_TRUE(w);
    const win::SIZE s = wnd_get_client_size(w);
    EXPECT_EQ(s.cx, c.want_w) << c.w << "x" << c.h << " at y " << c.y;
    EXPECT_EQ(s.cy, c.want_h) << c.w << "x" << c.h << " at y " << c.y;
    map_close_window(w);
  }
  // A divider stored off the client comes back inside on opening.
  IconId f = add(map, ND_FRAMEWORK, "frame");
  map_set_divider(f, 900);
  ASSERT_TRUE(map_open_window(f, win::HWND()));
  EXPECT_EQ(map_divider(f), 200 - 20);
}

TEST_F(MapWindowTest, CaptionsShowTheSmallIconOfTheKind) {
  struct Case {
    int16_t type;
    int icon;
  } cases[] = {{ND_MAP, 30}, {ND_FRAMEWORK, 31}, {ND_GUIDE, 41}};
  for (const Case& c : cases) {
    IconId i = add(map, c.type, "kind " + std::to_string(c.type));
    win::HWND w = map_open_window(i, win::HWND());
    ASSERT_TRUE(w);
    const win::HICON want =
        win::LoadIconA(str_instance(), win::MAKEINTRESOURCE(static_cast<uintptr_t>(c.icon)));
    ASSERT_TRUE(want) << c.icon;
    EXPECT_EQ(static_cast<uint32_t>(win::SendMessageA(w, win::WM_GETICON, 0, 0)), want.v) << c.icon;
  }
}

TEST_F(MapWindowTest, LockedGuideObjectDoesNotOpen) {
  IconId g = add(map, ND_GUIDE, "Locked one");
  IconId inside = add(g, ND_MAP, "inside");
  nd_set_attr(g, 0x02000780, 1);
  EXPECT_FALSE(map_open_window(inside, win::HWND()));
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("\"Locked one\" is locked"), std::string::npos);
  EXPECT_FALSE(map_window_of(inside));
}

TEST_F(MapWindowTest, ClosingWithinAndOutsideAMap) {
  IconId a = add(map, ND_MAP, "a");
  IconId b = add(a, ND_MAP, "b");
  IconId c = add(map, ND_MAP, "c");
  ASSERT_TRUE(map_open_chain(b, win::HWND()));
  EXPECT_TRUE(map_window_of(map));
  EXPECT_TRUE(map_window_of(a));
  EXPECT_FALSE(map_window_of(b));  // the chain opens the flowlines that lead to b
  ASSERT_TRUE(map_open_window(b, win::HWND()));
  ASSERT_TRUE(map_open_window(c, win::HWND()));
  win::SendMessageA(map_window_of(a), win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(map_window_of(a));
  EXPECT_FALSE(map_window_of(b));
  EXPECT_TRUE(map_window_of(c));
  EXPECT_TRUE(map_window_of(map));
  ASSERT_TRUE(map_open_window(b, win::HWND()));
  map_close_windows_outside(b);
  EXPECT_FALSE(map_window_of(c));
  EXPECT_TRUE(map_window_of(b));
  EXPECT_TRUE(map_window_of(map));
  map_activate(map_window_of(b), true);
  EXPECT_EQ(map_active_window(), map_window_of(b));
  map_close_window(map_window_of(b));
  EXPECT_FALSE(map_active_window());
}

TEST_F(MapWindowTest, PlacementsAreReadAndWrittenInWorkAreaTerms) {
  win::RECT area;
  wnd_work_area(&area);
  win::RECT r;
  EXPECT_FALSE(wnd_read_placement(map, MAP_TAG_PLACEMENT, &r));
  EXPECT_TRUE(wnd_write_placement(map, MAP_TAG_PLACEMENT, area.left + 15, area.top + 25, 300, 200));
  EXPECT_EQ(placement(map), (std::array<int16_t, 4>{15, 25, 300, 200}));
  EXPECT_FALSE(wnd_write_placement(map, MAP_TAG_PLACEMENT, area.left + 15, area.top + 25, 300, 200));
  int16_t raw[4] = {};
  ASSERT_TRUE(wnd_read_placement(map, MAP_TAG_PLACEMENT, &r, raw));
  EXPECT_EQ(r.left, area.left + 15);
  EXPECT_EQ(r.top, area.top + 25);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  EXPECT_EQ(raw[1], 25);
  const int16_t short_block[2] = {1, 2};
  ASSERT_EQ(nd_put_block(map, MAP_TAG_PLACEMENT, short_block, sizeof short_block), 0);
  EXPECT_FALSE(wnd_read_placement(map, MAP_TAG_PLACEMENT, &r));
}

TEST_F(MapWindowTest, TitleListsFollowTheWindow) {
  IconId d = add(map, ND_DECISION, "d");
  add(d, ND_DISPLAY, "p");
  IconId plain = add(map, ND_DISPLAY, "plain");
  EXPECT_FALSE(map_lists_create(map));  // no window: none is made
  EXPECT_FALSE(map_attached_known(d));
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  EXPECT_TRUE(map_attached_known(d));
  EXPECT_FALSE(map_attached_known(plain));
  map_set_attached_top(d, 3);
  EXPECT_FALSE(map_lists_create(map));  // already there: kept with its top
  EXPECT_EQ(map_attached_top(d), 3);
  IconId added = add(map, ND_INTERACTION, "i");
  map_list_add(w, added);
  EXPECT_TRUE(map_attached_known(added));
  map_list_remove(added);
  EXPECT_FALSE(map_attached_known(added));
  map_close_window(w);
  EXPECT_FALSE(map_attached_known(d));
}

TEST_F(MapWindowTest, ActivationDeselectsOtherFlowlinesAndHighlightsTheMap) {
  IconId a = add(map, ND_MAP, "a");
  IconId in_a = add(a, ND_DISPLAY, "in a");
  IconId in_a2 = add(a, ND_DISPLAY, "in a 2");
  IconId d = add(a, ND_DECISION, "d");
  IconId attached = add(d, ND_DISPLAY, "attached");
  IconId in_root = add(map, ND_DISPLAY, "in root");
  win::HWND wr = map_open_window(map, win::HWND());
  win::HWND wa = map_open_window(a, win::HWND());
  ASSERT_TRUE(wr && wa);
  map_set_selection_library(0);
  for (IconId i : {in_a, attached, in_root}) map_set_icon_selected(i, true);
  win::ValidateRect(wr, nullptr);
  map_activate(wa, true);
  EXPECT_EQ(map_active_window(), wa);
  EXPECT_TRUE(map_icon_selected(in_a));
  EXPECT_TRUE(map_icon_selected(attached));
  EXPECT_FALSE(map_icon_selected(in_root));
  EXPECT_TRUE(map_icon_selected(a));  // highlighted in its parent's flowline
  win::RECT r;
  EXPECT_TRUE(win::GetUpdateRect(wr, &r, false));  // the parent's flowline is redrawn
  // Two icons besides the map: no single selection.
  EXPECT_TRUE(map_has_selection(wa));
  EXPECT_EQ(map_single_selection(wa), 0u);
  map_set_icon_selected(attached, false);
  EXPECT_EQ(map_single_selection(wa), in_a);
  map_set_icon_selected(in_a, false);
  EXPECT_FALSE(map_has_selection(wa));  // only the map itself
  EXPECT_EQ(map_single_selection(wa), 0u);
  map_select_all(wa);
  for (IconId i : {in_a, in_a2, d, attached}) EXPECT_TRUE(map_icon_selected(i));
  EXPECT_FALSE(map_icon_selected(in_root));
  map_activate(wa, false);
  EXPECT_FALSE(map_active_window());
  map_reset_for_close();
  EXPECT_EQ(set_entry_count(map_selection_set(1)), 0);
}

TEST_F(MapWindowTest, PlacementFollowsAMove) {
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  win::SetWindowPos(w, win::HWND(), 80, 90, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  const win::POINT o = wnd_get_origin(w);
  win::RECT area;
  wnd_work_area(&area);
  EXPECT_EQ(placement(map)[0], o.x - area.left);
  EXPECT_EQ(placement(map)[1], o.y - area.top);
}

TEST_F(MapWindowTest, SizeLimitsAndDividerUpkeep) {
  IconId f = add(map, ND_FRAMEWORK, "frame");
  win::HWND wf = map_open_window(f, win::HWND());
  win::HWND wm = map_open_window(map, win::HWND());
  win::RECT frame;
  wnd_get_frame_sizes(wf, &frame);
  win::POINT min{0, 0};
  map_min_track_size(wf, &min);
  EXPECT_EQ(min.x, std::max<int32_t>(100, frame.left + frame.right + 100));
  EXPECT_EQ(min.y, std::max<int32_t>(40, frame.top + frame.bottom + 40));
  min = {0, 0};
  map_min_track_size(wm, &min);
  EXPECT_EQ(min.y, std::max<int32_t>(40, frame.top + frame.bottom + 20));
  EXPECT_EQ(map_divider(f), 100);
  map_sized(wf, 300, 110);
  EXPECT_EQ(map_divider(f), 90);
  map_sized(wf, 300, 35);
  EXPECT_EQ(map_divider(f), 20);
  map_sized(wf, 300, 400);
  EXPECT_EQ(map_divider(f), 20);
}

TEST_F(MapWindowTest, ContentExtentsCorrectScrolling) {
  for (int i = 0; i < 3; ++i) add(map, ND_DISPLAY, "d");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  const int32_t h = map_content_height(w);
  IconId last = nd_last_child(map);
  EXPECT_EQ(h, win::GetSystemMetrics(win::SM_CYHSCROLL) + map_icon_y(last) + 16);
  // Scrolled further than the content needs: brought back.
  map_set_scroll(w, -50, -100);
  map_content_height(w);
  EXPECT_EQ(win::GetWindowLongA(w, 4), 0);
  map_content_width(w);
  EXPECT_EQ(win::GetWindowLongA(w, 0), 0);
  map_set_scroll(w, -5, -5);
  map_refresh_all_windows();
  EXPECT_EQ(win::GetWindowLongA(w, 0), 0);
  EXPECT_EQ(win::GetWindowLongA(w, 4), 0);
  EXPECT_EQ(map_view_of_window(w)->scroll_x, 0);
}

// The whole client area, as painted headless, against the kept picture
// (the encoder is deterministic: equal pixels give equal files).
TEST_F(KeptWindowTest, WholeWindowEqualsTheKeptPicture) {
  win::HWND w = open_fixture();
  ASSERT_TRUE(w);
  const std::string now = ::testing::TempDir() + "map_window_now.png";
  ASSERT_TRUE(win::test::save_window_png(w, now.c_str()));
  const auto kept = file_bytes(kData + "/map_window.png");
  ASSERT_FALSE(kept.empty()) << "tests/shell/data/map_window.png";
  EXPECT_TRUE(file_bytes(now) == kept) << "the map window's pixels changed; see " << now;
}

// Writes the kept picture again after the drawing changed on purpose: run
// with --gtest_also_run_disabled_tests.
TEST_F(KeptWindowTest, DISABLED_WriteKeptPicture) {
  win::HWND w = open_fixture();
  ASSERT_TRUE(w);
  ASSERT_TRUE(win::test::save_window_png(w, (kData + "/map_window.png").c_str()));
}

}  // namespace
