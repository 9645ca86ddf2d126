// The wizard launcher's and the target messaging's stand-ins.
#include "shell/pending_wizard.h"

#include <string>

#include "expr/evexpr.h"
#include "expr/sftarget.h"
#include "win/kernel.h"

namespace {
WizardLaunch g_last;
WizTargetEndpoint g_endpoint = nullptr;
int g_link_flag = 0;
}  // namespace

void wiz_set_link_flag(int on) {
  g_link_flag = on ? 1 : 0;
}

int wiz_link_flag() {
  return g_link_flag;
}

// Each call begins a new target run through tgt_begin_run and replaces what wiz_last_launch
// returns. Window 100 and icon 7 give "-TARGETWINDOW 100 -TARGETICON 7".
WizardLaunch wiz_prepare_launch(uint32_t icon, uint32_t target_window) {
  WizardLaunch l;
  l.icon = icon;
  l.command_line = "-TARGETWINDOW " + std::to_string(target_window) + " -TARGETICON " + std::to_string(icon);
  l.environment = std::string(WIZ_SECRET_VARIABLE) + "=" + tgt_begin_run();
  g_last = l;
  return l;
}

const WizardLaunch& wiz_last_launch() {
  return g_last;
}

void wiz_set_target_endpoint(WizTargetEndpoint endpoint) {
  g_endpoint = endpoint;
}

int wiz_call_target(int number, int argc, ExprValue* args, ExprValue results[3]) {
  // Done before the endpoint check, so the caller may free all three values even after
  // EXPR_INTERNAL.
  for (int i = 0; i < 3; ++i) ev_init_value(&results[i]);
  char secret[80] = {};
  const win::DWORD n = win::GetEnvironmentVariableA(WIZ_SECRET_VARIABLE, secret, sizeof secret);
  // When the value does not fit, the call returns the size it needs and the buffer's content is
  // undefined.
  if (n >= sizeof secret) secret[0] = '\0';
  if (!g_endpoint) return EXPR_INTERNAL;
  return g_endpoint(secret, number, argc, args, results);
}
