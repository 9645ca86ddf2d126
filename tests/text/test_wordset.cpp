// Word sets: blocks assembled by hand read and written bit for bit, the
// coded form's parameters, and membership tests that never overstate
// absence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "text/wordset.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Blocks handed out and not yet given back: allocate adds one only when it succeeds and release
// takes one off, so a test that leaves nothing behind ends at 0.
int g_allocations = 0;
int g_fail_at = -1;  // the allocation (from 0) that fails; -1 none

// Counts requests, failed ones too, so g_fail_at picks a request by its order since the last
// reset.
int g_calls = 0;
void* allocate(uint32_t bytes) {
  if (g_calls++ == g_fail_at) return nullptr;
  ++g_allocations;
  return std::malloc(bytes);
}
void release(void* p) {
  --g_allocations;
  std::free(p);
}

struct WordSetTest : ::testing::Test {
  void SetUp() override {
    g_allocations = 0;
    g_calls = 0;
    g_fail_at = -1;
  }
  // This also checks that ws_finish gives back the builder, since the tests make no other call
  // that would free one.
  void TearDown() override { EXPECT_EQ(g_allocations, 0) << "blocks left behind"; }

  // Builds a block from plain values in the order given and returns a copy, because the block
  // itself goes back through release at once.
  static Bytes pack(const std::vector<uint32_t>& values) {
    WordSet* set = ws_create(allocate, release);
    EXPECT_TRUE(set);
    for (uint32_t v : values) EXPECT_EQ(ws_add_value(set, v), WS_DONE);
    uint8_t* block = nullptr;
    uint16_t length = 0;
    EXPECT_EQ(ws_finish(set, &block, &length), WS_DONE);
    // Length 0 marks the empty set, whose block still holds three bytes; taking the length as it
    // stands would copy nothing.
    const size_t size = length ? length : 3;
    Bytes out(block, block + size);
    release(block);
    return out;
  }
};

