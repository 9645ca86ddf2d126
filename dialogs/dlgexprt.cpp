// The Export Media dialog (see dlgexprt.h).
#include "dialogs/dlgexprt.h"

#include <cstring>

#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/pending.h"
#include "engine/export.h"
#include "fileops/open.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "shell/help.h"
#include "store/ndworld.h"
#include "win/user.h"

namespace {

// The settings as they were when the window was made, for Cancel.
struct Snapshot {
  // Set by DLGE_CREATE and dropped by DLGE_CLOSING; restore_snapshot does nothing while it is
  // false.
  bool taken = false;
  char folder[EXP_FOLDER_SIZE];
  int32_t words[EXP_WORDS];
};
Snapshot g_snapshot;

void take_snapshot(const ExportJob* job) {
  g_snapshot.taken = true;
  std::memcpy(g_snapshot.folder, job->folder, sizeof g_snapshot.folder);
  std::memcpy(g_snapshot.words, job->words, sizeof g_snapshot.words);
}

void restore_snapshot(ExportJob* job) {
  if (!g_snapshot.taken) return;
  std::memcpy(job->folder, g_snapshot.folder, sizeof job->folder);
  std::memcpy(job->words, g_snapshot.words, sizeof job->words);
}

bool folder_exists(const char* text) {
  // A failed call answers a value with all bits set, the directory bit included, so it has to be
  // ruled out before that bit is tested.
  const win::DWORD a = win::GetFileAttributesA(text);
  return a != win::INVALID_FILE_ATTRIBUTES && (a & win::FILE_ATTRIBUTE_DIRECTORY);
}

// A relative folder name is taken from the piece's folder, or from the
// program's when the piece has never been saved.
bool set_base_folder() {
  FilePath* p = nullptr;
  char piece[FSP_BUFFER] = "";
  const int file = cur_piece_file();
  // The piece's own path serves only when a file is current, has been saved and its path can be
  // read; in the other cases the program's folder is taken.
  if (file && !nd_file_is_untitled(file) && fsp_open_piece_text(piece, sizeof piece)) {
    if (fsp_new_from_text(piece, &p) != 0) return false;
  } else if (fs_program_folder(&p) != 0 || !p) {
    return false;
  }
  // The current folder stays changed after the return; only the path object is given back.
  fs_set_current_folder(p);
  fsp_free(p);
  return true;
}

void end_cancel(win::HWND w) {
  // Sends what a click on Cancel would send: the button's id and notification in one parameter,
  // its window handle in the other.
  win::SendMessageA(w, win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED),
                    static_cast<win::LPARAM>(win::GetDlgItem(w, win::IDCANCEL).v));
}

}  // namespace

int dlgexprt_check_folder(const char* text) {
  if (!text || !text[0]) {
    show_message(DLGEXPRT_MSG_NO_FOLDER);
    return 0;
  }
  // This has to come before the first folder_exists, since Windows resolves a relative name
  // against the current folder.
  if (!set_base_folder()) return 0;
  if (folder_exists(text)) return 1;
  // Only the answer 1 goes on to create the folder; any other one fails the check and leaves the
  // disk as it was.
  if (show_message(DLGEXPRT_MSG_CREATE, text) != 1) return 0;
  FilePath* p = nullptr;
  if (fsp_new_from_folder(text, &p) != 0 || !p) {
    show_message(DLGEXPRT_MSG_INVALID, text);
    return 0;
  }
  if (!fsp_is_valid(p)) {
    fsp_free(p);
    return 0;
  }
  // One missing level a call; a call that makes nothing while the folder is
  // still missing would go on for ever.
  int ok = 1;
  for (int level = 0; level < 64 && !folder_exists(text); ++level) {
    if (fs_make_folder(p) != 0) {
      ok = 0;
      break;
    }
  }
  fsp_free(p);
  // The folder itself decides: the loop may also have ended at 64 levels with the folder still
  // missing.
  if (!ok || !folder_exists(text)) {
    show_message(DLGEXPRT_MSG_CANNOT_CREATE, text);
    return 0;
  }
  return 1;
}

