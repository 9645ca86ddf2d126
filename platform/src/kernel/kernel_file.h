// Helpers shared by the kernel's file sources.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "kernel/kernel_internal.h"

namespace win {

// The Windows attributes of a host file (name in code page 1252).
DWORD attributes_of(const struct stat& st, const std::string& name_cp1252);
void fill_find_data(const struct stat& st, const std::string& name_cp1252, WIN32_FIND_DATAA* d);
// Windows name pattern matching ('*', '?', "*.*", trailing ".*" and ".").
bool name_matches(const std::string& pattern, const std::string& name);
FILETIME filetime_from_unix(int64_t sec, int64_t nsec);
timespec unix_from_filetime(const FILETIME& ft);
// The ELF shared-object test on a host path (ERROR_BAD_EXE_FORMAT when not).
bool loadable_host_file(const std::string& host);
// CreateFileA on a host path.
HANDLE create_file_host(const std::string& host, DWORD access, DWORD disposition, DWORD flags,
                        bool exclusive = false);
// A file handle for a descriptor opened elsewhere (the handle owns it; the
// access bits say which of ReadFile and WriteFile it allows);
// INVALID_HANDLE_VALUE when no handle is left.
HANDLE adopt_host_descriptor(int fd, DWORD access, const std::string& host);
// The descriptor of a file handle, -1 (ERROR_INVALID_HANDLE) when it is none.
int descriptor_of(HANDLE h);
// Serial ports: whether a file name names one ("COM1" to "COM4", or
// "\\.\COMn", any letter case) and its number; the open of one.
bool comm_port_number(const char* name, int* port);
HANDLE open_comm_port(int port, DWORD access, DWORD disposition);
// How ReadFile reads a port after its first read that brought bytes:
// return at once (first_only), or read on while more come within
// interval_ms (0: read until a read brings nothing). False when the handle
// is no open port.
struct CommRead {
  bool first_only;
  DWORD interval_ms;
};
bool comm_read_rule(HANDLE h, int fd, CommRead* read);
// Drops what a closed handle's port kept.
void comm_forget(HANDLE h);

// Flushes the folder that holds a host path, so that the names made, moved
// and deleted in it reach the disk; false with the last error set.
bool flush_folder_of(const std::string& host);

}  // namespace win
