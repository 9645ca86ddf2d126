// Picture recording: the context of a picture being recorded or read, the
// cheap setters of the pending drawing state, one recording operation per
// shape, bitmap, text, OLE object and media element, and the state items
// written in front of a drawing item only where its value really changed.
#pragma once

#include <cstdint>

#include "display/dib.h"
#include "display/pigfmt.h"
#include "frame/flexmem.h"
#include "win/gdi.h"

struct PigContext;
// The comment callback of a drawing request: the context and the comment item.
using PigCommentCallback = int32_t (*)(PigContext* context, const uint8_t* item);

// The context of one picture being recorded or read. Callers embed it at the
// start of larger records and reach those from the context's address.
struct PigContext {
  int32_t reading;             // 0 recording, 1 reading
  win::HGLOBAL picture;        // read, or finished by pig_close
  uint8_t* data;               // the locked picture while reading
  int32_t file;                // record-file slot of the picture; 0 none
  const uint8_t* item;         // while playing: the item handed to a callback
  FlexBuffer buffer;           // recording: the bytes so far
  PigDrawState* emitted;       // recording: the state the items so far leave
  PigDrawState* pending;       // the state the next drawing item sees / the items set
  PigCommentCallback comment;  // drawing only
  uint32_t reserved;           // written to header offset 22
  win::RECT bounds;            // recording: union of the items; reading: the header's
  int32_t item_count;          // header included
  int32_t items_played;
  int32_t data_size;      // reading: the header's; recording: the first room
  int32_t position;       // reading: the current item's offset; recording: running size
  win::HPALETTE palette;  // used for colour index maps; may be none
  uint32_t palette_id;    // its hash, written into index maps
  // Beyond the stored layout: while reading, the bytes the block really holds
  // and the current item's length, so callbacks never look past either.
  int32_t block_size;
  int32_t item_length;
  int32_t failed;  // recording: a write has failed
};

// A finished or closed picture and its record-file slot.
struct PigPicture {
  win::HGLOBAL picture;
  int32_t file;
};

// ---- Opening and closing ----
// 0, or 4 when the header placeholder cannot be written. The caller sets the
// two state pointers before the first drawing operation.
int pig_open_writer(int file, PigContext* context, uint32_t first_room, uint32_t grow_step);
void pig_set_palette(PigContext* context, win::HPALETTE palette, uint32_t identity);
// A recording: the finished picture, or none when any write failed. A
// reading context: unlocks the picture and hands it back.
PigPicture pig_close(PigContext* context);

// ---- State setters: 3 without a context, else 0; nothing is written yet ----
int pig_set_mode(PigContext* c, uint8_t mode);
int pig_set_attr_a(PigContext* c, uint8_t value);
int pig_set_attr_b_on(PigContext* c);
int pig_set_attr_b_off(PigContext* c);
int pig_set_arrows(PigContext* c, uint8_t arrows);
int pig_clear_arrows(PigContext* c);
int pig_set_fill_on(PigContext* c);
int pig_set_fill_off(PigContext* c);
int pig_set_fill_color(PigContext* c, uint32_t color);
int pig_set_fill_back_color(PigContext* c, uint32_t color);
int pig_set_fill_pattern(PigContext* c, const uint8_t pattern[8]);
int pig_set_line_on(PigContext* c);
int pig_set_line_off(PigContext* c);
int pig_set_pen_size(PigContext* c, int32_t width, int32_t height);
int pig_set_line_color(PigContext* c, uint32_t color);
int pig_set_line_back_color(PigContext* c, uint32_t color);
int pig_set_line_pattern(PigContext* c, const uint8_t pattern[8]);

// Writes the state items the next drawing item needs: 0, 3 or 4.
int pig_flush_state(PigContext* c);

