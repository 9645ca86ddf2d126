// Network profiling: kind counters with their open transfer records, the
// file layer's read hook, and the log block.
#include "host/netprof.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/fsprof.h"
#include "win/kernel.h"

namespace {

struct Record {
  const void* identity;
  uint32_t amount = 0, start = 0, elapsed = 0;
  // What of amount and elapsed lies in the counter's totals (a reset of the
  // kind forgets what was counted before it).
  uint32_t counted_amount = 0, counted_ms = 0, base_amount = 0, base_ms = 0;
};

struct Counter {
  int32_t kind;
  uint32_t amount = 0;
  uint32_t ms = 0;
  std::vector<Record> open;
};

struct State {
  std::vector<std::unique_ptr<Counter>> counters;  // newest first
  std::string log_path;
};
State& state() {
  static State* s = new State;
  return *s;
}

Counter* find(int32_t kind) {
  for (auto& c : state().counters)
    if (c->kind == kind) return c.get();
  return nullptr;
}

Record* find_record(Counter* c, const void* identity) {
  if (!c) return nullptr;
  for (auto it = c->open.rbegin(); it != c->open.rend(); ++it)
    if (it->identity == identity) return &*it;
  return nullptr;
}

void add(Counter* c, Record* r, uint32_t amount) {
  c->amount -= r->counted_amount;
  c->ms -= r->counted_ms;
  r->amount += amount;
  r->elapsed = win::GetTickCount() - r->start;
  r->counted_amount = r->amount - r->base_amount;
  r->counted_ms = r->elapsed - r->base_ms;
  c->amount += r->counted_amount;
  c->ms += r->counted_ms;
}

const char* format_of(int32_t kind) {
  switch (kind) {
    case 0:
      return "INET_READ_FILE        BytesRead = %ld    Seconds = %5.3lf  Bandwidth(bytes/sec) = %5.1lf";
    case 1:
      return "INET_URL_TRANSFER     BytesRead = %ld    Seconds = %5.3lf  Bandwidth(bytes/sec) = %5.1lf";
    case 2:
      return "NETPROF_INET_TRANSFER BytesRead = %ld    Seconds = %5.3lf  Bandwidth(bytes/sec) = %5.1lf";
    case 4:
      return "INET_URL_CONNECT      Connections = %ld  Seconds = %5.3lf  Connections/second = %5.1lf";
    default:
      return nullptr;
  }
}

bool readable(const std::string& path) {
  const win::HANDLE h = win::CreateFileA(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                         win::OPEN_EXISTING, 0, win::HANDLE());
  if (!h || h == win::INVALID_HANDLE_VALUE) return false;
  win::CloseHandle(h);
  return true;
}

std::string program_folder() {
  char buffer[260];
  const win::DWORD n = win::GetModuleFileNameA(win::HMODULE(), buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return std::string();
  std::string path(buffer, n);
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void before_read(uint32_t handle) {
  netprof_begin(NETPROF_FILE_READ, reinterpret_cast<const void*>(uintptr_t(handle)));
}
void after_read(uint32_t handle, int32_t bytes) {
  netprof_end(NETPROF_FILE_READ, reinterpret_cast<const void*>(uintptr_t(handle)),
              bytes > 0 ? uint32_t(bytes) : 0);
}

}  // namespace

void netprof_start(const char* folder) {
  State& s = state();
  s.log_path.clear();
  std::string f = folder ? std::string(folder) : program_folder();
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  if (!f.empty() && readable(f + "\\NETPROF.on")) {
    const std::string log = f + "\\NETPROF.txt";
    if (log.size() <= 260) s.log_path = log;
  }
  fs_read_hook().before = before_read;
  fs_read_hook().after = after_read;
}

void netprof_init(const char* folder) {
  netprof_start(folder);
}

void netprof_begin(int32_t kind, const void* identity) {
  Counter* c = find(kind);
  if (!c) {
    auto made = std::make_unique<Counter>();
    made->kind = kind;
    c = made.get();
    auto& list = state().counters;
    list.insert(list.begin(), std::move(made));
  }
  Record r;
  r.identity = identity;
  r.start = win::GetTickCount();
  c->open.push_back(r);
}

void netprof_progress(int32_t kind, const void* identity, uint32_t amount) {
  Counter* c = find(kind);
  if (Record* r = find_record(c, identity)) add(c, r, amount);
}

void netprof_end(int32_t kind, const void* identity, uint32_t amount) {
  Counter* c = find(kind);
  Record* r = find_record(c, identity);
  if (!r) return;
  add(c, r, amount);
  c->open.erase(c->open.begin() + (r - c->open.data()));
}

int32_t netprof_query(int32_t kind, int32_t what) {
  const Counter* c = find(kind);
  if (!c) return 0;
  switch (what) {
    case 0:
      return c->ms ? int32_t(double(c->amount) * 1000.0 / double(c->ms)) : 0;
    case 1:
      return int32_t(c->amount);
    case 2:
      return int32_t(c->ms);
    default:
      return 0;
  }
}

void netprof_reset_kind(int32_t kind) {
  Counter* c = find(kind);
  if (!c) return;
  c->amount = 0;
  c->ms = 0;
  for (Record& r : c->open) {
    r.base_amount = r.amount;
    r.base_ms = r.elapsed;
    r.counted_amount = r.counted_ms = 0;
  }
}

void netprof_report() {
  State& s = state();
  if (s.log_path.empty()) return;
  for (const auto& c : s.counters) {
    const char* format = format_of(c->kind);
    if (!format) continue;
    const double seconds = c->ms * 0.001;
    const double rate = seconds != 0 ? c->amount / seconds : 0;
    char line[256];
    const int n = std::snprintf(line, sizeof line - 1, format, long(c->amount), seconds, rate);
    if (n <= 0) continue;
    std::string text(line, size_t(std::min(n, int(sizeof line - 2))));
    text += '\n';
    // A log that cannot be opened loses this line only.
    const win::HANDLE h = win::CreateFileA(s.log_path.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ,
                                           nullptr, win::OPEN_ALWAYS, 0, win::HANDLE());
    if (!h || h == win::INVALID_HANDLE_VALUE) continue;
    win::SetFilePointer(h, 0, nullptr, win::FILE_END);
    win::DWORD put = 0;
    win::WriteFile(h, text.data(), win::DWORD(text.size()), &put, nullptr);
    win::CloseHandle(h);
  }
}

void netprof_clear() {
  state().counters.clear();
}

const char* netprof_log_path() {
  return state().log_path.c_str();
}
