// Picture byte-order conversion: the conversion walk, its table (every item's
// own fields through pig_convert_item), the colour table kept for index maps,
// index maps remade for the current palette, and the text and OLE data handed
// to their own converters.
#include "display/pigswap.h"

#include <algorithm>
#include <cstring>

#include "display/color_w.h"
#include "display/dib.h"
#include "display/dib_w.h"
#include "display/pigexec.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "media/pending.h"
#include "text/edpack.h"

namespace {

constexpr uint32_t COLOR_BLOCK = 40 + 4 * PIG_MAX_COLORS;

struct ConvertContext {
  PigContext context;
  PigDrawState* pending;
  int from_foreign;
  win::HPALETTE palette;
  uint32_t palette_id;
  uint8_t colors[COLOR_BLOCK];  // a bitmap header and the last colour table
};

ConvertContext* cctx(PigContext* c) {
  return reinterpret_cast<ConvertContext*>(c);
}

uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

int32_t convert_fields(PigContext* c) {
  return pig_convert_item(const_cast<uint8_t*>(c->item), c->item_length, cctx(c)->from_foreign != 0);
}

int32_t convert_color_table(PigContext* c) {
  ConvertContext* x = cctx(c);
  auto* it = const_cast<uint8_t*>(c->item);
  int32_t r = convert_fields(c);
  if (r != PIG_OK) return r;
  // The native copy of the count and entries: after turning when they came
  // from the other order, before when they go there.
  const uint32_t raw = le_get32(it + 6);
  const uint32_t count = x->from_foreign ? raw : swap32(raw);
  const uint32_t room = static_cast<uint32_t>(c->item_length - PIG_COLOR_TABLE_HEAD) / 4;
  const uint32_t n = std::min({count, room, static_cast<uint32_t>(PIG_MAX_COLORS)});
  std::memcpy(x->colors + 40, it + PIG_COLOR_TABLE_HEAD, 4 * n);
  le_put32(x->colors + 32, n);
  return PIG_OK;
}

int32_t convert_index_map(PigContext* c) {
  ConvertContext* x = cctx(c);
  auto* it = const_cast<uint8_t*>(c->item);
  int32_t r = convert_fields(c);
  if (r != PIG_OK || !x->palette) return r;
  const uint32_t raw = le_get32(it + 6);
  const uint32_t count = x->from_foreign ? raw : swap32(raw);
  const uint32_t room = static_cast<uint32_t>(c->item_length - PIG_INDEX_MAP_HEAD);
  const uint32_t table = le_get32(x->colors + 32);
  const uint32_t n = std::min({count, room, table});
  if (n == 0) return PIG_OK;
  uint8_t map[PIG_MAX_COLORS];
  DibHeader h;
  std::memcpy(&h, x->colors, sizeof h);
  h.colors_used = n;
  alignas(4) uint8_t block[COLOR_BLOCK];
  std::memcpy(block, &h, sizeof h);
  std::memcpy(block + 40, x->colors + 40, 4 * n);
  dib_palette_index_map(reinterpret_cast<const DibHeader*>(block), map, x->palette);
  std::memcpy(it + PIG_INDEX_MAP_HEAD, map, n);
  // The identity of the palette the indices now belong to, in the order the
  // picture is left in.
  le_put32(it + 10, x->from_foreign ? x->palette_id : swap32(x->palette_id));
  return PIG_OK;
}

int32_t convert_text(PigContext* c) {
  int32_t r = convert_fields(c);
  if (r != PIG_OK) return r;
  return ed_stored_convert_order(const_cast<uint8_t*>(c->item) + PIG_TEXT_HEAD,
                                 static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD),
                                 cctx(c)->from_foreign);
}

int32_t convert_ole(PigContext* c) {
  int32_t r = convert_fields(c);
  if (r != PIG_OK) return r;
  // A record too short for its header or with its snapshot outside it is
  // left as it came, like the rest of a damaged object: the picture still
  // converts.
  ole_swap_record(const_cast<uint8_t*>(c->item) + PIG_OLE_HEAD,
                  static_cast<uint32_t>(c->item_length - PIG_OLE_HEAD), cctx(c)->from_foreign);
  return PIG_OK;
}

const PigCallbackTable& convert_table() {
  static const PigCallbackTable table = [] {
    PigCallbackTable t{};
    for (PigCallback& e : t.entry) e = convert_fields;
    t.entry[PIG_COLOR_TABLE] = convert_color_table;
    t.entry[PIG_COLOR_INDEX_MAP] = convert_index_map;
    t.entry[PIG_TEXT] = convert_text;
    t.entry[PIG_OLE_OBJECT] = convert_ole;
    return t;
  }();
  return table;
}

}  // namespace

int pig_convert(win::HGLOBAL picture, int file, int from_foreign) {
  ConvertContext x{};
  PigDrawState pending;
  pig_state_init(&pending);
  x.pending = &pending;
  x.context.pending = &pending;
  x.context.emitted = &pending;
  x.from_foreign = from_foreign;
  if (pig_open_reader(picture, file, &x.context) != PIG_OK) return PIG_ERR_CONTEXT;
  if (from_foreign && x.context.block_size >= PIG_HEADER_SIZE) {
    // The walk needs the header's numbers native before the header is turned.
    x.context.item_count = static_cast<int32_t>(swap32(static_cast<uint32_t>(x.context.item_count)));
    x.context.data_size = static_cast<int32_t>(swap32(static_cast<uint32_t>(x.context.data_size)));
  }
  DibHeader h{40, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0};
  std::memcpy(x.colors, &h, sizeof h);
  x.palette_id = color_file_palette(&x.palette);
  int r = pig_play_ex(&x.context, &convert_table(), PIG_PLAY_LIMIT, 1, from_foreign ? 1 : 0);
  pig_close(&x.context);
  if (x.palette) win::DeleteObject(x.palette);
  mem_free(pending.color_table);
  return r;
}

int pig_swap_picture_record(SwapRecord* record, uint8_t* /*data*/, uint32_t /*size*/, int reading) {
  if (!record) return 5000;
  const int r = pig_convert(record->content, record->file, reading);
  return r == PIG_OK ? 0 : 5000;
}
