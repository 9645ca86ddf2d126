// Picture drawing: the standard drawing table, bitmaps through the raster
// operations of their mode, the clipped forms of drawing, the standard text,
// OLE and media drawers, and the media result translation.
#include "display/pigdraw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "display/dib.h"
#include "display/gfxdrw_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/pending.h"
#include "store/record.h"
#include "text/edpack.h"

namespace {

constexpr uint32_t ROP_COPY = 0x00CC0020;
constexpr uint32_t ROP_AND = 0x008800C6;
constexpr uint32_t ROP_OR = 0x00EE0086;
constexpr uint32_t ROP_NOT_XOR = 0x00990066;
constexpr uint32_t ROP_NOT_SRC_OR = 0x00BB0226;
constexpr uint32_t WHITE = 0xFFFFFF;
// A bitmap header and room for 256 colour entries.
constexpr uint32_t COLOR_TABLE_BLOCK = 40 + 4 * PIG_MAX_COLORS;

win::COLORREF g_background = WHITE;
PigRetryCallback g_retry = nullptr;
PigCallbackTable g_table;
bool g_table_built = false;

PigDrawContext* ctx(PigContext* c) {
  return pig_draw_context(c);
}

ShapeStyle* style(PigContext* c) {
  return &ctx(c)->pending.style;
}

win::RECT rect_at(PigContext* c, int offset) {
  return pig_get_rect(c->item + offset);
}

// Whether the item shows, and the part of it that does.
bool ask_clip(PigDrawContext* d, const win::RECT& r, win::RECT* visible) {
  if (d->clip) return d->clip(&r, d->clip_value, visible) != 0;
  if (d->has_clip_rect) {
    win::RECT v{std::max(r.left, d->clip_rect.left), std::max(r.top, d->clip_rect.top),
                std::min(r.right, d->clip_rect.right), std::min(r.bottom, d->clip_rect.bottom)};
    if (v.left >= v.right || v.top >= v.bottom) return false;
    *visible = v;
    return true;
  }
  *visible = r;
  return true;
}

// While it lives, drawing is held to the visible part of an item that only
// partly shows.
class VisibleOnly {
 public:
  VisibleOnly(win::HDC dc, const win::RECT& item, const win::RECT& visible) {
    if (visible.left <= item.left && visible.top <= item.top && visible.right >= item.right &&
        visible.bottom >= item.bottom)
      return;
    saved_ = win::SaveDC(dc);
    if (saved_) {
      dc_ = dc;
      win::IntersectClipRect(dc, visible.left, visible.top, visible.right, visible.bottom);
    }
  }
  ~VisibleOnly() {
    if (saved_) win::RestoreDC(dc_, saved_);
  }
  VisibleOnly(const VisibleOnly&) = delete;
  VisibleOnly& operator=(const VisibleOnly&) = delete;

