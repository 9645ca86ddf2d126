// Save in place (the record manager's commit) and Save As (a whole copy
// renamed into place), with the steps before and after the write.
#include "fileops/save.h"

#include <cstdio>
#include <string>

#include "engine/exrec.h"
#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/cltable.h"
#include "fileops/clwin.h"
#include "fileops/open.h"
#include "fileops/oserr.h"
#include "fileops/tempfile.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "host/ixasset.h"
#include "host/ucdload.h"
#include "shell/cmdact.h"
#include "shell/mndyn.h"
#include "shell/pending.h"
#include "shell/stdfil_w.h"
#include "shell/wind_a.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbattrib.h"

namespace {
constexpr int kMsgNoRoom = 34;
constexpr int kMsgSaveFailed = 35;
// The word of message 34 its first text takes for "save".
constexpr int kWordSave = 2;
constexpr int kErrCancelled = 1223;
constexpr int kErrDialogCancelled = 8015;
constexpr int kErrSameFile = 7003;
// No open file in the slot: nothing could be written.
constexpr int kErrNoFile = 6;
constexpr const char* kLibraryFilter = "Libraries|*.q5l|All files|*.*|";
constexpr int16_t kLibraryExtension = 12;  // "q5l"
FilePath* g_last_target = nullptr;

std::string text_of(const PathObject* path) {
  char text[FSP_BUFFER] = "";
  if (path) fsp_get_text(path, text, sizeof text);
  return text;
}

void report(int error, int quiet) {
  if (error && error != kErrCancelled && error != kErrDialogCancelled && !quiet)
    show_message(kMsgSaveFailed, 1, oserr_error_text(error));
}

bool is_current(int file) {
  return file && file == open_current_piece().file && open_piece_is_open();
}
}  // namespace

int save_prepare(int file, int skip_prepare, int save_styles, int mode) {
  (void)save_styles;
  (void)mode;
  if (!skip_prepare) {
    // The display open for editing is stored, and the last edit action is
    // forgotten: after the save there is nothing it could undo onto.
    img_commit_edit();
    cmd_forget_undo();
    // Plug-in icons' live instances hold the author's changes until they
    // write them into their icons: written now, they are saved with them.
    ix_release_all();
  }
  // User-code library references are stored again against the file's
  // folder, so that a piece moved with its libraries finds them.
  ucd_rebase_libraries(file);
  // The current piece keeps where its windows stand, and the display
  // editor's current attributes.
  if (is_current(file)) {
    wind_save_layout();
    tb_save_settings();
  }
  // The icon store writes the styles, the font map, the variables and the
  // flowline marks of the current piece with its pages.
  return nd_file_flush(file);
}

int save_after_write(int file, int from_dialog) {
  (void)from_dialog;
  if (is_current(file) && open_engine_hooks().finish) {
    if (int r = open_engine_hooks().finish(0)) {
      show_message(kMsgSaveFailed, 1, oserr_error_text(r));
      return r;
    }
  }
  nd_file_set_temporary(file, false);
  nd_file_set_changed(file, false);
  nd_file_set_untitled(file, false);
  return 0;
}

int save_file(int file, int keep_prepared, int skip_prepare, int save_styles, int mode, int quiet) {
  // A slot with no open file has nothing to save: saying so keeps callers
  // from telling the author a save happened.
  if (!file || !nd_file_is_open(file)) {
    report(kErrNoFile, quiet);
    return kErrNoFile;
  }
  int error = save_prepare(file, skip_prepare, save_styles, mode);
  // The commit writes the header last: a save cut short leaves the file as
  // it was committed before.
  if (!error) error = rm_commit(file, 0);
  if (!error) error = save_after_write(file, keep_prepared);
  report(error, quiet);
  return error;
}

