// A 50 MB file from the loopback HTTP server read whole through
// url_open_stream (the internet transport component, its memory stream and
// the URL stream's waits) beside libcurl fetching it into memory alone; and
// 100,000 reads of 4 KB through the file layer with profiling counting them
// beside the same reads with nothing counting.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/fsprof.h"
#include "host/netprof.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/vokurl.h"
#include "host/xtoolreg.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user.h"

namespace {

namespace fs = std::filesystem;

// A large HTTP download and many small file reads are timed, each in two ways. A World, made on
// first use, writes the test files, starts the component host and launches a local server, which
// reports its port through a file. Both download benchmarks then ask that server for the same
// address, and both read benchmarks share one routine that differs in whether the profiling hook
// is installed. When the program ends, the World signals the server to stop and removes its
// folder.
std::string win_path(const fs::path& p) {
  std::string s = "C:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct World {
  fs::path dir;
  int port = 0;
  std::string stop_file;
  World() {
    dir = fs::temp_directory_path() / ("q5-inet-bench-" + std::to_string(win::GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir / "MORXS");
    fs::create_directories(dir / "win");
    fs::create_directories(dir / "www");
    fs::copy_file(Q5_INET_P32, dir / "MORXS" / "inet.p32");
    {
      // The inner block closes the stream, so all 50 pieces of 1,048,576 bytes are on disk before
      // the server is started.
      std::ofstream big(dir / "www" / "big.bin", std::ios::binary);
      std::string chunk(1 << 20, 'b');
      for (int i = 0; i < 50; ++i) big << chunk;
    }
    std::ofstream(dir / "small.bin", std::ios::binary) << std::string(1 << 16, 's');
    // Both folders are set before vok_host_start_all runs.
    win::test::set_windows_folder((dir / "win").string().c_str());
    vok_set_component_folder((win_path(dir / "MORXS") + "\\").c_str());
    vok_host_start_all();
    const std::string port_file = (dir / "port").string();
    stop_file = (dir / "stop").string();
    const std::string line = std::string("/usr/bin/python3 \"") + Q5_HTTP_SERVER + "\" \"" + port_file +
                             "\" \"" + stop_file + "\" \"" + (dir / "www").string() + "\"";
    win::WinExec(line.c_str(), win::SW_HIDE);
    // WinExec does not wait for the server to be ready, so the port file is polled every 10 ms,
    // for about 10 seconds at most. A file that is absent or still empty leaves port at 0 and the
    // loop tries again.
    for (int i = 0; i < 1000 && port == 0; ++i) {
      std::ifstream f(port_file);
      if (!(f >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~World() {
    std::ofstream(stop_file) << "stop";
    vok_host_stop();
    // The stop file lies in the folder about to be removed, so the server gets a moment to notice
    // it first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fs::remove_all(dir);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/files/big.bin"; }
};

World& world() {
  static World w;
  return w;
}

void BM_UrlOpenStream50MB(benchmark::State& state) {
  const std::string url = world().url();
  for (auto _ : state) {
    VokInterface* s = nullptr;
    if (url_open_stream(url.c_str(), &s) != VOK_OK || !s) {
      state.SkipWithError("the stream did not open");
      break;
    }
    uint32_t end = 0;
    reinterpret_cast<const VokByteStreamOps*>(s->ops)->get_end(s, &end);
    benchmark::DoNotOptimize(end);
    vok_unk_release(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 50 * (1 << 20));
}
// Much of a download is spent waiting on another process, which CPU time would not show, so
// wall-clock time is used for both downloads.
BENCHMARK(BM_UrlOpenStream50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// libcurl takes any return value other than the number of bytes offered as a failed write and ends
// the transfer.
size_t into_string(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

void BM_CurlIntoMemory50MB(benchmark::State& state) {
  const std::string url = world().url();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    std::string body;
    // A new handle for each pass means a new connection too, since libcurl keeps open connections
    // with the handle.
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, into_string);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("curl failed");
    curl_easy_cleanup(e);
    benchmark::DoNotOptimize(body.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 50 * (1 << 20));
}
BENCHMARK(BM_CurlIntoMemory50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 reads of 4 KB from a 64 KB file, with or without the profiling
// hook installed.
void file_reads(benchmark::State& state, bool profiled) {
  FilePath* p = nullptr;
  fsp_new_from_text(win_path(world().dir / "small.bin").c_str(), &p);
  FsFile f = fs_open_file(p, FS_MODE_READ);
  fsp_free(p);
  netprof_clear();
  // The hook is set explicitly in both cases, so the result does not depend on which benchmark ran
  // before.
  if (profiled)
    netprof_start(nullptr);
  else
    fs_read_hook() = FsReadHook{};
  // The offset i % 16 * 4096 runs from 0 to 61,440 and then starts over. The last of the 16 reads
  // ends at 65,536, exactly the size of small.bin, so every read can be a full one.
  static char buffer[4096];
  for (auto _ : state)
    for (int i = 0; i < 100000; ++i)
      benchmark::DoNotOptimize(fs_read_file(f, buffer, sizeof buffer, FS_FROM_START, (i % 16) * 4096));
  fs_close_file(f);
  // Takes the hook off again, so that later file reads are not counted.
  fs_read_hook() = FsReadHook{};
}
void BM_FileReadsProfiled(benchmark::State& state) {
  file_reads(state, true);
}
void BM_FileReadsUnprofiled(benchmark::State& state) {
  file_reads(state, false);
}
BENCHMARK(BM_FileReadsProfiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadsUnprofiled)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
