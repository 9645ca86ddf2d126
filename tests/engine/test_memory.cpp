// The engine's out-of-memory routine: cached display bitmaps go first, one
// at a time (those deleted elsewhere before the least recently used), and
// the routine answers 0 once nothing is left to free.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "frame/cache.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;

struct MemoryTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    win::test::set_tick(1000);
    ASSERT_EQ(cache_init(8), 1);
  }
  void TearDown() override {
    cache_shutdown();
    win::test::use_real_clock();
    EngineTest::TearDown();
  }
  // A display bitmap cached under (picture, ordinal 1), used now.
  static win::HBITMAP put(int32_t picture) {
    const win::HBITMAP bitmap = win::CreateBitmap(16, 4, 1, 1, nullptr);
    CacheEntry e{};
    e.sub_index = 1;
    e.first = bitmap;
    win::test::advance_tick(10);
    EXPECT_EQ(cache_put(0, picture, &e), 1);
    return bitmap;
  }
  static bool cached(int32_t picture) {
    for (int i = 0; const CacheEntry* e = cache_entry_at(i); ++i)
      if (e->key == picture) return true;
    return false;
  }
};

TEST_F(MemoryTest, TrimsCachedDisplayBitmapsOneAtATime) {
  put(11);
  put(12);
  const win::HBITMAP third = put(13);
  put(14);
  // Picture 11 drawn again: 12 is now the least recently used.
  win::HDC dc = win::CreateCompatibleDC(win::HDC{});
  CacheEntry used{};
  win::test::advance_tick(10);
  ASSERT_EQ(cache_get(11, 1, dc, win::HDC{}, &used), 1);
  cache_restore_selection(&used, dc, win::HDC{});
  win::DeleteDC(dc);

  ASSERT_EQ(ex_free_memory(), 1);
  EXPECT_EQ(cache_count(), 3);
  EXPECT_FALSE(cached(12));

  // A bitmap deleted elsewhere goes before the least recently used one.
  win::DeleteObject(third);
  ASSERT_EQ(ex_free_memory(), 1);
  EXPECT_EQ(cache_count(), 2);
  EXPECT_FALSE(cached(13));
  EXPECT_TRUE(cached(11));
  EXPECT_TRUE(cached(14));

  ASSERT_EQ(ex_free_memory(), 1);
  EXPECT_FALSE(cached(14));
  ASSERT_EQ(ex_free_memory(), 1);
  EXPECT_EQ(cache_count(), 0);
  EXPECT_EQ(cache_total_size(), 0u);

  // Then the record cache is purged; once that is empty too, nothing is left.
  int calls = 0;
  while (ex_free_memory() && calls < 100) ++calls;
  EXPECT_LT(calls, 100);
  EXPECT_EQ(ex_free_memory(), 0);
}

}  // namespace
