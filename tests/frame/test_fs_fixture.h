// A temporary folder mapped to drive Q: for the file-layer tests, with the
// path pool and the open-file table made for each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frame/fs_w.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

struct FsTree : ::testing::Test {
  std::filesystem::path dir;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          (std::string("q5fs-") + info->test_suite_name() + "-" + info->name() + test_folder_suffix());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    win::test::map_drive('Q', dir.string().c_str());
    ASSERT_EQ(fs_init(), 1);
    ASSERT_EQ(fs_table_create(), 1);
  }
  void TearDown() override {
    fs_table_free();
    fs_shutdown();
    win::test::clear_write_faults();
    win::test::reset_drives();
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }

  // A file on disk (host names, UTF-8) with the given bytes.
  void put(const std::string& host_name, const std::string& bytes) {
    std::filesystem::path p = dir / std::filesystem::u8path(host_name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string get(const std::string& host_name) {
    std::ifstream in(dir / std::filesystem::u8path(host_name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool on_disk(const std::string& host_name) {
    return std::filesystem::exists(dir / std::filesystem::u8path(host_name));
  }
  // A path object for a Windows path text; freed by the caller.
  static FilePath* path(const std::string& text) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(text.c_str(), &p), 0) << text;
    return p;
  }
  static std::string text(const PathObject* p) {
    char buf[FSP_BUFFER * 8];
    fsp_get_text(p, buf, sizeof buf);
    return buf;
  }
};
