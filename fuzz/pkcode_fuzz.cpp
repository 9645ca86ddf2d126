// Stored media expressions of arbitrary bytes, as the web packager's walk
// reads them from a packaged file's icons: a name is taken only from a
// block that holds one string, and it lies inside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "packager/pkscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  std::string name;
  if (!pk_code_string(data, static_cast<uint32_t>(size), &name)) {
    if (!name.empty()) __builtin_trap();
    return 0;
  }
  if (name.size() >= size) __builtin_trap();
  if (std::memchr(name.data(), 0, name.size())) __builtin_trap();
  return 0;
}
