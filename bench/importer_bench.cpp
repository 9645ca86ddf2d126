// The FLIC importer's reader beside libavcodec's flic decoder on the same
// generated 320 by 200 movie of 500 frames (a byte-run first frame, line
// deltas after it): the time of one whole pass, reported per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "importers/flic/flicdec.h"
#include "tests/importers/flicgen.h"

namespace {

// One generated movie is decoded from start to end by two readers, and the passes are compared.
// The movie is written to a temporary file on the first call of movie() and shared by both
// benchmarks, each of which calls it before or on entering its loop. Opening and closing the file
// are part of every timed pass. Both count the frames they get, so a reader that stops early is
// reported as an error and not as a fast one.
constexpr int kWidth = 320, kHeight = 200, kFrames = 500;

const std::filesystem::path& movie() {
  static const std::filesystem::path p = [] {
    auto file = std::filesystem::temp_directory_path() /
                ("importer_bench_" + std::to_string(std::random_device{}()) + ".flc");
    flicgen::Movie m;
    m.width = kWidth;
    m.height = kHeight;
    flicgen::Image prev = flicgen::picture(kWidth, kHeight, 0);
    // There is no earlier picture to take a delta from, so the first frame carries the colours and
    // a complete image.
    m.frame({flicgen::sub(FLIC_COLOR_256, flicgen::color({{0, flicgen::ramp(1)}})),
             flicgen::sub(FLIC_BRUN, flicgen::brun(prev, kWidth, kHeight))});
    // Starting at 1 counts the frame already written: 1 + 499 makes 500. Each delta is taken
    // against the picture just before it, so prev has to move on after every frame.
    for (int i = 1; i < kFrames; ++i) {
      flicgen::Image cur = flicgen::moved(prev, kWidth, kHeight, i);
      m.frame({flicgen::sub(FLIC_LC, flicgen::lc(prev, cur, kWidth, kHeight))});
      prev = std::move(cur);
    }
    const flicgen::Bytes bytes = m.bytes();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::atexit([] { std::filesystem::remove(movie()); });
    return file;
  }();
  return p;
}

void BM_ImporterFlic(benchmark::State& state) {
  std::string path = "C:" + movie().string();
  for (char& c : path)
    if (c == '/') c = '\\';
  for (auto _ : state) {
    MovieImportRecord r{};
    r.path = path.c_str();
    if (!flic_open(&r)) state.SkipWithError("open failed");
    int frames = 0;
    while (flic_next(&r)) {
      benchmark::DoNotOptimize(r.bits[0]);
      // The caller advances the position itself after using the frame; flic_next ends the loop by
      // returning false.
      ++r.current_frame;
      ++frames;
    }
    flic_close(&r);
    if (frames != kFrames) state.SkipWithError("frames lost");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_LibavcodecFlic(benchmark::State& state) {
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, movie().c_str(), nullptr, nullptr) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[0]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    // A packet may yield no frame or several, so the decoder is emptied after each one until it
    // asks for more input. The packet's data is then let go before the next read fills it again.
    while (av_read_frame(format, packet) >= 0) {
      if (avcodec_send_packet(context, packet) == 0)
        while (avcodec_receive_frame(context, frame) == 0) {
          benchmark::DoNotOptimize(frame->data[0][0]);
          ++frames;
        }
      av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    if (frames != kFrames) state.SkipWithError("frames lost");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

BENCHMARK(BM_ImporterFlic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavcodecFlic)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
