// Fuzz target: the scripting objects' block of a saved presentation state,
// restored over a component known by its table alone (no objects can be
// made, so only the reading of the block is exercised).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    static const char kTable[] = "morx Counter\nnew me\n";
    return script_add_table(kTable, sizeof kTable - 1, nullptr, VokIID{}, "");
  }();
  if (!ready) __builtin_trap();
  std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(block.get(), data, size);
  const int32_t r = script_restore_instances(block.get(), size);
  if (r != 0 && r != 5001) __builtin_trap();
  if (!script_instance_ids().empty()) __builtin_trap();
  return 0;
}
