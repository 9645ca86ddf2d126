// Windows Sockets 1.1: the socket table, the calls by their Windows names,
// the selected events that the message loop posts, and the lookups.
#include "win/winsock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kernel_internal.h"
#include "net/net_host.h"
#include "net/net_internal.h"
#include "win/kernel.h"
#include "win/user.h"

namespace win {

namespace {

namespace host = net::host;

// Maps SOCKET numbers to records that hold a host descriptor, a connection state and the events
// that may be posted. Socket calls find their record through sock_of, which requires an earlier
// WSAStartup. For selected sockets, interest() turns the record into wanted host events, look()
// waits for them, and deliver() posts the window messages and disarms what it posted; accept,
// send, recv or a new WSAAsyncSelect arms it again. The lookups, even the asynchronous ones,
// finish inside the call and lay their answer out in one flat buffer. All of this shares the
// single State returned by S().
enum class Conn { None, Connecting, Connected, Listening };

// One socket's record. A nonzero mask implies nonblocking: WSAAsyncSelect sets both, ioctlsocket
// refuses to undo it, and accept copies the two together.
struct Sock {
  int fd = -1;
  Conn conn = Conn::None;
  bool nonblocking = false;
  bool send_shut = false;
  // Selected events.
  HWND hwnd{};
  UINT msg = 0;
  long mask = 0;
  // Which events may be posted again (each is re-enabled by its call).
  bool read_armed = true;
  // False until there is a connection to write to; then raised by accept, by WSAAsyncSelect on a
  // connected socket, or by a send that would block.
  bool write_armed = false;
  bool accept_armed = true;
  // Set once the end of the connection has been handled, so FD_CLOSE comes once; buffered data can
  // still be announced and read after it.
  bool close_done = false;
  // A connect that failed before it could be waited for: its FD_CONNECT is
  // posted at the next look.
  int connect_error = 0;
  // The error the connection ended with (a reset): every later recv and
  // send fails with it, as the host forgets it once reported.
  int ended_error = 0;
};

struct State {
  int startups = 0;
  std::map<SOCKET, Sock> socks;
  // The number the next socket gets. socket and accept keep it clear of 0, INVALID_SOCKET and
  // numbers in use.
  SOCKET next = 1;
  UINT next_request = 1;
  // Handles given out by the asynchronous lookups, kept so that WSACancelAsyncRequest can tell a
  // known one from an unknown one.
  std::set<UINT> requests;
  std::string services_file;
  // The results of the direct lookups.
  std::vector<char> host_buf;
  std::vector<char> serv_buf;
  char ntoa[16] = {};
};

// Allocated on first use and not freed, so it outlasts static destructors at exit.
State& S() {
  static State* s = new State;
  return *s;
}

// Takes the positive error number, so host results are negated on the way in. Functions that
// return another type use the comma form, as in "return fail(e), INVALID_SOCKET".
int fail(int error) {
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

bool started() {
  if (S().startups > 0) return true;
  SetLastError(WSANOTINITIALISED);
  return false;
}

// The pointer goes into the map entry: it survives insertions of other sockets but not the erase
// of its own. Start-up is checked first, so without it the error is WSANOTINITIALISED whatever the
// number.
Sock* sock_of(SOCKET s) {
  if (!started()) return nullptr;
  auto it = S().socks.find(s);
  if (it == S().socks.end()) {
    SetLastError(WSAENOTSOCK);
    return nullptr;
  }
  return &it->second;
}

// Address and port stay in network order. The length is checked before the family is read, so a
// short name gives WSAEFAULT; the copy avoids relying on the alignment of the caller's pointer.
bool read_in(const sockaddr* name, int len, uint32_t* addr, uint16_t* port) {
  if (!name || len < static_cast<int>(sizeof(sockaddr_in))) {
    SetLastError(WSAEFAULT);
    return false;
  }
  sockaddr_in a;
  std::memcpy(&a, name, sizeof a);
  if (a.sin_family != AF_INET) {
    SetLastError(WSAEAFNOSUPPORT);
    return false;
  }
  *addr = a.sin_addr.s_addr;
  *port = a.sin_port;
  return true;
}

// On failure the caller's buffer and length stay untouched; on success *len becomes the size
// written, even if the buffer was larger.
bool write_out(sockaddr* name, int* len, uint32_t addr, uint16_t port) {
  if (!name || !len || *len < static_cast<int>(sizeof(sockaddr_in))) {
    SetLastError(WSAEFAULT);
    return false;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = port;
  a.sin_addr.s_addr = addr;
  std::memcpy(name, &a, sizeof a);
  *len = sizeof a;
  return true;
}

// ---------------------------------------------------------------------------
// Events

void post(SOCKET id, const Sock& s, long event, int error) {
  // An event that is not selected is dropped silently, so callers need not test the mask first.
  if (!(s.mask & event) || !s.hwnd) return;
  PostMessageA(s.hwnd, s.msg, id, WSAMAKESELECTREPLY(static_cast<WORD>(event), static_cast<WORD>(error)));
}

bool selected(const Sock& s) {
  return s.mask != 0 && s.hwnd;
}

// The host events a selected socket waits for now (0: none).
unsigned interest(Sock& s) {
  // A connect that has already failed has nothing to wait for; look() and sockets_wait_fds treat
  // it as due at once.
  if (!selected(s) || s.connect_error) return 0;
  switch (s.conn) {
    case Conn::Connecting:
      return host::WANT_OUT;
    case Conn::Listening:
      return s.accept_armed && (s.mask & FD_ACCEPT) ? unsigned{host::WANT_IN} : 0u;
    case Conn::Connected: {
      unsigned w = 0;
      // At end of stream a socket stays readable for good. After the close, input is therefore
      // wanted only while bytes are left, or each wait would return at once with nothing to post.
      if (s.read_armed && (s.mask & FD_READ) && (!s.close_done || host::available(s.fd) > 0))
        w |= host::WANT_IN;
      // Wanted whatever the mask says, so the end of the connection is recorded even when FD_CLOSE
      // is not selected.
      if (!s.close_done) {
        w |= host::WANT_HUP;
        if (s.write_armed && (s.mask & FD_WRITE)) w |= host::WANT_OUT;
      }
      return w;
    }
    default:
      return 0;
  }
}

// Posts what the host reported for one socket; true when it posted.
bool deliver(SOCKET id, Sock& s, unsigned got) {
  bool posted = false;
  // The mask alone decides whether an event counts as posted.
  auto emit = [&](long event, int error) {
    if (s.mask & event) posted = true;
    post(id, s, event, error);
  };
  // Back to Conn::None before posting, so the program may call connect again on this socket.
  if (s.connect_error) {
    int e = s.connect_error;
    s.connect_error = 0;
    s.conn = Conn::None;
    emit(FD_CONNECT, e);
    return posted;
  }
  switch (s.conn) {
    case Conn::Connecting: {
      // Nothing reported yet: the connect is still going on.
      if (!got) return false;
      int e = host::pending_error(s.fd);
      // The host woke the socket without making it writable and without naming an error; it counts
      // as refused, so that the attempt still ends with an FD_CONNECT.
      if (e == 0 && !(got & host::GOT_OUT)) e = WSAECONNREFUSED;
      if (e) {
        s.conn = Conn::None;
        emit(FD_CONNECT, e);
        return posted;
      }
      s.conn = Conn::Connected;
      emit(FD_CONNECT, 0);
      // A new connection can take data at once.
      s.write_armed = false;
      // Posted right behind FD_CONNECT instead of at the next look. The flag stays down, so a
      // further FD_WRITE waits until a send has run into WSAEWOULDBLOCK.
      emit(FD_WRITE, 0);
      return posted;
    }
    case Conn::Listening:
      if (got & host::GOT_IN) {
        // One FD_ACCEPT per accept call: without this, a waiting connection would be posted again
        // at each look until it was taken.
        s.accept_armed = false;
        emit(FD_ACCEPT, 0);
      }
      return posted;
    case Conn::Connected: {
      // The order of the three tests matters: when data and the hang-up arrive together, FD_READ
      // is posted ahead of FD_CLOSE.
      if ((got & host::GOT_OUT) && s.write_armed && !s.close_done) {
        s.write_armed = false;
        emit(FD_WRITE, 0);
      }
      // End of stream also shows as readable, but with no bytes waiting; that case is left to
      // FD_CLOSE.
      if ((got & host::GOT_IN) && s.read_armed && host::available(s.fd) > 0) {
        s.read_armed = false;
        emit(FD_READ, 0);
      }
      if ((got & (host::GOT_HUP | host::GOT_ERR)) && !s.close_done) {
        s.close_done = true;
        s.write_armed = false;
        // An orderly end gives 0, and recv then goes on draining what is buffered; any other value
        // makes later send and recv calls fail with it.
        s.ended_error = host::pending_error(s.fd);
        emit(FD_CLOSE, s.ended_error);
      }
      return posted;
    }
    default:
      return false;
  }
}

// One look at every selected socket, waiting up to `ms`.
bool look(int ms) {
  State& st = S();
  // ids and w run in parallel: entry i of one belongs to entry i of the other.
  std::vector<SOCKET> ids;
  std::vector<host::Watch> w;
  bool due = false;
  for (auto& [id, s] : st.socks) {
    if (selected(s) && s.connect_error) {
      due = true;
      ids.push_back(id);
      // The descriptor -1 marks a socket that is due without asking the host; it is kept out of
      // the wait and delivered with no host events.
      w.push_back(host::Watch{-1, 0, 0});
      continue;
    }
    unsigned want = interest(s);
    if (!want) continue;
    ids.push_back(id);
    w.push_back(host::Watch{s.fd, want, 0});
  }
  if (ids.empty()) {
    if (ms > 0) host::wait_ready(w, ms);  // still wakes for a termination signal
    return false;
  }
  std::vector<host::Watch> polled;
  std::vector<size_t> at;
  // Example: w holding {due, A, B} gives polled {A, B} and at {1, 2}, by which the results find
  // their way back into w.
  for (size_t i = 0; i < w.size(); ++i)
    if (w[i].fd >= 0) {
      polled.push_back(w[i]);
      at.push_back(i);
    }
  // With something already due the host is only looked at, so sockets that are ready now are
  // served in the same pass without delaying the due one.
  if (!polled.empty() || ms > 0) host::wait_ready(polled, due ? 0 : ms);
  for (size_t k = 0; k < polled.size(); ++k) w[at[k]].got = polled[k].got;
  bool posted = false;
  for (size_t i = 0; i < ids.size(); ++i) {
    // Found again by number, so an entry that has gone since the list was built is skipped.
    auto it = st.socks.find(ids[i]);
    if (it == st.socks.end()) continue;
    if (w[i].fd >= 0 && !w[i].got) continue;
    // deliver stands first in the "||": the other way round, one posted event would keep the
    // remaining sockets from being served.
    posted = deliver(ids[i], it->second, w[i].got) || posted;
  }
  return posted;
}

// ---------------------------------------------------------------------------
// Lookups

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // plain char gives for bytes above 127 where it is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Service {
  std::string name;
  std::vector<std::string> aliases;
  uint16_t port = 0;  // host order
  std::string proto;
};

// The service of that name or alias (and protocol, when given) in a
// services table's text.
bool find_service_in(const std::string& table, const char* name, const char* proto, Service* out) {
  if (!name || !*name) return false;
  std::istringstream in(table);
  std::string line;
  std::string want = lower(name);
  std::string want_proto = proto ? lower(proto) : std::string();
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream f(line);
    Service sv;
    std::string port_proto;
    // Blank and comment-only lines fail here. Example: "smtp 25/tcp mail # note" loses its note,
    // then gives the name "smtp", port_proto "25/tcp" with the slash at 2, port 25, protocol "tcp"
    // and the alias "mail".
    if (!(f >> sv.name >> port_proto)) continue;
    size_t slash = port_proto.find('/');
    if (slash == std::string::npos || slash == 0) continue;
    unsigned long port = 0;
    bool digits = true;
    for (size_t i = 0; i < slash; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(port_proto[i])))
        digits = false;
      else
        port = port * 10 + static_cast<unsigned long>(port_proto[i] - '0');
      // digits does not go back to true, so a number too long for the type is still refused after
      // it wraps. 65535 passes, 65536 drops the line.
      if (port > 65535) digits = false;
    }
    if (!digits) continue;
    sv.port = static_cast<uint16_t>(port);
    sv.proto = port_proto.substr(slash + 1);
    std::string a;
    while (f >> a) sv.aliases.push_back(a);
    // Without a protocol the first line with the name wins, whichever protocol it lists.
    if (!want_proto.empty() && lower(sv.proto) != want_proto) continue;
    bool match = lower(sv.name) == want;
    for (const std::string& x : sv.aliases) match = match || lower(x) == want;
    if (match) {
      *out = sv;
      return true;
    }
  }
  return false;
}

