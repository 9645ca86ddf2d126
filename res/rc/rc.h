// The resource compiler: turns the text sources of a folder into one C++
// source holding the binary's resource table (win/resource_table.h).
//
// Every source file holds one kind of resource, named by the start of its file
// name: strings, messages, accelerators, menus, icons, cursors, bitmaps,
// dialogs or data (for example "strings.txt" or "strings-dates.txt"). Sources
// are UTF-8; quoted texts are converted to code page 1252. Common syntax of all kinds:
//   - '#' outside a quoted text starts a comment that runs to the end of the line;
//   - a quoted text is "..." with the escapes \t \n \r \\ \" and \xHH (a raw
//     code page 1252 byte); a character that code page 1252 lacks is an error;
//   - numbers are decimal (a leading '-' where negative values make sense) or
//     hexadecimal with 0x;
//   - a resource id is a number from 0 to 65535, or a quoted name ("#12" is the
//     number 12); names are matched without regard to case.
// Errors name the file and line and stop the build.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace q5rc {

// Resource types, as in win/resource.h.
enum : uint32_t {
  kTypeBitmap = 2,
  kTypeMenu = 4,
  kTypeDialog = 5,
  kTypeString = 6,
  kTypeAccelerator = 9,
  kTypeGroupCursor = 12,
  kTypeGroupIcon = 14,
  kTypeMessage = 256,
};

// A failure at one line of the file being read (line 0: the whole file).
struct SourceError : std::runtime_error {
  int line;
  SourceError(int at, const std::string& message) : std::runtime_error(message), line(at) {}
};

// A token of a source line: a bare word (ASCII only, no escapes) or a quoted
// text (already converted to code page 1252).
struct Token {
  enum Kind { kWord, kText } kind = kWord;
  std::string text;
  bool is_word(std::string_view w) const;  // a bare word equal to w, ignoring case
};

struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

// Splits UTF-8 source text into lines of tokens; empty and comment-only lines
// are left out. Throws SourceError.
std::vector<Line> tokenize(std::string_view source);

// Converts UTF-8 to code page 1252; throws SourceError at the line when a
// character has no code page 1252 form or the bytes are not UTF-8.
std::string utf8_to_cp1252(std::string_view utf8, int line);

// Reads a number token within [min, max]; throws SourceError.
int64_t parse_number(const Token& token, int line, int64_t min, int64_t max);

// A resource id or type: numeric (name empty) or named (upper-cased name).
struct ResourceKey {
  uint32_t type = 0;
  std::string type_name;
  uint32_t id = 0;
  std::string name;
};

// Reads a resource id: a number 0..65535 or a quoted name ("#n" is the number n).
void parse_id(const Token& token, int line, ResourceKey& key);
std::string upper_name(std::string_view name);
bool key_less(const ResourceKey& a, const ResourceKey& b);
bool key_equal(const ResourceKey& a, const ResourceKey& b);
std::string describe(const ResourceKey& key);

struct Resource {
  ResourceKey key;
  std::vector<unsigned char> data;
  int line = 0;  // where the source defines it
  std::string file;
};

// Receives the resources one source file defines.
using Sink = std::function<void(Resource)>;

// The parsers of the kinds; each reads the lines of one file.
void parse_strings(const std::vector<Line>& lines, const Sink& out);
void parse_messages(const std::vector<Line>& lines, const Sink& out);
void parse_cursors(const std::vector<Line>& lines, const Sink& out);
void parse_bitmaps(const std::vector<Line>& lines, const Sink& out);
void parse_accelerators(const std::vector<Line>& lines, const Sink& out);
void parse_menus(const std::vector<Line>& lines, const Sink& out);
void parse_icons(const std::vector<Line>& lines, const Sink& out);
void parse_data(const std::vector<Line>& lines, const Sink& out);
void parse_dialogs(const std::vector<Line>& lines, const Sink& out);

// Little-endian appenders.
void put_u16(std::vector<unsigned char>& out, uint32_t v);
void put_u32(std::vector<unsigned char>& out, uint32_t v);
void put_text(std::vector<unsigned char>& out, const std::string& text, bool nul);

// Reads the lines of one block up to its "end" line, starting after the
// block's first line at index i; leaves i at the "end" line. Lines beginning
// with the word `nested` open inner blocks whose "end" lines belong to the
// body. Throws when the file ends first.
std::vector<Line> block_body(const std::vector<Line>& lines, size_t& i, std::string_view what,
                             std::string_view nested = {});

// The whole compiler: "q5rc -o OUT.cpp DIR...". Diagnostics go to err as
// "file:line: error: text". Returns the exit code (0 success).
int run(const std::vector<std::string>& args, std::ostream& err);

}  // namespace q5rc
