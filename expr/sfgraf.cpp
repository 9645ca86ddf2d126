// SetMode, SetFill, SetFrame, SetLine, SetLayer, RGB, Line, Box, Circle,
// DrawLine, DrawBox, DrawCircle, ZoomRect, Overlapping and PostPict, and the
// part of the engine's saved state that holds the drawing style.
#include "expr/sfgraf.h"

#include <algorithm>
#include <cstring>

#include "display/gfxdrw_w.h"
#include "display/objrect.h"
#include "display/screen_w.h"
#include "engine/exclick.h"
#include "engine/exerase.h"
#include "engine/exobj.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/pending_vars.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evxvert.h"
#include "expr/pending.h"
#include "store/node.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

// f_overlapping looks under this object number, as well as under object 0, when it works out the
// area an icon takes up.
constexpr int kShapeGroupObject = 10;
// The end point of the latest shape goes to these two variables. draw_at and drag_end write them
// once the shape is made; a cancelled drag leaves them as they were.
constexpr int kLastX = 8297;
constexpr int kLastY = 8298;
// The three step counts belong together. Rectangles 0 to 16 are drawn, each is drawn again 6 steps
// later to remove it, and the last removal falls on step 22, so 16 + 6 + 1 = 23 steps are needed.
// Fewer would leave rectangles on the screen.
constexpr int kZoomSteps = 23;
constexpr int kZoomGrowSteps = 16;
constexpr int kZoomTrail = 6;
constexpr uint32_t kZoomStepMs = 16;

enum ShapeKind { kLine = 0, kBox = 1, kCircle = 2 };

// Shared by all the functions here. apply_pen changes it for one shape, after which the caller
// puts it back, and during a drag its mode field holds the inverse mode while the user's mode
// waits in g_drag.saved_mode.
ShapeStyle g_style;
int32_t g_layer = 0;

// A drag outlives the call that starts it, and the tracking callbacks receive only a point.
// Whatever they need besides, such as the icon that gets the shape and the pen size, is kept here.
struct Drag {
  bool on = false;
  ShapeKind kind = kLine;
  win::POINT start{}, last{};
  win::RECT limit{};  // all zero: none
  IconId icon = 0;
  win::HWND window = nullptr;
  win::HDC dc = nullptr;
  uint8_t saved_mode = 0;
  int32_t pen = 0;
};
Drag g_drag;

void default_style(ShapeStyle* s) {
  gfx_shape_init(s);
  s->fill_on = 0;
}

// drag refuses to start from icons of these types.
bool is_branching(IconId icon) {
  const int type = nd_icon_type(icon);
  return type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK;
}

// Orders the corners so that left <= right and top <= bottom: (50,10) and (20,40) give
// {20,10,50,40}.
win::RECT normalised(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void set_system_integer(int number, int32_t value) {
  ExprValue v;
  ev_set_integer(value, &v);
  ex_store_value(0, number, &v);
}

// A pen size below 0 draws a solid black shape in a fixed style; the
// caller's style comes back afterwards.
void apply_pen(int32_t pen, ShapeKind kind, ShapeStyle* saved) {
  *saved = g_style;
  if (pen >= 0) {
    // The style keeps the pen size in 16 signed bits, so a larger value is capped: 40000 becomes
    // 32767 instead of turning negative.
    g_style.pen_width = g_style.pen_height = static_cast<int16_t>(std::min(pen, 0x7FFF));
    return;
  }
  g_style.mode = GFX_MODE_COPY;
  // A line has no inside, so its black comes from the line colour with a pen of 1. A box or circle
  // gets it from the fill, with the outline switched off.
  if (kind == kLine) {
    g_style.fill_on = 0;
    g_style.line_on = 1;
    g_style.line_color = 0;
    g_style.pen_width = g_style.pen_height = 1;
  } else {
    g_style.fill_on = 1;
    g_style.fill_fg = 0;
    std::memset(g_style.fill_pattern, 0, sizeof g_style.fill_pattern);
    g_style.line_on = 0;
    g_style.pen_width = g_style.pen_height = 0;
  }
}

// Adds the shape to the icon's shape group and shows it.
void make_shape(IconId icon, ShapeKind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Bits 1 to 3 of the flags choose the drawing class: 18 & 0xE is 2 for layers below 1, and 20 &
  // 0xE is 4 for layers from 1 up.
  const uint16_t flags = g_layer < 1 ? 18 : 20;
  // One zeroed buffer serves all three kinds of record, so a ShapeObject must not be larger than a
  // LineObject.
  alignas(8) uint8_t bytes[sizeof(LineObject)] = {};
  auto* record = reinterpret_cast<DisplayObject*>(bytes);
  const win::RECT box = normalised(x1, y1, x2, y2);
  // A line keeps its two points as given. Normalising (50,10)-(20,40) would turn it into the other
  // diagonal, (20,10)-(50,40), and would lose its direction.
  if (kind == kLine)
    dobj_init_line(reinterpret_cast<LineObject*>(bytes), {x1, y1}, {x2, y2}, &g_style, flags);
  else if (kind == kBox)
    dobj_init_rect(reinterpret_cast<ShapeObject*>(bytes), &box, &g_style, flags);
  else
    dobj_init_oval(reinterpret_cast<ShapeObject*>(bytes), &box, &g_style, flags);

  ex_clear_transition();
  sf_add_display_object(icon, record, g_layer);
}

}  // namespace

