// The system version record and its tests, the program's version text,
// replacing bytes in blocks, the 64-bit clock, queue polling and the busy
// cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/dll_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/swapfile.h"
#include "frame/utils.h"
#include "frame/utils_w.h"
#include "frame/version.h"
#include "frame/waitcurs.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;

struct Version : ::testing::Test {
  void SetUp() override { str_init_text("E"); }
  void TearDown() override {
    ut_os_version_reset();
    str_init_text("E");
  }
  static OsVersion from_extended(DWORD major, DWORD minor, DWORD platform) {
    OSVERSIONINFOA info{};
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.dwPlatformId = platform;
    OsVersion r;
    ut_os_version_fill(&r, &info, 0);
    return r;
  }
};

TEST_F(Version, SystemLinesTextsAndTheShellTest) {
  struct Case {
    DWORD major, minor, platform;
    const char* text;
    int v4_shell, nt;
  } cases[] = {
      {4, 10, VER_PLATFORM_WIN32_WINDOWS, "Windows 98 (4.1)", 1, 0},
      {4, 0, VER_PLATFORM_WIN32_WINDOWS, "Windows 95 (4.0)", 1, 0},
      {4, 90, VER_PLATFORM_WIN32_WINDOWS, "Windows 98 (4.9)", 1, 0},
      {3, 51, VER_PLATFORM_WIN32_NT, "Windows NT (3.51)", 0, 1},
      {5, 0, VER_PLATFORM_WIN32_NT, "Windows NT (5.0)", 1, 1},
      {3, 11, VER_PLATFORM_WIN32s, "Win32s on Windows 3.11", 0, 0},
  };
  for (const Case& c : cases) {
    OsVersion r = from_extended(c.major, c.minor, c.platform);
    EXPECT_STREQ(r.text, c.text);
    EXPECT_EQ(r.text_length, std::strlen(c.text));
    ut_os_version_set_for_test(&r);
    EXPECT_EQ(ut_has_v4_shell(), c.v4_shell) << c.text;
    EXPECT_EQ(ut_explorer_dialogs(), c.v4_shell) << c.text;
    EXPECT_EQ(ut_is_windows_nt(), c.nt) << c.text;
    EXPECT_EQ(ut_os_first_word(), 0);
    char text[64];
    ut_os_version_text(text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  // Without the 3-D library, the older systems get the flat look.
  EXPECT_EQ(ut_3d_look(), 0);
}

TEST_F(Version, OlderVersionCallWhenTheExtendedQueryFails) {
  struct Case {
    uint32_t value;
    int win32s, windows95, windows98, nt;
  } cases[] = {
      {0x80000B03u, 1, 0, 0, 0},  // 3.11 with the high bit: Win32s
      {0x80000004u, 0, 1, 0, 0},  // 4.0, not NT
      {0x80000A04u, 0, 0, 1, 0},  // 4.10, not NT
      {0x00003303u, 0, 0, 0, 1},  // 3.51 without the high bit: NT
  };
  for (const Case& c : cases) {
    OsVersion r;
    ut_os_version_fill(&r, nullptr, c.value);
    EXPECT_EQ(r.win32s, c.win32s) << std::hex << c.value;
    EXPECT_EQ(r.windows95, c.windows95) << std::hex << c.value;
    EXPECT_EQ(r.windows98, c.windows98) << std::hex << c.value;
    EXPECT_EQ(r.nt, c.nt) << std::hex << c.value;
  }
}

TEST_F(Version, ThisHostIsTheNtLineWithTheNewShell) {
  ut_os_version_reset();
  const OsVersion* v = ut_os_version();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->nt, 1);
  EXPECT_EQ(ut_has_v4_shell(), 1);
  EXPECT_STREQ(v->text, "Windows NT (5.0)");
}

TEST_F(Version, ProgramVersionTextFromTheStringTable) {
  char number[32], format[32], plain[32], mmx[32], mark[32];
  ASSERT_GT(str_load_resource(number, sizeof number, 1, 0), 0);
  str_load_resource(format, sizeof format, 2, 0);
  str_load_resource(plain, sizeof plain, 7808, 2);
  str_load_resource(mmx, sizeof mmx, 7808, 5);
  str_load_resource(mark, sizeof mark, 9, 0);
  ASSERT_STREQ(format, "%s (%s)%s");

  char text[128];
  ut_version_text(text, sizeof text, 0);
  EXPECT_EQ(std::string(text), std::string(number) + " (" + plain + ")");
  ut_program_version_text(text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(number) + " (" + (cpu_has_mmx() ? mmx : plain) + ")");

  str_init_text("E2");
  ut_version_text(text, sizeof text, 0);
  EXPECT_EQ(std::string(text), std::string(number) + " (" + plain + ")" + mark);

  // A buffer too small cuts the text but keeps it ended.
  ut_version_text(text, 4, 0);
  EXPECT_EQ(std::strlen(text), 3u);
}

TEST_F(Version, StampFromTheVersionResource) {
  EXPECT_EQ(ut_version_stamp(), 22u);
}

TEST_F(Version, SignatureBlockSwapsTheTwoWordsOnly) {
  uint8_t block[16];
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i);
  uint8_t expected[16];
  std::memcpy(expected, block, 16);
  swapfile_signature_block(expected);
  ut_swap_signature_block(block);
  EXPECT_EQ(std::memcmp(block, expected, 16), 0);
  // Characters stay; the two 32-bit fields after them turn round.
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[8], 11);
  EXPECT_EQ(block[15], 12);
}

