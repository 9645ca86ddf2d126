#include "engine/pending_vars.h"

#include <map>
#include <utility>

namespace {
std::map<std::pair<uint32_t, int>, ExprValue> g_stored;
uint32_t g_redirect = 0;
}  // namespace

int ex_read_stored_variable(uint32_t file_context, int number, ExprValue* out) {
  auto it = g_stored.find({file_context & 0xFFFF0000u, number});
  if (it == g_stored.end()) {
    ev_init_value(out);
    return 0;
  }
  ev_copy_value(out, &it->second);
  return 1;
}

int ex_store_variable(uint32_t file_context, int number, const ExprValue* value) {
  ExprValue copy;
  if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return EV_ERR_MEMORY;
  auto key = std::make_pair(file_context & 0xFFFF0000u, number);
  auto it = g_stored.find(key);
  if (it != g_stored.end()) {
    ev_free_value(&it->second);
    it->second = copy;
  } else {
    g_stored.emplace(key, copy);
  }
  return 0;
}

void ex_drop_stored_variable(uint32_t file_context, int number) {
  auto it = g_stored.find({file_context & 0xFFFF0000u, number});
  if (it == g_stored.end()) return;
  ev_free_value(&it->second);
  g_stored.erase(it);
}

void ex_forget_stored_variables() {
  for (auto& [key, value] : g_stored) ev_free_value(&value);
  g_stored.clear();
}

int ex_judgement_counter_get(int, ExprValue*) {
  return 0;
}
int ex_judgement_counter_set(int, const ExprValue*) {
  return 0;
}
uint32_t ex_redirect_icon() {
  return g_redirect;
}
void ex_set_redirect_icon(uint32_t icon) {
  g_redirect = icon;
}
uint32_t ex_current_interaction() {
  return 0;
}
uint32_t ex_current_decision() {
  return 0;
}
uint32_t ex_current_framework() {
  return 0;
}
uint32_t ex_last_match(uint32_t) {
  return 0;
}
uint32_t ex_running_icon() {
  return 0;
}
uint32_t ex_editing_icon() {
  return 0;
}
int ex_engine_running() {
  return 0;
}
uint32_t ex_find_runtime_variable(int, const char*) {
  return 0;
}
uint8_t* ex_icon_flags(uint32_t* size) {
  if (size) *size = 0;
  return nullptr;
}
void ex_set_entry_text(uint32_t, const char*) {}
void ex_clear_entry_preset() {}
void ex_set_resume(int) {}
void ex_set_timeout_limit(double) {}
void ex_set_force_caps(uint32_t, int) {}
void ex_set_resume_icon(uint32_t) {}
void ex_set_icon_log(int32_t) {}
void ex_redraw_checked(uint32_t) {}
void ex_set_frame_period(int32_t) {}
void ex_set_direct_to_screen(uint32_t, int) {}
void ex_set_preroll(uint32_t, int32_t) {}
void ex_set_track_all(int) {}
