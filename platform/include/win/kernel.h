// Kernel services of the platform layer: movable memory, files and paths,
// profile (INI) files, the clock, libraries, the last error, global atoms and
// system information.
//
// Strings are code page 1252 bytes (the program's character set) and paths
// are Windows path texts; the layer converts them for the host at its edges.
// Drive letters map to host folders: C: is "/" unless the environment variable
// Q5W_DRIVE_C names another folder (likewise Q5W_DRIVE_D ... Q5W_DRIVE_Z),
// read once. "\\server\share\..." maps to $Q5W_UNC_ROOT/server/share/...
// Every name component is matched against the disk exactly first, then without
// regard to case; names not on disk yet are kept as given. Short and long
// names are the same.
//
// The memory, file and module tables are not meant to be used from more than
// one thread at a time (the program has no worker threads), except that the
// last error is per thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

namespace win {

using SIZE_T = size_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using HFILE = int;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
// A procedure of a library; cast it to its real type before calling.
using FARPROC = void (*)();

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
static_assert(sizeof(ULARGE_INTEGER) == 8);

constexpr DWORD MAX_PATH = 260;

// ---------------------------------------------------------------------------
// Last error and error mode

WINAPI_EXPORT DWORD GetLastError();
WINAPI_EXPORT void SetLastError(DWORD code);

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOALIGNMENTFAULTEXCEPT = 0x0004;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// Stores the process's error mode and returns the previous one. No system
// error boxes are ever shown on this platform; the mode is only remembered.
WINAPI_EXPORT UINT SetErrorMode(UINT mode);

// ---------------------------------------------------------------------------
// Movable memory blocks
//
// A block is known by a 32-bit handle (an index and a generation into the
// block table, 0 is null); a freed or stale handle is refused with
// ERROR_INVALID_HANDLE instead of reaching freed memory. GMEM_FIXED blocks
// also get a handle (a handle is never an address); their address is had with
// GlobalLock or GlobalDeref. New bytes are always zero, whether or not
// GMEM_ZEROINIT is given. A block that is locked (or fixed) never moves: a
// resize that cannot stay in place fails unless the resize flags include
// GMEM_MOVEABLE. Blocks keep spare room so that growing one in small steps
// stays in place and costs little.

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_NOT_BANKED = 0x1000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_NOTIFY = 0x4000;
constexpr UINT GMEM_DISCARDED = 0x4000;       // in GlobalFlags
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;  // GlobalFlags of a bad handle
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A request of 0 bytes gives an 8-byte block.
WINAPI_EXPORT HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// With GMEM_MODIFY only the discardable mark (and fixed to movable) changes.
// A size of 0 with GMEM_MOVEABLE discards an unlocked movable block. A
// discarded block given a size gets new (zeroed) data. On failure the block
// keeps its size, address and contents and the result is null.
WINAPI_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags);
// Raises the lock count of a movable block; null for a discarded block.
WINAPI_EXPORT void* GlobalLock(HGLOBAL h);
// TRUE while the block stays locked; FALSE when the count reached 0 (last
// error 0) or was 0 already (ERROR_NOT_LOCKED).
WINAPI_EXPORT BOOL GlobalUnlock(HGLOBAL h);
// The size asked for; 0 for a discarded block or a bad handle.
WINAPI_EXPORT SIZE_T GlobalSize(HGLOBAL h);
// Null when freed (a locked block is freed too); the handle itself on failure.
WINAPI_EXPORT HGLOBAL GlobalFree(HGLOBAL h);
// Lock count in the low byte, GMEM_DISCARDABLE, GMEM_DISCARDED;
// GMEM_INVALID_HANDLE for a bad handle.
WINAPI_EXPORT UINT GlobalFlags(HGLOBAL h);
// The block whose data starts at the address; null when none.
WINAPI_EXPORT HGLOBAL GlobalHandle(const void* address);
WINAPI_EXPORT HGLOBAL GlobalDiscard(HGLOBAL h);
// The block's current address without locking (the master pointer); valid
// until the block is resized, discarded or freed. Null for a discarded block.
WINAPI_EXPORT void* GlobalDeref(HGLOBAL h);