TEST(ReplaceBytes, GrowsShrinksAndClamps) {
  struct Case {
    int32_t size, offset, old_length, new_length;
    bool with_source;
    int32_t result;
    uint32_t final_size;
    const char* contents;  // '.' a zero byte
  } cases[] = {
      {-1, 10, 3, 5, true, 15, 22, "abcdefghijVWXYZnopqrst"},
      {-1, 10, 3, 5, false, 15, 22, "abcdefghij.....nopqrst"},
      {-1, 2, 10, 1, true, 3, 11, "abVmnopqrst"},
      {-1, 25, 4, 2, true, 22, 22, "abcdefghijklmnopqrstVW"},  // past the end: appended
      {-1, 18, 9, 0, true, 18, 18, "abcdefghijklmnopqr"},      // old length cut at the end
      {12, 3, 4, 2, true, 5, 10, "abcVWhijkl"},                // the given size is the data's end
  };
  for (const Case& c : cases) {
    HGLOBAL h = mem_new_copy("abcdefghijklmnopqrst", 20);
    ASSERT_TRUE(h);
    int32_t r =
        ut_replace_bytes(h, c.size, c.offset, c.old_length, c.with_source ? "VWXYZ" : nullptr, c.new_length);
    EXPECT_EQ(r, c.result) << c.contents;
    ASSERT_EQ(mem_get_size(h), c.final_size) << c.contents;
    std::string got(static_cast<const char*>(mem_lock(h)), c.final_size);
    mem_unlock(h);
    for (char& ch : got)
      if (ch == 0) ch = '.';
    EXPECT_EQ(got, c.contents);
    mem_free(h);
  }
}

TEST(ReplaceBytes, RefusesBeyondTheLimitAndWhenMemoryRunsOut) {
  HGLOBAL h = mem_new_copy("0123456789", 10);
  std::vector<char> big(MEM_SET_SIZE_LIMIT, 'x');
  EXPECT_EQ(ut_replace_bytes(h, -1, 0, 0, big.data(), static_cast<int32_t>(big.size())), -1);
  win::test::fail_next_allocations(1);
  EXPECT_EQ(ut_replace_bytes(h, -1, 5, 0, nullptr, 400), -1);
  ASSERT_EQ(mem_get_size(h), 10u);
  EXPECT_EQ(std::memcmp(mem_lock(h), "0123456789", 10), 0);
  mem_unlock(h);
  // The parameter-block length clears through the fast path all the same.
  EXPECT_EQ(ut_replace_bytes(h, -1, 4, 2, nullptr, 190), 194);
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  int zeros = 0;
  for (int i = 4; i < 194; ++i) zeros += p[i] == 0;
  EXPECT_EQ(zeros, 190);
  EXPECT_EQ(p[194], '6');
  mem_unlock(h);
  mem_free(h);
}

TEST(Numbers, BlockSumAndDistance) {
  const uint32_t words[] = {1, 2, 3, 4};
  // n = 16: (16 + 1) | 16 = 17; n = 12: (17 + 2) | 12 = 31; n = 8: (31 + 3) | 8 = 42.
  EXPECT_EQ(ut_block_sum(words, 16), 42u);
  EXPECT_EQ(ut_block_sum(words, 4), 4u);
  EXPECT_EQ(ut_distance_squared(1, 2, 4, 6), 25);
  EXPECT_EQ(ut_distance_squared(4, 6, 1, 2), 25);
}

TEST(Clock64, CarriesAcrossTheTickWrap) {
  win::test::set_tick(0xFFFFF000u);
  Clock64 clock;
  ut_clock64_init(&clock);
  uint64_t total = 0;
  win::test::advance_tick(0x2000);
  ut_clock64_read(&clock, &total);
  EXPECT_EQ(total, 0xFFFFF000ull + 0x2000);
  win::test::advance_tick(100);
  ut_clock64_read(&clock, &total);
  EXPECT_EQ(total, 0xFFFFF000ull + 0x2000 + 100);
  win::test::use_real_clock();
}

struct Queue : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "UtilsTestWindow";
    RegisterClassA(&wc);
    window = CreateWindowA("UtilsTestWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    win::test::pump_messages();
  }
  void TearDown() override { win::test::reset_user(); }
  static int queued() {
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ++n;
    return n;
  }
  HWND window{};
};

