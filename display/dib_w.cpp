// BitmapBlocks on device contexts: drawing, palettes, device bitmaps and
// monochrome bitmaps (one row taller than their image), cursor planes.
#include "display/dib_w.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "display/dibrle.h"
#include "frame/mem32_w.h"
#include "frame/version.h"
#include "win/user.h"

namespace {

// Carries BitmapBlocks to and from GDI. Functions that read an image from a block handle check it
// with dib_block_is_sound and lock it before using its header, while those given a header leave
// that check to their caller. Conversions from device bitmaps build a new block that the caller
// owns. ScreenDc and MemoryDc give their contexts back at the end of their scope, which also frees
// the selected bitmap for reading or deletion. Monochrome bitmaps made here carry an added row,
// which dib_from_bitmap leaves out when given DIB_DROP_LAST_ROW.
const win::BITMAPINFO* info_of(const DibHeader* h) {
  return reinterpret_cast<const win::BITMAPINFO*>(h);
}

// INT32_MIN has no positive counterpart. dib_block_is_sound refuses that height, so only a header
// from an unchecked source could bring it here.
int32_t abs_height(const DibHeader* h) {
  return h->height < 0 ? -h->height : h->height;
}

// A screen context for the conversions; released by the caller.
struct ScreenDc {
  win::HDC dc = win::GetDC(win::HWND());
  // The context is released by this destructor, so it lasts exactly as long as the object's scope.
  ~ScreenDc() {
    if (dc) win::ReleaseDC(win::HWND(), dc);
  }
};

// A memory context holding a bitmap for the length of a block.
struct MemoryDc {
  win::HDC dc;
  win::HGDIOBJ old;
  // The bitmap must not be selected into another context at this time, since GDI lets a bitmap be
  // in one memory context only. If no context can be made, dc stays null and old is left unset.
  explicit MemoryDc(win::HBITMAP bm) : dc(win::CreateCompatibleDC(win::HDC())) {
    if (dc) old = win::SelectObject(dc, bm);
  }
  ~MemoryDc() {
    if (!dc) return;
    // The earlier bitmap goes back in first, so that the caller's bitmap is no longer selected and
    // can be read with GetDIBits or deleted.
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
  }
};

}  // namespace

// Returns 1 when rows were drawn, and also when nothing was drawn but dst lies wholly outside the
// clipping region, where there was nothing to show. 0 therefore means that a visible area stayed
// unpainted, or that the header or bits are null.
int dib_draw_bits(win::HDC dc, const DibHeader* h, const void* bits, const win::RECT* src,
                  const win::RECT* dst, uint32_t rop) {
  if (!bits || !h) return 0;
  int32_t height = abs_height(h);
  int32_t sw = src->right - src->left, sh = src->bottom - src->top;
  if (sw > h->width - src->left) sw = h->width - src->left;
  // Only the source is clipped to the image; dst keeps its size. The start row then depends on the
  // storage order: with height 100 and source rows 10 to 30, sh is 20, and a bottom-up image
  // starts at 100 - 10 - 20 = 70, a top-down one at 10.
  if (sh > height - src->top) sh = height - src->top;
  // Rows of a bottom-up bitmap are counted from its bottom row.
  int32_t sy = h->height > 0 ? height - src->top - sh : src->top;
  int lines = 0;
  if (sw > 0 && sh > 0)
    lines = win::StretchDIBits(dc, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top,
                               src->left, sy, sw, sh, bits, info_of(h), win::DIB_RGB_COLORS, rop);
  if (lines > 0) return 1;
  return win::RectVisible(dc, dst) ? 0 : 1;
}

int dib_draw(win::HDC dc, win::HGLOBAL block, const win::RECT* src, const win::RECT* dst, uint32_t rop) {
  if (!dib_block_is_sound(block)) return 0;
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  int r = dib_draw_bits(dc, h, dib_bits(h), src, dst, rop);
  mem_unlock(block);
  return r;
}

