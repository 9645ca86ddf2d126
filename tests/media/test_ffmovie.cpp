// The movie driver over FFmpeg through the host: its kinds in the table,
// the records of movies that ffmpeg makes in five containers, files it must
// refuse, frames shown at their times by a driven clock and compared with
// ffmpeg's own decoding, seeking backward and stepping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/xmomovie.h"
#include "media/xmodrv.h"
#include "surface_test_util.h"
#include "test_folder.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/wave.h"

namespace fs = std::filesystem;

namespace {

fs::path g_folder;

std::string win_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

bool run(const std::string& command) {
  return ::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

struct Clip {
  const char* name;
  const char* make;  // ffmpeg's arguments after the sources
  int width, height;
  int rate;
  bool sound;
};
// Two seconds each; MPEG-1 knows no rate of 10 frames a second.
const Clip kClips[] = {
    {"mpeg4.avi", "-c:v mpeg4 -q:v 2 -c:a pcm_s16le", 64, 48, 10, true},
    {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", 64, 48, 10, true},
    {"mjpeg.MOV", "-c:v mjpeg -q:v 2 -an", 64, 48, 10, false},
    {"mpeg1.mpg", "-c:v mpeg1video -q:v 2 -c:a mp2 -f mpeg", 64, 48, 25, true},
    {"vp8.webm", "-c:v libvpx -b:v 1M -c:a libvorbis", 64, 48, 10, true},
    {"odd.webm", "-vf scale=65:49 -c:v libvpx -b:v 1M -an", 65, 49, 10, false},
    {"mp3.avi", "-c:v mpeg4 -q:v 2 -c:a libmp3lame", 64, 48, 10, true},
};

fs::path clip_path(const Clip& c) {
  return g_folder / c.name;
}

// ffmpeg's decoding of frame n as blue, green, red, unused bytes.
std::vector<uint8_t> ffmpeg_frame(const fs::path& file, int n, int w, int h) {
  const std::string command = "ffmpeg -v error -i '" + file.string() + "' -vf 'select=eq(n\\," +
                              std::to_string(n) + ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt bgra -";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  if (!pipe || std::fread(out.data(), 1, out.size(), pipe.get()) != out.size()) out.clear();
  return out;
}

// The largest difference of one colour channel between the two pictures.
int worst_difference(const uint8_t* a, const std::vector<uint8_t>& b, int w, int h) {
  int worst = 0;
  for (size_t i = 0; i < static_cast<size_t>(w) * h * 4; ++i) {
    if (i % 4 == 3) continue;
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  }
  return worst;
}

class FfMovieTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A folder of this process's own: ctest runs each case in a process of
    // its own, side by side, and each makes and removes the clips.
    g_folder = fs::temp_directory_path() / ("q5ffmovie" + test_folder_suffix());
    fs::remove_all(g_folder);
    fs::create_directories(g_folder);
    fs::copy_file(Q5_FFMOVIE_DRIVER, g_folder / "ffmovie.xmo");
    for (const Clip& c : kClips) {
      const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
      std::string command =
          "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(c.rate) + " ";
      if (c.sound) command += "-f lavfi -i sine=frequency=440:sample_rate=22050 ";
      command += "-t 2 ";
      command += c.make;
      command += " '" + clip_path(c).string() + "'";
      ASSERT_TRUE(run(command)) << command;
    }
    // Outside input: a picture file under a movie's name (a format the
    // driver does not open) and bytes that are no movie at all.
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=5 -t 1 -f gif '" +
                    (g_folder / "picture.avi").string() + "'"));
    std::ofstream(g_folder / "noise.mp4") << std::string(4096, '\x47');
    std::ofstream(g_folder / "empty.mkv");
    // A cut copy of the MP4 clip: the cut-off frames stay in the file as
    // packets the edit list tells the decoder to drop.
    ASSERT_TRUE(run("ffmpeg -v error -y -ss 0.35 -i '" + (g_folder / "h264.mp4").string() + "' -c copy '" +
                    (g_folder / "trimmed.mp4").string() + "'"));
    // MPEG sound that turns from stereo to mono part-way: two MP2 streams
    // one after the other (as MPEG audio may be joined), under one picture.
    for (const char* part : {"2", "1"}) {
      const fs::path file = g_folder / (std::string("part") + part + ".mp2");
      ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -ac " +
                      std::string(part) + " -c:a mp2 '" + file.string() + "'"));
    }
    {
      std::ofstream joined(g_folder / "turns.mp2", std::ios::binary);
      for (const char* part : {"part2.mp2", "part1.mp2"})
        joined << std::ifstream(g_folder / part, std::ios::binary).rdbuf();
    }
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10 -i '" +
                    (g_folder / "turns.mp2").string() + "' -t 4 -c:v mpeg4 -q:v 2 -c:a copy '" +
                    (g_folder / "turns.avi").string() + "'"));
    // Twenty minutes at one frame a second whose tone goes from 440 Hz to
    // 880 Hz at 1,100 s: long enough that holding its sound in memory shows.
    ASSERT_TRUE(
        run("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=1 -filter_complex "
            "'sine=frequency=440:sample_rate=48000:duration=1100[a];"
            "sine=frequency=880:sample_rate=48000:duration=100[b];[a][b]concat=n=2:v=0:a=1[s]' "
            "-map 0:v -map '[s]' -t 1200 -c:v mpeg4 -q:v 8 -c:a mp2 -b:a 64k '" +
            (g_folder / "long.avi").string() + "'"));
  }
  static void TearDownTestSuite() { fs::remove_all(g_folder); }
  void SetUp() override {
    win::test::set_program_path((g_folder / "q5w32").c_str());
    xmo_free_table();
  }
  void TearDown() override {
    xmo_free_table();
    win::test::use_real_clock();
    win::test::set_program_path(nullptr);
  }
};

