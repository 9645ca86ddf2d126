// Fuzz target: the write server's base64 decoder and chunk range records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "streaming/strmwr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  std::string out = strm::strm_base64_decode(text, size);
  if (out.size() > size * 3 / 4 + 2) __builtin_trap();
  strm::ChunkRanges r;
  if (r.decode(std::string(text, size))) {
    r.add(0, 1);
    if (r.covered() > r.total + 1) __builtin_trap();
  }
  return 0;
}
