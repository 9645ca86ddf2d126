// Mouse and keys in map windows and in-place title editing: presses by
// region and modifier, the drag threshold, the marquee, the paste hand,
// lost captures, Delete and Backspace, Tab stepping, and committing,
// refusing and cancelling typed titles.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../display/pig_test_util.h"
#include "display/pigfmt.h"
#include "fileops/pending.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "map_test_util.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/cmddisp.h"
#include "shell/mapmouse.h"
#include "shell/mapprev.h"
#include "shell/maprtype.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/palette.h"
#include "shell/pending_mouse.h"
#include "shell/popmenu.h"
#include "shell/tooltip.h"
#include "shell/wind_a.h"
#include "store/record.h"
#include "store/title.h"
#include "toolbox/te_w.h"
#include "win/user_menu.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

// The attribute that marks an icon as referred to by its title. The rename test sets it by hand to
// choose which of two icons with equal titles makes the rename fail.
constexpr IconAttrKey kReferencedByName = 3;

// What the map asked to open (by window kind) and which windows it asked to
// deselect, through the opening's test hooks.
struct Opened {
  int kind;
  uint32_t data;
};
// The hooks that fill these capture nothing, so their records are kept in globals. SetUp empties
// both before a test starts.
std::vector<Opened> g_opened;
std::vector<win::HWND> g_deselected;

// Fixture for a live map window under a main window. Most input is sent straight to w_ as messages
// with client points, which tests the handlers without the queue; input that must change the key
// state or follow the mouse capture is injected and then pumped. A test adds its icons first and
// sets w_ from open().
struct MapMouseTest : MapPiece {
  void SetUp() override {
    ut_has_v4_shell();
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "MapMouseMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "MapMouseMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    // Marks, undo, the pressed state and the palette's drag log are kept outside the fixture, so
    // they are put back here before the test relies on them being empty.
    mark_reset();
    cmd_forget_undo();
    map_mouse_reset();
    map_mouse_placeholders_reset();
    pal_reset();
    // Titles are edited in the open piece.
    open_set_piece_open(1);
    g_opened.clear();
    g_deselected.clear();
    wind_set_open_fake([](int kind, uint32_t data, const win::POINT*, win::HWND) {
      g_opened.push_back({kind, data});
      return win::HWND{};
    });
    map_open_hooks().deselect_window = [](win::HWND w) { g_deselected.push_back(w); };
  }
  void TearDown() override {
    // The hook set by on_menus captures this fixture, so it has to go before the fixture does.
    // After that the map windows are closed, the map module is shut down, and the main window and
    // the piece come last.
    win::test::set_idle_hook({});
    open_set_piece_open(0);
    wind_set_open_fake(nullptr);
    map_open_hooks() = MapOpenHooks{};
    cmd_forget_undo();
    map_mouse_reset();
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    MapPiece::TearDown();
  }
  win::HWND open(IconId of = 0) {
    win::HWND w = map_open_window(of ? of : map, win::HWND());
    map_activate(w, true);
    // Opening or activating may leave a selection, so it is cleared here and the tests can count
    // on starting from none.
    map_sel_clear_all();
    return w;
  }
  // Lets injected keys reach the key state.
  static void pump() {
    win::MSG m{};
    // The key state changes as key messages are taken off the queue, not when they are injected. A
    // test that holds Shift or Alt must pump after the press and again after the release.
    while (win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) {
      win::TranslateMessage(&m);
      win::DispatchMessageA(&m);
    }
  }
  static win::LPARAM at(win::POINT p) { return win::MAKELPARAM(p.x, p.y); }
  void send(uint32_t msg, win::WPARAM wp, win::POINT p) { win::SendMessageA(w_, msg, wp, at(p)); }
  // A press carries the left button flag along with the modifiers, while a release carries the
  // modifiers alone, as the button is already up by then.
  void press(win::POINT p, win::WPARAM keys = 0) { send(win::WM_LBUTTONDOWN, win::MK_LBUTTON | keys, p); }
  void release(win::POINT p, win::WPARAM keys = 0) { send(win::WM_LBUTTONUP, keys, p); }
  void move(win::POINT p, win::WPARAM keys = win::MK_LBUTTON) { send(win::WM_MOUSEMOVE, keys, p); }
  void click(win::POINT p, win::WPARAM keys = 0) {
    press(p, keys);
    release(p, keys);
  }
  win::POINT symbol(IconId i) {
    win::RECT r;
    // The point is worked out from the present layout, so it has to be asked for again after icons
    // move, are added or are scrolled.
    map_symbol_rect(i, &r);
    return centre(r);
  }
  win::POINT title(IconId i) {
    win::RECT r;
    map_title_rect(i, &r);
    return {r.left + 3, (r.top + r.bottom) / 2};
  }
  std::set<IconId> selected() {
    std::set<IconId> s;
    for (IconId i : map_selected_icons()) s.insert(i);
    return s;
  }
  std::string order(IconId parent) {
    std::string out;
    // Joins the titles of the main list with single spaces, so a whole order can be compared as
    // one string such as "2 3 1 4". Attached icons are not included.
    for (IconId i = nd_first_child_in(parent, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      char t[ND_TITLE_MAX] = {};
      title_get(i, t, sizeof t);
      out += (out.empty() ? "" : " ") + std::string(t);
    }
    return out;
  }
  std::string title_of(IconId i) {
    char t[ND_TITLE_MAX] = {};
    title_get(i, t, sizeof t);
    return t;
  }
  std::string editor_text() {
    char b[512] = {};
    te_get_text(map_title_state().edit, b, sizeof b);
    return b;
  }
  void type_title(const char* text) {
    win::HWND e = map_title_state().edit;
    ASSERT_TRUE(e);
    te_set_text(e, text);
    // The text is set directly and not typed, so the modified flag is raised by hand to make it
    // count as the author's change.
    te_set_modified(e, true);
  }
  // While a context menu is tracked: its item ids are noted, then `then`
  // acts as the author would (Escape unless told otherwise).
  void on_menus(std::function<void()> then = [] { win::test::key_press(win::VK_ESCAPE); }) {
    win::test::set_idle_hook([this, then](win::WPARAM*) {
      win::HMENU m = popmenu_tracking();
      // The idle hook also runs when no menu is up; it then does nothing and returns false. While
      // one is tracked it has to close it through `then`, or the call that shows the menu would
      // not return.
      if (!m) return false;
      std::vector<win::UINT> ids;
      // A separator has the id 0, so it appears as a 0 in the recorded list, as in the icon menu
      // expected below.
      for (int i = 0; i < win::GetMenuItemCount(m); ++i) ids.push_back(win::GetMenuItemID(m, i));
      menus_.push_back(ids);
      then();
      return true;
    });
  }
  // One list of ids for each time the hook found a menu. The lists add up over a test, so the size
  // also tells whether a step showed a menu at all.
  std::vector<std::vector<win::UINT>> menus_;
  // Three calculations on the map's flowline.
  void three() {
    // The titles match the places on the flowline, which makes order() easy to read. The window is
    // opened after the icons exist, so its first layout contains them.
    for (const char* t : {"1", "2", "3"}) icons_.push_back(add(map, ND_CALC, t));
    w_ = open();
  }
  win::HWND main_{}, w_{};
  std::vector<IconId> icons_;
};

TEST_F(MapMouseTest, PressesOnIconsByModifier) {
  three();
  const IconId a = icons_[0], b = icons_[1], c = icons_[2];
  struct Case {
    const char* name;
    std::set<IconId> before;
    IconId target;
    uint32_t msg;
    win::WPARAM keys;
    std::set<IconId> after;
    int state;
  };
  const std::vector<Case> cases = {
      {"plain click selects only it", {a, b}, c, win::WM_LBUTTONDOWN, 0, {c}, MAP_DRAG_ICON},
      {"Shift adds to the rest", {a}, c, win::WM_LBUTTONDOWN, win::MK_SHIFT, {a, c}, MAP_DRAG_ICON},
      {"Shift on a selected icon drops it",
       {a, c},
       c,
       win::WM_LBUTTONDOWN,
       win::MK_SHIFT,
       {a},
       MAP_DRAG_ICON},
      {"right press selects it alone", {a}, b, win::WM_RBUTTONDOWN, win::MK_RBUTTON, {b}, MAP_DRAG_ICON},
      {"Shift right press keeps the rest",
       {a},
       b,
       win::WM_RBUTTONDOWN,
       win::MK_RBUTTON | win::MK_SHIFT,
       {a, b},
       MAP_DRAG_ICON},
  };
  for (const Case& k : cases) {
    // The press alone decides the selection and takes the capture, so no release is sent. A press
    // on an icon arms MAP_DRAG_ICON even when Shift has just dropped that icon from the selection.
    SCOPED_TRACE(k.name);
    map_sel_clear_all();
    for (IconId i : k.before) map_select_icon(i);
    send(k.msg, k.keys, symbol(k.target));
    EXPECT_EQ(selected(), k.after);
    EXPECT_EQ(map_drag_state(), k.state);
    EXPECT_EQ(win::GetCapture(), w_);
    EXPECT_EQ(map_press().icon, k.target);
    // Cancel mode ends the press without a release, so neither a menu nor the title editor opens
    // between the cases.
    win::SendMessageA(w_, win::WM_CANCELMODE, 0, 0);
    win::ReleaseCapture();
    map_mouse_reset();
  }
}

TEST_F(MapMouseTest, ReleasesShowMenusAndOpenTitleEditing) {
  three();
  const IconId b = icons_[1];
  // A left click leaves one icon selected: its title editor opens.
  click(symbol(b));
  // Press and release at the same point count as a click: the drag state is idle again and the
  // editor holds the stored title.
  EXPECT_EQ(map_drag_state(), MAP_DRAG_IDLE);
  EXPECT_EQ(map_title_state().icon, b);
  EXPECT_EQ(editor_text(), "2");
  // Right click on an icon: its menu, tracked without the map's capture.
  // No menu bar is built here, so the icon commands it mirrors are left
  // out and Cut, Copy and Delete are greyed.
  on_menus();
  send(win::WM_RBUTTONDOWN, win::MK_RBUTTON, symbol(b));
  send(win::WM_RBUTTONUP, 0, symbol(b));
  const std::vector<win::UINT> icon_menu = {POPMENU_PREVIEW, 0, POPMENU_CUT, POPMENU_COPY, POPMENU_DELETE};
  ASSERT_EQ(menus_.size(), 1u);
  EXPECT_EQ(menus_.back(), icon_menu);
  EXPECT_EQ(win::GetCapture(), win::HWND());
  EXPECT_EQ(map_drag_state(), MAP_DRAG_IDLE);
  // Ctrl: the preview is asked for instead; an icon with nothing to show
  // opens none, so the map's menu.
  send(win::WM_RBUTTONDOWN, win::MK_RBUTTON | win::MK_CONTROL, symbol(b));
  send(win::WM_RBUTTONUP, win::MK_CONTROL, symbol(b));
  // A calculation shows no picture, so the preview asked for with Ctrl does not start and the
  // map's menu comes up in its place.
  EXPECT_EQ(map_previewed_icon(), 0u);
  const std::vector<win::UINT> map_menu = {POPMENU_SCROLLBARS, POPMENU_SELECT_ALL};
  ASSERT_EQ(menus_.size(), 2u);
  EXPECT_EQ(menus_.back(), map_menu);
  // Right click on the background: the map's menu, nothing selected.
  send(win::WM_RBUTTONDOWN, win::MK_RBUTTON, {300, 200});
  // A right press on the background starts no drag, unlike one on an icon; the menu comes with the
  // release.
  EXPECT_EQ(map_drag_state(), MAP_DRAG_IDLE);
  send(win::WM_RBUTTONUP, 0, {300, 200});
  ASSERT_EQ(menus_.size(), 3u);
  EXPECT_EQ(menus_.back(), map_menu);
  EXPECT_TRUE(selected().empty());
}

TEST_F(MapMouseTest, DoubleClicksOpenWithTheirModifiers) {
  three();
  const IconId b = icons_[1];
  struct Case {
    win::WPARAM keys;
    bool ctrl, shift;
  };
  for (const Case& k :
       {Case{0, false, false}, Case{win::MK_CONTROL, true, false}, Case{win::MK_SHIFT, false, true}}) {
    map_sel_clear_all();
    // The messages come in the order a real double-click sends them: down, up, double-click, up.
    // The modifier is held through all four.
    click(symbol(b), k.keys);
    send(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON | k.keys, symbol(b));
    release(symbol(b), k.keys);
    ASSERT_FALSE(g_opened.empty());
    EXPECT_EQ(g_opened.back().data, b);
    EXPECT_EQ(g_opened.back().kind, k.ctrl ? wind_properties_dialog_for_icon(b) : wind_kind_for_icon(b));
    EXPECT_EQ(!g_deselected.empty(), k.shift) << "Shift opens with the window deselected";
    // Only the list of deselected windows is emptied between the cases. The opened list keeps
    // growing, so its last entry belongs to the present case and its final size of 3 shows one
    // opening for each double-click.
    g_deselected.clear();
    EXPECT_TRUE(map_icon_selected(b)) << "selected afterwards";
  }
  EXPECT_EQ(g_opened.size(), 3u);
}

TEST_F(MapMouseTest, AltIsReadWhenThePressIsHandled) {
  three();
  // Mouse messages carry flags for Shift and Ctrl but none for Alt, so it has to come from the key
  // state. It is released and pumped again at the end so that later tests do not see it held.
  win::test::key_event(win::VK_MENU, true);
  pump();
  send(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, symbol(icons_[0]));
  win::test::key_event(win::VK_MENU, false);
  pump();
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].kind, wind_properties_dialog_for_icon(icons_[0])) << "Alt opens the properties";
}

