// The save question, the close of the current piece and the writing of a
// whole copy of an open file.
#include "fileops/close.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "dialogs/pending.h"
#include "display/color_w.h"
#include "display/curs.h"
#include "display/sim.h"
#include "engine/exasset.h"
#include "engine/exrec.h"
#include "fileops/cllibs.h"
#include "fileops/cltable.h"
#include "fileops/flwopt.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/save.h"
#include "fileops/tempfile.h"
#include "frame/cache.h"
#include "frame/fs2_w.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "host/ixasset.h"
#include "host/script.h"
#include "host/ucdload.h"
#include "media/medshow.h"
#include "media/olecont.h"
#include "media/xmoopen.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/maptitle.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/wlist.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/utils.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"

namespace {
constexpr int kMsgSaveAsk = 39;
constexpr int kMsgSaveAskNoCancel = 85;
// The save question's answers are its labels' places in the resource:
// Yes, Cancel (also Escape and closing the box), then No shown between them.
constexpr int kAnswerYes = 1;
constexpr int kAnswerCancel = 2;
constexpr int kTitleLength = 40;
constexpr int kGuideObjectsKind = 204;
// The modeless dialogs that show the piece's icons, variables or functions.
constexpr int kPieceDialogKinds[] = {154, 144, 141, 192, 100, 101, 102};
// Compacting: the packaging writer copies the file into the record file
// opened at `temp` as slot 25, under the progress window.
int compact_into(int file, const FilePath* temp, const FilePath* target, uint32_t signature) {
  RecordFileOpen open{temp, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, signature, 1};
  if (int r = rm_open_file(&open)) return r;
  char name[260] = {};
  fsp_get_name(target, name, sizeof name);
  char format[128] = {};
  if (str_load_resource(format, sizeof format, 7377, 0) <= 0) std::snprintf(format, sizeof format, "%%s");
  char title[400];
  std::snprintf(title, sizeof title, format, name);
  prog_open(title, 20, 1);
  const int error = package_file(0, file, FLW_DESTINATION);
  prog_close();
  const int closed =
      nd_file_is_open(FLW_DESTINATION) ? nd_file_close(FLW_DESTINATION) : rm_close_file(FLW_DESTINATION);
  nd_clear_file_entry(FLW_DESTINATION);
  return error ? error : closed;
}

}  // namespace

namespace {
// Nesting of the save question (a piece's question asks its libraries'
// questions inside its own).
int g_ask_depth = 0;

constexpr int kCalcWindowKind = 107;
struct FileDialogsAsk {
  int file;
  bool refused;
};
int ask_file_dialog(win::HWND window, int kind, uint32_t data, void* user) {
  auto* ask = static_cast<FileDialogsAsk*>(user);
  if (kind != kCalcWindowKind || !data || nd_id_file(data) != ask->file) return 1;
  DialogEvent e = dlg_make_event(kind, window, static_cast<int32_t>(data));
  if (dlg_dispatch_event(DLGE_MAY_RUN, &e) != 0) {
    ask->refused = true;
    return 0;
  }
  return 1;
}
// Every open editing window of the file agrees that it may close (a
// calculation still being typed may refuse).
bool file_dialogs_may_close(int file) {
  FileDialogsAsk ask{file, false};
  wl_enum_child_windows(ask_file_dialog, &ask);
  return !ask.refused;
}

// The display open for editing is committed and closed for the length of
// the question; a refusal puts it back, an agreed close of its file (or of
// the piece) ends it.
class EditBracket {
 public:
  explicit EditBracket(int file, bool current) : file_(file), current_(current) {}
  bool open() {
    if (!img_suspend_edit()) return false;
    ++g_ask_depth;
    open_ = true;
    return true;
  }
  int refuse() {
    close(false);
    return 0;
  }
  int agree() {
    close(true);
    return 1;
  }
  ~EditBracket() { close(false); }

