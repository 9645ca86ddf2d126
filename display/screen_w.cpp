// The presentation screen and its update: invalidation by layer, the
// background and composite buffers kept between updates, the drawing walk
// over the objects of each layer, the copy to the window, scrolling and the
// device contexts the screen hands out.
#include "display/screen_w.h"

#include <algorithm>
#include <cstring>

#include "display/color_w.h"
#include "display/objrect.h"
#include "engine/pending.h"
#include "frame/message.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind.h"
#include "win/gdi_region.h"

namespace {

// Redraws the spoiled parts of a scene through up to three surfaces, each fed by the one below it.
// Invalid rectangles gather in one update list per surface; a pass draws the lowest layer into the
// background buffer, copies that into the composite buffer and adds the next layer, then copies
// the result to the window and draws the top layer. Each stage returns the list it drew, which
// joins the next surface's list. The buffers' bitmaps outlive a pass, but their device contexts
// and the pooled lists do not. Coordinates are scene coordinates, and each context's window origin
// applies the scroll offset.
struct Screen {
  win::HWND window;
  DisplayList list;
  uint16_t state;
  win::RECT screen;  // the client rectangle (scene coordinates: moved by the scroll offset)
  ScreenTransitionFn transition;
  // Consumed by the first pass that includes DOBJ_LAYER_8; like the surfaces' lists it points into
  // the shared pool, so it must be zero once the pool is freed.
  UpdateList selection;
  int show_updates;
};

Screen g;
int32_t g_scroll_x = 0, g_scroll_y = 0;
ScreenSurface g_surface[3];
// Indexed by SCR_BACKGROUND and SCR_COMPOSITE; true means prepare must not make that buffer's
// bitmap.
bool g_off[2] = {false, false};
uint16_t g_depth = 0;
bool g_in_update = false;
int g_failure = 0;
bool g_warned = false;
ScreenHooks g_hooks;

constexpr uint16_t PENDING = 1;

win::RECT client_rect(win::HWND window) {
  win::RECT r{};
  win::GetClientRect(window, &r);
  return r;
}

// The client rectangle starts at 0,0, so adding the scroll offset gives the visible part of the
// scene: a 640 by 480 window scrolled by 100,0 yields 100,0 to 740,480.
void take_client_rect(win::HWND window) {
  g.screen = client_rect(window);
  win::OffsetRect(&g.screen, g_scroll_x, g_scroll_y);
}

int screen_w() {
  return g.screen.right - g.screen.left;
}
int screen_h() {
  return g.screen.bottom - g.screen.top;
}

win::HBITMAP make_bitmap(win::HDC dc, int which) {
  if (g_hooks.make_bitmap) return g_hooks.make_bitmap(dc, screen_w(), screen_h(), which);
  return which == SCR_BACKGROUND ? win::CreateCompatibleBitmap(dc, screen_w(), screen_h())
                                 : win::CreateDiscardableBitmap(dc, screen_w(), screen_h());
}

bool bitmap_fits(win::HBITMAP bitmap) {
  win::BITMAP info{};
  if (!win::GetObjectA(bitmap, sizeof(info), &info)) return false;
  return info.bmWidth == screen_w() && info.bmHeight == screen_h();
}

// The old object goes back into the context first, because GDI does not delete a bitmap that is
// still selected into one.
void delete_bitmap(ScreenSurface* s) {
  if (s->dc) {
    win::SelectObject(s->dc, s->previous);
    win::DeleteDC(s->dc);
    s->dc = nullptr;
  }
  if (s->bitmap) win::DeleteObject(s->bitmap);
  s->bitmap = nullptr;
  s->previous = nullptr;
}

void report_buffer_failure() {
  ex_report_problem(55, "Not enough memory.");
}

// Gives a buffer its memory context for this update, making the bitmap
// when it has none (or the screen changed size).
void prepare(int which) {
  ScreenSurface* s = &g_surface[which];
  // The window surface must already hold its context here, since both buffers are made compatible
  // with it.
  win::HDC window_dc = g_surface[SCR_WINDOW].dc;
  if (!s->dc) {
    // A bitmap kept from an earlier update is reused only at the present screen size; otherwise it
    // is dropped and the code below makes another.
    if (s->bitmap && !bitmap_fits(s->bitmap)) delete_bitmap(s);
    if (s->bitmap) {
      s->dc = win::CreateCompatibleDC(window_dc);
      if (s->dc) {
        s->previous = win::SelectObject(s->dc, s->bitmap);
      } else {
        delete_bitmap(s);
      }
    }
  }
  if (!s->dc && !g_off[which] && screen_w() > 0 && screen_h() > 0) {
    s->dc = win::CreateCompatibleDC(window_dc);
    s->bitmap = s->dc ? make_bitmap(window_dc, which) : win::HBITMAP{};
    if (s->dc && s->bitmap) {
      s->previous = win::SelectObject(s->dc, s->bitmap);
      // A new bitmap holds nothing of the scene yet, so the whole screen joins this surface's
      // list.
      s->update = rl_add_rect(s->update, &g.screen);
    } else {
      if (s->dc) win::DeleteDC(s->dc);
      s->dc = nullptr;
      if (s->bitmap) win::DeleteObject(s->bitmap);
      s->bitmap = nullptr;
      report_buffer_failure();
    }
  }
  // The switch keeps later calls from trying the allocation, and reporting its failure, again;
  // scr_set_buffering can turn it back on.
  if (!s->bitmap) g_off[which] = true;
  if (s->dc) win::SetWindowOrgEx(s->dc, g_scroll_x, g_scroll_y, nullptr);
  if (which == SCR_COMPOSITE && g_surface[SCR_BACKGROUND].dc && !s->dc) {
    // One bitmap is all there is: it serves as the composite buffer.
    ScreenSurface* b = &g_surface[SCR_BACKGROUND];
    s->dc = b->dc;
    s->bitmap = b->bitmap;
    s->previous = b->previous;
    // The bitmap taken over was kept as a background, without the objects of the layers above, so
    // all of it has to be drawn again as a composite.
    s->update = rl_add_rect(s->update, &g.screen);
    // Ownership moves with the handles: clearing them here keeps end_buffer and delete_bitmap from
    // releasing them twice, and tells one_pass that there is no background to copy from.
    b->dc = nullptr;
    b->bitmap = nullptr;
    b->previous = nullptr;
    g_off[SCR_COMPOSITE] = false;
  }
}

// Drops only the context. The bitmap stays in the surface with its pixels, so the next update
// redraws just the areas on the list.
void end_buffer(int which) {
  ScreenSurface* s = &g_surface[which];
  if (!s->dc) return;
  win::SelectObject(s->dc, s->previous);
  win::DeleteDC(s->dc);
  s->dc = nullptr;
  s->previous = nullptr;
}

// A debugging aid: flashes the areas of a pass on the window for 200 ms before they are drawn.
// COLORREF keeps red in its low byte, so passes with layer 2 show red, those with layer 4 but not
// 2 green, and the rest blue.
void show_pass(UpdateList u, uint16_t layers) {
  if (!g.show_updates || !g_surface[SCR_WINDOW].dc) return;
  win::COLORREF c = (layers & DOBJ_LAYER_2) ? 0x0000FF : (layers & DOBJ_LAYER_4) ? 0x00FF00 : 0xFF0000;
  rl_fill_color(u, g_surface[SCR_WINDOW].dc, c);
  win::Sleep(200);
}

bool window_invalid_area(win::RECT* out) {
  if (!g.window) return false;
  if (!win::GetUpdateRect(g.window, out, win::FALSE)) return false;
  return out->left < out->right && out->top < out->bottom;
}

void one_pass() {
  win::RECT invalid{};
  if (window_invalid_area(&invalid)) {
    // Windows reports the area in client coordinates, while the update lists hold scene
    // coordinates.
    scr_rect_to_scene(&invalid);
    g_surface[SCR_WINDOW].update = rl_add_rect(g_surface[SCR_WINDOW].update, &invalid);
    // The area is now on the window's list; validating the client area stops Windows from asking
    // for the same paint again.
    win::ValidateRect(g.window, nullptr);
  }
  ScreenSurface* bg = &g_surface[SCR_BACKGROUND];
  ScreenSurface* comp = &g_surface[SCR_COMPOSITE];
  ScreenSurface* win_s = &g_surface[SCR_WINDOW];
  prepare(SCR_BACKGROUND);
  UpdateList a = 0;
  if (bg->dc) a = scr_draw_surface(win::HDC{}, bg, DOBJ_LAYER_2);
  prepare(SCR_COMPOSITE);
  if (comp->dc) {
    // Whatever changed in the background must be copied up as well, so its drawn list joins the
    // composite's own.
    comp->update = rl_join(comp->update, a);
    // Without a background buffer there is nothing to copy, so this pass draws layer 2 itself. The
    // window pass below does the same with DOBJ_LAYERS when there is no composite.
    a = scr_draw_surface(bg->dc, comp, bg->dc ? DOBJ_LAYER_4 : DOBJ_LAYER_2 | DOBJ_LAYER_4);
  }
  end_buffer(SCR_BACKGROUND);
  win_s->update = rl_join(win_s->update, a);
  scr_draw_surface(comp->dc, win_s, comp->dc ? DOBJ_LAYER_8 : DOBJ_LAYERS);
  end_buffer(SCR_COMPOSITE);
  // This frees the entries of all lists at once, so the offsets kept in the surfaces and the
  // selection must be zeroed right after, or the next pass would follow them into a freed pool.
  rl_free_pool();
  for (ScreenSurface& s : g_surface) s.update = 0;
  g.selection = 0;
}

}  // namespace

