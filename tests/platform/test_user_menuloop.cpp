// Menus operated as a user does: the bar opened with Alt, F10 and
// mnemonics, pop-ups walked with the arrows, chosen with Enter or the
// mouse (click, drag, release), the system menu, TrackPopupMenu, and the
// messages the owner gets along the way.
#include <algorithm>
#include <functional>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

constexpr UINT kNew = 101, kOpen = 102, kExit = 103, kUndo = 201, kCut = 202, kCopy = 203, kAbout = 301;

// The window has File, Edit and Help on its bar. A menu runs its own message loop inside
// pump_messages(), so a test can't act between two inputs directly. It either queues the keys
// beforehand, or gives script() a list of steps that the loop runs when it has nothing left to
// read, and afterwards checks the recorded messages.
class MenuLoopTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    HMENU bar = CreateMenu();
    file_ = CreatePopupMenu();
    AppendMenuA(file_, MF_STRING, kNew, "&New\tCtrl+N");
    AppendMenuA(file_, MF_STRING, kOpen, "&Open...");
    AppendMenuA(file_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file_, MF_STRING, kExit, "E&xit");
    edit_ = CreatePopupMenu();
    AppendMenuA(edit_, MF_STRING | MF_GRAYED, kUndo, "&Undo");
    AppendMenuA(edit_, MF_STRING, kCut, "Cu&t");
    AppendMenuA(edit_, MF_STRING, kCopy, "&Copy");
    help_ = CreatePopupMenu();
    AppendMenuA(help_, MF_STRING, kAbout, "&About");
    AppendMenuA(bar, MF_POPUP, popup_menu_id(file_), "&File");
    AppendMenuA(bar, MF_POPUP, popup_menu_id(edit_), "&Edit");
    // MF_HELP puts this item at the right end of its row; its position is still 2.
    AppendMenuA(bar, MF_POPUP | MF_HELP, popup_menu_id(help_), "&Help");
    w_ = CreateWindowExA(0, kClass, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 500, 400, HWND(), bar,
                         HINSTANCE(), nullptr);
    bar_ = bar;
    SetFocus(w_);
    test::pump_messages();
    log().clear();
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it has to go before the fixture does.
    test::set_idle_hook({});
    UserTest::TearDown();
  }
  // Runs the steps one by one whenever the menu loop waits for input.
  void script(std::vector<std::function<void()>> steps) {
    // The steps are kept in the fixture because they run long after this call has returned.
    steps_ = std::move(steps);
    next_ = 0;
    test::set_idle_hook([this](WPARAM*) {
      // False tells the loop that the script has nothing more to offer.
      if (next_ == steps_.size()) return false;
      // The index moves on before the step runs, so next_ counts the steps started. Tests compare
      // it with the number of steps to see whether the loop ended early.
      steps_[next_++]();
      return true;
    });
  }
  // The messages that mark the course of a menu, in the order they arrived, for comparing a whole
  // run at once.
  std::vector<UINT> menu_messages() {
    return messages(w_, {WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_EXITMENULOOP,
                         WM_COMMAND, WM_SYSCOMMAND});
  }
  std::vector<WPARAM> commands() {
    std::vector<WPARAM> out;
    // The low word is the item's id; the high word, which says where the command came from, is
    // dropped.
    for (const Rec& r : records(WM_COMMAND, w_)) out.push_back(LOWORD(r.wp));
    return out;
  }
  // The middle of an item of an open pop-up or of the bar, on the screen.
  static POINT middle(HWND w, HMENU m, UINT pos) {
    // The pop-up must be open for its items to have a place on the screen. Steps therefore call
    // this when they run, not when the script is put together.
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(w, m, pos, &r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Alt held around a key, as a user types Alt+F.
  static void alt_with(UINT vk) {
    test::key_event(VK_MENU, true);
    test::key_press(vk);
    test::key_event(VK_MENU, false);
  }
  static bool popup_shown() {
    // "#32768" is the window class Windows uses for pop-up menus.
    HWND p = FindWindowA("#32768", nullptr);
    return p && IsWindowVisible(p);
  }
  // Whether the bar item at `pos` is drawn selected.
  bool bar_lit(UINT pos) {
    RECT item{}, wr{};
    if (!GetMenuItemRect(w_, bar_, pos, &item)) return false;
    GetWindowRect(w_, &wr);
    HDC dc = GetWindowDC(w_);
    // The item's rectangle is in screen coordinates and the window DC starts at the window's
    // corner, hence the subtraction. Two pixels in from the item's corner is background and not
    // text.
    COLORREF c = GetPixel(dc, item.left + 2 - wr.left, item.top + 2 - wr.top);
    ReleaseDC(w_, dc);
    return c == GetSysColor(COLOR_HIGHLIGHT);
  }
  // Counts since the log was last cleared, so a step can tell whether the menu is still running.
  size_t loops_ended() { return records(WM_EXITMENULOOP, w_).size(); }
  HWND w_;
  HMENU bar_, file_, edit_, help_;
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
};

}  // namespace

