// The read-only registry: the classes root made from what the host offers
// (the desktop's opener for web pages, the MIME table for content types),
// opened keys kept in a small table of their own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kernel_internal.h"
#include "win/registry.h"

namespace win {

namespace {

constexpr uint32_t kRootClasses = 0x80000000u;
// Added to a slot number to make a handle, so slot 0 is 0x1000 and no opened key has the value 0.
// With at most 0x10000 slots the highest is 0x10FFF, far below the root handles.
constexpr uint32_t kFirstOpen = 0x1000u;

// mu guards both other members.
struct Keys {
  std::mutex mu;
  std::vector<std::string> open;  // paths under the classes root; "" for a free slot
  std::string mime_file;          // a test's own table
};

Keys& keys() {
  // Never freed, so calls made while static objects are being destroyed still find the table.
  static Keys* k = new Keys;
  return *k;
}

// lookup compares with lower-case literals, so each path has to pass through here first.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(cp1252_lower(static_cast<unsigned char>(c)));
  return s;
}

// Takes the lock itself and returns a copy. A caller that already holds mu would deadlock, and
// lookup gets here through content_type.
std::string mime_file() {
  Keys& k = keys();
  std::lock_guard<std::mutex> lock(k.mu);
  return k.mime_file.empty() ? std::string("/etc/mime.types") : k.mime_file;
}

// The content type the MIME table gives an extension (without its dot),
// or "".
std::string content_type(const std::string& ext) {
  // The table is read anew on each call. One that cannot be opened counts as having no types, and
  // the first entry for an extension wins.
  std::ifstream in(mime_file(), std::ios::binary);
  if (!in) return std::string();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const auto& [e, type] : test::parse_mime_types(text.data(), text.size()))
    if (equal_nocase(e, ext)) return type;
  return std::string();
}

// Must stay in lower case, since it is compared with a lowered path.
constexpr const char kCommandKey[] = "htmlfile\\shell\\open\\command";

// Whether a key exists, and its values: (name, value) with "" the default.
bool lookup(const std::string& path, std::vector<std::pair<std::string, std::string>>* values) {
  values->clear();
  const std::string p = lower(path);
  // The root itself exists but has no values.
  if (p.empty()) return true;
  if (p == ".htm" || p == ".html") values->push_back({"", "htmlfile"});
  if (p[0] == '.' && p.find('\\') == std::string::npos) {
    std::string type = content_type(p.substr(1));
    if (!type.empty()) values->push_back({"Content Type", type});
    // An extension exists only if it has a value: ".htm" is there without any MIME table, others
    // only when the table names them.
    return !values->empty();
  }
  if (p == "htmlfile") {
    values->push_back({"", "HTML Document"});
    return true;
  }
  if (p == "htmlfile\\shell" || p == "htmlfile\\shell\\open" || p == kCommandKey) {
    // Without the opener in the search path the whole shell branch is absent, while "htmlfile"
    // itself remains.
    if (host_find_in_path("xdg-open").empty()) return false;
    if (p == kCommandKey) values->push_back({"", "xdg-open \"%1\""});
    return true;
  }
  return false;
}

// The path of an open key (or the root), false for a handle that is none.
bool path_of(HKEY key, std::string* out) {
  if (key.v == kRootClasses) {
    out->clear();
    return true;
  }
  Keys& k = keys();
  std::lock_guard<std::mutex> lock(k.mu);
  if (key.v < kFirstOpen || key.v - kFirstOpen >= k.open.size()) return false;
  const std::string& p = k.open[key.v - kFirstOpen];
  // An empty slot belongs to a closed key.
  if (p.empty()) return false;
  *out = p.substr(1);  // stored with a leading mark so that the root's "" is a live slot
  return true;
}

// Joins a subkey to a key's path; false for a name no key can have.
bool join(const std::string& base, LPCSTR subkey, std::string* out) {
  // A null or empty subkey names the key itself.
  std::string s = subkey ? subkey : "";
  for (unsigned char c : s)
    if (c < 0x20) return false;
  while (!s.empty() && s.back() == '\\') s.pop_back();
  // Checked after the trailing separators are gone, so a single backslash names the key itself
  // while one in front of a name is refused.
  if (!s.empty() && s[0] == '\\') return false;
  if (s.find("\\\\") != std::string::npos) return false;
  *out = base.empty() ? s : s.empty() ? base : base + "\\" + s;
  return true;
}

