// Tests of the video disc drivers: the substitute drivers, the settings,
// loading and finding devices, the readiness question, discovery of
// "*.vdr" drivers and the port probe. The tests named VideoSerial run with a
// test driver on one end of a pseudo-terminal pair and a fake player on the
// other (tests/media/vdr/video_e2e.sh starts them).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/ini_w.h"
#include "frame/str.h"
#include "media/vdoctl.h"
#include "media/vdodrv.h"
#include "media/vdoicon.h"
#include "media/vdoscan.h"
#include "media/vdosetup.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "test_folder.h"
#include "win/comm.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/dialogs_testing.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

constexpr const char* kOverlayName = "Test Overlay with a l";  // the driver's name cut to 21

std::string env(const char* name) {
  char value[1024] = "";
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? value : "";
}

struct VideoTest : ::testing::Test {
  fs::path dir;
  std::string saved_ports[4];
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("q5vdo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + test_folder_suffix());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    test::set_program_path((dir / "q5w32").c_str());
    test::set_windows_folder(dir.string().c_str());
    ini_open();
    test::set_message_box_dialogs(false);
    test::clear_message_boxes();
    ASSERT_EQ(wl_init(), 1);
    // Ports that lead nowhere unless a test says otherwise.
    for (int n = 1; n <= 4; ++n) {
      const std::string name = "Q5W_COM" + std::to_string(n);
      saved_ports[n - 1] = env(name.c_str());
      if (saved_ports[n - 1].empty() || n != 2)
        SetEnvironmentVariableA(name.c_str(), (dir / ("nothing" + std::to_string(n))).c_str());
    }
    video_init();
  }
  void TearDown() override {
    video_close();
    video_hooks() = VideoHooks{};
    wl_shutdown();
    for (int n = 1; n <= 4; ++n) {
      const std::string name = "Q5W_COM" + std::to_string(n);
      SetEnvironmentVariableA(name.c_str(),
                              saved_ports[n - 1].empty() ? nullptr : saved_ports[n - 1].c_str());
    }
    ini_close();
    test::set_windows_folder(nullptr);
    test::set_program_path(nullptr);
    fs::remove_all(dir);
  }
  void install(const char* built, const char* name) {
    fs::copy_file(built, dir / name);
    fs::permissions(dir / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  static void settings(const char* port, const char* player, const char* player_driver, const char* overlay,
                       const char* overlay_driver) {
    ini_write_string("Video", "Port", port);
    ini_write_string("Video", "Player", player);
    ini_write_string("Video", "PlayerDriver32", player_driver);
    ini_write_string("Video", "Overlay", overlay);
    ini_write_string("Video", "OverlayDriver32", overlay_driver);
  }
  static std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& b : test::message_boxes()) out.push_back(b.text);
    return out;
  }
};

// Runs the setup dialog, handing it to `act` at each idle turn (from 0);
// one still open after 30 turns is cancelled with Escape.
int run_setup_dialog(const std::function<void(HWND, int)>& act) {
  int turn = 0;
  test::set_idle_hook([&](WPARAM*) {
    const HWND d = GetActiveWindow();
    if (turn >= 30)
      test::key_press(VK_ESCAPE);
    else if (d && wl_window_kind(d) == VDO_SETUP_DIALOG)
      act(d, turn);
    return ++turn < 60;
  });
  const int result = video_setup_dialog();
  test::set_idle_hook(nullptr);
  return result;
}

