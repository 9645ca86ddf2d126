// Sound headers: the 48-byte header a sound icon keeps (tagged block 54)
// before its sample data (the icon's chunk list), read and checked against
// itself and the bytes that follow before anything plays them.
#pragma once

#include <cstdint>

constexpr int16_t SND_TAG_HEADER = 54;
constexpr uint32_t SND_HEADER_SIZE = 48;
// Plain samples only; anything else a player cannot take.
constexpr int SND_ENCODING_ADPCM = 2;
constexpr int SND_ENCODING_PACKED = 3;

// Answers of snd_read_header.
enum : int {
  SND_OK = 0,
  SND_DAMAGED = 1,     // fields that disagree with each other or the data
  SND_COMPRESSED = 2,  // a compressed encoding
};

struct SoundFormat {
  int encoding = 0;
  int channels = 0;
  int bits = 0;
  int rate_code = 0;
  double rate = 0;       // samples per second
  uint32_t rate_hz = 0;  // the rate truncated
  uint16_t block_align = 0;
  uint32_t byte_rate = 0;
  uint32_t length = 0;  // bytes of sample data
  int16_t extra_length = 0;
};

// The rate a header's code stands for (the stored rate for codes without a
// fixed one).
double snd_sample_rate(int code, double stored);
// Reads the header's fields into `out` and checks them: an additional
// block of 0 to 256 bytes inside the header, 1 or 2 channels, a finite
// rate of 100 to 384,000 Hz; compressed encodings (SND_COMPRESSED) then a
// data length no longer than the `data_bytes` behind it; plain samples 8
// or 16 bits, the block alignment of that shape, a byte rate within one
// block of rate x alignment and a data length that is a whole number of
// blocks no longer than `data_bytes`. The fields are filled as far as they
// were read, also on failure.
int snd_read_header(const uint8_t* header, uint32_t length, uint32_t data_bytes, SoundFormat* out);
// Writes a plain-sample header (used where sounds are made, and by tests).
void snd_write_header(uint8_t header[SND_HEADER_SIZE], int channels, int bits, uint32_t rate,
                      uint32_t length);
// The RIFF WAVE header (44 bytes, 46 + x for encoding 2 with x bytes of
// the additional block, at most 256) that announces the header's sound
// data as a wave file's data chunk; encoding 3's length is counted
// expanded, 3 or 6 times. The header's length `length` bounds the
// additional block. Answers the bytes written, 0 when `size` is short.
uint32_t snd_wave_header(const uint8_t* header, uint32_t length, uint8_t* out, uint32_t size);
