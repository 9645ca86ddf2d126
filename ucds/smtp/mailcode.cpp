// Transfer codings: base64, uuencode, quoted-printable and encoded words.
#include "ucds/smtp/mailcode.h"

#include <cstring>

#include "win/kernel.h"
#include "win/user.h"

namespace smtp {

namespace {

// Indexed by a six-bit value, so the order of the characters is the coding itself. base64_value
// gives the reverse mapping and has to agree with it.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";

// Returns 0 to 63, or -1 for a character outside the alphabet. "=" is outside it too, so
// DecodeBase64 has to deal with "=" before it calls this.
int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Takes both cases of letter, though the encoder writes upper case only. The -1 lets
// TQuotedPrintable::Decode keep a malformed escape as plain text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The mask lets callers pass a shifted group without cutting it to six bits first. Zero becomes
// the grave accent because 32 + 0 would be a space; 1 gives "!" and 63 gives "_".
char uu_char(unsigned v) {
  v &= 63;
  return v == 0 ? '`' : static_cast<char>(32 + v);
}

[[noreturn]] void invalid_character() {
  throw Exception(text_or(SMTP_INVALID_CHARACTER, "Invalid Character"));
}

[[noreturn]] void paragraph_too_large() {
  throw Exception(text_or(SMTP_PARAGRAPH_TOO_LARGE, "Paragraph is too large"));
}

// One paragraph's pieces as quoted-printable lines, each followed by
// CR LF.
void encode_paragraph(const char* para, size_t size, std::string* out) {
  // A remainder of 64 bytes or fewer goes out as the last piece, without a soft break.
  constexpr size_t kPiece = 65;
  auto piece = [&](size_t b, size_t e, bool soft) {
    for (size_t i = b; i < e; ++i) {
      const auto c = static_cast<unsigned char>(para[i]);
      // A blank that ends a line would be taken off by transports and
      // readers alike, so it is escaped there.
      if (c < 32 || c == '=' || c >= 128 || (c == ' ' && i + 1 == e)) {
        const char esc[3] = {'=', kHex[c >> 4], kHex[c & 15]};
        out->append(esc, 3);
      } else {
        out->push_back(static_cast<char>(c));
      }
    }
    if (soft) out->push_back('=');
    out->append("\r\n", 2);
  };
  size_t start = 0;
  // The search for a space runs backwards from start + 65, or from the last byte if that is
  // nearer. It stops above start, so cut always exceeds start and the loop moves on. The space
  // found opens the next piece.
  while (size - start >= kPiece) {
    size_t cut = 0;
    size_t j = start + kPiece;
    if (j >= size) j = size - 1;
    for (; j > start; --j) {
      if (para[j] == ' ') {
        cut = j;
        break;
      }
    }
    // Zero can mean "no space found" because j never gets down to 0. With exactly 65 bytes and no
    // space, this piece takes them all and the last piece is an empty line, which decodes back to
    // the same paragraph.
    if (cut == 0) cut = start + kPiece;
    piece(start, cut, true);
    start = cut;
  }
  piece(start, size, false);
}

}  // namespace

std::string text_or(win::UINT id, const char* fallback) {
  std::string t = text(id);
  return t.empty() ? std::string(fallback) : t;
}

// Dispatching runs window procedures in the middle of a coding, so other code of this thread can
// run before the call returns.
void pump_queue() {
  win::MSG m;
  while (win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) {
    // WM_QUIT was removed by the peek, so it is posted again with its exit code. The break is
    // needed: another turn would fetch the same message again, without end.
    if (m.message == win::WM_QUIT) {
      // Left for the program's own loop.
      win::PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
}

std::string EncodeBase64Line(const char* data, size_t n) {
  std::string out;
  AppendBase64(data, n, &out);
  return out;
}

// Adds no line break and keeps no state between calls. Data passed in several calls joins into one
// unbroken coding only if each call but the last has a multiple of three bytes.
void AppendBase64(const char* data, size_t n, std::string* text) {
  std::string& out = *text;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One byte left fills two characters and two fill marks: "M" gives "TQ==". Two bytes left give
  // three characters and one mark: "Ma" gives "TWE=".
  if (n - i == 1) {
    const unsigned v = p[i] << 16;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += "==";
  } else if (n - i == 2) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += '=';
  }
}

std::string DecodeBase64(const std::string& text, size_t limit) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  size_t fill = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    int v;
    // A fill mark adds six zero bits, so the group still yields three bytes, and the surplus is
    // cut after the loop. "QQ==" gives "A" and two zero bytes; fill is 2, so one byte remains.
    if (c == '=') {
      v = 0;
      ++fill;
    } else {
      v = base64_value(c);
      if (v < 0) invalid_character();
      // Only the marks at the very end may shorten the result, so a later data character starts
      // the count again.
      fill = 0;
    }
    // Old bits shift out at the top of the unsigned value. At most six unread bits are held
    // between characters, so none still needed are lost.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // A fill character only ever stands for bits of a byte that is not there.
  out.resize(out.size() > fill ? out.size() - fill : 0);
  // The limit is applied after the whole text is decoded, so a bad character beyond the limit
  // still raises.
  if (out.size() > limit) out.resize(limit);
  return out;
}

// The count goes through the same six-bit mask as the data, so n has to stay below 64 to be
// announced correctly. 45 bytes give "M" (32 + 45) and 60 more characters.
std::string EncodeUULine(const char* data, size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  std::string out(1, uu_char(static_cast<unsigned>(n)));
  out.reserve(1 + (n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += uu_char(v >> 18);
    out += uu_char(v >> 12);
    out += uu_char(v >> 6);
    out += uu_char(v);
  }
  // The tail is left unpadded; the count tells the reader how many bytes are real. "A" becomes
  // "!00".
  if (n - i == 1) {
    const unsigned v = p[i] << 16;
    out += uu_char(v >> 18);
    out += uu_char(v >> 12);
  } else if (n - i == 2) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
    out += uu_char(v >> 18);
    out += uu_char(v >> 12);
    out += uu_char(v >> 6);
  }
  return out;
}

std::string DecodeUULine(const std::string& line) {
  auto value = [](char ch) -> unsigned {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '`' || c == ' ') return 0;
    if (c >= '!' && c <= '_') return c - 32u;
    invalid_character();
  };
  if (line.empty()) return std::string();
  const size_t count = value(line[0]);
  std::string out;
  for (size_t i = 1; i < line.size(); i += 4) {
    unsigned v = 0;
    // Characters missing at the end of the line count as zero, which also restores lines whose
    // trailing spaces were lost. "!00" gives 0x410000, three bytes, cut to the one byte "A" by the
    // count.
    for (size_t k = 0; k < 4; ++k) v = (v << 6) | (i + k < line.size() ? value(line[i + k]) : 0);
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  }
  // A line with fewer bytes than its count is accepted as it is; the result is then shorter than
  // the count.
  if (out.size() > count) out.resize(count);
  return out;
}

