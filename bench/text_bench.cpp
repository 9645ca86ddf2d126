// Text through the layer's glyph cache beside FreeType loading and
// rendering the same glyphs of the same files directly each time.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "win/gdi.h"
#include "win/user_testing.h"

using namespace win;

namespace {

struct Face {
  const char* name;
  int height;
};
const Face kFaces[] = {{"Arial", -13}, {"Times New Roman", -20}, {"Courier New", -32}};

std::string paragraph() {
  std::string words = "The learner reads every word of the lesson as it appears on the screen; ";
  std::string p;
  while (p.size() < 2000) p += words;
  p.resize(2000);
  return p;
}

struct Target {
  HDC dc;
  HBITMAP bm;
  HFONT font;
  Target(const Face& f) {
    dc = CreateCompatibleDC(HDC());
    bm = CreateBitmap(1024, 768, 1, 32, nullptr);
    SelectObject(dc, bm);
    font = CreateFontA(f.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, f.name);
    SelectObject(dc, font);
  }
  ~Target() {
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteDC(dc);
    DeleteObject(bm);
  }
};

void BM_GetTextExtentPoint32(benchmark::State& st) {
  Target t(kFaces[st.range(0)]);
  std::string p = paragraph();
  SIZE sz;
  for (auto _ : st) {
    GetTextExtentPoint32A(t.dc, p.data(), static_cast<int>(p.size()), &sz);
    benchmark::DoNotOptimize(sz);
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 2000);
}

void BM_TextOut(benchmark::State& st) {
  Target t(kFaces[st.range(0)]);
  std::string p = paragraph();
  SetBkMode(t.dc, TRANSPARENT);
  // The paragraph in lines of 100 characters.
  for (auto _ : st)
    for (int i = 0; i < 20; ++i) TextOutA(t.dc, 0, (i * 30) % 700, p.data() + i * 100, 100);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 2000);
}

// FreeType alone: each glyph loaded, rendered 1-bit and blitted.
void BM_FreeType_direct(benchmark::State& st) {
  Target t(kFaces[st.range(0)]);
  test::FontFileFigures fig;
  test::font_file_figures(t.dc, &fig);
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  FT_New_Face(lib, fig.path, 0, &face);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(fig.ppem));
  std::vector<uint32_t> surface(1024 * 768, 0xFFFFFF);
  std::string p = paragraph();
  for (auto _ : st) {
    int x = 0, y = 0;
    for (unsigned char c : p) {
      FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
      const FT_Bitmap& b = face->glyph->bitmap;
      int gx = x + face->glyph->bitmap_left, gy = y + 40 - face->glyph->bitmap_top;
      for (unsigned r = 0; r < b.rows; ++r)
        for (unsigned k = 0; k < b.width; ++k) {
          int px = gx + static_cast<int>(k), py = gy + static_cast<int>(r);
          if (px < 0 || py < 0 || px >= 1024 || py >= 768) continue;
          if ((b.buffer[r * static_cast<unsigned>(b.pitch) + (k >> 3)] >> (7 - (k & 7))) & 1)
            surface[static_cast<size_t>(py) * 1024 + static_cast<size_t>(px)] = 0;
        }
      x += static_cast<int>(face->glyph->advance.x >> 6);
      if (x > 1000) {
        x = 0;
        y = (y + 30) % 700;
      }
    }
    benchmark::DoNotOptimize(surface.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 2000);
}

BENCHMARK(BM_GetTextExtentPoint32)->DenseRange(0, 2);
BENCHMARK(BM_TextOut)->DenseRange(0, 2);
BENCHMARK(BM_FreeType_direct)->DenseRange(0, 2);

}  // namespace

int main(int argc, char** argv) {
  win::test::reset_user();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