uint32_t u32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

// The driver declares its four kinds, the last first, and a file of any
// of their extensions, in either letter case, finds its kind.
TEST_F(FfMovieTest, KindsEnterTheTableAndTakeTheirFiles) {
  ASSERT_EQ(xmo_find_drivers(), 1);
  std::vector<std::string> names;
  for (const XmoKind& k : *xmo_kind_table()) names.push_back(k.name);
  EXPECT_EQ(names, (std::vector<std::string>{"WebM movie", "MPEG movie", "MOV and MP4 movie", "AVI movie"}));
  for (const char* f : {"a.avi", "B.AVI", "c.mov", "d.MP4", "e.m4v", "f.mpg", "g.MPEG", "h.webm", "i.mkv"})
    EXPECT_EQ(xmo_is_driver_movie(f), 1) << f;
  for (const char* f : {"a.wav", "b.mpgx", "noextension"}) EXPECT_EQ(xmo_is_driver_movie(f), 0) << f;
  char filters[400];
  xmo_filters(filters, sizeof filters);
  EXPECT_NE(std::strstr(filters, "AVI movies (*.avi)|*.avi|"), nullptr);
  EXPECT_NE(std::strstr(filters, "|*.webm;*.mkv|"), nullptr);
}

// Each file's record: the driver format, its frames, whole frames a
// second and its size, odd sizes as they are.
TEST_F(FfMovieTest, RecordsOfEveryContainer) {
  for (const Clip& c : kClips) {
    SCOPED_TRACE(c.name);
    uint8_t record[XMO_RECORD_SIZE];
    double tempo = 0;
    ASSERT_EQ(xmo_create_movie_record(win_path(clip_path(c)).c_str(), &tempo, record), 1);
    EXPECT_EQ(u16(record), XMO_DRIVER_FORMAT);
    EXPECT_EQ(u32(record + 2), static_cast<uint32_t>(2 * c.rate));
    EXPECT_EQ(u16(record + 6), c.rate);
    EXPECT_DOUBLE_EQ(tempo, c.rate);
    EXPECT_EQ(u16(record + 8), c.width);
    EXPECT_EQ(u16(record + 10), c.height);
    EXPECT_EQ(u32(record + 12), 0u);
  }
  // The driver was loaded for each record only: nothing stays in use.
  for (const XmoKind& k : *xmo_kind_table()) EXPECT_EQ(k.use_count, 0) << k.name;
}

// Files that are not movies of the driver's kinds leave no record.
TEST_F(FfMovieTest, FilesItCannotOpenLeaveNoRecord) {
  for (const char* name : {"picture.avi", "noise.mp4", "empty.mkv", "missing.avi"}) {
    SCOPED_TRACE(name);
    uint8_t record[XMO_RECORD_SIZE];
    std::memset(record, 0xAA, sizeof record);
    EXPECT_EQ(xmo_create_movie_record(win_path(g_folder / name).c_str(), nullptr, record), 0);
    EXPECT_EQ(std::vector<uint8_t>(record, record + XMO_RECORD_SIZE),
              std::vector<uint8_t>(XMO_RECORD_SIZE, 0));
  }
}

