// A 16 MB WAV cut into chunk records and committed, beside the file layer
// copying the same bytes with one flush (the limit the chunk writer can
// reach); and the chunks read back through the chunk stream, beside reading
// the file. 16 MB stays inside what one import can write between saves:
// every chunk written keeps its entry in the record cache until the piece
// is saved, and the cache has 1024 + 4000 entries of one 4096-byte chunk
// each, so a sound over about 20 MB (less the piece's other records)
// answers 8 (out of memory). The chunk list itself could name 16,350
// chunks, about 64 MB. Q5_BENCH_MB sets another size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/media_bench_util.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "media/meddata.h"
#include "store/ndchunk.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

namespace fs = std::filesystem;
#ifndef Q5_BENCH_MB
#define Q5_BENCH_MB 16
#endif
// The shift is done in 32 bits: 16 << 20 gives 16,777,216 bytes, while a Q5_BENCH_MB of 4096 would
// wrap to 0.
constexpr uint32_t kBytes = uint32_t(Q5_BENCH_MB) << 20;
// Both read benchmarks ask for this much at a time, so 16 MB takes 256 full reads in each and the
// call counts match.
constexpr uint32_t kRead = 64 * 1024;

// The cast checks nothing: s must be an interface whose ops table really is laid out as
// VokByteStreamOps.
const VokByteStreamOps& sops(VokInterface* s) {
  return *reinterpret_cast<const VokByteStreamOps*>(s->ops);
}

using media_bench::win_path;

struct World : media_bench::Host {
  std::vector<uint8_t> wav;
  World() : Host("q5-media-chunks-bench-") {
    wav.resize(kBytes);
    uint32_t x = 1;
    // A fixed seed gives the same bytes in every run. Bits 16 to 23 are taken because the low bits
    // of such a generator repeat after short periods; the first step yields 1103527590, whose byte
    // is 198.
    for (auto& b : wav) x = x * 1103515245u + 12345u, b = uint8_t(x >> 16);
    const char head[] = "RIFF____WAVEfmt ";
    // head has 17 elements with its closing zero; copying 16 leaves the zero out and the length
    // stays kBytes.
    std::copy(head, head + 16, wav.begin());
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the host starts.
    std::ofstream(dir / "source.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    start();
  }
  // Each call copies the sound into a new memory block and returns a stream over it that the
  // caller must release. The setup interface is needed only to hand over the buffer and is
  // released here.
  VokInterface* wav_stream() {
    VokInterface *stream = nullptr, *setup = nullptr;
    vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                         &IID_IVokHostMemoryStreamSetup, &setup);
    win::HGLOBAL h = mem_alloc(kBytes, MEM_MOVABLE);
    std::memcpy(mem_lock(h), wav.data(), kBytes);
    mem_unlock(h);
    reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops)->set_buffer(setup, 0, 0, h.v, kBytes, 1024);
    vok_unk_release(setup);
    return stream;
  }
};
// Built at the first call and destroyed at exit, so the benchmarks share one host. They also share
// file slot 1, which is why each one that makes a piece closes the slot when done.
World& world() {
  static World w;
  return w;
}

// med_set_progress is given the address of this table, so it has to outlive the benchmarks that
// set it.
const MedProgress kQuiet = {[](const char*, int32_t) { return 1; }, [](int32_t, const char*) {},
                            []() { return 0; }, []() {}};

