// The ellipse, rectangle and rounded-rectangle tools and their objects'
// editing message functions, and the installation of the editing
// functions on objects a stored picture gave (see tbshape.h).
#include <algorithm>
#include <cstring>

#include "display/bmpbut_w.h"
#include "display/gfxdrw_w.h"
#include "display/groupobj.h"
#include "display/objrect.h"
#include "display/objshape.h"
#include "frame/rect.h"
#include "shell/cmddisp.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"
#include "toolbox/textobj.h"
#include "win/gdi.h"

namespace {

// The three shapes share one set of drawing and tool code; this picks the branch where their
// geometry differs.
enum class Kind { Oval, Rect, RoundRect };

// The rubber band drawn last by a drag of one of these tools.
struct Band {
  // While true, rect is on the screen in inverting ink, and drawing it once more removes it.
  // shape_tool and finish test this before they erase.
  bool shown = false;
  win::RECT rect{};
};
// One band serves all three tools: a press resets it, a move replaces its rectangle, and finish
// clears it before an object is made.
Band g_band;

#pragma pack(push, 2)
// Geometry undo has to carry the corner size as well as the box, because a drag of the corner
// handle changes the corners and leaves the box alone. Packed to 2 bytes, the record is 4 + 16 + 4
// + 4 = 28 bytes.
struct RoundUndoRecord {
  uint32_t id;
  ObjRect box;
  int32_t corner_w, corner_h;
};
#pragma pack(pop)
static_assert(sizeof(RoundUndoRecord) == 28);

// The style lies straight behind the DisplayObject head in both object types, so one offset serves
// ovals, rectangles and rounded rectangles. The assertion stops the build if either layout moves.
constexpr size_t kStyleAt = sizeof(DisplayObject);
static_assert(offsetof(ShapeObject, style) == kStyleAt && offsetof(RoundRectObject, style) == kStyleAt);

// Works on bytes because the pointer has only the head's type. The caller gets a copy, and a
// change reaches the object through put_style.
ShapeStyle style_of(const DisplayObject* o) {
  ShapeStyle s;
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(o) + kStyleAt, sizeof s);
  return s;
}
void put_style(DisplayObject* o, const ShapeStyle& s) {
  std::memcpy(reinterpret_cast<uint8_t*>(o) + kStyleAt, &s, sizeof s);
}

win::RECT box_of(const DisplayObject* o) {
  const ObjRect r = o->bounds;
  return obj_rect_get(r);
}

// The feedback style inverts, so a second call with the same arguments erases the first. Width,
// rectangle and corners must therefore be equal in both calls. cw and ch count only for the
// rounded rectangle.
void draw_outline(win::HDC dc, Kind kind, const win::RECT& r, int width, int32_t cw, int32_t ch) {
  if (!dc) return;
  ShapeStyle s = tb_feedback_style(width, 0);
  win::RECT b = r;
  switch (kind) {
    case Kind::Oval:
      gfx_draw_shape_oval(dc, &s, &b, 0xFFFFFF);
      break;
    case Kind::Rect:
      gfx_draw_shape_rect(dc, &s, b.left, b.top, b.right, b.bottom, 0xFFFFFF);
      break;
    case Kind::RoundRect:
      gfx_draw_shape_roundrect(dc, &s, &b, cw, ch, 0xFFFFFF);
      break;
  }
}

// Reads the current pen width at each call, so a band is erased properly as long as the attributes
// stay unchanged during the drag. The corners are those finish gives the new object.
void draw_band(win::HDC dc, Kind kind, const win::RECT& r) {
  ShapeStyle current{};
  tb_current_attrs(&current, nullptr);
  draw_outline(dc, kind, r, current.pen_width, TB_NEW_CORNER, TB_NEW_CORNER);
}

// With another tool current, or the object unselected, the handle messages go to family_message
// and the ordinary handles apply.
bool corner_mode(const DisplayObject* o) {
  return (o->flags & DOBJ_SELECTED) && tb_tool_state().current == TB_ROUND_RECT_TOOL;
}

