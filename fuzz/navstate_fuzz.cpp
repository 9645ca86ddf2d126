// The saved states of navigation's action queue, of the cursor zones and
// areas, and of navigation, from arbitrary bytes. The first byte picks the
// module (0 queue, 1 cursors, 2 navigation); the next bytes are its state
// block and the rest the records it names. A restore either refuses (5001
// damaged, 8 missing) or gives a state that saves and restores again to
// the same records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/excurs.h"
#include "engine/exhylk.h"
#include "engine/exqueue.h"
#include "engine/exrec.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/record.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "navstate_fuzz: %s\n", what);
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
  win::HGLOBAL h = number ? exrec_read_copy(number, &size) : nullptr;
  if (!h) return {};
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  std::vector<uint8_t> out(p, p + size);
  mem_free(h);
  return out;
}

struct Target {
  EngineModuleHandler module;
  int length;
  int records[2];  // offsets of the record numbers in the block (-1: none)
};

void restore(const Target& t, const uint8_t* data, size_t size) {
  if (size < static_cast<size_t>(t.length)) return;
  if (exrec_open(nullptr) != 0) fail("no records file");
  std::vector<uint8_t> block(data, data + t.length);
  // Two arrays in one record are not a state the module ever saves.
  if (t.records[1] >= 0 && le_get16(block.data() + t.records[0]) == le_get16(block.data() + t.records[1])) {
    exrec_close();
    return;
  }
  const uint8_t* rest = data + t.length;
  const size_t left = size - static_cast<size_t>(t.length);
  // The rest is split between the records the block names.
  const size_t half = t.records[1] >= 0 ? left / 2 : left;
  for (int i = 0; i < 2; ++i) {
    if (t.records[i] < 0) continue;
    const uint16_t record = le_get16(block.data() + t.records[i]);
    if (!record) continue;
    const uint8_t* from = i == 0 ? rest : rest + half;
    const size_t n = i == 0 ? half : left - half;
    exrec_put_bytes(record, from, static_cast<uint32_t>(n));
  }
  EngineMessage m;
  m.code = EM_RESTORE;
  m.state = block.data();
  m.state_length = static_cast<int16_t>(t.length);
  const int r = t.module(&m);
  if (r == 0) {
    m.code = EM_SAVE;
    if (t.module(&m) != 0) fail("a restored state does not save");
    std::vector<uint8_t> first[2];
    for (int i = 0; i < 2; ++i)
      if (t.records[i] >= 0) first[i] = record_bytes(le_get16(block.data() + t.records[i]));
    m.code = EM_RESTORE;
    if (t.module(&m) != 0) fail("a saved state does not restore");
    m.code = EM_SAVE;
    t.module(&m);
    for (int i = 0; i < 2; ++i)
      if (t.records[i] >= 0 && record_bytes(le_get16(block.data() + t.records[i])) != first[i])
        fail("the state changed");
  } else if (r != 5001 && r != 8) {
    fail("a refusal with another answer");
  }
  m.code = EM_FREE;
  t.module(&m);
  exrec_close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16) || !ready()) return 0;
  static const Target targets[3] = {
      {ex_queue_module, NAV_STATE_LENGTH, {0, -1}},
      {ex_cursor_module, CZ_STATE_LENGTH, {2, 8}},
      {exhylk_manager, NAV_MODULE_STATE, {60, -1}},
  };
  restore(targets[data[0] % 3], data + 1, size - 1);
  return 0;
}
