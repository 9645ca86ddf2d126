// Drawing stored pictures through cached device bitmaps: the display table,
// making a bitmap's device image and mask, blitting a cached entry by mode,
// the whole-picture entry, the budget, and the silhouette walk.
#include "display/pigdisp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/dib.h"
#include "display/gfxdrw_w.h"
#include "frame/cache.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/pending.h"
#include "win/gdi_bitmap.h"
#include "win/user.h"

namespace {

// Draws a stored picture, or prepares it without a device, by walking its items with a table in
// which shapes, text, OLE objects, media and bitmaps have entries of their own. A bitmap is looked
// up in the cache by picture and ordinal; on a miss it may be turned into device bitmaps, cached
// and blitted from there, with the standard drawing as the fallback. Counters, budget and memory
// contexts travel in a DisplayContext that the entries recover from the plain PigContext they
// receive. Ordinal 0 stands for the whole picture and is tried before the record is even loaded. A
// second table draws the same items as inverted silhouettes.
constexpr uint32_t ROP_COPY = 0x00CC0020;
constexpr uint32_t ROP_AND = 0x008800C6;
constexpr uint32_t ROP_OR = 0x00EE0086;
// Black source pixels invert the destination and white ones leave it alone, which gives mode 2
// without a mask.
constexpr uint32_t ROP_NOT_XOR = 0x00990066;
// Black source pixels turn the destination white and white ones leave it alone, as mode 3 needs
// for colour images.
constexpr uint32_t ROP_NOT_SRC_OR = 0x00BB0226;
constexpr uint32_t ROP_XOR = 0x00660046;
constexpr uint32_t WHITE = 0xFFFFFF;
// Room for a 40-byte bitmap header followed by the largest colour table at 4 bytes an entry.
constexpr uint32_t COLOR_TABLE_BLOCK = 40 + 4 * PIG_MAX_COLORS;

// What an entry keeps beside its bitmaps (the cache's 41 bytes): the mode
// and fill colours at recording, the destination in picture coordinates, and
// the picture's origin-rectangle and bounds top-left, so that a
// whole-picture entry lands where the walk would put it.
struct EntryData {
  uint8_t mode;
  uint32_t fill_fg, fill_bg;
  win::RECT dst;
  win::POINT origin, bounds;
};
// The 41 bytes: the mode, then ten 32-bit fields.
constexpr size_t ENTRY_BYTES = 1 + 10 * 4;
static_assert(ENTRY_BYTES <= sizeof(CacheEntry::data));

// Packs the fields one by one because EntryData itself, with the padding after its mode byte,
// would normally take 44 bytes and not 41. The order of the fields must match get_entry.
void put_entry(uint8_t* at, const EntryData& e) {
  const int32_t f[10] = {static_cast<int32_t>(e.fill_fg),
                         static_cast<int32_t>(e.fill_bg),
                         e.dst.left,
                         e.dst.top,
                         e.dst.right,
                         e.dst.bottom,
                         e.origin.x,
                         e.origin.y,
                         e.bounds.x,
                         e.bounds.y};
  at[0] = e.mode;
  std::memcpy(at + 1, f, sizeof f);
}

EntryData get_entry(const uint8_t* at) {
  int32_t f[10];
  // Copied through an array since the fields start at offset 1 and are not aligned in the entry.
  std::memcpy(f, at + 1, sizeof f);
  EntryData e{};
  e.mode = at[0];
  e.fill_fg = static_cast<uint32_t>(f[0]);
  e.fill_bg = static_cast<uint32_t>(f[1]);
  e.dst = win::RECT{f[2], f[3], f[4], f[5]};
  e.origin = win::POINT{f[6], f[7]};
  e.bounds = win::POINT{f[8], f[9]};
  return e;
}

struct DisplayContext {
  PigDrawContext draw;  // first: the standard entries see a drawing context
  uint16_t flags;
  // Bytes still allowed, meaningful only with PIG_DISPLAY_BUDGET set in flags; it goes down as
  // records and device bitmaps are charged.
  int32_t budget;
  RecordId picture;
  uint32_t* media_owner;
  int32_t items;
  // Number of bitmap items met so far. It doubles as the ordinal under which the current one is
  // cached.
  int32_t bitmaps;
  win::HDC image_dc, mask_dc;
  win::POINT origin, bounds;
};

// Depends on the drawing context being the first member here and on its PigContext being first in
// turn; putting a member before either breaks every entry that calls this.
DisplayContext* dctx(PigContext* c) {
  return reinterpret_cast<DisplayContext*>(c);
}

// Filled once by pig_display_tables_build and shared by all draws; the other two begin as copies
// of g_standard.
PigCallbackTable g_standard;
PigCallbackTable g_display;
PigCallbackTable g_silhouette;
bool g_built = false;

// Finds the part of r that may be drawn and answers false when it is empty. A clip callback takes
// precedence over the clip rectangle. With r = (10, 10, 50, 50) and a clip rectangle of (30, 0,
// 100, 40), v becomes (30, 10, 50, 40).
bool visible_part(PigDrawContext* d, const win::RECT& r, win::RECT* v) {
  if (d->clip) return d->clip(&r, d->clip_value, v) != 0;
  *v = r;
  if (d->has_clip_rect) {
    v->left = std::max(r.left, d->clip_rect.left);
    v->top = std::max(r.top, d->clip_rect.top);
    v->right = std::min(r.right, d->clip_rect.right);
    v->bottom = std::min(r.bottom, d->clip_rect.bottom);
  }
  return v->left < v->right && v->top < v->bottom;
}

// Answers the bits per pixel over all planes, so 1 identifies a monochrome bitmap; a null or
// unreadable object gives 0.
int bitmap_bits(win::HGDIOBJ object) {
  win::BITMAP bm{};
  if (!object || win::GetObjectA(object, sizeof bm, &bm) == 0) return 0;
  return bm.bmBitsPixel * bm.bmPlanes;
}

// Blits a cached entry whose bitmaps are selected into the two contexts.
int32_t blit_cached(DisplayContext* x, const CacheEntry& e) {
  // The drawing is done in one or two passes. With a mask, its 1 bits first turn the device white,
  // and ANDing the image then puts its colours there; elsewhere white image pixels leave the
  // device unchanged. Without a mask a single pass is made, with an operation chosen by the
  // recorded mode.
  PigDrawContext* d = &x->draw;
  const EntryData data = get_entry(e.data);
  win::RECT v;
  if (!visible_part(d, data.dst, &v)) return PIG_OK;
  // A clip callback may answer more than was asked, so the result is cut back to the destination.
  // Otherwise the source offsets below could go negative or run past the bitmap.
  v.left = std::max(v.left, data.dst.left);
  v.top = std::max(v.top, data.dst.top);
  v.right = std::min(v.right, data.dst.right);
  v.bottom = std::min(v.bottom, data.dst.bottom);
  if (v.left >= v.right || v.top >= v.bottom) return PIG_OK;
  const int w = v.right - v.left, h = v.bottom - v.top;
  // The bitmaps were already stretched to the destination's size, so the offset into them is a
  // plain difference: a destination starting at 100 and visible from 130 is read from column 30.
  const int sx = v.left - data.dst.left, sy = v.top - data.dst.top;
  const bool mono = bitmap_bits(e.first) == 1;
  win::HDC dev = d->device;
  const win::COLORREF text = win::GetTextColor(dev), back = win::GetBkColor(dev);
  uint32_t rop = ROP_COPY;
  bool image_pass = true;
  if (e.second) {
    // A 1-bit source takes its two colours from the target device, so black and white have to be
    // set for the mask's bits to act as 0 and 1 in the OR.
    win::SetTextColor(dev, 0);
    win::SetBkColor(dev, WHITE);
    win::BitBlt(dev, v.left, v.top, w, h, x->mask_dc, sx, sy, ROP_OR);
    rop = ROP_AND;
    // A 1-bit image in mode 3 only whitens what it does not cover.
    image_pass = !(mono && data.mode == 3);
  } else if (data.mode == 2) {
    rop = ROP_NOT_XOR;
  } else if (data.mode == 3 && !mono) {
    rop = ROP_NOT_SRC_OR;
  }
  if (image_pass) {
    // A 1-bit image has no colours of its own. It gets the fill colours kept in the entry, not
    // those current on the device: 1 bits show fill_fg and 0 bits fill_bg.
    if (mono) {
      // 0 bits take the text colour, 1 bits the background colour.
      win::SetTextColor(dev, data.fill_bg);
      win::SetBkColor(dev, data.fill_fg);
    }
    win::BitBlt(dev, v.left, v.top, w, h, x->image_dc, sx, sy, rop);
  }
  // Later items are drawn on the same device and must not inherit the colours set for this blit.
  win::SetTextColor(dev, text);
  win::SetBkColor(dev, back);
  return PIG_OK;
}

// The cached entry (picture, ordinal) blitted when there is one: 1 when found.
bool blit_if_cached(DisplayContext* x, int16_t ordinal, int32_t* result) {
  // A successful cache_get leaves the entry's bitmaps selected into the two memory contexts, so
  // each hit has to end in cache_restore_selection. Without a device the hit alone counts as
  // success, and on a miss the result is left untouched.
  CacheEntry e{};
  if (!cache_get(static_cast<int32_t>(x->picture), ordinal, x->image_dc, x->mask_dc, &e)) return false;
  *result = x->draw.device ? blit_cached(x, e) : PIG_OK;
  cache_restore_selection(&e, x->image_dc, x->mask_dc);
  return true;
}

// One stretch of bitmap bits into a memory context at (0, 0, w, h).
bool stretch_into(win::HDC dc, int32_t w, int32_t h, const win::RECT& src, int32_t height, const void* bits,
                  const uint8_t* info, uint32_t usage, int mode) {
  // The source rectangle is cut to the bitmap's real size while the destination keeps its full w
  // by h, so a rectangle that reaches past the bitmap is stretched a little further. Nothing left
  // to read counts as failure.
  DibHeader hd;
  std::memcpy(&hd, info, sizeof hd);
  int32_t sw = std::min(src.right - src.left, hd.width - src.left);
  int32_t sh = std::min(src.bottom - src.top, std::abs(height) - src.top);
  if (sw <= 0 || sh <= 0) return false;
  // A positive height means that rows are stored bottom up, so the start is counted from the other
  // end: with height 100 and source rows 10 to 30, sy is 100 - 30 = 70. For a top-down bitmap it
  // is simply 10.
  int32_t sy = height > 0 ? height - (src.top + sh) : src.top;
  win::SetStretchBltMode(dc, mode);
  int lines = win::StretchDIBits(dc, 0, 0, w, h, src.left, sy, sw, sh, bits,
                                 reinterpret_cast<const win::BITMAPINFO*>(info), usage, ROP_COPY);
  // Zero lines and GDI_ERROR both count as failure, and the callers then throw their bitmap away.
  return lines != 0 && lines != win::GDI_ERROR;
}

// Turns a COLORREF, red in the lowest byte, into the blue, green, red, zero order of a DIB colour
// table: 0x332211 is stored as hex 33 22 11 00. quad_color reads it back and ignores the fourth
// byte.
void put_quad(uint8_t* at, uint32_t colorref) {
  at[0] = static_cast<uint8_t>(colorref >> 16);
  at[1] = static_cast<uint8_t>(colorref >> 8);
  at[2] = static_cast<uint8_t>(colorref);
  at[3] = 0;
}

uint32_t quad_color(const uint8_t* at) {
  return at[2] | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[0]) << 16;
}

