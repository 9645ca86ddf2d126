// Sound icons at run time under the hand-driven clock: what the null wave
// device was given, when the flowline went on, play modes, speeds and the
// checks of the stored sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/exsound.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "engine_test_util.h"
#include "expr/evparse.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "host/inetcache.h"
#include "host/running_host.h"
#include "host/viewer.h"
#include "host/vwsound.h"
#include "media/medsound.h"
#include "media/sndhead.h"
#include "shell/mapprev.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"
#include "win/wave.h"

namespace {

using engine_test::EngineTest;
using engine_test::watch;

// 16-bit mono samples of a sine tone.
std::vector<uint8_t> tone(double hz, double seconds, uint32_t rate) {
  const auto n = static_cast<uint32_t>(seconds * rate);
  std::vector<uint8_t> out(n * 2);
  for (uint32_t i = 0; i < n; ++i) {
    const auto s = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * i / rate)));
    out[i * 2] = static_cast<uint8_t>(s);
    out[i * 2 + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
  }
  return out;
}

void store_sound(IconId icon, const std::vector<uint8_t>& samples, int channels, int bits, uint32_t rate,
                 uint32_t header_length_field) {
  uint8_t header[SND_HEADER_SIZE];
  snd_write_header(header, channels, bits, rate, header_length_field);
  ASSERT_EQ(nd_put_block(icon, SND_TAG_HEADER, header, SND_HEADER_SIZE), 0);
  win::HGLOBAL data = mem_new_copy(samples.data(), static_cast<uint32_t>(samples.size()));
  ASSERT_EQ(
      nd_chunks_store_data(icon, 55, data, 0, static_cast<uint32_t>(samples.size()), CHUNK_MAX_SIZE, 1, 1),
      1);
  mem_free(data);
}

// The span of the recording that is not silent, in output frames, and the
// rising zero crossings of its left channel within it.
struct Heard {
  long first = -1, last = -1;
  int crossings = 0;
  long frames() const { return first < 0 ? 0 : last - first + 1; }
};
Heard listen() {
  const std::vector<int16_t>& r = win::test::wave_recording();
  Heard h;
  const long n = static_cast<long>(r.size() / 2);
  for (long i = 0; i < n; ++i)
    if (r[i * 2] != 0) {
      if (h.first < 0) h.first = i;
      h.last = i;
    }
  for (long i = h.first + 1; h.first >= 0 && i <= h.last; ++i)
    if (r[(i - 1) * 2] < 0 && r[i * 2] >= 0) ++h.crossings;
  return h;
}

struct SoundTest : EngineTest {
  IconId sound = 0, after = 0;
  int messages = 0;
  // Sounds play through the viewer services' channel.
  host_test::RunningHost host_run;

  void SetUp() override {
    EngineTest::SetUp();
    host_run.start();
    host_run.start_viewer(Q5_VIEWER_P32);
    ex_task_set_function(EXT_SOUND, ex_sound_task);
    ex_sound_init();
    win::test::set_tick(100000);
    win::test::wave_record(true);
    win::test::wave_clear_recording();
    declare("heard");
    declare("busy");
    sound = add(root(), ND_SOUND, "tone");
    store_sound(sound, tone(440, 0.5, 22050), 1, 16, 22050, 22050);
    after = add(root(), ND_CALC, "after", "busy := SoundPlaying\rheard := 1");
  }
  void TearDown() override {
    exsound_shutdown();
    win::test::wave_record(false);
    win::test::wave_clear_recording();
    host_run.stop();
    EngineTest::TearDown();
  }
  // Runs in steps of `ms` until the calculation after the sound ran; the
  // driven time that took.
  uint32_t run_until_heard(uint32_t ms = 10, uint32_t limit = 3000) {
    uint32_t elapsed = 0;
    steps(20);
    while (value("heard") != "1" && elapsed < limit) {
      win::test::advance_tick(ms);
      elapsed += ms;
      ex_idle_pass(TASK_ALL_KINDS);
      steps(20);
    }
    return elapsed;
  }
};

