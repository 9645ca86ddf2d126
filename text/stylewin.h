// The list inside the display editor's styles palette: the defined styles
// of the edited file, one row each, sorted by name, each with a box that
// tells whether the style is applied to the text selection (empty), to all
// of it (mark 1700) or to part of it (mark 1701). A click applies or
// removes the style; the list itself changes only when the display editor
// reports the selection's new style use.
//
// The palette's window (class "styles") belongs to the toolbox, which
// keeps the list's data block in the window's word at index 0 and makes
// the list's scroll bar as its child 100.
#pragma once

#include <cstdint>

#include "win/types.h"

constexpr int STW_SCROLL_BAR_ID = 100;
constexpr int STW_MARK_ALL = 1700;   // the style is applied to the whole selection
constexpr int STW_MARK_PART = 1701;  // to part of it
constexpr int STW_TEXT_LEFT = 22;
constexpr int STW_NAME_MAX = 39;

// An item's mark kind.
enum : uint32_t { STW_EMPTY = 1, STW_ALL = 2, STW_PART = 3 };

// One row: 12 bytes as the list keeps them.
struct StwItem {
  uint16_t style;
  uint16_t file;
  uint32_t mark;
  uint32_t name;  // offset of the name in the list's string array
};
static_assert(sizeof(StwItem) == 12);

// Builds the list data when missing, then lays out the rows and the scroll
// bar; on creation and on every resize. 0 when the data cannot be made.
int stw_layout(win::HWND window);
void stw_row_metrics(win::HWND window, int* row_height, int* text_height);
int stw_min_height(win::HWND window);
// (Re)builds the items for the file of the display icon being edited.
int stw_build(win::HWND window, int file);
void stw_paint(win::HWND window, win::HDC dc);
void stw_scroll(win::HWND window, win::HWND scroll_bar, int position, int code);
void stw_mouse(win::HWND window, int x, int y, uint32_t message);
// The display editor's style-state listener (its slot 0): `context` is the
// list's window.
int stw_state_changed(win::HGLOBAL state, void* context);
// Keeps the open styles palette in step when a style is defined or deleted.
void stw_style_added_or_removed(int style, int file, bool added);
void stw_destroy(win::HWND window);

// What the list holds, for the palette's owner and tests.
int stw_item_count(win::HWND window);
bool stw_item(win::HWND window, int index, StwItem* item, char* name, int size);  // index from 1
int stw_scroll_position(win::HWND window);
int stw_whole_rows(win::HWND window);
