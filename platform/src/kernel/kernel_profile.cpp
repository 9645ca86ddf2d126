// Profile (INI) files: sections in brackets and key=value lines, names
// matched without regard to case. Every call reads the file anew (no cache
// that another process could make stale); a write rewrites it through a
// temporary file and a rename, keeping every line it does not change byte for
// byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel_disk_cache.h"
#include "kernel/kernel_file.h"
#include "kernel/kernel_internal.h"
#include "kernel/kernel_path.h"
#include "win/kernel_testing.h"
#include "win/mapi.h"

namespace win {

namespace {

// Lookups by name stop only at Section and Key lines. Blank, Comment and Other lines are carried
// along so that save_profile can put them back. GetPrivateProfileSectionA hands out Key and Other
// lines and leaves the first two kinds out.
enum class Kind { Blank, Comment, Section, Key, Other };

// text and eol together are the exact bytes of the line, and save_profile writes just these two.
// name and value are parsed copies, so a line is changed by building a new one, not by setting its
// value.
struct Line {
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n" or "" (last line without one)
  Kind kind = Kind::Other;
  std::string name;   // section or key name, blanks removed
  std::string value;  // after '=', as written
};

// host is filled in even when no file is there, so that a write can create it; lines is then
// empty.
struct Profile {
  std::string host;
  bool exists = false;
  std::vector<Line> lines;
};

bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

// The order of the tests decides the kind: a line starting with ';' is a comment even if it holds
// '=', and "[a]=b" is a section named a, while "[a=b" has no closing bracket and becomes a key
// named "[a".
void classify(Line* l) {
  std::string t = trim(l->text);
  if (t.empty()) {
    l->kind = Kind::Blank;
  } else if (t[0] == ';') {
    l->kind = Kind::Comment;
  } else if (t[0] == '[' && t.find(']') != std::string::npos) {
    l->kind = Kind::Section;
    // In "[ Main ] x" the bracket closes at 7, so six characters from 1 are taken and trimmed to
    // "Main"; text after the bracket does not count.
    l->name = trim(std::string_view(t).substr(1, t.find(']') - 1));
  } else if (size_t eq = l->text.find('='); eq != std::string::npos) {
    // The first '=' splits the line: "a=b=c" has the name a and the value "b=c".
    l->kind = Kind::Key;
    l->name = trim(std::string_view(l->text).substr(0, eq));
    l->value = l->text.substr(eq + 1);
  } else {
    l->kind = Kind::Other;
  }
}

// Runs new text through the same classify as text from disk, so name and value are filled in. The
// line end is a default that the caller may replace.
Line make_line(std::string text) {
  Line l;
  l.text = std::move(text);
  l.eol = "\r\n";
  classify(&l);
  return l;
}

bool profile_host(LPCSTR file, std::string* host) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // A bare file name means a file in the Windows folder, not in the current one.
  if (std::strpbrk(file, "\\/:") == nullptr) {
    // A bare name does not go through host_path, so its characters are checked here.
    for (const char* c = file; *c; ++c) {
      if (static_cast<unsigned char>(*c) < 32 || std::strchr("<>\"|*?", *c)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
    }
    *host = resolve_parts(windows_folder_host(), {std::string(file)}, 1);
  } else {
    *host = host_path(file);
  }
  if (host->empty()) return false;
  // Write through a symbolic link to the file it names.
  char real[PATH_MAX];
  // save_profile renames a new file over this path; without this step the link itself would be
  // replaced by a plain file.
  struct stat st;
  if (::lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(host->c_str(), real))
    *host = real;
  return true;
}

// A missing file is a success with no lines. Other failures to open give false, so that a writer
// does not replace a file it could not open with one built from nothing.
bool read_profile(LPCSTR file, Profile* p) {
  if (!profile_host(file, &p->host)) return false;
  int fd = ::open(p->host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;  // no file: every read gives its default
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  p->exists = true;
  size_t i = 0;
  while (i < data.size()) {
    size_t nl = data.find('\n', i);
    Line l;
    // A last line without a newline keeps an empty eol, so that it is written back the same way.
    if (nl == std::string::npos) {
      l.text = data.substr(i);
      i = data.size();
    } else {
      // For "a=1\r\n" nl is 4 and end is 3, which leaves "a=1" as the text and both end characters
      // in eol. The test nl > i keeps the look back inside this line.
      size_t end = nl > i && data[nl - 1] == '\r' ? nl - 1 : nl;
      l.text = data.substr(i, end - i);
      l.eol = data.substr(end, nl + 1 - end);
      i = nl + 1;
    }
    classify(&l);
    p->lines.push_back(std::move(l));
  }
  return true;
}

// [first, end) of the body of the first section of that name; false when none.
bool section_range(const Profile& p, std::string_view section, size_t* header, size_t* end) {
  // header is the bracket line itself, so the body starts at header + 1; end is the next section
  // line or the line count. For the lines [A], x=1, [B] section A gives 0 and 2. Both outputs stay
  // untouched on false.
  for (size_t i = 0; i < p.lines.size(); ++i) {
    if (p.lines[i].kind != Kind::Section || !equal_nocase(p.lines[i].name, section)) continue;
    size_t j = i + 1;
    while (j < p.lines.size() && p.lines[j].kind != Kind::Section) ++j;
    *header = i;
    *end = j;
    return true;
  }
  return false;
}

// The line index of a key in the first section of that name, or -1.
long find_key(const Profile& p, std::string_view section, std::string_view key) {
  size_t h, e;
  if (!section_range(p, section, &h, &e)) return -1;
  // Of several keys with the same name the first is the one found. Keys above the first section
  // header are out of reach.
  for (size_t i = h + 1; i < e; ++i) {
    if (p.lines[i].kind == Kind::Key && equal_nocase(p.lines[i].name, key)) return static_cast<long>(i);
  }
  return -1;
}

// A value as read: blanks around it removed, then one pair of matching quotes.
std::string clean_value(std::string_view raw) {
  std::string v = trim(raw);
  // Blanks inside the quotes survive because the trim comes first. The size test keeps a lone
  // quote from being taken as a pair.
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  return v;
}

// Writes NUL-separated texts ended by a second NUL; when they do not fit the
// last one is cut and the result is size - 2.
DWORD write_list(const std::vector<std::string>& items, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  size_t pos = 0;
  for (const std::string& s : items) {
    // One byte stays free for the closing NUL. With size 8, "ab" and "cd" fill six bytes, the
    // closing NUL goes to 6 and the result is 6.
    if (pos + s.size() + 1 <= size - 1) {
      std::memcpy(buf + pos, s.data(), s.size());
      pos += s.size();
      buf[pos++] = '\0';
      continue;
    }
    // With size 6, "ab" leaves pos at 3 and "cd" does not fit: k is 1, so "c" is copied, two NULs
    // follow and the result is 4. An item that gets here is longer than k, so the copy stays
    // inside it.
    size_t k = size - 2 > pos ? size - 2 - pos : 0;
    std::memcpy(buf + pos, s.data(), k);
    buf[size - 2] = '\0';
    buf[size - 1] = '\0';
    return size - 2;
  }
  buf[pos] = '\0';
  // An empty list still needs both NULs; size is at least 2 here.
  if (pos == 0) buf[1] = '\0';
  return static_cast<DWORD>(pos);
}

// The spelling met first is kept, and the names stay in file order.
void add_unique(std::vector<std::string>* names, const std::string& n) {
  for (const std::string& x : *names) {
    if (equal_nocase(x, n)) return;
  }
  names->push_back(n);
}

bool save_profile(const Profile& p) {
  if (power_cut_refuses()) return false;
  struct stat st;
  mode_t mode = 0666 & ~0022;
  if (::stat(p.host.c_str(), &st) == 0) {
    // A rename does not ask for write permission on the file it replaces, so a read-only file has
    // to be refused here.
    if (!(st.st_mode & S_IWUSR) || S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // The temporary file takes over the old file's mode, which the rename would otherwise lose.
    mode = st.st_mode & 07777;
  }
  size_t slash = p.host.rfind('/');
  std::string folder = slash == 0 ? "/" : p.host.substr(0, slash);
  ensure_special_folder_for(p.host);
  if (!make_folders(folder)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string data;
  for (const Line& l : p.lines) data += l.text + l.eol;
  // Lies in the target's own folder, so that the rename stays within one file system.
  std::string tmp = p.host + ".~" + std::to_string(::getpid());
  HANDLE h = create_file_host(tmp, GENERIC_WRITE, CREATE_ALWAYS, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  // The new text reaches the disk before its name replaces the old file, and
  // the folder after: a power cut leaves the old settings or the new ones.
  bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr) && put == data.size() &&
            FlushFileBuffers(h);
  // Kept before CloseHandle, which could change the last error.
  DWORD err = GetLastError();
  CloseHandle(h);
  if (ok && !power_cut_refuses()) {
    ::chmod(tmp.c_str(), mode);
    // The change is noted before the rename and dropped again if that fails, so the two calls
    // belong together.
    disk_cache::note_rename(tmp, p.host);
    if (::rename(tmp.c_str(), p.host.c_str()) == 0) return flush_folder_of(p.host);
    disk_cache::drop_last_folder_change();
    err = error_from_errno(errno, &p.host);
  } else if (ok) {
    err = ERROR_WRITE_FAULT;
  }
  if (!test::power_is_cut()) ::unlink(tmp.c_str());
  SetLastError(err);
  return false;
}

// Needed before appending: "a=1" without a line end followed by "[B]" would otherwise become the
// single line "a=1[B]".
void end_last_line(Profile* p) {
  if (!p->lines.empty() && p->lines.back().eol.empty()) p->lines.back().eol = "\r\n";
}

// Removes every section of that name, with its body.
bool delete_section(Profile* p, std::string_view section) {
  bool any = false;
  size_t h, e;
  // Erasing shifts the indexes, so the range is looked up anew each round.
  while (section_range(*p, section, &h, &e)) {
    p->lines.erase(p->lines.begin() + static_cast<long>(h), p->lines.begin() + static_cast<long>(e));
    any = true;
  }
  return any;
}

// Cuts at the first line break, so one text cannot add further lines to the file: "1\r\n[X]" is
// stored as "1". The text must not be null.
std::string one_line(const char* text) {
  std::string s = text;
  size_t cut = s.find_first_of("\r\n");
  if (cut != std::string::npos) s.resize(cut);
  return s;
}

// A null section asks for the section names, a null key for the key names of that section; only
// with both is a value looked up.
DWORD read_string(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size, LPCSTR file) {
  if (!buffer || size == 0) return 0;
  Profile p;
  bool readable = read_profile(file, &p);
  if (!section) {
    std::vector<std::string> names;
    for (const Line& l : p.lines) {
      if (l.kind == Kind::Section) add_unique(&names, l.name);
    }
    return write_list(names, buffer, size);
  }
  size_t h, e;
  if (!key) {
    std::vector<std::string> names;
    if (section_range(p, section, &h, &e)) {
      for (size_t i = h + 1; i < e; ++i) {
        if (p.lines[i].kind == Kind::Key && !p.lines[i].name.empty()) add_unique(&names, p.lines[i].name);
      }
    }
    return write_list(names, buffer, size);
  }
  long k = readable ? find_key(p, section, key) : -1;
  // A key that is there with nothing after '=' gives an empty text, not the default.
  if (k >= 0) return copy_out(clean_value(p.lines[static_cast<size_t>(k)].value), buffer, size);
  std::string def = default_value ? default_value : "";
  while (!def.empty() && blank(def.back())) def.pop_back();
  // Tells the caller that the text is the default and not a stored value.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return copy_out(def, buffer, size);
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size,
                               LPCSTR file) {
  return read_string(section, key, default_value, buffer, size, file);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file) {
  if (!section || !key) return static_cast<UINT>(default_value);
  Profile p;
  if (!read_profile(file, &p)) return static_cast<UINT>(default_value);
  long k = find_key(p, section, key);
  if (k < 0) return static_cast<UINT>(default_value);
  std::string v = clean_value(p.lines[static_cast<size_t>(k)].value);
  // Only a missing or empty value gives the default; "abc" has no digits and gives 0.
  if (v.empty()) return static_cast<UINT>(default_value);
  size_t i = 0;
  bool negative = false;
  if (v[i] == '-' || v[i] == '+') negative = v[i++] == '-';
  // Unsigned, so that a number too large wraps: "4294967297" gives 1. Reading stops at the first
  // character that is no digit, so "12px" gives 12.
  uint32_t n = 0;
  if (i + 1 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X')) {
    for (i += 2; i < v.size(); ++i) {
      char c = v[i];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) break;
      n = n * 16 + static_cast<uint32_t>(d);
    }
  } else {
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + static_cast<uint32_t>(v[i] - '0');
  }
  // "-5" comes back as 4294967291, which is -5 again once read as a signed number.
  return negative ? 0u - n : n;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section) {
    if (!key && !value) return TRUE;  // the cache flush: there is no cache
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Profile p;
  if (!read_profile(file, &p)) return FALSE;
  if (!key) {
    // Having nothing to delete is a success, and the file is not rewritten.
    if (!delete_section(&p, section)) return TRUE;
    return save_profile(p);
  }
  long k = find_key(p, section, key);
  if (!value) {
    if (k < 0) return TRUE;
    p.lines.erase(p.lines.begin() + k);
    return save_profile(p);
  }
  std::string v = one_line(value);
  if (k >= 0) {
    // The line keeps the file's spelling of the key and its line end, but not the blanks around
    // the name: writing 2 over "  Size = 1" gives "Size=2".
    Line& l = p.lines[static_cast<size_t>(k)];
    std::string eol = l.eol.empty() ? std::string("\r\n") : l.eol;
    l = make_line(l.name + "=" + v);
    l.eol = eol;
    return save_profile(p);
  }
  size_t h, e;
  Line entry = make_line(one_line(key) + "=" + v);
  if (section_range(p, section, &h, &e)) {
    // The new key goes before the blank lines that close the section. For [A], x=1, a blank line
    // and [B], at moves from 3 to 2. In a section without keys it stops right behind the header.
    size_t at = e;
    while (at > h + 1 && p.lines[at - 1].kind == Kind::Blank) --at;
    // The line before may be the last of the file and have no end, which would join it to the new
    // key.
    if (p.lines[at - 1].eol.empty()) p.lines[at - 1].eol = "\r\n";
    p.lines.insert(p.lines.begin() + static_cast<long>(at), entry);
  } else {
    end_last_line(&p);
    p.lines.push_back(make_line("[" + one_line(section) + "]"));
    p.lines.push_back(entry);
  }
  return save_profile(p);
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file) {
  if (!buffer || size == 0) return 0;
  Profile p;
  read_profile(file, &p);
  std::vector<std::string> items;
  size_t h, e;
  if (section && section_range(p, section, &h, &e)) {
    for (size_t i = h + 1; i < e; ++i) {
      const Line& l = p.lines[i];
      if (l.kind == Kind::Key) {
        // Blanks around '=' are dropped but quotes stay, unlike in a single value: a = "1" is
        // listed as a="1".
        items.push_back(l.name + "=" + trim(l.value));
      } else if (l.kind == Kind::Other) {
        items.push_back(trim(l.text));
      }
    }
  }
  return write_list(items, buffer, size);
}

BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR data, LPCSTR file) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Profile p;
  if (!read_profile(file, &p)) return FALSE;
  if (!data) {
    if (!delete_section(&p, section)) return TRUE;
    return save_profile(p);
  }
  std::vector<Line> body;
  // The data is a run of NUL-ended texts closed by an empty one. Empty data gives an empty body,
  // which clears the section but keeps its header.
  for (const char* s = data; *s; s += std::strlen(s) + 1) body.push_back(make_line(one_line(s)));
  size_t h, e;
  if (section_range(p, section, &h, &e)) {
    if (p.lines[h].eol.empty()) p.lines[h].eol = "\r\n";
    // Comments and blank lines of the old body go too. The header stays in place, so h is still
    // valid for the insert.
    p.lines.erase(p.lines.begin() + static_cast<long>(h) + 1, p.lines.begin() + static_cast<long>(e));
    p.lines.insert(p.lines.begin() + static_cast<long>(h) + 1, body.begin(), body.end());
  } else {
    end_last_line(&p);
    p.lines.push_back(make_line("[" + one_line(section) + "]"));
    p.lines.insert(p.lines.end(), body.begin(), body.end());
  }
  return save_profile(p);
}

namespace {
// [MAIL] MAPI says whether simple mail is set up: so it is while the
// mail stand-in is there, unless the file says otherwise.
bool mail_setting(LPCSTR section, LPCSTR key) {
  return section && key && equal_nocase(section, "MAIL") && equal_nocase(key, "MAPI") &&
         mail_stand_in_present();
}
}  // namespace

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size) {
  // Only the default is replaced, so a value stored in the file still wins.
  if (mail_setting(section, key)) default_value = "1";
  // The bare name makes profile_host look in the Windows folder.
  return GetPrivateProfileStringA(section, key, default_value, buffer, size, "WIN.INI");
}

BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileStringA(section, key, value, "WIN.INI");
}

UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT default_value) {
  if (mail_setting(section, key)) default_value = 1;
  return GetPrivateProfileIntA(section, key, default_value, "WIN.INI");
}

}  // namespace win
