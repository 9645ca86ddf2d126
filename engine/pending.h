// Services of the presentation engine subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "engine/exedsel.h"
#include "engine/exmovie.h"
#include "engine/exsound.h"
#include "engine/xv.h"
#include "expr/evxvert.h"
#include "win/kernel.h"
#include "win/user.h"

int ex_variable_text(const char* name, char* out, int size, int* is_string);
int ex_stored_variable_text(const char* name, char* out, int size, int* is_string);

struct NodeMessage;

// ---- Services of engine modules not built yet, called by the kernel,
// the node handlers and the module table ----

// The trigger handler of the type whose owner is not built: the new value
// of a watched expression goes nowhere.
void ex_component_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);

// Services the presentation screen and window call.
struct DisplayObject;
struct DisplayMessageArgs;

// The engine's sound player for a button state's sound: nothing plays; the
// last call is kept so callers can tell what would have played.
struct ButtonSoundCall {
  uint32_t icon = 0;
  uint32_t chunks = 0;  // chunk count of the list
  uint32_t owner = 0;   // the list's owner element
  uint32_t format_length = 0;
  int calls = 0;
};
ButtonSoundCall& ex_button_sound_log();
void ex_play_button_sound(uint32_t icon, win::HGLOBAL chunk_list, win::HGLOBAL format,
                          uint32_t format_length);

// The engine's refresh of a decision whose properties closed: the paused
// presentation is not brought up to date yet; the calls are counted and
// the last icon kept.
struct DecisionRefreshLog {
  uint32_t icon = 0;
  int calls = 0;
};
DecisionRefreshLog& ex_decision_refresh_log();
void ex_decision_refresh(uint32_t icon);

// The engine's rerun of its current calculation after a piece opened under
// the presentation window: no calculation is named as current yet, so
// nothing runs again; the calls are counted.
int& ex_rerun_calc_log();
void ex_rerun_current_calc();
// The engine's packaging hook: the flag bits of an icon's entry in the
// engine table of a packaged piece, from the icon's attributes. No bits are
// defined yet, so every entry is 0.
uint32_t ex_package_flags(uint32_t icon);
