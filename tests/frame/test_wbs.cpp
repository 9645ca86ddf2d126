// Tests of handle arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "frame/wbs.h"
#include "win/kernel_testing.h"

namespace {

// A 6-byte element: stride 8, so the bytes 6 and 7 of each slot are padding.
struct Six {
  uint16_t a;
  uint16_t b;
  uint16_t c;
};
static_assert(sizeof(Six) == 6);

struct Pair {
  uint32_t key;
  uint32_t value;
};

constexpr HandleArrayKey kU32 = wbs_key(4, 0);

uint32_t block_size(const HandleArray& a) {
  return mem_get_size(a.block);
}

std::vector<uint32_t> keys_of(HandleArray& a) {
  std::vector<uint32_t> out;
  for (uint32_t i = 1; i <= wbs_count(&a); ++i) {
    Pair p{};
    wbs_get(&a, i, &p);
    out.push_back(p.key);
  }
  return out;
}

class HandleArrayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    win::test::fail_next_allocations(0);
    wbs_free(&a_);
  }
  HandleArray a_{};
};

TEST_F(HandleArrayTest, StrideIsThePowerOfTwoNotBelowTheSize) {
  struct Case {
    uint16_t size;
    uint32_t stride;
    uint16_t shift;
  };
  for (Case c : {Case{0, 1, 0}, Case{1, 1, 0}, Case{2, 2, 1}, Case{6, 8, 3}, Case{16, 16, 4}, Case{20, 32, 5},
                 Case{261, 512, 9}}) {
    HandleArray a{};
    ASSERT_EQ(wbs_create(&a, c.size, nullptr), 1);
    EXPECT_EQ(a.element_size, c.size);
    EXPECT_EQ(a.stride, c.stride) << c.size;
    EXPECT_EQ(a.shift, c.shift) << c.size;
    wbs_free(&a);
  }
}

TEST_F(HandleArrayTest, NewArrayIsEmptyAndRefusesIndexOne) {
  ASSERT_EQ(wbs_create(&a_, 4, nullptr), 1);
  EXPECT_EQ(wbs_is_valid(&a_), 1);
  EXPECT_EQ(wbs_count(&a_), 0u);
  uint32_t x = 7;
  EXPECT_EQ(wbs_get(&a_, 1, &x), 0);
  EXPECT_EQ(wbs_put(&a_, 1, &x), 0);
  EXPECT_EQ(wbs_delete(&a_, 1), 0);
  EXPECT_EQ(wbs_search_sorted(&a_, &x, nullptr, kU32), 0u);
  EXPECT_EQ(wbs_element(&a_, 1), nullptr);
  int calls = 0;
  EXPECT_EQ(wbs_for_each(
                &a_, [](void*, void* u) { return ++*static_cast<int*>(u), 1; }, &calls),
            0u);
  EXPECT_EQ(calls, 0);
  HandleArray unused{};
  EXPECT_EQ(wbs_is_valid(&unused), 0);
}

TEST_F(HandleArrayTest, GrowthLeavesAQuarterOfHeadroom) {
  ASSERT_EQ(wbs_create(&a_, 6, nullptr), 1);
  // Block size after each append: exact until a quarter of the count is at
  // least one element, then (count + count / 4) * stride.
  const uint32_t expected[] = {8, 16, 24, 40, 40, 56, 56, 80, 80, 80, 104};
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    Six e{static_cast<uint16_t>(i), 0, 0};
    ASSERT_EQ(wbs_append(&a_, &e), i + 1);
    EXPECT_EQ(block_size(a_), expected[i]) << "count " << i + 1;
  }
}

TEST_F(HandleArrayTest, DeletingShrinksOnlyBelowThreeQuartersAndAbove32Bytes) {
  win::HGLOBAL h = mem_alloc(96, MEM_MOVABLE_ZERO);
  wbs_attach(&a_, 16, nullptr, h, 6);
  ASSERT_EQ(wbs_count(&a_), 6u);
  struct Step {
    uint32_t count_after;
    uint32_t size_after;
  };
  // 80 is not below 72; 64 is; 48 is not below 48; 32 is below 48; a 32-byte
  // block is kept however little of it is used.
  for (Step s : {Step{5, 96}, Step{4, 64}, Step{3, 64}, Step{2, 32}, Step{1, 32}, Step{0, 32}}) {
    ASSERT_EQ(wbs_delete(&a_, 1), 1);
    EXPECT_EQ(wbs_count(&a_), s.count_after);
    EXPECT_EQ(block_size(a_), s.size_after) << "count " << s.count_after;
  }
}

