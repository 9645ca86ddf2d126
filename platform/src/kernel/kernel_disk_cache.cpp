// The simulated disk cache behind the power-cut hook. While a policy that
// loses changes is armed, every file written is remembered as it stood at
// its last flush (or when first touched), with the writes and length changes
// made since, in order; folder changes (creating, renaming, deleting) are
// remembered until their folder is flushed. When the power goes, each file
// is rebuilt from its flushed image and the changes the policy keeps, and
// the folder changes not flushed are undone, newest first.
#include "kernel/kernel_disk_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "win/kernel_testing.h"

namespace win::disk_cache {

namespace {

using Key = std::pair<uint64_t, uint64_t>;  // device, inode

struct Change {
  Key file;
  bool is_length;
  uint64_t offset;  // or the new length
  std::string bytes;
};

struct Tracked {
  int fd = -1;  // a descriptor of our own, so that names do not matter
  std::string image;
};

enum class FolderOp { Create, Rename, Unlink };

struct FolderChange {
  FolderOp op;
  std::string folder;
  std::string a, b;  // the name (Create, Unlink), or from and to (Rename)
  std::string kept;  // a link to the file that the change put out of reach
};

struct State {
  std::mutex mu;
  std::atomic<bool> on{false};
  int policy = 0;
  uint32_t seed = 0;
  uint32_t links = 0;
  std::map<Key, Tracked> files;
  std::vector<Change> changes;
  std::vector<FolderChange> folder_changes;
};

State& state() {
  static State* s = new State;
  return *s;
}

std::string folder_of(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

bool key_of(int fd, Key* key) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *key = Key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool read_all(int fd, std::string* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  out->assign(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = ::pread(fd, out->data() + done, out->size() - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out->resize(done);
  return true;
}

// The file's entry, made from what it holds now when it has none.
Tracked* track(State& s, int fd, Key* key) {
  if (!key_of(fd, key)) return nullptr;
  auto it = s.files.find(*key);
  if (it != s.files.end()) return &it->second;
  Tracked t;
  t.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (t.fd < 0) return nullptr;
  read_all(t.fd, &t.image);
  return &s.files.emplace(*key, std::move(t)).first->second;
}

// A link to `host` under a hidden name in its folder, so that the file
// stays reachable after a change takes its name away.
std::string keep_link(State& s, const std::string& host) {
  std::string name =
      folder_of(host) + "/.q5cut-" + std::to_string(::getpid()) + "-" + std::to_string(++s.links);
  return ::link(host.c_str(), name.c_str()) == 0 ? name : std::string();
}

void forget(State& s) {
  for (auto& [key, t] : s.files) ::close(t.fd);
  for (const FolderChange& c : s.folder_changes) {
    if (!c.kept.empty()) ::unlink(c.kept.c_str());
  }
  s.files.clear();
  s.changes.clear();
  s.folder_changes.clear();
  s.on = false;
}

void apply_change(std::string* image, const Change& c) {
  if (c.is_length) {
    image->resize(static_cast<size_t>(c.offset), '\0');
    return;
  }
  size_t end = static_cast<size_t>(c.offset) + c.bytes.size();
  if (image->size() < end) image->resize(end, '\0');
  std::copy(c.bytes.begin(), c.bytes.end(), image->begin() + static_cast<long>(c.offset));
}

bool survives(const State& s, size_t index, size_t count) {
  switch (static_cast<test::PowerCutPolicy>(s.policy)) {
    case test::PowerCutPolicy::kKeepAll:
      return true;
    case test::PowerCutPolicy::kDropAll:
      return false;
    case test::PowerCutPolicy::kKeepNewest:
      return index + 1 == count;
    case test::PowerCutPolicy::kReorder: {
      // Writes reach the disk in an order of the cache's own: any of them
      // may have made it, whatever came before.
      uint32_t h = (s.seed + 1) * 2654435761u ^ static_cast<uint32_t>(index) * 40503u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      return (h & 1) != 0;
    }
  }
  return true;
}

}  // namespace

bool tracking() {
  return state().on.load(std::memory_order_relaxed);
}

void start(int policy, uint32_t seed) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  forget(s);
  s.on = static_cast<test::PowerCutPolicy>(policy) != test::PowerCutPolicy::kKeepAll;
  s.policy = policy;
  s.seed = seed;
}

void stop() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  forget(s);
}

void note_write(int fd, uint64_t offset, const void* data, size_t count) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.on || count == 0) return;
  Key key;
  if (!track(s, fd, &key)) return;
  s.changes.push_back(Change{key, false, offset, std::string(static_cast<const char*>(data), count)});
}

