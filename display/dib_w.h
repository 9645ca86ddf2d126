// BitmapBlocks on device contexts: stretched drawing, palettes and index
// maps from their colour tables, and conversion to and from device bitmaps,
// monochrome bitmaps one row taller than their image, and cursor planes.
#pragma once

#include <cstdint>

#include "display/dib.h"
#include "win/gdi.h"

int dib_draw(win::HDC dc, win::HGLOBAL block, const win::RECT* src, const win::RECT* dst, uint32_t rop);
int dib_draw_bits(win::HDC dc, const DibHeader* h, const void* bits, const win::RECT* src,
                  const win::RECT* dst, uint32_t rop);
void dib_palette_index_map(const DibHeader* h, uint8_t* map, win::HPALETTE palette);
win::HPALETTE dib_create_palette(const DibHeader* h);

// flags: DIB_DROP_LAST_ROW, and any of 0x7FFF to ask for run-length coding
// of 4- and 8-bit results. bits 0: the bitmap's own depth. palette null: the
// default palette.
win::HGLOBAL dib_from_bitmap(win::HBITMAP bitmap, uint32_t flags, int bits, win::HPALETTE palette);
win::HGLOBAL dib_from_dc_bitmap(win::HDC memory_dc);
win::HBITMAP dib_to_ddb(const DibHeader* h, int32_t x, int32_t y, win::HPALETTE palette);
win::HBITMAP dib_to_mono_bitmap(win::HGLOBAL block, int invert);
win::HBITMAP dib_mono_from_bits(const DibHeader* h, const void* bits, int invert);

// The AND and XOR planes of a cursor of the system's cursor size made from
// an image (its white pixels white, all others black, opaque over the
// image's rectangle and transparent elsewhere), as monochrome rows padded to
// 16 bits; 0 when the image is larger than the cursor or memory runs out.
int dib_cursor_planes(win::HGLOBAL block, win::HGLOBAL* and_plane, win::HGLOBAL* xor_plane, int* width,
                      int* height);
// A cursor of the system's standard size from a bitmap block, hot spot
// 0, 0: opaque over the image (white pixels white, others black) and
// transparent beside it. Null when the image is larger than the cursor.
win::HCURSOR dib_to_cursor(win::HGLOBAL block);

// The start-up test of the display driver's own run-length decoding: a
// 16 by 16 run-length bitmap of alternating black and white entries set into
// a monochrome bitmap must read back as 0x55 bytes. Keeps the answer in
// g_dib_driver_rle (cleared on the NT line and when a step fails).
int dib_rle_driver_test();
