// Map file lines for the editor: splitting a line into its fields, reading
// the flags of bin and lib lines and the options of opt lines, and building
// a line from what the Edit Line dialog holds, with its checks.
#pragma once

#include <string>
#include <vector>

enum PkLineKind : int {
  PK_LINE_UNKNOWN = -1,
  PK_LINE_VER = 0,
  PK_LINE_GET,
  PK_LINE_PUT,
  PK_LINE_SEG,
  PK_LINE_BIN,
  PK_LINE_LIB,
  PK_LINE_OPT,
  PK_LINE_COMMENT,
};

constexpr int PK_LINE_MAX = 509;    // characters before the CR LF
constexpr int PK_FIELD_TEXT = 510;  // the field buffer
constexpr int PK_MAX_FIELDS = 9;

extern const char* const pk_platforms[5];  // "all", "mac", "win", "win16", "win32"
extern const char* const pk_option_keys[4];
// The word the dialog shows for a kind.
const char* pk_kind_word(int kind);

struct PkLineFields {
  int kind = PK_LINE_UNKNOWN;
  std::vector<std::string> fields;  // field 0 is the keyword
  std::string field(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};

// Splits a line (its CR LF, when there, ends it).
PkLineFields pk_parse_line(const std::string& text);
// The platform list's index of a field: "win" (2) for anything unknown.
int pk_platform_index(const std::string& field);

struct PkFlags {
  bool preempt = false, recycle = false, ondemand = false, macbinary = false;
  std::string type, creator, length;
};
PkFlags pk_read_flags(const std::string& field);

enum PkOption : int { PK_OPT_NONE = -1, PK_OPT_SECURITY = 0, PK_OPT_INPUT, PK_OPT_OUTPUT, PK_OPT_UNIQUE_ID };
struct PkOptions {
  int selected = PK_OPT_NONE;
  bool security = false;
  std::string url;  // both predictive options share the URL edit
  std::string id;
};
PkOptions pk_read_options(const std::string& field);

// What the Edit Line dialog holds when OK is pressed.
struct PkLineValues {
  int kind = PK_LINE_UNKNOWN;
  int platform = -1;          // index into pk_platforms, -1 none selected
  std::string major, minor;   // ver
  std::string directory;      // get, put (1023)
  std::string file;           // seg (1034)
  std::string start, length;  // seg (statics)
  std::string server, local;  // bin, lib
  PkFlags flags;
  PkOptions options;
  std::string comment;   // 1040
  std::string original;  // the line as it was (unknown kinds keep it)
};

// Dialog items a failed check selects (0: none, the platform list).
enum : int {
  PK_ITEM_DIRECTORY = 1023,
  PK_ITEM_SERVER = 1030,
  PK_ITEM_LOCAL = 1032,
  PK_ITEM_FILE = 1034,
  PK_ITEM_LENGTH = 1054,
  PK_ITEM_URL = 1058,
  PK_ITEM_ID = 1061,
};

struct PkBuilt {
  std::string line;  // with its CR LF
  int message = 0;   // string number of the failed check, 0 when built
  int item = 0;      // the edit to select
};
PkBuilt pk_build_line(const PkLineValues& v);
// The dialog's starting values for a parsed line.
PkLineValues pk_line_values(const PkLineFields& f);

// A URL as the valid-URL check of the dialog takes it.
bool pk_url_is_valid(const std::string& url);
// Whether a predictive URL names `program` and a ".qgb" file.
bool pk_predictive_url_ok(const std::string& url, const char* program);
