// The display editor's dispatcher, default tool, constraints, drag
// rectangles, editing keys, edit layer object and icon area (see tbtools.h).
#include "toolbox/tbtools.h"

#include <cmath>
#include <cstdlib>

#include "display/groupobj.h"
#include "display/screen_w.h"
#include "engine/keynames.h"
#include "frame/str.h"
#include "frame/task.h"
#include "frame/wnd_w.h"
#include "media/pending.h"
#include "shell/maputil.h"
#include "shell/symdim.h"
#include "shell/tooltip.h"
#include "shell/wind_a.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbarrow.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbgrid.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbwind.h"
#include "win/gdi.h"

namespace {

// A tool's number is its row here, so the order must match TB_POINTER (0) and TB_ICON_AREA (8).
// The null row at the end lies past TB_TOOL_COUNT, and the loops and tb_call_tool stop before it.
ToolRecord kTools[TB_TOOL_COUNT + 1] = {
    // pointer, text, straight line, diagonal line, ellipse, rectangle,
    // rounded rectangle, polygon (the polygon tool answering as the
    // default tool until it is built), then the icon area.
    {tb_pointer_tool, {40, 3, 63, 21}, 37},      {tb_text_tool, {66, 3, 89, 21}, 38},
    {tb_line_tool, {92, 3, 115, 21}, 39},        {tb_line_tool, {118, 3, 140, 21}, 40},
    {tb_oval_tool, {40, 24, 63, 42}, 41},        {tb_rect_tool, {66, 24, 89, 42}, 42},
    {tb_round_rect_tool, {92, 24, 115, 42}, 43}, {tb_default_tool, {118, 24, 140, 42}, 44},
    {tb_icon_area_tool, {3, 3, 33, 42}, -1},     {nullptr, {0, 0, 0, 0}, 0},
};

// The aspect starts at 1.0 because tb_constrain_point divides by it and could be called before
// tb_init_aspect has measured the screen.
TbToolState g{0, 0, {}, {}, {}, {}, {}, {}, {}, {}, TB_ARROW_CURSOR, 1.0};

// The marker rectangles of the icon area: the response's properties, and
// the branching marker above and below.
const win::RECT kResponseMark{12, 0, 25, 10};
const win::RECT kBranchMarks[2] = {{12, 10, 25, 15}, {12, 31, 25, 39}};

// Right and bottom edges are outside, so touching rectangles never both match: y = 10 belongs to
// the upper branching marker, not to the response mark that ends there.
bool inside(const win::RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// In drag state 2 the pointer gets the events although g.current still names the drawing tool,
// which is therefore current again once the drag ends.
int receiving_tool() {
  return g.drag_state == 2 ? TB_POINTER : g.current;
}

// last_point is stored after the handler has run, so during the call a tool can still compare its
// event with the previous point.
int route(ToolEvent* e, int kind) {
  e->tool = static_cast<int16_t>(receiving_tool());
  const int answer = tb_call_tool(e, kind);
  g.last_point = win::POINT{e->x, e->y};
  return answer;
}

// Asks on a copy, so that a question put in the middle of an event leaves the tool number and the
// other fields of the real event alone.
int ask_current(ToolEvent* e, int kind) {
  ToolEvent q = *e;
  q.tool = g.current;
  return tb_call_tool(&q, kind);
}

// An object counts as selected only when both bits of 0x11 are set; the walks below use the same
// test.
void invalidate_selected(DisplayList* list) {
  if (!dml_lock(list)) return;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    if ((o->flags & 0x11) == 0x11) dobj_send(o, DM_INVALIDATE, nullptr);
  dml_unlock(list);
}

// A composition that is one space, full width (code page 932) or not.
bool composed_space(const char* text) {
  // The casts matter where char is signed: 0x81 would otherwise be compared as a negative number
  // and never match.
  return (text[0] == ' ' && !text[1]) ||
         (static_cast<uint8_t>(text[0]) == 0x81 && static_cast<uint8_t>(text[1]) == 0x40 && !text[2]);
}

// Drops the fraction toward zero and keeps 16 bits: 2.9 gives 2, -2.9 gives -2, and 40000 wraps to
// -25536.
int32_t trunc16(double v) {
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

void set_cursor_shape(int16_t id) {
  win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::MAKEINTRESOURCE(static_cast<uint16_t>(id))));
}

}  // namespace

