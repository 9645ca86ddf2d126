// Profile (INI) files: reading rules, listings, writing that keeps the rest of
// the file, deletion, and the Windows folder made on the first write.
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

const char kSample[] =
    "; settings\n"
    "[Options]\n"
    "  Name =  \" quoted value \"  \n"
    "Plain=  spaced  \r\n"
    "Single='x'\n"
    "Mismatch=\"abc'\n"
    "Empty=\n"
    "Num= -42abc\n"
    "Hex=0x1F\n"
    "Bad=abc\n"
    "garbage line without equals\n"
    "\n"
    "[options]\n"
    "Name=second\n"
    "[broken\n"
    "=novalue\n"
    "[Last]\n"
    "k=v";

class KernelProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    winfolder_ = dir_.path() / "conf" / "q5w";
    test::set_windows_folder(winfolder_.c_str());
    ini_ = dir_.win("test.ini");
  }
  void TearDown() override { test::set_windows_folder(nullptr); }

  std::string get(const char* section, const char* key, const char* def = "DEF", DWORD size = 256) {
    std::string buf(size, '\x7F');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, ini_.c_str());
    EXPECT_EQ(buf[n], '\0');
    return buf.substr(0, n);
  }
  // A list result: the NUL-separated items up to the double NUL.
  std::string list(const char* section, DWORD size, DWORD* count = nullptr) {
    std::string buf(size, '\x7F');
    DWORD n = section ? GetPrivateProfileStringA(section, nullptr, "", buf.data(), size, ini_.c_str())
                      : GetPrivateProfileStringA(nullptr, nullptr, "", buf.data(), size, ini_.c_str());
    if (count) *count = n;
    // Ended by two NULs: the last item's and one more (both at the end when cut).
    EXPECT_EQ(buf[n], '\0');
    EXPECT_TRUE(n == 0 || buf[n - 1] == '\0' || (n == size - 2 && buf[n + 1] == '\0'));
    return buf.substr(0, n);
  }

  TempDir dir_;
  fs::path winfolder_;
  std::string ini_;
};

TEST_F(KernelProfile, ReadingRules) {
  write_file(dir_.path() / "test.ini", kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"OPTIONS", "name", " quoted value "},  // first section of the name; blanks, then quotes removed
      {"Options", "PLAIN", "spaced"},
      {"Options", "Single", "x"},
      {"Options", "Mismatch", "\"abc'"},
      {"Options", "Empty", ""},  // present and empty: not the default
      {"Options", "Missing", "DEF"},
      {"Nowhere", "Name", "DEF"},
      {"Last", "k", "v"},  // last line without a line end
      {"broken", "", "DEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.section, c.key), c.want) << c.section << "/" << c.key;

  EXPECT_EQ(get("Options", "Missing", "spaced   "), "spaced");  // default's trailing blanks go
  EXPECT_EQ(get("Options", "Missing", nullptr), "");
  EXPECT_EQ(get("Options", "Plain", "", 4), "spa");  // cut to size - 1

  struct IntCase {
    const char* key;
    UINT want;
  } ints[] = {
      {"Num", static_cast<UINT>(-42)}, {"Hex", 31}, {"Bad", 0}, {"Empty", 77}, {"Missing", 77}, {"Plain", 0}};
  for (const IntCase& c : ints)
    EXPECT_EQ(GetPrivateProfileIntA("options", c.key, 77, ini_.c_str()), c.want) << c.key;

  // A missing file gives the defaults.
  std::string none = dir_.win("none.ini");
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("a", "b", "dflt", buf, sizeof buf, none.c_str()), 4u);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(GetPrivateProfileIntA("a", "b", -5, none.c_str()), static_cast<UINT>(-5));
  EXPECT_FALSE(fs::exists(dir_.path() / "none.ini"));
}