std::vector<std::string> combo_texts(HWND d, int item) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendDlgItemMessageA(d, item, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[64] = "";
    SendDlgItemMessageA(d, item, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

int combo_selection(HWND d, int item) {
  return static_cast<int>(SendDlgItemMessageA(d, item, CB_GETCURSEL, 0, 0));
}

void click_item(HWND d, int item) {
  RECT r{};
  const HWND w = GetDlgItem(d, item);
  GetClientRect(w, &r);
  test::mouse_click_client(w, r.right / 2, r.bottom / 2);
}

// The substitute drivers' answers and what they write.
TEST_F(VideoTest, SubstituteDriversAnswerEveryMessage) {
  struct Case {
    VdoEntryProc driver;
    int16_t message;
    int16_t answer;
    int32_t out;  // what an out value becomes (-7: untouched)
    int device;   // the block's device number afterwards
  };
  const Case cases[] = {
      {vdo_inert_driver, VDM_OPEN, 0, -7, 0},          {vdo_failing_driver, VDM_OPEN, VDO_OPEN_FAILED, -7, 1},
      {vdo_inert_driver, VDM_STATUS, 0, 1, 0},         {vdo_failing_driver, VDM_STATUS, 0, 1, 0},
      {vdo_inert_driver, VDM_FRAME, 0, 0, 0},          {vdo_failing_driver, VDM_FRAME, 0, 0, 0},
      {vdo_inert_driver, VDM_LAST_FRAME, 0, 65535, 0}, {vdo_failing_driver, VDM_LAST_FRAME, 0, 65535, 0},
      {vdo_inert_driver, VDM_BUSY, 0, -7, 0},          {vdo_failing_driver, VDM_OVERLAY_OPEN, 0, -7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message);
    VideoDeviceBlock block{};
    int32_t out = -7;
    const intptr_t arg =
        c.message == VDM_OPEN ? reinterpret_cast<intptr_t>("Com1") : reinterpret_cast<intptr_t>(&out);
    EXPECT_EQ(c.driver(&block, c.message, arg), c.answer);
    if (c.message != VDM_OPEN) {
      EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(vdo_block_device(&block), c.device);
  }
}

TEST_F(VideoTest, NoneForBothIsReadyOnTheInertDriverAndAsksOnce) {
  EXPECT_EQ(video_open(), 0);
  EXPECT_EQ(video_state().player, vdo_inert_driver);
  EXPECT_EQ(video_state().overlay, vdo_inert_driver);
  EXPECT_EQ(video_state().speed, 3);
  EXPECT_EQ(video_send(VDM_PLAY, 0), 0);
  char reply[16] = "x";
  EXPECT_EQ(video_send_command("?F", 0, reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "");
  // No device chosen: the question comes; "Continue Without Video" (2)
  // silences every later one until the setup runs.
  test::answer_message_boxes({2});
  EXPECT_EQ(video_check_ready(1), 2);
  EXPECT_TRUE(video_is_off());
  EXPECT_EQ(video_check_ready(1), 1);
  EXPECT_EQ(video_check_ready(1), 1);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"There are no Player or Overlay Video Device Drivers selected."});
  // The setup brings the questions back.
  int runs = 0;
  static int* counter = nullptr;
  counter = &runs;
  video_hooks().setup_dialog = [] {
    ++*counter;
    return 2;
  };
  EXPECT_EQ(video_setup(), 2);
  test::answer_message_boxes({2});
  EXPECT_EQ(video_check_ready(1), 2);
  EXPECT_EQ(test::message_boxes().size(), 2u);
  // "Setup Video" runs the dialog and answers its result.
  video_close();
  test::answer_message_boxes({1});
  video_hooks().setup_dialog = [] {
    ++*counter;
    return 1;
  };
  EXPECT_EQ(video_check_ready(1), 1);
  EXPECT_EQ(runs, 2);
  // Without report nothing is asked.
  video_close();
  EXPECT_EQ(video_check_ready(0), 1);
  EXPECT_EQ(test::message_boxes().size(), 3u);
  // Without a setup dialog "Setup Video" goes on without video, and asks no
  // more.
  video_hooks() = VideoHooks{};
  test::answer_message_boxes({1});
  EXPECT_EQ(video_check_ready(1), 2);
  EXPECT_TRUE(video_is_off());
  EXPECT_EQ(video_check_ready(1), 1);
  EXPECT_EQ(test::message_boxes().size(), 4u);
}

TEST_F(VideoTest, SettingsAreReadWithTheirDefaultsAndWrittenBack) {
  VideoState s{};
  video_read_settings(&s);
  EXPECT_STREQ(s.port, "Prin");  // "Printer Port" cut to four characters
  EXPECT_STREQ(s.player_name, "None");
  EXPECT_STREQ(s.overlay_name, "None");
  EXPECT_STREQ(s.player_path, "");
  settings("com3", "Disc", "disc.vdr", "Over", "..\\elsewhere.vdr");
  video_read_settings(&s);
  char folder[300];
  ut_program_folder(folder, sizeof folder, 1);
  EXPECT_EQ(std::string(s.player_path), std::string(folder) + "disc.vdr");
  EXPECT_STREQ(s.overlay_path, "");  // not a plain name: never leaves the folder
  str_copy_bounded(s.overlay_path, "C:\\x\\over.vdr", sizeof s.overlay_path);
  video_write_settings(&s);
  char text[64];
  ini_read_string(text, sizeof text, "Video", "OverlayDriver32", "");
  EXPECT_STREQ(text, "over.vdr");
  ini_read_string(text, sizeof text, "Video", "PlayerDriver32", "");
  EXPECT_STREQ(text, "disc.vdr");
}

// Loading failures leave the failing driver: a port the setup does not
// offer, a missing file, a file outside the program's folder, a library
// without the entry, a driver of another version, a name no driver offers.
TEST_F(VideoTest, DevicesThatCannotBeLoadedOrFoundLeaveTheFailingDriver) {
  install(Q5_VDR_TESTDISC, "testdisc.vdr");
  install(Q5_VDR_NOENTRY, "noentry.vdr");
  install(Q5_VDR_TESTDISC3, "tdisc3.vdr");
  struct Case {
    const char* port;
    const char* player;
    const char* player_driver;
    const char* overlay;
    const char* overlay_driver;
    int answer;
    const char* word;  // the device the question names
  };
  const Case cases[] = {
      {"Prin", "Test Disc", "testdisc.vdr", "None", "", 4, "player"},
      {"Com9", "Test Disc", "testdisc.vdr", "None", "", 4, "player"},
      {"Com2", "Test Disc", "missing.vdr", "None", "", 4, "player"},
      {"Com2", "Test Disc", "noentry.vdr", "None", "", 4, "player"},
      {"Com2", "None", "", kOverlayName, "noentry.vdr", 5, "overlay"},
      {"Com2", "Test Disc", "tdisc3.vdr", "None", "", 0, "player"},
      {"Com2", "Other Disc", "testdisc.vdr", "None", "", 0, "player"},
      {"Com2", "None", "", "Other Overlay", "testdisc.vdr", 0, "overlay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.port << " " << c.player << " " << c.player_driver << " "
                                    << c.overlay);
    video_close();
    settings(c.port, c.player, c.player_driver, c.overlay, c.overlay_driver);
    EXPECT_EQ(video_open(), c.answer);
    EXPECT_TRUE(video_is_off());
    EXPECT_FALSE(video_state().player_library);
    // Once off, video_open has nothing more to do and asks nothing.
    EXPECT_EQ(video_open(), 0);
    video_close();
    test::clear_message_boxes();
    test::answer_message_boxes({2});
    EXPECT_EQ(video_check_ready(1), 2);
    ASSERT_EQ(test::message_boxes().size(), 1u);
    EXPECT_EQ(test::message_boxes()[0].text,
              std::string("Unable to communicate with the current ") + c.word + " device.");
    EXPECT_EQ(video_check_ready(1), 1);
    EXPECT_EQ(test::message_boxes().size(), 1u);
  }
}

TEST_F(VideoTest, DiscoveryListsTheDevicesOfDriversOfOurVersion) {
  install(Q5_VDR_TESTDISC, "testdisc.vdr");
  install(Q5_VDR_NOENTRY, "noentry.vdr");
  install(Q5_VDR_TESTDISC3, "tdisc3.vdr");
  std::ofstream(dir / "bogus.vdr") << "not a library";
  // A driver that other users may change is skipped.
  install(Q5_VDR_TESTDISC, "open.vdr");
  fs::permissions(dir / "open.vdr", fs::perms::others_write, fs::perm_options::add);
  std::vector<VideoDriverEntry> list;
  ASSERT_EQ(video_scan_drivers(&list), 0);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_STREQ(list[0].name, "None");
  EXPECT_EQ(list[0].device_class, VDO_CLASS_PLAYER);
  EXPECT_STREQ(list[1].name, "None");
  EXPECT_EQ(list[1].device_class, VDO_CLASS_OVERLAY);
  EXPECT_STREQ(list[2].name, "Test Disc");
  EXPECT_EQ(list[2].device_class, VDO_CLASS_PLAYER);
  EXPECT_EQ(list[2].file, "testdisc.vdr");
  EXPECT_EQ(list[2].number, 1);
  EXPECT_STREQ(list[3].name, kOverlayName);
  EXPECT_EQ(list[3].device_class, VDO_CLASS_OVERLAY);
}

// A driver whose full path is longer than the settings hold is refused
// whole, never cut to a shorter name: here the cut name is another file.
TEST_F(VideoTest, DriverPathsTooLongToHoldAreRefused) {
  // The program's folder, with its drive and closing separator, is 254
  // characters: "t.vdr" fits, "testdisc.vdr" would be cut to "testdisc".
  const size_t room = 252 - dir.string().size() - 2;
  ASSERT_LT(room, 255u);
  const fs::path deep = dir / std::string(room, 'd');
  fs::create_directories(deep);
  ASSERT_EQ(deep.string().size() + 1, 252u);
  test::set_program_path((deep / "q5w32").c_str());
  for (const char* name : {"testdisc.vdr", "testdisc", "t.vdr"}) {
    fs::copy_file(Q5_VDR_TESTDISC, deep / name);
    fs::permissions(deep / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  settings("Com2", "Test Disc", "testdisc.vdr", kOverlayName, "t.vdr");
  VideoState s{};
  video_read_settings(&s);
  EXPECT_STREQ(s.player_path, "");
  const std::string tail = std::string(room, 'd') + "\\t.vdr";
  EXPECT_TRUE(std::string(s.overlay_path).ends_with(tail)) << s.overlay_path;

  std::vector<VideoDriverEntry> list;
  ASSERT_EQ(video_scan_drivers(&list), 0);
  for (const VideoDriverEntry& e : list) EXPECT_NE(e.file, "testdisc.vdr") << e.name;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2].file, "t.vdr");
  // A choice that names the long file loads nothing and says which path.
  list[2].file = "testdisc.vdr";
  test::clear_message_boxes();
  EXPECT_EQ(video_setup_take(list, 2, 3, "Com2"), 0);
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find(std::string(room, 'd') + "\\testdisc.vdr."), std::string::npos)
      << test::message_boxes()[0].text;
  EXPECT_FALSE(video_state().player_library);
}

// A driver's keep-out fields and over-long names, read within their records.
int16_t listing_driver(VideoDeviceBlock*, int16_t message, intptr_t argument) {
  switch (message) {
    case VDM_INFO:
      *reinterpret_cast<VdoDriverInfo*>(argument) = VdoDriverInfo{2, 0, 2, 1};
      return 0;
    case VDM_NAME: {
      auto* r = reinterpret_cast<VdoNameRecord*>(argument);
      std::memset(r->name, 'A' + r->number, sizeof r->name);  // no end of its own
      return 0;
    }
    case VDM_DETAILS: {
      auto* d = reinterpret_cast<VdoPlayerDetails*>(argument);
      d->keep_out = d->number == 2;
      return 0;
    }
    case VDM_OVERLAY_DETAILS: {
      const int32_t keep = 1;
      std::memcpy(reinterpret_cast<uint8_t*>(argument) + VDO_OVERLAY_KEEP_OUT_AT, &keep, sizeof keep);
      return 0;
    }
    default:
      return 0;
  }
}

TEST_F(VideoTest, DiscoveryKeepsNamesToTheirFieldAndNotesKeepOut) {
  std::vector<VideoDriverEntry> list;
  ASSERT_EQ(video_add_driver_devices(&list, listing_driver, "list.vdr"), 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::string(list[0].name), std::string(21, 'C'));  // players from the count down
  EXPECT_EQ(list[0].keep_out, 1);
  EXPECT_EQ(std::string(list[1].name), std::string(21, 'B'));
  EXPECT_EQ(list[1].keep_out, 0);
  EXPECT_EQ(list[2].device_class, VDO_CLASS_OVERLAY);
  EXPECT_EQ(list[2].keep_out, 1);
}

// VideoSend's reply is read at most 255 bytes up to a NUL wherever the
// driver points it.
char g_far_reply[400];
int16_t pointing_driver(VideoDeviceBlock*, int16_t message, intptr_t argument) {
  if (message != VDM_SEND) return 0;
  auto* r = reinterpret_cast<VdoSendRecord*>(argument);
  EXPECT_EQ(r->reply[0], 0);
  EXPECT_EQ(r->wait, 30);
  std::memset(g_far_reply, 'r', sizeof g_far_reply);  // no NUL within 400 bytes
  r->reply = g_far_reply;
  return 0;
}

TEST_F(VideoTest, SendReadsTheReplyWithinItsField) {
  video_state().player = pointing_driver;
  video_state().overlay = vdo_inert_driver;
  char reply[300];
  EXPECT_EQ(video_send_command("?F", 30, reply, sizeof reply), 0);
  EXPECT_EQ(std::string(reply), std::string(255, 'r'));
  char small[8];
  EXPECT_EQ(video_send_command("?F", 30, small, sizeof small), 0);
  EXPECT_STREQ(small, "rrrrrrr");
  // Without entries the host answers for the devices.
  video_state().player = nullptr;
  video_state().overlay = nullptr;
  EXPECT_EQ(video_send(VDM_STOP, 0), 4);
  EXPECT_EQ(video_send_overlay(VDM_OVERLAY_OPEN, 0), 5);
}

TEST_F(VideoTest, PortsThatDoNotExistAreNotListed) {
  int ports[4] = {};
  SetEnvironmentVariableA("Q5W_COM2", (dir / "nothing2").c_str());
  EXPECT_EQ(video_probe_ports("Com2", ports), 0);
  EXPECT_EQ(CreateFileA("COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, HANDLE{}),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A plain file is no port.
  std::ofstream(dir / "plain") << "x";
  SetEnvironmentVariableA("Q5W_COM3", (dir / "plain").c_str());
  EXPECT_EQ(video_probe_ports("Com3", ports), 0);
}

// Runs `step` on a thread of its own; false when it has not returned within
// `seconds` (the thread is then left behind, so that a read that never
// returns fails the test in place of hanging the run).
bool returns_within(int seconds, std::function<void()> step) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread([finished, step = std::move(step)] {
    step();
    finished->store(true);
  }).detach();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!finished->load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return finished->load();
}

// A port with nothing behind it that ever answers (a pseudo-terminal of the
// test's own whose other end nothing writes to) ends every read within the
// port's timeouts, whichever rule they set, and a driver's first exchange
// on it fails in place of holding the program. The terminal is the test's
// alone: the shared multiplexer device is locked by whichever process on
// the machine has a port open on it.
TEST_F(VideoTest, PortThatNeverAnswersEndsReadsWithinTheirTimeouts) {
  const std::string silent = win::test::open_silent_terminal();
  if (silent.empty()) GTEST_SKIP() << "no pseudo-terminals";
  struct FarEnds {
    ~FarEnds() { win::test::close_silent_terminals(); }
  } far_ends;
  SetEnvironmentVariableA("Q5W_COM3", silent.c_str());
  const COMMTIMEOUTS rules[] = {
      {0, 0, 200, 0, 200},              // a total time
      {MAXDWORD, MAXDWORD, 200, 0, 0},  // what has come, waiting for the first byte
      {30, 1, 100, 0, 0},               // an interval within a total
      {MAXDWORD, 0, 0, 0, 0},           // what has come, at once
  };
  for (const COMMTIMEOUTS& rule : rules) {
    SCOPED_TRACE(rule.ReadTotalTimeoutConstant);
    HANDLE h = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, HANDLE{});
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommTimeouts(h, &rule));
    BOOL ok = FALSE;
    DWORD got = 1;
    char buf[16];
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(returns_within(3, [&] { ok = ReadFile(h, buf, sizeof buf, &got, nullptr); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, 0u);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    if (rule.ReadTotalTimeoutConstant) {
      EXPECT_GE(ms, 100);
    }
    CloseHandle(h);
  }
  install(Q5_VDR_TESTDISC, "testdisc.vdr");
  settings("com3", "test disc", "testdisc.vdr", kOverlayName, "testdisc.vdr");
  int opened = 0;
  ASSERT_TRUE(returns_within(8, [&] { opened = video_open(); }));
  EXPECT_NE(opened, 0);
  EXPECT_TRUE(video_is_off());
}

// The setup dialog closes itself when there is nothing to choose: no driver,
// or no port; video is then inert and no question comes again.
TEST_F(VideoTest, SetupDialogWithNothingToChooseSwitchesVideoToInert) {
  struct Case {
    bool drivers;
    const char* text;
  };
  const Case cases[] = {
      {false, "No video drivers could be found. Video disabled."},
      {true, "No communication ports exist or all are busy. No video is possible at this time."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.drivers) install(Q5_VDR_TESTDISC, "testdisc.vdr");
    test::clear_message_boxes();
    int turns = 0;
    EXPECT_EQ(run_setup_dialog([&](HWND, int) { ++turns; }), 0);
    EXPECT_EQ(turns, 0) << "closed before the author could act";
    EXPECT_EQ(box_texts(), std::vector<std::string>{c.text});
    EXPECT_EQ(video_state().player, vdo_inert_driver);
    EXPECT_EQ(video_state().overlay, vdo_inert_driver);
  }
}

// The controller is entered in the window list as kind 222 while it is
// open, and counts as a play under way.
TEST_F(VideoTest, ControllerIsAWindowOfItsKindWhileOpen) {
  video_state().player = vdo_inert_driver;
  video_state().overlay = vdo_inert_driver;
  EXPECT_EQ(video_player_busy(), 0);
  vdo_show_controller(0);
  const HWND w = vdo_controller();
  ASSERT_TRUE(w);
  EXPECT_EQ(wl_window_kind(w), VDO_CONTROLLER_KIND);
  EXPECT_EQ(wl_first_window_of_kind(VDO_CONTROLLER_KIND), w);
  EXPECT_EQ(video_player_busy(), 1);
  EXPECT_EQ(video_done(), 0);
  vdo_close_controller();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(wl_first_window_of_kind(VDO_CONTROLLER_KIND));
  EXPECT_EQ(video_done(), 1);
}

// ---- With a fake player on a pseudo-terminal ----

struct VideoSerialTest : VideoTest {
  std::string log_path;
  void SetUp() override {
    log_path = env("Q5_VIDEO_PLAYER_LOG");
    if (log_path.empty()) GTEST_SKIP() << "run by video_e2e.sh with a fake player";
    VideoTest::SetUp();
    install(Q5_VDR_TESTDISC, "testdisc.vdr");
    settings("com2", "test disc", "testdisc.vdr", kOverlayName, "testdisc.vdr");
  }
  // The commands the player received since the last call.
  std::vector<std::string> commands() {
    std::ifstream in(log_path);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
  }
  size_t seen = 0;
};

TEST_F(VideoSerialTest, OpensThePlayerOnItsPortAndTalksToIt) {
  commands();
  ASSERT_EQ(video_open(), 0);
  EXPECT_FALSE(video_is_off());
  EXPECT_TRUE(video_state().player_library);
  EXPECT_EQ(vdo_block_device(&video_state().player_block), 1);
  EXPECT_EQ(video_state().no_chroma_key, 0);
  EXPECT_EQ(video_check_ready(1), 0);
  EXPECT_TRUE(test::message_boxes().empty());
  char reply[300];
  EXPECT_EQ(video_send_command("?F", 10, reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "REPLY ?F");
  int32_t frame = 0;
  EXPECT_EQ(video_send(VDM_SEEK, 120), 0);
  EXPECT_EQ(video_send(VDM_FRAME, reinterpret_cast<intptr_t>(&frame)), 0);
  EXPECT_EQ(frame, 120);
  EXPECT_EQ(commands(), (std::vector<std::string>{"HELLO", "STATUS", "SEND ?F", "SEEK 120", "FRAME?"}));
  // The port is held: another open fails with 183, and the probe lists it
  // only as the configured port.
  EXPECT_EQ(CreateFileA("\\\\.\\com2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, HANDLE{}),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  int ports[4] = {};
  ASSERT_EQ(video_probe_ports("Com2", ports), 1);
  EXPECT_EQ(ports[0], 2);
  EXPECT_EQ(video_probe_ports("Com3", ports), 0);
  video_close();
  EXPECT_EQ(commands(), (std::vector<std::string>{"STATUS", "STOP", "VIDEO 0", "BYE"}));
  EXPECT_FALSE(video_is_ready());
  // Free again: the probe opens it and lists it.
  ASSERT_EQ(video_probe_ports("Com1", ports), 1);
  EXPECT_EQ(ports[0], 2);
}

HANDLE open_com2() {
  return CreateFileA("COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, HANDLE{});
}

// Opening a port leaves the device's line settings as they are: what
// SetCommState and SetCommTimeouts set is what the next open reads. The
// state kept for a port goes with its handle.
TEST_F(VideoSerialTest, OpeningAPortKeepsTheDevicesSettings) {
  const size_t records = test::comm_port_records();
  HANDLE h = open_com2();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(test::comm_port_records(), records + 1);
  DCB before{};
  COMMTIMEOUTS before_timeouts{};
  ASSERT_TRUE(GetCommState(h, &before));
  ASSERT_TRUE(GetCommTimeouts(h, &before_timeouts));
  DCB d = before;
  // (A pseudo-terminal keeps speeds and stop bits; it has no parity.)
  d.BaudRate = before.BaudRate == 19200 ? 4800 : 19200;
  d.StopBits = TWOSTOPBITS;
  ASSERT_TRUE(SetCommState(h, &d));
  COMMTIMEOUTS t{0, 0, 500, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(test::comm_port_records(), records);

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    h = open_com2();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DCB now{};
    COMMTIMEOUTS now_timeouts{};
    ASSERT_TRUE(GetCommState(h, &now));
    ASSERT_TRUE(GetCommTimeouts(h, &now_timeouts));
    EXPECT_EQ(now.BaudRate, d.BaudRate);
    EXPECT_EQ(now.StopBits, TWOSTOPBITS);
    EXPECT_EQ(now_timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(now_timeouts.ReadTotalTimeoutConstant, 500u);
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(test::comm_port_records(), records);
  }
  // The line as the driver tests expect it.
  h = open_com2();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetCommState(h, &before));
  EXPECT_TRUE(SetCommTimeouts(h, &before_timeouts));
  CloseHandle(h);
}

// The read timeouts drivers commonly set: "what has arrived, waiting up to
// C for the first byte" returns with the reply at once and without one
// after about C; an interval alone waits for the first byte however long
// it takes, then reads on while the bytes keep coming.
TEST_F(VideoSerialTest, ReadTimeoutsMeanWhatDriversExpect) {
  commands();
  HANDLE h = open_com2();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DCB d{};
  ASSERT_TRUE(GetCommState(h, &d));
  d.BaudRate = 9600;
  d.ByteSize = 8;
  d.Parity = NOPARITY;
  d.StopBits = ONESTOPBIT;
  ASSERT_TRUE(SetCommState(h, &d));
  ASSERT_TRUE(PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR));
  using Clock = std::chrono::steady_clock;
  const auto ms_since = [](Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  };
  const auto send = [&](const std::string& line) {
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &put, nullptr));
    ASSERT_EQ(put, line.size());
  };
  char buf[256];
  DWORD got = 0;

  COMMTIMEOUTS first{MAXDWORD, MAXDWORD, 300, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &first));
  auto t0 = Clock::now();
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_GE(ms_since(t0), 200);
  EXPECT_LT(ms_since(t0), 3000);
  send("SEND abc\n");
  std::string reply;
  t0 = Clock::now();
  while (reply.find('\n') == std::string::npos && ms_since(t0) < 3000) {
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
    reply.append(buf, got);
  }
  EXPECT_EQ(reply, "REPLY abc\n");
  EXPECT_LT(ms_since(t0), 3000);

  COMMTIMEOUTS interval{50, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &interval));
  send("SLEEP 400\n");
  t0 = Clock::now();
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "OK\n");
  EXPECT_GE(ms_since(t0), 300);
  CloseHandle(h);
  EXPECT_EQ(commands(), (std::vector<std::string>{"SEND abc", "SLEEP 400"}));
}

