// The image library's drawing: pixel planes over images, DIBs and device
// contexts, the transfer modes composited with pixman, and the blit entries.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qniml32/qniml32.h"
#include "win/user.h"

// Draws one pixel surface onto a rectangle or four-cornered shape of another. Images, bitmaps in
// memory and device contexts are first opened as planes, which hide depth, row order and palette
// behind pixel reads and writes. The blit then works on 32-bit buffers: the source is keyed and
// transformed, weighted by the mask, combined with the destination pixels under the chosen mode,
// and written back through the clip. The exported entries check their arguments, open the planes,
// build the clip and call that blit. Planes over a device context hold a copy of its pixels, so
// they need a flush afterwards to show the result.
#define QN_EXPORT extern "C" __attribute__((visibility("default")))

namespace qn {

// ---- Planes ----

Plane::~Plane() {
  // The old bitmap is selected back first, because GDI does not delete a bitmap that is still
  // selected into a device context. Planes over images or DIBs have neither handle and release
  // nothing here.
  if (mem) {
    win::SelectObject(mem, old);
    win::DeleteDC(mem);
  }
  if (section) win::DeleteObject(section);
}

namespace {

// Keeps the top five bits of each channel, as 0RRRRRGGGGGBBBBB. For example 0xFF8000 gives red 31,
// green 16 and blue 0, packed as 0x7E00.
uint32_t rgb555(uint32_t rgb) {
  return (rgb >> 9 & 0x7C00) | (rgb >> 6 & 0x3E0) | (rgb >> 3 & 0x1F);
}

}  // namespace

// For 32-bit planes only, with the whole run inside the backing pixels; nothing is checked here.
// Coordinates are those of the full surface, so ox and oy are taken off to reach the stored part.
void Plane::read_row(int32_t x, int32_t y, int32_t n, uint32_t* out) const {
  std::memcpy(out, bits + (y - oy) * stride + size_t(x - ox) * 4, size_t(n) * 4);
  // The stored high byte may hold anything, so it is forced to 255 and pixman sees an opaque
  // pixel.
  for (int32_t i = 0; i < n; ++i) out[i] |= 0xFF000000u;
}

void Plane::write_row(int32_t x, int32_t y, int32_t n, const uint32_t* in) {
  uint8_t* row = bits + (y - oy) * stride + size_t(x - ox) * 4;
  for (int32_t i = 0; i < n; ++i) {
    // The high byte is stored as 0, the same value put leaves in a 32-bit pixel.
    const uint32_t v = in[i] & 0xFFFFFF;
    std::memcpy(row + size_t(i) * 4, &v, 4);
  }
}

// Returns the raw stored value without a palette, which lets a one-bit source be coloured by the
// caller. Depths above 8 have no index and give 0.
uint32_t Plane::index(int32_t x, int32_t y) const {
  const uint8_t* row = bits + (y - oy) * stride;
  const int32_t bx = x - ox;
  switch (depth) {
    case 8:
      return row[bx];
    case 4:
      // The leftmost pixel sits in the highest bits of a byte. At depth 2, for instance, pixel 5
      // lies in byte 1 and is shifted down by 4.
      return (row[bx / 2] >> (bx % 2 ? 0 : 4)) & 15;
    case 2:
      return (row[bx / 4] >> (6 - 2 * (bx % 4))) & 3;
    case 1:
      return (row[bx / 8] >> (7 - bx % 8)) & 1;
    default:
      return 0;
  }
}

// Returns any depth as opaque 0xFFRRGGBB. The caller keeps x and y inside the backing pixels.
uint32_t Plane::get(int32_t x, int32_t y) const {
  const uint8_t* row = bits + (y - oy) * stride;
  const int32_t bx = x - ox;
  uint32_t index = 0;
  switch (depth) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + size_t(bx) * 4, 4);
      return v | 0xFF000000u;
    }
    case 24: {
      const uint8_t* p = row + size_t(bx) * 3;
      return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + size_t(bx) * 2, 2);
      // Scales 0..31 to 0..255 so that full intensity stays full: 31 becomes 255 and 16 becomes
      // 131.
      const uint32_t r = (v >> 10 & 31) * 255 / 31, g = (v >> 5 & 31) * 255 / 31, b = (v & 31) * 255 / 31;
      return 0xFF000000u | r << 16 | g << 8 | b;
    }
    case 8:
      index = row[bx];
      break;
    case 4:
      index = (row[bx / 2] >> (bx % 2 ? 0 : 4)) & 15;
      break;
    case 2:
      index = (row[bx / 4] >> (6 - 2 * (bx % 4))) & 3;
      break;
    case 1:
      index = (row[bx / 8] >> (7 - bx % 8)) & 1;
      break;
    default:
      return 0xFF000000u;
  }
  // An index past the end of the palette reads as black instead of reading beyond the table.
  if (palette) return 0xFF000000u | (index < uint32_t(colors) ? palette[index] : 0);
  // No palette: a grey ramp over the index range.
  const uint32_t v = index * 255 / ((1u << depth) - 1);
  // At depth 2 the four indexes read as 0, 85, 170 and 255. A one-bit plane without a palette
  // therefore gives black for 0 and white for 1, which the mask step relies on.
  return 0xFF000000u | v << 16 | v << 8 | v;
}

