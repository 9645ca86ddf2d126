// Sound files (wave, AIFF, FLAC, Ogg and the other forms the system's
// sound-file library knows) read whole and decoded to interleaved 16-bit
// PCM at the file's own rate and channel count.
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

namespace win {

struct SoundFileData {
  DWORD rate = 0;
  WORD channels = 0;
  WORD bits = 16;
  std::vector<uint8_t> samples;  // rate × channels × 2 bytes a second
};

constexpr int SOUNDFILE_OK = 0;
constexpr int SOUNDFILE_NOT_FOUND = 1;   // no such file
constexpr int SOUNDFILE_BAD_FORMAT = 2;  // not a sound file, or damaged
constexpr int SOUNDFILE_TOO_LARGE = 3;   // more than SOUNDFILE_MAX_BYTES decoded

// The largest decoded sound a file may give (the whole sound is kept in
// memory while it plays).
constexpr uint64_t SOUNDFILE_MAX_BYTES = 512ull << 20;

// `out` is cleared first; on failure it stays empty.
WINAPI_EXPORT int SoundFileRead(const char* path, SoundFileData* out);

}  // namespace win
