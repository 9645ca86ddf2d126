// Icons and cursors as pictures: the system's pictures drawn by the layer,
// icon resources, icons and cursors made from bitmaps or planes, .cur and
// .ico files, drawing them, and the pointer's clipping rectangle.
#include <algorithm>
#include <cstring>
#include <map>

#include "gdi/gdi_dib.h"
#include "gdi/gdi_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace win::gdi {

namespace {

// Holds the pixels behind icon and cursor handles and moves them between resources, files, bitmaps
// and device contexts. The creating functions fill a Picture, take a handle from user::new_icon
// and store the Picture in one table under that handle's value. Drawing and querying go through
// picture(), which also builds system and resource pictures on demand. A Picture has its mask and
// either color or xor_mono, and readers use xor_mono whenever color is null. The pointer's
// clipping rectangle is separate state, set by ClipCursor and applied by clip_cursor_point.
struct Picture {
  int w = 32, h = 32;
  POINT hot{};
  bool cursor = false;
  std::shared_ptr<Surface> mask;      // 1-bit: 1 keeps the target
  std::shared_ptr<Surface> color;     // 32-bit, null for monochrome ones
  std::shared_ptr<Surface> xor_mono;  // the XOR plane of a monochrome one
};

// The map is on the heap and is not destroyed at exit. Its nodes do not move on insertion, so a
// Picture pointer stays good while other pictures are added, until reset_pictures clears the
// table.
std::map<uint32_t, Picture>& pictures() {
  static auto* m = new std::map<uint32_t, Picture>;
  return *m;
}

// Meaningful only while g_clipped is true. Right and bottom are exclusive.
RECT g_clip{};
bool g_clipped = false;

// 32x32 outlines of the system pictures: '#' black, 'o' white, '.' clear.
void stock_picture(int id, bool cursor, Picture* p) {
  p->cursor = cursor;
  p->w = p->h = 32;
  p->mask = std::make_shared<Surface>(32, 32, 1);
  p->color = std::make_shared<Surface>(32, 32, 32);
  // Start fully transparent: mask 1 keeps the target under AND, and colour 0 changes nothing under
  // XOR.
  std::fill(p->mask->px.begin(), p->mask->px.end(), 1u);
  std::fill(p->color->px.begin(), p->color->px.end(), 0u);
  // Clears the mask bit together with setting the colour, since a colour under a mask of 1 would
  // invert the target instead of covering it. Points outside the 32x32 area are dropped.
  auto put = [&](int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= 32 || y >= 32) return;
    p->mask->row(y)[x] = 0;
    p->color->row(y)[x] = rgb;
  };
  // Right and bottom are exclusive: box(15, 4, 17, 28) covers columns 15 and 16, rows 4 to 27.
  auto box = [&](int l, int t, int r, int b, uint32_t rgb) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) put(x, y, rgb);
  };
  if (cursor) {
    switch (id) {
      case 32513:  // I-beam
        box(15, 4, 17, 28, 0);
        box(12, 3, 20, 5, 0);
        box(12, 27, 20, 29, 0);
        p->hot = {16, 16};
        break;
      case 32515:  // cross
      case 32646:
        box(15, 2, 17, 30, 0);
        box(2, 15, 30, 17, 0);
        p->hot = {16, 16};
        break;
      case 32644:  // west-east
        box(4, 15, 28, 17, 0);
        // Each pass draws one column of both arrowheads: i = 0 gives columns 4 and 27 two pixels
        // high, i = 4 gives columns 8 and 23 ten pixels high.
        for (int i = 0; i < 5; ++i)
          box(4 + i, 15 - i, 5 + i, 17 + i, 0), box(27 - i, 15 - i, 28 - i, 17 + i, 0);
        p->hot = {16, 16};
        break;
      case 32645:  // north-south
        box(15, 4, 17, 28, 0);
        for (int i = 0; i < 5; ++i)
          box(15 - i, 4 + i, 17 + i, 5 + i, 0), box(15 - i, 27 - i, 17 + i, 28 - i, 0);
        p->hot = {16, 16};
        break;
      case 32648:  // no
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 32; ++x) {
            int dx = x - 16, dy = y - 16, r2 = dx * dx + dy * dy;
            // A ring between radius 10 and 12, compared as squares (100 to 144), with a diagonal
            // bar from top left to bottom right inside it.
            if ((r2 <= 144 && r2 >= 100) || (std::abs(dx - dy) <= 1 && r2 < 100)) put(x, y, 0x000000);
          }
        p->hot = {16, 16};
        break;
      case 32514:  // wait: an hourglass
        for (int y = 4; y < 28; ++y) {
          // Half the width of the glass: 12 at row 4, 1 at row 15, 0 at row 16, 11 at row 27. The
          // black span is drawn first and one pixel wider on each side, so the white span leaves
          // an outline.
          int half = y < 16 ? 12 - (y - 4) : (y - 16);
          box(16 - half - 1, y, 16 + half + 1, y + 1, 0);
          if (half > 0) box(16 - half, y, 16 + half, y + 1, 0xFFFFFF);
        }
        box(3, 3, 29, 5, 0);
        box(3, 27, 29, 29, 0);
        p->hot = {16, 16};
        break;
      default:  // arrow, hand and the rest: the arrow
        for (int y = 0; y < 17; ++y)
          for (int x = 0; x <= y / 1 && x < 12; ++x) put(x, y, (x == 0 || x == y || y == 16) ? 0 : 0xFFFFFF);
        box(5, 17, 8, 23, 0);
        p->hot = {0, 0};
        break;
    }
    return;
  }
  // Icons: a framed square with a sign.
  uint32_t fill = id == 32513                  ? 0xFF0000
                  : id == 32515                ? 0xFFFF00
                  : id == 32514 || id == 32516 ? 0x0000FF
                                               : 0xC0C0C0;
  // The second box is one pixel smaller on each side, which leaves a black frame. An id without a
  // case here gets a plain grey square and no sign.
  box(2, 2, 30, 30, 0);
  box(3, 3, 29, 29, fill);
  if (id == 32513) box(9, 14, 23, 18, 0xFFFFFF);
  if (id == 32515) box(15, 8, 17, 20, 0), box(15, 22, 17, 25, 0);
  if (id == 32514)
    box(13, 8, 19, 10, 0xFFFFFF), box(17, 10, 19, 16, 0xFFFFFF), box(15, 16, 17, 20, 0xFFFFFF),
        box(15, 22, 17, 24, 0xFFFFFF);
  if (id == 32516) box(15, 8, 17, 10, 0xFFFFFF), box(15, 12, 17, 24, 0xFFFFFF);
  p->hot = {16, 16};
}

