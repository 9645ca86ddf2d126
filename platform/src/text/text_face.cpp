// Faces and glyphs: Windows face names mapped to installed faces through
// fontconfig, FreeType faces opened once, fonts realised at a size with
// their metrics, and each font's cache of rendered glyphs.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "kernel/kernel_internal.h"
#include "text/text_internal.h"

namespace win::text {

namespace {

struct Library {
  FT_Library ft = nullptr;
  bool fc = false;
  std::map<std::string, FT_Face> faces;  // by path and index
  std::map<std::string, std::unique_ptr<RealFont>> fonts;
  std::map<std::string, std::string> match_cache;
  size_t cover_bytes = 0;  // of every font's rendered glyphs
};

// Rendered glyphs of large sizes take megabytes each: past this many bytes
// of coverage every font's glyphs are dropped and rendered again as needed.
constexpr size_t kGlyphCoverBudget = size_t{32} << 20;

Library& lib() {
  static Library* l = [] {
    auto* x = new Library;
    FT_Init_FreeType(&x->ft);
    x->fc = FcInit() != 0;
    // fontconfig keeps caches until it is closed: closed at exit so that
    // they are not left behind.
    if (x->fc) std::atexit([] { FcFini(); });
    return x;
  }();
  return *l;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The Windows faces and their stand-ins; kind 0 sans, 1 serif, 2 mono.
struct Known {
  const char* name;
  int kind;
};
const Known kKnown[] = {
    {"arial", 0},          {"helv", 0},           {"helvetica", 0},    {"ms sans serif", 0},
    {"ms shell dlg", 0},   {"ms shell dlg 2", 0}, {"tahoma", 0},       {"verdana", 0},
    {"system", 0},         {"small fonts", 0},    {"arial narrow", 0}, {"times new roman", 1},
    {"times", 1},          {"tms rmn", 1},        {"ms serif", 1},     {"roman", 1},
    {"courier new", 2},    {"courier", 2},        {"fixedsys", 2},     {"terminal", 2},
    {"lucida console", 2}, {"modern", 2},
};
const char* kStandIn[3] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
const char* kWinName[3] = {"Arial", "Times New Roman", "Courier New"};

// A file for the family and style: fontconfig's best match, accepted only
// when its family is the one asked for.
bool find_file(const std::string& family, bool bold, bool italic, std::string* path, int* index) {
  Library& L = lib();
  std::string key = lower(family) + (bold ? "|b" : "|") + (italic ? "i" : "");
  auto it = L.match_cache.find(key);
  if (it != L.match_cache.end()) {
    if (it->second.empty()) return false;
    size_t bar = it->second.rfind('|');
    *path = it->second.substr(0, bar);
    *index = std::atoi(it->second.c_str() + bar + 1);
    return true;
  }
  bool ok = false;
  if (L.fc) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, p, &res);
    if (m) {
      FcChar8* fam = nullptr;
      FcChar8* file = nullptr;
      int idx = 0;
      if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch &&
          FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
          lower(reinterpret_cast<const char*>(fam)) == lower(family)) {
        FcPatternGetInteger(m, FC_INDEX, 0, &idx);
        *path = reinterpret_cast<const char*>(file);
        *index = idx;
        ok = true;
      }
      FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
  }
  L.match_cache[key] = ok ? *path + "|" + std::to_string(*index) : "";
  return ok;
}

FT_Face open_face(const std::string& path, int index) {
  Library& L = lib();
  std::string key = path + "|" + std::to_string(index);
  auto it = L.faces.find(key);
  if (it != L.faces.end()) return it->second;
  FT_Face f = nullptr;
  if (FT_New_Face(L.ft, path.c_str(), index, &f) != 0) f = nullptr;
  L.faces[key] = f;
  return f;
}

int scaled(long units, int ppem, int upem) {
  if (upem <= 0) return 0;
  double v = static_cast<double>(units) * ppem / upem;
  return static_cast<int>(std::floor(v + 0.5));
}

// Realises lf at a device height (pixels per em or cell height) for 96 dpi
// units already applied by the caller.
RealFont* realise(const LOGFONTA& lf, int device_height, int device_width) {
  std::string face_name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE - 1));
  std::string key = lower(face_name) + "|" + std::to_string(device_height) + "|" +
                    std::to_string(device_width) + "|" + std::to_string(lf.lfWeight) + "|" +
                    std::to_string(lf.lfItalic) + "|" + std::to_string(lf.lfUnderline) + "|" +
                    std::to_string(lf.lfStrikeOut) + "|" + std::to_string(lf.lfQuality) + "|" +
                    std::to_string(lf.lfPitchAndFamily) + "|" + std::to_string(lf.lfCharSet);
  Library& L = lib();
  auto it = L.fonts.find(key);
  if (it != L.fonts.end()) return it->second.get();
  auto f = std::make_unique<RealFont>();
  int weight = lf.lfWeight == 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
  bool bold = weight >= 600;
  bool italic = lf.lfItalic != 0;
  // The face: installed under that name, or a known Windows face's
  // stand-in, or a fallback by pitch and family.
  std::string path;
  int index = 0;
  std::string lname = lower(face_name);
  int kind = -1;
  for (const Known& k : kKnown)
    if (lname == k.name) kind = k.kind;
  std::string answered = face_name;
  bool found = false;
  if (kind < 0 && !face_name.empty()) found = find_file(face_name, bold, italic, &path, &index);
  if (!found) {
    if (kind < 0) {
      int fam = lf.lfPitchAndFamily & 0xF0, pitch = lf.lfPitchAndFamily & 3;
      kind = (pitch == FIXED_PITCH || fam == FF_MODERN) ? 2 : fam == FF_ROMAN ? 1 : 0;
      answered = kWinName[kind];
    }
    found = find_file(kStandIn[kind], bold, italic, &path, &index) ||
            find_file(kStandIn[kind], false, false, &path, &index) ||
            find_file("DejaVu Sans", bold, italic, &path, &index) ||
            find_file("DejaVu Sans", false, false, &path, &index);
  }
  FT_Face face = found ? open_face(path, index) : nullptr;
  f->face = face;
  f->path = path;
  f->name = answered.empty() ? std::string(kWinName[kind < 0 ? 0 : kind]) : answered;
  f->weight = weight;
  f->italic = italic;
  f->underline = lf.lfUnderline != 0;
  f->strike = lf.lfStrikeOut != 0;
  f->charset = lf.lfCharSet;
  f->smooth = lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY;
  if (face) {
    bool face_bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    bool face_italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    f->embolden = (bold && !face_bold) || weight >= 800;  // 900 is heavier than the bold face
    f->oblique = italic && !face_italic;
    f->fixed = FT_IS_FIXED_WIDTH(face);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const TT_HoriHeader* hh = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    int upem = face->units_per_EM ? face->units_per_EM : 2048;
    int wa = os2 ? os2->usWinAscent : face->ascender, wd = os2 ? os2->usWinDescent : -face->descender;
    f->units_per_em = upem;
    f->win_ascent = wa;
    f->win_descent = wd;
    f->os2_avg = os2 ? os2->xAvgCharWidth : face->max_advance_width / 2;
    // A negative height is the em size; a positive one the cell.
    int ppem = device_height < 0
                   ? -device_height
                   : std::max(1, static_cast<int>(std::lround(double(device_height) * upem / (wa + wd))));
    if (device_height == 0) ppem = 16 * upem / (wa + wd);
    ppem = std::clamp(ppem, 1, 2000);
    f->ppem = ppem;
    f->ascent = scaled(wa, ppem, upem);
    f->descent = scaled(wd, ppem, upem);
    f->height = f->ascent + f->descent;
    f->internal_leading = f->height - ppem;
    if (hh) {
      long gap = hh->Line_Gap - ((wa + wd) - (hh->Ascender - hh->Descender));
      f->external_leading = std::max(0, scaled(gap, ppem, upem));
    }
    f->avg_width = std::max(1, scaled(f->os2_avg, ppem, upem));
    f->ppem_x = ppem;
    if (device_width > 0) {
      f->ppem_x =
          std::clamp(static_cast<int>(std::lround(double(ppem) * device_width / f->avg_width)), 1, 2000);
      f->avg_width = device_width;
    }
    f->max_width = std::max(1, scaled(face->max_advance_width, f->ppem_x, upem));
    f->ul_pos = std::max(1, scaled(-face->underline_position, ppem, upem));
    f->ul_thick = std::max(1, scaled(face->underline_thickness, ppem, upem));
    if (os2) {
      f->st_pos = std::max(1, scaled(os2->yStrikeoutPosition, ppem, upem));
      f->st_thick = std::max(1, scaled(os2->yStrikeoutSize, ppem, upem));
    } else {
      f->st_pos = f->ascent / 3;
    }
    BYTE fam = lf.lfPitchAndFamily & 0xF0;
    if (!fam) fam = kind == 1 ? FF_ROMAN : kind == 2 ? FF_MODERN : FF_SWISS;
    f->pitch_family =
        static_cast<BYTE>(fam | TMPF_VECTOR | TMPF_TRUETYPE | (f->fixed ? 0 : TMPF_FIXED_PITCH));
  } else {
    // No face at all: a box font so that layouts still measure.
    int h = device_height < 0 ? -device_height : device_height ? device_height : 16;
    f->ppem = f->ppem_x = h;
    f->ascent = h * 4 / 5;
    f->descent = h - f->ascent;
    f->height = h;
    f->avg_width = f->max_width = std::max(1, h / 2);
  }
  RealFont* out = f.get();
  L.fonts[key] = std::move(f);
  return out;
}

}  // namespace

