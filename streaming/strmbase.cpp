// The streaming servers' shared base: folders, request text, key/value
// items, piece names, lock files, whole-file helpers, error log and trace.
#include "streaming/strmbase.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "win/user_peers.h"

namespace strm {

StrmFolders strm_folders(const std::string& program_path) {
  StrmFolders f;
  size_t cut = program_path.find_last_of("\\/");
  std::string base = cut == std::string::npos ? std::string() : program_path.substr(0, cut + 1);
  f.prog = base + "strm\\prog\\";
  f.data = base + "strm\\data\\";
  f.ok = f.prog.size() <= kMaxFolder && f.data.size() <= kMaxFolder;
  return f;
}

std::string strm_program_path() {
  std::vector<char> buf(1024);
  for (;;) {
    win::DWORD n = win::GetModuleFileNameA(win::HMODULE(), buf.data(), static_cast<win::DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) return std::string(buf.data(), n);
    if (buf.size() > 65536) return std::string();
    buf.resize(buf.size() * 2);
  }
}

uint32_t strm_now() {
  win::FILETIME ft;
  win::GetSystemTimeAsFileTime(&ft);
  uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<uint32_t>(t / 10000000ull - 11644473600ull);
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string strm_percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int hi = 0, lo = 0;
    if (text[i] == '%' && i + 2 < text.size() && (hi = hex_value(text[i + 1])) >= 0 &&
        (lo = hex_value(text[i + 2])) >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool strm_request_text(const char* argument, size_t max_length, std::string* out) {
  out->clear();
  win::DWORD need = win::GetEnvironmentVariableA("QUERY_STRING", nullptr, 0);
  if (need == 0 && win::GetLastError() == win::ERROR_ENVVAR_NOT_FOUND) {
    // No gateway variable: the text comes as the argument, as it was sent.
    if (argument) *out = argument;
    return out->size() <= max_length;
  }
  // The percent-encoded form is at most three times as long as the decoded.
  if (need > 3 * max_length + 1) return false;
  std::string raw;
  if (need > 0) {
    raw.resize(need);
    win::DWORD n = win::GetEnvironmentVariableA("QUERY_STRING", raw.data(), need);
    raw.resize(n < need ? n : 0);
  }
  *out = strm_percent_decode(raw);
  return out->size() <= max_length && out->find('\0') == std::string::npos;
}

bool strm_parse_key_value(const char** cursor, std::string* key, std::string* value, size_t key_max,
                          size_t value_max) {
  key->clear();
  value->clear();
  const char* p = *cursor;
  const char* end = std::strchr(p, '&');
  if (!end) end = p + std::strlen(p);
  const char* caret = static_cast<const char*>(std::memchr(p, '^', static_cast<size_t>(end - p)));
  bool ok = true;
  if (caret) {
    size_t kn = static_cast<size_t>(caret - p);
    size_t vn = static_cast<size_t>(end - caret - 1);
    if (kn > key_max || vn > value_max) ok = false;
    key->assign(p, kn < key_max ? kn : key_max);
    value->assign(caret + 1, vn < value_max ? vn : value_max);
  }
  *cursor = *end ? end + 1 : end;
  return ok;
}

bool strm_parse_long(const std::string& text, int32_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648ll) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647ll) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool strm_equal_nocase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {

bool starts_with_digit_after(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() > n && strm_equal_nocase(s.substr(0, n), prefix) && s[n] >= '0' && s[n] <= '9';
}

}  // namespace

bool strm_piece_name_ok(const std::string& name, size_t max_length) {
  if (name.empty() || name.size() > max_length || name.size() < 5) return false;
  if (!strm_equal_nocase(name.substr(name.size() - 4), ".qgb")) return false;
  size_t start = 0;
  for (;;) {
    size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      bool good = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
      if (!good) return false;
    }
    if (slash == std::string::npos) {
      // The write server's own temporaries in the data folder are no pieces.
      if (start == 0 && (starts_with_digit_after(part, "td") || starts_with_digit_after(part, "probs")))
        return false;
      return true;
    }
    start = slash + 1;
  }
}

std::string strm_resolved_folder(const std::string& folder) {
  win::HANDLE h =
      win::CreateFileA(folder.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                       nullptr, win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return std::string();
  char buf[1024];
  win::DWORD n = win::GetFinalPathNameByHandleA(h, buf, sizeof buf, win::FILE_NAME_NORMALIZED);
  win::CloseHandle(h);
  if (n == 0 || n >= sizeof buf) return std::string();
  std::string r(buf, n);
  if (r.back() != '\\') r.push_back('\\');
  return r;
}

bool strm_handle_inside(win::HANDLE h, const std::string& resolved_folder) {
  if (resolved_folder.empty()) return false;
  char buf[1024];
  win::DWORD n = win::GetFinalPathNameByHandleA(h, buf, sizeof buf, win::FILE_NAME_NORMALIZED);
  if (n == 0 || n >= sizeof buf) return false;
  std::string r(buf, n);
  if (r.back() != '\\') r.push_back('\\');
  return r.size() >= resolved_folder.size() && r.compare(0, resolved_folder.size(), resolved_folder) == 0;
}

bool strm_parent_inside(const std::string& folder, const std::string& name) {
  std::string root = strm_resolved_folder(folder);
  if (root.empty()) return false;
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return true;
  std::string parent = strm_resolved_folder(folder + name.substr(0, slash));
  return !parent.empty() && parent.compare(0, root.size(), root) == 0;
}

std::string strm_lock_name(const std::string& path) {
  return (path.size() >= 4 ? path.substr(0, path.size() - 4) : path) + ".lok";
}

win::HANDLE strm_acquire_lock(const std::string& path) {
  const std::string name = strm_lock_name(path);
  const win::DWORD first = win::GetTickCount();
  for (;;) {
    win::HANDLE h = win::CreateFileA(name.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr,
                                     win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
    if (h != win::INVALID_HANDLE_VALUE) {
      // A holder deletes its lock file before letting it go, so an open that
      // raced with a release may hold a file that no longer has the name.
      char buf[8];
      if (win::GetFinalPathNameByHandleA(h, buf, sizeof buf, 0) != 0) return h;
      win::CloseHandle(h);
      continue;
    }
    if (win::GetLastError() != win::ERROR_SHARING_VIOLATION) break;
    if ((win::GetTickCount() - first) / 1000 >= 40) break;
    win::Sleep(500);
  }
  strm_trace("LOCK ALWAYS BUSY");
  return win::INVALID_HANDLE_VALUE;
}

void strm_release_lock(const std::string& path, win::HANDLE h) {
  if (h == win::INVALID_HANDLE_VALUE) return;
  // Deleted while still held: a waiter that opens it now sees it gone.
  win::DeleteFileA(strm_lock_name(path).c_str());
  win::CloseHandle(h);
}

bool strm_read_file(const std::string& path, size_t max_bytes, std::string* out) {
  out->clear();
  win::HANDLE h =
      win::CreateFileA(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                       win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return false;
  char buf[65536];
  bool ok = true;
  for (;;) {
    win::DWORD got = 0;
    if (!win::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (out->size() + got > max_bytes) {
      ok = false;
      break;
    }
    out->append(buf, got);
  }
  win::CloseHandle(h);
  return ok;
}

bool strm_write_all(win::HANDLE h, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    win::DWORD part = size > 1u << 20 ? 1u << 20 : static_cast<win::DWORD>(size);
    win::DWORD put = 0;
    if (!win::WriteFile(h, p, part, &put, nullptr) || put != part) return false;
    p += part;
    size -= part;
  }
  return true;
}

namespace {

std::string stamp() {
  win::SYSTEMTIME t;
  win::GetLocalTime(&t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%02u %02u:%02u:%02u", t.wMonth, t.wDay, t.wYear % 100u, t.wHour,
                t.wMinute, t.wSecond);
  return buf;
}

bool append_line(const std::string& path, const std::string& line) {
  win::HANDLE h =
      win::CreateFileA(path.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                       nullptr, win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return false;
  win::SetFilePointer(h, 0, nullptr, win::FILE_END);
  bool ok = strm_write_all(h, line.data(), line.size());
  win::CloseHandle(h);
  return ok;
}

struct Trace {
  bool on = false;
  std::string file;
  std::string tag;
  win::DWORD tick = 0;
};

Trace& trace() {
  static Trace t;
  return t;
}

void trace_entry(const std::string& body) {
  Trace& t = trace();
  if (!t.on) return;
  char head[160];
  std::snprintf(head, sizeof head, "%s (%s ID=%ld)", stamp().c_str(), t.tag.c_str(),
                static_cast<long>(static_cast<int32_t>(t.tick)));
  std::string h = head;
  append_line(t.file, h + body);
}

}  // namespace

void strm_log_error(int code, const std::string& prog_folder) {
  const std::string path = prog_folder + "errorlog.txt";
  win::HANDLE lock = strm_acquire_lock(path);
  if (lock == win::INVALID_HANDLE_VALUE) return;
  char line[96];
  std::snprintf(line, sizeof line, "%s Internal Error %d\n", stamp().c_str(), code);
  append_line(path, line);
  strm_release_lock(path, lock);
}

void strm_trace_begin(const std::string& prog_folder, const char* tag) {
  Trace& t = trace();
  t = Trace{};
  win::HANDLE h = win::CreateFileA((prog_folder + "cgitrace.on").c_str(), win::GENERIC_READ,
                                   win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::OPEN_EXISTING,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return;
  win::CloseHandle(h);
  t.on = true;
  t.file = prog_folder + "trace.txt";
  t.tag = tag;
  t.tick = win::GetTickCount();
  append_line(t.file, std::string("====================Tracing begun of ") + tag + "\n");
  trace_entry("\n");
}

void strm_trace(const char* message) {
  trace_entry(std::string(message) + "\n");
}

void strm_trace_text(const char* name, const std::string& value) {
  trace_entry(std::string("\t") + name + " = '" + (value.empty() ? std::string("NULL") : value) + "'\n");
}

void strm_trace_num(const char* name, long value) {
  trace_entry(std::string("\t") + name + " = " + std::to_string(value) + "\n");
}

void strm_trace_end() {
  Trace& t = trace();
  if (t.on) append_line(t.file, "TRACING FINISHED\n");
  t.on = false;
}

}  // namespace strm