TEST_F(WordSetTest, HandAssembledBlocksAreWrittenBitForBit) {
  struct Case {
    const char* what;
    std::vector<uint32_t> values;
    // Values from here up answer WS_UNKNOWN, even one that was added.
    uint32_t held_below;  // B x M
    Bytes block;
  };
  // The third case traced: four distinct members give M = 346579 / 4 = 86644 and B = 5. After the
  // length (16, low byte first) and the count (4, high byte first) the bits run 10001 for buckets
  // 0 and 4 in use, 110 for three members in bucket 0, 0 for one in bucket 4, then remainders of
  // 17 bits in rising order: 0, 43321, 43322 and 400000 - 4 x 86644 = 53424. A zero byte ends the
  // block.
  const std::vector<Case> cases = {
      {"one member: M = 346579, B = 1, k = 19, T = 21",
       {5},
       346579,
       {0x09, 0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x28, 0x00}},
      {"eight consecutive values fill a bitmap byte",
       {7, 6, 5, 4, 3, 2, 1, 0},
       476542,
       {0x19, 0x00, 0x00, 0x00, 0x08, 0x80, 0x1F, 0xC0, 0x00, 0x00, 0x00, 0x20, 0x00,
        0x40, 0x00, 0x60, 0x00, 0x80, 0x00, 0xA0, 0x00, 0xC0, 0x00, 0xE0, 0x00}},
      {"buckets 0 and 4 of five",
       {400000, 43322, 0, 43321, 0},
       433220,
       {0x10, 0x00, 0x00, 0x00, 0x04, 0x8E, 0x00, 0x00, 0x15, 0x27, 0x2A, 0x93, 0xA6, 0x85, 0x80, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pack(c.values), c.block);
    const std::set<uint32_t> members(c.values.begin(), c.values.end());
    for (uint32_t v : {0u, 1u, 4u, 5u, 7u, 8u, 43321u, 43322u, 43323u, 400000u, 400001u}) {
      // The bound is asked before membership: 400000 is unknown under the first case's 346579 but
      // a member under the third's 433220.
      const int want = v >= c.held_below ? WS_UNKNOWN : members.count(v) ? WS_MEMBER : WS_NOT_MEMBER;
      EXPECT_EQ(ws_contains_hash(c.block.data(), static_cast<uint32_t>(c.block.size()), v), want) << v;
    }
  }
  // The empty set: three bytes, length word 0, nothing is a member.
  const Bytes empty = pack({});
  EXPECT_EQ(empty, (Bytes{0, 0, 0}));
  EXPECT_EQ(ws_contains_hash(empty.data(), 3, 0), WS_NOT_MEMBER);
  EXPECT_EQ(ws_contains(empty.data(), 3, "word"), WS_NOT_MEMBER);
}

// M is 346579 / n and B is 500009 / M, both rounded down; k is the least width that holds a
// remainder below M, and T = B + n + n x k. For n = 1000: M = 346, B = 1445, k = 9 and T = 1445 +
// 1000 + 9000 = 11445. From 346580 members on M would be 0, and the parameters come back as zeros.
TEST_F(WordSetTest, CodedParametersFollowTheMemberCount) {
  struct Case {
    uint32_t n, m, b, k;
    uint64_t t;
  };
  const Case cases[] = {
      {1, 346579, 1, 19, 21},       {2, 173289, 2, 18, 40},         {3, 115526, 4, 17, 58},
      {8, 43322, 11, 16, 147},      {1000, 346, 1445, 9, 11445},    {10000, 34, 14706, 6, 84706},
      {40000, 8, 62501, 3, 222501}, {111113, 3, 166669, 2, 500008}, {111114, 3, 166669, 2, 500011},
      {346580, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const WsParams p = ws_params(c.n);
    EXPECT_EQ(p.bucket, c.m);
    EXPECT_EQ(p.buckets, c.b);
    EXPECT_EQ(p.width, c.k);
    EXPECT_EQ(p.bits, c.t);
  }
}

// One member more costs 1 + 2 bits, taking T from 500008 to 500011, and that is where the raw form
// begins.
TEST_F(WordSetTest, TheRawFormTakesOverWhereTheCodedStreamWouldBeTooLong) {
  for (uint32_t n : {111113u, 111114u}) {
    SCOPED_TRACE(n);
    std::vector<uint32_t> values(n);
    for (uint32_t i = 0; i < n; ++i) values[i] = i * 4 + 1;  // spread below 500009
    const Bytes block = pack(values);
    const bool raw = n == 111114u;
    const uint32_t length = block[0] | (block[1] << 8);
    // The coded size is 5 head bytes, T bits rounded up to whole bytes, and a closing byte: 5 +
    // 62501 + 1 = 62507, which still fits the 16-bit length.
    EXPECT_EQ(length, raw ? WS_RAW_LENGTH : 5 + (500008 + 7) / 8 + 1);
    EXPECT_EQ(block.size(), length);
    EXPECT_EQ((block[2] & 0x80) != 0, raw);
    // The count takes 23 bits, high byte first, below the raw flag in the top bit of byte 2; the
    // length word before it is low byte first.
    EXPECT_EQ(((block[2] & 0x7F) << 16) | (block[3] << 8) | block[4], static_cast<int>(n));
    for (uint32_t v : {0u, 1u, 5u, 6u, 444441u, 444449u, 444450u}) {
      // The members are 1, 5, 9 and so on up to 4 x (n - 1) + 1, which is 444449 for n = 111113.
      int want = (v % 4 == 1 && v / 4 < n) ? WS_MEMBER : WS_NOT_MEMBER;
      if (!raw && v >= 3u * 166669u) want = WS_UNKNOWN;
      EXPECT_EQ(ws_contains_hash(block.data(), length, v), want) << v;
    }
  }
}

TEST_F(WordSetTest, ValuesTheCodedFormCannotHoldAreUnknownNeverAbsent) {
  // One member: everything from M = 346579 up lies beyond the only bucket.
  const Bytes top = pack({400000});
  EXPECT_EQ(ws_contains_hash(top.data(), static_cast<uint32_t>(top.size()), 400000), WS_UNKNOWN);
  EXPECT_EQ(ws_contains_hash(top.data(), static_cast<uint32_t>(top.size()), 346579), WS_UNKNOWN);
  // The last value the bucket covers, so here absence can be told.
  EXPECT_EQ(ws_contains_hash(top.data(), static_cast<uint32_t>(top.size()), 346578), WS_NOT_MEMBER);
  // Reduced modulo the range first.
  EXPECT_EQ(ws_contains_hash(top.data(), static_cast<uint32_t>(top.size()), 400000 + WS_RANGE), WS_UNKNOWN);
}

TEST_F(WordSetTest, BlocksThatDisagreeWithThemselvesAnswerUnknown) {
  const Bytes good = pack({0, 1, 2, 3, 4, 5, 6, 7});
  const uint32_t n = static_cast<uint32_t>(good.size());
  // The undamaged block must answer first, or the unknowns below would prove nothing about the
  // damage.
  ASSERT_EQ(ws_contains_hash(good.data(), n, 3), WS_MEMBER);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    size_t count;
  };
  // The good block is 25 bytes (0x19). Length 0x40 claims 64 and 0x18 is one short; a count of 9
  // needs 165 bits, so 27 bytes; 0xFF over bytes 6 to 8 wipes out the zero that ends bucket 0's
  // run of ones.
  const Case cases[] = {
      {"length word above the bytes there", 0, 0x40, 1}, {"length word below the coded size", 0, 0x18, 1},
      {"member count that gives another size", 4, 9, 1}, {"raw flag on a short block", 2, 0x80, 1},
      {"count region without its end", 6, 0xFF, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    std::memset(bad.data() + c.at, c.value, c.count);
    for (uint32_t v = 0; v < 16; ++v) EXPECT_EQ(ws_contains_hash(bad.data(), n, v), WS_UNKNOWN) << v;
  }
  // Fewer bytes there than the block says, and no bytes at all.
  EXPECT_EQ(ws_contains_hash(good.data(), n - 1, 3), WS_UNKNOWN);
  EXPECT_EQ(ws_contains_hash(good.data(), 1, 3), WS_UNKNOWN);
  EXPECT_EQ(ws_contains_hash(nullptr, 0, 3), WS_UNKNOWN);
}

TEST_F(WordSetTest, WordsHashByTheTableAndRepeatsAddNothing) {
  // Values of the byte hash with its three seeds, worked by hand from the
  // table: "a" gives bytes 97^53, 98^53, 99^53.
  EXPECT_EQ(ws_hash("a"), static_cast<uint32_t>((97 ^ 53) | (98 ^ 53) << 8 | (99 ^ 53) << 16));
  // "ab": h = H[first ^ ...] ^ 'b' per seed.
  const uint8_t h0 = 97 ^ 53, h1 = 98 ^ 53, h2 = 99 ^ 53;
  const uint8_t table_84 = 184, table_87 = 228, table_86 = 252;  // H[84], H[87], H[86]
  ASSERT_EQ(h0, 84);
  ASSERT_EQ(h1, 87);
  ASSERT_EQ(h2, 86);
  // The first character's result picks a table entry and the second is XORed into it: the low byte
  // is 184 ^ 98 = 218. The three seeds fill the bytes from low to high.
  EXPECT_EQ(ws_hash("ab"),
            static_cast<uint32_t>((table_84 ^ 'b') | (table_87 ^ 'b') << 8 | (table_86 ^ 'b') << 16));
  WordSet* set = ws_create(allocate, release);
  ASSERT_EQ(ws_add(set, "dog"), WS_DONE);
  ASSERT_EQ(ws_add(set, "dog"), WS_DONE);
  ASSERT_EQ(ws_add(set, "run"), WS_DONE);
  EXPECT_EQ(set->state->members, 2u);
  uint8_t* block = nullptr;
  uint16_t length = 0;
  ASSERT_EQ(ws_finish(set, &block, &length), WS_DONE);
  EXPECT_EQ(ws_block_size(block), length);
  for (const char* w : {"dog", "run"}) {
    const int r = ws_contains(block, length, w);
    // WS_UNKNOWN is allowed: with two members B x M is 346578, and a word's value may lie above
    // that.
    EXPECT_NE(r, WS_NOT_MEMBER) << w;
  }
  // Two words with one value cannot be told apart.
  const uint32_t value = ws_hash("dog") % WS_RANGE;
  EXPECT_EQ(ws_contains_hash(block, length, value), ws_contains(block, length, "dog"));
  release(block);
}

TEST_F(WordSetTest, AllocationFailuresAnswerOutOfMemoryAndLeaveNothing) {
  g_fail_at = 0;  // the builder state
  EXPECT_EQ(ws_create(allocate, release), nullptr);
  for (int fail : {1, 2}) {  // the bitmap, the finished block
    SCOPED_TRACE(fail);
    g_calls = 0;
    g_fail_at = fail;
    WordSet* set = ws_create(allocate, release);
    ASSERT_TRUE(set);
    const int added = ws_add(set, "word");
    EXPECT_EQ(added, fail == 1 ? WS_NO_MEMORY : WS_DONE);
    // A start that is not null shows that a failing ws_finish clears the pointer itself.
    uint8_t* block = reinterpret_cast<uint8_t*>(1);
    uint16_t length = 7;
    // A failed add leaves the set usable, so finishing it gives the empty block. A failed finish
    // must still free the state and the bitmap, or TearDown finds them.
    EXPECT_EQ(ws_finish(set, &block, &length), fail == 1 ? WS_DONE : WS_NO_MEMORY);
    if (fail == 1) {
      EXPECT_EQ(length, 0);  // an empty set
      release(block);
    } else {
      EXPECT_EQ(block, nullptr);
    }
  }
}

}  // namespace
