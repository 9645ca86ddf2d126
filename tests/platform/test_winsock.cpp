// Windows Sockets: the selected events the message loop posts, against
// loopback peers made in the test, the error numbers, and the lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_user_util.h"
#include "win/shell.h"
#include "win/winsock.h"

using namespace win;
using user_test::log;

namespace {

// Connects sockets over loopback and checks the FD_ events that WSAAsyncSelect turns into window
// messages. Dispatching a posted event brings it to recording_proc and so into the log, from which
// events() decodes it. wait_for runs the message loop until an expected event is there, while pump
// only drains what is queued, which is how a test shows that nothing more came. The lookup tests
// instead take their answer straight from the queue. Sockets must be closed by the test that
// opened them, since TearDown counts them, and each successful WSAStartup needs its WSACleanup.
constexpr UINT kClientMsg = 0x496;
// Both ends report to the same window, so the message number is what keeps server events apart
// from client events.
constexpr UINT kServerMsg = 0x497;
// For the connecting side; FD_ACCEPT is left out because it concerns listening sockets.
constexpr long kAll = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

// One decoded event. Equality takes in the error, so waiting for {c, FD_CONNECT, 0} is not
// satisfied by a refused connect.
struct Ev {
  SOCKET s;
  int event;
  int error;
  bool operator==(const Ev&) const = default;
};

// Lets a failed check print the event. It must stay in the namespace of Ev, where the lookup by
// argument type finds it.
std::ostream& operator<<(std::ostream& o, const Ev& e) {
  return o << "{" << e.s << ", " << e.event << ", " << e.error << "}";
}

// Puts a start-up of the sockets and one window to receive their events on top of the base
// fixture.
class WinsockTest : public user_test::UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    WSADATA d;
    ASSERT_EQ(WSAStartup(0x0101, &d), 0);
    w_ = top("sockets");
    ASSERT_TRUE(w_);
  }
  // The sockets are counted before WSACleanup ends the session, and the window state goes last.
  // WSACleanup must succeed, so a test that cleans up on its own has to start up again before it
  // ends.
  void TearDown() override {
    EXPECT_EQ(test::open_socket_count(), 0) << "a test left a socket open";
    EXPECT_EQ(WSACleanup(), 0);
    UserTest::TearDown();
  }

  // The socket events of message `msg` posted so far (and dispatched).
  std::vector<Ev> events(UINT msg) {
    // Covers everything since the log was last cleared: wp is the socket, and lp holds the event
    // in its low word and the error in its high word.
    std::vector<Ev> out;
    for (const auto& r : user_test::records(msg, w_))
      out.push_back(Ev{static_cast<SOCKET>(r.wp), WSAGETSELECTEVENT(r.lp), WSAGETSELECTERROR(r.lp)});
    return out;
  }
  // Everything waiting now, without waiting.
  void pump() {
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // Runs the message loop (which waits for the sockets) until `want` came.
  void wait_for(UINT msg, Ev want) {
    // The log is searched before waiting, so an event that has already been dispatched counts. To
    // wait for a new one of the same kind, clear the log first. The limit is on the number of
    // messages, not on time.
    for (int i = 0; i < 1000; ++i) {
      for (const Ev& e : events(msg))
        if (e == want) return;
      MSG m;
      // 0 would be WM_QUIT and -1 an error. A fatal failure here leaves only this function; the
      // calling test goes on.
      ASSERT_GT(GetMessageA(&m, HWND(), 0, 0), 0);
      DispatchMessageA(&m);
    }
    FAIL() << "no event " << want;
  }
  void clear() { log().clear(); }

  // A listening socket on 127.0.0.1, selected for FD_ACCEPT; its port.
  SOCKET listener(USHORT* port) {
    SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(l, INVALID_SOCKET);
    // The port is left at 0, so the system picks a free one, and getsockname reads it back below.
    // It stays in network order, as start_connect needs it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(l, 5), 0);
    int n = sizeof a;
    EXPECT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&a), &n), 0);
    *port = a.sin_port;
    // The read, write and close events are not for the listener itself: an accepted socket takes
    // over this selection.
    EXPECT_EQ(WSAAsyncSelect(l, w_, kServerMsg, FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE), 0);
    return l;
  }
  SOCKET start_connect(USHORT port) {
    SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
    // Selecting makes the socket non-blocking, so it has to come before connect. The connect then
    // reports WSAEWOULDBLOCK and its outcome arrives as FD_CONNECT.
    EXPECT_EQ(WSAAsyncSelect(c, w_, kClientMsg, kAll), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = port;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    return c;
  }
  // A connected pair: the client (selected for kClientMsg) and the
  // accepted server end (taking the listener's selection).
  void pair(SOCKET* client, SOCKET* server) {
    USHORT port = 0;
    SOCKET l = listener(&port);
    *client = start_connect(port);
    // The two events may come in either order, since the second wait also finds what the first one
    // dispatched.
    wait_for(kClientMsg, {*client, FD_CONNECT, 0});
    wait_for(kServerMsg, {l, FD_ACCEPT, 0});
    *server = accept(l, nullptr, nullptr);
    ASSERT_NE(*server, INVALID_SOCKET);
    // The accepted connection lives on without the listener. The pump then brings events that are
    // already posted, such as the client's first FD_WRITE, into the log.
    closesocket(l);
    pump();
  }

  HWND w_{};
};

