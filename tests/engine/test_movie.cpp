// Digital movie icons under the hand-driven clock: a driver movie (the
// test driver, ten frames at ten a second, each in its own grey) played
// twice while the flowline waits, read from the window's pixels; the
// timing rules of ranges, rates and modes; and the idle tick's passes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/fm_test_util.h"
#include "display/screen_w.h"
#include "display_test_util.h"
#include "engine/exdisp.h"
#include "engine/exmove.h"
#include "engine/exmovie.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "engine/xv.h"
#include "engine_test_util.h"
#include "expr/evparse.h"
#include "frame/fspglue.h"
#include "frame/task.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "host/xmomovie.h"
#include "importers/flic/flicdec.h"
#include "importers/flicgen.h"
#include "media/mvicon.h"
#include "media/xmodrv.h"
#include "media/xmoicon.h"
#include "media/xmoopen.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "tests/test_folder.h"
#include "win/dialogs.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"
#include "win/wave.h"

namespace fs = std::filesystem;

namespace {

using engine_test::EngineTest;

uint32_t grey(int frame) {
  const uint32_t g = static_cast<uint32_t>(20 + 20 * frame);
  return g << 16 | g << 8 | g;
}

std::string windows_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct MovieTest : EngineTest {
  win::HWND window = nullptr;
  fs::path folder;
  IconId movie = 0, after = 0;

  static void SetUpTestSuite() {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = ex_window_proc;
    wc.lpszClassName = "Q5MovieStage";
    win::RegisterClassA(&wc);
    const win::HWND first = win::CreateWindowExA(0, "Q5MovieStage", "", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                                 nullptr, nullptr, nullptr);
    win::ShowWindow(first, win::SW_SHOW);
    win::DestroyWindow(first);
    // The first library the process loads sets up tables the platform then
    // keeps: loaded once before any test counts memory blocks.
    XmoInstance m;
    // A folder of this process's own: another test process may have the
    // driver loaded from its copy while this one is written.
    const fs::path once = fs::temp_directory_path() / ("q5movie-once" + test_folder_suffix());
    fs::create_directories(once);
    fs::copy_file(Q5_XMO_TEST_DRIVER, once / "tstmovie.xmo", fs::copy_options::overwrite_existing);
    win::test::set_program_path((once / "q5w32").c_str());
    if (xmo_find_drivers() && xmo_kind_for_file(&m, "a.tmv")) xmo_release(&m);
    xmo_free_table();
    win::test::set_program_path(nullptr);
    fs::remove_all(once);
  }
  void SetUp() override {
    EngineTest::SetUp();
    folder = fs::temp_directory_path() /
             ("q5movie-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + test_folder_suffix());
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "tstmovie.xmo");
    std::ofstream(folder / "walk.tmv") << "frames";
    win::test::set_program_path((folder / "q5w32").c_str());
    xmo_free_table();

    scr_detach_window();
    window = win::CreateWindowExA(0, "Q5MovieStage", "", win::WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
    win::ShowWindow(window, win::SW_SHOW);
    scr_attach_window(window);
    scr_read_client_rect(window);
    win::test::set_tick(50000);
    declare("seen");

    movie = add(root(), ND_MOVIE, "walk");
    const uint8_t record[16] = {0x00, 0x20, 10, 0, 0, 0, 10, 0, 40, 0, 30, 0, 0, 0, 0, 0};
    nd_put_block(movie, MOV_TAG_DRIVER, record, sizeof record);
    std::string location = "\"";
    for (char c : windows_path(folder / "walk.tmv"))
      location += c == '\\' ? std::string("\\\\") : std::string(1, c);
    location += "\"";
    EXPECT_EQ(ex_store_icon_expr(movie, MOV_TAG_LOCATION, location.c_str(), 0), 0) << location;
    after = add(root(), ND_CALC, "after", "seen := 1");
  }
  void TearDown() override {
    ex_erase_all();
    idle();  // the erased area's update
    scr_detach_window();
    if (window) win::DestroyWindow(window);
    scr_attach_window(stage);
    xmo_free_table();
    EngineTest::TearDown();
    win::test::set_program_path(nullptr);
    fs::remove_all(folder);
  }
  void idle(int n = 5) {
    for (int i = 0; i < n; ++i) {
      win::test::pump_messages();
      ex_idle_pass(TASK_ALL_KINDS);
    }
    win::test::pump_messages();
  }
  uint32_t pixel(int x, int y) { return engine_test::stage_pixels(window).at(x, y); }
  // The pixel at the middle of the movie, wherever it is now.
  uint32_t middle_pixel() {
    DisplayObject* o = ex_find_object(movie, 0);
    if (!o) return 0;
    const win::RECT r = obj_rect_get(o->bounds);
    ex_unlock_objects();
    return pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

// Played twice at ten frames a second while the flowline waits: the frame
// on screen follows the clock, and the calculation after it runs once both
// passes are over.
TEST_F(MovieTest, PlaysTwiceWhileTheFlowlineWaits) {
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_TIMES, "2", 0), 0);
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
  // The message loop's idle passes, one every 50 ms: the frame shown at
  // chosen times, and where the flowline is.
  const std::map<uint32_t, int> frames = {{50, 0}, {450, 4}, {950, 9}, {1050, 0}, {1550, 5}, {1950, 9}};
  for (uint32_t now = 50; now <= 4000; now += 50) {
    SCOPED_TRACE(now);
    win::test::advance_tick(50);
    idle(1);
    if (auto f = frames.find(now); f != frames.end()) {
      EXPECT_EQ(pixel(20, 15), grey(f->second));
      EXPECT_EQ(ex_current_icon(), movie) << "the flowline still waits";
    }
    if (now == 2100) {
      EXPECT_EQ(value("seen"), "1") << "the calculation after the movie ran";
    }
  }
  EXPECT_EQ(pixel(20, 15), grey(9)) << "a done movie stays with its last frame";
  EXPECT_EQ(ex_movie_playing(movie), 0);
}

// The movie variables as a calculation reads them: any movie playing, the
// icon's frame from 1, its frame count and rate, and whether it plays.
TEST_F(MovieTest, MediaVariablesFollowTheIconsMovie) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  auto read = [&](const std::string& text) {
    const std::string r = result(text);
    return std::atoi(r.substr(r.find(':') + 1).c_str());
  };
  EXPECT_EQ(read("MoviePlaying"), 0);
  start();
  idle();
  win::test::advance_tick(50);
  idle(1);
  EXPECT_EQ(read("MoviePlaying"), 1);
  EXPECT_EQ(read("MediaPlaying@\"walk\""), 1);
  EXPECT_EQ(read("MediaLength@\"walk\""), 10);
  EXPECT_EQ(read("MediaRate@\"walk\""), 10);
  for (int i = 0; i < 4; ++i) {
    win::test::advance_tick(100);
    idle(1);
  }
  EXPECT_EQ(read("MediaPosition@\"walk\""), 5);
  // Paused by the movie functions, it is shown but does not play.
  ASSERT_EQ(ex_movie_pause_icon(movie, 1), 1);
  EXPECT_EQ(read("MediaPlaying@\"walk\""), 0);
  EXPECT_EQ(read("MoviePlaying"), 0);
  ASSERT_EQ(ex_movie_pause_icon(movie, 0), 1);
  EXPECT_EQ(read("MediaPlaying@\"walk\""), 1);
  EXPECT_EQ(read("MoviePlaying"), 1);
  for (int i = 0; i < 10; ++i) {
    win::test::advance_tick(100);
    idle(1);
  }
  EXPECT_EQ(read("MoviePlaying"), 0);
  EXPECT_EQ(read("MediaPlaying@\"walk\""), 0);
  EXPECT_EQ(read("MediaPosition@\"walk\""), 10) << "the last frame stays";
}

// A movie is stamped like any display: erasing what was shown since a
// stamp (a page or a response left) takes it, unless its icon says it is
// not to be erased; shown again, it takes a later stamp.
TEST_F(MovieTest, ErasingWhatWasShownTakesTheMovie) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  auto stamp = [&] {
    DisplayObject* o = ex_find_object(movie, 0);
    const int s = o ? ex_object_tail(o)->stamp : -1;
    if (o) ex_unlock_objects();
    return s;
  };
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    nd_set_attr(movie, 9, keep);
    start();
    idle();
    ASSERT_TRUE(ex_object_exists(movie, 0));
    const int first = stamp();
    EXPECT_GT(first, 0);
    ex_show_movie(movie);
    EXPECT_GT(stamp(), first) << "shown again";
    ex_erase_stamp_range(first, 0);
    EXPECT_EQ(ex_object_exists(movie, 0), keep);
    ex_stop();
    ex_erase_all();
  }
}

