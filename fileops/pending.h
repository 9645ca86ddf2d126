// Services of the file operations subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/kernel.h"
#include "win/user.h"

// What the placeholders were asked to do, and a piece that tests can pretend
// is open (no piece can really be opened yet).
struct PendingPieceState {
  bool open = false;
  bool root_has_icons = false;
  std::vector<std::string> open_attempts;
  std::vector<int> new_piece_calls;
  int folder_rescans = 0;
};
PendingPieceState& pending_piece_state();

int clib_init();
void clib_shutdown();
int cllibs_init();
int models_init();
int clwnd_init();
int gd_rescan_folder();
int palett_init();
int palett_save_categories();
void save_shutdown();
int open_piece_file(const char* path);
int open_piece_is_open();
int open_piece_display_path(char* out, int size);
int open_new_piece(int show_new_file_dialog);
int cl_close_piece(int unused, int save_without_asking);
int clib_file_open_query(const char* path);
// The record of the picture an icon's display shows (0: none). Library
// links are not followed yet: the icon's own graphics record.
uint32_t cl_display_record(uint32_t icon);
int open_root_map_has_icons();
int newfile_bank_folder_ok();

// Per-file services the icon store calls when it opens, saves and closes a
// file, and the library windows' refresh.
void clwnd_refresh_file(int file);
void clib_load_file_libraries(int file);
int clib_write_file_libraries(int file);
void clib_release_file_libraries(int file);
int cnv_convert_file(int file);

// The icon whose content a library-linked icon shows: no library links are
// followed yet, so the icon itself.
uint32_t cl_resolve_library_link(uint32_t icon);