 private:
  win::HDC dc_{};
  int saved_ = 0;
};

// Room around a shape's rectangle that its outline may take: the pen
// beyond the edge, arrowheads and the platform's rounding.
constexpr int32_t kCullSlack = 8;

bool culled(PigContext* c, const win::RECT& r) {
  PigDrawContext* d = ctx(c);
  if (!d->has_cull_rect) return false;
  const ShapeStyle* s = style(c);
  const int32_t room = std::max<int32_t>({s->pen_width, s->pen_height, 0}) + kCullSlack;
  const win::RECT& k = d->cull_rect;
  const int32_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const int32_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  return right + room <= k.left || left - room >= k.right || bottom + room <= k.top || top - room >= k.bottom;
}

// Shapes.
bool shows(PigContext* c, const win::RECT& r, win::RECT* visible) {
  if (culled(c, r)) return false;
  return ask_clip(ctx(c), r, visible);
}

// Texts, objects and media: never culled, their drawing may reach past
// their rectangle.
bool shows(PigContext* c, const win::RECT& r) {
  win::RECT v;
  return ask_clip(ctx(c), r, &v);
}

int32_t draw_nothing(PigContext*) {
  return 0;
}

int32_t draw_comment(PigContext* c) {
  PigDrawContext* d = ctx(c);
  if (!d->comment) return 0;
  return d->comment(c->item, le_get16(c->item + 6), d->clip_value, d->clip);
}

int32_t draw_rect(PigContext* c) {
  win::RECT r = rect_at(c, 2);
  win::RECT v;
  if (!shows(c, r, &v)) return 0;
  VisibleOnly only(ctx(c)->device, r, v);
  gfx_draw_shape_rect(ctx(c)->device, style(c), r.left, r.top, r.right, r.bottom, g_background);
  return 0;
}

int32_t draw_line(PigContext* c) {
  win::POINT a = pig_get_point(c->item + 2), b = pig_get_point(c->item + 6);
  win::RECT bounds;
  gfx_line_bounds(&bounds, a, b, style(c)->pen_width, style(c)->arrowheads);
  win::RECT v;
  if (!shows(c, bounds, &v)) return 0;
  VisibleOnly only(ctx(c)->device, bounds, v);
  gfx_draw_line(ctx(c)->device, style(c), a, b, g_background);
  return 0;
}

int32_t draw_oval(PigContext* c) {
  win::RECT r = rect_at(c, 2);
  win::RECT v;
  if (!shows(c, r, &v)) return 0;
  VisibleOnly only(ctx(c)->device, r, v);
  gfx_draw_shape_oval(ctx(c)->device, style(c), &r, g_background);
  return 0;
}

int32_t draw_round_rect(PigContext* c) {
  win::RECT r = rect_at(c, 2);
  win::RECT v;
  if (!shows(c, r, &v)) return 0;
  VisibleOnly only(ctx(c)->device, r, v);
  gfx_draw_shape_roundrect(ctx(c)->device, style(c), &r, le_get16s(c->item + 10), le_get16s(c->item + 12),
                           g_background);
  return 0;
}

int32_t draw_arc_or_pie(PigContext* c, bool pie) {
  win::RECT r = rect_at(c, 2), v;
  if (!shows(c, r, &v)) return 0;
  VisibleOnly only(ctx(c)->device, r, v);
  win::POINT s = pig_get_point(c->item + 10), e = pig_get_point(c->item + 14);
  if (pie) {
    gfx_draw_shape_pie(ctx(c)->device, style(c), &r, s, e, g_background);
  } else {
    gfx_draw_shape_arc(ctx(c)->device, style(c), &r, s, e, g_background);
  }
  return 0;
}
int32_t draw_arc(PigContext* c) {
  return draw_arc_or_pie(c, false);
}
int32_t draw_pie(PigContext* c) {
  return draw_arc_or_pie(c, true);
}

int32_t draw_polygon(PigContext* c) {
  win::RECT r = rect_at(c, 6), v;
  if (!shows(c, r, &v)) return 0;
  VisibleOnly only(ctx(c)->device, r, v);
  const int n = le_get16s(c->item + 14);
  std::vector<win::POINT> points;
  try {
    points.reserve(static_cast<size_t>(n) + 1);
  } catch (const std::bad_alloc&) {
    return PIG_ERR_MEMORY;
  }
  for (int i = 0; i < n; ++i) points.push_back(pig_get_point(c->item + PIG_POLYGON_HEAD + 4 * i));
  // A closed polygon whose last point does not repeat its first is closed here.
  if ((style(c)->attr_a & 0x08) && n > 0 &&
      (points[n - 1].x != points[0].x || points[n - 1].y != points[0].y))
    points.push_back(points[0]);
  gfx_draw_shape_poly(ctx(c)->device, style(c), points.data(), static_cast<int>(points.size()), g_background);
  return 0;
}

int32_t ceil_div(int64_t a, int64_t b) {
  return static_cast<int32_t>((a + b - 1) / b);
}

void put_quad(uint8_t* at, uint32_t colorref) {
  at[0] = static_cast<uint8_t>(colorref >> 16);
  at[1] = static_cast<uint8_t>(colorref >> 8);
  at[2] = static_cast<uint8_t>(colorref);
  at[3] = 0;
}

uint32_t quad_color(const uint8_t* at) {
  return at[2] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[0]) << 16;
}

