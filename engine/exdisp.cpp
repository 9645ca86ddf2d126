// Display icons: the display object of an icon's picture, its live items,
// its layer and positioning, and showing it through the pending transition.
#include "engine/exdisp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/color.h"
#include "display/curve.h"
#include "display/gfxdrw_w.h"
#include "display/pending.h"
#include "display/pigdraw.h"
#include "display/pigfmt.h"
#include "display/pighit.h"
#include "display/screen_w.h"
#include "engine/exasset.h"
#include "engine/exdata.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/exseq.h"
#include "engine/extext.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "fileops/cldisp.h"
#include "fileops/cllink.h"
#include "frame/mem32_w.h"
#include "media/medshow.h"
#include "media/pending.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

constexpr uint32_t kIconDisplayKind = 1;
// Attribute keys of display and interaction icons.
constexpr IconAttrKey kTransition = 0x4020001;
constexpr IconAttrKey kErasePrevious = 0x2030001;
constexpr IconAttrKey kPictureFlag = 0x2030308;
constexpr IconAttrKey kUpdateVariables = 0x2030520;
constexpr IconAttrKey kPositioning = 5;
constexpr IconAttrKey kPreventErase = 9;
constexpr IconAttrKey kDirect = 10;
constexpr int16_t kLayerTag = 1044;
constexpr int16_t kTransitionNameTag = 63;
constexpr int16_t kPlaceTag = 5, kSizeTag = 75, kPathTag = 15, kEndsTag = 16, kLineTag = 12;
constexpr int16_t kXTag = 1025, kYTag = 1026, kBaseXTag = 1027, kBaseYTag = 1028, kEndXTag = 1029,
                  kEndYTag = 1030;
// One in 16.16 fixed point: position fractions run from 0 to 65536.
constexpr int32_t kWhole = 0x10000;

// The override serves one icon and lasts for one display: ex_display_icon clears it whether the
// display succeeds or fails. An icon of 0 means no override.
uint32_t g_override_icon = 0;
int32_t g_override_layer = 0;

// Valid only for objects built by ex_create_icon_display, whose head lies at the start of an
// IconDisplayObject. Sprites are displayed through this file too, so ex_display_icon checks the
// type before using it.
IconDisplayObject* as_display(DisplayObject* o) {
  return reinterpret_cast<IconDisplayObject*>(o);
}
DisplayList* items_of(DisplayObject* o) {
  return dml_group_list(o);
}
win::RECT current_of(DisplayObject* o) {
  return obj_rect_get(as_display(o)->current);
}

int drawing_class_for(uint32_t icon, int32_t layer) {
  if (nd_get_attr(icon, kDirect)) return 8;
  return layer > 0 ? 4 : 2;
}

int32_t layer_for(uint32_t icon) {
  if (g_override_icon && g_override_icon == icon) return g_override_layer;
  return ex_icon_layer(icon, kLayerTag);
}

void install_kind() {
  if (ex_object_kind_handler(kIconDisplayKind) != ex_icon_display_message)
    ex_set_object_kind_handler(kIconDisplayKind, ex_icon_display_message);
}

