// Tests of string arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "frame/mem32_w.h"
#include "frame/sa.h"
#include "win/kernel_testing.h"

namespace {

class StringArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sa_open(&sa_, win::HGLOBAL{}), 1); }
  void TearDown() override {
    win::test::fail_next_allocations(0);
    sa_free(&sa_);
  }
  std::string at(uint32_t offset) {
    char buf[300];
    sa_get_string(&sa_, offset, buf, sizeof(buf));
    return buf;
  }
  // Every text in order, joined by '|'.
  std::string all() {
    std::string out;
    for (uint32_t o = SA_HEADER_SIZE; o < sa_used_size(&sa_); o += sa_string_size(&sa_, o)) {
      if (!out.empty()) out += '|';
      out += at(o);
    }
    return out;
  }
  StringArray sa_{};
};

TEST_F(StringArrayTest, OpenedEmptyHasTheHeaderAndSpareRoom) {
  EXPECT_EQ(sa_is_open(&sa_), 1);
  EXPECT_EQ(sa_used_size(&sa_), 8u);
  EXPECT_EQ(mem_get_size(sa_.block), 8u + 2048u);
  auto* p = static_cast<const unsigned char*>(mem_deref(sa_.block));
  const unsigned char header[] = {0, 0, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p, header, 8), 0);
}

TEST_F(StringArrayTest, OpenCopiesTextsBehindTheHeader) {
  sa_free(&sa_);
  win::HGLOBAL texts = mem_new_copy("ab\0cde\0", 7);
  ASSERT_EQ(sa_open(&sa_, texts), 1);
  mem_free(texts);
  EXPECT_EQ(sa_used_size(&sa_), 15u);
  EXPECT_EQ(mem_get_size(sa_.block), 15u + 2048u);
  EXPECT_EQ(all(), "ab|cde");
  EXPECT_EQ(at(11), "cde");
}

TEST_F(StringArrayTest, AddingMovesTheTextsBehind) {
  EXPECT_EQ(sa_add_string(&sa_, "XY", 0), 8u);
  EXPECT_EQ(sa_used_size(&sa_), 11u);
  EXPECT_EQ(sa_add_string(&sa_, "C", 8), 8u);
  EXPECT_EQ(at(8), "C");
  EXPECT_EQ(at(10), "XY");
  EXPECT_EQ(sa_add_string(&sa_, "end", 3), 13u);    // below 8 appends
  EXPECT_EQ(sa_add_string(&sa_, "tail", 17), 17u);  // at the used size appends too
  EXPECT_EQ(all(), "C|XY|end|tail");
  EXPECT_EQ(sa_add_string(&sa_, "far", 23), 0u);  // beyond the used size
  EXPECT_EQ(sa_used_size(&sa_), 22u);
}

TEST_F(StringArrayTest, InvalidOffsetsGiveNothing) {
  sa_add_string(&sa_, "abc", 0);
  for (uint32_t o : {0u, 7u, 12u, 100u}) {
    EXPECT_EQ(at(o), "") << o;
    EXPECT_EQ(sa_string_size(&sa_, o), 0u) << o;
    EXPECT_EQ(sa_delete_string(&sa_, o), 0u) << o;
    EXPECT_EQ(sa_replace_string(&sa_, o, "z"), 0) << o;
  }
  EXPECT_EQ(all(), "abc");
}

TEST_F(StringArrayTest, GetCutsToTheBuffer) {
  sa_add_string(&sa_, "abcdef", 0);
  char buf[4];
  std::memset(buf, 'x', sizeof(buf));
  sa_get_string(&sa_, 8, buf, sizeof(buf));
  EXPECT_STREQ(buf, "abc");
  sa_get_string(&sa_, 10, buf, 1);
  EXPECT_STREQ(buf, "");
}

TEST_F(StringArrayTest, DeleteAndReplace) {
  sa_add_string(&sa_, "one", 0);
  sa_add_string(&sa_, "two", 0);
  sa_add_string(&sa_, "three", 0);
  EXPECT_EQ(sa_delete_string(&sa_, 12), 4u);  // "two"
  EXPECT_EQ(all(), "one|three");
  EXPECT_EQ(sa_replace_string(&sa_, 8, "ONE!"), 1);
  EXPECT_EQ(all(), "ONE!|three");
  EXPECT_EQ(sa_replace_string(&sa_, 8, "1234"), 0);  // same size: changed, reports 0
  EXPECT_EQ(all(), "1234|three");
  EXPECT_EQ(sa_replace_string(&sa_, 13, "3"), -4);
  EXPECT_EQ(all(), "1234|3");
  sa_add_string(&sa_, "abc", 0);
  EXPECT_EQ(sa_replace_string(&sa_, 15, ""), -4);  // removed whole, no NUL kept
  EXPECT_EQ(all(), "1234|3");
  EXPECT_EQ(sa_used_size(&sa_), 15u);
}

