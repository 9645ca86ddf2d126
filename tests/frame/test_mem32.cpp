// Tests of movable memory blocks and the memory budget.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "frame/mem32_w.h"
#include "win/kernel_testing.h"

namespace {

// The memory limit and the forced failures apply to the whole process, so both are lifted after
// each test, also after one that stopped halfway.
struct MemTest : ::testing::Test {
  void TearDown() override {
    win::test::clear_available_memory();
    win::test::fail_next_allocations(0);
  }
};

TEST_F(MemTest, SizesAtTheirLimits) {
  // A request for 0 bytes still gives a real block, of the smallest size, 8.
  win::HGLOBAL z = mem_alloc(0, MEM_MOVABLE);
  ASSERT_TRUE(z);
  EXPECT_EQ(mem_get_size(z), 8u);
  mem_free(z);

  // A copy has another minimum: length 0 gives one byte, not 8.
  win::HGLOBAL one = mem_new_copy("x", 0);
  ASSERT_TRUE(one);
  EXPECT_EQ(mem_get_size(one), 1u);
  mem_free(one);

  win::HGLOBAL h = mem_alloc(100, MEM_MOVABLE_ZERO);
  // 65504 is the largest size that mem_set_size accepts. One byte more is refused and leaves the
  // block as it was, while sizes below 8 are raised to 8.
  EXPECT_EQ(mem_set_size(h, 65504, 0), 1);
  EXPECT_EQ(mem_get_size(h), 65504u);
  EXPECT_EQ(mem_set_size(h, 65505, 0), 0);
  EXPECT_EQ(mem_get_size(h), 65504u);
  EXPECT_EQ(mem_set_size(h, 3, 0), 1);
  EXPECT_EQ(mem_get_size(h), 8u);
  mem_free(h);

  // A null handle has size 0, may be freed and cannot be resized.
  EXPECT_EQ(mem_get_size(nullptr), 0u);
  mem_free(nullptr);
  EXPECT_EQ(mem_set_size(nullptr, 10, 0), 0);
  EXPECT_FALSE(mem_realloc(nullptr, 10, 0));
}

TEST_F(MemTest, LockedBlocksMoveOnlyWhenTheCallerAllowsIt) {
  // Hold a neighbour so that growing in place is unlikely: a locked block then
  // either keeps its address or the resize fails and leaves it as it was.
  win::HGLOBAL h = mem_new_copy("abcdefghijklmnop", 16);
  // The address that the locked block must keep through the steps below.
  void* p = mem_lock(h);
  ASSERT_TRUE(p);
  struct Step {
    const char* what;
    std::function<bool()> run;
  };
  std::string big(60000, 'x');
  // The steps run in order on the same block, and each may grow it or fail, depending on the heap.
  // So the checks cover the address and the first 16 bytes, not the outcome. The two writes start
  // at offsets 60000 and 100000 and cannot touch those bytes themselves.
  for (Step st :
       {Step{"set_size", [&] { return mem_set_size(h, 60000, 0) == 1; }},
        Step{"realloc without the movable bit", [&] { return mem_realloc(h, 200000, MEM_ZEROINIT) == h; }},
        Step{"put_at", [&] { return mem_put_at(h, big.data(), 1000, 60000) == 1; }},
        Step{"put_at_any", [&] { return mem_put_at_any(h, big.data(), 60000, 100000) == h; }}}) {
    bool grew = st.run();
    EXPECT_EQ(mem_deref(h), p) << st.what << (grew ? " grew" : " failed");
    EXPECT_EQ(std::memcmp(mem_deref(h), "abcdefghijklmnop", 16), 0) << st.what;
  }
  // With the movable bit (flags 0 mean movable and zero-filled) a locked block
  // may move to grow; its handle stays and its contents come along.
  EXPECT_EQ(mem_realloc(h, 300000, 0), h);
  EXPECT_EQ(std::memcmp(mem_deref(h), "abcdefghijklmnop", 16), 0);
  // The last byte lies beyond anything written before, so it shows that the added part is filled
  // with zeros.
  EXPECT_EQ(static_cast<const unsigned char*>(mem_deref(h))[299999], 0);
  mem_unlock(h);
  // Unlocked, the bounded growth succeeds (the block may move).
  EXPECT_EQ(mem_set_size(h, 60000, 0), 1);
  EXPECT_EQ(std::memcmp(mem_deref(h), "abcdefghijklmnop", 16), 0);
  // A negative size is refused, and the handle still has to be freed afterwards.
  EXPECT_FALSE(mem_realloc(h, -1, 0));
  mem_free(h);
}

TEST_F(MemTest, PutAtKeepsTheBlockWhenTheLimitIsPassed) {
  win::HGLOBAL h = mem_new_copy("keep", 4);
  std::string data(536, 'q');
  // The arguments are length and then offset. 65000 + 536 = 65536 is one byte past the limit of
  // 65535, so nothing is written; 535 bytes just fit.
  EXPECT_EQ(mem_put_at(h, data.data(), 536, 65000), 0);
  EXPECT_EQ(mem_get_size(h), 4u);
  EXPECT_EQ(std::memcmp(mem_deref(h), "keep", 4), 0);
  EXPECT_EQ(mem_put_at(h, data.data(), 535, 65000), 1);
  EXPECT_EQ(mem_get_size(h), 65535u);
  EXPECT_EQ(static_cast<const char*>(mem_deref(h))[65534], 'q');
  // Put at a smaller end makes the block exactly offset plus length long.
  EXPECT_EQ(mem_put_at(h, "zz", 2, 2), 1);
  EXPECT_EQ(mem_get_size(h), 4u);
  // The first two bytes stay and the new ones follow at offset 2, while the rest of the large
  // block is cut off.
  EXPECT_EQ(std::memcmp(mem_deref(h), "kezz", 4), 0);
  mem_free(h);
}

TEST_F(MemTest, FailedResizeLeavesTheBlockUnchanged) {
  win::HGLOBAL h = mem_new_copy("abcdef", 6);
  win::test::fail_next_allocations(1);
  EXPECT_EQ(mem_set_size(h, 4096, 0), 0);
  EXPECT_EQ(mem_get_size(h), 6u);
  EXPECT_EQ(std::memcmp(mem_deref(h), "abcdef", 6), 0);
  // The count of 1 was used up by the resize above, so the failure is ordered again for the second
  // path.
  win::test::fail_next_allocations(1);
  EXPECT_FALSE(mem_put_at_any(h, "x", 1, 100000));
  EXPECT_EQ(mem_get_size(h), 6u);
  mem_free(h);
}

TEST_F(MemTest, CompareOrdersByBytesThenLength) {
  win::HGLOBAL abc = mem_new_copy("abc", 3);
  win::HGLOBAL abcd = mem_new_copy("abcd", 4);
  win::HGLOBAL abd = mem_new_copy("abd", 3);
  win::HGLOBAL high = mem_new_copy("\xF0", 1);
  // Where one block is the beginning of the other, the shorter one sorts first.
  EXPECT_EQ(mem_compare(abc, abcd), -1);
  EXPECT_EQ(mem_compare(abcd, abc), 1);
  EXPECT_EQ(mem_compare(abc, abd), -1);
  EXPECT_EQ(mem_compare(abc, abc), 0);
  // 0xF0 is 240 unsigned and sorts after 'a'; as a signed byte it would be -16 and sort before it.
  EXPECT_EQ(mem_compare(high, abc), 1);  // bytes compare unsigned
  EXPECT_EQ(mem_compare(nullptr, nullptr), 0);
  EXPECT_EQ(mem_compare(nullptr, abc), -1);
  EXPECT_EQ(mem_compare(abc, nullptr), 1);
  for (win::HGLOBAL h : {abc, abcd, abd, high}) mem_free(h);
}

TEST_F(MemTest, DupAndDiscardable) {
  win::HGLOBAL h = mem_new_copy("payload", 7);
  win::HGLOBAL d = mem_dup(h);
  ASSERT_TRUE(d);
  // The copy is a block of its own, so both handles are freed below.
  EXPECT_NE(d, h);
  EXPECT_EQ(mem_compare(h, d), 0);
  // Asking for a discardable block is refused, and turning the property off is accepted, so the
  // block never counts as discarded.
  EXPECT_EQ(mem_set_discardable(h, 1), 0);
  EXPECT_EQ(mem_set_discardable(h, 0), 1);
  EXPECT_EQ(mem_is_discarded(h), 0);
  EXPECT_EQ(mem_is_discarded(nullptr), 0);
  EXPECT_FALSE(mem_dup(nullptr));
  mem_free(h);
  mem_free(d);
}

TEST_F(MemTest, LargestBlockFitsTheAvailableMemory) {
  win::test::set_available_memory(300000);
  EXPECT_EQ(mem_get_available(), 300000u);
  // One byte above the available memory is too large, and so is a negative size.
  EXPECT_EQ(mem_request_too_large(300001), 1);
  EXPECT_EQ(mem_request_too_large(-1), 1);
  EXPECT_EQ(mem_request_too_large(1000), 0);
  // Takes the least and the greatest acceptable size and returns a zero-filled block in between,
  // bounded by the available memory. With 500 bytes left, less than the least size, it returns
  // null.
  win::HGLOBAL h = mem_alloc_largest(1000, 1000000);
  ASSERT_TRUE(h);
  EXPECT_LE(mem_get_size(h), 300000u);
  EXPECT_GE(mem_get_size(h), 1000u);
  const auto* p = static_cast<const unsigned char*>(mem_deref(h));
  EXPECT_EQ(p[0], 0);
  mem_free(h);
  win::test::set_available_memory(500);
  EXPECT_FALSE(mem_alloc_largest(1000, 5000));
}

TEST_F(MemTest, BudgetIsPhysicalMemoryLessFiveMiB) {
  mem_set_budget();
  win::MEMORYSTATUS ms{};
  ms.dwLength = sizeof ms;
  win::GlobalMemoryStatus(&ms);
  // The total is capped at 32 bits before the 5 MiB are taken off. With 8 GiB installed this gives
  // 4294967295 - 5242880 = 4289724415.
  uint64_t total = ms.dwTotalPhys > 0xFFFFFFFFull ? 0xFFFFFFFFull : ms.dwTotalPhys;
  uint64_t expect = total - 5u * 1024u * 1024u;
  EXPECT_EQ(g_mem_budget, static_cast<uint32_t>(expect));
}

TEST_F(MemTest, ZeroParamBlockClearsEveryByteWhateverTheAlignment) {
  unsigned char buf[80];
  // 61 bytes from each of eight starting offsets leave uneven ends on both sides. The 0xEE bytes
  // around them show a write outside the range; at offset 7 the range ends at byte 68, so guard
  // bytes remain behind it.
  for (int offset = 0; offset < 8; ++offset) {
    std::memset(buf, 0xEE, sizeof buf);
    mem_zero_param_block(buf + offset, 61);
    for (int i = 0; i < 80; ++i) {
      bool inside = i >= offset && i < offset + 61;
      EXPECT_EQ(buf[i], inside ? 0 : 0xEE) << offset << " " << i;
    }
  }
}

}  // namespace
