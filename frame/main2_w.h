// The life of the authoring application: program entry, early set-up, the two
// start-up phases, the command line and the shut-down sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/kernel.h"
#include "win/user.h"

// The program instance: every window class and resource load uses it.
extern win::HINSTANCE g_instance;

int program_main(win::HINSTANCE instance, win::HINSTANCE previous, const char* command_line,
                 int show_command);
int main_early_setup();
int main_init_phase1(const char* command_line);
int main_init_phase2(int show_command);
void main_shutdown();
void main_quit();
void main_find_switch_value(const char* switch_text, const char* command_line, char* out, int size);
void main_open_command_line_file(const char* command_line);
// The runtime form of the program: the command line names a packaged piece,
// which is played at once and read only; the program ends with it.
void main_set_runtime(int on);
int main_is_runtime();
// The runtime's window once the piece's presentation window is shown: the
// main window takes the presentation's size and the file's title bar (or
// none), and the presentation fills its client area without a frame of
// its own. 0 when there is no presentation window.
int main_fit_runtime_window();
void main_start_quicktime();
void main_stop_quicktime();
void main_close_files();
// 1 when the upper-cased buffer holds the switch as a word of its own.
int main_command_line_has_switch(char* upper_buffer, const char* word);

// 0 not yet decided, 1 switched off by the setting, 2 started.
int main_quicktime_state();

// Start-up and shut-down steps, observable for tests: each step that runs is
// recorded by its routine's name, and a step can be made to fail.
struct MainStepLog {
  std::vector<std::string> names;
};
MainStepLog& main_step_log();
// Makes the step with this routine name report failure until cleared
// (empty name clears).
void main_fail_step_for_test(const std::string& name);
// Resets the once-only state so that a test can run the program life again.
void main_reset_for_test();
