// The runner of target calls and the secret of the wizard run they belong
// to. Any local process can find the author's main window and send it a
// request, so a call counts only when it carries the secret that this
// instance handed the wizard it started (through the wizard's environment,
// which other users cannot read, unlike its command line).
#include "expr/sftarget.h"

#include <random>

#include "engine/exvalues.h"
#include "engine/pending_vars.h"
#include "expr/ev_sfunc.h"
#include "expr/evexpr.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"

namespace {

std::string g_secret;

// Equal texts, compared in a time that does not tell how much matched.
bool same_secret(const std::string& a, const char* b) {
  size_t n = 0;
  while (b[n]) ++n;
  unsigned diff = a.size() != n ? 1u : 0u;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned>(a[i] ^ (i < n ? b[i] : 0));
  return diff == 0;
}

// The readiness of the author's side: 0, or why a call cannot run now.
int target_state() {
  const int file = cur_piece_file();
  if (file <= 0 || !nd_file_is_open(file)) return EXPR_NO_TARGET_FILE;
  if (ex_engine_running()) return EXPR_TARGET_RUNNING;
  if (img_current_icon()) return EXPR_TARGET_TOOLBOX;
  return 0;
}

IconId root_of_current_file() {
  const int file = cur_piece_file();
  const IconFileEntry* e = nd_file_entry(file);
  const bool library = e && (e->flags & ND_FILE_LIBRARY);
  return nd_make_id(file, library ? 2 : 1);
}

int stored_integer(int number, bool* present) {
  ExprValue v;
  ev_init_value(&v);
  ex_read_stored_variable(0, number, &v);
  *present = !ev_is_empty(&v);
  ev_convert_value(&v, VK_INTEGER);
  const int32_t n = v.kind == VK_INTEGER ? ev_integer(&v) : 0;
  ev_free_value(&v);
  return n;
}

}  // namespace

std::string tgt_begin_run() {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::string s;
  for (int i = 0; i < 8; ++i) {
    uint32_t word = source();
    for (int k = 0; k < 4; ++k, word >>= 4) s += kDigits[word & 15];
  }
  g_secret = s;
  return s;
}

void tgt_end_run() {
  g_secret.clear();
}

bool tgt_run_active() {
  return !g_secret.empty();
}

void tgt_free_reply(TargetReply* reply) {
  for (ExprValue& v : reply->values) ev_free_value(&v);
  for (ExprValue& v : reply->values) ev_init_value(&v);
}

void tgt_serve_call(const char* secret, int number, int argc, ExprValue* args, TargetReply* reply) {
  reply->code = 0;
  for (ExprValue& v : reply->values) ev_init_value(&v);
  if (g_secret.empty() || !secret || !same_secret(g_secret, secret)) {
    reply->code = EXPR_NOT_ON_TARGET;
    return;
  }
  const SystemFunctionRecord* r = sysfunc_record(number);
  if (!r || !(r->flags & SF_TARGET)) {
    reply->code = r ? EXPR_NOT_ON_TARGET : EXPR_UNDEFINED_FUNCTION;
    return;
  }
  if (const int state = target_state()) {
    reply->code = state;
    return;
  }
  if (argc < sysfunc_min_args(number)) {
    reply->code = EXPR_NOT_ENOUGH_ARGUMENTS;
    return;
  }
  if (argc > sysfunc_max_args(number)) {
    reply->code = EXPR_TOO_MANY_ARGUMENTS;
    return;
  }
  const uint32_t flags = r->flags;
  // Statuses left over from earlier work must not pass for this call's.
  if (flags & SF_EVAL) {
    ex_drop_stored_variable(0, SV_EVAL_STATUS);
    ex_drop_stored_variable(0, SV_EVAL_MESSAGE);
  }
  if (flags & SF_IO) ex_drop_stored_variable(0, SV_IO_STATUS);
  sysfunc_dispatch(root_of_current_file(), number, argc, args, &reply->values[0]);
  if (flags & SF_EVAL) {
    bool present = false;
    const int status = stored_integer(SV_EVAL_STATUS, &present);
    reply->code = present ? status : EXPR_INTERNAL;
    ex_read_stored_variable(0, SV_EVAL_MESSAGE, &reply->values[1]);
  }
  if (flags & SF_IO) {
    bool present = false;
    stored_integer(SV_IO_STATUS, &present);
    ex_read_stored_variable(0, SV_IO_STATUS, &reply->values[2]);
    if (!present && reply->code == 0) reply->code = EXPR_INTERNAL;
  }
}
