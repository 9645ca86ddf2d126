// The rich text reader: cuts rich text held in memory into tokens (group
// open and close, control words with their code and parameter, runs of text).
// Control words are known through the word table of RCDATA 102, loaded at
// start-up; a word not in it reads as code 0.
#pragma once

#include <cstdint>

enum : uint32_t {
  RTF_GROUP_OPEN = 1,
  RTF_GROUP_CLOSE = 2,
  RTF_CONTROL = 3,
  RTF_TEXT = 4,
  RTF_END = 5,
};

// Codes the reader gives itself, not through the table.
constexpr uint32_t RTF_CODE_FORMULA = 43;      // backslash and a vertical bar
constexpr uint32_t RTF_CODE_IGNORABLE = 56;    // an ignorable destination
constexpr uint32_t RTF_CODE_INFO = 55;         // the info word, ignorable too when starred
constexpr uint32_t RTF_CODE_PARAGRAPH = 78;    // backslash and a line end
constexpr uint32_t RTF_CODE_RTF = 85;          // the rtf word
constexpr uint32_t RTF_CODE_HEX = 124;         // a hexadecimal character (never reaches a caller)
constexpr uint32_t RTF_CODE_HARD_SPACE = 125;  // backslash and a tilde
constexpr uint32_t RTF_CODE_STARRED = 126;     // backslash and an asterisk not before a word

constexpr int RTF_TEXT_LIMIT = 999;  // bytes of one text token
constexpr int RTF_WORD_LIMIT = 999;  // letters of a control word kept
constexpr int RTF_DIGIT_LIMIT = 99;  // digits of a parameter kept

struct RtfReader {
  const uint8_t* data;
  const uint8_t* cursor;
  int32_t size;
  int32_t depth;
  int32_t at_start;
  char text[RTF_TEXT_LIMIT + 1];
  char* text_end;
  int32_t text_count;
  uint32_t code;
  int32_t parameter;
  uint32_t has_parameter;
  uint32_t last_token;
  // Unicode characters: the fallback length after each (\ucN, 1 by default)
  // and how much of the current fallback is still to be skipped.
  int32_t unicode_fallback;
  int32_t skip_fallback;
};

// Start-up and shut-down: the word table of the program's resources.
int rtf_load_words();
void rtf_free_words();
// The code of a word (lower-case letters), 0 when the table lacks it.
uint32_t rtf_lookup_word(const char* word);

// A reader over size bytes of data (which it does not copy).
void rtf_reader_init(RtfReader* reader, const void* data, int32_t size);
// The next token's kind; fills text, code and parameter.
uint32_t rtf_next_token(RtfReader* reader);
// Bytes read so far.
int32_t rtf_bytes_read(const RtfReader* reader);

// The code page 1252 byte of a Unicode character, or -1 when it has none.
int rtf_cp1252_of(uint32_t unicode);
