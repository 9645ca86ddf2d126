// Compacting and packaging pieces of 1,000 to 20,000 icons with media (a
// picture record on every tenth icon, a sound in chunks on every
// fiftieth), beside the record manager's own compacted copy of the same
// file (rm_save_copy), the least any writer of the whole file must do.
// The ratio to read: compact (and package) over the record manager's copy.
// Beside them, the whole packaging job on a 200 MB piece with a 32-bit test
// runtime (copied, stamped, the package written beside the destination and
// renamed over it) over copying the piece's bytes with the file layer and
// one flush. And packaging 500 display icons whose pictures each draw a
// 640 x 480 bitmap stretched (stored again at its drawn size) over the
// same piece with the bitmaps drawn as stored: the added cost per bitmap.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "display/dib.h"
#include "display/pigapi.h"
#include "fileops/flwopt.h"
#include "fileops/pkgrt.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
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

// A picture in the file whose one item is a comment of these bytes (the
// packager copies it as it is), or none.
win::HGLOBAL comment_picture(int file, const void* data, uint32_t size) {
  PigContext c{};
  PigDrawState emitted, pending;
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  if (pig_open_writer(file, &c, size + 64, 4096) != 0) return nullptr;
  pig_record_comment(&c, size, 1, data);
  return pig_close(&c).picture;
}

