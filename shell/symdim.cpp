// Icon symbols: dimensions, bitmap variants by depth, masked and stretched
// blits and drawing by hot spot. Bitmaps are loaded for every drawing and
// released right after; nothing is cached here.
#include "shell/symdim.h"

#include <vector>

#include "display/color_w.h"
#include "host/pending.h"
#include "shell/scrpal.h"
#include "win/resource.h"

namespace {

// Each field gets five bits, so all three values must stay within 0 to 31; a hot-spot x of 32
// would spill into the y field. Height 4 with hot spot (3, 4) packs to 4096 + 128 + 3 = 4227, and
// the three getters below take it apart again.
constexpr uint16_t pack(int height, int hot_x, int hot_y) {
  return static_cast<uint16_t>(height << 10 | hot_y << 5 | hot_x);
}

// Both ends are inclusive. The rows cover 0 to 99 without a gap or an overlap, so the first match
// in sym_dims is the only one.
struct Run {
  int first, last;
  uint16_t dims;
};
// Height, hot-spot x, hot-spot y of each run of symbols.
constexpr Run kRuns[] = {
    {0, 0, pack(4, 3, 4)},     {1, 1, pack(4, 3, 0)},      {2, 2, pack(16, 6, 0)},
    {3, 3, pack(18, 6, 2)},    {4, 4, pack(16, 6, 0)},     {5, 5, pack(21, 9, 0)},
    {6, 9, pack(20, 9, 0)},    {10, 10, pack(16, 9, 0)},   {11, 11, pack(18, 9, 0)},
    {12, 12, pack(12, 9, 0)},  {13, 13, pack(17, 9, 0)},   {14, 15, pack(16, 9, 0)},
    {16, 16, pack(5, 3, 2)},   {17, 17, pack(5, 4, 2)},    {18, 18, pack(5, 3, 2)},
    {19, 19, pack(8, 4, 3)},   {20, 20, pack(6, 3, 2)},    {21, 21, pack(5, 4, 2)},
    {22, 22, pack(3, 2, 1)},   {23, 23, pack(7, 3, 3)},    {24, 24, pack(5, 2, 2)},
    {25, 25, pack(7, 3, 3)},   {26, 26, pack(4, 0, 2)},    {27, 27, pack(4, 8, 2)},
    {28, 28, pack(6, 3, 2)},   {29, 29, pack(4, 3, 1)},    {30, 30, pack(4, 3, 4)},
    {31, 31, pack(1, 0, 0)},   {32, 32, pack(8, 0, 3)},    {33, 33, pack(6, 2, 5)},
    {34, 34, pack(1, 0, 0)},   {35, 35, pack(6, 3, 2)},    {36, 36, pack(1, 17, 0)},
    {37, 37, pack(16, 23, 9)}, {38, 38, pack(16, 17, 13)}, {39, 40, pack(17, 23, 14)},
    {41, 42, pack(5, 2, 2)},   {43, 43, pack(5, 2, 0)},    {44, 44, pack(31, 9, 4)},
    {45, 47, pack(8, 4, 3)},   {48, 50, pack(8, 4, 2)},    {51, 51, pack(30, 13, 17)},
    {52, 53, pack(30, 3, 3)},  {54, 54, pack(30, 10, 4)},  {55, 55, pack(8, 7, 7)},
    {56, 56, pack(10, 5, 5)},  {57, 57, pack(5, 3, 0)},    {58, 58, pack(20, 9, 0)},
    {59, 73, pack(12, 9, 0)},  {74, 74, pack(3, 0, 4)},    {75, 76, pack(0, 0, 0)},
    {77, 77, pack(18, 8, 0)},  {78, 78, pack(7, 3, 3)},    {79, 79, pack(7, 2, 3)},
    {80, 81, pack(10, 5, 5)},  {82, 83, pack(0, 0, 0)},    {84, 84, pack(17, 9, 0)},
    {85, 85, pack(20, 9, 0)},  {86, 87, pack(20, 10, 0)},  {88, 88, pack(22, 11, 0)},
    {89, 89, pack(26, 13, 0)}, {90, 90, pack(14, 14, 0)},  {91, 91, pack(24, 14, 0)},
    {92, 92, pack(27, 13, 0)}, {93, 93, pack(16, 12, 0)},  {94, 94, pack(20, 12, 0)},
    {95, 95, pack(23, 12, 0)}, {96, 97, pack(20, 12, 0)},  {98, 98, pack(21, 12, 0)},
    {99, 99, pack(22, 11, 0)},
};

// Bit 31 marks a plug-in number, which makes it negative as an int. The test also holds for
// plug-in bitmap numbers, since adding SYM_BITMAP_BASE to a small index leaves the sign bit set.
bool is_plugin(int number) {
  return number < 0;
}

// The registry index of a plug-in symbol, -1 when the registry does not hold it.
int plugin_index(int number) {
  // Clearing the top bit leaves a value that is never negative, so only the upper bound needs a
  // test: 0x80000005 becomes index 5, valid when the registry holds at least six symbols.
  const int index = static_cast<int>(static_cast<uint32_t>(number) & 0x7FFFFFFFu);
  return index < xreg_symbol_count() ? index : -1;
}

// Zero is what sym_variant_for_depth returns when it finds no variant, so a missing picture comes
// out here as a null handle without a call to the system.
win::HBITMAP load_resource(int number) {
  if (number <= 0) return win::HBITMAP{};
  return win::LoadBitmapA(win::GetModuleHandleA(nullptr),
                          win::MAKEINTRESOURCE(static_cast<uintptr_t>(number)));
}

bool resource_exists(int number) {
  return number > 0 &&
         win::FindResourceA(win::GetModuleHandleA(nullptr),
                            win::MAKEINTRESOURCE(static_cast<uintptr_t>(number)), win::RT_BITMAP);
}

// Bits per pixel alone would understate a planar display: one bit on four planes counts as depth
// 4.
int depth_of(win::HDC dc) {
  return win::GetDeviceCaps(dc, win::BITSPIXEL) * win::GetDeviceCaps(dc, win::PLANES);
}

// A loaded bitmap that frees itself unless the registry owns it.
struct Loaded {
  // Null when loading failed; the drawing routines test it before they use the image.
  win::HBITMAP bitmap{};
  bool owned = true;
  Loaded(win::HDC dc, int number) { bitmap = sym_load_bitmap(dc, number, &owned); }
  ~Loaded() {
    if (bitmap && owned) win::DeleteObject(bitmap);
  }
  // A copy would make two destructors delete the same bitmap.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  // Gives 0 by 0 for a missing bitmap, which is how sym_bitmap_size reports that nothing would be
  // drawn.
  win::SIZE size() const {
    win::BITMAP info{};
    if (!bitmap || !win::GetObjectA(bitmap, sizeof info, &info)) return {0, 0};
    return {info.bmWidth, info.bmHeight};
  }
};

// An ordinary bitmap has its own mask 3000 above it (502 has 3502), while all plug-in symbols
// share a single mask. The number is loaded as it stands, without a choice by depth.
int mask_number(int bitmap) {
  return is_plugin(bitmap) ? SYM_PLUGIN_MASK : bitmap + SYM_MASK_OFFSET;
}

// Blits a part of a bitmap through a memory context.
void blit_part(win::HDC dc, win::HBITMAP bitmap, const win::RECT& dst, const win::RECT& src, uint32_t rop) {
  win::HDC mem = win::CreateCompatibleDC(dc);
  if (!mem) return;
  win::HGDIOBJ old = win::SelectObject(mem, bitmap);
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  // Equal sizes take the plain copy; anything else is scaled from the source part to the
  // destination rectangle.
  if (dw == sw && dh == sh)
    win::BitBlt(dc, dst.left, dst.top, dw, dh, mem, src.left, src.top, rop);
  else
    win::StretchBlt(dc, dst.left, dst.top, dw, dh, mem, src.left, src.top, sw, sh, rop);
  // The bitmap has to leave the memory context before the caller deletes it, because GDI does not
  // delete a bitmap that is still selected.
  win::SelectObject(mem, old);
  win::DeleteDC(mem);
}

// For a plug-in symbol the sum is still negative; sym_load_bitmap subtracts the same base again
// before it looks up the registry index.
int symbol_bitmap(int symbol) {
  return symbol + SYM_BITMAP_BASE;
}

}  // namespace

