// Storing imported pages without a target text object: the display open for
// editing, the icon's display record, and new display icons for later pages.
#include "text/rtfstore.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/pigapi.h"
#include "display/pigdisp.h"
#include "display/pigfmt.h"
#include "engine/extext.h"
#include "expr/embed.h"
#include "expr/evexpr.h"
#include "fileops/cltable.h"
#include "fileops/clwnd.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "shell/mapdraw.h"
#include "shell/maputil.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/title.h"
#include "text/edpack.h"
#include "text/hyper.h"
#include "text/scroll.h"
#include "text/wordidx.h"
#include "toolbox/image.h"
#include "toolbox/tbtext.h"

namespace {

constexpr int16_t kPictureType = 52;
// The stored picture's opaque flag, which a text alone never sets.
constexpr IconAttrKey kPictureOpaque = 0x2030308;
// Compiled embedded expressions of a stored page go under tags from here
// (what they depend on 2000 higher).
constexpr int16_t kFirstExpressionTag = 2000;
constexpr int kLibraryRoot = 2;
// "... Please correct your expression."
constexpr int kExpressionMessage = 1;

// Binds the braces of the page's text to compiled expressions of the icon;
// with `store`, the compiled code goes into the icon's data and the marks
// name its tags. An import result.
int expand_expressions(TextHandle page, uint32_t icon, bool store, bool report) {
  ExTextEmbed embed(page);
  const int error = embed_expand_text(&embed, icon);
  if (error && error != EXPR_OUT_OF_MEMORY && report) {
    // Only an import the author started tells of an expression refused.
    win::HGLOBAL words = expr_error_text(error, nullptr, 0, 0);
    const char* text = words ? static_cast<const char*>(mem_lock(words)) : nullptr;
    show_message(kExpressionMessage, text ? text : "");
    if (text) mem_unlock(words);
    if (words) mem_free(words);
  }
  if (store) {
    // Hot text's marks name link blocks of the pending store, not code:
    // they are stored apart from the expressions.
    auto& marks = embed.marks();
    std::vector<EmbedMark> links;
    for (const EmbedMark& m : marks)
      if (m.kind == EMBED_MARK_HYPERTEXT) links.push_back(m);
    std::erase_if(marks, [](const EmbedMark& m) { return m.kind == EMBED_MARK_HYPERTEXT; });
    std::vector<int16_t> kept;
    for (const EmbedMark& m : marks)
      if (m.code < 0) kept.push_back(m.code);
    // A refused page is not stored: nothing of it goes into the icon.
    if (!error) {
      int16_t tag = kFirstExpressionTag;
      while (nd_get_len(icon, tag) > 0 && tag < kFirstExpressionTag + 999) ++tag;
      embed_store_codes(&embed, icon, &tag);
      hyper_store_link_blocks(links, icon, &tag);
    }
    // The icon holds its own copies now (or needs none).
    for (int16_t n : kept) embed_code_free(n);
    marks.insert(marks.end(), links.begin(), links.end());
    for (EmbedMark& m : marks)
      if (m.code < 0) m.code = 0;
  }
  embed.commit();
  if (!error) return RTF_IMPORT_DONE;
  return error == EXPR_OUT_OF_MEMORY ? RTF_IMPORT_MEMORY : RTF_IMPORT_EXPRESSION;
}

// Into the display open for editing: a new text object made from the packed
// page joins its objects.
int store_into_edited_display(RtfImportJob* job, TextHandle page) {
  if (const int r = expand_expressions(page, job->icon, false, job->flags & RTF_INTERACTIVE)) return r;
  uint32_t size = 0;
  win::HGLOBAL packed = ed_pack_range_platform(page, 0, ed_text_length(page), 0, &size);
  if (!packed) return RTF_IMPORT_MEMORY;
  const void* bytes = mem_lock(packed);
  TextHandle made =
      bytes ? ed_unpack_ptr(bytes, size, ed_file_number(page), ed_get_window(page)) : TextHandle();
  if (bytes) mem_unlock(packed);
  mem_free(packed);
  if (!made) return RTF_IMPORT_STORE_FAILED;
  {
    ExTextEmbed embed(made);
    embed_convert_runs(&embed, job->icon, 0);
    embed.commit();
  }
  if (!tb_add_text_object(made)) {
    ed_destroy(made);
    return RTF_IMPORT_STORE_FAILED;
  }
  return RTF_IMPORT_DONE;
}

int store_into_icon(uint32_t icon, TextHandle page, bool report) {
  if (const int r = expand_expressions(page, icon, true, report)) return r;
  bool memory = false;
  win::HGLOBAL picture = rtf_page_picture(page, nd_id_file(icon), &memory);
  if (!picture) return memory ? RTF_IMPORT_MEMORY : RTF_IMPORT_STORE_FAILED;
  return rtf_store_icon_picture(icon, picture);
}

// The title of the next page's icon: the base, " : " and the number.
void page_title(const RtfImportJob* job, int number, char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "%s : %d", job->base_title, number);
}