TEST_F(MenuLoopTest, AltThenAMnemonicOpensThePopupAndEnterChooses) {
  // Alt alone selects the first item of the bar without opening it; the letter then opens File.
  // The whole input is queued first and read by the menu's loop as it goes.
  test::key_press(VK_MENU);
  test::type_text("f");
  for (UINT vk : {VK_DOWN, VK_DOWN, VK_UP, VK_RETURN}) test::key_press(vk);
  test::pump_messages();
  // The bar item is selected first, then the pop-up is announced and New is selected. Three arrows
  // make three more selections, and the sixth WM_MENUSELECT reports the closing. WM_COMMAND comes
  // after the loop has ended.
  std::vector<UINT> expected = {WM_SYSCOMMAND,    WM_ENTERMENULOOP, WM_INITMENU,     WM_MENUSELECT,
                                WM_INITMENUPOPUP, WM_MENUSELECT,    WM_MENUSELECT,   WM_MENUSELECT,
                                WM_MENUSELECT,    WM_MENUSELECT,    WM_EXITMENULOOP, WM_COMMAND};
  EXPECT_EQ(menu_messages(), expected);
  auto init = records(WM_INITMENU, w_);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].wp, static_cast<WPARAM>(bar_.v));
  auto popups = records(WM_INITMENUPOPUP, w_);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].wp, static_cast<WPARAM>(file_.v));
  // The low word is the position of File on the bar, and FALSE says that it is not the system
  // menu.
  EXPECT_EQ(popups[0].lp, MAKELPARAM(0, FALSE));
  // The selection went New, Open, Exit (over the separator), Open.
  auto sel = records(WM_MENUSELECT, w_);
  std::vector<WORD> ids;
  for (const Rec& r : sel) ids.push_back(LOWORD(r.wp));
  // For an item with a pop-up the low word is its position and not an id, so the first 0 is File.
  // The last 0 belongs to the closing message, recognized by its flags 0xFFFF and an empty menu
  // handle.
  EXPECT_EQ(ids, (std::vector<WORD>{0, kNew, kOpen, kExit, kOpen, 0}));
  EXPECT_EQ(HIWORD(sel[0].wp) & MF_POPUP, MF_POPUP);
  EXPECT_EQ(HIWORD(sel.back().wp), 0xFFFF);
  EXPECT_EQ(sel.back().lp, 0);
  EXPECT_EQ(commands(), std::vector<WPARAM>{kOpen});
  EXPECT_FALSE(GetCapture());
}

TEST_F(MenuLoopTest, ArrowsWalkTheBarAndEscapeGoesBackALevel) {
  // Alt+E opens Edit at once; Undo is grayed: selected, not chosen.
  test::key_event(VK_MENU, true);
  test::key_press('E');
  test::key_event(VK_MENU, false);
  // Enter on the grayed Undo does nothing, Down goes to Cut, Right opens Help and Left returns to
  // Edit. The first Escape closes the pop-up and the second leaves the bar.
  for (UINT vk : {VK_RETURN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_ESCAPE, VK_ESCAPE}) test::key_press(vk);
  test::pump_messages();
  auto popups = records(WM_INITMENUPOPUP, w_);
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[0].wp, static_cast<WPARAM>(edit_.v));
  EXPECT_EQ(popups[1].wp, static_cast<WPARAM>(help_.v));
  EXPECT_EQ(popups[2].wp, static_cast<WPARAM>(edit_.v));
  // Help is the third item of the bar, so its position is 2.
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(popups[1].lp)), 2);
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(messages(w_, {WM_EXITMENULOOP}).size(), 1u);

  // F10 enters the bar as Alt does; a key no item has goes to WM_MENUCHAR,
  // whose answer may choose an item.
  log().clear();
  hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
    // The low word of wParam is the character and lParam the menu that was open when it was typed.
    if (h == w_ && m == WM_MENUCHAR && LOWORD(wp) == 'q' && HMENU(static_cast<uint32_t>(lp)) == file_) {
      *r = MAKELRESULT(3, static_cast<WORD>(MNC_EXECUTE));
      return true;
    }
    return false;
  };
  test::key_press(VK_F10);
  test::key_press(VK_DOWN);  // opens File
  test::type_text("q");
  test::pump_messages();
  EXPECT_EQ(records(WM_MENUCHAR, w_).size(), 1u);
  EXPECT_EQ(commands(), std::vector<WPARAM>{kExit});
}

