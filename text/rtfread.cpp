// The rich text reader.
#include "text/rtfread.h"

#include <climits>
#include <cstring>

#include "frame/str.h"
#include "win/resource.h"

namespace {

constexpr int kWordResource = 102;
constexpr int kEntrySize = 16;

// The entries stay in the resource's own memory: first points past the 2-byte count into it. An
// empty table has count 0, which makes every lookup answer 0.
struct WordTable {
  const uint8_t* first = nullptr;  // the first entry
  int count = 0;                   // entries with a word (the empty closing one left out)
};
WordTable g_words;

bool is_lower(uint8_t c) {
  return c >= 'a' && c <= 'z';
}
bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}
int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes left from p to the end of the data.
int32_t left(const RtfReader* r, const uint8_t* p) {
  return r->size - static_cast<int32_t>(p - r->data);
}

// Byte i after the cursor, or -1 past the data (a NUL ends it too).
int peek(const RtfReader* r, int i) {
  if (left(r, r->cursor) <= i) return -1;
  const uint8_t c = r->cursor[i];
  return c ? c : -1;
}

// While a fallback is being skipped, a byte is counted off instead of stored; an escape such as
// \'e9 counts as one. There is no bounds check here: rtf_next_token must end the token once
// RTF_TEXT_LIMIT bytes are held, which leaves room for the closing NUL.
void append(RtfReader* r, uint8_t c) {
  if (r->skip_fallback > 0) {
    --r->skip_fallback;
    return;
  }
  *r->text_end++ = static_cast<char>(c);
  *r->text_end = 0;
  ++r->text_count;
}

// At a backslash: whether \uN or \ucN follows (they continue a text run).
bool unicode_follows(const RtfReader* r) {
  if (peek(r, 1) != 'u') return false;
  int i = 2;
  if (peek(r, i) == 'c') ++i;
  const int c = peek(r, i);
  if (c >= 0 && is_digit(static_cast<uint8_t>(c))) return true;
  if (i == 2 && c == '-') {
    const int d = peek(r, 3);
    return d >= 0 && is_digit(static_cast<uint8_t>(d));
  }
  return false;
}

// Reads a control word from the cursor (on its first letter): its letters,
// an optional signed parameter and one blank. Letters and digits beyond the
// buffers are consumed and dropped; the parameter saturates at the 32-bit
// range.
void read_word(RtfReader* r, char* word) {
  int n = 0;
  int c;
  while ((c = peek(r, 0)) >= 0 && is_lower(static_cast<uint8_t>(c))) {
    if (n < RTF_WORD_LIMIT) word[n++] = static_cast<char>(c);
    ++r->cursor;
  }
  word[n] = 0;
  bool negative = false;
  // The minus is consumed only when a digit follows; in \par-x it stays in the data and becomes
  // text.
  if (peek(r, 0) == '-') {
    const int d = peek(r, 1);
    if (d >= 0 && is_digit(static_cast<uint8_t>(d))) {
      negative = true;
      ++r->cursor;
    }
  }
  c = peek(r, 0);
  if (c >= 0 && is_digit(static_cast<uint8_t>(c))) {
    int64_t value = 0;
    int digits = 0;
    while ((c = peek(r, 0)) >= 0 && is_digit(static_cast<uint8_t>(c))) {
      if (digits < RTF_DIGIT_LIMIT) {
        ++digits;
        // Once value has passed the 32-bit range it stops growing, so the 64-bit product cannot
        // overflow. For 99999999999 it stays at 9999999999 and is then clamped to 2147483647.
        if (value <= static_cast<int64_t>(INT_MAX) + 1) value = value * 10 + (c - '0');
      }
      ++r->cursor;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    r->parameter = static_cast<int32_t>(value);
    r->has_parameter = 1;
  }
  // This blank is the word's delimiter and not text; a second blank would be text.
  if (peek(r, 0) == ' ') ++r->cursor;
}

// A Unicode character \uN: inserted with its fallback skipped when code page
// 1252 has it, else the fallback stays as the text.
void unicode_char(RtfReader* r, int32_t value) {
  // N may be written as a signed 16-bit number: -3913 becomes 61623, which code page 1252 lacks,
  // so the fallback is kept.
  const uint32_t u = value < 0 ? static_cast<uint32_t>(value + 65536) : static_cast<uint32_t>(value);
  const int byte = rtf_cp1252_of(u);
  if (byte <= 0) return;
  // The count is cleared first, or append would swallow this character as part of the previous
  // one's fallback.
  r->skip_fallback = 0;
  append(r, static_cast<uint8_t>(byte));
  r->skip_fallback = r->unicode_fallback;
}

uint32_t finish(RtfReader* r, uint32_t kind) {
  // Skipping carries over from one text token to the next, but a group or control token ends it.
  if (kind != RTF_TEXT) r->skip_fallback = 0;
  r->last_token = kind;
  return kind;
}

}  // namespace

