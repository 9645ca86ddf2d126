// The record cache: buckets and overflow, the purge list and its limit,
// discarded blocks, the memory budget and the statistics dump.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "frame/mem32_w.h"
#include "store/rmlru.h"
#include "store/rmstats.h"
#include "store_test_util.h"

namespace {

using namespace store_test;

struct RecordCacheTest : StoreTest {
  uint32_t saved_budget = 0;
  void SetUp() override {
    StoreTest::SetUp();
    saved_budget = g_mem_budget;
    g_mem_budget = 0x7FFFFFFF;
  }
  void TearDown() override {
    g_mem_budget = saved_budget;
    rm_set_media_caches(nullptr, nullptr);
    rm_set_purge_limit(RM_PURGE_LIMIT_DEFAULT);
    StoreTest::TearDown();
  }

  // A committed file of `count` records of `size` bytes, none of them cached.
  void make_file(int count, uint32_t size = 16) {
    ASSERT_EQ(open(1, "c.qcr"), 0);
    for (int n = 1; n <= count; ++n) ASSERT_EQ(put(rm_make_id(1, n), -1, noise(size, n)), 0);
    ASSERT_EQ(rm_commit(1, 0), 0);
    ASSERT_EQ(rm_record_bytes(), 0u);
  }

  static void touch(uint32_t number) {
    ASSERT_TRUE(rm_get_record(rm_make_id(1, number))) << number;
    rm_release_record(rm_make_id(1, number), 0);
  }

  static std::vector<RecordId> listed_newest_first() {
    std::vector<RecordId> ids;
    rm_walk_purge_list(
        [](uint16_t, void* a, RmCacheEntry* e) {
          static_cast<std::vector<RecordId>*>(a)->push_back(e->id);
          return 1;
        },
        &ids);
    return ids;
  }
};

TEST_F(RecordCacheTest, RemovingABucketHeadMovesItsSuccessorUp) {
  make_file(1100);
  const RecordId five = rm_make_id(1, 5), far = rm_make_id(1, 1029);
  EXPECT_EQ(rm_bucket_of(five), 6u);
  EXPECT_EQ(rm_bucket_of(far), 6u);
  touch(5);
  touch(7);
  touch(1029);
  touch(8);
  EXPECT_EQ(rm_cache_find(five, nullptr), 6);
  EXPECT_GT(rm_cache_find(far, nullptr), RM_BUCKETS);
  // Release order 5, 7, 1029, 8.
  EXPECT_EQ(listed_newest_first(), (std::vector<RecordId>{rm_make_id(1, 8), far, rm_make_id(1, 7), five}));
  EXPECT_EQ(rm_purge_record(five), 1);
  EXPECT_EQ(rm_cache_find(far, nullptr), 6);
  EXPECT_EQ(listed_newest_first(), (std::vector<RecordId>{rm_make_id(1, 8), far, rm_make_id(1, 7)}));
  EXPECT_EQ(get(far), noise(16, 1029));
  EXPECT_EQ(rm_record_bytes(), 3u * 16);
}

TEST_F(RecordCacheTest, PurgeListHoldsLimitPlusOneAndLetsTheOldestGo) {
  make_file(510);
  g_mem_budget = 501 * 16;  // no room to keep a record past the list
  for (uint32_t n = 1; n <= 501; ++n) touch(n);
  EXPECT_EQ(rm_purge_count(), 501u);
  EXPECT_TRUE(rm_cache_find(rm_make_id(1, 1), nullptr));
  touch(502);
  EXPECT_EQ(rm_purge_count(), 501u);
  EXPECT_EQ(rm_kept_count(), 0u);
  EXPECT_FALSE(rm_cache_find(rm_make_id(1, 1), nullptr));  // the oldest went first
  EXPECT_TRUE(rm_cache_find(rm_make_id(1, 2), nullptr));
  EXPECT_EQ(rm_purgeable_bytes(), 501u * 16);

  g_mem_budget = 0x7FFFFFFF;
  rm_set_purge_limit(2000);
  EXPECT_EQ(rm_purge_limit(), 1000);
  rm_set_purge_limit(-5);
  EXPECT_EQ(rm_purge_limit(), 0);
  EXPECT_EQ(rm_purge_count(), 0u);
  EXPECT_EQ(rm_record_bytes(), 0u);
  g_mem_budget = 16;  // again no room to keep a record past the list
  touch(3);
  touch(4);
  EXPECT_EQ(rm_purge_count(), 1u);
  EXPECT_TRUE(rm_cache_find(rm_make_id(1, 4), nullptr));
  EXPECT_FALSE(rm_cache_find(rm_make_id(1, 3), nullptr));
  EXPECT_EQ(rm_purge_unused(), 1u);
}

// Past the purge list's limit a released record stays in memory while the
// records fit the memory budget, and is read from the file again once the
// budget is cut.
TEST_F(RecordCacheTest, ReadsPastTheListLimitComeFromMemoryWhileTheBudgetAllows) {
  make_file(40);
  rm_set_purge_limit(5);
  for (uint32_t n = 1; n <= 30; ++n) touch(n);
  EXPECT_EQ(rm_purge_count(), 6u);
  EXPECT_EQ(rm_kept_count(), 24u);
  EXPECT_EQ(rm_record_bytes(), 30u * 16);
  EXPECT_EQ(rm_purgeable_bytes(), 30u * 16);
  rm_stats_reset();
  EXPECT_EQ(get(rm_make_id(1, 1)), noise(16, 1));
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_FROM_CACHE], 1u);
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_NOT_CACHED], 0u);
  // Read, it went back on the list, and the list's oldest is kept instead.
  EXPECT_EQ(rm_kept_count(), 24u);
  EXPECT_EQ(rm_purge_count(), 6u);

  // A budget cut below what the list holds: a load gives up kept records
  // first, and records that leave the list go.
  g_mem_budget = 4 * 16;
  const uint64_t before = rm_record_bytes();
  EXPECT_EQ(get(rm_make_id(1, 31)), noise(16, 31));
  EXPECT_LT(rm_record_bytes(), before);
  EXPECT_LT(rm_kept_count(), 23u);
  for (uint32_t n = 2; n <= 30; ++n) touch(n);
  EXPECT_EQ(rm_kept_count(), 0u);
  rm_stats_reset();
  EXPECT_EQ(get(rm_make_id(1, 1)), noise(16, 1));
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_NOT_CACHED], 1u);
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_FROM_CACHE], 0u);
  // Whatever is kept is purged with the rest.
  rm_purge_unused();
  EXPECT_EQ(rm_kept_count(), 0u);
  EXPECT_EQ(rm_record_bytes(), 0u);
}