TEST_F(MenuLoopTest, TheFirstEscapeClosesThePopupTheSecondLeavesMenuMode) {
  // What is visible at one moment: whether a pop-up is open, whether File is lit on the bar, and
  // how many menu loops have ended.
  struct Seen {
    bool popup, file_lit;
    size_t ended;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  auto look = [&] { seen.push_back({popup_shown(), bar_lit(0), loops_ended()}); };
  auto escape_twice = [&] {
    seen.clear();
    // A step looks before it sends its Escape. The second step runs after the first Escape has
    // been handled, so it sees the state between the two.
    script({[&] { look(), test::key_press(VK_ESCAPE); }, [&] { look(), test::key_press(VK_ESCAPE); }});
  };
  // The script must be installed before the pump, since pump_messages() returns only after the
  // menu is closed.
  escape_twice();
  alt_with('F');
  test::pump_messages();
  // Open with File lit, then File still lit on the bar with its pop-up
  // gone, then out of the menu.
  EXPECT_EQ(seen, (std::vector<Seen>{{true, true, 0}, {false, true, 0}}));
  EXPECT_EQ(next_, 2u);
  EXPECT_EQ(loops_ended(), 1u);
  EXPECT_FALSE(popup_shown());
  EXPECT_FALSE(bar_lit(0));
  EXPECT_FALSE(GetCapture());

  // Alt and a letter work as before: File again, then Help.
  for (UINT key : {UINT('F'), UINT('H')}) {
    // loops_ended() counts in the log, so clearing it makes the expected 0 valid again for each
    // key.
    log().clear();
    escape_twice();
    alt_with(key);
    test::pump_messages();
    auto popups = records(WM_INITMENUPOPUP, w_);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].wp, static_cast<WPARAM>((key == 'F' ? file_ : help_).v));
    // File is lit in the round for F and dark in the round for H, where Help is the selected item.
    EXPECT_EQ(seen, (std::vector<Seen>{{true, key == 'F', 0}, {false, key == 'F', 0}}));
    EXPECT_EQ(loops_ended(), 1u);
  }
  EXPECT_TRUE(commands().empty());

  // And Alt+F4 closes the window.
  alt_with(VK_F4);
  test::pump_messages();
  EXPECT_FALSE(IsWindow(w_));
}

TEST_F(MenuLoopTest, AltWithAMnemonicInMenuModeOpensItsPopupAndAnAltTapLeaves) {
  std::vector<bool> open;
  // F10 puts the loop into the bar with nothing open. The first step then types Alt+H inside the
  // loop, and the second runs once that has been dealt with.
  script({[] { alt_with('H'); },
          [&] {
            open.push_back(popup_shown() && bar_lit(2));
            test::key_press(VK_MENU);  // Alt alone
          }});
  test::key_press(VK_F10);
  test::pump_messages();
  // Help stayed open when Alt came up; the Alt tap then ended the menu.
  EXPECT_EQ(open, std::vector<bool>{true});
  EXPECT_EQ(next_, 2u);
  EXPECT_EQ(loops_ended(), 1u);
  EXPECT_FALSE(popup_shown());
  auto popups = records(WM_INITMENUPOPUP, w_);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].wp, static_cast<WPARAM>(help_.v));
}

