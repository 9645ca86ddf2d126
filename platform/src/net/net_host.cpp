// The host side of Windows Sockets over POSIX sockets, with errno turned
// into the Windows Sockets numbers.
#include "net/net_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "backends/backend.h"

namespace win::net::host {

namespace {

// Wraps IPv4 stream sockets, readiness waits, name lookup and a few host queries for the Windows
// Sockets layer. Most socket calls return zero or a useful value on success and the negated
// Windows Sockets number on failure, which fail() builds from errno; pending_error and resolve
// return positive numbers instead. Descriptors are non-blocking, so a call that cannot finish
// reports -10035 and the caller can wait with wait_ready or wait_one and try again. Addresses and
// ports pass through in network byte order.
int wsa_of(int e) {
  switch (e) {
    case EINTR:
      return 10004;
    case EBADF:
      return 10009;
    case EACCES:
    case EPERM:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so it needs no case of its own.
    case EAGAIN:
    case EINPROGRESS:  // a non-blocking connect under way is "would block" there
      return 10035;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
    case EPIPE:  // writing to a connection the peer has dropped
      return 10054;
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETOOMANYREFS:
      return 10059;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case ELOOP:
      return 10062;
    case ENAMETOOLONG:
      return 10063;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    case ENOTEMPTY:
      return 10066;
    case EUSERS:
      return 10068;
    case EDQUOT:
      return 10069;
    case ESTALE:
      return 10070;
    case EREMOTE:
      return 10071;
    // Codes without a case share the number of EINVAL, so the result is never 0 and cannot pass
    // for success.
    default:
      return 10022;
  }
}

// Must run directly after the failed call, before anything else can change errno. ECONNREFUSED
// gives -10061.
int fail() {
  return -wsa_of(errno);
}

// Address and port are stored unswapped, so they must already be in network order: port 80 arrives
// as 0x5000 on a little-endian machine.
sockaddr_in make_addr(uint32_t addr, uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = port;
  a.sin_addr.s_addr = addr;
  return a;
}

// Turns a Windows option number into the host's level and name. Both outputs are left alone when
// it returns false.
bool option_of(int which, int* level, int* name) {
  switch (which) {
    case 0x0004:
      *level = SOL_SOCKET, *name = SO_REUSEADDR;
      return true;
    case 0x0008:
      *level = SOL_SOCKET, *name = SO_KEEPALIVE;
      return true;
    case 0x1001:
      *level = SOL_SOCKET, *name = SO_SNDBUF;
      return true;
    case 0x1002:
      *level = SOL_SOCKET, *name = SO_RCVBUF;
      return true;
    case 0x10001:  // TCP_NODELAY at the TCP level
      *level = IPPROTO_TCP, *name = TCP_NODELAY;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Close-on-exec keeps the socket out of programs started by this process.
int open_stream() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd < 0 ? fail() : fd;
}

// Ignores negative values, so the result of a failed open may be passed.
void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

// A connect under way comes back as -10035, not as a failure; once the socket is writable,
// pending_error tells how it ended.
int connect_to(int fd, uint32_t addr, uint16_t port) {
  sockaddr_in a = make_addr(addr, port);
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    if (errno != EINTR) return fail();
  }
}

int bind_to(int fd, uint32_t addr, uint16_t port) {
  sockaddr_in a = make_addr(addr, port);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : fail();
}

int listen_on(int fd, int backlog) {
  return ::listen(fd, backlog) == 0 ? 0 : fail();
}

int accept_from(int fd, uint32_t* addr, uint16_t* port) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  for (;;) {
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so both flags
    // are asked for again.
    int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c >= 0) {
      *addr = a.sin_addr.s_addr;
      *port = a.sin_port;
      return c;
    }
    if (errno != EINTR) return fail();
  }
}

// May take fewer than n bytes; the caller has to send the rest. send_shut says whether the program
// has shut down its sending side, which errno alone cannot tell: EPIPE becomes -10058 if so,
// otherwise -10054.
long send_some(int fd, const char* data, size_t n, bool send_shut) {
  for (;;) {
    // Without MSG_NOSIGNAL, writing to a dropped connection would raise SIGPIPE, which ends the
    // process by default.
    ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
    if (k >= 0) return static_cast<long>(k);
    if (errno == EINTR) continue;
    if (errno == EPIPE && send_shut) return -10058;  // our own side was shut down
    return fail();
  }
}

// For a nonzero n, 0 means the peer has ended its side, while "nothing there yet" is -10035. With
// peek the bytes stay queued for the next call.
long recv_some(int fd, char* data, size_t n, bool peek) {
  for (;;) {
    ssize_t k = ::recv(fd, data, n, peek ? MSG_PEEK : 0);
    if (k >= 0) return static_cast<long>(k);
    if (errno != EINTR) return fail();
  }
}

// 0 stops receiving, 1 stops sending, and other values stop both.
int shutdown_fd(int fd, int how) {
  int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(fd, h) == 0 ? 0 : fail();
}

int local_name(int fd, uint32_t* addr, uint16_t* port) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return fail();
  *addr = a.sin_addr.s_addr;
  *port = a.sin_port;
  return 0;
}

