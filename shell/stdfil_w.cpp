// The Open and Save As dialogs: running a request, the hook that turns the
// Explorer-style notifications into the commands dialog procedures know,
// the default dialog procedure, the analysis of typed names, ending a
// dialog from its procedure and the preview pane.
//
// Only the Explorer style is built: the custom template is a child dialog of
// the system's dialog, and `window` in the operations below is that child.
#include "shell/stdfil_w.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/aprintf.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "win/kernel_fsextra.h"

using namespace win;

namespace {

constexpr int kMsgNoMemory = 9;
constexpr int kMsgNoFileName = 91;
constexpr int kMsgBadPath = 239;
constexpr int kNameBuffer = MAX_PATH + 1;  // 261

// What is program-wide while a dialog is shown; saved and restored around
// each dialog so that a dialog opened from another one works.
struct DialogState {
  // Borrowed from the caller of stdfil_run; null while no dialog runs, in which case to_procedure
  // falls back to the default procedure.
  FileDialogRequest* request = nullptr;
  // Points at a local variable of stdfil_run, so nothing may keep it after that call ends.
  OPENFILENAMEA* ofn = nullptr;
  // Set by stdfil_finish. It tells stdfil_run that the cancel it sees is a procedure ending the
  // dialog, so that finish_result is the answer and not 0.
  bool finished = false;
  int finish_result = 0;
  // Owned here until stdfil_run hands it to the request's result or frees it.
  FilePath* finish_path = nullptr;
  std::string ok_path;       // the name of the OK being checked
  std::string shown_folder;  // the folder shown at the last accepted OK
  // At most three characters and the NUL. The system's dialog is given the address of this array,
  // so it is changed in place.
  char def_ext[4] = "";
  std::vector<std::pair<std::string, std::string>> types;  // name, patterns
  HWND preview;
  int preview_width = 0;
  bool preview_shown = false;
};
DialogState g_state;

// Expects the template's child window, whose parent is the system's dialog. A window without a
// parent is returned itself, and null stays null.
HWND dialog_of(HWND child) {
  HWND parent = child ? GetParent(child) : HWND();
  return parent ? parent : child;
}

// A CDM_ request of the system's dialog; the text's length, 0 for none.
int ask(HWND window, UINT request, char* buffer, int size) {
  if (!window || size <= 0) return 0;
  buffer[0] = 0;
  std::vector<char> text(MAX_PATH * 2);
  LRESULT n = SendMessageA(dialog_of(window), request, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // A negative answer is a failure, and one above the buffer's size is the size that would have
  // been needed; neither leaves a usable text.
  if (n <= 0 || static_cast<size_t>(n) > text.size()) return 0;
  str_copy_bounded(buffer, text.data(), size);
  // Measured again because the caller's buffer may have cut the text, and because the dialog's own
  // count includes the NUL.
  return static_cast<int>(std::strlen(buffer));
}

// The position of the last backslash (never inside a double-byte
// character), or null.
const char* last_backslash(const char* s) {
  const char* last = nullptr;
  for (const char* p = s; *p; p = str_next_char(p))
    if (*p == '\\') last = p;
  return last;
}

// Only the first dot after the last backslash counts, and something must follow it: "a.b" has an
// extension, "a." and "C:\x.y\a" have none.
bool has_extension(const char* name) {
  const char* slash = last_backslash(name);
  const char* leaf = slash ? slash + 1 : name;
  for (const char* p = leaf; *p; p = str_next_char(p))
    if (*p == '.') return p[1] != 0;
  return false;
}

bool is_folder(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty text stays empty, so that "no folder" does not turn into the root of the drive.
std::string with_backslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

std::string program_folder() {
  char folder[kNameBuffer];
  ut_program_folder(folder, sizeof folder, 0);
  return folder;
}

// The start folder of a request; empty for the system's current one.
std::string start_folder(const FileDialogRequest* r) {
  const int kind = r->folder_kind;
  if (kind >= 1 && kind <= 10) {
    char remembered[MAX_PATH * 2] = "";
    ini_read_string_res(remembered, sizeof remembered, STDFIL_FOLDER_BASE, 0, kind, "");
    // A folder that is too long or is no folder any more is not used.
    const size_t n = std::strlen(remembered);
    if (n == 0 || n >= MAX_PATH || !is_folder(remembered)) return program_folder();
    return remembered;
  }
  if (kind == STDFIL_FOLDER_PROGRAM) return program_folder();
  // Here the request's result is also an input: the path it already holds gives the folder. If it
  // gives none, the empty text below leaves the choice to the system.
  if (kind == STDFIL_FOLDER_OF_RESULT && r->result && *r->result) {
    char folder[kNameBuffer] = "";
    if (fsp_get_folder(*r->result, folder, sizeof folder) == 0) return folder;
  }
  return {};
}

// The filter text with its separator (its last character) made NULs, as a
// new block; none when the text is empty (no filter then). *failed is set
// when memory runs out.
HGLOBAL make_filter(const FileDialogRequest* r, bool* failed) {
  *failed = false;
  std::string text;
  if (r->filter_number) {
    char loaded[1024];
    str_load_resource(loaded, sizeof loaded, STDFIL_FILTER_BASE, r->filter_number);
    text = loaded;
  } else if (r->filter_text) {
    text = r->filter_text;
  }
  if (text.empty()) return nullptr;
  // The two extra zero bytes end the list even when the text lacks its last separator, and
  // types_of relies on them to stop inside the block.
  HGLOBAL block = mem_alloc(static_cast<uint32_t>(text.size() + 2), MEM_ZEROINIT);
  if (!block) {
    *failed = true;
    return nullptr;
  }
  char* p = static_cast<char*>(mem_lock(block));
  std::memcpy(p, text.data(), text.size());
  // The separator is the last character; a double-byte one is never split
  // and never matched.
  char* last = p;
  for (char* q = p; *q; q = str_next_char(q)) last = q;
  // With "Text|*.txt|" the last character is "|", so the block becomes "Text", NUL, "*.txt", NUL
  // and the closing zero bytes.
  if (str_next_char(last) == last + 1) {
    const char separator = *last;
    char* const end = p + text.size();
    for (char* q = p; q < end;) {
      char* next = *q ? str_next_char(q) : q + 1;
      if (next == q + 1 && *q == separator) *q = 0;
      q = next;
    }
  }
  mem_unlock(block);
  return block;
}

// Reads name and patterns in turn until an empty name. The order matters: entry i belongs to the
// dialog's filter index i + 1.
std::vector<std::pair<std::string, std::string>> types_of(const char* filter) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* p = filter; p && *p;) {
    std::string name = p;
    p += name.size() + 1;
    std::string patterns = p;
    // A last name without patterns gets empty ones. The pointer then stays on that NUL, which ends
    // the loop instead of running past the block.
    p += patterns.size() + (*p ? 1 : 0);
    out.emplace_back(name, patterns);
  }
  return out;
}

void set_default_ext(HWND window, const char* ext) {
  str_copy_bounded(g_state.def_ext, ext, sizeof g_state.def_ext);
  // Without a window only the stored copy changes, which stdfil_add_default_ext and on_ok read.
  if (window) SendMessageA(dialog_of(window), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(g_state.def_ext));
}

// Refuses (1) or lets through (0) the OK being handled.
INT_PTR ok_answer(HWND window, bool refuse) {
  // The return value of a dialog procedure only says that the message was handled. The answer
  // itself goes into DWL_MSGRESULT, where the hook reads it back after CDN_FILEOK.
  SetWindowLongA(window, DWL_MSGRESULT, refuse ? 1 : 0);
  return TRUE;
}

// Splits the chosen path, checks its length with the default extension added, and may replace the
// typed name by one with an extension. "C:\Docs\note" gives the folder "C:\Docs\" and the name
// "note".
INT_PTR on_ok(HWND window) {
  char path[MAX_PATH * 2] = "";
  if (!g_state.ok_path.empty())
    str_copy_bounded(path, g_state.ok_path.c_str(), sizeof path);
  else
    ask(window, CDM_GETFILEPATH, path, sizeof path);
  const char* slash = last_backslash(path);
  std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string();
  std::string name = slash ? slash + 1 : path;
  if (folder.empty()) {
    char shown[kNameBuffer];
    stdfil_current_folder(window, shown, sizeof shown);
    folder = shown;
  }
  char named[MAX_PATH * 2];
  str_copy_bounded(named, name.c_str(), sizeof named);
  stdfil_add_default_ext(named, sizeof named);
  // stdfil_path_fits has already told the user, so the OK is refused without another message.
  if (!stdfil_path_fits(folder.c_str(), named)) return ok_answer(window, true);
  // Without a default extension the type after the selected one gives it
  // (a list of "all files" first, then the kind this dialog is for).
  const size_t selected = g_state.ofn && g_state.ofn->nFilterIndex ? g_state.ofn->nFilterIndex - 1 : 0;
  // Example: types "*.*" and "*.abc" with the first selected and no default extension. The second
  // type gives "abc", and the name "note" becomes "note.abc".
  if (!g_state.def_ext[0] && selected + 1 < g_state.types.size()) {
    char ext[4];
    stdfil_default_ext_from_filter(g_state.types[selected + 1].second.c_str(), ext);
    if (ext[0]) {
      // This also ends the repetition: at the OK posted below def_ext is no longer empty, so the
      // block is skipped and the name goes through.
      set_default_ext(window, ext);
      if (!has_extension(named)) {
        // The dialog takes the name again with the extension, so that its
        // own checks (the overwrite prompt) see the whole name.
        std::string again = name + "." + ext;
        SendMessageA(dialog_of(window), CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(again.c_str()));
        // Posted, not sent, so that the OK being handled is refused and finished before the new
        // one begins.
        PostMessageA(dialog_of(window), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return ok_answer(window, true);
      }
    }
  }
  return ok_answer(window, false);
}

void centre_on_screen(HWND dialog) {
  RECT r;
  GetWindowRect(dialog, &r);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  // A dialog larger than the screen would get a negative corner; 0 keeps its upper left part
  // visible. A screen 800 wide and a dialog 1000 wide give -100, thus 0.
  SetWindowPos(dialog, HWND(), std::max(0, x), std::max(0, y), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT_PTR to_procedure(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  DLGPROC proc =
      g_state.request && g_state.request->dialog_proc ? g_state.request->dialog_proc : stdfil_dialog_proc;
  return static_cast<UINT_PTR>(proc(window, msg, wp, lp));
}

// The standard controls belong to the system's dialog and the template's own to the child, so both
// are searched, the dialog first.
HWND item_of(HWND window, int id) {
  HWND d = dialog_of(window);
  HWND item = GetDlgItem(d, id);
  return item ? item : GetDlgItem(window, id);
}

void move_right_edge(HWND window, int dx) {
  if (!window) return;
  HWND parent = GetParent(window);
  RECT r;
  GetWindowRect(window, &r);
  POINT tl{r.left, r.top};
  // GetWindowRect answers in screen coordinates while SetWindowPos places a child in its parent's,
  // so the corner is converted to keep the window where it is.
  ScreenToClient(parent, &tl);
  SetWindowPos(window, HWND(), tl.x, tl.y, std::max<LONG>(0, r.right - r.left + dx), r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Uses the first pattern only and at most three characters: "*.text;*.b" gives "tex". No dot, or a
// wildcard right after it as in "*.*", gives an empty text.
void stdfil_default_ext_from_filter(const char* patterns, char out[4]) {
  out[0] = 0;
  if (!patterns) return;
  const char* dot = nullptr;
  for (const char* p = patterns; *p && *p != ';'; p = str_next_char(p))
    if (*p == '.') {
      dot = p;
      break;
    }
  if (!dot || dot[1] == '*' || dot[1] == '?') return;
  int n = 0;
  for (const char* p = dot + 1; *p && *p != ';' && *p != ' ' && n < 3; ++p) out[n++] = *p;
  out[n] = 0;
}

int stdfil_path_fits(const char* folder, const char* name) {
  const size_t name_length = std::strlen(name);
  const std::string whole = with_backslash(folder ? folder : "") + name;
  // The whole path may have 259 characters, which with the NUL fills MAX_PATH, and the name alone
  // 255. The folder's missing backslash is counted too.
  if (whole.size() >= MAX_PATH || name_length >= 256) {
    show_message(kMsgBadPath, 1, 255);
    return 0;
  }
  return 1;
}

// Mode 1 saves, any other value opens. Answers 0 for a cancel or failure, 1 for a chosen file, or
// the result a procedure gave to stdfil_finish.
int stdfil_run(int mode, FileDialogRequest* r, va_list title_args) {
  bool failed = false;
  HGLOBAL filter = make_filter(r, &failed);
  if (failed) {
    show_message(kMsgNoMemory, 2);
    return 0;
  }
  const char* filter_text = filter ? static_cast<const char*>(mem_lock(filter)) : nullptr;

  // From here on the function must be left through its end, where the outer dialog's state is put
  // back and the filter block released. The early return above comes before any of this.
  DialogState saved = std::move(g_state);
  g_state = DialogState{};
  g_state.request = r;
  g_state.types = types_of(filter_text);

  // The default extension: the request's, else the first type's.
  char ext[8] = "";
  // The size of 4 limits the text to three characters. A missing or empty resource falls back to
  // the first type's pattern.
  if (!r->use_default_ext || str_load_resource(ext, 4, STDFIL_EXT_BASE, r->default_ext_number) <= 0) {
    char from_filter[4] = "";
    if (!g_state.types.empty()) stdfil_default_ext_from_filter(g_state.types[0].second.c_str(), from_filter);
    std::strcpy(ext, from_filter);
  }
  // Stored directly, since no dialog exists yet that could be told; it gets the text through
  // lpstrDefExt.
  str_copy_bounded(g_state.def_ext, ext, sizeof g_state.def_ext);

  char title[64] = "";
  bool has_title = false;
  if (r->title_number) {
    char format[256];
    has_title = str_load_resource(format, sizeof format, STDFIL_TITLE_BASE, r->title_number) > 0;
    if (has_title) pf_vformat(title, sizeof title, format, title_args);
  } else if (r->title_text) {
    has_title = true;
    pf_vformat(title, sizeof title, r->title_text, title_args);
  }

  // Carries the initial name in and the chosen path out. It is not cleared between rounds, so a
  // rejected name is offered again.
  char file[kNameBuffer] = "";
  if (r->initial_name) str_copy_bounded(file, r->initial_name, sizeof file);
  // Must live as long as the loop below, because the structure only holds a pointer to its text;
  // the same goes for the title and the filter.
  const std::string start = start_folder(r);

  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow() ? GetActiveWindow() : wnd_main_window();
  ofn.hInstance = str_instance();
  ofn.lpstrFilter = filter_text;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
  ofn.lpstrTitle = has_title ? title : nullptr;
  ofn.lpstrDefExt = g_state.def_ext;
  ofn.lCustData = reinterpret_cast<LPARAM>(r);
  ofn.lpfnHook = stdfil_hook_proc;
  ofn.lpTemplateName = MAKEINTRESOURCE(r->template_id ? r->template_id + 1000 : STDFIL_TEMPLATE);
  // Saving asks before overwriting, while opening insists that folder and file exist.
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_EXPLORER |
              (mode == 1 ? OFN_OVERWRITEPROMPT : OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  g_state.ofn = &ofn;

  int result = 0;
  for (;;) {
    // Cleared for each round, so that the folder of a rejected try is not remembered for the next
    // one.
    g_state.shown_folder.clear();
    const BOOL chosen = mode == 1 ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) {
      const DWORD error = CommDlgExtendedError();
      // Error 0 is a plain cancel, or the one posted by stdfil_finish. A CDERR_DIALOGFAILURE is
      // passed over silently on Windows NT; other errors are shown.
      if (error != 0 && !(error == CDERR_DIALOGFAILURE && ut_is_windows_nt()))
        show_message(kMsgNoFileName, static_cast<long>(error));
      result = g_state.finished ? g_state.finish_result : 0;
      if (g_state.finished && g_state.finish_path && r->result) {
        *r->result = g_state.finish_path;
        g_state.finish_path = nullptr;
      }
      break;
    }
    if (r->folder_kind >= 1 && r->folder_kind <= 10) {
      std::string folder = g_state.shown_folder;
      // nFileOffset is where the name starts, and one less leaves out the backslash:
      // "C:\Docs\a.txt" has offset 8, so 7 characters, "C:\Docs", are kept.
      if (folder.empty()) folder.assign(file, ofn.nFileOffset > 0 ? ofn.nFileOffset - 1 : 0);
      ini_write_string_res(STDFIL_FOLDER_BASE, 0, r->folder_kind, folder.c_str());
    }
    // A path stored by stdfil_finish goes before the dialog's own text.
    FilePath* path = g_state.finish_path;
    g_state.finish_path = nullptr;
    if (!path && fsp_new_from_text(file, &path) == 8) path = nullptr;
    if (path && fsp_is_valid(path)) {
      if (r->result)
        *r->result = path;
      else
        fsp_free(path);
      result = g_state.finished ? g_state.finish_result : 1;
      break;
    }
    char reason[256];
    str_load_resource(reason, sizeof reason, STDFIL_BAD_NAME_TEXT, 0);
    show_message(kMsgBadPath, 2, reason);
    fsp_free(path);
    // The dialog is shown again; a flag left over would make a later plain cancel look like an
    // ending by the procedure.
    g_state.finished = false;
  }

  if (g_state.finish_path) fsp_free(g_state.finish_path);
  g_state = std::move(saved);
  if (filter) {
    // Only now may the block go, since lpstrFilter pointed into it during every round.
    mem_unlock(filter);
    mem_free(filter);
  }
  return result;
}

int stdfil_open_dialog(FileDialogRequest* request, ...) {
  va_list args;
  va_start(args, request);
  const int r = stdfil_run(0, request, args);
  va_end(args);
  return r;
}

int stdfil_open_dialog2(FileDialogRequest* request, ...) {
  va_list args;
  va_start(args, request);
  // stdfil_run compares the mode only with 1, so 2 runs the same open dialog as 0.
  const int r = stdfil_run(2, request, args);
  va_end(args);
  return r;
}

int stdfil_save_dialog(FileDialogRequest* request, ...) {
  va_list args;
  va_start(args, request);
  const int r = stdfil_run(1, request, args);
  va_end(args);
  return r;
}

// Changes the notifications into WM_COMMAND messages and passes them, like most others, to the
// request's procedure or the default one. Procedures get the template's child as their window.
UINT_PTR stdfil_hook_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  HWND dialog = dialog_of(window);
  switch (msg) {
    case WM_INITDIALOG: {
      wl_register_window(dialog, STDFIL_WINDOW_KIND,
                         g_state.request ? static_cast<uint32_t>(g_state.request->title_number) : 0);
      SetWindowLongA(dialog, GWL_EXSTYLE,
                     GetWindowLongA(dialog, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_CONTEXTHELP));
      wiz_bring_to_front(dialog);
      return to_procedure(window, msg, wp, lp);
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const OFNOTIFYA*>(lp);
      if (!n) return 0;
      switch (n->hdr.code) {
        case CDN_TYPECHANGE:
          return to_procedure(window, WM_COMMAND, MAKEWPARAM(STDFIL_ITEM_TYPES, CBN_SELCHANGE),
                              static_cast<LPARAM>(item_of(window, STDFIL_ITEM_TYPES).v));
        case CDN_FILEOK: {
          // Cleared first, so that a procedure that sets no answer lets the OK through.
          SetWindowLongA(window, DWL_MSGRESULT, 0);
          // Filled only during the call below, so that on_ok sees the path under check; at other
          // times it asks the dialog.
          g_state.ok_path = n->pszFile ? n->pszFile : "";
          to_procedure(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          g_state.ok_path.clear();
          // Only an accepted OK records the folder, which stdfil_run then saves for the request's
          // folder kind.
          if (GetWindowLongA(window, DWL_MSGRESULT) == 0) {
            char folder[kNameBuffer];
            if (ask(window, CDM_GETFOLDERPATH, folder, sizeof folder)) g_state.shown_folder = folder;
          }
          return TRUE;
        }
        case CDN_FOLDERCHANGE:
          return to_procedure(window, WM_COMMAND, MAKEWPARAM(STDFIL_ITEM_FOLDERS, STDFIL_FOLDER_CHANGED),
                              static_cast<LPARAM>(item_of(window, STDFIL_ITEM_FOLDERS).v));
        case CDN_SELCHANGE:
          // Selecting a folder or a device, or nothing that exists, is not reported to the
          // procedure.
          if (stdfil_selection_exists(window))
            return to_procedure(window, WM_COMMAND, MAKEWPARAM(STDFIL_ITEM_NAME, EN_CHANGE),
                                static_cast<LPARAM>(item_of(window, STDFIL_ITEM_NAME).v));
          return 0;
        default:
          return 0;
      }
    }
    case WM_DESTROY: {
      // The procedure comes first, while the preview and the registration are still there for it
      // to use.
      const UINT_PTR answer = to_procedure(window, msg, wp, lp);
      wl_unregister_window(dialog);
      stdfil_forget_preview();
      return answer;
    }
    default:
      return to_procedure(window, msg, wp, lp);
  }
}

INT_PTR stdfil_dialog_proc(HWND window, UINT msg, WPARAM wp, LPARAM /*lp*/) {
  switch (msg) {
    case WM_INITDIALOG:
      centre_on_screen(dialog_of(window));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) return on_ok(window);
      if (LOWORD(wp) == STDFIL_ITEM_TYPES && HIWORD(wp) == CBN_SELCHANGE && g_state.ofn) {
        const size_t selected = g_state.ofn->nFilterIndex ? g_state.ofn->nFilterIndex - 1 : 0;
        if (selected < g_state.types.size()) {
          char ext[4];
          stdfil_default_ext_from_filter(g_state.types[selected].second.c_str(), ext);
          // A type such as "*.*" has no extension of its own and leaves the previous default in
          // force.
          if (ext[0]) set_default_ext(window, ext);
        }
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

FileDialogRequest* stdfil_current_request() {
  return g_state.request;
}

OPENFILENAMEA* stdfil_current_dialog() {
  return g_state.ofn;
}

int stdfil_get_typed_name(HWND window, char* buffer, int size) {
  const int n = ask(window, CDM_GETSPEC, buffer, size);
  if (n == 0) return 0;
  const char* dot = nullptr;
  for (const char* p = buffer; *p; p = str_next_char(p))
    if (*p == '.') dot = p;
  // A typed shortcut name counts as no name. The buffer still holds the text then, so callers must
  // go by the 0.
  if (dot && str_compare_nocase(dot + 1, "lnk") == 0) return 0;
  return n;
}

int stdfil_get_selected_path(HWND window, char* buffer, int size) {
  return ask(window, CDM_GETFILEPATH, buffer, size);
}

int stdfil_get_path(HWND window, char* buffer, int size) {
  return ask(window, CDM_GETFILEPATH, buffer, size);
}

// With a window this is the folder the dialog shows, without one the process's current directory.
// The text ends in a backslash, unless no folder could be read and it is empty.
int stdfil_current_folder(HWND window, char* buffer, int size) {
  char folder[MAX_PATH * 2] = "";
  if (window) {
    ask(window, CDM_GETFOLDERPATH, folder, sizeof folder);
  } else {
    GetCurrentDirectoryA(sizeof folder, folder);
  }
  str_copy_bounded(buffer, with_backslash(folder).c_str(), size);
  return static_cast<int>(std::strlen(buffer));
}

// Sorts a typed name into one of the STDFIL_NAME_ codes. For folders and new names it also changes
// the process's current directory. `out`, if given, must have room for kNameBuffer bytes.
int stdfil_check_name(HWND window, char* out, const char* typed) {
  if (out) out[0] = 0;
  const char* s = typed ? typed : "";
  while (*s == ' ' || *s == '\t') ++s;
  if (!*s) return STDFIL_NAME_EMPTY;
  char base[kNameBuffer];
  stdfil_current_folder(window, base, sizeof base);
  std::string folder = base;
  // A drive first: it must be there, and becomes the current drive.
  if (((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':') {
    // Clearing bit 0x20 makes the letter upper case: "d" (0x64) becomes "D" (0x44).
    const std::string root = std::string(1, static_cast<char>(s[0] & ~0x20)) + ":\\";
    if (!is_folder(root)) return STDFIL_NAME_NO_PATH;
    // A name after a drive is taken from that drive's root, with or without a backslash: "d:x"
    // becomes "D:\x".
    folder = root;
    s += 2;
    if (!*s) {
      if (!SetCurrentDirectoryA(root.c_str())) return STDFIL_NAME_NO_PATH;
      if (out) str_copy_bounded(out, root.c_str(), kNameBuffer);
      return STDFIL_NAME_FOLDER;
    }
  }
  const std::string rest = s;
  // With the folder "C:\Docs\", "\x" keeps only the drive and gives "C:\x", while "x" gives
  // "C:\Docs\x".
  const std::string full = rest[0] == '\\' ? folder.substr(0, 2) + rest : folder + rest;
  if (full.size() >= MAX_PATH) return STDFIL_NAME_NO_PATH;
  const char* slash = last_backslash(full.c_str());
  const std::string leaf = slash ? slash + 1 : full;
  const bool wild = leaf.find_first_of("*?") != std::string::npos;
  // Only the part after the drive is searched, as the drive's own colon would otherwise be
  // refused. Names with wildcards skip this test.
  if (!wild && str_find_any_char(rest.c_str(), "[]:|<>+=;,\"")) return STDFIL_NAME_BAD_CHAR;
  auto enter = [&](const std::string& where, int code) {
    if (!SetCurrentDirectoryA(where.c_str())) return static_cast<int>(STDFIL_NAME_NO_PATH);
    char now[kNameBuffer];
    // Read back from the system, so that `out` gets the folder as Windows names it, with a closing
    // backslash.
    stdfil_current_folder(HWND(), now, sizeof now);
    if (out) str_copy_bounded(out, now, kNameBuffer);
    return code;
  };
  const DWORD a = GetFileAttributesA(full.c_str());
  if (leaf.empty()) {
    // A name ending in a backslash is a folder; it must be there.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? enter(full, STDFIL_NAME_FOLDER)
                                                                          : STDFIL_NAME_NO_PATH;
  }
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DEVICE)) return STDFIL_NAME_DEVICE;
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return enter(full, STDFIL_NAME_FOLDER);
  const std::string in = slash ? full.substr(0, static_cast<size_t>(slash - full.c_str()) + 1) : folder;
  if (leaf[0] == '*' && a != INVALID_FILE_ATTRIBUTES) return enter(in, STDFIL_NAME_FOLDER);
  if (a != INVALID_FILE_ATTRIBUTES && !wild) {
    char whole[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(full.c_str(), sizeof whole, whole, nullptr);
    // GetFullPathNameA answers 0 on failure and the needed size when the buffer is too small; in
    // both cases the joined name is used instead.
    if (out) str_copy_bounded(out, n > 0 && n < sizeof whole ? whole : full.c_str(), kNameBuffer);
    return STDFIL_NAME_FILE;
  }
  if (!is_folder(in)) return STDFIL_NAME_NO_PATH;
  // Reached by names that do not exist yet and by patterns that match no attributes. `out`
  // receives the folder, not the name.
  return enter(in, STDFIL_NAME_NEW);
}

// "note" and "note." both become "note.txt" with the default "txt". A name that has an extension,
// is empty or ends in a backslash stays as it is.
void stdfil_add_default_ext(char* name, int size) {
  if (!name || !g_state.def_ext[0] || has_extension(name)) return;
  const size_t n = std::strlen(name);
  if (n == 0 || name[n - 1] == '\\') return;
  const std::string whole = std::string(name) + (name[n - 1] == '.' ? "" : ".") + g_state.def_ext;
  // The NUL is counted; a name that would not fit is left unchanged, not cut.
  if (whole.size() + 1 > static_cast<size_t>(size)) return;
  std::memcpy(name, whole.c_str(), whole.size() + 1);
}

int stdfil_resolve_shortcut(HWND window, char* buffer, int size) {
  char link[MAX_PATH * 2];
  if (!stdfil_get_path(window, link, sizeof link)) return 0;
  char target[MAX_PATH * 2];
  // Any answer but 0 is a failure, and the caller's buffer is then left untouched.
  if (ShellLinkGetTargetA(link, target, sizeof target) != 0) return 0;
  str_copy_bounded(buffer, target, size);
  return static_cast<int>(std::strlen(buffer));
}

int stdfil_selection_exists(HWND window) {
  char path[MAX_PATH * 2];
  if (!stdfil_get_selected_path(window, path, sizeof path)) return 0;
  const DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ? 1 : 0;
}

// Ends the dialog from its procedure. The result 2 takes no path along; any other tries to store
// the selected one for stdfil_run.
void stdfil_finish(HWND window, int result) {
  if (result != 2) {
    char path[MAX_PATH * 2];
    if (stdfil_get_path(window, path, sizeof path)) {
      FilePath* chosen = nullptr;
      if (fsp_new_from_text(path, &chosen) == 0) {
        // A second call replaces the path of the first, which must be freed here.
        if (g_state.finish_path) fsp_free(g_state.finish_path);
        g_state.finish_path = chosen;
      } else {
        fsp_free(chosen);
      }
    }
  }
  g_state.finished = true;
  g_state.finish_result = result;
  // The dialog is closed as if cancelled, which skips the checks of an OK; stdfil_run then finds
  // `finished` set and uses the stored result. Posting lets the calling procedure return first.
  PostMessageA(dialog_of(window), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

HWND stdfil_add_preview(HWND window, const char* window_class) {
  HWND dialog = dialog_of(window);
  HWND files = item_of(window, lst1);
  if (!files) return HWND();
  int width = 100, height = 100;
  // A control of the template with this number serves as a model for the size; without it the pane
  // is 100 by 100.
  if (HWND marker = GetDlgItem(window, STDFIL_PREVIEW_ITEM)) {
    RECT m;
    GetWindowRect(marker, &m);
    width = m.right - m.left;
    height = m.bottom - m.top;
  }
  RECT list;
  GetWindowRect(files, &list);
  // At the list's right edge and centred in its height: a list from 100 to 300 and a pane 120 high
  // give a top of 100 + (200 - 120) / 2 = 140.
  POINT at{list.right - width, list.top + (list.bottom - list.top - height) / 2};
  ScreenToClient(dialog, &at);
  // Created without WS_VISIBLE, so it stays hidden until stdfil_show_preview makes room for it. As
  // a child of the system's dialog it is destroyed with it.
  HWND pane = CreateWindowExA(WS_EX_CLIENTEDGE, window_class, "", WS_CHILD, at.x, at.y, width, height, dialog,
                              HMENU(STDFIL_PREVIEW_ITEM), str_instance(), nullptr);
  if (!pane) return HWND();
  g_state.preview = pane;
  g_state.preview_width = width;
  g_state.preview_shown = false;
  return pane;
}

void stdfil_show_preview(HWND window, int show) {
  // A repeated call must do nothing, or the lists would be narrowed or widened a second time.
  if (!g_state.preview || (show != 0) == g_state.preview_shown) return;
  ShowWindow(g_state.preview, show ? SW_SHOW : SW_HIDE);
  // The lists give up the pane's width and a gap of 8 pixels: a pane 100 wide moves their right
  // edges by -108 when shown and by 108 when hidden.
  const int dx = (g_state.preview_width + 8) * (show ? -1 : 1);
  move_right_edge(item_of(window, lst1), dx);
  HWND folders = item_of(window, lst2);
  move_right_edge(folders, dx);
  // The first child inside lst2 has a size of its own and is changed along with it.
  if (folders) move_right_edge(GetWindow(folders, GW_CHILD), dx);
  g_state.preview_shown = show != 0;
}

// Only forgets the handle and does not destroy the window.
void stdfil_forget_preview() {
  g_state.preview = HWND();
  g_state.preview_width = 0;
  g_state.preview_shown = false;
}

HWND stdfil_preview_or_item(HWND window, int item) {
  // The pane is a child of the system's dialog, so searching `window` for the shared number would
  // find the template's control instead.
  if (g_state.preview && item == STDFIL_PREVIEW_ITEM) return g_state.preview;
  return GetDlgItem(window, item);
}
