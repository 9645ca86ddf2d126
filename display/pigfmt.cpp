// The display-list picture format: the state defaults, the item size table,
// the header check and accessors, the framing and content checks of items
// read from files, the clipboard and the other byte order, and each item's
// fields turned between the two orders.
#include "display/pigfmt.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "display/dib.h"
#include "frame/le.h"
#include "frame/mem32_w.h"

// Defines how the bytes of a picture are framed, checked and turned between byte orders. The size
// table drives pig_item_length, which finds where an item ends; pig_item_check then tests the
// counts and offsets inside that length, and relies on the length having been accepted first.
// pig_convert_item turns an item's fields in place and makes its own length checks. The bitmap
// helpers serve the item check and can also judge a bitmap outside an item. The header accessors
// lock the picture, check its header, and read or write one rectangle.
void pig_state_init(PigDrawState* s) {
  *s = PigDrawState{};
  // The clear above drops a colour table handle without freeing it, so a state in use must have
  // its table freed first. The shape defaults come before the mode, which is then forced to 0.
  gfx_shape_init(&s->style);
  s->style.mode = 0;
}

namespace {

struct SizeEntry {
  uint16_t opcode;
  // The sign tells the two kinds apart: 10 is a whole item of 10 bytes, -10 an item with a length
  // field whose head takes 10. An int8_t holds no more than 127; the longest size listed is 74.
  int8_t size;
};

// Fixed sizes (above 0) and heads of variable items (negated); every opcode
// not listed is a variable item without a head.
constexpr SizeEntry kSizes[] = {
    {PIG_HEADER, 42},
    {PIG_FILL_ON, 2},
    {PIG_FILL_OFF, 2},
    {PIG_RESERVED_3, 6},
    {PIG_MARK, 2},
    {PIG_RESERVED_5, -6},
    {PIG_FILL_COLOR, 8},
    {PIG_COMMENT, -8},
    {PIG_FILL_PATTERN, 10},
    {PIG_RESERVED_12, -7},
    {PIG_FILL_BACK_COLOR, 8},
    {PIG_RESERVED_16, 2},
    {PIG_LINE_ON, 2},
    {PIG_LINE_OFF, 2},
    {PIG_PEN_SIZE, 6},
    {PIG_LINE_COLOR, 8},
    {PIG_LINE_PATTERN, 10},
    {PIG_RESERVED_44, -7},
    {PIG_LINE_BACK_COLOR, 8},
    {PIG_RESERVED_48, 2},
    {PIG_RESERVED_49, 2},
    {PIG_GROUP_BEGIN, 2},
    {PIG_GROUP_END, 2},
    {PIG_ATTR_B_ON, 2},
    {PIG_ATTR_B_OFF, 2},
    {PIG_ARROWS, 4},
    {PIG_NO_ARROWS, 2},
    {PIG_MODE, 4},
    {PIG_ATTR_A, 4},
    {PIG_RESERVED_82, 2},
    {PIG_COLOR_INDEX_MAP, -14},
    {PIG_COLOR_TABLE, -10},
    {PIG_BITMAP_RECORD, -74},
    {PIG_BITMAP, -58},
    {PIG_RECT, 10},
    {PIG_LINE, 10},
    {PIG_RESERVED_121, 10},
    {PIG_OVAL, 10},
    {PIG_ROUND_RECT, 14},
    {PIG_PIE, 18},
    {PIG_ARC, 18},
    {PIG_POLYGON, -16},
    {PIG_TEXT, -14},
    {PIG_OLE_OBJECT, -14},
    {PIG_MEDIA, -46},
};

// An entry left at 0 means a variable item with no known head, which must still hold its opcode
// and length field.
struct SizeTable {
  int8_t entry[256] = {};
  SizeTable() {
    for (const SizeEntry& e : kSizes) entry[e.opcode] = e.size;
  }
};

uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

bool header_is_valid(const uint8_t* p, size_t size) {
  // Tested first, because every later read assumes a whole header.
  if (size < static_cast<size_t>(PIG_HEADER_SIZE)) return false;
  if (le_get16(p) != PIG_HEADER) return false;
  // Four bytes are compared, so the zero behind the three letters must be there as well.
  if (std::memcmp(p + PIG_HDR_SIGNATURE, "PIG", 4) != 0) return false;
  if (std::memcmp(p + PIG_HDR_PLATFORM, "WIN", 4) != 0 && std::memcmp(p + PIG_HDR_PLATFORM, "MAC", 4) != 0)
    return false;
  // The header counts as an item, so 1 is the smallest count a picture can have.
  if (le_get32s(p + PIG_HDR_ITEM_COUNT) <= 0) return false;
  int32_t data_size = le_get32s(p + PIG_HDR_DATA_SIZE);
  // A picture that claims more bytes than its block holds would be read past
  // its end.
  return data_size >= PIG_HEADER_SIZE && static_cast<size_t>(data_size) <= size;
}

// The header accessors read and write only the header of a valid picture.
bool header_rect(win::HGLOBAL picture, int offset, win::RECT* out) {
  if (!picture || !out) return false;
  const uint32_t size = mem_get_size(picture);
  const auto* p = static_cast<const uint8_t*>(mem_lock(picture));
  if (!p) return false;
  const bool valid = header_is_valid(p, size);
  // The caller's rectangle is left as it was when the header is not valid.
  if (valid) *out = pig_get_rect(p + offset);
  mem_unlock(picture);
  return valid;
}

}  // namespace

