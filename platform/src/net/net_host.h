// The host side of Windows Sockets: POSIX TCP sockets behind plain
// integers, so that the Windows-named layer never meets the host's socket
// headers (whose names and macros it shares). Calls that fail return the
// Windows Sockets error number, negated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win::net::host {

// A non-blocking IPv4 stream socket (close-on-exec), or -error.
int open_stream();
void close_fd(int fd);
// Addresses and ports in network order, as the socket records keep them.
// connect gives 0 when done at once, -WSAEWOULDBLOCK while it goes on.
int connect_to(int fd, uint32_t addr, uint16_t port);
int bind_to(int fd, uint32_t addr, uint16_t port);
int listen_on(int fd, int backlog);
// A new non-blocking socket, or -error (-WSAEWOULDBLOCK: none waiting).
int accept_from(int fd, uint32_t* addr, uint16_t* port);
// Bytes moved, or -error (-WSAEWOULDBLOCK when it would wait).
long send_some(int fd, const char* data, size_t n, bool send_shut);
long recv_some(int fd, char* data, size_t n, bool peek);
int shutdown_fd(int fd, int how);
int local_name(int fd, uint32_t* addr, uint16_t* port);
int peer_name(int fd, uint32_t* addr, uint16_t* port);
// The pending error of the socket (SO_ERROR) as a Windows Sockets number.
int pending_error(int fd);
// Bytes waiting to be read.
long available(int fd);
int set_linger(int fd, bool on, int seconds);
int set_int_option(int fd, int which, int value);  // which: the Winsock SO_ / TCP_ name
int get_int_option(int fd, int which, int* value);

// Readiness: the wanted events of each socket and what came back.
enum : unsigned { WANT_IN = 1, WANT_OUT = 2, WANT_HUP = 4 };
enum : unsigned { GOT_IN = 1, GOT_OUT = 2, GOT_HUP = 4, GOT_ERR = 8 };
struct Watch {
  int fd;
  unsigned want;
  unsigned got;
};
// Waits up to `ms` (0: only looks) for any of them, or for a noted
// termination signal; the number ready.
int wait_ready(std::vector<Watch>& w, int ms);
// Waits until one socket is ready for `want` (blocking calls).
void wait_one(int fd, unsigned want);

// Names. IPv4 addresses of a host name, network order: 0 or the lookup's
// Windows Sockets error.
int resolve(const std::string& name, std::vector<uint32_t>* addrs, std::string* canonical);
std::string host_name();
// "a.b.c.d" and its shorter forms; false when not an address.
bool parse_address(const char* text, uint32_t* addr);
std::string address_text(uint32_t addr);
// The services table's text (empty when it cannot be read).
std::string read_file(const std::string& host_path);

}  // namespace win::net::host
