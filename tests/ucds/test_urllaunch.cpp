// The open-URL library through its export: addresses reach the desktop's
// opener (xdg-open, which hands them to $BROWSER with no display) as one
// argument, paths become file URLs, and other schemes go nowhere.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ucds_test_util.h"

using namespace ucds_test;

namespace {

using OpenUrlFn = int32_t (*)(const char*);

struct UrlLaunch : ::testing::Test {
  fs::path dir;
  win::HMODULE lib;
  OpenUrlFn open_url = nullptr;
  std::string saved_path;

  void SetUp() override {
    dir = fs::temp_directory_path() / ("q5-url" + test_folder_suffix());
    fs::create_directories(dir / "lib");
    // The library in a folder of its own, so that its relative names land
    // here.
    fs::copy_file(fs::path(Q5_UCDS_DIR) / "urllaunch.u32", dir / "lib" / "urllaunch.u32",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "browser") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \""
                                   << (dir / "rec.tmp").string() << "\"\nmv \"" << (dir / "rec.tmp").string()
                                   << "\" \"" << (dir / "rec.out").string() << "\"\n";
    fs::permissions(dir / "browser", fs::perms::owner_all);
    ::setenv("BROWSER", (dir / "browser").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    lib = win::LoadLibraryA(windows_path(dir / "lib" / "urllaunch.u32").c_str());
    ASSERT_TRUE(lib);
    open_url = entry<OpenUrlFn>(lib, "OpenURL");
    ASSERT_TRUE(open_url);
  }
  void TearDown() override {
    win::FreeLibrary(lib);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // What the browser was started with: its argument count and arguments,
  // one a line. Waits for the started programs to finish writing.
  std::string browsed() {
    const fs::path out = dir / "rec.out";
    for (int i = 0; i < 1000 && !fs::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string s = OdbcFiles::read(out);
    std::error_code ec;
    fs::remove(out, ec);
    return s;
  }
  std::string url_of(const fs::path& p) {
    std::string s = "file://";
    for (char c : p.string())
      s += c == ' ' ? std::string("%20") : c == ',' ? std::string("%2C") : std::string(1, c);
    return s;
  }
};

}  // namespace

TEST_F(UrlLaunch, WebAddressesAreOneArgumentWithBlanksCommasAndQuotesEscaped) {
  struct Case {
    const char* given;
    const char* handed;
  } cases[] = {
      {"http://example.com/a b,c", "http://example.com/a%20b%2Cc"},
      {"HTTPS://example.com/?q=\"x y\" -z", "HTTPS://example.com/?q=%22x%20y%22%20-z"},
      {"http://example.com/\r\nline\t", "http://example.com/%0D%0Aline%09"},
      {"http://example.com/100%", "http://example.com/100%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open_url(c.given), 1) << c.given;
    EXPECT_EQ(browsed(), std::string("1\n") + c.handed + "\n") << c.given;
  }
  // Cut at 1,023 characters, never inside an escape.
  EXPECT_EQ(open_url(("http://x/" + std::string(600, ' ')).c_str()), 1);
  std::string want = "http://x/";
  while (want.size() + 3 <= 1023) want += "%20";
  EXPECT_EQ(browsed(), "1\n" + want + "\n");
}

TEST_F(UrlLaunch, PathsBecomeFileUrls) {
  fs::create_directories(dir / "lib" / "sub dir");
  std::ofstream(dir / "lib" / "sub dir" / "page a,b.htm") << "<p>";
  std::ofstream(dir / "abs page.htm") << "<p>";
  EXPECT_EQ(open_url("sub dir\\page a,b.htm"), 1);
  EXPECT_EQ(browsed(), "1\n" + url_of(dir / "lib" / "sub dir" / "page a,b.htm") + "\n");
  EXPECT_EQ(open_url(windows_path(dir / "abs page.htm").c_str()), 1);
  EXPECT_EQ(browsed(), "1\n" + url_of(dir / "abs page.htm") + "\n");
  const std::string file_url = url_of(dir / "abs page.htm");
  EXPECT_EQ(open_url(file_url.c_str()), 1);
  EXPECT_EQ(browsed(), "1\n" + file_url + "\n");
}

TEST_F(UrlLaunch, OtherSchemesAndNamesNoFileHasAreNotHandedOn) {
  for (const char* text : {"javascript:alert(1)", "data:text/html,<b>x</b>", "mailto:a@b.c", "vbscript:x",
                           "ms-settings:display", "a|b.htm", "x:y:z", ""}) {
    EXPECT_EQ(open_url(text), 0) << text;
  }
  EXPECT_EQ(open_url(nullptr), 0);
  // Nothing was started by those: the next record is the next call's.
  EXPECT_EQ(open_url("http://example.com/"), 1);
  EXPECT_EQ(browsed(), "1\nhttp://example.com/\n");
}

TEST_F(UrlLaunch, NoOpenerOnThePathAnswersZero) {
  char buf[8192];
  win::DWORD n = win::GetEnvironmentVariableA("PATH", buf, sizeof buf);
  const std::string saved(buf, n < sizeof buf ? n : 0);
  ::setenv("PATH", (dir / "nothing-here").c_str(), 1);
  EXPECT_EQ(open_url("http://example.com/"), 0);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(open_url("http://example.com/"), 1);
  EXPECT_EQ(browsed(), "1\nhttp://example.com/\n");
}