// Released records beyond the 5,024 entries the held and changed ones are
// kept within stay cached while the budget allows, each found through the
// id table exactly where its chain holds it, also after purges moved
// entries; once the budget is cut, loads give them up again.
TEST_F(RecordCacheTest, ReleasedRecordsPastTheEntryLimitStayWhileTheBudgetAllows) {
  // Scattered numbers, so that ids share probe places as real ones do.
  std::vector<uint32_t> numbers(65000);
  for (uint32_t n = 0; n < numbers.size(); ++n) numbers[n] = n + 1;
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(5));
  numbers.resize(7000);
  ASSERT_EQ(open(1, "many.qcr"), 0);
  for (size_t i = 0; i < numbers.size(); ++i) {
    ASSERT_EQ(put(rm_make_id(1, numbers[i]), -1, noise(16, numbers[i])), 0) << numbers[i];
    if (i % 1000 == 999) {
      ASSERT_EQ(rm_commit(1, 0), 0);
    }
  }
  for (uint32_t n : numbers) touch(n);
  EXPECT_EQ(rm_purge_count() + rm_kept_count(), numbers.size());
  rm_stats_reset();
  for (uint32_t n : numbers) touch(n);
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_FROM_CACHE], numbers.size());
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_READS], 0u);

  // The entry the id table gives, when the chain walk finds the same one.
  auto found_as_chained = [](uint32_t n) {
    uint16_t last = 0;
    const uint16_t chained = rm_cache_find(rm_make_id(1, n), &last);
    return rm_cache_find(rm_make_id(1, n), nullptr) == chained ? chained : uint16_t{0xFFFF};
  };
  // Every third record purged: bucket heads take their successors' places.
  for (size_t i = 0; i < numbers.size(); i += 3) ASSERT_EQ(rm_purge_record(rm_make_id(1, numbers[i])), 1);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const uint16_t at = found_as_chained(numbers[i]);
    ASSERT_NE(at, 0xFFFF) << numbers[i];
    ASSERT_EQ(at != 0, i % 3 != 0) << numbers[i];
  }
  EXPECT_EQ(get(rm_make_id(1, numbers[1])), noise(16, numbers[1]));

  g_mem_budget = 1000 * 16;
  rm_stats_reset();
  for (uint32_t n : numbers) touch(n);
  EXPECT_GT(g_rm_stats.counter[RM_STAT_NOT_CACHED], numbers.size() / 2);
  EXPECT_LE(rm_record_bytes(), g_mem_budget);
  for (uint32_t n : numbers) ASSERT_NE(found_as_chained(n), 0xFFFF) << n;
}

