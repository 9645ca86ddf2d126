// The standard fonts: built from the program's font resources (the menu
// font from the system's metrics), cached, and used to draw and measure.
#include "text/fontstk.h"

#include "frame/str.h"
#include "frame/version.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"
#include "win/user_screen.h"

using namespace win;

namespace {

// While built is set, this record holds the cache's own font, which free_cache deletes; the copies
// handed out carry owned 0.
struct Slot {
  FontHandleRecord record;
  int32_t built;
};
// The font number is the index itself, so numbers 1 to 16 need 17 slots and slot 0 stays unbuilt.
constexpr int kSlots = 17;

// A movable block: its slots may be touched only between lock_cache and unlock_cache.
HGLOBAL g_cache;

Slot* lock_cache() {
  return g_cache ? static_cast<Slot*>(GlobalLock(g_cache)) : nullptr;
}

void unlock_cache() {
  GlobalUnlock(g_cache);
}

HFONT stock_system_font() {
  return HFONT(GetStockObject(SYSTEM_FONT).v);
}

// The logical font of resource n, or 0 when there is none.
int resource_logfont(int n, LOGFONTA* lf) {
  HINSTANCE inst = str_instance();
  HRSRC res = FindResourceA(inst, MAKEINTRESOURCE(n), MAKEINTRESOURCE(FSTK_FONT_RESOURCE_TYPE));
  if (!res) return 0;
  HGLOBAL loaded = LoadResource(inst, res);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  return fontw_font_from_resource(bytes, SizeofResource(inst, res), lf);
}

void measure(FontHandleRecord* r) {
  HDC dc = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) {
    // Without a display context the record still gets fixed nonzero metrics, so layout code has
    // numbers to work with.
    r->metrics = FontMetrics{10, 2, 10, 2, 13};
    return;
  }
  HGDIOBJ old = SelectObject(dc, r->font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The old font goes back first, because a font still selected into a context cannot be properly
  // deleted later.
  SelectObject(dc, old);
  DeleteDC(dc);
  r->metrics.ascent = tm.tmAscent;
  r->metrics.descent = tm.tmDescent;
  r->metrics.widest = tm.tmMaxCharWidth;
  r->metrics.leading = tm.tmExternalLeading;
  // The leading counts here but not in fstk_font_height: ascent 12, descent 3 and leading 1 give a
  // line of 16 and a height of 15.
  r->metrics.line_height = tm.tmAscent + tm.tmDescent + tm.tmExternalLeading;
}

// Font handles taken from the cache earlier are dead after this, so none may still be selected or
// kept by a window.
void free_cache() {
  if (!g_cache) return;
  if (Slot* slots = lock_cache()) {
    for (int i = 0; i < kSlots; ++i)
      if (slots[i].built) fontw_delete_font(&slots[i].record);
    unlock_cache();
  }
  GlobalFree(g_cache);
  g_cache = HGLOBAL();
}

}  // namespace

int fstk_startup() {
  if (g_cache) return 1;
  // The zeroed memory is what marks each slot as not built.
  g_cache = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(Slot) * kSlots);
  return g_cache ? 1 : 0;
}

void fstk_shutdown() {
  free_cache();
}

int fontstk_init() {
  return fstk_startup();
}

void fontstk_shutdown() {
  fstk_shutdown();
}

// The new cache starts empty, so each font is built again, under the current settings, when it is
// next asked for.
void fontstk_empty() {
  free_cache();
  fstk_startup();
}