// A tag read only when it holds exactly the bytes its reader needs.
bool read_tag(uint32_t icon, int16_t tag, uint8_t* out, uint16_t size) {
  return nd_get_len(icon, tag) >= size && nd_get_block(icon, tag, out, size) == size;
}
// Low byte first and signed: the bytes FE FF read as -2.
int32_t i16_at(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// An expression that fails gives 0, just as a missing one does; only present tells a missing one
// apart. The value is freed on both ways.
double real_expr(uint32_t icon, int16_t tag, bool* present) {
  ExprValue v;
  const int r = ex_eval_icon_expr(icon, tag, &v);
  double d = 0;
  if (r == 0) {
    ev_convert_value(&v, VK_REAL);
    d = ev_real(&v);
  }
  ev_free_value(&v);
  if (present) *present = r != EX_NO_EXPRESSION;
  return d;
}

// ---- Loading the live items ----

struct ItemLoad {
  // Must stay the first member: load_of turns the context pointer a handler receives back into the
  // whole ItemLoad.
  PigPlayContext play;
  uint32_t icon;
  int object;
  int drawing_class;
  int watch;
  DisplayList* list;
  win::RECT bounds;
  int texts;
  int error;
};

ItemLoad* load_of(PigContext* c) {
  return reinterpret_cast<ItemLoad*>(c);
}

// Reads left, top, right and bottom as four 16-bit values starting at byte at.
win::RECT item_rect(const uint8_t* item, int at) {
  return win::RECT{i16_at(item + at), i16_at(item + at + 2), i16_at(item + at + 4), i16_at(item + at + 6)};
}

// UnionRect passes over an empty rectangle, so joining an item without area does not pull the
// bounds towards the origin.
void join(win::RECT* into, const win::RECT& r) {
  win::RECT u{};
  win::UnionRect(&u, into, &r);
  *into = u;
}

// Class 4 gives 0x14. Class 0 counts as class 2, and both give 0x12.
uint16_t item_flags(int dclass) {
  return static_cast<uint16_t>(dclass ? (dclass | 0x10) : 0x12);
}

// The text's own data starts after a 14-byte head and is handed over in a block that is freed here
// whatever the outcome. The texts of a picture are numbered from 1 in the order they are met.
int32_t load_text(PigContext* c) {
  ItemLoad* l = load_of(c);
  const uint8_t* item = c->item;
  const int32_t length = c->item_length;
  if (length < 14) return 0;
  win::HGLOBAL block = mem_new_copy(item + 14, static_cast<uint32_t>(length - 14));
  if (!block) return 8;
  win::RECT r{};
  const uint32_t id =
      ex_add_text_object(block, l->icon, l->object, l->drawing_class, l->watch, l->list, &r, ++l->texts);
  mem_free(block);
  if (!id) return 8;
  join(&l->bounds, r);
  return 0;
}

int32_t load_ole(PigContext* c) {
  ItemLoad* l = load_of(c);
  if (c->item_length < 14) return 0;
  // An object that cannot be read keeps its place in the list (drawn as
  // nothing), so that drawing and hit testing meet the items in picture
  // order.
  const win::RECT r = item_rect(c->item, 6);
  OleDisplayObject o;
  ole_init_display_object(&o, ole_display_message, item_flags(l->drawing_class), &r, c->pending->style.mode);
  ole_restore_record(c->item + PIG_OLE_HEAD, static_cast<uint32_t>(c->item_length - PIG_OLE_HEAD), &o);
  // Set after the restore, so the rectangle of the picture's item has the last word over whatever
  // the restored record brought along.
  obj_rect_set(o.head.bounds, r);
  o.head.saved_bounds = o.head.bounds;
  // An object the list did not take has no other owner, so it is released here.
  if (!dml_append(l->list, &o.head)) {
    ole_release_display(&o.head);
    return 8;
  }
  for (uint32_t f : {31164u, 31166u, 31167u}) ex_notify_trigger(17, f);
  return 0;
}

int32_t load_media(PigContext* c) {
  ItemLoad* l = load_of(c);
  const uint8_t* item = c->item;
  const int32_t length = c->item_length;
  // The 46-byte head holds both rectangles: a shorter item is damaged.
  if (length < PIG_MEDIA_HEAD) return PIG_ERR_MEDIA_2;
  const win::RECT r = item_rect(item, 6);
  // Kind 0 items may name the part of their picture they show.
  const win::RECT source = item_rect(item, 16);
  const int16_t kind = static_cast<int16_t>(i16_at(item + 14));
  alignas(8) uint8_t bytes[sizeof(MedElementObject)];
  auto* m = reinterpret_cast<MedElementObject*>(bytes);
  const uint32_t size = static_cast<uint32_t>(length - PIG_MEDIA_HEAD);
  // The item names records and locations of the icon that holds the
  // picture: the library icon of a linked display.
  const uint32_t owner = cl_resolve_library_link(l->icon);
  const int made = med_element_from_stored(m, kind, &r, &source, item + PIG_MEDIA_HEAD, size, owner,
                                           item_flags(l->drawing_class));
  if (!made && size > 0) return 8;
  // Drawn by the picture's drawing mode and fill colours, as the display
  // editor's objects of the same item are.
  m->mode = c->pending->style.mode;
  m->fill_fg = c->pending->style.fill_fg;
  m->fill_bg = c->pending->style.fill_bg;
  // Outside kind 0, an element with no more than one frame is shown whole: the source part read
  // from the item is replaced by the item's own rectangle.
  if (kind != 0 && med_element_frame_count(&m->head) <= 1) obj_rect_set(m->source, r);
  // The element attached as the object's sprite; a medium not there yet
  // makes the object a placeholder, which the attach appends. A medium
  // that cannot be shown (too large to decode among them, which answers
  // as no memory) leaves the object without a sprite, its place empty,
  // and the rest of the picture is shown.
  if (!med_element_has_sprite(&m->head)) med_element_attach(&m->head, l->list);
  // An item recorded at a point took its picture's size: the display
  // reaches over it.
  join(&l->bounds, obj_rect_get(m->head.bounds));
  if (m->head.id) return 0;  // appended as a placeholder
  if (!dml_append(l->list, &m->head)) {
    // The list did not take the element, so it is told to let go of what it holds before its local
    // storage ends.
    dobj_send(&m->head, DM_REMOVE, nullptr);
    return 8;
  }
  return 0;
}

// Fills the nested list; 0 or the error of the item that failed.
int load_items(win::HGLOBAL picture, int file, uint32_t icon, int object, int dclass, DisplayList* list,
               win::RECT* bounds) {
  ItemLoad l{};
  // A picture that cannot be opened is answered before anything is played, and the caller's bounds
  // stay as they were.
  if (pig_open_reader(picture, file, &l.play.context) != 0) return 3;
  pig_state_init(&l.play.first);
  pig_state_init(&l.play.second);
  l.play.context.emitted = &l.play.first;
  l.play.context.pending = &l.play.second;
  pig_state_table(&l.play.table);
  // Only the three live kinds get loaders; the other entries stay as pig_state_table set them. The
  // loaders read the drawing mode and colours in force at their item through context.pending.
  l.play.table.entry[PIG_TEXT] = load_text;
  l.play.table.entry[PIG_OLE_OBJECT] = load_ole;
  l.play.table.entry[PIG_MEDIA] = load_media;
  l.icon = icon;
  l.object = object;
  l.drawing_class = dclass;
  l.watch = nd_get_attr(icon, kUpdateVariables) ? 1 : 0;
  l.list = list;
  l.bounds = *bounds;
  const int r = pig_play(&l.play.context, &l.play.table, 159);
  // Runs whatever pig_play answered, so a failed item does not skip the clean-up.
  pig_draw_end(&l.play);
  *bounds = l.bounds;
  return r;
}

// ---- Drawing ----

struct DrawPass {
  DisplayObject* object;
  DisplayObject* next;  // the nested object the next live item stands for
  win::HDC dc;
  win::POINT origin;  // the context's own origin, for the nested objects
  int16_t layers;
};

// Serves as the drawer of texts, OLE objects and media alike. It does not look at the item: it
// takes the next nested object, so the list must hold the objects in the picture's order. With no
// object left, or a list that could not be locked, it draws nothing.
int32_t draw_nested(PigContext* c) {
  auto* pass = reinterpret_cast<DrawPass*>(pig_draw_context(c)->clip_value);
  DisplayObject* m = pass->next;
  if (!m) return 0;
  DisplayList* list = items_of(pass->object);
  // Moves on before the visibility test, because a hidden object still uses up its item; otherwise
  // each later item would draw its neighbour's object.
  pass->next = dml_next(m);
  (void)list;
  // A nested object clips the context to itself as it draws: the state
  // goes back after it, or the picture's later items (and a text, which
  // draws within the clip it finds) would be clipped to this one.
  const int saved = win::SaveDC(pass->dc);
  const win::POINT inner = gfx_get_window_origin(pass->dc);
  gfx_set_window_origin(pass->dc, pass->origin.x, pass->origin.y);
  // A copy, so the owner's own list is still whole for the items that follow.
  m->redraw_list = rl_copy(pass->object->redraw_list);
  if (m->flags & DOBJ_VISIBLE) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.dc = pass->dc;
    a.selector = pass->layers;
    dobj_send(m, DM_DRAW, &a);
  }
  m->redraw_list = 0;
  if (saved) win::RestoreDC(pass->dc, saved);
  // Put back explicitly, since the origin would otherwise stay changed when SaveDC failed and
  // there was nothing to restore.
  gfx_set_window_origin(pass->dc, inner.x, inner.y);
  return 0;
}