TEST_F(Queue, UserBreakNeedsBothKeysAndEmptiesTheInput) {
  win::test::key_event(VK_CONTROL, true);
  win::test::key_press('A');
  EXPECT_EQ(ut_check_user_break(), 0);
  EXPECT_TRUE(ut_message_waiting());
  EXPECT_GT(queued(), 0);  // only Ctrl: the queue is left alone

  win::test::key_press('B');
  win::test::mouse_click_client(window, 5, 5);
  win::test::key_event(VK_CANCEL, true);
  EXPECT_EQ(ut_check_user_break(), 1);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE));
  win::test::key_event(VK_CANCEL, false);
  win::test::key_event(VK_CONTROL, false);
}

TEST_F(Queue, EscapeIsTakenOnlyWhenItIsTheWaitingKey) {
  win::test::key_event('Q', true);
  EXPECT_EQ(ut_escape_pressed(window), 0);
  queued();
  win::test::key_event(VK_ESCAPE, true);
  EXPECT_EQ(ut_escape_pressed(window), 1);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  win::test::key_event(VK_ESCAPE, false);
}

TEST_F(Queue, MouseButtonHeldUntilItsMessagesArrive) {
  POINT p = win::test::client_to_screen_point(window, 10, 10);
  win::test::mouse_button(0, true, p.x, p.y);
  EXPECT_EQ(ut_mouse_button_held(), 0);  // its down message still waits
  queued();
  EXPECT_EQ(ut_mouse_button_held(), 1);
  win::test::mouse_button(0, false, p.x, p.y);
  EXPECT_EQ(ut_mouse_button_held(), 0);
  queued();
  POINT at;
  ut_cursor_pos(window, &at);
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 10);
}

TEST(MouseEvents, RecordFromTheMessage) {
  struct Case {
    UINT message;
    WPARAM wp;
    int dbl, shift, ctrl, right, any;
  } cases[] = {
      {WM_LBUTTONDBLCLK, MK_LBUTTON | MK_SHIFT, 1, 1, 0, 0, 1},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 0, 0, 1, 1, 1},
      {WM_MOUSEMOVE, MK_RBUTTON, 0, 0, 0, 1, 1},
      {WM_MOUSEMOVE, 0, 0, 0, 0, 0, 0},
      {WM_RBUTTONDBLCLK, MK_MBUTTON, 1, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    MouseEvent e;
    LPARAM lp = static_cast<LPARAM>(static_cast<uint32_t>(0xFFF6) | (static_cast<uint32_t>(300) << 16));
    ut_make_mouse_event(7, c.message, c.wp, lp, &e);
    EXPECT_EQ(e.value, 7u);
    EXPECT_EQ(e.x, -10);
    EXPECT_EQ(e.y, 300);
    EXPECT_EQ(e.double_click, c.dbl);
    EXPECT_EQ(e.shift, c.shift);
    EXPECT_EQ(e.ctrl, c.ctrl);
    EXPECT_EQ(e.alt, 0);
    EXPECT_EQ(e.right_button, c.right);
    EXPECT_EQ(e.any_button, c.any);
  }
}

TEST(Beep, StopsTheEngineSoundFirst) {
  static int stopped = 0;
  stopped = 0;
  ut_hooks().stop_engine_sound = [] { ++stopped; };
  ut_beep();
  ut_message_beep(MB_ICONHAND);
  EXPECT_EQ(stopped, 2);
  ut_hooks().stop_engine_sound = nullptr;
}

TEST(BusyCursor, FramesAfterTheDelayAndTheArrowAfterTheLastEnd) {
  win::test::reset_user();
  win::test::set_tick(1000);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(arrow);
  EXPECT_EQ(waitcurs_begin(), 1);
  EXPECT_EQ(waitcurs_begin(), 2);
  win::test::advance_tick(1499);
  waitcurs_step();
  EXPECT_EQ(waitcurs_frame(), 100);
  EXPECT_EQ(GetCursor(), arrow);
  win::test::advance_tick(1);
  waitcurs_step();
  EXPECT_EQ(waitcurs_frame(), 101);
  EXPECT_NE(GetCursor(), arrow);
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    win::test::advance_tick(499);
    waitcurs_step();  // not yet due
    win::test::advance_tick(1);
    waitcurs_step();
    frames.push_back(waitcurs_frame());
  }
  EXPECT_EQ(frames, (std::vector<int>{102, 103, 104, 101}));
  // The frames are the program's own cursors, an hourglass held by its
  // middle, and each differs from the last.
  HCURSOR shown = GetCursor();
  EXPECT_EQ(shown, LoadCursorA(str_instance(), MAKEINTRESOURCE(101)));
  EXPECT_NE(shown, LoadCursorA(nullptr, IDC_WAIT));
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(shown, &ii));
  EXPECT_EQ(ii.xHotspot, 15u);
  EXPECT_EQ(ii.yHotspot, 15u);
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  waitcurs_end();
  EXPECT_NE(GetCursor(), arrow);
  waitcurs_end();
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(waitcurs_depth(), 0);
  waitcurs_end();  // unbalanced: stays at 0
  EXPECT_EQ(waitcurs_depth(), 0);
  win::test::use_real_clock();
}

}  // namespace
