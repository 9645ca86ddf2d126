// Picture recording: the writer context, the pending-state setters and the
// flush that turns changed fields into state items, the shape, text, OLE and
// media items, and bitmaps kept inline or in a record of their own.
#include "display/pigapi.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "display/color.h"
#include "display/dib.h"
#include "display/dib_w.h"
#include "display/dibmsk_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/record.h"
#include "text/edpack.h"

namespace {

// Keeps the low 16 bits and does not clamp: 40000 becomes -25536 and 70000 becomes 4464.
int16_t cut(int32_t v) {
  return static_cast<int16_t>(v);
}

// Wraps each edge as the item will store it, so the bounds gathered by widen match the coordinates
// in the picture.
win::RECT cut_rect(const win::RECT& r) {
  return win::RECT{cut(r.left), cut(r.top), cut(r.right), cut(r.bottom)};
}

// Rectangles turned inside out count as empty too, not just those of zero width or height.
bool rect_empty(const win::RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// Grows the picture's bounds to include r. The first rectangle that is not empty replaces the
// empty bounds instead of being joined to them: 50,50,60,60 stays as it is and is not stretched to
// 0,0.
void widen(PigContext* c, const win::RECT& r) {
  if (rect_empty(r)) return;
  if (rect_empty(c->bounds)) {
    c->bounds = r;
    return;
  }
  c->bounds.left = std::min(c->bounds.left, r.left);
  c->bounds.top = std::min(c->bounds.top, r.top);
  c->bounds.right = std::max(c->bounds.right, r.right);
  c->bounds.bottom = std::max(c->bounds.bottom, r.bottom);
}

// Appends bytes; after the first failure every write answers 4.
int put(PigContext* c, const void* bytes, uint32_t n) {
  // The failure flag is sticky. Once bytes are lost, anything appended after them would be
  // misplaced, so nothing more is written and pig_close discards the picture.
  if (c->failed) return PIG_ERR_MEMORY;
  // With n of 0 the bytes may be null: the append is skipped and the call succeeds.
  if (n && !flex_append(&c->buffer, bytes, n)) {
    c->failed = 1;
    return PIG_ERR_MEMORY;
  }
  c->position = static_cast<int32_t>(c->buffer.used);
  return PIG_OK;
}

// One whole item of fixed bytes, counted.
int put_item(PigContext* c, const uint8_t* bytes, uint32_t n) {
  // The count goes up only when the bytes are in. Items written in several pieces call put
  // directly and count themselves once at the end.
  int r = put(c, bytes, n);
  if (r == PIG_OK) ++c->item_count;
  return r;
}

int put_short(PigContext* c, uint16_t opcode) {
  uint8_t b[2];
  le_put16(b, opcode);
  return put_item(c, b, 2);
}

// The value sits in byte 2 and a zero in byte 3 fills the item up to an even length of 4.
int put_byte_item(PigContext* c, uint16_t opcode, uint8_t value) {
  uint8_t b[4] = {0, 0, value, 0};
  le_put16(b, opcode);
  return put_item(c, b, 4);
}

// Writes the low three bytes, lowest first, and drops the top one: 0x00332211 is stored as 11 22
// 33 at offsets 2 to 4. The remaining bytes are zero.
int put_color_item(PigContext* c, uint16_t opcode, uint32_t color) {
  uint8_t b[8] = {};
  le_put16(b, opcode);
  b[2] = static_cast<uint8_t>(color);
  b[3] = static_cast<uint8_t>(color >> 8);
  b[4] = static_cast<uint8_t>(color >> 16);
  return put_item(c, b, 8);
}

// Ten bytes: the opcode, then the 8 pattern bytes unchanged. The pattern must point to 8 readable
// bytes.
int put_pattern_item(PigContext* c, uint16_t opcode, const uint8_t* pattern) {
  uint8_t b[10];
  le_put16(b, opcode);
  std::memcpy(b + 2, pattern, 8);
  return put_item(c, b, 10);
}

// The head of a length-framed item: opcode and total length.
void frame(uint8_t* b, uint16_t opcode, uint32_t length) {
  // The length covers the whole item, this head included, so it is also the distance to the next
  // item.
  le_put16(b, opcode);
  le_put32(b + 2, length);
}

// Takes 64 bits so that callers can add sizes without wrapping before the test. The largest length
// accepted is 2147483647.
bool too_long(uint64_t length) {
  return length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

// Answers null both for a null context and for one without a pending state; setter turns either
// into the same error.
PigDrawState* pending(PigContext* c) {
  return c ? c->pending : nullptr;
}

// Changes the pending style and notes the bit, but writes nothing. The item follows when the next
// drawing operation calls pig_flush_state, so several changes in between cost at most one item for
// each group.
int setter(PigContext* c, uint16_t bit, auto&& change) {
  PigDrawState* s = pending(c);
  if (!s) return PIG_ERR_CONTEXT;
  change(s->style);
  s->changed |= bit;
  return PIG_OK;
}

// The state field groups in the order they are written.
int flush_group(PigContext* c, uint16_t bits, bool differs, auto&& write, auto&& copy) {
  PigDrawState* p = c->pending;
  // The bit says a setter ran; the comparison says whether the value really differs from what the
  // picture already holds. A colour changed and set back before the next shape writes nothing. Its
  // bit then stays set, and the next flush simply compares again.
  if (!(p->changed & bits) || !differs) return PIG_OK;
  if (write() != PIG_OK) return PIG_ERR_MEMORY;
  // The emitted state is updated only after the bytes went in, so it describes what a reader of
  // the picture would have at this point. After a failed write the group stays marked as changed.
  copy(c->emitted->style, p->style);
  p->changed = static_cast<uint16_t>(p->changed & ~bits);
  return PIG_OK;
}

// Shape items of a head and n 16-bit numbers.
int put_numbers(PigContext* c, uint16_t opcode, std::initializer_list<int32_t> numbers) {
  // The buffer takes the opcode and up to 15 numbers; a caller must not pass more. A line passes
  // four and makes an item of 10 bytes.
  uint8_t b[32];
  le_put16(b, opcode);
  uint32_t n = 2;
  for (int32_t v : numbers) {
    le_put16(b + n, static_cast<uint16_t>(cut(v)));
    n += 2;
  }
  return put_item(c, b, n);
}

// Common path of the items made of a rectangle and a few numbers. A missing rectangle is refused
// before the state is flushed, so a refused call leaves the picture unchanged.
int shape(PigContext* c, uint16_t opcode, const win::RECT* r, std::initializer_list<int32_t> extra) {
  if (!c) return PIG_ERR_CONTEXT;
  if (!r) return PIG_ERR_NONE;
  // Changed state has to come before the shape, because a reader applies the items in order.
  int e = pig_flush_state(c);
  if (e != PIG_OK) return e;
  win::RECT k = cut_rect(*r);
  uint8_t b[32];
  le_put16(b, opcode);
  pig_put_rect(b + 2, k);
  // The opcode and rectangle take 10 bytes and each extra number 2, so an arc with four numbers is
  // 18 bytes long.
  uint32_t n = 10;
  for (int32_t v : extra) {
    le_put16(b + n, static_cast<uint16_t>(cut(v)));
    n += 2;
  }
  e = put_item(c, b, n);
  // The picture grows by the rectangle alone, without the pen, and only once the item is in.
  if (e == PIG_OK) widen(c, k);
  return e;
}

// A bitmap block's parts: its header (a copy, aligned), its colour table and
// its bits. False when the block is not a sound bitmap.
struct BlockView {
  // Keeps the block locked for as long as the view lives, so table and bits must not be used after
  // it is gone. A non-null block is the sign that everything below was filled in; it stays null
  // for a missing or refused bitmap.
  win::HGLOBAL block = nullptr;
  const uint8_t* base = nullptr;
  DibHeader header{};
  const uint8_t* table = nullptr;
  uint32_t colors = 0;  // entries of the colour table written before the bitmap
  const uint8_t* bits = nullptr;
  uint32_t bits_size = 0;
  uint32_t extent = 0;  // header, table and bits

  explicit BlockView(win::HGLOBAL b) {
    if (!b || !dib_block_is_sound(b)) return;
    const auto* p = static_cast<const uint8_t*>(mem_lock(b));
    if (!p) return;
    // The header is copied out so that its fields can be read without relying on the alignment of
    // the block.
    std::memcpy(&header, p, sizeof header);
    uint32_t have = mem_get_size(b);
    uint32_t n = pig_dib_extent(p, have);
    // The bitfield masks have no place in a picture item.
    if (!n || header.compression == DIB_BITFIELDS) {
      // Unlocked by hand here: the member block is still null, so the destructor would not do it.
      mem_unlock(b);
      return;
    }
    block = b;
    base = p;
    extent = n;
    // The table starts after the size the header itself gives, so headers longer than 40 bytes are
    // stepped over.
    table = p + header.size;
    // Only bitmaps of up to 8 bits have their colours written. A table in a deeper one gives 0
    // colours here but is still skipped to reach the bits.
    colors = header.bit_count <= 8 ? dib_num_colors(&header) : 0;
    bits = table + dib_color_table_size(&header);
    bits_size = static_cast<uint32_t>(pig_dib_bits_size(&header));
  }
  ~BlockView() {
    if (block) mem_unlock(block);
  }
  // A copy would unlock the same block a second time, so views cannot be copied.
  BlockView(const BlockView&) = delete;
  BlockView& operator=(const BlockView&) = delete;
  bool ok() const { return block != nullptr; }
  const DibHeader* locked_header() const { return reinterpret_cast<const DibHeader*>(base); }
};

// The header as pictures keep it: 40 bytes, and a zero colour count of a
// bitmap of up to 8 bits made explicit.
DibHeader stored_header(const DibHeader* h) {
  // A 4-bit bitmap with a colour count of 0 is stored with 16, while a 24-bit one keeps its 0.
  // Fields beyond the 40 bytes of a longer header are not carried over.
  DibHeader s = *h;
  s.size = sizeof(DibHeader);
  if (s.colors_used == 0 && s.bit_count <= 8) {
    s.colors_used = 1u << s.bit_count;
    s.colors_important = s.colors_used;
  }
  return s;
}

// Writes the items that have to precede a bitmap: its colours and, for 8 bits with a palette
// chosen, the map into that palette. The bitmap items hold no colour table themselves, so this
// must run first. Without colours it succeeds and writes nothing.
int write_color_items(PigContext* c, const BlockView& v) {
  if (v.colors == 0) return PIG_OK;
  int e = pig_record_color_table(c, 4 * v.colors, static_cast<int32_t>(v.colors), v.table);
  if (e != PIG_OK || v.header.bit_count != 8 || !c->palette) return e;
  // One slot for every index an 8-bit pixel can have. The map is recorded with the palette's
  // identity, but only its first v.colors entries go in.
  uint8_t map[256] = {};
  dib_palette_index_map(v.locked_header(), map, c->palette);
  return pig_record_index_map(c, static_cast<int32_t>(v.colors), c->palette_id, map);
}

// Only a sound one-bit bitmap counts as a mask. For any other block the answer is 0, which the
// callers use to refuse a mask they were given.
uint32_t mask_extent(const BlockView& m) {
  return m.ok() && m.header.bit_count == 1 ? m.extent : 0;
}

}  // namespace

// ---- Opening and closing ----

int pig_open_writer(int file, PigContext* c, uint32_t first_room, uint32_t grow_step) {
  if (!c) return PIG_ERR_CONTEXT;
  // The two state records are supplied by the caller, so their pointers are saved across the reset
  // of the context. The states themselves are not cleared here; the caller has to fill them before
  // drawing.
  PigDrawState* emitted = c->emitted;
  PigDrawState* pend = c->pending;
  *c = PigContext{};
  c->emitted = emitted;
  c->pending = pend;
  c->file = file;
  // The first room is raised to at least the size of the header, which is written straight away.
  first_room = std::max<uint32_t>(first_room, PIG_HEADER_SIZE);
  c->data_size = static_cast<int32_t>(first_room);
  if (!flex_begin(&c->buffer, first_room, grow_step)) {
    c->failed = 1;
    return PIG_ERR_MEMORY;
  }
  // The item count, data size and rectangles stay zero here, because they are known only at the
  // end; pig_close fills them in.
  uint8_t h[PIG_HEADER_SIZE] = {};
  std::memcpy(h + PIG_HDR_SIGNATURE, "PIG", 4);
  std::memcpy(h + PIG_HDR_PLATFORM, "WIN", 4);
  std::memcpy(h + PIG_HDR_VERSION, "001", 4);
  // The header goes through put_item and so counts as the first item: a picture with one shape and
  // no state items ends with a count of 2.
  if (put_item(c, h, sizeof h) != PIG_OK) {
    uint32_t size = 0;
    // The buffer is finished just to get at its block and free it, so a failed opening leaves
    // nothing behind.
    mem_free(flex_finish(&c->buffer, &size));
    return PIG_ERR_MEMORY;
  }
  return PIG_OK;
}

// Affects the 8-bit bitmaps recorded from now on. The handle is only kept, not freed by the
// writer, so it has to stay valid until the last of them is recorded.
void pig_set_palette(PigContext* c, win::HPALETTE palette, uint32_t identity) {
  if (!c) return;
  c->palette = palette;
  c->palette_id = identity;
}

PigPicture pig_close(PigContext* c) {
  if (!c) return {nullptr, 0};
  // A reader gets back the picture it was opened on, unlocked if it was locked. Nothing is
  // rewritten or freed in this case.
  if (c->reading) {
    if (c->picture && c->data) mem_unlock(c->picture);
    c->data = nullptr;
    c->item = nullptr;
    return {c->picture, c->file};
  }
  uint32_t size = 0;
  // The buffer is finished even after a failure, since that is the way to get its block and free
  // it.
  win::HGLOBAL block = flex_finish(&c->buffer, &size);
  if (c->failed || !block) {
    mem_free(block);
    c->picture = nullptr;
    return {nullptr, 0};
  }
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  // Completes the header written at the opening. The size is the one flex_finish reported, and the
  // collected bounds go into both rectangles. The block then belongs to the caller, with
  // c->picture naming the same one.
  le_put32(p + PIG_HDR_ITEM_COUNT, static_cast<uint32_t>(c->item_count));
  le_put32(p + PIG_HDR_DATA_SIZE, size);
  le_put32(p + PIG_HDR_RESERVED, 0);
  pig_put_rect(p + PIG_HDR_BOUNDS, c->bounds);
  pig_put_rect(p + PIG_HDR_ORIGIN, c->bounds);
  mem_unlock(block);
  c->picture = block;
  return {block, c->file};
}

// ---- State setters ----

int pig_set_mode(PigContext* c, uint8_t v) {
  return setter(c, PIG_CHANGED_MODE, [v](ShapeStyle& s) { s.mode = v; });
}
int pig_set_attr_a(PigContext* c, uint8_t v) {
  return setter(c, PIG_CHANGED_ATTR_A, [v](ShapeStyle& s) { s.attr_a = v; });
}
int pig_set_attr_b_on(PigContext* c) {
  return setter(c, PIG_CHANGED_ATTR_B, [](ShapeStyle& s) { s.attr_b = 1; });
}
int pig_set_attr_b_off(PigContext* c) {
  return setter(c, PIG_CHANGED_ATTR_B, [](ShapeStyle& s) { s.attr_b = 0; });
}
int pig_set_arrows(PigContext* c, uint8_t v) {
  return setter(c, PIG_CHANGED_ARROWS, [v](ShapeStyle& s) { s.arrowheads = v; });
}
int pig_clear_arrows(PigContext* c) {
  return setter(c, PIG_CHANGED_ARROWS, [](ShapeStyle& s) { s.arrowheads = 0; });
}
int pig_set_fill_on(PigContext* c) {
  return setter(c, PIG_CHANGED_FILL_ON, [](ShapeStyle& s) { s.fill_on = 1; });
}
int pig_set_fill_off(PigContext* c) {
  return setter(c, PIG_CHANGED_FILL_ON, [](ShapeStyle& s) { s.fill_on = 0; });
}
int pig_set_fill_color(PigContext* c, uint32_t v) {
  return setter(c, PIG_CHANGED_FILL_FG, [v](ShapeStyle& s) { s.fill_fg = v; });
}
int pig_set_fill_back_color(PigContext* c, uint32_t v) {
  return setter(c, PIG_CHANGED_FILL_BG, [v](ShapeStyle& s) { s.fill_bg = v; });
}
int pig_set_fill_pattern(PigContext* c, const uint8_t pattern[8]) {
  // With a context, a missing pattern is refused before the setter would copy from it. Without one
  // the call goes on, so that a null context gives the context error as in the other setters.
  if (c && !pattern) return PIG_ERR_NONE;
  // The 8 bytes are copied at once, so the caller's array need not outlive the call.
  return setter(c, PIG_CHANGED_FILL_PATTERN,
                [pattern](ShapeStyle& s) { std::memcpy(s.fill_pattern, pattern, 8); });
}
int pig_set_line_on(PigContext* c) {
  return setter(c, PIG_CHANGED_LINE_ON, [](ShapeStyle& s) { s.line_on = 1; });
}
int pig_set_line_off(PigContext* c) {
  return setter(c, PIG_CHANGED_LINE_ON, [](ShapeStyle& s) { s.line_on = 0; });
}
// Marks both dimensions together because they share one item. The sizes are cut to 16 bits already
// here, so comparing them with the emitted ones compares what would be stored.
int pig_set_pen_size(PigContext* c, int32_t w, int32_t h) {
  return setter(c, PIG_CHANGED_PEN_WIDTH | PIG_CHANGED_PEN_HEIGHT, [w, h](ShapeStyle& s) {
    s.pen_width = cut(w);
    s.pen_height = cut(h);
  });
}
int pig_set_line_color(PigContext* c, uint32_t v) {
  return setter(c, PIG_CHANGED_LINE_COLOR, [v](ShapeStyle& s) { s.line_color = v; });
}
int pig_set_line_back_color(PigContext* c, uint32_t v) {
  return setter(c, PIG_CHANGED_LINE_BG, [v](ShapeStyle& s) { s.line_bg = v; });
}
int pig_set_line_pattern(PigContext* c, const uint8_t pattern[8]) {
  if (c && !pattern) return PIG_ERR_NONE;
  return setter(c, PIG_CHANGED_LINE_PATTERN,
                [pattern](ShapeStyle& s) { std::memcpy(s.line_pattern, pattern, 8); });
}

int pig_flush_state(PigContext* c) {
  // Both states are needed: pending holds what is wanted, emitted what the picture already says.
  if (!c || !c->pending || !c->emitted) return PIG_ERR_CONTEXT;
  if (c->failed) return PIG_ERR_MEMORY;
  // References, not copies: each group's copy step updates the emitted state seen through e.
  const ShapeStyle& p = c->pending->style;
  const ShapeStyle& e = c->emitted->style;
  int r = PIG_OK;
  // After the first failure the remaining groups are skipped. Those already written stay recorded
  // as emitted, and the order of the calls below is the order of the items in the picture.
  auto group = [&](uint16_t bits, bool differs, auto&& write, auto&& copy) {
    if (r == PIG_OK) r = flush_group(c, bits, differs, write, copy);
  };
  group(
      PIG_CHANGED_MODE, p.mode != e.mode, [&] { return put_byte_item(c, PIG_MODE, p.mode); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.mode = from.mode; });
  group(
      PIG_CHANGED_ATTR_A, p.attr_a != e.attr_a, [&] { return put_byte_item(c, PIG_ATTR_A, p.attr_a); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.attr_a = from.attr_a; });
  // The flag is written as one of two items without a value: 1 gives the on item, anything else
  // the off item.
  group(
      PIG_CHANGED_ATTR_B, p.attr_b != e.attr_b,
      [&] { return put_short(c, p.attr_b == 1 ? PIG_ATTR_B_ON : PIG_ATTR_B_OFF); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.attr_b = from.attr_b; });
  // No arrowheads has a short item of its own; the item with a value is used only for a value
  // other than 0.
  group(
      PIG_CHANGED_ARROWS, p.arrowheads != e.arrowheads,
      [&] { return p.arrowheads ? put_byte_item(c, PIG_ARROWS, p.arrowheads) : put_short(c, PIG_NO_ARROWS); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.arrowheads = from.arrowheads; });
  group(
      PIG_CHANGED_FILL_ON, p.fill_on != e.fill_on,
      [&] { return put_short(c, p.fill_on == 1 ? PIG_FILL_ON : PIG_FILL_OFF); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.fill_on = from.fill_on; });
  group(
      PIG_CHANGED_FILL_FG, p.fill_fg != e.fill_fg,
      [&] { return put_color_item(c, PIG_FILL_COLOR, p.fill_fg); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.fill_fg = from.fill_fg; });
  group(
      PIG_CHANGED_FILL_BG, p.fill_bg != e.fill_bg,
      [&] { return put_color_item(c, PIG_FILL_BACK_COLOR, p.fill_bg); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.fill_bg = from.fill_bg; });
  // Patterns are compared by content, so setting an equal pattern from another array writes
  // nothing.
  group(
      PIG_CHANGED_FILL_PATTERN, std::memcmp(p.fill_pattern, e.fill_pattern, 8) != 0,
      [&] { return put_pattern_item(c, PIG_FILL_PATTERN, p.fill_pattern); },
      [](ShapeStyle& to, const ShapeStyle& from) { std::memcpy(to.fill_pattern, from.fill_pattern, 8); });
  group(
      PIG_CHANGED_LINE_ON, p.line_on != e.line_on,
      [&] { return put_short(c, p.line_on == 1 ? PIG_LINE_ON : PIG_LINE_OFF); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.line_on = from.line_on; });
  // One item carries both sizes, so a change in either writes the pair. The value that did not
  // change is repeated and both are then taken as emitted.
  group(
      PIG_CHANGED_PEN_WIDTH | PIG_CHANGED_PEN_HEIGHT,
      p.pen_width != e.pen_width || p.pen_height != e.pen_height,
      [&] {
        uint8_t b[6];
        le_put16(b, PIG_PEN_SIZE);
        le_put16(b + 2, static_cast<uint16_t>(p.pen_width));
        le_put16(b + 4, static_cast<uint16_t>(p.pen_height));
        return put_item(c, b, 6);
      },
      [](ShapeStyle& to, const ShapeStyle& from) {
        to.pen_width = from.pen_width;
        to.pen_height = from.pen_height;
      });
  group(
      PIG_CHANGED_LINE_COLOR, p.line_color != e.line_color,
      [&] { return put_color_item(c, PIG_LINE_COLOR, p.line_color); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.line_color = from.line_color; });
  group(
      PIG_CHANGED_LINE_BG, p.line_bg != e.line_bg,
      [&] { return put_color_item(c, PIG_LINE_BACK_COLOR, p.line_bg); },
      [](ShapeStyle& to, const ShapeStyle& from) { to.line_bg = from.line_bg; });
  group(
      PIG_CHANGED_LINE_PATTERN, std::memcmp(p.line_pattern, e.line_pattern, 8) != 0,
      [&] { return put_pattern_item(c, PIG_LINE_PATTERN, p.line_pattern); },
      [](ShapeStyle& to, const ShapeStyle& from) { std::memcpy(to.line_pattern, from.line_pattern, 8); });
  return r;
}

// ---- Drawing operations ----

int pig_record_rect(PigContext* c, const win::RECT* r) {
  return shape(c, PIG_RECT, r, {});
}

int pig_record_oval(PigContext* c, const win::RECT* r) {
  return shape(c, PIG_OVAL, r, {});
}

int pig_record_round_rect(PigContext* c, const win::RECT* r, int32_t cw, int32_t ch) {
  return shape(c, PIG_ROUND_RECT, r, {cw, ch});
}

int pig_record_arc(PigContext* c, const win::RECT* r, int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
  return shape(c, PIG_ARC, r, {sx, sy, ex, ey});
}

int pig_record_pie(PigContext* c, const win::RECT* r, int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
  return shape(c, PIG_PIE, r, {sx, sy, ex, ey});
}

int pig_record_line(PigContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!c) return PIG_ERR_CONTEXT;
  int e = pig_flush_state(c);
  if (e != PIG_OK) return e;
  // Unlike the shapes with a rectangle, a line stores its two points and leaves its extent to be
  // worked out below.
  e = put_numbers(c, PIG_LINE, {x1, y1, x2, y2});
  if (e != PIG_OK) return e;
  win::RECT b;
  // The extent is worked out from the points as cut for the item, and with the pen and arrowheads
  // of the pending style. After the flush above these are the values the picture holds too.
  gfx_line_bounds(&b, win::POINT{cut(x1), cut(y1)}, win::POINT{cut(x2), cut(y2)}, c->pending->style.pen_width,
                  c->pending->style.arrowheads);
  widen(c, b);
  return PIG_OK;
}

int pig_record_polygon(PigContext* c, const win::RECT* bounds, int32_t n, const win::POINT* points) {
  if (!c) return PIG_ERR_CONTEXT;
  // Zero points are allowed even with a null pointer and give an item with a head only. Checking n
  // before the length is worked out keeps a negative or huge count out of the allocation.
  if (!bounds || n < 0 || n > PIG_MAX_POLYGON_POINTS || (n > 0 && !points)) return PIG_ERR_NONE;
  int e = pig_flush_state(c);
  if (e != PIG_OK) return e;
  uint32_t length = PIG_POLYGON_HEAD + 4 * static_cast<uint32_t>(n);
  std::vector<uint8_t> b(length);
  frame(b.data(), PIG_POLYGON, length);
  win::RECT k = cut_rect(*bounds);
  pig_put_rect(&b[6], k);
  le_put16(&b[14], static_cast<uint16_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // The points start at offset 16 and take 4 bytes each, x before y: the x of the third one is
    // at 24 and its y at 26.
    le_put16(&b[16 + 4 * i], static_cast<uint16_t>(cut(points[i].x)));
    le_put16(&b[18 + 4 * i], static_cast<uint16_t>(cut(points[i].y)));
  }
  e = put_item(c, b.data(), length);
  // The caller's rectangle is taken for the extent; the points are not checked against it.
  if (e == PIG_OK) widen(c, k);
  return e;
}

namespace {

// An item of a head that starts with a rectangle at offset 6, and data.
int rect_data_item(PigContext* c, uint16_t opcode, const win::RECT* r, const uint8_t* head_rest,
                   uint32_t head_size, const void* data, uint32_t size, const win::RECT& bounds) {
  // Refusals come before the flush, so a call with bad arguments adds no state items.
  if (!r || (size && !data)) return PIG_ERR_NONE;
  uint64_t length = uint64_t{head_size} + size;
  if (too_long(length)) return PIG_ERR_NONE;
  int e = pig_flush_state(c);
  if (e != PIG_OK) return e;
  uint8_t head[PIG_MEDIA_HEAD] = {};
  frame(head, opcode, static_cast<uint32_t>(length));
  pig_put_rect(head + 6, cut_rect(*r));
  // The extra head bytes belong at offset 14, right after the rectangle. Without them that part of
  // the head stays zero. The head buffer has the size of the media head, so head_size must not
  // exceed it.
  if (head_rest) std::memcpy(head + 14, head_rest, head_size - 14);
  // Head and data go in separately. Should the second part fail, the item is incomplete, but it is
  // not counted and the sticky flag makes pig_close drop the whole picture.
  e = put(c, head, head_size);
  if (e == PIG_OK) e = put(c, data, size);
  if (e != PIG_OK) return e;
  ++c->item_count;
  // The extent is passed in by the caller because it need not be the stored rectangle; text has a
  // different one.
  widen(c, bounds);
  return PIG_OK;
}

}  // namespace

int pig_record_text(PigContext* c, const win::RECT* r, const void* text, uint32_t size) {
  if (!c) return PIG_ERR_CONTEXT;
  StoredTextFrame f{};
  // The bytes must parse as a stored text before anything is written; its frame also supplies the
  // extent used below.
  if (!r || !ed_stored_frame(text, size, &f)) return PIG_ERR_NONE;
  // The extent comes from the layout inside the text and not from r. A layout of 10,10,100,50 with
  // a border of 2 gives 9,9,101,51; a border of 1 adds nothing. With a scroll bar the right edge
  // moves on by 16, to 117.
  win::RECT b = cut_rect(f.layout);
  if (f.border > 1) {
    b.left -= 1;
    b.top -= 1;
    b.right += 1;
    b.bottom += 1;
  }
  if (f.has_scroll) {
    b.right += 16;
    b.bottom += f.scroll_adjust;
  }
  return rect_data_item(c, PIG_TEXT, r, nullptr, PIG_TEXT_HEAD, text, size, b);
}

int pig_record_item(PigContext* c, const win::RECT* r, win::HGLOBAL text, uint32_t size) {
  if (!c) return PIG_ERR_CONTEXT;
  // The size may be smaller than the block, to record just its beginning, but never larger, as
  // that would read past its end.
  if (!text || size > mem_get_size(text)) return PIG_ERR_NONE;
  const void* p = mem_lock(text);
  int e = pig_record_text(c, r, p, size);
  // Unlocked whatever the result was. The block remains the caller's and is not freed.
  mem_unlock(text);
  return e;
}

int pig_record_ole(PigContext* c, const win::RECT* r, const void* data, uint32_t size) {
  if (!c) return PIG_ERR_CONTEXT;
  // A null r is replaced by an empty rectangle here only so that it is not dereferenced;
  // rect_data_item then refuses the call.
  return rect_data_item(c, PIG_OLE_OBJECT, r, nullptr, PIG_OLE_HEAD, data, size,
                        r ? cut_rect(*r) : win::RECT{});
}

int pig_record_media(PigContext* c, const win::RECT* r, int16_t kind, const win::RECT* source,
                     const void* data, uint32_t size) {
  if (!c) return PIG_ERR_CONTEXT;
  uint8_t rest[PIG_MEDIA_HEAD - 14] = {};
  // These bytes land at offset 14 of the item, so the kind is at 14 and the source rectangle at
  // 16. Without a source its place stays zero.
  le_put16(rest, static_cast<uint16_t>(kind));
  if (source) pig_put_rect(rest + 2, cut_rect(*source));
  return rect_data_item(c, PIG_MEDIA, r, rest, PIG_MEDIA_HEAD, data, size, r ? cut_rect(*r) : win::RECT{});
}

// ---- Items without state or bounds ----

int pig_record_mark(PigContext* c) {
  // Marks and group items are two bytes long and do not flush the state. A change made before one
  // of them is therefore written after it, ahead of the next drawing item.
  return c ? put_short(c, PIG_MARK) : PIG_ERR_CONTEXT;
}

int pig_group_begin(PigContext* c) {
  return c ? put_short(c, PIG_GROUP_BEGIN) : PIG_ERR_CONTEXT;
}

int pig_group_end(PigContext* c) {
  return c ? put_short(c, PIG_GROUP_END) : PIG_ERR_CONTEXT;
}

int pig_record_comment(PigContext* c, uint32_t size, uint16_t kind, const void* data) {
  if (!c) return PIG_ERR_CONTEXT;
  // The stored length includes the head. The data may be missing only when the size is 0.
  uint64_t length = uint64_t{size} + PIG_COMMENT_HEAD;
  if ((size && !data) || too_long(length)) return PIG_ERR_NONE;
  uint8_t head[PIG_COMMENT_HEAD];
  frame(head, PIG_COMMENT, static_cast<uint32_t>(length));
  le_put16(head + 6, kind);
  int e = put(c, head, sizeof head);
  if (e == PIG_OK) e = put(c, data, size);
  // Counted only when head and data are both in; neither the state nor the bounds are touched.
  if (e == PIG_OK) ++c->item_count;
  return e;
}

int pig_record_color_table(PigContext* c, uint32_t byte_size, int32_t count, const void* entries) {
  if (!c) return PIG_ERR_CONTEXT;
  // Every entry takes 4 bytes, so 16 colours need at least 64. Extra bytes are allowed and are
  // written too. The count is checked against its limit before it is multiplied, so the product
  // cannot overflow.
  if (!entries || count < 0 || count > PIG_MAX_COLORS || byte_size < 4 * static_cast<uint32_t>(count) ||
      too_long(uint64_t{byte_size} + PIG_COLOR_TABLE_HEAD))
    return PIG_ERR_NONE;
  uint8_t head[PIG_COLOR_TABLE_HEAD];
  frame(head, PIG_COLOR_TABLE, byte_size + PIG_COLOR_TABLE_HEAD);
  le_put32(head + 6, static_cast<uint32_t>(count));
  int e = put(c, head, sizeof head);
  if (e == PIG_OK) e = put(c, entries, byte_size);
  if (e == PIG_OK) ++c->item_count;
  return e;
}

int pig_record_index_map(PigContext* c, int32_t count, uint32_t identity, const uint8_t* indices) {
  if (!c) return PIG_ERR_CONTEXT;
  if (count < 0 || count > PIG_MAX_COLORS || (count > 0 && !indices)) return PIG_ERR_NONE;
  // Rounds the length up to an even number: 19 becomes 20 and 18 stays 18. The buffer starts out
  // zeroed, so a padding byte is 0, while the count in the item remains the true one.
  uint32_t length = (PIG_INDEX_MAP_HEAD + static_cast<uint32_t>(count) + 1) & ~1u;
  uint8_t b[PIG_INDEX_MAP_HEAD + PIG_MAX_COLORS] = {};
  frame(b, PIG_COLOR_INDEX_MAP, length);
  le_put32(b + 6, static_cast<uint32_t>(count));
  le_put32(b + 10, identity);
  if (count) std::memcpy(b + PIG_INDEX_MAP_HEAD, indices, static_cast<size_t>(count));
  return put_item(c, b, length);
}

// ---- Bitmaps ----

uint32_t pig_bitmap_inline_estimate(const DibHeader* h, uint8_t mode) {
  // Estimates what the inline form would cost before anything is written, so that
  // pig_record_bitmap can choose a form from the header alone. The sum is kept in 64 bits.
  if (!h) return 0;
  uint64_t n = h->bit_count <= 8 ? dib_num_colors(h) : 0;
  uint64_t total = n == 2 ? 30 + 4 * n : 14 + 4 * n;
  // Eight-bit bitmaps may also need the index map, one byte for each colour plus a head. It is
  // counted whether or not a palette is set.
  if (h->bit_count == 8) total += n + 14;
  total += PIG_BITMAP_HEAD;
  if (mode == 0 || mode == 1) {
    // A negative height marks a bitmap stored from the top down; -64 means 64 rows. It is widened
    // before the sign is changed, since the smallest 32-bit value has no positive counterpart in
    // 32 bits.
    uint64_t rows = h->height < 0 ? -static_cast<int64_t>(h->height) : h->height;
    total += 40 + 8 + uint64_t{dib_row_bytes(h->width, 1)} * rows;
  }
  total += dib_image_size(h) + 40;
  // Capped and not cut, so that a huge bitmap cannot wrap to a small number and pass the limit for
  // inline storage.
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

// Lays out mask, header and bits one after the other and returns a block the caller has to free or
// hand on. Null means bad arguments, too large a size or no memory. The colours are not included;
// they stand in the picture as an item of their own.
win::HGLOBAL pig_build_bitmap_record(const DibHeader* header, const void* bits, uint32_t bits_size,
                                     const void* mask, uint32_t mask_size) {
  if (!header || (bits_size && !bits) || (mask_size && !mask)) return nullptr;
  uint64_t size = uint64_t{mask_size} + sizeof(DibHeader) + bits_size;
  if (too_long(size)) return nullptr;
  win::HGLOBAL block = mem_alloc(static_cast<uint32_t>(size), MEM_MOVABLE);
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  DibHeader h = stored_header(header);
  if (mask_size) std::memcpy(p, mask, mask_size);
  // The header follows the mask directly: with a mask of 100 bytes it starts at 100 and the bits
  // start at 140. The item that refers to the record stores these same offsets.
  std::memcpy(p + mask_size, &h, sizeof h);
  if (bits_size) std::memcpy(p + mask_size + sizeof h, bits, bits_size);
  mem_unlock(block);
  return block;
}

int pig_write_bitmap_item(PigContext* c, const PigBitmapParts* parts, const win::RECT* src,
                          const win::RECT* dst) {
  if (!c) return PIG_ERR_CONTEXT;
  if (!parts || !parts->header || !src || !dst) return PIG_ERR_NONE;
  // A size given without a mask is ignored, so the length, the fields and the bytes written agree.
  uint32_t m = parts->mask ? parts->mask_size : 0;
  uint64_t length = uint64_t{PIG_BITMAP_HEAD} + m + sizeof(DibHeader) + parts->bits_size;
  if (too_long(length)) return PIG_ERR_MEMORY;
  int e = pig_flush_state(c);
  if (e != PIG_OK) return e;
  uint8_t head[PIG_BITMAP_HEAD] = {};
  frame(head, PIG_BITMAP, static_cast<uint32_t>(length));
  le_put32(head + 6, m);
  win::RECT d = cut_rect(*dst);
  pig_put_rect(head + 10, cut_rect(*src));
  pig_put_rect(head + 18, d);
  le_put16(head + 26, 1);
  le_put16(head + 28, 1);
  // Both fields depend on the mask: without one they are 0 and 20, with one of 100 bytes 24 and
  // 120.
  le_put32(head + 30, m ? 24 : 0);
  le_put32(head + 34, m + 20);
  DibHeader h = stored_header(parts->header);
  // Mask, header and bits follow the head in this order, adding up to the length framed above.
  // Counting and widening wait until all four are in.
  e = put(c, head, sizeof head);
  if (e == PIG_OK) e = put(c, parts->mask, m);
  if (e == PIG_OK) e = put(c, &h, sizeof h);
  if (e == PIG_OK) e = put(c, parts->bits, parts->bits_size);
  if (e != PIG_OK) return e;
  ++c->item_count;
  widen(c, d);
  return PIG_OK;
}

int pig_write_bitmap_record_item(int store, PigContext* c, const PigBitmapParts* parts, const win::RECT* src,
                                 const win::RECT* dst, const win::RECT* third) {
  if (!c) return PIG_ERR_CONTEXT;
  if (!parts || !parts->header || !src || !dst) return PIG_ERR_NONE;
  uint32_t m = parts->mask ? parts->mask_size : 0;
  uint32_t inline_size = parts->inline_bitmap ? parts->inline_size : 0;
  uint64_t length = uint64_t{PIG_BITMAP_RECORD_HEAD} + inline_size;
  if (too_long(length)) return PIG_ERR_MEMORY;
  RecordId id = 0;
  // With store 0 no record is made and the id stays 0; the item is written all the same, with the
  // number taken from that id.
  if (store) {
    win::HGLOBAL block =
        pig_build_bitmap_record(parts->header, parts->bits, parts->bits_size, parts->mask, m);
    if (!block) return PIG_ERR_MEMORY;
    uint16_t number = rm_free_record_number(rm_make_id(c->file, 2));
    if (!number) {
      // Until rm_put_record succeeds the block belongs to this function and has to be freed on
      // each way out. After that the record has it, and it is not freed here any more.
      mem_free(block);
      return PIG_ERR_RECORD;
    }
    id = rm_make_id(c->file, number);
    if (rm_put_record(id, PIG_BITMAP_RECORD_TYPE, block, mem_get_size(block)) != 0) {
      mem_free(block);
      return PIG_ERR_RECORD;
    }
    rm_release_record(id, 0);
  }
  // Once the record exists, each later failure has to delete it, or the file would keep a bitmap
  // that no picture refers to. With an id of 0 there is nothing to delete.
  auto drop_record = [&] {
    if (id) rm_delete_record(id);
  };
  int e = pig_flush_state(c);
  if (e != PIG_OK) {
    drop_record();
    return e;
  }
  uint8_t head[PIG_BITMAP_RECORD_HEAD] = {};
  frame(head, PIG_BITMAP_RECORD, static_cast<uint32_t>(length));
  le_put32(head + 6, m);
  le_put32(head + 10, rm_id_number(id));
  win::RECT d = cut_rect(*dst);
  pig_put_rect(head + 14, cut_rect(*src));
  pig_put_rect(head + 22, d);
  if (third) pig_put_rect(head + 30, cut_rect(*third));
  le_put16(head + 38, 1);
  le_put16(head + 40, 1);
  // These two say where the parts lie in the record as pig_build_bitmap_record arranges it: the
  // mask at 0, or 0xFFFFFFFF when there is none, and the header right after it at m.
  le_put32(head + 42, m ? 0 : 0xFFFFFFFFu);
  le_put32(head + 46, m);
  le_put32(head + 50, inline_size ? 20 : 0);
  e = put(c, head, sizeof head);
  // The inline bitmap, if there is one, is the only image data in the item itself; the full bitmap
  // is in the record.
  if (e == PIG_OK) e = put(c, parts->inline_bitmap, inline_size);
  if (e != PIG_OK) {
    drop_record();
    return PIG_ERR_MEMORY;
  }
  ++c->item_count;
  widen(c, d);
  return PIG_OK;
}

// Repeats an item that already has its final form. The bytes are copied unchanged, so the record
// number in them is kept and no new record is made: the record it names has to exist for the file
// of this picture.
int pig_record_bitmap_record_as_is(PigContext* c, const uint8_t* item, uint32_t length) {
  if (!c) return PIG_ERR_CONTEXT;
  if (!item || length < static_cast<uint32_t>(PIG_BITMAP_RECORD_HEAD)) return PIG_ERR_NONE;
  int e = pig_flush_state(c);
  if (e != PIG_OK) return e;
  e = put_item(c, item, length);
  if (e != PIG_OK) return e;
  // Offset 22 is where pig_write_bitmap_record_item puts the destination rectangle.
  widen(c, pig_get_rect(item + 22));
  return PIG_OK;
}

int pig_record_bitmap_inline(PigContext* c, win::HGLOBAL bitmap, win::HGLOBAL mask, const win::RECT* src,
                             const win::RECT* dst) {
  if (!c) return PIG_ERR_CONTEXT;
  // The views keep both blocks locked until the function returns, so the pointers in parts are
  // valid while the item is written.
  BlockView v(bitmap);
  if (!v.ok() || !src || !dst) return PIG_ERR_NONE;
  BlockView mv(mask);
  // A mask that was given but is not a sound one-bit bitmap is an error and is not silently left
  // out. The check comes before the first write.
  if (mask && !mask_extent(mv)) return PIG_ERR_NONE;
  // The colours go in ahead of the bitmap, which refers to them without holding them.
  int e = write_color_items(c, v);
  if (e != PIG_OK) return e;
  PigBitmapParts parts{&v.header, v.bits, v.bits_size, mask ? mv.base : nullptr, mask_extent(mv), nullptr, 0};
  return pig_write_bitmap_item(c, &parts, src, dst);
}

int pig_record_bitmap_in_record(PigContext* c, win::HGLOBAL bitmap, win::HGLOBAL mask, win::HGLOBAL reduced,
                                const win::RECT* src, const win::RECT* dst, const win::RECT* reduced_rect) {
  if (!c) return PIG_ERR_CONTEXT;
  BlockView v(bitmap);
  if (!v.ok() || !src || !dst) return PIG_ERR_NONE;
  BlockView mv(mask), rv(reduced);
  // Both the mask and the reduced mask must be one-bit bitmaps when given. All refusals happen
  // before the colour items are written.
  if ((mask && !mask_extent(mv)) || (reduced && !mask_extent(rv))) return PIG_ERR_NONE;
  int e = write_color_items(c, v);
  if (e != PIG_OK) return e;
  PigBitmapParts parts{&v.header,       v.bits,
                       v.bits_size,     mask ? mv.base : nullptr,
                       mask_extent(mv), reduced ? rv.base : nullptr,
                       mask_extent(rv)};
  // The reduced mask travels inside the item as its inline bitmap, while bitmap and mask go to the
  // record. Its rectangle is passed on only together with it.
  return pig_write_bitmap_record_item(1, c, &parts, src, dst, reduced ? reduced_rect : nullptr);
}

int pig_record_bitmap(PigContext* c, win::HGLOBAL bitmap, win::HGLOBAL mask, const win::RECT* src,
                      const win::RECT* dst) {
  if (!c) return PIG_ERR_CONTEXT;
  // The pending mode decides below which masks are made, so the state is needed before any flush.
  if (!c->pending) return PIG_ERR_CONTEXT;
  if (!bitmap || !dib_block_is_sound(bitmap)) return PIG_ERR_NONE;
  const uint8_t mode = c->pending->style.mode;
  // Just the header is copied and the block unlocked again; the recording functions lock it anew
  // through their own views.
  DibHeader h;
  std::memcpy(&h, mem_lock(bitmap), sizeof h);
  mem_unlock(bitmap);
  // Without a file there is nowhere to put a record, so the bitmap goes inline whatever its size.
  // Otherwise it does so while the estimate is within the limit, the limit itself included.
  if (c->file == 0 || pig_bitmap_inline_estimate(&h, mode) <= PIG_INLINE_LIMIT)
    return pig_record_bitmap_inline(c, bitmap, mask, src, dst);
  win::HGLOBAL reduced = nullptr;
  win::RECT reduced_rect{};
  // Only modes 0 to 3 get a reduced mask. For higher modes, or without a source rectangle, reduced
  // stays null and its rectangle is disregarded.
  if (mode <= 3 && src) {
    win::HGLOBAL made = nullptr;
    // The caller's mask is used if there is one; otherwise a mask is made from the white of the
    // bitmap, by the matte function for mode 0 and by the colour function for 1 to 3.
    win::HGLOBAL from = mask;
    if (!from) {
      int r = mode == 0 ? dib_matte_mask(bitmap, &made, COLOR_WHITE, DIB_MASK_POLARITY_WHITE)
                        : dib_color_mask(bitmap, &made, COLOR_WHITE, DIB_MASK_POLARITY_WHITE);
      if (r != 0) return PIG_ERR_MEMORY;
      from = made;
    }
    int r = dib_reduce_mask(from, src, &reduced, &reduced_rect);
    // Frees only the mask made here and does so before the result is checked, so a failed
    // reduction does not leak it. The caller's own mask is never in made.
    mem_free(made);
    if (r != 0) return PIG_ERR_MEMORY;
  }
  // The mask passed on is the caller's, possibly null. A mask made above serves only to produce
  // the reduced one and is not stored in the record.
  int e = pig_record_bitmap_in_record(c, bitmap, mask, reduced, src, dst, &reduced_rect);
  // The reduced mask has been written into the item by now, or the recording failed; either way it
  // is no longer needed.
  mem_free(reduced);
  return e;
}
