// The expression field check.
#include "dialogs/dlgexpr.h"

#include <cstring>
#include <string>

#include "dialogs/pending.h"
#include "expr/ev_scan.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "host/pending.h"

namespace {

constexpr int kMessageCorrect = 1;
constexpr int kVariableNameMax = 40;
// Longer function names are cut to this length before they are looked up.
constexpr int kFunctionNameMax = 255;
constexpr int kTitleMax = 255;
// An author who creates the variable or loads the function each time but
// whose text still fails the same way is not asked for ever.
constexpr int kMaxRetries = 8;

// The byte offset of a character position of the text.
int byte_offset(const char* text, int characters) {
  // Without double-byte text a character is one byte and the position is already the offset.
  // Otherwise the walk stops at the NUL, so a position past the end gives the length of the text.
  if (!str_double_byte()) return characters;
  const char* p = text;
  for (int i = 0; i < characters && *p; ++i) p = str_next_char(p);
  return static_cast<int>(p - text);
}

void report(DlgSelectRange select, intptr_t value, int start, int end) {
  if (select) select(value, start, end);
}

int show_error(int error, const char* text, int position, int length) {
  // The words come in a global block that is locked to be read, then unlocked and freed here.
  // Without a block, or when the lock fails, the message is shown with an empty text.
  win::HGLOBAL message = expr_error_text(error, text, position, length);
  const char* words = message ? static_cast<const char*>(mem_lock(message)) : nullptr;
  show_message(kMessageCorrect, words ? words : "");
  if (message) {
    if (words) mem_unlock(message);
    mem_free(message);
  }
  return error;
}

}  // namespace

int dlg_check_expr_text(IconId context, const char* text, win::HGLOBAL* code, int* stopped, int statements,
                        int* start, int* end, DlgSelectRange select, intptr_t value) {
  // Cleared first, so that a caller finds a null handle after any of the failing returns.
  if (code) *code = win::HGLOBAL{};
  if (!text) text = "";
  const int length_bytes = static_cast<int>(std::strlen(text));
  // The loop has no bound of its own: a retry needs `attempt` below 8, so the ninth compile is the
  // last one, and its error is shown.
  for (int attempt = 0;; ++attempt) {
    win::HGLOBAL compiled{};
    int position = 0, length = 0;
    int error = ev_compile(context, text, &compiled, stopped, statements, '.', ',', 0, &position, &length);
    if (!error) {
      if (start) *start = 0;
      if (end) *end = 0;
      // The block passes to the caller who asked for it; otherwise it is freed here, as nobody
      // else holds it.
      if (code)
        *code = compiled;
      else if (compiled)
        mem_free(compiled);
      return 0;
    }
    if (start) *start = position;
    if (end) *end = position + length;
    report(select, value, position, position + length);
    // The compiler counts in characters while the name is read from bytes. An offset outside the
    // text is moved to the closing NUL, which then reads as an empty name.
    const int at = byte_offset(text, position);
    const char* name_at = at >= 0 && at <= length_bytes ? text + at : text + length_bytes;
    const bool may_retry = attempt < kMaxRetries;

    if (error == EXPR_UNDEFINED_VARIABLE && may_retry) {
      char name[kVariableNameMax + 1] = "";
      char title[kTitleMax + 1] = "";
      if (!ev_split_reference(name_at, name, sizeof name, title, sizeof title) || !name[0]) {
        // A reference that cannot be split, or has no name, becomes error 1 and goes on to the
        // message below.
        error = 1;
      } else {
        int lookup = 0;
        // A reference may carry an icon title besides the variable name. The title must resolve in
        // the context icon's file before a variable is created; a failure there replaces the
        // error. The number found is not used.
        if (title[0]) {
          uint16_t number = 0;
          lookup = ev_resolve_icon_title(nd_id_file(context), title, &number);
        }
        if (lookup) {
          error = lookup;
        } else {
          int created = 0;
          vars_new_variable(&created, context, name);
          if (created) {
            // The selection is emptied before the new attempt, which selects a range of its own if
            // it fails too.
            report(select, value, 0, 0);
            continue;
          }
          report(select, value, position, position + length);
          return EXPR_UNDEFINED_VARIABLE;
        }
      }
    } else if (error == EXPR_UNDEFINED_FUNCTION && may_retry) {
      // Held within 0 to 255, so the string constructor gets a usable count; an empty name becomes
      // error 1.
      int n = ev_name_length(name_at);
      if (n > kFunctionNameMax) n = kFunctionNameMax;
      const std::string name(name_at, static_cast<size_t>(n < 0 ? 0 : n));
      if (name.empty()) {
        error = 1;
      } else if (vndl_is_function(name.c_str())) {
        // A failed load here falls through to the message, whereas the branch below returns its
        // error without one.
        if (vndl_load_function(context, name.c_str())) continue;
      } else {
        if (funcs_load_function(context, name.c_str())) continue;
        report(select, value, position, position + length);
        return EXPR_UNDEFINED_FUNCTION;
      }
    }
    show_error(error, text, position, length);
    report(select, value, position, position + length);
    return error;
  }
}