// Appends to the group, redraws just the new member and widens the group's bounds to take it in.
// Once a group has been found, each path runs through ex_unlock_objects; without a group the
// function returns before it.
uint32_t sf_add_display_object(uint32_t icon, DisplayObject* record, int32_t layer) {
  if (!icon || !record) return 0;
  const int16_t group_class = static_cast<int16_t>(record->flags & 0xE);
  DisplayObject* group = ex_drawing_group(icon, group_class, layer);
  if (!group) return 0;
  DisplayList* members = dml_group_list(group);
  const uint32_t id = dml_append(members, record);
  if (id && dml_lock(members)) {
    // Appended last: no search through the shapes drawn before.
    DisplayObject* placed = dml_last(members);
    if (placed && placed->id == id) {
      dobj_send(placed, DM_REDRAW, nullptr);
      DisplayMessageArgs a{};
      dobj_send(placed, DM_GET_BOUNDS, &a);
      win::RECT bounds = obj_rect_get(group->bounds);
      // An empty group rectangle is replaced, not joined. Otherwise the two are united:
      // {100,100,150,150} and {120,90,200,130} give {100,90,200,150}.
      if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        bounds = a.rect;
      else
        win::UnionRect(&bounds, &bounds, &a.rect);
      obj_rect_set(group->bounds, bounds);
    }
    dml_unlock(members);
  }
  ex_unlock_objects();
  return id;
}

