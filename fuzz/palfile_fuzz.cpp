// SetPalette's reader of RIFF palette files and bitmap colour tables from
// arbitrary bytes held in a buffer of exactly their size, so over-reads
// show; a palette read is checked against its own count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "expr/sfpal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<uint8_t> out;
  const int r = sfpal_read_palette(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &out);
  if (r == 0) {
    if (out.size() < 8) std::abort();
    const size_t n = static_cast<size_t>(out[2] | out[3] << 8);
    if (n == 0 || n > 256 || out.size() != 4 + 4 * n) std::abort();
  } else if (r != 4 || !out.empty()) {
    std::abort();
  }
  return 0;
}