// The layout of a 32-bit program's view: every amount is at most 0xFFFFFFFF.
// dwAvailPageFile and dwAvailVirtual tell the memory still available.
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
};
WINAPI_EXPORT void GlobalMemoryStatus(MEMORYSTATUS* status);

// ---------------------------------------------------------------------------
// Files

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  void* lpSecurityDescriptor;
  BOOL bInheritHandle;
};
// The one security descriptor this layer knows: given as the
// lpSecurityDescriptor of CreateFileA's attributes, a file that the call
// creates can be read and written by its owner only (from the moment it
// exists). Every other descriptor is ignored.
WINAPI_EXPORT void* OwnerOnlySecurityDescriptor();

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];  // always empty: short and long names are one
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
using WIN32_FIND_DATA = WIN32_FIND_DATAA;

// Share mode 0 is enforced between all opens, in this and other processes:
// such an open fails with ERROR_SHARING_VIOLATION while another handle has
// the file open, and holds every other open off until it is closed or its
// process ends. Any other share mode lets all such opens share the file (the
// read and write bits are not told apart). Folders are never held. A
// CREATE_ALWAYS open that is refused leaves the file as it was. A read-only file (no write bits
// for its owner) is refused for writing with ERROR_ACCESS_DENIED. A file
// created directly in the Windows or system folder makes that folder first.
// CREATE_ALWAYS and OPEN_ALWAYS on an existing file set ERROR_ALREADY_EXISTS.
WINAPI_EXPORT HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                                 DWORD disposition, DWORD flags_and_attributes, HANDLE template_file);
// A short write on a full disk fails with ERROR_DISK_FULL; *written tells the
// bytes that did reach the file.
WINAPI_EXPORT BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read, void* overlapped);
WINAPI_EXPORT BOOL WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* written, void* overlapped);
// The low 32 bits of the new position; INVALID_SET_FILE_POINTER on failure
// (ERROR_NEGATIVE_SEEK before the start). With distance_high the distance and
// the result are 64 bits.
WINAPI_EXPORT DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method);
WINAPI_EXPORT DWORD GetFileSize(HANDLE h, DWORD* size_high);
WINAPI_EXPORT BOOL SetEndOfFile(HANDLE h);
WINAPI_EXPORT BOOL FlushFileBuffers(HANDLE h);  // fsync
WINAPI_EXPORT BOOL CloseHandle(HANDLE h);

// The standard input, output and error of the process as file handles:
// binary and unbuffered, every ReadFile and WriteFile goes straight to the
// descriptor. Closing one forgets the handle and leaves the stream open.
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
WINAPI_EXPORT HANDLE GetStdHandle(DWORD which);

// The path that an open file or folder has now, with links resolved, as a
// Windows path text. Fails with ERROR_FILE_NOT_FOUND once the file's last
// name has been deleted. The result is the length without the NUL, or the
// size needed (with the NUL) when the buffer is too small; 0 on failure.
constexpr DWORD FILE_NAME_NORMALIZED = 0x0;
WINAPI_EXPORT DWORD GetFinalPathNameByHandleA(HANDLE h, LPSTR buffer, DWORD size, DWORD flags);

// Processes: a handle to a running program by its id (null with
// ERROR_INVALID_PARAMETER when no such program runs), and whether it still
// runs (STILL_ACTIVE) or has ended (its exit code is not known here: 0).
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD STILL_ACTIVE = 259;
WINAPI_EXPORT HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid);
WINAPI_EXPORT BOOL GetExitCodeProcess(HANDLE process, DWORD* code);
WINAPI_EXPORT BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* last_access, FILETIME* last_write);
WINAPI_EXPORT BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* last_access,
                               const FILETIME* last_write);

