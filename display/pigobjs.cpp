// Turning a stored picture back into editable display objects.
#include "display/pigobjs.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "display/dib.h"
#include "display/groupobj.h"
#include "display/objbmp.h"
#include "display/objrect.h"
#include "display/objshape.h"
#include "display/pigexec.h"
#include "display/screen_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/medshow.h"
#include "store/record.h"
#include "toolbox/tbole.h"
#include "toolbox/textobj.h"
#include "win/user.h"

namespace {

struct ObjReader {
  PigPlayContext play;  // first: callbacks reach the reader from the context
  DisplayList* target;
  uint32_t owner;
  int file;
  int32_t dx, dy;
  int32_t made;
  int32_t heavy;  // polygons and bitmaps made, held to PIG_MAX_HEAVY_OBJECTS
  int depth;      // open groups that have their own record
  int flattened;  // group begins met past the depth limit, still open
  DisplayList* outer[PIG_MAX_GROUP_DEPTH];
  GroupRecord groups[PIG_MAX_GROUP_DEPTH];
};

ObjReader* reader_of(PigContext* c) {
  return reinterpret_cast<ObjReader*>(c);
}

// New objects come in selected, in layer 4 and visible.
constexpr uint16_t NEW_OBJECT_FLAGS = DOBJ_SELECTED | DOBJ_LAYER_4 | DOBJ_VISIBLE;

// The style of a shape from the picture's drawing state: a line that is off
// keeps no pen, a fill that is off takes the line's colours (or black on
// white when the line is off too). A pen without a size is no line, as the
// writer takes it, so the object's bounds do not grow by a pen it never
// draws.
ShapeStyle shape_style(const PigContext* c) {
  ShapeStyle s = c->pending->style;
  if (s.pen_width <= 0 || s.pen_height <= 0) s.line_on = 0;
  if (!s.line_on) {
    s.pen_width = 0;
    s.pen_height = 0;
    std::memcpy(s.line_pattern, GFX_PATTERN_SOLID, 8);
    s.line_color = 0x000000;
    s.line_bg = 0xFFFFFF;
  }
  if (!s.fill_on) {
    std::memcpy(s.fill_pattern, GFX_PATTERN_SOLID, 8);
    s.fill_fg = s.line_on ? s.line_color : 0x000000;
    s.fill_bg = s.line_on ? s.line_bg : 0xFFFFFF;
  }
  return s;
}

int32_t append(ObjReader* r, DisplayObject* record) {
  if (!dml_append(r->target, record)) {
    dobj_send(record, DM_REMOVE, nullptr);
    return PIG_ERR_MEMORY;
  }
  ++r->made;
  return PIG_OK;
}

// The rectangle of a fixed item follows its opcode; that of a length-framed
// one follows its length field.
win::RECT item_rect(ObjReader* r, int at = 2) {
  win::RECT k = pig_get_rect(r->play.context.item + at);
  win::OffsetRect(&k, r->dx, r->dy);
  return k;
}

int32_t on_rect(PigContext* c) {
  ObjReader* r = reader_of(c);
  ShapeStyle s = shape_style(c);
  win::RECT k = item_rect(r);
  ShapeObject o;
  if (le_get16(c->item) == PIG_OVAL)
    dobj_init_oval(&o, &k, &s, NEW_OBJECT_FLAGS);
  else
    dobj_init_rect(&o, &k, &s, NEW_OBJECT_FLAGS);
  return append(r, &o.head);
}

int32_t on_round_rect(PigContext* c) {
  ObjReader* r = reader_of(c);
  ShapeStyle s = shape_style(c);
  win::RECT k = item_rect(r);
  RoundRectObject o;
  dobj_init_round_rect(&o, &k, static_cast<int16_t>(le_get16(c->item + 10)),
                       static_cast<int16_t>(le_get16(c->item + 12)), &s, NEW_OBJECT_FLAGS);
  return append(r, &o.head);
}

win::POINT item_point(ObjReader* r, int at) {
  return win::POINT{static_cast<int16_t>(le_get16(r->play.context.item + at)) + r->dx,
                    static_cast<int16_t>(le_get16(r->play.context.item + at + 2)) + r->dy};
}

int32_t on_arc(PigContext* c) {
  ObjReader* r = reader_of(c);
  ShapeStyle s = shape_style(c);
  win::RECT k = item_rect(r);
  ArcObject o;
  dobj_init_arc(&o, le_get16(c->item) == PIG_PIE, &k, item_point(r, 10), item_point(r, 14), &s,
                NEW_OBJECT_FLAGS);
  return append(r, &o.head);
}

// The next polygon or bitmap: 21 once the limit is reached.
int32_t count_heavy(ObjReader* r) {
  if (r->heavy >= PIG_MAX_HEAVY_OBJECTS) return PIG_ERR_TOO_MANY;
  ++r->heavy;
  return PIG_OK;
}

int32_t on_polygon(PigContext* c) {
  ObjReader* r = reader_of(c);
  const int32_t n = static_cast<int16_t>(le_get16(c->item + 14));
  if (n < 0 || c->item_length != PIG_POLYGON_HEAD + 4 * n) return PIG_ERR_DAMAGED;
  if (int32_t e = count_heavy(r)) return e;
  ShapeStyle s = shape_style(c);
  win::RECT k = item_rect(r, 6);
  std::vector<win::POINT> pts;
  try {
    pts.reserve(static_cast<size_t>(n) + 1);
  } catch (const std::bad_alloc&) {
    return PIG_ERR_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) pts.push_back(item_point(r, PIG_POLYGON_HEAD + 4 * i));
  // Attribute A bit 3 closes an open polygon when the picture is drawn; the
  // object keeps no attribute byte, so its vertices are closed instead
  // (while the count still fits an item).
  if ((c->pending->style.attr_a & 0x08) && n > 0 && n < PIG_MAX_POLYGON_POINTS &&
      (pts.back().x != pts.front().x || pts.back().y != pts.front().y))
    pts.push_back(pts.front());
  PolygonObject o;
  if (!dobj_init_polygon(&o, &k, pts.data(), static_cast<int>(pts.size()), &s, NEW_OBJECT_FLAGS))
    return PIG_ERR_MEMORY;
  return append(r, &o.head);
}

// A bitmap object from a header (40 bytes, bits behind it) and an optional
// whole 1-bit mask; the colour table is the picture's last one.
int32_t make_bitmap(ObjReader* r, const uint8_t* dib, const uint8_t* mask, uint32_t mask_size, win::RECT src,
                    win::RECT dst) {
  PigContext* c = &r->play.context;
  DibHeader h;
  std::memcpy(&h, dib, sizeof h);
  // Pictures take headers without a plane count; a bitmap block has one.
  h.planes = 1;
  // Code 3 (bit-field masks, or the packed form of 1-bit images) draws from
  // no item and no bitmap block holds it as the item does: an object of it
  // could never be written out again.
  if (h.compression == DIB_BITFIELDS) return PIG_ERR_DAMAGED;
  const uint32_t colors = h.bit_count <= 8 ? dib_num_colors(&h) : 0;
  if (colors > 0 && !c->pending->color_table) return PIG_ERR_MEMORY;
  if (colors > PIG_MAX_COLORS) return PIG_ERR_DAMAGED;
  if (int32_t e = count_heavy(r)) return e;
  const uint64_t bits = pig_dib_bits_size(&h);
  win::HGLOBAL image = mem_alloc(static_cast<uint32_t>(40 + 4 * colors + bits), MEM_MOVABLE_ZERO);
  auto* p = image ? static_cast<uint8_t*>(mem_lock(image)) : nullptr;
  if (!p) {
    mem_free(image);
    return PIG_ERR_MEMORY;
  }
  std::memcpy(p, &h, sizeof h);
  if (colors > 0) {
    const auto* t = static_cast<const uint8_t*>(mem_lock(c->pending->color_table));
    if (t) {
      std::memcpy(p + 40, t + 40, 4 * colors);
      mem_unlock(c->pending->color_table);
    }
  }
  std::memcpy(p + 40 + 4 * colors, dib + 40, bits);
  mem_unlock(image);
  win::HGLOBAL m = nullptr;
  if (mask && !(m = mem_new_copy(mask, mask_size))) {
    mem_free(image);
    return PIG_ERR_MEMORY;
  }
  if (auto* mp = m ? static_cast<uint8_t*>(mem_lock(m)) : nullptr) {
    le_put16(mp + offsetof(DibHeader, planes), 1);
    mem_unlock(m);
  }
  win::OffsetRect(&dst, r->dx, r->dy);
  const ShapeStyle& s = c->pending->style;
  BitmapObject o;
  dobj_init_bitmap(&o, &dst, &src, image, m, s.mode, s.fill_fg, s.fill_bg, NEW_OBJECT_FLAGS);
  return append(r, &o.head);
}

int32_t on_bitmap(PigContext* c) {
  const uint8_t* it = c->item;
  const uint32_t m = le_get32(it + 6);
  const uint8_t* mask = le_get32(it + 30) != 0 ? it + PIG_BITMAP_HEAD : nullptr;
  return make_bitmap(reader_of(c), it + PIG_BITMAP_HEAD + m, mask, m, pig_get_rect(it + 10),
                     pig_get_rect(it + 18));
}

int32_t on_bitmap_record(PigContext* c) {
  const uint8_t* it = c->item;
  RecordId id = rm_make_id(c->file, le_get32(it + 10));
  win::HGLOBAL record = c->file ? rm_get_record(id) : nullptr;
  if (!record) return PIG_ERR_RECORD;
  const uint64_t size = mem_get_size(record);
  const auto* p = static_cast<const uint8_t*>(mem_lock(record));
  const uint32_t m = le_get32(it + 46);
  const bool has_mask = le_get32s(it + 42) != -1;
  int32_t e = PIG_ERR_DAMAGED;
  if (pig_bitmap_record_sound(p, size, m, has_mask))
    e = make_bitmap(reader_of(c), p + m, has_mask ? p : nullptr, m, pig_get_rect(it + 14),
                    pig_get_rect(it + 22));
  if (p) mem_unlock(record);
  rm_release_record(id, 0);
  return e;
}

// OLE objects and media elements keep their item's data as it came.
int32_t on_ole(PigContext* c) {
  ObjReader* r = reader_of(c);
  win::RECT k = item_rect(r, 6);
  OleDisplayObject o;
  if (!tb_ole_from_stored(&o, c->item + PIG_OLE_HEAD, static_cast<uint32_t>(c->item_length - PIG_OLE_HEAD),
                          &k, c->pending->style.mode, 0x0008 | DOBJ_VISIBLE))
    return PIG_ERR_MEMORY;
  return append(r, &o.head);
}

int32_t on_media(PigContext* c) {
  ObjReader* r = reader_of(c);
  win::RECT k = item_rect(r, 6);
  win::RECT source = pig_get_rect(c->item + 16);
  MedElementObject o;
  if (!med_element_from_stored(
          &o, static_cast<int16_t>(le_get16(c->item + 14)), &k, &source, c->item + PIG_MEDIA_HEAD,
          static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD), r->owner, NEW_OBJECT_FLAGS))
    return PIG_ERR_MEMORY;
  const ShapeStyle& s = c->pending->style;
  o.mode = s.mode;
  o.fill_fg = s.fill_fg;
  o.fill_bg = s.fill_bg;
  return append(r, &o.head);
}

