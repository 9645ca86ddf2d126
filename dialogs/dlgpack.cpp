// The Package dialogs and the packaging run up to the packaging job.
#include "dialogs/dlgpack.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "fileops/pkgrt.h"
#include "fileops/save.h"
#include "frame/fs2_w.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "shell/stdfil_w.h"
#include "store/ndworld.h"
#include "toolbox/tbwind.h"
#include "win/user.h"

using namespace win;

namespace {

// Leads the author from a menu choice to a call of pkg_write, for a whole piece or for one
// library. The piece's choices are attributes on its root icon and change while the dialog is up,
// so Cancel has to write the old ones back; a library's choices travel as a bit word through
// g_library_state and reach the table entry only after OK. A run saves changed files first,
// settles the output path, gathers the packaged files of libraries kept outside, and then
// packages. Paths are owned by whoever made or received them, so early returns free what they
// hold.
constexpr int kNotifyClicked = 2;
constexpr int kNotifyChanged = 4;

constexpr int kMsgBrokenLinks = 82;
constexpr int kMsgPackaging = 37;
constexpr int kFormIntoItself = 1;
constexpr int kFormNoLibrary = 4;
constexpr int kFormUntitledLibrary = 6;
constexpr int kMsgReplace = 123;

// The runtime pictures by choice.
constexpr int kIconPiece = 3, kIconRuntime = 2, kIcon16 = 4, kIcon32 = 5, kIconSeparate = 6;

// File dialogs: templates, title numbers (1264 + n), extension numbers
// (1472 + n) and the folder kind remembered under "Packages".
constexpr int kSaveTemplate = 1007;
constexpr int kFindTemplate = 1009;
constexpr int kTitlePiece = 9, kTitleLibrary = 10;
constexpr int16_t kExtPiece = 1, kExtProgram = 9, kExtLibrary = 13;
constexpr int kFolderPackages = 2;
constexpr const char* kPieceFilter = "Packaged files|*.q5r|All files|*.*|";
constexpr const char* kProgramFilter = "Program files|*.exe|All files|*.*|";
constexpr const char* kLibraryFilter = "Packaged libraries|*.q5e|All files|*.*|";
constexpr const char* kFindTitle = "Find Packaged Library";

// Each row before the end mark ties a control to the attribute it edits. A row added here needs
// its key in kFileKeys as well, or Cancel would leave that attribute as clicked.
const DialogItemEntry kFileTable[] = {
    {DIK_LIST, DPK_RUNTIME, static_cast<int32_t>(DLGPACK_RUNTIME_KEY), 0, 0},
    {DIK_CHECK, DPK_KEEP_LINK_NAMES, static_cast<int32_t>(DLGPACK_KEEP_LINK_NAMES_KEY), 0, 0},
    {DIK_CHECK, DPK_ALL_INTERNAL, static_cast<int32_t>(DLGPACK_ALL_INTERNAL_KEY), 0, 0},
    {DIK_CHECK, DPK_MEDIA_INTERNAL, static_cast<int32_t>(DLGPACK_MEDIA_INTERNAL_KEY), 0, 0},
    {DIK_CHECK, DPK_DEFAULT_NAMES, static_cast<int32_t>(DLGPACK_DEFAULT_NAMES_KEY), 0, 0},
    {DIK_END, 0, 0, 0, 0},
};
// The writable copy for the dialog layer, because the event record takes a non-const pointer.
DialogItemEntry g_file_table[sizeof kFileTable / sizeof kFileTable[0]];

// A key's position here is the position of its old value in FileDialogState::values, so loading
// and restoring both walk this array.
constexpr IconAttrKey kFileKeys[] = {DLGPACK_RUNTIME_KEY, DLGPACK_KEEP_LINK_NAMES_KEY,
                                     DLGPACK_ALL_INTERNAL_KEY, DLGPACK_MEDIA_INTERNAL_KEY,
                                     DLGPACK_DEFAULT_NAMES_KEY};

// What the Package File dialog found, put back when it is cancelled: the
// check boxes store as they are clicked.
struct FileDialogState {
  int16_t values[sizeof kFileKeys / sizeof kFileKeys[0]] = {};
  bool changed = false;
};
// One state is enough because the dialog runs modally; DLGE_LOAD overwrites it at every opening.
FileDialogState g_file_state;

// The Package Library dialog in charge: its library and its option word.
struct LibraryDialogState {
  int entry = 0;
  // The starting choice while the dialog loads, the author's choice once OK has been pressed.
  uint16_t word = 0;
};
LibraryDialogState g_library_state;

// The dialog's parameter is the root icon's id, as dlgpack_package_file passes it to
// dlg_run_modal.
IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

// A null path gives an empty string, which is how Collected::record notes a library without a
// packaged file.
std::string path_text(const FilePath* path) {
  char text[FSP_BUFFER] = "";
  if (path) fsp_get_text(path, text, sizeof text);
  return text;
}

// The caller frees the result. On failure, whatever was left in p is freed here and null comes
// back.
FilePath* new_path(const char* text) {
  FilePath* p = nullptr;
  if (fsp_new_from_text(text, &p) != 0) {
    fsp_free(p);
    return nullptr;
  }
  return p;
}

// A copy of the path with another extension.
FilePath* with_extension(const FilePath* path, const char* ext) {
  // Null in gives null out, so callers can pass a path they failed to get and test only the
  // result.
  if (!path) return nullptr;
  FilePath* p = fsp_copy(path);
  if (p && fsp_set_type(p, fs_type_code_of_text(ext)) != 0) {
    fsp_free(p);
    return nullptr;
  }
  return p;
}

// Either test is enough to call two names one file. A null path matches nothing.
bool same_file(const FilePath* a, const FilePath* b) {
  return a && b && (fs_same_file(a, b) || fsp_same_path(a, b));
}

// ---- The Package File dialog ----

void show_picture(HWND w, int item, int icon, int x, int width) {
  // Only the horizontal place changes; top and height stay the item's own, so the pictures keep
  // their row.
  RECT r = dlg_get_item_rect(w, item);
  const int height = r.bottom - r.top;
  r.left = x;
  r.right = x + width;
  r.bottom = r.top + height;
  dlg_set_item_rect(w, item, r);
  dlg_set_item_icon(w, item, icon);
  dlg_show_item(w, item, true);
}

int32_t file_command(int event, DialogEvent* record, const void* table) {
  const HWND w = record->window;
  switch (record->item) {
    case DPK_RUNTIME:
      if (record->notify == kNotifyChanged) {
        const int32_t answer = dlg_default_event(event, record, table);
        dlgpack_layout_pictures(w);
        return answer;
      }
      break;
    case IDCANCEL: {
      const IconId root = icon_of(w);
      // Writes only the attributes that differ, so a Cancel with nothing clicked touches none of
      // them.
      for (size_t k = 0; k < sizeof kFileKeys / sizeof kFileKeys[0]; ++k)
        if (nd_get_attr(root, kFileKeys[k]) != g_file_state.values[k])
          nd_set_attr(root, kFileKeys[k], g_file_state.values[k]);
      // Comes after the attribute writes, so the mark ends as it was at load whatever those writes
      // did to it.
      nd_file_set_changed(nd_id_file(root), g_file_state.changed);
      break;
    }
    default:
      break;
  }
  return dlg_default_event(event, record, table);
}

// ---- The Package Library dialogs ----

void show_library_picture(HWND w) {
  // A dialog without the internal button has no picture to switch either.
  if (!dlg_item_window(w, DPK_INTERNAL)) return;
  const bool internal = dlg_button_checked(w, DPK_INTERNAL);
  dlg_set_item_icon(w, DPK_INTERNAL_PICTURE, kIconPiece);
  dlg_set_item_icon(w, DPK_SEPARATE_PICTURE, kIconSeparate);
  dlg_show_item(w, DPK_INTERNAL_PICTURE, internal);
  dlg_show_item(w, DPK_SEPARATE_PICTURE, !internal);
}

void load_library(HWND w, int dialog) {
  char name[FSP_BUFFER] = "";
  cl_open_file_name(g_library_state.entry, name, sizeof name);
  char format[256] = "";
  dlg_get_item_text(w, DPK_LIBRARY_NAME, format, sizeof format);
  const std::string f = format;
  std::string text = f;
  // The name is put in by hand instead of using the text as a printf format, so other percent
  // signs stay plain text. In "Options for %s:" the mark is at 12, so the name goes between the
  // first 12 characters and the colon at 14. Text without the mark is shown unchanged.
  if (const size_t at = f.find("%s"); at != std::string::npos)
    text = f.substr(0, at) + name + f.substr(at + 2);
  dlg_set_item_text(w, DPK_LIBRARY_NAME, text.c_str());
  const uint16_t word = g_library_state.word;
  dlg_check_button(w, DPK_REFERENCED_ONLY, (word & DLGPACK_LIB_REFERENCED_ONLY) != 0);
  dlg_check_button(w, DPK_LIBRARY_DEFAULT_NAME, (word & DLGPACK_LIB_DEFAULT_NAME) != 0);
  dlg_check_button(w, DPK_LIBRARY_MEDIA_INTERNAL, (word & DLGPACK_LIB_MEDIA_INTERNAL) != 0);
  // Only this dialog asks whether the library goes inside; the two buttons start as opposites, so
  // exactly one is checked.
  if (dialog == DLGPACK_LIBRARY_DIALOG) {
    const bool internal = (word & DLGPACK_LIB_INTERNAL) != 0;
    dlg_check_button(w, DPK_INTERNAL, internal);
    dlg_check_button(w, DPK_SEPARATE, !internal);
    show_library_picture(w);
  }
}

// Builds the word from zero, so a box left clear drops its bit. Referenced Only and Media Internal
// checked give 0x0002 | 0x0010 = 0x0012.
void store_library(HWND w, int dialog) {
  uint16_t word = 0;
  if (dialog == DLGPACK_LIBRARY_DIALOG && dlg_button_checked(w, DPK_INTERNAL)) word |= DLGPACK_LIB_INTERNAL;
  if (dlg_button_checked(w, DPK_REFERENCED_ONLY)) word |= DLGPACK_LIB_REFERENCED_ONLY;
  if (dlg_button_checked(w, DPK_LIBRARY_DEFAULT_NAME)) word |= DLGPACK_LIB_DEFAULT_NAME;
  if (dlg_button_checked(w, DPK_LIBRARY_MEDIA_INTERNAL)) word |= DLGPACK_LIB_MEDIA_INTERNAL;
  g_library_state.word = word;
}

// Runs a Package Library dialog over the library's option word; true with
// the new word on OK.
bool run_library_dialog(int dialog, int entry, uint16_t* word) {
  // The handler reaches the library through the global, so the outer value is kept here and put
  // back whatever the answer is.
  const LibraryDialogState saved = g_library_state;
  g_library_state = LibraryDialogState{entry, *word};
  const int answer = dlg_run_modal(dialog, entry, nullptr, 0);
  // Has to be read before the saved state overwrites it.
  const uint16_t chosen = g_library_state.word;
  g_library_state = saved;
  // The caller's word is untouched on Cancel.
  if (answer != IDOK) return false;
  *word = chosen;
  return true;
}

// ---- Output files ----

// The Save dialog's part of template 1007: its OK button packages.
INT_PTR save_part_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // The template is a child window inside the system's dialog, so the OK button has to be looked
  // up in the parent.
  if (msg == WM_INITDIALOG) SetDlgItemTextA(GetParent(window), IDOK, "&Package");
  return stdfil_dialog_proc(window, msg, wp, lp);
}

