// The icon store as a piece grows: creating icons with a few tagged entries
// each, saving, reopening and walking the whole tree. The figure to watch is
// the time per icon across the sizes: it should stay flat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench/store_bench_util.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSlot = 20;

RecordFileOpen request(FilePath* p) {
  // The request only borrows the path pointer, so the path has to outlive every request made from
  // it.
  return RecordFileOpen{p, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
}

int count_icon(IconId, void* user) {
  ++*static_cast<long*>(user);
  // Returning 1 lets the walk go on to the next icon.
  return 1;
}

void BM_IconsCreateSaveReopenWalk(benchmark::State& state) {
  // Static because the library may call this function several times for one size, and again for
  // each size; one folder and drive mapping serve them all.
  static store_bench::DriveFolder folder('I', "q5icons-");
  const long n = state.range(0);
  // The record manager stays up for the other benchmarks of the run.
  if (!store_bench::store_up() || nd_files_init() != 1) {
    state.SkipWithError("the store did not start");
    return;
  }
  FilePath* path = nullptr;
  fsp_new_from_text("I:\\icons.q5", &path);
  for (auto _ : state) {
    RecordFileOpen r = request(path);
    if (nd_file_create(&r, kSlot) != 0) {
      state.SkipWithError("create failed");
      break;
    }
    const IconId root = nd_make_id(kSlot, 1);
    IconId map = 0, last = 0;
    for (long k = 0; k < n; ++k) {
      // Every hundredth icon is a map and the 99 after it are its contents: n = 1000 gives 10 maps
      // and 990 calculation icons. Clearing last makes the next icon start the new map's main
      // list.
      if (k % 100 == 0) {
        IconId m = nd_create_icon(kSlot, ND_MAP, "", 0);
        if (!m) {
          state.SkipWithError("create icon failed");
          return;
        }
        nd_link_icon(m, map ? map : root, map ? 1 : ND_LIST_MAIN);
        map = m;
        last = 0;
        continue;
      }
      IconId c = nd_create_icon(kSlot, ND_CALC, "", 0);
      if (!c) {
        state.SkipWithError("create icon failed");
        return;
      }
      // Later icons are linked through the previous one rather than by position, so the benchmark
      // never passes a place that grows with the list.
      nd_link_icon(c, last ? last : map, last ? 1 : ND_LIST_MAIN);
      last = c;
      if (nd_put_block(c, 1001, "compiled", 8) != 0 || nd_put_long(c, 3001, static_cast<int32_t>(k)) != 0 ||
          nd_put_str(c, 29, "entry text") != 0) {
        state.SkipWithError("icon data failed");
        return;
      }
    }
    if (nd_file_save(kSlot, 0) != 0 || nd_file_close(kSlot) != 0) {
      state.SkipWithError("save failed");
      break;
    }
    // The file was closed above, so the walk runs over a tree opened again from what was saved.
    r = request(path);
    if (nd_file_open(kSlot, &r, false, ut_record_file_header, RM_SIG_PIECE) != 0) {
      state.SkipWithError("reopen failed");
      break;
    }
    long visited = 0;
    nd_walk(root, 1, count_icon, &visited);
    // The walk starts at the root, but the expected count is only the n icons created here,
    // without the root.
    if (visited != n) {
      state.SkipWithError("walk missed icons");
      break;
    }
    if (nd_file_close(kSlot) != 0) {
      state.SkipWithError("close failed");
      break;
    }
  }
  fsp_free(path);
  // Pairs with the nd_files_init at the top, which every call of this function makes anew.
  nd_files_shutdown();
  // The flags give n times the iterations over the time, then invert it. With n = 1000, 10
  // iterations in 2 seconds make 5,000 icons a second, shown as 200 microseconds per icon.
  state.counters["per_icon"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_IconsCreateSaveReopenWalk)->Arg(1000)->Arg(5000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