// A device bitmap of the size holding `bits` stretched through a two-colour
// table; none on failure.
win::HBITMAP mono_bitmap(win::HDC mono_dc, int32_t w, int32_t h, const DibHeader& header, const void* bits,
                         const win::RECT& src, uint32_t c0, uint32_t c1, int mode) {
  // The caller owns the bitmap that comes back. The two colours decide which bit a source pixel
  // becomes: black ends up as 0 and white as 1 in a 1-bit target.
  win::HBITMAP bm = win::CreateBitmap(w, h, 1, 1, nullptr);
  if (!bm) return bm;
  alignas(4) uint8_t info[48];
  DibHeader hd = header;
  // Matches the two entries that fit in the 48-byte buffer behind the 40-byte header, whatever
  // count the original header gave.
  hd.colors_used = 2;
  std::memcpy(info, &hd, sizeof hd);
  put_quad(info + 40, c0);
  put_quad(info + 44, c1);
  win::HGDIOBJ old = win::SelectObject(mono_dc, bm);
  bool ok = old && stretch_into(mono_dc, w, h, src, hd.height, bits, info, win::DIB_RGB_COLORS, mode);
  // The bitmap has to leave the context on success and failure alike: GDI will not delete a
  // selected bitmap, nor let it be selected into a second context.
  if (old) win::SelectObject(mono_dc, old);
  if (!ok) {
    win::DeleteObject(bm);
    return win::HBITMAP{};
  }
  return bm;
}

