// Wave output: the device table, conversion and mixing into the output
// stream, and the null device that takes the stream by the platform clock.
#include "win/wave.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "backends/backend.h"
#include "win/kernel.h"

namespace win {
namespace {

// Plays PCM buffers queued on up to 16 open devices by resampling and summing them into one 16-bit
// stereo stream. The stream is drawn either by the backend, through its callback, or by a null
// device that renders as many frames as the tick count says are due. Calls that act on a handle
// take the lock and bring the null device up to date first, so time already past is rendered with
// the state before the change. A buffer goes from prepared to queued to done, and programs learn
// of its end from the header flags.
struct Device {
  bool open = false;
  uint32_t generation = 0;
  WAVEFORMATEX format{};
  // Holds the callers' own headers, not copies, so a header and its data must stay in place until
  // WHDR_DONE is set. The front one is playing.
  std::deque<WAVEHDR*> queue;
  uint64_t step = 0;    // source frames per output frame, 32.32
  uint64_t phase = 0;   // position in the head buffer, 32.32 source frames
  uint64_t played = 0;  // source bytes of the buffers already finished
  bool paused = false;
};

constexpr int kMaxDevices = 16;
// The null device renders at most this much at once after a long gap.
constexpr uint64_t kMaxCatchUpFrames = WAVE_OUT_RATE * 60;

// Guards the state below. Functions ending in _locked expect the caller to hold it.
std::recursive_mutex g_lock;
Device g_devices[kMaxDevices];
int g_open = 0;
// True while the backend draws the stream; the null device then renders nothing, or buffers would
// be consumed twice.
bool g_backend_audio = false;
// The null device.
DWORD g_null_base = 0;
// Frames rendered since g_null_base, which is compared with the frames due by now.
uint64_t g_null_frames = 0;
bool g_recording = false;
std::vector<int16_t> g_record;
// Scratch sums of the mix, kept between calls to save allocations. With 32 bits, 16 devices at
// full scale reach only 524288, far from overflow.
std::vector<int32_t> g_acc;

// A handle holds the slot number + 1 in its low 16 bits and the generation above: slot 0 in
// generation 1 is 0x00010001. The generation check turns away a handle of a closed device after
// its slot has been opened again.
Device* device_of(HWAVEOUT h) {
  const uint32_t index = h.v & 0xFFFF;
  if (index < 1 || index > kMaxDevices) return nullptr;
  Device& d = g_devices[index - 1];
  if (!d.open || d.generation != (h.v >> 16)) return nullptr;
  return &d;
}

// The derived fields must agree with the basic ones, since the mixer divides buffer lengths by
// nBlockAlign. For 16-bit stereo at 44100 Hz that means a block of 4 bytes and 176400 bytes per
// second.
bool format_ok(const WAVEFORMATEX* f) {
  if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f->nChannels < 1 || f->nChannels > 2) return false;
  if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
  if (f->nSamplesPerSec < WAVE_MIN_RATE || f->nSamplesPerSec > WAVE_MAX_RATE) return false;
  if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) return false;
  return f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}

void backend_pull(int16_t* out, int frames) {
  wave::mix(out, frames);
}

// Does not touch the queue; the callers remove the header. Only whole frames count as played: 1003
// bytes with 4-byte blocks add 1000.
void finish(Device& d, WAVEHDR* h) {
  h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  d.played += h->dwBufferLength / d.format.nBlockAlign * d.format.nBlockAlign;
}

