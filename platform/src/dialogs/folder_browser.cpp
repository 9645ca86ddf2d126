// The folder browser: a dialog of the layer that walks folders (parent,
// subfolders, drives) and answers the chosen one as an item list holding
// its path, with the caller's callback told of the start and each change.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/dialog_internal.h"
#include "win/kernel.h"

namespace win {

// Runs a modal folder picker and hands its answer back as a heap block. SHBrowseForFolderA builds
// the dialog template and passes a Browser through the init parameter to proc, which keeps it in
// DWLP_USER. From there fill lists the current folder, selected turns a list row into a path, go
// moves to another folder and tell reports to the caller's callback. On OK the choice travels out
// in Browser::folder, and make_list wraps it in a tagged block that SHGetPathFromIDListA reads and
// CoTaskMemFree releases.
struct ItemIdList {
  uint32_t magic;
  char path[MAX_PATH];
};

namespace dlg {
namespace {

constexpr uint32_t kMagic = 0x51354649;  // a tag that tells our blocks from others
constexpr int kTitle = 100, kStatus = 101, kPath = 102, kList = 103, kEdit = 104;

struct Browser {
  BROWSEINFOA* info = nullptr;
  HWND dialog;
  std::string folder;  // with a trailing backslash
};

// The caller owns the block. Null means that memory ran out or that the path and its terminator
// don't fit in MAX_PATH bytes.
ItemIdList* make_list(const std::string& path) {
  if (path.size() >= MAX_PATH) return nullptr;
  auto* l = static_cast<ItemIdList*>(std::calloc(1, sizeof(ItemIdList)));
  if (!l) return nullptr;
  l->magic = kMagic;
  std::memcpy(l->path, path.c_str(), path.size() + 1);
  return l;
}

// Roots keep their backslash, because "C:" alone means the drive's current directory: "C:\Temp\"
// gives "C:\Temp", but "C:\" stays.
std::string without_slash(const std::string& f) {
  return f.size() > 3 && f.back() == '\\' ? f.substr(0, f.size() - 1) : f;
}

bool is_folder(const std::string& p) {
  DWORD a = GetFileAttributesA(p.c_str());
  // The failure value has all bits set, so the directory bit alone would take a missing path for a
  // folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder the selection names: a subfolder, the parent, or the one shown.
std::string selected(Browser* b) {
  LRESULT i = SendDlgItemMessageA(b->dialog, kList, LB_GETCURSEL, 0, 0);
  if (i < 0) return without_slash(b->folder);
  // Room for the longest cFileName (MAX_PATH - 1 characters), the two brackets fill adds and the
  // terminator.
  char name[MAX_PATH + 2];
  SendDlgItemMessageA(b->dialog, kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
  std::string n = name;
  if (n.size() >= 2 && n.front() == '[') n = n.substr(1, n.size() - 2);
  if (n == "..") {
    std::string f = without_slash(b->folder);
    size_t cut = f.rfind('\\');
    // From "C:\A\B" the cut is at 4, giving "C:\A"; from "C:\A" it is at 2, and three characters
    // are kept for the root "C:\".
    return cut == std::string::npos || cut < 2 ? f.substr(0, 3)
                                               : (cut == 2 ? f.substr(0, 3) : f.substr(0, cut));
  }
  // A drive row such as "[d:]" stands on its own and isn't joined to the current folder.
  if (n.size() == 2 && n[1] == ':') return n + "\\";
  return b->folder + n;
}

// The item list lives only during the callback, which must copy what it wants to keep. For a path
// too long for make_list the callback gets null.
void tell(Browser* b, UINT msg, const std::string& path) {
  if (!b->info->lpfn) return;
  ItemIdList* l = make_list(path);
  b->info->lpfn(b->dialog, msg, reinterpret_cast<LPARAM>(l), b->info->lParam);
  std::free(l);
}

void fill(Browser* b) {
  HWND list = GetDlgItem(b->dialog, kList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  if (b->folder.size() > 3) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((b->folder + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      // Names that begin with a dot are left out of the list.
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n != "." && n != ".." && n[0] != '.')
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("[" + n + "]").c_str()));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  // A root has no parent row, so the other drives are offered here instead; the current one is
  // skipped.
  if (b->folder.size() <= 3) {
    for (char d = 'a'; d <= 'z'; ++d) {
      std::string root = std::string(1, d) + ":\\";
      if (is_folder(root) && !(std::tolower(static_cast<unsigned char>(b->folder[0])) == d))
        SendMessageA(list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(("[" + root.substr(0, 2) + "]").c_str()));
    }
  }
  SetDlgItemTextA(b->dialog, kPath, without_slash(b->folder).c_str());
}

// A path that isn't a folder leaves the dialog as it was, without a callback. Otherwise the folder
// and list are updated before tell, so a callback that sends BFFM_SETSELECTIONA back meets a
// finished state.
void go(Browser* b, const std::string& folder) {
  char full[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  // A result of sizeof full or more is the size needed, not a length written, so the path is then
  // used as given.
  std::string f = n > 0 && n < sizeof full ? std::string(full, n) : folder;
  if (!is_folder(f)) return;
  if (f.back() != '\\') f += '\\';
  b->folder = f;
  fill(b);
  tell(b, BFFM_SELCHANGED, without_slash(b->folder));
}

INT_PTR proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  auto* b = reinterpret_cast<Browser*>(GetWindowLongPtrA(d, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      // Stored before tell runs: messages the callback sends re-enter proc, which finds the
      // Browser here.
      SetWindowLongPtrA(d, DWLP_USER, lp);
      b = reinterpret_cast<Browser*>(lp);
      b->dialog = d;
      SetDlgItemTextA(d, kTitle, b->info->lpszTitle ? b->info->lpszTitle : "");
      char cur[MAX_PATH];
      DWORD n = GetCurrentDirectoryA(sizeof cur, cur);
      b->folder = n ? std::string(cur, n) : "C:\\";
      if (b->folder.back() != '\\') b->folder += '\\';
      fill(b);
      // Comes after fill, so that a selection the callback makes now replaces the starting folder
      // and isn't overwritten.
      tell(b, BFFM_INITIALIZED, "");
      SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, kList).v), TRUE);
      // FALSE keeps the dialog manager from moving the focus just set.
      return FALSE;
    }
    case BFFM_SETSELECTIONA:
      // A nonzero wp means lp is a path string, zero that it is an item list.
      if (b && lp)
        go(b, wp ? std::string(reinterpret_cast<const char*>(lp))
                 : std::string(reinterpret_cast<const ItemIdList*>(lp)->path));
      return TRUE;
    case BFFM_SETSTATUSTEXTA:
      SetDlgItemTextA(d, kStatus, lp ? reinterpret_cast<const char*>(lp) : "");
      return TRUE;
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(d, IDOK), lp != 0);
      return TRUE;
    case WM_COMMAND:
      if (!b) return FALSE;
      switch (LOWORD(wp)) {
        case kList:
          if (HIWORD(wp) == LBN_DBLCLK) go(b, selected(b));
          // A single selection is only reported; the dialog moves to another folder on a double
          // click.
          if (HIWORD(wp) == LBN_SELCHANGE) tell(b, BFFM_SELCHANGED, selected(b));
          return TRUE;
        case IDOK: {
          std::string chosen = selected(b);
          char typed[MAX_PATH] = "";
          if (GetDlgItem(d, kEdit)) GetDlgItemTextA(d, kEdit, typed, sizeof typed);
          // Typed text wins over the list selection. With "C:\Work\" shown, "Temp" becomes
          // "C:\Work\Temp", while "D:\Temp" is taken whole.
          if (typed[0]) chosen = typed[1] == ':' ? typed : b->folder + typed;
          if (!is_folder(chosen)) {
            MessageBeep(0);
            return TRUE;
          }
          // From here on the folder may lack its trailing backslash; SHBrowseForFolderA takes both
          // forms.
          b->folder = chosen;
          EndDialog(d, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(d, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

TemplateItem item(WORD cls, DWORD style, int id, int x, int y, int cx, int cy, const char* title) {
  TemplateItem it;
  it.class_ordinal = cls;
  it.style = WS_CHILD | WS_VISIBLE | style;
  it.id = static_cast<DWORD>(id);
  it.x = static_cast<short>(x);
  it.y = static_cast<short>(y);
  it.cx = static_cast<short>(cx);
  it.cy = static_cast<short>(cy);
  it.title = title;
  return it;
}

}  // namespace
}  // namespace dlg

// Returns a block the caller releases with CoTaskMemFree, or null on cancel, on null info or when
// make_list fails.
ItemIdList* SHBrowseForFolderA(BROWSEINFOA* info) {
  using namespace dlg;
  if (!info) return nullptr;
  Template t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  t.has_font = true;
  t.point_size = 8;
  t.face = "Helv";
  t.caption = "Browse for Folder";
  t.cx = 180;
  t.cy = 170;
  t.items = {
      item(0x82, SS_LEFT, kTitle, 6, 6, 168, 18, ""),
      item(0x82, SS_LEFT | SS_NOPREFIX, kPath, 6, 26, 168, 9, ""),
      item(0x83, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kList, 6, 38, 168, 88, ""),
  };
  if (info->ulFlags & BIF_STATUSTEXT) t.items.push_back(item(0x82, SS_LEFT, kStatus, 6, 128, 168, 9, ""));
  if (info->ulFlags & BIF_EDITBOX)
    t.items.push_back(item(0x81, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kEdit, 6, 132, 168, 12, ""));
  // The buttons go last because template order is also the Tab order.
  t.items.push_back(item(0x80, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 68, 150, 50, 14, "OK"));
  t.items.push_back(item(0x80, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 124, 150, 50, 14, "Cancel"));
  Browser b;
  b.info = info;
  INT_PTR r = dialog_box(HINSTANCE(), t, info->hwndOwner, proc, reinterpret_cast<LPARAM>(&b));
  if (r != IDOK) return nullptr;
  std::string chosen =
      b.folder.size() > 3 && b.folder.back() == '\\' ? b.folder.substr(0, b.folder.size() - 1) : b.folder;
  if (info->pszDisplayName) {
    size_t cut = chosen.find_last_of('\\');
    // "C:\A\Temp" shows as "Temp"; for "C:\" nothing follows the backslash, so the whole root is
    // used.
    std::string name = cut == std::string::npos || cut + 1 >= chosen.size() ? chosen : chosen.substr(cut + 1);
    // The caller's buffer must hold MAX_PATH bytes; a longer name is cut to leave room for the
    // terminator.
    size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, name.data(), n);
    info->pszDisplayName[n] = 0;
  }
  return make_list(chosen);
}

// The path buffer needs MAX_PATH bytes, the most make_list stores. On FALSE it is left untouched.
BOOL SHGetPathFromIDListA(const ItemIdList* list, LPSTR path) {
  if (!list || !path || list->magic != dlg::kMagic) return FALSE;
  std::memcpy(path, list->path, std::strlen(list->path) + 1);
  return TRUE;
}

// Frees only blocks that carry the tag; null and others are ignored. The tag is read first, so the
// pointer must lead to at least four readable bytes.
void CoTaskMemFree(void* block) {
  auto* l = static_cast<ItemIdList*>(block);
  if (l && l->magic == dlg::kMagic) {
    l->magic = 0;
    std::free(l);
  }
}

}  // namespace win
