// The image library interface and the library: the ink and blend table,
// descriptors, binding by ordinal, and drawing pictures made by ImageMagick
// and netpbm through img_draw_from against BitBlt and ImageMagick's results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "display/qniml.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

// Expects an absolute host path, as the drive is simply put in front: "/a/b" becomes "C:\a\b". The
// callers take c_str() of the temporary, which lives until the end of the call it is passed to.
std::string windows_path(const std::string& host) {
  std::string p = "C:" + host;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// ---- The table ----

TEST(QnimlTerms, InksAndBlendLevels) {
  // A level of 256 is opaque. Blending by an amount gives 255 minus the amount, so 128 yields 127
  // and 255 yields 0, but amount 0 yields 256 and keeps the plain mode. Blending also changes some
  // modes: ink 0 goes from 0 to 10 and ink 36 from 2 to 12, while ink 33 stays at 18. With blend 0
  // the amount is ignored, as the row with 200 shows.
  struct Case {
    int32_t ink, blend, amount, mode, level;
  } cases[] = {
      {0, 0, 0, 0, 256},
      {1, 0, 0, 4, 256},
      {2, 0, 0, 6, 256},
      {3, 0, 0, 8, 256},
      {4, 0, 0, 1, 256},
      {5, 0, 0, 5, 256},
      {6, 0, 0, 7, 256},
      {7, 0, 0, 9, 256},
      {8, 0, 0, 0, 256},
      {32, 0, 0, 10, 256},
      {33, 0, 0, 18, 256},
      {34, 0, 0, 14, 256},
      {35, 0, 0, 20, 256},
      {36, 0, 0, 2, 256},
      {37, 0, 0, 24, 256},
      {38, 0, 0, 16, 256},
      {39, 0, 0, 22, 256},
      {40, 0, 0, 26, 256},
      {41, 0, 0, 28, 256},
      {42, 0, 0, 0, 256},
      {-1, 0, 0, 0, 256},
      {36, 1, 128, 12, 127},
      {0, 1, 128, 10, 127},
      {33, 1, 128, 18, 127},
      {0, 1, 0, 0, 256},
      {0, 1, 255, 10, 0},
      {33, 0, 200, 18, 256},
      // Amounts outside 0 to 255 are clamped.
      {0, 1, 300, 10, 0},
      {0, 1, -20, 0, 256},
      {36, 1, 1000, 12, 0},
  };
  for (const Case& c : cases) {
    // The options take the amount before the blend flag, the reverse of their order in Case.
    ImgOptions o{{0, 0, 0, 1}, {255, 255, 255, 1}, c.amount, c.blend};
    const ImModeBlock m = img_mode_block(c.ink, &o);
    EXPECT_EQ(m.mode, c.mode) << "ink " << c.ink << " amount " << c.amount;
    EXPECT_EQ(m.level, c.level) << "ink " << c.ink << " amount " << c.amount;
  }
  // Null options mean no blending, so ink 36 keeps its plain mode 2.
  EXPECT_EQ(img_mode_block(36, nullptr).mode, 2);
  // Without options the colours fall back to a black foreground and a white background, both given
  // as RGB.
  const ImColorBlock none = img_color_block(0, nullptr);
  EXPECT_EQ(none.fore.red + none.fore.green + none.fore.blue, 0);
  EXPECT_EQ(none.back.red, 255);
  EXPECT_EQ(none.fore.kind, IM_COLOR_RGB);
  // The last member of a colour picks its kind: 0 in the background makes it a palette index. The
  // second pair of colours does not follow the options; its red stays 0 and 255 although 1 and 7
  // are passed.
  const ImgOptions o{{1, 2, 3, 1}, {7, 0, 0, 0}, 0, 0};
  const ImColorBlock c = img_color_block(26, &o);
  EXPECT_EQ(c.fore.blue, 3);
  EXPECT_EQ(c.back.kind, IM_COLOR_INDEX);
  EXPECT_EQ(c.fore2.red, 0);
  EXPECT_EQ(c.back2.red, 255);
}

TEST(QnimlTerms, DescriptorsOfSurfaces) {
  // For a window the first handle lands in word 4 and the second in word 3; a swap would still
  // compile, hence the distinct values 11 and 12.
  VokSurface window{1, {11, 12, 0}, 0, nullptr};
  ImDescriptor d = img_descriptor(&window);
  EXPECT_EQ(d.words[0], 1u);
  EXPECT_EQ(d.words[4], 11u);
  EXPECT_EQ(d.words[3], 12u);
  VokSurface bitmap{3, {21, 0, 0}, 0, nullptr};
  d = img_descriptor(&bitmap);
  EXPECT_EQ(d.words[0], 3u);
  EXPECT_EQ(d.words[4], 21u);
  // Surface kind 7 is translated to descriptor kind 4 and its handle goes to word 2, unlike kinds
  // 1 and 3, whose number is kept.
  VokSurface lib{7, {0x10005, 0, 0}, 0, nullptr};
  d = img_descriptor(&lib);
  EXPECT_EQ(d.words[0], 4u);
  EXPECT_EQ(d.words[2], 0x10005u);
  // A ready descriptor travels as it is, addresses whole.
  static uint8_t bits[4];
  ImDescriptor ready{};
  ready.words[0] = 2;
  ready.words[6] = reinterpret_cast<uintptr_t>(bits);
  // With the ready flag set, the last member points to a descriptor that has to stay alive for the
  // call; the handles beside it are zero here and play no part.
  VokSurface dib{2, {0, 0, 0}, IMG_SURFACE_READY, &ready};
  d = img_descriptor(&dib);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(d.words[6]), bits);
  // An unknown kind yields a descriptor of zeros, whatever its handles hold.
  VokSurface odd{5, {1, 2, 3}, 0, nullptr};
  d = img_descriptor(&odd);
  for (uintptr_t w : d.words) EXPECT_EQ(w, 0u);
}