const ToolRecord* tb_tool_table() {
  return kTools;
}
// Refusing a null handler lets tb_call_tool call through the table without a check. The
// terminating row cannot be replaced either.
ToolHandler tb_set_tool_handler(int index, ToolHandler handler) {
  if (index < 0 || index >= TB_TOOL_COUNT || !handler) return nullptr;
  const ToolHandler old = kTools[index].handler;
  kTools[index].handler = handler;
  return old;
}
TbToolState& tb_tool_state() {
  return g;
}
void tb_reset_tool_state() {
  tb_pointer_reset();
  // The aspect is a property of the screen, not of a session, so it outlives the reset; a fresh
  // TbToolState would leave it zero, and tb_constrain_point divides by it.
  const double aspect = g.aspect;
  g = TbToolState{};
  g.cursor = TB_ARROW_CURSOR;
  g.aspect = aspect;
}

int tb_call_tool(ToolEvent* e, int kind) {
  if (e->tool < 0 || e->tool >= TB_TOOL_COUNT) return 0;
  return kTools[e->tool].handler(e, kind);
}

// Painting goes to every tool and a toolbox click to the button hit; the rest goes to the current
// tool, or to the pointer during a drag it took over. Presses, moves and releases are snapped in
// the event itself, so the caller sees the changed point too.
int tb_dispatch(ToolEvent* e, int kind) {
  TbWindowState& w = tb_window_state();
  switch (kind) {
    case TK_PAINT:
      // The background has to come first, since tb_draw_button then fills each button's rectangle
      // and draws on top of it.
      tb_draw_toolbox_image(e->dc);
      for (int i = 0; i < TB_TOOL_COUNT; ++i) {
        e->tool = static_cast<int16_t>(i);
        tb_draw_button(e);
      }
      return 0;
    case TK_CLICK:
    case TK_DOUBLE_CLICK: {
      const int hit = tb_hit_button(win::POINT{e->x, e->y});
      if (hit < 0) return 0;
      // A tool that refuses to become current still gets the click. The icon area answers 1 to
      // TK_SELECT, so tb_select_tool returns 2, the old tool stays current and the icon area
      // handles the click.
      const int offered = tb_select_tool(hit);
      if (offered == 1 || offered == 2) {
        e->tool = static_cast<int16_t>(hit);
        tb_call_tool(e, kind);
        invalidate_selected(&w.edit_list);
      }
      return 0;
    }
    case TK_PRESS: {
      win::POINT p{e->x, e->y};
      tb_snap_point(&p);
      e->x = p.x;
      e->y = p.y;
      // Records the pen's square at the press, which tb_drag_rect later joins with the square at
      // the moving point. It must use the snapped point, as the moves do.
      if (ask_current(e, TK_DRAWS_SHAPE)) tb_set_anchor(e->x, e->y, tb_pen_width());
      g.anchor = p;
      g.anchor_rect = win::RECT{p.x, p.y, p.x, p.y};
      g.drag_rect = g.anchor_rect;
      g.prev_drag_rect = win::RECT{};
      // The arrow over a drawing tool means that the last move found an object under the mouse, so
      // this press is for the pointer. The state is set before route, which reads it to choose the
      // receiver.
      if (g.current != TB_POINTER && g.cursor == TB_ARROW_CURSOR) g.drag_state = 2;
      return route(e, kind);
    }
    case TK_MOVE:
    case TK_RELEASE: {
      win::POINT p{e->x, e->y};
      tb_snap_point(&p);
      e->x = p.x;
      e->y = p.y;
      // The pointer hears the release while the state is still 2; only then is the drag over. The
      // answer is 1 whatever the pointer says, and last_point is not updated because route is
      // bypassed.
      if (kind == TK_RELEASE && g.drag_state == 2) {
        e->tool = TB_POINTER;
        tb_call_tool(e, TK_RELEASE);
        g.drag_state = 0;
        return 1;
      }
      if (g.drag_state == 1) {
        // While the drag rectangle still equals the anchor rectangle nothing has been dragged out
        // yet, so the previous rectangle is left empty.
        g.prev_drag_rect = win::EqualRect(&g.drag_rect, &g.anchor_rect) ? win::RECT{} : g.drag_rect;
        if (e->shift || ask_current(e, TK_ALWAYS_CONSTRAIN)) {
          // The anchor and the mouse point are both snapped already, but the constrained point is
          // not snapped again and may lie off the grid.
          const win::POINT c = tb_constrain_point(nullptr, g.anchor, p, ask_current(e, TK_CONSTRAINT_TYPE));
          e->x = c.x;
          e->y = c.y;
        }
        // A pen-sized rectangle is built only when the point has left the anchor on both axes. On
        // a straight horizontal or vertical drag the rectangle runs plainly from anchor to point
        // and has no height or no width.
        if (e->x != g.anchor.x && e->y != g.anchor.y && ask_current(e, TK_DRAWS_SHAPE))
          g.drag_rect = tb_drag_rect(e->x, e->y, tb_pen_width(), 0);
        else
          g.drag_rect = win::RECT{g.anchor.x, g.anchor.y, e->x, e->y};
      }
      return route(e, kind);
    }
    case TK_KEY: {
      e->tool = static_cast<int16_t>(receiving_tool());
      // The tool has first claim on a key. The answer is 0 even when it used the key; only
      // tb_edit_key's result is passed back.
      if (tb_call_tool(e, TK_KEY)) return 0;
      // Editing keys wait until no drag is running, so Delete or an arrow cannot change the
      // objects a drag is working on.
      if (g.drag_state == 0) return tb_edit_key(e->key);
      return 0;
    }
    case TK_ACTIVATE:
      if (tb_editor_current()) return 0;
      // This skips route, so last_point keeps the last real mouse position instead of taking the
      // empty point of an activation event.
      e->tool = g.current;
      return tb_call_tool(e, TK_ACTIVATE);
    default:
      return route(e, kind);
  }
}

