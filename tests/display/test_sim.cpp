// Tests of the presentation window: its styles, classes, opening and closing
// with the screen attached, the sizing window (only for the variable size,
// its text, the size it shows during a drag and hiding after the button is
// released), the tracking limit, opening the icon of a chosen object and
// undoing a drag, and which icons have nothing to show.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "../store/test_icon_util.h"
#include "display/sim.h"
#include "engine/pending.h"
#include "fileops/open.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "screen_test_util.h"
#include "shell/pending.h"
#include "shell/wind_a.h"
#include "win/kernel_testing.h"

using namespace screen_test;

namespace {

std::map<int, int> g_props;
// The windows asked for by kind and data.
std::vector<std::pair<int, uint32_t>> g_opened;

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  return win::DefWindowProcA(w, msg, wp, lp);
}

class PresentationWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    scr_reset_for_test();
    dobj_reset_for_test();
    sim_reset_for_test();
    probe_log().clear();
    g_opened.clear();
    wind_set_open_fake([](int kind, uint32_t data, const win::POINT*, win::HWND) {
      g_opened.push_back({kind, data});
      return win::HWND{};
    });
    g_props = {{WND_PROP_TITLE_BAR, 1}, {WND_PROP_MENU_BAR, 0}, {WND_PROP_SIZE_OPTION, 3}};
    wndpt_reset_for_test();
    wndpt_hooks() = WndptHooks{};
    wndpt_hooks().piece_property = [](int p) {
      auto it = g_props.find(p);
      return it == g_props.end() ? 0 : it->second;
    };
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = main_proc;
    wc.lpszClassName = "SimMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowA("SimMain", "", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 1000, 740,
                               win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
    ASSERT_TRUE(main_);
    ASSERT_GT(sim_register_classes(win::HINSTANCE()), 1);
  }
  void TearDown() override {
    wind_set_open_fake(nullptr);
    sim_close_window(0);
    dobj_broadcast(scr_list(), 0, DM_REMOVE, nullptr);
    scr_reset_for_test();
    sim_reset_for_test();
    wndpt_hooks() = WndptHooks{};
    wnd_set_presentation_window(win::HWND{});
    wnd_set_main_window(win::HWND{});
    win::test::reset_user();
  }
  win::HWND main_{};
};

TEST(PresentationStyles, StyleByTheFileWindowSettings) {
  struct Case {
    int option, title, menu;
    uint32_t style;
  };
  for (Case c : {Case{2, 1, 0, 0x46CC0000}, Case{2, 1, 1, 0x46CC0000}, Case{2, 0, 1, 0x460C0000},
                 Case{2, 0, 0, 0x468C0000}, Case{3, 1, 1, 0x46C80000}, Case{3, 0, 1, 0x46880000},
                 Case{3, 0, 0, 0x46880000}})
    EXPECT_EQ(sim_window_style(c.option, c.title, c.menu), c.style) << c.option << c.title << c.menu;
}

TEST_F(PresentationWindow, ClassesAreRegisteredOnce) {
  EXPECT_EQ(sim_register_classes(win::HINSTANCE()), 1);
  win::WNDCLASSA info{};
  ASSERT_TRUE(win::GetClassInfoA(win::HINSTANCE(), SIM_SIZE_CLASS, &info));
  EXPECT_EQ(info.cbWndExtra, 16);
  ASSERT_TRUE(win::GetClassInfoA(win::HINSTANCE(), SIM_PRESENTATION_CLASS, &info));
  EXPECT_TRUE(info.style & win::CS_DBLCLKS);
}

TEST_F(PresentationWindow, OpensAsTheScreenWindowAndClosesAgain) {
  sim_open_window(win::HWND{});
  win::HWND w = sim_window();
  ASSERT_TRUE(w);
  EXPECT_EQ(scr_window(), w);
  EXPECT_EQ(win::GetParent(w), main_);
  EXPECT_EQ(win::GetWindowLongA(w, win::GWL_ID), SIM_CHILD_ID);
  EXPECT_TRUE(win::IsWindowVisible(w));
  EXPECT_EQ(static_cast<uint32_t>(win::GetWindowLongA(w, win::GWL_STYLE)) & ~win::WS_VISIBLE, 0x46C80000u);
  char title[80];
  win::GetWindowTextA(w, title, sizeof(title));
  EXPECT_STREQ(title, "Presentation Window");
  // The size option's client size becomes the screen rectangle.
  win::RECT s = scr_screen_rect();
  EXPECT_EQ(s.right - s.left, 640);
  EXPECT_EQ(s.bottom - s.top, 480);
  EXPECT_EQ(sim_size_window(), win::HWND{});  // fixed size: no sizing window
  // Opening again brings the same window forward.
  sim_open_window(win::HWND{});
  EXPECT_EQ(sim_window(), w);

  // Objects are drawn when the window paints, and told when it closes.
  add_probe(1, win::RECT{10, 10, 40, 40}, DOBJ_LAYER_4 | DOBJ_VISIBLE, 0x0000FF);
  win::test::pump_messages();
  EXPECT_EQ(window_pixels(w).at(20, 20), 0xFF0000u);
  EXPECT_EQ(sim_close_all(), 1);
  EXPECT_FALSE(win::IsWindow(w));
  EXPECT_EQ(sim_window(), win::HWND{});
  EXPECT_EQ(scr_window(), win::HWND{});
  EXPECT_EQ(probe_log().count(1, DM_WINDOW_CLOSING), 1);
  EXPECT_EQ(probe_log().count(1, DM_WINDOW_DESTROYED), 1);
}

