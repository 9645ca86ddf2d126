// Fuzz target: the streaming servers' request texts (decoding, items, names).
#include <cstddef>
#include <cstdint>
#include <string>

#include "streaming/strmbase.h"
#include "streaming/strmrd.h"
#include "streaming/strmwr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = strm::strm_percent_decode(std::string(reinterpret_cast<const char*>(data), size));
  strm::ReadRequest r = strm::strmrd_parse(text);
  strm::strm_piece_name_ok(r.name, strm::kReadNameMax);
  strm::WriteRequest w = strm::strmwr_parse(text);
  if (strm::strm_piece_name_ok(w.name, strm::kWriteNameMax) && w.name.find("..") != std::string::npos &&
      (w.name.rfind("../", 0) == 0 || w.name.find("/../") != std::string::npos)) {
    __builtin_trap();  // a name that climbs out must never pass
  }
  return 0;
}
