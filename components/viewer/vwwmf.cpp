// Placeable metafiles played by the platform's metafile player into a
// 32-bit bitmap on white. The 22-byte head gives the picture's frame in
// its own units and how many of them make an inch; the picture is made at
// 96 pixels an inch, or at any size asked for. The player checks every
// record's size against the bytes before it plays one.
#include "components/viewer/vwwmf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_metafile.h"

namespace {

// Reads a metafile's head for its frame and units per inch, then has GDI play the records behind
// it into a bitmap that is copied out as opaque RGBA. Decoding takes the header step first and
// draws at the size it computed, while the drawing function also accepts another size. The header
// and the drawing step both check the head themselves, and no state is kept between calls.
constexpr uint32_t kKey = 0x9AC6CDD7u;
constexpr size_t kHead = 22;
constexpr int kScreenPerInch = 96;

int16_t le16(const uint8_t* p) {
  return int16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Frame {
  int32_t left, top, right, bottom;  // in the picture's units
  uint32_t per_inch;
};

bool frame_of(const uint8_t* d, size_t n, Frame* f) {
  // The 18 bytes beyond the head are room for the standard metafile header, so the player is not
  // handed less than that.
  if (!d || n < kHead + 18 || le32(d) != kKey) return false;
  f->left = le16(d + 6);
  f->top = le16(d + 8);
  f->right = le16(d + 10);
  f->bottom = le16(d + 12);
  // The cast undoes the sign: 40000 units read as -25536 become 40000 again.
  f->per_inch = uint16_t(le16(d + 14));
  // Only an empty frame is refused. A reversed one, with right below left, passes, and pixels()
  // takes the absolute difference.
  return f->per_inch != 0 && f->right != f->left && f->bottom != f->top;
}

uint32_t pixels(int32_t a, int32_t b, uint32_t per_inch) {
  const uint64_t units = uint64_t(std::abs(int64_t(b) - a));
  // Rounds to the nearest pixel, at least 1: 2160 units at 1440 an inch give (207360 + 720) / 1440
  // = 144.
  return uint32_t(std::max<uint64_t>(1, (units * kScreenPerInch + per_inch / 2) / per_inch));
}

bool within_limits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= VW_MAX_SIDE && height <= VW_MAX_SIDE &&
         width * height * 4 <= VW_MAX_DECODED;
}

}  // namespace

int vw_wmf_header(const uint8_t* data, size_t size, VwImage* out) {
  Frame f;
  if (!frame_of(data, size, &f)) return VW_E_UNREADABLE;
  out->width = pixels(f.left, f.right, f.per_inch);
  out->height = pixels(f.top, f.bottom, f.per_inch);
  out->depth = 32;
  if (!within_limits(out->width, out->height)) return VW_E_UNREADABLE;
  return VW_OK;
}

int vw_wmf_draw(const uint8_t* data, size_t size, uint32_t width, uint32_t height, VwImage* out) {
  *out = VwImage{};
  Frame f;
  if (!frame_of(data, size, &f) || !within_limits(width, height) || size - kHead > 0xFFFFFFFFu)
    return VW_E_UNREADABLE;
  const win::HMETAFILE mf = win::SetMetaFileBitsEx(win::UINT(size - kHead), data + kHead);
  if (!mf) return VW_E_UNREADABLE;  // a record larger than the bytes there
  int e = VW_OK;
  const win::HDC dc = win::CreateCompatibleDC(win::HDC{});
  win::BITMAPINFO info{};
  info.bmiHeader.biWidth = win::LONG(width);
  // A negative height makes the bitmap top-down, so the copy below needs no row flip.
  info.bmiHeader.biHeight = -win::LONG(height);
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const win::HBITMAP bitmap =
      dc ? win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0) : win::HBITMAP{};
  if (!bitmap || !bits) {
    e = VW_E_NOMEMORY;
  } else {
    const win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    win::PatBlt(dc, 0, 0, int(width), int(height), win::WHITENESS);
    // The mode comes before the extents, which GDI ignores in its default mode. With 2880 units
    // across 192 pixels, unit 1440 lands on pixel 96.
    win::SetMapMode(dc, win::MM_ANISOTROPIC);
    win::SetWindowOrgEx(dc, f.left, f.top, nullptr);
    win::SetWindowExtEx(dc, f.right - f.left, f.bottom - f.top, nullptr);
    win::SetViewportExtEx(dc, int(width), int(height), nullptr);
    if (!win::PlayMetaFile(dc, mf)) e = VW_E_UNREADABLE;
    if (e == VW_OK) {
      try {
        // Caught here so that the GDI objects below are still released.
        out->rgba.resize(size_t(width) * height * 4);
      } catch (const std::bad_alloc&) {
        e = VW_E_NOMEMORY;
      }
    }
    if (e == VW_OK) {
      const auto* p = static_cast<const uint8_t*>(bits);
      for (size_t i = 0; i < out->rgba.size(); i += 4) {
        // The bitmap holds blue first, so red and blue change places.
        out->rgba[i] = p[i + 2];
        out->rgba[i + 1] = p[i + 1];
        out->rgba[i + 2] = p[i];
        out->rgba[i + 3] = 255;
      }
      out->width = width;
      out->height = height;
      out->depth = 32;
    }
    // A bitmap cannot be deleted while it is selected into a device context.
    win::SelectObject(dc, old);
  }
  if (bitmap) win::DeleteObject(bitmap);
  if (dc) win::DeleteDC(dc);
  win::DeleteMetaFile(mf);
  if (e != VW_OK) *out = VwImage{};
  return e;
}

int vw_wmf_decode(const uint8_t* data, size_t size, VwImage* out) {
  VwImage head;
  if (int e = vw_wmf_header(data, size, &head)) return e;
  return vw_wmf_draw(data, size, head.width, head.height, out);
}
