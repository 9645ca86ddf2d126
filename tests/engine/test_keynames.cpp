// Key names parsed and formatted, key codes from virtual keys and key
// messages, key state, key codes of the other platform and the order of
// folder listings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/exkernel.h"
#include "engine/keynames.h"
#include "expr/expr_piece_util.h"
#include "frame/fsp.h"
#include "frame/str.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_peers.h"
#include "win/user_testing.h"

namespace {

// The tests change state that lives outside the fixture, such as the code page, the keyboard state
// and the Caps Lock toggle, so reset_user runs on both sides of each one. Key names come from the
// text resources, so the language is chosen before a test looks one up.
struct KeyTest : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    str_init_text("E");
  }
  void TearDown() override { win::test::reset_user(); }
};

// A key code holds a character or virtual key in its low 16 bits and flags above them: 0x10000
// marks a virtual key, 0x20000 Shift, 0x40000 Ctrl and 0x80000 Alt. CtrlShiftx is 0x40000 +
// 0x20000 + 0x58, with x made a capital, while Shifta keeps the small letter: 0x20000 + 0x61. A
// repeated modifier sets its bit once. Pause and Print carry the Shift bit in their own codes,
// which tells them from Break and SysReq.
TEST_F(KeyTest, NamesParse) {
  const struct {
    const char* text;
    // Zero means that the text names no key.
    KeyCode code;
  } cases[] = {
      // Modifiers written together in any order and case; with Ctrl or Alt
      // a letter is its capital.
      {"CtrlShiftx", 0x60058},
      {"ShiftCtrlx", 0x60058},
      {"shiftALTctrlq", 0xE0051},
      {"AltCtrlShiftA", 0xE0041},
      {"CtrlCtrla", 0x40041},
      {"Cmda", 0x40041},
      {"OptA", 0x80041},
      {"ControlA", 0x40041},
      {"Alt1", 0x80031},
      {"Shifta", 0x20061},
      {"CtrlHome", 0x50024},
      {"ShiftTab", 0x20009},
      {"Ctrl+", 0x4002B},
      // Separators between the parts are not part of a key name.
      {"Ctrl Shift x", 0},
      {"Ctrl+Shift+x", 0},
      {"Ctrl+A", 0},
      // Single characters as written.
      {"a", 'a'},
      {"A", 'A'},
      {"?", '?'},
      {" ", ' '},
      {"F", 'F'},
      {"\xe9", 0xE9},
      // Named keys, both names of Enter, and the function keys.
      {"Enter", 0xD},
      {"Return", 0xD},
      {"pageup", 0x10021},
      {"Esc", 0x1001B},
      {"Help", 0x101},
      {"Pause", 0x30013},
      {"Break", 0x10013},
      {"Print", 0x3002A},
      {"SysReq", 0x1002A},
      {"F1", 0x10070},
      {"f16", 0x1007F},
      {"AltF4", 0x90073},
      {"F17", 0},
      {"F0", 0},
      {"F01", 0},
      // No key.
      {"", 0},
      {"Ctrl", 0},
      {"xyz", 0},
      {"Home ", 0},
      {"Options", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(key_parse_name(c.text), c.code);
  }
  // A null pointer gives the same answer as an empty text.
  EXPECT_EQ(key_parse_name(nullptr), 0u);
  // The lookup of a bare name ignores case, and its result already has the virtual-key bit:
  // 0x10000 + 0x22.
  EXPECT_EQ(key_named_code("PAGEDOWN"), 0x10022u);
  EXPECT_EQ(key_named_code("CTRLA"), 0u);  // modifiers are not key names
}

// In code page 932 the byte 0x82 starts a two-byte character. The pair is packed with its first
// byte lowest, so 82 A0 becomes 0xA082.
TEST_F(KeyTest, DoubleByteCharacterIsTakenAsTyped) {
  win::test::set_code_page(932);
  str_init_text("J");
  EXPECT_EQ(key_parse_name("\x82\xa0"), 0xA082u);
  EXPECT_EQ(key_parse_name("Ctrl\x82\xa0"), 0xA082u);  // without modifier bits
  // Neither byte starts a double-byte character, so this is two characters and names no key.
  EXPECT_EQ(key_parse_name("ab"), 0u);
  win::test::set_code_page(1252);
  str_init_text("E");
  // In code page 1252 the same two bytes are separate characters, so the text that named a key
  // above now names none.
  EXPECT_EQ(key_parse_name("\x82\xa0"), 0u);
}

// The answer of key_base_name also tells how Shift appears. With 1 it is written out, so 0x2000D
// gives ShiftEnter; with 3 the base name already implies it, so 0x60058 gives CtrlX; with 7, for a
// raw character, it is written out again. KEY_NAME_JOINED puts plus signs between the parts and
// shows the letter as a capital: 0x40061 is Ctrla without it and Ctrl+A with it.
TEST_F(KeyTest, NamesFormat) {
  const struct {
    int options;
    KeyCode code;
    const char* text;
    int base;  // what key_base_name answers
  } cases[] = {
      {0, 0x20041, "A", 3},  // the character shows Shift
      {0, 0x60058, "CtrlX", 3},
      {0, 0xD, "Enter", 1},  // the first of its names
      {0, 0x2000D, "ShiftEnter", 1},
      {0, 0x40061, "Ctrla", 3},
      {KEY_NAME_JOINED, 0x40061, "Ctrl+A", 3},
      {KEY_NAME_JOINED, 0xF0070, "Ctrl+Alt+Shift+F1", 1},
      {0, 0x50024, "CtrlHome", 1},
      {0, 0x30013, "Pause", 3},  // its code holds Shift
      {0, 0x10013, "Break", 1},
      {0, 0x3002A, "Print", 3},
      {0, 0x7002A, "CtrlPrint", 3},
      {0, 0x1002A, "SysReq", 1},
      {0, 0x1007F, "F16", 1},
      {0, KEY_ANY, "?", 1},
      {0, 0x10080, "", 0},  // a virtual key without a name
      {0, 0x10041, "", 0},
      {0, 0x7, "", 0},  // a control character
      {0, 0xE9, "", 0},
      {KEY_NAME_RAW, 0xE9, "\xe9", 7},
      {KEY_NAME_RAW, 0x200E9, "Shift\xe9", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The buffer starts with other text, so the rows that expect an empty name prove that the call
    // clears it on failure.
    char out[64] = "junk";
    // The formatter answers just 1 or 0, so the base answers 1, 3 and 7 all count as 1 here.
    EXPECT_EQ(key_format_name(c.options, c.code, out, sizeof out), c.base != 0);
    EXPECT_STREQ(out, c.text);
    char base[64];
    EXPECT_EQ(key_base_name(c.options, c.code, base, sizeof base), c.base);
  }
  // A name that does not fit is not cut.
  char small[8] = "junk";
  // CtrlHome needs nine bytes with its terminator and the buffer has eight.
  EXPECT_EQ(key_format_name(0, 0x50024, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST_F(KeyTest, EveryNamedKeyFormatsBackToItsName) {
  // The names are read from the text resource itself, so a reworded name is tested without a new
  // row, but the offsets here must follow the resource if names are added or moved. Return is
  // skipped because it parses to 0xD, which formats back as Enter.
  for (int offset = 4; offset <= 25; ++offset) {
    char name[32];
    str_load_resource(name, sizeof name, KEY_NAME_TEXT, offset);
    if (offset == 24 || std::strcmp(name, "Return") == 0) continue;  // Cmd, and Enter's second name
    SCOPED_TRACE(name);
    char out[64];
    ASSERT_NE(key_parse_name(name), 0u);
    ASSERT_EQ(key_format_name(0, key_parse_name(name), out, sizeof out), 1);
    EXPECT_STREQ(out, name);
  }
  for (int n = 1; n <= 16; ++n) {
    // Ctrl has to stand before Alt in this text. AltCtrlF1 would parse to the same code, 0xD0070,
    // but come back as CtrlAltF1.
    const std::string name = "CtrlAltF" + std::to_string(n);
    char out[64];
    ASSERT_EQ(key_format_name(0, key_parse_name(name.c_str()), out, sizeof out), 1);
    EXPECT_EQ(out, name);
  }
}

// A key that types something gives its character without the virtual-key bit; other keys get
// 0x10000 plus the virtual key. The flags choose the character and also stay in the code: Shift
// and Caps Lock cancel out for a letter, giving 0x120061, whereas Ctrl forces the capital. Caps
// Lock leaves digits alone, so 1 stays 0x31, but Shift turns it into 0x21.
TEST_F(KeyTest, VirtualKeysGiveCodes) {
  const struct {
    uint32_t vk;
    KeyCode flags;
    KeyCode code;
  } cases[] = {
      {win::VK_RETURN, 0, 0xD},
      {win::VK_RETURN, KEY_SHIFT, 0x2000D},
      {win::VK_SPACE, KEY_CTRL, 0x40020},
      {win::VK_NUMPAD7, 0, '7'},
      {win::VK_MULTIPLY, 0, '*'},
      {win::VK_DIVIDE, KEY_ALT, 0x8002F},
      {win::VK_F1, KEY_ALT, 0x90070},
      {win::VK_NUMLOCK, 0, 0x10090},
      {win::VK_LEFT, KEY_SHIFT, 0x30025},
      {win::VK_ESCAPE, 0, 0x1001B},
      {'A', 0, 'a'},
      {'A', KEY_SHIFT, 0x20041},
      {'A', KEY_CTRL, 0x40041},
      {'A', KEY_CAPS_LOCK, 0x100041},
      {'A', KEY_SHIFT | KEY_CAPS_LOCK, 0x120061},
      {'A', KEY_CTRL | KEY_CAPS_LOCK, 0x140041},
      {'1', KEY_SHIFT, 0x20021},
      {'1', KEY_CAPS_LOCK, 0x100031},
      {0xBA, 0, ';'},
      {win::VK_SEPARATOR, 0, 0},  // types nothing on this layout
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(key_from_virtual(c.vk, c.flags), c.code);
  }
}

TEST_F(KeyTest, KeyMessagesBecomeEngineKeyEvents) {
  win::BYTE state[256] = {};
  // In a keyboard state array the high bit means that the key is down, and the low bit that a lock
  // key is switched on.
  state[win::VK_SHIFT] = 0x80;
  state[win::VK_CAPITAL] = 1;
  win::SetKeyboardState(state);
  EXPECT_EQ(key_modifiers(), KEY_SHIFT | KEY_CAPS_LOCK);

  // Reads the i-th 32-bit word of the event's data; memcpy avoids any demand on the alignment of
  // that data.
  const auto words = [](const ExKeyEvent& e, int i) {
    int32_t w;
    std::memcpy(&w, e.data + 4 * i, 4);
    return w;
  };
  ExKeyEvent e;
  // Bit 30 of the message's LPARAM says that the key was already down, which is how a repeat is
  // recognised.
  ASSERT_EQ(key_event_from_message(win::WM_KEYDOWN, 'A', win::LPARAM{1} << 30, &e), 1);
  EXPECT_EQ(e.kind, 1);
  EXPECT_EQ(static_cast<KeyCode>(e.flags), 0x120061u);  // Shift with Caps Lock types a small letter
  EXPECT_EQ(words(e, 0), 1);                            // a repeat
  // Windows reports F10 as a system key, so this message has to be handled like WM_KEYDOWN. The
  // code is 0x100000 + 0x20000 + 0x10000 + 0x79.
  ASSERT_EQ(key_event_from_message(win::WM_SYSKEYDOWN, win::VK_F10, 0, &e), 1);
  EXPECT_EQ(static_cast<KeyCode>(e.flags), 0x130079u);
  EXPECT_EQ(words(e, 0), 0);
  // Shift and Caps Lock are still set in the keyboard state, yet a release reports neither of
  // them.
  ASSERT_EQ(key_event_from_message(win::WM_KEYUP, 'A', 0, &e), 1);
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.flags, 'a');  // without the modifiers
  ASSERT_EQ(key_event_from_message(win::WM_CHAR, 'a', 0, &e), 1);
  EXPECT_EQ(e.kind, 2);
  EXPECT_EQ(e.flags, 'a');
  // A character event carries its character twice, in the flags and in the second data word.
  EXPECT_EQ(words(e, 1), 'a');
  EXPECT_EQ(key_event_from_message(win::WM_MOUSEMOVE, 0, 0, &e), 0);
}

TEST_F(KeyTest, HeldKeysAndTheCapsLockLight) {
  win::test::key_event(win::VK_SHIFT, true);
  EXPECT_EQ(key_is_down(0x10010), 1);
  EXPECT_EQ(key_is_down(0x30010), 1);  // modifier bits of the code do not matter
  win::test::key_event(win::VK_SHIFT, false);
  EXPECT_EQ(key_is_down(0x10010), 0);

  win::test::key_press(win::VK_CAPITAL);
  win::test::pump_messages();
  // For Caps Lock the virtual-key bit selects the question: 0x10014 asks for the light, 0x14
  // whether the key is held.
  EXPECT_EQ(key_is_down(0x10014), 1);  // released, but the light is on
  EXPECT_EQ(key_is_down(0x14), 0);     // the key itself is up
  // The light changes on the press and not on the release, so it is already out while the key is
  // still held.
  win::test::key_event(win::VK_CAPITAL, true);
  win::test::pump_messages();
  EXPECT_EQ(key_is_down(0x14), 1);
  EXPECT_EQ(key_is_down(0x10014), 0);  // held down again: the light went out
  win::test::key_event(win::VK_CAPITAL, false);
  EXPECT_EQ(key_is_down(0x1000), 0);  // no such key
}

TEST_F(KeyTest, KindsOfKeysAndComparisons) {
  // The last code shows that modifier bits are ignored: 0x70011 is the Ctrl key with Ctrl and
  // Shift set. Without 0x10000, as in 0x10 below, the value is a character and no modifier key.
  for (KeyCode c : {0x10010u, 0x10011u, 0x10012u, 0x10014u, 0x10090u, 0x70011u})
    EXPECT_TRUE(key_is_modifier(c)) << c;
  for (KeyCode c : {0x10u, 0x10013u, 0x10091u, 0u}) EXPECT_FALSE(key_is_modifier(c)) << c;
  // These are plain virtual keys without flag bits, picked at the edges of the accepted ranges,
  // such as 47 against 48 and 111 against 112.
  for (uint32_t vk : {0u, 8u, 13u, 47u, 112u, 127u, 144u}) EXPECT_TRUE(key_is_control(vk)) << vk;
  for (uint32_t vk : {48u, 65u, 111u, 128u, 143u, 145u}) EXPECT_FALSE(key_is_control(vk)) << vk;
  // Only a virtual key loses its low 16 bits; a character code comes back unchanged.
  EXPECT_EQ(key_strip_char(0x50025), 0x50000u);
  EXPECT_EQ(key_strip_char(0x40061), 0x40061u);

  // Case is ignored for characters alone, and the flags must match exactly. So 0x61 equals 0x41
  // but not 0x20041, and the virtual keys 0x10041 and 0x10061 stay different.
  const struct {
    KeyCode a, b;
    bool equal;
  } pairs[] = {
      {0x40061, 0x40041, true},  {0x61, 0x41, true},  {0x61, 0x20041, false},
      {0x31, 0x31, true},        {0x31, 0x21, false}, {0x10041, 0x10061, false},
      {0x100E9, 0x100C9, false}, {0xE9, 0xC9, true},  {0x1001B, 0x1001B, true},
  };
  for (const auto& p : pairs) EXPECT_EQ(key_codes_equal(p.a, p.b), p.equal) << std::hex << p.a << " " << p.b;
}

TEST_F(KeyTest, OtherPlatformKeyCodes) {
  const struct {
    KeyCode code;
    // Only 1 and 2 are converted between; equal or other numbers return the code unchanged.
    int from, to;
    KeyCode result;
  } cases[] = {
      {0x10033, 2, 1, 0x8},
      {0x8, 1, 2, 0x10033},
      {0x10047, 2, 1, 0xC},  // the first pair wins
      {0x10090, 1, 2, 0x10047},
      {0x10072, 2, 1, 0x1002D},
      {0x101, 1, 2, 0x10072},
      {0x30071, 2, 1, 0x10013},
      {0x10013, 1, 2, 0x30071},
      {0x41, 2, 1, 0x41},
      {0x10033, 1, 1, 0x10033},
      {0x10033, 2, 3, 0x10033},
      {0x10033, 0, 1, 0x10033},
      // A key held with modifiers keeps them.
      {0x50073, 2, 1, 0x50024},
      {0x50024, 1, 2, 0x50073},
      {0x40041, 2, 1, 0x40041},
  };
  // The mapping cannot always be reversed: 0x10090 becomes 0x10047, which goes back as 0xC.
  // Modifiers are set aside and put back, so 0x50073 is looked up as 0x10073 and returns 0x10024
  // with Ctrl added.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.from << ">" << c.to);
    EXPECT_EQ(key_translate(c.code, c.from, c.to), c.result);
  }
}

struct FolderOrderTest : expr_test::ExprPieceTest {
  std::filesystem::path dir;
  void SetUp() override {
    ExprPieceTest::SetUp();
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    dir = std::filesystem::temp_directory_path() / ("q5keys-" + std::to_string(win::GetCurrentProcessId()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "zfolder");
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the drive is mapped.
    for (const char* name : {"b.txt", "A.txt", "c.wav"}) std::ofstream(dir / name) << "x";
    win::test::map_drive('Q', dir.string().c_str());
  }
  void TearDown() override {
    win::test::reset_drives();
    std::filesystem::remove_all(dir);
    ExprPieceTest::TearDown();
  }
  // The caller owns the result and must pass it to fsp_free. A failed conversion is recorded but
  // does not stop the test.
  static FilePath* path(const char* text) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(text, &p), 0) << text;
    return p;
  }
};

TEST_F(FolderOrderTest, FoldersFirstThenByKindAndName) {
  FilePath* folder = path("Q:\\zfolder");
  FilePath* a = path("Q:\\A.txt");
  FilePath* b = path("Q:\\b.txt");
  FilePath* sound = path("Q:\\c.wav");
  // The folder's name sorts last, so only its being a folder can put it first.
  EXPECT_LT(ks_compare_folder_entries(folder, a), 0);  // a folder before any file
  EXPECT_GT(ks_compare_folder_entries(a, folder), 0);
  EXPECT_LT(ks_compare_folder_entries(sound, a), 0);  // by kind before name
  EXPECT_LT(ks_compare_folder_entries(a, b), 0);
  EXPECT_GT(ks_compare_folder_entries(b, a), 0);
  EXPECT_EQ(ks_compare_folder_entries(b, b), 0);
  // A missing entry on either side compares as equal, so no order follows from it.
  EXPECT_EQ(ks_compare_folder_entries(nullptr, a), 0);
  EXPECT_EQ(ks_compare_folder_entries(a, nullptr), 0);
  for (FilePath* p : {folder, a, b, sound}) fsp_free(p);
}

}  // namespace
