// Placeholders of the authoring shell's services, and the hooks they install.
#include "shell/pending.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dialogs/dlgcalcw.h"
#include "engine/xv.h"
#include "fileops/pending.h"
#include "frame/ini_w.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/cusbit.h"
#include "shell/cussel.h"
#include "shell/custbutt.h"
#include "shell/custtab.h"
#include "shell/mapwin.h"
#include "shell/mndyn.h"
#include "shell/pending_wizard.h"
#include "shell/wind_a.h"
#include "store/ndattr.h"
#include "store/node.h"
#include "win/gdi.h"

namespace {
WizardTarget g_wizard_target;
int g_print_dialogs = 0;
}  // namespace

const WizardTarget& wizard_target() {
  return g_wizard_target;
}

int wizard_target_args(const char* command_line) {
  char value[16];
  // The main window is the default and stays the target when the command line names no other.
  g_wizard_target.window = g_main_window;
  // The lookup has to leave value as a terminated string even when the switch is absent, because
  // value is not initialised here and is reused for the second switch.
  main_find_switch_value("-TARGETWINDOW", command_line, value, 11);
  if (value[0])
    g_wizard_target.window =
        win::handle_from<win::HWND>(static_cast<uint32_t>(std::strtoul(value, nullptr, 10)));
  main_find_switch_value("-TARGETICON", command_line, value, 11);
  // Icon 0 means no target, and wizard_mode tests just that: "-TARGETICON 25" turns the mode on,
  // while a missing or non-numeric value leaves it off.
  g_wizard_target.icon = value[0] ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 0;
  return 1;
}

int wizard_mode() {
  return g_wizard_target.icon != 0;
}

void shell_pending_log_clear() {
  g_print_dialogs = 0;
}
int prnt_init() {
  return 1;
}
void prnt_shutdown() {}
void prnt_run_dialog() {
  ++g_print_dialogs;
}
int print_dialog_count() {
  return g_print_dialogs;
}
void prnt_reread_printer(const char* section) {
  (void)section;
}
namespace {
std::vector<std::string> g_printed;
std::vector<uint32_t> g_wizard_runs;
}  // namespace

void prn_add_line(const char* line) {
  g_printed.emplace_back(line ? line : "");
}
const std::vector<std::string>& prn_lines() {
  return g_printed;
}
void prn_lines_clear() {
  g_printed.clear();
}
void prn_print_text(const char* text, int indent) {
  // A negative indent counts as 0 and null text as empty; an indent of 3 with "ab" stores three
  // spaces and then "ab".
  g_printed.push_back(std::string(static_cast<size_t>(indent > 0 ? indent : 0), ' ') + (text ? text : ""));
}
void prn_print_label(const char* text) {
  prn_add_line(text);
}

void wiz_run_for_icon(uint32_t icon) {
  // The run is logged before the launch is prepared, so the log holds it whatever the launch does.
  g_wizard_runs.push_back(icon);
  wiz_prepare_launch(icon, g_main_window.v);
}
const std::vector<uint32_t>& wiz_run_log() {
  return g_wizard_runs;
}
void wizard_shutdown() {}
int wiz_filter_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* answer) {
  (void)w;
  (void)msg;
  (void)wp;
  (void)lp;
  (void)answer;
  // The answer is left unset, so a caller must not read it after a 0.
  return 0;
}

namespace {
int g_trace_refreshes = 0;
}  // namespace
void cpanel_refresh_trace_view() {
  ++g_trace_refreshes;
}
int cpanel_trace_refresh_count() {
  return g_trace_refreshes;
}

void wiz_notify_window(win::HWND /*window*/, int /*opened*/) {}
void wiz_bring_to_front(win::HWND /*dialog*/) {}

