// Masks of bitmaps for the transparent and matted drawing modes: key-colour
// masks, mattes of the key colour that touches the border, 8-bit to 1-bit
// conversion and the reduced, packed masks stored with pictures.
#pragma once

#include <cstdint>

#include "display/dib.h"
#include "win/gdi.h"

// Mask polarities: white (what nearly every caller passes) shows transparent
// pixels black and opaque ones white; 0 the reverse.
constexpr win::COLORREF DIB_MASK_POLARITY_WHITE = 0xFFFFFF;

// 0 and a new mask; 8 when memory or a drawing call fails.
int dib_color_mask(win::HGLOBAL block, win::HGLOBAL* mask, win::COLORREF key, win::COLORREF polarity);
int dib_color_mask_bits(DibHeader* h, const void* bits, win::HGLOBAL* mask, win::COLORREF key,
                        win::COLORREF polarity);
// 0 and a new mask; 0 and no mask when no border pixel has the key colour;
// 8 on failure.
int dib_matte_mask(win::HGLOBAL block, win::HGLOBAL* mask, win::COLORREF key, win::COLORREF polarity);
int dib_matte_mask_bits(DibHeader* h, const void* bits, win::HGLOBAL* mask, win::COLORREF key,
                        win::COLORREF polarity);
// A monochrome device bitmap (one row taller than the image): key pixels 0,
// all others 1. The header's colour table is changed for the call and put back.
win::HBITMAP dib_key_mono(DibHeader* h, const void* bits, win::COLORREF key);
// A 1-bit block of an 8-bit one: 1 wherever the byte is not 0.
win::HGLOBAL dib_bytes_to_mono(win::HGLOBAL block);
// The mask at half the display rectangle's size (when both halves are at
// least 8), packed; 0 and nothing for a null mask, 8 on failure.
int dib_reduce_mask(win::HGLOBAL mask, const win::RECT* display, win::HGLOBAL* packed, win::RECT* out);
