// Membership tests on arbitrary word-set blocks, and the stemmer on
// arbitrary words. The first byte chooses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/str.h"
#include "text/stem.h"
#include "text/wordset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    str_init_text("E");
    stem_init();
    started = true;
  }
  if (size < 1) return 0;
  const int mode = data[0] % 2;
  ++data;
  --size;
  if (mode == 0) {
    // Only the bytes there: a copy of exactly that size.
    auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(block, data, size);
    for (uint32_t v : {0u, 1u, 7u, 4096u, 346578u, 346579u, 499999u, 500008u, 0xFFFFFFu})
      ws_contains_hash(block, static_cast<uint32_t>(size), v);
    ws_contains(block, static_cast<uint32_t>(size), "word");
    std::free(block);
  } else {
    std::string word(reinterpret_cast<const char*>(data), size);
    word = word.c_str();
    if (word.size() > 63) word.resize(63);
    char out[66];
    stem_word(out, word.c_str());
  }
  return 0;
}
