// The current file's properties through GetFileProperty and SetFileProperty:
// the table, switches and their coupling, options, strings, colours, the
// window size, refusals, and the settings kept across a save and reopen.
#include <gtest/gtest.h>

#include "display/color.h"
#include "expr/fileprop.h"
#include "expr_piece_util.h"
#include "fileops/open.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "win/user.h"

namespace {

using expr_test::ExprPieceTest;

constexpr IconId kRoot = nd_make_id(1, 1);

struct FilePropertyTest : ExprPieceTest {
  // The base fixture has to be up before file 1 becomes current; teardown goes the other way and
  // clears the current file first.
  void SetUp() override {
    ExprPieceTest::SetUp();
    cur_piece_set_file(1);
  }
  void TearDown() override {
    cur_piece_set_file(0);
    ExprPieceTest::TearDown();
  }
  // Tb:lo-hi of the root area.
  static int bits(int b, int lo, int hi) {
    // The mask covers bits lo to hi. For bits(0, 4, 7) it is (1 << 4) - 1 = 15, shifted left by 4
    // to 0xF0.
    return nd_get_attr(kRoot, nd_attr_key(2, b, lo, ((1 << (hi - lo + 1)) - 1) << lo));
  }
  // Results read as the kind's number, a colon and the value's text: "1:1" is the integer 1,
  // "4:#resume" a symbol, "0:" an empty string.
  static std::string get(const std::string& name) { return result("GetFileProperty(#" + name + ")"); }
  // The value is pasted in as expression source, so a string has to bring its own quotes and "254
  // + 256" is evaluated first.
  static std::string set(const std::string& name, const std::string& value) {
    return result("SetFileProperty(#" + name + ", " + value + ")");
  }
  static int screen_w() { return win::GetSystemMetrics(win::SM_CXSCREEN); }
  static int screen_h() { return win::GetSystemMetrics(win::SM_CYSCREEN); }
};

TEST_F(FilePropertyTest, TheTableHoldsEveryPropertyByIndexAndName) {
  FilePropertyTable& table = fprop_table();
  ASSERT_TRUE(fprop_build(&table));
  for (int i = 0; i < FPROP_COUNT; ++i) {
    FilePropertyBase* p = fprop_at(&table, i);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->index(), i);
    // Looking a property up by its own name must lead back to the same object, which also shows
    // that no two entries share a name.
    EXPECT_EQ(fprop_find(&table, p->name()), p) << i;
  }
  // Positions past either end give null instead of reading outside the table.
  EXPECT_EQ(fprop_at(&table, 22), nullptr);
  EXPECT_EQ(fprop_at(&table, -1), nullptr);
  EXPECT_EQ(fprop_find(&table, 0), nullptr);
  // The name is interned first, so it is a valid symbol that simply belongs to no property.
  EXPECT_EQ(fprop_find(&table, symdict_intern("qnNoSuchThing", 0)), nullptr);
  EXPECT_EQ(fprop_at(&table, 1)->name(), symdict_intern("qnTitleBar", 0));
  EXPECT_EQ(fprop_at(&table, 1)->Owner(), kRoot);
}

