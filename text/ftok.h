// The token scanner of the font mapping file: reads the file token by token
// for the font map and the character maps, keeps the current line's number
// and text for error reports, and writes the same tokens back out.
#pragma once

#include <cstdint>
#include <string>

#include "frame/charmap.h"  // the token kinds the character maps share
#include "frame/fs_w.h"

// The handles through which the character maps read and write their lines;
// both stand for the one scanner below.
struct FontMapReader {};
struct FontMapWriter {};

// Token codes beyond the shared ones.
enum : int {
  FTOK_ERROR = 1,
  FTOK_NONE = 2,
  FTOK_CHARS = 3,
  FTOK_MARKER = 5,
  FTOK_MAP = 8,
  FTOK_ALL = 9,
  FTOK_NONE_WORD = 10,
  FTOK_DEFAULT = 11,
  FTOK_QUOTE = 13,
};

enum : uint32_t {
  FTOK_SET_UP = 0x01,
  FTOK_AT_END = 0x02,
  FTOK_NO_REPORTS = 0x04,
};

constexpr int FTOK_KEYWORD_BASE = 7936;
constexpr int FTOK_TEXT_SIZE = 128;
constexpr int FTOK_BUFFER_SIZE = 1024;
constexpr int FTOK_LINE_SIZE = 64;
constexpr int FTOK_LINE_KEPT = 62;

class FontMapTokenizer : public FontMapReader, public FontMapWriter {
 public:
  virtual ~FontMapTokenizer();

  FsFile file{0, 0};  // {0, 0}: none
  std::string path;   // for reports
  char* text = nullptr;
  int32_t number = 0;
  uint8_t* buffer = nullptr;
  int held = 0;
  int pos = 0;
  int32_t line = 1;
  uint32_t flags = 0;
  char* keywords = nullptr;  // 15 NUL-ended texts, entries 0 and 1 empty
  const char* keyword[15] = {};
  int last = FTOK_NONE;
  char* line_text = nullptr;
  int line_length = 0;
  char quote = 0;  // the quote character that opened the last quote token
};

void ftok_init(FontMapTokenizer* t);
int ftok_setup(FontMapTokenizer* t);
void ftok_free(FontMapTokenizer* t);
int ftok_next(FontMapTokenizer* t);
int ftok_next_line(FontMapTokenizer* t);
int ftok_skip_line(FontMapTokenizer* t);
int ftok_quoted(FontMapTokenizer* t);
void ftok_report(FontMapTokenizer* t);
int ftok_write_text(FontMapTokenizer* t, const char* text);
int ftok_write(FontMapTokenizer* t, int token, const char* text, uint32_t number, int blank);

// The last token's text (a name, a word or a quoted text).
inline const char* ftok_text(const FontMapTokenizer* t) {
  return t->text ? t->text : "";
}

// The character maps' hooks over a scanner.
int ftok_next_for_maps(FontMapReader* reader, int32_t* number);
int ftok_write_for_maps(FontMapWriter* writer, int kind, const char* text, int32_t number, int blank);
