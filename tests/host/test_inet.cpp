// Network reads against the loopback HTTP server through the internet
// transport component: whole fetches and their failures, probes, time-outs,
// the stall prompt, Escape, file: URLs and the profiling of transfers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/mem32_w.h"
#include "host/inet.h"
#include "host/netprof.h"
#include "net_test_util.h"

namespace {

using net_test::NetTest;

// Outcome of one fetch, its block already copied out and freed. The tests expect no -1, so a
// result the call leaves unset shows up.
struct Fetched {
  int answer;
  std::string bytes;
  int32_t cancelled;
};

// Runs one whole fetch and takes ownership of the block that comes back, if there is one. A
// timeout of 0 sets no limit, which lets a silent server lead to the stall prompt; a nonzero one
// is in milliseconds and cancels the read instead.
Fetched fetch(const std::string& url, uint32_t timeout = 0) {
  Fetched f{-1, "", -1};
  win::HGLOBAL h;
  uint32_t size = 0;
  f.answer = inet_fetch_url(url.c_str(), timeout, &h, nullptr, 0, &size, &f.cancelled);
  if (h) {
    // The block may be larger than the data, so the string takes its length from size.
    EXPECT_LE(size, mem_get_size(h));
    f.bytes.assign(static_cast<const char*>(mem_lock(h)), size);
    mem_unlock(h);
    mem_free(h);
  }
  return f;
}

TEST_F(NetTest, FetchesGiveTheBodyOnlyWhenTheTransferSucceeded) {
  struct Case {
    const char* path;
    int answer;
    const std::string* bytes;
  };
  const std::string none;
  const Case cases[] = {
      {"/files/a.txt", 0, &text},   {"/files/media.bin", 0, &media},
      {"/redirect", 0, &text},      {"/404", 2, &none},  // error pages are no data
      {"/500", 2, &none},           {"/files/missing.txt", 2, &none},
      {"/short", 2, &none},                                       // a body short of its length
      {"/reset", 2, &none},         {"/redirect-ftp", 2, &none},  // a redirect to another scheme
      {"/redirect-loop", 2, &none},                               // more than ten redirects
      {"/too-long", 2, &none},                                    // a length no block can hold
  };
  for (const Case& c : cases) {
    const Fetched f = fetch(url(c.path));
    EXPECT_EQ(f.answer, c.answer) << c.path;
    EXPECT_EQ(f.bytes.size(), c.bytes->size()) << c.path;
    EXPECT_TRUE(f.bytes == *c.bytes) << c.path;
    // The flag must stay 0 on failures too: it tells a transfer that failed by itself from one cut
    // off by a time-out or Escape, since both answer 2.
    EXPECT_EQ(f.cancelled, 0) << c.path;
  }
  EXPECT_EQ(fetch("rtsp://127.0.0.1:1/x").answer, 2);
}

TEST_F(NetTest, FetchArgumentsAndTheFileName) {
  uint32_t size = 9;
  int32_t cancelled = 9;
  win::HGLOBAL h;
  // A null URL, size or cancelled pointer is a bad argument and answers 8004; an empty URL is
  // accepted as an argument and fails as a fetch, with 2.
  EXPECT_EQ(inet_fetch_url(nullptr, 0, &h, nullptr, 0, &size, &cancelled), 8004);
  EXPECT_EQ(inet_fetch_url("x", 0, &h, nullptr, 0, nullptr, &cancelled), 8004);
  EXPECT_EQ(inet_fetch_url("x", 0, &h, nullptr, 0, &size, nullptr), 8004);
  EXPECT_EQ(inet_fetch_url("", 0, &h, nullptr, 0, &size, &cancelled), 2);
  char name[8];
  // The name buffer holds 7 characters and the terminator, so the 9 characters of media.bin lose
  // their last two.
  EXPECT_EQ(inet_fetch_url(url("/files/media.bin").c_str(), 0, &h, name, sizeof name, &size, &cancelled), 0);
  EXPECT_STREQ(name, "media.b") << "cut to the buffer";
  mem_free(h);
  inet_file_name_of("C:\\a/b\\c.txt", name, sizeof name);
  EXPECT_STREQ(name, "c.txt");
  inet_file_name_of("plain", name, sizeof name);
  EXPECT_STREQ(name, "plain");
}

TEST_F(NetTest, AProbeReturnsAtTheFirstBytes) {
  // The rest of this body never comes: a probe that waited for it would be
  // cancelled by its time-out.
  int32_t state = -1;
  // Answer and state are read together: 0 with state 2 means bytes arrived, 0 with state 1 means
  // the time-out ran out, and 2 with state 0 means the page failed.
  EXPECT_EQ(inet_probe_url(url("/stall-part").c_str(), 5000, &state), 0);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(inet_probe_url(url("/404").c_str(), 5000, &state), 2);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(inet_probe_url(nullptr, 0, &state), 8004);
}

TEST_F(NetTest, ATimeOutCancelsASlowRead) {
  win::test::set_tick(1000);
  const Fetched f = fetch(url("/stall"), 5000);
  EXPECT_EQ(f.answer, 2);
  EXPECT_EQ(f.cancelled, 1);
  // The clock began at 1000 and the time-out adds 5000.
  EXPECT_GE(win::GetTickCount(), 6000u);
  EXPECT_TRUE(win::test::message_boxes().empty()) << "no stall prompt with a time-out";
  int32_t state = -1;
  EXPECT_EQ(inet_probe_url(url("/stall").c_str(), 5000, &state), 0);
  EXPECT_EQ(state, 1);
}

TEST_F(NetTest, AStallAsksTheUserAgainAfterEachContinue) {
  win::test::set_tick(1000);
  win::test::clear_message_boxes();
  // The answers are used up in order, one per prompt. Two waits of thirty seconds take the clock
  // from 1000 to at least 61000.
  win::test::answer_message_boxes({1, 2});  // Continue, then Skip
  const Fetched f = fetch(url("/stall"));
  EXPECT_EQ(f.answer, 2);
  ASSERT_EQ(win::test::message_boxes().size(), 2u);
  const std::string& said = win::test::message_boxes()[0].text;
  EXPECT_NE(said.find("There has been no response from Web address: \"" + url("/stall") + "\""),
            std::string::npos)
      << said;
  EXPECT_GE(win::GetTickCount(), 61000u) << "thirty seconds each";

  win::test::clear_message_boxes();
  win::test::answer_message_boxes({2});
  EXPECT_EQ(fetch(url("/stall-part")).answer, 2);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("100 of 1000 bytes have been read"), std::string::npos)
      << win::test::message_boxes()[0].text;
}

