// The display-list picture format: opcodes, the 42-byte header, the item
// size table, the drawing state that items change, and the checks that a
// stored picture and each of its items are sound before anything reads them,
// and the turning of each item's fields between the two byte orders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/gfxutil.h"
#include "win/kernel.h"
#include "win/types.h"

// Opcodes of the items the system reads or writes.
enum : uint16_t {
  PIG_HEADER = 0,
  PIG_FILL_ON = 1,
  PIG_FILL_OFF = 2,
  PIG_RESERVED_3 = 3,
  PIG_MARK = 4,
  PIG_RESERVED_5 = 5,
  PIG_FILL_COLOR = 6,
  PIG_COMMENT = 7,
  PIG_RESERVED_8 = 8,
  PIG_FILL_PATTERN = 10,
  PIG_RESERVED_12 = 12,
  PIG_FILL_BACK_COLOR = 14,
  PIG_RESERVED_16 = 16,
  PIG_LINE_ON = 33,
  PIG_LINE_OFF = 34,
  PIG_PEN_SIZE = 35,
  PIG_LINE_COLOR = 38,
  PIG_RESERVED_40 = 40,
  PIG_LINE_PATTERN = 42,
  PIG_RESERVED_44 = 44,
  PIG_LINE_BACK_COLOR = 46,
  PIG_RESERVED_48 = 48,
  PIG_RESERVED_49 = 49,
  PIG_GROUP_BEGIN = 64,
  PIG_GROUP_END = 65,
  PIG_ATTR_B_ON = 66,
  PIG_ATTR_B_OFF = 67,
  PIG_ARROWS = 72,
  PIG_NO_ARROWS = 73,
  PIG_MODE = 80,
  PIG_ATTR_A = 81,
  PIG_RESERVED_82 = 82,
  PIG_COLOR_INDEX_MAP = 84,
  PIG_COLOR_TABLE = 86,
  PIG_BITMAP_RECORD = 96,
  PIG_BITMAP = 101,
  PIG_RECT = 113,
  PIG_LINE = 117,
  PIG_RESERVED_121 = 121,
  PIG_OVAL = 125,
  PIG_ROUND_RECT = 129,
  PIG_PIE = 133,
  PIG_ARC = 137,
  PIG_POLYGON = 141,
  PIG_RESERVED_145 = 145,
  PIG_TEXT = 152,
  PIG_OLE_OBJECT = 153,
  PIG_MEDIA = 154,
};

// Result codes of picture operations.
enum : int32_t {
  PIG_OK = 0,
  PIG_ERR_NONE = 2,          // no picture, bitmap or data given
  PIG_ERR_CONTEXT = 3,       // no context
  PIG_ERR_MEMORY = 4,        // out of memory, or a write into the buffer failed
  PIG_ERR_NOT_COPYABLE = 5,  // an item the copier refuses
  PIG_ERR_DAMAGED = 11,      // a damaged picture or item
  PIG_ERR_HIT = 13,
  PIG_ERR_RECORD = 15,  // a bitmap record could not be stored or fetched
};

constexpr int32_t PIG_HEADER_SIZE = 42;
// Opcodes above this are always length-framed for every player of the system.
constexpr int PIG_PLAY_LIMIT = 159;
// The record types of pictures and of their bitmaps.
constexpr int16_t PIG_RECORD_TYPE = 52;
constexpr int16_t PIG_BITMAP_RECORD_TYPE = 53;
// Bitmaps whose inline estimate is above this go into a record of their own
// when the picture belongs to a file.
constexpr uint32_t PIG_INLINE_LIMIT = 4096;
// Colour tables belong to bitmaps of up to 8 bits.
constexpr int32_t PIG_MAX_COLORS = 256;

// Fixed offsets of the header fields.
constexpr int PIG_HDR_SIGNATURE = 2;
constexpr int PIG_HDR_PLATFORM = 6;
constexpr int PIG_HDR_VERSION = 10;
constexpr int PIG_HDR_ITEM_COUNT = 14;
constexpr int PIG_HDR_DATA_SIZE = 18;
constexpr int PIG_HDR_RESERVED = 22;
constexpr int PIG_HDR_BOUNDS = 26;
constexpr int PIG_HDR_ORIGIN = 34;

// Heads of the variable items: the fixed part before the variable data.
constexpr int32_t PIG_COMMENT_HEAD = 8;
constexpr int32_t PIG_INDEX_MAP_HEAD = 14;
constexpr int32_t PIG_COLOR_TABLE_HEAD = 10;
constexpr int32_t PIG_BITMAP_RECORD_HEAD = 74;
constexpr int32_t PIG_BITMAP_HEAD = 58;
constexpr int32_t PIG_POLYGON_HEAD = 16;
constexpr int32_t PIG_TEXT_HEAD = 14;
constexpr int32_t PIG_OLE_HEAD = 14;
constexpr int32_t PIG_MEDIA_HEAD = 46;
constexpr int32_t PIG_MAX_POLYGON_POINTS = 32767;
// A text item's stored text record starts with a header of this size.
constexpr int32_t PIG_STORED_TEXT_HEADER = 76;

