// Path parsing shared by the kernel's file sources.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "kernel/kernel_internal.h"

namespace win {

// An absolute Windows path: a drive letter (upper case) or a UNC server and
// share, and the name components after it ("." and ".." applied).
struct WinPath {
  bool unc = false;
  char drive = 0;
  std::string server, share;
  std::vector<std::string> parts;
  bool trailing_sep = false;
};

// Makes a path text absolute against the current folder. With pattern_last
// the last component may hold '*' and '?' and is kept exactly as given.
// False with the last error set.
bool parse_windows_path(const char* text, WinPath* out, bool pattern_last);
// The text of the root and the first `count` components.
std::string format_windows_path(const WinPath& p, size_t count);
// The host folder of the path's root; "" with the last error when none.
std::string root_host(const WinPath& p);
// The host path of the root and the first `count` components, each matched
// against the disk.
std::string resolve_parts(const std::string& root, const std::vector<std::string>& parts, size_t count);
// Resolves everything but the last component (which may be a pattern) and
// hands that back unconverted; an empty last name means the root itself.
bool resolve_parent(const char* winpath, std::string* host_folder, std::string* last_name);
// What resolving a path learnt of its last component, so that the caller
// need not stat it again: found as spelled (with its lstat), known to be
// absent, or unknown (found under another spelling, or no component); and
// whether the folder holding it was found as spelled and is a folder, not a
// link.
struct LastPart {
  enum State { kUnknown, kFound, kAbsent } state = kUnknown;
  struct stat st {};
  bool parent_is_folder = false;
};
// host_path, with what was learnt of the last component.
std::string host_path_with_last(const char* winpath, LastPart* last);
// resolve_parent and then host_path of the same path, the folder matched
// against the disk once. When host_path would fail, `host` is empty with the
// last error set; false is resolve_parent's failure.
bool resolve_parent_and_host(const char* winpath, std::string* host_folder, std::string* last_name,
                             std::string* host, LastPart* last);
bool current_windows_folder(std::string* out);
UINT drive_type_of(const WinPath& p);
bool make_folders(const std::string& host_folder, unsigned mode);
// Makes the Windows folder (and the system folder) when the file is about to
// be created directly in one of them.
void ensure_special_folder_for(const std::string& host_file);

}  // namespace win
