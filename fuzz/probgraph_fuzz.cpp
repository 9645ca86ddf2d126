// Fuzz target: probability graph streams, loaded, merged into themselves and
// written again.
#include <cstddef>
#include <cstdint>

#include "streaming/probgraph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  strm::ProbGraph g(strm::kGraphBaseUrl, strm::kGraphBaseUrl, "");
  strm::ByteStream load(data, size);
  g.Read(&load, strm::ProbGraph::kLoad);
  g.ReadProbsFromBuffer(data, size);
  strm::ByteStream out;
  g.Serialize(&out);
  g.TextGraph();
  // What was written reads back to as many states.
  strm::ProbGraph again(strm::kGraphBaseUrl, strm::kGraphBaseUrl, "");
  strm::ByteStream in(out.bytes().data(), out.bytes().size());
  if (again.Read(&in, strm::ProbGraph::kLoad) != 0 || again.state_count() != g.state_count())
    __builtin_trap();
  return 0;
}
