// Helpers of the target-function tests: the statuses that the functions
// report, and a wizard instance whose target calls reach this process's
// runner (standing in for the author's instance).
#pragma once

#include <string>

#include "engine/exvalues.h"
#include "expr/sftarget.h"
#include "expr/sysvar.h"
#include "expr_piece_util.h"
#include "fileops/open.h"
#include "shell/pending.h"
#include "shell/pending_wizard.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace expr_test {

inline std::string stored_text(int number) {
  ExprValue v;
  ev_init_value(&v);
  ex_get_variable(kContext, number, 0, &v);
  std::string s = ev_value_as_text(&v);
  ev_free_value(&v);
  return s;
}
inline int eval_status() {
  return std::stoi("0" + stored_text(SV_EVAL_STATUS));
}
inline std::string eval_message() {
  return stored_text(SV_EVAL_MESSAGE);
}

// The author's side in this process: the reply's values handed over.
inline int loopback(const char* secret, int number, int argc, ExprValue* args, ExprValue results[3]) {
  TargetReply reply;
  tgt_serve_call(secret, number, argc, args, &reply);
  for (int i = 0; i < 3; ++i) results[i] = reply.values[i];
  return reply.code;
}

struct TargetTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    cur_piece_set_file(1);
    ev_set_calc_context(1);  // the calls of calculation icons
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    wiz_set_target_endpoint(nullptr);
    win::SetEnvironmentVariableA(WIZ_SECRET_VARIABLE, nullptr);
    wizard_target_args("");
    tgt_end_run();
    cur_piece_set_file(0);
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
  // This process becomes a wizard started by the author for icon 9, with
  // the environment the launcher gave it.
  static void become_wizard() {
    const WizardLaunch l = wiz_prepare_launch(9, 0);
    const std::string entry = l.environment;
    const size_t eq = entry.find('=');
    win::SetEnvironmentVariableA(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str());
    wizard_target_args(l.command_line.c_str());
    wiz_set_target_endpoint(loopback);
  }
};

}  // namespace expr_test
