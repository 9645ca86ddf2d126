// The Palette dialog: the piece's palette shown as a grid, a palette file
// loaded into it, the default palette put back, and whether the system's
// own colours are kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dialogs/dlgevent.h"
#include "win/kernel.h"

constexpr int DLGPAL_DIALOG = 134;

enum DlgPalItem : int {
  DLGPAL_GRID = 3,
  DLGPAL_PRESERVE = 4,
  DLGPAL_LOAD = 5,
  DLGPAL_DEFAULT = 6,
};

// A palette record (version 0x300, the entry count, four bytes an entry)
// from the bytes of a RIFF palette file, or else from the colour table of a
// bitmap file; none when the bytes are neither, or hold more than 256 or no
// entries.
win::HGLOBAL dlgpal_read_palette(const uint8_t* bytes, size_t size);

int32_t dlgpal_event(int event, DialogEvent* record);
void dlgpal_register();
