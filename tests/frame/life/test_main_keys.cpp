// The main loop's keyboard pre-translation: keypad shortcuts, dead keys,
// accelerators and the keys it swallows, driven by injected input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fileops/gdbank.h"
#include "fileops/pending.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "shell/cmddisp.h"
#include "shell/menu.h"
#include "shell/pending.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

struct Seen {
  UINT message;
  WPARAM wparam;
};
std::vector<Seen> g_seen;

LRESULT record_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_KEYDOWN && m <= WM_SYSDEADCHAR) g_seen.push_back({m, wp});
  return DefWindowProcA(w, m, wp, lp);
}

class KeysTest : public ::testing::Test {
 protected:
  fs::path dir;
  HWND target;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("q5keys-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    fs::remove_all(dir);
    fs::create_directories(dir);
    test::reset_user();
    test::set_windows_folder(dir.string().c_str());
    main_reset_for_test();
    shell_pending_log_clear();
    cmd_dispatch_log_clear();
    gd_reset_rescan_count();
    g_instance = GetModuleHandleA(nullptr);
    ASSERT_EQ(ini_open(), 1);
    g_seen.clear();
  }

  void TearDown() override {
    if (g_main_window) DestroyWindow(g_main_window);
    if (piece_made) {
      nd_file_close(1);
      cur_piece_set_file(0);
      open_set_piece_open(0);
      nd_files_shutdown();
      rm_shutdown();
      test::map_drive('K', nullptr);
    }
    test::reset_user();
    ini_close();
    test::set_windows_folder(nullptr);
    fs::remove_all(dir);
  }

  bool piece_made = false;
  // A piece whose root flowline holds an icon, open in the editor.
  void open_piece_with_icons() {
    test::map_drive('K', dir.string().c_str());
    ASSERT_EQ(rm_startup(), 1);
    ASSERT_EQ(nd_files_init(), 1);
    FilePath* path = nullptr;
    ASSERT_EQ(fsp_new_from_text("K:\\keys.q5p", &path), 0);
    RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    ASSERT_EQ(nd_file_create(&r, 1), 0);
    fsp_free(path);
    piece_made = true;
    IconId icon = nd_create_icon(1, ND_CALC, "A", 0);
    nd_link_at(icon, nd_make_id(1, 1), ND_LIST_MAIN, 1);
    cur_piece_set_file(1);
    open_set_piece_open(1);
  }