// The bytes the device bitmaps of the size will hold in memory: the image
// and the mask each as the platform keeps them (not the mask at 1 bit a
// pixel), so that a budget of N bytes makes at most about N bytes.
int64_t estimate(int32_t w, int32_t h, bool mask) {
  const int64_t one = win::device_bitmap_memory_size(w, h);
  return mask ? 2 * one : one;
}

// Makes the device image (and mask) of a bitmap at its destination size and
// stores them in the cache under (picture, ordinal). 0, 4, 18 or 20.
int32_t make_device_bitmaps(DisplayContext* x, int16_t ordinal, const win::RECT& src, const win::RECT& dst,
                            const uint8_t* dib, const uint8_t* mask) {
  // The mode, fill colours and colour table come from the state pending at this item, so the
  // result matches the item only if the walk has just reached it.
  PigDrawState* st = &x->draw.pending;
  DibHeader h;
  std::memcpy(&h, dib, sizeof h);
  const uint8_t* bits = dib + sizeof h;
  // Images of up to 8 bits a pixel store indices, which mean nothing until a colour table item has
  // been met.
  if (h.bit_count <= 8 && !st->color_table) return PIG_ERR_NO_COLORS;
  // A count of zero stands for the full table, which is 16 entries at 4 bits; it is written out
  // here.
  if (h.bit_count == 4 && h.colors_used == 0) h.colors_used = 16;
  const int32_t w = dst.right - dst.left, ht = dst.bottom - dst.top;
  // The exact code matters little here: display_bitmap draws the item directly on an error if
  // there is a device, and otherwise ends a preparation only for the budget error.
  if (w <= 0 || ht <= 0 || src.right <= src.left || src.bottom <= src.top) return PIG_ERR_MEMORY;
  const bool mono = h.bit_count == 1;
  const uint8_t mode = st->style.mode;
  const bool palette = st->palette_indices != 0;
  if (mono && palette) return PIG_ERR_MEMORY;  // drawn through the table instead
  std::vector<uint8_t> info(COLOR_TABLE_BLOCK, 0);
  if (st->color_table) {
    if (auto* t = static_cast<const uint8_t*>(mem_lock(st->color_table))) {
      // Only the colours are taken, from offset 40 on. If there is no table or it cannot be
      // locked, the zero-filled buffer stands in as all black.
      std::memcpy(info.data() + 40, t + 40, COLOR_TABLE_BLOCK - 40);
      mem_unlock(st->color_table);
    }
  }
  // Written after the table so that the header describes this bitmap.
  std::memcpy(info.data(), &h, sizeof h);
  const uint32_t c0 = quad_color(info.data() + 40), c1 = quad_color(info.data() + 44);

  // Which mask the entry keeps: the item's in mode 0 (and 1 for colour
  // images); for a 1-bit image in modes 1 and 3 one made from the image with
  // its white entries black, as the direct drawing does.
  const uint8_t* mask_src = nullptr;
  DibHeader mask_header{};
  uint32_t m0 = 0, m1 = WHITE;
  // These modes use the item's own mask if it has one; without it the image is later blitted as a
  // plain copy.
  if (mode == 0 || (mode == 1 && !mono)) {
    if (mask) {
      std::memcpy(&mask_header, mask, sizeof mask_header);
      // The mask is a complete DIB, so its bits begin after both header and colour table: 40 + 4 *
      // 2 = 48 bytes in for a two-colour mask with a 40-byte header.
      mask_src = mask + mask_header.size + 4 * dib_num_colors(&mask_header);
    }
  } else if (mono && (mode == 3 || (mode == 1 && (c0 == WHITE || c1 == WHITE)))) {
    mask_header = h;
    mask_src = bits;
    // If colour 0 is white and colour 1 is not, m0 becomes 0 and m1 WHITE, so the mask covers just
    // the 1 bits and the white pixels let the background through. In mode 1 with no white entry no
    // mask is made and the image is opaque.
    m0 = c0 == WHITE ? 0 : WHITE;
    m1 = c1 == WHITE ? 0 : WHITE;
  }
  if (x->flags & PIG_DISPLAY_BUDGET) {
    // Tested before any bitmap is created, so running out of budget leaves nothing to clean up.
    if (x->budget < estimate(w, ht, mask_src != nullptr)) return PIG_ERR_BUDGET;
  }

  CacheEntry e{};
  e.sub_index = ordinal;
  if (mono) {
    // The bits go in as pure black and white whatever the item's colours are, because blit_cached
    // supplies the colours. BLACKONWHITE lets black pixels win when the image is shrunk.
    e.first = mono_bitmap(x->mask_dc, w, ht, h, bits, src, 0, WHITE, win::BLACKONWHITE);
  } else {
    win::HDC screen = win::GetDC(win::HWND{});
    win::HBITMAP bm = win::CreateDiscardableBitmap(screen, w, ht);
    win::ReleaseDC(win::HWND{}, screen);
    if (bm) {
      win::HGDIOBJ old = win::SelectObject(x->image_dc, bm);
      // With palette indices in force the table holds 16-bit indices and not colours, and GDI has
      // to be told so.
      const uint32_t usage = palette ? win::DIB_PAL_COLORS : win::DIB_RGB_COLORS;
      bool ok =
          old && stretch_into(x->image_dc, w, ht, src, h.height, bits, info.data(), usage, win::COLORONCOLOR);
      if (old) win::SelectObject(x->image_dc, old);
      if (ok) {
        e.first = bm;
      } else {
        win::DeleteObject(bm);
      }
    }
  }
  if (!e.first) return PIG_ERR_MEMORY;
  if (mask_src) {
    // Uses the same source rectangle and target size as the image, so that the two line up pixel
    // for pixel. WHITEONBLACK keeps thin covered parts from vanishing when shrunk.
    e.second = mono_bitmap(x->mask_dc, w, ht, mask_header, mask_src, src, m0, m1, win::WHITEONBLACK);
    if (!e.second) {
      win::DeleteObject(e.first);
      return PIG_ERR_MEMORY;
    }
  }
  // Kept with the entry because a later blit may happen without a walk, when no drawing state is
  // at hand.
  EntryData data{mode, st->style.fill_fg, st->style.fill_bg, dst, x->origin, x->bounds};
  put_entry(e.data, data);
  // Until this succeeds the bitmaps belong to this function, which is why they are deleted on
  // failure; afterwards they are the cache's.
  if (!cache_put(0, static_cast<int32_t>(x->picture), &e)) {
    win::DeleteObject(e.first);
    if (e.second) win::DeleteObject(e.second);
    return PIG_ERR_MEMORY;
  }
  // The entry's size as the cache counts it is charged, not the estimate tested earlier, and only
  // once it is really stored.
  if (x->flags & PIG_DISPLAY_BUDGET) x->budget -= static_cast<int32_t>(cache_entry_size(&e));
  return PIG_OK;
}

