// Playing frame movies: device bitmaps brought to the current frame, the
// colour-table caches, drawing in the display modes and printing a frame.
#include "display/fmplay.h"

#include <algorithm>
#include <cstring>

#include "display/color.h"
#include "display/color_w.h"
#include "display/dibrle.h"
#include "engine/pending.h"
#include "engine/xv.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"

namespace {

// Holds borrowed pointers: fm_start adds a record once it is fully set up and fm_stop removes it,
// so an FmPlay must not move or go away between the two calls.
std::vector<FmPlay*>& playing() {
  static std::vector<FmPlay*> list;
  return list;
}

// A cache entry is a 40-byte bitmap header followed by 256 colours: 552 bytes with 2-byte palette
// indices, 1064 with 4-byte RGB quads. color_bytes must therefore be set before a cache is sized
// or an entry located.
uint32_t cache_entry_size(const FmPlay* p) {
  return 40 + 256u * static_cast<uint32_t>(p->color_bytes);
}

// Size of one uncompressed 8-bit picture. Printing uses it for the frame buffer, the decoder's
// output size and the copied bits, so these always agree.
uint32_t image_bytes(const FmPlay* p) {
  return dib_row_bytes(p->view.bitmap.width, 8) * static_cast<uint32_t>(p->view.bitmap.height);
}

// Puts colour i of a cache entry: a palette index or an RGB quad.
void put_color(FmPlay* p, uint8_t* colors, int i, const DibQuad& quad, uint16_t index) {
  if (p->palette_indices)
    le_put16(colors + 2 * i, index);
  else
    std::memcpy(colors + 4 * i, &quad, 4);
}

// In index mode white and black are entries 255 and 0 of the playing palette, so the masks count
// on that palette having white and black there.
void put_mono(FmPlay* p, uint8_t* colors, int i, bool white) {
  const DibQuad w{255, 255, 255, 0}, b{0, 0, 0, 0};
  put_color(p, colors, i, white ? w : b, white ? 255 : 0);
}

// The image and mask cache entries of colour table t, built on first use.
uint8_t* image_entry(FmPlay* p, int t) {
  // A zero first word marks an entry not built yet, since a built one starts with the nonzero
  // first word of its header. This is why the caches are filled with zeros whenever they must be
  // made again.
  uint8_t* e = &p->image_cache[static_cast<size_t>(t) * cache_entry_size(p)];
  if (le_get32(e) != 0) return e;
  DibHeader h = p->view.bitmap;
  h.compression = DIB_RGB;
  h.image_size = 0;
  h.colors_used = 256;
  std::memcpy(e, &h, 40);
  const DibQuad* table = fm_view_table(p->view, t);
  uint8_t* colors = e + 40;
  // The stored index table fits only the palette it was made for, so it is copied only when the
  // hashes match. Otherwise the 256 nearest indices are worked out anew from the RGB table.
  if (p->palette_indices && p->view.palette_hash == p->palette_hash) {
    std::memcpy(colors, fm_view_index_table(p->view, t), 512);
  } else if (p->palette_indices) {
    uint8_t indices[512];
    fm_index_table(table, p->palette_block, indices);
    std::memcpy(colors, indices, 512);
  } else {
    std::memcpy(colors, table, 1024);
  }
  return e;
}

bool is_transparent_color(const FmPlay* p, const DibQuad& q) {
  return p->black ? (q.red == 0 && q.green == 0 && q.blue == 0)
                  : (q.red == 255 && q.green == 255 && q.blue == 255);
}

// Builds a colour table that turns 8-bit pixels into a black and white mask when they are set into
// the mask bitmap. In matted mode the pixels come from the stored matte and values below 128 are
// transparent; in transparent mode they are the image's own pixels, judged by their colour in
// table t.
uint8_t* mask_entry(FmPlay* p, int t) {
  uint8_t* e = &p->mask_cache[static_cast<size_t>(t) * cache_entry_size(p)];
  if (le_get32(e) != 0) return e;
  DibHeader h = p->view.bitmap;
  h.compression = DIB_RGB;
  h.image_size = 0;
  h.colors_used = 256;
  std::memcpy(e, &h, 40);
  const DibQuad* table = fm_view_table(p->view, t);
  for (int i = 0; i < 256; ++i) {
    // Transparent pixels come out black, opaque ones white (the other way
    // round when black is the transparent colour).
    const bool transparent = p->mode == FM_MODE_MATTED ? i < 128 : is_transparent_color(p, table[i]);
    put_mono(p, e + 40, i, transparent == (p->black != 0));
  }
  return e;
}

// At most five tables are prepared ahead. Any others are built by image_entry and mask_entry when
// a frame first names them.
void build_first_entries(FmPlay* p) {
  for (int t = 0; t < std::min<int>(5, p->view.tables); ++t) {
    image_entry(p, t);
    if (!p->mask_cache.empty()) mask_entry(p, t);
  }
}

// A frame's data in its record: held, bounds checked; null when the record
// is missing or the entry reaches outside it.
const uint8_t* frame_data(FmPlay* p, int16_t chunk, uint32_t offset, uint32_t length, win::HGLOBAL* held) {
  *held = chunk_get_record(p->chunks, chunk);
  if (!*held) return nullptr;
  // The smaller of the listed size and the real block size is the limit, so neither can be overrun
  // if they disagree.
  const uint32_t have = std::min(chunk_record_size(p->chunks, chunk), mem_get_size(*held));
  // The sum is made in 64 bits: an offset of 0xFFFFFFF0 with a length of 0x20 would wrap to 0x10
  // in 32 bits and pass the test.
  if (static_cast<uint64_t>(offset) + length > have) {
    chunk_release(p->chunks, chunk);
    *held = win::HGLOBAL{};
    return nullptr;
  }
  // The record stays locked and held for the caller, who gives it back through release_data once
  // the bytes are used. On the failing paths nothing is left to release.
  return static_cast<const uint8_t*>(mem_lock(*held)) + offset;
}

void release_data(FmPlay* p, int16_t chunk, win::HGLOBAL held) {
  if (!held) return;
  mem_unlock(held);
  chunk_release(p->chunks, chunk);
}

// Opens the movie record, the chunk list and the held header of an icon.
bool open_movie(FmPlay* p, IconId icon) {
  IconId source = icon;
  // An icon may take its movie from a library icon. Only the movie data is read from there;
  // fm_start reads the mode and black attributes from the icon itself.
  if (const auto library = nd_file_hooks().library_icon) {
    if (IconId l = library(icon)) source = l;
  }
  uint8_t m[FM_MOVIE_RECORD_SIZE];
  FmMovieFields fields{};
  if (nd_get_block(source, FM_TAG_MOVIE, m, sizeof m) != FM_MOVIE_RECORD_SIZE ||
      !fm_movie_fields(m, sizeof m, &fields))
    return false;
  p->chunks = nd_chunks_get(source);
  if (!p->chunks) return false;
  p->header = chunk_get_record(p->chunks, 1);
  if (p->header) {
    const uint32_t size = std::min(chunk_record_size(p->chunks, 1), mem_get_size(p->header));
    const auto* b = static_cast<const uint8_t*>(mem_lock(p->header));
    FmHeaderView& v = p->view;
    // The movie record and the header agree on the frames and their size.
    if (fm_header_check(b, size, chunk_list_count(p->chunks), &v) &&
        fields.frames + (v.loop ? 1u : 0u) == v.entries && fields.loop == (v.loop ? 1 : 0) &&
        fields.width == v.bitmap.width && fields.height == v.bitmap.height) {
      p->movie = mem_new_copy(m, sizeof m);
      p->frame_count = static_cast<int32_t>(fields.frames);
      if (p->movie) return true;
    }
    mem_unlock(p->header);
    chunk_release(p->chunks, 1);
    p->header = win::HGLOBAL{};
  }
  chunk_list_free(p->chunks);
  p->chunks = ChunkList{};
  return false;
}

// The header is released before the chunk list it came from is freed, and the view is reset
// because its pointers lead into the header. Handles are cleared, so a second call does nothing.
void close_movie(FmPlay* p) {
  if (p->header) {
    mem_unlock(p->header);
    chunk_release(p->chunks, 1);
  }
  if (p->chunks) chunk_list_free(p->chunks);
  if (p->movie) mem_free(p->movie);
  p->header = win::HGLOBAL{};
  p->chunks = ChunkList{};
  p->movie = win::HGLOBAL{};
  p->view = FmHeaderView{};
}

void set_palette(FmPlay* p, win::HPALETTE palette) {
  if (p->palette_block) mem_free(p->palette_block);
  p->palette_block = fm_palette_block(palette);
  p->palette_hash = 0;
  if (!p->palette_block) return;
  // The installed palette's hash is the one index tables are made for.
  p->palette_hash = palette == color_current_palette() ? color_current_palette_hash()
                                                       : color_palette_hash(p->palette_block);
}

}  // namespace