TEST_F(NetTest, EscapeCancelsAFetch) {
  press_escape();
  const Fetched f = fetch(url("/slow"));
  EXPECT_EQ(f.answer, 2);
  EXPECT_EQ(f.cancelled, 1);
}

TEST_F(NetTest, FileUrlsAreReadOnlyInsideTheAllowedFolders) {
  // The program's folder is one of them; the temporary folder is not.
  char exe[260];
  const win::DWORD n = win::GetModuleFileNameA(win::HMODULE(), exe, sizeof exe);
  ASSERT_GT(n, 0u);
  std::string folder(exe, n);
  folder.erase(folder.find_last_of("\\/"));
  const std::string inside = folder + "\\q5-net-inside" + test_folder_suffix() + ".txt";
  // Dropping the two characters of the drive and turning the slashes gives the host's path to the
  // same file: Z:\a\b.txt becomes /a/b.txt. This relies on the drive standing for the host's root.
  std::string host = inside.substr(2);
  for (char& c : host)
    if (c == '\\') c = '/';
  // The stream is a temporary, so the file is written out and closed when this statement ends,
  // before the fetch reads it.
  std::ofstream(host, std::ios::binary) << "local bytes";
  std::string file_url = "file:///" + inside;
  for (char& c : file_url)
    if (c == '\\') c = '/';
  const Fetched ok = fetch(file_url);
  EXPECT_EQ(ok.answer, 0);
  EXPECT_EQ(ok.bytes, "local bytes");
  std::remove(host.c_str());
  std::string outside = "file:///" + host_test::win_path(dir / "www" / "a.txt");
  for (char& c : outside)
    if (c == '\\') c = '/';
  // The server hands out this same file as /files/a.txt, so its folder is what makes the file: URL
  // fail.
  EXPECT_EQ(fetch(outside).answer, 2);
}

TEST_F(NetTest, TheReaderOfReadUrlGivesTheBytes) {
  win::HGLOBAL h;
  uint32_t count = 0;
  int failed = -1;
  ASSERT_EQ(inet_read_url(url("/files/a.txt").c_str(), &h, &count, &failed), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(count, text.size());
  mem_free(h);
  // h still holds the block freed above; the failing call has to clear it, as the last check
  // shows.
  EXPECT_EQ(inet_read_url(url("/404").c_str(), &h, &count, &failed), 1);
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(h);
}

TEST_F(NetTest, AMissingTransportFailsEveryFetch) {
  // The host is stopped before the component's file is removed, then started without it. That
  // start still succeeds; the loss shows at the fetch, which answers 2.
  vok_host_stop();
  std::filesystem::remove(dir / "MORXS" / "inet.p32");
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  EXPECT_EQ(fetch(url("/files/a.txt")).answer, 2);
}

}  // namespace

namespace {

// A TLS peer whose certificate no authority of the system's store signed:
// the transport refuses it, though the same server serves a client that
// trusts that certificate.
TEST_F(NetTest, AnHttpsPeerWithAnUntrustedCertificateIsRefused) {
  const std::string cert = (dir / "peer.crt").string(), key = (dir / "peer.key").string();
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout \"" +
      key + "\" -out \"" + cert + "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
  net_test::HttpServer tls;
  ASSERT_TRUE(tls.start(dir / "www", cert, key));
  const std::string address = "https://127.0.0.1:" + std::to_string(tls.port) + "/files/a.txt";
  // The control: a client that trusts the certificate reads the file.
  const std::string trusting =
      "/usr/bin/python3 -c \"import ssl,sys,urllib.request as u; "
      "c=ssl.create_default_context(cafile=sys.argv[1]); "
      "sys.exit(0 if len(u.urlopen(sys.argv[2],context=c).read())==" +
      std::to_string(text.size()) + " else 1)\" \"" + cert + "\" " + address;
  // Status 0 means the trusting client read a body as long as text; a refused certificate or
  // another length gives a nonzero status.
  ASSERT_EQ(std::system(trusting.c_str()), 0) << "the TLS server does not serve";
  const Fetched f = fetch(address);
  EXPECT_EQ(f.answer, 2);
  EXPECT_TRUE(f.bytes.empty());
  int32_t state = -1;
  EXPECT_EQ(inet_probe_url(address.c_str(), 5000, &state), 2);
}

}  // namespace
