// Files over the host: opening dispositions, reading and writing, names,
// folder searches, the older file calls, times and the write-fault hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "test_kernel_util.h"
#include "win/kernel.h"
#include "win/kernel_fsextra.h"
#include "win/kernel_testing.h"

using namespace win;
using kernel_test::read_file;
using kernel_test::TempDir;
using kernel_test::write_file;
namespace fs = std::filesystem;

namespace {

// Fixture for the file calls: each test gets its own dir_ and reaches it two ways, by Windows name
// through dir_.win() for the call under test and by host path through dir_.path() to prepare files
// and check results. Checking from the host side keeps a wrong answer of the calls from confirming
// itself.
class KernelFile : public ::testing::Test {
 protected:
  // The write faults are armed by free functions and belong to no handle, so they outlive a test
  // that arms them. An ASSERT leaves the test body early; clearing here keeps a cut power or a
  // counted failure from reaching the next test.
  void TearDown() override { test::clear_write_faults(); }

  // Opens a name inside dir_, sharing reading only. On failure it gives INVALID_HANDLE_VALUE and
  // the tests read GetLastError right after; on success the caller closes the handle. Tests about
  // share modes or security call CreateFileA themselves, since both are fixed here.
  HANDLE open(const std::string& rel, DWORD access, DWORD disposition, DWORD flags = 0) {
    return CreateFileA(dir_.win(rel).c_str(), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
  }
  // True only when the call succeeds and takes the whole string, so a write cut short counts as a
  // failure. Tests that need the count of a partial write, as the power cut one does, call
  // WriteFile directly.
  static bool put(HANDLE h, const std::string& s) {
    DWORD n = 0;
    return WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &n, nullptr) && n == s.size();
  }

