// The FTP session engine linked into the test: what the exports cannot
// show, such as the password's life in the session record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ucds/ftp/ftpsess.h"

namespace {

bool record_holds(const ftp::Session* s, const char* text) {
  const char* p = reinterpret_cast<const char*>(s);
  const size_t n = std::strlen(text);
  for (size_t i = 0; i + n <= sizeof *s; ++i)
    if (std::memcmp(p + i, text, n) == 0) return true;
  return false;
}

// Once PASS has gone out, neither the password field nor the command
// buffer holds the password.
TEST(FtpEngine, ThePasswordLeavesTheRecordOnceSent) {
  win::WSADATA wsa{};
  ASSERT_EQ(win::WSAStartup(0x0101, &wsa), 0);
  ftp::library_load(win::HINSTANCE());
  const win::SOCKET listener = win::socket(win::AF_INET, win::SOCK_STREAM, 0);
  win::sockaddr_in a{};
  a.sin_family = win::AF_INET;
  a.sin_addr.s_addr = win::htonl(win::INADDR_LOOPBACK);
  ASSERT_EQ(win::bind(listener, reinterpret_cast<const win::sockaddr*>(&a), sizeof a), 0);
  int len = sizeof a;
  win::getsockname(listener, reinterpret_cast<win::sockaddr*>(&a), &len);
  ASSERT_EQ(win::listen(listener, 1), 0);
  const win::SOCKET client = win::socket(win::AF_INET, win::SOCK_STREAM, 0);
  ASSERT_EQ(win::connect(client, reinterpret_cast<const win::sockaddr*>(&a), sizeof a), 0);
  const win::SOCKET server = win::accept(listener, nullptr, nullptr);
  ASSERT_NE(server, win::INVALID_SOCKET);

  ftp::Session* s = ftp::session_make();
  ASSERT_TRUE(s);
  s->control = client;
  std::strcpy(s->password, "s3cret-word");
  ASSERT_TRUE(ftp::cmd_queue(s, ftp::CMD_PASS));
  char got[64] = {};
  ASSERT_GT(win::recv(server, got, sizeof got - 1, 0), 0);
  EXPECT_STREQ(got, "PASS s3cret-word\r\n");
  EXPECT_FALSE(record_holds(s, "s3cret-word"));

  // A reset clears one that was never sent.
  std::strcpy(s->password, "second-word");
  ftp::reset(s);
  EXPECT_FALSE(record_holds(s, "second-word"));
  EXPECT_EQ(s->control, win::INVALID_SOCKET);

  ftp::session_free(s);
  win::closesocket(server);
  win::closesocket(listener);
  ftp::library_unload();
  win::WSACleanup();
}

}  // namespace
