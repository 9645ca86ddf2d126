// The Open and Save As dialogs of the authoring application: one request
// record and one routine over the system's file dialogs (Explorer style),
// with the title, the filter, the start folder remembered per kind of file,
// the default extension, a custom template with a hook, and the checks of
// the chosen name; and the operations the dialog procedures of custom
// templates use to read, analyse and finish names and show a preview pane.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "win/dialogs.h"

class FilePath;

// String bases of the request's numbers.
constexpr int STDFIL_TITLE_BASE = 1264;
constexpr int STDFIL_FILTER_BASE = 6758;
constexpr int STDFIL_EXT_BASE = 1472;
// "Directory" at the base, the key of folder kind k at base + k.
constexpr int STDFIL_FOLDER_BASE = 6796;
constexpr int STDFIL_BAD_NAME_TEXT = 1118;

// Folder kinds beside 1 to 10 (remembered under their keys).
constexpr int STDFIL_FOLDER_OF_RESULT = -1;
constexpr int STDFIL_FOLDER_CURRENT = 0;
constexpr int STDFIL_FOLDER_PROGRAM = 11;

// The window kind file dialogs are registered under.
constexpr int STDFIL_WINDOW_KIND = 228;
// The standard child template of the Explorer style, and where a preview
// pane goes in a custom one.
constexpr int STDFIL_TEMPLATE = 2000;
constexpr int STDFIL_PREVIEW_ITEM = 200;

// Dialog items (the system dialog's numbers).
constexpr int STDFIL_ITEM_NAME = 1152;
constexpr int STDFIL_ITEM_FILES = 1120;
constexpr int STDFIL_ITEM_FOLDERS = 1121;
constexpr int STDFIL_ITEM_TYPES = 1136;
constexpr int STDFIL_ITEM_DRIVES = 1137;
constexpr int STDFIL_ITEM_FOLDER_TEXT = 1088;
// The notification a folder change reaches the dialog procedure with.
constexpr int STDFIL_FOLDER_CHANGED = 390;

struct FileDialogRequest {
  int32_t template_id = 0;   // 0: the standard one
  int32_t title_number = 0;  // title = string 1264 + number; 0: title_text
  const char* title_text = nullptr;
  int32_t filter_number = 0;  // filter = string 6758 + number; 0: filter_text
  const char* filter_text = nullptr;
  const char* initial_name = nullptr;
  win::DLGPROC dialog_proc = nullptr;  // none: stdfil_dialog_proc
  int32_t folder_kind = 0;
  // In: the start path for folder kind -1 (the caller's; it is replaced, not
  // freed). Out: a new path when the dialog ends with a file.
  FilePath** result = nullptr;
  void* caller_data = nullptr;
  uint32_t use_default_ext = 0;
  int16_t default_ext_number = 0;  // string 1472 + number
};

// 1 when a file was chosen with OK, 0 when the dialog was cancelled or
// failed, or the value given to stdfil_finish. The title is formatted with
// the arguments into at most 63 characters.
int stdfil_open_dialog(FileDialogRequest* request, ...);
int stdfil_open_dialog2(FileDialogRequest* request, ...);
int stdfil_save_dialog(FileDialogRequest* request, ...);
// Mode 0 or 2 open, 1 save.
int stdfil_run(int mode, FileDialogRequest* request, va_list title_args);

// The hook given to the system for every dialog, and the dialog procedure
// of requests that name none.
win::UINT_PTR stdfil_hook_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
win::INT_PTR stdfil_dialog_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

// For the dialog procedures of custom templates. `window` is the custom
// (child) dialog.
FileDialogRequest* stdfil_current_request();
win::OPENFILENAMEA* stdfil_current_dialog();
// The typed name; 0 when it is empty or names a shortcut (".lnk").
int stdfil_get_typed_name(win::HWND window, char* buffer, int size);
int stdfil_get_selected_path(win::HWND window, char* buffer, int size);
int stdfil_get_path(win::HWND window, char* buffer, int size);
// The folder shown in the dialog (the current folder without a dialog),
// with a trailing backslash.
int stdfil_current_folder(win::HWND window, char* buffer, int size);

// What a typed name is (see the codes); `out` (261 bytes) gets the path of
// codes 0 to 2. Folders are taken from the dialog's folder, or from the
// current folder when `window` is null; codes 1 and 2 move the current
// folder into the folder named.
enum StdfilName {
  STDFIL_NAME_FILE = 0,
  STDFIL_NAME_FOLDER = 1,
  STDFIL_NAME_NEW = 2,
  STDFIL_NAME_NO_PATH = 3,
  STDFIL_NAME_BAD_CHAR = 4,
  STDFIL_NAME_EMPTY = 5,
  STDFIL_NAME_DEVICE = 6,
};
int stdfil_check_name(win::HWND window, char* out, const char* typed);

// Adds the current default extension to a name that has none (within size).
void stdfil_add_default_ext(char* name, int size);
// The extension of a filter's first pattern: the characters after its first
// '.' unless the first is '*' or '?', at most three; "" otherwise.
void stdfil_default_ext_from_filter(const char* patterns, char out[4]);
// The target of a selected shortcut; 0 when there is none.
int stdfil_resolve_shortcut(win::HWND window, char* buffer, int size);
int stdfil_selection_exists(win::HWND window);
// Ends the dialog with `result`; unless it is 2 the name typed or selected
// becomes the chosen path.
void stdfil_finish(win::HWND window, int result);

// The preview pane at the right end of the file list.
win::HWND stdfil_add_preview(win::HWND window, const char* window_class);
void stdfil_show_preview(win::HWND window, int show);
void stdfil_forget_preview();
// The preview pane when there is one, else the dialog's item.
win::HWND stdfil_preview_or_item(win::HWND window, int item);

// The path checks of an OK: 1 when folder + name (with its extension) can be
// taken; 0 after message 239 (the dialog stays).
int stdfil_path_fits(const char* folder, const char* name);
