// The authoring toolbar: its items laid out left to right sharing their
// border pixels, the tooltips they name, its window at the main window's
// top, and its buttons drawn in the enabled, disabled, pressed and checked
// looks in the system's colours, following a change of the colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/str.h"
#include "shell/tbar.h"
#include "shell/tbarwnd.h"
#include "win/gdi.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

struct ToolbarTest : ::testing::Test {
  win::HWND main_{};
  Toolbar* bar = nullptr;
  void SetUp() override {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ToolbarTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "ToolbarTestMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0,
                                 0, 900, 600, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    bar = tbar_create(main_);
    ASSERT_TRUE(bar);
  }
  void TearDown() override {
    tbar_destroy(bar);
    win::DestroyWindow(main_);
  }
};

// A 32-bit top-down surface the buttons are drawn into.
struct Surface {
  win::HDC dc{};
  win::HBITMAP bitmap{};
  win::HGDIOBJ old{};
  uint32_t* bits = nullptr;
  int w, h;
  Surface(int width, int height) : w(width), h(height) {
    win::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    dc = win::CreateCompatibleDC(win::HDC{});
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &p, win::HANDLE{}, 0);
    bits = static_cast<uint32_t*>(p);
    old = win::SelectObject(dc, bitmap);
  }
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
  }
  // As 0xRRGGBB.
  uint32_t at(int x, int y) const { return bits[y * w + x] & 0xFFFFFF; }
  std::vector<uint32_t> image(int x0, int y0) const {
    std::vector<uint32_t> out;
    for (int y = y0; y < y0 + TBW_IMAGE_HEIGHT; ++y)
      for (int x = x0; x < x0 + TBW_IMAGE_WIDTH; ++x) out.push_back(at(x, y));
    return out;
  }
};

uint32_t rgb(win::COLORREF c) {
  return (uint32_t{win::GetRValue(c)} << 16) | (uint32_t{win::GetGValue(c)} << 8) | win::GetBValue(c);
}

TEST_F(ToolbarTest, ItemsAreLaidOutLeftToRightSharingTheirBorders) {
  ASSERT_EQ(tbar_item_count(bar), TBAR_ITEM_COUNT);
  int x = 7;
  int buttons = 0, separators = 0, combos = 0;
  for (int i = 0; i < TBAR_ITEM_COUNT; ++i) {
    win::RECT r{};
    const ToolbarDescriptor* d = tbar_item(bar, i, &r);
    ASSERT_TRUE(d);
    EXPECT_EQ(r.left, x) << i;
    EXPECT_EQ(r.top, d->kind == TBAR_COMBO ? 3 : 2) << i;
    x = r.left + (r.right - r.left) - 1;
    buttons += d->kind == TBAR_PUSH;
    separators += d->kind == TBAR_SEPARATOR;
    combos += d->kind == TBAR_COMBO;
    if (d->tooltip >= 0) {
      char text[64] = {};
      EXPECT_GT(str_load_resource(text, sizeof text, TBAR_TOOLTIP_BASE + d->tooltip, 0), 0) << i;
    }
  }
  EXPECT_EQ(buttons, 17);
  EXPECT_EQ(separators, 7);
  EXPECT_EQ(combos, 1);
  char flag[64] = {};
  str_load_resource(flag, sizeof flag, TBAR_TOOLTIP_BASE + 16, 0);
  EXPECT_STREQ(flag, "Restart From Flag");
  // The window lies across the main window's top, its borders outside.
  win::RECT w{};
  win::GetWindowRect(tbar_window(), &w);
  win::POINT p{w.left, w.top};
  win::ScreenToClient(main_, &p);
  EXPECT_LT(p.y, 0);
  EXPECT_EQ(tbar_height(), w.bottom - w.top - 1);
  EXPECT_TRUE(tbar_style_box(bar));
  // A point on a shared border pixel is inside neither neighbour.
  win::RECT first{};
  tbar_item(bar, 0, &first);
  EXPECT_EQ(tbar_item_at(bar, first.left + 5, first.top + 5), 0);
  EXPECT_EQ(tbar_item_at(bar, first.right - 1, first.top + 5), -1);
  EXPECT_EQ(tbar_item_at(bar, 2, 5), -1);
}

