// The straight and diagonal line tools and their objects' editing message
// functions (see tbshape.h).
#include <algorithm>
#include <cstring>

#include "display/gfxdrw_w.h"
#include "display/objrect.h"
#include "frame/rect.h"
#include "shell/cmddisp.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"
#include "win/gdi.h"

namespace {

// What one line tool drag shows: the end of the rubber band drawn last.
struct LineBand {
  // False from the press until the first move has drawn a band. TK_MOVE and TK_RELEASE erase only
  // when it is true; erasing a band that was never drawn would put one on the screen instead.
  bool shown = false;
  win::POINT end{};
};
LineBand g_band;

#pragma pack(push, 2)
// The line's state as undo keeps it.
struct LineUndoRecord {
  uint32_t id;
  ObjRect box;
  int32_t start_x, start_y, end_x, end_y;
  int16_t direction;
};
#pragma pack(pop)
// 4 bytes of id, 16 of box, 16 of end points and 2 of direction make 38. Without the 2-byte
// packing the compiler would pad the record to 40.
static_assert(sizeof(LineUndoRecord) == 38);

// Copied bytewise because objects sit at 2-byte alignment. The result is a copy, so changes reach
// the line only through put_style.
ShapeStyle style_of(const LineObject* l) {
  ShapeStyle s;
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(l) + offsetof(LineObject, style), sizeof s);
  return s;
}
void put_style(LineObject* l, const ShapeStyle& s) {
  std::memcpy(reinterpret_cast<uint8_t*>(l) + offsetof(LineObject, style), &s, sizeof s);
}

// Keeps direction and bounds in step with the end points, so the points should not be set on their
// own. It repaints nothing: the caller invalidates before and redraws after.
void set_points(LineObject* l, win::POINT a, win::POINT b) {
  l->start_x = a.x;
  l->start_y = a.y;
  l->end_x = b.x;
  l->end_y = b.y;
  l->direction = static_cast<int16_t>(rect_line_quadrant(a.x, a.y, b.x, b.y));
  win::RECT box{};
  rect_from_points(a.x, a.y, b.x, b.y, &box);
  obj_rect_set(l->head.bounds, box);
}

// Draws by inverting, so a second call with the same points takes the band off again. The style is
// read afresh each time, and the two calls cancel only if the current attributes have not changed
// between them.
void draw_band(win::HDC dc, win::POINT from, win::POINT to) {
  if (!dc) return;
  ShapeStyle current{};
  tb_current_attrs(&current, nullptr);
  ShapeStyle s = tb_feedback_style(current.pen_width, current.arrowheads);
  gfx_draw_line(dc, &s, from, to, 0xFFFFFF);
}

// A dragged end handle moves that end alone: for a line from (10,10) to (50,30), the start handle
// at (0,40) shows (0,40) to (50,30). Any other selector maps both ends from the line's box into
// the dragged rectangle. The object itself is not changed.
void draw_feedback(LineObject* l, DisplayMessageArgs* a) {
  if (!a || !a->dc) return;
  const ShapeStyle own = style_of(l);
  ShapeStyle s = tb_feedback_style(own.pen_width, own.arrowheads);
  win::POINT start{l->start_x, l->start_y}, end{l->end_x, l->end_y};
  if (a->selector == DOBJ_LINE_START_HANDLE) {
    start = win::POINT{a->x, a->y};
  } else if (a->selector == DOBJ_LINE_END_HANDLE) {
    end = win::POINT{a->x, a->y};
  } else {
    const win::RECT box = obj_rect_get(l->head.bounds);
    rect_map_point(&start, &box, &a->rect, 0);
    rect_map_point(&end, &box, &a->rect, 0);
  }
  gfx_draw_line(a->dc, &s, start, end, 0xFFFFFF);
}

