// Remote Access Service (the system library RASAPI32), as a host with no
// dial-up networking answers it: the phone book has no entries and there
// are no devices, so nothing is connected, no entry can be dialled and no
// handle is valid. The calls check their records' sizes as Windows does.
#pragma once

#include "win/types.h"

namespace win {

using HRASCONN = HANDLE;

constexpr int RAS_MaxEntryName = 256;
constexpr int RAS_MaxDeviceType = 16;
constexpr int RAS_MaxDeviceName = 128;
constexpr int RAS_MaxPhoneNumber = 128;
constexpr int RAS_MaxCallbackNumber = 128;
constexpr int UNLEN = 256;
constexpr int PWLEN = 256;
constexpr int DNLEN = 15;
constexpr int RAS_MaxIpAddress = 15;

struct RASENTRYNAMEA {
  DWORD dwSize;  // 264
  CHAR szEntryName[RAS_MaxEntryName + 1];
};
static_assert(sizeof(RASENTRYNAMEA) == 264);

struct RASCONNA {
  DWORD dwSize;  // 412
  HRASCONN hrasconn;
  CHAR szEntryName[RAS_MaxEntryName + 1];
  CHAR szDeviceType[RAS_MaxDeviceType + 1];
  CHAR szDeviceName[RAS_MaxDeviceName + 1];
};
static_assert(sizeof(RASCONNA) == 412);

struct RASPPPIPA {
  DWORD dwSize;  // 24
  DWORD dwError;
  CHAR szIpAddress[RAS_MaxIpAddress + 1];
};
static_assert(sizeof(RASPPPIPA) == 24);

struct RASDIALPARAMSA {
  DWORD dwSize;  // 1052
  CHAR szEntryName[RAS_MaxEntryName + 1];
  CHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
  CHAR szCallbackNumber[RAS_MaxCallbackNumber + 1];
  CHAR szUserName[UNLEN + 1];
  CHAR szPassword[PWLEN + 1];
  CHAR szDomain[DNLEN + 1];
};
static_assert(sizeof(RASDIALPARAMSA) == 1052);

constexpr int RASP_PppIp = 0x8021;
constexpr DWORD RASCS_Connected = 0x2000;
constexpr DWORD RASCS_Disconnected = 0x2001;
constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
constexpr DWORD ERROR_INVALID_SIZE = 632;
constexpr char RASDIALEVENT[] = "RasDialEvent";

// No entries, no connections: 0 with a count of 0.
WINAPI_EXPORT DWORD RasEnumEntriesA(LPCSTR reserved, LPCSTR phonebook, RASENTRYNAMEA* entries, DWORD* bytes,
                                    DWORD* count);
WINAPI_EXPORT DWORD RasEnumConnectionsA(RASCONNA* connections, DWORD* bytes, DWORD* count);
// No connection has a handle: ERROR_INVALID_HANDLE.
WINAPI_EXPORT DWORD RasGetProjectionInfoA(HRASCONN connection, int projection, void* info, DWORD* bytes);
WINAPI_EXPORT DWORD RasHangUpA(HRASCONN connection);
// No entry exists: ERROR_CANNOT_FIND_PHONEBOOK_ENTRY (RasDialA gives a
// null handle, and no notification follows).
WINAPI_EXPORT DWORD RasGetEntryDialParamsA(LPCSTR phonebook, RASDIALPARAMSA* params, BOOL* has_password);
WINAPI_EXPORT DWORD RasSetEntryDialParamsA(LPCSTR phonebook, RASDIALPARAMSA* params, BOOL remove_password);
WINAPI_EXPORT DWORD RasDialA(void* extensions, LPCSTR phonebook, RASDIALPARAMSA* params, DWORD notifier_type,
                             void* notifier, HRASCONN* connection);
// The text of a Remote Access error (600 to 752); ERROR_INVALID_PARAMETER
// for other numbers, ERROR_BUFFER_TOO_SMALL when it does not fit.
WINAPI_EXPORT DWORD RasGetErrorStringA(UINT error, LPSTR buffer, DWORD size);

}  // namespace win
