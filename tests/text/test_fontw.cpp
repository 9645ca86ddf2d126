// The font layer and the standard fonts: fonts of styles, measuring, the
// face and size lists, and the cache of standard fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/set.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wbs.h"
#include "text/font.h"
#include "text/fontstk.h"
#include "text/fontw.h"
#include "win/gdi.h"
#include "win/user.h"
#include "win/user_screen.h"

namespace {

using namespace win;

// The structure is zeroed first, so a failed GetObjectA shows up as zero fields instead of stray
// values.
LOGFONTA logfont_of(HFONT f) {
  LOGFONTA lf{};
  GetObjectA(f, sizeof lf, &lf);
  return lf;
}

// Set entries are numbered from 1. Their order is kept, so comparing the result with a list checks
// sorting too.
std::vector<int> keys(KeySet set) {
  std::vector<int> out;
  for (int i = 1; i <= set_entry_count(set); ++i) out.push_back(set16_get(set, i));
  return out;
}

const std::vector<int> kStandardSizes = {8, 9, 10, 12, 14, 18, 24, 36, 48, 60, 72};

// Bold is 900 for System and 700 for Arial. The face is compared without case and without a
// leading '@'.
TEST(FontLayer, BoldWeightIsHeavierForTheSystemFace) {
  struct Case {
    const char* face;
    int16_t bits;
    LONG weight;
  } cases[] = {{"System", FONT_BOLD, 900},
               {"sYsTeM", FONT_BOLD, 900},
               {"@System", FONT_BOLD, 900},
               {"Arial", FONT_BOLD, 700},
               {"System", 0, 400}};
  for (const Case& c : cases) {
    TextStyle s;
    font_style_init(&s);
    font_set_face_and_size(&s, c.face, 12);
    font_set_style_bits(&s, static_cast<int16_t>(c.bits | FONT_ITALIC | FONT_UNDERLINE));
    FontHandleRecord r;
    ASSERT_TRUE(fontw_create_font(&s, &r));
    EXPECT_EQ(r.owned, 1);
    LOGFONTA lf = logfont_of(r.font);
    EXPECT_EQ(lf.lfWeight, c.weight) << c.face;
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(r.metrics.ascent, s.win.ascent);
    EXPECT_EQ(r.metrics.line_height, 0) << "left for the caller";
    // Deleting clears owned, which is why a second call on the same record returns 0.
    EXPECT_EQ(fontw_delete_font(&r), 1);
    EXPECT_EQ(r.owned, 0);
    EXPECT_EQ(fontw_delete_font(&r), 0);
  }
}

TEST(FontLayer, SelectingSetsBaselineAndTransparencyAndGivesThePreviousFont) {
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
  TextStyle s;
  font_style_init(&s);
  font_set_face_and_size(&s, "Arial", 20);
  FontHandleRecord font, previous, back;
  ASSERT_TRUE(fontw_create_font(&s, &font));
  fontw_select_font(&previous, dc, &font);
  EXPECT_EQ(previous.font.v, before.v);
  // The previous font belongs to the device context, so its record is not owned and must not lead
  // to a delete.
  EXPECT_EQ(previous.owned, 0);
  EXPECT_EQ(GetTextAlign(dc), TA_LEFT | TA_BASELINE);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  FontMetrics m;
  fontw_get_metrics(dc, &m);
  EXPECT_EQ(m.ascent, s.win.ascent);
  EXPECT_EQ(m.line_height, s.win.external_leading + s.win.cell_height);
  int w = fontw_text_width(dc, "Hello", 5);
  EXPECT_GT(w, 20);
  EXPECT_EQ(fontw_extent(dc, "Hello", 5), w);
  // 0x10000 + 5 is 65541; its low 16 bits are 5, so the same five characters are measured.
  EXPECT_EQ(fontw_text_width(dc, "Hello", 0x10000 + 5), w) << "the length is taken as 16-bit";
  EXPECT_EQ(fontw_text_width(dc, "Hello", 0), 0);
  // The old font goes back before the delete, because GDI does not delete a font that is still
  // selected into a context.
  fontw_select_font(&back, dc, &previous);
  EXPECT_EQ(back.font.v, font.font.v);
  fontw_delete_font(&font);
  DeleteDC(dc);
}

TEST(FontLayer, MeasuringACellHeightGivesACharacterHeight) {
  TextStyle s;
  font_style_init(&s);
  std::strcpy(s.face, "Arial");
  // In a LOGFONT a positive height means the cell and a negative one the characters, so measuring
  // has to convert. With an internal leading of 4, for example, 20 would become 4 - 20 = -16,
  // which is 12 points at 96 pixels to the inch.
  s.win.char_height = 20;  // a cell height
  FontWinBlock b;
  ASSERT_TRUE(fontw_measure_style(&s, &b));
  EXPECT_EQ(b.cell_height, 20);
  EXPECT_EQ(b.char_height, b.internal_leading - b.cell_height);
  EXPECT_LT(b.char_height, 0);
  EXPECT_EQ(b.point_size, font_points_from_pixels(b.cell_height - b.internal_leading));
  EXPECT_EQ(b.measured, 1);
  EXPECT_EQ(b.outline_metrics, 1);
  EXPECT_GT(b.outline_size, 0);
}

TEST(FontLayer, FacesAreListedSortedOnceAndKnown) {
  HandleArray faces{};
  ASSERT_TRUE(fontw_list_faces(&faces));
  ASSERT_GT(wbs_count(&faces), 3u);
  std::vector<std::string> names;
  for (uint32_t i = 1; i <= wbs_count(&faces); ++i) {
    char e[32];
    wbs_get(&faces, i, e);
    // An entry is a fixed 32 bytes, so the length is bounded in case a name fills it without a
    // terminator.
    names.emplace_back(e, strnlen(e, 32));
  }
  wbs_free(&faces);
  // Strictly less than proves two things at once: the names are sorted, and none appears twice.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
  // Windows puts '@' before the vertical variants of faces; the list leaves them out.
  for (const std::string& n : names) EXPECT_NE(n[0], '@');
  EXPECT_TRUE(fontw_face_exists("arial"));
  EXPECT_FALSE(fontw_face_exists("No Such Face"));
  // The charset starts at 9 so the check can tell that a failed lookup still writes 0.
  uint8_t pitch = 0, charset = 9;
  EXPECT_FALSE(fontw_face_info("No Such Face", &pitch, &charset));
  EXPECT_EQ(charset, 0);
}

TEST(FontLayer, SizesOfRasterFacesAreTheirOwn) {
  KeySet standard = fontw_standard_sizes();
  EXPECT_EQ(keys(standard), kStandardSizes);
  set_free(standard);
  // No face at all and a scalable face both give the standard sizes; only the raster face below
  // has a list of its own.
  for (const char* face : {"", "Arial"}) {
    KeySet s = fontw_list_sizes(face);
    EXPECT_EQ(keys(s), kStandardSizes) << face;
    set_free(s);
  }
  KeySet raster = fontw_list_sizes("MS Sans Serif");
  std::vector<int> sizes = keys(raster);
  set_free(raster);
  ASSERT_FALSE(sizes.empty());
  EXPECT_NE(sizes, kStandardSizes);
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_LT(sizes[i - 1], sizes[i]);
}

TEST(FontLayer, FontResourcesCopyIntoLogicalFonts) {
  // A 16-bit logical font: five words, eight single bytes, then the face. F6 FF is -10 and 90 01
  // is 400. The face has no terminator here, so the given length has to end it.
  const uint8_t bytes[] = {0xF6, 0xFF, 0, 0, 0, 0, 0, 0, 0x90, 0x01, 1, 0, 0, 0, 1, 2, 1, 0x12, 'A', 'b'};
  LOGFONTA lf;
  ASSERT_TRUE(fontw_font_from_resource(bytes, sizeof bytes, &lf));
  EXPECT_EQ(lf.lfHeight, -10) << "widened with sign";
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfPitchAndFamily, 0x12);
  EXPECT_STREQ(lf.lfFaceName, "Ab");
  // 18 bytes is the smallest valid resource, with no face. Since lf still held "Ab", this also
  // shows that the old face is cleared.
  ASSERT_TRUE(fontw_font_from_resource(bytes, 18, &lf));
  EXPECT_STREQ(lf.lfFaceName, "");
  EXPECT_FALSE(fontw_font_from_resource(bytes, 17, &lf));
}