void mix_locked(int16_t* out, int frames) {
  g_acc.assign(static_cast<size_t>(frames) * 2, 0);
  for (Device& d : g_devices) {
    // A paused device keeps its queue and phase, so it goes on at the same frame later.
    if (!d.open || d.paused) continue;
    int at = 0;
    // One pass may use up several short buffers. When the queue runs dry, the rest of the device's
    // share stays silent.
    while (at < frames && !d.queue.empty()) {
      WAVEHDR* h = d.queue.front();
      const uint32_t count = h->dwBufferLength / d.format.nBlockAlign;
      at += static_cast<int>(wave::mix_pcm(g_acc.data() + at * 2, frames - at,
                                           reinterpret_cast<const uint8_t*>(h->lpData), count,
                                           d.format.nChannels, d.format.wBitsPerSample, d.step, &d.phase));
      // The overshoot carries into the next buffer, so resampling has no jump at the seam: a phase
      // of 100.5 after a buffer of 100 frames becomes 0.5. A buffer without a whole frame is
      // finished at once.
      if ((d.phase >> 32) >= count) {
        d.phase -= static_cast<uint64_t>(count) << 32;
        d.queue.pop_front();
        finish(d, h);
      }
    }
  }
  // Clipping waits until all devices are summed: 30000 + 30000 - 40000 gives 20000, where clipping
  // on the way would change the result.
  for (int i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(g_acc[i], -32768, 32767));
}

// Renders what the clock says is due since the last call. There is no thread behind it, so buffers
// on the null device advance only when some call pumps.
void null_pump_locked() {
  if (g_backend_audio) return;
  const DWORD now = GetTickCount();
  // With no device open the clock base moves along, so idle time is never rendered.
  if (g_open == 0) {
    g_null_base = now;
    g_null_frames = 0;
    return;
  }
  // Counted from the base rather than from the last call, so the rounding of each call does not
  // add up.
  const uint64_t target = static_cast<uint64_t>(now - g_null_base) * WAVE_OUT_RATE / 1000;
  if (target <= g_null_frames) return;
  uint64_t n = std::min(target - g_null_frames, kMaxCatchUpFrames);
  // Set to the full target even when n was capped: after a gap of 90 seconds, 60 are rendered and
  // 30 are dropped instead of being caught up later.
  g_null_frames = target;
  std::vector<int16_t> block;
  while (n > 0) {
    const int chunk = static_cast<int>(std::min<uint64_t>(n, 4096));
    block.resize(static_cast<size_t>(chunk) * 2);
    mix_locked(block.data(), chunk);
    if (g_recording) g_record.insert(g_record.end(), block.begin(), block.end());
    n -= chunk;
  }
}

}  // namespace

namespace wave {

// Adds one buffer to acc by nearest-earlier-frame resampling and returns the output frames
// written. It stops at the end of either side and leaves the position in *phase. With a step of
// 0.5 (0x80000000) each source frame is used twice; mono goes to both sides.
uint32_t mix_pcm(int32_t* acc, int frames, const uint8_t* data, uint32_t source_frames, int channels,
                 int bits, uint64_t step, uint64_t* phase) {
  int i = 0;
  uint64_t p = *phase;
  for (; i < frames; ++i, p += step) {
    const uint64_t at = p >> 32;
    if (at >= source_frames) break;
    int32_t left, right;
    if (bits == 8) {
      const uint8_t* s = data + at * channels;
      // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      left = (static_cast<int32_t>(s[0]) - 128) << 8;
      right = channels == 2 ? (static_cast<int32_t>(s[1]) - 128) << 8 : left;
    } else {
      const uint8_t* s = data + at * channels * 2;
      left = static_cast<int16_t>(s[0] | (s[1] << 8));
      right = channels == 2 ? static_cast<int16_t>(s[2] | (s[3] << 8)) : left;
    }
    acc[i * 2] += left;
    acc[i * 2 + 1] += right;
  }
  *phase = p;
  return static_cast<uint32_t>(i);
}

void mix(int16_t* out, int frames) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  mix_locked(out, frames);
}

}  // namespace wave

UINT waveOutGetNumDevs() {
  return 1;
}