int rtf_load_words() {
  // Clearing first means that a failed load leaves an empty table and not a stale one.
  g_words = WordTable{};
  win::HINSTANCE inst = str_instance();
  win::HRSRC found = win::FindResourceA(inst, win::MAKEINTRESOURCE(kWordResource), win::RT_RCDATA);
  if (!found) return 0;
  win::HGLOBAL loaded = win::LoadResource(inst, found);
  const auto* bytes = static_cast<const uint8_t*>(loaded ? win::LockResource(loaded) : nullptr);
  const uint32_t size = bytes ? win::SizeofResource(inst, found) : 0;
  if (size < 2) return 0;
  // The resource is a little-endian 16-bit count, then 16-byte entries: a code byte and up to 15
  // letters. The count includes the closing entry, so 3 means two words and needs 2 + 48 bytes.
  const int count = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  if (count < 1 || 2 + static_cast<uint32_t>(count) * kEntrySize > size) return 0;
  g_words.first = bytes + 2;
  g_words.count = count - 1;
  return 1;
}

void rtf_free_words() {
  g_words = WordTable{};
}

// The binary search relies on the entries being sorted in the order str_compare gives.
uint32_t rtf_lookup_word(const char* word) {
  int lo = 0, hi = g_words.count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const uint8_t* entry = g_words.first + static_cast<ptrdiff_t>(mid) * kEntrySize;
    char name[kEntrySize] = {};
    // Only 15 bytes are copied into the zeroed buffer, so a name that fills its entry is still
    // terminated.
    std::memcpy(name, entry + 1, kEntrySize - 1);
    const int order = str_compare(word, name);
    if (order == 0) return entry[0];
    if (order < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return 0;
}

void rtf_reader_init(RtfReader* reader, const void* data, int32_t size) {
  std::memset(reader, 0, sizeof *reader);
  reader->data = static_cast<const uint8_t*>(data);
  reader->cursor = reader->data;
  // Null data or a negative size reads as empty, and the first token is then RTF_END.
  reader->size = data && size > 0 ? size : 0;
  reader->at_start = 1;
  reader->text_end = reader->text;
  reader->unicode_fallback = 1;
}

int32_t rtf_bytes_read(const RtfReader* reader) {
  return static_cast<int32_t>(reader->cursor - reader->data);
}

// The text buffer is reused, so a caller must take the text before asking for the next token.
uint32_t rtf_next_token(RtfReader* r) {
  r->text[0] = 0;
  r->text_end = r->text;
  r->text_count = 0;
  r->parameter = 0;
  r->has_parameter = 0;
  // Once the outermost group has closed, whatever follows it is not read.
  if (r->depth <= 0 && !r->at_start) return finish(r, RTF_END);
  char word[RTF_WORD_LIMIT + 1];
  for (;;) {
    const int c = peek(r, 0);
    const bool collecting = r->text_count > 0;
    // Text already collected is handed out first; the next call meets the same end and answers
    // RTF_END.
    if (c < 0) return finish(r, collecting ? RTF_TEXT : RTF_END);
    // The cursor stays put, so the next call reads what ended the run. An escaped symbol ends it
    // too: a\{b gives "a", then "{b".
    if (collecting && (c == '{' || c == '}' || (c == '\\' && peek(r, 1) != '\'' && !unicode_follows(r))))
      return finish(r, RTF_TEXT);
    // Bare line ends are not text, and a run continues across them.
    if (c == '\r' || c == '\n') {
      ++r->cursor;
      continue;
    }
    if (c == '{') {
      ++r->cursor;
      ++r->depth;
      r->at_start = 0;
      return finish(r, RTF_GROUP_OPEN);
    }
    if (c == '}') {
      ++r->cursor;
      --r->depth;
      return finish(r, RTF_GROUP_CLOSE);
    }
    if (c == '\\') {
      const int next = peek(r, 1);
      if (next < 0) {  // a backslash that ends the data is dropped
        ++r->cursor;
        continue;
      }
      // A starred word that the table knows keeps its own code, apart from info; an unknown one
      // becomes RTF_CODE_IGNORABLE so that callers can tell it from a plain unknown word, code 0.
      if (next == '*' && peek(r, 2) == '\\' && peek(r, 3) >= 0 &&
          is_lower(static_cast<uint8_t>(peek(r, 3)))) {
        r->cursor += 3;
        read_word(r, word);
        r->code = rtf_lookup_word(word);
        if (r->code == 0 || r->code == RTF_CODE_INFO) r->code = RTF_CODE_IGNORABLE;
        return finish(r, RTF_CONTROL);
      }
      if (is_lower(static_cast<uint8_t>(next))) {
        ++r->cursor;
        read_word(r, word);
        if (r->has_parameter && (word[0] == 'u' && (word[1] == 0 || (word[1] == 'c' && word[2] == 0)))) {
          if (word[1] == 'c')
            r->unicode_fallback = r->parameter < 0 ? 0 : r->parameter;
          else
            unicode_char(r, r->parameter);
          r->parameter = 0;
          r->has_parameter = 0;
          if (r->text_count >= RTF_TEXT_LIMIT) return finish(r, RTF_TEXT);
          continue;
        }
        r->code = rtf_lookup_word(word);
        return finish(r, RTF_CONTROL);
      }
      if (next == '\r' || next == '\n') {
        // With a CR LF pair only the CR is taken here; the LF is then dropped as a bare line end,
        // so one paragraph results.
        r->cursor += 2;
        r->code = RTF_CODE_PARAGRAPH;
        return finish(r, RTF_CONTROL);
      }
      if (next == '\'') {
        const int hi = peek(r, 2) >= 0 ? hex_value(static_cast<uint8_t>(peek(r, 2))) : -1;
        const int lo = peek(r, 3) >= 0 ? hex_value(static_cast<uint8_t>(peek(r, 3))) : -1;
        // Only the backslash and quote go: \'4z leaves "4z" to be read as text.
        if (hi < 0 || lo < 0) {  // not a character: the escape is dropped
          r->cursor += 2;
          continue;
        }
        r->cursor += 4;
        append(r, static_cast<uint8_t>(hi * 16 + lo));
      } else if (next == '*' || next == '|' || next == '~') {
        r->cursor += 2;
        r->code = next == '*' ? RTF_CODE_STARRED : next == '|' ? RTF_CODE_FORMULA : RTF_CODE_HARD_SPACE;
        return finish(r, RTF_CONTROL);
      } else {
        r->cursor += 2;
        append(r, static_cast<uint8_t>(next));
      }
    } else {
      ++r->cursor;
      append(r, static_cast<uint8_t>(c));
    }
    // A longer run is split here, and the next call carries on from the cursor as another text
    // token.
    if (r->text_count >= RTF_TEXT_LIMIT) return finish(r, RTF_TEXT);
  }
}

int rtf_cp1252_of(uint32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  // Entry i stands for byte 0x80 + i, so 0x20AC gives 0x80 and 0x2014, at index 23, gives 0x97. A
  // 0 marks a byte without a character.
  static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] && kHigh[i] == u) return 0x80 + i;
  return -1;
}