// A read-only file is not deleted (ERROR_ACCESS_DENIED), as on Windows.
WINAPI_EXPORT BOOL DeleteFileA(LPCSTR name);
// Fails with ERROR_ALREADY_EXISTS when the target exists. Files move across
// host file systems by copying.
WINAPI_EXPORT BOOL MoveFileA(LPCSTR from, LPCSTR to);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
WINAPI_EXPORT BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// Copies the bytes, the read-only attribute and the last-write time.
WINAPI_EXPORT BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists);
WINAPI_EXPORT BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES* security);
// A symbolic link at `link` naming `target` (kept as its host path; the
// flag marks a folder's link, which the host does not need). Fails with
// ERROR_ALREADY_EXISTS when anything, a dangling link too, is at `link`.
constexpr DWORD SYMBOLIC_LINK_FLAG_DIRECTORY = 0x1;
WINAPI_EXPORT BOOL CreateSymbolicLinkA(LPCSTR link, LPCSTR target, DWORD flags);
WINAPI_EXPORT BOOL RemoveDirectoryA(LPCSTR name);
// Names beginning with '.' are reported hidden; a file without write bits for
// its owner is read-only. A host name that is neither a regular file nor a
// folder (a character or block device, a FIFO, a socket) is a device, and so
// is every name whose part before its first '.' is CON, PRN, AUX, NUL, COM1
// to COM9 or LPT1 to LPT9, present or not: FILE_ATTRIBUTE_DEVICE alone (with
// the hidden bit for a leading '.'), so that nothing opens it as a file.
WINAPI_EXPORT DWORD GetFileAttributesA(LPCSTR name);
// True for those reserved device names (the last part of a path).
WINAPI_EXPORT BOOL IsReservedDeviceNameA(LPCSTR name);
// Only FILE_ATTRIBUTE_READONLY has an effect (on files): it clears the write
// bits, and its absence restores them.
WINAPI_EXPORT BOOL SetFileAttributesA(LPCSTR name, DWORD attributes);

// '*' and '?' match without regard to case; "*.*" matches every name, a
// pattern ending in ".*" also matches the name without an extension. Hits are
// sorted without regard to case; "." and ".." are listed in folders other
// than a drive root. Host names that a Windows name cannot spell (characters
// outside code page 1252, or that Windows refuses in names) are left out.
WINAPI_EXPORT HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
WINAPI_EXPORT BOOL FindNextFileA(HANDLE h, WIN32_FIND_DATAA* data);
WINAPI_EXPORT BOOL FindClose(HANDLE h);

// The absolute form of a path text, made without looking at the disk. The
// result is the length without the NUL, or the size needed (with the NUL)
// when the buffer is too small.
WINAPI_EXPORT DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part);
// The real path of an existing file or folder: absolute, every link and
// "." or ".." resolved on the disk, as a Windows path text. The result is
// the length without the NUL, or the size needed (with the NUL) when the
// buffer is too small; 0 with the last error when the file does not exist or
// its real place cannot be spelled as a Windows path.
WINAPI_EXPORT DWORD GetRealPathNameA(LPCSTR name, LPSTR buffer, DWORD size);
WINAPI_EXPORT DWORD GetTempPathA(DWORD size, LPSTR buffer);  // $TMPDIR or /tmp, with a backslash
// "<path>\<up to 3 prefix chars><hex>.TMP". With unique 0 a new number is
// found and the file created; otherwise the name is only formed.
WINAPI_EXPORT UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buffer);
WINAPI_EXPORT DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
WINAPI_EXPORT BOOL SetCurrentDirectoryA(LPCSTR name);
// Short and long names are the same: both copy the path after checking it
// exists.
WINAPI_EXPORT DWORD GetShortPathNameA(LPCSTR name, LPSTR buffer, DWORD size);
WINAPI_EXPORT DWORD GetLongPathNameA(LPCSTR name, LPSTR buffer, DWORD size);

// The Windows folder is $XDG_CONFIG_HOME/q5w (else $HOME/.config/q5w), the
// system folder the folder "system" inside it. Neither is made until a file
// is written there.
WINAPI_EXPORT UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
WINAPI_EXPORT UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;
// A mapped drive is fixed, an unmapped one has no root, a UNC path is remote
// (tests can set the type of a letter).
WINAPI_EXPORT UINT GetDriveTypeA(LPCSTR root);
WINAPI_EXPORT BOOL GetDiskFreeSpaceA(LPCSTR root, DWORD* sectors_per_cluster, DWORD* bytes_per_sector,
                                     DWORD* free_clusters, DWORD* total_clusters);
