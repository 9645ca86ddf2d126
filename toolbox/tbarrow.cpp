// The pointer tool (see tbarrow.h).
#include "toolbox/tbarrow.h"

#include <algorithm>
#include <cstdlib>

#include "display/curs.h"
#include "display/gfxutil.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "frame/rect.h"
#include "shell/cmddisp.h"
#include "shell/wind_a.h"
#include "toolbox/pending.h"
#include "toolbox/tbclip.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbgrid.h"
#include "toolbox/tbwind.h"

namespace {

// Turns tool events into selecting, moving, resizing and marquee selection over the presentation's
// list and the edit list. tb_pointer_tool takes the events and keeps its progress in this shared
// state, whose mode is 0 when idle, 1 after a press on a selected object, 2 while dragging and 3
// while a marquee is open. The first move in mode 1 saves the undo bounds and starts the drag; the
// release finishes the mode and ends the undo step. Each object's start rectangle is kept by id,
// in one map per list.
TbPointerState g{};

constexpr int kPresentation = 0;
constexpr int kModesPaletteCommand = 574;
constexpr int16_t kPointerSymbol = 10;

DisplayList* edit_list() {
  return &tb_window_state().edit_list;
}

bool selected_live(const DisplayObject* o) {
  return (o->flags & TB_SELECTED_LIVE) == TB_SELECTED_LIVE;
}

// Returns the object's answer to a message. Without arguments it sends a cleared set, so that the
// object's function isn't handed a null pointer.
int32_t ask(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  DisplayMessageArgs own;
  if (!a) {
    dobj_clear_args(&own);
    a = &own;
  }
  return dobj_send(o, code, a);
}

// Inverse drawing makes a second drawing of the same outline remove the first, which is how
// tb_drag_object erases the previous one.
ShapeStyle feedback_style() {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = GFX_MODE_INVERSE;
  s.fill_on = 0;
  s.line_on = 1;
  s.pen_width = 1;
  s.pen_height = 1;
  s.line_color = 0xFFFFFF;
  for (int i = 0; i < 8; ++i) s.line_pattern[i] = GFX_PATTERN_SOLID[i];
  return s;
}

// Hit-tests a list among the objects whose flags hold the mask; the
// object's id in *id.
int hit_list(DisplayList* list, int x, int y, uint16_t mask, win::HDC dc, uint32_t* id) {
  *id = 0;
  if (!list->memory) return 0;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = x;
  a.y = y;
  a.selector = static_cast<int16_t>(mask);
  a.dc = dc;
  const int answer = dobj_hit_test(list, &a);
  if (answer) *id = a.id;
  return answer;
}

// Runs fn while the list is locked and tells whether the object was found. An id of 0, a list
// without memory and a failed lock give false, and fn doesn't run.
template <class Fn>
bool with_object(DisplayList* list, uint32_t id, Fn fn) {
  if (!id || !list->memory || !dml_lock(list)) return false;
  DisplayObject* o = dml_find(list, id);
  if (o) fn(o);
  dml_unlock(list);
  return o != nullptr;
}

void only_selection(DisplayList* list, uint32_t id) {
  tb_deselect_all();
  with_object(list, id, [](DisplayObject* o) { tb_select_object(o, 1); });
}

void cancel_delay() {
  if (g.delay_armed) tb_cancel_delay();
  g.delay_armed = false;
}

void arm(int32_t ms) {
  tb_arm_delay(ms);
  g.delay_armed = true;
}

// Prepares a drag without starting it: mode 1 waits for a move, a release or the delay. The hit is
// tested again among the selected objects only, and its code decides later between moving and
// resizing. The raw point serves the test, while x and y become the drag's origin.
int pending_drag(DisplayList* list, int x, int y, int raw_x, int raw_y, win::HDC dc) {
  g.press = g.last_drag = win::POINT{x, y};
  uint32_t id = 0;
  g.hit = static_cast<int16_t>(hit_list(list, raw_x, raw_y, TB_SELECTED_LIVE, dc, &id));
  if (id) {
    g.mode = 1;
    arm(TB_HOLD_DELAY);
  }
  return 1;
}

// The press on empty space.
int press_empty(int raw_x, int raw_y, win::HWND window, const ToolEvent* e) {
  // Shift keeps the selection, so that the marquee adds to it.
  if (!e->shift) tb_deselect_all();
  if (!tb_editor_current()) return 0;
  scr_update();
  // Kept in scene coordinates, because the release compares the marquee with object bounds; only
  // the animated frame needs window coordinates.
  g.press = win::POINT{raw_x, raw_y};
  win::POINT p{raw_x, raw_y};
  scr_scene_to_window(&p);
  g.marquee = marq_create_animated(window, p.x, p.y, p.x, p.y);
  if (!g.marquee) return 0;
  g.mode = 3;
  return 1;
}

bool entry_of(TbDragEntries* entries, uint32_t id, TbDragEntry** out) {
  auto it = entries->find(id);
  if (it == entries->end()) return false;
  *out = &it->second;
  return true;
}

// The outline of an object drawn at the rectangle its saved rectangle maps
// to, when the start rectangle is mapped onto `to`.
void draw_outline(DisplayObject* o, DisplayMessageArgs* a, const win::RECT& from, const win::RECT& to,
                  int hit, win::POINT point) {
  // A copy, so that the caller's arguments stay unchanged for the objects that follow.
  DisplayMessageArgs q = *a;
  ask(o, DM_GET_SAVED_BOUNDS, &q);
  win::RECT r = q.rect;
  rect_map(&r, &from, &to, 0);
  q.rect = r;
  q.selector = static_cast<int16_t>(hit);
  q.x = point.x;
  q.y = point.y;
  dobj_send(o, DM_DRAW_OUTLINE, &q);
}

// True for the corners 1, 3, 5 and 7 and for codes outside 1 to 8. The edge handles change one
// dimension only, so they skip the constraint.
bool is_corner_or_own(int e) {
  return e != 2 && e != 4 && e != 6 && e != 8;
}

}  // namespace

