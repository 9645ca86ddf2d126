// Playing a 640x480 8-bit frame movie of 100 frames, 5% of whose pixels
// change from frame to frame, opaque and matted, as frames per second;
// beside decoding the same stored frames with the run-length decoder alone
// into a buffer, the floor that playing through the driver is measured
// against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/dibrle.h"
#include "display/fmplay.h"
#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/user.h"

namespace {

// Measures frame movie playback against bare decoding of the same stored data. Movie generates 100
// frames and imports them twice through the three callbacks, once per drawing mode, into an
// in-memory piece that all benchmarks share. play() then draws one frame per iteration through the
// driver. The decode benchmark copies the stored frames out beforehand and times only the decoder.
// A failed import leaves an icon id of 0, which makes the benchmarks that use it skip with an
// error.
constexpr int32_t kWidth = 640, kHeight = 480, kFrames = 100;

// Picture-like frames (bands and blocks, a white corner on the border for
// the matte), 5% of the pixels changed in small clusters each frame.
std::vector<std::vector<uint8_t>> make_frames() {
  std::vector<std::vector<uint8_t>> frames;
  std::mt19937 rng(5);
  std::vector<uint8_t> f(static_cast<size_t>(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      f[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>((x / 40 + y / 30) * 7);
  for (int i = 0; i < kFrames; ++i) {
    // The frame is stored before it is changed, so frame 0 is the untouched pattern and each later
    // frame carries all earlier changes.
    frames.push_back(f);
    // 307,200 / 20 = 15,360 pixels. A pixel hit twice counts twice, so the number that really
    // differ can be a little lower.
    size_t target = f.size() / 20, changed = 0;
    while (changed < target) {
      const size_t at = rng() % f.size();
      for (int k = 0; k < 8 && at + k < f.size() && changed < target; ++k, ++changed)
        f[at + k] = static_cast<uint8_t>(1 + rng() % 250);
    }
  }
  return frames;
}

struct Source {
  std::vector<std::vector<uint8_t>> frames = make_frames();
  size_t next = 0;
};
// The callbacks receive only the import record, so they find their frames through this pointer. It
// is valid only while the Movie constructor runs.
Source* g_source = nullptr;

int open_movie(MovieImportRecord* r) {
  r->header = DibHeader{40, kWidth, kHeight, 1, 8, 0, 0, 0, 0, 256, 0};
  r->frame_count = kFrames;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i == 0 ? 255 : i);
    r->colors[i] = DibQuad{v, static_cast<uint8_t>(255 - v), v, 0};
  }
  // Both imports read the same Source, so each open has to rewind it.
  g_source->next = 0;
  return 1;
}
int next_frame(MovieImportRecord* r) {
  // Zero tells the importer that there are no more frames.
  if (g_source->next >= g_source->frames.size()) return 0;
  const auto& f = g_source->frames[g_source->next++];
  // Points straight into the stored frame without a copy. The frames are not altered or freed
  // until both imports are done.
  r->bits = f.data();
  r->bits_size = static_cast<uint32_t>(f.size());
  return 1;
}
int close_movie(MovieImportRecord*) {
  return 1;
}

// A piece in memory with the movie imported once, opaque and matted.
struct Movie {
  MemoryFile* file = nullptr;
  IconId opaque = 0, matted = 0;
  Movie() {
    mem_set_budget();
    rm_startup();
    nd_files_init();
    file = MemoryFile::Create();
    RecordFileOpen request{file, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    // Leaving here keeps both icon ids at 0.
    if (rm_open_file(&request) != 0 || nd_file_new(1, false) != 0) return;
    Source source;
    g_source = &source;
    opaque = import(0, FM_MODE_OPAQUE);
    matted = import(1, FM_MODE_MATTED);
    g_source = nullptr;
  }
  // The matte setting goes to the importer, while the mode is stored as an attribute of the icon.
  // Returns 0 if the import fails.
  static IconId import(int matte, int mode) {
    const MovieImporter importer{open_movie, next_frame, close_movie};
    FmImportResult res{};
    if (fm_import(&importer, "bench", matte, 1, 0, 0, nullptr, &res) != 0) return 0;
    const IconId icon = nd_create_icon(1, ND_MOVIE, "M", 0);
    nd_chunks_replace(icon, res.chunks, 0);
    // The movie record is needed in memory only until it has been put into the icon, and is then
    // unlocked and freed.
    nd_put_block(icon, FM_TAG_MOVIE, mem_lock(res.movie), FM_MOVIE_RECORD_SIZE);
    mem_unlock(res.movie);
    mem_free(res.movie);
    nd_set_attr(icon, FM_ATTR_MODE, mode);
    return icon;
  }
};

const Movie& movie() {
  static const Movie m;
  return m;
}

struct Target {
  win::HDC dc;
  win::HBITMAP bm;
  win::HGDIOBJ old;
  Target() {
    win::HDC screen = win::GetDC(win::HWND());
    dc = win::CreateCompatibleDC(screen);
    // Made to match the screen and not dc, since a new memory context holds a monochrome bitmap
    // and would yield another one.
    bm = win::CreateCompatibleBitmap(screen, kWidth, kHeight);
    win::ReleaseDC(win::HWND(), screen);
    old = win::SelectObject(dc, bm);
  }
  ~Target() {
    // A bitmap cannot be deleted while it is selected, so the old one goes back first.
    win::SelectObject(dc, old);
    win::DeleteObject(bm);
    win::DeleteDC(dc);
  }
};

void play(benchmark::State& state, IconId icon) {
  if (!icon) {
    state.SkipWithError("the movie was not imported");
    return;
  }
  Target t;
  FmPlay p;
  p.rect = win::RECT{0, 0, kWidth, kHeight};
  // Starting is outside the timed loop, and the matching stop comes before Target destroys the
  // context.
  if (!fm_start(icon, &p, t.dc, win::HPALETTE())) {
    state.SkipWithError("the movie does not start");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    p.current = frame;
    fm_draw(icon, &p, t.dc, 1);
    fm_preload_next(&p);
    // Runs from 0 to 99 and then back to 0, so the jump to the start is measured too.
    frame = (frame + 1) % kFrames;
  }
  fm_stop(&p);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FmPlayOpaque(benchmark::State& state) {
  play(state, movie().opaque);
}
BENCHMARK(BM_FmPlayOpaque)->Unit(benchmark::kMillisecond);

void BM_FmPlayMatted(benchmark::State& state) {
  play(state, movie().matted);
}
BENCHMARK(BM_FmPlayMatted)->Unit(benchmark::kMillisecond);

// The stored image data of every frame of the opaque movie, decoded in turn
// onto one buffer by the run-length decoder.
void BM_FmDecodeOnly(benchmark::State& state) {
  const IconId icon = movie().opaque;
  ChunkList list = icon ? nd_chunks_get(icon) : ChunkList{};
  if (!list) {
    state.SkipWithError("the movie was not imported");
    return;
  }
  std::vector<uint8_t> header;
  // Chunk 1 holds the movie header. It is copied so that the record can be released at once, and
  // the copy outlives every use of the view filled from it.
  if (win::HGLOBAL h = chunk_get_record(list, 1)) {
    const auto* b = static_cast<const uint8_t*>(mem_lock(h));
    header.assign(b, b + chunk_record_size(list, 1));
    mem_unlock(h);
    chunk_release(list, 1);
  }
  FmHeaderView v{};
  if (!fm_header_check(header.data(), static_cast<uint32_t>(header.size()), chunk_list_count(list), &v)) {
    chunk_list_free(list);
    state.SkipWithError("no header");
    return;
  }
  struct Frame {
    std::vector<uint8_t> data;
    bool coded;
  };
  std::vector<Frame> frames;
  // Each image is cut out of its chunk by offset and length and copied. The chunk list can then be
  // freed, and no record access falls inside the timed loop.
  for (int i = 0; i < v.entries; ++i) {
    const FmEntry e = fm_view_entry(v, i);
    win::HGLOBAL h = chunk_get_record(list, e.image_chunk);
    if (!h) continue;
    const auto* b = static_cast<const uint8_t*>(mem_lock(h));
    frames.push_back({std::vector<uint8_t>(b + e.image_offset, b + e.image_offset + e.image_length),
                      (e.flags & FM_IMAGE_CODED) != 0});
    mem_unlock(h);
    chunk_release(list, e.image_chunk);
  }
  chunk_list_free(list);
  // Kept from one iteration to the next, so pixels a coded frame leaves alone still show the frame
  // before.
  std::vector<uint8_t> buffer(static_cast<size_t>(kWidth) * kHeight);
  DibHeader h = v.bitmap;
  // Changes a local copy of the header, to tell the decoder which coding the data has.
  h.compression = DIB_RLE8;
  // Runs through 0 to 99, then 100, then 1 to 100 again and again. Entry 0 is therefore decoded
  // only once.
  size_t i = 0;
  for (auto _ : state) {
    const Frame& f = frames[i];
    // An image that is not coded is copied whole. Rows of 640 bytes need no padding, so it fills
    // the buffer exactly.
    if (f.coded)
      dib_rle_decode(f.data.data(), static_cast<uint32_t>(f.data.size()), buffer.data(),
                     static_cast<uint32_t>(buffer.size()), &h);
    else
      std::memcpy(buffer.data(), f.data.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    // Frame 0 again comes from the loop frame, the last entry.
    i = i + 1 < static_cast<size_t>(kFrames) ? i + 1 : (i == static_cast<size_t>(kFrames) ? 1 : kFrames);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FmDecodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
