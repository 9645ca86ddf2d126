// A 1280 x 720 H.264 clip played through the FFmpeg movie driver's idle
// and paint messages into a 640 x 480 surface, frame by frame on a driven
// clock, beside the same decode and scale loop written directly against
// libavformat, libavcodec and libswscale. Both report frames a second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/xmomovie.h"
#include "media/xmodrv.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Clip {
  fs::path folder;
  fs::path file;
  bool ok = false;
  // The driver and the clip share one folder. Four seconds at 30 frames a second make 120 frames;
  // the path is quoted for the shell, and only exit status 0 marks the clip usable.
  Clip() {
    folder = fs::temp_directory_path() / "q5-ffmovie-bench";
    fs::create_directories(folder);
    file = folder / "hd.mp4";
    fs::copy_file(Q5_FFMOVIE_DRIVER, folder / "ffmovie.xmo", fs::copy_options::overwrite_existing);
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -t 4 -c:v libx264 "
        "-pix_fmt yuv420p '" +
        file.string() + "' > /dev/null 2>&1";
    ok = ::system(command.c_str()) == 0;
  }
  ~Clip() { fs::remove_all(folder); }
  // Turns the host path into drive form for the driver: /tmp/a/hd.mp4 becomes C:\tmp\a\hd.mp4. The
  // direct loop opens the host path as it is.
  std::string win_path() const {
    std::string s = "C:" + file.string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
};

Clip& clip() {
  static Clip c;
  return c;
}

struct Surface {
  win::HDC dc;
  win::HBITMAP bitmap;
  win::HGDIOBJ old;
  Surface() {
    dc = win::CreateCompatibleDC(win::HDC{});
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the rows run top down, the same order as the direct loop's output
    // buffer.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
    old = win::SelectObject(dc, bitmap);
  }
  // The old bitmap is selected back first, since GDI will not delete one that a DC still holds.
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
  }
};

void BM_DriverIdleAndPaint(benchmark::State& state) {
  Clip& c = clip();
  if (!c.ok) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  win::test::set_program_path((c.folder / "q5w32").c_str());
  XmoMovieState s;
  xmo_state_init(&s, 1);
  if (!xmo_open_for_object(&s, c.win_path().c_str())) {
    state.SkipWithError("the driver did not open the clip");
    return;
  }
  Surface surface;
  const win::RECT rect{0, 0, kWidth, kHeight};
  s.range_start = 0;
  // The range includes its last frame: 120 frames give 0 to 119.
  s.range_end = s.frames - 1;
  uint32_t now = 1000;
  // Milliseconds per frame, about 33.33 at a tempo of 30.
  const double step = 1000.0 / s.tempo;
  int32_t shown = 0;
  // Goes back to frame 0 at the time in now. The tick is set before the seek and the idle call so
  // that both run at the new time, and shown is cleared so that the loop does not restart again at
  // once.
  auto restart = [&] {
    win::test::set_tick(now);
    xmo_seek(&s, 0);
    s.stop_frame = -1;
    s.play_state = XMO_STOPPED;
    xmo_idle_tick(&s, 0);
    shown = 0;
  };
  restart();
  int64_t frames = 0;
  double clock = now;
  for (auto _ : state) {
    // The rewind is left out of the timing. The clock jumps a second ahead, not back to its start,
    // so driven time keeps rising across restarts.
    if (shown >= s.range_end) {
      state.PauseTiming();
      now = static_cast<uint32_t>(clock) + 1000;
      clock = now;
      restart();
      state.ResumeTiming();
    }
    // The fraction stays in the double and only the tick is rounded, so no drift builds up: from
    // 1000 the ticks are 1033, 1067, 1100.
    clock += step;
    win::test::set_tick(static_cast<uint32_t>(clock + 0.5));
    xmo_idle_tick(&s, 0);
    xmo_draw(&s, surface.dc, rect);
    shown = xmo_get_frame(&s);
    // Counts paints, one per pass, whatever frame number the driver reports.
    ++frames;
  }
  state.SetItemsProcessed(frames);
  // The object is closed before the table is freed, and the real clock and program path are put
  // back because both settings reach beyond this function.
  xmo_close_object(&s);
  xmo_free_table();
  win::test::use_real_clock();
  win::test::set_program_path(nullptr);
}
BENCHMARK(BM_DriverIdleAndPaint)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The packet, frame and scaler last for the object's whole life, while the format and codec
// contexts are replaced at each open.
struct Direct {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  int stream = -1;
  bool open(const char* path) {
    // Closing first lets open double as the rewind at the end of the clip. After a failure,
    // whatever was allocated is left for the next close or the destructor.
    close();
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0) return false;
    codec = avcodec_alloc_context3(decoder);
    // The stream's parameters must be in the context before avcodec_open2, since the decoder is
    // set up from them.
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    return avcodec_open2(codec, decoder, nullptr) == 0;
  }
  void close() {
    // Both frees set their pointer to null, so closing twice does no harm.
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
  }
  // The next frame; false at the end.
  bool next() {
    // Asks the decoder first and feeds it only when it answers EAGAIN. Packets of other streams
    // are dropped until one video packet has been sent. At the end of the file a null packet
    // starts draining, so the frames still buffered come out before the answer turns to false.
    for (;;) {
      const int got = avcodec_receive_frame(codec, frame);
      if (got == 0) return true;
      if (got != AVERROR(EAGAIN)) return false;
      for (;;) {
        if (av_read_frame(format, packet) < 0) {
          avcodec_send_packet(codec, nullptr);
          break;
        }
        const bool mine = packet->stream_index == stream;
        if (mine) avcodec_send_packet(codec, packet);
        // The packet is reused for each read, so its reference is dropped whether or not it was
        // sent.
        av_packet_unref(packet);
        if (mine) break;
      }
    }
  }
  ~Direct() {
    close();
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(sws);
  }
};

void BM_DirectDecodeAndScale(benchmark::State& state) {
  Clip& c = clip();
  if (!c.ok) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  Direct d;
  if (!d.open(c.file.c_str())) {
    state.SkipWithError("libavformat did not open the clip");
    return;
  }
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  int64_t frames = 0;
  for (auto _ : state) {
    // The reopening and the first frame's decode are not timed, but that frame's scaling is.
    if (!d.next()) {
      state.PauseTiming();
      d.open(c.file.c_str());
      d.next();
      state.ResumeTiming();
    }
    const AVFrame* f = d.frame;
    // The cached context is handed back unchanged while size and format stay the same, so it is
    // built only once for this clip.
    d.sws = sws_getCachedContext(d.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), kWidth,
                                 kHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    // BGRA is packed, so one plane is enough, with rows of 640 * 4 = 2,560 bytes.
    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {kWidth * 4, 0, 0, 0};
    sws_scale(d.sws, f->data, f->linesize, 0, f->height, planes, strides);
    benchmark::DoNotOptimize(out.data());
    ++frames;
  }
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_DirectDecodeAndScale)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
