// Version resources of libraries from outside: VerQueryValueA walks the
// nodes of the block GetFileVersionInfoA makes without reading past it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/shell.h"
#include "win/user_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block = win::test::version_block(data, size);
  if (block.empty()) return 0;
  static const char* paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\FileVersion",
                                "\\StringFileInfo\\040904B0\\ProductName", "\\a\\b\\c\\d"};
  for (const char* p : paths) {
    void* value = nullptr;
    win::UINT len = 0;
    if (win::VerQueryValueA(block.data(), p, &value, &len) && len) {
      volatile uint8_t first = *static_cast<const uint8_t*>(value);
      volatile uint8_t last = static_cast<const uint8_t*>(value)[len - 1];
      (void)first;
      (void)last;
    }
  }
  return 0;
}
