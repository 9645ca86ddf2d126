// Export of media to files: the bytes of a stored picture, a chunked sound
// as a WAVE file (read back by sox in media.export_sox), an existing file
// kept whole when the export fails or is cancelled, and the WAVE header's
// checks of the sound header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/export.h"
#include "media/medelem.h"
#include "media/medexport.h"
#include "media/medwave.h"
#include "media/sndhead.h"
#include "media_test_util.h"

namespace {

namespace fs = std::filesystem;
using media_test::Bytes;
using media_test::MediaTest;
using media_test::pattern;

struct ExportTest : MediaTest {
  void SetUp() override {
    MediaTest::SetUp();
    // An export under way with one step to go: the writes report to it.
    ExportJob* job = ex_export_job();
    ASSERT_NE(job, nullptr);
    job->words[EXP_W_RANGE] = 1;
    job->words[EXP_W_POSITION] = 0;
    job->words[EXP_W_LAST_ICON] = -1;
    job->words[EXP_W_CANCEL] = 0;
  }
  void TearDown() override {
    ex_export_job_free();
    MediaTest::TearDown();
  }
  MediaData* stored(int16_t kind, const Bytes& bytes) {
    MediaData* m = med_data_new(kind);
    med_data_bind_icon(m, icon, 0);
    VokInterface* s = media_test::memory_stream(bytes);
    EXPECT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_PNG"), 0);
    vok_unk_release(s);
    return m;
  }
  bool only_target_left(const std::string& name) {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().find(".q5tmp") != std::string::npos) return false;
    return fs::exists(host(name));
  }
};

TEST_F(ExportTest, ARecordExportsItsBytesAndAFailureKeepsTheOldFile) {
  const Bytes png = pattern(300000, 21);  // more than one buffer
  MediaData* m = stored(MED_RECORD, png);
  ASSERT_EQ(med_data_export_to_file(m, win_path("out.png").c_str(), 0), 0);
  EXPECT_EQ(file_bytes("out.png"), png);
  // The writes reported their progress for the icon.
  EXPECT_EQ(static_cast<IconId>(ex_export_job()->words[EXP_W_LAST_ICON]), icon);
  // Appending adds behind what is there.
  ASSERT_EQ(med_data_export_to_file(m, win_path("out.png").c_str(), 1), 0);
  Bytes twice = png;
  twice.insert(twice.end(), png.begin(), png.end());
  EXPECT_EQ(file_bytes("out.png"), twice);
  // Cancel and a failed write leave the file as it was and no scratch file.
  const Bytes old = pattern(100, 22);
  write_file("keep.png", old);
  ex_export_job()->words[EXP_W_CANCEL] = 1;
  EXPECT_EQ(med_data_export_to_file(m, win_path("keep.png").c_str(), 0), 8015);
  ex_export_job()->words[EXP_W_CANCEL] = 0;
  EXPECT_EQ(file_bytes("keep.png"), old);
  EXPECT_TRUE(only_target_left("keep.png"));
  win::test::fail_nth_write(1);
  EXPECT_NE(med_data_export_to_file(m, win_path("keep.png").c_str(), 0), 0);
  win::test::clear_write_faults();
  EXPECT_EQ(file_bytes("keep.png"), old);
  EXPECT_TRUE(only_target_left("keep.png"));
  med_data_destroy(m);
  MediaData* linked = med_data_new(MED_LINKED);
  EXPECT_EQ(med_data_export_to_file(linked, win_path("x").c_str(), 0), 5015);
  med_data_destroy(linked);
}

TEST_F(ExportTest, AChunkedSoundExportsAsAWaveFile) {
  const Bytes samples = pattern(22050 * 2, 23);  // half a second of 16-bit mono
  uint8_t header[SND_HEADER_SIZE];
  snd_write_header(header, 1, 16, 22050, uint32_t(samples.size()));
  MediaData* m = med_data_new(MED_CHUNKED);
  med_data_bind_icon(m, icon, 0);
  VokInterface* s = media_test::memory_stream(samples);
  ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_Q3Snd"), 0);
  vok_unk_release(s);
  ASSERT_EQ(med_data_export_sound(m, win_path("out.wav").c_str(), header, SND_HEADER_SIZE), 0);
  const Bytes wav = file_bytes("out.wav");
  ASSERT_EQ(wav.size(), 44 + samples.size());
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(store_test::get32(wav, 24), 22050u);
  EXPECT_EQ(store_test::get32(wav, 40), samples.size());
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), samples);
  // For media.export_sox: the file and its samples where the script finds
  // them, each pair under a name of its own and whole once it shows.
  const fs::path folder = Q5_MEDIA_EXPORT_DIR;
  const std::string name = "out-" + std::to_string(std::random_device{}());
  fs::create_directories(folder);
  std::ofstream(folder / (name + ".s16"), std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
  fs::copy_file(host("out.wav"), folder / (name + ".part"), fs::copy_options::overwrite_existing);
  fs::rename(folder / (name + ".part"), folder / (name + ".wav"));
  // Only chunked sounds export as sound.
  MediaData* r = med_data_new(MED_RECORD);
  EXPECT_EQ(med_data_export_sound(r, win_path("x.wav").c_str(), header, SND_HEADER_SIZE), 8006);
  med_data_destroy(r);
  med_data_destroy(m);
}