TEST_F(ToolbarTest, ButtonsDrawEnabledDisabledPressedAndChecked) {
  ASSERT_TRUE(tbw_strip()) << "bitmap 37 loads and is recoloured";
  Surface s(4 * 30, 30);
  tbw_prepare_paint(s.dc);
  const uint8_t looks[4] = {TBAR_ENABLED, 0, TBAR_ENABLED | TBAR_PRESSED, TBAR_ENABLED | TBAR_CHECKED};
  for (int k = 0; k < 4; ++k) tbw_draw_button(s.dc, k * 30, 0, 28, 26, 9, looks[k]);
  const uint32_t face = rgb(win::GetSysColor(win::COLOR_BTNFACE));
  const uint32_t highlight = rgb(win::GetSysColor(win::COLOR_BTNHIGHLIGHT));
  const uint32_t shadow = rgb(win::GetSysColor(win::COLOR_BTNSHADOW));
  // The raised look: highlight at the inner top-left, shadow at the inner
  // bottom-right; pressed: shadow at the inner top-left.
  EXPECT_EQ(s.at(1, 5), highlight);
  EXPECT_EQ(s.at(26, 20), shadow);
  EXPECT_EQ(s.at(60 + 1, 5), shadow);
  // The image sits at x + (w - 2 - 23) / 2 + 2, y + 3; pressed one pixel
  // right and down; disabled from the greyed row.
  const int ix = (28 - 2 - 23) / 2 + 2, px = (28 - 23) / 2 + 2;
  const std::vector<uint32_t> normal = s.image(ix, 3), greyed = s.image(30 + ix, 3);
  const std::vector<uint32_t> pressed = s.image(60 + px, 4);
  EXPECT_NE(normal, greyed);
  EXPECT_EQ(normal, pressed);
  int dark_in_normal = 0, dark_in_greyed = 0;
  for (uint32_t c : normal) dark_in_normal += c == 0;
  for (uint32_t c : greyed) dark_in_greyed += c == 0;
  EXPECT_GT(dark_in_normal, 10) << "the bold B in button text colour";
  EXPECT_EQ(dark_in_greyed, 0) << "greyed images have no text-coloured pixels";
  // Checked: the face around the image is a checkerboard of face and
  // highlight.
  const uint32_t a = s.at(90 + 4, 22), b = s.at(90 + 5, 22);
  EXPECT_NE(a, b);
  EXPECT_TRUE((a == face && b == highlight) || (a == highlight && b == face));
  EXPECT_EQ(s.at(90 + 4, 21), b);
}

TEST_F(ToolbarTest, ANewColourSchemeReachesTheFaceAndTheImages) {
  Surface before(30, 30);
  tbw_prepare_paint(before.dc);
  tbw_draw_button(before.dc, 0, 0, 28, 26, 0, TBAR_ENABLED);
  const int indexes[1] = {win::COLOR_BTNFACE};
  const win::COLORREF old_face = win::GetSysColor(win::COLOR_BTNFACE);
  const win::COLORREF colours[1] = {win::RGB(0x20, 0x60, 0xA0)};
  ASSERT_TRUE(win::SetSysColors(1, indexes, colours));
  Surface after(30, 30);
  tbw_prepare_paint(after.dc);
  tbw_draw_button(after.dc, 0, 0, 28, 26, 0, TBAR_ENABLED);
  const win::COLORREF restore[1] = {old_face};
  win::SetSysColors(1, indexes, restore);
  tbw_prepare_paint(before.dc);
  EXPECT_EQ(after.at(14, 22), 0x2060A0u) << "the face below the image";
  // The image's own background was face grey in the strip.
  EXPECT_EQ(after.at(4, 4), 0x2060A0u);
  EXPECT_NE(before.at(4, 4), after.at(4, 4));
}

}  // namespace