// The map needs room for dib_num_colors entries, up to 256. Images above 8 bits have no entries,
// so their map is left untouched, as it is when the header or palette is null.
void dib_palette_index_map(const DibHeader* h, uint8_t* map, win::HPALETTE palette) {
  if (!h || !palette) return;
  const auto* q = reinterpret_cast<const DibQuad*>(reinterpret_cast<const uint8_t*>(h) + h->size);
  uint32_t n = dib_num_colors(h);
  for (uint32_t i = 0; i < n; ++i)
    map[i] = static_cast<uint8_t>(win::GetNearestPaletteIndex(
        palette, q[i].red | q[i].green << 8 | static_cast<uint32_t>(q[i].blue) << 16));
}

// Gives a null palette for depths above 8 bits, which have no colour table. The caller deletes the
// palette it gets.
win::HPALETTE dib_create_palette(const DibHeader* h) {
  uint32_t n = dib_num_colors(h);
  if (n == 0) return win::HPALETTE();
  const auto* q = reinterpret_cast<const DibQuad*>(reinterpret_cast<const uint8_t*>(h) + h->size);
  win::HGLOBAL block = dib_logpalette_from_quads(q, n);
  if (!block) return win::HPALETTE();
  win::HPALETTE p = win::CreatePalette(static_cast<const win::LOGPALETTE*>(mem_lock(block)));
  mem_unlock(block);
  // CreatePalette builds its own object, so the logical palette is needed only for the call.
  mem_free(block);
  return p;
}

// Asks GDI twice: first for the header, to learn the image size, then for the rows once the block
// has grown to hold them. Only depths 1, 4, 8 and 24 come out; a 16-bit bitmap converted at its
// own depth becomes 24-bit, and a depth of 5 becomes 8. The caller owns the block, and null means
// failure.
win::HGLOBAL dib_from_bitmap(win::HBITMAP bitmap, uint32_t flags, int bits, win::HPALETTE palette) {
  if (!bitmap) return nullptr;
  win::BITMAP bm{};
  if (!win::GetObjectA(bitmap, sizeof bm, &bm)) return nullptr;
  int32_t height = bm.bmHeight;
  if (flags & DIB_DROP_LAST_ROW) --height;
  if (height <= 0 || bm.bmWidth <= 0) return nullptr;
  int depth = bits ? bits : bm.bmPlanes * bm.bmBitsPixel;
  uint32_t colors;
  if (depth < 2) {
    depth = 1, colors = 2;
  } else if (depth < 5) {
    depth = 4, colors = 16;
  } else if (depth < 9) {
    depth = 8, colors = 256;
  } else {
    depth = 24, colors = 0;
  }
  DibHeader h{};
  h.size = 40;
  h.width = bm.bmWidth;
  h.height = height;
  h.planes = 1;
  h.bit_count = static_cast<uint16_t>(depth);
  h.colors_used = h.colors_important = colors;
  // An 8-bit result needs 40 + 4 * 256 = 1064 bytes before its first row.
  uint32_t head = 40 + 4 * colors;
  win::HGLOBAL block = mem_alloc(head, MEM_MOVABLE_ZERO);
  if (!block) return nullptr;
  ScreenDc screen;
  if (!screen.dc) {
    mem_free(block);
    return nullptr;
  }
  // For palette-based bitmaps, GetDIBits takes the colours from the palette selected in the
  // context, so the palette must be selected and realized before either call.
  win::HPALETTE old = win::SelectPalette(
      screen.dc,
      palette ? palette : win::handle_from<win::HPALETTE>(win::GetStockObject(win::DEFAULT_PALETTE).v),
      win::FALSE);
  win::RealizePalette(screen.dc);
  auto* ph = static_cast<DibHeader*>(mem_lock(block));
  *ph = h;
  // With no buffer for the rows, GetDIBits fills in the header instead of copying pixels.
  int ok = win::GetDIBits(screen.dc, bitmap, 0, static_cast<win::UINT>(height), nullptr,
                          reinterpret_cast<win::BITMAPINFO*>(ph), win::DIB_RGB_COLORS);
  uint32_t image = ph->image_size ? ph->image_size : dib_image_size(ph);
  mem_unlock(block);
  // If growing fails, block still names the first allocation, which is freed below. If it
  // succeeds, the old handle must no longer be used.
  win::HGLOBAL grown =
      ok ? mem_realloc(block, static_cast<int64_t>(head) + image, MEM_MOVABLE_ZERO) : nullptr;
  if (grown) {
    block = grown;
    ph = static_cast<DibHeader*>(mem_lock(block));
    ok = win::GetDIBits(screen.dc, bitmap, 0, static_cast<win::UINT>(height),
                        reinterpret_cast<uint8_t*>(ph) + head, reinterpret_cast<win::BITMAPINFO*>(ph),
                        win::DIB_RGB_COLORS);
    if (ph->image_size == 0) ph->image_size = image;
    // GetDIBits may have written its own counts. These are set again to agree with the table size
    // that head was computed from.
    ph->colors_used = ph->colors_important = colors;
    mem_unlock(block);
  }
  win::SelectPalette(screen.dc, old, win::FALSE);
  if (!grown || !ok) {
    mem_free(block);
    return nullptr;
  }
  // The drawing layer hands out uncompressed rows; the run-length form asked
  // for is made here.
  if ((flags & 0x7FFF) && (depth == 4 || depth == 8)) block = dib_pack_rle(block);
  return block;
}