// Counts the item even when there is no device, because pig_draw_display uses the count to
// recognise a picture made of a single item.
int32_t count_and_draw(PigContext* c) {
  DisplayContext* x = dctx(c);
  ++x->items;
  if (!x->draw.device) return PIG_OK;
  PigCallback standard = g_standard.entry[le_get16(c->item)];
  return standard ? standard(c) : PIG_OK;
}

// The request's drawers are reached through the context's own table.
PigCallback g_drawers[3];

int32_t count_and_draw_with(PigContext* c, int which) {
  DisplayContext* x = dctx(c);
  ++x->items;
  // An item whose drawer was not supplied is passed over without an error, but it has been
  // counted.
  if (!x->draw.device || !g_drawers[which]) return PIG_OK;
  return g_drawers[which](c);
}
int32_t display_text(PigContext* c) {
  return count_and_draw_with(c, 0);
}
int32_t display_ole(PigContext* c) {
  return count_and_draw_with(c, 1);
}
// Without a device a media item's element is prepared ahead of the display.
int32_t display_media(PigContext* c) {
  DisplayContext* x = dctx(c);
  if (x->draw.device) return count_and_draw_with(c, 2);
  ++x->items;
  // Without either flag a walk with no device only counts the media item.
  if (!(x->flags & (PIG_DISPLAY_BUDGET | PIG_DISPLAY_PRELOAD))) return PIG_OK;
  // The budget flag decides this even when both flags are set, and the last argument of the call
  // is its opposite.
  const bool preload = (x->flags & PIG_DISPLAY_BUDGET) != 0;
  return pig_media_result(med_prepare_stored(x->media_owner ? *x->media_owner : 0, c->item + PIG_MEDIA_HEAD,
                                             static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD), preload,
                                             static_cast<uint8_t>(x->flags >> 8), !preload));
}