// Negative numbers and numbers above 99 match no run and give 0, the same value as the entries of
// symbols 75, 76, 82 and 83, so 0 does not tell whether a symbol exists.
uint16_t sym_dims(int symbol) {
  for (const Run& r : kRuns) {
    if (symbol >= r.first && symbol <= r.last) return r.dims;
  }
  return 0;
}

int sym_height(int symbol) {
  if (is_plugin(symbol)) {
    const int i = plugin_index(symbol);
    return i < 0 ? 0 : xreg_symbol_height(i);
  }
  // The shift binds tighter than the mask: 4227 >> 10 is 4, the height of symbol 0.
  return sym_dims(symbol) >> 10 & 0x1F;
}

int sym_hotspot_x(int symbol) {
  if (is_plugin(symbol)) {
    const int i = plugin_index(symbol);
    return i < 0 ? 0 : xreg_symbol_hotspot_x(i);
  }
  return sym_dims(symbol) & 0x1F;
}

int sym_hotspot_y(int symbol) {
  if (is_plugin(symbol)) {
    const int i = plugin_index(symbol);
    return i < 0 ? 0 : xreg_symbol_hotspot_y(i);
  }
  // For symbol 0, 4227 >> 5 is 132, and its low five bits give 4; the mask drops the height bits
  // above them.
  return sym_dims(symbol) >> 5 & 0x1F;
}

