// The import dialog over the Open dialog: its start (the caller's switches,
// the items lined up, the preview control, the file panel folded away),
// its commands, the selected file's rules, the movie import options and
// the list of collected files handed to media import.
#include "media/impdlg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "frame/fs2_w.h"
#include "frame/str.h"
#include "media/impdll.h"
#include "media/impview.h"
#include "media/medfmt.h"
#include "media/medimp.h"
#include "shell/custbutt.h"
#include "shell/stdfil_w.h"
#include "win/kernel_fsextra.h"

using namespace win;

namespace {

constexpr int kFilterSize = 2000;
constexpr int kNameBuffer = MAX_PATH * 2;

// Holds one run of the dialog. Assigning State{} drops the pointers in entries without freeing the
// paths, so free_entries has to run first: on_init calls it directly, and WM_DESTROY does so
// before med_run_import_dialog resets g.
struct State {
  // Borrowed: it points at the request on med_run_import_dialog's stack, and is null again once
  // that function resets g.
  FileDialogRequest* request = nullptr;
  uint32_t categories = 0;
  uint32_t switches = 0;
  // Pixels from the divider's left edge to the dialog's right edge; 0 without a divider, and
  // folding then leaves the width alone.
  int panel_width = 0;
  bool panel_measured = false;
  bool panel_shown = true;
  // Set when the dialog starts beside the screen; the first set_panel call moves it to home and
  // clears this.
  bool first_change_pending = false;
  bool off_screen = false;
  POINT home{};
  uint8_t movie_options = 0;
  HWND preview;
  // Owns its paths. A row number of the list box is used as an index here, so the list box must
  // not sort its rows.
  std::vector<FilePath*> entries;  // in the list's order
};
State g;
bool g_preview_on = false;  // kept from one dialog to the next
// Good for one dialog: on_init copies it into g.switches and sets it back to 0.
uint32_t g_next_switches = 0;
// Owned here until med_take_import_files hands it over; null when the last dialog left no list.
ImportFileList* g_chosen = nullptr;
MedImportDialog g_dialog = nullptr;

HWND dialog_of(HWND child) {
  HWND parent = child ? GetParent(child) : HWND();
  return parent ? parent : child;
}

// The request's caller_data serves as a number in both directions: it brings the categories in,
// on_init clears it, and from then on it gathers the option bits that med_run_import_dialog
// returns.
uintptr_t user_value() {
  return g.request ? reinterpret_cast<uintptr_t>(g.request->caller_data) : 0;
}

void set_user_value(uintptr_t v) {
  if (g.request) g.request->caller_data = reinterpret_cast<void*>(v);
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, so a character above 127 has to pass through
  // unsigned char.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string extension_of(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: in "C:\a.b\file" the dot is at 4 and the
  // slash at 6, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot + 1);
}

// Pieces of every kind the program opens, older ones too.
bool is_piece_file(const FilePath* path) {
  return file_kind_from_extension(path) == FILE_KIND_PIECE;
}

// The file named in the dialog, when it is an existing file that is not a
// piece: a new path the caller frees.
FilePath* selected_file(HWND window) {
  char typed[kNameBuffer] = "";
  if (!stdfil_get_typed_name(window, typed, sizeof typed)) return nullptr;
  // Text such as "*.bmp" is a pattern typed to narrow the view, not the name of a file.
  if (std::strpbrk(typed, "*?<>|\"")) return nullptr;
  char full[kNameBuffer] = "";
  if (!stdfil_get_selected_path(window, full, sizeof full)) return nullptr;
  const DWORD a = GetFileAttributesA(full);
  if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return nullptr;
  FilePath* p = nullptr;
  if (fsp_new_from_text(full, &p) != 0 || is_piece_file(p)) {
    if (p) fsp_free(p);
    return nullptr;
  }
  return p;
}

std::string name_of(const FilePath* p) {
  char b[kNameBuffer] = "";
  fsp_get_name(p, b, sizeof b);
  return b;
}

// Takes ownership of path. Both the vector and the list box grow at the end, which keeps row and
// index equal; a file added twice gets two rows.
void add_entry(HWND window, FilePath* path) {
  g.entries.push_back(path);
  SendDlgItemMessageA(window, IMP_ITEM_LIST, LB_ADDSTRING, 0,
                      reinterpret_cast<LPARAM>(name_of(path).c_str()));
}

void add_selected(HWND window) {
  if (FilePath* p = selected_file(window)) add_entry(window, p);
}

// Leaves the list box as it is. Clearing the vector makes a second call harmless, so start,
// WM_DESTROY and shutdown may each call it.
void free_entries() {
  for (FilePath* p : g.entries) fsp_free(p);
  g.entries.clear();
}

void clear_preview() {
  if (g.preview) SendMessageA(g.preview, IMP_MSG_CLEAR, 0, 0);
}

void show_selected(HWND window) {
  if (!g.preview) return;
  clear_preview();
  FilePath* p = selected_file(window);
  if (!p) return;
  // No command reaches the dialog while the file is read; the focus it
  // loses meanwhile goes back where it was.
  HWND d = dialog_of(window);
  HWND focus = GetFocus();
  EnableWindow(d, FALSE);
  // SendMessageA returns after the control has handled the message, so the path can be freed
  // below; the pointer is good for the length of this message and no longer.
  SendMessageA(g.preview, IMP_MSG_SHOW, 0, reinterpret_cast<LPARAM>(p));
  EnableWindow(d, TRUE);
  if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  fsp_free(p);
}

void move_item_x(HWND window, int id, int x) {
  HWND it = GetDlgItem(window, id);
  if (!it) return;
  RECT r;
  GetWindowRect(it, &r);
  POINT tl{r.left, r.top};
  ScreenToClient(window, &tl);
  // Keeps the item's height on the window: tl.y is its present top in client coordinates, and
  // SWP_NOSIZE makes the two zeros count for nothing.
  SetWindowPos(it, HWND(), x, tl.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The left edge of a system dialog item in the custom part's coordinates.
int left_in(HWND window, HWND other) {
  RECT r;
  GetWindowRect(other, &r);
  POINT p{r.left, r.top};
  ScreenToClient(window, &p);
  return p.x;
}

RECT rect_in(HWND window, HWND it) {
  RECT r;
  GetWindowRect(it, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(window, &tl);
  ScreenToClient(window, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

// Folds the panel away or brings it back by changing the dialog's width. The panel must be
// measured while the dialog still has its full width, so that comes before any resizing.
void set_panel(HWND window, bool show) {
  HWND d = dialog_of(window);
  // The file panel: from the divider to the dialog's right edge.
  if (!g.panel_measured) {
    g.panel_measured = true;
    if (HWND divider = GetDlgItem(window, IMP_ITEM_DIVIDER)) {
      RECT r, dr;
      GetWindowRect(divider, &r);
      GetWindowRect(d, &dr);
      // With the dialog's right edge at 900 and the divider at 700 the panel is 200 wide.
      g.panel_width = std::max<LONG>(0, dr.right - r.left);
    }
  }
  if (g.first_change_pending) {
    g.first_change_pending = false;
    g.off_screen = false;
    SetWindowPos(d, HWND(), g.home.x, g.home.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // A repeated request changes nothing, so the width is never taken off twice: 700 becomes 500
  // with a panel of 200, and the next opening gives 700 again.
  if (show != g.panel_shown) {
    RECT r;
    GetWindowRect(d, &r);
    const int dx = show ? g.panel_width : -g.panel_width;
    SetWindowPos(d, HWND(), 0, 0, std::max<LONG>(1, r.right - r.left + dx), r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    g.panel_shown = show;
  }
  // "+" and "-" share one place: the one that changes the panel now shows.
  HWND more = GetDlgItem(window, IMP_ITEM_MORE), less = GetDlgItem(window, IMP_ITEM_LESS);
  ShowWindow(more, show ? SW_HIDE : SW_SHOW);
  EnableWindow(more, !show && (g.categories & MED_CAT_SEVERAL));
  ShowWindow(less, show ? SW_SHOW : SW_HIDE);
}

void update_options_button(HWND window) {
  bool movie = false;
  // The kinds must be movie alone. When movies are offered along with other kinds the button stays
  // visible, because on_init tests just the movie bit, but it is greyed here.
  if ((g.categories & 31) == MED_CAT_MOVIE) {
    if (FilePath* p = selected_file(window)) {
      // A movie the importers read: only those have these options.
      if (HGLOBAL list = imp_movie_importers()) {
        ImporterEntry entry{};
        movie = imp_find_importer(list, p, &entry) != 0;
      }
      fsp_free(p);
    }
  }
  EnableWindow(GetDlgItem(window, IMP_ITEM_OPTIONS), movie);
}

INT_PTR options_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      // lp points at a local of run_options, which outlives this dialog because DialogBoxParamA
      // returns after it has closed.
      const uint8_t byte = *reinterpret_cast<uint8_t*>(lp);
      CheckDlgButton(w, IMP_OPTION_BLACK_ITEM, (byte & IMP_OPT_BLACK) ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(w, IMP_OPTION_FULL_ITEM, (byte & IMP_OPT_FULL_FRAMES) ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        int byte = 0;
        if (IsDlgButtonChecked(w, IMP_OPTION_BLACK_ITEM)) byte |= IMP_OPT_BLACK;
        if (IsDlgButtonChecked(w, IMP_OPTION_FULL_ITEM)) byte |= IMP_OPT_FULL_FRAMES;
        // The 0x100 bit tells an OK with both boxes clear (0x100) from Cancel (0). The option bits
        // must fit in the low eight bits, as run_options keeps no others.
        EndDialog(w, 0x100 | byte);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(w, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void run_options(HWND window) {
  uint8_t byte = g.movie_options;
  const INT_PTR r = DialogBoxParamA(str_instance(), MAKEINTRESOURCE(IMP_OPTIONS_TEMPLATE), dialog_of(window),
                                    options_proc, reinterpret_cast<LPARAM>(&byte));
  // DialogBoxParamA gives -1 on failure, and -1 has the 0x100 bit set too, so the test for r > 0
  // is needed to keep the old options then.
  if (r > 0 && (r & 0x100)) g.movie_options = uint8_t(r & 0xFF);
}

// The pattern text of the chosen type (every type's when none is chosen),
// each type's patterns closed by '|'.
std::string chosen_patterns() {
  const OPENFILENAMEA* ofn = stdfil_current_dialog();
  if (!ofn || !ofn->lpstrFilter) return {};
  std::string all;
  DWORD index = 0;
  // The filter is pairs of zero-ended strings, name then patterns, closed by an empty string. For
  // "Pictures", "*.bmp;*.pcx", "Sounds", "*.wav", type 2 gives "*.wav|" and type 0 gives
  // "*.bmp;*.pcx|*.wav|".
  for (const char* p = ofn->lpstrFilter; *p;) {
    const std::string name = p;
    p += name.size() + 1;
    const std::string patterns = p;
    // Empty patterns leave p on their zero, which ends the loop instead of stepping past the end
    // of the text.
    p += patterns.size() + (*p ? 1 : 0);
    ++index;
    if (ofn->nFilterIndex == 0) all += patterns + "|";
    // Types are numbered from 1. The closing '|' is needed by med_filter_has_extension, which
    // accepts a pattern only when '|' or ';' follows it.
    if (ofn->nFilterIndex == index) return patterns + "|";
  }
  return all;
}

// Adds the folder's files that match the chosen type, shortcuts by their targets. The folder text
// is joined to the names as it stands, so it has to end with its backslash.
void add_all(HWND window) {
  const std::string patterns = chosen_patterns();
  char folder[kNameBuffer] = "";
  stdfil_current_folder(window, folder, sizeof folder);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((std::string(folder) + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  // The search returns names in the file system's order; sorting makes it predictable, by
  // character code, so "B.bmp" comes before "a.bmp".
  std::sort(names.begin(), names.end());
  std::string last;
  for (const std::string& n : names) {
    std::string file = std::string(folder) + n;
    // A shortcut is judged by its target: the type's patterns are tested against the target's
    // extension, and the target's path enters the list. One whose target is gone or is a folder is
    // passed over.
    if (lower(extension_of(n)) == "lnk") {
      char target[kNameBuffer] = "";
      if (ShellLinkGetTargetA(file.c_str(), target, sizeof target) != 0) continue;
      const DWORD a = GetFileAttributesA(target);
      if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
      file = target;
    }
    if (!med_filter_has_extension(patterns.c_str(), file.c_str())) continue;
    FilePath* p = nullptr;
    if (fsp_new_from_text(file.c_str(), &p) != 0) {
      if (p) fsp_free(p);
      continue;
    }
    add_entry(window, p);
    // For a shortcut this is its own name, not its target's, so the name box shows a name found in
    // this folder.
    last = n;
  }
  if (!last.empty())
    SendMessageA(dialog_of(window), CDM_SETCONTROLTEXT, STDFIL_ITEM_NAME,
                 reinterpret_cast<LPARAM>(last.c_str()));
}

void remove_selected(HWND window) {
  HWND list = GetDlgItem(window, IMP_ITEM_LIST);
  // Runs from the last row up, since a deletion renumbers the rows below it. With rows 1 and 2
  // selected, going down would delete row 1, turn row 2 into row 1 and miss it.
  for (int i = int(g.entries.size()) - 1; i >= 0; --i) {
    if (SendMessageA(list, LB_GETSEL, WPARAM(i), 0) > 0) {
      SendMessageA(list, LB_DELETESTRING, WPARAM(i), 0);
      fsp_free(g.entries[size_t(i)]);
      g.entries.erase(g.entries.begin() + i);
    }
  }
  // Deleting rows by message sends no LBN_SELCHANGE, so the button has to be greyed here.
  EnableWindow(GetDlgItem(window, IMP_ITEM_REMOVE), FALSE);
}

// A message result of 1 marks the OK as refused; on_ok reads the same slot after the standard
// procedure, where 0 means accepted.
INT_PTR refuse(HWND window) {
  SetWindowLongA(window, DWL_MSGRESULT, 1);
  return TRUE;
}

// With the panel open, OK finishes only when the OK button has the focus; Enter pressed elsewhere
// adds the named file to the list and refuses. With the panel folded, the standard procedure
// decides on the single file.
INT_PTR on_ok(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (g.panel_shown) {
    HWND focus = GetFocus();
    const bool on_button = focus && focus == GetDlgItem(dialog_of(window), IDOK);
    if (!on_button) {
      add_selected(window);
      return refuse(window);
    }
    // An empty list falls back on the file named in the dialog; if that gives nothing either,
    // there is nothing to import.
    if (g.entries.empty()) add_selected(window);
    if (g.entries.empty()) return refuse(window);
  }
  // The option byte as it is now: an OK refused after this one may have
  // left bits the author has since cleared.
  set_user_value((user_value() & ~uintptr_t(IMP_OPT_BLACK | IMP_OPT_FULL_FRAMES)) | g.movie_options);
  const INT_PTR answer = stdfil_dialog_proc(window, msg, wp, lp);
  if (g.panel_shown && GetWindowLongA(window, DWL_MSGRESULT) == 0) {
    // The list's files in its order become the chosen files.
    delete g_chosen;
    g_chosen = new ImportFileList;
    for (FilePath* p : g.entries) g_chosen->add(p);
    // The paths now belong to g_chosen, so they are dropped here without fsp_free; otherwise
    // WM_DESTROY would free them a second time.
    g.entries.clear();
  }
  return answer;
}

INT_PTR on_init(HWND window, WPARAM wp, LPARAM lp) {
  free_entries();
  g = State{};
  g.request = stdfil_current_request();
  g.categories = uint32_t(user_value());
  // Without this the category bits would come back to the caller as options.
  set_user_value(0);
  g.switches = g_next_switches;
  g_next_switches = 0;
  // The standard start (centred on the screen) first.
  stdfil_dialog_proc(window, WM_INITDIALOG, wp, lp);
  HWND d = dialog_of(window);
  RECT dr;
  // Measured after the standard start because that moves the dialog; home must be the centred
  // place.
  GetWindowRect(d, &dr);
  if (g.switches & IMP_SW_OFF_SCREEN) {
    g.home = POINT{dr.left, dr.top};
    g.off_screen = true;
    g.first_change_pending = true;
    SetWindowPos(d, HWND(), GetSystemMetrics(SM_CXSCREEN) + 10, dr.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  EnableWindow(GetDlgItem(window, IMP_ITEM_REMOVE), FALSE);
  EnableWindow(GetDlgItem(window, IMP_ITEM_OPTIONS), FALSE);
  if (HWND name = GetDlgItem(d, STDFIL_ITEM_NAME)) {
    const int x = left_in(window, name);
    move_item_x(window, IMP_ITEM_LINK, x);
    move_item_x(window, IMP_ITEM_SHOW_PREVIEW, x);
  }
  if (HWND ok = GetDlgItem(d, IDOK)) {
    const int x = left_in(window, ok);
    move_item_x(window, IMP_ITEM_OPTIONS, x);
    move_item_x(window, IMP_ITEM_SET_PATH, x);
  }
  char label[64] = "";
  GetDlgItemTextA(window, IMP_ITEM_IMPORT, label, sizeof label);
  // OK takes over the template's import caption; an empty caption leaves the system's own text.
  if (label[0]) SetDlgItemTextA(d, IDOK, label);

  // The preview control below its label, as far as the OK button's column.
  RECT client;
  GetClientRect(window, &client);
  // Used as it stands when the template lacks the label or the options button; the two lines with
  // max keep at least 16 pixels each way.
  RECT at{8, 40, 200, client.bottom - 4};
  if (HWND l = GetDlgItem(window, IMP_ITEM_PREVIEW_LABEL)) {
    const RECT lr = rect_in(window, l);
    at.left = lr.left;
    at.top = lr.bottom + 2;
  }
  if (HWND o = GetDlgItem(window, IMP_ITEM_OPTIONS)) at.right = rect_in(window, o).left - 8;
  at.right = std::max(at.right, at.left + 16);
  at.bottom = std::max(at.bottom, at.top + 16);
  g.preview =
      CreateWindowExA(WS_EX_CLIENTEDGE, IMP_VIEWER_CLASS, "", WS_CHILD, at.left, at.top, at.right - at.left,
                      at.bottom - at.top, window, HMENU(IMP_ITEM_PREVIEW), str_instance(), nullptr);
  // The control learns the kinds before show_selected can hand it a file. It was created without
  // WS_VISIBLE, so it stays hidden while the preview is off.
  if (g.preview) SendMessageA(g.preview, IMP_MSG_MASK, 0, LPARAM(g.categories & 31));
  if (g_preview_on) {
    CheckDlgButton(window, IMP_ITEM_SHOW_PREVIEW, BST_CHECKED);
    if (g.preview) ShowWindow(g.preview, SW_SHOW);
    show_selected(window);
  }

  // "+" and "-" wear the library's arrow faces, at the faces' size, centred
  // where the template places them.
  for (const auto& [item, face] :
       {std::pair{IMP_ITEM_MORE, IMP_FACE_MORE}, std::pair{IMP_ITEM_LESS, IMP_FACE_LESS}}) {
    HWND b = GetDlgItem(window, item);
    if (!b) continue;
    SendMessageA(b, CBM_SET_NUMBER, WPARAM(face), 0);
    RECT r;
    GetWindowRect(b, &r);
    MapWindowPoints(HWND(), window, reinterpret_cast<POINT*>(&r), 2);
    // The sum of both edges less the face, halved, centres it: a place from 100 to 130 and a face
    // of 20 would give 105.
    SetWindowPos(b, HWND(), (r.left + r.right - IMP_FACE_SIZE) / 2, (r.top + r.bottom - IMP_FACE_SIZE) / 2,
                 IMP_FACE_SIZE, IMP_FACE_SIZE, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(GetDlgItem(window, IMP_ITEM_MORE), SW_HIDE);
  EnableWindow(GetDlgItem(window, IMP_ITEM_MORE), FALSE);
  // Greying this button does not stop the folding posted below, which goes to on_command without
  // passing through the button.
  EnableWindow(GetDlgItem(window, IMP_ITEM_LESS), (g.categories & MED_CAT_SEVERAL) != 0);
  // The system dialog grows to hold this template only after it has
  // started, so the panel is measured and folded away once it has.
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IMP_ITEM_LESS, BN_CLICKED), 0);

  // Without movies the options button is hidden and the set-path button takes its place.
  if (!(g.categories & MED_CAT_MOVIE)) {
    HWND options = GetDlgItem(window, IMP_ITEM_OPTIONS), set_path = GetDlgItem(window, IMP_ITEM_SET_PATH);
    if (options && set_path) {
      const RECT r = rect_in(window, options);
      SetWindowPos(set_path, HWND(), r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(options, SW_HIDE);
  }
  if (g.switches & IMP_SW_SET_PATH)
    EnableWindow(GetDlgItem(window, IMP_ITEM_LINK), FALSE);
  else
    ShowWindow(GetDlgItem(window, IMP_ITEM_SET_PATH), SW_HIDE);
  // True when no kind besides movie is offered: such a dialog has nothing to link.
  if ((g.categories & 31 & ~MED_CAT_MOVIE) == 0) EnableWindow(GetDlgItem(window, IMP_ITEM_LINK), FALSE);
  if (g.switches & IMP_SW_LINK_ON) {
    CheckDlgButton(window, IMP_ITEM_LINK, BST_CHECKED);
    EnableWindow(GetDlgItem(window, IMP_ITEM_LINK), FALSE);
    // Checking a box from code sends no click, so the bit that the IMP_ITEM_LINK command would set
    // is set by hand.
    set_user_value(user_value() | IMP_OPT_LINK);
  }
  if (g.switches & IMP_SW_LINK_OFF) {
    CheckDlgButton(window, IMP_ITEM_LINK, BST_UNCHECKED);
    EnableWindow(GetDlgItem(window, IMP_ITEM_LINK), FALSE);
  }
  return TRUE;
}

INT_PTR on_command(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  int id = LOWORD(wp);
  const int code = HIWORD(wp);
  // The custom buttons ("+" and "-") name themselves by their window.
  if (id == 0 && code == CBN_CLICK && lp) {
    const HWND from(static_cast<uint32_t>(lp));
    // A handle that is not a child of this window leaves id at 0, and the command goes to the
    // standard procedure.
    if (GetParent(from) == window) id = GetDlgCtrlID(from);
  }
  switch (id) {
    case IDOK:
      return on_ok(window, msg, wp, lp);
    case IMP_ITEM_IMPORT:
      // The OK button's work, through the system dialog's own checks.
      PostMessageA(dialog_of(window), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return TRUE;
    case IMP_ITEM_SET_PATH:
      // This result reaches med_run_import_dialog, which reports it through *set_path.
      stdfil_finish(window, IMP_RESULT_SET_PATH);
      return TRUE;
    case IMP_ITEM_MORE:
    case IMP_ITEM_LESS:
      set_panel(window, id == IMP_ITEM_MORE);
      return TRUE;
    case IMP_ITEM_LINK: {
      const uintptr_t v = user_value();
      // The link bit goes into the request at once, while the movie options wait in
      // g.movie_options until OK.
      set_user_value(IsDlgButtonChecked(window, IMP_ITEM_LINK) ? v | IMP_OPT_LINK
                                                               : v & ~uintptr_t(IMP_OPT_LINK));
      return TRUE;
    }
    case IMP_ITEM_SHOW_PREVIEW:
      g_preview_on = IsDlgButtonChecked(window, IMP_ITEM_SHOW_PREVIEW) != 0;
      if (g.preview) ShowWindow(g.preview, g_preview_on ? SW_SHOW : SW_HIDE);
      if (g_preview_on)
        show_selected(window);
      else
        clear_preview();
      return TRUE;
    case IMP_ITEM_LIST:
      if (code == LBN_SELCHANGE)
        EnableWindow(GetDlgItem(window, IMP_ITEM_REMOVE),
                     SendDlgItemMessageA(window, IMP_ITEM_LIST, LB_GETSELCOUNT, 0, 0) > 0);
      return TRUE;
    case IMP_ITEM_OPTIONS:
      run_options(window);
      return TRUE;
    case IMP_ITEM_ADD:
      if (g.panel_shown) add_selected(window);
      return TRUE;
    case IMP_ITEM_ADD_ALL:
      if (g.panel_shown) add_all(window);
      return TRUE;
    case IMP_ITEM_REMOVE:
      remove_selected(window);
      return TRUE;
    case STDFIL_ITEM_FOLDERS:
      if (code == STDFIL_FOLDER_CHANGED && g_preview_on) clear_preview();
      return stdfil_dialog_proc(window, msg, wp, lp);
    case STDFIL_ITEM_NAME:
      if (code == EN_CHANGE) {
        // Runs at every change of the text. A half-typed name that matches no file clears the
        // preview, because show_selected clears before it looks.
        if (g_preview_on) show_selected(window);
        update_options_button(window);
      }
      return stdfil_dialog_proc(window, msg, wp, lp);
    default:
      return stdfil_dialog_proc(window, msg, wp, lp);
  }
}

}  // namespace

ImportFileList::~ImportFileList() {
  for (FilePath* p : paths_) fsp_free(p);
}

// Takes ownership of path; null is ignored.
void ImportFileList::add(FilePath* path) {
  if (path) paths_.push_back(path);
}

// Gives a copy that the caller frees, while the list keeps its own. IMP_CANCELLED marks the end, 8
// a failed copy; the cursor has moved on by then, so the next call goes to the following file.
int ImportFileList::next(FilePath** out) {
  *out = nullptr;
  if (cursor_ >= paths_.size()) return IMP_CANCELLED;
  *out = fsp_copy(paths_[cursor_++]);
  return *out ? 0 : 8;
}

// The file's extension is lowered but the patterns are not, so they must be in lower case. "*.*"
// matches nothing here, as the extension is looked for by name.
bool med_filter_has_extension(const char* patterns, const char* file) {
  if (!patterns || !file) return false;
  const std::string ext = extension_of(file);
  if (ext.empty()) return false;
  const std::string want = "*." + lower(ext);
  const std::string text = patterns;
  for (size_t at = text.find(want); at != std::string::npos; at = text.find(want, at + 1)) {
    const size_t end = at + want.size();
    // The character after the match must close the pattern: for "a.jp" the text "*.jp" is found in
    // "*.jpg|", but 'g' follows and the search goes on.
    if (end < text.size() && (text[end] == '|' || text[end] == ';')) return true;
  }
  return false;
}

void med_set_import_switches(uint32_t switches) {
  g_next_switches = switches;
}

// The function given here runs in place of the dialog; null brings the dialog back.
void med_set_import_dialog(MedImportDialog dialog) {
  g_dialog = dialog;
}

// Returns 0 with *path owned by the caller, IMP_CANCELLED, or the error from med_import_filter.
// Several files are fetched afterwards with med_take_import_files.
int med_run_import_dialog(uint32_t categories, FilePath** path, uint16_t* options, int* set_path) {
  *path = nullptr;
  *options = 0;
  if (set_path) *set_path = 0;
  if (g_dialog) {
    delete g_chosen;
    g_chosen = nullptr;
    // A replacement dialog has no way to report set-path, so *set_path stays 0, and the switches
    // kept for the next dialog are not used up.
    return g_dialog(categories, path, options);
  }
  // The last dialog's files were not taken: they go now.
  delete g_chosen;
  g_chosen = nullptr;
  // Must outlive stdfil_open_dialog, since the request holds a bare pointer into it.
  std::vector<char> filter(kFilterSize);
  if (const int r = med_import_filter(categories, filter.data(), kFilterSize)) return r;
  imp_register_viewer_class();
  // The template's "+" and "-" are custom buttons; a class that cannot be
  // registered fails the dialog's creation, reported there.
  custbutt_register(str_instance());
  FileDialogRequest q;
  q.template_id = IMP_TEMPLATE;
  q.title_number = IMP_TITLE_NUMBER;
  q.filter_text = filter.data();
  q.dialog_proc = imp_dialog_proc;
  q.folder_kind = IMP_FOLDER_KIND;
  q.result = path;
  q.caller_data = reinterpret_cast<void*>(uintptr_t(categories));
  const int result = stdfil_open_dialog(&q);
  // g.request points at q, which ends with this function, so it is dropped here.
  g = State{};
  if (result == 1) {
    *options = uint16_t(reinterpret_cast<uintptr_t>(q.caller_data) & 0xFFFF);
  } else if (result == IMP_RESULT_SET_PATH) {
    if (set_path) *set_path = 1;
  } else {
    if (*path) fsp_free(*path);
    *path = nullptr;
    // An accepted OK may have left a list although the dialog then ended without a result.
    delete g_chosen;
    g_chosen = nullptr;
    return IMP_CANCELLED;
  }
  // Applies to set-path as well: *set_path may be 1 while this returns IMP_CANCELLED, so the
  // return value has to be looked at first.
  if (!*path) return IMP_CANCELLED;
  return 0;
}

// The caller must delete the list. Null means the panel was folded at OK, and the one file is the
// path from med_run_import_dialog; a second call gives null too.
ImportFileList* med_take_import_files() {
  ImportFileList* l = g_chosen;
  g_chosen = nullptr;
  return l;
}

void impdlg_shutdown() {
  delete g_chosen;
  g_chosen = nullptr;
  free_entries();
}

INT_PTR imp_dialog_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return on_init(window, wp, lp);
    case WM_COMMAND:
      return on_command(window, msg, wp, lp);
    case WM_DESTROY:
      // After an accepted OK with the panel open this finds nothing, as g_chosen holds the paths.
      // The preview is a child window and goes with its parent, so its handle is forgotten.
      free_entries();
      g.preview = HWND();
      return FALSE;
    default:
      return FALSE;
  }
}

// A copy of the state at this moment; after the dialog has ended it shows the defaults, with
// panel_shown true.
ImportDialogView imp_dialog_view() {
  ImportDialogView v;
  v.categories = g.categories;
  v.switches = g.switches;
  v.panel_width = g.panel_width;
  v.panel_shown = g.panel_shown;
  v.off_screen = g.off_screen;
  v.movie_options = g.movie_options;
  v.preview = g.preview;
  return v;
}

bool imp_preview_on() {
  return g_preview_on;
}

// Leaves the check box and the control of an open dialog alone; on_init applies it at the next
// start.
void imp_set_preview_on(bool on) {
  g_preview_on = on;
}
