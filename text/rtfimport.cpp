// Rich text and plain text import.
#include "text/rtfimport.h"

#include <algorithm>
#include <cstring>

#include "display/screen_w.h"
#include "expr/embed.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/waitcurs.h"
#include "shell/therm_w.h"
#include "store/node.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/pending.h"
#include "text/rtfdlg.h"
#include "text/rtffmt.h"
#include "text/rtfstore.h"
#include "text/scroll.h"
#include "toolbox/image.h"
#include "win/kernel.h"

namespace {

constexpr int kPlainPiece = 1000;
constexpr int kProgressTitle = 7360;

// Whether the progress dialog of this import is open.
bool g_progress = false;

// The author's Cancel in the progress dialog; waiting messages are pumped.
bool cancelled() {
  if (rtf_import_hooks().cancelled) return rtf_import_hooks().cancelled();
  if (!g_progress) return false;
  waitcurs_step();
  return therm_pump() != 0;
}

void show_progress(int32_t done) {
  if (g_progress) therm_set_pos(done, nullptr);
}

// The presentation area, or the standard 640 by 480 when none is shown.
win::RECT presentation_area() {
  const win::RECT r = scr_screen_rect();
  if (r.right - r.left > 0 && r.bottom - r.top > 0) return r;
  return win::RECT{0, 0, 640, 480};
}

// Where the page goes: the target's layout, else the document's paper less
// its margins (or the presentation area less 80), placed at the insertion
// point when it fits there.
win::RECT page_rect(TextHandle target, const RtfImportState* s, bool rich, win::POINT insertion) {
  const win::RECT area = presentation_area();
  const int32_t width = area.right - area.left, height = area.bottom - area.top;
  win::RECT r{};
  if (target) {
    ed_get_layout_rect(target, &r);
    if (ed_is_scrolling(target)) {
      win::RECT content{};
      ed_get_content_rect(target, &content);
      r.bottom = r.top + (content.bottom - content.top);
    } else {
      r.bottom = area.bottom - 40;
    }
    return r;
  }
  auto twips = [&](int field) {
    return rich && s->page_set[field] ? rtf_twips_to_pixels(s->page[field], s->resolution) : 0;
  };
  const bool paper_w = rich && s->page_set[RTF_PAPER_W], paper_h = rich && s->page_set[RTF_PAPER_H];
  r.right = paper_w ? twips(RTF_PAPER_W) - twips(RTF_MARGIN_L) - twips(RTF_MARGIN_R) : width - 80;
  r.bottom = paper_h ? twips(RTF_PAPER_H) - twips(RTF_MARGIN_T) - twips(RTF_MARGIN_B) : height - 80;
  // Margins that leave no paper between them give the area's size, and the
  // page, wherever it is placed, stays within a stored text's coordinates.
  if (r.right <= 0) r.right = width - 80;
  if (r.bottom <= 0) r.bottom = height - 80;
  constexpr int32_t kMostPlaced = 32767 - 40;
  const int32_t w = std::clamp<int32_t>(r.right, 1, kMostPlaced),
                h = std::clamp<int32_t>(r.bottom, 1, kMostPlaced);
  const win::RECT centred{insertion.x - w / 2, insertion.y - h / 2, insertion.x - w / 2 + w,
                          insertion.y - h / 2 + h};
  if (centred.left >= area.left && centred.top >= area.top && centred.right <= area.right &&
      centred.bottom <= area.bottom)
    r = centred;
  else
    r = win::RECT{40, 40, 40 + w, 40 + h};
  return r;
}

// The working object takes the page rectangle as its layout, and as its
// display the same narrowed by 5 at either side.
void place_page(TextHandle page, RtfImportJob* job, const win::RECT& r) {
  job->rect = r;
  job->rect.bottom = presentation_area().bottom - presentation_area().top - 20;
  ed_set_layout_rect(page, &r);
  const win::RECT display{r.left + 5, r.top, r.right - 5, r.bottom};
  ed_set_display_rect(page, &display);
}

// The scrolling option: the page becomes a scrolling text as high as its
// rectangle (or reaching to 40 above the area's bottom when that is empty).
bool make_scrolling(TextHandle page, const RtfImportJob* job) {
  win::RECT r{};
  ed_get_layout_rect(page, &r);
  int32_t visible = r.bottom - r.top;
  if (visible <= 0 || r.right <= r.left) {
    const win::RECT area = presentation_area();
    visible = area.bottom - area.top - r.top - 40;
  }
  (void)job;
  return ed_make_scrolling(page, visible > 0 ? visible : 1, nullptr) != 0;
}

// Reads plain text from *at until the data ends or the page is full; line
// feeds are dropped. True when the data has ended.
bool read_plain_page(TextHandle text, const uint8_t* data, int32_t length, int32_t* at, bool* stop) {
  while (*at < length) {
    if (cancelled()) {
      *stop = true;
      return false;
    }
    char piece[kPlainPiece];
    int n = 0;
    while (*at < length && n < kPlainPiece) {
      const uint8_t c = data[*at];
      if (c == 0) {
        *at = length;
        break;
      }
      ++*at;
      if (c != '\n') piece[n++] = static_cast<char>(c);
    }
    n = std::min(n, ED_MAX_TEXT - ed_text_length(text));
    if (n > 0) ed_insert_text(text, piece, n);
    show_progress(*at);
    if (ed_text_length(text) > RTF_PAGE_LIMIT) return *at >= length;
  }
  return true;
}

// Reads rich text until the data ends, the page is full, a hard page break
// ends the page, or the author cancels. True when the data has ended.
bool read_rtf_page(RtfImportState* s, int flags, bool* stop) {
  for (;;) {
    if (cancelled()) {
      *stop = true;
      return false;
    }
    const uint32_t k = rtf_next_token(&s->reader);
    if (k == RTF_END) return true;
    if (k == RTF_GROUP_OPEN) {
      rtf_push_group(s);
    } else if (k == RTF_GROUP_CLOSE) {
      rtf_pop_group(s);
    } else if (k == RTF_CONTROL) {
      const int r = rtf_control_word(s, 1);
      s->reader.parameter = 0;
      if (r == RTF_END) return true;
      if (r == RTF_RESULT_PAGE_BREAK && !(flags & RTF_IGNORE_PAGE_BREAKS)) return false;
    } else if (k == RTF_TEXT) {
      rtf_flush_text(s);
    }
    show_progress(static_cast<int32_t>(s->reader.cursor - s->reader.data));
    if (s->text_length > s->page_limit) return false;
  }
}

int store_page(RtfImportJob* job, TextHandle page, int index) {
  const int length = ed_text_length(page);
  if (length == 0) return RTF_IMPORT_EMPTY_PAGE;
  if ((job->flags & RTF_SCROLLING) && !job->target && !make_scrolling(page, job)) return RTF_IMPORT_MEMORY;
  int result = RTF_IMPORT_DONE;
  if (job->target && !job->stored_icon && job->page_number == 0) {
    uint32_t size = 0;
    win::HGLOBAL record = ed_pack_range_platform(page, 0, length, 1, &size);
    if (!record) return RTF_IMPORT_MEMORY;
    const void* bytes = win::GlobalLock(record);
    TextHandle target = job->target;
    const int ok = bytes ? ed_unpack_into(bytes, size, &target, ed_file_number(job->target)) : 0;
    win::GlobalUnlock(record);
    win::GlobalFree(record);
    if (!ok) return RTF_IMPORT_STORE_FAILED;
    job->stored_icon = job->icon;
    if (job->flags & RTF_SCROLLING) {
      // The target reaches down to its new text's end.
      ed_invalidate_layout(target);
      win::RECT layout{};
      ed_get_layout_rect(target, &layout);
      layout.bottom = ed_layout(target, win::HDC(), nullptr, 0, 1, 1);
      ed_set_layout_rect(target, &layout);
    }
  } else if (rtf_import_hooks().store_page) {
    result = rtf_import_hooks().store_page(job, page, index);
  } else {
    result = rtf_store_display_page(job, page, index);
  }
  if (result == RTF_IMPORT_DONE) ++job->page_number;
  // The stored characters leave the working object.
  ed_set_selection(page, win::HDC(), 0, length);
  ed_delete_selection(page);
  if (ed_is_scrolling(page)) ed_remove_scrolling(page);
  return result;
}

bool is_rtf(const void* data, int32_t length) {
  RtfReader probe;
  rtf_reader_init(&probe, data, length);
  if (rtf_next_token(&probe) != RTF_GROUP_OPEN) return false;
  return rtf_next_token(&probe) == RTF_CONTROL && probe.code == RTF_CODE_RTF;
}

int file_of(const RtfImportJob* job) {
  if (job->target) return ed_file_number(job->target);
  if (job->icon) return nd_id_file(job->icon);
  return job->file;
}

}  // namespace