int tb_send_tool_message(win::HWND window, ToolEvent* e, int kind) {
  // The presentation window's context comes from the screen module and must go back there; any
  // other window uses the plain GetDC and ReleaseDC pair.
  const bool presentation = window && window == scr_window();
  win::HDC dc = presentation ? scr_get_dc(window) : win::GetDC(window);
  if (!dc) return 0;
  e->window = window;
  e->dc = dc;
  const int answer = tb_dispatch(e, kind);
  if (presentation)
    scr_release_dc(window, dc);
  else
    win::ReleaseDC(window, dc);
  // The context has been released, so an event the caller keeps must not go on carrying it.
  e->dc = win::HDC{};
  // What the tool changed is shown now: a paused presentation has no idle
  // step of its own that would draw it. Typing that waits for its batched
  // repaint is drawn by the text tool.
  if (tb_editing() && scr_update_pending() && !tb_text_repaint_deferred()) scr_update();
  return answer;
}

// Answers 1 when the tool is current, 2 when it refused to become current, and 0 when the old tool
// would not let go or there is no toolbox to work with. The old tool is always asked before the
// new one.
int tb_select_tool(int index) {
  if (index == g.current) return 1;
  TbWindowState& w = tb_window_state();
  if (!w.toolbox) return 0;
  win::HDC dc = win::GetDC(w.toolbox);
  if (!dc) return 0;
  ToolEvent e{};
  e.window = w.toolbox;
  e.dc = dc;
  e.tool = g.current;
  int answer = 0;
  if (tb_call_tool(&e, TK_DESELECT) == 0) {
    e.tool = static_cast<int16_t>(index);
    if (tb_call_tool(&e, TK_SELECT)) {
      answer = 2;
    } else {
      const int old = g.current;
      // This must change before the buttons are drawn: tb_default_tool inverts the button whose
      // number equals g.current, so the old one is drawn plain and the new one inverted.
      g.current = static_cast<int16_t>(index);
      e.tool = static_cast<int16_t>(old);
      tb_draw_button(&e);
      e.tool = static_cast<int16_t>(index);
      tb_draw_button(&e);
      answer = 1;
    }
  }
  win::ReleaseDC(w.toolbox, dc);
  return answer;
}

int tb_end_tool() {
  if (tb_style_hooks().end_tool) return tb_style_hooks().end_tool();
  TbWindowState& w = tb_window_state();
  if (!w.toolbox) return 1;
  ToolEvent e{};
  e.tool = g.current;
  e.window = w.toolbox;
  const int refused = tb_call_tool(&e, TK_DESELECT);
  // Only the state changes here. The pointer is not sent TK_SELECT and no button is redrawn,
  // unlike in tb_select_tool.
  if (!refused) g.current = TB_POINTER;
  if (!ole_close_active()) return 0;
  return refused ? 0 : 1;
}

