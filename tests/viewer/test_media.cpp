// The viewer services' media side against files made by the tools users
// make them with, and their damaged and oversized copies.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "components/viewer/vwmedia.h"
#include "components/viewer/vwwmf.h"
#include "viewer/media_files.h"
#include "win/gdi.h"
#include "win/gdi_metafile.h"

namespace {

using vwtest::Bytes;
using vwtest::load;

struct Made {
  const char* file;
  uint16_t format;
  uint32_t a;  // width, or channels
  uint32_t b;  // height, or rate
  uint32_t c;  // depth, or stored bits
  int tolerance;
  bool lossy_stream;   // compared by length and level, not sample by sample
  uint32_t slack = 0;  // frames the decoders may disagree on at the end
};

const Made kMade[] = {
    {"grey1.png", VW_FMT_PNG, 64, 48, 1, 0, false},
    {"grey8.png", VW_FMT_PNG, 64, 48, 8, 0, false},
    {"rgb16.png", VW_FMT_PNG, 64, 48, 48, 1, false},
    {"palette.png", VW_FMT_PNG, 64, 48, 4, 0, false},
    {"alpha.png", VW_FMT_PNG, 64, 48, 64, 1, false},
    {"interlaced.png", VW_FMT_PNG, 64, 48, 48, 1, false},
    {"odd.png", VW_FMT_PNG, 7, 3, 24, 0, false},
    {"s420.jpg", VW_FMT_JPEG, 64, 48, 24, 2, false},
    {"s444.jpg", VW_FMT_JPEG, 64, 48, 24, 2, false},
    {"progressive.jpg", VW_FMT_JPEG, 64, 48, 24, 2, false},
    {"grey.jpg", VW_FMT_JPEG, 64, 48, 8, 2, false},
    {"cmyk.jpg", VW_FMT_JPEG, 64, 48, 32, 2, false},
    {"transparent.gif", VW_FMT_GIF, 64, 48, 1, 0, false},
    {"interlaced.gif", VW_FMT_GIF, 64, 48, 6, 0, false},
    {"animated.gif", VW_FMT_GIF, 64, 48, 3, 0, false},
    {"bmp1.bmp", VW_FMT_BMP, 64, 48, 1, 0, false},
    {"bmp4.bmp", VW_FMT_BMP, 64, 48, 4, 0, false},
    {"bmp8.bmp", VW_FMT_BMP, 64, 48, 8, 0, false},
    {"rle8.bmp", VW_FMT_BMP, 64, 48, 8, 0, false},
    {"rgb565.bmp", VW_FMT_BMP, 64, 48, 16, 0, false},
    {"rgb555.bmp", VW_FMT_BMP, 64, 48, 16, 0, false},
    {"bmp24.bmp", VW_FMT_BMP, 64, 48, 24, 0, false},
    {"alpha32.bmp", VW_FMT_BMP, 64, 48, 32, 0, false},
    {"info40.bmp", VW_FMT_BMP, 64, 48, 24, 0, false},
    {"palette40.bmp", VW_FMT_BMP, 64, 48, 8, 0, false},
    {"core12.bmp", VW_FMT_BMP, 64, 48, 24, 0, false},
    {"pcm8.wav", VW_FMT_WAVE, 1, 11025, 8, 0, false},
    {"pcm16.wav", VW_FMT_WAVE, 2, 44100, 16, 0, false},
    {"float.wav", VW_FMT_WAVE, 1, 22050, 32, 1, false},
    {"msadpcm.wav", VW_FMT_WAVE, 1, 22050, 4, 0, false},
    {"imaadpcm.wav", VW_FMT_WAVE, 2, 22050, 4, 0, false},
    {"ulaw.wav", VW_FMT_WAVE, 1, 8000, 8, 0, false},
    {"alaw.wav", VW_FMT_WAVE, 1, 8000, 8, 0, false},
    // One 320-sample block apart: libsndfile decodes the pad byte of an
    // odd-sized data chunk as a block of its own.
    {"gsm.wav", VW_FMT_WAVE, 1, 8000, 16, 0, false, 320},
    {"speech.wav", VW_FMT_WAVE, 1, 22050, 16, 0, false},
    {"tone.aiff", VW_FMT_AIFF, 2, 22050, 16, 0, false},
    {"tone.au", VW_FMT_AU, 1, 8000, 16, 0, false},
    {"tone.flac", VW_FMT_FLAC, 2, 44100, 16, 0, false},
    {"tone.ogg", VW_FMT_VORBIS, 2, 44100, 16, 0, true},
    {"tone.opus", VW_FMT_OPUS, 1, 48000, 16, 0, true},
    {"tone.mp3", VW_FMT_MP3, 2, 44100, 16, 0, true},
};

std::vector<int16_t> samples_of(const Bytes& raw) {
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

double level_db(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return 10 * std::log10(sum / double(s.size()) + 1e-9);
}

void check_picture(const Made& m, const Bytes& data) {
  VwImage head;
  ASSERT_EQ(vw_image_header(m.format, data.data(), data.size(), &head), VW_OK);
  VwImage img;
  ASSERT_EQ(vw_decode_image(m.format, data.data(), data.size(), &img), VW_OK);
  EXPECT_EQ(img.width, m.a);
  EXPECT_EQ(img.height, m.b);
  EXPECT_EQ(head.width, m.a);
  EXPECT_EQ(img.depth, m.c);
  const Bytes ref = load(std::string(m.file) + ".rgba");
  ASSERT_EQ(img.rgba.size(), ref.size());
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < ref.size(); i += 4) {
    // The colour of a fully clear pixel is nobody's business.
    const int channels = ref[i + 3] == 0 && img.rgba[i + 3] == 0 ? 0 : 4;
    for (int k = 0; k < channels; ++k) {
      const int d = std::abs(int(img.rgba[i + k]) - int(ref[i + k]));
      if (d > worst) worst = d, at = i / 4;
    }
  }
  EXPECT_LE(worst, m.tolerance) << "at pixel " << at;
  // A picture said to have no transparency is drawn without its alpha.
  bool any_clear = false;
  for (size_t i = 3; i < img.rgba.size(); i += 4) any_clear = any_clear || img.rgba[i] != 255;
  EXPECT_TRUE(img.has_alpha || !any_clear) << "pixels not opaque in a picture without alpha";
  // Blue first, as the viewers draw them: the same pixels, red and blue
  // in each other's places.
  VwImage bgra;
  ASSERT_EQ(vw_decode_image(m.format, data.data(), data.size(), &bgra, VW_ORDER_BGRA), VW_OK);
  VwPixels swapped = img.rgba;
  for (size_t i = 0; i < swapped.size(); i += 4) std::swap(swapped[i], swapped[i + 2]);
  EXPECT_TRUE(bgra.rgba == swapped) << "blue-first pixels differ";
  EXPECT_EQ(bgra.has_alpha, img.has_alpha);
}

void check_sound(const Made& m, const Bytes& data) {
  VwSoundInfo info;
  ASSERT_EQ(vw_sound_info(m.format, data.data(), data.size(), &info), VW_OK);
  VwSound snd;
  ASSERT_EQ(vw_decode_sound_bytes(m.format, data.data(), data.size(), &snd), VW_OK);
  EXPECT_EQ(snd.info.channels, m.a);
  EXPECT_EQ(snd.info.rate, m.b);
  EXPECT_EQ(snd.info.bits, m.c);
  EXPECT_GT(snd.info.data_rate, 0u);
  EXPECT_EQ(snd.samples.size(), snd.info.frames * snd.info.channels);
  const std::vector<int16_t> ref = samples_of(load(std::string(m.file) + ".s16"));
  ASSERT_FALSE(ref.empty());
  if (m.lossy_stream) {
    // Within one coding frame of length (the largest: a Vorbis long block)
    // and half a decibel of level.
    const int64_t frames = int64_t(snd.samples.size() / m.a);
    const int64_t ref_frames = int64_t(ref.size() / m.a);
    EXPECT_LE(std::llabs(frames - ref_frames), 2048);
    EXPECT_NEAR(level_db(snd.samples), level_db(ref), 0.5);
    return;
  }
  const size_t common = std::min(snd.samples.size(), ref.size());
  EXPECT_LE(std::max(snd.samples.size(), ref.size()) - common, size_t(m.slack) * m.a);
  int worst = 0;
  for (size_t i = 0; i < common; ++i) worst = std::max(worst, std::abs(int(snd.samples[i]) - int(ref[i])));
  EXPECT_LE(worst, m.tolerance);
}

class MadeFiles : public ::testing::TestWithParam<Made> {};

TEST_P(MadeFiles, AreIdentifiedDecodedAndMatchTheReference) {
  const Made& m = GetParam();
  const Bytes data = load(m.file);
  ASSERT_FALSE(data.empty()) << m.file;
  EXPECT_EQ(vw_identify(data.data(), data.size()), m.format);
  const VwFormatInfo* f = vw_format_info(m.format);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->readable);
  if (f->category == VW_PICTURE)
    check_picture(m, data);
  else
    check_sound(m, data);
}

