// Inside the text services: realised fonts (a FreeType face at a size with
// its metrics) and their glyph cache.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/gdi_internal.h"
#include "win/gdi.h"

namespace win::text {

struct Glyph {
  int advance = 0;  // pixels, hinted
  int left = 0;     // bitmap left from the pen position
  int top = 0;      // bitmap top above the baseline
  int w = 0, h = 0;
  std::vector<uint8_t> cover;  // w * h coverage, 0..255 (0 or 255 when 1-bit)
  bool rendered = false;       // else only the advance is known
};

struct RealFont {
  void* face = nullptr;  // FT_Face
  std::string path;
  std::string name;  // the Windows face name answered
  int ppem = 0, ppem_x = 0;
  bool smooth = false;
  bool embolden = false, oblique = false;
  int ascent = 0, descent = 0, height = 0, internal_leading = 0, external_leading = 0;
  int avg_width = 0, max_width = 0;
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strike = false;
  BYTE charset = ANSI_CHARSET, pitch_family = 0;
  bool fixed = false;
  int ul_pos = 0, ul_thick = 1;  // pixels below the baseline, thickness
  int st_pos = 0, st_thick = 1;  // pixels above the baseline
  int units_per_em = 0, win_ascent = 0, win_descent = 0, os2_avg = 0;
  std::unordered_map<uint32_t, Glyph> glyphs;
  // The rendered glyph; valid until the next glyph of any font is asked for.
  const Glyph& glyph(uint32_t code);
  // The advance alone, which measuring needs: nothing is rendered for it.
  int advance(uint32_t code);

 private:
  Glyph load(uint32_t code, bool render);
};

// The LOGFONT of a font object (stock fonts give theirs).
LOGFONTA logfont_of(HFONT f);
// The font selected in a DC, realised at the DC's device height.
RealFont* font_for(gdi::Dc* d);
// Characters of the program's code page to code points (double-byte pairs
// as one character); each with the byte index it starts at.
void decode(const char* text, int count, std::vector<uint32_t>* codes, std::vector<int>* starts);
// Widths in device pixels of each character, the character extra included.
std::vector<int> advances(gdi::Dc* d, RealFont* f, const std::vector<uint32_t>& codes);
// Draws codes at the device point (surface coordinates) of the left end of
// the baseline, glyph by glyph with the given advances, within clip.
void draw_run(gdi::Dc* d, gdi::Surface* s, RealFont* f, const std::vector<uint32_t>& codes,
              const std::vector<int>& adv, int x, int baseline, const gdi::Region& clip, uint32_t color);
// Underline or strike-out lines of a run.
void draw_lines(gdi::Dc* d, gdi::Surface* s, RealFont* f, int x, int baseline, int width,
                const gdi::Region& clip, uint32_t color);
// Installed family names (fontconfig), the Windows names first.
std::vector<std::string> families();
void reset_fonts();

}  // namespace win::text
