// Placeholders of the engine services that the expression language calls.
#include "engine/pending_vars.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/exdata.h"
#include "engine/exkernel.h"
#include "engine/experm.h"
#include "engine/exrec.h"
#include "engine/extrig.h"
#include "engine/xv.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "store/utils.h"

namespace {
uint32_t g_redirect = 0;
}  // namespace

int ex_judgement_counter_get(int number, ExprValue* out) {
  return ex_score_get(number, out);
}
int ex_judgement_counter_set(int number, const ExprValue* value) {
  return ex_score_set(number, value);
}
uint32_t ex_redirect_icon() {
  return g_redirect;
}
void ex_set_redirect_icon(uint32_t icon) {
  g_redirect = icon;
}
uint32_t ex_running_icon() {
  return ex_engine_started() ? ex_current_icon() : 0;
}
int ex_engine_running() {
  return ex_engine_started();
}
uint8_t* ex_icon_flags(uint32_t* size) {
  return ex_icon_table(size);
}
void ex_set_resume(int on) {
  if (!ex_resume_property()) return;
  ex_set_resume_flag(on);
  if (!on)
    ex_post_request(
        EXK_REQ_CALLBACK, 0, [](int32_t, intptr_t) { ex_save_state(1); }, 0);
}
void ex_set_resume_icon(uint32_t) {}
void ex_set_icon_log(int32_t value) {
  ex_set_icon_log_depth(value);
}
void ex_set_direct_to_screen(uint32_t, int) {}
void ex_set_track_all(int) {}

void ex_sync_set_mode(int mode, uint32_t icon) {
  ex_sync_point(mode, icon);
}
int ex_sync_is_void() {
  return !ex_engine_started();
}
