// Timed tasks due in order on a driven clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/clk.h"
#include "frame/task.h"
#include "win/kernel_testing.h"

namespace {

// A task record with the caller's data behind the fixed fields.
struct LogTask {
  // Must stay the first member: callbacks receive a TimedTask pointer and cast it back to LogTask,
  // which works only while both share one address.
  TimedTask task;
  char name;
};

// Collects "name@milliseconds" for each run, so one comparison checks both order and time.
std::vector<std::string> g_log;

// Result 0 keeps the task, which then runs again after its interval.
int log_run(TimedTask* t) {
  auto* rec = reinterpret_cast<LogTask*>(t);
  g_log.push_back(std::string(1, rec->name) + "@" + std::to_string(clk_get_millis()));
  return 0;
}

// Result 1 finishes the task.
int run_once(TimedTask* t) {
  log_run(t);
  return 1;
}

int stop_walk(TimedTask* t) {
  log_run(t);
  return 2;
}

LogTask make(char name) {
  LogTask rec{};
  rec.name = name;
  return rec;
}

class TaskTest : public ::testing::Test {
 protected:
  // The driven clock is set before clk_init and task_init, so both start from tick 1000 and the
  // expected times can be written as fixed numbers.
  void SetUp() override {
    win::test::set_tick(1000);
    clk_init();
    ASSERT_EQ(task_init(), 1);
    g_log.clear();
  }
  // Tasks go before the clock they are timed by, and the real clock comes back last so that later
  // tests do not inherit the driven one.
  void TearDown() override {
    task_free_all();
    clk_shutdown();
    win::test::use_real_clock();
  }
  // Runs a pass at each millisecond until `until`.
  static void run_until(uint32_t until) {
    // The clock moves before each pass, so there is no pass at the starting millisecond, and the
    // last one falls exactly on `until`.
    while (clk_get_millis() < until) {
      win::test::advance_tick(1);
      task_run_all_due();
    }
  }
};

TEST_F(TaskTest, RunsAtTheNextPassThenEveryIntervalLess56) {
  LogTask rec = make('a');
  ASSERT_NE(task_set(0, &rec.task, sizeof rec, log_run, 500, 1), 0);
  // 500 less 56 is 444, so the runs fall at 1444 and 1888; the next would be at 2332, after the
  // loop ends.
  EXPECT_EQ(task_next_due(0), 444u);
  run_until(2000);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a@1444", "a@1888"}));
}

TEST_F(TaskTest, AddedTasksAreDueAtOnceAndNumberedInOrder) {
  LogTask a = make('a');
  a.task.size = sizeof a;
  a.task.callback = log_run;
  a.task.interval = 100;
  a.task.kind = 1;
  EXPECT_EQ(task_add(&a.task), 1);
  // Adding the same record twice makes two separate tasks with their own numbers.
  EXPECT_EQ(task_add(&a.task), 2);
  EXPECT_EQ(task_next_due(0), 0u);
  EXPECT_EQ(task_run_due(1), 1);  // both ran and want to run again
  EXPECT_EQ(g_log.size(), 2u);
  TimedTask small{};
  small.size = 4;
  EXPECT_EQ(task_add(&small), 0);  // smaller than its fixed fields
}

TEST_F(TaskTest, DueTasksRunInListOrderAsTheClockReachesThem) {
  LogTask slow = make('s');
  LogTask fast = make('f');
  task_set(0, &slow.task, sizeof slow, log_run, 356, 1);  // due every 300
  task_set(0, &fast.task, sizeof fast, log_run, 156, 1);  // due every 100
  run_until(1650);
  // Both are due at 1300 and 1600, and the slow one runs first there because it was added first.
  EXPECT_EQ(g_log, (std::vector<std::string>{"f@1100", "f@1200", "s@1300", "f@1300", "f@1400", "f@1500",
                                             "s@1600", "f@1600"}));
}

TEST_F(TaskTest, AFinishedTaskRunsOnceAndIsFreedAtTheEndOfItsPass) {
  LogTask once = make('o');
  LogTask keep = make('k');
  task_set(0, &once.task, sizeof once, run_once, 100, 1);
  // Due 9944 ms from now, far beyond this test, so this task never logs and only shows that an
  // unfinished task stays in the count.
  task_set(0, &keep.task, sizeof keep, log_run, 10000, 1);
  EXPECT_EQ(task_count(), 2);
  run_until(1100);
  EXPECT_EQ(g_log, (std::vector<std::string>{"o@1044"}));
  EXPECT_EQ(task_count(), 1);
  run_until(1500);
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(TaskTest, SuspendedTasksNeverRunNorKeepWorkPending) {
  LogTask rec = make('z');
  rec.task.size = sizeof rec;
  rec.task.callback = log_run;
  rec.task.interval = 10;
  rec.task.kind = 1;
  rec.task.suspended = 1;
  ASSERT_NE(task_add(&rec.task), 0);
  EXPECT_EQ(task_run_due(TASK_ALL_KINDS), 0);
  win::test::advance_tick(1000);
  EXPECT_EQ(task_run_due(TASK_ALL_KINDS), 0);
  EXPECT_TRUE(g_log.empty());
  // This value is the answer when no task can come due; it is not a real waiting time.
  EXPECT_EQ(task_next_due(0), 0xFFFFFFFEu);  // nothing counts
}

TEST_F(TaskTest, APassRunsOnlyTheKindsOfItsMask) {
  LogTask one = make('1');
  LogTask two = make('2');
  // An interval of 56 leaves a wait of 0, so both tasks are due without moving the clock and only
  // the mask decides which one runs.
  task_set(0, &one.task, sizeof one, log_run, 56, 1);
  task_set(0, &two.task, sizeof two, log_run, 56, 2);
  task_run_due(1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"1@1000"}));
  task_run_due(2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"1@1000", "2@1000"}));
}

