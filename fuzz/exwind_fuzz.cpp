// The presentation list resumed from arbitrary bytes, as a records file
// gives it back: the input is three parts, each {u32 length, bytes} (the
// last one cut to what is left): the stored display list, the object-state
// index and the object-state data. The manager's restore either refuses
// (5002 for a damaged or short record, 8 when memory runs out) or brings
// back a list whose objects walk soundly and go again without leaving a
// memory block behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "display/screen_w.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/record.h"
#include "win/kernel_testing.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "exwind_fuzz: %s\n", what);
  __builtin_trap();
}

bool ready() {
  static const bool started = [] {
    mem_set_budget();
    str_init_text("E");
    ex_install_hooks();
    return rm_startup() == 1;
  }();
  if (started) ex_set_running_file(1);
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18) || !ready()) return 0;
  if (exrec_open(nullptr) != 0) fail("no records file");
  const size_t blocks_before = win::test::live_block_count();
  size_t at = 0;
  uint16_t numbers[3] = {};
  for (int part = 0; part < 3; ++part) {
    numbers[part] = exrec_new_record();
    size_t length = 0;
    if (at + 4 <= size) {
      length = le_get32(data + at);
      at += 4;
      if (length > size - at) length = size - at;
    }
    exrec_put_bytes(numbers[part], data + at, static_cast<uint32_t>(length));
    at += length;
  }
  uint8_t state[24] = {};
  le_put16(state, 22);
  le_put16(state + 2, numbers[0]);
  le_put16(state + 4, numbers[1]);
  le_put16(state + 6, numbers[2]);
  le_put16(state + 8, exrec_new_record());
  EngineMessage m;
  m.code = EM_RESTORE;
  m.state = state;
  m.state_length = sizeof state;
  const int r = exwind_manager(&m);
  if (r != 0 && r != 5002 && r != 8) fail("a refusal with another answer");
  // Whatever came back walks soundly.
  int n = 0;
  ex_for_each_object(
      [](DisplayObject* o, EngineObjectTail* t, void* count) {
        if (!t || o->length < sizeof(DisplayObject) + sizeof(EngineObjectTail))
          fail("an engine object too short");
        ++*static_cast<int*>(count);
        return 1;
      },
      &n, nullptr, nullptr);
  if (n < 0) fail("unreachable");
  EngineMessage f;
  f.code = EM_FREE;
  exwind_manager(&f);
  exrec_close();
  if (win::test::live_block_count() > blocks_before) fail("memory blocks left behind");
  return 0;
}