// Walks back from the current frame to the nearest start: a key frame, or the frame after the last
// applied one. With 4 applied, 7 current and a key at 6, the range is 6, 7. An empty result means
// the frame is already applied or lies outside the entries.
std::vector<int> fm_frame_range(const FmPlay* p) {
  std::vector<int> out;
  const int n = p->view.entries;
  const int current = p->current;
  if (n == 0 || current < 0 || current >= n || current == p->last_applied) return out;
  int start = current, end = current;
  for (int f = current;; --f) {
    if (fm_view_entry(p->view, f).flags & FM_KEY) {
      start = f;
      break;
    }
    if (p->last_applied >= 0 && f == p->last_applied + 1) {
      start = f;
      break;
    }
    if (f == 0) {
      start = 0;
      // Going back in a looping movie runs on over the end instead of starting again. With 10
      // entries, 7 applied, 2 current and no key on the way, the range is 8, 9, 1, 2. For current
      // frame 0 it is 8, 9, as the loop frame already gives frame 0's picture.
      if (p->view.loop && p->last_applied > 0) {
        start = p->last_applied + 1;
        if (current == 0) end = n - 1;
      }
      break;
    }
  }
  // After the last entry the frames go on with frame 1: the loop frame made
  // frame 0's picture.
  for (int f = start, guard = 0; guard <= n; ++guard) {
    if (f >= n) f = 1;
    out.push_back(f);
    if (f == end) break;
    ++f;
  }
  return out;
}

