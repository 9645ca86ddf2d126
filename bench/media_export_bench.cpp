// A piece's media exported to a folder, beside the file layer writing the
// same bytes with one flush per file: Q5_BENCH_ICONS display icons (500 by
// default) each showing a 640 x 480 24-bit bitmap, and Q5_BENCH_SOUNDS
// sound icons (50) of ten seconds each. The icons are not linked back, so
// every run exports the same piece.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/media_bench_util.h"
#include "display/pigapi.h"
#include "display/pigfmt.h"
#include "engine/export.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/vokstart.h"
#include "media/medimp.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"

namespace {

namespace fs = std::filesystem;
#ifndef Q5_BENCH_ICONS
// A value set by the build wins over this one. The sound positions, the item counts and the
// file-layer loop all follow from the two counts, so changing either needs no other edit.
#define Q5_BENCH_ICONS 500
#endif
#ifndef Q5_BENCH_SOUNDS
#define Q5_BENCH_SOUNDS 50
#endif
constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kRate = 22050, kSeconds = 10;

using media_bench::win_path;

struct World : media_bench::Host {
  std::string bmp, wav;  // one exported file of each kind, as written
  // Writes the tone file, starts the host, then builds the piece: all display icons first, then
  // all sound icons. The last step keeps one bitmap file's bytes in memory for the file-layer run.
  World() : Host("q5-media-export-bench-") {
    fs::create_directories(dir / "MORXS");
    fs::copy_file(Q5_VIEWER_P32, dir / "MORXS" / "Lumisrv.p32");
    vok_set_component_folder((win_path(dir / "MORXS") + "\\").c_str());
    // The sound every sound icon imports.
    const uint32_t data = kRate * kSeconds * 2;
    // 44 header bytes and 22050 * 10 * 2 = 441,000 sample bytes make a file of 441,044 bytes.
    wav.assign(44 + data, '\0');
    auto* p = reinterpret_cast<uint8_t*>(wav.data());
    std::memcpy(p, "RIFF", 4);
    // A RIFF size leaves out its own first 8 bytes, so this is 441,036.
    le_put32(p + 4, 36 + data);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    // The format chunk holds 16 bytes: PCM, one channel, 22,050 frames a second, 44,100 bytes a
    // second, 2 bytes a frame, 16 bits a sample.
    le_put32(p + 16, 16);
    le_put16(p + 20, 1);
    le_put16(p + 22, 1);
    le_put32(p + 24, kRate);
    le_put32(p + 28, kRate * 2);
    le_put16(p + 32, 2);
    le_put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    le_put32(p + 40, data);
    // The cast keeps the low 16 bits, so the samples form a ramp that wraps about every 676
    // samples.
    for (uint32_t i = 0; i < data / 2; ++i) le_put16(p + 44 + 2 * i, uint16_t(i * 97));
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the imports read it.
    std::ofstream(dir / "tone.wav", std::ios::binary) << wav;
    fs::create_directories(dir / "out");
    start();
    create_piece("piece.q5p");
    const IconId root = nd_make_id(1, 1);
    // One bitmap, recorded into each display icon's picture.
    const uint32_t stride = dib_row_bytes(kWidth, 24);
    // A 24-bit bitmap needs no colour table, so the bits follow the 40-byte header directly.
    win::HGLOBAL bitmap = mem_alloc(40 + stride * kHeight, MEM_MOVABLE_ZERO);
    auto* b = static_cast<uint8_t*>(mem_lock(bitmap));
    const DibHeader h{40, kWidth, kHeight, 1, 24, 0, 0, 0, 0, 0, 0};
    std::memcpy(b, &h, 40);
    // The product is taken before the shift and stays below 2^32 at this size. The copy made for
    // the file-layer run below must use the same formula, or the two runs would write different
    // pictures.
    for (uint32_t i = 0; i < stride * kHeight; ++i) b[40 + i] = uint8_t(i * 31 >> 3);
    mem_unlock(bitmap);
    for (int i = 0; i < Q5_BENCH_ICONS; ++i) {
      const IconId icon = nd_create_icon(1, ND_DISPLAY, ("picture " + std::to_string(i)).c_str(), 0);
      nd_link_at(icon, root, ND_LIST_MAIN, i + 1);
      PigContext c{};
      PigDrawState emitted, pending;
      // The context only points at these two states, so they must stay alive until pig_close has
      // returned.
      pig_state_init(&emitted);
      pig_state_init(&pending);
      c.emitted = &emitted;
      c.pending = &pending;
      pig_open_writer(1, &c, 512, 512);
      const win::RECT r{0, 0, kWidth, kHeight};
      pig_record_bitmap(&c, bitmap, win::HGLOBAL{}, &r, &r);
      PigPicture made = pig_close(&c);
      const RecordId id = nd_new_graphics_record(icon);
      rm_put_record(id, PIG_RECORD_TYPE, made.picture, mem_get_size(made.picture));
      rm_release_record(id, 0);
    }
    mem_free(bitmap);
    for (int i = 0; i < Q5_BENCH_SOUNDS; ++i) {
      const IconId icon = nd_create_icon(1, ND_SOUND, ("sound " + std::to_string(i)).c_str(), 0);
      // List positions start at 1 and the sounds follow the pictures: with 500 display icons the
      // first sound goes to 501.
      nd_link_at(icon, root, ND_LIST_MAIN, Q5_BENCH_ICONS + i + 1);
      FilePath* path = nullptr;
      fsp_new_from_text(win_path(dir / "tone.wav").c_str(), &path);
      ImportContext ic;
      ImportRequest q;
      q.path = path;
      q.icon = icon;
      q.category = MED_CAT_SOUND;
      med_import_file(&ic, &q);
      fsp_free(path);
      // Saving inside the loop keeps the unsaved sound data down to one import at a time.
      nd_file_save(1, 0);
    }
    // The bytes the export writes for a picture, for the peer.
    std::vector<uint8_t> bits(stride * kHeight);
    for (uint32_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 31 >> 3);
    // The header and bits are borrowed from h and the vector, which both outlive the call that
    // builds the file bytes.
    ExportBitmap e;
    e.header = reinterpret_cast<const uint8_t*>(&h);
    e.bits = bits.data();
    e.bits_size = bits.size();
    ex_bitmap_file_bytes(e, &bmp);
  }
};
World& world() {
  // Built on the first call, which both benchmarks make before their timed loop, so the setup cost
  // is not measured.
  static World w;
  return w;
}

// Each run starts with an empty folder, so no run meets files left by the one before.
void clear_out(World& w) {
  fs::remove_all(w.dir / "out");
  fs::create_directories(w.dir / "out");
}

void BM_ExportPiece(benchmark::State& state) {
  World& w = world();
  ExportJob job;
  exp_job_init(&job, nd_make_id(1, 1));
  std::snprintf(job.folder, sizeof job.folder, "%s", win_path(w.dir / "out").c_str());
  job.words[EXP_W_SCOPE] = 1;
  job.words[EXP_W_LINK] = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear_out(w);
    state.ResumeTiming();
    // Any nonzero answer is an error code and goes into the message. SkipWithError does not leave
    // the loop by itself, hence the break.
    if (const int r = ex_export_media(&job)) {
      state.SkipWithError(("export " + std::to_string(r)).c_str());
      break;
    }
  }
  exp_free_entries(&job);
  state.SetItemsProcessed(int64_t(state.iterations()) * (Q5_BENCH_ICONS + Q5_BENCH_SOUNDS));
}
BENCHMARK(BM_ExportPiece)->Unit(benchmark::kMillisecond)->Iterations(2);

