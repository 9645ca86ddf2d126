// Simple mail: "MAPI32.DLL" is this platform library while the desktop's
// mail opener (xdg-email) is on PATH, exporting MAPISendDocuments; without
// it the library is absent. WIN.INI's [MAIL] MAPI then reads 1 unless the
// file sets it.
#pragma once

#include "win/types.h"

namespace win {

constexpr ULONG MAPI_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_FAILURE = 2;

// Opens a new message of the desktop's mail program with the files (full
// paths separated by the delimiter's first character) attached: 0 when
// the opener ended well (or still runs after 5 seconds), else 2. The
// names and the window are not used.
WINAPI_EXPORT ULONG MAPISendDocuments(UINT_PTR window, LPSTR delimiter, LPSTR paths, LPSTR names,
                                      ULONG reserved);
using MAPISENDDOCUMENTS = ULONG (*)(UINT_PTR, LPSTR, LPSTR, LPSTR, ULONG);

// Whether the stand-in is there (xdg-email found on PATH).
WINAPI_EXPORT bool mail_stand_in_present();

}  // namespace win
