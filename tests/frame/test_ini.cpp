// The settings file on real INI files in a temporary Windows folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "frame/fsp.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file, read
// as "". ReadFile reports the end of the file as success with zero bytes, so the loop stops on got
// rather than on a failed call alone.
std::string read_file(const std::string& path) {
  win::HANDLE h = win::CreateFileA(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                   win::OPEN_EXISTING, 0, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[512];
  win::DWORD got = 0;
  while (win::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  win::CloseHandle(h);
  return out;
}

// Replaces the whole file; the folder must exist already, since CreateFileA makes no folders. The
// function returns void because ASSERT_NE needs that, and a failed assertion leaves this helper
// only: the calling test goes on.
void write_file(const std::string& path, const std::string& bytes) {
  win::HANDLE h = win::CreateFileA(path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr,
                                   win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE) << path;
  win::DWORD put = 0;
  win::WriteFile(h, bytes.data(), static_cast<win::DWORD>(bytes.size()), &put, nullptr);
  win::CloseHandle(h);
}

// True for a folder as well as for a file, as both have attributes.
bool exists(const std::string& path) {
  return win::GetFileAttributesA(path.c_str()) != win::INVALID_FILE_ATTRIBUTES;
}

// Gives each test a Windows folder and a program folder under one temporary folder of its own. The
// folder settings and the hooks belong to the whole process, so TearDown puts them back for the
// next test.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_init_text("E");
    // The seed, the test's name and the suffix together keep parallel runs apart. remove_all then
    // clears what an earlier run under the same name may have left behind.
    host_ = fs::temp_directory_path() /
            ("q5w-ini-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + test_folder_suffix());
    fs::remove_all(host_);
    fs::create_directories(host_);
    // The Windows folder itself does not exist until the first write.
    win::test::set_windows_folder((host_ / "windows").string().c_str());
    ini_hooks() = IniHooks{};
    // "Beside the program" is a folder of this test's own: tests run in
    // parallel and must not see each other's settings files.
    fs::create_directories(host_ / "program");
    win::test::set_program_path((host_ / "program" / "q5w32").string().c_str());
    // The folders are asked from the code under test, in the Windows form it uses itself. The last
    // argument 1 asks for a trailing backslash, which lets the tests append a file name directly,
    // as in program_ + "Q5W.INI".
    char folder[262];
    ini_windows_folder(folder, sizeof folder);
    windows_ = folder;
    ut_program_folder(folder, sizeof folder, 1);
    program_ = folder;
    // A settings file beside the program takes precedence over the one in the Windows folder, so a
    // leftover here would redirect the reads and writes of the tests.
    win::DeleteFileA((program_ + "Q5W.INI").c_str());
    win::DeleteFileA((program_ + "Q5WIZARD.INI").c_str());
  }
  void TearDown() override {
    // The settings are closed while their folders still exist and are still the ones in force; the
    // overrides and the files go afterwards.
    ini_close();
    win::DeleteFileA((program_ + "Q5W.INI").c_str());
    ini_hooks() = IniHooks{};
    win::test::set_windows_folder(nullptr);
    win::test::set_program_path(nullptr);
    fs::remove_all(host_);
  }
  // Reads through a 256-byte buffer, so a longer value comes back as its first 255 characters. The
  // default "<def>" marks a key that is absent, which an empty result could not do, because a key
  // may be present with an empty value. The returned length must match the text also when it was
  // cut or is the default.
  std::string read(const char* section, const char* key, const char* def = "<def>") {
    char buf[256];
    int n = ini_read_string(buf, sizeof buf, section, key, def);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
  }
  fs::path host_;
  std::string windows_;  // Windows path texts, ending in a backslash
  std::string program_;
};

TEST_F(IniTest, WithoutAFileReadsGiveDefaultsAndTheFirstWriteCreatesIt) {
  ASSERT_EQ(ini_open(), 1);
  char path[262];
  // 0 says that there is no settings file yet; opening succeeded all the same.
  EXPECT_EQ(ini_settings_path(path, sizeof path), 0);
  EXPECT_EQ(read("DUI", "KeypadShortcuts", "YES"), "YES");
  // The default passes through 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(ini_read_int("DUI", "Count", 70000), 4464);  // a 16-bit default
  char small[3];
  // Three bytes hold two characters and the closing zero; the result counts the characters copied,
  // not the length of the full text.
  EXPECT_EQ(ini_read_string(small, sizeof small, "DUI", "X", "abcdef"), 2);
  EXPECT_STREQ(small, "ab");

  // This write has to make the folder as well as the file. With no file in either place, the
  // Windows folder is the one chosen.
  EXPECT_EQ(ini_write_string("DUI", "KeypadShortcuts", "YES"), 1);
  EXPECT_TRUE(exists(windows_ + "Q5W.INI"));
  EXPECT_FALSE(exists(program_ + "Q5W.INI"));
  EXPECT_EQ(read("DUI", "KeypadShortcuts"), "YES");
  EXPECT_EQ(read("dui", "keypadshortcuts"), "YES");  // names without regard to case
  ini_settings_path(path, sizeof path);
  EXPECT_EQ(std::string(path), windows_ + "Q5W.INI");
}

TEST_F(IniTest, WriteThenReadTextsAndIntegers) {
  ini_open();
  ASSERT_EQ(ini_write_string("Options", "QuickTime", "no"), 1);
  // Reading an integer takes the leading digits and stops at the first other character, so this
  // gives 42.
  ASSERT_EQ(ini_write_string("Options", "Count", "42 apples"), 1);
  ASSERT_EQ(ini_write_string("Options", "Word", "apples"), 1);
  EXPECT_EQ(read("Options", "QuickTime"), "no");
  EXPECT_EQ(ini_read_int("Options", "Count", 7), 42);
  // The key is present, so the default 7 does not apply; text without leading digits counts as 0.
  // The default stands in for a missing key, as the next line shows.
  EXPECT_EQ(ini_read_int("Options", "Word", 7), 0);  // not a number
  EXPECT_EQ(ini_read_int("Options", "Missing", 7), 7);

  // Names and texts from the string table: section "DUI" (7968) and key
  // "KeypadShortcuts" (7972); -1 is written as its low 16 bits.
  ASSERT_EQ(ini_write_int_res(7968, 0, 4, -1), 1);
  EXPECT_EQ(read("DUI", "KeypadShortcuts"), "65535");
  // The written -1 comes back as 65535: the sign is lost on the way through the file.
  EXPECT_EQ(ini_read_int_res(7968, 0, 4, 1), 65535);
  // The small numbers are offsets from the section's number: 7968 + 4 = 7972 is the key and 7968 +
  // 2 = 7970 the text.
  ASSERT_EQ(ini_write_string_res2(7968, 0, 4, 2), 1);  // text 7970 "NO"
  char buf[32];
  ini_read_string_res(buf, sizeof buf, 7968, 0, 4, "x");
  EXPECT_STREQ(buf, "NO");
  ini_read_string_res2(buf, sizeof buf, 7968, 0, 3, 1);  // missing key 7971: default text 7969 "YES"
  EXPECT_STREQ(buf, "YES");
}

TEST_F(IniTest, DeletingKeysAndSections) {
  ini_open();
  ini_write_string("A", "one", "1");
  ini_write_string("A", "two", "2");
  ini_write_string("B", "three", "3");
  // A null value removes the key, and a null key further down removes the whole section. Neither
  // is the same as writing an empty text, which keeps the key.
  EXPECT_EQ(ini_write_string("A", "one", nullptr), 1);
  EXPECT_EQ(read("A", "one"), "<def>");
  EXPECT_EQ(read("A", "two"), "2");
  EXPECT_EQ(ini_write_string("A", nullptr, nullptr), 1);
  EXPECT_EQ(read("A", "two"), "<def>");
  EXPECT_EQ(read("B", "three"), "3");
}

// A section written whole replaces its keys and leaves the other sections;
// the first such write also makes the file.
TEST_F(IniTest, AWholeSectionReplacesItsKeysOnly) {
  ini_open();
  // A section is a run of "key=value" texts, each ended by a zero, with an empty text after the
  // last. The zero that the compiler adds to the literal supplies that final empty text.
  const char first[] = "File1=R:\\a.q5p\0File2=\0";
  ASSERT_EQ(ini_write_section("Recent", first), 1);
  EXPECT_EQ(read("Recent", "File1"), "R:\\a.q5p");
  // "File2=" is a key with an empty value, so the default is not used.
  EXPECT_EQ(read("Recent", "File2"), "");
  ini_write_string("Other", "kept", "yes");
  // Added between the two whole-section writes and absent from the second, so it has to be gone
  // afterwards.
  ini_write_string("Recent", "Stale", "x");
  const char second[] = "File1=R:\\b.q5p\0File2=R:\\a.q5p\0";
  ASSERT_EQ(ini_write_section("Recent", second), 1);
  EXPECT_EQ(read("Recent", "File1"), "R:\\b.q5p");
  EXPECT_EQ(read("Recent", "File2"), "R:\\a.q5p");
  EXPECT_EQ(read("Recent", "Stale"), "<def>");
  EXPECT_EQ(read("Other", "kept"), "yes");
}

TEST_F(IniTest, MalformedLinesAreReadPastAndKept) {
  fs::create_directories(host_ / "windows");
  write_file(windows_ + "Q5W.INI",
             "junk before any section\r\n[Options]\r\nnoequals\r\n[broken\r\n;comment=1\r\n"
             "QuickTime =  no  \r\n\r\n[Debug]\nShowErrors=Yes\n");
  ini_open();
  // "[broken" has no closing bracket and therefore opens no section: QuickTime after it still
  // belongs to Options. The blanks around the equals sign and after the value are not part of the
  // value.
  EXPECT_EQ(read("Options", "QuickTime"), "no");
  EXPECT_EQ(read("Debug", "ShowErrors"), "Yes");
  EXPECT_EQ(read("Options", ";comment"), "<def>");
  // Changing one key writes the file again, which is when lines that are neither key nor section
  // could get lost.
  ASSERT_EQ(ini_write_string("Options", "QuickTime", "yes"), 1);
  std::string text = read_file(windows_ + "Q5W.INI");
  EXPECT_NE(text.find("junk before any section"), std::string::npos);
  EXPECT_NE(text.find("noequals"), std::string::npos);
  EXPECT_NE(text.find("[broken"), std::string::npos);
  EXPECT_EQ(read("Options", "QuickTime"), "yes");
}

TEST_F(IniTest, LongNamesAndValues) {
  ini_open();
  std::string key(250, 'k');
  std::string value(300, 'v');
  ASSERT_EQ(ini_write_string("Long", key.c_str(), value.c_str()), 1);
  EXPECT_EQ(read("Long", key.c_str()), std::string(255, 'v'));  // cut to the buffer
  char buf[10];
  // Ten bytes leave room for nine characters and the closing zero.
  EXPECT_EQ(ini_read_string(buf, sizeof buf, "Long", key.c_str(), ""), 9);
}

TEST_F(IniTest, TheFileBesideTheProgramWins) {
  fs::create_directories(host_ / "windows");
  write_file(windows_ + "Q5W.INI", "[Options]\r\nWhere=windows\r\n");
  write_file(program_ + "Q5W.INI", "[Options]\r\nWhere=program\r\n");
  ini_open();
  EXPECT_EQ(read("Options", "Where"), "program");
  // Writes follow the file that the reads use; they do not fall back to the Windows folder.
  ini_write_string("Options", "Written", "1");
  EXPECT_NE(read_file(program_ + "Q5W.INI").find("Written=1"), std::string::npos);
  EXPECT_EQ(read_file(windows_ + "Q5W.INI").find("Written"), std::string::npos);
  char located[262];
  ini_locate_text(located, sizeof located);
  EXPECT_EQ(std::string(located), program_ + "Q5W.INI");
}

TEST_F(IniTest, WizardModeUsesItsOwnFile) {
  fs::create_directories(host_ / "windows");
  write_file(windows_ + "Q5W.INI", "[Options]\r\nWhere=normal\r\n");
  // The normal file is compared as a whole, so a change anywhere in it during the wizard's write
  // would show.
  std::string before = read_file(windows_ + "Q5W.INI");
  // The authoring shell answers whether this copy is the wizard.
  ini_hooks().wizard_mode = [] { return 1; };
  ini_open();
  // The normal file does hold this key, so the default proves that it was not read.
  EXPECT_EQ(read("Options", "Where"), "<def>");
  ASSERT_EQ(ini_write_string("Options", "Where", "wizard"), 1);
  EXPECT_TRUE(exists(windows_ + "Q5WIZARD.INI"));
  EXPECT_EQ(read_file(windows_ + "Q5W.INI"), before);
  EXPECT_EQ(read("Options", "Where"), "wizard");
}

// windows_ ends in a backslash, which is cut off to name the folder itself.
TEST_F(IniTest, CreationIsTriedOncePerRun) {
  // A plain file where the Windows folder should be: no settings file can be
  // made there.
  write_file(windows_.substr(0, windows_.size() - 1), "not a folder");
  ini_open();
  EXPECT_EQ(ini_write_string("A", "b", "c"), 0);
  EXPECT_EQ(read("A", "b"), "<def>");
  // With the obstacle gone a new attempt would succeed, so the 0 that follows shows that the first
  // failure is remembered until ini_open is called again.
  win::DeleteFileA(windows_.substr(0, windows_.size() - 1).c_str());
  EXPECT_EQ(ini_write_string("A", "b", "c"), 0);  // not tried again in this run
  EXPECT_FALSE(exists(windows_ + "Q5W.INI"));
  ini_open();  // the next run tries again
  EXPECT_EQ(ini_write_string("A", "b", "c"), 1);
}

TEST_F(IniTest, PathObjectsTakeTheFolders) {
  FilePath* path = FilePath::Create();
  ASSERT_NE(path, nullptr);
  ini_locate(path);
  EXPECT_EQ(std::string(path->Text()), windows_ + "Q5W.INI");
  // The two calls below replace the folder part of the path and keep its name, here NAME.TXT.
  path->SetText("C:\\elsewhere\\NAME.TXT");
  ini_set_windows_folder(path);
  EXPECT_EQ(std::string(path->Text()), windows_ + "NAME.TXT");
  ini_set_program_folder(path);
  EXPECT_EQ(std::string(path->Text()), program_ + "NAME.TXT");
  // The object came from Create, so it is given back through Destroy, not with delete.
  path->Destroy(1);
}

TEST_F(IniTest, Folders) {
  char buf[262];
  int n = ut_program_folder(buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  // The returned length leaves out the closing zero, so buf[n - 1] is the last character. With 0
  // as the last argument the trailing backslash is left off.
  EXPECT_NE(buf[n - 1], '\\');
  EXPECT_EQ(std::string(buf) + "\\", program_);
  n = ini_system_folder(buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(buf[n - 1], '\\');
  EXPECT_EQ(windows_.back(), '\\');
}

}  // namespace
