// Text display objects (see textobj.h).
#include "toolbox/textobj.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/color.h"
#include "display/gfxdrw_w.h"
#include "display/gfxutil.h"
#include "display/objrect.h"
#include "display/rlist.h"
#include "display/screen_w.h"
#include "engine/extext.h"
#include "frame/mem32_w.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/scroll.h"
#include "toolbox/pending.h"
#include "win/gdi_region.h"

namespace {

// Set while a scroll bar follows the mouse: the text's invalidations then
// go to the object being tracked.
bool g_tracking = false;

// The cast holds only for objects made as a TxoTextObject, whose head is the DisplayObject at its
// start; nothing here checks it.
TxoTextObject* as_txo(DisplayObject* o) {
  return reinterpret_cast<TxoTextObject*>(o);
}

// The old handle is overwritten, not freed, so a caller that gives up a block must read it first,
// as DM_REMOVE does.
void set_kept(TxoTextObject* t, win::HGLOBAL h, uint32_t size) {
  std::memcpy(t->kept, &h, sizeof h);
  t->kept_size = size;
}

// The caller owns the block. An empty input still gets one byte, so a null result means failure
// and not "nothing to copy".
win::HGLOBAL copy_block(const void* from, uint32_t size) {
  win::HGLOBAL h = mem_alloc(size ? size : 1, MEM_MOVABLE);
  if (!h) return nullptr;
  void* p = mem_lock(h);
  if (!p) {
    mem_free(h);
    return nullptr;
  }
  if (size) std::memcpy(p, from, size);
  mem_unlock(h);
  return h;
}

bool scrolls(TextHandle text) {
  return text && ed_has_scroll_state(text);
}

// Texts drawn opaquely cover their whole box.
bool drawn_opaque(TextHandle text) {
  const int mode = ed_get_draw_mode(text);
  return mode == 0 || mode == ED_DRAW_MODE_DEFAULT;
}

// The box a scrolling text shows: its visible frame with the scroll bar.
win::RECT scroll_box(TextHandle text) {
  win::RECT b{};
  ed_get_content_rect(text, &b);
  return b;
}

// The update list that what changed goes into: the second one for texts
// drawn through what lies behind them.
void add_update(DisplayObject* o, const win::RECT& r, bool second) {
  // Empty rectangles are dropped here, so callers can pass a computed area without testing it.
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (second)
    o->invalid_list = rl_add_rect(o->invalid_list, &r);
  else
    o->redraw_list = rl_add_rect(o->redraw_list, &r);
}

// The text's invalidations while its scroll bar follows the mouse.
void tracked_redraw(TextHandle text, const win::RECT* rect, void* context) {
  auto* o = static_cast<DisplayObject*>(context);
  if (!o || !rect) return;
  add_update(o, *rect, !drawn_opaque(text));
  scr_mark_pending();
}

// The thin black frame just outside a scrolling text's box.
void draw_frame(DisplayObject* o, win::HDC dc) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = GFX_MODE_COPY;
  s.fill_on = 0;
  s.line_on = 1;
  s.pen_width = 1;
  s.pen_height = 1;
  s.line_color = 0x000000;
  s.line_bg = 0x000000;
  std::memcpy(s.line_pattern, GFX_PATTERN_SOLID, 8);
  const win::RECT b = obj_rect_get(o->bounds);
  gfx_draw_shape_rect(dc, &s, b.left - 1, b.top - 1, b.right, b.bottom + 1, color_file_background());
}