// Built on the first call and kept for the program's life. Callers must test that the opcode is at
// most 255 before indexing.
const int8_t* pig_item_sizes() {
  static const SizeTable table;
  return table.entry;
}

int pig_check_bytes(const uint8_t* data, size_t size) {
  return data && header_is_valid(data, size) ? PIG_OK : PIG_ERR_DAMAGED;
}

int pig_check(win::HGLOBAL picture) {
  if (!picture) return PIG_ERR_DAMAGED;
  uint32_t size = mem_get_size(picture);
  const auto* p = static_cast<const uint8_t*>(mem_lock(picture));
  if (!p) return PIG_ERR_DAMAGED;
  int r = pig_check_bytes(p, size);
  mem_unlock(picture);
  return r;
}

bool pig_get_bounds(win::HGLOBAL picture, int, win::RECT* out) {
  return header_rect(picture, PIG_HDR_BOUNDS, out);
}

bool pig_get_recorded_bounds(win::HGLOBAL picture, int, win::RECT* out) {
  return header_rect(picture, PIG_HDR_ORIGIN, out);
}

// Writes straight into the caller's block, and only behind a valid header. Returns 1 when the
// rectangle was stored, otherwise 0.
int pig_set_recorded_bounds(win::HGLOBAL picture, int, const win::RECT* rect) {
  if (!picture || !rect) return 0;
  const uint32_t size = mem_get_size(picture);
  auto* p = static_cast<uint8_t*>(mem_lock(picture));
  if (!p) return 0;
  const bool valid = header_is_valid(p, size);
  if (valid) pig_put_rect(p + PIG_HDR_ORIGIN, *rect);
  mem_unlock(picture);
  return valid ? 1 : 0;
}

// Coordinates are signed 16-bit values in the order left, top, right, bottom; FFFF reads as -1.
win::RECT pig_get_rect(const uint8_t* at) {
  return win::RECT{le_get16s(at), le_get16s(at + 2), le_get16s(at + 4), le_get16s(at + 6)};
}

// Only the low 16 bits are kept. Values from -32768 to 32767 read back unchanged, but 40000 comes
// back as -25536.
void pig_put_rect(uint8_t* at, const win::RECT& r) {
  le_put16(at, static_cast<uint16_t>(r.left));
  le_put16(at + 2, static_cast<uint16_t>(r.top));
  le_put16(at + 4, static_cast<uint16_t>(r.right));
  le_put16(at + 6, static_cast<uint16_t>(r.bottom));
}

win::POINT pig_get_point(const uint8_t* at) {
  return win::POINT{le_get16s(at), le_get16s(at + 2)};
}