// Needs an open movie with mode, palette_indices and color_bytes already set. The mask bitmap
// exists only in the matted and transparent modes, and other methods test p->mask or the mask
// cache rather than the mode to see whether masks are in use.
int fm_build_caches(FmPlay* p, win::HPALETTE palette) {
  p->palette = palette;
  set_palette(p, palette);
  const size_t size = static_cast<size_t>(p->view.tables) * cache_entry_size(p);
  p->image_cache.assign(size, 0);
  const bool masked = p->mode == FM_MODE_MATTED || p->mode == FM_MODE_TRANSPARENT;
  if (masked) {
    p->mask_cache.assign(size, 0);
    if (!p->mask) {
      const int w = p->view.bitmap.width, h = p->view.bitmap.height;
      if (g_dib_driver_rle) {
        p->mask = win::CreateBitmap(w, h, 1, 1, nullptr);
      } else {
        win::HDC screen = win::GetDC(win::HWND());
        p->mask = win::CreateCompatibleBitmap(screen, w, h);
        win::ReleaseDC(win::HWND(), screen);
      }
      if (!p->mask) return 0;
    }
  } else {
    if (p->mask) win::DeleteObject(p->mask);
    p->mask = win::HBITMAP{};
    p->mask_cache.clear();
  }
  build_first_entries(p);
  return 1;
}

// Stops whatever the record was playing first, so it can be reused. The order matters: the view
// gives the bitmap size, and the colour format and mode must be known before the caches are built.
// On failure nothing stays open and the record is not listed as playing.
int fm_start(IconId icon, FmPlay* p, win::HDC dc, win::HPALETTE palette) {
  fm_stop(p);
  p->icon = icon;
  p->last_applied = -1;
  p->applied.clear();
  if (!open_movie(p, icon)) return 0;
  win::HDC screen = win::GetDC(win::HWND());
  p->image = win::CreateCompatibleBitmap(screen, p->view.bitmap.width, p->view.bitmap.height);
  win::ReleaseDC(win::HWND(), screen);
  if (!p->image) {
    close_movie(p);
    return 0;
  }
  p->palette_indices = dc && (win::GetDeviceCaps(dc, win::RASTERCAPS) & win::RC_PALETTE) ? 1 : 0;
  p->color_bytes = p->palette_indices ? 2 : 4;
  // Without a palette named, palette indices are the installed palette's.
  if (!palette && p->palette_indices) palette = color_current_palette();
  p->mode = nd_get_attr(icon, FM_ATTR_MODE) & 7;
  p->black = nd_get_attr(icon, FM_ATTR_BLACK) ? 1 : 0;
  if (!fm_build_caches(p, palette)) {
    fm_stop(p);
    return 0;
  }
  playing().push_back(p);
  fm_preload_next(p);
  return 1;
}

