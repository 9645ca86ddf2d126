// Icon symbols: the dimension table of symbols 0 to 99 and the plug-in
// symbols, the bitmap variant for a colour depth, masked drawing, the four
// drawing modes, and drawing a symbol by its hot spot plainly, coloured,
// tinted or scaled.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/gdi_bitmap.h"

constexpr int SYM_COUNT = 100;
constexpr int SYM_BITMAP_BASE = 500;
constexpr int SYM_VARIANT_16 = 1000;
constexpr int SYM_VARIANT_256 = 2000;
constexpr int SYM_MASK_OFFSET = 3000;
constexpr int SYM_PLUGIN_MASK = 3578;
constexpr int SYM_PLUGIN_BIT = static_cast<int>(0x80000000u);

// Drawing modes of the blits.
enum : int { SYM_MODE_AND = 0, SYM_MODE_MERGEPAINT = 1, SYM_MODE_XNOR = 2, SYM_MODE_COPY = 3 };

// The packed table entry of a symbol 0 to 99: bits 10-14 height, 5-9 hot-spot
// y, 0-4 hot-spot x; 0 outside.
uint16_t sym_dims(int symbol);
int sym_height(int symbol);
int sym_hotspot_x(int symbol);
int sym_hotspot_y(int symbol);
// The raster operation of a mode.
uint32_t sym_mode_rop(int mode);

// The bitmap variant number drawn for a bitmap at a colour depth (bits per
// pixel times planes): 0 when no variant exists.
int sym_variant_for_depth(int bitmap, int bits);
// The variant for the context's depth; plug-in numbers give the registry's
// bitmap (*owned set to false: not to be deleted). Null when missing.
win::HBITMAP sym_load_bitmap(win::HDC dc, int bitmap, bool* owned);
// The variant that the icon palette draws, chosen by the screen's palette
// depth, as a bitmap; with a logical palette, its colours are matched to
// that palette's (drawn once through it on a screen of 8 bits or fewer).
win::HBITMAP sym_load_dib(int bitmap, win::HPALETTE palette = win::HPALETTE{});

void sym_blit(win::HDC dc, int bitmap, int x, int y, int mode);
void sym_blit_masked(win::HDC dc, int bitmap, int x, int y, int mode);
void sym_stretch(win::HDC dc, int bitmap, const win::RECT& dst, const win::RECT& src, int mode);
void sym_stretch_masked(win::HDC dc, int bitmap, const win::RECT& dst, const win::RECT& src, int mode);
// Width and height of the variant that would be drawn; 0 and 0 when none.
void sym_bitmap_size(win::HDC dc, int bitmap, int* width, int* height);

void sym_draw(win::HDC dc, int symbol, int x, int y);
void sym_draw_colored(win::HDC dc, int symbol, win::COLORREF colour, int x, int y);
void sym_draw_tinted(win::HDC dc, int symbol, int swap, int x, int y, win::COLORREF colour);
void sym_draw_scaled(win::HDC dc, int symbol, int x, int y, int scale);
