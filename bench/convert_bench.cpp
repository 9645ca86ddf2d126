// Upgrading a piece of 20,000 records (sound icons of one chunk each) from
// internal version 15 in memory, beside reading every record of the same
// piece through the record manager. The ratio to read: the upgrade over the reading, the cost of the
// version steps' walks over what any pass over the file costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench/store_bench_util.h"
#include "fileops/close.h"
#include "fileops/convert.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "frame/mem32_w.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;

constexpr long kIcons = 20000;
const char kPath[] = "F:\\upgrade.q5p";

struct Folder {
  fs::path dir;
  Folder() {
    dir = fs::temp_directory_path() / ("q5convert-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('F', dir.string().c_str());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The piece, open: sound icons, each with its sound in one chunk record,
// saved once so that its records are on disk.
bool piece_open() {
  static Folder folder;
  static const bool ok = [] {
    if (!store_bench::store_up() || nd_files_init() != 1) return false;
    win::test::set_message_box_dialogs(false);
    win::test::set_tick(1000);  // the progress dialog's least time passes at once
    OpenEngineHooks& h = open_engine_hooks();
    h.restore = [](const char*, int) { return 0; };
    h.start = [](const char*) { return 0; };
    h.reset = [] {};
    h.finish = [](int) { return 0; };
    if (open_new_piece(kPath) != 0) return false;
    const IconId root = nd_make_id(1, 1);
    win::HGLOBAL sound = mem_alloc(600, MEM_MOVABLE_ZERO);
    for (long i = 0; i < kIcons; ++i) {
      IconId icon = nd_create_icon(1, ND_SOUND, ("Icon " + std::to_string(i)).c_str(), 0);
      if (!icon) return false;
      nd_link_at(icon, root, ND_LIST_MAIN, static_cast<int>(i + 1));
      if (nd_chunks_store_data(icon, 60, sound, 0, 600, 600, 1, 1) != 1) return false;
      // Saved as it grows: unsaved records stay in memory.
      if (i % 2000 == 1999 && save_file(1, 0, 0, 1, 0, 1) != 0) return false;
    }
    mem_free(sound);
    return save_file(1, 0, 0, 1, 0, 1) == 0;
  }();
  return ok;
}

void BM_UpgradeFromVersion15(benchmark::State& state) {
  if (!piece_open()) return state.SkipWithError("no piece");
  for (auto _ : state) {
    state.PauseTiming();
    conv_set_file_version(1, 15);
    conv_allow_checkpoints(true);  // as on the copy the open flow converts
    state.ResumeTiming();
    if (int e = conv_upgrade_file(1))
      return state.SkipWithError(
          ("upgrade failed: " + std::to_string(e) + " " + std::to_string(rm_last_error())).c_str());
  }
  state.SetItemsProcessed(state.iterations() * kIcons);
}

// Every record got and released again, as any pass over the file does.
void BM_ReadEveryRecord(benchmark::State& state) {
  if (!piece_open()) return state.SkipWithError("no piece");
  const uint32_t records = rm_record_count(1);
  for (auto _ : state) {
    uint32_t seen = 0;
    for (uint32_t n = 1; seen < records && n < 0x10000; ++n) {
      const RecordId id = rm_make_id(1, n);
      if (!rm_record_info(id, nullptr)) continue;
      ++seen;
      if (rm_get_record(id)) rm_release_record(id, 0);
    }
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * kIcons);
}

BENCHMARK(BM_UpgradeFromVersion15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
