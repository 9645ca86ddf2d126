// The record manager's files and records: slots, gets, puts, takes,
// deletes, record numbers and commits.
#include <algorithm>
#include <utility>

#include "frame/fsp.h"
#include "store/rmlru.h"
#include "store/rmstats.h"
#include "store_test_util.h"

namespace {

using namespace store_test;

using RecordManagerTest = StoreTest;

TEST_F(RecordManagerTest, SlotsOutsideOneTo25AreRefused) {
  EXPECT_EQ(open(0, "s.qcr"), 8);
  EXPECT_EQ(open(26, "s.qcr"), 8);
  // The slot number is checked before the file is touched, so a refused open leaves no new file
  // behind.
  EXPECT_FALSE(fs::exists(host("s.qcr")));
  ASSERT_EQ(open(25, "s.qcr"), 0);
  EXPECT_EQ(open(25, "t.qcr"), 8);  // already open
  // Slot 24 is a proper number but nothing is open in it; -1 tells that apart from a length.
  EXPECT_EQ(rm_committed_length(24), -1);
  EXPECT_EQ(rm_header_size(), 74u);
}

TEST_F(RecordManagerTest, MissingFilesAreCreatedAndRemovedAgainWhenRefused) {
  // The last argument, 1, allows a missing file to be made. With 0, further down, the same open
  // answers 5000 and leaves neither a file nor a slot in use.
  ASSERT_EQ(open(1, "new.qcr", RM_OPEN_WRITE, RM_SIG_PIECE, ut_record_file_header, 1), 0);
  EXPECT_TRUE(fs::exists(host("new.qcr")));
  EXPECT_EQ(rm_is_read_only(1), 0);
  // A newly made file counts as changed from the start, before any record is put.
  EXPECT_TRUE(rm_slot_flags(1) & RM_SLOT_CHANGED);
  rm_close_file(1);
  // Without this the next open would find the file just made and not test the missing one.
  fs::remove(host("new.qcr"));
  EXPECT_EQ(open(1, "new.qcr", RM_OPEN_WRITE, RM_SIG_PIECE, ut_record_file_header, 0), 5000);
  EXPECT_FALSE(fs::exists(host("new.qcr")));
  EXPECT_EQ(rm_slot_flags(1), 0);
  // Read-only: a missing file is not made.
  EXPECT_NE(open(1, "none.qcr", 0), 0);
  EXPECT_FALSE(fs::exists(host("none.qcr")));
}

// A writable open that fails for want of memory, handles or access leaves
// the file as it was: it is never made again over itself.
TEST_F(RecordManagerTest, FailedWritableOpensLeaveTheFileUntouched) {
  ASSERT_EQ(open(1, "piece.qcr"), 0);
  // Record n has 60 + n bytes of its own noise, so a record read from the wrong place would show
  // in the comparison at the end.
  for (uint16_t n = 1; n <= 40; ++n) ASSERT_EQ(put(rm_make_id(1, n), 36, noise(60 + n, n)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  rm_close_file(1);
  const Bytes before = file_bytes("piece.qcr");
  // Makes sure the records really are in the file; an almost empty one would prove little when
  // compared below.
  ASSERT_GT(before.size(), 40u * 60u);

  FilePath* path = nullptr;
  ASSERT_EQ(fsp_new_from_text(win_path("piece.qcr").c_str(), &path), 0);
  // The last field, 1, permits making a new file. That is the risky setting here, because an open
  // that mistook a shortage for a missing file could start it afresh.
  const RecordFileOpen request{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  int failed = 0, opened = 0;
  // 27 budgets from 0 to 3510 bytes, so the shortage strikes at different points of the open. The
  // two counts after the loop show that the range reaches from failure to success.
  for (uint64_t budget = 0; budget <= 3510; budget += 135) {
    SCOPED_TRACE(budget);
    win::test::set_available_memory(budget);
    const int r = rm_open_file(&request);
    // Lifted before anything else runs, so that only the open itself is short of memory.
    win::test::clear_available_memory();
    if (r == 0) {
      ++opened;
      rm_close_file(1);
    } else {
      ++failed;
      EXPECT_EQ(rm_slot_flags(1), 0);
    }
    // Holds for both outcomes: a failed open must not write, and neither may an open and close
    // without changes.
    EXPECT_EQ(file_bytes("piece.qcr"), before) << "open answered " << r;
    if (HasFailure()) break;
  }
  // The request only borrows the path and is used again in each round, so it is freed after the
  // last one.
  fsp_free(path);
  EXPECT_GT(failed, 10);
  EXPECT_GT(opened, 0);

  // No access: the open fails and the file stays whole.
  fs::permissions(host("piece.qcr"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The open asks for writing and must fail with the system's error; it does not fall back to
  // read-only.
  EXPECT_EQ(open(1, "piece.qcr"), static_cast<int>(win::ERROR_ACCESS_DENIED));
  fs::permissions(host("piece.qcr"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(file_bytes("piece.qcr"), before);
  ASSERT_EQ(open(1, "piece.qcr"), 0);
  EXPECT_EQ(rm_record_count(1), 40u);
  EXPECT_EQ(get(rm_make_id(1, 40)), noise(100, 40));
}

TEST_F(RecordManagerTest, GetsAreCountedAndServedFromTheCache) {
  ASSERT_EQ(open(1, "g.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 2), 35, compressible(400)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);  // drops the unheld record from the cache
  // Clears the counts left by the put and the commit, so the numbers below come only from the
  // three gets that follow: one missing, one read from the file, one from the cache.
  rm_stats_reset();
  EXPECT_FALSE(rm_get_record(rm_make_id(1, 9)));
  EXPECT_EQ(rm_last_error(), RM_ERR_MISSING);
  win::HGLOBAL a = rm_get_record(rm_make_id(1, 2));
  ASSERT_TRUE(a);
  win::HGLOBAL b = rm_get_record(rm_make_id(1, 2));
  EXPECT_EQ(a, b);
  const RmStats& s = g_rm_stats;
  EXPECT_EQ(s.counter[RM_STAT_GET_CALLS], 3u);
  EXPECT_EQ(s.counter[RM_STAT_NO_SUCH_RECORD], 1u);
  EXPECT_EQ(s.counter[RM_STAT_NOT_CACHED], 1u);
  EXPECT_EQ(s.counter[RM_STAT_FROM_CACHE], 1u);
  EXPECT_EQ(s.counter[RM_STAT_READS], 1u);
  // Bytes read are those in the file, which may be fewer than the 400 that rm_record_bytes counts
  // for the unpacked block.
  EXPECT_EQ(s.counter[RM_STAT_BYTES_READ], rm_record_size(rm_make_id(1, 2), 0));
  EXPECT_EQ(rm_record_bytes(), 400u);
  rm_release_record(rm_make_id(1, 2), 1);
  EXPECT_EQ(rm_purge_count(), 1u);
  EXPECT_FALSE(rm_get_record(rm_make_id(3, 2)));  // a closed slot
}

TEST_F(RecordManagerTest, PutKeepsAKnownTypeAndTakesANewOne) {
  ASSERT_EQ(open(1, "t.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 4), 36, noise(30, 1)), 0);
  // Type -1 in a put means that no type is given: the bytes are replaced but the record stays 36.
  ASSERT_EQ(put(rm_make_id(1, 4), -1, noise(30, 2)), 0);
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rm_make_id(1, 4), &info));
  EXPECT_EQ(info.type, 36);
  ASSERT_EQ(put(rm_make_id(1, 5), -1, noise(30, 3)), 0);
  ASSERT_TRUE(rm_record_info(rm_make_id(1, 5), &info));
  EXPECT_EQ(info.type, -1);
  EXPECT_EQ(info.format, 1);
  // An entry of type -1 takes the type a later put gives.
  ASSERT_EQ(put(rm_make_id(1, 5), 41, {1, 0, 9, 0}), 0);
  ASSERT_TRUE(rm_record_info(rm_make_id(1, 5), &info));
  EXPECT_EQ(info.type, 41);
  EXPECT_EQ(info.format, 0x4001);
  RecordRequest r{1, 200, rm_make_id(1, 5)};
  // Type 200 is refused, and the record keeps what it had.
  EXPECT_EQ(rm_set_record_type(&r, 0), 8006);
  r.type = 55;
  // The tag given here is stored as it is, in place of the 0x4001 that came with type 41.
  EXPECT_EQ(rm_set_record_type(&r, 0x4102), 0);
  ASSERT_TRUE(rm_record_info(rm_make_id(1, 5), &info));
  EXPECT_EQ(info.type, 55);
  EXPECT_EQ(info.format, 0x4102);
}

TEST_F(RecordManagerTest, TakingAndHolding) {
  ASSERT_EQ(open(1, "k.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 2), -1, noise(64, 1)), 0);
  // After the commit the record is unchanged against the file, which a take needs before it may
  // hand over the cached block.
  ASSERT_EQ(rm_commit(1, 0), 0);
  RecordId id = rm_make_id(1, 2);
  win::HGLOBAL held = rm_get_record(id);
  ASSERT_TRUE(rm_get_record(id));
  // Two gets hold the block, so the take has to return a copy, which the caller frees. It also
  // gives up one of the two holds, which is why a single release is enough below.
  win::HGLOBAL copy = rm_take_record(id);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, held);
  EXPECT_EQ(mem_compare(copy, held), 0);
  mem_free(copy);
  RecordRequest q{1, -1, id};
  EXPECT_EQ(rm_cached_block(&q), held);  // one hold left
  rm_release_record(id, 0);
  // The block is still in the cache, as the next take shows by returning the same handle;
  // rm_cached_block finds it only while somebody holds it.
  EXPECT_FALSE(rm_cached_block(&q));
  // Nobody holds it and it is unchanged: the cached block itself is handed over.
  win::HGLOBAL own = rm_take_record(id);
  ASSERT_TRUE(own);
  EXPECT_EQ(own, held);
  // The block now belongs to the caller and no longer counts as the cache's.
  EXPECT_EQ(rm_record_bytes(), 0u);
  mem_free(own);
  // A record with changes not committed is copied.
  ASSERT_EQ(put(id, -1, noise(64, 7)), 0);
  // Handing over the cached block would lose the only place where the new bytes are, so the record
  // must still be readable after this.
  win::HGLOBAL changed = rm_take_record(id);
  ASSERT_TRUE(changed);
  EXPECT_EQ(get(id), noise(64, 7));
  mem_free(changed);
}

TEST_F(RecordManagerTest, RecordNumbers) {
  ASSERT_EQ(open(3, "n.qcr"), 0);
  for (int n = 1; n <= 5; ++n) ASSERT_EQ(put(rm_make_id(3, n), -1, noise(8, n)), 0);
  EXPECT_EQ(rm_free_record_number(rm_make_id(3, 2)), 6);
  EXPECT_EQ(rm_free_record_number(rm_make_id(3, 9)), 9);
  EXPECT_EQ(rm_new_record(rm_make_id(3, 2), 41), 6);
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rm_make_id(3, 6), &info));
  EXPECT_EQ(info.memory_size, 0u);
  EXPECT_EQ(info.type, 41);
  RecordRequest r{};
  // Fills the request with the next free number but makes no entry: the count of 7 further down is
  // records 1 to 6 and 65535.
  EXPECT_EQ(rm_ctx_new(&r, 3, 36), 0);
  EXPECT_EQ(r.id, rm_make_id(3, 7));
  EXPECT_EQ(r.type, 36);
  ASSERT_EQ(put(rm_make_id(3, 65535), -1, {1}), 0);
  // 65535 is the highest number and is taken. The search ends with 0 and error 5003 instead of
  // starting again at 1.
  EXPECT_EQ(rm_free_record_number(rm_make_id(3, 65535)), 0);
  EXPECT_EQ(rm_last_error(), 5003);
  EXPECT_EQ(rm_record_count(3), 7u);
  // Past gaps: the first free number at or after the one asked for.
  ASSERT_EQ(open(4, "g.qcr"), 0);
  for (int n : {2, 3, 4, 6, 10, 11, 12, 13}) ASSERT_EQ(put(rm_make_id(4, n), -1, noise(8, n)), 0);
  // Numbers 2-4, 6 and 10-13 are in use. Asking for 2 runs through 3 and 4 to 5, and asking for 10
  // runs to 14; a free number is returned as asked.
  const std::pair<int, int> asked_found[] = {{1, 1}, {2, 5},   {3, 5},   {4, 5},   {5, 5},
                                             {6, 7}, {10, 14}, {12, 14}, {13, 14}, {14, 14}};
  for (const auto& [asked, found] : asked_found)
    EXPECT_EQ(rm_free_record_number(rm_make_id(4, asked)), found) << asked;
}

TEST_F(RecordManagerTest, ClosingWithoutACommitLeavesTheLastCommit) {
  ASSERT_EQ(open(1, "c.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 1), 35, compressible(5000)), 0);
  ASSERT_EQ(put(rm_make_id(1, 2), -1, noise(700, 2)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  const Bytes committed = file_bytes("c.qcr");

  ASSERT_EQ(open(1, "c.qcr"), 0);
  // The three changes differ in kind: a replacement of equal size, a record larger than the whole
  // file, and a delete. None is committed before the close.
  ASSERT_EQ(put(rm_make_id(1, 2), -1, noise(700, 9)), 0);
  ASSERT_EQ(put(rm_make_id(1, 3), -1, noise(9000, 3)), 0);
  ASSERT_EQ(rm_delete_record(rm_make_id(1, 1)), 0);
  EXPECT_EQ(rm_record_size(rm_make_id(1, 1), 1), 0u);
  EXPECT_EQ(rm_close_file(1), 0);
  // Later bytes are cut off; bytes written into holes are named by nothing
  // committed. What the committed header names is untouched.
  const Bytes now = file_bytes("c.qcr");
  ASSERT_EQ(now.size(), committed.size());
  // Compares a range at the same offset in both files. Whole files cannot be compared, as holes
  // may hold bytes of the dropped changes.
  auto same = [&](uint32_t at, uint32_t n) {
    return std::equal(now.begin() + at, now.begin() + at + n, committed.begin() + at);
  };
  EXPECT_TRUE(same(0, 32 + 74));
  const uint32_t dir_at = get32(committed, 32 + 20);
  EXPECT_TRUE(same(dir_at, get32(committed, 32 + 12)));
  // Goes by the committed directory, with position at 24 and stored size at 8 of each 30-byte
  // entry, so exactly the bytes it names are checked.
  for (uint32_t i = 0; i < get32(committed, 32 + 16); ++i) {
    uint32_t e = dir_at + 30 * i;
    EXPECT_TRUE(same(get32(committed, e + 24), get32(committed, e + 8))) << i;
  }
  ASSERT_EQ(open(1, "c.qcr"), 0);
  EXPECT_EQ(get(rm_make_id(1, 1)), compressible(5000));
  EXPECT_EQ(get(rm_make_id(1, 2)), noise(700, 2));
  EXPECT_EQ(rm_record_size(rm_make_id(1, 3), 1), 0u);
}

TEST_F(RecordManagerTest, CommitsKeepEveryRecordThroughManyRounds) {
  ASSERT_EQ(open(1, "r.qcr"), 0);
  // Indexed by record number, with 0 unused. An empty entry means that the record should not
  // exist.
  std::vector<Bytes> want(40);
  uint32_t seed = 1;
  for (int round = 0; round < 6; ++round) {
    for (int n = 1; n < 40; ++n) {
      // Every record is put every third round, and a put wins over a delete: in round 0 number 21
      // is put and 7 deleted. Number 7 does not exist then, so deleting a missing record must also
      // answer 0.
      if ((n + round) % 3 == 0) {
        // The kind changes with each put of a record, and its size too: record 30 has 1500 bytes
        // of noise in round 0 and 1210 compressible ones in round 3. Records thus leave holes or
        // outgrow their places.
        want[n] = ((n + round) % 2) ? compressible(100 + 37 * n, static_cast<uint8_t>(round))
                                    : noise(50 * n, seed++);
        ASSERT_EQ(put(rm_make_id(1, n), n % 2 ? 35 : -1, want[n]), 0);
      } else if ((n + round) % 7 == 0) {
        ASSERT_EQ(rm_delete_record(rm_make_id(1, n)), 0);
        want[n].clear();
      }
    }
    // Goes through the commit modes 0, 1 and 2, each twice in the six rounds.
    ASSERT_EQ(rm_commit(1, round % 3), 0) << round;
    // Closing and opening again makes the gets below read what the commit wrote, not what the
    // cache still held.
    ASSERT_EQ(rm_close_file(1), 0);
    ASSERT_EQ(open(1, "r.qcr"), 0);
    for (int n = 1; n < 40; ++n) {
      bool ok = false;
      Bytes got = get(rm_make_id(1, n), &ok);
      EXPECT_EQ(ok, !want[n].empty()) << round << " " << n;
      EXPECT_EQ(got, want[n]) << round << " " << n;
    }
  }
}

TEST_F(RecordManagerTest, WriteThroughAndMemoryOnlySlots) {
  ASSERT_EQ(open(1, "w.qcr", RM_OPEN_WRITE | RM_OPEN_WRITE_THROUGH), 0);
  ASSERT_EQ(put(rm_make_id(1, 2), 35, compressible(2000)), 0);
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rm_make_id(1, 2), &info));
  // Asked before the commit, so the packed size can only come from the put having written the
  // record itself.
  EXPECT_EQ(info.packing, 2);  // written at once, packed
  EXPECT_LT(info.stored_size, 2000u);
  ASSERT_EQ(rm_commit(1, 0), 0);
  rm_close_file(1);
  ASSERT_EQ(open(2, "w.qcr", 0), 0);
  EXPECT_EQ(get(rm_make_id(2, 2)), compressible(2000));

  ASSERT_EQ(open(3, "mem.qcr", RM_OPEN_WRITE | RM_OPEN_MEMORY_ONLY), 0);
  ASSERT_EQ(put(rm_make_id(3, 2), -1, noise(100, 1)), 0);
  EXPECT_EQ(get(rm_make_id(3, 2)), noise(100, 1));
  // Puts on a read-only slot stay in memory.
  ASSERT_EQ(put(rm_make_id(2, 3), -1, noise(10, 3)), 0);
  EXPECT_EQ(get(rm_make_id(2, 3)), noise(10, 3));
}

TEST_F(RecordManagerTest, FileQuestions) {
  ASSERT_EQ(open(1, "Q.QCR"), 0);
  ASSERT_EQ(open(2, "lib.qlb", RM_OPEN_WRITE, RM_SIG_LIBRARY), 0);
  // Opened as Q.QCR and asked for as q.qcr: names are compared without regard to case. The answer
  // 2 covers both another file and a slot that is not open.
  EXPECT_EQ(rm_check_same_file(nullptr, 1, win_path("q.qcr").c_str()), 1);
  EXPECT_EQ(rm_check_same_file(nullptr, 1, win_path("other.qcr").c_str()), 2);
  EXPECT_EQ(rm_check_same_file(nullptr, 5, win_path("q.qcr").c_str()), 2);
  // 1 means the piece is open for writing. Once it has been opened again read-only the answer is
  // 0, while 2 is given when no piece of that name is open.
  EXPECT_EQ(rm_file_open_query(win_path("q.qcr").c_str()), 1);
  EXPECT_EQ(rm_file_open_query(win_path("lib.qlb").c_str()), 2);  // a library, not the piece
  ASSERT_EQ(rm_commit(1, 0), 0);
  rm_close_file(1);
  ASSERT_EQ(open(1, "Q.QCR", 0), 0);
  EXPECT_EQ(rm_file_open_query(win_path("Q.qcr").c_str()), 0);
  EXPECT_GE(rm_free_disk_space(1), 0);
  EXPECT_EQ(rm_free_disk_space(7), -1);
  // No record 1 was ever put in this file, so 0 here does not mean that the record exists.
  EXPECT_EQ(rm_check_record(rm_make_id(1, 1)), 0);
}

TEST_F(RecordManagerTest, RecordFilesInMemory) {
  MemoryFile* file = MemoryFile::Create();
  ASSERT_TRUE(file);
  // The memory file stands where a path is otherwise given; the signature is that of a clipboard,
  // so its data begins with QCLP.
  RecordFileOpen request{file, 4, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_CLIPBOARD, 1};
  ASSERT_EQ(rm_open_file(&request), 0);
  ASSERT_EQ(put(rm_make_id(4, 1), 35, compressible(5000)), 0);
  ASSERT_EQ(put(rm_make_id(4, 2), -1, noise(300, 2)), 0);
  ASSERT_EQ(rm_commit(4, 2), 0);
  ASSERT_EQ(put(rm_make_id(4, 3), -1, noise(30, 3)), 0);
  ASSERT_EQ(rm_delete_record(rm_make_id(4, 2)), 0);
  ASSERT_EQ(rm_commit(4, 1), 0);
  // Must be fetched while the slot is open. The data outlives the close and is then taken through
  // this handle.
  RmFileHandle handle = rm_file_handle(4);
  ASSERT_EQ(rm_close_file(4), 0);
  win::HGLOBAL data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(fs_take_memory_data(handle, &data, &length), 0);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::memcmp(mem_lock(data), "QCLP", 4), 0);
  mem_unlock(data);

  // The block is freed right after this and the file is still opened and read, so it does not
  // depend on the caller's block.
  ASSERT_EQ(file->SetData(data, length, length), 0);
  mem_free(data);
  RecordFileOpen again{file, 4, 0, ut_record_file_header, RM_SIG_CLIPBOARD, 0};
  ASSERT_EQ(rm_open_file(&again), 0);
  EXPECT_EQ(get(rm_make_id(4, 1)), compressible(5000));
  EXPECT_EQ(get(rm_make_id(4, 3)), noise(30, 3));
  // Records 1 and 3; number 2 was deleted before the second commit.
  EXPECT_EQ(rm_record_count(4), 2u);
  handle = rm_file_handle(4);
  rm_close_file(4);
  // With no place for data or length, the call only gives up what is kept under the handle.
  EXPECT_EQ(fs_take_memory_data(handle, nullptr, nullptr), 0);
  // A memory file that is no record file: refused, and its entry is gone.
  win::HGLOBAL junk = mem_new_copy("not a record file at all", 24);
  file->SetData(junk, 24, 24);
  mem_free(junk);
  EXPECT_EQ(rm_open_file(&again), 5000);
  file->Destroy(1);
}

}  // namespace
