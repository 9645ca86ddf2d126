// The read server: starts or resumes a player's session and replies with
// the piece's probability file.
#pragma once

#include <cstdint>
#include <string>

#include "win/kernel.h"

namespace strm {

constexpr size_t kReadNameMax = 260;
constexpr size_t kReadValueMax = 260;
constexpr size_t kReadRequestMax = 4096;

struct ReadRequest {
  bool ok = true;  // false: refused (an over-long part or a bad number)
  std::string name;
  int32_t id = 0;
};

ReadRequest strmrd_parse(const std::string& text);

// One request: program path (for the folders), the request text (refused
// when request_ok is false), the reply written to out. Returns the code sent.
int strmrd_run(const std::string& program_path, const std::string& request, bool request_ok, win::HANDLE out);

}  // namespace strm
