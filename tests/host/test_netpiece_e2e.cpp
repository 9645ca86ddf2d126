// A piece run by idle steps that reads over the network while a component
// animates on idle ticks: a scripting object asks the services object for
// idle notices, calculations read a 200 KB text and a media file from the
// loopback server by ReadURL (and a missing page, and a server that stalls
// after its headers, answered Continue and then Skip), a wait icon lets the
// driven clock run, a slow read is cancelled by Escape, and the object's
// count of notices comes back to the piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../engine/display_test_util.h"
#include "../engine/engine_test_util.h"
#include "../media/picture_item_util.h"
#include "display/pigapi.h"
#include "engine/exwind.h"
#include "fileops/close.h"
#include "frame/task.h"
#include "host/inetcache.h"
#include "host/script.h"
#include "host/voknotify.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medshow.h"
#include "net_test_util.h"
#include "store/ndhooks.h"
#include "win/kernel_testing.h"

namespace {

struct NetPieceTest : engine_test::EngineTest, net_test::NetBits {
  NdFileHooks saved_hooks;
  void SetUp() override {
    EngineTest::SetUp();
    saved_hooks = nd_file_hooks();
    nd_file_hooks().current_file = [] { return 1; };
    components = {{Q5_COUNTER_P32, "counter.p32"}};
    ASSERT_EQ(vok_notify_registry_start(), 0);
    NetBits::start();
    ASSERT_EQ(script_start(), 0);
    win::test::set_tick(100000);
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    win::test::clear_message_boxes();
    script_stop();
    vok_notify_clients_release();
    NetBits::stop();
    vok_notify_registry_free();
    nd_file_hooks() = saved_hooks;
    EngineTest::TearDown();
  }
  // Idle passes as the message loop runs them, the clock moving 16 ms
  // between them, until the piece ends.
  int run_by_idle_steps(int limit, IconId until = 0) {
    int passes = 0;
    for (; passes < limit && !ex_kernel_ended() && !(until && ex_current_icon() == until); ++passes) {
      win::test::advance_tick(16);
      ex_idle_pass(TASK_ALL_KINDS);
    }
    return passes;
  }
  // A 4 x 2 bitmap of 24 bits, all red, served under the name.
  void serve_red_bitmap(const char* name) const {
    std::vector<uint8_t> bmp(54 + 2 * 12, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) bmp[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, uint32_t(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 4, 4);
    put(22, 2, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (size_t i = 54; i < bmp.size(); i += 3) bmp[i + 2] = 0xFF;
    std::ofstream(NetBits::dir / "www" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  }
  // The red pixels of the stage within `in`.
  int red_pixels(const win::RECT& in) const {
    const engine_test::Pixels px = engine_test::stage_pixels(stage);
    int n = 0;
    for (int y = std::max(0, int(in.top)); y < std::min(px.h, int(in.bottom)); ++y)
      for (int x = std::max(0, int(in.left)); x < std::min(px.w, int(in.right)); ++x)
        n += px.at(x, y) == 0xFF0000u;
    return n;
  }
  // Idle passes, the clock moving 16 ms between them, until no shown
  // picture's fetch is under way (bounded): the fetches still under way.
  static int run_shown_fetches() {
    for (int i = 0; i < 5000 && med_shown_fetch_count() > 0; ++i) {
      win::test::advance_tick(16);
      ex_idle_pass(TASK_ALL_KINDS);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return med_shown_fetch_count();
  }
};

TEST_F(NetPieceTest, APieceReadsUrlsWhileAComponentIsToldOfIdleTicks) {
  for (const char* name : {"obj", "ticking", "page", "pageStatus", "clip", "clipStatus", "missing",
                           "missingStatus", "stalled", "stallStatus", "slow", "slowStatus", "seen", "left"})
    declare(name);
  add(root(), ND_CALC, "Start", "obj := NewObject(\"Counter\", 0)\rticking := CallObject(obj, \"tick\", 4)");
  const std::string reads = "page := ReadURL(\"" + url("/files/a.txt") + "\")\rpageStatus := IOStatus\r" +
                            "clip := ReadURL(\"" + url("/files/media.bin") + "\")\rclipStatus := IOStatus\r" +
                            "missing := ReadURL(\"" + url("/404") + "\")\rmissingStatus := IOStatus\r" +
                            "stalled := ReadURL(\"" + url("/stall") + "\")\rstallStatus := IOStatus";
  {
    // Compiled as the calculation editor compiles: ReadURL is a
    // calculation's function.
    const int before = ev_set_calc_context(1);
    add(root(), ND_CALC, "Read", reads.c_str());
    ev_set_calc_context(before);
  }
  const IconId wait = add(root(), ND_WAIT, "Pause");
  ex_store_icon_expr(wait, 1007, "1", 0);  // one second
  IconId slow = 0;
  {
    const int before = ev_set_calc_context(1);
    slow = add(root(), ND_CALC, "Slow",
               ("slow := ReadURL(\"" + url("/slow") + "\")\rslowStatus := IOStatus").c_str());
    ev_set_calc_context(before);
  }
  add(root(), ND_CALC, "After",
      "seen := CallObject(obj, \"ticks\")\rCallObject(obj, \"untick\")\rleft := CallObject(obj, \"ticks\")");
  win::test::answer_message_boxes({1, 2});  // the stall prompt: Continue, then Skip
  EngineTest::start();
  int passes = run_by_idle_steps(2000, slow);
  ASSERT_EQ(ex_current_icon(), slow) << "after " << passes << " idle passes";
  press_escape();  // while the slow read runs
  passes += run_by_idle_steps(2000);
  ASSERT_TRUE(ex_kernel_ended()) << "after " << passes << " idle passes";

  EXPECT_EQ(value("ticking"), "1") << "the component reached IVokNotify";
  // ReadURL gives at most 32000 bytes of a text.
  EXPECT_EQ(value("page"), text.substr(0, 32000));
  EXPECT_EQ(value("pageStatus"), "0");
  EXPECT_EQ(value("clip"), media.substr(0, 32000));
  EXPECT_EQ(value("clipStatus"), "0");
  EXPECT_EQ(value("missing"), "") << "an error page is no data";
  EXPECT_EQ(value("missingStatus"), "5006");
  EXPECT_EQ(value("stalled"), "");
  EXPECT_EQ(value("stallStatus"), "5006");
  ASSERT_EQ(win::test::message_boxes().size(), 2u) << "asked again after Continue";
  EXPECT_NE(win::test::message_boxes()[1].text.find("no response from Web address: \"" + url("/stall")),
            std::string::npos)
      << win::test::message_boxes()[1].text;
  EXPECT_EQ(value("slow"), "") << "Escape cancelled the slow read";
  EXPECT_EQ(value("slowStatus"), "5006");
  // Interval 4 is 64 ms of the driven clock: the one-second wait alone
  // brings about 15 notices; the calculations' passes add a few.
  const int seen = std::stoi(value("seen"));
  EXPECT_GE(seen, 14) << passes;
  EXPECT_LE(seen, 20);
  EXPECT_EQ(value("left"), value("seen")) << "no notice after the registration went";
  EXPECT_EQ(vok_idle_clients(), 0);
}

// A display whose picture names a picture at an http location that nothing
// preloaded: the piece goes on while the picture is fetched, the place
// is empty meanwhile, and once the whole picture has arrived the display
// is drawn again with it, by idle steps alone. Another display's item,
// recorded at a point as an import places one, then takes the picture's
// size at that point.
TEST_F(NetPieceTest, APictureAtAUrlShowsOnceItHasArrived) {
  for (const char* name : {"red.bmp", "point.bmp"}) serve_red_bitmap(name);

  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  med_shown_cache_clear();
  ASSERT_EQ(inet_cache_start(), 1);
  const IconId pictures = add(root(), ND_DISPLAY, "pictures");
  const std::vector<uint8_t> block = media_test::linked_picture_block(pictures, url("/files/red.bmp"));
  ASSERT_FALSE(block.empty());
  engine_test::Picture p;
  const win::RECT at{10, 10, 50, 30};  // the bitmap ten times as large
  ASSERT_EQ(pig_record_media(&p.r.c, &at, 1, &at, block.data(), uint32_t(block.size())), 0);
  p.store(pictures);
  const IconId imported = add(root(), ND_DISPLAY, "imported");
  const std::vector<uint8_t> pointed = media_test::linked_picture_block(imported, url("/files/point.bmp"));
  ASSERT_FALSE(pointed.empty());
  engine_test::Picture q;
  const win::RECT point{70, 10, 70, 10};
  ASSERT_EQ(pig_record_media(&q.r.c, &point, 1, &point, pointed.data(), uint32_t(pointed.size())), 0);
  q.store(imported);
  EngineTest::start();
  const win::RECT stage_area{0, 0, 10000, 10000}, natural{70, 10, 74, 12};
  for (int i = 0; i < 200 && !ex_kernel_ended(); ++i) ex_tick();
  ex_flush_pending_update();
  ASSERT_TRUE(ex_kernel_ended()) << "the piece did not wait for the network";
  EXPECT_EQ(red_pixels(stage_area), 0) << "nothing there before it arrived";
  EXPECT_EQ(med_shown_fetch_count(), 2);
  ASSERT_EQ(run_shown_fetches(), 0);
  ex_idle_pass(TASK_ALL_KINDS);
  ex_flush_pending_update();
  EXPECT_EQ(red_pixels(at), 40 * 20) << "the whole place, once the picture arrived";
  EXPECT_EQ(red_pixels(natural), 4 * 2) << "the item at a point, at the picture's size";
  EXPECT_EQ(red_pixels(stage_area), 40 * 20 + 4 * 2);
  ex_erase_all();
  med_shown_cache_clear();
  inet_cache_stop();
}

// An item recorded at a point whose location is a variable that names
// another address while the first is fetched: when the first arrives, the
// item asks for the address it names now, and that fetch is carried on by
// the idle steps until the picture is there at the point.
TEST_F(NetPieceTest, AnItemAtAPointWhoseLocationChangedWhileFetchedShowsTheNewOne) {
  for (const char* name : {"first.bmp", "second.bmp"}) serve_red_bitmap(name);
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  med_shown_cache_clear();
  ASSERT_EQ(inet_cache_start(), 1);
  declare("pic");
  add(root(), ND_CALC, "name it", ("pic := \"" + url("/files/first.bmp") + "\"").c_str());
  const IconId pictures = add(root(), ND_DISPLAY, "pictures");
  const std::vector<uint8_t> block =
      media_test::expression_picture_block(pictures, "pic", MED_LOCATION_REFERENCE);
  ASSERT_FALSE(block.empty());
  engine_test::Picture p;
  const win::RECT point{70, 10, 70, 10}, natural{70, 10, 74, 12};
  ASSERT_EQ(pig_record_media(&p.r.c, &point, 1, &point, block.data(), uint32_t(block.size())), 0);
  p.store(pictures);
  EngineTest::start();
  for (int i = 0; i < 200 && !ex_kernel_ended(); ++i) ex_tick();
  ex_flush_pending_update();
  ASSERT_TRUE(ex_kernel_ended());
  ASSERT_EQ(med_shown_fetch_count(), 1) << "the first address";
  ASSERT_EQ(ex_set_variable_string(expr_test::kContext, ut_find_user_variable(nd_make_id(1, 0), "pic"), 0,
                                   url("/files/second.bmp").c_str()),
            0);
  EXPECT_EQ(run_shown_fetches(), 0) << "the second address's fetch was left without the idle step";
  ex_idle_pass(TASK_ALL_KINDS);
  ex_flush_pending_update();
  EXPECT_EQ(red_pixels(natural), 4 * 2) << "the picture at the point, at its size";
  ex_erase_all();
  med_shown_cache_clear();
  inet_cache_stop();
}

// A picture whose server sends its headers and then nothing: its fetch is
// given up once nothing has come for ten seconds, and a draw does not
// start it again.
TEST_F(NetPieceTest, AFetchThatReceivesNothingIsGivenUp) {
  ASSERT_EQ(inet_cache_start(), 1);
  med_shown_cache_clear();
  const IconId pictures = add(root(), ND_DISPLAY, "pictures");
  const std::vector<uint8_t> block = media_test::linked_picture_block(pictures, url("/stall"));
  ASSERT_FALSE(block.empty());
  const auto natural = [&] { return media_test::stored_item_natural(block, pictures); };
  EXPECT_EQ(natural(), 2);
  ASSERT_EQ(med_shown_fetch_count(), 1);
  for (int i = 0; i < 300; ++i) {
    win::test::advance_tick(16);
    task_run_all_due();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(med_shown_fetch_count(), 1) << "still waiting after five seconds";
  win::test::advance_tick(5500);
  task_run_all_due();
  EXPECT_EQ(med_shown_fetch_count(), 0) << "given up";
  EXPECT_EQ(natural(), 2);
  EXPECT_EQ(med_shown_fetch_count(), 0) << "not started again by a draw";
  med_shown_cache_clear();
  inet_cache_stop();
}

// An item whose location is held in it as an expression: a fetch that
// failed is not asked for again at each draw, but the address the
// expression gives later is fetched.
TEST_F(NetPieceTest, AFailedFetchDoesNotHoldBackTheNextAddress) {
  ASSERT_EQ(inet_cache_start(), 1);
  med_shown_cache_clear();
  declare("pic");
  const IconId pictures = add(root(), ND_DISPLAY, "pictures");
  const std::vector<uint8_t> block =
      media_test::expression_picture_block(pictures, "pic", MED_LOCATION_EMBEDDED);
  ASSERT_FALSE(block.empty());
  const auto point_at = [&](const std::string& where) {
    ASSERT_EQ(ex_set_variable_string(expr_test::kContext, ut_find_user_variable(nd_make_id(1, 0), "pic"), 0,
                                     where.c_str()),
              0);
  };
  const auto natural = [&] { return media_test::stored_item_natural(block, pictures); };
  const auto fails = [&](const std::string& where) {
    point_at(where);
    EXPECT_EQ(natural(), 2);
    EXPECT_EQ(med_shown_fetch_count(), 1) << "fetched";
    EXPECT_EQ(media_test::run_shown_fetches(), 0);
    EXPECT_EQ(natural(), 2);
    EXPECT_EQ(med_shown_fetch_count(), 0) << "the failed address is not asked for again";
  };
  {
    SCOPED_TRACE("first");
    fails(url("/files/missing.png"));
  }
  {
    SCOPED_TRACE("the next address");
    fails(url("/404"));
  }
  {
    // Only the item's last address is remembered.
    SCOPED_TRACE("the first again");
    fails(url("/files/missing.png"));
  }
  med_shown_cache_clear();
  inet_cache_stop();
}

// A piece closed while a picture it showed is still being fetched: the
// fetch goes with it, and nothing of it comes back to a later piece.
TEST_F(NetPieceTest, AClosedPieceGivesUpItsFetches) {
  ASSERT_EQ(inet_cache_start(), 1);
  med_shown_cache_clear();
  const IconId pictures = add(root(), ND_DISPLAY, "pictures");
  const std::vector<uint8_t> block = media_test::linked_picture_block(pictures, url("/stall-part"));
  ASSERT_FALSE(block.empty());
  engine_test::Picture p;
  const win::RECT at{10, 10, 50, 30};
  ASSERT_EQ(pig_record_media(&p.r.c, &at, 1, &at, block.data(), uint32_t(block.size())), 0);
  p.store(pictures);
  EngineTest::start();
  const int tasks = task_count();
  for (int i = 0; i < 200 && !ex_kernel_ended(); ++i) ex_tick();
  ex_flush_pending_update();
  ASSERT_EQ(med_shown_fetch_count(), 1);
  EXPECT_EQ(task_count(), tasks + 1);
  for (int i = 0; i < 20; ++i) {
    win::test::advance_tick(16);
    ex_idle_pass(TASK_ALL_KINDS);
  }
  ASSERT_EQ(med_shown_fetch_count(), 1) << "still under way";
  cl_close_current_piece(0);
  EXPECT_EQ(med_shown_fetch_count(), 0);
  task_run_all_due();
  EXPECT_EQ(task_count(), tasks) << "nor its task";
  inet_cache_stop();
}

}  // namespace
