// The component host started over 200 component files (copies of one
// fixture component) without a cache, where every file is mapped for its
// class table, beside a start from a valid cache, where none is; and a host
// object made, asked for an interface and released beside new and delete
// of the same size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "win/user_peers.h"

#ifdef Q5_MORX_ALPHA

namespace fs = std::filesystem;

namespace {

std::string win_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// A folder of 200 copies of the fixture component, made once and removed
// when the program ends.
struct BenchFolder {
  fs::path dir = fs::temp_directory_path() / ("q5-host-bench-" + std::to_string(win::GetCurrentProcessId()));
  BenchFolder() {
    fs::remove_all(dir);
    fs::create_directories(dir / "MORXS");
    for (int i = 0; i < 200; ++i)
      fs::copy_file(Q5_MORX_ALPHA, dir / "MORXS" / ("c" + std::to_string(i) + ".p32"));
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& folder() {
  static const BenchFolder f;
  return f.dir;
}

void run_host(const std::string& cache) {
  VokHost* host = nullptr;
  vok_host_create(nullptr, cache.empty() ? nullptr : cache.c_str(), &CLSID_VokAppServices, 1, &host);
  vok_host_start(host);
  vok_host_add_builtin(host, vok_host_entry_points());
  vok_host_add_folder(host, (win_path(folder() / "MORXS") + "\\").c_str(), 5);
  vok_host_finish(host, nullptr, nullptr);
  benchmark::DoNotOptimize(host->classes);
  vok_host_destroy(&host);
}

void BM_HostStartCold(benchmark::State& state) {
  folder();
  for (auto _ : state) run_host("");
}
BENCHMARK(BM_HostStartCold)->Unit(benchmark::kMillisecond);

void BM_HostStartWarm(benchmark::State& state) {
  const std::string cache = win_path(folder() / "bench.vch");
  run_host(cache);  // writes the cache the runs read
  for (auto _ : state) run_host(cache);
}
BENCHMARK(BM_HostStartWarm)->Unit(benchmark::kMillisecond);

struct HostOnly {
  VokHost* host = nullptr;
  HostOnly() {
    vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host);
    vok_host_start(host);
    vok_host_add_builtin(host, vok_host_entry_points());
    vok_host_finish(host, nullptr, nullptr);
  }
  ~HostOnly() { vok_host_destroy(&host); }
};

void BM_HostObjectCreateQueryRelease(benchmark::State& state) {
  HostOnly h;
  const VokIID asset_callback = {
      0xACC33D03, 0x0136, 0x8B39, {0x00, 0x00, 0x08, 0x00, 0x07, 0xFC, 0x20, 0xC1}};
  for (auto _ : state) {
    VokInterface* owner = nullptr;
    plugin_create_instance(h.host, &CLSID_VokAssetCallback, &IID_IVokUnknown, &owner);
    VokInterface* face = nullptr;
    vok_unk_query(owner, &asset_callback, &face);
    vok_unk_release(face);
    vok_unk_release(owner);
    benchmark::DoNotOptimize(face);
  }
}
BENCHMARK(BM_HostObjectCreateQueryRelease);

// The same two blocks (instance and interface object) with new and delete.
void BM_NewDeleteSameSize(benchmark::State& state) {
  for (auto _ : state) {
    auto* owner = new char[sizeof(VokInstance) + 4]();
    auto* face = new VokInterfaceObject{};
    benchmark::DoNotOptimize(owner);
    benchmark::DoNotOptimize(face);
    delete face;
    delete[] owner;
  }
}
BENCHMARK(BM_NewDeleteSameSize);

}  // namespace

#endif
