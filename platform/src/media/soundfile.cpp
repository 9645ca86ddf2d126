// Sound files through libsndfile: the path resolved as every file call
// resolves it, the frames read as 16-bit samples.
#include "win/soundfile.h"

#include <sndfile.h>

#include "kernel/kernel_internal.h"

namespace win {

int SoundFileRead(const char* path, SoundFileData* out) {
  if (!out) return SOUNDFILE_BAD_FORMAT;
  *out = SoundFileData{};
  if (!path || !*path) return SOUNDFILE_NOT_FOUND;
  const std::string host = host_path(path);
  if (host.empty()) return SOUNDFILE_NOT_FOUND;
  SF_INFO info{};
  SNDFILE* file = sf_open(host.c_str(), SFM_READ, &info);
  if (!file) return sf_error(nullptr) == SF_ERR_SYSTEM ? SOUNDFILE_NOT_FOUND : SOUNDFILE_BAD_FORMAT;
  int result = SOUNDFILE_OK;
  // A header may claim any count: the limits are checked before memory is
  // taken, and only the frames actually read are kept.
  if (info.channels < 1 || info.channels > 2 || info.samplerate < 1 || info.samplerate > 384000 ||
      info.frames < 0) {
    result = SOUNDFILE_BAD_FORMAT;
  } else if (static_cast<uint64_t>(info.frames) * info.channels * 2 > SOUNDFILE_MAX_BYTES) {
    result = SOUNDFILE_TOO_LARGE;
  } else {
    std::vector<short> frames(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = frames.empty() ? 0 : sf_readf_short(file, frames.data(), info.frames);
    if (got < 0) {
      result = SOUNDFILE_BAD_FORMAT;
    } else {
      frames.resize(static_cast<size_t>(got) * info.channels);
      out->rate = static_cast<DWORD>(info.samplerate);
      out->channels = static_cast<WORD>(info.channels);
      out->bits = 16;
      out->samples.resize(frames.size() * 2);
      for (size_t i = 0; i < frames.size(); ++i) {
        const auto s = static_cast<uint16_t>(frames[i]);
        out->samples[2 * i] = static_cast<uint8_t>(s & 0xFF);
        out->samples[2 * i + 1] = static_cast<uint8_t>(s >> 8);
      }
    }
  }
  sf_close(file);
  if (result != SOUNDFILE_OK) *out = SoundFileData{};
  return result;
}

}  // namespace win