void note_length(int fd, uint64_t length) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.on) return;
  Key key;
  if (!track(s, fd, &key)) return;
  s.changes.push_back(Change{key, true, length, {}});
}

void note_truncate_at_open(const std::string& host) {
  if (!tracking()) return;
  int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  note_length(fd, 0);
  ::close(fd);
}

void note_file_flushed(int fd) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.on) return;
  Key key;
  if (!key_of(fd, &key)) return;
  auto it = s.files.find(key);
  if (it == s.files.end()) return;
  ::close(it->second.fd);
  s.files.erase(it);
  s.changes.erase(
      std::remove_if(s.changes.begin(), s.changes.end(), [&](const Change& c) { return c.file == key; }),
      s.changes.end());
}

void note_created(const std::string& host) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.on) return;
  s.folder_changes.push_back(FolderChange{FolderOp::Create, folder_of(host), host, {}, {}});
}

void note_rename(const std::string& from, const std::string& to) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.on) return;
  struct stat st;
  std::string kept = ::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? keep_link(s, to) : std::string();
  s.folder_changes.push_back(FolderChange{FolderOp::Rename, folder_of(to), from, to, kept});
}

void note_unlink(const std::string& host) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.on) return;
  s.folder_changes.push_back(FolderChange{FolderOp::Unlink, folder_of(host), host, {}, keep_link(s, host)});
}

void note_folder_flushed(const std::string& host_folder) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.on) return;
  std::string folder = host_folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  auto& v = s.folder_changes;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const FolderChange& c) {
                           if (c.folder != folder) return false;
                           if (!c.kept.empty()) ::unlink(c.kept.c_str());
                           return true;
                         }),
          v.end());
}

void drop_last_folder_change() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.folder_changes.empty()) return;
  if (!s.folder_changes.back().kept.empty()) ::unlink(s.folder_changes.back().kept.c_str());
  s.folder_changes.pop_back();
}

void lose_power() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.on) return;
  // File contents first (through our own descriptors, whatever their names
  // are now), then the folders.
  std::map<Key, std::string> images;
  for (auto& [key, t] : s.files) images[key] = t.image;
  for (size_t i = 0; i < s.changes.size(); ++i) {
    if (survives(s, i, s.changes.size())) apply_change(&images[s.changes[i].file], s.changes[i]);
  }
  for (auto& [key, t] : s.files) {
    const std::string& image = images[key];
    if (::ftruncate(t.fd, static_cast<off_t>(image.size())) != 0) continue;
    size_t done = 0;
    while (done < image.size()) {
      ssize_t n = ::pwrite(t.fd, image.data() + done, image.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  for (size_t i = s.folder_changes.size(); i-- > 0;) {
    FolderChange& c = s.folder_changes[i];
    switch (c.op) {
      case FolderOp::Create:
        ::unlink(c.a.c_str());
        break;
      case FolderOp::Rename:
        ::rename(c.b.c_str(), c.a.c_str());
        if (!c.kept.empty() && ::rename(c.kept.c_str(), c.b.c_str()) == 0) c.kept.clear();
        break;
      case FolderOp::Unlink:
        if (!c.kept.empty() && ::rename(c.kept.c_str(), c.a.c_str()) == 0) c.kept.clear();
        break;
    }
  }
  forget(s);
}

}  // namespace win::disk_cache
