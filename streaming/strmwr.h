// The write server: takes a player's upload of observed transitions (a POST
// body or base64 chunks sent by GET), ends its session and merges the
// upload into the piece's probability file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/kernel.h"

namespace strm {

constexpr size_t kWriteNameMax = 511;
constexpr size_t kWriteValueMax = 9999;
constexpr size_t kWriteRequestMax = 12000;
constexpr int32_t kMaxUploadTotal = 1000000;  // base64 characters
constexpr int32_t kMaxPostBody = 750000;      // bytes

extern const char kWriteReply[];

struct WriteRequest {
  bool ok = true;  // false: an over-long part or a bad number
  std::string name;
  int32_t id = 0;
  int32_t total = 0;
  int32_t offset = 0;
  int32_t len = 0;
  std::string data;
  bool has_data = false;
};

WriteRequest strmwr_parse(const std::string& text);

// Standard base64 after leading blanks and tabs, up to the first character
// outside the alphabet.
std::string strm_base64_decode(const char* text, size_t size);

// The chunk bookkeeping kept beside an incomplete upload: the total and the
// ranges of it received so far, kept sorted and joined.
struct ChunkRanges {
  uint32_t total = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;  // [begin, end)
  void add(uint32_t begin, uint32_t end);
  uint32_t covered() const;
  std::string encode() const;
  bool decode(const std::string& bytes);
};

struct WriteEnv {
  std::string method;          // REQUEST_METHOD
  std::string content_length;  // CONTENT_LENGTH
};

// One request; the reply (always the same) is written to out. Returns 0 or
// the code that the dropped upload was logged with.
int strmwr_run(const std::string& program_path, const std::string& request, bool request_ok,
               const WriteEnv& env, win::HANDLE in, win::HANDLE out);

}  // namespace strm
