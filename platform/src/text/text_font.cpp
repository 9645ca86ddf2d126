// Font objects and what they answer: CreateFont, the stock fonts' logical
// fonts, text metrics, outline metrics, face names, extents, character
// widths, face enumeration, alignment and the character extra.
#include <algorithm>
#include <cstring>

#include "kernel/kernel_internal.h"
#include "text/text_internal.h"
#include "win/kernel.h"

namespace win::gdi {

int font_object_data(Object* o, int size, void* out) {
  LOGFONTA lf = text::logfont_of(HFONT());
  if (o->font.size() == sizeof lf)
    std::memcpy(&lf, o->font.data(), sizeof lf);
  else if (o->stock) {
    // Stock fonts: found by their object.
    for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                  SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
      if (object(stock(i)) == o) lf = text::logfont_of(HFONT(stock(i).v));
  }
  if (!out) return static_cast<int>(sizeof lf);
  int n = std::min<int>(size, static_cast<int>(sizeof lf));
  if (n <= 0) return 0;
  std::memcpy(out, &lf, static_cast<size_t>(n));
  return n;
}

HGDIOBJ meta_font(const uint16_t* p, size_t n) {
  // The 16-bit LOGFONT of a metafile: five shorts, eight bytes, the name.
  if (n < 9) return stock(SYSTEM_FONT);
  LOGFONTA lf{};
  lf.lfHeight = static_cast<int16_t>(p[0]);
  lf.lfWidth = static_cast<int16_t>(p[1]);
  lf.lfEscapement = static_cast<int16_t>(p[2]);
  lf.lfOrientation = static_cast<int16_t>(p[3]);
  lf.lfWeight = static_cast<int16_t>(p[4]);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p + 5);
  lf.lfItalic = b[0];
  lf.lfUnderline = b[1];
  lf.lfStrikeOut = b[2];
  lf.lfCharSet = b[3];
  lf.lfOutPrecision = b[4];
  lf.lfClipPrecision = b[5];
  lf.lfQuality = b[6];
  lf.lfPitchAndFamily = b[7];
  size_t room = (n - 9) * 2;
  std::memcpy(lf.lfFaceName, b + 8, std::min<size_t>(room, LF_FACESIZE - 1));
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  HFONT f = CreateFontIndirectA(&lf);
  return f ? HGDIOBJ(f) : stock(SYSTEM_FONT);
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

namespace {

text::RealFont* font_of(HDC h, Dc** out = nullptr) {
  Dc* d = dc(h);
  if (out) *out = d;
  return d ? text::font_for(d) : nullptr;
}

// Device pixels to logical units along x and y.
int lx(Dc* d, int v) {
  if (d->st.map_mode == MM_TEXT) return v;
  POINT a = dp_to_lp(d, {0, 0}), b = dp_to_lp(d, {v, 0});
  return std::abs(static_cast<int>(b.x - a.x));
}
int ly(Dc* d, int v) {
  if (d->st.map_mode == MM_TEXT) return v;
  POINT a = dp_to_lp(d, {0, 0}), b = dp_to_lp(d, {0, v});
  return std::abs(static_cast<int>(b.y - a.y));
}

void fill_metrics(Dc* d, text::RealFont* f, TEXTMETRICA* tm) {
  *tm = TEXTMETRICA{};
  tm->tmHeight = ly(d, f->height);
  tm->tmAscent = ly(d, f->ascent);
  tm->tmDescent = ly(d, f->descent);
  tm->tmInternalLeading = ly(d, f->internal_leading);
  tm->tmExternalLeading = ly(d, f->external_leading);
  tm->tmAveCharWidth = lx(d, f->avg_width);
  tm->tmMaxCharWidth = lx(d, f->max_width);
  tm->tmWeight = f->weight;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = display().dpi;
  tm->tmDigitizedAspectY = display().dpi;
  tm->tmFirstChar = 32;
  tm->tmLastChar = 255;
  tm->tmDefaultChar = 31;
  tm->tmBreakChar = 32;
  tm->tmItalic = f->italic ? 255 : 0;
  tm->tmUnderlined = f->underline ? 255 : 0;
  tm->tmStruckOut = f->strike ? 255 : 0;
  tm->tmPitchAndFamily = f->pitch_family;
  tm->tmCharSet = f->charset == DEFAULT_CHARSET ? ANSI_CHARSET : f->charset;
}

}  // namespace

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HFONT();
  }
  LOGFONTA copy = *lf;
  // The name is taken up to its field's length, ended or not.
  size_t n = strnlen(lf->lfFaceName, LF_FACESIZE);
  if (n >= LF_FACESIZE) n = LF_FACESIZE - 1;
  std::memset(copy.lfFaceName, 0, LF_FACESIZE);
  std::memcpy(copy.lfFaceName, lf->lfFaceName, n);
  auto o = std::make_unique<Object>();
  o->type = OBJ_FONT;
  o->font.resize(sizeof copy);
  std::memcpy(o->font.data(), &copy, sizeof copy);
  return HFONT(add_object(std::move(o)).v);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike_out);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC h, TEXTMETRICA* out) {
  Dc* d;
  text::RealFont* f = font_of(h, &d);
  if (!f || !out) return FALSE;
  fill_metrics(d, f, out);
  return TRUE;
}

