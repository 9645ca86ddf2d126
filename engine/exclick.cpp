// Mouse tracking: the tracking modes, held highlights, drags and drops,
// the click variables and the click objects of the other buttons.
#include "engine/exclick.h"

#include <algorithm>

#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exbutton.h"
#include "engine/exdata.h"
#include "engine/exdecis.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exmenu.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "engine/smenu_w.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "media/olecont.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/title.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

constexpr IconAttrKey kMovableOption = 0x20306C0;
constexpr IconAttrKey kPositioning = 5;
constexpr int16_t kAreaTag = 16;
// Squared pixel distances, compared with >=. A move of (3, 4) gives 9 + 16 = 25 and starts a free
// drag; the release limit needs 26, so (5, 0) is not enough but (5, 1) is.
constexpr int32_t kFreeDragDistance2 = 25, kReleaseDistance2 = 26;

// State of the left button and of hovering. The mode says which fields count: the area fields
// belong to a held highlight, the function pointers to custom tracking and dialog drags.
struct Tracking {
  int32_t mode = EXTR_IDLE;
  uint32_t icon = 0;  // the object under the pointer, or pressed
  int16_t number = 0;
  win::POINT press{};
  uint32_t press_tick = 0;
  int double_click = 0;
  win::POINT last{};
  win::POINT drag_from{};  // the dragged object's top-left before the drag
  // A copy of the pressed object, kept because hovering overwrites icon and number once a press on
  // a fixed object has turned idle. Non-zero means that this object still gets DM_DRAGGED at the
  // release.
  uint32_t release_icon = 0;
  int16_t release_number = 0;
  // The held highlight.
  uint32_t matched = 0, highlight = 0;
  win::RECT area{};
  // True exactly while the area is drawn inverted during a highlight; ex_mouse_move inverts again
  // only when this changes.
  bool inside = false;
  // Modes 6 and 7.
  ExTrackFn move_fn = nullptr, release_fn = nullptr;
  ExDragEndFn end_fn = nullptr;
  intptr_t end_data = 0;
  ExReleaseFn release_cb = nullptr;
  intptr_t cb_value = 0, cb_value2 = 0;
};
Tracking g_t;

// One press of the right or middle button. The pressed flag means the object accepted the down
// message and is still owed the matching up message; capturing counts as a use of the mouse
// capture.
struct ClickObject {
  bool pressed = false;
  uint32_t icon = 0;
  int16_t number = 0;
  int32_t down, up;
  bool capturing = false;
};
ClickObject g_right{false, 0, 0, DM_RIGHT_DOWN, DM_RIGHT_UP, false};
ClickObject g_middle{false, 0, 0, DM_MIDDLE_DOWN, DM_MIDDLE_UP, false};

win::HWND window() {
  return scr_window();
}

void capture() {
  if (window()) win::SetCapture(window());
}

// The left button's tracking and both click objects share one capture, so it goes only when none
// of them needs it. Callers clear their own mode or flag first, otherwise the capture would stay.
void release_capture() {
  if (g_t.mode == EXTR_IDLE && !g_right.capturing && !g_middle.capturing) win::ReleaseCapture();
}

// Sends a mouse message to an object and returns its answer. A missing object answers 0, the same
// as one that refuses, so callers need no check of their own. The object list stays locked until
// the send is over.
int32_t send_point(uint32_t icon, int16_t number, int32_t code, int32_t x, int32_t y, int flag = 0) {
  if (!icon) return 0;
  DisplayObject* o = ex_find_object(icon, number);
  if (!o) return 0;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = x;
  a.y = y;
  a.selector = static_cast<int16_t>(flag);
  const int32_t answer = dobj_send(o, code, &a);
  ex_unlock_objects();
  return answer;
}

// Sets a system variable to the icon's title, or to an empty string for icon 0. A name that is not
// a known variable is ignored.
void set_title_variable(const char* name, uint32_t icon) {
  const int number = sysvar_lookup(name);
  if (number <= 0) return;
  char title[256] = "";
  if (icon) title_get(icon, title, sizeof title);
  ex_set_variable_string(0, number, 0, title);
}

// Inverting the same rectangle a second time restores the pixels, so each highlight needs an even
// number of calls by its end.
void invert(const win::RECT& r) {
  if (!window()) return;
  win::HDC dc = win::GetDC(window());
  if (!dc) return;
  win::InvertRect(dc, &r);
  win::ReleaseDC(window(), dc);
}