int32_t dlgexprt_event(int event, DialogEvent* record) {
  if (!record) return 0;
  ExportJob* job = ex_export_job();
  const win::HWND w = record->window;
  // Without an export job there is nothing to show or change, so the events get the default
  // treatment.
  if (!job) return dlg_default_event(event, record, nullptr);
  switch (event) {
    case DLGE_CREATE:
      // Taken at creation, before DLGE_LOAD and the controls change the job, so that Cancel can
      // bring back the earlier settings.
      take_snapshot(job);
      return 1;
    case DLGE_CANCELLED:
      restore_snapshot(job);
      // Cleared after the restore, because the snapshot's words include the run flag and would
      // overwrite it.
      job->words[EXP_W_RUN] = 0;
      return 1;
    case DLGE_LOAD:
      job->words[EXP_W_RUN] = 0;
      // A zero parameter keeps the start icon the job already has.
      if (record->param) job->words[EXP_W_START] = record->param;
      dlg_set_item_text(w, DLGEXPRT_FOLDER, job->folder);
      dlg_check_button(w, DLGEXPRT_LINK, job->words[EXP_W_LINK] != 0);
      dlg_check_radio(w, DLGEXPRT_SELECTED, DLGEXPRT_ALL,
                      job->words[EXP_W_SCOPE] ? DLGEXPRT_ALL : DLGEXPRT_SELECTED);
      win::SetFocus(win::GetDlgItem(w, DLGEXPRT_FOLDER));
      return 1;
    case DLGE_CLOSING:
      // The run flag is set only once OK has passed the folder check, so closing in any other way
      // exports nothing.
      if (record->item == win::IDOK && job->words[EXP_W_RUN]) {
        ex_export_set_folder(job->folder);
        // Hidden first, so that the dialog is off the screen while the export runs.
        win::ShowWindow(w, win::SW_HIDE);
        ex_export_media(job);
      }
      g_snapshot.taken = false;
      return 0;
    case DLGE_COMMAND:
      switch (record->item) {
        case DLGEXPRT_BROWSE: {
          char chosen[EXP_FOLDER_SIZE] = {};
          if (dlg_browse_for_folder(w, "Export to:", 9, chosen, sizeof chosen)) {
            // Reached only when the browse call answers true; otherwise the job and the field keep
            // their folder.
            std::memcpy(job->folder, chosen, sizeof job->folder);
            dlg_set_item_text(w, DLGEXPRT_FOLDER, job->folder);
          }
          return 0;
        }
        case DLGEXPRT_SELECTED:
        case DLGEXPRT_ALL:
          dlg_check_radio(w, DLGEXPRT_SELECTED, DLGEXPRT_ALL, record->item);
          // The scope word is 0 for the selected icons and 1 for all, as DLGE_LOAD reads it back.
          job->words[EXP_W_SCOPE] = record->item == DLGEXPRT_ALL ? 1 : 0;
          return 0;
        case DLGEXPRT_LINK:
          // The job's word is turned over first and the button is then set from it, so the mark
          // follows the job.
          job->words[EXP_W_LINK] = job->words[EXP_W_LINK] ? 0 : 1;
          dlg_check_button(w, DLGEXPRT_LINK, job->words[EXP_W_LINK] != 0);
          return 0;
        case 3:
          hh_help_for_window(w, 0);
          return 0;
        default:
          break;
      }
      break;
    case DLGE_MAY_ACT:
      if (record->item == win::IDOK) {
        char text[EXP_FOLDER_SIZE] = {};
        dlg_get_item_text(w, DLGEXPRT_FOLDER, text, sizeof text);
        // The typed folder enters the job before it is checked. If the check fails the answer is 0
        // and the run flag stays clear; a later Cancel puts the snapshot's folder back.
        std::memcpy(job->folder, text, sizeof job->folder);
        if (!dlgexprt_check_folder(job->folder)) return 0;
        job->words[EXP_W_RUN] = 1;
        return 1;
      }
      return 1;
    case DLGE_CLOSE_BOX:
      // The close box takes the same way as the Cancel button rather than closing the window here.
      end_cancel(w);
      return 0;
    case DLGE_WORK_SIZE:
      return 0;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

int dlgexprt_run(IconId start) {
  ExportJob* job = ex_export_job();
  if (!job) return 0;
  // The icon travels as the opening parameter, which DLGE_LOAD finds in record->param.
  return dlg_run_modal(DLGEXPRT_DIALOG, static_cast<int32_t>(start), nullptr, 0);
}

void dlgexprt_install() {
  dlg_set_handler(DLGEXPRT_DIALOG, dlgexprt_event);
}
