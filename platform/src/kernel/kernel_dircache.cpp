// Folder listings for the case-insensitive name lookup, kept up to date by
// the host's change notices, so that making many files in one folder does
// not read the folder again for each one.
#include "kernel/kernel_dircache.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/kernel_internal.h"
#include "win/kernel_testing.h"

namespace win::dircache {

namespace {

std::atomic<long> g_reads{0};
std::atomic<bool> g_forked{false};  // set in the child of a fork

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;
// Folders kept at once; the least recently used one is dropped beyond it.
constexpr size_t kMaxFolders = 64;

std::string fold(const std::string& cp1252) {
  std::string k = cp1252;
  for (char& c : k) c = static_cast<char>(cp1252_upper(static_cast<unsigned char>(c)));
  return k;
}

// The host spellings of a folder's names by their upper-cased code page 1252
// form; each list in byte order.
using Names = std::unordered_map<std::string, std::vector<std::string>>;

void add_name(Names& names, const char* host_name) {
  std::string cp;
  if (!utf8_to_cp1252_exact(host_name, &cp)) return;  // no Windows spelling
  std::vector<std::string>& v = names[fold(cp)];
  auto at = std::lower_bound(v.begin(), v.end(), host_name, [](const std::string& a, const char* b) {
    return std::strcmp(a.c_str(), b) < 0;
  });
  if (at == v.end() || *at != host_name) v.insert(at, host_name);
}

void remove_name(Names& names, const char* host_name) {
  std::string cp;
  if (!utf8_to_cp1252_exact(host_name, &cp)) return;
  auto it = names.find(fold(cp));
  if (it == names.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), std::string(host_name)), v.end());
  if (v.empty()) names.erase(it);
}

bool read_folder(const std::string& folder, Names* names) {
  g_reads.fetch_add(1, std::memory_order_relaxed);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    add_name(*names, e->d_name);
  }
  ::closedir(d);
  return true;
}

bool lookup(const Names& names, const std::string& name_cp1252, std::string* found) {
  auto it = names.find(fold(name_cp1252));
  if (it == names.end() || it->second.empty()) return false;
  *found = it->second.front();
  return true;
}

// File systems whose other clients change folders without a notice here,
// and those whose names the kernel makes and drops without one.
bool notices_incomplete(const std::string& folder) {
  struct statfs fs;
  if (::statfs(folder.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x00C36400UL:  // Ceph
    case 0x01021997UL:  // 9P
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x9FA0UL:      // proc
    case 0x62656572UL:  // sysfs
    case 0x27E0EBUL:    // cgroup
    case 0x63677270UL:  // cgroup2
    case 0x64626720UL:  // debugfs
    case 0x74726163UL:  // tracefs
    case 0x73636673UL:  // securityfs
    case 0xCAFE4A11UL:  // bpf
    case 0x6165676CUL:  // pstore
    case 0x62656570UL:  // configfs
    case 0xDE5E81E4UL:  // efivarfs
    case 0x1CD1UL:      // devpts
      return true;
    default:
      return false;
  }
}

struct Folder {
  Names names;
  // Upper-cased names whose last notice was a move away. Two names swapped
  // in one step tell of it as two moves, one back over the other, that
  // would leave only one of them: such a name may still be there.
  std::unordered_set<std::string> moved_away;
  uint64_t used = 0;
  bool listed = false;  // false: read it before use
  // The path it was last looked up by with its lstat, and that lstat's
  // device and inode: a later lstat of the same path showing the same ones
  // shows the same folder still there.
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
};

struct Cache;
Cache* g_cache = nullptr;  // the one below, for the fork hook

struct Cache {
  std::mutex mu;
  int fd = -1;
  bool unavailable = false;
  uint64_t clock = 0;
  std::unordered_map<int, Folder> folders;       // by watch
  std::unordered_map<std::string, int> by_path;  // watch of a folder by the path it was noted under

  // The lock is held across a fork, so that the copy, where the thread
  // that held it is gone, finds it free and the listings whole.
  Cache() {
    g_cache = this;
    ::pthread_atfork([] { g_cache->mu.lock(); }, [] { g_cache->mu.unlock(); },
                     [] {
                       g_forked.store(true, std::memory_order_relaxed);
                       g_cache->mu.unlock();
                     });
  }

  // The notices descriptor of this process (a child made by fork shares its
  // parent's, whose notices it must not take). The fork is learnt from the
  // C library's fork hook rather than by asking for the process id at every
  // look-up.
  bool ready() {
    if (fd >= 0 && g_forked.exchange(false, std::memory_order_relaxed)) {
      ::close(fd);
      fd = -1;
      folders.clear();
      by_path.clear();
      unavailable = false;
    }
    if (fd < 0 && !unavailable) {
      fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd < 0) unavailable = true;
    }
    return fd >= 0;
  }

  // Applies every notice waiting, in order. Each says that a name now is or
  // is not in a folder, so one applied after a listing that already showed
  // its change leaves the listing as it was.
  void drain() {
    alignas(inotify_event) char buf[16384];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;
      }
      // A read hands over every notice that fits; with room left for the
      // largest one, none was left waiting, and asking again is spared.
      const bool emptied = static_cast<size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buf;
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) {
          for (auto& [wd, f] : folders) {
            f.listed = false;
            f.names.clear();
            f.moved_away.clear();
          }
          continue;
        }
        auto it = folders.find(ev->wd);
        if (it == folders.end()) continue;
        if (ev->mask & (IN_IGNORED | IN_DELETE_SELF)) {
          forget(it);
          continue;
        }
        if (!it->second.listed || ev->len == 0) continue;
        Folder& f = it->second;
        if (ev->mask & (IN_CREATE | IN_MOVED_TO)) add_name(f.names, ev->name);
        if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) remove_name(f.names, ev->name);
        std::string cp;
        if (utf8_to_cp1252_exact(ev->name, &cp)) {
          if (ev->mask & IN_MOVED_FROM) {
            f.moved_away.insert(fold(cp));
          } else if (!f.moved_away.empty()) {
            f.moved_away.erase(fold(cp));
          }
        }
      }
      if (emptied) return;
    }
  }

  void forget(std::unordered_map<int, Folder>::iterator it) {
    auto at = by_path.find(it->second.path);
    if (at != by_path.end() && at->second == it->first) by_path.erase(at);
    folders.erase(it);
  }

  void drop_oldest() {
    while (folders.size() > kMaxFolders) {
      auto oldest = folders.begin();
      for (auto it = folders.begin(); it != folders.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
      ::inotify_rm_watch(fd, oldest->first);
      forget(oldest);
    }
  }
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

bool read_and_find(const std::string& folder, const std::string& name_cp1252, std::string* found) {
  Names names;
  return read_folder(folder, &names) && lookup(names, name_cp1252, found);
}

}  // namespace