// The main road: the flowline waits on a half-second 440 Hz tone and goes
// on only once the channel has finished; the device got exactly that
// tone, and at 200% the same samples in half the time.
TEST_F(SoundTest, WaitsUntilDoneAndTheDeviceGetsTheTone) {
  struct Case {
    const char* speed;
    long frames;  // output frames at 44,100 Hz
    uint32_t at_least_ms;
  } cases[] = {{nullptr, 22050, 500}, {"200", 11025, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed ? c.speed : "normal");
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    if (c.speed) {
      ASSERT_EQ(ex_store_icon_expr(sound, SND_EXPR_SPEED, c.speed, 0), 0);
    }
    start();
    const uint32_t took = run_until_heard();
    ASSERT_EQ(value("heard"), "1");
    EXPECT_EQ(value("busy"), "0") << "the calculation runs only after the channel finished";
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LE(took, c.at_least_ms + 2 * SND_POLL_MS);
    const Heard h = listen();
    EXPECT_NEAR(h.frames(), c.frames, 4);
    // 220 periods of the tone, whatever the speed.
    EXPECT_NEAR(h.crossings, 220, 1);
    EXPECT_EQ(win::test::wave_open_count(), 0) << "the device is closed after the sound";
  }
}

// Play modes and start conditions that decide whether a sound starts at
// all, and whether the flowline waits on it.
TEST_F(SoundTest, PlayModesDecideWhetherTheSoundStarts) {
  struct Case {
    const char* name;
    int mode, timing;
    const char* times;
    const char* until;
    bool plays;
  } cases[] = {
      {"times 0", 1, 1, "0", nullptr, false},
      {"times 3", 1, 1, "3", nullptr, true},
      {"until already true", 2, 1, nullptr, "heard = \"\"", false},
      {"until already true, perpetual", 2, 2, nullptr, "heard = \"\"", true},
      {"until false", 2, 1, nullptr, "heard <> \"\"", true},
  };
  start();  // the trigger store of a running piece
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exsound_shutdown();
    ex_sound_init();
    nd_set_attr(sound, SND_ATTR_PLAY_MODE, c.mode);
    nd_set_attr(sound, SND_ATTR_TIMING, c.timing);
    nd_delete_block(sound, SND_EXPR_TIMES);
    nd_delete_block(sound, SND_EXPR_UNTIL);
    if (c.times) {
      ASSERT_EQ(ex_store_icon_expr(sound, SND_EXPR_TIMES, c.times, 0), 0);
    }
    if (c.until) watch(sound, SND_EXPR_UNTIL, c.until);
    ex_play_sound_icon(sound, 1);
    EXPECT_EQ(ex_sound_is_playing(), c.plays ? 1 : 0);
    EXPECT_EQ(win::test::wave_open_count(), c.plays ? 1 : 0);
    if (c.mode == 2 && c.plays) {
      EXPECT_NE(ex_trigger_flags(sound, SND_EXPR_UNTIL), 0) << "the condition is watched";
    }
    ex_stop_sound();
  }
}

// A sound icon's preview plays it once at once, whatever the icon's own
// settings; its end, or ending the preview, leaves no preview behind.
TEST_F(SoundTest, APreviewPlaysTheSoundOnceAndEndsWithIt) {
  nd_set_attr(sound, SND_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(sound, SND_EXPR_TIMES, "3", 0), 0);
  EXPECT_TRUE(map_can_preview(sound));
  ASSERT_TRUE(map_preview_icon(win::HWND(), sound));
  EXPECT_EQ(map_previewed_icon(), sound);
  EXPECT_EQ(ex_sound_is_playing(), 1);
  for (int i = 0; i < 30 && ex_sound_is_playing(); ++i) {
    win::test::advance_tick(100);
    ex_sound_task(0, 0);
  }
  EXPECT_EQ(ex_sound_is_playing(), 0);
  EXPECT_NEAR(listen().frames(), 22050, 4) << "once";
  EXPECT_EQ(map_previewed_icon(), 0u) << "the end ends the preview";
  EXPECT_FALSE(map_end_preview());
  // Ended by the author: the sound stops.
  ASSERT_TRUE(map_preview_icon(win::HWND(), sound));
  win::test::advance_tick(100);
  ex_sound_task(0, 0);
  EXPECT_TRUE(map_end_preview());
  EXPECT_EQ(ex_sound_is_playing(), 0);
  EXPECT_EQ(map_previewed_icon(), 0u);
}

