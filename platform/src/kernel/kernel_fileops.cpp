// Operations on files and folders by name: delete, move, copy, folders,
// attributes, temporary names, volumes and the library-file test.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kernel/kernel_disk_cache.h"
#include "kernel/kernel_file.h"
#include "kernel/kernel_path.h"

// renameat2's flag, spelled here since older C libraries lack the name.
constexpr unsigned RENAME_NOREPLACE_FLAG = 1;

namespace win {

namespace {

// Gives the last component of a host path in code page 1252, which is the form attributes_of
// takes. A path with no slash is used whole, and "/a/b.txt" gives "b.txt".
std::string leaf_cp1252(const std::string& host) {
  size_t slash = host.rfind('/');
  return utf8_to_cp1252(slash == std::string::npos ? host : host.substr(slash + 1));
}

// The lstat after a failed stat catches a link whose target is gone: the link itself is then
// described instead of an error being reported. When both fail, the last error comes from the
// lstat.
bool stat_or_error(const std::string& host, struct stat* st) {
  if (::stat(host.c_str(), st) == 0 || ::lstat(host.c_str(), st) == 0) return true;
  set_error_from_errno(errno, &host);
  return false;
}

// A file counts as read-only when its owner has no write bit, so mode 0444 is and 0644 is not. A
// folder never counts, whatever its mode.
bool read_only(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// Copies a file's bytes through the handle calls, so that the write-fault
// hooks see the writes; then its read-only mark and last-write time.
bool copy_contents(LPCSTR from, LPCSTR to, bool fail_if_exists) {
  HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out =
      CreateFileA(to, GENERIC_WRITE, 0, nullptr, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    // The error is kept across CloseHandle, which may set one of its own; the caller has to see
    // why the destination could not be opened.
    DWORD e = GetLastError();
    CloseHandle(in);
    SetLastError(e);
    return false;
  }
  static constexpr DWORD kChunk = 65536;
  std::string buf(kChunk, '\0');
  bool ok = true;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in, buf.data(), kChunk, &got, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes is the end of the file, so an empty source gives an empty
    // destination and still succeeds.
    if (got == 0) break;
    // A write that took fewer bytes than were read fails the copy, even if the call itself
    // reported success.
    if (!WriteFile(out, buf.data(), got, &put, nullptr) || put != got) {
      ok = false;
      break;
    }
  }
  DWORD e = GetLastError();
  FILETIME t{};
  // The time is set only after the last byte is written, since each write would move it on again.
  // A failure to set it fails the whole copy.
  if (ok) GetFileTime(in, nullptr, nullptr, &t);
  if (ok) ok = SetFileTime(out, nullptr, nullptr, &t) != 0;
  if (!ok) e = GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  if (!ok) {
    SetLastError(e);
    return false;
  }
  // The read-only mark goes on last, by name, when the data is written and both handles are
  // closed. Failing to read or set it does not fail the copy.
  DWORD a = GetFileAttributesA(from);
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(to, FILE_ATTRIBUTE_READONLY);
  return true;
}

}  // namespace

bool flush_folder_of(const std::string& host) {
  size_t slash = host.rfind('/');
  // The three cases are "/a" with parent "/", "a" with parent ".", and "/x/y" with parent "/x".
  // Without the first, a name in the root would give an empty path.
  std::string parent = slash == 0 ? "/" : slash == std::string::npos ? "." : host.substr(0, slash);
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    set_error_from_errno(errno, &parent);
    return false;
  }
  // On Linux an fsync of a file does not promise that its name is on disk too; the folder needs
  // its own. The disk cache is told only once this has succeeded.
  bool ok = ::fsync(fd) == 0;
  if (ok) {
    disk_cache::note_folder_flushed(parent);
  } else {
    set_error_from_errno(errno, &parent);
  }
  ::close(fd);
  return ok;
}

