// The installed palette on the emulated 8-bit palette display: system facts,
// installing and realising, the static colours given up and taken back with
// the system colours, the saved state, SetPalette's forms, and screens
// without a palette.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/color_w.h"
#include "fileops/open.h"
#include "frame/mem32_w.h"
#include "win/gdi.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

// Drives the installed palette through an emulated 8-bit display and reads the result back through
// the GDI and system-colour calls. The fixture sets the display depth before color_init, because
// the palette size and static colours are read from the display at that point. Tests then install
// a palette, realise or activate it, and compare entries, hash and state. The palette module, the
// system colours and the display are shared global state, so every test ends by deactivating,
// freeing the palettes and returning to a 32-bit display.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    ASSERT_TRUE(win::test::set_display(8));
    cur_piece_set_file(0);
    ASSERT_EQ(color_init(), 1);
  }
  void TearDown() override {
    // Deactivating comes first, while the display still has its palette: this is the step that
    // gives back the static colours and the saved system colours.
    color_deactivate();
    color_free_palettes();
    win::test::set_display(32);
    win::test::reset_user();
  }
  static std::vector<win::PALETTEENTRY> entries(win::HPALETTE p) {
    // With a null buffer GetPaletteEntries answers the number of entries, which sizes the vector
    // for the second call.
    std::vector<win::PALETTEENTRY> e(win::GetPaletteEntries(p, 0, 0, nullptr));
    win::GetPaletteEntries(p, 0, static_cast<win::UINT>(e.size()), e.data());
    return e;
  }
  static win::COLORREF rgb(const win::PALETTEENTRY& e) {
    // Packs the entry as a COLORREF, red in the low byte: red 10, green 20, blue 30 gives
    // 0x1E140A.
    return e.peRed | e.peGreen << 8 | static_cast<uint32_t>(e.peBlue) << 16;
  }
};

TEST_F(PaletteTest, StartUpReadsTheSystemPalette) {
  const ColorSystemFacts& f = color_system_facts();
  EXPECT_EQ(f.palette_size, 256u);
  EXPECT_EQ(f.static_count, 20u);
  win::HDC dc = win::GetDC(win::HWND());
  win::PALETTEENTRY first{}, last{};
  win::GetSystemPaletteEntries(dc, 0, 1, &first);
  win::GetSystemPaletteEntries(dc, 255, 1, &last);
  win::ReleaseDC(win::HWND(), dc);
  EXPECT_EQ(f.statics[0], rgb(first));
  // The 20 static colours sit ten at each end of the system palette, so statics[10] to statics[19]
  // stand for entries 246 to 255 and the last one pairs with entry 255.
  EXPECT_EQ(f.statics[19], rgb(last));
  EXPECT_EQ(color_palette_state().system_color_count, 24);
}

TEST_F(PaletteTest, TheDefaultPaletteIsFittedAndRealised) {
  ASSERT_EQ(color_install_palette(nullptr, 1), 1);
  win::HPALETTE p = color_current_palette();
  ASSERT_TRUE(p);
  auto e = entries(p);
  ASSERT_EQ(e.size(), 256u);
  const ColorSystemFacts& f = color_system_facts();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rgb(e[i]), f.statics[i]);
  // Entry 100 lies in the middle range, 10 to 245, which holds the palette's own colours. Those
  // are flagged so that GDI gives them slots of their own instead of matching them to colours
  // already there.
  EXPECT_EQ(e[100].peFlags, win::PC_NOCOLLAPSE);
  EXPECT_EQ(color_palette_state().is_default, 1);
  // Repeats the fitting by hand on a fresh built-in palette. Equal hashes show that installing
  // with no palette given means the built-in one fitted with the same preserve setting.
  win::HGLOBAL block = color_builtin_palette(8);
  ASSERT_EQ(color_fit_palette(&block, 1, &f), 1);
  EXPECT_EQ(color_current_palette_hash(), color_palette_hash(block));
  mem_free(block);

  win::HDC dc = win::CreateCompatibleDC(win::HDC());
  EXPECT_GT(color_realize_palette(dc), 0);
  EXPECT_EQ(color_realize_palette(win::HDC()), 0);
  // A colour of the palette's own is drawn exactly: 0x99FFFF (standard colour 1).
  win::HBITMAP bm = win::CreateCompatibleBitmap(win::GetDC(win::HWND()), 4, 4);
  // A new memory DC holds a 1 by 1 monochrome bitmap, so a colour bitmap has to be selected before
  // a pixel can keep its colour.
  win::HGDIOBJ old = win::SelectObject(dc, bm);
  // The high byte 2 makes this a PALETTERGB value, which GDI matches to the nearest entry of the
  // selected palette. Reading back the same colour therefore shows that the palette holds it
  // exactly.
  win::SetPixel(dc, 1, 1, 0x02000000 | 0x99FFFF);
  EXPECT_EQ(win::GetPixel(dc, 1, 1), 0x99FFFFu);
  // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap that
  // is still selected.
  win::SelectObject(dc, old);
  win::DeleteObject(bm);
  win::DeleteDC(dc);
}

