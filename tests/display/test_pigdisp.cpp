// Drawing stored pictures through cached device bitmaps: the same pixels as
// the direct drawing in every mode, device bitmaps made once and blitted
// afterwards (the bitmap record no longer read), the whole-picture entry of a
// one-bitmap picture, preparing within a budget, the clipped forms, and
// silhouettes.
#include <gtest/gtest.h>

#include "dib_test_util.h"
#include "display/gfxdrw_w.h"
#include "display/pigdisp.h"
#include "display_test_util.h"
#include "frame/cache.h"
#include "pig_test_util.h"
#include "store/store_test_util.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;
using display_test::Canvas;
using display_test::differing;

constexpr int W = 56, H = 44;

void stripes(Canvas& c) {
  display_test::stripes(c, {0xFFFFFF, 0x000000, 0x3060C0, 0xA0F020}, 3);
}

win::HGLOBAL gradient(int w, int h) {
  std::vector<std::vector<win::COLORREF>> rows(h, std::vector<win::COLORREF>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[y][x] = static_cast<win::COLORREF>((x * 20) | (y * 25) << 8 | 0x400000);
  return display_test::rgb_block(rows);
}

// A whole 1-bit block; `set(x, y)` gives the pixels whose bit is 1.
template <class F>
win::HGLOBAL mono_block(int w, int h, F set) {
  uint32_t stride = dib_row_bytes(w, 1);
  win::HGLOBAL b = mem_alloc(48 + stride * h, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader hd{40, w, h, 1, 1, 0, 0, 0, 0, 2, 0};
  std::memcpy(p, &hd, 40);
  dib_rgb_to_quad(0, p + 40);
  dib_rgb_to_quad(0xFFFFFF, p + 44);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (set(x, y)) p[48 + (h - 1 - y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  mem_unlock(b);
  return b;
}

class PigDisplay : public store_test::StoreTest {
 protected:
  void SetUp() override {
    win::test::reset_user();
    StoreTest::SetUp();
    ASSERT_EQ(cache_init(40), 1);
    ASSERT_EQ(open(1, "disp.q5"), 0);
  }
  void TearDown() override {
    cache_shutdown();
    EXPECT_EQ(rm_close_file(1), 0);
    StoreTest::TearDown();
  }
  // Stores a copy of the picture as a record of file 1.
  static RecordId store(win::HGLOBAL picture) {
    uint16_t n = rm_free_record_number(rm_make_id(1, 2));
    RecordId id = rm_make_id(1, n);
    EXPECT_EQ(rm_put_record(id, PIG_RECORD_TYPE, mem_dup(picture), mem_get_size(picture)), 0);
    rm_release_record(id, 0);
    return id;
  }
  static int direct(win::HGLOBAL picture, win::HDC dc, const win::POINT* at = nullptr) {
    PigDrawRequest q{};
    q.device = dc;
    q.picture = picture;
    q.file = 1;
    q.position = at;
    return pig_draw(&q);
  }
  static int cached(RecordId id, win::HDC dc, uint16_t flags = PIG_DISPLAY_CACHE,
                    const win::POINT* at = nullptr, int32_t* budget = nullptr) {
    PigDisplayRequest q{};
    q.picture = id;
    q.device = dc;
    q.position = at;
    q.flags = flags;
    q.budget = budget;
    return pig_draw_display(&q);
  }
};

// A masked colour bitmap, a 1-bit bitmap and a rectangle, in one mode.
win::HGLOBAL mixed_picture(uint8_t mode, int file) {
  win::HGLOBAL image = gradient(6, 4);
  win::HGLOBAL mask = mono_block(6, 4, [](int x, int y) { return (x + y) % 3 != 0; });
  win::HGLOBAL one = mono_block(8, 3, [](int x, int) { return x % 2 == 0; });
  Recorder r(file);
  pig_set_mode(&r.c, mode);
  pig_set_fill_color(&r.c, 0x0000FF);
  pig_set_fill_back_color(&r.c, 0x00FF00);
  win::RECT src{0, 0, 6, 4}, dst{3, 4, 21, 16};
  EXPECT_EQ(pig_record_bitmap(&r.c, image, mode <= 1 ? mask : win::HGLOBAL(), &src, &dst), 0);
  win::RECT box{24, 20, 40, 30};
  pig_record_rect(&r.c, &box);
  win::RECT src1{0, 0, 8, 3}, dst1{10, 26, 26, 32};
  EXPECT_EQ(pig_record_bitmap(&r.c, one, win::HGLOBAL(), &src1, &dst1), 0);
  mem_free(image);
  mem_free(mask);
  mem_free(one);
  return r.close();
}

TEST_F(PigDisplay, CachedDrawingMatchesTheDirectOneInEveryModeAndIsMadeOnce) {
  for (uint8_t mode = 0; mode <= 4; ++mode) {
    cache_clear();
    win::HGLOBAL h = mixed_picture(mode, 1);
    ASSERT_TRUE(h);
    RecordId id = store(h);
    Canvas want(W, H), first(W, H), second(W, H);
    stripes(want);
    stripes(first);
    stripes(second);
    ASSERT_EQ(direct(h, want.dc), 0);
    ASSERT_EQ(cached(id, first.dc), 0);
    EXPECT_EQ(cache_count(), 2) << int(mode);
    const CacheEntry made = *cache_entry_at(0);
    ASSERT_EQ(cached(id, second.dc), 0);
    EXPECT_EQ(cache_count(), 2);
    // The second draw blitted the same objects instead of making new ones.
    EXPECT_EQ(cache_entry_at(0)->first.v, made.first.v);
    EXPECT_EQ(differing(want, first), 0) << "mode " << int(mode);
    EXPECT_EQ(differing(want, second), 0) << "mode " << int(mode);
    mem_free(h);
  }
}

TEST_F(PigDisplay, WithoutTheCacheFlagNothingIsCachedAndTheDrawingIsTheSame) {
  win::HGLOBAL h = mixed_picture(0, 1);
  RecordId id = store(h);
  Canvas want(W, H), got(W, H);
  ASSERT_EQ(direct(h, want.dc), 0);
  ASSERT_EQ(cached(id, got.dc, 0), 0);
  EXPECT_EQ(cache_count(), 0);
  EXPECT_EQ(differing(want, got), 0);
  mem_free(h);
}

TEST_F(PigDisplay, ABitmapRecordIsReadOnlyUntilItsDeviceBitmapsExist) {
  win::HGLOBAL bm = gradient(40, 40);
  Recorder r(1);
  pig_set_mode(&r.c, 4);
  win::RECT src{0, 0, 40, 40}, dst{2, 2, 42, 42};
  ASSERT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &dst), 0);
  win::RECT box{44, 2, 50, 8};
  pig_record_rect(&r.c, &box);
  win::HGLOBAL h = r.close();
  mem_free(bm);
  Bytes b = bytes_of(h);
  ASSERT_EQ(opcodes(b)[2], PIG_BITMAP_RECORD);
  RecordId id = store(h);
  Canvas want(W, H), got(W, H);
  ASSERT_EQ(direct(h, want.dc), 0);
  ASSERT_EQ(cached(id, got.dc), 0);
  ASSERT_EQ(rm_delete_record(rm_make_id(1, le_get32(&b[42 + 4 + 10]))), 0);
  got.clear(0xFFFFFF);
  EXPECT_EQ(cached(id, got.dc), 0);
  EXPECT_EQ(differing(want, got), 0);
  // Once its entries are gone the missing record shows.
  pig_display_forget(id);
  EXPECT_EQ(cache_count(), 0);
  EXPECT_EQ(cached(id, got.dc), PIG_ERR_RECORD);
  mem_free(h);
}

TEST_F(PigDisplay, AOneBitmapPictureDrawsWholeFromItsEntryWithoutItsRecord) {
  win::HGLOBAL bm = gradient(5, 4);
  Recorder r(1);
  win::RECT src{0, 0, 5, 4}, dst{6, 8, 16, 16};
  ASSERT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &dst), 0);
  win::HGLOBAL h = r.close();
  mem_free(bm);
  win::RECT origin{4, 4, 20, 20};
  ASSERT_EQ(pig_set_recorded_bounds(h, 1, &origin), 1);
  RecordId id = store(h);
  Canvas scratch(W, H);
  ASSERT_EQ(cached(id, scratch.dc), 0);
  ASSERT_EQ(cache_count(), 1);
  EXPECT_EQ(cache_entry_at(0)->sub_index, 0);
  ASSERT_EQ(rm_delete_record(id), 0);
  for (win::POINT at : {win::POINT{0, 0}, win::POINT{30, 20}}) {
    Canvas want(W, H), got(W, H);
    ASSERT_EQ(direct(h, want.dc, &at), 0);
    ASSERT_EQ(cached(id, got.dc, PIG_DISPLAY_CACHE, &at), 0);
    EXPECT_EQ(differing(want, got), 0) << at.x;
    EXPECT_NE(got.count(0xFFFFFF), W * H);
  }
  mem_free(h);
}