TEST_F(MapMouseTest, DragThresholdIsTheSquaredDistance) {
  three();
  const win::POINT p = symbol(icons_[0]);
  press(p);
  // The threshold compares the squared distance: 3 across gives 9, which is still a click, and 3
  // across with 1 down gives 9 + 1 = 10, which starts the drag.
  move({p.x + 3, p.y});  // 9
  EXPECT_EQ(map_drag_state(), MAP_DRAG_ICON);
  EXPECT_TRUE(pal_drag_log().empty());
  move({p.x + 3, p.y + 1});  // 10
  // Once the icon drag starts, the palette's drag takes over and the map's own state goes back to
  // idle. From here pal_dragging() tells whether something is being dragged.
  EXPECT_EQ(map_drag_state(), MAP_DRAG_IDLE);
  ASSERT_EQ(pal_drag_log().size(), 1u);
  EXPECT_EQ(pal_drag_log()[0].tool, 8) << "a calculation's palette tool";
  EXPECT_EQ(pal_drag_log()[0].icon, icons_[0]);
  release({p.x + 3, p.y + 1});  // dropped where it was
  EXPECT_FALSE(pal_dragging());

  // The background uses the same limit, but the map keeps this drag itself: the state goes from
  // background to marquee and the release ends it.
  const win::POINT q{300, 200};
  press(q);
  move({q.x - 3, q.y});
  EXPECT_EQ(map_drag_state(), MAP_DRAG_BACKGROUND);
  EXPECT_FALSE(map_marquee());
  move({q.x - 3, q.y - 1});
  EXPECT_EQ(map_drag_state(), MAP_DRAG_MARQUEE);
  EXPECT_TRUE(map_marquee());
  release({q.x - 3, q.y - 1});
  EXPECT_FALSE(map_marquee());
}