  TempDir dir_;
  // Target for the read in StandardHandles that has to be refused; nothing looks at its content.
  char buf_[4];
};

// The hold works in both directions: asking for share mode 0 is refused while others have the file
// open, and once it is granted, later opens are refused whatever they are willing to share. The
// handles are therefore closed in a set order, and each stage depends on the closes before it.
TEST_F(KernelFile, ShareModeZeroHoldsTheFileAlone) {
  write_file(dir_.path() / "f.txt", "123456");
  const std::string name = dir_.win("f.txt");
  // Opens the same file each time with a chosen share mode. It asks for both reading and writing,
  // so two openers get along here although the second shares reading only.
  auto opener = [&](DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition, 0, nullptr);
  };
  HANDLE shared1 = opener(FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE shared2 = opener(FILE_SHARE_READ);
  ASSERT_NE(shared1, INVALID_HANDLE_VALUE);
  ASSERT_NE(shared2, INVALID_HANDLE_VALUE);
  // Refused while others have it open, and a refused CREATE_ALWAYS leaves
  // the content.
  EXPECT_EQ(opener(0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(opener(0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // CREATE_ALWAYS empties a file it opens, so the sharing check has to come before the cut; were
  // it made afterwards, the call would still fail but the six bytes would be gone.
  EXPECT_EQ(read_file(dir_.path() / "f.txt"), "123456");
  CloseHandle(shared1);
  CloseHandle(shared2);
  // Possible only now that both shared handles are closed. The file exists, so OPEN_ALWAYS opens
  // it as it is.
  HANDLE alone = opener(0, OPEN_ALWAYS);
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  EXPECT_EQ(opener(FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(opener(0), INVALID_HANDLE_VALUE);
  // Folders are never held.
  HANDLE folder = CreateFileA(dir_.win("").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // This open asked for share mode 0 while a file inside the folder is held alone, and neither
  // gets in the way of the other. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder:
  // Dispositions shows the same open without it refused with ERROR_ACCESS_DENIED.
  EXPECT_NE(folder, INVALID_HANDLE_VALUE);
  CloseHandle(folder);
  CloseHandle(alone);
  // The hold ends with the handle that took it, so an ordinary open works again at once.
  HANDLE again = opener(FILE_SHARE_READ);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

// The path is asked of an open handle, not of the name it was opened by: a file opened through
// sub\link.txt reports real.txt. The handle stays open while the host removes the file, which
// leaves a valid handle with no path to give.
TEST_F(KernelFile, FinalPathFollowsLinksAndDeletion) {
  write_file(dir_.path() / "real.txt", "x");
  fs::create_directories(dir_.path() / "sub");
  fs::create_symlink(dir_.path() / "real.txt", dir_.path() / "sub" / "link.txt");
  HANDLE h = CreateFileA(dir_.win("sub\\link.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[1024];
  DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(buf, n), dir_.win("real.txt"));
  // Two meanings of the returned length: on success it leaves out the ending zero, and with too
  // small a buffer it is the size needed, zero included. A path of 20 characters gives 20 in the
  // first case and 21 here, where only 4 bytes are offered.
  EXPECT_EQ(GetFinalPathNameByHandleA(h, buf, 4, 0), n + 1);
  fs::remove(dir_.path() / "real.txt");
  // Zero is the failure answer, told apart from the too-small case by being 0 rather than a size.
  EXPECT_EQ(GetFinalPathNameByHandleA(h, buf, sizeof buf, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  CloseHandle(h);
}

TEST_F(KernelFile, StandardHandles) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  // Asking twice gives the same handle, so callers may compare it and need not keep their own
  // copy.
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), out);
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(out, buf_, 1, &n, nullptr));  // output is for writing
  EXPECT_TRUE(CloseHandle(out));
  // Closing forgets the handle only: the stream still takes writes.
  HANDLE again = GetStdHandle(STD_OUTPUT_HANDLE);
  // A write of no bytes shows that the handle is accepted without putting anything into the test
  // run's own output.
  EXPECT_TRUE(WriteFile(again, "", 0, &n, nullptr));
  EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);
}

TEST_F(KernelFile, Dispositions) {
  write_file(dir_.path() / "old.txt", "123456");
  struct Case {
    const char* name;
    DWORD disposition;
    bool opens;
    // Checked after successful opens too: OPEN_ALWAYS and CREATE_ALWAYS succeed on an existing
    // file and still report ERROR_ALREADY_EXISTS, which is how a caller learns whether the file
    // was there before.
    DWORD error;
    const char* content_after;  // null: file must not exist
  };
  const Case cases[] = {
      {"old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "123456"},
      {"old.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "123456"},
      {"old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "123456"},
      {"old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"new1.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"new1.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"new2.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"new3.txt", CREATE_NEW, true, ERROR_SUCCESS, ""},
      {"nodir\\x.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"nodir\\x.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    // A value no row expects. The rows with ERROR_SUCCESS thus prove that a successful open sets
    // the last error to 0 rather than leaving it untouched.
    SetLastError(12345);
    HANDLE h = open(c.name, GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
    EXPECT_EQ(GetLastError(), c.error) << c.name << " " << c.disposition;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.content_after) {
      EXPECT_EQ(read_file(dir_.path() / c.name), c.content_after) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(dir_.path() / c.name)) << c.name;
    }
  }
  // Filled again because the table left the file empty; without this the size of 0 below would
  // show nothing about TRUNCATE_EXISTING.
  write_file(dir_.path() / "old.txt", "123456");
  HANDLE h = open("old.txt", GENERIC_WRITE, TRUNCATE_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(fs::file_size(dir_.path() / "old.txt"), 0u);

  fs::create_directory(dir_.path() / "folder");
  SetLastError(0);
  EXPECT_EQ(open("folder", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Tries each of three share modes with each of three dispositions against a file held alone, nine
// refusals in all. Afterwards the roles turn round: openers that share keep out one that asks for
// the file alone until the last of them is closed.
TEST_F(KernelFile, ShareModeZeroRefusesEveryOtherOpen) {
  const std::string name = dir_.win("one.bin");
  auto open_with = [&](DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition, 0, nullptr);
  };
  HANDLE alone = open_with(0, CREATE_ALWAYS);
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  // These four bytes are the witness for the loop below: two of its dispositions, CREATE_ALWAYS
  // and TRUNCATE_EXISTING, would empty the file if they acted before being refused.
  ASSERT_TRUE(put(alone, "kept"));
  for (DWORD share : {DWORD(0), FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
    for (DWORD disposition : {DWORD(OPEN_EXISTING), DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
      SetLastError(0);
      EXPECT_EQ(open_with(share, disposition), INVALID_HANDLE_VALUE) << share << " " << disposition;
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
  }
  CloseHandle(alone);
  // A refused CREATE_ALWAYS did not cut the file.
  HANDLE shared = open_with(FILE_SHARE_READ);
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(shared, nullptr), 4u);
  HANDLE second = open_with(FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  SetLastError(0);
  // Both open handles share at least reading, yet share mode 0 is refused: it asks that nobody
  // else have the file open, not that the others allow it.
  EXPECT_EQ(open_with(0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(second);
  CloseHandle(shared);
  HANDLE again = open_with(0);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

// Follows one file pointer through reads, seeks and a cut, so each expected position rests on the
// steps before it. A step added in the middle shifts the numbers after it.
TEST_F(KernelFile, ReadWriteSeekAndLength) {
  HANDLE h = open("data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(put(h, "0123456789"));
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);

  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  char buf[8] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buf, 3, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "234");
  // The read of 3 bytes from position 2 left the pointer at 5, so one further is 6. The next line
  // reaches the same 6 from the other end: 10 bytes less 4.
  EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), 6u);
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);

  SetLastError(0);
  // From 6, going back 20 would land at -14. The call fails and the pointer stays at 6, which
  // matters because SetEndOfFile below cuts at wherever the pointer stands.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 6u);  // unmoved

  // Cuts at the current pointer, not at a given length: 10 bytes become 6.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 6u);

  // Reading at the end gives 0 bytes and success.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 6u);
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 0u);

  // 64-bit positions.
  LONG high = 1;
  // The high half travels through the pointer argument: high 1 and low 16 make 4294967312, far
  // past the 6 bytes in the file. Seeking there is allowed, and the return value carries only the
  // low half.
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
  EXPECT_EQ(high, 1);
  // As input, high is the upper part of the distance, so it must be 0 for a move of nothing. The
  // call then overwrites it with the upper part of the position, which is why 1 comes back.
  high = 0;
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 16u);
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));

  SetLastError(0);
  EXPECT_FALSE(CloseHandle(h));  // already closed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadFile(h, buf, 1, &got, nullptr));
}

// Two separate barriers to writing: the access a handle was opened with, and the read-only mark on
// the file, which stops opening for writing and deleting but not reading.
TEST_F(KernelFile, AccessModesAndReadOnlyFiles) {
  write_file(dir_.path() / "r.txt", "abc");
  HANDLE h = open("r.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_FALSE(put(h, "x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);

  std::string name = dir_.win("r.txt");
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  // The mark is added to what an ordinary file reports, hence both bits and not READONLY alone.
  EXPECT_EQ(GetFileAttributesA(name.c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  SetLastError(0);
  EXPECT_EQ(open("r.txt", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA(name.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  h = open("r.txt", GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  // FILE_ATTRIBUTE_NORMAL stands for no special marks, so setting it takes the read-only one away;
  // only then does the delete below go through.
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(DeleteFileA(name.c_str()));
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  fs::create_directory(dir_.path() / "d");
  EXPECT_EQ(GetFileAttributesA(dir_.win("d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  write_file(dir_.path() / ".hidden", "");
  // A host name that starts with a dot is reported as hidden. Only that bit is tested, as other
  // attributes may come with it.
  EXPECT_NE(GetFileAttributesA(dir_.win(".hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// A device answer comes from either of two sources: what the host object is, such as a pipe or
// /dev/null, or the name alone, for reserved names that need not exist on the disk.
TEST_F(KernelFile, DevicesAndReservedNamesAreDevices) {
  write_file(dir_.path() / "plain.txt", "x");
  ASSERT_TRUE(test::make_host_fifo((dir_.path() / "pipe").string().c_str()));
  EXPECT_EQ(GetFileAttributesA(dir_.win("plain.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesA(dir_.win("pipe").c_str()), FILE_ATTRIBUTE_DEVICE);
  EXPECT_EQ(GetFileAttributesA("C:\\dev\\null"), FILE_ATTRIBUTE_DEVICE);
  EXPECT_EQ(GetFileAttributesA(dir_.win().c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // The reserved names, present or not, with any extension.
  for (const char* n :
       {"con", "CON.txt", "prn", "aux.q5p", "nul", "Com1", "com9.dat", "lpt1", "LPT9.x.y", "nul "})
    EXPECT_EQ(GetFileAttributesA(dir_.win(n).c_str()), FILE_ATTRIBUTE_DEVICE) << n;
  // Near misses that must stay ordinary names: digits outside 1 to 9, no digit at all, a reserved
  // word that is only the start of a longer one, and a reserved word as the extension. None of
  // them exists in the folder, so each reports no attributes.
  for (const char* n : {"com0", "com10", "lpt", "console", "nullify.txt", "x.con"}) {
    EXPECT_FALSE(IsReservedDeviceNameA(n)) << n;
    EXPECT_EQ(GetFileAttributesA(dir_.win(n).c_str()), INVALID_FILE_ATTRIBUTES) << n;
  }
  // Only the last part of a path decides, whether a backslash or a drive's colon comes before it.
  EXPECT_TRUE(IsReservedDeviceNameA("C:\\x\\aux"));
  EXPECT_TRUE(IsReservedDeviceNameA("a:con"));
}

// On Linux /dev/full takes an open but fails each write for lack of space, which gives a real
// disk-full error without filling a disk. The test is skipped where the host has no such device.
TEST_F(KernelFile, FullDiskGivesDiskFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  HANDLE h = CreateFileA("C:\\dev\\full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts at a value the call must replace: a failed write has to report 0 bytes and not leave
  // the count as it was.
  DWORD n = 99;
  SetLastError(0);
  EXPECT_FALSE(WriteFile(h, "abc", 3, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  CloseHandle(h);
}

TEST_F(KernelFile, NthWriteFails) {
  HANDLE h = open("w.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Counting starts here: "one," is the first, the flush the second and "two," the third, which
  // fails. The fault is then used up, so "three" goes through and lands right after "one,".
  test::fail_nth_write(3);
  EXPECT_TRUE(put(h, "one,"));
  EXPECT_TRUE(FlushFileBuffers(h));  // flushes count as writes
  DWORD n = 99;
  SetLastError(0);
  EXPECT_FALSE(WriteFile(h, "two,", 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(put(h, "three"));  // only that one fails
  CloseHandle(h);
  EXPECT_EQ(read_file(dir_.path() / "w.txt"), "one,three");
}

// Unlike a single failed write, a power cut lasts: after it, changes to open handles, to other
// files and to folders are refused until clear_write_faults, while opening for reading goes on
// working.
TEST_F(KernelFile, PowerCutKeepsPartOfTheWriteAndStopsEveryChange) {
  write_file(dir_.path() / "keep.txt", "kept");
  HANDLE h = open("w.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The cut strikes the second write and lets 3 of its bytes through: "first;" is whole, and
  // "second" leaves "sec" with a count of 3. A caller must be ready for a failed write that
  // nevertheless reports bytes written.
  test::power_cut_at_write(2, 3);
  EXPECT_TRUE(put(h, "first;"));
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(h, "second", 6, &n, nullptr));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_TRUE(test::power_is_cut());
  EXPECT_FALSE(put(h, "more"));
  EXPECT_FALSE(FlushFileBuffers(h));
  EXPECT_FALSE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(read_file(dir_.path() / "w.txt"), "first;sec");

  std::string keep = dir_.win("keep.txt");
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(keep.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_FALSE(MoveFileA(keep.c_str(), dir_.win("moved.txt").c_str()));
  EXPECT_FALSE(CopyFileA(keep.c_str(), dir_.win("copy.txt").c_str(), FALSE));
  EXPECT_FALSE(CreateDirectoryA(dir_.win("newdir").c_str(), nullptr));
  // CREATE_ALWAYS would empty keep.txt, so the refusal must come before the file is touched; its
  // content is compared below.
  EXPECT_EQ(open("keep.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(open("fresh.txt", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", dir_.win("p.ini").c_str()));
  EXPECT_EQ(read_file(dir_.path() / "keep.txt"), "kept");
  EXPECT_FALSE(fs::exists(dir_.path() / "moved.txt"));
  EXPECT_FALSE(fs::exists(dir_.path() / "copy.txt"));
  EXPECT_FALSE(fs::exists(dir_.path() / "fresh.txt"));
  EXPECT_FALSE(fs::exists(dir_.path() / "p.ini"));

  // Reading still works; the power comes back when the test says so.
  h = open("keep.txt", GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  test::clear_write_faults();
  EXPECT_TRUE(DeleteFileA(keep.c_str()));
}

// Two writes after a flush, then the power goes: each policy leaves its own
// subset of them, and the reordering one, over many seeds, every subset.
TEST_F(KernelFile, PowerCutPoliciesDecideWhichUnflushedWritesSurvive) {
  // One round on a fresh file: flush "AAAA", arm the cut, then write "BB" over bytes 0 and 1 and
  // "CC" over bytes 2 and 3. Arming comes after the flush, so the count is BB, CC, DD, and the
  // third is the cut. The two writes don't overlap, so the text left shows which of them survived.
  auto run = [&](test::PowerCutPolicy policy, uint32_t seed) {
    HANDLE h = open("c.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_TRUE(put(h, "AAAA"));
    EXPECT_TRUE(FlushFileBuffers(h));
    test::power_cut_at_write(3, 0, policy, seed);
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(put(h, "BB"));
    EXPECT_TRUE(put(h, "CC"));
    EXPECT_FALSE(put(h, "DD"));  // the cut: it keeps none of its bytes
    CloseHandle(h);
    test::clear_write_faults();
    return read_file(dir_.path() / "c.txt");
  };
  struct Case {
    test::PowerCutPolicy policy;
    const char* left;
  };
  const Case cases[] = {
      {test::PowerCutPolicy::kKeepAll, "BBCC"},
      {test::PowerCutPolicy::kDropAll, "AAAA"},
      {test::PowerCutPolicy::kKeepNewest, "AACC"},
  };
  // With neither write kept the flushed "AAAA" stays; with only the newest kept, "CC" lands on
  // bytes 2 and 3 and gives "AACC".
  for (const Case& c : cases) EXPECT_EQ(run(c.policy, 0), c.left) << static_cast<int>(c.policy);
  std::set<std::string> seen;
  for (uint32_t seed = 0; seed < 32; ++seed) seen.insert(run(test::PowerCutPolicy::kReorder, seed));
  // Two writes have four subsets: none, the first, the second and both. Comparing the whole set
  // also fails the test if a seed leaves anything else, such as half a write.
  EXPECT_EQ(seen, (std::set<std::string>{"AAAA", "BBAA", "AACC", "BBCC"}));

  // A flush is a barrier: what it covered survives every policy, and a
  // length set since is undone with the writes.
  write_file(dir_.path() / "c.txt", "BBCC");
  HANDLE h = open("c.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  // The count of 100 is never reached: arming early has the writes tracked from here on, and
  // cut_power_now below picks the moment.
  test::power_cut_at_write(100, 0, test::PowerCutPolicy::kDropAll);
  SetFilePointer(h, 0, nullptr, FILE_END);
  EXPECT_TRUE(put(h, "EE"));
  EXPECT_TRUE(FlushFileBuffers(h));
  SetFilePointer(h, 1, nullptr, FILE_BEGIN);
  // The pointer stands at 1, so this cuts six bytes down to "B". No flush follows, so the power
  // cut brings back the length that the flush above had secured.
  EXPECT_TRUE(SetEndOfFile(h));
  test::cut_power_now();
  CloseHandle(h);
  test::clear_write_faults();
  EXPECT_EQ(read_file(dir_.path() / "c.txt"), "BBCCEE");
}

// A planted flush failure strikes the n-th flush alone (writes are not
// counted), flushes nothing and leaves the armed power cut armed: the cut
// then loses what the failed flush left, unless a later flush succeeded.
TEST_F(KernelFile, AFailedFlushLeavesItsWritesToThePowerCut) {
  // Both rounds do the same writes and the same failed flush; only the second flushes once more
  // before the cut. The difference in the final bytes shows that a failed flush secures nothing
  // but a later good one still covers the same writes.
  for (bool flushed_again : {false, true}) {
    write_file(dir_.path() / "c.txt", "AAAA");
    HANDLE h = open("c.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    test::power_cut_at_write(100, 0, test::PowerCutPolicy::kDropAll);
    test::fail_nth_flush(2);
    EXPECT_TRUE(put(h, "BB"));
    EXPECT_TRUE(FlushFileBuffers(h));
    // Zero means the planted failure has not struck yet: this was the first flush and the second
    // is the one chosen.
    EXPECT_EQ(test::failed_flush_number(), 0);
    EXPECT_TRUE(put(h, "CC"));
    SetLastError(0);
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    // The failure is chosen by counting flushes alone but reported in the common count: BB is 1,
    // the first flush 2, CC 3 and the failed flush 4.
    EXPECT_EQ(test::failed_flush_number(), 4);  // the fourth write or flush
    EXPECT_FALSE(test::power_is_cut());
    if (flushed_again) {
      EXPECT_TRUE(FlushFileBuffers(h));
    }
    test::cut_power_now();
    CloseHandle(h);
    test::clear_write_faults();
    // "BB" was flushed before the failure and survives either way. "CC" is dropped by kDropAll,
    // giving "BBAA", unless the extra flush secured it, giving "BBCC".
    EXPECT_EQ(read_file(dir_.path() / "c.txt"), flushed_again ? "BBCC" : "BBAA");
  }
}

// A rename, a new file and a deletion are lost at a power cut unless their
// folder was flushed after them (under every policy but keep-all).
TEST_F(KernelFile, FolderChangesNeedTheirFolderFlushed) {
  // Eight rounds, four policies with and without the folder flush. They share one folder, so each
  // starts by putting old.txt and gone.txt back and removing made.txt; otherwise the outcome of
  // one round would pass for that of the next.
  for (bool flush_folder : {false, true}) {
    for (auto policy : {test::PowerCutPolicy::kKeepAll, test::PowerCutPolicy::kDropAll,
                        test::PowerCutPolicy::kKeepNewest, test::PowerCutPolicy::kReorder}) {
      SCOPED_TRACE(testing::Message() << "flush " << flush_folder << " policy " << static_cast<int>(policy));
      write_file(dir_.path() / "old.txt", "old");
      write_file(dir_.path() / "gone.txt", "gone");
      fs::remove(dir_.path() / "made.txt");
      test::power_cut_at_write(100, 0, policy);
      HANDLE h = open("new.txt", GENERIC_WRITE, CREATE_NEW);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      EXPECT_TRUE(put(h, "new"));
      // Secures the bytes of the file, so that what is left at stake is its name in the folder.
      EXPECT_TRUE(FlushFileBuffers(h));
      CloseHandle(h);
      h = open("made.txt", GENERIC_WRITE, CREATE_NEW);
      CloseHandle(h);
      // The write-through flag on the move is what flushes the folder here. The move is the last
      // of the changes and they are all in one folder, so that one flush also covers the making of
      // made.txt and the deletion of gone.txt.
      DWORD through = flush_folder ? MOVEFILE_WRITE_THROUGH : 0;
      EXPECT_TRUE(DeleteFileA(dir_.win("gone.txt").c_str()));
      EXPECT_TRUE(MoveFileExA(dir_.win("new.txt").c_str(), dir_.win("old.txt").c_str(),
                              MOVEFILE_REPLACE_EXISTING | through));
      test::cut_power_now();
      test::clear_write_faults();
      // Without the folder flush even kReorder is expected to lose these changes: its choosing
      // among unflushed writes does not extend to names.
      const bool kept = flush_folder || policy == test::PowerCutPolicy::kKeepAll;
      EXPECT_EQ(read_file(dir_.path() / "old.txt"), kept ? "new" : "old");
      // Renamed away, or never made: its folder did not keep its name.
      EXPECT_FALSE(fs::exists(dir_.path() / "new.txt"));
      EXPECT_EQ(fs::exists(dir_.path() / "made.txt"), kept);
      EXPECT_EQ(fs::exists(dir_.path() / "gone.txt"), !kept);
      // Nothing of the cache's own is left behind.
      for (const auto& e : fs::directory_iterator(dir_.path()))
        EXPECT_NE(e.path().filename().string().rfind(".q5cut", 0), 0u) << e.path();
      fs::remove(dir_.path() / "new.txt");
    }
  }
}

// What resolving a name learns of it on the way (there or not, a folder, a
// link, another letter case, a folder above it missing or a file) answers
// each open as a fresh look at the file would; and a move of a name not
// there tells a missing file from a missing folder.
TEST_F(KernelFile, OpensInAFolderFoundOnTheWayAnswerAsAFreshLook) {
  // One open and what must be true after it. The name goes to the call in Windows form, while the
  // file looked at afterwards may be another one: the link rows check old.txt, where the link
  // leads, and the folder rows check that old.txt was left alone.
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* file;     // the host file to look at after, below Sub
    const char* content;  // its bytes then, null: not there
  };
  const DWORD rw = GENERIC_READ | GENERIC_WRITE;
  const Case cases[] = {
      {"sub\\old.txt", rw, CREATE_NEW, false, ERROR_FILE_EXISTS, "old.txt", "123456"},
      {"sub\\old.txt", rw, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old.txt", "123456"},
      {"sub\\old.txt", rw, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, "old.txt", ""},
      {"sub\\OLD.TXT", GENERIC_READ, OPEN_EXISTING, true, ERROR_SUCCESS, "old.txt", "123456"},
      {"sub\\old.TXT", rw, CREATE_NEW, false, ERROR_FILE_EXISTS, "old.txt", "123456"},
      {"sub\\new.txt", rw, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "new.txt", nullptr},
      {"sub\\new.txt", rw, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "new.txt", nullptr},
      {"sub\\new.txt", rw, CREATE_NEW, true, ERROR_SUCCESS, "new.txt", ""},
      {"sub\\new.txt", rw, OPEN_ALWAYS, true, ERROR_SUCCESS, "new.txt", ""},
      {"sub\\ro.txt", GENERIC_WRITE, OPEN_EXISTING, false, ERROR_ACCESS_DENIED, "ro.txt", "ro"},
      {"sub\\ro.txt", GENERIC_WRITE, CREATE_ALWAYS, false, ERROR_ACCESS_DENIED, "ro.txt", "ro"},
      {"sub\\ro.txt", GENERIC_READ, OPEN_EXISTING, true, ERROR_SUCCESS, "ro.txt", "ro"},
      {"sub\\folder", GENERIC_READ, OPEN_EXISTING, false, ERROR_ACCESS_DENIED, "old.txt", "123456"},
      {"sub\\folder", rw, CREATE_NEW, false, ERROR_ACCESS_DENIED, "old.txt", "123456"},
      {"sub\\link.txt", rw, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, "old.txt", ""},
      {"sub\\link.txt", rw, CREATE_NEW, false, ERROR_FILE_EXISTS, "old.txt", "123456"},
      {"sub\\linked", rw, CREATE_NEW, false, ERROR_ACCESS_DENIED, "old.txt", "123456"},
      {"sub\\dangling", rw, CREATE_NEW, false, ERROR_FILE_EXISTS, "gone", nullptr},
      {"sub\\dangling", rw, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "gone", nullptr},
      {"sub\\gone\\x.txt", rw, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, "gone", nullptr},
      {"sub\\gone\\x.txt", rw, CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, "gone", nullptr},
      {"SUB\\new.txt", rw, CREATE_NEW, true, ERROR_SUCCESS, "new.txt", ""},
      {"SUB\\none.txt", rw, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "none.txt", nullptr},
      {"sub\\old.txt\\x.txt", rw, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, "old.txt", "123456"},
      {"sub\\old.txt\\x.txt", rw, CREATE_NEW, false, ERROR_PATH_NOT_FOUND, "old.txt", "123456"},
  };
  // With the folder in lower case on the disk, the rows with "sub" match it exactly and those with
  // "SUB" need the lookup that ignores case, so both ways are covered.
  const fs::path sub = dir_.path() / "sub";  // spelled as the names below spell it
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.disposition));
    // Builds the folder anew for each row, so the rows don't depend on their order. It also
    // replaces the folder under the same path each time, so answers learned about the earlier one
    // must not be used again.
    fs::remove_all(sub);
    fs::create_directory(sub);
    fs::create_directory(sub / "folder");
    write_file(sub / "old.txt", "123456");
    write_file(sub / "ro.txt", "ro");
    // Taking away the owner's write permission is how the host marks a file read-only, which the
    // ro.txt rows then see as ERROR_ACCESS_DENIED.
    fs::permissions(sub / "ro.txt", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_symlink(sub / "old.txt", sub / "link.txt");
    fs::create_directory_symlink(sub / "folder", sub / "linked");
    // The target is never made. CREATE_NEW finds the name taken by the link itself and reports
    // ERROR_FILE_EXISTS, while OPEN_EXISTING follows the link and finds no file.
    fs::create_symlink(sub / "gone", sub / "dangling");
    SetLastError(12345);
    HANDLE h =
        CreateFileA(dir_.win(c.name).c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.content) {
      EXPECT_EQ(read_file(sub / c.file), c.content);
    } else {
      EXPECT_FALSE(fs::exists(sub / c.file));
    }
    // Opening through a link acts on its target: CREATE_ALWAYS on link.txt empties old.txt and
    // must not put a new file in the link's place.
    EXPECT_TRUE(fs::is_symlink(sub / "link.txt"));
  }
  SetLastError(0);
  // From here on the steps use the folder the last row left behind. The destination's parent,
  // OLD.txt, matches old.txt, which is a file and not a folder, so the path counts as missing.
  EXPECT_FALSE(MoveFileExA(dir_.win("sub\\old.txt").c_str(), dir_.win("sub\\OLD.txt\\x").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(MoveFileExA(dir_.win("sub\\old.txt").c_str(), dir_.win("sub\\RO.TXT").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Takes the name old.txt away. In the loop below, sub\old.txt\none.txt therefore has a missing
  // parent, where the table above had a file for a parent; both give ERROR_PATH_NOT_FOUND.
  EXPECT_TRUE(MoveFileExA(dir_.win("sub\\old.txt").c_str(), dir_.win("sub\\Moved.txt").c_str(), 0));
  EXPECT_EQ(read_file(sub / "Moved.txt"), "123456");
  for (const auto& [from, error] : {std::pair<const char*, DWORD>{"sub\\none.txt", ERROR_FILE_NOT_FOUND},
                                    {"sub\\gone\\none.txt", ERROR_PATH_NOT_FOUND},
                                    {"sub\\old.txt\\none.txt", ERROR_PATH_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA(dir_.win(from).c_str(), dir_.win("sub\\to.txt").c_str(), 0)) << from;
    EXPECT_EQ(GetLastError(), error) << from;
  }
  // Attributes and deletes by the same names.
  struct Named {
    const char* name;
    DWORD attributes;  // INVALID_FILE_ATTRIBUTES: none, with `error`
    DWORD error;
    bool deleted;  // DeleteFileA's answer (`error` when refused)
  };
  const Named named[] = {
      {"sub\\moved.TXT", FILE_ATTRIBUTE_ARCHIVE, 0, true},
      {"sub\\ro.txt", FILE_ATTRIBUTE_READONLY, ERROR_ACCESS_DENIED, false},
      {"sub\\folder", FILE_ATTRIBUTE_DIRECTORY, ERROR_ACCESS_DENIED, false},
      {"sub\\linked", FILE_ATTRIBUTE_DIRECTORY, 0, true},
      {"sub\\none.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND, false},
      {"sub\\gone\\none.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND, false},
  };
  for (const Named& n : named) {
    SCOPED_TRACE(n.name);
    SetLastError(0);
    const DWORD a = GetFileAttributesA(dir_.win(n.name).c_str());
    if (n.attributes == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(a, INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(GetLastError(), n.error);
    } else {
      EXPECT_NE(a, INVALID_FILE_ATTRIBUTES);
      // Asks only for the listed bits, since a file may report more: a read-only file can carry
      // the archive bit as well.
      EXPECT_EQ(a & n.attributes, n.attributes) << a;
    }
    SetLastError(0);
    // Deleting works on the name itself. For a link to a folder it removes the link, although the
    // attributes just read were those of a folder; a real folder is refused.
    EXPECT_EQ(DeleteFileA(dir_.win(n.name).c_str()) != 0, n.deleted);
    if (!n.deleted) {
      EXPECT_EQ(GetLastError(), n.error);
    }
  }
  EXPECT_TRUE(fs::is_directory(sub / "folder")) << "a deleted link leaves its folder";
  fs::permissions(sub / "ro.txt", fs::perms::owner_write, fs::perm_options::add);
}

// Whether a name is free differs from whether a file can be reached by it: a link to nothing
// cannot be opened, yet it takes up its name, and a move without the replace flag must not write
// over it.
TEST_F(KernelFile, ANameIsInUseEvenByALinkWhoseTargetIsGone) {
  fs::create_symlink(dir_.path() / "gone", dir_.path() / "dangling");
  write_file(dir_.path() / "plain.txt", "x");
  EXPECT_TRUE(PathNameInUseA(dir_.win("dangling").c_str()));
  EXPECT_TRUE(PathNameInUseA(dir_.win("PLAIN.TXT").c_str()));
  EXPECT_FALSE(PathNameInUseA(dir_.win("free.txt").c_str()));
  // A move that must not replace leaves the link and the file alone.
  SetLastError(0);
  EXPECT_FALSE(MoveFileExA(dir_.win("plain.txt").c_str(), dir_.win("dangling").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "dangling"));
  EXPECT_EQ(read_file(dir_.path() / "plain.txt"), "x");
  // A file moved onto its own name, or onto another spelling of it, is
  // no other file being replaced.
  EXPECT_TRUE(MoveFileExA(dir_.win("plain.txt").c_str(), dir_.win("plain.txt").c_str(), 0));
  // Succeeds without MOVEFILE_REPLACE_EXISTING: the lookup that ignores case finds the destination
  // to be the source itself, so only the spelling changes.
  EXPECT_TRUE(MoveFileA(dir_.win("plain.txt").c_str(), dir_.win("Plain.txt").c_str()));
  EXPECT_EQ(read_file(dir_.path() / "Plain.txt"), "x");
}

// The destination of a move is matched against the disk as any name is:
// another letter case of a file or folder there, trailing dots, wildcards
// and the bare root.
TEST_F(KernelFile, AMovesDestinationIsSpelledAsAnyName) {
  // Each row moves a fresh src.txt towards a destination and then checks either the file made or,
  // when refused, that source and target kept their bytes. Replacing through SUB\Target.TXT must
  // keep the disk's spelling, target.txt, and the trailing dots and space of "new. ." are dropped.
  fs::create_directory(dir_.path() / "Sub");
  struct Case {
    const char* to;
    DWORD flags;
    bool moved;
    DWORD error;       // when not moved
    const char* made;  // the file holding the bytes, when moved
  } cases[] = {
      {"SUB\\Target.TXT", 0, false, ERROR_ALREADY_EXISTS, nullptr},
      {"SUB\\Target.TXT", MOVEFILE_REPLACE_EXISTING, true, 0, "Sub/target.txt"},
      {"sub\\new. .", 0, true, 0, "Sub/new"},
      {"sub\\n*w", 0, false, ERROR_INVALID_NAME, nullptr},
      {"", 0, false, ERROR_INVALID_NAME, nullptr},
      {"gone\\x.txt", 0, false, ERROR_PATH_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    write_file(dir_.path() / "Sub" / "target.txt", "old");
    write_file(dir_.path() / "src.txt", "moving");
    SetLastError(0);
    // "" is the root of the folder's drive.
    const std::string to = *c.to ? dir_.win(c.to) : dir_.win().substr(0, 3);
    const BOOL r = MoveFileExA(dir_.win("src.txt").c_str(), to.c_str(), c.flags);
    EXPECT_EQ(r != 0, c.moved);
    if (!c.moved) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(read_file(dir_.path() / "src.txt"), "moving");
      EXPECT_EQ(read_file(dir_.path() / "Sub" / "target.txt"), "old");
    } else {
      EXPECT_FALSE(fs::exists(dir_.path() / "src.txt"));
      EXPECT_EQ(read_file(dir_.path() / c.made), "moving");
    }
  }
  std::vector<std::string> in_sub;
  for (const auto& e : fs::directory_iterator(dir_.path() / "Sub")) in_sub.push_back(e.path().filename());
  // The host lists a folder in no set order, so the names are sorted before comparing. Exactly two
  // may be there: a third would mean that a destination was made under a second spelling.
  std::sort(in_sub.begin(), in_sub.end());
  EXPECT_EQ(in_sub, (std::vector<std::string>{"new", "target.txt"}));
}

// One chain of steps in which later ones use the files earlier ones left: a.txt becomes b.txt,
// then B.TXT, which is then copied to c.txt. Several calls deliberately spell a name otherwise
// than the disk does.
TEST_F(KernelFile, MoveCopyDeleteAndFolders) {
  write_file(dir_.path() / "a.txt", "AAA");
  write_file(dir_.path() / "b.txt", "BBB");
  std::string a = dir_.win("a.txt"), b = dir_.win("b.txt");

  SetLastError(0);
  EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(read_file(dir_.path() / "b.txt"), "AAA");
  EXPECT_FALSE(fs::exists(dir_.path() / "a.txt"));

  // A change of letter case only.
  EXPECT_TRUE(MoveFileA(b.c_str(), dir_.win("B.TXT").c_str()));
  EXPECT_TRUE(fs::exists(dir_.path() / "B.TXT"));
  EXPECT_FALSE(fs::exists(dir_.path() / "b.txt"));

  // Copies keep the bytes, the read-only mark and the time.
  ASSERT_TRUE(SetFileAttributesA(dir_.win("B.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  // The last argument refuses an existing destination. It is free this time; the same call further
  // down finds c.txt there and fails with ERROR_FILE_EXISTS.
  EXPECT_TRUE(CopyFileA(dir_.win("b.txt").c_str(), dir_.win("c.txt").c_str(), TRUE));
  EXPECT_EQ(read_file(dir_.path() / "c.txt"), "AAA");
  EXPECT_NE(GetFileAttributesA(dir_.win("c.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // Reads the last write time from a folder search, without opening the file, and joins its two
  // 32-bit halves into one number for comparing: a high half of 1 and a low half of 5 give
  // 4294967301.
  auto write_time = [](const std::string& name) {
    WIN32_FIND_DATAA fd{};
    HANDLE h = FindFirstFileA(name.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    return (static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) |
           fd.ftLastWriteTime.dwLowDateTime;
  };
  EXPECT_EQ(write_time(dir_.win("c.txt")), write_time(dir_.win("B.TXT")));
  SetLastError(0);
  EXPECT_FALSE(CopyFileA(dir_.win("b.txt").c_str(), dir_.win("c.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  SetLastError(0);
  EXPECT_FALSE(MoveFileA(dir_.win("missing").c_str(), dir_.win("x").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  std::string d = dir_.win("Folder");
  EXPECT_TRUE(CreateDirectoryA(d.c_str(), nullptr));
  SetLastError(0);
  // The new name differs from the existing folder only in letter case and therefore counts as
  // taken.
  EXPECT_FALSE(CreateDirectoryA(dir_.win("FOLDER").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  SetLastError(0);
  EXPECT_FALSE(CreateDirectoryA(dir_.win("no\\deeper").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  write_file(dir_.path() / "Folder" / "inner.txt", "");
  SetLastError(0);
  EXPECT_FALSE(RemoveDirectoryA(d.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(d.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The folder has to be emptied first, as RemoveDirectoryA refused it with a file inside.
  EXPECT_TRUE(DeleteFileA(dir_.win("folder\\INNER.TXT").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(dir_.win("folder").c_str()));
  EXPECT_FALSE(fs::exists(dir_.path() / "Folder"));
}

// Collects the names a pattern finds, in the order the search gives them; they are left unsorted
// because the tests check that order too. No match gives an empty list. The last error is read
// before FindClose, which might change it, to tell a search that ran to its end from one that
// broke off.
std::vector<std::string> find_all(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(h);
  return names;
}

// Results are expected in name order without regard to case: "Sub" comes between "noext" and
// "two.dots.txt", where plain byte order would put it ahead of "beta.txt".
TEST_F(KernelFile, FolderSearchPatterns) {
  for (const char* n : {"Alpha.TXT", "beta.txt", "gamma.doc", "noext", "two.dots.txt"})
    write_file(dir_.path() / n, "12345");
  fs::create_directory(dir_.path() / "Sub");
  using V = std::vector<std::string>;
  EXPECT_EQ(find_all(dir_.win("*.txt")), (V{"Alpha.TXT", "beta.txt", "two.dots.txt"}));
  EXPECT_EQ(find_all(dir_.win("*.*")),
            (V{".", "..", "Alpha.TXT", "beta.txt", "gamma.doc", "noext", "Sub", "two.dots.txt"}));
  // By the old rule "*.*" means every name, with or without a dot, so it finds "noext" and "Sub"
  // just as "*" does.
  EXPECT_EQ(find_all(dir_.win("*")), find_all(dir_.win("*.*")));
  EXPECT_EQ(find_all(dir_.win("?ETA.*")), (V{"beta.txt"}));
  EXPECT_EQ(find_all(dir_.win("noext.*")), (V{"noext"}));
  // A pattern that ends in a dot asks for names without an extension, so "two.dots.txt" is out and
  // the folder "Sub" is in.
  EXPECT_EQ(find_all(dir_.win("*.")), (V{"noext", "Sub"}));
  EXPECT_EQ(find_all(dir_.win("ALPHA.txt")), (V{"Alpha.TXT"}));  // the spelling on disk
  // The star may run across dots: "two.dots.txt" matches with "tw" before the o, ".dots" after it
  // and "txt" for the ending. "gamma.doc" has an o but not the ending.
  EXPECT_EQ(find_all(dir_.win("*o*.t?t")), (V{"two.dots.txt"}));

  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(dir_.win("gamma.doc").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(fd.cAlternateFileName[0], '\0');
  FindClose(h);
  h = FindFirstFileA(dir_.win("sub").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);

  SetLastError(0);
  // Nothing found in an existing folder is ERROR_FILE_NOT_FOUND; a missing folder, tried next, is
  // ERROR_PATH_NOT_FOUND. Callers can tell the two apart only by the last error.
  EXPECT_EQ(FindFirstFileA(dir_.win("*.xyz").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(FindFirstFileA(dir_.win("nodir\\*.*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(KernelFile, TempFileNames) {
  char buf[MAX_PATH];
  std::string folder = dir_.win();
  // Only the first three letters of the prefix are used and the number is written in hexadecimal:
  // "untit" and 0x1A give unt1A.TMP. The number given is also the return value.
  EXPECT_EQ(GetTempFileNameA(folder.c_str(), "untit", 0x1A, buf), 0x1Au);
  EXPECT_EQ(std::string(buf), folder + "\\unt1A.TMP");
  EXPECT_FALSE(fs::exists(dir_.path() / "unt1A.TMP"));  // a given number only forms the name

  // Number 0 asks the call to pick one and to make the file, which reserves the name. The folder
  // is given with a closing backslash here and without one above; both forms are accepted.
  UINT n = GetTempFileNameA((folder + "\\").c_str(), "px", 0, buf);
  ASSERT_NE(n, 0u);
  EXPECT_EQ(GetFileAttributesA(buf), FILE_ATTRIBUTE_ARCHIVE);  // a new number makes the file
  // The first file still exists, so the same prefix must get another number.
  UINT m = GetTempFileNameA(folder.c_str(), "px", 0, buf);
  EXPECT_NE(m, n);
  EXPECT_EQ(GetTempFileNameA(dir_.win("missing").c_str(), "px", 0, buf), 0u);
}

TEST_F(KernelFile, TheOwnerOnlyDescriptorMakesAPrivateFile) {
  SECURITY_ATTRIBUTES owner_only{sizeof(SECURITY_ATTRIBUTES), OwnerOnlySecurityDescriptor(), FALSE};
  SECURITY_ATTRIBUTES other{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // Reading and writing for the owner and nothing for anyone else. The private file must match
  // this exactly; the others need only contain it, because what group and others get depends on
  // the mask of the process running the test.
  const fs::perms mine = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* name;
    SECURITY_ATTRIBUTES* security;
    bool is_private;
  } cases[] = {
      {"private.tmp", &owner_only, true}, {"plain.tmp", &other, false}, {"none.tmp", nullptr, false}};
  for (const Case& c : cases) {
    HANDLE h = CreateFileA(dir_.win(c.name).c_str(), GENERIC_WRITE, 0, c.security, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, HANDLE());
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
    CloseHandle(h);
    const fs::perms p = fs::status(dir_.path() / c.name).permissions();
    // Other files take the process's file-creation mask as they are.
    if (c.is_private) {
      EXPECT_EQ(p, mine) << c.name;
    }
    EXPECT_TRUE((p & mine) == mine) << c.name;
  }
}

// The file is an ordinary visible one while the handle is open and is removed by CloseHandle, with
// no separate delete call.
TEST_F(KernelFile, DeleteOnClose) {
  HANDLE h = open("probe.tmp", GENERIC_WRITE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs::exists(dir_.path() / "probe.tmp"));
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(dir_.path() / "probe.tmp"));
}

// A bare name is looked for in the current folder and in the Windows folder, while a name with a
// folder is tried only there. The test sets both of these folders, which hold for the whole
// process, and therefore puts them back at the end.
TEST_F(KernelFile, OpenFileSearchesTheStandardFolders) {
  write_file(dir_.path() / "cwd" / "HERE.DAT", "x");
  write_file(dir_.path() / "win" / "WinOnly.Ini", "x");
  test::set_windows_folder((dir_.path() / "win").c_str());
  char saved[MAX_PATH];
  GetCurrentDirectoryA(sizeof saved, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.win("cwd").c_str()));

  OFSTRUCT of;
  // With OF_EXIST the answer is 1 for found, not a handle, so there is nothing to close. The path
  // filled in keeps the spelling asked for, here.dat, and not the disk's HERE.DAT.
  EXPECT_EQ(OpenFile("here.dat", &of, OF_EXIST), 1);
  EXPECT_EQ(std::string(of.szPathName), dir_.win("cwd\\here.dat"));
  EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(of.fFixedDisk, 1);
  EXPECT_EQ(OpenFile("WINONLY.INI", &of, OF_EXIST), 1);
  EXPECT_EQ(std::string(of.szPathName), dir_.win("win\\WINONLY.INI"));
  EXPECT_EQ(OpenFile("nowhere.dll", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenFile(dir_.win("cwd\\here.dat").c_str(), &of, OF_EXIST), 1);
  EXPECT_EQ(OpenFile(dir_.win("here.dat").c_str(), &of, OF_EXIST), HFILE_ERROR);  // a folder given: no search

  // Without OF_EXIST the result is a real file handle, which the caller closes with _lclose.
  HFILE f = OpenFile("here.dat", &of, OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  char c = 0;
  EXPECT_EQ(_lread(f, &c, 1), 1u);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(_lclose(f), 0);

  SetCurrentDirectoryA(saved);
  test::set_windows_folder(nullptr);
}

// Follows one pointer as in the newer calls. The last argument of _llseek is the origin: 0 for the
// start, 1 for the current position, 2 for the end. Failures come back as HFILE_ERROR, cast to
// unsigned where the call returns a byte count.
TEST_F(KernelFile, OlderFileCalls) {
  std::string name = dir_.win("l.bin");
  HFILE f = _lcreat(name.c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_GT(f, 0);
  EXPECT_EQ(_lwrite(f, "abcdefgh", 8), 8u);
  EXPECT_EQ(_llseek(f, 3, 0), 3);
  // Writing no bytes sets the end of the file at the pointer: eight bytes become the three of
  // "abc". A caller that passes a computed length of 0 therefore shortens the file instead of
  // doing nothing.
  EXPECT_EQ(_lwrite(f, "", 0), 0u);  // cuts the file here
  EXPECT_EQ(_llseek(f, 0, 2), 3);
  EXPECT_EQ(_llseek(f, -1, 1), 2);
  char buf[8] = {};
  // The pointer is at 2 of 3 bytes, so a read of 8 gets the single byte left and reports 1, which
  // is a success.
  EXPECT_EQ(_lread(f, buf, sizeof buf), 1u);
  EXPECT_EQ(buf[0], 'c');
  EXPECT_EQ(_llseek(f, -10, 1), HFILE_ERROR);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);
  EXPECT_EQ(_lread(f, buf, 1), static_cast<UINT>(HFILE_ERROR));

  f = _lopen(name.c_str(), OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "x", 1), static_cast<UINT>(HFILE_ERROR));
  _lclose(f);
  EXPECT_EQ(_lopen(dir_.win("none.bin").c_str(), OF_READ), HFILE_ERROR);
  EXPECT_EQ(read_file(dir_.path() / "l.bin"), "abc");
}

TEST_F(KernelFile, FileTimes) {
  // The third field is the day of the week, given as 0 although the date was a Tuesday. The
  // conversion ignores it, and the way back works it out as 2. The date itself exists only in a
  // leap year.
  SYSTEMTIME st{2000, 2, 0, 29, 12, 34, 56, 789};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2000);
  EXPECT_EQ(back.wMonth, 2);
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wDayOfWeek, 2);  // a Tuesday
  EXPECT_EQ(back.wHour, 12);
  EXPECT_EQ(back.wMinute, 34);
  EXPECT_EQ(back.wSecond, 56);
  EXPECT_EQ(back.wMilliseconds, 789);

  FILETIME zero{0, 0};
  ASSERT_TRUE(FileTimeToSystemTime(&zero, &back));
  EXPECT_EQ(back.wYear, 1601);
  EXPECT_EQ(back.wDayOfWeek, 1);  // 1 January 1601 was a Monday
  // 2001 has no 29 February, so the date is refused rather than carried over into March.
  SYSTEMTIME bad{2001, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));

  FILETIME local, utc;
  // Converted again because ft was handed as the output to the refused call above; the steps below
  // need it to hold the valid date.
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  EXPECT_EQ(CompareFileTime(&utc, &ft), 0);

  HANDLE h = open("t.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The two null arguments leave the creation and access times alone; only the last write time is
  // set and read back, down to the milliseconds.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  FILETIME got;
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
  EXPECT_EQ(CompareFileTime(&got, &ft), 0);
  CloseHandle(h);

  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
  FILETIME nowft;
  GetSystemTimeAsFileTime(&nowft);
  // The answer is 1 when the first time is the later one, 0 when equal; the current time lies
  // after the date of 2000 in ft.
  EXPECT_EQ(CompareFileTime(&nowft, &ft), 1);
}

// The figures depend on the host's disk, so mostly relations are checked: what is free cannot
// exceed the total. In the older call both counts are in clusters and can be compared directly.
TEST_F(KernelFile, VolumeQueries) {
  ULARGE_INTEGER free_to_caller, total, total_free;
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir_.win().c_str(), &free_to_caller, &total, &total_free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(free_to_caller.QuadPart, total.QuadPart);
  DWORD spc, bps, fc, tc;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &fc, &tc));
  EXPECT_EQ(bps, 512u);
  EXPECT_GE(tc, fc);
  DWORD maxlen = 0, flags = 0;
  char fsname[16];
  ASSERT_TRUE(GetVolumeInformationA("C:\\", nullptr, 0, nullptr, &maxlen, &flags, fsname, sizeof fsname));
  EXPECT_GE(maxlen, 255u);
  // Name lookups here ignore letter case, so the volume must not claim a case-sensitive search
  // even if the host's file system has one.
  EXPECT_EQ(flags & FILE_CASE_SENSITIVE_SEARCH, 0u);
}

}  // namespace
