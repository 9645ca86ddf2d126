// Open files and folder searches over POSIX: the kernel object table, the
// handle calls, and the write-fault hooks that tests use to prove crash
// safety.
#include "kernel/kernel_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/kernel_disk_cache.h"
#include "kernel/kernel_path.h"
#include "win/kernel_fsextra.h"
#include "win/kernel_testing.h"

namespace win {

namespace {

// None marks a free slot in the table; each handle call names the kind it takes, so a search
// handle given to ReadFile is refused as invalid.
enum class Kind { None, File, Find, Process };

// What one handle stands for. A File uses fd, access, delete_on_close, borrowed and host; a Find
// uses hits and next; a Process uses pid alone. Destroying an Object does not close fd: that is
// left to whoever drops it.
struct Object {
  Kind kind = Kind::None;
  // In a live object 1 to 0x7FFF; 0 only in a slot that has never been handed out.
  uint16_t gen = 0;
  int fd = -1;
  DWORD access = 0;  // GENERIC_READ / GENERIC_WRITE
  bool delete_on_close = false;
  bool borrowed = false;  // a standard handle's descriptor, never closed here
  // The path the file was opened by, kept for the delete on close and for noting a folder's flush.
  // It does not follow a later rename.
  std::string host;
  // The whole result of a search, gathered and sorted by FindFirstFileA; next is the index of the
  // hit that FindNextFileA gives out.
  std::vector<WIN32_FIND_DATAA> hits;
  size_t next = 0;
  pid_t pid = 0;  // a process object's
};

// Handle layout: low 16 bits the index (1 and up), bits 16-30 the
// generation, bit 31 clear (so that the value is a positive HFILE too).
constexpr uint32_t kMaxObjects = 0xFFFF;

// Slot 0 holds a null pointer and is never used, so index 0 can mean "no handle" and loops start
// at 1. The other slots always hold an Object, a free one being of kind None. The vector grows but
// never shrinks.
struct Objects {
  std::mutex mu;
  std::vector<std::unique_ptr<Object>> slots{1};
};

// The table is allocated once and never destroyed, so handle calls made from static destructors at
// exit still find it.
Objects& objects() {
  static Objects* o = new Objects;
  return *o;
}

// Takes the lowest free slot or adds one, and returns the handle that names it. On a full table it
// returns INVALID_HANDLE_VALUE and the object is destroyed, but its descriptor stays open and is
// still the caller's to close.
HANDLE add_object(std::unique_ptr<Object> obj) {
  Objects& t = objects();
  std::lock_guard<std::mutex> lock(t.mu);
  size_t index = 0;
  for (size_t i = 1; i < t.slots.size(); ++i) {
    if (t.slots[i]->kind == Kind::None) {
      index = i;
      break;
    }
  }
  if (index == 0) {
    // The size counts slot 0 too, so the last index handed out is 0xFFFF, the highest that fits in
    // the low 16 bits.
    if (t.slots.size() > kMaxObjects) {
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return INVALID_HANDLE_VALUE;
    }
    index = t.slots.size();
    t.slots.push_back(std::make_unique<Object>());
  }
  // Steps on from the slot's last generation and wraps from 0x7FFF to 1, skipping 0, so a handle
  // is never zero and bit 31 stays clear. Slot 3 on its second use gives generation 2 and the
  // handle 0x00020003.
  uint16_t gen = static_cast<uint16_t>((t.slots[index]->gen % 0x7FFF) + 1);
  obj->gen = gen;
  t.slots[index] = std::move(obj);
  return HANDLE((static_cast<uint32_t>(gen) << 16) | static_cast<uint32_t>(index));
}

// The object of a handle (of the kind asked for), or null with
// ERROR_INVALID_HANDLE. Objects are only used on the program's thread.
Object* find_object(HANDLE h, Kind kind) {
  // The pointer returned outlives the lock. It stays good while the table grows, since the slots
  // own their objects by pointer, but it dangles once drop_object has run on the handle.
  Objects& t = objects();
  std::lock_guard<std::mutex> lock(t.mu);
  uint32_t index = h.v & 0xFFFF;
  uint32_t gen = (h.v >> 16) & 0x7FFF;
  if ((h.v & 0x80000000u) == 0 && index != 0 && index < t.slots.size()) {
    Object* o = t.slots[index].get();
    // A closed handle fails here even when its slot is in use again, because the new object has a
    // later generation.
    if (o->kind == kind && o->gen == gen) return o;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Frees the slot of a handle that find_object has just accepted; the index is not checked again.
// The generation is carried over to the empty object so that the next add_object moves past it and
// old copies of the handle stay invalid.
void drop_object(HANDLE h) {
  Objects& t = objects();
  std::lock_guard<std::mutex> lock(t.mu);
  uint32_t index = h.v & 0xFFFF;
  uint16_t gen = t.slots[index]->gen;
  t.slots[index] = std::make_unique<Object>();
  t.slots[index]->gen = gen;
}

// Write faults.
struct Faults {
  std::mutex mu;
  // Shared by writes, flushes and, with count_changes, other changes to the disk, so that they all
  // count in one sequence.
  int countdown = 0;  // the n-th write from now fails; 0: none armed
  // Says what happens when countdown runs out: true cuts the power, false fails that one call.
  bool power = false;
  // How many bytes of the write under way still reach the file when the power is cut.
  uint32_t keep = 0;
  // The power is out: from here on writes, flushes and changes are refused until
  // clear_write_faults.
  bool dead = false;
  int calls = 0;               // writes and flushes since a fault was armed
  int flush_countdown = 0;     // the n-th flush from now fails; 0: none armed
  int flush_failed_at = 0;     // the call that the failed flush was
  bool count_changes = false;  // every change to the disk counts, not only writes and flushes
};

Faults& faults() {
  static Faults* f = new Faults;
  return *f;
}

// Fail refuses the call with nothing written. Cut is given once, to the call during which the
// power goes, and obliges the caller to run disk_cache::lose_power.
enum class Fault { None, Fail, Cut };

// Counts one write or flush and decides its fate; keep is set only with Cut. With countdown at 3,
// two calls pass and the third takes it to 0 and fails. After a plain failure the countdown rests
// at 0, so later calls pass again.
Fault next_write_fault(uint32_t* keep) {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  ++f.calls;
  if (f.dead) return Fault::Fail;
  if (f.countdown > 0 && --f.countdown == 0) {
    if (f.power) {
      f.dead = true;
      *keep = f.keep;
      return Fault::Cut;
    }
    return Fault::Fail;
  }
  return Fault::None;
}

// Whether this flush is the one that fail_nth_flush planted.
bool planted_flush_fails() {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  // Counts down only when a flush fault is armed, and is true for the one flush that brings it to
  // 0.
  if (f.flush_countdown <= 0 || --f.flush_countdown != 0) return false;
  // next_write_fault has already counted this flush in calls, so the number is that of the flush
  // itself, counted among the writes.
  f.flush_failed_at = f.calls;
  return true;
}

constexpr uint64_t kEpochDiff = 11644473600ull;  // seconds from 1601 to 1970

// Counts 100-nanosecond steps from 1601; anything finer is dropped. Second 0 with 100 nanoseconds
// gives 116444736000000001.
FILETIME to_filetime(int64_t sec, int64_t nsec) {
  uint64_t t = (static_cast<uint64_t>(sec + static_cast<int64_t>(kEpochDiff)) * 10000000ull) +
               static_cast<uint64_t>(nsec / 100);
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(t >> 32)};
}

// The inverse of to_filetime. A time before 1970 gives negative seconds while the nanoseconds stay
// at 0 or more, the form a timespec needs.
timespec from_filetime(const FILETIME& ft) {
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  int64_t sec = static_cast<int64_t>(t / 10000000ull) - static_cast<int64_t>(kEpochDiff);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>((t % 10000000ull) * 100);
  return ts;
}

// Wildcard match of code page 1252 texts without regard to case.
bool wild(const char* p, const char* n) {
  // The last star seen and the place in the name where its match ends for now. On a mismatch the
  // star takes in one more character and the rest is tried again; earlier stars never need another
  // look. With "*ab" on "aab" the first try fails at the second "a", the star then takes the first
  // "a", and "ab" fits.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && cp1252_upper(static_cast<unsigned char>(*p)) ==
                                       cp1252_upper(static_cast<unsigned char>(*n)))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // The name is used up, so the pattern matches only if nothing but stars was left of it.
  return *p == '\0';
}

}  // namespace

// Asked by calls that change the disk without writing data, before they change it. True means the
// power is out and the call must fail; the error is already set. Such changes count towards the
// countdown only when count_changes is on, but once the power is out they are refused either way.
bool power_cut_refuses() {
  Faults& f = faults();
  bool cut = false;
  {
    std::lock_guard<std::mutex> lock(f.mu);
    if (f.count_changes && !f.dead) {
      ++f.calls;
      if (f.countdown > 0 && --f.countdown == 0) f.dead = cut = true;
    }
    if (!f.dead) return false;
  }
  // Runs after the lock is released, and only for the call that made the cut, so the cache loses
  // its data once.
  if (cut) disk_cache::lose_power();
  SetLastError(ERROR_WRITE_FAULT);
  return true;
}

// Fills a search entry from a stat result. There is no creation time in it, so the last write time
// serves for both; a folder's size stays 0.
void fill_find_data(const struct stat& st, const std::string& name_cp1252, WIN32_FIND_DATAA* d) {
  *d = WIN32_FIND_DATAA{};
  d->dwFileAttributes = attributes_of(st, name_cp1252);
  d->ftCreationTime = to_filetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  d->ftLastAccessTime = to_filetime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  d->ftLastWriteTime = to_filetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (!S_ISDIR(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  }
  copy_out(name_cp1252, d->cFileName, MAX_PATH);
}

DWORD attributes_of(const struct stat& st, const std::string& name_cp1252) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!S_ISREG(st.st_mode)) {
    // Pipes, sockets and devices land here, and so does a broken link, which FindFirstFileA
    // describes by the link itself.
    a |= FILE_ATTRIBUTE_DEVICE;
  } else {
    a |= FILE_ATTRIBUTE_ARCHIVE;
    // Only the owner's write bit decides, the same test by which create_file_once refuses to open
    // a file for writing.
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  }
  // Dot files show as hidden, but the entries "." and ".." do not: the first fails the length
  // test, the second is named.
  if (name_cp1252.size() > 1 && name_cp1252[0] == '.' && name_cp1252 != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

// Applies the old DOS rules for dots before the plain match. "*.*" takes every name, "read*.*"
// also takes "readme", and "*." takes only names without a dot, such as "makefile".
bool name_matches(const std::string& pattern, const std::string& name) {
  if (pattern == "*" || pattern == "*.*") return true;
  bool has_dot = name.find('.') != std::string::npos;
  if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && !has_dot &&
      wild(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str())) {
    return true;
  }
  // A pattern of nothing but dots is kept out of this rule, since stripping it would leave an
  // empty pattern; "." and ".." are matched as they stand.
  if (pattern.size() > 1 && pattern.back() == '.' && pattern.find_first_not_of('.') != std::string::npos) {
    std::string p = pattern;
    while (!p.empty() && p.back() == '.') p.pop_back();
    return !has_dot && wild(p.c_str(), name.c_str());
  }
  return wild(pattern.c_str(), name.c_str());
}

namespace {

// Planted failures for CreateFileA, held apart from the write faults: clear_write_faults does not
// touch them.
struct OpenFaults {
  std::mutex mu;
  int count = 0;
  int skip = 0;  // opens that succeed before the failing ones
  DWORD error = 0;
};

OpenFaults& open_faults() {
  static OpenFaults* f = new OpenFaults;
  return *f;
}

bool open_fault_planted() {
  OpenFaults& f = open_faults();
  std::lock_guard<std::mutex> lock(f.mu);
  if (f.count <= 0) return false;
  // Opens are skipped only while failures are still planted, so a leftover skip has no effect once
  // count is 0.
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  --f.count;
  SetLastError(f.error);
  return true;
}

}  // namespace

bool test::make_host_fifo(const char* host_path) {
  return host_path && ::mkfifo(host_path, 0600) == 0;
}

// Fails the next n opens with the given error; n of 0 or less removes what was planted.
void test::fail_next_opens(int n, DWORD error) {
  OpenFaults& f = open_faults();
  std::lock_guard<std::mutex> lock(f.mu);
  f.count = n > 0 ? n : 0;
  f.skip = 0;
  f.error = error;
}

void test::fail_nth_open(int n, DWORD error, int count) {
  OpenFaults& f = open_faults();
  std::lock_guard<std::mutex> lock(f.mu);
  // Lets n - 1 opens through and then fails count of them: with n = 3 and count = 2 the third and
  // fourth opens fail. An n or count of 0 or less plants nothing.
  f.count = n > 0 && count > 0 ? count : 0;
  f.skip = n > 0 ? n - 1 : 0;
  f.error = error;
}

namespace {
// Carried in the flags from CreateFileA to the open; no caller's flag.
constexpr DWORD kOwnerOnly = 0x00400000u;
// Only the address of this byte matters: CreateFileA compares the caller's descriptor pointer with
// it and never reads through it.
char g_owner_only_descriptor;
}  // namespace

void* OwnerOnlySecurityDescriptor() {
  return &g_owner_only_descriptor;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE /*template_file*/) {
  // The private bit is cleared first, so that only the descriptor test on the next line can set
  // it.
  flags &= ~kOwnerOnly;
  if (security && security->lpSecurityDescriptor == &g_owner_only_descriptor) flags |= kOwnerOnly;
  // Comes before every other check, so each call counts as an open for the planted faults, even
  // one with bad arguments or for a port.
  if (open_fault_planted()) return INVALID_HANDLE_VALUE;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int port = 0;
  // Ports are recognised before the name is resolved as a path, so they never reach the file
  // system rules below.
  if (comm_port_number(name, &port)) return open_comm_port(port, access, disposition);
  LastPart last;
  std::string host = host_path_with_last(name, &last);
  if (host.empty()) return INVALID_HANDLE_VALUE;
  // Of the share modes only 0 is told apart, as an exclusive open; any other value shares with all
  // opens that are not exclusive.
  return create_file_host(host, access, disposition, flags, share == 0, &last);
}

// Wraps a descriptor that is already open. On success the handle owns it and CloseHandle closes
// it; on INVALID_HANDLE_VALUE it still belongs to the caller. No share lock is taken here.
HANDLE adopt_host_descriptor(int fd, DWORD access, const std::string& host) {
  auto obj = std::make_unique<Object>();
  obj->kind = Kind::File;
  obj->fd = fd;
  obj->access = access & (GENERIC_READ | GENERIC_WRITE);
  obj->host = host;
  return add_object(std::move(obj));
}

// Lends the descriptor without giving it away: it is good only until the handle closes, and the
// caller must not close it.
int descriptor_of(HANDLE h) {
  Object* o = find_object(h, Kind::File);
  return o ? o->fd : -1;
}

namespace {

HANDLE create_file_once(const std::string& host, DWORD access, DWORD disposition, DWORD flags, bool exclusive,
                        const LastPart* known, bool* raced);

}  // namespace

HANDLE create_file_host(const std::string& host, DWORD access, DWORD disposition, DWORD flags, bool exclusive,
                        const LastPart* known) {
  // OPEN_ALWAYS and CREATE_ALWAYS are one step on Windows; here another
  // process can make or delete the file between the look and the open, and
  // the open is then tried again, looking at the file afresh.
  for (int tries = 0;; ++tries) {
    bool raced = false;
    HANDLE h =
        create_file_once(host, access, disposition, flags, exclusive, tries == 0 ? known : nullptr, &raced);
    // Up to 17 tries are made in all; after that the last failure and its error stand.
    if (!raced || tries >= 16) return h;
  }
}

namespace {

// One look and one open. It sets raced to true, and otherwise leaves it alone, when the file
// appeared or vanished between the two and the disposition allows either case. On every failure
// the descriptor is closed and the last error set.
HANDLE create_file_once(const std::string& host, DWORD access, DWORD disposition, DWORD flags, bool exclusive,
                        const LastPart* known, bool* raced) {
  if (access & GENERIC_ALL) access |= GENERIC_READ | GENERIC_WRITE;
  const bool want_write = (access & GENERIC_WRITE) != 0;
  const bool want_read = (access & GENERIC_READ) != 0;
  // CREATE_ALWAYS has no such demand: it may empty a file for a caller that asked for no write
  // access.
  if (disposition == TRUNCATE_EXISTING && !want_write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // What resolving the path just learnt stands for the look at the file: a
  // name not there, or one there that is no link (a link is followed here).
  // A file made or deleted since is met by the open below as by any race.
  struct stat st;
  bool exists;
  if (known && known->state == LastPart::kAbsent) {
    exists = false;
  } else if (known && known->state == LastPart::kFound && !S_ISLNK(known->st.st_mode)) {
    st = known->st;
    exists = true;
  } else {
    exists = ::stat(host.c_str(), &st) == 0;
  }
  // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS, which is how a caller gets a
  // handle to flush its entries.
  if (exists && S_ISDIR(st.st_mode) && !(flags & FILE_FLAG_BACKUP_SEMANTICS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (exists && disposition == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    if (known && known->parent_is_folder) {
      SetLastError(ERROR_FILE_NOT_FOUND);  // its folder is there, the name not
    } else {
      set_error_from_errno(ENOENT, &host);
    }
    return INVALID_HANDLE_VALUE;
  }
  const bool truncate = exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
  // Checked by hand because open would let a privileged user write to a file whose write bits are
  // off.
  if (exists && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR) && (want_write || truncate)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const bool create = !exists;
  // Must come before anything is made on the disk, including the special folder below, so that
  // nothing changes after a power cut.
  if ((create || truncate) && power_cut_refuses()) return INVALID_HANDLE_VALUE;
  // A file made in a folder found on the way needs no folder made.
  if (create && !(known && known->parent_is_folder)) ensure_special_folder_for(host);

  int oflags = O_CLOEXEC;
  if (exists && S_ISDIR(st.st_mode)) {
    oflags |= O_RDONLY | O_DIRECTORY;
  } else if (want_write || truncate) {
    // Emptying the file needs a writable descriptor even if the caller did not ask to write; the
    // object's access still lacks GENERIC_WRITE, so WriteFile refuses such a handle.
    oflags |= O_RDWR;
  } else {
    oflags |= O_RDONLY;
  }
  // O_EXCL makes the open fail with EEXIST if the file has appeared since the look. Without it a
  // file made by another process would be opened and taken for one made here.
  if (create) oflags |= O_CREAT | O_EXCL;
  // Truncation waits until the share check below has passed: a refused open
  // must leave the file as it was.
  if (truncate) disk_cache::note_truncate_at_open(host);
  // Takes effect only when the open makes the file, and the umask narrows it further. The
  // owner-only flag turns 0666 into 0600 and 0444 into 0400.
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (flags & kOwnerOnly) mode &= 0600;
  int fd = ::open(host.c_str(), oflags, mode);
  bool path_only = false;
  // An open for attributes alone needs no right to read the file. O_PATH gives a descriptor that
  // fstat accepts even so, but that cannot be read, written or locked.
  if (fd < 0 && errno == EACCES && !want_write && !want_read && !create && !truncate) {
    fd = ::open(host.c_str(), O_PATH | O_CLOEXEC);
    path_only = fd >= 0;
  }
  if (fd < 0) {
    // For CREATE_NEW an existing file is the final answer, and for OPEN_EXISTING a missing one is,
    // so neither of them is tried again.
    const bool either = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
    *raced = either && ((create && errno == EEXIST) || (!create && errno == ENOENT));
    set_error_from_errno(errno, &host, ErrnoOp::CreateNew);
    return INVALID_HANDLE_VALUE;
  }
  // Share mode 0 holds the file alone, against every other open of it in
  // this or another process, until the handle closes or its process ends.
  // Every other open of a file shares it with all opens but those. Folders
  // and attribute-only opens take part in neither.
  const bool plain_file = !(exists && S_ISDIR(st.st_mode)) && !path_only;
  // The lock belongs to this open, not to the process, so two opens in one process clash as well.
  // LOCK_NB makes a clash fail at once instead of waiting.
  if (plain_file && ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    // Saved because close may change errno.
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) {
      SetLastError(ERROR_SHARING_VIOLATION);
    } else {
      set_error_from_errno(e, &host);
    }
    return INVALID_HANDLE_VALUE;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    set_error_from_errno(e, &host, ErrnoOp::Write);
    return INVALID_HANDLE_VALUE;
  }
  if (create) disk_cache::note_created(host);
  auto obj = std::make_unique<Object>();
  obj->kind = Kind::File;
  obj->fd = fd;
  obj->access = access & (GENERIC_READ | GENERIC_WRITE);
  obj->delete_on_close = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  obj->host = host;
  HANDLE h = add_object(std::move(obj));
  if (h == INVALID_HANDLE_VALUE) {
    ::close(fd);
    return h;
  }
  // A successful open still reports ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS met an
  // existing file; it is how the caller learns whether the file was made.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return h;
}

}  // namespace

namespace {

// Milliseconds left before `until` for poll: -1 without a bound, 0 once
// passed.
int poll_wait(bool bounded, std::chrono::steady_clock::time_point until) {
  if (!bounded) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  // The upper cap keeps a very long timeout within the int that poll takes.
  return left <= 0 ? 0 : left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Waits for `events` on a port's descriptor at most `ms` (-1: no bound):
// 1 ready, 0 timed out, -1 failed with errno set.
int wait_port(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int ready;
  do ready = ::poll(&p, 1, ms);
  while (ready < 0 && errno == EINTR);
  return ready;
}

// A port's read: every wait is one of the port's timeouts, so that a line
// that never answers ends the read with what has come.
BOOL read_port(int fd, void* buffer, DWORD count, DWORD* read, const CommRead& port) {
  using Clock = std::chrono::steady_clock;
  const bool bounded = port.now_only || port.first_only || port.total_ms;
  const auto until = Clock::now() + std::chrono::milliseconds(port.now_only ? 0 : port.total_ms);
  DWORD done = 0;
  while (done < count) {
    int ms = poll_wait(bounded, until);
    if (done > 0 && port.first_only) ms = 0;
    // Once bytes have come, the gap between them is limited too, within the total. With a total of
    // 500 and an interval of 50 the first byte may take 500 ms, but each later wait lasts at most
    // 50, or what is left of the 500.
    if (done > 0 && port.interval_ms) {
      const int gap = port.interval_ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(port.interval_ms);
      ms = ms < 0 ? gap : std::min(ms, gap);
    }
    const int ready = wait_port(fd, POLLIN, ms);
    if (ready == 0) break;
    // A failed wait is passed on as a failed read, with the errno that poll left, so both share
    // the error path below.
    ssize_t n = ready < 0 ? -1 : ::read(fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      // Data seen by poll may be gone by the time of the read; the loop then waits again under the
      // same deadline.
      if (errno == EINTR || errno == EAGAIN) continue;
      int e = errno;
      if (read) *read = done;
      set_error_from_errno(e, nullptr, ErrnoOp::Read);
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

// A port's write: waits for room at most the port's write timeout and
// returns with what went out when it passes.
BOOL write_port(int fd, const void* buffer, DWORD count, DWORD* written, uint64_t write_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(write_ms);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EAGAIN) {
      const int ready = wait_port(fd, POLLOUT, poll_wait(write_ms != 0, until));
      if (ready == 0) break;
      if (ready > 0) continue;
    }
    // Reached with the errno of the write, or with that of poll when the wait itself failed.
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      set_error_from_errno(errno, nullptr, ErrnoOp::Write);
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

}  // namespace

// Goes on after short reads until count bytes have come or the input ends, so a result of TRUE
// with fewer bytes, or 0, means the end was reached. Ports leave early for read_port and its
// timeouts.
BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read, void* /*overlapped*/) {
  if (read) *read = 0;
  Object* o = find_object(h, Kind::File);
  if (!o) return FALSE;
  if (!(o->access & GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (count && !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CommRead port{};
  if (comm_read_rule(h, o->fd, count, &port)) return read_port(o->fd, buffer, count, read, port);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = ::read(o->fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      if (read) *read = done;
      set_error_from_errno(e, nullptr, ErrnoOp::Read);
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* written, void* /*overlapped*/) {
  if (written) *written = 0;
  Object* o = find_object(h, Kind::File);
  if (!o) return FALSE;
  if (!(o->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (count && !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t write_ms = 0;
  // Port writes leave before the fault check, so they neither count towards a planted fault nor
  // fail by one.
  if (comm_write_rule(h, o->fd, count, &write_ms)) return write_port(o->fd, buffer, count, written, write_ms);
  uint32_t keep = 0;
  Fault fault = next_write_fault(&keep);
  if (fault == Fault::Fail) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  DWORD limit = count;
  if (fault == Fault::Cut) {
    // The cache loses what the policy drops; the write under way when the
    // power went keeps its first bytes.
    disk_cache::lose_power();
    // With count 100 and keep 10, ten bytes go to the file, and the call then fails with written
    // at 10.
    limit = std::min<DWORD>(count, keep);
  } else if (disk_cache::tracking()) {
    off_t at = ::lseek(o->fd, 0, SEEK_CUR);
    // Noted before the write, with the offset the bytes will land at. A pipe has no offset, so
    // lseek fails and the write is not tracked.
    if (at >= 0) disk_cache::note_write(o->fd, static_cast<uint64_t>(at), buffer, count);
  }
  DWORD done = 0;
  while (done < limit) {
    ssize_t n = ::write(o->fd, static_cast<const char*>(buffer) + done, limit - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      set_error_from_errno(errno, nullptr, ErrnoOp::Write);
      return FALSE;
    }
    // Without this a write that takes nothing would loop for ever.
    if (n == 0) {
      if (written) *written = done;
      SetLastError(ERROR_DISK_FULL);
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  if (fault == Fault::Cut) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

// Works out the target itself instead of leaving it to lseek, so a bad move is refused before the
// file's position changes.
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method) {
  Object* o = find_object(h, Kind::File);
  if (!o) return INVALID_SET_FILE_POINTER;
  int whence = method == FILE_BEGIN     ? SEEK_SET
               : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END     ? SEEK_END
                                        : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part the low part is taken as unsigned: high -1 and low -16 join to the 64-bit
  // value -16. Without one, distance alone is sign-extended.
  int64_t dist =
      distance_high
          ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                 static_cast<uint32_t>(distance))
          : static_cast<int64_t>(distance);
  off_t base = 0;
  if (whence == SEEK_CUR) base = ::lseek(o->fd, 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st;
    base = ::fstat(o->fd, &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) {
    set_error_from_errno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = static_cast<int64_t>(base) + dist;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // With nowhere to put the high half, a position past 4 GB could not be reported, so it is
  // refused.
  if (!distance_high && target > 0xFFFFFFFFll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (::lseek(o->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    set_error_from_errno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high) *distance_high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  DWORD low = static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFF);
  // The low half of a good position can equal the failure value, as at 0x1FFFFFFFF. Clearing the
  // last error lets the caller tell the two apart; GetFileSize does the same.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

DWORD GetFileSize(HANDLE h, DWORD* size_high) {
  Object* o = find_object(h, Kind::File);
  if (!o) return INVALID_FILE_SIZE;
  struct stat st;
  if (::fstat(o->fd, &st) != 0) {
    set_error_from_errno(errno);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  if (size_high) *size_high = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size & 0xFFFFFFFF);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

// The length becomes the current file position: data past it is cut off, and a position beyond the
// end extends the file with zero bytes.
BOOL SetEndOfFile(HANDLE h) {
  Object* o = find_object(h, Kind::File);
  if (!o) return FALSE;
  if (!(o->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (power_cut_refuses()) return FALSE;
  off_t pos = ::lseek(o->fd, 0, SEEK_CUR);
  // Told to the cache before ftruncate, while the old contents are still in the file.
  if (pos >= 0) disk_cache::note_length(o->fd, static_cast<uint64_t>(pos));
  if (pos < 0 || ::ftruncate(o->fd, pos) != 0) {
    set_error_from_errno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  Object* o = find_object(h, Kind::File);
  if (!o) return FALSE;
  if (!(o->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  uint32_t keep = 0;
  Fault fault = next_write_fault(&keep);
  if (fault == Fault::Cut) disk_cache::lose_power();
  // The flush countdown is consulted only when the write fault let the call through, so a flush
  // failed by one is not counted by the other.
  if (fault != Fault::None || planted_flush_fails()) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  // A folder's entries, or a file's data with what reading it back needs
  // (its length): the times are left to the system.
  struct stat st;
  const bool folder = ::fstat(o->fd, &st) == 0 && S_ISDIR(st.st_mode);
  if ((folder ? ::fsync(o->fd) : ::fdatasync(o->fd)) != 0) {
    set_error_from_errno(errno);
    return FALSE;
  }
  // Noted only after the system's flush has succeeded; until then the cache goes on treating the
  // data as not yet on the disk.
  if (folder) {
    disk_cache::note_folder_flushed(o->host);
  } else {
    disk_cache::note_file_flushed(o->fd);
  }
  return TRUE;
}

namespace {

// Signal 0 sends nothing and only tests that the process exists; EPERM means that it does but
// belongs to someone else. Zero and negative values are kept out because kill takes them for
// process groups.
bool process_runs(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

HANDLE OpenProcess(DWORD /*access*/, BOOL /*inherit*/, DWORD pid) {
  if (!process_runs(static_cast<pid_t>(pid))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HANDLE();
  }
  auto obj = std::make_unique<Object>();
  obj->kind = Kind::Process;
  obj->pid = static_cast<pid_t>(pid);
  HANDLE h = add_object(std::move(obj));
  // Failure here is the default HANDLE, not the INVALID_HANDLE_VALUE that the file calls return,
  // so add_object's result is translated.
  return h == INVALID_HANDLE_VALUE ? HANDLE() : h;
}

// Asks anew at each call whether the process exists. Once it is gone the code given is 0, however
// it ended.
BOOL GetExitCodeProcess(HANDLE process, DWORD* code) {
  Object* o = find_object(process, Kind::Process);
  if (!o || !code) {
    if (o) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *code = process_runs(o->pid) ? STILL_ACTIVE : 0;
  return TRUE;
}

// Closes process and file handles. A search handle is refused here and has to go to FindClose.
BOOL CloseHandle(HANDLE h) {
  if (find_object(h, Kind::Process)) {
    drop_object(h);
    return TRUE;
  }
  // The lookup as a process has left ERROR_INVALID_HANDLE behind, which is no failure if this is a
  // file.
  SetLastError(ERROR_SUCCESS);
  Object* o = find_object(h, Kind::File);
  if (!o) return FALSE;
  // Everything needed later is copied out first, because drop_object destroys the object.
  int fd = o->fd;
  bool unlink_it = o->delete_on_close;
  bool borrowed = o->borrowed;
  std::string host = o->host;
  comm_forget(h);
  drop_object(h);
  if (!borrowed) ::close(fd);
  // The delete waits until the descriptor is closed, and does not happen once the power is cut.
  // The lock is held so that no cut can fall between the test and the unlink.
  if (unlink_it) {
    Faults& f = faults();
    std::lock_guard<std::mutex> lock(f.mu);
    if (!f.dead) {
      disk_cache::note_unlink(host);
      ::unlink(host.c_str());
    }
  }
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  int fd = which == STD_INPUT_HANDLE    ? 0
           : which == STD_OUTPUT_HANDLE ? 1
           : which == STD_ERROR_HANDLE  ? 2
                                        : -1;
  if (fd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // One handle per stream for the life of the process, made on first use.
  static std::mutex mu;
  static HANDLE made[3];
  std::lock_guard<std::mutex> lock(mu);
  // If the program has closed the handle, its generation no longer matches and a new one is made
  // for the same stream.
  if (made[fd] != HANDLE() && find_object(made[fd], Kind::File)) return made[fd];
  if (::fcntl(fd, F_GETFD) < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_unique<Object>();
  obj->kind = Kind::File;
  obj->fd = fd;
  obj->access = fd == 0 ? GENERIC_READ : GENERIC_WRITE;
  // Closing the handle thus leaves the process's own stream open.
  obj->borrowed = true;
  made[fd] = add_object(std::move(obj));
  return made[fd];
}

// Asks the system for the file's present name, so a rename since the open shows. On success it
// returns the length without the ending null; if the buffer is too small, the size needed with it.
// A path of 4 characters needs 5 bytes: with a size of 4 the call returns 5.
DWORD GetFinalPathNameByHandleA(HANDLE h, LPSTR buffer, DWORD size, DWORD /*flags*/) {
  Object* o = find_object(h, Kind::File);
  if (!o) return 0;
  struct stat st;
  if (::fstat(o->fd, &st) != 0) {
    set_error_from_errno(errno);
    return 0;
  }
  // For a deleted file the link's text is the old name with a note added, which must not pass for
  // a path.
  if (st.st_nlink == 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", o->fd);
  std::string host(4096, '\0');
  ssize_t n = ::readlink(link, host.data(), host.size());
  // A full buffer may mean a cut-off name, and a pipe or socket gives a text that does not start
  // with a slash.
  if (n <= 0 || static_cast<size_t>(n) >= host.size() || host[0] != '/') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  host.resize(static_cast<size_t>(n));
  std::string win;
  if (!windows_path(host, &win)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (!buffer || size <= win.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(win.size() + 1);
  }
  std::memcpy(buffer, win.c_str(), win.size() + 1);
  return static_cast<DWORD>(win.size());
}

BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) {
  Object* o = find_object(h, Kind::File);
  if (!o) return FALSE;
  struct stat st;
  if (::fstat(o->fd, &st) != 0) {
    set_error_from_errno(errno);
    return FALSE;
  }
  if (creation) *creation = to_filetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (last_access) *last_access = to_filetime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  if (last_write) *last_write = to_filetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  Object* o = find_object(h, Kind::File);
  if (!o || !info) return FALSE;
  struct stat st;
  if (::fstat(o->fd, &st) != 0) {
    set_error_from_errno(errno);
    return FALSE;
  }
  *info = {};
  info->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!(st.st_mode & S_IWUSR)) info->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  info->ftCreationTime = to_filetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  info->ftLastAccessTime = to_filetime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  info->ftLastWriteTime = info->ftCreationTime;
  const uint64_t device = static_cast<uint64_t>(st.st_dev);
  // Folds the 64-bit device number into 32 bits. Together with the file index, which is the inode
  // number, it lets a caller see whether two handles are the same file.
  info->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info->nFileSizeLow = static_cast<DWORD>(size);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  const uint64_t inode = static_cast<uint64_t>(st.st_ino);
  info->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
  info->nFileIndexLow = static_cast<DWORD>(inode);
  return TRUE;
}

// A null time leaves that time as it is, through UTIME_OMIT. The creation time is ignored, as
// there is none to set.
BOOL SetFileTime(HANDLE h, const FILETIME* /*creation*/, const FILETIME* last_access,
                 const FILETIME* last_write) {
  Object* o = find_object(h, Kind::File);
  if (!o) return FALSE;
  if (power_cut_refuses()) return FALSE;
  timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = 0;
  ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
  if (last_access) ts[0] = from_filetime(*last_access);
  if (last_write) ts[1] = from_filetime(*last_write);
  if (::futimens(o->fd, ts) != 0) {
    set_error_from_errno(errno);
    return FALSE;
  }
  return TRUE;
}

FILETIME filetime_from_unix(int64_t sec, int64_t nsec) {
  return to_filetime(sec, nsec);
}
timespec unix_from_filetime(const FILETIME& ft) {
  return from_filetime(ft);
}

// ---------------------------------------------------------------------------
// Folder searches

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  WinPath p;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (!parse_windows_path(pattern, &p, true)) return INVALID_HANDLE_VALUE;
  std::string folder, last;
  if (!resolve_parent(pattern, &folder, &last)) return INVALID_HANDLE_VALUE;
  if (last.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = ::opendir(folder.c_str());
  if (!d) {
    set_error_from_errno(errno, &folder);
    return INVALID_HANDLE_VALUE;
  }
  const bool at_root = p.parts.size() <= 1;
  auto obj = std::make_unique<Object>();
  obj->kind = Kind::Find;
  std::string name;
  while (dirent* e = ::readdir(d)) {
    bool dots = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
    // The root of a drive lists no "." and "..", as on Windows.
    if (dots && at_root) continue;
    // A name with no exact form in code page 1252 could not be opened by the text given back, so
    // it is left out, as is one too long for cFileName with its ending null.
    if (!utf8_to_cp1252_exact(e->d_name, &name) || name.size() >= MAX_PATH) continue;
    // Names that Windows cannot spell are left out.
    if (!dots &&
        (name.find_first_of("\\:*?\"<>|") != std::string::npos ||
         std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))) {
      continue;
    }
    if (!name_matches(last, name)) continue;
    std::string full = folder == "/" ? "/" + std::string(e->d_name) : folder + "/" + e->d_name;
    struct stat est;
    // A link is described by its target, a broken one by itself. An entry deleted since readdir
    // fails both and is skipped.
    if (::stat(full.c_str(), &est) != 0 && ::lstat(full.c_str(), &est) != 0) continue;
    WIN32_FIND_DATAA fd;
    fill_find_data(est, name, &fd);
    obj->hits.push_back(fd);
  }
  ::closedir(d);
  if (obj->hits.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Names that differ only in case can stand side by side here; the second comparison gives them a
  // fixed order, whatever order readdir returned.
  std::sort(obj->hits.begin(), obj->hits.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    int c = compare_nocase(a.cFileName, b.cFileName);
    return c != 0 ? c < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
  });
  *data = obj->hits[0];
  obj->next = 1;
  HANDLE h = add_object(std::move(obj));
  if (h != INVALID_HANDLE_VALUE) SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL FindNextFileA(HANDLE h, WIN32_FIND_DATAA* data) {
  Object* o = find_object(h, Kind::Find);
  if (!o) return FALSE;
  if (o->next >= o->hits.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  // With a null data the hit is skipped, not kept for the next call.
  if (data) *data = o->hits[o->next];
  ++o->next;
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  if (!find_object(h, Kind::Find)) return FALSE;
  drop_object(h);
  return TRUE;
}

// ---------------------------------------------------------------------------

void test::fail_nth_write(int n) {
  disk_cache::stop();
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  f.countdown = n > 0 ? n : 0;
  f.power = false;
  f.count_changes = false;
  f.calls = f.flush_failed_at = 0;
}

// Counts flushes alone, but leaves calls running, so failed_flush_number is counted from when a
// write fault was last armed or cleared.
void test::fail_nth_flush(int n) {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  f.flush_countdown = n > 0 ? n : 0;
  f.flush_failed_at = 0;
}

int test::failed_flush_number() {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.flush_failed_at;
}

void test::power_cut_at_write(int n, uint32_t bytes_kept, PowerCutPolicy policy, uint32_t seed) {
  disk_cache::start(static_cast<int>(policy), seed);
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  // Unlike fail_nth_write, an n of 0 or less cuts the power at the very next write.
  f.countdown = n > 0 ? n : 1;
  f.power = true;
  f.keep = bytes_kept;
  f.count_changes = false;
  f.calls = f.flush_failed_at = 0;
}

// The same as a cut at a write with no bytes kept, except that making, emptying, resizing and
// setting the times of files count as well.
void test::power_cut_at_change(int n, PowerCutPolicy policy, uint32_t seed) {
  power_cut_at_write(n, 0, policy, seed);
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  f.count_changes = true;
}

void test::cut_power_now() {
  disk_cache::lose_power();
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  // Ends any countdown still running, so that no later call makes a second cut.
  f.countdown = 0;
  f.dead = true;
}

// Ends tracking and brings back the power, and drops the write, flush and power faults together.
// Planted open failures remain.
void test::clear_write_faults() {
  disk_cache::stop();
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  f.countdown = 0;
  f.power = false;
  f.dead = false;
  f.count_changes = false;
  f.calls = f.flush_countdown = f.flush_failed_at = 0;
}

// True once a cut has happened, not while one is merely armed.
bool test::power_is_cut() {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.dead;
}

}  // namespace win
