// The application started and shut down over a component folder of real
// component files: the first run registers them and writes the registry
// cache, the next runs load a file only when one of its objects is made or
// it asks to be, a touched file alone is registered again, and a duplicate
// component is reported with message 23.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "host/pending_vok.h"
#include "host/vokstart.h"
#include "shell/about.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_peers.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

std::string win_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The components' log lines of this process since the test began.
struct MorxLog {
  std::streamoff start = 0;
  // Starts the components' memory afresh for this test ("failonce" fails
  // its first Register again).
  MorxLog() {
    std::ofstream(Q5_MORX_LOG, std::ios::app) << std::to_string(win::GetCurrentProcessId()) << " * reset\n";
    start = std::streamoff(fs::file_size(Q5_MORX_LOG));
  }
  int count(const std::string& event) const {
    std::ifstream in(Q5_MORX_LOG);
    in.seekg(start);
    const std::string want = std::to_string(GetCurrentProcessId()) + " " + event;
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == want;
    return n;
  }
};

const VokIID kQuietA = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xA0, 6}};

class ComponentLifeTest : public ::testing::Test {
 public:
  fs::path dir;
  MorxLog log;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("q5life-morx-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    fs::remove_all(dir);
    fs::create_directories(dir / "windows");
    for (const char* name : {"alpha", "noexport", "failonce", "always", "loadctl", "quiet"})
      copy(name, dir / "MORXS");
    copy("alphacopy", dir / "MORXS" / "dup");
    // The viewer services the host starts, as the program's folder has them.
    fs::copy_file(Q5_VIEWER_P32, dir / "MORXS" / "Lumisrv.p32");
    std::ofstream(dir / "MORXS" / "notes.p32") << "not a library";
    test::reset_user();
    test::set_windows_folder((dir / "windows").string().c_str());
    test::clear_message_boxes();
    main_reset_for_test();
    vok_set_component_folder((win_path(dir / "MORXS") + "\\").c_str());
    SetCurrentDirectoryA(dir.string().c_str());
  }
  void TearDown() override {
    test::set_idle_hook({});
    vok_set_component_folder(nullptr);
    test::set_windows_folder(nullptr);
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void copy(const char* name, const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(fs::path(Q5_MORX_DIR) / (std::string(name) + ".p32"), folder / (std::string(name) + ".p32"),
                  fs::copy_options::overwrite_existing);
  }
  // Runs the program; when idle, `when_idle` runs once and the main window
  // is closed as the close box would.
  int run(std::function<void()> when_idle = {}) {
    main_reset_for_test();
    bool closing = false;
    int rounds = 0;
    test::set_idle_hook([&](WPARAM* exit_code) {
      // The splash of a start without a file: a key closes it.
      if (HWND splash = about_window()) {
        PostMessageA(splash, WM_KEYDOWN, VK_SPACE, 0);
        return true;
      }
      if (++rounds > 1000) {
        *exit_code = 99;
        return false;
      }
      if (!closing && g_main_window) {
        if (when_idle) when_idle();
        closing = true;
        PostMessageA(g_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      }
      *exit_code = 98;
      return false;
    });
    return program_main(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL);
  }
  int mapped(const char* name) const { return log.count(std::string(name) + " mapped"); }
  int registered(const char* name) const { return log.count(std::string(name) + " register A"); }
};

TEST_F(ComponentLifeTest, StartUpAndShutDownTwiceOverOneCache) {
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(mapped("quiet"), 1);
  EXPECT_EQ(registered("quiet"), 1);
  EXPECT_EQ(log.count("failonce register failed"), 1);
  EXPECT_EQ(log.count("alpha interrogate") + log.count("alphacopy interrogate"), 1);
  EXPECT_EQ(log.count("alpha terminate") + log.count("alphacopy terminate"), 1);
  EXPECT_EQ(log.count("always interrogate"), 1);
  EXPECT_EQ(log.count("always terminate"), 1);
  EXPECT_TRUE(fs::exists(dir / "windows" / "Qwenda50.vch"));
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("A duplicate Morx has been encountered"), std::string::npos);

  // The second run maps the quiet file only when one of its objects is made.
  test::clear_message_boxes();
  int mapped_at_idle = -1;
  ASSERT_EQ(run([&] {
              mapped_at_idle = mapped("quiet");
              VokInterface* object = nullptr;
              ASSERT_EQ(plugin_create_instance(vok_host_object(), &kQuietA, &IID_IVokUnknown, &object),
                        VOK_OK);
              vok_release(object);
            }),
            0);
  EXPECT_EQ(mapped_at_idle, 1);
  EXPECT_EQ(mapped("quiet"), 2);
  EXPECT_EQ(registered("quiet"), 1);
  EXPECT_EQ(registered("failonce"), 2) << "registered again after its failure";
  EXPECT_EQ(registered("always"), 2);
  EXPECT_EQ(registered("loadctl"), 1);
  EXPECT_EQ(mapped("loadctl"), 2) << "load-control bit 0";
  EXPECT_EQ(log.count("always interrogate"), 2) << "once per run";
  EXPECT_EQ(log.count("always terminate"), 2);
  EXPECT_EQ(test::message_boxes().size(), 1u);

  // A touched file alone is registered again.
  const fs::path touched = dir / "MORXS" / "quiet.p32";
  fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::hours(1));
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(registered("quiet"), 2);
  EXPECT_EQ(registered("failonce"), 2);
  EXPECT_EQ(registered("loadctl"), 1);
}

}  // namespace
