// Wave output's conversion and mixing beside SDL's: 10 s of 22,050 Hz
// 8-bit mono and of 44,100 Hz 16-bit stereo brought into the output format
// (44,100 Hz 16-bit stereo) and mixed, by the platform's mixer, and by
// SDL_ConvertAudio and SDL_MixAudioFormat doing the same.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "win/wave.h"

namespace {

constexpr int kSeconds = 10;
constexpr int kOut = 44100;

struct Sources {
  std::vector<uint8_t> mono8;     // 22,050 Hz
  std::vector<uint8_t> stereo16;  // 44,100 Hz
  Sources() {
    mono8.resize(22050 * kSeconds);
    // Unsigned 8-bit samples rest at 128, so the tone swings between 28 and 228 without clipping.
    for (size_t i = 0; i < mono8.size(); ++i)
      mono8[i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 2 * M_PI * 440 / 22050));
    // Four bytes a frame, two channels of 16 bits, give 1,764,000 bytes. Both channels carry the
    // same sample.
    stereo16.resize(static_cast<size_t>(kOut) * kSeconds * 4);
    for (size_t i = 0; i < stereo16.size() / 4; ++i) {
      const auto s = static_cast<int16_t>(9000 * std::sin(i * 2 * M_PI * 660 / kOut));
      std::memcpy(&stereo16[i * 4], &s, 2);
      std::memcpy(&stereo16[i * 4 + 2], &s, 2);
    }
  }
};
const Sources& sources() {
  static Sources s;
  return s;
}

constexpr int kBlock = 4096;  // output frames per mixing call, as a device pulls them

void BM_WaveMix(benchmark::State& state) {
  const Sources& s = sources();
  const int frames = kOut * kSeconds;
  // The sum of two 16-bit samples can pass the 16-bit range, so mixing runs in 32 bits and is
  // clamped only at the end.
  std::vector<int32_t> acc(kBlock * 2);
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  for (auto _ : state) {
    uint64_t pa = 0, pb = 0;
    // Steps are source frames per output frame in 32.32 fixed point: 22050 / 44100 is exactly one
    // half (2^31), and the stereo source steps by 1.
    const uint64_t step_a = (uint64_t{22050} << 32) / kOut, step_b = uint64_t{1} << 32;
    for (int at = 0; at < frames; at += kBlock) {
      // 441,000 frames make 107 full blocks and a last one of 2,728.
      const int n = std::min(kBlock, frames - at);
      std::fill(acc.begin(), acc.begin() + n * 2, 0);
      // Positions are worked out afresh from the block's start, not carried over: at output frame
      // 4096 the mono source stands at frame 2048.
      pa = static_cast<uint64_t>(at) * step_a;
      pb = static_cast<uint64_t>(at) * step_b;
      // The length is in frames, which for 8-bit mono equals the byte count; the stereo call
      // divides by 4.
      win::wave::mix_pcm(acc.data(), n, s.mono8.data(), static_cast<uint32_t>(s.mono8.size()), 1, 8, step_a,
                         &pa);
      win::wave::mix_pcm(acc.data(), n, s.stereo16.data(), static_cast<uint32_t>(s.stereo16.size() / 4), 2,
                         16, step_b, &pb);
      for (int i = 0; i < n * 2; ++i)
        out[static_cast<size_t>(at) * 2 + i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_WaveMix)->Unit(benchmark::kMillisecond);

void BM_SdlConvertAndMix(benchmark::State& state) {
  const Sources& s = sources();
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, AUDIO_U8, 1, 22050, AUDIO_S16LSB, 2, kOut);
  const int frames = kOut * kSeconds;
  // SDL converts in place, so the buffer needs room for len_mult times the input.
  std::vector<uint8_t> work(s.mono8.size() * static_cast<size_t>(cvt.len_mult));
  std::vector<uint8_t> out(static_cast<size_t>(frames) * 4);
  for (auto _ : state) {
    // The conversion overwrites its input, so the source is copied in again on every run.
    std::memcpy(work.data(), s.mono8.data(), s.mono8.size());
    cvt.buf = work.data();
    cvt.len = static_cast<int>(s.mono8.size());
    SDL_ConvertAudio(&cvt);
    // SDL_MixAudioFormat adds to what the buffer holds, so it must start as silence.
    std::memset(out.data(), 0, out.size());
    const uint32_t converted =
        std::min<uint32_t>(static_cast<uint32_t>(cvt.len_cvt), static_cast<uint32_t>(out.size()));
    SDL_MixAudioFormat(out.data(), work.data(), AUDIO_S16LSB, converted, SDL_MIX_MAXVOLUME);
    // This source is already in the output format and exactly as long as the output, so it is
    // mixed without conversion.
    SDL_MixAudioFormat(out.data(), s.stereo16.data(), AUDIO_S16LSB, static_cast<uint32_t>(out.size()),
                       SDL_MIX_MAXVOLUME);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_SdlConvertAndMix)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
