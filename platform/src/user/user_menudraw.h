// The geometry and look of menus: the menu bar in a window's non-client
// area, pop-ups, their items, and drawing them.
#pragma once

#include <vector>

#include "user/user_internal.h"

namespace win::user {

// The menu bar's rectangle (screen coordinates).
RECT menu_bar_rect(Window* w);
// The bar's items, left to right (screen coordinates); MF_HELP items at the
// right end.
std::vector<RECT> layout_menu_bar(Window* w, HMENU bar);
// The system box at the caption's left (screen coordinates).
RECT system_box_rect(Window* w);
// A pop-up's size and its items' rectangles from its top-left corner;
// owner-drawn items are measured by the owner (WM_MEASUREITEM).
SIZE measure_popup(HWND owner, HMENU popup, std::vector<RECT>* items);
// Draws a pop-up into a DC whose origin is its top-left corner.
void draw_popup(HDC dc, HWND popup_window, HMENU popup, const std::vector<RECT>& items, int selected,
                const RECT& box);
// The bar item shown selected changed (-1: none): the bar is drawn again.
void menu_bar_changed(HWND owner, HMENU bar, int selected);
// The bar item shown selected for a window (-1 when none).
int menu_bar_selection(HWND owner);
// The width of an item's text (without '&', the accelerator after a tab
// counted apart).
int menu_text_width(const std::string& text);
// An item's text in the menu font and a system colour, within r (the text
// after '&' underlined).
void draw_menu_text(HDC dc, const std::string& text, RECT r, UINT align, int color);

}  // namespace win::user