bool find_service(const char* name, const char* proto, Service* out) {
  if (!name || !*name) return false;
  // The file is read anew at each lookup, so changes to it take effect without a restart.
  const std::string path = S().services_file.empty() ? "/etc/services" : S().services_file;
  return find_service_in(host::read_file(path), name, proto, out);
}

// Lays out a record with its strings and lists in `buf`: the record first,
// then the pointer lists, then the bytes. The size needed, whether or not
// it fitted.
struct Layout {
  size_t size = 0;
  // Reserves n bytes at the next multiple of align and returns their offset. Example: with size 5,
  // take(8, 4) rounds up to (5 + 3) / 4 * 4 = 8, returns 8 and leaves size at 16.
  size_t take(size_t n, size_t align) {
    size = (size + align - 1) / align * align;
    size_t at = size;
    size += n;
    return at;
  }
};

// Used in two passes: with a null buffer and length 0 it returns the size before writing anything,
// then with a real buffer it fills it. The record's pointers lead into buf itself, so the finished
// block must not be moved or copied elsewhere.
int build_hostent(const std::string& name, const std::vector<uint32_t>& addrs, char* buf, size_t len) {
  Layout l;
  size_t rec = l.take(sizeof(hostent), alignof(hostent));
  size_t aliases = l.take(sizeof(char*), alignof(char*));
  // One slot more than there are addresses, for the null that ends the list.
  size_t list = l.take(sizeof(char*) * (addrs.size() + 1), alignof(char*));
  size_t bytes = l.take(4 * addrs.size(), 4);
  size_t text = l.take(name.size() + 1, 1);
  if (l.size > len) return static_cast<int>(l.size);
  // The zeroes supply the null at the end of both lists; the alias list is nothing but that null.
  std::memset(buf, 0, l.size);
  hostent h{};
  h.h_name = buf + text;
  h.h_aliases = reinterpret_cast<char**>(buf + aliases);
  h.h_addrtype = AF_INET;
  h.h_length = 4;
  h.h_addr_list = reinterpret_cast<char**>(buf + list);
  std::memcpy(buf + text, name.c_str(), name.size() + 1);
  for (size_t i = 0; i < addrs.size(); ++i) {
    std::memcpy(buf + bytes + 4 * i, &addrs[i], 4);
    char* p = buf + bytes + 4 * i;
    // Pointers are stored by memcpy because buf may be the caller's own buffer, with no promise of
    // alignment.
    std::memcpy(buf + list + sizeof(char*) * i, &p, sizeof p);
  }
  std::memcpy(buf + rec, &h, sizeof h);
  return static_cast<int>(l.size);
}