// Records cached released past the entry limit are held or changed only
// within it, as records not cached are: a get or put past it fails with
// error 8 and leaves the record as it was.
TEST_F(RecordCacheTest, RecordsCachedPastTheEntryLimitAreHeldAndChangedWithinIt) {
  const uint32_t most = RM_BUCKETS + RM_OVERFLOW_MAX, count = most + 600;
  ASSERT_EQ(open(1, "c.qcr"), 0);
  for (uint32_t n = 1; n <= count; ++n) {
    ASSERT_EQ(put(rm_make_id(1, n), -1, noise(16, n)), 0);
    if (n % 1000 == 0) {
      ASSERT_EQ(rm_commit(1, 0), 0);
    }
  }
  ASSERT_EQ(rm_commit(1, 0), 0);
  auto cache_all = [&] {
    for (uint32_t n = 1; n <= count; ++n) touch(n);
    ASSERT_EQ(rm_purge_count() + rm_kept_count(), count);
  };
  cache_all();
  uint32_t held = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    if (rm_get_record(rm_make_id(1, n))) {
      ++held;
    } else {
      EXPECT_EQ(rm_last_error(), 8) << n;
    }
  }
  EXPECT_EQ(held, most);
  for (uint32_t n = 1; n <= count; ++n) rm_release_record(rm_make_id(1, n), 1);

  ASSERT_EQ(rm_commit(1, 0), 0);
  cache_all();
  uint32_t changed = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    const int r = put(rm_make_id(1, n), -1, noise(16, n + 1));
    EXPECT_TRUE(r == 0 || r == 8) << n << ": " << r;
    changed += r == 0;
  }
  EXPECT_EQ(changed, most);
  ASSERT_EQ(rm_commit(1, 0), 0);
  uint32_t now_changed = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    const std::vector<uint8_t> bytes = get(rm_make_id(1, n));
    now_changed += bytes == noise(16, n + 1);
    if (bytes != noise(16, n + 1)) {
      ASSERT_EQ(bytes, noise(16, n)) << n;
    }
  }
  EXPECT_EQ(now_changed, most);
}

// A walk of one slot's records passes over runs of entries that hold none
// of them, and still finds records made later in entries other slots gave
// up.
TEST_F(RecordCacheTest, WalksOfASlotFindRecordsInEntriesOtherSlotsGaveUp) {
  auto count = [](int slot) {
    uint32_t n = 0;
    rm_for_each_cached(
        slot, [](uint16_t, void* a, RmCacheEntry*) { ++*static_cast<uint32_t*>(a); }, &n);
    return n;
  };
  ASSERT_EQ(open(1, "a.qcr"), 0);
  ASSERT_EQ(open(2, "b.qcr"), 0);
  for (uint32_t n = 1; n <= 3000; ++n) ASSERT_EQ(put(rm_make_id(2, n), -1, noise(8, n)), 0);
  for (uint32_t n = 1; n <= 300; ++n) ASSERT_EQ(put(rm_make_id(1, n * 7), -1, noise(8, n)), 0);
  EXPECT_EQ(count(1), 300u);
  EXPECT_EQ(count(2), 3000u);
  ASSERT_EQ(rm_close_file(2), 0);  // gives its entries up
  EXPECT_EQ(count(2), 0u);
  ASSERT_EQ(rm_commit(1, 0), 0);  // drops the slot's unheld records
  EXPECT_EQ(count(1), 0u);
  for (uint32_t n = 1; n <= 2500; ++n) ASSERT_EQ(put(rm_make_id(1, n * 3), -1, noise(8, n)), 0);
  EXPECT_EQ(count(1), 2500u);
  EXPECT_EQ(count(0), 2500u);
  ASSERT_EQ(rm_commit(1, 0), 0);
  EXPECT_EQ(count(0), 0u);
  for (uint32_t n = 1; n <= 2500; ++n) ASSERT_EQ(get(rm_make_id(1, n * 3)), noise(8, n)) << n;
}

