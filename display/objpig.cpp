// Writing an edited display list out as one picture.
#include "display/objpig.h"

#include <cstring>
#include <new>

#include "display/color_w.h"
#include "display/dib.h"
#include "display/dib_w.h"
#include "display/dibmsk_w.h"
#include "display/groupobj.h"
#include "display/objbmp.h"
#include "display/objrect.h"
#include "display/objshape.h"
#include "frame/mem32_w.h"
#include "media/medshow.h"
#include "toolbox/tbole.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbtext.h"
#include "toolbox/textobj.h"
#include "win/user.h"

namespace {

// Copies the bytes right behind the common head, so it may be used only for objects whose record
// has a ShapeStyle there. Shapes and lines go through it; bitmap, OLE and media objects have their
// mode and colours read from their own fields.
ShapeStyle style_of(const DisplayObject* o) {
  ShapeStyle s;
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(o) + sizeof(DisplayObject), sizeof s);
  return s;
}

// The comparison is with the pending state, what has been asked for so far, so an object that
// agrees with its predecessor asks for nothing new. The fill and line helpers work the same way.
void set_mode(PigContext* c, const ShapeStyle& s) {
  if (s.mode != c->pending->style.mode) pig_set_mode(c, s.mode);
}

// `have` refers to the live pending style, not to a copy. With the fill off only the switch is
// changed; pattern and colours stay as they were and are compared again when a later object turns
// the fill on.
void set_fill(PigContext* c, const ShapeStyle& s) {
  const ShapeStyle& have = c->pending->style;
  if (s.fill_on) {
    if (!have.fill_on) pig_set_fill_on(c);
    if (std::memcmp(s.fill_pattern, have.fill_pattern, 8) != 0) pig_set_fill_pattern(c, s.fill_pattern);
    if (s.fill_fg != have.fill_fg) pig_set_fill_color(c, s.fill_fg);
    if (s.fill_bg != have.fill_bg) pig_set_fill_back_color(c, s.fill_bg);
  } else if (have.fill_on) {
    pig_set_fill_off(c);
  }
}

// The line is on when the pen has a size; the style's own line-on field is
// not consulted.
void set_line(PigContext* c, const ShapeStyle& s) {
  const ShapeStyle& have = c->pending->style;
  // Both dimensions must be positive, so a pen of 1 by 0 switches the line off.
  if (s.pen_width > 0 && s.pen_height > 0) {
    if (!have.line_on) pig_set_line_on(c);
    if (s.pen_width != have.pen_width || s.pen_height != have.pen_height)
      pig_set_pen_size(c, s.pen_width, s.pen_height);
    if (std::memcmp(s.line_pattern, have.line_pattern, 8) != 0) pig_set_line_pattern(c, s.line_pattern);
    if (s.line_color != have.line_color) pig_set_line_color(c, s.line_color);
    if (s.line_bg != have.line_bg) pig_set_line_back_color(c, s.line_bg);
  } else if (have.line_on) {
    pig_set_line_off(c);
  }
}

// State is set before the shape is recorded, since the item is drawn with whatever state precedes
// it. `kind` must come from pig_conv_kind for this same object, because it decides which record
// type the pointer is cast to.
int write_shape(DisplayObject* o, PigConvState* st, int kind) {
  PigContext* c = &st->context;
  ShapeStyle s = style_of(o);
  set_mode(c, s);
  set_fill(c, s);
  set_line(c, s);
  win::RECT r = obj_rect_get(o->bounds);
  switch (kind) {
    case PIG_KIND_OVAL:
      return pig_record_oval(c, &r);
    case PIG_KIND_ROUND_RECT: {
      const auto* rr = reinterpret_cast<const RoundRectObject*>(o);
      return pig_record_round_rect(c, &r, rr->corner_w, rr->corner_h);
    }
    case PIG_KIND_ARC:
    case PIG_KIND_PIE: {
      const auto* a = reinterpret_cast<const ArcObject*>(o);
      return kind == PIG_KIND_PIE ? pig_record_pie(c, &r, a->start_x, a->start_y, a->end_x, a->end_y)
                                  : pig_record_arc(c, &r, a->start_x, a->start_y, a->end_x, a->end_y);
    }
    case PIG_KIND_POLYGON: {
      // The vertices as shown: mapped from their own frame into the bounds.
      std::vector<win::POINT> pts = dobj_polygon_points(o);
      // A point list of the wrong length is treated as lack of memory, so a polygon is not written
      // with vertices missing.
      if (pts.size() != static_cast<size_t>(reinterpret_cast<const PolygonObject*>(o)->count))
        return PIG_ERR_MEMORY;
      return pig_record_polygon(c, &r, static_cast<int32_t>(pts.size()), pts.data());
    }
    default:
      return pig_record_rect(c, &r);
  }
}

