// Windows path texts resolved on the host: case, code page, drives, UNC
// names, the current folder and the Windows folder.
#include <gtest/gtest.h>

#include <cstring>

#include "test_kernel_util.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

using namespace win;
using kernel_test::read_file;
using kernel_test::TempDir;
using kernel_test::write_file;
namespace fs = std::filesystem;

namespace {

// The loop also covers the bytes to which code page 1252 assigns no character; they too have to
// survive both conversions, or a file name holding one could not be found again.
TEST(KernelCodePage, EveryByteRoundTripsThroughUtf8) {
  for (int c = 1; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    std::string back;
    ASSERT_TRUE(utf8_to_cp1252_exact(cp1252_to_utf8(one), &back)) << c;
    EXPECT_EQ(back, one) << c;
  }
  EXPECT_EQ(cp1252_to_utf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(cp1252_to_utf8("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(utf8_to_cp1252("\xC5\x92uvre"), "\x8Cuvre");  // OE ligature
  std::string out;
  // The exact form returns false but still fills the output. A valid character outside the code
  // page becomes one "?", whatever its length in UTF-8, while the malformed sequences below give
  // one "?" for each byte.
  EXPECT_FALSE(utf8_to_cp1252_exact("a\xE4\xB8\xAD", &out));  // a CJK character
  EXPECT_EQ(out, "a?");
  EXPECT_EQ(utf8_to_cp1252("\xC3"), "?");            // cut short
  EXPECT_EQ(utf8_to_cp1252("\xC0\xAF"), "??");       // overlong
  EXPECT_EQ(utf8_to_cp1252("\xED\xA0\x80"), "???");  // a surrogate
}

TEST(KernelCodePage, LetterCase) {
  EXPECT_TRUE(equal_nocase("\xE9t\xE9.TXT", "\xC9T\xC9.txt"));
  // These pairs need a table: 0x9A and 0x8A differ by 0x10, and 0xFF and 0x9F by 0x60, not by the
  // 0x20 that separates most accented letters.
  EXPECT_TRUE(equal_nocase("\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"));
  // The two signs differ by 0x20 just as 0xE9 and 0xC9 do, so a rule that folds the whole range by
  // that offset would wrongly make them equal.
  EXPECT_FALSE(equal_nocase("\xF7", "\xD7"));  // division and multiplication signs are not letters
  EXPECT_FALSE(equal_nocase("abc", "abcd"));
  EXPECT_LT(compare_nocase("apple", "BANANA"), 0);
}

// The current folder, the drive map and the Windows folder belong to the process, not to a test.
// The fixture saves the first and resets all three, so that no test depends on what another one
// left.
class KernelPath : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof buf, buf), 0u);
    saved_cwd_ = buf;
  }
  void TearDown() override {
    // This runs before dir_ is destroyed, so the process is no longer inside the temporary folder
    // when that object goes away.
    SetCurrentDirectoryA(saved_cwd_.c_str());
    test::reset_drives();
    test::set_windows_folder(nullptr);
  }
  TempDir dir_;
  std::string saved_cwd_;
};