// Opening a piece asks which presentation window stands: the one there
// is, with its client size as it is now, and none once it is gone, however
// it went.
TEST_F(PresentationWindow, IsRegisteredForOpeningWhileItExists) {
  win::RECT client{};
  EXPECT_EQ(open_registered_presentation(&client), win::HWND{});
  sim_open_window(win::HWND{});
  const win::HWND first = sim_window();
  ASSERT_TRUE(first);
  EXPECT_EQ(open_registered_presentation(&client), first);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  sim_open_window(win::HWND{});  // opened again: the same window stays
  EXPECT_EQ(open_registered_presentation(nullptr), first);
  win::SetWindowPos(first, win::HWND{}, 0, 0, 500, 400, win::SWP_NOZORDER | win::SWP_NOMOVE);
  win::RECT now{};
  win::GetClientRect(first, &now);
  open_registered_presentation(&client);
  EXPECT_EQ(client.right, now.right);
  EXPECT_EQ(client.bottom, now.bottom);

  EXPECT_EQ(sim_close_window(0), 1);
  EXPECT_EQ(open_registered_presentation(&client), win::HWND{});
  EXPECT_EQ(client.right, 0);
  sim_open_window(win::HWND{});
  const win::HWND second = sim_window();
  ASSERT_TRUE(second);
  EXPECT_EQ(open_registered_presentation(nullptr), second);
  // Going with the main window it belongs to.
  win::DestroyWindow(main_);
  EXPECT_FALSE(win::IsWindow(second));
  EXPECT_EQ(open_registered_presentation(nullptr), win::HWND{});
}

TEST_F(PresentationWindow, KeepsItsStoredPlaceOrIsCentred) {
  static int16_t stored[4];
  static bool has_stored;
  wndpt_hooks().root_icon = [] { return 0x00010001u; };
  wndpt_hooks().read_icon_rect = [](uint32_t, int, int16_t out[4]) {
    if (!has_stored) return 0;
    std::memcpy(out, stored, sizeof(stored));
    return 1;
  };
  wndpt_hooks().write_icon_rect = [](uint32_t, int, const int16_t v[4]) {
    std::memcpy(stored, v, sizeof(stored));
    has_stored = true;
    return 1;
  };
  // Nothing stored: centred in the main window's work area.
  has_stored = false;
  sim_open_window(win::HWND{});
  win::RECT r{}, work{};
  wnd_get_rect(sim_window(), &r);
  wnd_work_area(&work);
  EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);
  sim_close_window(0);
  // A reachable stored place is kept.
  int16_t place[4] = {40, 30, 640, 480};
  std::memcpy(stored, place, sizeof(place));
  has_stored = true;
  sim_open_window(win::HWND{});
  wnd_get_rect(sim_window(), &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
}

