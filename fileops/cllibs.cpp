// Opening and closing the libraries beside the piece.
#include "fileops/cllibs.h"

#include <cstring>

#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "shell/mapdraw.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

constexpr int kMsgLinkLimit = 79;
// Slots 2 to 22 take libraries; 23 and up belong to the engine's learner
// data, the models and compaction.
constexpr int kLastLibrarySlot = 22;

CurrentPieceRecord g_records[CLIB_SLOTS];
ClibCloseAllHook g_close_all_hook = nullptr;

int relink_visit(IconId icon, void*) {
  if (nd_library_link(icon)) map_redraw_icon(icon);
  return 1;
}

}  // namespace

int cllibs_init() {
  return 1;
}

const FilePath* clib_library_path(int entry) {
  const int file = cl_open_file_id(entry);
  return file > 0 && file < CLIB_SLOTS ? g_records[file].path : nullptr;
}

int clib_open_library(int file, const FilePath* path, int entry, int read_only, int search) {
  if (!cl_entry(entry) || !path) return 8004;
  FilePath* want = fsp_copy(path);
  if (!want) return 8;
  // Relative paths name files beside the piece.
  fsp_make_absolute_to_piece(want);
  int result = 0;
  if (!cl_open_file_id(entry) && !cl_entry_has_flag(entry, CL_INTERNAL) && search) {
    char text[FSP_BUFFER] = "";
    fsp_get_text(want, text, sizeof text);
    FilePath* found = nullptr;
    if (open_locate_file(text, &found) && found) {
      fsp_free(want);
      want = found;
    }
    const int other = cl_find_by_path(want);
    if (other && other != entry) {
      clib_move_links(file, entry, other);
      cl_add_use(other, cl_entry_use_count(entry));
      cl_free_entry(entry);
      entry = other;
    }
  }
  if (!cl_open_file_id(entry) && !cl_entry_has_flag(entry, CL_INTERNAL)) {
    const int slot = entry + 1;
    if (slot > kLastLibrarySlot) {
      fsp_free(want);
      return 8;
    }
    CurrentPieceRecord& record = g_records[slot];
    fsp_free(record.path);
    record = CurrentPieceRecord{};
    record.path = want;
    want = nullptr;
    record.file = static_cast<int16_t>(slot);
    int converted = 0, temporary = 0;
    result = open_record_file(&record, 1, read_only, nullptr, &converted, &temporary);
    if (result) {
      fsp_free(record.path);
      record = CurrentPieceRecord{};
    } else {
      cl_set_entry_file(entry, slot);
      cl_entry_set_flag(entry, CL_UNTITLED, 0);
      nd_file_set_library(slot, true);
      cl_set_entry_path(entry, record.path, 0);
    }
  }
  fsp_free(want);
  if (cl_open_file_id(entry)) {
    clib_mark_unresolved(file, entry);
    cl_add_use(entry, -cl_entry_use_count(entry));
    clib_relink(file, entry);
    cl_entry_set_flag(entry, CL_LINKED, cl_entry_use_count(entry) > 0);
    cl_entry_set_flag(entry, CL_REBUILD_ROOT | CL_MACINTOSH, 0);
  }
  return result;
}

int clib_open_file_libraries(int file, int keep_counts, int from_macintosh, int search) {
  int answer = 0;
  for (int n = 1; n <= cl_entry_count(); ++n) {
    if (!cl_entry(n)) continue;
    const int before = cl_entry_use_count(n);
    if (cl_entry_has_flag(n, CL_INTERNAL)) {
      cl_set_entry_file(n, file);
      clib_mark_resolved(file, n);
      continue;
    }
    if (from_macintosh) {
      cl_entry_set_flag(n, CL_MACINTOSH, 1);
    } else if (FilePath* path = cl_open_file_new_path(n)) {
      clib_open_library(file, path, n, 0, search);
      fsp_free(path);
    }
    // The entry may have been joined to another one naming the same file.
    if (!cl_entry(n)) continue;
    if (!cl_open_file_id(n) && !cl_entry_has_flag(n, CL_DECLINED)) {
      // Nobody is asked where a lost library went yet: its links stay
      // broken while the file is open.
      clib_mark_unresolved(file, n);
    }
    if (!keep_counts) cl_add_use(n, before - cl_entry_use_count(n));
  }
  if (file == cur_piece_file()) nd_walk(nd_make_id(file, 1), 1, relink_visit, nullptr);
  return answer;
}

int clib_close_library(int entry, int mode, int allow_cancel, int compact) {
  if (!cl_entry(entry)) return 1;
  const int slot = cl_open_file_id(entry);
  const bool internal = cl_entry_has_flag(entry, CL_INTERNAL);
  // Only the window goes while links still use the library.
  if (mode == 5 && (internal || cl_entry_use_count(entry) > 0)) return 1;
  if (slot && !internal && slot < CLIB_SLOTS) {
    if (mode != 0 && mode != 4 && mode != 5) {
      if (!cl_close_file_ask(slot, g_records[slot].path, mode, "", allow_cancel, 0, compact, 1, 0)) return 0;
    }
    cl_close_file_record(&g_records[slot]);
  }
  cl_set_entry_file(entry, 0);
  if (mode != 4) cl_free_entry(entry);
  return 1;
}

void clib_close_all() {
  for (int n = 1; n <= cl_entry_count(); ++n) {
    if (cl_entry(n)) clib_close_library(n, 0, 0, 0);
  }
}

int clib_close_all_ask(int mode) {
  if (g_close_all_hook) return g_close_all_hook(mode);
  for (int n = 1; n <= cl_entry_count(); ++n) {
    const int slot = cl_open_file_id(n);
    if (!slot || cl_entry_has_flag(n, CL_INTERNAL) || slot >= CLIB_SLOTS) continue;
    if (!cl_close_file_ask(slot, g_records[slot].path, 1, "", 1, 0, 0, mode == 2 ? 0 : 1, 0)) return 0;
  }
  return 1;
}

ClibCloseAllHook& clib_close_all_hook() {
  return g_close_all_hook;
}

int clib_check_link_limit(int entry, int one_more, int show) {
  const int linked = cl_count_entries(1);
  if (linked < CL_MAX_LINKED + (one_more ? 1 : 0)) return 0;
  if (show) {
    char name[FSP_BUFFER] = "";
    cl_open_file_name(entry, name, sizeof name);
    show_message(kMsgLinkLimit, cl_entry(entry) ? 3 : 4, 6, name);
  }
  return 1;
}

int clib_file_open_state(const char* path) {
  if (!path) return 2;
  for (int n = 1; n <= cl_entry_count(); ++n) {
    const int slot = cl_open_file_id(n);
    if (!slot || cl_entry_has_flag(n, CL_INTERNAL)) continue;
    const int answer = rm_check_same_file(nullptr, slot, path);
    if (answer != 2) return answer;
  }
  return 2;
}

int clib_file_open_query(const char* path) {
  return clib_file_open_state(path);
}
