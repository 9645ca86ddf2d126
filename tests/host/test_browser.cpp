// Browser launching through a stub desktop opener on PATH that records the
// arguments it was started with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/browser.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/xtoolreg.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

// Runs each test against a private temporary folder holding a shell script named xdg-open, which
// is put first on PATH so that a launch runs the script instead of a real browser. SetUp then
// starts a host with its built-in components and queries the browser interface from the host's
// callback. The tests reach the launcher by two routes, directly through browser_find and
// browser_open, and through open_url on that interface. The script runs as a separate process, so
// its result is read back from a file by polling.
struct BrowserTest : ::testing::Test {
  fs::path dir;
  std::string saved_path;
  VokHost* host = nullptr;
  VokInterface* browser = nullptr;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("q5-browser" + test_folder_suffix());
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "empty");
    const fs::path stub = dir / "bin" / "xdg-open";
    // One line per argument, then a marker line once all are written.
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \""
                        << (dir / "args").string() << "\"; done\necho END >> \"" << (dir / "args").string()
                        << "\"\n";
    // Without the execute permission the script could not be started as a program from PATH.
    fs::permissions(stub, fs::perms::owner_all);
    char buffer[4096];
    const win::DWORD n = win::GetEnvironmentVariableA("PATH", buffer, sizeof buffer);
    // A result as large as the buffer or larger means the value did not fit, so nothing is taken
    // from the buffer and the saved path stays empty.
    saved_path.assign(buffer, n < sizeof buffer ? n : 0);
    set_path((dir / "bin").string() + ":" + saved_path);
    win::test::set_desktop_opener(nullptr);
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    const VokIID kBrowser = {0xF7A9F060, 0x6A86, 0x11D1, {0x81, 0xF7, 0x00, 0xAA, 0x00, 0xB9, 0x01, 0xD6}};
    ASSERT_EQ(vok_unk_query(vok_iface(host->callback), &kBrowser, &browser), VOK_OK);
  }
  void TearDown() override {
    // The pointer is still null when an assertion ended SetUp early, since TearDown runs even
    // then. The reference is given back before the host it came from is destroyed.
    if (browser) vok_unk_release(browser);
    vok_host_destroy(&host);
    set_path(saved_path);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static void set_path(const std::string& p) { ::setenv("PATH", p.c_str(), 1); }
  VokResult open_url(const char* url) {
    return reinterpret_cast<const VokBrowserOps*>(browser->ops)->open_url(browser, url);
  }
  // The stub's arguments once it has finished (bounded wait for the child).
  std::string arguments() {
    // At most 500 tries 10 ms apart, so about five seconds. The size test comes first because
    // size() - 4 would wrap around on a shorter file.
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(dir / "args");
      std::string all((std::istreambuf_iterator<char>(in)), {});
      if (all.size() >= 4 && all.compare(all.size() - 4, 4, "END\n") == 0) return all;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<the opener did not run>";
  }
};

TEST_F(BrowserTest, TheOpenerGetsTheUrlAsItsOneArgument) {
  BrowserChoice choice;
  ASSERT_TRUE(browser_find(&choice));
  EXPECT_EQ(choice.dde, 0);
  EXPECT_NE(std::string(choice.program).find("xdg-open"), std::string::npos) << choice.program;
  EXPECT_STREQ(choice.service, "xdg-open");
  const char* url = "http://example.test/a b?x=1&y=\"z\";$(id)\\\"q\\";
  EXPECT_EQ(open_url(url), VOK_OK);
  EXPECT_EQ(arguments(), std::string(url) + "\nEND\n") << "not split, not read by a shell";
}

TEST_F(BrowserTest, TheProgramOfARegisteredCommand) {
  struct Case {
    const char* command;
    const char* program;
    const char* service;
  };
  const Case cases[] = {
      {" \t\"C:\\Program Files\\Web\\browse.exe\" -nohome \"%1\"", "C:\\Program Files\\Web\\browse.exe",
       "browse"},
      {"C:\\Program Files\\Web\\browse.exe \"%1\"", "C:\\Program", "Program"},
      {"xdg-open \"%1\"", "xdg-open", "xdg-open"},
      {"\"unended", "unended", "unended"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The service is the program's file name without folder and extension. An unquoted command
    // ends at its first blank, hence C:\Program and Program.
    char program[260], service[64];
    browser_program_of(c.command, program, sizeof program, service, sizeof service);
    EXPECT_STREQ(program, c.program) << c.command;
    EXPECT_STREQ(service, c.service) << c.command;
  }
}

TEST_F(BrowserTest, OnlyWebUrlsAndAllowedFilesAreOpened) {
  BrowserChoice choice;
  ASSERT_TRUE(browser_find(&choice));
  for (const char* url : {"javascript:alert(1)", "ftp://example.test/x", "file:///C:/etc/passwd",
                          "-http://example.test", "http://example.test/\nline", ""}) {
    EXPECT_EQ(browser_open(&choice, url), -888) << url;
    EXPECT_EQ(open_url(url), VOK_E_NOTAVAILABLE) << url;
  }
  EXPECT_EQ(browser_open(&choice, "https://example.test/"), 0);
  // The script appends to its file, so a launch for a refused URL would leave extra lines here.
  EXPECT_EQ(arguments(), "https://example.test/\nEND\n") << "only the one that may be opened ran";
}

TEST_F(BrowserTest, WithoutAnOpenerThereIsNoBrowser) {
  // PATH is replaced, not extended, so a real opener on the machine cannot be found either.
  set_path((dir / "empty").string());
  BrowserChoice choice;
  EXPECT_FALSE(browser_find(&choice));
  EXPECT_STREQ(choice.program, "");
  EXPECT_EQ(open_url("http://example.test/"), VOK_E_NOTAVAILABLE);
  EXPECT_EQ(browser_open(&choice, "http://example.test/"), -888);
}

TEST_F(BrowserTest, AnOpenerThatCannotStartIsReported) {
  BrowserChoice choice;
  // The lookup must come before PATH changes, so that the choice already names an opener when the
  // start fails.
  ASSERT_TRUE(browser_find(&choice));
  // Found when looked for, gone when started.
  set_path((dir / "empty").string());
  EXPECT_EQ(browser_open(&choice, "http://example.test/"), -888);
}

}  // namespace
