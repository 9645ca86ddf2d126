// Services of the file operations subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileops/cllibs.h"
#include "fileops/cllink.h"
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

int models_init();
// The start-up hooks of the file operations for the layers below.
int fileops_install_hooks();
int clwnd_init();
int gd_rescan_folder();
int palett_init();
int palett_save_categories();
int newfile_bank_folder_ok();

// The library windows' refresh.
void clwnd_refresh_file(int file);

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
// The library entry under a point of a library window (0: none), and a new
// library icon of a type made there from the icon palette: no library
// window shows entries yet, so none is found and nothing is made.
uint32_t clwnd_entry_at(win::HWND window, win::POINT point);
void clwnd_new_icon(win::HWND window, int16_t type, win::POINT point);
// The model palette takes a dragged icon at a point: no model palette yet;
// the icons offered are kept (tests).
void palett_add_icon(win::HWND window, uint32_t icon, win::POINT point);
const std::vector<uint32_t>& palett_added_icons();
// Reads a model file through the model reader's checks; answers the model
// read (non-zero) or 0 when the file is missing, damaged or not a model.
// No model reader yet: nothing is read (0).
int models_read_file(const char* path);
struct EditAction;
// The library commands' and models' edit actions (kinds 15 to 30): only
// the updates of linked icons (29 and 30) are carried out; the others are
// refused (0), so no last action is kept.
int cllib_carry_out_action(EditAction* action);
int models_insert_action(EditAction* action);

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
// An instance linked to a library icon whose display changed is shown
// again from it: instances keep the icon's own record, so nothing changes.
void cl_refresh_instance(uint32_t icon);
// The two further recovery steps of converting version-4 files: only kept
// until the conversion is built.
void cv_set_v4_recovery(int on);
int cv_v4_recovery();
