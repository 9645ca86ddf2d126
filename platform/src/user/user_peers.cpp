// Messages between running copies of the program over Unix-domain sockets in
// a per-user folder of mode 0700: the listening socket, requests and their
// answers with time-outs, handles that stand for other copies' windows, and
// nested delivery while a send waits. Requests are read without blocking,
// each connection with its own buffer, so that a peer that sends nothing
// holds up nobody; only messages whose parameters are values are delivered.
#include "win/user_peers.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "user/user_wire.h"
#include "win/user_testing.h"

namespace win::test {
void set_runtime_folder(const char* folder);
}

namespace win::user {

namespace {

constexpr uint32_t kMagic = 0x50573551u;  // "Q5WP"
constexpr uint32_t kMaxPayload = 16u << 20;
constexpr size_t kHeadSize = 12;
// How long a connected peer may take to deliver its whole request before it
// is dropped, and to answer the small queries (find, alive).
constexpr int kRequestReadMs = 1000;
// Connections whose requests are still arriving; past this the oldest is
// dropped.
constexpr size_t kMaxPending = 32;
// A connection's buffer grows by what arrives, at most this much a read: a
// header claiming a large request holds no memory before its bytes come.
constexpr size_t kReadChunk = 64u << 10;
// Requests served in one poll, so that input still flows.
constexpr int kServedPerPoll = 16;
// The program's own messages that other copies send: the file-open query
// (wParam a global atom naming the file) and the wizard's announcement of
// its window (wParam that window, lParam a flag).
constexpr UINT kFileOpenQuery = WM_USER + 12;
constexpr UINT kWindowAnnouncement = WM_USER + 204;
constexpr int kQueryMs = 1000;
// A plain SendMessageA to another copy waits this long at most.
constexpr UINT kPlainSendMs = 10000;
// Sends delivered inside sends: deeper nesting is refused.
constexpr int kMaxDepth = 32;
// A receiver that has not taken a message within this time counts as hung
// for SMTO_ABORTIFHUNG.
constexpr int kHungProbeMs = 1000;

struct Proxy {
  pid_t pid = 0;
  uint32_t remote = 0;
};

// A connection from another copy whose request is still arriving.
struct Pending {
  int fd = -1;
  pid_t pid = 0;
  DWORD since = 0;  // the tick when it was accepted
  std::vector<uint8_t> bytes;
};

struct Peers {
  bool tried = false;
  int listen_fd = -1;
  std::string folder;  // "" when there is none to use
  std::string path;
  bool folder_set_by_test = false;
  bool folder_private = false;  // made for this copy alone: removed at exit
  std::vector<Proxy> proxies;
  std::vector<Pending> pending;
  int depth = 0;
};

Peers& P() {
  static Peers* p = new Peers;
  return *p;
}

int64_t now_ms() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A folder that only this user reaches: a directory itself (not a link to
// one), owned by this user, with no access for anyone else.
bool private_to_user(const std::string& f) {
  struct stat st;
  if (::lstat(f.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Makes the folder when missing and checks that only this user reaches it.
bool usable_folder(const std::string& f) {
  if (f.empty() || f.size() > 80) return false;  // the socket names must fit
  if (::mkdir(f.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return private_to_user(f);
}

// The runtime folder under $XDG_RUNTIME_DIR, else the fixed name in the
// shared temporary folder, so that copies find each other. When the fixed
// name is taken by something that is not this user's alone (another user
// may make it first), a private folder is made instead: this copy then has
// no peers, and the trace log says why. *made_private tells which.
std::string choose_folder(const char* xdg, const std::string& temp, bool* made_private) {
  *made_private = false;
  if (xdg && *xdg && usable_folder(std::string(xdg) + "/q5w")) return std::string(xdg) + "/q5w";
  std::string fixed = temp + "/q5w-" + std::to_string(::getuid());
  if (usable_folder(fixed)) return fixed;
  std::string tmpl = fixed + "-XXXXXX";
  if (tmpl.size() > 80 || !::mkdtemp(tmpl.data())) {
    OutputDebugStringA(("The folder " + fixed +
                        " is not this user's alone and no private one could be made: this copy of the "
                        "program has no messages from other copies and no shared clipboard.")
                           .c_str());
    return std::string();
  }
  *made_private = true;
  OutputDebugStringA(("The folder " + fixed + " is not this user's alone; this copy of the program uses " +
                      tmpl +
                      " instead, where other copies do not find it for messages or the shared clipboard.")
                         .c_str());
  return tmpl;
}

std::string choose_folder(bool* made_private) {
  *made_private = false;
  if (const char* env = std::getenv("Q5W_RUNTIME_DIR"); env && *env)
    return usable_folder(env) ? std::string(env) : std::string();
  return choose_folder(std::getenv("XDG_RUNTIME_DIR"), "/tmp", made_private);
}

void remove_folder(const std::string& f) {
  if (DIR* d = ::opendir(f.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        ::unlink((f + "/" + e->d_name).c_str());
    ::closedir(d);
  }
  ::rmdir(f.c_str());
}

std::string socket_path(const std::string& folder, pid_t pid) {
  return folder + "/peer-" + std::to_string(pid);
}

bool fill_address(const std::string& path, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.c_str(), path.size());
  return true;
}

void remove_socket_at_exit() {
  Peers& p = P();
  if (p.listen_fd >= 0 && !p.path.empty()) ::unlink(p.path.c_str());
  if (p.folder_private && !p.folder.empty()) remove_folder(p.folder);
}

// The peer at the other end runs as this user (and is the expected program
// when pid is given).
bool same_user(int fd, pid_t pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  if (cred.uid != ::getuid()) return false;
  return pid == 0 || cred.pid == pid;
}

// Waits until fd is ready for `events` or the deadline passes.
bool wait_fd(int fd, short events, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - now_ms();
    if (left < 0) left = 0;
    pollfd pf{fd, events, 0};
    int r = ::poll(&pf, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool write_all(int fd, const uint8_t* data, size_t n, int64_t deadline) {
  while (n > 0) {
    ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
    if (k > 0) {
      data += k;
      n -= static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_fd(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool read_all(int fd, uint8_t* data, size_t n, int64_t deadline) {
  while (n > 0) {
    ssize_t k = ::recv(fd, data, n, 0);
    if (k > 0) {
      data += k;
      n -= static_cast<size_t>(k);
      continue;
    }
    if (k == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_fd(fd, POLLIN, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool write_frame(int fd, uint32_t kind, const std::vector<uint8_t>& payload, int64_t deadline) {
  if (payload.size() > kMaxPayload) return false;
  wire::Out h;
  h.u32(kMagic);
  h.u32(kind);
  h.u32(static_cast<uint32_t>(payload.size()));
  return write_all(fd, h.b.data(), h.b.size(), deadline) &&
         (payload.empty() || write_all(fd, payload.data(), payload.size(), deadline));
}

bool read_frame(int fd, uint32_t* kind, std::vector<uint8_t>* payload, int64_t deadline) {
  uint8_t head[kHeadSize];
  if (!read_all(fd, head, sizeof head, deadline)) return false;
  wire::In in(head, sizeof head);
  uint32_t magic = in.u32();
  *kind = in.u32();
  uint32_t size = in.u32();
  if (magic != kMagic || size > kMaxPayload) return false;
  payload->assign(size, 0);
  return size == 0 || read_all(fd, payload->data(), size, deadline);
}

bool start_listening() {
  Peers& p = P();
  if (p.tried) return p.listen_fd >= 0;
  p.tried = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(remove_socket_at_exit);
  }
  if (p.folder.empty() && !p.folder_set_by_test) p.folder = choose_folder(&p.folder_private);
  if (p.folder.empty()) return false;
  p.path = socket_path(p.folder, ::getpid());
  sockaddr_un a;
  if (!fill_address(p.path, &a)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Bound under a temporary name and renamed once it listens, so that
  // another copy never finds a socket that refuses it.
  std::string tmp = p.folder + "/.peer-" + std::to_string(::getpid());
  sockaddr_un ta;
  if (!fill_address(tmp, &ta)) {
    ::close(fd);
    return false;
  }
  ::unlink(tmp.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ta), sizeof ta) != 0 || ::chmod(tmp.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0 || ::rename(tmp.c_str(), p.path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    ::close(fd);
    return false;
  }
  p.listen_fd = fd;
  return true;
}

// Connects to the copy with this process id; -1 when it cannot be reached
// (a socket left by a copy that ended is removed).
int connect_peer(pid_t pid) {
  Peers& p = P();
  if (p.folder.empty()) return -1;
  std::string path = socket_path(p.folder, pid);
  sockaddr_un a;
  if (!fill_address(path, &a)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // A socket left by a copy that has ended is removed.
    if (errno == ECONNREFUSED && ::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(path.c_str());
    ::close(fd);
    return -1;
  }
  if (!same_user(fd, pid)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<pid_t> peer_ids() {
  std::vector<pid_t> out;
  Peers& p = P();
  if (p.folder.empty()) return out;
  DIR* d = ::opendir(p.folder.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (std::strncmp(n, "peer-", 5) != 0) continue;
    char* end = nullptr;
    long v = std::strtol(n + 5, &end, 10);
    if (!end || *end || v <= 0 || v == ::getpid()) continue;
    out.push_back(static_cast<pid_t>(v));
  }
  ::closedir(d);
  return out;
}

// How a message's parameters cross to another copy. Another copy (or any
// program of this user that speaks the protocol) may send anything, so only
// messages whose parameters are values, or are carried in the request, are
// delivered; a number that this copy takes as an address never arrives.
enum class Crossing {
  kNone,          // not delivered
  kValues,        // both parameters as they stand
  kCopyData,      // WM_COPYDATA: the block travels in the request
  kAtom,          // wParam a global atom, carried by its name
  kSenderWindow,  // wParam a window of the sending copy
};

Crossing crossing_of(UINT msg) {
  if (msg >= 0xC000 && msg <= 0xFFFF) return Crossing::kValues;  // registered: by name
  switch (msg) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_ACTIVATEAPP:
    case WM_SHOWWINDOW:
    case WM_ENABLE:
      return Crossing::kValues;
    case WM_COPYDATA:
      return Crossing::kCopyData;
    case kFileOpenQuery:
      return Crossing::kAtom;
    case kWindowAnnouncement:
      return Crossing::kSenderWindow;
    default:
      return Crossing::kNone;
  }
}

void handle_request(int fd, uint32_t kind, const std::vector<uint8_t>& body, pid_t sender);

// What a connection's bytes hold so far.
enum class FrameState { kPartial, kWhole, kBad };

FrameState frame_state(const std::vector<uint8_t>& b, uint32_t* kind, size_t* size) {
  if (b.size() < kHeadSize) return FrameState::kPartial;
  wire::In in(b.data(), kHeadSize);
  uint32_t magic = in.u32();
  *kind = in.u32();
  uint32_t n = in.u32();
  if (magic != kMagic || n > kMaxPayload) return FrameState::kBad;
  *size = n;
  return b.size() >= kHeadSize + n ? FrameState::kWhole : FrameState::kPartial;
}

void drop_pending(size_t i) {
  Peers& p = P();
  ::close(p.pending[i].fd);
  p.pending.erase(p.pending.begin() + static_cast<std::ptrdiff_t>(i));
}

// Takes the connections that wait on the listening socket.
void accept_waiting() {
  Peers& p = P();
  for (int i = 0; i < 64; ++i) {
    int fd = ::accept4(p.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);  // another user's program: not answered
      continue;
    }
    if (p.pending.size() >= kMaxPending) drop_pending(0);
    p.pending.push_back(Pending{fd, cred.pid, GetTickCount(), {}});
  }
}

// Reads what has arrived on a connection, never more than its one frame.
// False when the connection is to be dropped (ended, broken, or a header
// that is not ours).
bool read_waiting(Pending& c) {
  for (;;) {
    uint32_t kind = 0;
    size_t size = 0;
    FrameState st = frame_state(c.bytes, &kind, &size);
    if (st == FrameState::kBad) return false;
    if (st == FrameState::kWhole) return true;
    size_t want = c.bytes.size() < kHeadSize ? kHeadSize - c.bytes.size() : kHeadSize + size - c.bytes.size();
    want = std::min(want, kReadChunk);
    size_t at = c.bytes.size();
    c.bytes.resize(at + want);
    ssize_t k = ::recv(c.fd, c.bytes.data() + at, want, 0);
    c.bytes.resize(at + (k > 0 ? static_cast<size_t>(k) : 0));
    if (k > 0) continue;
    if (k == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Accepts new connections, reads what each has sent, serves those whose
// request is whole and drops those that took too long; the number served.
int serve_pending() {
  Peers& p = P();
  if (p.listen_fd < 0) return 0;
  accept_waiting();
  int served = 0;
  for (size_t i = 0; i < p.pending.size() && served < kServedPerPoll;) {
    Pending& c = p.pending[i];
    if (!read_waiting(c)) {
      drop_pending(i);
      continue;
    }
    uint32_t kind = 0;
    size_t size = 0;
    if (frame_state(c.bytes, &kind, &size) != FrameState::kWhole) {
      // Read anew for each: serving a request takes time, and connections
      // accepted meanwhile are newer than a tick read before it.
      if (GetTickCount() - c.since > static_cast<DWORD>(kRequestReadMs))
        drop_pending(i);  // too slow to send its request
      else
        ++i;
      continue;
    }
    // Taken out of the list first: serving may deliver messages that serve
    // other connections meanwhile.
    Pending whole = std::move(c);
    p.pending.erase(p.pending.begin() + static_cast<std::ptrdiff_t>(i));
    std::vector<uint8_t> body(whole.bytes.begin() + kHeadSize, whole.bytes.end());
    handle_request(whole.fd, kind, body, whole.pid);
    ::close(whole.fd);
    ++served;
  }
  return served;
}

// The descriptors to poll for requests of other copies: the listening
// socket and the connections whose requests are arriving.
void serving_fds(std::vector<pollfd>* out) {
  Peers& p = P();
  if (p.listen_fd < 0) return;
  out->push_back(pollfd{p.listen_fd, POLLIN, 0});
  for (const Pending& c : p.pending) out->push_back(pollfd{c.fd, POLLIN, 0});
}

// How long a poll may wait before the oldest arriving request runs out of
// time (at most `ms`).
int until_next_drop(int ms) {
  Peers& p = P();
  if (p.pending.empty()) return ms;
  DWORD now = GetTickCount();
  int64_t soonest = ms < 0 ? INT32_MAX : ms;
  for (const Pending& c : p.pending) {
    int64_t left = static_cast<int64_t>(kRequestReadMs) - static_cast<int64_t>(now - c.since) + 1;
    soonest = std::min<int64_t>(soonest, std::max<int64_t>(left, 0));
  }
  return static_cast<int>(soonest);
}

// Serves peers' requests that arrive within `ms` (0: only those waiting).
bool serve_waiting(int ms) {
  Peers& p = P();
  if (p.listen_fd < 0) return false;
  std::vector<pollfd> fds;
  serving_fds(&fds);
  int r = ::poll(fds.data(), fds.size(), until_next_drop(ms));
  if (r < 0) return false;
  // Every look at the queue comes here: with nothing arriving and nothing
  // half arrived to time out, there is nothing to accept, read or drop.
  if (r == 0 && p.pending.empty()) return false;
  return serve_pending() > 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Proxies

bool is_remote(HWND h) {
  return (h.v & 0x80000000u) && h.v < 0xFFFF0000u;
}

HWND proxy_for(pid_t pid, uint32_t remote) {
  if (!remote) return HWND();
  if (pid == ::getpid()) return HWND(remote);
  auto& v = P().proxies;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].pid == pid && v[i].remote == remote) return HWND(0x80000000u | static_cast<uint32_t>(i + 1));
  if (v.size() >= 0x7FFF0000u) return HWND();
  v.push_back({pid, remote});
  return HWND(0x80000000u | static_cast<uint32_t>(v.size()));
}

bool proxy_target(HWND h, pid_t* pid, uint32_t* remote) {
  if (!is_remote(h)) return false;
  auto& v = P().proxies;
  size_t i = (h.v & 0x7FFFFFFFu) - 1;
  if (i >= v.size()) return false;
  *pid = v[i].pid;
  *remote = v[i].remote;
  return true;
}

// ---------------------------------------------------------------------------
// Requests

bool peer_call(pid_t pid, uint32_t kind, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
               UINT timeout_ms, UINT flags, DWORD* error) {
  *error = ERROR_INVALID_WINDOW_HANDLE;
  Peers& p = P();
  start_listening();
  if (p.depth >= kMaxDepth) {
    *error = ERROR_NO_SYSTEM_RESOURCES;
    return false;
  }
  int fd = connect_peer(pid);
  if (fd < 0) return false;
  int64_t start = now_ms();
  int64_t deadline = start + timeout_ms;
  *error = ERROR_TIMEOUT;
  if (!write_frame(fd, kind, payload, deadline)) {
    ::close(fd);
    return false;
  }
  bool acked = false;
  bool nested = !(flags & SMTO_BLOCK) && p.listen_fd >= 0;
  ++p.depth;
  bool done = false;
  for (;;) {
    int64_t now = now_ms();
    int64_t end = deadline;
    if ((flags & SMTO_ABORTIFHUNG) && !acked) end = std::min<int64_t>(end, start + kHungProbeMs);
    if (now >= end) break;
    std::vector<pollfd> pf{{fd, POLLIN, 0}};
    if (nested) serving_fds(&pf);
    int r = ::poll(pf.data(), pf.size(), static_cast<int>(std::min<int64_t>(end - now, 50)));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    bool others = false;
    for (size_t i = 1; i < pf.size(); ++i) others = others || pf[i].revents;
    if (others) serve_pending();
    if (pf[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      uint32_t k = 0;
      std::vector<uint8_t> body;
      if (!read_frame(fd, &k, &body, deadline)) {
        *error = ERROR_INVALID_WINDOW_HANDLE;  // the peer ended or broke off
        break;
      }
      if (k == wire::K_ACK) {
        acked = true;
        continue;
      }
      if (k == wire::K_REPLY) {
        *reply = std::move(body);
        done = true;
        *error = 0;
        break;
      }
      *error = ERROR_INVALID_PARAMETER;
      break;
    }
  }
  --p.depth;
  ::close(fd);
  return done;
}

namespace {

// Where a request handled without a connection (a test's) leaves its answer.
std::vector<uint8_t>* g_direct_reply = nullptr;

void answer(int fd, const wire::Out& out) {
  if (fd < 0) {
    if (g_direct_reply) *g_direct_reply = out.b;
    return;
  }
  write_frame(fd, wire::K_REPLY, out.b, now_ms() + kRequestReadMs);
}

void ack(int fd) {
  if (fd >= 0) write_frame(fd, wire::K_ACK, {}, now_ms() + kRequestReadMs);
}

void refuse(int fd) {
  wire::Out out;
  out.u8(0);
  out.u64(0);
  answer(fd, out);
}

// A message from another copy: {target, sender's window, message, name,
// wParam, lParam, has block, [data code, size, bytes]}. The name is that of
// a registered message, or the text of the file-open query's atom.
void serve_message(int fd, uint32_t kind, wire::In& in, pid_t sender_pid) {
  uint32_t target = in.u32();
  uint32_t sender = in.u32();
  UINT msg = in.u32();
  std::string name = in.str();
  WPARAM wp = static_cast<WPARAM>(in.u64());
  LPARAM lp = static_cast<LPARAM>(in.u64());
  uint8_t has_data = in.u8();
  COPYDATASTRUCT cds{};
  std::vector<uint8_t> data;
  if (has_data) {
    cds.dwData = static_cast<uintptr_t>(in.u64());
    cds.cbData = in.u32();
    if (!in.bytes(cds.cbData, &data)) in.fail();
  }
  if (!in.ok() || !in.at_end()) {
    wire::Out out;
    out.u8(0);
    answer(fd, out);
    return;
  }
  Crossing how = crossing_of(msg);
  bool registered = msg >= 0xC000;
  // A registered message is known here by its name; one that this copy
  // never registered is not awaited by any of its windows.
  if (registered && (name.empty() || !registered_number(name, &msg))) how = Crossing::kNone;
  if (!registered && how != Crossing::kAtom && !name.empty()) how = Crossing::kNone;
  bool sent = kind == wire::K_SEND;
  HWND h(target);
  bool ok = how != Crossing::kNone && wnd(h) && (how == Crossing::kCopyData) == (has_data != 0) &&
            (sent || (how != Crossing::kCopyData && how != Crossing::kAtom));
  ATOM atom = 0;
  if (ok && how == Crossing::kAtom) {
    atom = name.empty() ? 0 : GlobalAddAtomA(name.c_str());
    ok = atom != 0;
  }
  if (!ok) {
    refuse(fd);
    return;
  }
  switch (how) {
    case Crossing::kCopyData:
      wp = static_cast<WPARAM>(proxy_for(sender_pid, sender).v);
      cds.lpData = data.empty() ? nullptr : data.data();
      lp = reinterpret_cast<LPARAM>(&cds);
      break;
    case Crossing::kAtom:
      wp = atom;
      break;
    case Crossing::kSenderWindow:
      wp = static_cast<WPARAM>(proxy_for(sender_pid, static_cast<uint32_t>(wp)).v);
      break;
    default:
      break;
  }
  wire::Out out;
  if (!sent) {
    out.u8(PostMessageA(h, msg, wp, lp) ? 1 : 0);
    out.u64(0);
    answer(fd, out);
    return;
  }
  ack(fd);
  LRESULT r = SendMessageA(h, msg, wp, lp);
  if (atom) GlobalDeleteAtom(atom);
  out.u8(1);
  out.u64(static_cast<uint64_t>(r));
  answer(fd, out);
}

void handle_request(int fd, uint32_t kind, const std::vector<uint8_t>& body, pid_t sender) {
  wire::In in(body.data(), body.size());
  wire::Out out;
  switch (kind) {
    case wire::K_FIND: {
      std::string cls = in.str(), title = in.str();
      uint8_t has_cls = in.u8(), has_title = in.u8();
      HWND h;
      if (in.ok() && in.at_end())
        h = find_local_window(has_cls ? cls.c_str() : nullptr, has_title ? title.c_str() : nullptr);
      out.u32(h.v);
      answer(fd, out);
      break;
    }
    case wire::K_ALIVE: {
      uint32_t h = in.u32();
      out.u8(in.ok() && wnd(HWND(h)) ? 1 : 0);
      answer(fd, out);
      break;
    }
    case wire::K_SEND:
    case wire::K_POST:
      serve_message(fd, kind, in, sender);
      break;
    case wire::K_CLIP_RENDER:
    case wire::K_CLIP_LOST:
      ack(fd);
      clipboard_peer_request(kind, in, sender, &out);
      answer(fd, out);
      break;
    default:
      break;
  }
}

bool remote_message(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool post, UINT flags, UINT timeout,
                    uintptr_t* result) {
  pid_t pid = 0;
  uint32_t remote = 0;
  if (!proxy_target(h, &pid, &remote)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  Crossing how = crossing_of(msg);
  if (how == Crossing::kNone || (post && (how == Crossing::kCopyData || how == Crossing::kAtom))) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return false;
  }
  std::string name;
  if (msg >= 0xC000 && !registered_name(msg, &name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (how == Crossing::kAtom) {
    char text[256];
    UINT n = GlobalGetAtomNameA(static_cast<ATOM>(wp), text, sizeof text);
    if (wp > 0xFFFF || n == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    name.assign(text, n);
  }
  if (how == Crossing::kSenderWindow && (wp > 0xFFFFFFFFu || is_remote(HWND(static_cast<uint32_t>(wp))))) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only this copy's own windows are named
    return false;
  }
  bool copydata = how == Crossing::kCopyData;
  wire::Out out;
  out.u32(remote);
  out.u32(copydata ? static_cast<uint32_t>(wp) : 0);  // the sender's window for WM_COPYDATA
  out.u32(msg);
  out.str(name);
  out.u64(copydata || how == Crossing::kAtom ? 0 : static_cast<uint64_t>(wp));
  out.u64(copydata ? 0 : static_cast<uint64_t>(lp));
  out.u8(copydata ? 1 : 0);
  if (copydata) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    if (!cds || (cds->cbData && !cds->lpData) || cds->cbData > kMaxPayload - 256) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    out.u64(cds->dwData);
    out.u32(cds->cbData);
    out.raw(static_cast<const uint8_t*>(cds->lpData), cds->cbData);
  }
  std::vector<uint8_t> reply;
  DWORD err = 0;
  if (!peer_call(pid, post ? wire::K_POST : wire::K_SEND, out.b, &reply, timeout, flags, &err)) {
    SetLastError(err);
    return false;
  }
  wire::In in(reply.data(), reply.size());
  uint8_t ok = in.u8();
  uint64_t r = in.u64();
  if (!in.ok() || !ok) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (result) *result = static_cast<uintptr_t>(r);
  return true;
}

}  // namespace

void peers_poll() {
  if (!start_listening()) return;
  serve_waiting(0);
}

bool peers_wait(DWORD ms) {
  if (!start_listening()) return false;
  return serve_waiting(static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF)));
}

bool peers_listening() {
  return start_listening();
}

void peers_wait_fds(std::vector<pollfd>* out) {
  if (start_listening()) serving_fds(out);
}

int peers_wait_limit() {
  return until_next_drop(-1);
}

LRESULT remote_send(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  uintptr_t r = 0;
  return remote_message(h, msg, wp, lp, false, SMTO_NORMAL, kPlainSendMs, &r) ? static_cast<LRESULT>(r) : 0;
}

bool remote_post(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return remote_message(h, msg, wp, lp, true, SMTO_NORMAL, kQueryMs, nullptr);
}

bool remote_alive(HWND h) {
  pid_t pid = 0;
  uint32_t remote = 0;
  if (!proxy_target(h, &pid, &remote)) return false;
  wire::Out out;
  out.u32(remote);
  std::vector<uint8_t> reply;
  DWORD err = 0;
  if (!peer_call(pid, wire::K_ALIVE, out.b, &reply, kQueryMs, SMTO_BLOCK, &err)) return false;
  return reply.size() == 1 && reply[0] == 1;
}

HWND remote_find_after(LPCSTR cls, LPCSTR title, pid_t after) {
  if (!start_listening() && P().folder.empty()) return HWND();
  if (cls && IS_INTRESOURCE(cls)) return HWND();
  wire::Out out;
  out.str(cls ? cls : "");
  out.str(title ? title : "");
  out.u8(cls ? 1 : 0);
  out.u8(title ? 1 : 0);
  // In the order of their process ids, so that a walk goes on past a copy
  // that ended since its window was found, and meets no copy twice.
  std::vector<pid_t> ids = peer_ids();
  std::sort(ids.begin(), ids.end());
  for (pid_t pid : ids) {
    if (pid <= after) continue;
    std::vector<uint8_t> reply;
    DWORD err = 0;
    if (!peer_call(pid, wire::K_FIND, out.b, &reply, kQueryMs, SMTO_BLOCK, &err)) continue;
    wire::In in(reply.data(), reply.size());
    uint32_t h = in.u32();
    if (in.ok() && in.at_end() && h)
      if (HWND proxy = proxy_for(pid, h)) return proxy;
  }
  return HWND();
}

HWND remote_find(LPCSTR cls, LPCSTR title) {
  return remote_find_after(cls, title, 0);
}

std::string peers_folder() {
  return P().folder;
}

void disable_peers() {
  test::set_runtime_folder("");
}

void reset_peers() {
  P().proxies.clear();
  P().depth = 0;
}

}  // namespace win::user

namespace win {
using namespace win::user;

LRESULT SendMessageTimeoutA(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout_ms,
                            uintptr_t* result) {
  if (is_remote(h)) {
    uintptr_t r = 0;
    if (!remote_message(h, msg, wp, lp, false, flags, timeout_ms, &r)) return 0;
    if (result) *result = r;
    return 1;
  }
  if (!win_or_error(h)) return 0;
  LRESULT r = SendMessageA(h, msg, wp, lp);
  if (result) *result = static_cast<uintptr_t>(r);
  return 1;
}

DWORD GetWindowThreadProcessId(HWND h, DWORD* pid) {
  pid_t p = 0;
  uint32_t remote = 0;
  if (proxy_target(h, &p, &remote)) {
    if (pid) *pid = static_cast<DWORD>(p);
    return static_cast<DWORD>(p);
  }
  if (!wnd(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (pid) *pid = static_cast<DWORD>(::getpid());
  return static_cast<DWORD>(::getpid());
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(::getpid());
}

namespace test {

void set_runtime_folder(const char* folder) {
  Peers& p = P();
  if (p.listen_fd >= 0) {
    ::close(p.listen_fd);
    ::unlink(p.path.c_str());
    p.listen_fd = -1;
  }
  for (Pending& c : p.pending) ::close(c.fd);
  p.pending.clear();
  if (p.folder_private && !p.folder.empty()) remove_folder(p.folder);
  p.folder_private = false;
  p.tried = false;
  p.folder = folder && usable_folder(folder) ? std::string(folder) : std::string();
  p.folder_set_by_test = folder != nullptr;
  p.proxies.clear();
}

std::string runtime_folder() {
  start_listening();
  return P().folder;
}

namespace {
std::string& private_folder() {
  static std::string f;
  return f;
}
void remove_private_folder() {
  const std::string& f = private_folder();
  if (f.empty()) return;
  remove_folder(f);
  private_folder().clear();
}
}  // namespace

std::vector<uint8_t> handle_peer_request(uint32_t kind, const std::vector<uint8_t>& body,
                                         uint32_t sender_pid) {
  std::vector<uint8_t> reply;
  g_direct_reply = &reply;
  handle_request(-1, kind, body, static_cast<pid_t>(sender_pid));
  g_direct_reply = nullptr;
  return reply;
}

std::vector<uint8_t> handle_peer_frame(const std::vector<uint8_t>& bytes, uint32_t sender_pid) {
  uint32_t kind = 0;
  size_t size = 0;
  if (frame_state(bytes, &kind, &size) != FrameState::kWhole) return {};
  std::vector<uint8_t> body(bytes.begin() + kHeadSize,
                            bytes.begin() + static_cast<std::ptrdiff_t>(kHeadSize + size));
  return handle_peer_request(kind, body, sender_pid);
}

std::string choose_runtime_folder(const char* xdg_runtime_dir, const char* temp, bool* made_private) {
  bool made = false;
  std::string f = choose_folder(xdg_runtime_dir, temp ? temp : "/tmp", &made);
  if (made_private) *made_private = made;
  return f;
}

int connect_to_peer(uint32_t pid) {
  return connect_peer(static_cast<pid_t>(pid));
}

bool send_to_peer(int connection, const std::vector<uint8_t>& bytes) {
  return write_all(connection, bytes.data(), bytes.size(), now_ms() + 1000);
}

std::vector<uint8_t> read_from_peer(int connection, int ms, bool* ended) {
  std::vector<uint8_t> got;
  if (ended) *ended = false;
  int64_t deadline = now_ms() + ms;
  for (;;) {
    uint8_t buf[4096];
    ssize_t k = ::recv(connection, buf, sizeof buf, 0);
    if (k > 0) {
      got.insert(got.end(), buf, buf + k);
      continue;
    }
    if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      if (ended) *ended = true;
      return got;
    }
    if (!wait_fd(connection, POLLIN, deadline)) return got;
  }
}

void close_peer_connection(int connection) {
  if (connection >= 0) ::close(connection);
}

size_t pending_peer_connections() {
  return P().pending.size();
}

size_t pending_peer_bytes() {
  size_t n = 0;
  for (const Pending& c : P().pending) n += c.bytes.capacity();
  return n;
}

std::string use_private_runtime_folder() {
  // A new folder each time: copies a test started before do not answer
  // for the next test.
  remove_private_folder();
  std::string& f = private_folder();
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(remove_private_folder);
  }
  char tmpl[] = "/tmp/q5w-test-XXXXXX";
  if (!::mkdtemp(tmpl)) return std::string();
  f = tmpl;
  set_runtime_folder(f.c_str());
  return P().folder;
}

}  // namespace test

}  // namespace win