// The picture of a handle: made ones from the table, the system's and
// resources' on first use.
Picture* picture(HICON h) {
  // Handles made in this layer are found here, as their creators stored them. Only a miss asks
  // user::icon_identity, and an unknown handle returns null without leaving an entry.
  auto it = pictures().find(h.v);
  if (it != pictures().end()) return &it->second;
  bool cursor = false;
  HMODULE module;
  uint32_t id = 0;
  std::string name;
  if (!user::icon_identity(h, &cursor, &module, &id, &name)) return nullptr;
  Picture p;
  if (!module) {
    stock_picture(static_cast<int>(id), cursor, &p);
  } else {
    // The module's picture: {u16 width, u16 height, BGRA pixels}; a cursor
    // has its hot spot {u16 x, u16 y} after the size.
    HRSRC r = FindResourceA(module, id ? MAKEINTRESOURCE(id) : name.c_str(),
                            cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON);
    const uint8_t* b = r ? static_cast<const uint8_t*>(LockResource(LoadResource(module, r))) : nullptr;
    DWORD size = r ? SizeofResource(module, r) : 0;
    const DWORD head = cursor ? 8 : 4;
    // Sizes are little-endian words. They stay 0 when the resource is absent or shorter than its
    // head, which leads to the stock picture below.
    int w = b && size >= head ? b[0] | (b[1] << 8) : 0, hh = b && size >= head ? b[2] | (b[3] << 8) : 0;
    POINT hot{w / 2, hh / 2};
    // A width above 0 proves that all 8 head bytes of a cursor are present, so bytes 4 to 7 can be
    // read.
    if (cursor && w > 0) hot = POINT{b[4] | (b[5] << 8), b[6] | (b[7] << 8)};
    // The 256 limits are tested before the product, which therefore cannot overflow. A 32x32 icon
    // needs 4 + 4 * 1024 = 4100 bytes.
    if (!b || w < 1 || hh < 1 || w > 256 || hh > 256 || size < head + 4u * static_cast<DWORD>(w * hh) ||
        hot.x >= w || hot.y >= hh) {
      // An unusable resource still gives a picture: the arrow for a cursor, the grey square for an
      // icon. It is stored like any other, so the resource is not tried again.
      stock_picture(cursor ? 32512 : 32512, cursor, &p);
    } else {
      p.cursor = cursor;
      p.w = w;
      p.h = hh;
      p.mask = std::make_shared<Surface>(w, hh, 1);
      p.color = std::make_shared<Surface>(w, hh, 32);
      for (int y = 0; y < hh; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* q = b + head + 4 * (y * w + x);
          // The mask has one bit, so alpha is cut at 128: 127 is transparent, 128 opaque.
          // Transparent pixels get colour 0 so that the XOR step leaves the target alone.
          bool opaque = q[3] >= 128;
          p.mask->row(y)[x] = opaque ? 0 : 1;
          p.color->row(y)[x] = opaque ? (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0] : 0;
        }
      p.hot = hot;
    }
  }
  return &(pictures()[h.v] = p);
}