void draw(DisplayObject* o, DisplayMessageArgs* a) {
  const TextHandle text = txo_text(o);
  if (!text || !a || !a->dc) return;
  // Only the lines that meet the area being drawn are drawn: typing into a
  // long text repaints one line, not all of them.
  // The clip of the context is left as it is: what lies outside the area
  // is only not drawn.
  win::RECT outer = txo_outer_box(o);
  win::RECT clip{};
  const int kind = win::GetClipBox(a->dc, &clip);
  if (kind == win::NULLREGION) return;
  // When the clip box cannot be read (RGN_ERROR), the whole outer box stays the area to draw.
  if (kind != win::RGN_ERROR && !win::IntersectRect(&outer, &outer, &clip)) return;
  win::RECT asked{};
  if (o->redraw_list) {
    // A pending redraw list narrows the area further, to the bounds of what it shares with the
    // box; when they share nothing, drawing ends here.
    if (!rl_intersect_bounds(o->redraw_list, &outer, &asked) || asked.left >= asked.right ||
        asked.top >= asked.bottom)
      return;
    outer = asked;
  }
  ed_draw(text, a->dc, &outer);
  if (scrolls(text)) {
    if (ed_get_border(text) != 1 || ed_is_editor_text(text)) draw_frame(o, a->dc);
    ed_draw_scroll_bar(text, a->dc);
  }
}

int32_t hit(DisplayObject* o, DisplayMessageArgs* a) {
  if (!a || (o->flags & DOBJ_ERASED)) return 0;
  const win::RECT box = txo_outer_box(o);
  const win::POINT p{a->x, a->y};
  if (!win::PtInRect(&box, p)) return 0;
  const TextHandle text = txo_text(o);
  // A text drawn through to what lies behind is hit only on its characters, so a click between
  // them can reach the object below. Opaque and scrolling texts take the click anywhere in their
  // box.
  if (text && !drawn_opaque(text) && !scrolls(text) && !txo_hit_ink(a, o, p)) return 0;
  a->id = o->id;
  return -1;
}

// A press on a working scroll bar: the bar follows the mouse.
int32_t press(DisplayObject* o, DisplayMessageArgs* a) {
  const TextHandle text = txo_text(o);
  if (!a || !scrolls(text) || !ed_needs_scroll_bar(text)) return dobj_default_message(o, DM_ACTIVATE, a);
  win::RECT bar{};
  ed_scroll_bar_rect(text, &bar);
  if (!win::PtInRect(&bar, win::POINT{a->x, a->y})) return dobj_default_message(o, DM_ACTIVATE, a);
  win::HDC dc = a->dc;
  const win::HWND window = scr_window();
  // Only a context fetched here is released at the end; one passed in by the caller stays the
  // caller's.
  const bool own = !dc;
  if (own) dc = scr_get_dc(window);
  // The flag and callback must be in place before the mouse is followed, since the scrolling
  // reports its changes through them. Both are taken back before returning, because the callback
  // holds the address of o, which may not outlive this press.
  g_tracking = true;
  ed_set_redraw_callback(text, tracked_redraw, o);
  ed_scroll_bar_mouse(text, dc, a->x, a->y);
  ed_set_redraw_callback(text, nullptr, nullptr);
  g_tracking = false;
  if (own && dc) scr_release_dc(window, dc);
  return 1;
}

// Reshapes the text to a new box; 0 or the layout's error.
int32_t reshape(DisplayObject* o, win::RECT want) {
  const TextHandle text = txo_text(o);
  const bool scrolling = scrolls(text);
  const int32_t bar = scrolling ? ED_SCROLL_BAR_WIDTH : 0;
  // The indent can be negative, and either way it takes up width, so its absolute value goes into
  // the minimum. A box that is too narrow is widened to the right; its left edge stays.
  const int32_t indent = std::abs(ed_selection_indent(text));
  if (want.right - want.left - indent - bar < TXO_MIN_WIDTH)
    want.right = want.left + indent + bar + TXO_MIN_WIDTH;
  const win::RECT old = obj_rect_get(o->bounds);
  win::RECT layout{};
  ed_get_layout_rect(text, &layout);
  // Sideways the layout keeps its margins: with an old box from 10 to 110 and a layout from 14 to
  // 106, a wanted box from 30 to 180 gives a layout from 34 to 176. Vertically it only moves by
  // dy.
  const int32_t dy = want.top - old.top;
  // The layout keeps its place inside the box; its bottom is open, or for a
  // scrolling text the bottom of all its lines.
  win::RECT next{want.left + (layout.left - old.left), layout.top + dy,
                 want.right + (layout.right - old.right), scrolling ? layout.bottom + dy : ED_OPEN_HEIGHT};
  const int32_t position = scrolling ? ed_scroll_position(text) : 0;
  ed_set_layout_rect(text, &next);
  // The display starts above the layout by the scroll position, so the same lines stay in view: a
  // layout top of 50 scrolled by 30 gives a display top of 20.
  const win::RECT display{next.left, next.top - position, next.right, ED_OPEN_HEIGHT};
  ed_set_display_rect(text, &display);
  ed_invalidate_layout(text);
  win::RECT changed{};
  const int32_t bottom = ed_layout(text, win::HDC{}, &changed, 0, 1, scrolling ? 1 : 0);
  // At this point the text already has the new rectangles while the object's bounds are still the
  // old ones. A caller that wants the old shape back must reshape again, as DM_SET_BOUNDS does.
  if (const int e = edc_last_error()) return e;
  if (scrolling) {
    ed_set_visible_height(text, std::max<int32_t>(want.bottom - want.top, 1), 0, 0);
    const win::RECT box = scroll_box(text);
    obj_rect_set(o->bounds, box);
  } else {
    // The wanted bottom is ignored for a text that does not scroll, as its lines decide the
    // height: top 20, wanted bottom 300 and lines ending at 84 give a bottom of 84.
    want.bottom = std::max(bottom, want.top);
    obj_rect_set(o->bounds, want);
  }
  return 0;
}