// Squares and sum are taken in 64 bits and capped at INT32_MAX, so a very long distance cannot
// wrap round to a small one.
int32_t distance2(win::POINT a, win::POINT b) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<int32_t>(std::min<int64_t>(dx * dx + dy * dy, INT32_MAX));
}

void record_matched_object(uint32_t response, uint32_t icon) {
  const uint32_t interaction = nd_parent(response);
  if (!interaction) return;
  ex_rec_set_matched_object(interaction, static_cast<int32_t>(icon));
  ex_notify_trigger(1, SV_OBJECT_MATCHED);
}

// For a hot object response the object is recorded before the response is matched, so the variable
// already names it when the match takes effect.
void match(uint32_t response, uint32_t object_icon) {
  if (ex_response_type(response) == ANS_HOT_OBJECT) record_matched_object(response, object_icon);
  ex_match_response(response, 1);
}

win::POINT centre_of(uint32_t icon, int16_t number) {
  win::POINT p{};
  ex_object_position(icon, number, &p);
  return p;
}

// Reads g_t.icon, so it must run before another object is put there.
void end_drag_common() {
  ex_end_constrained();
  ex_buttons_drag_class(g_t.icon, 0);
}

// The presentation window keeps where a freely dragged object now stands
// (and can move it back).
void refresh_stored_position(uint32_t icon, int16_t number) {
  // The lookup holds the list locked only when it found the object.
  if (DisplayObject* o = ex_find_object(icon, number)) {
    sim_track_move(o);
    ex_unlock_objects();
  }
}

// Reads four signed 16-bit numbers, low byte first, as two corners in either order: (200, 50) and
// (100, 80) become left 100, top 50, right 200, bottom 80. A block shorter than 8 bytes gives
// false and leaves the output alone.
bool read_rect16(uint32_t icon, int16_t tag, win::RECT* out) {
  uint8_t b[8];
  if (nd_get_len(icon, tag) < 8 || nd_get_block(icon, tag, b, 8) != 8) return false;
  auto at = [&](int i) { return static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8); };
  *out = {std::min(at(0), at(2)), std::min(at(1), at(3)), std::max(at(0), at(2)), std::max(at(1), at(3))};
  return true;
}

// A path to drag along: two points at least.
bool read_path_of(uint32_t icon, MotionPath* c) {
  // On true the caller owns the curve and must free it or hand it on; a path that is too short is
  // freed here.
  if (!ex_stored_path(icon, c)) return false;
  if (c->count >= 2) return true;
  curve_free(c);
  return false;
}

// The drop of a dragged movable object.
void finish_drag(int32_t x, int32_t y) {
  const uint32_t icon = g_t.icon;
  const int16_t number = g_t.number;
  const win::POINT before = g_t.drag_from;
  end_drag_common();
  // The constraint has already ended at this point, so a pause leaves the object where it was
  // dropped, with no message and no judging.
  if (ex_is_paused()) return;
  win::RECT now{};
  if (!ex_object_rect(icon, number, &now)) return;
  // The stored position and ObjectMoved change only when the top-left corner did. A drop on the
  // same spot is still reported to the object and judged.
  if (now.left != before.x || now.top != before.y) {
    set_title_variable("ObjectMoved", icon);
    ExPositionRecord p{};
    if (ex_get_positioning(icon, number, &p, nullptr)) ex_set_positioning(icon, number, &p, 0);
  }
  send_point(icon, number, DM_DRAGGED, x, y);
  JudgeEvent e;
  e.kind = 4;
  // The drop is judged by the object's centre, not by the pointer, which may have held the object
  // near an edge.
  const win::POINT c = centre_of(icon, number);
  e.x = e.drop_x = c.x;
  e.y = e.drop_y = c.y;
  e.object_icon = icon;
  e.object_number = number;
  uint32_t out[2] = {};
  // The object is recorded here whatever the type of the response, unlike in match().
  if (ex_judge(&e, out) && out[0]) {
    record_matched_object(out[0], icon);
    ex_match_response(out[0], 1);
  }
}

void click_press(ClickObject* c, int32_t x, int32_t y, int double_click) {
  // A press whose release never arrived is closed first, so the earlier object gets its up message
  // before any new down message goes out.
  if (c->pressed) {
    send_point(c->icon, c->number, c->up, x, y);
    c->pressed = false;
  }
  uint32_t icon = 0;
  int number = 0;
  if (!ex_hit_test(x, y, 0, &icon, &number)) return;
  // Only an object that answers non-zero takes the press. Otherwise nothing is captured and the
  // later release sends nothing.
  if (send_point(icon, static_cast<int16_t>(number), c->down, x, y, double_click) != 0) {
    c->pressed = true;
    c->icon = icon;
    c->number = static_cast<int16_t>(number);
    c->capturing = true;
    capture();
  }
}