RtfImportHooks& rtf_import_hooks() {
  static RtfImportHooks hooks;
  return hooks;
}

int rtf_map_result(int result) {
  switch (result) {
    case RTF_IMPORT_DONE:
      return 0;
    case RTF_IMPORT_CANCELLED:
      return -2;
    case RTF_IMPORT_MEMORY:
      return 3;
    case RTF_IMPORT_STORE_FAILED:
      return -1;
    case RTF_IMPORT_EMPTY_PAGE:
      return 2;
    case RTF_IMPORT_EXPRESSION:
      return 17;
    case RTF_IMPORT_NO_ICON:
      return -1;
    default:
      return -1;
  }
}

int rtf_import(TextHandle target, const void* data, int32_t length, win::POINT insertion, RtfImportJob* job) {
  if (!job) return RTF_IMPORT_MEMORY;
  if (!data || length < 0) length = 0;
  if (job->flags & RTF_INTERACTIVE) {
    int16_t chosen = 0;
    if (!rtf_import_dialog_choice(job->icon, &chosen)) return RTF_IMPORT_CANCELLED;
    job->flags = static_cast<int16_t>(RTF_INTERACTIVE | (chosen & (RTF_IGNORE_PAGE_BREAKS | RTF_SCROLLING)));
  }
  ed_set_pack_platform(1);
  win::RECT none{0, 0, 0, 0};
  TextHandle page = ed_create(&none, &none, file_of(job), target ? ed_get_window(target) : scr_window());
  if (!page) return RTF_IMPORT_MEMORY;
  int width_limit = -1;
  if (target) {
    if (auto* t = static_cast<TextObject*>(win::GlobalLock(target))) {
      width_limit = t->layout.right - t->layout.left;
      const int16_t mode = t->draw_mode;
      win::GlobalUnlock(target);
      if (auto* w = static_cast<TextObject*>(win::GlobalLock(page))) {
        w->draw_mode = mode;
        win::GlobalUnlock(page);
      }
    }
  }
  const bool rich = is_rtf(data, length);
  auto* state = new RtfImportState;
  if (rich && !rtf_format_begin(state, page, data, length, width_limit)) {
    delete state;
    ed_destroy(page);
    return RTF_IMPORT_MEMORY;
  }
  // Only an import the author started shows its progress: drops and
  // imports run by other code finish without a window of their own.
  g_progress = false;
  if (job->flags & RTF_INTERACTIVE) {
    char title[128] = "";
    str_load_resource(title, sizeof title, kProgressTitle, 0);
    g_progress = therm_open(title, 0, length, 1, THERM_TEMPLATE_PLAIN) != 0;
  }
  waitcurs_begin();
  int result = RTF_IMPORT_DONE;
  bool stored_any = false;
  int32_t at = 0;
  for (int index = 0;; ++index) {
    bool stop = false;
    const bool ended = rich ? read_rtf_page(state, job->flags, &stop)
                            : read_plain_page(page, static_cast<const uint8_t*>(data), length, &at, &stop);
    if (stop) break;
    show_progress(rich ? static_cast<int32_t>(state->reader.cursor - state->reader.data) : at);
    if (rich && state->title_set) str_copy_bounded(job->title, state->title, sizeof job->title);
    place_page(page, job, page_rect(target, rich ? state : nullptr, rich, insertion));
    const int r = store_page(job, page, index);
    // A document that ends right after a page break leaves an empty last
    // page: that is no failure once a page is stored.
    if (!(r == RTF_IMPORT_EMPTY_PAGE && stored_any)) result = r;
    if (r == RTF_IMPORT_DONE) stored_any = true;
    if (ended || r == RTF_IMPORT_CANCELLED || r == RTF_IMPORT_MEMORY) break;
  }
  if (g_progress) therm_close();
  g_progress = false;
  waitcurs_end();
  if (rich) rtf_format_end(state);
  delete state;
  ed_destroy(page);
  // The pending blocks belong to the texts of the display being edited:
  // while one is open (whichever icon took the pages) they stay, or its
  // links would lose their settings.
  if (!img_current_icon()) embed_free_pending_blocks();
  ed_set_pack_platform(1);
  return result;
}

int rtf_import_block(TextHandle target, win::HGLOBAL block, uint32_t icon, int flags) {
  const auto size = static_cast<int32_t>(std::min<size_t>(win::GlobalSize(block), 0x7FFFFFFF));
  const void* data = block ? win::GlobalLock(block) : nullptr;
  if (!data) return rtf_map_result(RTF_IMPORT_MEMORY);
  RtfImportJob job{};
  job.icon = icon;
  job.target = target;
  job.flags = static_cast<int16_t>(flags);
  const int result = rtf_import(target, data, size, win::POINT{0, 0}, &job);
  win::GlobalUnlock(block);
  if (result == RTF_IMPORT_MEMORY && (flags & RTF_INTERACTIVE)) show_message(RTF_OUT_OF_MEMORY_MESSAGE);
  return rtf_map_result(result);
}
