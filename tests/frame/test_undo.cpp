// Tests of the undo log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/undo.h"
#include "win/kernel_testing.h"

namespace {

// What the callbacks saw, as "kind:data" or "kind:data/flag".
std::vector<std::string> s_applied;
std::vector<std::string> s_discarded;
// The apply callback gets no pointer to its log, so it finds the log here. SetUp must set this
// before anything is applied.
UndoLog* s_log = nullptr;

// Entry data has a length and no terminator, so the string is built from the size.
std::string text(uint16_t kind, const void* data, uint16_t size) {
  return std::to_string(kind) + ":" + std::string(static_cast<const char*>(data), size);
}

// Records into the same log while undo_apply is still playing it. Adding 100 to the kind and "re-"
// to the data tells redo entries from the originals.
void on_apply(uint16_t kind, void* data, uint16_t size, int flag) {
  EXPECT_EQ(flag, 0);
  s_applied.push_back(text(kind, data, size));
  // Undoing a step records its inverse: the redo step.
  std::string redo = "re-" + std::string(static_cast<const char*>(data), size);
  EXPECT_EQ(
      undo_record(s_log, static_cast<uint16_t>(kind + 100), redo.data(), static_cast<uint32_t>(redo.size())),
      1);
}

// The flag is 1 for entries dropped after being applied and 0 for entries dropped without being
// played.
void on_discard(uint16_t kind, void* data, uint16_t size, int flag) {
  s_discarded.push_back(text(kind, data, size) + "/" + std::to_string(flag));
}

class UndoLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_applied.clear();
    s_discarded.clear();
    log_ = UndoLog{};
    log_.apply = on_apply;
    log_.discard = on_discard;
    s_log = &log_;
    ASSERT_EQ(undo_init(), 1);
  }
  // The allocation failure is switched off first so that it cannot reach later tests. The discard
  // callback is cleared so the cleanup logs nothing, and the log is emptied before undo_shutdown.
  void TearDown() override {
    win::test::fail_next_allocations(0);
    log_.discard = nullptr;
    undo_discard(&log_, 0);
    undo_shutdown();
  }
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void record(uint16_t kind, const std::string& data) {
    ASSERT_EQ(undo_record(&log_, kind, data.data(), static_cast<uint32_t>(data.size())), 1);
  }
  // Lists entries from newest to oldest, the reverse of the order they were recorded in.
  std::vector<std::string> walk() {
    std::vector<std::string> out;
    undo_walk(
        &log_,
        [](uint16_t kind, void* data, uint16_t size, void* user) {
          static_cast<std::vector<std::string>*>(user)->push_back(text(kind, data, size));
        },
        &out);
    return out;
  }
  UndoLog log_{};
};

TEST_F(UndoLogTest, EntriesAreDataThenKindThenSize) {
  EXPECT_EQ(undo_has_data(&log_), 0);
  record(7, "abc");
  EXPECT_EQ(undo_has_data(&log_), 1);
  // Three data bytes plus two for the kind and two for the size. With the size at the end, an
  // entry can be read backwards from the end of the log.
  EXPECT_EQ(log_.used, 7u);
  EXPECT_EQ(log_.step_open, 1);
  auto* p = static_cast<const unsigned char*>(win::GlobalDeref(log_.block));
  const unsigned char want[] = {'a', 'b', 'c', 7, 0, 3, 0};
  EXPECT_EQ(std::memcmp(p, want, sizeof(want)), 0);
}

