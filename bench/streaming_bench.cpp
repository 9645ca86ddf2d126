// The probability graph's merge of one upload of 1,000 transitions into
// graphs of 100, 1,000 and 10,000 states, beside the same records merged
// through std::unordered_map in this program.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "streaming/probgraph.h"
#include "streaming/strmbase.h"

namespace {

// One transition as stream writes it: 2 + 2 + 4 + 4 = 12 bytes. from and to are positions in the
// name list of the same stream, so an upload's numbers mean nothing in the stored graph until they
// are matched by name.
struct Rec {
  uint16_t from, to;
  uint32_t times, delay;
};

// Writes the layout parse reads back: a six-byte header ending in the state count, each state as
// number, name length and name, then the records. Counts, numbers and lengths go out as 16 bits.
// One state named seg0.qgs takes 6 + 4 + 8 = 18 bytes before its records.
std::string stream(const std::vector<std::string>& names, const std::vector<Rec>& recs) {
  std::string b;
  strm::strm_put16(&b, 0xEDDE);
  strm::strm_put16(&b, 1);
  strm::strm_put16(&b, static_cast<uint16_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    strm::strm_put16(&b, static_cast<uint16_t>(i));
    strm::strm_put16(&b, static_cast<uint16_t>(names[i].size()));
    b += names[i];
  }
  for (const Rec& r : recs) {
    strm::strm_put16(&b, r.from);
    strm::strm_put16(&b, r.to);
    strm::strm_put32(&b, r.times);
    strm::strm_put32(&b, r.delay);
  }
  // The end mark stands where the next record's from would be, so no state may be numbered 0xFFFF.
  strm::strm_put16(&b, 0xFFFF);
  return b;
}

std::string seg(uint32_t i) {
  return "seg" + std::to_string(i) + ".qgs";
}

// A stored graph of n states, each with transitions to its next three, and
// an upload of 1,000 transitions over 500 states spread across it.
struct Data {
  std::string file, upload;
  std::vector<std::string> up_names;
  std::vector<Rec> up_recs;
  // n must be at least 1, since names and targets are taken modulo n, and must keep the state
  // numbers within 16 bits.
  explicit Data(uint32_t n) {
    std::vector<std::string> names;
    std::vector<Rec> recs;
    for (uint32_t i = 0; i < n; ++i) names.push_back(seg(i));
    for (uint32_t i = 0; i < n; ++i) {
      // The targets wrap round: with n = 100, state 99 leads to 0, 1 and 2.
      for (uint32_t k = 1; k <= 3; ++k) recs.push_back(Rec{uint16_t(i), uint16_t((i + k) % n), 1, 10});
    }
    file = stream(names, recs);
    uint32_t x = 12345;
    // Each name is already in the stored graph, so the merge adds counts but no states. With n =
    // 100 the 500 names repeat: i = 1 and i = 101 both give seg19.qgs, and several upload numbers
    // then meet in one state.
    for (uint32_t i = 0; i < 500; ++i) up_names.push_back(seg((i * 7919u) % n));
    for (int i = 0; i < 1000; ++i) {
      // The fixed seed and unsigned wrap-around give the same upload in each run. The low bits of
      // such a generator repeat quickly, so from and to are taken from higher ones.
      x = x * 1103515245u + 12345u;
      up_recs.push_back(Rec{uint16_t((x >> 8) % 500), uint16_t((x >> 20) % 500), 1, 7});
    }
    upload = stream(up_names, up_recs);
  }
};

// Built on the first call for a given n and never freed, so the reference stays valid and repeated
// runs of a benchmark reuse the data. The callers fetch it before their timed loops.
const Data& data_for(uint32_t n) {
  static std::unordered_map<uint32_t, Data*> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, new Data(n)).first;
  return *it->second;
}