// A bitmap object: its colour table unless it is the one written last (and
// for 8 bits an index map for the current file palette), the fill colours
// of a two-colour image, the mode, then the bitmap inline or, when records
// are asked for and it is large, in a record of the file.
int write_bitmap(DisplayObject* o, PigConvState* st, uint32_t flags) {
  PigContext* c = &st->context;
  const auto* b = reinterpret_cast<const BitmapObject*>(o);
  win::HGLOBAL image = dobj_bitmap_image(o), mask = dobj_bitmap_mask(o);
  if (!dib_block_is_sound(image) || (mask && !dib_block_is_sound(mask))) return PIG_ERR_DAMAGED;
  const auto* p = static_cast<const uint8_t*>(mem_lock(image));
  if (!p) return PIG_ERR_MEMORY;
  DibHeader h;
  std::memcpy(&h, p, sizeof h);
  // Images deeper than 8 bits count as having no table, so the table step is skipped and the bits
  // are taken to start right after the header. A full 8-bit table has 256 entries of 4 bytes,
  // which puts its bits 1024 bytes further on.
  const uint32_t colors = h.bit_count <= 8 ? dib_num_colors(&h) : 0;
  const uint8_t* table = p + h.size;
  int e = PIG_OK;
  // The lengths are compared before the contents, which keeps memcmp within the remembered table.
  if (colors > 0 && (!st->has_table || st->last_table.size() != 4 * colors ||
                     std::memcmp(st->last_table.data(), table, 4 * colors) != 0)) {
    e = pig_record_color_table(c, 4 * colors, static_cast<int32_t>(colors), table);
    if (e == PIG_OK) {
      // The table is remembered only once it has been recorded. The allocation failure is turned
      // into an error code here because the image is locked and the unlocking at the end must
      // still be reached; later steps check `e` for the same reason.
      try {
        st->last_table.assign(table, table + 4 * colors);
        st->has_table = true;
      } catch (const std::bad_alloc&) {
        e = PIG_ERR_MEMORY;
      }
    }
    // Runs only when a new table was written, so a run of 8-bit bitmaps sharing one table gets a
    // single index map. Without a file palette no map is written and that is no error. The palette
    // handle is deleted here after use.
    if (e == PIG_OK && h.bit_count == 8) {
      win::HPALETTE palette{};
      const uint32_t identity = color_file_palette(&palette);
      if (palette) {
        uint8_t map[256] = {};
        dib_palette_index_map(reinterpret_cast<const DibHeader*>(p), map, palette);
        e = pig_record_index_map(c, static_cast<int32_t>(colors), identity, map);
        win::DeleteObject(palette);
      }
    }
  }
  if (h.bit_count == 1) {
    if (b->fill_fg != c->pending->style.fill_fg) pig_set_fill_color(c, b->fill_fg);
    if (b->fill_bg != c->pending->style.fill_bg) pig_set_fill_back_color(c, b->fill_bg);
  }
  if (b->mode != c->pending->style.mode) pig_set_mode(c, b->mode);
  ObjRect src_r = b->source;
  win::RECT src = obj_rect_get(src_r), dst = obj_rect_get(o->bounds);
  const auto* mp = mask ? static_cast<const uint8_t*>(mem_lock(mask)) : nullptr;
  // These pointers lead into the locked image and mask blocks, so both must stay locked until the
  // bitmap item has been written.
  PigBitmapParts parts{reinterpret_cast<const DibHeader*>(p),
                       table + 4 * colors,
                       static_cast<uint32_t>(pig_dib_bits_size(&h)),
                       mp,
                       mp ? pig_dib_extent(mp, mem_get_size(mask)) : 0,
                       nullptr,
                       0};
  if (e == PIG_OK) {
    // A separate record needs all three: the caller's flag, an open file and an estimate above the
    // limit. Otherwise the bitmap goes inline.
    if ((flags & PIG_CONV_RECORDS) && c->file && pig_bitmap_inline_estimate(&h, b->mode) > PIG_INLINE_LIMIT) {
      // The reduced mask kept inline, made as the recorder makes it.
      win::HGLOBAL reduced = nullptr, made = nullptr;
      win::RECT reduced_rect{};
      // Modes 0 to 3 need a mask. The object's own is used if there is one; otherwise one is made
      // from the image, a matte for mode 0 and a colour mask on white for 1 to 3. Higher modes get
      // none, and the record item then receives a null rectangle.
      if (b->mode <= 3) {
        win::HGLOBAL from = mask;
        if (!from && (b->mode == 0 ? dib_matte_mask(image, &made, COLOR_WHITE, DIB_MASK_POLARITY_WHITE)
                                   : dib_color_mask(image, &made, COLOR_WHITE, DIB_MASK_POLARITY_WHITE)) != 0)
          e = PIG_ERR_MEMORY;
        if (e == PIG_OK && dib_reduce_mask(made ? made : from, &src, &reduced, &reduced_rect) != 0)
          e = PIG_ERR_MEMORY;
      }
      const auto* rp = reduced ? static_cast<const uint8_t*>(mem_lock(reduced)) : nullptr;
      if (rp) {
        parts.inline_bitmap = rp;
        parts.inline_size = pig_dib_extent(rp, mem_get_size(reduced));
      }
      if (e == PIG_OK)
        e = pig_write_bitmap_record_item(1, c, &parts, &src, &dst, rp ? &reduced_rect : nullptr);
      if (rp) mem_unlock(reduced);
      // Only the blocks made here are freed. The object's own mask, which may have been the source
      // of the reduction, is never put in `made` and stays with the object.
      mem_free(reduced);
      mem_free(made);
    } else {
      e = pig_write_bitmap_item(c, &parts, &src, &dst);
    }
  }
  if (mp) mem_unlock(mask);
  mem_unlock(image);
  return e;
}

