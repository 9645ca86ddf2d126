// A fixture with the program's extension host started over an empty
// component folder, so that the host's own classes can be made as the
// running program makes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/viewer.h"
#include "host/vokstart.h"
#include "test_folder.h"
#include "win/kernel_testing.h"

namespace host_test {

inline std::string win_path(const std::filesystem::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The host started in a folder of the test's own; stop() undoes it all.
struct RunningHost {
  std::filesystem::path host_dir;
  void start() {
    // A program of the tests' own runs no test.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    host_dir = std::filesystem::temp_directory_path() /
               ("q5-running-host-" + std::string(test ? test->name() : "program") + test_folder_suffix());
    std::filesystem::remove_all(host_dir);
    std::filesystem::create_directories(host_dir / "MORXS");
    std::filesystem::create_directories(host_dir / "win");
    win::test::set_windows_folder((host_dir / "win").string().c_str());
    vok_set_component_folder((win_path(host_dir / "MORXS") + "\\").c_str());
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
  }
  // The viewer services component (the file at `component`) in the
  // folder, the host started again and the services with it, as the
  // program starts them: sounds play through their channel.
  void start_viewer(const char* component) {
    // The file is written only once nothing runs from it: services
    // started before go first, and the host's stop unloads its files.
    viewer_stop();
    vok_host_stop();
    std::filesystem::copy_file(component, host_dir / "MORXS" / "Lumisrv.p32",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    ASSERT_EQ(viewer_start(), 0);
    ASSERT_NE(viewer_services(), nullptr);
  }
  void stop() {
    viewer_stop();
    vok_host_stop();
    vok_set_component_folder(nullptr);
    win::test::set_windows_folder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(host_dir, ec);
  }
};

struct RunningHostTest : ::testing::Test, RunningHost {
  void SetUp() override { start(); }
  void TearDown() override { stop(); }
};

}  // namespace host_test
