// Picture playback: the reader, the walk with its framing checks (and the
// opcode and length conversion the byte-order conversion rides on), the
// state callbacks, colour tables and index maps, and the play context.
#include "display/pigexec.h"

#include <algorithm>
#include <cstring>

#include "display/color_w.h"
#include "display/dib.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "shell/pending.h"
#include "shell/scrpal.h"

namespace {

// Walks the items of a picture held in a locked memory block. pig_open_reader locks the block and
// loads the header's counts; pig_play_ex then measures each item, looks its opcode up in a
// callback table and calls the entry, which finds the item through the context. The state
// callbacks copy item fields into the context's pending state, so a later item is drawn with what
// earlier ones set. pig_draw_begin, pig_draw_run and pig_draw_end wrap this for callers that fill
// their own table between the first two.
uint16_t swap16(uint16_t v) {
  return static_cast<uint16_t>(v >> 8 | v << 8);
}

uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

PigDrawState* state(PigContext* c) {
  return c->pending;
}

const uint8_t* item(PigContext* c) {
  return c->item;
}

// The lowest byte comes first: bytes 10, 20, 30 (hex) after the opcode give 0x302010. The rest of
// the 8-byte item is not read.
uint32_t item_color(const uint8_t* it) {
  return it[2] | static_cast<uint32_t>(it[3]) << 8 | static_cast<uint32_t>(it[4]) << 16;
}

int32_t on_fill_on(PigContext* c) {
  state(c)->style.fill_on = 1;
  return 0;
}
int32_t on_fill_off(PigContext* c) {
  state(c)->style.fill_on = 0;
  return 0;
}
int32_t on_fill_color(PigContext* c) {
  state(c)->style.fill_fg = item_color(item(c));
  return 0;
}
int32_t on_fill_pattern(PigContext* c) {
  std::memcpy(state(c)->style.fill_pattern, item(c) + 2, 8);
  return 0;
}
int32_t on_fill_back_color(PigContext* c) {
  state(c)->style.fill_bg = item_color(item(c));
  return 0;
}
int32_t on_line_on(PigContext* c) {
  state(c)->style.line_on = 1;
  return 0;
}
int32_t on_line_off(PigContext* c) {
  state(c)->style.line_on = 0;
  return 0;
}
int32_t on_pen_size(PigContext* c) {
  state(c)->style.pen_width = le_get16s(item(c) + 2);
  state(c)->style.pen_height = le_get16s(item(c) + 4);
  return 0;
}
int32_t on_line_color(PigContext* c) {
  state(c)->style.line_color = item_color(item(c));
  return 0;
}
int32_t on_line_pattern(PigContext* c) {
  std::memcpy(state(c)->style.line_pattern, item(c) + 2, 8);
  return 0;
}
int32_t on_line_back_color(PigContext* c) {
  state(c)->style.line_bg = item_color(item(c));
  return 0;
}
int32_t on_attr_b_on(PigContext* c) {
  state(c)->style.attr_b = 1;
  return 0;
}
int32_t on_attr_b_off(PigContext* c) {
  state(c)->style.attr_b = 0;
  return 0;
}
int32_t on_arrows(PigContext* c) {
  state(c)->style.arrowheads = item(c)[2];
  return 0;
}
int32_t on_no_arrows(PigContext* c) {
  state(c)->style.arrowheads = 0;
  return 0;
}
int32_t on_mode(PigContext* c) {
  state(c)->style.mode = item(c)[2];
  return 0;
}
int32_t on_attr_a(PigContext* c) {
  state(c)->style.attr_a = item(c)[2];
  return 0;
}
int32_t on_color_table(PigContext* c) {
  // Indices belong to the table they were written over, so a new table drops the flag until an
  // index map follows it.
  state(c)->palette_indices = 0;
  return pig_item_color_table(c, &state(c)->color_table);
}
int32_t on_nothing(PigContext*) {
  return 0;
}

// Palette indices replace the colours only where they were made for the
// palette now installed on an 8-bit screen.
int32_t on_index_map(PigContext* c) {
  PigDrawState* s = state(c);
  if (!s->color_table) return 0;
  const uint8_t* it = item(c);
  uint32_t identity = le_get32(it + 10);
  // A mismatch is not an error: the table keeps its colours and the walk goes on. An identity of 0
  // matches no palette.
  if (pal_screen_bits() != 8 || identity == 0 || identity != color_current_palette_hash()) return 0;
  auto* t = static_cast<uint8_t*>(mem_lock(s->color_table));
  if (!t) return 0;
  // The map may list fewer or more entries than the table it follows: only
  // entries both have are replaced.
  uint32_t n = std::min<uint32_t>(le_get32(it + 6), le_get32(t + 32));
  // The 16-bit indices are packed over the 4-byte colours from the front, so three of them take
  // bytes 40 to 45. The colours there are lost until another colour table item refills the block.
  for (uint32_t i = 0; i < n; ++i) le_put16(t + 40 + 2 * i, it[PIG_INDEX_MAP_HEAD + i]);
  mem_unlock(s->color_table);
  s->palette_indices = 1;
  return 0;
}

}  // namespace