// A pause of the engine holds a driver movie at its frame: resumed, it goes
// on from there and ends when its two passes are played, not sooner.
TEST_F(MovieTest, ADriverMoviePausedWithTheEngineGoesOnFromItsFrame) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_TIMES, "2", 0), 0);
  start();
  idle();
  for (int i = 0; i < 9; ++i) {
    win::test::advance_tick(50);
    idle(1);
  }
  ASSERT_EQ(pixel(20, 15), grey(4));
  ex_set_running(0);
  for (int i = 0; i < 30; ++i) {
    win::test::advance_tick(100);
    idle(1);
  }
  EXPECT_EQ(pixel(20, 15), grey(4)) << "held while paused";
  ex_set_running(1);
  idle(1);
  EXPECT_EQ(ex_movie_playing(movie), 1);
  uint32_t played = 0;
  for (; played < 3000 && ex_movie_playing(movie); played += 50) {
    win::test::advance_tick(50);
    idle(1);
    if (played == 100) {
      EXPECT_EQ(pixel(20, 15), grey(5)) << "on from its frame";
    }
  }
  EXPECT_GE(played, 1450u) << "the rest of the first pass and the whole second";
  EXPECT_LE(played, 1700u);
}

// A movie whose icon positions it on screen is centred on that point, not
// left at the window's corner.
TEST_F(MovieTest, IsCentredOnTheIconsPosition) {
  nd_set_attr(movie, 5, 0);  // positioning: on screen
  ASSERT_EQ(ex_store_icon_expr(movie, 1025, "200", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, 1026, "100", 0), 0);
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  start();
  idle();
  win::test::advance_tick(50);
  idle(1);
  EXPECT_EQ(pixel(181, 86), grey(0));
  EXPECT_EQ(pixel(219, 114), grey(0));
  EXPECT_NE(pixel(179, 100), grey(0)) << "the movie is 40 pixels wide around x 200";
  EXPECT_NE(pixel(20, 15), grey(0)) << "nothing at the corner";
}

// Watched changes of a perpetual movie: a new layer restacks it (clamped to
// 16 bits), a new location opens the movie again from the new file.
TEST_F(MovieTest, ANewLayerRestacksItAndANewLocationReopensIt) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 2);
  start();
  idle();
  auto layer = [&] {
    DisplayObject* o = ex_find_object(movie, 0);
    const int32_t l = o ? ex_object_tail(o)->layer : -1;
    if (o) ex_unlock_objects();
    return l;
  };
  ASSERT_TRUE(ex_object_exists(movie, 0));
  ex_movie_changed(movie, MOV_EXPR_LAYER, 7);
  EXPECT_EQ(layer(), 7);
  ex_movie_changed(movie, MOV_EXPR_LAYER, 1e12);
  EXPECT_EQ(layer(), 32767);
  ex_movie_changed(movie, MOV_EXPR_LAYER, -1e12);
  EXPECT_EQ(layer(), -32768);
  EXPECT_EQ(ex_movie_length(movie), 10);

  std::ofstream(folder / "empty.tmv") << "none";
  std::string location = "\"";
  for (char c : windows_path(folder / "empty.tmv"))
    location += c == '\\' ? std::string("\\\\") : std::string(1, c);
  location += "\"";
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_TAG_LOCATION, location.c_str(), 0), 0);
  ex_movie_changed(movie, MOV_TAG_LOCATION, 0);
  ASSERT_TRUE(ex_object_exists(movie, 0)) << "shown again";
  EXPECT_EQ(ex_movie_length(movie), 0) << "from the new file";
}

// The movie icon's own calculation puts the movie it builds into a layer;
// DisplayIcon shows a movie without waiting for it.
TEST_F(MovieTest, CalculationsLayerAndShowMovies) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 2);
  ASSERT_EQ(ex_store_attached_calc(movie, "LayerDisplay(-3)"), 0);
  start();
  idle();
  DisplayObject* o = ex_find_object(movie, 0);
  ASSERT_TRUE(o);
  EXPECT_EQ(int32_t{ex_object_tail(o)->layer}, -3) << "the running icon's layer is taken as given";
  ex_unlock_objects();
  ex_stop();
  ex_erase_all();

  ASSERT_FALSE(ex_object_exists(movie, 0));
  ev_set_calc_context(1);
  EXPECT_EQ(result("DisplayIcon(" + std::to_string(movie) + ")"), "1:0");
  ev_set_calc_context(0);
  EXPECT_TRUE(ex_object_exists(movie, 0)) << "DisplayIcon starts showing a movie";
  EXPECT_NE(ex_kernel_state(), EXK_WAIT) << "without a wait";
}

// Preload opens a driver movie ahead of its icon and Unload closes it
// again; Unload(-1) closes every preloaded movie; a movie no driver opens
// fails the walk.
TEST_F(MovieTest, PreloadOpensDriverMoviesAheadAndUnloadClosesThem) {
  ev_set_calc_context(1);
  const std::string id = std::to_string(movie);
  EXPECT_EQ(result("Preload(" + id + ")"), "1:1");
  EXPECT_EQ(xmo_preload_count(), 1);
  EXPECT_EQ(result("Preload(" + id + ")"), "1:1");
  EXPECT_EQ(xmo_preload_count(), 1) << "once per icon";
  EXPECT_EQ(result("Unload(" + id + ")"), "1:0");
  EXPECT_EQ(xmo_preload_count(), 0);
  EXPECT_EQ(result("Preload(" + id + ")"), "1:1");
  EXPECT_EQ(result("Unload(-1)"), "1:0");
  EXPECT_EQ(xmo_preload_count(), 0);

  std::ofstream(folder / "walk.avi") << "not a movie of the test driver";
  std::string location = "\"";
  for (char c : windows_path(folder / "walk.avi"))
    location += c == '\\' ? std::string("\\\\") : std::string(1, c);
  location += "\"";
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_TAG_LOCATION, location.c_str(), 0), 0);
  EXPECT_EQ(result("Preload(" + id + ")"), "1:0") << "no driver opens it: the walk fails";
  EXPECT_EQ(xmo_preload_count(), 0);
  ev_set_calc_context(0);
}