// Tries the cache, then builds device bitmaps if caching is on, then falls back to the standard
// drawing. Both inline bitmaps and those kept in a record of their own come through here.
int32_t display_bitmap(PigContext* c) {
  DisplayContext* x = dctx(c);
  ++x->items;
  // Raised before use, so the first bitmap is 1 and never collides with 0, the whole picture.
  // Bitmaps that are not cached are numbered as well, so an item has the same ordinal on each walk
  // of the same picture.
  const int16_t ordinal = static_cast<int16_t>(++x->bitmaps);
  int32_t r = PIG_OK;
  if (blit_if_cached(x, ordinal, &r)) return r;
  const uint8_t* it = c->item;
  const bool record = le_get16(it) == PIG_BITMAP_RECORD;
  bool made = false;
  if (record) {
    const RecordId id = rm_make_id(c->file, le_get32(it + 10));
    const uint32_t size = c->file ? rm_record_size(id, 1) : 0;
    if (x->flags & PIG_DISPLAY_BUDGET) {
      // The record is paid for before it is loaded: with a budget of 5000 and a record of 3000
      // bytes, 2000 remain for its device bitmaps. The comparison is made in 64 bits so that a
      // large unsigned size is not taken for a negative one.
      if (x->budget < static_cast<int64_t>(size)) return PIG_ERR_BUDGET;
      x->budget -= static_cast<int32_t>(size);
    }
    win::HGLOBAL block = c->file ? rm_get_record(id) : nullptr;
    if (!block) return PIG_ERR_RECORD;
    if ((x->flags & PIG_DISPLAY_CACHE) && cache_exists()) {
      const uint64_t bytes = mem_get_size(block);
      const auto* p = static_cast<const uint8_t*>(mem_lock(block));
      const uint32_t m = le_get32(it + 46);
      const bool has_mask = le_get32s(it + 42) != -1;
      // Assumed until the record's header, bits and mask have all been found to lie inside it;
      // make_device_bitmaps does not know the block's size and cannot check this itself.
      r = PIG_ERR_DAMAGED;
      if (p && uint64_t{m} + sizeof(DibHeader) <= bytes && pig_dib_header_sound(p + m) &&
          le_get32(p + m) == 40 && uint64_t{m} + sizeof(DibHeader) + pig_dib_bits_size(p + m) <= bytes &&
          (!has_mask || (m > 0 && pig_dib_extent(p, m) != 0)))
        r = make_device_bitmaps(x, ordinal, pig_get_rect(it + 14), pig_get_rect(it + 22), p + m,
                                has_mask ? p : nullptr);
      if (p) mem_unlock(block);
      made = r == PIG_OK;
    }
    // With caching off the record is merely fetched and released here, and r is still PIG_OK.
    rm_release_record(id, 0);
    // The record is not needed in memory while its device bitmaps last.
    if (made && (x->flags & PIG_DISPLAY_BUDGET)) x->budget += static_cast<int32_t>(size);
  } else if ((x->flags & PIG_DISPLAY_CACHE) && cache_exists()) {
    const uint32_t m = le_get32(it + 6);
    const uint8_t* mask = le_get32(it + 30) != 0 ? it + PIG_BITMAP_HEAD : nullptr;
    r = make_device_bitmaps(x, ordinal, pig_get_rect(it + 10), pig_get_rect(it + 18),
                            it + PIG_BITMAP_HEAD + m, mask);
    made = r == PIG_OK;
  }
  if (made) {
    if (x->draw.device && blit_if_cached(x, ordinal, &r)) return r;
    return PIG_OK;
  }
  // Preparing stops where the budget ends; drawing falls back to the
  // direct drawing of the item.
  if (!x->draw.device) return r == PIG_ERR_BUDGET ? r : PIG_OK;
  // Goes to the standard table on purpose: for this code the display table holds display_bitmap
  // itself and would call it again without end.
  return g_standard.entry[le_get16(it)](c);
}

// ---- Silhouette ----

struct SilhouetteContext {
  PigDrawContext draw;
};

// The state every silhouette shape is drawn in: inverted, filled solid.
void force_state(PigDrawState* st, bool line_on) {
  // Overrides mode, fill and line patterns and colours but leaves the rest of the style, such as
  // the pen, as the picture set it.
  ShapeStyle* s = &st->style;
  s->mode = GFX_MODE_INVERSE;
  s->fill_on = 1;
  s->fill_fg = 0;
  s->fill_bg = WHITE;
  std::memcpy(s->fill_pattern, GFX_PATTERN_SOLID, 8);
  s->line_on = line_on ? 1 : 0;
  std::memcpy(s->line_pattern, GFX_PATTERN_SOLID, 8);
}

// Draws the shape with the standard entry under a forced style and then puts the picture's own
// state back, since later items build on it.
int32_t silhouette_shape(PigContext* c) {
  PigDrawContext* d = pig_draw_context(c);
  PigDrawState saved = d->pending;
  force_state(&d->pending, true);
  PigCallback standard = g_standard.entry[le_get16(c->item)];
  int32_t r = standard ? standard(c) : PIG_OK;
  // The table handle is taken from the state as the entry left it. Putting the earlier one back
  // could revive a freed handle and lose the current one.
  saved.color_table = d->pending.color_table;
  d->pending = saved;
  return r;
}

// Fills the rectangle at offset 6, where text, OLE and media items all keep theirs. It works on a
// copy of the style, so unlike silhouette_shape it has nothing to restore.
int32_t silhouette_box(PigContext* c, bool line_on) {
  PigDrawContext* d = pig_draw_context(c);
  win::RECT r = pig_get_rect(c->item + 6);
  ShapeStyle s = d->pending.style;
  PigDrawState st{};
  st.style = s;
  force_state(&st, line_on);
  gfx_draw_shape_rect(d->device, &st.style, r.left, r.top, r.right, r.bottom, pig_background());
  return PIG_OK;
}

