// Message and event tables: a small line reader that never looks past the
// text it was given, and the prototypes the Functions dialog shows.
#include "host/scriptparse.h"

#include <cstring>

#include "frame/str.h"

namespace {

// Texts of the prototypes.
constexpr int kStrNewObject = 9015;
constexpr int kStrDeleteObject = 9016;
constexpr int kStrCallObject = 9017;
constexpr int kStrCallParentObject = 9018;
constexpr int kStrNewComment = 8128;
constexpr int kStrForgetComment = 8129;
constexpr int kStrObject = 8130;

std::string text_of(int number) {
  char buffer[256];
  str_load_resource(buffer, sizeof buffer, number, 0);
  return buffer;
}

const char* const kKeywords[] = {"integer", "float",   "string", "symbol", "object", "any",
                                 "*",       "boolean", "rect",   "point",  "list"};

// A cursor over the table's bytes; every read checks the end.
struct Reader {
  const char* p;
  const char* end;
  bool at_end() const { return p >= end; }
  char peek(size_t ahead = 0) const { return p + ahead < end ? p[ahead] : '\0'; }
  static bool line_end(char c) { return c == '\r' || c == '\n'; }
  static bool blank(char c) { return c == ' ' || c == '\t'; }
  static bool word_stop(char c) { return c == '\0' || blank(c) || line_end(c) || c == ',' || c == '-'; }
  void skip_blanks() {
    while (!at_end() && blank(*p)) ++p;
  }
  bool at_comment() const { return peek() == '-' && peek(1) == '-'; }
  void skip_line() {
    while (!at_end() && !line_end(*p)) ++p;
  }
  // Blank lines, blanks and comment lines before a line.
  void skip_to_line() {
    for (;;) {
      skip_blanks();
      if (at_end()) return;
      if (line_end(*p)) {
        ++p;
      } else if (at_comment()) {
        skip_line();
      } else {
        return;
      }
    }
  }
  std::string word() {
    const char* start = p;
    while (!at_end() && !word_stop(*p)) ++p;
    return std::string(start, size_t(p - start));
  }
  // The rest of the line after "--", blanks trimmed.
  std::string comment() {
    p += 2;
    skip_blanks();
    const char* start = p;
    skip_line();
    const char* stop = p;
    while (stop > start && Reader::blank(stop[-1])) --stop;
    return std::string(start, size_t(stop - start));
  }
};

// Reads one entry from the reader's position to its line's end. False when
// the line has no name.
bool read_entry(Reader* r, bool prefixes, ScriptMethod* m) {
  m->kind = prefixes ? SCRIPT_INSTANCE : SCRIPT_EVENT;
  if (prefixes) {
    const char* start = r->p;
    while (!r->at_end() && std::strchr("*+,-", *r->p) && *r->p) ++r->p;
    const size_t run = size_t(r->p - start);
    if (run == 1 && *start == '*') {
      m->kind = SCRIPT_GLOBAL;
    } else if (run == 1 && *start == '+') {
      m->kind = SCRIPT_CLASS;
    } else {
      r->p = start;  // not a prefix: part of what follows
    }
    r->skip_blanks();
  }
  if (r->peek() == '/') {
    m->slash = true;
    ++r->p;
  }
  m->name = r->word();
  if (m->name.size() > SCRIPT_MAX_NAME) m->name.resize(SCRIPT_MAX_NAME);
  if (m->name.empty()) {
    r->skip_line();
    return false;
  }
  m->is_new = str_compare_nocase_plain(m->name.c_str(), "new") == 0;
  m->is_forget = str_compare_nocase_plain(m->name.c_str(), "forget") == 0;
  const bool has_self = m->kind == SCRIPT_INSTANCE || m->kind == SCRIPT_CLASS;
  for (;;) {
    r->skip_blanks();
    if (r->at_end() || Reader::line_end(*r->p)) break;
    if (r->at_comment()) {
      m->comment = r->comment();
      break;
    }
    if (*r->p == ',' || *r->p == '-') {  // a separator, or a lone dash
      ++r->p;
      continue;
    }
    const std::string w = r->word();
    if (w.empty()) {  // a NUL inside the text ends the line
      r->skip_line();
      break;
    }
    int type = script_type_of(w.data(), w.size());
    std::string name;
    if (type < 0) {
      name = w;
      type = has_self && m->arg_types.empty() ? SCRIPT_T_OBJECT : SCRIPT_T_ANY;
    } else {
      r->skip_blanks();
      const char* mark = r->p;
      const std::string next = r->at_comment() ? std::string() : r->word();
      if (!next.empty() && script_type_of(next.data(), next.size()) < 0)
        name = next;
      else
        r->p = mark;
    }
    if (m->arg_types.size() < SCRIPT_MAX_ARGS) {
      if (name.size() > SCRIPT_MAX_NAME) name.resize(SCRIPT_MAX_NAME);
      m->arg_names.push_back(name);
      m->arg_types.push_back(uint16_t(type));
    }
  }
  r->skip_line();
  return true;
}

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

void describe(ScriptMethod* m, const std::string& component) {
  std::string d;
  bool inside = true;  // something already stands between the parentheses
  if (m->kind == SCRIPT_GLOBAL || m->kind == SCRIPT_EVENT) {
    d = m->name + "(";
    inside = false;
  } else if (m->is_new) {
    d = text_of(kStrNewObject) + "(" + quoted(component);
  } else if (m->is_forget) {
    d = text_of(kStrDeleteObject) + "(" + text_of(kStrObject);
  } else if (m->kind == SCRIPT_CLASS) {
    d = text_of(kStrCallParentObject) + "(" + quoted(component) + ", " + quoted(m->name);
  } else {
    d = text_of(kStrCallObject) + "(" + text_of(kStrObject) + ", " + quoted(m->name);
  }
  bool first_object = true;
  for (int i = 0; i < m->arg_count(); ++i) {
    const int type = m->arg_types[size_t(i)];
    const std::string& name = m->arg_names[size_t(i)];
    if (type == SCRIPT_T_OBJECT && first_object) {
      first_object = false;
      continue;
    }
    if (type == SCRIPT_T_REST) d += "[";
    if (inside) d += ", ";
    inside = true;
    if (type == SCRIPT_T_REST) {
      d += "*]";
    } else if (type == SCRIPT_T_OBJECT) {
      d += m->kind == SCRIPT_INSTANCE ? text_of(kStrObject) : component;
    } else {
      const std::string shown = name.empty() ? script_type_keyword(type) : name;
      d += type == SCRIPT_T_STRING ? quoted(shown) : shown;
    }
  }
  d += ")";
  if (!m->comment.empty())
    d += " -- " + m->comment;
  else if (m->is_new && m->kind == SCRIPT_INSTANCE)
    d += text_of(kStrNewComment) + component;
  else if (m->is_forget && m->kind == SCRIPT_INSTANCE)
    d += text_of(kStrForgetComment) + component;
  m->description = d;
}

size_t bounded_length(const char* text, size_t length) {
  const void* nul = text ? std::memchr(text, '\0', length) : nullptr;
  return nul ? size_t(static_cast<const char*>(nul) - text) : (text ? length : 0);
}

}  // namespace