// Plays the stored picture and lets draw_nested draw the live items at their turn, so that
// pictures and live items overlap in the recorded order. An icon without a picture record answers
// 0; a record that cannot be loaded answers 8.
int draw_picture(DisplayObject* o, win::HDC dc, int16_t layers) {
  EngineObjectTail* t = ex_object_tail(o);
  const uint32_t icon = t ? t->owner.icon : 0;
  const RecordId record = cl_display_record(icon);
  win::HGLOBAL picture = record ? rm_get_record(record) : nullptr;
  if (!picture) return record ? 8 : 0;
  ex_poll_sound();
  DisplayList* list = items_of(o);
  const bool locked = dml_lock(list) != nullptr;
  DrawPass pass{o, locked ? dml_first(list) : nullptr, dc, gfx_get_window_origin(dc), layers};
  const win::RECT cur = current_of(o);
  const win::POINT at{cur.left, cur.top};
  PigDrawRequest q{};
  q.device = dc;
  q.picture = picture;
  q.file = static_cast<int32_t>(record >> 16);
  // The picture is placed at the corner of the current rectangle, so a moved object is drawn at
  // its new place while the stored picture stays unchanged.
  q.position = &at;
  q.text_drawer = draw_nested;
  q.ole_drawer = draw_nested;
  q.media_drawer = draw_nested;
  // This is how draw_nested gets at pass. The structure is local, which is enough because it is
  // used only during the pig_draw call below.
  q.clip_value = reinterpret_cast<intptr_t>(&pass);
  const int r = pig_draw(&q);
  if (locked) dml_unlock(list);
  rm_release_record(record, 0);
  return r;
}

// Moves each nested object by reading its bounds and setting them shifted, so each handles its
// move in its own way. The bounds of o itself are left for union_bounds.
void offset_nested(DisplayObject* o, int32_t dx, int32_t dy) {
  DisplayList* list = items_of(o);
  if (!list->memory.v || !dml_lock(list)) return;
  for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    dobj_send(m, DM_GET_BOUNDS, &a);
    win::OffsetRect(&a.rect, dx, dy);
    dobj_send(m, DM_SET_BOUNDS, &a);
  }
  dml_unlock(list);
}

// The bounds: the picture's current rectangle joined with every nested
// object's.
void union_bounds(DisplayObject* o) {
  // Starts from the picture and not from the old bounds, so the result can shrink as well as grow.
  win::RECT u = current_of(o);
  DisplayList* list = items_of(o);
  if (list->memory.v && dml_lock(list)) {
    for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      dobj_send(m, DM_GET_BOUNDS, &a);
      join(&u, a.rect);
    }
    dml_unlock(list);
  }
  obj_rect_set(o->bounds, u);
}

// The bounds equal the current rectangle only when no nested object reaches outside the picture.
// One that does makes the whole display count as not covering.
bool picture_covers(DisplayObject* o) {
  const IconDisplayObject* d = as_display(o);
  const win::RECT b = obj_rect_get(o->bounds), c = obj_rect_get(d->current);
  return (o->flags & DOBJ_VISIBLE) && d->picture_flag && win::EqualRect(&b, &c);
}