namespace {

// The arguments are the pen size and then x1, y1, x2, y2. With fewer than five nothing is drawn
// and the last point stays unchanged.
int32_t draw_at(int argc, ExprValue* args, ShapeKind kind) {
  if (argc < 5) return 0;
  int32_t v[5];
  for (int i = 0; i < 5; ++i) v[i] = ev_integer(&args[i]);
  ShapeStyle saved;
  apply_pen(v[0], kind, &saved);
  make_shape(ev_current_icon(), kind, v[1], v[2], v[3], v[4]);
  ex_flush_display();
  // Undoes apply_pen, so the pen size and the solid black style apply to this one shape only.
  g_style = saved;
  // The second point is stored as given, not the lower right corner: a box from (100,80) to
  // (20,30) stores 20 and 30.
  set_system_integer(kLastX, v[3]);
  set_system_integer(kLastY, v[4]);
  return 0;
}

// ---- Dragging ----

win::POINT clamped(win::POINT p) {
  const win::RECT& r = g_drag.limit;
  // The limit includes its right and bottom edges: with {10,10,100,100} the point (150,5) becomes
  // (100,10). std::clamp needs ordered bounds, which drag provides by normalising the limit.
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return p;
  return {std::clamp(p.x, r.left, r.right), std::clamp(p.y, r.top, r.bottom)};
}

// Inverts the pixels under the outline, so the same call draws the band and, made a second time
// with the same end point, erases it. The start point must not change while a band is visible.
void draw_band(win::POINT end) {
  if (!g_drag.dc || (end.x == g_drag.start.x && end.y == g_drag.start.y)) return;
  const int old_rop = win::SetROP2(g_drag.dc, win::R2_NOT);
  if (g_drag.kind == kLine) {
    win::MoveToEx(g_drag.dc, g_drag.start.x, g_drag.start.y, nullptr);
    win::LineTo(g_drag.dc, end.x, end.y);
  } else {
    const win::RECT r = normalised(g_drag.start.x, g_drag.start.y, end.x, end.y);
    if (g_drag.kind == kBox)
      gfx_frame_rect(g_drag.dc, &r);
    else
      gfx_frame_oval(g_drag.dc, &r);
  }
  win::SetROP2(g_drag.dc, old_rop);
}

// The window went or the run stopped: the drag cannot go on.
bool drag_lost() {
  // The comparison with scr_window also catches a window that still exists but is no longer the
  // current one.
  return !g_drag.window || !win::IsWindow(g_drag.window) || scr_window() != g_drag.window ||
         !ex_engine_running();
}

void end_drag_state() {
  // The band has to be erased while the device context is still held. Setting last back to the
  // start then makes any further draw_band for it do nothing.
  draw_band(g_drag.last);
  g_drag.last = g_drag.start;
  g_style.mode = g_drag.saved_mode;
  // The context taken in drag is given back only if its window still exists; the handle is
  // forgotten in either case.
  if (g_drag.dc && g_drag.window && win::IsWindow(g_drag.window)) scr_release_dc(g_drag.window, g_drag.dc);
  g_drag.dc = nullptr;
  g_drag.on = false;
}

void drag_move(int32_t x, int32_t y) {
  if (!g_drag.on) return;
  if (drag_lost()) {
    sfgraf_cancel_drag();
    return;
  }
  const win::POINT p = clamped({x, y});
  // The old band goes first, then the new one is drawn. If the point has not moved, the two
  // inversions cancel out and the band would vanish from neither call alone, so the order and the
  // pairing must be kept.
  draw_band(g_drag.last);
  draw_band(p);
  g_drag.last = p;
}

void drag_end(int32_t x, int32_t y) {
  if (!g_drag.on) return;
  if (drag_lost()) {
    sfgraf_cancel_drag();
    return;
  }
  const win::POINT p = clamped({x, y});
  // The shape is made from this copy, so the live drag can be closed first.
  const Drag d = g_drag;
  // Runs before the shape is made for two reasons: the band is gone from the screen by then, and
  // g_style.mode is the user's mode again, so the shape is not drawn in the inverse mode.
  end_drag_state();
  ex_end_custom_tracking();
  ShapeStyle saved;
  apply_pen(d.pen, d.kind, &saved);
  // There is no test for a minimum size: releasing at the start point makes a shape whose two
  // points are equal.
  make_shape(d.icon, d.kind, d.start.x, d.start.y, p.x, p.y);
  ex_flush_display();
  g_style = saved;
  set_system_integer(kLastX, p.x);
  set_system_integer(kLastY, p.y);
}

// Only starts the drag and returns at once; drag_move and drag_end do the rest as tracking
// callbacks. A second drag cannot start while one is running.
int32_t drag(int argc, ExprValue* args, ShapeKind kind) {
  const IconId icon = ev_current_icon();
  const win::HWND window = scr_window();
  if (argc < 1 || g_drag.on || !window || is_branching(icon)) return 0;
  // The high bit tells that the button is down at this moment. Without it there would be no drag
  // to follow, so the call does nothing.
  if (!(win::GetAsyncKeyState(win::VK_LBUTTON) & 0x8000)) return 0;
  Drag d;
  d.kind = kind;
  d.pen = ev_integer(&args[0]);
  d.icon = icon;
  d.window = window;
  ex_last_press(&d.start, nullptr, nullptr, nullptr);
  // The limit is used only when all four of its values are given; with two to four arguments they
  // are ignored.
  if (argc >= 5)
    d.limit =
        normalised(ev_integer(&args[1]), ev_integer(&args[2]), ev_integer(&args[3]), ev_integer(&args[4]));
  g_drag = d;
  g_drag.start = clamped(d.start);
  g_drag.last = g_drag.start;
  // Held for the whole drag and released in end_drag_state. If it is null, draw_band draws nothing
  // but the shape is still made at the end.
  g_drag.dc = scr_get_dc(window);
  // Has to follow the assignment of d, which would overwrite it, and come before the inverse mode
  // is set.
  g_drag.saved_mode = g_style.mode;
  g_style.mode = GFX_MODE_INVERSE;
  g_drag.on = true;
  ex_start_custom_tracking(drag_move, drag_end);
  return 0;
}

// ---- The style functions ----

int32_t f_setmode(int argc, ExprValue* args) {
  const int32_t mode = argc >= 1 ? ev_integer(&args[0]) : -1;
  // Values outside 0 to 4, or a missing argument, change nothing. During a drag the new mode goes
  // to saved_mode, because end_drag_state would overwrite g_style.mode with the old one.
  if (mode >= 0 && mode <= 4) (g_drag.on ? g_drag.saved_mode : g_style.mode) = static_cast<uint8_t>(mode);
  return 0;
}

int32_t f_setfill(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  // Any nonzero value switches the fill on. Without a second argument the colour stays as it was,
  // even when the fill is switched off.
  g_style.fill_on = ev_integer(&args[0]) ? 1 : 0;
  if (argc >= 2) g_style.fill_fg = static_cast<uint32_t>(ev_integer(&args[1]));
  return 0;
}

int32_t f_setframe(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  g_style.line_on = ev_integer(&args[0]) ? 1 : 0;
  if (argc >= 2) g_style.line_color = static_cast<uint32_t>(ev_integer(&args[1]));
  return 0;
}

int32_t f_setline(int argc, ExprValue* args) {
  if (argc >= 1) g_style.arrowheads = static_cast<uint8_t>(ev_integer(&args[0]));
  return 0;
}

int32_t f_setlayer(int argc, ExprValue* args) {
  if (argc >= 1) g_layer = ev_integer(&args[0]);
  return 0;
}

int32_t f_rgb(int argc, ExprValue* args) {
  if (argc < 3) return 0;
  const auto r = static_cast<uint32_t>(ev_integer(&args[0]));
  const auto g = static_cast<uint32_t>(ev_integer(&args[1]));
  const auto b = static_cast<uint32_t>(ev_integer(&args[2]));
  // Red is the lowest byte: (255,128,0) gives 128 * 256 + 255 = 33023. The parts are not limited
  // to 255, so a red of 256 carries into green.
  return static_cast<int32_t>(b * 65536u + g * 256u + r);
}

int32_t f_line(int argc, ExprValue* args) {
  return draw_at(argc, args, kLine);
}
int32_t f_box(int argc, ExprValue* args) {
  return draw_at(argc, args, kBox);
}
int32_t f_circle(int argc, ExprValue* args) {
  return draw_at(argc, args, kCircle);
}
int32_t f_drawline(int argc, ExprValue* args) {
  return drag(argc, args, kLine);
}
int32_t f_drawbox(int argc, ExprValue* args) {
  return drag(argc, args, kBox);
}
int32_t f_drawcircle(int argc, ExprValue* args) {
  return drag(argc, args, kCircle);
}

// ---- ZoomRect ----

win::RECT zoom_step(const win::RECT& from, const win::RECT& to, int i) {
  // The share grows with the sum 1 + 2 + ... + i, so the rectangle speeds up. Step 16 gives 136,
  // the divisor below, and lands exactly on the target; from 100 to 372, step 8 gives 100 + 272 *
  // 36 / 136 = 172. Changing kZoomGrowSteps means changing 136.
  const int32_t a = i * (i + 1) / 2;
  auto toward = [a](int32_t p, int32_t q) { return p + (q - p) * a / 136; };
  return {toward(from.left, to.left), toward(from.top, to.top), toward(from.right, to.right),
          toward(from.bottom, to.bottom)};
}

int32_t f_zoomrect(int argc, ExprValue* args) {
  const win::HWND window = scr_window();
  if (argc < 2 || !window) return 0;
  win::POINT p{ev_integer(&args[0]), ev_integer(&args[1])};
  // The drawing goes to the screen's own device context, so both the point and the client area are
  // converted to screen coordinates.
  win::ClientToScreen(window, &p);
  win::RECT target{};
  win::GetClientRect(window, &target);
  win::POINT corner{0, 0};
  win::ClientToScreen(window, &corner);
  win::OffsetRect(&target, corner.x, corner.y);
  const win::RECT start{p.x, p.y, p.x, p.y};
  win::HDC dc = win::GetDC(nullptr);
  if (!dc) return 0;
  win::HGDIOBJ old_pen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
  win::HGDIOBJ old_brush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
  const int old_rop = win::SetROP2(dc, win::R2_NOT);
  for (int i = 0; i < kZoomSteps; ++i) {
    // The unsigned difference from this value stays right when the tick count wraps. The wait
    // names no handles and no input, so it ends by its timeout.
    const uint32_t began = win::GetTickCount();
    if (i <= kZoomGrowSteps) {
      const win::RECT r = zoom_step(start, target, i);
      win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    // Inverting the rectangle of six steps ago removes it: the one drawn at step 3 goes at step 9.
    if (i >= kZoomTrail) {
      const win::RECT r = zoom_step(start, target, i - kZoomTrail);
      win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    // Each step lasts its 16 ms; the wait sleeps on the queue instead of
    // spinning.
    for (uint32_t spent = win::GetTickCount() - began; spent < kZoomStepMs;
         spent = win::GetTickCount() - began)
      win::MsgWaitForMultipleObjects(0, nullptr, false, kZoomStepMs - spent, 0);
  }
  win::SetROP2(dc, old_rop);
  win::SelectObject(dc, old_brush);
  win::SelectObject(dc, old_pen);
  win::ReleaseDC(nullptr, dc);
  return 0;
}

// ---- Overlapping and PostPict ----

bool icon_rect(IconId icon, win::RECT* out) {
  win::RECT a{}, b{};
  const bool has_a = ex_object_rect(icon, 0, &a);
  const bool has_b = ex_object_rect(icon, kShapeGroupObject, &b);
  // The two areas are joined when both exist. When neither does, out is left untouched and the
  // result is false.
  if (has_a && has_b)
    win::UnionRect(out, &a, &b);
  else if (has_a)
    *out = a;
  else if (has_b)
    *out = b;
  return has_a || has_b;
}

int32_t f_overlapping(int argc, ExprValue* args) {
  if (argc < 2) return 0;
  win::RECT a{}, b{}, both{};
  if (!icon_rect(static_cast<IconId>(ev_integer(&args[0])), &a) ||
      !icon_rect(static_cast<IconId>(ev_integer(&args[1])), &b))
    return 0;
  // Compares the bounding rectangles, not the drawn shapes. Rectangles that only share an edge do
  // not overlap: {0,0,10,10} and {10,0,20,10} give 0.
  return win::IntersectRect(&both, &a, &b) ? 1 : 0;
}

win::HGLOBAL f_postpict(int, ExprValue*) {
  ev_set_error(EXPR_UNDEFINED_FUNCTION);
  return win::HGLOBAL{};
}

}  // namespace

// During a drag the mode seen here is the inverse one of the band; sf_engine_state_collect puts
// the user's mode into its own copy.
const ShapeStyle& sfgraf_style() {
  return g_style;
}
int32_t sfgraf_layer() {
  return g_layer;
}
int sfgraf_dragging() {
  return g_drag.on ? 1 : 0;
}

void sfgraf_cancel_drag() {
  // Makes the call harmless when no drag is on, including a repeated call from inside
  // ex_end_custom_tracking, as end_drag_state has already cleared the flag.
  if (!g_drag.on) return;
  end_drag_state();
  ex_end_custom_tracking();
}

// The style travels in the engine's saved state; a new run starts with the
// defaults, layer 0 and no drag.
void sf_engine_state_init(uint8_t* state48) {
  // Comes first because ending a drag writes saved_mode into g_style, which would overwrite the
  // default mode if it happened later.
  sfgraf_cancel_drag();
  default_style(&g_style);
  g_layer = 0;
  std::memcpy(state48, &g_style, sizeof g_style);
}
void sf_engine_state_restore(const uint8_t* state48) {
  sfgraf_cancel_drag();
  // The layer is not part of these bytes, so g_layer keeps its value here. A drag must already
  // have ended, or its saved mode would later replace the restored one.
  std::memcpy(&g_style, state48, sizeof g_style);
}
void sf_engine_state_collect(uint8_t* state48) {
  ShapeStyle s = g_style;
  // Saving does not end the drag, so the user's mode is put in place of the temporary inverse
  // mode.
  if (g_drag.on) s.mode = g_drag.saved_mode;
  std::memcpy(state48, &s, sizeof s);
}

const SfBody kSfgrafBodies[] = {
    {31173, sf_entry(f_setmode)},  {31174, sf_entry(f_setfill)},     {31175, sf_entry(f_setframe)},
    {31176, sf_entry(f_setline)},  {31045, sf_entry(f_setlayer)},    {31177, sf_entry(f_rgb)},
    {31053, sf_entry(f_line)},     {31066, sf_entry(f_box)},         {31067, sf_entry(f_circle)},
    {31081, sf_entry(f_drawline)}, {31082, sf_entry(f_drawbox)},     {31083, sf_entry(f_drawcircle)},
    {31041, sf_entry(f_zoomrect)}, {31075, sf_entry(f_overlapping)}, {31104, sf_entry(f_postpict)},
};
// Worked out from the table, so a new row needs no other change here.
const int kSfgrafBodyCount = static_cast<int>(sizeof kSfgrafBodies / sizeof kSfgrafBodies[0]);
