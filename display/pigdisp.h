// Drawing stored pictures of running displays: each bitmap of a picture made
// once into device bitmaps at the size it is shown (image and mask), kept in
// the GDI object cache under the picture and the bitmap's ordinal, and
// blitted on every later draw; preparing a display without drawing within a
// byte budget; and a picture's silhouette.
#pragma once

#include <cstdint>

#include "display/pigdraw.h"
#include "store/record.h"
#include "win/gdi.h"

// Flags of a display request.
enum : uint16_t {
  PIG_DISPLAY_BUDGET = 0x0001,   // spend from *budget
  PIG_DISPLAY_CACHE = 0x0002,    // make and cache device bitmaps
  PIG_DISPLAY_PRELOAD = 0x0004,  // ask media elements to preload (preparing only)
};

// The budget did not cover the next record or device bitmap.
constexpr int32_t PIG_ERR_BUDGET = 20;
// A bitmap of up to 256 colours whose picture gave it no colour table.
constexpr int32_t PIG_ERR_NO_COLORS = 18;

struct PigDisplayRequest {
  RecordId picture;  // a stored picture record (type 52)
  win::HDC device;   // none: prepare only
  const win::POINT* position;
  PigClipCallback clip;
  PigSpareCallback spare_callback;
  int32_t spare_value;
  PigCallback text_drawer;
  PigCallback ole_drawer;
  PigCallback media_drawer;
  intptr_t clip_value;  // handed to the clip callback and the drawers
  uint16_t flags;
  uint32_t* media_owner;
  // With PIG_DISPLAY_BUDGET: the bytes the call may still spend, written
  // back with what is left.
  int32_t* budget;
  // Used when there is no clip callback (the clipped forms).
  const win::RECT* clip_rect;
};

// 0, 4, 15, 18, 20 or an item's error; the device's window origin is kept.
int pig_draw_display(const PigDisplayRequest* request);
int pig_draw_display_clipped(win::HDC device, RecordId picture, const win::RECT* position,
                             const win::RECT* clip, PigDisplayRequest* request);
int pig_draw_display_clipped_offset(win::HDC device, RecordId picture, const win::RECT* frame,
                                    const win::RECT* placement, PigDisplayRequest* request);
// Drops the cached device bitmaps of a picture (when it changed).
void pig_display_forget(RecordId picture);
// Lets cached device bitmaps go when memory runs short: those whose objects
// can no longer be selected, else the least recently used one; 1 when any
// went, so that the caller tries again.
int pig_display_release_cached();

// Everything the picture draws, inverted, with the device's window origin
// moved by (-dx, -dy): the walk's result.
int pig_draw_silhouette(win::HDC device, win::HGLOBAL picture, int file, uint32_t owner, int32_t dx,
                        int32_t dy);

// Builds the display and silhouette tables (at start-up).
void pig_display_tables_build();
