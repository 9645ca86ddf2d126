// Network profiling by kind on the driven clock: overlapping transfers,
// resets, rates without time, and file reads counted through the file
// layer's hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "host/netprof.h"
#include "running_host.h"
#include "test_folder.h"
#include "win/kernel_testing.h"

namespace {

// Checks the profiler's totals by moving the clock by hand, so elapsed times come out exact. A
// transfer is opened with netprof_begin under the address of a local variable, reported through
// netprof_progress or netprof_end, and read back with netprof_query, where selector 1 gives the
// count, 2 the milliseconds and 0 the count per second. The totals outlive a single test, so the
// fixture clears them on both sides and gives the real clock back at the end.
struct NetprofTest : ::testing::Test {
  void SetUp() override {
    netprof_clear();
    win::test::set_tick(5000);
  }
  void TearDown() override {
    netprof_clear();
    win::test::use_real_clock();
  }
};

TEST_F(NetprofTest, OverlappingTransfersCountInFullAndTheirTimesAdd) {
  int a = 0, b = 0;
  netprof_begin(NETPROF_URL_TRANSFER, &a);
  win::test::advance_tick(100);
  netprof_begin(NETPROF_URL_TRANSFER, &b);
  win::test::advance_tick(200);
  netprof_progress(NETPROF_URL_TRANSFER, &a, 1000);  // a: 300 ms
  win::test::advance_tick(100);
  netprof_end(NETPROF_URL_TRANSFER, &b, 500);  // b: 300 ms
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 1), 1500);
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 2), 600);
  // The rate divides by the added times, not by the 400 ms that passed on the clock: 1500 bytes
  // over 600 ms make 2500 a second.
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 0), 2500);
  win::test::advance_tick(100);
  // A report of nought bytes still moves the time on. The new 500 ms replace a's earlier 300
  // instead of adding to them, so the total is 500 + 300 = 800.
  netprof_end(NETPROF_URL_TRANSFER, &a, 0);  // a: 500 ms from its start to its last report
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 2), 800);
  EXPECT_EQ(netprof_query(3, 1), 0) << "a kind never used";
}

TEST_F(NetprofTest, AResetForgetsWhatWasCountedBeforeIt) {
  int a = 0;
  netprof_begin(NETPROF_URL_TRANSFER, &a);
  win::test::advance_tick(100);
  netprof_progress(NETPROF_URL_TRANSFER, &a, 40);
  netprof_reset_kind(NETPROF_URL_TRANSFER);
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 1), 0);
  win::test::advance_tick(50);
  netprof_end(NETPROF_URL_TRANSFER, &a, 2);
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 1), 2);
  // The transfer survives the reset, but its time restarts there: 50 ms up to the end, not the 150
  // since its begin.
  EXPECT_EQ(netprof_query(NETPROF_URL_TRANSFER, 2), 50);
}

TEST_F(NetprofTest, ConnectionsWithoutTimeLogARateOfNought) {
  const auto dir = std::filesystem::temp_directory_path() / ("q5-netprof" + test_folder_suffix());
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "NETPROF.on") << "";
  netprof_start(host_test::win_path(dir).c_str());
  int k = 0;
  netprof_begin(NETPROF_URL_CONNECT, &k);
  netprof_end(NETPROF_URL_CONNECT, &k, 1);
  // No tick passes between begin and end, so there is no time to divide by and the rate is
  // reported as 0.
  EXPECT_EQ(netprof_query(NETPROF_URL_CONNECT, 0), 0);
  netprof_begin(77, &k);  // counted, but no line of its own
  netprof_end(77, &k, 9);
  netprof_report();
  netprof_report();  // appended; the totals stay
  netprof_start(nullptr);
  std::ifstream in(dir / "NETPROF.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  const std::string line =
      "INET_URL_CONNECT      Connections = 1  Seconds = 0.000  Connections/second =   0.0\n";
  EXPECT_EQ(log, line + line);
  EXPECT_EQ(netprof_query(77, 1), 9);
  std::filesystem::remove_all(dir);
}

TEST_F(NetprofTest, DiskReadsThroughTheFileLayerAreCounted) {
  netprof_start(nullptr);  // installs the file layer's hook
  const auto path = std::filesystem::temp_directory_path() / ("q5-netprof-read" + test_folder_suffix());
  std::ofstream(path, std::ios::binary) << std::string(3000, 'r');
  FilePath* p = nullptr;
  ASSERT_EQ(fsp_new_from_text(host_test::win_path(path).c_str(), &p), 0);
  FsFile f = fs_open_file(p, FS_MODE_READ);
  fsp_free(p);
  char buffer[1024];
  EXPECT_EQ(fs_read_file(f, buffer, sizeof buffer, FS_FROM_START, 0), 1024);
  EXPECT_EQ(fs_read_file(f, buffer, sizeof buffer, FS_FROM_START, 2500), 500);
  fs_close_file(f);
  std::filesystem::remove(path);
  // Bytes delivered are counted, not bytes asked for: past offset 2500 the 3000-byte file has 500
  // left, so 1024 + 500 = 1524.
  EXPECT_EQ(netprof_query(NETPROF_FILE_READ, 1), 1524);
}

}  // namespace
