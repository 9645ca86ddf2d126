// The registry, read only: the classes root that tells which program opens a
// kind of document (".htm" files open in the desktop's web browser) and the
// content type of a file extension, taken from the host's MIME table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "win/types.h"

namespace win {

struct KeyTag {};
using HKEY = Handle<KeyTag>;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PLONG = LONG*;

// The predefined roots. Only the classes root holds keys here.
constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_READ = 0x20019;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;

// The keys of the classes root:
// - ".htm" and ".html": default value "htmlfile";
// - "htmlfile\shell\open\command": default value `xdg-open "%1"`, present
//   only while xdg-open is a program in one of the folders of PATH;
// - ".EXT" for every extension of the MIME table (/etc/mime.types): value
//   "Content Type", the type that lists it.
// Names match without regard to case; "\" separates them. A key that only
// leads to others ("htmlfile\shell") opens too, with no values.
// Results are ERROR_SUCCESS or an error code: ERROR_FILE_NOT_FOUND for a
// missing key or value, ERROR_MORE_DATA when the buffer is too small (the
// size then holds the size needed, NUL included), ERROR_ACCESS_DENIED for
// any other root.
WINAPI_EXPORT LONG RegOpenKeyExA(HKEY key, LPCSTR subkey, DWORD options, REGSAM access, PHKEY out);
WINAPI_EXPORT LONG RegOpenKeyA(HKEY key, LPCSTR subkey, PHKEY out);
// The default value of the subkey (of key itself when subkey is null or
// empty); size in and out, NUL included.
WINAPI_EXPORT LONG RegQueryValueA(HKEY key, LPCSTR subkey, LPSTR data, PLONG size);
// A named value (null or "" the default); type gets REG_SZ.
WINAPI_EXPORT LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size);
WINAPI_EXPORT LONG RegCloseKey(HKEY key);

namespace test {
// Reads the MIME table from this host file instead (null: the host's own).
WINAPI_EXPORT void set_mime_types_file(const char* host_path);
// The (extension, type) pairs a MIME table's text gives, in file order:
// lines of a type and its extensions separated by blanks, "#" comments.
WINAPI_EXPORT std::vector<std::pair<std::string, std::string>> parse_mime_types(const char* text,
                                                                                size_t size);
}  // namespace test

}  // namespace win
