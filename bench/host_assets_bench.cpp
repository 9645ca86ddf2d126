// The asset cache freeing the media of 10,000 idle nodes, least recently
// idle first, beside walking the same count of nodes of a std::list (the
// bare cost of visiting them).
#include <benchmark/benchmark.h>

#include <list>
#include <vector>

#include "host/ixasset.h"

namespace {

// An asset whose media say they hold 100 bytes; every other call succeeds.
VokResult ok(VokInterface*) {
  return VOK_OK;
}
uint32_t one(VokInterface*) {
  return 1;
}
VokResult memory(VokInterface*, int32_t* n) {
  *n = 100;
  return VOK_OK;
}
struct Asset {
  VokInterface face;
};
const VokAssetOps& asset_ops() {
  static VokAssetOps o = [] {
    VokAssetOps t{};
    t.unk.add_ref = one;
    t.unk.release = one;
    t.free_media = ok;
    t.free_props = ok;
    t.get_media_memory = memory;
    return t;
  }();
  return o;
}

// A cache node with no stored media and no host callback.
struct BenchNode : AssetNodeCache {
  explicit BenchNode(IconId icon) : AssetNodeCache(icon) {}
  VokResult attach_callback() override { return VOK_OK; }
  VokResult open_media() override { return VOK_OK; }
};

void BM_PurgeIdleNodes(benchmark::State& state) {
  const int n = int(state.range(0));
  Asset asset{{reinterpret_cast<const VokOp*>(&asset_ops())}};
  icon_asset_cache_start();
  std::vector<BenchNode*> nodes;
  for (int i = 0; i < n; ++i) {
    auto* node = new BenchNode(IconId(0x10000 + i));
    node->attach(&asset.face, 0);
    ix_insert(node, node->icon());
    nodes.push_back(node);
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (BenchNode* node : nodes) node->open();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ix_purge(0xFFFFFFFFu));
  }
  ix_cache_free_all();
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_PurgeIdleNodes)->Arg(10000);

void BM_ListWalkBaseline(benchmark::State& state) {
  std::list<uint32_t> nodes(size_t(state.range(0)), 100);
  for (auto _ : state) {
    uint64_t freed = 0;
    for (uint32_t& bytes : nodes) {
      freed += bytes;
      benchmark::DoNotOptimize(bytes);
    }
    benchmark::DoNotOptimize(freed);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ListWalkBaseline)->Arg(10000);

}  // namespace
