// The importer's text service and the picture preview.
#include "display/pigtext.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "display/color_w.h"
#include "display/gfxdrw_w.h"
#include "display/pigfmt.h"
#include "engine/extext.h"
#include "expr/embed.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "frame/str.h"
#include "store/node.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "text/font.h"
#include "text/fontmap.h"
#include "text/rtfimport.h"
#include "text/scroll.h"
#include "text/tsmatch.h"
#include "win/kernel.h"

namespace {

// Answers a picture importer's numbered messages by editing one text object held in the service
// structure, imports a text file for it, and draws reduced previews of pictures. An importer's
// calls all pass through the callback that the initialiser stores: message 1 makes the text
// object, the messages that fill, style, measure or pack it need that object, and message 3
// destroys it. The file import is reached through message 24 or directly, and runs once per
// initialised service. The preview is separate from the service: layout works out the scale and
// rectangle, and drawing uses them.
constexpr int kPreviewMessage = 11;
constexpr int kPreviewArgument = 6;
constexpr int kMaxTabs = 100;

// Multiplies in 64 bits before dividing, so the product of two 32-bit values does not overflow.
// The quotient is truncated towards zero, and a zero divisor gives 0.
int32_t mul_div(int64_t a, int64_t b, int64_t c) {
  return c ? static_cast<int32_t>(a * b / c) : 0;
}

// Measures the string in the style at the start of the selection, without inserting it. The box is
// relative to the baseline: a width of 40, ascent of 12 and descent of 3 give left 0, top -12,
// right 40, bottom 3. Returns 0 and leaves the box untouched when the request is unusable or there
// is no style.
int measure(TextHandle text, PigTextMeasure* m) {
  if (!m || !m->text || m->length < 0) return 0;
  const int length = std::min<int32_t>(m->length, ED_MAX_TEXT);
  const int file = ed_file_number(text);
  const int style = ed_style_of_selection_start(text, false);
  if (!style) return 0;
  win::HDC dc = win::GetDC(win::HWND());
  const int width = ts_text_width(dc, style, file, m->text, length);
  const int ascent = ts_style_ascent(style, file, FONT_PLATFORM_WIN);
  const int descent = ts_style_descent(style, file, FONT_PLATFORM_WIN);
  win::ReleaseDC(win::HWND(), dc);
  // Gives back the style obtained from the selection above; the early returns happen before one is
  // held.
  ts_release_style(style, file);
  m->box = win::RECT{0, -ascent, width, descent};
  return 1;
}

}  // namespace

// Resets the whole structure, including options, flags, the text handle and the mark of a finished
// import, so anything a caller wants to set must be set afterwards.
void pig_text_service_init(PigTextService* s, uint32_t owner) {
  *s = PigTextService{};
  s->version = PIG_TEXT_SERVICE_VERSION;
  s->callback = pig_text_service_call;
  s->owner = owner;
}