// Shared by both kinds of line; `straight` matters only to DM_CONSTRAINED_RESIZE and
// DM_SET_BOUNDS.
int32_t line_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a, bool straight) {
  auto* l = reinterpret_cast<LineObject*>(o);
  switch (code) {
    case DM_SAVE_BOUNDS: {
      dobj_line_message(o, code, a);
      // The pointer is a callback here that takes the undo record, while in DM_RESTORE_BOUNDS it
      // is the record's own bytes.
      if (a && a->pointer) {
        LineUndoRecord r{o->id, o->bounds, l->start_x, l->start_y, l->end_x, l->end_y, l->direction};
        reinterpret_cast<DisplayUndoFn>(a->pointer)(TB_UNDO_GEOMETRY, &r, sizeof r);
      }
      return 0;
    }
    case DM_RESTORE_BOUNDS: {
      if (!a || !a->pointer) return 0;
      LineUndoRecord r;
      std::memcpy(&r, a->pointer, sizeof r);
      // Sent while the line still has its present points, so that the area it is about to leave is
      // repainted; DM_REDRAW then covers the new place.
      dobj_send(o, DM_INVALIDATE, nullptr);
      set_points(l, win::POINT{r.start_x, r.start_y}, win::POINT{r.end_x, r.end_y});
      dobj_send(o, DM_REDRAW, nullptr);
      return 0;
    }
    case DM_SET_ATTRIBUTES: {
      const TbAttrSet* set = tb_attr_set_block(a);
      if (!set || !(a->mask & TBA_LINE_ATTRS)) return 0;
      dobj_send(o, DM_INVALIDATE, nullptr);
      ShapeStyle given = set->shape;
      // Negative sizes become 0, so -3 is taken as 0. This is done on a copy, leaving the caller's
      // set as it was.
      given.pen_width = std::max<int16_t>(given.pen_width, 0);
      given.pen_height = std::max<int16_t>(given.pen_height, 0);
      ShapeStyle own = style_of(l);
      tb_merge_attrs(a->mask & TBA_LINE_ATTRS, &own, &given, nullptr, nullptr, nullptr, nullptr);
      put_style(l, own);
      dobj_send(o, DM_REDRAW, nullptr);
      // Answers that the line took part, so that the change counts.
      return 1;
    }
    case DM_GET_ATTRIBUTES: {
      TbAttrCollect* c = tb_attr_collect_block(a);
      if (!c) return 0;
      // A line has no fill and is not line-free.
      c->alike &= ~(TBA_FILL_KIND | TBA_NOT_LINE);
      const ShapeStyle own = style_of(l);
      ShapeStyle& v = c->values.shape;
      tb_collect_attr(TBA_MODE, &c->untaken, &v.mode, &own.mode, 1, &c->alike);
      tb_collect_attr(TBA_LINE_WIDTH, &c->untaken, &v.pen_width, &own.pen_width, 4, &c->alike);
      tb_collect_attr(TBA_LINE_ENDS, &c->untaken, &v.arrowheads, &own.arrowheads, 1, &c->alike);
      tb_collect_attr(TBA_LINE_COLOUR, &c->untaken, &v.line_color, &own.line_color, 4, &c->alike);
      return 0;
    }
    case DM_SAVE_ATTRIBUTES: {
      if (!a || !(a->mask & TBA_LINE_ATTRS)) return 0;
      const ShapeStyle own = style_of(l);
      tb_record_attr_undo(a->mask, &own, nullptr, nullptr, o->id);
      return 0;
    }
    case DM_DRAW_OUTLINE:
      draw_feedback(l, a);
      return 0;
    case DM_CONSTRAINED_RESIZE:
      return straight ? 1 : 0;
    case DM_CONSTRAINT_MODE:
      return 2;
    case DM_ANCHORED_OPPOSITE:
      // The fixed point of an end handle's drag is the line's other end, not a corner of its box.
      if (a && a->selector == DOBJ_LINE_START_HANDLE) {
        a->x = l->end_x;
        a->y = l->end_y;
        return 0;
      }
      if (a && a->selector == DOBJ_LINE_END_HANDLE) {
        a->x = l->start_x;
        a->y = l->start_y;
        return 0;
      }
      return dobj_line_message(o, code, a);
    case DM_SET_BOUNDS:
      if (straight && a && a->selector != DOBJ_LINE_START_HANDLE && a->selector != DOBJ_LINE_END_HANDLE) {
        // An exact vertical or horizontal line stays exact when its box is
        // dragged: the one pixel the handle adds is no width.
        const ObjRect kept = o->saved_bounds;
        // Compared with the saved bounds, not the current ones. A vertical line saved with left
        // and right both 40 and given 40 to 41 goes back to 40 to 40; a width of 2 or more is left
        // alone.
        const win::RECT before = obj_rect_get(kept);
        if (before.left == before.right && a->rect.right - a->rect.left == 1) a->rect.right = a->rect.left;
        if (before.top == before.bottom && a->rect.bottom - a->rect.top == 1) a->rect.bottom = a->rect.top;
      }
      return dobj_line_message(o, code, a);
    default:
      return dobj_line_message(o, code, a);
  }
}

}  // namespace