 private:
  void close(bool agreed) {
    if (!open_) return;
    open_ = false;
    const bool outermost = --g_ask_depth == 0;
    const uint32_t suspended = img_edit_state().suspended;
    if (agreed && outermost && (current_ || (suspended && nd_id_file(suspended) == file_))) {
      img_end_suspend();
    } else {
      img_resume_edit();
    }
  }
  int file_;
  bool current_;
  bool open_ = false;
};
void close_windows_of_kind(int kind) {
  // Bounded: a window that outlives its destruction is not met twice.
  for (int n = 0; n < 256; ++n) {
    win::HWND w = wl_first_window_of_kind(kind);
    if (!w) return;
    // A calculation window closes through its own closing events, so that
    // what it keeps (the icon's snapshot, the shared font) goes too.
    if (kind == kCalcWindowKind && dlg_get_record(w))
      dlg_close_modeless(w, win::IDCANCEL, 0);
    else
      wnd_destroy_child(w);
    if (wl_first_window_of_kind(kind) == w) wl_unregister_window(w);
  }
}
}  // namespace

int cl_close_file_ask(int file, const FilePath* path, int choice, const char* text, int allow_cancel,
                      int save_option, int compact, int ask, int ask_unchanged) {
  (void)path;
  if (!file || !nd_file_is_open(file)) return 1;
  const bool current = file == open_current_piece().file && open_piece_is_open();
  if (current && map_title_edit_icon()) {
    bool shown = false;
    if (!map_commit_title_edit(&shown)) return 0;
  }
  EditBracket bracket(file, current);
  if (!bracket.open()) return 0;
  if (!file_dialogs_may_close(file)) return bracket.refuse();
  // Plug-in icons' live instances hold the author's changes until they
  // write them into their icons, which marks the file changed: written
  // before the question, so that changes held only there are asked about.
  ix_release_all();
  // The piece's libraries are asked about before the piece itself.
  if (current && !clib_close_all_ask(1)) return bracket.refuse();
  if (compact) {
    if (nd_file_is_untitled(file) && rm_is_read_only(file)) return bracket.agree();
    // Saved (named first when untitled), then compacted into a file the
    // author names; the Save As flow reports its own failures.
    if (nd_file_is_untitled(file) && save_file_as(file, nullptr, 0, 1, 0) != 0) return bracket.refuse();
    if (nd_file_is_changed(file) && save_file(file, 0, 0, 1, save_option, 0) != 0) return bracket.refuse();
    if (save_file_as(file, nullptr, 1, 1, 0) != 0) return bracket.refuse();
  } else if ((nd_file_is_changed(file) || ask_unchanged) && !rm_is_read_only(file) && ask) {
    char name[kTitleLength + 1] = "";
    char title[FSP_BUFFER] = "";
    if (current) {
      open_piece_title(title, sizeof title, 0);
    } else {
      const int entry = cl_find_open_file(file);
      if (entry) cl_open_file_name(entry, title, sizeof title);
    }
    std::snprintf(name, sizeof name, "%s", title);
    const int answer = allow_cancel ? show_message(kMsgSaveAsk, choice, name, text ? text : "")
                                    : show_message(kMsgSaveAskNoCancel, choice, name, text ? text : "");
    if (allow_cancel && answer == kAnswerCancel) return bracket.refuse();
    if (answer == kAnswerYes) {
      const int r = nd_file_is_untitled(file) ? save_file_as(file, nullptr, 0, 1, 0)
                                              : save_file(file, 0, 0, 1, save_option, 0);
      if (r != 0) return bracket.refuse();
    }
  }
  bracket.agree();
  // The running session's learner data are written before the piece goes;
  // with the save option (a jump that will return) whatever the piece's
  // Resume setting, so that the return finds where the learner stood.
  if (current && open_engine_hooks().finish) open_engine_hooks().finish(save_option);
  return 1;
}

int cl_close_piece(int compact) {
  if (!open_piece_is_open()) return 1;
  CurrentPieceRecord& piece = open_current_piece();
  if (!cl_close_file_ask(piece.file, piece.path, 1, "", 1, 0, compact, 1, 0)) return 0;
  // The caption and border sizes the piece asked of the system go back.
  wnd_restore_metrics();
  cl_close_current_piece(0);
  return 1;
}

