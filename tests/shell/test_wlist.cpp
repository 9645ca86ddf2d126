// The window register and windows by kind: lookups, the walks by stacking
// order and by entry, opening by (kind, data) with the (kind, 0) fallback,
// the kind tables by icon type, and the window layout saved with a piece and
// restored when it opens.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "dialogs/pending.h"
#include "frame/le.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "map_test_util.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "store/fgroup.h"
#include "store/tag.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

struct Opened {
  int kind;
  uint32_t data;
  bool positioned;
  win::POINT at;
  win::HWND behind;
};
std::vector<Opened> g_opened;

// Opening by kind in tests: map windows for real, every other kind a
// stand-in window registered under its kind and data.
win::HWND open_stand_in(int kind, uint32_t data, const win::POINT* at, win::HWND behind) {
  g_opened.push_back({kind, data, at != nullptr, at ? *at : win::POINT{}, behind});
  if (kind == WK_MAP) return map_open_window(data, behind);
  // A captioned child window of the main window, registered as the kind.
  win::WNDCLASSA known{};
  if (!win::GetClassInfoA(win::HINSTANCE(), "WindowsTestStandIn", &known)) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = [](win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
      if (msg == win::WM_DESTROY) wl_unregister_window(w);
      return win::DefWindowProcA(w, msg, wp, lp);
    };
    wc.lpszClassName = "WindowsTestStandIn";
    win::RegisterClassA(&wc);
  }
  const win::POINT p = at ? *at : win::POINT{40, 40};
  win::HWND w = win::CreateWindowExA(
      0, "WindowsTestStandIn", "Dialog", win::WS_CHILD | win::WS_CAPTION | win::WS_SYSMENU | win::WS_VISIBLE,
      p.x, p.y, 200, 120, wnd_main_window(), win::HMENU(), win::HINSTANCE(), nullptr);
  if (!w) return w;
  wl_register_window(w, kind, data);
  if (behind)
    wnd_place_behind(w, behind);
  else
    wnd_bring_to_front(w);
  return w;
}

struct WindowsTest : MapPiece {
  void SetUp() override {
    ut_has_v4_shell();
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "WindowsTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "WindowsTestMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0,
                                 0, 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    g_opened.clear();
    wind_set_open_fake(open_stand_in);
  }
  void TearDown() override {
    wind_set_open_fake(nullptr);
    close_all();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    MapPiece::TearDown();
  }
  void close_all() {
    map_reset_for_close();
    std::vector<win::HWND> others;
    wl_enum_by_entry(
        [](win::HWND w, int, uint32_t, int32_t*, void* u) {
          static_cast<std::vector<win::HWND>*>(u)->push_back(w);
          return 1;
        },
        &others);
    for (win::HWND w : others) win::DestroyWindow(w);
  }
  win::HWND plain_child() {
    return win::CreateWindowExA(0, "WindowsTestMain", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 50, 50,
                                main_, win::HMENU(), win::HINSTANCE(), nullptr);
  }
  // Registered children from the bottom of the stacking order up.
  std::vector<std::pair<int, uint32_t>> stacking() {
    std::vector<std::pair<int, uint32_t>> out;
    wl_enum_child_windows(
        [](win::HWND, int kind, uint32_t data, void* u) {
          static_cast<std::vector<std::pair<int, uint32_t>>*>(u)->push_back({kind, data});
          return 1;
        },
        &out);
    return out;
  }
  win::POINT corner(win::HWND w) {
    win::RECT r{};
    wnd_get_rect(w, &r);
    return {r.left, r.top};
  }
  win::HWND main_{};
};

TEST_F(WindowsTest, RegisterLookupsAndRefreshMarks) {
  win::HWND a = plain_child(), b = plain_child(), c = plain_child();
  const int stale = tbar_stale_count();
  wl_register_window(a, 127, 0x00010005);
  wl_register_window(b, 127, 0x00010006);
  wl_register_window(c, 141, 0);
  EXPECT_EQ(tbar_stale_count(), stale + 3);
  EXPECT_EQ(wl_window_kind(b), 127);
  EXPECT_EQ(wl_window_data(b), 0x00010006u);
  EXPECT_EQ(wl_find_window(127, 0x00010006), b);
  EXPECT_EQ(wl_find_window(127, 0x00020006), win::HWND{});  // the high word counts
  EXPECT_EQ(wl_first_window_of_kind(127), a);
  wl_unregister_window(a);
  EXPECT_EQ(wl_window_kind(a), 0);
  EXPECT_EQ(wl_window_data(a), 0u);
  EXPECT_EQ(wl_first_window_of_kind(127), b);
  // Removing a window never registered changes nothing but still marks.
  const uint32_t count = wl_count();
  wl_unregister_window(a);
  EXPECT_EQ(wl_count(), count);
  EXPECT_EQ(tbar_stale_count(), stale + 5);
  for (win::HWND w : {a, b, c}) win::DestroyWindow(w);
}

