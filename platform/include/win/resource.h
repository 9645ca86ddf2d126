// Resource calls over the tables that the resource compiler links into each
// binary (see win/resource_table.h for the table and the byte layouts).
//
// A module's resources are found through its exported table; a null module
// means the program itself. Resource handles (HRSRC, and the HGLOBAL that
// LoadResource gives) are 32-bit values of their own kind: the data is part of
// the binary, so LoadResource allocates nothing, FreeResource does nothing,
// and LockResource gives the address of read-only bytes. The HGLOBAL of a
// resource is not a movable memory block: only LockResource takes it.
#pragma once

#include "win/types.h"

namespace win {

// A numeric resource type or id that converts to the name pointer the calls
// take, as MAKEINTRESOURCE would give it.
struct IntResource {
  WORD id;
  operator LPCSTR() const { return MAKEINTRESOURCE(id); }
};

inline constexpr IntResource RT_CURSOR{1};
inline constexpr IntResource RT_BITMAP{2};
inline constexpr IntResource RT_ICON{3};
inline constexpr IntResource RT_MENU{4};
inline constexpr IntResource RT_DIALOG{5};
inline constexpr IntResource RT_STRING{6};
inline constexpr IntResource RT_ACCELERATOR{9};
inline constexpr IntResource RT_RCDATA{10};
inline constexpr IntResource RT_MESSAGETABLE{11};
inline constexpr IntResource RT_GROUP_CURSOR{12};
inline constexpr IntResource RT_GROUP_ICON{14};
inline constexpr IntResource RT_VERSION{16};
// The program's message boxes, named by message number.
inline constexpr IntResource RT_MESSAGE_RESOURCE{256};

// Finds a resource by name and type. Each of them is a number
// (MAKEINTRESOURCE), a text "#n" meaning the number n, or a name compared
// without regard to case. RT_STRING resources are found by the string id
// itself. Null with ERROR_RESOURCE_DATA_NOT_FOUND when the module has no
// resources, ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
WINAPI_EXPORT HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The same with the arguments in this order; the language is not used: each
// binary holds one language.
WINAPI_EXPORT HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
// The handle through which LockResource gives the data; null for a handle
// that FindResourceA did not give (ERROR_INVALID_HANDLE).
WINAPI_EXPORT HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The address of the resource's bytes (read-only), or null.
WINAPI_EXPORT LPVOID LockResource(HGLOBAL loaded);
// The number of bytes of the resource, 0 for a bad handle.
WINAPI_EXPORT DWORD SizeofResource(HMODULE module, HRSRC resource);
// Nothing to free; always FALSE (success).
WINAPI_EXPORT BOOL FreeResource(HGLOBAL loaded);

// Copies string id of the module's string table into the buffer, cut to
// size - 1 characters, and ends it with NUL. Returns the number of characters
// copied: 0 (and an empty buffer) when the string is missing or empty.
// Nothing is written when the buffer is null or size is below 1.
WINAPI_EXPORT int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

// Calls the procedure with each resource name of the type, in table order
// (numbers first, then names), until it answers FALSE. A number is passed as
// MAKEINTRESOURCE; a name as a text valid during the call. FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module has no resource of the type,
// FALSE with ERROR_RESOURCE_ENUM_USER_STOP when the procedure stopped it.
constexpr DWORD ERROR_RESOURCE_ENUM_USER_STOP = 15106;
using ENUMRESNAMEPROCA = BOOL (*)(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);
WINAPI_EXPORT BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param);

inline HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  return FindResourceA(module, name, type);
}
inline HRSRC FindResourceEx(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  return FindResourceExA(module, type, name, language);
}
inline int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  return LoadStringA(instance, id, buffer, size);
}
inline BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param) {
  return EnumResourceNamesA(module, type, proc, param);
}

}  // namespace win
