// The library window: a child of the main window showing one open library's
// icons in a sortable list with a header band (access, item count, row
// height, column headers, sort direction); selecting, opening and dragging
// its icons, editing titles, link names and comments in place, switching
// the library's access, and closing.
#pragma once

#include <cstdint>

#include "fileops/clwnd.h"
#include "store/node.h"
#include "win/gdi.h"
#include "win/user.h"

constexpr const char* QNV_CLIB_CLASS_NAME = "QNV_CLIB_CLASS";
// Child control ids.
enum : int {
  CLWND_ID_SORT_DIRECTION = 10,
  CLWND_ID_ACCESS = 9,
  CLWND_ID_LIST = 8,
  CLWND_ID_ROW_HEIGHT = 7,
  CLWND_ID_EDIT = 11,
};
constexpr int CLWND_SMALL_ICON = 9;
constexpr int CLWND_EDIT_LIMIT = 409;

// Registers the class and computes the layouts from the standard font and
// the scroll bar width (start-up).
int clwnd_register();
void clwnd_unregister();
const ClwndLayout& clwnd_layout();

// Opens (or shows) the entry's window, behind `behind` or on top; null when
// the list cannot be made (message 87 has then been shown).
win::HWND clwnd_open(int entry, win::HWND behind);
// Only the window goes; the library stays open.
void clwnd_destroy(win::HWND window);
// The author closes the window: the library closes too unless it is
// internal or used by links (nothing happens while editing cannot end).
void clwnd_close(win::HWND window);

int clwnd_entry(win::HWND window);  // 0 for any other window
win::HWND clwnd_window_of_entry(int entry);
win::HWND clwnd_list_of(win::HWND window);
int cl_window_file_id(win::HWND window);

// List services for the other modules.
void clwnd_refresh(win::HWND window);
void clwnd_redraw_entry(win::HWND window, IconId icon);
void clwnd_scroll_to_icon(win::HWND window, IconId icon);
void clwnd_scroll_to_selection(win::HWND window);
IconId clwnd_icon_at_point(win::HWND window, int x, int y);
void clwnd_update_link_button(win::HWND window);
void clwnd_redraw_link_columns();
void clwnd_show_icon(IconId icon, win::HWND behind);
// The library icon a linked icon links to, shown and selected in its window.
void clwnd_show_library_icon(IconId linked, win::HWND behind);
int clwnd_entry_number(win::HWND window);  // as clwnd_entry
// The path of the window's library; false when it has none.
bool clwnd_library_path(win::HWND window, char* buffer, int size);
// A column of the library of that file id to be sorted again.
void clwnd_sort_stale_file(int file, int column);
// The icon's symbol drawn in its row, selected (1) or not (0), as feedback
// while something is dragged over it.
void clwnd_draw_icon_symbol(win::HWND window, IconId icon, int colour);
void clwnd_reopen_windows(win::HWND behind);
// Commands 1 to 10 of the header buttons.
void clwnd_command(win::HWND window, int id);

// In-place editing of a field (3 title, 5 link name, 6 comment).
void cl_begin_title_edit(win::HWND window, IconId icon, int field);
// Ends the edit, storing a changed text as an undoable action; false when
// the text was refused (editing goes on). `dialog_shown` tells whether a
// message was shown.
bool clwnd_end_edit(bool* dialog_shown = nullptr);
// The edit under way: its control (null when none), icon and field.
win::HWND clwnd_edit_control();
IconId clwnd_edit_icon();
int clwnd_edit_field();
bool clwnd_edit_modified();
// Undo while editing: the stored text is put back.
void clwnd_edit_revert();

// The key handling of the list (Delete, Enter and Tab); true when used.
bool clwnd_key(win::HWND window, win::UINT vk, bool shift);

// The save commands of the File menu for a library window.
int clwnd_save(win::HWND window);
int clwnd_save_as(win::HWND window);
// Save And Compact: the library is saved, compacted into a file the author
// names and closed, whatever links use it; 1 when it closed.
int clwnd_save_compact_close(win::HWND window);

// The type-name tip of an icon's symbol ("Display", ..., or a sprite's
// component name).
void clwnd_tip_text(IconId icon, char* buffer, int size);

win::LRESULT clwnd_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

// The services other modules reach library windows by.
void clwnd_refresh_file(int file);
int clwnd_file_of_window(win::HWND window);
win::HWND clwnd_window_of_file(int file);
void clwnd_open_file_window(int file);
// The icon becomes its window's selection, scrolled into view.
void clwnd_select_entry(uint32_t icon);
// Where the icon's symbol is drawn in its library window (false when its
// row is not in view).
bool clwnd_entry_point(uint32_t icon, win::POINT* out);
void clwnd_refresh_entry(uint32_t icon);
int clwnd_end_title_edit();
uint32_t clwnd_entry_at(win::HWND window, win::POINT point);
int clwnd_save_library(win::HWND window, int as);
int cl_is_library_window(win::HWND window);
uint32_t cl_library_root(win::HWND window);
uint32_t cl_library_single_selection(win::HWND window);
int cl_open_library_count();
int cl_library_entry_count(win::HWND window);
// Something to copy in the window: in a library window whose title is
// being edited, a non-empty text selection; otherwise the window's file
// holds a selected icon other than the map the window shows.
int cl_window_can_copy(win::HWND window);
int cl_library_title_editing(win::HWND window);
int cl_library_title_modified(win::HWND window);
// Start-up: the class and the layouts.
int clwnd_init();
