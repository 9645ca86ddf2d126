// The tracking functions' one entry into the tracking provider.
#include "host/cmi.h"

#include <cstring>
#include <vector>

#include "expr/evxvert.h"
#include "frame/message.h"
#include "host/cminames.h"
#include "host/script.h"
#include "shell/pending.h"

namespace {

static_assert(CMI_NAME_COUNT == CMI_FUNCTION_COUNT);
constexpr int kLogin = 54;

CmiProviderFn g_test_provider = nullptr;
int g_trace = 0;
bool g_messages_on = true;

// A value as the trace shows it.
std::string shown(const ExprValue* v) {
  if (ev_is_empty(v)) return "0";
  const std::string text = ev_value_as_text(v);
  if (v->kind != VK_STRING) return text;
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

}  // namespace

const char* cmi_function_name(int function) {
  return function >= 1 && function <= CMI_FUNCTION_COUNT ? kCmiNames[function] : "";
}

std::string cmi_fallback_name(int function) {
  const std::string name = cmi_function_name(function);
  return name.empty() ? name : "ZP" + name.substr(3);
}

std::string cmi_trace_text(int function, int argc, const ExprValue* args) {
  std::string line = std::string(cmi_function_name(function)) + "(";
  for (int i = 0; i < argc; ++i) {
    if (i) line += ", ";
    // A login's password (and anything after the user id) never reaches
    // the trace.
    line += function == kLogin && i > 0 ? "***" : shown(&args[i]);
  }
  return line + ")";
}

void cmi_call(ExprValue* out, int argc, int function, const ExprValue* args) {
  if (out) ev_init_value(out);
  if (argc < 0 || (argc > 0 && !args)) return;
  if (g_test_provider) {
    if (out) g_test_provider(out, argc, function, args);
    return;
  }
  std::string name = cmi_function_name(function);
  if (name.empty()) return;
  if (script_find_global(name.c_str(), nullptr, nullptr) != 0) {
    name = cmi_fallback_name(function);
    if (script_find_global(name.c_str(), nullptr, nullptr) != 0) {
      if (g_messages_on && show_message(CMI_MESSAGE) == 2) g_messages_on = false;
      return;
    }
  }
  std::string line;
  if (g_trace) line = cmi_trace_text(function, argc, args);
  // The handler gets copies: the caller's values stay its own.
  std::vector<ExprValue> copies(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    ev_init_value(&copies[size_t(i)]);
    ev_copy_value(&copies[size_t(i)], &args[i]);
  }
  ExprValue result;
  ev_init_value(&result);
  script_call(&result, argc, SCRIPT_CALL_GLOBAL, nullptr, name.c_str(), 0, copies.data());
  for (ExprValue& v : copies) ev_free_value(&v);
  if (g_trace) dlgtrace_write((line + ", returned " + shown(&result)).c_str());
  if (out)
    *out = result;
  else
    ev_free_value(&result);
}

void cmi_set_call_trace(int on) {
  g_trace = on ? 1 : 0;
}
int cmi_call_trace() {
  return g_trace;
}
void cmi_set_test_provider(CmiProviderFn provider) {
  g_test_provider = provider;
}
void cmi_reset_messages() {
  g_messages_on = true;
}