// Asks for the output file; null when the author cancelled.
FilePath* ask_output(int title, const char* filter, int16_t ext, const FilePath* suggested) {
  FilePath* chosen = nullptr;
  char name[FSP_BUFFER] = "";
  // Only the file name is suggested; the folder is the one remembered for kFolderPackages.
  if (suggested) fsp_get_name(suggested, name, sizeof name);
  FileDialogRequest request;
  request.template_id = kSaveTemplate;
  request.title_number = title;
  request.filter_text = filter;
  request.initial_name = name;
  request.dialog_proc = save_part_proc;
  request.folder_kind = kFolderPackages;
  request.result = &chosen;
  request.use_default_ext = 1;
  request.default_ext_number = ext;
  // Only an answer of 1 together with a path counts; a path left by another answer is freed. The
  // suggested path stays the caller's.
  if (stdfil_save_dialog(&request) != 1 || !chosen) {
    fsp_free(chosen);
    return nullptr;
  }
  return chosen;
}

// The packaging of one library on its own into `destination`.
int package_library_into(int entry, const FilePath* destination, uint16_t word) {
  // The destination is lent to the request and remains the caller's to free. Only the two options
  // about the contents are carried over; the other bits decide where a library goes.
  PackagingRequest request;
  request.destination = destination;
  request.source = static_cast<int16_t>(cl_open_file_id(entry));
  if (word & DLGPACK_LIB_REFERENCED_ONLY) request.options |= PKG_REFERENCED_ONLY;
  if (word & DLGPACK_LIB_MEDIA_INTERNAL) request.options |= PKG_MEDIA_INTERNAL;
  return pkg_write(request);
}

