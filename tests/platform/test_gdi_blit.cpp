// Raster operations and transfers: all 256 ternary operations against a
// bit-by-bit reference, the fast paths against the general one, mono and
// colour conversions, stretching, overlap and scrolling.
#include <cstring>
#include <random>
#include <sstream>

#include "test_gdi_util.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiBlit = GdiTest;

uint32_t px(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TEST_F(GdiBlit, EveryTernaryOperationMatchesTheBitReference) {
  const int W = 11, H = 9;
  std::mt19937 rng(42);
  std::vector<COLORREF> src(W * H), dst(W * H), pat(64);
  for (auto& c : src) c = rng() & 0xFFFFFF;
  for (auto& c : dst) c = rng() & 0xFFFFFF;
  for (auto& c : pat) c = rng() & 0xFFFFFF;
  // An 8x8 colour pattern brush.
  Canvas pc(8, 8);
  for (int i = 0; i < 64; ++i) SetPixel(pc.dc, i % 8, i / 8, pat[static_cast<size_t>(i)]);
  HBRUSH brush = CreatePatternBrush(pc.bm);
  Canvas s(W, H);
  for (int i = 0; i < W * H; ++i) SetPixel(s.dc, i % W, i / W, src[static_cast<size_t>(i)]);
  for (uint32_t idx = 0; idx < 256; ++idx) {
    Canvas d(W + 2, H + 2);
    for (int i = 0; i < W * H; ++i) SetPixel(d.dc, 1 + i % W, 1 + i / W, dst[static_cast<size_t>(i)]);
    SelectObject(d.dc, brush);
    SetBrushOrgEx(d.dc, 1, 1, nullptr);
    DWORD rop = (idx << 16) | 0x20;  // the low word does not choose the operation
    ASSERT_TRUE(BitBlt(d.dc, 1, 1, W, H, s.dc, 0, 0, rop));
    for (int i = 0; i < W * H; ++i) {
      int x = i % W, y = i / W;
      uint32_t P = px(pat[static_cast<size_t>((y % 8) * 8 + x % 8)]), S = px(src[static_cast<size_t>(i)]),
               D = px(dst[static_cast<size_t>(i)]), want = 0;
      for (int bit = 0; bit < 24; ++bit) {
        int k = static_cast<int>((((P >> bit) & 1) << 2) | (((S >> bit) & 1) << 1) | ((D >> bit) & 1));
        want |= ((idx >> k) & 1u) << bit;
      }
      ASSERT_EQ(px(d.at(1 + x, 1 + y)), want) << "rop index " << idx << " at " << x << "," << y;
    }
    // Outside the target nothing changes.
    ASSERT_EQ(d.at(0, 0), RGB(255, 255, 255));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  }
  DeleteObject(brush);
}

TEST_F(GdiBlit, MonoAndColourConversions) {
  Canvas mono(4, 1, 1), colour(4, 1);
  SetPixel(mono.dc, 0, 0, RGB(0, 0, 0));
  SetPixel(mono.dc, 1, 0, RGB(255, 255, 255));
  // Mono to colour: 0 takes the text colour, 1 the background colour.
  SetTextColor(colour.dc, RGB(255, 0, 0));
  SetBkColor(colour.dc, RGB(0, 255, 0));
  BitBlt(colour.dc, 0, 0, 2, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(colour.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(colour.at(1, 0), RGB(0, 255, 0));
  // Colour to mono: the source's background colour becomes 1 (white).
  Canvas c2(3, 1), m2(3, 1, 1);
  SetPixel(c2.dc, 0, 0, RGB(10, 20, 30));
  SetPixel(c2.dc, 1, 0, RGB(255, 255, 255));
  SetPixel(c2.dc, 2, 0, RGB(0, 0, 0));
  SetBkColor(c2.dc, RGB(10, 20, 30));
  BitBlt(m2.dc, 0, 0, 3, 1, c2.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(m2.at(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(m2.at(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(m2.at(2, 0), RGB(0, 0, 0));
  // The usual mask trick: SRCINVERT, SRCAND with the mask, SRCINVERT again
  // paints the image where the mask is 0 and keeps the background elsewhere.
  Canvas bg(2, 1), img(2, 1), mask(2, 1, 1);
  SetPixel(bg.dc, 0, 0, RGB(1, 2, 3));
  SetPixel(bg.dc, 1, 0, RGB(4, 5, 6));
  SetPixel(img.dc, 0, 0, RGB(200, 100, 50));
  SetPixel(mask.dc, 0, 0, RGB(0, 0, 0));
  SetPixel(mask.dc, 1, 0, RGB(255, 255, 255));
  SetTextColor(bg.dc, RGB(0, 0, 0));
  SetBkColor(bg.dc, RGB(255, 255, 255));
  BitBlt(bg.dc, 0, 0, 2, 1, img.dc, 0, 0, SRCINVERT);
  BitBlt(bg.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCAND);
  BitBlt(bg.dc, 0, 0, 2, 1, img.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(bg.at(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(bg.at(1, 0), RGB(4, 5, 6) ^ RGB(255, 255, 255) ^ RGB(255, 255, 255));
}

TEST_F(GdiBlit, StretchModes) {
  // Doubling repeats each pixel.
  Canvas s(2, 1), d(4, 2);
  SetPixel(s.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(s.dc, 1, 0, RGB(0, 0, 255));
  SetStretchBltMode(d.dc, COLORONCOLOR);
  StretchBlt(d.dc, 0, 0, 4, 2, s.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(d.at(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(d.at(2, 0), RGB(0, 0, 255));
  // Mirroring by a negative width.
  StretchBlt(d.dc, 3, 0, -4, 1, s.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(d.at(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(d.at(3, 0), RGB(255, 0, 0));
  // Halving a one-pixel black line: BLACKONWHITE keeps it, WHITEONBLACK
  // and COLORONCOLOR may drop it.
  Canvas line(8, 8, 1);
  for (int x = 0; x < 8; ++x) SetPixel(line.dc, x, 3, RGB(0, 0, 0));
  for (int mode : {BLACKONWHITE, WHITEONBLACK}) {
    Canvas half(4, 4, 1);
    SetStretchBltMode(half.dc, mode);
    StretchBlt(half.dc, 0, 0, 4, 4, line.dc, 0, 0, 8, 8, SRCCOPY);
    EXPECT_EQ(half.count(RGB(0, 0, 0)), mode == BLACKONWHITE ? 4 : 0) << mode;
  }
}

TEST_F(GdiBlit, OverlappingCopyOnOneSurface) {
  Canvas c(6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(c.dc, x, 0, RGB(x, 0, 0));
  BitBlt(c.dc, 1, 0, 4, 1, c.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.at(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.at(4, 0), RGB(3, 0, 0));
  EXPECT_EQ(c.at(5, 0), RGB(5, 0, 0));
}

TEST_F(GdiBlit, PatBltAndClipping) {
  Canvas c(10, 10);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  IntersectClipRect(c.dc, 2, 2, 8, 8);
  ExcludeClipRect(c.dc, 4, 4, 6, 6);
  PatBlt(c.dc, 0, 0, 10, 10, PATCOPY);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(str(box), "2,2,8,8");
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);  // outside the clipping region
  SelectClipRgn(c.dc, HRGN());
  EXPECT_EQ(str(c.ink()), "2,2,8,8");
  EXPECT_EQ(c.count(RGB(0, 0, 0)), 32);
  PatBlt(c.dc, 0, 0, 10, 10, DSTINVERT);
  EXPECT_EQ(c.count(RGB(255, 255, 255)), 32);
  // A source operation is refused by PatBlt.
  EXPECT_FALSE(PatBlt(c.dc, 0, 0, 1, 1, SRCCOPY));
}

// The fast transfer paths against the general per-pixel one: every pair of
// formats, the operations drawing uses (and one evaluated bit by bit), with
// clipping, sources partly outside, stretching both ways, mirroring and
// transfers within one surface.
struct Format {
  const char* name;
  int bits;
  bool section;  // a DIB section with a random colour table of its own
};

const Format kFormats[] = {
    {"1", 1, false},
    {"1 section", 1, true},
    {"4", 4, false},
    {"8", 8, false},
    {"8 section", 8, true},
    {"16", 16, false},
    {"16 section (5-5-5)", 16, true},
    {"24", 24, false},
    {"32", 32, false},
    {"32 section", 32, true},
};

// bytes_out, when given, gets a section's own bytes.
HBITMAP random_bitmap(const Format& f, int w, int h, std::mt19937& rng, void** bytes_out = nullptr) {
  HBITMAP bm;
  void* bits = nullptr;
  if (f.section) {
    std::vector<uint32_t> info(10 + 256, 0);
    auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    hd->biSize = sizeof(BITMAPINFOHEADER);
    hd->biPlanes = 1;
    hd->biWidth = w;
    hd->biHeight = h;
    hd->biBitCount = static_cast<WORD>(f.bits);
    if (f.bits <= 8) hd->biClrUsed = 1u << f.bits;
    for (size_t i = 10; i < info.size(); ++i) info[i] = rng() & 0xFFFFFF;
    bm = CreateDIBSection(HDC(), reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, HANDLE(),
                          0);
  } else if (f.bits == 24) {
    // A 24-bit device bitmap is made on a 24-bit display.
    test::set_display(24);
    bm = CreateBitmap(w, h, 1, 24, nullptr);
    test::set_display(32);
  } else {
    bm = CreateBitmap(w, h, 1, static_cast<UINT>(f.bits), nullptr);
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(GetBitmapBits(bm, 0, nullptr)));
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  SetBitmapBits(bm, static_cast<DWORD>(bytes.size()), bytes.data());
  EXPECT_TRUE(bm) << f.name;
  if (f.section && f.bits == 32) {
    // The fourth byte of each pixel too, which is no part of its colour.
    auto* p = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h) * 4; ++i)
      p[i] = static_cast<uint8_t>(rng());
  }
  if (bytes_out) *bytes_out = bits;
  return bm;
}

struct Geometry {
  const char* name;
  int x, y, cx, cy, sx, sy, scx, scy;
  int mode;      // stretch mode
  bool clipped;  // a clipping region with a hole
  bool same;     // the source is the destination itself
};

const Geometry kGeometries[] = {
    {"copy at odd places", 3, 5, 9, 7, 1, 2, 9, 7, BLACKONWHITE, false, false},
    {"clipped copy", 1, 1, 27, 21, 0, 0, 27, 21, BLACKONWHITE, true, false},
    {"source partly outside", 2, 1, 12, 10, 6, 4, 12, 10, BLACKONWHITE, false, false},
    {"source before its surface", 0, 0, 15, 14, -3, -2, 15, 14, BLACKONWHITE, false, false},
    {"enlarged", 1, 1, 23, 19, 0, 0, 13, 11, BLACKONWHITE, true, false},
    {"reduced, colour on colour", 2, 2, 7, 5, 0, 0, 13, 11, COLORONCOLOR, false, false},
    {"reduced, black on white", 2, 2, 7, 5, 0, 0, 13, 11, BLACKONWHITE, false, false},
    {"reduced, white on black", 2, 2, 9, 4, 1, 0, 12, 11, WHITEONBLACK, true, false},
    {"halved, black on white, clipped", 1, 1, 6, 5, 0, 0, 12, 10, BLACKONWHITE, true, false},
    {"reduced across only, white on black", 1, 2, 5, 19, 0, 0, 13, 11, WHITEONBLACK, false, false},
    {"reduced down only, black on white", 1, 2, 25, 4, 0, 0, 13, 11, BLACKONWHITE, true, false},
    {"reduced, source partly outside", 3, 2, 5, 4, 5, 4, 14, 12, BLACKONWHITE, false, false},
    {"reduced, source before its surface", 2, 3, 6, 5, -4, -3, 13, 11, WHITEONBLACK, true, false},
    {"mirrored both, reduced, black on white", 12, 9, -5, -4, 0, 0, 13, 11, BLACKONWHITE, false, false},
    {"within one surface, reduced", 1, 1, 9, 7, 2, 2, 25, 19, WHITEONBLACK, true, true},
    {"mirrored across", 20, 3, -13, 11, 0, 0, 13, 11, BLACKONWHITE, false, false},
    {"mirrored down, reduced", 4, 20, 10, -8, 0, 0, 13, 11, COLORONCOLOR, true, false},
    {"mirrored both, enlarged", 26, 21, -21, -17, 1, 1, 11, 9, BLACKONWHITE, false, false},
    {"within one surface, overlapping", 2, 1, 20, 15, 0, 0, 20, 15, BLACKONWHITE, false, true},
    {"within one surface, enlarged", 0, 0, 29, 23, 3, 2, 17, 13, BLACKONWHITE, true, true},
};

// The result of one transfer onto a fresh copy of the destination: its
// device bytes.
std::vector<uint8_t> transfer(const Format& sf, const Format& df, const Geometry& g, DWORD rop, uint32_t seed,
                              bool fast) {
  std::mt19937 rng(seed);
  HBITMAP sbm = random_bitmap(sf, 13, 11, rng), dbm = random_bitmap(df, 29, 23, rng),
          pbm = random_bitmap(kFormats[8], 8, 8, rng);
  HDC s = CreateCompatibleDC(HDC()), d = CreateCompatibleDC(HDC());
  HGDIOBJ sold = SelectObject(s, sbm), dold = SelectObject(d, dbm);
  HBRUSH brush = CreatePatternBrush(pbm);
  HGDIOBJ bold = SelectObject(d, brush);
  SetBrushOrgEx(d, 3, 5, nullptr);
  SetTextColor(d, RGB(200, 30, 90));
  SetBkColor(d, RGB(20, 220, 140));
  SetBkColor(s, GetPixel(s, 3, 3));  // colour to mono: some pixels become 1
  SetStretchBltMode(d, g.mode);
  if (g.clipped) {
    IntersectClipRect(d, 4, 3, 25, 20);
    ExcludeClipRect(d, 10, 8, 14, 12);
  }
  test::set_blit_fast_paths(fast);
  StretchBlt(d, g.x, g.y, g.cx, g.cy, g.same ? d : s, g.sx, g.sy, g.scx, g.scy, rop);
  test::set_blit_fast_paths(true);
  SelectObject(d, bold);
  SelectObject(d, dold);
  SelectObject(s, sold);
  DeleteDC(s);
  DeleteDC(d);
  std::vector<uint8_t> out(static_cast<size_t>(GetBitmapBits(dbm, 0, nullptr)));
  GetBitmapBits(dbm, static_cast<LONG>(out.size()), out.data());
  for (HGDIOBJ o : {HGDIOBJ(sbm.v), HGDIOBJ(dbm.v), HGDIOBJ(pbm.v), HGDIOBJ(brush.v)}) DeleteObject(o);
  return out;
}

TEST_F(GdiBlit, FastPathsGiveTheGeneralPathsPixels) {
  // Source, destination, source and destination inverted, and the mask
  // pair; 0x1D is evaluated bit by bit.
  const DWORD rops[] = {SRCCOPY,   SRCAND,     SRCPAINT,   SRCINVERT,  NOTSRCCOPY, SRCERASE,   NOTSRCERASE,
                        MERGECOPY, MERGEPAINT, 0x00220326, 0x00990066, 0x00B8074A, 0x00E20746, 0x001D0000};
  uint32_t seed = 1;
  int failures = 0;
  for (const Format& sf : kFormats)
    for (const Format& df : kFormats)
      for (const Geometry& g : kGeometries)
        for (DWORD rop : rops) {
          if (g.same && &sf != &df) continue;
          ++seed;
          std::vector<uint8_t> fast = transfer(sf, df, g, rop, seed, true),
                               slow = transfer(sf, df, g, rop, seed, false);
          ASSERT_EQ(fast.size(), slow.size());
          if (fast == slow) continue;
          size_t at = 0;
          while (fast[at] == slow[at]) ++at;
          ADD_FAILURE() << sf.name << " onto " << df.name << ", " << g.name << ", rop " << std::hex
                        << (rop >> 16) << ": byte " << std::dec << at << " is " << int{fast[at]} << ", not "
                        << int{slow[at]};
          ASSERT_LT(++failures, 10);
        }
}

// A 24- or 32-bit DIB drawn (SetDIBitsToDevice, StretchDIBits) leaves the
// general path's pixels on every destination format: top-down and
// bottom-up, with its colour masks named, at odd places, clipped, partly
// outside and starting before its own picture; and where only the general
// path applies (other raster operations, stretched or mirrored) the direct
// one must not be taken (nor for extents past an int, which the unsigned
// sizes of SetDIBitsToDevice can name). Drawn on afterwards, the target
// shows both.
struct DibCase {
  int bpp;
  bool top_down, fields, stretch_call;
  DWORD rop;
  bool then_inverted = false;
};

std::vector<uint8_t> dib_transfer(const Format& df, const Geometry& g, const DibCase& c, uint32_t seed,
                                  bool fast) {
  std::mt19937 rng(seed);
  const int w = 13, h = 11;
  void* section = nullptr;
  HBITMAP dbm = random_bitmap(df, 29, 23, rng, &section);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (auto& b : pixels) b = static_cast<uint8_t>(rng());
  std::vector<uint32_t> info(10 + 3, 0);
  auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  hd->biSize = sizeof(BITMAPINFOHEADER);
  hd->biPlanes = 1;
  hd->biWidth = w;
  hd->biHeight = c.top_down ? -h : h;
  hd->biBitCount = static_cast<WORD>(c.bpp);
  hd->biCompression = c.fields ? BI_BITFIELDS : BI_RGB;
  info[10] = 0xFF0000;
  info[11] = 0xFF00;
  info[12] = 0xFF;
  const auto* bi = reinterpret_cast<const BITMAPINFO*>(info.data());
  HDC d = CreateCompatibleDC(HDC());
  HGDIOBJ dold = SelectObject(d, dbm);
  SetBkColor(d, RGB(pixels[2], pixels[1], pixels[0]));  // colour to mono: some pixels become 1
  SetStretchBltMode(d, g.mode);
  if (g.clipped) {
    IntersectClipRect(d, 4, 3, 25, 20);
    ExcludeClipRect(d, 10, 8, 14, 12);
  }
  test::set_blit_fast_paths(fast);
  if (c.stretch_call)
    StretchDIBits(d, g.x, g.y, g.cx, g.cy, g.sx, g.sy, g.scx, g.scy, pixels.data(), bi, DIB_RGB_COLORS,
                  c.rop);
  else
    SetDIBitsToDevice(d, g.x, g.y, DWORD(g.cx), DWORD(g.cy), g.sx, g.sy, 0, UINT(h), pixels.data(), bi,
                      DIB_RGB_COLORS);
  test::set_blit_fast_paths(true);
  if (c.then_inverted) PatBlt(d, 5, 4, 11, 9, DSTINVERT);
  SelectObject(d, dold);
  DeleteDC(d);
  std::vector<uint8_t> out(static_cast<size_t>(GetBitmapBits(dbm, 0, nullptr)));
  GetBitmapBits(dbm, static_cast<LONG>(out.size()), out.data());
  // A 32-bit section's own bytes too, their fourth bytes included (a
  // clipped transfer writes back its rows in the clip only on the fast
  // paths, so there the general path's fourth bytes differ).
  if (section && df.bits == 32 && !g.clipped) {
    const auto* p = static_cast<const uint8_t*>(section);
    out.insert(out.end(), p, p + 29 * 23 * 4);
  }
  DeleteObject(dbm);
  return out;
}

TEST_F(GdiBlit, TrueColourDibsGiveTheGeneralPathsPixels) {
  std::vector<DibCase> cases;
  for (const int bpp : {24, 32})
    for (int variant = 0; variant < 8; ++variant) {
      const bool fields = variant & 2;
      if (fields && bpp == 24) continue;  // masks are for 16 and 32 bits only
      cases.push_back({bpp, bool(variant & 1), fields, bool(variant & 4), SRCCOPY});
    }
  for (const DWORD rop : {SRCINVERT, NOTSRCCOPY, SRCAND})
    for (const int bpp : {24, 32}) cases.push_back({bpp, false, false, true, rop});
  for (const int bpp : {24, 32}) cases.push_back({bpp, false, false, true, SRCCOPY, true});
  uint32_t seed = 7;
  std::vector<Geometry> geometries(std::begin(kGeometries), std::end(kGeometries));
  geometries.push_back({"extents past an int", 3, 5, -1, -1, 1, 2, -1, -1, BLACKONWHITE, false, false});
  geometries.push_back(
      {"extents far past an int", 20, 15, -10, -8, 1, 2, -10, -8, BLACKONWHITE, true, false});
  int failures = 0;
  for (const Format& df : kFormats)
    for (const Geometry& g : geometries)
      for (const DibCase& c : cases) {
        // SetDIBitsToDevice takes one size for both rectangles.
        if (g.same || (!c.stretch_call && (g.cx != g.scx || g.cy != g.scy))) continue;
        ++seed;
        const std::vector<uint8_t> fast = dib_transfer(df, g, c, seed, true),
                                   slow = dib_transfer(df, g, c, seed, false);
        ASSERT_EQ(fast.size(), slow.size());
        if (fast == slow) continue;
        size_t at = 0;
        while (fast[at] == slow[at]) ++at;
        std::ostringstream call;
        if (c.stretch_call)
          call << "StretchDIBits rop " << std::hex << (c.rop >> 16);
        else
          call << "SetDIBitsToDevice";
        ADD_FAILURE() << c.bpp << " bits onto " << df.name << ", " << g.name
                      << (c.top_down ? ", top-down" : ", bottom-up") << (c.fields ? ", masks" : "")
                      << (c.then_inverted ? ", then inverted" : "") << ", " << call.str() << ": byte " << at
                      << " is " << int{fast[at]} << ", not " << int{slow[at]};
        ASSERT_LT(++failures, 10);
      }
}

// A 32-bit section given its own bytes as the picture, shifted, and
// pictures hanging off each side of the target: the same pixels as the
// general path (which reads the whole picture before it writes).
std::vector<uint8_t> section32_transfer(int x, int y, int cx, int cy, int sx, int sy, bool own_bytes,
                                        bool stretch_call, bool fast) {
  std::mt19937 rng(31);
  const int w = 15, h = 9;
  std::vector<uint32_t> info(10, 0);
  auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  hd->biSize = sizeof(BITMAPINFOHEADER);
  hd->biPlanes = 1;
  hd->biWidth = w;
  hd->biHeight = h;
  hd->biBitCount = 32;
  const auto* bi = reinterpret_cast<const BITMAPINFO*>(info.data());
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(HDC(), bi, DIB_RGB_COLORS, &bits, HANDLE(), 0);
  EXPECT_TRUE(bm && bits);
  if (!bm || !bits) return {};
  auto* p = static_cast<uint8_t*>(bits);
  for (size_t i = 0; i < size_t{w} * h * 4; ++i) p[i] = static_cast<uint8_t>(rng());
  std::vector<uint8_t> other(size_t{w} * h * 4);
  for (auto& b : other) b = static_cast<uint8_t>(rng());
  const void* picture = own_bytes ? bits : other.data();
  HDC d = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(d, bm);
  test::set_blit_fast_paths(fast);
  if (stretch_call)
    StretchDIBits(d, x, y, cx, cy, sx, sy, cx, cy, picture, bi, DIB_RGB_COLORS, SRCCOPY);
  else
    SetDIBitsToDevice(d, x, y, DWORD(cx), DWORD(cy), sx, sy, 0, UINT(h), picture, bi, DIB_RGB_COLORS);
  test::set_blit_fast_paths(true);
  SelectObject(d, old);
  DeleteDC(d);
  std::vector<uint8_t> out(static_cast<size_t>(GetBitmapBits(bm, 0, nullptr)));
  GetBitmapBits(bm, static_cast<LONG>(out.size()), out.data());
  DeleteObject(bm);
  return out;
}

TEST_F(GdiBlit, Unstretched32BitDibsOntoTheirOwnSectionOrOffItsEdges) {
  struct Case {
    const char* name;
    int x, y, cx, cy, sx, sy;
    bool own_bytes;
  } const cases[] = {
      {"own bytes, a column right", 1, 0, 14, 9, 0, 0, true},
      {"own bytes, a row down", 0, 1, 15, 8, 0, 1, true},
      {"own bytes, up and left", 0, 0, 13, 7, 2, 0, true},
      {"off the left and top", -4, -3, 15, 9, 0, 0, false},
      {"off the right and bottom", 9, 5, 15, 9, 0, 0, false},
      {"wider than the target", -2, 2, 40, 3, 0, 0, false},
  };
  for (const Case& c : cases)
    for (const bool stretch_call : {false, true}) {
      const auto fast = section32_transfer(c.x, c.y, c.cx, c.cy, c.sx, c.sy, c.own_bytes, stretch_call, true);
      const auto slow =
          section32_transfer(c.x, c.y, c.cx, c.cy, c.sx, c.sy, c.own_bytes, stretch_call, false);
      EXPECT_EQ(fast, slow) << c.name << (stretch_call ? ", StretchDIBits" : ", SetDIBitsToDevice");
    }
}

// Pictures big enough that their copy into a section bypasses the caches
// (rows of 1025 pixels, so each starts at another alignment): the general
// path's pixels, the section's own bytes included when unclipped.
std::vector<uint8_t> large_section_transfer(int x, int y, bool clipped, bool fast) {
  const int w = 1025, h = 520;
  std::mt19937 rng(5);
  std::vector<uint32_t> info(10, 0);
  auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  hd->biSize = sizeof(BITMAPINFOHEADER);
  hd->biPlanes = 1;
  hd->biWidth = w;
  hd->biHeight = h;
  hd->biBitCount = 32;
  const auto* bi = reinterpret_cast<const BITMAPINFO*>(info.data());
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(HDC(), bi, DIB_RGB_COLORS, &bits, HANDLE(), 0);
  EXPECT_TRUE(bm && bits);
  if (!bm || !bits) return {};
  const size_t bytes = size_t{w} * h * 4;
  std::vector<uint8_t> picture(bytes);
  for (auto& b : picture) b = static_cast<uint8_t>(rng());
  std::memcpy(bits, picture.data() + 1, bytes - 1);  // what was there before
  HDC d = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(d, bm);
  if (clipped) {
    IntersectClipRect(d, 2, 1, w - 3, h - 1);
    ExcludeClipRect(d, 100, 50, 300, 90);
  }
  test::set_blit_fast_paths(fast);
  StretchDIBits(d, x, y, w, h, 0, 0, w, h, picture.data(), bi, DIB_RGB_COLORS, SRCCOPY);
  test::set_blit_fast_paths(true);
  SelectObject(d, old);
  DeleteDC(d);
  std::vector<uint8_t> out(static_cast<size_t>(GetBitmapBits(bm, 0, nullptr)));
  GetBitmapBits(bm, static_cast<LONG>(out.size()), out.data());
  if (!clipped)
    out.insert(out.end(), static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + bytes);
  DeleteObject(bm);
  return out;
}

TEST_F(GdiBlit, LargeSectionCopiesGiveTheGeneralPathsBytes) {
  const struct {
    const char* name;
    int x, y;
    bool clipped;
  } cases[] = {{"whole", 0, 0, false}, {"shifted", 3, -2, false}, {"clipped", 1, 0, true}};
  for (const auto& c : cases) {
    const auto fast = large_section_transfer(c.x, c.y, c.clipped, true);
    const auto slow = large_section_transfer(c.x, c.y, c.clipped, false);
    ASSERT_EQ(fast.size(), slow.size()) << c.name;
    size_t at = 0;
    while (at < fast.size() && fast[at] == slow[at]) ++at;
    EXPECT_EQ(at, fast.size()) << c.name << ": first difference at byte " << at;
  }
}

TEST_F(GdiBlit, ScrollDcAnswersTheUncoveredArea) {
  Canvas c(10, 10);
  for (int y = 0; y < 10; ++y) SetPixel(c.dc, 0, y, RGB(y, 0, 0));
  RECT all{0, 0, 10, 10}, upd;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(ScrollDC(c.dc, 0, 3, &all, &all, rgn, &upd));
  EXPECT_EQ(str(upd), "0,0,10,3");
  EXPECT_EQ(c.at(0, 5), RGB(2, 0, 0));
  EXPECT_TRUE(PtInRegion(rgn, 5, 2));
  EXPECT_FALSE(PtInRegion(rgn, 5, 3));
  DeleteObject(rgn);
}

}  // namespace

#include "test_user_util.h"

namespace {

class GdiScrollWindow : public user_test::UserTest {};

TEST_F(GdiScrollWindow, UncoveredAreaIsAnsweredAndInvalidated) {
  HWND w = top("s", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  ASSERT_TRUE(w);
  test::pump_messages();
  HDC dc = GetDC(w);
  for (int y = 0; y < 30; ++y) SetPixel(dc, 3, y, RGB(y, 0, 0));
  ReleaseDC(w, dc);
  RECT upd;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ScrollWindowEx(w, 0, 5, nullptr, nullptr, rgn, &upd, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(str(upd), "0,0,40,5");
  RECT pending;
  ASSERT_TRUE(GetUpdateRect(w, &pending, FALSE));
  EXPECT_EQ(str(pending), "0,0,40,5");
  std::vector<uint32_t> px;
  int cx, cy;
  test::window_pixels(w, &px, &cx, &cy);
  EXPECT_EQ(px[static_cast<size_t>(12 * cx + 3)], 7u << 16);  // row 7 moved to row 12
  DeleteObject(rgn);
  // InvalidateRgn takes the region's box.
  ValidateRect(w, nullptr);
  HRGN e = CreateEllipticRgn(10, 10, 20, 16);
  InvalidateRgn(w, e, FALSE);
  GetUpdateRect(w, &pending, FALSE);
  EXPECT_EQ(str(pending), "10,10,19,15");
  DeleteObject(e);
}

}  // namespace