// On a device with its own window origin (a scrolled stage, a stage below
// a menu bar) the cached drawing lands where the direct one does, whether
// its bitmaps are made, blitted, or the whole picture comes from one entry.
TEST_F(PigDisplay, ADeviceOriginMovesTheCachedDrawingAsItMovesTheDirectOne) {
  win::HGLOBAL mixed = mixed_picture(0, 1);
  win::HGLOBAL bm = gradient(5, 4);
  Recorder r(1);
  win::RECT src{0, 0, 5, 4}, dst{6, 8, 16, 16};
  ASSERT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &dst), 0);
  win::HGLOBAL single = r.close();
  mem_free(bm);
  const win::POINT at{30, 20};
  for (win::HGLOBAL h : {mixed, single}) {
    cache_clear();
    const RecordId id = store(h);
    for (const char* pass : {"made", "blitted"}) {
      Canvas want(W, H), got(W, H);
      for (Canvas* c : {&want, &got}) win::SetWindowOrgEx(c->dc, 3, -5, nullptr);
      ASSERT_EQ(direct(h, want.dc, &at), 0);
      ASSERT_EQ(cached(id, got.dc, PIG_DISPLAY_CACHE, &at), 0) << pass;
      EXPECT_EQ(gfx_get_window_origin(got.dc).y, -5) << pass;
      for (Canvas* c : {&want, &got}) win::SetWindowOrgEx(c->dc, 0, 0, nullptr);
      EXPECT_EQ(differing(want, got), 0) << pass;
      EXPECT_NE(got.count(0xFFFFFF), W * H) << pass;
    }
    mem_free(h);
  }
}