WINAPI_EXPORT BOOL GetDiskFreeSpaceExA(LPCSTR folder, ULARGE_INTEGER* free_to_caller, ULARGE_INTEGER* total,
                                       ULARGE_INTEGER* total_free);
constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x1;
constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x2;
// The file system is reported as case-preserving (names match without regard
// to case); its name is "HOSTFS".
WINAPI_EXPORT BOOL GetVolumeInformationA(LPCSTR root, LPSTR volume_name, DWORD volume_name_size,
                                         DWORD* serial, DWORD* max_component_length, DWORD* fs_flags,
                                         LPSTR fs_name, DWORD fs_name_size);

WINAPI_EXPORT BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
WINAPI_EXPORT BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
WINAPI_EXPORT BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out);
WINAPI_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out);
WINAPI_EXPORT LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
WINAPI_EXPORT void GetSystemTime(SYSTEMTIME* out);
WINAPI_EXPORT void GetLocalTime(SYSTEMTIME* out);
WINAPI_EXPORT void GetSystemTimeAsFileTime(FILETIME* out);

// The older file calls. An HFILE is the file's handle value; HFILE_ERROR is -1.
constexpr HFILE HFILE_ERROR = -1;
constexpr UINT OFS_MAXPATHNAME = 128;
struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  CHAR szPathName[OFS_MAXPATHNAME];
};
static_assert(sizeof(OFSTRUCT) == 136);

constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_SHARE_COMPAT = 0x0000;
constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
constexpr UINT OF_SHARE_DENY_READ = 0x0030;
constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT OF_PARSE = 0x0100;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_VERIFY = 0x0400;
constexpr UINT OF_CANCEL = 0x0800;
constexpr UINT OF_CREATE = 0x1000;
constexpr UINT OF_PROMPT = 0x2000;
constexpr UINT OF_EXIST = 0x4000;
constexpr UINT OF_REOPEN = 0x8000;

// A name without a folder is searched for in the program's folder, the
// current folder, the system folder, the Windows folder and then the folders
// of PATH. szPathName receives the full path of the file found (or made).
// OF_EXIST only probes: the result is 1 when the file exists. Like
// LoadLibraryA, a name "NAME.DLL" also finds the host library "NAME.so" (and
// szPathName then names that file).
WINAPI_EXPORT HFILE OpenFile(LPCSTR name, OFSTRUCT* info, UINT style);
WINAPI_EXPORT HFILE _lopen(LPCSTR name, int mode);
WINAPI_EXPORT HFILE _lcreat(LPCSTR name, int attributes);
WINAPI_EXPORT UINT _lread(HFILE f, void* buffer, UINT count);
// A count of 0 cuts the file at the current position.
WINAPI_EXPORT UINT _lwrite(HFILE f, const char* buffer, UINT count);
WINAPI_EXPORT LONG _llseek(HFILE f, LONG offset, int origin);
WINAPI_EXPORT HFILE _lclose(HFILE f);

// The ELF test that stands in for the executable-format test: TRUE when the
// file starts with the ELF signature and is a shared object of the host's
// class and machine. Otherwise FALSE with ERROR_BAD_EXE_FORMAT (or the error
// of opening the file).
WINAPI_EXPORT BOOL IsLoadableLibraryFile(LPCSTR name);

// ---------------------------------------------------------------------------
// Profile (INI) files
//
// Section and key names match without regard to case. The file is read anew
// on every call; a write rewrites it whole through a temporary file, keeping
// every other line byte for byte (new lines end in CR LF). A file name without
// a folder names a file in the Windows folder.

WINAPI_EXPORT DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                                             DWORD size, LPCSTR file);
// The value's leading number (sign and "0x" allowed; 0 when the value does not
// begin with one); the default when the key is missing or its value empty.
WINAPI_EXPORT UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file);
// A null key deletes the section; a null value deletes the key. A value is
// cut at its first line break.
WINAPI_EXPORT BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
WINAPI_EXPORT DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file);
// Replaces the section's lines by the NUL-separated "key=value" lines of data;
// null data deletes the section.
WINAPI_EXPORT BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR data, LPCSTR file);
// The same on WIN.INI in the Windows folder.
WINAPI_EXPORT DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                                      DWORD size);
WINAPI_EXPORT BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);
WINAPI_EXPORT UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT default_value);