// The Find Packaged Library dialog's part (template 1009): the line names
// the library; Package makes the packaged file under the name typed.
struct FindContext {
  int entry = 0;
  // Needed if the author packages the library from inside the dialog.
  uint16_t word = 0;
  std::string name;
  // Set once package_typed has made a file; find_packaged then returns it or frees it.
  FilePath* packaged = nullptr;
};

// Turns the typed name into a full path, asks before replacing, packages, and closes the dialog.
// Each failure returns with the dialog still open, so the author can try another name.
void package_typed(HWND window, FindContext* c) {
  char typed[FSP_BUFFER] = "";
  if (!stdfil_get_typed_name(window, typed, sizeof typed)) {
    MessageBeep(0);
    return;
  }
  // A name without its folder is in the folder the dialog shows.
  char full[FSP_BUFFER] = "";
  // A leading backslash or a colon in second place makes the name whole: "A:\X" and "\X" are used
  // as typed, while "X" and "SUB\X" are put behind the folder.
  const bool whole = typed[0] == '\\' || (typed[0] && typed[1] == ':');
  if (!whole) stdfil_current_folder(window, full, sizeof full);
  // The 5 keeps room for a dot, a three-letter extension and the closing zero, since the extension
  // is added in the same buffer.
  if (std::strlen(full) + std::strlen(typed) + 5 >= sizeof full) {
    MessageBeep(0);
    return;
  }
  std::strcat(full, typed);
  stdfil_add_default_ext(full, sizeof full);
  FilePath* target = new_path(full);
  if (!target) return;
  if (fs_file_exists(target) && show_message(kMsgReplace, full) != 1) {
    fsp_free(target);
    return;
  }
  if (!package_library_into(c->entry, target, c->word)) {
    fsp_free(target);
    return;
  }
  // Drops the path of an earlier success before the new one takes its place.
  fsp_free(c->packaged);
  c->packaged = target;
  // The 3 tells find_packaged that the file was made here; a file picked in the dialog answers 1.
  stdfil_finish(window, 3);
}

