// Shell calls: starting programs and opening documents (ShellExecuteA,
// WinExec), files dropped on windows, the title of a file name, and version
// resources.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace win {

// ShellExecuteA and WinExec answer above 32 on success, else one of these.
constexpr UINT SE_ERR_FNF = 2;
constexpr UINT SE_ERR_PNF = 3;
constexpr UINT SE_ERR_ACCESSDENIED = 5;
constexpr UINT SE_ERR_OOM = 8;
constexpr UINT SE_ERR_BAD_FORMAT = 11;  // ERROR_BAD_FORMAT
constexpr UINT SE_ERR_SHARE = 26;
constexpr UINT SE_ERR_ASSOCINCOMPLETE = 27;
constexpr UINT SE_ERR_DDETIMEOUT = 28;
constexpr UINT SE_ERR_DDEFAIL = 29;
constexpr UINT SE_ERR_DDEBUSY = 30;
constexpr UINT SE_ERR_NOASSOC = 31;
constexpr UINT SE_ERR_DLLNOTFOUND = 32;

// "open" (or null): a file with execute permission is started with the
// parameters split into its arguments as a command line is; anything else
// (a document, a folder, a URL) is handed to xdg-open. "print": the file is
// handed to lp. "explore": the folder to xdg-open. Nothing goes through a
// shell. The working folder is `folder` when given. Programs are not waited
// for. SE_ERR_FNF for a missing file, SE_ERR_NOASSOC when no program opens
// or prints it.
WINAPI_EXPORT HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                                      LPCSTR folder, int show);
inline HINSTANCE ShellExecute(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                              int show) {
  return ShellExecuteA(owner, operation, file, parameters, folder, show);
}
// The command line's first word (quoted when it holds spaces) names the
// program: a path, or a name found in the program's folder, the current
// folder and then PATH; "NAME.EXE" also finds "NAME". The rest are its
// arguments, split as Windows splits a command line.
WINAPI_EXPORT UINT WinExec(LPCSTR command_line, UINT show);
// The words of a command line as Windows splits them: blanks separate,
// double quotes group, backslashes before a quote escape it.
WINAPI_EXPORT int split_command_line(LPCSTR line, char** out, int max, char* buffer, int size);

// Files dropped on a window: WM_DROPFILES carries an HDROP in wParam for a
// window with WS_EX_ACCEPTFILES (DragAcceptFiles); the receiver ends with
// DragFinish.
using HDROP = HGLOBAL;
struct DROPFILES {
  DWORD pFiles;  // offset of the name list from the start of the block
  POINT pt;      // the drop point in the window's client coordinates
  BOOL fNC;      // dropped on the non-client area
  BOOL fWide;    // 0: names in code page 1252, each ended by NUL, a NUL after the last
};
static_assert(sizeof(DROPFILES) == 20, "DROPFILES is 20 bytes");
WINAPI_EXPORT void DragAcceptFiles(HWND w, BOOL accept);
// index 0xFFFFFFFF gives the count; a null buffer the length of the name.
WINAPI_EXPORT UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
// Every name of the block in one reading (DragQueryFileA reads the block
// again at each call): FALSE, with no names, for a block that is not a drop
// block. A last name without its NUL is left out.
WINAPI_EXPORT BOOL DragQueryFileNames(HDROP drop, std::vector<std::string>* names);
// TRUE when the point lies in the client area.
WINAPI_EXPORT BOOL DragQueryPoint(HDROP drop, POINT* out);
WINAPI_EXPORT void DragFinish(HDROP drop);
inline UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  return DragQueryFileA(drop, index, buffer, size);
}

// The file's name without its folder: 0 when copied, the size needed
// (with the NUL) when the buffer is too small, -1 for a name that is not a
// file's (empty, ending in a separator, or with * ? < > | " in it).
WINAPI_EXPORT short GetFileTitleA(LPCSTR file, LPSTR buffer, WORD size);
inline short GetFileTitle(LPCSTR file, LPSTR buffer, WORD size) {
  return GetFileTitleA(file, buffer, size);
}

