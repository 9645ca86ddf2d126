// The tracking functions' one entry into the tracking provider.
#include "host/cmi.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/exresp.h"
#include "engine/exvalues.h"
#include "expr/evxvert.h"
#include "frame/message.h"
#include "host/cminames.h"
#include "host/script.h"
#include "shell/pending.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/title.h"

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

namespace {

constexpr int16_t kInteractionId = 1052, kObjectiveId = 1053, kWeight = 1054, kOtherType = 1055;
constexpr int kAddInteraction = 47;  // CMIAddInteraction

// The value of an icon's stored expression as text; the empty text when it
// has none.
bool expression_text(uint32_t icon, int16_t tag, std::string* out) {
  ExprValue v;
  ev_init_value(&v);
  if (!nd_get_len(icon, tag) || ex_eval_icon_expr(icon, tag, &v) != 0) {
    ev_free_value(&v);
    return false;
  }
  *out = ev_value_as_text(&v);
  ev_free_value(&v);
  return true;
}

std::string bounded(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace

std::string cmi_weight_text(const ExprValue* weight) {
  if (!weight) return "0";
  if (weight->kind == VK_INTEGER) return std::to_string(ev_integer(weight));
  ExprValue copy;
  ev_init_value(&copy);
  ev_copy_value(&copy, weight);
  ev_convert_value(&copy, VK_REAL);
  char text[64];
  std::snprintf(text, sizeof text, "%.1lf", ev_real(&copy));
  ev_free_value(&copy);
  return text;
}

void cmi_track_interaction(uint32_t interaction) {
  if (!interaction) return;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char date[16], clock[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  std::string id;
  if (!expression_text(interaction, kInteractionId, &id)) {
    char title[256] = {};
    nd_get_title(interaction, title, sizeof title);
    id = bounded(title, 99);
  }
  std::string objective;
  expression_text(interaction, kObjectiveId, &objective);
  const int kind = nd_get_attr(interaction, nd_attr_key(2, 9, 4, 0xF0));
  std::string type = kind == 0 ? "C" : kind == 1 ? "F" : "";
  if (kind == 2) expression_text(interaction, kOtherType, &type);
  std::string correct;
  bool matched_right = false, matched_wrong = false;
  int position = 0;
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
    ++position;
    const int status = nd_get_attr(r, RO_STATUS);
    if ((ex_icon_word(r) & RW_COUNT) != 0) {
      matched_right = matched_right || status == 1;
      matched_wrong = matched_wrong || status == 2;
    }
    if (status != 1 || (kind != 0 && kind != 1 && kind != 2)) continue;
    if (!correct.empty()) correct += ",";
    if (kind == 1) {
      char title[256] = {};
      nd_get_title(r, title, sizeof title);
      correct += title;
    } else {
      correct += std::to_string(position);
    }
  }
  correct = bounded(correct, 999);
  std::string response;
  ex_get_tracking_text(interaction, &response);
  std::string weight = "0";
  if (nd_get_len(interaction, kWeight)) {
    ExprValue v;
    ev_init_value(&v);
    if (ex_eval_icon_expr(interaction, kWeight, &v) == 0) weight = cmi_weight_text(&v);
    ev_free_value(&v);
  }
  const uint32_t seconds = ex_rec_elapsed(interaction) / 1000;
  char latency[32];
  std::snprintf(latency, sizeof latency, "%02ld:%02ld:%02ld", static_cast<long>(seconds / 3600 % 24),
                static_cast<long>(seconds / 60 % 60), static_cast<long>(seconds % 60));
  const std::string texts[10] = {date,   clock,   id,       objective,
                                 type,   correct, response, matched_right ? "C" : matched_wrong ? "W" : "N",
                                 weight, latency};
  ExprValue args[10];
  for (int k = 0; k < 10; ++k) {
    ev_init_value(&args[k]);
    ev_set_string(&args[k], texts[k].c_str());
  }
  ExprValue result;
  cmi_call(&result, 10, kAddInteraction, args);
  ev_free_value(&result);
  for (ExprValue& a : args) ev_free_value(&a);
}