TEST_F(KernelProfile, Listings) {
  write_file(dir_.path() / "test.ini", kSample);
  using namespace std::string_literals;
  EXPECT_EQ(list(nullptr, 256), "Options\0Last\0"s);
  EXPECT_EQ(list("options", 256), "Name\0Plain\0Single\0Mismatch\0Empty\0Num\0Hex\0Bad\0"s);
  DWORD n = 0;
  EXPECT_EQ(list("Options", 12, &n), "Name\0Plain"s);  // cut short: size - 2 returned
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(list("Nowhere", 16), "");

  char buf[64];
  n = GetPrivateProfileSectionA("last", buf, sizeof buf, ini_.c_str());
  EXPECT_EQ(std::string(buf, n), "k=v\0"s);
  n = GetPrivateProfileSectionA("OPTIONS", buf, 24, ini_.c_str());
  EXPECT_EQ(n, 22u);
  EXPECT_EQ(std::string(buf, n), "Name=\" quoted value \"\0"s);
}

TEST_F(KernelProfile, WritesKeepTheRestOfTheFile) {
  write_file(dir_.path() / "test.ini", kSample);
  std::string before = read_file(dir_.path() / "test.ini");

  ASSERT_TRUE(WritePrivateProfileStringA("options", "PLAIN", "new", ini_.c_str()));
  std::string want = before;
  want.replace(want.find("Plain=  spaced  \r\n"), std::strlen("Plain=  spaced  \r\n"), "Plain=new\r\n");
  EXPECT_EQ(read_file(dir_.path() / "test.ini"), want);

  // A new key goes after the section's last line, before its blank lines.
  ASSERT_TRUE(WritePrivateProfileStringA("Options", "Added", "1", ini_.c_str()));
  want.replace(want.find("garbage line without equals\n") + std::strlen("garbage line without equals\n"), 0,
               "Added=1\r\n");
  EXPECT_EQ(read_file(dir_.path() / "test.ini"), want);

  // A new section is appended, ending the last line first.
  ASSERT_TRUE(WritePrivateProfileStringA("New Section", "a", "b", ini_.c_str()));
  want += "\r\n[New Section]\r\na=b\r\n";
  EXPECT_EQ(read_file(dir_.path() / "test.ini"), want);
  EXPECT_EQ(get("new section", "A"), "b");

  // A line break in a value cannot make another key.
  ASSERT_TRUE(WritePrivateProfileStringA("Last", "k", "one\r\nevil=1", ini_.c_str()));
  EXPECT_EQ(get("Last", "k"), "one");
  EXPECT_EQ(get("Last", "evil"), "DEF");
}

TEST_F(KernelProfile, DeletingKeysAndSections) {
  write_file(dir_.path() / "test.ini", kSample);
  ASSERT_TRUE(WritePrivateProfileStringA("Options", "Single", nullptr, ini_.c_str()));
  EXPECT_EQ(get("Options", "Single"), "DEF");
  EXPECT_EQ(read_file(dir_.path() / "test.ini").find("Single"), std::string::npos);
  EXPECT_TRUE(WritePrivateProfileStringA("Options", "NoSuchKey", nullptr, ini_.c_str()));

  // Every section of the name goes, with the lines in it.
  ASSERT_TRUE(WritePrivateProfileStringA("OPTIONS", nullptr, nullptr, ini_.c_str()));
  EXPECT_EQ(get("Options", "Name"), "DEF");
  EXPECT_EQ(read_file(dir_.path() / "test.ini"), "; settings\n[Last]\nk=v");
  EXPECT_TRUE(WritePrivateProfileStringA("Gone", nullptr, nullptr, ini_.c_str()));
}

