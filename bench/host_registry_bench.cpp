// The component allocator beside malloc and free over the small objects a
// registry is made of, and reading a cache of 1,000 registrations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/xtoolreg.h"
#include "win/kernel.h"

namespace {

// A fixed mix of 16- to 200-byte requests, all made and then all freed as a
// registry is built at start-up and released at the end (argument 0), or
// with every third object freed as the next ones are made (argument 1).
const std::vector<uint32_t>& sizes() {
  static const std::vector<uint32_t> s = [] {
    std::mt19937 rng(11);
    std::vector<uint32_t> v(4096);
    for (auto& n : v) n = 16 + rng() % 185;
    return v;
  }();
  return s;
}

template <typename Alloc, typename Free>
void churn(benchmark::State& state, Alloc alloc, Free release) {
  const auto& s = sizes();
  const bool mixed = state.range(0) != 0;
  std::vector<void*> live(s.size());
  for (auto _ : state) {
    for (size_t i = 0; i < s.size(); ++i) {
      live[i] = alloc(s[i]);
      if (mixed && i % 3 == 2) {
        release(live[i - 1]);
        live[i - 1] = nullptr;
      }
    }
    for (void*& p : live) {
      if (p) release(p);
      p = nullptr;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

void BM_ComponentAllocator(benchmark::State& state) {
  VokAllocator* a = vok_allocator_new(0, 0, nullptr, 0);
  churn(
      state, [a](uint32_t n) { return vok_alloc(a, n); }, [a](void* p) { vok_free(a, p); });
  vok_allocator_release(a);
}
BENCHMARK(BM_ComponentAllocator)->Arg(0)->Arg(1);

void BM_Malloc(benchmark::State& state) {
  // calloc, since the component allocator zero-fills what it hands out.
  churn(
      state, [](uint32_t n) { return std::calloc(1, n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_Malloc)->Arg(0)->Arg(1);

// The bytes of a cache holding 1,000 registrations in 100 component files.
const std::vector<uint8_t>& cache_bytes() {
  static const std::vector<uint8_t> bytes = [] {
    VokHost* h = vok_host_new(nullptr);
    VokRegistry* r = h->registry;
    r->ops->rebuild_file_index(vok_iface(r));
    int n = 0;
    for (int f = 0; f < 100; ++f) {
      RegDictionary *file = nullptr, *morx = nullptr;
      std::string path = "C:\\comp\\c" + std::to_string(f) + ".txt";
      r->ops->add_file(vok_iface(r), path.c_str(), uint32_t(f), 0, 0, &file);
      r->ops->add_morx(vok_iface(r), file, nullptr, &morx);
      VokObjectList* regs = reg_dict_list(morx, "_rt_RegDictList", true);
      for (int i = 0; i < 10; ++i, ++n) {
        RegDictionary* reg = reg_dict_new(h->alloc, h->keys, 6);
        VokIID id{uint32_t(n), 1, 2, {3}};
        reg_dict_put(reg, REG_GUID, &id, 16, "ClassID");
        reg_dict_put(reg, REG_GUID, &id, 16, "InterfaceID");
        reg_dict_put(reg, REG_TEXT, ("Component number " + std::to_string(n)).c_str(), 0,
                     "displayNameString");
        uint32_t caps = 0x1234;
        reg_dict_put(reg, REG_INT32, &caps, 4, "assetCaps");
        regs->ops->add_head(vok_iface(regs), reg);
        reg_dict_release(reg);
      }
    }
    std::string path = "/tmp/q5-host-bench-" + std::to_string(std::random_device{}()) + ".vch";
    r->ops->write_cache_file(vok_iface(r), path.c_str(), h->keys);
    vok_host_free(h);
    std::vector<uint8_t> out;
    VokAllocator* a = vok_allocator_new(0, 0, nullptr, 0);
    VokCacheFileStream* s = vok_cachestream_new(a, path.c_str(), 32768);
    if (vok_stream_open(s, 0) == VOK_OK) {
      int64_t end = 0;
      s->ops->get_end(vok_iface(s), &end);
      s->ops->seek(vok_iface(s), 0);
      out.resize(size_t(end));
      vok_stream_read(s, out.data(), uint32_t(end));
      vok_stream_close(s);
    }
    vok_stream_release(s);
    vok_allocator_release(a);
    win::DeleteFileA(path.c_str());
    return out;
  }();
  return bytes;
}

void BM_ReadCachePerRegistration(benchmark::State& state) {
  const auto& bytes = cache_bytes();
  VokHost* h = vok_host_new(nullptr);
  for (auto _ : state) {
    VokResult e = plugin_cache_read_bytes(h->registry, bytes.data(), bytes.size(), h->keys);
    if (e) state.SkipWithError("the cache was refused");
  }
  vok_host_free(h);
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_ReadCachePerRegistration);

}  // namespace

BENCHMARK_MAIN();