TEST_F(MenuLoopTest, AltHeldWhenTheKeyboardArrivesIsNoAltTap) {
  // Outside the menu: Alt found held, then released, opens nothing.
  test::key_held_on_focus(VK_LMENU);
  EXPECT_LT(GetKeyState(VK_MENU), 0);
  EXPECT_LT(GetAsyncKeyState(VK_MENU), 0);
  test::key_event(VK_LMENU, false);
  test::pump_messages();
  EXPECT_EQ(records(WM_SYSKEYUP, w_).size(), 1u);
  // The release does arrive, but with no press before it, it doesn't count as a tap and the menu
  // isn't opened.
  EXPECT_TRUE(records(WM_SYSCOMMAND, w_).empty());
  EXPECT_GE(GetKeyState(VK_MENU), 0);

  // Inside: the pop-up took the keyboard and gave it back while Alt was
  // down; its release leaves File open.
  std::vector<bool> open;
  script({[] {
            test::key_held_on_focus(VK_LMENU);
            test::key_event(VK_LMENU, false);
          },
          [&] {
            open.push_back(popup_shown() && bar_lit(0));
            // Both keys are queued at once: one closes File, the other leaves the bar.
            test::key_press(VK_ESCAPE);
            test::key_press(VK_ESCAPE);
          }});
  // Alt is pressed and not released here; the release comes from the first step, while the pop-up
  // is open.
  test::key_event(VK_MENU, true);
  test::key_press('F');
  test::pump_messages();
  EXPECT_EQ(open, std::vector<bool>{true});
  EXPECT_EQ(next_, 2u);
  EXPECT_EQ(loops_ended(), 1u);
}

TEST_F(MenuLoopTest, MouseClickOpensTheBarItemAndAClickInThePopupChooses) {
  POINT edit = middle(w_, bar_, 1);
  script({
      [&] { test::mouse_button(0, false, edit.x, edit.y); },  // a click: the pop-up stays
      [&] {
        // Worked out anew in each step, since Edit's pop-up exists only once the loop is running.
        POINT copy = middle(w_, edit_, 2);
        test::mouse_move(copy.x, copy.y);
      },
      [&] {
        POINT copy = middle(w_, edit_, 2);
        test::mouse_button(0, true, copy.x, copy.y);
      },
      [&] {
        POINT copy = middle(w_, edit_, 2);
        test::mouse_button(0, false, copy.x, copy.y);
      },
  });
  // The press starts the loop; the release that belongs to it is the first step.
  test::mouse_button(0, true, edit.x, edit.y);
  test::pump_messages();
  EXPECT_EQ(next_, steps_.size());
  EXPECT_EQ(commands(), std::vector<WPARAM>{kCopy});
  // The owner gets one WM_ENTERIDLE before each wait for input, and each wait runs one step, so
  // the two counts agree.
  EXPECT_EQ(records(WM_ENTERIDLE, w_).size(), steps_.size());
  for (const Rec& r : records(WM_ENTERIDLE, w_)) EXPECT_EQ(r.wp, static_cast<WPARAM>(MSGF_MENU));
}

