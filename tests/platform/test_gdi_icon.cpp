// Icons and cursors as pictures: planes in and out, drawing with masks,
// .cur files checked against their bytes, the system's pictures.
#include <cstring>

#include "test_gdi_util.h"
#include "win/controls.h"
#include "win/kernel.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiIcon = GdiTest;

TEST_F(GdiIcon, CursorFromPlanesReadsBackAsPlanes) {
  // A 32-pixel row at 1 bit is 4 bytes, so a plane is 128 bytes. Both patterns differ from byte to
  // byte, so swapped planes or shifted rows would show in the comparison.
  uint8_t and_plane[32 * 4], xor_plane[32 * 4];
  for (int i = 0; i < 128; ++i) {
    and_plane[i] = static_cast<uint8_t>(i * 37 + 1);
    xor_plane[i] = static_cast<uint8_t>(~(i * 11));
  }
  HCURSOR c = CreateCursor(HINSTANCE(), 3, 7, 32, 32, and_plane, xor_plane);
  ASSERT_TRUE(c);
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(c, &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 3u);
  EXPECT_EQ(ii.yHotspot, 7u);
  // A cursor made of two 1-bit planes has no colour bitmap. Its mask is twice as high instead: 32
  // AND rows, then 32 XOR rows, 64 * 4 = 256 bytes.
  EXPECT_FALSE(ii.hbmColor);
  BITMAP bm;
  GetObjectA(ii.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmHeight, 64);
  uint8_t back[256];
  ASSERT_EQ(GetBitmapBits(ii.hbmMask, sizeof back, back), 256);
  EXPECT_EQ(std::memcmp(back, and_plane, 128), 0);
  EXPECT_EQ(std::memcmp(back + 128, xor_plane, 128), 0);
  // GetIconInfo hands out new bitmaps, which the caller must delete.
  DeleteObject(ii.hbmMask);
  // Bad sizes are refused.
  EXPECT_FALSE(CreateCursor(HINSTANCE(), 0, 0, 0, 32, and_plane, xor_plane));
}

TEST_F(GdiIcon, DrawingKeepsTheBackgroundWhereTheMaskIsSet) {
  Canvas colour(4, 4), mask(4, 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      bool opaque = x < 2;
      // A black mask pixel means draw the picture and a white one means keep the target. Where the
      // mask is white the colour must be black, since it is combined with the target by XOR.
      SetPixel(mask.dc, x, y, opaque ? RGB(0, 0, 0) : RGB(255, 255, 255));
      SetPixel(colour.dc, x, y, opaque ? RGB(0, 128, 0) : RGB(0, 0, 0));
    }
  SelectObject(colour.dc, colour.old);
  SelectObject(mask.dc, mask.old);
  ICONINFO ii;
  ii.hbmMask = mask.bm;
  ii.hbmColor = colour.bm;
  HICON icon = CreateIconIndirect(&ii);
  SelectObject(colour.dc, colour.bm);
  SelectObject(mask.dc, mask.bm);
  ASSERT_TRUE(icon);
  Canvas target(10, 10);
  RECT all{0, 0, 10, 10};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(target.dc, &all, blue);
  // A width and height of 0 without DI_DEFAULTSIZE mean the icon's own 4 x 4. Drawn at x 1, its
  // opaque columns land on 1 and 2, and x 4 is its last, clear column.
  ASSERT_TRUE(DrawIconEx(target.dc, 1, 1, icon, 0, 0, 0, HBRUSH(), DI_NORMAL));
  EXPECT_EQ(target.at(1, 1), RGB(0, 128, 0));
  EXPECT_EQ(target.at(4, 1), RGB(0, 0, 255));
  // Stretched to twice the size.
  ASSERT_TRUE(DrawIconEx(target.dc, 2, 2, icon, 8, 8, 0, HBRUSH(), DI_NORMAL));
  // At 8 x 8 an icon pixel covers 2 x 2, so from x 2 the opaque half spans 2 to 5 and the clear
  // half starts at 6. y 9 is the last row.
  EXPECT_EQ(target.at(5, 9), RGB(0, 128, 0));
  EXPECT_EQ(target.at(6, 9), RGB(0, 0, 255));
  DeleteObject(blue);
  // The system's pictures draw too.
  Canvas sys(40, 40);
  ASSERT_TRUE(DrawIcon(sys.dc, 0, 0, LoadIconA(HINSTANCE(), IDI_HAND)));
  EXPECT_EQ(sys.at(16, 6), RGB(255, 0, 0));
  ICONINFO ci;
  ASSERT_TRUE(GetIconInfo(LoadCursorA(HINSTANCE(), IDC_IBEAM), &ci));
  EXPECT_EQ(ci.xHotspot, 16u);
  DeleteObject(ci.hbmMask);
  DeleteObject(ci.hbmColor);
}