int tb_default_tool(ToolEvent* e, int kind) {
  TbWindowState& w = tb_window_state();
  switch (kind) {
    case TK_PAINT:
      if (e->tool == g.current && e->dc) {
        win::RECT r = kTools[e->tool].button;
        // Inverting twice would restore the plain look, so this relies on tb_draw_button having
        // just refilled the rectangle.
        win::InvertRect(e->dc, &r);
      }
      return 0;
    case TK_CLICK:
    case TK_DOUBLE_CLICK:
      return w.locked ? 0 : 1;
    case TK_SELECT:
      // For TK_SELECT a nonzero answer is a refusal, the reverse of the clicks above: a locked
      // display keeps its current tool.
      return w.locked ? 1 : 0;
    case TK_MOVE: {
      int16_t cursor = TB_CROSS_CURSOR;
      if (!tb_editor_current()) {
        cursor = TB_ARROW_CURSOR;
      } else if (!e->control) {
        DisplayMessageArgs a;
        dobj_clear_args(&a);
        a.x = e->x;
        a.y = e->y;
        a.selector = 0x11;
        a.dc = e->dc;
        // The arrow set here is what tb_dispatch checks at the next press to hand it to the
        // pointer. With Control held the test is skipped and the cross stays, so a shape can be
        // started on top of an object.
        if (dobj_hit_test(scr_list(), &a)) cursor = TB_ARROW_CURSOR;
      }
      tb_set_cursor_id(cursor);
      return 0;
    }
    case TK_CHAR:
      if (e->key == ' ') tb_deselect_all();
      return 0;
    case TK_DRAWS_SHAPE:
    case TK_CONSTRAINT_TYPE:
      // The same 1 serves as yes for drawing shapes and as constraint type 1, proportional.
      // TK_ALWAYS_CONSTRAIN falls to the default 0, so Shift is needed unless a tool answers
      // otherwise.
      return 1;
    case TK_COMPOSITION:
      // On a double-byte system a single (full-width) space deselects.
      if (e->text && str_code_page_is_double_byte() && composed_space(e->text)) tb_deselect_all();
      return 0;
    default:
      return 0;
  }
}

int tb_draw_button(ToolEvent* e) {
  if (!e->dc || e->tool < 0 || e->tool >= TB_TOOL_COUNT) return 0;
  win::RECT r = kTools[e->tool].button;
  const win::COLORREF old =
      win::SetBkColor(e->dc, e->tool == TB_ICON_AREA ? win::RGB(255, 255, 255) : win::RGB(183, 183, 183));
  // An opaque text call with no characters just fills the rectangle in the background colour,
  // without needing a brush.
  win::ExtTextOutA(e->dc, r.left, r.top, win::ETO_OPAQUE, &r, "", 0, nullptr);
  win::SetBkColor(e->dc, old);
  return tb_call_tool(e, TK_PAINT);
}

void tb_draw_toolbox_image(win::HDC dc) {
  if (dc) sym_blit(dc, 42, 0, 0, 0);
}

void tb_draw_tool_symbol(win::HDC dc, const win::RECT& b, int symbol) {
  int w = 0, h = 0;
  sym_bitmap_size(dc, symbol, &w, &h);
  // Each half is rounded down by itself: a symbol 15 wide on a button from 40 to 63 starts at 40 +
  // 11 - 7 = 44.
  sym_blit(dc, symbol, b.left + (b.right - b.left) / 2 - w / 2, b.top + (b.bottom - b.top) / 2 - h / 2, 3);
}

int tb_hit_button(win::POINT p) {
  for (int i = 0; i < TB_TOOL_COUNT; ++i)
    if (inside(kTools[i].button, p.x, p.y)) return i;
  return -1;
}

