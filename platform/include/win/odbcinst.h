// The ODBC installer (the system library "ODBCCP32"): adding, changing and
// removing data source names, over the host's ODBC driver manager.
#pragma once

#include "win/types.h"

namespace win {

// Requests of SQLConfigDataSource: user data sources, then the system ones.
constexpr WORD ODBC_ADD_DSN = 1;
constexpr WORD ODBC_CONFIG_DSN = 2;
constexpr WORD ODBC_REMOVE_DSN = 3;
constexpr WORD ODBC_ADD_SYS_DSN = 4;
constexpr WORD ODBC_CONFIG_SYS_DSN = 5;
constexpr WORD ODBC_REMOVE_SYS_DSN = 6;

// The attributes are "KEY=value" texts, each ended by a NUL, with one more
// NUL after the last; "DSN" names the data source. The host's installer
// (libodbcinst.so.2) is asked first. When the driver's setup library cannot
// do the request itself, requests 1 to 6 are done here: an add writes the
// data source with its driver and attributes, a change rewrites the
// attributes of one that exists, a remove removes one that exists. Names
// and keys holding "[", "]", "=", ";" or control characters, and values
// holding control characters, are refused, so that no attribute can make
// lines or sections of its own. FALSE when the request fails or the host
// has no installer.
WINAPI_EXPORT BOOL SQLConfigDataSource(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes);

}  // namespace win
