// The author's side of target calls: the per-run secret that a wizard
// started by the author is handed, and the runner that carries out a
// wizard's call of a system function on the current file.
#pragma once

#include <string>

#include "expr/evxvert.h"

// A new secret for a wizard run the author starts; the one before stops
// working. 32 hexadecimal digits from the system's random source.
std::string tgt_begin_run();
// No wizard run any more: every call is refused.
void tgt_end_run();
bool tgt_run_active();

// What the author's instance answers a call: the error number (0 success,
// else an expression error number), and the three result values (the
// function's result, EvalMessage and IOStatus, each the empty string when
// the function's flags do not ask for it), which the caller frees.
struct TargetReply {
  int code = 0;
  ExprValue values[3];
};
// Runs system function `number` with the arguments on the current file, in
// the context of its root icon. A call without this run's secret is
// refused (47) before anything else is looked at.
void tgt_serve_call(const char* secret, int number, int argc, ExprValue* args, TargetReply* reply);
void tgt_free_reply(TargetReply* reply);
