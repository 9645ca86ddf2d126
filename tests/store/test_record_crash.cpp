// Commits interrupted at every write: a scripted run of puts, deletes and
// commits is failed at its n-th write (and, separately, cut off there as a
// power loss would, under every policy of what the disk cache loses), for
// every n; reopened, the file must hold exactly the records of the last
// commit that completed or of the one under way. A flush failed at each of
// its turns, with the store living on through later commits, closes and
// reopens, is followed by a power cut at each later write.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "store/rm_internal.h"
#include "store_test_util.h"
#include "win/user_peers.h"

namespace {

using namespace store_test;

using State = std::map<uint16_t, Bytes>;

struct Op {
  enum Kind { kPut, kDelete, kCommit, kClose, kOpen } kind;
  uint16_t number = 0;
  int16_t type = 0;
  uint32_t size = 0;
  uint32_t seed = 0;
  int compaction = 0;  // of a commit, in scripts that choose it commit by commit
};

Bytes content(const Op& op) {
  return op.seed % 2 ? compressible(op.size, static_cast<uint8_t>(op.seed)) : noise(op.size, op.seed);
}

// The starting file and the script run over it (commits take the mode the
// test gives).
const std::vector<Op> kStart = {
    {Op::kPut, 1, 35, 3000, 1},  {Op::kPut, 2, -1, 200, 2},  {Op::kPut, 3, 41, 1000, 3},
    {Op::kPut, 4, -1, 65536, 4}, {Op::kPut, 5, 36, 517, 5},  {Op::kPut, 6, -1, 10, 6},
    {Op::kPut, 7, 35, 9000, 7},  {Op::kPut, 8, -2, 4000, 8}, {Op::kPut, 9, -1, 0, 9},
    {Op::kCommit, 0, 0, 0, 0},
};
// Small records early on fill the holes of the starting file, which must
// never include space the starting state still names; record 20 outgrowing
// its first place leaves a hole in the new space for compaction to close.
const std::vector<Op> kScript = {
    {Op::kPut, 24, -1, 400, 30},  {Op::kPut, 25, -1, 250, 32},   {Op::kPut, 26, -1, 600, 34},
    {Op::kPut, 27, 35, 800, 36},  {Op::kPut, 28, -1, 120, 38},   {Op::kPut, 3, 41, 1500, 11},
    {Op::kPut, 5, 36, 517, 12},   {Op::kDelete, 7, 0, 0, 0},     {Op::kPut, 20, -1, 20000, 14},
    {Op::kPut, 21, -1, 300, 15},  {Op::kPut, 20, -1, 21000, 16}, {Op::kDelete, 21, 0, 0, 0},
    {Op::kPut, 4, 35, 30000, 17}, {Op::kCommit, 0, 0, 0, 0},     {Op::kPut, 22, -1, 700, 18},
    {Op::kDelete, 1, 0, 0, 0},    {Op::kPut, 3, 41, 90, 19},     {Op::kPut, 8, -1, 20000, 20},
    {Op::kDelete, 2, 0, 0, 0},    {Op::kPut, 23, 35, 5000, 21},  {Op::kCommit, 0, 0, 0, 0},
};

// Saves of one or two records each, as an author makes them: from the third
// commit on, the directory goes to the place of the one two commits before,
// where only the entries that changed since are written.
const std::vector<Op> kSmallSaves = {
    {Op::kPut, 3, 41, 1000, 40}, {Op::kCommit, 0, 0, 0, 0},   {Op::kPut, 5, 36, 600, 41},
    {Op::kCommit, 0, 0, 0, 0},   {Op::kPut, 3, 41, 1000, 42}, {Op::kCommit, 0, 0, 0, 0},
    {Op::kPut, 25, -1, 90, 43},  {Op::kDelete, 6, 0, 0, 0},   {Op::kCommit, 0, 0, 0, 0},
    {Op::kPut, 1, 35, 3000, 44}, {Op::kCommit, 0, 0, 0, 0},   {Op::kPut, 5, 36, 700, 45},
    {Op::kCommit, 0, 0, 0, 0},
};

// The committed states the script passes through: before it, and after each
// of its commits.
std::vector<State> committed_states(const std::vector<Op>& script, const std::vector<Op>& start = kStart) {
  State s;
  for (const Op& op : start) {
    if (op.kind == Op::kPut) s[op.number] = content(op);
  }
  std::vector<State> states{s};
  for (const Op& op : script) {
    if (op.kind == Op::kPut) s[op.number] = content(op);
    if (op.kind == Op::kDelete) s.erase(op.number);
    if (op.kind == Op::kCommit) states.push_back(s);
  }
  return states;
}

enum class Fault { kFailWrite, kPowerCut };

struct RecordCrashTest : StoreTest {
  Bytes start_file;
  const std::vector<Op>* start = &kStart;
  const std::vector<Op>* script = &kScript;
  // The disk works again before the file is closed or the operation is
  // tried again after a failure (a program that lives on past the fault),
  // instead of these meeting the fault too.
  bool recover_before_close = false;