int32_t silhouette_text(PigContext* c) {
  return silhouette_box(c, false);
}
// Keeps an outline only if the picture's line drawing is on at this point; text and media boxes
// never have one.
int32_t silhouette_ole(PigContext* c) {
  return silhouette_box(c, pig_draw_context(c)->pending.style.line_on != 0);
}

// No media element is loaded from a picture yet, so none can draw its own
// silhouette: every media item is its filled rectangle.
int32_t silhouette_media(PigContext* c) {
  return silhouette_box(c, false);
}

// Inverts a bitmap's covered pixels: through its mask, or with every
// colour but the first white.
int32_t silhouette_dib(PigContext* c, const win::RECT& src, const win::RECT& dst, const uint8_t* dib,
                       const uint8_t* mask) {
  PigDrawContext* d = pig_draw_context(c);
  DibHeader h;
  const uint8_t* p = mask ? mask : dib;
  std::memcpy(&h, p, sizeof h);
  const uint8_t* bits = p + h.size + 4 * dib_num_colors(&h);
  const uint32_t count = mask ? 2 : dib_num_colors(&h);
  std::vector<uint8_t> info(40 + 4 * std::max<uint32_t>(count, 2), 0);
  std::memcpy(info.data(), &h, sizeof h);
  if (mask) {
    // Entry 0 stays black from the zero fill, so under XOR the mask's 0 bits change nothing and
    // its 1 bits invert the device.
    put_quad(info.data() + 44, WHITE);
  } else if (count > 0) {
    // Starts at 1 to leave the first colour black: in a 16-colour image, pixels of colours 1 to 15
    // invert the device and those of colour 0 do not.
    for (uint32_t i = 1; i < count; ++i) put_quad(info.data() + 40 + 4 * i, WHITE);
  } else {
    // The image has no colour table, so the header stands alone and the pixel values themselves
    // are XORed in.
    info.resize(40);
  }
  DibHeader ih;
  std::memcpy(&ih, info.data(), sizeof ih);
  int32_t sw = std::min(src.right - src.left, ih.width - src.left);
  int32_t sh = std::min(src.bottom - src.top, std::abs(ih.height) - src.top);
  // A source rectangle outside the bitmap leaves nothing to invert, which is not an error here.
  if (sw <= 0 || sh <= 0) return PIG_OK;
  int32_t sy = ih.height > 0 ? ih.height - (src.top + sh) : src.top;
  win::SetStretchBltMode(d->device, mask ? win::WHITEONBLACK : win::COLORONCOLOR);
  win::StretchDIBits(d->device, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.left, sy,
                     sw, sh, bits, reinterpret_cast<const win::BITMAPINFO*>(info.data()), win::DIB_RGB_COLORS,
                     ROP_XOR);
  return PIG_OK;
}

int32_t silhouette_bitmap(PigContext* c) {
  const uint8_t* it = c->item;
  if (le_get16(it) == PIG_BITMAP) {
    const uint32_t m = le_get32(it + 6);
    const uint8_t* mask = le_get32(it + 30) != 0 ? it + PIG_BITMAP_HEAD : nullptr;
    return silhouette_dib(c, pig_get_rect(it + 10), pig_get_rect(it + 18), it + PIG_BITMAP_HEAD + m, mask);
  }
  const RecordId id = rm_make_id(c->file, le_get32(it + 10));
  win::HGLOBAL block = c->file ? rm_get_record(id) : nullptr;
  if (!block) return PIG_ERR_RECORD;
  const uint64_t bytes = mem_get_size(block);
  const auto* p = static_cast<const uint8_t*>(mem_lock(block));
  const uint32_t m = le_get32(it + 46);
  const bool has_mask = le_get32s(it + 42) != -1;
  int32_t r = PIG_ERR_DAMAGED;
  // The size comparison has to come first: it ensures that bytes - m cannot wrap below zero when
  // passed as the remaining length.
  if (p && uint64_t{m} + sizeof(DibHeader) <= bytes && pig_dib_extent(p + m, bytes - m) != 0 &&
      (!has_mask || (m > 0 && pig_dib_extent(p, m) != 0)))
    r = silhouette_dib(c, pig_get_rect(it + 14), pig_get_rect(it + 22), p + m, has_mask ? p : nullptr);
  if (p) mem_unlock(block);
  rm_release_record(id, 0);
  return r;
}

}  // namespace

// Builds the tables on the first call and returns at once on later ones. State items keep their
// standard entries in both derived tables, so colours, patterns and modes are still tracked during
// a walk.
void pig_display_tables_build() {
  if (g_built) return;
  pig_draw_tables_build();
  // Must be complete before the two copies are made, or they would lack the standard entries.
  pig_standard_table(&g_standard);
  g_display = g_standard;
  for (uint16_t op : {PIG_RECT, PIG_LINE, PIG_OVAL, PIG_ROUND_RECT, PIG_ARC, PIG_PIE, PIG_POLYGON})
    g_display.entry[op] = count_and_draw;
  g_display.entry[PIG_TEXT] = display_text;
  g_display.entry[PIG_OLE_OBJECT] = display_ole;
  g_display.entry[PIG_MEDIA] = display_media;
  g_display.entry[PIG_BITMAP_RECORD] = display_bitmap;
  g_display.entry[PIG_BITMAP] = display_bitmap;
  g_silhouette = g_standard;
  for (uint16_t op : {PIG_RECT, PIG_LINE, PIG_OVAL, PIG_ROUND_RECT, PIG_ARC, PIG_PIE, PIG_POLYGON})
    g_silhouette.entry[op] = silhouette_shape;
  g_silhouette.entry[PIG_TEXT] = silhouette_text;
  g_silhouette.entry[PIG_OLE_OBJECT] = silhouette_ole;
  g_silhouette.entry[PIG_MEDIA] = silhouette_media;
  g_silhouette.entry[PIG_BITMAP_RECORD] = silhouette_bitmap;
  g_silhouette.entry[PIG_BITMAP] = silhouette_bitmap;
  g_built = true;
}