  void start(const char* keypad_setting) {
    if (keypad_setting) ini_write_string("DUI", "KeypadShortcuts", keypad_setting);
    ASSERT_EQ(main_create_window(SW_SHOWNORMAL), 1);
    main_read_keypad_setting();
    WNDCLASSA wc{};
    wc.lpfnWndProc = record_proc;
    wc.hInstance = g_instance;
    wc.lpszClassName = "KeysTestTarget";
    RegisterClassA(&wc);
    target = CreateWindowExA(0, "KeysTestTarget", "target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                             nullptr, nullptr, g_instance, nullptr);
    ASSERT_TRUE(target);
    SetActiveWindow(target);
    SetFocus(target);
    test::pump_messages();
    g_seen.clear();
  }

  // What the main loop does for every message, until the queue is empty.
  void run_loop() {
    MSG msg;
    for (int guard = 0; guard < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
      main_dispatch_message(&msg);
    }
  }

  std::vector<WPARAM> chars() {
    std::vector<WPARAM> out;
    for (const Seen& s : g_seen)
      if (s.message == WM_CHAR) out.push_back(s.wparam);
    return out;
  }

  bool saw(UINT message, WPARAM wp) {
    for (const Seen& s : g_seen)
      if (s.message == message && s.wparam == wp) return true;
    return false;
  }

  void set_num_lock(bool on) {
    if (((GetKeyState(VK_NUMLOCK) & 1) != 0) != on) test::key_press(VK_NUMLOCK);
    run_loop();
    g_seen.clear();
  }
};

TEST_F(KeysTest, KeypadThreeRunsPlayPauseOnlyWithNumLockOff) {
  start(nullptr);
  open_piece_with_icons();

  set_num_lock(false);
  test::keypad_press('3');
  run_loop();
  ASSERT_EQ(cmd_dispatch_log().size(), 1u);
  EXPECT_EQ(cmd_dispatch_log()[0], 560);
  EXPECT_FALSE(saw(WM_KEYDOWN, VK_NEXT));  // consumed

  shell_pending_log_clear();
  cmd_dispatch_log_clear();
  set_num_lock(true);
  test::keypad_press('3');
  run_loop();
  EXPECT_TRUE(cmd_dispatch_log().empty());
  EXPECT_EQ(chars(), std::vector<WPARAM>{'3'});

  // The dedicated Page Down key carries the extended flag and is never a shortcut.
  g_seen.clear();
  test::key_press(VK_NEXT, true);
  run_loop();
  EXPECT_TRUE(cmd_dispatch_log().empty());
  EXPECT_TRUE(saw(WM_KEYDOWN, VK_NEXT));
}

TEST_F(KeysTest, KeypadKeysFollowTheirConditions) {
  start(nullptr);
  ASSERT_EQ(menu_start(), 1);
  set_num_lock(false);
  // No piece open: End does nothing but is still consumed; Delete is not a
  // shortcut then, and with Edit > Clear off it goes to the window.
  test::keypad_press('1');
  test::keypad_press('.');
  run_loop();
  EXPECT_TRUE(cmd_dispatch_log().empty());
  EXPECT_TRUE(saw(WM_KEYDOWN, VK_DELETE));
  EXPECT_FALSE(saw(WM_KEYDOWN, VK_END));
  shell_pending_log_clear();
  cmd_dispatch_log_clear();

  open_piece_with_icons();
  g_seen.clear();
  for (char k : {'1', '0', '2', '4', '5', '8'}) test::keypad_press(k);
  run_loop();
  // End restarts, Insert opens the presentation; Down needs a running piece,
  // Left a start flag; 5 and 8 never do anything.
  EXPECT_EQ(cmd_dispatch_log(), (std::vector<int>{558, 577}));
  for (UINT vk : {VK_END, VK_INSERT, VK_DOWN, VK_LEFT, VK_CLEAR, VK_UP})
    EXPECT_FALSE(saw(WM_KEYDOWN, vk)) << vk;
  menu_stop();
}

TEST_F(KeysTest, KeypadShortcutsSwitchedOffLeavesTheKeysAlone) {
  start("no");
  open_piece_with_icons();
  set_num_lock(false);
  test::keypad_press('3');
  run_loop();
  EXPECT_TRUE(cmd_dispatch_log().empty());
  EXPECT_TRUE(saw(WM_KEYDOWN, VK_NEXT));
}

TEST_F(KeysTest, DeadKeyComposesOneCharacterAndItsKeyUpIsConsumed) {
  ASSERT_TRUE(test::set_keyboard_layout("us-intl"));
  start(nullptr);
  test::key_press(VK_OEM_7);  // the acute accent, a dead key on this layout
  test::key_press('E');
  run_loop();
  EXPECT_EQ(chars(), std::vector<WPARAM>{0xE9});
  EXPECT_FALSE(saw(WM_KEYUP, VK_OEM_7));
  EXPECT_TRUE(saw(WM_KEYDOWN, 'E'));
  EXPECT_EQ(main_dead_key_pending(), 0);
  test::set_keyboard_layout("us");
}

TEST_F(KeysTest, AcceleratorsRunCommandsAndTakeTheirCharacter) {
  start(nullptr);
  test::key_event(VK_CONTROL, true);
  test::key_press('B');  // View > Current Icon
  test::key_event(VK_CONTROL, false);
  run_loop();
  EXPECT_EQ(cmd_dispatch_log(), std::vector<int>{140});
  EXPECT_FALSE(saw(WM_KEYDOWN, 'B'));
  EXPECT_TRUE(chars().empty());  // no Ctrl+B control character either
}

TEST_F(KeysTest, ShiftAutoRepeatIsConsumedAndF10IsSwallowed) {
  start(nullptr);
  test::key_event(VK_SHIFT, true);
  test::key_event(VK_SHIFT, true);  // auto-repeat
  test::key_event(VK_SHIFT, false);
  run_loop();
  int downs = 0;
  for (const Seen& s : g_seen) downs += s.message == WM_KEYDOWN && s.wparam == VK_SHIFT;
  EXPECT_EQ(downs, 1);
}

std::vector<WPARAM> g_sys_commands;
WNDPROC g_main_proc = nullptr;
LRESULT watch_main(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SYSCOMMAND) g_sys_commands.push_back(wp & 0xFFF0);
  return CallWindowProcA(g_main_proc, w, m, wp, lp);
}

TEST_F(KeysTest, F10DoesNotOpenTheMenuBar) {
  start(nullptr);
  g_main_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(g_main_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watch_main)));
  SetActiveWindow(g_main_window);
  SetFocus(g_main_window);
  run_loop();
  g_sys_commands.clear();
  test::key_press(VK_F10);
  run_loop();
  EXPECT_TRUE(g_sys_commands.empty());
  // Alt alone still reaches the menu bar, so the watch itself works.
  test::key_press(VK_MENU);
  run_loop();
  EXPECT_EQ(g_sys_commands, std::vector<WPARAM>{SC_KEYMENU});
}