uint32_t sym_mode_rop(int mode) {
  switch (mode) {
    case SYM_MODE_AND:
      return win::SRCAND;
    case SYM_MODE_MERGEPAINT:
      return win::MERGEPAINT;
    case SYM_MODE_XNOR:
      return 0x00990066;  // NOT (source XOR destination)
    default:
      return win::SRCCOPY;
  }
}

// Falls back from the richest picture to the plainest: for bitmap 502 at 8 bits it tries 2502,
// then 1502, then 502. At 4 to 7 bits it starts with 1502, and below that only 502 is tried.
int sym_variant_for_depth(int bitmap, int bits) {
  if (bits >= 8 && resource_exists(bitmap + SYM_VARIANT_256)) return bitmap + SYM_VARIANT_256;
  if (bits > 3 && resource_exists(bitmap + SYM_VARIANT_16)) return bitmap + SYM_VARIANT_16;
  return resource_exists(bitmap) ? bitmap : 0;
}

win::HBITMAP sym_load_bitmap(win::HDC dc, int bitmap, bool* owned) {
  *owned = true;
  // Registry bitmaps stay the registry's, so the flag is cleared even when the index is not found
  // and the result is null.
  if (is_plugin(bitmap)) {
    *owned = false;
    const int index = plugin_index(bitmap - SYM_BITMAP_BASE);
    return index < 0 ? win::HBITMAP{} : xreg_symbol_bitmap(index);
  }
  return load_resource(sym_variant_for_depth(bitmap, depth_of(dc)));
}

