// The saved menu list of the running piece's menus over arbitrary bytes:
// a list is taken whole or not at all, never read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/exmenu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // A copy of exactly the bytes given, so that a read past them is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  const std::vector<uint16_t> numbers =
      exmenu_saved_numbers(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (!numbers.empty() && size != 2 + 2 * numbers.size()) {
    std::fprintf(stderr, "menulist_fuzz: a list taken whose count disagrees with its bytes\n");
    __builtin_trap();
  }
  return 0;
}
