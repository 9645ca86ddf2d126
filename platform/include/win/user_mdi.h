// Multiple-document windows: the "MDICLIENT" class that holds a frame's
// document windows, the default procedures of the frame and of a document
// window, the WM_MDI messages and the window menu's list of documents.
#pragma once

#include "win/user.h"
#include "win/user_menu.h"

namespace win {

constexpr UINT WM_MDIRESTORE = 0x0223;
constexpr UINT WM_MDINEXT = 0x0224;
constexpr UINT WM_MDIMAXIMIZE = 0x0225;
constexpr UINT WM_MDITILE = 0x0226;
constexpr UINT WM_MDICASCADE = 0x0227;
constexpr UINT WM_MDIICONARRANGE = 0x0228;
constexpr UINT WM_MDIGETACTIVE = 0x0229;
constexpr UINT WM_MDISETMENU = 0x0230;
constexpr UINT WM_MDIREFRESHMENU = 0x0234;

constexpr WPARAM MDITILE_VERTICAL = 0x0000;
constexpr WPARAM MDITILE_HORIZONTAL = 0x0001;
constexpr WPARAM MDITILE_SKIPDISABLED = 0x0002;

// lpCreateParams of the client's CREATESTRUCT.
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild;
};

// lParam of WM_MDICREATE; the child's CREATESTRUCT carries a pointer to it.
struct MDICREATESTRUCTA {
  LPCSTR szClass;
  LPCSTR szTitle;
  HANDLE hOwner;
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
};

WINAPI_EXPORT LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp);
WINAPI_EXPORT LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wp, LPARAM lp);
// Ctrl+F4 closes the active document window and Ctrl+F6 activates the
// next; TRUE when the message was such a key.
WINAPI_EXPORT BOOL TranslateMDISysAccel(HWND client, MSG* msg);

inline LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
  return DefFrameProcA(frame, client, msg, wp, lp);
}
inline LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
  return DefMDIChildProcA(child, msg, wp, lp);
}

}  // namespace win