// Type 1 fits the drag to the reference's proportions, or to a square without one; type 2 makes it
// horizontal, vertical or diagonal. Any other type returns the point unchanged.
win::POINT tb_constrain_point(const win::RECT* ref, win::POINT anchor, win::POINT p, int type) {
  const double A = g.aspect;
  const int32_t dx = p.x - anchor.x, dy = p.y - anchor.y;
  // Converts the vertical distance to horizontal pixel units, so that equal numbers mean equal
  // lengths on a screen whose pixels are not square.
  const int32_t k = static_cast<int32_t>(dy / A);
  const int32_t adx = std::abs(dx), ady = std::abs(dy);
  const bool same = (dx >= 0) == (dy >= 0);
  win::POINT out = p;
  if (type == 1) {
    int32_t w = 1, h = 1;
    if (ref) {
      w = std::abs(ref->right - ref->left);
      h = std::abs(ref->bottom - ref->top);
      // A reference without width or height counts as 1 there, which keeps the divisions below
      // from dividing by zero.
      if (!w) w = 1;
      if (!h) h = 1;
    }
    // Compares the two proportions by cross multiplication, in 64 bits so that large products
    // cannot overflow. The axis that is ahead stays and the other is stretched to it.
    const int64_t lhs = static_cast<int64_t>(adx) * h, rhs = static_cast<int64_t>(ady) * w;
    if (lhs > rhs) {
      // With aspect 1, no reference and the anchor at 0,0, the point 30,10 gives q = 30 and k =
      // 10, so y grows by 20 to 30,30. For 30,-10 the signs differ and y drops by 20 to 30,-30.
      const int32_t q = static_cast<int32_t>(static_cast<int64_t>(dx) * h / w);
      if (same)
        out.y += trunc16((q - k) * A);
      else
        out.y -= trunc16((k + q) * A);
    } else if (lhs < rhs) {
      // The mirrored case, where y leads: 10,30 gives q = 30, and x grows by 20 to 30,30.
      const int32_t q = static_cast<int32_t>(static_cast<int64_t>(k) * w / h);
      if (same)
        out.x += trunc16(q - dx);
      else
        out.x -= trunc16(dx + q);
    }
  } else if (type == 2) {
    // The shorter side becomes 0 when it is under half of the longer one, otherwise equal to it:
    // 30,10 turns into 30,0 and 30,20 into 30,30.
    int32_t ndx = adx, ndy = ady;
    if (adx < ady)
      ndx = 2 * adx < ady ? 0 : ady;
    else
      ndy = 2 * ady < adx ? 0 : adx;
    out.x = anchor.x + trunc16(dx < 0 ? -ndx : ndx);
    // Rounding is done on the length and the sign put on afterwards, so upward and downward drags
    // come out equally long.
    const int32_t sy = trunc16(ndy * A + 0.5);
    out.y = anchor.y + (k < 0 ? -sy : sy);
  }
  return out;
}

// The spare pixel of an odd width goes right and down: width 5 at x = 10 covers 8 up to 13, the
// right edge excluded. Widths below 2 give a single pixel.
win::RECT tb_pen_rect(int w, int x, int y) {
  if (w < 2) return win::RECT{x, y, x + 1, y + 1};
  const int h = w / 2;
  return win::RECT{x - h, y - h, x + (w - h), y + (w - h)};
}

void tb_set_anchor(int x, int y, int w) {
  g.pen_anchor = g.pen_rect = tb_pen_rect(w, x, y);
}

// Needs tb_set_anchor first, as it joins the anchor's pen square with the one at the point. Pen 5
// from 10,10 to 50,40 gives 8,8,53,43; handle 5 then trims 2 from the right and bottom, giving
// 8,8,51,41.
win::RECT tb_drag_rect(int x, int y, int w, int handle) {
  g.prev_pen_rect = g.pen_rect;
  g.pen_rect = tb_pen_rect(w, x, y);
  win::RECT r{};
  win::UnionRect(&r, &g.pen_anchor, &g.pen_rect);
  const int trim = w == 1 ? 1 : w / 2;
  const bool thin = w <= 1;
  switch (handle) {
    case 1:
      r.top += trim, r.left += trim;
      break;
    case 2:
      r.top += trim;
      // A one-pixel pen makes the union one pixel longer than the distance between the points; on
      // the axis this handle does not trim, that pixel is taken off here.
      if (thin) r.right -= 1;
      break;
    case 3:
      r.top += trim, r.right -= trim;
      break;
    case 4:
      r.right -= trim;
      if (thin) r.bottom -= 1;
      break;
    case 5:
      r.bottom -= trim, r.right -= trim;
      break;
    case 6:
      r.bottom -= trim;
      if (thin) r.right -= 1;
      break;
    case 7:
      r.bottom -= trim, r.left += trim;
      break;
    case 8:
      r.left += trim;
      if (thin) r.bottom -= 1;
      break;
    default:
      break;
  }
  return r;
}

namespace {
int delay_elapsed(TimedTask*) {
  TbWindowState& w = tb_window_state();
  // The edited window is the presentation window.
  const win::HWND window = w.edited ? w.edited : scr_window();
  // The task may fire while the toolbox is being torn down or after it is gone; then the tool
  // hears nothing.
  if (w.toolbox && !w.closing && window) {
    ToolEvent e{};
    tb_send_tool_message(window, &e, TK_DELAY);
  }
  return 1;
}
}  // namespace

void tb_arm_delay(int32_t ms) {
  TimedTask record{};
  task_set(TB_DELAY_TASK, &record, sizeof record, delay_elapsed, ms, 1);
}

void tb_cancel_delay() {
  task_remove(TB_DELAY_TASK);
}

