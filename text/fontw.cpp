// The font layer: fonts of text styles, measuring, selecting, drawing and
// measuring strings, and the installed faces and sizes.
#include "text/fontw.h"

#include <cstring>

#include "frame/le.h"
#include "frame/str.h"
#include "frame/wbs.h"
#include "text/font.h"
#include "win/kernel.h"
#include "win/resource.h"

using namespace win;

namespace {

// Ids run upward from here and fontw_standard_sizes stops at the first one without a text, so the
// size texts must stay consecutive.
constexpr int kStandardSizeText = 1440;  // first of the standard size texts
// A negative height asks for the character height without internal leading, so this means 36-pixel
// characters rather than a 36-pixel cell.
constexpr int kMeasureScalableHeight = -36;

int equal_nocase(const char* a, const char* b) {
  return str_compare_nocase_plain(a, b) == 0;
}

// An information context can be measured and enumerated on but not drawn on. The caller checks it
// for null and ends it with DeleteDC.
HDC display_ic() {
  return CreateICA("DISPLAY", nullptr, nullptr, nullptr);
}

void style_logfont(const TextStyle* style, LOGFONTA* lf, int weight, int italic, int underline) {
  *lf = LOGFONTA{};
  lf->lfHeight = style->win.char_height;
  lf->lfWeight = weight;
  lf->lfItalic = static_cast<BYTE>(italic ? 1 : 0);
  lf->lfUnderline = static_cast<BYTE>(underline ? 1 : 0);
  lf->lfCharSet = style->win.charset;
  lf->lfPitchAndFamily = style->win.pitch_and_family;
  // Stops after 31 bytes, so the zeroed last byte of the 32-byte name field still ends a longer
  // name.
  for (int i = 0; i < 31 && style->face[i]; ++i) lf->lfFaceName[i] = style->face[i];
}

struct FaceLookup {
  const char* name;
  int found;
  uint8_t pitch;
  uint8_t charset;
};

// Returning 0 ends the enumeration, so the values kept are those of the first font whose face name
// matches without regard to case; 1 goes on to the next font.
int face_proc(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD, LPARAM data) {
  auto* look = reinterpret_cast<FaceLookup*>(data);
  if (!equal_nocase(lf->lfFaceName, look->name)) return 1;
  look->found = 1;
  look->pitch = lf->lfPitchAndFamily;
  look->charset = tm->tmCharSet;
  return 0;
}

// Holds a value outside 16 bits at the nearest limit instead of letting it wrap: 40000 becomes
// 32767, not -25536.
int16_t clamp16(LONG v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

void copy_text_metrics(const TEXTMETRICA& tm, FontWinBlock* b) {
  b->cell_height = clamp16(tm.tmHeight);
  b->ascent = clamp16(tm.tmAscent);
  b->descent = clamp16(tm.tmDescent);
  b->internal_leading = clamp16(tm.tmInternalLeading);
  b->external_leading = clamp16(tm.tmExternalLeading);
  b->widest = clamp16(tm.tmMaxCharWidth);
  b->overhang = clamp16(tm.tmOverhang);
}

// Measures in whatever font is selected at the time of the call, so the caller selects first.
// Gives 0 when the extent cannot be read.
int probe_width(HDC dc) {
  SIZE sz{};
  int n = static_cast<int>(std::strlen(FONTW_PROBE_TEXT));
  return GetTextExtentPoint32A(dc, FONTW_PROBE_TEXT, n, &sz) ? sz.cx : 0;
}

// Selects the font into the context, reads its text metrics, and takes it
// out again.
int font_text_metrics(HDC dc, HFONT font, TEXTMETRICA* tm) {
  HGDIOBJ old = SelectObject(dc, font);
  BOOL ok = GetTextMetricsA(dc, tm);
  SelectObject(dc, old);
  return ok ? 1 : 0;
}

// Gathers a raster face's sizes in points, leaving out repeats. The height converted is the cell
// less its internal leading: 16 and 3 give 13 pixels. Returning 0, for a font that is not raster
// or for a failed add, becomes the result of EnumFontFamiliesA and sends fontw_list_sizes to the
// standard sizes.
int size_proc(const LOGFONTA*, const TEXTMETRICA* tm, DWORD type, LPARAM data) {
  if (!(type & RASTER_FONTTYPE)) return 0;
  KeySet set = KeySet(static_cast<uint32_t>(data));
  auto points = static_cast<int16_t>(font_points_from_pixels(tm->tmHeight - tm->tmInternalLeading));
  if (set16_contains(set, points)) return 1;
  return set16_add(set, points) ? 1 : 0;
}

int compare_sizes(int16_t a, int16_t b) {
  return a - b;
}

struct FaceList {
  HandleArray* faces;
  int failed;
};

void keep_stored(void*, void*, HandleArrayKey) {}

int list_proc(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data) {
  auto* list = reinterpret_cast<FaceList*>(data);
  // Rotated fonts and the '@' faces, the vertical-writing variants of East Asian fonts, are passed
  // over without stopping the enumeration.
  if (lf->lfOrientation != 0 || lf->lfFaceName[0] == '@') return 1;
  // Zero-filled because the whole 32-byte element is handed to the array; bytes left over after a
  // short name would otherwise go in with it.
  char element[32] = {};
  for (int i = 0; i < 31 && lf->lfFaceName[i]; ++i) element[i] = lf->lfFaceName[i];
  if (!wbs_insert_sorted(list->faces, element, keep_stored, wbs_key(32, 0))) {
    list->failed = 1;
    return 0;
  }
  return 1;
}

}  // namespace

int fontw_weight(const char* face, int bold) {
  if (!bold) return FW_NORMAL;
  if (face && (equal_nocase(face, "System") || equal_nocase(face, "@System"))) return FW_HEAVY;
  return FW_BOLD;
}

int fontw_create_font(const TextStyle* style, FontHandleRecord* out) {
  *out = FontHandleRecord{};
  LOGFONTA lf;
  style_logfont(style, &lf, fontw_weight(style->face, style->style_bits & FONT_BOLD),
                style->style_bits & FONT_ITALIC, style->style_bits & FONT_UNDERLINE);
  out->font = CreateFontIndirectA(&lf);
  out->owned = 1;
  if (!out->font) {
    // The stock font is shared by the system, so owned goes back to 0 and fontw_delete_font leaves
    // it alone.
    out->font = HFONT(GetStockObject(SYSTEM_FONT).v);
    out->owned = 0;
    if (!out->font) return 0;
  }
  // These come from the style's stored measurements, not from the font just made, so no device
  // context is needed here; line_height stays 0.
  out->metrics.ascent = style->win.ascent;
  out->metrics.descent = style->win.descent;
  out->metrics.widest = style->win.widest;
  out->metrics.leading = style->win.external_leading;
  return 1;
}

// Gives 1 only when a font was really deleted. The record is cleared either way, so a second call
// does nothing. Select another font into the context first: GDI fonts are not to be deleted while
// selected.
int fontw_delete_font(FontHandleRecord* record) {
  int result = 0;
  if (record->owned && record->font) result = DeleteObject(record->font) ? 1 : 0;
  record->font = HFONT();
  record->owned = 0;
  return result;
}

void fontw_select_font(FontHandleRecord* previous, HDC dc, const FontHandleRecord* record) {
  HGDIOBJ old = SelectObject(dc, record->font);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE);
  SetBkMode(dc, TRANSPARENT);
  *previous = FontHandleRecord{};
  // With owned at 0 this record can be passed back to fontw_select_font to restore the old font,
  // and deleting it does nothing.
  previous->font = HFONT(old.v);
}

