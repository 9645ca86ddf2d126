// The judge store and the perpetual-response list restored from arbitrary
// bytes, as a records file gives them back on resume: the first byte picks
// the module (even: the judge store, odd: the perpetual list), the next four
// are its state block, the rest is the record it names. A restore either
// refuses (5001 damaged, 8 missing) or gives a state that saves to a record
// which restores again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/xv.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/record.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "judge_fuzz: %s\n", what);
  __builtin_trap();
}

bool ready() {
  static const bool started = [] {
    mem_set_budget();
    str_init_text("E");
    return rm_startup() == 1;
  }();
  if (started) ex_set_running_file(1);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1u << 17) || !ready()) return 0;
  if (exrec_open(nullptr) != 0) fail("no records file");
  const EngineModuleHandler module = data[0] % 2 ? ex_responses_module : ex_judge_module;
  const uint16_t record = le_get16(data + 3);
  if (record) exrec_put_bytes(record, data + 5, static_cast<uint32_t>(size - 5));
  uint8_t block[4];
  for (int k = 0; k < 4; ++k) block[k] = data[1 + k];
  EngineMessage m;
  m.code = EM_RESTORE;
  m.state = block;
  m.state_length = 4;
  const int r = module(&m);
  if (r == 0) {
    m.code = EM_SAVE;
    if (module(&m) != 0) fail("a restored state does not save");
    const std::vector<uint8_t> saved = record_bytes(le_get16(block + 2));
    m.code = EM_RESTORE;
    if (module(&m) != 0) fail("a saved state does not restore");
    m.code = EM_SAVE;
    module(&m);
    if (record_bytes(le_get16(block + 2)) != saved) fail("the state changed on the way round");
  } else if (r != 5001 && r != 8) {
    fail("a refusal with another answer");
  }
  m.code = EM_FREE;
  module(&m);
  exrec_close();
  return 0;
}
