// Files imported into icons of a piece and into a library window, beside
// the file layer copying the same bytes: pairs of a 1 MB picture (stored as a record) and a 5 MB wave
// sound (cut into chunks), the piece saved after each sound, since one
// save's worth of chunks must stay within the record cache. Q5_BENCH_FILES
// pairs a run (from the environment, else 10).
//
// One file holds at most 65,535 records, and a 5 MB sound takes 1,280
// chunk records of 4,096 bytes: a file takes about 51 such pairs, so 100
// pairs (200 files) cannot go into one. BM_PairsOneFileHolds imports
// pairs until the file refuses one and reports how many it took.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/media_bench_util.h"
#include "display/bmpbut_w.h"
#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/cltable.h"
#include "fileops/clwin.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "media/meddata.h"
#include "media/medimp.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

namespace fs = std::filesystem;
#ifndef Q5_BENCH_FILES
#define Q5_BENCH_FILES 10
#endif
const int kPairs = [] {
  const char* v = std::getenv("Q5_BENCH_FILES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : Q5_BENCH_FILES;
}();
constexpr uint32_t kPicture = 1u << 20;
constexpr uint32_t kSound = 5u << 20;

using media_bench::win_path;

std::string noise(uint32_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) seed = seed * 1103515245u + 12345u, c = char(seed >> 16);
  return s;
}

struct World : media_bench::Host {
  World() : Host("q5-media-import-bench-") {
    std::string wav = noise(kSound, 7);
    auto* p = reinterpret_cast<uint8_t*>(wav.data());
    std::memcpy(p, "RIFF", 4);
    le_put32(p + 4, kSound - 8);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    le_put32(p + 16, 16);
    le_put16(p + 20, 1);
    le_put16(p + 22, 2);
    le_put32(p + 24, 22050);
    le_put32(p + 28, 22050 * 4);
    le_put16(p + 32, 4);
    le_put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    le_put32(p + 40, kSound - 44);
    for (int i = 0; i < kPairs; ++i) {
      std::ofstream(dir / ("p" + std::to_string(i) + ".png"), std::ios::binary) << noise(kPicture, i + 1);
      std::ofstream(dir / ("s" + std::to_string(i) + ".wav"), std::ios::binary) << wav;
    }
    start();
  }
  std::string file(char kind, int i) const {
    return win_path(dir / (std::string(1, kind) + std::to_string(i) + (kind == 'p' ? ".png" : ".wav")));
  }
};
World& world() {
  static World w;
  return w;
}

const MedProgress kQuiet = {[](const char*, int32_t) { return 1; }, [](int32_t, const char*) {},
                            []() { return 0; }, []() {}};

int import_into(int16_t type, const std::string& path, uint32_t category) {
  const IconId icon = nd_create_icon(1, type, "m", 0);
  FilePath* p = nullptr;
  if (!icon || fsp_new_from_text(path.c_str(), &p) != 0) return 8;
  ImportContext c;
  ImportRequest q;
  q.path = p;
  q.icon = icon;
  q.category = category;
  const int r = med_import_file(&c, &q);
  fsp_free(p);
  return r;
}

void BM_ImportPairs(benchmark::State& state) {
  World& w = world();
  med_set_progress(&kQuiet);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(w.dir / "piece.q5p");
    w.create_piece("piece.q5p");
    state.ResumeTiming();
    int r = 0;
    for (int i = 0; i < kPairs && r == 0; ++i) {
      r = import_into(ND_DISPLAY, w.file('p', i), MED_CAT_IMAGE);
      if (r == 0) r = import_into(ND_SOUND, w.file('s', i), MED_CAT_SOUND);
      if (r == 0) r = nd_file_save(1, 0);
    }
    state.PauseTiming();
    nd_file_close(1);
    state.ResumeTiming();
    if (r) {
      state.SkipWithError(("import " + std::to_string(r)).c_str());
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPairs * 2);
}
BENCHMARK(BM_ImportPairs)->Unit(benchmark::kMillisecond)->Iterations(2);

