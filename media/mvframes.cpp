// Frame movies in the movie viewer: an icon's stored frames or a file read
// frame by frame through its movie importer.
#include "media/mvframes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/dib.h"
#include "display/dibrle.h"
#include "display/fmovie.h"
#include "display/fmplay.h"
#include "fileops/cllink.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "media/impdll.h"
#include "media/mvicon.h"
#include "win/gdi_bitmap.h"

namespace {

// Plays a frame movie in a viewer rectangle, one frame for each paint call. A preview pulls its
// next frame through the importer into the state's buffer and stretches that to the screen; an
// icon's movie is drawn by its FmPlay into a memory bitmap first. The loading functions clear the
// state, open the source, fit it into the box and set the kind by which mv_viewer_paint chooses.
// The buffer has to live from paint to paint, because run-length frames hold just the changes to
// the frame before. mv_viewer_clear ends both kinds and also runs from the destructor.
MovieImportRecord* importer_record(const MvViewerState* s) {
  if (!s->movie || mem_get_size(s->movie) < FM_MOVIE_RECORD_SIZE) return nullptr;
  const auto* m = static_cast<const uint8_t*>(mem_deref(s->movie));
  // The importer record's handle lies in bytes 30 to 33, low byte first: 78 56 34 12 gives
  // 0x12345678.
  const uint32_t handle =
      m[30] | m[31] << 8 | static_cast<uint32_t>(m[32]) << 16 | static_cast<uint32_t>(m[33]) << 24;
  return fm_importer_record(handle);
}

uint32_t frame_bytes(const DibHeader& h) {
  // A negative height means rows stored top down. It is negated in 64 bits because the lowest
  // 32-bit value has no positive counterpart.
  const uint32_t rows = static_cast<uint32_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
  return dib_row_bytes(h.width, h.bit_count) * rows;
}

// Opens the preview's movie (again, for the next round) and readies the
// frame it is built up in.
int open_preview(MvViewerState* s) {
  // After an error further down the opened movie stays in s->movie, where mv_viewer_clear finds
  // and closes it.
  const int r = fm_open_importer(&s->importer, s->path.get(), &s->movie);
  if (r != 0) return r;
  MovieImportRecord* rec = importer_record(s);
  if (!rec) return MIR_ERR_MEMORY;
  const DibHeader& h = rec->header;
  // Only pictures the viewer can draw: 8 bits or fewer are decoded here,
  // others come whole; the sides stay within what the record keeps.
  if (h.width <= 0 || h.height == 0 || h.width > 0x7FFF || std::abs(h.height) > 0x7FFF ||
      (h.bit_count != 1 && h.bit_count != 4 && h.bit_count != 8 && h.bit_count != 24 && h.bit_count != 32))
    return MIR_ERR_BAD_FILE;
  s->movie_width = h.width;
  s->movie_height = std::abs(h.height);
  s->frames = rec->frame_count;
  s->frame = 0;
  try {
    // Zeroed, so that a first run-length frame starts from a known picture. The side limit above
    // keeps the size within 32 bits: 32767 pixels at 32 bits make rows of 131068 bytes, and 32767
    // such rows come to 4294705156, just under 2^32.
    s->buffer.assign(frame_bytes(h), 0);
  } catch (const std::bad_alloc&) {
    return MIR_ERR_MEMORY;
  }
  return 0;
}

void close_preview(MvViewerState* s) {
  if (s->movie) fm_close_importer(&s->importer, s->movie);
  // Emptying the handle lets a second call pass without closing the movie twice.
  s->movie = win::HGLOBAL{};
}

// The importer's next frame into the buffer; at the end of a movie that
// reports no error, the movie starts again from its first frame. 1 when
// the buffer holds a new frame.
int next_preview_frame(MvViewerState* s) {
  MovieImportRecord* r = importer_record(s);
  if (!r) return 0;
  if (!s->importer.next_frame(r)) {
    // s->frame counts the frames painted since the last open. At 0 the movie has shown nothing
    // yet, and reopening it would only meet the same end again.
    if (r->error != 0 || s->frame == 0) return 0;
    close_preview(s);
    if (open_preview(s) != 0) return 0;
    // Reopening made a new record; the pointer taken above belonged to the closed movie.
    r = importer_record(s);
    if (!r || !s->importer.next_frame(r)) return 0;
  }
  int ok = 1;
  const DibHeader& h = r->header;
  // The buffer's size was set when the movie opened, and both the decoding and the drawing rely on
  // it.
  if (frame_bytes(h) != s->buffer.size()) {
    ok = 0;  // a frame of another size than the movie's
  } else if (r->flags & MIR_CODED) {
    // Run-length frames change the frame before them: they are applied to
    // the buffer, never drawn on their own.
    ok = h.bit_count == 8 && r->bits && r->bits_size &&
                 dib_rle_decode(r->bits, r->bits_size, s->buffer.data(),
                                static_cast<uint32_t>(s->buffer.size()), &h)
             ? 1
             : 0;
  } else if (r->bits && r->bits_size >= s->buffer.size()) {
    std::memcpy(s->buffer.data(), r->bits, s->buffer.size());
  } else {
    ok = 0;
  }
  ++r->current_frame;
  // The frame's memory is released whether or not the frame was usable, but after the copy or
  // decode above has read it.
  if ((r->flags & MIR_HOST_FREES) && r->bits_handle) {
    mem_free(win::HGLOBAL(r->bits_handle));
    r->bits_handle = 0;
    r->bits = nullptr;
  }
  return ok;
}

int paint_preview(MvViewerState* s, win::HDC dc) {
  if (!next_preview_frame(s)) return 0;
  const MovieImportRecord* r = importer_record(s);
  // Fetched anew, since getting the frame may have reopened the movie.
  if (!r) return 0;
  struct {
    win::BITMAPINFOHEADER header;
    win::RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = r->header.width;
  // The sign is kept here to tell GDI the row order, while the source rectangle below uses the
  // absolute height.
  info.header.biHeight = r->header.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = r->header.bit_count;
  // Run-length frames are expanded in the buffer by now, so the bits are described as uncompressed
  // for them too.
  info.header.biCompression = win::BI_RGB;
  if (r->header.bit_count <= 8) {
    // 4 bits give 16 colours; 8 bits give 256, which just fills the table.
    const uint32_t count = 1u << r->header.bit_count;
    info.header.biClrUsed = count;
    for (uint32_t i = 0; i < count; ++i) {
      info.colors[i].rgbBlue = r->colors[i].blue;
      info.colors[i].rgbGreen = r->colors[i].green;
      info.colors[i].rgbRed = r->colors[i].red;
    }
  }
  win::SetStretchBltMode(dc, win::COLORONCOLOR);
  win::StretchDIBits(dc, s->left, s->top, s->width, s->height, 0, 0, s->movie_width, s->movie_height,
                     s->buffer.data(), reinterpret_cast<const win::BITMAPINFO*>(&info), win::DIB_RGB_COLORS,
                     win::SRCCOPY);
  ++s->frame;
  return 1;
}

int paint_icon_frames(MvViewerState* s, win::HDC dc) {
  FmPlay* p = s->play.get();
  if (!p || !p->image || s->frames <= 0) return 0;
  const int32_t w = s->movie_width, h = s->movie_height;
  win::HDC mem = win::CreateCompatibleDC(dc);
  win::HBITMAP bitmap = win::CreateCompatibleBitmap(dc, w, h);
  if (!mem || !bitmap) {
    if (bitmap) win::DeleteObject(bitmap);
    if (mem) win::DeleteDC(mem);
    return 0;
  }
  win::HGDIOBJ old = win::SelectObject(mem, bitmap);
  // The frame combined with its mask over white, as the icon's ink asks.
  win::PatBlt(mem, 0, 0, w, h, win::WHITENESS);
  // The frame is drawn at its own size from the bitmap's corner; scaling is left to the StretchBlt
  // below.
  p->rect = win::RECT{0, 0, w, h};
  p->current = std::clamp(s->frame, 0, s->frames - 1);
  fm_draw(s->icon, p, mem, 1);
  win::SetStretchBltMode(dc, win::COLORONCOLOR);
  win::StretchBlt(dc, s->left, s->top, s->width, s->height, mem, 0, 0, w, h, win::SRCCOPY);
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back first.
  win::SelectObject(mem, old);
  win::DeleteObject(bitmap);
  win::DeleteDC(mem);
  // Three frames play as 0, 1, 2, 0. A paint that failed earlier has returned without advancing.
  s->frame = s->frame + 1 >= s->frames ? 0 : s->frame + 1;
  return 1;
}

}  // namespace

MvViewerState::~MvViewerState() {
  mv_viewer_clear(this);
}

// Works in 64 bits so that the products cannot overflow. A 640 x 480 movie in a 320 x 200 box
// compares 640 * 200 = 128000 with 480 * 320 = 153600, so the height decides: scale 200 * 100 /
// 480 = 41, size 262 x 196, placed 29 right of and 2 below the box's corner.
void mv_viewer_fit(MvViewerState* s, int32_t left, int32_t top, int32_t width, int32_t height) {
  const int64_t mw = s->movie_width, mh = s->movie_height;
  if (mw <= 0 || mh <= 0 || width <= 0 || height <= 0) {
    s->scale = 0;
    s->left = left;
    s->top = top;
    s->width = s->height = 0;
    return;
  }
  int64_t w = mw, h = mh;
  s->scale = 100;
  if (mw > width || mh > height) {
    // The side that overflows more by its proportion decides, so that
    // both sides fit.
    const bool by_width = mw * height >= mh * width;
    s->scale = static_cast<int>(by_width ? width * int64_t{100} / mw : height * int64_t{100} / mh);
    // The percentage can truncate to 0, as for 20000 pixels in a box of 100. One pixel is kept
    // then, because mv_viewer_paint refuses an empty rectangle.
    w = std::clamp<int64_t>(mw * s->scale / 100, 1, width);
    h = std::clamp<int64_t>(mh * s->scale / 100, 1, height);
  }
  s->width = static_cast<int32_t>(w);
  s->height = static_cast<int32_t>(h);
  s->left = left + static_cast<int32_t>((width - w) / 2);
  s->top = top + static_cast<int32_t>((height - h) / 2);
}

int mv_viewer_load_preview(win::HGLOBAL importers, const char* path, const win::RECT& box,
                           MvViewerState* out) {
  mv_viewer_clear(out);
  if (!path || !path[0]) return 0;
  ImporterEntry e{};
  if (!mv_find_importer(importers, path, &e) || !e.open_movie || !e.next_movie_frame || !e.close_movie)
    return 0;
  out->importer = MovieImporter{e.open_movie, e.next_movie_frame, e.close_movie};
  const size_t n = std::strlen(path) + 1;
  // The path is copied before the open, as the importer goes on reading it after this call's
  // argument may be gone.
  out->path = std::make_unique<char[]>(n);
  std::memcpy(out->path.get(), path, n);
  const int code = open_preview(out);
  if (code != 0) {
    mv_viewer_clear(out);
    if (const int word = mv_import_message_word(code)) show_message(MV_MESSAGE_IMPORT, word, path);
    return 0;
  }
  // The kind is set once the movie is open, so a state whose load failed paints nothing.
  out->kind = MV_VIEW_IMPORTER;
  mv_viewer_fit(out, box.left, box.top, box.right - box.left, box.bottom - box.top);
  return 1;
}

int mv_viewer_setup_frames(IconId icon, const win::RECT& box, MvViewerState* s) {
  mv_viewer_clear(s);
  if (!icon) return 0;
  const uint32_t library = cl_linked_library_icon(icon);
  const IconId source = library ? library : icon;
  auto play = std::make_unique<FmPlay>();
  win::HDC screen = win::GetDC(win::HWND{});
  const int started = fm_start(source, play.get(), screen, win::HPALETTE{});
  win::ReleaseDC(win::HWND{}, screen);
  if (!started || play->frame_count <= 0) {
    // The play is stopped here even if its start failed, because the state does not own it yet and
    // its clear would not reach it.
    fm_stop(play.get());
    return 0;
  }
  s->icon = source;
  s->movie_width = play->view.bitmap.width;
  s->movie_height = std::abs(play->view.bitmap.height);
  s->frames = play->frame_count;
  s->frame = 0;
  // From here the state owns the play, and mv_viewer_clear stops it.
  s->play = std::move(play);
  s->kind = MV_VIEW_ICON_FRAMES;
  mv_viewer_fit(s, box.left, box.top, box.right - box.left, box.bottom - box.top);
  return 1;
}

int mv_viewer_paint(MvViewerState* s, win::HDC dc) {
  if (!s || !dc || s->width <= 0 || s->height <= 0) return 0;
  switch (s->kind) {
    case MV_VIEW_IMPORTER:
      return paint_preview(s, dc);
    case MV_VIEW_ICON_FRAMES:
      return paint_icon_frames(s, dc);
    default:
      return 0;
  }
}

void mv_viewer_clear(MvViewerState* s) {
  if (!s) return;
  // Closing comes first: it calls the importer's own entry, and the movie's record still refers to
  // the path. Both are dropped further down.
  close_preview(s);
  if (s->play) fm_stop(s->play.get());
  s->play.reset();
  s->path.reset();
  s->buffer.clear();
  s->importer = MovieImporter{};
  s->icon = 0;
  s->kind = MV_VIEW_NONE;
  s->movie_width = s->movie_height = s->frames = s->frame = 0;
  s->scale = 100;
  s->left = s->top = s->width = s->height = 0;
}
