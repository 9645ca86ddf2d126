// Services of the file operations subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "win/kernel.h"
#include "win/user.h"

// What the placeholders were asked to do.
struct PendingPieceState {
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
int clib_file_open_query(const char* path);
// Library links: 0 the icon is not linked, 1 linked to the icon that
// cl_linked_library_icon answers, -1 linked but the link is broken. No
// library is ever linked yet: 0, and no library icon.
int cl_library_link_state(uint32_t icon);
uint32_t cl_linked_library_icon(uint32_t icon);
// The name an icon shows in a window caption: its title; for an icon of an
// open library "library|title"; for a library-linked icon "{title}".
void clib_entry_title(uint32_t icon, char* buffer, int size);
int newfile_bank_folder_ok();

// Per-file services the icon store calls when it opens, saves and closes a
// file, and the library windows' refresh.
void clwnd_refresh_file(int file);
void clib_load_file_libraries(int file);
int clib_write_file_libraries(int file);
void clib_release_file_libraries(int file);
int cnv_convert_file(int file);

// One step of a data conversion: its nine operations, each given the step.
struct CnvStep {
  int (*target)(CnvStep* step) = nullptr;
  int (*current)(CnvStep* step) = nullptr;
  bool (*needed)(CnvStep* step) = nullptr;
  int (*begin)(CnvStep* step) = nullptr;
  int (*convert)(CnvStep* step) = nullptr;
  int (*write_version)(CnvStep* step) = nullptr;
  int (*end)(CnvStep* step, int result) = nullptr;
  void (*mark_changed)(CnvStep* step) = nullptr;
  int (*work_items)(CnvStep* step) = nullptr;
  void* user = nullptr;
};
// Runs a step: 0 when not needed; begin, convert, end, then (when convert
// succeeded) write the version and mark the file changed. The first error.
int cnv_run_step(CnvStep* step);

// The icon whose content a library-linked icon shows: no library links are
// followed yet, so the icon itself.
uint32_t cl_resolve_library_link(uint32_t icon);

// Library windows (window kind 5), until they are built: a library window is
// any window registered with kind 5 whose data is the library's file index;
// it has no list entries, so no icon has an entry point, selecting an entry
// and ending title editing do nothing (ending answers accepted), and opening
// one only brings a registered window forward.
int clwnd_file_of_window(win::HWND window);
win::HWND clwnd_window_of_file(int file);
void clwnd_open_file_window(int file);
void clwnd_select_entry(uint32_t icon);
bool clwnd_entry_point(uint32_t icon, win::POINT* out);
void clwnd_refresh_entry(uint32_t icon);
int clwnd_end_title_edit();
struct EditAction;
// The library commands' and models' edit actions (kinds 15 to 30): not
// built yet, each is refused (0), so no last action is kept.
int cllib_carry_out_action(EditAction* action);
int models_insert_action(EditAction* action);

// The packaging writer's compacted copy of an open file: not built yet,
// every request is refused with 8017 (request not supported).
int pkw_compact_copy(int file, const FilePath* target);

// The open libraries offered for saving before the piece is saved (mode 1:
// each changed one with the save question; 2: every one saved without a
// question): no library is ever open, so the command goes on (1). Tests
// stand in for the libraries with the hook (0: the author cancelled).
int clib_close_all_ask(int mode);
using ClibCloseAllHook = int (*)(int mode);
ClibCloseAllHook& clib_close_all_hook();
// Saving the library of a library window (as 1: under a new name): no
// library windows, so nothing is saved (0).
int clwnd_save_library(win::HWND window, int as);

// Library windows as the menus ask after them: none is built yet, so no
// window is a library window and none is open (0).
int cl_is_library_window(win::HWND window);
uint32_t cl_library_root(win::HWND window);
uint32_t cl_library_single_selection(win::HWND window);
int cl_open_library_count();
int cl_library_entry_count(win::HWND window);
int cl_library_title_editing(win::HWND window);
int cl_library_title_modified(win::HWND window);