const char* script_type_keyword(int code) {
  if (code < 0 || code >= int(sizeof kKeywords / sizeof kKeywords[0])) return "";
  return kKeywords[code];
}

int script_type_of(const char* word, size_t length) {
  if (length > 7) return -1;
  const std::string w(word, length);
  if (str_compare_nocase_plain(w.c_str(), "int") == 0) return SCRIPT_T_INTEGER;
  for (int i = 0; i < int(sizeof kKeywords / sizeof kKeywords[0]); ++i)
    if (str_compare_nocase_plain(w.c_str(), kKeywords[i]) == 0) return i;
  return -1;
}

bool script_parse_table(const char* text, size_t length, ScriptTable* out, ScriptParseIssue* issue) {
  *out = ScriptTable{};
  *issue = ScriptParseIssue{};
  length = bounded_length(text, length);
  Reader r{text, text + length};
  r.skip_to_line();
  const std::string keyword = r.word();
  r.skip_blanks();
  const std::string name = str_compare_nocase_plain(keyword.c_str(), "morx") == 0 ? r.word() : std::string();
  if (name.empty()) {
    issue->variant = 13;
    return false;
  }
  out->component = name.substr(0, SCRIPT_MAX_NAME);
  r.skip_line();
  for (;;) {
    r.skip_to_line();
    if (r.at_end()) break;
    ScriptMethod m;
    const char* line = r.p;
    if (!read_entry(&r, true, &m)) {
      issue->variant = 9;
      issue->first = out->component;
      const char* stop = line;
      while (stop < r.p && stop - line < 63 && !Reader::line_end(*stop)) ++stop;
      issue->second.assign(line, size_t(stop - line));
      out->methods.clear();
      return false;
    }
    m.number = int16_t(out->methods.size());
    out->methods.push_back(std::move(m));
    if (out->methods.size() == 1) {
      const ScriptMethod& first = out->methods[0];
      if (!first.is_new || first.kind != SCRIPT_INSTANCE || first.arg_types.empty() ||
          first.arg_types[0] != SCRIPT_T_OBJECT) {
        out->methods.clear();
        return false;  // refused without a message
      }
    }
    if (out->methods.size() > size_t(INT16_MAX)) break;
  }
  if (out->methods.empty()) return false;
  for (ScriptMethod& m : out->methods) describe(&m, out->component);
  return true;
}

void script_parse_events(const char* text, size_t length, std::vector<ScriptMethod>* out) {
  out->clear();
  length = bounded_length(text, length);
  Reader r{text, text + length};
  for (;;) {
    r.skip_to_line();
    if (r.at_end()) break;
    ScriptMethod m;
    if (!read_entry(&r, false, &m)) continue;
    m.number = int16_t(out->size());
    describe(&m, std::string());
    m.description = m.comment;  // an event's description is its comment
    out->push_back(std::move(m));
    if (out->size() > size_t(INT16_MAX)) break;
  }
}
