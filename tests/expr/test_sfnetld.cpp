// The network functions: the fixed answers, and Bandwidth over the host's
// profiling counters by symbol, text and number.
#include <string>
#include <utility>

#include "expr_piece_util.h"
#include "host/netprof.h"
#include "win/kernel_testing.h"

namespace {

using expr_test::ExprPieceTest;

// Checks the network functions: some give fixed answers, while Bandwidth and ResetBandwidth work
// on the host's profiling counters. The tests fill those counters directly and then read them
// through expression text or netprof_query. Time comes from a clock the test moves by hand, so
// rates are exact. Counters and clock are shared by the process and are therefore cleared and
// restored around each test.
struct NetworkTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    ev_set_calc_context(1);
    netprof_clear();
    win::test::set_tick(5000);
  }
  void TearDown() override {
    netprof_clear();
    win::test::use_real_clock();
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
};

// One transfer of the kind counted: its bytes over its milliseconds.
void counted(int kind, uint32_t bytes, uint32_t milliseconds) {
  // Only the address matters: it is the key that pairs the end of a transfer with its beginning.
  // The value is not read.
  static int transfer = 0;
  // Starting from zero makes the counters hold just this one transfer.
  netprof_reset_kind(kind);
  netprof_begin(kind, &transfer);
  // The clock moves only here, so the measured time is exactly the milliseconds asked for.
  win::test::advance_tick(milliseconds);
  netprof_end(kind, &transfer, bytes);
}

TEST_F(NetworkTest, TheDownloadFunctionsAnswerFixedValues) {
  // NetLastModDate changes its kind with its arguments: three give a real -1, one gives an empty
  // string.
  const std::pair<const char*, const char*> cases[] = {
      {"GoToNetPage(\"http://a/\")", "1:0"},
      {"NetDownload(\"http://a/\")", "0:"},
      {"NetDownloadBackground(\"http://a/\", \"f\")", "1:0"},
      {"NetPercentDone(3)", "1:100"},
      {"NetError(3)", "1:-15"},
      {"NetDownloadName(3)", "0:"},
      {"NetAbort(3)", "1:0"},
      {"NetFileSize(\"http://a/\", 30)", "1:-1"},
      {"NetLastModDate(\"http://a/\", 30, 1)", "2:-1"},
      {"NetLastModDate(\"http://a/\")", "0:"},
      {"WavrelStatus()", "0:Authoring enabled"},
  };
  for (const auto& [call, expected] : cases) EXPECT_EQ(result(call), expected) << call;
}

TEST_F(NetworkTest, BandwidthReadsTheKindOfItsSelector) {
  EXPECT_EQ(result("Bandwidth(#piece)"), "1:0") << "before any transfer";
  counted(0, 5000, 2000);
  counted(2, 777, 10);
  // The second argument picks the figure: 0 or none the rate in bytes per second, 1 the bytes, 2
  // the milliseconds. 5000 bytes in 2000 ms make 2500. A kind can be named by symbol, text or
  // number, with piece 0, external 1 and plugin 2; unknown kinds and figures give 0.
  const std::pair<const char*, const char*> cases[] = {
      {"Bandwidth(#piece)", "1:2500"},    {"Bandwidth(#piece, 0)", "1:2500"},
      {"Bandwidth(#piece, 1)", "1:5000"}, {"Bandwidth(#piece, 2)", "1:2000"},
      {"Bandwidth(#piece, 3)", "1:0"},    {"Bandwidth(\"plugin\", 1)", "1:777"},
      {"Bandwidth(2, 2)", "1:10"},        {"Bandwidth(#external)", "1:0"},
      {"Bandwidth(#other)", "1:0"},       {"Bandwidth(7)", "1:0"},
  };
  for (const auto& [call, expected] : cases) EXPECT_EQ(result(call), expected) << call;
}

TEST_F(NetworkTest, ResetBandwidthClearsOnlyItsKind) {
  counted(0, 5000, 2000);
  // No time passes in this transfer, so its rate is 0 although 100 bytes were counted.
  counted(1, 100, 0);
  counted(2, 777, 10);
  EXPECT_EQ(result("ResetBandwidth(#plugin)"), "1:0");
  EXPECT_EQ(netprof_query(2, 1), 0);
  EXPECT_EQ(netprof_query(0, 1), 5000);
  EXPECT_EQ(result("ResetBandwidth(#external)"), "1:0");
  EXPECT_EQ(netprof_query(1, 1), 100) << "a kind whose rate is 0 is left";
  // An unknown name resets nothing, so kind 0 keeps its 5000 bytes.
  EXPECT_EQ(result("ResetBandwidth(#other)"), "1:0");
  EXPECT_EQ(netprof_query(0, 1), 5000);
}

}  // namespace
