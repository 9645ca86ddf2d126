// The kernel's walk over a fixture piece, one transition per idle step:
// the trace of icons and engine messages, pause, resume and restart in the
// middle of a map, requests, wait states, the icon log and the key queue.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/exnodes.h"
#include "engine/exobj.h"
#include "engine/extask.h"
#include "engine_test_util.h"
#include "fileops/open.h"
#include "frame/le.h"
#include "frame/main_w.h"
#include "store/ans.h"
#include "store/ndcopy.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"

namespace {

using engine_test::EngineTest;

struct KernelTest : EngineTest {
  IconId a = 0, m = 0, b = 0, n = 0, c = 0, d = 0;
  // root: A "x := 1", map M [B "x := x + 10", map N [C "y := x * 2"]], D "z := y + 1"
  void build() {
    declare("x");
    declare("y");
    declare("z");
    a = add(root(), ND_CALC, "A", "x := 1");
    m = add(root(), ND_MAP, "M");
    b = add(m, ND_CALC, "B", "x := x + 10");
    n = add(m, ND_MAP, "N");
    c = add(n, ND_CALC, "C", "y := x * 2");
    d = add(root(), ND_CALC, "D", "z := y + 1");
  }
};

TEST_F(KernelTest, FixturePieceRunsInFlowlineOrderToTheEnd) {
  build();
  start();
  run_to_end();
  ASSERT_TRUE(ex_kernel_ended());
  trace.push_back("x=" + value("x"));
  trace.push_back("y=" + value("y"));
  trace.push_back("z=" + value("z"));
  // Icon numbers in the trace are those of the fixture: A is the first
  // author icon after the calculation the expression fixture makes.
  std::vector<std::string> expected = read_lines("maps_and_calcs.trace");
  for (auto& line : expected) {
    for (auto [name, icon] : {std::pair{"A", a}, {"M", m}, {"B", b}, {"N", n}, {"C", c}, {"D", d}}) {
      const std::string key = std::string("enter ") + name + " ";
      if (line.rfind(key, 0) == 0)
        line = "enter " + std::to_string(nd_id_number(icon)) + line.substr(key.size() - 1);
    }
  }
  EXPECT_EQ(trace, expected);
  // Once ended the kernel does nothing more and the tick says so.
  EXPECT_EQ(ex_tick(), 1);
  EXPECT_EQ(value("z"), "23");
}

TEST_F(KernelTest, OneTransitionPerStep) {
  build();
  start();
  // Root: enter, execute (its first child becomes current).
  EXPECT_EQ(ex_kernel_step(), 0);
  EXPECT_EQ(ex_current_icon(), root());
  EXPECT_EQ(ex_kernel_state(), EXK_EXECUTE);
  EXPECT_EQ(ex_kernel_step(), 0);
  EXPECT_EQ(ex_current_icon(), a);
  EXPECT_EQ(ex_kernel_state(), EXK_ENTER);
  // A calculation runs its calculation on entry, then is done and advances.
  EXPECT_EQ(ex_kernel_step(), 0);
  EXPECT_EQ(value("x"), "1");
  EXPECT_EQ(ex_kernel_state(), EXK_EXECUTE);
  EXPECT_EQ(ex_kernel_step(), 0);
  EXPECT_EQ(ex_kernel_state(), EXK_DONE);
  EXPECT_EQ(ex_kernel_step(), 0);
  EXPECT_EQ(ex_current_icon(), m);
  EXPECT_TRUE(ex_icon_word(a) & EXW_DONE);
  EXPECT_FALSE(ex_icon_word(m) & EXW_DONE);
  // Stamps follow the order of entry.
  EXPECT_LT(ex_icon_word(root()) & EXW_STAMP_MASK, ex_icon_word(a) & EXW_STAMP_MASK);
}

TEST_F(KernelTest, EmptyRootEndsAtTheFirstAdvance) {
  start();
  EXPECT_EQ(steps(100), 2);  // enter, execute; the third step is done, advances and ends
  EXPECT_TRUE(ex_kernel_ended());
}

TEST_F(KernelTest, PauseResumeAndRestartInTheMiddleOfAMap) {
  build();
  start();
  while (ex_current_icon() != c) ex_tick();
  EXPECT_EQ(value("x"), "11");
  EXPECT_EQ(value("y"), "");  // not assigned yet
  trace.clear();
  ex_set_running(0);
  EXPECT_TRUE(ex_is_paused());
  // A paused engine does not step in the idle pass; a second pause sends nothing.
  ex_set_running(0);
  for (int i = 0; i < 20; ++i) ex_idle_pass(TASK_ALL_KINDS);
  EXPECT_EQ(ex_current_icon(), c);
  EXPECT_EQ(value("y"), "");
  ex_set_running(1);
  ex_set_running(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"message pause", "message resume"}));
  run_to_end();
  EXPECT_EQ(value("z"), "23");
  // Restart from the middle of map M: modules are reset and initialised,
  // and the walk starts again at the root.
  ex_restart(0);
  for (int i = 0; i < 100 && ex_current_icon() != n; ++i) ex_tick();
  ASSERT_EQ(ex_current_icon(), n);
  trace.clear();
  ex_restart(0);
  EXPECT_EQ(trace, (std::vector<std::string>{"message reset", "message init"}));
  EXPECT_EQ(ex_current_icon(), root());
  EXPECT_EQ(ex_kernel_state(), EXK_ENTER);
  EXPECT_EQ(ex_icon_word(a) & EXW_DONE, 0u);
  run_to_end();
  EXPECT_EQ(value("z"), "23");
}

