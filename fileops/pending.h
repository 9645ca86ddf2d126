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
#include "fileops/clwin.h"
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
int gd_rescan_folder();
int palett_init();
int palett_save_categories();
int newfile_bank_folder_ok();

// A new library icon of a type made from the icon palette over a library
// window (the point is not used: the icon takes its sorted row).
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
// The library commands' and models' edit actions (kinds 15 to 30): model
// insertion (15) is refused (0), so no last action is kept; the library
// commands (16 to 30) are carried out.
int cllib_carry_out_action(EditAction* action);
int models_insert_action(EditAction* action);

// An instance linked to a library icon whose display changed is shown
// again from it: instances keep the icon's own record, so nothing changes.
void cl_refresh_instance(uint32_t icon);
// The two further recovery steps of converting version-4 files: only kept
// until the conversion is built.
void cv_set_v4_recovery(int on);
int cv_v4_recovery();