ScreenHooks& scr_hooks() {
  return g_hooks;
}

DisplayList* scr_list() {
  return &g.list;
}

win::HWND scr_window() {
  return g.window;
}

win::RECT scr_screen_rect() {
  return g.screen;
}

void scr_mark_pending() {
  g.state |= PENDING;
}

int scr_update_pending() {
  return (g.state & PENDING) ? 1 : 0;
}

void scr_update() {
  if (!g.window) {
    dobj_purge_list(&g.list, 1);
    return;
  }
  win::HDC dc = scr_get_dc(g.window);
  // The earlier context is put back afterwards, so the window surface does not keep one that has
  // been released.
  win::HDC previous = g_surface[SCR_WINDOW].dc;
  g_surface[SCR_WINDOW].dc = dc;
  scr_draw_pending();
  scr_release_dc(g.window, dc);
  g_surface[SCR_WINDOW].dc = previous;
}

void scr_draw_pending() {
  // Drawing sends messages to objects, and a handler that asks for an update must not start a
  // second pass over the same lists and buffers.
  if (g_in_update) return;
  g_in_update = true;
  g_failure = 0;
  bool ran_again = false;
  for (;;) {
    one_pass();
    if (!g_failure) break;
    // The first failure shows the message and ends the loop; g_warned then keeps the message away
    // until it is cleared. Later failures earn one extra pass, and ran_again prevents a third.
    if (!g_warned) {
      show_message(53);
      g_warned = true;
      break;
    }
    // The failed objects draw as grey boxes now; one more pass shows them.
    g_failure = 0;
    if (ran_again) break;
    ran_again = true;
  }
  if (win::HDC dc = g_surface[SCR_WINDOW].dc) {
    uint16_t depth =
        static_cast<uint16_t>(win::GetDeviceCaps(dc, win::BITSPIXEL) * win::GetDeviceCaps(dc, win::PLANES));
    // g_depth is zero until the first update has measured it, so objects hear of a change only
    // when there is an earlier depth to compare with.
    if (g_depth && depth != g_depth) dobj_broadcast(&g.list, 0, DM_DEPTH_CHANGED, nullptr);
    g_depth = depth;
  }
  DisplayList* edit = tb_edit_list();
  if (edit && edit->used != 0) dobj_purge_list(edit, 1);
  dobj_purge_list(&g.list, 1);
  g.state = static_cast<uint16_t>(g.state & ~PENDING);
  g_in_update = false;
}

