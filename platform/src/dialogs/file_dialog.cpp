// The Open and Save As dialogs: a dialog of the layer with the file name,
// the file and folder lists, the file types and the drives under their
// standard ids; custom templates that replace the dialog (the older look)
// or join it as a child (OFN_EXPLORER), hooks with their commands or
// notifications, the typed-name checks, the overwrite prompt and the
// extended errors.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "controls/controls_internal.h"
#include "dialogs/dialog_internal.h"
#include "dialogs/file_dialog_internal.h"
#include "kernel/kernel_internal.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace win::dlg {
namespace {

// Shared by all the dialogs here and cleared whenever run() starts, so it describes the latest
// call only.
DWORD g_error = 0;

// The state of one running dialog. run() keeps it on its stack and lists its address in
// open_dialogs() for as long as the dialog runs, so no pointer to it may outlive that call. ofn is
// the caller's own record, which is read and updated in place.
struct FileDlg {
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  bool explorer = false;
  HWND dialog;
  HWND child;                                                // the Explorer-style custom dialog
  std::string folder;                                        // with a trailing backslash
  std::vector<std::pair<std::string, std::string>> filters;  // description, patterns
  // Comes from the chosen file type or from a pattern typed in the name box; several patterns are
  // separated by ';'.
  std::string pattern;                                       // what the file list shows now
  std::string def_ext;
  // Registered message numbers with which the older hook is called, for the final check of a file
  // and for a new selection in the file list.
  UINT fileok_msg = 0, selchange_msg = 0;
  LPOFNHOOKPROC child_hook = nullptr;  // the hook the custom dialog passes its messages to
};

// Holds more than one entry when a hook opens another file dialog while the first still runs.
std::vector<FileDlg*>& open_dialogs() {
  static std::vector<FileDlg*> v;
  return v;
}

// Finds a record by either of its windows. The child is compared only when it is set, so that an
// empty handle does not match a record without a child.
FileDlg* of(HWND w) {
  for (FileDlg* f : open_dialogs())
    if (f->dialog == w || (f->child && f->child == w)) return f;
  return nullptr;
}

bool has_wildcards(const std::string& s) {
  return s.find_first_of("*?") != std::string::npos;
}

bool is_folder(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string with_slash(std::string p) {
  if (!p.empty() && p.back() != '\\') p += '\\';
  return p;
}

// An absolute form of a name typed in the folder.
std::string absolute(const FileDlg* f, const std::string& name) {
  // A name with a drive is taken as it is, one that begins with a backslash gets the drive of the
  // current folder, and others are placed in that folder. In C:\DATA\, the name \X.TXT becomes
  // C:\X.TXT and X.TXT becomes C:\DATA\X.TXT.
  if (name.size() >= 2 && name[1] == ':') return name;
  if (!name.empty() && name[0] == '\\') return f->folder.substr(0, 2) + name;
  return f->folder + name;
}

// Folds "." and ".." out of an absolute path.
std::string normal(const std::string& path) {
  char out[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof out, out, nullptr);
  // The call returns 0 on failure and the needed size when the buffer is too small; in both cases
  // the path is handed back unchanged.
  return n > 0 && n < sizeof out ? std::string(out, n) : path;
}

// Tries the pieces between semicolons in turn, without their leading spaces, so "*.c; *.h" works
// as two patterns. An empty piece matches nothing.
bool matches(const std::string& name, const std::string& patterns) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    // For the last piece, end is the full length, which makes start one more than that and ends
    // the loop.
    if (end == std::string::npos) end = patterns.size();
    std::string p = patterns.substr(start, end - start);
    while (!p.empty() && p.front() == ' ') p.erase(p.begin());
    if (!p.empty() && wildcard_match(p.c_str(), name.c_str())) return true;
    start = end + 1;
  }
  return false;
}

