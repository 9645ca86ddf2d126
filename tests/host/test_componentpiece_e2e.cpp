// A piece run by idle steps that uses a component through the scripting
// protocol: its calculations make an object of the component loaded from
// its file, which sets Score and evaluates "Score + 1" through the engine
// services (the next calculation sees Score), draws its sprite onto the
// stage in three modes (the window's pixels against the image kept beside
// the test), opens a page through the services object's browser (a stub
// opener on PATH records what it was given), reads a text from the loopback
// server through a URL stream (the transfer logged in NETPROF.txt), and
// keeps 3,000 bytes of its data across a saved and resumed run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../engine/engine_test_util.h"
#include "engine/exrec.h"
#include "frame/fspglue.h"
#include "frame/wnd_w.h"
#include "host/netprof.h"
#include "host/script.h"
#include "host/vokstart.h"
#include "net_test_util.h"
#include "running_host.h"
#include "store/ndhooks.h"
#include "test_folder.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

// Where the sprites land: modes 0, 1 and 8 side by side, 40 pixels apart
// from x = 4, 32 high from y = 10.
constexpr int kLeft = 4, kTop = 10, kWidth = 112, kHeight = 32;

struct ComponentPieceTest : engine_test::EngineTest, net_test::NetBits {
  std::string saved_path;
  NdFileHooks saved_hooks;
  FspPieceHooks saved_piece;
  void SetUp() override {
    EngineTest::SetUp();
    saved_hooks = nd_file_hooks();
    saved_piece = fsp_piece_hooks();
    nd_file_hooks().current_file = [] { return 1; };
    fsp_piece_hooks().is_open = [] { return 1; };
    components = {{Q5_ENGINEUSE_P32, "engineuse.p32"}};
    NetBits::start();
    // The desktop's opener: one line per argument, then a marker line.
    fs::create_directories(NetBits::dir / "bin");
    const fs::path stub = NetBits::dir / "bin" / "xdg-open";
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \""
                        << (NetBits::dir / "args").string() << "\"; done\necho END >> \""
                        << (NetBits::dir / "args").string() << "\"\n";
    fs::permissions(stub, fs::perms::owner_all);
    char buffer[4096];
    const win::DWORD n = win::GetEnvironmentVariableA("PATH", buffer, sizeof buffer);
    saved_path.assign(buffer, n < sizeof buffer ? n : 0);
    ::setenv("PATH", ((NetBits::dir / "bin").string() + ":" + saved_path).c_str(), 1);
    win::test::set_desktop_opener(nullptr);
    // Transfers are logged: the switch file lies in the folder given.
    std::ofstream(NetBits::dir / "NETPROF.on") << "";
    netprof_clear();
    netprof_start(host_test::win_path(NetBits::dir).c_str());
    ASSERT_EQ(script_start(), 0);
    win::ShowWindow(stage, win::SW_SHOW);
    wnd_set_presentation_window(stage);
  }
  void TearDown() override {
    wnd_set_presentation_window(win::HWND{});
    script_stop();
    netprof_clear();
    netprof_start(nullptr);
    ::setenv("PATH", saved_path.c_str(), 1);
    NetBits::stop();
    fsp_piece_hooks() = saved_piece;
    nd_file_hooks() = saved_hooks;
    EngineTest::TearDown();
  }
  int run_by_idle_steps(int limit, IconId until = 0) {
    int passes = 0;
    for (; passes < limit && !ex_kernel_ended() && !(until && ex_current_icon() == until); ++passes) {
      win::test::advance_tick(16);
      ex_idle_pass(TASK_ALL_KINDS);
    }
    return passes;
  }
  // The opener's arguments once it has finished (a bounded wait).
  std::string opener_arguments() {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(NetBits::dir / "args");
      std::string all((std::istreambuf_iterator<char>(in)), {});
      if (all.size() >= 4 && all.compare(all.size() - 4, 4, "END\n") == 0) return all;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<the opener did not run>";
  }
  // The stage's pixels of the sprites' strip as a binary PPM.
  std::string strip() {
    const win::HDC dc = win::GetDC(stage);
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int y = kTop; y < kTop + kHeight; ++y)
      for (int x = kLeft; x < kLeft + kWidth; ++x) {
        const win::COLORREF c = win::GetPixel(dc, x, y);
        ppm += char(c & 0xFF);
        ppm += char((c >> 8) & 0xFF);
        ppm += char((c >> 16) & 0xFF);
      }
    win::ReleaseDC(stage, dc);
    return ppm;
  }
  static std::string kept(const char* name) {
    std::ifstream in(fs::path(Q5_HOST_TEST_DATA) / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST_F(ComponentPieceTest, APieceMakesCallsAndKeepsAComponentsObject) {
  for (const char* name : {"obj", "plusOne", "doubled", "drawn", "opened", "refused", "fetched", "missing",
                           "matched", "Score", "afterwards"})
    declare(name);
  // Blanks, an ampersand and a command substitution reach the opener as
  // they are: no shell reads the URL.
  const std::string page = "http://example.test/a b?x=1&y=z;$(id)";
  add(root(), ND_CALC, "Make", "obj := NewObject(\"EngineUse\")\rplusOne := CallObject(obj, \"score\", 41)");
  add(root(), ND_CALC, "Use",
      ("doubled := Score * 2\rdrawn := CallObject(obj, \"draw\", 10)\r"
       "opened := CallObject(obj, \"browse\", \"" +
       page + "\")\rrefused := CallObject(obj, \"browse\", \"ftp://example.test/\")\r" +
       "fetched := CallObject(obj, \"fetch\", \"" + url("/files/a.txt") + "\")\r" +
       "missing := CallObject(obj, \"fetch\", \"" + url("/404") + "\")")
          .c_str());
  const IconId back =
      add(root(), ND_CALC, "Back", "matched := CallObject(obj, \"loaded\")\rafterwards := Score");

  EngineTest::start();
  // The stage is blue before the component draws on it.
  {
    const win::HDC dc = win::GetDC(stage);
    const win::HBRUSH blue = win::CreateSolidBrush(0xFF0000);
    const win::RECT all{0, 0, 320, 240};
    win::FillRect(dc, &all, blue);
    win::DeleteObject(blue);
    win::ReleaseDC(stage, dc);
  }
  int passes = run_by_idle_steps(2000, back);
  ASSERT_EQ(ex_current_icon(), back) << "after " << passes << " idle passes";
  EXPECT_NE(value("obj"), "0") << "an object was made";
  EXPECT_EQ(value("plusOne"), "42") << "the component evaluated Score + 1 after setting Score";
  EXPECT_EQ(value("doubled"), "82") << "the next calculation sees Score";
  EXPECT_EQ(value("drawn"), "0");
  EXPECT_EQ(value("opened"), "0");
  EXPECT_EQ(opener_arguments(), page + "\nEND\n") << "the URL as the opener's one argument";
  EXPECT_EQ(value("refused"), std::to_string(int32_t(0x80040014u))) << "only web pages go to the browser";
  EXPECT_EQ(value("fetched"), std::to_string(text.size())) << "the whole text through a URL stream";
  EXPECT_EQ(value("missing"), "-1") << "an error page is no data";
  // The run's end writes the log: the one transfer and its connection.
  netprof_report();
  std::ifstream log(NetBits::dir / "NETPROF.txt");
  std::string transfer, connect;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("INET_URL_TRANSFER", 0) == 0) transfer = line;
    if (line.rfind("INET_URL_CONNECT", 0) == 0) connect = line;
  }
  EXPECT_NE(transfer.find("BytesRead = " + std::to_string(text.size()) + " "), std::string::npos) << transfer;
  EXPECT_NE(connect.find("Connections = 1 "), std::string::npos) << connect;

  // The window: the frame copied white in mode 0 only, the red square
  // everywhere, the hole keyed out in mode 1 and kept by the matte in 8.
  const std::string seen = strip();
  const size_t header = seen.size() - size_t(3 * kWidth * kHeight);
  const auto at = [&](int x, int y) {
    const size_t i = header + size_t(3 * ((y - kTop) * kWidth + (x - kLeft)));
    return (uint32_t(uint8_t(seen[i])) << 16) | (uint32_t(uint8_t(seen[i + 1])) << 8) | uint8_t(seen[i + 2]);
  };
  for (int i = 0; i < 3; ++i) {
    const int x0 = kLeft + i * 40;
    SCOPED_TRACE(i);
    EXPECT_EQ(at(x0 + 1, kTop + 1), i == 0 ? 0xFFFFFFu : 0x0000FFu) << "the frame";
    EXPECT_EQ(at(x0 + 8, kTop + 8), 0xFF0000u) << "the red square";
    EXPECT_EQ(at(x0 + 15, kTop + 15), i == 1 ? 0x0000FFu : 0xFFFFFFu) << "the hole";
  }
  if (seen != kept("engineuse_stage.ppm")) {
    const fs::path out = fs::temp_directory_path() / "engineuse_stage.seen.ppm";
    std::ofstream(out, std::ios::binary) << seen;
    ADD_FAILURE() << "the stage differs from the kept image; it is in " << out.string();
  }

  // Quitting with the run saved and starting again: the object comes back
  // with the 3,000 bytes it saved.
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  script_forget_all(1);
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  passes += run_by_idle_steps(2000);
  ASSERT_TRUE(ex_kernel_ended()) << "after " << passes << " idle passes";
  EXPECT_EQ(value("matched"), "3000") << "every byte read back";
  EXPECT_EQ(value("afterwards"), "41");
}

}  // namespace