TEST_F(RecordCacheTest, DiscardedBlocksAreReadAgain) {
  make_file(3, 300);
  touch(2);
  uint16_t i = rm_cache_find(rm_make_id(1, 2), nullptr);
  ASSERT_TRUE(i);
  win::HGLOBAL block = rm_cache_entry(i)->block;
  EXPECT_TRUE(win::GlobalFlags(block) & win::GMEM_DISCARDABLE);
  ASSERT_TRUE(win::GlobalDiscard(block));
  rm_stats_reset();
  EXPECT_EQ(get(rm_make_id(1, 2)), noise(300, 2));
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_RELOADED], 1u);
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_READS], 1u);
  EXPECT_EQ(rm_record_bytes(), 300u);
  // A held record is not discardable; a discarded listed one is purged first.
  win::HGLOBAL held = rm_get_record(rm_make_id(1, 2));
  EXPECT_FALSE(win::GlobalFlags(held) & win::GMEM_DISCARDABLE);
  rm_release_record(rm_make_id(1, 2), 0);
  touch(3);
  win::GlobalDiscard(rm_cache_entry(rm_cache_find(rm_make_id(1, 3), nullptr))->block);
  EXPECT_EQ(rm_purge_discarded(), 1u);
  EXPECT_EQ(rm_purge_count(), 1u);
}

// A walk for discarded blocks that found none is not repeated while
// nothing is discarded; it is once a listed block is, and once a block
// discarded while held is released onto the list.
TEST_F(RecordCacheTest, DiscardedBlocksAreFoundAfterAWalkThatFoundNone) {
  make_file(6, 100);
  for (uint32_t n = 1; n <= 4; ++n) touch(n);
  auto block_of = [](uint32_t n) { return rm_cache_entry(rm_cache_find(rm_make_id(1, n), nullptr))->block; };
  EXPECT_EQ(rm_purge_discarded(), 0u);
  EXPECT_EQ(rm_purge_discarded(), 0u);
  ASSERT_TRUE(win::GlobalDiscard(block_of(3)));
  EXPECT_EQ(rm_purge_discarded(), 1u);
  EXPECT_FALSE(rm_cache_find(rm_make_id(1, 3), nullptr));
  EXPECT_EQ(rm_purge_discarded(), 0u);

  win::HGLOBAL held = rm_get_record(rm_make_id(1, 5));
  ASSERT_TRUE(held);
  ASSERT_TRUE(win::GlobalDiscard(held));
  EXPECT_EQ(rm_purge_discarded(), 0u);  // held, so not on the list
  rm_release_record(rm_make_id(1, 5), 0);
  EXPECT_EQ(rm_purge_discarded(), 1u);
  EXPECT_FALSE(rm_cache_find(rm_make_id(1, 5), nullptr));
  // The others stayed.
  for (uint32_t n : {1u, 2u, 4u}) EXPECT_TRUE(rm_cache_find(rm_make_id(1, n), nullptr)) << n;
}

TEST_F(RecordCacheTest, StatisticsDumpText) {
  make_file(2);
  rm_stats_reset();
  touch(1);
  touch(1);
  EXPECT_FALSE(rm_get_record(rm_make_id(1, 40)));
  uint32_t size = 0;
  win::HGLOBAL h = rm_stats_dump(&g_rm_stats, &size);
  ASSERT_TRUE(h);
  std::string text(static_cast<const char*>(mem_lock(h)), size);
  mem_unlock(h);
  mem_free(h);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\0');
  text.pop_back();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    ASSERT_NE(text[i], '\n');
    if (text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  EXPECT_EQ(start, text.size());  // every line ends in a carriage return
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "rmGetTotalCalls         := 3");
  EXPECT_EQ(lines[1], "rmGetNoSuchRecord       := 1");
  EXPECT_EQ(lines[2], "rmGetNotPurged          := 1");
  EXPECT_EQ(lines[4], "rmGetNotLoaded          := 1");
  EXPECT_EQ(lines[13], "rmGetBitmapBytesFlushed := 0");
  EXPECT_EQ(lines[16], "rmGetReads              := 1");
  EXPECT_EQ(lines[17], "rmGetBytesRead          := 16");
  EXPECT_EQ(lines[18], "MaxUsableMem            := " + std::to_string(g_mem_budget));
  EXPECT_EQ(lines[19], "TotalRecordBytes        := 16");
  EXPECT_EQ(lines[21], "TotalBitmapCacheBytes   := 0");
  RmStats* zero = rm_stats_reset();
  for (uint32_t c : zero->counter) EXPECT_EQ(c, 0u);
}

