// Source text: UTF-8 to code page 1252, tokens, numbers and resource ids.
#include <cctype>
#include <cstring>

#include "res/rc/rc.h"

namespace q5rc {
namespace {

// Unicode code points of the bytes 0x80-0x9F of code page 1252. The five
// bytes the code page leaves unassigned stand for the C1 controls of the same
// value, as the system's own conversion treats them.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Maps a code point to its code page 1252 byte, or -1 when it has none. ASCII and 0xA0-0xFF keep
// their value; the rest is looked up in kHigh, whose index is the distance from 0x80. The euro
// sign 0x20AC sits at index 0 and gives 0x80. 0x2018 sits at index 17 and gives 0x91. A C1 control
// missing from the table, such as 0x82, gives -1.
int cp1252_of(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 sequence at s[i]; -1 when malformed (overlong forms,
// surrogates and values above 0x10FFFF included).
int32_t decode(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return -1;
  // The mask keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 continuation
  // bytes. E2 82 AC starts with 0x02, becomes 0x82 and ends as 0x20AC.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return -1;
    unsigned char d = static_cast<unsigned char>(s[i]);
    if ((d & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (d & 0x3F);
    ++i;
  }
  static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  // kMin holds the smallest value that needs that many continuation bytes, so C0 80 decodes to 0
  // but is refused because 0 < 0x80.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return static_cast<int32_t>(cp);
}

std::string hex_cp(uint32_t cp) {
  static const char* digits = "0123456789ABCDEF";
  std::string h;
  // Four digits up to 0xFFFF and six above, so 0x416 prints as U+0416 and 0x1F600 as U+01F600.
  for (int shift = cp > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) h += digits[(cp >> shift) & 15];
  return "U+" + h;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting after its opening quote at s[i]; leaves i after
// the closing quote.
std::string read_text(std::string_view s, size_t& i, int line) {
  std::string out;
  // Plain characters are not copied one by one. They collect in a run that is converted at the
  // next backslash or at the closing quote. Looking at single bytes works because the bytes of a
  // multi-byte UTF-8 sequence are all 0x80 or above and can't be taken for a quote or a backslash.
  size_t run = i;  // start of the UTF-8 run not yet converted
  auto flush = [&](size_t end) { out += utf8_to_cp1252(s.substr(run, end - run), line); };
  while (true) {
    if (i >= s.size()) throw SourceError(line, "quoted text is not closed");
    char c = s[i];
    if (c == '"') {
      flush(i);
      ++i;
      return out;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    // The run has to be converted before the escape adds its own byte, or the output would be out
    // of order.
    flush(i);
    if (i + 1 >= s.size()) throw SourceError(line, "quoted text is not closed");
    char e = s[i + 1];
    i += 2;
    switch (e) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      // The two digits give a finished code page 1252 byte that bypasses the UTF-8 conversion:
      // \x80 puts in byte 0x80 as it is. \x00 is accepted too, which is why callers that store
      // NUL-terminated texts check for NUL themselves.
      case 'x': {
        int hi = i < s.size() ? hex_digit(s[i]) : -1;
        int lo = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) throw SourceError(line, "\\x needs two hexadecimal digits");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        throw SourceError(line, std::string("unknown escape \\") + e);
    }
    run = i;
  }
}

}  // namespace

bool Token::is_word(std::string_view w) const {
  // A quoted text never matches, so "end" in quotes is data and not a keyword. Letter case is
  // ignored.
  if (kind != kWord || text.size() != w.size()) return false;
  for (size_t i = 0; i < w.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(w[i])))
      return false;
  return true;
}

std::string utf8_to_cp1252(std::string_view utf8, int line) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    int32_t cp = decode(utf8, i);
    if (cp < 0) throw SourceError(line, "the text is not valid UTF-8");
    int b = cp1252_of(static_cast<uint32_t>(cp));
    if (b < 0)
      throw SourceError(line,
                        "character " + hex_cp(static_cast<uint32_t>(cp)) + " has no code page 1252 form");
    out += static_cast<char>(b);
  }
  return out;
}

std::vector<Line> tokenize(std::string_view source) {
  // A leading UTF-8 byte order mark would otherwise be refused as non-ASCII in the first word.
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  std::vector<Line> lines;
  int number = 0;
  size_t pos = 0;
  // The condition is <= so that an empty source, or the empty rest after a final newline, still
  // gets one pass. That pass ends at the break below.
  while (pos <= source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view s = source.substr(pos, end - pos);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    ++number;
    Line line;
    line.number = number;
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        ++i;
        // read_text sees just the current line, so a quoted text can't run over a line end. A '#'
        // inside the quotes doesn't start a comment, as read_text consumes it.
        line.tokens.push_back({Token::kText, read_text(s, i, number)});
      } else {
        size_t start = i;
        // A quote or '#' ends a word even without a blank before it: +"abc" gives the word + and
        // the text abc.
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '"' && s[i] != '#') {
          unsigned char u = static_cast<unsigned char>(s[i]);
          if (u >= 0x80 || u < 0x20) throw SourceError(number, "only ASCII is allowed outside quoted texts");
          ++i;
        }
        line.tokens.push_back({Token::kWord, std::string(s.substr(start, i - start))});
      }
    }
    // Lines without tokens are dropped but still counted. The parsers rely on this: they read
    // tokens[0] without a check, and the kept number matches the source for error messages.
    if (!line.tokens.empty()) lines.push_back(std::move(line));
    if (end == source.size()) break;
    pos = end + 1;
  }
  return lines;
}