// An element writes its medium's bytes; the sound-export element of an icon
// whose sound has no stored header (tag 54) takes the header from the
// sound's first 304 bytes, and refuses a sound shorter than that.
TEST_F(ExportTest, AnElementExportsItsMediumOrItsIconsSound) {
  const Bytes picture = pattern(5000, 2);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, icon);
  med_elem_set_media(&e, stored(MED_RECORD, picture), 0);
  ASSERT_EQ(med_elem_export(&e, win_path("pic.png").c_str()), 0);
  EXPECT_EQ(file_bytes("pic.png"), picture);
  med_elem_destroy(&e);

  MediaElement sound;
  med_elem_init(&sound, MED_ELEM_SOUND_EXPORT);
  ASSERT_EQ(med_elem_sound_from_icon(&sound, icon), 0);
  EXPECT_EQ(med_elem_export(&sound, win_path("none.wav").c_str()), 8006) << "no chunks";
  for (size_t n : {size_t(303), size_t(5000)}) {
    SCOPED_TRACE(n);
    const Bytes data = pattern(n, 6);
    MediaData* m = med_data_new(MED_CHUNKED);
    med_data_bind_icon(m, icon, 0);
    VokInterface* s = media_test::memory_stream(data);
    ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_Q3Snd"), 0);
    vok_unk_release(s);
    med_data_destroy(m);
    EXPECT_EQ(med_elem_export(&sound, win_path("short.wav").c_str()), n < 304 ? 8006 : 0);
    if (n >= 304) {
      const Bytes wav = file_bytes("short.wav");
      ASSERT_GE(wav.size(), 44u);
      EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
      // The stored header sits in tag 54 of icons that have one; then the
      // sound's bytes are written as they are.
      ASSERT_EQ(nd_put_block(icon, SND_TAG_HEADER, data.data(), SND_HEADER_SIZE), 0);
      ASSERT_EQ(med_elem_export(&sound, win_path("as-is.wav").c_str()), 0);
      EXPECT_EQ(file_bytes("as-is.wav"), data);
    }
  }
  EXPECT_FALSE(fs::exists(host("short.wav.q5tmp")));
  med_elem_destroy(&sound);
}

TEST(MediaWaveHeader, ChecksTheSoundHeader) {
  uint8_t header[SND_HEADER_SIZE + 8];
  uint8_t out[400];
  uint32_t n = 0;
  snd_write_header(header, 2, 16, 44100, 4000);
  EXPECT_EQ(med_wave_header(header, 47, out, sizeof out, &n), 5000);
  ASSERT_EQ(med_wave_header(header, SND_HEADER_SIZE, out, sizeof out, &n), 0);
  EXPECT_EQ(n, 44u);
  EXPECT_EQ(med_wave_header(header, SND_HEADER_SIZE, out, 43, &n), 8004);
  // A negative additional length counts as none.
  header[20] = SND_ENCODING_ADPCM;
  header[46] = 0xFF, header[47] = 0xFF;
  ASSERT_EQ(med_wave_header(header, sizeof header, out, sizeof out, &n), 0);
  EXPECT_EQ(n, 46u);
  // An additional block is bounded by the header's bytes.
  header[46] = 100, header[47] = 0;
  ASSERT_EQ(med_wave_header(header, sizeof header, out, sizeof out, &n), 0);
  EXPECT_EQ(n, 46u + 8u);
  // Packed samples counted expanded must fit 32 bits.
  header[20] = SND_ENCODING_PACKED;
  header[21] = 2;
  for (uint32_t length : {0x20000000u, 0x2AAAAAAAu, 0xFFFFFFFFu}) {
    header[6] = uint8_t(length), header[7] = uint8_t(length >> 8), header[8] = uint8_t(length >> 16),
    header[9] = uint8_t(length >> 24);
    EXPECT_EQ(med_wave_header(header, SND_HEADER_SIZE, out, sizeof out, &n), length == 0x20000000u ? 0 : 5000)
        << length;
  }
}

}  // namespace
