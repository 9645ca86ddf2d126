// Placeholders of the engine services the system functions call (see
// docs/placeholders.md).
#include "engine/pending_sf.h"

#include <cstdio>

namespace {

std::vector<std::string> g_calls;
ExTrackProc g_move = nullptr, g_end = nullptr;
int g_tracking = 0;
win::POINT g_click{};
int g_menu_bar = 0;

void note(const char* name, long long a = 0, long long b = 0, int n = 0) {
  char line[96];
  if (n == 0)
    std::snprintf(line, sizeof line, "%s", name);
  else if (n == 1)
    std::snprintf(line, sizeof line, "%s %lld", name, a);
  else
    std::snprintf(line, sizeof line, "%s %lld %lld", name, a, b);
  g_calls.emplace_back(line);
}

}  // namespace

std::vector<std::string>& ex_sf_calls() {
  return g_calls;
}

void ex_display_movie(uint32_t icon) {
  note("display-movie", icon, 0, 1);
}
void ex_set_pending_movie_layer(int32_t layer) {
  note("movie-layer", layer, 0, 1);
}
void ex_set_mouse_tracker(ExTrackProc move, ExTrackProc end) {
  g_move = move;
  g_end = end;
}
void ex_start_mouse_tracking() {
  g_tracking = 1;
  note("track-start");
}
void ex_end_mouse_tracking() {
  g_tracking = 0;
  g_move = g_end = nullptr;
  note("track-end");
}
int ex_mouse_tracking() {
  return g_tracking;
}
ExTrackProc ex_tracker_move() {
  return g_move;
}
ExTrackProc ex_tracker_end() {
  return g_end;
}
void ex_click_info(win::POINT* point, uint32_t* tick, int* double_click) {
  if (point) *point = g_click;
  if (tick) *tick = 0;
  if (double_click) *double_click = 0;
}
void ex_set_click_point(int32_t x, int32_t y) {
  g_click = {x, y};
}
void ex_show_menu_bar(int on, int32_t attribute) {
  g_menu_bar = on ? 1 : 0;
  note("menu-bar", on, attribute, 2);
}
int ex_menu_bar_shown() {
  return g_menu_bar;
}
int ex_menu_bar_height() {
  return 0;
}
void ex_show_task_bar(int on) {
  note("task-bar", on, 0, 1);
}
int ex_reset_all_variables() {
  note("reset-variables");
  return 0;
}
void ex_reset_variable(int number, int subscripted, int32_t subscript) {
  if (subscripted)
    note("reset-variable", number, subscript, 2);
  else
    note("reset-variable", number, 0, 1);
}
void ex_post_key(uint32_t code) {
  note("key", code, 0, 1);
}
void ex_flush_key_buffer() {
  note("flush-keys");
}
void dlgtrace_write_comment(const char* text) {
  g_calls.push_back(std::string("trace ") + (text ? text : ""));
}
int prn_open_default() {
  return 0;
}
void prn_print_window(win::HWND) {
  note("print");
}
