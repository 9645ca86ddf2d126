// Permanent session data with the SyncPoint timer (engine module 2), the
// score counters (module 17) and the engine flags (module 23).
#pragma once

#include <cstdint>

#include "engine/xv.h"
#include "expr/evxvert.h"

// Each module function handles engine messages for its own globals, which the functions declared
// after it read or change. INIT fills the module's state block and sets its length; RESTORE and
// SAVE answer EX_ERR_STATE_LENGTH when the length differs. Messages a module does not use answer
// 0.
int ex_perm_module(EngineMessage* message);
void ex_perm_copy(uint8_t* out38);
int ex_sessions();
uint32_t ex_first_date();
uint32_t ex_previous_session_date();
uint32_t ex_session_date();
uint32_t ex_total_seconds();
void ex_set_total_seconds(uint32_t seconds);
uint32_t ex_session_start_ms();
void ex_sync_point(int mode, uint32_t icon);
void ex_sync_reached(int mode, int kind, uint32_t icon);
uint32_t ex_sync_elapsed();
int ex_sync_due(double seconds);

int ex_score_module(EngineMessage* message);
void ex_score_interaction(uint32_t interaction);
void ex_score_response(uint32_t interaction, uint32_t response);
int ex_score_get(int variable, ExprValue* out);
int ex_score_set(int variable, const ExprValue* value);

int ex_misc_module(EngineMessage* message);
int ex_preset_entry();
void ex_set_preset_entry(int on);