TEST_F(PresentationWindow, TheSizingWindowShowsTheClientSizeDuringADrag) {
  g_props[WND_PROP_SIZE_OPTION] = 2;
  sim_open_window(win::HWND{});
  win::HWND w = sim_window();
  ASSERT_TRUE(w);
  EXPECT_EQ(static_cast<uint32_t>(win::GetWindowLongA(w, win::GWL_STYLE)) & ~win::WS_VISIBLE, 0x46CC0000u);
  win::HWND size = sim_size_window();
  ASSERT_TRUE(size);
  EXPECT_EQ(win::GetParent(size), w);
  win::RECT sr{};
  win::GetWindowRect(size, &sr);
  EXPECT_EQ(sr.right - sr.left, 100);
  EXPECT_EQ(sr.bottom - sr.top, 20);
  EXPECT_FALSE(win::IsWindowVisible(size));

  win::RECT client{}, outer{};
  win::GetClientRect(w, &client);
  win::GetWindowRect(w, &outer);
  // A press on the sizing border shows it without activating it.
  win::LRESULT unused = 0;
  win::test::mouse_button(0, true, outer.right - 1, outer.bottom - 1);
  sim_frame_message(w, win::WM_NCLBUTTONDOWN, win::HTBOTTOMRIGHT, 0, &unused);
  EXPECT_TRUE(win::IsWindowVisible(size));
  EXPECT_NE(win::GetActiveWindow(), size);
  // The frame is dragged 30 wider and 12 lower.
  win::RECT proposed{outer.left, outer.top, outer.right + 30, outer.bottom + 12};
  sim_frame_message(w, win::WM_SIZING, 8, reinterpret_cast<win::LPARAM>(&proposed), &unused);
  win::LONG shown = win::GetWindowLongA(size, 8);
  EXPECT_EQ(shown & 0xFFFF, client.right + 30);
  EXPECT_EQ(shown >> 16, client.bottom + 12);
  // Its text is the size shown.
  std::vector<uint32_t> px;
  int pw = 0, ph = 0;
  ASSERT_TRUE(win::test::window_pixels(size, &px, &pw, &ph));
  int ink = 0;
  for (uint32_t p : px) ink += p != 0xFFFFFF;
  EXPECT_GT(ink, 20);
  // Released, it hides itself at the next tick of its timer.
  win::test::mouse_button(0, false, outer.right + 29, outer.bottom + 11);
  win::SendMessageA(size, win::WM_TIMER, 1, 0);
  EXPECT_FALSE(win::IsWindowVisible(size));
  // It goes with the presentation window.
  sim_close_window(0);
  EXPECT_FALSE(win::IsWindow(size));
  EXPECT_EQ(sim_size_window(), win::HWND{});
}

TEST_F(PresentationWindow, TheDrawnSizeText) {
  g_props[WND_PROP_SIZE_OPTION] = 2;
  sim_open_window(win::HWND{});
  win::HWND size = sim_size_window();
  ASSERT_TRUE(size);
  // Two numbers of different widths give text of different widths.
  auto width_of = [&](int w, int h) {
    win::HDC dc = win::CreateCompatibleDC(win::HDC());
    win::HBITMAP bm = win::CreateBitmap(100, 20, 1, 32, nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, bm);
    win::RECT all{0, 0, 100, 20};
    win::FillRect(dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
    sim_draw_size(size, dc, w, h);
    int right = 0, top = 20, bottom = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 100; ++x)
        if (win::GetPixel(dc, x, y) != 0xFFFFFF) {
          right = std::max(right, x + 1);
          top = std::min(top, y);
          bottom = std::max(bottom, y + 1);
        }
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bm);
    EXPECT_LT(top, 10);  // vertically centred in the 20 pixels
    EXPECT_GT(bottom, 10);
    return right;
  };
  EXPECT_GT(width_of(1000, 1000), width_of(1, 1));
}

TEST_F(PresentationWindow, ASavedStateReopensOrClosesTheWindow) {
  SimSavedState closed{};
  sim_save_state(&closed);
  EXPECT_EQ(closed.was_open, 0);
  sim_open_window(win::HWND{});
  SimSavedState open{};
  sim_save_state(&open);
  EXPECT_EQ(open.was_open, 1);
  // Restored while open, a closed state closes the window.
  EXPECT_EQ(sim_restore_state(&closed), 1);
  EXPECT_EQ(sim_window(), win::HWND{});
  // An open state reopens it; a window to lie behind that is gone is
  // dropped and the window comes on top.
  open.behind = win::HWND(0x7777);
  sim_restore_state(&open);
  ASSERT_TRUE(sim_window());
  EXPECT_EQ(scr_window(), sim_window());
  EXPECT_EQ(wnd_top_child(), sim_window());
}

TEST_F(PresentationWindow, TheTrackingSizeStopsAt4096) {
  sim_open_window(win::HWND{});
  win::MINMAXINFO info{};
  info.ptMaxTrackSize = win::POINT{100000, 100000};
  win::LRESULT result = 0;
  EXPECT_EQ(sim_frame_message(sim_window(), win::WM_GETMINMAXINFO, 0, reinterpret_cast<win::LPARAM>(&info),
                              &result),
            1);
  EXPECT_EQ(info.ptMaxTrackSize.x, 4096);
  EXPECT_EQ(info.ptMaxTrackSize.y, 4096);
}

// An engine object of an icon: a probe followed by the owner block.
#pragma pack(push, 2)
struct EngineProbe {
  ProbeObject probe;
  EngineOwnerBlock owner;
};
#pragma pack(pop)

