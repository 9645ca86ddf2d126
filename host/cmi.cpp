// The tracking functions' one entry into the tracking provider.
#include "host/cmi.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/experm.h"
#include "engine/exresp.h"
#include "engine/exvalues.h"
#include "engine/pending_vars.h"
#include "expr/evxvert.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/clk.h"
#include "frame/message.h"
#include "frame/symdict.h"
#include "host/cminames.h"
#include "host/script.h"
#include "shell/pending.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "store/title.h"

namespace {

// cmi_function_name indexes kCmiNames straight by function number and checks only against
// CMI_FUNCTION_COUNT, so the build stops when the two counts differ.
static_assert(CMI_NAME_COUNT == CMI_FUNCTION_COUNT);
constexpr int kLogin = 54;

// While set, this takes every call ahead of the handler lookup, so neither message 274 nor the
// trace is reached.
CmiProviderFn g_test_provider = nullptr;
int g_trace = 0;
// Cleared when the user answers message 274 with its second button; it then stays off until
// cmi_reset_messages.
bool g_messages_on = true;

// A value as the trace shows it.
std::string shown(const ExprValue* v) {
  // An empty value shows as a bare 0. Only strings get quotes, so the integer 5 and the text "5"
  // stay distinguishable in the trace.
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
  // Function numbers start at 1; 0, negative numbers and those above the count give "" instead of
  // indexing outside the table.
  return function >= 1 && function <= CMI_FUNCTION_COUNT ? kCmiNames[function] : "";
}

std::string cmi_fallback_name(int function) {
  const std::string name = cmi_function_name(function);
  // The first three characters are replaced: CMIAddInteraction becomes ZPAddInteraction. The empty
  // name is returned first because substr(3) on it would throw.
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

// The path of every tracking call: the test provider if set, else the global handler of the
// function's name, else that of its fallback name, else the message. The result cell may come in
// uninitialised; it is set up before any early return, so the caller can free it whatever
// happened. A null out means the result is not wanted.
void cmi_call(ExprValue* out, int argc, int function, const ExprValue* args) {
  if (out) ev_init_value(out);
  if (argc < 0 || (argc > 0 && !args)) return;
  if (g_test_provider) {
    if (out) g_test_provider(out, argc, function, args);
    return;
  }
  std::string name = cmi_function_name(function);
  if (name.empty()) return;
  // A nonzero return means no such global handler. The fallback name is tried only then, and a
  // handler under the main name wins when both exist.
  if (script_find_global(name.c_str(), nullptr, nullptr) != 0) {
    name = cmi_fallback_name(function);
    if (script_find_global(name.c_str(), nullptr, nullptr) != 0) {
      // The switch is tested first, so once it is off a missing provider gives the empty result
      // without showing anything.
      if (g_messages_on && show_message(CMI_MESSAGE) == 2) g_messages_on = false;
      return;
    }
  }
  std::string line;
  // The text is made before the handler runs and written after it, so one trace line holds both
  // the arguments as passed and the result.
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
  // The result is handed over by plain assignment, so from here the caller owns it and must free
  // it; it is freed here only when there is no cell to take it.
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
  // The stored length is tested first, so an icon without the expression is not evaluated. On
  // failure *out is left as it was, which lets callers preset a default.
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
  // An integer weight of 3 gives "3", while a real 3 gives "3.0".
  if (weight->kind == VK_INTEGER) return std::to_string(ev_integer(weight));
  ExprValue copy;
  ev_init_value(&copy);
  // The conversion changes its value in place, so it works on a copy and the caller's weight keeps
  // its kind.
  ev_copy_value(&copy, weight);
  ev_convert_value(&copy, VK_REAL);
  char text[64];
  std::snprintf(text, sizeof text, "%.1lf", ev_real(&copy));
  ev_free_value(&copy);
  return text;
}

// Gathers ten texts about the interaction and its child responses and sends them as one
// CMIAddInteraction call. An icon of 0 is ignored.
void cmi_track_interaction(uint32_t interaction) {
  if (!interaction) return;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char date[32], clock[32];  // room for any int the compiler cannot rule out
  // Day, month, two-digit year. tm_mon counts from 0 and tm_year from 1900, so 5 March 2024 (month
  // 2, year 124) gives 05/03/24.
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  std::string id;
  // The title stands in only when the expression is missing or fails; one that evaluates to empty
  // text still counts as the id. The title is cut to 99 bytes, the expression's text is not.
  if (!expression_text(interaction, kInteractionId, &id)) {
    char title[256] = {};
    nd_get_title(interaction, title, sizeof title);
    id = bounded(title, 99);
  }
  std::string objective;
  expression_text(interaction, kObjectiveId, &objective);
  const int kind = nd_get_attr(interaction, nd_attr_key(2, 9, 4, 0xF0));
  // Kind 0 is sent as C and 1 as F; kind 2 takes its text from an expression and stays empty if
  // that fails, as does any other kind.
  std::string type = kind == 0 ? "C" : kind == 1 ? "F" : "";
  if (kind == 2) expression_text(interaction, kOtherType, &type);
  std::string correct;
  bool matched_right = false, matched_wrong = false;
  int position = 0;
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
    // Every child counts, whatever its status, so the numbers in the list below are places among
    // all the children.
    ++position;
    const int status = nd_get_attr(r, RO_STATUS);
    // A nonzero count in the icon's word marks a response as matched; its status, 1 or 2, then
    // decides between right and wrong.
    if ((ex_icon_word(r) & RW_COUNT) != 0) {
      matched_right = matched_right || status == 1;
      matched_wrong = matched_wrong || status == 2;
    }
    // Only children of status 1 are listed as correct. With kind 0 or 2 and statuses 1, 2, 1 the
    // text is "1,3"; with kind 1 it is the titles, joined by commas.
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
    // A weight whose evaluation fails is still reported, as "0".
    if (ex_eval_icon_expr(interaction, kWeight, &v) == 0) weight = cmi_weight_text(&v);
    ev_free_value(&v);
  }
  // Milliseconds to whole seconds, then to hh:mm:ss: 3725900 gives 3725 and 01:02:05. The hours
  // wrap at 24, so 25 hours show as 01:00:00.
  const uint32_t seconds = ex_rec_elapsed(interaction) / 1000;
  char latency[32];
  std::snprintf(latency, sizeof latency, "%02ld:%02ld:%02ld", static_cast<long>(seconds / 3600 % 24),
                static_cast<long>(seconds / 60 % 60), static_cast<long>(seconds % 60));
  // The provider gets these by position, so their order is part of the call. A right match
  // outweighs a wrong one when both occurred.
  const std::string texts[10] = {date,   clock,   id,       objective,
                                 type,   correct, response, matched_right ? "C" : matched_wrong ? "W" : "N",
                                 weight, latency};
  ExprValue args[10];
  for (int k = 0; k < 10; ++k) {
    ev_init_value(&args[k]);
    ev_set_string(&args[k], texts[k].c_str());
  }
  ExprValue result;
  // cmi_call works on copies and initialises the result, so this function frees both the result
  // and its ten arguments.
  cmi_call(&result, 10, kAddInteraction, args);
  ev_free_value(&result);
  for (ExprValue& a : args) ev_free_value(&a);
}

// ---- The wrappers, the cached lists and the end of a run ----

namespace {

// These numbers are indexes into kCmiNames: renumbering the table without them would call other
// handlers.
constexpr int kGetUserId = 1, kGetUserName = 2, kGetStatus = 4, kGetScore = 5, kGetAttempt = 6, kGetData = 7,
              kGetConfig = 8, kGetPath = 9, kGetTime = 10, kIsCompleted = 11, kIsStarted = 12, kSetScore = 15,
              kSetTime = 17, kIsPassed = 21, kIsFailed = 22, kGetCourseId = 23, kGetObjCount = 24,
              kGetObjId = 25, kGetObjScore = 26, kGetObjStatus = 27, kIsObjCompleted = 28, kIsObjStarted = 29,
              kIsObjPassed = 30, kIsObjFailed = 31, kGetAttemptScore = 32, kGetAttemptStatus = 33,
              kIsAttemptCompleted = 34, kIsAttemptStarted = 35, kIsAttemptPassed = 36, kIsAttemptFailed = 37,
              kGetMasteryScore = 38, kSetLoggedOut = 44;

// The piece's tracking options at the end of a run.
constexpr uint32_t kReportScore = 0x20A0001, kReportTime = 0x20B0780, kReportLogout = 0x20B0520;

void call_with(ExprValue* out, int function, int32_t index) {
  ExprValue arg;
  ev_set_integer(index, &arg);
  cmi_call(out, index > 0 ? 1 : 0, function, &arg);
}

// One attempt or objective as the provider described it. The id is filled for objectives only.
struct Record {
  std::string id, status;
  int32_t score = 0;
  int completed = 0, failed = 0, passed = 0, started = 0;
};
// The flags are separate from the vectors because an empty list is a valid answer: without them a
// provider reporting no attempts would be asked again on each read.
struct Cache {
  bool attempts_read = false, objectives_read = false;
  std::vector<Record> attempts, objectives;
};
// Made on first use and never deleted, so no destructor runs at exit; cmi_end_run empties the
// contents.
Cache& cache() {
  static auto* c = new Cache;
  return *c;
}

// At most 199 characters of a status text.
constexpr size_t kStatusSize = 200;

void put_prop(const ExprValue* list, const char* name, const ExprValue* value) {
  ExprValue k;
  ev_set_symbol(static_cast<int32_t>(symdict_intern(name, 0)), &k);
  list_prop_append(list, &k, value);
}
void put_int(const ExprValue* list, const char* name, int32_t n) {
  ExprValue v;
  ev_set_integer(n, &v);
  put_prop(list, name, &v);
}
void put_text(const ExprValue* list, const char* name, const std::string& text) {
  ExprValue v;
  ev_init_value(&v);
  ev_set_string(&v, text.c_str());
  put_prop(list, name, &v);
  ev_free_value(&v);
}

// Builds a new list on each call, so scripts that change theirs leave the cached records alone. If
// an item cannot be made, the list ends with the records added so far.
void make_list(const std::vector<Record>& records, bool objectives, ExprValue* out) {
  ev_init_value(out);
  if (!list_new_object(VK_LIST, 0, out)) return;
  for (const Record& r : records) {
    ExprValue item;
    ev_init_value(&item);
    if (!list_new_object(VK_PROPLIST, 0, &item)) break;
    if (objectives) put_text(&item, "ID", r.id);
    put_int(&item, "Score", r.score);
    put_text(&item, "Status", r.status);
    put_int(&item, "Completed", r.completed);
    put_int(&item, "Failed", r.failed);
    put_int(&item, "Passed", r.passed);
    put_int(&item, "Started", r.started);
    list_append(out, &item);
    ev_free_value(&item);
  }
}

}  // namespace

int32_t cmi_get_int(int function, int32_t index) {
  ExprValue v;
  call_with(&v, function, index);
  ev_convert_value(&v, VK_INTEGER);
  // The kind is checked again because the conversion may not yield an integer; such a result reads
  // as 0.
  const int32_t n = v.kind == VK_INTEGER ? ev_integer(&v) : 0;
  ev_free_value(&v);
  return n;
}

int cmi_get_bool(int function, int32_t index) {
  return cmi_get_int(function, index) != 0 ? 1 : 0;
}

std::string cmi_get_text(int function, int32_t index, size_t size) {
  ExprValue v;
  call_with(&v, function, index);
  std::string text = ev_is_empty(&v) ? std::string() : ev_value_as_text(&v);
  ev_free_value(&v);
  // The size counts the terminating null: 200 keeps at most 199 bytes. A size of 0 means no limit.
  if (size && text.size() >= size) text.resize(size - 1);
  return text;
}

void cmi_attempts(ExprValue* out) {
  Cache& c = cache();
  if (!c.attempts_read) {
    // Set before the provider is asked, so a handler that reads the list while it is being filled
    // gets the records so far instead of starting the reading again.
    c.attempts_read = true;
    const int32_t n = cmi_get_int(kGetAttempt);
    // Attempts are numbered from 1. A count of 0 or less gives an empty list, and the cap bounds
    // the work, at six provider calls each, whatever count is returned.
    for (int32_t i = 1; i <= n && i <= 10000; ++i) {
      Record r;
      r.score = cmi_get_int(kGetAttemptScore, i);
      r.status = cmi_get_text(kGetAttemptStatus, i, kStatusSize);
      r.completed = cmi_get_bool(kIsAttemptCompleted, i);
      r.failed = cmi_get_bool(kIsAttemptFailed, i);
      r.passed = cmi_get_bool(kIsAttemptPassed, i);
      r.started = cmi_get_bool(kIsAttemptStarted, i);
      c.attempts.push_back(std::move(r));
    }
  }
  make_list(c.attempts, false, out);
}

void cmi_objectives(ExprValue* out) {
  Cache& c = cache();
  if (!c.objectives_read) {
    c.objectives_read = true;
    const int32_t n = cmi_get_int(kGetObjCount);
    for (int32_t i = 1; i <= n && i <= 10000; ++i) {
      Record r;
      r.id = cmi_get_text(kGetObjId, i);
      r.score = cmi_get_int(kGetObjScore, i);
      // Objective ids and statuses use the default limit of 4096, not the shorter one for attempt
      // statuses.
      r.status = cmi_get_text(kGetObjStatus, i);
      r.completed = cmi_get_bool(kIsObjCompleted, i);
      r.failed = cmi_get_bool(kIsObjFailed, i);
      r.passed = cmi_get_bool(kIsObjPassed, i);
      r.started = cmi_get_bool(kIsObjStarted, i);
      c.objectives.push_back(std::move(r));
    }
  }
  make_list(c.objectives, true, out);
}

// False leaves out untouched. The two lists come from the cache; the other variables ask the
// provider anew on each read.
bool cmi_read_variable(int number, ExprValue* out) {
  struct Read {
    int number, function;
    char kind;  // 'i' integer, 'b' truth value, 't' text
  };
  // Maps a variable's number to its function and the way its result is read: 8424 calls kGetScore
  // and gives an integer. Numbers not in the table, such as 8418, are not answered here.
  static constexpr Read kReads[] = {
      {8412, kGetAttempt, 'i'},      {8413, kIsCompleted, 'b'}, {8414, kGetConfig, 't'},
      {8415, kGetCourseId, 't'},     {8416, kGetData, 't'},     {8417, kIsFailed, 'b'},
      {8419, kGetMasteryScore, 'i'}, {8420, kGetObjCount, 'i'}, {8421, kIsPassed, 'b'},
      {8422, kGetPath, 't'},         {8424, kGetScore, 'i'},    {8425, kIsStarted, 'b'},
      {8426, kGetStatus, 't'},       {8427, kGetTime, 'i'},     {8429, kGetUserId, 't'},
      {8430, kGetUserName, 't'},
  };
  constexpr int kAttempts = 8431, kObjectives = 8432;
  if (number == kAttempts || number == kObjectives) {
    if (number == kAttempts)
      cmi_attempts(out);
    else
      cmi_objectives(out);
    return true;
  }
  for (const Read& r : kReads) {
    if (r.number != number) continue;
    if (r.kind == 't') {
      ev_set_string(out, cmi_get_text(r.function).c_str());
    } else {
      ev_set_integer(r.kind == 'i' ? cmi_get_int(r.function) : cmi_get_bool(r.function), out);
    }
    return true;
  }
  return false;
}

// Each report is sent only if its option is set on the root, and the logout goes after the score
// and time. Without a valid root nothing is reported, but the cache is still emptied.
void cmi_end_run(uint32_t root) {
  if (root && nd_is_valid_icon(root)) {
    if (nd_get_attr(root, kReportScore)) {
      ExprValue total;
      ev_init_value(&total);
      ex_judgement_counter_get(SV_TOTAL_SCORE, &total);
      ev_convert_value(&total, VK_REAL);
      const double score = total.kind == VK_REAL ? ev_real(&total) : 0.0;
      ev_free_value(&total);
      ExprValue arg, out;
      // Cut toward zero, within the integer's range.
      ev_set_integer(score >= 2147483647.0    ? 2147483647
                     : score <= -2147483648.0 ? INT32_MIN
                                              : static_cast<int32_t>(score),
                     &arg);
      cmi_call(&out, 1, kSetScore, &arg);
      ev_free_value(&out);
    }
    if (nd_get_attr(root, kReportTime)) {
      ExprValue arg, out;
      ev_set_integer(static_cast<int32_t>((clk_get_millis() - ex_session_start_ms()) / 1000), &arg);
      cmi_call(&out, 1, kSetTime, &arg);
      ev_free_value(&out);
    }
    if (nd_get_attr(root, kReportLogout)) {
      ExprValue out;
      cmi_call(&out, 0, kSetLoggedOut, nullptr);
      ev_free_value(&out);
    }
  }
  Cache& c = cache();
  // Resets flags and records together, so the next run asks the provider again. It comes after the
  // reports, so lists read by their handlers are dropped too.
  c = Cache{};
}