TEST_F(FilePropertyTest, SwitchesAreStoredInTheirBitsAndCoupled) {
  struct Case {
    const char* name;
    int byte, bit;
  } cases[] = {{"qnCenterOnScreen", 8, 7},
               {"qnOverlayMenu", 1, 6},
               {"qnTrackTime", 11, 7},
               {"qnLogoutUponExit", 11, 5},
               {"qnTrackScore", 10, 0}};
  // The switches begin at 0. A string is refused even when its text is a number, and the refusal
  // leaves the bit as it was; setting 0 afterwards clears it.
  for (const Case& c : cases) {
    EXPECT_EQ(get(c.name), "1:0") << c.name;
    EXPECT_EQ(set(c.name, "5"), "1:1") << c.name;  // any non-zero integer stores 1
    EXPECT_EQ(bits(c.byte, c.bit, c.bit), 1) << c.name;
    EXPECT_EQ(get(c.name), "1:1") << c.name;
    EXPECT_EQ(set(c.name, "\"1\""), "1:0") << c.name;  // not an integer
    EXPECT_EQ(set(c.name, "0"), "1:1") << c.name;
    EXPECT_EQ(bits(c.byte, c.bit, c.bit), 0) << c.name;
  }
  // The task bar needs the title bar, and turning it on turns the title bar on.
  EXPECT_EQ(set("qnTaskBar", "1"), "1:1");
  EXPECT_EQ(get("qnTitleBar"), "1:1");
  EXPECT_EQ(bits(0, 1, 1), 1);
  EXPECT_EQ(bits(10, 3, 3), 1);
  // While the task bar is on, turning the title bar off is refused and changes nothing. The task
  // bar has to go first; the same call then succeeds.
  EXPECT_EQ(set("qnTitleBar", "0"), "1:0");
  EXPECT_EQ(get("qnTitleBar"), "1:1");
  EXPECT_EQ(set("qnTaskBar", "0"), "1:1");
  EXPECT_EQ(set("qnTitleBar", "0"), "1:1");
  EXPECT_EQ(bits(0, 1, 1), 0);
}

TEST_F(FilePropertyTest, OptionsAreChosenByTheBeginningOfTheirWord) {
  EXPECT_EQ(set("qnOnReturn", "#restart"), "1:1");
  EXPECT_EQ(bits(0, 3, 3), 0);
  EXPECT_EQ(get("qnOnReturn"), "4:#restart");
  // "#res" begins both #restart and #resume, and #resume is the one chosen, so the bit goes from 0
  // to 1.
  EXPECT_EQ(set("qnOnReturn", "#res"), "1:1");
  EXPECT_EQ(bits(0, 3, 3), 1);
  EXPECT_EQ(get("qnOnReturn"), "4:#resume");
  EXPECT_EQ(set("qnWindowsNames", "#long"), "1:1");
  EXPECT_EQ(bits(10, 6, 6), 1);
  // Setting the names option leaves the separate paths option at #DOS.
  EXPECT_EQ(get("qnWindowsPaths"), "4:#DOS");
  // Refused: no such word, the property's own name, not a symbol.
  for (const char* value : {"#rewind", "#qnOnReturn", "1", "\"resume\""})
    EXPECT_EQ(set("qnOnReturn", value), "1:0") << value;
  // The bit is still 1 from #resume, so the refused values stored nothing.
  EXPECT_EQ(bits(0, 3, 3), 1);
}

TEST_F(FilePropertyTest, StringsAreKeptWithTheirNul) {
  EXPECT_EQ(get("qnSearchPath"), "0:");  // no block yet
  // Two layers of escaping end in a single backslash: C++ passes two on, and the expression reads
  // them as one.
  EXPECT_EQ(set("qnSearchPath", "\"media;sounds\\\\loud\""), "1:1");
  // "media;sounds\loud" has 17 characters, and the NUL makes 18 bytes.
  EXPECT_EQ(nd_get_len(kRoot, 38), 18);
  EXPECT_EQ(get("qnSearchPath"), "0:media;sounds\\loud");
  EXPECT_EQ(set("qnWaitButtonLabel", "\"\""), "1:1");
  // An empty string is stored as a block of one byte, the NUL, which differs from having no block
  // at all.
  EXPECT_EQ(nd_get_len(kRoot, 22), 1);
  // A number is refused and not turned into text; stored as "7" it would have made the length 2.
  EXPECT_EQ(set("qnWaitButtonLabel", "7"), "1:0");
  EXPECT_EQ(nd_get_len(kRoot, 22), 1);
}