// One stretch of the bits; retried while the memory callback frees memory.
int stretch(win::HDC device, const win::RECT& dst, const win::RECT& src, int32_t bitmap_height,
            const void* bits, const uint8_t* info, uint32_t usage, uint32_t rop) {
  DibHeader header;
  std::memcpy(&header, info, sizeof header);
  const DibHeader* h = &header;
  // In 64 bits: a damaged header's width or height lies near the 32-bit
  // limits, and the source rectangle may start left of or above the bits.
  const auto wide = [](int32_t v) { return static_cast<int64_t>(v); };
  const int64_t wide_w = std::min(wide(src.right) - src.left, wide(h->width) - src.left);
  const int64_t wide_h = std::min(wide(src.bottom) - src.top, std::abs(wide(bitmap_height)) - src.top);
  if (wide_w <= 0 || wide_h <= 0 || wide_w > INT32_MAX || wide_h > INT32_MAX) return PIG_OK;
  const auto sw = static_cast<int32_t>(wide_w), sh = static_cast<int32_t>(wide_h);
  // Bottom-up rows: the source rectangle counts from the bitmap's last row.
  int32_t sy = bitmap_height > 0 ? bitmap_height - (src.top + sh) : src.top;
  for (;;) {
    int lines =
        win::StretchDIBits(device, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.left,
                           sy, sw, sh, bits, reinterpret_cast<const win::BITMAPINFO*>(info), usage, rop);
    if (lines != 0 && lines != win::GDI_ERROR) return PIG_OK;
    if (!g_retry || !g_retry()) return PIG_ERR_MEMORY;
  }
}

// A 1-bit pass over `bits` whose colours are the two given.
int one_bit_pass(win::HDC device, const win::RECT& dst, const win::RECT& src, const DibHeader* header,
                 const void* bits, uint32_t color0, uint32_t color1, uint32_t rop, int stretch_mode) {
  alignas(4) uint8_t info[40 + 8];
  DibHeader h = *header;
  h.colors_used = 2;
  std::memcpy(info, &h, sizeof h);
  put_quad(info + 40, color0);
  put_quad(info + 44, color1);
  win::SetStretchBltMode(device, stretch_mode);
  return stretch(device, dst, src, h.height, bits, info, win::DIB_RGB_COLORS, rop);
}

// The mask pass and the image pass of a bitmap by mode. `info` is the
// bitmap's header with its colour table behind it; `h` the header itself.
int draw_passes(win::HDC device, const uint8_t* info, const DibHeader& h, const uint8_t* bits,
                const uint8_t* mask, const win::RECT& s, const win::RECT& dst, uint8_t mode, uint32_t usage,
                uint32_t fill_fg, uint32_t fill_bg) {
  const bool mono = h.bit_count == 1;
  const uint32_t c0 = quad_color(info + 40), c1 = quad_color(info + 44);
  const bool white_entry = c0 == WHITE || c1 == WHITE;
  // The mask pass: the mask (or, for 1-bit bitmaps in modes 1 and 3, the
  // image itself with its white mapped to black) ORed in, white pixels kept.
  // Headers inside items need not be aligned: read through a copy.
  DibHeader mask_copy{};
  const DibHeader* mask_header = nullptr;
  const uint8_t* mask_bits = nullptr;
  uint32_t m0 = 0, m1 = WHITE;
  uint32_t image_rop = ROP_COPY;
  bool image_pass = true;
  if (mode == 0 || (mode == 1 && !mono)) {
    if (mask) {
      std::memcpy(&mask_copy, mask, sizeof mask_copy);
      mask_header = &mask_copy;
      mask_bits = mask + mask_copy.size + 4 * dib_num_colors(mask_header);
      image_rop = ROP_AND;
    }
  } else if (mode == 1 || (mode == 3 && mono)) {
    if (mode == 3 || white_entry) {
      mask_header = &h;
      mask_bits = bits;
      m0 = c0 == WHITE ? 0 : WHITE;
      m1 = c1 == WHITE ? 0 : WHITE;
      image_rop = ROP_AND;
      image_pass = mode == 1;
    }
  } else if (mode == 2) {
    image_rop = ROP_NOT_XOR;
  } else if (mode == 3) {
    image_rop = ROP_NOT_SRC_OR;
  }
  if (mask_header) {
    int e = one_bit_pass(device, dst, s, mask_header, mask_bits, m0, m1, ROP_OR, win::WHITEONBLACK);
    if (e != PIG_OK) return e;
  }
  if (!image_pass) return PIG_OK;
  if (mono && usage == win::DIB_RGB_COLORS)
    return one_bit_pass(device, dst, s, &h, bits, fill_bg, fill_fg, image_rop, win::BLACKONWHITE);
  win::SetStretchBltMode(device, mono ? win::BLACKONWHITE : win::COLORONCOLOR);
  return stretch(device, dst, s, h.height, bits, info, usage, image_rop);
}