TEST_F(HandleArrayTest, ElementCopiesLeaveThePaddingAlone) {
  ASSERT_EQ(wbs_create(&a_, 6, nullptr), 1);
  Six e{1, 2, 3};
  ASSERT_EQ(wbs_append(&a_, &e), 1u);
  wbs_lock(&a_);
  auto* slot = static_cast<unsigned char*>(wbs_element(&a_, 1));
  slot[6] = 0xAA;
  slot[7] = 0xBB;
  wbs_unlock(&a_);
  Six f{4, 5, 6};
  ASSERT_EQ(wbs_put(&a_, 1, &f), 1);
  unsigned char out[8];
  std::memset(out, 0xEE, sizeof(out));
  ASSERT_EQ(wbs_get(&a_, 1, out), 1);
  EXPECT_EQ(out[6], 0xEE);  // only 6 bytes copied out
  wbs_lock(&a_);
  slot = static_cast<unsigned char*>(wbs_element(&a_, 1));
  EXPECT_EQ(slot[6], 0xAA);
  EXPECT_EQ(slot[7], 0xBB);
  wbs_unlock(&a_);
}

TEST_F(HandleArrayTest, InsertAtStartEndAndPastTheEnd) {
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), nullptr), 1);
  struct Case {
    uint32_t index;
    uint32_t key;
    int result;
    std::vector<uint32_t> after;
  };
  const Case cases[] = {
      {1, 10, 1, {10}},
      {1, 20, 1, {20, 10}},
      {5, 30, 1, {20, 10, 30}},      // past the end: appended as element 3
      {4, 40, 1, {20, 10, 30, 40}},  // count + 1
      {2, 50, 1, {20, 50, 10, 30, 40}},
      {0, 60, 0, {20, 50, 10, 30, 40}},  // index 0 is none
  };
  for (const Case& c : cases) {
    Pair p{c.key, 0};
    EXPECT_EQ(wbs_insert(&a_, c.index, &p), c.result) << c.key;
    EXPECT_EQ(keys_of(a_), c.after) << c.key;
  }
}

TEST_F(HandleArrayTest, AppendManyCopiesOrZeroFills) {
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), nullptr), 1);
  Pair p{7, 8};
  EXPECT_EQ(wbs_append_many(&a_, 0, &p), 1);
  EXPECT_EQ(wbs_count(&a_), 0u);
  ASSERT_EQ(wbs_append_many(&a_, 20, &p), 1);
  // Leave non-zero bytes in slot 21; deleting one of 21 elements keeps the block.
  Pair dirty{0xFFFFFFFF, 0xFFFFFFFF};
  ASSERT_EQ(wbs_append(&a_, &dirty), 21u);
  uint32_t size = block_size(a_);
  ASSERT_EQ(wbs_delete(&a_, 21), 1);
  ASSERT_EQ(block_size(a_), size);
  ASSERT_EQ(wbs_append_many(&a_, 2, nullptr), 1);
  std::vector<uint32_t> expected(20, 7);
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(keys_of(a_), expected);
  Pair q{};
  wbs_get(&a_, 21, &q);
  EXPECT_EQ(q.value, 0u);
  wbs_get(&a_, 20, &q);
  EXPECT_EQ(q.value, 8u);
}

TEST_F(HandleArrayTest, FailedGrowthLeavesTheArrayAsItWas) {
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), nullptr), 1);
  for (uint32_t k = 1; k <= 4; ++k) {
    Pair p{k, k};
    wbs_append(&a_, &p);
  }
  uint32_t size = block_size(a_);
  ASSERT_EQ(size, 40u);  // (4 + 1) * 8: full again at 5
  Pair p{99, 99};
  ASSERT_EQ(wbs_append(&a_, &p), 5u);  // 40 needed, fits
  uint32_t full = block_size(a_);

  // Both the roomy and the exact resize fail.
  win::test::fail_next_allocations(2);
  EXPECT_EQ(wbs_append(&a_, &p), 0u);
  win::test::fail_next_allocations(2);
  EXPECT_EQ(wbs_insert(&a_, 1, &p), 0);
  win::test::fail_next_allocations(2);
  EXPECT_EQ(wbs_append_many(&a_, 3, nullptr), 0);
  win::test::fail_next_allocations(2);
  Pair absent{50, 0};
  EXPECT_EQ(wbs_insert_sorted(&a_, &absent, nullptr, kU32), 0u);
  EXPECT_EQ(wbs_count(&a_), 5u);
  EXPECT_EQ(block_size(a_), full);
  EXPECT_EQ(keys_of(a_), (std::vector<uint32_t>{1, 2, 3, 4, 99}));

  // Only the roomy resize fails: the exact one is taken.
  win::test::fail_next_allocations(1);
  EXPECT_EQ(wbs_append(&a_, &p), 6u);
  EXPECT_EQ(block_size(a_), 48u);
}