int tb_edit_key(int32_t code) {
  // Caps Lock is removed before the modifiers are checked, so it never blocks an editing key,
  // while Shift, Control or Alt leave the key unhandled.
  code &= ~TB_KEY_CAPS;
  if (code & (TB_KEY_SHIFT | TB_KEY_CONTROL | TB_KEY_ALT)) return 0;
  TbWindowState& w = tb_window_state();
  switch (code) {
    case 8:
    // Backspace arrives as a character and Delete as a key. The TB_KEY_NONCHAR bit keeps Delete's
    // 0x2E apart from a typed full stop, and the arrows apart from characters such as the percent
    // sign.
    case TB_KEY_NONCHAR | 0x2E:
      if (tb_editor_current() && !w.locked) {
        tb_delete_selected(&w.edit_list);
        tb_end_undo_step(1);
      }
      return 1;
    case 9:
      if (tb_editor_current() && !w.locked) tb_select_next(&w.edit_list);
      return 1;
    case TB_KEY_NONCHAR | 0x25:
      return tb_nudge(-1, 0);
    case TB_KEY_NONCHAR | 0x26:
      return tb_nudge(0, -1);
    case TB_KEY_NONCHAR | 0x27:
      return tb_nudge(1, 0);
    case TB_KEY_NONCHAR | 0x28:
      return tb_nudge(0, 1);
    default:
      return 0;
  }
}

// Deselects everything and selects the object after the last one that was selected, wrapping to
// the first. With A and C selected out of A, B, C, the result is A. With nothing selected, nothing
// happens.
void tb_select_next(DisplayList* list) {
  if (!dml_lock(list)) return;
  DisplayObject* last = nullptr;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if ((o->flags & 0x11) != 0x11) continue;
    tb_select_object(o, 0);
    last = o;
  }
  if (last) {
    DisplayObject* next = dml_next(last);
    tb_select_object(next ? next : dml_first(list), 1);
  }
  dml_unlock(list);
}

int tb_nudge(int dx, int dy) {
  TbWindowState& w = tb_window_state();
  DisplayList* lists[2] = {&w.edit_list, scr_list()};
  int moved = 0;
  for (DisplayList* list : lists) {
    if (!dml_lock(list)) continue;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
      // The layer object in the presentation's list stands for the edited objects, which the first
      // list has already moved.
      if ((o->flags & 0x11) != 0x11 || tb_is_layer_object(o)) continue;
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.pointer = reinterpret_cast<void*>(&tb_undo_recorder);
      // The old bounds go to the undo recorder before they change, and the old place is
      // invalidated before the move and the new one after it; otherwise the object would leave its
      // picture behind.
      dobj_send(o, DM_SAVE_BOUNDS, &a);
      dobj_send(o, DM_INVALIDATE, nullptr);
      dobj_clear_args(&a);
      dobj_send(o, DM_GET_BOUNDS_TOO, &a);
      win::OffsetRect(&a.rect, dx, dy);
      a.selector = 0;
      dobj_send(o, DM_SET_BOUNDS, &a);
      dobj_send(o, DM_BOUNDS_CHANGED, nullptr);
      dobj_send(o, DM_INVALIDATE, nullptr);
      moved = 1;
    }
    dml_unlock(list);
  }
  // Closed once after both lists, so one key press is one undo step however many objects moved.
  if (tb_editor_current()) tb_end_undo_step(1);
  return moved;
}

int16_t tb_cursor_id() {
  return g.cursor;
}
void tb_set_cursor_id(int16_t id) {
  // Nothing is sent to the system for an unchanged shape, so g.cursor must stay in step with what
  // was last set.
  if (id == g.cursor) return;
  g.cursor = id;
  set_cursor_shape(id);
}
int16_t tb_cross_cursor_id() {
  return TB_CROSS_CURSOR;
}

// Vertical over horizontal dots per inch, so 96 by 96 gives 1.0. If the screen cannot be asked, or
// reports nothing usable, 1.0 stands in and the divisor is never zero.
void tb_init_aspect() {
  double aspect = 0;
  if (win::HDC dc = win::GetDC(win::HWND{})) {
    const int x = win::GetDeviceCaps(dc, win::LOGPIXELSX), y = win::GetDeviceCaps(dc, win::LOGPIXELSY);
    if (x > 0) aspect = static_cast<double>(y) / x;
    win::ReleaseDC(win::HWND{}, dc);
  }
  g.aspect = aspect > 0 ? aspect : 1.0;
}
void tb_set_aspect(double aspect) {
  g.aspect = aspect;
}

// ---------------------------------------------------------------------------
// The edit layer object: it stands for every edited object in the
// presentation's list; the edited objects themselves live in the edit list.