TEST_F(KernelProfile, FirstWriteMakesTheWindowsFolderAndTheFile) {
  EXPECT_FALSE(fs::exists(winfolder_));
  char buf[32];
  EXPECT_EQ(GetPrivateProfileStringA("Debug", "ShowErrors", "", buf, sizeof buf, "Q5W.INI"), 0u);
  EXPECT_FALSE(fs::exists(winfolder_));  // reading makes nothing

  ASSERT_TRUE(WritePrivateProfileStringA("DUI", "KeypadShortcuts", "YES", "Q5W.INI"));
  EXPECT_EQ(read_file(winfolder_ / "Q5W.INI"), "[DUI]\r\nKeypadShortcuts=YES\r\n");
  EXPECT_EQ(GetPrivateProfileStringA("dui", "keypadshortcuts", "", buf, sizeof buf, "q5w.ini"), 3u);
  EXPECT_STREQ(buf, "YES");

  // Any folder named by the file is made.
  std::string deep = dir_.win("a\\b\\deep.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", deep.c_str()));
  EXPECT_EQ(read_file(dir_.path() / "a" / "b" / "deep.ini"), "[S]\r\nk=v\r\n");

  // WIN.INI is the Windows folder's.
  ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", "49"));
  EXPECT_EQ(GetProfileIntA("INTL", "icountry", 1), 49u);
  EXPECT_EQ(GetProfileStringA("intl", "sDecimal", ".", buf, sizeof buf), 1u);
  EXPECT_TRUE(fs::exists(winfolder_ / "WIN.INI"));
}

TEST_F(KernelProfile, SectionsWrittenWhole) {
  write_file(dir_.path() / "test.ini", "[A]\nold=1\n; note\n[B]\nx=y\n");
  ASSERT_TRUE(WritePrivateProfileSectionA("a", "k1=v1\0k2=v2\0", ini_.c_str()));
  EXPECT_EQ(read_file(dir_.path() / "test.ini"), "[A]\nk1=v1\r\nk2=v2\r\n[B]\nx=y\n");
  ASSERT_TRUE(WritePrivateProfileSectionA("C", "z=1\0", ini_.c_str()));
  EXPECT_EQ(get("C", "z"), "1");
  ASSERT_TRUE(WritePrivateProfileSectionA("B", nullptr, ini_.c_str()));
  EXPECT_EQ(get("B", "x"), "DEF");
}

TEST_F(KernelProfile, EveryCallReadsTheFileAnew) {
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "first", ini_.c_str()));
  EXPECT_EQ(get("S", "k"), "first");
  write_file(dir_.path() / "test.ini", "[S]\nk=changed elsewhere\n");
  EXPECT_EQ(get("S", "k"), "changed elsewhere");
}

TEST_F(KernelProfile, ReadOnlyFileIsNotWritten) {
  write_file(dir_.path() / "test.ini", "[S]\nk=v\n");
  ASSERT_TRUE(SetFileAttributesA(ini_.c_str(), FILE_ATTRIBUTE_READONLY));
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "w", ini_.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(get("S", "k"), "v");
}

TEST_F(KernelProfile, FailedWriteLeavesTheOldFile) {
  write_file(dir_.path() / "test.ini", "[S]\nk=v\n");
  test::fail_nth_write(1);
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "w", ini_.c_str()));
  test::clear_write_faults();
  EXPECT_EQ(read_file(dir_.path() / "test.ini"), "[S]\nk=v\n");
  // No temporary file is left behind.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// A power cut at any point of a settings write, under every policy of what
// the disk cache loses, leaves the old settings or the new ones; once the
// write has reported success, the new ones.
TEST_F(KernelProfile, PowerCutLeavesTheOldSettingsOrTheNew) {
  const std::string before = "[S]\r\nk=v\r\n";
  const std::string after = "[S]\r\nk=w\r\n";
  for (auto policy : {test::PowerCutPolicy::kKeepAll, test::PowerCutPolicy::kDropAll,
                      test::PowerCutPolicy::kKeepNewest, test::PowerCutPolicy::kReorder}) {
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(testing::Message() << "policy " << static_cast<int>(policy) << " write " << n);
      write_file(dir_.path() / "test.ini", before);
      test::power_cut_at_write(n, 512, policy, static_cast<uint32_t>(n));
      bool ok = WritePrivateProfileStringA("S", "k", "w", ini_.c_str()) != 0;
      if (!test::power_is_cut()) test::cut_power_now();
      test::clear_write_faults();
      std::string got = read_file(dir_.path() / "test.ini");
      EXPECT_TRUE(got == before || got == after) << got;
      if (ok) {
        EXPECT_EQ(got, after);
      }
    }
  }
}

}  // namespace
