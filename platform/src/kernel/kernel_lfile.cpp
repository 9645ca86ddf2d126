// The older file calls: OpenFile with its search along the standard folders,
// and the _l functions on HFILE values.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/kernel_path.h"

namespace win {

namespace {

// The cast through uint32_t carries the 32 bits of the HFILE over unchanged, with no sign
// extension.
HANDLE to_handle(HFILE f) {
  return HANDLE(static_cast<uint32_t>(f));
}
HFILE to_hfile(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : static_cast<HFILE>(h.v);
}

bool is_file(const std::string& winpath) {
  DWORD a = GetFileAttributesA(winpath.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Cuts at the last backslash and drops it: "C:\APP\X.EXE" gives "C:\APP" and "C:\X.EXE" gives
// "C:", to which with_name adds the backslash again. Without a backslash the result is empty, and
// with_name then yields no candidate.
std::string folder_of(const std::string& winpath) {
  size_t slash = winpath.rfind('\\');
  return slash == std::string::npos ? std::string() : winpath.substr(0, slash);
}

std::string with_name(std::string folder, const char* name) {
  if (folder.empty()) return std::string();
  if (folder.back() != '\\') folder += '\\';
  return folder + name;
}

// The folders OpenFile searches for a bare name, in order.
std::vector<std::string> search_folders() {
  std::vector<std::string> out;
  char buf[1024];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  // A length that fills the buffer may mean a cut path, so the program's folder is then left out.
  if (n > 0 && n < sizeof buf) out.push_back(folder_of(buf));
  std::string cwd;
  if (current_windows_folder(&cwd)) out.push_back(cwd);
  std::string win;
  if (windows_path(system_folder_host(), &win)) out.push_back(win);
  if (windows_path(windows_folder_host(), &win)) out.push_back(win);
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    size_t i = 0;
    // PATH is the host's, split at colons. Empty and relative entries are skipped, as are folders
    // no drive maps: "/usr/bin::lib" offers only "/usr/bin". The last piece sets i to size + 1,
    // which ends the loop.
    while (i <= p.size()) {
      size_t j = p.find(':', i);
      if (j == std::string::npos) j = p.size();
      std::string dir = p.substr(i, j - i);
      if (!dir.empty() && dir[0] == '/' && windows_path(dir, &win)) out.push_back(win);
      i = j + 1;
    }
  }
  return out;
}

// A colon counts too, so "C:X.DAT" is not searched for. The empty text passes as bare, hence the
// caller's own test of *name.
bool bare_name(const char* name) {
  return std::strpbrk(name, "\\/:") == nullptr;
}

}  // namespace

HFILE OpenFile(LPCSTR name, OFSTRUCT* info, UINT style) {
  if (!name || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HFILE_ERROR;
  }
  std::memset(info, 0, sizeof *info);
  info->cBytes = sizeof *info;
  // Takes the code from the last error, so that must be set before this is called.
  auto fail = [&]() {
    info->nErrCode = static_cast<WORD>(GetLastError());
    return HFILE_ERROR;
  };
  // The names to look for: as given and, for a library name "NAME.DLL", the
  // host library "NAME.so".
  std::vector<std::string> names{name};
  size_t len = std::strlen(name);
  // "SOUND.DLL" also allows "SOUND.so"; creating, parsing and deleting keep to the name as given.
  if (!(style & (OF_CREATE | OF_PARSE | OF_DELETE)) && len > 4 && equal_nocase(name + len - 4, ".dll")) {
    names.push_back(std::string(name, len - 4) + ".so");
  }
  std::string found;
  if (bare_name(name) && *name && !(style & (OF_CREATE | OF_PARSE))) {
    // Folders come before names: a "NAME.so" in an earlier folder wins over a "NAME.DLL" in a
    // later one.
    for (const std::string& folder : search_folders()) {
      for (const std::string& n : names) {
        std::string candidate = with_name(folder, n.c_str());
        if (!candidate.empty() && is_file(candidate)) {
          found = candidate;
          break;
        }
      }
      if (!found.empty()) break;
    }
    if (found.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return fail();
    }
  } else {
    found = name;
    // With a folder or drive given, the ".so" is taken only when the name itself is no file.
    if (names.size() > 1 && !is_file(found) && is_file(names[1])) found = names[1];
  }
  std::string full;
  if (!full_windows_path(found.c_str(), &full)) return fail();
  // Only the caller's copy is cut to fit; the calls below use the whole path.
  copy_out(full, info->szPathName, OFS_MAXPATHNAME);
  WinPath p;
  if (parse_windows_path(full.c_str(), &p, false)) info->fFixedDisk = drive_type_of(p) == DRIVE_FIXED ? 1 : 0;
  // OF_PARSE wins over OF_DELETE, and that over OF_EXIST. The 0 or 1 returned by these means
  // success and is no handle to close.
  if (style & OF_PARSE) return 0;
  if (style & OF_DELETE) return DeleteFileA(full.c_str()) ? 1 : fail();
  if (style & OF_EXIST && !(style & OF_CREATE)) {
    if (is_file(full)) return 1;
    // A folder of that name fails is_file although its attributes were read, so there may be no
    // error to report yet.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILE_NOT_FOUND);
    return fail();
  }
  DWORD access = (style & 3) == OF_WRITE       ? GENERIC_WRITE
                 : (style & 3) == OF_READWRITE ? GENERIC_READ | GENERIC_WRITE
                                               : GENERIC_READ;
  if (style & OF_CREATE) access = GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFileA(full.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         (style & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail();
  // Reached only along with OF_CREATE: the file has been made or emptied, and stays closed.
  if (style & OF_EXIST) {
    CloseHandle(h);
    return 1;
  }
  return to_hfile(h);
}

HFILE _lopen(LPCSTR name, int mode) {
  DWORD access = (mode & 3) == OF_WRITE       ? GENERIC_WRITE
                 : (mode & 3) == OF_READWRITE ? GENERIC_READ | GENERIC_WRITE
                                              : GENERIC_READ;
  return to_hfile(CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Only the read-only bit of the attributes is honoured.
HFILE _lcreat(LPCSTR name, int attributes) {
  DWORD attr = (attributes & 1) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  return to_hfile(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, attr, nullptr));
}

UINT _lread(HFILE f, void* buffer, UINT count) {
  DWORD got = 0;
  if (!ReadFile(to_handle(f), buffer, count, &got, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return got;
}

UINT _lwrite(HFILE f, const char* buffer, UINT count) {
  // Writing nothing sets the file's end at the current position, as the old call did.
  if (count == 0) return SetEndOfFile(to_handle(f)) ? 0 : static_cast<UINT>(HFILE_ERROR);
  DWORD put = 0;
  if (!WriteFile(to_handle(f), buffer, count, &put, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return put;
}

LONG _llseek(HFILE f, LONG offset, int origin) {
  DWORD r = SetFilePointer(to_handle(f), offset, nullptr, static_cast<DWORD>(origin));
  // INVALID_SET_FILE_POINTER can also be the low half of a real position, so the last error
  // decides.
  if (r == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return HFILE_ERROR;
  return static_cast<LONG>(r);
}

HFILE _lclose(HFILE f) {
  return CloseHandle(to_handle(f)) ? 0 : HFILE_ERROR;
}

}  // namespace win
