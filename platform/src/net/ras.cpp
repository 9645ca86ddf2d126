// Remote Access Service on a host without dial-up networking: an empty
// phone book, no devices, no connections.
#include "win/ras.h"

#include <cstring>

#include "win/kernel.h"

namespace win {

namespace {

// Answers the RAS calls from fixed results after checking their arguments: enumerations succeed
// with zero entries, while calls that need a connection handle or a phone book entry fail. The
// functions share no state, so they can be called in any order, and the error is the return value
// itself. A structure passed in must carry this build's size in dwSize, checked before the final
// answer. RasGetErrorStringA takes its text from the switch below, where null means that the code
// has no text.
const char* error_text(UINT error) {
  switch (error) {
    case ERROR_BUFFER_TOO_SMALL:
      return "The buffer is too small.";
    case ERROR_CANNOT_FIND_PHONEBOOK_ENTRY:
      return "The system could not find the phone book entry for this connection.";
    case ERROR_INVALID_SIZE:
      return "The structure size is incorrect.";
    case 633:
      return "The modem (or other connecting device) is already in use or is not configured properly.";
    default:
      return nullptr;
  }
}

}  // namespace

DWORD RasEnumEntriesA(LPCSTR, LPCSTR, RASENTRYNAMEA* entries, DWORD* bytes, DWORD* count) {
  if (!bytes || !count) return ERROR_INVALID_PARAMETER;
  // Null entries is a plain size query and passes; otherwise only the first record's dwSize is
  // read.
  if (entries && entries->dwSize != sizeof(RASENTRYNAMEA)) return ERROR_INVALID_SIZE;
  *bytes = 0;
  *count = 0;
  return 0;
}

DWORD RasEnumConnectionsA(RASCONNA* connections, DWORD* bytes, DWORD* count) {
  if (!bytes || !count) return ERROR_INVALID_PARAMETER;
  if (connections && connections->dwSize != sizeof(RASCONNA)) return ERROR_INVALID_SIZE;
  *bytes = 0;
  *count = 0;
  return 0;
}

DWORD RasGetProjectionInfoA(HRASCONN, int, void*, DWORD*) {
  return ERROR_INVALID_HANDLE;
}

DWORD RasHangUpA(HRASCONN) {
  return ERROR_INVALID_HANDLE;
}

DWORD RasGetEntryDialParamsA(LPCSTR, RASDIALPARAMSA* params, BOOL*) {
  if (!params) return ERROR_INVALID_PARAMETER;
  if (params->dwSize != sizeof(RASDIALPARAMSA)) return ERROR_INVALID_SIZE;
  return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
}

DWORD RasSetEntryDialParamsA(LPCSTR, RASDIALPARAMSA* params, BOOL) {
  if (!params) return ERROR_INVALID_PARAMETER;
  if (params->dwSize != sizeof(RASDIALPARAMSA)) return ERROR_INVALID_SIZE;
  return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
}

DWORD RasDialA(void*, LPCSTR, RASDIALPARAMSA* params, DWORD, void*, HRASCONN* connection) {
  // Cleared before the checks, so a failed dial leaves no stale handle behind.
  if (connection) *connection = HRASCONN();
  if (!params || !connection) return ERROR_INVALID_PARAMETER;
  if (params->dwSize != sizeof(RASDIALPARAMSA)) return ERROR_INVALID_SIZE;
  return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
}

DWORD RasGetErrorStringA(UINT error, LPSTR buffer, DWORD size) {
  const char* text = error_text(error);
  if (!text || !buffer) return ERROR_INVALID_PARAMETER;
  const size_t n = std::strlen(text);
  // The terminator counts: the 24 characters of "The buffer is too small." need a size of 25.
  if (n + 1 > size) return ERROR_BUFFER_TOO_SMALL;
  std::memcpy(buffer, text, n + 1);
  return 0;
}

}  // namespace win