// Sizes include the closing NUL, so "htmlfile" needs 9. Null data only asks for the size; a buffer
// that is too small is left untouched and the needed size is reported.
LONG copy_value(const std::string& v, BYTE* data, DWORD* size) {
  const DWORD need = static_cast<DWORD>(v.size() + 1);
  if (!data) {
    if (size) *size = need;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  if (*size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, v.c_str(), need);
  *size = need;
  return ERROR_SUCCESS;
}

LONG query(HKEY key, LPCSTR subkey, const std::string& name, LPDWORD type, BYTE* data, DWORD* size) {
  std::string base, path;
  // These two handles are accepted as roots with nothing below them, so the answer is "not found"
  // and not "invalid handle".
  if (key.v == 0x80000001u || key.v == 0x80000002u) return ERROR_FILE_NOT_FOUND;
  if (!path_of(key, &base)) return ERROR_INVALID_HANDLE;
  if (!join(base, subkey, &path)) return ERROR_FILE_NOT_FOUND;
  std::vector<std::pair<std::string, std::string>> values;
  if (!lookup(path, &values)) return ERROR_FILE_NOT_FOUND;
  for (const auto& [n, v] : values) {
    if (!equal_nocase(n, name)) continue;
    // Set before the copy, so the type is known even when the buffer turns out too small.
    if (type) *type = REG_SZ;
    return copy_value(v, data, size);
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subkey, DWORD, REGSAM, PHKEY out) {
  // The output is cleared before the other checks, so a failed open leaves a null handle behind.
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  std::string base, path;
  if (key.v == 0x80000001u || key.v == 0x80000002u) return ERROR_FILE_NOT_FOUND;
  if (!path_of(key, &base)) return ERROR_INVALID_HANDLE;
  if (!join(base, subkey, &path)) return ERROR_FILE_NOT_FOUND;
  std::vector<std::pair<std::string, std::string>> values;
  if (!lookup(path, &values)) return ERROR_FILE_NOT_FOUND;
  Keys& k = keys();
  // Locked only after path_of and lookup are done, because both take the same mutex.
  std::lock_guard<std::mutex> lock(k.mu);
  // The lowest free slot is used again, so a closed handle's value can later stand for another
  // key.
  size_t slot = 0;
  while (slot < k.open.size() && !k.open[slot].empty()) ++slot;
  if (slot == k.open.size()) {
    if (k.open.size() >= 0x10000) return ERROR_NOT_ENOUGH_MEMORY;
    k.open.emplace_back();
  }
  // The mark keeps an opened root, whose path is empty, from looking like a free slot; path_of
  // takes it off.
  k.open[slot] = "*" + path;
  *out = HKEY(kFirstOpen + static_cast<uint32_t>(slot));
  return ERROR_SUCCESS;
}

LONG RegOpenKeyA(HKEY key, LPCSTR subkey, PHKEY out) {
  return RegOpenKeyExA(key, subkey, 0, KEY_READ, out);
}

LONG RegQueryValueA(HKEY key, LPCSTR subkey, LPSTR data, PLONG size) {
  // The size is signed here; a negative one counts as 0 instead of turning into a huge unsigned
  // length.
  DWORD n = size && *size > 0 ? static_cast<DWORD>(*size) : 0;
  LONG r = query(key, subkey, "", nullptr, reinterpret_cast<BYTE*>(data), size ? &n : nullptr);
  if (size && (r == ERROR_SUCCESS || r == ERROR_MORE_DATA)) *size = static_cast<LONG>(n);
  return r;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  // A null name means the default value, which lookup lists under "".
  return query(key, nullptr, name ? name : "", type, data, size);
}

LONG RegCloseKey(HKEY key) {
  // Root handles take no slot, so closing one does nothing.
  if (key.v >= 0x80000000u && key.v <= 0x80000002u) return ERROR_SUCCESS;
  Keys& k = keys();
  std::lock_guard<std::mutex> lock(k.mu);
  if (key.v < kFirstOpen || key.v - kFirstOpen >= k.open.size() || k.open[key.v - kFirstOpen].empty())
    return ERROR_INVALID_HANDLE;
  // The slot is emptied, not erased, because erasing would shift the slots behind it and change
  // what their handles mean.
  k.open[key.v - kFirstOpen].clear();
  return ERROR_SUCCESS;
}

void test::set_mime_types_file(const char* host_path) {
  Keys& k = keys();
  std::lock_guard<std::mutex> lock(k.mu);
  // Null goes back to the system's table.
  k.mime_file = host_path ? host_path : "";
}

// The text needs no closing NUL, since size alone bounds the reading. "text/html html htm # web"
// gives the pairs html and htm, each with text/html.
std::vector<std::pair<std::string, std::string>> test::parse_mime_types(const char* text, size_t size) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!text) return out;
  size_t at = 0;
  while (at < size) {
    size_t end = at;
    while (end < size && text[end] != '\n') ++end;
    std::string line(text + at, end - at);
    at = end + 1;
    // A '#' starts a comment anywhere in the line.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    // A type is "major/minor"; a line of anything else is not one.
    if (words.size() < 2 || words[0].find('/') == std::string::npos) continue;
    bool clean = true;
    for (unsigned char c : words[0])
      if (c < 0x21 || c == 0x7F || c == '"') clean = false;
    if (!clean) continue;
    for (size_t w = 1; w < words.size(); ++w) {
      // A word that cannot be an extension is skipped alone; the others on its line still count.
      bool ok = words[w].find_first_of("\\/.") == std::string::npos;
      for (unsigned char c : words[w])
        if (c < 0x21 || c == 0x7F) ok = false;
      if (ok) out.push_back({words[w], words[0]});
    }
  }
  return out;
}

bool host_executable_file(const std::string& host) {
  struct stat st;
  // The test for a regular file is needed because a folder that may be searched also passes X_OK.
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

std::string host_find_in_path(const std::string& program) {
  char buf[8192];
  DWORD n = GetEnvironmentVariableA("PATH", buf, sizeof buf);
  // A result as large as the buffer means that the list did not fit; the program then counts as
  // not found.
  if (!n || n >= sizeof buf) return std::string();
  std::string list(buf, n);
  size_t at = 0;
  // For "/a:/b" the pieces start at 0 and 3, then at becomes 6 and passes the size of 5, which
  // ends the loop.
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(at, end - at);
    // Empty and relative entries are skipped, so the result does not depend on the current folder.
    if (!dir.empty() && dir[0] == '/' && host_executable_file(dir + "/" + program))
      return dir + "/" + program;
    at = end + 1;
  }
  return std::string();
}

}  // namespace win