int32_t on_line(PigContext* c) {
  ObjReader* r = reader_of(c);
  ShapeStyle s = shape_style(c);
  const uint8_t* it = c->item;
  win::POINT a{static_cast<int16_t>(le_get16(it + 2)) + r->dx,
               static_cast<int16_t>(le_get16(it + 4)) + r->dy};
  win::POINT b{static_cast<int16_t>(le_get16(it + 6)) + r->dx,
               static_cast<int16_t>(le_get16(it + 8)) + r->dy};
  LineObject o;
  dobj_init_line(&o, a, b, &s, NEW_OBJECT_FLAGS);
  return append(r, &o.head);
}

int32_t on_group_begin(PigContext* c) {
  ObjReader* r = reader_of(c);
  if (r->depth >= PIG_MAX_GROUP_DEPTH) {
    ++r->flattened;
    return PIG_OK;
  }
  r->outer[r->depth] = r->target;
  GroupObject& g = r->groups[r->depth].init(NEW_OBJECT_FLAGS);
  r->target = &g.members;
  ++r->depth;
  return PIG_OK;
}

// The innermost open group goes into its enclosing list with its bounds
// brought up to date.
int32_t close_group(ObjReader* r) {
  --r->depth;
  GroupObject* g = r->groups[r->depth].get();
  r->target = r->outer[r->depth];
  grp_update_bounds(&g->head);
  g->head.saved_bounds = g->head.bounds;
  return append(r, &g->head);
}