TEST_F(VideoSerialTest, SetupTakesAChoiceThatAnswersAndRefusesOneThatDoesNot) {
  std::vector<VideoDriverEntry> list;
  ASSERT_EQ(video_scan_drivers(&list), 0);
  ASSERT_EQ(list.size(), 4u);
  commands();
  // A port where no player answers: message 19 names the player.
  EXPECT_EQ(video_setup_take(list, 2, 3, "Com3"), 0);
  EXPECT_TRUE(video_is_off());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Unable to communicate with Test Disc."});
  EXPECT_TRUE(commands().empty());
  ASSERT_EQ(video_setup_take(list, 2, 3, "Com2"), 1);
  EXPECT_FALSE(video_is_off());
  EXPECT_EQ(commands(), (std::vector<std::string>{"HELLO", "STATUS"}));
  char text[64];
  ini_read_string(text, sizeof text, "Video", "Port", "");
  EXPECT_STREQ(text, "Com2");
  ini_read_string(text, sizeof text, "Video", "Player", "");
  EXPECT_STREQ(text, "Test Disc");
  ini_read_string(text, sizeof text, "Video", "OverlayDriver32", "");
  EXPECT_STREQ(text, "testdisc.vdr");
  // The serial state the driver set up is kept per port.
  EXPECT_EQ(video_send(VDM_STATUS, 0), 0);
}