// Played by idle steps on a driven clock, the movie shows frame k at k
// tempo-th seconds, and what it paints is ffmpeg's frame k within 2 in
// every channel.
TEST_F(FfMovieTest, PlayingShowsEachFrameAtItsTime) {
  for (const Clip& c : kClips) {
    SCOPED_TRACE(c.name);
    XmoMovieState s;
    xmo_state_init(&s, 1);
    ASSERT_EQ(xmo_open_for_object(&s, win_path(clip_path(c)).c_str()), 1);
    EXPECT_EQ(s.frames, 2 * c.rate);
    EXPECT_EQ(s.width, c.width);
    s.range_start = 0;
    s.range_end = s.frames - 1;
    win::test::set_tick(5000);
    xmo_idle_tick(&s, 0);  // the pass starts
    Surface surface(c.width, c.height);
    const win::RECT rect{0, 0, c.width, c.height};
    for (int k : {0, 1, 4, 9, 2 * c.rate - 1}) {
      SCOPED_TRACE(k);
      win::test::set_tick(5000 + static_cast<uint32_t>(k * 1000 / c.rate));
      EXPECT_EQ(xmo_idle_tick(&s, 0), 0);
      EXPECT_EQ(xmo_get_frame(&s), k);
      ASSERT_EQ(xmo_draw(&s, surface.dc, rect), 0);
      const std::vector<uint8_t> want = ffmpeg_frame(clip_path(c), k, c.width, c.height);
      ASSERT_FALSE(want.empty());
      EXPECT_LE(worst_difference(surface.bits, want, c.width, c.height), 2);
    }
    // Past the end the pass is over and the last frame stays.
    win::test::set_tick(5000 + 3000);
    EXPECT_NE(xmo_send(s.movie, 20, 0), 0);
    EXPECT_EQ(xmo_get_frame(&s), s.frames - 1);
    xmo_close_object(&s);
  }
}

// Seeking behind the frame shown starts the file again and lands on the
// frame asked for; stepping goes one on and stops at the last; frames out
// of the movie are refused.
TEST_F(FfMovieTest, SeekingBackAndSteppingLandOnTheirFrames) {
  const Clip& c = kClips[1];
  XmoMovieState s;
  xmo_state_init(&s, 1);
  ASSERT_EQ(xmo_open_for_object(&s, win_path(clip_path(c)).c_str()), 1);
  Surface surface(c.width, c.height);
  const win::RECT rect{0, 0, c.width, c.height};
  ASSERT_EQ(xmo_seek(&s, 15), 1);
  ASSERT_EQ(xmo_seek(&s, 3), 1);
  EXPECT_EQ(s.current, 3);
  ASSERT_EQ(xmo_step(&s, 1), 1);
  EXPECT_EQ(s.current, 4);
  ASSERT_EQ(xmo_draw(&s, surface.dc, rect), 0);
  EXPECT_LE(
      worst_difference(surface.bits, ffmpeg_frame(clip_path(c), 4, c.width, c.height), c.width, c.height), 2);
  EXPECT_EQ(xmo_seek(&s, s.frames), 0);
  EXPECT_EQ(xmo_seek(&s, -1), 0);
  ASSERT_EQ(xmo_seek(&s, s.frames - 1), 1);
  EXPECT_NE(xmo_send(s.movie, 18, 1), 0);  // no frame after the last
  EXPECT_EQ(xmo_get_frame(&s), s.frames - 1);
  xmo_close_object(&s);
}

// The frames of a cut MP4 are those that can be shown, as ffmpeg counts
// them, and the last of them is reached.
TEST_F(FfMovieTest, ACutClipCountsOnlyTheFramesItShows) {
  const fs::path file = g_folder / "trimmed.mp4";
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames -of csv=p=0 '" +
      file.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  int shown = 0;
  ASSERT_EQ(std::fscanf(pipe.get(), "%d", &shown), 1);
  ASSERT_GT(shown, 0);
  ASSERT_LT(shown, 20) << "the cut left no frames to drop";
  XmoMovieState s;
  xmo_state_init(&s, 1);
  ASSERT_EQ(xmo_open_for_object(&s, win_path(file).c_str()), 1);
  EXPECT_EQ(s.frames, shown);
  ASSERT_EQ(xmo_seek(&s, s.frames - 1), 1);
  EXPECT_EQ(xmo_get_frame(&s), s.frames - 1);
  Surface surface(64, 48);
  ASSERT_EQ(xmo_draw(&s, surface.dc, win::RECT{0, 0, 64, 48}), 0);
  EXPECT_LE(worst_difference(surface.bits, ffmpeg_frame(file, shown - 1, 64, 48), 64, 48), 2);
  xmo_close_object(&s);
}

