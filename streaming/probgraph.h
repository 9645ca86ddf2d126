// The probability graph: states and transitions of one piece, the byte
// stream it is read from and written to, the merge rule and the text dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace strm {

constexpr uint16_t kGraphMagic = 0xEDDE;
constexpr uint16_t kGraphVersion = 1;
constexpr uint16_t kGraphEnd = 0xFFFF;
constexpr size_t kMaxStates = 0xFFFF;  // the 16-bit state count
constexpr size_t kMaxJoinedName = 2047;
constexpr int kStreamEnd = -7;
constexpr int kStreamError = -1;

// The host and folder that stored state names are joined to while a graph is
// in memory; names are written back relative to it.
extern const char kGraphBaseUrl[];

// A reader or writer of little-endian values over memory.
class ByteStream {
 public:
  ByteStream() = default;                      // writing
  ByteStream(const void* bytes, size_t size);  // reading (a copy)
  int ReadU16(uint16_t* v);
  int ReadU32(uint32_t* v);
  int ReadBytes(std::string* out, size_t n);
  int WriteU16(uint16_t v);
  int WriteU32(uint32_t v);
  int WriteBytes(const void* p, size_t n);
  const std::string& bytes() const { return data_; }
  size_t remaining() const { return reading_ && pos_ < data_.size() ? data_.size() - pos_ : 0; }

 private:
  int take(void* out, size_t n);
  bool reading_ = false;
  std::string data_;
  size_t pos_ = 0;
};

struct ProbTransition {
  uint16_t from;
  uint16_t to;
  uint32_t times;
  uint32_t delay;
};

struct ProbState {
  std::string name;           // joined to the base
  int32_t uploaded = -1;      // index in the stream being merged
  std::vector<uint32_t> out;  // transitions, oldest first
  uint32_t pass = 0;
};

class ProbGraph {
 public:
  enum Mode { kLoad = 0, kMerge = 1 };

  // data_folder holds the write's temporary and the text dump.
  ProbGraph(const std::string& input, const std::string& output, const std::string& data_folder);

  int ReadProbsFromFile(const std::string& path);           // load; an absent file is an empty graph
  int ReadProbsFromBuffer(const void* bytes, size_t size);  // merge
  int Read(ByteStream* s, Mode mode);
  // Writes the file: the graph goes to a temporary that is flushed and then
  // renamed over destination. 0, or STRM_ERR_GRAPH_WRITE with the old file kept.
  int WriteBinGraph(const std::string& destination);
  void Serialize(ByteStream* s);
  int WriteTextGraph();
  std::string TextGraph();

  size_t state_count() const { return states_.size(); }
  const ProbState& state(size_t i) const { return states_[i]; }
  const ProbTransition& transition(uint32_t i) const { return trans_[i]; }
  // States of a merge left out because the count was full.
  size_t dropped_states() const { return dropped_; }
  std::string RelativeName(const std::string& joined) const;

 private:
  void Clear();
  int FindOrAdd(const std::string& joined, Mode mode);
  ProbTransition* FindOrAddTransition(uint16_t from, uint16_t to, Mode mode);
  template <typename Visit>
  void Walk(Visit visit);

  std::string input_, output_, data_;
  std::string base_folder_;
  std::vector<ProbState> states_;
  std::vector<ProbTransition> trans_;
  std::unordered_map<std::string, uint16_t> by_name_;
  std::unordered_map<uint32_t, uint32_t> by_pair_;
  std::unordered_map<uint16_t, int32_t> by_uploaded_;  // own index by uploaded index
  uint32_t pass_ = 0;
  size_t dropped_ = 0;
  bool changed_ = false;
};

}  // namespace strm
