// Saved variable states from arbitrary bytes, as a records file gives them
// back on resume: the first 32 bytes are the variables' state block, the
// rest the records it names, each {u16 number, u32 length, bytes} (the last
// one cut to what is left), put into a records file of their own. The
// restore either refuses (5000 for a damaged record, 8 for a missing one)
// and keeps the run's values, or brings back owned values that save and
// restore again to the same values; no list is left alive afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/exvalues.h"
#include "engine/exvar.h"
#include "engine/pending_vars.h"
#include "expr/list.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/node.h"
#include "store/record.h"

namespace {

constexpr int kSentinel = 77;  // a value of the run before the restore
constexpr int32_t kSentinelValue = 4242;
constexpr size_t kMaxRecords = 256;

// Names what went wrong before stopping, so a crash input explains itself.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "exvar_fuzz: %s\n", what);
  __builtin_trap();
}

bool ready() {
  static const bool started = [] {
    mem_set_budget();
    str_init_text("E");
    return rm_startup() == 1 && sd_init() == 0 && list_tables_init() == 1;
  }();
  if (started) ex_set_running_file(1);
  return started;
}

// One running value: owner, number, kind and what it reads as.
using Seen = std::tuple<uint32_t, int, int, std::string>;

std::string text_of(const ExprValue& v) {
  return ev_value_as_text(&v);
}

// Every running value, checked: what a restore leaves owns its text and
// refers to live lists and known names.
int collect(uint32_t owner, int number, const ExprValue* v, void* data) {
  auto* seen = static_cast<std::vector<Seen>*>(data);
  if (v->kind > VK_OBJECT) fail("a restored value of no kind a variable holds");
  std::string what;
  if (v->kind == VK_STRING) {
    const uint8_t form = ev_string_form(v);
    if (form != VS_INLINE && form != VS_BLOCK) fail("a restored text that is not its own");
    what = text_of(*v);
  } else if (ev_is_list_kind(v->kind)) {
    if (!list_object(v)) fail("a restored list that is not alive");
    what = text_of(*v);
  } else if (v->kind == VK_SYMBOL) {
    char name[256] = "";
    if (ev_integer(v) && symdict_name(static_cast<uint32_t>(ev_integer(v)), name, sizeof name) <= 0)
      fail("a restored symbol without a name");
    what = name;
  } else {
    what.assign(reinterpret_cast<const char*>(v->payload), sizeof v->payload);
  }
  seen->emplace_back(owner, number, v->kind, std::move(what));
  return 1;
}

std::vector<Seen> running_values() {
  std::vector<Seen> seen;
  ex_vars_for_each(collect, &seen);
  std::sort(seen.begin(), seen.end());
  return seen;
}

void show(const char* title, const std::vector<Seen>& seen) {
  std::fprintf(stderr, "%s:\n", title);
  for (const auto& [owner, number, kind, what] : seen)
    std::fprintf(stderr, "  %08x %d kind %d: %s\n", owner, number, kind, what.c_str());
}

int send(uint32_t code, uint8_t* block) {
  EngineMessage m;
  m.code = code;
  m.state_length = EXVAR_STATE_LENGTH;
  m.state = block;
  return ex_var_module(&m);
}

