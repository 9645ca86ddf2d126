// The probability graph and its file: reading with load and merge, the
// depth-first write of every state's transitions, and the text dump.
#include "streaming/probgraph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "streaming/strmbase.h"
#include "win/user_peers.h"

namespace strm {

// Holds a directed graph of named states, where a transition carries a hit count and a summed
// delay, and moves it between memory, a binary stream and indented text. Read parses the header,
// then state records, then transition records, and feeds them to FindOrAdd and
// FindOrAddTransition; load mode replaces the graph, merge mode adds to it. Serialize and
// TextGraph list the states by index and leave the order of transitions to Walk, which marks
// visited states with the shared counter pass_. States and transitions refer to one another by
// position in states_ and trans_, so removing or reordering single entries would break the lookup
// maps.
const char kGraphBaseUrl[] = "http://predict.invalid/strm/piece.qgm";

// Copies the bytes, so the caller's buffer need not outlive the stream.
ByteStream::ByteStream(const void* bytes, size_t size)
    : reading_(true), data_(static_cast<const char*>(bytes), size) {}

// Separates a clean end from a truncated one: kStreamEnd means nothing was left, kStreamError that
// some bytes were left but too few. With 3 bytes left, a 4-byte read gives kStreamError and skips
// to the end, so the next read gives kStreamEnd. Read relies on this difference.
int ByteStream::take(void* out, size_t n) {
  if (!reading_) return kStreamError;
  if (pos_ >= data_.size()) return kStreamEnd;
  if (data_.size() - pos_ < n) {
    pos_ = data_.size();
    return kStreamError;
  }
  std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return 0;
}

int ByteStream::ReadU16(uint16_t* v) {
  unsigned char b[2];
  int r = take(b, 2);
  // Low byte first: 0x34 0x12 gives 0x1234. On failure the caller's variable is left untouched.
  if (r == 0) *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return r;
}

int ByteStream::ReadU32(uint32_t* v) {
  unsigned char b[4];
  int r = take(b, 4);
  if (r == 0) *v = strm_get32(b);
  return r;
}

int ByteStream::ReadBytes(std::string* out, size_t n) {
  out->clear();
  // Zero bytes must not reach take(), which would answer kStreamEnd for an empty name that closes
  // the data.
  if (n == 0) return reading_ ? 0 : kStreamError;
  out->resize(n);
  int r = take(out->data(), n);
  if (r != 0) out->clear();
  return r;
}

int ByteStream::WriteU16(uint16_t v) {
  if (reading_) return kStreamError;
  strm_put16(&data_, v);
  return 0;
}

int ByteStream::WriteU32(uint32_t v) {
  if (reading_) return kStreamError;
  strm_put32(&data_, v);
  return 0;
}

int ByteStream::WriteBytes(const void* p, size_t n) {
  if (reading_) return kStreamError;
  data_.append(static_cast<const char*>(p), n);
  return 0;
}

namespace {

uint32_t saturating_add(uint32_t a, uint32_t b) {
  // Compares before adding, because the sum itself would wrap. With a = 0xFFFFFFF0 and b = 0x20
  // the limit is 0xFFFFFFDF; a is above it, so the result stays at 0xFFFFFFFF.
  return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

}  // namespace

ProbGraph::ProbGraph(const std::string& input, const std::string& output, const std::string& data_folder)
    : input_(input), output_(output), data_(data_folder) {
  size_t cut = std::string(kGraphBaseUrl).find_last_of("/\\");
  // Keeps the last slash, so that a relative name can be appended directly.
  base_folder_ = std::string(kGraphBaseUrl, cut + 1);
}

// The containers hold positions into each other and have to be emptied together. The pass counter
// goes on counting.
void ProbGraph::Clear() {
  states_.clear();
  trans_.clear();
  by_name_.clear();
  by_pair_.clear();
  by_uploaded_.clear();
}

// Only merge mode reuses a state of the same name; in load mode a repeated name makes a second
// state, so records and states stay in step. Returns -1 when the graph is full, which callers must
// check before using the result as an index.
int ProbGraph::FindOrAdd(const std::string& joined, Mode mode) {
  if (mode == kMerge) {
    auto it = by_name_.find(joined);
    if (it != by_name_.end()) return it->second;
  }
  if (states_.size() >= kMaxStates) {
    ++dropped_;
    return -1;
  }
  // Indices and the state count are stored in 16 bits, and a transition record starting with
  // kGraphEnd ends the list, so kMaxStates has to keep indices clear of both limits.
  const uint16_t own = static_cast<uint16_t>(states_.size());
  states_.push_back(ProbState{joined, -1, {}, 0});
  // The first state of a name is the one a lookup by name finds.
  by_name_.emplace(joined, own);
  changed_ = true;
  return own;
}

// There is one transition per ordered pair: from 2 to 5 has the key 0x00020005, while 5 to 2 is a
// different entry. The returned pointer goes into trans_ and may dangle once another transition is
// added.
ProbTransition* ProbGraph::FindOrAddTransition(uint16_t from, uint16_t to, Mode /*mode*/) {
  const uint32_t key = (uint32_t(from) << 16) | to;
  auto it = by_pair_.find(key);
  if (it != by_pair_.end()) return &trans_[it->second];
  const uint32_t at = static_cast<uint32_t>(trans_.size());
  trans_.push_back(ProbTransition{from, to, 0, 0});
  states_[from].out.push_back(at);
  by_pair_.emplace(key, at);
  return &trans_.back();
}

int ProbGraph::Read(ByteStream* s, Mode mode) {
  uint16_t magic = 0, version = 0;
  if (s->ReadU16(&magic) != 0 || s->ReadU16(&version) != 0) return 0;
  // Checked before Clear, so a short or foreign header leaves the graph as it was and still counts
  // as success.
  if (magic != kGraphMagic || version != kGraphVersion) return 0;
  if (mode == kLoad && !states_.empty()) Clear();
  if (mode == kMerge) {
    // Uploaded indices have meaning within one upload only; leftovers from an earlier merge would
    // attach transitions to the wrong states.
    for (ProbState& st : states_) st.uploaded = -1;
    by_uploaded_.clear();
  }
  uint16_t count = 0;
  int r = s->ReadU16(&count);
  if (r != 0) return r == kStreamEnd ? 0 : r;
  std::vector<int32_t> loaded;  // own index by record position (load mode)
  states_.reserve(states_.size() + count);
  by_name_.reserve(states_.size() + count);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t index = 0, length = 0;
    std::string name;
    if ((r = s->ReadU16(&index)) != 0 || (r = s->ReadU16(&length)) != 0 ||
        (r = s->ReadBytes(&name, length)) != 0) {
      // The count promised this record, so even a clean end here is a truncation. States added
      // before it remain in the graph.
      return r == kStreamEnd ? kStreamError : r;
    }
    std::string joined = base_folder_ + name;
    if (joined.size() > kMaxJoinedName) joined.resize(kMaxJoinedName);
    int own = FindOrAdd(joined, mode);
    if (mode == kLoad) {
      // A refused state is recorded as -1 too, otherwise later positions would shift. Load mode
      // ignores the stored index and goes by record position, which Serialize makes equal.
      loaded.push_back(own);
    } else if (own >= 0) {
      ProbState& st = states_[static_cast<size_t>(own)];
      // A state named twice in one upload answers to its last index: listed as 3 and then as 7, it
      // gives up 3, unless that index already belongs to another state.
      if (st.uploaded >= 0) {
        auto old = by_uploaded_.find(static_cast<uint16_t>(st.uploaded));
        if (old != by_uploaded_.end() && old->second == own) by_uploaded_.erase(old);
      }
      st.uploaded = index;
      // Of two states given one index, the earlier state answers to it.
      auto slot = by_uploaded_.try_emplace(index, own).first;
      if (slot->second > own) slot->second = own;
    }
  }
  // Room for the transition records still to come, twelve bytes each.
  const size_t more = std::min<size_t>(s->remaining() / 12, size_t(1) << 16);
  trans_.reserve(trans_.size() + more);
  by_pair_.reserve(by_pair_.size() + more);
  for (;;) {
    uint16_t from = 0, to = 0;
    uint32_t times = 0, delay = 0;
    r = s->ReadU16(&from);
    // Data that stops exactly between two records is accepted without the end mark; a stop inside
    // a record is an error.
    if (r == kStreamEnd) return 0;
    if (r != 0) return r;
    if (from == kGraphEnd) return 0;
    if ((r = s->ReadU16(&to)) != 0 || (r = s->ReadU32(&times)) != 0 || (r = s->ReadU32(&delay)) != 0) {
      return kStreamError;
    }
    int32_t a = -1, b = -1;
    if (mode == kLoad) {
      if (from < loaded.size()) a = loaded[from];
      if (to < loaded.size()) b = loaded[to];
    } else {
      auto fa = by_uploaded_.find(from), fb = by_uploaded_.find(to);
      if (fa != by_uploaded_.end()) a = fa->second;
      if (fb != by_uploaded_.end()) b = fb->second;
    }
    // Transitions that touch a refused or undeclared state are skipped, and reading goes on.
    if (a < 0 || b < 0) continue;
    ProbTransition* t = FindOrAddTransition(static_cast<uint16_t>(a), static_cast<uint16_t>(b), mode);
    // Repeated pairs add up, in load mode as well. A record contributes at least 1 to the delay: a
    // total of 10 and a stored 0 give 11.
    t->times = saturating_add(t->times, times);
    t->delay = saturating_add(t->delay, delay > 1 ? delay : 1);
  }
}

// Loading replaces the graph, but an absent file returns before Read and leaves the present
// contents alone.
int ProbGraph::ReadProbsFromFile(const std::string& path) {
  std::string bytes;
  if (!strm_read_file(path, size_t(1) << 30, &bytes)) {
    // An absent file is an empty graph; one that cannot be read whole is an
    // error, so that a merge never writes a graph that lost its old data.
    win::DWORD e = win::GetLastError();
    if (bytes.empty() && (e == win::ERROR_FILE_NOT_FOUND || e == win::ERROR_PATH_NOT_FOUND)) return 0;
    return kStreamError;
  }
  ByteStream s(bytes.data(), bytes.size());
  return Read(&s, kLoad);
}

int ProbGraph::ReadProbsFromBuffer(const void* bytes, size_t size) {
  ByteStream s(bytes, size);
  return Read(&s, kMerge);
}

// Cutting back to a separator keeps a chance match of letters from splitting a name: for a base
// ending in "strm/piece.qgm" and a name ending in "strm/pic.gif", "pi" matches too, yet the result
// is "pic.gif". A name sharing no folder with the base is returned whole.
std::string ProbGraph::RelativeName(const std::string& joined) const {
  const char* base = kGraphBaseUrl;
  size_t common = 0;
  while (base[common] && common < joined.size() && base[common] == joined[common]) ++common;
  // Cut back to just after the last separator of the common part.
  size_t keep = common;
  while (keep > 0 && base[keep - 1] != '/' && base[keep - 1] != '\\') --keep;
  return joined.substr(keep);
}

// Depth first from every state not yet reached, in creation order: each
// state's transitions, newest first, each followed by the walk from its
// target. visit(transition, depth).
template <typename Visit>
void ProbGraph::Walk(Visit visit) {
  ++pass_;
  // New states carry pass 0, so after the counter wraps the marks are reset and numbering restarts
  // at 1; old marks could otherwise pass for visited.
  if (pass_ == 0) {
    for (ProbState& st : states_) st.pass = 0;
    pass_ = 1;
  }
  struct Frame {
    uint16_t state;
    size_t next;  // transitions still to go, counted down from the newest
    uint32_t depth;
  };
  // An explicit stack keeps long chains from exhausting the call stack. States are marked when
  // pushed, so cycles end and each transition is visited once. The visitor must not add states or
  // transitions, since references into both vectors are held.
  std::vector<Frame> stack;
  for (size_t root = 0; root < states_.size(); ++root) {
    if (states_[root].pass == pass_) continue;
    states_[root].pass = pass_;
    stack.push_back(Frame{static_cast<uint16_t>(root), states_[root].out.size(), 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == 0) {
        stack.pop_back();
        continue;
      }
      const ProbTransition& t = trans_[states_[f.state].out[--f.next]];
      const uint32_t depth = f.depth;
      visit(t, depth);
      ProbState& target = states_[t.to];
      if (target.pass != pass_) {
        target.pass = pass_;
        // The push may move the stack's storage, so f must not be used after it.
        stack.push_back(Frame{t.to, target.out.size(), depth + 1});
      }
    }
  }
}

void ProbGraph::Serialize(ByteStream* s) {
  s->WriteU16(kGraphMagic);
  s->WriteU16(kGraphVersion);
  s->WriteU16(static_cast<uint16_t>(states_.size()));
  for (size_t i = 0; i < states_.size(); ++i) {
    std::string rel = RelativeName(states_[i].name);
    if (rel.size() > 0xFFFF) rel.resize(0xFFFF);
    // Index and position are the same here, as load mode requires.
    s->WriteU16(static_cast<uint16_t>(i));
    s->WriteU16(static_cast<uint16_t>(rel.size()));
    s->WriteBytes(rel.data(), rel.size());
  }
  Walk([s](const ProbTransition& t, uint32_t) {
    s->WriteU16(t.from);
    s->WriteU16(t.to);
    s->WriteU32(t.times);
    s->WriteU32(t.delay);
  });
  // Transitions have no count in front, so this mark tells Read where they stop.
  s->WriteU16(kGraphEnd);
}

int ProbGraph::WriteBinGraph(const std::string& destination) {
  // An empty graph writes nothing, so an existing destination file is kept.
  if (output_.empty() || states_.empty()) return 0;
  ByteStream s;
  Serialize(&s);
  char name[64];
  std::snprintf(name, sizeof name, "probs%lu_%lu.qgb", static_cast<unsigned long>(strm_now()),
                static_cast<unsigned long>(win::GetCurrentProcessId()));
  // The folder must end in a separator. It must also share a volume with the destination, because
  // the move below does not allow copying.
  const std::string tmp = data_ + name;
  win::HANDLE h = win::CreateFileA(tmp.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return STRM_ERR_GRAPH_WRITE;
  // Flushed before the rename, so the new name does not appear ahead of its data.
  bool ok = strm_write_all(h, s.bytes().data(), s.bytes().size()) && win::FlushFileBuffers(h);
  // CloseHandle stands first so that it runs even when the write has failed.
  ok = win::CloseHandle(h) && ok;
  if (destination.empty()) return ok ? 0 : STRM_ERR_GRAPH_WRITE;
  // The new file replaces the old in one rename: readers see one or the other.
  if (!ok || !win::MoveFileExA(tmp.c_str(), destination.c_str(), win::MOVEFILE_REPLACE_EXISTING)) {
    win::DeleteFileA(tmp.c_str());
    return STRM_ERR_GRAPH_WRITE;
  }
  return 0;
}

std::string ProbGraph::TextGraph() {
  std::string out;
  if (states_.empty()) {
    ++pass_;
    return out;
  }
  char line[128];
  std::snprintf(line, sizeof line, "Version=%d\nNumStates=%d\n", kGraphVersion,
                static_cast<int>(states_.size()));
  out += line;
  for (size_t i = 0; i < states_.size(); ++i) {
    out += "state " + std::to_string(i) + "=" + RelativeName(states_[i].name) + "\n";
  }
  Walk([&out](const ProbTransition& t, uint32_t depth) {
    char buf[128];
    // The longest line is 66 characters, well within the buffer.
    std::snprintf(buf, sizeof buf, "from=[%u] to=[%u] numTimes=%lu totalDelay=%lu\n", unsigned(t.from),
                  unsigned(t.to), static_cast<unsigned long>(t.times), static_cast<unsigned long>(t.delay));
    // Four spaces per level: for 0 to 1 to 2, the second transition is indented by four.
    out.append(4 * static_cast<size_t>(depth), ' ');
    out += buf;
  });
  return out;
}

int ProbGraph::WriteTextGraph() {
  if (output_.empty()) return 0;
  win::HANDLE on = win::CreateFileA((data_ + "probs.on").c_str(), win::GENERIC_READ,
                                    win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::OPEN_EXISTING,
                                    win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  // The mere presence of probs.on switches the dump on; its content is not read.
  if (on == win::INVALID_HANDLE_VALUE) return 0;
  win::CloseHandle(on);
  std::string text = TextGraph();
  win::HANDLE h = win::CreateFileA((data_ + "probs.txt").c_str(), win::GENERIC_WRITE,
                                   win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::CREATE_ALWAYS,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return kStreamError;
  bool ok = strm_write_all(h, text.data(), text.size());
  win::CloseHandle(h);
  return ok ? 0 : kStreamError;
}

}  // namespace strm