// Only the import and the save are timed; making the piece, the icon and the source stream happens
// with the timer paused.
void BM_ChunkWriterCommit(benchmark::State& state) {
  World& w = world();
  med_set_progress(&kQuiet);
  for (auto _ : state) {
    state.PauseTiming();
    // Removing a file that does not exist is no error, so the first pass gets through here too.
    fs::remove(w.dir / "piece.q5p");
    w.create_piece("piece.q5p");
    const IconId icon = nd_create_icon(1, ND_SOUND, "Sound", 0);
    VokInterface* s = w.wav_stream();
    MediaData* m = med_data_new(MED_CHUNKED);
    med_data_bind_icon(m, icon, 0);
    state.ResumeTiming();
    const int imported = med_data_import_from_stream(m, s, "kVokCfFormat_WAVE");
    // A failed import is not saved and leaves committed at 0, so the message below tells which of
    // the two steps failed.
    const int committed = imported == 0 ? nd_file_save(1, 0) : 0;
    state.PauseTiming();
    med_data_destroy(m);
    vok_unk_release(s);
    nd_file_close(1);
    // The timer runs again before the result is tested, so the loop is left in the same state on
    // both ways out.
    state.ResumeTiming();
    if (imported || committed) {
      state.SkipWithError(
          ("import " + std::to_string(imported) + ", commit " + std::to_string(committed)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_ChunkWriterCommit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileCopyOneFlush(benchmark::State& state) {
  World& w = world();
  FilePath *from = nullptr, *to = nullptr;
  fsp_new_from_text(win_path(w.dir / "source.wav").c_str(), &from);
  fsp_new_from_text(win_path(w.dir / "copy.wav").c_str(), &to);
  for (auto _ : state) {
    state.PauseTiming();
    // Done with the timer paused, so each pass times the writing of a new file and not the removal
    // of the last one.
    fs::remove(w.dir / "copy.wav");
    state.ResumeTiming();
    if (fs_copy_named_file(from, to, nullptr) != 0) state.SkipWithError("copy failed");
  }
  fsp_free(from);
  fsp_free(to);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FileCopyOneFlush)->Unit(benchmark::kMillisecond)->Iterations(3);

// The piece is imported and saved once, ahead of the loop; the passes then only read it back.
void BM_ChunkStreamRead(benchmark::State& state) {
  World& w = world();
  med_set_progress(&kQuiet);
  fs::remove(w.dir / "read.q5p");
  w.create_piece("read.q5p");
  const IconId icon = nd_create_icon(1, ND_SOUND, "Sound", 0);
  VokInterface* source = w.wav_stream();
  MediaData* m = med_data_new(MED_CHUNKED);
  med_data_bind_icon(m, icon, 0);
  med_data_import_from_stream(m, source, "kVokCfFormat_WAVE");
  vok_unk_release(source);
  nd_file_save(1, 0);
  std::vector<uint8_t> buffer(kRead);
  for (auto _ : state) {
    // The purge, the reset and the opening of the stream all lie inside the timed part and count
    // in every pass.
    nd_chunks_purge(icon);
    VokInterface* s = nullptr;
    med_data_reset(m);
    if (med_data_open_stream(m, &s) != 0) {
      state.SkipWithError("no stream");
      break;
    }
    sops(s).open(s, 0, 0);
    uint64_t total = 0;
    for (;;) {
      uint32_t done = 0;
      const VokResult r = sops(s).read(s, buffer.data(), kRead, &done);
      // Added before the result is tested, so bytes that arrive together with a result other than
      // VOK_OK still count.
      total += done;
      if (r != VOK_OK || done == 0) break;
    }
    sops(s).close(s);
    vok_unk_release(s);
    if (total != kBytes) state.SkipWithError("short read");
  }
  med_data_destroy(m);
  nd_file_close(1);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_ChunkStreamRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FileRead(benchmark::State& state) {
  World& w = world();
  FilePath* from = nullptr;
  fsp_new_from_text(win_path(w.dir / "source.wav").c_str(), &from);
  std::vector<uint8_t> buffer(kRead);
  for (auto _ : state) {
    FsFile f = fs_open_file(from, 0);
    uint64_t total = 0;
    for (;;) {
      const int32_t n = fs_read_file(f, buffer.data(), kRead, 1, 0);
      // Zero and negative results both end the loop; a read that failed midway then shows up as a
      // total below kBytes.
      if (n <= 0) break;
      total += uint32_t(n);
    }
    fs_close_file(f);
    if (total != kBytes) state.SkipWithError("short read");
  }
  fsp_free(from);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FileRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
