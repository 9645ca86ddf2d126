// Menus, accelerators, icons and cursors, and message boxes. The resources
// come from the test program's table (tests/platform/res): menu 1,
// accelerator table 1 and the icon "tiny".
#include <algorithm>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

// The tests queue key chords and then let commands() run them through an accelerator table. It
// returns the commands that arrived and leaves the full record in `last`, where count_in_last()
// can look for messages that should or should not have got through.
class MenuTest : public UserTest {
 protected:
  // Runs the queue the way the program's loop does, accelerators first;
  // the WM_COMMAND and WM_SYSCOMMAND messages that reached the window.
  std::vector<Rec> commands(HWND w, HACCEL acc) {
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      // A key that matches is used up here: it is neither translated nor dispatched, so the window
      // sees no WM_KEYDOWN and no WM_CHAR for it.
      if (TranslateAcceleratorA(w, acc, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    std::vector<Rec> out;
    for (const Rec& r : log())
      if (r.msg == WM_COMMAND || r.msg == WM_SYSCOMMAND) out.push_back(r);
    // Copied before the log is cleared, since the result holds nothing but commands.
    last = log();
    log().clear();
    return out;
  }
  size_t count_in_last(UINT msg) {
    return static_cast<size_t>(
        std::count_if(last.begin(), last.end(), [&](const Rec& r) { return r.msg == msg; }));
  }
  std::vector<Rec> last;  // everything the last commands() call saw
  // Holds the modifiers around one key press. Nothing is processed yet; the events wait in the
  // queue for commands().
  void chord(std::initializer_list<UINT> mods, UINT vk, bool ext = false) {
    for (UINT m : mods) test::key_event(m, true);
    test::key_press(vk, ext);
    for (UINT m : mods) test::key_event(m, false);
  }
};

}  // namespace

TEST_F(MenuTest, MenuResourceLoadsIntoNestedMenus) {
  HMENU bar = LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(1));
  ASSERT_TRUE(bar);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 10u);
  // A search by command goes down into the pop-ups, so the bar finds item 10 inside its first
  // menu.
  EXPECT_TRUE(GetMenuState(bar, 10, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), MF_SEPARATOR);
  UINT popup_state = GetMenuState(file, 2, MF_BYPOSITION);
  EXPECT_TRUE(popup_state & MF_POPUP);
  // For an item with a pop-up, the byte above the flags holds the number of items in that pop-up.
  EXPECT_EQ(popup_state >> 8, 1u);  // one item inside
  // An item that opens a pop-up has no command id, and -1 is returned in its place.
  EXPECT_EQ(GetMenuItemID(file, 2), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuState(bar, 11, MF_BYCOMMAND), MF_CHECKED);  // found two levels down
  char text[32];
  // The result is the length without the terminating zero.
  EXPECT_EQ(GetMenuStringA(bar, 20, text, sizeof text, MF_BYCOMMAND), 5);
  EXPECT_STREQ(text, "&Help");
  // Without a buffer the length alone is returned: 5 for "&Open", 1 for the tab and 6 for
  // "Ctrl+O".
  EXPECT_EQ(GetMenuStringA(file, 0, nullptr, 0, MF_BYPOSITION), 12);  // "&Open\tCtrl+O"
  EXPECT_EQ(GetMenuState(bar, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
  // Fetched before the bar is destroyed, to check that the destruction goes down through both
  // levels.
  HMENU recent = GetSubMenu(file, 2);
  DestroyMenu(bar);
  EXPECT_FALSE(IsMenu(file));
  EXPECT_FALSE(IsMenu(recent));
  EXPECT_FALSE(LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(999)));
}

TEST_F(MenuTest, TheClassMenuIsAttachedToTopLevelWindowsOnly) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = "WithMenu";
  wc.lpszMenuName = MAKEINTRESOURCE(1);
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND w = CreateWindowExA(0, "WithMenu", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  HMENU m = GetMenu(w);
  ASSERT_TRUE(m);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  RECT c;
  GetClientRect(w, &c);
  // The client height is what remains of 200 after the two frames, the caption and one row of
  // menu.
  EXPECT_EQ(c.bottom, 200 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) -
                          GetSystemMetrics(SM_CYMENU));
  // For a child window the menu argument is its id, here 3, so the class menu has no place to go.
  HWND ch =
      CreateWindowExA(0, "WithMenu", "", WS_CHILD, 0, 0, 10, 10, w, child_id_menu(3), HINSTANCE(), nullptr);
  EXPECT_FALSE(GetMenu(ch));
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(m));  // destroyed with its window
}

