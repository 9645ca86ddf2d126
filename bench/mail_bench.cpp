// Sending 5 MB to a loopback sink through the mail library's SendStream
// (2047-byte chunks, the queue let run between them) beside a plain
// blocking send loop on the same platform sockets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "ucds/smtp/kwsocket.h"
#include "win/kernel.h"
#include "win/shell.h"
#include "win/user.h"
#include "win/winsock.h"

namespace {

constexpr size_t kBytes = 5 * 1024 * 1024;

int sink_port() {
  static int port = [] {
    std::string file = "/tmp/q5_mail_bench_sink_" + std::to_string(win::GetTickCount());
    std::remove(file.c_str());
    std::string line = std::string("/usr/bin/python3 \"") + Q5_SOURCE_DIR +
                       "/tests/ucds/line_server.py\" sink \"" + file + "\"";
    if (win::WinExec(line.c_str(), win::SW_HIDE) <= 31) return 0;
    for (int i = 0; i < 500; ++i) {
      std::ifstream f(file);
      int p = 0;
      if (f >> p && p > 0) {
        std::remove(file.c_str());
        return p;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }();
  return port;
}

void BM_SendStream(benchmark::State& state) {
  int port = sink_port();
  if (!port) return state.SkipWithError("no sink");
  smtp::TMemoryStream body;
  body.Data.assign(kBytes, 'm');
  for (auto _ : state) {
    smtp::TkwSocket s;
    s.Server = "127.0.0.1:" + std::to_string(port);
    s.Open();
    s.ConnectSocket();
    s.SendStream(body);
    s.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_SendStream)->Unit(benchmark::kMillisecond);

void BM_BlockingSendLoop(benchmark::State& state) {
  int port = sink_port();
  if (!port) return state.SkipWithError("no sink");
  win::WSADATA d;
  win::WSAStartup(0x0101, &d);
  std::string body(kBytes, 'm');
  for (auto _ : state) {
    win::SOCKET c = win::socket(win::AF_INET, win::SOCK_STREAM, 0);
    win::sockaddr_in a{};
    a.sin_family = win::AF_INET;
    a.sin_port = win::htons(static_cast<win::USHORT>(port));
    a.sin_addr.s_addr = win::inet_addr("127.0.0.1");
    if (win::connect(c, reinterpret_cast<win::sockaddr*>(&a), sizeof a) != 0)
      return state.SkipWithError("connect");
    size_t at = 0;
    while (at < body.size()) {
      int k = win::send(c, body.data() + at, static_cast<int>(body.size() - at), 0);
      if (k <= 0) return state.SkipWithError("send");
      at += static_cast<size_t>(k);
    }
    win::closesocket(c);
  }
  win::WSACleanup();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_BlockingSendLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