// Applies each frame of the range in order to both bitmaps, since a frame that is not a key may
// build on the picture before it. An empty range counts as success.
int fm_apply_frames(FmPlay* p, win::HDC dc) {
  if (!p->header || !p->image) return 0;
  const std::vector<int> range = fm_frame_range(p);
  if (range.empty()) return 1;
  win::HDC mem = win::CreateCompatibleDC(dc);
  if (!mem) return 0;
  // Palette indices in the colour tables name entries of the playing palette.
  win::HPALETTE old_palette{};
  if (p->palette) {
    old_palette = win::SelectPalette(mem, p->palette, win::TRUE);
    win::RealizePalette(mem);
  }
  const win::UINT usage = p->palette_indices ? win::DIB_PAL_COLORS : win::DIB_RGB_COLORS;
  const int height = p->view.bitmap.height;
  int ok = 1;
  for (const int f : range) {
    const FmEntry e = fm_view_entry(p->view, f);
    win::HGLOBAL held{};
    const uint8_t* image = frame_data(p, e.image_chunk, e.image_offset, e.image_length, &held);
    if (!image) {
      ok = 0;
      break;
    }
    if (p->mask) {
      uint8_t* entry = mask_entry(p, e.table);
      auto* h = reinterpret_cast<DibHeader*>(entry);
      const auto* info = reinterpret_cast<const win::BITMAPINFO*>(entry);
      if (p->mode == FM_MODE_MATTED && e.mask_length == 0) {
        // A movie without mattes shown matted: every pixel is opaque.
        win::HGDIOBJ old = win::SelectObject(mem, p->mask);
        win::PatBlt(mem, 0, 0, p->view.bitmap.width, height, p->black ? win::BLACKNESS : win::WHITENESS);
        // The mask is taken out of the device context again, because SetDIBits needs a bitmap that
        // is not selected into one.
        win::SelectObject(mem, old);
      } else if (p->mode == FM_MODE_MATTED) {
        win::HGLOBAL mask_held{};
        const uint8_t* bits = frame_data(p, e.mask_chunk, e.mask_offset, e.mask_length, &mask_held);
        if (!bits) {
          release_data(p, e.image_chunk, held);
          ok = 0;
          break;
        }
        h->image_size = e.mask_length;
        h->compression = (e.flags & FM_MASK_CODED) ? DIB_RLE8 : DIB_RGB;
        ok = win::SetDIBits(mem, p->mask, 0, static_cast<win::UINT>(height), bits, info, usage) > 0;
        release_data(p, e.mask_chunk, mask_held);
      } else {
        // Without a matte the image's own pixels are set a second time, through the mask colour
        // table, so that transparent and opaque colours become black and white.
        h->image_size = e.image_length;
        h->compression = (e.flags & FM_IMAGE_CODED) ? DIB_RLE8 : DIB_RGB;
        ok = win::SetDIBits(mem, p->mask, 0, static_cast<win::UINT>(height), image, info, usage) > 0;
      }
      // The cached header is shared by all frames with this colour table. The size and coding of
      // one frame are put in just for the call and cleared again.
      h->image_size = 0;
      h->compression = DIB_RGB;
    }
    if (ok) {
      uint8_t* entry = image_entry(p, e.table);
      auto* h = reinterpret_cast<DibHeader*>(entry);
      h->image_size = e.image_length;
      h->compression = (e.flags & FM_IMAGE_CODED) ? DIB_RLE8 : DIB_RGB;
      ok = win::SetDIBits(mem, p->image, 0, static_cast<win::UINT>(height), image,
                          reinterpret_cast<const win::BITMAPINFO*>(entry), usage) > 0;
      h->image_size = 0;
      h->compression = DIB_RGB;
    }
    release_data(p, e.image_chunk, held);
    if (!ok) break;
    p->applied.push_back(f);
    // The bitmaps now show this frame's picture (the loop frame's is frame 0's).
    p->last_applied = (e.flags & FM_LOOP) ? 0 : f;
    ex_poll_sound();
  }
  if (p->palette) win::SelectPalette(mem, old_palette, win::TRUE);
  win::DeleteDC(mem);
  // When the loop frame itself is current, this replaces the 0 set in the loop, so a repeated call
  // finds nothing to do.
  if (ok) p->last_applied = p->current;
  return ok;
}

