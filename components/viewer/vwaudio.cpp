// Sounds decoded through libsndfile's virtual I/O over the caller's byte
// source, so a stream of chunk records is read where it lies, without a
// temporary file. The containers whose headers announce a data length
// (WAVE, AIFF, AU) are checked against the bytes actually there first:
// libsndfile quietly plays what is left of a cut-short file, which would
// show a damaged medium as a sound of its own.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "components/viewer/vwmedia.h"

namespace {

sf_count_t v_length(void* user) {
  auto* s = static_cast<const VwSource*>(user);
  return s->length(s->user);
}
sf_count_t v_seek(sf_count_t offset, int whence, void* user) {
  auto* s = static_cast<const VwSource*>(user);
  return s->seek(s->user, offset, whence);
}
sf_count_t v_read(void* buffer, sf_count_t count, void* user) {
  // A stream may hand out less than asked for before its end.
  auto* s = static_cast<const VwSource*>(user);
  sf_count_t done = 0;
  while (done < count) {
    const int64_t n = s->read(s->user, static_cast<uint8_t*>(buffer) + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}
sf_count_t v_write(const void*, sf_count_t, void*) {
  return 0;
}
sf_count_t v_tell(void* user) {
  auto* s = static_cast<const VwSource*>(user);
  return s->tell(s->user);
}

int64_t m_length(void* user) {
  return static_cast<VwMemory*>(user)->size;
}
int64_t m_read(void* user, void* buffer, int64_t count) {
  auto* m = static_cast<VwMemory*>(user);
  if (count < 0) return -1;
  const int64_t n = std::min(count, std::max<int64_t>(0, m->size - m->position));
  if (n > 0) std::memcpy(buffer, m->data + m->position, size_t(n));
  m->position += n;
  return n;
}
int64_t m_seek(void* user, int64_t offset, int whence) {
  auto* m = static_cast<VwMemory*>(user);
  const int64_t base = whence == 0 ? 0 : whence == 1 ? m->position : m->size;
  const int64_t to = base + offset;
  if (to < 0) return -1;
  m->position = to;
  return to;
}
int64_t m_tell(void* user) {
  return static_cast<VwMemory*>(user)->position;
}

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A source may hand out less than asked before its end: read until the
// count is there or nothing more comes.
bool read_at(const VwSource& s, int64_t at, void* buffer, int64_t count) {
  if (s.seek(s.user, at, 0) != at) return false;
  auto* to = static_cast<uint8_t*>(buffer);
  for (int64_t done = 0; done < count;) {
    const int64_t got = s.read(s.user, to + done, count - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// Walks the chunks of a RIFF or FORM file up to its sample chunk, which
// must lie whole within the file. A wave data chunk of length 0xFFFFFFFF
// is one a writer that could not seek back left open: it runs to the end.
bool chunks_sound(const VwSource& s, int64_t length, bool big_endian, const char* samples) {
  int64_t at = 12;
  while (at + 8 <= length) {
    uint8_t head[8];
    if (!read_at(s, at, head, 8)) return false;
    const int64_t size = big_endian ? be32(head + 4) : le32(head + 4);
    if (std::memcmp(head, samples, 4) == 0)
      return at + 8 + size <= length || (!big_endian && size == 0xFFFFFFFF);
    at += 8 + size + (size & 1);
  }
  return false;
}

bool container_sound(uint16_t format, const VwSource& s) {
  const int64_t length = s.length(s.user);
  uint8_t head[24];
  if (length < 12 || !read_at(s, 0, head, std::min<int64_t>(24, length))) return false;
  switch (format) {
    case VW_FMT_WAVE:
      return chunks_sound(s, length, false, "data");
    case VW_FMT_AIFF:
      return chunks_sound(s, length, true, "SSND");
    case VW_FMT_AU: {
      if (length < 24) return false;
      const int64_t offset = be32(head + 4);
      const uint32_t size = be32(head + 8);
      if (offset < 24 || offset > length) return false;
      return size == 0xFFFFFFFFu || offset + int64_t(size) <= length;
    }
    default:
      return true;
  }
}

// What libsndfile must have found for each of our sound formats.
bool matches(uint16_t format, int sf) {
  const int major = sf & SF_FORMAT_TYPEMASK;
  const int sub = sf & SF_FORMAT_SUBMASK;
  switch (format) {
    case VW_FMT_WAVE:
      return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    case VW_FMT_AIFF:
      return major == SF_FORMAT_AIFF;
    case VW_FMT_AU:
      return major == SF_FORMAT_AU;
    case VW_FMT_FLAC:
      return major == SF_FORMAT_FLAC;
    case VW_FMT_VORBIS:
      return major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS;
    case VW_FMT_OPUS:
      return major == SF_FORMAT_OGG && sub == SF_FORMAT_OPUS;
    case VW_FMT_MP3:
      return major == SF_FORMAT_MPEG;
    default:
      return false;
  }
}

uint32_t stored_bits(int sf) {
  switch (sf & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 8;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 32;
    case SF_FORMAT_DOUBLE:
      return 64;
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
      return 4;
    default:
      return 16;
  }
}

// Chunked containers whose data chunk was checked against the bytes there.
bool checked_container(uint16_t format) {
  return format == VW_FMT_WAVE || format == VW_FMT_AIFF || format == VW_FMT_AU;
}

// Exact counts: the container says how many frames there are, so fewer
// decoded is a cut-short file.  A FLAC stream may leave its count unknown
// (0), written by an encoder that could not seek back.
bool exact_frames(uint16_t format, uint64_t announced) {
  return checked_container(format) || (format == VW_FMT_FLAC && announced > 0);
}

struct Sndfile {
  SNDFILE* f = nullptr;
  ~Sndfile() {
    if (f) sf_close(f);
  }
};

int open_sound(uint16_t format, const VwSource& source, Sndfile* file, VwSoundInfo* info, int* coding) {
  const VwFormatInfo* fi = vw_format_info(format);
  if (!fi || fi->category != VW_SOUND || !fi->readable) return VW_E_UNREADABLE;
  if (!source.length || !source.read || !source.seek || !source.tell) return VW_E_UNREADABLE;
  if (!container_sound(format, source)) return VW_E_UNREADABLE;
  if (source.seek(source.user, 0, 0) != 0) return VW_E_UNREADABLE;
  SF_VIRTUAL_IO io{v_length, v_seek, v_read, v_write, v_tell};
  SF_INFO sf{};
  file->f = sf_open_virtual(&io, SFM_READ, &sf, const_cast<VwSource*>(&source));
  if (!file->f) return VW_E_UNREADABLE;
  if (!matches(format, sf.format) || sf.channels < 1 || sf.channels > 8 || sf.samplerate < 1 ||
      sf.samplerate > 384000 || sf.frames < 0)
    return VW_E_UNREADABLE;
  // The library answers an unknown length as the largest count; decoding
  // finds the real one.
  if (sf.frames == SF_COUNT_MAX) sf.frames = 0;
  if (uint64_t(sf.frames) * uint64_t(sf.channels) * 2 > VW_MAX_SOUND_BYTES) return VW_E_UNREADABLE;
  *coding = sf.format & SF_FORMAT_SUBMASK;
  info->format = format;
  info->channels = uint32_t(sf.channels);
  info->rate = uint32_t(sf.samplerate);
  info->bits = stored_bits(sf.format);
  info->frames = uint64_t(sf.frames);
  const int64_t length = source.length(source.user);
  // Samples stored as they are have the rate their size gives; coded
  // ones the average of the file over its length.
  const int sub = sf.format & SF_FORMAT_SUBMASK;
  const bool plain = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16 ||
                     sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
                     sub == SF_FORMAT_DOUBLE || sub == SF_FORMAT_ULAW || sub == SF_FORMAT_ALAW;
  const uint64_t per_second = plain ? uint64_t(sf.samplerate) * uint64_t(sf.channels) * (info->bits / 8)
                              : sf.frames > 0
                                  ? uint64_t(length) * uint64_t(sf.samplerate) / uint64_t(sf.frames)
                                  : 0;
  info->data_rate = uint32_t(std::min<uint64_t>(0xFFFFFFFFu, per_second));
  return VW_OK;
}

}  // namespace

VwSource vw_memory_source(VwMemory* state) {
  VwSource s;
  s.user = state;
  s.length = m_length;
  s.read = m_read;
  s.seek = m_seek;
  s.tell = m_tell;
  return s;
}

int vw_read_source(const VwSource& s, uint64_t limit, std::vector<uint8_t>* out) {
  out->clear();
  if (!s.length || !s.read || !s.seek) return VW_E_UNREADABLE;
  const int64_t length = s.length(s.user);
  if (length < 0 || uint64_t(length) > limit || s.seek(s.user, 0, 0) != 0) return VW_E_UNREADABLE;
  try {
    out->resize(size_t(length));
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  if (v_read(out->data(), length, const_cast<VwSource*>(&s)) != length) {
    out->clear();
    return VW_E_UNREADABLE;
  }
  return VW_OK;
}

int vw_decode_sound(uint16_t format, const VwSource& source, VwSound* out) {
  *out = VwSound{};
  if (format == VW_FMT_Q3SND) {
    // Stored sounds are small and read whole.
    std::vector<uint8_t> bytes;
    if (int e = vw_read_source(source, VW_MAX_SOUND_BYTES, &bytes)) return e;
    return vw_q3snd_decode(bytes.data(), bytes.size(), out);
  }
  Sndfile file;
  VwSoundInfo info;
  int coding = 0;
  if (int e = open_sound(format, source, &file, &info, &coding)) return e;
  // Codings decoded to floating point are scaled to 16 bits here, by
  // 32768 with rounding and clipping (libsndfile would scale them by
  // their peak or not at all).
  const bool floating = coding == SF_FORMAT_FLOAT || coding == SF_FORMAT_DOUBLE ||
                        coding == SF_FORMAT_VORBIS || coding == SF_FORMAT_OPUS;
  const uint64_t limit = VW_MAX_SOUND_BYTES / 2;
  try {
    // Room is taken ahead only where the bytes were seen to be there.
    if (checked_container(format)) out->samples.reserve(size_t(info.frames * info.channels));
    std::vector<int16_t> block(size_t(4096) * info.channels);
    std::vector<float> wide(floating ? block.size() : 0);
    for (;;) {
      const sf_count_t got =
          floating ? sf_readf_float(file.f, wide.data(), 4096) : sf_readf_short(file.f, block.data(), 4096);
      if (got <= 0) break;
      for (size_t i = 0; floating && i < size_t(got) * info.channels; ++i)
        block[i] = int16_t(std::clamp(std::lrint(double(wide[i]) * 32768.0), -32768L, 32767L));
      if (out->samples.size() + uint64_t(got) * info.channels > limit) {
        *out = VwSound{};
        return VW_E_UNREADABLE;
      }
      out->samples.insert(out->samples.end(), block.begin(), block.begin() + got * info.channels);
    }
  } catch (const std::bad_alloc&) {
    *out = VwSound{};
    return VW_E_NOMEMORY;
  }
  const uint64_t frames = out->samples.size() / info.channels;
  if (sf_error(file.f) != SF_ERR_NO_ERROR || frames == 0 ||
      (exact_frames(format, info.frames) && frames != info.frames)) {
    *out = VwSound{};
    return VW_E_UNREADABLE;
  }
  info.frames = frames;
  out->info = info;
  return VW_OK;
}

int vw_decode_sound_bytes(uint16_t format, const uint8_t* data, size_t size, VwSound* out) {
  VwMemory m{data, int64_t(size), 0};
  if (!data) {
    *out = VwSound{};
    return VW_E_UNREADABLE;
  }
  return vw_decode_sound(format, vw_memory_source(&m), out);
}

int vw_sound_info(uint16_t format, const uint8_t* data, size_t size, VwSoundInfo* out) {
  *out = VwSoundInfo{};
  if (!data) return VW_E_UNREADABLE;
  if (format == VW_FMT_Q3SND) {
    VwSound whole;
    const int e = vw_q3snd_decode(data, size, &whole);
    *out = whole.info;
    return e;
  }
  VwMemory m{data, int64_t(size), 0};
  const VwSource s = vw_memory_source(&m);
  Sndfile file;
  int coding = 0;
  return open_sound(format, s, &file, out, &coding);
}
