// The import dialog's previews: from a file's selection to its painted
// preview (read, decode, fit into a 300 x 200 control, draw) for a
// 4000 x 3000 JPEG, beside TurboJPEG decoding the same bytes alone; and for
// a 1280 x 720 H.264 MP4 (the movie viewer opening it through the movie
// driver and painting its first frame), beside libavformat and libavcodec
// opening the file and decoding its first frame. The picture is encoded
// here by the same library, the clip by ffmpeg.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/media_bench_util.h"
#include "frame/fspglue.h"
#include "host/vokstart.h"
#include "media/impview.h"
#include "media/xmodrv.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using Bytes = std::vector<uint8_t>;
// Sizes built from these are widened to size_t before multiplying; the RGB source takes 4000 x
// 3000 x 3 = 36,000,000 bytes.
constexpr int kW = 4000, kH = 3000;

// Red rises along x and green along y (x = 2000 gives 2000 * 255 / 4000 = 127), while blue changes
// from pixel to pixel, so the encoder gets fine detail as well as smooth areas.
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
  // With a null buffer and size 0 the library allocates the output itself, so it must go back
  // through tjFree and is copied into a vector first. Pitch 0 means rows packed without padding.
  tjCompress2(h, p.data(), kW, 0, kH, TJPF_RGB, &buf, &size, TJSAMP_420, 90, 0);
  Bytes out(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  return out;
}

// The base is constructed before the members, and the picture is encoded before the constructor's
// body writes it out. The body puts every file in place before start() runs.
struct World : media_bench::Host {
  Bytes jpeg = make_jpeg();
  std::string path;
  std::string clip;  // the MP4's name as the program sees it, empty when ffmpeg made none
  World() : Host("q5-preview-bench-") {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(dir / "big.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    path = media_bench::win_path(dir / "big.jpg");
    // The viewer services tell a file's kind; the movie driver and the
    // movie importers lie beside the program.
    std::filesystem::create_directories(dir / "MORXS");
    std::filesystem::copy_file(Q5_VIEWER_P32, dir / "MORXS" / "Lumisrv.p32");
    vok_set_component_folder((media_bench::win_path(dir / "MORXS") + "\\").c_str());
    std::filesystem::create_directories(dir / "prog");
    std::filesystem::copy_file(Q5_FFMOVIE_DRIVER, dir / "prog" / "ffmovie.xmo");
    for (const auto& e : std::filesystem::directory_iterator(Q5_PROGRAM_DIR))
      if (e.path().extension() == ".imm")
        std::filesystem::copy_file(e.path(), dir / "prog" / e.path().filename());
    win::test::set_program_path((dir / "prog" / "q5w32").c_str());
    // Two seconds at 30 frames a second make 60 frames. A nonzero exit status leaves the clip's
    // name empty, and both movie benchmarks then skip themselves.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -t 2 -c:v libx264 -pix_fmt yuv420p '" +
        (dir / "hd.mp4").string() + "' > /dev/null 2>&1";
    if (::system(command.c_str()) == 0) clip = media_bench::win_path(dir / "hd.mp4");
    start();
  }
};
// Built on the first call and shared by the benchmarks, so encoding the picture and running ffmpeg
// stay outside the timed loops.
World& world() {
  static World w;
  return w;
}

// The path, the memory DC and its bitmap are made once; loading and drawing are repeated in each
// pass.
void BM_PreviewJpeg(benchmark::State& state) {
  World& w = world();
  FilePath* p = nullptr;
  fsp_new_from_text(w.path.c_str(), &p);
  win::HDC screen = win::GetDC(win::HWND());
  win::HDC dc = win::CreateCompatibleDC(screen);
  // Made from the screen's DC: a new memory DC holds a one-pixel monochrome bitmap, and a bitmap
  // compatible with it would be monochrome too.
  win::HBITMAP bits = win::CreateCompatibleBitmap(screen, 300, 200);
  win::SelectObject(dc, bits);
  const win::RECT box{0, 0, 300, 200};
  for (auto _ : state) {
    PreviewPicture picture;
    if (med_preview_picture_load(p, &box, &picture) != 0) state.SkipWithError("not decoded");
    med_preview_picture_draw(dc, &picture);
    benchmark::DoNotOptimize(picture.bgra.data());
  }
  // The DC goes first, because a bitmap still selected into a DC cannot be deleted.
  win::DeleteDC(dc);
  win::DeleteObject(bits);
  win::ReleaseDC(win::HWND(), screen);
  fsp_free(p);
}
BENCHMARK(BM_PreviewJpeg)->Unit(benchmark::kMillisecond);

// Decodes from memory at full size into a reused 48,000,000-byte buffer, with no file reading,
// fitting or drawing.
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

win::LRESULT plain_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  return win::DefWindowProcA(w, msg, wp, lp);
}

void BM_PreviewMp4(benchmark::State& state) {
  World& w = world();
  if (w.clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "PreviewBenchBox";
  win::RegisterClassA(&wc);
  win::HWND box = win::CreateWindowExA(0, "PreviewBenchBox", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 320,
                                       240, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  const win::RECT client{0, 0, 320, 240};
  PreviewDispatcher viewer(box, client);
  if (viewer.Init() != 0) {
    state.SkipWithError("no viewers");
    return;
  }
  FilePath* p = nullptr;
  fsp_new_from_text(w.clip.c_str(), &p);
  win::HDC dc = win::GetDC(box);
  for (auto _ : state) {
    // Each pass opens the clip anew, since the previous pass ended with Clear().
    if (!viewer.Show(p)) {
      state.SkipWithError("the movie did not open");
      break;
    }
    viewer.Paint(dc);
    // Closing the movie is kept out of the measured time, which covers Show and Paint.
    state.PauseTiming();
    viewer.Clear();
    state.ResumeTiming();
  }
  win::ReleaseDC(box, dc);
  fsp_free(p);
  win::DestroyWindow(box);
}
BENCHMARK(BM_PreviewMp4)->Unit(benchmark::kMillisecond);

void BM_AvcodecFirstFrameAlone(benchmark::State& state) {
  World& w = world();
  if (w.clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  // libavformat opens files through the host, so it gets the host's path and not the program's
  // form of the name.
  const std::string file = (w.dir / "hd.mp4").string();
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    // Must be null on entry, so that avformat_open_input allocates the context.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
      state.SkipWithError("libavformat did not open the clip");
      break;
    }
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    avcodec_open2(context, codec, nullptr);
    bool got = false;
    // A decoder may take several packets before it yields a frame; until then receive fails and
    // the loop reads on. Packets of other streams are skipped, and each packet is released before
    // the next read.
    while (!got && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(context, packet) == 0)
        got = avcodec_receive_frame(context, frame) == 0;
      av_packet_unref(packet);
    }
    if (!got) {
      // A null packet starts draining: at the end of the file the decoder hands out frames it was
      // still holding back.
      avcodec_send_packet(context, nullptr);
      got = avcodec_receive_frame(context, frame) == 0;
    }
    benchmark::DoNotOptimize(frame->data[0]);
    // The decoder and the demuxer are rebuilt in each pass, within the timed part, while the
    // packet and frame are reused.
    avcodec_free_context(&context);
    avformat_close_input(&format);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
}
BENCHMARK(BM_AvcodecFirstFrameAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
