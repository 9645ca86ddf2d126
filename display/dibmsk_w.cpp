// Masks: key pixels found by colour-table entry or by pixel, mattes flood
// filled from the border on a screen-compatible surface, and reduced masks.
#include "display/dibmsk_w.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "display/dib_w.h"
#include "display/dibrle.h"
#include "frame/mem32_w.h"
#include "win/user.h"

namespace {

// Builds 1-bit masks that separate an image's key colour from the rest. dib_key_mono makes a
// monochrome bitmap with key pixels black, and both mask kinds start from it: the colour mask
// takes every key pixel, the matte only those connected to the image's border. The results become
// new blocks for the caller, with their colour table exchanged when the polarity asks for it.
// dib_reduce_mask then halves a finished mask where its size allows and packs it. Apart from the
// bitmap and block makers, the functions return kOk or kFailed, and kOk can come with a null mask.
constexpr int kOk = 0;
constexpr int kFailed = 8;

// The high byte of the COLORREF is ignored, so a palette-relative key matches the same entries as
// a plain one.
bool same_rgb(const DibQuad& q, win::COLORREF c) {
  return q.red == (c & 0xFF) && q.green == ((c >> 8) & 0xFF) && q.blue == ((c >> 16) & 0xFF);
}

// The colour of pixel x of a stored row of a 16-, 24- or 32-bit image.
win::COLORREF pixel_rgb(const uint8_t* row, int32_t x, int bits) {
  // Pixels of 24 and 32 bits are stored blue first. The result has red in the low byte and a clear
  // high byte, ready to compare with a masked key.
  if (bits == 24) return row[3 * x + 2] | row[3 * x + 1] << 8 | static_cast<uint32_t>(row[3 * x]) << 16;
  if (bits == 32) return row[4 * x + 2] | row[4 * x + 1] << 8 | static_cast<uint32_t>(row[4 * x]) << 16;
  // Sixteen-bit pixels are read low byte first as five bits each of red, green and blue from bit
  // 14 down. A red field of 16 widens to 128 | 4 = 132, and 31 to 255.
  uint16_t v = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
  uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  // Widened to 8 bits: red and green repeat their top bits, blue its low ones.
  r = (r << 3) | (r >> 2);
  g = (g << 3) | (g >> 2);
  b = (b << 3) | (b & 7);
  return r | g << 8 | b << 16;
}

// Turns the mask over through its colour table alone: black entries become white and all others
// black. The bits stay as they are, so this costs the same for a mask of any size.
void exchange_entries(win::HGLOBAL mask) {
  auto* h = static_cast<DibHeader*>(mem_lock(mask));
  auto* q = reinterpret_cast<DibQuad*>(reinterpret_cast<uint8_t*>(h) + h->size);
  for (uint32_t i = 0; i < dib_num_colors(h); ++i) {
    bool black = q[i].red == 0 && q[i].green == 0 && q[i].blue == 0;
    uint8_t v = black ? 0xFF : 0x00;
    q[i] = DibQuad{v, v, v, 0};
  }
  mem_unlock(mask);
}

struct MemoryDc {
  win::HDC dc;
  win::HGDIOBJ old;
  explicit MemoryDc(win::HBITMAP bm) : dc(win::CreateCompatibleDC(win::HDC())) {
    if (dc) old = win::SelectObject(dc, bm);
  }
  ~MemoryDc() {
    if (!dc) return;
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
  }
};

}  // namespace