// Takes exactly one layer bit; other values are ignored. The rectangle goes to that layer's
// surface and to those above it: DOBJ_LAYER_4 spoils the composite and the window but leaves the
// background buffer as it is. A rectangle wholly off the screen adds nothing and marks nothing
// pending.
void scr_invalidate_rect(const win::RECT* r, int layer) {
  int first;
  switch (layer) {
    case DOBJ_LAYER_2:
      first = SCR_BACKGROUND;
      break;
    case DOBJ_LAYER_4:
      first = SCR_COMPOSITE;
      break;
    case DOBJ_LAYER_8:
      first = SCR_WINDOW;
      break;
    default:
      return;
  }
  win::RECT c{};
  if (!win::IntersectRect(&c, r, &g.screen)) return;
  for (int i = first; i <= SCR_WINDOW; ++i) g_surface[i].update = rl_add_rect(g_surface[i].update, &c);
  scr_mark_pending();
}

UpdateList scr_draw_surface(win::HDC source, ScreenSurface* surface, uint16_t layers) {
  color_realize_palette(surface->dc);
  return dobj_update_layer(&g.list, layers, surface->update, source, surface->dc);
}

void scr_add_selection_rect(const win::RECT* r) {
  g.selection = rl_add_rect(g.selection, r);
}

