// Invalidation, WM_PAINT with erasing, drawing on window surfaces with
// clipping by parents and children, device-context state, and the PNG the
// test hook writes.
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

// Fills windows with solid colours and reads their surfaces back, so the pixels show which area a
// paint really reached. A test enters a window's colour in `painters`; the fixture's hook then
// answers its WM_PAINT and appends the window and update rectangle to `paints`, while windows
// without an entry keep their usual handling. Tests clear `paints` or the message log between
// phases to count only what follows. The constants are 0xRRGGBB as pixel() returns them, unlike
// COLORREF: RGB(255, 0, 0) is 0x0000FF there but matches kRed here.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

class PaintTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    painters.clear();
    paints.clear();
    hook() = [this](HWND w, UINT m, WPARAM, LPARAM, LRESULT* r) {
      if (m != WM_PAINT || !painters.count(w.v)) return false;
      PAINTSTRUCT ps;
      // BeginPaint clips the DC to the update area and validates it; without that the window would
      // go on receiving WM_PAINT.
      HDC dc = BeginPaint(w, &ps);
      paints.push_back({w, ps.rcPaint});
      HBRUSH b = CreateSolidBrush(painters[w.v]);
      // Deliberately larger than any window here, so that only clipping limits what is filled.
      RECT all{0, 0, 10000, 10000};
      FillRect(dc, &all, b);
      DeleteObject(b);
      EndPaint(w, &ps);
      *r = 0;
      return true;
    };
  }

  // The colour a window paints its whole client area with (COLORREF).
  std::map<uint32_t, COLORREF> painters;
  // In the order the paints happened, which the parent and child tests rely on.
  std::vector<std::pair<HWND, RECT>> paints;

  // Pixels lie row by row: in a window 100 wide, (25, 12) is index 1225. A failed read or a point
  // outside gives 0xDEAD, which equals none of the colours expected here.
  uint32_t pixel(HWND w, int x, int y) {
    std::vector<uint32_t> px;
    int cx = 0, cy = 0;
    if (!test::window_pixels(w, &px, &cx, &cy) || x < 0 || y < 0 || x >= cx || y >= cy) return 0xDEAD;
    return px[static_cast<size_t>(y * cx + x)];
  }
};

}  // namespace