// A movie on screen is open with its object: Preload opens no second one
// beside it, so that every movie the driver opened is closed once the
// object goes, whatever Unload did in between.
TEST_F(MovieTest, PreloadOfAMovieOnScreenOpensNoSecondOne) {
  using Count = int32_t (*)(int);
  ev_set_calc_context(1);
  const std::string id = std::to_string(movie);
  EXPECT_EQ(result("DisplayIcon(" + id + ")"), "1:0");
  ASSERT_TRUE(ex_object_exists(movie, 0));
  // Held here too, so that its counts outlive the last movie it opened.
  const win::HMODULE driver = win::LoadLibraryA(windows_path(folder / "tstmovie.xmo").c_str());
  const auto count = reinterpret_cast<Count>(win::GetProcAddress(driver, "tstmovie_count"));
  ASSERT_TRUE(count);
  EXPECT_EQ(result("Preload(" + id + ")"), "1:1") << "it is open already";
  EXPECT_EQ(xmo_preload_count(), 0);
  EXPECT_EQ(result("Unload(" + id + ")"), "1:0");
  EXPECT_EQ(result("Unload(-1)"), "1:0");
  ev_set_calc_context(0);
  ex_erase_object(movie, 0);
  EXPECT_FALSE(ex_object_exists(movie, 0));
  EXPECT_EQ(count(4), count(6)) << "every movie opened is closed";
  win::FreeLibrary(driver);
}

// GetMovieInstance asks the driver for the number of the icon's movie: the
// one on screen, else the icon's movie opened once for the script
// functions; an icon without a driver movie has none.
TEST_F(MovieTest, GetMovieInstanceAsksTheIconsDriverMovie) {
  // Held here, so that the driver's count of movies goes on between them.
  const win::HMODULE driver = win::LoadLibraryA(windows_path(folder / "tstmovie.xmo").c_str());
  ASSERT_TRUE(driver);
  ev_set_calc_context(1);
  const std::string id = std::to_string(movie);
  EXPECT_EQ(result("DisplayIcon(" + id + ")"), "1:0");
  ASSERT_TRUE(ex_object_exists(movie, 0));
  const std::string shown = result("GetMovieInstance(" + id + ")");
  EXPECT_NE(shown, "1:0");
  EXPECT_EQ(xmo_icon_instance_count(), 0) << "the movie on screen is its object's";
  ex_erase_object(movie, 0);
  const std::string opened = result("GetMovieInstance(" + id + ")");
  EXPECT_NE(opened, "1:0");
  EXPECT_NE(opened, shown) << "another movie, opened for the icon";
  EXPECT_EQ(result("GetMovieInstance(" + id + ")"), opened) << "opened once";
  EXPECT_EQ(xmo_icon_instance_count(), 1);
  EXPECT_EQ(result("GetMovieInstance(" + std::to_string(after) + ")"), "1:0");
  ev_set_calc_context(0);
  xmo_close_icon_instances();
  win::FreeLibrary(driver);
}

// The presentation window closing takes a driver movie off its stage
// (stopped first), and the window made again is given to it: the driver
// never draws into a window that is gone.
TEST_F(MovieTest, AClosingWindowTakesTheMovieOffItsStageAndTheNextOneGetsIt) {
  using Query = int32_t (*)(int);
  using Stage = int32_t (*)();
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  const win::HMODULE driver = win::LoadLibraryA(windows_path(folder / "tstmovie.xmo").c_str());
  const auto count = reinterpret_cast<Query>(win::GetProcAddress(driver, "tstmovie_count"));
  const auto stage = reinterpret_cast<Stage>(win::GetProcAddress(driver, "tstmovie_stage"));
  ASSERT_TRUE(count && stage);
  win::test::advance_tick(300);
  idle(1);
  EXPECT_EQ(stage(), static_cast<int32_t>(window.v));
  const int32_t stops = count(19);
  dobj_broadcast(scr_list(), 0, DM_WINDOW_CLOSING, nullptr);
  EXPECT_EQ(stage(), 0) << "off the stage";
  EXPECT_GT(count(19), stops) << "stopped first";
  scr_detach_window();
  win::DestroyWindow(window);
  window = win::CreateWindowExA(0, "Q5MovieStage", "", win::WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                                nullptr, nullptr);
  win::ShowWindow(window, win::SW_SHOW);
  scr_attach_window(window);
  scr_read_client_rect(window);
  dobj_broadcast(scr_list(), 0, DM_WINDOW_SHOWN, nullptr);
  EXPECT_EQ(stage(), static_cast<int32_t>(window.v)) << "the new window";
  win::FreeLibrary(driver);
}

// A restored object holds the saving run's movie, long closed: it is opened
// again from the icon's file, not called through, and plays on.
TEST_F(MovieTest, ARestoredMovieIsOpenedAgainFromItsFile) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  start();
  idle();
  constexpr size_t own = offsetof(MovieObject, kind);
  XmoInstance* const stale = reinterpret_cast<XmoInstance*>(uintptr_t{0x10});
  DisplayObject* o = ex_find_object(movie, 0);
  ASSERT_NE(o, nullptr);
  MovieObject m;
  std::memcpy(static_cast<void*>(&m), o, sizeof m);
  ASSERT_NE(m.driver.movie, nullptr);
  xmo_close_object(&m.driver);
  m.driver.movie = stale;
  std::memcpy(reinterpret_cast<uint8_t*>(o) + own, reinterpret_cast<const uint8_t*>(&m) + own,
              sizeof m - own);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(o, DM_RESTORE_STATE, &a);
  std::memcpy(static_cast<void*>(&m), o, sizeof m);
  ex_unlock_objects();
  EXPECT_NE(m.driver.movie, stale);
  EXPECT_NE(m.driver.movie, nullptr);
  EXPECT_EQ(m.driver.frames, 10);
  win::test::advance_tick(50);
  idle(1);
  const uint32_t before = pixel(20, 15);
  const int32_t at = ex_movie_position(movie);
  for (int i = 0; i < 5; ++i) {
    win::test::advance_tick(100);
    idle(1);
  }
  EXPECT_NE(ex_movie_position(movie), at);
  EXPECT_NE(pixel(20, 15), before) << "it plays on";
  EXPECT_EQ(ex_movie_playing(movie), 1);
}

// A movie file that is not where its icon says is asked for: the file the
// author chooses plays and becomes the icon's location, the piece changed;
// a cancelled dialog shows nothing and no driver error.
TEST_F(MovieTest, AMissingFileIsAskedForAndTheChosenOneKept) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_TAG_LOCATION, "\"R:\\\\gone\\\\walk.tmv\"", 0), 0);
  const std::string chosen = windows_path(folder / "walk.tmv");
  int rounds = 0;
  bool cancel = true;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (rounds++ == 0) {
      if (cancel) {
        win::test::key_press(win::VK_ESCAPE);
      } else {
        win::SetDlgItemTextA(win::GetActiveWindow(), win::edt1, chosen.c_str());
        win::test::key_press(win::VK_RETURN);
      }
    }
    return rounds < 200;
  });
  win::test::clear_message_boxes();
  nd_file_set_changed(1, false);
  start();
  idle();
  EXPECT_GT(rounds, 0) << "the dialog was shown";
  EXPECT_FALSE(ex_object_exists(movie, 0)) << "cancelled: nothing shown";
  EXPECT_TRUE(win::test::message_boxes().empty()) << "and no driver error";
  EXPECT_FALSE(nd_file_is_changed(1));

  ex_stop();
  rounds = 0;
  cancel = false;
  start();
  idle();
  win::test::set_idle_hook(nullptr);
  EXPECT_GT(rounds, 0);
  ASSERT_TRUE(ex_object_exists(movie, 0)) << "the chosen file plays";
  win::test::advance_tick(50);
  idle(1);
  EXPECT_EQ(pixel(20, 15), grey(0));
  char path[260] = "";
  ASSERT_EQ(xmo_icon_file_path(movie, path, sizeof path), 1);
  EXPECT_STREQ(path, chosen.c_str()) << "the icon's location now";
  EXPECT_TRUE(nd_file_is_changed(1));
}