UpdateList dobj_update_layer(DisplayList* list, uint16_t layers, UpdateList u, win::HDC source, win::HDC dc) {
  u = dobj_collect_invalid(list, layers, u, dc);
  u = rl_coalesce(u);
  if (layers & DOBJ_LAYER_8) {
    // Zeroing the global hands the list over, so its entries belong to one list only.
    u = rl_join(u, g.selection);
    g.selection = 0;
    // Taking the opaque objects out of the clip keeps the copy below from painting the scene
    // behind over them, which would show as flicker.
    dobj_exclude_opaque(list, layers, dc, 0);
  }
  show_pass(u, layers);
  if (source) {
    // Only a window pass fed by a buffer can run a transition; drawing straight to the window has
    // no finished picture to hand over.
    if (layers == DOBJ_LAYER_8 && g.transition)
      g.transition(u, source, dc, &g.screen);
    else
      rl_blit(u, source, dc);
  } else if (layers & DOBJ_LAYER_2) {
    dobj_fill_background(u, dc);
  }
  ex_poll_sound();
  dml_lock(list);
  u = dobj_draw_layer(list, layers, u, dc);
  if (layers & DOBJ_LAYER_8) {
    win::SelectClipRgn(dc, win::HRGN{});
    // Starts from an empty list to which objects add areas to be restored from the source. The
    // copy then excludes all visible, unerased objects of the layer, opaque or not, so that it
    // does not cover what was just drawn.
    UpdateList back = dobj_send_to_layer(list, layers, 0, dc, DM_COPY_BACK);
    if (back && source) {
      dobj_exclude_opaque(list, layers, dc, 1);
      rl_blit(back, source, dc);
      win::SelectClipRgn(dc, win::HRGN{});
    }
    dobj_draw_selection(list, dc);
  }
  dml_unlock(list);
  return u;
}