TEST_F(StringArrayTest, GrowsByTheNeedPlusSpareAndFailsCleanly) {
  std::string big(2040, 'a');  // 2041 bytes: 8 + 2041 reaches 2049 < 2056
  ASSERT_EQ(sa_add_string(&sa_, big.c_str(), 0), 8u);
  EXPECT_EQ(mem_get_size(sa_.block), 2056u);
  // 2049 + 7 = 2056 reaches the block size: it grows by 7 + 2048.
  ASSERT_EQ(sa_add_string(&sa_, "123456", 0), 2049u);
  EXPECT_EQ(mem_get_size(sa_.block), 2056u + 7u + 2048u);

  uint32_t used = sa_used_size(&sa_);
  std::string more(3000, 'b');
  win::test::fail_next_allocations(1);
  EXPECT_EQ(sa_add_string(&sa_, more.c_str(), 8), 0u);
  EXPECT_EQ(sa_used_size(&sa_), used);
  EXPECT_EQ(at(2049), "123456");
  EXPECT_EQ(sa_.lock_count, 0);
  EXPECT_EQ(sa_replace_string(&sa_, 2049, more.c_str()), 3001 - 7);  // memory is back
  EXPECT_EQ(sa_string_size(&sa_, 2049), 3001u);
  EXPECT_EQ(at(2049), more.substr(0, 299));  // cut to the 300-byte buffer
}

TEST_F(StringArrayTest, CompactAndLockData) {
  sa_add_string(&sa_, "ab", 0);
  EXPECT_EQ(sa_compact(&sa_), 11u);
  EXPECT_EQ(mem_get_size(sa_.block), 11u);
  char* p = nullptr;
  EXPECT_EQ(sa_lock_data(&sa_, 1, &p), 11u);
  EXPECT_EQ(p, mem_deref(sa_.block));
  EXPECT_EQ(sa_.lock_count, 1);
  EXPECT_EQ(sa_lock_data(&sa_, 0, &p), 3u);
  EXPECT_STREQ(p, "ab");
  sa_unlock(&sa_);
  sa_unlock(&sa_);
  EXPECT_EQ(sa_.lock_count, 0);
  EXPECT_EQ(sa_.data, nullptr);
  EXPECT_EQ(win::GlobalFlags(sa_.block) & win::GMEM_LOCKCOUNT, 0u);
  // Adding after compacting grows again, also while locked.
  sa_lock(&sa_);
  EXPECT_EQ(sa_add_string(&sa_, "cd", 0), 11u);
  EXPECT_EQ(sa_.data, mem_deref(sa_.block));
  sa_unlock(&sa_);
  EXPECT_EQ(all(), "ab|cd");
}

TEST_F(StringArrayTest, DetachAndAttachKeepTheStoredForm) {
  sa_add_string(&sa_, "k", 0);
  win::HGLOBAL h = sa_detach(&sa_);
  EXPECT_EQ(sa_is_open(&sa_), 0);
  sa_attach(&sa_, h);
  EXPECT_EQ(all(), "k");
}

TEST_F(StringArrayTest, AttachBringsADamagedUsedSizeWithinTheBlock) {
  sa_free(&sa_);
  // Used size 5000 in a 12-byte block whose last text has no NUL.
  const unsigned char stored[] = {0, 0, 0, 0, 0x88, 0x13, 0, 0, 'a', 0, 'b', 'c'};
  sa_attach(&sa_, mem_new_copy(stored, sizeof(stored)));
  EXPECT_EQ(sa_used_size(&sa_), 12u);
  EXPECT_EQ(at(10), "bc");
  EXPECT_EQ(sa_string_size(&sa_, 10), 3u);
  EXPECT_EQ(sa_delete_string(&sa_, 10), 2u);
  EXPECT_EQ(sa_used_size(&sa_), 10u);
  EXPECT_EQ(all(), "a");

  sa_free(&sa_);
  const unsigned char tiny[] = {0, 0, 0, 0, 2, 0, 0, 0};
  sa_attach(&sa_, mem_new_copy(tiny, sizeof(tiny)));
  EXPECT_EQ(sa_used_size(&sa_), 8u);
  EXPECT_EQ(sa_add_string(&sa_, "x", 0), 8u);
}

}  // namespace