// The drawing state that items change while a picture plays: a ShapeStyle
// (mode 0 by default) and three fields of its own.
struct PigDrawState {
  ShapeStyle style;
  win::HGLOBAL color_table;  // a 40-byte bitmap header and room for at least 256 entries
  int16_t palette_indices;   // 1 once an index map turned the table into palette indices
  uint16_t changed;          // recording: one bit per style field (PIG_CHANGED_x)
};

// Changed-field bits of the pending state while recording.
enum : uint16_t {
  PIG_CHANGED_MODE = 0x0001,
  PIG_CHANGED_ATTR_A = 0x0002,
  PIG_CHANGED_ATTR_B = 0x0004,
  PIG_CHANGED_ARROWS = 0x0008,
  PIG_CHANGED_FILL_ON = 0x0010,
  PIG_CHANGED_FILL_FG = 0x0020,
  PIG_CHANGED_FILL_BG = 0x0040,
  PIG_CHANGED_FILL_PATTERN = 0x0080,
  PIG_CHANGED_LINE_ON = 0x0100,
  PIG_CHANGED_PEN_WIDTH = 0x0200,
  PIG_CHANGED_PEN_HEIGHT = 0x0400,
  PIG_CHANGED_LINE_COLOR = 0x0800,
  PIG_CHANGED_LINE_BG = 0x1000,
  PIG_CHANGED_LINE_PATTERN = 0x2000,
};

// Sets a state to its defaults: changed fields 0, no colour table.
void pig_state_init(PigDrawState* state);

// The item size table: above 0 the item's fixed size; 0 or below a
// length-framed item whose fixed head is the negated entry.
const int8_t* pig_item_sizes();

// 0 when the picture is valid, else 11 (also for a missing handle).
int pig_check(win::HGLOBAL picture);
// The same over bytes already in memory.
int pig_check_bytes(const uint8_t* data, size_t size);

// The header's bounds and origin rectangle widened to 32 bits; false and
// nothing written when the block is missing or not a valid picture. The
// file is ignored (the header says all).
bool pig_get_bounds(win::HGLOBAL picture, int file, win::RECT* out);
bool pig_get_recorded_bounds(win::HGLOBAL picture, int file, win::RECT* out);
// Stores a new origin rectangle, each edge cut to 16 bits; 0 when the block
// is missing or not a valid picture, else 1.
int pig_set_recorded_bounds(win::HGLOBAL picture, int file, const win::RECT* rect);

// The length of the item at `item`, which has `available` bytes up to the
// end of the picture, under the player's opcode limit; 11 when the item has
// no sound framing (a length field shorter than its head, or an end past
// `available`). `foreign`: the opcode and length field are big-endian.
int pig_item_length(const uint8_t* item, int32_t available, int limit, bool foreign, int32_t* length);
// Checks what a reader of the item trusts: counts of colour tables and index
// maps (at most 256), polygon points, the bitmap's mask and header offsets,
// its header and bits, a text item's record header, against the item's
// length. 0 or 11. The item must be
// native and its framing sound.
int pig_item_check(const uint8_t* item, int32_t length);

// Turns the item's own fields (all but its opcode and length field, which the
// walk turns) between the native and the other platform's order: 16- and
// 32-bit numbers reversed, every point and each half of every rectangle
// reversed as one 32-bit unit, bitmap headers field by field. Counts and
// offsets are read in native order. The data of text, OLE and media items
// is left to their own converters. 0, or 11 when a count or offset the
// conversion follows lies outside the item (the item is then left alone).
int pig_convert_item(uint8_t* item, int32_t length, bool from_foreign);

// The bytes a bitmap held in `size` bytes at `p` takes (header, colour table,
// bits), or 0 when the header is not sound or the bitmap does not fit.
uint32_t pig_dib_extent(const uint8_t* p, uint64_t size);
// Whether a 40-byte bitmap header is one a reader can trust: a known depth,
// a positive width, a height, at most 256 colours and, when compressed, an
// image size.
bool pig_dib_header_sound(const void* header);
// The bytes of a sound bitmap header's bits (rows for uncompressed bitmaps,
// the image size for compressed ones).
uint64_t pig_dib_bits_size(const void* header);

// Whether a bitmap record of `size` bytes at `p` can be read as a bitmap item
// names it: the image's 40-byte header at `image_at` is sound and its bits lie
// inside the record, and when the item has a mask, a whole bitmap (header,
// colour table, bits) lies before the image. Records come from files, so
// everything read must lie inside them.
bool pig_bitmap_record_sound(const uint8_t* p, uint64_t size, uint32_t image_at, bool has_mask);

// Little-endian rectangles and points of items (signed 16-bit each).
win::RECT pig_get_rect(const uint8_t* at);
void pig_put_rect(uint8_t* at, const win::RECT& r);
win::POINT pig_get_point(const uint8_t* at);