  void make_start() {
    fs::remove(host("s.qcr"));
    ASSERT_EQ(open(1, "s.qcr"), 0);
    for (const Op& op : *start) {
      if (op.kind == Op::kPut) {
        ASSERT_EQ(put(rm_make_id(1, op.number), op.type, content(op)), 0);
      }
    }
    ASSERT_EQ(rm_commit(1, 0), 0);
    ASSERT_EQ(rm_close_file(1), 0);
    start_file = file_bytes("s.qcr");
  }

  // Runs the script until an operation fails. With `retry`, a failed
  // operation is tried once more (a fault of the failing kind strikes only
  // once).
  // Returns the number of commits that reported success.
  int run(int mode, bool retry, bool* all_ok) {
    *all_ok = false;
    if (open(1, "s.qcr") != 0) return 0;
    int done = 0;
    for (const Op& op : *script) {
      int r = 0;
      for (int attempt = 0; attempt < (retry ? 2 : 1) && (attempt == 0 || r != 0); ++attempt) {
        if (attempt == 1 && recover_before_close) win::test::clear_write_faults();
        if (op.kind == Op::kPut) r = put(rm_make_id(1, op.number), op.type, content(op));
        if (op.kind == Op::kDelete) r = rm_delete_record(rm_make_id(1, op.number));
        if (op.kind == Op::kCommit) r = rm_commit(1, mode);
      }
      if (op.kind == Op::kCommit && r == 0) ++done;
      if (r != 0) {
        if (recover_before_close) win::test::clear_write_faults();
        rm_close_file(1);
        return done;
      }
    }
    *all_ok = rm_close_file(1) == 0;
    return done;
  }

  // Reads every record the script knows of; -1 when the file does not open.
  bool reopen(State* out) {
    if (open(2, "s.qcr", 0) != 0) return false;
    out->clear();
    for (uint16_t n = 1; n < 30; ++n) {
      bool ok = false;
      Bytes b = get(rm_make_id(2, n), &ok);
      if (ok) (*out)[n] = b;
    }
    rm_close_file(2);
    return true;
  }

