// The viewer services' sound channel over wave output.
#include "host/vwsound.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "win/wave.h"

struct SoundChannel {
  bool open = false;
  win::HWAVEOUT device;
  SoundFormat format;
  std::vector<uint8_t> data;
  uint32_t passes = 1;       // 0: endless
  uint32_t passes_left = 0;  // passes not yet queued (endless: unused)
  uint32_t rate = SCH_RATE_NORMAL;
  uint32_t device_rate = 0;
  bool paused = false;
  bool attention = false;
  // Where the device's position 0 lies in the sound, and how many bytes
  // the device has been given since.
  uint32_t base = 0;
  uint64_t queued = 0;
  // Buffers in flight, oldest first.
  std::deque<std::unique_ptr<win::WAVEHDR>> buffers;
  uint32_t next = 0;  // next byte of the sound to queue
};

namespace {

// Each buffer holds at most this many bytes; a quarter second or so of a
// typical sound, enough in flight to ride over a poll.
constexpr uint32_t kBufferBytes = 16384;
constexpr size_t kInFlight = 8;

SoundChannel g_channel;

bool more_to_queue(const SoundChannel* c) {
  return c->next < c->format.length || c->passes == 0 || c->passes_left > 0;
}

void queue_buffers(SoundChannel* c) {
  if (c->format.length == 0) return;
  while (c->buffers.size() < kInFlight && more_to_queue(c)) {
    if (c->next >= c->format.length) {
      c->next = 0;
      if (c->passes) --c->passes_left;
      c->attention = true;
    }
    const uint32_t n = std::min(kBufferBytes, c->format.length - c->next);
    auto h = std::make_unique<win::WAVEHDR>();
    h->lpData = reinterpret_cast<char*>(c->data.data() + c->next);
    h->dwBufferLength = n;
    if (win::waveOutPrepareHeader(c->device, h.get(), sizeof(win::WAVEHDR)) != win::MMSYSERR_NOERROR) return;
    if (win::waveOutWrite(c->device, h.get(), sizeof(win::WAVEHDR)) != win::MMSYSERR_NOERROR) {
      win::waveOutUnprepareHeader(c->device, h.get(), sizeof(win::WAVEHDR));
      return;
    }
    c->next += n;
    c->queued += n;
    c->buffers.push_back(std::move(h));
  }
}

void drop_done(SoundChannel* c) {
  // The device marks buffers done from its own thread: asking it to let go
  // of one reads that mark under its lock (a buffer still queued stays).
  while (!c->buffers.empty() && win::waveOutUnprepareHeader(c->device, c->buffers.front().get(),
                                                            sizeof(win::WAVEHDR)) == win::MMSYSERR_NOERROR)
    c->buffers.pop_front();
}

void close_device(SoundChannel* c) {
  if (!c->open) return;
  win::waveOutReset(c->device);
  drop_done(c);
  win::waveOutClose(c->device);
  c->buffers.clear();
  c->open = false;
  c->device_rate = 0;
}

uint32_t clamp_rate(uint32_t rate) {
  return std::clamp<uint32_t>(rate, 1, SCH_RATE_MAX);
}

// Opens the device at the rate and queues the sound from byte `from`.
int open_at(SoundChannel* c, uint32_t from) {
  const uint64_t scaled = (static_cast<uint64_t>(c->format.rate_hz) * c->rate + SCH_RATE_NORMAL / 2) >> 16;
  const uint32_t device_rate =
      static_cast<uint32_t>(std::clamp<uint64_t>(scaled, win::WAVE_MIN_RATE, win::WAVE_MAX_RATE));
  win::WAVEFORMATEX f{};
  f.wFormatTag = win::WAVE_FORMAT_PCM;
  f.nChannels = static_cast<win::WORD>(c->format.channels);
  f.wBitsPerSample = static_cast<win::WORD>(c->format.bits);
  f.nBlockAlign = c->format.block_align;
  f.nSamplesPerSec = device_rate;
  f.nAvgBytesPerSec = device_rate * c->format.block_align;
  const win::MMRESULT r = win::waveOutOpen(&c->device, win::WAVE_MAPPER, &f, 0, 0, win::CALLBACK_NULL);
  if (r == win::WAVERR_BADFORMAT) return SCH_BAD_FORMAT;
  if (r != win::MMSYSERR_NOERROR) return SCH_NO_DEVICE;
  c->open = true;
  c->device_rate = device_rate;
  c->base = from;
  c->queued = 0;
  c->next = from;
  if (c->paused) win::waveOutPause(c->device);
  queue_buffers(c);
  return SCH_OK;
}

uint64_t played_bytes(SoundChannel* c) {
  win::MMTIME t{};
  t.wType = win::TIME_BYTES;
  if (win::waveOutGetPosition(c->device, &t, sizeof t) != win::MMSYSERR_NOERROR) return 0;
  return t.u.cb;
}

uint32_t current_byte(SoundChannel* c) {
  if (c->format.length == 0) return 0;
  return static_cast<uint32_t>((c->base + played_bytes(c)) % c->format.length);
}

// Closes the device where the sound is, giving back the passes that were
// queued but not reached; answers the byte to go on from.
uint32_t close_at_position(SoundChannel* c) {
  const uint64_t played = c->base + played_bytes(c);
  const uint64_t queued = c->base + c->queued;
  const uint32_t at = c->format.length ? static_cast<uint32_t>(played % c->format.length) : 0;
  if (c->passes && c->format.length) {
    // A pass counts as queued once its first byte is.
    const uint64_t begun_queued = queued ? (queued - 1) / c->format.length : 0;
    const uint64_t begun_played = played / c->format.length;
    if (begun_queued > begun_played) c->passes_left += static_cast<uint32_t>(begun_queued - begun_played);
  }
  close_device(c);
  return at;
}

}  // namespace