// A window inside the main window that had the keyboard when another window
// took it (a dialog, a preview, another program) gets it back when the main
// window is active again, though it is not the frame's active child (map
// windows are not): the keys reach it. Gone from sight meanwhile, the main
// window keeps the keyboard.
TEST_F(KeysTest, TheKeyboardGoesBackToTheChildThatHadIt) {
  start(nullptr);
  HWND inner = CreateWindowExA(0, "KeysTestTarget", "", WS_CHILD | WS_VISIBLE, 10, 40, 100, 100,
                               g_main_window, nullptr, g_instance, nullptr);
  ASSERT_TRUE(inner);
  SetFocus(inner);
  ASSERT_EQ(GetActiveWindow(), g_main_window);
  SetActiveWindow(target);
  ASSERT_EQ(GetFocus(), target);
  SetActiveWindow(g_main_window);
  EXPECT_EQ(GetFocus(), inner);
  run_loop();
  g_seen.clear();
  test::key_press('K');
  run_loop();
  EXPECT_TRUE(saw(WM_KEYDOWN, 'K'));
  EXPECT_EQ(chars(), std::vector<WPARAM>{'k'});

  SetActiveWindow(target);
  ShowWindow(inner, SW_HIDE);
  SetActiveWindow(g_main_window);
  EXPECT_EQ(GetFocus(), g_main_window);

  // Destroyed meanwhile: the main window keeps the keyboard, the old handle
  // is not used.
  ShowWindow(inner, SW_SHOW);
  SetFocus(inner);
  SetActiveWindow(target);
  DestroyWindow(inner);
  SetActiveWindow(g_main_window);
  EXPECT_EQ(GetFocus(), g_main_window);
}

TEST_F(KeysTest, CloseWithNoPieceDestroysTheWindowAndPostsQuit) {
  start(nullptr);
  HWND main = g_main_window;
  SendMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
}

TEST_F(KeysTest, FileOpenQueryAnswersNotOpenHereForAnyFile) {
  start(nullptr);
  ATOM atom = GlobalAddAtomA("C:\\PIECES\\LESSON.Q5P");
  EXPECT_EQ(SendMessageA(g_main_window, WM_Q5_FILE_OPEN_QUERY, atom, 0), 2);
  GlobalDeleteAtom(atom);
  EXPECT_EQ(SendMessageA(g_main_window, WM_Q5_FILE_OPEN_QUERY, 0xFFF0, 0), 0);  // no such atom
}

TEST_F(KeysTest, FileOpenQueryWithAPieceOpen) {
  start(nullptr);
  ASSERT_EQ(rm_startup(), 1);
  // The Windows form of a file in this test's folder (drive C: is the root).
  auto win_text = [&](const char* name) {
    std::string text = "C:" + (dir / name).string();
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  };
  auto open = [&](int slot, const char* name, uint16_t flags, uint32_t signature) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_text(name).c_str(), &p), 0);
    RecordFileOpen request{p, static_cast<int16_t>(slot), flags, ut_record_file_header, signature, 1};
    int r = rm_open_file(&request);
    fsp_free(p);
    return r;
  };
  ASSERT_EQ(open(1, "LESSON.Q5P", RM_OPEN_WRITE, RM_SIG_PIECE), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(open(2, "TOOLS.Q5L", RM_OPEN_WRITE, RM_SIG_LIBRARY), 0);
  ASSERT_EQ(open(3, "SHOWN.Q5P", RM_OPEN_WRITE, RM_SIG_PIECE), 0);
  ASSERT_EQ(rm_commit(3, 0), 0);
  rm_close_file(3);
  ASSERT_EQ(open(3, "SHOWN.Q5P", 0, RM_SIG_PIECE), 0);  // open for reading only
  struct Case {
    std::string text;
    LRESULT answer;  // 1 open here for writing, 0 open here read-only, 2 not open here
  } cases[] = {
      {win_text("LESSON.Q5P"), 1}, {win_text("lesson.q5p"), 1},  // names match without regard to case
      {win_text("SHOWN.Q5P"), 0},  {win_text("TOOLS.Q5L"), 2},   // a library is no piece
      {win_text("OTHER.Q5P"), 2},
  };
  for (const Case& c : cases) {
    ATOM atom = GlobalAddAtomA(c.text.c_str());
    ASSERT_NE(atom, 0);
    EXPECT_EQ(SendMessageA(g_main_window, WM_Q5_FILE_OPEN_QUERY, atom, 0), c.answer) << c.text;
    GlobalDeleteAtom(atom);
  }
  for (int slot = 1; slot <= 3; ++slot) rm_close_file(slot);
  rm_shutdown();
}

TEST_F(KeysTest, PumpLeavesCommandsInTheQueue) {
  start(nullptr);
  EXPECT_EQ(main_pump_one_message(), 0);
  PostMessageA(g_main_window, WM_COMMAND, 558, 0);
  EXPECT_EQ(main_pump_one_message(), 2);
  EXPECT_TRUE(cmd_dispatch_log().empty());
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  PostMessageA(g_main_window, WM_TIMER, 7, 0);
  EXPECT_EQ(main_pump_one_message(), 1);
  EXPECT_EQ(main_pump_one_message(), 0);
}

}  // namespace