void fontw_font_metrics(const FontHandleRecord* record, FontMetrics* out) {
  *out = record->metrics;
}

void fontw_get_metrics(HDC dc, FontMetrics* out) {
  *out = FontMetrics{};
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(dc, &tm)) return;
  out->ascent = tm.tmAscent;
  out->descent = tm.tmDescent;
  out->widest = tm.tmMaxCharWidth;
  out->leading = tm.tmExternalLeading;
  out->line_height = tm.tmExternalLeading + tm.tmHeight;
}

int fontw_text_out(HDC dc, int x, int y, const char* text, int length) {
  // The length counts as a signed 16-bit value: 40000 turns into -25536 and nothing is drawn.
  int n = static_cast<int16_t>(length);
  if (n <= 0 || !text) return 0;
  return TextOutA(dc, x, y, text, n) ? 1 : 0;
}

int fontw_text_width(HDC dc, const char* text, int length) {
  int n = static_cast<int16_t>(length);
  if (n <= 0 || !text) return 0;
  SIZE sz{};
  return GetTextExtentPoint32A(dc, text, n, &sz) ? sz.cx : 0;
}

// Unlike fontw_text_width, takes the length at its full int range.
int fontw_extent(HDC dc, const char* text, int length) {
  if (length <= 0 || !text) return 0;
  SIZE sz{};
  return GetTextExtentPoint32A(dc, text, length, &sz) ? sz.cx : 0;
}

