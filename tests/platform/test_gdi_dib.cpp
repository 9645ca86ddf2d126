// DIBs: files written by ImageMagick read pixel for pixel as it decodes
// them, round trips at every depth in both row orders, RLE with skips,
// the header-only query, DIB sections, and damaged input refused.
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "test_gdi_util.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiDib = GdiTest;

// A file that cannot be opened gives an empty vector, not an error, so callers check the size
// before they use the bytes.
std::vector<uint8_t> read_file(const std::string& name) {
  std::ifstream f(std::string(Q5_SOURCE_DIR) + "/tests/platform/data/bmp/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The colour table must follow the header at once, as in a BITMAPINFO, since the tests cast an
// Info to that type. With 256 entries it has room for the largest table, that of an 8-bit DIB.
struct Info {
  BITMAPINFOHEADER h{};
  RGBQUAD colors[256]{};
};

TEST_F(GdiDib, ImageMagickFilesMatchItsOwnDecode) {
  for (const char* name : {"bmp1", "bmp4", "bmp8", "bmp24", "rle8", "bf16", "bmp32"}) {
    std::vector<uint8_t> file = read_file(std::string(name) + ".bmp");
    std::vector<uint8_t> rgb = read_file(std::string(name) + ".rgb");
    ASSERT_GT(file.size(), 54u) << name;
    uint32_t off;
    std::memcpy(&off, file.data() + 10, 4);
    // Both checks guard the copy below: an offset under 14 would make off - 14 wrap round to a
    // huge unsigned count, and one past the file's end would read beyond the vector.
    ASSERT_GT(off, 14u) << name;
    ASSERT_LE(off, file.size()) << name;
    // The header and colour table, copied out of the file's bytes to where
    // their fields are aligned.
    std::vector<uint32_t> head((off - 14 + 3) / 4);
    std::memcpy(head.data(), file.data() + 14, off - 14);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(head.data());
    int w = info->bmiHeader.biWidth, h = info->bmiHeader.biHeight;
    // The .rgb file has 3 bytes a pixel and no row padding. A negative biHeight would turn the
    // product into a huge size_t and stop here, so the files must be bottom-up.
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w * h * 3)) << name;
    for (int way = 0; way < 2; ++way) {
      Canvas c(w, h);
      if (way == 0) {
        ASSERT_EQ(SetDIBitsToDevice(c.dc, 0, 0, w, h, 0, 0, 0, h, file.data() + off, info, DIB_RGB_COLORS), h)
            << name;
      } else {
        ASSERT_EQ(
            StretchDIBits(c.dc, 0, 0, w, h, 0, 0, w, h, file.data() + off, info, DIB_RGB_COLORS, SRCCOPY), h)
            << name;
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = rgb.data() + 3 * (y * w + x);
          ASSERT_EQ(c.at(x, y), RGB(p[0], p[1], p[2])) << name << " at " << x << "," << y << " way " << way;
        }
    }
  }
}