// Draws the bitmap whose header is at `dib` (bits directly behind it), with
// an optional whole 1-bit mask bitmap.
int draw_bitmap(PigContext* c, win::RECT s, win::RECT dst, const uint8_t* dib, const uint8_t* mask) {
  PigDrawContext* d = ctx(c);
  PigDrawState* st = &d->pending;
  const bool had_table = st->color_table != nullptr;
  if (!had_table) {
    st->color_table = mem_alloc(COLOR_TABLE_BLOCK, MEM_MOVABLE_ZERO);
    if (!st->color_table) return PIG_ERR_MEMORY;
  }
  win::RECT v;
  if (!ask_clip(d, dst, &v)) return PIG_OK;
  const int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return PIG_OK;
  // Cut to the visible part only where the heights are in a whole ratio, so
  // that the rows picked by the stretch stay the same.
  // Where both sides are in whole ratios, only the source pixels that show
  // are stretched, onto exactly the place they take in the whole drawing;
  // otherwise the whole bitmap is stretched. Either way the device is held
  // to the visible part, so cutting never shifts a pixel.
  auto whole = [](int64_t a, int64_t b) { return std::max(a, b) % std::min(a, b) == 0; };
  std::optional<VisibleOnly> only;
  if (whole(sw, dw) && whole(sh, dh)) {
    v.left = std::max(v.left, dst.left);
    v.top = std::max(v.top, dst.top);
    v.right = std::min(v.right, dst.right);
    v.bottom = std::min(v.bottom, dst.bottom);
    if (v.left >= v.right || v.top >= v.bottom) return PIG_OK;
    const int64_t l = (v.left - dst.left) * sw / dw, t = (v.top - dst.top) * sh / dh;
    const int64_t r = ceil_div((v.right - dst.left) * sw, dw), b = ceil_div((v.bottom - dst.top) * sh, dh);
    win::RECT cut{static_cast<int32_t>(s.left + l), static_cast<int32_t>(s.top + t),
                  static_cast<int32_t>(s.left + r), static_cast<int32_t>(s.top + b)};
    win::RECT place{static_cast<int32_t>(dst.left + l * dw / sw), static_cast<int32_t>(dst.top + t * dh / sh),
                    static_cast<int32_t>(dst.left + r * dw / sw),
                    static_cast<int32_t>(dst.top + b * dh / sh)};
    s = cut;
    only.emplace(d->device, place, v);
    dst = place;
  } else {
    only.emplace(d->device, dst, v);
  }
  DibHeader h;
  std::memcpy(&h, dib, sizeof h);
  const uint8_t* bits = dib + sizeof h;
  if (!had_table && h.bit_count <= 8) return PIG_ERR_MEMORY;
  if (h.bit_count == 4 && h.colors_used == 0) h.colors_used = 16;

  // The picture's colour table becomes the bitmap's; a copy, so that the
  // fill colours of 1-bit bitmaps never reach the table itself.
  std::vector<uint8_t> info;
  try {
    info.assign(COLOR_TABLE_BLOCK, 0);
  } catch (const std::bad_alloc&) {
    return PIG_ERR_MEMORY;
  }
  if (auto* t = static_cast<const uint8_t*>(mem_lock(st->color_table))) {
    std::memcpy(info.data() + 40, t + 40, COLOR_TABLE_BLOCK - 40);
    mem_unlock(st->color_table);
  }
  std::memcpy(info.data(), &h, sizeof h);
  const uint32_t usage = st->palette_indices ? win::DIB_PAL_COLORS : win::DIB_RGB_COLORS;
  return draw_passes(d->device, info.data(), h, bits, mask, s, dst, st->style.mode, usage, st->style.fill_fg,
                     st->style.fill_bg);
}

