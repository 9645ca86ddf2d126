// A rescan of the guide-object bank over 1,000 models in 20 categories,
// beside listing the same folders and reading the first 96 bytes of each
// model with the file layer. The ratio to read: the rescan over the plain
// listing and reads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "fileops/gdbank.h"
#include "frame/mem32_w.h"
#include "shell/clip.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace {

// Measures a rescan of the guide bank against the bare cost of finding and opening the same files.
// Both benchmarks first call up(), which once per process builds a model with model_bytes() and
// writes it as 20 × 50 = 1,000 identical files. The files are written through the host path of
// folder() and read back as G:\Guide\, so that drive mapping has to stay in place for the whole
// run. When set-up fails, both benchmarks are skipped with an error.
constexpr int kCategories = 20, kPerCategory = 50;

// Built on first use and kept until the process ends, because both benchmarks read the files under
// it.
store_bench::DriveFolder& folder() {
  static store_bench::DriveFolder f('G', "q5bank-");
  return f;
}

// A model file's bytes: a block of kind "QMOD" with a header record and
// empty tables, as the bank reads it.
std::vector<char> model_bytes() {
  // Stays empty on every failure path, and up() takes an empty result as a failed set-up.
  std::vector<char> out;
  MemoryFile* file = nullptr;
  if (cb_create_block_file(RM_SIG_MODEL, 8192, &file) != 0) return out;
  ClipHeader h;
  h.signature = RM_SIG_CLIPBOARD;
  h.first_type = 1;
  h.symbol = 1;
  h.colour = 0x00FF00;
  std::snprintf(h.description, sizeof h.description, "%s", "bench");
  // The file is saved only once the record has been written. If either step fails, control falls
  // through to the plain close at the end, which asks for no bytes.
  if (cb_write_record(h, ClipTables{}) == 0 && nd_file_save(CB_FILE, 0) == 0) {
    win::HGLOBAL bytes{};
    uint32_t length = 0;
    // This close hands over the finished image as a memory block and its length. The block belongs
    // to this function from here on, so it is copied into the vector before being unlocked and
    // freed.
    cb_close_block_file(file, &bytes, &length);
    if (bytes) {
      const char* p = static_cast<const char*>(mem_lock(bytes));
      out.assign(p, p + length);
      mem_unlock(bytes);
      mem_free(bytes);
    }
    return out;
  }
  cb_close_block_file(file);
  return out;
}

bool up() {
  // The static holds the first result, so the files are written once and a failed set-up is not
  // tried again.
  static const bool ok = [] {
    if (!store_bench::store_up() || nd_files_init() != 1) return false;
    gd_bank_set_quiet(true);
    const std::vector<char> bytes = model_bytes();
    if (bytes.empty()) return false;
    for (int c = 0; c < kCategories; ++c) {
      const auto dir = folder().dir / "Guide" / ("Category " + std::to_string(c));
      std::filesystem::create_directories(dir);
      for (int m = 0; m < kPerCategory; ++m) {
        std::ofstream out(dir / ("model" + std::to_string(m) + ".q5d"), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
    }
    return true;
  }();
  return ok;
}

void BM_BankRescan(benchmark::State& state) {
  if (!up()) return state.SkipWithError("set-up failed");
  // One bank serves all iterations: the first rescan meets an empty bank, later ones a bank that
  // already holds the entries. Its initialisation is not timed.
  GuideObjectBank bank;
  gd_bank_init(&bank, 2);
  for (auto _ : state) {
    if (gd_rescan_folder_at(&bank, "G:\\Guide\\") != 0) return state.SkipWithError("rescan failed");
    benchmark::DoNotOptimize(gd_bank_count(&bank));
  }
  // Read before the bank is freed. It shows how many models the last rescan found.
  state.counters["entries"] = gd_bank_count(&bank);
  gd_bank_free(&bank);
}
BENCHMARK(BM_BankRescan)->Unit(benchmark::kMillisecond);

// The same folders listed and every model's first 96 bytes read.
void BM_ListAndReadHeaders(benchmark::State& state) {
  if (!up()) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    int files = 0;
    win::WIN32_FIND_DATAA d{};
    win::HANDLE top = win::FindFirstFileA("G:\\Guide\\*.*", &d);
    // The names are collected first because the search below reuses d, which would overwrite the
    // entry the outer search is on.
    std::vector<std::string> categories;
    if (top != win::INVALID_HANDLE_VALUE) {
      do {
        const std::string name = d.cFileName;
        // Without the test for the dot entries, the folder itself and its parent would be listed
        // as categories.
        if (name != "." && name != ".." && (d.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY))
          categories.push_back("G:\\Guide\\" + name + "\\");
      } while (win::FindNextFileA(top, &d));
      win::FindClose(top);
    }
    for (const std::string& c : categories) {
      win::HANDLE h = win::FindFirstFileA((c + "*.*").c_str(), &d);
      if (h == win::INVALID_HANDLE_VALUE) continue;
      do {
        // This also passes over the dot entries, which carry the directory attribute.
        if (d.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) continue;
        win::HANDLE f =
            win::CreateFileA((c + d.cFileName).c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                             win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
        if (f == win::INVALID_HANDLE_VALUE) continue;
        char header[96];
        win::DWORD got = 0;
        win::ReadFile(f, header, sizeof header, &got, nullptr);
        benchmark::DoNotOptimize(header);
        win::CloseHandle(f);
        ++files;
      } while (win::FindNextFileA(h, &d));
      win::FindClose(h);
    }
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_ListAndReadHeaders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
