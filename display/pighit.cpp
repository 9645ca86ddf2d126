// Picture hit testing: the hit-test table over the shapes, text, OLE and
// bitmap items, the bitmap test by mode through masks and pixels, and the
// pixel test over uncompressed and run-length images.
#include "display/pighit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "display/dib.h"
#include "display/hittest.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/rect.h"
#include "store/record.h"

namespace {

// What the callbacks share during one test. The context must stay the first member, because the
// callbacks receive only a pointer to it and hc() casts that back to the whole. Shapes are tested
// against the area, while the pixel tests of bitmaps start from the point.
struct HitContext {
  PigContext context;
  win::POINT point;
  win::RECT area;
  int32_t fill_on;
  int32_t line_on;
  int32_t pen_w, pen_h;
  uint8_t mode;
  win::HGLOBAL color_table;
  int32_t skip_text;
  PigDrawState pending;
};

HitContext* hc(PigContext* c) {
  return reinterpret_cast<HitContext*>(c);
}

// With lines off the pen counts as 0, but the stored size is kept, so a later line-on item brings
// it back.
int32_t eff_w(const HitContext* h) {
  return h->line_on ? h->pen_w : 0;
}
int32_t eff_h(const HitContext* h) {
  return h->line_on ? h->pen_h : 0;
}

// A hit travels in the same return value as the error codes, so a nonzero result alone does not
// mean a hit.
int32_t answer(bool hit) {
  return hit ? PIG_ERR_HIT : PIG_OK;
}

// The state callbacks only record values; the shape and bitmap callbacks that come later in the
// picture read them. Item order therefore decides which state a shape is tested with.
int32_t on_fill_on(PigContext* c) {
  hc(c)->fill_on = 1;
  return 0;
}
int32_t on_fill_off(PigContext* c) {
  hc(c)->fill_on = 0;
  return 0;
}
int32_t on_line_on(PigContext* c) {
  hc(c)->line_on = 1;
  return 0;
}
int32_t on_line_off(PigContext* c) {
  hc(c)->line_on = 0;
  return 0;
}
int32_t on_pen_size(PigContext* c) {
  hc(c)->pen_w = le_get16s(c->item + 2);
  hc(c)->pen_h = le_get16s(c->item + 4);
  return 0;
}
int32_t on_mode(PigContext* c) {
  hc(c)->mode = c->item[2];
  return 0;
}
int32_t on_color_table(PigContext* c) {
  // The table handle stays in the context for later bitmap items and is freed once, at the end of
  // pig_hit_test.
  return pig_item_color_table(c, &hc(c)->color_table);
}

// The offset is a parameter because the rectangle lies at 2 in rectangle items but at 6 in text
// and OLE items, which also pass `filled` as true whatever the fill state is.
int32_t test_rect_item(PigContext* c, int offset, bool filled) {
  HitContext* h = hc(c);
  win::RECT r = pig_get_rect(c->item + offset);
  return answer(hit_rect(&h->area, &r, eff_w(h), eff_h(h), filled ? 1 : 0) != 0);
}

int32_t test_rect(PigContext* c) {
  return test_rect_item(c, 2, hc(c)->fill_on != 0);
}

int32_t test_oval(PigContext* c) {
  HitContext* h = hc(c);
  win::RECT r = pig_get_rect(c->item + 2);
  return answer(hit_oval(&h->area, &r, eff_w(h), eff_h(h), h->fill_on) != 0);
}

int32_t test_line(PigContext* c) {
  HitContext* h = hc(c);
  // Both ends move right and down by half the pen, rounded up, to the middle of the stroke: a pen
  // of 3 shifts by 2, a pen of 0 not at all. The pen's width serves for both axes.
  const int32_t shift = (eff_w(h) + 1) / 2;
  win::POINT a = pig_get_point(c->item + 2), b = pig_get_point(c->item + 6);
  a.x += shift;
  a.y += shift;
  b.x += shift;
  b.y += shift;
  return answer(hit_segment(&h->area, a, b, eff_w(h)) != 0);
}

int32_t test_polygon(PigContext* c) {
  HitContext* h = hc(c);
  const int n = le_get16s(c->item + 14);
  std::vector<win::POINT> points;
  // Running out of memory becomes a result code here, so the exception does not travel up through
  // the player.
  try {
    points.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return PIG_ERR_MEMORY;
  }
  // Points are 4 bytes each after the 16-byte head, so point 3 is read at offset 28.
  for (int i = 0; i < n; ++i) points[i] = pig_get_point(c->item + PIG_POLYGON_HEAD + 4 * i);
  win::RECT bounds = pig_get_rect(c->item + 6);
  int edge = 0;
  return answer(hit_polygon(&h->area, n, points.data(), &bounds, eff_w(h), h->fill_on, &edge) != 0);
}

int32_t test_text(PigContext* c) {
  if (hc(c)->skip_text) return 0;
  return test_rect_item(c, 6, true);
}

int32_t test_ole(PigContext* c) {
  return test_rect_item(c, 6, true);
}

// ---- Bitmaps ----

// The answer of one step of the bitmap test.
enum class Step { hit, miss, undecided };

// Any other code, such as that for a damaged image, becomes undecided, so an unreadable mask or
// image hands over to the next step instead of ending the test with an error.
Step step_of(int r) {
  if (r == PIG_ERR_HIT) return Step::hit;
  if (r == PIG_OK) return Step::miss;
  return Step::undecided;
}

// The 3 by 3 pixels around the point, mapped from the destination to the
// source rectangle and cut to the bitmap; never thinner than a pixel, so a
// reduced bitmap still answers.
bool pixel_area(const HitContext* h, const win::RECT& dst, const win::RECT& src, int32_t width,
                int32_t height, win::RECT* out) {
  // Right and bottom are exclusive: the point (10, 20) gives (9, 19)-(12, 22).
  win::RECT a{h->point.x - 1, h->point.y - 1, h->point.x + 2, h->point.y + 2};
  if (dst.right <= dst.left || dst.bottom <= dst.top) return false;
  rect_map(&a, &dst, &src, 0);
  // A small source shown large can lose the area altogether: 3 of 300 destination pixels are only
  // a tenth of a pixel in a source 10 wide. One pixel is kept so that there is something to look
  // at.
  if (a.right <= a.left) a.right = a.left + 1;
  if (a.bottom <= a.top) a.bottom = a.top + 1;
  a.left = std::max<int32_t>(a.left, 0);
  a.top = std::max<int32_t>(a.top, 0);
  a.right = std::min(a.right, width);
  // Top-down bitmaps have a negative height, hence the absolute value.
  a.bottom = std::min(a.bottom, std::abs(height));
  if (a.left >= a.right || a.top >= a.bottom) return false;
  *out = a;
  return true;
}

// A whole 1-bit bitmap whose set bits cover, within `size` bytes.
Step mask_step(const HitContext* h, const uint8_t* mask, uint64_t size, const win::RECT& dst,
               const win::RECT& frame) {
  // The extent check shows that header, colour table and bits all fit in `size` before any of them
  // is read.
  if (!mask || pig_dib_extent(mask, size) == 0) return Step::undecided;
  DibHeader mh;
  std::memcpy(&mh, mask, sizeof mh);
  if (mh.bit_count != 1) return Step::undecided;
  win::RECT area;
  if (!pixel_area(h, dst, frame, mh.width, mh.height, &area)) return Step::miss;
  // A 40-byte header and two 4-byte colours. The mask's own colours are replaced, since the pixel
  // test counts whatever is not white as covering, and here that must be exactly the set bits.
  alignas(4) uint8_t info[48];
  std::memcpy(info, &mh, 40);
  le_put32(info + 32, 2);
  le_put32(info + 40, 0x00FFFFFF);  // colour 0: white
  le_put32(info + 44, 0);           // colour 1: black
  // The bits are found past the mask's own header and colour table, not past the substitute above,
  // and the size passed on is what remains after them.
  const uint8_t* bits = mask + mh.size + dib_color_table_size(&mh);
  return step_of(pig_hit_pixels(&area, info, bits, size - (bits - mask)));
}

// The image's own pixels with the picture's colour table.
Step image_step(const HitContext* h, const uint8_t* dib, uint64_t size, const win::RECT& dst,
                const win::RECT& src) {
  DibHeader ih;
  std::memcpy(&ih, dib, sizeof ih);
  std::vector<uint8_t> info;
  try {
    info.assign(40 + 4 * PIG_MAX_COLORS, 0);
  } catch (const std::bad_alloc&) {
    return Step::undecided;
  }
  if (ih.bit_count <= 8) {
    if (!h->color_table) return Step::undecided;
    auto* t = static_cast<const uint8_t*>(mem_lock(h->color_table));
    if (!t) return Step::undecided;
    // Capped at 256 so that the copy fits the 40 + 4 * 256 bytes allotted. The header's count is
    // then replaced by this one, because the indices refer to the picture's table and not to one
    // in the image.
    uint32_t have = std::min<uint32_t>(le_get32(t + 32), PIG_MAX_COLORS);
    std::memcpy(info.data() + 40, t + 40, 4 * have);
    mem_unlock(h->color_table);
    ih.colors_used = have;
  }
  std::memcpy(info.data(), &ih, 40);
  win::RECT area;
  if (!pixel_area(h, dst, src, ih.width, ih.height, &area)) return Step::miss;
  // The bits follow the 40-byte header directly, as the image carries no colour table of its own.
  return step_of(pig_hit_pixels(&area, info.data(), dib + 40, size - 40));
}

// The first decided step answers; when none decides, the bitmap covers.
template <typename... Steps>
int32_t first_decided(Steps&&... steps) {
  // Steps are called one at a time and the rest are skipped once one has decided, so a bitmap
  // record is not fetched if the inline mask already settles the answer.
  Step r = Step::undecided;
  ((r == Step::undecided ? static_cast<void>(r = steps()) : static_cast<void>(0)), ...);
  return r == Step::undecided ? PIG_ERR_HIT : answer(r == Step::hit);
}

bool bitmap_area_hit(const HitContext* h, const win::RECT& dst) {
  return hit_rect(&h->area, &dst, eff_w(h), eff_h(h), 1) != 0;
}

int32_t test_bitmap(PigContext* c) {
  HitContext* h = hc(c);
  const uint8_t* it = c->item;
  win::RECT src = pig_get_rect(it + 10), dst = pig_get_rect(it + 18);
  // The cheap rectangle test comes first; only a touch on the destination is worth looking at
  // masks and pixels.
  if (!bitmap_area_hit(h, dst)) return 0;
  const uint8_t mode = h->mode;
  // Modes from 7 up are never hit, and 4 to 6 are hit anywhere in the destination. Mode 0 asks the
  // mask, mode 1 the mask and then the image, and modes 2 and 3 the image alone.
  if (mode >= 7) return 0;
  if (mode >= 4) return PIG_ERR_HIT;
  // The number of bytes between the head and the image, which is where the mask lies. With an item
  // of 1000 bytes and 200 here, the image starts at 258 and has 742 bytes.
  const uint32_t m = le_get32(it + 6);
  const uint8_t* mask = le_get32(it + 30) != 0 ? it + PIG_BITMAP_HEAD : nullptr;
  const uint8_t* dib = it + PIG_BITMAP_HEAD + m;
  const uint64_t dib_size = static_cast<uint64_t>(c->item_length) - PIG_BITMAP_HEAD - m;
  auto by_mask = [&] { return mask_step(h, mask, m, dst, src); };
  auto by_image = [&] { return image_step(h, dib, dib_size, dst, src); };
  if (mode == 0) return first_decided(by_mask);
  if (mode == 1) {
    // In mode 1 a 1-bit image is judged by its own pixels, and the mask is not consulted.
    if (le_get16(dib + 14) == 1) return first_decided(by_image);
    return first_decided(by_mask, by_image);
  }
  return first_decided(by_image);
}

int32_t test_bitmap_record(PigContext* c) {
  HitContext* h = hc(c);
  const uint8_t* it = c->item;
  win::RECT src = pig_get_rect(it + 14), dst = pig_get_rect(it + 22), third = pig_get_rect(it + 30);
  if (!bitmap_area_hit(h, dst)) return 0;
  const uint8_t mode = h->mode;
  if (mode >= 7) return 0;
  if (mode >= 4) return PIG_ERR_HIT;
  const uint8_t* reduced = le_get32(it + 50) != 0 ? it + PIG_BITMAP_RECORD_HEAD : nullptr;
  const uint64_t reduced_size = static_cast<uint64_t>(c->item_length) - PIG_BITMAP_RECORD_HEAD;
  // The reduced mask has its own source rectangle, the third one; the masks and images in the
  // record are mapped through `src`.
  auto by_inline = [&] { return mask_step(h, reduced, reduced_size, dst, third); };

  // The record is fetched only when a step needs it, and released after.
  RecordId id = rm_make_id(c->file, le_get32(it + 10));
  win::HGLOBAL record = nullptr;
  const uint8_t* p = nullptr;
  uint64_t size = 0;
  auto fetch = [&]() -> bool {
    if (p) return true;
    // A record held without a pointer means that locking it has already failed. Trying again would
    // take a second hold on the record, while only one is released below.
    if (!c->file || record) return false;
    record = rm_get_record(id);
    if (!record) return false;
    size = mem_get_size(record);
    p = static_cast<const uint8_t*>(mem_lock(record));
    return p != nullptr;
  };
  const uint32_t m = le_get32(it + 46);
  const bool has_mask = le_get32s(it + 42) != -1;
  // The sums are 64-bit because the offset comes from the item: 0xFFFFFFF0 + 40 would wrap to 24
  // in 32 bits and pass. The order matters too, as the header is read only once its 40 bytes are
  // known to lie inside the record.
  auto image_sound = [&] {
    return fetch() && uint64_t{m} + 40 <= size && pig_dib_header_sound(p + m) &&
           uint64_t{m} + 40 + pig_dib_bits_size(p + m) <= size;
  };
  auto by_record_mask = [&] {
    // The mask may use only the bytes before the image, so the offset doubles as its size and must
    // itself lie within the record.
    if (!has_mask || !fetch() || m > size) return Step::undecided;
    return mask_step(h, p, m, dst, src);
  };
  auto by_image = [&] {
    if (!image_sound()) return Step::undecided;
    return image_step(h, p + m, size - m, dst, src);
  };
  // Undecided for a 1-bit image makes first_decided move on to by_image, the same choice that
  // test_bitmap makes for mode 1.
  auto one_bit_then_mask = [&] {
    if (image_sound() && le_get16(p + m + 14) == 1) return Step::undecided;
    return by_record_mask();
  };
  int32_t r;
  if (mode == 0) {
    r = first_decided(by_inline, by_record_mask);
  } else if (mode == 1) {
    r = first_decided(by_inline, one_bit_then_mask, by_image);
  } else {
    r = first_decided(by_inline, by_image);
  }
  // Unlocking depends on the pointer and releasing on the handle, because a record may have been
  // obtained but not locked.
  if (p) mem_unlock(record);
  if (record) rm_release_record(id, 0);
  return r;
}

// ---- Pixels ----

bool white_entry(const uint8_t* info, uint32_t count, uint32_t index) {
  // An index beyond the table is not white, so such a pixel covers.
  if (index >= count) return false;
  const uint8_t* q = info + 40 + 4 * index;
  return q[0] == 255 && q[1] == 255 && q[2] == 255 && q[3] == 0;
}

// Whether the pixel at column x of a stored row is white.
bool white_pixel(const uint8_t* info, uint32_t count, uint16_t bits, const uint8_t* row, int32_t x) {
  switch (bits) {
    case 1:
      // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right by 5.
      return white_entry(info, count, (row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      return white_entry(info, count, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
    case 8:
      return white_entry(info, count, row[x]);
    case 16: {
      uint16_t v = le_get16(row + 2 * x);
      // Repeating the top bits makes 31 widen to 255, while 30 gives only 247, so just the full
      // value counts as white.
      auto widen = [](uint32_t c5) { return (c5 << 3) | (c5 >> 2); };
      return widen((v >> 10) & 31) == 255 && widen((v >> 5) & 31) == 255 && widen(v & 31) == 255;
    }
    case 24:
      return row[3 * x] == 255 && row[3 * x + 1] == 255 && row[3 * x + 2] == 255;
    case 32:
      return row[4 * x] == 255 && row[4 * x + 1] == 255 && row[4 * x + 2] == 255;
  }
  // Pixels of an unknown depth count as white and so never produce a hit.
  return true;
}

// Run-length data, walked only as far as the area needs: each coded unit
// (a pixel, or a byte or nibble of 1-bit pixels in the packed forms) is
// handed to `unit` with its column and its row from the top; `unit` answers
// true to stop at a covering pixel.
template <typename Unit>
int walk_runs(const uint8_t* data, uint64_t size, bool four, int32_t units_wide, int32_t rows,
              int32_t area_top, Unit unit) {
  int64_t x = 0, y = 0;  // y counts stored rows from the bottom
  uint64_t at = 0;
  // In the 4-bit form a byte holds two values, the high nibble first, and `k` counts from the
  // start of the run.
  auto value = [&](uint8_t v, int64_t k) -> uint8_t { return four ? (k % 2 ? v & 0x0F : v >> 4) : v; };
  while (at + 2 <= size) {
    const uint8_t n = data[at], v = data[at + 1];
    at += 2;
    const int64_t top_row = rows - 1 - y;
    // Rows only move upwards, so nothing later can reach the area. With 10 rows and an area
    // starting at row 7, the walk ends at stored row 3, which is row 6 from the top. This also
    // ends it when a skip leads past the top row.
    if (top_row < area_top) return PIG_OK;  // every row left lies above the area
    if (n != 0) {
      // A run longer than the row is cut at its end and does not spill into the next one.
      for (int64_t k = 0; k < n && x < units_wide; ++k, ++x)
        if (unit(x, top_row, value(v, k))) return PIG_ERR_HIT;
      continue;
    }
    if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      return PIG_OK;
    } else if (v == 2) {
      if (at + 2 > size) return PIG_OK;
      // A skip moves right and up without coding any pixels, so the units passed over are never
      // tested.
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {
      // Literal values are padded to an even number of bytes: five 4-bit values take 3 bytes, and
      // the position then moves on by 4. Data cut short ends the walk without a hit.
      const uint64_t bytes = four ? (v + 1u) / 2 : v;
      if (at + bytes > size) return PIG_OK;
      for (int64_t k = 0; k < v && x < units_wide; ++k, ++x) {
        const uint8_t b = data[at + (four ? k / 2 : k)];
        if (unit(x, top_row, value(b, k))) return PIG_ERR_HIT;
      }
      at += (bytes + 1) & ~uint64_t{1};
    }
  }
  return PIG_OK;
}

}  // namespace

int pig_hit_pixels(const win::RECT* area, const uint8_t* info, const uint8_t* bits, uint64_t bits_size) {
  if (!area || !info || !bits) return PIG_OK;
  DibHeader h;
  std::memcpy(&h, info, sizeof h);
  if (h.width <= 0 || h.height == 0) return PIG_OK;
  const int32_t rows = std::abs(h.height);
  // A count of 0 stands for the full table of the depth, 16 entries at 4 bits. Deeper images have
  // no table and do not use the count.
  const uint32_t count = h.bit_count <= 8 ? (h.colors_used ? h.colors_used : 1u << h.bit_count) : 0;
  const win::RECT a{std::max<int32_t>(area->left, 0), std::max<int32_t>(area->top, 0),
                    std::min(area->right, h.width), std::min(area->bottom, rows)};
  if (a.left >= a.right || a.top >= a.bottom) return PIG_OK;
  // Worked out before the branch below so that a 1-bit image in a packed form is not read as plain
  // rows.
  const bool packed_mono =
      h.bit_count == 1 && (h.compression == DIB_MASK_1BIT_RLE4 || h.compression == DIB_MASK_1BIT_RLE8);
  if (h.compression == DIB_RGB || (h.compression == DIB_BITFIELDS && !packed_mono)) {
    const uint32_t stride = dib_row_bytes(h.width, h.bit_count);
    for (int32_t y = a.top; y < a.bottom; ++y) {
      // A positive height means the rows are stored from the bottom: of 10 rows, the top one is
      // stored as row 9.
      const int64_t stored = h.height > 0 ? rows - 1 - y : y;
      // A row that does not lie wholly inside the data is passed over and gives no hit.
      if (static_cast<uint64_t>(stored + 1) * stride > bits_size) continue;
      const uint8_t* row = bits + stored * stride;
      for (int32_t x = a.left; x < a.right; ++x)
        if (!white_pixel(info, count, h.bit_count, row, x)) return PIG_ERR_HIT;
    }
    return PIG_OK;
  }
  if (h.height < 0) return PIG_ERR_DAMAGED;  // run-length images are stored bottom-up
  // The walk is bounded by the smaller of the header's image size and the bytes at hand; a size of
  // 0 in the header leaves the latter.
  const uint64_t size = std::min<uint64_t>(bits_size, h.image_size ? h.image_size : bits_size);
  auto in_area = [&](int64_t x, int64_t y) {
    return x >= a.left && x < a.right && y >= a.top && y < a.bottom;
  };
  if (packed_mono) {
    // Each coded unit holds 8 (or 4) 1-bit pixels, highest bit first.
    const bool four = h.compression == DIB_MASK_1BIT_RLE4;
    const int per = four ? 4 : 8;
    // Rounded up to whole units: 20 pixels at 8 a unit need 3. The last unit's spare pixels fall
    // outside the area, whose right edge is already cut to the width.
    const int32_t units = (h.width + per - 1) / per;
    return walk_runs(bits, size, four, units, rows, a.top, [&](int64_t ux, int64_t y, uint8_t v) {
      for (int k = 0; k < per; ++k) {
        const int64_t x = ux * per + k;
        if (in_area(x, y) && !white_entry(info, count, (v >> (per - 1 - k)) & 1)) return true;
      }
      return false;
    });
  }
  // The run-length form must agree with the depth. Anything else is reported as damaged, which the
  // bitmap steps take as undecided.
  if ((h.compression == DIB_RLE8 && h.bit_count == 8) || (h.compression == DIB_RLE4 && h.bit_count == 4))
    return walk_runs(
        bits, size, h.compression == DIB_RLE4, h.width, rows, a.top,
        [&](int64_t x, int64_t y, uint8_t v) { return in_area(x, y) && !white_entry(info, count, v); });
  return PIG_ERR_DAMAGED;
}

void pig_hit_table(PigCallbackTable* t) {
  if (!t) return;
  pig_clear_state_table(t);
  PigCallback* e = t->entry;
  e[PIG_FILL_ON] = on_fill_on;
  e[PIG_FILL_OFF] = on_fill_off;
  e[PIG_LINE_ON] = on_line_on;
  e[PIG_LINE_OFF] = on_line_off;
  e[PIG_PEN_SIZE] = on_pen_size;
  e[PIG_MODE] = on_mode;
  e[PIG_COLOR_TABLE] = on_color_table;
  e[PIG_RECT] = test_rect;
  // Round rectangles share the plain test, so their corner rounding plays no part in the answer.
  e[PIG_ROUND_RECT] = test_rect;
  e[PIG_OVAL] = test_oval;
  e[PIG_LINE] = test_line;
  e[PIG_POLYGON] = test_polygon;
  e[PIG_TEXT] = test_text;
  e[PIG_OLE_OBJECT] = test_ole;
  e[PIG_BITMAP] = test_bitmap;
  e[PIG_BITMAP_RECORD] = test_bitmap_record;
}

namespace {
PigCallbackTable g_hit_table;
bool g_hit_built = false;
}  // namespace

void pig_hit_tables_build() {
  // The table is the same for every test, so it is filled once and then only passed to the player;
  // each test's state lives in its own HitContext.
  if (g_hit_built) return;
  pig_hit_table(&g_hit_table);
  g_hit_built = true;
}

int pig_hit_test(win::HGLOBAL picture, int file, int32_t x, int32_t y, const win::RECT* area, int skip_text) {
  pig_hit_tables_build();
  HitContext h{};
  pig_state_init(&h.pending);
  // These point into `h` itself, so it must stay in place until the context is closed.
  h.context.emitted = &h.pending;
  h.context.pending = &h.pending;
  h.point = win::POINT{x, y};
  // Without an area the test covers the single pixel at the point.
  h.area = area ? *area : win::RECT{x, y, x + 1, y + 1};
  // The state before the first item: fill and line on, a 1 by 1 pen, and mode 0 and no colour
  // table from the zeroed structure.
  h.fill_on = 1;
  h.line_on = 1;
  h.pen_w = h.pen_h = 1;
  h.skip_text = skip_text;
  int r = pig_open_reader(picture, file, &h.context);
  if (r != PIG_OK) return r;
  r = pig_play(&h.context, &g_hit_table, PIG_PLAY_LIMIT);
  pig_close(&h.context);
  // The colour table belongs to this test, not to the reader, so it is freed here whether the play
  // ended in a hit, a miss or an error.
  mem_free(h.color_table);
  return r;
}
