// Stored sounds (a sound header, its additional block, the data) decoded
// and converted to the bytes of a wave file's data chunk, against the same
// samples read from files made by sox and ffmpeg.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/viewer/vwmedia.h"
#include "media/sndhead.h"
#include "viewer/media_files.h"

namespace {

using vwtest::Bytes;
using vwtest::load;

std::vector<int16_t> samples_of(const Bytes& raw) {
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

// A RIFF chunk's body in a wave file.
Bytes chunk(const Bytes& wav, const char* id) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t n = le32(&wav[at + 4]);
    if (std::memcmp(&wav[at], id, 4) == 0)
      return Bytes(wav.begin() + long(at + 8), wav.begin() + long(at + 8 + n));
    at += 8 + n + (n & 1);
  }
  return {};
}

// A stored sound: header fields as the engine's sound reader writes them,
// the additional block, then the data.
Bytes stored(int encoding, int ratio, int channels, int bits, uint32_t rate, uint16_t align,
             uint32_t byte_rate, const Bytes& extra, const Bytes& data) {
  Bytes s(SND_HEADER_SIZE);
  snd_write_header(s.data(), channels, bits == 4 ? 8 : bits, rate, uint32_t(data.size()));
  s[20] = uint8_t(encoding);
  s[21] = uint8_t(ratio);
  s[26] = uint8_t(bits);
  s[36] = uint8_t(align), s[37] = uint8_t(align >> 8);
  for (int i = 0; i < 4; ++i) s[38 + i] = uint8_t(byte_rate >> (8 * i));
  s[46] = uint8_t(extra.size()), s[47] = uint8_t(extra.size() >> 8);
  s.insert(s.end(), extra.begin(), extra.end());
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

// The stored form of a wave file made by sox: its format chunk's fields,
// the format block behind them, its data.
Bytes stored_from_wave(const std::string& file, int encoding) {
  const Bytes wav = load(file);
  const Bytes fmt = chunk(wav, "fmt ");
  if (fmt.size() < 16) return {};
  Bytes extra;
  if (fmt.size() > 18) extra.assign(fmt.begin() + 18, fmt.begin() + 18 + le16(&fmt[16]));
  return stored(encoding, 0, le16(&fmt[2]), le16(&fmt[14]), le32(&fmt[4]), le16(&fmt[12]), le32(&fmt[8]),
                extra, chunk(wav, "data"));
}

TEST(StoredSounds, PlainAndAdpcmMatchTheWaveFilesTheyCameFrom) {
  struct Case {
    const char* file;
    int encoding;
    uint32_t bits;
  } cases[] = {{"pcm16.wav", 1, 16}, {"pcm8.wav", 1, 8}, {"msadpcm.wav", SND_ENCODING_ADPCM, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes s = stored_from_wave(c.file, c.encoding);
    ASSERT_FALSE(s.empty());
    VwSound snd;
    ASSERT_EQ(vw_decode_sound_bytes(VW_FMT_Q3SND, s.data(), s.size(), &snd), VW_OK);
    EXPECT_EQ(snd.samples, samples_of(load(std::string(c.file) + ".s16")));
    EXPECT_EQ(snd.info.bits, c.bits);
    // Converted for export: the data as stored, header stripped.
    Bytes wave_data;
    ASSERT_EQ(vw_q3snd_wave_data(s.data(), s.size(), &wave_data), VW_OK);
    EXPECT_EQ(wave_data, chunk(load(c.file), "data"));
  }
}

TEST(StoredSounds, PackedSamplesMatchFfmpegAndExpandForExport) {
  const Bytes codes = load("mace.codes");
  ASSERT_FALSE(codes.empty());
  for (int ratio : {1, 2}) {
    SCOPED_TRACE(ratio);
    const Bytes s = stored(SND_ENCODING_PACKED, ratio, 1, 8, 22050, 1, 22050 / (ratio * 3), {}, codes);
    VwSound snd;
    ASSERT_EQ(vw_decode_sound_bytes(VW_FMT_Q3SND, s.data(), s.size(), &snd), VW_OK);
    const std::vector<int16_t> ref = samples_of(load(ratio == 1 ? "mace3.aifc.s16" : "mace6.aifc.s16"));
    EXPECT_EQ(snd.samples, ref);
    Bytes wave_data;
    ASSERT_EQ(vw_q3snd_wave_data(s.data(), s.size(), &wave_data), VW_OK);
    // As long as the wave header announces, at 8 bits.
    uint8_t head[46 + 256];
    ASSERT_EQ(snd_wave_header(s.data(), SND_HEADER_SIZE, head, sizeof head), 44u);
    EXPECT_EQ(le32(head + 40), codes.size() * (ratio == 1 ? 3 : 6));
    ASSERT_EQ(wave_data.size(), le32(head + 40));
    for (size_t i = 0; i < ref.size(); i += 997) EXPECT_EQ(wave_data[i], uint8_t((ref[i] >> 8) + 128)) << i;
  }
}

TEST(StoredSounds, DamagedHeadersAreRefused) {
  const Bytes good = stored_from_wave("msadpcm.wav", SND_ENCODING_ADPCM);
  ASSERT_GT(good.size(), SND_HEADER_SIZE + 32);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"data longer than the stream", 9, 0x7F},
      {"additional block past the stream", 47, 0x7F},
      {"no channels", 24, 0},
      {"three channels", 24, 3},
      {"rate code of no rate", 27, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    bad[c.at] = c.value;
    if (c.at == 27) std::memset(&bad[28], 0, 8);  // and no stored rate
    VwSound snd;
    EXPECT_EQ(vw_decode_sound_bytes(VW_FMT_Q3SND, bad.data(), bad.size(), &snd), VW_E_UNREADABLE);
    Bytes wave_data;
    EXPECT_EQ(vw_q3snd_wave_data(bad.data(), bad.size(), &wave_data), VW_E_UNREADABLE);
    EXPECT_TRUE(wave_data.empty());
  }
  // An additional block of more than 256 bytes, wholly there, is still a
  // sound (a wave header carries its first 256 bytes).
  const Bytes pcm = chunk(load("pcm16.wav"), "data");
  const Bytes big = stored(1, 0, 2, 16, 44100, 4, 176400, Bytes(300, 0), pcm);
  VwSound from_big;
  Bytes big_data;
  EXPECT_EQ(vw_decode_sound_bytes(VW_FMT_Q3SND, big.data(), big.size(), &from_big), VW_OK);
  EXPECT_EQ(vw_q3snd_wave_data(big.data(), big.size(), &big_data), VW_OK);
  EXPECT_EQ(big_data, pcm);
  const Bytes most = stored(1, 0, 2, 16, 44100, 4, 176400, Bytes(256, 0), pcm);
  EXPECT_EQ(vw_decode_sound_bytes(VW_FMT_Q3SND, most.data(), most.size(), &from_big), VW_OK);
  // Packed samples of no known ratio, or not whole packets.
  const Bytes codes = load("mace.codes");
  for (auto [ratio, length] :
       {std::pair{0, codes.size()}, std::pair{3, codes.size()}, std::pair{1, size_t(7)}}) {
    const Bytes s = stored(SND_ENCODING_PACKED, ratio, 2, 8, 22050, 2, 22050, {},
                           Bytes(codes.begin(), codes.begin() + long(length)));
    VwSound snd;
    EXPECT_EQ(vw_decode_sound_bytes(VW_FMT_Q3SND, s.data(), s.size(), &snd), VW_E_UNREADABLE)
        << ratio << " " << length;
  }
  VwSound snd;
  EXPECT_EQ(vw_decode_sound_bytes(VW_FMT_Q3SND, good.data(), SND_HEADER_SIZE - 1, &snd), VW_E_UNREADABLE);
}

TEST(StoredSounds, WaveHeaderCarriesTheFormatBlock) {
  const Bytes s = stored_from_wave("msadpcm.wav", SND_ENCODING_ADPCM);
  const Bytes fmt = chunk(load("msadpcm.wav"), "fmt ");
  const uint32_t x = le16(&s[46]);
  uint8_t head[46 + 256];
  ASSERT_EQ(snd_wave_header(s.data(), SND_HEADER_SIZE + x, head, sizeof head), 46 + x);
  // The format chunk as sox wrote it.
  EXPECT_EQ(le32(head + 16), 18 + x);
  EXPECT_EQ(Bytes(head + 20, head + 20 + 18 + x), fmt);
  EXPECT_EQ(le32(head + 4), 38 + x + le32(&s[6]));
  // A header length that cuts the block short bounds it; a short buffer
  // gets nothing.
  EXPECT_EQ(snd_wave_header(s.data(), SND_HEADER_SIZE + 4, head, sizeof head), 50u);
  EXPECT_EQ(le16(head + 36), 4);
  EXPECT_EQ(snd_wave_header(s.data(), SND_HEADER_SIZE + x, head, 45 + x), 0u);
}

}  // namespace