TEST_F(PigDisplay, PreparingSpendsTheBudgetAndStopsWhereItEnds) {
  win::HGLOBAL h = mixed_picture(0, 1);
  RecordId id = store(h);
  const int32_t picture_size = static_cast<int32_t>(rm_record_size(id, 1));
  ASSERT_GT(picture_size, 0);
  int32_t budget = 0;
  EXPECT_EQ(cached(id, win::HDC{}, PIG_DISPLAY_CACHE | PIG_DISPLAY_BUDGET, nullptr, &budget), PIG_ERR_BUDGET);
  EXPECT_EQ(cache_count(), 0);
  // Enough for the record but not for the first device bitmap.
  budget = picture_size + 10;
  EXPECT_EQ(cached(id, win::HDC{}, PIG_DISPLAY_CACHE | PIG_DISPLAY_BUDGET, nullptr, &budget), PIG_ERR_BUDGET);
  EXPECT_EQ(cache_count(), 0);
  EXPECT_EQ(budget, 10);
  // Enough for everything: both bitmaps made, their bytes spent.
  budget = 1 << 20;
  EXPECT_EQ(cached(id, win::HDC{}, PIG_DISPLAY_CACHE | PIG_DISPLAY_BUDGET, nullptr, &budget), 0);
  EXPECT_EQ(cache_count(), 2);
  EXPECT_EQ(budget, (1 << 20) - picture_size - static_cast<int32_t>(cache_total_size()));
  // Drawn afterwards from what was prepared.
  Canvas want(W, H), got(W, H);
  ASSERT_EQ(direct(h, want.dc), 0);
  const CacheEntry made = *cache_entry_at(0);
  ASSERT_EQ(cached(id, got.dc), 0);
  EXPECT_EQ(cache_entry_at(0)->first.v, made.first.v);
  EXPECT_EQ(differing(want, got), 0);
  mem_free(h);
}

