// Services of the presentation engine that the expression language calls for
// variables, before the engine is built: the variable store of the running
// piece, the judgement counters, the icons the engine is in, and the
// engine's side of assigning system variables. Each does the least its
// callers need; see docs/placeholders.md.
#pragma once

#include <cstdint>

#include "engine/exinter.h"
#include "engine/exkernel.h"
#include "engine/experm.h"
#include "engine/exvalues.h"
#include "expr/evxvert.h"

int ex_judgement_counter_get(int number, ExprValue* out);
int ex_judgement_counter_set(int number, const ExprValue* value);

uint32_t ex_redirect_icon();
void ex_set_redirect_icon(uint32_t icon);
uint32_t ex_running_icon();
int ex_engine_running();

// The per-icon run-time flag table of the current piece: after a 4-byte
// head, two 16-bit words per icon number; null while no piece runs.
uint8_t* ex_icon_flags(uint32_t* size);
void ex_set_resume(int on);
void ex_set_resume_icon(uint32_t icon);
void ex_set_icon_log(int32_t value);
void ex_set_direct_to_screen(uint32_t icon, int on);
void ex_set_track_all(int on);

// The engine's sync timer and time-out target: nothing runs, so no sync
// mode is ever pending and every wait is void.
void ex_sync_set_mode(int mode, uint32_t icon);
int ex_sync_is_void();