TEST_F(WinsockTest, RefusedConnectPostsOneConnectEventWithTheError) {
  USHORT port = 0;
  SOCKET l = listener(&port);
  // Opening and closing a listener yields a port number that was free a moment ago.
  closesocket(l);  // nobody listens on that port now
  SOCKET c = start_connect(port);
  wait_for(kClientMsg, {c, FD_CONNECT, WSAECONNREFUSED});
  pump();
  // The whole list is compared, so an FD_WRITE or FD_CLOSE after the failed connect would be
  // caught as well.
  EXPECT_EQ(events(kClientMsg), (std::vector<Ev>{{c, FD_CONNECT, WSAECONNREFUSED}}));
  EXPECT_EQ(send(c, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  closesocket(c);
}

TEST_F(WinsockTest, ConnectThenWriteThenReadAgainWhileDataRemains) {
  SOCKET c = 0, s = 0;
  pair(&c, &s);
  std::vector<Ev> first = events(kClientMsg);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], (Ev{c, FD_CONNECT, 0}));
  EXPECT_EQ(first[1], (Ev{c, FD_WRITE, 0}));
  clear();

  // Ten bytes are read in two parts: the first recv takes 4 and leaves 6, which brings a second
  // FD_READ; the next takes the 6 and brings none.
  ASSERT_EQ(send(s, "0123456789", 10, 0), 10);
  wait_for(kClientMsg, {c, FD_READ, 0});
  pump();
  pump();
  EXPECT_EQ(events(kClientMsg).size(), 1u) << "FD_READ is not posted again before a recv";

  char b[16] = {};
  ASSERT_EQ(recv(c, b, 4, 0), 4);
  EXPECT_EQ(std::string(b, 4), "0123");
  wait_for(kClientMsg, {c, FD_READ, 0});
  pump();
  EXPECT_EQ(events(kClientMsg).size(), 2u);
  ASSERT_EQ(recv(c, b, sizeof b, 0), 6);
  EXPECT_EQ(std::string(b, 6), "456789");
  pump();
  EXPECT_EQ(events(kClientMsg).size(), 2u) << "nothing left to read: no FD_READ";
  // An open connection with nothing to read gives an error. A result of 0 would mean that the peer
  // has closed.
  ASSERT_EQ(recv(c, b, sizeof b, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  sockaddr_in peer{};
  int n = sizeof peer;
  ASSERT_EQ(getpeername(c, reinterpret_cast<sockaddr*>(&peer), &n), 0);
  EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  closesocket(c);
  closesocket(s);
}

TEST_F(WinsockTest, WouldBlockSendIsFollowedByOneWriteEventOnceDrained) {
  SOCKET c = 0, s = 0;
  pair(&c, &s);
  clear();
  std::vector<char> chunk(65536, 'z');
  long sent = 0;
  // Sends until the buffers between the two ends are full. A send may take only part of the chunk,
  // so the returned counts are added up. The bound of 10000 rounds, about 655 MB, keeps the loop
  // finite.
  for (int i = 0; i < 10000; ++i) {
    int k = send(c, chunk.data(), static_cast<int>(chunk.size()), 0);
    if (k == SOCKET_ERROR) break;
    sent += k;
  }
  ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  pump();
  // Nobody has read yet, so there is no room to announce.
  for (const Ev& e : events(kClientMsg)) EXPECT_NE(e.event, FD_WRITE) << "still full";

  // The server reads it all; the client may send again.
  std::vector<char> in(65536);
  long got = 0;
  while (got < sent) {
    int k = recv(s, in.data(), static_cast<int>(in.size()), 0);
    if (k > 0) {
      got += k;
      continue;
    }
    // An empty socket here only means that more bytes are still on their way.
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    wait_for(kServerMsg, {s, FD_READ, 0});
    clear();
  }
  EXPECT_EQ(got, sent);
  wait_for(kClientMsg, {c, FD_WRITE, 0});
  pump();
  int writes = 0;
  for (const Ev& e : events(kClientMsg)) writes += e.event == FD_WRITE;
  EXPECT_EQ(writes, 1);
  closesocket(c);
  closesocket(s);
}

TEST_F(WinsockTest, PeerCloseAfterDataReadsTheDataThenOneCloseEvent) {
  SOCKET c = 0, s = 0;
  pair(&c, &s);
  clear();
  ASSERT_EQ(send(s, "bye\r\n", 5, 0), 5);
  closesocket(s);
  // The client has not called recv yet, so the close is reported while the five bytes are still
  // waiting.
  wait_for(kClientMsg, {c, FD_CLOSE, 0});
  pump();
  pump();
  std::vector<Ev> ev = events(kClientMsg);
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0], (Ev{c, FD_READ, 0})) << "the data is announced before the close";
  int closes = 0;
  for (const Ev& e : ev) closes += e.event == FD_CLOSE;
  EXPECT_EQ(closes, 1);
  char b[8] = {};
  // The close event does not discard data: the five bytes are still delivered, and only the recv
  // after them returns 0 for the end.
  ASSERT_EQ(recv(c, b, sizeof b, 0), 5);
  EXPECT_EQ(std::string(b, 5), "bye\r\n");
  EXPECT_EQ(recv(c, b, sizeof b, 0), 0);
  pump();
  EXPECT_EQ(events(kClientMsg).size(), ev.size()) << "the end of the data posts nothing more";
  closesocket(c);
}

