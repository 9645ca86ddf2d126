// Windows path texts on the host: drive letters mapped to host folders, UNC
// names under an optional root, names matched without regard to case, code
// page conversion, the current folder and the Windows and system folders.
#include "kernel/kernel_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/kernel_dircache.h"
#include "win/kernel_testing.h"

namespace win {

namespace {

// Translates between Windows path texts and host paths, and answers the Windows calls about
// folders and drives. parse_windows_path turns a text into a WinPath, root_host finds the host
// folder of its drive or share, and resolve_range matches the components against the disk;
// windows_path goes the other way. The drive table and network root sit in one Config, read from
// the environment on first use and guarded by its mutex. Matching on disk happens outside that
// mutex, on copies of what was read.
struct Config {
  std::mutex mu;
  bool loaded = false;
  std::string drives[26];  // host folder of each letter, "" when unmapped
  std::string unc_root;
  UINT types[26] = {};
  bool windows_override = false;
  std::string windows_folder;
};

// Allocated once and never destroyed, so calls made while the program exits still find it.
Config& config() {
  static Config* c = new Config;
  return *c;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Removes repeated and trailing slashes of an absolute host path.
std::string tidy(const std::string& p) {
  // "//srv//data/" becomes "/srv/data", while "/" alone is kept.
  std::string r;
  for (char c : p) {
    if (c == '/' && !r.empty() && r.back() == '/') continue;
    r += c;
  }
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

// The host path with symbolic links resolved as far as it exists.
std::string canonical(const std::string& p) {
  if (p.empty() || p[0] != '/') return p;
  std::string t = tidy(p);
  char buf[PATH_MAX];
  // realpath fails when any part is missing, so the parent is then resolved by itself and the last
  // name put back. With "/link" leading to "/data", "/link/new/a" becomes "/data/new/a" even
  // before "new" exists. The recursion ends at "/".
  if (::realpath(t.c_str(), buf)) return buf;
  size_t slash = t.rfind('/');
  if (slash == std::string::npos || t == "/") return t;
  std::string parent = canonical(slash == 0 ? "/" : t.substr(0, slash));
  return (parent == "/" ? "" : parent) + t.substr(slash);
}

// The caller holds c.mu. Later changes to the environment go unseen until loaded is cleared again.
void load_locked(Config& c) {
  if (c.loaded) return;
  for (int i = 0; i < 26; ++i) {
    std::string name = "Q5W_DRIVE_";
    name += static_cast<char>('A' + i);
    std::string v = env(name.c_str());
    // Index 2 is C:, which stands for the whole host tree when its variable is unset or empty.
    if (v.empty() && i == 2) v = "/";
    // A value that is not an absolute path leaves the letter unmapped, C: included. The folder is
    // stored with links resolved, because windows_path compares it as plain text.
    c.drives[i] = v.empty() || v[0] != '/' ? std::string() : canonical(v);
  }
  std::string u = env("Q5W_UNC_ROOT");
  c.unc_root = u.empty() || u[0] != '/' ? std::string() : canonical(u);
  c.loaded = true;
}

// The root is treated apart so that the result never starts with "//" on its account.
std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

bool is_alpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Finds a name in a host folder without regard to case; the host spelling
// goes to *found. When several spellings match, the first in byte order wins.
bool scan_folder(const std::string& folder, const std::string& name_cp1252, std::string* found,
                 const struct stat* folder_st = nullptr) {
  return dircache::find_nocase(folder, name_cp1252, found, folder_st);
}

// Wildcards pass only where the caller expects a pattern. Separators are not looked for, since
// components are already split at them.
bool valid_name_char(unsigned char c, bool wild) {
  if (c < 32) return false;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
      return false;
    case '*':
    case '?':
      return wild;
    default:
      return true;
  }
}

// Splits the part after the root into components, applying "." and "..",
// and the trimming of trailing dots (and, in the last component, blanks).
bool split_into(std::string_view rest, std::vector<std::string>* parts, bool keep_last_as_is,
                bool* trailing) {
  // The parts may already hold the current folder, and ".." takes components from it: with {A, B}
  // in place, "..\C" leaves {A, C}. At the root ".." does nothing, so a path cannot climb out of
  // its drive or share.
  size_t i = 0;
  *trailing = !rest.empty() && is_sep(rest.back());
  std::vector<std::string> raw;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !is_sep(rest[j])) ++j;
    if (j > i) raw.emplace_back(rest.substr(i, j - i));
    i = j + 1;
  }
  for (size_t k = 0; k < raw.size(); ++k) {
    std::string c = raw[k];
    // A name followed by a separator is a folder on the way, not the last component, and is
    // trimmed by the other rule.
    bool last = k + 1 == raw.size() && !*trailing;
    if (c == ".") continue;
    if (c == "..") {
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    if (!(last && keep_last_as_is)) {
      if (last) {
        while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
      } else if (c.size() > 1 && c.back() == '.' && c[c.size() - 2] != '.') {
        // A folder name loses a single dot: "dir." becomes "dir", but "dir.." stays as it is.
        c.pop_back();
      }
      // A last component of nothing but dots and blanks disappears, so "C:\a\..." means "C:\a".
      if (c.empty()) continue;
    }
    parts->push_back(std::move(c));
  }
  return true;
}

}  // namespace

// Fails when the host's current folder has been removed or when no drive or share reaches it.
bool current_windows_folder(std::string* out) {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return false;
  return windows_path(buf, out);
}

// Takes network names, full paths, paths rooted on the current drive, and paths relative to the
// current folder. With pattern_last the last component may hold wildcards and keeps its trailing
// dots and blanks. Nothing is looked up on disk for the named file; on failure the last error is
// set.
bool parse_windows_path(const char* text, WinPath* out, bool pattern_last) {
  *out = WinPath{};
  if (!text || !*text) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string s(text);
  std::replace(s.begin(), s.end(), '/', '\\');
  if (s.rfind("\\\\?\\", 0) == 0) s.erase(0, 4);
  std::string_view rest;
  std::vector<std::string> base;
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
    // For "\\srv\pub\a", a is 5 and b is 9, which gives the server "srv", the share "pub" and the
    // rest "\a". Without a third separator the rest is empty.
    size_t a = s.find('\\', 2);
    size_t b = a == std::string::npos ? a : s.find('\\', a + 1);
    if (a == std::string::npos || a == 2 || b == a + 1) {
      SetLastError(ERROR_BAD_NETPATH);
      return false;
    }
    out->unc = true;
    out->server = s.substr(2, a - 2);
    out->share = b == std::string::npos ? s.substr(a + 1) : s.substr(a + 1, b - a - 1);
    // Server and share are names inside the network root: "." and ".."
    // (or any name of only dots and spaces) would lead out of it.
    for (const std::string* name : {&out->server, &out->share}) {
      // An empty name counts as only dots too, which is how "\\srv\" without a share is refused.
      bool only_dots = name->find_first_not_of(". ") == std::string::npos;
      bool bad_char = std::any_of(name->begin(), name->end(), [](char c) {
        return c == '/' || !valid_name_char(static_cast<unsigned char>(c), false);
      });
      if (only_dots || bad_char) {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
      }
    }
    rest = b == std::string::npos ? std::string_view() : std::string_view(s).substr(b);
  } else {
    bool has_drive = s.size() >= 2 && s[1] == ':' && is_alpha(s[0]);
    std::string_view after = has_drive ? std::string_view(s).substr(2) : std::string_view(s);
    bool rooted = !after.empty() && is_sep(after[0]);
    if (has_drive) out->drive = static_cast<char>(cp1252_upper(static_cast<unsigned char>(s[0])));
    // The current folder supplies what the text leaves out. windows_path returns a drive with a
    // root or a network name, so this inner parse does not come back here again.
    if (!has_drive || !rooted) {
      std::string cwd;
      WinPath cur;
      if (!current_windows_folder(&cwd) || !parse_windows_path(cwd.c_str(), &cur, false)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
      }
      if (!has_drive) {
        out->unc = cur.unc;
        out->drive = cur.drive;
        out->server = cur.server;
        out->share = cur.share;
        // "\x" borrows just the drive or share of the current folder, while "x" borrows its
        // components as well.
        if (!rooted) base = cur.parts;
      } else if (cur.drive == out->drive && !cur.unc) {
        // The host keeps one current folder, not one per drive: with C: current, "D:x" is taken
        // from the root of D:.
        base = cur.parts;
      }
    }
    rest = after;
  }
  // The base has to be in place before the split, so that ".." in the text can remove parts of it.
  out->parts = std::move(base);
  split_into(rest, &out->parts, pattern_last, &out->trailing_sep);
  for (size_t k = 0; k < out->parts.size(); ++k) {
    bool wild = pattern_last && k + 1 == out->parts.size();
    for (char c : out->parts[k]) {
      if (!valid_name_char(static_cast<unsigned char>(c), wild)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
    }
  }
  return true;
}

// Spells the first count components. A count of 0 gives the root, "C:\" for a drive but
// "\\srv\pub" without a closing separator for a share.
std::string format_windows_path(const WinPath& p, size_t count) {
  std::string r;
  if (p.unc) {
    r = "\\\\" + p.server + "\\" + p.share;
  } else {
    r += p.drive;
    r += ':';
  }
  if (count == 0) return p.unc ? r : r + "\\";
  for (size_t k = 0; k < count && k < p.parts.size(); ++k) r += "\\" + p.parts[k];
  return r;
}

// The host folder of a path's root; "" with the last error when none.
std::string root_host(const WinPath& p) {
  Config& c = config();
  std::string unc_root;
  {
    std::lock_guard<std::mutex> lock(c.mu);
    load_locked(c);
    if (!p.unc) {
      // The drive must be an upper-case letter, as parse_windows_path leaves it; anything else
      // would index outside the table.
      std::string d = c.drives[p.drive - 'A'];
      if (d.empty()) SetLastError(ERROR_PATH_NOT_FOUND);
      return d;
    }
    unc_root = c.unc_root;
  }
  if (unc_root.empty()) {
    SetLastError(ERROR_BAD_NETPATH);
    return std::string();
  }
  std::string host = unc_root;
  for (const std::string* part : {&p.server, &p.share}) {
    std::string found;
    std::string u8 = cp1252_to_utf8(*part);
    struct stat st;
    // The exact spelling is tried before the search without regard to case. Unlike the components
    // further down, a server or share that is not there is an error.
    if (::stat(join(host, u8).c_str(), &st) == 0) {
      host = join(host, u8);
    } else if (scan_folder(host, *part, &found)) {
      host = join(host, found);
    } else {
      SetLastError(ERROR_BAD_NETPATH);
      return std::string();
    }
  }
  return host;
}

namespace {

// Components [begin, end) matched against the disk from `host` on; once one
// is not there the rest are joined as spelled. `last` tells what is known of
// the last one matched.
std::string resolve_range(std::string host, const std::vector<std::string>& parts, size_t begin, size_t end,
                          LastPart* last, const struct stat* host_lstat = nullptr) {
  // Once false it stays false, and no more lookups are made. From "/srv" with only "docs" on disk,
  // {"Docs", "new", "a.txt"} gives "/srv/docs/new/a.txt": the first is found by the search, the
  // second is missing, the third is just joined.
  bool on_disk = true;
  // `host` was found as spelled and is a folder (known from `host_lstat`,
  // its lstat, when it is given), and that lstat.
  bool host_is_folder = host_lstat && S_ISDIR(host_lstat->st_mode);
  struct stat host_st {};
  if (host_is_folder) host_st = *host_lstat;
  if (last) {
    last->state = LastPart::kUnknown;
    last->parent_is_folder = false;
  }
  for (size_t k = begin; k < end && k < parts.size(); ++k) {
    std::string u8 = cp1252_to_utf8(parts[k]);
    std::string next = join(host, u8);
    if (last) {
      // Set anew for every component, so the caller sees the state of the final one. A name found
      // under another spelling stays kUnknown, because no lstat was made of it.
      last->state = on_disk ? LastPart::kUnknown : LastPart::kAbsent;
      last->parent_is_folder = host_is_folder;
    }
    // A name the folder's kept listing shows in no spelling needs no look
    // at the disk (a new file's name, each time one is made).
    if (on_disk && host_is_folder && dircache::known_absent(host, host_st, parts[k])) {
      on_disk = false;
      if (last) last->state = LastPart::kAbsent;
      host_is_folder = false;
      host = next;
      continue;
    }
    const bool parent_is_folder = host_is_folder;
    // Only a successful lstat below sets this again. A symbolic link to a folder does not count,
    // since the lstat describes the link and not the folder's contents.
    host_is_folder = false;
    if (on_disk) {
      struct stat st;
      if (::lstat(next.c_str(), &st) == 0) {
        if (last) {
          last->state = LastPart::kFound;
          last->st = st;
        }
        host_is_folder = S_ISDIR(st.st_mode);
        host_st = st;
        host = next;
        continue;
      }
      std::string found;
      // The folder's lstat is handed on when it is at hand, which spares the search from taking
      // its own.
      if (scan_folder(host, parts[k], &found, parent_is_folder ? &host_st : nullptr)) {
        host = join(host, found);
        continue;
      }
      on_disk = false;
      if (last) last->state = LastPart::kAbsent;
    }
    host = next;
  }
  return host;
}

}  // namespace

std::string resolve_parts(const std::string& root, const std::vector<std::string>& parts, size_t count) {
  return resolve_range(root, parts, 0, count, nullptr);
}

// Splits off the last component without looking for it, so it may be a pattern or a new file. The
// folder is a host path, whereas the name stays in the Windows code page; for a root the name is
// empty.
bool resolve_parent(const char* winpath, std::string* host_folder, std::string* last_name) {
  WinPath p;
  if (!parse_windows_path(winpath, &p, true)) return false;
  std::string root = root_host(p);
  if (root.empty()) return false;
  if (p.parts.empty()) {
    *host_folder = root;
    last_name->clear();
    return true;
  }
  *host_folder = resolve_parts(root, p.parts, p.parts.size() - 1);
  *last_name = p.parts.back();
  return true;
}

// The file need not exist: missing components keep the caller's spelling. An empty result means
// failure.
std::string host_path(const char* winpath) {
  WinPath p;
  if (!parse_windows_path(winpath, &p, false)) return std::string();
  std::string root = root_host(p);
  if (root.empty()) return std::string();
  return resolve_parts(root, p.parts, p.parts.size());
}

std::string host_path_with_last(const char* winpath, LastPart* last) {
  last->state = LastPart::kUnknown;
  WinPath p;
  if (!parse_windows_path(winpath, &p, false)) return std::string();
  std::string root = root_host(p);
  if (root.empty()) return std::string();
  return resolve_range(root, p.parts, 0, p.parts.size(), last);
}

// Does the work of resolve_parent and host_path_with_last while matching the shared folder once.
bool resolve_parent_and_host(const char* winpath, std::string* host_folder, std::string* last_name,
                             std::string* host, LastPart* last) {
  last->state = LastPart::kUnknown;
  host->clear();
  WinPath p;
  if (!parse_windows_path(winpath, &p, true)) return false;
  std::string root = root_host(p);
  if (root.empty()) return false;
  if (p.parts.empty()) {
    *host_folder = root;
    last_name->clear();
    return true;
  }
  LastPart folder;
  *host_folder = resolve_range(root, p.parts, 0, p.parts.size() - 1, &folder);
  *last_name = p.parts.back();
  // The whole path is parsed again as host_path parses it (its last name
  // checked for wildcards and trimmed); the folder above it is the same
  // one, so only what lies past it is matched against the disk again, with
  // what was learnt of the folder.
  WinPath q;
  // A pattern such as "C:\a\*.txt" is refused by this stricter parse; the folder and name still
  // hold, and *host stays empty.
  if (!parse_windows_path(winpath, &q, false)) return true;
  const size_t shared = p.parts.size() - 1;
  // Only an lstat made of this very spelling can be passed on; otherwise the folder is treated as
  // not yet examined.
  const struct stat* folder_lstat = folder.state == LastPart::kFound ? &folder.st : nullptr;
  // The two parses can differ in length: "C:\a\..." keeps "..." as a name in p but drops it in q,
  // and *host is then the folder itself. If the components in front differ, the whole path is
  // resolved anew.
  if (q.unc == p.unc && q.drive == p.drive && q.server == p.server && q.share == p.share &&
      q.parts.size() >= shared && std::equal(p.parts.begin(), p.parts.begin() + shared, q.parts.begin())) {
    *host = q.parts.size() == shared
                ? *host_folder
                : resolve_range(*host_folder, q.parts, shared, q.parts.size(), last, folder_lstat);
  } else {
    *host = resolve_range(root, q.parts, 0, q.parts.size(), last);
  }
  return true;
}

// The last name is joined as spelled, not matched on disk, because it may hold wildcards.
std::string host_path_pattern(const char* winpath) {
  std::string folder, last;
  if (!resolve_parent(winpath, &folder, &last)) return std::string();
  return last.empty() ? folder : join(folder, cp1252_to_utf8(last));
}

bool windows_path(const std::string& host_in, std::string* out) {
  if (host_in.empty() || host_in[0] != '/') return false;
  std::string host = tidy(host_in);
  Config& c = config();
  std::string drives[26], unc_root;
  {
    std::lock_guard<std::mutex> lock(c.mu);
    load_locked(c);
    // Copied so that the lock is not held during the comparisons.
    for (int i = 0; i < 26; ++i) drives[i] = c.drives[i];
    unc_root = c.unc_root;
  }
  int best = -1;
  size_t best_len = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& f = drives[i];
    if (f.empty()) continue;
    // The slash is part of the comparison, so that "/srv/database" is not taken to lie under
    // "/srv/data".
    bool under = f == "/" || host == f || host.rfind(f + "/", 0) == 0;
    size_t len = f == "/" ? 0 : f.size();
    // The longest folder wins: with C: on "/" and D: on "/srv/data", "/srv/data/x" becomes "D:\x".
    // For equal folders the earlier letter is kept. "/" counts as length 0 so that the leading
    // slash stays in rest.
    if (under && (best < 0 || len > best_len)) {
      best = i;
      best_len = len;
    }
  }
  // A UNC root inside a drive's folder wins over that drive.
  bool unc = !unc_root.empty() && host.rfind(unc_root + "/", 0) == 0 &&
             (best < 0 || (unc_root == "/" ? 0 : unc_root.size()) > best_len);
  std::string rest, prefix;
  if (best >= 0 && !unc) {
    rest = host.substr(best_len);
    prefix = std::string(1, static_cast<char>('A' + best)) + ":";
    if (rest == "/") rest.clear();
  } else if (unc) {
    // With the root "/net", "/net/srv/pub/a" leaves "/srv/pub/a"; the one backslash of the prefix
    // completes it to "\\srv\pub\a".
    rest = host.substr(unc_root == "/" ? 0 : unc_root.size());
    size_t a = rest.find('/', 1);
    if (a == std::string::npos || a + 1 >= rest.size()) return false;  // needs a server and a share
    prefix = "\\";
  } else {
    return false;
  }
  std::string text;
  // A host name holding a backslash cannot be spelled as a Windows name.
  if (rest.find('\\') != std::string::npos || !utf8_to_cp1252_exact(rest, &text)) return false;
  std::replace(text.begin(), text.end(), '/', '\\');
  *out = prefix + (text.empty() ? "\\" : text);
  return true;
}