// Data of an OLE object or media element that cannot be had fails the
// conversion, as a text that cannot be packed does.
constexpr int32_t NO_DATA = 8;

// The data is fetched before any state is touched, so an object without data leaves the pending
// state unchanged. The block returned by tb_ole_data is freed here once recorded, and PIG_ERR_NONE
// from the recorder is turned into NO_DATA so that it too stops the conversion.
int write_ole(DisplayObject* o, PigConvState* st) {
  PigContext* c = &st->context;
  uint32_t size = 0;
  win::HGLOBAL data = tb_ole_data(o, &size);
  if (!data) return NO_DATA;
  const uint8_t mode = reinterpret_cast<const OleDisplayObject*>(o)->mode;
  if (mode != c->pending->style.mode) pig_set_mode(c, mode);
  win::RECT r = obj_rect_get(o->bounds);
  const void* p = mem_lock(data);
  int e = p ? pig_record_ole(c, &r, p, size) : PIG_ERR_MEMORY;
  if (p) mem_unlock(data);
  mem_free(data);
  return e == PIG_ERR_NONE ? NO_DATA : e;
}

// Follows the same path as write_ole, with the media kind and source rectangle added. The fill
// colours are compared for every element, not just for two-colour ones as with bitmaps.
int write_media(DisplayObject* o, PigConvState* st) {
  PigContext* c = &st->context;
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  uint32_t size = 0;
  win::HGLOBAL data = med_element_data(o, &size);
  if (!data) return NO_DATA;
  if (m->fill_fg != c->pending->style.fill_fg) pig_set_fill_color(c, m->fill_fg);
  if (m->fill_bg != c->pending->style.fill_bg) pig_set_fill_back_color(c, m->fill_bg);
  if (m->mode != c->pending->style.mode) pig_set_mode(c, m->mode);
  ObjRect src_r = m->source;
  win::RECT r = obj_rect_get(o->bounds), source = obj_rect_get(src_r);
  const void* p = mem_lock(data);
  int e = p ? pig_record_media(c, &r, m->kind, &source, p, size) : PIG_ERR_MEMORY;
  if (p) mem_unlock(data);
  mem_free(data);
  return e == PIG_ERR_NONE ? NO_DATA : e;
}