TEST_F(MapMouseTest, DraggingAnIconMovesItAsOneUndoableAction) {
  three();
  add(map, ND_CALC, "4");
  // The fourth icon was added after the window was opened, so the windows are refreshed before any
  // position is read.
  map_refresh_all_windows();
  const win::POINT p = symbol(icons_[0]);
  press(p);
  // Two places down, between "3" and "4", in small steps.
  const win::POINT to{map_icon_x(icons_[2]), map_icon_y(icons_[2]) + 30};
  // The moves go 4 pixels at a time, so the drag starts a few pixels from the press and passes the
  // icons in between, as with a real mouse. The last move lands exactly on the drop point.
  for (int y = p.y; y <= to.y; y += 4) move({p.x, y});
  move(to);
  release(to);
  EXPECT_EQ(order(map), "2 3 1 4");
  // Taking the icon out and putting it back in is recorded as one move, so a single undo brings "1
  // 2 3 4" back.
  EXPECT_EQ(cmd_last_action().kind, ACT_MOVE);
  cmd_undo();
  EXPECT_EQ(order(map), "1 2 3 4");
}

TEST_F(MapMouseTest, BackgroundClickPutsThePasteHandUnlessShift) {
  three();
  // The point lies 2 pixels above the second icon's place, and 60 more to the side takes it off
  // the symbols. The hand then goes to position 2; a place of 0 means that there is no hand.
  const win::POINT p{map_icon_x(icons_[1]), map_icon_y(icons_[1]) - 2};
  click({p.x + 60, p.y}, win::MK_SHIFT);
  EXPECT_EQ(mark_get_place(MARK_PASTE, nullptr, nullptr), 0);
  // An icon is selected first so that the empty selection at the end shows that a plain background
  // click clears it.
  map_select_icon(icons_[0]);
  click({p.x + 60, p.y});
  IconId m = 0;
  int list = 0;
  EXPECT_EQ(mark_get_place(MARK_PASTE, &m, &list), 2) << "before the second icon";
  EXPECT_EQ(m, map);
  EXPECT_TRUE(selected().empty());
}

TEST_F(MapMouseTest, MarqueeTogglesTheIconsItMeets) {
  three();
  const IconId d = add(map, ND_CALC, "4");
  map_refresh_all_windows();
  win::RECT first, third;
  map_symbol_rect(icons_[0], &first);
  map_symbol_rect(icons_[2], &third);
  const win::POINT from{first.left - 20, first.top - 3}, to{first.right + 5, third.top + 2};
  // Without Shift the marquee starts over: it selects the three it meets.
  map_select_icon(d);
  press(from);
  // A first short move passes the threshold, 100 + 100 against 9, and starts the marquee. The
  // second stretches it over all three icons.
  move({from.x + 10, from.y + 10});
  move(to);
  release(to);
  EXPECT_EQ(selected(), (std::set<IconId>{icons_[0], icons_[1], icons_[2]}));
  // With Shift the icons met toggle and the rest stay.
  map_select_icon(d);
  map_deselect_icon(icons_[1]);
  press(from, win::MK_SHIFT);
  move(to, win::MK_LBUTTON | win::MK_SHIFT);
  release(to, win::MK_SHIFT);
  // Before this marquee the first icon, the third and d are selected. It meets the first three and
  // toggles them: the first and third go off, the second comes on, and d, which it does not meet,
  // stays.
  EXPECT_EQ(selected(), (std::set<IconId>{icons_[1], d}));
}

TEST_F(MapMouseTest, MarqueeReachesAttachedIcons) {
  const IconId k = add(map, ND_INTERACTION, "k");
  const IconId r1 = response(k, ANS_HOT_SPOT, 1);
  const IconId r2 = response(k, ANS_HOT_SPOT, 1);
  w_ = open();
  win::RECT s1, s2;
  map_symbol_rect(r1, &s1);
  map_symbol_rect(r2, &s2);
  // The press is 3 pixels outside the corner of the first symbol, on the background; on the symbol
  // itself it would start an icon drag.
  press({s1.left - 3, s1.top - 3});
  move({s2.right + 2, s2.bottom + 2});
  release({s2.right + 2, s2.bottom + 2});
  EXPECT_TRUE(map_icon_selected(r1));
  EXPECT_TRUE(map_icon_selected(r2));
}

TEST_F(MapMouseTest, LostCaptureEndsThePressInEveryState) {
  const IconId fw = add(map, ND_FRAMEWORK, "F");
  const IconId e = add(fw, ND_CALC, "e", ND_LIST_ENTRY);
  w_ = open(fw);
  // A second window that can take the capture away from the map in the middle of a press.
  win::HWND other =
      win::CreateWindowExA(0, "MapMouseMain", "other", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 100,
                           100, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  win::RECT handle;
  ASSERT_TRUE(map_divider_handle(fw, &handle));
  const int32_t divider = map_divider(fw);
  const win::POINT bg{250, 40};
  struct Case {
    const char* name;
    win::POINT at;
    std::vector<win::POINT> moves;
    int state;
  };
  const std::vector<Case> cases = {
      {"icon pressed", symbol(e), {}, MAP_DRAG_ICON},
      {"background pressed", bg, {}, MAP_DRAG_BACKGROUND},
      {"marquee", bg, {{bg.x + 20, bg.y + 20}}, MAP_DRAG_MARQUEE},
      {"divider", centre(handle), {{centre(handle).x, centre(handle).y + 30}}, MAP_DRAG_DIVIDER},
  };
  // A press can be broken off in two ways, by a cancel mode message or by another window taking
  // the capture. Both must lead to the same idle state from each of the four drag states.
  for (bool cancel_mode : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (cancel_mode ? ", cancel mode" : ", capture taken"));
      press(k.at);
      for (win::POINT p : k.moves) move(p);
      ASSERT_EQ(map_drag_state(), k.state);
      if (cancel_mode) {
        win::SendMessageA(w_, win::WM_CANCELMODE, 0, 0);
      } else {
        win::SetCapture(other);
      }
      EXPECT_EQ(map_drag_state(), MAP_DRAG_IDLE);
      EXPECT_FALSE(map_marquee());
      EXPECT_EQ(map_divider(fw), divider) << "the divider stays where it was";
      win::ReleaseCapture();
      // The map takes presses again.
      click(symbol(e));
      // A click that selects the icon shows that no half-ended press is left to swallow the next
      // one.
      EXPECT_TRUE(map_icon_selected(e));
      map_deselect_all(w_);
    }
  }
  win::DestroyWindow(other);
}

TEST_F(MapMouseTest, DividerDragIsKeptWithinTheClient) {
  const IconId fw = add(map, ND_FRAMEWORK, "F");
  w_ = open(fw);
  win::RECT handle, client;
  ASSERT_TRUE(map_divider_handle(fw, &handle));
  win::GetClientRect(w_, &client);
  const win::POINT h = centre(handle);
  const int32_t before = map_divider(fw);
  press(h);
  move({h.x, h.y + 15});
  // The divider is stored while the mouse moves, not on release, so each position can be read in
  // the middle of the drag.
  EXPECT_EQ(map_divider(fw), before + 15);
  move({h.x, h.y + 5000});
  // However far the mouse goes, the divider stays 20 pixels inside the client's bottom edge, the
  // same margin that map_divider_clamped keeps.
  EXPECT_EQ(map_divider(fw), client.bottom - 20);
  release({h.x, h.y + 5000});
  EXPECT_EQ(map_drag_state(), MAP_DRAG_IDLE);
}