// Gives the box around the rectangles of all frames still to be applied: 0,0,10,10 and 20,5,30,15
// give 0,0,30,15. It must be asked before fm_apply_frames or fm_draw, after which the range is
// empty.
void fm_changed_rect(const FmPlay* p, win::RECT* out) {
  *out = win::RECT{};
  if (!p->header) return;
  for (const int f : fm_frame_range(p)) {
    const FmEntry e = fm_view_entry(p->view, f);
    const win::RECT r{e.left, e.top, e.right, e.bottom};
    if (r.left >= r.right || r.top >= r.bottom) continue;
    if (out->left >= out->right || out->top >= out->bottom)
      *out = r;
    else
      win::UnionRect(out, out, &r);
  }
}

// Gets the next entry's records and releases them at once, only to have them fetched ahead of
// drawing. A failure here is ignored, since fm_apply_frames gets the records again and reports it.
// After the last entry nothing is fetched.
void fm_preload_next(FmPlay* p) {
  if (!p->header || p->current + 1 >= p->view.entries) return;
  const FmEntry e = fm_view_entry(p->view, p->current + 1);
  if (chunk_get_record(p->chunks, e.image_chunk)) chunk_release(p->chunks, e.image_chunk);
  if (p->mask && p->mode == FM_MODE_MATTED && e.mask_chunk && chunk_get_record(p->chunks, e.mask_chunk))
    chunk_release(p->chunks, e.mask_chunk);
}

void fm_draw(IconId icon, FmPlay* p, win::HDC target, int whole) {
  // A movie that cannot be played shows nothing.
  if (!p->image) {
    ex_report_icon_error(icon, 8);
    return;
  }
  win::HDC mem = win::CreateCompatibleDC(target);
  if (!mem) return;
  win::HPALETTE old_palette{};
  if (p->palette) {
    old_palette = win::SelectPalette(mem, p->palette, win::TRUE);
    win::RealizePalette(mem);
  }
  // The bitmaps are brought up to date before the clip is looked at, so frames are applied even
  // when no part of the movie is visible.
  if (!fm_apply_frames(p, mem)) {
    if (p->palette) win::SelectPalette(mem, old_palette, win::TRUE);
    win::DeleteDC(mem);
    ex_report_icon_error(icon, 8);
    return;
  }
  win::RECT area = p->rect;
  if (!whole) {
    win::RECT clip{};
    if (win::GetClipBox(target, &clip) == win::NULLREGION || !win::IntersectRect(&area, &area, &clip))
      area = win::RECT{};
  }
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (w > 0 && h > 0) {
    // The source offset follows the clipped area: with the movie at left 100 and the clip starting
    // at 130, copying starts at bitmap column 30.
    const int sx = area.left - p->rect.left, sy = area.top - p->rect.top;
    if ((p->mode == FM_MODE_TRANSPARENT || p->mode == FM_MODE_MATTED) && p->mask) {
      // A monochrome mask is copied with the target's text colour for 0 bits and background colour
      // for 1 bits, so these are set to black and white. The caller's settings are put back
      // afterwards.
      const win::COLORREF text = win::SetTextColor(target, 0);
      const win::COLORREF back = win::SetBkColor(target, 0xFFFFFF);
      const int bk = win::SetBkMode(target, win::OPAQUE);
      win::HGDIOBJ old = win::SelectObject(mem, p->mask);
      // Two steps combine mask and image. With black transparent, the mask blackens the opaque
      // pixels by AND and the image is added by OR. Otherwise the mask whitens them by OR and the
      // image is put in by AND. Transparent pixels keep the target only if the image is black, or
      // white in the second case, there.
      win::BitBlt(target, area.left, area.top, w, h, mem, sx, sy, p->black ? win::SRCAND : win::SRCPAINT);
      win::SelectObject(mem, p->image);
      win::BitBlt(target, area.left, area.top, w, h, mem, sx, sy, p->black ? win::SRCPAINT : win::SRCAND);
      win::SelectObject(mem, old);
      win::SetTextColor(target, text);
      win::SetBkColor(target, back);
      win::SetBkMode(target, bk);
    } else {
      win::HGDIOBJ old = win::SelectObject(mem, p->image);
      const win::DWORD rop = p->mode == FM_MODE_OPAQUE ? win::SRCCOPY : 0x990066;
      win::BitBlt(target, area.left, area.top, w, h, mem, sx, sy, rop);
      win::SelectObject(mem, old);
    }
  }
  if (p->palette) win::SelectPalette(mem, old_palette, win::TRUE);
  win::DeleteDC(mem);
}