// ---------------------------------------------------------------------------
// Clock

// Milliseconds since the host started; wraps at 32 bits.
WINAPI_EXPORT DWORD GetTickCount();
WINAPI_EXPORT ULONGLONG GetTickCount64();
WINAPI_EXPORT DWORD timeGetTime();  // the same time base
WINAPI_EXPORT BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
WINAPI_EXPORT BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);  // 10 MHz
// While a test drives the clock by hand, Sleep advances it and returns at once.
WINAPI_EXPORT void Sleep(DWORD milliseconds);

// Results of the waits.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------
// Libraries
//
// Libraries are host shared objects loaded with dlopen. For a name "NAME" or
// "NAME.DLL" the file is looked for as given and then as "NAME.so" in the same
// folder (matched without regard to case like every name); other extensions
// are taken as given. A name without a folder is looked for in the program's
// folder, the current folder, the system folder and the Windows folder, then
// by the host's own library search. A missing file gives ERROR_MOD_NOT_FOUND,
// a file that is not a library ERROR_BAD_EXE_FORMAT.

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x1;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x2;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;

// A library's exported DllMain(module, reason, reserved) is called with
// DLL_PROCESS_ATTACH when it is first loaded (FALSE unloads it again:
// ERROR_DLL_INIT_FAILED) and with DLL_PROCESS_DETACH by the FreeLibrary that
// unloads it.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

WINAPI_EXPORT HMODULE LoadLibraryA(LPCSTR name);
WINAPI_EXPORT HMODULE LoadLibraryExA(LPCSTR name, HANDLE reserved, DWORD flags);  // flags accepted
// Reference counted: the library is unloaded by the last FreeLibrary.
WINAPI_EXPORT BOOL FreeLibrary(HMODULE module);
// An ordinal (a small integer in the name pointer) is looked up as the
// symbol "ordinal_<n>". ERROR_PROC_NOT_FOUND when missing.
WINAPI_EXPORT FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Null gives the program itself; a name finds a loaded library by its file
// name (without regard to case; "X.DLL" also finds "X.so").
WINAPI_EXPORT HMODULE GetModuleHandleA(LPCSTR name);
// The Windows path text of the program's executable (null module) or of a
// loaded library. Truncated to size-1 characters (ERROR_INSUFFICIENT_BUFFER).
WINAPI_EXPORT DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// ---------------------------------------------------------------------------
// Global atoms (process-wide for now)
//
// String atoms are 0xC000 and up, reference counted and matched without
// regard to case; "#123" or MAKEINTATOM(123) is the integer atom 123.

inline LPCSTR MAKEINTATOM(WORD atom) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom));
}
constexpr ATOM MAXINTATOM = 0xC000;
WINAPI_EXPORT ATOM GlobalAddAtomA(LPCSTR name);
WINAPI_EXPORT ATOM GlobalFindAtomA(LPCSTR name);
WINAPI_EXPORT UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
// 0 on success, the atom itself on failure.
WINAPI_EXPORT ATOM GlobalDeleteAtom(ATOM atom);

// ---------------------------------------------------------------------------
// System information
//
// The system reports itself as Windows NT 5.0 (build 2195): it has the
// version-4 shell and the NT line's behaviour.

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156);
using OSVERSIONINFO = OSVERSIONINFOA;

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Low byte major, next byte minor, high word the build (high bit clear: NT).
WINAPI_EXPORT DWORD GetVersion();
// Takes either structure, told apart by dwOSVersionInfoSize.
WINAPI_EXPORT BOOL GetVersionExA(OSVERSIONINFOA* info);

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  uintptr_t dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr DWORD PROCESSOR_INTEL_386 = 386;
constexpr DWORD PROCESSOR_INTEL_486 = 486;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
WINAPI_EXPORT void GetSystemInfo(SYSTEM_INFO* info);