// Walks from the top object down, passing the list through: each object receives what the earlier
// ones returned, and its answer replaces the list.
UpdateList dobj_collect_invalid(DisplayList* list, uint16_t layers, UpdateList u, win::HDC dc,
                                uint32_t stop) {
  if (!dml_lock(list)) return u;
  for (DisplayObject* o = dml_last(list); o; o = dml_prev(o)) {
    if (reinterpret_cast<uint8_t*>(o) < list->data + stop) break;
    if (!(o->flags & layers)) continue;
    // A plain shape with nothing invalid would give the list back as it is.
    if (o->invalid_list == 0 && dobj_walks_as_plain_shape(o)) continue;
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.update = u;
    a.dc = dc;
    a.selector = static_cast<int16_t>(layers);
    u = static_cast<UpdateList>(dobj_send(o, DM_GIVE_INVALID, &a));
  }
  dml_unlock(list);
  return u;
}

UpdateList dobj_send_to_layer(DisplayList* list, uint16_t layers, UpdateList value, win::HDC dc,
                              int32_t code) {
  if (!dml_lock(list)) return value;
  for (DisplayObject* o = dml_last(list); o; o = dml_prev(o)) {
    if (!(o->flags & layers)) continue;
    // A plain shape copies nothing back: it would give the list back.
    if (code == DM_COPY_BACK && dobj_walks_as_plain_shape(o)) continue;
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.selector = static_cast<int16_t>(layers);
    a.dc = dc;
    a.update = value;
    value = static_cast<UpdateList>(dobj_send(o, code, &a));
  }
  dml_unlock(list);
  return value;
}

UpdateList dobj_draw_layer(DisplayList* list, uint16_t layers, UpdateList u, win::HDC dc) {
  return dobj_draw_layer_settled(list, layers, u, dc, 2, nullptr, 0);
}

UpdateList dobj_draw_layer_settled(DisplayList* list, uint16_t layers, UpdateList u, win::HDC dc,
                                   uint32_t settled_end, const uint32_t* touched, size_t touched_count) {
  if (!dc) return 0;
  if (!dml_lock(list)) return u;
  // The area to draw as one rectangle, worked out again only when the list
  // may have changed: a plain shape wholly outside it would draw nothing,
  // so a group of many shapes costs little where one of them changed.
  UpdateList bounded = 0;
  // The offset in u names only a list's first entry, so an equal value does not prove equal
  // contents; the flag forces new bounds after any object has gone the full way.
  bool stale = true;
  win::RECT area{};
  auto draw = [&](DisplayObject* o) {
    if (!(o->flags & layers)) return;
    if (o->redraw_list == 0 && (o->flags & DOBJ_VISIBLE) && dobj_walks_as_plain_shape(o)) {
      if (stale || bounded != u) {
        rl_bounds(u, &area);
        bounded = u;
        stale = false;
      }
      const win::RECT shape = dobj_plain_shape_area(o);
      // Edges are half-open, so touching is not overlapping: a shape spanning 10 to 20 beside an
      // area spanning 20 to 30 gives 20 >= 20 and is passed by.
      if (std::max(shape.left, area.left) >= std::min(shape.right, area.right) ||
          std::max(shape.top, area.top) >= std::min(shape.bottom, area.bottom)) {
        o->invalid_list = 0;
        o->spare_list = 0;
        return;
      }
    }
    stale = true;
    // The object's own areas join the running list, and the objects above it, drawn later, repaint
    // there too. That keeps the stacking order right.
    o->redraw_list = rl_join(u, o->redraw_list);
    u = o->redraw_list;
    if (o->flags & DOBJ_VISIBLE) {
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.selector = static_cast<int16_t>(layers);
      a.dc = dc;
      int32_t answer = dobj_send(o, DM_DRAW, &a);
      // Zero means the object has no list to give back, and the one so far stays in force.
      if (answer) u = static_cast<UpdateList>(answer);
    } else if (!(o->flags & DOBJ_ERASED)) {
      dobj_send(o, DM_NOT_DRAWN, nullptr);
    }
    // These are pool offsets, which must not outlive the pool that is freed at the end of the
    // pass.
    o->redraw_list = 0;
    o->invalid_list = 0;
    o->spare_list = 0;
  };
  // The settled run draws only where the area touches it; those it does
  // not touch would be passed by.
  DisplayObject* o = dml_first(list);
  if (settled_end > 2) {
    for (size_t i = 0; i < touched_count; ++i)
      draw(reinterpret_cast<DisplayObject*>(list->data + touched[i]));
    uint16_t word = 0;
    // A zero word ends the list, and the bounds test comes before the read: with used at 100, an
    // end of 98 is read, while an end of 100 leaves word zero and nothing follows the run.
    if (settled_end + 2 <= list->used) std::memcpy(&word, list->data + settled_end, 2);
    o = word ? reinterpret_cast<DisplayObject*>(list->data + settled_end) : nullptr;
  }
  for (; o; o = dml_next(o)) draw(o);
  dml_unlock(list);
  return u;
}

