// The viewer services' sound channel over wave output: the samples of the
// sound viewer medium it is given, at a 16.16 rate factor, once, a number
// of times or endlessly, polled by its player.
#include "components/viewer/vwchan.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "components/viewer/vwcom.h"
#include "components/viewer/vwviewer.h"
#include "host/vokmodule.h"
#include "win/wave.h"

namespace {

constexpr uint32_t kRateNormal = 0x10000;
constexpr uint32_t kRateMost = 64 * kRateNormal;
// Each buffer holds at most this many bytes; a quarter second or so of a
// typical sound, enough in flight to ride over a poll.
constexpr uint32_t kBufferBytes = 16384;
constexpr size_t kInFlight = 8;

struct Channel {
  const VwSoundChannelOps* ops;
  uint32_t refs = 0;
  int* alive = nullptr;
  VokInterface* viewer = nullptr;  // the medium playing (held), or none
  bool open = false;
  win::HWAVEOUT device;
  uint32_t channels = 0, bits = 0, sample_rate = 0;
  uint16_t block_align = 0;
  const uint8_t* data = nullptr;  // the held viewer medium's samples
  uint32_t length = 0;
  uint32_t passes = 1;       // 0: endless
  uint32_t passes_left = 0;  // passes not yet queued (endless: unused)
  uint32_t rate = kRateNormal;
  uint32_t device_rate = 0;
  bool paused = false;
  bool attention = false;
  // Where the device's position 0 lies in the sound, and how many bytes
  // the device has been given since.
  uint32_t base = 0;
  uint64_t queued = 0;
  std::deque<std::unique_ptr<win::WAVEHDR>> buffers;  // in flight, oldest first
  uint32_t next = 0;                                  // next byte of the sound to queue
};

Channel g_channel;

Channel* chan(VokInterface* self) {
  return reinterpret_cast<Channel*>(self);
}

bool more_to_queue(const Channel* c) {
  return c->next < c->length || c->passes == 0 || c->passes_left > 0;
}

void queue_buffers(Channel* c) {
  if (c->length == 0) return;
  while (c->buffers.size() < kInFlight && more_to_queue(c)) {
    if (c->next >= c->length) {
      c->next = 0;
      if (c->passes) --c->passes_left;
      c->attention = true;
    }
    const uint32_t n = std::min(kBufferBytes, c->length - c->next);
    auto h = std::make_unique<win::WAVEHDR>();
    h->lpData = reinterpret_cast<char*>(const_cast<uint8_t*>(c->data + c->next));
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

void drop_done(Channel* c) {
  // The device marks buffers done from its own thread: asking it to let go
  // of one reads that mark under its lock (a buffer still queued stays).
  while (!c->buffers.empty() && win::waveOutUnprepareHeader(c->device, c->buffers.front().get(),
                                                            sizeof(win::WAVEHDR)) == win::MMSYSERR_NOERROR)
    c->buffers.pop_front();
}

void close_device(Channel* c) {
  if (!c->open) return;
  win::waveOutReset(c->device);
  drop_done(c);
  win::waveOutClose(c->device);
  c->buffers.clear();
  c->open = false;
  c->device_rate = 0;
}

uint32_t clamp_rate(uint32_t rate) {
  return std::clamp<uint32_t>(rate, 1, kRateMost);
}

// Opens the device at the rate and queues the sound from byte `from`.
VokResult open_at(Channel* c, uint32_t from) {
  const uint64_t scaled = (uint64_t(c->sample_rate) * c->rate + kRateNormal / 2) >> 16;
  const auto device_rate = uint32_t(std::clamp<uint64_t>(scaled, win::WAVE_MIN_RATE, win::WAVE_MAX_RATE));
  win::WAVEFORMATEX f{};
  f.wFormatTag = win::WAVE_FORMAT_PCM;
  f.nChannels = win::WORD(c->channels);
  f.wBitsPerSample = win::WORD(c->bits);
  f.nBlockAlign = c->block_align;
  f.nSamplesPerSec = device_rate;
  f.nAvgBytesPerSec = device_rate * c->block_align;
  const win::MMRESULT r = win::waveOutOpen(&c->device, win::WAVE_MAPPER, &f, 0, 0, win::CALLBACK_NULL);
  if (r == win::WAVERR_BADFORMAT) return VW_RESULT_BAD_FORMAT;
  if (r != win::MMSYSERR_NOERROR) return VW_RESULT_NO_DEVICE;
  c->open = true;
  c->device_rate = device_rate;
  c->base = from;
  c->queued = 0;
  c->next = from;
  if (c->paused) win::waveOutPause(c->device);
  queue_buffers(c);
  return VOK_OK;
}

uint64_t played_bytes(Channel* c) {
  win::MMTIME t{};
  t.wType = win::TIME_BYTES;
  if (win::waveOutGetPosition(c->device, &t, sizeof t) != win::MMSYSERR_NOERROR) return 0;
  return t.u.cb;
}

// Closes the device where the sound is, giving back the passes that were
// queued but not reached; answers the byte to go on from.
uint32_t close_at_position(Channel* c) {
  const uint64_t played = c->base + played_bytes(c);
  const uint64_t queued = c->base + c->queued;
  const uint32_t at = c->length ? uint32_t(played % c->length) : 0;
  if (c->passes && c->length) {
    // A pass counts as queued once its first byte is.
    const uint64_t begun_queued = queued ? (queued - 1) / c->length : 0;
    const uint64_t begun_played = played / c->length;
    if (begun_queued > begun_played) c->passes_left += uint32_t(begun_queued - begun_played);
  }
  close_device(c);
  return at;
}

void forget_viewer(Channel* c) {
  VokInterface* v = c->viewer;
  c->viewer = nullptr;
  if (v) reinterpret_cast<const VokUnknownOps*>(v->ops)->release(v);
}

VokResult ch_stop(VokInterface* self) {
  Channel* c = chan(self);
  close_device(c);
  forget_viewer(c);
  c->data = nullptr;
  c->length = 0;
  return VOK_OK;
}

VokResult ch_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!vok_module_same(iid, &IID_IVokSoundChannel)) return VOK_E_NOIFACE;
  chan(self)->refs++;
  *out = self;
  return VOK_OK;
}
uint32_t ch_add_ref(VokInterface* self) {
  return ++chan(self)->refs;
}
uint32_t ch_release(VokInterface* self) {
  Channel* c = chan(self);
  if (c->refs == 0) return 0;
  const uint32_t left = --c->refs;
  if (left == 0) {
    ch_stop(self);
    --*c->alive;
  }
  return left;
}

VokResult ch_poll(VokInterface* self, int32_t* attention) {
  if (!attention) return VOK_E_BADARG;
  Channel* c = chan(self);
  *attention = 0;
  if (!c->open) return VOK_OK;
  drop_done(c);
  queue_buffers(c);
  if (c->buffers.empty()) c->attention = true;
  *attention = c->attention ? 1 : 0;
  c->attention = false;
  return VOK_OK;
}

VokResult ch_play(VokInterface* self, VokInterface* viewer, uint32_t passes, uint32_t rate) {
  Channel* c = chan(self);
  ch_stop(self);
  const VwPlayForm* form = nullptr;
  if (VokResult r = vw_viewer_sound(viewer, &form)) return r;
  if ((form->bits != 8 && form->bits != 16) || !form->block_align) return VW_RESULT_BAD_FORMAT;
  // The samples stay the medium's, held while they play.
  reinterpret_cast<const VokUnknownOps*>(viewer->ops)->add_ref(viewer);
  c->viewer = viewer;
  c->data = form->bytes.data();
  c->channels = form->channels;
  c->bits = form->bits;
  c->sample_rate = form->rate;
  c->block_align = form->block_align;
  // Whole blocks only: a part block would shift every pass after it.
  c->length = uint32_t(std::min<size_t>(form->bytes.size(), 0xFFFFFFFFu)) / c->block_align * c->block_align;
  c->passes = passes;
  c->passes_left = passes ? passes - 1 : 0;
  c->rate = clamp_rate(rate);
  c->paused = false;
  c->attention = true;
  const VokResult r = open_at(c, 0);
  if (r != VOK_OK) ch_stop(self);
  return r;
}

VokResult ch_position(VokInterface* self, uint32_t* bytes) {
  if (!bytes) return VOK_E_BADARG;
  Channel* c = chan(self);
  *bytes = 0;
  if (!c->open) return VW_RESULT_NOT_PLAYING;
  if (c->length) *bytes = uint32_t((c->base + played_bytes(c)) % c->length);
  return VOK_OK;
}

VokResult ch_seek(VokInterface* self, uint32_t, uint32_t bytes) {
  Channel* c = chan(self);
  if (!c->open || c->length == 0) return VW_RESULT_NOT_PLAYING;
  const uint32_t at = std::min(bytes, c->length - 1) / c->block_align * c->block_align;
  close_at_position(c);
  return open_at(c, at);
}

VokResult ch_resume(VokInterface* self) {
  Channel* c = chan(self);
  if (!c->open) return VW_RESULT_NOT_PLAYING;
  c->paused = false;
  win::waveOutRestart(c->device);
  return VOK_OK;
}

VokResult ch_pause(VokInterface* self) {
  Channel* c = chan(self);
  if (!c->open) return VW_RESULT_NOT_PLAYING;
  c->paused = true;
  win::waveOutPause(c->device);
  return VOK_OK;
}

VokResult ch_state(VokInterface* self, int32_t* playing) {
  if (!playing) return VOK_E_BADARG;
  Channel* c = chan(self);
  *playing = 0;
  if (!c->open) return VOK_OK;
  drop_done(c);
  *playing = !c->buffers.empty() || (c->length > 0 && more_to_queue(c)) ? 1 : 0;
  return VOK_OK;
}

VokResult ch_set_rate(VokInterface* self, uint32_t rate) {
  Channel* c = chan(self);
  c->rate = clamp_rate(rate);
  if (!c->open) return VOK_OK;
  return open_at(c, close_at_position(c));
}

VokResult ch_device_rate(VokInterface* self, uint32_t* rate) {
  if (!rate) return VOK_E_BADARG;
  *rate = chan(self)->device_rate;
  return VOK_OK;
}

const VwSoundChannelOps kChannelOps = {{ch_query, ch_add_ref, ch_release},
                                       ch_poll,
                                       ch_play,
                                       ch_position,
                                       ch_seek,
                                       ch_resume,
                                       ch_state,
                                       ch_stop,
                                       ch_pause,
                                       ch_set_rate,
                                       ch_device_rate};

VokInterface* self_of(Channel* c) {
  return reinterpret_cast<VokInterface*>(c);
}

}  // namespace

VokInterface* vw_sound_channel(int* alive) {
  Channel* c = &g_channel;
  c->ops = &kChannelOps;
  if (c->refs++ == 0) {
    c->alive = alive;
    ++*alive;
  }
  return self_of(c);
}

VokResult vw_channel_play(VokInterface* viewer, uint32_t passes, uint32_t rate) {
  // Only while the host holds the channel: nobody would poll it otherwise.
  if (g_channel.refs == 0) return VW_RESULT_NO_DEVICE;
  return ch_play(self_of(&g_channel), viewer, passes, rate);
}

void vw_channel_rate_of(VokInterface* viewer, uint32_t rate) {
  if (viewer && g_channel.viewer == viewer) ch_set_rate(self_of(&g_channel), rate);
}

void vw_channel_stop_of(VokInterface* viewer) {
  if (viewer && g_channel.viewer == viewer) ch_stop(self_of(&g_channel));
}