// Switching the toolbar off moves every registered window up by its height
// less one, once; kind 14 stays. Held away, it hides without moving them.
TEST_F(WindowsTest, TheToolbarMovesTheRegisteredWindowsOncePerChange) {
  Toolbar* bar = tbar_create(main_);
  ASSERT_TRUE(bar);
  win::HWND map = plain_child(), fixed = plain_child();
  wl_register_window(map, WK_MAP, 1);
  wl_register_window(fixed, 14, 0);
  const win::POINT at = corner(map), fixed_at = corner(fixed);
  const int dy = tbar_height();
  ASSERT_GT(dy, 0);
  tbar_switch(0);
  EXPECT_EQ(corner(map).y, at.y - dy);
  EXPECT_EQ(corner(fixed).y, fixed_at.y);
  EXPECT_FALSE(win::IsWindowVisible(tbar_window()));
  tbar_switch(0);
  EXPECT_EQ(corner(map).y, at.y - dy) << "moved once per change";
  tbar_switch(1);
  EXPECT_EQ(corner(map).y, at.y);
  EXPECT_TRUE(win::IsWindowVisible(tbar_window()));
  tbar_allow(0);
  EXPECT_FALSE(win::IsWindowVisible(tbar_window()));
  EXPECT_EQ(corner(map).y, at.y) << "held away, the windows stay";
  tbar_allow(1);
  EXPECT_TRUE(win::IsWindowVisible(tbar_window()));
  EXPECT_EQ(corner(map).y, at.y);
  tbar_destroy(bar);
  for (win::HWND w : {map, fixed}) win::DestroyWindow(w);
}

TEST_F(WindowsTest, WalksByStackingOrderAndByEntry) {
  win::HWND bottom = plain_child(), unregistered = plain_child(), map_like = plain_child(),
            top = plain_child();
  wl_register_window(bottom, 141, 1);
  wl_register_window(top, 144, 2);
  wl_register_window(map_like, WK_LIBRARY, 3);
  win::BringWindowToTop(map_like);
  win::BringWindowToTop(top);
  EXPECT_EQ(stacking(), (std::vector<std::pair<int, uint32_t>>{{141, 1}, {WK_LIBRARY, 3}, {144, 2}}));
  EXPECT_EQ(wl_top_map_window(), map_like);
  // The walk stops at the window whose visit answers 0.
  EXPECT_EQ(wl_enum_child_windows(
                [](win::HWND, int kind, uint32_t, void*) { return kind == WK_LIBRARY ? 0 : 1; }, nullptr),
            map_like);
  // By entry: registration order, the toolbar field writable.
  std::vector<int> kinds;
  wl_enum_by_entry(
      [](win::HWND, int kind, uint32_t, int32_t* offset, void* u) {
        *offset = 7;
        static_cast<std::vector<int>*>(u)->push_back(kind);
        return 1;
      },
      &kinds);
  EXPECT_EQ(kinds, (std::vector<int>{141, 144, WK_LIBRARY}));
  int32_t seen = 0;
  wl_enum_by_entry(
      [](win::HWND, int, uint32_t, int32_t* offset, void* u) {
        *static_cast<int32_t*>(u) = *offset;
        return 0;
      },
      &seen);
  EXPECT_EQ(seen, 7);
  for (win::HWND w : {bottom, unregistered, map_like, top}) win::DestroyWindow(w);
}

