// Engine state accessors: score counters and the percentages read through
// system variables, container records, session data and the sync timer,
// engine tasks with suspension and persistence, and display stamps with
// dead ranges and renumbering.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/exdata.h"
#include "engine/experm.h"
#include "engine/exseq.h"
#include "engine/extask.h"
#include "engine_test_util.h"
#include "expr/sysvar.h"
#include "frame/le.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;

struct StateTest : EngineTest {
  static std::string sysvar(const char* name) {
    ExprValue v;
    ev_init_value(&v);
    sysvar_get(0, sysvar_lookup(name), 0, &v);
    const std::string s = text_of(v);
    ev_free_value(&v);
    return s;
  }
  static void set_sysvar(const char* name, int32_t value) {
    ExprValue v;
    ev_set_integer(value, &v);
    sysvar_set(0, sysvar_lookup(name), 0, &v);
  }
};

TEST_F(StateTest, ScoreCountersAndPercentages) {
  start();
  EXPECT_EQ(sysvar("PercentCorrect"), "0");  // nothing judged yet
  set_sysvar("TotalCorrect", 1);
  set_sysvar("TotalWrong", 2);
  EXPECT_EQ(sysvar("PercentCorrect"), "33");
  EXPECT_EQ(sysvar("PercentWrong"), "66");
  set_sysvar("TotalCorrect", -5);
  EXPECT_EQ(sysvar("TotalCorrect"), "0");
  // The counters are saved with the state and come back on resume.
  set_sysvar("JudgedInteractions", 7);
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  EXPECT_EQ(sysvar("JudgedInteractions"), "7");
  EXPECT_EQ(sysvar("TotalWrong"), "2");
}

TEST_F(StateTest, ContainerRecordsDefaultsAndPersistence) {
  const IconId dec = add(root(), ND_DECISION, "D");
  add(dec, ND_MAP, "p1");
  add(dec, ND_MAP, "p2");
  start();
  EXPECT_EQ(ex_rec_exists(dec), 0);
  EXPECT_EQ(ex_rec_continue(dec), 1);  // no record: continue reads 1
  EXPECT_EQ(ex_rec_count(dec), 0);
  EXPECT_EQ(ex_rec_path_count(dec), 2);  // creating the record counts the paths
  EXPECT_EQ(ex_rec_add_count(dec, 3), 3);
  ex_rec_set_status(dec, 2);
  ex_rec_set_value(dec, 42);
  EXPECT_EQ(ex_rec_set_force_caps(dec, 1), 0);
  EXPECT_EQ(ex_rec_set_force_caps(dec, 0), 1);
  const uint16_t set[] = {5 * 4 + 1, 9 * 4};
  ex_rec_set_display_set(dec, set, 2);
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  EXPECT_EQ(ex_rec_count(dec), 3);
  EXPECT_EQ(ex_rec_status(dec), 2);
  EXPECT_EQ(ex_rec_value(dec), 42);
  uint16_t back[4] = {};
  ASSERT_EQ(ex_rec_display_set(dec, back, 4), 2);
  EXPECT_EQ(back[0], set[0]);
  EXPECT_EQ(back[1], set[1]);
}

TEST_F(StateTest, SyncTimerFreezesWhilePaused) {
  win::test::set_tick(10000);
  start();
  win::test::advance_tick(1500);
  EXPECT_EQ(ex_sync_elapsed(), 1500u);
  EXPECT_FALSE(ex_sync_due(2));
  ex_set_running(0);
  EXPECT_TRUE(ex_sync_due(100));  // a SyncWait while paused returns at once
  win::test::advance_tick(5000);
  ex_set_running(1);
  EXPECT_EQ(ex_sync_elapsed(), 1500u);  // the pause does not count
  // An armed sync point holds the wait until its icon is reached.
  const IconId icon = nd_make_id(1, 7);
  ex_sync_point(2, icon);
  win::test::advance_tick(3000);
  EXPECT_FALSE(ex_sync_due(1));
  ex_sync_reached(2, ND_CALC, icon);
  EXPECT_EQ(ex_sync_elapsed(), 0u);
  win::test::use_real_clock();
}

TEST_F(StateTest, EngineTasksOnePerIdentityAndSuspendedWhilePaused) {
  static int fired;
  fired = 0;
  auto saved = ex_task_set_function(EXT_RESPONSE, [](int32_t a1, int32_t) {
    ++fired;
    return a1;  // a1 0 ends the task
  });
  start();
  ASSERT_EQ(ex_task_add(EXT_RESPONSE, 1, 2, 10), 1);
  ASSERT_EQ(ex_task_add(EXT_RESPONSE, 1, 2, 10), 1);
  EXPECT_EQ(ex_task_count(), 1);
  ex_set_running(0);
  ex_task_add(EXT_RESPONSE, 0, 0, 10);
  for (int i = 0; i < 3; ++i) task_run_due(TASK_ALL_KINDS);
  EXPECT_EQ(fired, 0);  // paused: nothing runs
  ex_set_running(1);
  task_run_due(TASK_ALL_KINDS);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(ex_task_exists(EXT_RESPONSE, 0, 0));  // it answered 0
  EXPECT_TRUE(ex_task_exists(EXT_RESPONSE, 1, 2));
  ex_task_remove(EXT_RESPONSE, 1, 2);
  EXPECT_EQ(ex_task_count(), 0);
  ex_task_set_function(EXT_RESPONSE, saved);
}

