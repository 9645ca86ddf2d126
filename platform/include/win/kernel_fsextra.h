// File-system services beyond the kernel's files: the identity of an open
// file, the enumeration of connected network disks and the target of a
// shortcut file.
//
// This host has no network redirector: the enumeration lists only the
// connections that tests register. A shortcut is either a file in the shell
// link format or a host symbolic link.
#pragma once

#include <cstdint>

#include "win/kernel.h"

namespace win {

// The identity of an open file: the volume serial and the 64-bit file index
// (here the host's device and inode) name one file whatever path reached it.
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);
WINAPI_EXPORT BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info);

constexpr DWORD RESOURCE_CONNECTED = 0x1;
constexpr DWORD RESOURCE_GLOBALNET = 0x2;
constexpr DWORD RESOURCE_REMEMBERED = 0x3;
constexpr DWORD RESOURCETYPE_ANY = 0x0;
constexpr DWORD RESOURCETYPE_DISK = 0x1;
constexpr DWORD RESOURCEUSAGE_CONNECTABLE = 0x1;
constexpr DWORD RESOURCEDISPLAYTYPE_SHARE = 0x3;

struct NETRESOURCEA {
  DWORD dwScope;
  DWORD dwType;
  DWORD dwDisplayType;
  DWORD dwUsage;
  LPSTR lpLocalName;
  LPSTR lpRemoteName;
  LPSTR lpComment;
  LPSTR lpProvider;
};

// Only RESOURCE_CONNECTED with RESOURCETYPE_DISK or RESOURCETYPE_ANY is
// known; other scopes give ERROR_NOT_SUPPORTED. The result is an error
// number (0 on success).
WINAPI_EXPORT DWORD WNetOpenEnumA(DWORD scope, DWORD type, DWORD usage, NETRESOURCEA* container, HANDLE* out);
// *count in: the entries wanted (0xFFFFFFFF for all); out: the entries
// written. The buffer receives the NETRESOURCEA records followed by their
// texts. ERROR_MORE_DATA with *buffer_size set to the size needed when not
// even one entry fits; ERROR_NO_MORE_ITEMS at the end.
WINAPI_EXPORT DWORD WNetEnumResourceA(HANDLE h, DWORD* count, void* buffer, DWORD* buffer_size);
WINAPI_EXPORT DWORD WNetCloseEnum(HANDLE h);

// The target of a shortcut as a Windows path text. For a file in the shell
// link format: its local base path, or its network share and path, or its
// relative path taken from the link's folder. For a host symbolic link: the
// file it points to. 0 on success; ERROR_FILE_NOT_FOUND (or the error of
// opening it) when the link cannot be read, ERROR_BAD_FORMAT when it is no
// shortcut, ERROR_PATH_NOT_FOUND when it names no target that this system can
// spell, ERROR_INSUFFICIENT_BUFFER when the target does not fit.
WINAPI_EXPORT DWORD ShellLinkGetTargetA(LPCSTR link_file, LPSTR target, DWORD size);

namespace test {

// Network connections that the enumeration reports, in the order added
// (local name such as "X:", remote name such as "\\SRV\SH").
WINAPI_EXPORT void add_network_connection(const char* local, const char* remote);
WINAPI_EXPORT void clear_network_connections();

}  // namespace test

// TRUE when anything has the name in its folder: a file, a folder, a
// device or a link, also one whose target is gone. Names that can be made
// anew are those for which this is FALSE.
WINAPI_EXPORT BOOL PathNameInUseA(LPCSTR name);

}  // namespace win