// Works in the same two passes as build_hostent, with the same rule that the result stays where it
// was built.
int build_servent(const Service& sv, char* buf, size_t len) {
  Layout l;
  size_t rec = l.take(sizeof(servent), alignof(servent));
  size_t aliases = l.take(sizeof(char*) * (sv.aliases.size() + 1), alignof(char*));
  size_t name = l.take(sv.name.size() + 1, 1);
  std::vector<size_t> alias_at;
  // Aliases differ in length, so each offset is noted here for the copying below; the order of the
  // take calls fixes the layout.
  for (const std::string& a : sv.aliases) alias_at.push_back(l.take(a.size() + 1, 1));
  size_t proto = l.take(sv.proto.size() + 1, 1);
  if (l.size > len) return static_cast<int>(l.size);
  std::memset(buf, 0, l.size);
  servent s{};
  s.s_name = buf + name;
  s.s_aliases = reinterpret_cast<char**>(buf + aliases);
  // The record carries the port in network order: 25 (0x0019) is stored as 0x1900 on a
  // little-endian host.
  s.s_port = static_cast<SHORT>(htons(sv.port));
  s.s_proto = buf + proto;
  std::memcpy(buf + name, sv.name.c_str(), sv.name.size() + 1);
  for (size_t i = 0; i < sv.aliases.size(); ++i) {
    std::memcpy(buf + alias_at[i], sv.aliases[i].c_str(), sv.aliases[i].size() + 1);
    char* p = buf + alias_at[i];
    std::memcpy(buf + aliases + sizeof(char*) * i, &p, sizeof p);
  }
  std::memcpy(buf + proto, sv.proto.c_str(), sv.proto.size() + 1);
  std::memcpy(buf + rec, &s, sizeof s);
  return static_cast<int>(l.size);
}

