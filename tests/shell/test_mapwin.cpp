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
#include "shell/mapdraw.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/symdim.h"
#include "store/ndrun.h"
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
  // A first row set before the window opens: the window's list keeps it.
  IconId early = add(map, ND_DECISION, "early");
  for (int i = 0; i < 7; ++i) add(early, ND_MAP, "path");
  map_set_attached_top(early, 2);
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  EXPECT_TRUE(map_title_list_box(early));
  EXPECT_EQ(map_attached_top(early), 2);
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

TEST_F(MapWindowTest, PlacementIsWrittenOnlyWhenItChanged) {
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  static int writes = 0;
  static decltype(wnd_hooks().write_block) store_block = nullptr;
  store_block = wnd_hooks().write_block;
  writes = 0;
  wnd_hooks().write_block = [](uint32_t icon, int16_t tag, const void* data, uint16_t size) {
    ++writes;
    return store_block(icon, tag, data, size);
  };
  // Size and move notices that leave the window where it was.
  win::SendMessageA(w, win::WM_SIZE, 0, 0);
  win::SendMessageA(w, win::WM_MOVE, 0, 0);
  EXPECT_EQ(writes, 0) << "an unchanged placement was written";
  win::SetWindowPos(w, win::HWND(), 0, 0, 400, 260, win::SWP_NOMOVE | win::SWP_NOZORDER);
  EXPECT_GE(writes, 1);
  EXPECT_EQ(placement(map)[2], wnd_get_client_size(w).cx);
  wnd_hooks().write_block = store_block;
}

// The ink inside a rectangle of a window's client area.
int ink_in(win::HWND w, const win::RECT& r) {
  std::vector<uint32_t> px;
  int width = 0, height = 0;
  if (!win::test::window_pixels(w, &px, &width, &height)) return -1;
  int n = 0;
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width); ++x)
      n += (px[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

TEST_F(MapWindowTest, FlowlineMarksAreDrawnWhereTheyStand) {
  // An empty flowline gets the paste hand at its top, drawn there.
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  IconId at = 0;
  int list = 0;
  EXPECT_EQ(mark_get_place(MARK_PASTE, &at, &list), 1);
  EXPECT_EQ(at, map);
  win::RECT hand;
  ASSERT_TRUE(mark_rect(MARK_PASTE, &hand));
  win::test::pump_messages();
  EXPECT_GT(ink_in(w, hand), 0);
  // The flags stand before icons; the hand after the last one.
  IconId a = add(map, ND_DISPLAY, "a");
  IconId b = add(map, ND_DISPLAY, "b");
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 2);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 3);
  win::RECT start, paste;
  ASSERT_TRUE(mark_rect(MARK_START, &start));
  ASSERT_TRUE(mark_rect(MARK_PASTE, &paste));
  EXPECT_EQ(start.top, map_icon_y(b) - sym_hotspot_y(39));
  EXPECT_GT(paste.top, map_icon_y(b));
  EXPECT_LT(start.right, map_icon_x(a));  // beside the flowline, not over the symbols
  win::InvalidateRect(w, nullptr, true);
  win::test::pump_messages();
  EXPECT_GT(ink_in(w, start), 0);
  EXPECT_GT(ink_in(w, paste), 0);
  int flag = -1;
  EXPECT_TRUE(mark_which_flag_at(w, {start.left + 1, start.top + 1}, &flag));
  EXPECT_EQ(flag, MARK_START);
  EXPECT_FALSE(mark_which_flag_at(w, {start.left - 40, start.top + 1}, &flag));
  // A mark in another window's map is not drawn or hit here.
  IconId inner = add(map, ND_MAP, "inner");
  add(inner, ND_DISPLAY, "x");
  mark_set_place(MARK_STOP, inner, ND_LIST_MAIN, 1);
  EXPECT_FALSE(mark_window(MARK_STOP));
  EXPECT_FALSE(mark_rect(MARK_STOP, &start));
}

// A mark is drawn inside its rectangle: moving the paste hand and the
// flags draws again only where they were and are, and the window then looks
// as when it is drawn whole.
TEST_F(MapWindowTest, AMovedMarkLooksAsWhenTheWindowIsDrawnWhole) {
  add(map, ND_DISPLAY, "a");
  add(map, ND_DISPLAY, "b");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  win::test::pump_messages();
  auto pixels = [&] {
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    EXPECT_TRUE(win::test::window_pixels(w, &px, &width, &height));
    return px;
  };
  for (int mark : {MARK_PASTE, MARK_START, MARK_STOP}) {
    SCOPED_TRACE(mark);
    mark_set_place(mark, map, ND_LIST_MAIN, 3);
    win::test::pump_messages();
    mark_set_place(mark, map, ND_LIST_MAIN, 1);
    win::test::pump_messages();
    const std::vector<uint32_t> moved = pixels();
    win::InvalidateRect(w, nullptr, true);
    win::test::pump_messages();
    EXPECT_TRUE(moved == pixels());
  }
}

