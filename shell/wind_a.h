// Windows by kind: opening a window by (kind, data) or bringing the open one
// forward, the window kind and properties dialog of an icon, and the window
// layout of a piece saved as record type 22 and restored when it opens.
#pragma once

#include <cstdint>
#include <vector>

#include "win/user.h"

constexpr int16_t WIND_LAYOUT_RECORD_TYPE = 22;
constexpr int WIND_LAYOUT_INDEX_SLOT = 22;
constexpr int WIND_LAYOUT_ENTRY_SIZE = 8;
constexpr int16_t WIND_GUIDE_OBJECTS_TAG = 84;

// One saved window: little-endian, 8 bytes.
struct WindowLayoutEntry {
  uint16_t icon;  // the low 16 bits of the window's data
  uint16_t kind;
  int16_t x, y;  // top-left corner, in the parent's client terms
};
void wind_layout_entry_write(const WindowLayoutEntry& e, uint8_t out[WIND_LAYOUT_ENTRY_SIZE]);
WindowLayoutEntry wind_layout_entry_read(const uint8_t in[WIND_LAYOUT_ENTRY_SIZE]);

// The entries of a layout record's tagged list (avail bytes there), in the
// order they are restored: the number of entries is the first tag, counting
// from 1, that is missing; entries are read from the last down to tag 1 and
// those of another length than 8 are left out.
std::vector<WindowLayoutEntry> wind_layout_read(const uint8_t* list, uint32_t avail);

win::HWND wind_open(int kind, uint32_t data, const win::POINT* position);
win::HWND wind_open_placed(int kind, uint32_t data, const win::POINT* position, win::HWND behind);
int wind_kind_for_icon(uint32_t icon);
int wind_properties_dialog_for_icon(uint32_t icon);
// The content window of an icon the presentation stopped at.
void wind_open_icon_editor(uint32_t icon);

// Tests: every opening by kind (step 3 of wind_open_placed) goes to the fake
// instead while one is set.
using WindOpenFake = win::HWND (*)(int kind, uint32_t data, const win::POINT* position, win::HWND behind);
void wind_set_open_fake(WindOpenFake fake);

// The current piece's window layout. Saving replaces the record; restoring
// reads it (when restore is set) and then deletes it.
void wind_save_layout();
void wind_restore_layout(int restore, int keep_closed);
// The record number at index 22 of a file's directory (0: none).
uint16_t wind_layout_record(int file);
