// The program's sixteen standard fonts (the fonts of its own windows,
// dialogs, lists and menus), built from its font resources on first use and
// kept in a cache; drawing and measuring text in them.
#pragma once

#include <cstdint>

#include "text/fontw.h"

// The resource type of the program's font resources.
constexpr int FSTK_FONT_RESOURCE_TYPE = 258;
constexpr int FSTK_FIRST = 1;
constexpr int FSTK_LAST = 16;
// Standard fonts with a fixed use.
constexpr int FSTK_DIALOG = 1;   // dialogs, lists, the flowline map, the style list
constexpr int FSTK_PALETTE = 8;  // floating palettes and toolbar captions
constexpr int FSTK_BUTTON = 13;  // buttons: the stock system font
constexpr int FSTK_MENU = 14;    // the menu bar of a running piece

int fstk_startup();
void fstk_shutdown();
// Start-up and shut-down as the program's life calls them, and the emptying
// of the cache after a change of system settings.
int fontstk_init();
void fontstk_shutdown();
void fontstk_empty();

// A copy of standard font n (owned 0), built and cached on first use;
// without a cache the font is built for this call and the copy owns it.
// 0 for a number outside 1 to 16 or when no font can be had.
int fstk_get_font(int n, FontHandleRecord* out);
// Builds standard font n afresh (the cache's worker).
int fstk_build_font(int n, FontHandleRecord* out);
win::HFONT fstk_font_handle(int n);
void fstk_select_font(FontHandleRecord* previous, win::HDC dc, int n);
int fstk_text_out(win::HDC dc, int n, int x, int y, const char* text, int length);
// As fstk_text_out, y being the top of the line.
int fstk_text_out_top(win::HDC dc, int n, int x, int y, const char* text, int length);
// On the screen's context when dc is null.
int fstk_text_width(win::HDC dc, int n, const char* text, int length);
int fstk_font_ascent(int n);
int fstk_font_descent(int n);
int fstk_font_widest(int n);
int fstk_font_leading(int n);
int fstk_line_height(int n);
int fstk_font_height(int n);