TEST_F(GdiDib, RoundTripAtEveryDepthAndOrder) {
  struct Case {
    int bits;
    DWORD comp;
    uint32_t masks[3];
  } cases[] = {{1, BI_RGB, {}},
               {4, BI_RGB, {}},
               {8, BI_RGB, {}},
               {16, BI_RGB, {}},
               {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
               {24, BI_RGB, {}},
               {32, BI_RGB, {}},
               {32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}}};
  std::mt19937 rng(3);
  // 13 pixels leave rows that need padding at most depths: 1 bit gives 2 used bytes in a stride of
  // 4 and 24 bits gives 39 in 40, though 32 bits gives exactly 52.
  const int W = 13, H = 5;
  for (const Case& c : cases)
    for (int top_down = 0; top_down < 2; ++top_down) {
      std::vector<uint8_t> buf(sizeof(BITMAPINFOHEADER) + 1024);
      BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(buf.data());
      *h = BITMAPINFOHEADER{};
      h->biWidth = W;
      h->biHeight = top_down ? -H : H;
      h->biBitCount = static_cast<WORD>(c.bits);
      h->biCompression = c.comp;
      uint8_t* table = buf.data() + sizeof(BITMAPINFOHEADER);
      if (c.comp == BI_BITFIELDS) std::memcpy(table, c.masks, 12);
      if (c.bits <= 8)
        for (int i = 0; i < (1 << c.bits); ++i) {
          // Green is 255 - i, so no two entries share a colour and a colour leads back to one
          // index. Blue and red wrap at 256, as i * 7 does from i = 37 on (259 becomes 3).
          RGBQUAD q{static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
          if (c.bits == 1) q = i ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
          std::memcpy(table + 4 * i, &q, 4);
        }
      DWORD size = dib_image_size(h);
      std::vector<uint8_t> bits(size);
      for (auto& b : bits) b = static_cast<uint8_t>(rng());
      // Keep the unused top bit of 5-5-5 words and the padding at 0 so
      // that what comes back can equal what went in.
      size_t stride = size / H;
      for (int y = 0; y < H; ++y) {
        uint8_t* row = bits.data() + stride * static_cast<size_t>(y);
        size_t used = (static_cast<size_t>(W) * static_cast<size_t>(c.bits) + 7) / 8;
        for (size_t k = used; k < stride; ++k) row[k] = 0;
        // At 1 bit, 13 pixels fill one byte and the top 5 bits of the next, hence 0xF8. At 4 bits
        // the seventh byte holds one pixel in its high nibble, hence 0xF0.
        if (c.bits == 1 || c.bits == 4) row[used - 1] &= c.bits == 1 ? 0xF8 : 0xF0;  // 13 pixels
        if (c.bits == 16 && c.comp == BI_RGB)
          for (int x = 0; x < W; ++x) row[2 * x + 1] &= 0x7F;
        if (c.bits == 32)
          for (int x = 0; x < W; ++x) row[4 * x + 3] = 0;
      }
      HDC screen = GetDC(HWND());
      HBITMAP bm;
      if (c.bits == 16 || c.bits == 32 || c.bits == 24) {
        // The direct-colour depths pass through 32 bits, which need lose nothing: a 5- or 6-bit
        // channel widened to 8 bits can be narrowed to the same value.
        bm = CreateBitmap(W, H, 1, 32, nullptr);
      } else {
        // Indexed DIBs keep their indices in a section of their own depth.
        void* p = nullptr;
        bm = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(buf.data()), DIB_RGB_COLORS, &p, HANDLE(),
                              0);
      }
      ASSERT_EQ(
          SetDIBits(screen, bm, 0, H, bits.data(), reinterpret_cast<BITMAPINFO*>(buf.data()), DIB_RGB_COLORS),
          H)
          << c.bits;
      // 0xEE marks bytes that GetDIBits fails to write. Padding is compared too, so it must come
      // back as 0.
      std::vector<uint8_t> back(size, 0xEE);
      // GetDIBits takes the wanted depth, masks and row order from this header and may write to it
      // and to the colour table, so it gets a copy.
      std::vector<uint8_t> out_info = buf;
      ASSERT_EQ(GetDIBits(screen, bm, 0, H, back.data(), reinterpret_cast<BITMAPINFO*>(out_info.data()),
                          DIB_RGB_COLORS),
                H)
          << c.bits;
      if (c.bits == 16 && c.comp == BI_RGB) {
        // 5-5-5 through a 32-bit bitmap comes back exactly.
      }
      EXPECT_EQ(back, bits) << c.bits << " bits, compression " << c.comp << ", top-down " << top_down;
      ReleaseDC(HWND(), screen);
      DeleteObject(bm);
    }
}