int save_file_as(int file, const char* path, int compact, int save_styles, int quiet) {
  if (!file || !nd_file_is_open(file)) {
    report(kErrNoFile, quiet);
    return kErrNoFile;
  }
  CurrentPieceRecord& piece = open_current_piece();
  const bool current = file == piece.file;
  // A library is known by its entry in the open-files table.
  const int entry = !current && nd_file_is_library(file) ? cl_find_open_file(file) : 0;
  FilePath* target = nullptr;
  int error = 0;
  if (path && *path) {
    error = fsp_new_from_text(path, &target) ? 8 : 0;
  } else {
    FileDialogRequest request;
    request.title_number = entry ? (compact ? 24 : 7) : (compact ? 23 : 6);
    request.filter_number = entry ? 0 : 9;  // pieces
    request.filter_text = entry ? kLibraryFilter : nullptr;
    request.default_ext_number = entry ? kLibraryExtension : 0;
    request.folder_kind = 1;
    request.result = &target;
    request.use_default_ext = 1;
    char name[FSP_BUFFER] = "";
    if (entry) {
      cl_open_file_name(entry, name, sizeof name);
    } else if (current && !nd_file_is_untitled(file) && piece.path) {
      fsp_get_name(piece.path, name, sizeof name);
    }
    request.initial_name = name;
    if (stdfil_save_dialog(&request) != 1 || !target) error = kErrDialogCancelled;
  }
  const FilePath* own = current ? piece.path : entry ? clib_library_path(entry) : nullptr;
  if (!error && own && !nd_file_is_untitled(file) && fsp_same_path(own, target)) {
    if (compact) {
      error = kErrSameFile;
    } else if (fs_file_unchanged(rm_file_handle(file))) {
      fsp_free(target);
      return save_file(file, 0, 0, save_styles, 0, quiet);
    }
    // Changed on disk since it was opened: the copy below goes onto the
    // same path, through a file of its own renamed over it.
  }
  if (!error) {
    const int32_t length = rm_committed_length(file);
    const int64_t room = fsp_free_space(target);
    if (length < 0) {
      error = 5006;
    } else if (room >= 0 && room < length) {
      char drive[FSP_BUFFER] = "";
      fsp_get_root(target, drive, sizeof drive);
      if (!quiet) show_message(kMsgNoRoom, 1, kWordSave, drive, static_cast<long>(length - room));
      fsp_free(target);
      return 112;
    }
  }
  const bool was_temporary = nd_file_is_temporary(file);
  const bool was_untitled = nd_file_is_untitled(file);
  // As a save in place: the display open for editing goes into the copy.
  // An untitled piece stores its library links and user-code references
  // as they are seen from the new name, where the copy will live.
  FilePath* untitled_path = nullptr;
  if (!error && current && was_untitled) {
    untitled_path = piece.path;
    piece.path = fsp_copy(target);
    nd_file_set_untitled(file, false);
  }
  if (!error) error = save_prepare(file, 0, save_styles, 1);
  if (untitled_path) {
    fsp_free(piece.path);
    piece.path = untitled_path;
    nd_file_set_untitled(file, true);
  }
  FilePath* old_path = current && piece.path ? fsp_copy(piece.path) : own ? fsp_copy(own) : nullptr;
  if (!error) {
    // A compacted copy renumbers every icon, while open windows, the
    // selection and the learner records still name the old numbers: the
    // session goes on with the original and the copy is only written.
    FileCopyRequest copy{file, target, compact ? 0 : 1, compact, old_path};
    error = cl_write_file_copy(&copy);
    // A piece whose file could be opened neither from the copy nor from
    // where it was is closed, not left current over a closed file.
    if (error && current && !nd_file_is_open(file)) cl_close_current_piece(0);
    // So is a library: its links break and its entry goes, as when it
    // cannot be opened again with the other access.
    if (error && entry && !nd_file_is_open(file)) {
      if (open_piece_is_open() && piece.file) {
        clib_mark_unresolved(piece.file, entry);
        clib_redraw_link_icons(piece.file, 0);
      }
      clib_close_library(entry, 0, 0, 0);
    }
  }
  if (!error && !compact) {
    if (was_temporary && old_path && !fsp_same_path(old_path, target)) {
      fs_delete_file(old_path);
      fs_take_error();
    }
    error = save_after_write(file, 1);
    if (current) {
      fsp_free(piece.path);
      piece.path = fsp_copy(target);
      piece.fingerprint = open_path_fingerprint(target);
      // The learner records follow the piece's new name.
      if (piece.records_path) {
        char records[FSP_BUFFER] = "";
        char name[FSP_BUFFER] = "";
        fsp_get_name(target, name, sizeof name);
        if (ex_records_path(text_of(target).c_str(), name, records, sizeof records) == 0) {
          FilePath* next = nullptr;
          if (fsp_new_from_text(records, &next) == 0 && !fsp_same_path(next, piece.records_path)) {
            if (fs_file_exists(piece.records_path) &&
                fs_copy_named_file(piece.records_path, next, nullptr) == 0) {
              if (was_untitled) fs_delete_file(piece.records_path);
              fsp_free(piece.records_path);
              piece.records_path = next;
              next = nullptr;
            }
            fs_take_error();
          }
          fsp_free(next);
        }
      }
    }
    if (current) menu_update_recent_files(text_of(target).c_str());
    if (entry) {
      // The table, the library's own record and its window name the new
      // file, and the piece stores its links to it there on its next save.
      cl_set_entry_path(entry, target, 0);
      cl_entry_set_flag(entry, CL_UNTITLED, 0);
      clib_set_library_path(entry, target);
      if (win::HWND w = clwnd_window_of_entry(entry)) win::InvalidateRect(w, nullptr, 1);
      if (open_piece_is_open() && piece.file) nd_file_set_changed(piece.file, true);
    }
    title_refresh_windows(nd_make_id(file, 1));
    fsp_free(g_last_target);
    g_last_target = fsp_copy(target);
  } else if (!error) {
    fsp_free(g_last_target);
    g_last_target = fsp_copy(target);
  }
  fsp_free(old_path);
  fsp_free(target);
  report(error, quiet);
  return error;
}

void save_forget_last_target() {
  fsp_free(g_last_target);
  g_last_target = nullptr;
}
const FilePath* save_last_target() {
  return g_last_target;
}
void save_shutdown() {
  save_forget_last_target();
}