int32_t tb_layer_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  DisplayList* list = &tb_window_state().edit_list;
  // An erased layer no longer draws or hits, but still hands back the invalid list it was given,
  // so that list is not dropped on the way.
  if (o->flags & DOBJ_ERASED) {
    if (code == DM_GIVE_INVALID) return a ? a->update : 0;
    return 0;
  }
  switch (code) {
    case DM_DRAW: {
      if (!a || !list->memory) return 0;
      // The marks go on in the composite pass, under the edited objects.
      if (a->selector & DOBJ_LAYER_4) tb_draw_grid(o->redraw_list, a->dc);
      if (!dml_lock(list)) return 0;
      const auto drawn = static_cast<uint16_t>(a->selector & o->flags & DOBJ_LAYERS);
      const int32_t answer = dobj_draw_layer(list, drawn, o->redraw_list, a->dc);
      // Collecting gathers from every layer of the edit list in each
      // surface's pass (groups keep what they gather as their redraw list),
      // so the objects of the layers drawn before this one would carry a
      // list past the end of the pass, when the update pool is freed.
      const auto done = static_cast<uint16_t>((drawn & -drawn) - 1) & DOBJ_LAYERS;
      // The mask holds the bits below the lowest layer drawn: for drawn = 12, 12 & -12 is 4, less
      // 1 is 3. Objects that also belong to a drawn layer keep their list.
      for (DisplayObject* m = dml_first(list); m && done; m = dml_next(m))
        if ((m->flags & done) && !(m->flags & drawn)) {
          m->redraw_list = 0;
          grp_forget_redraw_lists(m);
        }
      dml_unlock(list);
      return answer;
    }
    case DM_HIT:
    case DM_HIT_HANDLES: {
      if (!a || !dml_lock(list)) return 0;
      int32_t answer = 0;
      // Walks from the back of the list, the reverse of the other walks here, and stops at the
      // first hit; the id is then that of the edited object, not of the layer.
      for (DisplayObject* m = dml_last(list); m && !answer; m = dml_prev(m)) {
        if ((m->flags & a->selector) != a->selector) continue;
        answer = dobj_send(m, code, a);
        if (answer) a->id = m->id;
      }
      dml_unlock(list);
      return answer;
    }
    case DM_DRAW_HANDLES:
      if (a && list->memory) dobj_draw_selection(list, a->dc);
      return 0;
    case DM_REDRAW:
    case DM_INVALIDATE:
    case DM_DRAW_OUTLINE:
      return 0;
    case DM_GIVE_INVALID: {
      UpdateList given = a ? a->update : 0;
      const UpdateList own = o->invalid_list;
      // Cleared as the list is taken over, or the same area would be joined in again the next
      // time.
      o->invalid_list = 0;
      given = rl_join(given, own);
      if (!list->memory) return given;
      // The layer keeps a copy because the list itself travels on through the edited objects and
      // back to the caller.
      o->redraw_list = rl_join(o->redraw_list, rl_copy(given));
      return dobj_collect_invalid(list, DOBJ_LAYERS, given, a ? a->dc : win::HDC{});
    }
    case DM_SAVE_BOUNDS:
    case DM_FONTS_CHANGED: {
      if (!dml_lock(list)) return 0;
      for (DisplayObject* m = dml_first(list); m; m = dml_next(m)) {
        if ((m->flags & 0x11) != 0x11) continue;
        if (code == DM_FONTS_CHANGED) dobj_send(m, DM_REDRAW, nullptr);
        dobj_send(m, code, a);
      }
      dml_unlock(list);
      return 0;
    }
    case DM_FORWARD:
    case DM_TEST: {
      // The layer's own answer wins; only when it is 0 are the objects asked, up to the first that
      // answers.
      const int32_t own = dobj_default_message(o, code, a);
      if (own || !dml_lock(list)) return own;
      int32_t answer = 0;
      for (DisplayObject* m = dml_first(list); m && !answer; m = dml_next(m)) answer = dobj_send(m, code, a);
      dml_unlock(list);
      return answer ? 1 : 0;
    }
    default:
      return dobj_default_message(o, code, a);
  }
}

bool tb_is_layer_object(const DisplayObject* o) {
  return o && o->message == tb_layer_message;
}

// ---------------------------------------------------------------------------
// The icon area: shows the edited icon; a double click selects everything.