TEST_F(GdiDib, HeaderOnlyFirstCall) {
  Canvas c(17, 9);
  Info info;
  info.h.biSize = sizeof(BITMAPINFOHEADER);
  // A bit count of 0 asks for the bitmap's own format and no colour table. 32 bits at 17 pixels
  // make rows of 68 bytes, 612 in total.
  info.h.biBitCount = 0;
  // GetDIBits requires that the bitmap is not selected into a DC, so the old one goes back in for
  // the queries and c.bm returns at the end.
  SelectObject(c.dc, c.old);
  ASSERT_NE(GetDIBits(c.dc, c.bm, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.h.biWidth, 17);
  EXPECT_EQ(info.h.biHeight, 9);
  EXPECT_EQ(info.h.biBitCount, 32);
  EXPECT_EQ(info.h.biSizeImage, 17u * 4 * 9);
  // Asking for 8 bits fills in the colour table and size.
  info.h.biBitCount = 8;
  info.h.biCompression = BI_RGB;
  ASSERT_NE(GetDIBits(c.dc, c.bm, 0, 9, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.h.biSizeImage, 20u * 9);
  EXPECT_EQ(info.colors[255].rgbRed, 255);
  SelectObject(c.dc, c.bm);
}

TEST_F(GdiDib, RleSkipsLeaveTheTargetAndRle4Decodes) {
  Info info;
  info.h.biWidth = 8;
  info.h.biHeight = 2;
  info.h.biBitCount = 8;
  info.h.biCompression = BI_RLE8;
  info.colors[1] = {0, 0, 255, 0};  // red
  info.colors[2] = {255, 0, 0, 0};  // blue
  // Row 0 (bottom): 2 red, skip 3, 1 blue; end of line; row 1: absolute 3.
  const uint8_t rle8[] = {2, 1, 0, 2, 3, 0, 1, 2, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1};
  info.h.biSizeImage = sizeof rle8;
  Canvas c(8, 2);
  ASSERT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 8, 2, 0, 0, 0, 2, rle8, reinterpret_cast<BITMAPINFO*>(&info),
                              DIB_RGB_COLORS),
            2);
  std::string bottom, top;
  for (int x = 0; x < 8; ++x) {
    auto ch = [](COLORREF v) { return v == RGB(255, 0, 0) ? 'r' : v == RGB(0, 0, 255) ? 'b' : '.'; };
    bottom += ch(c.at(x, 1));
    top += ch(c.at(x, 0));
  }
  EXPECT_EQ(bottom, "rr...b..");
  EXPECT_EQ(top, "brb.....");
  // RLE4: a run alternates its two nibbles.
  info.h.biBitCount = 4;
  info.h.biCompression = BI_RLE4;
  info.h.biHeight = 1;
  // Five pixels from the byte 0x12 give indices 1, 2, 1, 2, 1, so pixel 4 is red, and pixel 5 is
  // past the run and keeps the white canvas.
  const uint8_t rle4[] = {5, 0x12, 0, 1};
  info.h.biSizeImage = sizeof rle4;
  Canvas d(8, 1);
  ASSERT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 8, 1, 0, 0, 0, 1, rle4, reinterpret_cast<BITMAPINFO*>(&info),
                              DIB_RGB_COLORS),
            1);
  EXPECT_EQ(d.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(d.at(1, 0), RGB(0, 0, 255));
  EXPECT_EQ(d.at(4, 0), RGB(255, 0, 0));
  EXPECT_EQ(d.at(5, 0), RGB(255, 255, 255));
}