// The maintenance selector 10 stops the sound also while it is paused,
// and lets its player go.
TEST_F(SoundTest, BackDoorTenStopsAPausedSound) {
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  start();
  steps(40);
  ASSERT_EQ(ex_sound_is_playing(), 1);
  ASSERT_EQ(ex_sound_pause_playing(1), 0);
  EXPECT_EQ(result("BackDoor(10)"), "0:");
  EXPECT_EQ(ex_sound_is_playing(), 0);
  EXPECT_EQ(ex_playing_sound_icon(), 0u);
  EXPECT_EQ(ex_sound_pause_playing(0), 8006) << "nothing left to resume";
}

// With GlobalPreroll set, a sound that has begun is not yet audible: it is
// once the channel's first poll reports it under way. Without, at once.
TEST_F(SoundTest, APrerolledSoundIsAudibleAfterTheFirstPoll) {
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  for (int preroll : {0, 1}) {
    SCOPED_TRACE(preroll);
    if (preroll) {
      TearDown();
      SetUp();
      nd_set_attr(sound, SND_ATTR_TIMING, 1);
    }
    start();
    ASSERT_EQ(ex_set_variable_integer(0, sysvar_lookup("GlobalPreroll"), 0, preroll), 0);
    steps(40);
    ASSERT_EQ(value("heard"), "1");
    ASSERT_EQ(ex_sound_is_playing(), 1);
    EXPECT_EQ(ex_sound_audible(), preroll ? 0 : 1);
    win::test::advance_tick(SND_POLL_MS);
    ex_idle_pass(TASK_ALL_KINDS);
    EXPECT_EQ(ex_sound_audible(), 1);
  }
}

// The media variables of a sound icon, as a calculation reads them while
// its sound plays and after it ended.
TEST_F(SoundTest, MediaVariablesFollowTheIconsSound) {
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  auto read = [&](const char* name) {
    const std::string r = result(std::string(name) + "@\"tone\"");
    return std::atoi(r.substr(r.find(':') + 1).c_str());
  };
  start();
  steps(40);
  ASSERT_EQ(ex_sound_is_playing(), 1);
  EXPECT_EQ(read("MediaPlaying"), 1);
  EXPECT_EQ(read("MediaLength"), 500) << "milliseconds";
  EXPECT_EQ(read("SoundBytes"), 22050);
  EXPECT_EQ(read("MediaRate"), 100);
  EXPECT_GE(std::atoi(result("SoundAvailable").substr(2).c_str()), 1);
  for (int i = 0; i < 3; ++i) {
    win::test::advance_tick(SND_POLL_MS);
    ex_idle_pass(TASK_ALL_KINDS);
  }
  const int at = read("MediaPosition");
  EXPECT_GT(at, 150);
  EXPECT_LE(at, 350);
  for (int i = 0; i < 20 && ex_sound_is_playing(); ++i) {
    win::test::advance_tick(SND_POLL_MS);
    ex_idle_pass(TASK_ALL_KINDS);
  }
  ASSERT_EQ(ex_sound_is_playing(), 0);
  EXPECT_EQ(read("MediaPlaying"), 0);
  EXPECT_EQ(read("MediaPosition"), 0);
  EXPECT_EQ(read("MediaLength"), 500) << "the icon's sound still";
}

// A sound played three times gives three passes; one until a condition
// plays on past its length until the condition turns true.
TEST_F(SoundTest, RepeatsAndEndlessPlay) {
  nd_set_attr(sound, SND_ATTR_PLAY_MODE, 1);
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  ASSERT_EQ(ex_store_icon_expr(sound, SND_EXPR_TIMES, "3", 0), 0);
  ex_play_sound_icon(sound, 1);
  for (int i = 0; i < 20 && ex_sound_is_playing(); ++i) {
    win::test::advance_tick(100);
    ex_sound_task(0, 0);
  }
  EXPECT_EQ(ex_sound_is_playing(), 0);
  Heard h = listen();
  EXPECT_NEAR(h.frames(), 3 * 22050, 4);
  EXPECT_NEAR(h.crossings, 3 * 220, 3);

  win::test::wave_clear_recording();
  nd_set_attr(sound, SND_ATTR_PLAY_MODE, 2);
  ASSERT_EQ(ex_store_icon_expr(sound, SND_EXPR_UNTIL, "0", 0), 0);
  ex_play_sound_icon(sound, 1);
  for (int i = 0; i < 25; ++i) {
    win::test::advance_tick(100);
    ex_sound_task(0, 0);
  }
  EXPECT_EQ(ex_sound_is_playing(), 1) << "still playing after five lengths";
  ex_sound_changed(sound, SND_EXPR_UNTIL, 1);
  EXPECT_EQ(ex_sound_is_playing(), 0);
  EXPECT_EQ(win::test::wave_open_count(), 0);
  EXPECT_GE(listen().frames(), 5 * 22050 - 4);
}

