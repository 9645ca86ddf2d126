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

// The start-up hooks of the file operations for the layers below.
int fileops_install_hooks();
int clwnd_init();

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
struct EditAction;
// The library commands' edit actions (kinds 16 to 30): kinds 19, 24, 26
// and 28 are refused (0), so no last action is kept.
int cllib_carry_out_action(EditAction* action);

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