int32_t draw_bitmap_item(PigContext* c) {
  const uint8_t* it = c->item;
  const uint32_t m = le_get32(it + 6);
  const uint8_t* mask = le_get32(it + 30) != 0 ? it + PIG_BITMAP_HEAD : nullptr;
  return draw_bitmap(c, rect_at(c, 10), rect_at(c, 18), it + PIG_BITMAP_HEAD + m, mask);
}

int32_t draw_bitmap_record(PigContext* c) {
  const uint8_t* it = c->item;
  RecordId id = rm_make_id(c->file, le_get32(it + 10));
  win::HGLOBAL record = c->file ? rm_get_record(id) : nullptr;
  if (!record) return PIG_ERR_RECORD;
  const uint64_t size = mem_get_size(record);
  const auto* p = static_cast<const uint8_t*>(mem_lock(record));
  const uint32_t m = le_get32(it + 46);
  const bool has_mask = le_get32s(it + 42) != -1;
  int32_t r = PIG_ERR_DAMAGED;
  if (pig_bitmap_record_sound(p, size, m, has_mask))
    r = draw_bitmap(c, rect_at(c, 14), rect_at(c, 22), p + m, has_mask ? p : nullptr);
  if (p) mem_unlock(record);
  rm_release_record(id, 0);
  return r;
}

// ---- The standard drawers ----

const PigDcBlock* dc_block(PigContext* c) {
  return reinterpret_cast<const PigDcBlock*>(ctx(c)->clip_value);
}

int32_t standard_text(PigContext* c) {
  const PigDcBlock* b = dc_block(c);
  win::RECT r = rect_at(c, 6);
  if (!b || !shows(c, r)) return 0;
  return ed_stored_draw(b->device, c->item + PIG_TEXT_HEAD,
                        static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD), &r, b->icon, b->embedding);
}

int32_t standard_ole(PigContext* c) {
  const PigDcBlock* b = dc_block(c);
  win::RECT r = rect_at(c, 6);
  if (!b || !shows(c, r)) return 0;
  return ole_draw_stored(b->device, c->item + PIG_OLE_HEAD,
                         static_cast<uint32_t>(c->item_length - PIG_OLE_HEAD), &r);
}

int32_t standard_media(PigContext* c) {
  const PigDcBlock* b = dc_block(c);
  win::RECT r = rect_at(c, 6);
  if (!b || !shows(c, r)) return 0;
  MediaStoredDraw e{};
  e.icon = b->icon;
  e.kind = le_get16s(c->item + 14);
  e.source = rect_at(c, 16);
  e.rect = r;
  e.mode = style(c)->mode;
  e.fill_fg = style(c)->fill_fg;
  e.fill_bg = style(c)->fill_bg;
  int saved = win::SaveDC(b->device);
  int32_t code = med_draw_stored(b->device, &e, c->item + PIG_MEDIA_HEAD,
                                 static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD));
  if (saved) win::RestoreDC(b->device, saved);
  return pig_media_result(code);
}

}  // namespace

void pig_draw_tables_build() {
  if (g_table_built) return;
  pig_standard_table(&g_table);
  g_table_built = true;
}

void pig_standard_table(PigCallbackTable* t) {
  if (!t) return;
  pig_state_table(t);
  PigCallback* e = t->entry;
  for (uint16_t op : {PIG_MARK, PIG_RESERVED_5, PIG_RESERVED_8, PIG_GROUP_BEGIN, PIG_GROUP_END})
    e[op] = draw_nothing;
  e[PIG_COMMENT] = draw_comment;
  e[PIG_RECT] = draw_rect;
  e[PIG_LINE] = draw_line;
  e[PIG_OVAL] = draw_oval;
  e[PIG_ROUND_RECT] = draw_round_rect;
  e[PIG_ARC] = draw_arc;
  e[PIG_PIE] = draw_pie;
  e[PIG_POLYGON] = draw_polygon;
  e[PIG_BITMAP_RECORD] = draw_bitmap_record;
  e[PIG_BITMAP] = draw_bitmap_item;
}