// Tests the stored picture, which knows only its recorded place. With a recorded left of 10, a
// current left of 60 and x = 75, the picture is tested at 25.
bool picture_hit(DisplayObject* o, int32_t x, int32_t y) {
  EngineObjectTail* t = ex_object_tail(o);
  const RecordId record = cl_display_record(t ? t->owner.icon : 0);
  win::HGLOBAL picture = record ? rm_get_record(record) : nullptr;
  if (!picture) return false;
  const IconDisplayObject* d = as_display(o);
  // Picture coordinates: the point moved back by the picture's offset.
  const int32_t px = x - (d->current.left - d->recorded.left), py = y - (d->current.top - d->recorded.top);
  // Five pixels each way, with the point in the middle: 25 gives 23 up to but not including 28.
  const win::RECT area{px - 2, py - 2, px + 3, py + 3};
  const bool hit = pig_hit_test(picture, static_cast<int>(record >> 16), px, py, &area, 0) == PIG_ERR_HIT;
  rm_release_record(record, 0);
  return hit;
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t ex_interpolate(int32_t a, int32_t b, int32_t t) {
  // Widened to 64 bits before subtracting, as both the span and its product with t can leave the
  // 32-bit range.
  const int64_t span = int64_t{b} - a;
  if (span * t >= 0) return static_cast<int32_t>(a + ((span * t + 0x8000) >> 16));
  // Falling ranges mirror the rounding of rising ones, so halves move away from a in both
  // directions. A quarter of the way (t = 16384) from 0 to 10 is 3, and from 10 to 0 it is 7.
  return static_cast<int32_t>(a - (((-span) * t + 0x8000) >> 16));
}

// Gives where position lies between base and end, held to 0 to 65536: 25 between 0 and 100 gives
// 16384. A falling range works too, as 75 between 100 and 0 gives the same.
int32_t ex_position_fraction(double position, double base, double end) {
  // An empty range would divide by zero; it counts as the far end.
  if (base == end) return kWhole;
  double f = (position - base) / (end - base);
  // Written as a negated test so that a result that is not a number also lands here and gives 0.
  if (!(f > 0)) return 0;
  if (f >= 1) return kWhole;
  return static_cast<int32_t>(std::lround(f * kWhole));
}

void ex_set_layer_override(uint32_t icon, int32_t layer) {
  g_override_icon = icon;
  g_override_layer = layer;
}

void ex_get_layer_override(uint32_t* icon, int32_t* layer) {
  if (icon) *icon = g_override_icon;
  if (layer) *layer = g_override_layer;
}

// Works out where the centre of the object belongs. False means that the icon sets no usable
// position. Both out and record may be null; record is cleared before anything can fail, and its
// icon field is left for the caller to fill.
bool ex_initial_position(uint32_t icon, const win::RECT* bounds, win::POINT* out, ExPositionRecord* record) {
  const int mode = nd_get_attr(icon, kPositioning);
  if (record) *record = ExPositionRecord{};
  switch (mode) {
    case 0: {
      bool has_x = false, has_y = false;
      ExprValue v;
      // Evaluated here only to learn whether both expressions exist; a lone X or Y is not enough.
      // Expressions that do exist are evaluated a second time for their values below.
      const int rx = ex_eval_icon_expr(icon, kXTag, &v);
      ev_free_value(&v);
      const int ry = ex_eval_icon_expr(icon, kYTag, &v);
      ev_free_value(&v);
      has_x = rx != EX_NO_EXPRESSION;
      has_y = ry != EX_NO_EXPRESSION;
      if (!has_x || !has_y) return false;
      if (out) *out = win::POINT{ex_eval_icon_int(icon, kXTag, 0), ex_eval_icon_int(icon, kYTag, 0)};
      return true;
    }
    case 2:
    case 3: {
      // Modes 2 and 3 share the same fraction and differ only in what it is measured along: a
      // stored curve, or the straight line between two stored points.
      const double base = real_expr(icon, kBaseXTag, nullptr), end = real_expr(icon, kEndXTag, nullptr);
      const double position = real_expr(icon, kXTag, nullptr);
      const int32_t f = ex_position_fraction(position, base, end);
      win::POINT p{};
      if (mode == 2) {
        const uint16_t length = nd_get_len(icon, kPathTag);
        std::vector<uint8_t> path(length);
        if (!length || nd_get_block(icon, kPathTag, path.data(), length) != length) return false;
        MotionPath curve{};
        // curve_import_points takes a memory block, so the bytes are copied into one; it can be
        // freed as soon as the import has returned.
        win::HGLOBAL stored = mem_alloc(length, 0);
        if (!stored) return false;
        std::memcpy(mem_lock(stored), path.data(), length);
        mem_unlock(stored);
        const int imported = curve_import_points(&curve, stored, length);
        mem_free(stored);
        if (!imported || !curve.count) {
          curve_free(&curve);
          return false;
        }
        p = curve_point_at(&curve, f);
        curve_free(&curve);
      } else {
        // Two points as 16-bit x and y pairs. With x values of 100 and 300, a fraction of 16384
        // gives 150.
        uint8_t ends[8];
        if (!read_tag(icon, kEndsTag, ends, 8)) return false;
        p = win::POINT{ex_interpolate(i16_at(ends), i16_at(ends + 4), f),
                       ex_interpolate(i16_at(ends + 2), i16_at(ends + 6), f)};
      }
      if (record) {
        record->fraction = f;
        record->base_x = base;
        record->end_x = end;
      }
      if (out) *out = p;
      return true;
    }
    case 4: {
      uint8_t ends[8];
      if (!read_tag(icon, kEndsTag, ends, 8)) return false;
      const double bx = real_expr(icon, kBaseXTag, nullptr), ex = real_expr(icon, kEndXTag, nullptr);
      const double by = real_expr(icon, kBaseYTag, nullptr), ey = real_expr(icon, kEndYTag, nullptr);
      // Mode 4 places the object within an area, so the two directions have fractions of their
      // own.
      const int32_t fx = ex_position_fraction(real_expr(icon, kXTag, nullptr), bx, ex);
      const int32_t fy = ex_position_fraction(real_expr(icon, kYTag, nullptr), by, ey);
      // Only the horizontal fraction is recorded; fy goes into the point alone.
      if (record) *record = ExPositionRecord{0, fx, bx, ex, by, ey};
      if (out)
        *out = win::POINT{ex_interpolate(i16_at(ends), i16_at(ends + 4), fx),
                          ex_interpolate(i16_at(ends + 2), i16_at(ends + 6), fy)};
      return true;
    }
    case 1:
    case 5: {
      uint8_t place[4];
      if (!bounds || !read_tag(icon, kPlaceTag, place, 4)) return false;
      const int32_t w = bounds->right - bounds->left, h = bounds->bottom - bounds->top;
      // The stored place is the top left corner, while callers expect a centre. Left 20 and width
      // 101 give 70, and ex_center_object subtracts the same 50 to come back to 20.
      if (out) *out = win::POINT{i16_at(place) + w / 2, i16_at(place + 2) + h / 2};
      return true;
    }
    default:
      (void)kLineTag;
      (void)kSizeTag;
      return false;
  }
}

void ex_center_object(win::POINT point, DisplayObject* object) {
  if (!object) return;
  // Saved before the move, so the object still knows where it was.
  dobj_send(object, DM_SAVE_BOUNDS, nullptr);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(object, DM_GET_BOUNDS, &a);
  const int32_t w = a.rect.right - a.rect.left, h = a.rect.bottom - a.rect.top;
  // The far edges are counted from the near ones and not from the point, which keeps odd sizes
  // exact: width 101 around 70 gives 20 to 121.
  a.rect = win::RECT{point.x - w / 2, point.y - h / 2, point.x - w / 2 + w, point.y - h / 2 + h};
  dobj_send(object, DM_SET_BOUNDS, &a);
}

void ex_refit_icon_display(DisplayObject* object, uint32_t /*icon*/) {
  if (!object) return;
  DisplayList* list = items_of(object);
  if (list->memory.v && dml_lock(list)) {
    // The nested objects are told first because they may change size; the bounds are joined only
    // afterwards.
    for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) dobj_send(m, DM_CONTENT_CHANGED, nullptr);
    dml_unlock(list);
  }
  union_bounds(object);
}

