#include "fileops/pending.h"

#include <new>
#include <string>
#include <vector>

namespace {
PendingPieceState g_piece;
}  // namespace

int clib_init() {
  return 1;
}
void clib_shutdown() {}
int cllibs_init() {
  return 1;
}
int models_init() {
  return 1;
}
int clwnd_init() {
  return 1;
}
int gd_rescan_folder() {
  ++g_piece.folder_rescans;
  return 0;
}
int palett_init() {
  return 0;
}
int palett_save_categories() {
  return 0;
}
void save_shutdown() {}
PendingPieceState& pending_piece_state() {
  return g_piece;
}

int open_piece_file(const char* path) {
  g_piece.open_attempts.emplace_back(path ? path : "");
  win::SetLastError(win::ERROR_NOT_SUPPORTED);
  return 8;
}
int open_piece_is_open() {
  return g_piece.open ? 1 : 0;
}
int open_new_piece(int show_new_file_dialog) {
  g_piece.new_piece_calls.push_back(show_new_file_dialog);
  return 0;
}
int cl_close_piece(int unused, int save_without_asking) {
  (void)unused;
  (void)save_without_asking;
  return 1;
}
int clib_file_open_query(const char* path) {
  (void)path;
  return 2;
}
int open_root_map_has_icons() {
  return g_piece.root_has_icons ? 1 : 0;
}
int newfile_bank_folder_ok() {
  return 0;
}

int open_piece_display_path(char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  return 0;
}

void clwnd_refresh_file(int /*file*/) {}
void clib_load_file_libraries(int /*file*/) {}
int clib_write_file_libraries(int /*file*/) {
  return 0;
}
void clib_release_file_libraries(int /*file*/) {}
int cnv_convert_file(int /*file*/) {
  return 0;
}