// A relative location names a file from the piece's folder, not from the
// current folder: the movie plays without asking.
TEST_F(MovieTest, ARelativeLocationIsTakenFromThePiecesFolder) {
  fs::create_directories(folder / "clips");
  fs::create_directories(folder / "elsewhere");
  fs::copy_file(folder / "walk.tmv", folder / "clips" / "walk.tmv");
  static std::string piece;
  piece = windows_path(folder / "piece.q5");
  const FspPieceHooks saved = fsp_piece_hooks();
  fsp_piece_hooks().is_open = [] { return 1; };
  fsp_piece_hooks().display_path = [](char* out, int size) {
    return std::snprintf(out, static_cast<size_t>(size), "%s", piece.c_str()) > 0 ? 1 : 0;
  };
  char current[260] = "";
  win::GetCurrentDirectoryA(sizeof current, current);
  win::SetCurrentDirectoryA(windows_path(folder / "elsewhere").c_str());
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_TAG_LOCATION, "\"clips\\\\walk.tmv\"", 0), 0);
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  int rounds = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (rounds++ == 0) win::test::key_press(win::VK_ESCAPE);
    return rounds < 200;
  });
  char path[260] = "";
  const int given = xmo_icon_file_path(movie, path, sizeof path);
  start();
  idle();
  win::test::set_idle_hook(nullptr);
  const bool shown = ex_object_exists(movie, 0);
  win::SetCurrentDirectoryA(current);
  fsp_piece_hooks() = saved;
  ASSERT_EQ(given, 1);
  EXPECT_STREQ(path, windows_path(folder / "clips" / "walk.tmv").c_str());
  EXPECT_EQ(rounds, 0) << "found without asking";
  EXPECT_TRUE(shown);
}

// Mode 4: while the movie's object moves, its passes share the motion's
// time (two passes over 2 s: ten frames a second, not the icon's 40); the
// movie is done with them and plays again with the next motion.
TEST_F(MovieTest, PassesPerCycleShareTheMotionsTime) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 4);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_PER_CYCLE, "2", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "40", 0), 0);
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  EXPECT_EQ(ex_movie_playing(movie), 0) << "no motion: nothing plays";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ex_move_object(movie, 0, 100 + 100 * round, 100, 2000), 1);
    EXPECT_EQ(ex_movie_playing(movie), 1);
    const std::map<uint32_t, int> frames = {{450, 4}, {950, 9}, {1450, 4}, {1950, 9}};
    for (uint32_t now = 50; now <= 2500; now += 50) {
      SCOPED_TRACE(now);
      win::test::advance_tick(50);
      idle(1);
      if (auto f = frames.find(now); f != frames.end()) {
        EXPECT_EQ(middle_pixel(), grey(f->second));
      }
    }
    EXPECT_EQ(ex_movie_playing(movie), 0) << "done with the motion";
    EXPECT_EQ(middle_pixel(), grey(9));
  }
}

// A restored movie whose file has moved since is asked for, as when it was
// first shown, and opened from the file chosen.
TEST_F(MovieTest, ARestoredMovieWhoseFileMovedIsAskedFor) {
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  start();
  idle();
  DisplayObject* o = ex_find_object(movie, 0);
  ASSERT_NE(o, nullptr);
  constexpr size_t own = offsetof(MovieObject, kind);
  MovieObject m;
  std::memcpy(static_cast<void*>(&m), o, sizeof m);
  xmo_close_object(&m.driver);  // the saving run's movie is long closed
  std::memcpy(reinterpret_cast<uint8_t*>(o) + own, reinterpret_cast<const uint8_t*>(&m) + own,
              sizeof m - own);
  ex_unlock_objects();
  fs::rename(folder / "walk.tmv", folder / "moved.tmv");
  const std::string chosen = windows_path(folder / "moved.tmv");
  int rounds = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (rounds++ == 0) {
      win::SetDlgItemTextA(win::GetActiveWindow(), win::edt1, chosen.c_str());
      win::test::key_press(win::VK_RETURN);
    }
    return rounds < 200;
  });
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  o = ex_find_object(movie, 0);
  ASSERT_NE(o, nullptr);
  dobj_send(o, DM_RESTORE_STATE, &a);
  std::memcpy(static_cast<void*>(&m), o, sizeof m);
  ex_unlock_objects();
  win::test::set_idle_hook(nullptr);
  EXPECT_GT(rounds, 0) << "asked for";
  EXPECT_NE(m.driver.movie, nullptr) << "opened from the file chosen";
  char path[260] = "";
  ASSERT_EQ(xmo_icon_file_path(movie, path, sizeof path), 1);
  EXPECT_STREQ(path, chosen.c_str());
}

// Frames kept in the piece: ten frames, each in its own grey, imported into
// the icon in place of the driver movie.
void store_grey_frames(IconId icon) {
  fm_test::TestMovie frames;
  frames.width = 40;
  frames.height = 30;
  for (int n = 0; n < 10; ++n) {
    fm_test::Frame f;
    f.colors = fm_test::ramp();
    f.bits.assign(fm_test::stride(40) * 30, static_cast<uint8_t>(20 + 20 * n));
    frames.frames.push_back(f);
  }
  fm_test::current_movie() = &frames;
  FmImportResult res{};
  ASSERT_EQ(fm_import(&fm_test::kImporter, "frames", 0, 1, 0, 0, nullptr, &res), 0);
  fm_test::current_movie() = nullptr;
  ASSERT_EQ(nd_chunks_replace(icon, res.chunks, 0), 0);
  ASSERT_EQ(nd_put_block(icon, FM_TAG_MOVIE, mem_lock(res.movie), FM_MOVIE_RECORD_SIZE), 0);
  mem_unlock(res.movie);
  mem_free(res.movie);
  nd_set_attr(icon, FM_ATTR_MODE, FM_MODE_OPAQUE);
  nd_delete_block(icon, MOV_TAG_DRIVER);
}

// A movie of frames kept in the piece plays as a driver movie does: twice
// at ten frames a second while the flowline waits, the frame on screen
// following the clock; backwards when its start lies after its end.
TEST_F(MovieTest, FramesInThePiecePlayByTheClock) {
  store_grey_frames(movie);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_TIMES, "2", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  EXPECT_EQ(ex_movie_length(movie), 10);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
  const std::map<uint32_t, int> frames = {{50, 0}, {450, 4}, {950, 9}, {1050, 0}, {1550, 5}, {1950, 9}};
  for (uint32_t now = 50; now <= 2500; now += 50) {
    SCOPED_TRACE(now);
    win::test::advance_tick(50);
    idle(1);
    if (auto f = frames.find(now); f != frames.end()) {
      EXPECT_EQ(pixel(20, 15), grey(f->second));
      EXPECT_EQ(ex_current_icon(), movie) << "the flowline still waits";
    }
  }
  EXPECT_EQ(value("seen"), "1") << "the calculation after the movie ran";
  EXPECT_EQ(pixel(20, 15), grey(9)) << "a done movie stays with its last frame";
  EXPECT_EQ(ex_movie_playing(movie), 0);
}