// Builds the display object in local bytes, loads its live items into a separate list and
// registers the result. Answers the new object's id, or 0 when there is nothing to show or
// something failed. Nothing is placed or redrawn here; that is left to the callers.
uint32_t ex_create_icon_display(uint32_t icon, uint16_t object) {
  install_kind();
  const int32_t layer = layer_for(icon);
  // An ordinary icon is registered with class 0, while its live items are loaded with class 2
  // instead.
  const int dclass = nd_get_attr(icon, kDirect) ? 8 : (layer > 0 ? 4 : 0);
  const RecordId record = cl_display_record(icon);
  if (!record) {
    // An icon without a picture can still have the work of erasing what lies below its layer, but
    // only for its object 0.
    if (object == 0 && nd_get_attr(icon, kErasePrevious)) ex_erase_below_layer(layer);
    return 0;
  }
  win::HGLOBAL picture = rm_get_record(record);
  if (!picture) {
    if (const int e = rm_last_error()) ex_report_icon_error(icon, e);
    return 0;
  }
  const int file = static_cast<int>(record >> 16);
  win::RECT recorded{};
  // An empty picture, or one without recorded bounds, shows nothing and is not reported as an
  // error.
  if (mem_get_size(picture) == 0 || !pig_get_recorded_bounds(picture, file, &recorded)) {
    rm_release_record(record, 0);
    return 0;
  }
  alignas(8) uint8_t bytes[sizeof(IconDisplayObject)] = {};
  auto* d = reinterpret_cast<IconDisplayObject*>(bytes);
  grp_init(&d->group, 0);
  // The object is passed on as a bare head, so the head must give the size of the whole structure,
  // including the picture's rectangles after the group.
  d->group.head.length = sizeof(IconDisplayObject);
  d->group.head.message = ex_icon_display_message;
  // current moves with the object while recorded keeps the stored place. Their difference is the
  // offset used for hit testing and for finding the way back to the original position.
  obj_rect_set(d->current, recorded);
  obj_rect_set(d->recorded, recorded);
  d->saved = d->current;
  d->picture_flag = nd_get_attr(icon, kPictureFlag) ? 1 : 0;
  // Kept apart from the object until every item has loaded, so a failure has only this list to
  // undo.
  DisplayList items{};
  dml_init(&items);
  win::RECT bounds = recorded;
  int error = dml_create(&items) ? 0 : 8;
  if (!error) error = load_items(picture, file, icon, object, dclass ? dclass : 2, &items, &bounds);
  rm_release_record(record, 0);
  if (error) {
    dobj_broadcast(&items, 0, DM_REMOVE, nullptr);
    dml_free(&items);
    ex_report_icon_error(icon, error);
    return 0;
  }
  // The list changes hands bit by bit: from here the group and items name the same memory, so only
  // one of them may free it.
  std::memcpy(static_cast<void*>(&d->group.members), &items, sizeof items);
  obj_rect_set(d->group.head.bounds, bounds);
  d->group.head.saved_bounds = d->group.head.bounds;
  const uint32_t id = ex_add_object(&d->group.head, kIconDisplayKind, icon, object, dclass, layer);
  if (!id) {
    // The object was not registered, so the nested objects are still owned here. They are told to
    // go before the memory that holds them is freed.
    dobj_broadcast(&items, 0, DM_REMOVE, nullptr);
    dml_free(&items);
  }
  return id;
}