int pig_draw_dib(win::HDC device, const uint8_t* dib, const uint8_t* mask, const win::RECT* source,
                 const win::RECT* destination, uint8_t mode, win::COLORREF fill_fg, win::COLORREF fill_bg) {
  if (!dib || !source || !destination) return PIG_ERR_NONE;
  const win::RECT& s = *source;
  const win::RECT& dst = *destination;
  if (dst.right <= dst.left || dst.bottom <= dst.top || s.right <= s.left || s.bottom <= s.top) return PIG_OK;
  DibHeader h;
  std::memcpy(&h, dib, sizeof h);
  const uint32_t colors = h.bit_count <= 8 ? dib_num_colors(&h) : 0;
  alignas(4) uint8_t info[COLOR_TABLE_BLOCK] = {};
  std::memcpy(info + 40, dib + h.size, 4 * std::min<uint32_t>(colors, PIG_MAX_COLORS));
  if (h.bit_count == 4 && h.colors_used == 0) h.colors_used = 16;
  std::memcpy(info, &h, sizeof h);
  return draw_passes(device, info, h, dib + h.size + 4 * colors, mask, s, dst, mode, win::DIB_RGB_COLORS,
                     fill_fg, fill_bg);
}

int pig_draw(const PigDrawRequest* request) {
  if (!request) return PIG_ERR_CONTEXT;
  PigDrawContext d{};
  pig_state_init(&d.pending);
  d.context.emitted = &d.pending;
  d.context.pending = &d.pending;
  if (pig_open_reader(request->picture, request->file, &d.context) != PIG_OK) return PIG_ERR_CONTEXT;
  const bool metafile = request->metafile != 0;
  const win::POINT saved = metafile ? win::POINT{} : gfx_get_window_origin(request->device);
  pig_draw_tables_build();
  d.device = request->device;
  d.clip_value = request->clip_value;
  d.clip = request->clip;
  d.spare_callback = request->spare_callback;
  d.spare_value = request->spare_value;
  d.comment = request->comment;
  if (request->clip_rect) {
    d.clip_rect = *request->clip_rect;
    d.has_clip_rect = 1;
  }
  win::RECT origin{};
  pig_get_recorded_bounds(request->picture, request->file, &origin);
  win::POINT at =
      request->position ? *request->position : win::POINT{d.context.bounds.left, d.context.bounds.top};
  // The picture is placed within the device's own origin (a scrolled
  // stage, a stage below a menu bar), not in place of it.
  gfx_set_window_origin(request->device, saved.x + origin.left - at.x, saved.y + origin.top - at.y);
  if (!metafile && !d.clip && !d.has_clip_rect) {
    win::RECT box{};
    const int kind = win::GetClipBox(request->device, &box);
    if (kind == win::SIMPLEREGION || kind == win::COMPLEXREGION) {
      // Grown in the device's pixels as well: a picture drawn scaled down
      // rounds a shape some units outside the box onto its edge pixels.
      win::POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
      win::LPtoDP(request->device, corners, 2);
      const int32_t x0 = std::min(corners[0].x, corners[1].x), x1 = std::max(corners[0].x, corners[1].x);
      const int32_t y0 = std::min(corners[0].y, corners[1].y), y1 = std::max(corners[0].y, corners[1].y);
      corners[0] = {x0 - kCullSlack, y0 - kCullSlack};
      corners[1] = {x1 + kCullSlack, y1 + kCullSlack};
      win::DPtoLP(request->device, corners, 2);
      d.cull_rect = win::RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                              std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
      d.has_cull_rect = 1;
    }
  }

  // The table is shared: the request's drawers go in for this call only.
  PigCallback* e = g_table.entry;
  const PigCallback kept[4] = {e[PIG_TEXT], e[PIG_OLE_OBJECT], e[PIG_MEDIA], e[PIG_COLOR_INDEX_MAP]};
  e[PIG_TEXT] = metafile ? nullptr : request->text_drawer;
  e[PIG_OLE_OBJECT] = request->ole_drawer;
  e[PIG_MEDIA] = request->media_drawer;
  if (metafile) e[PIG_COLOR_INDEX_MAP] = nullptr;
  int r = pig_play(&d.context, &g_table, PIG_PLAY_LIMIT);
  e[PIG_TEXT] = kept[0];
  e[PIG_OLE_OBJECT] = kept[1];
  e[PIG_MEDIA] = kept[2];
  e[PIG_COLOR_INDEX_MAP] = kept[3];

  pig_close(&d.context);
  mem_free(d.pending.color_table);
  if (!metafile) gfx_set_window_origin(request->device, saved.x, saved.y);
  return r;
}