win::HGLOBAL dib_from_dc_bitmap(win::HDC memory_dc) {
  if (!memory_dc) return nullptr;
  win::HBITMAP temp = win::CreateBitmap(1, 1, 1, 1, nullptr);
  if (!temp) return nullptr;
  win::HBITMAP bitmap = win::handle_from<win::HBITMAP>(win::SelectObject(memory_dc, temp).v);
  win::HGLOBAL block = nullptr;
  win::BITMAP bm{};
  if (bitmap && win::GetObjectA(bitmap, sizeof bm, &bm)) {
    DibHeader h{};
    h.size = 40;
    h.width = bm.bmWidth;
    h.height = bm.bmHeight;
    h.planes = 1;
    h.bit_count = static_cast<uint16_t>(bm.bmPlanes * bm.bmBitsPixel);
    // colors_used is still 0 when dib_num_colors reads it, so the count is the full one for the
    // depth: 256 for 8 bits, 0 for 24.
    h.colors_used = h.colors_important = dib_num_colors(&h);
    uint32_t head = 40 + dib_color_table_size(&h);
    uint32_t image = dib_image_size(&h);
    block = mem_alloc(head + image, MEM_MOVABLE_ZERO);
    if (block) {
      auto* ph = static_cast<DibHeader*>(mem_lock(block));
      *ph = h;
      int lines = win::GetDIBits(memory_dc, bitmap, 0, static_cast<win::UINT>(bm.bmHeight),
                                 reinterpret_cast<uint8_t*>(ph) + head,
                                 reinterpret_cast<win::BITMAPINFO*>(ph), win::DIB_RGB_COLORS);
      ph->colors_used = ph->colors_important = h.colors_used;
      if (ph->image_size == 0) ph->image_size = image;
      mem_unlock(block);
      if (lines <= 0) {
        mem_free(block);
        block = nullptr;
      }
    }
  }
  win::SelectObject(memory_dc, bitmap);
  // The temporary bitmap can be deleted only now that memory_dc no longer holds it.
  win::DeleteObject(temp);
  return block;
}

// Without a palette it makes one from the colour table, so images above 8 bits, which have none,
// need a palette from the caller or the result is null. The offset x, y moves the image within a
// bitmap of the image's own size, so parts pushed past an edge are lost.
win::HBITMAP dib_to_ddb(const DibHeader* h, int32_t x, int32_t y, win::HPALETTE palette) {
  if (!h) return win::HBITMAP();
  win::HPALETTE made = palette ? win::HPALETTE() : dib_create_palette(h);
  win::HPALETTE use = palette ? palette : made;
  if (!use) return win::HBITMAP();
  int32_t height = abs_height(h);
  win::HBITMAP bm;
  {
    ScreenDc screen;
    // The bitmap is made compatible with the screen, because a fresh memory context holds a
    // monochrome bitmap and would yield a monochrome result.
    bm = screen.dc ? win::CreateCompatibleBitmap(screen.dc, h->width, height) : win::HBITMAP();
  }
  if (bm) {
    MemoryDc mem(bm);
    if (mem.dc) {
      win::HPALETTE old = win::SelectPalette(mem.dc, use, win::FALSE);
      win::RealizePalette(mem.dc);
      const uint8_t* bits = reinterpret_cast<const uint8_t*>(h) + h->size + 4 * dib_num_colors(h);
      win::StretchDIBits(mem.dc, x, y, h->width, height, 0, 0, h->width, height, bits, info_of(h),
                         win::DIB_RGB_COLORS, win::SRCCOPY);
      win::SelectPalette(mem.dc, old, win::FALSE);
    }
  }
  // Only the palette made here is deleted, after it has been deselected; one passed in stays the
  // caller's.
  if (made) win::DeleteObject(made);
  return bm;
}