TbPointerState& tb_pointer_state() {
  return g;
}

// Drops what is in progress without finishing it: the delay and the marquee go, but no bounds are
// set and no undo step is ended.
void tb_pointer_reset() {
  cancel_delay();
  if (g.marquee) marq_destroy_animated(g.marquee);
  g.mode = 0;
  g.hit = 0;
  g.marquee = nullptr;
  g.outline = false;
  g.feedback = 0;
  g.shift_held = false;
  g.entries[0].clear();
  g.entries[1].clear();
}

win::RECT tb_object_rect(DisplayObject* o) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(o, DM_GET_BOUNDS_TOO, &a);
  return a.rect;
}

// An object is above when the walk meets the layer first. The layer's own id gives 1 too, as
// layer_seen is set before the comparison; an id that isn't in the list gives 0.
int tb_is_above_layer(uint32_t id, uint32_t layer_id, DisplayList* list) {
  if (!dml_lock(list)) return 0;
  bool layer_seen = false, above = false;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (o->id == layer_id) layer_seen = true;
    if (o->id == id) {
      above = layer_seen;
      break;
    }
  }
  dml_unlock(list);
  return above ? 1 : 0;
}

int tb_is_selected(uint32_t id, DisplayList* list) {
  int selected = 0;
  with_object(list, id, [&](DisplayObject* o) { selected = o->flags & DOBJ_SELECTED ? 1 : 0; });
  return selected;
}

// Returns whether the object ends up selected, which decides if a drag may follow. Shift toggles
// only on a hit of -1, so a shift press on a handle keeps the selection and can begin a
// constrained resize. Without shift, pressing a selected object keeps the whole selection, so that
// several objects can be dragged together.
int tb_press_select(DisplayObject* o, int hit, int shift) {
  if (shift) {
    if (hit == -1) tb_select_object(o, (o->flags & DOBJ_SELECTED) ? 0 : 1);
  } else if (!(o->flags & DOBJ_SELECTED)) {
    tb_deselect_all();
    tb_select_object(o, 1);
  }
  return (o->flags & DOBJ_SELECTED) ? 1 : 0;
}