// ---- Drawing operations (coordinates are cut to signed 16 bits) ----
int pig_record_rect(PigContext* c, const win::RECT* r);
int pig_record_line(PigContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int pig_record_oval(PigContext* c, const win::RECT* r);
int pig_record_round_rect(PigContext* c, const win::RECT* r, int32_t corner_w, int32_t corner_h);
int pig_record_arc(PigContext* c, const win::RECT* r, int32_t sx, int32_t sy, int32_t ex, int32_t ey);
int pig_record_pie(PigContext* c, const win::RECT* r, int32_t sx, int32_t sy, int32_t ex, int32_t ey);
// 2 when the count is below 0 or above 32767, or points are missing.
int pig_record_polygon(PigContext* c, const win::RECT* bounds, int32_t n, const win::POINT* points);
// A stored text record of `size` bytes; 2 when it is too short to hold its
// header.
int pig_record_text(PigContext* c, const win::RECT* r, const void* text, uint32_t size);
int pig_record_item(PigContext* c, const win::RECT* r, win::HGLOBAL text, uint32_t size);
int pig_record_ole(PigContext* c, const win::RECT* r, const void* data, uint32_t size);
int pig_record_media(PigContext* c, const win::RECT* r, int16_t kind, const win::RECT* source,
                     const void* data, uint32_t size);
// Colour items and the bitmap, inline or in a record of its own. 2 when the
// bitmap (or a given mask) is missing or not a sound bitmap block.
int pig_record_bitmap(PigContext* c, win::HGLOBAL bitmap, win::HGLOBAL mask, const win::RECT* src,
                      const win::RECT* dst);

// ---- Items without state or bounds ----
int pig_record_mark(PigContext* c);
int pig_group_begin(PigContext* c);
int pig_group_end(PigContext* c);
int pig_record_comment(PigContext* c, uint32_t size, uint16_t kind, const void* data);
int pig_record_color_table(PigContext* c, uint32_t byte_size, int32_t count, const void* entries);
int pig_record_index_map(PigContext* c, int32_t count, uint32_t identity, const uint8_t* indices);

// ---- Bitmap steps ----
int pig_record_bitmap_inline(PigContext* c, win::HGLOBAL bitmap, win::HGLOBAL mask, const win::RECT* src,
                             const win::RECT* dst);
int pig_record_bitmap_in_record(PigContext* c, win::HGLOBAL bitmap, win::HGLOBAL mask, win::HGLOBAL reduced,
                                const win::RECT* src, const win::RECT* dst, const win::RECT* reduced_rect);
// A new block holding the mask (or nothing), the header with the colour-count
// rule applied, and `bits_size` bytes of bits; none when out of memory.
win::HGLOBAL pig_build_bitmap_record(const DibHeader* header, const void* bits, uint32_t bits_size,
                                     const void* mask, uint32_t mask_size);
// The bitmap parts as the item writers take them: a 40-byte header and its
// bits, and optional whole 1-bit bitmaps (mask, inline reduced mask).
struct PigBitmapParts {
  const DibHeader* header;
  const void* bits;
  uint32_t bits_size;
  const void* mask;  // none: no mask
  uint32_t mask_size;
  const void* inline_bitmap;  // PIG_BITMAP_RECORD only
  uint32_t inline_size;
};
// Records a bitmap-record item of a picture of the same file as it stands,
// naming the same bitmap record (no new record is made).
int pig_record_bitmap_record_as_is(PigContext* c, const uint8_t* item, uint32_t length);
// store 1: the record block is built and stored in the context's file; 0:
// the item names record 0 and the caller provides the record.
int pig_write_bitmap_record_item(int store, PigContext* c, const PigBitmapParts* parts, const win::RECT* src,
                                 const win::RECT* dst, const win::RECT* third);
int pig_write_bitmap_item(PigContext* c, const PigBitmapParts* parts, const win::RECT* src,
                          const win::RECT* dst);
uint32_t pig_bitmap_inline_estimate(const DibHeader* header, uint8_t mode);