TEST_F(UndoLogTest, ApplyPlaysTheLastEntryFirstAndKeepsTheRedoStep) {
  record(1, "first");
  record(2, "second");
  undo_end_step(&log_);
  EXPECT_EQ(log_.steps, 1u);
  undo_apply(&log_);
  EXPECT_EQ(s_applied, (std::vector<std::string>{"2:second", "1:first"}));
  // The played entries are discarded afterwards with flag 1, last first.
  EXPECT_EQ(s_discarded, (std::vector<std::string>{"2:second/1", "1:first/1"}));
  // The log now holds the redo step, closed: recorded as 102 then 101.
  EXPECT_EQ(walk(), (std::vector<std::string>{"101:re-first", "102:re-second"}));
  EXPECT_EQ(log_.step_open, 0);
  // The step that was played still counts, and the redo step is the second.
  EXPECT_EQ(log_.steps, 2u);

  // Applying again replays the redo step, last recorded first.
  s_applied.clear();
  undo_apply(&log_);
  // Undoing ran second then first, so the redo entries were recorded in that order; playing them
  // last first restores the original order, first then second.
  EXPECT_EQ(s_applied, (std::vector<std::string>{"101:re-first", "102:re-second"}));
}

TEST_F(UndoLogTest, ApplyClosesAnOpenStep) {
  record(3, "x");
  undo_apply(&log_);
  EXPECT_EQ(s_applied, (std::vector<std::string>{"3:x"}));
  EXPECT_EQ(log_.steps, 2u);  // the open step and the redo step
}

TEST_F(UndoLogTest, RecordingAfterTheStepEndsStartsANewLog) {
  record(1, "old");
  record(2, "older");
  undo_end_step(&log_);
  record(3, "new");
  // The closed step is dropped newest first with flag 0, since it was never applied.
  EXPECT_EQ(s_discarded, (std::vector<std::string>{"2:older/0", "1:old/0"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"3:new"}));
}

TEST_F(UndoLogTest, ForgetDiscardsEverything) {
  record(1, "a");
  record(2, "b");
  undo_forget(&log_);
  EXPECT_EQ(s_discarded, (std::vector<std::string>{"2:b/0", "1:a/0"}));
  EXPECT_EQ(undo_has_data(&log_), 0);
  EXPECT_EQ(log_.used, 0u);
  EXPECT_EQ(log_.step_open, 0);
}

TEST_F(UndoLogTest, EmptyEntriesDoNotHideTheOnesBefore) {
  record(1, "a");
  // An empty entry still takes four bytes for its kind and size. A walk that took size 0 for the
  // start of the log would lose "1:a".
  ASSERT_EQ(undo_record(&log_, 9, nullptr, 0), 1);
  record(2, "b");
  EXPECT_EQ(walk(), (std::vector<std::string>{"2:b", "9:", "1:a"}));
}

TEST_F(UndoLogTest, TheLogIsBoundedAndFailuresKeepIt) {
  std::string big(30000, 'z');
  record(1, big);
  record(2, big);                                         // 60008 bytes
  EXPECT_EQ(undo_record(&log_, 3, big.data(), 5500), 0);  // 65512 > 65504
  EXPECT_EQ(log_.used, 60008u);
  // 5492 bytes and the 4 bytes of kind and size bring 60008 to 65504, the largest size allowed.
  // After that even an empty entry is refused, since it would need 4 more.
  EXPECT_EQ(undo_record(&log_, 3, big.data(), 5492), 1);  // exactly 65504
  EXPECT_EQ(undo_record(&log_, 4, "", 0), 0);
  EXPECT_EQ(walk().size(), 3u);
}

TEST_F(UndoLogTest, SizesBeyondTheSizeFieldAreRefused) {
  std::vector<char> huge(70000, 'q');
  // The size field has 16 bits, so 65536 would be stored as 0.
  EXPECT_EQ(undo_record(&log_, 1, huge.data(), 65536), 0);
  EXPECT_EQ(undo_has_data(&log_), 0);
}

TEST_F(UndoLogTest, OutOfMemoryLeavesTheStepAsItWas) {
  record(1, "kept");
  win::test::fail_next_allocations(1);
  // Large enough that the log has to allocate more room, which is where the injected failure
  // strikes.
  std::string more(5000, 'm');
  EXPECT_EQ(undo_record(&log_, 2, more.data(), static_cast<uint32_t>(more.size())), 0);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(walk(), (std::vector<std::string>{"1:kept"}));
  // Four bytes of data and four of kind and size: the failed record left nothing behind.
  EXPECT_EQ(log_.used, 8u);
}

}  // namespace