// Shows the icon without a transition and reuses an object already there. A point given in at is
// the top left corner, unlike the centre that ex_initial_position answers.
int32_t ex_display_icon_at(uint32_t icon, int16_t stamp, const win::POINT* at) {
  if (!stamp) {
    // A stamp of 0 asks for the icon's own. An icon that has none gets the next one, stored in its
    // word so that later displays find it.
    stamp = static_cast<int16_t>(ex_icon_word(icon) & EXW_STAMP_MASK);
    if (!stamp) {
      stamp = static_cast<int16_t>(ex_next_stamp());
      ex_icon_word_set(icon, EXW_STAMP_MASK, static_cast<uint32_t>(stamp) & EXW_STAMP_MASK);
    }
  }
  if (!ex_object_exists(icon, 0) && !ex_create_icon_display(icon, 0)) return 0;
  DisplayObject* o = ex_find_object(icon, 0);
  if (!o) return 0;
  EngineObjectTail* t = ex_object_tail(o);
  t->stamp = stamp;
  t->erasable = nd_get_attr(icon, kPreventErase) ? 0 : 1;
  t->owner.mark = icon;
  if (at) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    dobj_send(o, DM_GET_BOUNDS, &a);
    // The old place is invalidated before the move and the new one redrawn after it; in another
    // order the area left behind would not be marked.
    dobj_send(o, DM_INVALIDATE, nullptr);
    win::OffsetRect(&a.rect, at->x - a.rect.left, at->y - a.rect.top);
    dobj_send(o, DM_SAVE_BOUNDS, nullptr);
    dobj_send(o, DM_SET_BOUNDS, &a);
    dobj_send(o, DM_REDRAW, nullptr);
  }
  ex_unlock_objects();
  return 1;
}