void link_after(uint32_t made, uint32_t stored) {
  const int file = nd_id_file(stored);
  const IconId library = nd_make_id(file, kLibraryRoot);
  if (nd_file_is_library(file) && nd_is_within(stored, library)) {
    nd_link_at(made, library, ND_LIST_MAIN, 1);
    if (const int entry = cl_find_open_file(file)) clwnd_add_icon(entry, made);
    return;
  }
  nd_link_icon(made, stored, 1);
  if (nd_is_response(made) || nd_is_decision_path(made)) ans_reset_response_attrs(made, stored);
  map_redraw_icon(made);
  map_scroll_to_icon(made);
}

int store_into_new_icon(RtfImportJob* job, TextHandle page) {
  const uint32_t stored = job->stored_icon;
  // The second page makes the base title, and the numbers restart at 2.
  if (job->page_number <= 1) {
    char from[ND_TITLE_MAX] = "";
    if (job->title[0])
      str_copy_bounded(from, job->title, sizeof from);
    else
      nd_get_title(stored, from, sizeof from);
    rtf_base_title(from, job->base_title, sizeof job->base_title);
    job->page_number = 1;
  }
  char title[ND_TITLE_MAX] = "";
  page_title(job, job->page_number + 1, title, sizeof title);
  const IconId made = nd_create_icon(nd_id_file(stored), ND_DISPLAY, title, 0);
  if (!made) return RTF_IMPORT_NO_ICON;
  while (title_conflicts(made, title) && job->page_number < 32000) {
    ++job->page_number;
    page_title(job, job->page_number + 1, title, sizeof title);
    nd_set_title(made, title);
  }
  const int r = store_into_icon(made, page, job->flags & RTF_INTERACTIVE);
  if (r != RTF_IMPORT_DONE) {
    nd_free_icon(made);
    return r;
  }
  link_after(made, stored);
  nd_mark_changed(made);
  job->stored_icon = made;
  return RTF_IMPORT_DONE;
}

}  // namespace

void rtf_base_title(const char* text, char* out, int size) {
  if (!out || size <= 0) return;
  const int keep = size - 1 < 49 ? size - 1 : 49;
  int n = 0;
  for (; text && text[n] && n < keep; ++n) out[n] = text[n];
  while (n > 0 && std::isdigit(static_cast<unsigned char>(out[n - 1]))) --n;
  out[n] = '\0';
}

win::HGLOBAL rtf_page_picture(TextHandle page, int file, bool* memory) {
  if (memory) *memory = false;
  uint32_t size = 0;
  win::HGLOBAL packed = ed_pack_range_platform(page, 0, ed_text_length(page), 0, &size);
  if (!packed) {
    if (memory) *memory = true;
    return nullptr;
  }
  win::RECT layout{};
  ed_get_layout_rect(page, &layout);
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  PigContext c{};
  c.emitted = &emitted;
  c.pending = &pending;
  int e = pig_open_writer(file, &c, size + 256, 256);
  if (e == PIG_OK) {
    const void* bytes = mem_lock(packed);
    e = bytes ? pig_record_text(&c, &layout, bytes, size) : PIG_ERR_MEMORY;
    if (bytes) mem_unlock(packed);
    if (e != PIG_OK) c.failed = 1;
    const PigPicture done = pig_close(&c);
    mem_free(emitted.color_table);
    mem_free(pending.color_table);
    mem_free(packed);
    if (!done.picture && memory) *memory = e == PIG_ERR_MEMORY || e == PIG_OK;
    return done.picture;
  }
  mem_free(packed);
  if (memory) *memory = e == PIG_ERR_MEMORY;
  return nullptr;
}

int rtf_store_icon_picture(uint32_t icon, win::HGLOBAL picture) {
  const int file = nd_id_file(icon);
  g_rm_error = 0;
  const uint16_t number = rm_new_record(rm_make_id(file, 2), kPictureType);
  if (!number) {
    mem_free(picture);
    return rm_last_error() == RM_ERR_MEMORY ? RTF_IMPORT_MEMORY : RTF_IMPORT_STORE_FAILED;
  }
  const RecordId id = rm_make_id(file, number);
  if (rm_put_record(id, kPictureType, picture, mem_get_size(picture)) != 0) {
    const int error = rm_last_error();
    rm_delete_record(id);
    mem_free(picture);
    return error == RM_ERR_MEMORY ? RTF_IMPORT_MEMORY : RTF_IMPORT_STORE_FAILED;
  }
  rm_release_record(id, 0);
  // The old picture goes only once the new one is written.
  if (const RecordId old = nd_graphics_record(icon)) {
    pig_display_forget(old);
    nd_free_graphics_record(icon);
  }
  nd_set_attr(icon, ND_ATTR_GRAPHICS_RECORD, number);
  nd_set_attr(icon, kPictureOpaque, 0);
  nd_mark_changed(icon);
  wi_mark_rebuild(nullptr, icon);
  return RTF_IMPORT_DONE;
}

int rtf_store_display_page(RtfImportJob* job, TextHandle page, int) {
  if (!job || !page) return RTF_IMPORT_STORE_FAILED;
  if (job->stored_icon) return store_into_new_icon(job, page);
  if (!job->icon || !nd_is_valid_icon(job->icon)) return RTF_IMPORT_STORE_FAILED;
  const int r = job->icon == img_current_icon()
                    ? store_into_edited_display(job, page)
                    : store_into_icon(job->icon, page, job->flags & RTF_INTERACTIVE);
  if (r == RTF_IMPORT_DONE) job->stored_icon = job->icon;
  return r;
}
