// Movable memory blocks at their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "win/kernel.h"
#include "win/kernel_memextra.h"
#include "win/kernel_testing.h"

using namespace win;

namespace {

class KernelMemory : public ::testing::Test {
 protected:
  void TearDown() override {
    test::fail_next_allocations(0);
    test::clear_available_memory();
  }
};

TEST_F(KernelMemory, ZeroBytesGiveEightAndNewBytesAreZero) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_TRUE(h);
  EXPECT_EQ(GlobalSize(h), 8u);

  // Bytes that come back after a shrink and a grow are zero, not left over.
  ASSERT_TRUE(GlobalReAlloc(h, 16, GMEM_MOVEABLE));
  std::memset(GlobalDeref(h), 0xAA, 16);
  ASSERT_TRUE(GlobalReAlloc(h, 4, GMEM_MOVEABLE));
  ASSERT_TRUE(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT));
  auto* p = static_cast<unsigned char*>(GlobalDeref(h));
  EXPECT_EQ(GlobalSize(h), 4096u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 0xAA);
  for (int i = 4; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_FALSE(GlobalFree(h));
}

TEST_F(KernelMemory, StaleHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(GHND, 32);
  ASSERT_TRUE(h);
  ASSERT_FALSE(GlobalFree(h));
  // The slot is reused by later blocks, but the old handle stays dead.
  std::vector<HGLOBAL> others;
  for (int i = 0; i < 2000; ++i) {
    others.push_back(GlobalAlloc(GMEM_MOVEABLE, 8));
    ASSERT_NE(others.back(), h);
  }
  SetLastError(0);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalDeref(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
  EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalLock(HGLOBAL(0x12345u)), nullptr);
  for (HGLOBAL o : others) GlobalFree(o);
}

// Thousands of blocks taken, moved and freed in a shuffled order: every
// live block's address still leads back to its handle, and no freed or
// old address leads anywhere.
TEST_F(KernelMemory, EveryAddressLeadsToItsBlockThroughTakingMovingAndFreeing) {
  std::mt19937 random(7);
  std::vector<HGLOBAL> live;
  std::vector<void*> gone;
  for (int i = 0; i < 6000; ++i) live.push_back(GlobalAlloc(GMEM_MOVEABLE, 8 + i % 64));
  for (size_t i = 0; i < live.size(); i += 3) {
    void* before = GlobalDeref(live[i]);
    ASSERT_EQ(GlobalReAlloc(live[i], 8192, GMEM_MOVEABLE), live[i]);
    if (GlobalDeref(live[i]) != before) gone.push_back(before);
  }
  std::shuffle(live.begin(), live.end(), random);
  for (size_t i = 0; i < live.size() / 2; ++i) {
    gone.push_back(GlobalDeref(live.back()));
    ASSERT_EQ(GlobalFree(live.back()), nullptr);
    live.pop_back();
  }
  for (HGLOBAL h : live) ASSERT_EQ(GlobalHandle(GlobalDeref(h)), h);
  std::vector<void*> now;
  for (HGLOBAL h : live) now.push_back(GlobalDeref(h));
  std::sort(now.begin(), now.end());
  for (void* p : gone) {
    if (!std::binary_search(now.begin(), now.end(), p)) {
      EXPECT_EQ(GlobalHandle(p), nullptr);
    }
  }
  for (HGLOBAL h : live) GlobalFree(h);
}

// Reading blocks takes no lock: one thread reads and locks its blocks while
// another takes and frees enough blocks to grow the table under it.
TEST_F(KernelMemory, BlocksReadInOneThreadWhileAnotherTakesAndFrees) {
  std::vector<HGLOBAL> mine;
  for (int i = 0; i < 64; ++i) {
    mine.push_back(GlobalAlloc(GMEM_MOVEABLE, 16));
    *static_cast<int*>(GlobalDeref(mine.back())) = i;
  }
  std::atomic<bool> done{false};
  std::thread churn([&] {
    std::vector<HGLOBAL> taken;
    for (int round = 0; round < 20; ++round) {
      for (int i = 0; i < 5000; ++i) taken.push_back(GlobalAlloc(GMEM_MOVEABLE, 24));
      for (HGLOBAL h : taken) GlobalFree(h);
      taken.clear();
    }
    done = true;
  });
  int bad = 0;
  do {
    for (int i = 0; i < 64; ++i) {
      auto* p = static_cast<int*>(GlobalLock(mine[i]));
      if (!p || *p != i || GlobalSize(mine[i]) != 16 || (GlobalFlags(mine[i]) & GMEM_LOCKCOUNT) != 1) ++bad;
      GlobalUnlock(mine[i]);
    }
  } while (!done);
  churn.join();
  EXPECT_EQ(bad, 0);
  for (HGLOBAL h : mine) {
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(h);
  }
}

