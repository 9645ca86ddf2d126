// The program's palette on palette screens: the installed palette and its
// hash, building and installing palettes, realising them, the reactions to
// activation and system palette changes, the saved palette state, and the
// system colours switched while the palette takes the static colours.
#pragma once

#include <cstdint>

#include "display/color.h"
#include "win/gdi.h"

int color_init();
void color_shutdown();
// Frees the installed palette and the cached file palette.
void color_free_palettes();
// What color_init read of the system palette (for tests and the bitmap code).
const ColorSystemFacts& color_system_facts();

win::HPALETTE color_current_palette();
uint32_t color_current_palette_hash();
void color_push_background_palette(int raise);
int color_background_count();
int color_realize_palette(win::HDC dc);

int color_install_file_palette();
uint32_t color_file_palette(win::HPALETTE* out);
void color_forget_file_palette();
uint32_t color_build_palette(win::HGLOBAL block, int preserve, win::HPALETTE* out);
int color_install_palette(win::HGLOBAL block, int preserve);
int color_set_palette(win::HPALETTE palette, uint32_t options, int use_as_is);
win::HGLOBAL color_save_state(uint32_t* size);
void color_restore_state(win::HGLOBAL state);

void color_activate();
void color_deactivate();
void color_palette_changed(win::HWND changer);
void color_save_system_colors();
// Use 2: white and black system colours for a palette without static
// colours; any other use restores the saved colours.
void color_set_system_colors(int use);

// Module state that tests look at.
struct ColorPaletteState {
  int preserve;
  int is_default;
  int active;
  int system_use_changed;
  int system_color_count;
};
ColorPaletteState color_palette_state();
// A palette object from a logical-palette block; none on failure.
win::HPALETTE pal_create_from_block(win::HGLOBAL block);