int peer_name(int fd, uint32_t* addr, uint16_t* port) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return fail();
  *addr = a.sin_addr.s_addr;
  *port = a.sin_port;
  return 0;
}

// Reading SO_ERROR also clears it, so a caller must keep the answer. The number is positive here,
// unlike the results of fail().
int pending_error(int fd) {
  int e = 0;
  socklen_t n = sizeof e;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &n) != 0) return wsa_of(errno);
  return e == 0 ? 0 : wsa_of(e);
}

// A failed query also gives 0, so 0 does not prove that the socket is in order.
long available(int fd) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

// With on set and 0 seconds, closing drops unsent data and resets the connection.
int set_linger(int fd, bool on, int seconds) {
  ::linger l{on ? 1 : 0, seconds};
  return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : fail();
}

int set_int_option(int fd, int which, int value) {
  int level = 0, name = 0;
  // An unknown option gets the same number as ENOPROTOOPT, without a host call.
  if (!option_of(which, &level, &name)) return -10042;
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : fail();
}

int get_int_option(int fd, int which, int* value) {
  int level = 0, name = 0;
  if (!option_of(which, &level, &name)) return -10042;
  socklen_t n = sizeof *value;
  return ::getsockopt(fd, level, name, value, &n) == 0 ? 0 : fail();
}

// Waits up to ms milliseconds, without limit when negative, and returns how many entries have
// something in got. A return of 0 can mean a timeout, a signal or a failed poll, so callers must
// check their own deadline and conditions again.
int wait_ready(std::vector<Watch>& w, int ms) {
  std::vector<pollfd> p;
  p.reserve(w.size() + 1);
  for (const Watch& x : w) {
    short ev = 0;
    if (x.want & WANT_IN) ev |= POLLIN;
    if (x.want & WANT_OUT) ev |= POLLOUT;
    if (x.want & WANT_HUP) ev |= POLLRDHUP;
    p.push_back(pollfd{x.fd, ev, 0});
  }
  int sig = backend::signal_fd();
  // Lets a signal end the wait early. It goes last so that p[i] still belongs to w[i], and it is
  // not counted as ready. A mere check with ms 0 leaves it out.
  if (ms != 0 && sig >= 0) p.push_back(pollfd{sig, POLLIN, 0});
  int r = ::poll(p.data(), p.size(), ms);
  int ready = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    // After a failed poll the revents mean nothing, so each got is cleared rather than left from
    // an earlier wait.
    short re = r > 0 ? p[i].revents : 0;
    unsigned got = 0;
    if (re & POLLIN) got |= GOT_IN;
    if (re & POLLOUT) got |= GOT_OUT;
    // poll reports hang-ups and errors even when they were not asked for, so an entry can be ready
    // with none of its wanted bits.
    if (re & (POLLRDHUP | POLLHUP)) got |= GOT_HUP;
    if (re & (POLLERR | POLLNVAL)) got |= GOT_ERR;
    w[i].got = got;
    if (got) ++ready;
  }
  return ready;
}

// Waits without a time limit and does not say why it ended: an error or hang-up ends it too, and
// the caller's next socket call shows which.
void wait_one(int fd, unsigned want) {
  pollfd p{fd, static_cast<short>(((want & WANT_IN) ? POLLIN : 0) | ((want & WANT_OUT) ? POLLOUT : 0)), 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// Returns 0 or a positive lookup error. Addresses are appended to *addrs, so it should start out
// empty for the final check to speak of this lookup alone.
int resolve(const std::string& name, std::vector<uint32_t>* addrs, std::string* canonical) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Asking for one socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* res = nullptr;
  int r = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
  if (r != 0) {
    switch (r) {
      case EAI_AGAIN:
        return 11002;
      case EAI_FAIL:
        return 11003;
#ifdef EAI_NODATA
      case EAI_NODATA:
#endif
      case EAI_ADDRFAMILY:
        return 11004;
      default:
        return 11001;
    }
  }
  *canonical = res->ai_canonname ? res->ai_canonname : name;
  for (addrinfo* a = res; a; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    uint32_t v = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    // Repeated addresses are dropped and the resolver's order is kept.
    bool seen = false;
    for (uint32_t x : *addrs) seen = seen || x == v;
    if (!seen) addrs->push_back(v);
  }
  ::freeaddrinfo(res);
  return addrs->empty() ? 11004 : 0;
}

std::string host_name() {
  // The zeroed last byte is never offered to gethostname, so a cut name still ends properly.
  char b[256] = {};
  if (::gethostname(b, sizeof b - 1) != 0) return std::string();
  return b;
}

// inet_aton also takes short forms: "127.1" is 127.0.0.1. On failure *addr is left alone.
bool parse_address(const char* text, uint32_t* addr) {
  in_addr a;
  if (!text || ::inet_aton(text, &a) == 0) return false;
  *addr = a.s_addr;
  return true;
}

std::string address_text(uint32_t addr) {
  in_addr a;
  a.s_addr = addr;
  char b[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &a, b, sizeof b) ? b : std::string();
}

// A file that cannot be opened and an empty one both give an empty string.
std::string read_file(const std::string& host_path) {
  std::ifstream f(host_path, std::ios::binary);
  if (!f) return std::string();
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace win::net::host
