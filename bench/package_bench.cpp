// Compacting and packaging pieces of 1,000 to 20,000 icons with media (a
// picture record on every tenth icon, a sound in chunks on every
// fiftieth), beside the record manager's own compacted copy of the same
// file (rm_save_copy), the least any writer of the whole file must do.
// The ratio to read: compact (and package) over the record manager's copy.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "fileops/flwopt.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;

store_bench::DriveFolder& folder() {
  static store_bench::DriveFolder f('P', "q5package-");
  return f;
}

bool up() {
  folder();
  static const bool ok = store_bench::store_up() && nd_files_init() == 1;
  return ok;
}

FilePath* path_of(const std::string& name) {
  FilePath* p = nullptr;
  fsp_new_from_text(("P:\\" + name).c_str(), &p);
  return p;
}

// The piece of that many icons, open in slot 1 (made once per size): maps
// of twenty icons each, every other slot left free so that compacting has
// holes to close.
bool open_piece(long icons) {
  static long open_size = 0;
  if (open_size == icons) return true;
  if (open_size) nd_file_close(1);
  open_size = 0;
  FilePath* p = path_of("p" + std::to_string(icons) + ".q5");
  RecordFileOpen request{p, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  const int made = nd_file_create(&request, 1);
  fsp_free(p);
  if (made != 0) return false;
  std::vector<uint8_t> picture(2048, 0x5A), sound(6000, 0x33);
  IconId map = 0;
  for (long i = 0; i < icons; ++i) {
    if (i % 20 == 0) {
      map = nd_create_icon(1, ND_MAP, ("Map " + std::to_string(i)).c_str(), 0);
      if (!map) return false;
      nd_link_at(map, nd_make_id(1, 1), ND_LIST_MAIN, 30000);
      continue;
    }
    const int16_t type = i % 50 == 1 ? ND_SOUND : i % 10 == 1 ? ND_DISPLAY : ND_CALC;
    const IconId icon = nd_create_icon(1, type, ("Icon " + std::to_string(i)).c_str(), 0);
    if (!icon) return false;
    nd_link_at(icon, map, ND_LIST_MAIN, 30000);
    const int32_t value = static_cast<int32_t>(i);
    nd_put_block(icon, 1701, &value, sizeof value);
    if (type == ND_DISPLAY) {
      const RecordId g = nd_new_graphics_record(icon);
      win::HGLOBAL h = mem_new_copy(picture.data(), static_cast<uint32_t>(picture.size()));
      if (!g || rm_put_record(g, 52, h, static_cast<uint32_t>(picture.size())) != 0) return false;
      rm_release_record(g, 0);
    } else if (type == ND_SOUND) {
      win::HGLOBAL h = mem_new_copy(sound.data(), static_cast<uint32_t>(sound.size()));
      nd_chunks_store_data(icon, 56, h, 0, static_cast<uint32_t>(sound.size()), 4096, 1, 1);
      mem_free(h);
    }
    // A hole after every icon.
    if (IconId gap = nd_create_icon(1, ND_CALC, "", 0)) nd_free_icon(gap);
  }
  if (nd_file_save(1, 0) != 0) return false;
  open_size = icons;
  return true;
}

void BM_Package(benchmark::State& state, int mode) {
  if (!up() || !open_piece(state.range(0))) return state.SkipWithError("no piece");
  const uint32_t sig = mode ? RM_SIG_PACKAGED_PIECE : RM_SIG_PIECE;
  for (auto _ : state) {
    FilePath* p = path_of("out.q5");
    fs_delete_file(p);
    RecordFileOpen request{p, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, sig, 1};
    const int opened = rm_open_file(&request);
    fsp_free(p);
    if (opened != 0) return state.SkipWithError("no destination");
    const int r = package_file(mode, 1, FLW_DESTINATION);
    if (nd_file_is_open(FLW_DESTINATION)) {
      nd_file_close(FLW_DESTINATION);
    } else {
      rm_close_file(FLW_DESTINATION);
    }
    nd_clear_file_entry(FLW_DESTINATION);
    if (r != 0) return state.SkipWithError("writer failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Compact(benchmark::State& state) {
  BM_Package(state, 0);
}
void BM_PackagePiece(benchmark::State& state) {
  BM_Package(state, FLW_MODE_PACKAGE);
}

void BM_RecordManagerSaveCopy(benchmark::State& state) {
  if (!up() || !open_piece(state.range(0))) return state.SkipWithError("no piece");
  for (auto _ : state) {
    // The record manager writes into an existing, empty file.
    { std::ofstream(folder().dir / "copy.q5", std::ios::trunc); }
    FilePath* p = path_of("copy.q5");
    FsFile handle = fs_open_file(p, FS_MODE_READ_WRITE);
    fsp_free(p);
    const int r = rm_save_copy(1, &handle, RM_SIG_PIECE, 0);
    fs_close_file(handle);
    if (r != 0) return state.SkipWithError("copy failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Compact)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackagePiece)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordManagerSaveCopy)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