// Also works on a record that never started or only half started, which fm_start relies on. The
// palette is left alone, as the record does not own it.
void fm_stop(FmPlay* p) {
  auto& list = playing();
  list.erase(std::remove(list.begin(), list.end(), p), list.end());
  if (p->image) win::DeleteObject(p->image);
  if (p->mask) win::DeleteObject(p->mask);
  p->image = win::HBITMAP{};
  p->mask = win::HBITMAP{};
  p->image_cache.clear();
  p->mask_cache.clear();
  if (p->palette_block) mem_free(p->palette_block);
  p->palette_block = win::HGLOBAL{};
  close_movie(p);
  p->last_applied = -1;
}

void fm_playing_palette_changed(IconId icon) {
  for (FmPlay* p : playing()) {
    if (p->icon != icon) continue;
    // The caches are made again; index tables that now name another palette
    // than the one playing are not taken for it.
    const size_t size = static_cast<size_t>(p->view.tables) * cache_entry_size(p);
    p->image_cache.assign(size, 0);
    if (!p->mask_cache.empty()) p->mask_cache.assign(size, 0);
    build_first_entries(p);
  }
}

// ---- Printing ----

int fm_print_open(FmPlay* p, IconId icon) {
  fm_print_close(p);
  p->icon = icon;
  if (!open_movie(p, icon)) return 0;
  p->palette_indices = 0;
  p->color_bytes = 4;
  p->last_applied = -1;
  try {
    p->print_buffer.assign(image_bytes(p), 0);
  } catch (const std::bad_alloc&) {
    close_movie(p);
    return 0;
  }
  return 1;
}

// The buffer keeps its picture between calls, so printing a later frame decodes only the frames in
// between. dc and target may be null when just the copy is wanted.
int fm_print_frame(FmPlay* p, win::HDC dc, const win::RECT* target, win::HGLOBAL* copy) {
  if (copy) *copy = win::HGLOBAL{};
  if (!p->header || p->print_buffer.empty()) return 0;
  // The frame's own entry names its colour table below: one past the
  // entries would be read from whatever follows them.
  if (p->current < 0 || p->current >= p->view.entries) return 0;
  uint8_t info[40 + 1024];
  DibHeader h = p->view.bitmap;
  h.compression = DIB_RGB;
  h.image_size = 0;
  h.colors_used = 256;
  const uint32_t size = image_bytes(p);
  int table = 0;
  for (const int f : fm_frame_range(p)) {
    const FmEntry e = fm_view_entry(p->view, f);
    win::HGLOBAL held{};
    const uint8_t* data = frame_data(p, e.image_chunk, e.image_offset, e.image_length, &held);
    // No release is needed here: frame_data has already given the record back when it returns
    // null.
    if (!data) return 0;
    if (e.flags & FM_IMAGE_CODED)
      dib_rle_decode(data, e.image_length, p->print_buffer.data(), size, &h);
    else
      std::memcpy(p->print_buffer.data(), data, size);
    release_data(p, e.image_chunk, held);
    p->applied.push_back(f);
    p->last_applied = (e.flags & FM_LOOP) ? 0 : f;
  }
  p->last_applied = p->current;
  // The loop frame's table holds frame 0's colours.
  table = fm_view_entry(p->view, p->current).table;
  std::memcpy(info, &h, 40);
  std::memcpy(info + 40, fm_view_table(p->view, table), 1024);
  if (dc && target) {
    const int old = win::SetStretchBltMode(dc, win::COLORONCOLOR);
    win::StretchDIBits(dc, target->left, target->top, target->right - target->left,
                       target->bottom - target->top, 0, 0, h.width, h.height, p->print_buffer.data(),
                       reinterpret_cast<const win::BITMAPINFO*>(info), win::DIB_RGB_COLORS, win::SRCCOPY);
    win::SetStretchBltMode(dc, old);
  }
  if (copy) {
    // The copy is one block that the caller then owns: the 40-byte header, 256 colours and, from
    // byte 1064 on, the uncompressed pixels.
    win::HGLOBAL block = mem_alloc(sizeof info + size, MEM_MOVABLE);
    if (!block) return 0;
    auto* b = static_cast<uint8_t*>(mem_lock(block));
    std::memcpy(b, info, sizeof info);
    std::memcpy(b + sizeof info, p->print_buffer.data(), size);
    mem_unlock(block);
    *copy = block;
  }
  return 1;
}

void fm_print_close(FmPlay* p) {
  close_movie(p);
  p->print_buffer.clear();
  p->last_applied = -1;
}