// ---- Binding ----

TEST(QnimlBind, ABuildLackingAnyOneEntryIsUnloadedAgain) {
  const std::string stubs = Q5_QNIML_STUBS;
  // The build that omits nothing must bind first; otherwise the refusals in the loop could come
  // from stubs that never load at all.
  ASSERT_EQ(img_load_library(windows_path(stubs + "/omit0/QNIML32.DLL").c_str()), 1);
  EXPECT_TRUE(img_bound());
  img_shutdown();
  EXPECT_FALSE(img_bound());
  // Each table entry has a stub directory named after its ordinal, so the loop follows the table
  // when entries are added or removed.
  for (const ImEntrySpec& e : kImEntries) {
    const std::string path = stubs + "/omit" + std::to_string(e.ordinal) + "/QNIML32.DLL";
    EXPECT_EQ(img_load_library(windows_path(path).c_str()), 0) << e.name;
    EXPECT_FALSE(img_bound()) << e.name;
    // Entries answer nothing while unbound.
    EXPECT_EQ(imGcNew(), 0u);
  }
  // A path with no file behind it is reported by the same 0 as an incomplete build.
  EXPECT_EQ(img_load_library(windows_path(stubs + "/absent/QNIML32.DLL").c_str()), 0);
}

// ---- Drawing ----

std::vector<uint8_t> read_file(const std::string& name) {
  std::ifstream in(std::string(Q5_DISPLAY_TEST_DATA) + "/qniml/" + name, std::ios::binary);
  // Stream buffer iterators pass on every byte, whitespace included. If the file could not be
  // opened the result is empty, which load_bmp turns into a test failure.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A DIB section selected into a memory device context.
struct Section {
  HDC dc{};
  HBITMAP bm{};
  HGDIOBJ old{};
  // Points into the memory of the bitmap, so it is valid only until the destructor deletes bm.
  void* bits = nullptr;
  int w = 0, h = 0;
  // The info block is needed only during construction; the size is kept in w and h.
  Section(const BITMAPINFO* info) {
    dc = CreateCompatibleDC(HDC{});
    bm = CreateDIBSection(dc, info, DIB_RGB_COLORS, &bits, HANDLE{}, 0);
    // The bitmap that was selected before is kept, since the destructor has to put it back.
    old = SelectObject(dc, bm);
    w = info->bmiHeader.biWidth;
    // A negative height marks a top-down bitmap, so its absolute value is the number of rows.
    h = std::abs(info->bmiHeader.biHeight);
  }
  // The destructor frees the handles, so a copy would free them a second time.
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
  // The order matters: GDI does not delete a bitmap that is still selected into a device context,
  // so the old one goes back first.
  ~Section() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // GetPixel answers with a colour at any depth, which lets sections of different depths be
  // compared directly.
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  // Only lends the device context: the section must outlive the surface and every draw that uses
  // it.
  VokSurface surface() const { return VokSurface{3, {dc.v, 0, 0}, 0, nullptr}; }
};

// A BMP starts with a 14-byte file header followed by an info header of at least 40 bytes, hence
// the 54. On a short or missing file the test is marked failed and null is returned, so callers
// check the pointer before using it.
std::unique_ptr<Section> load_bmp(const std::string& name) {
  std::vector<uint8_t> file = read_file(name);
  EXPECT_GT(file.size(), 54u) << name;
  if (file.size() <= 54) return nullptr;
  uint32_t offset;
  // Bytes 10 to 13 hold the offset of the pixels. They are not aligned for a 32-bit read, so they
  // are copied out.
  std::memcpy(&offset, file.data() + 10, 4);
  // The header and colours, copied to an aligned place.
  std::vector<uint32_t> head((offset - 14 + 3) / 4 + 1);
  std::memcpy(head.data(), file.data() + 14, offset - 14);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(head.data());
  auto s = std::make_unique<Section>(info);
  // Rows of a DIB are padded to 4 bytes. At 70 pixels of 24 bits, (1680 + 31) / 32 * 4 gives 212
  // bytes for 210 bytes of pixels.
  const size_t row = (size_t(s->w) * info->bmiHeader.biBitCount + 31) / 32 * 4;
  // Taking the smaller size keeps the copy inside both the section and the file. The rows need no
  // reordering, since the section was created from the file's own header and so has the same row
  // order.
  std::memcpy(s->bits, file.data() + offset, std::min(row * s->h, file.size() - offset));
  return s;
}

// The height is passed on as positive, which makes a bottom-up section. The buffer has room for
// 256 colours, so a palette may not be longer than that.
std::unique_ptr<Section> blank(int w, int h, int bits, const std::vector<uint32_t>& palette = {}) {
  std::vector<uint8_t> raw(sizeof(BITMAPINFOHEADER) + 4 * 256, 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(raw.data());
  info->bmiHeader.biSize = 40;
  info->bmiHeader.biWidth = w;
  info->bmiHeader.biHeight = h;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = WORD(bits);
  // Zero, for an empty palette, means the full number of colours for the depth; at 32 bits no
  // colour table is needed.
  info->bmiHeader.biClrUsed = DWORD(palette.size());
  for (size_t i = 0; i < palette.size(); ++i) {
    // Entries are written as 0x00RRGGBB; stored little-endian that is blue, green, red, zero, the
    // layout of an RGBQUAD.
    std::memcpy(raw.data() + 40 + 4 * i, &palette[i], 4);
  }
  return std::make_unique<Section>(info);
}

// A 32-bit copy of a section.
std::unique_ptr<Section> copy32(const Section& from) {
  // BitBlt converts from whatever depth the source has, so the tests can draw on a copy and keep
  // the original as the reference.
  auto s = blank(from.w, from.h, 32);
  BitBlt(s->dc, 0, 0, from.w, from.h, from.dc, 0, 0, SRCCOPY);
  return s;
}

// The largest difference in any one channel, not their sum. For 0x0A1420 and 0x0A1E1C the channels
// differ by 4, 10 and 0, so the gap is 10.
int channel_gap(COLORREF a, COLORREF b) {
  int gap = 0;
  for (int sh = 0; sh < 24; sh += 8) gap = std::max(gap, std::abs(int(a >> sh & 255) - int(b >> sh & 255)));
  return gap;
}
// The tests judge by the count; the worst gap is there to make a failure message useful.
struct Gap {
  int worst = 0;
  int over = 0;  // pixels beyond the tolerance
};
// The size of the first section sets the area compared, so the second must be at least as large.
Gap compare(const Section& a, const Section& b, int tolerance) {
  Gap g;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      const int d = channel_gap(a.at(x, y), b.at(x, y));
      // Recorded for every pixel, even within the tolerance, so worst can be above 0 while over is
      // 0.
      g.worst = std::max(g.worst, d);
      g.over += d > tolerance;
    }
  return g;
}

class QnimlDraw : public ::testing::Test {
 protected:
  // The library has to be bound before imStartUp, which is one of its own entries. A failed ASSERT
  // here skips the test body, but googletest still runs TearDown.
  void SetUp() override {
    ASSERT_EQ(img_load_library(windows_path(Q5_QNIML32).c_str()), 1);
    ImStartShort a{};
    ImStartLong b{};
    ASSERT_NE(imStartUp(0, 7, &a, &b), 0);
    rose = load_bmp("rose24.bmp");
    logo = load_bmp("logo24.bmp");
    ASSERT_TRUE(rose && logo);
  }
  void TearDown() override {
    // The library is shut down while it is still bound; after img_shutdown its entries can no
    // longer be reached.
    imShutDown();
    img_shutdown();
  }
  // Draws the whole source onto the whole destination unless dst_rect narrows it. The comparisons
  // with an unscaled BitBlt therefore need both sections to have the same size. A null clip handle
  // means no clipping, and 0 is returned on success.
  int32_t draw(const Section& src, Section& dst, int32_t ink, const ImgOptions* o, const ImgQuad* q = nullptr,
               HRGN clip = HRGN{}, const ImRect* dst_rect = nullptr) {
    const VokSurface s = src.surface(), d = dst.surface();
    // Rectangles are given as top, left, bottom, right, so the height comes before the width.
    const ImRect sr{0, 0, src.h, src.w}, dr{0, 0, dst.h, dst.w};
    return img_draw_from(&s, &d, &sr, dst_rect ? dst_rect : &dr, ink, o, q, nullptr, clip);
  }
  std::unique_ptr<Section> rose, logo;
  // Black on white with blending off, so that the ink alone decides the result.
  const ImgOptions plain{{0, 0, 0, 1}, {255, 255, 255, 1}, 0, 0};
};

// The fixture is built anew for each test, so changing rose here does not reach the others.
TEST_F(QnimlDraw, RasterInksGiveTheirBitBltPixels) {
  // A white block in the source, which the transparent ink leaves out.
  PatBlt(rose->dc, 5, 5, 12, 9, WHITENESS);
  const struct {
    int32_t ink;
    DWORD rop;
  } inks[] = {{0, SRCCOPY},   {2, SRCERASE},    {3, MERGEPAINT}, {4, NOTSRCCOPY},
              {5, SRCINVERT}, {6, NOTSRCERASE}, {7, SRCPAINT}};
  for (const auto& k : inks) {
    // Both start as the same picture, so a pixel touched outside the drawn area would show up as a
    // difference too.
    auto got = copy32(*logo), want = copy32(*logo);
    ASSERT_EQ(draw(*rose, *got, k.ink, &plain), 0) << k.ink;
    BitBlt(want->dc, 0, 0, rose->w, rose->h, rose->dc, 0, 0, k.rop);
    const Gap g = compare(*got, *want, 0);
    EXPECT_EQ(g.over, 0) << "ink " << k.ink << " worst " << g.worst;
  }
  auto got = copy32(*logo);
  ASSERT_EQ(draw(*rose, *got, 1, &plain), 0);
  int off = 0;
  for (int y = 0; y < rose->h; ++y)
    for (int x = 0; x < rose->w; ++x) {
      const COLORREF s = rose->at(x, y);
      // Ink 1 has no single BitBlt counterpart here, so its rule is checked pixel by pixel: a
      // white source pixel keeps the destination, any other replaces it.
      off += got->at(x, y) != (s == 0xFFFFFF ? logo->at(x, y) : s);
    }
  EXPECT_EQ(off, 0);
  // The point (8, 8) lies within the white block, which spans columns 5 to 16 and rows 5 to 13. It
  // proves that the transparent case really occurred.
  EXPECT_EQ(got->at(8, 8), logo->at(8, 8));
}

TEST_F(QnimlDraw, SourcesOfEveryDepthCopyAsBitBltDoes) {
  for (const char* name : {"rose1.bmp", "rose4.bmp", "rose8.bmp", "rose24.bmp", "rose32.bmp"}) {
    auto src = load_bmp(name);
    ASSERT_TRUE(src);
    auto got = copy32(*logo), want = copy32(*logo);
    // The destination stays at 32 bits while the source depth varies, so palette lookup and
    // widening must agree with GDI to the last bit.
    ASSERT_EQ(draw(*src, *got, 0, &plain), 0) << name;
    BitBlt(want->dc, 0, 0, src->w, src->h, src->dc, 0, 0, SRCCOPY);
    EXPECT_EQ(compare(*got, *want, 0).over, 0) << name;
  }
}

TEST_F(QnimlDraw, EveryRasterInkOnAnEightBitBitmapGoesThroughTheIndexTable) {
  // Entry i has full red, green and blue by bits 2, 1 and 0 of i, so that
  // the raster operations on indices and on colours agree.
  std::vector<uint32_t> palette(256);
  // Entry 5 has bits 2 and 0 set and is red plus blue. Its inverted index, 250, ends in the bits
  // 010 and is green, which is also the inverted colour. The higher bits do not affect the colour,
  // so white is found at 7 as well as at 255.
  for (uint32_t i = 0; i < 256; ++i)
    palette[i] = (i & 4 ? 0xFF0000 : 0) | (i & 2 ? 0xFF00 : 0) | (i & 1 ? 0xFF : 0);
  auto src = blank(rose->w, rose->h, 8, palette);
  BitBlt(src->dc, 0, 0, rose->w, rose->h, rose->dc, 0, 0, SRCCOPY);
  PatBlt(src->dc, 5, 5, 12, 9, WHITENESS);
  // A rop of 0 marks ink 1, which is checked by a loop instead of a BitBlt.
  const struct {
    int32_t ink;
    DWORD rop;
  } inks[] = {{0, SRCCOPY},   {2, SRCERASE},    {3, MERGEPAINT}, {4, NOTSRCCOPY},
              {5, SRCINVERT}, {6, NOTSRCERASE}, {7, SRCPAINT},   {1, 0}};
  for (const auto& k : inks) {
    auto got = blank(rose->w, rose->h, 8, palette), want = blank(rose->w, rose->h, 8, palette);
    BitBlt(got->dc, 0, 0, logo->w, logo->h, logo->dc, 0, 0, SRCCOPY);
    BitBlt(want->dc, 0, 0, logo->w, logo->h, logo->dc, 0, 0, SRCCOPY);
    ASSERT_EQ(draw(*src, *got, k.ink, &plain), 0) << k.ink;
    if (k.rop) {
      BitBlt(want->dc, 0, 0, src->w, src->h, src->dc, 0, 0, k.rop);
    } else {
      // Builds the expected picture for the transparent ink by hand, setting only the source
      // pixels that are not white.
      for (int y = 0; y < src->h; ++y)
        for (int x = 0; x < src->w; ++x)
          if (src->at(x, y) != 0xFFFFFF) SetPixel(want->dc, x, y, src->at(x, y));
    }
    EXPECT_EQ(compare(*got, *want, 0).over, 0) << "ink " << k.ink;
  }
}

// The expected files hold the finished compositions, so each ink starts from a fresh copy of logo.
// Only the dissolve row blends; the others have blending off and an amount of 0.
TEST_F(QnimlDraw, ComposeInksMatchImageMagick) {
  const struct {
    int32_t ink, blend, amount;
    const char* expected;
  } inks[] = {{33, 0, 0, "plus.bmp"},
              {35, 0, 0, "minus.bmp"},
              {37, 0, 0, "lighten.bmp"},
              {39, 0, 0, "darken.bmp"},
              {32, 1, 128, "dissolve.bmp"}};
  for (const auto& k : inks) {
    auto got = copy32(*logo);
    const ImgOptions o{{0, 0, 0, 1}, {255, 255, 255, 1}, k.amount, k.blend};
    ASSERT_EQ(draw(*rose, *got, k.ink, &o), 0) << k.expected;
    auto want = load_bmp(k.expected);
    ASSERT_TRUE(want);
    // One step per channel is allowed, which covers a different rounding in the two programs.
    const Gap g = compare(*got, *want, 1);
    EXPECT_EQ(g.over, 0) << k.expected << " worst " << g.worst;
  }
}

TEST_F(QnimlDraw, AQuadrilateralMatchesImageMagicksPerspective) {
  auto got = copy32(*logo);
  // The x values come first, then the y values: the corners are (10, 5), (62, 2), (66, 43) and (4,
  // 38), clockwise from the top left.
  const ImgQuad q{{10, 62, 66, 4}, {5, 2, 43, 38}, IMG_QUAD_SET};
  ASSERT_EQ(draw(*rose, *got, 0, &plain, &q), 0);
  auto want = load_bmp("quad.bmp");
  ASSERT_TRUE(want);
  // The tolerance: at most 2% of the pixels (along the edges, which the two
  // filter differently) differ by more than 24 in a channel.
  const Gap g = compare(*got, *want, 24);
  // For a 70 by 46 picture this is 3220 / 50, or 64 pixels.
  EXPECT_LE(g.over, got->w * got->h / 50) << "worst " << g.worst;
  // This point and the next lie outside the quadrilateral, whose lowest corner is at y 43 and
  // whose rightmost is at x 66, so the old picture must show there.
  EXPECT_EQ(got->at(1, 44), logo->at(1, 44));
  EXPECT_EQ(got->at(69, 0), logo->at(69, 0));
}

TEST_F(QnimlDraw, OnlyTheDestinationRectangleIsCopiedBack) {
  auto big = blank(120, 80, 32);
  PatBlt(big->dc, 0, 0, 120, 80, WHITENESS);
  const ImRect dr{10, 20, 56, 90};  // rose's size at (20, 10)
  const VokSurface s = rose->surface(), d = big->surface();
  const ImRect sr{0, 0, rose->h, rose->w};
  ASSERT_EQ(img_draw_from(&s, &d, &sr, &dr, 4, &plain, nullptr, nullptr, HRGN{}), 0);
  // The counters work in opposite ways: outside counts changed pixels and must be 0, inside counts
  // correct ones and must reach the full 70 * 46.
  int outside = 0, inside = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool in = x >= 20 && x < 90 && y >= 10 && y < 56;
      // Inverting a COLORREF also sets its unused top byte, so the mask is needed before
      // comparing.
      if (in)
        inside += big->at(x, y) == (~rose->at(x - 20, y - 10) & 0xFFFFFF);
      else
        outside += big->at(x, y) != 0xFFFFFF;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, 70 * 46);
}

TEST_F(QnimlDraw, ClipRegionsAndMasksKeepTheirOutside) {
  auto got = copy32(*logo);
  // Right and bottom edges are exclusive, so columns 0 to 34 may be drawn: x 10 is inside, x 50 is
  // not.
  HRGN clip = CreateRectRgn(0, 0, 35, 46);
  ASSERT_EQ(draw(*rose, *got, 4, &plain, nullptr, clip), 0);
  // The region still belongs to the caller after the draw and is deleted here.
  DeleteObject(clip);
  EXPECT_EQ(got->at(10, 20), ~rose->at(10, 20) & 0xFFFFFF);
  EXPECT_EQ(got->at(50, 20), logo->at(50, 20));

  // A mask: its black pixels draw, its white ones leave the destination.
  auto mask = blank(rose->w, rose->h, 1, {0x000000, 0xFFFFFF});
  PatBlt(mask->dc, 0, 0, rose->w, rose->h, BLACKNESS);
  // Columns 35 to 69 turn white, so the mask splits the picture at the same place as the clip
  // region did.
  PatBlt(mask->dc, 35, 0, 35, rose->h, WHITENESS);
  auto dst = copy32(*logo);
  const VokSurface s = rose->surface(), d = dst->surface(), m = mask->surface();
  const ImRect r{0, 0, rose->h, rose->w};
  ASSERT_EQ(img_blit(&s, &d, &r, &r, 0, nullptr, nullptr, &m, HRGN{}), 0);
  EXPECT_EQ(dst->at(10, 20), rose->at(10, 20));
  EXPECT_EQ(dst->at(50, 20), logo->at(50, 20));
}

TEST_F(QnimlDraw, AnInkOnAWindowDeviceContextIsDrawnAsACopy) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "QnimlTarget";
  RegisterClassA(&wc);
  // The window has to be visible, as GDI clips away drawing on a hidden one and the pixels could
  // not be read back.
  HWND w = CreateWindowExA(0, "QnimlTarget", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  ASSERT_TRUE(w);
  HDC dc = GetDC(w);
  PatBlt(dc, 0, 0, 100, 60, WHITENESS);
  // A window surface carries both the device context and the window handle.
  const VokSurface s = rose->surface(), d{1, {dc.v, w.v, 0}, 0, nullptr};
  // Puts rose at x 10, y 5, where its 70 by 46 pixels end at (80, 51) and still fit the 100 by 60
  // window.
  const ImRect sr{0, 0, rose->h, rose->w}, dr{5, 10, 5 + rose->h, 10 + rose->w};
  ASSERT_EQ(img_draw_from(&s, &d, &sr, &dr, 4, &plain, nullptr, nullptr, HRGN{}), 0);
  int wrong = 0;
  // Ink 4 would invert on a bitmap, but here the unchanged source colours are expected.
  for (int y = 0; y < rose->h; ++y)
    for (int x = 0; x < rose->w; ++x) wrong += GetPixel(dc, x + 10, y + 5) != rose->at(x, y);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(GetPixel(dc, 2, 2), 0xFFFFFFu);
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

TEST_F(QnimlDraw, RectanglesBeyondTheSurfacesAreClippedToBoth) {
  // Source and destination rectangles reach 10 pixels past the top-left
  // corner and past the right side: what overlaps both is drawn at the
  // same mapping, nothing else.
  auto got = copy32(*logo);
  const VokSurface s = rose->surface(), d = got->surface();
  // Both rectangles have the same size and the same overhang, so source pixel (x, y) still lands
  // on (x, y). The bottom edge at 30 leaves the rows from 30 down as they were.
  const ImRect sr{-10, -10, 30, 80}, dr{-10, -10, 30, 80};
  ASSERT_EQ(img_blit(&s, &d, &sr, &dr, 0, nullptr, nullptr, nullptr, HRGN{}), 0);
  int wrong = 0;
  for (int y = 0; y < rose->h; ++y)
    for (int x = 0; x < rose->w; ++x) wrong += got->at(x, y) != (y < 30 ? rose->at(x, y) : logo->at(x, y));
  EXPECT_EQ(wrong, 0);
  // A destination rectangle wholly outside draws nothing and succeeds.
  const ImRect away{500, 500, 540, 570};
  EXPECT_EQ(img_blit(&s, &d, &sr, &away, 0, nullptr, nullptr, nullptr, HRGN{}), 0);
}

TEST_F(QnimlDraw, QuadrilateralsLeavingTheSurfacesDrawOnlyInside) {
  auto big = blank(100, 60, 32);
  PatBlt(big->dc, 0, 0, 100, 60, WHITENESS);
  const ImRect dr{5, 5, 55, 95};
  // The corners are (-50, -30), (200, -10), (150, 90) and (-20, 60), so all four lie off the 100
  // by 60 surface.
  const ImgQuad q{{-50, 200, 150, -20}, {-30, -10, 90, 60}, IMG_QUAD_SET};
  ASSERT_EQ(draw(*rose, *big, 0, &plain, &q, HRGN{}, &dr), 0);
  int changed_outside = 0, changed_inside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool in = x >= 5 && x < 95 && y >= 5 && y < 55;
      (in ? changed_inside : changed_outside) += big->at(x, y) != 0xFFFFFF;
    }
  EXPECT_EQ(changed_outside, 0);
  // Only a lower bound out of the 4500 pixels of the rectangle, because white pixels of the
  // picture cannot be told from the background.
  EXPECT_GT(changed_inside, 1000);
}

TEST_F(QnimlDraw, UnsoundCornersAreRefusedBeforeAnythingIsDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // One bad value each: a NaN in x, an infinity in y, an x of 40000, and a y just below -32768.
  const ImgQuad bad[] = {{{nan, 60, 60, 0}, {0, 0, 40, 40}, IMG_QUAD_SET},
                         {{0, 60, 60, 0}, {0, inf, 40, 40}, IMG_QUAD_SET},
                         {{0, 40000, 60, 0}, {0, 0, 40, 40}, IMG_QUAD_SET},
                         {{0, 60, 60, 0}, {0, 0, -32768.5f, 40}, IMG_QUAD_SET}};
  for (const ImgQuad& q : bad) {
    // A fresh copy for each case, so equality with logo afterwards shows that the refused draw
    // left no trace.
    auto got = copy32(*logo);
    EXPECT_EQ(draw(*rose, *got, 0, &plain, &q), IMG_E_NOTAVAILABLE);
    EXPECT_EQ(compare(*got, *logo, 0).over, 0);
    // The direct path refuses them too.
    const VokSurface s = rose->surface(), d = got->surface();
    const ImRect r{0, 0, rose->h, rose->w};
    EXPECT_EQ(img_blit(&s, &d, &r, &r, 0, nullptr, &q, nullptr, HRGN{}), IMG_E_NOTAVAILABLE);
    EXPECT_EQ(compare(*got, *logo, 0).over, 0);
  }
  // The library refuses them on its own as well.
  const double corners[8] = {0, 0, 1e9, 0, 60, 40, 0, 40};
  const VokSurface rs = rose->surface();
  const ImDescriptor sd = img_descriptor(&rs);
  auto got = copy32(*logo);
  const VokSurface gs = got->surface();
  const ImDescriptor dd = img_descriptor(&gs);
  const ImRect r{0, 0, rose->h, rose->w};
  const ImModeBlock mode{0, 256};
  // The library's own entry reports failure as 0, whereas img_draw_from and img_blit return 0 on
  // success.
  EXPECT_EQ(bdWinCopyBits(&sd, &dd, nullptr, &r, &r, corners, &mode, nullptr, 0, 0), 0);
}

TEST_F(QnimlDraw, BlendAmountsOutsideTheRangeAreClamped) {
  auto over = copy32(*logo), under = copy32(*logo);
  // An amount of 300 counts as 255, which gives level 0 and leaves the destination. In the next
  // line -20 counts as 0, which gives a plain opaque copy.
  const ImgOptions too_much{{0, 0, 0, 1}, {255, 255, 255, 1}, 300, 1};
  const ImgOptions below{{0, 0, 0, 1}, {255, 255, 255, 1}, -20, 1};
  ASSERT_EQ(draw(*rose, *over, 0, &too_much), 0);
  ASSERT_EQ(draw(*rose, *under, 0, &below), 0);
  EXPECT_EQ(compare(*over, *logo, 0).over, 0);   // fully blended away
  EXPECT_EQ(compare(*under, *rose, 0).over, 0);  // opaque
}

TEST_F(QnimlDraw, BoundsAndDepthOfALibraryContext) {
  ImHandle ctx = imGcNew();
  ASSERT_NE(ctx, 0u);
  // Filled with nines so that the clearing of the bounds on failure can be seen.
  int32_t bounds[4] = {9, 9, 9, 9};
  int32_t depth = 0;
  EXPECT_EQ(img_get_bounds(ctx, bounds), IMG_E_NOTAVAILABLE);  // no image yet
  EXPECT_EQ(bounds[2], 0);
  EXPECT_EQ(img_get_depth(ctx, &depth), IMG_E_NOTAVAILABLE);
  // The width of 20 comes before the height of 30, while the bounds read back as top, left,
  // bottom, right: 0, 0, 30, 20.
  ImHandle image = imImageNew(8, nullptr, 20, 30, 2);
  ASSERT_NE(image, 0u);
  imGcSetImage(ctx, image);
  EXPECT_EQ(img_get_bounds(ctx, bounds), 0);
  EXPECT_EQ(bounds[0], 0);
  EXPECT_EQ(bounds[1], 0);
  EXPECT_EQ(bounds[2], 30);
  EXPECT_EQ(bounds[3], 20);
  EXPECT_EQ(img_get_depth(ctx, &depth), 0);
  EXPECT_EQ(depth, 8);
  // Disposal takes the address of the handle and sets it to 0, so the caller is not left with a
  // dead value.
  EXPECT_EQ(imImageDispose(&image), 1);
  EXPECT_EQ(image, 0u);
  EXPECT_EQ(imGcDispose(&ctx), 1);
  // A disposed handle is stale, never another object.
  EXPECT_EQ(img_get_bounds(ctx, bounds), IMG_E_NOTAVAILABLE);
  ImHandle again = imGcNew();
  // Flipping bit 16 leaves the lower 16 bits as they were. Such a handle must be refused, and the
  // real one must still be disposable afterwards.
  ImHandle stale = again ^ 0x10000u;
  EXPECT_EQ(imGcDispose(&stale), 0);
  EXPECT_EQ(imGcDispose(&again), 1);
}

TEST_F(QnimlDraw, LibraryContextsBlitBetweenThemselves) {
  // Two 32-bit images: an image blit with ink 4 inverts, clipped by the
  // destination rectangle; both contexts keep no clip afterwards.
  ImHandle a = imGcNew(), b = imGcNew();
  ImHandle ia = imImageNew(32, nullptr, 10, 10, 2), ib = imImageNew(32, nullptr, 10, 10, 2);
  imGcSetImage(a, ia);
  imGcSetImage(b, ib);
  const VokSurface sa{7, {a, 0, 0}, 0, nullptr}, sb{7, {b, 0, 0}, 0, nullptr};
  // The second rectangle covers columns 0 to 4, so x 2 turns white by inversion and x 7 stays
  // black.
  const ImRect r{0, 0, 10, 10}, half{0, 0, 10, 5};
  ASSERT_EQ(img_draw_from(&sa, &sb, &r, &half, 4, &plain, nullptr, nullptr, HRGN{}), 0);
  ImImageInfo info{};
  ASSERT_EQ(imGcGetImageInfo(b, &info), 1);
  // Pixels are read back through a copy into a DC.
  auto out = blank(10, 10, 32);
  const VokSurface so = out->surface();
  ASSERT_EQ(img_blit(&sb, &so, &r, &r, 0, nullptr, nullptr, nullptr, HRGN{}), 0);
  EXPECT_EQ(out->at(2, 2), 0xFFFFFFu);
  EXPECT_EQ(out->at(7, 2), 0u);
  // This quadrilateral is the whole 10 by 10 square, so the draw with corners now fills the half
  // left black before.
  const ImgQuad q{{0, 10, 10, 0}, {0, 0, 10, 10}, IMG_QUAD_SET};
  ASSERT_EQ(img_draw_from(&sa, &sb, &r, &r, 4, &plain, &q, nullptr, HRGN{}), 0);
  ASSERT_EQ(img_blit(&sb, &so, &r, &r, 0, nullptr, nullptr, nullptr, HRGN{}), 0);
  EXPECT_EQ(out->at(7, 2), 0xFFFFFFu);
  // A clip area as wide as a component may give keeps its whole inside:
  // its width does not overflow into an empty clip.
  const ImRect huge{-2000000000, -2000000000, 2000000000, 2000000000};
  ImHandle c = imGcNew(), ic = imImageNew(32, nullptr, 10, 10, 2);
  imGcSetImage(c, ic);
  ASSERT_EQ(imGcClipAreaIntersect(c, &huge), 1);
  // The mode and level that ink 4 has without blending, passed straight to the library.
  const ImModeBlock invert{1, 256};
  int32_t pair[2] = {};
  ASSERT_EQ(imGcBlitImage(c, &r, a, &r, 0, pair, &invert, nullptr, 0), 1);
  const VokSurface sc{7, {c, 0, 0}, 0, nullptr};
  ASSERT_EQ(img_blit(&sc, &so, &r, &r, 0, nullptr, nullptr, nullptr, HRGN{}), 0);
  // The last pixel of the image: it is white only if the clip kept the whole area.
  EXPECT_EQ(out->at(9, 9), 0xFFFFFFu);
  imImageDispose(&ic);
  imGcDispose(&c);
  imImageDispose(&ia);
  imImageDispose(&ib);
  imGcDispose(&a);
  imGcDispose(&b);
}

}  // namespace