UINT GetOutlineTextMetricsA(HDC h, UINT size, OUTLINETEXTMETRICA* out) {
  Dc* d;
  text::RealFont* f = font_of(h, &d);
  if (!f) return 0;
  std::string family = f->name, style = f->weight >= 600 ? (f->italic ? "Bold Italic" : "Bold")
                                                         : (f->italic ? "Italic" : "Regular");
  std::string full = family + (style == "Regular" ? "" : " " + style);
  UINT need =
      static_cast<UINT>(sizeof(OUTLINETEXTMETRICA) + family.size() * 2 + style.size() + full.size() + 4);
  if (!out) return need;
  if (size < sizeof(OUTLINETEXTMETRICA)) return 0;
  OUTLINETEXTMETRICA m{};
  m.otmSize = need;
  fill_metrics(d, f, &m.otmTextMetrics);
  double s = f->units_per_em ? double(f->ppem) / f->units_per_em : 1.0;
  m.otmEMSquare = static_cast<UINT>(f->units_per_em);
  m.otmAscent = ly(d, f->ascent);
  m.otmDescent = -ly(d, f->descent);
  m.otmLineGap = static_cast<UINT>(ly(d, f->external_leading));
  m.otmsCapEmHeight = static_cast<UINT>(ly(d, f->ascent * 7 / 10));
  m.otmsXHeight = static_cast<UINT>(ly(d, f->ascent / 2));
  m.otmrcFontBox = {0, ly(d, f->ascent), lx(d, f->max_width), -ly(d, f->descent)};
  m.otmMacAscent = m.otmAscent;
  m.otmMacDescent = m.otmDescent;
  m.otmusMinimumPPEM = 9;
  m.otmsStrikeoutSize = static_cast<UINT>(f->st_thick);
  m.otmsStrikeoutPosition = f->st_pos;
  m.otmsUnderscoreSize = f->ul_thick;
  m.otmsUnderscorePosition = -f->ul_pos;
  m.otmItalicAngle = f->italic ? -120 : 0;
  m.otmsCharSlopeRise = 1;
  (void)s;
  // The names follow the structure when there is room.
  size_t at = sizeof m;
  auto put = [&](const std::string& t, uintptr_t* field) {
    if (at + t.size() + 1 > size) return;
    *field = at;
    std::memcpy(reinterpret_cast<char*>(out) + at, t.c_str(), t.size() + 1);
    at += t.size() + 1;
  };
  std::memcpy(out, &m, std::min<size_t>(size, sizeof m));
  put(family, &out->otmpFamilyName);
  put(family, &out->otmpFaceName);
  put(style, &out->otmpStyleName);
  put(full, &out->otmpFullName);
  return need;
}