TEST_F(GdiDib, DamagedInputIsRefused) {
  struct Case {
    const char* what;
    std::function<void(Info&, std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"header size", [](Info& i, auto&) { i.h.biSize = 20; }},
      {"bit count", [](Info& i, auto&) { i.h.biBitCount = 7; }},
      {"planes", [](Info& i, auto&) { i.h.biPlanes = 2; }},
      {"colours used", [](Info& i, auto&) { i.h.biClrUsed = 300; }},
      {"width", [](Info& i, auto&) { i.h.biWidth = -4; }},
      {"compression", [](Info& i, auto&) { i.h.biCompression = 9; }},
      {"rle run past the end",
       [](Info& i, std::vector<uint8_t>& b) {
         i.h.biCompression = BI_RLE8;
         b = {0, 10, 1, 2};  // an absolute run of 10 with 2 bytes
         // biSizeImage tells the decoder where the data ends, and the run asks for 10 bytes when 2
         // are left.
         i.h.biSizeImage = 4;
       }},
      {"rle top-down",
       [](Info& i, auto&) {
         i.h.biCompression = BI_RLE8;
         i.h.biHeight = -4;
       }},
  };
  for (const Case& c : cases) {
    Info info;
    info.h.biWidth = 4;
    info.h.biHeight = 4;
    info.h.biBitCount = 8;
    std::vector<uint8_t> bits(16, 1);
    c.spoil(info, bits);
    Canvas cv(4, 4);
    auto before = cv.pixels();
    EXPECT_EQ(SetDIBitsToDevice(cv.dc, 0, 0, 4, 4, 0, 0, 0, 4, bits.data(),
                                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
              0)
        << c.what;
    EXPECT_EQ(StretchDIBits(cv.dc, 0, 0, 4, 4, 0, 0, 4, 4, bits.data(), reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              0)
        << c.what;
    // Refusal must come before any drawing: a picture painted up to the bad byte would fail here
    // even with a return of 0.
    EXPECT_EQ(cv.pixels(), before) << c.what;
  }
}

TEST_F(GdiDib, SectionBitsAndDrawingStayInStep) {
  Info info;
  info.h.biWidth = 4;
  info.h.biHeight = -2;  // top-down
  info.h.biBitCount = 24;
  void* p = nullptr;
  HBITMAP sec =
      CreateDIBSection(HDC(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, HANDLE(), 0);
  ASSERT_TRUE(sec);
  ASSERT_NE(p, nullptr);
  uint8_t* bytes = static_cast<uint8_t*>(p);
  bytes[0] = 0x30;  // blue of pixel (0, 0)
  bytes[2] = 0x10;  // red
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(dc, sec);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x10, 0, 0x30));
  SetPixel(dc, 1, 1, RGB(1, 2, 3));
  const uint8_t* px = bytes + 12 + 3;  // row 1 (stride 12), pixel 1
  EXPECT_EQ(px[0], 3);
  EXPECT_EQ(px[1], 2);
  EXPECT_EQ(px[2], 1);
  BITMAP bm;
  GetObjectA(sec, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBits, p);
  EXPECT_EQ(bm.bmWidthBytes, 12);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Deleting the section frees its pixel memory, so p, bytes and px are dead from here on.
  DeleteObject(sec);
}

TEST_F(GdiDib, PaletteIndexTables) {
  // DIB_PAL_COLORS: the table holds indices into the DC's palette.
  struct {
    WORD ver = 0x300, n = 2;
    PALETTEENTRY e[2] = {{255, 0, 0, 0}, {0, 255, 0, 0}};
  } lp;
  HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  Canvas c(2, 1);
  SelectPalette(c.dc, pal, FALSE);
  struct {
    BITMAPINFOHEADER h{};
    // The table crosses over: pixel value 0 takes palette entry 1, green, and value 1 takes entry
    // 0, red. If the table were ignored, the two colours would change places.
    WORD idx[2] = {1, 0};
  } info;
  info.h.biWidth = 2;
  info.h.biHeight = 1;
  info.h.biBitCount = 1;
  const uint8_t bits[4] = {0x40, 0, 0, 0};  // pixel 0 = 0, pixel 1 = 1
  ASSERT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 1, 0, 0, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&info),
                              DIB_PAL_COLORS),
            1);
  EXPECT_EQ(c.at(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(c.at(1, 0), RGB(255, 0, 0));
  // The DC must let go of pal before DeleteObject can free it.
  SelectPalette(c.dc, HPALETTE(GetStockObject(DEFAULT_PALETTE).v), FALSE);
  DeleteObject(pal);
}

}  // namespace