void BM_GraphMerge(benchmark::State& st) {
  const Data& d = data_for(static_cast<uint32_t>(st.range(0)));
  for (auto _ : st) {
    // A new graph for each pass, because merging again into the old one would go on adding to its
    // counts. Loading and writing out are therefore timed along with the merge.
    strm::ProbGraph g(strm::kGraphBaseUrl, strm::kGraphBaseUrl, "");
    strm::ByteStream in(d.file.data(), d.file.size());
    g.Read(&in, strm::ProbGraph::kLoad);
    g.ReadProbsFromBuffer(d.upload.data(), d.upload.size());
    strm::ByteStream out;
    g.Serialize(&out);
    benchmark::DoNotOptimize(out.bytes().data());
  }
}

// The same work through hash maps: parse the file's states and counts,
// merge the upload's by name, write the same layout out.
struct Parsed {
  std::vector<std::string> names;
  std::vector<Rec> recs;
};

Parsed parse(const std::string& b) {
  Parsed p;
  // The low byte comes first. The casts to uint8_t matter where char is signed: in 1,000, stored
  // as E8 03, the E8 would otherwise turn negative and set all the high bits.
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); };
  auto u32 = [&](size_t at) { return strm::strm_get32(reinterpret_cast<const unsigned char*>(&b[at])); };
  size_t n = u16(4), at = 6;
  for (size_t i = 0; i < n; ++i) {
    // The state's own number is passed over: stream numbers states in order, so the position in
    // names says the same.
    size_t len = u16(at + 2);
    p.names.emplace_back(b, at + 4, len);
    at += 4 + len;
  }
  while (at + 12 <= b.size() && u16(at) != 0xFFFF) {
    p.recs.push_back(Rec{u16(at), u16(at + 2), u32(at + 4), u32(at + 8)});
    at += 12;
  }
  return p;
}

void BM_UnorderedMapMerge(benchmark::State& st) {
  const Data& d = data_for(static_cast<uint32_t>(st.range(0)));
  for (auto _ : st) {
    Parsed file = parse(d.file), up = parse(d.upload);
    std::vector<std::string>& names = file.names;
    std::unordered_map<std::string, uint32_t> by_name;
    std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> counts;
    for (uint32_t i = 0; i < names.size(); ++i) by_name.emplace(names[i], i);
    for (const Rec& r : file.recs) {
      // Both numbers share one key, from in the upper half: 2 to 5 becomes 0x0000000200000005.
      auto& c = counts[(uint64_t(r.from) << 32) | r.to];
      c.first += r.times;
      // A delay of 0 counts as 1, here and for the upload's records below.
      c.second += r.delay > 1 ? r.delay : 1;
    }
    std::vector<uint32_t> map(up.names.size());
    for (size_t i = 0; i < up.names.size(); ++i) {
      auto it = by_name.find(up.names[i]);
      if (it == by_name.end()) {
        // The new state's number is the list's length before the name is appended, so emplace must
        // come before push_back.
        it = by_name.emplace(up.names[i], static_cast<uint32_t>(names.size())).first;
        names.push_back(up.names[i]);
      }
      map[i] = it->second;
    }
    for (const Rec& r : up.recs) {
      // The upload's numbers go through map first; transitions that land on the same pair add up
      // in one entry.
      auto& c = counts[(uint64_t(map[r.from]) << 32) | map[r.to]];
      c.first += r.times;
      c.second += r.delay > 1 ? r.delay : 1;
    }
    std::string out;
    strm::strm_put16(&out, 0xEDDE);
    strm::strm_put16(&out, 1);
    strm::strm_put16(&out, static_cast<uint16_t>(names.size()));
    for (uint32_t i = 0; i < names.size(); ++i) {
      strm::strm_put16(&out, static_cast<uint16_t>(i));
      strm::strm_put16(&out, static_cast<uint16_t>(names[i].size()));
      out += names[i];
    }
    for (const auto& [k, c] : counts) {
      strm::strm_put16(&out, static_cast<uint16_t>(k >> 32));
      strm::strm_put16(&out, static_cast<uint16_t>(k));
      strm::strm_put32(&out, c.first);
      strm::strm_put32(&out, c.second);
    }
    strm::strm_put16(&out, 0xFFFF);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_GraphMerge)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_UnorderedMapMerge)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