// A lock taken in one thread pins the block against another thread that
// discards it or resizes it in place: the locking thread either holds the
// block where it is until it unlocks, or is told it was discarded.
TEST_F(KernelMemory, ALockInOneThreadPinsTheBlockAgainstAnother) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 64);
  ASSERT_TRUE(h);
  std::atomic<bool> started{false}, done{false};
  std::thread other([&] {
    while (!started) std::this_thread::yield();
    for (int round = 0; round < 400000; ++round) {
      if (GlobalDiscard(h)) GlobalReAlloc(h, 64, GMEM_MOVEABLE);
      // Without GMEM_MOVEABLE a locked block must not move.
      GlobalReAlloc(h, round % 2 ? 64 : 64 * 1024, 0);
    }
    done = true;
  });
  int held = 0, bad = 0;
  while (!done) {
    SetLastError(ERROR_SUCCESS);
    auto* p = static_cast<volatile unsigned char*>(GlobalLock(h));
    if (!p) {
      if (GetLastError() != ERROR_DISCARDED) ++bad;
      continue;
    }
    ++held;
    started = true;
    p[0] = p[63];
    if (GlobalDeref(h) != p || (GlobalFlags(h) & (GMEM_LOCKCOUNT | GMEM_DISCARDED)) != 1) ++bad;
    GlobalUnlock(h);
  }
  other.join();
  EXPECT_EQ(bad, 0) << "of " << held << " holds";
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  GlobalFree(h);
}

TEST_F(KernelMemory, LockedBlockDoesNotMove) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalHandle(p), h);

  // Small growth stays in place; a large one fails without GMEM_MOVEABLE.
  EXPECT_EQ(GlobalReAlloc(h, 16, 0), h);
  EXPECT_EQ(GlobalDeref(h), p);
  std::memset(p, 0x5C, 16);
  SetLastError(0);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_EQ(GlobalDeref(h), p);

  // With GMEM_MOVEABLE it may move; the lock and the bytes go along.
  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
  auto* q = static_cast<unsigned char*>(GlobalDeref(h));
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalHandle(q), h);
  EXPECT_EQ(q[15], 0x5C);
  EXPECT_EQ(q[16], 0);
  if (q != p) {
    EXPECT_EQ(GlobalHandle(p), nullptr);
  }
  EXPECT_EQ(GlobalHandle(q + 1), nullptr);  // only the start of a block

  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  GlobalFree(h);
}

TEST_F(KernelMemory, NestedLocksCount) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  GlobalLock(h);
  GlobalLock(h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  GlobalFree(h);
}

TEST_F(KernelMemory, FailedResizeLeavesBlockIntact) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
  auto* p = static_cast<unsigned char*>(GlobalDeref(h));
  for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);

  test::fail_next_allocations(1);
  SetLastError(0);
  EXPECT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(GlobalDeref(h), p);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], i);

  // The hook is spent: the next resize works.
  EXPECT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE), h);

  test::fail_next_allocations(2);
  EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, 8));
  EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, 8));
  HGLOBAL ok = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_TRUE(ok);
  GlobalFree(ok);
  GlobalFree(h);
}

TEST_F(KernelMemory, InjectedAvailableMemory) {
  test::set_available_memory(300000);
  MEMORYSTATUS ms{};
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(ms.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_EQ(ms.dwAvailPageFile, 300000u);
  EXPECT_EQ(ms.dwAvailVirtual, 300000u);
  EXPECT_GT(ms.dwTotalPhys, 0u);
  EXPECT_LE(ms.dwTotalPhys, 0xFFFFFFFFu);

  HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 100000);
  ASSERT_TRUE(a);
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(ms.dwAvailPageFile, 200000u);
  EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, 250000));
  EXPECT_FALSE(GlobalReAlloc(a, 350000, GMEM_MOVEABLE));
  EXPECT_EQ(GlobalSize(a), 100000u);
  GlobalFree(a);
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(ms.dwAvailPageFile, 300000u);
}

TEST_F(KernelMemory, DiscardAndReload) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, 0u);
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, GMEM_DISCARDABLE);
  EXPECT_EQ(GlobalSize(h), 64u);  // marking does not change the data

  // A locked block is not discarded, and the count of discards stays.
  const DWORD discards = GlobalDiscardCount();
  GlobalLock(h);
  EXPECT_EQ(GlobalDiscard(h), nullptr);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalDiscardCount(), discards);

  ASSERT_EQ(GlobalDiscard(h), h);
  EXPECT_EQ(GlobalDiscardCount(), discards + 1);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, GMEM_DISCARDED);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalDeref(h), nullptr);

  ASSERT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, 0u);
  // A reallocation to no bytes discards as GlobalDiscard does.
  ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalDiscardCount(), discards + 2);
  ASSERT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 32u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
  GlobalUnlock(h);

  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, 0u);
  GlobalFree(h);
}

TEST_F(KernelMemory, FixedBlocksStayPut) {
  HGLOBAL h = GlobalAlloc(GPTR, 24);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);  // fixed blocks keep no count
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
  EXPECT_EQ(GlobalDeref(h), p);
  EXPECT_EQ(GlobalDiscard(h), nullptr);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), size_t{1} << 20);
  GlobalFree(h);
}

TEST_F(KernelMemory, FreeingTakesLockedBlocksAndLeavesNoLeak) {
  size_t before = test::live_block_count();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  void* p = GlobalLock(h);
  EXPECT_EQ(test::live_block_count(), before + 1);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalHandle(p), nullptr);
  EXPECT_EQ(test::live_block_count(), before);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

}  // namespace
