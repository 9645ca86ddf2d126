// The scanner's helpers: identifier characters, keywords, names and "@"
// references, resolving variable names and icon titles, and the name lists
// of earlier versions.
#include <cstring>
#include <string>
#include <vector>

#include "engine/pending_vars.h"
#include "expr/ev_scan.h"
#include "expr/evexpr.h"
#include "expr/sysvar.h"
#include "frame/intl_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/title.h"
#include "store/utils.h"

namespace {

// Supplies the word-level rules the scanner relies on and turns names into variable references.
// Keywords are found by a halving search, and ev_name_length uses them to decide where a name of
// several words ends; measuring and splitting "@" references build on that. ev_resolve_variable
// tries adopted names, the piece's variables and then the system variables, with
// ev_resolve_icon_title finding the icon for a quoted title. The name tables and regional defaults
// stand apart from this path.
struct Keyword {
  const char* word;
  uint8_t kind;
};
// Sorted for the halving search, compared without regard to case.
const Keyword kKeywords[] = {
    {"down", TK_DOWN},     {"else", TK_ELSE}, {"end", TK_ENDKW}, {"exit", TK_EXIT}, {"FALSE", TK_FALSE},
    {"if", TK_IF},         {"in", TK_IN},     {"next", TK_NEXT}, {"OFF", TK_OFF},   {"ON", TK_ON},
    {"repeat", TK_REPEAT}, {"Test", TK_TEST}, {"then", TK_THEN}, {"to", TK_TO},     {"TRUE", TK_TRUE},
    {"while", TK_WHILE},   {"with", TK_WITH},
};

bool letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}
bool word_char(char c) {
  return letter(c) || digit(c) || c == '_';
}
bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The length of the word at p (letters, digits, "_").
int word_length(const char* p) {
  // The final zero is no word character, so the count stops there at the latest.
  int n = 0;
  while (word_char(p[n])) ++n;
  return n;
}

bool is_keyword_word(const char* p, int n) {
  // The limit of 6 is the length of "repeat", the longest keyword; a longer one would need it
  // raised here, in ev_keyword and in the scanner.
  if (n > 6 || n == 0) return false;
  char word[8];
  std::memcpy(word, p, static_cast<size_t>(n));
  word[n] = '\0';
  return ev_keyword(word) != 0;
}

// Lists of names that became system names after a version (string ids).
std::vector<int> variable_names_since_30() {
  // The order matters, not the numeric value: ev_version_name_tables cuts off a front part of this
  // list, so 190 must stay after 193 and 210 after 211.
  std::vector<int> ids;
  for (int n : {189, 191, 192, 193, 190}) ids.push_back(SV_NAME_TEXT + n);
  for (int n = 194; n <= 201; ++n) ids.push_back(SV_NAME_TEXT + n);
  for (int n = 203; n <= 209; ++n) ids.push_back(SV_NAME_TEXT + n);
  ids.push_back(SV_NAME_TEXT + 211);
  ids.push_back(SV_NAME_TEXT + 210);
  for (int n = 214; n <= 244; ++n) ids.push_back(SV_NAME_TEXT + n);
  return ids;
}

std::vector<int> function_names_since_30() {
  std::vector<int> ids = {8816 + 181, 8816 + 182, 8816 + 183};
  for (int n = 194; n <= 330; ++n) ids.push_back(8816 + n);
  return ids;
}

}  // namespace

uint8_t ev_keyword(const char* word) {
  if (!word || std::strlen(word) > 6) return 0;
  // The order of kKeywords must hold or words are missed. For "if" the search compares OFF (8),
  // exit (3) and then if (5).
  int lo = 0, hi = static_cast<int>(sizeof kKeywords / sizeof kKeywords[0]) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = str_compare_nocase(word, kKeywords[mid].word);
    if (c == 0) return kKeywords[mid].kind;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return 0;
}

int ev_is_keyword(const char* word) {
  return ev_keyword(word) ? 1 : 0;
}

bool ev_is_identifier_char(const char* position) {
  if (!position || !*position || !str_is_single_byte(position)) return false;
  // Blanks count, because a name may consist of several words.
  return word_char(*position) || blank(*position);
}

int ev_symbol_length(const char* text) {
  return sd_symbol_length(text);
}