// Goes through a screen-compatible bitmap and lets BitBlt reduce it to one bit. With invert the
// result is the opposite: white becomes black and everything else white.
win::HBITMAP dib_mono_from_bits(const DibHeader* h, const void* bits, int invert) {
  if (!h || !bits) return win::HBITMAP();
  int32_t height = abs_height(h);
  ScreenDc screen;
  if (!screen.dc) return win::HBITMAP();
  win::HBITMAP colour = win::CreateDIBitmap(screen.dc, reinterpret_cast<const win::BITMAPINFOHEADER*>(h),
                                            win::CBM_INIT, bits, info_of(h), win::DIB_RGB_COLORS);
  if (!colour) return win::HBITMAP();
  win::HBITMAP mono = win::CreateBitmap(h->width, height + 1, 1, 1, nullptr);
  if (mono) {
    MemoryDc src(colour), dst(mono);
    if (src.dc && dst.dc) {
      win::SetTextColor(src.dc, 0x02000000);
      // When a colour bitmap is copied to a monochrome one, pixels of the source context's
      // background colour become white and all others black. The high byte 2 marks the colour as
      // palette-relative.
      win::SetBkColor(src.dc, 0x02FFFFFF);
      win::BitBlt(dst.dc, 0, 0, h->width, height, src.dc, 0, 0, invert ? win::NOTSRCCOPY : win::SRCCOPY);
    } else {
      win::DeleteObject(mono);
      mono = win::HBITMAP();
    }
  }
  win::DeleteObject(colour);
  return mono;
}

win::HBITMAP dib_to_mono_bitmap(win::HGLOBAL block, int invert) {
  if (!dib_block_is_sound(block)) return win::HBITMAP();
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  win::HBITMAP bm = dib_mono_from_bits(h, dib_bits(h), invert);
  mem_unlock(block);
  return bm;
}

// Width and height are set even on failure, while both planes are then null. On success the caller
// owns both blocks.
int dib_cursor_planes(win::HGLOBAL block, win::HGLOBAL* and_plane, win::HGLOBAL* xor_plane, int* width,
                      int* height) {
  *and_plane = *xor_plane = nullptr;
  int cw = win::GetSystemMetrics(win::SM_CXCURSOR), ch = win::GetSystemMetrics(win::SM_CYCURSOR);
  *width = cw;
  *height = ch;
  if (!dib_block_is_sound(block) || cw <= 0 || ch <= 0) return 0;
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  int32_t iw = h->width, ih = abs_height(h);
  // Unlocked here because dib_to_mono_bitmap takes the handle and does its own locking.
  mem_unlock(block);
  if (iw > cw || ih > ch) return 0;
  win::HBITMAP image = dib_to_mono_bitmap(block, 0);
  win::HBITMAP xor_bm = win::CreateBitmap(cw, ch, 1, 1, nullptr);
  win::HBITMAP and_bm = win::CreateBitmap(cw, ch, 1, 1, nullptr);
  int ok = image && xor_bm && and_bm;
  // GetBitmapBits pads monochrome rows to 16 bits: a cursor 32 by 32 needs 2 words, or 4 bytes, a
  // row and 128 bytes a plane.
  uint32_t plane = static_cast<uint32_t>(((cw + 15) / 16) * 2 * ch);
  if (ok) {
    MemoryDc from(image), x(xor_bm), a(and_bm);
    // The two planes work together. Over the image AND is 0, so the XOR bit alone decides between
    // black and white. Beside it AND is 1 and XOR 0, which leaves the screen as it was.
    win::PatBlt(x.dc, 0, 0, cw, ch, win::BLACKNESS);
    win::BitBlt(x.dc, 0, 0, iw, ih, from.dc, 0, 0, win::SRCCOPY);
    win::PatBlt(a.dc, 0, 0, cw, ch, win::WHITENESS);
    win::PatBlt(a.dc, 0, 0, iw, ih, win::BLACKNESS);
  }
  if (ok) {
    *xor_plane = mem_alloc(plane, MEM_MOVABLE_ZERO);
    *and_plane = mem_alloc(plane, MEM_MOVABLE_ZERO);
    ok = *xor_plane && *and_plane;
  }
  if (ok) {
    win::GetBitmapBits(xor_bm, static_cast<win::LONG>(plane), mem_lock(*xor_plane));
    win::GetBitmapBits(and_bm, static_cast<win::LONG>(plane), mem_lock(*and_plane));
    mem_unlock(*xor_plane);
    mem_unlock(*and_plane);
  } else {
    mem_free(*xor_plane);
    mem_free(*and_plane);
    *and_plane = *xor_plane = nullptr;
  }
  for (win::HBITMAP b : {image, xor_bm, and_bm})
    if (b) win::DeleteObject(b);
  return ok ? 1 : 0;
}