TEST_F(HandleArrayTest, GrowthBeyond32BitSizesFails) {
  ASSERT_EQ(wbs_create(&a_, 65535, nullptr), 1);
  ASSERT_EQ(a_.stride, 65536u);
  EXPECT_EQ(wbs_append_many(&a_, 65536, nullptr), 0);  // 2^32 bytes
  EXPECT_EQ(wbs_count(&a_), 0u);
}

TEST_F(HandleArrayTest, SortedInsertionKeepsOneElementPerKey) {
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), nullptr), 1);
  struct Case {
    uint32_t key;
    uint32_t value;
    uint32_t index;
  };
  for (Case c : {Case{50, 1, 1}, Case{20, 2, 1}, Case{80, 3, 3}, Case{60, 4, 3}, Case{10, 5, 1}}) {
    Pair p{c.key, c.value};
    EXPECT_EQ(wbs_insert_sorted(&a_, &p, nullptr, kU32), c.index) << c.key;
  }
  EXPECT_EQ(keys_of(a_), (std::vector<uint32_t>{10, 20, 50, 60, 80}));

  // Present key without a merge function: exchanged, count unchanged.
  Pair again{60, 40};
  EXPECT_EQ(wbs_insert_sorted(&a_, &again, nullptr, kU32), 4u);
  EXPECT_EQ(wbs_count(&a_), 5u);
  EXPECT_EQ(again.value, 4u);  // the caller now holds the element that was stored
  Pair stored{};
  wbs_get(&a_, 4, &stored);
  EXPECT_EQ(stored.value, 40u);

  // With a merge function the stored element is changed in place.
  Pair add{20, 100};
  EXPECT_EQ(wbs_insert_sorted(
                &a_, &add,
                [](void* given, void* st, HandleArrayKey) {
                  static_cast<Pair*>(st)->value += static_cast<Pair*>(given)->value;
                },
                kU32),
            2u);
  EXPECT_EQ(add.value, 100u);
  wbs_get(&a_, 2, &stored);
  EXPECT_EQ(stored.value, 102u);
}

TEST_F(HandleArrayTest, BinarySearchAmongEqualKeysFindsTheFirstProbed) {
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), nullptr), 1);
  const uint32_t keys[] = {2, 2, 2, 2, 5, 7, 9};
  for (uint32_t i = 0; i < std::size(keys); ++i) {
    Pair p{keys[i], i + 1};
    wbs_append(&a_, &p);
  }
  Pair probe{2, 0};
  Pair found{};
  // The first probe is position (0 + 6) / 2 = 3, the fourth element.
  EXPECT_EQ(wbs_search_sorted(&a_, &probe, &found, kU32), 4u);
  EXPECT_EQ(found.value, 4u);
  // The linear search finds the lowest index.
  EXPECT_EQ(wbs_find(&a_, &probe, &found, kU32), 1u);
  EXPECT_EQ(found.value, 1u);
  Pair absent{6, 0};
  EXPECT_EQ(wbs_search_sorted(&a_, &absent, nullptr, kU32), 0u);
  Pair high{10, 0};
  EXPECT_EQ(wbs_search_sorted(&a_, &high, nullptr, kU32), 0u);

  wbs_lock(&a_);
  auto* hit = static_cast<Pair*>(wbs_lookup_sorted(&a_, &probe, kU32));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit, wbs_element(&a_, 4));
  EXPECT_EQ(wbs_lookup_sorted(&a_, &absent, kU32), nullptr);
  wbs_unlock(&a_);
}

