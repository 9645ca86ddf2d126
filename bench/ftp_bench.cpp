// The FTP library moving a 50 MB file each way through its exports (the
// queue pumped between FtpStatus polls, as a piece waits), beside libcurl's
// active-mode transfer of the same file with the same pyftpdlib server in
// the same program.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/ucds/ftp_harness.h"

namespace {

namespace fs = std::filesystem;
// Measures download and upload throughput for a file of 50 << 20 = 52,428,800 bytes, through the
// ftp_test library wrapper and through libcurl. One World, built on first use, holds the temporary
// folder, the server and a library connection; the benchmarks stop with an error if its setup did
// not finish. The library benchmarks reuse that connection, while the libcurl ones make a new
// handle per iteration, so connecting and logging in fall inside their timing.
constexpr size_t kBytes = 50u << 20;

// The constructor returns at the first failed step and leaves ready false, so the destructor can
// meet a partly built World. Close and curl_global_cleanup run only when ready is set, while
// unloading and removing the folder happen regardless.
struct World {
  fs::path dir;
  ftp_test::Server server;
  ftp_test::Library ftp;
  int32_t id = 0;
  bool ready = false;
  World() {
    dir = fs::temp_directory_path() / ("q5-ftp-bench-" + std::to_string(win::GetCurrentProcessId()));
    fs::create_directories(dir / "served");
    fs::create_directories(dir / "local");
    std::string bytes(kBytes, 0);
    // A varying pattern: the value rises by one per byte with an extra step about every 43 bytes
    // (i = 42 gives 42, i = 43 gives 44), cut to eight bits.
    for (size_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<char>((i * 131) >> 7);
    // The temporary stream closes at the end of the statement, so the file is written out before
    // the server starts.
    std::ofstream(dir / "served" / "big.bin", std::ios::binary) << bytes;
    std::ofstream(dir / "local" / "up.bin", std::ios::binary) << bytes;
    if (!server.start("pyftpdlib", dir / "served")) return;
    if (!ftp.load(ftp_test::win_path(fs::path(Q5_UCDS_DIR) / "ftp.u32"))) return;
    id = ftp.Open();
    // Two results must be right: 1 from Connect, then 0 from wait.
    if (ftp.Connect(id, "127.0.0.1", server.port_text().c_str(), "u", "p") != 1 || ftp.wait(id) != 0) return;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ready = true;
  }
  ~World() {
    if (ready) {
      ftp.Close(id);
      curl_global_cleanup();
    }
    ftp.unload();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string url(const char* name) const { return "ftp://u:p@127.0.0.1:" + server.port_text() + "/" + name; }
};

World& world() {
  static World w;
  return w;
}

// libcurl takes a returned count other than the one it offered as a write error and ends the
// transfer.
size_t to_file(char* p, size_t size, size_t n, void* out) {
  static_cast<std::ofstream*>(out)->write(p, static_cast<std::streamsize>(size * n));
  return size * n;
}

size_t from_file(char* p, size_t size, size_t n, void* in) {
  auto* f = static_cast<std::ifstream*>(in);
  f->read(p, static_cast<std::streamsize>(size * n));
  // At the end of the file gcount is short, then 0, which tells libcurl that the upload data is
  // finished.
  return static_cast<size_t>(f->gcount());
}

void curl_common(CURL* c) {
  curl_easy_setopt(c, CURLOPT_FTPPORT, "-");  // active mode, the control connection's address
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
}

void BM_LibraryRetrieve(benchmark::State& state) {
  World& w = world();
  if (!w.ready) return state.SkipWithError("no server");
  const std::string local = ftp_test::win_path(w.dir / "local" / "down.bin");
  for (auto _ : state) {
    if (w.ftp.Retrieve(w.id, "big.bin", local.c_str()) != 1 || w.ftp.wait(w.id, 120) != 0)
      return state.SkipWithError("retrieve failed");
  }
  // Checked once, after the loop, so it covers the file left by the last iteration.
  if (fs::file_size(w.dir / "local" / "down.bin") != kBytes) state.SkipWithError("wrong size");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_CurlRetrieve(benchmark::State& state) {
  World& w = world();
  if (!w.ready) return state.SkipWithError("no server");
  for (auto _ : state) {
    // Written to a file as the library writes one.
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    std::ofstream out(w.dir / "local" / "curl.bin", std::ios::binary);
    curl_common(c.get());
    // libcurl copies string options, so the temporary URL may go at once.
    curl_easy_setopt(c.get(), CURLOPT_URL, w.url("big.bin").c_str());
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &to_file);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &out);
    const CURLcode r = curl_easy_perform(c.get());
    if (r != CURLE_OK) return state.SkipWithError(curl_easy_strerror(r));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_LibraryStore(benchmark::State& state) {
  World& w = world();
  if (!w.ready) return state.SkipWithError("no server");
  const std::string local = ftp_test::win_path(w.dir / "local" / "up.bin");
  for (auto _ : state) {
    if (w.ftp.Store(w.id, "up.bin", local.c_str()) != 1 || w.ftp.wait(w.id, 120) != 0)
      return state.SkipWithError("store failed");
  }
  if (fs::file_size(w.dir / "served" / "up.bin") != kBytes) state.SkipWithError("wrong size");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_CurlStore(benchmark::State& state) {
  World& w = world();
  if (!w.ready) return state.SkipWithError("no server");
  for (auto _ : state) {
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    std::ifstream in(w.dir / "local" / "up.bin", std::ios::binary);
    curl_common(c.get());
    curl_easy_setopt(c.get(), CURLOPT_URL, w.url("curl-up.bin").c_str());
    curl_easy_setopt(c.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c.get(), CURLOPT_READFUNCTION, &from_file);
    curl_easy_setopt(c.get(), CURLOPT_READDATA, &in);
    // The option is read through variadic arguments, so the value must already have type
    // curl_off_t.
    curl_easy_setopt(c.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kBytes));
    const CURLcode r = curl_easy_perform(c.get());
    if (r != CURLE_OK) return state.SkipWithError(curl_easy_strerror(r));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// Wall time, because much of a transfer is spent waiting, which CPU time would not count.
BENCHMARK(BM_LibraryRetrieve)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_CurlRetrieve)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_LibraryStore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_CurlStore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