uint32_t g_asset_bytes, g_bitmap_bytes, g_asset_asked, g_bitmap_asked;

TEST_F(RecordCacheTest, LoadsKeepTheMemoryBudget) {
  make_file(20, 1000);
  for (uint32_t n = 1; n <= 10; ++n) touch(n);
  ASSERT_EQ(rm_record_bytes(), 10000u);
  // Other caches hold 3000 bytes; the bitmap cache's oldest item is older.
  g_asset_bytes = 1000;
  g_bitmap_bytes = 2000;
  g_asset_asked = g_bitmap_asked = 0;
  RmMediaCache asset{[] { return g_asset_bytes; }, [] { return 900u; },
                     [](uint32_t want, uint32_t* items) {
                       g_asset_asked += want;
                       *items = 1;
                       return want;
                     }};
  RmMediaCache bitmap{[] { return g_bitmap_bytes; }, [] { return 100u; },
                      [](uint32_t want, uint32_t* items) {
                        g_bitmap_asked += want;
                        *items = 2;
                        return want;
                      }};
  rm_set_media_caches(&asset, &bitmap);
  // Room for 11000 bytes in all: 3000 + 10000 held, loading 1000 more is
  // 3000 over.
  g_mem_budget = 11000;
  rm_stats_reset();
  touch(11);
  const RmStats& s = g_rm_stats;
  EXPECT_EQ(s.counter[RM_STAT_BUDGET_EXCEEDED], 1u);
  EXPECT_EQ(s.counter[RM_STAT_EXCESS_BYTES], 3000u);
  // Half the excess from the purge list, from the oldest: two records.
  EXPECT_EQ(s.counter[RM_STAT_BYTES_PURGED], 2000u);
  EXPECT_FALSE(rm_cache_find(rm_make_id(1, 1), nullptr));
  EXPECT_FALSE(rm_cache_find(rm_make_id(1, 2), nullptr));
  EXPECT_TRUE(rm_cache_find(rm_make_id(1, 3), nullptr));
  EXPECT_EQ(s.counter[RM_STAT_STILL_EXCEEDED], 1u);
  EXPECT_EQ(s.counter[RM_STAT_REMAINING_EXCESS], 1000u);
  EXPECT_EQ(g_bitmap_asked, 1000u);
  EXPECT_EQ(g_asset_asked, 0u);
  EXPECT_EQ(s.counter[RM_STAT_BITMAP_PURGES], 2u);
  EXPECT_EQ(s.counter[RM_STAT_BITMAP_BYTES], 1000u);
}

TEST_F(RecordCacheTest, OutOfMemoryWhileLoading) {
  make_file(4, 64);
  touch(1);
  rm_stats_reset();
  win::test::fail_next_allocations(1);
  EXPECT_EQ(get(rm_make_id(1, 2)), noise(64, 2));
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_LAST_RESORT], 1u);
  EXPECT_FALSE(rm_cache_find(rm_make_id(1, 1), nullptr));
  EXPECT_EQ(rm_purge_unused(), 1u);
  win::test::fail_next_allocations(1);
  EXPECT_FALSE(rm_get_record(rm_make_id(1, 3)));
  EXPECT_EQ(rm_last_error(), 8);
  EXPECT_EQ(g_rm_stats.counter[RM_STAT_ALLOC_FAILED], 1u);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(get(rm_make_id(1, 3)), noise(64, 3));
}

TEST_F(RecordCacheTest, AFullCacheRefusesPutsWithError8) {
  ASSERT_EQ(open(1, "full.qcr"), 0);
  // Changed records are never purged: bucket heads and 4000 overflow entries.
  const uint32_t most = RM_BUCKETS + RM_OVERFLOW_MAX;
  for (uint32_t n = 1; n <= most; ++n) ASSERT_EQ(put(rm_make_id(1, n), -1, {1}), 0) << n;
  EXPECT_EQ(put(rm_make_id(1, most + 1), -1, {1}), 8);
  EXPECT_EQ(rm_record_size(rm_make_id(1, most + 1), 1), 0u);
  EXPECT_EQ(rm_record_count(1), most);
  ASSERT_EQ(rm_commit(1, 0), 0);  // frees the entries
  EXPECT_EQ(put(rm_make_id(1, most + 1), -1, {1}), 0);
}

}  // namespace