void click_release(ClickObject* c, int32_t x, int32_t y) {
  // Cleared before release_capture(), which would otherwise still count this button as a user of
  // the capture.
  c->capturing = false;
  release_capture();
  // The up message goes to the object that took the press, wherever the pointer is now.
  if (c->pressed) send_point(c->icon, c->number, c->up, x, y);
  c->pressed = false;
}

}  // namespace

void ex_reset_tracking() {
  g_t = Tracking{};
  // The click objects are reset by their flags alone, because the same structs hold the message
  // codes for each button.
  g_right.pressed = g_right.capturing = false;
  g_middle.pressed = g_middle.capturing = false;
}

// Idle does not prove that the button is up: a press on a fixed object turns idle once the pointer
// has moved far enough.
int ex_mouse_idle() {
  return g_t.mode == EXTR_IDLE ? 1 : 0;
}
int ex_tracking_mode() {
  return g_t.mode;
}
// A press that may still become a free drag does not count until it passes the distance limit;
// custom tracking does not count either.
int ex_drag_in_progress() {
  return g_t.mode == EXTR_DRAG || g_t.mode == EXTR_FREE_DRAG || g_t.mode == EXTR_DIALOG ? 1 : 0;
}

// Any output may be null. Point and tick belong to the last press, but the object follows the
// pointer as soon as hovering resumes. The result tells whether that press was a double click.
int ex_last_press(win::POINT* point, uint32_t* tick, uint32_t* icon, int16_t* number) {
  if (point) *point = g_t.press;
  if (tick) *tick = g_t.press_tick;
  if (icon) *icon = g_t.icon;
  if (number) *number = g_t.number;
  return g_t.double_click;
}

// Each new press drops the callback, so it has to be set after the press began, for instance while
// the object handles DM_ACTIVATE. It runs once, after the object's DM_MOUSE_UP.
void ex_set_release_callback(ExReleaseFn fn, intptr_t value, intptr_t value2) {
  g_t.release_cb = fn;
  g_t.cb_value = value;
  g_t.cb_value2 = value2;
}

// The release function is called only when a move function was given as well.
void ex_start_custom_tracking(ExTrackFn move, ExTrackFn release) {
  capture();
  g_t.mode = EXTR_CUSTOM;
  g_t.move_fn = move;
  g_t.release_fn = release;
}

void ex_end_custom_tracking() {
  if (g_t.mode != EXTR_CUSTOM) return;
  g_t.move_fn = g_t.release_fn = nullptr;
  // The mode goes idle before release_capture(), which checks it.
  g_t.mode = EXTR_IDLE;
  release_capture();
}

// Moves go to ex_drag_constrained(), but no constraint is set here. The end function runs once at
// the release, after the constraint has ended.
void ex_start_dialog_drag(int32_t x, int32_t y, ExDragEndFn end, intptr_t data) {
  capture();
  g_t.mode = EXTR_DIALOG;
  g_t.press = {x, y};
  g_t.icon = 0;
  g_t.number = 0;
  g_t.end_fn = end;
  g_t.end_data = data;
}

void ex_begin_drag(uint32_t icon, int16_t number, intptr_t value, ExDragEndFn fn) {
  ex_start_dialog_drag(g_t.last.x, g_t.last.y, fn, value);
  // Set after the call above, which clears both; end_drag_common() needs the icon to put the
  // buttons back in their class.
  g_t.icon = icon;
  g_t.number = number;
  ex_buttons_drag_class(icon, 1);
}

uint32_t ex_hit_object(win::POINT point, uint32_t* icon, int16_t* number) {
  int n = 0;
  uint32_t i = 0;
  const uint32_t id = ex_hit_test(point.x, point.y, 0, &i, &n);
  if (icon) *icon = id ? i : 0;
  if (number) *number = static_cast<int16_t>(id ? n : 0);
  return id;
}

int ex_object_movable(uint32_t icon, int16_t number) {
  if (!icon || !(number == 0 || number == 2 || number == 10)) return 0;
  return (ex_icon_word(icon) & EXW_ATTR_20306C0) ? 1 : 0;
}