win::HCURSOR dib_to_cursor(win::HGLOBAL block) {
  win::HGLOBAL and_plane, xor_plane;
  int w = 0, h = 0;
  if (!dib_cursor_planes(block, &and_plane, &xor_plane, &w, &h)) return win::HCURSOR();
  // The planes stay locked for the call only; CreateCursor makes its own copy, so both blocks can
  // be freed after it.
  win::HCURSOR c = win::CreateCursor(win::HINSTANCE(), 0, 0, w, h, mem_lock(and_plane), mem_lock(xor_plane));
  mem_unlock(and_plane);
  mem_unlock(xor_plane);
  mem_free(and_plane);
  mem_free(xor_plane);
  return c;
}

int dib_rle_driver_test() {
  // Cleared first, so that each early return below leaves the driver's decoding marked as
  // unusable.
  g_dib_driver_rle = 0;
  // The data takes 256 runs of 2 bytes plus 16 row ends of 2 bytes, 544 in all, after a 1024-byte
  // colour table.
  std::vector<uint8_t> dib(40 + 1024 + 544, 0);
  DibHeader h{40, 16, 16, 1, 8, DIB_RLE8, 544, 0, 0, 256, 256};
  std::memcpy(dib.data(), &h, 40);
  for (int i = 0; i < 256; ++i) dib_rgb_to_quad((i & 1) ? 0xFFFFFF : 0x000000, dib.data() + 40 + 4 * i);
  uint8_t* data = dib.data() + 40 + 1024;
  size_t at = 0;
  for (int v = 0; v < 256; ++v) {
    // Each pixel is a run of length 1 whose value is its colour index. Even indices are black and
    // odd ones white, so every row reads 01010101 01010101, two bytes of 0x55, whichever way up
    // the rows are stored.
    data[at++] = 1;
    data[at++] = static_cast<uint8_t>(v);
    if (v % 16 == 15) {
      data[at++] = 0;
      data[at++] = 0;
    }
  }
  data[at - 1] = 1;  // the last end of line ends the bitmap
  win::HBITMAP mono = win::CreateBitmap(16, 16, 1, 1, nullptr);
  if (!mono) return 0;
  uint8_t rows[32] = {};
  int lines = 0;
  {
    ScreenDc screen;
    if (screen.dc)
      lines = win::SetDIBits(screen.dc, mono, 0, 16, data,
                             reinterpret_cast<const win::BITMAPINFO*>(dib.data()), win::DIB_RGB_COLORS);
  }
  bool ok = lines > 0 && win::GetBitmapBits(mono, sizeof rows, rows) == sizeof rows;
  win::DeleteObject(mono);
  if (!ok) return 0;
  for (uint8_t b : rows)
    if (b != 0x55) return 0;
  // On the NT line the flag stays 0 although the test passed and 1 is returned, so the return
  // value and the flag answer different questions.
  g_dib_driver_rle = ut_is_windows_nt() ? 0 : 1;
  return 1;
}
