// The colour dialogs driven as the author meets them: the picker opened at
// each screen depth, cells clicked with the mouse, the swatch's pixels, OK
// and Cancel; the key colour's mark in the grid; the background dialog's
// live trial and its Cancel; the key colour stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "dialogs/dlgcolor.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgpal.h"
#include "dialogs/dlgrun.h"
#include "display/color.h"
#include "display/color_w.h"
#include "display/dispobj.h"
#include "fileops/open.h"
#include "frame/mem32_w.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/cusbit.h"
#include "shell/pending.h"
#include "shell/scrpal.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/test_icon_util.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// Steps run one at a time whenever the dialog's loop waits for input.
std::vector<std::function<void()>> g_steps;
// Index into g_steps of the step to run at the next idle call; run_steps_when_idle() sets it back
// to 0.
size_t g_next = 0;

// Fill g_steps first, call this, then start the dialog: a modal dialog does not return until it
// ends, so the hook is the test's one way to act inside it. With the list used up the hook sets
// the code to 0 and returns false.
void run_steps_when_idle() {
  g_next = 0;
  test::set_idle_hook([](WPARAM* code) {
    if (g_next >= g_steps.size()) {
      *code = 0;
      return false;
    }
    // The index moves on before the step runs, so a step that enters another waiting loop
    // continues with the step after it instead of starting itself again.
    g_steps[g_next++]();
    return true;
  });
}