// Returns 1 when a response took the click. With an area to highlight, the match waits for the
// release inside that area; without one it happens at once and the mode stays as it was.
int ex_judge_click(int32_t x, int32_t y, int double_click) {
  JudgeEvent e;
  e.kind = 3;
  e.x = x;
  e.y = y;
  e.double_click = double_click;
  e.object_icon = g_t.icon;
  e.object_number = g_t.number;
  uint32_t out[2] = {};
  if (!ex_judge(&e, out) || !out[0]) return 0;
  if (out[1] && ex_response_area(out[1], &g_t.area)) {
    g_t.matched = out[0];
    g_t.highlight = out[1];
    invert(g_t.area);
    g_t.inside = true;
    g_t.mode = EXTR_HIGHLIGHT;
    // The counterpart with argument 1 is in ex_mouse_up(), on both ways out of the highlight.
    ex_task_suspend_all(0);
    capture();
    return 1;
  }
  match(out[0], g_t.icon);
  return 1;
}

void ex_start_drag(uint32_t icon, int16_t number, int32_t x, int32_t y) {
  win::RECT r{};
  ex_object_rect(icon, number, &r);
  g_t.drag_from = {r.left, r.top};
  const win::POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ExConstraintRecord k{};
  k.kind = EXC_FREE;
  // The offset from pointer to centre keeps the object from jumping to the pointer. An object from
  // x 100 to 140 pressed at 110 has its centre at 120, so dx is 10.
  k.dx = c.x - x;
  k.dy = c.y - y;
  // Other object numbers move freely. For object 0 a path or area that cannot be read also leaves
  // the constraint free.
  if (number == 0) {
    const int option = nd_get_attr(icon, kMovableOption);
    const int positioning = nd_get_attr(icon, kPositioning);
    if (option == 3) {
      win::RECT stage{};
      ex_stage_rect(&stage);
      // The stage rectangle is in the scene's terms: whether the bar lies
      // over the stage's top or the origin was moved below it, the bar
      // covers the rectangle's first rows.
      if (ex_menu_bar_shown() && smenu_bar_window()) stage.top += ex_menu_bar_height();
      const int32_t w = r.right - r.left, h = r.bottom - r.top;
      k.kind = EXC_RECT;
      // These limits are for the centre, so the stage is inset by half the object. Taking w off
      // before adding w / 2 keeps odd sizes exact: with w = 41 and a stage from 0 to 640 the
      // centre runs from 20 to 619, and the right edge ends at 640.
      k.rect = {stage.left + w / 2, stage.top + h / 2, stage.right - w + w / 2, stage.bottom - h + h / 2};
    } else if (option == 2 && positioning == 2 && read_path_of(icon, &k.curve)) {
      k.kind = EXC_PATH;
      int segment = 1;
      win::POINT on{};
      // The drag starts on the segment nearest to the object's present centre.
      curve_nearest_point(&k.curve, c.x, c.y, &segment, &on);
      k.segment = static_cast<uint16_t>(segment);
    } else if (option == 2 && positioning == 4 && read_rect16(icon, kAreaTag, &k.rect)) {
      k.kind = EXC_RECT;
    }
  }
  // A refused constraint leaves the curve with this function, which frees it; an accepted one
  // keeps it.
  if (!ex_set_constraint(icon, number, &k)) curve_free(&k.curve);
  ex_buttons_drag_class(icon, 1);
}

