// The GDI object cache: order, replacement, eviction of the least recently
// used entry, failed selections and trimming; the text caret.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "frame/cache.h"
#include "frame/caret_w.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// Each test starts with an empty cache of four entries, two memory device contexts to select into,
// and a clock that moves only when told to. Entries are made by put() or record(), and keys()
// reads the cache's order back, so the tests can state which entries survive. Eviction goes by
// last use, which is why put() advances the clock before it stores; with equal times the oldest
// entry would not be defined by the test.
struct Cache : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    win::test::set_tick(5000);
    ASSERT_EQ(cache_init(4), 1);
    HDC screen = GetDC(HWND{});
    dc1 = CreateCompatibleDC(screen);
    dc2 = CreateCompatibleDC(screen);
    ReleaseDC(HWND{}, screen);
  }
  void TearDown() override {
    cache_shutdown();
    DeleteDC(dc1);
    DeleteDC(dc2);
    win::test::use_real_clock();
  }
  // A 1-bit bitmap of width 16 and the given height; it holds 64 bytes a
  // row in memory (4 a pixel, as every device bitmap here), not 2.
  static HBITMAP bitmap(int height) { return CreateBitmap(16, height, 1, 1, nullptr); }
  static CacheEntry record(int16_t sub, HGDIOBJ first, HGDIOBJ second = {}) {
    CacheEntry e{};
    e.sub_index = sub;
    e.first = first;
    e.second = second;
    // Marks the entry with a value derived from its sub index, so a get can be checked for
    // returning the right payload: sub index 0 stores 1.
    e.data[0] = static_cast<uint8_t>(sub + 1);
    return e;
  }
  int put(int32_t key, int16_t sub, int height = 1) {
    CacheEntry e = record(sub, bitmap(height));
    win::test::advance_tick(10);
    return cache_put(0, key, &e);
  }
  static std::vector<std::pair<int32_t, int16_t>> keys() {
    std::vector<std::pair<int32_t, int16_t>> out;
    // The loop ends at the null that cache_entry_at gives past the last entry.
    for (int i = 0; const CacheEntry* e = cache_entry_at(i); ++i) out.emplace_back(e->key, e->sub_index);
    return out;
  }
  HDC dc1{}, dc2{};
};

// Entries sort by key and then by sub index, both signed, so -5 comes first and (30, -2) stands
// before (30, 0) whatever the order of insertion.
TEST_F(Cache, KeepsOrderAndEvictsTheLeastRecentlyUsed) {
  ASSERT_EQ(put(30, 0), 1);
  ASSERT_EQ(put(-5, 1), 1);
  ASSERT_EQ(put(30, -2), 1);
  ASSERT_EQ(put(7, 0), 1);
  using K = std::vector<std::pair<int32_t, int16_t>>;
  EXPECT_EQ(keys(), (K{{-5, 1}, {7, 0}, {30, -2}, {30, 0}}));

  // Using (30, 0), the oldest, makes (-5, 1) the one to go.
  win::test::advance_tick(10);
  CacheEntry got;
  ASSERT_EQ(cache_get(30, 0, dc1, dc2, &got), 1);
  cache_restore_selection(&got, dc1, dc2);
  // The four puts were stamped 5010 to 5040 and the get moved (30, 0) from 5010 to 5050, which
  // leaves the 5020 of (-5, 1) as the oldest.
  EXPECT_EQ(cache_oldest_use(), 5020u);
  // The handle is noted first because the entry is gone after the put; (-5, 1) sorts to place 0.
  HGDIOBJ evicted = cache_entry_at(0)->first;
  ASSERT_EQ(put(12, 3), 1);
  EXPECT_EQ(keys(), (K{{7, 0}, {12, 3}, {30, -2}, {30, 0}}));
  EXPECT_EQ(GetObjectType(evicted), 0u);  // its bitmap was deleted
  EXPECT_EQ(cache_count(), 4);
}

TEST_F(Cache, ReplacingDeletesTheOldObjectsAndCountsSizes) {
  CacheEntry first = record(0, bitmap(10), bitmap(5));
  ASSERT_EQ(cache_put(0, 1, &first), 1);
  // Both bitmaps count: 10 and 5 rows of 64 bytes make 960.
  EXPECT_EQ(cache_total_size(), (10u + 5u) * 64);
  EXPECT_EQ(cache_entry_size(&first), 960u);

  // The new record shares the old second object, so the replacement has to delete the old first
  // object only; deleting both would leave the new entry with a dead mask.
  CacheEntry again = record(0, bitmap(3), first.second);  // keeps the mask
  ASSERT_EQ(cache_put(0, 1, &again), 1);
  EXPECT_EQ(GetObjectType(first.first), 0u);
  EXPECT_EQ(GetObjectType(first.second), OBJ_BITMAP);
  EXPECT_EQ(cache_count(), 1);
  EXPECT_EQ(cache_total_size(), (3u + 5u) * 64);

  CacheEntry none{};
  EXPECT_EQ(cache_put(0, 2, &none), 0);  // no first object
  EXPECT_EQ(cache_count(), 1);
}