// Cut short, a file with a known length of data is unreadable; a lossy
// stream without one gives what is there and no more.
TEST_P(MadeFiles, CutShortCopiesAreRefused) {
  const Made& m = GetParam();
  const Bytes data = load(m.file);
  const VwFormatInfo* f = vw_format_info(m.format);
  // A picture whose trailer alone is missing is still whole.
  std::vector<size_t> cuts{12, data.size() / 2};
  if (f->category == VW_SOUND) cuts.push_back(data.size() - 1);
  for (size_t keep : cuts) {
    SCOPED_TRACE(keep);
    const Bytes cut(data.begin(), data.begin() + long(keep));
    if (f->category == VW_PICTURE) {
      VwImage img;
      EXPECT_EQ(vw_decode_image(m.format, cut.data(), cut.size(), &img), VW_E_UNREADABLE);
      EXPECT_TRUE(img.rgba.empty());
      continue;
    }
    VwSound full, snd;
    ASSERT_EQ(vw_decode_sound_bytes(m.format, data.data(), data.size(), &full), VW_OK);
    const int r = vw_decode_sound_bytes(m.format, cut.data(), cut.size(), &snd);
    if (!m.lossy_stream || keep == 12) {
      EXPECT_EQ(r, VW_E_UNREADABLE);
      EXPECT_TRUE(snd.samples.empty());
    } else if (r == VW_OK) {
      EXPECT_LT(snd.samples.size(), full.samples.size());
    }
  }
}