// Gives the item's full length, opcode included, and writes it only on success. Fixed items take
// it from the table, others from the field behind the opcode. An opcode above the limit is read as
// variable even when the table lists a fixed size for it.
int pig_item_length(const uint8_t* item, int32_t available, int limit, bool foreign, int32_t* length) {
  if (available < 2) return PIG_ERR_DAMAGED;
  uint16_t opcode = le_get16(item);
  if (foreign) opcode = static_cast<uint16_t>(opcode >> 8 | opcode << 8);
  int32_t size = opcode <= 255 ? pig_item_sizes()[opcode] : 0;
  int64_t len;
  if (opcode <= limit && size > 0) {
    len = size;
  } else {
    if (available < 6) return PIG_ERR_DAMAGED;
    uint32_t raw = le_get32(item + 2);
    // A raw length of 0x80000000 or more becomes negative here and fails the minimum test below.
    len = static_cast<int32_t>(foreign ? swap32(raw) : raw);
    // A length shorter than the opcode and the length field itself would
    // never move the walk on; one shorter than the item's head would let a
    // reader of the head run past the item.
    int32_t head = opcode <= limit ? -size : 0;
    // For a bitmap item, whose head is 58 bytes, a stored length of 50 is refused although it is
    // above 6.
    if (len < 6 || len < head) return PIG_ERR_DAMAGED;
  }
  if (len > available) return PIG_ERR_DAMAGED;
  *length = static_cast<int32_t>(len);
  return PIG_OK;
}

// The header is copied out because it may lie at any byte offset inside an item. The result is
// 64-bit, so callers can compare it with the space they have before narrowing it.
uint64_t pig_dib_bits_size(const void* header) {
  DibHeader h;
  std::memcpy(&h, header, sizeof h);
  // Code 3 is bit-field masks for deep bitmaps but the packed run-length
  // form for 1-bit ones, whose size only the image size gives.
  const bool packed_mono = h.bit_count == 1 && h.compression == DIB_MASK_1BIT_RLE4;
  if (h.compression == DIB_RGB || (h.compression == DIB_BITFIELDS && !packed_mono)) {
    // A negative height counts the same rows: -5 gives 5. It is widened before the sign changes,
    // so even the lowest 32-bit value does not overflow.
    uint64_t rows = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
    return static_cast<uint64_t>(dib_row_bytes(h.width, h.bit_count)) * rows;
  }
  return h.image_size;
}