// A movie of frames whose presentation window is gone is over at its next
// step: the flowline waiting on it goes on.
TEST_F(MovieTest, FramesWithoutAWindowAreOverAtTheNextStep) {
  store_grey_frames(movie);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_TIMES, "5", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  win::test::advance_tick(100);
  idle(1);
  EXPECT_EQ(ex_movie_playing(movie), 1);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
  scr_detach_window();
  win::test::advance_tick(100);
  idle(3);
  EXPECT_EQ(ex_movie_playing(movie), 0);
  EXPECT_NE(ex_kernel_state(), EXK_WAIT) << "the flowline goes on";
  scr_attach_window(window);
  idle(3);
  EXPECT_EQ(value("seen"), "1") << "the calculation after the movie ran";
}

TEST_F(MovieTest, FramesInThePiecePlayBackwardsFromAStartAfterTheEnd) {
  store_grey_frames(movie);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_START, "8", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_END, "3", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  start();
  idle();
  const std::map<uint32_t, int> frames = {{50, 7}, {250, 5}, {550, 2}};
  for (uint32_t now = 50; now <= 800; now += 50) {
    SCOPED_TRACE(now);
    win::test::advance_tick(50);
    idle(1);
    if (auto f = frames.find(now); f != frames.end()) {
      EXPECT_EQ(pixel(20, 15), grey(f->second));
    }
  }
  EXPECT_EQ(value("seen"), "1");
  EXPECT_EQ(pixel(20, 15), grey(2));
}

// A restored movie of frames kept in the piece goes on from the frame and
// pass it had reached, although the clock it kept is the saving run's: the
// second of its two passes is its last.
TEST_F(MovieTest, ARestoredMovieOfFramesGoesOnFromItsFrame) {
  store_grey_frames(movie);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_TIMES, "2", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  start();
  idle();
  for (int i = 0; i < 14; ++i) {
    win::test::advance_tick(100);
    idle(1);
  }
  const uint32_t before = pixel(20, 15);
  ASSERT_EQ(ex_movie_position(movie), 5) << "frame 4 of the second pass";
  // The saving run's clock: far from this run's.
  DisplayObject* o = ex_find_object(movie, 0);
  ASSERT_NE(o, nullptr);
  MovieObject m;
  std::memcpy(static_cast<void*>(&m), o, sizeof m);
  m.clock_start += 123456789;
  constexpr size_t own = offsetof(MovieObject, kind);
  std::memcpy(reinterpret_cast<uint8_t*>(o) + own, reinterpret_cast<const uint8_t*>(&m) + own,
              sizeof m - own);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(o, DM_RESTORE_STATE, &a);
  ex_unlock_objects();
  idle(1);
  EXPECT_EQ(ex_movie_position(movie), 5);
  EXPECT_EQ(pixel(20, 15), before);
  win::test::advance_tick(100);
  idle(1);
  EXPECT_EQ(pixel(20, 15), grey(5)) << "it goes on";
  for (int i = 0; i < 8; ++i) {
    win::test::advance_tick(100);
    idle(1);
  }
  EXPECT_EQ(ex_movie_playing(movie), 0) << "done after the pass it was in";
  EXPECT_EQ(pixel(20, 15), grey(9));
}

// Mode 3, frames kept in the piece: the movie shows its start frame until
// its object moves, plays on at its rate while it moves and is done, its
// frame kept, when the motion ends.
TEST_F(MovieTest, OnlyDuringMotionPlaysWhileItsObjectMoves) {
  store_grey_frames(movie);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 3);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  EXPECT_NE(ex_kernel_state(), EXK_WAIT) << "done at once: the flowline goes on";
  win::test::advance_tick(300);
  idle(1);
  EXPECT_EQ(pixel(20, 15), grey(0)) << "the start frame";
  ASSERT_EQ(ex_move_object(movie, 0, 100, 100, 1500), 1);
  const std::map<uint32_t, int> frames = {{450, 4}, {1250, 2}};
  uint32_t at = 0;
  for (; at <= 2000 && (at < 1500 || ex_movie_playing(movie)); at += 50) {
    SCOPED_TRACE(at);
    if (auto f = frames.find(at); f != frames.end()) {
      EXPECT_EQ(middle_pixel(), grey(f->second));
    }
    win::test::advance_tick(50);
    idle(1);
  }
  EXPECT_LE(at, 1600u) << "done when the motion ended";
  const uint32_t last = middle_pixel();
  win::test::advance_tick(300);
  idle(2);
  EXPECT_EQ(middle_pixel(), last) << "its frame stays";
  // Dragged, it plays again until the drag ends.
  ExConstraintRecord drag{};
  drag.kind = EXC_FREE;
  ASSERT_EQ(ex_set_constraint(movie, 0, &drag), 1);
  EXPECT_EQ(ex_movie_playing(movie), 1);
  win::test::advance_tick(100);
  idle(1);
  ex_end_constrained();
  win::test::advance_tick(100);
  idle(1);
  EXPECT_EQ(ex_movie_playing(movie), 0);
}

// The movie functions: a paused movie keeps its frame however long the
// pause, goes on from it when resumed, and plays again from its start.
TEST_F(MovieTest, PauseKeepsTheFrameResumeGoesOnAndPlayStartsAgain) {
  store_grey_frames(movie);
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  start();
  idle();
  auto at = [&](uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) {
      win::test::advance_tick(50);
      idle(1);
    }
    return pixel(20, 15);
  };
  EXPECT_EQ(at(250), grey(2));
  ASSERT_EQ(ex_movie_pause_icon(movie, 1), 1);
  EXPECT_EQ(at(600), grey(2)) << "paused";
  EXPECT_EQ(ex_movie_playing(movie), 0) << "paused: shown, not playing";
  ASSERT_EQ(ex_movie_pause_icon(movie, 0), 1);
  EXPECT_EQ(at(100), grey(3)) << "on from the frame it was paused at";
  EXPECT_EQ(ex_movie_play_icon(movie), 1);
  EXPECT_EQ(at(50), grey(0)) << "again from the start";
  EXPECT_EQ(at(400), grey(4));
  EXPECT_EQ(ex_movie_pause_icon(after, 1), 0) << "a movie not shown";
}

// A pause in the second of two passes keeps the first one counted: the
// movie ends after two passes in all, when the pause is added on.
TEST_F(MovieTest, APauseInTheSecondPassKeepsTheFirstCounted) {
  store_grey_frames(movie);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_TIMES, "2", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  start();
  idle();
  auto run = [&](uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) {
      win::test::advance_tick(50);
      idle(1);
    }
  };
  run(1300);
  EXPECT_EQ(pixel(20, 15), grey(3));
  ASSERT_EQ(ex_movie_pause_icon(movie, 1), 1);
  run(500);
  ASSERT_EQ(ex_movie_pause_icon(movie, 0), 1);
  run(600);
  EXPECT_EQ(value("seen"), "") << "the second pass is not over yet";
  run(300);
  EXPECT_EQ(value("seen"), "1") << "two passes and the pause, not three passes";
  EXPECT_EQ(pixel(20, 15), grey(9));
}

