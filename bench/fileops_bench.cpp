// Pieces of 1,000 to 20,000 icons opened and saved through the file
// operations, beside the record manager opening and committing the same
// files; and Save As of a 50 MB piece beside a plain copy of its bytes. The
// ratios to read: open and save over the record manager's own, Save As over
// the copy.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

store_bench::DriveFolder& folder() {
  static store_bench::DriveFolder f('F', "q5fileops-");
  return f;
}

bool up() {
  static const bool ok = [] {
    if (!store_bench::store_up() || nd_files_init() != 1) return false;
    win::test::set_message_box_dialogs(false);
    // Opening asks every other running copy whether it holds the file; the
    // programs others run on this machine are kept out of the measurement.
    win::test::use_private_runtime_folder();
    // No engine: the learner records are neither restored nor started.
    OpenEngineHooks& h = open_engine_hooks();
    h.restore = [](const char*, int) { return 0; };
    h.start = [](const char*) { return 0; };
    h.reset = [] {};
    h.finish = [](int) { return 0; };
    return true;
  }();
  return ok;
}

std::string piece_of(long icons) {
  return "F:\\p" + std::to_string(icons) + ".q5p";
}

// A saved piece with that many icons on the root's flowline, each with a
// title and a small tagged entry; made once per size.
bool make_piece(long icons) {
  static std::vector<long> made;
  for (long m : made)
    if (m == icons) return true;
  if (open_new_piece(piece_of(icons).c_str()) != 0) return false;
  const IconId root = nd_make_id(1, 1);
  for (long i = 0; i < icons; ++i) {
    const std::string title = "Icon " + std::to_string(i);
    IconId icon = nd_create_icon(1, ND_CALC, title.c_str(), 0);
    if (!icon) return false;
    nd_link_at(icon, root, ND_LIST_MAIN, static_cast<int>(i + 1));
    const int32_t value = static_cast<int32_t>(i);
    nd_put_block(icon, 1701, &value, sizeof value);
  }
  const bool ok = save_file(1, 0, 0, 1, 0, 1) == 0;
  cl_close_current_piece(0);
  if (ok) made.push_back(icons);
  return ok && store_bench::sync_file(piece_of(icons));
}

void BM_OpenPiece(benchmark::State& state) {
  folder();
  if (!up() || !make_piece(state.range(0))) return state.SkipWithError("no piece");
  const std::string path = piece_of(state.range(0));
  for (auto _ : state) {
    if (open_path(path.c_str()) != 1) return state.SkipWithError("open failed");
    cl_close_current_piece(0);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RecordManagerOpen(benchmark::State& state) {
  folder();
  if (!up() || !make_piece(state.range(0))) return state.SkipWithError("no piece");
  FilePath* path = nullptr;
  fsp_new_from_text(piece_of(state.range(0)).c_str(), &path);
  for (auto _ : state) {
    RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 0};
    if (rm_open_file(&r) != 0) return state.SkipWithError("open failed");
    rm_close_file(1);
  }
  fsp_free(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One icon retitled, then the whole save.
void BM_SavePiece(benchmark::State& state) {
  folder();
  if (!up() || !make_piece(state.range(0))) return state.SkipWithError("no piece");
  if (open_path(piece_of(state.range(0)).c_str()) != 1) return state.SkipWithError("open failed");
  const IconId icon = nd_nth_child_in(1, nd_make_id(1, 1), ND_LIST_MAIN);
  int32_t k = 0;
  for (auto _ : state) {
    ++k;
    nd_put_block(icon, 1702, &k, sizeof k);
    if (save_file(1, 0, 0, 1, 0, 1) != 0) return state.SkipWithError("save failed");
  }
  cl_close_current_piece(0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same change as the record manager sees it: the icon's data page
// record written again, then the commit.
void BM_RecordManagerCommit(benchmark::State& state) {
  folder();
  if (!up() || !make_piece(state.range(0))) return state.SkipWithError("no piece");
  if (open_path(piece_of(state.range(0)).c_str()) != 1) return state.SkipWithError("open failed");
  const IconId icon = nd_nth_child_in(1, nd_make_id(1, 1), ND_LIST_MAIN);
  int32_t k = 0;
  for (auto _ : state) {
    ++k;
    nd_put_block(icon, 1702, &k, sizeof k);
    if (nd_file_flush(1) != 0 || rm_commit(1, 0) != 0) return state.SkipWithError("commit failed");
  }
  cl_close_current_piece(0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr uint32_t kBigRecord = 1u << 20;
constexpr int kBigRecords = 50;

bool make_big_piece() {
  static bool made = false;
  if (made) return true;
  if (open_new_piece("F:\\big.q5p") != 0) return false;
  std::mt19937 random(7);
  for (int i = 0; i < kBigRecords; ++i) {
    win::HGLOBAL h = mem_alloc(kBigRecord, MEM_MOVABLE);
    if (!h) return false;
    auto* bytes = static_cast<uint32_t*>(mem_lock(h));
    for (uint32_t j = 0; j < kBigRecord / 4; ++j) bytes[j] = random();
    mem_unlock(h);
    const uint16_t number = rm_free_record_number(rm_make_id(1, 1000));
    if (rm_put_record(rm_make_id(1, number), 1, h, kBigRecord) != 0) return false;
    rm_release_record(rm_make_id(1, number), 1);
  }
  made = save_file(1, 0, 0, 1, 0, 1) == 0;
  cl_close_current_piece(0);
  return made && store_bench::sync_file("F:\\big.q5p");
}

void BM_SaveAs50MB(benchmark::State& state) {
  folder();
  if (!up() || !make_big_piece()) return state.SkipWithError("no piece");
  fs::copy_file(folder().dir / "big.q5p", folder().dir / "work.q5p", fs::copy_options::overwrite_existing);
  if (open_path("F:\\work.q5p") != 1) return state.SkipWithError("open failed");
  int k = 0;
  for (auto _ : state) {
    const std::string target = "F:\\as" + std::to_string(++k % 2) + ".q5p";
    if (save_file_as(1, target.c_str(), 0, 1, 1) != 0) return state.SkipWithError("save as failed");
  }
  cl_close_current_piece(0);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(folder().dir / "big.q5p")));
}

void BM_PlainCopy50MB(benchmark::State& state) {
  folder();
  if (!up() || !make_big_piece()) return state.SkipWithError("no piece");
  FilePath* from = nullptr;
  FilePath* to = nullptr;
  fsp_new_from_text("F:\\big.q5p", &from);
  fsp_new_from_text("F:\\copy.q5p", &to);
  for (auto _ : state) {
    if (fs_copy_named_file(from, to, nullptr) != 0) return state.SkipWithError("copy failed");
    FsFile f = fs_open_file(to, FS_MODE_READ_WRITE);
    fs_flush_file(f);
    fs_close_file(f);
  }
  fsp_free(from);
  fsp_free(to);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(folder().dir / "big.q5p")));
}

}  // namespace

BENCHMARK(BM_OpenPiece)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordManagerOpen)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePiece)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordManagerCommit)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAs50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy50MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