bool find_nocase(const std::string& folder, const std::string& name_cp1252, std::string* found,
                 const struct stat* folder_st) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mu);
  if (!c.ready()) return read_and_find(folder, name_cp1252, found);
  // The watch names the folder the path leads to now (the same watch for
  // every path to one folder, a new one when the folder was replaced).
  const int wd = ::inotify_add_watch(c.fd, folder.c_str(), kMask);
  if (wd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return read_and_find(folder, name_cp1252, found);  // out of watches, or not allowed
  }
  c.drain();
  auto it = c.folders.find(wd);
  if (it == c.folders.end()) {
    if (notices_incomplete(folder)) {
      ::inotify_rm_watch(c.fd, wd);
      c.drain();
      return read_and_find(folder, name_cp1252, found);
    }
    it = c.folders.emplace(wd, Folder{}).first;
  }
  it->second.used = ++c.clock;
  if (!it->second.listed) {
    Names names;
    if (!read_folder(folder, &names)) {
      ::inotify_rm_watch(c.fd, wd);
      c.forget(it);
      c.drain();
      return false;
    }
    it->second.names = std::move(names);
    it->second.moved_away.clear();
    it->second.listed = true;
    // Changes made while the folder was being read.
    c.drain();
    it = c.folders.find(wd);
    // A folder that went meanwhile, or a queue that overflowed and dropped
    // the listing: the folder as it is now answers.
    if (it == c.folders.end() || !it->second.listed) return read_and_find(folder, name_cp1252, found);
  }
  const bool any = lookup(it->second.names, name_cp1252, found);
  const Folder& noted = it->second;
  if (folder_st && S_ISDIR(folder_st->st_mode) &&
      !(noted.path == folder && noted.dev == folder_st->st_dev && noted.ino == folder_st->st_ino)) {
    // The watch was added after the lstat: it is on that folder or on one
    // put in its place since. Noted only when the lstat still shows the
    // same folder, so that a listing noted under a path is that folder's.
    struct stat now;
    if (::lstat(folder.c_str(), &now) == 0 && now.st_dev == folder_st->st_dev &&
        now.st_ino == folder_st->st_ino) {
      Folder& f = it->second;
      if (!f.path.empty() && f.path != folder) c.by_path.erase(f.path);
      f.path = folder;
      f.dev = now.st_dev;
      f.ino = now.st_ino;
      c.by_path[folder] = wd;
    }
  }
  c.drop_oldest();
  return any;
}

bool known_absent(const std::string& folder, const struct stat& folder_st, const std::string& name_cp1252) {
  if (!S_ISDIR(folder_st.st_mode)) return false;
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mu);
  if (!c.ready()) return false;
  auto at = c.by_path.find(folder);
  if (at == c.by_path.end()) return false;
  const int wd = at->second;
  // Notices of every change made before this point, by anyone, are queued
  // by now: once applied, the listing is the folder as it is. Applying them
  // may drop the folder's entry (the folder went), so it is looked up again.
  c.drain();
  at = c.by_path.find(folder);
  if (at == c.by_path.end() || at->second != wd) return false;
  auto it = c.folders.find(wd);
  if (it == c.folders.end() || !it->second.listed || it->second.path != folder ||
      it->second.dev != folder_st.st_dev || it->second.ino != folder_st.st_ino)
    return false;
  it->second.used = ++c.clock;
  std::string found;
  return !lookup(it->second.names, name_cp1252, &found) && !it->second.moved_away.count(fold(name_cp1252));
}

}  // namespace win::dircache

long win::test::folder_reads() {
  return win::dircache::g_reads.load(std::memory_order_relaxed);
}

bool win::test::in_forked_copy(bool (*child)()) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::alarm(10);
    ::_exit(child() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool win::test::swap_host_names(const char* a, const char* b) {
  constexpr unsigned kRenameExchange = 2;  // renameat2's swap
  return ::syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, kRenameExchange) == 0;
}

void win::test::hold_folder_listings(unsigned milliseconds, void (*held)()) {
  std::lock_guard<std::mutex> lock(win::dircache::cache().mu);
  held();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