// The budget counts what the device bitmaps really hold: here every one,
// the monochrome mask too, keeps 4 bytes a pixel. The masked 18x12 image
// of the picture takes 2 * 864 bytes, the unmasked 16x6 one 384 bytes.
TEST_F(PigDisplay, APreparingBudgetBoundsTheMemoryTheCachedBitmapsHold) {
  win::HGLOBAL h = mixed_picture(0, 1);
  RecordId id = store(h);
  const int32_t picture_size = static_cast<int32_t>(rm_record_size(id, 1));
  constexpr int32_t FIRST = 2 * 18 * 12 * 4, SECOND = 16 * 6 * 4;
  struct Case {
    int32_t spare;  // beyond the picture record
    int entries;
  };
  // 1000 covered the first bitmaps when a mask counted 1 bit a pixel.
  for (Case k : {Case{1000, 0}, Case{FIRST - 1, 0}, Case{FIRST, 1}, Case{FIRST + SECOND - 1, 1},
                 Case{FIRST + SECOND, 2}, Case{1 << 20, 2}}) {
    cache_clear();
    int32_t budget = picture_size + k.spare;
    const int r = cached(id, win::HDC{}, PIG_DISPLAY_CACHE | PIG_DISPLAY_BUDGET, nullptr, &budget);
    EXPECT_EQ(r, k.entries == 2 ? 0 : PIG_ERR_BUDGET) << k.spare;
    ASSERT_EQ(cache_count(), k.entries) << k.spare;
    int64_t held = 0;
    for (int i = 0; const CacheEntry* e = cache_entry_at(i); ++i)
      held += win::bitmap_memory_size(e->first) + win::bitmap_memory_size(e->second);
    EXPECT_LE(held, k.spare) << k.spare;
    EXPECT_EQ(held, cache_total_size()) << k.spare;
    EXPECT_EQ(budget, k.spare - held) << k.spare;  // the record spent too
  }

  // Trimming memory takes the least recently drawn picture's bitmaps first.
  RecordId other = store(h);
  win::test::set_tick(1000);
  ASSERT_EQ(cached(other, win::HDC{}), 0);
  ASSERT_EQ(cache_count(), 4);
  win::test::advance_tick(10);
  Canvas c(W, H);
  ASSERT_EQ(cached(id, c.dc), 0);  // drawn from its entries, which it stamps
  EXPECT_EQ(cache_trim(FIRST + SECOND), static_cast<uint32_t>(FIRST + SECOND));
  ASSERT_EQ(cache_count(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(cache_entry_at(i)->key, static_cast<int32_t>(id));
  win::test::use_real_clock();
  mem_free(h);
}

TEST_F(PigDisplay, MissingPicturesAndTheClippedForms) {
  Canvas c(W, H);
  EXPECT_EQ(cached(rm_make_id(1, 999), c.dc), PIG_ERR_RECORD);
  EXPECT_EQ(pig_draw_display(nullptr), PIG_ERR_CONTEXT);
  win::HGLOBAL h = mixed_picture(0, 1);
  RecordId id = store(h);
  win::RECT at{3, 4, 40, 32}, clip{8, 6, 30, 28};
  for (int pass = 0; pass < 2; ++pass) {  // made, then blitted
    Canvas want(W, H), got(W, H);
    PigDrawRequest d{};
    ASSERT_EQ(pig_draw_clipped(want.dc, h, 1, &at, &clip, &d), 0);
    PigDisplayRequest q{};
    q.flags = PIG_DISPLAY_CACHE;
    ASSERT_EQ(pig_draw_display_clipped(got.dc, id, &at, &clip, &q), 0);
    EXPECT_EQ(q.position, nullptr);
    EXPECT_EQ(differing(want, got), 0) << pass;
    EXPECT_EQ(got.ink().left, 8);
  }
  mem_free(h);
}

TEST_F(PigDisplay, ASilhouetteInvertsExactlyWhatThePictureCovers) {
  win::HGLOBAL image = gradient(6, 4);
  auto covered = [](int x, int y) { return (x + 2 * y) % 4 != 0; };
  win::HGLOBAL mask = mono_block(6, 4, covered);
  Recorder r;
  win::RECT src{0, 0, 6, 4}, dst{2, 2, 14, 10};
  ASSERT_EQ(pig_record_bitmap(&r.c, image, mask, &src, &dst), 0);
  pig_set_line_off(&r.c);
  win::RECT box{20, 4, 30, 12};
  pig_record_rect(&r.c, &box);
  win::HGLOBAL h = r.close();
  mem_free(image);
  mem_free(mask);
  Canvas before(40, 20), c(40, 20);
  stripes(before);
  stripes(c);
  ASSERT_EQ(pig_draw_silhouette(c.dc, h, 0, 0, 1, 1), 0);
  EXPECT_EQ(gfx_get_window_origin(c.dc).x, 0);
  int wrong = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      // Moved by (1, 1).
      const int px = x - 1, py = y - 1;
      bool inverted = false;
      if (px >= 2 && px < 14 && py >= 2 && py < 10) inverted = covered((px - 2) / 2, (py - 2) / 2);
      if (px >= 20 && px < 30 && py >= 4 && py < 12) inverted = true;
      win::COLORREF want = inverted ? (~before.at(x, y) & 0xFFFFFF) : before.at(x, y);
      wrong += c.at(x, y) != want;
    }
  EXPECT_EQ(wrong, 0);
  mem_free(h);
}

}  // namespace
