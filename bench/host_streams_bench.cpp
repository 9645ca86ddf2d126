// 50 MB written into a growable memory stream in 16 KB pieces beside
// appending to a std::vector, and growth by a fixed increment beside growth
// by half the capacity on the platform's blocks; and a 640x480 bitmap drawn
// through a graphics context in the copy, transparent and matte modes
// beside the platform's stretched transfer alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokgc.h"
#include "host/vokhost.h"
#include "host/vokmstrm.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

// Stream writes and bitmap draws made through the host's component interfaces are timed beside
// plain equivalents. The host and the drawing stage are function-local statics, built on first use
// and shared by the benchmarks that need them, so their set-up falls outside the timed loops.
// Objects are reached in two steps: a set-up interface configures the object, then a query on it
// yields the interface that does the work, and each reference is released separately. The write
// benchmarks take their size in megabytes from the benchmark argument.
constexpr uint32_t kPiece = 16 * 1024;

struct Host {
  VokHost* host = nullptr;
  Host() {
    vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host);
    vok_host_start(host);
    vok_host_add_builtin(host, vok_host_entry_points());
    vok_host_finish(host, nullptr, nullptr);
  }
  ~Host() { vok_host_destroy(&host); }
};
Host& host() {
  static Host h;
  return h;
}

void BM_MemoryStreamWrite(benchmark::State& state) {
  // The argument is shifted into bytes: 8 gives 8,388,608, or 512 pieces, and 50 gives 52,428,800,
  // or 3,200 pieces. Both are whole multiples of kPiece; any other size would make the last write
  // run past total.
  const uint32_t total = uint32_t(state.range(0)) << 20;
  std::vector<char> piece(kPiece, 'x');
  for (auto _ : state) {
    VokInterface* setup = nullptr;
    VokInterface* stream = nullptr;
    plugin_create_instance(host().host, &CLSID_VokHostMemoryStream, &IID_IVokHostMemoryStreamSetup, &setup);
    vok_unk_query(setup, &IID_IVokHostStream, &stream);
    // Each interface pointer has its own table of functions, so setup and stream must not trade
    // tables even though they belong to one object.
    const auto* so = reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops);
    const auto* o = reinterpret_cast<const VokByteStreamOps*>(stream->ops);
    so->set_buffer(setup, 0, 2, 0, 0, 1024);
    o->open(stream, 2, 0);
    for (uint32_t at = 0; at < total; at += kPiece) o->write(stream, piece.data(), kPiece, nullptr);
    o->close(stream);
    vok_unk_release(stream);
    vok_unk_release(setup);
  }
  // The cast comes before the product because 100 passes of 50 MB already exceed 32 bits.
  state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(BM_MemoryStreamWrite)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_VectorAppend(benchmark::State& state) {
  const uint32_t total = uint32_t(state.range(0)) << 20;
  std::vector<char> piece(kPiece, 'x');
  for (auto _ : state) {
    std::vector<char> v;
    for (uint32_t at = 0; at < total; at += kPiece) v.insert(v.end(), piece.begin(), piece.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(BM_VectorAppend)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond);

// The growth a stream made by the fixed increment alone: the block resized
// to the end of each write plus 1024 bytes.
void BM_FixedIncrementGrowth(benchmark::State& state) {
  const uint32_t total = uint32_t(state.range(0)) << 20;
  std::vector<char> piece(kPiece, 'x');
  for (auto _ : state) {
    win::HGLOBAL h = mem_alloc(1024, MEM_MOVABLE_ZERO);
    uint32_t capacity = 1024;
    for (uint32_t at = 0; at < total; at += kPiece) {
      // This holds on every piece, which is the cost being measured. The first write needs 16,384
      // bytes against 1,024 and leaves a capacity of 17,408; the second needs 32,768 and leaves
      // 33,792. The spare 1,024 bytes never hold a whole piece.
      if (at + kPiece > capacity) {
        capacity = at + kPiece + 1024;
        mem_realloc(h, capacity, MEM_MOVABLE_ZERO);
      }
      // The block is movable and may have been resized just above, so its address is fetched again
      // from the handle for each copy.
      std::memcpy(static_cast<char*>(mem_deref(h)) + at, piece.data(), kPiece);
    }
    mem_free(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(BM_FixedIncrementGrowth)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond);

// ---- Drawing ----

struct Stage {
  win::HDC dc;
  win::HBITMAP bitmap;
  // The source surface is described by the addresses of header and pixels, so both are members and
  // live as long as the stage.
  win::BITMAPINFOHEADER header{};
  std::vector<uint32_t> pixels;
  VokInterface* to = nullptr;
  VokInterface* from = nullptr;
  Stage() : pixels(640 * 480) {
    dc = win::CreateCompatibleDC(win::HDC{});
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = 640;
    // A negative height makes the bitmap top-down: row 0 comes first in memory, in step with the y
    // * 640 + x indexing used for the source.
    info.bmiHeader.biHeight = -480;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
    win::SelectObject(dc, bitmap);
    header = info.bmiHeader;
    // A white frame round a pattern, as a sprite with a key colour has.
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        pixels[size_t(y * 640 + x)] =
            (x < 40 || y < 40 || x >= 600 || y >= 440) ? 0xFFFFFF : uint32_t((x * 7) ^ (y * 13)) & 0xFFFFFF;
    to = context(VokGcSurface{VOK_GC_MEMORY, 0, {dc.v, bitmap.v, 0, 0}});
    from = context(VokGcSurface{
        VOK_GC_DIB,
        0,
        {0, reinterpret_cast<uintptr_t>(&header), reinterpret_cast<uintptr_t>(pixels.data()), 0}});
  }
  // The caller owns the reference returned. The surface is attached before the draw interface is
  // handed out, and that reference keeps the object alive once setup is released.
  static VokInterface* context(const VokGcSurface& s) {
    VokInterface* setup = nullptr;
    VokInterface* draw = nullptr;
    plugin_create_instance(host().host, &CLSID_VokHostGraphicsContext, &IID_IVokGcSetupHost, &setup);
    reinterpret_cast<const VokGcSetupOps*>(setup->ops)->attach_surface(setup, &s, 0, 0);
    vok_unk_query(setup, &IID_IVokGcDrawHost, &draw);
    vok_unk_release(setup);
    return draw;
  }
};
Stage& stage() {
  static Stage s;
  return s;
}

void BM_DrawFrom(benchmark::State& state) {
  Stage& s = stage();
  const auto* o = reinterpret_cast<const VokGcDrawOps*>(s.to->ops);
  // The 480 stands before the 640, so the vertical edge comes third and the horizontal one fourth.
  // One rectangle serves source and target, so nothing is scaled.
  const VokRect r{0, 0, 480, 640};
  for (auto _ : state)
    benchmark::DoNotOptimize(o->draw_from(s.to, &r, s.from, &r, int32_t(state.range(0)), nullptr, 0));
}
BENCHMARK(BM_DrawFrom)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_StretchDIBitsAlone(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state)
    benchmark::DoNotOptimize(win::StretchDIBits(s.dc, 0, 0, 640, 480, 0, 0, 640, 480, s.pixels.data(),
                                                reinterpret_cast<const win::BITMAPINFO*>(&s.header),
                                                win::DIB_RGB_COLORS, win::SRCCOPY));
}
BENCHMARK(BM_StretchDIBitsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
