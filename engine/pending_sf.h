// Services of engine modules not built yet that the system functions of
// the running piece call: responses, decision paths, movies and sounds,
// mouse tracking, the menu and task bars and resetting
// variables. Each does the least its callers need and records the call
// (ex_sf_calls), so that the functions can be tested through them; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

// Every call of these services, as "name arg arg ...".
std::vector<std::string>& ex_sf_calls();

// Decision paths.
// Movies.
void ex_display_movie(uint32_t icon);
void ex_set_pending_movie_layer(int32_t layer);
// Mouse tracking: the move handler gets each new point, the end handler
// the release point. While tracking, the engine waits in state 3.
using ExTrackProc = void (*)(int32_t x, int32_t y);
void ex_set_mouse_tracker(ExTrackProc move, ExTrackProc end);
void ex_start_mouse_tracking();
void ex_end_mouse_tracking();
int ex_mouse_tracking();
// The handlers set, for tests that drive a drag.
ExTrackProc ex_tracker_move();
ExTrackProc ex_tracker_end();
// The last click in the presentation window (client coordinates).
void ex_click_info(win::POINT* point, uint32_t* tick, int* double_click);
void ex_set_click_point(int32_t x, int32_t y);
// The running piece's menu bar and the system task bar.
void ex_show_menu_bar(int on, int32_t attribute);
int ex_menu_bar_shown();
int ex_menu_bar_height();
void ex_show_task_bar(int on);
// Variables: all custom ones, or one (an entry when subscripted).
int ex_reset_all_variables();
void ex_reset_variable(int number, int subscripted, int32_t subscript);
// The engine's key input.
void ex_post_key(uint32_t code);
void ex_flush_key_buffer();
// The trace window of the control panel.
void dlgtrace_write_comment(const char* text);
// Printing the presentation window on the default printer.
int prn_open_default();
void prn_print_window(win::HWND window);