int tb_pointer_press(int raw_x, int raw_y, int x, int y, win::HWND window, const ToolEvent* e) {
  DisplayList* shown = scr_list();
  uint32_t id = 0;
  const int hit = hit_list(shown, raw_x, raw_y, DOBJ_VISIBLE, e->dc, &id);
  g.hit = static_cast<int16_t>(hit);
  tb_tool_state().last_hit = g.hit;
  bool layer = false;
  with_object(shown, id, [&](DisplayObject* o) { layer = tb_is_layer_object(o); });
  if (id && layer) {
    uint32_t target = 0;
    const int inner = hit_list(edit_list(), raw_x, raw_y, DOBJ_VISIBLE, e->dc, &target);
    if (inner == 13) return 1;
    int selected = 0;
    with_object(edit_list(), target,
                [&](DisplayObject* o) { selected = tb_press_select(o, inner, e->shift); });
    if (!selected) return 1;
    return pending_drag(edit_list(), x, y, raw_x, raw_y, e->dc);
  }
  if (id) {
    bool empty = false;
    int selected = 0;
    with_object(shown, id, [&](DisplayObject* o) {
      // In the editor, an unselected object that isn't editable counts as empty space, so a
      // marquee can start on top of it. Holding control turns this off.
      if (tb_editor_current() && !e->control && !(o->flags & DOBJ_SELECTED) &&
          ask(o, DM_EDITABLE, nullptr) == 0) {
        empty = true;
        return;
      }
      selected = tb_press_select(o, hit, e->shift);
    });
    if (!empty) return selected ? pending_drag(shown, x, y, raw_x, raw_y, e->dc) : 1;
  }
  return press_empty(raw_x, raw_y, window, e);
}

// Runs when a press ends without a drag: a plain click on one of several selected objects in the
// edit list leaves only that one selected. This waits for the release because the press can't yet
// tell a click from a drag.
void tb_pointer_release_click(int x, int y, int shift) {
  if (shift) return;
  uint32_t id = 0;
  if (hit_list(edit_list(), x, y, TB_SELECTED_LIVE, win::HDC{}, &id) && id) only_selection(edit_list(), id);
}

void tb_start_drag_undo() {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = reinterpret_cast<void*>(&tb_undo_recorder);
  a.selector = g.hit;
  a.x = g.current.x;
  a.y = g.current.y;
  dobj_broadcast(scr_list(), TB_SELECTED_LIVE, DM_SAVE_BOUNDS, &a);
  // Entries left from an earlier drag would make objects jump back to their old start rectangles.
  g.entries[0].clear();
  g.entries[1].clear();
}