// The reverse of get: direct depths pack the colour, indexed depths first search for an entry.
// Setting the dirty flag is left to the caller.
void Plane::put(int32_t x, int32_t y, uint32_t rgb) {
  uint8_t* row = bits + (y - oy) * stride;
  const int32_t bx = x - ox;
  rgb &= 0xFFFFFF;
  switch (depth) {
    case 32:
      std::memcpy(row + size_t(bx) * 4, &rgb, 4);
      return;
    case 24: {
      uint8_t* p = row + size_t(bx) * 3;
      p[0] = uint8_t(rgb);
      p[1] = uint8_t(rgb >> 8);
      p[2] = uint8_t(rgb >> 16);
      return;
    }
    case 16: {
      const uint16_t v = static_cast<uint16_t>(rgb555(rgb));
      std::memcpy(row + size_t(bx) * 2, &v, 2);
      return;
    }
    default:
      break;
  }
  uint32_t index = 0;
  if (inverse) {
    // The search works on 15-bit colour, so colours that differ only in the low three bits of a
    // channel get the same index.
    index = inverse->lookup(rgb555(rgb));
  } else {
    const uint32_t grey = ((rgb >> 16 & 255) + (rgb >> 8 & 255) + (rgb & 255)) / 3;
    // Rounds to the nearest step of the grey ramp. At depth 2, grey 128 gives (128 * 3 + 127) /
    // 255 = 2, which reads back as 170.
    index = (grey * ((1u << depth) - 1) + 127) / 255;
  }
  switch (depth) {
    case 8:
      row[bx] = uint8_t(index);
      break;
    case 4: {
      // Several pixels share a byte below depth 8, so only this pixel's bits are cleared and
      // replaced and its neighbours survive.
      const int shift = bx % 2 ? 0 : 4;
      row[bx / 2] = uint8_t((row[bx / 2] & ~(15 << shift)) | (index & 15) << shift);
      break;
    }
    case 2: {
      const int shift = 6 - 2 * (bx % 4);
      row[bx / 4] = uint8_t((row[bx / 4] & ~(3 << shift)) | (index & 3) << shift);
      break;
    }
    case 1: {
      const int shift = 7 - bx % 8;
      row[bx / 8] = uint8_t((row[bx / 8] & ~(1 << shift)) | (index & 1) << shift);
      break;
    }
    default:
      break;
  }
}

namespace {

// Must run after the palette, the colour count and any ready-made inverse are set: it returns
// early when an inverse is present, and otherwise copies the palette as it stands.
void finish_palette(Plane* p) {
  // Without an index table the nearest entries are found as colours come,
  // each 15-bit colour once.
  if (p->depth > 8 || !p->palette || p->inverse) return;
  p->inverse_own = std::make_unique<Inverse>();
  // The copy belongs to the plane, so its cached answers last only as long as the plane. At most
  // 256 entries are taken, as an index has no more than 8 bits.
  p->inverse_own->palette.assign(p->palette, p->palette + std::min<int32_t>(p->colors, 256));
  p->inverse = p->inverse_own.get();
}

// Copies the wanted part of a device context into a 32-bit section that can be addressed directly.
// Width and height describe the full surface, while ox, oy, bw and bh describe the part held. A
// failure halfway leaves the handles in the plane, whose destructor frees them.
bool plane_of_dc(win::HDC dc, int32_t width, int32_t height, const ImRect* area, Plane* out) {
  if (width < 1 || height < 1) return false;
  out->width = width;
  out->height = height;
  const ImRect whole{0, 0, height, width};
  const ImRect a = area ? *area : whole;
  out->ox = std::clamp(a.left, 0, width);
  out->oy = std::clamp(a.top, 0, height);
  out->bw = std::clamp(a.right, 0, width) - out->ox;
  out->bh = std::clamp(a.bottom, 0, height) - out->oy;
  out->depth = 32;
  out->dc = dc;
  // An area wholly outside the surface is no error. The plane succeeds with zero size and no
  // pixels, and the blit then finds nothing to draw.
  if (out->bw <= 0 || out->bh <= 0) {
    out->bw = out->bh = 0;
    return true;
  }
  win::BITMAPINFO info{};
  info.bmiHeader.biWidth = out->bw;
  // A negative height makes the section top-down, so row 0 comes first and the stride is positive.
  info.bmiHeader.biHeight = -out->bh;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  out->section = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
  if (!out->section || !bits) return false;
  out->mem = win::CreateCompatibleDC(dc);
  if (!out->mem) return false;
  out->old = win::SelectObject(out->mem, out->section);
  // The present pixels are needed even for a destination: blending reads them, and the flush
  // copies the whole rectangle back, including pixels that were never drawn.
  win::BitBlt(out->mem, 0, 0, out->bw, out->bh, dc, out->ox, out->oy, win::SRCCOPY);
  out->bits = static_cast<uint8_t*>(bits);
  out->stride = ptrdiff_t(out->bw) * 4;
  return true;
}

}  // namespace