int ev_name_length(const char* text) {
  if (!text || !(letter(text[0]) || text[0] == '_')) return 0;
  int end = word_length(text);
  // A keyword at the start is returned alone, without the words after it.
  if (is_keyword_word(text, end)) return end;
  // Adds further words until a keyword or another sign comes: "unit price then" gives 10. The
  // blanks are counted only once a word follows them, and later words may begin with a digit.
  for (;;) {
    int p = end;
    while (blank(text[p])) ++p;
    if (p == end || !word_char(text[p])) break;
    const int n = word_length(text + p);
    if (is_keyword_word(text + p, n)) break;
    end = p + n;
  }
  return end;
}

// Measures name, "@" and quoted title together: total@"A" gives 5 + 1 + 3 = 9. An unclosed title
// is measured up to the line end or the end of the text.
int ev_identifier_length(const char* text) {
  if (!text) return 0;
  int n = text[0] == '@' ? 0 : ev_name_length(text);
  if (text[n] != '@') return n;
  ++n;
  if (text[n] != '"') return n;
  ++n;
  while (text[n] && text[n] != '"' && text[n] != '\r') {
    if (text[n] == '\\' && text[n + 1]) ++n;
    ++n;
  }
  return text[n] == '"' ? n + 1 : n;
}

// Returns 1 on success and 0 when an argument is unusable or a part does not fit with its final
// zero. When only the title is too long, name is already filled in.
int ev_split_reference(const char* text, char* name, int name_room, char* title, int title_room) {
  if (!text || !name || !title || name_room < 1 || title_room < 1) return 0;
  name[0] = title[0] = '\0';
  const int n = text[0] == '@' ? 0 : ev_name_length(text);
  if (n >= name_room) return 0;
  std::memcpy(name, text, static_cast<size_t>(n));
  name[n] = '\0';
  // Without a quoted title the result is still 1 with an empty title, so "x" and "x@" look alike
  // to the caller.
  if (text[n] != '@' || text[n + 1] != '"') return 1;
  std::string t;
  for (const char* p = text + n + 2; *p && *p != '"'; ++p) {
    if (*p == '\\' && p[1]) ++p;
    t += *p;
  }
  if (static_cast<int>(t.size()) >= title_room) return 0;
  std::memcpy(title, t.c_str(), t.size() + 1);
  return 1;
}

// Returns the length of the "--" mark, not a plain 1; blanks before it are not skipped.
int ev_is_comment_line(const char* text) {
  return text && text[0] == '-' && text[1] == '-' ? 2 : 0;
}

void ev_normalise_width(char* text) {
  if (!text || !str_double_byte()) return;
  const int flags = STR_WIDTH_LETTERS | STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS;
  // Rewrites in place: two bytes become one or are copied unchanged, so out never gets ahead of p.
  char* out = text;
  bool in_string = false, in_comment = false;
  for (char* p = text; *p;) {
    char* next = str_next_char(p);
    if (!in_string && !in_comment && p[0] == '-' && p[1] == '-') in_comment = true;
    if (in_comment && (*p == '\r' || *p == '\n')) in_comment = false;
    // A quote after a backslash does not open or close a string.
    if (!in_comment && *p == '"' && (p == text || p[-1] != '\\')) in_string = !in_string;
    if (!in_string && !in_comment && next - p == 2) {
      const uint16_t half = str_char_half_width(p, flags);
      if (half && half < 256) {
        *out++ = static_cast<char>(half);
        p = next;
        continue;
      }
    }
    while (p < next) *out++ = *p++;
  }
  *out = '\0';
}

int ev_resolve_icon_title(int file, const char* title, uint16_t* icon_number) {
  if (icon_number) *icon_number = 0;
  // Null, empty and reserved titles share one error.
  if (!title || !*title || title_is_reserved(title)) return EXPR_RESERVED_TITLE;
  int unique = 0;
  const IconId icon = nd_find_title(file, title, 0, &unique);
  if (!icon) return EXPR_NO_SUCH_ICON;
  if (!unique) return EXPR_SEVERAL_ICONS;
  if (icon_number) *icon_number = nd_id_number(icon);
  return 0;
}

