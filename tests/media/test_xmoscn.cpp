// The bridge movie driver found by the driver scan of the program folder,
// and a movie of its kind opened through the host's driver movie and
// played through the bridge to a stand-in player library to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/xmomovie.h"
#include "media/xmodrv.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace fs = std::filesystem;

namespace {

std::string win_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct XmoScnTest : ::testing::Test {
  fs::path folder;
  void SetUp() override {
    folder = fs::temp_directory_path() / ("q5xmoscn" + test_folder_suffix());
    fs::remove_all(folder);
    fs::create_directories(folder / "Scenaro");
    fs::copy_file(Q5_SCN_DRIVER, folder / "Q6SCN32.xmo");
    fs::copy_file(Q5_SCN_FAKE, folder / "Scenaro" / "scnp32.dll");
    win::test::set_program_path((folder / "q5w32").c_str());
    xmo_free_table();
  }
  void TearDown() override {
    xmo_free_table();
    win::test::set_program_path(nullptr);
    fs::remove_all(folder);
  }
};

TEST_F(XmoScnTest, ScanFindsTheBridgeAndItsMoviePlaysToTheEnd) {
  ASSERT_EQ(xmo_find_drivers(), 1);
  const std::vector<XmoKind>& t = *xmo_kind_table();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].path, win_path(folder / "Q6SCN32.xmo"));
  EXPECT_STREQ(t[0].name, "SCN60 Player");
  EXPECT_EQ(t[0].number, 2);
  EXPECT_EQ(t[1].number, 1);
  EXPECT_EQ(t[0].flags, 4u);
  EXPECT_STREQ(t[0].filter, "Scenaro|*.scn|");
  EXPECT_STREQ(t[1].filter, "Scenaro (protected)|*.snx|");
  EXPECT_EQ(xmo_kind_index("C:\\clips\\INTRO.SCN"), 0);
  EXPECT_EQ(xmo_kind_index("C:\\clips\\intro.snx"), 1);

  XmoMovieState s;
  xmo_state_init(&s, 7);
  ASSERT_EQ(xmo_open_for_object(&s, "C:\\clips\\intro.scn"), 1);
  EXPECT_EQ(s.frames, 42);
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 240);
  win::HMODULE fake = win::GetModuleHandleA("scnp32.dll");
  ASSERT_TRUE(fake);
  auto trace = reinterpret_cast<const char* (*)()>(win::GetProcAddress(fake, "fake_trace"));
  EXPECT_NE(std::string(trace()).find("PLYLoadFile(C:\\clips\\intro.scn,1028)"), std::string::npos);
  XmoStageRecord stage{{0, 0, 0, 0}, 1};
  ASSERT_EQ(xmo_send(s.movie, 22, reinterpret_cast<intptr_t>(&stage)), 0);
  const int32_t range[2] = {3, 1};  // the host's play record: to frame 3, forward
  ASSERT_EQ(xmo_send(s.movie, 16, reinterpret_cast<intptr_t>(range)), 0);
  int steps = 0;
  while (steps < 50 && xmo_send(s.movie, 20, 0) == 0) ++steps;
  EXPECT_EQ(steps, 4);  // from the frame before the first up to frame 4
  EXPECT_TRUE(std::string(trace()).ends_with("PLYStopAnimating(0);PLYSpecialCase(0)"));
  EXPECT_EQ(xmo_close_object(&s), 1);
  EXPECT_FALSE(win::GetModuleHandleA("scnp32.dll"));
}

}  // namespace