// Makes a new bitmap, which the caller must delete. One-bit surfaces are copied as stored, others
// pass through RGB into the new surface's own pixel form.
HBITMAP bitmap_of(const Surface& s) {
  HBITMAP b = CreateBitmap(s.width, s.height, 1, static_cast<UINT>(s.bpp == 1 ? 1 : 32), nullptr);
  Object* o = object(b);
  if (o && o->bitmap) {
    if (s.bpp == 1) {
      o->bitmap->surface->px = s.px;
    } else {
      Surface& d = *o->bitmap->surface;
      for (size_t i = 0; i < s.px.size(); ++i) d.px[i] = d.from_rgb(s.to_rgb(s.px[i]));
    }
  }
  return b;
}

// Gives an independent copy, or null when the handle is no bitmap. For one bit, a deeper source
// becomes 1 only where it is pure white, so 0xFEFEFE gives 0, while a one-bit source keeps its
// bits.
std::shared_ptr<Surface> copy_of(HBITMAP h, int bits) {
  Object* o = object(h);
  if (!o || !o->bitmap) return nullptr;
  // Has to run before the surface is read below.
  if (o->bitmap->section) dib_pull(o->bitmap.get());
  const Surface& s = *o->bitmap->surface;
  auto out = std::make_shared<Surface>(s.width, s.height, bits);
  for (size_t i = 0; i < s.px.size(); ++i)
    out->px[i] =
        bits == 1 ? (s.bpp == 1 ? s.px[i] : (s.to_rgb(s.px[i]) == 0xFFFFFF ? 1u : 0u)) : s.to_rgb(s.px[i]);
  return out;
}

}  // namespace

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

