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
  const std::vector<Seen> before = running_values();

  uint8_t block[EXVAR_STATE_LENGTH];
  std::memcpy(block, data, sizeof block);
  const int r = send(EM_RESTORE, block);
  if (r != 0) {
    // Refused before anything changed: the run's values stay.
    const bool missing = record_missing(le_get16(data)) || record_missing(le_get16(data + 10));
    if (r != 5000 && !(r == 8 && missing)) fail("a refusal with another answer");
    if (running_values() != before) fail("a refusal changed the values");
  } else {
    const std::vector<Seen> restored = running_values();
    uint8_t saved[EXVAR_STATE_LENGTH] = {};
    if (send(EM_SAVE, saved) != 0) fail("the restored values do not save");
    if (send(EM_RESTORE, saved) != 0) fail("the saved values do not restore");
    if (const std::vector<Seen> again = running_values(); again != restored) {
      show("restored", restored);
      show("saved and restored again", again);
      fail("the values changed on the way round");
    }
  }
  ex_forget_running_values();
  send(EM_FREE, block);
  exrec_close();
  if (list_live_count() != 0) fail("lists left alive");
  return 0;
}
