// Services of the authoring shell subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/help.h"
#include "win/kernel.h"
#include "win/user.h"

struct Toolbar;

// The instance that a wizard run works for: its window and target icon.
struct WizardTarget {
  win::HWND window;
  uint32_t icon = 0;
};
const WizardTarget& wizard_target();
int wizard_mode();
// Clears the About and print dialog records (tests).
void shell_pending_log_clear();
// How often the print dialog (224) was asked for.
int print_dialog_count();

int wl_init();
int wizard_target_args(const char* command_line);
int prnt_init();
void prnt_shutdown();
void prnt_run_dialog();
void prnt_reread_printer(const char* section);
// The icon palette's start-up and shut-down (built in shell/palette) and
// its repaint after a system palette change.
int pal_init();
void pal_shutdown();
void pal_repaint();
// Map windows' start-up, shut-down and pen remaking (built in shell/mapwin).
int map_init();
void map_shutdown();
void map_remake_brush();
void wizard_shutdown();
int wiz_filter_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* answer);

// The control panel's trace view, refreshed when the start flag moves: no
// control panel yet; the calls are counted (tests).
void cpanel_refresh_trace_view();
int cpanel_trace_refresh_count();

// The presentation window's calls into the shell.
// No wizard target window yet: nothing is told.
void wiz_notify_window(win::HWND window, int opened);

// Brings a dialog in front of the wizard's windows while a wizard runs; no
// wizard runs yet, so nothing moves.
void wiz_bring_to_front(win::HWND dialog);

// The print module's output: the lines printed, kept in order (for tests).
void prn_add_line(const char* line);
const std::vector<std::string>& prn_lines();
void prn_lines_clear();
// A line of an icon's printed settings at an indent, and a heading: kept
// as lines, the indent as that many leading blanks.
void prn_print_text(const char* text, int indent);
void prn_print_label(const char* text);
// A guide-object icon's wizard: no wizard runs yet; the icons are logged.
void wiz_run_for_icon(uint32_t icon);
const std::vector<uint32_t>& wiz_run_log();

// Calculation windows, as find and change uses them: the text of the
// icon's open window (cut to the buffer; false when none is open); opening
// one or selecting text in it is only logged ("open icon" and "select icon
// start end").
bool calc_window_text(uint32_t icon, char* buffer, int size);
void calc_open_window(uint32_t icon);
void calc_select_text(uint32_t icon, int start, int end);
const std::vector<std::string>& calc_window_log();
void calc_window_log_clear();

// The trace pane of the control panel: no control panel is built yet, so the
// texts written to it are kept here in order (for callers' checks), the
// latest kTraceLinesKept of them: components may trace without end.
constexpr size_t kTraceLinesKept = 500;
void dlgtrace_write_text(const char* text);
const std::vector<std::string>& dlgtrace_texts();
void dlgtrace_texts_clear();
// The control panel's trace as the debugger writes it: no control panel
// yet, so its lines are kept in order (the latest kTraceLinesKept), the
// separator among them; clearing the current-icon text and the refreshes
// are counted.
void dlgtrace_write(const char* line);
void dlgtrace_write_separator();
void dlgtrace_clear_current();
void dlgtrace_refresh();
void dlgtrace_refresh_all();
const std::vector<std::string>& dlgtrace_lines();
void dlgtrace_lines_clear();
int dlgtrace_refresh_count();
// Commands whose work belongs to subsystems not built yet (libraries,
// models, import, printing, mail, the display editor's own
// items, help, the inspector, window models): each id listed is logged and
// counts as carried out (1); any other id answers -1.
int cmd_later_command(int command);
const std::vector<int>& cmd_later_log();

// The menus' questions to parts of the shell not built yet: the toolbar is
// never shown, the author side never waits for a wizard and the icon
// clipboard holds no icons (0).
int wiz_author_waiting();
// The help trace: requests for help contexts written to the trace window
// (trace not 0), help then left closed (open 0). Only kept until help is built.
void hh_set_help_trace(int trace, int open);
int hh_help_trace();
// A miniature of a display or interaction icon's display drawn in a box:
// not built, so nothing is drawn.
void map_draw_display_miniature(win::HDC dc, uint32_t icon, const win::RECT* box);