INT_PTR find_part_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // The context comes by way of the request, because a dialog procedure has no argument for it.
  // Without a request, everything goes to the standard procedure.
  const FileDialogRequest* r = stdfil_current_request();
  auto* c = r ? static_cast<FindContext*>(r->caller_data) : nullptr;
  if (msg == WM_INITDIALOG && c) {
    char format[256] = "";
    GetDlgItemTextA(window, DPK_FIND_LINE, format, sizeof format);
    const std::string f = format;
    std::string text = f;
    if (const size_t at = f.find("%s"); at != std::string::npos)
      text = f.substr(0, at) + c->name + f.substr(at + 2);
    SetDlgItemTextA(window, DPK_FIND_LINE, text.c_str());
  }
  // Answered here with TRUE, so the standard procedure does not see this click.
  if (msg == WM_COMMAND && LOWORD(wp) == DPK_FIND_PACKAGE && HIWORD(wp) == BN_CLICKED && c) {
    package_typed(window, c);
    return TRUE;
  }
  return stdfil_dialog_proc(window, msg, wp, lp);
}

// Asks for a library's packaged file; null when the author cancelled.
FilePath* find_packaged(int entry, uint16_t word) {
  FindContext c;
  c.entry = entry;
  c.word = word;
  char name[FSP_BUFFER] = "";
  cl_open_file_name(entry, name, sizeof name);
  c.name = name;
  FilePath* chosen = nullptr;
  FileDialogRequest request;
  request.template_id = kFindTemplate;
  request.title_text = kFindTitle;
  request.filter_text = kLibraryFilter;
  request.dialog_proc = find_part_proc;
  request.folder_kind = kFolderPackages;
  // The context lives on this stack frame, which outlasts the dialog because the call returns only
  // after it has closed.
  request.caller_data = &c;
  request.result = &chosen;
  request.use_default_ext = 1;
  request.default_ext_number = kExtLibrary;
  const int answer = stdfil_open_dialog(&request);
  if (answer == 3 && c.packaged) {
    fsp_free(chosen);
    return c.packaged;
  }
  // Any other answer makes this path useless; the path is freed, while a file already written
  // stays on disk.
  fsp_free(c.packaged);
  if (answer != 1 || !chosen) {
    fsp_free(chosen);
    return nullptr;
  }
  return chosen;
}

// ---- The run ----

