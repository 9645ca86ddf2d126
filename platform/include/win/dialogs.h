// Dialog boxes of the platform layer: templates, modeless and modal
// dialogs, the dialog procedure contract, keyboard navigation, dialog
// units, the item helpers, and the records of the file and folder dialogs.
//
// Templates have the binary layouts of DIALOG and DIALOGEX resources
// (texts as UTF-16, turned into code page 1252 when the dialog is made).
// The dialog window class "#32770" keeps DLGWINDOWEXTRA window bytes: the
// message result at DWL_MSGRESULT (32 bits), the dialog procedure at
// DWL_DLGPROC (as a procedure token, see GetWindowLongA), the caller's
// value at DWL_USER (32 bits) and a pointer-sized one at DWLP_USER.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win/controls.h"
#include "win/types.h"
#include "win/user.h"

namespace win {

using INT_PTR = intptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// ---------------------------------------------------------------------------
// Templates

constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_3DLOOK = 0x04;
constexpr DWORD DS_FIXEDSYS = 0x08;
constexpr DWORD DS_NOFAILCREATE = 0x10;
constexpr DWORD DS_LOCALEDIT = 0x20;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_NOIDLEMSG = 0x100;
constexpr DWORD DS_SETFOREGROUND = 0x200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

#pragma pack(push, 2)
// The fixed start of a DIALOG template; menu, class, caption and font
// follow as name-or-ordinal fields.
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18);
static_assert(sizeof(DLGITEMTEMPLATE) == 18);

// A template read into its parts by the layer's checked reader: every
// count, string and item is read within the resource's bytes. Texts are in
// code page 1252; a name given as 0xFFFF and a number keeps the number in
// the ordinal field and an empty string.
struct DialogTemplateItem {
  DWORD style = 0;
  DWORD exstyle = 0;
  DWORD help_id = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  WORD class_ordinal = 0;  // 0x80 button .. 0x85 combo box; 0 for a name
  std::string class_name;
  WORD title_ordinal = 0;  // set when the title is 0xFFFF and a number
  std::string title;
  std::vector<BYTE> data;  // creation data
};
struct DialogTemplate {
  bool extended = false;
  DWORD style = 0;
  DWORD exstyle = 0;
  DWORD help_id = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD menu_ordinal = 0;
  std::string menu_name;
  WORD class_ordinal = 0;
  std::string class_name;
  std::string caption;
  bool has_font = false;
  WORD point_size = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::string face;
  std::vector<DialogTemplateItem> items;
};
// Reads a DIALOG or DIALOGEX template of `size` bytes; FALSE when any field
// runs past the end.
WINAPI_EXPORT BOOL ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out);
// Finds and reads the dialog template resource `name` of a module; FALSE
// (with the last error set) when there is none or it does not fit.
WINAPI_EXPORT BOOL ReadDialogTemplateA(HINSTANCE instance, LPCSTR name, DialogTemplate* out);
// The class name of a predefined class ordinal, null for others.
WINAPI_EXPORT LPCSTR DialogClassOfOrdinal(WORD ordinal);

// ---------------------------------------------------------------------------
// Dialog windows

constexpr int DLGWINDOWEXTRA = 30;
constexpr int DWL_MSGRESULT = 0;
constexpr int DWL_DLGPROC = 4;
constexpr int DWL_USER = 8;
constexpr int DWLP_USER = 16;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;

// WM_GETDLGCODE answers
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// The dialog is made hidden, gets WM_SETFONT (with DS_SETFONT) and
// WM_INITDIALOG (focus to the first tab stop when it answers TRUE), and is
// shown when its template has WS_VISIBLE. Classes named by the template or
// its items are looked up in `instance` first.
WINAPI_EXPORT HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init);
WINAPI_EXPORT HWND CreateDialogIndirectParamA(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc,
                                              LPARAM init);
// Modal: the owner (its top-level window) is disabled while the dialog
// runs its own loop; -1 when the dialog cannot be made.
WINAPI_EXPORT INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init);
WINAPI_EXPORT INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc,
                                              LPARAM init);
inline HWND CreateDialogA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
  return CreateDialogParamA(instance, name, owner, proc, 0);
}
inline INT_PTR DialogBoxA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
  return DialogBoxParamA(instance, name, owner, proc, 0);
}
// Ends a modal dialog with the result (its loop ends after the message
// being handled); a modeless dialog is only hidden.
WINAPI_EXPORT BOOL EndDialog(HWND dialog, INT_PTR result);