namespace {

// The two memory contexts of a draw, each holding a 1-by-1 bitmap.
struct MemoryContexts {
  win::HDC image{}, mask{};
  win::HBITMAP one_image{}, one_mask{};
  win::HGDIOBJ old_image{}, old_mask{};
  // May stop halfway with some handles made. The destructor tests each one, so the caller just
  // returns on failure.
  bool make() {
    win::HDC screen = win::GetDC(win::HWND{});
    image = win::CreateCompatibleDC(screen);
    mask = win::CreateCompatibleDC(screen);
    one_image = win::CreateCompatibleBitmap(screen, 1, 1);
    win::ReleaseDC(win::HWND{}, screen);
    one_mask = win::CreateBitmap(1, 1, 1, 1, nullptr);
    if (!image || !mask || !one_image || !one_mask) return false;
    old_image = win::SelectObject(image, one_image);
    old_mask = win::SelectObject(mask, one_mask);
    return true;
  }
  ~MemoryContexts() {
    // The original bitmaps go back in first, because the 1-by-1 ones cannot be deleted while a
    // context still holds them.
    if (old_image) win::SelectObject(image, old_image);
    if (old_mask) win::SelectObject(mask, old_mask);
    if (image) win::DeleteDC(image);
    if (mask) win::DeleteDC(mask);
    if (one_image) win::DeleteObject(one_image);
    if (one_mask) win::DeleteObject(one_mask);
  }
};

}  // namespace

// Serves drawing and, when the device is null, preparing ahead. Budget use is reported through
// q->budget, so the paths that have charged anything call write_back before they return.
int pig_draw_display(const PigDisplayRequest* q) {
  if (!q) return PIG_ERR_CONTEXT;
  pig_display_tables_build();
  MemoryContexts mc;
  if (!mc.make()) return PIG_ERR_MEMORY;
  DisplayContext x{};
  x.flags = q->flags;
  x.budget = (q->flags & PIG_DISPLAY_BUDGET) && q->budget ? *q->budget : 0;
  // Without a place to keep the budget the flag is dropped, so the entries never charge against a
  // budget of 0.
  if (!q->budget) x.flags &= static_cast<uint16_t>(~PIG_DISPLAY_BUDGET);
  x.picture = q->picture;
  x.media_owner = q->media_owner;
  x.image_dc = mc.image;
  x.mask_dc = mc.mask;
  PigDrawContext* d = &x.draw;
  d->device = q->device;
  d->clip = q->clip;
  d->clip_value = q->clip_value;
  d->spare_callback = q->spare_callback;
  d->spare_value = q->spare_value;
  // The rectangle is ignored when a clip callback is given, in line with the precedence in
  // visible_part.
  if (q->clip_rect && !q->clip) {
    d->clip_rect = *q->clip_rect;
    d->has_clip_rect = 1;
  }
  auto write_back = [&] {
    if ((x.flags & PIG_DISPLAY_BUDGET) && q->budget) *q->budget = x.budget;
  };
  const win::POINT saved = q->device ? gfx_get_window_origin(q->device) : win::POINT{};

  // A picture drawn whole from one entry needs neither its record nor a walk.
  CacheEntry whole{};
  if (cache_get(static_cast<int32_t>(q->picture), 0, mc.image, mc.mask, &whole)) {
    const EntryData data = get_entry(whole.data);
    if (q->device) {
      // Without a position the picture goes to its recorded bounds. With saved.x = 0, a picture
      // origin of 100 and a target of 20, the window origin becomes 80, so picture column 100
      // lands on column 20 of an unscaled device.
      win::POINT at = q->position ? *q->position : data.bounds;
      // Within the device's own origin, as pictures drawn directly are.
      gfx_set_window_origin(q->device, saved.x + data.origin.x - at.x, saved.y + data.origin.y - at.y);
      blit_cached(&x, whole);
      gfx_set_window_origin(q->device, saved.x, saved.y);
    } else if (x.flags & PIG_DISPLAY_BUDGET) {
      x.budget -= static_cast<int32_t>(whole.size);
    }
    // The cached bitmaps must be out of the contexts before mc is destroyed and the contexts are
    // deleted.
    cache_restore_selection(&whole, mc.image, mc.mask);
    write_back();
    return PIG_OK;
  }
  // A picture id with record number 0 has nothing to draw and counts as success.
  if (rm_id_number(q->picture) == 0) return PIG_OK;
  if (x.flags & PIG_DISPLAY_BUDGET) {
    const uint32_t size = rm_record_size(q->picture, 1);
    if (x.budget < static_cast<int64_t>(size)) {
      write_back();
      return PIG_ERR_BUDGET;
    }
    x.budget -= static_cast<int32_t>(size);
  }
  win::HGLOBAL record = rm_get_record(q->picture);
  if (!record) {
    write_back();
    return rm_last_error() == RM_ERR_MEMORY ? PIG_ERR_MEMORY : PIG_ERR_RECORD;
  }
  const int file = rm_id_slot(q->picture);
  pig_state_init(&d->pending);
  // Nothing is being recorded, so there is no difference between emitted and pending state to
  // keep, and one state serves as both.
  d->context.emitted = &d->pending;
  d->context.pending = &d->pending;
  int r = pig_open_reader(record, file, &d->context);
  if (r == PIG_OK) {
    win::RECT origin{}, bounds{};
    pig_get_recorded_bounds(record, file, &origin);
    pig_get_bounds(record, file, &bounds);
    // Set before the walk because make_device_bitmaps copies both points into the entries it
    // stores.
    x.origin = {origin.left, origin.top};
    x.bounds = {bounds.left, bounds.top};
    if (q->device) {
      win::POINT at = q->position ? *q->position : x.bounds;
      gfx_set_window_origin(q->device, saved.x + origin.left - at.x, saved.y + origin.top - at.y);
    }
    g_drawers[0] = q->text_drawer;
    g_drawers[1] = q->ole_drawer;
    g_drawers[2] = q->media_drawer;
    r = pig_play(&d->context, &g_display, PIG_PLAY_LIMIT);
    // Cleared right after the walk so that no drawer outlasts the request it came from.
    g_drawers[0] = g_drawers[1] = g_drawers[2] = nullptr;
    pig_close(&d->context);
    mem_free(d->pending.color_table);
    if (q->device) gfx_set_window_origin(q->device, saved.x, saved.y);
    // A picture that is one cached bitmap is drawn whole from it next time.
    if (r == PIG_OK && x.items == 1 && (x.flags & PIG_DISPLAY_CACHE))
      cache_release(static_cast<int32_t>(q->picture));
  } else {
    // Whatever error the reader gave is reported as a context error; the record is still released
    // below.
    r = PIG_ERR_CONTEXT;
  }
  rm_release_record(q->picture, 0);
  write_back();
  return r;
}