TEST_F(MapMouseTest, StatusAndBranchBandsCycleWithCtrl) {
  const IconId k = add(map, ND_INTERACTION, "k");
  const IconId r = response(k, ANS_HOT_SPOT, 1);
  w_ = open();
  // A double-click on the branch band opens the response's properties.
  win::RECT s;
  map_symbol_rect(r, &s);
  MapHit hit;
  // Taking AttachedY off the symbol's top gives the container's top, and BranchY from there is the
  // height of the branch line.
  const win::POINT band{(s.left + s.right) / 2, s.top - g_map_metrics.AttachedY + g_map_metrics.BranchY};
  map_hit_test(w_, band.x, band.y, &hit);
  ASSERT_EQ(hit.region, MAP_HIT_BRANCH);
  send(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, band);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].kind, 116) << "the response's properties";
  EXPECT_EQ(g_opened[0].data, r);
  // The branch is read after the double-click, so the comparisons below see only what the single
  // clicks do.
  const int32_t branch = nd_get_attr(r, kBranch);
  const win::POINT below{(s.left + s.right) / 2, s.top - 3};
  map_hit_test(w_, below.x, below.y, &hit);
  ASSERT_EQ(hit.region, MAP_HIT_MARKER);
  click(below);
  EXPECT_EQ(nd_get_attr(r, kBranch), branch) << "without Ctrl nothing cycles";
  click(below, win::MK_CONTROL);
  // Only a change is checked, not which value comes next, so the order of the branches may change
  // without breaking this test.
  EXPECT_NE(nd_get_attr(r, kBranch), branch);
}

TEST_F(MapMouseTest, FlagsAreLiftedAndPutDownElsewhere) {
  three();
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 1);
  win::RECT r;
  ASSERT_TRUE(mark_rect(MARK_START, &r));
  MapHit hit;
  map_hit_test(w_, centre(r).x, centre(r).y, &hit);
  ASSERT_EQ(hit.region, MAP_HIT_START);
  map_select_icon(icons_[0]);
  press(centre(r));
  // A flag has no threshold to pass: the press itself takes it off the flowline and starts the
  // palette's drag. Between press and release it has no place, which is reported as 0.
  EXPECT_EQ(mark_get_place(MARK_START, nullptr, nullptr), 0) << "lifted off the flowline";
  EXPECT_TRUE(pal_dragging());
  ASSERT_EQ(pal_drag_log().size(), 1u);
  EXPECT_EQ(pal_drag_log()[0].tool, 13);
  EXPECT_TRUE(selected().empty());
  const win::POINT before_third{map_icon_x(icons_[2]), map_icon_y(icons_[2])};
  move(before_third);
  release(before_third);
  EXPECT_FALSE(pal_dragging());
  // The drop point is at the height of the third icon, so the flag goes before it, at position 3.
  EXPECT_EQ(mark_get_place(MARK_START, nullptr, nullptr), 3);
}

TEST_F(MapMouseTest, CalculationMarkOpensTheEditorOrItsProperties) {
  three();
  const uint8_t calc[4] = {'x', '=', '1', 0};
  ASSERT_EQ(nd_put_block(icons_[1], MAP_TAG_CALCULATION, calc, sizeof calc), 0);
  map_refresh_all_windows();
  // The mark lies just above the second symbol, in the gap between the icons. That is why a single
  // click on it acts as a background click and puts the hand before the second icon.
  const win::POINT mark{map_icon_x(icons_[1]) - 4, map_icon_y(icons_[1]) - 2};
  MapHit hit;
  map_hit_test(w_, mark.x, mark.y, &hit);
  ASSERT_EQ(hit.region, MAP_HIT_CALC);
  click(mark);
  EXPECT_TRUE(g_opened.empty()) << "a single click is a background click";
  EXPECT_EQ(mark_get_place(MARK_PASTE, nullptr, nullptr), 2);
  send(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, mark);
  send(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON | win::MK_CONTROL, mark);
  ASSERT_EQ(g_opened.size(), 2u);
  // The plain double-click asks for kind 107 and the one with Ctrl for kind 201, both through the
  // same hook, so the order of the two records matters here.
  EXPECT_EQ(g_opened[0].kind, 107);
  EXPECT_EQ(g_opened[1].kind, 201);
  EXPECT_EQ(g_opened[1].data, icons_[1]);
}