// Every open library with a file, then the piece. False when a save was
// refused or failed.
bool save_before_packaging(int piece) {
  // Entries count from 1 and may have gaps, so each number is tested before use.
  for (int n = 1; n <= cl_entry_count(); ++n) {
    if (!cl_entry(n) || cl_entry_has_flag(n, CL_INTERNAL)) continue;
    const int slot = cl_open_file_id(n);
    // Skips entries that are not loaded, the piece itself, which is saved last, and untitled
    // libraries, which have no file to be saved to.
    if (!slot || slot == piece || nd_file_is_untitled(slot) || cl_entry_has_flag(n, CL_UNTITLED)) continue;
    if (nd_file_is_changed(slot) && save_file(slot, 0, 0, 1, 0, 0) != 0) return false;
  }
  // An untitled piece needs a file even without changes, because the output name is made from its
  // path.
  if (nd_file_is_untitled(piece)) return save_file_as(piece, nullptr, 0, 1, 0) == 0;
  if (!nd_file_is_changed(piece)) return true;
  return save_file(piece, 0, 0, 1, 0, 0) == 0;
}

// A file that is there but may not be written ends the run.
bool replaceable(const FilePath* path, const PackagingRequest& request) {
  // With no file there is nothing to overwrite. Otherwise opening it for reading and writing is
  // the test, which a read-only file fails before any questions about libraries are asked.
  if (!fs_file_exists(path)) return true;
  FsFile f = fs_open_file(path, FS_MODE_READ_WRITE);
  if (f.handle || f.tag) {
    fs_close_file(f);
    return true;
  }
  const int error = static_cast<int>(fs_take_error());
  // Reports 5 when the file layer recorded no error, so the report never carries zero.
  pkg_report_error(error ? error : 5, request, nullptr);
  return false;
}

// Gathers the library settings for the request and owns the paths found on the way. The destructor
// frees them on every exit from dlgpack_run. Pass it by pointer: a copy would free the same paths
// twice.
struct Collected {
  std::vector<PkgLibrarySetting> libraries;
  std::vector<FilePath*> paths;  // freed after the run
  ~Collected() {
    for (FilePath* p : paths) fsp_free(p);
  }
  // Takes over the path, which may be null. The setting holds the path as text and so does not
  // depend on the pointer.
  void record(int entry, uint16_t flags, FilePath* path) {
    libraries.push_back(PkgLibrarySetting{entry, flags, path_text(path)});
    if (path) paths.push_back(path);
  }
};

// The libraries of a run that does not take them all in; false when the
// run ends.
bool collect_libraries(int piece, bool default_names, Collected* out) {
  for (int n = 1; n <= cl_entry_count(); ++n) {
    if (!cl_entry(n) || cl_entry_has_flag(n, CL_INTERNAL)) continue;
    const int slot = cl_open_file_id(n);
    if (slot == piece) continue;
    if (!slot) {
      // A library that is still in use but not loaded ends the run with a message naming it; one
      // with no uses is passed over.
      if (cl_entry_use_count(n) > 0) {
        FilePath* stored = cl_open_file_new_path(n);
        char name[FSP_BUFFER] = "";
        if (stored)
          fsp_get_text(stored, name, sizeof name);
        else
          cl_open_file_name(n, name, sizeof name);
        fsp_free(stored);
        show_message(kMsgPackaging, kFormNoLibrary, name);
        return false;
      }
      continue;
    }
    uint16_t word = dlgpack_library_word(n);
    if (default_names) {
      if (word & DLGPACK_LIB_INTERNAL) continue;
    } else {
      // Cancel in one library's dialog ends the whole run, but the words already stored for
      // earlier libraries stay and are offered next time.
      if (!run_library_dialog(DLGPACK_LIBRARY_DIALOG, n, &word)) return false;
      dlgpack_set_library_word(n, word);
      if (word & DLGPACK_LIB_INTERNAL) {
        // Flag 1 goes with a library taken into the package, which needs no path; the separate
        // ones below carry 0 and a path.
        out->record(n, 1, nullptr);
        continue;
      }
    }
    FilePath* library = cl_open_file_new_path(n);
    FilePath* packaged = with_extension(library, "q5e");
    fsp_free(library);
    // The packaged file beside the library is taken without asking when default names apply to the
    // run or to this library, and the file exists. If it does not exist the author is asked, even
    // in a run with default names.
    if (packaged && (default_names || (word & DLGPACK_LIB_DEFAULT_NAME)) && fs_file_exists(packaged)) {
      out->record(n, 0, packaged);
      continue;
    }
    fsp_free(packaged);
    FilePath* found = find_packaged(n, word);
    if (!found) return false;
    out->record(n, 0, found);
  }
  return true;
}

}  // namespace

// ---- Options ----

