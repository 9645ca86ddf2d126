// Picture fixtures: a recorder with its two states, the bytes of a picture,
// hand-built pictures from item bytes, a stored text record's header, and a
// tracing table of callbacks that writes down every item it is handed with
// the drawing state at that moment.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/pigapi.h"
#include "display/pigexec.h"
#include "frame/le.h"
#include "frame/mem32_w.h"

namespace pig_test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(win::HGLOBAL h) {
  Bytes b(mem_get_size(h));
  if (!b.empty()) std::memcpy(b.data(), mem_lock(h), b.size());
  if (!b.empty()) mem_unlock(h);
  return b;
}

inline win::HGLOBAL block_of(const Bytes& b) {
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(b.size()), MEM_MOVABLE);
  if (!b.empty()) std::memcpy(mem_lock(h), b.data(), b.size());
  if (!b.empty()) mem_unlock(h);
  return h;
}

// Little-endian item builders.
inline void add16(Bytes& b, int32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void add32(Bytes& b, int64_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void add_rect(Bytes& b, int l, int t, int r, int bo) {
  add16(b, l);
  add16(b, t);
  add16(b, r);
  add16(b, bo);
}

// A picture of the given items behind a header that counts them; the
// header's bounds are (0, 0, 0, 0).
inline Bytes picture(const std::vector<Bytes>& items, int32_t count = -1, int32_t size = -1) {
  Bytes b;
  add16(b, 0);
  for (const char* s : {"PIG", "WIN", "001"}) b.insert(b.end(), s, s + 4);
  add32(b, 0);
  add32(b, 0);
  add32(b, 0);
  add_rect(b, 0, 0, 0, 0);
  add_rect(b, 0, 0, 0, 0);
  for (const Bytes& it : items) b.insert(b.end(), it.begin(), it.end());
  le_put32(&b[14], static_cast<uint32_t>(count >= 0 ? count : static_cast<int32_t>(items.size()) + 1));
  le_put32(&b[18], static_cast<uint32_t>(size >= 0 ? size : static_cast<int32_t>(b.size())));
  return b;
}

// A stored text record: its 76-byte header with the layout rectangle, border
// and scroll fields, then the text.
inline Bytes stored_text(win::RECT layout, int border, int scroll_adjust, int has_scroll,
                         const std::string& text) {
  Bytes b(76 + text.size() + text.size() % 2, 0);
  le_put32(&b[0], 10);
  le_put16(&b[4], static_cast<uint16_t>(layout.left));
  le_put16(&b[6], static_cast<uint16_t>(layout.top));
  le_put16(&b[8], static_cast<uint16_t>(layout.right));
  le_put16(&b[10], static_cast<uint16_t>(layout.bottom));
  le_put32(&b[38], static_cast<uint32_t>(text.size()));
  le_put16(&b[48], static_cast<uint16_t>(border));
  le_put16(&b[50], static_cast<uint16_t>(scroll_adjust));
  le_put16(&b[52], static_cast<uint16_t>(has_scroll));
  b[72] = 1;
  std::copy(text.begin(), text.end(), b.begin() + 76);
  return b;
}

// A recording context with its two states.
struct Recorder {
  PigContext c{};
  PigDrawState emitted{}, pending{};
  explicit Recorder(int file = 0) {
    pig_state_init(&emitted);
    pig_state_init(&pending);
    c.emitted = &emitted;
    c.pending = &pending;
    EXPECT_EQ(pig_open_writer(file, &c, 64, 64), 0);
  }
  win::HGLOBAL close() { return pig_close(&c).picture; }
};

// One item as the tracing table saw it: its opcode, its bytes and the state
// the items before it had set.
struct Seen {
  uint16_t opcode;
  Bytes item;
  ShapeStyle style;
};

struct TracePlay {
  PigPlayContext play;
  std::vector<Seen>* seen;
};

inline int32_t trace_item(PigContext* c) {
  auto* t = reinterpret_cast<TracePlay*>(c);
  t->seen->push_back(Seen{le_get16(c->item), Bytes(c->item, c->item + c->item_length), c->pending->style});
  return 0;
}

// Plays a picture through the state callbacks, with every drawing and group
// opcode traced; the walk's result.
inline int trace(win::HGLOBAL picture, std::vector<Seen>* seen, int file = 0) {
  TracePlay t{};
  t.seen = seen;
  int r = pig_draw_begin(&t.play, picture, file);
  if (r != 0) return r;
  pig_state_table(&t.play.table);
  for (uint16_t op : {PIG_MARK, PIG_COMMENT, PIG_GROUP_BEGIN, PIG_GROUP_END, PIG_BITMAP_RECORD, PIG_BITMAP,
                      PIG_RECT, PIG_LINE, PIG_OVAL, PIG_ROUND_RECT, PIG_PIE, PIG_ARC, PIG_POLYGON, PIG_TEXT,
                      PIG_OLE_OBJECT, PIG_MEDIA})
    t.play.table.entry[op] = trace_item;
  r = pig_draw_run(&t.play);
  pig_draw_end(&t.play);
  return r;
}

// The opcodes of a picture's items, header included, by its framing.
inline std::vector<uint16_t> opcodes(const Bytes& b) {
  std::vector<uint16_t> ops;
  size_t pos = 0;
  while (pos + 2 <= b.size()) {
    uint16_t op = le_get16(&b[pos]);
    ops.push_back(op);
    int8_t size = op <= 255 ? pig_item_sizes()[op] : 0;
    size_t len = size > 0 && op <= PIG_PLAY_LIMIT ? static_cast<size_t>(size) : le_get32(&b[pos + 2]);
    if (len == 0) break;
    pos += len;
  }
  return ops;
}

}  // namespace pig_test
