// ReadURL and ReadExtFile of a piece's calculation through the network
// reader, the internet transport and the loopback server: line ends made
// CR, the read limit, file: URLs of the piece's folder, and IOStatus.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../expr/expr_piece_util.h"
#include "net_test_util.h"
#include "store/ndhooks.h"

namespace {

// Runs ReadURL, ReadExtFile and PostURL as calculations and compares both the value and the
// IOStatus they leave behind. Files written by put land in the piece's folder, which the
// calculations reach as drive R:, while http addresses go to the test server started in SetUp.
// Both base classes have a dir, so uses of it name the base. The file hooks are shared state: they
// are saved before being replaced, and put back once the server has stopped.
struct ReadUrlTest : expr_test::ExprPieceTest, net_test::NetBits {
  void SetUp() override {
    ExprPieceTest::SetUp();
    ev_set_calc_context(1);
    saved_hooks = nd_file_hooks();
    nd_file_hooks().current_file = [] { return 1; };  // the piece being run
    start();
  }
  void TearDown() override {
    stop();
    nd_file_hooks() = saved_hooks;
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
  NdFileHooks saved_hooks;
  std::string io_status() { return result("IOStatus"); }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(ExprPieceTest::dir / name, std::ios::binary) << bytes;
  }
};

TEST_F(ReadUrlTest, UrlsAreReadThroughTheNetworkReader) {
  put("web page.txt", "line\nnext\r\n");
  put("big.txt", std::string(40000, 'y'));
  std::ofstream(NetBits::dir / "www" / "crlf.txt", std::ios::binary) << "one\r\ntwo\n";
  struct Case {
    std::string call;
    std::string result;
    const char* status;
  };
  // Results read as kind, colon, text: 0 marks a text and 1 an integer. The order matters for the
  // last row, where PostURL follows a failing call and still leaves IOStatus 0, so an old error
  // does not linger.
  const Case cases[] = {
      {"ReadURL(\"file:///R:/web%20page.txt\")", "0:line\rnext\r", "1:0"},
      {"ReadURL(\"file://localhost/R:/web%20page.txt\", 5)", "0:line\rnext\r", "1:0"},
      {"ReadExtFile(\"FILE:///R:/web%20page.txt\")", "0:line\rnext\r", "1:0"},
      {"ReadURL(\"file:///R:/big.txt\")", "0:" + std::string(32000, 'y'), "1:0"},  // at most 32000 bytes
      {"ReadURL(\"" + url("/files/crlf.txt") + "\")", "0:one\rtwo\r", "1:0"},
      {"ReadURL(\"" + url("/files/a.txt") + "\")", "0:" + text.substr(0, 32000), "1:0"},
      {"ReadURL(\"" + url("/404") + "\")", "0:", "1:5006"},
      {"ReadURL(\"file:///R:/missing.txt\")", "0:", "1:5006"},
      {"ReadURL(\"file://otherhost/R:/web%20page.txt\")", "0:", "1:5006"},
      {"ReadURL(\"file:///R:/web%00page.txt\")", "0:", "1:5006"},
      {"ReadURL(\"rtsp://example.invalid/clip\")", "0:", "1:5006"},
      {"ReadURL(\"R:\\\\web page.txt\")", "0:", "1:1118"},  // a path is no URL
      {"PostURL(\"http://example.invalid/form\", \"a=1\")", "0:", "1:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The call has to run before IOStatus is read, since the status describes the latest call.
    EXPECT_EQ(result(c.call), c.result);
    EXPECT_EQ(io_status(), c.status);
  }
}

TEST_F(ReadUrlTest, FileUrlsOutsideTheAllowedFoldersAreRefused) {
  // The server's own www folder exists and holds a.txt, yet lies outside the piece's folder, so
  // the refusal is not due to a missing file.
  std::string outside = "file:///" + host_test::win_path(NetBits::dir / "www" / "a.txt");
  for (char& ch : outside)
    if (ch == '\\') ch = '/';
  EXPECT_EQ(result("ReadURL(\"" + outside + "\")"), "0:");
  EXPECT_EQ(io_status(), "1:5006");
}

}  // namespace