// Startup creates the cache and shutdown drops it, so no font carries over between tests. The OS
// version override is removed here as well, even if a test stops early.
class StandardFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    str_init_text("E");
    ASSERT_TRUE(fstk_startup());
  }
  void TearDown() override {
    fstk_shutdown();
    ut_os_version_set_for_test(nullptr);
  }
};

TEST_F(StandardFonts, AreBuiltFromTheResourcesAndCached) {
  struct Case {
    // The heights are positive and so are cell heights; 0, as for font 5, leaves the height to the
    // GDI default.
    int n;
    LONG height, weight;
    BYTE italic;
    const char* face;
  } cases[] = {{1, 13, 400, 0, "Helv"},          {2, 14, 700, 0, "Helv"},
               {5, 0, 400, 1, "Helv"},           {11, 12, 400, 0, ""},
               {12, 13, 400, 1, "Helv"},         {15, 20, 400, 0, "MS Sans Serif"},
               {16, 24, 400, 0, "MS Sans Serif"}};
  for (const Case& c : cases) {
    FontHandleRecord a, b;
    ASSERT_TRUE(fstk_get_font(c.n, &a)) << c.n;
    ASSERT_TRUE(fstk_get_font(c.n, &b));
    EXPECT_EQ(a.font.v, b.font.v) << "cached";
    // The cache owns the font, so callers must not delete it.
    EXPECT_EQ(a.owned, 0);
    LOGFONTA lf = logfont_of(a.font);
    EXPECT_EQ(lf.lfHeight, c.height) << c.n;
    EXPECT_EQ(lf.lfWeight, c.weight) << c.n;
    EXPECT_EQ(lf.lfItalic, c.italic) << c.n;
    EXPECT_STREQ(lf.lfFaceName, c.face) << c.n;
    // The standard fonts fill in the line height, which fontw_create_font leaves at 0.
    // fstk_font_height below leaves the leading out.
    EXPECT_EQ(a.metrics.line_height, a.metrics.ascent + a.metrics.descent + a.metrics.leading);
    EXPECT_GT(a.metrics.ascent, 0);
    EXPECT_EQ(fstk_font_height(c.n), a.metrics.ascent + a.metrics.descent);
  }
  FontHandleRecord button;
  ASSERT_TRUE(fstk_get_font(FSTK_BUTTON, &button));
  EXPECT_EQ(button.font.v, GetStockObject(SYSTEM_FONT).v);
  FontHandleRecord none;
  // Numbers are checked at both ends: 16 was accepted above, 0 and 17 are refused.
  EXPECT_FALSE(fstk_get_font(0, &none));
  EXPECT_FALSE(fstk_get_font(17, &none));
}