// The icon menu's Cut and Delete take the icon the menu was opened on, as
// the Edit menu's would, and Undo puts it back; Select All selects the
// map's icons.
TEST_F(MapMouseTest, IconMenuCommandsActOnTheClickedIconAndUndo) {
  // Cut places icons on the clipboard, so the clipboard module has to be started before the menu
  // command is sent.
  ASSERT_EQ(cb_startup(), 1);
  three();
  on_menus();
  const struct {
    int item;
    int16_t kind;
  } cases[] = {{POPMENU_DELETE, ACT_CLEAR}, {POPMENU_CUT, ACT_CUT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Another icon is selected first. The right press must replace it with the clicked one, or the
    // command would remove "1" and leave "2 3".
    map_select_icon(icons_[0]);
    send(win::WM_RBUTTONDOWN, win::MK_RBUTTON, symbol(icons_[1]));
    send(win::WM_RBUTTONUP, 0, symbol(icons_[1]));
    ASSERT_EQ(selected(), std::set<IconId>{icons_[1]});
    // The chosen item as the menu hands it to the map window.
    win::SendMessageA(w_, win::WM_COMMAND, win::WPARAM(c.item), 0);
    EXPECT_EQ(order(map), "1 3");
    EXPECT_EQ(cmd_last_action().kind, c.kind);
    cmd_dispatch(CMD_UNDO);
    EXPECT_EQ(order(map), "1 2 3");
  }
  map_sel_clear_all();
  send(win::WM_RBUTTONDOWN, win::MK_RBUTTON, {300, 200});
  send(win::WM_RBUTTONUP, 0, {300, 200});
  win::SendMessageA(w_, win::WM_COMMAND, win::WPARAM(POPMENU_SELECT_ALL), 0);
  EXPECT_EQ(selected(), (std::set<IconId>{icons_[0], icons_[1], icons_[2]}));
  cmd_forget_undo();
  // Cut has left icons from this piece in the clipboard module and on the clipboard itself. Both
  // are emptied, and the undo record is dropped, before the piece is torn down.
  cb_drop_caches();
  if (win::OpenClipboard(win::HWND())) {
    win::EmptyClipboard();
    win::CloseClipboard();
  }
}

TEST_F(MapMouseTest, TooltipsNameTheIconType) {
  // tt_startup reports success with 0, unlike map_init and cb_startup, which return 1.
  ASSERT_EQ(tt_startup(), 0);
  three();
  // No button is down in this move; with the left button flag it could count as part of a drag.
  move(symbol(icons_[0]), 0);
  ASSERT_TRUE(tt_manager()->flags() & TooltipManager::Tracking);
  EXPECT_STREQ(tt_manager()->text(), "Calculation");
  const win::RECT first = tt_manager()->region();
  move(symbol(icons_[1]), 0);
  // The tip's region is the icon's, so a different top shows that the manager was given the next
  // icon as its new tool.
  EXPECT_NE(tt_manager()->region().top, first.top) << "the next icon is the tool now";
  // Off the icons the moves are relayed to the control, which ends the tip
  // outside the tool; a click ends it here.
  send(win::WM_LBUTTONDOWN, win::MK_LBUTTON, {400, 200});
  EXPECT_FALSE(tt_manager()->flags() & TooltipManager::Tracking);
  tt_shutdown();
}

TEST_F(MapMouseTest, DeleteAndBackspaceClearTheSelectionUnlessEditing) {
  three();
  map_select_icon(icons_[1]);
  win::SendMessageA(w_, win::WM_KEYDOWN, win::VK_DELETE, 0);
  EXPECT_EQ(order(map), "1 3");
  EXPECT_EQ(cmd_last_action().kind, ACT_CLEAR);
  // With the title editor focused Backspace edits the title, not the map.
  click(symbol(icons_[0]));
  ASSERT_EQ(map_title_state().icon, icons_[0]);
  win::HWND e = map_title_state().edit;
  ASSERT_EQ(win::GetFocus(), e);
  // The caret is put after the only character, so the Backspace that follows has something to
  // remove and leaves the title empty.
  te_set_selection(e, 1, 1);
  win::SendMessageA(e, win::WM_KEYDOWN, 8, 1);
  win::SendMessageA(e, win::WM_CHAR, 8, 1);
  win::SendMessageA(w_, win::WM_CHAR, 8, 0);  // as if it reached the map too
  // The order is unchanged although the map window got a Backspace too: while a title is being
  // edited, that key must not clear the selected icon.
  EXPECT_EQ(order(map), "1 3");
  EXPECT_EQ(editor_text(), "");
}

TEST_F(MapMouseTest, TitleStepsInFlowlineOrderWithWrap) {
  const IconId a = add(map, ND_CALC, "a");
  const IconId k = add(map, ND_INTERACTION, "k");
  const IconId r1 = response(k, ANS_HOT_SPOT, 1);
  const IconId r2 = response(k, ANS_HOT_SPOT, 1);
  const IconId b = add(map, ND_CALC, "b");
  const IconId m2 = add(map, ND_MAP, "m2");
  const IconId inner = add(m2, ND_CALC, "inner");
  // A container comes before its attached icons, and the icons inside a nested map are not
  // visited. From m2 the next step wraps to a, and the loop checks the same ring backwards as
  // well.
  const std::vector<IconId> forward = {a, k, r1, r2, b, m2};
  for (size_t i = 0; i < forward.size(); ++i) {
    EXPECT_EQ(map_title_step_from(forward[i], true), forward[(i + 1) % forward.size()]) << i;
    EXPECT_EQ(map_title_step_from(forward[(i + 1) % forward.size()], false), forward[i]) << i;
  }
  EXPECT_EQ(map_title_step_from(inner, true), inner) << "alone in its list";
  // Shift+Tab from the first icon of a list ending in attached icons.
  const IconId k2 = add(m2, ND_INTERACTION, "k2");
  const IconId r3 = response(k2, ANS_HOT_SPOT, 1);
  // Stepping back from the first icon wraps to the last one in stepping order, which is the
  // attached response r3 and not its container k2, the last icon on the flowline.
  EXPECT_EQ(map_title_step_from(inner, false), r3);
}

TEST_F(MapMouseTest, TabMovesTheEditorAndStoresTheTitle) {
  three();
  click(title(icons_[0]));
  ASSERT_EQ(map_title_state().icon, icons_[0]);
  type_title("one");
  win::HWND e = map_title_state().edit;
  // One Tab key arrives as three messages: key down, character and key up. Only one of them may
  // step, or the editor would skip icons.
  win::SendMessageA(e, win::WM_KEYDOWN, 9, 1);
  win::SendMessageA(e, win::WM_CHAR, 9, 1);
  win::SendMessageA(e, win::WM_KEYUP, 9, 0xC0000001);
  EXPECT_EQ(title_of(icons_[0]), "one");
  EXPECT_EQ(cmd_last_action().kind, ACT_RENAME);
  EXPECT_EQ(map_title_state().icon, icons_[1]) << "one step, not one per message";
  EXPECT_EQ(selected(), std::set<IconId>{icons_[1]});
  // Shift+Tab goes back; from the first icon it wraps to the last.
  win::test::key_event(win::VK_SHIFT, true);
  pump();
  win::SendMessageA(map_title_state().edit, win::WM_CHAR, 9, 1);
  // A character message alone is enough to step, so it is the one that moves the editor. Shift is
  // read from the key state, hence the injected key and the pump.
  EXPECT_EQ(map_title_state().icon, icons_[0]);
  win::SendMessageA(map_title_state().edit, win::WM_CHAR, 9, 1);
  EXPECT_EQ(map_title_state().icon, icons_[2]);
  win::test::key_event(win::VK_SHIFT, false);
  pump();
  // The later steps changed no titles and so recorded nothing. The last action is still the rename
  // of the first icon, and one undo takes it back.
  cmd_undo();
  EXPECT_EQ(title_of(icons_[0]), "1");
}

TEST_F(MapMouseTest, ClickElsewhereCommitsOneRename) {
  three();
  click(title(icons_[1]));
  type_title("two");
  click({400, 220});
  EXPECT_EQ(title_of(icons_[1]), "two");
  // The click lands on the empty background, so after the commit no icon is selected and the
  // editor does not open again.
  EXPECT_FALSE(map_title_editing());
  EXPECT_EQ(cmd_last_action().kind, ACT_RENAME);
  cmd_undo();
  EXPECT_EQ(title_of(icons_[1]), "2");
}

TEST_F(MapMouseTest, RefusedTitlesKeepTheEditorWithItsTextSelected) {
  three();
  const IconId a = icons_[0], b = icons_[1];
  struct Case {
    const char* name;
    bool a_referenced, b_referenced;
    const char* text;
    int message;  // 0: accepted
  };
  const std::vector<Case> cases = {
      {"reserved in any case", true, false, "UNTITLED", 10},
      {"this one is referred to", true, false, "2", 4},
      {"the other is referred to", false, true, "2", 5},
      {"neither is referred to", false, false, "2", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Both flags are written for each case, zeros included, so none is left over from the case
    // before. The second icon is titled "2", which makes the typed "2" a duplicate; it is refused
    // only if one of the two icons is referred to by name.
    nd_set_attr(a, kReferencedByName, k.a_referenced ? 1 : 0);
    nd_set_attr(b, kReferencedByName, k.b_referenced ? 1 : 0);
    title_rename_icon(a, "1");
    win::test::clear_message_boxes();
    map_deselect_all(w_);
    click(title(a));
    ASSERT_EQ(map_title_state().icon, a);
    type_title(k.text);
    // A press elsewhere tries to end the edit first.
    click({400, 220});
    // The message number serves here only to tell refusal from acceptance. A refused title is
    // checked by its single message box, which has to quote the typed text.
    if (!k.message) {
      EXPECT_FALSE(map_title_editing());
      EXPECT_EQ(title_of(a), k.text);
      EXPECT_TRUE(win::test::message_boxes().empty());
      continue;
    }
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_NE(win::test::message_boxes()[0].text.find(k.text), std::string::npos);
    EXPECT_TRUE(map_title_editing());
    EXPECT_EQ(title_of(a), "1");
    EXPECT_EQ(editor_text(), k.text);
    int16_t s = 0, t = 0;
    te_get_selection(map_title_state().edit, &s, &t);
    EXPECT_EQ(s, 0);
    // The whole refused text is selected, 0 to 8 for "UNTITLED", so that typing replaces it at
    // once.
    EXPECT_EQ(t, static_cast<int16_t>(std::string(k.text).size()));
    EXPECT_EQ(win::GetFocus(), map_title_state().edit);
    // The refused text would be refused again on the next attempt to leave the editor. Cancelling
    // drops it, so the next case can deselect and begin with the stored title.
    map_cancel_title_edit();
  }
}

TEST_F(MapMouseTest, ConditionalTitleIsCheckedAsAnExpression) {
  const IconId k = add(map, ND_INTERACTION, "k");
  const IconId r = response(k, ANS_CONDITIONAL, 1);
  w_ = open();
  const std::string stored = title_of(r);
  map_select_icon(r);
  map_begin_title_edit(r);
  ASSERT_TRUE(map_title_editing());
  type_title("1 +* )");
  bool shown = false;
  // A refused commit returns false and reports through the pointer that a message was already
  // shown, so the caller need not show another. The editor stays open and the stored title is
  // untouched.
  EXPECT_FALSE(map_commit_title_edit(&shown));
  EXPECT_TRUE(shown);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_TRUE(map_title_editing());
  EXPECT_EQ(title_of(r), stored);
}

TEST_F(MapMouseTest, CancelBringsTheStoredTitleBack) {
  three();
  click(title(icons_[2]));
  type_title("changed");
  map_cancel_title_edit();
  EXPECT_TRUE(map_title_editing()) << "opened again on the single selection";
  EXPECT_EQ(editor_text(), "3");
  // After cancelling, the editor is open with the stored title and no icon counts as modified, so
  // leaving it now would not record a rename.
  EXPECT_EQ(map_title_modified_icon(), 0u);
  EXPECT_EQ(title_of(icons_[2]), "3");
}

TEST_F(MapMouseTest, AttachedEditorCoversItsRowAndNarrowsWithTheWindow) {
  const IconId k = add(map, ND_INTERACTION, "k");
  response(k, ANS_HOT_SPOT, 1);
  const IconId r2 = response(k, ANS_HOT_SPOT, 1);
  w_ = open();
  map_list_add(w_, k);
  map_edit_title_of(r2);
  ASSERT_EQ(map_title_state().icon, r2);
  win::RECT list;
  map_title_list_rect(k, &list);
  const win::RECT e = map_title_state().rect;
  EXPECT_EQ(e.left, list.left + 21) << "right of the status column";
  EXPECT_EQ(e.top, list.top + 1 + map_title_row_height()) << "the second row";
  EXPECT_LE(e.right, list.right);
  // Narrower than the list: the editor ends at the client's edge.
  win::RECT frame, client;
  win::GetWindowRect(w_, &frame);
  win::GetClientRect(w_, &client);
  // The difference between the frame and client widths is added back, since SetWindowPos takes the
  // outer size. The client then ends 40 pixels right of the editor's left edge.
  const int border = (frame.right - frame.left) - client.right;
  win::SetWindowPos(w_, win::HWND(), 0, 0, e.left + 40 + border, frame.bottom - frame.top,
                    win::SWP_NOMOVE | win::SWP_NOZORDER);
  win::GetClientRect(w_, &client);
  const win::RECT n = map_title_state().rect;
  EXPECT_LE(n.right, client.right - 1);
  EXPECT_LT(n.right - n.left, e.right - e.left);
  win::RECT shown;
  win::GetWindowRect(map_title_state().edit, &shown);
  // The stored rectangle includes its last pixel column, so the edit window is one pixel wider
  // than right minus left.
  EXPECT_EQ(shown.right - shown.left, n.right - n.left + 1);
}

// The picture is first limited to the content size, then halved while it is too large. For 640 by
// 480 on 800 by 600, twice the area is 614400 against 480000, so it is halved to 320 by 240. For
// 2000 by 1000 the first halving gives 1000 by 500, still wider than the screen, and the second
// gives 500 by 250, a scale of 25.
TEST(MapPreviewSize, HalvedToTheScreenAndOnceMoreForArea) {
  struct Case {
    int content_w, content_h, pic_w, pic_h, screen_w, screen_h;
    int w, h, scale;
  } cases[] = {
      {640, 480, 640, 480, 800, 600, 320, 240, 50},   // twice its area is more than the screen's
      {640, 480, 400, 300, 800, 600, 400, 300, 100},  // fits: shown whole
      {800, 600, 800, 100, 800, 600, 400, 50, 50},    // as wide as the screen
      {2000, 1000, 2000, 1000, 800, 600, 500, 250, 25},
      {640, 480, 1000, 1000, 800, 600, 320, 240, 50},  // the presentation's size limits the picture
      {641, 481, 641, 481, 800, 600, 321, 241, 50},    // halves round up
      {640, 480, 640, 480, 0, 0, 1, 1, 0},             // no screen size: stops at one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pic_w << "x" << c.pic_h << " on " << c.screen_w << "x"
                                    << c.screen_h);
    int w = 0, h = 0, scale = 0;
    map_preview_size(c.content_w, c.content_h, c.pic_w, c.pic_h, c.screen_w, c.screen_h, &w, &h, &scale);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(scale, c.scale);
  }
}

// Adds icons with real stored pictures to the mouse fixture, so a preview can be checked by its
// window size and by the colours of its pixels.
struct MapPreviewTest : MapMouseTest {
  // A display whose picture is a red rectangle from (0, 0) to (w, h).
  IconId display(const char* name, int w, int h, bool record_bounds = true) {
    const IconId icon = add(map, ND_DISPLAY, name);
    pig_test::Bytes fill = {PIG_FILL_COLOR, 0};
    // Colours in the picture have red in the low byte, so 0x0000FF is red. The pixels read back
    // from a window have it in the high byte, which is why the tests compare with 0xFF0000.
    pig_test::add32(fill, 0x0000FF);
    pig_test::add16(fill, 0);
    pig_test::Bytes on = {PIG_FILL_ON, 0};
    pig_test::Bytes off = {PIG_LINE_OFF, 0};
    pig_test::Bytes r = {PIG_RECT, 0};
    pig_test::add_rect(r, 0, 0, w, h);
    win::HGLOBAL block = pig_test::block_of(pig_test::picture({fill, on, off, r}));
    const win::RECT bounds{0, 0, w, h};
    // Without this call the header holds no bounds, and the preview has to find the picture's
    // extent from its objects.
    if (record_bounds) pig_set_recorded_bounds(block, 1, &bounds);
    const RecordId id = nd_new_graphics_record(icon);
    EXPECT_EQ(rm_put_record(id, PIG_RECORD_TYPE, block, uint32_t(mem_get_size(block))), 0);
    rm_release_record(id, 0);
    return icon;
  }
  static void put_numbers(IconId icon, int16_t tag, std::vector<uint16_t> v) {
    std::vector<uint8_t> b;
    // The blocks hold 16-bit numbers with the low byte first, whatever the byte order of the
    // machine running the test.
    for (uint16_t x : v) b.insert(b.end(), {uint8_t(x), uint8_t(x >> 8)});
    nd_put_block(icon, tag, b.data(), uint16_t(b.size()));
  }
};

// Motion and erase icons preview the icon they act on; others have none.
TEST_F(MapPreviewTest, MotionAndEraseIconsPreviewTheirTarget) {
  const IconId shown = display("shown", 100, 50);
  const IconId other = display("other", 100, 50);
  const IconId motion = add(map, ND_MOTION, "move");
  // The block stores the short number of the target icon, not its full id, so it has to be joined
  // with the motion icon's file to find the target.
  put_numbers(motion, MAP_TAG_MOVED_ICON, {uint16_t(nd_id_number(shown))});
  const IconId erase = add(map, ND_ERASE, "erase");
  // A flagged entry and a missing icon are passed over.
  put_numbers(erase, MAP_TAG_ERASE_LIST,
              {uint16_t(nd_id_number(shown)), 1, 999, 0, uint16_t(nd_id_number(other)), 0});
  const IconId empty_erase = add(map, ND_ERASE, "none");
  const IconId calc = add(map, ND_CALC, "calc");
  IconId source = 0;
  EXPECT_EQ(map_preview_target(motion, &source), shown);
  EXPECT_EQ(source, motion);
  // The erase list holds pairs of icon number and flag. The first names "shown" with flag 1 and is
  // passed over, 999 names no icon, and the third names "other" with flag 0, which becomes the
  // target.
  EXPECT_EQ(map_preview_target(erase, &source), other);
  EXPECT_EQ(source, erase);
  EXPECT_EQ(map_preview_target(empty_erase, nullptr), 0u);
  EXPECT_EQ(map_preview_target(calc, nullptr), 0u);
  EXPECT_TRUE(map_can_preview(motion));
  EXPECT_TRUE(map_can_preview(erase));
  EXPECT_FALSE(map_can_preview(calc));
  // A display icon with no stored picture cannot be previewed, so its type alone does not decide
  // the answer here.
  EXPECT_FALSE(map_can_preview(add(map, ND_DISPLAY, "blank")));
}

// Ctrl+right-click opens the proxy with the scaled picture and its label;
// arrow and function keys leave it, a letter closes it; the click that
// closes a preview and its double-click do nothing else.
TEST_F(MapPreviewTest, TheProxyShowsThePictureUntilAKeyOrClick) {
  // On this screen the big picture is halved and the small one shown whole, which covers the proxy
  // both with and without its label.
  win::test::set_screen(800, 600);
  const IconId big = display("big", 640, 480);
  const IconId small = display("small", 400, 300);
  w_ = open();
  send(win::WM_RBUTTONDOWN, win::MK_RBUTTON | win::MK_CONTROL, symbol(big));
  send(win::WM_RBUTTONUP, win::MK_CONTROL, symbol(big));
  EXPECT_EQ(map_previewed_icon(), big);
  win::HWND proxy = map_preview_window();
  ASSERT_TRUE(proxy);
  char cls[32] = "";
  win::GetClassNameA(proxy, cls, sizeof cls);
  EXPECT_STREQ(cls, MAP_PROXY_CLASS);
  EXPECT_EQ(map_preview_scale(), 50);
  win::RECT r;
  win::GetWindowRect(proxy, &r);
  // The window is 5 pixels larger than the scaled picture in both directions: 320 + 5 by 240 + 5.
  EXPECT_EQ(r.right - r.left, 320 + 5);
  EXPECT_EQ(r.bottom - r.top, 240 + 5);
  EXPECT_TRUE(menus_.empty()) << "no menu with Ctrl";
  // The picture in red, with the white label box at the top left.
  std::vector<uint32_t> px;
  int pw = 0, ph = 0;
  win::UpdateWindow(proxy);
  ASSERT_TRUE(win::test::window_pixels(proxy, &px, &pw, &ph));
  // Pixels are stored row by row, so the index is row times width plus column. This one is the
  // middle of the window, far from the label.
  EXPECT_EQ(px[size_t(ph / 2) * size_t(pw) + size_t(pw / 2)] & 0xFFFFFF, 0xFF0000u);
  win::RECT client;
  win::GetClientRect(proxy, &client);
  // The pixels cover the whole window, frame included. Half the difference between its width and
  // the client's is the frame on one side, the offset from window to client positions.
  const int edge = (pw - client.right) / 2;
  EXPECT_EQ(px[size_t(edge + 5) * size_t(pw) + size_t(edge + 2)] & 0xFFFFFF, 0x000000u)
      << "the label's frame";
  EXPECT_EQ(px[size_t(edge + 5) * size_t(pw) + size_t(edge + 3)] & 0xFFFFFF, 0xFFFFFFu) << "the label's box";
  EXPECT_EQ(px[size_t(ph - 5) * size_t(pw) + 5] & 0xFFFFFF, 0xFF0000u) << "no label below";
  // Keys that type nothing leave it open.
  for (win::WPARAM vk : {win::VK_LEFT, win::VK_F1, win::VK_NUMLOCK, win::VK_SHIFT})
    EXPECT_FALSE(map_preview_filter(w_, win::WM_KEYDOWN, vk, 0)) << vk;
  EXPECT_EQ(map_previewed_icon(), big);
  EXPECT_TRUE(map_preview_filter(w_, win::WM_KEYDOWN, 'A', 0));
  EXPECT_EQ(map_previewed_icon(), 0u);
  // The previewed icon is cleared at once, but the window is checked only after the queue has been
  // emptied.
  pump();
  EXPECT_FALSE(win::IsWindow(proxy)) << "closed";

  // A picture that fits shows whole, without a label.
  ASSERT_TRUE(map_preview_icon(w_, small));
  EXPECT_EQ(map_preview_scale(), 100);
  proxy = map_preview_window();
  win::UpdateWindow(proxy);
  ASSERT_TRUE(win::test::window_pixels(proxy, &px, &pw, &ph));
  // The place where the label's frame was black in the halved picture is red here, so at scale 100
  // no label is drawn over the picture.
  EXPECT_EQ(px[size_t(edge + 5) * size_t(pw) + size_t(edge + 2)] & 0xFFFFFF, 0xFF0000u);
  // The closing click and its double-click reach nothing in the map.
  map_sel_clear_all();
  send(win::WM_LBUTTONDOWN, win::MK_LBUTTON, symbol(small));
  EXPECT_EQ(map_previewed_icon(), 0u);
  EXPECT_TRUE(selected().empty());
  // The closing press leaves a note that its double-click is still to come. The filter swallows
  // that one and uses up the note, so the same message sent again goes through to the map.
  EXPECT_TRUE(map_preview_filter(w_, win::WM_LBUTTONDBLCLK, 0, at(symbol(small))));
  EXPECT_FALSE(map_preview_filter(w_, win::WM_LBUTTONDBLCLK, 0, at(symbol(small)))) << "once only";
  send(win::WM_LBUTTONUP, 0, symbol(small));
  pump();
  // No preview: nothing ends.
  EXPECT_FALSE(map_end_preview());
  // The icon menu's Preview command previews the selected icon.
  map_select_icon(small);
  EXPECT_EQ(cmd_dispatch(MAP_CMD_PREVIEW), 1);
  EXPECT_EQ(map_previewed_icon(), small);
  EXPECT_TRUE(map_end_preview());
  pump();
}

// The icon menu offers Preview for the icons that show something; chosen,
// it previews the icon, and the preview holds the mouse, so a click
// anywhere ends it. The map's menu switches its piece's scroll bars.
TEST_F(MapPreviewTest, TheContextMenusPreviewAndSwitchScrollBars) {
  const IconId shown = display("shown", 100, 50);
  w_ = open();
  const struct {
    int type;
    bool enabled;
  } types[] = {{ND_DISPLAY, true}, {ND_INTERACTION, true}, {ND_MOVIE, true}, {ND_SOUND, true},
               {ND_MOTION, false}, {ND_ERASE, false},      {ND_CALC, false}, {ND_NAVIGATE, false}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.type);
    win::HMENU m = popmenu_build({w_, {0, 0}, POPMENU_ICON, add(map, t.type, "t")});
    ASSERT_TRUE(m);
    // The interaction, movie and sound icons made here are empty and still offer Preview, so the
    // menu goes by type for them. Motion and erase icons depend on a target, and these have none.
    EXPECT_EQ((win::GetMenuState(m, POPMENU_PREVIEW, win::MF_BYCOMMAND) & win::MF_GRAYED) == 0, t.enabled);
    win::DestroyMenu(m);
  }
  EXPECT_FALSE(popmenu_build({w_, {0, 0}, 3, shown})) << "no such menu";

  // The letter is pressed while the menu is tracked and chooses the item, so the command takes the
  // same route as with a real user.
  on_menus([] { win::test::key_press('P'); });
  send(win::WM_RBUTTONDOWN, win::MK_RBUTTON, symbol(shown));
  send(win::WM_RBUTTONUP, 0, symbol(shown));
  ASSERT_EQ(menus_.size(), 1u);
  pump();
  EXPECT_EQ(map_previewed_icon(), shown);
  const win::HWND proxy = map_preview_window();
  ASSERT_TRUE(proxy);
  // The proxy takes the mouse but leaves the keyboard focus on the map window, which therefore
  // sees the keys and can end the preview on a letter.
  EXPECT_EQ(win::GetCapture(), proxy);
  EXPECT_EQ(win::GetFocus(), w_);
  // A press far from the map and the proxy.
  win::RECT mr;
  win::GetWindowRect(w_, &mr);
  // The click is injected at a screen point outside the map's window, so only a window that holds
  // the capture can receive it.
  win::test::mouse_button(0, true, mr.right + 5, mr.bottom + 5);
  win::test::mouse_button(0, false, mr.right + 5, mr.bottom + 5);
  pump();
  EXPECT_EQ(map_previewed_icon(), 0u);
  EXPECT_FALSE(win::IsWindow(proxy));
  EXPECT_EQ(win::GetCapture(), win::HWND());

  // The scroll bar switch belongs to the whole piece, so it is stored on the file's root icon,
  // number 1, and not on the map whose menu was used.
  const IconId root = nd_make_id(nd_id_file(map), 1);
  ASSERT_EQ(nd_get_attr(root, POPMENU_ATTR_SCROLLBARS), 0);
  on_menus([] { win::test::key_press('B'); });
  send(win::WM_RBUTTONDOWN, win::MK_RBUTTON, {600, 400});
  send(win::WM_RBUTTONUP, 0, {600, 400});
  pump();
  EXPECT_EQ(nd_get_attr(root, POPMENU_ATTR_SCROLLBARS), 1);
  // The menu is built afresh, because the check mark is set from the attribute while the menu is
  // being built.
  win::HMENU m = popmenu_build({w_, {0, 0}, POPMENU_BACKGROUND, 0});
  ASSERT_TRUE(m);
  EXPECT_TRUE(win::GetMenuState(m, POPMENU_SCROLLBARS, win::MF_BYCOMMAND) & win::MF_CHECKED);
  win::DestroyMenu(m);
}