// Puts x in the low and y in the high 16 bits. The mask keeps a negative x from spilling into y: x
// = -1, y = 2 gives 0x0002FFFF.
uint32_t packed_point(const DisplayMessageArgs* a) {
  return (static_cast<uint32_t>(a->x) & 0xFFFF) | (static_cast<uint32_t>(a->y) << 16);
}

// Answers the attribute messages for the three shapes and leaves the rest to dobj_rect_message.
// Ovals and rounded rectangles arrive here after their own functions have taken out what they
// answer differently.
int32_t family_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  switch (code) {
    case DM_SET_ATTRIBUTES: {
      const TbAttrSet* set = tb_attr_set_block(a);
      if (!set || !(a->mask & TBA_SHAPE_ATTRS)) return 0;
      // Sent before and after the change, since another pen width can alter the area covered: both
      // the old and the new look must be repainted.
      dobj_send(o, DM_INVALIDATE, nullptr);
      ShapeStyle given = set->shape;
      // Negative pen sizes are raised to 0 in the local copy; the caller's block is not altered.
      given.pen_width = std::max<int16_t>(given.pen_width, 0);
      given.pen_height = std::max<int16_t>(given.pen_height, 0);
      ShapeStyle own = style_of(o);
      tb_merge_attrs(a->mask & TBA_SHAPE_ATTRS, &own, &given, nullptr, nullptr, nullptr, nullptr);
      put_style(o, own);
      dobj_send(o, DM_INVALIDATE, nullptr);
      // Answers that the shape took part, so that the change counts.
      return 1;
    }
    case DM_GET_ATTRIBUTES: {
      TbAttrCollect* c = tb_attr_collect_block(a);
      if (!c) return 0;
      // A shape has the line-free bit: it is taken, and stays alike unless
      // a line or bitmap clears it.
      c->untaken &= ~TBA_NOT_LINE;
      const ShapeStyle own = style_of(o);
      ShapeStyle& v = c->values.shape;
      // Read before the collecting calls below, which get both words by address and may change the
      // bit.
      const bool kind_asked = (c->untaken | c->alike) & TBA_FILL_KIND;
      // The numbers passed are byte counts from the named field on, so moving or resizing fields
      // of ShapeStyle changes what is compared here.
      tb_collect_attr(TBA_MODE, &c->untaken, &v.mode, &own.mode, 1, &c->alike);
      tb_collect_attr(TBA_FILL_KIND, &c->untaken, &v.fill_on, &own.fill_on, 2, &c->alike);
      // A pattern counts only for a filled shape. An unfilled one, or a fill kind no longer in
      // question, strikes the pattern from the alike attributes instead of comparing it.
      if (kind_asked && own.fill_on != 0)
        tb_collect_attr(TBA_FILL_PATTERN, &c->untaken, &v.spare_color, &own.spare_color, 12, &c->alike);
      else
        c->alike &= ~TBA_FILL_PATTERN;
      tb_collect_attr(TBA_LINE_PATTERN, &c->untaken, v.line_pattern, own.line_pattern, 8, &c->alike);
      tb_collect_attr(TBA_LINE_WIDTH, &c->untaken, &v.pen_width, &own.pen_width, 4, &c->alike);
      tb_collect_attr(TBA_LINE_COLOUR, &c->untaken, &v.line_color, &own.line_color, 4, &c->alike);
      tb_collect_attr(TBA_LINE_BACK, &c->untaken, &v.line_bg, &own.line_bg, 4, &c->alike);
      tb_collect_attr(TBA_FILL_COLOUR, &c->untaken, &v.fill_fg, &own.fill_fg, 4, &c->alike);
      tb_collect_attr(TBA_FILL_BACK, &c->untaken, &v.fill_bg, &own.fill_bg, 4, &c->alike);
      return 0;
    }
    case DM_SAVE_ATTRIBUTES: {
      if (!a || !(a->mask & TBA_SHAPE_ATTRS)) return 0;
      const ShapeStyle own = style_of(o);
      tb_record_attr_undo(a->mask, &own, nullptr, nullptr, o->id);
      return 0;
    }
    case DM_DRAW_OUTLINE:
      if (a) draw_outline(a->dc, Kind::Rect, a->rect, style_of(o).pen_width, 0, 0);
      return 0;
    default:
      return dobj_rect_message(o, code, a);
  }
}