TEST_F(WindowsTest, OpenByKindBringsForwardOrFallsBackToKindAndZero) {
  win::HWND props_b = plain_child(), variables = plain_child(), other = plain_child();
  wl_register_window(props_b, 127, 0x00010009);
  wl_register_window(variables, WK_VARIABLES, 0);
  struct Case {
    int kind;
    uint32_t data;
    win::HWND existing;  // null: a new one is asked for
  };
  const Case cases[] = {
      {127, 0x00010009, props_b},      // exactly registered
      {127, 0x00010008, win::HWND{}},  // a dialog for another icon is asked for
      {WK_VARIABLES, 5, variables},    // (kind, 0) stands for any data
      {WK_VARIABLES, 0, variables},   {144, 0, win::HWND{}},
  };
  for (const Case& c : cases) {
    g_opened.clear();
    win::BringWindowToTop(other);
    const win::POINT at{30, 40};
    win::HWND got = wind_open_placed(c.kind, c.data, &at, win::HWND{});
    if (c.existing) {
      EXPECT_EQ(got, c.existing) << c.kind;
      EXPECT_TRUE(g_opened.empty()) << c.kind;
      EXPECT_EQ(wnd_top_child(), c.existing) << c.kind;
    } else {
      ASSERT_EQ(g_opened.size(), 1u) << c.kind;
      EXPECT_EQ(g_opened[0].kind, c.kind);
      EXPECT_EQ(g_opened[0].data, c.data);
      EXPECT_EQ(corner(got).x, 30);
      win::DestroyWindow(got);
    }
  }
  for (win::HWND w : {props_b, variables, other}) win::DestroyWindow(w);
}

TEST_F(WindowsTest, WindowKindsByIconType) {
  struct Case {
    int16_t type;
    int content, properties;
  };
  const Case cases[] = {
      {ND_DISPLAY, 4, 127},    {ND_MOTION, 111, 111}, {ND_ERASE, 103, 103}, {ND_INTERACTION, 4, 104},
      {ND_DECISION, 105, 105}, {ND_MAP, 1, 175},      {ND_WAIT, 106, 106},  {ND_CALC, 107, 201},
      {ND_MOVIE, 108, 108},    {ND_SOUND, 109, 109},  {ND_VIDEO, 110, 110}, {ND_FRAMEWORK, 1, 128},
      {ND_NAVIGATE, 158, 158}, {ND_SPRITE, 174, 174}, {ND_GUIDE, 12, 130},
  };
  for (const Case& c : cases) {
    const IconId i = add(map, c.type, "i");
    EXPECT_EQ(wind_kind_for_icon(i), c.content) << c.type;
    EXPECT_EQ(wind_properties_dialog_for_icon(i), c.properties) << c.type;
  }
  EXPECT_EQ(wind_kind_for_icon(0), 0);
  EXPECT_EQ(wind_properties_dialog_for_icon(nd_make_id(1, 999)), 0);
}

TEST_F(WindowsTest, LayoutEntryIsEightLittleEndianBytes) {
  uint8_t b[WIND_LAYOUT_ENTRY_SIZE];
  wind_layout_entry_write({0x1234, 144, -3, 700}, b);
  const uint8_t want[] = {0x34, 0x12, 144, 0, 0xFD, 0xFF, 0xBC, 0x02};
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), std::vector<uint8_t>(want, want + 8));
  const WindowLayoutEntry e = wind_layout_entry_read(b);
  EXPECT_EQ(e.x, -3);
  EXPECT_EQ(e.y, 700);
}

// Entries counted up to the first missing tag, read from the last down; a
// list whose entry runs past its bytes gives nothing.
TEST_F(WindowsTest, LayoutReadFromTaggedBlocks) {
  std::vector<uint8_t> list;
  auto entry = [&](int16_t tag, std::vector<uint8_t> data) {
    const uint16_t n = static_cast<uint16_t>(data.size());
    list.push_back(static_cast<uint8_t>(tag));
    list.push_back(static_cast<uint8_t>(tag >> 8));
    list.push_back(static_cast<uint8_t>(n));
    list.push_back(static_cast<uint8_t>(n >> 8));
    if (data.size() % 2) data.push_back(0);
    list.insert(list.end(), data.begin(), data.end());
  };
  entry(2, {2, 0, 1, 0, 0, 0, 0, 0});
  entry(1, {1, 0, 3, 0, 0, 0, 0, 0});
  entry(3, {3, 0, 141});  // another length: skipped
  entry(4, {4, 0, 144, 0, 0, 0, 0, 0});
  entry(6, {6, 0, 1, 0, 0, 0, 0, 0});  // after the gap at 5
  list.push_back(0);
  list.push_back(0);
  const std::vector<WindowLayoutEntry> got =
      wind_layout_read(list.data(), static_cast<uint32_t>(list.size()));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].icon, 4);
  EXPECT_EQ(got[1].icon, 2);
  EXPECT_EQ(got[2].icon, 1);
  EXPECT_TRUE(wind_layout_read(list.data(), static_cast<uint32_t>(list.size()) - 7).empty());
  g_tag_error = 0;
}