// A numeric address is answered without the resolver, with the given text as its canonical name.
// The error is returned, not set, because the asynchronous caller sends it in a message.
int lookup_host(const char* name, std::vector<uint32_t>* addrs, std::string* canonical) {
  if (!name) return WSAEFAULT;
  uint32_t a = 0;
  if (host::parse_address(name, &a)) {
    addrs->push_back(a);
    *canonical = name;
    return 0;
  }
  return host::resolve(name, addrs, canonical);
}

HANDLE new_request() {
  State& st = S();
  UINT id = st.next_request++;
  // Numbers run from 1 to 0x7FFFFFFF and start over, so 0 is not handed out.
  if (st.next_request == 0 || st.next_request > 0x7FFFFFFFu) st.next_request = 1;
  st.requests.insert(id);
  // Keeps the set bounded. The lowest number goes first, which is the oldest until the numbering
  // starts over; cancelling a dropped request gives WSAEINVAL instead of WSAEALREADY.
  if (st.requests.size() > 4096) st.requests.erase(st.requests.begin());
  return HANDLE(id);
}

}  // namespace

// ---------------------------------------------------------------------------
// The message loop's side

namespace net {

void sockets_poll() {
  if (!S().socks.empty()) look(0);
}

// A selected, connected socket counts until its close is handled, since interest() keeps WANT_HUP
// on until then.
bool sockets_watching() {
  for (auto& [id, s] : S().socks)
    if (selected(s) && (s.connect_error || interest(s))) return true;
  return false;
}

bool sockets_wait(DWORD ms) {
  // The limit keeps the value positive as an int: 0xFFFFFFFF would turn into -1, and becomes
  // 0x7FFFFFFF milliseconds, nearly 25 days.
  return look(static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF)));
}

// Only collects: it neither waits nor posts, so the events found by the outer wait still have to
// be posted through sockets_poll. Entries are appended to *out, and *due is left alone when
// nothing is due.
void sockets_wait_fds(std::vector<pollfd>* out, bool* due) {
  for (auto& [id, s] : S().socks) {
    if (selected(s) && s.connect_error) {
      *due = true;
      continue;
    }
    const unsigned want = interest(s);
    if (!want) continue;
    short ev = 0;
    if (want & host::WANT_IN) ev |= POLLIN;
    if (want & host::WANT_OUT) ev |= POLLOUT;
    // POLLRDHUP reports that the peer has closed or stopped sending; poll reports POLLHUP and
    // POLLERR without being asked.
    if (want & host::WANT_HUP) ev |= POLLRDHUP;
    out->push_back(pollfd{s.fd, ev, 0});
  }
}

}  // namespace net

// ---------------------------------------------------------------------------
// Start-up