TEST_F(PaintTest, InvalidatedAreasAreUnitedAndPaintedWithEraseWhenAsked) {
  // The fixture's class has to go first, since the same name is registered again with a red
  // background brush.
  UnregisterClassA(kClass, HINSTANCE());
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  ASSERT_TRUE(register_recording_class(0, 0, red));
  HWND w = top("p", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  test::pump_messages();
  // The erase comes second because BeginPaint sends it while WM_PAINT is being handled.
  EXPECT_EQ(messages(w, {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_EQ(pixel(w, 0, 0), kRed);
  EXPECT_EQ(pixel(w, 99, 79), kRed);

  log().clear();
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_TRUE(EqualRect(&u, std::array<RECT, 1>{RECT{10, 5, 40, 20}}.data()));
  painters[w.v] = RGB(0, 0, 255);
  test::pump_messages();
  EXPECT_TRUE(records(WM_ERASEBKGND, w).empty());
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].second.left, 10);
  EXPECT_EQ(paints[0].second.bottom, 20);
  // Drawing was clipped to the update area.
  EXPECT_EQ(pixel(w, 25, 12), kBlue);
  EXPECT_EQ(pixel(w, 9, 12), kRed);
  EXPECT_EQ(pixel(w, 25, 21), kRed);
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndValidatesBands) {
  HWND w = top("p", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  test::pump_messages();
  painters[w.v] = RGB(0, 255, 0);
  InvalidateRect(w, nullptr, FALSE);
  RECT top_band{0, 0, 100, 30};
  // Validating a full-width band leaves a plain rectangle, 0, 30 to 100, 80. The band keeps the
  // white of the first paint.
  ValidateRect(w, &top_band);
  RECT u;
  GetUpdateRect(w, &u, FALSE);
  EXPECT_EQ(u.top, 30);
  UpdateWindow(w);
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(pixel(w, 50, 10), kWhite);
  EXPECT_EQ(pixel(w, 50, 40), kGreen);
}

TEST_F(PaintTest, ChildrenArePaintedAfterTheirParentWithoutClipChildren) {
  HWND p = top("p", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND c = child(p, 1, 20, 20, 30, 30);
  painters[p.v] = RGB(0, 0, 255);
  painters[c.v] = RGB(0, 255, 0);
  test::pump_messages();
  ASSERT_GE(paints.size(), 2u);
  EXPECT_EQ(paints[0].first, p);
  EXPECT_EQ(pixel(p, 25, 25), kGreen);
  EXPECT_EQ(pixel(p, 10, 10), kBlue);

  // The parent paints over its child, so the child is painted again.
  paints.clear();
  // Only the parent is invalidated; the second paint recorded below comes from its drawing over
  // the child.
  InvalidateRect(p, nullptr, FALSE);
  test::pump_messages();
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[1].first, c);
  EXPECT_EQ(pixel(c, 0, 0), kGreen);
}

TEST_F(PaintTest, ClipChildrenKeepsTheParentOffItsChildren) {
  HWND p = top("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100);
  HWND c = child(p, 1, 20, 20, 30, 30);
  painters[c.v] = RGB(0, 255, 0);
  test::pump_messages();
  // Set only after the first pump, so the blue seen below must come from the second paint and the
  // child's green from the first.
  painters[p.v] = RGB(0, 0, 255);
  paints.clear();
  InvalidateRect(p, nullptr, FALSE);
  test::pump_messages();
  ASSERT_EQ(paints.size(), 1u);  // the child is not invalidated
  EXPECT_EQ(pixel(p, 10, 10), kBlue);
  EXPECT_EQ(pixel(p, 25, 25), kGreen);
}

TEST_F(PaintTest, ChildrenAreClippedToTheirParentsClientArea) {
  HWND p = top("p", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 60, 60);
  HWND mid = child(p, 1, 10, 10, 20, 20);
  // Placed at (5, 5) in the outermost window's client area, but only the part inside `mid`, from
  // 10 up to 30, may show. Hence the probes at x 9 and x 35.
  HWND c = child(mid, 2, -5, -5, 100, 100);  // larger than its parent
  painters[p.v] = RGB(0, 0, 255);
  painters[mid.v] = RGB(255, 0, 0);
  painters[c.v] = RGB(0, 255, 0);
  test::pump_messages();
  EXPECT_EQ(pixel(p, 15, 15), kGreen);
  EXPECT_EQ(pixel(p, 35, 15), kBlue);  // outside `mid`: the grandchild did not draw there
  EXPECT_EQ(pixel(p, 9, 15), kBlue);
  HDC wdc = GetWindowDC(p);
  // The border is the platform's, in the window-frame colour: never drawn over.
  EXPECT_EQ(GetPixel(wdc, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
  ReleaseDC(p, wdc);
}

TEST_F(PaintTest, DeviceContextStateAndObjects) {
  HWND w = top("p", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  test::pump_messages();
  HDC dc = GetDC(w);
  ASSERT_TRUE(dc);
  EXPECT_EQ(WindowFromDC(dc), w);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 50);

  // Logical (0, 0) now falls on device (10, 5), so the 2 by 2 square covers x 10 to 11 and y 5 to
  // 6.
  SetViewportOrgEx(dc, 10, 5, nullptr);
  RECT r{0, 0, 2, 2};
  FillRect(dc, &r, sys_color_brush_value(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_HIGHLIGHT));
  SetViewportOrgEx(dc, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(dc, 10, 5), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(dc, 9, 5), RGB(255, 255, 255));
  EXPECT_EQ(SetPixel(dc, 3, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(pixel(w, 3, 4), 0x010203u);
  // Beyond the 50 pixel width nothing is set, and the call reports that instead of a colour.
  EXPECT_EQ(SetPixel(dc, 60, 4, RGB(1, 2, 3)), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);

  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(dc, green);
  EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SaveDC(dc), 1);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(SaveDC(dc), 2);
  // Going back to level 1 also discards level 2. The brush is green again, as it was at the first
  // save, and the stack is empty.
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_BRUSH)), HGDIOBJ(green));
  EXPECT_FALSE(RestoreDC(dc, -1));  // nothing saved any more

  // A selected object is deleted once it is taken out.
  SelectObject(dc, green);
  // Deleting succeeds at once but takes effect only when another brush replaces it in the DC;
  // until then the handle keeps its type.
  EXPECT_TRUE(DeleteObject(green));
  EXPECT_EQ(GetObjectType(green), OBJ_BRUSH);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetObjectType(green), 0u);
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  // The DC was already given back, so a second release is refused.
  EXPECT_EQ(ReleaseDC(w, dc), 0);
}

namespace {

// PNG stores numbers with the high byte first: 00 00 00 0D is 13. Each byte is widened before
// shifting, since a high byte of 0x80 or more would overflow an int. Four readable bytes are
// required.
uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

TEST_F(PaintTest, SavedPngDecodesToTheWindowsPixels) {
  // A row of 7 pixels takes 21 bytes, not a multiple of four, so padded rows would change the
  // decoded size. The sides differ, so swapped dimensions would show too.
  HWND w = top("p", WS_POPUP | WS_VISIBLE, 0, 0, 7, 5);
  painters[w.v] = RGB(0x12, 0x34, 0x56);
  test::pump_messages();
  HDC dc = GetDC(w);
  SetPixel(dc, 6, 4, RGB(0xAB, 0xCD, 0xEF));
  ReleaseDC(w, dc);

  std::string path = ::testing::TempDir() + "q5w_user_paint.png";
  ASSERT_TRUE(test::save_window_png(w, path.c_str()));
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Removed before the assertions, so a failing one leaves no file behind.
  std::remove(path.c_str());
  ASSERT_GT(png.size(), 8u + 25u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);

  std::vector<unsigned char> idat;
  uint32_t width = 0, height = 0;
  bool ended = false;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the step is 12 plus
  // the length.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t len = be32(&png[at]);
    ASSERT_LE(at + 12 + len, png.size());
    std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    const unsigned char* data = &png[at + 8];
    // The CRC covers the type and the data but not the length field.
    uLong crc = crc32(crc32(0L, Z_NULL, 0), &png[at + 4], len + 4);
    EXPECT_EQ(be32(data + len), static_cast<uint32_t>(crc)) << type;
    if (type == "IHDR") {
      width = be32(data);
      height = be32(data + 4);
      EXPECT_EQ(data[8], 8);  // bit depth
      EXPECT_EQ(data[9], 2);  // RGB
    } else if (type == "IDAT") {
      // The image data may be split over several chunks that form one zlib stream, so they are
      // joined before decompression.
      idat.insert(idat.end(), data, data + len);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + len;
  }
  EXPECT_TRUE(ended);
  ASSERT_EQ(width, 7u);
  ASSERT_EQ(height, 5u);
  // Each row is a filter byte plus 21 colour bytes, 22 in all, which makes 110 for five rows.
  std::vector<unsigned char> raw(5 * (1 + 7 * 3));
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(raw_size, raw.size());
  for (int y = 0; y < 5; ++y) EXPECT_EQ(raw[static_cast<size_t>(y) * 22], 0);  // no filter
  const unsigned char* first = &raw[1];
  EXPECT_EQ(first[0], 0x12);
  EXPECT_EQ(first[1], 0x34);
  EXPECT_EQ(first[2], 0x56);
  // Offset 88 + 1 + 18 = 107, the last three bytes of the 110.
  const unsigned char* last = &raw[4 * 22 + 1 + 6 * 3];
  EXPECT_EQ(last[0], 0xAB);
  EXPECT_EQ(last[1], 0xCD);
  EXPECT_EQ(last[2], 0xEF);
}

TEST_F(PaintTest, RedrawWindowInvalidatesChildrenOnRequestAndPaintsAtOnce) {
  HWND p = top("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100);
  HWND c = child(p, 1, 20, 20, 30, 30);
  test::pump_messages();
  painters[p.v] = RGB(0, 0, 255);
  painters[c.v] = RGB(0, 255, 0);
  paints.clear();
  log().clear();
  // A null rectangle and region mean the whole client area. The parent clips its children, so the
  // child is repainted only because RDW_ALLCHILDREN asks for it.
  RedrawWindow(p, nullptr, HRGN(), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ASSERT_EQ(paints.size(), 2u);  // without pumping the queue
  EXPECT_EQ(paints[0].first, p);
  EXPECT_EQ(paints[1].first, c);
  EXPECT_EQ(pixel(p, 25, 25), kGreen);
  EXPECT_EQ(pixel(p, 5, 5), kBlue);

  // Hiding the child exposes the parent beneath it.
  paints.clear();
  // Only the area the child covered becomes invalid, which is why the update rectangle starts at
  // 20.
  ShowWindow(c, SW_HIDE);
  test::pump_messages();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].first, p);
  EXPECT_EQ(paints[0].second.left, 20);
  EXPECT_EQ(pixel(p, 25, 25), kBlue);
}