TEST_F(FilePropertyTest, ColoursTakeTheNearestPaletteColour) {
  EXPECT_EQ(get("qnBackgroundColor"), "1:" + std::to_string(COLOR_WHITE));
  EXPECT_EQ(get("qnChromaKeyColor"), "1:" + std::to_string(COLOR_MAGENTA));
  // Pure red is a palette colour; one step off it is not and comes back red.
  EXPECT_EQ(set("qnBackgroundColor", "255"), "1:1");
  EXPECT_EQ(get("qnBackgroundColor"), "1:255");
  // 254 + 256 = 510, which is red 254 with green 1, the nearest palette entry being pure red, 255.
  EXPECT_EQ(set("qnBackgroundColor", "254 + 256"), "1:1");
  EXPECT_EQ(get("qnBackgroundColor"), "1:255");
  int32_t stored = 0;
  // The block holds the palette colour that was chosen, not the 510 that was asked for, so the
  // match happens when setting and not when reading.
  ASSERT_EQ(nd_get_long(kRoot, COLOR_TAG_BACKGROUND, &stored), 1);
  EXPECT_EQ(stored, 255);
  EXPECT_EQ(set("qnChromaKeyColor", "\"red\""), "1:0");
  EXPECT_EQ(get("qnChromaKeyColor"), "1:" + std::to_string(COLOR_MAGENTA));
}