// The state changes are nested around the line: attribute B on, arrowheads set, line recorded,
// arrowheads cleared, attribute B off. Keep that order, and keep the flushes, which stop the
// resets from waiting for the next object. No fill state is set, as a line has none to show.
int write_line(DisplayObject* o, PigConvState* st) {
  PigContext* c = &st->context;
  const auto* line = reinterpret_cast<const LineObject*>(o);
  ShapeStyle s = style_of(o);
  // Attribute B marks the editor's second line kind; it frames the line alone.
  if (s.attr_b == 1) {
    pig_set_attr_b_on(c);
    if (int e = pig_flush_state(c)) return e;
  }
  set_mode(c, s);
  set_line(c, s);
  if (s.arrowheads) pig_set_arrows(c, s.arrowheads);
  int e = pig_record_line(c, line->start_x, line->start_y, line->end_x, line->end_y);
  if (e != PIG_OK) return e;
  if (s.arrowheads) {
    pig_clear_arrows(c);
    if ((e = pig_flush_state(c))) return e;
  }
  if (s.attr_b == 1) {
    pig_set_attr_b_off(c);
    if ((e = pig_flush_state(c))) return e;
  }
  return PIG_OK;
}

// A text that cannot be packed fails the conversion.
constexpr int32_t TEXT_NOT_PACKED = 8;

// The packed text goes to the recorder without any state setters. The block from txo_pack_text
// belongs to this function and is freed on success and on failure.
int write_text(DisplayObject* o, PigConvState* st) {
  uint32_t size = 0;
  win::HGLOBAL packed = txo_pack_text(o, &size);
  if (!packed) return TEXT_NOT_PACKED;
  const void* p = mem_lock(packed);
  win::RECT r = obj_rect_get(o->bounds);
  int e = p ? pig_record_text(&st->context, &r, p, size) : PIG_ERR_MEMORY;
  if (p) mem_unlock(packed);
  mem_free(packed);
  return e == PIG_ERR_NONE ? TEXT_NOT_PACKED : e;
}

}  // namespace

// The message function is the only type tag an object has, and the writers cast by the kind
// returned here. A function may therefore be added to a kind only if its records have that kind's
// layout. PIG_KIND_LINE_B is never returned: such a line comes out as PIG_KIND_LINE, and
// write_line tells it apart by attr_b.
int pig_conv_kind(DisplayMessageFn fn) {
  if (fn == txo_message || fn == tb_text_message) return PIG_KIND_TEXT;
  if (fn == dobj_rect_message || fn == tb_rect_message) return PIG_KIND_RECT;
  if (fn == dobj_round_rect_message || fn == tb_round_rect_message) return PIG_KIND_ROUND_RECT;
  if (fn == dobj_oval_message || fn == tb_oval_message) return PIG_KIND_OVAL;
  if (fn == dobj_pie_message) return PIG_KIND_PIE;
  if (fn == dobj_line_message || fn == tb_line_message || fn == tb_straight_line_message)
    return PIG_KIND_LINE;
  if (fn == dobj_bitmap_message) return PIG_KIND_BITMAP;
  if (fn == dobj_polygon_message) return PIG_KIND_POLYGON;
  if (fn == grp_message) return PIG_KIND_GROUP;
  if (fn == tb_ole_object_message) return PIG_KIND_OLE;
  if (fn == med_object_proc) return PIG_KIND_MEDIA;
  if (fn == dobj_arc_message) return PIG_KIND_ARC;
  return -1;
}

