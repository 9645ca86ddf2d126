// Pictures in the forms that the clipboard, OLE, previews and buttons take:
// metafile picture blocks, screen-compatible device bitmaps and bitmap
// blocks, stretched copies through an offscreen image, and the small
// offscreen-image and mapping-mode helpers used around picture drawing.
#pragma once

#include <cstdint>

#include "win/gdi.h"

// A metafile being recorded at a size.
struct PigMetafileRecorder {
  int32_t width;
  int32_t height;
  win::HDC dc;
};

// An offscreen image: its memory context, its bitmap and the bitmap the
// context held before (put back at closing).
struct PigOffscreen {
  win::HDC dc;
  win::HBITMAP bitmap;
  win::HGDIOBJ previous;
};

// ---- Metafiles ----
// A memory metafile context (none on failure), kept in the recorder.
win::HDC pig_metafile_begin(PigMetafileRecorder* recorder, int32_t width, int32_t height);
// A movable block holding a METAFILEPICT (text mapping mode, the recorder's
// size, the closed metafile); none when either cannot be made.
win::HGLOBAL pig_metafile_end(PigMetafileRecorder* recorder);
// 1 for none; else deletes the metafile, frees the block and answers the
// deletion's result (0 when the block cannot be read).
int pig_metafile_free(win::HGLOBAL block);
// The picture recorded as a metafile of its origin rectangle's size, with
// the rectangle's top-left at (0, 0); none when drawing fails.
win::HGLOBAL pig_to_metafile(win::HGLOBAL picture, int file, uint32_t icon, int embedding);

// ---- Bitmaps ----
// A screen-compatible device bitmap of the origin rectangle's size, white
// behind the picture; the palette (may be none) is realised for the drawing.
win::HBITMAP pig_to_device_bitmap(win::HGLOBAL picture, int file, uint32_t icon, int embedding,
                                  win::HPALETTE palette);
// The same drawing as a bitmap block (none on failure).
win::HGLOBAL pig_to_dib(win::HGLOBAL picture, int file, uint32_t icon, int embedding, win::HPALETTE palette);
// The whole picture drawn at its own coordinates into an offscreen image,
// whose source rectangle is stretched onto the device's destination
// rectangle. 0, 4 when the offscreen image cannot be made, or the drawing's
// error.
int pig_draw_stretched(win::HDC device, win::HGLOBAL picture, int file, const win::RECT* source,
                       const win::RECT* destination);

// ---- Offscreen images ----
// The memory context of a new white image of that size; none on failure
// (with nothing left behind).
win::HDC pig_offscreen_open(PigOffscreen* offscreen, int32_t width, int32_t height);
void pig_offscreen_close(PigOffscreen* offscreen);
void pig_offscreen_stretch(PigOffscreen* offscreen, win::HDC device, int32_t src_left, int32_t src_top,
                           int32_t src_right, int32_t src_bottom, int32_t dst_left, int32_t dst_top,
                           int32_t dst_right, int32_t dst_bottom);
void pig_offscreen_blit(PigOffscreen* offscreen, win::HDC device, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t src_x, int32_t src_y);
// A bitmap block of the image in its own depth (none on failure).
win::HGLOBAL pig_offscreen_to_dib(PigOffscreen* offscreen, win::HPALETTE palette);

// ---- Mapping modes ----
void pig_dc_reset_mapping(win::HDC device);
// Anisotropic mapping: viewport origin and extent from the first rectangle,
// window origin and extent from the second.
void pig_dc_set_mapping(win::HDC device, const win::RECT* viewport, const win::RECT* window);
void pig_dc_get_mapping(win::HDC device, win::RECT* viewport, win::RECT* window);