DlgPackOptions dlgpack_read_options(IconId root) {
  DlgPackOptions o;
  o.runtime_choice = nd_get_attr(root, DLGPACK_RUNTIME_KEY);
  // A stored value outside 0 to 2 counts as no runtime, so the rest of the run can rely on the
  // range.
  if (o.runtime_choice < 0 || o.runtime_choice > 2) o.runtime_choice = 0;
  // The word only says that there is no runtime; which one it is stays in runtime_choice. Choice 0
  // with all libraries and media internal gives 0x0001 | 0x0004 | 0x0040 = 0x0045.
  if (o.runtime_choice == 0) o.word |= DLGPACK_WITHOUT_RUNTIME;
  if (nd_get_attr(root, DLGPACK_KEEP_LINK_NAMES_KEY)) o.word |= DLGPACK_KEEP_LINK_NAMES;
  if (nd_get_attr(root, DLGPACK_ALL_INTERNAL_KEY)) o.word |= DLGPACK_ALL_INTERNAL;
  if (nd_get_attr(root, DLGPACK_MEDIA_INTERNAL_KEY)) o.word |= DLGPACK_MEDIA_INTERNAL;
  if (nd_get_attr(root, DLGPACK_DEFAULT_NAMES_KEY)) o.word |= DLGPACK_DEFAULT_NAMES;
  return o;
}

// Translates the entry's flags into option bits; dlgpack_set_library_word goes the other way.
// Internal to Piece with Use Default Name gives 0x0001 | 0x0008 = 0x0009.
uint16_t dlgpack_library_word(int entry) {
  uint16_t word = 0;
  if (cl_entry_has_flag(entry, CL_INTERNAL_TO_PIECE)) word |= DLGPACK_LIB_INTERNAL;
  if (cl_entry_has_flag(entry, CL_REFD_ONLY)) word |= DLGPACK_LIB_REFERENCED_ONLY;
  if (cl_entry_has_flag(entry, CL_DEFAULT_NAME)) word |= DLGPACK_LIB_DEFAULT_NAME;
  if (cl_entry_has_flag(entry, DLGPACK_ENTRY_MEDIA_INTERNAL)) word |= DLGPACK_LIB_MEDIA_INTERNAL;
  return word;
}

// Writes all four flags, so a bit missing from the word turns its flag off. A number without an
// entry is ignored.
void dlgpack_set_library_word(int entry, uint16_t word) {
  if (!cl_entry(entry)) return;
  cl_entry_set_flag(entry, CL_INTERNAL_TO_PIECE, (word & DLGPACK_LIB_INTERNAL) != 0);
  cl_entry_set_flag(entry, CL_REFD_ONLY, (word & DLGPACK_LIB_REFERENCED_ONLY) != 0);
  cl_entry_set_flag(entry, CL_DEFAULT_NAME, (word & DLGPACK_LIB_DEFAULT_NAME) != 0);
  cl_entry_set_flag(entry, DLGPACK_ENTRY_MEDIA_INTERNAL, (word & DLGPACK_LIB_MEDIA_INTERNAL) != 0);
}

// ---- Dialogs ----

const DialogItemEntry* dlgpack_file_table() {
  // Refilled at every request, so nothing written into the copy carries over to the next dialog.
  for (size_t i = 0; i < sizeof kFileTable / sizeof kFileTable[0]; ++i) g_file_table[i] = kFileTable[i];
  return g_file_table;
}

void dlgpack_layout_pictures(HWND w) {
  int choice = 0;
  // Position 0 means no selection, which is laid out like choice 0.
  if (const int position = dlg_get_list_selection(w, DPK_RUNTIME))
    choice = dlg_get_list_data(w, DPK_RUNTIME, position);
  const RECT list = dlg_get_item_rect(w, DPK_RUNTIME);
  const RECT picture = dlg_get_item_rect(w, DPK_PICTURE_LEFT);
  // show_picture keeps this width when it moves an item, so laying out again finds the same value.
  const int width = picture.right - picture.left;
  // The row ends half a picture's width left of the list's right edge.
  const int end = list.right - width / 2;
  // All three are hidden first, since choice 0 shows a pair and the others a single picture.
  for (int item : {DPK_PICTURE_LEFT, DPK_PICTURE_MIDDLE, DPK_PICTURE_RIGHT}) dlg_show_item(w, item, false);
  // With the list's right edge at 200 and pictures 40 wide, end is 180: the pair takes 100 to 140
  // and 140 to 180, a single picture 140 to 180.
  if (choice == 0) {
    show_picture(w, DPK_PICTURE_LEFT, kIconPiece, end - 2 * width, width);
    show_picture(w, DPK_PICTURE_RIGHT, kIconRuntime, end - width, width);
  } else {
    show_picture(w, DPK_PICTURE_MIDDLE, choice == 1 ? kIcon16 : kIcon32, end - width, width);
  }
}

