// The sound media element of a sound icon, until media elements exist:
// the icon's sound header (tagged block 54) and the samples of its chunk
// list, read and checked. See docs/placeholders.md.
#pragma once

#include <cstdint>
#include <vector>

#include "media/sndhead.h"

struct MedSound {
  SoundFormat format;
  std::vector<uint8_t> data;  // format.length bytes of samples
};

// Answers of med_sound_load, also the error numbers message 90 reports.
enum : int {
  MED_SOUND_OK = 0,
  MED_SOUND_NONE = 8006,        // the icon holds no sound
  MED_SOUND_DAMAGED = 5000,     // header and data disagree
  MED_SOUND_COMPRESSED = 8012,  // an encoding the player cannot take
};

// Loads the icon's stored sound (the header of tag 54 and the samples of
// its chunk list); `out` is cleared first.
int med_sound_load(uint32_t icon, MedSound* out);
// The text message 90 shows for an answer of med_sound_load or of the
// sound channel.
const char* med_sound_error_text(int error);