// Copies the pixels out of the caller's bitmaps, so the caller still owns them and may delete them
// afterwards, as CreateCursor and CreateIcon do.
HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info || !info->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HICON();
  }
  Picture p;
  p.cursor = !info->fIcon;
  auto mask = copy_of(info->hbmMask, 1);
  if (!mask) return HICON();
  if (info->hbmColor) {
    p.color = copy_of(info->hbmColor, 32);
    if (!p.color) return HICON();
    p.mask = mask;
    p.w = p.color->width;
    p.h = p.color->height;
  } else {
    // Monochrome: AND above XOR in one bitmap of twice the height.
    p.w = mask->width;
    // A 32x64 mask gives a 32x32 picture. An odd last row is ignored, and a one-row mask is
    // refused because half of it is 0.
    p.h = mask->height / 2;
    if (p.h < 1) return HICON();
    p.mask = std::make_shared<Surface>(p.w, p.h, 1);
    p.xor_mono = std::make_shared<Surface>(p.w, p.h, 1);
    for (int y = 0; y < p.h; ++y) {
      std::copy_n(mask->row(y), p.w, p.mask->row(y));
      std::copy_n(mask->row(y + p.h), p.w, p.xor_mono->row(y));
    }
  }
  // Icons ignore the hot spot passed in and use the centre.
  p.hot = info->fIcon ? POINT{p.w / 2, p.h / 2}
                      : POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
  // The handle is taken last, so the failures above leave none behind without a picture.
  HICON h = user::new_icon(p.cursor);
  if (!h) return HICON();
  pictures()[h.v] = p;
  return h;
}

HCURSOR CreateCursor(HINSTANCE, int x_hot, int y_hot, int w, int h, const void* and_plane,
                     const void* xor_plane) {
  if (w <= 0 || h <= 0 || w > 256 || h > 256 || !and_plane || !xor_plane) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HCURSOR();
  }
  // Plane rows are padded to 16 bits: a width of 32 takes 4 bytes, 33 takes 6.
  size_t stride = static_cast<size_t>((w + 15) / 16) * 2, plane = stride * static_cast<size_t>(h);
  // Stacks the AND plane above the XOR plane, the double-height form that CreateIconIndirect
  // splits again.
  std::vector<uint8_t> both(plane * 2);
  std::memcpy(both.data(), and_plane, plane);
  std::memcpy(both.data() + plane, xor_plane, plane);
  HBITMAP mask = CreateBitmap(w, h * 2, 1, 1, both.data());
  ICONINFO ii;
  ii.fIcon = FALSE;
  // A hot spot outside the picture is moved to its nearest edge: 40 in a width of 32 becomes 31.
  ii.xHotspot = static_cast<DWORD>(std::clamp(x_hot, 0, w - 1));
  ii.yHotspot = static_cast<DWORD>(std::clamp(y_hot, 0, h - 1));
  ii.hbmMask = mask;
  HCURSOR c = CreateIconIndirect(&ii);
  DeleteObject(mask);
  return c;
}

