// Services of engine modules not built yet that the system functions of
// the running piece call: the task bar, the control panel's
// trace and printing. Each does the least its callers need and records the call
// (ex_sf_calls), so that the functions can be tested through them; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

// Every call of these services, as "name arg arg ...".
std::vector<std::string>& ex_sf_calls();

// The system task bar.
void ex_show_task_bar(int on);
// The trace window of the control panel.
void dlgtrace_write_comment(const char* text);
// Printing the presentation window on the default printer.
int prn_open_default();
void prn_print_window(win::HWND window);