TEST_F(KernelTest, RestartAtAnIconOrPastIt) {
  build();
  start();
  ex_restart(static_cast<int32_t>(nd_id_number(b)));
  EXPECT_EQ(ex_current_icon(), b);
  EXPECT_EQ(ex_kernel_state(), EXK_ENTER);
  ex_restart(-static_cast<int32_t>(nd_id_number(b)));
  EXPECT_EQ(ex_kernel_state(), EXK_ADVANCE);
  ex_kernel_step();
  EXPECT_EQ(ex_current_icon(), n);  // B's successor comes first, B is not run
  run_to_end();
  EXPECT_EQ(value("y"), "0");  // x was never set: 0 * 2
}

TEST_F(KernelTest, EditorHandsTheStoppedIconBack) {
  build();
  start();
  while (ex_current_icon() != c) ex_kernel_step();
  ex_kernel_step();  // C entered: its calculation ran
  ex_set_running(0);
  EXPECT_EQ(ex_resume_at_icon(b, 2), 0);  // not the last stepped icon
  ASSERT_EQ(ex_resume_at_icon(c, 2), 1);
  EXPECT_EQ(ex_kernel_state(), EXK_ENTER);  // runs again from its entry
  EXPECT_FALSE(ex_is_paused());
  EXPECT_EQ(ex_resume_at_icon(c, 1), 0);  // form 1 needs the stop marker
}

// Deleting icons as the flowline editor does: each chosen icon unlinked,
// its icons freed from the bottom up, then the notice.
void delete_icons(const std::vector<IconId>& icons) {
  std::function<void(IconId)> free_tree = [&](IconId icon) {
    for (IconId child = nd_first_child(icon); child;) {
      const IconId next = nd_next_sibling(child);
      free_tree(child);
      child = next;
    }
    nd_delete_icon(icon);
  };
  for (IconId icon : icons) {
    nd_unlink_icon(icon);
    free_tree(icon);
  }
  const uint8_t notice[16] = {};
  ex_broadcast_edit(EX_EDIT_ICONS_DELETED, notice);
}