// (a, b) is the pointer, (c, d) the press point and e the hit code: 13 or -1 moves the object
// whole, 1 to 8 resize it from a handle, and 0 keeps its rectangle. Step 0 begins the feedback, 1
// continues it and 2 ends it by setting the real bounds.
void tb_drag_object(TbDragEntries* entries, DisplayObject* o, DisplayMessageArgs* args, int a, int b, int c,
                    int d, int e, int shift, int outline, int step) {
  if (!selected_live(o)) return;
  TbDragEntry* entry = nullptr;
  const bool first = !entry_of(entries, o->id, &entry);
  const win::RECT R = tb_object_rect(o);
  // Every step starts again from the first rectangle, so snapping and rounding don't add up over a
  // drag.
  const win::RECT O = first ? R : entry->start;
  const win::RECT P = !first && entry->has_last ? entry->last : O;
  const win::POINT previous = !first && entry->has_last ? entry->point : win::POINT{a, b};
  win::RECT N = O;
  if (e == 13 || e == -1) {
    if (shift) {
      const win::POINT p = tb_constrain_point(&N, win::POINT{c, d}, win::POINT{a, b}, 2);
      a = p.x;
      b = p.y;
    }
    // Pressed at (15, 15) with the pointer now at (40, 20), the rectangle shifts by (25, 5).
    win::OffsetRect(&N, a - c, b - d);
  } else if (e != 0) {
    if (e >= 1 && e <= 8) {
      // The handle's pixel: the right and bottom edges are exclusive, and the
      // one-pixel corrections below step back over them.
      win::POINT h = dobj_handle_point(&O, e);
      if (e >= 3 && e <= 5) h.x -= 1;
      if (e >= 5 && e <= 7) h.y -= 1;
      if (e == 2 || e == 6) h.x = 0;
      if (e == 4 || e == 8) h.y = 0;
      tb_snap_point(&h);
      // Swaps the press point for the snapped handle, so the handle keeps its place under the
      // pointer's travel: a handle at 100, a press at 103 and a pointer at 123 give 123 + 100 -
      // 103 = 120.
      a += h.x - c;
      b += h.y - d;
      c = h.x;
      d = h.y;
    }
    DisplayMessageArgs q = *args;
    // A shape drawn without a line resizes as one with the thinnest pen.
    const int w = std::max(1, static_cast<int>(ask(o, DM_PEN_WIDTH, &q)));
    const bool no_margin = w == 1 || ask(o, DM_NO_PEN_MARGIN, &q);
    // These inset the fixed point. Width 1, or a pen without a margin, gives s = 1 and m = 0;
    // width 6 with a margin gives s = 0 and m = 3.
    const int s = no_margin ? 1 : 0, m = no_margin ? 0 : w / 2;
    win::POINT F{c, d};
    q = *args;
    q.selector = static_cast<int16_t>(e);
    if (ask(o, DM_ANCHORED_OPPOSITE, &q)) {
      if (e >= 1 && e <= 8) {
        // The fixed point lies opposite the handle. Codes 1, 7 and 8 pull the left side, so the
        // right one stays: a right edge of 100 with s = 1 and m = 0 gives F.x = 99.
        F.x = (e == 1 || e == 7 || e == 8) ? O.right - s - m : O.left + m;
        F.y = (e <= 3) ? O.bottom - s - m : O.top + m;
      }
    } else {
      // An answer of 0 means that the fixed point is taken from the arguments the object was
      // given.
      F = win::POINT{q.x, q.y};
    }
    // Top and bottom handles keep the width, so x goes back to the right edge whatever the pointer
    // did; 4 and 8 keep the height in the same way.
    if (e == 2 || e == 6) a = O.right - m;
    if (e == 4 || e == 8) b = O.bottom - m;
    if (is_corner_or_own(e) && (shift || ask(o, DM_CONSTRAINED_RESIZE, nullptr))) {
      const win::POINT p = tb_constrain_point(&O, F, win::POINT{a, b}, ask(o, DM_CONSTRAINT_MODE, nullptr));
      a = (e == 1 || e == 7) ? p.x - m : p.x + m;
      b = (e == 1 || e == 3) ? p.y - m : p.y + m;
    }
    if (e == 1 || e == 7 || e == 8) a -= 1;
    if (e == 1 || e == 2 || e == 3) b -= 1;
    if (e == 3) a += 1;
    // Gives back the pixel taken from h.x: a right edge of 100 makes it 99, and if neither
    // snapping nor the pointer moves it, a returns to 100.
    if (e == 4 || e == 5) a += 1;
    if (e == 5 || e == 6 || e == 7) b += 1;
    if (ask(o, DM_SHAPED_RESIZE, nullptr)) {
      // tb_drag_rect isn't passed the fixed point, so the anchor has to be set first.
      tb_set_anchor(F.x, F.y, w);
      N = tb_drag_rect(a, b, w, e);
    } else {
      rect_from_points(F.x, F.y, a, b, &N);
    }
  }
  if (outline) {
    // Step 0 has no earlier outline to erase, and step 2 must leave none behind.
    if (step != 0) draw_outline(o, args, O, P, e, previous);
    if (step != 2) draw_outline(o, args, O, N, e, win::POINT{a, b});
  }
  if (!outline || step == 2) {
    dobj_send(o, DM_INVALIDATE, nullptr);
    DisplayMessageArgs q = *args;
    q.rect = N;
    q.selector = static_cast<int16_t>(e);
    q.x = a;
    q.y = b;
    dobj_send(o, DM_SET_BOUNDS, &q);
    dobj_send(o, DM_INVALIDATE, nullptr);
  }
  const uint32_t id = o->id;  // copied out of the packed object for the map
  TbDragEntry& kept = (*entries)[id];
  if (first) kept.start = O;
  // The next step erases the outline by drawing it again from these values, so they must match
  // what was drawn.
  kept.last = N;
  kept.point = win::POINT{a, b};
  kept.has_last = true;
}

