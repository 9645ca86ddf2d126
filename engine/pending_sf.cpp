// Placeholders of the engine services the system functions call (see
// docs/placeholders.md).
#include "engine/pending_sf.h"

#include <cstdio>

namespace {

std::vector<std::string> g_calls;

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

void ex_show_task_bar(int on) {
  note("task-bar", on, 0, 1);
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
