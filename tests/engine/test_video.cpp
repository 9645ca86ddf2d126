// Video icons at run time against a recording player: what the player was
// told, in order, and when the flowline went on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display_test_util.h"
#include "engine/exkernel.h"
#include "engine/extask.h"
#include "engine/xv.h"
#include "engine_test_util.h"
#include "expr/evparse.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/message.h"
#include "frame/set.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "media/pending.h"
#include "media/vdoctl.h"
#include "media/vdodrv.h"
#include "media/vdoicon.h"
#include "shell/custbutt.h"
#include "shell/tooltip.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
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
    case VDM_OVERLAY_WINDOW: {
      const auto* w = reinterpret_cast<const VdoOverlayWindow*>(argument);
      p.log.push_back("overlay " + std::to_string(w->left) + " " + std::to_string(w->top) + " " +
                      std::to_string(w->right) + " " + std::to_string(w->bottom) +
                      (w->window ? " window" : ""));
      return 0;
    }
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
    // What the controller's first opening keeps for the program's life
    // (its classes, the button pictures) is made before the store counts
    // its blocks.
    static const bool warmed = [] {
      vdo_show_controller(0);
      vdo_close_controller();
      return true;
    }();
    (void)warmed;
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
    vdo_close_controller();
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
  ASSERT_TRUE(vdo_controller()) << "the controller opened";
  EXPECT_EQ(video_current_icon(), video);
  // While it is open the player counts as busy, and VideoDone is false.
  EXPECT_EQ(result("VideoDone"), "1:0");
}

// The controller's buttons, clicked, play within the icon's frame range:
// the low end is the smaller of start and end, the high end the larger;
// the frame steps stop at the ends.
TEST_F(VideoIconTest, ControllerButtonsPlayWithinTheFrameRange) {
  struct Case {
    const char *start, *end;
    int button;
    int32_t frame;  // where the player stands
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"10", "50", VDO_FAST_REVERSE, 30, {"speed 5", "play 10 reverse"}},
      {"10", "50", VDO_REVERSE, 30, {"speed 3", "play 10 reverse"}},
      {"10", "50", VDO_SLOW_REVERSE, 30, {"speed 1", "play 10 reverse"}},
      {"10", "50", VDO_FRAME_BACKWARD, 30, {"step-"}},
      {"10", "50", VDO_FRAME_BACKWARD, 10, {}},
      {"10", "50", VDO_PAUSE, 30, {"stop"}},
      {"10", "50", VDO_FRAME_FORWARD, 30, {"step+"}},
      {"10", "50", VDO_FRAME_FORWARD, 50, {}},
      {"10", "50", VDO_SLOW_MOTION, 30, {"speed 1", "play 50"}},
      {"10", "50", VDO_PLAY, 30, {"speed 3", "play 50 normal"}},
      {"10", "50", VDO_FAST_FORWARD, 30, {"speed 5", "play 50"}},
      // An end below the start: Play to the larger, Reverse to the smaller.
      {"80", "20", VDO_PLAY, 30, {"speed 3", "play 80 normal"}},
      {"80", "20", VDO_REVERSE, 30, {"speed 3", "play 20 reverse"}},
      {"80", "20", VDO_FRAME_FORWARD, 80, {}},
      {"80", "20", VDO_FRAME_BACKWARD, 20, {}},
  };
  settings(3, 0);
  vdo_show_controller(video);
  const win::HWND controller = vdo_controller();
  ASSERT_TRUE(controller);
  EXPECT_EQ(video_current_icon(), video);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << ", button " << c.button << " at "
                                    << c.frame);
    watch(video, VDO_EXPR_START, c.start);
    watch(video, VDO_EXPR_END, c.end);
    g_player.frame = c.frame;
    g_player.log.clear();
    const win::HWND button = win::GetDlgItem(controller, c.button);
    ASSERT_TRUE(button);
    win::test::mouse_click_client(button, 12, 11);
    win::test::pump_messages();
    EXPECT_EQ(g_player.log, c.log);
  }
}

