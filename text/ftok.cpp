// The font mapping file's token scanner.
#include "text/ftok.h"

#include <cstring>
#include <new>

#include "frame/message.h"
#include "frame/str.h"

namespace {

constexpr int kMessageSyntax = 242;
constexpr int kErrShortWrite = 112;
constexpr int kErrNoFile = 2;
constexpr uint16_t kDoubleByteBlank = 0x4081;  // 0x81 0x40 read lead byte low

// Keyword entries by token: the text entry of each keyword and mark token.
int keyword_entry(int token) {
  switch (token) {
    case FONTMAP_TOKEN_MAC:
      return 2;
    case FONTMAP_TOKEN_WIN:
      return 3;
    case FTOK_DEFAULT:
      return 4;
    case FTOK_MAP:
      return 5;
    case FTOK_ALL:
      return 6;
    case FTOK_NONE_WORD:
      return 7;
    case FONTMAP_TOKEN_COLON:
      return 8;
    case FONTMAP_TOKEN_COMMENT:
      // Entry 13 is read as a comment mark too, but comments are written with this one.
      return 9;
    case FONTMAP_TOKEN_ARROW:
      return 12;
    case FTOK_MARKER:
      return 14;
    // Tokens without a keyword get entry 0, which load_keywords sets to the empty text.
    default:
      return 0;
  }
}

// The keyword block's size, computed once for the program.
int g_keyword_block_size = 0;

char upper(unsigned char c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

bool is_lead(const uint8_t* p) {
  if (!str_double_byte() || *p < 0x80) return false;
  // A zero second byte is replaced so that the probe does not end after the first byte and the
  // lead byte is judged with something behind it.
  char probe[3] = {static_cast<char>(p[0]), static_cast<char>(p[1] ? p[1] : 'x'), 0};
  return !str_is_single_byte(probe);
}

// Makes sure `count` unread bytes are in the buffer when the file has them;
// false on a read error.
bool ensure(FontMapTokenizer* t, int count) {
  while (t->held - t->pos < count && !(t->flags & FTOK_AT_END)) {
    const int tail = t->held - t->pos;
    // Unread bytes move to the front to make room for the next read. Any call to peek may shift
    // the buffer this way, so positions in it must be taken from t->pos afresh.
    if (tail > 0 && t->pos > 0) std::memmove(t->buffer, t->buffer + t->pos, static_cast<size_t>(tail));
    t->pos = 0;
    t->held = tail;
    // The request is halved until it fits behind the unread bytes: with one byte left over, half a
    // buffer is asked for.
    int ask = FTOK_BUFFER_SIZE;
    while (ask > FTOK_BUFFER_SIZE - tail) ask /= 2;
    // A tokenizer without an open file behaves like one at the end of its file, not like a failed
    // read.
    if (ask <= 0 || !t->file.handle) {
      t->flags |= FTOK_AT_END;
      break;
    }
    const int32_t got =
        fs_read_file(t->file, t->buffer + tail, static_cast<uint32_t>(ask), FS_FROM_CURRENT, 0);
    if (got < 0) return false;
    t->held = tail + got;
    // Fewer bytes than asked for are taken as the end of the file, and no further read is tried.
    if (got < ask) t->flags |= FTOK_AT_END;
  }
  return true;
}

// The character `skip` bytes past the read position: its length (0 at the
// end of the file, -1 on a read error) and its bytes.
int peek(FontMapTokenizer* t, int skip, uint8_t out[2]) {
  // In double-byte mode two bytes are asked for, so a character is not split where the buffer
  // ends. Nothing is consumed; take does that.
  if (!ensure(t, skip + (str_double_byte() ? 2 : 1))) return -1;
  const int at = t->pos + skip;
  if (at >= t->held) return 0;
  out[0] = t->buffer[at];
  out[1] = at + 1 < t->held ? t->buffer[at + 1] : 0;
  // A lead byte that is the last byte of the file counts as a character of one byte.
  if (is_lead(out) && at + 1 < t->held) return 2;
  out[1] = 0;
  return 1;
}

// Moves past bytes already seen through peek and keeps a copy of the line for ftok_report. Beyond
// FTOK_LINE_KEPT the copy stops growing but the bytes are still consumed.
void take(FontMapTokenizer* t, int length) {
  for (int i = 0; i < length && t->pos < t->held; ++i) {
    if (t->line_length < FTOK_LINE_KEPT)
      t->line_text[t->line_length++] = static_cast<char>(t->buffer[t->pos]);
    ++t->pos;
  }
  t->line_text[t->line_length] = 0;
}

// A character as the marks and words are compared: full-width characters
// made single-byte, letters upper-cased; 0x100 and above stay double-byte.
uint16_t normal(const uint8_t* c, int length) {
  if (length == 2) {
    char two[3] = {static_cast<char>(c[0]), static_cast<char>(c[1]), 0};
    const uint16_t half = str_char_half_width(two, STR_WIDTH_LETTERS | STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS);
    // A character with no single-byte form keeps its two-byte value, which cannot equal the single
    // byte mark_at compares it with.
    if (half >= 0x100) return half;
    return static_cast<uint8_t>(upper(static_cast<uint8_t>(half)));
  }
  return static_cast<uint8_t>(upper(c[0]));
}

bool is_blank(const uint8_t* c, int length) {
  // Control characters such as tabs count as blanks too; line ends do not, since they are tokens
  // of their own.
  if (length == 1) return c[0] < '!' && c[0] != '\r' && c[0] != '\n';
  return static_cast<uint16_t>(c[0] | (c[1] << 8)) == kDoubleByteBlank;
}

bool is_line_end(const uint8_t* c, int length) {
  return length == 1 && (c[0] == '\r' || c[0] == '\n');
}

// The bytes of the mark `text` at the read position; 0 when it is not there.
int mark_at(FontMapTokenizer* t, const char* text) {
  if (!text || !*text) return 0;
  int skip = 0;
  for (const char* k = text; *k; ++k) {
    uint8_t c[2];
    const int n = peek(t, skip, c);
    if (n <= 0 || normal(c, n) != static_cast<uint8_t>(upper(static_cast<uint8_t>(*k)))) return 0;
    skip += n;
  }
  return skip;
}

struct Mark {
  int entry;
  int token;
};
// Tried from first to last, so where one mark's text begins another's, the earlier row wins.
// Quotes and comments have two marks each.
constexpr Mark kMarks[] = {{8, FONTMAP_TOKEN_COLON},   {12, FONTMAP_TOKEN_ARROW}, {10, FTOK_QUOTE},
                           {11, FTOK_QUOTE},           {14, FTOK_MARKER},         {9, FONTMAP_TOKEN_COMMENT},
                           {13, FONTMAP_TOKEN_COMMENT}};

// The mark at the read position: its token and bytes, or 0.
int match_mark(FontMapTokenizer* t, int* bytes, int* entry) {
  for (const Mark& m : kMarks) {
    if (int n = mark_at(t, t->keyword[m.entry])) {
      *bytes = n;
      *entry = m.entry;
      return m.token;
    }
  }
  return 0;
}

bool same_word(const char* word, const char* keyword) {
  if (!keyword || !*keyword) return false;
  for (; *word && *keyword; ++word, ++keyword)
    if (upper(static_cast<uint8_t>(*word)) != upper(static_cast<uint8_t>(*keyword))) return false;
  // Both must end together, so a word that merely begins with a keyword stays plain text.
  return *word == 0 && *keyword == 0;
}

// Sorts a finished word into number, keyword or text. The comparison uses a half-width copy, so
// full-width digits and keywords are recognized while t->text keeps the word as it was written.
int classify(FontMapTokenizer* t) {
  char plain[FTOK_TEXT_SIZE * 2];
  if (str_double_byte()) {
    str_to_half_width(t->text, plain, sizeof plain, STR_WIDTH_LETTERS | STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS);
  } else {
    std::strcpy(plain, t->text);
  }
  bool digits = plain[0] != 0;
  uint32_t value = 0;
  for (const char* p = plain; *p && digits; ++p) {
    if (*p < '0' || *p > '9') {
      digits = false;
      break;
    }
    const uint32_t d = static_cast<uint32_t>(*p - '0');
    // Numbers too large stop at 2147483647. For 2147483648 the value before the last digit is
    // 214748364, above (2147483647 - 8) / 10 = 214748363, so the limit is taken; further digits
    // leave it there.
    value = value > (0x7FFFFFFFu - d) / 10 ? 0x7FFFFFFFu : value * 10 + d;
  }
  if (digits) {
    t->number = static_cast<int32_t>(value);
    return FONTMAP_TOKEN_NUMBER;
  }
  constexpr int kWords[] = {FONTMAP_TOKEN_MAC, FONTMAP_TOKEN_WIN, FTOK_DEFAULT,
                            FTOK_MAP,          FTOK_ALL,          FTOK_NONE_WORD};
  for (int w : kWords)
    if (same_word(plain, t->keyword[keyword_entry(w)])) return w;
  return FONTMAP_TOKEN_TEXT;
}

// Each token goes through here because t->last steers later calls: the line count in ftok_next,
// where ftok_skip_line stops, and what ftok_report shows.
int finish(FontMapTokenizer* t, int token) {
  t->last = token;
  return token;
}

int end_token(int n) {
  return n < 0 ? static_cast<int>(FTOK_ERROR) : static_cast<int>(FONTMAP_TOKEN_END);
}

int load_keywords(FontMapTokenizer* t) {
  char texts[15][64] = {};
  int lengths[15] = {};
  for (int e = 2; e < 15; ++e) {
    str_load_resource(texts[e], sizeof texts[e], FTOK_KEYWORD_BASE, e);
    int n = static_cast<int>(std::strlen(texts[e]));
    // One trailing blank is dropped from the loaded text; otherwise the keyword would not match,
    // since words end at blanks.
    if (n > 0 && texts[e][n - 1] == ' ') texts[e][--n] = 0;
    lengths[e] = n;
  }
  if (!g_keyword_block_size) {
    // One byte for the shared empty text, each text with its terminator, and one spare: 13 texts
    // of 3 characters give 1 + 52 + 1 = 54.
    int size = 1;
    for (int e = 2; e < 15; ++e) size += lengths[e] + 1;
    g_keyword_block_size = size + 1;
  }
  t->keywords = new (std::nothrow) char[static_cast<size_t>(g_keyword_block_size)]();
  if (!t->keywords) return 8;
  int at = 1;  // entries 0 and 1 share the empty text at 0
  t->keyword[0] = t->keyword[1] = t->keywords;
  for (int e = 2; e < 15; ++e) {
    // The size dates from the first load in the program. If later texts are longer, those that no
    // longer fit are left to the loop below, which points them at the empty text.
    if (at + lengths[e] + 1 > g_keyword_block_size) break;
    std::memcpy(t->keywords + at, texts[e], static_cast<size_t>(lengths[e]) + 1);
    t->keyword[e] = t->keywords + at;
    at += lengths[e] + 1;
  }
  for (auto& k : t->keyword)
    if (!k) k = t->keywords;
  return 0;
}

}  // namespace

FontMapTokenizer::~FontMapTokenizer() {
  ftok_free(this);
}

// Overwrites the pointers without freeing them, so it is meant for a tokenizer that owns no
// buffers yet. ftok_setup and ftok_free delete whatever these pointers hold and need them valid or
// null.
void ftok_init(FontMapTokenizer* t) {
  t->file = FsFile{0, 0};
  t->text = nullptr;
  t->number = 0;
  t->buffer = nullptr;
  t->held = t->pos = 0;
  t->line = 1;
  t->flags = 0;
  t->keywords = nullptr;
  for (auto& k : t->keyword) k = nullptr;
  t->last = FTOK_NONE;
  t->line_text = nullptr;
  t->line_length = 0;
  t->quote = 0;
}

// Can be called again to start afresh: old buffers are freed first. The file and its position are
// left as they are. Gives 0, or 8 when memory runs out, with nothing left allocated.
int ftok_setup(FontMapTokenizer* t) {
  ftok_free(t);
  t->text = new (std::nothrow) char[FTOK_TEXT_SIZE]();
  t->buffer = new (std::nothrow) uint8_t[FTOK_BUFFER_SIZE];
  t->line_text = new (std::nothrow) char[FTOK_LINE_SIZE]();
  if (!t->text || !t->buffer || !t->line_text || load_keywords(t)) {
    ftok_free(t);
    return 8;
  }
  t->held = t->pos = 0;
  t->line = 1;
  t->last = FTOK_NONE;
  t->line_length = 0;
  // Assigned, not added, so the end-of-file mark and a earlier wish for no more reports are
  // cleared as well.
  t->flags = FTOK_SET_UP;
  return 0;
}

void ftok_free(FontMapTokenizer* t) {
  delete[] t->text;
  delete[] t->buffer;
  delete[] t->line_text;
  delete[] t->keywords;
  t->text = nullptr;
  t->buffer = nullptr;
  t->line_text = nullptr;
  t->keywords = nullptr;
  for (auto& k : t->keyword) k = nullptr;
  // With this flag gone, ftok_next and ftok_quoted give FTOK_ERROR instead of touching the freed
  // buffers. The file is not closed here.
  t->flags &= ~FTOK_SET_UP;
}

int ftok_next(FontMapTokenizer* t) {
  if (!(t->flags & FTOK_SET_UP)) return FTOK_ERROR;
  // The count moves on only at the call after a line end, so a report about the line end itself
  // still shows the line it closes.
  if (t->last == FONTMAP_TOKEN_LINE_END) {
    ++t->line;
    t->line_length = 0;
    t->line_text[0] = 0;
  }
  t->number = 0;
  t->text[0] = 0;
  for (;;) {
    uint8_t c[2];
    int n;
    while ((n = peek(t, 0, c)) > 0 && is_blank(c, n)) take(t, n);
    if (n <= 0) return finish(t, end_token(n));
    if (is_line_end(c, n)) {
      take(t, 1);
      uint8_t d[2];
      const int m = peek(t, 0, d);
      if (m < 0) return finish(t, FTOK_ERROR);
      // A second line-end byte belongs to the same line end only when it differs: CR LF is one
      // line end, LF LF is two.
      if (m == 1 && is_line_end(d, 1) && d[0] != c[0]) take(t, 1);
      return finish(t, FONTMAP_TOKEN_LINE_END);
    }
    int bytes = 0, entry = 0;
    const int mark = match_mark(t, &bytes, &entry);
    if (mark == FONTMAP_TOKEN_COMMENT) {
      // Up to the line end, which stays for the loop to give.
      while ((n = peek(t, 0, c)) > 0 && !is_line_end(c, n)) take(t, n);
      if (n < 0) return finish(t, FTOK_ERROR);
      continue;
    }
    if (mark == FTOK_MARKER) {
      take(t, bytes);
      // The marker carries no meaning for the reader; scanning goes on behind it.
      continue;
    }
    if (mark) {
      // Remembers which of the quote marks opened the text, because ftok_quoted ends at that same
      // character.
      if (mark == FTOK_QUOTE) t->quote = static_cast<char>(t->buffer[t->pos]);
      take(t, bytes);
      return finish(t, mark);
    }
    int length = 0;
    while ((n = peek(t, 0, c)) > 0 && !is_line_end(c, n) && !is_blank(c, n) &&
           length + n <= FTOK_TEXT_SIZE - 1) {
      int b, e;
      // A mark ends a word even without a blank between them, so a name directly followed by the
      // colon mark gives two tokens. The first character was already checked above.
      if (length > 0 && match_mark(t, &b, &e)) break;
      std::memcpy(t->text + length, c, static_cast<size_t>(n));
      length += n;
      take(t, n);
    }
    if (n < 0) return finish(t, FTOK_ERROR);
    t->text[length] = 0;
    // A word longer than FTOK_TEXT_SIZE - 1 bytes is cut there, and its rest comes as the next
    // token.
    return finish(t, classify(t));
  }
}

int ftok_skip_line(FontMapTokenizer* t) {
  // The line is already behind the reader, or none has been started, so nothing is consumed.
  if (t->last == FONTMAP_TOKEN_LINE_END || t->last == FTOK_NONE) return FONTMAP_TOKEN_LINE_END;
  if (t->last == FONTMAP_TOKEN_END || t->last == FTOK_ERROR) return t->last;
  uint8_t c[2];
  int n;
  while ((n = peek(t, 0, c)) > 0 && !is_line_end(c, n)) take(t, n);
  if (n < 0) return finish(t, FTOK_ERROR);
  // The position is now at the line end or the end of the file, so this call gives that token and
  // keeps t->last right.
  return ftok_next(t);
}

// Gives the first token of the next line that has one. Blank lines and lines holding just a
// comment yield nothing but line ends and are passed over.
int ftok_next_line(FontMapTokenizer* t) {
  int token = ftok_skip_line(t);
  if (token == FONTMAP_TOKEN_LINE_END || token == FTOK_NONE) {
    do token = ftok_next(t);
    while (token == FONTMAP_TOKEN_LINE_END);
  }
  return token;
}

// Call after FTOK_QUOTE. Characters are taken as they stand, blanks and marks included, up to the
// closing quote, which is consumed but not stored.
int ftok_quoted(FontMapTokenizer* t) {
  if (!(t->flags & FTOK_SET_UP)) return FTOK_ERROR;
  int length = 0;
  t->text[0] = 0;
  for (;;) {
    uint8_t c[2];
    const int n = peek(t, 0, c);
    if (n < 0) return finish(t, FTOK_ERROR);
    if (n == 0) {
      if (length == 0) return finish(t, FONTMAP_TOKEN_END);
      break;
    }
    // An unclosed quote ends with its line. The line end is not consumed, so the next ftok_next
    // gives it.
    if (is_line_end(c, n)) break;
    if (n == 1 && static_cast<char>(c[0]) == t->quote) {
      take(t, 1);
      break;
    }
    if (length + n > FTOK_TEXT_SIZE - 1) break;
    std::memcpy(t->text + length, c, static_cast<size_t>(n));
    length += n;
    take(t, n);
  }
  t->text[length] = 0;
  return finish(t, FONTMAP_TOKEN_TEXT);
}

// Shows where reading failed: the current token if it has text, otherwise what follows on the
// line. That following text is consumed, which also brings it into the line copy shown.
void ftok_report(FontMapTokenizer* t) {
  if ((t->flags & FTOK_NO_REPORTS) || !(t->flags & FTOK_SET_UP)) return;
  int kind;
  char shown[40] = {};
  if (t->last == FONTMAP_TOKEN_END) {
    kind = 3;
  } else if (t->last == FONTMAP_TOKEN_LINE_END) {
    kind = 4;
  } else if (t->text[0]) {
    kind = 1;
    std::strncpy(shown, t->text, sizeof shown - 1);
  } else {
    uint8_t c[2];
    int n;
    while ((n = peek(t, 0, c)) > 0 && is_blank(c, n)) take(t, n);
    int length = 0, count = 0;
    // Seventeen characters take at most 34 bytes, which leaves room for the terminator in the
    // 40-byte buffer.
    while ((n = peek(t, 0, c)) > 0 && !is_line_end(c, n) && count < 17) {
      std::memcpy(shown + length, c, static_cast<size_t>(n));
      length += n;
      ++count;
      take(t, n);
    }
    shown[length] = 0;
    kind = length ? 2 : n == 0 ? 3 : 4;
  }
  const int answer =
      show_message(kMessageSyntax, kind, t->path.c_str(), static_cast<int>(t->line), shown, t->line_text);
  // Silences reports until ftok_setup resets the flags.
  if (answer == 2) t->flags |= FTOK_NO_REPORTS;
}

// Gives 0 or an error code: the system's own when a failed write left one, otherwise the
// short-write code, which also covers a write that stored only part of the text.
int ftok_write_text(FontMapTokenizer* t, const char* text) {
  if (!t->file.handle) return kErrNoFile;
  const uint32_t length = static_cast<uint32_t>(std::strlen(text));
  if (!length) return 0;
  const int32_t written = fs_write_file(t->file, text, length, FS_FROM_CURRENT, 0);
  if (written < 0 || static_cast<uint32_t>(written) < length) {
    const win::DWORD e = fs_take_error();
    return written < 0 && e ? static_cast<int>(e) : kErrShortWrite;
  }
  return 0;
}

int ftok_write(FontMapTokenizer* t, int token, const char* text, uint32_t number, int blank) {
  if (blank)
    if (int e = ftok_write_text(t, " ")) return e;
  auto kw = [t](int tok) { return t->keyword[keyword_entry(tok)] ? t->keyword[keyword_entry(tok)] : ""; };
  switch (token) {
    case FONTMAP_TOKEN_COMMENT:
      if (int e = ftok_write_text(t, kw(token))) return e;
      return text ? ftok_write_text(t, text) : 0;
    case FTOK_MARKER:
    case FONTMAP_TOKEN_COLON:
    case FONTMAP_TOKEN_ARROW:
    case FONTMAP_TOKEN_MAC:
    case FONTMAP_TOKEN_WIN:
    case FTOK_MAP:
    case FTOK_ALL:
    case FTOK_NONE_WORD:
    case FTOK_DEFAULT:
      return ftok_write_text(t, kw(token));
    case FONTMAP_TOKEN_LINE_END: {
      const int e = ftok_write_text(t, "\r\n");
      // Writing does not pass through ftok_next, so the line count and line copy are moved on
      // here.
      ++t->line;
      t->line_length = 0;
      if (t->line_text) t->line_text[0] = 0;
      return e;
    }
    case FTOK_QUOTE: {
      const char* x = text ? text : "";
      // A text containing a double quote is written with the other quote mark, so that ftok_quoted
      // does not end inside it.
      const char* q = std::strchr(x, '"') ? t->keyword[11] : t->keyword[10];
      if (int e = ftok_write_text(t, q)) return e;
      if (int e = ftok_write_text(t, x)) return e;
      return ftok_write_text(t, q);
    }
    case FONTMAP_TOKEN_TEXT:
      return text ? ftok_write_text(t, text) : 0;
    case FONTMAP_TOKEN_NUMBER: {
      char digits[12];
      int n = 0;
      char rev[12];
      // The digits come out last first, 105 as 5, 0, 1, and are turned round below. Testing after
      // the step makes 0 give one digit; the largest 32-bit value has 10, which fits with its
      // terminator.
      do rev[n++] = static_cast<char>('0' + number % 10);
      while ((number /= 10) != 0);
      for (int i = 0; i < n; ++i) digits[i] = rev[n - 1 - i];
      digits[n] = 0;
      return ftok_write_text(t, digits);
    }
    default:
      return 0;
  }
}

int ftok_next_for_maps(FontMapReader* reader, int32_t* number) {
  if (!reader) return FONTMAP_TOKEN_END;
  // The cast requires a reader that is really part of a FontMapTokenizer.
  auto* t = static_cast<FontMapTokenizer*>(reader);
  const int token = ftok_next(t);
  if (number) *number = t->number;
  return token;
}

int ftok_write_for_maps(FontMapWriter* writer, int kind, const char* text, int32_t number, int blank) {
  // A missing writer gives the same code as a tokenizer without an open file.
  if (!writer) return kErrNoFile;
  return ftok_write(static_cast<FontMapTokenizer*>(writer), kind, text, static_cast<uint32_t>(number), blank);
}
