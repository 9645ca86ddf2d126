// Placeholder of the font mapping file's tokens over texts in memory.
#include "text/pending_strings.h"

#include <cstdio>

// Splits a font mapping text into tokens and, with fontmap_write_token, builds such a text from
// them. Each read moves pos past one token and returns its kind; only a number also leaves a
// value. After a word, pos stands just behind its last character.
int fontmap_next_token(FontMapReader* reader) {
  if (!reader) return FONTMAP_TOKEN_END;
  const std::string& t = reader->text;
  size_t& p = reader->pos;
  for (;;) {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (p < t.size() && t[p] == ';') {
      while (p < t.size() && t[p] != '\r' && t[p] != '\n') ++p;
      continue;
    }
    break;
  }
  if (p >= t.size()) return FONTMAP_TOKEN_END;
  char c = t[p];
  if (c == '\r' || c == '\n') {
    if (c == '\r' && p + 1 < t.size() && t[p + 1] == '\n') ++p;
    ++p;
    return FONTMAP_TOKEN_LINE_END;
  }
  if (c == ':') {
    ++p;
    return FONTMAP_TOKEN_COLON;
  }
  // A '=' without '>' falls through and starts a word.
  if (c == '=' && p + 1 < t.size() && t[p + 1] == '>') {
    p += 2;
    return FONTMAP_TOKEN_ARROW;
  }
  if (c >= '0' && c <= '9') {
    int64_t v = 0;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
      // Digits past the limit are still consumed but no longer added, so 99999999999 gives
      // 2147483647 and v cannot overflow.
      if (v < 0x7FFFFFFF) v = v * 10 + (t[p] - '0');
      ++p;
    }
    reader->value = static_cast<int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
    return FONTMAP_TOKEN_NUMBER;
  }
  // Only blanks, line ends and ':' end a word, so "a=>b" is one text, while "a => b" yields an
  // arrow.
  size_t start = p;
  while (p < t.size() && t[p] != ' ' && t[p] != '\t' && t[p] != '\r' && t[p] != '\n' && t[p] != ':') ++p;
  if (p == start) ++p;
  std::string word = t.substr(start, p - start);
  if (word == "Mac") return FONTMAP_TOKEN_MAC;
  if (word == "Win") return FONTMAP_TOKEN_WIN;
  return FONTMAP_TOKEN_TEXT;
}

// Appends to what the writer already holds. An unknown kind adds at most the blank and still
// returns 0.
int fontmap_write_token(FontMapWriter* writer, int kind, const char* text, int32_t number, int blank) {
  if (!writer) return 2;
  std::string& out = writer->text;
  if (blank) out += ' ';
  switch (kind) {
    case FONTMAP_TOKEN_MAC:
      out += "Mac";
      break;
    case FONTMAP_TOKEN_WIN:
      out += "Win";
      break;
    case FONTMAP_TOKEN_COLON:
      out += ':';
      break;
    case FONTMAP_TOKEN_ARROW:
      out += "=>";
      break;
    case FONTMAP_TOKEN_COMMENT:
      out += ';';
      if (text) out += text;
      break;
    case FONTMAP_TOKEN_TEXT:
      if (text) out += text;
      break;
    case FONTMAP_TOKEN_NUMBER: {
      char n[16];
      std::snprintf(n, sizeof n, "%d", static_cast<int>(number));
      out += n;
      break;
    }
    case FONTMAP_TOKEN_LINE_END:
      out += "\r\n";
      break;
    default:
      break;
  }
  return 0;
}