// Borrows the pixels and tables of the context's image without copying them, so the plane must not
// outlive these. Fails if the handle is stale or the context shows no live image.
bool plane_of_context(ImHandle ctx, Plane* out) {
  Context* c = context(ctx);
  Image* im = c ? image(c->image) : nullptr;
  if (!im) return false;
  out->width = out->bw = im->width;
  out->height = out->bh = im->height;
  out->depth = im->depth;
  out->bits = im->bits;
  out->stride = im->stride;
  if (c->palette && !c->palette->rgb.empty()) {
    out->palette = c->palette->rgb.data();
    out->colors = int32_t(c->palette->rgb.size());
  }
  if (c->inverse && !c->inverse->palette.empty()) out->inverse = c->inverse.get();
  // Comes last so that an index table attached to the context wins over building a new one.
  finish_palette(out);
  return true;
}

namespace {

// Sets no palette, so indexed images read as a grey ramp. That suits masks, the use blit_contexts
// makes of it.
bool plane_of_image(ImHandle h, Plane* out) {
  Image* im = image(h);
  if (!im) return false;
  out->width = out->bw = im->width;
  out->height = out->bh = im->height;
  out->depth = im->depth;
  out->bits = im->bits;
  out->stride = im->stride;
  return true;
}

// Accepts uncompressed bitmaps of up to 32767 pixels a side whose header is 40 to 4096 bytes long.
// Pixels and header stay with the caller, but the palette is copied.
bool plane_of_dib(const win::BITMAPINFOHEADER* h, uint8_t* bits, Plane* out) {
  if (!h || !bits || h->biSize < 40 || h->biSize > 4096) return false;
  const int32_t w = h->biWidth;
  // The test is made in 64 bits because the lowest 32-bit value cannot be negated. A height that
  // is too large becomes 0 and is refused below.
  const int32_t hh = h->biHeight < 0 ? -int64_t(h->biHeight) > 32767 ? 0 : -h->biHeight : h->biHeight;
  const int d = h->biBitCount;
  if (w < 1 || w > 32767 || hh < 1 || hh > 32767) return false;
  if (d != 1 && d != 4 && d != 8 && d != 16 && d != 24 && d != 32) return false;
  if (h->biCompression != win::BI_RGB) return false;
  // Rows are padded to four bytes. Five pixels at 24 bits are 120 bits, which rounds up to 128
  // bits or 16 bytes.
  const ptrdiff_t row = (ptrdiff_t(w) * d + 31) / 32 * 4;
  out->width = out->bw = w;
  out->height = out->bh = hh;
  out->depth = d;
  // A positive height means the bottom row is stored first. Starting at the last stored row with a
  // negative stride lets all other code count y downwards from the top.
  if (h->biHeight > 0) {
    out->bits = bits + row * (hh - 1);
    out->stride = -row;
  } else {
    out->bits = bits;
    out->stride = row;
  }
  if (d <= 8) {
    // A count of 0 means the full table, such as 16 entries at depth 4. A larger count than the
    // depth can address is cut to that size.
    uint32_t n = h->biClrUsed ? h->biClrUsed : 1u << d;
    n = std::min<uint32_t>(n, 1u << d);
    const auto* quads = reinterpret_cast<const uint8_t*>(h) + h->biSize;
    out->palette_own.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      out->palette_own[i] = uint32_t(quads[i * 4 + 2]) << 16 | uint32_t(quads[i * 4 + 1]) << 8 | quads[i * 4];
    out->palette = out->palette_own.data();
    out->colors = int32_t(n);
    finish_palette(out);
  }
  return true;
}

}  // namespace

// The first word picks the kind of surface and so which other words are read. The area matters
// only for device contexts, where it limits how much is copied; the other kinds expose all their
// pixels.
bool plane_of_descriptor(const ImDescriptor* d, const ImRect* area, Plane* out) {
  if (!d) return false;
  switch (d->words[0]) {
    case IM_DESC_CONTEXT:
      return plane_of_context(static_cast<ImHandle>(d->words[2]), out);
    case IM_DESC_DIB:
      return plane_of_dib(reinterpret_cast<const win::BITMAPINFOHEADER*>(d->words[7]),
                          reinterpret_cast<uint8_t*>(d->words[6]), out);
    case IM_DESC_DC_BITMAP: {
      const win::HDC dc(static_cast<uint32_t>(d->words[4]));
      // Without a bitmap in the descriptor, the one now selected into the device context supplies
      // the size.
      win::HGDIOBJ bm = d->words[5] ? win::HGDIOBJ(static_cast<uint32_t>(d->words[5]))
                                    : win::GetCurrentObject(dc, win::OBJ_BITMAP);
      win::BITMAP info{};
      if (!dc || !bm || win::GetObjectA(bm, sizeof info, &info) == 0) return false;
      return plane_of_dc(dc, info.bmWidth, info.bmHeight, area, out);
    }
    case IM_DESC_WINDOW_DC: {
      const win::HDC dc(static_cast<uint32_t>(d->words[4]));
      win::RECT r{};
      // The window serves only to give the surface's size; the pixels come from the device context
      // in the descriptor.
      if (!dc || !win::GetClientRect(win::HWND(static_cast<uint32_t>(d->words[3])), &r)) return false;
      return plane_of_dc(dc, r.right - r.left, r.bottom - r.top, area, out);
    }
    default:
      return false;
  }
}

