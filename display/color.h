// Colours and palettes: the standard colour tables, a piece's own colours,
// the built-in palettes, the palette identity hash and the fitting of a
// logical palette around the system's static colours.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/kernel.h"
#include "win/types.h"

constexpr win::COLORREF COLOR_WHITE = 0xFFFFFF;
constexpr win::COLORREF COLOR_BLACK = 0x000000;
constexpr win::COLORREF COLOR_MAGENTA = 0xFF00FF;
// Colours handed to a palette device are made palette-relative.
constexpr win::COLORREF COLOR_PALETTE_RELATIVE = 0x02000000;
// The flags value of palette entries that must not collapse onto others.
constexpr uint8_t COLOR_NO_COLLAPSE = 4;

// Tags of the current file's first icon, and its file attributes.
constexpr int16_t COLOR_TAG_BACKGROUND = 26;
constexpr int16_t COLOR_TAG_KEY = 31;
constexpr int16_t COLOR_TAG_PALETTE = 36;
constexpr uint32_t COLOR_ATTR_SYSTEM_WINDOW_COLOR = 0x020A0410;
constexpr uint32_t COLOR_ATTR_NO_PRESERVE = 0x02010520;
// The icon's colour index (a 4-bit field).
constexpr uint32_t COLOR_ATTR_ICON_COLOR = 8;

// What the palette code knows of the system palette, read once at start-up.
struct ColorSystemFacts {
  uint32_t palette_size;      // 0 on screens without a palette
  uint32_t static_count;      // at most 20
  win::COLORREF statics[20];  // the first static/2 and the last static/2 system entries
};

// The standard colour of an index 0 to 5 for a screen depth (white below 4
// bits, and for indices the tables do not hold).
win::COLORREF color_standard_for_depth(int index, int bits);
win::COLORREF color_standard(int index);
win::COLORREF color_of_icon(IconId icon);
void color_set_icon_color(IconId icon, int index);

// The current file's colours.
win::COLORREF color_file_background();
win::COLORREF color_file_stored_background();
win::COLORREF color_file_key_color();
// Whether the current file asks not to preserve the system's static colours.
bool color_file_no_preserve();

// The identity hash of a logical-palette block (version, count, entries).
uint32_t color_palette_hash(win::HGLOBAL block);
// A new copy of the logical palette of a built-in palette resource (256 on
// screens of 8 bits or more, else 16); none when it cannot be had.
win::HGLOBAL color_builtin_palette(int bits);
// A new copy of the default palette: the current file's stored palette on
// screens of 8 bits or more when it has one, else the built-in one.
win::HGLOBAL color_default_palette(int bits);
// Fits a logical palette around the protected colours (the statics when
// preserving, else black and white) in place; 1, or 0 when the block cannot
// grow. Nothing happens on screens without a palette.
int color_fit_palette(win::HGLOBAL* block, int preserve, const ColorSystemFacts* facts);
// The preserve flag that SetPalette's option bits give.
int color_preserve_for_options(uint32_t options, int current);

// Rows of a logical-palette block, checked: the count it holds, 0 when the
// block is too short for its own count or not a palette.
uint32_t color_palette_count(win::HGLOBAL block);
