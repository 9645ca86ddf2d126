// Tests of growable buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/flexmem.h"
#include "frame/mem32_w.h"
#include "win/kernel_testing.h"

namespace {

TEST(FlexBufferTest, GrowsByTheNeedPlusTheStep) {
  FlexBuffer b;
  ASSERT_EQ(flex_begin(&b, 512, 256), 1);
  std::vector<unsigned char> chunk(600);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i);
  ASSERT_EQ(flex_append(&b, chunk.data(), 600), 1);
  EXPECT_EQ(mem_get_size(b.block), 512u + 600u + 256u);
  EXPECT_EQ(b.room, 768u);
  EXPECT_EQ(b.used, 600u);
  ASSERT_EQ(flex_append(&b, "tail", 4), 1);  // fits in the room left
  EXPECT_EQ(mem_get_size(b.block), 1368u);
  uint32_t size = 0;
  win::HGLOBAL h = flex_finish(&b, &size);
  ASSERT_TRUE(h);
  EXPECT_EQ(size, 604u);
  EXPECT_EQ(mem_get_size(h), 604u);
  EXPECT_EQ(win::GlobalFlags(h) & win::GMEM_LOCKCOUNT, 0u);
  auto* p = static_cast<unsigned char*>(mem_deref(h));
  EXPECT_EQ(std::memcmp(p, chunk.data(), 600), 0);
  EXPECT_EQ(std::memcmp(p + 600, "tail", 4), 0);
  mem_free(h);
}

TEST(FlexBufferTest, FailedGrowthDropsTheBuffer) {
  FlexBuffer b;
  ASSERT_EQ(flex_begin(&b, 16, 16), 1);
  ASSERT_EQ(flex_append(&b, "0123456789", 10), 1);
  size_t live = win::test::live_block_count();
  win::test::fail_next_allocations(1);
  std::vector<char> big(100, 'x');
  EXPECT_EQ(flex_append(&b, big.data(), 100), 0);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(b.failed, 1);
  EXPECT_EQ(win::test::live_block_count(), live - 1);  // the block is freed
  EXPECT_EQ(flex_append(&b, "a", 1), 0);               // nothing once failed
  uint32_t size = 99;
  EXPECT_FALSE(flex_finish(&b, &size));
  EXPECT_EQ(size, 0u);

  win::test::fail_next_allocations(1);
  EXPECT_EQ(flex_begin(&b, 16, 16), 0);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(b.failed, 1);
}

}  // namespace