TEST_F(MenuLoopTest, ABarBreakStartsASecondRowThatWorksLikeTheFirst) {
  // The client origin before the change; the growth of the bar is measured against it.
  POINT origin{0, 0};
  ClientToScreen(w_, &origin);
  RECT file{};
  GetMenuItemRect(w_, bar_, 0, &file);
  constexpr UINT kZoom = 401;
  HMENU view = CreatePopupMenu();
  AppendMenuA(view, MF_STRING, kZoom, "&Zoom");
  // Goes in before Help, which moves from position 2 to 3 and joins View on the new row.
  InsertMenuA(bar_, 2, MF_BYPOSITION | MF_POPUP | MF_MENUBARBREAK, popup_menu_id(view), "&View");
  // A change to a bar already attached to a window takes effect when the bar is laid out and drawn
  // again.
  DrawMenuBar(w_);
  test::pump_messages();
  // The bar takes a second row from the client area.
  POINT now{0, 0};
  ClientToScreen(w_, &now);
  EXPECT_EQ(now.y - origin.y, GetSystemMetrics(SM_CYMENU));
  RECT v{}, help{}, bar_rect{};
  ASSERT_TRUE(GetMenuItemRect(w_, bar_, 2, &v));
  ASSERT_TRUE(GetMenuItemRect(w_, bar_, 3, &help));
  EXPECT_EQ(v.left, file.left);
  EXPECT_EQ(v.top, file.top + GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(help.top, v.top);  // Help stays at the right end of its row
  GetWindowRect(w_, &bar_rect);
  // The right-aligned item ends where the window's frame begins.
  EXPECT_EQ(help.right, bar_rect.right - GetSystemMetrics(SM_CXFRAME));
  POINT mid{(v.left + v.right) / 2, (v.top + v.bottom) / 2};
  EXPECT_EQ(SendMessageA(w_, WM_NCHITTEST, 0, MAKELPARAM(mid.x, mid.y)), HTMENU);

  // A click there opens View's pop-up, and its item is chosen.
  script({
      [&] { test::mouse_button(0, false, mid.x, mid.y); },
      [&] {
        POINT zoom = middle(w_, view, 0);
        test::mouse_button(0, true, zoom.x, zoom.y);
      },
      [&] {
        POINT zoom = middle(w_, view, 0);
        test::mouse_button(0, false, zoom.x, zoom.y);
      },
  });
  test::mouse_button(0, true, mid.x, mid.y);
  test::pump_messages();
  EXPECT_EQ(commands(), std::vector<WPARAM>{kZoom});

  // Too narrow for a row, the items wrap onto more rows inside the bar.
  SetWindowPos(w_, HWND(), 0, 0, 90, 300, SWP_NOMOVE | SWP_NOZORDER);
  test::pump_messages();
  GetWindowRect(w_, &bar_rect);
  int rows_top = 0, rows_bottom = 0;
  for (UINT i = 0; i < 4; ++i) {
    RECT r{};
    ASSERT_TRUE(GetMenuItemRect(w_, bar_, i, &r));
    EXPECT_LE(r.right, bar_rect.right) << i;
    if (i == 0) rows_top = r.top;
    // Keeps the lowest edge seen, as the last item need not be in the lowest row by itself.
    rows_bottom = std::max<int>(rows_bottom, r.bottom);
  }
  now = POINT{0, 0};
  ClientToScreen(w_, &now);
  EXPECT_GT(rows_bottom - rows_top, 2 * GetSystemMetrics(SM_CYMENU) - 2);
  // The client area begins below the last row, so the bar doesn't cover any of it.
  EXPECT_GE(now.y, rows_bottom);
}

TEST_F(MenuLoopTest, DraggingFromTheBarAndReleasingChooses) {
  POINT file = middle(w_, bar_, 0);
  script({
      [&] {
        POINT e = middle(w_, bar_, 1);  // across to Edit: its pop-up follows
        test::mouse_move(e.x, e.y);
      },
      [&] {
        POINT f = middle(w_, bar_, 0);  // and back to File
        test::mouse_move(f.x, f.y);
      },
      [&] {
        // The separator counts as a position: New is 0, Open 1, the separator 2 and Exit 3.
        POINT exit = middle(w_, file_, 3);
        test::mouse_move(exit.x, exit.y);
      },
      [&] {
        POINT exit = middle(w_, file_, 3);
        test::mouse_button(0, false, exit.x, exit.y);
      },
  });
  // The button stays down from here to the last step, whose release over Exit makes the choice.
  test::mouse_button(0, true, file.x, file.y);
  test::pump_messages();
  std::vector<WPARAM> opened;
  for (const Rec& r : records(WM_INITMENUPOPUP, w_)) opened.push_back(r.wp);
  // File is opened by the press, Edit on the way across and File again on the way back.
  EXPECT_EQ(opened, (std::vector<WPARAM>{file_.v, edit_.v, file_.v}));
  EXPECT_EQ(commands(), std::vector<WPARAM>{kExit});

  // A press outside every menu ends the loop without a command.
  log().clear();
  // The next press is at the same point as the one before; moving the clock on keeps the two from
  // being taken as a double click.
  test::set_tick(GetTickCount() + 2000);  // not a double click
  script({[&] { test::mouse_button(0, true, 400, 300); }, [&] { test::mouse_button(0, false, 400, 300); }});
  test::mouse_button(0, true, file.x, file.y);
  test::pump_messages();
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(records(WM_EXITMENULOOP, w_).size(), 1u);
}

TEST_F(MenuLoopTest, TrackPopupMenuWithTheRightButton) {
  HMENU pop = CreatePopupMenu();
  AppendMenuA(pop, MF_STRING, 5001, "Preview");
  AppendMenuA(pop, MF_STRING, 5002, "Cut");
  AppendMenuA(pop, MF_STRING | MF_GRAYED, 5003, "Copy");
  POINT at = test::client_to_screen_point(w_, 100, 100);
  // Builds two steps: move to an item, then release the right button on it. The position is copied
  // into them because they run after this function has returned.
  auto right_release_on = [&](UINT pos) {
    return std::vector<std::function<void()>>{[&, pos] {
                                                POINT p = middle(w_, pop, pos);
                                                test::mouse_move(p.x, p.y);
                                              },
                                              [&, pos] {
                                                POINT p = middle(w_, pop, pos);
                                                test::mouse_button(1, false, p.x, p.y);
                                              }};
  };
  script(right_release_on(1));
  // With TPM_RETURNCMD the chosen id is the return value and no WM_COMMAND is sent.
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, w_, nullptr), 5002);
  EXPECT_TRUE(commands().empty());  // returned, not posted
  auto popups = records(WM_INITMENUPOPUP, w_);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(messages(w_, {WM_ENTERMENULOOP}).size(), 1u);
  // TRUE says that the loop belongs to TrackPopupMenu and not to a bar.
  EXPECT_EQ(records(WM_ENTERMENULOOP, w_)[0].wp, static_cast<WPARAM>(TRUE));

  // A grayed item is not chosen; without TPM_RIGHTBUTTON the right button
  // does not choose; the left button posts WM_COMMAND.
  log().clear();
  auto steps = right_release_on(2);
  // Releasing on a grayed item leaves the menu open, so Escape is needed to end the call; it then
  // returns 0.
  steps.push_back([] { test::key_press(VK_ESCAPE); });
  script(steps);
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, w_, nullptr), 0);
  // The right-button release must be ignored, or the second step would never run and the left
  // button would not be what chose the item.
  script({[&] {
            POINT p = middle(w_, pop, 0);
            test::mouse_button(1, false, p.x, p.y);
          },
          [&] {
            POINT p = middle(w_, pop, 0);
            test::mouse_button(0, false, p.x, p.y);
          }});
  EXPECT_TRUE(TrackPopupMenu(pop, TPM_LEFTBUTTON, at.x, at.y, 0, w_, nullptr));
  test::set_idle_hook({});
  // The command was posted, so it reaches the window only after the queue has been run.
  test::pump_messages();
  EXPECT_EQ(commands(), std::vector<WPARAM>{5001});
  // The pop-up was never attached to a window, so nothing else destroys it.
  DestroyMenu(pop);
}

