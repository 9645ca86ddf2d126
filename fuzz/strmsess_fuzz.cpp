// Fuzz target: the session list sessions.lst.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "streaming/strmsess.h"

// Parses the bytes and traps on more than one session per eight: 15 bytes allow one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<strm::StrmSession> out;
  strm::MarkovSessionMgr::Parse(data, size, &out);
  if (out.size() > size / 8) __builtin_trap();
  return 0;
}