int pig_item_color_table(PigContext* c, win::HGLOBAL* table) {
  if (!c || !table || !c->item) return PIG_ERR_CONTEXT;
  const uint8_t* it = c->item;
  // The walk has checked the count against the item (at most 256).
  uint32_t n = le_get32(it + 6);
  // Room is made for a full table even when the item lists 16 colours, so a later, larger table
  // can reuse the block.
  uint32_t room = 40 + 4 * std::max<uint32_t>(n, PIG_MAX_COLORS);
  if (!*table) {
    *table = mem_alloc(room, MEM_MOVABLE_ZERO);
    if (!*table) return PIG_ERR_MEMORY;
  } else if (mem_get_size(*table) < room) {
    win::HGLOBAL bigger = mem_realloc(*table, room, MEM_MOVABLE_ZERO);
    // The caller's handle is replaced only once the bigger block exists; after a failure it still
    // names the old one.
    if (!bigger) return PIG_ERR_MEMORY;
    *table = bigger;
  }
  auto* t = static_cast<uint8_t*>(mem_lock(*table));
  DibHeader h{};
  h.size = sizeof h;
  h.planes = 1;
  h.bit_count = 8;
  h.colors_used = n;
  std::memcpy(t, &h, sizeof h);
  std::memcpy(t + 40, it + PIG_COLOR_TABLE_HEAD, 4 * n);
  mem_unlock(*table);
  return PIG_OK;
}

// Nothing in the context is written until the lock has succeeded. After a failed open on a cleared
// context, data is still null and playing it returns PIG_ERR_CONTEXT. On success the block is left
// locked, since the context keeps pointing into it.
int pig_open_reader(win::HGLOBAL picture, int file, PigContext* c) {
  if (!c) return PIG_ERR_CONTEXT;
  if (!picture) return PIG_ERR_NONE;
  auto* p = static_cast<uint8_t*>(mem_lock(picture));
  if (!p) return PIG_ERR_NONE;
  c->picture = picture;
  c->file = file;
  c->data = p;
  c->reading = 1;
  c->position = 0;
  c->items_played = 0;
  c->item = nullptr;
  c->item_length = 0;
  c->palette = win::HPALETTE();
  c->palette_id = 0;
  // Offsets are signed 32-bit, so a larger block is cut to the biggest positive value instead of
  // turning negative.
  c->block_size = static_cast<int32_t>(std::min<uint32_t>(mem_get_size(picture), 0x7FFFFFFF));
  if (c->block_size >= PIG_HEADER_SIZE) {
    c->item_count = le_get32s(p + PIG_HDR_ITEM_COUNT);
    c->data_size = le_get32s(p + PIG_HDR_DATA_SIZE);
    c->bounds = pig_get_rect(p + PIG_HDR_BOUNDS);
  } else {
    // Too short for a header: the walk stops at once as damaged.
    c->item_count = 1;
    c->data_size = c->block_size;
    c->bounds = win::RECT{};
  }
  return PIG_OK;
}

int pig_play(PigContext* c, const PigCallbackTable* table, int limit) {
  return pig_play_ex(c, table, limit, 0, 0);
}