int32_t dlgpack_file_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  const void* table = w ? dlg_get_item_table(w) : nullptr;
  if (!table) table = g_file_table;
  switch (event) {
    case DLGE_ITEM_TABLE:
    case DLGE_PRINT_TABLE:
      record->data = const_cast<DialogItemEntry*>(dlgpack_file_table());
      return 1;
    case DLGE_LOAD: {
      // The old values are taken before the default handling runs, since Cancel has to return to
      // this state.
      const IconId root = icon_of(w);
      for (size_t k = 0; k < sizeof kFileKeys / sizeof kFileKeys[0]; ++k)
        g_file_state.values[k] = nd_get_attr(root, kFileKeys[k]);
      g_file_state.changed = nd_file_is_changed(nd_id_file(root));
      const int32_t answer = dlg_default_event(event, record, table);
      // Reads the list's selection, so it has to follow the default handling that loads the
      // controls.
      dlgpack_layout_pictures(w);
      return answer;
    }
    case DLGE_COMMAND:
      return file_command(event, record, table);
    case DLGE_CLOSE_BOX: {
      // The close box becomes a Cancel command, so it takes the same restoring path as the button.
      DialogEvent cancel = dlg_make_event(record->dialog, w, record->param);
      cancel.item = IDCANCEL;
      cancel.notify = kNotifyClicked;
      return file_command(DLGE_COMMAND, &cancel, table);
    }
    default:
      break;
  }
  return dlg_default_event(event, record, table);
}