// Callbacks are refused, so callers must poll for WHDR_DONE.
MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, uintptr_t callback, uintptr_t,
                     DWORD flags) {
  if (device != 0 && device != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (callback != 0 || (flags & ~WAVE_FORMAT_QUERY) != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  if (!format_ok(format)) return WAVERR_BADFORMAT;
  // A query ends before out is looked at and before a slot is taken.
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!out) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  for (int i = 0; i < kMaxDevices; ++i) {
    Device& d = g_devices[i];
    if (d.open) continue;
    // Read before the slot is cleared, so it survives the reset. After 0xFFFF comes 1, as 0 is
    // skipped.
    const uint32_t generation = (d.generation + 1) & 0xFFFF;
    d = Device{};
    d.open = true;
    d.generation = generation ? generation : 1;
    d.format = *format;
    // A source at half the output rate gives 0x80000000, half a source frame per output frame.
    d.step = (static_cast<uint64_t>(format->nSamplesPerSec) << 32) / WAVE_OUT_RATE;
    // Only the first device starts the output, since all share one stream. If the backend is not
    // running or declines, the null device takes over from this moment.
    if (g_open++ == 0) {
      const backend::Ops& ops = backend::current();
      g_backend_audio = backend::started() && ops.audio_open &&
                        ops.audio_open(WAVE_OUT_RATE, WAVE_OUT_CHANNELS, backend_pull);
      g_null_base = GetTickCount();
      g_null_frames = 0;
    }
    *out = HWAVEOUT((d.generation << 16) | static_cast<uint32_t>(i + 1));
    return MMSYSERR_NOERROR;
  }
  return MMSYSERR_NOMEM;
}

MMRESULT waveOutClose(HWAVEOUT h) {
  std::unique_lock<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  Device* d = device_of(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  // Buffers still waiting are handed back as done, though they were not played to the end.
  for (WAVEHDR* q : d->queue) finish(*d, q);
  d->queue.clear();
  d->open = false;
  if (--g_open == 0 && g_backend_audio) {
    g_backend_audio = false;
    const backend::Ops& ops = backend::current();
    lock.unlock();  // the backend waits for its callback, which takes the lock
    if (ops.audio_close) ops.audio_close();
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* header, UINT size) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  if (!device_of(h)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags = (header->dwFlags & ~(WHDR_DONE | WHDR_INQUEUE)) | WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* header, UINT size) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  if (!device_of(h)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // The queue still points at this header, so the caller must not release it yet.
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* header, UINT size) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  Device* d = device_of(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  d->queue.push_back(header);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT h) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  Device* d = device_of(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  d->paused = true;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT h) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  Device* d = device_of(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  d->paused = false;
  return MMSYSERR_NOERROR;
}

// Hands back all buffers without finish(), because the played count returns to zero anyway. It
// also ends a pause.
MMRESULT waveOutReset(HWAVEOUT h) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  Device* d = device_of(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  for (WAVEHDR* q : d->queue) q->dwFlags = (q->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  d->queue.clear();
  d->phase = 0;
  d->played = 0;
  d->paused = false;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT h, MMTIME* time, UINT size) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  Device* d = device_of(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  // Finished buffers plus the whole frames of the one playing, in source frames. With an empty
  // queue the phase is only a carried remainder and is left out.
  const uint64_t frames = d->played / d->format.nBlockAlign + (d->queue.empty() ? 0 : (d->phase >> 32));
  switch (time->wType) {
    case TIME_SAMPLES:
      time->u.sample = static_cast<DWORD>(frames);
      break;
    case TIME_MS:
      time->u.ms = static_cast<DWORD>(frames * 1000 / d->format.nSamplesPerSec);
      break;
    default:
      // Other units are answered in bytes, and wType is changed to tell the caller so.
      time->wType = TIME_BYTES;
      time->u.cb = static_cast<DWORD>(frames * d->format.nBlockAlign);
      break;
  }
  return MMSYSERR_NOERROR;
}

namespace test {
void wave_pump() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
}
// Only null device output is recorded. Frames due but not yet pumped follow the new setting.
void wave_record(bool on) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_recording = on;
}
const std::vector<int16_t>& wave_recording() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  null_pump_locked();
  return g_record;
}
void wave_clear_recording() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_record.clear();
}
int wave_open_count() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_open;
}
}  // namespace test

}  // namespace win
