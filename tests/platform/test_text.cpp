// Fonts and text: metrics of the mapped faces against FreeType's figures
// for the files fontconfig chose, weights, fallbacks, 1-bit glyphs and XOR,
// underline and strike-out, alignment, DrawText layouts, tabs, enumeration
// and the caret on a driven clock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "test_gdi_util.h"
#include "test_user_util.h"
#include "win/kernel_testing.h"

using namespace win;
using namespace gdi_test;

namespace {

using Text = GdiTest;

// Creates a font and keeps it selected for the life of the object. Declare it after its canvas:
// objects are destroyed in reverse order, so the device context is still there when the old font
// goes back.
struct Font {
  HDC dc;
  HFONT f;
  HGDIOBJ old;
  Font(HDC d, const char* face, int height, int weight = FW_NORMAL, BYTE italic = 0, BYTE underline = 0,
       BYTE strike = 0, BYTE pitch = 0)
      : dc(d) {
    f = CreateFontA(height, 0, 0, 0, weight, italic, underline, strike, ANSI_CHARSET, 0, 0, 0, pitch, face);
    old = SelectObject(dc, f);
  }
  ~Font() {
    // The old font goes back first, so that the font is no longer in use by the context when it is
    // deleted.
    SelectObject(dc, old);
    DeleteObject(f);
  }
};

// Converts font units to pixels and rounds halves up: 1000 units at 13 pixels an em of 2048 are
// 6.35, so 6. Working in double keeps the fraction that an integer division would drop before
// rounding.
int scaled(int units, int ppem, int upem) {
  return static_cast<int>(std::floor(double(units) * ppem / upem + 0.5));
}

TEST_F(Text, MetricsOfTheMappedFacesFollowFreeType) {
  struct Case {
    const char* face;
    const char* file;
    bool fixed;
  } faces[] = {{"Arial", "LiberationSans-Regular", false},
               {"Times New Roman", "LiberationSerif-Regular", false},
               {"Courier New", "LiberationMono-Regular", true},
               {"Helv", "LiberationSans-Regular", false},
               {"MS Sans Serif", "LiberationSans-Regular", false}};
  Canvas c(10, 10);
  // A negative height asks for the size of the em, a positive one for the height of the whole
  // cell, so the two are checked differently below.
  for (const Case& fc : faces)
    for (int height : {-11, -13, -16, 20, -32}) {
      Font font(c.dc, fc.face, height);
      TEXTMETRICA tm;
      ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
      test::FontFileFigures fig;
      ASSERT_TRUE(test::font_file_figures(c.dc, &fig));
      EXPECT_NE(std::strstr(fig.path, fc.file), nullptr) << fc.face << " -> " << fig.path;
      // The em size is then the height without its sign: -13 must give 13 pixels an em.
      if (height < 0) {
        EXPECT_EQ(fig.ppem, -height) << fc.face;
      }
      EXPECT_EQ(tm.tmAscent, scaled(fig.win_ascent, fig.ppem, fig.units_per_em)) << fc.face << " " << height;
      EXPECT_EQ(tm.tmDescent, scaled(fig.win_descent, fig.ppem, fig.units_per_em))
          << fc.face << " " << height;
      EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
      EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - fig.ppem);
      EXPECT_EQ(tm.tmAveCharWidth, scaled(fig.avg_width, fig.ppem, fig.units_per_em));
      // The em is chosen so that the cell comes out at the wanted height. Ascent and descent are
      // rounded separately, so their sum may miss it by one pixel.
      if (height > 0) {
        EXPECT_LE(std::abs(tm.tmHeight - height), 1) << fc.face;
      }
      EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
      // The bit means the opposite of its name: it is set for fonts of variable pitch and clear
      // for fixed ones.
      EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, fc.fixed) << fc.face;
      // Extents are the sum of the widths.
      const char* s = "Quick brown fox";
      SIZE sz;
      ASSERT_TRUE(GetTextExtentPoint32A(c.dc, s, 15, &sz));
      int widths[256];
      ASSERT_TRUE(GetCharWidth32A(c.dc, 0, 255, widths));
      int sum = 0;
      // The cast keeps characters above 127 from becoming negative indexes where char is signed.
      for (int i = 0; i < 15; ++i) sum += widths[static_cast<unsigned char>(s[i])];
      EXPECT_EQ(sz.cx, sum);
      EXPECT_EQ(sz.cy, tm.tmHeight);
      if (fc.fixed) {
        EXPECT_EQ(widths[int{'i'}], widths[int{'W'}]);
      }
      SetTextCharacterExtra(c.dc, 2);
      SIZE wide;
      GetTextExtentPoint32A(c.dc, s, 15, &wide);
      // The extra space is added after each of the 15 characters, the last one included: 15 * 2 =
      // 30.
      EXPECT_EQ(wide.cx, sz.cx + 30);
      // The canvas is shared by all faces and heights, so a spacing left at 2 would spoil the
      // extents of the next round.
      SetTextCharacterExtra(c.dc, 0);
    }
}