int GetTextFaceA(HDC h, int size, LPSTR out) {
  text::RealFont* f = font_of(h);
  if (!f) return 0;
  if (!out) return static_cast<int>(f->name.size() + 1);
  if (size <= 0) return 0;
  int n = std::min<int>(size - 1, static_cast<int>(f->name.size()));
  std::memcpy(out, f->name.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

BOOL GetTextExtentPoint32A(HDC h, LPCSTR text_in, int count, SIZE* out) {
  Dc* d;
  text::RealFont* f = font_of(h, &d);
  if (!f || !out || count < 0 || (!text_in && count)) return FALSE;
  std::vector<uint32_t> codes;
  text::decode(text_in, count, &codes, nullptr);
  int w = 0;
  for (int a : text::advances(d, f, codes)) w += a;
  out->cx = lx(d, w);
  out->cy = ly(d, f->height);
  return TRUE;
}

BOOL GetTextExtentPointA(HDC h, LPCSTR text_in, int count, SIZE* out) {
  return GetTextExtentPoint32A(h, text_in, count, out);
}

BOOL GetTextExtentExPointA(HDC h, LPCSTR text_in, int count, int max_extent, int* fit, int* dx, SIZE* out) {
  Dc* d;
  text::RealFont* f = font_of(h, &d);
  if (!f || count < 0 || (!text_in && count)) return FALSE;
  std::vector<uint32_t> codes;
  std::vector<int> starts;
  text::decode(text_in, count, &codes, &starts);
  std::vector<int> adv = text::advances(d, f, codes);
  int w = 0, n = 0;
  bool fitting = true;
  for (size_t i = 0; i < codes.size(); ++i) {
    w += adv[i];
    if (fitting && max_extent >= 0 && lx(d, w) > max_extent) fitting = false;
    if (fitting) n = (i + 1 < starts.size()) ? starts[i + 1] : count;
    if (dx) {
      int end = i + 1 < starts.size() ? starts[i + 1] : count;
      for (int k = starts[i]; k < end; ++k) dx[k] = lx(d, w);
    }
  }
  if (fit) *fit = n;
  if (out) *out = {lx(d, w), ly(d, f->height)};
  return TRUE;
}

BOOL GetCharWidth32A(HDC h, UINT first, UINT last, int* out) {
  Dc* d;
  text::RealFont* f = font_of(h, &d);
  if (!f || !out || last < first || last - first > 0xFFFF) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    char b = static_cast<char>(c);
    std::vector<uint32_t> codes;
    text::decode(&b, 1, &codes, nullptr);
    out[c - first] = lx(d, f->advance(codes.empty() ? c : codes[0]));
  }
  return TRUE;
}

BOOL GetCharWidthA(HDC h, UINT first, UINT last, int* out) {
  return GetCharWidth32A(h, first, last, out);
}

BOOL GetCharABCWidthsA(HDC h, UINT first, UINT last, ABC* out) {
  Dc* d;
  text::RealFont* f = font_of(h, &d);
  if (!f || !out || last < first || last - first > 0xFFFF) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    char b = static_cast<char>(c);
    std::vector<uint32_t> codes;
    text::decode(&b, 1, &codes, nullptr);
    const text::Glyph& g = f->glyph(codes.empty() ? c : codes[0]);
    ABC& a = out[c - first];
    a.abcA = g.left;
    a.abcB = static_cast<UINT>(std::max(g.w, 1));
    a.abcC = g.advance - g.left - static_cast<int>(a.abcB);
  }
  return TRUE;
}