// Reads a decimal or 0x number with an optional minus sign and checks it against min and max, both
// inclusive. A leading zero doesn't mean octal: 010 is ten. -0x10 is -16.
int64_t parse_number(const Token& token, int line, int64_t min, int64_t max) {
  const std::string& t = token.text;
  if (token.kind != Token::kWord || t.empty()) throw SourceError(line, "a number is expected");
  size_t i = 0;
  bool negative = false;
  if (t[0] == '-') {
    negative = true;
    i = 1;
  }
  int base = 10;
  // At least one character must follow the prefix. A bare 0x therefore stays decimal and fails at
  // the x.
  if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) throw SourceError(line, "'" + t + "' is not a number");
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    int d = hex_digit(t[i]);
    if (d < 0 || d >= base) throw SourceError(line, "'" + t + "' is not a number");
    value = value * base + d;
    // Testing after each digit keeps the value far below the int64_t limit however long the word
    // is, while still leaving room for the full 32-bit range.
    if (value > (int64_t{1} << 40)) throw SourceError(line, "'" + t + "' is too large");
  }
  if (negative) value = -value;
  if (value < min || value > max)
    throw SourceError(line, "'" + t + "' is outside " + std::to_string(min) + " to " + std::to_string(max));
  return value;
}

// Works on code page 1252 bytes, independent of the locale. 0xE0-0xFE drop by 0x20, so 0xFC
// becomes 0xDC; 0xF7 is the division sign and stays. 0x9A, 0x9C, 0x9E and 0xFF have their capitals
// elsewhere in the table.
std::string upper_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
      u = static_cast<unsigned char>(u - 32);
    else if (u >= 0xE0 && u <= 0xFE && u != 0xF7)
      u = static_cast<unsigned char>(u - 32);
    else if (u == 0x9A || u == 0x9C || u == 0x9E)
      u = static_cast<unsigned char>(u - 0x10);
    else if (u == 0xFF)
      u = 0x9F;
    c = static_cast<char>(u);
  }
  return out;
}

// Sets the id and name of the key and leaves its type alone. An empty name marks a numeric id, so
// the numeric paths clear it. Names are stored in upper case, which makes them equal whatever case
// the source used.
void parse_id(const Token& token, int line, ResourceKey& key) {
  if (token.kind == Token::kWord) {
    key.id = static_cast<uint32_t>(parse_number(token, line, 0, 65535));
    key.name.clear();
    return;
  }
  const std::string& t = token.text;
  if (t.empty()) throw SourceError(line, "a resource name may not be empty");
  if (t.find('\0') != std::string::npos) throw SourceError(line, "a resource name may not hold NUL");
  // A quoted "#123" means the number 123, the Windows way of writing a numeric id as a string.
  if (t[0] == '#') {
    Token number{Token::kWord, t.substr(1)};
    key.id = static_cast<uint32_t>(parse_number(number, line, 0, 65535));
    key.name.clear();
    return;
  }
  key.id = 0;
  key.name = upper_name(t);
}

bool key_less(const ResourceKey& a, const ResourceKey& b) {
  bool an = !a.type_name.empty(), bn = !b.type_name.empty();
  // Numeric types sort before named ones, and below numeric ids before named ones. When just one
  // side has a name, a comes first exactly if b is the named one. With a named type the numeric
  // type field is ignored.
  if (an != bn) return bn;
  if (an) {
    if (a.type_name != b.type_name) return a.type_name < b.type_name;
  } else if (a.type != b.type) {
    return a.type < b.type;
  }
  an = !a.name.empty();
  bn = !b.name.empty();
  if (an != bn) return bn;
  if (an) return a.name < b.name;
  return a.id < b.id;
}

bool key_equal(const ResourceKey& a, const ResourceKey& b) {
  return !key_less(a, b) && !key_less(b, a);
}

std::string describe(const ResourceKey& key) {
  static const struct {
    uint32_t type;
    const char* name;
  } kNames[] = {{kTypeMenu, "menu"},       {kTypeDialog, "dialog"},
                {kTypeString, "string"},   {kTypeAccelerator, "accelerator table"},
                {kTypeGroupIcon, "icon"},  {kTypeGroupCursor, "cursor"},
                {kTypeMessage, "message"}, {kTypeBitmap, "bitmap"}};
  std::string what;
  if (!key.type_name.empty()) {
    what = "resource of type \"" + key.type_name + "\"";
  } else {
    what = "resource of type " + std::to_string(key.type);
    for (const auto& n : kNames)
      if (n.type == key.type) what = n.name;
  }
  return what + (key.name.empty() ? " " + std::to_string(key.id) : " \"" + key.name + "\"");
}

// Low byte first, and bits above the sixteenth are dropped: 0x1234 becomes 34 12.
void put_u16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put_u32(std::vector<unsigned char>& out, uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

void put_text(std::vector<unsigned char>& out, const std::string& text, bool nul) {
  out.insert(out.end(), text.begin(), text.end());
  if (nul) out.push_back(0);
}

// Collects the lines between the head at lines[i] and its 'end', and leaves i on that 'end' so
// that the caller's ++i goes on to the next block. With `nested` set, inner blocks are counted and
// their head and 'end' lines stay in the body, so that the caller can run block_body on them
// again.
std::vector<Line> block_body(const std::vector<Line>& lines, size_t& i, std::string_view what,
                             std::string_view nested) {
  int start = lines[i].number;
  int depth = 0;
  std::vector<Line> body;
  for (++i; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.tokens[0].is_word("end")) {
      if (l.tokens.size() > 1) throw SourceError(l.number, "nothing may follow 'end'");
      if (depth == 0) return body;
      --depth;
    } else if (!nested.empty() && l.tokens[0].is_word(nested)) {
      ++depth;
    }
    body.push_back(l);
  }
  throw SourceError(start, std::string(what) + " has no 'end'");
}

}  // namespace q5rc