int tb_drag_step(int x, int y, int step, win::HDC dc) {
  // Only step 1 may be skipped for an unmoved pointer; 0 and 2 have to begin or end the feedback
  // even on the same point.
  if (x == g.last_drag.x && y == g.last_drag.y && step == 1) return 0;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = dc;
  ShapeStyle style = feedback_style();
  if (g.outline) a.pointer = &style;
  DisplayList* lists[2] = {scr_list(), edit_list()};
  for (int i = 0; i < 2; ++i) {
    DisplayList* list = lists[i];
    if (!list->memory || !dml_lock(list)) continue;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
      if (i == kPresentation && tb_is_layer_object(o)) continue;
      tb_drag_object(&g.entries[i], o, &a, x, y, g.press.x, g.press.y, g.hit, g.shift_held, g.outline, step);
    }
    dml_unlock(list);
  }
  g.last_drag = win::POINT{x, y};
  // Armed again at each outline step, so it runs out only when the pointer rests; TK_DELAY then
  // sets the bounds.
  if (step != 2 && g.outline) arm(TB_REST_DELAY);
  return 1;
}

void tb_marquee_select(DisplayList* list, const win::RECT* r, int all) {
  if (!list->memory || !dml_lock(list)) return;
  const uint32_t layer = tb_window_state().layer_id;
  bool layer_seen = false;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (o->id == layer) layer_seen = true;
    if (!(o->flags & DOBJ_VISIBLE) || tb_is_layer_object(o)) continue;
    // Without all, objects listed before the layer are passed over. The release passes the control
    // key here for the presentation's list and 1 for the edit list.
    if (!all && !layer_seen) continue;
    const win::RECT b = tb_object_rect(o);
    if (b.left >= r->left && b.top >= r->top && b.right <= r->right && b.bottom <= r->bottom)
      tb_select_object(o, 1);
  }
  dml_unlock(list);
}

void tb_drag_done(DisplayList* list) {
  dobj_broadcast(list, TB_SELECTED_LIVE, DM_BOUNDS_CHANGED, nullptr);
}

void tb_pointer_double_click(int raw_x, int raw_y, int alt_or_control) {
  DisplayList* shown = scr_list();
  uint32_t id = 0;
  if (!hit_list(shown, raw_x, raw_y, DOBJ_VISIBLE, win::HDC{}, &id) || !id) return;
  bool layer = false;
  uint32_t icon = 0;
  // The owner's icon is copied out under the lock, so the dialogs below open with the list
  // unlocked.
  with_object(shown, id, [&](DisplayObject* o) {
    layer = tb_is_layer_object(o);
    EngineOwnerBlock owner{};
    if (!layer && sim_owner_block(o, &owner)) icon = owner.icon;
  });
  if (layer) icon = tb_window_state().icon;
  if (alt_or_control) {
    if (!icon) return;
    if (const int kind = wind_properties_dialog_for_icon(icon)) wind_open(kind, icon, nullptr);
    return;
  }
  if (!layer) {
    sim_open_object_icon(id);
    return;
  }
  uint32_t target = 0;
  if (!hit_list(edit_list(), raw_x, raw_y, DOBJ_VISIBLE, win::HDC{}, &target)) return;
  with_object(edit_list(), target, [&](DisplayObject* o) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.x = raw_x;
    a.y = raw_y;
    a.selector = 1;
    dobj_send(o, DM_ACTIVATE, &a);
  });
}