int WSAStartup(WORD version, LPWSADATA data) {
  if (!data) return WSAEFAULT;
  // The major version is in the low byte: 0x0101 is 1.1 and 0x0002 is 2.0.
  BYTE major = LOBYTE(version), minor = HIBYTE(version);
  std::memset(data, 0, sizeof *data);
  data->wHighVersion = 0x0101;
  if (major < 1) {
    data->wVersion = 0x0101;
    return WSAVERNOTSUPPORTED;
  }
  // The lower of the requested version and 1.1: a request for 1.0 gets 1.0, one for 2.2 gets 1.1.
  data->wVersion = (major > 1 || minor >= 1) ? WORD(0x0101) : WORD(0x0001);
  std::strcpy(data->szDescription, "Windows Sockets 1.1 over the host's TCP/IP");
  std::strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = 32767;
  data->iMaxUdpDg = 65467;
  // Counted on success only, so each successful start-up, and no failed one, needs its WSACleanup.
  ++S().startups;
  return 0;
}

int WSACleanup() {
  State& st = S();
  if (st.startups == 0) return fail(WSANOTINITIALISED);
  // Sockets live until the last matching cleanup; then any still open are closed here, descriptors
  // first, as clearing the table loses them.
  if (--st.startups == 0) {
    for (auto& [id, s] : st.socks) host::close_fd(s.fd);
    st.socks.clear();
  }
  return 0;
}

// The Winsock error and the Win32 last error are one value, so any later call that sets the last
// error replaces it.
int WSAGetLastError() {
  return static_cast<int>(GetLastError());
}

void WSASetLastError(int error) {
  SetLastError(static_cast<DWORD>(error));
}

BOOL WSAIsBlocking() {
  return FALSE;
}

int WSACancelBlockingCall() {
  // As WSAIsBlocking reports no blocking call, there is none to cancel.
  return fail(WSAEINVAL);
}

// ---------------------------------------------------------------------------
// Sockets

SOCKET socket(int af, int type, int protocol) {
  if (!started()) return INVALID_SOCKET;
  if (af != AF_INET) return fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  if (type != SOCK_STREAM) return fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
  if (protocol != 0 && protocol != IPPROTO_TCP) return fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
  int fd = host::open_stream();
  if (fd < 0) return fail(-fd), INVALID_SOCKET;
  State& st = S();
  // Takes the prepared number, then moves next to a free one. Example: with next at 5 and 6 in
  // use, the socket gets 5 and next ends at 7.
  SOCKET id = st.next++;
  while (st.next == INVALID_SOCKET || st.next == 0 || st.socks.count(st.next))
    st.next = st.next == INVALID_SOCKET ? 1 : st.next + 1;
  Sock s;
  s.fd = fd;
  st.socks[id] = s;
  return id;
}

int closesocket(SOCKET id) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  // Closed before the erase, which destroys the record that s points to.
  host::close_fd(s->fd);
  S().socks.erase(id);
  return 0;
}

int connect(SOCKET id, const sockaddr* name, int namelen) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  uint32_t addr = 0;
  uint16_t port = 0;
  if (!read_in(name, namelen, &addr, &port)) return SOCKET_ERROR;
  if (s->conn == Conn::Connected) return fail(WSAEISCONN);
  if (s->conn == Conn::Connecting) return fail(WSAEALREADY);
  if (s->conn == Conn::Listening) return fail(WSAEINVAL);
  if (addr == INADDR_ANY || port == 0) return fail(WSAEADDRNOTAVAIL);
  int r = host::connect_to(s->fd, addr, port);
  if (s->nonblocking) {
    // Whatever the host said, the outcome comes as FD_CONNECT.
    s->conn = Conn::Connecting;
    if (r < 0 && r != -WSAEWOULDBLOCK) s->connect_error = -r;
    // Returned even when the host connected at once, so a selecting program has a single path: the
    // next look finds the socket writable and deliver() completes it.
    return fail(WSAEWOULDBLOCK);
  }
  if (r == -WSAEWOULDBLOCK) {
    // Becoming writable only says that the attempt has ended; the pending error says how. With 0,
    // r becomes 0 and the connect has succeeded.
    host::wait_one(s->fd, host::WANT_OUT);
    r = -host::pending_error(s->fd);
  }
  if (r < 0) return fail(-r);
  s->conn = Conn::Connected;
  return 0;
}

int bind(SOCKET id, const sockaddr* name, int namelen) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  uint32_t addr = 0;
  uint16_t port = 0;
  if (!read_in(name, namelen, &addr, &port)) return SOCKET_ERROR;
  int r = host::bind_to(s->fd, addr, port);
  return r < 0 ? fail(-r) : 0;
}

int listen(SOCKET id, int backlog) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (s->conn == Conn::Connected || s->conn == Conn::Connecting) return fail(WSAEISCONN);
  // A backlog of 0 or less becomes 1, and one of 100 becomes 5.
  int r = host::listen_on(s->fd, std::clamp(backlog, 1, 5));
  if (r < 0) return fail(-r);
  s->conn = Conn::Listening;
  return 0;
}