// What is kept beside the values, as text.
std::vector<std::string> extras() {
  const ExvExtras& x = ex_values_extras();
  std::vector<std::string> out;
  out.push_back("next " + std::to_string(x.next_runtime));
  for (const auto& [n, a] : x.adopted) {
    if (a.name.empty() || a.name.size() > EXV_RUNTIME_NAME_MAX || a.users < 1)
      fail("a restored name unsound");
    out.push_back("name " + std::to_string(n) + " " + std::to_string(a.users) + " " + a.name);
  }
  for (const auto& [icon, t] : x.entry_texts) out.push_back("entry " + std::to_string(icon) + " " + t);
  for (const auto& [icon, t] : x.tracking_texts) out.push_back("track " + std::to_string(icon) + " " + t);
  for (const auto* map : {&x.event_match, &x.preroll, &x.array}) {
    for (const auto& [key, v] : *map) {
      if (v.kind == VK_STRING && ev_string_form(&v) != VS_INLINE && ev_string_form(&v) != VS_BLOCK)
        fail("a restored per-icon text that is not its own");
      if (v.kind > VK_SYMBOL) fail("a restored per-icon value of a kind not kept");
      std::string what;
      if (v.kind == VK_STRING) {
        what = text_of(v);
      } else if (v.kind == VK_SYMBOL) {
        char name[256] = "";
        if (ev_integer(&v)) symdict_name(static_cast<uint32_t>(ev_integer(&v)), name, sizeof name);
        what = name;
      } else {
        what.assign(reinterpret_cast<const char*>(v.payload), sizeof v.payload);
      }
      out.push_back(std::to_string(key) + " " + std::to_string(v.kind) + " " + what);
    }
  }
  if (!x.array.empty() && (x.array.begin()->first < 1 || x.array.rbegin()->first > EXV_ARRAY_LAST + 1))
    fail("an array element outside the array");
  return out;
}

bool record_missing(uint16_t number) {
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(number, &size);
  if (h) mem_free(h);
  return !h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < EXVAR_STATE_LENGTH || size > (1u << 18) || !ready()) return 0;
  if (exrec_open(nullptr) != 0) fail("no records file");
  size_t at = EXVAR_STATE_LENGTH;
  for (size_t n = 0; n < kMaxRecords && at + 6 <= size; ++n) {
    const uint16_t number = le_get16(data + at);
    const size_t length = std::min<size_t>(le_get32(data + at + 2), size - at - 6);
    if (number) exrec_put_bytes(number, data + at + 6, static_cast<uint32_t>(length));
    at += 6 + length;
  }
  const uint32_t running = nd_make_id(ex_running_file(), 0);
  ExprValue sentinel;
  ev_set_integer(kSentinelValue, &sentinel);
  ex_put_restored_value(running, kSentinel, &sentinel);
  ExprValue stored;
  ex_array_set(kSentinel, &sentinel, &stored);
  ex_set_entry_text(nd_make_id(1, kSentinel), "before");
  const std::vector<Seen> before = running_values();
  const std::vector<std::string> extras_before = extras();

  uint8_t block[EXVAR_STATE_LENGTH];
  std::memcpy(block, data, sizeof block);
  const int r = send(EM_RESTORE, block);
  if (r != 0) {
    // Refused before anything changed: the run's values stay.
    bool missing = record_missing(le_get16(data)) || record_missing(le_get16(data + 10));
    for (int word = 14; word <= 24; word += 2) {
      const uint16_t n = le_get16(data + word);
      if (n && record_missing(n)) missing = true;
    }
    if (r != 5001 && !(r == 8 && missing)) fail("a refusal with another answer");
    if (running_values() != before) fail("a refusal changed the values");
    if (extras() != extras_before) fail("a refusal changed what is kept beside the values");
  } else {
    const std::vector<Seen> restored = running_values();
    const std::vector<std::string> restored_extras = extras();
    uint8_t saved[EXVAR_STATE_LENGTH] = {};
    if (send(EM_SAVE, saved) != 0) fail("the restored values do not save");
    if (send(EM_RESTORE, saved) != 0) fail("the saved values do not restore");
    if (const std::vector<Seen> again = running_values(); again != restored) {
      show("restored", restored);
      show("saved and restored again", again);
      fail("the values changed on the way round");
    }
    if (extras() != restored_extras) fail("what is kept beside the values changed on the way round");
  }
  ex_forget_running_values();
  ex_values_free();
  send(EM_FREE, block);
  exrec_close();
  if (list_live_count() != 0) fail("lists left alive");
  return 0;
}
