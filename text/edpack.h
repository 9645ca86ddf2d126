// The stored text record: a text object packed into one flat block (a
// 76-byte header, then runs, lines, ranges, styles and text), unpacked into
// a new object or into an existing one at its caret, turned between the
// byte orders, and read or walked in place without unpacking.
#pragma once

#include <cstdint>
#include <vector>

#include "store/ref.h"
#include "text/ed.h"
#include "win/gdi.h"
#include "win/types.h"

constexpr uint32_t ED_STORED_HEADER = 76;
constexpr uint32_t ED_STORED_VERSION = 10;
constexpr uint32_t ED_STORED_VERSION_9 = 9;
constexpr uint8_t ED_STORED_ASCII = 0x01;            // flag: no byte above 127
constexpr uint8_t ED_STORED_FOREIGN_METRICS = 0x02;  // flag

// Results of the checks and conversions.
constexpr int ED_STORED_OK = 0;
constexpr int ED_STORED_MEMORY = 4;
constexpr int ED_STORED_DAMAGED = 11;

// ---- Packing ----

// Packs start..end (clamped) of the object into a new record; the clipboard
// form also carries the styles used and leaves links out. Null when memory
// fails.
win::HGLOBAL ed_pack_range(TextHandle object, int start, int end, int clipboard, uint32_t* size);
// The same with the platform byte set by ed_set_pack_platform (1 when never
// set).
win::HGLOBAL ed_pack_range_platform(TextHandle object, int start, int end, int clipboard, uint32_t* size);
void ed_set_pack_platform(int platform);

// ---- Unpacking ----

// 0 when a record of `size` bytes is sound: a version this program reads,
// sections that fit inside the record, positions inside the text, runs and
// lines in ascending order; else ED_STORED_DAMAGED.
int ed_stored_check(const void* record, uint32_t size);

// A new object made from the record (its window set), or null when the
// record is damaged or memory fails.
TextHandle ed_unpack(win::HGLOBAL record, int file, win::HWND window);
TextHandle ed_unpack_ptr(const void* record, uint32_t size, int file, win::HWND window);
// With *object null, makes a new object and stores it there; else inserts
// the record's text and styles at the object's selection start. 1, or 0
// with nothing made or changed.
int ed_unpack_into(const void* record, uint32_t size, TextHandle* object, int file);

// ---- In place ----

// Turns a record between the byte orders (from_foreign: into this order).
// The header always; the sections of a version-10 record without a style
// section when they fit inside it. ED_STORED_OK, or ED_STORED_DAMAGED when
// the header is short or its sections do not fit (they are then left alone).
int ed_stored_convert_order(void* record, uint32_t size, int from_foreign);
// The text section and its length (a version-9 record upgraded first); null
// when the record is damaged.
const char* ed_stored_text(void* record, uint32_t size, int* length);
// The bytes of the ranges section (a version-9 record upgraded first): 0
// when the text has no styles, links or embedded expressions over it; -1
// when the record is damaged.
int ed_stored_ranges_size(void* record, uint32_t size);
// A version-9 record becomes version 10 of platform 1, with the no-high-byte
// flag when the character map is loaded; other versions are left alone.
void ed_stored_upgrade_v9(void* record, uint32_t size);
// Visits the style references of the runs and style ranges (kind 4, the
// whole file, the style as sub-id) and the links (kind 1, the file and the
// link's value); what the visitor changes is written back and sets bit 0 of
// *changed. 0 when the visitor stopped the walk, else 1 (also for a damaged
// record, which holds no reference that can be trusted).
int ed_stored_walk_refs(void* record, uint32_t size, int file, RefVisit visit, void* user, int* changed);
// The styles the record's style ranges name, one per range in the order
// stored (the runs' styles, made from them for a layout, are left out): 1,
// or 0 when the record is damaged.
int ed_stored_range_styles(const void* record, uint32_t size, std::vector<int16_t>* out);

// The frame of a stored text record as its header gives it.
struct StoredTextFrame {
  win::RECT layout;  // the layout rectangle
  int16_t border;
  int16_t scroll_adjust;  // the scroll state's view adjustment
  int16_t has_scroll;     // 1 when the object has a scroll state
};
// Reads the frame: 1, or 0 when the record is too short to hold its header.
int ed_stored_frame(const void* record, uint32_t size, StoredTextFrame* out);

// Draws a record laid out on the device, clipped to r, in the file of the
// icon: 0, ED_STORED_DAMAGED, or ED_STORED_MEMORY.
int ed_stored_draw(win::HDC device, const void* record, uint32_t size, const win::RECT* r, uint32_t icon,
                   int embedding);
// A copy of a record with its drawing mode and smoothing changed (each when
// its flag is set): 0 with the copy and its size, or null there when the
// record already had both; ED_STORED_DAMAGED or ED_STORED_MEMORY.
int ed_stored_change_draw(const void* record, uint32_t size, int set_mode, int mode, int set_smoothing,
                          int smoothing, win::HGLOBAL* out, uint32_t* out_size);
// Gives the icon properties the rewriting of stored text records and the
// reference walk the references inside an entry field's record (start-up of
// the text objects).
void ed_stored_install_hooks();