// Each part of the path is matched against the disk in turn, and from the first part that is
// missing the given spelling is kept. "." and ".." are resolved in the text: the folder x in
// "x/.." does not exist, and the path still resolves.
TEST_F(KernelPath, NamesMatchWithoutRegardToCase) {
  write_file(dir_.path() / "Data" / "SubDir" / "File.TXT", "hello");
  EXPECT_EQ(host_path(dir_.win("DATA\\subdir\\file.txt").c_str()),
            (dir_.path() / "Data/SubDir/File.TXT").string());
  // A name that is not there yet keeps its spelling, under the matched folders.
  EXPECT_EQ(host_path(dir_.win("data\\SUBDIR\\New File.txt").c_str()),
            (dir_.path() / "Data/SubDir/New File.txt").string());
  EXPECT_EQ(host_path(dir_.win("data\\Missing\\Deeper").c_str()),
            (dir_.path() / "Data/Missing/Deeper").string());

  // Forward slashes, "." and "..", and a trailing dot are the same path.
  EXPECT_EQ(host_path((dir_.win() + "/data/./x/../subdir/file.txt.").c_str()),
            (dir_.path() / "Data/SubDir/File.TXT").string());

  // Opening a file goes through the same matching, so a mixed-case name reads the file written
  // above.
  HANDLE h = CreateFileA(dir_.win("dAtA\\sUbDiR\\fIlE.tXt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "hello");
  CloseHandle(h);
}

TEST_F(KernelPath, ExactSpellingWinsOverOtherCases) {
  write_file(dir_.path() / "a.txt", "lower");
  // The two names can exist side by side only where the host's file system tells case apart.
  // "A.txt" below equals neither, and "A.TXT" is chosen because "A" (0x41) sorts before "a"
  // (0x61).
  write_file(dir_.path() / "A.TXT", "upper");
  EXPECT_EQ(host_path(dir_.win("a.txt").c_str()), (dir_.path() / "a.txt").string());
  EXPECT_EQ(host_path(dir_.win("A.TXT").c_str()), (dir_.path() / "A.TXT").string());
  // No exact match: the first spelling in byte order.
  EXPECT_EQ(host_path(dir_.win("A.txt").c_str()), (dir_.path() / "A.TXT").string());
}

TEST_F(KernelPath, CodePageNamesAreUtf8OnDisk) {
  std::string name = "\xE9t\xE9.txt";  // "ete" with acute accents, in code page 1252
  HANDLE h = CreateFileA(dir_.win(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // The byte 0xE9 in the Windows name has to reach the disk as the UTF-8 form of U+00E9, so that
  // other host programs show the name correctly.
  EXPECT_TRUE(fs::exists(dir_.path() / fs::path(u8"\u00e9t\u00e9.txt")));

  // Found again in capitals, and listed in code page 1252.
  EXPECT_NE(GetFileAttributesA(dir_.win("\xC9T\xC9.TXT").c_str()), INVALID_FILE_ATTRIBUTES);
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA(dir_.win("*.txt").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fd.cFileName, name.c_str());
  FindClose(f);

  // Host names that a Windows name cannot spell are not listed.
  write_file(dir_.path() / fs::path(u8"\u4e2d.txt"), "x");
  // A colon and a backslash are ordinary characters in a host file name, but in a Windows path
  // they mark a drive and a separator. The listing below still holds only the first file.
  write_file(dir_.path() / "a:b.txt", "x");
  write_file(dir_.path() / "back\\slash.txt", "x");
  f = FindFirstFileA(dir_.win("*.txt").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextFileA(f, &fd));
  FindClose(f);
}

TEST_F(KernelPath, DriveLettersMapToFolders) {
  // The letter may be given in either case; the paths below use both "Q:" and "q:".
  test::map_drive('q', dir_.path().c_str());
  write_file(dir_.path() / "Docs" / "a.txt", "A");
  EXPECT_EQ(host_path("Q:\\docs\\A.TXT"), (dir_.path() / "Docs/a.txt").string());
  EXPECT_EQ(host_path("q:\\"), dir_.path().string());
  EXPECT_EQ(host_path("Q:\\..\\..\\docs"), (dir_.path() / "Docs").string());  // no climbing above the root

  // The reverse takes the drive with the longest folder.
  std::string w;
  // Drive C: stands for the host's root and so contains this file too, but the folder of Q: is
  // longer and wins. Only "/" itself, which Q: does not cover, comes back as "C:\".
  ASSERT_TRUE(windows_path((dir_.path() / "Docs/a.txt").string(), &w));
  EXPECT_EQ(w, "Q:\\Docs\\a.txt");
  ASSERT_TRUE(windows_path(dir_.path().string(), &w));
  EXPECT_EQ(w, "Q:\\");
  ASSERT_TRUE(windows_path("/", &w));
  EXPECT_EQ(w, "C:\\");
  EXPECT_EQ(GetDriveTypeA("Q:\\"), DRIVE_FIXED);

  // An unmapped letter has no root.
  test::map_drive('R', nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateFileA("R:\\x.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetDriveTypeA("R:\\"), DRIVE_NO_ROOT_DIR);

  test::set_drive_type('Q', DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("Q:"), DRIVE_REMOVABLE);
}

TEST_F(KernelPath, UncNamesNeedARoot) {
  test::set_unc_root(nullptr);
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA("\\\\server\\share\\f.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);

  // Under the root the first folder is the server and the second the share, so
  // "\\Server\Share\f.txt" is Server/Share/f.txt there. Both are matched without regard to case,
  // and windows_path turns the host path back into the UNC name.
  test::set_unc_root(dir_.path().c_str());
  write_file(dir_.path() / "Server" / "Share" / "f.txt", "unc");
  EXPECT_EQ(host_path("\\\\SERVER\\share\\F.TXT"), (dir_.path() / "Server/Share/f.txt").string());
  std::string w;
  ASSERT_TRUE(windows_path((dir_.path() / "Server/Share/f.txt").string(), &w));
  EXPECT_EQ(w, "\\\\Server\\Share\\f.txt");
  EXPECT_EQ(GetDriveTypeA("\\\\server\\share\\"), DRIVE_REMOTE);
  SetLastError(0);
  // A missing share is an error, and host_path reports it with an empty text. That differs from a
  // missing file or folder on a drive, which keeps its spelling.
  EXPECT_EQ(host_path("\\\\server\\nosuch\\f.txt"), "");
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
}

// Server and share names that are dots, or hold characters a name may not,
// never lead out of the network root.
TEST_F(KernelPath, UncServerAndShareStayInsideTheRoot) {
  // This file lies one level above the network root. A name that climbed out would find it and the
  // check would fail, so the refusal cannot be put down to a missing file.
  write_file(dir_.path() / "outside.txt", "secret");
  write_file(dir_.path() / "net" / "Server" / "Share" / "f.txt", "unc");
  test::set_unc_root((dir_.path() / "net").c_str());
  // The names cover dots as server or share, dots mixed with spaces, characters not allowed in
  // names, and a missing share. The third one would climb out and come back to a file that exists,
  // and is refused all the same.
  const char* refused[] = {
      "\\\\..\\.\\outside.txt",
      "\\\\.\\..\\outside.txt",
      "\\\\..\\net\\Server\\Share\\f.txt",
      "\\\\server\\..\\..\\outside.txt",
      "\\\\. \\. .\\outside.txt",
      "\\\\...\\share\\f.txt",
      "\\\\ser:ver\\share\\f.txt",
      "\\\\server\\sh|are\\f.txt",
      "\\\\server\\sh*re\\f.txt",
      "\\\\server\\",
      "\\\\server\\\\f.txt",
  };
  for (const char* path : refused) {
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << path;
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH) << path;
    EXPECT_EQ(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << path;
  }
  // Dots further down stay inside the share.
  EXPECT_EQ(host_path("\\\\server\\share\\..\\..\\f.txt"), (dir_.path() / "net/Server/Share/f.txt").string());
  // A proper name still works with the same root, so the refusals above come from the names and
  // not from the setup.
  EXPECT_NE(GetFileAttributesA("\\\\server\\share\\f.txt"), INVALID_FILE_ATTRIBUTES);
  test::set_unc_root(nullptr);
}

TEST_F(KernelPath, CurrentFolderAndFullPaths) {
  write_file(dir_.path() / "Sub" / "f.txt", "x");
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.win("SUB").c_str()));
  char buf[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof buf, buf), 0u);
  EXPECT_EQ(std::string(buf), dir_.win("Sub"));  // the spelling on disk

  EXPECT_EQ(host_path("F.TXT"), (dir_.path() / "Sub/f.txt").string());
  EXPECT_EQ(host_path("..\\sub\\f.txt"), (dir_.path() / "Sub/f.txt").string());
  // A lone backslash is the root of the current drive, which here is the host's root.
  EXPECT_EQ(host_path("\\"), "/");
  // Takes the letter and colon only. "X:f.txt" without a backslash is relative to the current
  // folder of that drive, not to its root.
  std::string drive = dir_.win().substr(0, 2);
  EXPECT_EQ(host_path((drive + "f.txt").c_str()), (dir_.path() / "Sub/f.txt").string());  // drive-relative

  char* part = nullptr;
  // This works on the text alone: "b\.." cancels out and leaves "a\c.txt" under the current
  // folder, though neither a nor b exists. The last argument receives a pointer into buf, at the
  // final name.
  DWORD n = GetFullPathNameA("a\\.\\b\\..\\c.txt", sizeof buf, buf, &part);
  std::string want = dir_.win("Sub\\a\\c.txt");
  EXPECT_EQ(n, want.size());
  EXPECT_EQ(std::string(buf), want);
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "c.txt");
  // Too small a buffer: the size needed, with the NUL.
  EXPECT_EQ(GetFullPathNameA("a\\.\\b\\..\\c.txt", 4, buf, nullptr), want.size() + 1);

  SetLastError(0);
  // The path exists but is a file, so the error is ERROR_DIRECTORY and not one for a missing path.
  EXPECT_FALSE(SetCurrentDirectoryA(dir_.win("Sub\\f.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(SetCurrentDirectoryA(dir_.win("nothing").c_str()));
}

TEST_F(KernelPath, RefusedNames) {
  // Each name is the last part of a path in an existing folder, and CREATE_ALWAYS would create the
  // file if it could, so only the name can cause the failure. In "a:b" the colon is refused
  // because it is not the one after the drive letter.
  for (const char* bad : {"a<b.txt", "a>b", "a|b", "a\"b", "a*b", "a?b", "a:b", "tab\there"}) {
    SetLastError(0);
    EXPECT_EQ(CreateFileA(dir_.win(bad).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << bad;
  }
  SetLastError(0);
  // An empty name counts as a path that is not found, not as an invalid name.
  EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(KernelPath, WindowsAndSystemFoldersAreMadeOnFirstWrite) {
  // Neither conf nor q5w exists yet, so writing the log file below has to make three levels: conf,
  // q5w and system.
  fs::path winfolder = dir_.path() / "conf" / "q5w";
  test::set_windows_folder(winfolder.c_str());
  char buf[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(buf, sizeof buf), 0u);
  std::string win = buf;
  EXPECT_EQ(win, dir_.win("conf\\q5w"));
  ASSERT_GT(GetSystemDirectoryA(buf, sizeof buf), 0u);
  EXPECT_EQ(std::string(buf), win + "\\system");
  EXPECT_FALSE(fs::exists(winfolder));  // asking does not make it

  HANDLE h =
      CreateFileA((win + "\\system\\LOG.TXT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(winfolder / "system" / "LOG.TXT"));

  // Other folders are not made by creating a file in them.
  SetLastError(0);
  EXPECT_EQ(
      CreateFileA(dir_.win("none\\x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Null brings back the default folder, whose name also ends in "\q5w".
  test::set_windows_folder(nullptr);
  ASSERT_GT(GetWindowsDirectoryA(buf, sizeof buf), 0u);
  // The size test comes first because size() - 4 is unsigned and would wrap for a shorter text.
  EXPECT_TRUE(std::string(buf).size() > 4 && std::string(buf).substr(std::string(buf).size() - 4) == "\\q5w");
  // Too small a buffer: the size needed.
  EXPECT_EQ(GetWindowsDirectoryA(buf, 3), std::strlen(buf) + 1);
}

TEST_F(KernelPath, TempPathEndsWithSeparator) {
  char buf[MAX_PATH];
  DWORD n = GetTempPathA(sizeof buf, buf);
  ASSERT_GT(n, 0u);
  // The result is the length without the NUL, so n - 1 is the last character. Callers can append a
  // file name directly.
  EXPECT_EQ(buf[n - 1], '\\');
  EXPECT_NE(GetFileAttributesA(buf) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace

namespace {

// The real path resolves links and "..", whatever case the name is given
// in; a missing file has none.
TEST_F(KernelPath, RealPathsResolveLinks) {
  fs::create_directories(dir_.path() / "real" / "inner");
  write_file(dir_.path() / "real" / "inner" / "Lib.u32", "x");
  fs::create_directory_symlink(dir_.path() / "real", dir_.path() / "alias");
  fs::create_symlink(dir_.path() / "real" / "inner" / "Lib.u32", dir_.path() / "link.u32");
  // Mapping the folder to Q: keeps the expected texts short and the same on any machine, wherever
  // the temporary folder is.
  test::map_drive('Q', dir_.path().c_str());
  char out[MAX_PATH];
  // ALIAS is matched to the link alias, which leads to real, and "inner\.." cancels out.
  // "Q:\real\inner\Lib.u32" has 21 characters, so the call with a buffer of 5 reports 22, with the
  // NUL.
  EXPECT_EQ(GetRealPathNameA("Q:\\ALIAS\\inner\\..\\inner\\lib.U32", out, sizeof out), 21u);
  EXPECT_STREQ(out, "Q:\\real\\inner\\Lib.u32");
  EXPECT_EQ(GetRealPathNameA("Q:\\link.u32", out, sizeof out), 21u);
  EXPECT_STREQ(out, "Q:\\real\\inner\\Lib.u32");
  EXPECT_EQ(GetRealPathNameA("Q:\\link.u32", out, 5), 22u);  // the size needed
  // Links can be followed only on disk, so the file has to exist, unlike for GetFullPathNameA,
  // which accepts names that are not there.
  EXPECT_EQ(GetRealPathNameA("Q:\\real\\missing.u32", out, sizeof out), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  test::map_drive('Q', nullptr);
}

}  // namespace