// The box is read once on entry, so inside a message that changes the bounds it is still the box
// from before the change.
int32_t round_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* r = reinterpret_cast<RoundRectObject*>(o);
  const win::RECT box = box_of(o);
  switch (code) {
    // Drawing, hits and whether the shape covers its whole box are the
    // rounded rectangle's own: its corners are not filled.
    case DM_DRAW:
    case DM_HIT:
    case DM_IS_OPAQUE:
      return dobj_round_rect_message(o, code, a);
    case DM_HIT_HANDLES:
      if (!corner_mode(o)) return family_message(o, code, a);
      if (!a) return 0;
      {
        const win::POINT h = tb_corner_handle_point(box, r->corner_w, r->corner_h);
        // In corner mode the corner handle is the only one that can be hit; the sizing handles are
        // not tried.
        return dobj_handle_box(a->dc, h.x, h.y, DOBJ_HANDLE_HIT, packed_point(a), 1) ? TB_CORNER_HANDLE : 0;
      }
    case DM_DRAW_HANDLES:
      if (!corner_mode(o)) return family_message(o, code, a);
      if (a) {
        const win::POINT h = tb_corner_handle_point(box, r->corner_w, r->corner_h);
        dobj_handle_box(a->dc, h.x, h.y, DOBJ_HANDLE_DRAW, 0, 1);
      }
      return 0;
    case DM_SET_BOUNDS:
      // The selector tells a corner drag from a move or resize, which the family code carries out.
      if (!a || a->selector != TB_CORNER_HANDLE) return family_message(o, code, a);
      {
        // The handle stands at half the corner size, hence the doubling below: with box.left 100,
        // a point at x 115 gives corner_w 30, and tb_corner_handle_point puts the handle back at
        // 115. The clamp keeps the corners from becoming negative or larger than the box.
        const win::POINT p = tb_clamp_corner_point(box, win::POINT{a->x, a->y});
        dobj_send(o, DM_INVALIDATE, nullptr);
        r->corner_w = 2 * (p.x - box.left);
        r->corner_h = 2 * (p.y - box.top);
        dobj_send(o, DM_INVALIDATE, nullptr);
      }
      return 0;
    case DM_SAVE_BOUNDS:
      o->saved_bounds = o->bounds;
      // Here pointer is a function to call. The record lives on the stack, so the callback has to
      // copy what it keeps.
      if (a && a->pointer) {
        RoundUndoRecord rec{o->id, o->bounds, r->corner_w, r->corner_h};
        reinterpret_cast<DisplayUndoFn>(a->pointer)(TB_UNDO_GEOMETRY, &rec, sizeof rec);
      }
      return 0;
    case DM_RESTORE_BOUNDS:
      // Here pointer is the saved record itself, copied out so that its alignment does not matter.
      if (a && a->pointer) {
        RoundUndoRecord rec;
        std::memcpy(&rec, a->pointer, sizeof rec);
        dobj_send(o, DM_INVALIDATE, nullptr);
        o->bounds = rec.box;
        r->corner_w = rec.corner_w;
        r->corner_h = rec.corner_h;
        dobj_send(o, DM_REDRAW, nullptr);
      }
      return 0;
    case DM_DRAW_OUTLINE:
      if (!a) return 0;
      // In a corner drag the box stays put and only the corners follow the clamped point, so the
      // outline uses box and not a->rect.
      if (a->selector == TB_CORNER_HANDLE && tb_tool_state().current == TB_ROUND_RECT_TOOL) {
        const win::POINT p = tb_clamp_corner_point(box, win::POINT{a->x, a->y});
        draw_outline(a->dc, Kind::RoundRect, box, style_of(o).pen_width, 2 * (p.x - box.left),
                     2 * (p.y - box.top));
        // Drawn by XOR like the outline, so that repeating the message removes both.
        if (a->dc) dobj_handle_box(a->dc, p.x, p.y, DOBJ_HANDLE_XOR, 0, 1);
      } else {
        draw_outline(a->dc, Kind::RoundRect, a->rect, style_of(o).pen_width, r->corner_w, r->corner_h);
      }
      return 0;
    default:
      return family_message(o, code, a);
  }
}