uint32_t add_engine_object(uint32_t icon, int16_t number, win::RECT bounds, uint32_t mark = 7) {
  EngineProbe e;
  std::memset(static_cast<void*>(&e), 0, sizeof(e));
  e.probe = make_probe(number, bounds, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  e.probe.head.length = sizeof(EngineProbe);
  e.owner.kind_message = probe_message;
  e.owner.icon = icon;
  e.owner.number = number;
  e.owner.mark = mark;
  return add_object(&e.probe.head);
}

TEST_F(PresentationWindow, ChoosingAnObjectOpensTheWindowOfItsPart) {
  sim_open_window(win::HWND{});
  struct Case {
    int16_t number;
    int kind;
  };
  for (Case c : {Case{1, 116}, Case{2, 129}, Case{10, 107}, Case{3, 0}, Case{0, 0}}) {
    g_opened.clear();
    uint32_t id = add_engine_object(0x00010009, c.number, win::RECT{0, 0, 5, 5});
    EXPECT_EQ(sim_open_object_icon(id), c.kind ? 1 : 0) << c.number;
    if (c.kind) {
      ASSERT_EQ(g_opened.size(), 1u);
      EXPECT_EQ(g_opened[0].first, c.kind);
      EXPECT_EQ(g_opened[0].second, 0x00010009u);
    } else {
      EXPECT_TRUE(g_opened.empty());
    }
  }
  EXPECT_EQ(sim_open_object_icon(424242), 0);
}

TEST_F(PresentationWindow, UndoingAMoveTwicePutsTheObjectWhereTheDragLeftIt) {
  sim_open_window(win::HWND{});
  uint32_t id = add_engine_object(0x00010005, 1, win::RECT{10, 10, 30, 30});
  dml_lock(scr_list());
  DisplayObject* o = dml_find(scr_list(), id);
  dobj_send(o, DM_SAVE_BOUNDS, nullptr);
  ObjRect dragged{100, 50, 120, 70};
  o->bounds = dragged;
  sim_track_move(o);
  dml_unlock(scr_list());
  EXPECT_TRUE(sim_can_undo_move());
  auto centre = [&] {
    dml_lock(scr_list());
    ObjRect b = dml_find(scr_list(), id)->bounds;
    dml_unlock(scr_list());
    return std::make_pair((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  };
  sim_undo_move();
  EXPECT_EQ(centre(), std::make_pair(20, 20));
  sim_undo_move();
  EXPECT_EQ(centre(), std::make_pair(110, 60));
  EXPECT_GE(probe_log().count(1, DM_BOUNDS_CHANGED), 2);
  // The engine's reset forgets the move.
  sim_engine_message(5);
  EXPECT_FALSE(sim_can_undo_move());
}

}  // namespace

namespace {

struct IconEmptiness : icon_test::IconStoreTest {};

TEST_F(IconEmptiness, ByTypeWhatAnIconHasToShowOrRun) {
  ASSERT_EQ(create(1, "empty.a5p"), 0);
  auto make = [](int16_t type) { return nd_create_icon(1, type, "icon", 0); };
  // A framework icon is never empty, whatever it holds.
  EXPECT_EQ(sim_icon_is_empty(make(12)), 0);
  // A display icon without a display record is.
  EXPECT_EQ(sim_icon_is_empty(make(1)), 1);
  // Calculations: empty until the compiled calculation is there.
  IconId calc = make(8);
  EXPECT_EQ(sim_icon_is_empty(calc), 1);
  uint8_t code[4] = {1, 2, 3, 4};
  ASSERT_EQ(nd_put_block(calc, 1001, code, sizeof(code)), 0);
  EXPECT_EQ(sim_icon_is_empty(calc), 0);
  // Type 2 needs a positive icon number first in its entry 12.
  IconId two = make(2);
  int16_t none = 0, some = 7;
  ASSERT_EQ(nd_put_block(two, 12, &none, 2), 0);
  EXPECT_EQ(sim_icon_is_empty(two), 1);
  ASSERT_EQ(nd_put_block(two, 12, &some, 2), 0);
  EXPECT_EQ(sim_icon_is_empty(two), 0);
  // However long the entry is: a motion icon's object entry holds 8 bytes.
  const uint8_t moved[8] = {7, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(nd_put_block(two, 12, moved, sizeof moved), 0);
  EXPECT_EQ(sim_icon_is_empty(two), 0);
  // Sprites and type 15 go by their attributes.
  IconId sprite = make(14);
  EXPECT_EQ(sim_icon_is_empty(sprite), 1);
  nd_set_attr(sprite, 0x2070780, 1);
  EXPECT_EQ(sim_icon_is_empty(sprite), 0);
  IconId fifteen = make(15);
  EXPECT_EQ(sim_icon_is_empty(fifteen), 0);
  nd_set_attr(fifteen, 0x2000410, 1);
  EXPECT_EQ(sim_icon_is_empty(fifteen), 1);
}

}  // namespace
