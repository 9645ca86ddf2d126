// Writing an edited display list out as one picture.
#include "display/objpig.h"

#include <cstring>
#include <new>

#include "display/groupobj.h"
#include "display/objrect.h"
#include "frame/mem32_w.h"
#include "toolbox/pending_text.h"
#include "win/user.h"

namespace {

ShapeStyle style_of(const DisplayObject* o) {
  ShapeStyle s;
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(o) + sizeof(DisplayObject), sizeof s);
  return s;
}

void set_mode(PigContext* c, const ShapeStyle& s) {
  if (s.mode != c->pending->style.mode) pig_set_mode(c, s.mode);
}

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

int write_shape(DisplayObject* o, PigConvState* st, int kind) {
  PigContext* c = &st->context;
  ShapeStyle s = style_of(o);
  set_mode(c, s);
  set_fill(c, s);
  set_line(c, s);
  win::RECT r = obj_rect_get(o->bounds);
  return kind == PIG_KIND_OVAL ? pig_record_oval(c, &r) : pig_record_rect(c, &r);
}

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

int write_text(DisplayObject* o, PigConvState* st, uint32_t flags) {
  uint32_t size = 0;
  win::HGLOBAL packed = tb_text_pack(o, flags, &size);
  if (!packed) return TEXT_NOT_PACKED;
  const void* p = mem_lock(packed);
  win::RECT r = obj_rect_get(o->bounds);
  int e = p ? pig_record_text(&st->context, &r, p, size) : PIG_ERR_MEMORY;
  if (p) mem_unlock(packed);
  mem_free(packed);
  return e == PIG_ERR_NONE ? TEXT_NOT_PACKED : e;
}

}  // namespace

int pig_conv_kind(DisplayMessageFn fn) {
  if (fn == tb_text_message) return PIG_KIND_TEXT;
  if (fn == dobj_rect_message) return PIG_KIND_RECT;
  if (fn == dobj_oval_message) return PIG_KIND_OVAL;
  if (fn == dobj_line_message) return PIG_KIND_LINE;
  if (fn == grp_message) return PIG_KIND_GROUP;
  return -1;
}

int pig_conv_object(DisplayObject* o, PigConvState* st, uint32_t flags) {
  switch (pig_conv_kind(o->message)) {
    case PIG_KIND_TEXT:
      return write_text(o, st, flags);
    case PIG_KIND_RECT:
    case PIG_KIND_OVAL:
      return write_shape(o, st, pig_conv_kind(o->message));
    case PIG_KIND_LINE:
      return write_line(o, st);
    case PIG_KIND_GROUP: {
      int e = pig_group_begin(&st->context);
      // Every visible member of a group is written, selected or not.
      if (e == PIG_OK) e = pig_conv_list(dml_group_list(o), st, flags & ~PIG_CONV_SELECTED);
      if (e == PIG_OK) e = pig_group_end(&st->context);
      return e;
    }
    default:
      ++st->left_out;
      return PIG_OK;
  }
}

int pig_conv_list(DisplayList* list, PigConvState* st, uint32_t flags) {
  if (!dml_lock(list)) return PIG_OK;  // no list yet: nothing to write
  int e = PIG_OK;
  for (DisplayObject* o = dml_first(list); o && e == PIG_OK; o = dml_next(o)) {
    if (!(o->flags & DOBJ_VISIBLE)) continue;
    if ((flags & PIG_CONV_SELECTED) && !(o->flags & DOBJ_SELECTED)) continue;
    const int32_t before = st->left_out;
    e = pig_conv_object(o, st, flags);
    if (e != PIG_OK || st->left_out != before) continue;
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    dobj_send(o, DM_GET_BOUNDS, &a);
    win::RECT u{};
    win::UnionRect(&u, &st->bounds, &a.rect);
    st->bounds = u;
  }
  dml_unlock(list);
  return e;
}

win::HGLOBAL pig_conv_objects(DisplayList* list, int record_file, uint32_t flags, int32_t* left_out) {
  if (left_out) *left_out = 0;
  auto* st = new (std::nothrow) PigConvState{};
  if (!st) return nullptr;
  pig_state_init(&st->emitted);
  pig_state_init(&st->pending);
  st->context.emitted = &st->emitted;
  st->context.pending = &st->pending;
  if (pig_open_writer(record_file, &st->context, 2000, 2000) != PIG_OK) {
    delete st;
    return nullptr;
  }
  int e = list ? pig_conv_list(list, st, flags) : PIG_OK;
  if (e != PIG_OK) st->context.failed = 1;
  // The header's bounds are the objects' own, not the union of the items.
  st->context.bounds = st->bounds;
  PigPicture done = pig_close(&st->context);
  if (left_out) *left_out = st->left_out;
  mem_free(st->emitted.color_table);
  mem_free(st->pending.color_table);
  delete st;
  return done.picture;
}