// The window: its class, caption, size, the nine buttons with their
// pictures; placed at the presentation's bottom left corner, or at the
// position saved in the icon, moved inside the screen.
TEST_F(VideoIconTest, ControllerWindowAndItsPlaces) {
  win::test::set_screen(800, 600);
  vdo_show_controller(video);
  win::HWND w = vdo_controller();
  ASSERT_TRUE(w);
  char text[64] = "";
  win::GetClassNameA(w, text, sizeof text);
  EXPECT_STREQ(text, "vdo_wind_class");
  win::GetWindowTextA(w, text, sizeof text);
  EXPECT_STREQ(text, "Controller");
  const auto style = static_cast<win::DWORD>(win::GetWindowLongA(w, win::GWL_STYLE));
  EXPECT_TRUE(style & win::WS_SYSMENU);
  EXPECT_TRUE(static_cast<win::DWORD>(win::GetWindowLongA(w, win::GWL_EXSTYLE)) & win::WS_EX_TOOLWINDOW);
  const int numbers[] = {15, 17, 16, 18, 19, 20, 23, 21, 22};
  for (int n = 1; n <= VDO_BUTTON_COUNT; ++n) {
    const win::HWND b = win::GetDlgItem(w, n);
    ASSERT_TRUE(b) << n;
    EXPECT_EQ(win::SendMessageA(b, CBM_GET_NUMBER, 0, 0), numbers[n - 1]) << n;
    win::RECT r{};
    win::GetWindowRect(b, &r);
    win::POINT p{r.left, r.top};
    win::ScreenToClient(w, &p);
    EXPECT_EQ(p.x, (n - 1) * 23) << n;
    EXPECT_EQ(r.right - r.left, 24) << n;
    EXPECT_EQ(r.bottom - r.top, 22) << n;
  }
  win::RECT r{}, stage_rect{};
  win::GetWindowRect(w, &r);
  win::GetWindowRect(stage, &stage_rect);
  EXPECT_EQ(r.right - r.left, 2 * wnd_palette_side_border() + 208);
  EXPECT_EQ(r.bottom - r.top, 2 * wnd_palette_bottom_border() + wnd_small_caption_height() + 21);
  EXPECT_EQ(r.left, stage_rect.left);
  EXPECT_EQ(r.bottom, stage_rect.bottom);
  vdo_close_controller();
  EXPECT_FALSE(vdo_controller());
  EXPECT_FALSE(win::IsWindow(w));
  // A saved place off the screen's right and top edges.
  const int16_t saved[2] = {790, -30};
  ASSERT_EQ(nd_put_block(video, VDO_TAG_CONTROLLER, saved, sizeof saved), 0);
  vdo_show_controller(video);
  w = vdo_controller();
  ASSERT_TRUE(w);
  const int width = r.right - r.left;
  win::GetWindowRect(w, &r);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, width);
  // Opened again while open: nothing new.
  vdo_show_controller(video);
  EXPECT_EQ(vdo_controller(), w);
}

// From the properties dialog: no system menu, centred 8 pixels below it.
TEST_F(VideoIconTest, ControllerBelowThePropertiesDialog) {
  const win::HWND dialog = win::CreateWindowExA(0, "Q5EngineTestStage", "", win::WS_POPUP | win::WS_VISIBLE,
                                                200, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dialog);
  vdo_show_controller_below(video, dialog);
  const win::HWND w = vdo_controller();
  ASSERT_TRUE(w);
  EXPECT_FALSE(static_cast<win::DWORD>(win::GetWindowLongA(w, win::GWL_STYLE)) & win::WS_SYSMENU);
  win::RECT r{};
  win::GetWindowRect(w, &r);
  EXPECT_EQ(r.top, 308);
  EXPECT_EQ(r.left, 200 + (300 - (r.right - r.left)) / 2);
  vdo_close_controller();
  win::DestroyWindow(dialog);
}