// A program's own modal box (a dialog standing in for a message box) where
// nobody is there to answer it: a test's queued answer (see
// win/user_testing.h) is taken first; on the headless backend, unless a test
// has turned message-box dialogs on (win/dialogs_testing.h), the box is
// answered at once with `default_answer`. Either way it is recorded with the
// message boxes and TRUE returned with *answer set. FALSE when the dialog
// must be shown; the caller then records nothing.
WINAPI_EXPORT BOOL AnswerBoxUnshown(HWND owner, LPCSTR caption, LPCSTR text, UINT type, int default_answer,
                                    int* answer);

WINAPI_EXPORT LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Keyboard navigation in a dialog: Tab and Shift+Tab through WS_TABSTOP
// controls, arrows within a WS_GROUP group, Alt+letter and letters to the
// control with that mnemonic, Enter to the default button, Escape to
// IDCANCEL; the controls' WM_GETDLGCODE answers decide which keys they keep.
// TRUE when the message was the dialog's (it has been handled then).
// (IsDialogMessageA is declared in win/user.h.)

WINAPI_EXPORT HWND GetDlgItem(HWND dialog, int id);
WINAPI_EXPORT int GetDlgCtrlID(HWND w);
WINAPI_EXPORT LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp);
WINAPI_EXPORT BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
WINAPI_EXPORT UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
WINAPI_EXPORT BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// Leading and trailing blanks are allowed; `ok` is FALSE (and 0 returned)
// for a text that is not a number or is out of range.
WINAPI_EXPORT UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed);
WINAPI_EXPORT BOOL CheckDlgButton(HWND dialog, int id, UINT check);
WINAPI_EXPORT UINT IsDlgButtonChecked(HWND dialog, int id);
WINAPI_EXPORT BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// The next (or previous) control with WS_TABSTOP, or within the group.
WINAPI_EXPORT HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
WINAPI_EXPORT HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Dialog units of the dialog's font to pixels.
WINAPI_EXPORT BOOL MapDialogRect(HWND dialog, RECT* r);
// The base units of the system font: width in the low word, height in the
// high word.
WINAPI_EXPORT LONG GetDialogBaseUnits();

// ---------------------------------------------------------------------------
// File dialogs

struct OPENFILENAMEA;
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs "description\0patterns\0", ending with "\0"
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
using OPENFILENAME = OPENFILENAMEA;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_SHAREAWARE = 0x00004000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000;
constexpr DWORD OFN_NOLONGNAMES = 0x00040000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

// Item ids of the file dialog (the same in custom templates).
constexpr int stc1 = 0x0440;
constexpr int stc2 = 0x0441;
constexpr int stc3 = 0x0442;
constexpr int stc4 = 0x0443;
constexpr int lst1 = 0x0460;
constexpr int lst2 = 0x0461;
constexpr int cmb1 = 0x0470;
constexpr int cmb2 = 0x0471;
constexpr int edt1 = 0x0480;
constexpr int chx1 = 0x0410;
constexpr int psh15 = 0x040E;
constexpr int pshHelp = psh15;

// Notifications to an Explorer-style hook (WM_NOTIFY with an OFNOTIFYA).
constexpr UINT CDN_FIRST = static_cast<UINT>(-601);
constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr UINT CDN_SHAREVIOLATION = CDN_FIRST - 3;
constexpr UINT CDN_HELP = CDN_FIRST - 4;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

struct OFNOTIFYA {
  NMHDR hdr;
  OPENFILENAMEA* lpOFN;
  LPSTR pszFile;
};

// Requests to the file dialog (sent to the dialog, the parent of an
// Explorer-style hook's child dialog).
constexpr UINT CDM_FIRST = WM_USER + 100;
constexpr UINT CDM_GETSPEC = CDM_FIRST + 0;
constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 1;
constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 2;
constexpr UINT CDM_SETCONTROLTEXT = CDM_FIRST + 4;
constexpr UINT CDM_HIDECONTROL = CDM_FIRST + 5;
constexpr UINT CDM_SETDEFEXT = CDM_FIRST + 6;

// The registered messages of the older hook: sent to the hook before the
// dialog accepts a name (a nonzero answer refuses it), and when the
// selection in the file list changes.
inline constexpr const char* FILEOKSTRINGA = "commdlg_FileNameOK";
inline constexpr const char* LBSELCHSTRINGA = "commdlg_LBSelChangedNotify";