// The click that ends a preview, wherever it is, and its double-click
// start nothing in the map: the previewed icon, selected by its right
// press, stays selected and gets no title editor.
TEST_F(MapPreviewTest, TheClosingClickAndItsDoubleClickStartNothing) {
  const IconId shown = display("shown", 100, 50);
  w_ = open();
  auto preview = [&] {
    send(win::WM_RBUTTONDOWN, win::MK_RBUTTON | win::MK_CONTROL, symbol(shown));
    send(win::WM_RBUTTONUP, win::MK_CONTROL, symbol(shown));
    // An ASSERT inside a lambda leaves only the lambda, so the test checks the proxy again after
    // the call.
    ASSERT_EQ(selected(), std::set<IconId>{shown});
  };
  auto nothing_started = [&] {
    EXPECT_EQ(map_previewed_icon(), 0u);
    EXPECT_EQ(map_title_state().icon, 0u);
    EXPECT_EQ(selected(), std::set<IconId>{shown});
    EXPECT_EQ(win::GetCapture(), win::HWND());
  };
  // The proxy holds the mouse: a click on it or on the map's background
  // reaches it, and the release lands on the map.
  win::POINT background{300, 200};
  // Injected mouse events take screen points, while messages sent to the window take client
  // points, so this point is converted once before the loop.
  win::ClientToScreen(w_, &background);
  for (bool on_proxy : {true, false}) {
    SCOPED_TRACE(on_proxy);
    preview();
    const win::HWND proxy = map_preview_window();
    ASSERT_TRUE(proxy);
    win::RECT pr;
    win::GetWindowRect(proxy, &pr);
    const win::POINT p = on_proxy ? win::POINT{pr.left + 10, pr.top + 10} : background;
    win::test::mouse_button(0, true, p.x, p.y);
    // Pumping between the press and the release lets the preview end first. The release then
    // arrives with no capture held and lands on the window under the mouse.
    pump();
    win::test::mouse_button(0, false, p.x, p.y);
    pump();
    nothing_started();
  }
  // A press the map window itself is given, then its double-click.
  preview();
  for (uint32_t msg : {win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::WM_LBUTTONDBLCLK, win::WM_LBUTTONUP})
    send(msg, msg == win::WM_LBUTTONUP ? 0 : win::MK_LBUTTON, {300, 200});
  pump();
  nothing_started();
  // The next click is the map's again.
  click({300, 200});
  // This click clears the selection, which the swallowed clicks at the same point did not, so the
  // filter does not hold back more than the closing click and its double-click.
  EXPECT_TRUE(selected().empty());
}

