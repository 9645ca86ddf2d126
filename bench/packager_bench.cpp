// Packaging a 100 MB packaged piece of 10,000 records for the web (records
// read whole and placed into 16,000-byte and 1 MB segments, header image
// rewritten, map written and renamed into place) beside copying the same
// file with the file layer's copy of an open file, and beside the least the
// host can do to make the same files: a plain loop of open, write and close
// over the segments a job made, the packaged file read whole first. The
// piece is made once by the record manager's own copy; every call's result
// is checked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "packager/pkpath.h"
#include "packager/pkweb.h"
#include "store/record.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 10000;
constexpr uint32_t kAverage = 10000;  // 10,000 records of about 10 KB: 100 MB

struct Fixture {
  fs::path dir;
  bool ok = false;
  uint64_t bytes = 0;

  Fixture() {
    if (!store_bench::store_up()) return;
    fs_table_create();
    std::random_device rd;
    dir = fs::temp_directory_path() / ("q5pk-bench-" + std::to_string(rd()));
    fs::create_directories(dir / "out");
    win::test::map_drive('R', dir.string().c_str());
    ok = make_piece();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static bool open_slot(int slot, const char* path, uint16_t flags) {
    FilePath* p = nullptr;
    if (fsp_new_from_text(path, &p) != 0) return false;
    RecordFileOpen request{p, static_cast<int16_t>(slot), flags, ut_record_file_header, RM_SIG_PIECE, 1};
    const int r = rm_open_file(&request);
    fsp_free(p);
    return r == 0;
  }

  bool make_piece() {
    if (!open_slot(6, "R:\\work.q5", RM_OPEN_WRITE)) return false;
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> size(kAverage / 2, kAverage * 3 / 2);
    std::vector<uint8_t> data(kAverage * 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(rng());
    for (int n = 0; n < kRecords; ++n) {
      const uint32_t s = size(rng);
      win::HGLOBAL h = mem_alloc(s, MEM_MOVABLE);
      if (!h) return false;
      std::memcpy(mem_lock(h), data.data() + (n % 997), s);
      mem_unlock(h);
      const RecordId id = rm_make_id(6, static_cast<uint32_t>(n + 2));
      // Type 56 is stored as it is (no packing), as media records are.
      if (rm_put_record(id, 56, h, s) != 0) return false;
      rm_release_record(id, 0);
      if (n % 500 == 499 && rm_commit(6, 0) != 0) return false;
    }
    if (rm_commit(6, 0) != 0) return false;
    FsFile f = pk_create_file("R:\\big.q5r");
    if (!f.handle && !f.tag) return false;
    const int r = rm_save_copy(6, &f, RM_SIG_PACKAGED_PIECE, 0);
    fs_close_file(f);
    rm_close_file(6);
    fs::remove(dir / "work.q5");
    bytes = fs::file_size(dir / "big.q5r");
    return r == 0 && store_bench::sync_file("R:\\big.q5r");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

PkRun run_of(uint32_t segment_size, const std::string& map_folder) {
  PkRun run;
  run.home_folder = "R:\\";
  run.home_map_folder = map_folder;
  PkQueueEntry entry;
  entry.path = "R:\\big.q5r";
  entry.map = map_folder + "big.qgm";
  entry.prefix = "big";
  entry.segment_size = segment_size;
  run.queue.push_back(entry);
  return run;
}

struct Segment {
  std::string name;
  uint64_t start = 0, length = 0;
};

// The segments (and the map, as one more file of its length) a job makes
// at a segment size, taken from the map of one run into a folder of its own.
const std::vector<Segment>& segments_of(uint32_t segment_size) {
  static std::map<uint32_t, std::vector<Segment>> made;
  auto it = made.find(segment_size);
  if (it != made.end()) return it->second;
  std::vector<Segment>& out = made[segment_size];
  Fixture& f = fixture();
  const fs::path folder = f.dir / "plan";
  fs::create_directories(folder);
  PkUi ui;
  PkRun run = run_of(segment_size, "R:\\plan\\");
  if (pk_package_file(ui, run, run.queue[0]) == 0) {
    std::ifstream map(folder / "big.qgm", std::ios::binary);
    std::string line;
    while (std::getline(map, line)) {
      if (line.rfind("seg\t", 0) != 0) continue;
      Segment seg;
      const size_t a = line.find('\t', 4) + 1, b = line.find('\t', a), c = line.find('\t', b + 1);
      seg.name = line.substr(a, b - a);
      seg.start = std::stoull(line.substr(b + 1, c - b - 1));
      seg.length = std::stoull(line.substr(c + 1));
      out.push_back(seg);
    }
    out.push_back({"big.qgm", 0, fs::file_size(folder / "big.qgm")});
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return out;
}

void BM_PackageForWeb(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("the packaged piece could not be made");
    return;
  }
  PkUi ui;
  ui.warning = [&](int, const std::string&, const std::string& b) { state.SkipWithError(b.c_str()); };
  const bool fresh = state.range(1) != 0;
  for (auto _ : state) {
    if (fresh) {
      // Nothing of an earlier run to replace.
      state.PauseTiming();
      std::error_code ec;
      fs::remove_all(f.dir / "out", ec);
      fs::create_directories(f.dir / "out");
      state.ResumeTiming();
    }
    PkRun run = run_of(static_cast<uint32_t>(state.range(0)), "r:\\out\\");
    if (pk_package_file(ui, run, run.queue[0]) != 0) {
      state.SkipWithError("packaging failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
// Arguments: segment size; 1 when the folder is empty (0: the earlier
// run's map and segments are replaced).
BENCHMARK(BM_PackageForWeb)
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The host's own floor for the same files: the packaged file read whole,
// then each segment's bytes written to a new file of its name (open, write,
// close), into an emptied folder. (Over the earlier files with
// truncation is no lower floor: the file system then writes each file out
// at its close.)
void BM_PlainLoopMakingTheSameFiles(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("the packaged piece could not be made");
    return;
  }
  const std::vector<Segment>& segments = segments_of(static_cast<uint32_t>(state.range(0)));
  if (segments.size() < 2) {
    state.SkipWithError("the job made no segments");
    return;
  }
  const fs::path out = f.dir / "floor";
  std::vector<char> bytes(f.bytes);
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    state.ResumeTiming();
    // Unbuffered streams: each read and write is one call of the host's.
    std::FILE* in = std::fopen((f.dir / "big.q5r").c_str(), "rb");
    bool ok = in && std::setvbuf(in, nullptr, _IONBF, 0) == 0 &&
              std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    if (in) std::fclose(in);
    for (const Segment& seg : segments) {
      if (!ok) break;
      // The map is one more file of its length; its bytes are taken from
      // the start of the piece.
      const char* from = bytes.data() + (seg.start + seg.length <= bytes.size() ? seg.start : 0);
      std::FILE* file = std::fopen((out / seg.name).c_str(), "wbx");
      ok = file && std::setvbuf(file, nullptr, _IONBF, 0) == 0 &&
           std::fwrite(from, 1, seg.length, file) == seg.length;
      if (file && std::fclose(file) != 0) ok = false;
    }
    if (!ok) {
      state.SkipWithError("the plain loop failed");
      break;
    }
  }
  state.counters["files"] = static_cast<double>(segments.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_PlainLoopMakingTheSameFiles)
    ->Arg(16000)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CopyOpenFile(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("the packaged piece could not be made");
    return;
  }
  const bool fresh = state.range(0) != 0;
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      std::error_code ec;
      fs::remove(f.dir / "out" / "copy.q5r", ec);
      state.ResumeTiming();
    }
    FsFile in = pk_open_file("R:\\big.q5r", FS_MODE_READ);
    FsFile out = pk_create_file("R:\\out\\copy.q5r");
    const int r = fs_copy_open_file(&in, &out, 0, nullptr);
    fs_close_file(out);
    fs_close_file(in);
    if (r != 0) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_CopyOpenFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