// FALSE when the user cancels or on a failure (then CommDlgExtendedError
// tells which). The start folder is lpstrInitialDir, else the folder of the
// name in lpstrFile, else the current folder. A typed folder or drive is
// entered, a typed pattern filters the list; the folder must exist and, with
// OFN_FILEMUSTEXIST, the file; the Save dialog asks before replacing a file
// with OFN_OVERWRITEPROMPT; lpstrDefExt is added to a name without one. The
// older hook gets every message first (WM_INITDIALOG with the record,
// FILEOKSTRINGA before a name is taken: nonzero refuses it); with
// OFN_EXPLORER the custom template is a child dialog whose procedure is the
// hook and gets the CDN_* notifications (DWL_MSGRESULT nonzero refuses
// CDN_FILEOK) and may send CDM_* to its parent. IDABORT or IDCANCEL posted
// to the dialog ends it with FALSE.
WINAPI_EXPORT BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
WINAPI_EXPORT BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
// (GetFileTitleA is in win/shell.h.)

constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_NOHINSTANCE = 0x0004;
constexpr DWORD CDERR_LOADSTRFAILURE = 0x0005;
constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
constexpr DWORD CDERR_LOADRESFAILURE = 0x0007;
constexpr DWORD CDERR_LOCKRESFAILURE = 0x0008;
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
constexpr DWORD CDERR_MEMLOCKFAILURE = 0x000A;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
// The error of the last common dialog call, 0 after success or cancel.
WINAPI_EXPORT DWORD CommDlgExtendedError();

// ---------------------------------------------------------------------------
// The folder browser

using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);
struct BROWSEINFOA {
  HWND hwndOwner;
  const void* pidlRoot;  // null: the whole file system
  LPSTR pszDisplayName;  // at least MAX_PATH bytes: the chosen folder's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
using BROWSEINFO = BROWSEINFOA;
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_SETSELECTIONA = WM_USER + 102;
constexpr UINT BFFM_SETSTATUSTEXTA = WM_USER + 100;
constexpr UINT BFFM_ENABLEOK = WM_USER + 101;

// The dialog starts in the current folder; the callback gets
// BFFM_INITIALIZED, then BFFM_SELCHANGED with an item list of each folder
// chosen in the list, and may send BFFM_SETSELECTIONA (wParam TRUE: lParam
// is a path), BFFM_SETSTATUSTEXTA and BFFM_ENABLEOK to the dialog. The
// answer is an item list holding the chosen folder's path, freed with
// CoTaskMemFree; null when the user cancels. pszDisplayName (MAX_PATH
// bytes) gets the folder's own name.
struct ItemIdList;
WINAPI_EXPORT ItemIdList* SHBrowseForFolderA(BROWSEINFOA* info);
// Copies the folder path (MAX_PATH bytes at most) of a browser answer.
WINAPI_EXPORT BOOL SHGetPathFromIDListA(const ItemIdList* list, LPSTR path);
// Frees a browser answer; blocks of other kinds are left alone.
WINAPI_EXPORT void CoTaskMemFree(void* block);

// ---------------------------------------------------------------------------
// The A-less names

inline HWND CreateDialogParam(HINSTANCE i, LPCSTR n, HWND o, DLGPROC p, LPARAM l) {
  return CreateDialogParamA(i, n, o, p, l);
}
inline INT_PTR DialogBoxParam(HINSTANCE i, LPCSTR n, HWND o, DLGPROC p, LPARAM l) {
  return DialogBoxParamA(i, n, o, p, l);
}
inline LRESULT DefDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  return DefDlgProcA(d, m, w, l);
}
inline LRESULT SendDlgItemMessage(HWND d, int id, UINT m, WPARAM w, LPARAM l) {
  return SendDlgItemMessageA(d, id, m, w, l);
}
inline BOOL SetDlgItemText(HWND d, int id, LPCSTR t) {
  return SetDlgItemTextA(d, id, t);
}
inline UINT GetDlgItemText(HWND d, int id, LPSTR b, int n) {
  return GetDlgItemTextA(d, id, b, n);
}
inline BOOL GetOpenFileName(OPENFILENAMEA* o) {
  return GetOpenFileNameA(o);
}
inline BOOL GetSaveFileName(OPENFILENAMEA* o) {
  return GetSaveFileNameA(o);
}

}  // namespace win