// Messages 20 and 21: the text's embedded expressions shown again.
int32_t embedded(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  const TextHandle text = txo_text(o);
  if (!text || !a) return 0;
  ExTextEmbed embed(text);
  if (embed.marks().empty()) return 0;
  if (code == DM_CONTENT_CHANGED) {
    const int mode = a->selector;
    if (mode < 0 || mode > 2) return 0;
    embed_convert_runs(&embed, a->id, mode);
  } else {
    if (!a->pointer) return 0;
    embed_show_value_for_code(&embed, static_cast<int16_t>(a->value2),
                              static_cast<const ExprValue*>(a->pointer));
  }
  // The changes must be committed before the relayout, which measures the text itself.
  embed.commit();
  txo_relayout(o, a->dc);
  return 0;
}

}  // namespace

// The handle is stored as raw bytes, hence the copy. A null object gives a null handle, the same
// answer as an object without text, so callers need one test.
TextHandle txo_text(const DisplayObject* object) {
  TextHandle text{};
  if (object) std::memcpy(&text, reinterpret_cast<const TxoTextObject*>(object)->text, sizeof text);
  return text;
}

void txo_set_text(DisplayObject* object, TextHandle text) {
  if (object) std::memcpy(reinterpret_cast<TxoTextObject*>(object)->text, &text, sizeof text);
}

// The block still belongs to the object; the caller must not free it. The size is 0 when there is
// none.
win::HGLOBAL txo_kept_bytes(const DisplayObject* object, uint32_t* size) {
  win::HGLOBAL h{};
  if (object) std::memcpy(&h, reinterpret_cast<const TxoTextObject*>(object)->kept, sizeof h);
  if (size) *size = h ? reinterpret_cast<const TxoTextObject*>(object)->kept_size : 0;
  return h;
}

// Clearing the record makes both handles read as none. Used on an object that still holds a text
// or a kept block, it would lose them without freeing them.
void txo_init(TxoTextObject* t, DisplayMessageFn message, uint16_t flags) {
  std::memset(t, 0, sizeof *t);
  t->head.length = sizeof(TxoTextObject);
  t->head.message = message;
  t->head.flags = flags;
  t->non_scrolling = 1;
}

bool txo_unpack_text(const void* record, uint32_t size, int file, win::HWND window, TxoTextObject* t) {
  // The handle is cleared first, so after a failure the object has no text instead of a stale one.
  // A text held before is not destroyed here.
  txo_set_text(&t->head, TextHandle());
  if (!record) return false;
  const TextHandle text = ed_unpack_ptr(record, size, file, window);
  if (!text) return false;
  txo_set_text(&t->head, text);
  t->non_scrolling = ed_has_scroll_state(text) ? 0 : 1;
  return true;
}