// Narrows the clip of dc by the bounds of visible, unerased objects; a nonzero all includes those
// not marked opaque. The clip stays narrowed on return, so the caller has to reset it.
void dobj_exclude_opaque(DisplayList* list, uint16_t layers, win::HDC dc, int all) {
  if (!dml_lock(list)) return;
  for (DisplayObject* o = dml_last(list); o; o = dml_prev(o)) {
    if (!(o->flags & layers) || !(o->flags & DOBJ_VISIBLE) || (o->flags & DOBJ_ERASED)) continue;
    if (!all && !(o->flags & DOBJ_OPAQUE)) continue;
    ObjRect b = o->bounds;
    win::ExcludeClipRect(dc, b.left, b.top, b.right, b.bottom);
  }
  dml_unlock(list);
}

void dobj_draw_selection(DisplayList* list, win::HDC dc) {
  win::HRGN all = win::CreateRectRgn(-10000, -10000, 10000, 10000);
  // The context takes a copy of the region, so it can be deleted at once. The wide clip lets
  // handles draw outside the update area.
  win::SelectClipRgn(dc, all);
  win::DeleteObject(all);
  if (!dml_lock(list)) return;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = dc;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if ((o->flags & (DOBJ_SELECTED | DOBJ_VISIBLE)) != (DOBJ_SELECTED | DOBJ_VISIBLE)) continue;
    a.selector = static_cast<int16_t>(o->flags);
    dobj_send(o, DM_DRAW_HANDLES, &a);
  }
  dml_unlock(list);
}

// Mode 1 turns both buffers off, 2 keeps only the composite, 3 allows both; other values leave the
// switches alone. The result is the number of surfaces really in use, which can be lower than the
// mode if a bitmap could not be made.
int scr_set_buffering(int mode) {
  if (mode >= 1 && mode <= 3) {
    g_off[SCR_BACKGROUND] = mode != 3;
    g_off[SCR_COMPOSITE] = mode == 1;
    for (int i = 0; i < 2; ++i)
      if (g_off[i]) delete_bitmap(&g_surface[i]);
  }
  if (g.window) {
    win::HDC dc = scr_get_dc(g.window);
    win::HDC previous = g_surface[SCR_WINDOW].dc;
    g_surface[SCR_WINDOW].dc = dc;
    // Making the bitmaps now, rather than at the next update, lets the result reflect them; the
    // contexts are dropped again and the bitmaps kept.
    prepare(SCR_BACKGROUND);
    prepare(SCR_COMPOSITE);
    end_buffer(SCR_BACKGROUND);
    end_buffer(SCR_COMPOSITE);
    g_surface[SCR_WINDOW].dc = previous;
    scr_release_dc(g.window, dc);
  }
  return scr_buffering();
}

int scr_buffering() {
  int n = 1;
  for (int i = 0; i < 2; ++i)
    if (!g_off[i] && g_surface[i].bitmap) ++n;
  return n;
}

void scr_get_scroll_origin(int32_t* x, int32_t* y) {
  *x = g_scroll_x;
  *y = g_scroll_y;
}