SoundChannel* viewer_sound_channel() {
  return &g_channel;
}

int sch_play(SoundChannel* c, const SoundFormat& format, const uint8_t* data, uint32_t passes,
             uint32_t rate) {
  sch_stop(c);
  if (format.encoding == SND_ENCODING_ADPCM || format.encoding == SND_ENCODING_PACKED) return SCH_BAD_FORMAT;
  c->format = format;
  c->data.assign(data, data + format.length);
  c->passes = passes;
  c->passes_left = passes ? passes - 1 : 0;
  c->rate = clamp_rate(rate);
  c->paused = false;
  c->attention = true;
  return open_at(c, 0);
}

void sch_release(SoundChannel* c) {
  sch_stop(c);
  c->data.clear();
  c->data.shrink_to_fit();
}

int sch_poll(SoundChannel* c) {
  if (!c->open) return 0;
  drop_done(c);
  queue_buffers(c);
  if (c->buffers.empty()) c->attention = true;
  const int answer = c->attention ? 1 : 0;
  c->attention = false;
  return answer;
}

int sch_position(SoundChannel* c, uint32_t* bytes) {
  if (!c->open) return SCH_NOT_PLAYING;
  *bytes = current_byte(c);
  return SCH_OK;
}

int sch_seek(SoundChannel* c, uint32_t bytes) {
  if (!c->open || c->format.length == 0) return SCH_NOT_PLAYING;
  const uint32_t at = std::min(bytes, c->format.length - 1) / c->format.block_align * c->format.block_align;
  close_at_position(c);
  return open_at(c, at);
}

int sch_resume(SoundChannel* c) {
  if (!c->open) return SCH_NOT_PLAYING;
  c->paused = false;
  win::waveOutRestart(c->device);
  return SCH_OK;
}

int sch_pause(SoundChannel* c) {
  if (!c->open) return SCH_NOT_PLAYING;
  c->paused = true;
  win::waveOutPause(c->device);
  return SCH_OK;
}

int sch_state(SoundChannel* c) {
  if (!c->open) return 0;
  drop_done(c);
  return !c->buffers.empty() || (c->format.length > 0 && more_to_queue(c)) ? 1 : 0;
}

int sch_stop(SoundChannel* c) {
  close_device(c);
  return SCH_OK;
}

int sch_set_rate(SoundChannel* c, uint32_t rate) {
  c->rate = clamp_rate(rate);
  if (!c->open) return SCH_OK;
  return open_at(c, close_at_position(c));
}

uint32_t sch_device_rate(SoundChannel* c) {
  return c->device_rate;
}