// Starting a sound while another plays stops the first: the device then
// holds only the second from that moment.
TEST_F(SoundTest, ANewSoundStopsTheOldOne) {
  const IconId low = add(root(), ND_SOUND, "low");
  store_sound(low, tone(220, 0.5, 22050), 1, 16, 22050, 22050);
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  nd_set_attr(low, SND_ATTR_TIMING, 1);
  ex_play_sound_icon(sound, 1);
  win::test::advance_tick(100);
  ex_play_sound_icon(low, 1);
  EXPECT_EQ(ex_playing_sound_icon(), low);
  EXPECT_EQ(win::test::wave_open_count(), 1);
  win::test::advance_tick(1000);
  ex_sound_task(0, 0);
  const Heard h = listen();
  // 0.1 s of the first tone (44 periods), then all of the second (110).
  EXPECT_NEAR(h.frames(), 4410 + 22050, 4);
  EXPECT_NEAR(h.crossings, 44 + 110, 2);
}

// Speeds: tiny ones give rate 1, not 0; huge ones stop at the channel's
// largest rate instead of wrapping around 32 bits.
TEST_F(SoundTest, SpeedsAreClampedIntoTheChannelsRange) {
  EXPECT_EQ(ex_sound_rate_for_percent(100), SCH_RATE_NORMAL);
  EXPECT_EQ(ex_sound_rate_for_percent(50), SCH_RATE_NORMAL / 2);
  EXPECT_EQ(ex_sound_rate_for_percent(0.001), 1u);
  EXPECT_EQ(ex_sound_rate_for_percent(-5), 1u);
  EXPECT_EQ(ex_sound_rate_for_percent(NAN), 1u);
  // 6,553,700% is 0x100000000 + 0x10000 in 16.16: a 32-bit cast wraps it
  // to normal speed.
  EXPECT_EQ(ex_sound_rate_for_percent(6553700), SCH_RATE_MAX);
  EXPECT_EQ(ex_sound_rate_for_percent(1e300), SCH_RATE_MAX);

  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  ex_play_sound_icon(sound, 1);
  ex_sound_changed(sound, SND_EXPR_SPEED, 6553700);
  EXPECT_EQ(ex_sound_rate(), SCH_RATE_MAX);
  EXPECT_EQ(sch_device_rate(viewer_sound_channel()), win::WAVE_MAX_RATE)
      << "22,050 Hz x 64 is past the device";
  ex_sound_changed(sound, SND_EXPR_SPEED, 0);
  EXPECT_EQ(ex_sound_rate(), 1u);
  EXPECT_EQ(sch_device_rate(viewer_sound_channel()), win::WAVE_MIN_RATE);
  EXPECT_EQ(ex_sound_rate_percent(), 0);
}

// A watched Speed whose value is a list variable's or text: the value the
// trigger is handed stays its caller's, and the variable keeps its list.
TEST_F(SoundTest, ATriggerValueOfAListOrTextStaysItsOwners) {
  declare("l");
  declare("t");
  result("l := [10, 20]", true);
  result("t := \"50\"", true);
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  ex_play_sound_icon(sound, 1);
  struct Case {
    const char* variable;
    uint32_t rate;
  };
  for (const Case& c : {Case{"l", 1u}, Case{"t", SCH_RATE_NORMAL / 2}, Case{"l", 1u}}) {
    SCOPED_TRACE(c.variable);
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(expr_test::kContext, ut_find_user_variable(nd_make_id(1, 0), c.variable), 0, &v);
    ex_sound_trigger(sound, SND_EXPR_SPEED, &v, 0);
    ev_free_value(&v);
    EXPECT_EQ(ex_sound_rate(), c.rate);
    EXPECT_EQ(value("l"), "[10, 20]");
    EXPECT_EQ(value("t"), "50");
  }
  EXPECT_EQ(result("l[2] + 1"), "1:21");
}

