// The saved sprite records from arbitrary bytes: the first two bytes give
// the index record's length, then the index, then the data record. Every
// entry taken must lie inside the data, and the actor data reader must
// keep its range inside its block.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/exasset.h"
#include "frame/le.h"

namespace {
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "sprite_state_fuzz: %s\n", what);
  __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t want = le_get16(data);
  const size_t index_length = want < size - 2 ? want : size - 2;
  // Copies of their own, so that a read past either record is caught.
  const std::vector<uint8_t> index(data + 2, data + 2 + index_length);
  const std::vector<uint8_t> rest(data + 2 + index_length, data + size);
  for (const SpriteStateEntry& e :
       ex_sprite_state_entries(index.data(), uint32_t(index.size()), uint32_t(rest.size()))) {
    if (uint64_t(e.offset) + e.length > rest.size()) fail("an entry runs past the data record");
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < e.length; ++i) sink = sink ^ rest[e.offset + i];
  }
  uint32_t offset = 0, length = 0;
  if (ex_sprite_actor_data(rest.data(), uint32_t(rest.size()), &offset, &length) == 0 &&
      uint64_t(offset) + length > rest.size())
    fail("actor data runs past its block");
  return 0;
}