void txo_place_text(DisplayObject* o, int32_t dx, int32_t dy) {
  const TextHandle text = txo_text(o);
  if (!text) return;
  if (dx || dy) {
    win::RECT layout{}, display{};
    ed_get_layout_rect(text, &layout);
    ed_get_display_rect(text, &display);
    win::OffsetRect(&layout, dx, dy);
    win::OffsetRect(&display, dx, dy);
    // OffsetRect also moves the bottom that marks an open height. If it was the marker before the
    // move, it is restored; otherwise it would turn into an ordinary coordinate and limit the
    // text.
    if (display.bottom - dy == ED_OPEN_HEIGHT) display.bottom = ED_OPEN_HEIGHT;
    ed_set_layout_rect(text, &layout);
    ed_set_display_rect(text, &display);
  }
  const bool scrolling = scrolls(text);
  const int32_t bottom = ed_layout(text, win::HDC{}, nullptr, 0, 1, scrolling ? 1 : 0);
  if (scrolling || edc_last_error()) return;
  // The bounds are not moved by dx and dy here. Only their bottom is set, from the laid-out lines
  // and never above the top.
  win::RECT box = obj_rect_get(o->bounds);
  box.bottom = std::max(bottom, box.top);
  obj_rect_set(o->bounds, box);
}

// Keeps a copy of the packed record in place of a live text, so that txo_pack_text can hand the
// same bytes out again. On failure the object is unchanged.
bool txo_keep_stored(TxoTextObject* t, const void* record, uint32_t size) {
  win::HGLOBAL h = copy_block(record, size);
  if (!h) return false;
  set_kept(t, h, size);
  t->head.flags = static_cast<uint16_t>(t->head.flags | DOBJ_FRAMED);
  return true;
}

win::HGLOBAL txo_pack_text(DisplayObject* o, uint32_t* size) {
  uint32_t n = 0;
  win::HGLOBAL out{};
  if (const TextHandle text = txo_text(o)) {
    // A live text takes precedence over kept bytes. The caller owns the result in both cases,
    // which is why the kept block is copied and not handed out itself.
    out = ed_pack_range(text, 0, ED_MAX_TEXT + 1, 0, &n);
  } else if (win::HGLOBAL kept = txo_kept_bytes(o, &n)) {
    const void* p = mem_lock(kept);
    out = p ? copy_block(p, n) : nullptr;
    if (p) mem_unlock(kept);
  }
  if (size) *size = out ? n : 0;
  return out;
}

bool txo_hit_ink(DisplayMessageArgs* a, DisplayObject* o, win::POINT p) {
  const TextHandle text = txo_text(o);
  if (!text) return false;
  win::HDC dc = a ? a->dc : win::HDC{};
  if (!ed_hit_info(text, dc, p.x, p.y, nullptr, nullptr, nullptr, 0)) return false;
  const int at = edc_hit_char_dc(text, dc, p, EDC_HIT_STRICT, nullptr);
  char c[2] = {};
  // Exactly one character must come back; a position past the last one has no ink to hit.
  if (at < 0 || ed_copy_text_into(text, at, at + 1, c) != 1) return false;
  // White space draws nothing.
  if (c[0] == ' ' || c[0] == '\t' || c[0] == '\r' || c[0] == '\n') return false;
  // The last character of a line is hit only up to its right edge.
  auto* r = static_cast<TextObject*>(win::GlobalLock(text));
  if (!r) return false;
  // The text record's own context is set aside while this one is used for measuring, and must be
  // back before the record is unlocked.
  const win::HDC lent = r->dc;
  win::HDC own{};
  if (!dc) dc = own = win::GetDC(r->window);
  r->dc = dc;
  ed_lock_tables(r);
  win::RECT left{}, right{};
  edc_char_to_point(r, at, &left, 1);
  // Position at + 1 after a line's last character is also the start of the next line. With the
  // preference set, the line end is measured: for a character from 90 to 98 the right limit is 98,
  // not the next line's left edge. It is reset at once because it belongs to the shared record.
  r->line_end_preference = 1;
  edc_char_to_point(r, at + 1, &right, 1);
  r->line_end_preference = 0;
  ed_unlock_tables(r);
  r->dc = lent;
  // The window is read from the record, so this must come before GlobalUnlock.
  if (own) win::ReleaseDC(r->window, own);
  win::GlobalUnlock(text);
  return p.x >= left.left && p.x < right.left;
}

