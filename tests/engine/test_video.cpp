// Video icons at run time against a recording player: what the player was
// told, in order, and when the flowline went on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/extask.h"
#include "engine_test_util.h"
#include "expr/evparse.h"
#include "frame/ini_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "media/pending.h"
#include "media/vdodrv.h"
#include "media/vdoicon.h"
#include "store/ndattr.h"
#include "test_folder.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using engine_test::EngineTest;
using engine_test::watch;

// The recording player: every message but the polls is logged; a play is
// busy for three busy polls, then stands on its target.
struct Player {
  std::vector<std::string> log;
  int busy = 0;
  int32_t frame = 1, target = 1;
};
Player g_player;

int16_t recording_player(VideoDeviceBlock*, int16_t message, intptr_t argument) {
  Player& p = g_player;
  switch (message) {
    case VDM_PLAY: {
      const auto* r = reinterpret_cast<const VdoPlayRecord*>(argument);
      p.log.push_back("play " + std::to_string(r->frame) + (r->normal ? " normal" : "") +
                      (r->reverse ? " reverse" : ""));
      p.target = r->frame;
      p.busy = 3;
      return 0;
    }
    case VDM_SEEK:
      p.frame = p.target = static_cast<int32_t>(argument);
      p.busy = 0;
      p.log.push_back("seek " + std::to_string(argument));
      return 0;
    case VDM_STOP:
      p.busy = 0;
      p.log.push_back("stop");
      return 0;
    case VDM_SPEED:
      p.log.push_back("speed " + std::to_string(argument));
      return 0;
    case VDM_VIDEO:
      p.log.push_back("video " + std::to_string(argument));
      return 0;
    case VDM_FRAME_NUMBERS:
    case VDM_AUDIO:
    case VDM_STATUS:
      return 0;
    case VDM_FRAME:
      *reinterpret_cast<int32_t*>(argument) = p.frame;
      return 0;
    case VDM_LAST_FRAME:
      *reinterpret_cast<int32_t*>(argument) = 1000;
      return 0;
    case VDM_SEND: {
      auto* r = reinterpret_cast<VdoSendRecord*>(argument);
      std::snprintf(r->reply, VDO_REPLY_SIZE, "R:%s", r->command);
      p.log.push_back(std::string("send ") + r->command + " " + std::to_string(r->wait));
      return 0;
    }
    case VDM_CHROMA_KEY: {
      const auto* r = reinterpret_cast<const VdoChromaRecord*>(argument);
      char text[32];
      std::snprintf(text, sizeof text, "chroma %06X", r->colour);
      p.log.push_back(text);
      return 0;
    }
    case VDM_OVERLAY_WINDOW:
      return 0;
    case VDM_STEP_FORWARD:
      p.log.push_back("step+");
      return 0;
    case VDM_STEP_BACKWARD:
      p.log.push_back("step-");
      return 0;
    case VDM_BUSY:
      if (p.busy > 0 && --p.busy == 0) p.frame = p.target;
      return p.busy > 0 ? 1 : 0;
    default:
      p.log.push_back("message " + std::to_string(message));
      return 0;
  }
}

struct VideoIconTest : EngineTest {
  IconId video = 0, after = 0;
  void SetUp() override {
    EngineTest::SetUp();
    win::test::set_tick(100000);
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
    declare("done");
    declare("u");
    declare("busy");
    video = add(root(), ND_VIDEO, "disc");
    after = add(root(), ND_CALC, "after", "done := 1");
    install_player();
  }
  // The recording player in place of a driver (the engine's stop frees the
  // drivers).
  static void install_player() {
    g_player = Player{};
    video_init();
    VideoState& s = video_state();
    str_copy_bounded(s.player_name, "Recorder", sizeof s.player_name);
    str_copy_bounded(s.overlay_name, "None", sizeof s.overlay_name);
    s.player = recording_player;
    s.overlay = vdo_inert_driver;
  }
  void TearDown() override {
    video_state().player = nullptr;
    video_state().overlay = nullptr;
    video_close();
    EngineTest::TearDown();
  }
  // The icon's settings: rate 0 to 5, freeze 0 to 2, and the flags.
  void settings(int rate, int freeze, int concurrent = 0, int stop_if = 0) {
    nd_set_attr(video, nd_attr_key(2, 1, 3, 0x38), rate);
    nd_set_attr(video, nd_attr_key(2, 1, 6, 0xC0), freeze);
    nd_set_attr(video, nd_attr_key(2, 0, 0, 1), concurrent);
    nd_set_attr(video, nd_attr_key(2, 0, 2, 4), stop_if);
    nd_set_attr(video, nd_attr_key(2, 0, 7, 0x80), 1);  // the picture is shown
  }
  // Idle passes of 100 ms until the calculation after the icon ran; how
  // many it took.
  int run_until_done(const char* name = "done", int limit = 40) {
    int passes = 0;
    steps(20);
    while (value(name) != "1" && passes < limit) {
      win::test::advance_tick(100);
      ex_idle_pass(TASK_ALL_KINDS);
      steps(20);
      ++passes;
    }
    return passes;
  }
};

