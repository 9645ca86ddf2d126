// The trigger store's saved list and stored trigger data from arbitrary
// bytes. The first 14 bytes are the store's state block, the rest the
// list's record in a records file of its own: the restore either refuses
// (5001) and keeps the run's list, or takes a list that saves and restores
// again to the same records. The same bytes as stored trigger data: the
// byte-order conversion is its own inverse on data that is whole, and the
// store's walk of its references neither reads past it nor changes it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/extrig.h"
#include "engine/xv.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/record.h"
#include "store/ref.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "trigger_fuzz: %s\n", what);
  __builtin_trap();
}

bool ready() {
  static const bool started = [] {
    mem_set_budget();
    str_init_text("E");
    ex_install_trigger_hooks();
    return rm_startup() == 1;
  }();
  if (started) ex_set_running_file(1);
  return started;
}

int send(uint32_t code, uint8_t* block) {
  EngineMessage m;
  m.code = code;
  m.state_length = TRIG_STATE_LENGTH;
  m.state = block;
  return ex_trigger_module(&m);
}

std::vector<uint8_t> saved_list(uint8_t* block) {
  if (send(EM_SAVE, block) != 0) fail("a taken list does not save");
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(le_get16(block + 4), &size);
  if (!h) fail("a saved list has no record");
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  std::vector<uint8_t> out(p, p + size);
  mem_free(h);
  return out;
}

void stored_data(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return;
  std::vector<uint8_t> bytes(data, data + size);
  const auto length = static_cast<uint16_t>(size);
  if (ex_swap_trigger_data(bytes.data(), length, 1) == 0) {
    if (ex_swap_trigger_data(bytes.data(), length, 0) != 0) fail("swapped data refused back");
    if (bytes != std::vector<uint8_t>(data, data + size)) fail("two swaps change the data");
  }
  bool changed = false;
  ref_hooks().list_refs(
      bytes.data(), length, [](RefListItem*, void*) { return true; }, nullptr, &changed);
  if (changed || bytes != std::vector<uint8_t>(data, data + size))
    fail("a walk that moves nothing changed the data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready()) fail("start-up");
  stored_data(data, size);
  if (size < 14) return 0;
  if (exrec_open(nullptr) != 0) fail("no records file");
  uint8_t block[TRIG_STATE_LENGTH] = {};
  if (send(EM_INIT, block) != 0) fail("init");
  const uint16_t record = le_get16(block + 4);
  uint8_t state[TRIG_STATE_LENGTH];
  for (int i = 0; i < TRIG_STATE_LENGTH; ++i) state[i] = data[i];
  le_put16(state + 4, record);
  if (exrec_put_bytes(record, data + 14, static_cast<uint32_t>(size - 14)) != 0) fail("record");
  const int r = send(EM_RESTORE, state);
  if (r == EX_ERR_STATE_LENGTH) {
    if (ex_trigger_used() != TRIG_HEAD || ex_trigger_count() != 0) fail("a refused list was half taken");
  } else if (r == 0) {
    const int count = ex_trigger_count();
    const std::vector<uint8_t> first = saved_list(state);
    if (send(EM_RESTORE, state) != 0) fail("a saved list is refused");
    if (ex_trigger_count() != count || saved_list(state) != first)
      fail("a list changes across save and restore");
  } else if (r != 8) {
    fail("an unexpected answer to a restore");
  }
  send(EM_RESET, block);
  exrec_close();
  return 0;
}