constexpr DWORD PF_FLOATING_POINT_PRECISION_ERRATA = 0;
constexpr DWORD PF_FLOATING_POINT_EMULATED = 1;
constexpr DWORD PF_COMPARE_EXCHANGE_DOUBLE = 2;
constexpr DWORD PF_MMX_INSTRUCTIONS_AVAILABLE = 3;
constexpr DWORD PF_XMMI_INSTRUCTIONS_AVAILABLE = 6;
constexpr DWORD PF_RDTSC_INSTRUCTION_AVAILABLE = 8;
constexpr DWORD PF_XMMI64_INSTRUCTIONS_AVAILABLE = 10;
// From the host processor (on x86-64: MMX, SSE, SSE2, RDTSC and CMPXCHG8B).
WINAPI_EXPORT BOOL IsProcessorFeaturePresent(DWORD feature);

// Code pages: 1252, or 932 when the double-byte model is switched on.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT MAX_DEFAULTCHAR = 2;
constexpr UINT MAX_LEADBYTES = 12;
struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];  // pairs of first and last lead byte, ended by 0 0
};
WINAPI_EXPORT UINT GetACP();
WINAPI_EXPORT UINT GetOEMCP();
// Knows 1252, 932, 437 and 850; FALSE (ERROR_INVALID_PARAMETER) otherwise.
WINAPI_EXPORT BOOL GetCPInfo(UINT code_page, CPINFO* info);
WINAPI_EXPORT BOOL IsDBCSLeadByte(BYTE c);
WINAPI_EXPORT BOOL IsDBCSLeadByteEx(UINT code_page, BYTE c);

// Raises SIGTRAP only when a debugger is attached; otherwise does nothing.
WINAPI_EXPORT void DebugBreak();
// Hands a note for the developer to the hook that the program installed
// (its trace log); without one the note goes to the standard error.
WINAPI_EXPORT void OutputDebugStringA(LPCSTR text);
using DebugOutputHook = void (*)(const char* text);
// Installs the hook that takes the notes (null: the standard error again).
WINAPI_EXPORT void set_debug_output_hook(DebugOutputHook hook);
// The program's arguments, each quoted when it holds a blank, in code page 1252.
WINAPI_EXPORT LPSTR GetCommandLineA();
// The length without the NUL, or the size needed (with the NUL) when the buffer
// is too small; 0 and ERROR_ENVVAR_NOT_FOUND when not set. The only way code
// outside the platform layer reads the environment.
WINAPI_EXPORT DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// Sets (value null: removes) a variable of this process's environment, which
// programs it starts inherit.
WINAPI_EXPORT BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The host name in capitals, at most 15 characters; *size in: the buffer's
// size, out: the length (or the size needed, ERROR_BUFFER_OVERFLOW).
WINAPI_EXPORT BOOL GetComputerNameA(LPSTR buffer, DWORD* size);
// *size out: the length with the NUL (or the size needed,
// ERROR_INSUFFICIENT_BUFFER).
WINAPI_EXPORT BOOL GetUserNameA(LPSTR buffer, DWORD* size);

// ---------------------------------------------------------------------------
// Unsuffixed names