namespace {

// Plays the movie from a frame to its end for `ms` milliseconds of idle
// steps on the driven clock and answers what the null device took.
std::vector<int16_t> play_sound(const fs::path& file, int32_t from, uint32_t ms) {
  win::test::set_tick(5000);
  win::test::wave_record(true);
  win::test::wave_clear_recording();
  XmoMovieState s;
  xmo_state_init(&s, 1);
  std::vector<int16_t> r;
  const int opened = xmo_open_for_object(&s, win_path(file).c_str());
  EXPECT_EQ(opened, 1) << file;
  if (opened != 1) return r;
  s.range_start = from;
  s.range_end = s.frames - 1;
  xmo_idle_tick(&s, 0);
  EXPECT_EQ(win::test::wave_open_count(), 1);
  for (uint32_t t = 50; t <= ms; t += 50) {
    win::test::set_tick(5000 + t);
    xmo_idle_tick(&s, 0);
    win::test::wave_pump();
  }
  r = win::test::wave_recording();
  xmo_close_object(&s);
  EXPECT_EQ(win::test::wave_open_count(), 0);
  win::test::wave_record(false);
  win::test::wave_clear_recording();
  return r;
}

struct Tone {
  int peak_start = 0;  // in the first 10 ms
  int peak = 0;
  double hertz = 0;  // from the sign changes
};
// The left channel of stereo frames [first, last) of a recording.
Tone tone_of(const std::vector<int16_t>& r, size_t first, size_t last) {
  Tone t;
  last = std::min(last, r.size() / 2);
  int crossings = 0;
  for (size_t i = first; i < last; ++i) {
    const int v = r[2 * i];
    if (i < first + 441) t.peak_start = std::max(t.peak_start, std::abs(v));
    t.peak = std::max(t.peak, std::abs(v));
    if (i > first && (r[2 * (i - 1)] < 0) != (v < 0)) ++crossings;
  }
  if (last > first) t.hertz = crossings * 44100.0 / 2 / static_cast<double>(last - first);
  return t;
}

// The highest resident memory of this process since the last reset, in kB.
long peak_memory_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

// The sound track plays with a forward pass on the same clock: after one
// second of idle steps the null device holds one second of the 440 Hz sine,
// starting with the pass, for PCM and for MP3 sound (whose encoder puts
// silence before the first sample); stopping the movie closes the device.
TEST_F(FfMovieTest, SoundPlaysWithThePassOnTheClock) {
  for (const char* name : {"mpeg4.avi", "mp3.avi"}) {
    SCOPED_TRACE(name);
    const std::vector<int16_t> r = play_sound(g_folder / name, 0, 1000);
    const size_t frames = r.size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), 44100.0, 44100.0 * 0.03);
    ASSERT_GT(frames, 4410u);
    // The pitch from 100 ms on, past the encoder's silence.
    const Tone t = tone_of(r, 4410, frames);
    if (std::strcmp(name, "mpeg4.avi") == 0) {
      EXPECT_GT(tone_of(r, 0, frames).peak_start, 1000) << "the sound starts with the pass";
    }
    EXPECT_GT(t.peak, 1000);
    EXPECT_NEAR(t.hertz, 440.0, 12.0);
  }
}

// MPEG sound whose frames turn from stereo to mono, in a file that says
// stereo, goes on sounding through the change.
TEST_F(FfMovieTest, SoundGoesOnWhenTheTrackChangesItsChannels) {
  const std::vector<int16_t> r = play_sound(g_folder / "turns.avi", 0, 3500);
  const size_t frames = r.size() / 2;
  ASSERT_GT(frames, 44100u * 3);
  for (size_t second : {0, 1, 2}) {
    SCOPED_TRACE(second);
    const Tone t = tone_of(r, second * 44100 + 2205, (second + 1) * 44100 - 2205);
    EXPECT_GT(t.peak, 1000);
    EXPECT_NEAR(t.hertz, 440.0, 12.0);
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A pass that starts near the end of a long movie sounds from there (the
// 880 Hz of its last minutes), and getting there holds no more than a
// little of the track before it in memory.
TEST_F(FfMovieTest, SoundStartingLateKeepsLittleOfTheTrackBefore) {
  // The driver and the libraries loaded and started once, so that only
  // what the late start holds is counted.
  play_sound(g_folder / "long.avi", 0, 200);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
  const long before = peak_memory_kb();
  ASSERT_GT(before, 0);
  const std::vector<int16_t> r = play_sound(g_folder / "long.avi", 1190, 1000);
  const long grown = peak_memory_kb() - before;
  // Keeping the 1,190 s before the start would take 114 MB at 48 kHz. The
  // address sanitizer keeps freed blocks in quarantine, so the process
  // grows there whatever the driver frees: the bound holds in other builds.
  if (!kAddressSanitizer) {
    EXPECT_LT(grown, 32 * 1024) << "kB";
  }
  const size_t frames = r.size() / 2;
  ASSERT_GT(frames, 4410u);
  const Tone t = tone_of(r, 0, frames);
  EXPECT_GT(t.peak_start, 1000) << "the sound starts with the pass";
  EXPECT_NEAR(t.hertz, 880.0, 20.0);
}
