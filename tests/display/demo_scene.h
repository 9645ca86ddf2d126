// The demonstration scene of the screen tests and the demonstration program:
// a probe kind of display object that logs its messages and counts the
// draws that touched pixels, a few objects of each kind in three layers, and
// the pixels they should give.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/dispobj.h"
#include "display/gfxdrw_w.h"
#include "display/groupobj.h"
#include "display/objrect.h"
#include "display/screen_w.h"
#include "win/gdi.h"
#include "win/user_testing.h"

namespace screen_test {

// A probe fills its bounds in its colour where its redraw list allows.
#pragma pack(push, 2)
struct ProbeObject {
  DisplayObject head;
  uint32_t color;
  int32_t tag;
};
#pragma pack(pop)

struct ProbeLog {
  std::vector<std::pair<int, int>> messages;  // (tag, code)
  std::vector<int> draws;                     // tags, in drawing order
  void clear() {
    messages.clear();
    draws.clear();
  }
  int count(int tag, int code) const {
    int n = 0;
    for (auto& m : messages) n += m.first == tag && m.second == code;
    return n;
  }
  int draws_of(int tag) const {
    int n = 0;
    for (int t : draws) n += t == tag;
    return n;
  }
};
inline ProbeLog& probe_log() {
  static ProbeLog log;
  return log;
}

inline int32_t probe_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* p = reinterpret_cast<ProbeObject*>(o);
  int32_t tag = p->tag;
  probe_log().messages.emplace_back(tag, code);
  ObjRect ob = o->bounds;
  win::RECT b = obj_rect_get(ob);
  switch (code) {
    case DM_DRAW:
      if (a && rl_clip_to_list(o->redraw_list, &b, a->dc)) {
        win::HBRUSH brush = win::CreateSolidBrush(p->color);
        win::FillRect(a->dc, &b, brush);
        win::DeleteObject(brush);
        probe_log().draws.push_back(tag);
      }
      return 0;
    case DM_HIT:
      if (a && a->x >= b.left && a->x < b.right && a->y >= b.top && a->y < b.bottom) {
        a->pointer = o;
        return -1;
      }
      return 0;
    case DM_IS_OPAQUE:
      return (o->flags & DOBJ_OPAQUE) ? 1 : 0;
    default:
      return dobj_default_message(o, code, a);
  }
}

inline ProbeObject make_probe(int tag, win::RECT bounds, uint16_t flags, uint32_t color = 0x0000FF) {
  ProbeObject p;
  std::memset(static_cast<void*>(&p), 0, sizeof(p));
  p.head.length = sizeof(ProbeObject);
  p.head.message = probe_message;
  p.head.flags = flags;
  obj_rect_set(p.head.bounds, bounds);
  p.color = color;
  p.tag = tag;
  return p;
}

inline uint32_t add_probe(int tag, win::RECT bounds, uint16_t flags, uint32_t color = 0x0000FF) {
  ProbeObject p = make_probe(tag, bounds, flags, color);
  uint32_t id = dml_append(scr_list(), &p.head);
  dml_lock(scr_list());
  if (DisplayObject* o = dml_find(scr_list(), id)) dobj_send(o, DM_REDRAW, nullptr);
  dml_unlock(scr_list());
  return id;
}

// The window's pixels as 0x00RRGGBB, row by row.
struct Pixels {
  std::vector<uint32_t> rgb;
  int w = 0, h = 0;
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};
inline Pixels window_pixels(win::HWND window) {
  Pixels p;
  win::test::window_pixels(window, &p.rgb, &p.w, &p.h);
  return p;
}
inline uint32_t rgb_of(win::COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The demonstration scene: a grey background rectangle and a probe in layer
// 2, an oval and a line in layer 4, a group of a rectangle and a line and a
// probe in layer 8.
struct DemoScene {
  uint32_t back, back_probe, oval, line, group, top_probe;
};

inline ShapeStyle demo_style(uint32_t fill, uint32_t line, int pen) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = GFX_MODE_OPAQUE;
  s.fill_on = 1;
  s.fill_fg = fill;
  s.fill_bg = fill;
  std::memcpy(s.fill_pattern, GFX_PATTERN_SOLID, 8);
  s.line_on = 1;
  s.pen_width = static_cast<int16_t>(pen);
  s.pen_height = static_cast<int16_t>(pen);
  s.line_color = line;
  s.line_bg = line;
  std::memcpy(s.line_pattern, GFX_PATTERN_SOLID, 8);
  return s;
}

constexpr uint16_t kShown = DOBJ_VISIBLE;

inline uint32_t add_object(DisplayObject* record) {
  uint32_t id = dml_append(scr_list(), record);
  dml_lock(scr_list());
  if (DisplayObject* o = dml_find(scr_list(), id)) dobj_send(o, DM_REDRAW, nullptr);
  dml_unlock(scr_list());
  return id;
}