SOCKET accept(SOCKET id, sockaddr* addr, int* addrlen) {
  Sock* s = sock_of(id);
  if (!s) return INVALID_SOCKET;
  if (s->conn != Conn::Listening) return fail(WSAEINVAL), INVALID_SOCKET;
  // Checked before a connection is taken, since failing afterwards would lose it; write_out at the
  // end then has a valid buffer.
  if (addr && (!addrlen || *addrlen < static_cast<int>(sizeof(sockaddr_in))))
    return fail(WSAEFAULT), INVALID_SOCKET;
  // Raised even if this accept fails, so a further waiting connection is announced at the next
  // look.
  s->accept_armed = true;
  uint32_t a = 0;
  uint16_t p = 0;
  int fd;
  for (;;) {
    fd = host::accept_from(s->fd, &a, &p);
    // The host socket does not block by itself; blocking mode is made by waiting and trying again.
    // It loops because a connection may vanish between the wake-up and the accept.
    if (fd != -WSAEWOULDBLOCK || s->nonblocking) break;
    host::wait_one(s->fd, host::WANT_IN);
  }
  if (fd < 0) return fail(-fd), INVALID_SOCKET;
  // The new socket takes its listener's selection (and so its blocking mode).
  Sock copy = *s;
  State& st = S();
  SOCKET nid = st.next++;
  while (st.next == INVALID_SOCKET || st.next == 0 || st.socks.count(st.next))
    st.next = st.next == INVALID_SOCKET ? 1 : st.next + 1;
  Sock n;
  n.fd = fd;
  n.conn = Conn::Connected;
  n.nonblocking = copy.nonblocking;
  n.hwnd = copy.hwnd;
  n.msg = copy.msg;
  n.mask = copy.mask;
  // An accepted socket gets no FD_CONNECT; its first FD_WRITE comes from the next look that finds
  // it writable.
  n.write_armed = true;
  st.socks[nid] = n;
  if (addr) write_out(addr, addrlen, a, p);
  return nid;
}

int send(SOCKET id, const char* buf, int len, int flags) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (flags != 0) return fail(WSAEOPNOTSUPP);
  if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
  if (s->conn != Conn::Connected) return fail(WSAENOTCONN);
  if (s->send_shut) return fail(WSAESHUTDOWN);
  if (s->ended_error) return fail(s->ended_error);
  for (;;) {
    long k = host::send_some(s->fd, buf, static_cast<size_t>(len), s->send_shut);
    // May be less than len: a part that was taken counts as success, even in blocking mode, and
    // the caller sends the rest.
    if (k >= 0) return static_cast<int>(k);
    if (k == -WSAEWOULDBLOCK) {
      if (s->nonblocking) {
        s->write_armed = true;  // FD_WRITE once it can take data again
        return fail(WSAEWOULDBLOCK);
      }
      host::wait_one(s->fd, host::WANT_OUT);
      continue;
    }
    return fail(static_cast<int>(-k));
  }
}

int recv(SOCKET id, char* buf, int len, int flags) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (flags != 0 && flags != 2 /* MSG_PEEK */) return fail(WSAEOPNOTSUPP);
  if (len < 0 || (!buf && len > 0)) return fail(WSAEFAULT);
  if (s->conn != Conn::Connected) return fail(WSAENOTCONN);
  // A peek arms it too, and as its bytes stay in the host's buffer, they are announced again at
  // the next look.
  s->read_armed = true;  // FD_READ again while data is left
  if (s->ended_error) return fail(s->ended_error);
  for (;;) {
    long k = host::recv_some(s->fd, buf, static_cast<size_t>(len), flags == 2);
    // 0 passes as a success, which a Winsock caller reads as the peer having closed when it asked
    // for at least one byte.
    if (k >= 0) return static_cast<int>(k);
    if (k == -WSAEWOULDBLOCK && !s->nonblocking) {
      host::wait_one(s->fd, host::WANT_IN);
      continue;
    }
    return fail(static_cast<int>(-k));
  }
}

int shutdown(SOCKET id, int how) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (how < SD_RECEIVE || how > SD_BOTH) return fail(WSAEINVAL);
  if (s->conn != Conn::Connected) return fail(WSAENOTCONN);
  int r = host::shutdown_fd(s->fd, how);
  if (r < 0) return fail(-r);
  // Noted only after the host agreed; from then on send fails with WSAESHUTDOWN without asking the
  // host. Shutting down receiving alone leaves sending open.
  if (how != SD_RECEIVE) s->send_shut = true;
  return 0;
}

// Needs no connection, so a program can learn which port it got after binding to port 0.
int getsockname(SOCKET id, sockaddr* name, int* namelen) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  uint32_t a = 0;
  uint16_t p = 0;
  int r = host::local_name(s->fd, &a, &p);
  if (r < 0) return fail(-r);
  return write_out(name, namelen, a, p) ? 0 : SOCKET_ERROR;
}

int getpeername(SOCKET id, sockaddr* name, int* namelen) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (s->conn != Conn::Connected) return fail(WSAENOTCONN);
  uint32_t a = 0;
  uint16_t p = 0;
  int r = host::peer_name(s->fd, &a, &p);
  if (r < 0) return fail(-r);
  return write_out(name, namelen, a, p) ? 0 : SOCKET_ERROR;
}