// The setup dialog lists the devices and the free port; the configured
// entries are selected only on an exact match. OK without a port selected
// is refused; OK with a choice opens the player and writes the settings.
TEST_F(VideoSerialTest, SetupDialogListsDevicesAndTakesTheChoice) {
  commands();
  std::vector<std::string> players, overlays, ports;
  int selected[3] = {-2, -2, -2};
  bool hidden_edit = false;
  const int result = run_setup_dialog([&](HWND d, int turn) {
    if (turn == 0) {
      players = combo_texts(d, VDO_SETUP_PLAYERS);
      overlays = combo_texts(d, VDO_SETUP_OVERLAYS);
      ports = combo_texts(d, VDO_SETUP_PORTS);
      selected[0] = combo_selection(d, VDO_SETUP_PLAYERS);
      selected[1] = combo_selection(d, VDO_SETUP_OVERLAYS);
      selected[2] = combo_selection(d, VDO_SETUP_PORTS);
      hidden_edit = !IsWindowVisible(GetDlgItem(d, VDO_SETUP_HIDDEN_EDIT));
      SendDlgItemMessageA(d, VDO_SETUP_PORTS, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      click_item(d, IDOK);
    } else if (turn == 2) {
      SendDlgItemMessageA(d, VDO_SETUP_PLAYERS, CB_SETCURSEL, 1, 0);
      SendDlgItemMessageA(d, VDO_SETUP_OVERLAYS, CB_SETCURSEL, 1, 0);
      SendDlgItemMessageA(d, VDO_SETUP_PORTS, CB_SETCURSEL, 0, 0);
      click_item(d, IDOK);
    }
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(players, (std::vector<std::string>{"None", "Test Disc"}));
  EXPECT_EQ(overlays, (std::vector<std::string>{"None", kOverlayName}));
  EXPECT_EQ(ports, std::vector<std::string>{"Com2"});
  // Configured as "com2", "test disc" and the overlay's exact name.
  EXPECT_EQ(selected[0], 0);
  EXPECT_EQ(selected[1], 1);
  EXPECT_EQ(selected[2], 0);
  EXPECT_TRUE(hidden_edit);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"You must select a com port and video device."});
  EXPECT_EQ(commands(), (std::vector<std::string>{"HELLO", "STATUS"}));
  EXPECT_FALSE(video_is_off());
  char text[64];
  ini_read_string(text, sizeof text, "Video", "Player", "");
  EXPECT_STREQ(text, "Test Disc");
  ini_read_string(text, sizeof text, "Video", "Port", "");
  EXPECT_STREQ(text, "Com2");
}

// With the choice configured exactly, a double click in the player list is
// OK; Cancel leaves everything as it was. The Preferences command runs the
// dialog and makes video ready again after OK.
TEST_F(VideoSerialTest, SetupDialogDoubleClickIsOkAndCancelKeepsTheSettings) {
  settings("Com2", "Test Disc", "testdisc.vdr", kOverlayName, "testdisc.vdr");
  video_setup_install();
  // Help asks for the dialog's topic (no help pages here: the author is
  // told), and the dialog stays.
  EXPECT_EQ(run_setup_dialog([](HWND d, int turn) {
              if (turn == 0) click_item(d, 3);
              if (turn == 2) click_item(d, IDCANCEL);
            }),
            2);
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_EQ(test::message_boxes()[0].text.rfind("The help file", 0), 0u) << test::message_boxes()[0].text;
  test::clear_message_boxes();
  int selected = -2;
  const int result = run_setup_dialog([&](HWND d, int turn) {
    if (turn != 0) return;
    selected = combo_selection(d, VDO_SETUP_PLAYERS);
    const HWND combo = GetDlgItem(d, VDO_SETUP_PLAYERS);
    const HWND list = FindWindowExA(combo, HWND{}, "ComboLBox", nullptr);
    ASSERT_TRUE(list);
    const int height = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    test::mouse_click_client(list, 10, height + height / 2);
    test::mouse_click_client(list, 10, height + height / 2);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(test::message_boxes().empty());
  EXPECT_FALSE(video_is_off());
  // The Preferences command: the devices are closed for the dialog and
  // opened again after OK.
  commands();
  test::set_idle_hook([](WPARAM*) {
    const HWND d = GetActiveWindow();
    if (d && wl_window_kind(d) == VDO_SETUP_DIALOG) click_item(d, IDOK);
    return true;
  });
  EXPECT_EQ(video_setup(), 1);
  test::set_idle_hook(nullptr);
  EXPECT_TRUE(video_is_ready());
  EXPECT_EQ(video_check_ready(1), 0);
  const std::vector<std::string> log = commands();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "BYE");
  EXPECT_EQ(std::count(log.begin(), log.end(), "HELLO"), 1) << "opened by the dialog, ready after it";
}

}  // namespace
