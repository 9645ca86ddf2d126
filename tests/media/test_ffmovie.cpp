// The movie driver over FFmpeg through the host: its kinds in the table,
// the records of movies that ffmpeg makes in five containers, files it must
// refuse, frames shown at their times by a driven clock and compared with
// ffmpeg's own decoding, seeking backward and stepping.
#include <gtest/gtest.h>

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

// A 32-bit surface to paint into, its pixels readable.
struct Surface {
  win::HDC dc;
  win::HBITMAP bitmap;
  win::HGDIOBJ old;
  uint8_t* bits = nullptr;
  int w, h;
  Surface(int width, int height) : w(width), h(height) {
    dc = win::CreateCompatibleDC(win::HDC{});
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &p, win::HANDLE{}, 0);
    bits = static_cast<uint8_t*>(p);
    old = win::SelectObject(dc, bitmap);
  }
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
  }
};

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
    g_folder = fs::temp_directory_path() /
               ("q5ffmovie-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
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

// The sound track plays with a forward pass on the same clock: after one
// second of idle steps the null device holds one second of the 440 Hz sine,
// starting with the pass; stopping the movie closes the device.
TEST_F(FfMovieTest, SoundPlaysWithThePassOnTheClock) {
  const Clip& c = kClips[0];  // MPEG-4 with 16-bit PCM at 22,050 Hz
  win::test::set_tick(5000);
  win::test::wave_record(true);
  win::test::wave_clear_recording();
  XmoMovieState s;
  xmo_state_init(&s, 1);
  ASSERT_EQ(xmo_open_for_object(&s, win_path(clip_path(c)).c_str()), 1);
  s.range_start = 0;
  s.range_end = s.frames - 1;
  xmo_idle_tick(&s, 0);
  EXPECT_EQ(win::test::wave_open_count(), 1);
  for (uint32_t t = 50; t <= 1000; t += 50) {
    win::test::set_tick(5000 + t);
    xmo_idle_tick(&s, 0);
    win::test::wave_pump();
  }
  const std::vector<int16_t> r = win::test::wave_recording();
  const size_t frames = r.size() / 2;
  EXPECT_NEAR(static_cast<double>(frames), 44100.0, 44100.0 * 0.03);
  ASSERT_GT(frames, 4410u);
  int peak_start = 0, peak = 0, crossings = 0;
  for (size_t i = 0; i < frames; ++i) {
    const int v = r[2 * i];
    if (i < 441) peak_start = std::max(peak_start, std::abs(v));
    peak = std::max(peak, std::abs(v));
    if (i > 0 && (r[2 * (i - 1)] < 0) != (v < 0)) ++crossings;
  }
  EXPECT_GT(peak_start, 1000) << "the sound starts with the pass";
  EXPECT_GT(peak, 1000);
  // 440 Hz: two sign changes a period.
  EXPECT_NEAR(crossings * 44100.0 / static_cast<double>(frames), 880.0, 20.0);
  xmo_close_object(&s);
  EXPECT_EQ(win::test::wave_open_count(), 0);
  win::test::wave_record(false);
  win::test::wave_clear_recording();
}