// Messages 1 and 24 come before the check for a text object, because the first creates it and the
// second can work without one. Every other message returns 0 until the object exists; after that,
// an unknown number is accepted with 1.
int pig_text_service_call(PigTextService* s, int message, int32_t value, void* data) {
  if (!s) return 0;
  if (message == 1) {
    // A repeated message 1 replaces the old object, so its content is lost.
    if (s->text) ed_destroy(s->text);
    win::RECT none{0, 0, 0, 0};
    s->text = ed_create(&none, &none, nd_id_file(s->owner), win::HWND());
    return s->text ? 1 : 0;
  }
  if (message == 24) {
    const char* path = static_cast<const char*>(data);
    if (!path) return 1;
    return rtf_import_file(path, data, s);
  }
  TextHandle t = s->text;
  if (!t) return 0;
  switch (message) {
    case 2: {
      // Never more than the text object can still hold, nor past the data.
      if (!data || value <= 0) return 1;
      // Text beyond the room left is cut, and the importer still gets 1: with room for 10
      // characters, a run of 25 inserts its first 10.
      const int room = ED_MAX_TEXT - ed_text_length(t);
      const int n = std::min<int32_t>(value, room);
      if (n > 0) ed_insert_text(t, static_cast<const char*>(data), n);
      return 1;
    }
    case 3:
      ed_destroy(t);
      // Clearing the handle makes later messages return 0 and keeps a new message 1 from
      // destroying the same object twice.
      s->text = TextHandle();
      return 1;
    case 4: {
      const auto* f = static_cast<const PigTextFont*>(data);
      if (!f) return 0;
      int32_t size = f->size;
      char face[64] = {};
      if (f->face) str_copy_bounded(face, f->face, sizeof face);
      if (f->mapped) {
        // In 64 bits: any size an importer hands over scales without overflow.
        size = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(size) * 3 / 4, -999, 999));
        if (face[0] && fmap_loaded()) {
          char mapped[64] = {};
          int translate = 0;
          int32_t mapped_size = size;
          const int r = fmap_map_font(mapped, sizeof mapped, &mapped_size, &translate, FONT_PLATFORM_MAC,
                                      face, size, FONT_PLATFORM_WIN);
          // Any other result, or an empty mapped name, keeps the importer's own face with the size
          // already scaled by 3/4, for example 16 to 12.
          if ((r == 1 || r == 3) && mapped[0]) {
            std::memcpy(face, mapped, sizeof face);
            face[sizeof face - 1] = 0;
            size = mapped_size;
          }
        }
      }
      // Applies to mapped and unmapped sizes alike, so zero and negative sizes end as 1.
      size = std::clamp(size, 1, 999);
      if (face[0])
        ed_set_selection_font_size(t, face, size);
      else
        ed_set_selection_size(t, size);
      return 1;
    }
    case 5:
      ed_set_selection_style_bits(t, TS_STYLE_BITS, static_cast<uint32_t>(value));
      return 1;
    case 6:
      ed_set_selection_color(t, static_cast<uint32_t>(value) & 0xFFFFFF);
      return 1;
    case 7:
      ed_set_back_color(t, value);
      return 1;
    case 8:
      ed_set_line_spacing(t, value);
      return 1;
    case 9:
      ed_set_paragraph_alignment(t, std::clamp<int32_t>(value, 0, 3));
      return 1;
    case 10:
      ed_set_paragraph_left(t, value);
      return 1;
    case 11:
      ed_set_paragraph_right(t, value);
      return 1;
    case 12:
      ed_set_paragraph_indent(t, std::clamp<int32_t>(value, -32767, 32767));
      return 1;
    case 13: {
      // A count past what a style holds, or without stops, sets none.
      if (value < 0 || value > kMaxTabs || (value > 0 && !data)) return 0;
      ed_set_paragraph_tabs(t, value, static_cast<const int32_t*>(data));
      return 1;
    }
    case 14:
      ed_set_draw_mode(t, value);
      return 1;
    case 15:
      ed_set_selection_number_format(t, static_cast<uint32_t>(value));
      return 1;
    case 16:
      return measure(t, static_cast<PigTextMeasure*>(data));
    case 17: {
      const int style = ed_style_of_selection_start(t, value != 0);
      if (data) {
        // The result is written as two bytes by copying, so the importer's buffer needs neither
        // more room nor any alignment.
        const auto v = static_cast<int16_t>(style);
        std::memcpy(data, &v, sizeof v);
      }
      return style != 0;
    }
    case 18:
      ed_apply_style_to_selection(t, value);
      return 1;
    case 19:
      ed_release_style(t, value);
      return 1;
    case 20: {
      const auto* given = static_cast<const win::RECT*>(data);
      if (!given) return 0;
      // A stored text keeps 16-bit coordinates: the rectangle is held to
      // them, so no width or move computed from it can overflow.
      auto held = [](int32_t v) { return std::clamp<int32_t>(v, -32767, 32767); };
      win::RECT layout{held(given->left), held(given->top), held(given->right), held(given->bottom)};
      const win::RECT* r = &layout;
      ed_set_layout_rect(t, r);
      win::RECT d = *r;
      // The display rectangle is inset by 5 on the left and right only: a layout from 0 to 200
      // displays from 5 to 195.
      d.left += 5;
      d.right -= 5;
      ed_set_display_rect(t, &d);
      return 1;
    }
    case 21: {
      auto* p = static_cast<PigTextPack*>(data);
      if (!p) return 0;
      const int length = ed_text_length(t);
      const int start = std::clamp<int>(p->start, 0, length), end = std::clamp<int>(p->end, start, length);
      if (!(s->options & PIG_TEXT_KEEP_EXPRESSIONS)) {
        // What the expressions show becomes plain text of the record.
        ExTextEmbed embed(t);
        embed_delete_marks(&embed);
        embed.commit();
      }
      ed_mark_styles_changed(t);
      p->record = ed_pack_range(t, start, end, 0, &p->size);
      return p->record ? 1 : 0;
    }
    case 22: {
      const int length = ed_text_length(t);
      const auto v = static_cast<int16_t>(edc_char_page_down(t, std::clamp<int32_t>(value, 0, length)));
      if (data) std::memcpy(data, &v, sizeof v);
      return 1;
    }
    default:
      return 1;
  }
}