// Swaps red and blue, since a COLORREF keeps red in the low byte while the window's pixels keep
// blue there: RGB(9, 100, 7) is 0x076409 and becomes 0x096407. The top byte, where palette flags
// may sit, is dropped.
uint32_t to_pixel(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Paints what is still pending before reading, so the result shows the window's current state. A
// failed read or a point past the right or bottom edge gives 0xDEADBEEF, which no to_pixel() value
// can equal because its top byte is not zero.
uint32_t pixel(HWND w, int x, int y) {
  UpdateWindow(w);
  std::vector<uint32_t> rgb;
  int width = 0, height = 0;
  if (!test::window_pixels(w, &rgb, &width, &height) || x >= width || y >= height) return 0xDEADBEEF;
  return rgb[static_cast<size_t>(y) * width + x];
}

// Puts a real main window, the window list, the dialog layer and a new piece in place for the
// tests. Modal pickers are driven through g_steps; modeless dialogs are opened by the test, which
// then pumps their messages itself. The colour blocks the tests read and write hang on root.
struct DlgColor : icon_test::IconStoreTest {
  HWND main{};
  IconId root = 0;

  void SetUp() override {
    // Read once per process: its block is not one this test leaves behind.
    ut_has_v4_shell();
    IconStoreTest::SetUp();
    // The simulated screen and the recorded message boxes are cleared before a window exists, so a
    // test counts just its own boxes.
    test::reset_user();
    test::set_screen(1024, 768);
    test::clear_message_boxes();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ColorMain";
    RegisterClassA(&wc);
    main = CreateWindowExA(0, "ColorMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, HWND(),
                           HMENU(), HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    SetActiveWindow(main);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
    ASSERT_EQ(create(1, "piece.q5"), 0);
    cur_piece_set_file(1);
    root = nd_make_id(1, 1);
    g_steps.clear();
  }
  void TearDown() override {
    // Steps capture locals of the test body by reference, and those are gone by now; the hook has
    // to go before the closing below can make a dialog wait.
    test::set_idle_hook(nullptr);
    g_steps.clear();
    while (HWND w = wl_first_window_of_kind(DLGCOLOR_BACKGROUND_LARGE)) dlg_close_modeless(w, IDCANCEL, 0);
    color_free_palettes();
    wnd_set_main_window(HWND());
    DestroyWindow(main);
    dlg_shutdown();
    wl_shutdown();
    test::reset_user();
    // Tests change the depth through screen() or set_display(), so it is put back to 32 bits for
    // whatever runs next.
    test::set_display(32);
    IconStoreTest::TearDown();
  }
  // A screen of that depth with the piece's palette installed.
  static void screen(int bits) {
    // The depth is set first, then the palettes made for the old depth are freed, and only then is
    // the piece's palette installed for the new one. A failed assertion here leaves this helper
    // but not the test that called it.
    ASSERT_TRUE(test::set_display(bits));
    color_free_palettes();
    color_install_file_palette();
  }
  static HPALETTE palette() { return color_current_palette(); }
  // A 16-colour screen gives a grid of 4 by 4 cells; the other depths give 16 by 16, one cell for
  // each of 256 palette entries.
  static int cells_a_side() { return pal_screen_bits() == 4 ? 4 : 16; }
  // The top window of the dialog being run.
  static HWND dialog() {
    // Tried in this order, the first kind with an open window wins; a null handle means none of
    // the four is open.
    for (int kind : {DLGCOLOR_PICK_SMALL, DLGCOLOR_PICK_LARGE, DLGCOLOR_BACKGROUND_LARGE, DLGCOLOR_KEY_LARGE})
      if (HWND w = wl_first_window_of_kind(kind)) return w;
    return HWND{};
  }
  static HWND grid(HWND d) { return GetDlgItem(d, DLGCOLOR_GRID); }
  // Distance from one cell to the next, after 4 pixels of margin are taken off the client width: a
  // grid 164 pixels wide with 16 cells a side gives 10.
  static int pitch(HWND d) {
    RECT r{};
    GetClientRect(grid(d), &r);
    return (r.right - 4) / cells_a_side();
  }
  // The centre of cell i in the grid's client terms.
  static POINT cell_centre(HWND d, int i) {
    // Cells count from 0, row by row. The first starts at 3, and a cell's face is 2 pixels smaller
    // than the pitch. With pitch 10 and 16 a side, cell 18 is column 2, row 1, so its centre is (3
    // + 20 + 4, 3 + 10 + 4) = (27, 17).
    const int n = cells_a_side(), p = pitch(d);
    return POINT{3 + (i % n) * p + (p - 2) / 2, 3 + (i / n) * p + (p - 2) / 2};
  }
  // A left click on cell i, as the mouse gives it.
  static void click_cell(HWND d, int i) {
    POINT at = cell_centre(d, i);
    // The simulated mouse works in screen coordinates, whereas cell_centre() answers in the grid's
    // own.
    ClientToScreen(grid(d), &at);
    test::mouse_move(at.x, at.y);
    test::mouse_button(0, true, at.x, at.y);
    test::mouse_button(0, false, at.x, at.y);
  }
  // Posted, not sent: the step returns to the idle hook first, and the dialog's own loop then
  // handles the click and may end the dialog.
  static void press(HWND d, int button) { PostMessageA(GetDlgItem(d, button), BM_CLICK, 0, 0); }
  // The grid's value counts from 1, so cell i reads as i + 1 and 0 stands for no cell chosen.
  static int selected_cell(HWND d) { return static_cast<int>(SendMessageA(grid(d), CBB_GET_VALUE, 0, 0)); }
  static uint32_t swatch_pixel(HWND d) { return pixel(GetDlgItem(d, DLGCOLOR_SWATCH), 5, 5); }
  static uint32_t entry_pixel(int i) { return to_pixel(pal_get_entry_rgb(palette(), i)); }
};

TEST_F(DlgColor, ThePickerShowsTheScreensPaletteAndReturnsTheClickedColour) {
  struct Case {
    int bits, template_number, n;
  };
  for (const Case& c : {Case{4, DLGCOLOR_PICK_SMALL, 4}, Case{8, DLGCOLOR_PICK_LARGE, 16},
                        Case{32, DLGCOLOR_PICK_LARGE, 16}}) {
    SCOPED_TRACE(c.bits);
    screen(c.bits);
    ASSERT_TRUE(palette());
    // Start lies in the first row and chosen in the last: 13 of 16 cells on the small grid, 253 of
    // 256 on the large one. A wrong row length would therefore show up as a wrong colour.
    const int start = 2, chosen = c.n * c.n - 3;
    COLORREF colour = pal_get_entry_rgb(palette(), start);
    int shown_kind = 0, side = 0, height = 0, opened_on = -1;
    uint32_t swatch_at_open = 0, swatch_after = 0, start_cell = 0, chosen_cell = 0;
    // Two steps, so that the dialog's loop runs between the click and the reading of the swatch.
    // The values are gathered in locals and compared after the dialog has ended.
    g_steps = {[&] {
                 HWND d = dialog();
                 ASSERT_TRUE(d);
                 shown_kind = wl_window_kind(d);
                 RECT r{};
                 GetClientRect(grid(d), &r);
                 side = r.right;
                 height = r.bottom;
                 opened_on = selected_cell(d);
                 swatch_at_open = swatch_pixel(d);
                 const POINT a = cell_centre(d, start), b = cell_centre(d, chosen);
                 start_cell = pixel(grid(d), a.x, a.y);
                 chosen_cell = pixel(grid(d), b.x, b.y);
                 click_cell(d, chosen);
               },
               [&] {
                 swatch_after = swatch_pixel(dialog());
                 press(dialog(), IDOK);
               }};
    run_steps_when_idle();
    EXPECT_EQ(dlgcolor_pick(&colour), 1);
    EXPECT_EQ(shown_kind, c.template_number);
    // A square of whole cells and the frame's margin.
    EXPECT_EQ(side, height);
    // cell_centre() relies on this: with a remainder the division in pitch() would round down and
    // clicks would drift off their cells towards the far edge.
    EXPECT_EQ((side - 4) % c.n, 0);
    EXPECT_GT((side - 4) / c.n, 2);
    EXPECT_EQ(opened_on, start + 1);
    // The swatch shows the colour of the cell, as the screen shows it.
    EXPECT_EQ(swatch_at_open, start_cell);
    EXPECT_EQ(swatch_after, chosen_cell);
    EXPECT_NE(start_cell, chosen_cell);
    // The caller's colour comes back as plain RGB, without the high byte a palette entry may
    // carry.
    EXPECT_EQ(colour, pal_get_entry_rgb(palette(), chosen) & 0xFFFFFF);
  }
}

TEST_F(DlgColor, CancelKeepsTheColourAndOkWithoutACellGivesWhite) {
  screen(8);
  COLORREF colour = pal_get_entry_rgb(palette(), 40);
  const COLORREF before = colour;
  g_steps = {[&] { click_cell(dialog(), 7); }, [&] { press(dialog(), IDCANCEL); }};
  run_steps_when_idle();
  EXPECT_EQ(dlgcolor_pick(&colour), IDCANCEL);
  EXPECT_EQ(colour, before);
  uint32_t swatch = 0;
  g_steps = {[&] {
    // Value 0 takes the selection away, so OK has no cell to take a colour from.
    dlgcolor_select_color(dialog(), 0, true);
    swatch = swatch_pixel(dialog());
    press(dialog(), IDOK);
  }};
  run_steps_when_idle();
  EXPECT_EQ(dlgcolor_pick(&colour), IDOK);
  EXPECT_EQ(swatch, 0xFFFFFFu);
  EXPECT_EQ(colour, COLOR_WHITE);
}

// No steps are set up, because the call returns -1 before a dialog loop starts; the caller's
// colour must come through unchanged.
TEST_F(DlgColor, NoPickerOnScreensOfThreeBitsOrFewer) {
  ASSERT_TRUE(test::set_display(1));
  COLORREF colour = 0x123456;
  EXPECT_EQ(dlgcolor_pick(&colour), -1);
  EXPECT_EQ(colour, 0x123456u);
  EXPECT_FALSE(test::message_boxes().empty()) << "the failure is reported";
}

TEST_F(DlgColor, TheKeyColoursCellIsMarkedByInvertedQuarters) {
  // A true-colour screen, where inverting a pixel inverts its colour.
  screen(32);
  // The piece's own key colour, then none (magenta).
  for (bool own : {true, false}) {
    SCOPED_TRACE(own);
    if (own)
      nd_put_long(root, COLOR_TAG_KEY, static_cast<int32_t>(pal_get_entry_rgb(palette(), 21) & 0xFFFFFF));
    else
      nd_delete_block(root, COLOR_TAG_KEY);
    // The marked cell is worked out the way a colour is matched to the palette, not assumed to be
    // 21: an equal colour earlier in the palette, or magenta without an exact match, may give
    // another index.
    const int key = static_cast<int>(GetNearestPaletteIndex(palette(), color_file_key_color()));
    // An unmarked cell to compare with; 6 steps in when the key colour itself sits in cell 5.
    const int other = key == 5 ? 6 : 5;
    uint32_t key_top_left = 0, key_centre_right = 0, key_bottom_right = 0, other_top_left = 0;
    COLORREF colour = 0;
    g_steps = {[&] {
      HWND d = dialog();
      const int p = pitch(d), n = cells_a_side();
      // Top left pixel of the key cell's face. The face is p - 2 wide, so adding p - 3 reaches its
      // last pixel: with pitch 10 it covers offsets 0 to 7. The samples are thus corners,
      // including key_centre_right, which is the top right one.
      const int kx = 3 + (key % n) * p, ky = 3 + (key / n) * p;
      key_top_left = pixel(grid(d), kx, ky);
      key_centre_right = pixel(grid(d), kx + p - 3, ky);
      key_bottom_right = pixel(grid(d), kx + p - 3, ky + p - 3);
      other_top_left = pixel(grid(d), 3 + (other % n) * p, 3 + (other / n) * p);
      press(d, IDCANCEL);
    }};
    run_steps_when_idle();
    ASSERT_EQ(dlgcolor_pick(&colour), IDCANCEL);
    // Flips the 24 colour bits and leaves the top byte zero, as in the pixels read: 0x096407
    // becomes 0xF69BF8.
    const uint32_t inverted = ~entry_pixel(key) & 0xFFFFFF;
    EXPECT_EQ(key_top_left, inverted);
    EXPECT_EQ(key_bottom_right, inverted);
    EXPECT_EQ(key_centre_right, entry_pixel(key)) << "the top-right quarter is not marked";
    EXPECT_EQ(other_top_left, entry_pixel(other));
  }
}

TEST_F(DlgColor, TheBackgroundIsTriedLiveAndCancelPutsTheFirstOneBack) {
  screen(8);
  // Gives -1 when the piece has no background entry. The value is widened as unsigned, so even a
  // stored 0xFFFFFFFF reads as 4294967295 and cannot be taken for a missing entry.
  auto stored = [&]() -> int64_t {
    int32_t v = 0;
    return nd_get_long(root, COLOR_TAG_BACKGROUND, &v) ? static_cast<int64_t>(static_cast<uint32_t>(v)) : -1;
  };
  const COLORREF first = pal_get_entry_rgb(palette(), 30) & 0xFFFFFF;
  nd_put_long(root, COLOR_TAG_BACKGROUND, static_cast<int32_t>(first));
  HWND d = dlg_open_modeless(DLGCOLOR_BACKGROUND_LARGE, static_cast<int32_t>(root), nullptr, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(selected_cell(d), 31);
  const std::vector<int> tried = {50, 60};
  // Two trials in a row, so that Cancel has to return to the colour from before the dialog opened
  // and not merely to the previous trial, cell 50.
  for (int i : tried) {
    click_cell(d, i);
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    const COLORREF c = pal_get_entry_rgb(palette(), i) & 0xFFFFFF;
    EXPECT_EQ(stored(), static_cast<int64_t>(c));
    // A trial has to reach both the stored piece and the display layer while the dialog is still
    // open.
    EXPECT_EQ(dobj_background_color() & 0xFFFFFF, c);
  }
  dlg_close_modeless(d, IDCANCEL, 1);
  EXPECT_EQ(stored(), static_cast<int64_t>(first));
  EXPECT_EQ(dobj_background_color() & 0xFFFFFF, first);

  // OK keeps the chosen colour; white is kept as no entry at all.
  const int white = static_cast<int>(GetNearestPaletteIndex(palette(), COLOR_WHITE));
  // Without an exact white in the palette the click below would choose a near-white colour, which
  // is stored like any other.
  ASSERT_EQ(pal_get_entry_rgb(palette(), white) & 0xFFFFFF, COLOR_WHITE);
  // Cell 12 goes first so that an entry exists when white is chosen; the missing entry at the end
  // then shows that choosing white removes it.
  for (int i : {12, white}) {
    d = dlg_open_modeless(DLGCOLOR_BACKGROUND_LARGE, static_cast<int32_t>(root), nullptr, 0);
    ASSERT_TRUE(d);
    click_cell(d, i);
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    dlg_close_modeless(d, IDOK, 0);
  }
  EXPECT_EQ(stored(), -1);
  EXPECT_EQ(color_file_background(), COLOR_WHITE);
}

TEST_F(DlgColor, TheKeyColourIsStoredOnOkOnly) {
  screen(8);
  nd_delete_block(root, COLOR_TAG_KEY);
  // Cancel comes first: the second opening must still find magenta's cell, which shows that the
  // cancelled click left nothing behind.
  for (int button : {IDCANCEL, IDOK}) {
    HWND d = dlg_open_modeless(DLGCOLOR_KEY_LARGE, static_cast<int32_t>(root), nullptr, 0);
    ASSERT_TRUE(d);
    // Opened on the key colour of a piece without one: magenta's cell.
    EXPECT_EQ(selected_cell(d), static_cast<int>(GetNearestPaletteIndex(palette(), COLOR_MAGENTA)) + 1);
    click_cell(d, 9);
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    dlg_close_modeless(d, button, button == IDCANCEL);
    if (button == IDCANCEL) {
      EXPECT_EQ(color_file_key_color(), COLOR_MAGENTA);
    }
  }
  EXPECT_EQ(color_file_key_color(), pal_get_entry_rgb(palette(), 9) & 0xFFFFFF);
}

// ---- The Palette dialog ----

std::vector<uint8_t> riff_palette(int count, uint8_t red) {
  // The four size bytes after RIFF stay zero, and the reader is still expected to find the
  // palette.
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'P', 'A', 'L', ' '};
  // A chunk before the data is passed over.
  const uint8_t note[] = {'n', 'o', 't', 'e', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // The chunk claims 3 bytes but takes 4, since RIFF pads chunk data to an even length; a reader
  // that skips just 3 would miss the data chunk.
  for (uint8_t c : note) b.push_back(c);
  // Two bytes of version, two of count, then four per entry: 256 colours make 1028, written low
  // byte first as 04 04 00 00.
  const uint32_t size = 4 + 4 * static_cast<uint32_t>(count);
  for (char c : {'d', 'a', 't', 'a'}) b.push_back(static_cast<uint8_t>(c));
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(size >> (8 * k)));
  for (uint8_t c :
       {uint8_t{0}, uint8_t{3}, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)})
    b.push_back(c);
  // Green holds the entry's index, so a reader that is off by an entry or a byte gives a visibly
  // wrong colour.
  for (int i = 0; i < count; ++i)
    for (uint8_t c : {red, static_cast<uint8_t>(i), uint8_t{7}, uint8_t{0}}) b.push_back(c);
  return b;
}

// An 8-bit bitmap file's header and colour table (blue, green, red, 0).
std::vector<uint8_t> bitmap_file(uint32_t used) {
  // A 14-byte file header and a 40-byte info header. Set below are the header's size, the bit
  // count at its offset 14 and the number of colours used at offset 32; that number is written as
  // one byte, so it must stay under 256.
  std::vector<uint8_t> b(14 + 40, 0);
  b[0] = 'B';
  b[1] = 'M';
  b[14] = 40;
  b[14 + 14] = 8;
  b[14 + 32] = static_cast<uint8_t>(used);
  // A used count of 0 means the full table of 256 entries at 8 bits. Red holds the index here.
  for (uint32_t i = 0; i < (used ? used : 256); ++i)
    for (uint8_t c : {uint8_t{1}, uint8_t{2}, static_cast<uint8_t>(i), uint8_t{0}}) b.push_back(c);
  return b;
}

// A bitmap with a core header: three bytes (blue, green, red) an entry.
std::vector<uint8_t> core_bitmap(int bits) {
  // Starts straight at the core header, with no BM file header before it; the bit count is at
  // offset 10 and the table has 2^bits entries, 16 for 4 bits.
  std::vector<uint8_t> b(12, 0);
  b[0] = 12;
  b[10] = static_cast<uint8_t>(bits);
  for (int i = 0; i < (1 << bits); ++i)
    for (uint8_t c : {uint8_t{3}, uint8_t{4}, static_cast<uint8_t>(i)}) b.push_back(c);
  return b;
}

TEST(DlgPalRead, RiffPalettesAndBitmapColourTables) {
  struct Case {
    std::vector<uint8_t> bytes;
    int count;          // 0: no palette
    uint8_t entry5[3];  // red, green, blue of entry 5
  };
  std::vector<uint8_t> cut = riff_palette(16, 9);
  cut.resize(cut.size() - 3);
  std::vector<uint8_t> wrong_size = riff_palette(4, 9);
  // 12 bytes of RIFF header, 12 of the note chunk and 4 of the data chunk's name lead to the low
  // byte of its size, which goes from 20 to 255.
  wrong_size[12 + 12 + 4] = 0xFF;  // the data chunk claims more than the file holds
  // No colour table at 24 bits; a used count past 2^bits keeps 2^bits.
  std::vector<uint8_t> true_colour = bitmap_file(16);
  true_colour[14 + 14] = 24;
  std::vector<uint8_t> more_used_than_bits = bitmap_file(200);
  more_used_than_bits[14 + 14] = 4;
  const Case cases[] = {
      {riff_palette(256, 9), 256, {9, 5, 7}},
      {riff_palette(3, 9), 3, {0, 0, 0}},
      {cut, 0, {}},
      {wrong_size, 0, {}},
      {riff_palette(0, 9), 0, {}},
      {bitmap_file(16), 16, {5, 2, 1}},
      {bitmap_file(0), 256, {5, 2, 1}},
      {core_bitmap(4), 16, {5, 4, 3}},
      {true_colour, 0, {}},
      {more_used_than_bits, 16, {5, 2, 1}},
      {std::vector<uint8_t>{'B', 'M', 1, 2}, 0, {}},
      {std::vector<uint8_t>(100, 0x41), 0, {}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    // The record belongs to the caller, who frees it with mem_free(); a null handle means the
    // bytes hold no palette.
    HGLOBAL record = dlgpal_read_palette(c.bytes.data(), c.bytes.size());
    if (!c.count) {
      EXPECT_FALSE(record);
      if (record) mem_free(record);
      continue;
    }
    ASSERT_TRUE(record);
    EXPECT_EQ(mem_get_size(record), 4u + 4u * static_cast<uint32_t>(c.count));
    const auto* p = static_cast<const uint8_t*>(mem_lock(record));
    EXPECT_EQ(p[0] | p[1] << 8, 0x300);
    EXPECT_EQ(p[2] | p[3] << 8, c.count);
    // Entry 5 is compared just where it exists, so the zeros given for the palette of 3 colours
    // are not looked at. It starts at byte 4 + 5 * 4 = 24, as red, green, blue.
    if (c.count > 5) {
      EXPECT_EQ(p[4 + 20], c.entry5[0]);
      EXPECT_EQ(p[4 + 21], c.entry5[1]);
      EXPECT_EQ(p[4 + 22], c.entry5[2]);
    }
    mem_unlock(record);
    mem_free(record);
  }
}

// Adds a folder for palette files to the colour fixture, with a random number in its name to keep
// test processes running side by side apart.
struct DlgPalette : DlgColor {
  std::filesystem::path folder;
  void SetUp() override {
    DlgColor::SetUp();
    folder = std::filesystem::temp_directory_path() / ("q5_pal_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    while (HWND w = wl_first_window_of_kind(DLGPAL_DIALOG)) dlg_close_modeless(w, IDCANCEL, 0);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Last, because it frees the palettes and shuts the dialog layer down, which the Palette
    // windows closed above still need.
    DlgColor::TearDown();
  }
  std::string write(const char* name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before a dialog opens it.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Turns the host's path into the form the file dialog takes: /tmp/q5_pal_7/many.pal becomes
    // C:\tmp\q5_pal_7\many.pal.
    std::string s = "C:" + (folder / name).string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  // Load... with the file named in the file dialog.
  static void load(HWND d, const std::string& path) {
    // Runs while the file dialog waits, when that dialog is the active window: the name goes into
    // its edit field and Return accepts it.
    g_steps = {[path] {
      HWND box = GetActiveWindow();
      SetDlgItemTextA(box, edt1, path.c_str());
      test::key_press(VK_RETURN);
    }};
    // The hook must be in place before the click is sent, since that call does not return until
    // the file dialog has closed.
    run_steps_when_idle();
    SendMessageA(GetDlgItem(d, DLGPAL_LOAD), BM_CLICK, 0, 0);
    test::set_idle_hook(nullptr);
  }
  static COLORREF installed(int i) { return pal_get_entry_rgb(color_current_palette(), i) & 0xFFFFFF; }
};

TEST_F(DlgPalette, ALoadedPaletteIsStoredAndInstalledUntilCancel) {
  screen(8);
  HWND d = dlg_open_modeless(DLGPAL_DIALOG, static_cast<int32_t>(root), nullptr, 0);
  ASSERT_TRUE(d);
  EXPECT_FALSE(dlg_item_enabled(d, DLGPAL_DEFAULT)) << "the piece has no palette of its own";
  EXPECT_TRUE(dlg_button_checked(d, DLGPAL_PRESERVE));
  // 256 colours: more than the 236 kept beside the system's own.
  load(d, write("many.pal", riff_palette(256, 9)));
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("There are 256 colors"), std::string::npos);
  // The piece keeps all 256 entries, 4 + 1024 = 1028 bytes, although fewer fit beside the system's
  // colours; the fitting is done on installing.
  EXPECT_EQ(nd_get_len(root, COLOR_TAG_PALETTE), 4 + 4 * 256);
  EXPECT_TRUE(dlg_item_enabled(d, DLGPAL_DEFAULT));
  EXPECT_EQ(installed(100), RGB(9, 100, 7)) << "fitted around the system's own colours, the middle stays";
  // 236 colours say nothing; a file that is no palette changes nothing.
  load(d, write("fewer.pal", riff_palette(236, 11)));
  load(d, write("junk.pal", std::vector<uint8_t>(64, 0x55)));
  // Still the one box from the first load: neither 236 colours nor the unreadable file adds
  // another.
  EXPECT_EQ(test::message_boxes().size(), 1u);
  // 948 bytes, the length of the 236-colour palette, so the file read after it has not replaced
  // it.
  EXPECT_EQ(nd_get_len(root, COLOR_TAG_PALETTE), 4 + 4 * 236);
  // Cancel: the piece as it was, and its palette installed again.
  dlg_close_modeless(d, IDCANCEL, 1);
  EXPECT_EQ(nd_get_len(root, COLOR_TAG_PALETTE), 0);
  EXPECT_NE(installed(100), RGB(11, 100, 7));
}

TEST_F(DlgPalette, UseDefaultAndPreserveSystemColors) {
  screen(8);
  HWND d = dlg_open_modeless(DLGPAL_DIALOG, static_cast<int32_t>(root), nullptr, 0);
  load(d, write("own.pal", riff_palette(200, 13)));
  dlg_close_modeless(d, IDOK, 0);
  ASSERT_GT(nd_get_len(root, COLOR_TAG_PALETTE), 0);
  // Opened afresh, so the Default button's state comes from the stored palette and not from a load
  // in the same window.
  d = dlg_open_modeless(DLGPAL_DIALOG, static_cast<int32_t>(root), nullptr, 0);
  ASSERT_TRUE(dlg_item_enabled(d, DLGPAL_DEFAULT));
  SendMessageA(GetDlgItem(d, DLGPAL_DEFAULT), BM_CLICK, 0, 0);
  EXPECT_EQ(nd_get_len(root, COLOR_TAG_PALETTE), 0);
  EXPECT_FALSE(dlg_item_enabled(d, DLGPAL_DEFAULT));
  // Not preserving the system's colours is stored at once.
  SendMessageA(GetDlgItem(d, DLGPAL_PRESERVE), BM_CLICK, 0, 0);
  // The attribute is the reverse of the check box: 1 is stored when the box is cleared.
  EXPECT_EQ(nd_get_attr(root, COLOR_ATTR_NO_PRESERVE), 1);
  EXPECT_TRUE(color_file_no_preserve());
  dlg_close_modeless(d, IDOK, 0);
  EXPECT_EQ(nd_get_attr(root, COLOR_ATTR_NO_PRESERVE), 1);
  // On a 16-colour screen no file is loaded and the setting is fixed.
  screen(4);
  // Left open at the end of the test; TearDown closes it.
  d = dlg_open_modeless(DLGPAL_DIALOG, static_cast<int32_t>(root), nullptr, 0);
  ASSERT_TRUE(d);
  EXPECT_FALSE(dlg_item_enabled(d, DLGPAL_LOAD));
  EXPECT_FALSE(dlg_item_enabled(d, DLGPAL_PRESERVE));
}

}  // namespace
