// Network connection enumeration and shortcut targets.
#include "win/kernel_fsextra.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/kernel_internal.h"
#include "win/hostpath.h"

namespace win {

namespace {

// Shared state of the WNet calls, guarded by mu: the connections that the test functions add and
// clear, and the enumerations now open. An enumeration walks its own copy, so later changes to the
// list do not disturb it.
struct Connections {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> list;
  // Open enumerations: a snapshot of the list and the next entry to give.
  std::map<uint32_t, std::pair<std::vector<std::pair<std::string, std::string>>, size_t>> open;
  // Numbers the enumerations from 1; WNetOpenEnumA puts its low 24 bits under kEnumTag, so the
  // first handle is 0x5E000001.
  uint32_t next = 1;
};

// Built on first use, which C++ makes thread-safe, so it does not depend on the order in which
// globals are set up.
Connections& connections() {
  static Connections c;
  return c;
}

// Enumeration handles live in their own range, apart from kernel objects.
constexpr uint32_t kEnumTag = 0x5E000000u;

// Reads four bytes, low byte first. The caller must have checked that at + 4 lies within the text.
// The casts to unsigned char stop bytes from 0x80 up from spreading their sign into the higher
// bits.
uint32_t get_u32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

uint32_t get_u16(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}

// A NUL-terminated text at `at` that ends before `end`; false when it runs on.
bool get_cstring(const std::string& b, size_t at, size_t end, std::string* out) {
  // Both ends are checked before the search, so an offset taken from the file cannot lead outside
  // its section. On failure *out is left as it was.
  if (end > b.size() || at >= end) return false;
  size_t nul = b.find('\0', at);
  if (nul == std::string::npos || nul >= end) return false;
  *out = b.substr(at, nul - at);
  return true;
}

constexpr unsigned char kLinkClass[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHasIdList = 0x01, kHasLinkInfo = 0x02, kHasName = 0x04, kHasRelativePath = 0x08,
                   kIsUnicode = 0x80;
// One mebibyte. ShellLinkGetTargetA stops reading once it holds more than this, so a huge file
// cannot fill the memory.
constexpr size_t kMaxLinkBytes = 1 << 20;

// The target named by the bytes of a shell link file; false when the bytes
// are no shell link (ERROR_BAD_FORMAT) or name no target (*found false).
bool parse_link(const std::string& b, const std::string& link_folder, std::string* target, bool* found) {
  *found = false;
  // The length is tested first, since the fixed header of 0x4C bytes is read without further
  // checks.
  if (b.size() < 0x4C || get_u32(b, 0) != 0x4C || std::memcmp(b.data() + 4, kLinkClass, 16) != 0)
    return false;
  uint32_t flags = get_u32(b, 0x14);
  size_t at = 0x4C;
  if (flags & kHasIdList) {
    if (at + 2 > b.size()) return false;
    // Skips the list by its own two-byte length: at 76, a length of 20 leads to 98. The result may
    // lie past the end, so every later section checks its start before reading.
    at += 2 + get_u16(b, at);
  }
  if (flags & kHasLinkInfo) {
    if (at + 0x1C > b.size()) return false;
    uint32_t size = get_u32(b, at);
    // Comparing with the bytes that remain, rather than adding size to at, keeps a huge size from
    // wrapping round. The lower limit covers the fixed fields read below.
    if (size < 0x1C || size > b.size() - at) return false;
    size_t end = at + size;
    uint32_t info_flags = get_u32(b, at + 8);
    uint32_t local_off = get_u32(b, at + 16);
    uint32_t net_off = get_u32(b, at + 20);
    uint32_t suffix_off = get_u32(b, at + 24);
    std::string suffix;
    // Offsets count from the start of this section. A suffix that is missing or runs on is left
    // empty, and the base is then used alone.
    if (suffix_off) get_cstring(b, at + suffix_off, end, &suffix);
    std::string base;
    // A local path is preferred and joined as it stands: "C:\docs\" and "a.txt" give
    // "C:\docs\a.txt". The network form is tried only without one, and puts its own backslash
    // between share and suffix.
    if ((info_flags & 1) && local_off && get_cstring(b, at + local_off, end, &base) && !base.empty()) {
      *target = base + suffix;
      *found = true;
    } else if ((info_flags & 2) && net_off && at + net_off + 12 <= end) {
      size_t cnrl = at + net_off;
      uint32_t name_off = get_u32(b, cnrl + 8);
      std::string share;
      if (get_cstring(b, cnrl + name_off, end, &share) && !share.empty()) {
        *target = suffix.empty() ? share : share + "\\" + suffix;
        *found = true;
      }
    }
    at = end;
  }
  // A target found in the link information wins, and the relative path is then not read at all.
  if (*found) return true;
  // The string data: the description, then the relative path.
  size_t unit = (flags & kIsUnicode) ? 2 : 1;
  // The order is that of the file: the description has no use here, but its length must be read to
  // step over it to the relative path.
  for (uint32_t bit : {kHasName, kHasRelativePath}) {
    if (!(flags & bit)) continue;
    if (at + 2 > b.size()) return false;
    size_t count = get_u16(b, at);
    at += 2;
    // The count is in characters, so it is multiplied by the unit: 10 characters take 20 bytes in
    // a Unicode link.
    if (count * unit > b.size() - at) return false;
    if (bit == kHasRelativePath) {
      std::string rel;
      for (size_t k = 0; k < count; ++k) {
        // Characters from 256 up do not fit in one byte and become '?'.
        uint32_t c = unit == 2 ? get_u16(b, at + 2 * k) : static_cast<unsigned char>(b[at + k]);
        rel += c < 256 ? static_cast<char>(c) : '?';
      }
      std::string full;
      if (!rel.empty() && full_windows_path((link_folder + "\\" + rel).c_str(), &full)) {
        *target = full;
        *found = true;
      }
    }
    at += count * unit;
  }
  // True also when no target was named; *found tells the caller which, and the two cases give
  // different errors.
  return true;
}

}  // namespace

// Like the other WNet calls here, this returns its error code directly and does not set the last
// error.
DWORD WNetOpenEnumA(DWORD scope, DWORD type, DWORD /*usage*/, NETRESOURCEA* /*container*/, HANDLE* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  if (scope != RESOURCE_CONNECTED || (type != RESOURCETYPE_DISK && type != RESOURCETYPE_ANY)) {
    return ERROR_NOT_SUPPORTED;
  }
  Connections& c = connections();
  std::lock_guard<std::mutex> lock(c.mu);
  uint32_t id = kEnumTag | (c.next++ & 0x00FFFFFFu);
  // Copies the list, with 0 as the next entry to give. The entry stays until WNetCloseEnum removes
  // it.
  c.open[id] = {c.list, 0};
  *out = HANDLE(id);
  return ERROR_SUCCESS;
}

// Each call goes on from where the last one stopped, until ERROR_NO_MORE_ITEMS. The pointers in
// the records lead into the caller's own buffer, so they last only as long as it does.
DWORD WNetEnumResourceA(HANDLE h, DWORD* count, void* buffer, DWORD* buffer_size) {
  if (!count || !buffer_size || (!buffer && *buffer_size)) return ERROR_INVALID_PARAMETER;
  Connections& c = connections();
  std::lock_guard<std::mutex> lock(c.mu);
  auto it = c.open.find(h.v);
  if (it == c.open.end()) return ERROR_INVALID_HANDLE;
  auto& [list, next] = it->second;
  if (next >= list.size()) {
    *count = 0;
    return ERROR_NO_MORE_ITEMS;
  }
  // Records from the front, texts from the back, as far as both fit.
  auto* out = static_cast<unsigned char*>(buffer);
  size_t records = 0, text_end = *buffer_size;
  DWORD wanted = *count;
  while (next < list.size() && records < wanted) {
    const auto& [local, remote] = list[next];
    size_t texts = local.size() + 1 + remote.size() + 1;
    size_t records_end = (records + 1) * sizeof(NETRESOURCEA);
    // Stops before the growing records would meet the texts coming down from the back. "Z:" and
    // "\\srv\a" need 3 + 8 = 11 bytes of text besides their record.
    if (records_end + texts > text_end) break;
    text_end -= texts;
    char* t = reinterpret_cast<char*>(out + text_end);
    std::memcpy(t, local.c_str(), local.size() + 1);
    std::memcpy(t + local.size() + 1, remote.c_str(), remote.size() + 1);
    NETRESOURCEA r{};
    r.dwScope = RESOURCE_CONNECTED;
    r.dwType = RESOURCETYPE_DISK;
    r.dwDisplayType = RESOURCEDISPLAYTYPE_SHARE;
    r.dwUsage = RESOURCEUSAGE_CONNECTABLE;
    r.lpLocalName = t;
    r.lpRemoteName = t + local.size() + 1;
    // The record is built aside and copied in as bytes, so the buffer need not be aligned for the
    // structure.
    std::memcpy(out + records * sizeof(NETRESOURCEA), &r, sizeof r);
    ++records;
    ++next;
  }
  // Nothing was given and next has not moved, so the caller can repeat the call with the size
  // reported here, which fits the one entry that is due.
  if (records == 0) {
    const auto& [local, remote] = list[next];
    *buffer_size = static_cast<DWORD>(sizeof(NETRESOURCEA) + local.size() + remote.size() + 2);
    *count = 0;
    return ERROR_MORE_DATA;
  }
  *count = static_cast<DWORD>(records);
  return ERROR_SUCCESS;
}

DWORD WNetCloseEnum(HANDLE h) {
  Connections& c = connections();
  std::lock_guard<std::mutex> lock(c.mu);
  // erase gives the number of entries removed, so closing a handle twice returns
  // ERROR_INVALID_HANDLE the second time.
  return c.open.erase(h.v) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Handles two kinds of link: a host symbolic link is followed to its end, and a regular file is
// read as a shell link. Errors are returned, and target is an empty text on failure after the
// first check.
DWORD ShellLinkGetTargetA(LPCSTR link_file, LPSTR target, DWORD size) {
  if (!link_file || !target || size == 0) return ERROR_INVALID_PARAMETER;
  target[0] = '\0';
  std::string host = host_path(link_file);
  if (host.empty()) return GetLastError();
  std::string link_folder;
  {
    std::string full;
    if (!full_windows_path(link_file, &full)) return ERROR_PATH_NOT_FOUND;
    // The folder is the base for a relative path in the link: "C:\a\b.lnk" gives "C:\a".
    size_t sep = full.find_last_of('\\');
    link_folder = sep == std::string::npos ? full : full.substr(0, sep);
  }
  std::string result;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return error_from_errno(errno, &host);
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    // realpath follows a chain of links to the end and fails when the final target is missing,
    // which is reported as a path not found.
    if (!::realpath(host.c_str(), real) || !windows_path(real, &result)) return ERROR_PATH_NOT_FOUND;
  } else {
    if (!S_ISREG(st.st_mode)) return ERROR_BAD_FORMAT;
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error_from_errno(errno, &host);
    std::string bytes;
    char chunk[4096];
    for (;;) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      // A read interrupted by a signal has moved no data and is simply made again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
      if (bytes.size() > kMaxLinkBytes) break;
    }
    ::close(fd);
    bool found = false;
    if (!parse_link(bytes, link_folder, &result, &found)) return ERROR_BAD_FORMAT;
    if (!found) return ERROR_PATH_NOT_FOUND;
  }
  // Equal lengths fail as well, since the closing NUL needs a byte: a target of 10 characters
  // needs a size of 11.
  if (result.size() >= size) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(target, result.c_str(), result.size() + 1);
  return ERROR_SUCCESS;
}

void test::add_network_connection(const char* local, const char* remote) {
  Connections& c = connections();
  std::lock_guard<std::mutex> lock(c.mu);
  c.list.emplace_back(local ? local : "", remote ? remote : "");
}

// Enumerations already open keep their copies and can still be read to the end.
void test::clear_network_connections() {
  Connections& c = connections();
  std::lock_guard<std::mutex> lock(c.mu);
  c.list.clear();
}

// Returns the length without the NUL when the path was copied. With no buffer or too small a one,
// it returns the size needed including the NUL and writes nothing.
DWORD GetHostPathNameA(LPCSTR name, LPSTR buffer, DWORD size) {
  const std::string host = name && name[0] ? host_path(name) : std::string();
  if (host.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!buffer || size < host.size() + 1) return static_cast<DWORD>(host.size() + 1);
  std::memcpy(buffer, host.c_str(), host.size() + 1);
  return static_cast<DWORD>(host.size());
}

namespace {

// Root and the process's own user do not count as others. A group write bit counts only for a
// group other than root's or the process's own: 0664 with the own group gives false, 0666 true.
bool others_may_write(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
  if (st.st_mode & S_IWOTH) return true;
  return (st.st_mode & S_IWGRP) && st.st_gid != ::getegid() && st.st_gid != 0;
}

}  // namespace

// Answers TRUE whenever it cannot tell, as for an empty name, an unresolved path or a failed stat,
// so FALSE means that both the file and its folder were examined.
BOOL IsPathWritableByOthers(LPCSTR name) {
  const std::string host = name && name[0] ? host_path(name) : std::string();
  if (host.empty()) return TRUE;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || others_may_write(st)) return TRUE;
  std::string folder = host;
  const size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : folder.substr(0, slash);
  // The folder matters as much as the file: whoever may write to it can put another file under the
  // same name.
  if (::stat(folder.c_str(), &st) != 0 || others_may_write(st)) return TRUE;
  return FALSE;
}

DWORD GetRealPathNameA(LPCSTR name, LPSTR buffer, DWORD size) {
  if (!name || !name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string host = host_path(name);
  if (host.empty()) return 0;
  char real[PATH_MAX];
  // realpath resolves every link on the way and needs each component to exist, so a name not yet
  // made fails here.
  if (!::realpath(host.c_str(), real)) {
    set_error_from_errno(errno, &host);
    return 0;
  }
  std::string win;
  if (!windows_path(real, &win)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (!buffer || size <= win.size()) return static_cast<DWORD>(win.size() + 1);
  return copy_out(win, buffer, size);
}

// Tells whether the name is taken, not whether the file is open. lstat makes a link count even
// when its target is gone.
BOOL PathNameInUseA(LPCSTR name) {
  const std::string host = name && name[0] ? host_path(name) : std::string();
  if (host.empty()) return FALSE;
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 ? TRUE : FALSE;
}

}  // namespace win
