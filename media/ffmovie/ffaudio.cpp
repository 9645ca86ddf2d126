// A movie file's sound track decoded and played through the wave output.
#include "media/ffmovie/ffaudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "media/ffmovie/ffsource.h"
#include "win/wave.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kBuffers = 4;
constexpr int kBufferMs = 100;

struct Buffer {
  win::WAVEHDR header{};
  std::vector<int16_t> samples;
  bool queued = false;
};

}  // namespace

struct FfAudio {
  FfSource* source = nullptr;
  SwrContext* swr = nullptr;
  int channels = 0;  // 1 or 2
  int rate = 0;
  std::vector<int16_t> pending;  // decoded and not yet queued, interleaved
  size_t skip = 0;               // samples still to drop before the start
  bool ended = false;
  win::HWAVEOUT out;
  bool open = false;
  Buffer buffers[kBuffers];
};

namespace {

bool setup_resampler(FfAudio* a) {
  const AVCodecContext* c = ffs_codec(a->source);
  a->channels = std::min(c->ch_layout.nb_channels, 2);
  a->rate = std::clamp<int>(c->sample_rate, static_cast<int>(win::WAVE_MIN_RATE),
                            static_cast<int>(win::WAVE_MAX_RATE));
  AVChannelLayout layout{}, in{};
  av_channel_layout_default(&layout, a->channels);
  swr_free(&a->swr);
  int r = av_channel_layout_copy(&in, &c->ch_layout);
  if (r >= 0)
    r = swr_alloc_set_opts2(&a->swr, &layout, AV_SAMPLE_FMT_S16, a->rate, &in, c->sample_fmt, c->sample_rate,
                            0, nullptr);
  av_channel_layout_uninit(&layout);
  av_channel_layout_uninit(&in);
  return r >= 0 && swr_init(a->swr) >= 0;
}

// Decodes until `want` samples wait or the track ends.
void decode_some(FfAudio* a, size_t want) {
  while (!a->ended && a->pending.size() < want + a->skip) {
    const AVFrame* f = ffs_next_sound(a->source);
    if (!f) {
      a->ended = true;
      break;
    }
    const int room = swr_get_out_samples(a->swr, f->nb_samples);
    if (room <= 0) continue;
    const size_t at = a->pending.size();
    a->pending.resize(at + static_cast<size_t>(room) * a->channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(a->pending.data() + at)};
    const int got =
        swr_convert(a->swr, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    a->pending.resize(at + static_cast<size_t>(std::max(got, 0)) * a->channels);
  }
  const size_t drop = std::min(a->skip, a->pending.size());
  a->pending.erase(a->pending.begin(), a->pending.begin() + static_cast<std::ptrdiff_t>(drop));
  a->skip -= drop;
}

void close_device(FfAudio* a) {
  if (!a->open) return;
  win::waveOutReset(a->out);
  for (Buffer& b : a->buffers) {
    if (b.header.dwFlags & win::WHDR_PREPARED)
      win::waveOutUnprepareHeader(a->out, &b.header, sizeof b.header);
    b.queued = false;
  }
  win::waveOutClose(a->out);
  a->open = false;
}

}  // namespace

FfAudio* ffa_open(const char* path) {
  FfSource* s = ffs_open_sound(path);
  if (!s) return nullptr;
  auto* a = new FfAudio;
  a->source = s;
  if (!setup_resampler(a)) {
    ffa_close(a);
    return nullptr;
  }
  return a;
}

void ffa_close(FfAudio* a) {
  if (!a) return;
  close_device(a);
  swr_free(&a->swr);
  ffs_close(a->source);
  delete a;
}

void ffa_start(FfAudio* a, double seconds) {
  if (!a) return;
  ffa_stop(a);
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (!ffs_restart(a->source) || !setup_resampler(a)) return;
  a->pending.clear();
  a->ended = false;
  a->skip = static_cast<size_t>(seconds * a->rate) * static_cast<size_t>(a->channels);
  win::WAVEFORMATEX format{};
  format.wFormatTag = win::WAVE_FORMAT_PCM;
  format.nChannels = static_cast<win::WORD>(a->channels);
  format.nSamplesPerSec = static_cast<win::DWORD>(a->rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<win::WORD>(2 * a->channels);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (win::waveOutOpen(&a->out, win::WAVE_MAPPER, &format, 0, 0, win::CALLBACK_NULL) != win::MMSYSERR_NOERROR)
    return;
  a->open = true;
  ffa_feed(a);
}

void ffa_feed(FfAudio* a) {
  if (!a || !a->open) return;
  const size_t per_buffer =
      static_cast<size_t>(a->rate) * kBufferMs / 1000 * static_cast<size_t>(a->channels);
  for (Buffer& b : a->buffers) {
    if (b.queued && !(b.header.dwFlags & win::WHDR_DONE)) continue;
    if (b.header.dwFlags & win::WHDR_PREPARED)
      win::waveOutUnprepareHeader(a->out, &b.header, sizeof b.header);
    b.queued = false;
    decode_some(a, per_buffer);
    const size_t n = std::min(per_buffer, a->pending.size());
    if (n == 0) return;
    b.samples.assign(a->pending.begin(), a->pending.begin() + static_cast<std::ptrdiff_t>(n));
    a->pending.erase(a->pending.begin(), a->pending.begin() + static_cast<std::ptrdiff_t>(n));
    b.header = win::WAVEHDR{};
    b.header.lpData = reinterpret_cast<win::LPSTR>(b.samples.data());
    b.header.dwBufferLength = static_cast<win::DWORD>(n * sizeof(int16_t));
    if (win::waveOutPrepareHeader(a->out, &b.header, sizeof b.header) != win::MMSYSERR_NOERROR) return;
    if (win::waveOutWrite(a->out, &b.header, sizeof b.header) != win::MMSYSERR_NOERROR) return;
    b.queued = true;
  }
}

void ffa_stop(FfAudio* a) {
  if (a) close_device(a);
}
