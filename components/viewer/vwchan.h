// The viewer services' sound channel (IVokSoundChannel): one sound at a
// time, taken from a sound viewer medium and played through wave output.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// The channel with a new reference; `alive` counts the component's live
// objects (the channel counts as one while it is held).
VokInterface* vw_sound_channel(int* alive);
// What the sound viewer media ask of the channel while they play: play
// themselves, a new rate, and stop (nothing when another one plays).
VokResult vw_channel_play(VokInterface* viewer, uint32_t passes, uint32_t rate);
void vw_channel_rate_of(VokInterface* viewer, uint32_t rate);
void vw_channel_stop_of(VokInterface* viewer);
