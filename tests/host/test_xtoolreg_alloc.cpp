// The component allocator: run sizes, splitting, merging, large requests and
// a random run against a model of what is live.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "host/xtoolreg.h"

namespace {

// Reads the 8-byte word in front of an allocation. It is negative while a run is in use, positive
// when the run is free, and 0 for memory taken from the system.
int64_t word_of(void* p) {
  int64_t w;
  std::memcpy(&w, static_cast<char*>(p) - 8, 8);
  return w;
}

struct Alloc : ::testing::Test {
  VokAllocator* a = nullptr;
  void make(uint32_t block, uint32_t large = 0) { a = vok_allocator_new(block, large, nullptr, 0); }
  void TearDown() override {
    if (a) vok_allocator_release(a);
  }
};

TEST_F(Alloc, ZeroSizeGivesTheSmallestRun) {
  make(0);
  void* p = vok_alloc(a, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  // The word's 8 bytes are part of the run, and sizes round up to 16, so 0 bytes still take 16.
  EXPECT_EQ(word_of(p), -16);
  EXPECT_TRUE(vok_allocator_owns(a, p));
  vok_free(a, p);
  EXPECT_EQ(word_of(p), 16);
}

TEST_F(Alloc, RunOfExactlyTheNeedIsUsedWholeAndOneMoreRunIsSplit) {
  // A 256-byte block has one run of 224 bytes.
  make(256);
  // The allocation is cut from the back of the run, which leaves the 16 spare bytes as a free run
  // in front of it.
  void* p = vok_alloc(a, 200);  // needs 208: 16 over, so split
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(word_of(p), -208);
  char* front = static_cast<char*>(p) - 16;
  EXPECT_EQ(word_of(front), 16);
  // 3 + 8 is 11, rounded up to 16.
  void* q = vok_alloc(a, 3);  // needs 16: the front run exactly
  EXPECT_EQ(q, front);
  EXPECT_EQ(word_of(q), -16);
  // The block is full: the next request opens a new block.
  void* r = vok_alloc(a, 216);  // needs 224: a whole fresh run
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(word_of(r), -224);
}

TEST_F(Alloc, FreedNeighboursMergeForALargerRequest) {
  make(256);
  auto* x = static_cast<char*>(vok_alloc(a, 40));  // 48 at the block's end
  auto* y = static_cast<char*>(vok_alloc(a, 40));  // 48 below it
  auto* z = vok_alloc(a, 120);                     // the 128 left, whole
  ASSERT_TRUE(x && y && z);
  EXPECT_EQ(y + 48, x);
  std::memset(x, 0xAB, 40);
  std::memset(y, 0xCD, 40);
  vok_free(a, x);
  vok_free(a, y);
  // 88 + 8 is 96, which neither free run of 48 can hold alone. Joined they start at y, the lower
  // one.
  auto* m = static_cast<unsigned char*>(vok_alloc(a, 88));  // needs 96
  EXPECT_EQ(m, reinterpret_cast<unsigned char*>(y));
  EXPECT_EQ(word_of(m), -96);
  // The range covers both fill patterns and also x's old word, so everything must have been
  // cleared again.
  for (int i = 0; i < 88; ++i) ASSERT_EQ(m[i], 0) << i;
}

TEST_F(Alloc, LargeRequestsComeFromTheSystemAndSizesNear4GiBAreRefused) {
  make(0);
  void* big = vok_alloc(a, 5000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(word_of(big), 0);
  EXPECT_FALSE(vok_allocator_owns(a, big));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 16, 0u);
  vok_free(a, big);
  vok_free(a, nullptr);
  // The word and the rounding are added to the size. 0xFFFFFFF8 + 8 is already 2^32, which would
  // wrap to 0 in 32 bits and yield a tiny run.
  for (uint32_t n : {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF0u, 0xFFFFFFE1u})
    EXPECT_EQ(vok_alloc(a, n), nullptr) << n;
}

TEST_F(Alloc, OuterAllocatorServesEveryRequest) {
  make(0);
  // The inner allocator holds a reference to the outer one until it is released.
  VokAllocator* inner = vok_allocator_new(0, 0, a, 0);
  EXPECT_EQ(a->refs, 2u);
  void* p = vok_alloc(inner, 24);
  EXPECT_TRUE(vok_allocator_owns(a, p));
  EXPECT_FALSE(vok_allocator_owns(inner, p));
  vok_free(inner, p);
  vok_allocator_release(inner);
  EXPECT_EQ(a->refs, 1u);
}

TEST_F(Alloc, RandomRunAgainstAModel) {
  make(4096, 1024);
  // A fixed seed makes a failing run repeatable.
  std::mt19937 rng(7);
  std::map<uintptr_t, uint32_t> live;
  for (int step = 0; step < 4000; ++step) {
    // Two steps in three allocate, so the live set grows and blocks fill up.
    if (live.empty() || rng() % 3 != 0) {
      uint32_t n = rng() % 1500;
      auto* p = static_cast<unsigned char*>(vok_alloc(a, n));
      ASSERT_NE(p, nullptr);
      auto at = reinterpret_cast<uintptr_t>(p);
      ASSERT_EQ(at % 16, 0u);
      for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << "not zero-filled at " << i;
      auto next = live.lower_bound(at);
      // The map is ordered by address, so checking the nearest neighbour on each side is enough to
      // rule out any overlap.
      if (next != live.end()) {
        ASSERT_LE(at + n, next->first) << "overlaps the next allocation";
      }
      if (next != live.begin()) {
        auto prev = std::prev(next);
        ASSERT_LE(prev->first + prev->second, at) << "overlaps the previous allocation";
      }
      // Leaves the memory dirty, so a later allocation that reuses it without clearing fails the
      // zero check above.
      std::memset(p, 0x5A, n);
      live[at] = n;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      vok_free(a, reinterpret_cast<void*>(it->first));
      live.erase(it);
    }
  }
  for (auto& [at, n] : live) vok_free(a, reinterpret_cast<void*>(at));
}

}  // namespace