int fontw_face_info(const char* face, uint8_t* pitch_and_family, uint8_t* charset) {
  *pitch_and_family = 0;
  *charset = 0;
  HDC dc = display_ic();
  if (!dc) return 0;
  FaceLookup look{face ? face : "", 0, 0, 0};
  // An empty name is kept from the call and goes straight to the fallback below.
  if (look.name[0]) EnumFontFamiliesA(dc, look.name, face_proc, reinterpret_cast<LPARAM>(&look));
  if (look.found) {
    *pitch_and_family = look.pitch;
    *charset = look.charset;
  } else {
    // For a face that was not found, the caller still gets usable values: those of the font a new
    // display context starts with. The result of 0 tells the two cases apart.
    LOGFONTA lf{};
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    *pitch_and_family = lf.lfPitchAndFamily;
    *charset = tm.tmCharSet;
  }
  DeleteDC(dc);
  return look.found;
}

int fontw_face_exists(const char* face) {
  uint8_t pitch, charset;
  return fontw_face_info(face, &pitch, &charset);
}

int fontw_measure_style(const TextStyle* style, FontWinBlock* out) {
  // Results are built in a local block and copied out at the end, so a failed measurement leaves
  // the caller's block untouched.
  FontWinBlock b{};
  b.char_height = style->win.char_height;
  b.point_size = style->win.point_size;
  b.pitch_and_family = style->win.pitch_and_family;
  b.charset = style->win.charset;
  HDC dc = display_ic();
  if (!dc) return 0;
  LOGFONTA lf;
  style_logfont(style, &lf, FW_NORMAL, 0, 0);
  HFONT font = CreateFontIndirectA(&lf);
  int ok = 0;
  if (font) {
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm)) {
      ok = 1;
      if (tm.tmPitchAndFamily & TMPF_TRUETYPE) {
        // Called without a buffer, the function gives the size it needs. That size varies because
        // the names follow the fixed structure.
        UINT need = GetOutlineTextMetricsA(dc, 0, nullptr) & 0xFFFFu;
        HGLOBAL block = need ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, need) : HGLOBAL();
        auto* otm = block ? static_cast<OUTLINETEXTMETRICA*>(GlobalLock(block)) : nullptr;
        if (otm && need >= sizeof(OUTLINETEXTMETRICA) && GetOutlineTextMetricsA(dc, need, otm)) {
          copy_text_metrics(otm->otmTextMetrics, &b);
          b.outline_size = static_cast<int16_t>(otm->otmSize & 0xFFFFu);
          b.box_bottom = clamp16(otm->otmrcFontBox.bottom);
          b.outline_mac_ascent = clamp16(otm->otmMacAscent);
          b.outline_mac_descent = clamp16(otm->otmMacDescent);
          b.outline_metrics = 1;
          b.scalable = 1;
        } else {
          // A TrueType font whose outline metrics cannot be read fails the whole measurement; the
          // plain metrics are not used in their place.
          ok = 0;
        }
        if (otm) GlobalUnlock(block);
        if (block) GlobalFree(block);
      } else {
        copy_text_metrics(tm, &b);
        b.outline_metrics = 0;
        b.scalable = 0;
      }
    }
    if (ok) {
      b.probe_width = clamp16(probe_width(dc));
      // A height of zero or above is turned into the negative character height: internal leading 3
      // less cell height 16 gives -13. This precedes the points, which are worked out from this
      // block.
      if (b.char_height >= 0) b.char_height = static_cast<int16_t>(b.internal_leading - b.cell_height);
      b.point_size = static_cast<int16_t>(font_block_points(&b));
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }
  // A small size may be served by a bitmap font although the face also has outlines. Asking again
  // at the larger height shows this: a TrueType answer marks the style scalable.
  if (ok && !b.outline_metrics) {
    LOGFONTA big = lf;
    big.lfHeight = kMeasureScalableHeight;
    HFONT f36 = CreateFontIndirectA(&big);
    TEXTMETRICA tm{};
    if (f36 && font_text_metrics(dc, f36, &tm) && (tm.tmPitchAndFamily & TMPF_TRUETYPE)) b.scalable = 1;
    if (f36) DeleteObject(f36);
  }
  if (ok) {
    // Only the probe width is taken in bold. It stays 0 when the bold font cannot be made, and the
    // measurement still succeeds.
    LOGFONTA bold = lf;
    bold.lfWeight = fontw_weight(style->face, 1);
    HFONT fb = CreateFontIndirectA(&bold);
    if (fb) {
      HGDIOBJ old = SelectObject(dc, fb);
      b.bold_probe_width = clamp16(probe_width(dc));
      SelectObject(dc, old);
      DeleteObject(fb);
    }
  }
  DeleteDC(dc);
  if (!ok) return 0;
  b.measured = 1;
  *out = b;
  return 1;
}