TEST_F(MapWindowTest, MarksKeepTheirPlaceThroughEdits) {
  IconId icons[6];
  for (int i = 0; i < 6; ++i) icons[i] = add(map, ND_DISPLAY, "i" + std::to_string(i + 1));
  auto pos = [](int mark) { return mark_get_place(mark, nullptr, nullptr); };
  // Grouping icons 3 to 5 with the hand before 4: before the new map's 2nd.
  IconId group = nd_create_icon(1, ND_MAP, "", 0);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 4);
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 6);
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, 3);
  mark_icons_grouped(map, ND_LIST_MAIN, group, 3, 3);
  ASSERT_EQ(nd_group_run(icons[2], 3, group), 0);
  IconId where = 0;
  EXPECT_EQ(mark_get_place(MARK_PASTE, &where, nullptr), 2);
  EXPECT_EQ(where, group);
  EXPECT_EQ(pos(MARK_START), 4) << "behind the run: up by count - 1";
  EXPECT_EQ(pos(MARK_STOP), 3) << "before the run: now before the new map";
  // An icon inserted before a mark pushes it on; the paste hand's own place
  // moves on too, so repeated pastes come out in order.
  mark_reset();
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 2);
  IconId n = nd_create_icon(1, ND_DISPLAY, "new", 0);
  nd_link_at(n, map, ND_LIST_MAIN, 2);
  mark_icon_inserted(n, true);
  EXPECT_EQ(pos(MARK_PASTE), 3);
  EXPECT_EQ(pos(MARK_START), 3);
  IconId m = nd_create_icon(1, ND_DISPLAY, "other", 0);
  nd_link_at(m, map, ND_LIST_MAIN, 3);
  mark_icon_inserted(m, false);
  EXPECT_EQ(pos(MARK_START), 3) << "a mark at the new icon's index stays, now before it";
  // Moving within a list keeps each mark before the same icon: icon 1 to
  // after icon 4 (n = 4 counted after removal).
  mark_reset();
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 3);  // before icons[1]... after removal
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 1);  // before the moved icon
  mark_icon_moved(map, ND_LIST_MAIN, 1, map, ND_LIST_MAIN, 4);
  EXPECT_EQ(pos(MARK_PASTE), 2);
  EXPECT_EQ(pos(MARK_START), 1) << "now before the icon that followed the moved one";
  // Deleting the map that holds the stop flag removes the flag; a mark after
  // the last icon of a list that loses icons is pulled back.
  IconId inner = add(map, ND_MAP, "inner");
  add(inner, ND_DISPLAY, "x");
  mark_set_place(MARK_STOP, inner, ND_LIST_MAIN, 1);
  mark_icons_deleted({inner});
  EXPECT_EQ(pos(MARK_STOP), 0);
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, nd_child_list_count(map, ND_LIST_MAIN) + 1);
  nd_unlink_icon(nd_last_child(map));
  EXPECT_EQ(pos(MARK_STOP), nd_child_list_count(map, ND_LIST_MAIN) + 1);
  EXPECT_EQ(mark_icon_at(MARK_STOP), -static_cast<int32_t>(nd_last_child(map)));
}

TEST_F(MapWindowTest, TitleListBarScrollsTheListAndTheColumns) {
  IconId k = add(map, ND_DECISION, "d");
  std::vector<IconId> paths;
  for (int i = 0; i < 8; ++i) paths.push_back(add(k, ND_MAP, "path " + std::to_string(i + 1)));
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  ASSERT_TRUE(map_title_list_box(k));
  win::test::pump_messages();
  EXPECT_TRUE(slb_bar_shown(map_title_list_box(k)));
  win::RECT list;
  slb_rect(map_title_list_box(k), &list);
  // A press on the bar's lower arrow: one row down, the columns follow.
  win::POINT at{list.right - 6, list.bottom - 4};
  win::ClientToScreen(w, &at);
  win::test::mouse_move(at.x, at.y);
  win::SendMessageA(w, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(list.right - 6, list.bottom - 4));
  EXPECT_EQ(map_attached_top(k), 1);
  EXPECT_EQ(map_attached_column(paths[0]), 0);
  EXPECT_EQ(map_attached_column(paths[1]), 1);
  // The rows hit test as the list shows them.
  MapHit hit;
  map_hit_test(w, list.left + 40, list.top + 2 + map_title_row_height() / 2, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_TITLE);
  EXPECT_EQ(hit.icon, paths[1]);
  map_hit_test(w, list.right - 6, list.top + 20, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_LIST_BAR);
  map_close_window(w);
  EXPECT_FALSE(map_title_list_box(k));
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
