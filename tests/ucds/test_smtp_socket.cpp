// The mail library's socket component against a loopback line server of
// the test (tests/ucds/line_server.py): replies split over segments,
// multi-line and over-long replies, silence, a close and a reset.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "ucds/smtp/kwsocket.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/shell.h"
#include "win/user.h"
#include "win/user_peers.h"

using namespace smtp;

namespace {

// Starts the server in `mode`; its port, 0 when it did not come up.
int start_server(const char* mode) {
  // Tells calls within one process apart, so two servers started in the same mode write their
  // ports to different files.
  static int n = 0;
  // Named by the process too: tests of the same mode run side by side.
  std::string file = ::testing::TempDir() + "q5_line_server_" + std::to_string(win::GetCurrentProcessId()) +
                     "_" + std::to_string(++n) + "_" + mode;
  // A file left by an earlier process with the same id would otherwise be read below as the new
  // server's port.
  std::remove(file.c_str());
  std::string line = std::string("/usr/bin/python3 \"") + Q5_SOURCE_DIR + "/tests/ucds/line_server.py\" " +
                     mode + " \"" + file + "\"";
  // WinExec answers 31 or less on failure and does not wait for the program to end, so the port
  // has to be polled for.
  if (win::WinExec(line.c_str(), win::SW_HIDE) <= 31) return 0;
  // 500 tries with 10 ms between them give the server about five seconds to come up.
  for (int i = 0; i < 500; ++i) {
    std::ifstream f(file);
    int port = 0;
    // The file is opened afresh on each pass; while it is missing or empty the extraction fails
    // and the loop waits on.
    if (f >> port && port > 0) {
      std::remove(file.c_str());
      return port;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

win::LRESULT count_paints(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
int g_paints = 0;
win::LRESULT count_paints(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_PAINT) {
    ++g_paints;
    win::PAINTSTRUCT ps;
    // BeginPaint marks the window as painted. Without it WM_PAINT would keep coming and the count
    // would say nothing about new invalidations.
    win::BeginPaint(w, &ps);
    win::EndPaint(w, &ps);
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

class SmtpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { win::test::use_real_clock(); }
  // A test may leave by an unexpected exception while the clock is hand-driven; the next one must
  // not inherit that.
  void TearDown() override { win::test::use_real_clock(); }

  // A component connected to a server in `mode`.
  void connect(TkwSocket& s, const char* mode) {
    int port = start_server(mode);
    ASSERT_GT(port, 0);
    // The port travels inside the Server text. Open works out host and port from it, so it comes
    // before ConnectSocket.
    s.Server = "127.0.0.1:" + std::to_string(port);
    s.Open();
    s.ConnectSocket();
    ASSERT_TRUE(s.Connected());
  }
};

TEST_F(SmtpSocketTest, AConversationOfSplitMultiLineAndLongReplies) {
  // A window that wants painting all along: the waits must let it paint.
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = count_paints;
  wc.lpszClassName = "SmtpPaintWindow";
  win::RegisterClassA(&wc);
  win::HWND w =
      win::CreateWindowExA(0, "SmtpPaintWindow", "painting", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                           100, 100, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  ASSERT_TRUE(w);
  // Paints caused by creating the visible window are not to count.
  g_paints = 0;

  TkwSocket s;
  std::vector<std::string> received;
  s.OnLineReceived = [&](TkwSocket*, const std::string& l) {
    received.push_back(l);
    // Each line makes a new paint due, so the later waits have one to let through as well.
    win::InvalidateRect(w, nullptr, win::FALSE);
  };
  connect(s, "talk");
  win::InvalidateRect(w, nullptr, win::FALSE);
  EXPECT_EQ(s.ReadReply(), 220) << "the greeting comes one byte a segment";
  EXPECT_EQ(s.LastReply(), "220 ready");
  EXPECT_GT(g_paints, 0);

  s.SendLine("EHLO");
  // The reply has several lines; ReadReply reads on to the final one, which is what LastReply then
  // holds.
  EXPECT_EQ(s.ReadReply(), 250);
  EXPECT_EQ(s.LastReply(), "250 last");

  // Over 1,024 bytes: the line keeps its first 1,024 and the next reply is
  // read whole.
  s.SendLine("LONG");
  EXPECT_EQ(s.ReadReply(), 250);
  EXPECT_EQ(s.LastReply().size(), 1024u);
  EXPECT_EQ(s.LastReply().substr(0, 6), "250 xx");
  s.SendLine("SHORT");
  EXPECT_EQ(s.ReadReply(), -1) << "a line of two digits has no code";
  EXPECT_EQ(s.LastReply(), "25");
  s.SendLine(".hidden line");
  EXPECT_EQ(s.ReadReply(), 250);
  EXPECT_EQ(s.LastReply(), "250 got .hidden line");

  // A stream in chunks, with its progress.
  TMemoryStream body;
  // 5,000 letters and the line end make 5,002 bytes to send; the server's answer counts the
  // letters alone.
  body.Data = std::string(5000, 'a') + "\r\n";
  std::vector<std::pair<int, int64_t>> progress;
  s.OnProgress = [&](TkwSocket*, int perc, int64_t at) { progress.push_back({perc, at}); };
  s.SendStream(body);
  EXPECT_EQ(s.ReadReply(), 250);
  EXPECT_EQ(s.LastReply(), "250 got 5000 bytes");
  // Chunks are 2,047 bytes and the percentage is rounded: 2047 of 5002 is 40.9, so 41, and 4094 is
  // 81.8, so 82. The last chunk is the remaining 908 bytes, and a closing call with zeros follows
  // the end.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int64_t>>{{41, 2047}, {82, 4094}, {100, 5002}, {0, 0}}));

  s.SendLine("QUIT");
  EXPECT_EQ(s.ReadReply(), 221);
  EXPECT_EQ(received.front(), "220 ready");
  // The event comes for each line, not each reply: one each for the greeting, LONG, SHORT, the
  // dotted line, the stream and QUIT, and three for EHLO.
  EXPECT_EQ(received.size(), 9u);
  s.Close();
  EXPECT_FALSE(s.Connected());
  win::DestroyWindow(w);
}

// Silence, and a peer that closes without a word: the wait for a reply ends
// by the time-out (counted on the hand-driven clock), which closes.
TEST_F(SmtpSocketTest, NoReplyEndsByTheTimeOut) {
  for (const char* mode : {"silent", "close"}) {
    TkwSocket s;
    s.SetTimeOut(2);
    connect(s, mode);
    // Set after connecting, so that starting the server and connecting run on real time and the
    // wait is measured from tick 1000.
    win::test::set_tick(1000);
    std::string seen;
    s.OnError = [&](TkwSocket*, std::string& m) { seen = m; };
    try {
      s.ReadReply();
      ADD_FAILURE() << mode << ": no time-out";
    } catch (const ETimedOutError& e) {
      EXPECT_STREQ(e.what(), "Operation timed out") << mode;
    }
    EXPECT_EQ(seen, "Operation timed out");
    EXPECT_TRUE(s.TimedOut());
    EXPECT_FALSE(s.Connected()) << mode;
    // The time-out is given in seconds and the ticks are milliseconds: 2 means at least 2000 ticks
    // past the start.
    EXPECT_GE(win::GetTickCount() - 1000, 2000u) << mode;
    // The next mode's connection needs the real clock again.
    win::test::use_real_clock();
  }
}

TEST_F(SmtpSocketTest, AResetClosesAndTheErrorHandlerMayChangeTheMessage) {
  TkwSocket s;
  connect(s, "talk");
  // The greeting is taken first, so that the next read meets the reset and not a waiting line.
  ASSERT_EQ(s.ReadReply(), 220);
  s.SendLine("RESET");
  // The handler gets the message by reference before the exception is made from it, so its change
  // shows in what().
  s.OnError = [](TkwSocket*, std::string& m) { m = "changed: " + m; };
  try {
    s.ReadReply();
    ADD_FAILURE() << "no error";
  } catch (const ESocketError& e) {
    EXPECT_STREQ(e.what(), "changed: [10054] Connection reset by peer");
  }
  EXPECT_FALSE(s.Connected());
  EXPECT_THROW(s.SendLine("NOOP"), ESocketError);
}

TEST_F(SmtpSocketTest, ARefusedConnectionFailsAtOnceWithItsError) {
  int port = start_server("close");
  ASSERT_GT(port, 0);
  {
    // Take the connection that server waits for, so that it goes.
    TkwSocket first;
    first.Server = "127.0.0.1:" + std::to_string(port);
    first.Open();
    first.ConnectSocket();
  }
  // Gives the server process time to end and release its port; until then a connection could still
  // be accepted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TkwSocket s;
  s.Server = "127.0.0.1:" + std::to_string(port);
  s.Open();
  try {
    s.ConnectSocket();
    ADD_FAILURE() << "connected";
  } catch (const ESocketError& e) {
    EXPECT_STREQ(e.what(), "[10061] Connection refused");
  }
  // A refusal and a time-out both throw, and TimedOut tells them apart.
  EXPECT_FALSE(s.TimedOut());
}

TEST_F(SmtpSocketTest, ServerPortsAndLookups) {
  struct Case {
    const char* server;
    const char* service;
    int default_port;
    const char* host;
    int port;
    const char* dotted;
  };
  // A valid port in the Server text is used as it stands. Without one the service name is looked
  // up (smtp gives 25), and when that name is unknown the default port is taken.
  for (Case k : {Case{"127.0.0.1:2525", "", 0, "127.0.0.1", 2525, "127.0.0.1"},
                 Case{"127.0.0.1", "smtp", 0, "127.0.0.1", 25, "127.0.0.1"},
                 Case{"127.0.0.1:x", "no-such-service", 2526, "127.0.0.1", 2526, "127.0.0.1"},
                 // Past 65535 it is no port (cut to 16 bits it would be 4464).
                 Case{"127.0.0.1:70000", "no-such-service", 2527, "127.0.0.1", 2527, "127.0.0.1"},
                 Case{"localhost:26", "", 0, "localhost", 26, "127.0.0.1"}}) {
    TkwSocket s;
    s.Server = k.server;
    s.ServiceName = k.service;
    s.DefaultPort = static_cast<win::USHORT>(k.default_port);
    s.Open();
    EXPECT_EQ(s.HostPart(), k.host) << k.server;
    EXPECT_EQ(s.Port(), k.port) << k.server;
    EXPECT_EQ(s.ServerDotted(), k.dotted) << k.server;
    EXPECT_FALSE(s.LocalName().empty());
  }
  TkwSocket s;
  EXPECT_THROW(
      {
        try {
          s.Open();
        } catch (const ESocketError& e) {
          EXPECT_STREQ(e.what(), "Server property is required");
          // Thrown again after its text is checked, so that the enclosing EXPECT_THROW sees it.
          throw;
        }
      },
      ESocketError);
  s.Server = "127.0.0.1";
  EXPECT_THROW(s.Open(), ESocketError) << "no port and no service name";
  try {
    s.ReadReply();
    ADD_FAILURE() << "read without a connection";
  } catch (const ESocketError& e) {
    EXPECT_STREQ(e.what(), "You have to connect to the server first");
  }
}

TEST_F(SmtpSocketTest, ReplyCodes) {
  TkwSocket s;
  struct Case {
    const char* line;
    int code;
  };
  // A code needs three digits at the start, and nothing need follow them. A sign is no digit, and
  // 0 is a code of its own, so failure is told by -1.
  for (Case k : {Case{"250 ok", 250}, Case{"354", 354}, Case{"25", -1}, Case{"", -1}, Case{"2x0 no", -1},
                 Case{"-12 no", -1}, Case{"000", 0}})
    EXPECT_EQ(s.ReplyCode(k.line), k.code) << k.line;
}

TEST_F(SmtpSocketTest, TheBindingLooksFunctionsUpByName) {
  TkwWinsock w;
  EXPECT_FALSE(w.Loaded());
  try {
    w.htons(1);
    ADD_FAILURE();
  } catch (const EWinsockDLLError& e) {
    EXPECT_STREQ(e.what(), "Winsock is not loaded");
  }
  EXPECT_TRUE(w.Available());
  EXPECT_FALSE(w.Loaded()) << "Available leaves it as it was";
  w.Load();
  // Network order is high byte first, so on a little-endian machine the two bytes change places.
  EXPECT_EQ(w.htons(0x0102), 0x0201);
  EXPECT_EQ(w.inet_addr("1.2.3.4"), win::inet_addr("1.2.3.4"));
  w.Unload();
  EXPECT_FALSE(w.Loaded());
}

}  // namespace
