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
struct LastPart;
// CreateFileA on a host path; `known` is what resolving the path learnt of
// it (none: the file is looked at here).
HANDLE create_file_host(const std::string& host, DWORD access, DWORD disposition, DWORD flags,
                        bool exclusive = false, const LastPart* known = nullptr);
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
// How ReadFile and WriteFile wait on a port, from its timeouts. A read
// returns with what has come when no byte comes within its wait:
// now_only waits for none, first_only waits total_ms for the first byte and
// none after it; otherwise total_ms bounds the whole read (0: no bound) and
// interval_ms each gap after the first byte (0: none). A write waits at
// most write_ms (0: no bound). False when the handle is no open port. The
// waits are kept here, not left to the device's own timing, which some
// devices (the master of a pseudo-terminal) do not have.
struct CommRead {
  bool now_only;
  bool first_only;
  uint64_t total_ms;
  DWORD interval_ms;
};
bool comm_read_rule(HANDLE h, int fd, DWORD count, CommRead* read);
bool comm_write_rule(HANDLE h, int fd, DWORD count, uint64_t* write_ms);
// Drops what a closed handle's port kept.
void comm_forget(HANDLE h);

// Flushes the folder that holds a host path, so that the names made, moved
// and deleted in it reach the disk; false with the last error set.
bool flush_folder_of(const std::string& host);

}  // namespace win
