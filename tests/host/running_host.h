// A fixture with the program's extension host started over an empty
// component folder, so that the host's own classes can be made as the
// running program makes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/vokstart.h"
#include "test_folder.h"
#include "win/kernel_testing.h"

namespace host_test {

struct RunningHostTest : ::testing::Test {
  std::filesystem::path dir;
  static std::string win_path(const std::filesystem::path& host) {
    std::string s = "C:" + host.string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("q5-running-host-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "MORXS");
    std::filesystem::create_directories(dir / "win");
    win::test::set_windows_folder((dir / "win").string().c_str());
    vok_set_component_folder((win_path(dir / "MORXS") + "\\").c_str());
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
  }
  void TearDown() override {
    vok_host_stop();
    vok_set_component_folder(nullptr);
    win::test::set_windows_folder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace host_test