TEST_F(StateTest, SaveRecordsTasksAndTasksComeBackOnResume) {
  start();
  ex_save_records_every(5);
  EXPECT_TRUE(ex_task_exists(EXT_SAVE, 1, 0));
  ex_save_records_every(0);
  EXPECT_FALSE(ex_task_exists(EXT_SAVE, 1, 0));
  EXPECT_TRUE(ex_task_exists(EXT_SAVE, 0, 0));
  // The one-shot save posts its request at the next idle pass and is gone.
  ex_idle_pass(TASK_ALL_KINDS);
  EXPECT_FALSE(ex_task_exists(EXT_SAVE, 0, 0));
  ex_save_records_every(5);
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  EXPECT_EQ(ex_task_count(), 0);  // freeing the modules removes the tasks
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  EXPECT_TRUE(ex_task_exists(EXT_SAVE, 1, 0));
}

TEST_F(StateTest, DeadRangesWidenOverlapsAndIgnoreEmptyRanges) {
  start();
  ex_add_dead_range(8, 12);
  ex_add_dead_range(5, 9);
  EXPECT_EQ(ex_dead_range_count(), 1);
  for (int s : {5, 9, 12}) EXPECT_TRUE(ex_stamp_dead(s)) << s;
  EXPECT_FALSE(ex_stamp_dead(4));
  EXPECT_FALSE(ex_stamp_dead(13));
  EXPECT_TRUE(ex_stamp_dead(0));
  ex_add_dead_range(10, 9);
  EXPECT_EQ(ex_dead_range_count(), 1);
  ex_add_dead_range(20, 21);
  EXPECT_EQ(ex_dead_range_count(), 2);
}

TEST_F(StateTest, RenumberingKeepsTheOrderOfLiveStamps) {
  std::vector<IconId> icons;
  for (int i = 0; i < 6; ++i) icons.push_back(add(root(), ND_CALC, "c"));
  start();
  // Stamps far apart, some of them dead.
  int stamp = 1;
  for (IconId icon : icons) {
    while (ex_stamp_counter() < stamp) ex_next_stamp();
    ex_icon_word_set(icon, EXW_STAMP_MASK, static_cast<uint32_t>(ex_next_stamp()));
    stamp += 60;
  }
  ex_add_dead_range(120, 130);  // the third icon's stamp (121)
  while (ex_stamp_counter() <= 510) ex_next_stamp();
  const int next = ex_next_stamp();  // passes 510: renumbers first
  std::vector<int> after;
  for (IconId icon : icons) after.push_back(static_cast<int>(ex_icon_word(icon) & EXW_STAMP_MASK));
  EXPECT_EQ(after[2], 0);  // the dead stamp is cleared
  std::vector<int> live{after[0], after[1], after[3], after[4], after[5]};
  EXPECT_TRUE(std::is_sorted(live.begin(), live.end()));
  EXPECT_EQ(std::adjacent_find(live.begin(), live.end()), live.end()) << "live stamps stay distinct";
  EXPECT_LT(next, 20);
  EXPECT_EQ(ex_dead_range_count(), 0);
}

TEST_F(StateTest, The512thContainerEntryRenumbersBeforeStamping) {
  const IconId dec = add(root(), ND_DECISION, "D");
  start();
  while (ex_stamp_counter() < 511) ex_next_stamp();
  ex_set_current(dec, EXK_ENTER);
  ex_kernel_step();
  const int s = static_cast<int>(ex_icon_word(dec) & EXW_STAMP_MASK);
  EXPECT_GT(s, 0);
  EXPECT_LT(s, 511);
  EXPECT_EQ(ex_stamp_counter(), s + 1);
}

// A walk over the running file reads every icon's word in the table, icons
// made after the start among them.
TEST_F(StateTest, WalkingIconsCoversTheWholeFileFirst) {
  start();
  uint32_t size = 0;
  ASSERT_NE(ex_icon_table(&size), nullptr);
  const uint32_t words_at_start = size / 4;
  // Enough icons that the file gains slots past the table.
  IconId last = 0;
  while (nd_slot_count(1) <= words_at_start) last = add(root(), ND_CALC, "c");
  ex_icon_table(&size);
  ASSERT_LE(size / 4, nd_id_number(last));
  struct Walk {
    uint32_t uninitialised = 0, highest = 0;
    IconId stop_at = 0;
  } walk;
  auto visit = [](IconId icon, void* data) {
    auto* w = static_cast<Walk*>(data);
    uint32_t bytes = 0;
    const uint8_t* table = ex_icon_table(&bytes);
    const uint32_t n = nd_id_number(icon);
    w->highest = std::max(w->highest, n);
    if (4 * n + 4 > bytes || !(le_get32(table + 4 * n) & EXW_INITIALISED)) ++w->uninitialised;
    return icon == w->stop_at ? 0 : 1;
  };
  EXPECT_EQ(ex_walk_icons(root(), 5, visit, &walk), 0u);  // ran to the end
  EXPECT_GE(walk.highest, words_at_start);                // icons past the old table were met
  EXPECT_EQ(walk.uninitialised, 0u);
  // It stops where the function says, as the store's walk does.
  walk = Walk{};
  walk.stop_at = last;
  EXPECT_EQ(ex_walk_icons(root(), 5, visit, &walk), last);
}

}  // namespace
