// Sound headers read and checked.
#include "media/sndhead.h"

#include <cmath>
#include <cstring>

namespace {

uint16_t get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

constexpr double kMinRate = 100;
constexpr double kMaxRate = 384000;

}  // namespace

double snd_sample_rate(int code, double stored) {
  switch (code) {
    case 1:
      return 5563.6363525390625;
    case 2:
      return 7418.18180847168;
    case 3:
    case 5:
      return 11025;
    case 4:
    case 6:
      return 22050;
    default:
      return stored;
  }
}

int snd_read_header(const uint8_t* header, uint32_t length, uint32_t data_bytes, SoundFormat* out) {
  *out = SoundFormat{};
  if (!header || length < SND_HEADER_SIZE) return SND_DAMAGED;
  out->length = get32(header + 6);
  out->encoding = header[20];
  out->channels = header[24];
  out->bits = header[26];
  out->rate_code = header[27];
  double stored = 0;
  std::memcpy(&stored, header + 28, sizeof stored);
  out->rate = snd_sample_rate(out->rate_code, stored);
  out->block_align = get16(header + 36);
  out->byte_rate = get32(header + 38);
  out->extra_length = static_cast<int16_t>(get16(header + 46));
  // A longer additional block than a wave header carries is still a sound:
  // the wave header takes its first 256 bytes.
  if (out->extra_length < 0 || SND_HEADER_SIZE + static_cast<uint32_t>(out->extra_length) > length)
    return SND_DAMAGED;
  if (out->channels < 1 || out->channels > 2) return SND_DAMAGED;
  if (!std::isfinite(out->rate) || out->rate < kMinRate || out->rate > kMaxRate) return SND_DAMAGED;
  out->rate_hz = static_cast<uint32_t>(out->rate);
  // Compressed data is the decoder's to take apart; its length still has
  // to be there.
  if (out->encoding == SND_ENCODING_ADPCM || out->encoding == SND_ENCODING_PACKED)
    return out->length > data_bytes ? SND_DAMAGED : SND_COMPRESSED;
  if (out->bits != 8 && out->bits != 16) return SND_DAMAGED;
  if (out->block_align != out->channels * out->bits / 8) return SND_DAMAGED;
  const uint64_t expected = static_cast<uint64_t>(out->rate_hz) * out->block_align;
  const uint64_t given = out->byte_rate;
  if ((given > expected ? given - expected : expected - given) > out->block_align) return SND_DAMAGED;
  if (out->length % out->block_align != 0 || out->length > data_bytes) return SND_DAMAGED;
  return SND_OK;
}

void snd_write_header(uint8_t header[SND_HEADER_SIZE], int channels, int bits, uint32_t rate,
                      uint32_t length) {
  std::memset(header, 0, SND_HEADER_SIZE);
  put32(header + 6, length);
  header[20] = 1;
  header[24] = static_cast<uint8_t>(channels);
  header[26] = static_cast<uint8_t>(bits);
  const double r = rate;
  std::memcpy(header + 28, &r, sizeof r);
  const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
  put16(header + 36, align);
  put32(header + 38, rate * align);
}

uint32_t snd_wave_header(const uint8_t* header, uint32_t length, uint8_t* out, uint32_t size) {
  if (!header || length < SND_HEADER_SIZE) return 0;
  const int encoding = header[20];
  uint32_t data = get32(header + 6);
  uint32_t x = 0;
  if (encoding == SND_ENCODING_ADPCM) {
    const int16_t extra = static_cast<int16_t>(get16(header + 46));
    x = extra < 0 ? 0 : static_cast<uint32_t>(extra);
    if (x > length - SND_HEADER_SIZE) x = length - SND_HEADER_SIZE;
    if (x > 256) x = 256;
  } else if (encoding == SND_ENCODING_PACKED) {
    const int ratio = header[21];
    data = ratio == 1 ? data * 3 : ratio == 2 ? data * 6 : data;
  }
  const uint32_t total = encoding == SND_ENCODING_ADPCM ? 46 + x : 44;
  if (!out || size < total) return 0;
  std::memset(out, 0, total);
  std::memcpy(out, "RIFF", 4);
  put32(out + 4, (encoding == SND_ENCODING_ADPCM ? 38 + x : 36) + data);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  put32(out + 16, encoding == SND_ENCODING_ADPCM ? 18 + x : 16);
  put16(out + 20, encoding == SND_ENCODING_ADPCM ? 2 : 1);
  put16(out + 22, header[24]);
  double stored = 0;
  std::memcpy(&stored, header + 28, sizeof stored);
  const double rate = snd_sample_rate(header[27], stored);
  put32(out + 24, std::isfinite(rate) && rate > 0 && rate < 4294967296.0 ? static_cast<uint32_t>(rate) : 0);
  put32(out + 28, get32(header + 38));
  put16(out + 32, get16(header + 36));
  put16(out + 34, header[26]);
  uint8_t* tail = out + 36;
  if (encoding == SND_ENCODING_ADPCM) {
    put16(tail, x);
    std::memcpy(tail + 2, header + SND_HEADER_SIZE, x);
    tail += 2 + x;
  }
  std::memcpy(tail, "data", 4);
  put32(tail + 4, data);
  return total;
}