  // Returns the first n whose fault came after the script's last write. With
  // a limit, every n up to it is run (a retried commit hides whether the
  // fault struck).
  int sweep(int mode, Fault fault, bool retry, int limit = 0,
            win::test::PowerCutPolicy policy = win::test::PowerCutPolicy::kKeepAll) {
    make_start();
    const std::vector<State> states = committed_states(*script);
    int n = 1;
    for (; n < (limit ? limit + 1 : 4000); ++n) {
      write_file("s.qcr", start_file);
      rm_shutdown();
      if (rm_startup() != 1) return 0;
      if (fault == Fault::kFailWrite) {
        win::test::fail_nth_write(n);
      } else {
        // A power loss tears a write at a sector boundary: the cut write
        // keeps nothing, or its first sector.
        win::test::power_cut_at_write(n, n % 2 ? 512u : 0u, policy, static_cast<uint32_t>(n));
      }
      bool all_ok = false;
      int done = run(mode, retry, &all_ok);
      bool cut = win::test::power_is_cut();
      // A script that got through is followed by a power cut all the same:
      // what it committed must already be on the disk.
      if (fault == Fault::kPowerCut && !cut) win::test::cut_power_now();
      win::test::clear_write_faults();
      rm_shutdown();
      if (rm_startup() != 1) return 0;
      State got;
      const int p = static_cast<int>(policy);
      EXPECT_TRUE(reopen(&got)) << "mode " << mode << " policy " << p << " write " << n;
      const State& before = states[done];
      const State& after = states[std::min<size_t>(done + 1, states.size() - 1)];
      EXPECT_TRUE(got == before || got == after)
          << "mode " << mode << " policy " << p << " write " << n << ": " << done << " commits done, "
          << got.size() << " records";
      // A fault of the failing kind strikes once, and a disk that works
      // again stays working: a commit tried again after it must go
      // through, whatever step it struck.
      if (retry && (fault == Fault::kFailWrite || recover_before_close)) {
        EXPECT_TRUE(all_ok) << "mode " << mode << " write " << n << ": a retried commit still failed";
      }
      if (all_ok && !cut) {
        // Every commit went through, retried or not.
        EXPECT_EQ(got, states.back()) << "mode " << mode << " write " << n;
        if (!limit) break;
      }
      if (::testing::Test::HasFailure()) break;
    }
    if (!limit) {
      EXPECT_GT(n, 20) << "the script should write more than this";
      EXPECT_LT(n, 4000) << "the sweep never reached the end of the script";
    }
    return n;
  }
};

TEST_F(RecordCrashTest, FailedWritesWithoutCompaction) {
  sweep(0, Fault::kFailWrite, false);
}
TEST_F(RecordCrashTest, FailedWritesCompactingNewSpace) {
  sweep(1, Fault::kFailWrite, false);
}
TEST_F(RecordCrashTest, FailedWritesCompactingTheWholeFile) {
  sweep(2, Fault::kFailWrite, false);
}
TEST_F(RecordCrashTest, FailedWritesInSmallSaves) {
  script = &kSmallSaves;
  sweep(0, Fault::kFailWrite, false);
  sweep(0, Fault::kFailWrite, true, sweep(0, Fault::kFailWrite, false));
}
TEST_F(RecordCrashTest, FailedCommitsThatAreTriedAgain) {
  for (int mode : {0, 1, 2}) {
    int writes = sweep(mode, Fault::kFailWrite, false);
    sweep(mode, Fault::kFailWrite, true, writes);
  }
}
// A compaction cut off part-way leaves its copy beside the piece, named for
// the piece and the program that wrote it; the next open removes it, and
// any other stale copy, but never one whose program still runs.
TEST_F(RecordCrashTest, AStoppedCompactionsCopyIsNamedForItsOwnerAndRemovedAtTheNextOpen) {
  make_start();
  char own[16], dead[16];
  std::snprintf(own, sizeof own, ".%08X.TMP", static_cast<unsigned>(win::GetCurrentProcessId()));
  std::snprintf(dead, sizeof dead, ".%08X.TMP", 0x7FFFFFFEu);  // above any process id
  auto copies = [this] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n != "s.qcr") names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  bool left = false;
  for (int n = 1; n < 400 && !left; ++n) {
    write_file("s.qcr", start_file);
    ASSERT_EQ(open(1, "s.qcr"), 0);
    ASSERT_EQ(put(rm_make_id(1, 40), -1, noise(100, 40)), 0);
    win::test::power_cut_at_write(n, 0);
    rm_commit(1, 2);
    rm_close_file(1);
    win::test::clear_write_faults();
    left = copies() == std::vector<std::string>{std::string("s.qcr") + own};
    if (!left) {
      ASSERT_TRUE(copies().empty()) << n;  // a failed copy is deleted
    }
  }
  ASSERT_TRUE(left) << "no cut left the copy behind";
  // Another program's copies: one still running (process 1), one long gone.
  write_file("s.qcr.00000001.TMP", Bytes(10, 1));
  write_file(std::string("s.qcr") + dead, Bytes(10, 2));
  write_file("other.qcr" + std::string(dead), Bytes(10, 3));  // another piece's
  ASSERT_EQ(open(2, "s.qcr", 0), 0);                          // reading only: nothing is removed
  rm_close_file(2);
  EXPECT_EQ(copies().size(), 4u);
  ASSERT_EQ(open(1, "s.qcr"), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"other.qcr" + std::string(dead), "s.qcr.00000001.TMP"}));
  rm_close_file(1);
}