namespace {

// The sizes a raster face offers (pixel heights at 96 dpi of 8, 10, 12,
// 14, 18 and 24 points).
const int kRasterSizes[] = {13, 16, 20, 24, 32};

bool is_raster(const std::string& name) {
  return equal_nocase(name, "MS Sans Serif") || equal_nocase(name, "System") ||
         equal_nocase(name, "MS Serif") || equal_nocase(name, "Courier");
}

int enum_faces(HDC h, const char* family, FONTENUMPROCA proc, LPARAM data, bool all_sizes) {
  Dc* d = dc(h);
  if (!d || !proc) return 0;
  std::vector<std::string> names;
  if (family && *family) {
    std::string want(family, strnlen(family, LF_FACESIZE - 1));
    for (const std::string& n : text::families())
      if (equal_nocase(n, want)) names.push_back(n);
    if (names.empty()) return 1;  // no such family
  } else {
    names = text::families();
  }
  int last = 1;
  for (const std::string& n : names) {
    LOGFONTA lf{};
    std::strncpy(lf.lfFaceName, n.c_str(), LF_FACESIZE - 1);
    lf.lfCharSet = ANSI_CHARSET;
    bool raster = is_raster(n);
    std::vector<int> heights;
    if (raster && all_sizes)
      heights.assign(std::begin(kRasterSizes), std::end(kRasterSizes));
    else
      heights.push_back(raster ? 13 : 16);
    for (int ht : heights) {
      lf.lfHeight = ht;
      lf.lfWeight = FW_NORMAL;
      HFONT f = CreateFontIndirectA(&lf);
      HGDIOBJ old = SelectObject(h, f);
      TEXTMETRICA tm;
      GetTextMetricsA(h, &tm);
      SelectObject(h, old);
      DeleteObject(f);
      lf.lfPitchAndFamily =
          static_cast<BYTE>((tm.tmPitchAndFamily & TMPF_FIXED_PITCH ? VARIABLE_PITCH : FIXED_PITCH) |
                            (tm.tmPitchAndFamily & 0xF0));
      if (raster) tm.tmPitchAndFamily &= static_cast<BYTE>(~(TMPF_VECTOR | TMPF_TRUETYPE));
      last = proc(&lf, &tm, raster ? RASTER_FONTTYPE : TRUETYPE_FONTTYPE, data);
      if (!last) return 0;
    }
  }
  return last;
}

}  // namespace

int EnumFontFamiliesA(HDC h, LPCSTR family, FONTENUMPROCA proc, LPARAM data) {
  return enum_faces(h, family, proc, data, family && *family);
}

int EnumFontFamiliesExA(HDC h, const LOGFONTA* lf, FONTENUMPROCA proc, LPARAM data, DWORD) {
  const char* fam = lf && lf->lfFaceName[0] ? lf->lfFaceName : nullptr;
  char name[LF_FACESIZE] = {};
  if (fam) std::memcpy(name, fam, strnlen(fam, LF_FACESIZE - 1));
  return enum_faces(h, fam ? name : nullptr, proc, data, fam != nullptr);
}

int EnumFontsA(HDC h, LPCSTR face, FONTENUMPROCA proc, LPARAM data) {
  return enum_faces(h, face, proc, data, face && *face);
}

UINT SetTextAlign(HDC h, UINT align) {
  Dc* d = dc(h);
  if (!d) return GDI_ERROR_U;
  meta_record(d, META_SETTEXTALIGN, {static_cast<int>(align)});
  UINT old = d->st.text_align;
  d->st.text_align = align;
  return old;
}

UINT GetTextAlign(HDC h) {
  Dc* d = dc(h);
  return d ? d->st.text_align : GDI_ERROR_U;
}

int SetTextCharacterExtra(HDC h, int extra) {
  Dc* d = dc(h);
  if (!d) return static_cast<int>(0x80000000);
  meta_record(d, META_SETTEXTCHAREXTRA, {extra});
  int old = d->st.char_extra;
  d->st.char_extra = extra;
  return old;
}

int GetTextCharacterExtra(HDC h) {
  Dc* d = dc(h);
  return d ? d->st.char_extra : static_cast<int>(0x80000000);
}

}  // namespace win