namespace {
std::vector<std::string> g_calc_log;
}  // namespace
bool calc_window_text(uint32_t icon, char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  // The buffer is made empty first, so a caller gets a valid string even when there is no text and
  // the result is false.
  buffer[0] = 0;
  const win::HGLOBAL text = dlgcalc_window_text(icon);
  if (!text) return false;
  const auto* p = static_cast<const char*>(win::GlobalLock(text));
  // The length is bounded by both the block's size and the buffer less its terminator. With size 5
  // and the text "abcdefg", four characters are copied and buffer[4] becomes 0. If the lock fails,
  // n is 0 and the result is an empty string with true.
  const size_t n = p ? strnlen(p, std::min<size_t>(win::GlobalSize(text), static_cast<size_t>(size) - 1)) : 0;
  if (n) std::memcpy(buffer, p, n);
  buffer[n] = 0;
  win::GlobalUnlock(text);
  // The block returned by dlgcalc_window_text is owned here and freed once copied, after the
  // unlock.
  win::GlobalFree(text);
  return true;
}
void calc_open_window(uint32_t icon) {
  g_calc_log.push_back("open " + std::to_string(icon));
}
void calc_select_text(uint32_t icon, int start, int end) {
  g_calc_log.push_back("select " + std::to_string(icon) + " " + std::to_string(start) + " " +
                       std::to_string(end));
}
const std::vector<std::string>& calc_window_log() {
  return g_calc_log;
}
void calc_window_log_clear() {
  g_calc_log.clear();
}

namespace {
std::vector<std::string>& trace_texts() {
  // A function-local static is built on first use, so the list exists even for a call made while
  // other globals are still being constructed.
  static std::vector<std::string> texts;
  return texts;
}
}  // namespace

void dlgtrace_write_text(const char* text) {
  std::vector<std::string>& t = trace_texts();
  // Room is made before adding, so the list does not exceed the limit: with a limit of 100 and 100
  // lines held, 100 - 100 + 1 = 1 oldest line goes and the new one makes 100 again.
  if (t.size() >= kTraceLinesKept)
    t.erase(t.begin(), t.begin() + static_cast<long>(t.size() - kTraceLinesKept + 1));
  t.push_back(text ? text : "");
}
const std::vector<std::string>& dlgtrace_texts() {
  return trace_texts();
}
void dlgtrace_texts_clear() {
  trace_texts().clear();
}
namespace {
std::vector<std::string> g_dbg_log;
std::vector<int> g_later_log;
}  // namespace
namespace {
int g_panel_refreshes = 0;
}  // namespace
void dlgtrace_write(const char* line) {
  if (g_dbg_log.size() >= kTraceLinesKept)
    g_dbg_log.erase(g_dbg_log.begin(),
                    g_dbg_log.begin() + static_cast<long>(g_dbg_log.size() - kTraceLinesKept + 1));
  g_dbg_log.emplace_back(line ? line : "");
}
void dlgtrace_write_separator() {
  char line[16];
  // If the string cannot be loaded, a fixed line of dashes is used, which fits the 16 byte buffer.
  if (!str_load_resource(line, sizeof line, 7473, 0)) std::strcpy(line, "------");
  dlgtrace_write(line);
}
void dlgtrace_clear_current() {
  // The stored lines are kept; this adds to the same count as the two refresh calls, so the count
  // does not tell the three apart.
  ++g_panel_refreshes;
}
void dlgtrace_refresh() {
  ++g_panel_refreshes;
}
void dlgtrace_refresh_all() {
  ++g_panel_refreshes;
}
const std::vector<std::string>& dlgtrace_lines() {
  return g_dbg_log;
}
void dlgtrace_lines_clear() {
  g_dbg_log.clear();
}
int dlgtrace_refresh_count() {
  return g_panel_refreshes;
}
int cmd_later_command(int command) {
  struct Range {
    int first, last;
  };
  static constexpr Range kLater[] = {{117, 118}, {134, 135}, {137, 137}, {148, 153}, {267, 267},
                                     {270, 270}, {487, 487}, {489, 489}, {567, 568}, {583, 583},
                                     {748, 748}, {750, 751}, {753, 754}};
  for (const Range& r : kLater) {
    // Both ends of a range belong to it. Command 149 falls in 148 to 153, is logged and gives 1;
    // 136 lies between two ranges and gives -1.
    if (command >= r.first && command <= r.last) {
      g_later_log.push_back(command);
      return 1;
    }
  }
  return -1;
}
const std::vector<int>& cmd_later_log() {
  return g_later_log;
}

int wiz_author_waiting() {
  return 0;
}

namespace {
int g_help_trace = 0;
}  // namespace
void hh_set_help_trace(int trace, int open) {
  // Bit 0 is set when trace is on, but bit 1 is set when open is zero: trace 1 with open 0 gives
  // 3, and trace 0 with open 1 gives 0.
  g_help_trace = (trace ? 1 : 0) | (open ? 0 : 2);
}
int hh_help_trace() {
  return g_help_trace;
}

void map_draw_display_miniature(win::HDC, uint32_t, const win::RECT*) {}