int pig_conv_object(DisplayObject* o, PigConvState* st, uint32_t flags) {
  switch (pig_conv_kind(o->message)) {
    case PIG_KIND_TEXT:
      return write_text(o, st);
    case PIG_KIND_RECT:
    case PIG_KIND_ROUND_RECT:
    case PIG_KIND_OVAL:
    case PIG_KIND_PIE:
    case PIG_KIND_POLYGON:
    case PIG_KIND_ARC:
      return write_shape(o, st, pig_conv_kind(o->message));
    case PIG_KIND_LINE:
      return write_line(o, st);
    case PIG_KIND_BITMAP:
      return write_bitmap(o, st, flags);
    case PIG_KIND_OLE:
      return write_ole(o, st);
    case PIG_KIND_MEDIA:
      return write_media(o, st);
    // Members are converted by recursion between the begin and end items, so groups may nest. Only
    // the selection flag is dropped; PIG_CONV_RECORDS still reaches the members, and hidden
    // members are still skipped. After an error the end item is not written.
    case PIG_KIND_GROUP: {
      int e = pig_group_begin(&st->context);
      // Every visible member of a group is written, selected or not.
      if (e == PIG_OK) e = pig_conv_list(dml_group_list(o), st, flags & ~PIG_CONV_SELECTED);
      if (e == PIG_OK) e = pig_group_end(&st->context);
      return e;
    }
    default:
      // An unknown kind is counted and reported as success, so it does not stop the rest of the
      // list.
      ++st->left_out;
      return PIG_OK;
  }
}

int pig_conv_list(DisplayList* list, PigConvState* st, uint32_t flags) {
  if (!dml_lock(list)) return PIG_OK;  // no list yet: nothing to write
  int e = PIG_OK;
  // The loop condition ends the walk at the first error, and the list is still unlocked on the way
  // out.
  for (DisplayObject* o = dml_first(list); o && e == PIG_OK; o = dml_next(o)) {
    if (!(o->flags & DOBJ_VISIBLE)) continue;
    if ((flags & PIG_CONV_SELECTED) && !(o->flags & DOBJ_SELECTED)) continue;
    // The count shows whether anything was left out while converting this object. An unknown
    // object then adds nothing to the bounds. A group with one unknown member does not add its own
    // bounds either, but the members that were written have already added theirs in the nested
    // call.
    const int32_t before = st->left_out;
    e = pig_conv_object(o, st, flags);
    if (e != PIG_OK || st->left_out != before) continue;
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    dobj_send(o, DM_GET_BOUNDS, &a);
    win::RECT u{};
    // UnionRect ignores an empty rectangle, so the zeroed starting bounds do not pull the result
    // toward the origin: the first object with a nonempty rectangle sets it.
    win::UnionRect(&u, &st->bounds, &a.rect);
    st->bounds = u;
  }
  dml_unlock(list);
  return e;
}

win::HGLOBAL pig_conv_objects(DisplayList* list, int record_file, uint32_t flags, int32_t* left_out) {
  // Cleared first so that the early returns below also leave the caller a defined count.
  if (left_out) *left_out = 0;
  auto* st = new (std::nothrow) PigConvState{};
  if (!st) return nullptr;
  pig_state_init(&st->emitted);
  pig_state_init(&st->pending);
  // The context points into the same allocation, so `st` must live until pig_close has finished.
  st->context.emitted = &st->emitted;
  st->context.pending = &st->pending;
  if (pig_open_writer(record_file, &st->context, 2000, 2000) != PIG_OK) {
    delete st;
    return nullptr;
  }
  // A null list is not an error; the picture is closed with no objects in it.
  int e = list ? pig_conv_list(list, st, flags) : PIG_OK;
  // The error code itself is not returned. It is passed on as the failed mark, which must be set
  // before pig_close; the caller learns of the failure from the missing picture.
  if (e != PIG_OK) st->context.failed = 1;
  // The header's bounds are the objects' own, not the union of the items.
  st->context.bounds = st->bounds;
  PigPicture done = pig_close(&st->context);
  // Copied out before `st` is deleted, and also when the conversion failed, in which case it
  // covers just the objects reached before the error.
  if (left_out) *left_out = st->left_out;
  // The two states' colour tables are separate blocks that deleting `st` would not release, so
  // they are freed first, after pig_close is done with the context.
  mem_free(st->emitted.color_table);
  mem_free(st->pending.color_table);
  delete st;
  return done.picture;
}