int setsockopt(SOCKET id, int level, int name, const char* value, int len) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (!value) return fail(WSAEFAULT);
  // Handled apart because its value is a two-field structure, where the other options take one
  // int.
  if (level == SOL_SOCKET && name == SO_LINGER) {
    if (len < static_cast<int>(sizeof(linger))) return fail(WSAEFAULT);
    linger l;
    std::memcpy(&l, value, sizeof l);
    int r = host::set_linger(s->fd, l.l_onoff != 0, l.l_linger);
    return r < 0 ? fail(-r) : 0;
  }
  if (len < static_cast<int>(sizeof(int))) return fail(WSAEFAULT);
  int v = 0;
  std::memcpy(&v, value, sizeof v);
  // The host call takes one number without a level, while Winsock numbers its options per level,
  // so TCP_NODELAY gets a number of its own. SOL_SOCKET names pass unchanged, anything else
  // becomes -1.
  int which = level == IPPROTO_TCP && name == TCP_NODELAY ? 0x10001 : level == SOL_SOCKET ? name : -1;
  int r = host::set_int_option(s->fd, which, v);
  return r < 0 ? fail(-r) : 0;
}

int getsockopt(SOCKET id, int level, int name, char* value, int* len) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (!value || !len || *len < static_cast<int>(sizeof(int))) return fail(WSAEFAULT);
  int v = 0;
  if (level == SOL_SOCKET && name == SO_ERROR) {
    // Already a positive Windows number, so it is handed over without negation; asking the host
    // also clears it there.
    v = host::pending_error(s->fd);
  } else {
    int which = level == IPPROTO_TCP && name == TCP_NODELAY ? 0x10001 : level == SOL_SOCKET ? name : -1;
    int r = host::get_int_option(s->fd, which, &v);
    if (r < 0) return fail(-r);
  }
  std::memcpy(value, &v, sizeof v);
  *len = sizeof v;
  return 0;
}

int ioctlsocket(SOCKET id, long cmd, ULONG* arg) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (!arg) return fail(WSAEFAULT);
  if (cmd == FIONREAD) {
    *arg = static_cast<ULONG>(host::available(s->fd));
    return 0;
  }
  if (cmd == FIONBIO) {
    // A selected socket cannot go back to blocking.
    if (*arg == 0 && s->mask != 0) return fail(WSAEINVAL);
    // Only this flag changes: the host descriptor is non-blocking in both modes, and the calls
    // here decide whether to wait.
    s->nonblocking = *arg != 0;
    return 0;
  }
  return fail(WSAEINVAL);
}

// Replaces the earlier selection as a whole. A mask of 0 ends it and needs no valid window; the
// socket stays non-blocking, but FIONBIO may then switch it back.
int WSAAsyncSelect(SOCKET id, HWND hwnd, UINT msg, long mask) {
  Sock* s = sock_of(id);
  if (!s) return SOCKET_ERROR;
  if (mask != 0 && !IsWindow(hwnd)) return fail(WSAEINVAL);
  s->nonblocking = true;
  s->hwnd = mask ? hwnd : HWND();
  s->msg = msg;
  s->mask = mask;
  // Conditions that hold already are reported again.
  s->read_armed = true;
  s->accept_armed = true;
  // Only a connected socket can be written to; one still connecting gets its FD_WRITE from
  // deliver() when it completes.
  s->write_armed = s->conn == Conn::Connected;
  return 0;
}

// ---------------------------------------------------------------------------
// Byte order and addresses

