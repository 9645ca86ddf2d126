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
  // What the resampler takes in: the decoder may change any of these from
  // one frame to the next (MPEG sound sets its layout on every frame).
  AVChannelLayout in_layout{};
  int in_format = -1;
  int in_rate = 0;
  std::vector<int16_t> pending;  // decoded and not yet queued, interleaved
  size_t skip = 0;               // samples still to drop before the start
  double start = 0;              // seconds into the track the sound starts at
  bool sought = false;           // the reader was moved near `start`: the
                                 // first frame's time sets `skip`
  bool ended = false;
  win::HWAVEOUT out;
  bool open = false;
  Buffer buffers[kBuffers];
};

namespace {

// The resampler from the given input to what the device plays.
bool setup_input(FfAudio* a, const AVChannelLayout& layout, int format, int rate) {
  swr_free(&a->swr);
  av_channel_layout_uninit(&a->in_layout);
  a->in_format = -1;
  a->in_rate = 0;
  if (rate <= 0 || layout.nb_channels < 1 || av_channel_layout_copy(&a->in_layout, &layout) < 0) return false;
  a->in_format = format;
  a->in_rate = rate;
  AVChannelLayout out{};
  av_channel_layout_default(&out, a->channels);
  const int r = swr_alloc_set_opts2(&a->swr, &out, AV_SAMPLE_FMT_S16, a->rate, &a->in_layout,
                                    static_cast<AVSampleFormat>(format), rate, 0, nullptr);
  av_channel_layout_uninit(&out);
  return r >= 0 && swr_init(a->swr) >= 0;
}

bool setup_resampler(FfAudio* a) {
  const AVCodecContext* c = ffs_codec(a->source);
  a->channels = std::min(c->ch_layout.nb_channels, 2);
  a->rate = std::clamp<int>(c->sample_rate, static_cast<int>(win::WAVE_MIN_RATE),
                            static_cast<int>(win::WAVE_MAX_RATE));
  return setup_input(a, c->ch_layout, c->sample_fmt, c->sample_rate);
}

// Whether the frame is what the resampler was set up for.
bool matches_input(const FfAudio* a, const AVFrame* f) {
  return a->swr && f->format == a->in_format && f->sample_rate == a->in_rate &&
         av_channel_layout_compare(&f->ch_layout, &a->in_layout) == 0;
}

// Decodes until `want` samples wait or the track ends. Samples before the
// start are dropped as they come, so starting late holds no more than one
// frame's worth.
void decode_some(FfAudio* a, size_t want) {
  while (!a->ended && a->pending.size() < want) {
    const AVFrame* f = ffs_next_sound(a->source);
    if (!f) {
      a->ended = true;
      break;
    }
    if (a->sought) {
      // The reader landed at or before the start: drop up to it. A file
      // that does not say where it landed is read again from the start.
      a->sought = false;
      const double t = ffs_sound_time(a->source, f);
      if (!std::isfinite(t)) {
        if (!ffs_restart(a->source)) {
          a->ended = true;
          break;
        }
        continue;
      }
      a->skip =
          t < a->start ? static_cast<size_t>((a->start - t) * a->rate) * static_cast<size_t>(a->channels) : 0;
    }
    // The device keeps its channels and rate; only the input side changes.
    // A frame the resampler cannot be set up for is dropped.
    if (!matches_input(a, f) && !setup_input(a, f->ch_layout, f->format, f->sample_rate)) continue;
    const int room = swr_get_out_samples(a->swr, f->nb_samples);
    if (room <= 0) continue;
    const size_t at = a->pending.size();
    a->pending.resize(at + static_cast<size_t>(room) * a->channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(a->pending.data() + at)};
    const int got =
        swr_convert(a->swr, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    a->pending.resize(at + static_cast<size_t>(std::max(got, 0)) * a->channels);
    const size_t drop = std::min(a->skip, a->pending.size() - at);
    a->pending.erase(a->pending.begin() + static_cast<std::ptrdiff_t>(at),
                     a->pending.begin() + static_cast<std::ptrdiff_t>(at + drop));
    a->skip -= drop;
  }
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
  av_channel_layout_uninit(&a->in_layout);
  ffs_close(a->source);
  delete a;
}

void ffa_start(FfAudio* a, double seconds) {
  if (!a) return;
  ffa_stop(a);
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // A crafted frame rate can put the start anywhere; past a day it is past
  // any track this plays.
  seconds = std::min(seconds, 86400.0);
  if (!ffs_restart(a->source) || !setup_resampler(a)) return;
  a->pending.clear();
  a->ended = false;
  a->start = seconds;
  a->skip = static_cast<size_t>(seconds * a->rate) * static_cast<size_t>(a->channels);
  // Rather than decode the whole track before the start, move the reader
  // near it.
  a->sought = ffs_seek_sound(a->source, seconds);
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
