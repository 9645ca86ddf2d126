// The DLL_HEADER readers over arbitrary resource bytes: the alias list and
// a function's four strings, then the signature built from them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/ucdheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A private copy of exactly the input's size, so a read past it is seen.
  std::vector<uint8_t> copy(data, data + size);
  std::string exported;
  ucd_header_alias(copy.data(), copy.size(), "Name", &exported);
  if (exported.size() > UCD_NAME_MAX) __builtin_trap();
  UcdHeaderFunction f;
  if (ucd_header_function(copy.data(), copy.size(), &f)) {
    const std::string s = ucd_header_signature(f);
    if (!s.empty() && !ucd_signature_callable(s.c_str())) __builtin_trap();
  }
  return 0;
}