USHORT htons(USHORT v) {
  // Example: 0x1234 gives 0x12 | 0x123400, and the cast cuts that to 0x3412.
  return static_cast<USHORT>((v >> 8) | (v << 8));
}
USHORT ntohs(USHORT v) {
  // Swapping two bytes undoes itself, so both directions are one function.
  return htons(v);
}
ULONG htonl(ULONG v) {
  // Example: 0x01020304 gives 0x01 | 0x0200 | 0x030000 | 0x04000000, which is 0x04030201.
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
ULONG ntohl(ULONG v) {
  return htonl(v);
}

ULONG inet_addr(const char* text) {
  uint32_t a = 0;
  if (!text || !*text) return INADDR_NONE;
  // Lets only hex digits, dots and the x of a hex prefix reach the parser, so blanks or host names
  // are refused here.
  for (const char* p = text; *p; ++p)
    if (!std::isxdigit(static_cast<unsigned char>(*p)) && *p != '.' && *p != 'x' && *p != 'X')
      return INADDR_NONE;
  return host::parse_address(text, &a) ? a : INADDR_NONE;
}

char* inet_ntoa(in_addr a) {
  State& st = S();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&a.s_addr);
  std::snprintf(st.ntoa, sizeof st.ntoa, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return st.ntoa;
}

// ---------------------------------------------------------------------------
// Lookups

hostent* gethostbyname(const char* name) {
  if (!started()) return nullptr;
  std::vector<uint32_t> addrs;
  std::string canonical;
  int e = lookup_host(name, &addrs, &canonical);
  if (e) {
    SetLastError(static_cast<DWORD>(e));
    return nullptr;
  }
  State& st = S();
  // The first pass measures, the second fills the buffer at its final place. The result belongs to
  // the library and lasts until the next successful gethostbyname.
  st.host_buf.assign(static_cast<size_t>(build_hostent(canonical, addrs, nullptr, 0)), 0);
  build_hostent(canonical, addrs, st.host_buf.data(), st.host_buf.size());
  return reinterpret_cast<hostent*>(st.host_buf.data());
}

int gethostname(char* name, int namelen) {
  if (!started()) return SOCKET_ERROR;
  std::string h = host::host_name();
  // The name is not cut short: a buffer without room for the terminator fails and stays untouched.
  if (!name || namelen <= 0 || h.size() + 1 > static_cast<size_t>(namelen)) return fail(WSAEFAULT);
  std::memcpy(name, h.c_str(), h.size() + 1);
  return 0;
}

servent* getservbyname(const char* name, const char* proto) {
  if (!started()) return nullptr;
  Service sv;
  if (!find_service(name, proto, &sv)) {
    // Any failed lookup gives this error, whether the name is missing or the table has no text.
    SetLastError(WSANO_DATA);
    return nullptr;
  }
  State& st = S();
  st.serv_buf.assign(static_cast<size_t>(build_servent(sv, nullptr, 0)), 0);
  build_servent(sv, st.serv_buf.data(), st.serv_buf.size());
  return reinterpret_cast<servent*>(st.serv_buf.data());
}

// Bad arguments give an empty handle and no message; a failed lookup still gives a handle, with
// its error in the message. The buffer is filled before the message is posted, so it is complete
// when the window sees it.
HANDLE WSAAsyncGetHostByName(HWND hwnd, UINT msg, const char* name, char* buf, int buflen) {
  if (!started()) return HANDLE();
  if (!name || !buf || buflen < 0) return SetLastError(WSAEFAULT), HANDLE();
  if (!IsWindow(hwnd)) return SetLastError(WSAEINVAL), HANDLE();
  std::vector<uint32_t> addrs;
  std::string canonical;
  int e = lookup_host(name, &addrs, &canonical);
  int size = 0;
  if (!e) {
    size = build_hostent(canonical, addrs, nullptr, 0);
    // When the buffer is too small nothing is written, but the message still carries the size
    // needed in its low word, with the error in the high word, so the caller can retry.
    if (size <= buflen)
      build_hostent(canonical, addrs, buf, static_cast<size_t>(buflen));
    else
      e = WSAENOBUFS;
  }
  HANDLE h = new_request();
  PostMessageA(hwnd, msg, h.v, WSAMAKESELECTREPLY(static_cast<WORD>(size), static_cast<WORD>(e)));
  return h;
}

HANDLE WSAAsyncGetServByName(HWND hwnd, UINT msg, const char* name, const char* proto, char* buf,
                             int buflen) {
  if (!started()) return HANDLE();
  if (!name || !buf || buflen < 0) return SetLastError(WSAEFAULT), HANDLE();
  if (!IsWindow(hwnd)) return SetLastError(WSAEINVAL), HANDLE();
  Service sv;
  int e = 0, size = 0;
  if (!find_service(name, proto, &sv)) {
    e = WSANO_DATA;
  } else {
    // Measured first, as for host names: the size goes into the message even when the record did
    // not fit.
    size = build_servent(sv, nullptr, 0);
    if (size <= buflen)
      build_servent(sv, buf, static_cast<size_t>(buflen));
    else
      e = WSAENOBUFS;
  }
  HANDLE h = new_request();
  PostMessageA(hwnd, msg, h.v, WSAMAKESELECTREPLY(static_cast<WORD>(size), static_cast<WORD>(e)));
  return h;
}

int WSACancelAsyncRequest(HANDLE request) {
  if (!started()) return SOCKET_ERROR;
  // Fails in each case, as a lookup has finished before its handle is returned: a remembered
  // handle gives WSAEALREADY, an unknown one WSAEINVAL.
  return fail(S().requests.count(request.v) ? WSAEALREADY : WSAEINVAL);
}

namespace test {

void set_services_file(const char* host_path) {
  S().services_file = host_path ? host_path : "";
}

// Gives the port in host order, or -1 when nothing matches, in which case the outputs stay
// untouched. Each output may be null, and the table needs no terminator because its size is given.
int lookup_service_in(const char* table, size_t size, const char* name, const char* proto,
                      std::string* official, std::vector<std::string>* aliases, std::string* protocol) {
  Service sv;
  if (!table || !find_service_in(std::string(table, size), name, proto, &sv)) return -1;
  if (official) *official = sv.name;
  if (aliases) *aliases = sv.aliases;
  if (protocol) *protocol = sv.proto;
  return sv.port;
}

// Counts accepted sockets too, and drops to 0 at the last WSACleanup.
int open_socket_count() {
  return static_cast<int>(S().socks.size());
}

}  // namespace test

}  // namespace win