// An object already shown is refitted and moved; otherwise a new one is created and placed. A
// failed display answers 0, but so does a successful one of an icon without a stamp, so 0 alone
// does not tell failure.
int16_t ex_display_icon(uint32_t icon, uint16_t flags) {
  const int type = nd_icon_type(icon);
  const int transition = nd_get_attr(icon, kTransition);
  // Without a transition to show, the flag is dropped; otherwise an object already there would be
  // erased and built again for nothing.
  if (transition == 0) flags = static_cast<uint16_t>(flags & ~EXD_THROUGH_TRANSITION);
  int16_t stamp = 0;
  if (!nd_is_within(icon, nd_make_id(nd_id_file(icon), 2))) {
    stamp = static_cast<int16_t>(ex_icon_word(icon) & EXW_STAMP_MASK);
    if (!stamp && (flags & EXD_OWN_STAMP)) {
      stamp = static_cast<int16_t>(ex_next_stamp());
      ex_icon_word_set(icon, EXW_STAMP_MASK, static_cast<uint32_t>(stamp) & EXW_STAMP_MASK);
    }
  }
  const int32_t layer = layer_for(icon);
  const int dclass = drawing_class_for(icon, layer);
  const bool overridden = g_override_icon && g_override_icon == icon;

  if (ex_object_exists(icon, 0)) {
    ex_clear_transition();
    if (flags & EXD_THROUGH_TRANSITION) {
      // Erasing makes the lookup below fail, which sends the icon through the creating branch,
      // where the transition is set up.
      ex_erase_object(icon, 0);
      ex_flush_display();
    } else if (flags & EXD_RESTACK) {
      ex_set_object_layer(icon, 0, layer, 1);
    }
  }
  if (DisplayObject* shown = ex_find_object(icon, 0)) {
    DisplayObject* o = shown;
    EngineObjectTail* t = ex_object_tail(o);
    // Sprites are not IconDisplayObject structures, so neither the refit nor the recorded
    // rectangle may be used for them.
    if (type != ND_SPRITE) ex_refit_icon_display(o, icon);
    t->owner.mark = icon;
    const win::RECT bounds = obj_rect_get(o->bounds);
    ExPositionRecord record{};
    win::POINT target{};
    bool placed = ex_initial_position(icon, &bounds, &target, &record);
    if (!placed && type != ND_SPRITE) {
      const IconDisplayObject* d = as_display(o);
      // With no position of its own the object goes back to where its picture was recorded. With a
      // recorded left of 10, a current left of 60 and a centre at 85, the target is 35.
      target = win::POINT{(bounds.left + bounds.right) / 2 + (d->recorded.left - d->current.left),
                          (bounds.top + bounds.bottom) / 2 + (d->recorded.top - d->current.top)};
      placed = true;
    } else if (placed && nd_get_attr(icon, kPositioning) != 0) {
      record.icon = icon;
    }
    std::memcpy(t->motion, &record, sizeof record);
    t->stamp = stamp;
    // Neither o nor t is used after the unlock; the calls below find the object again by its icon.
    ex_unlock_objects();
    // An interaction already on show is put back to its initial place only while paused; other
    // types are moved whenever a place is known.
    if (placed && !(type == ND_INTERACTION && !ex_is_paused()))
      ex_move_object(icon, 0, target.x, target.y, 0);
    if (overridden) ex_object_message77(icon, 0, dclass);
    ex_flush_display();
  } else {
    const bool plain = transition == 0 && !ex_transition_held();
    // Earlier changes are brought to the screen first, so that they do not appear together with
    // this icon. With a transition set or held, both flushes of this branch are left out.
    if (plain) ex_flush_display();
    ex_set_pending_transition(transition, icon, kTransitionNameTag);
    const uint32_t id = type == ND_SPRITE ? ex_show_sprite(icon) : ex_create_icon_display(icon, 0);
    DisplayObject* o = id ? ex_find_object(icon, 0) : nullptr;
    if (!o) {
      // Both sync points are reported even though nothing is shown, so that whatever waits for
      // this icon can go on.
      ex_sync_reached(1, type, icon);
      ex_sync_reached(2, type, icon);
      g_override_icon = 0;
      return 0;
    }
    EngineObjectTail* t = ex_object_tail(o);
    t->stamp = stamp;
    t->erasable = nd_get_attr(icon, kPreventErase) ? 0 : 1;
    t->owner.mark = icon;
    const win::RECT bounds = obj_rect_get(o->bounds);
    ExPositionRecord record{};
    win::POINT at{};
    if (ex_initial_position(icon, &bounds, &at, &record)) {
      ex_center_object(at, o);
      record.icon = icon;
    }
    // Copied even when no position was found: the zeroed record then stands for no motion.
    std::memcpy(t->motion, &record, sizeof record);
    // Areas gathered while the object was being placed are dropped, leaving the one redraw of its
    // final place.
    o->redraw_list = 0;
    o->invalid_list = 0;
    dobj_send(o, DM_REDRAW, nullptr);
    ex_unlock_objects();
    ex_fire_trigger_now(5, icon);
    const int32_t pending = ex_pending_transition();
    if (pending == 1 || pending == 2) ex_zoom_object(icon, 0, 1);
    if (plain) ex_flush_display();
  }
  g_override_icon = 0;
  return stamp;
}

// ---------------------------------------------------------------------------

