// Helpers over a framework dialog's list boxes and combo boxes, addressed by
// (dialog, item id). Positions are 1-based; 0 is none or an error. Items of
// class listbox or buttonlistbox take the list-box messages, any other the
// combo-box messages.
#pragma once

#include <cstdint>

#include "win/types.h"
#include "win/user.h"

// Adds a text with a data value; its position.
int dlg_add_list_entry(win::HWND dialog, int item, const char* text, int32_t data);
// Inserts before a position; the new entry's position.
int dlg_insert_list_entry(win::HWND dialog, int item, int position, const char* text, int32_t data);
// Replaces an entry's text keeping its data: a sorted list takes the entry
// at its sorted place, others at the same position. The new position.
int dlg_replace_list_entry(win::HWND dialog, int item, int position, const char* text);
// Deletes an entry; the number left.
int dlg_delete_list_entry(win::HWND dialog, int item, int position);
int dlg_list_count(win::HWND dialog, int item);
int32_t dlg_get_list_data(win::HWND dialog, int item, int position);
bool dlg_set_list_data(win::HWND dialog, int item, int position, int32_t data);
// The entry's text cut to the buffer; its length.
int dlg_get_list_text(win::HWND dialog, int item, int position, char* buffer, int size);
// The current entry; for a multiple-selection list box without one, its
// only selected entry; else 0.
int dlg_get_list_selection(win::HWND dialog, int item);
bool dlg_set_list_selection(win::HWND dialog, int item, int position);
int32_t dlg_selected_list_data(win::HWND dialog, int item);
// The last entry holding the data value, selected when asked; 0 when none.
int dlg_find_list_data(win::HWND dialog, int item, int32_t data, bool select);
bool dlg_delete_list_data(win::HWND dialog, int item, int32_t data);
bool dlg_select_list_data(win::HWND dialog, int item, int32_t data);
// Multiple-selection list boxes.
int dlg_list_selected_count(win::HWND dialog, int item);
bool dlg_list_entry_selected(win::HWND dialog, int item, int position);
bool dlg_set_list_entry_selected(win::HWND dialog, int item, int position, bool on);
bool dlg_clear_list(win::HWND dialog, int item);
// Drawing off, or on with the item repainted at once.
bool dlg_set_item_redraw(win::HWND dialog, int item, bool on);
// Scrolls a list box so that its selected entry is the top one.
bool dlg_scroll_to_selection(win::HWND dialog, int item);