HICON CreateIcon(HINSTANCE inst, int w, int h, BYTE planes, BYTE bits, const BYTE* and_plane,
                 const BYTE* xor_plane) {
  // The monochrome case borrows CreateCursor with a centred hot spot, then marks the stored
  // picture as an icon, which GetIconInfo and DrawIconEx read.
  if (planes == 1 && bits == 1) {
    HCURSOR c = CreateCursor(inst, w / 2, h / 2, w, h, and_plane, xor_plane);
    if (Picture* p = picture(c)) p->cursor = false;
    return c;
  }
  // A colour image: the XOR plane is a device bitmap of that depth, rows
  // padded to 2 bytes; the AND plane stays the mask.
  if (w <= 0 || h <= 0 || w > 256 || h > 256 || !and_plane || !xor_plane || planes != 1 ||
      (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HICON();
  }
  ICONINFO ii;
  ii.fIcon = TRUE;
  ii.xHotspot = static_cast<DWORD>(w / 2);
  ii.yHotspot = static_cast<DWORD>(h / 2);
  ii.hbmMask = CreateBitmap(w, h, 1, 1, and_plane);
  ii.hbmColor = CreateBitmap(w, h, 1, bits, xor_plane);
  // Both bitmaps are needed. They are deleted below whether or not the icon was made, since it
  // keeps its own copies.
  HICON icon = ii.hbmMask && ii.hbmColor ? CreateIconIndirect(&ii) : HICON();
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  return icon;
}

// The bitmaps handed out are fresh copies that the caller must delete. Changing them does not
// touch the stored picture.
BOOL GetIconInfo(HICON h, ICONINFO* out) {
  Picture* p = picture(h);
  if (!p || !out) {
    SetLastError(ERROR_INVALID_ICON_HANDLE);
    return FALSE;
  }
  out->fIcon = p->cursor ? FALSE : TRUE;
  out->xHotspot = static_cast<DWORD>(p->hot.x);
  out->yHotspot = static_cast<DWORD>(p->hot.y);
  if (p->color) {
    out->hbmMask = bitmap_of(*p->mask);
    out->hbmColor = bitmap_of(*p->color);
  } else {
    // Rebuilds the double-height bitmap, AND above XOR, so that the result can be given back to
    // CreateIconIndirect.
    Surface both(p->w, p->h * 2, 1);
    for (int y = 0; y < p->h; ++y) {
      std::copy_n(p->mask->row(y), p->w, both.row(y));
      std::copy_n(p->xor_mono->row(y), p->w, both.row(y + p->h));
    }
    out->hbmMask = bitmap_of(both);
    out->hbmColor = HBITMAP();
  }
  return TRUE;
}

BOOL DrawIconEx(HDC h, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flicker, UINT flags) {
  Dc* d = dc(h);
  Picture* p = picture(icon);
  if (!d || !p) return FALSE;
  // A size of 0 means the system size with DI_DEFAULTSIZE, otherwise the picture's own. Width and
  // height are settled separately.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(p->cursor ? SM_CXCURSOR : SM_CXICON) : p->w;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(p->cursor ? SM_CXCURSOR : SM_CXICON) : p->h;
  // With neither the mask nor the image bit given, both are drawn.
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  if (flicker) {
    RECT r{x, y, x + cx, y + cy};
    FillRect(h, &r, flicker);
  }
  HBITMAP m = bitmap_of(*p->mask);
  HBITMAP img = p->color ? bitmap_of(*p->color) : bitmap_of(*p->xor_mono);
  HDC mem = CreateCompatibleDC(h);
  // A one-bit source takes the target's text colour for 0 and its background colour for 1. Black
  // and white make the mask exact for the AND; the caller's colours are put back at the end.
  COLORREF tc = SetTextColor(h, RGB(0, 0, 0)), bc = SetBkColor(h, RGB(255, 255, 255));
  // Stretching by dropping pixels keeps mask and image free of blended values, which would spoil
  // the AND and XOR.
  int mode = SetStretchBltMode(h, COLORONCOLOR);
  HGDIOBJ old = SelectObject(mem, m);
  // The mask must come first. Under an opaque red pixel the AND gives 0 and the XOR then gives
  // red; under a transparent one the AND keeps the target and the XOR with 0 leaves it. A step
  // drawn alone copies instead.
  if (flags & DI_MASK)
    StretchBlt(h, x, y, cx, cy, mem, 0, 0, p->w, p->h, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  SelectObject(mem, img);
  if (flags & DI_IMAGE)
    StretchBlt(h, x, y, cx, cy, mem, 0, 0, p->w, p->h, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  // Takes img out of the memory DC, as a bitmap cannot be deleted while it is selected.
  SelectObject(mem, old);
  SetStretchBltMode(h, mode);
  SetTextColor(h, tc);
  SetBkColor(h, bc);
  DeleteDC(mem);
  DeleteObject(m);
  DeleteObject(img);
  return TRUE;
}

BOOL DrawIcon(HDC h, int x, int y, HICON icon) {
  return DrawIconEx(h, x, y, icon, 0, 0, 0, HBRUSH(), DI_NORMAL | DI_DEFAULTSIZE);
}

HICON icon_from_file_bytes(const void* bytes, size_t size, bool want_cursor) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  // Little-endian reads without a bounds check: callers must have tested the offset against size.
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  // Needs the 6-byte header and at least one 16-byte entry. Type 1 is an icon file, type 2 a
  // cursor file.
  if (!b || size < 6 + 16 || u16(0) != 0 || (u16(2) != 1 && u16(2) != 2)) return HICON();
  bool cursor = u16(2) == 2;
  uint32_t count = u16(4);
  if (count == 0 || 6 + 16 * static_cast<size_t>(count) > size) return HICON();
  // The largest entry whose bytes are all there.
  size_t best = SIZE_MAX;
  int best_area = -1;
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = 6 + 16 * static_cast<size_t>(i);
    uint32_t len = u32(e + 8), off = u32(e + 12);
    // off > size is tested before size - off, which would otherwise wrap. Data must start after
    // the directory and hold at least a 40-byte info header.
    if (off < 6 + 16 * count || off > size || len > size - off || len < 40) continue;
    // The directory stores 256 as 0.
    int w = b[e] ? b[e] : 256, h = b[e + 1] ? b[e + 1] : 256;
    // Among entries of equal area the first one wins.
    if (w * h > best_area) {
      best_area = w * h;
      best = e;
    }
  }
  if (best == SIZE_MAX) return HICON();
  uint32_t len = u32(best + 8), off = u32(best + 12);
  const uint8_t* img = b + off;
  // A DIB whose height covers the XOR image and the AND mask below it.
  DibFormat f;
  // The stored height counts both images, so a 32x32 picture says 64 and an odd height cannot be
  // split.
  if (!parse_dib(img, len, DIB_RGB_COLORS, nullptr, &f) || f.compression != BI_RGB || f.height % 2 ||
      f.top_down)
    return HICON();
  int w = f.width, h = f.height / 2;
  if (w > 256 || h > 256 || h < 1) return HICON();
  size_t and_stride = dib_stride(w, 1);
  // For 32x32 at 24 bits with a 40-byte header: 40 + 96 * 32 + 4 * 32 = 3240 bytes.
  size_t need = f.header_size + f.stride * static_cast<size_t>(h) + and_stride * static_cast<size_t>(h);
  if (need > len) return HICON();
  // The copy has half the height, so that decoding covers the XOR image and stops before the mask.
  DibFormat xf = f;
  xf.height = h;
  Surface xs;
  if (!decode_dib(xf, img + f.header_size, f.stride * static_cast<size_t>(h), 0, h, &xs, nullptr))
    return HICON();
  Picture p;
  // An icon file opened as a cursor becomes one, but its hot spot is the centre, as only cursor
  // files store one.
  p.cursor = cursor || want_cursor;
  p.w = w;
  p.h = h;
  p.mask = std::make_shared<Surface>(w, h, 1);
  const uint8_t* and_bits = img + f.header_size + f.stride * static_cast<size_t>(h);
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom first, so the top row is the last one, h - 1.
    const uint8_t* row = and_bits + and_stride * static_cast<size_t>(h - 1 - y);
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
    for (int x = 0; x < w; ++x) p.mask->row(y)[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
  p.color = std::make_shared<Surface>(w, h, 32);
  // Images of 8 bits or fewer decode to colour indexes, so each pixel goes through to_rgb.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.color->row(y)[x] = xs.to_rgb(xs.row(y)[x]);
  // These entry words hold the hot spot only in cursor files. They are limited to the last column
  // and row.
  p.hot = cursor ? POINT{static_cast<LONG>(std::min<uint32_t>(u16(best + 4), w - 1)),
                         static_cast<LONG>(std::min<uint32_t>(u16(best + 6), h - 1))}
                 : POINT{w / 2, h / 2};
  HICON hi = user::new_icon(p.cursor);
  if (!hi) return HICON();
  pictures()[hi.v] = p;
  return hi;
}

HCURSOR LoadCursorFromFileA(LPCSTR path) {
  if (!path) return HCURSOR();
  HANDLE f = CreateFileA(path, GENERIC_READ, 1, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, HANDLE());
  if (f == INVALID_HANDLE_VALUE) return HCURSOR();
  DWORD size = GetFileSize(f, nullptr);
  std::vector<uint8_t> bytes(size);
  DWORD n = 0;
  // Refuses an empty file, one of 4 MiB or more, and a short read. The result is kept in ok so
  // that the file is closed either way.
  bool ok = size > 0 && size < (4u << 20) && ReadFile(f, bytes.data(), size, &n, nullptr) && n == size;
  CloseHandle(f);
  if (!ok) return HCURSOR();
  return icon_from_file_bytes(bytes.data(), bytes.size(), true);
}

BOOL ClipCursor(const RECT* r) {
  // Any call first lifts the old clip, and a null rectangle stops there.
  g_clipped = false;
  if (!r) return TRUE;
  // Inside the screen, at least one pixel.
  RECT c = rect_normal(*r);
  // Left and top come first because right and bottom are limited against them. On a screen 1920
  // wide, a left of 3000 becomes 1919 and right becomes 1920, leaving one column.
  c.left = std::clamp<LONG>(c.left, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
  c.top = std::clamp<LONG>(c.top, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
  c.right = std::clamp<LONG>(c.right, c.left + 1, GetSystemMetrics(SM_CXSCREEN));
  c.bottom = std::clamp<LONG>(c.bottom, c.top + 1, GetSystemMetrics(SM_CYSCREEN));
  g_clip = c;
  g_clipped = true;
  // The pointer is taken inside at once.
  POINT p{};
  GetCursorPos(&p);
  // The pointer is set only when it lay outside the new rectangle.
  if (gdi::clip_cursor_point(&p)) SetCursorPos(p.x, p.y);
  return TRUE;
}

BOOL GetClipCursor(RECT* out) {
  if (!out) return FALSE;
  *out = g_clipped ? g_clip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}

}  // namespace win

namespace win::gdi {

// Flattens a picture into 0xAARRGGBB pixels, top row first, with alpha either 0 or 255. On an
// unknown handle the outputs stay untouched.
bool cursor_rgba(HCURSOR c, int* w, int* h, POINT* hot, std::vector<uint32_t>* argb) {
  Picture* p = picture(c);
  if (!p) return false;
  *w = p->w;
  *h = p->h;
  *hot = p->hot;
  argb->assign(static_cast<size_t>(p->w * p->h), 0);
  for (int y = 0; y < p->h; ++y)
    for (int x = 0; x < p->w; ++x) {
      bool keep = p->mask->row(y)[x] != 0;
      // A monochrome picture's XOR bit counts as white when set and black when clear.
      uint32_t img = p->color ? p->color->row(y)[x] : (p->xor_mono->row(y)[x] ? 0xFFFFFF : 0);
      // Kept with a set image inverts the screen: shown black here.
      uint32_t v = keep ? (img ? 0xFF000000u : 0u) : (0xFF000000u | img);
      (*argb)[static_cast<size_t>(y * p->w + x)] = v;
    }
  return true;
}

bool clip_cursor_point(POINT* p) {
  if (!g_clipped) return false;
  // The edges are exclusive, hence the - 1: with right at 200, an x of 250 becomes 199.
  POINT q{std::clamp<LONG>(p->x, g_clip.left, g_clip.right - 1),
          std::clamp<LONG>(p->y, g_clip.top, g_clip.bottom - 1)};
  bool moved = q.x != p->x || q.y != p->y;
  *p = q;
  return moved;
}

// Invalidates every pointer that picture() returned. System and resource pictures are built again
// on their next use.
void reset_pictures() {
  pictures().clear();
  g_clipped = false;
}

}  // namespace win::gdi