inline HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                         DWORD disposition, DWORD flags_and_attributes, HANDLE template_file) {
  return CreateFileA(name, access, share, security, disposition, flags_and_attributes, template_file);
}
inline BOOL DeleteFile(LPCSTR name) {
  return DeleteFileA(name);
}
inline BOOL MoveFile(LPCSTR from, LPCSTR to) {
  return MoveFileA(from, to);
}
inline BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
  return MoveFileExA(from, to, flags);
}
inline BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL fail_if_exists) {
  return CopyFileA(from, to, fail_if_exists);
}
inline BOOL CreateDirectory(LPCSTR name, SECURITY_ATTRIBUTES* security) {
  return CreateDirectoryA(name, security);
}
inline BOOL RemoveDirectory(LPCSTR name) {
  return RemoveDirectoryA(name);
}
inline DWORD GetFileAttributes(LPCSTR name) {
  return GetFileAttributesA(name);
}
inline BOOL SetFileAttributes(LPCSTR name, DWORD attributes) {
  return SetFileAttributesA(name, attributes);
}
inline HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  return FindFirstFileA(pattern, data);
}
inline BOOL FindNextFile(HANDLE h, WIN32_FIND_DATAA* data) {
  return FindNextFileA(h, data);
}
inline DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part) {
  return GetFullPathNameA(name, size, buffer, file_part);
}
inline DWORD GetTempPath(DWORD size, LPSTR buffer) {
  return GetTempPathA(size, buffer);
}
inline UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buffer) {
  return GetTempFileNameA(path, prefix, unique, buffer);
}
inline DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
  return GetCurrentDirectoryA(size, buffer);
}
inline BOOL SetCurrentDirectory(LPCSTR name) {
  return SetCurrentDirectoryA(name);
}
inline DWORD GetShortPathName(LPCSTR name, LPSTR buffer, DWORD size) {
  return GetShortPathNameA(name, buffer, size);
}
inline DWORD GetLongPathName(LPCSTR name, LPSTR buffer, DWORD size) {
  return GetLongPathNameA(name, buffer, size);
}
inline UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
  return GetWindowsDirectoryA(buffer, size);
}
inline UINT GetSystemDirectory(LPSTR buffer, UINT size) {
  return GetSystemDirectoryA(buffer, size);
}
inline UINT GetDriveType(LPCSTR root) {
  return GetDriveTypeA(root);
}
inline BOOL GetDiskFreeSpace(LPCSTR root, DWORD* spc, DWORD* bps, DWORD* free_clusters,
                             DWORD* total_clusters) {
  return GetDiskFreeSpaceA(root, spc, bps, free_clusters, total_clusters);
}
inline BOOL GetDiskFreeSpaceEx(LPCSTR folder, ULARGE_INTEGER* free_to_caller, ULARGE_INTEGER* total,
                               ULARGE_INTEGER* total_free) {
  return GetDiskFreeSpaceExA(folder, free_to_caller, total, total_free);
}
inline BOOL GetVolumeInformation(LPCSTR root, LPSTR volume_name, DWORD volume_name_size, DWORD* serial,
                                 DWORD* max_component_length, DWORD* fs_flags, LPSTR fs_name,
                                 DWORD fs_name_size) {
  return GetVolumeInformationA(root, volume_name, volume_name_size, serial, max_component_length, fs_flags,
                               fs_name, fs_name_size);
}
inline DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                                     DWORD size, LPCSTR file) {
  return GetPrivateProfileStringA(section, key, default_value, buffer, size, file);
}
inline UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file) {
  return GetPrivateProfileIntA(section, key, default_value, file);
}
inline BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  return WritePrivateProfileStringA(section, key, value, file);
}
inline DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file) {
  return GetPrivateProfileSectionA(section, buffer, size, file);
}
inline BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR data, LPCSTR file) {
  return WritePrivateProfileSectionA(section, data, file);
}
inline DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size) {
  return GetProfileStringA(section, key, default_value, buffer, size);
}
inline BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WriteProfileStringA(section, key, value);
}
inline UINT GetProfileInt(LPCSTR section, LPCSTR key, INT default_value) {
  return GetProfileIntA(section, key, default_value);
}
inline HMODULE LoadLibrary(LPCSTR name) {
  return LoadLibraryA(name);
}
inline HMODULE LoadLibraryEx(LPCSTR name, HANDLE reserved, DWORD flags) {
  return LoadLibraryExA(name, reserved, flags);
}
inline HMODULE GetModuleHandle(LPCSTR name) {
  return GetModuleHandleA(name);
}
inline DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
  return GetModuleFileNameA(module, buffer, size);
}
inline ATOM GlobalAddAtom(LPCSTR name) {
  return GlobalAddAtomA(name);
}
inline ATOM GlobalFindAtom(LPCSTR name) {
  return GlobalFindAtomA(name);
}
inline UINT GlobalGetAtomName(ATOM atom, LPSTR buffer, int size) {
  return GlobalGetAtomNameA(atom, buffer, size);
}
inline BOOL GetVersionEx(OSVERSIONINFOA* info) {
  return GetVersionExA(info);
}
inline LPSTR GetCommandLine() {
  return GetCommandLineA();
}
inline DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size) {
  return GetEnvironmentVariableA(name, buffer, size);
}
inline BOOL GetComputerName(LPSTR buffer, DWORD* size) {
  return GetComputerNameA(buffer, size);
}
inline BOOL GetUserName(LPSTR buffer, DWORD* size) {
  return GetUserNameA(buffer, size);
}

}  // namespace win
