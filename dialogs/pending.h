// Services of the authoring dialogs subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "store/node.h"
#include "win/kernel.h"
#include "win/user.h"

void find_shutdown();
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

// The expression check of text typed as an expression (a conditional
// response's title): compiles it and shows message 1 with the error; true
// when valid, with whether a dialog was shown.
bool dlg_check_expr_text(IconId icon, const char* text, bool* dialog_shown);
// Whether the current piece's root records the Guide Objects window as open
// (the open flag after the rectangle under tag 84).
int dlggds_was_open();

// The item tables' own handling (the property dialogs' handlers build it):
// a command on a table item does nothing (0), every item is valid (1), and
// loading the items succeeds without setting any (1).
int32_t dlg_table_command(DialogEvent* record, const void* table);
int32_t dlg_table_validate(DialogEvent* record, const void* table);
int32_t dlg_table_load(DialogEvent* record, const void* table);
