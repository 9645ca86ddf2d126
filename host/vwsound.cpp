// The program's sound channel over the viewer services' own.
#include "host/vwsound.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "components/viewer/vwcom.h"
#include "host/viewer.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "media/meddata.h"

// The sound functions below run on one shared instance of this. Each of them except sch_release
// first goes through channel_of, which fills both fields together, and sch_release clears them
// together. The services pointer is only compared, to notice that the viewer services have gone or
// been replaced since the channel was fetched.
struct SoundChannel {
  VokInterface* channel = nullptr;   // the viewer services' (held), or none yet
  VokInterface* services = nullptr;  // the services it came from (not held)
};

namespace {

constexpr int kNoMemory = 8;

SoundChannel g_channel;

const VwSoundChannelOps& ops(VokInterface* channel) {
  return *reinterpret_cast<const VwSoundChannelOps*>(channel->ops);
}

// The viewer services' channel; none without them.
VokInterface* channel_of(SoundChannel* c) {
  // The services are asked for on each call, so a cached channel is used only while the same
  // services object is current. Otherwise the old channel is released first and a new one is
  // fetched. A failed fetch leaves both fields null, and the next call tries again.
  VokInterface* services = viewer_services();
  if (c->channel && c->services == services) return c->channel;
  sch_release(c);
  if (!services) return nullptr;
  VokInterface* channel = nullptr;
  const auto& vs = *reinterpret_cast<const VwViewerServicesOps*>(services->ops);
  if (vs.sound_channel(services, &channel) != VOK_OK || !channel) return nullptr;
  c->channel = channel;
  c->services = services;
  return channel;
}

// The cast to unsigned lets the result codes stand as case labels. Results not listed go through
// vok_error_code.
int answer(VokResult r) {
  switch (static_cast<uint32_t>(r)) {
    case 0:
      return SCH_OK;
    case static_cast<uint32_t>(VW_RESULT_BAD_FORMAT):
      return SCH_BAD_FORMAT;
    case static_cast<uint32_t>(VW_RESULT_NO_DEVICE):
      return SCH_NO_DEVICE;
    case static_cast<uint32_t>(VW_RESULT_NOT_PLAYING):
      return SCH_NOT_PLAYING;
    default:
      return vok_error_code(r);
  }
}

}  // namespace

SoundChannel* viewer_sound_channel() {
  return &g_channel;
}

int sch_play(SoundChannel* c, const SoundFormat& format, const uint8_t* data, uint32_t passes,
             uint32_t rate) {
  VokInterface* channel = channel_of(c);
  if (!channel) return SCH_NOT_PLAYING;
  // Stopping comes before the checks on the new sound, so a refused or empty sound still silences
  // the previous one.
  ops(channel).stop(channel);
  if (format.encoding == SND_ENCODING_ADPCM || format.encoding == SND_ENCODING_PACKED) return SCH_BAD_FORMAT;
  // An empty sound plays nothing and is over at once.
  if (format.length == 0) return SCH_OK;
  // The samples as the stored sound they came from: a piece keeps its
  // sounds in this form, and the media services read them so.
  if (format.length > UINT32_MAX - SND_HEADER_SIZE) return kNoMemory;
  // Holds the header followed by the samples. The check above keeps the 32-bit sum from wrapping,
  // which would give a buffer too small for the copy below.
  std::vector<uint8_t> stored;
  try {
    stored.resize(SND_HEADER_SIZE + format.length);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  snd_write_header(stored.data(), format.channels, format.bits, format.rate_hz, format.length);
  std::memcpy(stored.data() + SND_HEADER_SIZE, data, format.length);
  VokInterface* viewer = nullptr;
  char type[16];
  const int made = med_data_viewer_of_bytes(stored.data(), uint32_t(stored.size()), "kVokCfFormat_Q3Snd",
                                            &viewer, type, sizeof type);
  // 8011 is also the value of SCH_NO_DEVICE, so it is turned into SCH_NOT_PLAYING here and not
  // passed on.
  if (made == 8011) return SCH_NOT_PLAYING;
  if (made != 0) return made;
  const VokResult r = ops(channel).play(channel, viewer, passes, rate);
  vok_unk_release(viewer);  // the channel holds it while it plays
  return answer(r);
}

// The fields are cleared before the release, so a second call finds nothing to release.
void sch_release(SoundChannel* c) {
  VokInterface* channel = c->channel;
  c->channel = nullptr;
  c->services = nullptr;
  if (channel) vok_unk_release(channel);
}

// A missing channel or a failed poll gives 0, the same as a sound that needs no attention.
int sch_poll(SoundChannel* c) {
  VokInterface* channel = channel_of(c);
  int32_t attention = 0;
  if (!channel || ops(channel).poll(channel, &attention) != VOK_OK) return 0;
  return attention;
}

int sch_position(SoundChannel* c, uint32_t* bytes) {
  VokInterface* channel = channel_of(c);
  return channel ? answer(ops(channel).position(channel, bytes)) : SCH_NOT_PLAYING;
}

int sch_seek(SoundChannel* c, uint32_t bytes) {
  VokInterface* channel = channel_of(c);
  return channel ? answer(ops(channel).seek(channel, 0, bytes)) : SCH_NOT_PLAYING;
}

int sch_resume(SoundChannel* c) {
  VokInterface* channel = channel_of(c);
  return channel ? answer(ops(channel).resume(channel)) : SCH_NOT_PLAYING;
}

int sch_pause(SoundChannel* c) {
  VokInterface* channel = channel_of(c);
  return channel ? answer(ops(channel).pause(channel)) : SCH_NOT_PLAYING;
}

int sch_state(SoundChannel* c) {
  VokInterface* channel = channel_of(c);
  int32_t playing = 0;
  if (!channel || ops(channel).state(channel, &playing) != VOK_OK) return 0;
  return playing;
}

// Without a channel nothing can be playing, so this answers SCH_OK where seek, pause and resume
// answer SCH_NOT_PLAYING.
int sch_stop(SoundChannel* c) {
  VokInterface* channel = channel_of(c);
  return channel ? answer(ops(channel).stop(channel)) : SCH_OK;
}

int sch_set_rate(SoundChannel* c, uint32_t rate) {
  VokInterface* channel = channel_of(c);
  return channel ? answer(ops(channel).set_rate(channel, rate)) : SCH_NOT_PLAYING;
}

uint32_t sch_device_rate(SoundChannel* c) {
  VokInterface* channel = channel_of(c);
  // The call's result is not looked at; the rate stays 0 unless the channel writes one.
  uint32_t rate = 0;
  if (channel) ops(channel).device_rate(channel, &rate);
  return rate;
}