inline DemoScene build_demo_scene() {
  DemoScene d{};
  ShapeObject rect;
  ShapeStyle grey = demo_style(0xC0C0C0, 0x000000, 1);
  win::RECT rb{10, 10, 190, 140};
  dobj_init_rect(&rect, &rb, &grey, DOBJ_LAYER_2 | kShown);
  d.back = add_object(&rect.head);
  ProbeObject bp = make_probe(1, win::RECT{20, 20, 60, 60}, DOBJ_LAYER_2 | kShown, 0x00FF00);
  d.back_probe = add_object(&bp.head);

  ShapeObject oval;
  ShapeStyle yellow = demo_style(0x00FFFF, 0x800000, 2);
  win::RECT ob{70, 30, 150, 90};
  dobj_init_oval(&oval, &ob, &yellow, DOBJ_LAYER_4 | kShown);
  d.oval = add_object(&oval.head);
  LineObject line;
  ShapeStyle red = demo_style(0x0000FF, 0x0000FF, 3);
  dobj_init_line(&line, win::POINT{15, 130}, win::POINT{180, 100}, &red, DOBJ_LAYER_4 | kShown);
  d.line = add_object(&line.head);

  GroupRecord record;
  GroupObject& group = record.init(DOBJ_LAYER_8 | kShown);
  ShapeObject inner;
  ShapeStyle blue = demo_style(0xFF0000, 0x000000, 1);
  win::RECT ib{120, 100, 160, 130};
  dobj_init_rect(&inner, &ib, &blue, DOBJ_LAYER_8 | kShown);
  dml_append(&group.members, &inner.head);
  LineObject cross;
  ShapeStyle black = demo_style(0x000000, 0x000000, 1);
  dobj_init_line(&cross, win::POINT{120, 100}, win::POINT{160, 130}, &black, DOBJ_LAYER_8 | kShown);
  dml_append(&group.members, &cross.head);
  grp_update_bounds(&group.head);
  d.group = add_object(&group.head);
  ProbeObject tp = make_probe(2, win::RECT{30, 70, 50, 120}, DOBJ_LAYER_8 | kShown | DOBJ_OPAQUE, 0xFF00FF);
  d.top_probe = add_object(&tp.head);
  return d;
}

// The expected pixels: every visible object drawn whole, bottom first, on
// the white background, straight onto a surface.
inline Pixels expected_pixels(int w, int h) {
  ProbeLog kept = probe_log();  // drawing the reference is not what the tests count
  win::HDC dc = win::CreateCompatibleDC(win::HDC());
  win::HBITMAP bm = win::CreateBitmap(w, h, 1, 32, nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, bm);
  win::RECT all{0, 0, w, h};
  win::FillRect(dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  // Draw in the order the layers are composed: 2, 4, then 8.
  for (uint16_t layer : {DOBJ_LAYER_2, DOBJ_LAYER_4, DOBJ_LAYER_8}) {
    dml_lock(scr_list());
    for (DisplayObject* o = dml_first(scr_list()); o; o = dml_next(o)) {
      if ((o->flags & DOBJ_LAYERS) != layer || !(o->flags & DOBJ_VISIBLE)) continue;
      // A redraw list of the whole surface lets the kind draw all of itself.
      UpdateList saved = o->redraw_list;
      o->redraw_list = rl_add_rect(0, &all);
      if (o->message == grp_message) {
        DisplayList* members = dml_group_list(o);
        dml_lock(members);
        for (DisplayObject* m = dml_first(members); m; m = dml_next(m)) m->redraw_list = rl_add_rect(0, &all);
        dml_unlock(members);
      }
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.dc = dc;
      a.selector = static_cast<int16_t>(layer);
      dobj_send(o, DM_DRAW, &a);
      win::SelectClipRgn(dc, win::HRGN{});
      o->redraw_list = saved;
    }
    dml_unlock(scr_list());
  }
  Pixels p;
  p.w = w;
  p.h = h;
  p.rgb.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.rgb[static_cast<size_t>(y) * w + x] = rgb_of(win::GetPixel(dc, x, y));
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  win::DeleteObject(bm);
  probe_log() = kept;
  return p;
}

// Moves an object by the engine's steps: invalidate, new bounds, redraw.
inline void move_object(uint32_t id, int dx, int dy) {
  dml_lock(scr_list());
  if (DisplayObject* o = dml_find(scr_list(), id)) {
    dobj_send(o, DM_INVALIDATE, nullptr);
    ObjRect b = o->bounds;
    win::RECT r = obj_rect_get(b);
    win::OffsetRect(&r, dx, dy);
    obj_rect_set(o->bounds, r);
    dobj_send(o, DM_REDRAW, nullptr);
  }
  dml_unlock(scr_list());
}

// The demonstration's changes after the first update: the top probe moves
// over the bottom one, the oval is erased.
inline void demo_move_and_erase(const DemoScene& d) {
  move_object(d.top_probe, 0, -45);
  dml_lock(scr_list());
  if (DisplayObject* o = dml_find(scr_list(), d.oval)) dobj_erase(o);
  dml_unlock(scr_list());
}

// The number of pixels that differ, and the first of them.
inline std::string differences(const Pixels& got, const Pixels& want) {
  if (got.w != want.w || got.h != want.h)
    return "size " + std::to_string(got.w) + "x" + std::to_string(got.h) + " against " +
           std::to_string(want.w) + "x" + std::to_string(want.h);
  int n = 0;
  std::string first;
  for (int y = 0; y < got.h; ++y)
    for (int x = 0; x < got.w; ++x)
      if (got.at(x, y) != want.at(x, y)) {
        if (!n) first = " first at " + std::to_string(x) + "," + std::to_string(y);
        ++n;
      }
  return n ? std::to_string(n) + " pixels differ" + first : "";
}

}  // namespace screen_test