TEST_F(HandleArrayTest, TakeCopiesOutAndRemoves) {
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), nullptr), 1);
  for (uint32_t k : {3u, 5u, 7u, 5u}) {
    Pair p{k, k * 10};
    wbs_append(&a_, &p);
  }
  Pair m{5, 0};
  EXPECT_EQ(wbs_take_match(&a_, &m, kU32), 2u);
  EXPECT_EQ(m.value, 50u);
  EXPECT_EQ(keys_of(a_), (std::vector<uint32_t>{3, 7, 5}));
  wbs_sort(&a_, kU32);
  Pair s{7, 0};
  EXPECT_EQ(wbs_take_sorted(&a_, &s, kU32), 3u);
  EXPECT_EQ(s.value, 70u);
  EXPECT_EQ(keys_of(a_), (std::vector<uint32_t>{3, 5}));
  Pair none{4, 1};
  EXPECT_EQ(wbs_take_sorted(&a_, &none, kU32), 0u);
  EXPECT_EQ(wbs_take_match(&a_, &none, kU32), 0u);
  EXPECT_EQ(none.value, 1u);
}

// Key kinds without a compare function, on elements whose key fields differ
// in the way each kind reads them.
TEST_F(HandleArrayTest, KeyKindsCompareTheirBytes) {
  struct Rec {
    unsigned char b[12];
  };
  auto rec = [](std::initializer_list<int> bytes) {
    Rec r{};
    int i = 0;
    for (int v : bytes) r.b[i++] = static_cast<unsigned char>(v);
    return r;
  };
  ASSERT_EQ(wbs_create(&a_, sizeof(Rec), nullptr), 1);
  // Element 1 and 2 differ only in byte 3, element 3 only in byte 9.
  Rec e1 = rec({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Rec e2 = rec({1, 0, 0, 9, 0, 0, 0, 0, 0, 0});
  Rec e3 = rec({1, 0, 0, 0, 0, 0, 0, 0, 0, 9});
  wbs_append(&a_, &e1);
  wbs_append(&a_, &e2);
  wbs_append(&a_, &e3);
  struct Case {
    HandleArrayKey key;
    Rec probe;
    uint32_t found;
  };
  const Case cases[] = {
      {wbs_key(1, 0), e3, 1},           // one byte at 0: all equal, the first wins
      {wbs_key(1, 3), e2, 2},           // one byte at 3
      {wbs_key(2, 2), e2, 2},           // word at 2 holds byte 3
      {wbs_key(4, 0), e2, 2},           // u32 at 0 holds byte 3
      {wbs_key(4, 0), e3, 1},           // byte 9 is outside it
      {wbs_key(6, 4), e3, 3},           // three words at 4 reach byte 9
      {wbs_key(10, 0), e3, 3},          // ten bytes
      {wbs_key(9, 0), e3, 1},           // nine bytes stop before byte 9
      {wbs_key(0, 0), rec({5, 5}), 1},  // no bytes: everything matches
      {wbs_key(3, 0), rec({2}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wbs_find(&a_, &c.probe, nullptr, c.key), c.found) << std::hex << c.key;
  }
}

TEST_F(HandleArrayTest, KindTwoIgnoresTheCompareFunction) {
  static int calls;
  calls = 0;
  auto always_equal = [](const void*, const void*, HandleArrayKey) { return ++calls, 0; };
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), always_equal), 1);
  for (uint32_t k : {4u, 8u, 15u}) {
    Pair p{k, 0};
    wbs_append(&a_, &p);
  }
  Pair probe{15, 0};
  EXPECT_EQ(wbs_search_sorted(&a_, &probe, nullptr, wbs_key(2, 0)), 3u);
  EXPECT_EQ(wbs_find(&a_, &probe, nullptr, wbs_key(2, 0)), 3u);
  EXPECT_EQ(calls, 0);
  // Any other kind goes to the function, with the whole descriptor.
  EXPECT_EQ(wbs_find(&a_, &probe, nullptr, kU32), 1u);
  EXPECT_EQ(calls, 1);
}