TEST_F(PaletteTest, TakingTheStaticColoursSwitchesTheSystemColoursUntilDeactivation) {
  // The colours before the switch are noted here, to be compared after deactivation.
  win::COLORREF face = win::GetSysColor(win::COLOR_BTNFACE);
  win::COLORREF text = win::GetSysColor(win::COLOR_WINDOWTEXT);
  cur_piece_set_file(0);
  ASSERT_EQ(color_install_palette(nullptr, 0), 1);
  // No file open: activation takes nothing.
  color_activate();
  EXPECT_EQ(color_palette_state().system_use_changed, 0);
  EXPECT_EQ(win::GetSysColor(win::COLOR_BTNFACE), face);
  color_deactivate();
  // Installing while active applies the use at once.
  color_activate();
  // The same call as before, but now made while active. The second argument 0 asks for the static
  // colours not to be preserved, and this time that takes effect without another activation.
  ASSERT_EQ(color_install_palette(nullptr, 0), 1);
  EXPECT_EQ(color_palette_state().system_use_changed, 1);
  win::HDC dc = win::GetDC(win::HWND());
  EXPECT_EQ(win::GetSystemPaletteUse(dc), win::SYSPAL_NOSTATIC);
  EXPECT_EQ(win::GetSysColor(win::COLOR_WINDOW), 0xFFFFFFu);      // index 5: white
  EXPECT_EQ(win::GetSysColor(win::COLOR_WINDOWTEXT), 0x000000u);  // index 8: black
  EXPECT_EQ(win::GetSysColor(win::COLOR_BTNFACE), 0xFFFFFFu);     // index 15: white
  EXPECT_EQ(win::GetSysColor(win::COLOR_BTNSHADOW), 0x000000u);
  // Losing activation gives the static colours and the saved system colours back.
  color_deactivate();
  // Asked through the DC obtained before deactivation, so both answers about the palette use come
  // from the same screen.
  EXPECT_EQ(win::GetSystemPaletteUse(dc), win::SYSPAL_STATIC);
  win::ReleaseDC(win::HWND(), dc);
  EXPECT_EQ(win::GetSysColor(win::COLOR_BTNFACE), face);
  EXPECT_EQ(win::GetSysColor(win::COLOR_WINDOWTEXT), text);
  EXPECT_EQ(color_palette_state().active, 0);
}

// A top-level window that saves the system colours whenever they change, as
// the main window does.
win::LRESULT saving_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // SetSysColors sends this message to the top-level windows, so the handler also runs in the
  // middle of the program's own switch.
  if (msg == win::WM_SYSCOLORCHANGE) color_save_system_colors();
  return win::DefWindowProcA(w, msg, wp, lp);
}

TEST_F(PaletteTest, TheProgramsOwnSwitchIsNotSavedOverTheRealColours) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = saving_proc;
  wc.lpszClassName = "PaletteSaver";
  ASSERT_TRUE(win::RegisterClassA(&wc));
  win::HWND w = win::CreateWindowExA(0, "PaletteSaver", "", win::WS_OVERLAPPED, 0, 0, 10, 10, win::HWND(),
                                     win::HMENU(), win::HINSTANCE(), nullptr);
  ASSERT_TRUE(w);
  win::COLORREF face = win::GetSysColor(win::COLOR_BTNFACE);
  color_set_system_colors(2);  // tells every window, which saves: refused while switching
  EXPECT_EQ(win::GetSysColor(win::COLOR_BTNFACE), 0xFFFFFFu);
  // Brings back the saved colours. Had the save made during the switch been accepted, the button
  // face would now come back white instead of its earlier colour.
  color_set_system_colors(1);
  EXPECT_EQ(win::GetSysColor(win::COLOR_BTNFACE), face);
  win::DestroyWindow(w);
}