int32_t ex_icon_display_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  IconDisplayObject* d = as_display(o);
  // The first switch answers early or adjusts the arguments; whatever breaks out of it goes on to
  // the second switch, which does the work.
  switch (code) {
    case DM_HIT:
      // The handles of a selected object are tried before its contents. A handle answers -1, while
      // a hit on the object itself answers 0xFFFF.
      if ((o->flags & DOBJ_SELECTED) && a) {
        if (dobj_default_message(o, DM_HIT_HANDLES, a)) {
          a->pointer = o;
          return -1;
        }
      }
      break;
    case DM_HIT_HANDLES:
      return 0;
    case DM_SET_BOUNDS:
      if (a) {
        const win::RECT c = current_of(o);
        const int32_t w = c.right - c.left, h = c.bottom - c.top;
        const int32_t cx = (a->rect.left + a->rect.right) / 2, cy = (a->rect.top + a->rect.bottom) / 2;
        // The size never changes: only the centre of the given rectangle counts. A 100 by 50
        // picture asked to fill 0, 0, 200, 200 ends up at 50, 75, 150, 125.
        a->rect = win::RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
      }
      break;
    default:
      break;
  }
  switch (code) {
    case DM_DRAW: {
      if (!a) return 0;
      win::RECT b = obj_rect_get(o->bounds);
      // Nothing that needs redrawing lies within the bounds, so the picture is not even loaded.
      if (!rl_clip_to_list(o->redraw_list, &b, a->dc)) return 0;
      const win::COLORREF old = pig_set_background(color_file_background());
      const int r = draw_picture(o, a->dc, static_cast<int16_t>(a->selector & DOBJ_LAYERS));
      // The background is global to the picture drawing, so it is put back before the result is
      // looked at, after a failure too.
      pig_set_background(old);
      if (r) {
        dobj_send(o, DM_NOT_DRAWN, nullptr);
        EngineObjectTail* t = ex_object_tail(o);
        ex_report_display_failure(t ? t->owner.icon : 0, r);
      }
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      const win::RECT b = obj_rect_get(o->bounds);
      const win::POINT p{a->x, a->y};
      if (!win::PtInRect(&b, p)) return 0;
      DisplayList* list = items_of(o);
      if (list->memory.v && dml_lock(list)) {
        // From last to first, because later items are drawn over earlier ones. A nested object's
        // handle answer of -1 does not count as a hit.
        for (DisplayObject* m = dml_last(list); m; m = dml_prev(m)) {
          if (!(m->flags & DOBJ_VISIBLE)) continue;
          const int32_t answer = dobj_send(m, DM_HIT, a);
          if (answer && answer != -1) {
            dml_unlock(list);
            // The caller is given the whole display, not the nested object that was hit.
            a->pointer = o;
            return 0xFFFF;
          }
        }
        dml_unlock(list);
      }
      if (!picture_hit(o, a->x, a->y)) return 0;
      a->pointer = o;
      return 0xFFFF;
    }
    case DM_DRAW_HANDLES:
      if (o->flags & DOBJ_SELECTED) {
        if (a) {
          win::RECT b = obj_rect_get(o->bounds);
          dobj_draw_handles(a->dc, &b, 0);
        }
        return 0;
      }
      return grp_message(o, code, a);
    case DM_REDRAW:
    case DM_INVALIDATE:
      dobj_default_message(o, code, a);
      scr_mark_pending();
      return grp_message(o, code, a);
    case DM_GIVE_INVALID: {
      if (!picture_covers(o)) return grp_message(o, code, a);
      // A picture that covers its whole rectangle keeps the areas inside it
      // for itself: nothing beneath needs drawing there.
      const int32_t given = grp_message(o, code, a);
      UpdateList inside = 0, outside = 0;
      const win::RECT c = current_of(o);
      rl_split(static_cast<UpdateList>(given), &c, &inside, &outside);
      // The areas inside the picture join the object's own redraw list; only the remainder is
      // answered as still to be drawn by others.
      o->redraw_list = rl_join(o->redraw_list, inside);
      return outside;
    }
    case DM_SET_BOUNDS: {
      if (!a) return 0;
      const win::RECT from = current_of(o);
      // The first switch has already given the rectangle the picture's size, so the difference of
      // the corners is the whole move. The picture and then its nested objects are shifted before
      // the bounds are joined, since the joining reads both.
      const int32_t dx = a->rect.left - from.left, dy = a->rect.top - from.top;
      win::RECT moved = from;
      win::OffsetRect(&moved, dx, dy);
      obj_rect_set(d->current, moved);
      offset_nested(o, dx, dy);
      union_bounds(o);
      return 0;
    }
    case DM_REMOVE: {
      // Erased, the object reads as an engine object no more: its tail is
      // what tells whose watches go with it.
      EngineObjectTail* t = ex_removed_object_tail(o);
      const DisplayList* items = items_of(o);
      // Triggers are dropped by icon and not by object, so they must stay while the icon's object
      // 0 still exists.
      if (t && !ex_object_exists(t->owner.icon, 0) && items->memory.v && items->used > 4) {
        ex_deactivate_triggers(t->owner.icon, 3);
        ex_deactivate_triggers(t->owner.icon, TRIG_MEDIA);
      }
      return grp_message(o, code, a);
    }
    case DM_SAVE_BOUNDS:
      d->saved = d->current;
      return grp_message(o, code, a);
    case DM_ERASE_NOTICE: {
      DisplayList* list = items_of(o);
      if (list->memory.v && dml_lock(list)) {
        for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) dobj_send(m, code, a);
        dml_unlock(list);
      }
      // The nested objects may have changed on the notice, so the bounds are joined again after
      // all of them have had it.
      union_bounds(o);
      return 0;
    }
    case DM_BOUNDS_CHANGED:
      ex_store_object_geometry(o);
      return grp_message(o, code, a);
    case DM_ERASE: {
      EngineObjectTail* t = ex_object_tail(o);
      // Displaying an icon sets mark to the icon itself. When it names another icon, that one is
      // reported to the sync as a motion before the object goes.
      if (t && t->owner.mark != t->owner.icon) ex_sync_reached(2, ND_MOTION, t->owner.mark);
      return grp_message(o, code, a);
    }
    case DM_IS_OPAQUE:
      return picture_covers(o) ? 1 : 0;
    case DM_HIGHLIGHT: {
      if (!a) return 0;
      EngineObjectTail* t = ex_object_tail(o);
      const uint32_t icon = t ? t->owner.icon : 0;
      const RecordId record = cl_display_record(icon);
      win::HGLOBAL picture = record ? rm_get_record(record) : nullptr;
      if (!picture) return 0;
      const win::RECT c = current_of(o);
      const int r = pig_draw_to_dc(picture, static_cast<int>(record >> 16), a->dc, 0, icon, 0, &c);
      rm_release_record(record, 0);
      if (r) ex_report_display_failure(icon, r);
      return 0;
    }
    case DM_UNDER_MOUSE: {
      if (!a || a->selector != 0) return 0;
      DisplayList* list = items_of(o);
      if (list->memory.v && dml_lock(list)) {
        for (DisplayObject* m = dml_last(list); m; m = dml_prev(m)) {
          // A nested object that answers leaves its own result in the arguments; -1 below stands
          // for the picture itself.
          if (dobj_send(m, DM_UNDER_MOUSE, a)) {
            dml_unlock(list);
            return 1;
          }
        }
        dml_unlock(list);
      }
      if (!picture_hit(o, a->x, a->y)) return 0;
      a->result = -1;
      return 1;
    }
    case DM_EDITABLE:
      return 0;
    default:
      return grp_message(o, code, a);
  }
}
