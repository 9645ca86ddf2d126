// Services of the authoring dialogs subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dlgevent.h"
#include "display/curs.h"
#include "store/node.h"
#include "win/kernel.h"
#include "win/user.h"

void dlgbatch_shutdown();
uint32_t vars_current_file();
int newfile_dialog_wanted(int at_start);

// The progress dialog (template 227) of long operations: none is shown, so
// nothing is ever cancelled.
void prog_open(const char* title, int32_t range, int cancel);
void prog_text(const char* text);
void prog_pos(int32_t position);
int prog_cancelled();
void prog_close();

// The New Variable dialog (template 142) for a name met in an expression:
// not built, so the author always cancels (*created 0). The names asked
// for are kept for tests, and a test may stand in for the author.
void vars_new_variable(int* created, IconId context, const char* name);
// Loading a function from a user-code library: not built, so nothing is
// loaded (0). The names asked for are kept.
int funcs_load_function(IconId context, const char* name);
struct DlgExprAsks {
  std::vector<std::string> variables, functions;
  // Answers in place of the author; unset: cancel.
  int (*new_variable)(IconId context, const char* name) = nullptr;
  int (*load_function)(IconId context, const char* name) = nullptr;
};
DlgExprAsks& dlg_expr_asks();
// Whether the current piece's root records the Guide Objects window as open
// (the open flag after the rectangle under tag 84).
int dlggds_was_open();

// The Font dialog and the Font Size dialog of the Text menu: not built;
// the calls are counted.
void font_dialog_run();
void font_size_dialog_run();
int font_dialog_calls();

// What the menus ask of Find, Change Properties and Spelling: none is
// built yet (0: nothing to find, no stored change, nothing to check).
int find_can_find();
int find_can_find_again();
int chgprop_again_available();
int spell_can_check();

// The Cursors dialog for a response: not built, so the author keeps the
// cursor (0) unless a test stands in for the author.
int dlgcurs_choose(int file, CursorRef current, CursorRef* chosen);
using DlgCursChooser = int (*)(int file, CursorRef current, CursorRef* chosen);
void dlgcurs_set_chooser(DlgCursChooser chooser);
// The Buttons dialog for a response: not built, so nothing opens; the
// responses it was asked for are kept for tests.
void dlgbtn_open(IconId icon, int caller_item);
std::vector<IconId>& dlgbtn_open_calls();

// The shell's folder browser (title, browse flags): not built, so the
// author chooses nothing (false) unless a test stands in for the author.
bool dlg_browse_for_folder(win::HWND owner, const char* title, uint32_t flags, char* folder, int size);
using DlgFolderChooser = bool (*)(char* folder, int size);
void dlg_set_folder_chooser(DlgFolderChooser chooser);
