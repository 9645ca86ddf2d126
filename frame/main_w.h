// The main window, the message loop with the engine's idle step, and the
// keyboard pre-translation.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

struct Toolbar;

extern win::HWND g_main_window;
extern win::HACCEL g_main_accel;
extern Toolbar* g_main_toolbar;
// 1 while the accelerator table is applied, so that command handlers can tell
// keyboard commands from menu clicks.
extern int g_accel_in_progress;

// The program's own window messages.
constexpr uint32_t WM_Q5_FILE_OPEN_QUERY = win::WM_USER + 12;
constexpr uint32_t WM_Q5_REQUEST = win::WM_USER + 50;
constexpr uint32_t WM_Q5_CHILD_ACTIVATION = win::WM_USER + 100;

int main_create_window(int show_command);
int main_make_window(int show_command);
win::LRESULT main_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp);
void main_dispatch_message(win::MSG* msg);
int main_pretranslate(win::MSG* msg, int* translate);
int main_pump_one_message();
int main_dead_key_pending();
int main_read_keypad_setting();
void main_register_drop_target();
void main_release_drop_target();
// Runs the message loop until WM_QUIT and returns the quit message's value.
int main_message_loop();
// The keypad shortcuts switch as read at start-up.
int main_keypad_shortcuts_on();
void main_reset_window_for_test();