void cl_close_current_piece(int keep_window) {
  CurrentPieceRecord& piece = open_current_piece();
  const int file = piece.file;
  const bool library = file && nd_file_is_open(file) && nd_file_is_library(file);
  // What the display editor promised the clipboard is handed over while the
  // piece it came from can still be read.
  tb_render_all();
  tb_free_clip_data();
  // The piece's modeless editing windows go before its icons do.
  for (int kind : kPieceDialogKinds) close_windows_of_kind(kind);
  close_windows_of_kind(kCalcWindowKind);
  // Nothing of the piece is left to undo into.
  cmd_forget_undo();
  cb_drop_caches();
  // The piece's map windows and flowline marks go first, while their icons
  // can still be read.
  map_reset_for_close();
  sim_close_window(keep_window);
  if (open_engine_hooks().reset) open_engine_hooks().reset();
  if (exrec_is_open()) exrec_close();
  if (!keep_window) script_forget_all(1);
  cache_clear();
  // The pictures kept for its items go, and the fetches of those at URLs
  // with them (they would otherwise run on past the piece).
  med_shown_cache_clear();
  clib_close_all();
  if (file) curs_free_file_cursors(file);
  xmo_close_icon_instances();
  color_free_palettes();
  ex_sprite_release_all();
  cl_close_file_record(&piece);
  close_windows_of_kind(kGuideObjectsKind);
  // The piece's user-code libraries go last, the last loaded first, and
  // their errors show again for the next piece.
  ucd_unload_all();
  if (!library) ole_close_document();
}

void cl_close_file_record(CurrentPieceRecord* record) {
  if (!record || !record->file) return;
  const int file = record->file;
  if (record == &open_current_piece()) {
    ole_close_document();
    if (open_engine_hooks().reset) open_engine_hooks().reset();
  }
  const bool temporary = nd_file_is_open(file) && nd_file_is_temporary(file);
  // The names of its variables go with it: the store drops them only for
  // the current piece, and a library's would be found in the next file
  // opened in its slot.
  if (nd_file_is_open(file)) ut_name_table_drop(file);
  if (nd_file_is_open(file)) nd_file_close(file);
  if (temporary) {
    for (FilePath* p : {record->path, record->records_path}) {
      if (p) fs_delete_file(p);
    }
    fs_take_error();
  }
  nd_clear_file_entry(file);
  fsp_free(record->path);
  fsp_free(record->records_path);
  *record = CurrentPieceRecord{};
  if (cur_piece_file() == file) {
    cur_piece_set_file(0);
    open_set_piece_open(0);
  }
  tbar_mark_stale(0);
  cpanel_refresh_trace_view();
}

int cl_write_file_copy(const FileCopyRequest* request) {
  if (!request || !request->file || !request->path) return 8004;
  if (int r = file_open_elsewhere(request->path, 0)) return r;
  const uint32_t signature = request->file == EXREC_SLOT         ? RM_SIG_SAVED_STATE
                             : nd_file_is_library(request->file) ? RM_SIG_LIBRARY
                                                                 : RM_SIG_PIECE;
  // The copy is written into a file of its own beside the target, flushed,
  // and renamed over the target only when whole: a failure anywhere leaves
  // the target (which may be the very file the copy is read from) as it was.
  if (int r = fs_make_folder(request->path)) return r;
  FilePath* temp = fo_temp_beside(request->path);
  if (!temp) {
    const win::DWORD e = fs_take_error();
    return e ? static_cast<int>(e) : 8;
  }
  int error = 0;
  FsFile handle{};
  if (!error) {
    handle = fs_open_file(temp, FS_MODE_READ_WRITE);
    if (!handle.handle && !handle.tag) {
      const win::DWORD e = fs_take_error();
      error = e ? static_cast<int>(e) : 5;
    }
  }
  if (!error && request->compact) {
    fs_close_file(handle);
    error = compact_into(request->file, temp, request->path, signature);
  } else if (!error) {
    error = rm_save_copy(request->file, &handle, signature, 0);
    fs_close_file(handle);
  }
  if (!error) error = fs_replace_file(temp, request->path);
  if (error) fs_delete_file(temp);
  if (!error && request->keep_new_file) {
    // The file goes on with the copy: everything it held in memory was
    // written into the copy, so it is opened again from there.
    nd_file_close(request->file);
    RecordFileOpen open{
        request->path, static_cast<int16_t>(request->file), 0, ut_record_file_header, signature, 0};
    error = nd_file_open(request->file, &open, true, ut_record_file_header, signature);
    if (error && request->previous) {
      // The copy is whole on disk but cannot be opened: the file goes on
      // from where it was, without the changes the copy took.
      RecordFileOpen again{
          request->previous, static_cast<int16_t>(request->file), 0, ut_record_file_header, signature, 0};
      nd_file_open(request->file, &again, true, ut_record_file_header, signature);
    }
  }
  fsp_free(temp);
  fs_take_error();
  return error;
}
