// The download cache over its scratch record file: URLs whose scheme and
// host differ in case share an entry, paths that differ in case do not;
// stored data loads back; entries dropped or freed go with their records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/mem32_w.h"
#include "host/inetcache.h"
#include "store/store_test_util.h"

namespace {

// Runs each test with the cache started over the store that StoreTest sets up, so the cache starts
// after the store and stops before the store is torn down.
struct InetCacheTest : store_test::StoreTest {
  void SetUp() override {
    store_test::StoreTest::SetUp();
    ASSERT_EQ(inet_cache_start(), 1);
  }
  void TearDown() override {
    inet_cache_stop();
    store_test::StoreTest::TearDown();
  }
  // The characters are copied without a terminator, so the length travels apart from the block,
  // like the 5 passed with "upper".
  static win::HGLOBAL block_of(const std::string& s) {
    const win::HGLOBAL h = mem_alloc(uint32_t(s.size()), MEM_MOVABLE_ZERO);
    std::memcpy(mem_lock(h), s.data(), s.size());
    mem_unlock(h);
    return h;
  }
  // Reads an entry's data back through its record. The bytes are copied out before the record is
  // released, and the get needs that matching release.
  static std::string data_of(InetCacheEntry* e) {
    const win::HGLOBAL h = rm_ctx_get_record(&e->record);
    std::string s(static_cast<const char*>(mem_lock(h)), rm_record_size(e->record.id, 1));
    mem_unlock(h);
    rm_ctx_release_record(&e->record, 0);
    return s;
  }
};

TEST_F(InetCacheTest, SchemeAndHostIgnoreCaseThePathDoesNot) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"http://Example.COM/a.txt", "HTTP://example.com/a.txt", 0},
      {"http://example.com/A.txt", "http://example.com/a.txt", -1},
      {"http://example.com/a.txt?Q=1", "http://example.com/a.txt?q=1", -1},
      {"file:///C:/x", "FILE:///C:/x", 0},
      {"http://b.com/", "http://a.com/", 1},
  };
  for (const Case& c : cases) {
    // Where case counts, capitals sort first, so A.txt against a.txt gives -1; swapping the
    // arguments must flip the sign.
    EXPECT_EQ(inet_url_compare(c.a, c.b), c.order) << c.a << " " << c.b;
    EXPECT_EQ(inet_url_compare(c.b, c.a), -c.order) << c.b << " " << c.a;
  }
}

TEST_F(InetCacheTest, EntriesAreFoundByTheirWholeUrl) {
  InetCacheEntry* upper = inet_entry_new("http://h/Data.txt", "Data.txt", block_of("upper"), 5);
  InetCacheEntry* lower = inet_entry_new("http://h/data.txt", "", block_of("lower"), 5);
  ASSERT_EQ(inet_cache_add(upper), 0);
  ASSERT_EQ(inet_cache_add(lower), 0);
  EXPECT_FALSE(upper->data) << "the record manager holds it";
  EXPECT_EQ(lower->file_name, "");
  InetCacheEntry* found = nullptr;
  ASSERT_EQ(inet_cache_find("HTTP://H/Data.txt", &found), 0);
  EXPECT_EQ(found, upper);
  EXPECT_EQ(data_of(found), "upper");
  ASSERT_EQ(inet_cache_find("http://h/data.txt", &found), 0);
  EXPECT_EQ(data_of(found), "lower") << "a path in another case is other data";
  // found still points at the entry for data.txt here, so the null check below shows that a miss
  // clears it.
  EXPECT_EQ(inet_cache_find("http://h/DATA.txt", &found), 8006);
  EXPECT_EQ(found, nullptr);

  // The check is on the change in the count, so it holds whatever other records the slot has.
  const uint32_t records = rm_record_count(INET_CACHE_SLOT);
  EXPECT_EQ(inet_cache_drop("http://h/Data.txt"), 0);
  EXPECT_EQ(rm_record_count(INET_CACHE_SLOT), records - 1) << "its record went with it";
  EXPECT_EQ(inet_cache_find("http://h/Data.txt", &found), 8006);
  EXPECT_EQ(inet_cache_drop("http://h/Data.txt"), 8006);
  EXPECT_EQ(inet_cache_find("http://h/data.txt", &found), 0);
}

TEST_F(InetCacheTest, WithoutACacheNothingIsKept) {
  inet_cache_stop();
  // A refused add leaves the entry with the caller, who has to free it.
  InetCacheEntry* e = inet_entry_new("http://h/x", nullptr, block_of("x"));
  EXPECT_EQ(inet_cache_add(e), 8006);
  inet_entry_free(e);
  InetCacheEntry* found = nullptr;
  EXPECT_EQ(inet_cache_find("http://h/x", &found), 8006);
  // With no cache a drop answers 0, while a running cache answers 8006 for a URL it does not hold.
  EXPECT_EQ(inet_cache_drop("http://h/x"), 0);
}

}  // namespace