// Drawing, hit testing and invalidation all use this box, so they agree on what the object covers.
// A border above 1 adds a pixel on each side: 10, 10, 110, 40 becomes 9, 9, 111, 41. A scrolling
// text reports its own outer bounds instead.
win::RECT txo_outer_box(DisplayObject* o) {
  win::RECT box = obj_rect_get(o->bounds);
  const TextHandle text = txo_text(o);
  if (text && ed_get_border(text) > 1 && !scrolls(text)) win::InflateRect(&box, 1, 1);
  if (scrolls(text)) ed_outer_bounds(text, &box);
  return box;
}

int32_t txo_relayout(DisplayObject* o, win::HDC dc) {
  const TextHandle text = txo_text(o);
  if (!text) return 0;
  const bool scrolling = scrolls(text);
  const win::RECT old = obj_rect_get(o->bounds);
  win::RECT changed{};
  const int32_t bottom = ed_layout(text, dc, &changed, 0, 0, scrolling ? 1 : 0);
  // On an error the bounds and update lists are left as they were.
  if (const int e = edc_last_error()) return e;
  // A scrolling text keeps the height it shows.
  win::RECT box = old;
  if (!scrolling) box.bottom = std::max(bottom, box.top);
  const bool grew = box.bottom > old.bottom, shrank = box.bottom < old.bottom;
  obj_rect_set(o->bounds, box);
  // The extra 6 matches the margin DM_REDRAW adds round a selected object.
  if (grew && text != tb_active_text() && (o->flags & DOBJ_SELECTED)) changed.bottom += 6;
  const bool empty = changed.left >= changed.right || changed.top >= changed.bottom;
  if (empty && !grew && !shrank) return 0;
  // The layout may report no changed lines although the height differs. The strip between the two
  // bottoms is then used: growing from 100 to 120 gives 100 to 120, while shrinking from 100 to 80
  // gives 80 to 80, which the next step extends to 100.
  if (empty) changed = win::RECT{box.left, std::min(old.bottom, box.bottom), box.right, box.bottom};
  if (shrank) changed.bottom = std::max(changed.bottom, old.bottom);
  // After shrinking, what lay behind the lost strip must show again, so even an opaque text uses
  // the second list.
  const bool second = !drawn_opaque(text) || shrank;
  add_update(o, changed, second);
  if (scrolling) {
    win::RECT bar{};
    ed_scroll_bar_rect(text, &bar);
    add_update(o, bar, second);
  }
  scr_mark_pending();
  return 0;
}

int32_t txo_set_scrolling(DisplayObject* o, int on) {
  const TextHandle text = txo_text(o);
  if (!text) return 0;
  TxoTextObject* t = as_txo(o);
  const bool now = scrolls(text);
  if (now == (on != 0)) return 0;
  // Set ahead of the conversion, and put back below if the text cannot be made scrolling.
  t->non_scrolling = on ? 0 : 1;
  win::RECT box = obj_rect_get(o->bounds);
  if (!on) {
    ed_remove_scrolling(text);
    ed_set_scrolling(text, 0);
    ed_set_border(text, 1);
    // The whole text shows again below the box's top.
    win::RECT layout{};
    ed_get_layout_rect(text, &layout);
    layout.bottom = ED_OPEN_HEIGHT;
    ed_set_layout_rect(text, &layout);
    const int32_t bottom = ed_layout(text, win::HDC{}, nullptr, 0, 1, 0);
    box.right = layout.right;
    box.bottom = std::max(bottom, box.top);
    obj_rect_set(o->bounds, box);
    return 0;
  }
  const int32_t height = box.bottom - box.top;
  int32_t visible = height;
  const int32_t window_bottom = scr_screen_rect().bottom;
  // The part below the screen is cut off: a box from 100 to 500 on a screen ending at 400 shows
  // 300 less the margin.
  if (box.bottom > window_bottom) visible -= box.bottom - window_bottom + TXO_BOTTOM_MARGIN;
  visible = std::min(visible, height);
  // A box that starts at or below the screen's bottom would have nothing left to show, so it keeps
  // its full height.
  if (visible < 1) visible = height;
  win::RECT layout{};
  ed_get_layout_rect(text, &layout);
  layout.bottom = layout.top + height;
  ed_set_layout_rect(text, &layout);
  ed_set_border(text, 2);
  ed_set_scrolling(text, 1);
  // On failure the scrolling switch, border and flag return to their plain values, and the caller
  // gets 8.
  if (!ed_make_scrolling(text, visible, nullptr)) {
    ed_set_scrolling(text, 0);
    ed_set_border(text, 1);
    t->non_scrolling = 1;
    return 8;
  }
  ed_layout(text, win::HDC{}, nullptr, 0, 1, 1);
  ed_set_visible_height(text, visible, 0, 0);
  // The bounds are read back from the text after its visible height is set, so that object and
  // text agree.
  obj_rect_set(o->bounds, scroll_box(text));
  return 0;
}

