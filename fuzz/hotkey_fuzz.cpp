// Key texts, the hot-key sets and the page history's store from arbitrary
// bytes. The first byte picks the target: 0 parses the rest as a key text
// (plain and as a menu's shortcut: every code names a key or any key);
// 1 restores the hot-key sets and 2 the history, with the next bytes as
// the module's state block and the rest as the record it names first. A
// restore either refuses (5001 damaged, 8 missing) or gives a state that
// saves and restores again to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/exkey.h"
#include "engine/exrec.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/record.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "hotkey_fuzz: %s\n", what);
  __builtin_trap();
}

bool ready() {
  static const bool started = [] {
    mem_set_budget();
    str_init_text("E");
    return rm_startup() == 1;
  }();
  return started;
}

std::vector<uint8_t> record_bytes(uint16_t number) {
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(number, &size);
  if (!h) return {};
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  std::vector<uint8_t> out(p, p + size);
  mem_free(h);
  return out;
}

void parse(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int menu = 0; menu < 2; ++menu) {
    KeySet set = set_create();
    if (!set) return;
    ex_parse_key_text_into(text.c_str(), menu, set);
    for (int k = 1; k <= set_entry_count(set); ++k) {
      const auto code = static_cast<uint32_t>(set32_get(set, k));
      if (!code) fail("a key text gave the code 0");
      if (!ex_set_has_key(set, code)) fail("a parsed code is not in its set");
    }
    set_free(set);
  }
}

void restore(bool hot_keys, const uint8_t* data, size_t size) {
  const int length = hot_keys ? 14 : 24;
  if (size < static_cast<size_t>(length)) return;
  if (exrec_open(nullptr) != 0) fail("no records file");
  const EngineModuleHandler module = hot_keys ? ex_hotkey_module : ex_history_module;
  std::vector<uint8_t> block(data, data + length);
  const uint16_t record = le_get16(block.data() + (hot_keys ? 10 : 22));
  if (record) exrec_put_bytes(record, data + length, static_cast<uint32_t>(size - length));
  EngineMessage m;
  m.code = EM_RESTORE;
  m.state = block.data();
  m.state_length = static_cast<int16_t>(length);
  const int r = module(&m);
  if (r == 0) {
    m.code = EM_SAVE;
    if (module(&m) != 0) fail("a restored state does not save");
    const std::vector<uint8_t> first = record_bytes(le_get16(block.data() + (hot_keys ? 10 : 22)));
    m.code = EM_RESTORE;
    if (module(&m) != 0) fail("a saved state does not restore");
    m.code = EM_SAVE;
    module(&m);
    if (record_bytes(le_get16(block.data() + (hot_keys ? 10 : 22))) != first) fail("the state changed");
    if (!hot_keys && (ex_history_count() > EX_HISTORY_CAPACITY || ex_history_cursor() > EX_HISTORY_CAPACITY))
      fail("the history left its array");
  } else if (r != 5001 && r != 8) {
    fail("a refusal with another answer");
  }
  m.code = EM_FREE;
  module(&m);
  exrec_close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16) || !ready()) return 0;
  switch (data[0] % 3) {
    case 0:
      parse(data + 1, size - 1);
      break;
    case 1:
      restore(true, data + 1, size - 1);
      break;
    default:
      restore(false, data + 1, size - 1);
      break;
  }
  return 0;
}
