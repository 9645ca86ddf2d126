// The files the viewer tests read, made at test time by make_media.sh.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vwtest {

using Bytes = std::vector<uint8_t>;

// The whole file; empty when it is not there.
inline Bytes load(const std::string& name) {
  std::ifstream in(std::string(Q5_VIEWER_MEDIA_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vwtest
