// Pictures as metafile picture blocks, device bitmaps, bitmap blocks and
// stretched offscreen copies, with the offscreen-image and mapping helpers.
#include "display/pigform.h"

#include "display/dib_w.h"
#include "display/pigdraw.h"
#include "display/pigfmt.h"
#include "frame/mem32_w.h"
#include "win/user.h"

namespace {

// The picture's origin rectangle moved to (0, 0).
bool origin_at_zero(win::HGLOBAL picture, int file, win::RECT* out) {
  win::RECT r{};
  if (!picture || !pig_get_recorded_bounds(picture, file, &r)) return false;
  *out = win::RECT{0, 0, r.right - r.left, r.bottom - r.top};
  // An empty or inverted rectangle is refused here, so the callers go on only with a real size. An
  // origin of (100, 50)-(300, 200) becomes (0, 0)-(200, 150), which lets right and bottom serve as
  // width and height.
  return out->right > 0 && out->bottom > 0;
}

// A screen-compatible bitmap of that size, or none.
win::HBITMAP screen_bitmap(int32_t width, int32_t height) {
  // The screen's context is the model because a fresh memory context holds a 1 by 1 monochrome
  // bitmap, and a bitmap compatible with that would be monochrome too.
  win::HDC screen = win::GetDC(win::HWND{});
  win::HBITMAP b = screen ? win::CreateCompatibleBitmap(screen, width, height) : win::HBITMAP{};
  if (screen) win::ReleaseDC(win::HWND{}, screen);
  return b;
}

// A new bitmap's pixels are undefined, and the picture's items need not cover them all. The brush
// is a stock object, so nobody deletes it.
void fill_white(win::HDC dc, int32_t width, int32_t height) {
  win::RECT r{0, 0, width, height};
  win::FillRect(dc, &r, win::handle_from<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH).v));
}

}  // namespace

// ---- Metafiles ----

win::HDC pig_metafile_begin(PigMetafileRecorder* recorder, int32_t width, int32_t height) {
  if (!recorder) return win::HDC{};
  recorder->width = width;
  recorder->height = height;
  recorder->dc = win::CreateMetaFileA(nullptr);
  return recorder->dc;
}

win::HGLOBAL pig_metafile_end(PigMetafileRecorder* recorder) {
  if (!recorder || !recorder->dc) return nullptr;
  win::HGLOBAL block = mem_alloc(sizeof(win::METAFILEPICT), MEM_MOVABLE_ZERO);
  // Closed even when the block could not be allocated: closing is what ends the recording context
  // and yields the handle that can then be deleted.
  win::HMETAFILE mf = win::CloseMetaFile(recorder->dc);
  // The context is gone after closing; clearing it makes a second call answer none instead of
  // closing it again.
  recorder->dc = win::HDC{};
  auto* p = block ? static_cast<win::METAFILEPICT*>(mem_lock(block)) : nullptr;
  if (!mf || !p) {
    // Neither a block without a metafile nor a metafile without its block.
    if (mf) win::DeleteMetaFile(mf);
    if (p) mem_unlock(block);
    mem_free(block);
    return nullptr;
  }
  // In text mode one unit is one pixel, so the extents are the recorder's width and height
  // unscaled.
  p->mm = win::MM_TEXT;
  p->xExt = recorder->width;
  p->yExt = recorder->height;
  p->hMF = mf;
  mem_unlock(block);
  return block;
}

int pig_metafile_free(win::HGLOBAL block) {
  if (!block) return 1;
  auto* p = static_cast<win::METAFILEPICT*>(mem_lock(block));
  if (!p) return 0;
  // The handle is read while the block is still locked. From here on the block is freed whatever
  // the deletion answers, so a 0 from a failed deletion does not mean that the block still exists.
  const int r = win::DeleteMetaFile(p->hMF) ? 1 : 0;
  mem_unlock(block);
  mem_free(block);
  return r;
}

win::HGLOBAL pig_to_metafile(win::HGLOBAL picture, int file, uint32_t icon, int embedding) {
  win::RECT place{};
  if (!origin_at_zero(picture, file, &place)) return nullptr;
  PigMetafileRecorder rec{};
  win::HDC dc = pig_metafile_begin(&rec, place.right, place.bottom);
  if (!dc) return nullptr;
  const int e = pig_draw_to_dc(picture, file, dc, 1, icon, embedding, &place);
  // Ended before the drawing's result is looked at, since the recording must be closed before it
  // can be thrown away. The block may be none here, which pig_metafile_free accepts.
  win::HGLOBAL block = pig_metafile_end(&rec);
  if (e != PIG_OK) {
    pig_metafile_free(block);
    return nullptr;
  }
  return block;
}