TEST_F(StandardFonts, WithoutACacheEachCallOwnsItsFont) {
  // TearDown will call shutdown again, so it has to tolerate a second call. Without the cache each
  // record owns a new font that the caller must delete.
  fstk_shutdown();
  FontHandleRecord a, b;
  ASSERT_TRUE(fstk_get_font(1, &a));
  ASSERT_TRUE(fstk_get_font(1, &b));
  EXPECT_EQ(a.owned, 1);
  EXPECT_NE(a.font.v, b.font.v);
  EXPECT_EQ(fontw_delete_font(&a), 1);
  EXPECT_EQ(fontw_delete_font(&b), 1);
}

TEST_F(StandardFonts, TheMenuFontFollowsTheSystemAfterASettingsChange) {
  OsVersion v{};
  v.nt = 1;
  v.major = 4;
  ut_os_version_set_for_test(&v);
  NONCLIENTMETRICSA ncm{}, saved{};
  // The API requires cbSize to be set before the call. The copy in saved keeps the user's settings
  // for the end of the test.
  ncm.cbSize = saved.cbSize = sizeof ncm;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  saved = ncm;
  FontHandleRecord first;
  ASSERT_TRUE(fstk_get_font(FSTK_MENU, &first));
  EXPECT_EQ(logfont_of(first.font).lfHeight, ncm.lfMenuFont.lfHeight);
  ncm.lfMenuFont.lfHeight = -29;
  // The last argument 0 changes the running setting without storing it in the user profile or
  // announcing it to windows.
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  FontHandleRecord still;
  fstk_get_font(FSTK_MENU, &still);
  EXPECT_EQ(still.font.v, first.font.v) << "cached until the cache is emptied";
  // The handles in first and still came from the cache being emptied, so they are not used after
  // this.
  fontstk_empty();
  FontHandleRecord next;
  ASSERT_TRUE(fstk_get_font(FSTK_MENU, &next));
  EXPECT_EQ(logfont_of(next.font).lfHeight, -29);
  SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof saved, &saved, 0);
}

TEST_F(StandardFonts, TextIsMeasuredOnTheScreenWithoutAContext) {
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
  int on_dc = fstk_text_width(dc, 1, "Hello there", 11);
  EXPECT_GT(on_dc, 30);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT).v, before.v) << "the previous font is selected back";
  // The memory context was made compatible with the screen, so both ways must give the same width.
  EXPECT_EQ(fstk_text_width(HDC(), 1, "Hello there", 11), on_dc);
  EXPECT_GT(fstk_text_width(HDC(), 2, "Hello there", 11), on_dc) << "font 2 is bold and taller";
  DeleteDC(dc);
}

TEST_F(StandardFonts, TextIsDrawnFromTheTopOfTheLine) {
  HDC dc = CreateCompatibleDC(HDC());
  // A new memory context holds only a 1 by 1 monochrome bitmap, so drawing needs a real one. At 32
  // bits white stays exactly 0xFFFFFF, and any other pixel belongs to the text.
  HBITMAP bm = CreateBitmap(80, 30, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT all{0, 0, 80, 30};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH).v));
  ASSERT_TRUE(fstk_text_out_top(dc, 1, 2, 0, "Hg", 2));
  // Both start outside the bitmap, so the first text pixel replaces them. If nothing is drawn,
  // bottom stays -1 and the descender check fails.
  int top = 30, bottom = -1;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x)
      if (GetPixel(dc, x, y) != 0xFFFFFF) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_GE(top, 0);
  // The y passed was 0, the top of the line. Ink above the baseline shows that the ascent was
  // added; drawn with its baseline at 0, "Hg" would lose nearly everything but the descender.
  EXPECT_LT(top, fstk_font_ascent(1));
  EXPECT_GE(bottom, fstk_font_ascent(1)) << "the descender reaches below the baseline";
  EXPECT_LT(bottom, fstk_font_height(1));
  // The bitmap must be out of the context before it is deleted, as GDI keeps a selected one.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace
