// Graphics contexts as components draw with them: surfaces, locking, the
// transfer modes with expected pixels, clipping of the rectangles, and the
// contexts made over bitmaps and masks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/color_w.h"
#include "display/qniml.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokgc.h"
#include "host/vokhost.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "running_host.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_region.h"
#include "win/kernel_testing.h"

namespace {

// Draws small bitmaps through graphics contexts and compares the result pixel by pixel with
// colours worked out in the test. Dib supplies sources in plain memory, Canvas supplies device
// contexts that can be read back, and both describe themselves as a surface from which
// GcTest::context makes a context. The colours are COLORREFs, with red in the low byte, while Dib
// stores red in the high one, so values are swapped on the way in and out. Rectangles are written
// top, left, bottom, right.
constexpr win::COLORREF kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// A 32-bit top-down bitmap held in memory, for kind-2 sources.
struct Dib {
  win::BITMAPINFOHEADER header{};
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  // A negative height marks the rows as running top to bottom, the usual sign for such a header.
  // The bitmap starts out white.
  Dib(int w, int h, bool bottom_up = false) : pixels(size_t(w * h), 0xFFFFFF) {
    header.biWidth = w;
    header.biHeight = bottom_up ? h : -h;
    header.biBitCount = 32;
  }
  int w() const { return header.biWidth; }
  int h() const { return header.biHeight < 0 ? -header.biHeight : header.biHeight; }
  // Pixel at x, y from the top, as a COLORREF.
  void set(int x, int y, win::COLORREF c) {
    // With four rows stored bottom-up, y = 0 lands in row 3, so callers can count from the top in
    // either layout.
    const int row = header.biHeight < 0 ? y : h() - 1 - y;
    // Swaps red and blue: kRed, 0x0000FF, is stored as 0xFF0000.
    pixels[size_t(row * w() + x)] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  // The surface carries the addresses of this object's header and pixels, not copies, so the Dib
  // has to stay in place while something draws from it.
  VokGcSurface surface() const {
    return VokGcSurface{
        VOK_GC_DIB,
        0,
        {0, reinterpret_cast<uintptr_t>(&header), reinterpret_cast<uintptr_t>(pixels.data()), 0}};
  }
};

// A memory device context with a 32-bit section selected, filled with a colour.
struct Canvas {
  win::HDC dc;
  win::HBITMAP bitmap;
  win::HGDIOBJ old;
  int w, h;
  Canvas(int width, int height, win::COLORREF fill) : w(width), h(height) {
    dc = win::CreateCompatibleDC(win::HDC{});
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    // Negative, so that row 0 is at the top, as in the Dib default.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
    // The replaced bitmap is kept because the destructor must select it back: GDI does not delete
    // a bitmap that is still selected into a device context.
    old = win::SelectObject(dc, bitmap);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) win::SetPixel(dc, x, y, fill);
  }
  ~Canvas() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
  }
  // The mask leaves the three colour bytes for comparison with the constants.
  win::COLORREF at(int x, int y) const { return win::GetPixel(dc, x, y) & 0xFFFFFF; }
  VokGcSurface surface() const { return VokGcSurface{VOK_GC_MEMORY, 0, {dc.v, bitmap.v, 0, 0}}; }
};

struct GcTest : host_test::RunningHostTest {
  // Holds one reference for each context listed; a test that releases a context itself must keep
  // it out of here.
  std::vector<VokInterface*> made;
  void TearDown() override {
    // Runs after the test body, when its local canvases and bitmaps have already been destroyed,
    // and before the base class takes the host down.
    for (VokInterface* i : made) vok_unk_release(i);
    host_test::RunningHostTest::TearDown();
  }
  static const VokGcDrawOps* ops(VokInterface* gc) { return reinterpret_cast<const VokGcDrawOps*>(gc->ops); }
  VokInterface* context(const VokGcSurface& s) {
    VokInterface* gc = nullptr;
    // EXPECT and not ASSERT, because the function returns a value. On failure the caller gets null
    // and nothing is added to the list.
    EXPECT_EQ(vok_gc_from_surface(&s, &gc), VOK_OK);
    if (gc) made.push_back(gc);
    return gc;
  }
};

// Red inside a white ring, with one white pixel in the middle that the
// border does not reach.
Dib ringed() {
  Dib d(5, 5);
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) d.set(x, y, (x == 2 && y == 2) ? kWhite : kRed);
  return d;
}

TEST_F(GcTest, DrawFromInEveryModeGivesTheExpectedPixels) {
  const Dib src = ringed();
  // Undoes the swap made by Dib::set, so that source and destination are compared in the same byte
  // order.
  const auto pixel = [&](int x, int y) {
    const uint32_t p = src.pixels[size_t(y * 5 + x)];
    return win::COLORREF(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
  };
  // Marks white that is connected to the border. The centre pixel is white too but marked 0, which
  // is what separates mode 8 from modes 1 and 36.
  const bool ring[5][5] = {
      {1, 1, 1, 1, 1}, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
  struct Case {
    int32_t mode;
    // Gives the expected pixel from source s, destination d and the place in the source. Over
    // blue, red gives 0x0000FF in mode 2, 0xFFFF00 in modes 3 and 4, and 0x00FF00 in mode 6.
    std::function<win::COLORREF(win::COLORREF s, win::COLORREF d, int x, int y)> expect;
  } cases[] = {
      {0, [](win::COLORREF s, win::COLORREF, int, int) { return s; }},
      {1, [](win::COLORREF s, win::COLORREF d, int, int) { return s == kWhite ? d : s; }},
      {36, [](win::COLORREF s, win::COLORREF d, int, int) { return s == kWhite ? d : s; }},
      {8, [&](win::COLORREF s, win::COLORREF d, int x, int y) { return ring[y][x] ? d : s; }},
      {2, [](win::COLORREF s, win::COLORREF d, int, int) { return s & ~d & 0xFFFFFF; }},
      {3, [](win::COLORREF s, win::COLORREF d, int, int) { return (~s | d) & 0xFFFFFF; }},
      {4, [](win::COLORREF s, win::COLORREF, int, int) { return ~s & 0xFFFFFF; }},
      {6, [](win::COLORREF s, win::COLORREF d, int, int) { return ~(s | d) & 0xFFFFFF; }},
  };
  for (const Case& c : cases) {
    // A fresh canvas for each mode, since several results depend on what was there before.
    Canvas dst(7, 7, kBlue);
    VokInterface* to = context(dst.surface());
    VokInterface* from = context(src.surface());
    // The 5 by 5 source goes in one pixel from the edge of the 7 by 7 canvas, leaving a blue frame
    // that shows any drawing outside the rectangle.
    const VokRect d{1, 1, 6, 6}, s{0, 0, 5, 5};
    ASSERT_EQ(ops(to)->draw_from(to, &d, from, &s, c.mode, nullptr, 0), VOK_OK) << c.mode;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        const bool inside = x >= 1 && x < 6 && y >= 1 && y < 6;
        const win::COLORREF want = inside ? c.expect(pixel(x - 1, y - 1), kBlue, x - 1, y - 1) : kBlue;
        ASSERT_EQ(dst.at(x, y), want) << "mode " << c.mode << " at " << x << "," << y;
      }
  }
}

TEST_F(GcTest, RefusedModesAndColourKindsLeaveTheDestination) {
  const Dib src = ringed();
  Canvas dst(5, 5, kBlue);
  VokInterface* to = context(dst.surface());
  VokInterface* from = context(src.surface());
  const VokRect r{0, 0, 5, 5};
  EXPECT_EQ(ops(to)->draw_from(to, &r, from, &r, 5, nullptr, 0), VOK_E_NOTIMPL);
  // The fourth value is the colour's kind. The first colour has kind 1, which is accepted
  // elsewhere, so the refusal comes from kind 2 in the second.
  const VokColorPair bad{{0, 0, 0, 1}, {0, 0, 0, 2}};
  EXPECT_EQ(ops(to)->draw_from(to, &r, from, &r, 0, &bad, 0), VOK_E_BADARG);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(dst.at(x, y), kBlue);
}

// The component's rectangles are clipped to the source's bits, the
// destination in proportion: a source rectangle half outside draws its
// inner half where it belongs, one wholly outside draws nothing.
TEST_F(GcTest, SourceRectanglesAreClippedToTheSourceBits) {
  for (int kind : {0, 1, 2}) {  // top-down and bottom-up bitmaps, a memory bitmap
    const bool bottom_up = kind == 1;
    Dib src(4, 4, bottom_up);
    Canvas memory(4, 4, kBlue);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // The halves differ in colour, so a source read upside down would show up as red and green
        // exchanged.
        src.set(x, y, y < 2 ? kRed : kGreen);
        win::SetPixel(memory.dc, x, y, y < 2 ? kRed : kGreen);
      }
    Canvas dst(16, 16, kBlue);
    VokInterface* to = context(dst.surface());
    VokInterface* from = context(kind == 2 ? memory.surface() : src.surface());
    // Source {-4, -4} to {8, 8}: 12 by 12 at scale 1 into the destination at 2.
    const VokRect s{-4, -4, 8, 8}, d{2, 2, 14, 14};
    ASSERT_EQ(ops(to)->draw_from(to, &d, from, &s, 0, nullptr, 0), VOK_OK);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        win::COLORREF want = kBlue;
        // The source's bits begin 4 pixels inside the rectangle, so they land at 2 + 4 = 6 and end
        // at 10; rows 6 and 7 are red, 8 and 9 green.
        if (x >= 6 && x < 10 && y >= 6 && y < 10) want = y < 8 ? kRed : kGreen;
        ASSERT_EQ(dst.at(x, y), want) << x << "," << y << " source " << kind;
      }
    const VokRect outside{10, 10, 20, 20};
    Canvas untouched(4, 4, kBlue);
    VokInterface* to2 = context(untouched.surface());
    // Nothing left to draw counts as success, not as an error.
    EXPECT_EQ(ops(to2)->draw_from(to2, &d, from, &outside, 0, nullptr, 0), VOK_OK);
    EXPECT_EQ(untouched.at(0, 0), kBlue);
  }
}

// Checks the arithmetic directly, with no host or device context. In the scale 2 row, 12 source
// pixels cover 24, so the 4 cut off at the top and left move the destination by 8, and the 4 that
// remain cover 8. In the right edge row the source keeps 2 of its 4 columns, and the destination 4
// of its 8.
TEST(GcClip, SourceRectanglesClipWithTheDestinationInProportion) {
  struct Case {
    VokRect src, dst;
    bool drawn;
    VokRect src_after, dst_after;
  } cases[] = {
      {{0, 0, 4, 4}, {2, 2, 6, 6}, true, {0, 0, 4, 4}, {2, 2, 6, 6}},        // inside: unchanged
      {{-4, -4, 8, 8}, {2, 2, 14, 14}, true, {0, 0, 4, 4}, {6, 6, 10, 10}},  // scale 1, both sides
      {{-4, -4, 8, 8}, {0, 0, 24, 24}, true, {0, 0, 4, 4}, {8, 8, 16, 16}},  // scale 2
      {{0, 2, 4, 6}, {0, 0, 4, 8}, true, {0, 2, 4, 4}, {0, 0, 4, 4}},        // right edge, wide
      {{10, 10, 20, 20}, {0, 0, 10, 10}, false, {}, {}},                     // wholly outside
      {{0, 0, 0, 4}, {0, 0, 4, 4}, false, {}, {}},                           // empty source
      {{0, 0, 4, 4}, {0, 0, -1, 4}, false, {}, {}},                          // empty destination
  };
  for (const Case& c : cases) {
    VokRect s = c.src, d = c.dst;
    // The last two arguments are the size of the source, 4 by 4.
    ASSERT_EQ(vok_gc_clip_to_source(&s, &d, 4, 4), c.drawn) << c.src.top << "," << c.src.left;
    // When nothing is to be drawn, the contents of the two rectangles are not checked.
    if (!c.drawn) continue;
    EXPECT_EQ(std::memcmp(&s, &c.src_after, sizeof s), 0)
        << s.top << " " << s.left << " " << s.bottom << " " << s.right;
    EXPECT_EQ(std::memcmp(&d, &c.dst_after, sizeof d), 0)
        << d.top << " " << d.left << " " << d.bottom << " " << d.right;
  }
}

TEST_F(GcTest, ClipRegionLimitsTheDrawing) {
  Dib src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.set(x, y, kRed);
  Canvas dst(4, 4, kBlue);
  VokInterface* to = context(dst.surface());
  VokInterface* from = context(src.surface());
  // Left, top, right, bottom, unlike VokRect. The right edge is excluded, so columns 0 and 1 are
  // drawn.
  const win::HRGN clip = win::CreateRectRgn(0, 0, 2, 4);
  const VokRect r{0, 0, 4, 4};
  ASSERT_EQ(ops(to)->draw_from(to, &r, from, &r, 0, nullptr, clip.v), VOK_OK);
  // The region still belongs to the caller after the draw, which is why it is deleted here.
  win::DeleteObject(clip);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(dst.at(x, y), x < 2 ? kRed : kBlue) << x << "," << y;
  // The clip went with the call: a second drawing reaches everywhere.
  ASSERT_EQ(ops(to)->draw_from(to, &r, from, &r, 0, nullptr, 0), VOK_OK);
  EXPECT_EQ(dst.at(3, 3), kRed);
}

// A one-bit source takes the pair's colours: set bits the background, clear
// bits the foreground, each by its own kind.
TEST_F(GcTest, MonochromeSourceTakesTheColourPair) {
  // Laid out like a LOGPALETTE, which declares room for a single entry, with space for eight.
  // Entry 2 is blue and entry 7 green; the 9, 9, 9 entries are filler that would show up as a
  // wrong colour if picked by mistake.
  struct {
    win::WORD version = 0x300, count = 8;
    win::PALETTEENTRY entries[8] = {{0, 0, 0, 0}, {9, 9, 9, 0}, {0, 0, 255, 0}, {9, 9, 9, 0},
                                    {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0},   {0, 255, 0, 0}};
  } lp;
  const win::HPALETTE palette = win::CreatePalette(reinterpret_cast<const win::LOGPALETTE*>(&lp));
  ASSERT_TRUE(palette);
  ASSERT_EQ(color_set_palette(palette, 0, 1), 1);
  // CreateBitmap expects each row padded to 16 bits, so eight pixels take two bytes. The leftmost
  // pixel is the highest bit.
  const uint8_t row[2] = {0xF0, 0};  // pixels 0-3 set, 4-7 clear
  const win::HBITMAP mono = win::CreateBitmap(8, 1, 1, 1, row);
  const win::HDC mdc = win::CreateCompatibleDC(win::HDC{});
  const win::HGDIOBJ old = win::SelectObject(mdc, mono);
  VokInterface* from = context(VokGcSurface{VOK_GC_MEMORY, 0, {mdc.v, mono.v, 0, 0}});
  // One row high and eight columns wide.
  const VokRect r{0, 0, 1, 8};
  struct Case {
    // Foreground first, background second. Kind 1 reads the first three values as red, green and
    // blue; kind 0 takes the first value as a palette index.
    VokColorPair pair;
    win::COLORREF set, clear;
  } cases[] = {
      {{{255, 0, 0, 1}, {7, 0, 0, 0}}, kGreen, kRed},  // background palette entry 7
      {{{2, 0, 0, 0}, {7, 0, 0, 0}}, kGreen, kBlue},   // both by index
      {{{7, 0, 0, 0}, {0, 0, 255, 1}}, kBlue, kGreen},
  };
  for (const Case& c : cases) {
    Canvas dst(8, 1, kWhite);
    VokInterface* to = context(dst.surface());
    ASSERT_EQ(ops(to)->draw_from(to, &r, from, &r, 0, &c.pair, 0), VOK_OK);
    // In the first case the set pixels 0 to 3 take background entry 7, green, and the clear pixels
    // 4 to 7 take the foreground given as plain red.
    for (int x = 0; x < 8; ++x) ASSERT_EQ(dst.at(x, 0), x < 4 ? c.set : c.clear) << x;
  }
  int32_t depth = 0;
  EXPECT_EQ(ops(from)->get_pixel_depth(from, &depth), VOK_OK);
  EXPECT_EQ(depth, 1);
  // The bitmap has to leave the device context before it can be deleted.
  win::SelectObject(mdc, old);
  win::DeleteObject(mono);
  win::DeleteDC(mdc);
  // Undoes color_set_palette, so that later tests do not start with this palette.
  color_free_palettes();
}

TEST_F(GcTest, SurfacesLockingAndDepth) {
  Canvas canvas(8, 6, kBlue);
  VokInterface* gc = context(canvas.surface());
  VokGcSurface back{};
  ASSERT_EQ(ops(gc)->get_surface(gc, &back), VOK_OK);
  const VokGcSurface given = canvas.surface();
  // The surface comes back exactly as it was given, every word of it.
  EXPECT_EQ(std::memcmp(&back, &given, sizeof back), 0);
  int32_t depth = 0;
  EXPECT_EQ(ops(gc)->get_pixel_depth(gc, &depth), VOK_OK);
  EXPECT_EQ(depth, 32);
  const Dib dib(3, 3);
  VokInterface* d = context(dib.surface());
  EXPECT_EQ(ops(d)->get_pixel_depth(d, &depth), VOK_OK);
  // Here the depth matches the biBitCount in the header, as there is no device context to ask.
  EXPECT_EQ(depth, 32);
  const VokGcSurface odd{5, 0, {}};
  // An unknown kind is refused both when changing a context and when making one; in the second
  // case the out pointer stays null.
  EXPECT_EQ(ops(gc)->set_surface(gc, &odd), VOK_E_BADARG);
  VokInterface* none = nullptr;
  EXPECT_EQ(vok_gc_from_surface(&odd, &none), VOK_E_BADARG);
  EXPECT_EQ(none, nullptr);
  // A draw context is locked.
  VokInterface* locked = nullptr;
  ASSERT_EQ(vok_create_draw_context(canvas.dc.v, 0, &locked), VOK_OK);
  // Not made through context(), so it has to be added by hand to be released.
  made.push_back(locked);
  // A locked context refuses a new surface but can still be asked for the one it has.
  EXPECT_EQ(ops(locked)->set_surface(locked, &given), VokResult(-1));
  ASSERT_EQ(ops(locked)->get_surface(locked, &back), VOK_OK);
  EXPECT_EQ(back.kind, VOK_GC_MEMORY);
  EXPECT_EQ(back.word[0], canvas.dc.v);
}

// A context over a copy of a bitmap takes its own device context and
// bitmap with it when it goes, after selecting back what it replaced.
TEST_F(GcTest, ContextFromABitmapCleansUpAfterItself) {
  const Dib src = ringed();
  // Kept out of made because the test releases it itself, to look at what remains afterwards.
  VokInterface* gc = nullptr;
  ASSERT_EQ(vok_gc_from_dib(&src.header, src.pixels.data(), &gc), VOK_OK);
  VokGcSurface s{};
  ops(gc)->get_surface(gc, &s);
  ASSERT_EQ(s.kind, VOK_GC_MEMORY);
  const win::HDC dc = win::handle_from<win::HDC>(uint32_t(s.word[0]));
  // Fetched while the context is alive, so the same handle can be tried again after the release.
  const win::HGDIOBJ bitmap = win::GetCurrentObject(dc, win::OBJ_BITMAP);
  win::BITMAP bm{};
  ASSERT_NE(win::GetObjectA(bitmap, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(ops(gc)->set_surface(gc, &s), VokResult(-1)) << "locked";
  // It draws as the bitmap does.
  Canvas dst(5, 5, kBlue);
  VokInterface* to = context(dst.surface());
  const VokRect r{0, 0, 5, 5};
  // Mode 8 leaves out the ring but draws the enclosed white pixel, so the copy must have kept the
  // source's colours.
  ASSERT_EQ(ops(to)->draw_from(to, &r, gc, &r, 8, nullptr, 0), VOK_OK);
  EXPECT_EQ(dst.at(0, 0), kBlue);
  EXPECT_EQ(dst.at(1, 1), kRed);
  EXPECT_EQ(dst.at(2, 2), kWhite);
  vok_unk_release(gc);
  // GetObjectA returns 0 for a handle that no longer names an object, and it returned non-zero for
  // this one above.
  EXPECT_EQ(win::GetObjectA(bitmap, sizeof bm, &bm), 0) << "the made bitmap is deleted";
  EXPECT_FALSE(win::GetCurrentObject(dc, win::OBJ_BITMAP)) << "the device context is deleted";
}

TEST_F(GcTest, MaskServicesGiveContextsOverTheMasks) {
  VokInterface* services = nullptr;
  VokInterface* dib = nullptr;
  ASSERT_EQ(
      vok_create_and_query(&CLSID_VokAppServices, &IID_IVokUnknown, &services, &IID_IVokDibServices, &dib),
      VOK_OK);
  const auto* o = reinterpret_cast<const VokDibServicesOps*>(dib->ops);
  const Dib src = ringed();
  struct Case {
    bool matte, from_gc;
    // A matte treats the enclosed white pixel as part of the picture, so it is black in the mask.
    // A key mask makes white transparent wherever it lies, so it stays white there.
    win::COLORREF centre;  // the interior white pixel in the mask
  } cases[] = {{true, false, 0}, {false, false, kWhite}, {true, true, 0}, {false, true, kWhite}};
  for (const Case& c : cases) {
    VokInterface* mask = nullptr;
    VokResult r;
    if (c.from_gc) {
      // The same bitmap goes in through a context, and both routes must give the same mask.
      VokInterface* from = context(src.surface());
      r = c.matte ? o->matte_mask_from_gc(dib, from, &mask, 0) : o->key_mask_from_gc(dib, from, &mask, 0);
    } else {
      r = c.matte ? o->matte_mask_from_dib(dib, &src.header, src.pixels.data(), &mask, 0)
                  : o->key_mask_from_dib(dib, &src.header, src.pixels.data(), &mask, 0);
    }
    ASSERT_EQ(r, VOK_OK);
    ASSERT_NE(mask, nullptr);
    VokGcSurface s{};
    ops(mask)->get_surface(mask, &s);
    // The mask comes back as a memory context whose first word is its device context, so its
    // pixels can be read directly.
    const win::HDC dc = win::handle_from<win::HDC>(uint32_t(s.word[0]));
    EXPECT_EQ(win::GetPixel(dc, 0, 0) & 0xFFFFFF, kWhite) << "transparent white with polarity 0";
    EXPECT_EQ(win::GetPixel(dc, 1, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(win::GetPixel(dc, 2, 2) & 0xFFFFFF, c.centre) << (c.matte ? "matte" : "key");
    // The caller owns each mask; it is released every round and not added to made.
    vok_unk_release(mask);
  }
  // A non-null start value, so the null below proves that a failing call clears the out pointer.
  VokInterface* out = reinterpret_cast<VokInterface*>(8);
  EXPECT_EQ(o->matte_mask_from_dib(dib, nullptr, nullptr, &out, 0), VOK_E_BADARG);
  EXPECT_EQ(out, nullptr);
  vok_unk_release(dib);
  vok_unk_release(services);
}

}  // namespace

namespace {

// Contexts over the image library's own contexts draw through the library:
// a bitmap into a library image and back out onto a memory bitmap.
struct LibraryGcTest : GcTest {
  ImHandle ctx = 0, image = 0;
  void SetUp() override {
    GcTest::SetUp();
    ASSERT_EQ(img_load_library(host_test::win_path(Q5_QNIML32).c_str()), 1);
    ImStartShort a{};
    ImStartLong b{};
    ASSERT_NE(imStartUp(0, 7, &a, &b), 0);
    ctx = imGcNew();
    image = imImageNew(32, nullptr, 5, 5, 2);
    ASSERT_TRUE(ctx && image);
    imGcSetImage(ctx, image);
  }
  void TearDown() override {
    // Contexts over library objects have to be released while the library is still running, so
    // this cannot wait for the base class.
    for (VokInterface* i : made) vok_unk_release(i);
    // Emptied so that GcTest::TearDown does not release the same contexts a second time.
    made.clear();
    // The image is taken out of the context before it is disposed of, so the context does not hold
    // on to a dead handle.
    if (ctx) imGcSetImage(ctx, 0);
    if (image) imImageDispose(&image);
    if (ctx) imGcDispose(&ctx);
    imShutDown();
    img_shutdown();
    GcTest::TearDown();
  }
};

TEST_F(LibraryGcTest, BitmapsGoIntoALibraryImageAndBackOut) {
  const Dib src = ringed();
  // For this kind the first word is the library context's own handle, not a device context.
  VokInterface* library = context(VokGcSurface{VOK_GC_IMAGE, 0, {uintptr_t(ctx), 0, 0, 0}});
  VokInterface* from = context(src.surface());
  const VokRect r{0, 0, 5, 5};
  ASSERT_EQ(ops(library)->draw_from(library, &r, from, &r, 0, nullptr, 0), VOK_OK);
  int32_t depth = 0, bounds[4] = {};
  EXPECT_EQ(ops(library)->get_pixel_depth(library, &depth), VOK_OK);
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(ops(library)->get_bounds(library, bounds), VOK_OK);
  EXPECT_EQ(bounds[2] * bounds[3], 25) << "five by five";

  Canvas out(7, 7, kBlue);
  VokInterface* to = context(out.surface());
  const VokRect d{1, 1, 6, 6};
  // The library context is now the source. The destination starts at 1, 1, so canvas pixel 2, 2
  // shows source pixel 1, 1, which is red, and 3, 3 shows the white centre.
  ASSERT_EQ(ops(to)->draw_from(to, &d, library, &r, 0, nullptr, 0), VOK_OK);
  EXPECT_EQ(out.at(0, 0), kBlue) << "outside the rectangle";
  EXPECT_EQ(out.at(1, 1), kWhite) << "the ring";
  EXPECT_EQ(out.at(2, 2), kRed);
  EXPECT_EQ(out.at(3, 3), kWhite) << "the middle";
  // The mode is refused for a library source just as for a bitmap.
  EXPECT_EQ(ops(to)->draw_from(to, &d, library, &r, 5, nullptr, 0), VOK_E_NOTIMPL) << "mode 5 still refused";
}

}  // namespace
