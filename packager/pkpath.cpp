// Path texts and files of the packager.
#include "packager/pkpath.h"

#include <vector>

#include "frame/fspglue.h"
#include "win/kernel.h"

namespace {

// Works out the folder, name, base and absolute form of path texts, and opens, creates, renames,
// measures and deletes the files they name. Opening, creating, deleting and comparing files go
// through a Path, which owns a FilePath for the length of one call, while renames and attribute
// checks hand the text straight to Windows. pk_inside_folder compares plain text, so both its
// paths must have been through pk_absolute first.
struct Path {
  FilePath* p = nullptr;
  explicit Path(const std::string& text) {
    if (fsp_new_from_text(text.c_str(), &p) != 0) p = nullptr;
  }
  ~Path() {
    if (p) fsp_free(p);
  }
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;
};

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::string pk_folder_of(const std::string& path) {
  // The colon ends a folder too, so "C:demo.qgm" gives "C:".
  const size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string pk_name_of(const std::string& path) {
  const size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string pk_base_of(const std::string& path) {
  std::string name = pk_name_of(path);
  // Searched in the bare name, so a dot in a folder's name cuts nothing; "a.b.c" gives "a.b".
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string pk_lower(std::string text) {
  // ASCII letters alone are folded: names that differ in the case of an accented letter stay
  // different.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool pk_same_name(const std::string& a, const std::string& b) {
  return pk_lower(pk_name_of(a)) == pk_lower(pk_name_of(b));
}

std::string pk_absolute(const std::string& path, const std::string& base) {
  std::string full = path;
  const bool rooted = (path.size() >= 2 && path[1] == ':') || (!path.empty() && is_separator(path[0]));
  if (!rooted) full = base + (base.empty() || is_separator(base.back()) ? "" : "\\") + path;
  // Keep the root ("C:\" or "\\server\share\"), then fold "." and "..".
  size_t root = 0;
  if (full.size() >= 3 && full[1] == ':' && is_separator(full[2])) {
    root = 3;
  } else if (full.size() >= 2 && full[1] == ':') {
    root = 2;
  } else if (full.size() >= 2 && is_separator(full[0]) && is_separator(full[1])) {
    // "\\server\share\": the server and share names stay as they are.
    size_t end = 2;
    // For "\\srv\share\a" the first pass ends at 6 and the second at 12, so the root is
    // "\\srv\share\" and ".." cannot climb past the share.
    for (int names = 0; names < 2 && end < full.size(); ++names) {
      while (end < full.size() && !is_separator(full[end])) ++end;
      if (end < full.size()) ++end;
    }
    root = end;
  } else if (!full.empty() && is_separator(full[0])) {
    root = 1;  // rooted on the current drive
  }
  std::vector<std::string> parts;
  std::string part;
  // The extra step at i == size closes a last part that has no separator after it.
  for (size_t i = root; i <= full.size(); ++i) {
    if (i == full.size() || is_separator(full[i])) {
      if (part == "..") {
        // At the root there is nothing to take away: "C:\..\a" gives "C:\a".
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += full[i];
    }
  }
  std::string out = full.substr(0, root);
  for (size_t i = 0; i < root; ++i)
    if (out[i] == '/') out[i] = '\\';
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  return out;
}

bool pk_inside_folder(const std::string& path, const std::string& folder) {
  std::string f = pk_lower(folder);
  // The closing backslash keeps "c:\demo2\x" out of "c:\demo". An empty folder matches every path.
  if (!f.empty() && f.back() != '\\') f += '\\';
  return pk_lower(path).compare(0, f.size(), f) == 0;
}

FsFile pk_open_file(const std::string& path, int mode) {
  Path p(path);
  if (!p.p) return {};
  return fs_open_file(p.p, mode);
}

FsFile pk_create_file(const std::string& path) {
  Path p(path);
  if (!p.p || fs_create_new_file(p.p) != 0) return {};
  return fs_open_file(p.p, FS_MODE_READ_WRITE);
}

int pk_replace_file(const std::string& from, const std::string& to) {
  // One rename each, without waiting for the disk: a job renames thousands
  // of segments, and the map (renamed last) is what makes them count.
  if (win::MoveFileExA(from.c_str(), to.c_str(), win::MOVEFILE_REPLACE_EXISTING)) return 0;
  const win::DWORD error = win::GetLastError();
  // 0 means success to the caller, so a failure without an error code becomes 1.
  return error ? static_cast<int>(error) : 1;
}

void pk_delete_file(const std::string& path) {
  Path p(path);
  if (p.p && fs_file_exists(p.p)) fs_delete_file(p.p);
}

bool pk_is_regular_file(const std::string& path) {
  const win::DWORD attributes = win::GetFileAttributesA(path.c_str());
  return attributes != win::INVALID_FILE_ATTRIBUTES && !(attributes & win::FILE_ATTRIBUTE_DIRECTORY);
}

int64_t pk_file_size(const std::string& path) {
  FsFile f = pk_open_file(path, FS_MODE_READ);
  if (!f.handle && !f.tag) return -1;
  const int32_t n = fs_get_length(f);
  fs_close_file(f);
  return n;
}

bool pk_same_file(const std::string& a, const std::string& b) {
  Path pa(a), pb(b);
  return pa.p && pb.p && fs_file_exists(pa.p) && fs_file_exists(pb.p) && fs_same_file(pa.p, pb.p);
}

std::string pk_free_temp_name(const std::string& path) {
  for (unsigned i = 0; i < 1000; ++i) {
    std::string name = path + "~";
    if (i) name += std::to_string(i);
    // Both tests are needed: a name that cannot be looked at, say for lack of access, may still be
    // taken. The error code must be read before another Windows call changes it.
    if (win::GetFileAttributesA(name.c_str()) == win::INVALID_FILE_ATTRIBUTES &&
        win::GetLastError() == win::ERROR_FILE_NOT_FOUND)
      return name;
  }
  return path + "~";
}
