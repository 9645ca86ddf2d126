// Text output: laying out and drawing a text object through its device
// context, the draw modes of one piece of characters, the inverting mask,
// and the smoothed output of a loaded text renderer with its font cache.
#include "text/edout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/str.h"
#include "text/edcaret.h"
#include "text/eddraw.h"
#include "text/edlayout.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "text/pending.h"
#include "text/scroll.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_region.h"
#include "win/gdi_text.h"

using namespace win;

namespace {

// Each result bit is the XNOR of destination and source: a source bit of 1 keeps the destination
// bit and a 0 flips it, so black mask pixels invert and white ones change nothing.
constexpr DWORD kDestXnorSource = 0x00990066;
// Added to the measured width and height, so that strokes reaching past the right or lower edge of
// the text cell still land in the mask.
constexpr int kMaskMargin = 16;

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0xFF8000 gives 255,
// 128, 0. PALETTERGB makes a palette device match the colour against its logical palette.
COLORREF palette_relative(uint32_t rgb) {
  return PALETTERGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

COLORREF file_background() {
  const EdOutHooks& h = ed_out_hooks();
  return h.file_background ? h.file_background() : RGB(255, 255, 255);
}

COLORREF file_background_relative() {
  const COLORREF c = file_background();
  return PALETTERGB(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The renderer's last font: the style it was made from, its bits and the font.
struct FontCache {
  bool valid = false;
  // The style as read from the font table, before the bits and the scale go in. The next lookup
  // compares against this one, so storing the scaled copy would make every lookup miss.
  TextStyle style{};
  uint32_t bits = 0;
  double scale = 0;
  FontHandleRecord font{};
};
FontCache g_cache;

// A run outside the table, or an empty table, gives style 0 instead of an index past the end.
int style_of(const TextObject* r, int run) {
  return r->run_count > 0 && run >= 0 && run < r->run_count ? r->runs[run].style : 0;
}

// Draws through a one-bit mask: every pixel under a glyph inverts the
// destination. False when the mask could not be made.
bool draw_inverse(TextObject* r, int32_t x, int32_t y, const char* chars, int count) {
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(r->dc, &tm)) return false;
  const int w = fontw_text_width(r->dc, chars, count) + kMaskMargin;
  const int h = tm.tmAscent + tm.tmDescent + kMaskMargin;
  HDC mem = CreateCompatibleDC(r->dc);
  if (!mem) return false;
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  if (!mask) {
    DeleteDC(mem);
    return false;
  }
  HGDIOBJ old_bitmap = SelectObject(mem, mask);
  PatBlt(mem, 0, 0, w, h, WHITENESS);
  // A font may be selected into two device contexts at once, unlike a bitmap, so the mask is drawn
  // with the very font the widths were measured with.
  HGDIOBJ old_font = SelectObject(mem, GetCurrentObject(r->dc, OBJ_FONT));
  SetTextAlign(mem, TA_LEFT | TA_BASELINE);
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, RGB(0, 0, 0));
  // With the baseline at the ascent, the top of the cell falls on row 0 of the mask. The copy
  // below starts at y minus the ascent, which puts the baseline back on y.
  fontw_text_out(mem, 0, tm.tmAscent, chars, count);
  // Copying a one-bit source to a colour device turns 0 bits into the destination's text colour
  // and 1 bits into its background colour. Black and white are therefore needed here, whatever
  // colours the text had.
  const COLORREF text = SetTextColor(r->dc, PALETTERGB(0, 0, 0));
  const COLORREF back = SetBkColor(r->dc, PALETTERGB(255, 255, 255));
  BitBlt(r->dc, x, y - tm.tmAscent, w, h, mem, 0, 0, kDestXnorSource);
  SetTextColor(r->dc, text);
  SetBkColor(r->dc, back);
  // The old objects go back first, because a bitmap still selected into a device context can't be
  // deleted.
  SelectObject(mem, old_font);
  SelectObject(mem, old_bitmap);
  DeleteObject(mask);
  DeleteDC(mem);
  return true;
}

// Smoothed output; false when no renderer is loaded or any of its steps fails.
bool draw_smoothed(TextObject* r, int32_t x, int32_t y, const char* chars, int count, int run, int32_t* out) {
  const EdTextRenderer* tr = ed_out_hooks().renderer;
  if (!tr || !tr->create_draw_context || !tr->get_drawer || !tr->draw) return false;
  void* context = nullptr;
  if (tr->create_draw_context(r->dc, &context) != 0 || !context) return false;
  void* drawer = nullptr;
  if (tr->get_drawer(&drawer) != 0 || !drawer) {
    // The context already exists at this point, so this way out has to release it too.
    if (tr->release_draw_context) tr->release_draw_context(context);
    return false;
  }
  const int mode = r->draw_mode == ED_DRAW_MODE_INVERSE ? 2 : r->draw_mode == ED_DRAW_MODE_BACKGROUND ? 1 : 0;
  const EdStyleRef ref{static_cast<int16_t>(style_of(r, run)), r->file};
  int32_t width = 0;
  const int result = tr->draw(drawer, context, x, y, chars, count, ed_renderer_font, &ref, &width, mode,
                              file_background_relative());
  // Both are released before the result is looked at, so a failed draw leaves nothing behind. On
  // failure the out value stays unset and plain drawing takes over.
  if (tr->release_drawer) tr->release_drawer(drawer);
  if (tr->release_draw_context) tr->release_draw_context(context);
  if (result != 0) return false;
  *out = x + width;
  return true;
}

}  // namespace

EdOutHooks& ed_out_hooks() {
  static EdOutHooks hooks;
  return hooks;
}

// Draws one piece in one run's style and gives the x where the next piece starts. A carriage
// return at the end is neither drawn nor measured.
int32_t ed_draw_segment(TextObject* r, int32_t x, int32_t baseline, const char* chars, int count, int run) {
  if (count > 0 && chars[count - 1] == '\r') --count;
  if (count <= 0 || !chars || !r->dc) return x;
  // An active object is drawn plain even with smoothing on. A smoothed draw that fails falls
  // through to the plain way below.
  if (r->smoothing && !r->active) {
    int32_t after = 0;
    if (draw_smoothed(r, x, baseline, chars, count, run, &after)) return after;
  }
  const int mode = r->draw_mode;
  bool drawn = false;
  if (mode == ED_DRAW_MODE_INVERSE) {
    drawn = draw_inverse(r, x, baseline, chars, count);
    // Without a mask the piece is still drawn, as ordinary transparent text in the current colour.
    if (!drawn) SetBkMode(r->dc, TRANSPARENT);
  } else if (mode == ED_DRAW_MODE_BACKGROUND) {
    SetBkMode(r->dc, TRANSPARENT);
    SetTextColor(r->dc, file_background_relative());
  } else if (mode == 5 || mode == 6 || mode >= 8) {
    SetBkMode(r->dc, OPAQUE);
  } else {
    SetBkMode(r->dc, TRANSPARENT);
  }
  if (!drawn) fontw_text_out(r->dc, x, baseline, chars, count);
  // Measured the same way for plain and inverted pieces. Only the smoothed way returns the
  // renderer's own width.
  return x + fontw_text_width(r->dc, chars, count);
}

void ed_set_text_color(HDC dc, uint32_t rgb) {
  if (dc) SetTextColor(dc, palette_relative(rgb));
}

void ed_fill_rect(TextObject* r, const RECT* rect, uint32_t rgb) {
  if (!r->dc || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return;
  const COLORREF back = SetBkColor(r->dc, palette_relative(rgb));
  // With a count of 0 no characters are drawn, and ETO_OPAQUE alone fills the rectangle with the
  // background colour. No brush has to be made.
  ExtTextOutA(r->dc, 0, 0, ETO_OPAQUE, rect, "", 0, nullptr);
  SetBkColor(r->dc, back);
}

void ed_draw_rule(HDC dc, uint32_t rgb, int /*unused*/, int32_t x1, int32_t x2, int32_t y) {
  if (!dc || x1 >= x2) return;
  HPEN pen = CreatePen(PS_SOLID, 1, GetNearestColor(dc, RGB(rgb >> 16, rgb >> 8, rgb)));
  HGDIOBJ old = SelectObject(dc, pen);
  // The rule lies one row below y. LineTo leaves out its end point, so x1 = 10 and x2 = 14 colour
  // the pixels 10 to 13.
  MoveToEx(dc, x1, y + 1, nullptr);
  LineTo(dc, x2, y + 1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

FontHandleRecord ed_renderer_font(HDC dc, double scale, const EdStyleRef* ref) {
  FontHandleRecord previous{};
  if (!dc || !ref) return previous;
  const int record = ts_style_font_record(ref->style, ref->file);
  TextStyle* entry = record ? tft_lock_entry(record) : nullptr;
  if (!entry) return previous;
  // Copied while the entry is locked, as the pointer must not be used after the unlock.
  const TextStyle style = *entry;
  tft_unlock(record);
  uint32_t bits = ts_style_bits(ref->style, ref->file);
  // Cleared before the cache test, so the stored bits and the compared bits follow the same rule.
  if (str_double_byte()) bits &= ~static_cast<uint32_t>(TS_UNDERLINE);
  const bool same = g_cache.valid && g_cache.font.font && g_cache.bits == bits && g_cache.scale == scale &&
                    std::memcmp(&g_cache.style, &style, sizeof(TextStyle)) == 0;
  if (!same) {
    ed_release_renderer_font();
    TextStyle made = style;
    font_set_style_bits(&made, static_cast<int16_t>(bits));
    const int points = font_style_point_size(&made);
    // The scaled size is rounded and kept within 1 to 32767: 12 points at 1.5 give 18, and 12 at
    // 0.01 round to 0 and become 1.
    font_set_size(&made, static_cast<int16_t>(std::clamp(std::lround(scale * points), 1L, 32767L)));
    FontHandleRecord font{};
    // The old font is gone by now, so a failure leaves the cache empty and the next call tries
    // again.
    if (!fontw_create_font(&made, &font) || !font.font) return previous;
    g_cache.valid = true;
    g_cache.style = style;
    g_cache.bits = bits;
    g_cache.scale = scale;
    g_cache.font = font;
  }
  fontw_select_font(&previous, dc, &g_cache.font);
  return previous;
}

void ed_release_renderer_font() {
  if (g_cache.font.font) fontw_delete_font(&g_cache.font);
  // Resetting the whole record clears the valid flag as well, so the next request makes a new
  // font. A second call finds no font and does nothing more.
  g_cache = FontCache{};
}

void ed_invert_selection(TextObject* r) {
  edc_invert_between(r, r->sel_start, r->sel_end);
}

int32_t ed_layout(TextHandle object, HDC dc, RECT* update, int refresh, int full, int refresh_scroll) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  if (!r) return 0;
  const bool scrolling = r->scrolling != 0;
  const bool own = !dc;
  if (own) dc = GetDC(HWND());
  // The context the object held is put back at the end, so a layout made in the middle of a
  // drawing doesn't take the drawing's context away.
  const HDC lent = r->dc;
  r->dc = dc;
  if (full) r->first_changed = ED_LAYOUT_ALL;
  RECT local{};
  const int32_t result = edc_layout(r, update ? update : &local, refresh, refresh_scroll);
  // After a failed layout the object's bottom and its scroll bar stay as they were.
  if (edc_last_error() == 0 && scrolling) {
    TextScrollState* st = ed_scroll_state(r);
    const int32_t adjustment = st ? st->adjustment : 0;
    r->layout.bottom = result - adjustment;
    if (st) {
      ed_place_scroll_bar(object);
      if (r->active && st->reveal) ed_reveal_caret(object);
    }
  }
  r->dc = lent;
  if (own) ReleaseDC(HWND(), dc);
  GlobalUnlock(object);
  return result;
}

// A non-null result keeps the object locked until ed_end_draw, so the two calls must come in pairs
// with the same state. With a null dc nothing is saved, clipped or hidden.
TextObject* ed_begin_draw(TextHandle object, HDC dc, EdDrawState* state) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  *state = EdDrawState{};
  if (!r) return nullptr;
  r->dc = dc;
  if (!dc) return r;
  state->saved_dc = SaveDC(dc);
  const RECT frame = ed_visible_frame(r);
  IntersectClipRect(dc, frame.left, frame.top, frame.right, frame.bottom);
  if (r->active && r->sel_start == r->sel_end && r->caret_shown && r->window) {
    // HideCaret counts its calls, so the state remembers this one and ed_end_draw answers it with
    // exactly one ShowCaret.
    HideCaret(r->window);
    state->caret_hidden = 1;
  }
  return r;
}

void ed_end_draw(TextHandle object, EdDrawState* state) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  if (!r) return;
  if (r->dc) {
    // The drawing painted over the highlight.
    if (r->active) ed_invert_selection(r);
    if (state->caret_hidden && r->window) ShowCaret(r->window);
    if (state->saved_dc) RestoreDC(r->dc, state->saved_dc);
  }
  r->dc = HDC();
  GlobalUnlock(object);  // this call's lock
  GlobalUnlock(object);  // ed_begin_draw's
  *state = EdDrawState{};
}

void ed_draw(TextHandle object, HDC dc, const RECT* clip) {
  if (!dc) return;
  EdDrawState state;
  TextObject* r = ed_begin_draw(object, dc, &state);
  if (!r) return;
  edc_draw(r, clip);
  ed_end_draw(object, &state);
}

void ed_set_draw_mode(TextHandle object, int mode) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  if (!r) return;
  // Only stored here: nothing is redrawn, and the mode takes effect with the next drawing.
  r->draw_mode = static_cast<int16_t>(mode);
  GlobalUnlock(object);
}

int ed_get_draw_mode(TextHandle object) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  if (!r) return ED_DRAW_MODE_DEFAULT;
  const int mode = r->draw_mode;
  GlobalUnlock(object);
  return mode;
}

void ed_set_smoothing(TextHandle object, int on) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  if (!r) return;
  r->smoothing = on ? 1 : 0;
  GlobalUnlock(object);
}

int ed_get_smoothing(TextHandle object) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  if (!r) return 0;
  const int on = r->smoothing;
  GlobalUnlock(object);
  return on;
}