// Pairs into one piece until an import fails: the count taken and the
// answer of the one refused (5003: no record number left).
void BM_PairsOneFileHolds(benchmark::State& state) {
  World& w = world();
  med_set_progress(&kQuiet);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(w.dir / "piece.q5p");
    w.create_piece("piece.q5p");
    state.ResumeTiming();
    int r = 0, pairs = 0;
    for (; r == 0; ++pairs) {
      r = import_into(ND_DISPLAY, w.file('p', pairs % kPairs), MED_CAT_IMAGE);
      if (r == 0) r = import_into(ND_SOUND, w.file('s', pairs % kPairs), MED_CAT_SOUND);
      if (r == 0) r = nd_file_save(1, 0);
    }
    state.PauseTiming();
    nd_file_close(1);
    state.ResumeTiming();
    state.counters["pairs"] = pairs - 1;
    state.counters["refused_with"] = r;
  }
}
BENCHMARK(BM_PairsOneFileHolds)->Unit(benchmark::kMillisecond)->Iterations(1);

// The shell a library window needs: the window list, the map, a main
// window and the library windows' class; made once.
void start_shell() {
  static const bool started = [] {
    clib_init();
    wl_init();
    map_sel_start();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ImportBenchMain";
    win::RegisterClassA(&wc);
    wnd_set_main_window(win::CreateWindowExA(0, "ImportBenchMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0,
                                             800, 600, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr));
    map_init();
    bmpbutt_register(win::HINSTANCE());
    clwnd_register();
    fileops_install_hooks();
    OpenEngineHooks& h = open_engine_hooks();
    h.restore = [](const char*, int) { return 0; };
    h.start = [](const char*) { return 0; };
    h.reset = [] {};
    h.finish = [](int) { return 0; };
    return true;
  }();
  (void)started;
}

// An empty library file beside the piece, saved and closed.
int make_library(const World& w, const char* name) {
  CurrentPieceRecord record;
  fs::remove(w.dir / name);
  fsp_new_from_text(win_path(w.dir / name).c_str(), &record.path);
  record.file = 20;
  int r = open_create_record_file(&record, 1);
  if (r == 0) r = nd_file_save(20, 0);
  cl_close_file_record(&record);
  return r;
}

// The files dropped into a library window one by one, each a new library
// icon holding its medium; the library saved after each sound, as above.
void BM_ImportPairsIntoLibraryWindow(benchmark::State& state) {
  World& w = world();
  med_set_progress(&kQuiet);
  start_shell();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(w.dir / "P.q5p");
    int r = open_new_piece(win_path(w.dir / "P.q5p").c_str());
    if (r == 0) r = make_library(w, "L.q5l");
    const int entry = r == 0 ? cl_new_entry(0, 0, nullptr) : 0;
    FilePath* lp = nullptr;
    fsp_new_from_text(win_path(w.dir / "L.q5l").c_str(), &lp);
    if (entry) {
      cl_set_entry_path(entry, lp, 1);
      r = clib_open_library(1, lp, entry, 0, 0);
    }
    fsp_free(lp);
    const win::HWND window = r == 0 && entry ? clwnd_open(entry, win::HWND()) : win::HWND();
    if (!window) r = r ? r : 8;
    state.ResumeTiming();
    for (int i = 0; i < kPairs && r == 0; ++i) {
      for (char kind : {'p', 's'}) {
        FilePath* p = nullptr;
        fsp_new_from_text(w.file(kind, i).c_str(), &p);
        ImportContext c;
        ImportOneRequest q;
        q.window = window;
        q.path = p;
        q.category = kind == 'p' ? MED_CAT_IMAGE : MED_CAT_SOUND;
        if (r == 0) r = med_import_one(&c, &q);
        fsp_free(p);
      }
      if (r == 0) r = nd_file_save(cl_open_file_id(entry), 0);
    }
    state.PauseTiming();
    clib_close_all();
    if (open_piece_is_open()) cl_close_current_piece(0);
    state.ResumeTiming();
    if (r) {
      state.SkipWithError(("import " + std::to_string(r)).c_str());
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPairs * 2);
}
BENCHMARK(BM_ImportPairsIntoLibraryWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FileCopyPairs(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    int r = 0;
    for (int i = 0; i < kPairs && r == 0; ++i) {
      for (char kind : {'p', 's'}) {
        FilePath *from = nullptr, *to = nullptr;
        fsp_new_from_text(w.file(kind, i).c_str(), &from);
        fsp_new_from_text(win_path(w.dir / "copy.bin").c_str(), &to);
        state.PauseTiming();
        fs::remove(w.dir / "copy.bin");
        state.ResumeTiming();
        r = fs_copy_named_file(from, to, nullptr);
        fsp_free(from);
        fsp_free(to);
      }
    }
    if (r) {
      state.SkipWithError("copy failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPairs * 2);
}
BENCHMARK(BM_FileCopyPairs)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
