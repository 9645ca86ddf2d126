// Rich text from outside: any bytes read token by token (every token must
// stay inside its buffer and the cursor inside the data), then imported into
// a text object with the formatting onto styles, pages cut at the limit and
// at page breaks, and the result packed and checked. With the first byte's
// top bit set, the input instead describes a styled text (characters, then
// style bits and colours a run), which is exported and imported again: the
// characters must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/str.h"
#include "text/edcaret.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/rtfexport.h"
#include "text/rtfimport.h"
#include "text/rtfread.h"
#include "text/tstyle.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace {

constexpr int kFile = 1;

bool ready() {
  static bool ok = [] {
    win::test::use_private_runtime_folder();
    str_init_text("E");
    return ts_startup() != 0 && rtf_load_words() != 0;
  }();
  if (!ok) return false;
  ts_close_table(kFile);
  return ts_open_table(kFile) == 0;
}

void read_all(const uint8_t* data, size_t size) {
  RtfReader r;
  rtf_reader_init(&r, data, static_cast<int32_t>(size));
  for (size_t guard = 0; guard <= size + 2; ++guard) {
    const uint32_t k = rtf_next_token(&r);
    if (r.text_count < 0 || r.text_count > RTF_TEXT_LIMIT || r.text[r.text_count] != 0) __builtin_trap();
    if (rtf_bytes_read(&r) < 0 || rtf_bytes_read(&r) > static_cast<int32_t>(size)) __builtin_trap();
    if (k == RTF_END) return;
  }
  __builtin_trap();  // every token but the end consumes a byte
}

std::string text_of(TextHandle h) {
  std::string s(static_cast<size_t>(ed_text_length(h)) + 1, '\0');
  s.resize(static_cast<size_t>(ed_copy_text_into(h, 0, ed_text_length(h), s.data())));
  return s;
}

int stored_pages = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !ready()) return 0;
  win::RECT d{0, 0, 400, ED_OPEN_HEIGHT}, l{0, 0, 400, 300};
  TextHandle into = ed_create(&d, &l, kFile, win::HWND());
  if (!into) return 0;
  if (!(data[0] & 0x80)) {
    read_all(data + 1, size - 1);
    rtf_import_hooks().store_page = [](RtfImportJob*, TextHandle page, int) {
      if (ed_text_length(page) > ED_MAX_TEXT) __builtin_trap();
      ++stored_pages;
      return 0;
    };
    RtfImportJob job{};
    job.file = kFile;
    job.flags = static_cast<int16_t>(data[0] & 0x03);
    if (data[0] & 0x40) job.target = into;
    rtf_import(job.target, data + 1, static_cast<int32_t>(size - 1), {}, &job);
    if (ed_text_length(into) > ED_MAX_TEXT) __builtin_trap();
    uint32_t packed_size = 0;
    win::HGLOBAL packed = ed_pack_range(into, 0, 0x7FFF, 0, &packed_size);
    if (packed) {
      if (ed_stored_check(win::GlobalLock(packed), packed_size) != ED_STORED_OK) __builtin_trap();
      win::GlobalUnlock(packed);
      win::GlobalFree(packed);
    }
  } else {
    // Characters up to the first 0xFF (no NUL, no line feed: a text object
    // holds neither as typed), then groups of three bytes: a run length,
    // style bits and a colour.
    size_t split = 1;
    while (split < size && data[split] != 0xFF) ++split;
    std::string chars;
    for (size_t i = 1; i < split && chars.size() < 4000; ++i)
      if (data[i] && data[i] != '\n') chars += static_cast<char>(data[i]);
    ed_insert_text(into, chars.data(), static_cast<int>(chars.size()));
    int at = 0;
    for (size_t i = split + 1; i + 2 < size && at < static_cast<int>(chars.size()); i += 3) {
      const int end = at + 1 + data[i] % 32;
      ed_set_selection(into, win::HDC(), at, end);
      ed_set_selection_style_bits(into, TS_STYLE_BITS, data[i + 1] & TS_STYLE_BITS);
      ed_set_selection_color(into, data[i + 2] * 0x010203u);
      at = end;
    }
    ed_set_selection(into, win::HDC(), 0, ed_text_length(into));
    uint32_t rtf_size = 0;
    win::HGLOBAL rtf = rtf_export_selection(into, &rtf_size);
    if (!chars.empty() && !rtf) __builtin_trap();
    if (rtf) {
      TextHandle back = ed_create(&d, &l, kFile, win::HWND());
      if (back) {
        if (rtf_import_block(back, rtf, 0, 0) != 0 || text_of(back) != text_of(into)) __builtin_trap();
        ed_destroy(back);
      }
      win::GlobalFree(rtf);
    }
  }
  ed_destroy(into);
  rtf_import_hooks() = {};
  return 0;
}