// The file layer writing the same files, each flushed once.
void BM_FileLayerWrites(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    clear_out(w);
    state.ResumeTiming();
    int r = 0;
    for (int i = 0; i < Q5_BENCH_ICONS + Q5_BENCH_SOUNDS && r == 0; ++i) {
      // The first Q5_BENCH_ICONS files get the bitmap bytes and the rest the sound bytes, the same
      // mix as the piece holds.
      const std::string& bytes = i < Q5_BENCH_ICONS ? w.bmp : w.wav;
      FilePath* p = nullptr;
      fsp_new_from_text(win_path(w.dir / "out" / ("f" + std::to_string(i) + ".bin")).c_str(), &p);
      r = fs_create_file(p);
      FsFile f = r == 0 ? fs_open_file(p, FS_MODE_WRITE) : FsFile{};
      // The file has just been created, so writing at offset 0 from its end starts at byte 0. A
      // short count is treated as a failure, like an error.
      if (r == 0 &&
          fs_write_file(f, bytes.data(), uint32_t(bytes.size()), FS_FROM_END, 0) != int32_t(bytes.size()))
        r = 1;
      if (r == 0 && fs_flush_file(f) != 0) r = 1;
      // Runs on failure too: a file that was opened is closed even when its write or flush failed,
      // and the path is freed on every pass.
      if (f.handle || f.tag) fs_close_file(f);
      fsp_free(p);
    }
    if (r) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * (Q5_BENCH_ICONS + Q5_BENCH_SOUNDS));
}
BENCHMARK(BM_FileLayerWrites)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