TEST_F(MenuLoopTest, TheSystemMenuIsToldApartAndPostsSystemCommands) {
  test::key_event(VK_MENU, true);
  test::key_press(VK_SPACE);
  test::key_event(VK_MENU, false);
  test::type_text("x");  // Maximize
  test::pump_messages();
  auto init = records(WM_INITMENU, w_);
  ASSERT_EQ(init.size(), 1u);
  // Asking for the system menu again gives the same copy, so its handle can be compared with the
  // one in the message.
  EXPECT_EQ(init[0].wp, static_cast<WPARAM>(GetSystemMenu(w_, FALSE).v));
  auto popups = records(WM_INITMENUPOPUP, w_);
  ASSERT_EQ(popups.size(), 1u);
  // The high word is TRUE for the system menu, where an ordinary pop-up has FALSE.
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(popups[0].lp)), TRUE);
  auto sys = records(WM_SYSCOMMAND, w_);
  ASSERT_FALSE(sys.empty());
  // Opening the menu can produce a WM_SYSCOMMAND too, so the last one is checked. Windows uses the
  // low four bits of the value for itself, and they are masked off before comparing.
  EXPECT_EQ(sys.back().wp & 0xFFF0, SC_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(w_));
}

TEST_F(MenuLoopTest, MessageFilterHooksSeeTheLoopsMessages) {
  // The hook is a plain function pointer, so its lambda can't capture anything. It reaches the
  // list and the handle through static variables.
  static std::vector<UINT>* seen;
  std::vector<UINT> got;
  seen = &got;
  static HHOOK hook_handle;
  hook_handle = SetWindowsHookExA(
      WH_MSGFILTER,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* m = reinterpret_cast<MSG*>(lp);
        if (code == MSGF_MENU) seen->push_back(m->message);
        // The hook takes Down keys itself: the menu never sees them.
        if (code == MSGF_MENU && m->message == WM_KEYDOWN && m->wParam == VK_DOWN) return 1;
        // Other messages, and codes from loops other than a menu's, go on to the next hook.
        return CallNextHookEx(hook_handle, code, wp, lp);
      },
      HINSTANCE(), GetCurrentThreadId());
  test::key_event(VK_MENU, true);
  test::key_press('F');
  test::key_event(VK_MENU, false);
  test::key_press(VK_DOWN);
  test::key_press(VK_RETURN);
  test::pump_messages();
  // Removed before the list it writes to goes out of scope.
  UnhookWindowsHookEx(hook_handle);
  EXPECT_NE(std::find(got.begin(), got.end(), WM_KEYDOWN), got.end());
  // Opening File with its mnemonic selects New. The hook took the Down key, so Enter still finds
  // New selected.
  EXPECT_EQ(commands(), std::vector<WPARAM>{kNew});  // Down never moved the selection
}

