// In-place title editing in map windows: an edit control laid over an
// icon's title (beside its symbol, or over its row of the container's title
// list), sized with the window, committed as an undoable rename after the
// title rules and, for a conditional response, the expression check.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/user.h"

// One for the program; cleared after each edit.
struct TitleEditState {
  int32_t editing = 0;
  IconId icon = 0;
  win::RECT rect{};  // client coordinates of the window, inclusive
  win::HWND window{};
  win::HWND edit{};
};
const TitleEditState& map_title_state();

constexpr int16_t MAP_TITLE_EDIT_ID = 1;
constexpr int MAP_TITLE_LIMIT = 409;

// The icon whose title is being edited in place, 0 when none.
uint32_t map_title_edit_icon();
void map_begin_title_edit(IconId icon);
// Opens the editor on the active map window's only selected icon, when no
// title is being edited.
void map_title_edit_selection();
void map_resize_title_edit();
// Ends editing, storing a changed title; false when refused (the editor
// stays open with its text selected). `dialog_shown` tells whether a
// message or dialog was shown.
bool map_commit_title_edit(bool* dialog_shown);
// Drops the editor unstored and opens it again on the single selection.
void map_cancel_title_edit();
// The window is closing: its editor goes without storing.
void map_title_drop_in(win::HWND window);
// A title changed elsewhere: an unchanged editor on the icon takes it.
void map_title_sync_text(IconId icon);
bool map_title_editing();
bool map_title_has_selection();
// Whether the author has typed or clicked in the open editor (it has the
// focus), so that the edit commands act on its text.
bool map_title_touched();
void map_title_copy();
void map_title_cut();
void map_title_paste();
void map_title_clear();
// The icon whose editor text was changed, 0 when none.
IconId map_title_modified_icon();
// Whether the changed text would break the title rules.
bool map_title_conflicts();
// The editor rect for an icon in its window (false when not shown).
bool map_title_edit_rect(IconId icon, bool resizing, win::RECT* out);
