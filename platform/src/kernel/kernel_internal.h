// Services of the kernel part shared with the other parts of the platform
// layer: text conversion between code page 1252 and UTF-8, Windows path
// texts resolved on the host, errno translation and the module table.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "win/kernel.h"

namespace win {

// The clock is driven by hand (a test's set_tick or advance_tick).
WINAPI_EXPORT bool clock_is_driven();
// The calendar time (CLOCK_REALTIME); while the clock is driven it moves
// with the driven tick from where it stood when the tick was set.
WINAPI_EXPORT void calendar_now(timespec* out);

// Code page 1252 <-> UTF-8. Bytes that 1252 leaves undefined map to the C1
// controls of the same value; characters that 1252 cannot spell, and broken
// UTF-8, become '?'.
WINAPI_EXPORT std::string cp1252_to_utf8(std::string_view text);
WINAPI_EXPORT std::string utf8_to_cp1252(std::string_view text);
// False when the text cannot be spelled exactly in code page 1252.
WINAPI_EXPORT bool utf8_to_cp1252_exact(std::string_view text, std::string* out);
// Case mapping of code page 1252 letters (ASCII, Latin-1, the few others).
WINAPI_EXPORT unsigned char cp1252_upper(unsigned char c);
WINAPI_EXPORT unsigned char cp1252_lower(unsigned char c);
WINAPI_EXPORT bool equal_nocase(std::string_view a, std::string_view b);
// <0, 0, >0 comparing the upper-cased texts.
WINAPI_EXPORT int compare_nocase(std::string_view a, std::string_view b);

// A Windows path text resolved to a host path: drive mapping, separators,
// case-insensitive matching of every existing component, code page
// conversion. "" with the last error set (ERROR_PATH_NOT_FOUND for an
// unmapped drive, ERROR_BAD_NETPATH for a UNC path without a UNC root,
// ERROR_INVALID_NAME for characters Windows refuses) when it cannot be.
WINAPI_EXPORT std::string host_path(const char* winpath);
// The same, allowing '*' and '?' in the last component.
WINAPI_EXPORT std::string host_path_pattern(const char* winpath);
// A host path as a Windows path text; false when no drive (or the UNC root)
// holds it or its names cannot be spelled in code page 1252.
WINAPI_EXPORT bool windows_path(const std::string& host, std::string* out);
// The absolute, normalised Windows path text of a name (no disk access).
WINAPI_EXPORT bool full_windows_path(const char* winpath, std::string* out);

// The Windows and system folders on the host (they may not exist yet).
WINAPI_EXPORT std::string windows_folder_host();
WINAPI_EXPORT std::string system_folder_host();
// Makes the folder and its missing parents; true when it exists afterwards.
WINAPI_EXPORT bool make_folders(const std::string& host_folder);

// What failed, where the Windows number of an errno value depends on it.
enum class ErrnoOp { Any, Read, Write, CreateNew, MakeFolder, RemoveFolder };
// The Windows error number for an errno value. ENOENT gives
// ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when `host` is given and its
// folder does not exist.
WINAPI_EXPORT DWORD error_from_errno(int err, const std::string* host = nullptr, ErrnoOp op = ErrnoOp::Any);
// SetLastError(error_from_errno(err, host, op)).
WINAPI_EXPORT void set_error_from_errno(int err, const std::string* host = nullptr,
                                        ErrnoOp op = ErrnoOp::Any);

// Refuses a change to the disk while a simulated power cut is in force
// (true: refused, last error ERROR_WRITE_FAULT).
WINAPI_EXPORT bool power_cut_refuses();

// Modules: the host handle (from dlopen) behind a module handle, the module
// of a host handle, the module holding an address; null when none.
WINAPI_EXPORT void* module_host_handle(HMODULE module);
WINAPI_EXPORT HMODULE module_from_host_handle(void* host_handle);
WINAPI_EXPORT HMODULE module_from_address(const void* address);

// Whether the host path names a regular file this process may run; the
// host path of a program given without a folder, from the absolute folders
// of PATH ("" when none has it). Host paths are UTF-8.
WINAPI_EXPORT bool host_executable_file(const std::string& host);
WINAPI_EXPORT std::string host_find_in_path(const std::string& program);

// Copies text into a caller's buffer of `size` bytes, cutting it to size-1
// characters; returns the characters copied.
WINAPI_EXPORT DWORD copy_out(std::string_view text, char* buffer, DWORD size);

// The store behind the global atom functions (string atoms only, 0xC000 and
// up). Process-local by default; a store shared between running copies can
// take its place.
struct AtomStore {
  virtual ~AtomStore() = default;
  // The atom of the name (matched without regard to case), made or with its
  // count raised; 0 when the table is full.
  virtual ATOM add(std::string_view name) = 0;
  virtual ATOM find(std::string_view name) = 0;
  virtual bool name(ATOM atom, std::string* out) = 0;
  // Lowers the count, dropping the atom at 0; false for an unknown atom.
  virtual bool release(ATOM atom) = 0;
};
// Installs a store (null: the process-local one); the caller keeps ownership.
WINAPI_EXPORT void set_atom_store(AtomStore* store);

}  // namespace win