void ex_mouse_down(int32_t x, int32_t y, int d) {
  // Dropped before the forced release below, so a callback from an earlier press is not run by it.
  g_t.release_cb = nullptr;
  if (g_t.mode != EXTR_IDLE)
    ex_mouse_up(x, y);
  else
    ole_close_active();  // an object being edited in place ends with a press elsewhere
  g_t.double_click = d;
  g_t.press_tick = win::GetTickCount();
  g_t.press = {x, y};
  g_t.last = {x, y};
  // Emptied at each press so that no old click shows through. LastObjectClicked is not in the list
  // and keeps its title when the press hits nothing.
  for (const char* name : {"ObjectClicked", "WordClicked", "LineClicked", "ParagraphClicked"})
    if (const int n = sysvar_lookup(name); n > 0) ex_set_variable_string(0, n, 0, "");
  uint32_t icon = 0;
  int number = 0;
  const uint32_t id = ex_hit_test(x, y, 0, &icon, &number);
  if (!id) icon = 0;
  // Stored before any message is sent, because ex_judge_click() and ex_last_press() read the
  // pressed object from here.
  g_t.icon = icon;
  g_t.number = static_cast<int16_t>(number);
  if (icon) {
    set_title_variable("ObjectClicked", icon);
    set_title_variable("LastObjectClicked", icon);
    // The object has first claim: a non-zero answer ends the handling here, with no judging and no
    // drag.
    if (send_point(icon, g_t.number, DM_ACTIVATE, x, y, d) != 0) {
      g_t.mode = EXTR_PRESSED;
      capture();
      return;
    }
  }
  // Responses come before dragging, so a movable object whose click matches a response is not
  // picked up.
  if (ex_judge_click(x, y, d)) return;
  if (d) {
    ex_end_constrained();
    ex_buttons_drag_class(icon, 0);
    release_capture();
    // While authoring this opens the object's icon for editing.
    if (icon) sim_open_object_icon(id);
    return;
  }
  if (icon && number == 1) return;  // a button that refused the press
  if (icon && ex_object_movable(icon, g_t.number)) {
    ex_start_drag(icon, g_t.number, x, y);
    g_t.mode = EXTR_DRAG;
  } else if (icon && (ex_icon_word(icon) & EXW_INITIALISED)) {
    g_t.mode = EXTR_MAY_DRAG;
  } else {
    g_t.mode = EXTR_NOT_MOVABLE;
  }
  // With the capture, moves and the release arrive even when the pointer leaves the window.
  capture();
}

void ex_mouse_move(int32_t x, int32_t y) {
  g_t.last = {x, y};
  const win::POINT p{x, y};
  switch (g_t.mode) {
    case EXTR_IDLE: {
      uint32_t icon = 0;
      int number = 0;
      if (!ex_hit_test(x, y, 0, &icon, &number)) icon = 0;
      // Tells whether the object asked for hover messages. The lock is given back before the
      // answer is used, since send_point() looks the object up again.
      auto hover = [](uint32_t i, int16_t n) {
        DisplayObject* o = i ? ex_find_object(i, n) : nullptr;
        if (!o) return false;
        const bool asks = (o->flags & EXO_MOUSE) != 0;
        ex_unlock_objects();
        return asks;
      };
      if (icon == g_t.icon && number == g_t.number) {
        if (icon && hover(icon, g_t.number)) send_point(icon, g_t.number, DM_MOUSE_MOVES, x, y);
      } else {
        // The old object hears of the leave before the new one hears of the enter.
        if (hover(g_t.icon, g_t.number)) send_point(g_t.icon, g_t.number, DM_MOUSE_LEAVES, x, y);
        if (hover(icon, static_cast<int16_t>(number)))
          send_point(icon, static_cast<int16_t>(number), DM_MOUSE_ENTERS, x, y);
        g_t.icon = icon;
        g_t.number = static_cast<int16_t>(number);
      }
      break;
    }
    case EXTR_PRESSED:
      // While the press is held, every move repeats DM_MOUSE_DOWN to the pressed object, even when
      // the pointer is off it.
      send_point(g_t.icon, g_t.number, DM_MOUSE_DOWN, x, y);
      break;
    case EXTR_HIGHLIGHT: {
      const bool inside = win::PtInRect(&g_t.area, p) != 0;
      if (inside != g_t.inside) {
        invert(g_t.area);
        g_t.inside = inside;
      }
      break;
    }
    case EXTR_DRAG:
    case EXTR_FREE_DRAG:
    case EXTR_DIALOG:
      ex_drag_constrained(p);
      break;
    case EXTR_MAY_DRAG:
      if (distance2(p, g_t.press) >= kFreeDragDistance2) {
        const win::POINT c = centre_of(g_t.icon, g_t.number);
        ExConstraintRecord k{};
        k.kind = EXC_FREE;
        // Measured from the press point, not from the present pointer, so the call below makes up
        // the pixels moved before the limit was reached.
        k.dx = c.x - g_t.press.x;
        k.dy = c.y - g_t.press.y;
        ex_set_constraint(g_t.icon, g_t.number, &k);
        ex_buttons_drag_class(g_t.icon, 1);
        g_t.mode = EXTR_FREE_DRAG;
        ex_drag_constrained(p);
      }
      break;
    case EXTR_CUSTOM:
      if (g_t.move_fn) g_t.move_fn(x, y);
      break;
    case EXTR_NOT_MOVABLE:
      if (distance2(p, g_t.press) >= kReleaseDistance2) {
        // Copied before the mode turns idle, since the next move may put another object in
        // g_t.icon.
        g_t.release_icon = g_t.icon;
        g_t.release_number = g_t.number;
        g_t.mode = EXTR_IDLE;
      }
      break;
    default:
      break;
  }
}