TEST_F(GdiIcon, CursorResourcesKeepTheirHotSpotAndPixels) {
  HCURSOR c = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(5));
  ASSERT_TRUE(c);
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(c, &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 2u);
  EXPECT_EQ(ii.yHotspot, 1u);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectA(ii.hbmColor, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 3);
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  // Drawn: white inside the black ring, the corners left alone.
  Canvas target(4, 3);
  RECT all{0, 0, 4, 3};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(target.dc, &all, blue);
  DeleteObject(blue);
  ASSERT_TRUE(DrawIconEx(target.dc, 0, 0, c, 0, 0, 0, HBRUSH(), DI_NORMAL));
  EXPECT_EQ(target.at(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(target.at(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(target.at(1, 1), RGB(255, 255, 255));
}

TEST_F(GdiIcon, ColourIconsFromPlanesKeepTheirColours) {
  // 2x2 at 32 bits: red, green / blue, and a clear corner.
  const uint8_t and_plane[4] = {0x00, 0, 0x40, 0};  // rows of 2 bytes; bottom right clear
  // Four bytes a pixel in the order blue, green, red, unused, with the top row first. The last
  // pixel is black, so that XOR leaves the grey under its set mask bit unchanged.
  const uint8_t xor_plane[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
  HICON icon = CreateIcon(HINSTANCE(), 2, 2, 1, 32, and_plane, xor_plane);
  ASSERT_TRUE(icon);
  Canvas target(2, 2);
  RECT all{0, 0, 2, 2};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(target.dc, &all, grey);
  DeleteObject(grey);
  ASSERT_TRUE(DrawIconEx(target.dc, 0, 0, icon, 0, 0, 0, HBRUSH(), DI_NORMAL));
  EXPECT_EQ(target.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(target.at(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(target.at(0, 1), RGB(0, 0, 255));
  EXPECT_EQ(target.at(1, 1), RGB(128, 128, 128));
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.fIcon);
  EXPECT_TRUE(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  DestroyIcon(icon);
  // Depths a display cannot have are refused.
  EXPECT_FALSE(CreateIcon(HINSTANCE(), 2, 2, 1, 5, and_plane, xor_plane));
  EXPECT_FALSE(CreateIcon(HINSTANCE(), 2, 2, 1, 32, nullptr, xor_plane));
}

// A 2x2 24-bit cursor file with its hot spot at (1, 0).
std::vector<uint8_t> cursor_file() {
  // The type is at byte 2, the count at 4, the hot spot at 10, the size at 14 and the offset at
  // 18. 6 bytes of header and 16 of entry make 22, where the DIB starts.
  std::vector<uint8_t> f = {0, 0, 2, 0, 1,  0,         // directory: a cursor, one entry
                            2, 2, 0, 0, 1,  0, 0, 0,   // 2x2, hot spot (1, 0)
                            0, 0, 0, 0, 22, 0, 0, 0};  // size (set below), offset 22
  BITMAPINFOHEADER h{};
  h.biWidth = 2;
  h.biHeight = 4;  // image and mask
  h.biBitCount = 24;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&h);
  f.insert(f.end(), p, p + sizeof h);
  // XOR image, bottom-up rows of 8 bytes: bottom row red, red; top row green, black.
  const uint8_t rows[16] = {0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0};
  f.insert(f.end(), rows, rows + 16);
  // AND mask, bottom-up rows of 4 bytes: bottom opaque; top: left opaque, right clear.
  const uint8_t mask[8] = {0x00, 0, 0, 0, 0x40, 0, 0, 0};
  f.insert(f.end(), mask, mask + 8);
  // Known once the image and mask are in: 40 + 16 + 8 = 64 bytes, written over the four zeros at
  // byte 14.
  uint32_t size = static_cast<uint32_t>(f.size() - 22);
  std::memcpy(f.data() + 14, &size, 4);
  return f;
}

TEST_F(GdiIcon, CursorFilesAreCheckedAgainstTheirBytes) {
  std::vector<uint8_t> good = cursor_file();
  HCURSOR c = icon_from_file_bytes(good.data(), good.size(), true);
  ASSERT_TRUE(c);
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(c, &ii));
  EXPECT_EQ(ii.xHotspot, 1u);
  EXPECT_EQ(ii.yHotspot, 0u);
  Canvas t(2, 2);
  DrawIconEx(t.dc, 0, 0, c, 0, 0, 0, HBRUSH(), DI_NORMAL);
  EXPECT_EQ(t.at(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(t.at(1, 0), RGB(255, 255, 255));  // clear: the white target shows
  EXPECT_EQ(t.at(0, 1), RGB(255, 0, 0));
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  // A case either cuts bytes off the end or, when cut is 0, overwrites one byte. Value 1 at byte
  // 19 makes the offset 22 + 256 = 278 in a file of 86 bytes; at byte 17 it adds 16,777,216 to the
  // size; byte 30 is the low byte of biHeight, where 3 cannot be halved into image and mask.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    size_t cut;
  } cases[] = {
      {"type", 2, 3, 0},
      {"no entries", 4, 0, 0},
      {"offset past the end", 19, 1, 0},
      {"size past the end", 17, 1, 0},
      {"cut short", 0, 0, 6},
      {"odd height", 30, 3, 0},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bad = good;
    if (k.cut)
      bad.resize(bad.size() - k.cut);
    else
      bad[k.at] = k.value;
    EXPECT_FALSE(icon_from_file_bytes(bad.data(), bad.size(), true)) << k.what;
  }
}

TEST_F(GdiIcon, ClipCursorHoldsThePointerInsideItsRectangle) {
  test::mouse_move(5, 5);
  RECT r{10, 20, 110, 220}, out;
  ClipCursor(&r);
  GetClipCursor(&out);
  EXPECT_EQ(str(out), "10,20,110,220");
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 10);  // taken inside at once
  EXPECT_EQ(p.y, 20);
  test::mouse_move(500, 500);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 109);
  EXPECT_EQ(p.y, 219);

  // A click outside arrives at the nearest point inside.
  static POINT clicked;
  WNDCLASSA wc{};
  // A lambda converts to a window procedure only if it captures nothing, which is why clicked is
  // static.
  wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_LBUTTONDOWN)
      clicked = POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    return DefWindowProcA(w, msg, wp, lp);
  };
  wc.lpszClassName = "ClipTarget";
  RegisterClassA(&wc);
  // A popup with no border at (0, 0) has client coordinates equal to screen ones, so the click's
  // lParam can be compared with the clip rectangle. The point (250, 5) is in the window but
  // outside the clip.
  HWND w = CreateWindowExA(0, "ClipTarget", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  test::mouse_click(250, 5);
  test::pump_messages();
  EXPECT_EQ(clicked.x, 109);
  EXPECT_EQ(clicked.y, 20);
  DestroyWindow(w);

  // The clip belongs to the whole desktop and not to this window, so it outlives DestroyWindow and
  // has to be lifted by hand.
  ClipCursor(nullptr);
  GetClipCursor(&out);
  EXPECT_EQ(out.left, 0);
  EXPECT_GT(out.right, 110);
  test::mouse_move(500, 500);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);
}
}  // namespace

namespace {

TEST_F(GdiIcon, IconStaticsShowTheirPicture) {
  HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_ICON, 0, 0, 32, 32, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  ASSERT_TRUE(w);
  SendMessageA(w, STM_SETICON, static_cast<WPARAM>(LoadIconA(HINSTANCE(), IDI_HAND).v), 0);
  // The picture is painted in answer to a message, so the queue must run before the pixels are
  // read.
  test::pump_messages();
  std::vector<uint32_t> px;
  int cx, cy;
  ASSERT_TRUE(test::window_pixels(w, &px, &cx, &cy));
  // Row 6, column 16 is the point that is red in the same picture under DrawIcon above. Pixels
  // here are 0xRRGGBB, while a COLORREF has red in the low byte.
  EXPECT_EQ(px[static_cast<size_t>(6 * cx + 16)], 0xFF0000u);
  DestroyWindow(w);
}

}  // namespace
