// Stored font records in either byte order, wildcard patterns over texts,
// and word breaks in double-byte text. The first byte chooses the reader.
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
#include "win/kernel.h"
#include "win/kernel_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int mode = data[0] % 3;
  std::vector<uint8_t> bytes(data + 1, data + size);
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