TEST_F(FilePropertyTest, AFixedWindowTakesTheSmallestSizeThatHoldsIt) {
  // Width and height must both fit. A width of 700 rules out 640x480, so 800x600 is taken; 600x800
  // needs a height of 870 and gets 640x870. A size too large for any entry ends at 1152x870.
  struct Case {
    const char* size;
    int code;
    const char* reads;
  } cases[] = {
      {"point(700, 500)", 5, "point(800, 600)"},
      {"point(640, 480)", 3, "point(640, 480)"},
      {"point(2000, 2000)", 15, "point(1152, 870)"},
      {"point(600, 800)", 13, "point(640, 870)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set("qnWindowSize", std::string("[#type: #fixed, #size: ") + c.size + "]"), "1:1") << c.size;
    // The chosen entry is stored as a code in the upper four bits of byte 0; the size itself is
    // looked up from that code when the property is read.
    EXPECT_EQ(bits(0, 4, 7), c.code) << c.size;
    EXPECT_EQ(get("qnWindowSize"), std::string("8:[#type:#fixed, #size:") + c.reads + "]") << c.size;
  }
  // The last of repeated names counts; a word's beginning names it.
  EXPECT_EQ(set("qnWindowSize", "[#size: point(1, 1), #ty: #fix, #size: point(1024, 768)]"), "1:1");
  EXPECT_EQ(bits(0, 4, 7), 6);
}

TEST_F(FilePropertyTest, WindowSizesRefusedAndAccepted) {
  // Puts a known code, 3, in place so that the check after the refusals can tell whether one of
  // them stored something.
  ASSERT_EQ(set("qnWindowSize", "[#type: #fixed, #size: point(640, 480)]"), "1:1");
  for (const char* value :
       {"[#type: #fixed]", "[#size: point(640, 480)]", "[#type: #size]", "[#type: #fullScreen, #size: 3]",
        "[#type: \"fixed\"]", "[#fixed, point(1, 2)]", "#fullScreen"})
    EXPECT_EQ(set("qnWindowSize", value), "1:0") << value;
  EXPECT_EQ(bits(0, 4, 7), 3);
  // Full screen needs no size, unlike a fixed window, for which a missing size is refused above.
  EXPECT_EQ(set("qnWindowSize", "[#type: #fullScreen]"), "1:1");
  EXPECT_EQ(bits(0, 4, 7), 1);
  // Reading a full-screen setting reports the current screen's size, since none was given.
  EXPECT_EQ(get("qnWindowSize"), "8:[#type:#fullScreen, #size:point(" + std::to_string(screen_w()) + ", " +
                                     std::to_string(screen_h()) + ")]");
  // A code that no entry has reads as nothing.
  nd_set_attr(kRoot, nd_attr_key(2, 0, 4, 0xF0), 9);
  EXPECT_EQ(get("qnWindowSize"), "0:");
}

TEST_F(FilePropertyTest, AVariableWindowStoresItsRectangleOnTheScreen) {
  // The order is left, top, width, height. The rectangle starts 50 pixels from the right edge, so
  // the 400 wide window set below can't stay at this position.
  const int16_t rect[4] = {static_cast<int16_t>(screen_w() - 50), 20, 100, 100};
  ASSERT_EQ(nd_put_block(kRoot, WND_PRESENTATION_RECT_TAG, rect, sizeof rect), 0);
  EXPECT_EQ(set("qnWindowSize", "[#type: #variable, #size: point(400, 300)]"), "1:1");
  EXPECT_EQ(bits(0, 4, 7), 2);
  int16_t stored[4] = {};
  ASSERT_EQ(nd_get_block(kRoot, WND_PRESENTATION_RECT_TAG, stored, sizeof stored), sizeof stored);
  // At its old left edge the window would reach 350 pixels past the screen. On a screen 1024 wide,
  // left goes from 974 to 624 and the width stays 400.
  EXPECT_EQ(stored[0], screen_w() - 400);  // moved, not shrunk
  EXPECT_EQ(stored[1], 20);
  EXPECT_EQ(stored[2], 400);
  EXPECT_EQ(stored[3], 300);
  // Larger than the screen: clamped to it.
  EXPECT_EQ(set("qnWindowSize", "[#type: #variable, #size: point(90000, -5)]"), "1:1");
  ASSERT_EQ(nd_get_block(kRoot, WND_PRESENTATION_RECT_TAG, stored, sizeof stored), sizeof stored);
  EXPECT_EQ(stored[0], 0);
  // The clamp has to come before the value is narrowed to the 16-bit field, where 90000 would turn
  // into 24464. The negative height becomes 0.
  EXPECT_EQ(stored[2], screen_w());
  EXPECT_EQ(stored[3], 0);
  // Without a size the rectangle stays.
  EXPECT_EQ(set("qnWindowSize", "[#type: #variable]"), "1:1");
  int16_t again[4] = {};
  nd_get_block(kRoot, WND_PRESENTATION_RECT_TAG, again, sizeof again);
  EXPECT_EQ(std::memcmp(again, stored, sizeof again), 0);
}

// Counts calls of the reopen hook. It lives outside the test because the lambda installed there
// captures nothing.
int g_reopened = 0;

TEST_F(FilePropertyTest, AnOpenWindowIsResizedOrOpenedAgain) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "FilePropertyWindow";
  win::RegisterClassA(&wc);
  win::HWND window =
      win::CreateWindowA("FilePropertyWindow", "", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 30, 40, 200,
                         100, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  ASSERT_TRUE(window);
  // From here on the window counts as the open presentation, which is what makes a size change act
  // on it as well as store bits.
  wnd_set_presentation_window(window);
  g_reopened = 0;
  fprop_hooks().reopen_presentation = [] { return ++g_reopened > 0; };
  // A variable size resizes the content at once and keeps its rectangle.
  EXPECT_EQ(set("qnWindowSize", "[#type: #variable, #size: point(500, 300)]"), "1:1");
  // The requested size applies to the content, so the client area is measured and not the outer
  // frame with its borders and caption.
  EXPECT_EQ(wnd_get_client_size(window).cx, 500);
  EXPECT_EQ(wnd_get_client_size(window).cy, 300);
  int16_t stored[4] = {};
  ASSERT_EQ(nd_get_block(kRoot, WND_PRESENTATION_RECT_TAG, stored, sizeof stored), sizeof stored);
  EXPECT_EQ(stored[2], 500);
  EXPECT_EQ(stored[3], 300);
  EXPECT_EQ(g_reopened, 0);
  // Any other change opens the window again at its new size.
  EXPECT_EQ(set("qnWindowSize", "[#type: #fixed, #size: point(640, 480)]"), "1:1");
  EXPECT_EQ(g_reopened, 1);
  // The hook and the presentation window are global. Both are reset before the window is
  // destroyed, so nothing keeps a handle to it and later tests start without either.
  fprop_hooks() = FpropHooks{};
  wnd_set_presentation_window(win::HWND{});
  win::DestroyWindow(window);
}

TEST_F(FilePropertyTest, NothingIsReadOrSetWithoutACurrentPieceOrAKnownName) {
  EXPECT_EQ(result("GetFileProperty(#qnNoSuchThing)"), "0:");
  EXPECT_EQ(result("SetFileProperty(#qnNoSuchThing, 1)"), "1:0");
  // The changed mark is cleared first, so finding it set afterwards can only come from the
  // property call.
  nd_file_set_changed(1, false);
  EXPECT_EQ(set("qnMenuBar", "1"), "1:1");
  EXPECT_TRUE(nd_file_is_changed(1));
  cur_piece_set_file(0);
  EXPECT_EQ(get("qnMenuBar"), "0:");
  EXPECT_EQ(set("qnMenuBar", "0"), "1:0");
  EXPECT_EQ(set("qnSearchPath", "\"x\""), "1:0");
  cur_piece_set_file(1);
  // With file 1 current again the menu bar still reads 1, so the attempt to set 0 without a
  // current piece did not reach the file.
  EXPECT_EQ(get("qnMenuBar"), "1:1");
}

TEST_F(FilePropertyTest, SettingsSurviveASaveAndReopen) {
  ASSERT_EQ(set("qnTaskBar", "1"), "1:1");
  ASSERT_EQ(set("qnOnReturn", "#restart"), "1:1");
  ASSERT_EQ(set("qnWindowSize", "[#type: #fixed, #size: point(800, 600)]"), "1:1");
  ASSERT_EQ(set("qnSearchPath", "\"pictures;sounds\""), "1:1");
  ASSERT_EQ(set("qnChromaKeyColor", "255"), "1:1");
  // The settings before this point use ASSERT, because the reads after it say nothing about saving
  // unless the values went in.
  save_and_reopen(1, "piece.q5");
  EXPECT_EQ(get("qnTaskBar"), "1:1");
  // The title bar was not set directly; the task bar turned it on, and that coupled bit has to be
  // saved too.
  EXPECT_EQ(get("qnTitleBar"), "1:1");
  EXPECT_EQ(get("qnOnReturn"), "4:#restart");
  EXPECT_EQ(get("qnWindowSize"), "8:[#type:#fixed, #size:point(800, 600)]");
  EXPECT_EQ(get("qnSearchPath"), "0:pictures;sounds");
  EXPECT_EQ(get("qnChromaKeyColor"), "1:255");
}

TEST(FilePropertySizes, ChoosingAnEntry) {
  // The chooser returns an index into the size table, and the code is read from that entry. The
  // first argument picks the type: 0 fixed, 1 full screen, 2 variable. The size 5 by 5 has no
  // influence on the variable type.
  EXPECT_EQ(fprop_window_size(fprop_choose_window_size(1, 0, 0)).code, 1);
  EXPECT_EQ(fprop_window_size(fprop_choose_window_size(2, 5, 5)).code, 2);
  EXPECT_EQ(fprop_window_size(fprop_choose_window_size(0, 512, 343)).code, 7);
  EXPECT_EQ(fprop_window_size(fprop_choose_window_size(0, 0, 0)).code, 0);
  // An unknown type gives -1, which must not be used as an index.
  EXPECT_EQ(fprop_choose_window_size(3, 0, 0), -1);
}

}  // namespace
