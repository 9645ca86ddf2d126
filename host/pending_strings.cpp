// Placeholder of the text of plug-in values that the formatter writes.
#include "host/pending_strings.h"

#include <cstdint>
#include <cstring>

#include "frame/aprintf.h"

// Plug-in values have no kinds yet: every value is written as its two 32-bit
// words, the form the host uses for a value of a kind it does not know.
int vok_value_text(char* buffer, int size, const void* value) {
  if (!buffer || size <= 0) return 0;
  uint32_t words[2] = {0, 0};
  if (value) std::memcpy(words, value, sizeof words);
  return pf_format(buffer, size, "<%ld, %lx>", words[0], words[1]);
}