// Copies a device context plane back to the screen or bitmap it came from. Other planes have no
// memory context, so for them this only clears the flag. Neither blit nor the destructor calls it.
void plane_flush(Plane* p) {
  if (p->dirty && p->mem) win::BitBlt(p->dc, p->ox, p->oy, p->bw, p->bh, p->mem, 0, 0, win::SRCCOPY);
  p->dirty = false;
}

// ---- Compositing ----

bool corners_sound(const double* c) {
  // Rejects NaN, infinities and far-off values before the corners are rounded, since converting a
  // double that does not fit to int32_t is undefined.
  for (int i = 0; i < 8; ++i)
    if (!std::isfinite(c[i]) || std::fabs(c[i]) > IM_COORD_LIMIT) return false;
  return true;
}

namespace {

// Half-open: x1 and y1 are the first column and row outside.
struct Box {
  int32_t x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};
// Boxes that do not touch give an inverted result, such as 0..5 with 8..10 giving 8..5. Callers
// must therefore test empty() before using its width or height.
Box meet(Box a, Box b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Owns one pixman reference. Pixman does not own pixel buffers handed to it, so each buffer in
// blit is declared before its wrapper and is destroyed after it.
struct PixImage {
  pixman_image_t* p = nullptr;
  PixImage() = default;
  explicit PixImage(pixman_image_t* i) : p(i) {}
  PixImage(const PixImage&) = delete;
  PixImage& operator=(const PixImage&) = delete;
  ~PixImage() {
    if (p) pixman_image_unref(p);
  }
};

uint32_t resolve(ImColor c, const Plane& a, const Plane& b) {
  if (c.kind == IM_COLOR_RGB) return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
  // An indexed colour is looked up in the first plane whose palette holds that index; blit passes
  // the destination first. If neither has it, the colour is black.
  for (const Plane* p : {&a, &b})
    if (p->palette && c.red < p->colors) return p->palette[c.red];
  return 0;
}

// The homography taking the unit square's corners (0,0) (1,0) (1,1) (0,1)
// to the four points.
bool square_to_quad(const double* q, pixman_f_transform* out) {
  const double x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3], x2 = q[4], y2 = q[5], x3 = q[6], y3 = q[7];
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double a, b, c, d, e, f, g, h;
  // When both sums vanish the shape is a parallelogram and needs no perspective terms. The corners
  // (0,0) (10,0) (10,20) (0,20) give a = 10, e = 20 and zeros elsewhere, apart from the closing 1.
  if (std::fabs(sx) < 1e-12 && std::fabs(sy) < 1e-12) {
    a = x1 - x0, b = x2 - x1, c = x0, d = y1 - y0, e = y2 - y1, f = y0, g = 0, h = 0;
  } else {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    // Such a quad has no usable perspective solution, and going on would divide by almost zero.
    if (std::fabs(den) < 1e-12) return false;
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
    a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
    d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
  }
  const double m[3][3] = {{a, b, c}, {d, e, f}, {g, h, 1}};
  std::memcpy(out->m, m, sizeof m);
  return true;
}

// Fills an affine transform by rows: x' = a*x + b*y + c and y' = d*x + e*y + f.
void matrix(pixman_f_transform* t, double a, double b, double c, double d, double e, double f) {
  const double m[3][3] = {{a, b, c}, {d, e, f}, {0, 0, 1}};
  std::memcpy(t->m, m, sizeof m);
}

// Returns a pixman operator, or -1 for a mode that is not supported. Modes pixman lacks set custom
// and return 0, which is also a real operator number, so the caller has to look at custom first.
int op_of_mode(int32_t mode, bool* custom) {
  *custom = false;
  switch (mode) {
    case 0:
    case 2:
    case 4:
    case 10:
    case 12:
      return PIXMAN_OP_OVER;
    case 14:
      return PIXMAN_OP_SCREEN;
    case 16:
      return PIXMAN_OP_DIFFERENCE;
    case 18:
      return PIXMAN_OP_ADD;
    case 22:
      return PIXMAN_OP_DARKEN;
    case 24:
      return PIXMAN_OP_LIGHTEN;
    case 26:
      return PIXMAN_OP_MULTIPLY;
    case 28:
      return PIXMAN_OP_OVERLAY;
    case 1:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 20:
      *custom = true;
      return 0;
    default:
      return -1;
  }
}

// Computes the modes pixman does not offer, from plain colours without alpha. The inverting modes
// also set bits above the 24 colour bits, which the caller masks off.
uint32_t raster(int32_t mode, uint32_t s, uint32_t d) {
  switch (mode) {
    case 1:
      return ~s;
    case 5:
      return s ^ d;
    case 6:
      return s & ~d;
    case 7:
      return ~(s | d);
    case 8:
      return ~s | d;
    case 9:
      return s | d;
    case 20: {  // destination minus source, stopping at 0
      uint32_t r = 0;
      for (int sh = 0; sh < 24; sh += 8) {
        // Each channel stops on its own, with no borrow from the next: 0x102030 minus 0x200010
        // gives 0x002020.
        const int v = int(d >> sh & 255) - int(s >> sh & 255);
        r |= uint32_t(std::max(v, 0)) << sh;
      }
      return r;
    }
    default:
      return s;
  }
}

}  // namespace