TEST_F(WinsockTest, AbortiveClosePostsCloseWithConnectionReset) {
  SOCKET c = 0, s = 0;
  pair(&c, &s);
  clear();
  // Lingering switched on with a time of 0 makes closesocket reset the connection instead of
  // ending it in order.
  linger hard{1, 0};
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard), 0);
  closesocket(s);
  wait_for(kClientMsg, {c, FD_CLOSE, WSAECONNRESET});
  char b[4];
  // Two rounds, because the error must persist and not be used up by the first call that reports
  // it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(recv(c, b, sizeof b, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET) << "every later call";
  }
  EXPECT_EQ(send(c, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  closesocket(c);
}

TEST_F(WinsockTest, ErrorsAreWindowsSocketsNumbers) {
  char b[4];
  EXPECT_EQ(recv(12345, b, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // A valid socket that was never connected, so the error differs from that of the unknown number
  // above.
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(recv(c, b, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  // Only stream sockets are offered; a datagram socket is refused by its type.
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
  EXPECT_EQ(WSAAsyncSelect(c, HWND(0x1234), kClientMsg, kAll), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(closesocket(c), 0);
  EXPECT_EQ(closesocket(c), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  // Without a start-up nothing but the start-up works.
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(gethostbyname("localhost"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA d;
  // Started again because TearDown expects its own WSACleanup to succeed.
  ASSERT_EQ(WSAStartup(0x0101, &d), 0);
}

TEST_F(WinsockTest, StartUpAgreesOnVersionOneOne) {
  struct Case {
    WORD asked;
    int result;
    WORD agreed;
  };
  // The low byte is the major version and the high byte the minor. 0x0202 asks for 2.2 and gets
  // 1.1, 0x0001 asks for 1.0 and gets it, and 0x0100 asks for 0.1, which is below what is
  // supported.
  for (Case k : {Case{0x0101, 0, 0x0101}, Case{0x0202, 0, 0x0101}, Case{0x0001, 0, 0x0001},
                 Case{0x0100, WSAVERNOTSUPPORTED, 0x0101}}) {
    WSADATA d;
    EXPECT_EQ(WSAStartup(k.asked, &d), k.result) << std::hex << k.asked;
    EXPECT_EQ(d.wVersion, k.agreed) << std::hex << k.asked;
    EXPECT_EQ(d.wHighVersion, 0x0101);
    // Only a successful start-up is counted. Undoing it here leaves the one from SetUp in force.
    if (k.result == 0) {
      EXPECT_EQ(WSACleanup(), 0);
    }
  }
}

TEST_F(WinsockTest, AddressesAndByteOrder) {
  struct Case {
    const char* text;
    ULONG addr;  // network order
  };
  for (Case k : {Case{"127.0.0.1", htonl(0x7F000001)}, Case{"10.1.2.3", htonl(0x0A010203)},
                 Case{"192.168.1", htonl(0xC0A80001)}, Case{"0x7f.1", htonl(0x7F000001)},
                 Case{"256.1.1.1", INADDR_NONE}, Case{"", INADDR_NONE}, Case{"mail.example", INADDR_NONE},
                 Case{"1.2.3.4.5", INADDR_NONE}})
    EXPECT_EQ(inet_addr(k.text), k.addr) << k.text;
  in_addr a{inet_addr("10.20.30.40")};
  EXPECT_STREQ(inet_ntoa(a), "10.20.30.40");
  // The swapped literals hold on a little-endian machine; the round trip below holds on any.
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(ntohl(htonl(0x01020304u)), 0x01020304u);
  EXPECT_EQ(htonl(0x01020304u), 0x04030201u);
}

TEST_F(WinsockTest, AsyncHostLookupCompletesBeforeTheCallReturns) {
  char buf[1024];
  HANDLE h = WSAAsyncGetHostByName(w_, 0x494, "localhost", buf, sizeof buf);
  ASSERT_TRUE(h);
  MSG m;
  // No message loop runs in between, so the answer must have been posted during the call itself.
  // Its wParam is the handle of the request.
  ASSERT_TRUE(PeekMessageA(&m, w_, 0x494, 0x494, PM_REMOVE));
  EXPECT_EQ(m.wParam, h.v);
  EXPECT_EQ(WSAGETSELECTERROR(m.lParam), 0);
  auto* he = reinterpret_cast<hostent*>(buf);
  ASSERT_NE(he->h_addr_list[0], nullptr);
  ULONG addr = 0;
  // The entry is a char pointer to four raw bytes, so they are copied instead of being read
  // through a ULONG pointer.
  std::memcpy(&addr, he->h_addr_list[0], 4);
  EXPECT_EQ(addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(he->h_length, 4);
  EXPECT_LE(WSAGETSELECTEVENT(m.lParam), sizeof buf);
  // The request is already finished, so there is nothing left to cancel.
  EXPECT_EQ(WSACancelAsyncRequest(h), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEALREADY);

  // Too small a buffer: the size needed comes back with WSAENOBUFS.
  char small[8];
  h = WSAAsyncGetHostByName(w_, 0x494, "127.0.0.1", small, sizeof small);
  ASSERT_TRUE(PeekMessageA(&m, w_, 0x494, 0x494, PM_REMOVE));
  EXPECT_EQ(WSAGETSELECTERROR(m.lParam), WSAENOBUFS);
  EXPECT_GT(WSAGETSELECTEVENT(m.lParam), sizeof small);

  // Names under .invalid are reserved never to resolve. Which lookup error comes back depends on
  // the resolver of the machine, so a range is accepted.
  h = WSAAsyncGetHostByName(w_, 0x494, "no-such-host.invalid", buf, sizeof buf);
  ASSERT_TRUE(PeekMessageA(&m, w_, 0x494, 0x494, PM_REMOVE));
  int e = WSAGETSELECTERROR(m.lParam);
  EXPECT_TRUE(e >= WSAHOST_NOT_FOUND && e <= WSANO_DATA) << e;
}

TEST_F(WinsockTest, ServicesComeFromTheServicesTable) {
  std::string path = ::testing::TempDir() + "q5_services";
  {
    // The inner block closes the stream, so the text is on disk before the table is read.
    std::ofstream f(path);
    f << "# comment\nftp\t\t21/tcp\nsmtp\t\t25/tcp\t\tmail\t# Simple Mail\nsmtp\t\t25/udp\nbad\tx/tcp\n";
  }
  test::set_services_file(path.c_str());
  // "mail" is only an alias in the table; the entry comes back under its official name, and the
  // protocol picks the tcp line over the udp one.
  servent* sv = getservbyname("mail", "tcp");
  ASSERT_NE(sv, nullptr);
  EXPECT_STREQ(sv->s_name, "smtp");
  EXPECT_EQ(ntohs(static_cast<USHORT>(sv->s_port)), 25);
  EXPECT_STREQ(sv->s_proto, "tcp");
  // The port of this line is not a number, so the service counts as not found.
  EXPECT_EQ(getservbyname("bad", "tcp"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSANO_DATA);

  char buf[1024];
  HANDLE h = WSAAsyncGetServByName(w_, 0x495, "SMTP", "tcp", buf, sizeof buf);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, w_, 0x495, 0x495, PM_REMOVE));
  EXPECT_EQ(m.wParam, h.v);
  EXPECT_EQ(WSAGETSELECTERROR(m.lParam), 0);
  EXPECT_EQ(ntohs(static_cast<USHORT>(reinterpret_cast<servent*>(buf)->s_port)), 25);
  // A failed lookup also posts its message, with the error in the high word of lParam.
  WSAAsyncGetServByName(w_, 0x495, "gopher", "tcp", buf, sizeof buf);
  ASSERT_TRUE(PeekMessageA(&m, w_, 0x495, 0x495, PM_REMOVE));
  EXPECT_EQ(WSAGETSELECTERROR(m.lParam), WSANO_DATA);
  // The setting outlives this test, so it is taken back before the file is removed.
  test::set_services_file(nullptr);
  std::remove(path.c_str());
}

TEST_F(WinsockTest, TheSystemLibraryIsFoundByName) {
  HMODULE m = LoadLibraryA("wsock32.dll");
  ASSERT_TRUE(m);
  // The addresses are compared, so a program that loads the library by name calls the very same
  // functions as one that links to them.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "recv")), reinterpret_cast<void*>(&win::recv));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "inet_addr")),
            reinterpret_cast<void*>(&win::inet_addr));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "WSAAsyncSelect")),
            reinterpret_cast<void*>(&win::WSAAsyncSelect));
  EXPECT_EQ(GetProcAddress(m, "WSAConnectByNameA"), nullptr);
  FreeLibrary(m);
}

}  // namespace

namespace {

// The peer is another program that acts later: the message loop sleeps
// in its idle wait and must wake for each event.
TEST_F(WinsockTest, TheIdleWaitWakesForEventsOfAnotherProgram) {
  // The base fixture stops the clock at a fixed tick, but the other program runs in real time.
  test::use_real_clock();
  USHORT port = 0;
  SOCKET l = listener(&port);
  // The port is converted to host order because it is passed on as decimal text.
  std::string line = std::string("/usr/bin/python3 \"") + Q5_SOURCE_DIR +
                     "/tests/platform/data/sock_peer.py\" " + std::to_string(ntohs(port)) + " 0.3";
  // WinExec reports success with a value above 31.
  ASSERT_GT(WinExec(line.c_str(), SW_HIDE), 31u);
  wait_for(kServerMsg, {l, FD_ACCEPT, 0});
  // The accepted socket has the listener's selection, so its FD_READ and FD_CLOSE arrive under
  // kServerMsg without another WSAAsyncSelect.
  SOCKET s = accept(l, nullptr, nullptr);
  ASSERT_NE(s, INVALID_SOCKET);
  wait_for(kServerMsg, {s, FD_READ, 0});
  char b[64] = {};
  ASSERT_EQ(recv(s, b, sizeof b, 0), 11);
  EXPECT_EQ(std::string(b, 11), "late line\r\n");
  ASSERT_EQ(send(s, "ok", 2, 0), 2);
  wait_for(kServerMsg, {s, FD_CLOSE, 0});
  closesocket(s);
  closesocket(l);
}

}  // namespace