TEST_F(PaletteTest, SavedStateOfTheDefaultPaletteIsTenBytes) {
  ASSERT_EQ(color_install_file_palette(), 1);
  uint32_t size = 0;
  win::HGLOBAL state = color_save_state(&size);
  ASSERT_TRUE(state);
  // The default palette is saved without its entries. A given palette adds four bytes for each
  // entry, as the next test shows with 10 + 4 * 256 = 1034.
  EXPECT_EQ(size, 10u);
  uint32_t hash = color_current_palette_hash();
  // Drops the installed palette, so that the hash compared below can come only from restoring the
  // state.
  color_free_palettes();
  color_restore_state(state);
  EXPECT_EQ(color_current_palette_hash(), hash);
  EXPECT_EQ(color_palette_state().is_default, 1);
  mem_free(state);
}

TEST_F(PaletteTest, SavedStateOfAGivenPaletteComesBack) {
  // A LOGPALETTE laid out by hand: two bytes of version, two of count, then four for each entry,
  // 16 bytes for three colours.
  std::vector<uint8_t> lp(4 + 4 * 3);
  uint16_t v = 0x300, n = 3;
  std::memcpy(lp.data(), &v, 2);
  std::memcpy(lp.data() + 2, &n, 2);
  const uint8_t colours[] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
  std::memcpy(lp.data() + 4, colours, 12);
  win::HPALETTE given = win::CreatePalette(reinterpret_cast<const win::LOGPALETTE*>(lp.data()));
  ASSERT_EQ(color_set_palette(given, 1, 0), 1);  // fitted without the statics; the given object is taken
  // An object type of 0 means the handle is no longer valid. The caller must not use or delete a
  // palette it has handed over in this way.
  EXPECT_EQ(win::GetObjectType(given), 0u);
  EXPECT_EQ(color_palette_state().preserve, 0);
  uint32_t size = 0;
  win::HGLOBAL state = color_save_state(&size);
  EXPECT_EQ(size, 10u + 4u * 256u);
  uint32_t hash = color_current_palette_hash();
  // Puts a different palette in place first, so that the restore has something to change.
  ASSERT_EQ(color_install_file_palette(), 1);
  EXPECT_NE(color_current_palette_hash(), hash);
  color_restore_state(state);
  EXPECT_EQ(color_current_palette_hash(), hash);
  auto e = entries(color_current_palette());
  // Without the statics, entry 0 is black and the palette's own colours start at entry 1, so the
  // first given colour (10, 20, 30) is found there.
  EXPECT_EQ(rgb(e[1]), 0x1E140Au);
  mem_free(state);

  // Used as it is: installed unchanged, hash 0.
  win::HPALETTE as_is = win::CreatePalette(reinterpret_cast<const win::LOGPALETTE*>(lp.data()));
  ASSERT_EQ(color_set_palette(as_is, 2, 1), 1);
  // The very same handle is installed, so in this form the given object lives on as the current
  // palette. It keeps its three entries and is not filled up to 256.
  EXPECT_EQ(color_current_palette(), as_is);
  EXPECT_EQ(color_current_palette_hash(), 0u);
  EXPECT_EQ(entries(as_is).size(), 3u);
}

TEST_F(PaletteTest, ScreensWithoutAPaletteNeverChangeTheSystemColours) {
  ASSERT_TRUE(win::test::set_display(24));
  // The facts read in SetUp describe the 8-bit display, so they have to be read again after the
  // depth changes.
  ASSERT_EQ(color_init(), 1);
  EXPECT_EQ(color_system_facts().palette_size, 0u);
  win::COLORREF face = win::GetSysColor(win::COLOR_BTNFACE);
  // Asks for the static colours to be given up, but with a palette size of 0 there are none to
  // give up. No fitting takes place either: entry 0 stays the built-in palette's white, where
  // fitting would have put black.
  ASSERT_EQ(color_install_palette(nullptr, 0), 1);
  color_activate();
  EXPECT_EQ(win::GetSysColor(win::COLOR_BTNFACE), face);
  // The built palette is the unfitted built-in one.
  EXPECT_EQ(rgb(entries(color_current_palette())[0]), 0xFFFFFFu);
}

}  // namespace