void ex_mouse_up(int32_t x, int32_t y) {
  const int32_t mode = g_t.mode;
  // Idle before any handler runs, so that release_capture() can let go and a handler may start new
  // tracking without having its mode overwritten here.
  g_t.mode = EXTR_IDLE;
  release_capture();
  switch (mode) {
    case EXTR_IDLE:
      if (g_t.release_icon) send_point(g_t.release_icon, g_t.release_number, DM_DRAGGED, x, y);
      g_t.release_icon = 0;
      break;
    case EXTR_PRESSED: {
      send_point(g_t.icon, g_t.number, DM_MOUSE_UP, x, y);
      const ExReleaseFn fn = g_t.release_cb;
      // Taken out before the call, so the callback can set another one.
      g_t.release_cb = nullptr;
      if (fn) fn(g_t.cb_value, g_t.cb_value2);
      break;
    }
    case EXTR_HIGHLIGHT: {
      const uint32_t matched = g_t.matched;
      g_t.matched = g_t.highlight = 0;
      if (g_t.inside) {
        // The highlight shows for a moment however quick the click.
        const uint32_t since = win::GetTickCount() - g_t.press_tick;
        // The unsigned difference stays right when the tick count wraps round to 0.
        if (since < EXC_HIGHLIGHT_MS) win::Sleep(EXC_HIGHLIGHT_MS - since);
        // When the pointer was outside, ex_mouse_move() had already restored the area, so that
        // branch draws nothing and matches nothing.
        invert(g_t.area);
        ex_task_suspend_all(1);
        match(matched, g_t.icon);
      } else {
        ex_task_suspend_all(1);
      }
      break;
    }
    case EXTR_DRAG:
      finish_drag(x, y);
      break;
    case EXTR_FREE_DRAG:
      // A free drag is not judged: the object hears of the drop, the new place is stored, and then
      // the object is told that its bounds changed.
      end_drag_common();
      send_point(g_t.icon, g_t.number, DM_DRAGGED, x, y);
      refresh_stored_position(g_t.icon, g_t.number);
      send_point(g_t.icon, g_t.number, DM_BOUNDS_CHANGED, x, y);
      break;
    case EXTR_DIALOG: {
      end_drag_common();
      const ExDragEndFn fn = g_t.end_fn;
      const intptr_t data = g_t.end_data;
      // Cleared before the call, so the end function can begin another drag without losing its own
      // data.
      g_t.end_fn = nullptr;
      g_t.end_data = 0;
      if (fn) fn(data);
      break;
    }
    case EXTR_CUSTOM: {
      const ExTrackFn release = g_t.release_fn;
      const bool moving = g_t.move_fn != nullptr;
      g_t.move_fn = g_t.release_fn = nullptr;
      if (moving && release) release(x, y);
      break;
    }
    case EXTR_MAY_DRAG:
    case EXTR_NOT_MOVABLE: {
      JudgeEvent e;
      e.kind = 3;
      e.x = x;
      e.y = y;
      // The click is offered in this order and the first taker ends it. Only when all three
      // decline does the pressed object get the message.
      if (ex_offer_click(&e) || ex_end_pause(0) || ex_click_watch_hit()) break;
      send_point(g_t.icon, g_t.number, DM_DRAGGED, x, y);
      break;
    }
    default:
      break;
  }
}

void ex_other_button_event(uint32_t message, int32_t x, int32_t y) {
  switch (message) {
    case win::WM_RBUTTONDOWN:
      click_press(&g_right, x, y, 0);
      break;
    // Windows sends the double-click message in place of the second down message, so it must start
    // a press too, or the release after it would have no object to go to.
    case win::WM_RBUTTONDBLCLK:
      click_press(&g_right, x, y, 1);
      break;
    case win::WM_RBUTTONUP:
      click_release(&g_right, x, y);
      break;
    case win::WM_MBUTTONDOWN:
      click_press(&g_middle, x, y, 0);
      break;
    case win::WM_MBUTTONDBLCLK:
      click_press(&g_middle, x, y, 1);
      break;
    case win::WM_MBUTTONUP:
      click_release(&g_middle, x, y);
      break;
    default:
      break;
  }
}

void ex_button_mouse_move(int32_t x, int32_t y) {
  ex_mouse_move(x, y);
}

void ex_button_mouse_up(int32_t x, int32_t y) {
  ex_mouse_up(x, y);
}