// The start cases: the seek, the play's target and direction, and when the
// flowline goes on.
TEST_F(VideoIconTest, StartCasesSeekPlayAndWait) {
  struct Case {
    int rate;
    const char *start, *end;
    int concurrent;
    std::vector<std::string> log;  // up to the flowline going on
    bool waited;
  };
  const std::vector<Case> cases = {
      {3, "10", "50", 0, {"speed 3", "seek 10", "video 1", "play 50 normal", "video 0"}, true},
      {5, "10", "50", 0, {"speed 5", "seek 10", "video 1", "play 50", "video 0"}, true},
      // Rate 0 seeks to the start and does not play.
      {0, "10", "50", 0, {"speed 0", "seek 10", "video 1", "video 0"}, false},
      // An end below the start plays in reverse.
      {3, "80", "20", 0, {"speed 3", "seek 80", "video 1", "play 20 normal reverse", "video 0"}, true},
      // An end past the disc's last frame plays to the last.
      {1, "5", "5000", 0, {"speed 1", "seek 5", "video 1", "play 1000", "video 0"}, true},
      // A concurrent icon lets the flowline go on at once.
      {3, "10", "50", 1, {"speed 3", "seek 10", "video 1", "play 50 normal"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " " << c.start << " to " << c.end
                                    << (c.concurrent ? " concurrent" : ""));
    install_player();
    settings(c.rate, 0, c.concurrent);
    watch(video, VDO_EXPR_START, c.start);
    watch(video, VDO_EXPR_END, c.end);
    result("done := 0", true);
    start();
    const int passes = run_until_done();
    EXPECT_EQ(value("done"), "1");
    EXPECT_EQ(g_player.log, c.log);
    // A play that waits takes the busy polls before the flowline goes on.
    if (c.waited) {
      EXPECT_GE(passes, 4);
    } else {
      EXPECT_LE(passes, 1);
    }
    EXPECT_TRUE(win::test::message_boxes().empty());
    ex_stop();
  }
}

// Freeze to the end frame: after the play the player seeks to the end
// frame and keeps the picture on while Until is false; Until becoming true
// switches it off.
TEST_F(VideoIconTest, FreezeToTheEndFrameUntilItBecomesTrue) {
  settings(3, 2);
  watch(video, VDO_EXPR_START, "10");
  watch(video, VDO_EXPR_END, "40");
  watch(video, VDO_EXPR_UNTIL, "u = 1");
  const IconId release = add(root(), ND_CALC, "release", "u := 1");
  (void)release;
  start();
  run_until_done();
  EXPECT_EQ(value("done"), "1");
  steps(50);
  win::test::advance_tick(100);
  ex_idle_pass(TASK_ALL_KINDS);
  steps(50);
  EXPECT_EQ(g_player.log, (std::vector<std::string>{"speed 3", "seek 10", "video 1", "play 40 normal",
                                                    "video 1", "video 0"}));
}

// Stop If already true at the start stops the play at once.
TEST_F(VideoIconTest, StopIfEndsThePlay) {
  settings(3, 0, 0, 1);
  watch(video, VDO_EXPR_START, "10");
  watch(video, VDO_EXPR_END, "50");
  watch(video, VDO_EXPR_STOP_IF, "1");
  start();
  run_until_done();
  EXPECT_EQ(value("done"), "1");
  EXPECT_EQ(g_player.log,
            (std::vector<std::string>{"speed 3", "seek 10", "video 1", "play 50 normal", "stop", "video 0"}));
}

// Values of other kinds in the icon's expressions: a text start frame
// counts as its number, and a list variable as start frame or Stop If is
// read without its list being released from under the variable.
TEST_F(VideoIconTest, TextAndListValuesInItsExpressions) {
  declare("t");
  declare("l");
  result("t := \"12\"", true);
  result("l := [10, 20]", true);
  settings(3, 0, 0, 1);
  watch(video, VDO_EXPR_START, "t");
  watch(video, VDO_EXPR_END, "l");
  watch(video, VDO_EXPR_STOP_IF, "l");
  start();
  run_until_done();
  EXPECT_EQ(value("done"), "1");
  // A list is no number: the end frame is 0; a list is true: Stop If stops.
  EXPECT_EQ(g_player.log, (std::vector<std::string>{"speed 3", "seek 12", "video 1", "play 1 normal reverse",
                                                    "stop", "video 0"}));
  EXPECT_EQ(value("l"), "[10, 20]");
  EXPECT_EQ(result("l[2] + 1"), "1:21");
  ex_stop();
  EXPECT_EQ(value("l"), "[10, 20]");
}

// The video functions as a calculation calls them.
TEST_F(VideoIconTest, VideoFunctionsSendTheirMessages) {
  video_state().overlay = recording_player;
  struct Case {
    const char* calc;
    std::string result;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"VideoSeek(0)", "1:0", {"seek 1"}},
      {"VideoSeek(120)", "1:0", {"seek 120"}},
      {"VideoSpeed(6)", "1:0", {}},
      // Backward at normal speed to the start frame (0 without an icon).
      {"VideoSpeed(-3)", "1:0", {"speed 3", "play 1 normal reverse"}},
      {"VideoSpeed(5)", "1:0", {"speed 5", "play 65535"}},
      {"VideoSpeed(0)", "1:0", {"stop"}},
      {"VideoPause()", "1:0", {"stop"}},
      {"VideoStep(1)", "1:0", {"step-"}},
      {"VideoStep(0)", "1:0", {"step+"}},
      {"VideoDisplay(1)", "1:0", {"video 1"}},
      {"VideoChromaKey(65535, 0, 0)", "1:0", {"chroma 0000FF"}},
      {"VideoChromaKey(65536, 0, 0)", "1:0", {"chroma 000000"}},
      {"VideoChromaKey(0, 0, 65535)", "1:0", {"chroma FF0000"}},
      {"VideoSend(\"?F\", 30)", "0:R:?F", {"send ?F 30"}},
      {"VideoFrame", "1:120", {}},
      {"VideoDone", "1:1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calc);
    g_player.log.clear();
    if (std::string(c.calc) == "VideoFrame") g_player.frame = 120;
    EXPECT_EQ(result(c.calc), c.result);
    EXPECT_EQ(g_player.log, c.log);
  }
  // The recording player is no real driver, but it answers: responding.
  EXPECT_EQ(result("VideoResponding"), "1:1");
  video_state().player = vdo_inert_driver;
  EXPECT_EQ(result("VideoResponding"), "1:0");
}

// MediaPlay starts a video icon as the flowline would, with its controller
// when it has user control; MediaPause stops it and MediaSeek seeks.
TEST_F(VideoIconTest, MediaFunctionsDriveVideoIcons) {
  settings(3, 0);
  nd_set_attr(video, nd_attr_key(2, 0, 3, 8), 1);  // user control
  watch(video, VDO_EXPR_START, "10");
  watch(video, VDO_EXPR_END, "50");
  ASSERT_GT(nd_id_number(video), 6u);
  const std::string id = std::to_string(video);
  vdo_controller_requests().clear();
  ev_set_calc_context(1);  // the media functions are for calculations only
  struct Case {
    std::string calc;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"MediaPlay(" + id + ")", {"speed 3", "seek 10", "video 1", "play 50 normal"}},
      {"MediaPause(" + id + ", 0)", {}},
      {"MediaPause(" + id + ", 1)", {"stop"}},
      {"MediaSeek(" + id + ", 120)", {"seek 120"}},
      {"MediaSeek(" + id + ", -4)", {"seek 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calc);
    g_player.log.clear();
    EXPECT_EQ(result(c.calc), "1:0");
    EXPECT_EQ(g_player.log, c.log);
  }
  ev_set_calc_context(0);
  EXPECT_EQ(vdo_controller_requests(), std::vector<uint32_t>{video}) << "the controller was asked for once";
  EXPECT_EQ(video_current_icon(), video);
}

// Without a player chosen the author is asked once; "Continue Without
// Video" lets the piece run through, and later video icons ask nothing.
TEST_F(VideoIconTest, WithoutAPlayerTheQuestionComesOnceAndThePieceGoesOn) {
  video_state().player = nullptr;
  video_state().overlay = nullptr;
  video_init();
  const IconId second = add(root(), ND_VIDEO, "again");
  (void)second;
  const IconId last = add(root(), ND_CALC, "last", "busy := 1");
  (void)last;
  settings(3, 0);
  win::test::answer_message_boxes({2});
  start();
  run_until_done("busy");
  EXPECT_EQ(value("done"), "1");
  EXPECT_EQ(value("busy"), "1");
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text,
            "There are no Player or Overlay Video Device Drivers selected.");
  EXPECT_TRUE(video_is_off());
}

// ---- A piece against the test driver and the fake player on a
// pseudo-terminal pair (run by tests/media/vdr/video_e2e.sh) ----

std::string env(const char* name) {
  char value[1024] = "";
  const win::DWORD n = win::GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? value : "";
}

struct VideoPieceTest : VideoIconTest {
  std::filesystem::path dir;
  std::string log_path;
  void SetUp() override {
    log_path = env("Q5_VIDEO_PLAYER_LOG");
    if (log_path.empty()) GTEST_SKIP() << "run by video_e2e.sh with a fake player";
    VideoIconTest::SetUp();
    namespace fs = std::filesystem;
    dir = fs::temp_directory_path() /
          ("q5vdopiece-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           test_folder_suffix());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(Q5_VDR_TESTDISC, dir / "testdisc.vdr");
    fs::permissions(dir / "testdisc.vdr",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    win::test::set_program_path((dir / "q5w32").c_str());
    win::test::set_windows_folder(dir.string().c_str());
    ini_open();
    ini_write_string("Video", "Port", "COM2");
    ini_write_string("Video", "Player", "Test Disc");
    ini_write_string("Video", "PlayerDriver32", "testdisc.vdr");
    ini_write_string("Video", "Overlay", "None");
    video_state().player = nullptr;
    video_state().overlay = nullptr;
    video_init();
    std::ifstream in(log_path);
    for (std::string line; std::getline(in, line);) ++first;
  }
  void TearDown() override {
    if (log_path.empty()) return;
    // The test driver closes its port here, for the next test.
    video_close();
    VideoIconTest::TearDown();
    ini_close();
    win::test::set_windows_folder(nullptr);
    win::test::set_program_path(nullptr);
    std::filesystem::remove_all(dir);
  }
  // The player's log since the test began, without the polls.
  std::vector<std::string> commands() const {
    std::ifstream in(log_path);
    std::vector<std::string> out;
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
      if (n++ >= first && line != "BUSY?" && line != "FRAME?" && line != "LAST?" && line != "STATUS")
        out.push_back(line);
    return out;
  }
  size_t busy_polls() const {
    std::ifstream in(log_path);
    size_t n = 0, polls = 0;
    for (std::string line; std::getline(in, line);) polls += n++ >= first && line == "BUSY?";
    return polls;
  }
  size_t first = 0;  // the log's lines before the test
};

// The main road over the serial line: the icon's commands in order, the
// flowline waiting until the player reports done, and VideoSend's reply.
TEST_F(VideoPieceTest, APieceDrivesThePlayerOverTheSerialLine) {
  settings(3, 0);
  watch(video, VDO_EXPR_START, "10");
  watch(video, VDO_EXPR_END, "50");
  nd_set_attr(video, nd_attr_key(2, 0, 6, 0x40), 1);  // audio channel 1
  ASSERT_EQ(ex_store_attached_calc(after, "busy := VideoSend(\"?F\", 10)\rdone := 1"), 0);
  start();
  run_until_done();
  EXPECT_EQ(value("done"), "1");
  EXPECT_EQ(value("busy"), "REPLY ?F");
  EXPECT_FALSE(video_is_off());
  // The fake player stays busy for three polls: the flowline waited for them.
  EXPECT_GE(busy_polls(), 3u);
  EXPECT_EQ(commands(),
            (std::vector<std::string>{"HELLO", "SPEED 3", "SEEK 10", "AUDIO 1", "AUDIO 1", "FRAMES 0",
                                      "VIDEO 1", "PLAY 50 1 0", "VIDEO 0", "SEND ?F"}));
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// Stop If ends the play on the player.
TEST_F(VideoPieceTest, StopIfStopsThePlayer) {
  settings(3, 0, 0, 1);
  watch(video, VDO_EXPR_START, "10");
  watch(video, VDO_EXPR_END, "50");
  watch(video, VDO_EXPR_STOP_IF, "1");
  start();
  run_until_done();
  EXPECT_EQ(value("done"), "1");
  const std::vector<std::string> log = commands();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "STOP");
  EXPECT_EQ(log.back(), "VIDEO 0");
}

}  // namespace
