// Stand-ins of the wizard launcher and of the messaging between a wizard's
// instance and the author's. See docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>

#include "expr/evxvert.h"

// The environment variable through which a wizard gets its run's secret.
// A command line is readable by every local user; the environment is not.
constexpr const char* WIZ_SECRET_VARIABLE = "Q5_WIZARD_SECRET";

// What the launcher would start a wizard with for a guide-object icon.
struct WizardLaunch {
  uint32_t icon = 0;
  std::string command_line;  // the switches of the target window and icon
  std::string environment;   // the entries added to the wizard's environment
};
// Prepares a wizard run for the icon: a new secret for the target calls of
// that run, and the wizard's command line and environment. Nothing is
// started yet.
WizardLaunch wiz_prepare_launch(uint32_t icon, uint32_t target_window);
const WizardLaunch& wiz_last_launch();

// The author's instance as the wizard side reaches it. The messaging
// between instances is not built: a request reaches only the endpoint
// installed in this process (tests install the author's runner), else the
// send fails (18).
using WizTargetEndpoint = int (*)(const char* secret, int number, int argc, ExprValue* args,
                                  ExprValue results[3]);
void wiz_set_target_endpoint(WizTargetEndpoint endpoint);
// The wizard side of a call: sends it with the secret of this process's
// environment; the result code, and the three result values (filled by the
// answer, the caller's to free).
int wiz_call_target(int number, int argc, ExprValue* args, ExprValue results[3]);

// The wizard link flag: an instance linked to a wizard pauses its running
// piece when the piece shows its presentation window. The messaging that
// sets it is not built: it stays 0 unless set here (tests).
void wiz_set_link_flag(int on);
int wiz_link_flag();