TEST_F(Text, FaceNamesAndFallbacks) {
  Canvas c(4, 4);
  // An unknown face is replaced by family and pitch: roman gives Times New Roman, fixed pitch
  // Courier New, otherwise Arial. The reported name is the face that was mapped, not the one asked
  // for.
  struct Case {
    const char* face;
    BYTE pitch;
    const char* answer;
  } cases[] = {
      {"Arial", 0, "Arial"},
      {"No Such Face", FF_ROMAN | VARIABLE_PITCH, "Times New Roman"},
      {"No Such Face", FIXED_PITCH, "Courier New"},
      {"No Such Face", FF_SWISS, "Arial"},
      {"", 0, "Arial"},
      {"DejaVu Sans", 0, "DejaVu Sans"},  // installed under its own name
  };
  for (const Case& k : cases) {
    Font f(c.dc, k.face, -12, FW_NORMAL, 0, 0, 0, k.pitch);
    char name[LF_FACESIZE];
    GetTextFaceA(c.dc, sizeof name, name);
    EXPECT_STREQ(name, k.answer) << k.face;
  }
  // A face name filling its field without an end is read up to 31 bytes.
  LOGFONTA lf{};
  // All 32 bytes are filled, so there is no NUL to stop at. The font must keep 31 characters and
  // supply the end itself, or strlen below would run past the field.
  std::memset(lf.lfFaceName, 'A', LF_FACESIZE);
  HFONT f = CreateFontIndirectA(&lf);
  LOGFONTA back;
  ASSERT_EQ(GetObjectA(f, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(std::strlen(back.lfFaceName), 31u);
  DeleteObject(f);
  // Stock fonts describe themselves.
  LOGFONTA sys;
  ASSERT_GT(GetObjectA(GetStockObject(SYSTEM_FONT), sizeof sys, &sys), 0);
  EXPECT_STREQ(sys.lfFaceName, "System");
}

// The number of text-coloured pixels of a string drawn black on white.
int ink(const char* face, int height, int weight, BYTE italic = 0) {
  Canvas c(200, 60);
  Font f(c.dc, face, height, weight, italic);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutA(c.dc, 2, 2, "Heavy Words", 11);
  // Counts pure black, which is a full measure of the text as long as glyphs are drawn without
  // smoothing; blended edge pixels would be missed.
  return c.count(RGB(0, 0, 0));
}

TEST_F(Text, WeightsAndItalicAreDistinct) {
  // The three counts must differ strictly, so heavy has to be drawn bolder than bold and may not
  // fall back to the same glyphs.
  int thin = ink("Arial", -24, FW_NORMAL), bold = ink("Arial", -24, FW_BOLD),
      heavy = ink("Arial", -24, FW_HEAVY);
  EXPECT_LT(thin, bold);
  EXPECT_LT(bold, heavy);
  EXPECT_EQ(ink("Arial", -24, 300), thin);  // no lighter face: the regular one
  Canvas c(10, 10);
  {
    Font f(c.dc, "Arial", -24, FW_BOLD);
    TEXTMETRICA tm;
    GetTextMetricsA(c.dc, &tm);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
  }
  {
    Font f(c.dc, "Times New Roman", -24, FW_NORMAL, 1);
    test::FontFileFigures fig;
    test::font_file_figures(c.dc, &fig);
    // The path shows that a real italic file was chosen, rather than the upright one being
    // slanted.
    EXPECT_NE(std::strstr(fig.path, "Italic"), nullptr);
  }
}

TEST_F(Text, GlyphsAreOneBitAndXorTwiceRestores) {
  Canvas c(120, 30);
  // The fixed seed gives the same picture in every run, and the noise lets the XOR be checked on
  // many different colours.
  std::mt19937 rng(5);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) SetPixel(c.dc, x, y, rng() & 0xFFFFFF);
  auto before = c.pixels();
  // Text drawn into a mono mask, XORed onto the picture twice.
  Canvas mask(120, 30, 1);
  Font f(mask.dc, "Arial", -20);
  SetBkMode(mask.dc, TRANSPARENT);
  SetTextColor(mask.dc, RGB(0, 0, 0));
  // The mask starts out white, so that the black text stands out from it.
  PatBlt(mask.dc, 0, 0, 120, 30, WHITENESS);
  TextOutA(mask.dc, 1, 1, "Xor me", 6);
  EXPECT_GT(mask.count(RGB(0, 0, 0)), 50);
  // A 1-bit source takes its colours from the target context: black pixels become the text colour,
  // white ones the background colour. With black and white set here, SRCINVERT inverts everything
  // around the letters and leaves the pixels under them, and a second pass undoes it, since p ^
  // FFFFFF ^ FFFFFF is p.
  SetTextColor(c.dc, RGB(0, 0, 0));
  SetBkColor(c.dc, RGB(255, 255, 255));
  BitBlt(c.dc, 0, 0, 120, 30, mask.dc, 0, 0, SRCINVERT);
  // Makes sure that the first pass did something: two blits without effect would also restore the
  // picture.
  EXPECT_NE(c.pixels(), before);
  BitBlt(c.dc, 0, 0, 120, 30, mask.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(c.pixels(), before);
  // On colour, only the text colour and the background appear; a smoothed
  // font blends.
  for (BYTE quality : {DEFAULT_QUALITY, ANTIALIASED_QUALITY}) {
    Canvas t(120, 30);
    HFONT fq = CreateFontA(-20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, quality, 0, "Arial");
    HGDIOBJ old = SelectObject(t.dc, fq);
    SetTextColor(t.dc, RGB(200, 0, 0));
    TextOutA(t.dc, 1, 1, "Smooth?", 7);
    int other = 0;
    // Counts the pixels that are neither text nor background colour, adding each comparison as 0
    // or 1.
    for (COLORREF p : t.pixels()) other += p != RGB(200, 0, 0) && p != RGB(255, 255, 255);
    if (quality == DEFAULT_QUALITY)
      EXPECT_EQ(other, 0);
    else
      EXPECT_GT(other, 0);
    SelectObject(t.dc, old);
    DeleteObject(fq);
  }
}

TEST_F(Text, SmoothedTextMeasuresAsUnsmoothedText) {
  // Text wraps the same with and without smoothing: each character and a
  // whole line measure the same.
  const char line[] = "The quick brown fox jumps over the lazy dog, 0123456789 times (WAVE) fill!";
  // The size of the array includes the ending NUL, which is not to be measured.
  const int n = static_cast<int>(sizeof line - 1);
  Canvas c(10, 10);
  for (const char* face : {"Times New Roman", "Arial", "Courier New"})
    for (int height : {-11, -13, -16, 20, -24})
      for (int weight : {FW_NORMAL, FW_BOLD}) {
        SIZE plain{};
        std::vector<int> plain_widths(224);  // characters 32 to 255
        // The unsmoothed quality must stay first in this list: its round stores the figures that
        // the other two are compared with.
        for (BYTE quality : {DEFAULT_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY}) {
          HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, quality, 0, face);
          HGDIOBJ old = SelectObject(c.dc, f);
          SIZE size{};
          std::vector<int> widths(224);
          ASSERT_TRUE(GetTextExtentPoint32A(c.dc, line, n, &size));
          ASSERT_TRUE(GetCharWidth32A(c.dc, 32, 255, widths.data()));
          SelectObject(c.dc, old);
          DeleteObject(f);
          if (quality == DEFAULT_QUALITY) {
            plain = size;
            plain_widths = widths;
            continue;
          }
          // Adds face, height, weight and quality to any failure below, as the comparisons alone
          // would not tell which of the many rounds failed.
          SCOPED_TRACE(std::string(face) + " " + std::to_string(height) + " " + std::to_string(weight) +
                       " quality " + std::to_string(quality));
          EXPECT_EQ(size.cx, plain.cx);
          EXPECT_EQ(size.cy, plain.cy);
          EXPECT_EQ(widths, plain_widths);
        }
      }
}

TEST_F(Text, UnderlineStrikeOutAndAlignment) {
  for (int which = 0; which < 2; ++which) {
    Canvas c(100, 40);
    Font f(c.dc, "Arial", -20, FW_NORMAL, 0, which == 0, which == 1);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextAlign(c.dc, TA_BASELINE | TA_LEFT);
    // A count of 0 wins over the string. If it were ignored, the underscores would leave a row of
    // ink that could pass for the underline.
    TextOutA(c.dc, 5, 25, "____", 0);  // nothing
    TextOutA(c.dc, 5, 25, "ab", 2);
    SIZE sz;
    GetTextExtentPoint32A(c.dc, "ab", 2, &sz);
    TEXTMETRICA tm;
    GetTextMetricsA(c.dc, &tm);
    // A full row of ink across the text's width: below the baseline for the
    // underline, above it for the strike-out.
    int row = -1;
    // Keeps the lowest row that is black over the whole width of the text. The letters have gaps,
    // so a line drawn through or under them is needed to fill a row.
    for (int y = 0; y < 40; ++y) {
      bool full = true;
      for (int x = 5; x < 5 + sz.cx; ++x) full = full && c.at(x, y) == 0;
      if (full) row = y;
    }
    ASSERT_GE(row, 0) << which;
    if (which == 0) {
      // The baseline was put at y = 25 by TA_BASELINE, so the underline must lie within the
      // descent below it and the strike-out within the ascent above it.
      EXPECT_GE(row, 25);
      EXPECT_LT(row, 25 + tm.tmDescent);
    } else {
      EXPECT_LT(row, 25);
      EXPECT_GT(row, 25 - tm.tmAscent);
    }
  }
  // TA_RIGHT ends the text at x; TA_UPDATECP moves the current position.
  Canvas c(100, 30);
  Font f(c.dc, "Arial", -16);
  SetTextAlign(c.dc, TA_RIGHT | TA_TOP);
  TextOutA(c.dc, 60, 2, "lll", 3);
  // The ink may stop a little short of x, because the last letter has some blank space on its
  // right inside its advance.
  EXPECT_LE(c.ink().right, 60);
  EXPECT_GE(c.ink().right, 55);
  SetTextAlign(c.dc, TA_UPDATECP);
  MoveToEx(c.dc, 3, 3, nullptr);
  // With TA_UPDATECP the coordinates given here are ignored: the text starts at the current
  // position 3,3 and moves it on by the text's width.
  TextOutA(c.dc, 0, 0, "abc", 3);
  SIZE sz;
  GetTextExtentPoint32A(c.dc, "abc", 3, &sz);
  POINT cur;
  GetCurrentPositionEx(c.dc, &cur);
  EXPECT_EQ(cur.x, 3 + sz.cx);
  // An opaque background fills the cells.
  Canvas o(60, 30);
  Font fo(o.dc, "Arial", -16);
  SetBkColor(o.dc, RGB(0, 0, 255));
  TextOutA(o.dc, 0, 0, "ab", 2);
  GetTextExtentPoint32A(o.dc, "ab", 2, &sz);
  // The letters alone would leave blank edges, so ink that reaches exactly from 0,0 to the text
  // extent shows that the whole cells were painted blue.
  EXPECT_EQ(str(o.ink()), "0,0," + std::to_string(sz.cx) + "," + std::to_string(sz.cy));
}

TEST_F(Text, DrawTextLayouts) {
  Canvas c(200, 120);
  Font f(c.dc, "Arial", -13);
  TEXTMETRICA tm;
  GetTextMetricsA(c.dc, &tm);
  SIZE one;
  GetTextExtentPoint32A(c.dc, "File", 4, &one);
  // Measuring: one line, prefixes removed.
  RECT r{10, 10, 10, 10};
  // DT_CALCRECT draws nothing and sets the rectangle to the size of the text. The width must equal
  // that of plain "File", so the '&' is not counted.
  EXPECT_EQ(DrawTextA(c.dc, "&File", -1, &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(r.right - r.left, one.cx);
  RECT np{0, 0, 0, 0};
  // With DT_NOPREFIX the '&' is an ordinary character and makes the line wider.
  DrawTextA(c.dc, "&File", -1, &np, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_GT(np.right, one.cx);
  // Word breaks: each line no wider than the box, heights in whole lines.
  const char* para = "the quick brown fox jumps over the lazy dog again and again";
  RECT box{0, 0, 80, 0};
  int h = DrawTextA(c.dc, para, -1, &box, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h % tm.tmHeight, 0);
  EXPECT_GE(h / tm.tmHeight, 3);
  EXPECT_LE(box.right, 80);
  RECT two{0, 0, 200, 0};
  // A carriage return with its line feed is one break, as is a line feed alone, so there are three
  // lines and no empty one.
  EXPECT_EQ(DrawTextA(c.dc, "one\r\ntwo\nthree", -1, &two, DT_CALCRECT), 3 * tm.tmHeight);
  // Centred and vertically centred: equal margins (within a pixel).
  RECT cr{20, 20, 180, 100};
  int ret = DrawTextA(c.dc, "Mid", -1, &cr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT ink = c.ink();
  EXPECT_LE(std::abs((ink.left - 20) - (180 - ink.right)), 2);
  // The box is 80 high, so a line of 15 pixels would start at 20 + 65 / 2 = 52. The result of
  // DrawText runs from the top of the box to the bottom of the text, in that case 32 + 15 = 47,
  // and not just the height of the line.
  int top = 20 + (80 - tm.tmHeight) / 2;
  EXPECT_EQ(ret, top - 20 + tm.tmHeight);
  EXPECT_GE(ink.top, top);
  EXPECT_LE(ink.bottom, top + tm.tmHeight);
  // The prefix underline sits under the prefixed letter only.
  Canvas p(80, 30);
  Font fp(p.dc, "Arial", -13);
  RECT pr{0, 0, 80, 30};
  DrawTextA(p.dc, "&File", -1, &pr, DT_SINGLELINE);
  int w_f[1];
  GetCharWidth32A(p.dc, 'F', 'F', w_f);
  int under = tm.tmAscent + 1;
  bool found = false;
  // Looks below the baseline for a row that is black at both ends of the F's cell and not black
  // two pixels beyond it. The last test tells an underline of one letter from one under the whole
  // word.
  for (int y = tm.tmAscent; y < tm.tmHeight && !found; ++y)
    if (p.at(0, y) == 0 && p.at(w_f[0] - 1, y) == 0 && p.at(w_f[0] + 2, y) != 0) {
      found = true;
      under = y;
    }
  EXPECT_TRUE(found) << p.grid();
  (void)under;
  // An end ellipsis keeps the line inside the box.
  Canvas e(60, 20);
  Font fe(e.dc, "Arial", -13);
  RECT er{0, 0, 40, 20};
  // DT_NOCLIP turns off clipping at the box, so ink that stays left of 40 shows that the text was
  // really shortened and not merely cut off. The lower bound below rules out an almost empty line.
  DrawTextA(e.dc, "A rather long caption", -1, &er, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  EXPECT_LE(e.ink().right, 40);
  EXPECT_GT(e.ink().right, 20);
}

TEST_F(Text, TabbedTextStopsAtTheTabs) {
  Canvas c(300, 20);
  Font f(c.dc, "Arial", -13);
  int tabs[1] = {50};
  // The low word of the result is the width, the high word the height. The tab moves to 50
  // whatever the width of "a", so the total is 50 plus the width of "b".
  DWORD ext = GetTabbedTextExtentA(c.dc, "a\tb", 3, 1, tabs);
  SIZE b;
  GetTextExtentPoint32A(c.dc, "b", 1, &b);
  EXPECT_EQ(LOWORD(ext), 50 + b.cx);
  int stops[2] = {30, 90};
  // With two stops the second tab goes to 90, and the text before it adds nothing to the width: it
  // is 90 plus the width of "c".
  EXPECT_EQ(LOWORD(GetTabbedTextExtentA(c.dc, "a\tb\tc", 5, 2, stops)),
            90 + LOWORD(GetTabbedTextExtentA(c.dc, "c", 1, 0, nullptr)));
  TabbedTextOutA(c.dc, 0, 0, "a\tb", 3, 1, tabs, 0);
  EXPECT_GE(c.ink().right, 50);
}

// Called for each font found; the last parameter carries the address of the caller's list. The
// height is kept for raster fonts, and -1 stands for the others.
int collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data) {
  auto* v = reinterpret_cast<std::vector<std::pair<std::string, int>>*>(data);
  v->push_back({lf->lfFaceName, type == RASTER_FONTTYPE ? lf->lfHeight : -1});
  // Anything but 0 asks for the next font; 0 would end the enumeration after the first.
  return 1;
}

TEST_F(Text, EnumeratingFaces) {
  Canvas c(4, 4);
  std::vector<std::pair<std::string, int>> all;
  EnumFontFamiliesA(c.dc, nullptr, collect, reinterpret_cast<LPARAM>(&all));
  bool arial = false;
  for (auto& [name, h] : all) {
    // A leading '@' marks the variants for vertical writing, which must not be listed.
    EXPECT_NE(name[0], '@');
    EXPECT_LE(name.size(), 31u);
    arial = arial || name == "Arial";
  }
  EXPECT_TRUE(arial);
  std::vector<std::pair<std::string, int>> sizes;
  EnumFontFamiliesA(c.dc, "MS Sans Serif", collect, reinterpret_cast<LPARAM>(&sizes));
  // A raster face is reported once for each of its sizes. The check below that heights are above 0
  // also proves the type, because collect() stores -1 for fonts that are not raster.
  EXPECT_GE(sizes.size(), 4u);
  for (auto& s : sizes) EXPECT_GT(s.second, 0);
  // Outline metrics answer the em square of the file.
  Font f(c.dc, "Arial", -20);
  // The first call, without a buffer, returns the size needed. That is more than the structure,
  // since the names follow it in the same block, hence a buffer of bytes.
  UINT need = GetOutlineTextMetricsA(c.dc, 0, nullptr);
  std::vector<char> buf(need);
  ASSERT_EQ(GetOutlineTextMetricsA(c.dc, need, reinterpret_cast<OUTLINETEXTMETRICA*>(buf.data())), need);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buf.data());
  test::FontFileFigures fig;
  test::font_file_figures(c.dc, &fig);
  EXPECT_EQ(otm->otmEMSquare, static_cast<UINT>(fig.units_per_em));
  EXPECT_EQ(otm->otmAscent, otm->otmTextMetrics.tmAscent);
  // The member holds the distance of the name from the start of the block, not a usable pointer,
  // so it is added to the buffer's address.
  EXPECT_STREQ(buf.data() + otm->otmpFamilyName, "Arial");
}

class Caret : public user_test::UserTest {};

TEST_F(Caret, BlinksOnTheClockAndCountsHiding) {
  HWND w = top("c", WS_POPUP | WS_VISIBLE, 0, 0, 50, 30);
  ASSERT_TRUE(w);
  test::pump_messages();
  ASSERT_TRUE(CreateCaret(w, HBITMAP(), 2, 10));
  EXPECT_FALSE(test::caret_drawn());  // made hidden
  SetCaretPos(5, 5);
  ASSERT_TRUE(ShowCaret(w));
  EXPECT_TRUE(test::caret_drawn());
  std::vector<uint32_t> px;
  int cx, cy;
  test::window_pixels(w, &px, &cx, &cy);
  // Pixels are stored row by row, so 5,5 is at 5 * width + 5. The caret's corner stands there, and
  // this value is the caret's colour for the comparisons below.
  uint32_t at = px[static_cast<size_t>(5 * cx + 5)];
  UINT blink = GetCaretBlinkTime();
  // The clock moves only when the test moves it, so nothing depends on real time. The messages
  // must be pumped after each step, since the blink is carried out there and not by the clock
  // itself.
  test::advance_tick(blink);
  test::pump_messages();
  EXPECT_FALSE(test::caret_drawn());
  test::advance_tick(blink);
  test::pump_messages();
  EXPECT_TRUE(test::caret_drawn());
  test::window_pixels(w, &px, &cx, &cy);
  EXPECT_EQ(px[static_cast<size_t>(5 * cx + 5)], at);
  // Two hides need two shows.
  HideCaret(w);
  // Each hide adds to a count and each show takes one off: after two hides the first show leaves
  // one, and the caret stays away until the second.
  HideCaret(w);
  EXPECT_FALSE(test::caret_drawn());
  ShowCaret(w);
  EXPECT_FALSE(test::caret_drawn());
  ShowCaret(w);
  EXPECT_TRUE(test::caret_drawn());
  POINT p;
  GetCaretPos(&p);
  EXPECT_EQ(p.x, 5);
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(test::caret_drawn());
  test::window_pixels(w, &px, &cx, &cy);
  EXPECT_NE(px[static_cast<size_t>(5 * cx + 5)], at);  // the window's own pixel again
  // With the caret destroyed there is no position to report, so the call fails.
  EXPECT_FALSE(GetCaretPos(&p));
}

}  // namespace

namespace {

TEST_F(Text, GreyTextAndFittingExtents) {
  // The same text in the same font and place on two canvases, so that the grey pixels can be
  // compared one by one with the solid letters.
  Canvas c(120, 30), solid(120, 30);
  Font f(c.dc, "Arial", -20);
  Font fs(solid.dc, "Arial", -20);
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  // Without an output function, the data parameter is taken as the string itself, here with its 4
  // characters.
  ASSERT_TRUE(GrayStringA(c.dc, grey, nullptr, reinterpret_cast<LPARAM>("Grey"), 4, 2, 2, 0, 0));
  SetBkMode(solid.dc, TRANSPARENT);
  TextOutA(solid.dc, 2, 2, "Grey", 4);
  // Half the text's pixels, in the brush's colour, on a checkerboard.
  int text = solid.count(RGB(0, 0, 0)), g = c.count(RGB(128, 128, 128));
  // Letters do not cover the checkerboard evenly, so the share is only held between a third and
  // two thirds.
  EXPECT_GT(g, text / 3);
  EXPECT_LT(g, text * 2 / 3);
  EXPECT_EQ(c.count(RGB(0, 0, 0)), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x)
      if (c.at(x, y) == RGB(128, 128, 128)) {
        // A grey pixel may stand only where the solid text has ink; this would catch a pattern
        // laid over the background or a shifted text.
        ASSERT_EQ(solid.at(x, y), RGB(0, 0, 0));
      }
  DeleteObject(grey);
  // How many characters fit, and where each ends.
  int fit = 0, ends[5];
  SIZE all;
  ASSERT_TRUE(GetTextExtentExPointA(c.dc, "abcde", 5, 25, &fit, ends, &all));
  // The ends are counted from the start of the text, so the fifth is the full width. The last
  // character that fits ends at 25 or before, and the one after it, if there is one, beyond 25.
  EXPECT_EQ(ends[4], all.cx);
  EXPECT_LE(ends[fit - 1], 25);
  if (fit < 5) {
    EXPECT_GT(ends[fit], 25);
  }
}

TEST_F(Text, MeasuringRendersNothingAndRenderedGlyphsStayWithinTheirBudget) {
  Canvas c(64, 64);
  std::string all;
  // The printable ASCII characters without the space, 94 in all, so that each one has ink to
  // render.
  for (int ch = 33; ch < 127; ++ch) all += static_cast<char>(ch);
  // Bold at a large size: emboldening widens each advance, and the advance
  // measured alone must be the one drawing uses.
  Font big(c.dc, "Arial", -1500, FW_BOLD);
  // Taken after the font is selected, so that any change up to the next check comes from measuring
  // alone.
  const size_t before = test::glyph_cover_bytes();
  SIZE measured{};
  ASSERT_TRUE(GetTextExtentPoint32A(c.dc, all.data(), static_cast<int>(all.size()), &measured));
  EXPECT_EQ(test::glyph_cover_bytes(), before) << "a measure renders no glyph";
  // Every glyph drawn: far more coverage than the budget, which is dropped
  // and rendered again as needed.
  size_t most = 0;
  for (char ch : all) {
    TextOutA(c.dc, 0, 0, &ch, 1);
    // Looks at the size after each glyph and keeps the peak; a single look at the end could fall
    // just after the glyphs were dropped.
    most = std::max(most, test::glyph_cover_bytes());
  }
  // The limit may be passed by the glyph being added, so 1500 * 1500 * 2 = 4,500,000 bytes are
  // allowed on top of the budget.
  EXPECT_LE(most, test::glyph_cover_budget() + size_t{1500} * 1500 * 2);
  SIZE again{};
  ASSERT_TRUE(GetTextExtentPoint32A(c.dc, all.data(), static_cast<int>(all.size()), &again));
  // By now glyphs have been rendered, so the same width as before shows that measuring alone and
  // measuring after drawing use the same advances.
  EXPECT_EQ(again.cx, measured.cx);
  int widths[2] = {};
  ASSERT_TRUE(GetCharWidth32A(c.dc, 'W', 'X', widths));
  ABC abc[2] = {};
  ASSERT_TRUE(GetCharABCWidthsA(c.dc, 'W', 'X', abc));
  // Space before the glyph, its own width and the space after it must add up to the advance. The
  // middle part is unsigned and the outer two may be negative, so it is cast to keep the sum
  // signed.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(abc[i].abcA + static_cast<int>(abc[i].abcB) + abc[i].abcC, widths[i]) << i;
}

}  // namespace
