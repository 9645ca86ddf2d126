// Helpers over a framework dialog's items.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/types.h"
#include "win/user.h"

// The tab control of the property dialogs.
constexpr int DLG_TAB_ITEM = 500;

// The page the dialog's tab control shows; 0 without one.
int dlg_current_page(win::HWND dialog);

// Whether a window is an edit item: of class edit, sedit or calcedit.
bool dlg_is_edit_class(win::HWND window);
// Whether the focus is an edit item among the dialog's children.
bool dlg_focus_is_edit(win::HWND dialog);
// Whether the dialog's remembered focus item still exists and is an edit.
bool dlg_focus_item_is_edit(win::HWND dialog);

// A window's rectangle in the main window's client coordinates (screen
// coordinates while there is no main window).
win::RECT dlg_item_rect_in_main(win::HWND window);
// Moves a window's top-left corner to a point in the main window's client
// coordinates, keeping its size.
void dlg_move_in_main(win::HWND window, int x, int y);

// ---- Items by (dialog, id) ----
// Each finds the item by id; without one it does nothing and answers 0
// (rectangles empty, texts empty).
bool dlg_enable_item(win::HWND dialog, int item, bool on);
bool dlg_item_enabled(win::HWND dialog, int item);
bool dlg_set_item_readonly(win::HWND dialog, int item, bool on);
// Gives the item the focus and remembers it as the dialog's focus item.
bool dlg_focus_item(win::HWND dialog, int item);
// The id of the remembered focus item, 0 without one.
int dlg_focus_item_id(win::HWND dialog);
bool dlg_item_visible(win::HWND dialog, int item);
bool dlg_show_item(win::HWND dialog, int item, bool on);
// The item's top-left corner in its dialog's client terms.
win::POINT dlg_item_position(win::HWND dialog, int item);
win::HWND dlg_item_window(win::HWND dialog, int item);
// A drawing context for the item with its client rectangle; release it with
// dlg_release_item_dc.
win::HDC dlg_item_dc(win::HWND dialog, int item, win::RECT* client);
void dlg_release_item_dc(win::HWND dialog, int item, win::HDC dc);
win::RECT dlg_item_client_rect(win::HWND dialog, int item);
// The item's rectangle in the dialog's client terms, and moving and sizing
// it to one (repainted).
win::RECT dlg_get_item_rect(win::HWND dialog, int item);
bool dlg_set_item_rect(win::HWND dialog, int item, const win::RECT& r);
bool dlg_invalidate_item(win::HWND dialog, int item, bool erase);
bool dlg_capture_item(win::HWND dialog, int item);

int dlg_get_item_text_length(win::HWND dialog, int item);
bool dlg_set_item_text(win::HWND dialog, int item, const char* text);
// The text, cut to the buffer; its length.
int dlg_get_item_text(win::HWND dialog, int item, char* buffer, int size);
// Sets the text from a movable block; no block sets an empty text.
bool dlg_set_item_text_handle(win::HWND dialog, int item, win::HGLOBAL text);
// The text in a new movable block of length + 1 bytes; none for an empty
// text (or out of memory).
win::HGLOBAL dlg_get_item_text_handle(win::HWND dialog, int item);
// Whether the text holds anything but blanks.
bool dlg_item_has_text(win::HWND dialog, int item);
// The signed value of the text; 0 when it is not a number.
int32_t dlg_get_item_int(win::HWND dialog, int item);
bool dlg_set_item_int(win::HWND dialog, int item, int32_t value);
// A text that is not a number or lies below `low` becomes `low`, one above
// `high` becomes `high`, and the whole text is selected; a value in range
// and an empty text are left alone. True when it was changed.
bool dlg_clamp_item_int(win::HWND dialog, int item, int32_t low, int32_t high);
bool dlg_limit_item_text(win::HWND dialog, int item, int count);
// Selects characters start..end and scrolls the caret into view.
bool dlg_select_item_text(win::HWND dialog, int item, int start, int end);
bool dlg_get_item_selection(win::HWND dialog, int item, int* start, int* end);
// Appends a text at the end of a log edit. When the present length plus
// the text's plus 3 passes `limit`, the lines up to the one after the line
// holding character `position` are removed first (all of it when there is
// no such line).
bool dlg_append_item_line(win::HWND dialog, int item, const char* text, int limit, int position);
// Sets the item's font; none sets the default.
bool dlg_set_item_font(win::HWND dialog, int item, win::HFONT font);

// ---- Buttons ----
bool dlg_check_button(win::HWND dialog, int item, bool on);
bool dlg_button_checked(win::HWND dialog, int item);
// Checks one radio button of first..last (the others cleared) and makes it
// the focus item.
bool dlg_check_radio(win::HWND dialog, int first, int last, int item);
int dlg_get_button_state(win::HWND dialog, int item);
bool dlg_set_button_state(win::HWND dialog, int item, int state);
// The custom push button's requests.
bool dlg_set_button_style(win::HWND dialog, int item, int number);
bool dlg_set_button_on_value(win::HWND dialog, int item, int value);
int dlg_get_button_number(win::HWND dialog, int item, int16_t* out);
bool dlg_reset_button_state(win::HWND dialog, int item);
bool dlg_set_button_visual(win::HWND dialog, int item, int state);
bool dlg_set_button_option(win::HWND dialog, int item, int option);
// The id of the first child button with the default-push-button style; 0
// when none.
int dlg_default_button(win::HWND dialog);
// Makes the item the dialog's only default push button.
bool dlg_set_default_button(win::HWND dialog, int item);
// Shows the button pressed for the time, then released; nothing for 0 or
// less.
bool dlg_blink_button(win::HWND dialog, int item, int milliseconds);
// Loads an icon resource and sets it on a static item.
bool dlg_set_item_icon(win::HWND dialog, int item, int icon);
// Makes the tab control show the new page when it differs from the old.
void dlg_show_page(win::HWND dialog, int page, int old_page);