// A seek outside the play range shows the nearer end of it and leaves the
// movie playing.
TEST_F(MovieTest, ASeekBeforeTheStartShowsTheStartFrame) {
  store_grey_frames(movie);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_START, "4", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  start();
  idle();
  win::test::advance_tick(250);
  idle(1);
  EXPECT_EQ(ex_movie_seek_frame(movie, 1), 1);
  idle(1);
  EXPECT_EQ(pixel(20, 15), grey(3)) << "the start frame";
  EXPECT_EQ(ex_movie_playing(movie), 1);
}

// A driver that reports no frames gives a movie that is done at once: the
// flowline does not wait on it.
TEST_F(MovieTest, NoFramesIsDoneAtOnce) {
  std::ofstream(folder / "empty.tmv") << "none";
  std::string location = "\"";
  for (char c : windows_path(folder / "empty.tmv"))
    location += c == '\\' ? std::string("\\\\") : std::string(1, c);
  location += "\"";
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_TAG_LOCATION, location.c_str(), 0), 0);
  EXPECT_EQ(ex_show_movie(movie), 4);
  EXPECT_EQ(ex_movie_playing(movie), 0);
  EXPECT_EQ(ex_movie_length(movie), 0);
}

// ffmpeg's decoding of a movie file: each frame's 0xRRGGBB pixels.
std::vector<std::vector<uint32_t>> ffmpeg_rgb(const fs::path& file, int w, int h) {
  const std::string command = "ffmpeg -v error -i '" + file.string() +
                              "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::vector<std::vector<uint32_t>> frames;
  if (!pipe) return frames;
  std::vector<uint8_t> buf(static_cast<size_t>(w) * h * 3);
  while (std::fread(buf.data(), 1, buf.size(), pipe.get()) == buf.size()) {
    std::vector<uint32_t> f(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < f.size(); ++i)
      f[i] = static_cast<uint32_t>(buf[i * 3]) << 16 | buf[i * 3 + 1] << 8 | buf[i * 3 + 2];
    frames.push_back(std::move(f));
  }
  return frames;
}

// A FLIC that an author imports into the movie icon through the FLIC
// importer beside the program plays in the running piece: at ten frames a
// second each frame on screen is, pixel for pixel, ffmpeg's decoding of
// that frame, and the flowline goes on after the last one.
TEST_F(MovieTest, AnImportedFlicPlaysItsFramesInThePiece) {
  fs::copy_file(Q5_IMM_FLIC, folder / "Q5FLCF32.imm");
  // 64 wide: for other widths ffmpeg puts an SS2 line's last-pixel word at
  // the end of its own padded line, where the importer keeps it in the
  // frame.
  const int w = 64, h = 30, count = 6;
  flicgen::Movie flc;
  flc.width = w;
  flc.height = h;
  std::vector<flicgen::Image> pictures{flicgen::picture(w, h, 0)};
  flc.frame({flicgen::sub(FLIC_COLOR_256, flicgen::color({{0, flicgen::ramp(9)}})),
             flicgen::sub(FLIC_BRUN, flicgen::brun(pictures[0], w, h))});
  for (int i = 1; i < count; ++i) {
    pictures.push_back(flicgen::moved(pictures.back(), w, h, i));
    flc.frame(
        {flicgen::sub(i % 2 ? FLIC_LC : FLIC_SS2, i % 2 ? flicgen::lc(pictures[i - 1], pictures[i], w, h)
                                                        : flicgen::ss2(pictures[i - 1], pictures[i], w, h))});
  }
  const flicgen::Bytes bytes = flc.bytes();
  std::ofstream(folder / "run.flc", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto want = ffmpeg_rgb(folder / "run.flc", w, h);
  ASSERT_EQ(want.size(), static_cast<size_t>(count)) << "ffmpeg decodes the file";

  ASSERT_EQ(mv_import_file(movie, windows_path(folder / "run.flc").c_str(), 1, nullptr, 0, 0, 0), MV_OK);
  EXPECT_EQ(nd_get_len(movie, MOV_TAG_DRIVER), 0);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_RATE, "10", 0), 0);
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  EXPECT_EQ(ex_movie_length(movie), count);
  for (int f = 0; f < count; ++f) {
    SCOPED_TRACE(f);
    win::test::advance_tick(f == 0 ? 50 : 100);
    idle(1);
    const engine_test::Pixels shown = engine_test::stage_pixels(window);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (shown.at(x, y) != want[f][static_cast<size_t>(y) * w + x]) ++wrong;
    EXPECT_EQ(wrong, 0) << "pixels unlike ffmpeg's frame";
    if (f < count - 1) {
      EXPECT_EQ(value("seen"), "") << "the flowline waits";
    }
  }
  for (int i = 0; i < 4; ++i) {
    win::test::advance_tick(100);
    idle(1);
  }
  EXPECT_EQ(value("seen"), "1") << "the calculation after the movie ran";
}

// A clip ffmpeg makes (MPEG-4 pictures and a 440 Hz sine) imports into the
// movie icon through the FFmpeg movie driver beside the program and plays
// in the running piece by idle steps on the driven clock: at ten frames a
// second the window shows frame k at k/10 s, within 2 in each channel of
// ffmpeg's decoding of it, and the null sound device holds the sine for
// the time played.
TEST_F(MovieTest, AClipImportedThroughTheFfmpegDriverPlaysAsFfmpegDecodesIt) {
  fs::copy_file(Q5_FFMOVIE_DRIVER, folder / "ffmovie.xmo");
  xmo_free_table();
  const int w = 64, h = 48;
  const fs::path clip = folder / "clip.avi";
  const std::string make =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i "
      "sine=frequency=440:sample_rate=22050 -t 2 -c:v mpeg4 -q:v 2 -c:a pcm_s16le '" +
      clip.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(::system(make.c_str()), 0);
  const auto want = ffmpeg_rgb(clip, w, h);
  ASSERT_EQ(want.size(), 20u) << "ffmpeg decodes the clip";

  double tempo = 0;
  ASSERT_EQ(mv_import_file(movie, windows_path(clip).c_str(), 0, &tempo, 0, 0, 0), MV_OK);
  EXPECT_EQ(tempo, 10.0);
  uint8_t record[16] = {};
  ASSERT_EQ(nd_get_block(movie, MOV_TAG_DRIVER, record, sizeof record), 16);
  const uint8_t expected[16] = {0x00, 0x20, 20, 0, 0, 0, 10, 0, 64, 0, 48, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(record, expected, sizeof record), 0) << "frames, tempo and size of the clip";
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);

  win::test::wave_record(true);
  win::test::wave_clear_recording();
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  DisplayObject* o = ex_find_object(movie, 0);
  ASSERT_TRUE(o);
  const win::RECT r = obj_rect_get(o->bounds);
  ex_unlock_objects();
  ASSERT_EQ(r.right - r.left, w);
  ASSERT_EQ(r.bottom - r.top, h);
  // The idle passes come every 50 ms; frame k is sampled half-way through
  // its tenth of a second.
  for (uint32_t now = 50, k = 0; now <= 1950; now += 50) {
    win::test::advance_tick(50);
    idle(1);
    win::test::wave_pump();
    if (now != k * 100 + 50) continue;
    SCOPED_TRACE(k);
    const engine_test::Pixels shown = engine_test::stage_pixels(window);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t a = shown.at(r.left + x, r.top + y), b = want[k][static_cast<size_t>(y) * w + x];
        for (int shift : {0, 8, 16})
          worst = std::max(
              worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
      }
    EXPECT_LE(worst, 2);
    k += k < 9 ? 1 : 10;  // frames 0 to 9, then 19
  }
  // What the device took: about the two seconds played, with the pass,
  // at the sine's pitch (its left channel's sign changes).
  const std::vector<int16_t> sound = win::test::wave_recording();
  win::test::wave_record(false);
  win::test::wave_clear_recording();
  const size_t frames = sound.size() / 2;
  EXPECT_NEAR(static_cast<double>(frames), 44100.0 * 1.95, 44100.0 * 0.1);
  ASSERT_GT(frames, 44100u);
  int peak = 0, crossings = 0;
  for (size_t i = 0; i < 44100; ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(sound[2 * i])));
    if (i > 0 && (sound[2 * (i - 1)] < 0) != (sound[2 * i] < 0)) ++crossings;
  }
  EXPECT_GT(peak, 1000);
  EXPECT_NEAR(crossings / 2.0, 440.0, 12.0) << "one second's cycles";
}