// Works on the name itself and not on what a link leads to: lstat and unlink both leave a link's
// target alone.
BOOL DeleteFileA(LPCSTR name) {
  LastPart last;
  std::string host = host_path_with_last(name, &last);
  if (host.empty()) return FALSE;
  struct stat st;
  if (last.state == LastPart::kFound) {
    st = last.st;  // the lstat made while resolving the name
  } else if (last.state == LastPart::kAbsent && last.parent_is_folder) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // its folder is there, the name not
    return FALSE;
  } else if (::lstat(host.c_str(), &st) != 0) {
    set_error_from_errno(errno, &host);
    return FALSE;
  }
  // A host unlink needs write permission on the folder, not on the file, so the Windows refusal to
  // delete a read-only file has to be made here. Only regular files are tested for it.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && read_only(st))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (power_cut_refuses()) return FALSE;
  // The change is noted before the unlink and dropped again if the unlink fails, so the note and
  // the disk agree on both ways out. MoveFileExA follows the same order.
  disk_cache::note_unlink(host);
  if (::unlink(host.c_str()) != 0) {
    disk_cache::drop_last_folder_change();
    set_error_from_errno(errno, &host);
    return FALSE;
  }
  return TRUE;
}

// Resolves both names, settles what an existing destination means, then renames. If the two names
// lie on different file systems, a regular file may be copied and its source deleted instead.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  // Each name is matched against the disk once; the stat of its last
  // component made on the way is used again rather than made twice.
  LastPart src_last;
  std::string src = host_path_with_last(from, &src_last);
  if (src.empty()) return FALSE;
  struct stat sst;
  if (src_last.state == LastPart::kFound) {
    sst = src_last.st;
  } else if (src_last.state == LastPart::kAbsent && src_last.parent_is_folder) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // its folder is there, the name not
    return FALSE;
  } else if (::lstat(src.c_str(), &sst) != 0) {
    set_error_from_errno(errno, &src);
    return FALSE;
  }
  std::string folder, last, dst;
  LastPart dst_last;
  if (!resolve_parent_and_host(to, &folder, &last, &dst, &dst_last) || last.empty()) {
    // An empty last component, such as a path that names only a root, leaves nothing to call the
    // destination. Any other failure keeps the error set while resolving.
    if (last.empty()) SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (dst.empty()) return FALSE;
  struct stat dst_st;
  bool dst_exists = false;
  // A destination known to be absent skips the lstat and keeps dst_exists false; only the unknown
  // state costs another look at the disk.
  if (dst_last.state == LastPart::kFound) {
    dst_st = dst_last.st;
    dst_exists = true;
  } else if (dst_last.state == LastPart::kUnknown) {
    dst_exists = ::lstat(dst.c_str(), &dst_st) == 0;
  }
  bool same_file = false;
  if (dst_exists && dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
    // The same file under another spelling: a change of letter case.
    dst = folder == "/" ? "/" + cp1252_to_utf8(last) : folder + "/" + cp1252_to_utf8(last);
    // The resolved path carries the spelling already on disk, so dst was rebuilt from the name as
    // the caller typed it. Renaming "readme.txt" to "README.TXT" would otherwise change nothing.
    // Clearing dst_exists records that no other file is being replaced.
    dst_exists = false;
    same_file = true;
  } else if (dst_exists) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // Even with MOVEFILE_REPLACE_EXISTING a folder or a read-only file is not replaced. The host
    // rename would overwrite a read-only file without complaint.
    if (S_ISDIR(dst_st.st_mode) || read_only(dst_st)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  if (power_cut_refuses()) return FALSE;
  disk_cache::note_rename(src, dst);
  // Without MOVEFILE_REPLACE_EXISTING the check above can be overtaken by a
  // file made meanwhile: the kernel's no-replace rename decides for good.
  // A file moved onto its own name replaces nothing (and the no-replace
  // form would refuse it).
  const bool keep_existing = !(flags & MOVEFILE_REPLACE_EXISTING) && !dst_exists && !same_file;
  int moved = 0;
  if (keep_existing) {
    moved = static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE_FLAG));
    // A file system without the no-replace form: the plain rename after the check.
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) moved = ::rename(src.c_str(), dst.c_str());
  } else {
    // Used when replacing is allowed or when only the spelling changes; rename puts the new name
    // in place in one step, over any file already there.
    moved = ::rename(src.c_str(), dst.c_str());
  }
  if (moved != 0) {
    disk_cache::drop_last_folder_change();
    // A file that appeared after the check gives the same error as one the check found, so callers
    // see one answer for both.
    if (keep_existing && errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // EXDEV means the two names are on different file systems, where rename cannot work. Folders
    // and links are not copied, and without MOVEFILE_COPY_ALLOWED the error goes to the caller.
    if (errno == EXDEV && S_ISREG(sst.st_mode) && (flags & MOVEFILE_COPY_ALLOWED)) {
      if (!copy_contents(from, to, false)) return FALSE;
      // The source is deleted only after the copy has fully succeeded. If this step fails, both
      // files exist and the call reports failure.
      if (::unlink(src.c_str()) != 0) {
        set_error_from_errno(errno, &src);
        return FALSE;
      }
      return TRUE;
    }
    set_error_from_errno(errno, &dst);
    return FALSE;
  }
  if ((flags & MOVEFILE_WRITE_THROUGH) && !flush_folder_of(dst)) return FALSE;
  return TRUE;
}

