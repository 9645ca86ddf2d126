// The resume file's check over arbitrary bytes: a block it accepts holds
// exactly its depth of entries, and every entry gives back both paths.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/jmpstk.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/tag.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "resume_fuzz: %s\n", what);
  __builtin_trap();
}

bool ready() {
  static const bool started = [] {
    mem_set_budget();
    str_init_text("E");
    return true;
  }();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready() || size > 65536) return 0;
  if (!jmp_stack_valid(data, static_cast<uint32_t>(size))) return 0;
  uint16_t depth = 0;
  tag_read(data, static_cast<uint32_t>(size), 1, &depth, sizeof depth);
  for (int k = 1; k <= depth; ++k) {
    win::HGLOBAL entry = tag_copy_out(data, static_cast<uint32_t>(size), static_cast<int16_t>(100 + k));
    if (!entry) fail("an accepted entry is missing");
    FilePath *target = nullptr, *folder = nullptr;
    const int r = jmp_get_path_pair(entry, &target, &folder);
    mem_free(entry);
    if (r == 5000) fail("an accepted entry lacks its paths");
    if (target) fsp_free(target);
    if (folder) fsp_free(folder);
  }
  return 0;
}