TEST_F(KernelTest, DeletingTheCurrentIconGoesOnAtTheNextSurvivor) {
  // root: A, M [B, W (waits for a key), E], D
  struct Case {
    const char* what;
    std::vector<char> deleted;
    std::vector<std::string> entered;  // after the deletion, to the end
  };
  const std::vector<Case> cases = {
      {"the waiting icon", {'W'}, {"E", "D"}},
      {"it and the rest of its map", {'W', 'E'}, {"D"}},  // M is not entered again
      {"its map", {'M'}, {"D"}},
      {"everything", {'A', 'M', 'D'}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::map<char, IconId> icon;
    icon['A'] = add(root(), ND_CALC, "A");
    icon['M'] = add(root(), ND_MAP, "M");
    icon['B'] = add(icon['M'], ND_CALC, "B");
    icon['W'] = add(icon['M'], ND_WAIT, "W");
    icon['E'] = add(icon['M'], ND_CALC, "E");
    icon['D'] = add(root(), ND_CALC, "D");
    nd_set_attr(icon['W'], 0x2000640, 1);
    std::map<std::string, std::string> name_of;
    for (auto [n, id] : icon) name_of["enter " + std::to_string(nd_id_number(id))] = std::string(1, n);
    start();
    for (int i = 0; i < 100 && !(ex_current_icon() == icon['W'] && ex_kernel_state() == EXK_WAIT); ++i)
      ex_kernel_step();
    ASSERT_EQ(ex_kernel_state(), EXK_WAIT);
    std::vector<IconId> chosen;
    for (char n : c.deleted) chosen.push_back(icon[n]);
    trace.clear();
    delete_icons(chosen);
    run_to_end(200);
    EXPECT_TRUE(ex_kernel_ended());
    std::vector<std::string> entered;
    for (const std::string& line : trace)
      for (const auto& [prefix, n] : name_of)
        if (line.rfind(prefix + " ", 0) == 0) entered.push_back(n);
    EXPECT_EQ(entered, c.entered);
    EXPECT_EQ(trace.empty() ? "" : trace.back(), "end");
  }
}

TEST_F(KernelTest, AResponseWhoseTypeChangesIsAnnouncedToTheModules) {
  const IconId inter = add(root(), ND_INTERACTION, "I");
  const IconId response = add(inter, ND_MAP, "R");
  static std::vector<std::pair<uint32_t, uint32_t>> notices;
  notices.clear();
  const EngineModuleHandler saved = ex_set_module_handler(5, [](EngineMessage* m) {
    if (m->code == EM_EDIT) notices.emplace_back(m->notice_kind, le_get32(m->notice + 1));
    return 0;
  });
  ans_set_type(response, ANS_HOT_SPOT);  // no run: nobody is told
  EXPECT_TRUE(notices.empty());
  start();
  ans_set_type(response, ANS_BUTTON_RESPONSE);
  ex_set_module_handler(5, saved);
  EXPECT_EQ(notices, (std::vector<std::pair<uint32_t, uint32_t>>{{7u, response}}));
}

TEST_F(KernelTest, VariablesTheAuthorChangesReachTheRunningPiece) {
  declare("x");
  add(root(), ND_CALC, "A", "x := 1");
  static std::vector<std::vector<uint32_t>> notices;
  notices.clear();
  const EngineModuleHandler saved = ex_set_module_handler(5, [](EngineMessage* m) {
    if (m->code == EM_EDIT)
      notices.push_back({m->notice_kind, le_get32(m->notice + 2), le_get16(m->notice + 10)});
    return 0;
  });
  start();
  run_to_end();
  ASSERT_EQ(value("x"), "1");
  nd_file_hooks().current_file = [] { return 1; };
  ExprValue v = num(42);
  EXPECT_EQ(ut_assign_value(nd_make_id(1, 0), ut_find_user_variable(nd_make_id(1, 0), "x"), &v), 0);
  EXPECT_EQ(value("x"), "42") << "the running value is the one given";
  const int y = declare("y");
  ut_delete_variable(0, nd_make_id(1, 0), y);
  nd_file_hooks().current_file = nullptr;
  ex_set_module_handler(5, saved);
  const std::vector<std::vector<uint32_t>> expected = {{0, nd_make_id(1, 0), static_cast<uint32_t>(y)},
                                                       {1, nd_make_id(1, 0), static_cast<uint32_t>(y)}};
  EXPECT_EQ(notices, expected);
}

TEST_F(KernelTest, PauseAfterAnInteractionUntilAClickOrKey) {
  declare("x");
  const IconId ia = add(root(), ND_INTERACTION, "I");
  add(root(), ND_CALC, "after", "x := 3");
  nd_set_attr(ia, 4, 1);
  ASSERT_NE(nd_get_attr(ia, 4), 0);
  start();
  for (int i = 0; i < 100 && ex_kernel_state() != EXK_PAUSED_AFTER; ++i) ex_kernel_step();
  ASSERT_EQ(ex_kernel_state(), EXK_PAUSED_AFTER);
  EXPECT_EQ(ex_current_icon(), ia);
  EXPECT_EQ(ex_kernel_step(), 1);  // held
  EXPECT_EQ(ex_end_pause(1), 1);
  EXPECT_EQ(ex_end_pause(1), 0);  // only from the pause
  run_to_end();
  EXPECT_EQ(value("x"), "3");
}

TEST_F(KernelTest, ModuleSlotsOutsideTheTableAreRefused) {
  for (int slot : {0, 25, -1}) {
    EngineMessage msg;
    msg.code = EM_INIT;
    EXPECT_EQ(ex_send_module(slot, &msg), EX_ERR_NO_MODULE) << slot;
    EXPECT_EQ(msg.state_length, 0) << "nothing was called for slot " << slot;
  }
}

TEST_F(KernelTest, ModulesAreCalledInSlotOrder) {
  std::vector<int> order;
  static std::vector<int>* seen;
  seen = &order;
  EngineModuleHandler saved[EX_MODULE_COUNT + 1];
  // Each slot records its number; the handlers come from a table of
  // lambdas that cannot capture, so they read the slot from a template.
  auto install = [&]<int... S>(std::integer_sequence<int, S...>) {
    ((saved[S + 1] = ex_set_module_handler(S + 1,
                                           [](EngineMessage*) {
                                             seen->push_back(S + 1);
                                             return 0;
                                           })),
     ...);
  };
  install(std::make_integer_sequence<int, EX_MODULE_COUNT>{});
  EngineMessage msg;
  msg.code = EM_PAUSE;
  ex_send_all(&msg);
  for (int s = 1; s <= EX_MODULE_COUNT; ++s) ex_set_module_handler(s, saved[s]);
  std::vector<int> expected;
  for (int s = 1; s <= EX_MODULE_COUNT; ++s) expected.push_back(s);
  EXPECT_EQ(order, expected);
}

// An icon with nothing in it stops the author's run and opens its editor;
// one whose content is a library icon's, or any in the runtime (which has
// no editors), is passed by and the piece goes on to its end.
TEST_F(KernelTest, AnEmptyIconStopsOnlyTheAuthorsOwnRun) {
  static int editors = 0;
  wind_set_open_fake([](int, uint32_t, const win::POINT*, win::HWND) {
    ++editors;
    return win::HWND{};
  });
  struct Case {
    const char* what;
    bool linked, runtime, stops;
  } cases[] = {
      {"the author's own", false, false, true},
      {"linked to a library", true, false, false},
      {"in the runtime", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    declare("z");
    add(root(), ND_CALC, "A", "z := 1");
    const IconId empty = add(root(), ND_CALC, "E");
    add(root(), ND_CALC, "D", "z := 5");
    if (c.linked) nd_set_library_link(empty, 1);
    open_set_presentation_only(c.runtime ? 1 : 0);
    editors = 0;
    start();
    // As the message loop: idle steps while the piece runs.
    for (int i = 0; i < 2000 && !ex_kernel_ended() && !ex_is_paused(); ++i) ex_tick();
    open_set_presentation_only(0);
    EXPECT_EQ(editors, c.stops ? 1 : 0);
    EXPECT_EQ(value("z"), c.stops ? "1" : "5");
    EXPECT_EQ(ex_kernel_ended() != 0, !c.stops);
    ex_stop();
    for (IconId icon = nd_first_child(root()); icon;) {
      const IconId next = nd_next_sibling(icon);
      nd_unlink_icon(icon);
      nd_delete_icon(icon);
      icon = next;
    }
  }
}

TEST_F(KernelTest, SetRunningOnAStoppedEngineDoesNothing) {
  EXPECT_EQ(ex_set_running(1), 0);
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(ex_is_paused());
  EXPECT_EQ(ex_tick(), 1);
}

TEST_F(KernelTest, RequestsRunBetweenStepsAndASecondOneIsDropped) {
  build();
  start();
  static int calls;
  calls = 0;
  auto cb = [](int32_t arg, intptr_t data) { calls += arg + static_cast<int>(data); };
  EXPECT_NE(ex_post_request(EXK_REQ_CALLBACK, 2, cb, 3), nullptr);
  EXPECT_EQ(ex_post_request(EXK_REQ_CALLBACK, 100, cb, 0), nullptr);
  EXPECT_EQ(calls, 0);
  const IconId before = ex_current_icon();
  EXPECT_EQ(ex_kernel_step(), 0);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(ex_current_icon(), before);  // the step only ran the request
  // A jump request moves the walk.
  ASSERT_NE(ex_post_request(EXK_REQ_JUMP, static_cast<int32_t>(nd_id_number(d)), nullptr, 0), nullptr);
  ex_kernel_step();
  EXPECT_EQ(ex_current_icon(), d);
  EXPECT_EQ(ex_kernel_state(), EXK_ENTER);
}

TEST_F(KernelTest, QuitRequestEndsBetweenSteps) {
  build();
  start();
  ex_request_quit(0, 0);
  EXPECT_TRUE(ex_request_pending());
  ex_tick();
  EXPECT_FALSE(ex_request_pending());
  EXPECT_EQ(trace.back(), "quit 0");
}

TEST_F(KernelTest, WaitStatesHoldTheWalkUntilEnded) {
  declare("x");
  const IconId w = add(root(), ND_WAIT, "W");
  add(root(), ND_CALC, "after", "x := 5");
  // A wait icon ending on a key.
  nd_set_attr(w, 0x2000640, 1);
  start();
  while (ex_current_icon() != w || ex_kernel_state() != EXK_WAIT) ASSERT_EQ(ex_kernel_step(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ex_kernel_step(), 1);
  EXPECT_FALSE(ex_kernel_busy());
  // The wait swallows every key and ends on it.
  EXPECT_EQ(ex_offer_key('q'), 1);
  EXPECT_EQ(ex_kernel_state(), EXK_DONE);
  EXPECT_EQ(ex_offer_key('q'), 0);  // no longer waiting
  run_to_end();
  EXPECT_EQ(value("x"), "5");
}

TEST_F(KernelTest, WaitWithoutConditionsEndsAtOnce) {
  const IconId w = add(root(), ND_WAIT, "W");
  start();
  while (ex_current_icon() != w) ex_kernel_step();
  ex_kernel_step();  // enter
  ex_kernel_step();  // execute: nothing to wait for
  EXPECT_EQ(ex_kernel_state(), EXK_DONE);
}

TEST_F(KernelTest, WaitStatePairsSwapOnlyFromTheirState) {
  start();
  ex_set_kernel_state(EXK_EXECUTE);
  EXPECT_EQ(ex_end_wait_sync(), 0);
  ex_set_wait_sync();
  EXPECT_EQ(ex_kernel_step(), 1);  // a SyncWait holds the kernel
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT_SYNC);
  EXPECT_EQ(ex_end_wait_sync(), 1);
  EXPECT_EQ(ex_kernel_state(), EXK_EXECUTE);
  ex_set_wait_sound();
  EXPECT_EQ(ex_end_wait_input(), 0);
  EXPECT_EQ(ex_end_wait_sound(), 1);
}

TEST_F(KernelTest, ContainerLeftWaitingByItsPassCountsAsDone) {
  static NodeHandler saved;
  saved = ex_set_node_handler(ND_DECISION, [](NodeMessage* msg) {
    if (msg->code == NM_PASS) ex_set_wait_sync();
    return 0;
  });
  const IconId dec = add(root(), ND_DECISION, "D");
  start();
  while (ex_current_icon() != dec) ex_kernel_step();
  ex_kernel_step();
  EXPECT_EQ(ex_kernel_state(), EXK_DONE);
  EXPECT_EQ(ex_current_decision(), dec);
  ex_set_node_handler(ND_DECISION, saved);
}

TEST_F(KernelTest, IconLogKeepsTheRingAndAnswersZeroOutsideIt) {
  build();
  start();
  ex_set_icon_log_depth(3);
  run_to_end();
  EXPECT_EQ(ex_icon_log(0), d);
  EXPECT_EQ(ex_icon_log(1), c);
  EXPECT_EQ(ex_icon_log(3), b);
  EXPECT_EQ(ex_icon_log(4), 0u);
  EXPECT_EQ(ex_icon_log(101), 0u);
  EXPECT_EQ(ex_icon_log(-1), 0u);
  ex_set_icon_log_depth(500);
  EXPECT_EQ(ex_icon_log_depth(), 100);
  EXPECT_EQ(ex_icon_log(10), 0u);  // the ring has not filled that far
}

TEST_F(KernelTest, KeyQueueOrderUngetFilterAndLimit) {
  ExKeyEvent e;
  e.kind = 1;
  e.flags = 0;
  EXPECT_EQ(exk_post_key_event(&e), 0);  // a key-down without a key code
  e.flags = 'a' | 0x20000 | 0x100000;
  EXPECT_EQ(exk_post_key_event(&e), 1);
  e.kind = 9;
  EXPECT_EQ(exk_post_key_event(&e), 0);
  ExKeyEvent got;
  ASSERT_EQ(exk_take_key_event(&got), 1);
  // Printable keys lose the Shift bit, and bits 20 and 21 always go.
  EXPECT_EQ(got.flags, 'a');
  EXPECT_EQ(exk_unget_key_event(&got), 1);
  EXPECT_EQ(exk_key_count(), 1);
  ASSERT_TRUE(exk_take_key_event(&got));
  EXPECT_EQ(got.flags, 'a');
  for (int i = 0; i < EXK_KEY_QUEUE_SIZE + 20; ++i) {
    ExKeyEvent k;
    k.kind = 2;
    k.flags = i;
    exk_queue_key_event(&k);
  }
  EXPECT_EQ(exk_key_count(), EXK_KEY_QUEUE_SIZE);
  ASSERT_TRUE(exk_take_key_event(&got));
  EXPECT_EQ(got.flags, 0);  // the oldest first; the extras were dropped
}

TEST_F(KernelTest, SimulatedKeyQueuesDownCharacterAndEnd) {
  exk_queue_key('k');
  ASSERT_EQ(exk_key_count(), 3);
  ExKeyEvent e;
  exk_take_key_event(&e);
  EXPECT_EQ(e.kind, 1);
  exk_take_key_event(&e);
  EXPECT_EQ(e.kind, 2);
  EXPECT_EQ(e.flags, 'k');
  exk_take_key_event(&e);
  EXPECT_EQ(e.kind, 0);
}

TEST_F(KernelTest, IdleStepLetsTheLoopSleepOnlyWhenNothingIsLeft) {
  build();
  start();
  EXPECT_EQ(ex_idle_pass(TASK_ALL_KINDS), 0);  // the walk has work
  run_to_end();
  EXPECT_EQ(ex_idle_pass(TASK_ALL_KINDS), 1);
  EXPECT_TRUE(ex_sleeping());
  // Without the presentation window the engine does not run at all.
  ex_restart(0);
  scr_detach_window();
  EXPECT_FALSE(ex_kernel_busy());
  EXPECT_EQ(ex_idle_pass(TASK_ALL_KINDS), 1);
  EXPECT_EQ(ex_current_icon(), root());
  scr_attach_window(stage);
}

}  // namespace

namespace {

using engine_test::EngineTest;

struct IdleTest : EngineTest {
  void TearDown() override {
    win::MSG msg;
    while (win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
    }
    g_main_window = nullptr;
    EngineTest::TearDown();
  }
};

TEST_F(IdleTest, FutureTasksLetTheLoopSleepOnTimerTwo) {
  g_main_window = stage;
  start();
  run_to_end();
  ASSERT_EQ(ex_task_add(EXT_RESPONSE, 9, 9, 60000), 1);
  ex_idle_pass(TASK_ALL_KINDS);                // the new task's first pass is due at once
  EXPECT_EQ(ex_idle_pass(TASK_ALL_KINDS), 1);  // the rest is in the future: a timer wakes the loop
  EXPECT_TRUE(ex_sleeping());
  // Waking a sleeping engine posts the timer message at once.
  ex_wake();
  win::MSG msg;
  ASSERT_TRUE(win::PeekMessageA(&msg, nullptr, win::WM_TIMER, win::WM_TIMER, win::PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(ex_sleeping());
}

TEST_F(IdleTest, TimerMessagesInARowDoNotStarveThePass) {
  win::PostMessageA(stage, win::WM_TIMER, 2, 0);
  EXPECT_EQ(ex_message_waiting(), 1);
  EXPECT_EQ(ex_message_waiting(), 0);  // the same timer message again
  win::MSG msg;
  win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE);
  EXPECT_EQ(ex_message_waiting(), 0);  // nothing waiting
  win::PostMessageA(stage, win::WM_TIMER, 2, 0);
  EXPECT_EQ(ex_message_waiting(), 1);  // after a pause in the stream it counts again
}

TEST_F(IdleTest, EraseIconErasesTheObjectsOfItsList) {
  const IconId shown = add(root(), ND_DISPLAY, "shown");
  const IconId kept = add(root(), ND_DISPLAY, "kept");
  const IconId erase = add(root(), ND_ERASE, "erase");
  DisplayObject r{};
  r.length = sizeof(DisplayObject);
  r.message = dobj_default_message;
  start();
  ASSERT_NE(ex_add_object(&r, 1, shown, 0, 0, 1), 0u);
  ASSERT_NE(ex_add_object(&r, 1, kept, 0, 0, 1), 0u);
  // The erase list: {u16 icon number, i16 object number}, and an entry of
  // an icon that does not exist.
  const uint8_t list[8] = {static_cast<uint8_t>(nd_id_number(shown)),
                           static_cast<uint8_t>(nd_id_number(shown) >> 8),
                           0,
                           0,
                           0xFE,
                           0x7F,
                           0,
                           0};
  ASSERT_EQ(nd_put_block(erase, 11, list, sizeof list), 0);
  run_to_end();
  EXPECT_FALSE(ex_object_exists(shown, 0));
  EXPECT_TRUE(ex_object_exists(kept, 0));
}

}  // namespace