// Any index other than the oval's and the rectangle's yields RoundRect, so this is meant for the
// three shape tools alone.
Kind tool_kind(int tool) {
  return tool == TB_OVAL_TOOL ? Kind::Oval : tool == TB_RECT_TOOL ? Kind::Rect : Kind::RoundRect;
}

void paint_button(ToolEvent* e, Kind kind) {
  if (!e->dc) return;
  win::RECT b = tb_tool_table()[e->tool].button;
  // On a locked display the symbol is drawn with the drag pen. Otherwise pen stays null, which
  // tells the end of the function that there is no pen to put back.
  win::HGDIOBJ pen = tb_display_locked() ? tb_select_drag_pen(e->dc) : win::HGDIOBJ{};
  win::HGDIOBJ brush = win::SelectObject(e->dc, win::GetStockObject(win::NULL_BRUSH));
  switch (kind) {
    case Kind::Oval:
      win::Ellipse(e->dc, b.left + 3, b.top + 4, b.right - 3, b.bottom - 4);
      break;
    case Kind::Rect:
      win::Rectangle(e->dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4);
      break;
    case Kind::RoundRect:
      win::RoundRect(e->dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4, 7, 7);
      break;
  }
  win::SelectObject(e->dc, brush);
  if (pen) win::SelectObject(e->dc, pen);
}

// Erases the band first, while kind and attributes still match its drawing, then builds the object
// from the drag rectangle.
void finish(ToolEvent* e, Kind kind) {
  TbToolState& g = tb_tool_state();
  if (g_band.shown) draw_band(e->dc, kind, g_band.rect);
  g_band = Band{};
  g.drag_state = 0;
  const win::RECT r = g.drag_rect;
  // An empty rectangle, as from a click without a drag, makes neither an object nor an undo step.
  if (rect_is_empty(&r)) return;
  ShapeStyle style{};
  tb_current_attrs(&style, nullptr);
  if (kind == Kind::RoundRect) {
    RoundRectObject o;
    dobj_init_round_rect(&o, &r, TB_NEW_CORNER, TB_NEW_CORNER, &style, 0);
    // The editing function replaces the display's own before the object is added, so that the
    // object answers editing messages from the start.
    o.head.message = tb_round_rect_message;
    tb_add_object(&o.head);
  } else {
    ShapeObject o;
    if (kind == Kind::Oval) {
      dobj_init_oval(&o, &r, &style, 0);
      o.head.message = tb_oval_message;
    } else {
      dobj_init_rect(&o, &r, &style, 0);
      o.head.message = tb_rect_message;
    }
    tb_add_object(&o.head);
  }
  tb_end_undo_step(1);
}

// drag_state 1 marks a band drag: a press sets it, moves and releases require it, and finish
// clears it. A move or release without such a press goes to the default tool.
int shape_tool(ToolEvent* e, int kind, int palette) {
  TbToolState& g = tb_tool_state();
  const Kind shape = tool_kind(e->tool);
  switch (kind) {
    case TK_PAINT:
      paint_button(e, shape);
      return tb_default_tool(e, kind);
    case TK_DOUBLE_CLICK:
      cmd_dispatch(palette);
      return tb_default_tool(e, kind);
    case TK_PRESS:
      tb_deselect_all();
      g.drag_state = 1;
      g_band = Band{};
      return 1;
    case TK_MOVE:
      if (g.drag_state != 1) return tb_default_tool(e, kind);
      // The old band must be erased before its rectangle is overwritten, as the erasing needs the
      // same coordinates.
      if (g_band.shown) draw_band(e->dc, shape, g_band.rect);
      g_band.rect = g.drag_rect;
      g_band.shown = true;
      draw_band(e->dc, shape, g_band.rect);
      return 1;
    case TK_RELEASE:
      if (g.drag_state != 1) return tb_default_tool(e, kind);
      finish(e, shape);
      return 1;
    case TK_DRAWS_SHAPE:
      return 1;
    default:
      return tb_default_tool(e, kind);
  }
}

}  // namespace

