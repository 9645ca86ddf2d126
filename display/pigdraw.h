// Picture drawing: a stored picture played into a device context, its shapes
// in the picture's drawing state, its bitmaps stretched through the raster
// operations its mode selects (mask pass, then image pass), and its text,
// OLE and media items handed to drawers the caller supplies.
#pragma once

#include <cstdint>

#include "display/pigexec.h"
#include "win/gdi.h"

// 0: skip the item; otherwise draw it, and `visible` receives the part of
// the item's rectangle that shows.
using PigClipCallback = int32_t (*)(const win::RECT* item, intptr_t clip_value, win::RECT* visible);
using PigSpareCallback = void (*)();
using PigDrawComment = int32_t (*)(const uint8_t* item, uint16_t kind, intptr_t clip_value,
                                   PigClipCallback clip);

// What to draw and how; every field may stay zero.
struct PigDrawRequest {
  win::HDC device;
  int32_t metafile;  // the device records: no text, no index maps, origin not read back
  win::HGLOBAL picture;
  int32_t file;
  const win::POINT* position;  // where the origin rectangle's top-left lands; none: the bounds' top-left
  PigClipCallback clip;        // none: every item whole (or clip_rect's intersection)
  PigSpareCallback spare_callback;
  int32_t spare_value;
  PigCallback text_drawer;  // none: text items are not drawn
  PigCallback ole_drawer;
  PigCallback media_drawer;
  PigDrawComment comment;  // none: comments are ignored
  intptr_t clip_value;     // handed to the clip and comment callbacks and the drawers
  // Used when there is no clip callback: an item is drawn when it meets this
  // rectangle, and only where it does.
  const win::RECT* clip_rect;
};

// The context the drawers and callbacks see (reached from the PigContext
// at its start).
struct PigDrawContext {
  PigContext context;
  win::HDC device;
  intptr_t clip_value;
  PigClipCallback clip;
  PigSpareCallback spare_callback;
  int32_t spare_value;
  PigDrawState pending;
  PigDrawComment comment;
  win::RECT clip_rect;
  int32_t has_clip_rect;
  // Without a clip of the request's own, the device's clip box: shapes
  // wholly outside it (pen and arrowheads allowed for) are not drawn, so
  // that a small update of a large picture costs little.
  win::RECT cull_rect;
  int32_t has_cull_rect;
};

inline PigDrawContext* pig_draw_context(PigContext* c) {
  return reinterpret_cast<PigDrawContext*>(c);
}

// The block the standard drawers read through the clip value.
struct PigDcBlock {
  win::HDC device;
  int32_t metafile;
  uint32_t icon;
  int32_t embedding;  // 0 show values, 1 show source, 2 empty
};

// 0, 3 when the picture cannot be opened, or the first error of an item.
int pig_draw(const PigDrawRequest* request);
// With the standard drawers, placed at the rectangle's top-left.
int pig_draw_to_dc(win::HGLOBAL picture, int file, win::HDC device, int metafile, uint32_t icon,
                   int embedding, const win::RECT* placement);
// Fills the request's device, picture, file and position; without a clip
// callback the items are cut to the clip rectangle.
int pig_draw_clipped(win::HDC device, win::HGLOBAL picture, int file, const win::RECT* position,
                     const win::RECT* clip, PigDrawRequest* request);
// The placement moved into the frame's coordinates, clipped to the frame.
int pig_draw_clipped_offset(win::HDC device, win::HGLOBAL picture, int file, const win::RECT* frame,
                            const win::RECT* placement, PigDrawRequest* request);

// A bitmap block's bits (header, its own colour table, bits) with an
// optional whole 1-bit mask, drawn by mode as a picture's bitmap item is: 0
// or 4 when the device refuses it.
int pig_draw_dib(win::HDC device, const uint8_t* dib, const uint8_t* mask, const win::RECT* source,
                 const win::RECT* destination, uint8_t mode, win::COLORREF fill_fg, win::COLORREF fill_bg);

// The colour mode-3 shapes draw in; white at start.
win::COLORREF pig_set_background(win::COLORREF color);
win::COLORREF pig_background();
// Called when the device refuses a bitmap: frees some memory and answers
// whether it freed anything.
using PigRetryCallback = int (*)();
void pig_set_retry_callback(PigRetryCallback callback);

// Builds the shared drawing table ahead of the first drawing.
void pig_draw_tables_build();

// The state callbacks plus the drawing entries (text, OLE and media left
// empty).
void pig_standard_table(PigCallbackTable* table);

// Media element results and picture results, both ways.
int32_t pig_media_result(int32_t code);
int32_t pig_media_code(int32_t result);

enum : int32_t {
  PIG_ERR_MEDIA_8008 = 23,
  PIG_ERR_MEDIA_8009 = 24,
  PIG_ERR_MEDIA_8011 = 25,
  PIG_ERR_MEDIA_2 = 26,
};
