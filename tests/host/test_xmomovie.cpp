// Driver movies on screen, through the test driver (ten frames at ten a
// second by the driven clock): the idle tick's passes and restarts, stop
// requests, stepping around the ends, and preloaded movies.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/xmomovie.h"
#include "media/xmodrv.h"
#include "win/kernel_testing.h"

namespace fs = std::filesystem;

namespace {

struct XmoMovieTest : ::testing::Test {
  fs::path folder;
  XmoMovieState s{};
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("q5xmomovie-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "tstmovie.xmo");
    win::test::set_program_path((folder / "q5w32").c_str());
    win::test::set_tick(10000);
    xmo_free_table();
    xmo_state_init(&s, 7);
    ASSERT_EQ(xmo_open_for_object(&s, "C:\\clips\\walk.tmv"), 1);
    ASSERT_EQ(s.frames, 10);
    s.range_start = 0;
    s.range_end = 9;
  }
  void TearDown() override {
    xmo_close_object(&s);
    xmo_unload_preloaded(-1, nullptr);
    xmo_free_table();
    win::test::set_program_path(nullptr);
    fs::remove_all(folder);
  }
  int tick_after(uint32_t ms) {
    win::test::advance_tick(ms);
    return xmo_idle_tick(&s, 0);
  }
};

// Without a pass count the movie starts on the first tick and, at rest,
// starts again from the range start; with two passes it is done on the
// tick at which the counter had already reached two.
TEST_F(XmoMovieTest, IdleTicksRunPassesAndRestart) {
  EXPECT_EQ(tick_after(0), 0);
  EXPECT_EQ(s.play_state, XMO_PLAYING);
  EXPECT_EQ(tick_after(450), 0);
  EXPECT_EQ(xmo_get_frame(&s), 4);
  EXPECT_EQ(tick_after(600), 0) << "came to rest: started again";
  EXPECT_EQ(xmo_get_frame(&s), 0);
  EXPECT_EQ(tick_after(250), 0);
  EXPECT_EQ(xmo_get_frame(&s), 2);

  xmo_close_object(&s);
  xmo_state_init(&s, 7);
  ASSERT_EQ(xmo_open_for_object(&s, "C:\\clips\\walk.tmv"), 1);
  s.range_end = 9;
  s.passes = 2;
  EXPECT_EQ(tick_after(0), 0);
  EXPECT_EQ(s.pass_counter, 1);
  EXPECT_EQ(tick_after(1050), 0);
  EXPECT_EQ(s.pass_counter, 2);
  EXPECT_EQ(tick_after(500), 0);
  EXPECT_EQ(tick_after(550), 1) << "done after the second pass";
  EXPECT_EQ(s.done, 1);
  EXPECT_EQ(s.current, 9);
  tick_after(100);
  EXPECT_EQ(s.done, 1) << "stays done";
  EXPECT_EQ(s.play_state, XMO_STOPPED);
}

// A stop request while running stops the movie where it is and counts
// the pass back; a movie at rate 0 is stopped at rest, not restarted.
TEST_F(XmoMovieTest, StopRequestsAndRateZero) {
  s.passes = 3;
  tick_after(0);
  tick_after(350);
  s.stop_request = 1;
  EXPECT_EQ(tick_after(0), 0);
  EXPECT_EQ(s.play_state, XMO_STOPPED);
  EXPECT_EQ(s.stop_frame, 3);
  EXPECT_EQ(s.pass_counter, 0);
  EXPECT_EQ(tick_after(500), 0);
  EXPECT_EQ(xmo_get_frame(&s), 3) << "stays stopped";

  s.stop_request = 0;
  s.passes = 0;
  s.flags |= XMO_FLAG_RATE_ZERO;
  EXPECT_EQ(tick_after(0), 0);
  EXPECT_EQ(tick_after(2000), 0);
  EXPECT_EQ(xmo_get_frame(&s), 3) << "not started again at rate 0";
}

// Stepping forward from the last frame goes back to the first; backward
// from the first goes to the last.
TEST_F(XmoMovieTest, SteppingWrapsAroundTheEnds) {
  ASSERT_EQ(xmo_seek(&s, 8), 1);
  EXPECT_EQ(xmo_step(&s, 1), 1);
  EXPECT_EQ(s.current, 9);
  EXPECT_EQ(xmo_step(&s, 1), 1);
  EXPECT_EQ(s.current, 0) << "past the last frame";
  EXPECT_EQ(xmo_step(&s, 0), 1);
  EXPECT_EQ(s.current, 9) << "before the first frame";
  EXPECT_EQ(xmo_seek(&s, 10), 0) << "no such frame";
  EXPECT_EQ(s.current, 9);
}

// Unloading every preloaded movie keeps those whose icons are on screen:
// they leave the list but stay open for the object that shows them.
TEST_F(XmoMovieTest, UnloadingPreloadsKeepsThoseOnScreen) {
  ASSERT_EQ(xmo_preload(5, "C:\\clips\\a.tmv"), 1);
  ASSERT_EQ(xmo_preload(6, "C:\\clips\\b.tmv"), 1);
  ASSERT_EQ(xmo_preload(5, "C:\\clips\\a.tmv"), 1) << "once per icon";
  EXPECT_EQ(xmo_preload_count(), 2);
  XmoMovieState shown;
  xmo_state_init(&shown, 5);
  ASSERT_EQ(xmo_open_for_object(&shown, nullptr), 1) << "takes the preloaded movie";
  XmoInstance* kept = shown.movie;
  EXPECT_EQ(kept, xmo_find_preloaded(5));
  xmo_unload_preloaded(-1, [](uint32_t icon) { return icon == 5 ? 1 : 0; });
  EXPECT_EQ(xmo_preload_count(), 0);
  EXPECT_EQ(xmo_find_preloaded(5), nullptr);
  int32_t frame = -1;
  EXPECT_EQ(xmo_send(kept, 14, reinterpret_cast<intptr_t>(&frame)), 0) << "still open for its object";
  EXPECT_EQ(xmo_close_object(&shown), 1) << "the object closes it now";
  EXPECT_EQ(xmo_preload(8, "C:\\clips\\c.avi"), 0) << "no driver takes it";
}

}  // namespace
