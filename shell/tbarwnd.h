// The authoring toolbar's window and its button drawing: three-dimensional
// push buttons in the system's button colours with images from one bitmap
// strip recoloured to them, greyed images for disabled buttons and a
// dithered face for checked ones.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/user.h"

struct Toolbar;

constexpr const char* TBW_CLASS = "Q3W16_TBAR_CLASS";
constexpr int TBW_IMAGE_WIDTH = 20, TBW_IMAGE_HEIGHT = 18;

// The toolbar's window as a child of the main window (null when it or the
// shared drawing resources cannot be made); destroying releases them.
win::HWND tbw_create(Toolbar* toolbar, win::HWND parent, int x, int y, int width, int height);
void tbw_destroy(win::HWND window);
void tbw_show(win::HWND window, bool show);
// The style box child at the item's rectangle (null when it cannot be made).
win::HWND tbw_create_style_box(win::HWND window, const win::RECT& rect, int drop_height);

// Before the buttons draw: the colours compared with the system's (the
// strip and the dither remade when they changed) and the strip made ready.
void tbw_prepare_paint(win::HDC dc);
// One button in the state's look (TBAR_* state bits).
void tbw_draw_button(win::HDC dc, int x, int y, int width, int height, int image, uint8_t state);

// The recoloured strip (tests): a bitmap of 360 by 36, null when the
// resource cannot be had.
win::HBITMAP tbw_strip();