// A piece with two map windows, the presentation window, a calculation
// editor, the Functions window and one kind that is not saved: saved
// bottom-up, restored at their places in the same stacking order, and the
// record gone after.
TEST_F(WindowsTest, LayoutRoundTrip) {
  const IconId inner = add(map, ND_MAP, "inner");
  const IconId calc = add(map, ND_CALC, "calc");
  const win::POINT p3{300, 40}, p107{100, 200}, p144{150, 60}, p150{10, 10};
  ASSERT_TRUE(wind_open(WK_MAP, map, nullptr));
  ASSERT_TRUE(wind_open(WK_PRESENTATION, 0, &p3));
  ASSERT_TRUE(wind_open(WK_CALC_EDITOR, calc, &p107));
  ASSERT_TRUE(wind_open(150, 0, &p150));
  ASSERT_TRUE(wind_open(WK_FUNCTIONS, 0, &p144));
  ASSERT_TRUE(wind_open(WK_MAP, inner, nullptr));
  const win::POINT map_at = corner(wl_find_window(WK_MAP, map)),
                   inner_at = corner(wl_find_window(WK_MAP, inner));
  const std::vector<std::pair<int, uint32_t>> saved = {
      {WK_MAP, map}, {WK_PRESENTATION, 0}, {WK_CALC_EDITOR, calc}, {WK_FUNCTIONS, 0}, {WK_MAP, inner}};
  std::vector<std::pair<int, uint32_t>> before = stacking();
  std::erase_if(before, [](const std::pair<int, uint32_t>& e) { return e.first == 150; });
  ASSERT_EQ(before, saved);

  wind_save_layout();
  const uint16_t number = wind_layout_record(1);
  ASSERT_NE(number, 0);
  EXPECT_GE(number, 2);
  const RecordId record = rm_make_id(1, number);
  for (int tag = 1; tag <= 5; ++tag) {
    uint8_t b[8] = {};
    ASSERT_EQ(fg_get_block(record, static_cast<int16_t>(tag), b, 8), 8);
    EXPECT_EQ(wind_layout_entry_read(b).kind, saved[tag - 1].first) << tag;
    EXPECT_EQ(wind_layout_entry_read(b).icon, saved[tag - 1].second & 0xFFFF) << tag;
  }
  EXPECT_EQ(fg_get_len(record, 6), 0);

  close_all();
  save_and_reopen(1, "map.q5");
  nd_file_set_changed(1, false);
  ASSERT_NE(wind_layout_record(1), 0);
  g_opened.clear();
  wind_restore_layout(1, 0);
  EXPECT_EQ(stacking(), saved);
  ASSERT_EQ(g_opened.size(), 5u);
  EXPECT_EQ(g_opened[0].kind, WK_MAP);  // the topmost first, then each behind the one before
  EXPECT_FALSE(g_opened[0].behind);
  for (size_t i = 1; i < g_opened.size(); ++i) EXPECT_TRUE(g_opened[i].behind) << i;
  EXPECT_EQ(corner(wl_find_window(WK_MAP, map)).x, map_at.x);
  EXPECT_EQ(corner(wl_find_window(WK_MAP, inner)).y, inner_at.y);
  EXPECT_EQ(corner(wl_find_window(WK_CALC_EDITOR, calc)).x, p107.x);
  EXPECT_EQ(corner(wl_find_window(WK_FUNCTIONS, 0)).y, p144.y);
  EXPECT_EQ(corner(wl_find_window(WK_PRESENTATION, 0)).x, p3.x);
  // The record is gone, and the piece, only opened, is not changed by that.
  EXPECT_EQ(wind_layout_record(1), 0);
  EXPECT_FALSE(nd_file_is_changed(1));
  EXPECT_EQ(rm_record_size(record, 0), 0u);
}