bool IsUUBegin(const std::string& line) {
  // The shortest line accepted is "begin 644", nine characters.
  if (line.size() <= 8) return false;
  for (size_t i = 0; i < 5; ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != "BEGIN"[i]) return false;
  }
  size_t i = 5;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // The length test above doesn't cover this, since a long run of blanks can use up the line
  // before three digits fit.
  if (i + 3 > line.size()) return false;
  for (size_t k = 0; k < 3; ++k) {
    if (!std::isdigit(static_cast<unsigned char>(line[i + k]))) return false;
  }
  return true;
}

// Expects a line IsUUBegin accepted; ten is the length of "begin 644 ". A quoted name may hold
// spaces, a bare one ends at the first. An unclosed quote gives an empty name, for which the
// caller has to find a substitute.
std::string UUFileName(const std::string& line) {
  if (line.size() <= 10) return std::string();
  std::string rest = line.substr(10);
  if (rest[0] == '"') {
    const size_t q = rest.find('"', 1);
    return q == std::string::npos ? std::string() : rest.substr(1, q - 1);
  }
  return rest.substr(0, rest.find(' '));
}

void TQuotedPrintable::EncodeText(const std::string& data, std::string* text) {
  size_t i = 0;
  size_t since_pump = 0;
  while (i < data.size()) {
    size_t e = i;
    while (e < data.size() && data[e] != '\r' && data[e] != '\n') ++e;
    // The check comes paragraph by paragraph, so when it raises, the paragraphs before this one
    // are already in the text.
    if (e - i > kParagraphMax) paragraph_too_large();
    encode_paragraph(data.data() + i, e - i, text);
    // One line break: CR LF, or a lone CR or LF (so blank lines stay).
    if (e < data.size()) {
      if (data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n') ++e;
      ++e;
    }
    // Counts source bytes, line breaks included, and is looked at only between paragraphs.
    since_pump += e - i;
    if (since_pump >= 64 * 1024) {
      pump_queue();
      since_pump = 0;
    }
    i = e;
  }
}

void TQuotedPrintable::Encode(const std::string& data, std::vector<std::string>* lines) {
  std::string text;
  EncodeText(data, &text);
  // Encoded lines hold no CR or LF of their own.
  for (size_t i = 0; i < text.size();) {
    const size_t e = text.find("\r\n", i);
    // Every line EncodeText writes ends with CR LF, so the search cannot fail here.
    lines->push_back(text.substr(i, e - i));
    i = e + 2;
  }
}

std::string TQuotedPrintable::Decode(const std::vector<std::string>& lines) {
  std::string out, para;
  for (const std::string& line : lines) {
    // A soft break is a raw "=" ending the line, never one an escape made.
    const bool soft = !line.empty() && line.back() == '=';
    const size_t end = soft ? line.size() - 1 : line.size();
    for (size_t i = 0; i < end; ++i) {
      // An "=" without two hex digits after it stays in the text as it stands: "a=b" decodes to
      // "a=b".
      if (line[i] == '=' && i + 2 < end) {
        const int h = hex_value(line[i + 1]), l = hex_value(line[i + 2]);
        if (h >= 0 && l >= 0) {
          para += static_cast<char>(h * 16 + l);
          i += 2;
          continue;
        }
      }
      para += line[i];
    }
    // The paragraph goes on with the next line. Its size is checked at each soft break, so an
    // endless run of them cannot grow it without bound.
    if (soft) {
      if (para.size() > kParagraphMax) paragraph_too_large();
      continue;
    }
    if (para.empty() || static_cast<unsigned char>(para.back()) != 26) para += "\r\n";
    // The 2 allows for the CR LF just added.
    if (para.size() > kParagraphMax + 2) paragraph_too_large();
    out += para;
    para.clear();
  }
  // Something is left here only if the last line ended in a soft break; it is kept without a line
  // end.
  if (para.size() > kParagraphMax) paragraph_too_large();
  out += para;
  return out;
}

std::string DecodeQPWord(const std::string& text) {
  // Decode adds CR LF to a line, so the result is cut at the first CR or LF, which also drops what
  // follows an escaped one.
  std::string d = TQuotedPrintable::Decode({text.substr(0, 255)});
  const size_t e = d.find_first_of("\r\n");
  return e == std::string::npos ? d : d.substr(0, e);
}

std::string DecodeEncodedWords(const std::string& value) {
  constexpr size_t kMax = 255;
  std::string out;
  size_t i = 0;
  bool after_word = false;
  while (i < value.size()) {
    const size_t p = value.find("=?", i);
    if (p == std::string::npos) {
      out += value.substr(i);
      break;
    }
    std::string between = value.substr(i, p - i);
    const size_t q = value.find('?', p + 2);
    // "=?charset?X?" and the first "?=" after that marker.
    const bool marked = q != std::string::npos && q + 2 < value.size() && value[q + 2] == '?';
    // The search starts after the marker's last "?". In "?Q?=41?=" a search from that "?" would
    // take "?=" at the start of the payload for the end of the word.
    const size_t close = marked ? value.find("?=", q + 3) : std::string::npos;
    if (close == std::string::npos) {
      // An unclosed word: the text ends before it.
      out += between;
      break;
    }
    const char coding = static_cast<char>(std::toupper(static_cast<unsigned char>(value[q + 1])));
    const std::string payload = value.substr(q + 3, close - q - 3);
    std::string decoded;
    bool ok = true;
    try {
      if (coding == 'B') {
        decoded = DecodeBase64(payload, kMax);
      } else if (coding == 'Q') {
        std::string t = payload;
        for (char& c : t) {
          // Done before the escapes are decoded, so an underscore written as "=5F" stays an
          // underscore.
          if (c == '_') c = ' ';
        }
        decoded = DecodeQPWord(t);
      } else {
        ok = false;
      }
    } catch (const Exception&) {
      ok = false;
    }
    // Blanks between two encoded words are not part of the text.
    const bool blank = between.find_first_not_of(" \t") == std::string::npos;
    // The blank goes only if the words on both sides were decoded. Beside a word that failed it
    // stays, as that word is copied in its coded form.
    if (!(after_word && blank && ok)) out += between;
    out += ok ? decoded : value.substr(p, close + 2 - p);
    after_word = ok;
    i = close + 2;
    if (out.size() >= kMax) break;
  }
  if (out.size() > kMax) out.resize(kMax);
  return out;
}

std::string EncodeHeaderWords(const std::string& value, const std::string& charset, win::UINT code_page) {
  if (!HasHighBytes(value)) return value;
  // 39 bytes give 52 characters: with the charset the word stays under 76.
  constexpr size_t kChunk = 39;
  std::string out;
  size_t i = 0;
  while (i < value.size()) {
    size_t e = i;
    while (e < value.size() && e - i < kChunk) {
      const auto c = static_cast<unsigned char>(value[e]);
      const size_t w = (c >= 128 && win::IsDBCSLeadByteEx(code_page, c) && e + 1 < value.size()) ? 2 : 1;
      // A double-byte character that would pass the limit moves whole to the next word, leaving
      // this one with 38 bytes. Each word is decoded by itself, so half a character would be lost
      // to a reader.
      if (e - i + w > kChunk) break;
      e += w;
    }
    if (!out.empty()) out += "\r\n ";
    out += "=?" + charset + "?B?" + EncodeBase64Line(value.data() + i, e - i) + "?=";
    i = e;
  }
  return out;
}

std::string CharsetOfCodePage(win::UINT code_page) {
  switch (code_page) {
    case 932:
      return "Shift_JIS";
    case 437:
      return "IBM437";
    case 850:
      return "IBM850";
    default:
      return "windows-" + std::to_string(code_page);
  }
}

bool HasHighBytes(const std::string& s) {
  for (char c : s) {
    // The cast matters where char is signed: a high byte would be negative and never reach 128.
    if (static_cast<unsigned char>(c) >= 128) return true;
  }
  return false;
}

}  // namespace smtp
