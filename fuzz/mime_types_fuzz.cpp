// MIME tables from the host: the reader stays inside the bytes it is given,
// and every pair it gives is an extension (no blank, dot or separator) and
// a type with a "/" in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "win/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto pairs = win::test::parse_mime_types(reinterpret_cast<const char*>(data), size);
  for (const auto& [ext, type] : pairs) {
    if (ext.empty() || ext.find_first_of(" \t\r\n./\\") != std::string::npos) std::abort();
    if (type.find('/') == std::string::npos || type.find_first_of(" \t\r\n\"") != std::string::npos)
      std::abort();
  }
  return 0;
}
