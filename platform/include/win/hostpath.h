// Host paths of Windows paths, for libraries that open files themselves
// (a database engine inside a component).
#pragma once

#include "win/types.h"

namespace win {

// The path in the host's file system that a Windows path names. The length
// without the NUL, or the size needed (with the NUL) when the buffer is too
// small; 0 when the path cannot be placed.
WINAPI_EXPORT DWORD GetHostPathNameA(LPCSTR name, LPSTR buffer, DWORD size);

// TRUE when a user other than the owner of this program (or the system's
// administrator) could change or replace the file: the file or the folder
// holding it is owned by someone else, or is writable by others or by a
// group other than the user's own. Also TRUE when the file cannot be
// examined, so that callers refuse what they cannot vouch for.
WINAPI_EXPORT BOOL IsPathWritableByOthers(LPCSTR name);

}  // namespace win