// Without MOVEFILE_REPLACE_EXISTING, an existing destination makes this fail with
// ERROR_ALREADY_EXISTS.
BOOL MoveFileA(LPCSTR from, LPCSTR to) {
  return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists) {
  std::string src = host_path(from);
  std::string dst = host_path(to);
  if (src.empty() || dst.empty()) return FALSE;
  struct stat a, b;
  // Device and inode are compared instead of the names, so other spellings and links to the same
  // file are caught too. Opening the destination with CREATE_ALWAYS could otherwise empty the
  // source before it was read.
  if (::stat(src.c_str(), &a) == 0 && ::stat(dst.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    SetLastError(ERROR_SHARING_VIOLATION);  // copying a file onto itself
    return FALSE;
  }
  // A folder is refused here, but a source that does not exist passes on and gets its error from
  // the open in copy_contents.
  if (::stat(src.c_str(), &a) == 0 && S_ISDIR(a.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return copy_contents(from, to, fail_if_exists != 0) ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES* /*security*/) {
  std::string host = host_path(name);
  if (host.empty()) return FALSE;
  struct stat st;
  // lstat makes any existing entry count as taken: a file, a folder, or a link whose target is
  // gone.
  if (::lstat(host.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (power_cut_refuses()) return FALSE;
  ensure_special_folder_for(host);
  // The mode 0777 is cut down by the process's umask, so 022 gives 0755.
  if (::mkdir(host.c_str(), 0777) != 0) {
    set_error_from_errno(errno, &host, ErrnoOp::MakeFolder);
    return FALSE;
  }
  return TRUE;
}

// The link stores the host path that the target resolves to, not the text given. The target is not
// looked up here, so it need not exist yet.
BOOL CreateSymbolicLinkA(LPCSTR link, LPCSTR target, DWORD /*flags*/) {
  std::string at = host_path(link);
  std::string to = host_path(target);
  if (at.empty() || to.empty()) return FALSE;
  struct stat st;
  if (::lstat(at.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (power_cut_refuses()) return FALSE;
  if (::symlink(to.c_str(), at.c_str()) != 0) {
    set_error_from_errno(errno, &at);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR name) {
  std::string host = host_path(name);
  if (host.empty()) return FALSE;
  if (power_cut_refuses()) return FALSE;
  // rmdir removes only an empty folder and does not follow a link, so no contents can be lost
  // here.
  if (::rmdir(host.c_str()) != 0) {
    set_error_from_errno(errno, &host, ErrnoOp::RemoveFolder);
    return FALSE;
  }
  return TRUE;
}

// Judges the last component alone, without its extension, trailing spaces or letter case.
// "C:\tmp\com1.txt" gives "COM1" and is reserved; "COM0" and "COM10" are not.
BOOL IsReservedDeviceNameA(LPCSTR name) {
  if (!name) return FALSE;
  const char* leaf = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
  std::string base;
  for (const char* p = leaf; *p && *p != '.'; ++p)
    base += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return TRUE;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
                 base[3] >= '1' && base[3] <= '9'
             ? TRUE
             : FALSE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  // Device names are answered before any path is resolved, so they never reach the disk. A null
  // name is not one and goes on to the resolving.
  if (IsReservedDeviceNameA(name)) return FILE_ATTRIBUTE_DEVICE;
  LastPart last;
  std::string host = host_path_with_last(name, &last);
  if (host.empty()) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (last.state == LastPart::kFound && !S_ISLNK(last.st.st_mode)) {
    st = last.st;  // the lstat made while resolving the name; a link is followed below
  } else if (last.state == LastPart::kAbsent && last.parent_is_folder) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // its folder is there, the name not
    return INVALID_FILE_ATTRIBUTES;
  } else if (!stat_or_error(host, &st)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributes_of(st, leaf_cp1252(host));
}

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  std::string host = host_path(name);
  if (host.empty()) return FALSE;
  struct stat st;
  if (!stat_or_error(host, &st)) return FALSE;
  // Folders accept the call and stay unchanged. For files only the read-only attribute has any
  // effect; the others are ignored.
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  // Marking read-only clears every write bit, and unmarking gives back only the owner's: 0644
  // becomes 0444 and then 0644 again, but 0664 also comes back as 0644.
  mode_t want = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
  if (want == mode) return TRUE;
  if (power_cut_refuses()) return FALSE;
  if (::chmod(host.c_str(), want) != 0) {
    set_error_from_errno(errno, &host);
    return FALSE;
  }
  return TRUE;
}

// Builds names as path, up to three prefix characters, hex number and ".TMP": "C:\tmp", "abcd" and
// 0x1A2B give "C:\tmp\abc1A2B.TMP". The buffer's size is not passed, so it must hold MAX_PATH
// bytes.
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buffer) {
  if (!path || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base = path;
  if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += '\\';
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  auto name_for = [&](UINT n) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return base + pre + hex + ".TMP";
  };
  // With a number given by the caller, the name is only put together: no file is made, and neither
  // the folder nor the name is checked.
  if (unique != 0) {
    std::string name = name_for(unique);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  DWORD a = GetFileAttributesA(path);
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // Setting the low bit keeps the start in 1 to 0xFFFF, since 0 is the failure result.
  UINT start = (GetTickCount() & 0xFFFF) | 1;
  for (UINT i = 0; i < 0xFFFF; ++i) {
    // Steps through 1 to 0xFFFF once each and wraps past 0: from a start of 0xFFFF, i = 0 gives
    // 0xFFFF and i = 1 gives 1.
    UINT n = ((start + i - 1) % 0xFFFF) + 1;
    std::string name = name_for(n);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    // CREATE_NEW tests and claims the name in one step, so two callers cannot get the same one.
    // The empty file is left behind to hold it.
    HANDLE h =
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      std::memcpy(buffer, name.c_str(), name.size() + 1);
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    // Only a name already taken is worth another number; any other error would meet the next names
    // too, so it goes straight to the caller.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

namespace {

// Short and long names are the same here, so the path is returned as given once it is known to
// exist. The result is the length without the NUL when copied, or the size needed with it: 10
// characters need 11.
DWORD same_path(LPCSTR name, LPSTR buffer, DWORD size) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) return 0;
  size_t n = std::strlen(name);
  if (!buffer || size <= n) return static_cast<DWORD>(n + 1);
  // memmove, because a caller may pass the same buffer for the name and the result.
  std::memmove(buffer, name, n + 1);
  return static_cast<DWORD>(n);
}

// The host folder of a root text (the current drive for null).
bool volume_host(LPCSTR root, std::string* host) {
  *host = host_path(root && *root ? root : "\\");
  return !host->empty();
}

bool volume_stats(LPCSTR root, struct statvfs* vs) {
  std::string host;
  if (!volume_host(root, &host)) return false;
  if (::statvfs(host.c_str(), vs) != 0) {
    set_error_from_errno(errno, &host);
    return false;
  }
  return true;
}

// Holds a count too large for 32 bits at the maximum; plain truncation could make a huge volume
// look almost full.
DWORD clamp32(uint64_t v) {
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(v);
}

}  // namespace

DWORD GetShortPathNameA(LPCSTR name, LPSTR buffer, DWORD size) {
  return same_path(name, buffer, size);
}
DWORD GetLongPathNameA(LPCSTR name, LPSTR buffer, DWORD size) {
  return same_path(name, buffer, size);
}

BOOL GetDiskFreeSpaceA(LPCSTR root, DWORD* sectors_per_cluster, DWORD* bytes_per_sector, DWORD* free_clusters,
                       DWORD* total_clusters) {
  struct statvfs vs;
  if (!volume_stats(root, &vs)) return FALSE;
  // statvfs counts its blocks in f_frsize units; f_bsize stands in only when that is zero.
  uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  // Sectors are reported as 512 bytes. A unit of 4096 gives 8 sectors per cluster; one below 512
  // gives 1.
  uint64_t spc = unit >= 512 ? unit / 512 : 1;
  uint64_t cluster = spc * 512;
  if (sectors_per_cluster) *sectors_per_cluster = static_cast<DWORD>(spc);
  if (bytes_per_sector) *bytes_per_sector = 512;
  // Blocks are turned into clusters by way of bytes: 1000 blocks of 256 bytes make 500 clusters of
  // 512. Multiplying in 64 bits comes first, so no fraction is lost early.
  if (free_clusters) *free_clusters = clamp32(static_cast<uint64_t>(vs.f_bavail) * unit / cluster);
  if (total_clusters) *total_clusters = clamp32(static_cast<uint64_t>(vs.f_blocks) * unit / cluster);
  return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR folder, ULARGE_INTEGER* free_to_caller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* total_free) {
  struct statvfs vs;
  if (!volume_stats(folder, &vs)) return FALSE;
  uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  // f_bavail leaves out the blocks reserved for privileged users, while f_bfree below includes
  // them, so the caller's figure can be the smaller one.
  if (free_to_caller) free_to_caller->QuadPart = static_cast<uint64_t>(vs.f_bavail) * unit;
  if (total) total->QuadPart = static_cast<uint64_t>(vs.f_blocks) * unit;
  if (total_free) total_free->QuadPart = static_cast<uint64_t>(vs.f_bfree) * unit;
  return TRUE;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volume_name, DWORD volume_name_size, DWORD* serial,
                           DWORD* max_component_length, DWORD* fs_flags, LPSTR fs_name, DWORD fs_name_size) {
  struct statvfs vs;
  if (!volume_stats(root, &vs)) return FALSE;
  // The volume label is reported as empty. Each output is optional and is skipped when its pointer
  // is null.
  if (volume_name && volume_name_size) volume_name[0] = '\0';
  if (serial) *serial = static_cast<DWORD>(vs.f_fsid & 0xFFFFFFFF);
  if (max_component_length) *max_component_length = static_cast<DWORD>(vs.f_namemax ? vs.f_namemax : 255);
  if (fs_flags) *fs_flags = FILE_CASE_PRESERVED_NAMES;
  if (fs_name && fs_name_size) copy_out("HOSTFS", fs_name, fs_name_size);
  return TRUE;
}

bool loadable_host_file(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    set_error_from_errno(errno, &host);
    return false;
  }
  // Twenty bytes are enough: the 16 identification bytes, then the file type at offset 16 and the
  // machine at 18.
  unsigned char h[EI_NIDENT + 4] = {};
  ssize_t n = ::read(fd, h, sizeof h);
  ::close(fd);
#if defined(__x86_64__)
  constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
  constexpr unsigned kMachine = EM_386;
#else
  constexpr unsigned kMachine = EM_NONE;
#endif
  // A library can be loaded only into a process of the same word size, so the wanted class follows
  // from the size of a pointer in this build.
  constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  // A file shorter than 20 bytes fails on the count before its contents matter. The two-byte
  // fields are put together low byte first, which matches the byte order required just before
  // them.
  bool ok = n == static_cast<ssize_t>(sizeof h) && std::memcmp(h, ELFMAG, SELFMAG) == 0 &&
            h[EI_CLASS] == kClass && h[EI_DATA] == ELFDATA2LSB && (h[16] | (h[17] << 8)) == ET_DYN &&
            (h[18] | (h[19] << 8)) == kMachine;
  if (!ok) SetLastError(ERROR_BAD_EXE_FORMAT);
  return ok;
}

BOOL IsLoadableLibraryFile(LPCSTR name) {
  std::string host = host_path(name);
  if (host.empty()) return FALSE;
  return loadable_host_file(host) ? TRUE : FALSE;
}

}  // namespace win
