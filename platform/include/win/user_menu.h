// Menus: the model (bars, pop-ups, items and their states, the system
// menu), and their operation by mouse and keyboard: the menu bar with Alt,
// F10 and mnemonics, pop-ups walked with the arrows, TrackPopupMenu.
#pragma once

#include "win/types.h"

namespace win {

// menus opened with TrackPopupMenu come later)

constexpr UINT MF_INSERT = 0x00000000;
constexpr UINT MF_CHANGE = 0x00000080;
constexpr UINT MF_APPEND = 0x00000100;
constexpr UINT MF_DELETE = 0x00000200;
constexpr UINT MF_REMOVE = 0x00001000;
constexpr UINT MF_BYCOMMAND = 0x00000000;
constexpr UINT MF_BYPOSITION = 0x00000400;
constexpr UINT MF_SEPARATOR = 0x00000800;
constexpr UINT MF_ENABLED = 0x00000000;
constexpr UINT MF_GRAYED = 0x00000001;
constexpr UINT MF_DISABLED = 0x00000002;
constexpr UINT MF_UNCHECKED = 0x00000000;
constexpr UINT MF_CHECKED = 0x00000008;
constexpr UINT MF_USECHECKBITMAPS = 0x00000200;
constexpr UINT MF_STRING = 0x00000000;
constexpr UINT MF_BITMAP = 0x00000004;
constexpr UINT MF_OWNERDRAW = 0x00000100;
constexpr UINT MF_POPUP = 0x00000010;
constexpr UINT MF_MENUBARBREAK = 0x00000020;
constexpr UINT MF_MENUBREAK = 0x00000040;
constexpr UINT MF_UNHILITE = 0x00000000;
constexpr UINT MF_HILITE = 0x00000080;
constexpr UINT MF_DEFAULT = 0x00001000;
constexpr UINT MF_SYSMENU = 0x00002000;
constexpr UINT MF_HELP = 0x00004000;
constexpr UINT MF_RIGHTJUSTIFY = 0x00004000;
constexpr UINT MF_MOUSESELECT = 0x00008000;
constexpr UINT MF_END = 0x00000080;

WINAPI_EXPORT HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
WINAPI_EXPORT HMENU CreateMenu();
WINAPI_EXPORT HMENU CreatePopupMenu();
// Destroys the pop-ups inside too.
WINAPI_EXPORT BOOL DestroyMenu(HMENU menu);
WINAPI_EXPORT BOOL IsMenu(HMENU menu);
WINAPI_EXPORT HMENU GetMenu(HWND w);
WINAPI_EXPORT BOOL SetMenu(HWND w, HMENU menu);
// The window's copy of the system menu, made at the first call; with revert
// the copy is dropped and null returned.
WINAPI_EXPORT HMENU GetSystemMenu(HWND w, BOOL revert);
WINAPI_EXPORT HMENU GetSubMenu(HMENU menu, int position);
WINAPI_EXPORT int GetMenuItemCount(HMENU menu);
// -1 for a pop-up or a bad position.
WINAPI_EXPORT UINT GetMenuItemID(HMENU menu, int position);
// The item's MF_ flags (for a pop-up the item count in the high byte);
// 0xFFFFFFFF when there is no such item. By command, pop-ups are searched too.
WINAPI_EXPORT UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The previous MF_GRAYED/MF_DISABLED state (MF_CHECKED state), or -1.
WINAPI_EXPORT BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
WINAPI_EXPORT DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
WINAPI_EXPORT BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
// position -1 with MF_BYPOSITION appends.
WINAPI_EXPORT BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
WINAPI_EXPORT BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
// DeleteMenu destroys a pop-up item's menu, RemoveMenu keeps it.
WINAPI_EXPORT BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
WINAPI_EXPORT BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// The length; with a null buffer the length the text needs.
WINAPI_EXPORT int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
WINAPI_EXPORT BOOL DrawMenuBar(HWND w);
// The menu argument of AppendMenuA and others for a pop-up item.
inline UINT_PTR popup_menu_id(HMENU popup) {
  return popup.v;
}

// Check marks: bitmaps for the unchecked and checked states of an item
// (null for none: the standard mark when checked).
WINAPI_EXPORT BOOL SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked);
// The size of check-mark bitmaps: width in the low word, height in the high.
WINAPI_EXPORT LONG GetMenuCheckMarkDimensions();
// Draws or removes the highlight of a menu bar item.
WINAPI_EXPORT BOOL HiliteMenuItem(HWND w, HMENU menu, UINT item, UINT flags);
// The screen rectangle of an item of the window's menu bar (or of an open
// pop-up).
WINAPI_EXPORT BOOL GetMenuItemRect(HWND w, HMENU menu, UINT position, RECT* out);

// ---------------------------------------------------------------------------
// Operating menus
//
// A menu loop sends the owner WM_ENTERMENULOOP, WM_INITMENU (the bar or the
// system menu), WM_INITMENUPOPUP (HIWORD(lParam) TRUE for the system menu)
// before each pop-up opens, WM_MENUSELECT as the selection moves (0xFFFF and
// a null menu at the end), WM_MENUCHAR for a key no item has as its
// mnemonic, WM_ENTERIDLE (MSGF_MENU) while waiting, WM_EXITMENULOOP; the
// chosen command is posted as WM_COMMAND (WM_SYSCOMMAND for the system
// menu). Each message of the loop goes through the WH_MSGFILTER hooks
// (MSGF_MENU) first. Grayed and disabled items are selected but not chosen.

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// WM_MENUCHAR answers (in the high word; the item position in the low).
constexpr LRESULT MNC_IGNORE = 0;
constexpr LRESULT MNC_CLOSE = 1;
constexpr LRESULT MNC_EXECUTE = 2;
constexpr LRESULT MNC_SELECT = 3;
constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) {
  return static_cast<LRESULT>(static_cast<LONG>(MAKELONG(lo, hi)));
}

// Opens the pop-up at a screen point and runs its loop. A button going up
// over an enabled item chooses it (the right button only with
// TPM_RIGHTBUTTON); a button going down outside the menu, Escape or Alt
// ends the loop. With TPM_RETURNCMD the chosen command (0 for none) is
// returned and not posted; otherwise TRUE when the loop ran.
WINAPI_EXPORT BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                                  const RECT* reserved_rect);
// Ends the menu loop that is running.
WINAPI_EXPORT BOOL EndMenu();

inline HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  return LoadMenuA(instance, name);
}
inline BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  return AppendMenuA(menu, flags, id, text);
}
inline BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  return InsertMenuA(menu, position, flags, id, text);
}
inline BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  return ModifyMenuA(menu, position, flags, id, text);
}
inline int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  return GetMenuStringA(menu, item, buffer, size, flags);
}

}  // namespace win