// A piece that its open made has a name that only a flush of its folder
// makes lasting: its first commit, reported done, must outlive a power cut
// that undoes every folder change not flushed.
TEST_F(RecordCrashTest, ANewPiecesFirstCommitOutlivesAPowerCut) {
  win::test::power_cut_at_write(1 << 30, 0, win::test::PowerCutPolicy::kDropAll);
  ASSERT_EQ(open(1, "n.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 1), -1, noise(300, 1)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  win::test::cut_power_now();
  win::test::clear_write_faults();
  ASSERT_EQ(open(2, "n.qcr", 0), 0) << "the new piece is gone";
  bool ok = false;
  EXPECT_EQ(get(rm_make_id(2, 1), &ok), noise(300, 1));
  EXPECT_TRUE(ok);
  rm_close_file(2);
}

using win::test::PowerCutPolicy;

struct RecordPowerCutTest : RecordCrashTest, ::testing::WithParamInterface<PowerCutPolicy> {};

TEST_P(RecordPowerCutTest, WithoutCompaction) {
  sweep(0, Fault::kPowerCut, false, 0, GetParam());
}
TEST_P(RecordPowerCutTest, CompactingNewSpace) {
  sweep(1, Fault::kPowerCut, false, 0, GetParam());
}
TEST_P(RecordPowerCutTest, CompactingTheWholeFile) {
  sweep(2, Fault::kPowerCut, false, 0, GetParam());
}

TEST_P(RecordPowerCutTest, SmallSavesOneAfterAnother) {
  script = &kSmallSaves;
  sweep(0, Fault::kPowerCut, false, 0, GetParam());
}

// The disk comes back before the file is closed: the close must not damage
// what the failed commit left, and a commit tried again then must go
// through with every record the slot believes written.
TEST_P(RecordPowerCutTest, ClosedOrTriedAgainOnceTheDiskWorksAgain) {
  recover_before_close = true;
  for (int mode : {0, 1, 2}) {
    const int writes = sweep(mode, Fault::kPowerCut, false, 0, GetParam());
    if (HasFailure()) return;
    sweep(mode, Fault::kPowerCut, true, writes, GetParam());
    if (HasFailure()) return;
  }
  script = &kSmallSaves;
  sweep(0, Fault::kPowerCut, false, 0, GetParam());
}

// Many commits in a row bring the directory places up to date in turn:
// entries inserted before others, deleted, grown and shrunk must leave each
// commit's directory naming exactly that commit's records, read from a copy
// of the file taken right after it.
TEST_F(RecordCrashTest, DirectoriesBroughtUpToDateCommitByCommit) {
  ASSERT_EQ(open(1, "d.qcr"), 0);
  State want;
  for (uint16_t n = 10; n < 400; n += 3) {
    want[n] = noise(40 + n % 90, n);
    ASSERT_EQ(put(rm_make_id(1, n), -1, want[n]), 0);
  }
  ASSERT_EQ(rm_commit(1, 0), 0);
  uint32_t seed = 7;
  for (int round = 0; round < 12; ++round) {
    // Record numbers between the existing ones move every entry after them.
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      const uint16_t n = static_cast<uint16_t>(1 + (seed >> 8) % 420);
      if (round % 3 == 2 && want.count(n)) {
        ASSERT_EQ(rm_delete_record(rm_make_id(1, n)), 0);
        want.erase(n);
      } else {
        want[n] = noise(1 + (seed >> 4) % 700, seed);
        ASSERT_EQ(put(rm_make_id(1, n), -1, want[n]), 0);
      }
    }
    ASSERT_EQ(rm_commit(1, 0), 0);
    write_file("copy.qcr", file_bytes("d.qcr"));
    ASSERT_EQ(open(2, "copy.qcr", 0), 0) << "round " << round;
    State got;
    for (uint16_t n = 1; n <= 420; ++n) {
      bool ok = false;
      Bytes b = get(rm_make_id(2, n), &ok);
      if (ok) got[n] = b;
    }
    rm_close_file(2);
    ASSERT_EQ(got.size(), want.size()) << "round " << round;
    EXPECT_TRUE(got == want) << "round " << round;
  }
  EXPECT_EQ(rm_close_file(1), 0);
}

// A commit brings the spare directory place up to date by the entries
// touched since it was written: the file comes out byte for byte as when
// every entry is compared, through puts in place, numbers between others,
// deletions, marks for writing at commit and a full directory's growth.
TEST_F(RecordCrashTest, TouchedEntriesGiveTheFileEveryComparisonWould) {
  ASSERT_EQ(open(1, "t.qcr"), 0);
  ASSERT_EQ(open(2, "all.qcr"), 0);
  uint32_t seed = 3;
  auto both = [](auto&& step) {
    for (int slot : {1, 2}) step(slot);
  };
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      const uint16_t n = static_cast<uint16_t>(1 + (seed >> 8) % (round < 20 ? 300 : 700));
      const uint32_t kind = (seed >> 20) % 8;
      both([&](int slot) {
        const RecordId id = rm_make_id(slot, n);
        if (kind == 0) {
          EXPECT_EQ(rm_delete_record(id), 0);
        } else if (kind == 1 && rm_record_size(id, 1)) {
          EXPECT_EQ(rm_set_write_at_commit(id, 1), 1);
        } else {
          EXPECT_EQ(put(id, -1, noise(1 + (seed >> 4) % 300, seed)), 0);
        }
      });
    }
    // The reference compares every entry of its spare place.
    rm_dir_touch_all(rm_open_slot(2));
    both([](int slot) { ASSERT_EQ(rm_commit(slot, 0), 0); });
    ASSERT_EQ(file_bytes("t.qcr"), file_bytes("all.qcr")) << "round " << round;
  }
  both([](int slot) { EXPECT_EQ(rm_close_file(slot), 0); });
}

