// A sound icon's sound as the channel plays it, read through the icon's
// sound-export media element (of the library icon it is linked to): the
// header of tagged block 54 with the samples of the element's chunk
// records, or, without a stored sound, the file its location (tag 1700)
// names, read by the element's linked media data and decoded by the
// viewer services.
#pragma once

#include <cstdint>
#include <vector>

#include "media/sndhead.h"

constexpr int16_t MED_SOUND_TAG_LOCATION = 1700;

struct MedSound {
  SoundFormat format;
  std::vector<uint8_t> data;  // format.length bytes of samples
  bool linked = false;        // read from the file of its location
};

// Answers of med_sound_load, also the error numbers message 90 reports.
enum : int {
  MED_SOUND_OK = 0,
  MED_SOUND_NONE = 8006,        // the icon holds no sound
  MED_SOUND_DAMAGED = 5000,     // header and data disagree
  MED_SOUND_COMPRESSED = 8012,  // an encoding the player cannot take
  MED_SOUND_NO_FILE = 8013,     // the linked file is not there
  MED_SOUND_BAD_FILE = 8014,    // the linked file holds no sound it can read
  MED_SOUND_NO_MEMORY = 8,      // the linked sound is too large
};

// The icon whose sound is played: the icon itself, or the library icon it
// is linked to; 0 when that library icon cannot be reached.
uint32_t med_sound_source(uint32_t icon);
// Whether the icon (or its library icon) keeps a sound of its own.
bool med_sound_is_stored(uint32_t icon);

// Loads the icon's sound: the stored one (the header of tag 54 and the
// samples of the chunk list), else the file the location under
// `location_tag` names (MED_SOUND_NONE when there is no location either);
// `out` is cleared first.
int med_sound_load(uint32_t icon, MedSound* out, int16_t location_tag = MED_SOUND_TAG_LOCATION);
// The text message 90 shows for an answer of med_sound_load or of the
// sound channel.
const char* med_sound_error_text(int error);
