// Sound files through libsndfile: the path resolved as every file call
// resolves it, the frames read as 16-bit samples.
#include "win/soundfile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/kernel_internal.h"

namespace win {

int SoundFileRead(const char* path, SoundFileData* out) {
  if (!out) return SOUNDFILE_BAD_FORMAT;
  *out = SoundFileData{};
  if (!path || !*path) return SOUNDFILE_NOT_FOUND;
  const std::string host = host_path(path);
  if (host.empty()) return SOUNDFILE_NOT_FOUND;
  // Only a regular file: a location naming a pipe or a device would never
  // end (the open itself must not wait for a writer).
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SOUNDFILE_NOT_FOUND;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return SOUNDFILE_NOT_FOUND;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (!file) {
    ::close(fd);
    return SOUNDFILE_BAD_FORMAT;
  }
  int result = SOUNDFILE_OK;
  // The header's frame count is a claim: the frames are read in blocks as
  // far as the file holds them, and memory grows only with what was read.
  if (info.channels < 1 || info.channels > 2 || info.samplerate < 1 || info.samplerate > 384000) {
    result = SOUNDFILE_BAD_FORMAT;
  } else {
    constexpr sf_count_t kBlockFrames = 16384;
    std::vector<short> block(static_cast<size_t>(kBlockFrames) * info.channels);
    for (;;) {
      const sf_count_t got = sf_readf_short(file, block.data(), kBlockFrames);
      if (got < 0 || sf_error(file) != SF_ERR_NO_ERROR) {
        result = SOUNDFILE_BAD_FORMAT;
        break;
      }
      if (got == 0) break;
      const size_t values = static_cast<size_t>(got) * info.channels;
      if (out->samples.size() + values * 2 > SOUNDFILE_MAX_BYTES) {
        result = SOUNDFILE_TOO_LARGE;
        break;
      }
      const size_t at = out->samples.size();
      out->samples.resize(at + values * 2);
      for (size_t i = 0; i < values; ++i) {
        const auto v = static_cast<uint16_t>(block[i]);
        out->samples[at + 2 * i] = static_cast<uint8_t>(v & 0xFF);
        out->samples[at + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
      if (got < kBlockFrames) break;
    }
    out->rate = static_cast<DWORD>(info.samplerate);
    out->channels = static_cast<WORD>(info.channels);
    out->bits = 16;
  }
  sf_close(file);
  ::close(fd);
  if (result != SOUNDFILE_OK) *out = SoundFileData{};
  return result;
}

}  // namespace win
