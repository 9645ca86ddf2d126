// The program's sound channel: the viewer services' own (their operation
// 20), reached once they have started. One sound at a time: its plain
// samples are made a stored sound, read by the media services into a
// sound viewer medium, and that medium plays through the channel at a
// 16.16 rate factor, once, a number of times or endlessly, polled by its
// player. Without the viewer services every operation answers 8006.
#pragma once

#include <cstdint>
#include <vector>

#include "media/sndhead.h"

// Answers of the channel's operations.
enum : int {
  SCH_OK = 0,
  SCH_NOT_PLAYING = 8006,
  SCH_BAD_FORMAT = 8012,
  SCH_NO_DEVICE = 8011,
};

// 16.16 rate factors: normal speed, and the largest the channel plays.
constexpr uint32_t SCH_RATE_NORMAL = 0x10000;
constexpr uint32_t SCH_RATE_MAX = 64 * SCH_RATE_NORMAL;

struct SoundChannel;

// The program's one sound channel (asked of the viewer services when it is
// first used after they started).
SoundChannel* viewer_sound_channel();

// Starts a sound: `data` holds format.length bytes of samples (copied);
// `passes` 0 plays until stopped. The rate is clamped to 1 .. SCH_RATE_MAX
// and the device's own bounds. The previous sound is stopped first.
int sch_play(SoundChannel* c, const SoundFormat& format, const uint8_t* data, uint32_t passes, uint32_t rate);
// 2: lets go of everything the channel holds, the viewer services' channel
// too (before they stop).
void sch_release(SoundChannel* c);
// 3: refills the device; non-zero when the sound needs attention (it
// started, a pass ended, or it came to its end).
int sch_poll(SoundChannel* c);
// 5: the byte position within the sound.
int sch_position(SoundChannel* c, uint32_t* bytes);
// 6: goes to a byte position (rounded down to a block); paused stays paused.
int sch_seek(SoundChannel* c, uint32_t bytes);
// 7 and 10.
int sch_resume(SoundChannel* c);
int sch_pause(SoundChannel* c);
// 8: 1 while a sound plays (also while paused).
int sch_state(SoundChannel* c);
// 9.
int sch_stop(SoundChannel* c);
// Plays on at another rate from where the sound is.
int sch_set_rate(SoundChannel* c, uint32_t rate);
// The sample rate the device was opened with (0 when none is open).
uint32_t sch_device_rate(SoundChannel* c);
