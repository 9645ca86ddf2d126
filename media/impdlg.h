// The import dialog: the Open dialog with the import template, a preview
// of the selected file, the Link To File choice, the movie import options
// and a panel that collects several files for one import; the list of files
// it hands to media import.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/fspglue.h"
#include "win/dialogs.h"
#include "win/user.h"

// Dialog items.
constexpr int IMP_ITEM_PREVIEW_LABEL = 201;
constexpr int IMP_ITEM_PREVIEW = 202;
constexpr int IMP_ITEM_SET_PATH = 203;
constexpr int IMP_ITEM_DIVIDER = 204;
constexpr int IMP_ITEM_MORE = 205;  // "+": show the file panel
constexpr int IMP_ITEM_LESS = 206;  // "-": hide it
// The button library's faces of "+" and "-" (arrows to the right and to the
// left, towards where the file panel opens and folds), and their size.
constexpr int IMP_FACE_MORE = 50;
constexpr int IMP_FACE_LESS = 51;
constexpr int IMP_FACE_SIZE = 16;
constexpr int IMP_ITEM_LINK = 208;
constexpr int IMP_ITEM_SHOW_PREVIEW = 209;
constexpr int IMP_ITEM_LIST = 211;
constexpr int IMP_ITEM_OPTIONS = 212;
constexpr int IMP_ITEM_ADD = 213;
constexpr int IMP_ITEM_ADD_ALL = 214;
constexpr int IMP_ITEM_REMOVE = 215;
constexpr int IMP_ITEM_IMPORT = 216;
// The movie import options dialog and its items.
constexpr int IMP_OPTIONS_TEMPLATE = 177;
constexpr int IMP_OPTION_BLACK_ITEM = 101;
constexpr int IMP_OPTION_FULL_ITEM = 102;

constexpr int IMP_TEMPLATE = 1006;
constexpr int IMP_TITLE_NUMBER = 14;  // string 1264 + 14: "Import which file?"
constexpr int IMP_FOLDER_KIND = 6;
constexpr int IMP_RESULT_SET_PATH = 200;
constexpr int IMP_CANCELLED = 8006;

// The options handed out: bits 1 and 2 the movie options, bit 4 link.
constexpr uint16_t IMP_OPT_BLACK = 0x1;
constexpr uint16_t IMP_OPT_FULL_FRAMES = 0x2;
constexpr uint16_t IMP_OPT_LINK = 0x4;

// The caller's switches for the next dialog.
constexpr uint32_t IMP_SW_OFF_SCREEN = 0x1;  // hidden off-screen until the panel first changes
constexpr uint32_t IMP_SW_SET_PATH = 0x10;   // "Set Path" shown, Link disabled
constexpr uint32_t IMP_SW_LINK_ON = 0x20;    // Link checked and disabled
constexpr uint32_t IMP_SW_LINK_OFF = 0x40;   // Link cleared and disabled

// The files chosen in one dialog, handed out in order.
class ImportFileList {
 public:
  ImportFileList() = default;
  ~ImportFileList();
  ImportFileList(const ImportFileList&) = delete;
  ImportFileList& operator=(const ImportFileList&) = delete;
  // Takes the path.
  void add(FilePath* path);
  int count() const { return int(paths_.size()); }
  const FilePath* at(int index) const { return paths_[size_t(index)]; }
  // A copy of the next path into `out` (a new path the caller frees): 0,
  // 8006 after the last.
  int next(FilePath** out);

 private:
  std::vector<FilePath*> paths_;
  size_t cursor_ = 0;
};

// Sets the switches of the next dialog only.
void med_set_import_switches(uint32_t switches);

// med_run_import_dialog (media/medimp.h) runs the dialog for the
// categories (bit 256: several files).
// The files the last dialog collected (the caller frees them), or none
// when it chose one file.
ImportFileList* med_take_import_files();
// Frees a list the last dialog left (at its next start and at program end).
void impdlg_shutdown();

// The dialog procedure of the import template.
win::INT_PTR imp_dialog_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

// True when "*." and the file's extension in lower case, then '|' or ';',
// stand in the pattern text.
bool med_filter_has_extension(const char* patterns, const char* file);

// The state a test reads.
struct ImportDialogView {
  uint32_t categories = 0;
  uint32_t switches = 0;
  int panel_width = 0;
  bool panel_shown = false;
  bool off_screen = false;
  uint8_t movie_options = 0;
  win::HWND preview;
};
ImportDialogView imp_dialog_view();
bool imp_preview_on();
void imp_set_preview_on(bool on);