void scr_set_scroll_origin(int32_t x, int32_t y) {
  if (g.window) {
    win::RECT area{-10000, -10000, 10000, 10000};
    win::ScrollWindow(g.window, g_scroll_x - x, g_scroll_y - y, &area, nullptr);
  }
  // The picture moves against the scroll, the visible rectangle with it: going from 0 to 50 shifts
  // the pixels by -50 and g.screen.left from 0 to 50. Both steps need the old offset, so it is
  // replaced only afterwards.
  win::OffsetRect(&g.screen, x - g_scroll_x, y - g_scroll_y);
  g_scroll_x = x;
  g_scroll_y = y;
  // The buffers hold the scene at the old offset: everything is drawn again.
  if (g.window) scr_invalidate_rect(&g.screen, DOBJ_LAYER_2);
}

win::HDC scr_get_dc(win::HWND window) {
  win::HDC dc = win::GetDC(window);
  if (!dc) return dc;
  // With this origin callers draw in scene coordinates: at a scroll of 100, scene x 120 lands on
  // pixel 20.
  win::SetWindowOrgEx(dc, g_scroll_x, g_scroll_y, nullptr);
  color_realize_palette(dc);
  return dc;
}

void scr_release_dc(win::HWND window, win::HDC dc) {
  if (dc) win::ReleaseDC(window, dc);
}

void scr_rect_to_scene(win::RECT* r) {
  win::OffsetRect(r, g_scroll_x, g_scroll_y);
}

void scr_window_to_scene(win::POINT* p) {
  p->x += g_scroll_x;
  p->y += g_scroll_y;
}

void scr_scene_to_window(win::POINT* p) {
  p->x -= g_scroll_x;
  p->y -= g_scroll_y;
}

// Clip regions are in device units, so a scene region is shifted by minus the origin: with an
// origin of 100, 120 to 150 becomes 20 to 50. Selecting copies it, and shifting it back leaves the
// caller's region unchanged. A null region removes the clip.
void scr_select_clip_region(win::HDC dc, win::HRGN region) {
  win::POINT origin{};
  win::GetWindowOrgEx(dc, &origin);
  if (region) win::OffsetRgn(region, -origin.x, -origin.y);
  win::SelectClipRgn(dc, region);
  if (region) win::OffsetRgn(region, origin.x, origin.y);
}

void scr_set_show_updates(int on) {
  g.show_updates = on;
}

void scr_attach_window(win::HWND window) {
  g.window = window;
  take_client_rect(window);
}

// Refreshes the rectangle without changing the attached window; prepare notices bitmaps of the
// wrong size at the next update.
void scr_read_client_rect(win::HWND window) {
  take_client_rect(window);
}

// The display list is kept. Until another window is attached, scr_update only purges it.
void scr_detach_window() {
  g.window = nullptr;
  delete_bitmap(&g_surface[SCR_BACKGROUND]);
  delete_bitmap(&g_surface[SCR_COMPOSITE]);
}

void scr_set_transition_copy(ScreenTransitionFn fn) {
  g.transition = fn;
}

void scr_report_draw_failure(int code) {
  // Zero is ignored, so a later success cannot hide a failure from the same pass.
  if (code) g_failure = code;
}

void scr_clear_warned() {
  g_warned = false;
}

const ScreenSurface* scr_surface(int which) {
  return which >= 0 && which < 3 ? &g_surface[which] : nullptr;
}

void scr_reset_for_test() {
  // The bitmaps and the list must be released before the assignments below overwrite the only
  // handles to them.
  scr_detach_window();
  dml_free(&g.list);
  g = Screen{};
  g_scroll_x = g_scroll_y = 0;
  for (ScreenSurface& s : g_surface) s = ScreenSurface{};
  g_off[0] = g_off[1] = false;
  g_depth = 0;
  g_in_update = false;
  g_failure = 0;
  g_warned = false;
  g_hooks = ScreenHooks{};
  rl_free_pool();
}