std::string policy_name(const ::testing::TestParamInfo<PowerCutPolicy>& info) {
  static const char* const names[] = {"KeepAll", "DropAll", "KeepNewest", "Reorder"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(CachePolicies, RecordPowerCutTest,
                         ::testing::Values(PowerCutPolicy::kKeepAll, PowerCutPolicy::kDropAll,
                                           PowerCutPolicy::kKeepNewest, PowerCutPolicy::kReorder),
                         policy_name);

// Commits with every kind of compaction, each followed by more commits and
// by a close and a reopen, as an author saves, quits and comes back.
// A small starting file keeps the copies, and so the writes to sweep, few.
const std::vector<Op> kSmallStart = {
    {Op::kPut, 1, 35, 3000, 1}, {Op::kPut, 2, -1, 200, 2}, {Op::kPut, 3, 41, 1000, 3},
    {Op::kPut, 5, 36, 517, 5},  {Op::kPut, 6, -1, 10, 6},  {Op::kCommit},
};
const std::vector<Op> kLivingOn = {
    {Op::kPut, 3, 41, 1000, 50},
    {Op::kCommit, 0, 0, 0, 0, 2},
    {Op::kClose},
    {Op::kOpen},
    {Op::kPut, 5, 36, 600, 51},
    {Op::kCommit},
    {Op::kPut, 25, -1, 90, 52},
    {Op::kDelete, 6},
    {Op::kCommit, 0, 0, 0, 0, 2},
    {Op::kPut, 1, 35, 3000, 53},
    {Op::kCommit, 0, 0, 0, 0, 1},
    {Op::kClose},
    {Op::kOpen},
    {Op::kPut, 5, 36, 700, 55},
    {Op::kCommit},
};

// A flush of the file or of its folder fails once, at each flush the
// script makes; the store lives on as it is used (an operation that failed
// is tried once more), and the power goes at each write after the failed
// flush, or after the script. Reopened, the file must hold the state of the
// last commit reported done or of a later one: a flush that failed never
// lets a commit report success for what the cut then takes away (a copy's
// rename whose folder was never flushed, say).
struct RecordFlushFaultTest : RecordCrashTest, ::testing::WithParamInterface<PowerCutPolicy> {
  struct Outcome {
    int done = 0;       // the last commit that reported success
    int attempted = 0;  // the last commit begun
    bool all_ok = false;
  };

  Outcome live_on(const std::vector<Op>& ops) {
    Outcome o;
    bool is_open = false;
    int commit = 0;
    auto step = [&](const Op& op) {
      switch (op.kind) {
        case Op::kPut:
          return put(rm_make_id(1, op.number), op.type, content(op));
        case Op::kDelete:
          return rm_delete_record(rm_make_id(1, op.number));
        case Op::kCommit:
          return rm_commit(1, op.compaction);
        case Op::kClose:
          is_open = false;
          return rm_close_file(1);
        case Op::kOpen: {
          int r = open(1, "s.qcr");
          is_open = r == 0;
          return r;
        }
      }
      return -1;
    };
    std::vector<Op> all{{Op::kOpen}};
    all.insert(all.end(), ops.begin(), ops.end());
    all.push_back({Op::kClose});
    for (const Op& op : all) {
      int r = step(op);
      // A close is not tried again: the slot is gone either way.
      if (r != 0 && op.kind != Op::kClose) r = step(op);
      if (op.kind == Op::kCommit) {
        o.attempted = ++commit;
        if (r == 0) o.done = commit;
      }
      if (r != 0) {
        if (is_open) rm_close_file(1);
        return o;
      }
    }
    o.all_ok = true;
    return o;
  }

  // One run: the flush-th flush fails, the power goes at the cut-th write
  // (0: after the script). Returns which write the failed flush was (0:
  // the script made fewer flushes); *struck tells whether the cut came
  // before the script's end.
  int run_one(int flush, int cut, const std::vector<State>& states, bool* struck) {
    const PowerCutPolicy policy = GetParam();
    write_file("s.qcr", start_file);
    rm_shutdown();
    EXPECT_EQ(rm_startup(), 1);
    win::test::power_cut_at_write(cut ? cut : 1 << 30, cut % 2 ? 512u : 0u, policy,
                                  static_cast<uint32_t>(cut));
    win::test::fail_nth_flush(flush);
    const Outcome o = live_on(kLivingOn);
    const int failed_at = win::test::failed_flush_number();
    const bool was_cut = win::test::power_is_cut();
    *struck = was_cut;
    if (!was_cut) win::test::cut_power_now();
    win::test::clear_write_faults();
    rm_shutdown();
    EXPECT_EQ(rm_startup(), 1);
    State got;
    const std::string where = "flush " + std::to_string(flush) + " (write " + std::to_string(failed_at) +
                              "), cut at write " + std::to_string(cut) + ": ";
    EXPECT_TRUE(reopen(&got)) << where << "the file does not open";
    bool fits = false;
    for (int j = o.done; j <= o.attempted; ++j) fits = fits || got == states[static_cast<size_t>(j)];
    EXPECT_TRUE(fits) << where << o.done << " commits reported done, " << o.attempted << " begun, "
                      << got.size() << " records found";
    if (!was_cut) {
      EXPECT_TRUE(o.all_ok) << where << "the store did not get past the failed flush";
      EXPECT_EQ(got, states.back()) << where;
    }
    return failed_at;
  }
};

TEST_P(RecordFlushFaultTest, AFailedFlushThenAPowerCutLosesNothingReportedDone) {
  start = &kSmallStart;
  make_start();
  const std::vector<State> states = committed_states(kLivingOn, kSmallStart);
  int flush = 1;
  for (; flush < 100; ++flush) {
    bool struck = false;
    const int failed_at = run_one(flush, 0, states, &struck);
    if (failed_at == 0 || HasFailure()) break;
    int cut = failed_at + 1;
    for (; cut < failed_at + 2000 && !HasFailure(); ++cut) {
      run_one(flush, cut, states, &struck);
      if (!struck) break;  // the script got through before this write
    }
    if (HasFailure()) return;
    EXPECT_LT(cut, failed_at + 2000) << "flush " << flush << ": the script never got through";
  }
  // Two flushes a commit, two more for each copy, and the folder's at the
  // first commit after each open.
  EXPECT_GT(flush, 10) << "the script should flush more often than this";
}

INSTANTIATE_TEST_SUITE_P(CachePolicies, RecordFlushFaultTest,
                         ::testing::Values(PowerCutPolicy::kDropAll, PowerCutPolicy::kKeepNewest),
                         policy_name);

}  // namespace