// Rebuilds both lists from f->folder and f->pattern, so callers set these first. The folder must
// end in a backslash, because the search pattern is made by adding "*" directly to it.
void fill_lists(FileDlg* f) {
  HWND d = f->dialog;
  HWND files = GetDlgItem(d, lst1), folders = GetDlgItem(d, lst2);
  // Redrawing is off while the file list is refilled; the later InvalidateRect then paints the
  // result in one go.
  SendMessageA(files, WM_SETREDRAW, FALSE, 0);
  SendMessageA(files, LB_RESETCONTENT, 0, 0);
  SendMessageA(folders, LB_RESETCONTENT, 0, 0);
  if (f->folder.size() > 3) SendMessageA(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((f->folder + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      // A name that begins with a dot counts as hidden, just like one with the hidden attribute.
      bool hidden = (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) || n[0] == '.';
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!hidden)
          SendMessageA(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("[" + n + "]").c_str()));
      } else if (!hidden && matches(n, f->pattern)) {
        SendMessageA(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
      }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  SendMessageA(files, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(files, nullptr, TRUE);
  std::string shown = f->folder.size() > 3 ? f->folder.substr(0, f->folder.size() - 1) : f->folder;
  SetDlgItemTextA(d, stc1, shown.c_str());
  HWND drives = GetDlgItem(d, cmb2);
  std::string drive = f->folder.substr(0, 2);
  // init() fills the drive box with lower-case entries such as c:, and the text to select is put
  // in the same form.
  for (char& c : drive) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  SendMessageA(drives, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(drive.c_str()));
}

// Does nothing without a custom child. The record lives in this stack frame, so the message has to
// be sent and not posted: SendMessageA returns only after the child has dealt with it.
void send_notify(FileDlg* f, UINT code, const char* file = nullptr) {
  if (!f->child) return;
  OFNOTIFYA n{};
  n.hdr.hwndFrom = f->dialog;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lpOFN = f->ofn;
  n.pszFile = const_cast<LPSTR>(file);
  SendMessageA(f->child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

void set_folder(FileDlg* f, const std::string& folder) {
  f->folder = with_slash(normal(folder));
  fill_lists(f);
  send_notify(f, CDN_FOLDERCHANGE);
}

std::string ext_of_patterns(const std::string& patterns) {
  // The characters after the first pattern's first '.' unless a wildcard.
  size_t end = patterns.find(';');
  // Without a ';' end is npos and the whole text is taken. "*.txt;*.doc" gives txt, "*.html" is
  // cut to htm, and "*.*" gives an empty text.
  std::string p = patterns.substr(0, end);
  size_t dot = p.find('.');
  if (dot == std::string::npos || dot + 1 >= p.size() || p[dot + 1] == '*' || p[dot + 1] == '?') return {};
  return p.substr(dot + 1, 3);
}

// Takes its title from the dialog, so a caption set by the caller also heads the messages.
int box(FileDlg* f, const std::string& text, UINT type) {
  char title[128];
  GetWindowTextA(f->dialog, title, sizeof title);
  return MessageBoxA(f->dialog, text.c_str(), title, type);
}

// Gives the hook the last word on a path. In Explorer style the child gets CDN_FILEOK and its
// answer is read from DWL_MSGRESULT; in the older style the hook is called directly and its return
// value counts. Nonzero refuses, and without a hook nothing is refused.
bool fileok_refused(FileDlg* f, const std::string& path) {
  OPENFILENAMEA* o = f->ofn;
  if (!(o->Flags & OFN_ENABLEHOOK) || !o->lpfnHook) return false;
  if (f->explorer) {
    send_notify(f, CDN_FILEOK, path.c_str());
    return f->child && GetWindowLongA(f->child, DWL_MSGRESULT) != 0;
  }
  return o->lpfnHook(f->dialog, f->fileok_msg, 0, reinterpret_cast<LPARAM>(o)) != 0;
}

// Writes the chosen path into the caller's record; false (the dialog stays)
// only when a hook refuses it.
void accept(FileDlg* f, const std::string& path) {
  OPENFILENAMEA* o = f->ofn;
  size_t slash = path.rfind('\\');
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // The terminating zero needs room too: a path of 12 characters wants nMaxFile of at least 13. If
  // it does not fit, the buffer receives the needed size in its first two bytes instead of a name,
  // capped at 65535, and the dialog ends with FALSE.
  if (o->nMaxFile < path.size() + 1) {
    g_error = FNERR_BUFFERTOOSMALL;
    if (o->lpstrFile && o->nMaxFile >= 2) {
      WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(o->lpstrFile, &need, 2);
    }
    EndDialog(f->dialog, FALSE);
    return;
  }
  std::memcpy(o->lpstrFile, path.c_str(), path.size() + 1);
  // Both offsets count from the start of the path: C:\DIR\A.TXT gives 7 and 9. A dot before
  // name_at belongs to a folder and does not start an extension; with no extension the offset is
  // that of the terminating zero.
  o->nFileOffset = static_cast<WORD>(name_at);
  o->nFileExtension =
      dot != std::string::npos && dot > name_at ? static_cast<WORD>(dot + 1) : static_cast<WORD>(path.size());
  if (o->lpstrFileTitle && o->nMaxFileTitle > 0) {
    std::string title = path.substr(name_at);
    // A title that is too long is cut, with one byte kept for its zero.
    size_t n = std::min<size_t>(title.size(), o->nMaxFileTitle - 1);
    std::memcpy(o->lpstrFileTitle, title.data(), n);
    o->lpstrFileTitle[n] = 0;
  }
  // These two flags are results here, so whatever the caller passed in is cleared before they are
  // set afresh.
  o->Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  if (IsDlgButtonChecked(f->dialog, chx1)) o->Flags |= OFN_READONLY;
  std::string ext = dot != std::string::npos && dot > name_at ? path.substr(dot + 1) : std::string();
  // Compared with the caller's own default extension and not with def_ext, which a change of file
  // type can replace.
  if (o->lpstrDefExt && !equal_nocase(ext, o->lpstrDefExt)) o->Flags |= OFN_EXTENSIONDIFFERENT;
  if (o->lpstrCustomFilter && o->nMaxCustFilter > 0) o->lpstrCustomFilter[0] = 0;
  EndDialog(f->dialog, TRUE);
}

// OK: what the typed name is decides whether the dialog ends.
void on_ok(FileDlg* f) {
  // The cases are tried in order: an empty box takes the list selection, a folder is entered, a
  // pattern filters the list, and only a plain file name goes on to the checks and prompts. Each
  // early return leaves the dialog open.
  OPENFILENAMEA* o = f->ofn;
  char buf[MAX_PATH * 2];
  GetDlgItemTextA(f->dialog, edt1, buf, sizeof buf);
  std::string typed = buf;
  while (!typed.empty() && (typed.front() == ' ')) typed.erase(typed.begin());
  while (!typed.empty() && (typed.back() == ' ')) typed.pop_back();
  if (typed.empty()) {
    LRESULT sel = SendDlgItemMessageA(f->dialog, lst1, LB_GETCURSEL, 0, 0);
    if (sel < 0) {
      MessageBeep(0);
      return;
    }
    SendDlgItemMessageA(f->dialog, lst1, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
    typed = buf;
  }
  // A drive alone, a folder, or a name ending in a backslash: go there.
  if (typed.size() == 2 && typed[1] == ':') typed += '\\';
  std::string full = absolute(f, typed);
  // Tested before the path is split, since a folder may be typed without its trailing backslash
  // and would otherwise be taken for a file name.
  if (typed.back() == '\\' || is_folder(full)) {
    if (!is_folder(full)) {
      box(f, typed + "\nPath does not exist.\nCheck the path, and then try again.",
          MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    set_folder(f, full);
    SetDlgItemTextA(f->dialog, edt1, "");
    return;
  }
  size_t slash = full.rfind('\\');
  std::string folder = full.substr(0, slash + 1), name = full.substr(slash + 1);
  if (!is_folder(folder)) {
    box(f, typed + "\nPath does not exist.\nCheck the path, and then try again.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (has_wildcards(name)) {
    // A pattern filters the list.
    f->pattern = name;
    // Refills the lists with the pattern just stored. The pattern also stays in the name box,
    // fully selected, so that typing replaces it.
    set_folder(f, folder);
    SetDlgItemTextA(f->dialog, edt1, name.c_str());
    SendDlgItemMessageA(f->dialog, edt1, EM_SETSEL, 0, -1);
    return;
  }
  if (name.find_first_of("<>|\"") != std::string::npos || name.size() >= 256) {
    box(f, typed + "\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::string path = normal(full);
  bool has_ext = name.find('.') != std::string::npos;
  // A name without a dot gets the default extension. When opening, an existing file with the bare
  // name wins; when saving, README with the default txt becomes README.txt even if README exists.
  if (!has_ext && !f->def_ext.empty() && (f->save || !exists(path))) path += "." + f->def_ext;
  // Checked only now because the added extension can push the path over the limit.
  if (path.size() >= MAX_PATH) {
    box(f, typed + "\nThe path is too long.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Looked up anew, as the path may just have gained an extension.
  bool there = exists(path);
  if (!f->save) {
    if (!there && (o->Flags & OFN_FILEMUSTEXIST)) {
      box(f, path + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (!there && (o->Flags & OFN_CREATEPROMPT) &&
        box(f, path + "\nThis file does not exist.\nDo you want to create it?", MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
      return;
  } else {
    if (there && (o->Flags & OFN_OVERWRITEPROMPT) &&
        box(f, path + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return;
    if (!there && (o->Flags & OFN_CREATEPROMPT) &&
        box(f, path + "\nThis file does not exist.\nDo you want to create it?", MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
      return;
  }
  // The hook is asked after the checks and prompts, so it sees only a name that has passed them.
  // If it refuses, nothing has yet been written to the caller's buffer.
  if (fileok_refused(f, path)) return;
  accept(f, path);
}

void type_changed(FileDlg* f) {
  LRESULT i = SendDlgItemMessageA(f->dialog, cmb1, CB_GETCURSEL, 0, 0);
  if (i < 0 || static_cast<size_t>(i) >= f->filters.size()) return;
  // The caller's index counts from 1, the combo box from 0.
  f->ofn->nFilterIndex = static_cast<DWORD>(i + 1);
  f->pattern = f->filters[static_cast<size_t>(i)].second;
  std::string ext = ext_of_patterns(f->pattern);
  // The default extension follows the file type only if the caller supplied one. A type such as
  // *.* yields no extension and leaves the former one in place.
  if (!ext.empty() && f->ofn->lpstrDefExt) f->def_ext = ext;
  fill_lists(f);
  send_notify(f, CDN_TYPECHANGE);
}

// Serves a custom child without a hook: it accepts the default focus at WM_INITDIALOG and leaves
// other messages to the default handling.
INT_PTR child_placeholder_proc(HWND, UINT msg, WPARAM, LPARAM) {
  return msg == WM_INITDIALOG;
}

// The custom dialog's procedure when the caller gives a hook: the hook has a
// result type of its own, so it is called through its own type rather than
// stored as the dialog's procedure. While the custom dialog is being made its
// record does not name it yet, and it is found through its parent.
INT_PTR child_hook_proc(HWND c, UINT msg, WPARAM wp, LPARAM lp) {
  FileDlg* f = of(c);
  if (!f) f = of(GetParent(c));
  if (!f || !f->child_hook) return FALSE;
  return static_cast<INT_PTR>(f->child_hook(c, msg, wp, lp));
}

// The Explorer-style custom dialog below the standard parts.
void make_child(FileDlg* f) {
  OPENFILENAMEA* o = f->ofn;
  Template t;
  if (o->Flags & OFN_ENABLETEMPLATE) {
    load_template(o->hInstance, o->lpTemplateName, &t);
  } else {
    // Without a template a tiny empty child is still made, because send_notify() needs a window to
    // send to.
    t.cx = 1;
    t.cy = 1;
  }
  // A template may describe a framed popup, but this window has to sit inside the dialog, so those
  // styles are removed. WS_VISIBLE goes as well, which keeps the child unseen until it has been
  // placed.
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE)) |
            WS_CHILD | DS_CONTROL | WS_CLIPSIBLINGS;
  t.caption.clear();
  f->child_hook = (o->Flags & OFN_ENABLEHOOK) ? o->lpfnHook : nullptr;
  DLGPROC proc = f->child_hook ? child_hook_proc : child_placeholder_proc;
  RECT main;
  // Measured before the dialog grows: the old bottom edge is where the child is put.
  GetClientRect(f->dialog, &main);
  t.x = 0;
  t.y = 0;
  HWND c = create_from_template(o->hInstance, t, f->dialog, proc, reinterpret_cast<LPARAM>(o), false);
  // If creation fails, f->child stays empty and the dialog goes on without the custom part.
  if (!c) return;
  f->child = c;
  SetWindowLongA(c, GWL_ID, 0);
  // Its controls come after the standard ones in the tab order.
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
  RECT cr;
  GetClientRect(c, &cr);
  MoveWindow(c, 0, main.bottom, std::max<LONG>(main.right, cr.right), cr.bottom, FALSE);
  // The dialog grows to hold it.
  RECT wr;
  GetWindowRect(f->dialog, &wr);
  // The height grows by that of the child, the width only if the child is wider. Window width less
  // client width is the frame: with a window of 406, a client area of 400 and a child of 500, the
  // new width is 500 + 406 - 400 = 506.
  SetWindowPos(f->dialog, HWND(), 0, 0,
               std::max<LONG>(wr.right - wr.left, cr.right + (wr.right - wr.left) - main.right),
               wr.bottom - wr.top + cr.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(c, SW_SHOW);
}

// Answers the queries and commands sent to an Explorer-style dialog. For the queries wp is the
// size of the buffer and lp its address; for the commands on controls wp is the control's id.
LRESULT cdm(FileDlg* f, UINT msg, WPARAM wp, LPARAM lp) {
  auto out = [&](const std::string& s) -> LRESULT {
    char* b = reinterpret_cast<char*>(lp);
    // The needed size, zero included, is returned whether or not the text was copied: C:\DIR gives
    // 7. A missing or short buffer is left untouched, so a caller can ask for the size first.
    if (!b || wp < s.size() + 1) return static_cast<LRESULT>(s.size() + 1);
    std::memcpy(b, s.c_str(), s.size() + 1);
    return static_cast<LRESULT>(s.size() + 1);
  };
  char buf[MAX_PATH * 2];
  switch (msg) {
    case CDM_GETSPEC:
      GetDlgItemTextA(f->dialog, edt1, buf, sizeof buf);
      return out(buf);
    case CDM_GETFILEPATH:
      GetDlgItemTextA(f->dialog, edt1, buf, sizeof buf);
      return out(normal(absolute(f, buf)));
    case CDM_GETFOLDERPATH:
      return out(f->folder.size() > 3 ? f->folder.substr(0, f->folder.size() - 1) : f->folder);
    case CDM_SETCONTROLTEXT:
      SetDlgItemTextA(f->dialog, static_cast<int>(wp), reinterpret_cast<const char*>(lp));
      return 0;
    case CDM_HIDECONTROL:
      ShowWindow(GetDlgItem(f->dialog, static_cast<int>(wp)), SW_HIDE);
      return 0;
    case CDM_SETDEFEXT:
      f->def_ext = lp ? reinterpret_cast<const char*>(lp) : "";
      return 0;
    default:
      return -1;
  }
}

void init(FileDlg* f) {
  HWND d = f->dialog;
  OPENFILENAMEA* o = f->ofn;
  HWND types = GetDlgItem(d, cmb1);
  for (const auto& ft : f->filters)
    SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ft.first.c_str()));
  // An index of 0 or beyond the list falls back to the first filter, and the index in use is
  // written back to the caller's record.
  size_t index = o->nFilterIndex >= 1 && o->nFilterIndex <= f->filters.size() ? o->nFilterIndex - 1 : 0;
  if (!f->filters.empty()) {
    SendMessageA(types, CB_SETCURSEL, index, 0);
    f->pattern = f->filters[index].second;
    o->nFilterIndex = static_cast<DWORD>(index + 1);
  } else {
    f->pattern = "*.*";
  }
  HWND drives = GetDlgItem(d, cmb2);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string root = std::string(1, letter) + ":\\";
    // Letters without a reachable root folder are left out of the box.
    if (is_folder(root))
      SendMessageA(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root.substr(0, 2).c_str()));
  }
  if (o->Flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(d, chx1), SW_HIDE);
  if (o->Flags & OFN_READONLY) CheckDlgButton(d, chx1, BST_CHECKED);
  if (!(o->Flags & OFN_SHOWHELP)) ShowWindow(GetDlgItem(d, pshHelp), SW_HIDE);
  // The start folder: the given one, the folder of the given name, or the
  // current folder.
  std::string start;
  std::string name = o->lpstrFile ? o->lpstrFile : "";
  if (o->lpstrInitialDir && *o->lpstrInitialDir) start = o->lpstrInitialDir;
  size_t slash = name.rfind('\\');
  if (slash != std::string::npos) {
    // The folder in the given name is used only when no initial folder was given, but it is cut
    // off in either case: C:\A\X.TXT is shown as X.TXT.
    if (start.empty()) start = name.substr(0, slash + 1);
    name = name.substr(slash + 1);
  }
  // A start folder that does not exist gives way to the current directory, and if that cannot be
  // read, to C:\.
  if (start.empty() || !is_folder(start)) {
    char cur[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof cur, cur);
    start = n ? std::string(cur, n) : "C:\\";
  }
  // Set directly and not through set_folder(): the custom child is made only after init() returns,
  // so there is no one to notify.
  f->folder = with_slash(normal(start));
  fill_lists(f);
  SetDlgItemTextA(d, edt1, name.empty() ? f->pattern.c_str() : name.c_str());
  SendDlgItemMessageA(d, edt1, EM_LIMITTEXT, MAX_PATH - 1, 0);
}

INT_PTR file_proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  // The record does not hold its window until WM_INITDIALOG stores it there, so that message takes
  // the record from lp instead. Messages that arrive before it find no record and get the default
  // handling.
  FileDlg* f = of(d);
  if (msg == WM_INITDIALOG) {
    f = reinterpret_cast<FileDlg*>(lp);
    f->dialog = d;
    init(f);
    // Puts the focus in the name box; the FALSE returned below keeps the default handling from
    // moving it elsewhere.
    SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, edt1).v), TRUE);
    if (f->explorer) {
      // Comes after init(), so the lists and the name box are already filled when the child hears
      // CDN_INITDONE.
      make_child(f);
      send_notify(f, CDN_INITDONE);
    } else if ((f->ofn->Flags & OFN_ENABLEHOOK) && f->ofn->lpfnHook) {
      // The hook receives the caller's record in lp, not the internal one that this procedure was
      // given.
      f->ofn->lpfnHook(d, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(f->ofn));
    }
    return FALSE;
  }
  if (!f) return FALSE;
  // The older hook sees every message first.
  if (!f->explorer && (f->ofn->Flags & OFN_ENABLEHOOK) && f->ofn->lpfnHook &&
      f->ofn->lpfnHook(d, msg, wp, lp))
    return TRUE;
  if (msg >= CDM_FIRST && msg <= CDM_SETDEFEXT && f->explorer) {
    // A dialog procedure's return value only says that the message was handled. The answer itself
    // travels in DWL_MSGRESULT, and the TRUE below makes it the sender's result.
    SetWindowLongA(d, DWL_MSGRESULT, static_cast<LONG>(cdm(f, msg, wp, lp)));
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  WORD id = LOWORD(wp), code = HIWORD(wp);
  switch (id) {
    case IDOK:
      if (code == BN_CLICKED) on_ok(f);
      return TRUE;
    case IDCANCEL:
    case IDABORT:
      EndDialog(d, FALSE);
      return TRUE;
    case lst1: {
      LRESULT sel = SendDlgItemMessageA(d, lst1, LB_GETCURSEL, 0, 0);
      if (sel < 0) return TRUE;
      char name[MAX_PATH];
      SendDlgItemMessageA(d, lst1, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name));
      if (code == LBN_SELCHANGE) {
        SetDlgItemTextA(d, edt1, name);
        if (f->explorer)
          send_notify(f, CDN_SELCHANGE);
        else if ((f->ofn->Flags & OFN_ENABLEHOOK) && f->ofn->lpfnHook)
          f->ofn->lpfnHook(d, f->selchange_msg, lst1, MAKELPARAM(static_cast<WORD>(sel), 0));
      } else if (code == LBN_DBLCLK) {
        // A double click does the same as picking the name and pressing OK, with all of the checks
        // in on_ok().
        SetDlgItemTextA(d, edt1, name);
        on_ok(f);
      }
      return TRUE;
    }
    case lst2:
      if (code == LBN_DBLCLK) {
        LRESULT sel = SendDlgItemMessageA(d, lst2, LB_GETCURSEL, 0, 0);
        char name[MAX_PATH + 2];
        if (sel < 0) return TRUE;
        SendDlgItemMessageA(d, lst2, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name));
        std::string n(name);
        if (n.size() >= 2) n = n.substr(1, n.size() - 2);
        set_folder(f, f->folder + n);
      }
      return TRUE;
    case cmb1:
      if (code == CBN_SELCHANGE) type_changed(f);
      return TRUE;
    case cmb2:
      if (code == CBN_SELCHANGE) {
        char drive[8];
        GetDlgItemTextA(d, cmb2, drive, sizeof drive);
        // The box holds only the letter and colon; the added backslash makes it the root of that
        // drive.
        if (drive[0]) set_folder(f, std::string(drive) + "\\");
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Makes one control in the form that parse_template() produces, so the built-in dialog and one
// from a resource take the same way into dialog_box(). The class is one of the numbers known to
// class_of_ordinal().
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

Template standard_template(bool save) {
  Template t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
  t.has_font = true;
  t.point_size = 8;
  t.face = "Helv";
  t.caption = save ? "Save As" : "Open";
  t.x = 36;
  t.y = 24;
  t.cx = 268;
  t.cy = 134;
  const DWORD list = LBS_SORT | LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
  // The order matters: it is the tab order, and the mnemonic of a label moves the focus to the
  // next control after it that can take it. A label must therefore stay ahead of its field.
  // Positions and sizes are in dialog units.
  t.items = {
      item(0x82, SS_LEFT, stc3, 6, 6, 76, 9, "File &name:"),
      item(0x81, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, edt1, 6, 16, 90, 12, ""),
      item(0x83, list, lst1, 6, 32, 90, 68, ""),
      item(0x82, SS_LEFT, -1, 110, 6, 96, 9, "&Folders:"),
      item(0x82, SS_LEFT | SS_NOPREFIX, stc1, 110, 18, 96, 9, ""),
      item(0x83, list, lst2, 110, 32, 96, 68, ""),
      item(0x82, SS_LEFT, stc2, 6, 104, 90, 9, save ? "Save file as &type:" : "List files of &type:"),
      item(0x85, CBS_DROPDOWNLIST | WS_BORDER | WS_VSCROLL | WS_TABSTOP, cmb1, 6, 114, 90, 60, ""),
      item(0x82, SS_LEFT, stc4, 110, 104, 96, 9, "Dri&ves:"),
      item(0x85, CBS_DROPDOWNLIST | CBS_SORT | WS_BORDER | WS_VSCROLL | WS_TABSTOP, cmb2, 110, 114, 96, 60,
           ""),
      item(0x80, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 212, 6, 50, 14, "OK"),
      item(0x80, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, IDCANCEL, 212, 24, 50, 14, "Cancel"),
      item(0x80, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, pshHelp, 212, 46, 50, 14, "&Help"),
      item(0x80, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, chx1, 212, 68, 50, 12, "&Read only"),
  };
  return t;
}

// Does the work of both public calls: it checks the record, picks a template, runs the dialog and
// turns its result into a BOOL and g_error. The checks on the record come before any window is
// made.
BOOL run(OPENFILENAMEA* o, bool save) {
  g_error = 0;
  if (!o || o->lStructSize != sizeof(OPENFILENAMEA)) {
    g_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!o->lpstrFile || o->nMaxFile == 0) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if ((o->Flags & OFN_ENABLEHOOK) && !o->lpfnHook) {
    g_error = CDERR_NOHOOK;
    return FALSE;
  }
  FileDlg f;
  f.ofn = o;
  f.save = save;
  f.explorer = (o->Flags & OFN_EXPLORER) != 0;
  f.fileok_msg = RegisterWindowMessageA(FILEOKSTRINGA);
  f.selchange_msg = RegisterWindowMessageA(LBSELCHSTRINGA);
  // Cut to three characters, so html becomes htm, the same limit as in ext_of_patterns().
  f.def_ext = o->lpstrDefExt ? std::string(o->lpstrDefExt).substr(0, 3) : "";
  // The filter is a row of zero-terminated texts in pairs, ended by an empty one: "Text", "*.txt"
  // and an empty text give one pair. A description with no pattern after it gets *.*, and p then
  // rests on the closing zero, which ends the loop.
  for (const char* p = o->lpstrFilter; p && *p;) {
    std::string desc = p;
    p += desc.size() + 1;
    std::string pat = *p ? p : "*.*";
    if (*p) p += pat.size() + 1;
    f.filters.emplace_back(desc, pat);
  }
  Template t;
  // An older-style template replaces the whole dialog and is loaded here. In Explorer style it is
  // only looked up, so that a missing one fails early; make_child() loads it later, beneath the
  // standard dialog.
  if (!f.explorer && (o->Flags & OFN_ENABLETEMPLATE)) {
    if (!o->lpTemplateName) {
      g_error = CDERR_NOTEMPLATE;
      return FALSE;
    }
    if (!load_template(o->hInstance, o->lpTemplateName, &t)) {
      g_error = CDERR_FINDRESFAILURE;
      return FALSE;
    }
  } else if (f.explorer && (o->Flags & OFN_ENABLETEMPLATE) &&
             !FindResourceA(o->hInstance, o->lpTemplateName, RT_DIALOG)) {
    g_error = CDERR_FINDRESFAILURE;
    return FALSE;
  } else {
    t = standard_template(save);
  }
  if (o->lpstrTitle) t.caption = o->lpstrTitle;
  char cur[MAX_PATH];
  // Noted before the dialog runs, so that OFN_NOCHANGEDIR can bring it back even if a hook has
  // changed it.
  DWORD cur_n = GetCurrentDirectoryA(sizeof cur, cur);
  // Must happen before dialog_box(), because file_proc() finds its record through this list. The
  // entry is removed as soon as the dialog returns, before f goes out of scope.
  open_dialogs().push_back(&f);
  INT_PTR r = dialog_box(o->hInstance, t, o->hwndOwner, file_proc, reinterpret_cast<LPARAM>(&f));
  open_dialogs().erase(std::find(open_dialogs().begin(), open_dialogs().end(), &f));
  if (r < 0) {
    g_error = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  // Only a completed choice touches the current directory here; after a cancel or a failure it is
  // left as it is.
  if (r == TRUE) {
    if (o->Flags & OFN_NOCHANGEDIR) {
      if (cur_n) SetCurrentDirectoryA(std::string(cur, cur_n).c_str());
    } else {
      SetCurrentDirectoryA(f.folder.c_str());
    }
  }
  return r == TRUE ? TRUE : FALSE;
}

}  // namespace

bool wildcard_match(const char* p, const char* s) {
  // '*' any run, '?' one character, letters without regard to case; "*.*"
  // also takes names without a dot.
  if (std::strcmp(p, "*.*") == 0) return true;
  // star marks the last '*' seen and back the place in the name where its run ends. On a mismatch
  // the run takes one more character and matching resumes after the star. With "*.txt" and a.b.txt
  // the first dot matches, b fails against t, and the run grows until it reaches the second dot.
  const char* star = nullptr;
  const char* back = nullptr;
  while (*s) {
    if (*p == '?' ||
        std::tolower(static_cast<unsigned char>(*p)) == std::tolower(static_cast<unsigned char>(*s))) {
      ++p;
      ++s;
    } else if (*p == '*') {
      star = p++;
      back = s;
    } else if (star) {
      p = star + 1;
      s = ++back;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // The name is used up, so only stars may remain in the pattern: "a*" takes the name a, while
  // "a?" does not.
  return *p == 0;
}

}  // namespace win::dlg

namespace win {

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
  return dlg::run(ofn, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) {
  return dlg::run(ofn, true);
}

// After a call that returned FALSE, 0 means that the dialog was closed without a choice; other
// values tell which check or step failed.
DWORD CommDlgExtendedError() {
  return dlg::g_error;
}

}  // namespace win