int32_t on_group_end(PigContext* c) {
  ObjReader* r = reader_of(c);
  if (r->flattened > 0) {
    --r->flattened;
    return PIG_OK;
  }
  return r->depth > 0 ? close_group(r) : PIG_OK;
}

// Text objects are made from the item's stored text record, moved with the
// item; they are not selected or in layer 4 by the shape rule. A record the
// text engine cannot read is kept as it came, so that the display can still
// be edited and writes it back; its object is flagged as failed.
constexpr uint16_t TEXT_OBJECT_FLAGS = 0x0008 | DOBJ_VISIBLE;

int32_t on_text(PigContext* c) {
  ObjReader* r = reader_of(c);
  win::RECT k = item_rect(r, 6);
  const uint8_t* record = c->item + PIG_TEXT_HEAD;
  const auto size = static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD);
  TxoTextObject t;
  txo_init(&t, txo_message, TEXT_OBJECT_FLAGS);
  obj_rect_set(t.head.bounds, k);
  if (txo_unpack_text(record, size, r->file, scr_window(), &t))
    txo_place_text(&t.head, r->dx, r->dy);
  else if (!txo_keep_stored(&t, record, size))
    return PIG_ERR_MEMORY;
  t.head.saved_bounds = t.head.bounds;
  return append(r, &t.head);
}

}  // namespace