TEST_F(TaskTest, ResultTwoEndsThePass) {
  LogTask a = make('a');
  LogTask b = make('b');
  task_set(0, &a.task, sizeof a, stop_walk, 56, 1);
  task_set(0, &b.task, sizeof b, log_run, 56, 1);
  task_run_all_due();
  // The second task was due as well, but the first one's result ended the pass before it was
  // reached.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a@1000"}));
}

TEST_F(TaskTest, AfterTheTimeBaseWrapsTasksAreDueAtOnce) {
  win::test::set_tick(0xFFFFF000u);
  LogTask rec = make('w');
  task_set(0, &rec.task, sizeof rec, log_run, 2056, 1);  // due at 0xFFFFF7D0
  task_run_all_due();
  EXPECT_TRUE(g_log.empty());
  // A plain comparison of 5 with 0xFFFFF7D0 would leave the task waiting for almost a whole turn
  // of the counter.
  win::test::set_tick(5);  // wrapped before the due time came
  task_run_all_due();
  EXPECT_EQ(g_log, (std::vector<std::string>{"w@5"}));
}

TEST_F(TaskTest, NextDueWithTheFlagAllowsTwoMilliseconds) {
  LogTask rec = make('n');
  task_set(0, &rec.task, sizeof rec, log_run, 66, 1);  // due in 10
  EXPECT_EQ(task_next_due(0), 10u);
  EXPECT_EQ(task_next_due(1), 8u);
  win::test::advance_tick(8);
  // Two milliseconds remain, and the allowance brings them to 0. Once the time has passed the
  // answer stays 0 and does not wrap to a huge number.
  EXPECT_EQ(task_next_due(1), 0u);  // due in 2
  win::test::advance_tick(5);
  EXPECT_EQ(task_next_due(0), 0u);  // overdue
}

TEST_F(TaskTest, SetReplacesATaskAndRemoveFinishesOne) {
  LogTask a = make('a');
  LogTask b = make('b');
  int32_t n = task_set(0, &a.task, sizeof a, log_run, 56, 1);
  // A nonzero number replaces that task in place: the number is kept, the count stays 1 and only
  // the new record runs.
  EXPECT_EQ(task_set(n, &b.task, sizeof b, log_run, 56, 1), n);
  task_run_all_due();
  EXPECT_EQ(g_log, (std::vector<std::string>{"b@1000"}));
  EXPECT_EQ(task_count(), 1);
  task_remove(n);
  win::test::advance_tick(100);
  task_run_all_due();
  EXPECT_EQ(g_log.size(), 1u);
  // Counted only after a pass, because finished tasks are freed at the end of one.
  EXPECT_EQ(task_count(), 0);
  task_remove(0);  // matches nothing
}

// The child has a wait of 0 and is due the moment it is added, so only the rule about later passes
// keeps it from running at 1000. Returning 1 stops the parent from adding another child.
int adds_a_task(TimedTask* t) {
  log_run(t);
  static LogTask child = make('c');
  task_set(0, &child.task, sizeof child, log_run, 56, 1);
  return 1;
}

TEST_F(TaskTest, TasksAddedByACallbackRunInLaterPasses) {
  LogTask p = make('p');
  task_set(0, &p.task, sizeof p, adds_a_task, 56, 1);
  task_run_all_due();
  EXPECT_EQ(g_log, (std::vector<std::string>{"p@1000"}));
  win::test::advance_tick(1);
  task_run_all_due();
  EXPECT_EQ(g_log, (std::vector<std::string>{"p@1000", "c@1001"}));
}

TEST_F(TaskTest, WalkReachesTheCallersData) {
  LogTask a = make('x');
  task_set(0, &a.task, sizeof a, log_run, 1000, 1);
  std::string seen;
  // The lambda captures nothing, so it can serve as a plain callback; the string to fill travels
  // as an integer in `user`.
  auto visit = [](TimedTask* t, intptr_t user) {
    *reinterpret_cast<std::string*>(user) += reinterpret_cast<LogTask*>(t)->name;
    return 0;
  };
  EXPECT_EQ(task_walk(visit, reinterpret_cast<intptr_t>(&seen)), 0);
  EXPECT_EQ(seen, "x");
}

}  // namespace