ShapeStyle tb_feedback_style(int width, uint8_t line_ends) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = GFX_MODE_INVERSE;
  s.fill_on = 0;
  // A width of 0 or less is drawn as 1, so the feedback always has a pen.
  const int16_t w = static_cast<int16_t>(width > 0 ? width : 1);
  s.pen_width = s.pen_height = w;
  s.arrowheads = line_ends;
  if (w > 1) {
    static constexpr uint8_t kDashed[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    std::memcpy(s.line_pattern, kDashed, sizeof kDashed);
  }
  return s;
}

int32_t tb_line_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return line_message(o, code, a, false);
}

// The message function is all that the tool sets differently for a straight line, so it is what
// marks the object as one.
int32_t tb_straight_line_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return line_message(o, code, a, true);
}

// A press sets drag_state to 1, and moves and releases count only while it is 1; others go to the
// default tool. The anchor is only read here, so it must be set before the first move.
int tb_line_tool(ToolEvent* e, int kind) {
  TbToolState& g = tb_tool_state();
  const bool straight = e->tool == TB_STRAIGHT_LINE_TOOL;
  switch (kind) {
    case TK_PAINT: {
      if (!e->dc) return 0;
      const win::RECT b = tb_tool_table()[e->tool].button;
      if (straight) {
        win::HGDIOBJ old = tb_display_locked() ? tb_select_drag_pen(e->dc) : win::HGDIOBJ{};
        const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
        win::MoveToEx(e->dc, mx, b.top + 3, nullptr);
        win::LineTo(e->dc, mx, b.bottom - 3);
        win::MoveToEx(e->dc, b.left + 5, my, nullptr);
        win::LineTo(e->dc, b.right - 5, my);
        if (old) win::SelectObject(e->dc, old);
      } else {
        tb_draw_tool_symbol(e->dc, b, tb_display_locked() ? 22 : 12);
      }
      return tb_default_tool(e, kind);
    }
    case TK_DOUBLE_CLICK:
      if (e->tool == g.current) cmd_dispatch(TB_CMD_LINES_PALETTE);
      return tb_default_tool(e, kind);
    case TK_PRESS:
      tb_deselect_all();
      g.drag_state = 1;
      g_band = LineBand{};
      return 1;
    case TK_MOVE:
      if (g.drag_state != 1) return tb_default_tool(e, kind);
      // The old band must go before its end is overwritten, or it could no longer be erased and
      // would stay on the screen.
      if (g_band.shown) draw_band(e->dc, g.anchor, g_band.end);
      g_band.end = win::POINT{e->x, e->y};
      draw_band(e->dc, g.anchor, g_band.end);
      g_band.shown = true;
      return 1;
    case TK_RELEASE: {
      if (g.drag_state != 1) return tb_default_tool(e, kind);
      // Erased before the new line is added, while g_band still holds the last end drawn.
      if (g_band.shown) draw_band(e->dc, g.anchor, g_band.end);
      g_band = LineBand{};
      g.drag_state = 0;
      ShapeStyle style{};
      tb_current_attrs(&style, nullptr);
      LineObject line;
      dobj_init_line(&line, g.anchor, win::POINT{e->x, e->y}, &style, 0);
      // Set before the object is added, since dobj_init_line is not told which kind of line this
      // is.
      line.head.message = straight ? tb_straight_line_message : tb_line_message;
      tb_add_object(&line.head);
      tb_end_undo_step(1);
      return 1;
    }
    case TK_DRAWS_SHAPE:
      return 0;
    case TK_ALWAYS_CONSTRAIN:
      return straight ? 1 : 0;
    case TK_CONSTRAINT_TYPE:
      // The same answer as DM_CONSTRAINT_MODE gives, so that drawing and resizing a line are
      // constrained alike.
      return 2;
    default:
      return tb_default_tool(e, kind);
  }
}
