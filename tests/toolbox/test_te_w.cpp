// In-place edit controls: the control's size from an inclusive rect, Tab
// and Enter handed to the owner, Delete at the caret (whole characters),
// and the touched flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/str.h"
#include "toolbox/te_w.h"
#include "win/kernel_testing.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace {

struct Seen {
  uint32_t msg;
  win::WPARAM wp;
};
std::vector<Seen> g_seen;

// Records the three keyboard messages in arrival order, then lets default handling go on. Key-ups
// and the rest are left out, so tests can check g_seen by index.
win::LRESULT owner_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_KEYDOWN || msg == win::WM_CHAR || msg == win::WM_SYSCHAR) g_seen.push_back({msg, wp});
  return win::DefWindowProcA(w, msg, wp, lp);
}

struct EditTest : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    // The record is global and outlives each test, so it is emptied before a new owner exists.
    g_seen.clear();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = "TeOwner";
    win::RegisterClassA(&wc);
    owner = win::CreateWindowExA(0, "TeOwner", "owner", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 400,
                                 300, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  }
  void TearDown() override {
    // The window goes first: a class can't be unregistered while a window of it still exists.
    win::DestroyWindow(owner);
    win::UnregisterClassA("TeOwner", win::HINSTANCE());
  }
  win::HWND make(const char* text) {
    win::HWND e = te_create_edit({10, 10, 109, 29}, 5, text, 409, 1, owner);
    win::SetFocus(e);
    return e;
  }
  std::string text(win::HWND e) {
    char b[512] = {};
    te_get_text(e, b, sizeof b);
    return b;
  }
  // Sends down and up straight to the control, with no WM_CHAR, so a letter key sent this way
  // types nothing. In the key-up's lParam the top two bits mark a key that was down and is now
  // released.
  void key(win::HWND e, win::WPARAM vk) {
    win::SendMessageA(e, win::WM_KEYDOWN, vk, 1);
    win::SendMessageA(e, win::WM_KEYUP, vk, 0xC0000001);
  }
  win::HWND owner{};
};

TEST_F(EditTest, InclusiveRectGivesTheControlsSize) {
  win::HWND e = make("Title");
  ASSERT_TRUE(e);
  win::RECT r{};
  win::GetWindowRect(e, &r);
  // Both edges count: 109 - 10 + 1 = 100 across and 29 - 10 + 1 = 20 down.
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_EQ(win::GetWindowLongA(e, win::GWL_ID), 5);
  EXPECT_EQ(text(e), "Title");
  EXPECT_EQ(te_get_touched(), 0);
  EXPECT_FALSE(te_is_modified(e));
  EXPECT_TRUE(te_destroy_edit(e));
  EXPECT_FALSE(win::IsWindow(e));
}

TEST_F(EditTest, TabEnterAndAltKeysGoToTheOwner) {
  win::HWND e = make("ab");
  te_set_selection(e, 2, 2);
  // Each key yields two records, so Tab fills g_seen[0] and [1], Enter [2] and [3], and the Alt
  // key below [4].
  for (win::WPARAM k : {win::WPARAM(9), win::WPARAM(13)}) {
    win::SendMessageA(e, win::WM_KEYDOWN, k, 1);
    win::SendMessageA(e, win::WM_CHAR, k, 1);
  }
  // Bit 29 of lParam says that Alt is held.
  win::SendMessageA(e, win::WM_SYSCHAR, 'f', 1 << 29);
  EXPECT_EQ(text(e), "ab") << "no tab or line break in the control";
  ASSERT_EQ(g_seen.size(), 5u);
  EXPECT_EQ(g_seen[0].msg, win::WM_KEYDOWN);
  EXPECT_EQ(g_seen[1].wp, 9u);
  EXPECT_EQ(g_seen[3].msg, win::WM_CHAR);
  EXPECT_EQ(g_seen[3].wp, 13u);
  EXPECT_EQ(g_seen[4].msg, win::WM_SYSCHAR);
}

TEST_F(EditTest, TouchedByKeysAndClicksButNotControlOrEscape) {
  win::HWND e = make("ab");
  // 17 is Ctrl and 27 is Escape.
  key(e, 17);
  key(e, 27);
  EXPECT_EQ(te_get_touched(), 0);
  key(e, 'X');
  EXPECT_EQ(te_get_touched(), 1);
  te_set_touched(0);
  win::SendMessageA(e, win::WM_RBUTTONDOWN, 0, 0);
  EXPECT_EQ(te_get_touched(), 1);
  // The flag was 1 just before, so the 0 returned is not the previous value.
  EXPECT_EQ(te_set_touched(0), 0);
  win::SendMessageA(e, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 0);
  win::SendMessageA(e, win::WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(te_get_touched(), 1);
}

TEST_F(EditTest, DeleteRemovesTheCharacterAtTheCaret) {
  win::HWND e = make("abc");
  te_set_selection(e, 1, 1);
  key(e, win::VK_DELETE);
  EXPECT_EQ(text(e), "ac");
  int16_t s = 0, t = 0;
  te_get_selection(e, &s, &t);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(t, 1);
  EXPECT_TRUE(te_is_modified(e));
  // At the end nothing goes, yet the text counts as changed.
  te_set_modified(e, false);
  // The text is now "ac", so position 2 is past its last character.
  te_set_selection(e, 2, 2);
  key(e, win::VK_DELETE);
  EXPECT_EQ(text(e), "ac");
  EXPECT_TRUE(te_is_modified(e));
  // With a selection the control deletes the selection itself.
  te_set_selection(e, 0, 2);
  key(e, win::VK_DELETE);
  EXPECT_EQ(text(e), "");
}

TEST_F(EditTest, DeleteTakesADoubleByteCharacterWhole) {
  // The code page is set before str_init, here and when restored. In 932 the byte 0x82 leads a
  // two-byte character, so one Delete at position 1 must take 0x82 and 0xA0 together.
  win::test::set_code_page(932);
  str_init(0);
  // "a", a two-byte character, "b".
  win::HWND e = make(
      "a\x82\xA0"
      "b");
  te_set_selection(e, 1, 1);
  key(e, win::VK_DELETE);
  EXPECT_EQ(text(e), "ab") << "no stray trail byte is left behind";
  // The checks above are EXPECTs, so a failed one still lets the code page be put back for later
  // tests.
  win::test::set_code_page(1252);
  str_init(0);
}

}  // namespace
