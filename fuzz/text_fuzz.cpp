// Stored font records in either byte order, wildcard patterns over texts,
// word breaks in double-byte text, and stored style tables. The first byte
// chooses the reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/flexmem.h"
#include "frame/le.h"
#include "frame/str.h"
#include "text/edbreak.h"
#include "text/font.h"
#include "text/match.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace {

// Keeps the heights and Mac sizes of the font records inside a stored style
// table small (see the font records below): the platform keeps every font
// realised while they are measured.
void bound_font_heights(std::vector<uint8_t>& r) {
  if (r.size() < 24) return;
  const uint64_t offset = le_get32(&r[6]), fonts = le_get32(&r[14]);
  if (offset + fonts > r.size() || fonts < 4) return;
  uint8_t* t = &r[offset];
  const uint32_t count = le_get16(t), stride = le_get16(t + 2);
  for (uint32_t i = 0; i < count && stride >= 2; ++i) {
    const uint64_t at = 4 + static_cast<uint64_t>(i) * stride + 2;  // after the font name number
    if (at + 28 > fonts) break;
    uint8_t* f = t + at;
    const size_t w = le_get16s(f) == 1 ? 24 : 26;
    le_put16(f + w, static_cast<uint16_t>(le_get16s(f + w) % 48));
    le_put16(f + 6, static_cast<uint16_t>(le_get16s(f + 6) % 48));
  }
}

std::vector<uint8_t> packed(int file) {
  uint32_t n = 0;
  win::HGLOBAL h = ts_pack_table(file, &n);
  std::vector<uint8_t> out(n);
  if (h) {
    std::memcpy(out.data(), win::GlobalLock(h), n);
    win::GlobalUnlock(h);
    win::GlobalFree(h);
  }
  return out;
}

// A stored style table read in both byte orders and merged into a table,
// then written: what is written must read back and write the same again.
void style_table(std::vector<uint8_t> bytes) {
  str_init_text("E");
  if (!ts_startup()) return;
  for (int direction : {1, 0}) {
    std::vector<uint8_t> r = bytes;
    if (direction == 1) {
      // Converted into this order, bounded there, and back and forth again.
      ts_swap_record(r.data(), r.size(), 1);
      bound_font_heights(r);
      if (ts_swap_record(r.data(), r.size(), 0)) ts_swap_record(r.data(), r.size(), 1);
    } else {
      bound_font_heights(r);
    }
    const int read = ts_read_record(24, r.data(), r.size());
    if ((read == 0 || read == TS_ERR_DAMAGED) && ts_table_exists(24)) {
      std::vector<uint8_t> once = packed(24);
      if (ts_read_record(25, once.data(), once.size()) != 0) __builtin_trap();
      if (ts_style_count(25) != ts_style_count(24)) __builtin_trap();
      for (int n = ts_next_style(0, 24); n; n = ts_next_style(n, 24)) {
        if (ts_style_exists(n, 24) && (!ts_style_exists(n, 25) || ts_compare_styles(n, 24, n, 25) != 0))
          __builtin_trap();
      }
    }
    if (ts_open_table(6) == 0) {
      KeySet map = ts_merge_record(r.data(), r.size(), 6);
      set_free(map);
      char text[64];
      for (int n = ts_next_style(0, 6); n; n = ts_next_style(n, 6)) ts_style_name(n, 6, text, sizeof text);
      ts_mark_references(6);
    }
    for (int f : {6, 24, 25}) ts_close_table(f);
  }
  ts_shutdown();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int mode = data[0] % 4;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (mode == 3) {
    style_table(std::move(bytes));
    return 0;
  }
  if (mode == 0) {
    str_init_text("E");
    for (int direction : {1, 0}) {
      std::vector<uint8_t> r = bytes;
      font_swap_stored(r.data(), r.size(), direction);
      int is_mac = 0;
      font_stored_point_size(r.data(), r.size(), &is_mac);
      // Measuring realises a font per height, and the platform keeps every
      // realised font: heights and Mac sizes are kept small so that memory
      // stays bounded while every other byte is fuzzed.
      int version = r.size() >= 2 ? le_get16s(r.data()) : 0;
      size_t w = version == 1 ? 24 : 26;
      if (r.size() >= w + 2) le_put16(&r[w], static_cast<uint16_t>(le_get16s(&r[w]) % 48));
      if (r.size() >= 8) le_put16(&r[6], static_cast<uint16_t>(le_get16s(&r[6]) % 48));
      TextStyle s;
      font_style_init(&s);
      if (font_style_from_stored(r.data(), r.size(), 0, &s)) {
        FlexBuffer buf;
        if (flex_begin(&buf, 64, 64)) {
          font_style_to_stored(&s, &buf);
          uint32_t n = 0;
          win::HGLOBAL h = flex_finish(&buf, &n);
          if (h) win::GlobalFree(h);
        }
      }
    }
    return 0;
  }
  // Texts: a pattern up to the first NUL, the text after it.
  bool dbcs = bytes.size() > 0 && (bytes[0] & 1);
  win::test::set_code_page(dbcs ? 932 : 1252);
  str_init_text(dbcs ? "J" : "E");
  edc_reset_break_tables();
  std::string all(bytes.begin(), bytes.end());
  size_t cut = all.find('\0');
  std::string pattern = all.substr(0, cut);
  std::string text = cut == std::string::npos ? pattern : all.substr(cut + 1);
  std::string bounded = text + std::string(2, '\0');
  const char* t = bounded.c_str();
  const char* end = t + text.size();
  if (mode == 1) {
    for (int longest : {0, 1}) {
      const char* r = mt_match_at(t, end, pattern.c_str(), longest, 1 - longest, longest);
      if (r && (r < t || r > end)) __builtin_trap();
      if (r) mt_whole_word_ok(t, t, r);
    }
    KeySet used = set_create();
    MatchOptions o{1, 1, 0, 0};
    mt_match_words(t, static_cast<int>(text.size()), pattern.c_str(), 3, used, &o);
    set_free(used);
    std::string copy = pattern.substr(0, 400);
    mt_strip_escapes(copy.data());
    mt_count_words(t);
  } else {
    int n = static_cast<int>(text.size());
    for (int flags : {0, 0x01, 0x03, 0x0B, 0x39}) {
      for (int pos = 0; pos < n;) {
        int next = edc_next_break(t, pos, n, flags);
        if (next < pos || next > n) __builtin_trap();
        pos = next > pos ? next : pos + 1;
      }
      for (int pos = n; pos > 0;) {
        int p = edc_prev_break(t, pos, 0, flags);
        if (p < 0 || p > pos) __builtin_trap();
        pos = p < pos ? p : pos - 1;
      }
    }
  }
  return 0;
}