int tb_icon_area_tool(ToolEvent* e, int kind) {
  TbWindowState& w = tb_window_state();
  switch (kind) {
    case TK_PAINT:
      if (w.toolbox && w.icon && e->dc) map_draw_icon_symbol(e->dc, w.icon, 0, -1 + 12, 2 + 16, 0);
      return 0;
    case TK_SELECT:
      // Refusing selection keeps the drawing tool in use while the icon area still receives its
      // clicks.
      return 1;
    case TK_CLICK:
      if (e->control && nd_is_response(w.icon) &&
          (inside(kBranchMarks[0], e->x, e->y) || inside(kBranchMarks[1], e->x, e->y)))
        tb_cycle_branch_marker(w.icon);
      return 0;
    case TK_DOUBLE_CLICK:
      if (nd_icon_type(w.icon) == 4) {
        wind_open(104, w.icon, nullptr);
      } else if (inside(kResponseMark, e->x, e->y) && nd_is_response(w.icon)) {
        tb_open_response_properties(w.icon, e->control != 0);
      } else if (tb_active_text()) {
        tb_select_all_text();
      } else {
        // The pointer is chosen first, so the previous tool has been asked to let go before the
        // objects are selected.
        tb_select_tool(TB_POINTER);
        tb_select_list(&w.edit_list, 1);
      }
      return 0;
    default:
      return tb_default_tool(e, kind);
  }
}

// ---------------------------------------------------------------------------
// The edited window's messages as tool messages.

int tb_mouse_down(win::HWND window, ToolEvent* e, int double_click) {
  tt_hide();
  const int captured = tb_send_tool_message(window, e, double_click ? TK_DOUBLE_PRESS : TK_PRESS);
  // With the capture, moves and the release reach this window even when the mouse leaves it. A
  // tool asks for it by answering nonzero.
  if (captured) win::SetCapture(window);
  return captured ? 1 : 0;
}

int tb_mouse_move(win::HWND window, ToolEvent* e) {
  tb_track_tooltip(window, e);
  return tb_send_tool_message(window, e, TK_MOVE);
}

int tb_mouse_up(win::HWND window, ToolEvent* e) {
  tt_hide();
  // Cleared before the call, or buttons still noted in the event would look like the tool's
  // request to keep the capture.
  e->buttons = 0;
  win::ReleaseCapture();
  const int answer = tb_send_tool_message(window, e, TK_RELEASE);
  if (e->buttons) win::SetCapture(window);
  return answer;
}

int tb_key(win::HWND window, const TbKeyRecord& key) {
  ToolEvent e{};
  // The test looks at the low 16 bits only, while the event keeps the modifier bits that
  // tb_edit_key needs. Keys that are not control keys come through as characters of kind 2.
  if (key.kind == 1 && key_is_control(static_cast<uint32_t>(key.code) & 0xFFFF)) {
    e.key = key.code;
    return tb_send_tool_message(window, &e, TK_KEY);
  }
  if (key.kind == 2 && tb_window_state().toolbox) {
    e.key = key.code;
    return tb_send_tool_message(window, &e, TK_CHAR);
  }
  return 0;
}

int tb_ime_text(win::HWND window, ToolEvent* e) {
  return tb_editing() ? tb_send_tool_message(window, e, TK_COMPOSITION) : 0;
}

int tb_tool_notice(win::HWND window, ToolEvent* e) {
  return tb_editing() ? tb_send_tool_message(window, e, TK_NOTICE) : 0;
}

int tb_window_activated(win::HWND window, int active) {
  TbWindowState& w = tb_window_state();
  // tb_destroy_toolbox sets closing while it destroys the window, so an activation change caused
  // by that never reaches a tool.
  if (!w.toolbox || w.closing) return 0;
  tb_hide_palettes(active);
  ToolEvent e{};
  e.key = active;
  return tb_send_tool_message(window, &e, TK_ACTIVATE);
}

void tb_track_tooltip(win::HWND window, const ToolEvent* e) {
  TbWindowState& w = tb_window_state();
  if (!w.toolbox || window != w.toolbox) return;
  const int hit = tb_hit_button(win::POINT{e->x, e->y});
  // The gaps between buttons and the icon area, whose tooltip is -1, count as plain mouse
  // movement.
  if (hit < 0 || kTools[hit].tooltip < 0) {
    tt_mouse_moved(window, e->x, e->y);
    return;
  }
  char text[64] = {};
  // The pointer's row, for example, loads string 8064 + 37 = 8101.
  str_load_resource(text, sizeof text, TB_TOOLTIP_BASE + kTools[hit].tooltip, 0);
  tt_track_region(window, kTools[hit].button, e->x, e->y, 0, 0, text, false);
}
