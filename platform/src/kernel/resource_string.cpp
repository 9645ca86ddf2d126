// String-table texts.
#include <algorithm>
#include <cstring>

#include "win/kernel.h"
#include "win/resource.h"

namespace win {

// Copies a string-table text into the caller's buffer, which is emptied first so that later
// failures leave an empty string. The text is cut to size - 1 bytes: 10 bytes with size 4 give 3
// bytes plus the terminator, and 3 is returned.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  HRSRC found = FindResourceA(instance, MAKEINTRESOURCE(id), RT_STRING);
  if (!found) return 0;
  const char* text = static_cast<const char*>(LockResource(LoadResource(instance, found)));
  if (!text) return 0;
  size_t n = std::min<size_t>(SizeofResource(instance, found), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace win