// Returns 0 when the request is refused and 1 when it was carried out or there was nothing to
// draw. Nothing reaches the destination before the final loops, so a refusal leaves it unchanged.
int32_t blit(const Blit& b) {
  if (!b.src || !b.dst) return 0;
  const Plane& src = *b.src;
  Plane& dst = *b.dst;
  bool custom = false;
  const int op = op_of_mode(b.mode.mode, &custom);
  if (op < 0) return 0;
  const int32_t level = std::clamp(b.mode.level, 0, 256);

  Box area;
  if (b.corners) {
    if (!corners_sound(b.corners)) return 0;
    double x0 = b.corners[0], x1 = x0, y0 = b.corners[1], y1 = y0;
    for (int i = 1; i < 4; ++i) {
      x0 = std::min(x0, b.corners[2 * i]), x1 = std::max(x1, b.corners[2 * i]);
      y0 = std::min(y0, b.corners[2 * i + 1]), y1 = std::max(y1, b.corners[2 * i + 1]);
    }
    // Rounding outwards keeps pixels that the shape only partly covers.
    area = {int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::ceil(x1)), int32_t(std::ceil(y1))};
  } else {
    area = {b.dst_rect.left, b.dst_rect.top, b.dst_rect.right, b.dst_rect.bottom};
    // Also guards the scale below, which divides by the width and height of this rectangle.
    if (area.empty()) return 1;
  }
  // Only pixels actually held by the plane may be touched, which for a device context can be less
  // than the full surface.
  area = meet(area, {dst.ox, dst.oy, dst.ox + dst.bw, dst.oy + dst.bh});
  area = meet(area, {0, 0, dst.width, dst.height});
  if (b.clip) {
    // The extents only shrink the work area; a clip made of several rectangles is tested point by
    // point when writing.
    const pixman_box32_t* e = pixman_region32_extents(b.clip);
    area = meet(area, {e->x1, e->y1, e->x2, e->y2});
  }
  const Box srect{b.src_rect.left, b.src_rect.top, b.src_rect.right, b.src_rect.bottom};
  if (srect.empty()) return 1;
  const Box sarea =
      meet(meet(srect, {0, 0, src.width, src.height}), {src.ox, src.oy, src.ox + src.bw, src.oy + src.bh});
  if (area.empty() || sarea.empty()) return 1;
  const int32_t aw = area.x1 - area.x0, ah = area.y1 - area.y0;
  const int32_t sw = sarea.x1 - sarea.x0, sh = sarea.y1 - sarea.y0;
  // Work images past 64M pixels are refused rather than half made.
  constexpr int64_t kMostPixels = int64_t(1) << 26;
  // The products are formed in 64 bits, since two large 32-bit sides could overflow.
  if (int64_t(aw) * ah > kMostPixels || int64_t(sw) * sh > kMostPixels) return 0;

  // The transform from the work area's pixels to the source's.
  pixman_f_transform to_src;
  if (b.corners) {
    pixman_f_transform q, inv, r, t;
    if (!square_to_quad(b.corners, &q) || !pixman_f_transform_invert(&inv, &q)) return 0;
    matrix(&r, srect.x1 - srect.x0, 0, srect.x0 - sarea.x0, 0, srect.y1 - srect.y0, srect.y0 - sarea.y0);
    matrix(&t, 1, 0, area.x0, 0, 1, area.y0);
    pixman_f_transform_multiply(&to_src, &inv, &t);
    // The rightmost matrix acts first: work pixels move to destination coordinates, then into the
    // unit square, then onto the source rectangle, counted from the corner of the part that was
    // copied.
    pixman_f_transform_multiply(&to_src, &r, &to_src);
  } else {
    // Source pixels per destination pixel: drawing 100 columns into 50 gives 2. The offsets below
    // allow for the parts cut off both rectangles, so a left edge clipped by 10 starts 20 source
    // columns further in.
    const double kx = double(srect.x1 - srect.x0) / (b.dst_rect.right - b.dst_rect.left);
    const double ky = double(srect.y1 - srect.y0) / (b.dst_rect.bottom - b.dst_rect.top);
    matrix(&to_src, kx, 0, srect.x0 - sarea.x0 + (area.x0 - b.dst_rect.left) * kx, 0, ky,
           srect.y0 - sarea.y0 + (area.y0 - b.dst_rect.top) * ky);
  }
  pixman_transform fixed;
  // Pixman samples with 16.16 fixed-point numbers; a transform whose entries do not fit is
  // refused.
  if (!pixman_transform_from_pixman_f_transform(&fixed, &to_src)) return 0;
  const bool identity = !b.corners && to_src.m[0][0] == 1 && to_src.m[1][1] == 1;

  // The source with its keyed pixels transparent; one-bit sources take the
  // foreground for 0 and the background for 1.
  const uint32_t fore = resolve(b.colors.fore, dst, src), back = resolve(b.colors.back, dst, src);
  bool keyed = b.mode.mode == 4 || b.mode.mode == 2 || b.mode.mode == 12;
  // Mode 4 makes white transparent, modes 2 and 12 the background colour. The comparison is exact,
  // on 24 bits.
  const uint32_t key = b.mode.mode == 4 ? 0xFFFFFF : back;
  std::vector<uint32_t> sbuf(size_t(sw) * sh);
  for (int32_t y = 0; y < sh; ++y) {
    if (src.depth == 32 && !keyed) {
      src.read_row(sarea.x0, sarea.y0 + y, sw, &sbuf[size_t(y) * sw]);
      continue;
    }
    for (int32_t x = 0; x < sw; ++x) {
      uint32_t v = src.depth == 1 ? (src.index(sarea.x0 + x, sarea.y0 + y) ? back : fore)
                                  : src.get(sarea.x0 + x, sarea.y0 + y) & 0xFFFFFF;
      // A keyed pixel becomes all zero, not just alpha 0, because pixman expects colours already
      // multiplied by alpha.
      sbuf[size_t(y) * sw + x] = keyed && v == key ? 0 : 0xFF000000u | v;
    }
  }
  PixImage s(pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, sbuf.data(), sw * 4));
  std::vector<uint32_t> tbuf(size_t(aw) * ah, 0);
  PixImage t(pixman_image_create_bits(PIXMAN_a8r8g8b8, aw, ah, tbuf.data(), aw * 4));
  if (!s.p || !t.p) return 0;
  if (!identity) {
    pixman_image_set_transform(s.p, &fixed);
    pixman_image_set_filter(s.p, b.corners ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  // Samples outside the source come back transparent, so work pixels in the bounding box but
  // outside a quad leave the destination alone.
  pixman_image_set_repeat(s.p, PIXMAN_REPEAT_NONE);
  pixman_image_composite32(PIXMAN_OP_SRC, s.p, nullptr, t.p, 0, 0, 0, 0, 0, 0, aw, ah);

  // The mask: black draws, white leaves the destination.
  if (b.mask) {
    // The mask is addressed in source coordinates. Where it is smaller than the source, the buffer
    // keeps its 0 and nothing is drawn there.
    const Box marea = meet(sarea, {0, 0, b.mask->width, b.mask->height});
    std::vector<uint8_t> mbuf(size_t((sw + 3) & ~3) * sh, 0);
    // Pixman wants strides in multiples of four bytes, so a mask 5 pixels wide uses 8 bytes a row.
    const int32_t mstride = (sw + 3) & ~3;
    for (int32_t y = marea.y0; y < marea.y1; ++y)
      for (int32_t x = marea.x0; x < marea.x1; ++x) {
        const uint32_t v = b.mask->get(x, y);
        mbuf[size_t(y - sarea.y0) * mstride + (x - sarea.x0)] =
            uint8_t(255 - ((v >> 16 & 255) + (v >> 8 & 255) + (v & 255)) / 3);
      }
    PixImage m(
        pixman_image_create_bits(PIXMAN_a8, sw, sh, reinterpret_cast<uint32_t*>(mbuf.data()), mstride));
    if (!m.p) return 0;
    if (!identity) {
      pixman_image_set_transform(m.p, &fixed);
      pixman_image_set_filter(m.p, b.corners ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    // This operator keeps the target and multiplies it by the mask's alpha, so both colour and
    // alpha of the transformed source shrink together.
    pixman_image_composite32(PIXMAN_OP_IN_REVERSE, m.p, nullptr, t.p, 0, 0, 0, 0, 0, 0, aw, ah);
  }

  // The destination's pixels, then the mode.
  std::vector<uint32_t> dbuf(size_t(aw) * ah), before;
  for (int32_t y = 0; y < ah; ++y) {
    if (dst.depth == 32) {
      dst.read_row(area.x0, area.y0 + y, aw, &dbuf[size_t(y) * aw]);
      continue;
    }
    for (int32_t x = 0; x < aw; ++x) dbuf[size_t(y) * aw + x] = dst.get(area.x0 + x, area.y0 + y);
  }
  // Colours read from a palette need not come back as the same index:
  // such surfaces are written only where a pixel changed.
  const bool exact = dst.depth >= 24;
  // Kept to tell later which pixels really changed.
  if (!exact) before = dbuf;
  if (custom) {
    for (size_t i = 0; i < dbuf.size(); ++i) {
      const uint32_t tv = tbuf[i], a = tv >> 24;
      if (a == 0) continue;
      // The colours are still multiplied by alpha and are divided back before the bitwise modes
      // use them. A channel of 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128.
      uint32_t sv = 0;
      for (int sh8 = 0; sh8 < 24; sh8 += 8)
        sv |= std::min<uint32_t>(255, ((tv >> sh8 & 255) * 255 + a / 2) / a) << sh8;
      const uint32_t d = dbuf[i], r = raster(b.mode.mode, sv, d) & 0xFFFFFF;
      const uint32_t w = a * uint32_t(level);  // out of 255 * 256
      uint32_t out = 0xFF000000u;
      for (int sh8 = 0; sh8 < 24; sh8 += 8) {
        // Moves from the old value towards the result by w, rounding to nearest in either
        // direction. With a = 255 and level 128, w is 32640, and going from 0 to 255 yields 128.
        const int dv = int(d >> sh8 & 255), rv = int(r >> sh8 & 255);
        out |= uint32_t(dv + ((rv - dv) * int(w) + (rv > dv ? 32640 : -32640)) / 65280) << sh8;
      }
      dbuf[i] = out;
    }
  } else {
    PixImage d(pixman_image_create_bits(PIXMAN_a8r8g8b8, aw, ah, dbuf.data(), aw * 4));
    PixImage lm;
    // The level becomes a mask of uniform alpha, so 128 halves the source's effect. Full level
    // passes no mask at all.
    if (level < 256) {
      const pixman_color_t c{0, 0, 0, uint16_t(level * 0xFFFF / 256)};
      lm.p = pixman_image_create_solid_fill(&c);
    }
    if (!d.p) return 0;
    pixman_image_composite32(pixman_op_t(op), t.p, lm.p, d.p, 0, 0, 0, 0, 0, 0, aw, ah);
  }

  // Back into the surface: changed pixels inside the clip only.
  // The area lies inside the clip's extents: one rectangle holds all of it.
  const bool whole = !b.clip || pixman_region32_n_rects(b.clip) <= 1;
  if (exact && whole) {
    for (int32_t y = 0; y < ah; ++y) {
      if (dst.depth == 32) {
        dst.write_row(area.x0, area.y0 + y, aw, &dbuf[size_t(y) * aw]);
        continue;
      }
      for (int32_t x = 0; x < aw; ++x) dst.put(area.x0 + x, area.y0 + y, dbuf[size_t(y) * aw + x]);
    }
    dst.dirty = true;
    return 1;
  }
  for (int32_t y = 0; y < ah; ++y)
    for (int32_t x = 0; x < aw; ++x) {
      const size_t i = size_t(y) * aw + x;
      // If entries 3 and 7 hold the same colour, writing back an untouched pixel of index 7 would
      // turn it into 3, as the search prefers the lower index.
      if (!exact && ((dbuf[i] ^ before[i]) & 0xFFFFFF) == 0) continue;
      if (!whole && !pixman_region32_contains_point(b.clip, area.x0 + x, area.y0 + y, nullptr)) continue;
      dst.put(area.x0 + x, area.y0 + y, dbuf[i]);
      dst.dirty = true;
    }
  return 1;
}

}  // namespace qn

using namespace qn;

namespace {

// Rectangles come from components: coordinates are held to a range in
// which their differences and scaled positions cannot overflow.
ImRect sane(const ImRect& r) {
  // With both ends held to 2^24 either way, a width or height is at most 2^25.
  static constexpr int32_t kLimit = 1 << 24;
  auto c = [](int32_t v) { return std::clamp(v, -kLimit, kLimit); };
  return {c(r.top), c(r.left), c(r.bottom), c(r.right)};
}

// Without a mode block the source is drawn with mode 0 at full level.
ImModeBlock mode_or_copy(const ImModeBlock* m) {
  return m ? *m : ImModeBlock{0, 256};
}
// The default colours are plain black and white in RGB form, so they need no palette.
ImColorBlock colors_or_default(const ImColorBlock* c) {
  if (c) return *c;
  return {{0, 0, 0, IM_COLOR_RGB},
          {255, 255, 255, IM_COLOR_RGB},
          {0, 0, 0, IM_COLOR_RGB},
          {255, 255, 255, IM_COLOR_RGB}};
}

// An unset region means no clipping, whereas a set but empty one lets nothing through. The flag
// keeps these two apart.
struct Region {
  pixman_region32_t r;
  bool set = false;
  Region() { pixman_region32_init(&r); }
  ~Region() { pixman_region32_fini(&r); }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  void intersect_rect(const ImRect& given) {
    const ImRect c = sane(given);
    if (!set) {
      // An inverted rectangle counts as empty; its negative size would otherwise turn into a huge
      // unsigned one.
      pixman_region32_init_rect(&r, c.left, c.top, uint32_t(std::max(0, c.right - c.left)),
                                uint32_t(std::max(0, c.bottom - c.top)));
      set = true;
    } else {
      pixman_region32_intersect_rect(&r, &r, c.left, c.top, uint32_t(std::max(0, c.right - c.left)),
                                     uint32_t(std::max(0, c.bottom - c.top)));
    }
  }
  pixman_region32_t* get() { return set ? &r : nullptr; }
};

// A context without a clip leaves the region as it was.
void context_clip(ImHandle ctx, Region* clip) {
  if (Context* c = context(ctx); c && c->clipped) clip->intersect_rect(c->clip);
}

// Draws between two contexts, onto either a rectangle or four corners. The mask is an image
// handle, not a context, and only the destination's clip applies. All planes lie directly over
// image memory, so no flush is needed.
int32_t blit_contexts(ImHandle dst, const ImRect* dst_rect, const double* corners, ImHandle src,
                      const ImRect* src_rect, ImHandle mask, const ImModeBlock* mode,
                      const ImColorBlock* colors) {
  if (!src_rect || (!dst_rect && !corners)) return 0;
  Plane d, s, m;
  if (!plane_of_context(dst, &d) || !plane_of_context(src, &s)) return 0;
  if (mask && !plane_of_image(mask, &m)) return 0;
  Region clip;
  context_clip(dst, &clip);
  Blit b;
  b.src = &s;
  b.dst = &d;
  b.mask = mask ? &m : nullptr;
  b.src_rect = sane(*src_rect);
  if (dst_rect) b.dst_rect = sane(*dst_rect);
  b.corners = corners;
  b.mode = mode_or_copy(mode);
  b.colors = colors_or_default(colors);
  b.clip = clip.get();
  return blit(b);
}

}  // namespace

// The upright form: the source rectangle is stretched to fit the destination rectangle.
QN_EXPORT int32_t ordinal_1616(ImHandle dst, const ImRect* dst_rect, ImHandle src, const ImRect* src_rect,
                               ImHandle mask, int32_t* /*pair*/, const ImModeBlock* mode,
                               const ImColorBlock* colors, int32_t /*reserved*/) {
  if (!dst_rect) return 0;
  return blit_contexts(dst, dst_rect, nullptr, src, src_rect, mask, mode, colors);
}

#ifndef QNIML_WITHOUT_QUAD
// The free form: the corners run (0,0), (1,0), (1,1), (0,1) of the source rectangle, as x and y
// pairs.
QN_EXPORT int32_t ordinal_1634(ImHandle dst, const double* corners, ImHandle src, const ImRect* src_rect,
                               ImHandle mask, int32_t* /*pair*/, const ImModeBlock* mode,
                               const ImColorBlock* colors, int32_t /*reserved1*/, int32_t /*reserved2*/) {
  if (!corners) return 0;
  return blit_contexts(dst, nullptr, corners, src, src_rect, mask, mode, colors);
}
#endif

// The general form, where each surface is given by a descriptor and a GDI region may narrow the
// clip. The destination rectangle is required even with corners, though the corners then decide
// the shape.
QN_EXPORT int32_t ordinal_2044(const ImDescriptor* src, const ImDescriptor* dst, const ImDescriptor* mask,
                               const ImRect* src_rect, const ImRect* dst_rect, const double* corners,
                               const ImModeBlock* mode, const ImColorBlock* colors, uint32_t clip_region,
                               int32_t /*reserved*/) {
  if (!src || !dst || !src_rect || !dst_rect) return 0;
  if (corners && !corners_sound(corners)) return 0;
  ImRect area = sane(*dst_rect);
  if (corners) {
    double x0 = corners[0], x1 = x0, y0 = corners[1], y1 = y0;
    for (int i = 1; i < 4; ++i) {
      x0 = std::min(x0, corners[2 * i]), x1 = std::max(x1, corners[2 * i]);
      y0 = std::min(y0, corners[2 * i + 1]), y1 = std::max(y1, corners[2 * i + 1]);
    }
    // ImRect runs top, left, bottom, right, so y values come first. For a device context this box
    // decides which pixels are copied and later flushed, and so has to enclose the shape.
    area = {int32_t(std::floor(y0)), int32_t(std::floor(x0)), int32_t(std::ceil(y1)), int32_t(std::ceil(x1))};
  }
  Plane s, d, m;
  const ImRect src_area = sane(*src_rect);
  if (!plane_of_descriptor(src, &src_area, &s) || !plane_of_descriptor(dst, &area, &d)) return 0;
  if (mask && !plane_of_descriptor(mask, &src_area, &m)) return 0;
  Region clip;
  if (dst->words[0] == IM_DESC_CONTEXT) context_clip(static_cast<ImHandle>(dst->words[2]), &clip);
  if (clip_region) {
    const win::HRGN rgn(clip_region);
    // The first call, without a buffer, only asks for the size in bytes.
    const win::DWORD size = win::GetRegionData(rgn, 0, nullptr);
    if (size < sizeof(win::RGNDATAHEADER)) return 0;
    std::vector<uint8_t> data(size);
    if (win::GetRegionData(rgn, size, data.data()) == 0) return 0;
    win::RGNDATAHEADER head;
    std::memcpy(&head, data.data(), sizeof head);
    // Trusts the header's count only as far as the returned bytes can hold that many rectangles.
    const size_t n = std::min<size_t>(head.nCount, (size - sizeof head) / sizeof(win::RECT));
    std::vector<pixman_box32_t> boxes(n);
    for (size_t i = 0; i < n; ++i) {
      win::RECT r;
      std::memcpy(&r, data.data() + sizeof head + i * sizeof r, sizeof r);
      boxes[i] = {r.left, r.top, r.right, r.bottom};
    }
    pixman_region32_t from;
    pixman_region32_init_rects(&from, boxes.data(), int(n));
    // With a context clip already in place, drawing is limited to the overlap of both. An empty
    // GDI region still sets the clip and so blocks all drawing.
    if (clip.set) {
      pixman_region32_intersect(&clip.r, &clip.r, &from);
    } else {
      pixman_region32_copy(&clip.r, &from);
      clip.set = true;
    }
    pixman_region32_fini(&from);
  }
  Blit b;
  b.src = &s;
  b.dst = &d;
  b.mask = mask ? &m : nullptr;
  b.src_rect = sane(*src_rect);
  b.dst_rect = sane(*dst_rect);
  b.corners = corners;
  b.mode = mode_or_copy(mode);
  b.colors = colors_or_default(colors);
  b.clip = clip.get();
  const int32_t r = blit(b);
  // The plane must be flushed before it is destroyed at the end of the function. After a refused
  // blit it is not dirty and nothing is copied.
  plane_flush(&d);
  return r;
}