TEST_F(MenuLoopTest, TheMenuClosesWhenTheProgramLosesTheFocus) {
  // The first step takes the activation away from the window, which ends the loop; the second
  // would choose an item if the loop went on.
  script({[] { SetActiveWindow(HWND()); }, [] { test::key_press(VK_RETURN); }});
  test::key_press(VK_F10);
  test::pump_messages();
  EXPECT_EQ(records(WM_EXITMENULOOP, w_).size(), 1u);
  EXPECT_EQ(next_, 1u);  // the loop ended before it needed the Enter key
  EXPECT_TRUE(commands().empty());
}

TEST_F(MenuLoopTest, PopUpsShowTheirItemsTextsAndOwnCheckMarks) {
  HMENU pop = CreatePopupMenu();
  AppendMenuA(pop, MF_STRING | MF_CHECKED, 1, "&Grid");
  AppendMenuA(pop, MF_STRING, 2, "&Rulers");
  // A red mark for the checked state.
  HDC screen = GetDC(HWND());
  // Made from the screen's DC to get a color bitmap; a new memory DC would give a monochrome one.
  HBITMAP mark = CreateCompatibleBitmap(screen, 13, 13);
  ReleaseDC(HWND(), screen);
  HDC mem = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(mem, HGDIOBJ(mark));
  RECT all{0, 0, 13, 13};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, red);
  // A bitmap can be selected into one DC at a time, so it is released here before the menu draws
  // with it.
  SelectObject(mem, old);
  DeleteDC(mem);
  // The first bitmap is for the unchecked state and is left out; the mark is used for the checked
  // state alone.
  ASSERT_TRUE(SetMenuItemBitmaps(pop, 1, MF_BYCOMMAND, HBITMAP(), mark));
  EXPECT_TRUE(GetMenuState(pop, 1, MF_BYCOMMAND) & MF_USECHECKBITMAPS);

  COLORREF mark_pixel = 0;
  int text_pixels = 0;
  script({[&] {
            RECT r;
            ASSERT_TRUE(GetMenuItemRect(w_, pop, 0, &r));
            // The pop-up's window is found by a point just inside its first item, because
            // TrackPopupMenu doesn't hand out its handle.
            HWND popup = WindowFromPoint(POINT{r.left + 4, r.top + 4});
            RECT pr;
            GetWindowRect(popup, &pr);
            HDC dc = GetWindowDC(popup);
            // Six pixels in from the left at half height falls on the mark, so a red pixel shows
            // that the bitmap was drawn. As in bar_lit(), screen positions are made relative to
            // the window.
            mark_pixel = GetPixel(dc, r.left - pr.left + 6, (r.top + r.bottom) / 2 - pr.top);
            RECT t;
            ASSERT_TRUE(GetMenuItemRect(w_, pop, 1, &t));
            for (int y = t.top; y < t.bottom; ++y)
              for (int x = t.left; x < t.right; ++x)
                text_pixels += GetPixel(dc, x - pr.left, y - pr.top) == GetSysColor(COLOR_MENUTEXT);
            ReleaseDC(popup, dc);
          },
          [] { test::key_press(VK_ESCAPE); }});
  POINT at = test::client_to_screen_point(w_, 50, 50);
  // Returns after the second step has sent Escape; by then the first has stored the pixels it read
  // from the open menu.
  TrackPopupMenu(pop, TPM_LEFTBUTTON, at.x, at.y, 0, w_, nullptr);
  EXPECT_EQ(mark_pixel, RGB(255, 0, 0));
  EXPECT_GT(text_pixels, 10);
  DestroyMenu(pop);
  // The menu uses the bitmap without owning it, so it is deleted here, after the menu.
  DeleteObject(HGDIOBJ(mark));
  DeleteObject(HGDIOBJ(red));
}
