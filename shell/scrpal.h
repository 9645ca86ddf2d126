// Screen colour depth and logical palette helpers: the depth pictures are
// chosen by, copying and duplicating palettes, reading an entry, and the
// nearest entry of the system palette.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"

// Bits per pixel times colour planes of the screen; 0 without a screen context.
int pal_screen_bits();
int pal_entry_count(win::HPALETTE palette);
// A new movable block holding a LOGPALETTE (version 0x300, the count, the
// entries); null when the palette has no entries, memory is short or not
// every entry could be read.
win::HGLOBAL pal_copy_entries(win::HPALETTE palette);
win::HPALETTE pal_duplicate(win::HPALETTE palette);
// Red in the low byte, green in the second, blue in the third.
win::COLORREF pal_get_entry_rgb(win::HPALETTE palette, int index);
// The system palette entry nearest to a colour; -1 on a screen without a
// palette (other than a 16-colour one) and when anything fails.
int pal_nearest_system_index(win::COLORREF colour);