// The shell icon and type of a file. The media type comes from the name
// (and, unless SHGFI_USEFILEATTRIBUTES is given, from the file's first
// bytes) through the shared MIME database; the icon is one of the program's
// own icons for images, sounds, videos and other files (resources
// SHELL_ICON_IMAGE to SHELL_ICON_OTHER, 32 x 32). With
// SHGFI_USEFILEATTRIBUTES no file is read or made, so the file need not
// exist. 0 on failure (no such file without SHGFI_USEFILEATTRIBUTES, or no
// icon resource); the icon is then null.
constexpr UINT SHGFI_ICON = 0x100;
constexpr UINT SHGFI_TYPENAME = 0x400;
constexpr UINT SHGFI_LARGEICON = 0x0;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x10;
constexpr int SHELL_ICON_IMAGE = 7801;
constexpr int SHELL_ICON_AUDIO = 7802;
constexpr int SHELL_ICON_VIDEO = 7803;
constexpr int SHELL_ICON_OTHER = 7804;
struct SHFILEINFOA {
  HICON hIcon;  // the caller destroys it
  int iIcon;    // 0 image, 1 audio, 2 video, 3 other
  DWORD dwAttributes;
  char szDisplayName[260];
  char szTypeName[80];  // the MIME type, e.g. "image/png"
};
WINAPI_EXPORT UINT_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size,
                                      UINT flags);
inline UINT_PTR SHGetFileInfo(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags) {
  return SHGetFileInfoA(path, attributes, info, size, flags);
}

// Version resources (resource type 16, name 1) in the Windows layout:
// nodes of {length, value length, type, UTF-16 key, value, children}, each
// aligned on 4 bytes.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 52 bytes");
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

// The size of the file's version resource; 0 when it has none
// (ERROR_RESOURCE_TYPE_NOT_FOUND) or the file is no library.
WINAPI_EXPORT DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle);
WINAPI_EXPORT BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, void* out);
// "\\" gives the VS_FIXEDFILEINFO, "\\VarFileInfo\\Translation" the
// language and code-page pairs, "\\StringFileInfo\\040904E4\\FileVersion"
// and such the texts (converted to code page 1252, NUL-ended, the length
// with the NUL in *length). The value lies inside the block. FALSE when
// there is no such value or the block is damaged.
WINAPI_EXPORT BOOL VerQueryValueA(const void* block, LPCSTR path, void** value, UINT* length);
inline DWORD GetFileVersionInfoSize(LPCSTR file, DWORD* handle) {
  return GetFileVersionInfoSizeA(file, handle);
}
inline BOOL GetFileVersionInfo(LPCSTR file, DWORD handle, DWORD size, void* out) {
  return GetFileVersionInfoA(file, handle, size, out);
}
inline BOOL VerQueryValue(const void* block, LPCSTR path, void** value, UINT* length) {
  return VerQueryValueA(block, path, value, length);
}

// Starting a program by its command line (the work of CreateProcessA).
struct STARTUPINFOA {
  DWORD cb;  // sizeof(STARTUPINFOA)
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
struct PROCESS_INFORMATION {
  HANDLE hProcess;  // null: programs are not waited for here
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
// What the program itself was started with: nothing but the size here.
WINAPI_EXPORT void GetStartupInfoA(STARTUPINFOA* info);
// Without an application name the command line is split as WinExec splits
// it and its first word found as WinExec finds it; with one, that names the
// program and the whole line gives its arguments (its own first word is the
// program's name). Inheritance, creation flags, the environment and the
// start-up information are accepted and not used; the folder is the
// program's working folder when given. FALSE with ERROR_FILE_NOT_FOUND when
// no program is found, or the error of starting it.
WINAPI_EXPORT BOOL CreateProcessA(LPCSTR application, LPSTR command_line, void* process_attributes,
                                  void* thread_attributes, BOOL inherit, DWORD flags, void* environment,
                                  LPCSTR folder, STARTUPINFOA* startup, PROCESS_INFORMATION* out);

// The file: URL of a Windows path (a drive path, absolute or taken against
// the current folder): "file://" and the host path, every byte but the
// unreserved ones and "/" percent-encoded as UTF-8. The size is in and out:
// the URL's length on success, the size needed (its NUL included) with
// E_POINTER when the buffer is too small. E_INVALIDARG for a path that
// names no host file's place (an unmapped drive, a name Windows refuses).
using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
WINAPI_EXPORT HRESULT UrlCreateFromPathA(LPCSTR path, LPSTR url, DWORD* size, DWORD reserved);

}  // namespace win
