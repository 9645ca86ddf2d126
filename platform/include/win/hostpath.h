// Host paths of Windows paths, for libraries that open files themselves
// (a database engine inside a component).
#pragma once

#include "win/types.h"

namespace win {

// The path in the host's file system that a Windows path names. The length
// without the NUL, or the size needed (with the NUL) when the buffer is too
// small; 0 when the path cannot be placed.
WINAPI_EXPORT DWORD GetHostPathNameA(LPCSTR name, LPSTR buffer, DWORD size);

}  // namespace win
