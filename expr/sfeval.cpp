// Eval, EvalAssign and CallTarget.
//
// Running the author's text is what Eval is for, so it may call any
// function; it never runs any of a text that does not compile. Eval raises
// the evaluator's no-assignment count for its run, so an EvalAssign nested
// inside it cannot assign either.
#include "expr/sfeval.h"

#include <string>

#include "engine/exvalues.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "expr/sfstatus.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "shell/pending_wizard.h"

namespace {

constexpr int kCallTargetText = 7754;
constexpr int kWizardQuitMessage = 259;
constexpr int kQuit = 31043;

std::string text_arg(int argc, ExprValue* args, int i) {
  return i < argc && args[i].kind == VK_STRING ? sf_value_text(&args[i]) : std::string();
}

ExprValue* eval_text(ExprValue* cell, int argc, ExprValue* args, int allow_assignments) {
  ev_init_value(cell);
  const std::string source = text_arg(argc, args, 0);
  // The marks: the decimal point from the second argument, the separator
  // from the third; a decimal comma without a separator given takes ";".
  char decimal = 0, separator = 0;
  if (argc >= 2) decimal = text_arg(argc, args, 1).c_str()[0];
  if (argc >= 3) separator = text_arg(argc, args, 2).c_str()[0];
  if (decimal == ',' && argc < 3) separator = ';';
  const uint32_t context = sysfunc_current_context();
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  const int before = ev_set_calc_context(0);
  const int compiled =
      ev_compile(context, source.c_str(), &code, nullptr, 0, decimal, separator, 0, &position, &length);
  ev_set_calc_context(before);
  if (compiled || !code) {
    if (code) mem_free(code);
    sf_set_eval_status(
        compiled ? compiled : EXPR_INTERNAL,
        expr_error_text(compiled ? compiled : EXPR_INTERNAL, source.c_str(), position, length));
    return cell;
  }
  int error = ev_eval_code(context, code, cell, allow_assignments);
  mem_free(code);
  if (error) {
    ev_free_value(cell);
    ev_init_value(cell);
    if (error < 0) error = EXPR_INTERNAL;
  }
  sf_set_eval_status(error, error ? expr_error_text(error, nullptr, 0, 0) : nullptr);
  return cell;
}

ExprValue* f_eval(ExprValue* cell, int argc, ExprValue* args) {
  return eval_text(cell, argc, args, 0);
}

ExprValue* f_evalassign(ExprValue* cell, int argc, ExprValue* args) {
  return eval_text(cell, argc, args, 1);
}

// The message of a call's error: the answered text when there is one, else
// the error's own text (with the function's name, or the call's place).
win::HGLOBAL call_message(int error, const std::string& name, const ExprValue* answered) {
  if (answered && answered->kind == VK_STRING && !ev_is_empty(answered)) {
    const std::string text = ev_value_as_text(answered);
    return str_new_handle(text.c_str());
  }
  if (!error) return nullptr;
  if (error == EXPR_INTERNAL) {
    char where[64] = {};
    str_load_resource(where, sizeof where, kCallTargetText, 0);
    return expr_error_text(error, where, 0, static_cast<int>(std::char_traits<char>::length(where)));
  }
  if (error == EXPR_UNDEFINED_FUNCTION || error == EXPR_NOT_ON_TARGET)
    return expr_error_text(error, name.c_str(), 0, static_cast<int>(name.size()));
  return expr_error_text(error, nullptr, 0, 0);
}

// The outcome of a call that never reached the target.
ExprValue* refuse(ExprValue* cell, int error, const std::string& name) {
  sf_set_eval_status(error, call_message(error, name, nullptr));
  return cell;
}

ExprValue* f_calltarget(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc < 1) return refuse(cell, EXPR_NOT_ENOUGH_ARGUMENTS, {});
  const std::string name = text_arg(argc, args, 0);
  int number = 0;
  if (sysfunc_resolve(name.c_str(), &number) != 0 || !number)
    return refuse(cell, EXPR_UNDEFINED_FUNCTION, name);
  if (!sysfunc_has_flag(number, SF_TARGET)) return refuse(cell, EXPR_NOT_ON_TARGET, name);
  const int count = argc - 1;
  if (count < sysfunc_min_args(number)) return refuse(cell, EXPR_NOT_ENOUGH_ARGUMENTS, name);
  if (count > sysfunc_max_args(number)) return refuse(cell, EXPR_TOO_MANY_ARGUMENTS, name);
  if (!wizard_mode()) return refuse(cell, EXPR_NO_TARGET_FILE, name);

  ExprValue results[3];
  for (ExprValue& v : results) ev_init_value(&v);
  const int error = wiz_call_target(number, count, args + 1, results);
  if (sysfunc_has_flag(number, SF_IO)) ex_store_value(0, SV_IO_STATUS, &results[2]);
  sf_set_eval_status(error, call_message(error, name, &results[1]));
  ev_free_value(&results[1]);
  ev_free_value(&results[2]);
  *cell = results[0];
  if (error >= EXPR_NO_TARGET_FILE && error <= EXPR_TARGET_TOOLBOX) {
    // The wizard cannot go on without its target: say why, then leave.
    show_message(kWizardQuitMessage, error - EXPR_NO_TARGET_FILE + 1);
    ExprValue option, ignored;
    ev_set_integer(0, &option);
    ev_init_value(&ignored);
    const uint32_t context = sysfunc_current_context();
    sysfunc_dispatch(context, kQuit, 1, &option, &ignored);
    ev_free_value(&ignored);
  }
  return cell;
}

}  // namespace

const SfBody kSfevalBodies[] = {
    {31054, sf_entry(f_eval)},
    {31068, sf_entry(f_evalassign)},
    {31243, sf_entry(f_calltarget)},
};
const int kSfevalBodyCount = static_cast<int>(sizeof kSfevalBodies / sizeof kSfevalBodies[0]);