int fstk_build_font(int n, FontHandleRecord* out) {
  *out = FontHandleRecord{};
  if (n < FSTK_FIRST || n > FSTK_LAST) return 0;
  if (n == FSTK_MENU && ut_has_v4_shell()) {
    NONCLIENTMETRICSA ncm{};
    ncm.cbSize = sizeof ncm;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
      out->font = CreateFontIndirectA(&ncm.lfMenuFont);
      out->owned = 1;
    }
  } else {
    LOGFONTA lf;
    if (resource_logfont(n, &lf)) {
      // Only a plain ANSI font takes the system font's character set; a resource that names
      // another set keeps it.
      if (str_double_byte() && lf.lfCharSet == ANSI_CHARSET) {
        LOGFONTA sys{};
        GetObjectA(stock_system_font(), sizeof sys, &sys);
        lf.lfCharSet = sys.lfCharSet;
      }
      out->font = CreateFontIndirectA(&lf);
      out->owned = 1;
    }
  }
  // Reached when the resource is missing, the system call fails or creation fails. A stock object
  // must not be deleted, hence owned 0.
  if (!out->font) {
    out->font = stock_system_font();
    out->owned = 0;
  }
  if (!out->font) return 0;
  measure(out);
  return 1;
}

int fstk_get_font(int n, FontHandleRecord* out) {
  *out = FontHandleRecord{};
  if (n < FSTK_FIRST || n > FSTK_LAST) return 0;
  Slot* slots = lock_cache();
  if (!slots) return fstk_build_font(n, out);
  int ok = 1;
  if (!slots[n].built) {
    ok = fstk_build_font(n, &slots[n].record);
    // A failed build leaves the slot unbuilt, so the next call tries again.
    slots[n].built = ok;
  }
  if (ok) {
    *out = slots[n].record;
    out->owned = 0;
  }
  unlock_cache();
  return ok;
}

HFONT fstk_font_handle(int n) {
  FontHandleRecord r;
  fstk_get_font(n, &r);
  HFONT font = r.font;
  if (r.owned) {
    // Without a cache nobody would delete the font; the stock font stands in.
    fontw_delete_font(&r);
    font = stock_system_font();
  }
  return font;
}

void fstk_select_font(FontHandleRecord* previous, HDC dc, int n) {
  FontHandleRecord r;
  fstk_get_font(n, &r);
  fontw_select_font(previous, dc, &r);
}

int fstk_text_out(HDC dc, int n, int x, int y, const char* text, int length) {
  FontHandleRecord font, previous;
  if (!fstk_get_font(n, &font)) return 0;
  fontw_select_font(&previous, dc, &font);
  int ok = fontw_text_out(dc, x, y, text, length);
  FontHandleRecord ignored;
  // The previous font is selected back before ours is deleted; the record that comes out of this
  // selection is of no use.
  fontw_select_font(&ignored, dc, &previous);
  fontw_delete_font(&font);
  return ok;
}

// Adds the ascent to reach the baseline: y 100 with an ascent of 12 draws at 112.
int fstk_text_out_top(HDC dc, int n, int x, int y, const char* text, int length) {
  return fstk_text_out(dc, n, x, y + fstk_font_ascent(n), text, length);
}

int fstk_text_width(HDC dc, int n, const char* text, int length) {
  HDC use = dc;
  if (!use) use = GetDC(HWND());
  if (!use) return 0;
  int width = 0;
  FontHandleRecord font, previous;
  if (fstk_get_font(n, &font)) {
    fontw_select_font(&previous, use, &font);
    width = fontw_text_width(use, text, length);
    FontHandleRecord ignored;
    fontw_select_font(&ignored, use, &previous);
    fontw_delete_font(&font);
  }
  // Only a context fetched here is released; the caller's own stays with the caller.
  if (!dc) ReleaseDC(HWND(), use);
  return width;
}

namespace {
// The metrics are copied out before the record is released, so this also works for a font built
// just for this call.
FontMetrics metrics_of(int n) {
  FontHandleRecord r;
  fstk_get_font(n, &r);
  FontMetrics m = r.metrics;
  fontw_delete_font(&r);
  return m;
}
}  // namespace

int fstk_font_ascent(int n) {
  return metrics_of(n).ascent;
}
int fstk_font_descent(int n) {
  return metrics_of(n).descent;
}
int fstk_font_widest(int n) {
  return metrics_of(n).widest;
}
int fstk_font_leading(int n) {
  return metrics_of(n).leading;
}
int fstk_line_height(int n) {
  return metrics_of(n).line_height;
}
int fstk_font_height(int n) {
  FontMetrics m = metrics_of(n);
  return m.ascent + m.descent;
}
