// Text through the layer's glyph cache beside FreeType drawing the same
// glyphs of the same files: loading and rendering each glyph every time,
// and through FreeType's own small-bitmap cache (the fair peer of a cache).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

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
// A negative height asks for the size of the characters, not of the line cell. The benchmarks'
// argument indexes this table, so the ranges registered at the end must match its length.
const Face kFaces[] = {{"Arial", -13}, {"Times New Roman", -20}, {"Courier New", -32}};

std::string paragraph() {
  std::string words = "The learner reads every word of the lesson as it appears on the screen; ";
  std::string p;
  while (p.size() < 2000) p += words;
  // Cut to exactly 2,000 characters, the number each benchmark reports as items per pass.
  p.resize(2000);
  return p;
}

// A memory device context with a 32-bit bitmap and one of the faces selected. It has the same 1024
// by 768 size as the surfaces the FreeType loops draw on.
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
    // The stock font goes in first so that the created one is no longer selected when it is
    // deleted. For the same reason the bitmap is deleted only after the context that holds it.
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
  // No background is filled behind the letters, which matches the FreeType loops: they write only
  // the set pixels.
  SetBkMode(t.dc, TRANSPARENT);
  // The paragraph in lines of 100 characters.
  for (auto _ : st)
    for (int i = 0; i < 20; ++i) TextOutA(t.dc, 0, (i * 30) % 700, p.data() + i * 100, 100);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 2000);
}

// FreeType alone: each glyph loaded, rendered 1-bit and blitted.
void BM_FreeType_direct(benchmark::State& st) {
  // Nothing is drawn on this target. It is there so that font_file_figures can report, for the
  // selected font, the file and pixel size that FreeType is then given.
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
      // The glyph lands in the face's single slot, which the next load overwrites, so the bitmap
      // must be blitted before the loop goes on.
      FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
      const FT_Bitmap& b = face->glyph->bitmap;
      // The baseline lies 40 pixels below y, and bitmap_top counts upward from it: with y = 0 and
      // a top of 12, the first row is drawn at 28.
      int gx = x + face->glyph->bitmap_left, gy = y + 40 - face->glyph->bitmap_top;
      for (unsigned r = 0; r < b.rows; ++r)
        for (unsigned k = 0; k < b.width; ++k) {
          int px = gx + static_cast<int>(k), py = gy + static_cast<int>(r);
          // A glyph may reach left of its origin, so px can be negative; without this test the
          // index would leave the surface.
          if (px < 0 || py < 0 || px >= 1024 || py >= 768) continue;
          // Eight pixels to a byte, the leftmost in the highest bit: pixel 10 is in byte 1,
          // shifted down by 5.
          if ((b.buffer[r * static_cast<unsigned>(b.pitch) + (k >> 3)] >> (7 - (k & 7))) & 1)
            surface[static_cast<size_t>(py) * 1024 + static_cast<size_t>(px)] = 0;
        }
      // The advance is in 64ths of a pixel: 832 becomes 13.
      x += static_cast<int>(face->glyph->advance.x >> 6);
      if (x > 1000) {
        x = 0;
        // Past the bottom the lines start again near the top, 690 going to 20, so the drawing
        // never runs off the surface however many passes there are.
        y = (y + 30) % 700;
      }
    }
    benchmark::DoNotOptimize(surface.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 2000);
}

// FreeType's cache manager and small-bitmap cache: each glyph rendered
// 1-bit once, then blitted from the cache.
FT_Error open_face(FTC_FaceID id, FT_Library lib, FT_Pointer, FT_Face* face) {
  // The face id is the path itself, handed back by the manager when it needs the face opened.
  return FT_New_Face(lib, static_cast<const char*>(id), 0, face);
}

void BM_FreeType_sbit_cache(benchmark::State& st) {
  Target t(kFaces[st.range(0)]);
  test::FontFileFigures fig;
  test::font_file_figures(t.dc, &fig);
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FTC_Manager manager;
  FTC_SBitCache sbits;
  FTC_CMapCache cmaps;
  if (FTC_Manager_New(lib, 0, 0, 0, open_face, nullptr, &manager) || FTC_SBitCache_New(manager, &sbits) ||
      FTC_CMapCache_New(manager, &cmaps)) {
    st.SkipWithError("no FreeType cache");
    FT_Done_FreeType(lib);
    return;
  }
  std::string path = fig.path;
  // The id points into path, and the face is opened only when a lookup first needs it. path must
  // therefore stay alive and unchanged until the manager is done.
  FTC_FaceID id = const_cast<char*>(path.c_str());
  FTC_ImageTypeRec type{};
  type.face_id = id;
  type.width = 0;
  type.height = static_cast<FT_UInt>(fig.ppem);
  type.flags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
  std::vector<uint32_t> surface(1024 * 768, 0xFFFFFF);
  std::string p = paragraph();
  auto draw = [&] {
    int x = 0, y = 0;
    for (unsigned char c : p) {
      // The cache works with glyph numbers, not characters, so each character is mapped first; -1
      // keeps the face's current character map.
      const FT_UInt glyph = FTC_CMapCache_Lookup(cmaps, id, -1, c);
      FTC_SBit b = nullptr;
      // No node is asked for, so nothing pins the bitmap in the cache: b may be used only until
      // the next lookup. A glyph that fails is skipped without moving x.
      if (FTC_SBitCache_Lookup(sbits, &type, glyph, &b, nullptr) || !b) continue;
      int gx = x + b->left, gy = y + 40 - b->top;
      for (int r = 0; r < b->height; ++r)
        for (int k = 0; k < b->width; ++k) {
          int px = gx + k, py = gy + r;
          if (px < 0 || py < 0 || px >= 1024 || py >= 768) continue;
          if ((b->buffer[r * b->pitch + (k >> 3)] >> (7 - (k & 7))) & 1)
            surface[static_cast<size_t>(py) * 1024 + static_cast<size_t>(px)] = 0;
        }
      // Already in whole pixels, unlike the slot's advance in the direct loop.
      x += b->xadvance;
      if (x > 1000) {
        x = 0;
        y = (y + 30) % 700;
      }
    }
  };
  // Every glyph of the paragraph in the cache before the clock starts.
  draw();
  for (auto _ : st) {
    draw();
    benchmark::DoNotOptimize(surface.data());
  }
  // The manager closes the faces it opened and frees its caches, so it must go before the library.
  FTC_Manager_Done(manager);
  FT_Done_FreeType(lib);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 2000);
}

BENCHMARK(BM_GetTextExtentPoint32)->DenseRange(0, 2);
BENCHMARK(BM_TextOut)->DenseRange(0, 2);
BENCHMARK(BM_FreeType_direct)->DenseRange(0, 2);
BENCHMARK(BM_FreeType_sbit_cache)->DenseRange(0, 2);

}  // namespace

int main(int argc, char** argv) {
  // Runs before any benchmark creates a device context or font, which is why main is written out
  // here.
  win::test::reset_user();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