// ---- Bitmaps ----

win::HBITMAP pig_to_device_bitmap(win::HGLOBAL picture, int file, uint32_t icon, int embedding,
                                  win::HPALETTE palette) {
  win::RECT place{};
  if (!origin_at_zero(picture, file, &place)) return win::HBITMAP{};
  PigOffscreen off{};
  win::HDC dc = pig_offscreen_open(&off, place.right, place.bottom);
  if (!dc) return win::HBITMAP{};
  win::HPALETTE kept{};
  if (palette) {
    // Selected and realised before drawing so that the items' colours map through it. The former
    // palette goes back before the context is deleted, leaving the caller's palette selected
    // nowhere.
    kept = win::SelectPalette(dc, palette, 0);
    win::RealizePalette(dc);
  }
  const int e = pig_draw_to_dc(picture, file, dc, 0, icon, embedding, &place);
  if (palette) win::SelectPalette(dc, kept, 0);
  // The bitmap leaves the offscreen image: take it out before closing.
  win::HBITMAP bitmap = off.bitmap;
  // This repeats pig_offscreen_close without its last step, which would delete the bitmap being
  // returned. A bitmap cannot be deleted while selected, so it is deselected first; on success the
  // caller owns it.
  win::SelectObject(off.dc, off.previous);
  win::DeleteDC(off.dc);
  if (e != PIG_OK) {
    win::DeleteObject(bitmap);
    return win::HBITMAP{};
  }
  return bitmap;
}

win::HGLOBAL pig_to_dib(win::HGLOBAL picture, int file, uint32_t icon, int embedding, win::HPALETTE palette) {
  win::HBITMAP bitmap = pig_to_device_bitmap(picture, file, icon, embedding, palette);
  if (!bitmap) return nullptr;
  // The bitmap is no longer selected into a context at this point, as reading its bits requires.
  // It is only a stage on the way and is deleted whether or not the block could be made.
  win::HGLOBAL block = dib_from_bitmap(bitmap, 0, 0, palette);
  win::DeleteObject(bitmap);
  return block;
}

int pig_draw_stretched(win::HDC device, win::HGLOBAL picture, int file, const win::RECT* source,
                       const win::RECT* destination) {
  win::RECT origin{};
  if (!picture || !source || !destination || !pig_get_recorded_bounds(picture, file, &origin))
    return PIG_ERR_NONE;
  PigOffscreen off{};
  // Sized by the right and bottom edges, not by the width and height, because the picture keeps
  // its own coordinates. An origin of (100, 50)-(300, 200) needs a 300 by 200 image, and the
  // source rectangle is given in those same coordinates.
  win::HDC dc = pig_offscreen_open(&off, origin.right, origin.bottom);
  if (!dc) return PIG_ERR_MEMORY;
  // At its own coordinates: the origin rectangle's top-left stays where it is.
  const win::POINT at{origin.left, origin.top};
  PigDrawRequest q{};
  q.device = dc;
  q.picture = picture;
  q.file = file;
  q.position = &at;
  const int e = pig_draw(&q);
  // A failed drawing leaves the device untouched; the image is closed either way.
  if (e == PIG_OK)
    pig_offscreen_stretch(&off, device, source->left, source->top, source->right, source->bottom,
                          destination->left, destination->top, destination->right, destination->bottom);
  pig_offscreen_close(&off);
  return e;
}

// ---- Offscreen images ----

win::HDC pig_offscreen_open(PigOffscreen* off, int32_t width, int32_t height) {
  if (!off) return win::HDC{};
  *off = PigOffscreen{};
  // The structure is already cleared, so after any failure pig_offscreen_close finds no context
  // and does nothing.
  if (width <= 0 || height <= 0) return win::HDC{};
  off->bitmap = screen_bitmap(width, height);
  if (!off->bitmap) return win::HDC{};
  off->dc = win::CreateCompatibleDC(win::HDC{});
  if (!off->dc) {
    win::DeleteObject(off->bitmap);
    *off = PigOffscreen{};
    return win::HDC{};
  }
  // The context's first bitmap is remembered because it must be selected again before this one can
  // be deleted.
  off->previous = win::SelectObject(off->dc, off->bitmap);
  fill_white(off->dc, width, height);
  return off->dc;
}

