// What the network reads' tests share: the extension host started over a
// component folder holding the internet transport, and the loopback HTTP
// server of tests/host/http_server.py over a folder of the test's files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/vokstart.h"
#include "running_host.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/shell.h"
#include "win/user_testing.h"

namespace net_test {

namespace fs = std::filesystem;

struct HttpServer {
  std::string base, stop_file;
  int port = 0;
  // With a certificate and key the server speaks TLS.
  bool start(const fs::path& folder, const std::string& cert = "", const std::string& key = "") {
    static int n = 0;
    base = (fs::temp_directory_path() /
            ("q5_http_" + std::to_string(win::GetCurrentProcessId()) + "_" + std::to_string(++n)))
               .string();
    stop_file = base + ".stop";
    const std::string port_file = base + ".port";
    std::error_code ec;
    fs::remove(port_file, ec);
    fs::remove(stop_file, ec);
    const std::string line = std::string("/usr/bin/python3 \"") + Q5_HTTP_SERVER + "\" \"" + port_file +
                             "\" \"" + stop_file + "\" \"" + folder.string() + "\"" +
                             (cert.empty() ? "" : " \"" + cert + "\" \"" + key + "\"");
    if (win::WinExec(line.c_str(), win::SW_HIDE) <= 31) return false;
    for (int i = 0; i < 1000; ++i) {
      std::ifstream f(port_file);
      if (f >> port && port > 0) {
        fs::remove(port_file, ec);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  void stop() {
    if (base.empty()) return;
    std::ofstream(stop_file) << "stop";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ec;
    fs::remove(stop_file, ec);
    base.clear();
  }
  ~HttpServer() { stop(); }
};

inline std::string bytes_of(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + seed + i / 61) % 26);
  return s;
}

// The host with the transport installed (and any further components a test
// lists before start), the server with a 200 KB text "a.txt" and a binary
// "media.bin".
struct NetBits {
  fs::path dir;
  HttpServer server;
  std::string text, media;
  std::vector<std::pair<std::string, std::string>> components;  // file, name in the folder
  void start() {
    dir = fs::temp_directory_path() /
          ("q5-net-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    fs::remove_all(dir);
    fs::create_directories(dir / "MORXS");
    fs::create_directories(dir / "win");
    fs::create_directories(dir / "www");
    fs::copy_file(Q5_INET_P32, dir / "MORXS" / "inet.p32");
    for (const auto& [file, name] : components) fs::copy_file(file, dir / "MORXS" / name);
    text = bytes_of(200 * 1024, 3);
    media = bytes_of(70000, 11);
    for (char& c : media) c = char(c * 5);
    std::ofstream(dir / "www" / "a.txt", std::ios::binary) << text;
    std::ofstream(dir / "www" / "media.bin", std::ios::binary) << media;
    win::test::set_windows_folder((dir / "win").string().c_str());
    vok_set_component_folder((host_test::win_path(dir / "MORXS") + "\\").c_str());
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    ASSERT_TRUE(server.start(dir / "www"));
  }
  void stop() {
    server.stop();
    vok_host_stop();
    vok_set_component_folder(nullptr);
    win::test::set_windows_folder(nullptr);
    win::test::use_real_clock();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string url(const std::string& path) const { return server.url(path); }
  // Escape pressed before the call that waits.
  static void press_escape() { win::PostMessageA(win::HWND(), win::WM_KEYDOWN, win::VK_ESCAPE, 0); }
};

struct NetTest : ::testing::Test, NetBits {
  void SetUp() override {
    win::test::reset_user();
    start();
  }
  void TearDown() override {
    stop();
    win::test::reset_user();
  }
};

}  // namespace net_test
