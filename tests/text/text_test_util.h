// Shared fixtures of the text tests: a settings file in a folder of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/ini_w.h"
#include "frame/str.h"
#include "test_folder.h"
#include "win/kernel_testing.h"

namespace text_test {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_init_text("E");
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name are both in the folder name, so tests do not meet in one folder; a
    // folder left by an earlier run is removed next.
    host_ = std::filesystem::temp_directory_path() /
            ("q5w-text-" + std::string(info->test_suite_name()) + "-" + info->name() + test_folder_suffix());
    std::filesystem::remove_all(host_);
    std::filesystem::create_directories(host_ / "program");
    win::test::set_windows_folder((host_ / "windows").string().c_str());
    win::test::set_program_path((host_ / "program" / "q5w32").string().c_str());
    ini_hooks() = IniHooks{};
    // Opened only after the Windows and program folders point into host_, so that the settings are
    // the test's own.
    ini_open();
  }
  void TearDown() override {
    // Closed while its folder still exists.
    ini_close();
    win::test::set_program_path(nullptr);
    std::filesystem::remove_all(host_);
  }
  std::filesystem::path host_;
};

}  // namespace text_test