// A movie of the bridge driver's kind, imported into the icon, plays
// through the bridge to its player library (a stand-in that records its
// calls): shown, the bridge is told the movie's stage and the player is
// activated; the player animates the range, and the flowline goes on after
// it; moved, the bridge hears of the new place; erased, the player library
// is closed with the object.
TEST_F(MovieTest, ABridgeMoviePlaysThroughItsPlayer) {
  fs::create_directories(folder / "Scenaro");
  fs::copy_file(Q5_SCN_DRIVER, folder / "Q6SCN32.xmo");
  fs::copy_file(Q5_SCN_FAKE, folder / "Scenaro" / "scnp32.dll");
  std::ofstream(folder / "intro.scn") << "scenes";
  xmo_free_table();
  ASSERT_EQ(mv_import_file(movie, windows_path(folder / "intro.scn").c_str(), 0, nullptr, 0, 0, 0), MV_OK);
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  ASSERT_EQ(ex_store_icon_expr(movie, MOV_EXPR_END, "5", 0), 0);
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  const win::HMODULE fake = win::GetModuleHandleA("scnp32.dll");
  ASSERT_TRUE(fake);
  const auto trace = reinterpret_cast<const char* (*)()>(win::GetProcAddress(fake, "fake_trace"));
  ASSERT_TRUE(trace);
  const std::string shown = trace();
  EXPECT_NE(shown.find("PLYSetStage(0);PLYActivatePlayer(1)"), std::string::npos) << shown;
  const auto stage = reinterpret_cast<const int32_t* (*)()>(win::GetProcAddress(fake, "fake_stage"));
  ASSERT_TRUE(stage);
  // The stage: the object's rectangle in the window, and the window.
  auto staged_at = [&](DisplayObject* o) {
    const win::RECT r = obj_rect_get(o->bounds);
    const int32_t* s = stage();
    EXPECT_EQ((std::vector<int32_t>{s[0], s[1], s[2], s[3], s[4]}),
              (std::vector<int32_t>{r.left, r.top, r.right, r.bottom, static_cast<int32_t>(scr_window().v)}));
  };
  int32_t first_left = 0;
  if (DisplayObject* o = ex_find_object(movie, 0)) {
    staged_at(o);
    first_left = obj_rect_get(o->bounds).left;
    ex_unlock_objects();
  }
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
  for (int i = 0; i < 100 && value("seen") != "1"; ++i) {
    win::test::advance_tick(50);
    idle(1);
  }
  EXPECT_EQ(value("seen"), "1") << "the movie reached its end";
  const std::string played = trace();
  EXPECT_NE(played.find("PLYAnimate"), std::string::npos) << played;
  EXPECT_NE(played.find("PLYStopAnimating"), std::string::npos) << played;
  auto clear = reinterpret_cast<void (*)()>(win::GetProcAddress(fake, "fake_clear_trace"));
  ASSERT_TRUE(clear);
  clear();
  DisplayObject* o = ex_find_object(movie, 0);
  ASSERT_TRUE(o);
  ex_center_object({200, 150}, o);
  ex_unlock_objects();
  EXPECT_EQ(std::string(trace()), "PLYSetStage(0);PLYActivatePlayer(1)") << "moved, it is told its new place";
  staged_at(o);
  EXPECT_NE(stage()[0], first_left) << "a new place";
  ex_erase_all();
  EXPECT_FALSE(win::GetModuleHandleA("scnp32.dll")) << "closed with its object";
}

// Erased while it plays, a bridge movie is stopped while it still has its
// stage, then loses the stage (a preloaded movie stays open, so that its
// player's calls can be read afterwards).
TEST_F(MovieTest, AnErasedBridgeMovieStopsBeforeItLosesItsStage) {
  fs::create_directories(folder / "Scenaro");
  fs::copy_file(Q5_SCN_DRIVER, folder / "Q6SCN32.xmo");
  fs::copy_file(Q5_SCN_FAKE, folder / "Scenaro" / "scnp32.dll");
  std::ofstream(folder / "intro.scn") << "scenes";
  xmo_free_table();
  ASSERT_EQ(mv_import_file(movie, windows_path(folder / "intro.scn").c_str(), 0, nullptr, 0, 0, 0), MV_OK);
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);
  ASSERT_EQ(ex_movie_preload(movie), 1);
  start();
  idle();
  win::test::advance_tick(50);
  idle(1);
  ASSERT_EQ(ex_movie_playing(movie), 1);
  const win::HMODULE fake = win::GetModuleHandleA("scnp32.dll");
  ASSERT_TRUE(fake);
  reinterpret_cast<void (*)()>(win::GetProcAddress(fake, "fake_clear_trace"))();
  ex_erase_all();
  const std::string calls = reinterpret_cast<const char* (*)()>(win::GetProcAddress(fake, "fake_trace"))();
  const size_t stopped = calls.find("PLYStopAnimating"), unstaged = calls.find("PLYActivatePlayer(0)");
  ASSERT_NE(stopped, std::string::npos) << calls;
  ASSERT_NE(unstaged, std::string::npos) << calls;
  EXPECT_LT(stopped, unstaged) << calls;
  ex_movie_unload(movie);
}