int32_t txo_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  const TextHandle text = txo_text(o);
  // While a bar is tracked, the callback's context follows the object address given with each
  // message, so that tracked_redraw adds to that object's lists.
  if (g_tracking && text) ed_set_redraw_context(text, o);
  switch (code) {
    case DM_DRAW:
      draw(o, a);
      return dobj_default_message(o, code, a);
    case DM_HIT:
      return hit(o, a);
    case DM_ACTIVATE:
      return press(o, a);
    case DM_REDRAW:
    case DM_INVALIDATE: {
      win::RECT r = txo_outer_box(o);
      if (o->flags & DOBJ_SELECTED) win::InflateRect(&r, 6, 6);
      const win::RECT screen = scr_screen_rect();
      win::RECT clipped{};
      // An object wholly off the screen needs no update. With an empty screen rectangle there is
      // nothing to clip against, and the unclipped box is added.
      if (screen.right > screen.left && !win::IntersectRect(&clipped, &r, &screen)) return 0;
      add_update(o, screen.right > screen.left ? clipped : r, code == DM_INVALIDATE);
      scr_mark_pending();
      return 0;
    }
    case DM_GIVE_INVALID:
      // The relayout comes first because it adds to the update lists, which must be complete
      // before the default handling runs.
      if (text && (o->flags & DOBJ_VISIBLE)) txo_relayout(o, a ? a->dc : win::HDC{});
      return dobj_default_message(o, code, a);
    case DM_SET_BOUNDS: {
      if (!a) return 0;
      if (!text) return dobj_default_message(o, code, a);
      const win::RECT old = obj_rect_get(o->bounds);
      // Only this error restores the old box; other errors leave the text as reshape left it.
      if (reshape(o, a->rect) == EDC_ERR_TOO_MANY_LINES) reshape(o, old);
      return 0;
    }
    case DM_REMOVE: {
      ed_destroy(text);
      txo_set_text(o, TextHandle());
      // The kept handle is read before it is cleared, or the block could no longer be freed. Both
      // handles are empty by the time the default handling sees the object.
      win::HGLOBAL kept = txo_kept_bytes(o, nullptr);
      set_kept(as_txo(o), nullptr, 0);
      if (kept) mem_free(kept);
      return dobj_default_message(o, code, a);
    }
    case DM_CONTENT_CHANGED:
    case DM_ERASE_NOTICE:
      return embedded(o, code, a);
    case DM_GET_BOUNDS:
      if (a) a->rect = txo_outer_box(o);
      return 0;
    case DM_IS_PLACEHOLDER:
      return 2;
    case DM_FONTS_CHANGED:
      if (!text) return 0;
      {
        auto* r = static_cast<TextObject*>(win::GlobalLock(text));
        // Only a text with a layout change pending is laid out and drawn again. The lock serves
        // this one look and is released before txo_relayout works on the text.
        const bool stale = r && r->first_changed != ED_LAYOUT_NONE;
        if (r) win::GlobalUnlock(text);
        if (!stale) return 0;
      }
      txo_relayout(o, a ? a->dc : win::HDC{});
      draw(o, a);
      return 0;
    default:
      return dobj_default_message(o, code, a);
  }
}