// A picture whose header records no bounds (as an imported one) is shown
// as far as its objects reach.
TEST_F(MapPreviewTest, APictureWithoutRecordedBoundsShowsWhereItsObjectsReach) {
  const IconId icon = display("imported", 200, 100, false);
  const IconId empty = add(map, ND_DISPLAY, "empty");
  // The icon gets a record of its own but no picture is put into it, which is a different case
  // from a display icon with no record.
  nd_new_graphics_record(empty);
  w_ = open();
  ASSERT_TRUE(map_preview_icon(w_, icon));
  EXPECT_EQ(map_preview_scale(), 100);
  const win::HWND proxy = map_preview_window();
  ASSERT_TRUE(proxy);
  win::RECT r;
  win::GetWindowRect(proxy, &r);
  // The size comes from the rectangle the picture draws, 200 by 100, plus the same 5 pixels, and
  // at scale 100 it is not reduced.
  EXPECT_EQ(r.right - r.left, 200 + 5);
  EXPECT_EQ(r.bottom - r.top, 100 + 5);
  std::vector<uint32_t> px;
  int pw = 0, ph = 0;
  win::UpdateWindow(proxy);
  ASSERT_TRUE(win::test::window_pixels(proxy, &px, &pw, &ph));
  EXPECT_EQ(px[size_t(ph / 2) * size_t(pw) + size_t(pw / 2)] & 0xFFFFFF, 0xFF0000u);
  EXPECT_TRUE(map_end_preview());
  pump();
  // Nothing drawn: nothing to show.
  EXPECT_FALSE(map_preview_icon(w_, empty));
  EXPECT_EQ(map_preview_window(), win::HWND());
}

// Closing the piece takes its map windows away without a close message:
// the preview of one of its icons goes with them, its record released
// while the file is still open.
TEST_F(MapPreviewTest, ClosingThePieceEndsItsPreview) {
  const IconId shown = display("shown", 100, 50);
  w_ = open();
  ASSERT_TRUE(map_preview_icon(w_, shown));
  const win::HWND proxy = map_preview_window();
  ASSERT_TRUE(proxy);
  map_reset_for_close();
  // The map windows are gone after the reset, so the handle is cleared and nothing can be sent to
  // it by mistake.
  w_ = win::HWND();
  EXPECT_EQ(map_previewed_icon(), 0u);
  EXPECT_EQ(map_preview_window(), win::HWND());
  pump();
  // The preview's state is already cleared before the pump; the proxy window itself is checked
  // once the waiting messages have been handled.
  EXPECT_FALSE(win::IsWindow(proxy));
}

}  // namespace