// The walk starts at the context's position, which this does not reset, although it does restart
// the item count. With both flags set, an item is turned before its callback; with `convert`
// alone, after it. Either way the converting callback reads a native opcode.
int pig_play_ex(PigContext* c, const PigCallbackTable* table, int limit, int convert, int from_foreign) {
  if (!c || !c->data) return PIG_ERR_CONTEXT;
  c->items_played = 0;
  if (c->item_count <= 0) return PIG_OK;
  // Items end at the header's data size, and never past the block itself.
  const int32_t end = std::min(c->data_size, c->block_size);
  const bool foreign = from_foreign != 0;
  int32_t result = 0;
  for (;;) {
    const int32_t pos = c->position;
    if (pos < 0 || pos > end) return PIG_ERR_DAMAGED;
    uint8_t* it = c->data + pos;
    int32_t length = 0;
    // An item count that promises more than the data holds ends here: at the end no bytes are
    // available, and that counts as damaged.
    if (pig_item_length(it, end - pos, limit, foreign, &length) != PIG_OK) return PIG_ERR_DAMAGED;
    uint16_t opcode = le_get16(it);
    if (foreign) opcode = swap16(opcode);
    const int8_t size = opcode <= 255 ? pig_item_sizes()[opcode] : 0;
    // This must agree with pig_item_length on which items carry a length field. Writing a length
    // into a fixed item, such as a line, would overwrite its coordinates.
    const bool framed = opcode > limit || size <= 0;
    // A callback sees the item in native order.
    if (convert && foreign) {
      le_put16(it, opcode);
      if (framed) le_put32(it + 2, static_cast<uint32_t>(length));
    }
    // The table has 256 entries, so the limit must not exceed 255. Opcodes above the limit or
    // without an entry are stepped over.
    if (opcode <= limit && table && table->entry[opcode]) {
      // Converting, the callback turns the item's own fields; otherwise the
      // item's content is checked before any callback trusts it.
      if (!convert && pig_item_check(it, length) != PIG_OK) return PIG_ERR_DAMAGED;
      c->item = it;
      c->item_length = length;
      result = table->entry[opcode](c);
      // The position has not moved yet, so after an early end it still names the item that stopped
      // the walk.
      if (result != 0) return result;
    }
    // Turned only after the callback has read the item. The step below uses the local length, not
    // the bytes just swapped.
    if (convert && !foreign) {
      le_put16(it, swap16(opcode));
      if (framed) le_put32(it + 2, swap32(static_cast<uint32_t>(length)));
    }
    c->position = pos + length;
    // The count ends the walk, not the data size; bytes behind the last counted item are not
    // looked at. The header is itself the first counted item.
    if (++c->items_played >= c->item_count) return result;
  }
}

void pig_clear_state_table(PigCallbackTable* table) {
  if (table) std::memset(table, 0, sizeof *table);
}

// Call this before adding entries of your own, because it wipes the whole table first.
void pig_state_table(PigCallbackTable* t) {
  if (!t) return;
  pig_clear_state_table(t);
  PigCallback* e = t->entry;
  e[PIG_FILL_ON] = on_fill_on;
  e[PIG_FILL_OFF] = on_fill_off;
  e[PIG_FILL_COLOR] = on_fill_color;
  e[PIG_FILL_PATTERN] = on_fill_pattern;
  e[PIG_FILL_BACK_COLOR] = on_fill_back_color;
  e[PIG_LINE_ON] = on_line_on;
  e[PIG_LINE_OFF] = on_line_off;
  e[PIG_PEN_SIZE] = on_pen_size;
  e[PIG_LINE_COLOR] = on_line_color;
  e[PIG_LINE_PATTERN] = on_line_pattern;
  e[PIG_LINE_BACK_COLOR] = on_line_back_color;
  e[PIG_ATTR_B_ON] = on_attr_b_on;
  e[PIG_ATTR_B_OFF] = on_attr_b_off;
  e[PIG_ARROWS] = on_arrows;
  e[PIG_NO_ARROWS] = on_no_arrows;
  e[PIG_MODE] = on_mode;
  e[PIG_ATTR_A] = on_attr_a;
  e[PIG_COLOR_TABLE] = on_color_table;
  e[PIG_COLOR_INDEX_MAP] = on_index_map;
  e[PIG_RESERVED_12] = on_nothing;
  e[PIG_RESERVED_16] = on_nothing;
  e[PIG_RESERVED_44] = on_nothing;
  e[PIG_RESERVED_48] = on_nothing;
}

int pig_draw_begin(PigPlayContext* play, win::HGLOBAL picture, int file) {
  if (!play) return PIG_ERR_CONTEXT;
  *play = PigPlayContext{};
  // These pointers lead into the play context itself, so it must not be copied or moved between
  // begin and end.
  play->context.emitted = &play->first;
  play->context.pending = &play->second;
  pig_state_init(&play->first);
  pig_state_init(&play->second);
  return pig_open_reader(picture, file, &play->context);
}

int pig_draw_run(PigPlayContext* play) {
  if (!play) return PIG_ERR_CONTEXT;
  return pig_play(&play->context, &play->table, PIG_PLAY_LIMIT);
}

PigPicture pig_draw_end(PigPlayContext* play) {
  if (!play) return {nullptr, 0};
  // Only the second state can own a colour table, because the callbacks write through the pending
  // pointer. A walk that ended in an error may have made one too, so this call is needed after
  // failures as well.
  mem_free(play->second.color_table);
  play->second.color_table = nullptr;
  if (play->context.palette) {
    win::DeleteObject(play->context.palette);
    play->context.palette = win::HPALETTE();
  }
  return pig_close(&play->context);
}