bool put_picture(IconId icon, win::HGLOBAL h) {
  const RecordId g = nd_new_graphics_record(icon);
  if (!g || !h || rm_put_record(g, 52, h, mem_get_size(h)) != 0) {
    mem_free(h);
    return false;
  }
  rm_release_record(g, 0);
  return true;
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
      if (!put_picture(icon, comment_picture(1, picture.data(), static_cast<uint32_t>(picture.size()))))
        return false;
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

// 500 display icons, each drawing its own 640 x 480 8-bit bitmap (held in
// a record) at 800 x 600 when `stretched`, else at its size; open in slot 1.
bool open_bitmap_piece(bool stretched) {
  static int open_kind = -1;
  if (open_kind == static_cast<int>(stretched)) return true;
  nd_file_close(1);
  open_kind = -1;
  FilePath* p = path_of(stretched ? "stretched.q5" : "unstretched.q5");
  RecordFileOpen request{p, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  const int made = nd_file_create(&request, 1);
  fsp_free(p);
  if (made != 0) return false;
  const int32_t w = 640, h = 480;
  std::vector<uint8_t> block(40 + 1024 + size_t{w} * h);
  DibHeader hd{40, w, h, 1, 8, DIB_RGB, static_cast<uint32_t>(w * h), 0, 0, 256, 0};
  std::memcpy(block.data(), &hd, 40);
  for (int i = 0; i < 256; ++i)
    block[40 + 4 * i] = block[41 + 4 * i] = block[42 + 4 * i] = static_cast<uint8_t>(i);
  for (size_t i = 0; i < size_t{w} * h; ++i) block[1064 + i] = static_cast<uint8_t>(i * 7 + i / w);
  const win::RECT src{0, 0, w, h}, at_size{0, 0, w, h}, larger{0, 0, 800, 600};
  for (int i = 0; i < 500; ++i) {
    const IconId icon = nd_create_icon(1, ND_DISPLAY, ("Show " + std::to_string(i)).c_str(), 0);
    if (!icon) return false;
    nd_link_at(icon, nd_make_id(1, 1), ND_LIST_MAIN, 30000);
    PigContext c{};
    PigDrawState emitted, pending;
    pig_state_init(&emitted);
    pig_state_init(&pending);
    c.emitted = &emitted;
    c.pending = &pending;
    if (pig_open_writer(1, &c, 4096, 4096) != 0) return false;
    pig_set_mode(&c, 4);
    win::HGLOBAL bitmap = mem_new_copy(block.data(), static_cast<uint32_t>(block.size()));
    const int r = pig_record_bitmap_in_record(&c, bitmap, nullptr, nullptr, &src,
                                              stretched ? &larger : &at_size, nullptr);
    mem_free(bitmap);
    win::HGLOBAL picture = pig_close(&c).picture;
    if (r != 0 || !put_picture(icon, picture)) return false;
  }
  if (nd_file_save(1, 0) != 0) return false;
  open_kind = static_cast<int>(stretched);
  return true;
}

// Arg 1: the bitmaps are stretched; 0: drawn as stored.
void BM_PackageBitmaps(benchmark::State& state) {
  if (!up() || !open_bitmap_piece(state.range(0) != 0)) return state.SkipWithError("no piece");
  for (auto _ : state) {
    FilePath* p = path_of("out.q5");
    fs_delete_file(p);
    RecordFileOpen request{p, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PACKAGED_PIECE,
                           1};
    const int opened = rm_open_file(&request);
    fsp_free(p);
    if (opened != 0) return state.SkipWithError("no destination");
    const int r = package_file(FLW_MODE_PACKAGE, 1, FLW_DESTINATION);
    if (nd_file_is_open(FLW_DESTINATION)) {
      nd_file_close(FLW_DESTINATION);
    } else {
      rm_close_file(FLW_DESTINATION);
    }
    nd_clear_file_entry(FLW_DESTINATION);
    if (r != 0) return state.SkipWithError("writer failed");
  }
  state.SetItemsProcessed(state.iterations() * 500);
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

// A small 32-bit runtime: an export name and group icons 2 and 5.
std::vector<uint8_t> test_runtime() {
  std::vector<uint8_t> b(0x800, 0);
  auto p16 = [&](size_t at, uint16_t v) { le_put16(&b[at], v); };
  auto p32 = [&](size_t at, uint32_t v) { le_put32(&b[at], v); };
  b[0] = 'M';
  b[1] = 'Z';
  p32(60, 0x80);
  std::memcpy(&b[0x80], "PE\0\0", 4);
  p16(0x86, 2);
  p16(0x98, 0x10b);
  p32(0x98 + 96, 0x1000);
  p32(0x98 + 112, 0x2000);
  const size_t sec = 0x98 + 224;
  p32(sec + 12, 0x1000), p32(sec + 16, 0x200), p32(sec + 20, 0x400);
  p32(sec + 52, 0x2000), p32(sec + 56, 0x200), p32(sec + 60, 0x600);
  p32(0x40c, 0x1028);
  std::memcpy(&b[0x428], "RUNQ5W32.EXE", 13);
  p16(0x60e, 1), p32(0x610, 14), p32(0x614, 0x80000018u);
  p16(0x626, 2), p32(0x628, 2), p32(0x62c, 0x80000040u), p32(0x630, 5), p32(0x634, 0x80000058u);
  p16(0x64e, 1), p32(0x650, 0x409), p32(0x654, 0x70);
  p16(0x666, 1), p32(0x668, 0x409), p32(0x66c, 0x80);
  p32(0x670, 0x2100), p32(0x674, 32), p32(0x680, 0x2140), p32(0x684, 32);
  return b;
}

// The 200 MB piece in slot 1: 2,000 display icons, each with a picture
// record of 100 KB that does not compress.
bool open_big_piece() {
  static bool made = false;
  if (made) return true;
  if (!up()) return false;
  nd_file_close(1);
  FilePath* p = path_of("big.q5");
  RecordFileOpen request{p, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  const int opened = nd_file_create(&request, 1);
  fsp_free(p);
  if (opened != 0) return false;
  std::mt19937 random(5);
  std::vector<uint32_t> words(25600);
  for (int i = 0; i < 2000; ++i) {
    const IconId icon = nd_create_icon(1, ND_DISPLAY, ("Show " + std::to_string(i)).c_str(), 0);
    if (!icon) return false;
    nd_link_at(icon, nd_make_id(1, 1), ND_LIST_MAIN, 30000);
    for (auto& w : words) w = random();
    if (!put_picture(icon, comment_picture(1, words.data(), static_cast<uint32_t>(words.size() * 4))))
      return false;
  }
  if (nd_file_save(1, 0) != 0) return false;
  const std::vector<uint8_t> runtime = test_runtime();
  std::ofstream(folder().dir / "RUNQ5W32.EXE", std::ios::binary)
      .write(reinterpret_cast<const char*>(runtime.data()), static_cast<std::streamsize>(runtime.size()));
  made = true;
  return true;
}

void BM_PackageWithRuntime(benchmark::State& state) {
  if (!open_big_piece()) return state.SkipWithError("no piece");
  // The finished job's pause for the progress window passes at once.
  win::test::set_tick(1);
  FilePath* runtime_path = path_of("RUNQ5W32.EXE");
  FilePath* destination = path_of("KIOSK.EXE");
  for (auto _ : state) {
    FsFile runtime = fs_open_file(runtime_path, FS_MODE_READ);
    PackagingRequest request;
    request.destination = destination;
    request.source = 1;
    request.runtime = PKG_RUNTIME_32;
    const int r = pkg_package(request, &runtime, nullptr);
    fs_close_file(runtime);
    if (r != 1) return state.SkipWithError("packaging failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(folder().dir / "big.q5")));
  fsp_free(runtime_path);
  fsp_free(destination);
  win::test::use_real_clock();
}

void BM_CopyWithFlush(benchmark::State& state) {
  if (!open_big_piece()) return state.SkipWithError("no piece");
  FilePath* from = path_of("big.q5");
  FilePath* to = path_of("copy.bin");
  for (auto _ : state) {
    fs_delete_file(to);
    if (fs_create_file(to) != 0) return state.SkipWithError("no copy");
    FsFile source = fs_open_file(from, FS_MODE_READ);
    FsFile target = fs_open_file(to, FS_MODE_READ_WRITE);
    const int r = fs_copy_open_file(&source, &target, 0, nullptr);
    const int flushed = fs_flush_file(target);
    fs_close_file(source);
    fs_close_file(target);
    if (r != 0 || flushed != 0) return state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(folder().dir / "big.q5")));
  fsp_free(from);
  fsp_free(to);
}

}  // namespace

BENCHMARK(BM_PackageWithRuntime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyWithFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Compact)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackagePiece)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordManagerSaveCopy)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
// Last: it leaves its own piece open in slot 1.
BENCHMARK(BM_PackageBitmaps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
