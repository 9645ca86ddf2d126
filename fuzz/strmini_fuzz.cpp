// Fuzz target: the streaming servers' settings file strm.ini.
#include <cstddef>
#include <cstdint>
#include <string>

#include "streaming/strmini.h"

// Parses the raw bytes as settings, then builds message 1010 from the result and traps if it is
// longer than kMaxMessage.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  strm::StrmSettings s;
  strm::strm_parse_settings(reinterpret_cast<const char*>(data), size, &s);
  std::string message;
  strm::strm_error_message(1010, &s, &message);
  if (message.size() > strm::kMaxMessage) __builtin_trap();
  return 0;
}
