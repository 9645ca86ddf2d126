// The identity of open files: one file reached by any spelling or link gives
// one volume and index; another file with the same bytes gives another.
#include <gtest/gtest.h>

#include "test_kernel_util.h"
#include "win/kernel.h"
#include "win/kernel_fsextra.h"

namespace {

using namespace win;
using namespace kernel_test;

// Opens a path, reads the volume and index numbers from the handle and closes it before returning,
// so the test compares numbers kept from separate opens, never two handles held together. The
// checks here don't stop the test: a failed open or query is reported with its path and the run
// goes on.
BY_HANDLE_FILE_INFORMATION identity(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, HANDLE{});
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
  EXPECT_TRUE(GetFileInformationByHandle(h, &info)) << path;
  CloseHandle(h);
  return info;
}

bool same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  // The index is one 64-bit number in two halves and is unique only within its volume, so all
  // three fields must match.
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

TEST(FileIdentity, SpellingsAndLinksOfOneFileAgree) {
  TempDir dir;
  write_file(dir.path() / "media.bmp", "12345");
  // Same five bytes as media.bmp, so an identity drawn from size or content would fail the last
  // comparison.
  write_file(dir.path() / "copy.bmp", "12345");
  fs::create_hard_link(dir.path() / "media.bmp", dir.path() / "link.bmp");
  const auto a = identity(dir.win("media.bmp"));
  EXPECT_TRUE(same(a, identity(dir.win("MEDIA.BMP"))));
  EXPECT_TRUE(same(a, identity(dir.win(".\\media.bmp"))));
  EXPECT_TRUE(same(a, identity(dir.win("link.bmp"))));
  EXPECT_FALSE(same(a, identity(dir.win("copy.bmp"))));
  EXPECT_EQ(a.nFileSizeLow, 5u);
  EXPECT_EQ(a.nFileSizeHigh, 0u);
  // media.bmp and link.bmp are two names for one file; copy.bmp adds nothing to the count.
  EXPECT_EQ(a.nNumberOfLinks, 2u);
  EXPECT_FALSE(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  BY_HANDLE_FILE_INFORMATION none{};
  EXPECT_FALSE(GetFileInformationByHandle(HANDLE{}, &none)) << "no file";
}

}  // namespace
