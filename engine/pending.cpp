// Placeholders of the presentation engine's services (see docs/placeholders.md).
#include "engine/pending.h"

#include <new>

#include "display/pending.h"
#include "display/screen_w.h"
#include "engine/exkernel.h"
#include "engine/xv.h"
#include "frame/main_w.h"
#include "frame/syserror.h"
#include "frame/task.h"
#include "host/ucdobj.h"
#include "shell/pending.h"
#include "store/chunk.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/title.h"

int ex_variable_text(const char* name, char* out, int size, int* is_string) {
  (void)name;
  (void)out;
  (void)size;
  (void)is_string;
  return 0;
}

int ex_stored_variable_text(const char* name, char* out, int size, int* is_string) {
  (void)name;
  (void)out;
  (void)size;
  (void)is_string;
  return 0;
}

void ex_component_trigger(uint32_t, int16_t, ExprValue*, int32_t) {}

// ---------------------------------------------------------------------------
// Services the presentation screen and window call.

#include "display/dispobj.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "frame/message.h"

ButtonSoundCall& ex_button_sound_log() {
  static ButtonSoundCall log;
  return log;
}
void ex_play_button_sound(uint32_t icon, win::HGLOBAL chunk_list, win::HGLOBAL /*format*/,
                          uint32_t format_length) {
  ButtonSoundCall& log = ex_button_sound_log();
  log.icon = icon;
  log.chunks = chunk_list ? static_cast<uint32_t>(chunk_list_count(chunk_list)) : 0;
  log.owner = chunk_list ? chunk_list_owner(chunk_list) : 0;
  log.format_length = format_length;
  ++log.calls;
}

namespace {
DecisionRefreshLog g_decision_refresh;
}  // namespace
DecisionRefreshLog& ex_decision_refresh_log() {
  return g_decision_refresh;
}
void ex_decision_refresh(uint32_t icon) {
  g_decision_refresh.icon = icon;
  ++g_decision_refresh.calls;
}

int& ex_rerun_calc_log() {
  static int calls = 0;
  return calls;
}
void ex_rerun_current_calc() {
  ++ex_rerun_calc_log();
}

uint32_t ex_package_flags(uint32_t /*icon*/) {
  return 0;
}