// half rounds down for negative sizes too, where plain division would round toward zero: half(30)
// is 15, half(-3) is -2.
win::POINT tb_corner_handle_point(const win::RECT& box, int32_t cw, int32_t ch) {
  auto half = [](int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
  return win::POINT{box.left + half(cw), box.top + half(ch)};
}

// std::clamp needs its upper limit not to lie below the lower. The std::max ensures this for an
// inverted box, whose point then falls on left or top.
win::POINT tb_clamp_corner_point(const win::RECT& box, win::POINT p) {
  win::POINT centre{};
  rect_get_center(&box, &centre);
  p.x = std::clamp(p.x, box.left, std::max(box.left, centre.x));
  p.y = std::clamp(p.y, box.top, std::max(box.top, centre.y));
  return p;
}

int32_t tb_rect_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return family_message(o, code, a);
}

// An ellipse leaves its box's corners empty, so drawing, hits and opacity cannot be the
// rectangle's.
int32_t tb_oval_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  switch (code) {
    case DM_DRAW:
    case DM_HIT:
    case DM_IS_OPAQUE:
      return dobj_oval_message(o, code, a);
    case DM_DRAW_OUTLINE:
      if (a) draw_outline(a->dc, Kind::Oval, a->rect, style_of(o).pen_width, 0, 0);
      return 0;
    default:
      return family_message(o, code, a);
  }
}

int32_t tb_round_rect_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return round_message(o, code, a);
}

int tb_oval_tool(ToolEvent* e, int kind) {
  return shape_tool(e, kind, TB_CMD_COLOURS_PALETTE);
}
int tb_rect_tool(ToolEvent* e, int kind) {
  return shape_tool(e, kind, TB_CMD_FILLS_PALETTE);
}
int tb_round_rect_tool(ToolEvent* e, int kind) {
  return shape_tool(e, kind, TB_CMD_FILLS_PALETTE);
}

// An editing function changes an object's message pointer, by which a plain shape is known; the
// alias names the display function it stands for. Both line functions map to one, and rounded
// rectangles are not registered.
void tb_register_plain_shapes() {
  dobj_add_plain_shape_alias(tb_rect_message, dobj_rect_message);
  dobj_add_plain_shape_alias(tb_oval_message, dobj_oval_message);
  dobj_add_plain_shape_alias(tb_line_message, dobj_line_message);
  dobj_add_plain_shape_alias(tb_straight_line_message, dobj_line_message);
}

// Compares function addresses. An object that already carries its editing function gets null and
// stays as it is, so installing twice does no harm. The display's one line function becomes
// tb_line_message, not the straight-line one.
DisplayMessageFn tb_shape_edit_message(DisplayMessageFn own) {
  if (own == dobj_line_message) return tb_line_message;
  if (own == dobj_rect_message) return tb_rect_message;
  if (own == dobj_oval_message) return tb_oval_message;
  if (own == dobj_round_rect_message) return tb_round_rect_message;
  // Arcs and polygons edit as the rectangle family; their own functions
  // keep drawing and hit-testing them.
  return nullptr;
}

void tb_install_edit_messages(DisplayList* list) {
  if (!list || !list->memory || !dml_lock(list)) return;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    // A group keeps its own function; only its members are changed, at any depth.
    if (o->message == grp_message) {
      tb_install_edit_messages(dml_group_list(o));
      continue;
    }
    if (DisplayMessageFn fn = tb_shape_edit_message(o->message)) o->message = fn;
    // Texts are edited through the text tool's function.
    if (o->message == txo_message) o->message = tb_text_message;
  }
  dml_unlock(list);
}