// Lends the request a position and, where the caller gave no clip callback, a clip rectangle for
// the length of one draw. The device and picture set here stay in the request afterwards.
int pig_draw_display_clipped(win::HDC device, RecordId picture, const win::RECT* position,
                             const win::RECT* clip, PigDisplayRequest* request) {
  if (!request || !position) return PIG_ERR_CONTEXT;
  win::POINT at{position->left, position->top};
  win::RECT bound = clip ? *clip : win::RECT{};
  request->device = device;
  request->picture = picture;
  request->position = &at;
  const win::RECT* kept = request->clip_rect;
  if (!request->clip && clip) request->clip_rect = &bound;
  int r = pig_draw_display(request);
  // The position and clip rectangle pointed at locals of this function, so neither pointer may
  // remain in the request once it returns.
  request->position = nullptr;
  request->clip_rect = kept;
  return r;
}

int pig_draw_display_clipped_offset(win::HDC device, RecordId picture, const win::RECT* frame,
                                    const win::RECT* placement, PigDisplayRequest* request) {
  if (!frame || !placement) return PIG_ERR_CONTEXT;
  // Makes the placement relative to the frame: a placement starting at 130 in a frame starting at
  // 100 is drawn at 30. Only the top-left corner is used further on.
  win::RECT moved{placement->left - frame->left, placement->top - frame->top, placement->right - frame->left,
                  placement->bottom - frame->top};
  return pig_draw_display_clipped(device, picture, &moved, frame, request);
}

// Needed whenever a picture's content changes: entries are found by picture and ordinal alone and
// never compared with the record, so old bitmaps would go on being drawn.
void pig_display_forget(RecordId picture) {
  cache_remove_key(static_cast<int32_t>(picture));
}

int pig_display_release_cached() {
  const int before = cache_count();
  if (before == 0) return 0;
  cache_trim(1);
  // Answers 1 only if the trim really brought the number of entries down, so a caller can tell
  // when there is nothing more to gain.
  return cache_count() < before ? 1 : 0;
}

// Walks the picture with the silhouette table, needing neither cache nor memory contexts. The
// picture handle stays the caller's to release, and the window origin and background are put back
// after the walk even if it fails.
int pig_draw_silhouette(win::HDC device, win::HGLOBAL picture, int file, uint32_t /*owner*/, int32_t dx,
                        int32_t dy) {
  if (!device) return PIG_ERR_CONTEXT;
  pig_display_tables_build();
  SilhouetteContext s{};
  pig_state_init(&s.draw.pending);
  s.draw.context.emitted = &s.draw.pending;
  s.draw.context.pending = &s.draw.pending;
  if (pig_open_reader(picture, file, &s.draw.context) != PIG_OK) return PIG_ERR_CONTEXT;
  s.draw.device = device;
  // Moving the window origin by -dx and -dy shifts the drawing by +dx and +dy: with dx = 10,
  // column 50 appears at 60 on an unscaled device.
  gfx_offset_window_origin(device, -dx, -dy);
  // White for the whole walk, because silhouette_box passes the current background on to the shape
  // drawing.
  const win::COLORREF background = pig_set_background(WHITE);
  int r = pig_play(&s.draw.context, &g_silhouette, PIG_PLAY_LIMIT);
  pig_set_background(background);
  gfx_offset_window_origin(device, dx, dy);
  pig_close(&s.draw.context);
  mem_free(s.draw.pending.color_table);
  return r;
}