void pig_offscreen_close(PigOffscreen* off) {
  if (!off || !off->dc) return;
  // The order matters: deselect the bitmap, delete the context, then delete the bitmap. Clearing
  // the structure afterwards turns a second close into a no-op.
  win::SelectObject(off->dc, off->previous);
  win::DeleteDC(off->dc);
  win::DeleteObject(off->bitmap);
  *off = PigOffscreen{};
}

void pig_offscreen_stretch(PigOffscreen* off, win::HDC device, int32_t src_left, int32_t src_top,
                           int32_t src_right, int32_t src_bottom, int32_t dst_left, int32_t dst_top,
                           int32_t dst_right, int32_t dst_bottom) {
  if (!off || !off->dc) return;
  // This mode drops surplus rows and columns when shrinking, where the default mode combines them
  // with AND and darkens colour images. The device's own mode is put back afterwards unless
  // setting it failed with 0.
  const int kept = win::SetStretchBltMode(device, win::COLORONCOLOR);
  win::StretchBlt(device, dst_left, dst_top, dst_right - dst_left, dst_bottom - dst_top, off->dc, src_left,
                  src_top, src_right - src_left, src_bottom - src_top, win::SRCCOPY);
  if (kept) win::SetStretchBltMode(device, kept);
}

void pig_offscreen_blit(PigOffscreen* off, win::HDC device, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t src_x, int32_t src_y) {
  if (!off || !off->dc) return;
  win::BitBlt(device, x, y, width, height, off->dc, src_x, src_y, win::SRCCOPY);
}

win::HGLOBAL pig_offscreen_to_dib(PigOffscreen* off, win::HPALETTE palette) {
  if (!off || !off->bitmap) return nullptr;
  // The bitmap is read outside any context.
  win::SelectObject(off->dc, off->previous);
  win::HGLOBAL block = dib_from_bitmap(off->bitmap, 0, 0, palette);
  // Selected again so that the image can still be drawn into, copied or closed after the
  // conversion, even a failed one.
  off->previous = win::SelectObject(off->dc, off->bitmap);
  return block;
}

// ---- Mapping modes ----

void pig_dc_reset_mapping(win::HDC device) {
  // Text mode has fixed extents of one unit per pixel, so only the two origins need resetting.
  win::SetMapMode(device, win::MM_TEXT);
  win::SetWindowOrgEx(device, 0, 0, nullptr);
  win::SetViewportOrgEx(device, 0, 0, nullptr);
}

void pig_dc_set_mapping(win::HDC device, const win::RECT* viewport, const win::RECT* window) {
  if (!viewport || !window) return;
  // The mode comes first because extents set under a fixed-scale mode are ignored. With a viewport
  // of (0, 0)-(100, 50) and a window of (0, 0)-(200, 100), everything draws at half size.
  win::SetMapMode(device, win::MM_ANISOTROPIC);
  win::SetViewportOrgEx(device, viewport->left, viewport->top, nullptr);
  win::SetViewportExtEx(device, viewport->right - viewport->left, viewport->bottom - viewport->top, nullptr);
  win::SetWindowOrgEx(device, window->left, window->top, nullptr);
  win::SetWindowExtEx(device, window->right - window->left, window->bottom - window->top, nullptr);
}

// The inverse of pig_dc_set_mapping: each far edge is origin plus extent, so the rectangles can be
// handed back to it later. Either output may be null, and a negative extent gives an inverted
// rectangle.
void pig_dc_get_mapping(win::HDC device, win::RECT* viewport, win::RECT* window) {
  win::POINT o{};
  win::SIZE e{};
  if (viewport) {
    win::GetViewportOrgEx(device, &o);
    win::GetViewportExtEx(device, &e);
    *viewport = win::RECT{o.x, o.y, o.x + e.cx, o.y + e.cy};
  }
  if (window) {
    win::GetWindowOrgEx(device, &o);
    win::GetWindowExtEx(device, &e);
    *window = win::RECT{o.x, o.y, o.x + e.cx, o.y + e.cy};
  }
}