int rtf_import_file(const char* path, void*, PigTextService* service) {
  if (!service || service->imported) return 0;
  // Set before the file is opened, so a failed attempt counts too: a second call returns 0 without
  // trying again.
  service->imported = 1;
  FilePath* fp = nullptr;
  if (fsp_new_from_text(path, &fp) != 0 || !fp) {
    // The path may have been made even though the call reported an error, so it is freed here as
    // well.
    if (fp) fsp_free(fp);
    return 1;
  }
  FsFile file = fs_open_file(fp, FS_MODE_READ);
  fsp_free(fp);
  if (!file.handle) return 1;
  const int32_t length = fs_get_length(file);
  if (length < 0) {
    fs_close_file(file);
    return 1;
  }
  if (length == 0) {
    fs_close_file(file);
    return 2;
  }
  std::string bytes;
  // The length comes from the file, so a failed allocation is turned into result 3 after closing
  // the file, not thrown at the importer.
  try {
    bytes.resize(static_cast<size_t>(length));
  } catch (...) {
    fs_close_file(file);
    return 3;
  }
  const int32_t got = fs_read_file(file, bytes.data(), static_cast<uint32_t>(length), FS_FROM_START, 0);
  fs_close_file(file);
  // A short read counts as a failure, so a partly filled buffer is never parsed.
  if (got != length) return 1;
  RtfImportJob job{};
  job.icon = service->owner;
  job.flags = service->flags;
  job.file = nd_id_file(service->owner);
  // A text object the importer made takes the first page; without one the
  // pages go to the owner's display.
  job.target = service->text;
  return rtf_map_result(rtf_import(service->text, bytes.data(), length, win::POINT{0, 0}, &job));
}

double pig_preview_layout(int32_t width, int32_t height, const win::RECT* frame, win::RECT* drawn) {
  if (drawn) *drawn = win::RECT{0, 0, 0, 0};
  if (!frame || width <= 0 || height <= 0) return 0;  // nothing to scale: no division by an empty side
  const int32_t w = frame->right - frame->left, h = frame->bottom - frame->top;
  double scale = 100;
  // Pictures are only ever reduced, by the tighter side in whole percent. A 400 by 300 picture in
  // a 200 by 200 frame gives 50 and 66, so 50: it is drawn 200 by 150, 25 below the frame's top.
  if (height > h || width > w) scale = std::min(mul_div(100, w, width), mul_div(100, h, height));
  // An empty frame, or a picture over 100 times larger than it on one side, truncates to 0 percent
  // and leaves the drawn rectangle empty.
  if (scale <= 0) return 0;
  const int32_t dw = mul_div(width, static_cast<int64_t>(scale), 100),
                dh = mul_div(height, static_cast<int64_t>(scale), 100);
  const int32_t left = frame->left + std::max(0, (w - dw) / 2), top = frame->top + std::max(0, (h - dh) / 2);
  if (drawn) *drawn = win::RECT{left, top, left + dw, top + dh};
  return scale;
}

double pig_preview_draw(win::HDC dc, const win::RECT* frame, win::HGLOBAL picture, int file, int mode,
                        int* error_flag) {
  win::RECT origin{};
  win::RECT drawn{};
  double scale = 0;
  if (pig_get_recorded_bounds(picture, file, &origin))
    scale = pig_preview_layout(origin.right - origin.left, origin.bottom - origin.top, frame, &drawn);
  if (scale > 0) {
    GfxPicCache cache{};
    if (gfx_pic_cache_load(picture, file, mode, &cache, 1)) {
      // On a palette display the picture's colours need the current palette.
      color_realize_palette(dc);
      gfx_pic_cache_draw(dc, &drawn, &cache);
      gfx_pic_cache_close(&cache);
    } else {
      scale = 0;
    }
  }
  // Missing bounds, a zero scale and a failed load all arrive here as 0. The flag is both request
  // and answer: it must be nonzero for the message to appear, and clearing it stops a repeat on
  // the next redraw.
  if (scale <= 0 && error_flag && *error_flag) {
    // The word chosen takes a file name; a preview has none to give.
    show_message(kPreviewMessage, kPreviewArgument, L"");
    *error_flag = 0;
  }
  return scale;
}