TEST_F(MenuTest, MenusAreEditedByPositionAndByCommand) {
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 30, "Deep");
  ASSERT_TRUE(AppendMenuA(m, MF_STRING, 1, "One"));
  ASSERT_TRUE(AppendMenuA(m, MF_POPUP, popup_menu_id(sub), "Sub"));
  ASSERT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_STRING, 2, "Two"));
  // Positions are now Two, the separator, One and Sub.
  ASSERT_TRUE(InsertMenuA(m, 1, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr));  // before command 1
  EXPECT_EQ(GetMenuItemID(m, 0), 2u);
  EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(m, 2), 1u);
  // Replaces command 1 in place, so the new item is found at position 2, where One was.
  ASSERT_TRUE(ModifyMenuA(m, 1, MF_BYCOMMAND | MF_STRING, 5, "Five"));
  EXPECT_EQ(GetMenuItemID(m, 2), 5u);

  // Command 30 is in the pop-up and is reached through the outer menu. The result is the state
  // before the call, so the second call reports the graying done by the first.
  EXPECT_EQ(EnableMenuItem(m, 30, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(m, 30, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(CheckMenuItem(m, 5, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(m, 5, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  // An unknown command is reported by -1, which must not be mistaken for a former state.
  EXPECT_EQ(EnableMenuItem(m, 77, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(m, 77, MF_BYCOMMAND), 0xFFFFFFFFu);

  // RemoveMenu takes the item out and leaves the pop-up alive, so it can be appended again;
  // DeleteMenu below destroys it too.
  ASSERT_TRUE(RemoveMenu(m, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));  // removed, kept
  AppendMenuA(m, MF_POPUP, popup_menu_id(sub), "Sub");
  ASSERT_TRUE(DeleteMenu(m, 3, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));  // deleted with its item
  EXPECT_FALSE(DeleteMenu(m, 9, MF_BYPOSITION));
  // Two, the separator and Five are left; the failed delete changed nothing.
  EXPECT_EQ(GetMenuItemCount(m), 3);
  DestroyMenu(m);
  EXPECT_EQ(GetMenuItemCount(m), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
}

TEST_F(MenuTest, WindowsHaveASystemMenuCopy) {
  HWND w = top();
  HMENU sys = GetSystemMenu(w, FALSE);
  ASSERT_TRUE(sys);
  // The copy is made once for the window, and asking again gives the same handle.
  EXPECT_EQ(GetSystemMenu(w, FALSE), sys);
  for (UINT id : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE})
    EXPECT_NE(GetMenuState(sys, id, MF_BYCOMMAND), 0xFFFFFFFFu) << id;
  // TRUE goes back to the default menu: the copy is destroyed and no handle is returned.
  EXPECT_FALSE(GetSystemMenu(w, TRUE));
  EXPECT_FALSE(IsMenu(sys));
  // This window is created without WS_SYSMENU, so it has no system menu to copy.
  HWND popup = top("p", WS_POPUP);
  EXPECT_FALSE(GetSystemMenu(popup, FALSE));
}

TEST_F(MenuTest, AcceleratorResourceMatchesKeysAndCharactersExactly) {
  HWND w = top("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  test::pump_messages();
  HACCEL acc = LoadAcceleratorsA(HINSTANCE(), MAKEINTRESOURCE(1));
  ASSERT_TRUE(acc);
  // Without a destination the call returns the number of entries.
  EXPECT_EQ(CopyAcceleratorTableA(acc, nullptr, 0), 4);
  log().clear();

  chord({VK_CONTROL}, 'O');
  auto c = commands(w, acc);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].msg, static_cast<UINT>(WM_COMMAND));
  // The high word 1 says that the command came from an accelerator; a menu choice has 0 there.
  EXPECT_EQ(c[0].wp, MAKEWPARAM(10, 1));
  EXPECT_EQ(c[0].lp, 0);

  // The modifiers must match exactly: none, an extra Shift and an extra Alt all fail to fire the
  // Ctrl+O entry.
  chord({}, 'O');
  chord({VK_CONTROL, VK_SHIFT}, 'O');  // Shift is not part of the entry
  chord({VK_CONTROL, VK_MENU}, 'O');
  EXPECT_TRUE(commands(w, acc).empty());

  chord({VK_SHIFT}, VK_DELETE, true);
  c = commands(w, acc);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(LOWORD(c[0].wp), 11);

  // This entry is for a character and not a key. The key-down passes through the loop and is
  // translated, and the resulting WM_CHAR is what matches. With Shift the character is 'A', which
  // is another code and goes on to the window.
  chord({}, 'A');  // the character 'a'
  chord({VK_SHIFT}, 'A');
  c = commands(w, acc);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(LOWORD(c[0].wp), 12);
  EXPECT_EQ(count_in_last(WM_CHAR), 1u);  // the 'A' arrived, the 'a' was consumed

  chord({VK_CONTROL, VK_MENU}, VK_OEM_3);
  c = commands(w, acc);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(LOWORD(c[0].wp), 13);
  EXPECT_TRUE(DestroyAcceleratorTable(acc));
  // The handle is dead after the first call, so the second one fails.
  EXPECT_FALSE(DestroyAcceleratorTable(acc));
}

TEST_F(MenuTest, SystemMenuAcceleratorsSendSysCommandAndGrayedItemsNothing) {
  HWND w = top("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING | MF_GRAYED, 50, "Off");
  AppendMenuA(bar, MF_STRING, 51, "On");
  // The bar has to be attached to the window, because the state of its items decides whether an
  // accelerator fires.
  SetMenu(w, bar);
  test::pump_messages();
  // SC_MINIMIZE belongs to the system menu, so it is sent as WM_SYSCOMMAND; 50 and 51 are items of
  // the bar, the first of them grayed.
  ACCEL table[] = {{FVIRTKEY | FCONTROL, VK_F9, static_cast<WORD>(SC_MINIMIZE)},
                   {FVIRTKEY, VK_F7, 50},
                   {FVIRTKEY, VK_F8, 51}};
  HACCEL acc = CreateAcceleratorTableA(table, 3);
  log().clear();
  chord({VK_CONTROL}, VK_F9);
  auto c = commands(w, acc);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].msg, static_cast<UINT>(WM_SYSCOMMAND));
  EXPECT_EQ(c[0].wp, SC_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  // On Windows a minimized window gets no WM_COMMAND for an accelerator of a menu item, so the
  // window is restored before F7 and F8.
  ShowWindow(w, SW_RESTORE);
  test::pump_messages();
  log().clear();

  chord({}, VK_F7);
  chord({}, VK_F8);
  c = commands(w, acc);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].wp, MAKEWPARAM(51, 1));
  // One for F7 and one for F8: WM_INITMENU comes before the state is checked, even when the item
  // turns out to be grayed.
  EXPECT_EQ(count_in_last(WM_INITMENU), 2u);  // the window could update its menu first
  EXPECT_EQ(count_in_last(WM_KEYDOWN), 0u);   // F7 was taken all the same
  DestroyAcceleratorTable(acc);
}

TEST_F(MenuTest, MessageBoxesAreRecordedAndAnswered) {
  HWND w = top();
  // With no answer queued, the default button is the answer; the second of Yes, No and Cancel is
  // No.
  EXPECT_EQ(MessageBoxA(w, "Save changes?", "Title", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxA(HWND(), "Gone", nullptr, MB_OK | MB_ICONHAND), IDOK);
  // The answers are used up in order by the next two boxes, after which the default button counts
  // again.
  test::answer_message_boxes({IDRETRY, IDCANCEL});
  EXPECT_EQ(MessageBoxA(w, "Disk", "Drive", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(MessageBoxA(w, "Disk", "Drive", MB_RETRYCANCEL), IDCANCEL);
  // MB_DEFBUTTON3 names a button this box doesn't have, so the first one is taken.
  EXPECT_EQ(MessageBoxA(w, "Sure?", "Q", MB_OKCANCEL | MB_DEFBUTTON3), IDOK);  // no third button
  const auto& boxes = test::message_boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].owner, w);
  EXPECT_EQ(boxes[0].caption, "Title");
  EXPECT_EQ(boxes[0].text, "Save changes?");
  EXPECT_EQ(boxes[0].type, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
  // The second box was given no caption, and "Error" stands in for it.
  EXPECT_EQ(boxes[1].caption, "Error");
  EXPECT_EQ(boxes[2].answer, IDRETRY);
  test::clear_message_boxes();
  EXPECT_TRUE(test::message_boxes().empty());
}

TEST_F(MenuTest, IconsAndCursorsAreSharedHandles) {
  HICON app = LoadIconA(HINSTANCE(), IDI_APPLICATION);
  ASSERT_TRUE(app);
  EXPECT_EQ(LoadIconA(HINSTANCE(), IDI_APPLICATION), app);
  HCURSOR arrow = LoadCursorA(HINSTANCE(), IDC_ARROW);
  HCURSOR wait = LoadCursorA(HINSTANCE(), IDC_WAIT);
  ASSERT_TRUE(arrow);
  EXPECT_NE(arrow, wait);
  // Converted to an icon handle so that the two kinds can be compared; they don't share values.
  EXPECT_NE(HICON(arrow), app);
  EXPECT_FALSE(LoadIconA(HINSTANCE(), MAKEINTRESOURCE(5)));

  HMODULE self = GetModuleHandleA(nullptr);
  HICON tiny = LoadIconA(self, "TINY");
  ASSERT_TRUE(tiny);
  // Resource names ignore case, so both spellings give the same shared handle.
  EXPECT_EQ(LoadIconA(self, "tiny"), tiny);
  EXPECT_FALSE(LoadIconA(self, "missing"));
  // Destroying a shared icon reports success but doesn't free it.
  EXPECT_TRUE(DestroyIcon(tiny));
  EXPECT_EQ(LoadIconA(self, "tiny"), tiny);  // shared: still there

  // SetCursor returns the cursor set before, and at this point there was none.
  EXPECT_FALSE(SetCursor(wait));
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_EQ(GetCursor(), arrow);
  // The call returns the new count: hiding takes it from 0 to -1 and showing brings it back.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(test::cursor_show_count(), 0);
}