// For images with a colour table, the table itself is rewritten for a moment and GDI does the
// conversion, so the header must be writable and not in use elsewhere meanwhile. Deeper images are
// compared pixel by pixel. The caller deletes the bitmap, which has the added row of
// dib_mono_from_bits.
win::HBITMAP dib_key_mono(DibHeader* h, const void* bits, win::COLORREF key) {
  if (!h || !bits) return win::HBITMAP();
  if (h->bit_count <= 8) {
    auto* q = reinterpret_cast<DibQuad*>(reinterpret_cast<uint8_t*>(h) + h->size);
    uint32_t n = dib_num_colors(h);
    std::vector<DibQuad> saved(q, q + n);
    for (uint32_t i = 0; i < n; ++i) {
      // Each entry equal to the key turns black, so a key colour that occurs twice in the table is
      // found under both indices.
      uint8_t v = same_rgb(saved[i], key) ? 0x00 : 0xFF;
      q[i] = DibQuad{v, v, v, 0};
    }
    win::HBITMAP mono = dib_mono_from_bits(h, bits, 0);
    // Puts the caller's colours back whether or not the conversion worked; without this the image
    // would stay black and white.
    std::memcpy(q, saved.data(), 4 * n);
    return mono;
  }
  if (h->bit_count != 16 && h->bit_count != 24 && h->bit_count != 32) return win::HBITMAP();
  int32_t width = h->width, height = h->height < 0 ? -h->height : h->height;
  uint32_t in_stride = dib_row_bytes(width, h->bit_count);
  uint32_t out_stride = dib_row_bytes(width, 1);
  // A bottom-up 1-bit image, black for key pixels, white elsewhere.
  std::vector<uint8_t> temp(40 + 8 + static_cast<size_t>(out_stride) * height, 0);
  DibHeader th{40, width, height, 1, 1, DIB_RGB, 0, 0, 0, 2, 2};
  std::memcpy(temp.data(), &th, 40);
  const DibQuad table[2] = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
  std::memcpy(temp.data() + 40, table, 8);
  uint8_t* out = temp.data() + 48;
  // Pixel values have a clear high byte, so a key with flags there would otherwise match nothing.
  key &= 0xFFFFFF;
  for (int32_t y = 0; y < height; ++y) {
    // Stored rows of a top-down image run the other way.
    const uint8_t* row = static_cast<const uint8_t*>(bits) +
                         static_cast<size_t>(in_stride) * (h->height < 0 ? height - 1 - y : y);
    uint8_t* to = out + static_cast<size_t>(out_stride) * y;
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Key pixels stay 0 from
    // the zeroed buffer.
    for (int32_t x = 0; x < width; ++x)
      if (pixel_rgb(row, x, h->bit_count) != key) to[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  auto* tp = reinterpret_cast<DibHeader*>(temp.data());
  return dib_mono_from_bits(tp, out, 0);
}

// On failure *mask is left as it was, whereas the matte functions clear it first. On success the
// caller owns the new block.
int dib_color_mask_bits(DibHeader* h, const void* bits, win::HGLOBAL* mask, win::COLORREF key,
                        win::COLORREF polarity) {
  win::HBITMAP m = dib_key_mono(h, bits, key);
  if (!m) return kFailed;
  win::HGLOBAL block = dib_from_bitmap(m, DIB_DROP_LAST_ROW, 1, win::HPALETTE());
  win::DeleteObject(m);
  if (!block) return kFailed;
  // The table still has key pixels black here, which is the form for white polarity.
  if ((polarity & 0xFFFFFF) != DIB_MASK_POLARITY_WHITE) exchange_entries(block);
  *mask = block;
  return kOk;
}

int dib_color_mask(win::HGLOBAL block, win::HGLOBAL* mask, win::COLORREF key, win::COLORREF polarity) {
  if (!dib_block_is_sound(block)) return kFailed;
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  int r = dib_color_mask_bits(h, dib_bits(h), mask, key, polarity);
  mem_unlock(block);
  return r;
}

// Accepts only uncompressed 8-bit images and returns null for others. A zero byte becomes black
// and any other byte white, without a look at the source's colour table.
win::HGLOBAL dib_bytes_to_mono(win::HGLOBAL block) {
  if (!dib_block_is_sound(block)) return nullptr;
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  win::HGLOBAL out = nullptr;
  if (h->bit_count == 8 && h->compression == DIB_RGB) {
    int32_t width = h->width, height = h->height < 0 ? -h->height : h->height;
    uint32_t in_stride = dib_row_bytes(width, 8), out_stride = dib_row_bytes(width, 1);
    out = mem_alloc(48 + out_stride * static_cast<uint32_t>(height), MEM_MOVABLE_ZERO);
    if (out) {
      auto* p = static_cast<uint8_t*>(mem_lock(out));
      // The height keeps its sign, so rows are copied in stored order and need no turning.
      DibHeader oh{40, width, h->height, 1, 1, DIB_RGB, out_stride * static_cast<uint32_t>(height),
                   0,  0,     2,         2};
      std::memcpy(p, &oh, 40);
      const DibQuad table[2] = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
      std::memcpy(p + 40, table, 8);
      const uint8_t* in = dib_bits(h);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          if (in[static_cast<size_t>(y) * in_stride + x])
            p[48 + static_cast<size_t>(y) * out_stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
      mem_unlock(out);
    }
  }
  mem_unlock(block);
  return out;
}

// Copies the key bitmap to a colour surface with key pixels green, then floods green areas black
// from the four borders. Key pixels enclosed by the image are not reached and stay green, so a
// hole in a ring is not cut out.
int dib_matte_mask_bits(DibHeader* h, const void* bits, win::HGLOBAL* mask, win::COLORREF key,
                        win::COLORREF polarity) {
  *mask = nullptr;
  win::HBITMAP m = dib_key_mono(h, bits, key);
  if (!m) return kFailed;
  int32_t w = h->width, hh = h->height < 0 ? -h->height : h->height;
  win::HDC screen = win::GetDC(win::HWND());
  win::HBITMAP work = screen ? win::CreateCompatibleBitmap(screen, w + 3, hh + 1) : win::HBITMAP();
  win::HBITMAP result = screen ? win::CreateCompatibleBitmap(screen, w, hh + 1) : win::HBITMAP();
  // The screen may not show pure green exactly. GetPixel returns what was stored, so the
  // comparison needs the nearest colour the screen has.
  win::COLORREF green = screen ? win::GetNearestColor(screen, 0x00FF00) : 0x00FF00;
  if (screen) win::ReleaseDC(win::HWND(), screen);
  int r = kFailed;
  bool started = false;
  if (work && result) {
    MemoryDc wd(work), md(m);
    if (wd.dc && md.dc) {
      // When a monochrome bitmap is copied to a colour one, black takes the destination's text
      // colour and white its background colour, so both must be set before the copy.
      win::SetTextColor(wd.dc, green);
      win::SetBkColor(wd.dc, 0xFFFFFF);
      // The black column at x = w is a wall: the flood can't run into the unused columns to the
      // right of the image.
      win::PatBlt(wd.dc, w, 0, 1, hh + 1, win::BLACKNESS);
      win::PatBlt(wd.dc, w + 1, 0, 1, hh + 1, win::WHITENESS);
      win::BitBlt(wd.dc, 0, 0, w, hh, md.dc, 0, 0, win::SRCCOPY);
      win::HBRUSH black = win::CreateSolidBrush(0);
      win::HGDIOBJ old_brush = win::SelectObject(wd.dc, black);
      auto fill = [&](int32_t x, int32_t y) {
        // A pixel already flooded is no longer green, so each connected area is filled once
        // however many border pixels it touches.
        if (win::GetPixel(wd.dc, x, y) != green) return false;
        win::ExtFloodFill(wd.dc, x, y, green, win::FLOODFILLSURFACE);
        started = true;
        return true;
      };
      for (int32_t x = 0; x < w; ++x) fill(x, 0);
      for (int32_t y = 0; y < hh; ++y)
        if (fill(w - 1, y)) win::SetPixel(wd.dc, w - 1, y, 0);
      for (int32_t x = 0; x < w; ++x) fill(x, hh - 1);
      for (int32_t y = 0; y < hh; ++y) fill(0, y);
      win::SelectObject(wd.dc, old_brush);
      win::DeleteObject(black);
      // No key pixel touches the border, so there is nothing to cut away: the result is kOk with
      // *mask still null, and callers must allow for that.
      if (!started) {
        r = kOk;
      } else {
        MemoryDc rd(result);
        if (rd.dc) {
          win::BitBlt(rd.dc, 0, 0, w, hh, wd.dc, 0, 0, win::SRCCOPY);
        }
      }
    }
  }
  // By now the memory contexts are gone, so result is deselected as GetDIBits requires.
  if (started) {
    win::HGLOBAL bytes = dib_from_bitmap(result, DIB_DROP_LAST_ROW, 8, win::HPALETTE());
    if (bytes) {
      win::HGLOBAL mono = dib_bytes_to_mono(bytes);
      mem_free(bytes);
      if (mono) {
        if ((polarity & 0xFFFFFF) != DIB_MASK_POLARITY_WHITE) exchange_entries(mono);
        *mask = mono;
        r = kOk;
      }
    }
  }
  for (win::HBITMAP b : {m, work, result})
    if (b) win::DeleteObject(b);
  return r;
}

int dib_matte_mask(win::HGLOBAL block, win::HGLOBAL* mask, win::COLORREF key, win::COLORREF polarity) {
  *mask = nullptr;
  if (!dib_block_is_sound(block)) return kFailed;
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  int r = dib_matte_mask_bits(h, dib_bits(h), mask, key, polarity);
  mem_unlock(block);
  return r;
}

// Halves each side unless that leaves one under 8: 100 by 60 becomes 50 by 30, while 15 by 40
// would give 7 and keeps its size. A null mask gives kOk with *packed null and *out unwritten.
int dib_reduce_mask(win::HGLOBAL mask, const win::RECT* display, win::HGLOBAL* packed, win::RECT* out) {
  *packed = nullptr;
  if (!mask) return kOk;
  if (!dib_block_is_sound(mask)) return kFailed;
  int32_t w = display->right - display->left, h = display->bottom - display->top;
  int32_t rw = w * 1 / 2, rh = h * 1 / 2;
  if ((rw == w && rh == h) || rw < 8 || rh < 8) {
    // The packing works on a duplicate, so the mask passed in is left alone.
    win::HGLOBAL copy = mem_dup(mask);
    if (!copy) return kFailed;
    *packed = dib_pack_mask(copy);
    *out = win::RECT{0, 0, w, h};
    return kOk;
  }
  // The extra row matches the other monochrome bitmaps and is dropped again by dib_from_bitmap
  // below.
  win::HBITMAP small = win::CreateBitmap(rw, rh + 1, 1, 1, nullptr);
  if (!small) return kFailed;
  int r = kFailed;
  {
    MemoryDc sd(small);
    if (sd.dc) {
      // Where pixels merge, white (opaque) wins.
      win::SetStretchBltMode(sd.dc, win::WHITEONBLACK);
      // Only the size of display counts, not its position; the mask is read from its own top left
      // corner.
      win::RECT src{0, 0, w, h}, dst{0, 0, rw, rh};
      if (dib_draw(sd.dc, mask, &src, &dst, win::SRCCOPY)) r = kOk;
    }
  }
  if (r == kOk) {
    win::HGLOBAL block = dib_from_bitmap(small, DIB_DROP_LAST_ROW, 1, win::HPALETTE());
    if (block) {
      *packed = dib_pack_mask(block);
      *out = win::RECT{0, 0, rw, rh};
    } else {
      r = kFailed;
    }
  }
  win::DeleteObject(small);
  return r;
}