int32_t dlgpack_library_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  switch (event) {
    case DLGE_LOAD:
      load_library(w, record->dialog);
      return 1;
    case DLGE_COMMAND:
      // The two buttons are set as one group, which relies on their numbers being neighbours, 8
      // and 9. Nothing is stored until OK.
      if ((record->item == DPK_INTERNAL || record->item == DPK_SEPARATE) &&
          record->notify == kNotifyClicked) {
        dlg_check_radio(w, DPK_INTERNAL, DPK_SEPARATE, record->item);
        show_library_picture(w);
        return 0;
      }
      // Reads the controls before the default handling gets the OK, while they are sure to exist.
      if (record->item == IDOK) store_library(w, record->dialog);
      break;
    case DLGE_CLOSE_BOX: {
      DialogEvent cancel = dlg_make_event(record->dialog, w, record->param);
      cancel.item = IDCANCEL;
      cancel.notify = kNotifyClicked;
      // Goes straight to the default handling: there is nothing to restore, since the word changes
      // only on OK.
      return dlg_default_event(DLGE_COMMAND, &cancel, nullptr);
    }
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

void dlgpack_register() {
  dlg_set_handler(DLGPACK_FILE_DIALOG, dlgpack_file_event);
  dlg_set_handler(DLGPACK_LIBRARY_DIALOG, dlgpack_library_event);
  dlg_set_handler(DLGPACK_LIBRARY_ALONE_DIALOG, dlgpack_library_event);
}

// ---- Flows ----

int dlgpack_package_file() {
  const int piece = cur_piece_file();
  if (!piece || !nd_file_is_open(piece)) return 0;
  const IconId root = nd_make_id(piece, 1);
  if (cl_piece_has_broken_links(piece)) {
    char name[FSP_BUFFER] = "";
    open_piece_title(name, sizeof name, 1);
    const int answer = show_message(kMsgBrokenLinks, name);
    if (answer != 1) return answer;
  }
  // Brings the runtime value into range before the dialog loads, so the value Cancel puts back is
  // valid too.
  if (nd_get_attr(root, DLGPACK_RUNTIME_KEY) > 2 || nd_get_attr(root, DLGPACK_RUNTIME_KEY) < 0)
    nd_set_attr(root, DLGPACK_RUNTIME_KEY, 0);
  // Read once and used for both palette calls, so the second is made exactly when the first was,
  // whatever happens during the run.
  const bool editing = tb_editing() != 0;
  const int answer = dlg_run_modal(DLGPACK_FILE_DIALOG, static_cast<int32_t>(root), nullptr, 0);
  if (answer != IDOK) return answer;
  if (editing) tb_hide_palettes(0);
  const int ran = dlgpack_run();
  if (editing) tb_hide_palettes(1);
  return ran;
}

int dlgpack_run() {
  const int piece = cur_piece_file();
  // Saving comes before the path is read below, because saving an untitled piece is what gives it
  // a path.
  if (!piece || !save_before_packaging(piece)) return 0;
  const DlgPackOptions options = dlgpack_read_options(nd_make_id(piece, 1));
  const bool default_names = (options.word & DLGPACK_DEFAULT_NAMES) != 0;
  const bool runtime = options.runtime_choice != 0;
  const FilePath* source_path = open_current_piece().path;
  // Suggests the piece's own name with the extension of the chosen kind: q5r for choice 0, exe for
  // 1 and 2.
  FilePath* output = with_extension(source_path, runtime ? "exe" : "q5r");
  if (!output) return 0;
  PackagingRequest request;
  // Asks until the output is not the piece itself; a rejected path becomes the next suggestion.
  // With default names there is no question to repeat, so the run ends instead.
  for (;;) {
    if (!default_names) {
      FilePath* chosen = ask_output(kTitlePiece, runtime ? kProgramFilter : kPieceFilter,
                                    runtime ? kExtProgram : kExtPiece, output);
      if (!chosen) {
        fsp_free(output);
        return 0;
      }
      fsp_free(output);
      output = chosen;
    }
    if (!same_file(output, source_path)) break;
    show_message(kMsgPackaging, kFormIntoItself);
    if (default_names) {
      fsp_free(output);
      return 0;
    }
  }
  // Set before the check, because replaceable hands the request to pkg_report_error.
  request.destination = output;
  if (!replaceable(output, request)) {
    fsp_free(output);
    return 0;
  }
  Collected collected;
  // When everything goes inside, there is nothing to ask about and the library list stays empty.
  if (!(options.word & DLGPACK_ALL_INTERNAL) && !collect_libraries(piece, default_names, &collected)) {
    fsp_free(output);
    return 0;
  }
  request.source = static_cast<int16_t>(piece);
  request.libraries = collected.libraries;
  request.runtime = pkg_runtime_kind(options.runtime_choice);
  if (options.word & DLGPACK_KEEP_LINK_NAMES) request.options |= PKG_KEEP_LINK_NAMES;
  if (options.word & DLGPACK_ALL_INTERNAL) request.options |= PKG_ALL_INTERNAL;
  if (options.word & DLGPACK_MEDIA_INTERNAL) request.options |= PKG_MEDIA_INTERNAL;
  const int made = pkg_write(request);
  fsp_free(output);
  return made;
}

int dlgpack_package_library(int entry) {
  const int slot = cl_open_file_id(entry);
  if (!cl_entry(entry) || !slot) return 0;
  FilePath* library = cl_open_file_new_path(entry);
  // The output name is made from the library's path, so a library without a file is turned down
  // with a message naming it.
  if (!library || nd_file_is_untitled(slot) || cl_entry_has_flag(entry, CL_UNTITLED)) {
    fsp_free(library);
    char name[FSP_BUFFER] = "";
    cl_open_file_name(entry, name, sizeof name);
    show_message(kMsgPackaging, kFormUntitledLibrary, name);
    return 0;
  }
  uint16_t word = dlgpack_library_word(entry);
  if (!run_library_dialog(DLGPACK_LIBRARY_ALONE_DIALOG, entry, &word)) {
    fsp_free(library);
    return 0;
  }
  word &= static_cast<uint16_t>(~DLGPACK_LIB_INTERNAL);
  dlgpack_set_library_word(entry, word);
  // Comes after the dialog, so cancelling that saves nothing.
  if (nd_file_is_changed(slot) && save_file(slot, 0, 0, 1, 0, 0) != 0) {
    fsp_free(library);
    return 0;
  }
  FilePath* output = with_extension(library, "q5e");
  fsp_free(library);
  const bool default_name = (word & DLGPACK_LIB_DEFAULT_NAME) != 0;
  // With a default name the body runs at most once. Otherwise naming the library itself, or a
  // packaging that fails, brings the Save dialog back with the last choice suggested.
  for (;;) {
    if (!output) return 0;
    if (!default_name) {
      FilePath* chosen = ask_output(kTitleLibrary, kLibraryFilter, kExtLibrary, output);
      fsp_free(output);
      if (!chosen) return 0;
      output = chosen;
    }
    FilePath* own = cl_open_file_new_path(entry);
    // The library is the source of the packaging, so its own file may not be the output.
    const bool into_itself = same_file(output, own);
    fsp_free(own);
    if (into_itself) {
      show_message(kMsgPackaging, kFormIntoItself);
      if (default_name) break;
      continue;
    }
    const int made = package_library_into(entry, output, word);
    if (made || default_name) {
      fsp_free(output);
      return made;
    }
  }
  fsp_free(output);
  return 0;
}