// Headers that disagree with themselves or with the samples behind them
// play nothing and say why in message 90.
TEST_F(SoundTest, ADamagedSoundShowsMessage90AndPlaysNothing) {
  struct Case {
    const char* name;
    int offset;  // header byte changed (-1: the length field instead)
    uint8_t value;
    uint32_t length;
    const char* why;
  } cases[] = {
      {"longer than its data", -1, 0, 22052, "damaged"},
      {"odd length for 16 bits", -1, 0, 22049, "damaged"},
      {"three channels", 24, 3, 22050, "damaged"},
      {"12 bits", 26, 12, 22050, "damaged"},
      {"block alignment of stereo", 36, 4, 22050, "damaged"},
      {"additional block past the header", 46, 5, 22050, "damaged"},
      // Compressed samples are expanded, so a coding whose fields are not
      // its own (16 bits, two-byte blocks for ADPCM) is damaged.
      {"compressed with plain fields", 20, SND_ENCODING_ADPCM, 22050, "damaged"},
  };
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exsound_shutdown();
    ex_sound_init();
    win::test::clear_message_boxes();
    uint8_t header[SND_HEADER_SIZE];
    snd_write_header(header, 1, 16, 22050, c.length);
    if (c.offset >= 0) header[c.offset] = c.value;
    ASSERT_EQ(nd_put_block(sound, SND_TAG_HEADER, header, SND_HEADER_SIZE), 0);
    ex_play_sound_icon(sound, 1);
    EXPECT_EQ(ex_sound_is_playing(), 0);
    EXPECT_EQ(win::test::wave_open_count(), 0);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    const std::string& text = win::test::message_boxes()[0].text;
    EXPECT_NE(text.find("\"tone\""), std::string::npos) << text;
    EXPECT_NE(text.find("internal sound driver"), std::string::npos) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
  }
}

// The sound goes to the viewer services' channel: with the services
// stopped nothing reaches the device (message 90 says so); started again,
// the channel is asked for anew and the same icon plays.
TEST_F(SoundTest, SoundsPlayOnlyThroughTheViewerServicesChannel) {
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  viewer_stop();
  win::test::clear_message_boxes();
  ex_play_sound_icon(sound, 1);
  EXPECT_EQ(ex_sound_is_playing(), 0);
  EXPECT_EQ(win::test::wave_open_count(), 0);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  ASSERT_EQ(viewer_start(), 0);
  ex_play_sound_icon(sound, 1);
  EXPECT_EQ(ex_sound_is_playing(), 1);
  EXPECT_EQ(win::test::wave_open_count(), 1);
}

// Times and byte counts of a header whose samples are no whole byte (a
// four-bit compressed sound, or bits 0) answer 0 instead of dividing by 0.
TEST_F(SoundTest, TimesOfSamplesOfNoWholeByteAreZero) {
  for (uint8_t bits : {uint8_t(4), uint8_t(0)}) {
    SCOPED_TRACE(int(bits));
    uint8_t header[SND_HEADER_SIZE];
    snd_write_header(header, 1, 16, 22050, 22050);
    header[26] = bits;
    ASSERT_EQ(nd_put_block(sound, SND_TAG_HEADER, header, SND_HEADER_SIZE), 0);
    EXPECT_EQ(ex_sound_time_to_bytes(sound, 1000), 0u);
    // Half a byte a sample still has a byte rate; no bits have none.
    EXPECT_EQ(ex_sound_bytes_to_time(sound, 1000), bits ? 90u : 0u);
  }
  uint8_t header[SND_HEADER_SIZE];
  snd_write_header(header, 1, 16, 22050, 22050);
  ASSERT_EQ(nd_put_block(sound, SND_TAG_HEADER, header, SND_HEADER_SIZE), 0);
  EXPECT_EQ(ex_sound_time_to_bytes(sound, 1000), 44100u) << "a sound header in order still counts";
}

}  // namespace

