// Map file lines for the editor.
#include "packager/pkline.h"

#include <cstring>

#include "frame/urlutil.h"

// Converts a map file line into the values the Edit Line dialog holds and back again. On the way
// in, pk_parse_line splits the text and finds its kind, and pk_line_values turns the fields into
// values. On the way back, pk_build_line checks the values and writes the line, or reports the
// first check that failed. Nothing is kept between calls; the functions share constant word
// tables, and kinds, platforms and options are plain indexes into them, so their order must not
// change.
const char* const pk_platforms[5] = {"all", "mac", "win", "win16", "win32"};
// Indexed by PkOption. The "=" belongs to each key, so a value starts right at the key's length.
const char* const pk_option_keys[4] = {
    "BypassSecurityDialog=", "InputPredictiveURL=", "OutputPredictiveURL=", "UniqueID="};

namespace {

// Indexed by PkLineKind from PK_LINE_VER to PK_LINE_OPT; comments have no keyword here.
const char* const kKinds[] = {"ver", "get", "put", "seg", "bin", "lib", "opt"};

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_no_case(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool starts_no_case(const std::string& text, size_t at, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // `at` must not lie past the end of the text, or this unsigned subtraction wraps round to a huge
  // count.
  if (text.size() - at < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(text[at + i]) != lower(prefix[i])) return false;
  return true;
}

// The comma-separated items of a field.
std::vector<std::string> items_of(const std::string& field) {
  std::vector<std::string> out;
  size_t at = 0;
  // `<=` lets the end of the field start one last item, so an empty field gives one empty item and
  // "a," gives "a" and "".
  while (at <= field.size()) {
    size_t end = field.find(',', at);
    if (end == std::string::npos) end = field.size();
    out.push_back(field.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Up to `max` characters of `item` from `at`, ending at any of `stops`.
std::string value_of(const std::string& item, size_t at, size_t max, const char* stops) {
  std::string out;
  for (size_t i = at; i < item.size() && out.size() < max; ++i) {
    // strchr also finds the terminating null of `stops`, so a null byte in the item ends the value
    // too.
    if (std::strchr(stops, item[i])) break;
    out += item[i];
  }
  return out;
}

// An empty string passes, so a caller that needs a digit must test for that itself.
bool all_digits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string without_controls(const std::string& s, size_t max) {
  std::string out;
  // Read as unsigned so that bytes above 127 are kept instead of comparing as negative and being
  // dropped as controls.
  for (unsigned char c : s) {
    if (c < 32 || c == 127) continue;
    if (out.size() >= max) break;
    out += static_cast<char>(c);
  }
  return out;
}

PkBuilt refuse(int message, int item) {
  PkBuilt b;
  b.message = message;
  b.item = item;
  return b;
}

std::string finish(std::string line) {
  // Cut before the line end is added, so the CR LF survives: 600 characters come out as 509 plus
  // 2.
  if (line.size() > PK_LINE_MAX) line.resize(PK_LINE_MAX);
  return line + "\r\n";
}

}  // namespace

const char* pk_kind_word(int kind) {
  if (kind >= 0 && kind <= PK_LINE_OPT) return kKinds[kind];
  if (kind == PK_LINE_COMMENT) return "comment";
  return "unknown";
}

PkLineFields pk_parse_line(const std::string& text) {
  PkLineFields out;
  // The explicit length 3 makes the null byte one of the stops; without it the string would end
  // before it.
  size_t end = text.find_first_of(std::string("\r\n\0", 3));
  if (end == std::string::npos) end = text.size();
  if (end > 0 && text[0] == '#') {
    out.kind = PK_LINE_COMMENT;
    // Skips the "# " that pk_build_line puts before a comment, so "# abc" gives "abc"; a line of
    // one or two characters gives an empty comment.
    out.fields = {"#", end > 2 ? text.substr(2, end - 2) : std::string()};
    return out;
  }
  std::string field;
  bool quoted = false;
  size_t copied = 0;
  out.fields.clear();
  size_t i = 0;
  // `copied` counts the text of all fields together, without quotes and separators.
  for (; i < end && copied < PK_FIELD_TEXT; ++i) {
    const char c = text[i];
    if (c == '"') {
      // Quotes are dropped and only switch the state, so "my file" in quotes stays one field with
      // its blank.
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == '\t' || c == ' ')) {
      // A run of blanks ends one field, so an empty field inside a line has to be written as "". A
      // blank at the very start makes field 0 empty, and the kind stays unknown.
      out.fields.push_back(field);
      field.clear();
      while (i + 1 < end && (text[i + 1] == '\t' || text[i + 1] == ' ')) ++i;
      if (out.fields.size() >= PK_MAX_FIELDS) break;
      continue;
    }
    field += c;
    ++copied;
  }
  // Adds the field the line end cut off, even an empty one, so fields[0] below exists for an empty
  // line too. When nine fields are already there, the rest of the line is dropped.
  if (out.fields.size() < PK_MAX_FIELDS) out.fields.push_back(field);
  for (int k = 0; k <= PK_LINE_OPT; ++k)
    if (equal_no_case(out.fields[0], kKinds[k])) out.kind = k;
  return out;
}

int pk_platform_index(const std::string& field) {
  for (int i = 0; i < 5; ++i)
    if (equal_no_case(field, pk_platforms[i])) return i;
  // A missing field arrives as an empty string and lands here too, so the result stays within 0 to
  // 4.
  return 2;
}

PkFlags pk_read_flags(const std::string& field) {
  PkFlags f;
  for (const std::string& item : items_of(field)) {
    // Flags match by prefix and in any letter case. The numbers passed to value_of below are the
    // lengths of the prefixes, such as 6 for "type='", and must change with them.
    if (starts_no_case(item, 0, "preempt")) f.preempt = true;
    if (starts_no_case(item, 0, "recycle")) f.recycle = true;
    if (starts_no_case(item, 0, "ondemand")) f.ondemand = true;
    if (starts_no_case(item, 0, "macbinary")) f.macbinary = true;
    if (starts_no_case(item, 0, "type='")) f.type = value_of(item, 6, 4, "',\r\n");
    if (starts_no_case(item, 0, "creator='")) f.creator = value_of(item, 9, 4, "',\r\n");
    if (starts_no_case(item, 0, "length=")) f.length = value_of(item, 7, 10, ",\r\n");
  }
  return f;
}

PkOptions pk_read_options(const std::string& field) {
  PkOptions o;
  for (const std::string& item : items_of(field)) {
    for (int k = 0; k < 4; ++k) {
      if (!starts_no_case(item, 0, pk_option_keys[k])) continue;
      const std::string value = value_of(item, std::strlen(pk_option_keys[k]), 260, ",\r\n");
      // With several options in one field the last one recognised stays selected. Any other value
      // than true or false leaves `security` as it was.
      o.selected = k;
      if (k == PK_OPT_SECURITY) {
        if (equal_no_case(value, "true")) o.security = true;
        if (equal_no_case(value, "false")) o.security = false;
      } else if (k == PK_OPT_UNIQUE_ID) {
        o.id = value;
      } else {
        o.url = value;
      }
    }
  }
  return o;
}

// Missing fields read as empty strings. `original` is not filled in here; the caller has to set it
// before pk_build_line can keep a line of unknown kind.
PkLineValues pk_line_values(const PkLineFields& f) {
  PkLineValues v;
  v.kind = f.kind;
  switch (f.kind) {
    case PK_LINE_VER:
      v.major = f.field(1).substr(0, 2);
      v.minor = f.field(2).substr(0, 2);
      break;
    case PK_LINE_GET:
    case PK_LINE_PUT:
      v.directory = f.field(1).substr(0, 260);
      break;
    case PK_LINE_SEG:
      v.platform = pk_platform_index(f.field(1));
      v.file = f.field(2).substr(0, 260);
      v.start = f.field(3);
      v.length = f.field(4);
      break;
    case PK_LINE_BIN:
    case PK_LINE_LIB:
      v.platform = pk_platform_index(f.field(1));
      v.server = f.field(2).substr(0, 260);
      v.local = f.field(3).substr(0, 260);
      v.flags = pk_read_flags(f.field(4));
      if (f.kind == PK_LINE_LIB) {
        // A lib line carries just this flag, as in pk_build_line, so whatever else was read is
        // cleared.
        const bool preempt = v.flags.preempt;
        v.flags = PkFlags{};
        v.flags.preempt = preempt;
      }
      break;
    case PK_LINE_OPT:
      v.platform = pk_platform_index(f.field(1));
      v.options = pk_read_options(f.field(2));
      break;
    case PK_LINE_COMMENT:
      v.comment = f.field(1).substr(0, 255);
      break;
    default:
      break;
  }
  return v;
}

bool pk_url_is_valid(const std::string& url) {
  return url_is_file(url.c_str()) || url_is_network_form(url.c_str());
}

bool pk_predictive_url_ok(const std::string& url, const char* program) {
  // The last path component.
  size_t at = 0;
  const size_t colon = url.find(':');
  const size_t first_stop = url.find_first_of("#/;?\\");
  // A colon ends a scheme only when it comes before any separator; in "dir/a:b" it is part of the
  // path.
  if (colon != std::string::npos && (first_stop == std::string::npos || colon < first_stop)) {
    const bool is_file = starts_no_case(url, 0, "file:");
    at = colon + 1;
    // After "file:" the part up to the next separator is skipped even without "//", so the "c:" of
    // "file:c:\x" is not taken as path.
    if (url.compare(at, 2, "//") == 0 || is_file) {
      if (url.compare(at, 2, "//") == 0) at += 2;
      const size_t host_end = url.find_first_of("#/;?\\", at);
      at = host_end == std::string::npos ? url.size() : host_end;
    }
  }
  size_t path_end = url.find_first_of("#;?", at);
  if (path_end == std::string::npos) path_end = url.size();
  const std::string path = url.substr(at, path_end - at);
  const size_t sep = path.find_last_of("/\\");
  const std::string component = without_controls(sep == std::string::npos ? path : path.substr(sep + 1), 127);
  if (component != program) return false;
  // The query's extension.
  const size_t q = url.find('?');
  if (q == std::string::npos) return false;
  size_t q_end = url.find('#', q + 1);
  if (q_end == std::string::npos) q_end = url.size();
  const std::string query = without_controls(url.substr(q + 1, q_end - q - 1), 127);
  const size_t dot = query.rfind('.');
  // The last dot must begin exactly ".qgb": "a.b.qgb" passes, "a.qgb&x=1" does not.
  return dot != std::string::npos && query.substr(dot) == ".qgb";
}

PkBuilt pk_build_line(const PkLineValues& v) {
  PkBuilt b;
  const bool has_platform =
      v.kind == PK_LINE_SEG || v.kind == PK_LINE_BIN || v.kind == PK_LINE_LIB || v.kind == PK_LINE_OPT;
  // Must come before the table lookup below, as -1 stands for no selection.
  if (has_platform && (v.platform < 0 || v.platform > 4)) return refuse(18, 0);
  const std::string platform = has_platform ? pk_platforms[v.platform] : "";
  switch (v.kind) {
    case PK_LINE_VER:
      b.line = finish("ver\t" + v.major.substr(0, 2) + "\t" + v.minor.substr(0, 2));
      return b;
    case PK_LINE_GET:
    case PK_LINE_PUT:
      if (v.directory.empty()) return refuse(17, PK_ITEM_DIRECTORY);
      b.line = finish(std::string(pk_kind_word(v.kind)) + "\t" + v.directory);
      return b;
    case PK_LINE_COMMENT:
      b.line = finish("# " + v.comment);
      return b;
    case PK_LINE_SEG:
      if (v.file.empty()) return refuse(19, PK_ITEM_FILE);
      b.line = finish("seg\t" + platform + "\t" + v.file + "\t" + v.start + "\t" + v.length);
      return b;
    case PK_LINE_BIN:
    case PK_LINE_LIB: {
      if (v.server.empty()) return refuse(22, PK_ITEM_SERVER);
      if (v.local.empty()) return refuse(23, PK_ITEM_LOCAL);
      std::vector<std::string> flags;
      if (v.flags.preempt) flags.push_back("preempt");
      if (v.kind == PK_LINE_BIN) {
        if (v.flags.recycle) flags.push_back("recycle");
        if (v.flags.ondemand) flags.push_back("ondemand");
        if (v.flags.macbinary) flags.push_back("macbinary");
        if (!v.flags.type.empty()) flags.push_back("type='" + v.flags.type.substr(0, 4) + "'");
        if (!v.flags.creator.empty()) flags.push_back("creator='" + v.flags.creator.substr(0, 4) + "'");
        if (!v.flags.length.empty()) {
          // An empty length never gets here and simply writes no flag.
          if (!all_digits(v.flags.length) || v.flags.length.size() > 10) return refuse(34, PK_ITEM_LENGTH);
          flags.push_back("length=" + v.flags.length);
        }
      }
      std::string joined;
      // With no flags this stays empty and the line ends in a tab, which pk_parse_line reads back
      // as an empty last field.
      for (const std::string& f : flags) joined += (joined.empty() ? "" : ",") + f;
      // The quotes keep names with blanks in one field when the line is parsed again.
      b.line = finish(std::string(pk_kind_word(v.kind)) + "\t" + platform + "\t\"" + v.server + "\"\t\"" +
                      v.local + "\"\t" + joined);
      return b;
    }
    case PK_LINE_OPT: {
      const PkOptions& o = v.options;
      if (o.selected < 0 || o.selected > 3) return refuse(36, 0);
      std::string value;
      if (o.selected == PK_OPT_SECURITY) {
        value = o.security ? "TRUE" : "FALSE";
      } else if (o.selected == PK_OPT_UNIQUE_ID) {
        // Comparing as text is right here because both sides have ten digits: "4294967296" is
        // refused, and anything shorter fits 32 bits.
        if (!all_digits(o.id) || o.id.size() > 10 || (o.id.size() == 10 && o.id > "4294967295"))
          return refuse(38, PK_ITEM_ID);
        value = o.id;
      } else {
        // Checked first, so a malformed URL reports 37 and a well-formed one naming the wrong
        // program 39 or 40.
        if (!pk_url_is_valid(o.url)) return refuse(37, PK_ITEM_URL);
        const bool input = o.selected == PK_OPT_INPUT;
        if (!pk_predictive_url_ok(o.url, input ? "strmrd.exe" : "strmwr.exe"))
          return refuse(input ? 39 : 40, PK_ITEM_URL);
        value = o.url;
      }
      b.line = finish("opt\t" + platform + "\t" + pk_option_keys[o.selected] + value);
      return b;
    }
    default: {
      // A line of unknown kind is kept as it was.
      std::string line = v.original;
      // The old line end is cut off because finish adds its own.
      const size_t end = line.find_first_of("\r\n");
      if (end != std::string::npos) line.resize(end);
      b.line = finish(line);
      return b;
    }
  }
}