namespace {

// A header of a bitmap the drawing layer can take: one plane is not
// required (old writers left it 0), but the depth, the size and the colour
// count must be what a reader can trust.
bool dib_header_sound(const DibHeader& h) {
  // A height of -2^31 has no positive row count.
  if (h.size < sizeof(DibHeader) || h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
  switch (h.bit_count) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  if (h.colors_used > static_cast<uint32_t>(PIG_MAX_COLORS)) return false;
  // A 1-bit bitmap may list at most 2 colours and a 4-bit one at most 16. Deeper bitmaps are held
  // only to the general limit above.
  if (h.bit_count <= 8 && h.colors_used > (1u << h.bit_count)) return false;
  // Follows the same split as pig_dib_bits_size: where that returns the image size field, the
  // field must not be 0, or the bits would pass as empty.
  bool compressed = h.compression != DIB_RGB && (h.compression != DIB_BITFIELDS ||
                                                 (h.bit_count == 1 && h.compression == DIB_MASK_1BIT_RLE4));
  return !compressed || h.image_size > 0;
}

}  // namespace

bool pig_dib_header_sound(const void* header) {
  DibHeader h;
  std::memcpy(&h, header, sizeof h);
  return dib_header_sound(h);
}

// The image header must be exactly 40 bytes with its bits right behind it, and a mask must fit in
// the bytes before it. With image_at 72 and 128 bytes of bits, the record needs 72 + 40 + 128 =
// 240 bytes. The tests run in order, so the header is read only once it is known to lie inside the
// record.
bool pig_bitmap_record_sound(const uint8_t* p, uint64_t size, uint32_t image_at, bool has_mask) {
  return p && uint64_t{image_at} + sizeof(DibHeader) <= size && pig_dib_header_sound(p + image_at) &&
         le_get32(p + image_at) == 40 &&
         uint64_t{image_at} + sizeof(DibHeader) + pig_dib_bits_size(p + image_at) <= size &&
         (!has_mask || (image_at > 0 && pig_dib_extent(p, image_at) != 0));
}

// Returns the bytes taken by header, colour table and bits together: 40 + 8 + 32 gives 80. The
// answer is 0 when the header is unsound or the total exceeds the size, and no sound bitmap yields
// 0.
uint32_t pig_dib_extent(const uint8_t* p, uint64_t size) {
  if (size < sizeof(DibHeader)) return 0;
  DibHeader h;
  std::memcpy(&h, p, sizeof h);
  if (!dib_header_sound(h)) return 0;
  uint64_t total = static_cast<uint64_t>(h.size) + dib_color_table_size(&h) + pig_dib_bits_size(&h);
  return total <= size ? static_cast<uint32_t>(total) : 0;
}

// Expects an item in native order whose length pig_item_length has accepted, so the fields of the
// head can be read without further tests.
int pig_item_check(const uint8_t* item, int32_t length) {
  const uint16_t opcode = le_get16(item);
  // Sums are made in 64 bits, so a huge count cannot wrap round to a small end.
  auto fits = [length](int64_t end) { return end <= length; };
  switch (opcode) {
    case PIG_COLOR_INDEX_MAP: {
      int32_t n = le_get32s(item + 6);
      return n >= 0 && n <= PIG_MAX_COLORS && fits(PIG_INDEX_MAP_HEAD + int64_t{n}) ? PIG_OK
                                                                                    : PIG_ERR_DAMAGED;
    }
    case PIG_COLOR_TABLE: {
      int32_t n = le_get32s(item + 6);
      // Each colour takes 4 bytes behind the 10-byte head, so 256 colours need 1034 bytes.
      return n >= 0 && n <= PIG_MAX_COLORS && fits(PIG_COLOR_TABLE_HEAD + 4 * int64_t{n}) ? PIG_OK
                                                                                          : PIG_ERR_DAMAGED;
    }
    case PIG_POLYGON: {
      int16_t n = le_get16s(item + 14);
      // A triangle needs 16 + 3 * 4 = 28 bytes. A polygon with no points passes.
      return n >= 0 && fits(PIG_POLYGON_HEAD + 4 * int64_t{n}) ? PIG_OK : PIG_ERR_DAMAGED;
    }
    case PIG_BITMAP: {
      int32_t m = le_get32s(item + 6);
      int32_t mask_offset = le_get32s(item + 30);
      int32_t header_offset = le_get32s(item + 34);
      // The header offset counts from byte 38 of the item, and m is the number of bytes between
      // the head and the header. With m = 72 the offset must be 92, and 38 + 92 = 58 + 72 = 130.
      if (m < 0 || header_offset != int64_t{m} + 20 || (mask_offset != 0 && mask_offset != 24)) break;
      int64_t header = PIG_BITMAP_HEAD + int64_t{m};
      if (!fits(header + 40)) break;
      DibHeader h;
      std::memcpy(&h, item + header, sizeof h);
      // The bits sit right behind a 40-byte header.
      if (h.size != sizeof(DibHeader) || !dib_header_sound(h)) break;
      if (!fits(header + 40 + static_cast<int64_t>(pig_dib_bits_size(&h)))) break;
      if (mask_offset != 0) {
        // The mask must end within the m bytes before the image header and be 1 bit deep. With m =
        // 0 it has no room and the item is refused.
        uint32_t mask = pig_dib_extent(item + PIG_BITMAP_HEAD, static_cast<uint64_t>(m));
        if (!mask || le_get16(item + PIG_BITMAP_HEAD + 14) != 1) break;
      }
      return PIG_OK;
    }
    case PIG_BITMAP_RECORD: {
      int32_t m = le_get32s(item + 6);
      int32_t mask_offset = le_get32s(item + 42);
      int32_t header_offset = le_get32s(item + 46);
      int32_t inline_offset = le_get32s(item + 50);
      // These offsets are compared with each other, not with this item's length. A mask offset of
      // 0 means a mask at the start, so bytes must precede the header; -1 means none.
      if (m < 0 || header_offset != m || (mask_offset != 0 && mask_offset != -1)) break;
      if (mask_offset == 0 && m == 0) break;
      if (inline_offset != 0) {
        if (inline_offset != 20) break;
        // The subtraction cannot go below 0, because the accepted length covers the head.
        uint32_t n = pig_dib_extent(item + PIG_BITMAP_RECORD_HEAD, length - PIG_BITMAP_RECORD_HEAD);
        if (!n || le_get16(item + PIG_BITMAP_RECORD_HEAD + 14) != 1) break;
      }
      return PIG_OK;
    }
    case PIG_TEXT:
      // Nothing can read a stored text record shorter than its header.
      return fits(PIG_TEXT_HEAD + PIG_STORED_TEXT_HEADER) ? PIG_OK : PIG_ERR_DAMAGED;
    // Only the head or fixed size is assured for these items. A callback that reads further into a
    // variable one must test the context's item length itself.
    default:
      return PIG_OK;
  }
  return PIG_ERR_DAMAGED;
}

namespace {

void rev16(uint8_t* at) {
  std::swap(at[0], at[1]);
}

void rev32(uint8_t* at) {
  std::swap(at[0], at[3]);
  std::swap(at[1], at[2]);
}

// Reversing four bytes at once also exchanges the two 16-bit values in them. Bytes 00 10 00 20
// (hex) become 20 00 10 00, so a pair stored top first in the other order ends up left first here.
void rev_rect(uint8_t* at) {
  rev32(at);
  rev32(at + 4);
}

// Bytes 12 and 14 hold the two 16-bit fields; everything else in the 40 bytes is 32-bit. The
// colour table and bits are not touched.
void rev_dib_header(uint8_t* at) {
  for (int off : {0, 4, 8, 16, 20, 24, 28, 32, 36}) rev32(at + off);
  rev16(at + 12);
  rev16(at + 14);
}

// Reads a 32-bit field in native order without turning it.
int32_t peek32(const uint8_t* at, bool from_foreign) {
  uint32_t v = le_get32(at);
  return static_cast<int32_t>(from_foreign ? swap32(v) : v);
}

int16_t peek16(const uint8_t* at, bool from_foreign) {
  uint16_t v = le_get16(at);
  return static_cast<int16_t>(from_foreign ? static_cast<uint16_t>(v >> 8 | v << 8) : v);
}

}  // namespace

// The opcode must be in native order on entry; it and the length field are the walk's to turn.
// Reversing is its own inverse, so the same steps serve both directions, and `from_foreign`
// matters only for values that must be read before they are turned.
int pig_convert_item(uint8_t* it, int32_t length, bool from_foreign) {
  const uint16_t opcode = le_get16(it);
  auto has = [length](int64_t end) { return end <= length; };
  // Every check comes before the first field is turned, so a damaged item is
  // left as it was.
  switch (opcode) {
    case PIG_HEADER:
      if (!has(PIG_HEADER_SIZE)) return PIG_ERR_DAMAGED;
      rev32(it + PIG_HDR_ITEM_COUNT);
      rev32(it + PIG_HDR_DATA_SIZE);
      rev_rect(it + PIG_HDR_BOUNDS);
      rev_rect(it + PIG_HDR_ORIGIN);
      return PIG_OK;
    case PIG_COMMENT:
      if (!has(8)) return PIG_ERR_DAMAGED;
      rev16(it + 6);
      return PIG_OK;
    case PIG_PEN_SIZE:
      if (!has(6)) return PIG_ERR_DAMAGED;
      rev16(it + 2);
      rev16(it + 4);
      return PIG_OK;
    case PIG_COLOR_INDEX_MAP:
      if (!has(14)) return PIG_ERR_DAMAGED;
      rev32(it + 6);
      rev32(it + 10);
      return PIG_OK;
    case PIG_COLOR_TABLE:
      if (!has(10)) return PIG_ERR_DAMAGED;
      // Only the count is turned; the colours are single bytes and keep their order.
      rev32(it + 6);
      return PIG_OK;
    case PIG_BITMAP_RECORD: {
      if (!has(PIG_BITMAP_RECORD_HEAD)) return PIG_ERR_DAMAGED;
      bool with_inline = peek32(it + 50, from_foreign) != 0;
      if (with_inline && !has(PIG_BITMAP_RECORD_HEAD + 40)) return PIG_ERR_DAMAGED;
      rev32(it + 6);
      rev32(it + 10);
      rev_rect(it + 14);
      rev_rect(it + 22);
      rev_rect(it + 30);
      rev16(it + 38);
      rev16(it + 40);
      rev32(it + 42);
      rev32(it + 46);
      rev32(it + 50);
      if (with_inline) rev_dib_header(it + PIG_BITMAP_RECORD_HEAD);
      return PIG_OK;
    }
    case PIG_BITMAP: {
      if (!has(PIG_BITMAP_HEAD)) return PIG_ERR_DAMAGED;
      int32_t mask_offset = peek32(it + 30, from_foreign);
      // Same base as in pig_item_check: a stored offset of 92 puts the header at byte 130. It is
      // kept in a local, so turning the offset field later does not disturb it.
      int64_t header = 38 + int64_t{peek32(it + 34, from_foreign)};
      // A header starting before byte 58 would overlap the head's own fields, and those would be
      // turned twice.
      if (header < PIG_BITMAP_HEAD || !has(header + 40)) return PIG_ERR_DAMAGED;
      // A mask lies before the bitmap's header: headers that overlap would
      // be turned twice over.
      if (mask_offset != 0 && header < PIG_BITMAP_HEAD + 40) return PIG_ERR_DAMAGED;
      rev32(it + 6);
      rev_rect(it + 10);
      rev_rect(it + 18);
      rev16(it + 26);
      rev16(it + 28);
      rev32(it + 30);
      rev32(it + 34);
      rev_dib_header(it + header);
      if (mask_offset != 0) rev_dib_header(it + PIG_BITMAP_HEAD);
      return PIG_OK;
    }
    case PIG_RECT:
    case PIG_OVAL:
      if (!has(10)) return PIG_ERR_DAMAGED;
      rev_rect(it + 2);
      return PIG_OK;
    case PIG_LINE:
      if (!has(10)) return PIG_ERR_DAMAGED;
      // Each end point is turned as one 32-bit unit, which exchanges its two coordinates just as
      // rev_rect does.
      rev32(it + 2);
      rev32(it + 6);
      return PIG_OK;
    case PIG_ROUND_RECT:
      if (!has(14)) return PIG_ERR_DAMAGED;
      rev_rect(it + 2);
      // Unlike points, these two values are turned one by one and keep their places.
      rev16(it + 10);
      rev16(it + 12);
      return PIG_OK;
    case PIG_ARC:
    case PIG_PIE:
      if (!has(18)) return PIG_ERR_DAMAGED;
      rev_rect(it + 2);
      rev32(it + 10);
      rev32(it + 14);
      return PIG_OK;
    case PIG_POLYGON: {
      if (!has(PIG_POLYGON_HEAD)) return PIG_ERR_DAMAGED;
      int16_t n = peek16(it + 14, from_foreign);
      // The count is tested before the loop, which would otherwise turn bytes beyond the item.
      if (n < 0 || !has(PIG_POLYGON_HEAD + 4 * int64_t{n})) return PIG_ERR_DAMAGED;
      rev_rect(it + 6);
      rev16(it + 14);
      for (int16_t i = 0; i < n; ++i) rev32(it + PIG_POLYGON_HEAD + 4 * i);
      return PIG_OK;
    }
    case PIG_TEXT:
    case PIG_OLE_OBJECT:
      if (!has(14)) return PIG_ERR_DAMAGED;
      // Only the rectangle is turned; whatever follows the 14-byte head keeps its order.
      rev_rect(it + 6);
      return PIG_OK;
    case PIG_MEDIA:
      if (!has(PIG_MEDIA_HEAD)) return PIG_ERR_DAMAGED;
      rev_rect(it + 6);
      rev16(it + 14);
      rev_rect(it + 16);
      return PIG_OK;
    default:
      // Colours, patterns and modes are single bytes and need no turning. Opcodes not handled
      // above also pass through unchanged.
      return PIG_OK;
  }
}