namespace {

// A sound icon set to wait for the sound before it holds the flowline
// until the playing sound has ended, then plays its own.
TEST_F(SoundTest, ASoundIconWaitsForThePreviousSound) {
  nd_set_attr(sound, SND_ATTR_TIMING, 1);  // concurrent: the flowline goes on
  const IconId next = add(root(), ND_SOUND, "next");
  store_sound(next, tone(220, 0.5, 22050), 1, 16, 22050, 22050);
  nd_set_attr(next, SND_ATTR_TIMING, 1);
  nd_set_attr(next, 0x2020308, 1);  // wait for the previous sound
  nd_unlink_icon(after);
  nd_link_at(after, root(), ND_LIST_MAIN, 10000);
  start();
  steps(20);
  EXPECT_EQ(ex_current_icon(), next);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT_SOUND);
  EXPECT_EQ(ex_playing_sound_icon(), sound);
  uint32_t waited = 0;
  while (ex_playing_sound_icon() != next && waited < 2000) {
    win::test::advance_tick(SND_POLL_MS);
    waited += SND_POLL_MS;
    ex_idle_pass(TASK_ALL_KINDS);
    steps(20);
  }
  EXPECT_EQ(ex_playing_sound_icon(), next) << "plays once the first has ended";
  EXPECT_GE(waited, 500u);
  EXPECT_LE(waited, 500u + 2 * SND_POLL_MS);
  EXPECT_EQ(value("heard"), "1") << "and the flowline goes on";
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The playback functions reach the playing sound: a seek and a pause from
// a calculation, then a resume; only the second half of the tone is heard.
TEST_F(SoundTest, MediaFunctionsSeekPauseAndResumeTheIconsSound) {
  nd_set_attr(sound, SND_ATTR_TIMING, 1);
  const int context = ev_set_calc_context(1);  // the playback functions compile in calculations only
  add(root(), ND_CALC, "control", "MediaSeek(IconID(\"tone\"), 250)\rMediaPause(IconID(\"tone\"), 1)");
  ev_set_calc_context(context);
  start();
  steps(40);
  ASSERT_EQ(value("heard"), "1");
  EXPECT_EQ(ex_sound_is_playing(), 1);
  EXPECT_EQ(ex_sound_audible(), 0) << "paused";
  uint32_t at = 0;
  ASSERT_EQ(ex_sound_position(&at), 0);
  EXPECT_EQ(at, 11024u) << "250 ms in whole samples";
  EXPECT_EQ(ex_sound_pause_icon(after, 0), 8006) << "only the playing icon's sound";
  EXPECT_EQ(ex_sound_seek_icon(after, 0), 8006);
  for (int i = 0; i < 10; ++i) {
    win::test::advance_tick(SND_POLL_MS);
    ex_idle_pass(TASK_ALL_KINDS);
  }
  EXPECT_EQ(ex_sound_is_playing(), 1) << "a paused sound stays";
  EXPECT_EQ(listen().crossings, 0);
  ASSERT_EQ(ex_sound_pause_icon(sound, 0), 0);
  for (int i = 0; i < 6 && ex_sound_is_playing(); ++i) {
    win::test::advance_tick(SND_POLL_MS);
    ex_idle_pass(TASK_ALL_KINDS);
  }
  EXPECT_EQ(ex_sound_is_playing(), 0);
  EXPECT_NEAR(listen().crossings, 110, 1);
}

// A wave file of 16-bit mono samples; its data chunk may claim more bytes
// than follow.
void write_wave(const fs::path& path, const std::vector<uint8_t>& samples, uint32_t rate,
                uint32_t claimed = 0) {
  auto le = [](std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  std::string h = "RIFF";
  le(h, 36 + static_cast<uint32_t>(samples.size()), 4);
  h += "WAVEfmt ";
  le(h, 16, 4);
  le(h, 1, 2);
  le(h, 1, 2);
  le(h, rate, 4);
  le(h, rate * 2, 4);
  le(h, 2, 2);
  le(h, 16, 2);
  h += "data";
  le(h, claimed ? claimed : static_cast<uint32_t>(samples.size()), 4);
  std::ofstream out(path, std::ios::binary);
  out << h;
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
}

// The location expression naming a host file, as a quoted string.
std::string location_of(const fs::path& host) {
  std::string s = "\"C:";
  for (char c : host.string()) s += c == '/' ? std::string("\\\\") : std::string(1, c);
  return s + "\"";
}

struct LinkedSoundTest : SoundTest {
  fs::path folder;
  void SetUp() override {
    SoundTest::SetUp();
    folder = fs::temp_directory_path() /
             ("q5sound-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The icon keeps no sound of its own.
    nd_delete_block(sound, SND_TAG_HEADER);
  }
  void TearDown() override {
    nd_file_hooks().library_icon = nullptr;
    SoundTest::TearDown();
    fs::remove_all(folder);
  }
};

// Without a stored sound the file the location names plays, as the stored
// one would; a missing, unreadable or cut-short file (its data chunk
// claiming more than it holds) shows message 90 and the flowline goes on;
// a length left unknown by a writer that could not seek back runs to the
// end of the file.
TEST_F(LinkedSoundTest, TheLocationsFilePlaysAndItsFaultsShowMessage90) {
  // A picture the viewer services read, which is no sound.
  const std::string gif("GIF89a\1\0\1\0\x80\0\0\xFF\xFF\xFF\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;", 35);
  struct Case {
    const char* name;
    const char* file;   // written into the folder (nullptr: none)
    const char* why;    // in message 90 (nullptr: plays)
    uint32_t claimed;   // the data chunk's length field (0: the true one)
    std::string bytes;  // the file's (empty: a wave file)
  } cases[] = {
      {"a wave file", "tone.wav", nullptr, 0, {}},
      {"a data chunk claiming a gigabyte", "tone.wav", "not a sound", 0x40000000, {}},
      {"a data chunk of unknown length, as written to a stream", "tone.wav", nullptr, 0xFFFFFFFF, {}},
      {"no file", nullptr, "cannot be found", 0, {}},
      {"text", "notes.wav", "not a sound", 0, "not a sound at all, only some words"},
      {"a picture", "picture.gif", "not a sound", 0, gif},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    const fs::path file = folder / (c.file ? c.file : "gone.wav");
    if (c.file && c.bytes.empty()) write_wave(file, tone(440, 0.5, 22050), 22050, c.claimed);
    if (c.file && !c.bytes.empty()) std::ofstream(file, std::ios::binary) << c.bytes;
    ASSERT_EQ(ex_store_icon_expr(sound, MED_SOUND_TAG_LOCATION, location_of(file).c_str(), 0), 0);
    win::test::clear_message_boxes();
    start();
    const uint32_t took = run_until_heard();
    ASSERT_EQ(value("heard"), "1");
    if (c.why) {
      EXPECT_LT(took, 100u);
      EXPECT_EQ(listen().frames(), 0);
      ASSERT_EQ(win::test::message_boxes().size(), 1u);
      EXPECT_NE(win::test::message_boxes()[0].text.find(c.why), std::string::npos)
          << win::test::message_boxes()[0].text;
      int16_t tag = 0;
      int linked = -1;
      EXPECT_NE(ex_load_sound(sound, &tag, &linked), 0);
      continue;
    }
    EXPECT_GE(took, 500u);
    EXPECT_TRUE(win::test::message_boxes().empty());
    const Heard h = listen();
    EXPECT_NEAR(h.frames(), 22050, 4);
    EXPECT_NEAR(h.crossings, 220, 1);
    int16_t tag = 0;
    int linked = 0;
    ASSERT_EQ(ex_load_sound(sound, &tag, &linked), 0);
    EXPECT_EQ(tag, MED_SOUND_TAG_LOCATION);
    EXPECT_EQ(linked, 1);
    SoundInfo info;
    ASSERT_EQ(ex_sound_info(sound, &info), 0);
    EXPECT_EQ(info.rate, 22050);
    EXPECT_EQ(info.bits, 16);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.length, 22050u);
  }
}

// A location naming a URL plays from the download cache and is never
// fetched while the sound starts: not in the cache it cannot be found at
// once. A device is no file to read.
TEST_F(LinkedSoundTest, AUrlPlaysFromTheDownloadCacheOnlyAndADeviceIsNoFile) {
  const char* url = "http://127.0.0.1:1/tone.wav";
  struct Case {
    const char* name;
    std::string location;
    bool cached;
    const char* why;  // in message 90 (nullptr: plays)
  } cases[] = {
      {"a URL not in the download cache", std::string("\"") + url + "\"", false, "cannot be found"},
      {"a URL in the download cache", std::string("\"") + url + "\"", true, nullptr},
      {"a device", "\"C:\\\\dev\\\\zero\"", false, "cannot be found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      inet_cache_stop();
      TearDown();
      SetUp();
    }
    ASSERT_EQ(inet_cache_start(), 1);
    if (c.cached) {
      const fs::path file = folder / "tone.wav";
      write_wave(file, tone(440, 0.5, 22050), 22050, 0);
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const win::HGLOBAL data = mem_new_copy(bytes.data(), uint32_t(bytes.size()));
      ASSERT_TRUE(data);
      InetCacheEntry* entry = inet_entry_new(url, "tone.wav", data, uint32_t(bytes.size()));
      ASSERT_TRUE(entry);
      ASSERT_EQ(inet_cache_add(entry), 0);
    }
    ASSERT_EQ(ex_store_icon_expr(sound, MED_SOUND_TAG_LOCATION, c.location.c_str(), 0), 0);
    win::test::clear_message_boxes();
    start();
    const uint32_t took = run_until_heard();
    ASSERT_EQ(value("heard"), "1");
    if (c.why) {
      EXPECT_LT(took, 100u);
      EXPECT_EQ(listen().frames(), 0);
      ASSERT_EQ(win::test::message_boxes().size(), 1u);
      EXPECT_NE(win::test::message_boxes()[0].text.find(c.why), std::string::npos)
          << win::test::message_boxes()[0].text;
      continue;
    }
    EXPECT_TRUE(win::test::message_boxes().empty());
    const Heard h = listen();
    EXPECT_NEAR(h.frames(), 22050, 4);
    EXPECT_NEAR(h.crossings, 220, 1);
  }
  inet_cache_stop();
}

// A stored sound is taken before a location, and is not linked.
TEST_F(LinkedSoundTest, AStoredSoundComesBeforeTheLocation) {
  store_sound(sound, tone(440, 0.1, 22050), 1, 16, 22050, 4410);
  ASSERT_EQ(ex_store_icon_expr(sound, MED_SOUND_TAG_LOCATION, location_of(folder / "gone.wav").c_str(), 0),
            0);
  int16_t tag = 0;
  int linked = 1;
  ASSERT_EQ(ex_load_sound(sound, &tag, &linked), 0);
  EXPECT_EQ(tag, SND_TAG_HEADER);
  EXPECT_EQ(linked, 0);
}

IconId g_library_icon = 0;
uint32_t library_of(uint32_t) {
  return g_library_icon;
}

// An icon linked to a library icon plays the library icon's sound, held
// by the sound's display object while it plays; a link whose library is
// not open plays nothing and reports nothing.
TEST_F(LinkedSoundTest, ALibraryLinkedIconPlaysTheLibraryIconsSound) {
  const IconId library = add(root(), ND_SOUND, "library tone");
  nd_unlink_icon(library);
  store_sound(library, tone(220, 0.5, 22050), 1, 16, 22050, 22050);
  nd_set_library_link(sound, 1);
  nd_file_hooks().library_icon = library_of;
  for (IconId resolves : {library, IconId(0)}) {
    SCOPED_TRACE(resolves ? "library open" : "library closed");
    if (!resolves) {
      TearDown();
      SetUp();
      nd_set_library_link(sound, 1);
      nd_file_hooks().library_icon = library_of;
    }
    g_library_icon = resolves;
    win::test::clear_message_boxes();
    start();
    steps(20);
    EXPECT_EQ(ex_sound_object_source(), resolves);
    const uint32_t took = run_until_heard();
    ASSERT_EQ(value("heard"), "1");
    EXPECT_EQ(ex_sound_object_source(), 0u) << "the display object goes with the sound";
    EXPECT_TRUE(win::test::message_boxes().empty());
    if (resolves) {
      EXPECT_GE(took, 500u);
      EXPECT_NEAR(listen().crossings, 110, 1);
    } else {
      EXPECT_EQ(listen().frames(), 0);
    }
  }
}

}  // namespace