// A waiting icon with user control shows the controller; the flowline
// waits while it is open. Closing it through the system menu keeps its
// place in the icon, stops the player and lets the flowline go on; it
// opens there again.
TEST_F(VideoIconTest, ClosingTheControllerKeepsItsPlaceAndEndsTheWait) {
  settings(3, 0);
  nd_set_attr(video, nd_attr_key(2, 0, 3, 8), 1);  // user control
  watch(video, VDO_EXPR_START, "10");
  watch(video, VDO_EXPR_END, "50");
  start();
  EXPECT_EQ(run_until_done("done", 8), 8);
  EXPECT_EQ(value("done"), "") << "the flowline waits while the controller is open";
  const win::HWND w = vdo_controller();
  ASSERT_TRUE(w);
  win::SetWindowPos(w, win::HWND(), 40, 50, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  g_player.log.clear();
  win::SendMessageA(w, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
  EXPECT_FALSE(win::IsWindow(w));
  EXPECT_FALSE(vdo_controller());
  EXPECT_EQ(video_current_icon(), 0u);
  EXPECT_EQ(g_player.log, (std::vector<std::string>{"stop", "video 0"}));
  int16_t saved[2] = {};
  ASSERT_EQ(nd_get_block(video, VDO_TAG_CONTROLLER, saved, sizeof saved), 4u);
  EXPECT_EQ(saved[0], 40);
  EXPECT_EQ(saved[1], 50);
  run_until_done();
  EXPECT_EQ(value("done"), "1");
  vdo_show_controller(video);
  win::RECT r{};
  win::GetWindowRect(vdo_controller(), &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 50);
}

// Tooltips come while the presentation is paused, over the button under
// the pointer; not while it runs.
TEST_F(VideoIconTest, ControllerTooltipsWhilePaused) {
  ASSERT_EQ(tt_startup(), 0);
  vdo_show_controller(video);
  const win::HWND w = vdo_controller();
  ASSERT_TRUE(w);
  const win::POINT over_play = win::test::client_to_screen_point(w, 7 * 23 + 10, 10);
  win::test::mouse_move(over_play.x, over_play.y);
  win::test::pump_messages();
  ASSERT_TRUE(ex_is_paused());
  EXPECT_TRUE(tt_manager()->flags() & TooltipManager::Tracking);
  const win::RECT tip = tt_manager()->region();
  EXPECT_EQ(tip.left, 7 * 23);
  EXPECT_EQ(tip.right, 7 * 23 + 24);
  // Running: the tip ends and no other comes.
  start();
  ASSERT_FALSE(ex_is_paused());
  const win::POINT over_reverse = win::test::client_to_screen_point(w, 23 + 10, 10);
  win::test::mouse_move(over_reverse.x, over_reverse.y);
  win::test::pump_messages();
  EXPECT_FALSE(tt_manager()->flags() & TooltipManager::Tracking);
  vdo_close_controller();
  tt_shutdown();
}

// The properties dialog's direction marks: Reverse, Play or Pause by the
// frames, Pause after taking a frame.
TEST_F(VideoIconTest, MarkDirectionShowsOneButtonOn) {
  vdo_show_controller(video);
  const win::HWND w = vdo_controller();
  ASSERT_TRUE(w);
  struct Case {
    const char *start, *end;
    int event, on;
  };
  const Case cases[] = {
      {"10", "50", VDO_EVENT_FRAMES_CHANGED, VDO_PLAY},
      {"50", "10", VDO_EVENT_FRAMES_CHANGED, VDO_REVERSE},
      {"-5", "0", VDO_EVENT_FRAMES_CHANGED, VDO_PAUSE},
      {"70000", "90000", VDO_EVENT_FRAMES_CHANGED, VDO_REVERSE},
      {"10", "50", VDO_EVENT_TAKE_START, VDO_PAUSE},
      {"10", "50", VDO_EVENT_TAKE_END, VDO_PAUSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " event " << c.event);
    watch(video, VDO_EXPR_START, c.start);
    watch(video, VDO_EXPR_END, c.end);
    video_mark_button(w, 1);
    video_mark_direction(w, video, c.event);
    for (int n = 1; n <= VDO_BUTTON_COUNT; ++n)
      EXPECT_EQ(win::SendMessageA(win::GetDlgItem(w, n), CBM_GET_ON, 0, 0), n == c.on ? 1 : 0) << n;
  }
}

// The overlay's picture sits over the associated display's object, in
// screen terms of the presentation window and moved by its scroll origin;
// an object that is not on screen gives the empty rectangle.
TEST_F(VideoIconTest, OverlayIsPlacedOverTheAssociatedDisplay) {
  start();
  const IconId shown = add(root(), ND_DISPLAY, "shown");
  engine_test::Picture().rect({20, 30, 60, 70}, 0x0000FF).store(shown);
  ASSERT_NE(ex_display_icon(shown, 0), -1);
  win::RECT object{};
  ASSERT_TRUE(ex_object_rect(shown, 0, &object));
  uint8_t tag[10] = {};
  le_put16(tag, 1);
  le_put32(tag + 2, nd_id_number(shown) | 0x70000u);  // only the low 16 bits count
  ASSERT_EQ(nd_put_block(video, VDO_TAG_DISPLAY, tag, sizeof tag), 0);
  video_state().overlay = recording_player;
  const win::POINT origin = win::test::client_to_screen_point(stage, 0, 0);
  const auto expected = [&](int dx, int dy) {
    return "overlay " + std::to_string(object.left - dx + origin.x) + " " +
           std::to_string(object.top - dy + origin.y) + " " + std::to_string(object.right - dx + origin.x) +
           " " + std::to_string(object.bottom - dy + origin.y) + " window";
  };
  g_player.log.clear();
  video_place_overlay(video);
  scr_set_scroll_origin(5, 10);
  // The presentation window moved: placed again for the current icon.
  video_state().icon = video;
  EngineMessage moved;
  moved.code = EM_WINDOW_MOVED;
  ex_send_module(15, &moved);
  scr_set_scroll_origin(0, 0);
  ex_erase_object(shown, 0);
  video_place_overlay(video);
  EXPECT_EQ(g_player.log, (std::vector<std::string>{expected(0, 0), expected(5, 10), "overlay 0 0 0 0"}));
}

// An edit notice that the current video icon goes closes the controller
// and stops the player; one about other icons changes nothing.
TEST_F(VideoIconTest, EditNoticeOfTheCurrentIconGoingStopsIt) {
  video_state().overlay = recording_player;
  vdo_show_controller(video);
  ASSERT_TRUE(vdo_controller());
  for (bool holds : {false, true}) {
    SCOPED_TRACE(holds);
    KeySet set = set_create();
    ASSERT_TRUE(set);
    set32_add(set, static_cast<int32_t>(holds ? video : after));
    EngineMessage m;
    m.code = EM_EDIT;
    m.notice_kind = EX_EDIT_ICONS_DELETED;
    ex_edit_record_set(m.notice, set);
    g_player.log.clear();
    ex_send_module(15, &m);
    set_free(set);
    if (holds) {
      EXPECT_FALSE(vdo_controller());
      EXPECT_EQ(video_current_icon(), 0u);
      EXPECT_EQ(g_player.log, (std::vector<std::string>{"overlay 0 0 0 0", "stop", "video 0"}));
    } else {
      EXPECT_TRUE(vdo_controller());
      EXPECT_EQ(video_current_icon(), video);
      EXPECT_TRUE(g_player.log.empty());
    }
  }
}

// The media variables of a video icon: the frame, playing while busy or
// while the controller is open, the disc's length, and the speed of the
// current video icon.
TEST_F(VideoIconTest, MediaVariablesOfAVideoIcon) {
  video_state().icon = video;
  video_set_speed(4);
  g_player.frame = 77;
  struct Case {
    const char* calc;
    const char* result;
  };
  const Case idle[] = {
      {"MediaPosition@\"disc\"", "1:77"},
      {"MediaPlaying@\"disc\"", "1:0"},
      {"MediaLength@\"disc\"", "1:1000"},
      {"MediaRate@\"disc\"", "1:4"},
  };
  for (const Case& c : idle) EXPECT_EQ(result(c.calc), c.result) << c.calc;
  vdo_show_controller(video);
  EXPECT_EQ(result("MediaPlaying@\"disc\""), "1:1");
  vdo_close_controller();
  video_state().icon = after;
  EXPECT_EQ(result("MediaRate@\"disc\""), "1:0") << "not the current video icon";
}

// The start sets the piece's key colour (magenta unless it says otherwise)
// as the overlay's chroma key; an overlay that refuses it is named.
int16_t refusing_overlay(VideoDeviceBlock*, int16_t message, intptr_t) {
  return message == VDM_CHROMA_KEY ? 1 : 0;
}

TEST_F(VideoIconTest, StartSetsTheKeyColourAsChromaKey) {
  settings(0, 0);
  video_state().overlay = recording_player;
  vdo_start_icon(video, 0);
  ASSERT_GE(g_player.log.size(), 2u);
  EXPECT_EQ(g_player.log[0], "overlay 0 0 0 0");
  EXPECT_EQ(g_player.log[1], "chroma FF00FF");
  EXPECT_TRUE(win::test::message_boxes().empty());
  video_state().overlay = refusing_overlay;
  str_copy_bounded(video_state().overlay_name, "Keyer", sizeof video_state().overlay_name);
  vdo_start_icon(video, 0);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text, "Unable to set the selected Chromakey color with Keyer.");
  // An overlay that cannot set a key is not asked.
  video_state().no_chroma_key = 1;
  vdo_start_icon(video, 0);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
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

// The debugger's step hears of a video icon: in Step Into that it started
// (after the picture is set up, before the play), in Step Over that its
// play is over (also when video is off and the icon ends at once);
// running normally it hears nothing.
struct StepNotices {
  int mode = 0;
  uint32_t video = 0;
  std::vector<std::string> heard;
};
StepNotices g_step;

TEST_F(VideoIconTest, TheDebuggerStepHearsOfTheStartAndTheEndOfThePlay) {
  const ExStepHooks kept = ex_set_step_hooks(ExStepHooks{
      [] { return g_step.mode; },
      [](int mode, int type, uint32_t icon) {
        const std::string last = g_player.log.empty() ? "nothing" : g_player.log.back();
        g_step.heard.push_back(std::to_string(mode) + " " + std::to_string(type) +
                               (icon == g_step.video ? " the icon" : " another") + " after " + last);
      }});
  struct Case {
    int mode;
    bool video_off;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {0, false, {}},
      {1, false, {"1 11 the icon after video 1"}},
      {2, false, {"2 11 the icon after play 50 normal"}},
      {2, true, {"2 11 the icon after nothing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.video_off ? ", video off" : ""));
    install_player();
    if (c.video_off) {
      video_state().player = nullptr;
      video_state().overlay = nullptr;
      video_init();
      win::test::answer_message_boxes({2});  // Continue Without Video
    }
    g_step = StepNotices{c.mode, video, {}};
    settings(3, 0);
    watch(video, VDO_EXPR_START, "10");
    watch(video, VDO_EXPR_END, "50");
    result("done := 0", true);
    start();
    run_until_done();
    EXPECT_EQ(value("done"), "1");
    EXPECT_EQ(g_step.heard, c.heard);
    ex_stop();
  }
  ex_set_step_hooks(kept);
}

// While the icon's properties dialog is open the frame range is the whole
// disc whatever the icon's expressions say, and the controller sits below
// the dialog without a system menu; once it is closed they count again.
TEST_F(VideoIconTest, WhileThePropertiesDialogIsOpenTheRangeIsTheWholeDisc) {
  settings(3, 0);
  watch(video, VDO_EXPR_START, "10");
  watch(video, VDO_EXPR_END, "50");
  video_state().icon = video;
  EXPECT_EQ(video_start_frame(), 10);
  EXPECT_EQ(video_end_frame(), 50);
  const win::HWND dialog = win::CreateWindowExA(0, "Q5EngineTestStage", "", win::WS_POPUP | win::WS_VISIBLE,
                                                200, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dialog);
  video_set_properties_dialog(dialog);
  EXPECT_EQ(video_properties_dialog(), dialog);
  EXPECT_EQ(video_start_frame(), 0);
  EXPECT_EQ(video_end_frame(), 1000) << "the disc's last frame";
  vdo_show_controller(video);
  const win::HWND w = vdo_controller();
  ASSERT_TRUE(w);
  EXPECT_FALSE(static_cast<win::DWORD>(win::GetWindowLongA(w, win::GWL_STYLE)) & win::WS_SYSMENU);
  win::RECT r{};
  win::GetWindowRect(w, &r);
  EXPECT_EQ(r.top, 308);
  g_player.log.clear();
  for (int button : {VDO_PLAY, VDO_REVERSE}) {
    win::test::mouse_click_client(win::GetDlgItem(w, button), 12, 11);
    win::test::pump_messages();
  }
  EXPECT_EQ(g_player.log,
            (std::vector<std::string>{"speed 3", "play 1000 normal", "speed 3", "play 1 reverse"}));
  vdo_close_controller();
  win::DestroyWindow(dialog);
  EXPECT_FALSE(video_properties_dialog());
  EXPECT_EQ(video_start_frame(), 10);
  EXPECT_EQ(video_end_frame(), 50);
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

// The controller of a user-controlled icon, clicked, drives the player over
// the line; closing it lets the flowline go on.
TEST_F(VideoPieceTest, ControllerButtonsDriveThePlayer) {
  settings(3, 0);
  nd_set_attr(video, nd_attr_key(2, 0, 3, 8), 1);  // user control
  watch(video, VDO_EXPR_START, "10");
  watch(video, VDO_EXPR_END, "50");
  start();
  run_until_done("done", 6);
  const win::HWND w = vdo_controller();
  ASSERT_TRUE(w);
  const size_t before = commands().size();
  for (int button : {VDO_PLAY, VDO_PAUSE, VDO_FAST_REVERSE}) {
    win::test::mouse_click_client(win::GetDlgItem(w, button), 12, 11);
    win::test::pump_messages();
  }
  std::vector<std::string> log = commands();
  log.erase(log.begin(), log.begin() + static_cast<long>(before));
  EXPECT_EQ(log, (std::vector<std::string>{"SPEED 3", "PLAY 50 1 0", "STOP", "SPEED 5", "PLAY 10 0 1"}));
  EXPECT_EQ(value("done"), "");
  win::SendMessageA(w, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
  run_until_done();
  EXPECT_EQ(value("done"), "1");
  EXPECT_TRUE(win::test::message_boxes().empty());
}

}  // namespace