// Flipped bits anywhere never crash the readers nor answer a picture of
// another size; in a PNG's checksummed header they are always refused.
TEST_P(MadeFiles, FlippedBitsAreRefusedOrHarmless) {
  const Made& m = GetParam();
  const Bytes data = load(m.file);
  const VwFormatInfo* f = vw_format_info(m.format);
  const size_t step = std::max<size_t>(1, data.size() / 64);
  for (size_t at = 0; at < data.size(); at += at < 40 ? 1 : step) {
    Bytes bad = data;
    bad[at] ^= 0x10;
    if (f->category == VW_PICTURE) {
      VwImage img;
      const int r = vw_decode_image(m.format, bad.data(), bad.size(), &img);
      if (m.format == VW_FMT_PNG && at < 33) {
        EXPECT_EQ(r, VW_E_UNREADABLE) << "byte " << at;
      }
      if (r == VW_OK) {
        EXPECT_EQ(img.rgba.size(), size_t(img.width) * img.height * 4);
      } else {
        EXPECT_TRUE(img.rgba.empty());
      }
    } else {
      VwSound snd;
      const int r = vw_decode_sound_bytes(m.format, bad.data(), bad.size(), &snd);
      if (r == VW_OK) {
        EXPECT_EQ(snd.samples.size(), snd.info.frames * snd.info.channels);
      } else {
        EXPECT_EQ(r, VW_E_UNREADABLE);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MadeFiles, ::testing::ValuesIn(kMade), [](const auto& info) {
  std::string n = info.param.file;
  for (char& c : n)
    if (c == '.') c = '_';
  return n;
});

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A PNG whose header announces another size, its checksum mended so that
// only the size can be at fault.
Bytes png_of_size(uint32_t w, uint32_t h) {
  Bytes d = load("grey8.png");
  put_be32(&d[16], w);
  put_be32(&d[20], h);
  put_be32(&d[29], uint32_t(crc32(0, &d[12], 17)));
  return d;
}

TEST(PictureLimits, OversizedPicturesAreRefusedFromTheirHeader) {
  struct Case {
    uint32_t w, h;
    bool taken;
  } cases[] = {
      {16384, 4096, true},   // 256 MB decoded: the largest taken
      {16384, 4097, false},  // a row more
      {16385, 1, false},     // a side too long
      {1, 16385, false},    {0, 48, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Bytes d = png_of_size(c.w, c.h);
    ASSERT_EQ(be32(&d[29]), uint32_t(crc32(0, &d[12], 17)));
    VwImage img;
    EXPECT_EQ(vw_image_header(VW_FMT_PNG, d.data(), d.size(), &img), c.taken ? VW_OK : VW_E_UNREADABLE);
    // Too big is refused before a buffer is made; the one taken fails
    // later, for its data is 64 x 48 pixels.
    EXPECT_EQ(vw_decode_image(VW_FMT_PNG, d.data(), d.size(), &img), VW_E_UNREADABLE);
    EXPECT_TRUE(img.rgba.empty());
  }
  // A JPEG frame as wide as that.
  Bytes j = load("s420.jpg");
  for (size_t i = 2; i + 9 < j.size(); ++i) {
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      j[i + 7] = uint8_t(20000 >> 8);
      j[i + 8] = uint8_t(20000 & 0xFF);
      break;
    }
  }
  VwImage img;
  EXPECT_EQ(vw_image_header(VW_FMT_JPEG, j.data(), j.size(), &img), VW_E_UNREADABLE);
  EXPECT_EQ(vw_decode_image(VW_FMT_JPEG, j.data(), j.size(), &img), VW_E_UNREADABLE);
}

// A 1 x 1 screen, two colours, one frame at (left, 0) of 1 x 1 pixel.
Bytes tiny_gif(uint8_t left, uint8_t width) {
  return Bytes{'G', 'I',  'F',  '8', '9', 'a', 1,     0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0,   0,
               0,   0x2C, left, 0,   0,   0,   width, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0,    0x3B};
}

TEST(PictureLimits, GifFramesMustLieInsideTheirScreen) {
  VwImage img;
  const Bytes inside = tiny_gif(0, 1);
  ASSERT_EQ(vw_decode_image(VW_FMT_GIF, inside.data(), inside.size(), &img), VW_OK);
  EXPECT_EQ(img.rgba, (VwPixels{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(img.has_alpha);  // the whole screen, in its colours
  for (const Bytes& bad : {tiny_gif(1, 1), tiny_gif(0, 2)}) {
    EXPECT_EQ(vw_decode_image(VW_FMT_GIF, bad.data(), bad.size(), &img), VW_E_UNREADABLE);
    EXPECT_TRUE(img.rgba.empty());
  }
}

// Indices the frame's colours do not reach, and the clear one, are left
// clear in either order; the others are their colour, opaque.
TEST(PictureLimits, GifIndicesPastTheColoursOrClearAreLeftClear) {
  // 4 x 1, colours red and blue, index 1 clear; the pixels are 0, 1, 2, 3
  // (codes clear, 0, 1, 2 in three bits, then 3 and the end in four).
  const Bytes gif{'G', 'I', 'F', '8',  '9',  'a',  4,    0,    1,    0,    0x80, 0,    0,    0xFF, 0,
                  0,   0,   0,   0xFF, 0x21, 0xF9, 0x04, 0x01, 0,    0,    1,    0,    0x2C, 0,    0,
                  0,   0,   4,   0,    1,    0,    0,    0x02, 0x03, 0x44, 0x34, 0x05, 0,    0x3B};
  const VwPixels clear(12, 0);
  for (const auto& [order, red] : {std::pair{VW_ORDER_RGBA, VwPixels{0xFF, 0, 0, 0xFF}},
                                   std::pair{VW_ORDER_BGRA, VwPixels{0, 0, 0xFF, 0xFF}}}) {
    VwImage img;
    ASSERT_EQ(vw_decode_image(VW_FMT_GIF, gif.data(), gif.size(), &img, order), VW_OK);
    ASSERT_EQ(img.rgba.size(), 16u);
    EXPECT_EQ(VwPixels(img.rgba.begin(), img.rgba.begin() + 4), red);
    EXPECT_EQ(VwPixels(img.rgba.begin() + 4, img.rgba.end()), clear);
    EXPECT_TRUE(img.has_alpha);
  }
  // Without the clear index, the two past the colours alone make the
  // picture one with transparency.
  Bytes opaque_colours = gif;
  opaque_colours.erase(opaque_colours.begin() + 19, opaque_colours.begin() + 27);
  VwImage img;
  ASSERT_EQ(vw_decode_image(VW_FMT_GIF, opaque_colours.data(), opaque_colours.size(), &img), VW_OK);
  EXPECT_EQ(VwPixels(img.rgba.begin(), img.rgba.begin() + 8), (VwPixels{0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(VwPixels(img.rgba.begin() + 8, img.rgba.end()), VwPixels(8, 0));
  EXPECT_TRUE(img.has_alpha);
}

void put_le32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A packed bitmap: a 40-byte header, `colours` grey levels 0 and 255, then
// the pixel data as given.
Bytes packed_dib(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& data) {
  Bytes d(40, 0);
  put_le32(&d, 0, 40);
  put_le32(&d, 4, uint32_t(w));
  put_le32(&d, 8, uint32_t(h));
  d[12] = 1;
  d[14] = uint8_t(bits);
  put_le32(&d, 16, compression);
  put_le32(&d, 20, uint32_t(data.size()));
  put_le32(&d, 32, 2);
  const Bytes table{0, 0, 0, 0, 255, 255, 255, 0};
  d.insert(d.end(), table.begin(), table.end());
  d.insert(d.end(), data.begin(), data.end());
  return d;
}

// The clipboard's packed form is the file without its 14-byte head.
TEST(Bitmaps, PackedFormsMatchTheirFiles) {
  for (const char* name : {"bmp24.bmp", "alpha32.bmp", "palette40.bmp", "core12.bmp"}) {
    SCOPED_TRACE(name);
    const Bytes file = load(name);
    ASSERT_GT(file.size(), 14u);
    const Bytes dib(file.begin() + 14, file.end());
    VwImage a, b, c;
    ASSERT_EQ(vw_decode_image(VW_FMT_BMP, file.data(), file.size(), &a), VW_OK);
    ASSERT_EQ(vw_decode_image(VW_FMT_DIB, dib.data(), dib.size(), &b), VW_OK);
    ASSERT_EQ(vw_decode_image(VW_FMT_BITMAP, dib.data(), dib.size(), &c), VW_OK);
    EXPECT_EQ(a.rgba, b.rgba);
    EXPECT_EQ(a.rgba, c.rgba);
    // The file's head is no packed bitmap, nor the packed form a file.
    EXPECT_EQ(vw_decode_image(VW_FMT_DIB, file.data(), file.size(), &b), VW_E_UNREADABLE);
    EXPECT_EQ(vw_decode_image(VW_FMT_BMP, dib.data(), dib.size(), &b), VW_E_UNREADABLE);
  }
}

// 4-bit run-length codes (no common tool writes them) and codes that
// would run outside the picture or lack their end.
TEST(Bitmaps, RunLengthCodesStayInsideThePicture) {
  const uint8_t k = 0, w = 255;
  const Bytes pixels{w, w, w, 255, k, k, k, 255, w, w, w, 255, k, k, k, 255,   // top row: absolute
                     k, k, k, 255, w, w, w, 255, k, k, k, 255, w, w, w, 255};  // bottom row: a run
  const Bytes whole{0x04, 0x01, 0x00, 0x00, 0x00, 0x04, 0x10, 0x10, 0x00, 0x01};
  const Bytes dib = packed_dib(4, 2, 4, 2, whole);
  VwImage img;
  ASSERT_EQ(vw_decode_image(VW_FMT_DIB, dib.data(), dib.size(), &img), VW_OK);
  EXPECT_EQ(Bytes(img.rgba.begin(), img.rgba.end()), pixels);
  const Bytes bad[] = {
      {0x05, 0x01, 0x00, 0x01},                          // a run past the row's end
      {0x00, 0x02, 0x00, 0x03, 0x01, 0x01, 0x00, 0x01},  // a move past the top
      {0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // a row past the top
      {0x04, 0x01, 0x00, 0x00},                          // no end mark
      {0x00, 0x06, 0x01, 0x00, 0x01},                    // absolute pixels cut short
  };
  for (const Bytes& codes : bad) {
    const Bytes d = packed_dib(4, 2, 4, 2, codes);
    EXPECT_EQ(vw_decode_image(VW_FMT_DIB, d.data(), d.size(), &img), VW_E_UNREADABLE);
    EXPECT_TRUE(img.rgba.empty());
  }
  // Run-length pictures are stored bottom-up only; 4-bit codes need 4 bits.
  for (const Bytes& d : {packed_dib(4, -2, 4, 2, whole), packed_dib(4, 2, 8, 2, whole)})
    EXPECT_EQ(vw_decode_image(VW_FMT_DIB, d.data(), d.size(), &img), VW_E_UNREADABLE);
}

TEST(Bitmaps, HeadersAreCheckedBeforeAnyPixel) {
  const Bytes row(4, 0);
  struct Case {
    int32_t w, h;
    uint16_t bits;
    uint32_t compression;
    Bytes data;
  } cases[] = {
      {16385, 1, 1, 0, Bytes(2052, 0)},  // a side too long
      {16384, 4097, 32, 0, row},         // over 256 MB decoded
      {16384, 4097, 8, 1, {0, 1}},       // the same in two bytes of run-length codes
      {1, 2, 24, 0, row},                // a row missing
      {1, 1, 3, 0, row},                 // no such depth
      {1, 1, 24, 3, row},                // masks need 16 or 32 bits
      {1, 1, 8, 4, row},                 // an embedded JPEG
      {0, 1, 24, 0, row},                // no width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits));
    const Bytes d = packed_dib(c.w, c.h, c.bits, c.compression, c.data);
    VwImage img;
    EXPECT_EQ(vw_image_header(VW_FMT_DIB, d.data(), d.size(), &img), VW_E_UNREADABLE);
    EXPECT_EQ(vw_decode_image(VW_FMT_DIB, d.data(), d.size(), &img), VW_E_UNREADABLE);
    EXPECT_TRUE(img.rgba.empty());
  }
  // A file whose pixels would start inside its header.
  Bytes file = load("bmp24.bmp");
  put_le32(&file, 10, 20);
  VwImage img;
  EXPECT_EQ(vw_decode_image(VW_FMT_BMP, file.data(), file.size(), &img), VW_E_UNREADABLE);
}

// A placeable metafile made by the platform's recorder: a red square on
// the right half of a frame of 200 x 100 units, `per_inch` of them an inch.
Bytes placeable(uint16_t per_inch, int16_t right = 200) {
  const win::HDC rec = win::CreateMetaFileA(nullptr);
  const win::HBRUSH red = win::CreateSolidBrush(0x0000FF);
  win::SelectObject(rec, red);
  win::SelectObject(rec, win::GetStockObject(win::NULL_PEN));
  win::Rectangle(rec, 100, 0, 201, 101);
  const win::HMETAFILE mf = win::CloseMetaFile(rec);
  win::DeleteObject(red);
  Bytes d(22 + win::GetMetaFileBitsEx(mf, 0, nullptr), 0);
  win::GetMetaFileBitsEx(mf, win::UINT(d.size() - 22), &d[22]);
  win::DeleteMetaFile(mf);
  put_le32(&d, 0, 0x9AC6CDD7u);
  d[10] = uint8_t(right), d[11] = uint8_t(uint16_t(right) >> 8);
  d[12] = 100;
  d[14] = uint8_t(per_inch), d[15] = uint8_t(per_inch >> 8);
  return d;
}

TEST(Metafiles, PlaceableMetafilesArePlayedAtTheirSizeOrTheOneAsked) {
  const Bytes wmf = placeable(192);
  EXPECT_EQ(vw_identify(wmf.data(), wmf.size()), VW_FMT_WMF);
  VwImage img;
  ASSERT_EQ(vw_decode_image(VW_FMT_WMF, wmf.data(), wmf.size(), &img), VW_OK);
  ASSERT_EQ(img.width, 100u);  // 200 units at 192 an inch, 96 pixels an inch
  ASSERT_EQ(img.height, 50u);
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  EXPECT_EQ(pixel(10, 10), 0xFFFFFFu);
  EXPECT_EQ(pixel(49, 49), 0xFFFFFFu);
  EXPECT_EQ(pixel(50, 0), 0xFF0000u);
  EXPECT_EQ(pixel(99, 49), 0xFF0000u);
  // Drawn larger, it is played again at that size.
  ASSERT_EQ(vw_wmf_draw(wmf.data(), wmf.size(), 400, 200, &img), VW_OK);
  EXPECT_EQ(pixel(199, 100), 0xFFFFFFu);
  EXPECT_EQ(pixel(200, 100), 0xFF0000u);
}

TEST(Metafiles, DamagedOrOversizedMetafilesAreRefused) {
  const Bytes wmf = placeable(192);
  Bytes cut(wmf.begin(), wmf.end() - 8);  // the last records' sizes reach past the end
  Bytes no_key = wmf;
  no_key[0] ^= 1;
  const Bytes cases[] = {cut, no_key, placeable(0), placeable(1, 32767),
                         Bytes(wmf.begin(), wmf.begin() + 30)};
  for (const Bytes& d : cases) {
    VwImage img;
    EXPECT_EQ(vw_decode_image(VW_FMT_WMF, d.data(), d.size(), &img), VW_E_UNREADABLE);
    EXPECT_TRUE(img.rgba.empty());
  }
  VwImage img;
  EXPECT_EQ(vw_wmf_draw(wmf.data(), wmf.size(), 16385, 1, &img), VW_E_UNREADABLE);
}

TEST(Formats, NamesRoundTripAndEndWithinTheirBuffers) {
  for (uint16_t id = 1; id < VW_FMT_COUNT; ++id) {
    const VwFormatInfo* f = vw_format_info(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vw_format_id(f->name), id);
    char buffer[64];
    EXPECT_EQ(vw_format_name(id, buffer, sizeof buffer), std::strlen(f->name));
    EXPECT_STREQ(buffer, f->name);
    const uint32_t exact = uint32_t(std::strlen(f->name));
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(vw_format_name(id, buffer, exact), 0u);  // no room for the end
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
  }
  EXPECT_EQ(vw_format_id("kVokCfFormat_png"), VW_FMT_UNKNOWN);
  EXPECT_EQ(vw_format_info(VW_FMT_COUNT), nullptr);
  EXPECT_EQ(vw_format_info(0), nullptr);
}

// Known by name only: nothing claims to read them.
TEST(Formats, NameOnlyFormatsAreNotRead) {
  const Bytes wav = load("pcm16.wav");
  for (uint16_t id : {VW_FMT_PICT, VW_FMT_VOX}) {
    EXPECT_FALSE(vw_format_info(id)->readable);
    VwSound snd;
    EXPECT_EQ(vw_decode_sound_bytes(id, wav.data(), wav.size(), &snd), VW_E_UNREADABLE);
    VwImage img;
    EXPECT_EQ(vw_decode_image(id, wav.data(), wav.size(), &img), VW_E_UNREADABLE);
  }
}

TEST(Formats, IdentificationNeedsTheWholeSignature) {
  struct Case {
    Bytes bytes;
    uint16_t format;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, VW_FMT_UNKNOWN},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, VW_FMT_UNKNOWN},
      {{'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'C'}, VW_FMT_AIFF},
      {{0xFF, 0xFB, 0x90, 0x64}, VW_FMT_MP3},
      {{0xFF, 0xFD, 0x90, 0x64}, VW_FMT_UNKNOWN},  // layer 2
      {{0xFF, 0xFB, 0xF0, 0x64}, VW_FMT_UNKNOWN},  // bad bit rate
      {{'B', 'M', 0, 0}, VW_FMT_UNKNOWN},
  };
  for (const Case& c : cases) EXPECT_EQ(vw_identify(c.bytes.data(), c.bytes.size()), c.format);
  // An Ogg page of a codec we do not read.
  Bytes ogg = load("tone.ogg");
  ASSERT_EQ(vw_identify(ogg.data(), ogg.size()), VW_FMT_VORBIS);
  ogg[28 + ogg[26]] = 'V';
  EXPECT_EQ(vw_identify(ogg.data(), ogg.size()), VW_FMT_UNKNOWN);
}

// A sound read through a source other than memory, whose reads come in
// small pieces, as a chunk stream's do.
TEST(Sounds, ReadThroughAPiecewiseSource) {
  struct Piecewise {
    VwMemory m;
    int reads = 0;
    int64_t piece = 0;
  };
  const struct {
    const char* file;
    uint16_t format;
    int64_t piece;
  } cases[] = {{"tone.flac", VW_FMT_FLAC, 300}, {"pcm16.wav", VW_FMT_WAVE, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes data = load(c.file);
    Piecewise p{{data.data(), int64_t(data.size()), 0}, 0, c.piece};
    VwSource s = vw_memory_source(&p.m);
    s.user = &p;
    s.length = [](void* u) { return static_cast<Piecewise*>(u)->m.size; };
    s.read = [](void* u, void* b, int64_t n) {
      auto* pw = static_cast<Piecewise*>(u);
      pw->reads++;
      VwSource inner = vw_memory_source(&pw->m);
      return inner.read(&pw->m, b, std::min<int64_t>(n, pw->piece));
    };
    s.seek = [](void* u, int64_t o, int w) {
      auto* pw = static_cast<Piecewise*>(u);
      return vw_memory_source(&pw->m).seek(&pw->m, o, w);
    };
    s.tell = [](void* u) { return static_cast<Piecewise*>(u)->m.position; };
    VwSound a, b;
    ASSERT_EQ(vw_decode_sound(c.format, s, &a), VW_OK);
    ASSERT_EQ(vw_decode_sound_bytes(c.format, data.data(), data.size(), &b), VW_OK);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_GT(p.reads, int(data.size() / c.piece));
  }
}

// An encoder that cannot seek back leaves a FLAC stream's frame count
// unknown (0): the samples are still all there.
TEST(Sounds, FlacOfUnknownLengthDecodesWhole) {
  const Bytes data = load("tone.flac");
  ASSERT_GT(data.size(), 26u);
  ASSERT_EQ(std::memcmp(data.data(), "fLaC", 4), 0);
  Bytes unknown = data;
  unknown[21] &= 0xF0;
  for (int i = 22; i < 26; ++i) unknown[i] = 0;
  VwSound known, from_unknown;
  ASSERT_EQ(vw_decode_sound_bytes(VW_FMT_FLAC, data.data(), data.size(), &known), VW_OK);
  ASSERT_EQ(vw_decode_sound_bytes(VW_FMT_FLAC, unknown.data(), unknown.size(), &from_unknown), VW_OK);
  EXPECT_EQ(from_unknown.samples, known.samples);
  EXPECT_EQ(from_unknown.info.frames, known.info.frames);
}

}  // namespace