int tb_pointer_tool(ToolEvent* e, int kind) {
  TbWindowState& w = tb_window_state();
  switch (kind) {
    case TK_PAINT:
      if (e->dc) tb_draw_tool_symbol(e->dc, tb_tool_table()[TB_POINTER].button, kPointerSymbol);
      return tb_default_tool(e, kind);
    case TK_CLICK:
      return 1;
    case TK_DOUBLE_CLICK:
      if (tb_tool_state().current == TB_POINTER && !w.locked) cmd_dispatch(kModesPaletteCommand);
      return 1;
    case TK_SELECT:
      return 0;
    case TK_PRESS:
      // The next paste lands where the author last pressed (the snapped
      // point), unless the pointer only took over another tool's press.
      if (tb_tool_state().drag_state != 2) tb_set_paste_point(win::POINT{e->x, e->y});
      g.shift_held = e->shift != 0;
      return tb_pointer_press(e->raw_x, e->raw_y, e->x, e->y, e->window, e);
    case TK_DOUBLE_PRESS:
      if (g.mode == 0)
        tb_pointer_double_click(e->raw_x, e->raw_y, e->control || win::GetKeyState(win::VK_MENU) < 0);
      return tb_default_tool(e, kind);
    case TK_MOVE:
      g.current = win::POINT{e->x, e->y};
      g.shift_held = e->shift != 0;
      switch (g.mode) {
        case 0:
          if (tb_editor_current()) tb_set_cursor_id(TB_ARROW_CURSOR);
          return 0;
        case 1:
          // A move before the hold delay runs out chooses outline feedback. Once the delay has
          // fired, delay_armed is false and the objects themselves follow the pointer.
          if (g.delay_armed) {
            g.outline = true;
            cancel_delay();
          }
          // Must come before the first step, which in live dragging already changes the bounds.
          tb_start_drag_undo();
          g.mode = 2;
          g.feedback = 1;
          tb_drag_step(e->x, e->y, 0, e->dc);
          return 0;
        case 2: {
          // After a rest feedback is 0, so this move begins a new outline and doesn't erase one
          // that is no longer there.
          const int step = g.feedback;
          g.feedback = 1;
          tb_drag_step(e->x, e->y, step, e->dc);
          return 0;
        }
        case 3: {
          win::POINT p{e->raw_x, e->raw_y};
          scr_scene_to_window(&p);
          marq_resize_animated(g.marquee, p.x, p.y);
          return 0;
        }
        default:
          return 0;
      }
    case TK_RELEASE: {
      cancel_delay();
      g.shift_held = e->shift != 0;
      const int mode = g.mode;
      switch (mode) {
        case 0:
          return 0;
        case 1:
          tb_pointer_release_click(e->x, e->y, e->shift);
          break;
        case 2:
          // With feedback 0 the bounds were already set when the pointer rested.
          if (g.feedback == 1) tb_drag_step(e->x, e->y, 2, e->dc);
          tb_drag_done(scr_list());
          break;
        case 3: {
          if (g.marquee) marq_destroy_animated(g.marquee);
          g.marquee = nullptr;
          win::RECT r{};
          // Both corners are raw scene points, and the marquee may have been pulled in any
          // direction.
          rect_from_points(g.press.x, g.press.y, e->raw_x, e->raw_y, &r);
          tb_marquee_select(scr_list(), &r, e->control);
          tb_marquee_select(edit_list(), &r, 1);
          break;
        }
        default:
          break;
      }
      g.mode = 0;
      g.outline = false;
      g.feedback = 0;
      tb_end_undo_step(1);
      return 1;
    }
    case TK_DELAY:
      g.delay_armed = false;
      if (g.mode == 1) {
        g.outline = false;
        curs_set_cursor(TB_LIVE_CURSOR);
        return 1;
      }
      if (g.mode == 2) {
        // The pointer rests: the outline goes and the objects take their bounds at the last drag
        // point, while the drag itself stays open in mode 2.
        tb_drag_step(g.last_drag.x, g.last_drag.y, 2, e->dc);
        scr_update();
        g.feedback = 0;
      }
      return 1;
    default:
      return tb_default_tool(e, kind);
  }
}
