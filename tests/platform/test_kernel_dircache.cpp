// The kept folder listings behind the case-insensitive name lookup: names
// made, moved and deleted through the file calls, behind their back and by
// another process are all found as they are now, and making many files in
// one folder reads it once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "test_kernel_util.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/shell.h"

using namespace win;
using kernel_test::TempDir;
using kernel_test::write_file;
namespace fs = std::filesystem;

namespace {

class FolderCache : public ::testing::Test {
 protected:
  // The host name a Windows name inside the folder resolves to, relative to
  // the folder (a name not there keeps the spelling given).
  std::string found(const std::string& rel) {
    std::string host = host_path(dir_.win(rel).c_str());
    std::string base = dir_.path().string() + "/";
    EXPECT_EQ(host.rfind(base, 0), 0u) << host;
    return host.substr(base.size());
  }
  bool make(const std::string& rel) {
    HANDLE h = CreateFileA(dir_.win(rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }
  TempDir dir_;
};

TEST_F(FolderCache, ChangesThroughTheFileCallsAreSeen) {
  fs::create_directory(dir_.path() / "Out");
  EXPECT_EQ(found("OUT\\REPORT.TXT"), "Out/REPORT.TXT");  // the listing is kept from here on
  ASSERT_TRUE(make("out\\Report.TXT"));
  EXPECT_EQ(found("OUT\\report.txt"), "Out/Report.TXT");
  EXPECT_FALSE(make("OUT\\REPORT.txt"));  // the same file by another spelling

  ASSERT_TRUE(MoveFileA(dir_.win("out\\REPORT.txt").c_str(), dir_.win("OUT\\Final.Doc").c_str()));
  EXPECT_TRUE(fs::exists(dir_.path() / "Out/Final.Doc"));
  EXPECT_EQ(found("out\\FINAL.DOC"), "Out/Final.Doc");
  EXPECT_EQ(found("out\\report.txt"), "Out/report.txt");

  ASSERT_TRUE(DeleteFileA(dir_.win("OUT\\final.doc").c_str()));
  EXPECT_EQ(found("out\\FINAL.DOC"), "Out/FINAL.DOC");
  EXPECT_FALSE(DeleteFileA(dir_.win("out\\Final.Doc").c_str()));

  // A folder made and removed through the calls.
  ASSERT_TRUE(CreateDirectoryA(dir_.win("OUT\\Segs").c_str(), nullptr));
  ASSERT_TRUE(make("out\\SEGS\\Piece.001"));
  EXPECT_EQ(found("OUT\\segs\\PIECE.001"), "Out/Segs/Piece.001");
  ASSERT_TRUE(DeleteFileA(dir_.win("out\\segs\\piece.001").c_str()));
  ASSERT_TRUE(RemoveDirectoryA(dir_.win("out\\SEGS").c_str()));
  EXPECT_EQ(found("OUT\\SEGS\\PIECE.001"), "Out/SEGS/PIECE.001");
}

TEST_F(FolderCache, ChangesBehindItsBackAreSeen) {
  fs::create_directory(dir_.path() / "Sub");
  EXPECT_EQ(found("sub\\behind.dat"), "Sub/behind.dat");

  write_file(dir_.path() / "Sub/Behind.Dat", "x");
  EXPECT_EQ(found("SUB\\BEHIND.DAT"), "Sub/Behind.Dat");
  fs::rename(dir_.path() / "Sub/Behind.Dat", dir_.path() / "Sub/Moved.DAT");
  EXPECT_EQ(found("sub\\behind.dat"), "Sub/behind.dat");
  EXPECT_EQ(found("sub\\moved.dat"), "Sub/Moved.DAT");
  fs::remove(dir_.path() / "Sub/Moved.DAT");
  EXPECT_EQ(found("sub\\moved.dat"), "Sub/moved.dat");

  // Two spellings: the first in byte order, then the other once it goes.
  write_file(dir_.path() / "Sub/a.txt", "lower");
  write_file(dir_.path() / "Sub/A.TXT", "upper");
  EXPECT_EQ(found("sub\\A.txt"), "Sub/A.TXT");
  fs::remove(dir_.path() / "Sub/A.TXT");
  EXPECT_EQ(found("sub\\A.txt"), "Sub/a.txt");

  // A name moved in from another folder, and one moved out.
  write_file(dir_.path() / "Elsewhere.bin", "y");
  fs::rename(dir_.path() / "Elsewhere.bin", dir_.path() / "Sub/Elsewhere.bin");
  EXPECT_EQ(found("SUB\\ELSEWHERE.BIN"), "Sub/Elsewhere.bin");
  fs::rename(dir_.path() / "Sub/a.txt", dir_.path() / "a.txt");
  EXPECT_EQ(found("SUB\\A.TXT"), "Sub/A.TXT");

  // The folder replaced by another of the same name: nothing of the old
  // listing is left.
  write_file(dir_.path() / "Sub/Old.txt", "o");
  EXPECT_EQ(found("SUB\\OLD.TXT"), "Sub/Old.txt");
  fs::remove_all(dir_.path() / "Sub");
  fs::create_directory(dir_.path() / "Sub");
  write_file(dir_.path() / "Sub/New.txt", "n");
  EXPECT_EQ(found("sub\\OLD.TXT"), "Sub/OLD.TXT");
  EXPECT_EQ(found("sub\\new.TXT"), "Sub/New.txt");
}

TEST_F(FolderCache, FilesOfAnotherProcessAreFound) {
  EXPECT_EQ(found("OUTSIDE.TXT"), "OUTSIDE.TXT");
  const fs::path made = dir_.path() / "Outside.Txt";
  std::string line = "/usr/bin/touch " + made.string();
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Programs are not waited for: the file's arrival is.
  for (int i = 0; i < 500 && !fs::exists(made); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(made));
  EXPECT_EQ(found("outside.txt"), "Outside.Txt");
}

// A name the kept listing shows nowhere is not looked for on the disk: that
// holds only for the very folder listed. Folders swapped under one path
// (moved away, another moved in, the first moved back, each changed while
// away) are each looked in as they are.
TEST_F(FolderCache, ANameKnownAbsentIsLookedForAgainInAFolderPutInItsPlace) {
  // The folder is spelled as it is, so that it is found by its lstat.
  const fs::path root = dir_.path();
  fs::create_directory(root / "Seg");
  EXPECT_EQ(found("Seg\\A.TXT"), "Seg/A.TXT");
  EXPECT_EQ(found("Seg\\A.TXT"), "Seg/A.TXT");  // from the listing now
  fs::create_directory(root / "Other");
  write_file(root / "Other/A.txt", "o");
  fs::rename(root / "Seg", root / "Gone");
  fs::rename(root / "Other", root / "Seg");
  EXPECT_EQ(found("Seg\\a.TXT"), "Seg/A.txt");
  EXPECT_EQ(found("Seg\\B.TXT"), "Seg/B.TXT");
  write_file(root / "Gone/b.Txt", "g");
  fs::rename(root / "Seg", root / "Other");
  fs::rename(root / "Gone", root / "Seg");
  EXPECT_EQ(found("Seg\\B.txt"), "Seg/b.Txt");
  EXPECT_EQ(found("Seg\\a.txt"), "Seg/a.txt");
  EXPECT_EQ(found("Other\\a.txt"), "Other/A.txt");
}

// Two names swapped in one step tell of it as two moves, one back over the
// other, that would leave only one of them: a name last seen moving away
// may still be there, and is looked for. Swapped within the folder and
// with a file of another folder.
TEST_F(FolderCache, NamesSwappedInOneStepAreBothStillThere) {
  const fs::path sub = dir_.path() / "Swap";  // spelled as it is, found by its lstat
  fs::create_directory(sub);
  write_file(sub / "a.txt", "a");
  write_file(sub / "b.txt", "b");
  write_file(dir_.path() / "c.txt", "c");
  EXPECT_EQ(found("Swap\\A.TXT"), "Swap/a.txt");  // the listing is kept from here on
  const auto swap = [](const fs::path& x, const fs::path& y) {
    return test::swap_host_names(x.c_str(), y.c_str());
  };
  ASSERT_TRUE(swap(sub / "a.txt", sub / "b.txt"));
  ASSERT_TRUE(swap(dir_.path() / "c.txt", sub / "a.txt"));
  for (const char* name : {"Swap\\a.txt", "Swap\\b.txt", "c.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(GetFileAttributesA(dir_.win(name).c_str()), INVALID_FILE_ATTRIBUTES);
    HANDLE h = CreateFileA(dir_.win(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  EXPECT_EQ(kernel_test::read_file(sub / "a.txt"), "c");
  // A name moved away for good is still found absent, and made anew.
  ASSERT_TRUE(MoveFileA(dir_.win("Swap\\b.txt").c_str(), dir_.win("b.txt").c_str()));
  EXPECT_EQ(GetFileAttributesA(dir_.win("Swap\\b.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(make("Swap\\b.txt"));
}

// Kernel file systems make and drop names without a notice: a thread's
// folder of the process list, never listed there, is found after the list
// was read for a name spelled otherwise.
TEST_F(FolderCache, FoldersOfFileSystemsWithoutNoticesAreLookedAt) {
  std::string proc;
  if (!windows_path("/proc", &proc)) GTEST_SKIP() << "no drive holds /proc";
  EXPECT_NE(GetFileAttributesA((proc + "\\SELF").c_str()), INVALID_FILE_ATTRIBUTES);
  std::promise<std::string> started;
  std::promise<void> done;
  std::thread t([&] {
    started.set_value(fs::read_symlink("/proc/thread-self").filename().string());
    done.get_future().wait();
  });
  const std::string thread_folder = proc + "\\" + started.get_future().get();
  const DWORD a = GetFileAttributesA(thread_folder.c_str());
  done.set_value();
  t.join();
  EXPECT_NE(a, INVALID_FILE_ATTRIBUTES) << thread_folder;
  EXPECT_TRUE(a & FILE_ATTRIBUTE_DIRECTORY) << thread_folder;
}

// A child made by fork shares its parent's notices descriptor: were it to
// read the notices from it, the parent's listing would miss the changes
// they told of. The child's look-up and the parent's both find the file the
// child made.
std::string g_child_folder;  // the Windows and host names the child uses
std::string g_child_host;

bool make_and_find_in_child() {
  std::ofstream(g_child_host) << "c";
  return host_path((g_child_folder + "\\made.txt").c_str()) == g_child_host;
}

TEST_F(FolderCache, AForkedChildLeavesItsParentsNoticesAlone) {
  fs::create_directory(dir_.path() / "Kids");
  EXPECT_EQ(found("KIDS\\MADE.TXT"), "Kids/MADE.TXT");  // the listing is kept from here on
  g_child_folder = dir_.win("kids");
  g_child_host = dir_.path().string() + "/Kids/Made.Txt";
  EXPECT_TRUE(test::in_forked_copy(make_and_find_in_child)) << "the child's look-up";
  EXPECT_EQ(found("kids\\MADE.txt"), "Kids/Made.Txt");
}

// A fork made while another thread holds the listings' lock: the copy,
// where that thread is gone, still looks up names (it hangs, and is
// stopped, should its copy of the lock stay held).
bool look_up_in_child() {
  return host_path((g_child_folder + "\\MADE.TXT").c_str()) == g_child_host;
}

std::atomic<bool> g_lock_held{false};

TEST_F(FolderCache, AForkWhileAnotherThreadHoldsTheListingsLeavesTheCopyWorking) {
  fs::create_directory(dir_.path() / "Busy");
  write_file(dir_.path() / "Busy/Made.txt", "m");
  g_child_folder = dir_.win("Busy");
  g_child_host = dir_.path().string() + "/Busy/Made.txt";
  EXPECT_EQ(found("Busy\\NONE.TXT"), "Busy/NONE.TXT");  // the listing is kept from here on
  g_lock_held = false;
  std::thread holder([] { test::hold_folder_listings(300, [] { g_lock_held = true; }); });
  while (!g_lock_held) std::this_thread::yield();
  EXPECT_TRUE(test::in_forked_copy(look_up_in_child));
  holder.join();
  EXPECT_TRUE(look_up_in_child()) << "and this process's look-ups after it";
}

// A job writing each file under a temporary name and renaming it into place
// in a folder of thousands: the listing is read once, not once per name.
TEST_F(FolderCache, ManyFilesMadeInOneFolderReadItOnce) {
  fs::create_directory(dir_.path() / "Map");
  ASSERT_TRUE(make("MAP\\first.seg"));
  const long before = test::folder_reads();
  for (int i = 0; i < 400; ++i) {
    std::string n = std::to_string(i);
    ASSERT_TRUE(make("map\\~" + n + ".tmp"));
    ASSERT_TRUE(MoveFileExA(dir_.win("map\\~" + n + ".tmp").c_str(),
                            dir_.win("map\\Seg" + n + ".SEG").c_str(), MOVEFILE_REPLACE_EXISTING));
  }
  EXPECT_LE(test::folder_reads() - before, 2);
  EXPECT_EQ(found("MAP\\SEG399.seg"), "Map/Seg399.SEG");
  EXPECT_EQ(found("MAP\\~399.TMP"), "Map/~399.TMP");
}

}  // namespace