// The caller owns the bitmap returned, whichever path it comes from. Plug-in numbers give null
// here, since only resources are looked up.
win::HBITMAP sym_load_dib(int bitmap, win::HPALETTE palette) {
  const int bits = pal_screen_bits();
  win::HBITMAP raw = load_resource(sym_variant_for_depth(bitmap, bits));
  // Above 8 bits, or without a palette, there is nothing to match and the resource is handed over
  // as loaded. The failures further down also return it unmatched.
  if (!raw || !palette || bits > 8) return raw;
  win::BITMAP info{};
  if (!win::GetObjectA(raw, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return raw;
  // Each pixel becomes its nearest entry of the palette, kept in a 32-bit
  // section so that the picture shows the palette's own colours.
  win::BITMAPINFO layout{};
  layout.bmiHeader.biWidth = info.bmWidth;
  // A negative height asks for rows from the top down. The same layout serves for reading and for
  // the new section, so pixel n is the same point in both.
  layout.bmiHeader.biHeight = -info.bmHeight;
  // At 32 bits a row needs no padding, so width times height entries hold the whole picture.
  layout.bmiHeader.biBitCount = 32;
  layout.bmiHeader.biCompression = win::BI_RGB;
  const size_t count = static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight);
  std::vector<win::RGBQUAD> pixels(count);
  win::HDC screen = win::GetDC(win::HWND{});
  const int read = win::GetDIBits(screen, raw, 0, static_cast<win::UINT>(info.bmHeight), pixels.data(),
                                  &layout, win::DIB_RGB_COLORS);
  void* out = nullptr;
  win::HBITMAP matched =
      read ? win::CreateDIBSection(screen, &layout, win::DIB_RGB_COLORS, &out, win::HANDLE{}, 0)
           : win::HBITMAP{};
  win::ReleaseDC(win::HWND{}, screen);
  if (!matched || !out) {
    if (matched) win::DeleteObject(matched);
    return raw;
  }
  auto* to = static_cast<win::RGBQUAD*>(out);
  for (size_t n = 0; n < count; ++n) {
    const win::RGBQUAD q = pixels[n];
    const win::UINT index = win::GetNearestPaletteIndex(palette, win::RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
    // Starts as the pixel's own colour, which therefore remains if the palette entry cannot be
    // read.
    win::PALETTEENTRY e{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    win::GetPaletteEntries(palette, index, 1, &e);
    to[n] = {e.peBlue, e.peGreen, e.peRed, 0};
  }
  // The matched copy takes its place, so the raw bitmap is freed here and only one handle goes to
  // the caller.
  win::DeleteObject(raw);
  return matched;
}

void sym_blit(win::HDC dc, int bitmap, int x, int y, int mode) {
  Loaded image(dc, bitmap);
  if (!image.bitmap) return;
  const win::SIZE s = image.size();
  blit_part(dc, image.bitmap, {x, y, x + s.cx, y + s.cy}, {0, 0, s.cx, s.cy}, sym_mode_rop(mode));
}

// The mode counts only when no mask can be loaded; with a mask the three fixed steps below decide
// the result.
void sym_blit_masked(win::HDC dc, int bitmap, int x, int y, int mode) {
  Loaded image(dc, bitmap);
  if (!image.bitmap) return;
  win::HBITMAP mask = load_resource(mask_number(bitmap));
  const win::SIZE s = image.size();
  const win::RECT dst{x, y, x + s.cx, y + s.cy}, src{0, 0, s.cx, s.cy};
  if (!mask) {
    blit_part(dc, image.bitmap, dst, src, sym_mode_rop(mode));
    return;
  }
  // Image XOR, mask AND, image XOR: where the mask is white the destination
  // comes back unchanged, where it is black the image stands.
  blit_part(dc, image.bitmap, dst, src, win::SRCINVERT);
  // A one-bit mask takes its colours from the destination context: 0 bits the text colour, 1 bits
  // the background colour. Black and white are set so that the AND step sees pure values whatever
  // colours the caller chose, and the caller's are put back before the image is drawn again.
  const win::COLORREF text = win::SetTextColor(dc, win::RGB(0, 0, 0));
  const win::COLORREF back = win::SetBkColor(dc, win::RGB(255, 255, 255));
  blit_part(dc, mask, dst, src, win::SRCAND);
  win::SetTextColor(dc, text);
  win::SetBkColor(dc, back);
  blit_part(dc, image.bitmap, dst, src, win::SRCINVERT);
  win::DeleteObject(mask);
}

void sym_stretch(win::HDC dc, int bitmap, const win::RECT& dst, const win::RECT& src, int mode) {
  Loaded image(dc, bitmap);
  if (image.bitmap) blit_part(dc, image.bitmap, dst, src, sym_mode_rop(mode));
}

void sym_stretch_masked(win::HDC dc, int bitmap, const win::RECT& dst, const win::RECT& src, int mode) {
  Loaded image(dc, bitmap);
  if (!image.bitmap) return;
  if (win::HBITMAP mask = load_resource(mask_number(bitmap))) {
    // MERGEPAINT ors the inverted mask into the destination: black mask pixels turn it white,
    // white ones leave it. An image then drawn with SYM_MODE_AND shows its own colours on the
    // whitened area.
    blit_part(dc, mask, dst, src, win::MERGEPAINT);
    win::DeleteObject(mask);
  }
  blit_part(dc, image.bitmap, dst, src, sym_mode_rop(mode));
}

// Loads the variant just to measure it, so the answer depends on the depth of the context.
void sym_bitmap_size(win::HDC dc, int bitmap, int* width, int* height) {
  Loaded image(dc, bitmap);
  const win::SIZE s = image.size();
  *width = s.cx;
  *height = s.cy;
}

// Here x and y say where the hot spot lands, not the corner. Symbol 37 has its hot spot at (23,
// 9), so drawing it at (100, 50) puts bitmap 537 at (77, 41).
void sym_draw(win::HDC dc, int symbol, int x, int y) {
  sym_blit_masked(dc, symbol_bitmap(symbol), x - sym_hotspot_x(symbol), y - sym_hotspot_y(symbol),
                  SYM_MODE_COPY);
}

void sym_draw_colored(win::HDC dc, int symbol, win::COLORREF colour, int x, int y) {
  // The colours act only on a one-bit image, whose 0 bits come out in the given colour and 1 bits
  // in white. They reach the two image passes of sym_blit_masked, which swaps in its own pair just
  // for the mask.
  const win::COLORREF text = win::SetTextColor(dc, colour);
  const win::COLORREF back = win::SetBkColor(dc, win::RGB(255, 255, 255));
  sym_draw(dc, symbol, x, y);
  win::SetTextColor(dc, text);
  win::SetBkColor(dc, back);
}

void sym_draw_tinted(win::HDC dc, int symbol, int swap, int x, int y, win::COLORREF colour) {
  color_realize_palette(dc);
  // A high byte of 2 is GDI's PALETTERGB form, which picks the nearest entry of the context's
  // logical palette: 0x000000FF becomes 0x020000FF. Whatever the caller had in the high byte is
  // cleared first.
  const win::COLORREF tint = (colour & 0x00FFFFFFu) | 0x02000000u;
  const win::COLORREF black = win::RGB(0, 0, 0);
  // For a one-bit image a nonzero swap tints the 0 bits and blackens the 1 bits; zero does the
  // reverse.
  const win::COLORREF text = win::SetTextColor(dc, swap ? tint : black);
  const win::COLORREF back = win::SetBkColor(dc, swap ? black : tint);
  sym_draw(dc, symbol, x, y);
  win::SetTextColor(dc, text);
  win::SetBkColor(dc, back);
}

// Only zero or nonzero matters in scale; the amount of scaling comes from the mapping of the
// context. The scaled path uses no mask: it ands the image in, so white pixels leave the
// destination as it was.
void sym_draw_scaled(win::HDC dc, int symbol, int x, int y, int scale) {
  if (!scale) {
    sym_draw(dc, symbol, x, y);
    return;
  }
  const int bitmap = symbol_bitmap(symbol);
  Loaded image(dc, bitmap);
  if (!image.bitmap) return;
  const win::SIZE s = image.size();
  // The bitmap's pixel size taken as logical units, drawn in device units.
  win::POINT corners[2] = {{x - sym_hotspot_x(symbol), y - sym_hotspot_y(symbol)},
                           {x - sym_hotspot_x(symbol) + s.cx, y - sym_hotspot_y(symbol) + s.cy}};
  // Must run while the caller's mapping is still set, as that mapping supplies the scale: at two
  // device pixels per unit, a bitmap 20 wide covers 40.
  win::LPtoDP(dc, corners, 2);
  const int saved = win::SaveDC(dc);
  // With MM_TEXT and both origins at zero, logical and device units are the same, so the converted
  // corners can be used directly. RestoreDC brings the caller's mapping back.
  win::SetMapMode(dc, win::MM_TEXT);
  win::SetWindowOrgEx(dc, 0, 0, nullptr);
  win::SetViewportOrgEx(dc, 0, 0, nullptr);
  blit_part(dc, image.bitmap, {corners[0].x, corners[0].y, corners[1].x, corners[1].y}, {0, 0, s.cx, s.cy},
            win::SRCAND);
  win::RestoreDC(dc, saved);
}