int pig_to_display_objects(win::HGLOBAL picture, int file, DisplayList* list, uint32_t owner,
                           const win::POINT* position, int32_t flags, PigToObjectsResult* result) {
  (void)flags;
  if (result) *result = PigToObjectsResult{};
  if (!list) return PIG_ERR_NONE;
  if (pig_check(picture) != PIG_OK) return PIG_ERR_DAMAGED;
  auto* r = new (std::nothrow) ObjReader{};
  if (!r) return PIG_ERR_MEMORY;
  int e = pig_draw_begin(&r->play, picture, file);
  if (e != PIG_OK) {
    delete r;
    return e;
  }
  r->target = list;
  r->owner = owner;
  r->file = file;
  if (position) {
    win::RECT origin{};
    pig_get_recorded_bounds(picture, file, &origin);
    r->dx = position->x - origin.left;
    r->dy = position->y - origin.top;
  }
  PigCallbackTable& t = r->play.table;
  pig_state_table(&t);
  t.entry[PIG_RECT] = on_rect;
  t.entry[PIG_OVAL] = on_rect;
  t.entry[PIG_LINE] = on_line;
  t.entry[PIG_TEXT] = on_text;
  t.entry[PIG_GROUP_BEGIN] = on_group_begin;
  t.entry[PIG_GROUP_END] = on_group_end;
  t.entry[PIG_ROUND_RECT] = on_round_rect;
  t.entry[PIG_ARC] = on_arc;
  t.entry[PIG_PIE] = on_arc;
  t.entry[PIG_POLYGON] = on_polygon;
  t.entry[PIG_BITMAP] = on_bitmap;
  t.entry[PIG_BITMAP_RECORD] = on_bitmap_record;
  t.entry[PIG_OLE_OBJECT] = on_ole;
  t.entry[PIG_MEDIA] = on_media;
  // Bitmaps take the colour table as stored (colours, not palette indices).
  t.entry[PIG_COLOR_INDEX_MAP] = nullptr;
  e = pig_draw_run(&r->play);
  // Groups still open, also after a failing item, close from the innermost
  // out so that the members made so far stay in the list.
  while (r->depth > 0) {
    int c = close_group(r);
    if (e == PIG_OK) e = c;
  }
  pig_draw_end(&r->play);
  if (r->made > 0) dml_compact(list);
  if (result) *result = PigToObjectsResult{r->made};
  delete r;
  return e;
}
