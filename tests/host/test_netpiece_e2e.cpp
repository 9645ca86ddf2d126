// A piece run by idle steps that reads over the network while a component
// animates on idle ticks: a scripting object asks the services object for
// idle notices, calculations read a 200 KB text and a media file from the
// loopback server by ReadURL (and a missing page, and a server that stalls
// after its headers, answered Continue and then Skip), a wait icon lets the
// driven clock run, a slow read is cancelled by Escape, and the object's
// count of notices comes back to the piece.
#include <gtest/gtest.h>

#include <string>

#include "../engine/engine_test_util.h"
#include "engine/exwind.h"
#include "frame/task.h"
#include "host/script.h"
#include "host/voknotify.h"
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

}  // namespace
