// The thread's last error, the error mode and the one translation of host
// errno values into Windows error numbers.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "kernel/kernel_internal.h"

namespace win {

namespace {

thread_local DWORD t_last_error = ERROR_SUCCESS;
std::atomic<UINT> g_error_mode{0};

// Looks only at the parent of `host`: "/a/b" checks "/a", "/a" checks "/", and a name without a
// slash counts as having its folder. stat follows links, so a link to a folder passes.
bool folder_exists(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return true;
  std::string parent = slash == 0 ? std::string("/") : host.substr(0, slash);
  struct stat st;
  return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

DWORD GetLastError() {
  return t_last_error;
}
void SetLastError(DWORD code) {
  t_last_error = code;
}

// One mode for all threads; the exchange hands back the mode it replaced in a single step, so two
// callers at once cannot both get the same old one.
UINT SetErrorMode(UINT mode) {
  return g_error_mode.exchange(mode);
}

// `err` comes by value, so the stat made for ENOENT may change errno without harm.
DWORD error_from_errno(int err, const std::string* host, ErrnoOp op) {
  // Meanings that hold for one operation go first; a break falls to the general table. EEXIST
  // gives ERROR_FILE_EXISTS for CreateNew, but ERROR_ALREADY_EXISTS for the others.
  switch (op) {
    case ErrnoOp::Read:
      if (err == EIO) return ERROR_READ_FAULT;
      break;
    case ErrnoOp::Write:
      if (err == EIO) return ERROR_WRITE_FAULT;
      break;
    case ErrnoOp::CreateNew:
      if (err == EEXIST) return ERROR_FILE_EXISTS;
      break;
    case ErrnoOp::MakeFolder:
      if (err == ENOENT) return ERROR_PATH_NOT_FOUND;
      break;
    case ErrnoOp::RemoveFolder:
      if (err == ENOTDIR) return ERROR_DIRECTORY;
      break;
    case ErrnoOp::Any:
      break;
  }
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      // ENOENT alone does not tell a missing file from a missing folder; without `host` it counts
      // as the file.
      return host && !folder_exists(*host) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
      return ERROR_BUSY;
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ESPIPE:
      return ERROR_SEEK;
    case EAGAIN:
      return ERROR_LOCK_VIOLATION;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EIO:
      return ERROR_GEN_FAILURE;
    case ENXIO:
    case ENODEV:
      return ERROR_NOT_READY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

void set_error_from_errno(int err, const std::string* host, ErrnoOp op) {
  SetLastError(error_from_errno(err, host, op));
}

// Cuts the text to fit and always ends it with a NUL, which the result does not count: "abcdef"
// with size 4 stores "abc" and returns 3. Size 0 must leave first, or `size - 1` would wrap round.
DWORD copy_out(std::string_view text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  if (n) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

}  // namespace win