// Entries written by hand: a missing icon, an icon without a flowline, an
// entry of another length, a kind not restored and one after a gap; and the
// presentation window kept closed.
TEST_F(WindowsTest, RestoreSkipsWhatCannotReopen) {
  const IconId inner = add(map, ND_MAP, "inner");
  const IconId display = add(map, ND_DISPLAY, "display");
  const uint16_t number = rm_free_record_number(rm_make_id(1, 2));
  nd_set_index_slot(1, WIND_LAYOUT_INDEX_SLOT, number);
  const RecordId record = rm_make_id(1, number);
  auto put = [&](int tag, WindowLayoutEntry e) {
    uint8_t b[8];
    wind_layout_entry_write(e, b);
    ASSERT_EQ(fg_put_block(record, WIND_LAYOUT_RECORD_TYPE, static_cast<int16_t>(tag), b, 8), 0);
  };
  put(1, {999, WK_MAP, 10, 10});
  put(2, {nd_id_number(display), WK_MAP, 10, 10});
  const uint8_t six[6] = {static_cast<uint8_t>(nd_id_number(inner)), 0, 1, 0, 5, 0};
  ASSERT_EQ(fg_put_block(record, WIND_LAYOUT_RECORD_TYPE, 3, six, sizeof six), 0);
  put(4, {0, WK_PRESENTATION, 10, 10});
  put(5, {nd_id_number(inner), WK_MAP, 10, 10});
  put(6, {0, 150, 10, 10});
  put(8, {nd_id_number(map), WK_MAP, 10, 10});  // after the gap at 7: not read
  wind_restore_layout(1, 1);
  EXPECT_EQ(stacking(), (std::vector<std::pair<int, uint32_t>>{{WK_MAP, inner}}));
  EXPECT_EQ(wind_layout_record(1), 0);
}

TEST_F(WindowsTest, RestoredWindowsStayReachableAndGuideObjectsReopenBehind) {
  const uint16_t number = rm_free_record_number(rm_make_id(1, 2));
  nd_set_index_slot(1, WIND_LAYOUT_INDEX_SLOT, number);
  const RecordId record = rm_make_id(1, number);
  uint8_t b[8];
  wind_layout_entry_write({0, WK_VARIABLES, 30, 30}, b);
  ASSERT_EQ(fg_put_block(record, WIND_LAYOUT_RECORD_TYPE, 1, b, 8), 0);
  wind_layout_entry_write({0, WK_FUNCTIONS, 5000, -4000}, b);  // from a larger screen
  ASSERT_EQ(fg_put_block(record, WIND_LAYOUT_RECORD_TYPE, 2, b, 8), 0);
  uint8_t guide[10] = {};
  le_put16(guide + 8, 1);
  ASSERT_EQ(nd_put_block(nd_make_id(1, 1), WIND_GUIDE_OBJECTS_TAG, guide, sizeof guide), 0);
  wind_restore_layout(1, 0);
  win::HWND functions = wl_find_window(WK_FUNCTIONS, 0);
  ASSERT_TRUE(functions);
  win::RECT r{}, client{};
  wnd_get_rect(functions, &r);
  win::GetClientRect(main_, &client);
  EXPECT_LT(r.left, client.right);
  EXPECT_GE(r.top, client.top - 1);
  EXPECT_LT(r.top, client.bottom);
  // Guide Objects right behind the last restored window; the topmost
  // restored window in front.
  EXPECT_EQ(stacking(), (std::vector<std::pair<int, uint32_t>>{
                            {WK_GUIDE_OBJECTS, 0}, {WK_VARIABLES, 0}, {WK_FUNCTIONS, 0}}));
}

TEST_F(WindowsTest, ReadOnlyPieceKeepsItsLayout) {
  ASSERT_TRUE(wind_open(WK_VARIABLES, 0, nullptr));
  wind_save_layout();
  close_all();
  ASSERT_EQ(nd_file_save(1, 0), 0);
  ASSERT_EQ(nd_file_close(1), 0);
  ASSERT_EQ(reopen(1, "map.q5", false), 0);
  ASSERT_TRUE(rm_is_read_only(1));
  wind_restore_layout(1, 0);
  EXPECT_TRUE(wl_find_window(WK_VARIABLES, 0));
  EXPECT_NE(wind_layout_record(1), 0);
}

}  // namespace