int pig_draw_to_dc(win::HGLOBAL picture, int file, win::HDC device, int metafile, uint32_t icon,
                   int embedding, const win::RECT* placement) {
  PigDcBlock block{device, metafile, icon, (icon & 0xFFFF) != 0 ? embedding : 2};
  win::POINT at{};
  PigDrawRequest q{};
  q.device = device;
  q.metafile = metafile;
  q.picture = picture;
  q.file = file;
  if (placement) {
    at = win::POINT{placement->left, placement->top};
    q.position = &at;
  }
  q.text_drawer = standard_text;
  q.ole_drawer = standard_ole;
  q.media_drawer = standard_media;
  q.clip_value = reinterpret_cast<intptr_t>(&block);
  return pig_draw(&q);
}

int pig_draw_clipped(win::HDC device, win::HGLOBAL picture, int file, const win::RECT* position,
                     const win::RECT* clip, PigDrawRequest* request) {
  if (!request || !position) return PIG_ERR_CONTEXT;
  win::POINT at{position->left, position->top};
  win::RECT bound = clip ? *clip : win::RECT{};
  request->device = device;
  request->picture = picture;
  request->file = file;
  request->position = &at;
  const win::RECT* kept_rect = request->clip_rect;
  if (!request->clip && clip) request->clip_rect = &bound;
  int r = pig_draw(request);
  // The request outlives this call: no pointer into this frame stays in it.
  request->position = nullptr;
  request->clip_rect = kept_rect;
  return r;
}

int pig_draw_clipped_offset(win::HDC device, win::HGLOBAL picture, int file, const win::RECT* frame,
                            const win::RECT* placement, PigDrawRequest* request) {
  if (!frame || !placement) return PIG_ERR_CONTEXT;
  win::RECT moved{placement->left - frame->left, placement->top - frame->top, placement->right - frame->left,
                  placement->bottom - frame->top};
  return pig_draw_clipped(device, picture, file, &moved, frame, request);
}

win::COLORREF pig_set_background(win::COLORREF color) {
  win::COLORREF old = g_background;
  g_background = color;
  return old;
}

win::COLORREF pig_background() {
  return g_background;
}

void pig_set_retry_callback(PigRetryCallback callback) {
  g_retry = callback;
}

int32_t pig_media_result(int32_t code) {
  switch (code) {
    case 0:
      return PIG_OK;
    case 8008:
      return PIG_ERR_MEDIA_8008;
    case 8009:
      return PIG_ERR_MEDIA_8009;
    case 8011:
      return PIG_ERR_MEDIA_8011;
    case 2:
      return PIG_ERR_MEDIA_2;
    default:
      return PIG_ERR_MEMORY;
  }
}

int32_t pig_media_code(int32_t result) {
  switch (result) {
    case PIG_OK:
      return 0;
    case PIG_ERR_MEDIA_8008:
      return 8008;
    case PIG_ERR_MEDIA_8009:
      return 8009;
    case PIG_ERR_MEDIA_8011:
      return 8011;
    case PIG_ERR_MEDIA_2:
      return 2;
    default:
      return 8;
  }
}