TEST_F(HandleArrayTest, CompareFunctionReceivesTheKeyDescriptor) {
  static HandleArrayKey seen;
  auto by_value = [](const void* x, const void* y, HandleArrayKey key) {
    seen = key;
    auto a = static_cast<const Pair*>(x)->value;
    auto b = static_cast<const Pair*>(y)->value;
    return a < b ? -1 : (a > b ? 1 : 0);
  };
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), by_value), 1);
  for (uint32_t v : {30u, 10u, 20u}) {
    Pair p{100 - v, v};
    wbs_append(&a_, &p);
  }
  wbs_sort(&a_, 3);
  EXPECT_EQ(seen, 3u);
  EXPECT_EQ(keys_of(a_), (std::vector<uint32_t>{90, 80, 70}));
}

TEST_F(HandleArrayTest, ForEachStopsWhereTheCallbackSaysSo) {
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), nullptr), 1);
  for (uint32_t k = 1; k <= 5; ++k) {
    Pair p{k, 0};
    wbs_append(&a_, &p);
  }
  std::vector<uint32_t> seen;
  auto visit = [](void* e, void* u) {
    auto* v = static_cast<std::vector<uint32_t>*>(u);
    v->push_back(static_cast<Pair*>(e)->key);
    return static_cast<Pair*>(e)->key == 3 ? 0 : 1;
  };
  EXPECT_EQ(wbs_for_each(&a_, visit, &seen), 3u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(a_.lock_count, 0);
}

TEST_F(HandleArrayTest, LocksNestAndOperationsWorkWhileLocked) {
  ASSERT_EQ(wbs_create(&a_, sizeof(Pair), nullptr), 1);
  Pair p{1, 1};
  wbs_append(&a_, &p);
  EXPECT_EQ(wbs_lock(&a_), 1u);
  EXPECT_EQ(wbs_lock(&a_), 1u);
  EXPECT_NE(a_.data, nullptr);
  // Growing while locked keeps the locked address current.
  for (uint32_t k = 2; k <= 200; ++k) {
    Pair q{k, k};
    ASSERT_EQ(wbs_append(&a_, &q), k);
  }
  EXPECT_EQ(a_.data, mem_deref(a_.block));
  EXPECT_EQ(static_cast<Pair*>(wbs_element(&a_, 200))->value, 200u);
  wbs_unlock(&a_);
  EXPECT_NE(a_.data, nullptr);
  wbs_unlock(&a_);
  EXPECT_EQ(a_.data, nullptr);
  EXPECT_EQ(a_.lock_count, 0);
  wbs_unlock(&a_);  // an unlock at level 0 stays at 0
  EXPECT_EQ(a_.lock_count, 0);
  EXPECT_EQ(win::GlobalFlags(a_.block) & win::GMEM_LOCKCOUNT, 0u);
}

TEST_F(HandleArrayTest, CopyDetachAndRemoveAll) {
  ASSERT_EQ(wbs_create(&a_, 6, nullptr), 1);
  for (uint16_t k = 1; k <= 4; ++k) {
    Six e{k, 0, 0};
    wbs_append(&a_, &e);
  }
  wbs_lock(&a_);
  HandleArray copy{};
  ASSERT_EQ(wbs_copy(&copy, &a_), 1);
  wbs_unlock(&a_);
  EXPECT_NE(copy.block, a_.block);
  EXPECT_EQ(copy.lock_count, 0);
  EXPECT_EQ(copy.data, nullptr);
  EXPECT_EQ(copy.count, 4u);
  EXPECT_EQ(copy.stride, 8u);
  Six e{};
  wbs_get(&copy, 4, &e);
  EXPECT_EQ(e.a, 4);

  win::HGLOBAL h{};
  uint32_t n = 0;
  wbs_detach(&copy, &h, &n);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(mem_get_size(h), 32u);  // exactly count * stride, headroom dropped
  EXPECT_EQ(wbs_is_valid(&copy), 0);
  HandleArray again{};
  wbs_attach(&again, 6, nullptr, h, n);
  wbs_get(&again, 2, &e);
  EXPECT_EQ(e.a, 2);
  wbs_free(&again);

  win::test::fail_next_allocations(1);
  HandleArray failed{};
  EXPECT_EQ(wbs_copy(&failed, &a_), 0);
  EXPECT_EQ(wbs_is_valid(&failed), 0);
  EXPECT_EQ(failed.count, 0u);

  wbs_remove_all(&a_);
  EXPECT_EQ(wbs_count(&a_), 0u);
  EXPECT_EQ(block_size(a_), 8u);
}

}  // namespace