// Loads a glyph at the font's size; rendered, with its coverage.
Glyph RealFont::load(uint32_t code, bool render) {
  Glyph g;
  FT_Face f = static_cast<FT_Face>(face);
  if (!f) {
    g.advance = avg_width;
    g.rendered = true;
    return g;
  }
  FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(ppem_x), static_cast<FT_UInt>(ppem));
  FT_UInt gi = FT_Get_Char_Index(f, code);
  if (!gi && code >= 0xF020 && code <= 0xF0FF) gi = FT_Get_Char_Index(f, code - 0xF000);
  // Smoothed glyphs are hinted as 1-bit ones are, only their coverage
  // differs: advances and shapes stay the same, so text measures and wraps
  // alike with and without smoothing.
  FT_Int32 flags = FT_LOAD_TARGET_MONO | (smooth ? 0 : FT_LOAD_MONOCHROME);
  g.rendered = render;
  if (FT_Load_Glyph(f, gi, flags) != 0) {
    g.advance = avg_width;
    return g;
  }
  FT_GlyphSlot slot = f->glyph;
  if (oblique) FT_GlyphSlot_Oblique(slot);
  // Emboldening widens the advance too, so a measure does it as well.
  if (embolden) FT_GlyphSlot_Embolden(slot);
  if (render && FT_Render_Glyph(slot, smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
    const FT_Bitmap& b = slot->bitmap;
    g.w = static_cast<int>(b.width);
    g.h = static_cast<int>(b.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.cover.assign(static_cast<size_t>(g.w) * static_cast<size_t>(g.h), 0);
    for (int y = 0; y < g.h; ++y) {
      const unsigned char* row = b.buffer + static_cast<long>(y) * b.pitch;
      for (int x = 0; x < g.w; ++x) {
        uint8_t v =
            b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
        g.cover[static_cast<size_t>(y * g.w + x)] = v;
      }
    }
  }
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  return g;
}

const Glyph& RealFont::glyph(uint32_t code) {
  auto it = glyphs.find(code);
  if (it != glyphs.end() && it->second.rendered) return it->second;
  Library& L = lib();
  if (L.cover_bytes > kGlyphCoverBudget) {
    // Callers hold a glyph only until they ask for the next one.
    for (auto& [key, font] : L.fonts) font->glyphs.clear();
    L.cover_bytes = 0;
  }
  Glyph& g = glyphs[code] = load(code, true);
  L.cover_bytes += g.cover.size();
  return g;
}

int RealFont::advance(uint32_t code) {
  auto it = glyphs.find(code);
  if (it != glyphs.end()) return it->second.advance;
  return (glyphs[code] = load(code, false)).advance;
}

LOGFONTA logfont_of(HFONT h) {
  LOGFONTA lf{};
  gdi::Object* o = gdi::object(h);
  if (o && o->type == OBJ_FONT && o->font.size() == sizeof lf) {
    std::memcpy(&lf, o->font.data(), sizeof lf);
    return lf;
  }
  // Stock fonts.
  int which = o ? static_cast<int>(o->hatch) : SYSTEM_FONT;
  auto set = [&](int height, int weight, BYTE pf, const char* face) {
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pf;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  };
  switch (which) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
      set(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier New");
      break;
    case ANSI_VAR_FONT:
      set(13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
      break;
    case DEFAULT_GUI_FONT:
      set(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
      break;
    default:  // SYSTEM_FONT, DEVICE_DEFAULT_FONT
      set(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
      break;
  }
  return lf;
}

RealFont* font_for(gdi::Dc* d) {
  LOGFONTA lf = logfont_of(d->st.font);
  int h = lf.lfHeight, w = std::abs(static_cast<int>(lf.lfWidth));
  // Logical heights to device pixels.
  int dh = gdi::scale_y(d, std::abs(h)), dw = w ? gdi::scale_x(d, w) : 0;
  return realise(lf, h < 0 ? -dh : dh, dw);
}

void decode(const char* text, int count, std::vector<uint32_t>* codes, std::vector<int>* starts) {
  codes->clear();
  if (starts) starts->clear();
  if (!text || count <= 0) return;
  bool dbcs = GetACP() == 932;
  for (int i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (starts) starts->push_back(i);
    if (dbcs && IsDBCSLeadByte(c) && i + 1 < count) {
      // A double-byte character: one glyph (a Japanese face is not
      // installed, so it shows as the missing glyph of its width).
      codes->push_back(0x3000u +
                       ((static_cast<uint32_t>(c) << 8) | static_cast<unsigned char>(text[i + 1])) % 0x5000u);
      ++i;
      continue;
    }
    std::string one(1, static_cast<char>(c));
    std::string u = cp1252_to_utf8(one);
    uint32_t cp = c;
    if (u.size() >= 2) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(u.data());
      cp = u.size() == 2 ? ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu)
                         : ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    }
    codes->push_back(cp);
  }
}

std::vector<int> advances(gdi::Dc* d, RealFont* f, const std::vector<uint32_t>& codes) {
  std::vector<int> out(codes.size());
  int extra = gdi::scale_x(d, d->st.char_extra) * (d->st.char_extra < 0 ? -1 : 1);
  for (size_t i = 0; i < codes.size(); ++i) out[i] = f->advance(codes[i]) + extra;
  return out;
}

void draw_run(gdi::Dc* d, gdi::Surface* s, RealFont* f, const std::vector<uint32_t>& codes,
              const std::vector<int>& adv, int x, int baseline, const gdi::Region& clip, uint32_t color) {
  RECT touched{};
  uint32_t rgb = s->to_rgb(color);
  for (size_t i = 0; i < codes.size(); ++i) {
    const Glyph& g = f->glyph(codes[i]);
    int gx = x + g.left, gy = baseline - g.top;
    RECT box{gx, gy, gx + g.w, gy + g.h};
    for (const RECT& c : clip.rects) {
      RECT a = gdi::rect_intersect(box, c);
      if (gdi::rect_empty(a)) continue;
      for (int y = a.top; y < a.bottom; ++y) {
        uint32_t* row = s->row(y);
        const uint8_t* cov = g.cover.data() + static_cast<size_t>((y - gy) * g.w);
        for (int xx = a.left; xx < a.right; ++xx) {
          uint8_t v = cov[xx - gx];
          if (!v) continue;
          if (v == 255) {
            row[xx] = color;
          } else {
            uint32_t dst = s->to_rgb(row[xx]), out = 0;
            for (int sh = 0; sh <= 16; sh += 8) {
              uint32_t a1 = (rgb >> sh) & 255, b1 = (dst >> sh) & 255;
              out |= ((a1 * v + b1 * (255 - v) + 127) / 255) << sh;
            }
            row[xx] = s->from_rgb(out);
          }
        }
      }
      touched = gdi::rect_union(touched, a);
    }
    x += adv[i];
  }
  gdi::touched(d, s, touched);
}

void draw_lines(gdi::Dc* d, gdi::Surface* s, RealFont* f, int x, int baseline, int width,
                const gdi::Region& clip, uint32_t color) {
  auto bar = [&](int top, int thick) {
    RECT r{x, top, x + width, top + thick};
    RECT t{};
    for (const RECT& c : clip.rects) {
      RECT a = gdi::rect_intersect(r, c);
      if (gdi::rect_empty(a)) continue;
      for (int y = a.top; y < a.bottom; ++y) std::fill_n(s->row(y) + a.left, a.right - a.left, color);
      t = gdi::rect_union(t, a);
    }
    gdi::touched(d, s, t);
  };
  if (f->underline) bar(baseline + f->ul_pos - f->ul_thick / 2, f->ul_thick);
  if (f->strike) bar(baseline - f->st_pos, f->st_thick);
}

std::vector<std::string> families() {
  std::vector<std::string> out = {"Arial", "Courier New", "MS Sans Serif", "System", "Times New Roman"};
  Library& L = lib();
  if (!L.fc) return out;
  FcPattern* p = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
  FcFontSet* set = FcFontList(nullptr, p, os);
  std::vector<std::string> more;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* fam = nullptr;
      FcBool scalable = FcFalse;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch) continue;
      FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
      std::string name = reinterpret_cast<const char*>(fam);
      // Names the platform could not give (vertical "@" faces, too long).
      if (!scalable || name.empty() || name[0] == '@' || name.size() > LF_FACESIZE - 1) continue;
      more.push_back(name);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  std::sort(more.begin(), more.end());
  more.erase(std::unique(more.begin(), more.end()), more.end());
  for (const std::string& m : more)
    if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  return out;
}

void reset_fonts() {
  // Realised fonts keep their glyphs across tests; nothing depends on
  // their identity.
}

}  // namespace win::text

namespace win::test {

bool font_file_figures(HDC h, FontFileFigures* out) {
  gdi::Dc* d = gdi::dc(h);
  if (!d || !out) return false;
  text::RealFont* f = text::font_for(d);
  if (!f || !f->face) return false;
  std::memset(out, 0, sizeof *out);
  std::strncpy(out->path, f->path.c_str(), sizeof out->path - 1);
  out->units_per_em = f->units_per_em;
  out->win_ascent = f->win_ascent;
  out->win_descent = f->win_descent;
  out->avg_width = f->os2_avg;
  out->ppem = f->ppem;
  return true;
}

size_t glyph_cover_bytes() {
  return text::lib().cover_bytes;
}

size_t glyph_cover_budget() {
  return text::kGlyphCoverBudget;
}

}  // namespace win::test