int fontw_list_faces(HandleArray* faces) {
  HDC dc = display_ic();
  if (!dc) return 0;
  if (!wbs_create(faces, 32, nullptr)) {
    DeleteDC(dc);
    return 0;
  }
  FaceList list{faces, 0};
  EnumFontFamiliesA(dc, nullptr, list_proc, reinterpret_cast<LPARAM>(&list));
  DeleteDC(dc);
  // A partly filled list is never handed out: it is freed and the caller's array reset.
  if (list.failed) {
    wbs_free(faces);
    *faces = HandleArray{};
    return 0;
  }
  return 1;
}

KeySet fontw_standard_sizes() {
  KeySet set = set_create();
  if (!set) return set;
  for (int id = kStandardSizeText;; ++id) {
    char text[16];
    if (LoadStringA(str_instance(), static_cast<UINT>(id), text, sizeof text) <= 0) break;
    int32_t n = str_to_int(text);
    // Texts that read as 0 are left out. A failed add ends the list, keeping the sizes gathered so
    // far.
    if (n != 0 && !set16_add(set, static_cast<int16_t>(n))) break;
  }
  return set;
}

KeySet fontw_list_sizes(const char* face) {
  if (!face || !face[0]) return fontw_standard_sizes();
  HDC dc = display_ic();
  if (!dc) return fontw_standard_sizes();
  KeySet set = set_create();
  if (!set) {
    DeleteDC(dc);
    return fontw_standard_sizes();
  }
  // The result is the last value size_proc returned, so 0 means the face gave no complete list of
  // fixed sizes.
  int done = EnumFontFamiliesA(dc, face, size_proc, static_cast<LPARAM>(set.v));
  DeleteDC(dc);
  if (!done) {
    set_free(set);
    return fontw_standard_sizes();
  }
  set16_sort(set, compare_sizes);
  return set;
}

int fontw_font_from_resource(const void* resource, uint32_t size, LOGFONTA* out) {
  // The fixed part takes 18 bytes: five 16-bit values and eight single bytes. A shorter resource
  // leaves the output untouched.
  if (!resource || size < 18) return 0;
  const auto* p = static_cast<const uint8_t*>(resource);
  *out = LOGFONTA{};
  out->lfHeight = le_get16s(p + 0);
  out->lfWidth = le_get16s(p + 2);
  out->lfEscapement = le_get16s(p + 4);
  out->lfOrientation = le_get16s(p + 6);
  out->lfWeight = le_get16s(p + 8);
  out->lfItalic = p[10];
  out->lfUnderline = p[11];
  out->lfStrikeOut = p[12];
  out->lfCharSet = p[13];
  out->lfOutPrecision = p[14];
  out->lfClipPrecision = p[15];
  out->lfQuality = p[16];
  out->lfPitchAndFamily = p[17];
  uint32_t n = size - 18;
  // Keeps the zeroed last byte of the name field as terminator. A 24-byte resource copies 6 bytes
  // of name, an 18-byte one none.
  if (n > 31) n = 31;
  std::memcpy(out->lfFaceName, p + 18, n);
  return 1;
}
