// The import dialog's picture preview: from a file's selection to its
// painted preview (read, decode, fit into a 300 x 200 control, draw) for a
// 4000 x 3000 JPEG, beside TurboJPEG decoding the same bytes alone. The
// picture is encoded here, once, by the same library.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/media_bench_util.h"
#include "frame/fspglue.h"
#include "media/impview.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kW = 4000, kH = 3000;

Bytes make_jpeg() {
  Bytes p(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* q = &p[(size_t(y) * kW + x) * 3];
      q[0] = uint8_t(x * 255 / kW);
      q[1] = uint8_t(y * 255 / kH);
      q[2] = uint8_t((x ^ y) & 0xFF);
    }
  tjhandle h = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  tjCompress2(h, p.data(), kW, 0, kH, TJPF_RGB, &buf, &size, TJSAMP_420, 90, 0);
  Bytes out(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  return out;
}

struct World : media_bench::Host {
  Bytes jpeg = make_jpeg();
  std::string path;
  World() : Host("q5-preview-bench-") {
    std::ofstream(dir / "big.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    path = media_bench::win_path(dir / "big.jpg");
    start();
  }
};
World& world() {
  static World w;
  return w;
}

void BM_PreviewJpeg(benchmark::State& state) {
  World& w = world();
  FilePath* p = nullptr;
  fsp_new_from_text(w.path.c_str(), &p);
  win::HDC screen = win::GetDC(win::HWND());
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP bits = win::CreateCompatibleBitmap(screen, 300, 200);
  win::SelectObject(dc, bits);
  const win::RECT box{0, 0, 300, 200};
  for (auto _ : state) {
    PreviewPicture picture;
    if (med_preview_picture_load(p, &box, &picture) != 0) state.SkipWithError("not decoded");
    med_preview_picture_draw(dc, &picture);
    benchmark::DoNotOptimize(picture.bgra.data());
  }
  win::DeleteDC(dc);
  win::DeleteObject(bits);
  win::ReleaseDC(win::HWND(), screen);
  fsp_free(p);
}
BENCHMARK(BM_PreviewJpeg)->Unit(benchmark::kMillisecond);

void BM_TurboJpegDecodeAlone(benchmark::State& state) {
  const Bytes& jpeg = world().jpeg;
  Bytes out(size_t(kW) * kH * 4);
  tjhandle h = tjInitDecompress();
  for (auto _ : state) {
    tjDecompress2(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(), kW, 0, kH, TJPF_RGBA,
                  0);
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(h);
}
BENCHMARK(BM_TurboJpegDecodeAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