// Works on the text alone, apart from the current folder, so the file need not exist. A closing
// separator is kept: "C:\a\..\b\" gives "C:\b\".
bool full_windows_path(const char* winpath, std::string* out) {
  WinPath p;
  if (!parse_windows_path(winpath, &p, false)) return false;
  std::string r = format_windows_path(p, p.parts.size());
  if (p.trailing_sep && !p.parts.empty()) r += '\\';
  *out = r;
  return true;
}

// Takes the test's folder if one is set, then XDG_CONFIG_HOME, then ".config" in the home folder
// from HOME or the user database, and "/tmp" as the home of last resort. Relative values are
// passed over. The folder is named here, not created.
std::string windows_folder_host() {
  Config& c = config();
  {
    std::lock_guard<std::mutex> lock(c.mu);
    if (c.windows_override) return c.windows_folder;
  }
  std::string base = env("XDG_CONFIG_HOME");
  if (base.empty() || base[0] != '/') {
    std::string home = env("HOME");
    if (home.empty() || home[0] != '/') {
      if (passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    if (home.empty() || home[0] != '/') home = "/tmp";
    base = tidy(home) + "/.config";
  }
  return canonical(tidy(base) + "/q5w");
}

std::string system_folder_host() {
  return join(windows_folder_host(), "system");
}

// Goes up until a folder exists, then creates downwards: with only "/a" there, "/a/b/c" makes b
// before c. An existing file of that name gives false. The path must be absolute, or the recursion
// would have no end to reach.
bool make_folders(const std::string& host_folder, unsigned mode) {
  if (host_folder.empty() || host_folder[0] != '/') return false;
  struct stat st;
  if (::stat(host_folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (power_cut_refuses()) return false;
  size_t slash = host_folder.rfind('/');
  std::string parent = slash == 0 ? "/" : host_folder.substr(0, slash);
  if (!make_folders(parent, mode)) return false;
  // EEXIST is accepted because another process or thread may have made the folder since the stat.
  if (::mkdir(host_folder.c_str(), mode) != 0 && errno != EEXIST) {
    set_error_from_errno(errno, &host_folder);
    return false;
  }
  return true;
}

bool make_folders(const std::string& host_folder) {
  return make_folders(host_folder, 0777);
}

void ensure_special_folder_for(const std::string& host_file) {
  size_t slash = host_file.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string parent = host_file.substr(0, slash);
  // A folder that is already there needs nothing made, whichever folder it
  // is; this keeps the spelling-out of the Windows folder (a walk of every
  // link on its path) off the path of each new file. When the system folder
  // is there, so is the Windows folder holding it.
  struct stat st;
  if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  std::string win = windows_folder_host();
  // Any other missing parent is left missing; only the Windows and system folders are made on
  // demand, open to their owner alone.
  if (parent == win || parent == system_folder_host()) {
    make_folders(win, 0700);
    make_folders(parent, 0700);
  }
}

UINT drive_type_of(const WinPath& p) {
  // Must come before the lock: root_host takes the same mutex, which is not recursive.
  if (p.unc) return root_host(p).empty() ? DRIVE_NO_ROOT_DIR : DRIVE_REMOTE;
  Config& c = config();
  std::lock_guard<std::mutex> lock(c.mu);
  load_locked(c);
  int i = p.drive - 'A';
  // A type set by a test wins even for an unmapped letter; DRIVE_UNKNOWN means that none was set.
  if (c.types[i] != DRIVE_UNKNOWN) return c.types[i];
  return c.drives[i].empty() ? DRIVE_NO_ROOT_DIR : DRIVE_FIXED;
}

// ---------------------------------------------------------------------------

namespace {

// Follows the Windows convention for sizes: "C:\tmp" has 6 characters, so a size of 7 copies it
// and returns 6, while a size of 6 writes nothing and returns the 7 that are needed.
DWORD give_text(const std::string& text, LPSTR buffer, DWORD size) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string cwd;
  if (!current_windows_folder(&cwd)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return give_text(cwd, buffer, size);
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
  std::string host = host_path(name);
  if (host.empty()) return FALSE;
  struct stat st;
  // A file in the folder's place is reported here; a name that does not exist goes on to chdir,
  // whose errno becomes the last error.
  if (::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  std::string check;
  // Tested before the change, because from a folder without a Windows name every relative path
  // would fail to parse. Links are resolved first, as getcwd will report the folder that way.
  if (!windows_path(canonical(host), &check)) {
    SetLastError(ERROR_PATH_NOT_FOUND);  // a folder no drive letter reaches
    return FALSE;
  }
  if (::chdir(host.c_str()) != 0) {
    set_error_from_errno(errno, &host);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part) {
  std::string full;
  if (!full_windows_path(name, &full)) return 0;
  DWORD r = give_text(full, buffer, size);
  if (file_part) {
    *file_part = nullptr;
    // r is below size just when the text was copied; a too small buffer returns more than size.
    // For "C:\a\b.txt" the last backslash is at 4, so the file part starts at buffer + 5.
    if (r < size && buffer && !full.empty() && full.back() != '\\') {
      size_t slash = full.rfind('\\');
      if (slash != std::string::npos && slash + 1 < full.size()) *file_part = buffer + slash + 1;
    }
  }
  return r;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  std::string t = env("TMPDIR");
  struct stat st;
  // A TMPDIR that is relative, missing or not a folder is ignored.
  if (t.empty() || t[0] != '/' || ::stat(t.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) t = "/tmp";
  std::string win;
  if (!windows_path(canonical(t), &win)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Callers append a file name directly, so the separator is always there; a drive root such as
  // "C:\" already has it.
  if (win.back() != '\\') win += '\\';
  return give_text(win, buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  std::string win;
  // Fails when no mapped drive or share reaches the folder, not when the folder has yet to be
  // made.
  if (!windows_path(windows_folder_host(), &win)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return give_text(win, buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  std::string win;
  if (!windows_path(system_folder_host(), &win)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return give_text(win, buffer, size);
}

UINT GetDriveTypeA(LPCSTR root) {
  WinPath p;
  // Null or empty text asks about the root of the current drive or share.
  if (!parse_windows_path(root && *root ? root : "\\", &p, false)) return DRIVE_NO_ROOT_DIR;
  return drive_type_of(p);
}

// ---------------------------------------------------------------------------

void test::set_windows_folder(const char* host_folder) {
  Config& c = config();
  std::lock_guard<std::mutex> lock(c.mu);
  // Null ends the override, and the folder comes from the environment again.
  c.windows_override = host_folder != nullptr;
  c.windows_folder = host_folder ? canonical(host_folder) : std::string();
}

void test::map_drive(char letter, const char* host_folder) {
  Config& c = config();
  std::lock_guard<std::mutex> lock(c.mu);
  // The environment has to be read first, or the first later use would load it over the mapping
  // made here.
  load_locked(c);
  int i = cp1252_upper(static_cast<unsigned char>(letter)) - 'A';
  if (i < 0 || i >= 26) return;
  // Null or a relative folder unmaps the letter.
  c.drives[i] = host_folder && host_folder[0] == '/' ? canonical(host_folder) : std::string();
}

void test::set_unc_root(const char* host_folder) {
  Config& c = config();
  std::lock_guard<std::mutex> lock(c.mu);
  load_locked(c);
  c.unc_root = host_folder && host_folder[0] == '/' ? canonical(host_folder) : std::string();
}

void test::reset_drives() {
  Config& c = config();
  std::lock_guard<std::mutex> lock(c.mu);
  // Forces the environment to be read again, which discards the mappings from map_drive and
  // set_unc_root; the Windows folder override is left alone.
  c.loaded = false;
  for (UINT& t : c.types) t = DRIVE_UNKNOWN;
  load_locked(c);
}

void test::set_drive_type(char letter, UINT type) {
  Config& c = config();
  std::lock_guard<std::mutex> lock(c.mu);
  // Nothing needs loading here, since load_locked does not touch the types.
  int i = cp1252_upper(static_cast<unsigned char>(letter)) - 'A';
  if (i >= 0 && i < 26) c.types[i] = type;
}

}  // namespace win