// A calculation that runs while a bridge movie plays reaches its player
// through the bridge's script function, loaded as a user-code function of
// the piece from the same library file the driver scan loaded: the script
// goes to the player and its answer back to the piece.
TEST_F(MovieTest, ACalculationTellsTheBridgeMoviesPlayerAScript) {
  fs::create_directories(folder / "Scenaro");
  fs::copy_file(Q5_SCN_DRIVER, folder / "Q6SCN32.xmo");
  fs::copy_file(Q5_SCN_FAKE, folder / "Scenaro" / "scnp32.dll");
  std::ofstream(folder / "intro.scn") << "scenes";
  xmo_free_table();
  ucode_reset();
  const int n = ucd_new_function(1, "VindleTell");
  ASSERT_GT(n, 0);
  ASSERT_EQ(ucd_set_library_path(1, n, windows_path(folder / "Q6SCN32.xmo").c_str()), 0);
  std::string signature;
  ASSERT_TRUE(ucd_get_signature(1, n, &signature)) << "the bridge describes its function";
  declare("told");
  add(root(), ND_CALC, "tell", "told := VindleTell(IconID@\"walk\", \"frame\")");
  ASSERT_EQ(mv_import_file(movie, windows_path(folder / "intro.scn").c_str(), 0, nullptr, 0, 0, 0), MV_OK);
  nd_set_attr(movie, MOV_ATTR_TIMING, 1);  // the flowline goes on while it plays
  start();
  idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  for (int i = 0; i < 20 && value("told").empty(); ++i) {
    win::test::advance_tick(50);
    idle(1);
  }
  EXPECT_EQ(value("told"), "0") << "the player's answer (65535 without the movie, 3 without its stage)";
  const win::HMODULE fake = win::GetModuleHandleA("scnp32.dll");
  ASSERT_TRUE(fake);
  const auto trace = reinterpret_cast<const char* (*)()>(win::GetProcAddress(fake, "fake_trace"));
  ASSERT_TRUE(trace);
  const std::string calls = trace();
  EXPECT_NE(calls.find("PLYSendVindleScript(frame)"), std::string::npos) << calls;
  ex_erase_all();
  ucd_unload_all();
}

// Range, direction, rate and done from the settings.
TEST(MovieTiming, RangesRatesAndModes) {
  struct Case {
    const char* name;
    int32_t mode, start, end;
    double rate;
    int32_t dont_skip, repetitions, until;
    int32_t from, to, backwards;
    uint32_t pass_ms;
    uint16_t flags;
    int32_t done;
    int32_t moving = 0;
    uint32_t motion_ms = 0;
  } cases[] = {
      {"forward", 0, 0, 9, 10, 0, 0, 0, 0, 9, 0, 1000, 0, 0},
      {"start after end", 0, 9, 0, 10, 0, 0, 0, 9, 0, 1, 1000, 0, 0},
      {"negative rate", 0, 0, 9, -10, 0, 0, 0, 9, 0, 1, 1000, 0, 0},
      {"both reversed", 0, 9, 0, -10, 0, 0, 0, 0, 9, 0, 1000, 0, 0},
      {"above 240", 0, 0, 239, 1000, 0, 0, 0, 0, 239, 0, 1000, 0, 0},
      {"240 without skipping", 0, 0, 239, 240, 1, 0, 0, 0, 239, 0, 0, 0, 0},
      {"rate 0", 0, 0, 9, 0, 0, 0, 0, 0, 9, 0, 0, XMO_FLAG_RATE_ZERO, 0},
      {"tiny rate", 0, 0, 9, 1e-9, 0, 0, 0, 0, 9, 0, 0xFFFFFFFFu, 0, 0},
      {"one frame", 0, 4, 4, 10, 0, 0, 0, 4, 4, 0, 0, 0, 1},
      {"until already true", 2, 0, 9, 10, 0, 0, 1, 0, 9, 0, 1000, 0, 1},
      {"until false", 2, 0, 9, 10, 0, 0, 0, 0, 9, 0, 1000, 0, 0},
      {"times 0", 1, 0, 9, 10, 0, 0, 0, 0, 9, 0, 1000, 0, 1},
      {"times 2", 1, 0, 9, 10, 0, 2, 0, 0, 9, 0, 1000, 0, 0},
      {"during motion, none", 3, 0, 9, 10, 0, 0, 0, 0, 9, 0, 1000, 0, 1},
      {"during motion, moving", 3, 0, 9, 10, 0, 0, 0, 0, 9, 0, 1000, 0, 0, 1, 3000},
      {"per cycle, none", 4, 0, 9, 10, 0, 2, 0, 0, 9, 0, 1000, 0, 1},
      {"per cycle, moving", 4, 0, 9, 10, 0, 2, 0, 0, 9, 0, 1500, 0, 0, 1, 3000},
      {"per cycle 0, moving", 4, 0, 9, 10, 0, 0, 0, 0, 9, 0, 1000, 0, 1, 1, 3000},
      {"per cycle, dragged", 4, 0, 9, 10, 0, 2, 0, 0, 9, 0, 1000, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieTiming t{};
    t.play_mode = c.mode;
    t.start = c.start;
    t.end = c.end;
    t.rate = c.rate;
    t.dont_skip = c.dont_skip;
    t.repetitions = c.repetitions;
    t.until_true = c.until;
    t.moving = c.moving;
    t.motion_ms = c.motion_ms;
    ex_movie_timing(&t);
    EXPECT_EQ(t.from, c.from);
    EXPECT_EQ(t.to, c.to);
    EXPECT_EQ(t.backwards, c.backwards);
    EXPECT_EQ(t.pass_ms, c.pass_ms);
    EXPECT_EQ(t.flags, c.flags);
    EXPECT_EQ(t.done, c.done);
  }
}

// Stepping a frame movie by its play clock: the frame each step shows at
// the times given (ms from the start) and when its passes are over.
TEST(MovieStepping, FramesFollowTheClockAndThePasses) {
  struct Step {
    uint32_t at;
    int32_t frame;
    int32_t finished;
  };
  struct Case {
    const char* name;
    int32_t mode, start, end;
    double rate;
    int32_t repetitions;
    std::vector<Step> steps;
  } cases[] = {
      {"equal range ends", 0, 4, 4, 10, 0, {{0, 4, 0}, {500, 4, 0}, {5000, 4, 0}}},
      {"without end", 0, 0, 9, 10, 0, {{0, 0, 0}, {550, 5, 0}, {1050, 0, 0}, {5950, 9, 0}}},
      {"times 2",
       1,
       0,
       9,
       10,
       2,
       {{0, 0, 0}, {990, 9, 0}, {1000, 0, 0}, {1990, 9, 0}, {2000, 9, 1}, {3000, 9, 0}}},
      {"backwards", 0, 9, 0, 10, 0, {{0, 9, 0}, {250, 7, 0}, {950, 0, 0}, {1000, 9, 0}}},
      {"negative rate", 0, 0, 9, -10, 0, {{0, 9, 0}, {250, 7, 0}}},
      {"rate 0: a frame a step", 1, 2, 4, 0, 1, {{0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {0, 4, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win::test::set_tick(10000);
    MovieObject m{};
    m.head.length = sizeof m;
    m.kind = 2;
    m.frame_shown = -1;
    MovieTiming& t = m.timing;
    t.play_mode = c.mode;
    t.start = c.start;
    t.end = c.end;
    t.last = 9;
    t.rate = c.rate;
    t.repetitions = c.repetitions;
    ex_movie_timing(&t);
    m.clock_start = win::GetTickCount();
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.at);
      win::test::set_tick(10000 + s.at);
      int32_t finished = -1;
      EXPECT_EQ(mv_next_frame(&m.head, &finished), s.finished);
      EXPECT_EQ(finished, s.finished);
      EXPECT_EQ(m.frame_shown, s.frame);
    }
  }
  // Paused by a movie function: the step changes nothing.
  MovieObject m{};
  m.head.length = sizeof m;
  m.kind = 2;
  m.frame_shown = 3;
  m.paused = 1;
  m.timing.end = 9;
  m.timing.rate = 10;
  ex_movie_timing(&m.timing);
  win::test::set_tick(20000);
  EXPECT_EQ(mv_next_frame(&m.head, nullptr), 0);
  EXPECT_EQ(m.frame_shown, 3);
  win::test::use_real_clock();
}

}  // namespace
