// Clipboard services that every clipboard user of the program goes through,
// and the Window menu's list of open libraries.
#pragma once

#include <cstdint>

#include "frame/fsp.h"
#include "frame/wbs.h"
#include "win/user.h"

// One prepared clipboard item, an element of a HandleArray.
struct ClipItem {
  uint32_t format;
  uint32_t handle;  // a memory block or a GDI object by the format
};

// Registered format number, 0 on failure.
uint32_t clp_register_format(const char* name);
// Opens the clipboard for the main window; non-zero on success.
int clp_open();
// Puts the handle under the format (low 16 bits) unless it is null; the
// clipboard owns it then. Returns null.
win::HANDLE clp_set_data(uint32_t format, win::HANDLE data);
// Promises the format for delayed rendering.
void clp_promise(uint32_t format);
// The clipboard's handle for the format (the clipboard's own) or null.
win::HANDLE clp_get_data(uint32_t format);
// Handles read from the clipboard are not the reader's to free.
void clp_release_data(win::HANDLE data);
// The first of the clipboard's formats, in its own order, that is in the
// zero-ended list (low 16 bits of each entry); 0 when none or when the
// clipboard cannot be opened.
uint32_t clp_first_format_of(const uint32_t* formats);
int clp_has_format(const uint32_t* formats);
// Empties the clipboard and puts a copy of the text (with its NUL) as CF_TEXT.
void clp_put_text(const char* text);
// Frees every item (last first) by its format, then the list.
void clp_free_items(HandleArray* items);

// One entry of the table of open files and libraries.
struct LibMenuEntry {
  int16_t flags;           // negative: no entry; bit 1: a library; bit 0x20: changed
  int data_loaded;         // the library's data is in memory
  const PathObject* path;  // the library file
};

// The file operations' side: the table of open files and libraries and the
// menu model's item bitmaps. Unset, there are no open files and no bitmaps.
struct ClpHooks {
  int (*open_file_count)() = nullptr;
  // Fills the entry for table index 0 .. count - 1; 0 when there is none.
  int (*open_file_entry)(int index, LibMenuEntry* out) = nullptr;
  void (*set_menu_bitmap)(win::HMENU menu, uint32_t command, int bitmap) = nullptr;
};
ClpHooks& clp_hooks();

// The first command number of the Library submenu.
constexpr uint32_t LIB_MENU_FIRST_COMMAND = 634;
// Appends one item per open library (command 634 + its table index);
// returns the number of items added.
int lib_menu_build(win::HMENU menu);
