// Windows Sockets 1.1 (the system library WSOCK32) over the host's IPv4 TCP
// sockets. A socket is blocking until WSAAsyncSelect (or FIONBIO) makes it
// non-blocking; the selected events are found by the message loop, which
// polls the sockets whenever it looks at the queue and wakes its idle wait
// for them, and posted to the chosen window as (socket, event | error << 16):
// - FD_CONNECT once when a connect completes, with its error (10061 refused);
// - FD_READ while data is waiting, again after each recv that leaves some;
// - FD_WRITE once after the connection is made and after each send that
//   would have blocked, when the socket can take data again;
// - FD_ACCEPT while a connection is waiting, again after each accept;
// - FD_CLOSE once when the peer has closed (error 0) or reset (10054).
// Errors are the Windows Sockets numbers (WSAGetLastError, which is the
// thread's last error). Host and service lookups complete before the call
// returns: the asynchronous ones post their completion at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win/types.h"

namespace win {

using SOCKET = UINT;
constexpr SOCKET INVALID_SOCKET = 0xFFFFFFFFu;
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_TCP = 6;
constexpr ULONG INADDR_ANY = 0;
constexpr ULONG INADDR_NONE = 0xFFFFFFFFu;
constexpr ULONG INADDR_LOOPBACK = 0x7F000001u;

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_ERROR = 0x1007;
constexpr int TCP_NODELAY = 0x0001;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr long FIONREAD = 0x4004667F;
constexpr long FIONBIO = static_cast<long>(0x8004667Eu);

constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAENOTEMPTY = 10066;
constexpr int WSAEPROCLIM = 10067;
constexpr int WSAEUSERS = 10068;
constexpr int WSAEDQUOT = 10069;
constexpr int WSAESTALE = 10070;
constexpr int WSAEREMOTE = 10071;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAEDISCON = 10101;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

struct in_addr {
  ULONG s_addr;  // network order
};

struct sockaddr {
  USHORT sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  SHORT sin_family;
  USHORT sin_port;  // network order
  in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr) == 16);

struct linger {
  USHORT l_onoff;
  USHORT l_linger;
};

struct hostent {
  char* h_name;
  char** h_aliases;
  SHORT h_addrtype;
  SHORT h_length;
  char** h_addr_list;  // addresses of h_length bytes, network order; null ends
};

struct servent {
  char* s_name;
  char** s_aliases;
  SHORT s_port;  // network order
  char* s_proto;
};

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  USHORT iMaxSockets;
  USHORT iMaxUdpDg;
  char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Start-up and errors. WSAStartup takes any version from 1.0 on and agrees
// on 1.1 at most; every other call but these fails with WSANOTINITIALISED
// until it has succeeded (each start-up is matched by one WSACleanup).
WINAPI_EXPORT int WSAStartup(WORD version, LPWSADATA data);
WINAPI_EXPORT int WSACleanup();
WINAPI_EXPORT int WSAGetLastError();
WINAPI_EXPORT void WSASetLastError(int error);
// No call blocks with a hook here: never blocking, nothing to cancel.
WINAPI_EXPORT BOOL WSAIsBlocking();
WINAPI_EXPORT int WSACancelBlockingCall();

// Sockets: IPv4 stream sockets only.
WINAPI_EXPORT SOCKET socket(int af, int type, int protocol);
WINAPI_EXPORT int closesocket(SOCKET s);
WINAPI_EXPORT int connect(SOCKET s, const sockaddr* name, int namelen);
WINAPI_EXPORT int bind(SOCKET s, const sockaddr* name, int namelen);
WINAPI_EXPORT int listen(SOCKET s, int backlog);
WINAPI_EXPORT SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
WINAPI_EXPORT int send(SOCKET s, const char* buf, int len, int flags);
WINAPI_EXPORT int recv(SOCKET s, char* buf, int len, int flags);
WINAPI_EXPORT int shutdown(SOCKET s, int how);
WINAPI_EXPORT int getsockname(SOCKET s, sockaddr* name, int* namelen);
WINAPI_EXPORT int getpeername(SOCKET s, sockaddr* name, int* namelen);
WINAPI_EXPORT int setsockopt(SOCKET s, int level, int name, const char* value, int len);
WINAPI_EXPORT int getsockopt(SOCKET s, int level, int name, char* value, int* len);
WINAPI_EXPORT int ioctlsocket(SOCKET s, long cmd, ULONG* arg);
// Events of `mask` are posted to `hwnd` as `msg`; a mask of 0 stops them.
// The socket stays non-blocking from then on.
WINAPI_EXPORT int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long mask);

// Byte order and addresses.
WINAPI_EXPORT USHORT htons(USHORT v);
WINAPI_EXPORT USHORT ntohs(USHORT v);
WINAPI_EXPORT ULONG htonl(ULONG v);
WINAPI_EXPORT ULONG ntohl(ULONG v);
// "a.b.c.d" (and the shorter forms of one to three parts), each part
// decimal, octal or hexadecimal: the address in network order; INADDR_NONE
// when the text is none.
WINAPI_EXPORT ULONG inet_addr(const char* text);
WINAPI_EXPORT char* inet_ntoa(in_addr a);

// Lookups. The results of the direct calls live until the next call of
// the same kind; services come from the host's services table.
WINAPI_EXPORT hostent* gethostbyname(const char* name);
WINAPI_EXPORT int gethostname(char* name, int namelen);
WINAPI_EXPORT servent* getservbyname(const char* name, const char* proto);
// The result is built in `buf`; the completion (handle, buffer size needed
// | error << 16) is posted before the call returns. 0 when it cannot start.
WINAPI_EXPORT HANDLE WSAAsyncGetHostByName(HWND hwnd, UINT msg, const char* name, char* buf, int buflen);
WINAPI_EXPORT HANDLE WSAAsyncGetServByName(HWND hwnd, UINT msg, const char* name, const char* proto,
                                           char* buf, int buflen);
// Every request has completed already: WSAEALREADY for those, WSAEINVAL
// for handles never given.
WINAPI_EXPORT int WSACancelAsyncRequest(HANDLE request);

constexpr LPARAM WSAMAKESELECTREPLY(WORD event, WORD error) {
  return static_cast<LPARAM>(static_cast<DWORD>(event) | (static_cast<DWORD>(error) << 16));
}
constexpr WORD WSAGETSELECTEVENT(LPARAM lp) {
  return static_cast<WORD>(lp & 0xFFFF);
}
constexpr WORD WSAGETSELECTERROR(LPARAM lp) {
  return static_cast<WORD>((lp >> 16) & 0xFFFF);
}

namespace test {
// Reads services from this host file instead of /etc/services (null: back).
WINAPI_EXPORT void set_services_file(const char* host_path);
// The port (host order) of a service looked up in a services table's text
// as the lookups read /etc/services, with its official name, aliases and
// protocol; -1 when the table has none.
WINAPI_EXPORT int lookup_service_in(const char* table, size_t size, const char* name, const char* proto,
                                    std::string* official, std::vector<std::string>* aliases,
                                    std::string* protocol);
// Sockets open now (for leak checks).
WINAPI_EXPORT int open_socket_count();
}  // namespace test

}  // namespace win