int ev_resolve_variable(IconId context, const char* name, const char* title, bool at, VariableRef* out) {
  // Cleared first, so a failure leaves a zero reference.
  if (out) *out = VariableRef{0, 0, 0};
  if (!name) name = "";
  if (std::strlen(name) > static_cast<size_t>(SCAN_NAME_MAX)) return EXPR_NAME_TOO_LONG;
  const int file = nd_id_file(context);
  // True when the context lies within node 2 of its file; such places skip adopted names and, with
  // a title, may refer only to their own icon.
  const bool in_library = context && nd_is_within(context, nd_make_id(file, 2));
  int number = 0;
  if (!*name) {
    // An empty name, as in a reference that is only "@" and a title, stands for SV_UNNAMED and
    // skips the lookups by name.
    number = SV_UNNAMED;
  } else if (!in_library && !ex_engine_running()) {
    // Adopted names come before the piece's own variables, but only while the engine is not
    // running, and they refuse any "@".
    if (const int runtime = ex_find_adopted(nd_make_id(file, 0), name)) {
      if (at) return EXPR_NO_AT_FOR_USER_VARIABLE;
      if (out) *out = VariableRef{static_cast<int16_t>(runtime), 0, 0};
      return 0;
    }
  }
  uint16_t icon_number = 0;
  // A title given in quotes, even an empty one, names an icon.
  const bool titled = at && title;
  if (titled) {
    if (int e = ev_resolve_icon_title(file, title, &icon_number)) return e;
    // The attribute is set before the variable is looked up, so it stays set even if that lookup
    // fails.
    if (ex_engine_running()) nd_set_attr(nd_make_id(file, icon_number), 3, 1);
  }
  if (!number) number = ut_find_variable(context, file, name);
  if (!number) number = sysvar_lookup(name);
  if (!number) return EXPR_UNDEFINED_VARIABLE;
  // Some system variables take no "@" at all, with or without a title.
  if (number >= SV_FIRST && number <= SV_LAST && at && sysvar_at_class(number) == SV_AT_NONE)
    return EXPR_NO_AT_FOR_VARIABLE;
  if (titled && in_library && icon_number != nd_id_number(context)) return EXPR_AT_IN_LIBRARY;
  // Three forms come out: a titled reference carries the icon number last, a bare "@" has 1 in the
  // middle, and a plain name has 0 in both.
  if (out) {
    if (titled)
      *out = VariableRef{static_cast<int16_t>(number), 0, static_cast<int16_t>(icon_number)};
    else if (at)
      *out = VariableRef{static_cast<int16_t>(number), 1, 0};
    else
      *out = VariableRef{static_cast<int16_t>(number), 0, 0};
  }
  return 0;
}

bool ev_variable_assignable(const VariableRef& ref) {
  // Read as unsigned, since a number above 32767 is held as a negative int16_t.
  const int n = static_cast<uint16_t>(ref.number);
  if ((n >= 1 && n <= 8192) || (n >= 12289 && n <= 16383)) return true;
  return sysvar_is_settable(n) != 0;
}

void ev_version_name_tables(int version, const int** variables, int* variable_count, const int** functions,
                            int* function_count) {
  // Built once and kept, so the pointers handed out stay valid and the caller must not free them.
  static const std::vector<int> vars = variable_names_since_30();
  static const std::vector<int> funcs = function_names_since_30();
  // The lists run in the order names were added: a later version's list is
  // the tail of the earlier one.
  size_t v_from = 0, f_from = 0;
  auto index_of = [](const std::vector<int>& ids, int id) {
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id) return i;
    }
    // An id that is not in the list yields an empty tail.
    return ids.size();
  };
  // Other versions get the whole lists. For 350 the variables start at index 9, as 5 + 4 names
  // come before 198, and the functions at index 5.
  if (version == 350) {
    v_from = index_of(vars, SV_NAME_TEXT + 198);
    f_from = index_of(funcs, 8816 + 196);
  } else if (version == 400) {
    v_from = index_of(vars, SV_NAME_TEXT + 206);
    f_from = index_of(funcs, 8816 + 243);
  }
  if (variables) *variables = vars.data() + v_from;
  if (variable_count) *variable_count = static_cast<int>(vars.size() - v_from);
  if (functions) *functions = funcs.data() + f_from;
  if (function_count) *function_count = static_cast<int>(funcs.size() - f_from);
}

char ev_default_decimal_mark() {
  // A zero mark falls back to ".", so a scan always has a real character to compare with.
  return g_intl.decimal_char ? g_intl.decimal_char : '.';
}

char ev_default_separator() {
  return g_intl.list_char ? g_intl.list_char : ',';
}
