// Services of the presentation engine that the expression language calls for
// variables, before the engine is built: the variable store of the running
// piece, the judgement counters, the icons the engine is in, and the
// engine's side of assigning system variables. Each does the least its
// callers need; see docs/placeholders.md.
#pragma once

#include <cstdint>

#include "engine/exkernel.h"
#include "engine/experm.h"
#include "expr/evxvert.h"

// The stored values of variables, per file context (0 = the current piece).
// Kept in memory so that what is stored reads back.
int ex_read_stored_variable(uint32_t file_context, int number, ExprValue* out);
int ex_store_variable(uint32_t file_context, int number, const ExprValue* value);
void ex_drop_stored_variable(uint32_t file_context, int number);
void ex_forget_stored_variables();  // drops every stored value (tests, shut-down)

int ex_judgement_counter_get(int number, ExprValue* out);
int ex_judgement_counter_set(int number, const ExprValue* value);

uint32_t ex_redirect_icon();
void ex_set_redirect_icon(uint32_t icon);
uint32_t ex_last_match(uint32_t icon);
uint32_t ex_running_icon();
uint32_t ex_editing_icon();
int ex_engine_running();
uint32_t ex_find_runtime_variable(int file, const char* name);

// The per-icon run-time flag table of the current piece: after a 4-byte
// head, two 16-bit words per icon number; null while no piece runs.
uint8_t* ex_icon_flags(uint32_t* size);
void ex_set_entry_text(uint32_t icon, const char* text);
void ex_clear_entry_preset();
void ex_set_resume(int on);
void ex_set_timeout_limit(double seconds);
void ex_set_force_caps(uint32_t icon, int on);
void ex_set_resume_icon(uint32_t icon);
void ex_set_icon_log(int32_t value);
void ex_redraw_checked(uint32_t icon);
void ex_set_frame_period(int32_t tempo);
void ex_set_direct_to_screen(uint32_t icon, int on);
void ex_set_preroll(uint32_t icon, int32_t value);
// The icon whose context a watched expression is evaluated in (0 clears
// it): only remembered, references resolve at the icon that holds the code.
void ex_set_eval_context(uint32_t icon);
uint32_t ex_eval_context();
// A variable that a library icon's code names, as the owner's piece knows
// it: the number comes back unchanged.
int ex_resolve_reference(uint32_t owner, int number);
void ex_set_track_all(int on);

// The variable access of a running piece: system variables through their
// table (sysvar_get, sysvar_set), the others from the running values, which
// start as the variables' stored values. The value read is the caller's own
// (freed by the caller); the value assigned is copied. An assignment that
// cannot be made (no memory for the copy) keeps the old value and answers
// the error, which the learner is shown once a run.
int ex_get_variable(uint32_t context, int number, uint32_t icon, ExprValue* out);
// The same read for a caller that only looks at the value until nothing
// else has run: a long text of a running value comes as a borrowed view of
// the variable's own text (no copy), valid until the variable is assigned or
// dropped; any other value is the caller's own as above. Freeing a view does
// nothing, copying it makes an owned text.
int ex_view_variable(uint32_t context, int number, uint32_t icon, ExprValue* out);
int ex_set_variable(uint32_t context, int number, uint32_t icon, ExprValue* value);
// The same, taking the value over instead of copying it; the cell is left
// empty (the empty string).
int ex_take_variable(uint32_t context, int number, uint32_t icon, ExprValue* value);
// Forgets every running value (a new run, or tests).
void ex_forget_running_values();
// Calls the visitor with (owner, number, value) for each running value, the
// owner being its file context, after clearing the lists' save marks so that
// a pass treats each list once; stops at the first 0 answer. 1 when every
// value was visited.
using ExVariableVisit = int (*)(uint32_t owner, int number, const ExprValue* value, void* data);
int ex_vars_for_each(ExVariableVisit visit, void* data);
// Makes an owned value, restored with the engine's state, the running value
// of (owner, number); a list's record of the variable is already in its
// chain and is not noted again. A value it takes the place of is freed, or,
// with `displaced`, handed over there for the caller to free.
void ex_put_restored_value(uint32_t owner, int number, const ExprValue* value,
                           ExprValue* displaced = nullptr);

// The cell that holds a user variable's running value (held is false while
// the variable still reads its stored value), for evaluators that resolve
// references ahead: made when missing, it stays at its address until the
// running values are forgotten, which changes ex_running_stamp(). Null for
// system variables. Whoever writes through it keeps to ex_take_variable's
// rules: a list value, or a list replaced, goes through ex_take_variable.
struct ExRunningSlot {
  ExprValue value;
  bool held;
};
ExRunningSlot* ex_running_slot(uint32_t context, int number);
uint32_t ex_running_stamp();

// The engine's sync timer and time-out target: nothing runs, so no sync
// mode is ever pending and every wait is void.
void ex_sync_set_mode(int mode, uint32_t icon);
int ex_sync_is_void();
void ex_set_timeout_target(uint32_t icon);

// The folder of the learners' records: none is chosen before a piece runs
// (0, empty), so names without a folder go to the current folder.
int ex_records_folder_text(char* buffer, int size);