TEST_F(Cache, GetSelectsBothAndFailsWhenAnObjectIsGone) {
  CacheEntry e = record(0, bitmap(2), bitmap(2));
  ASSERT_EQ(cache_put(0, 9, &e), 1);
  // The bitmap the context held at the start, compared later to show that restoring really puts it
  // back.
  HGDIOBJ before1 = GetCurrentObject(dc1, OBJ_BITMAP);
  CacheEntry got;
  ASSERT_EQ(cache_get(9, 0, dc1, dc2, &got), 1);
  EXPECT_EQ(GetCurrentObject(dc1, OBJ_BITMAP), e.first);
  EXPECT_EQ(GetCurrentObject(dc2, OBJ_BITMAP), e.second);
  EXPECT_EQ(got.data[0], 1);
  cache_restore_selection(&got, dc1, dc2);
  EXPECT_EQ(GetCurrentObject(dc1, OBJ_BITMAP), before1);
  EXPECT_EQ(cache_get(9, 1, dc1, dc2, &got), 0);

  // A mask deleted elsewhere: the get fails and leaves nothing selected.
  DeleteObject(e.second);
  EXPECT_EQ(cache_get(9, 0, dc1, dc2, &got), 0);
  // The first object could still be selected when the mask failed, so that selection has to be
  // undone.
  EXPECT_EQ(GetCurrentObject(dc1, OBJ_BITMAP), before1);
  EXPECT_EQ(cache_trim(0), 256u);  // only the broken entry goes, with its size
  EXPECT_EQ(cache_count(), 0);
}

TEST_F(Cache, TrimEvictsOldestUntilEnoughIsFreed) {
  put(1, 0, 10);  // 640 bytes each
  put(2, 0, 10);
  put(3, 0, 10);
  EXPECT_EQ(cache_trim(0), 0u);
  // One entry frees 640, still short of 700, so a second goes as well: 1280 in total, from the two
  // oldest.
  EXPECT_EQ(cache_trim(700), 1280u);
  using K = std::vector<std::pair<int32_t, int16_t>>;
  EXPECT_EQ(keys(), (K{{3, 0}}));
  // Asks for more than is left; the last entry is freed and the answer is what was really gained.
  EXPECT_EQ(cache_trim(1000), 640u);
  // An empty cache answers the largest value, later than any real time stamp.
  EXPECT_EQ(cache_oldest_use(), 0xFFFFFFFFu);
}

TEST_F(Cache, RemoveKeyReleaseAndClear) {
  put(5, 0);
  put(5, 1);
  put(5, 2);
  put(6, 0);
  cache_remove_key(5);
  using K = std::vector<std::pair<int32_t, int16_t>>;
  EXPECT_EQ(keys(), (K{{6, 0}}));

  put(8, 2);
  put(8, 4);
  cache_release(8);  // no (8, 0): the first of key 8 becomes it
  EXPECT_EQ(keys(), (K{{6, 0}, {8, 0}, {8, 4}}));
  cache_release(8);  // now (8, 0) goes
  EXPECT_EQ(keys(), (K{{6, 0}, {8, 4}}));

  // Two entries are left at this point, so these two fill the cache to its four without evicting
  // one.
  put(9, -3);
  put(9, -1);
  // (9, -3) is the first of key 9 and is renumbered to 0, which also moves it behind (9, -1).
  cache_release(9);
  EXPECT_EQ(keys(), (K{{6, 0}, {8, 4}, {9, -1}, {9, 0}}));

  EXPECT_EQ(cache_clear(), 1);
  EXPECT_EQ(cache_clear(), 0);
  EXPECT_EQ(cache_total_size(), 0u);
}

TEST(Caret, ShownInTheWindowAtItsPlace) {
  win::test::reset_user();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "CaretTestWindow";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("CaretTestWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, HWND{},
                         HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(w);
  caret_show(w, 12, 7, 2, 14);
  EXPECT_EQ(caret_window(), w);
  POINT at{};
  ASSERT_TRUE(GetCaretPos(&at));
  EXPECT_EQ(at.x, 12);
  EXPECT_EQ(at.y, 7);
  EXPECT_EQ(caret_position().x, 12);
  EXPECT_EQ(caret_position().y, 7);
  caret_show(HWND{}, 1, 1, 1, 1);  // no window: nothing changes
  EXPECT_EQ(caret_window(), w);
  DestroyWindow(w);
  // The caret does not outlive its window: after the destroy there is no caret window to draw in
  // or to ask about.
  EXPECT_FALSE(caret_window());
  win::test::reset_user();
}

TEST(CacheAbsent, EveryOperationAnswersZero) {
  cache_shutdown();
  // Capacity 0 counts as a successful start, yet no cache exists afterwards.
  EXPECT_EQ(cache_init(0), 1);
  EXPECT_EQ(cache_exists(), 0);
  CacheEntry e{};
  e.first = CreateBitmap(4, 4, 1, 1, nullptr);
  EXPECT_EQ(cache_put(0, 1, &e), 0);
  EXPECT_EQ(cache_get(1, 0, HDC{}, HDC{}, &e), 0);
  EXPECT_EQ(cache_trim(100), 0u);
  EXPECT_EQ(cache_oldest_use(), 0xFFFFFFFFu);
  // The put was refused, so the bitmap never passed to the cache and the test has to delete it.
  DeleteObject(e.first);

  // Makes one allocation fail: the start then answers 0 and leaves no cache behind, and the same
  // call works when repeated.
  win::test::fail_next_allocations(1);
  EXPECT_EQ(cache_init(40), 0);
  EXPECT_EQ(cache_exists(), 0);
  ASSERT_EQ(cache_init(40), 1);
  EXPECT_EQ(cache_capacity(), 40);
  cache_shutdown();
}

}  // namespace
