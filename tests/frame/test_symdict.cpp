// Hash tables and the symbol dictionary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/hashtbl.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"

namespace {

// Checks the hash functions, the prime sizing, the slot table, the numbered-item table and the
// symbol dictionary, from the lowest layer up. Several tests read block headers byte by byte, low
// byte first, so they depend on the stored layout as well as on the calls. Detaching moves a block
// out of its table and attaching gives it to one, so a detached table finds nothing until it has a
// block again. The symbol tests share one global dictionary, which their fixture drops and remakes
// so that numbers start at 1.
uint32_t header_field(win::HGLOBAL block, int offset) {
  const auto* p = static_cast<const uint8_t*>(mem_deref(block));
  return p[offset] | (p[offset + 1] << 8) | (p[offset + 2] << 16) |
         (static_cast<uint32_t>(p[offset + 3]) << 24);
}

// The byte is sign-extended before it is mixed in: 0xE9 is -23 and gives 0xFFFFFFE9, where an
// unsigned reading would give 0xE9. In "ab" the 'a' has moved to the top byte by the time 'b' is
// XORed in, giving 0x61000062.
TEST(HashName, RotatesAndTakesBytesAsSigned) {
  EXPECT_EQ(hash_name("\xe9"), 0xFFFFFFE9u);
  EXPECT_EQ(hash_name("ab"), (static_cast<uint32_t>('a') << 24) ^ 'b');
  EXPECT_EQ(hash_name_nocase("ABC"), hash_name("abc"));
  EXPECT_NE(hash_name("ABC"), hash_name("abc"));
  EXPECT_EQ(hash_name(""), 0u);
}

// The answer may lie above the argument, as 12 gives 13 and 40 gives 41, so a caller must not take
// n as an upper bound. Zero means no prime is offered: 0x1FFFF still gets itself, 0x20000 gets 0.
TEST(LargestPrime, Table) {
  struct Case {
    uint32_t n;
    uint32_t prime;
  } cases[] = {{512, 509}, {12, 13},       {40, 41},          {2, 3},
               {10, 11},   {16384, 16381}, {0x1FFFF, 131071}, {0x20000, 0}};
  for (const Case& c : cases) EXPECT_EQ(largest_prime(c.n), c.prime) << c.n;
}

// Ignores the name and compares only the value, so a search among slots with equal names can
// single out one of them.
int match_value(const char*, uint16_t value, intptr_t user) {
  return value == static_cast<uint16_t>(user);
}

TEST(HashSlots, SizesProbesAndAFullTable) {
  HashSlots t{};
  ASSERT_EQ(hs_create(&t, 6), 1);
  // The slot count is a prime larger than the request: 6 gives 11 and 30 gives 41. Later checks
  // must use the real count, not the number asked for.
  EXPECT_EQ(t.count, 11);
  uint32_t size = 0;
  EXPECT_EQ(hs_get_block(&t, &size), t.block);
  // Eleven slots of two bytes each.
  EXPECT_EQ(size, 22u);
  hs_free(&t);
  ASSERT_EQ(hs_create(&t, 30), 1);
  EXPECT_EQ(t.count, 41);
  hs_free(&t);

  ASSERT_EQ(hs_create(&t, 6), 1);
  // The same name eleven times: every slot of the probe sequence fills.
  for (uint16_t v = 1; v <= 11; ++v) EXPECT_EQ(hs_insert(&t, "same", v), 1);
  // With all 11 slots taken the twelfth insert reports 0 and leaves the stored values alone, as
  // the searches below confirm.
  EXPECT_EQ(hs_insert(&t, "same", 12), 0);
  for (uint16_t v = 1; v <= 11; ++v) EXPECT_EQ(hs_find(&t, "same", match_value, v), v);
  EXPECT_EQ(hs_find(&t, "same", match_value, 99), 0);  // a full table still ends the search
  EXPECT_EQ(hs_find(&t, "other", match_value, 99), 0);
  hs_free(&t);
  EXPECT_EQ(t.count, 0);
}

// Every key in bucket 0: each new key takes the next chain entry.
class OneBucket : public HashKeyOps {
 public:
  uint32_t key_hash(const char*, int) const override { return 0; }
};

// The stored value is an index into the vector given to ht_init, and the key is compared with the
// string there. The memcpy avoids assuming that the value is aligned inside its entry.
int match_text(const char* key, const void* value, int, void* user) {
  uint32_t index = 0;
  std::memcpy(&index, value, 4);
  return static_cast<std::vector<std::string>*>(user)->at(index) == key;
}

TEST(NumberedItems, GrowsByHalfWhenTheFourthChainEntryIsNeeded) {
  std::vector<std::string> keys = {"k0", "k1", "k2", "k3", "k4", "k5"};
  OneBucket t;
  ht_init(&t, 4, 512, &keys, match_text);
  uint32_t number = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    // Success is 0 here, unlike hs_insert, which answers 1. The number comes back through the last
    // argument and starts at 1.
    ASSERT_EQ(ht_insert(&t, keys[i].c_str(), i, 1, &number), 0);
    EXPECT_EQ(number, i + 1);
  }
  EXPECT_EQ(t.buckets, 509);
  EXPECT_EQ(header_field(t.block, 8), 512u);  // one head and three chain entries used
  // 512 entries less 509 bucket heads leave 3 for chains. The fifth key in one bucket needs a
  // fourth, so the block grows by half, from 512 to 768.
  ASSERT_EQ(ht_insert(&t, keys[4].c_str(), 4, 1, &number), 0);
  EXPECT_EQ(header_field(t.block, 8), 768u);
  EXPECT_EQ(number, 5u);
  // Growth must not renumber: every key keeps the number it got before the block was enlarged, and
  // that number still leads to its value.
  for (uint32_t i = 0; i < 5; ++i) {
    uint32_t found = 0;
    ASSERT_EQ(ht_find(&t, keys[i].c_str(), 1, &found), 1);
    EXPECT_EQ(found, i + 1);
    uint32_t value = 99;
    int16_t width = 0;
    ASSERT_EQ(ht_get_value(&t, i + 1, &value, &width), 1);
    EXPECT_EQ(value, i);
    EXPECT_EQ(width, 4);
  }
  EXPECT_EQ(ht_insert(&t, "k2", 2, 1, &number), 0);  // present: its number
  EXPECT_EQ(number, 3u);
  EXPECT_EQ(ht_get_value(&t, 6, nullptr, nullptr), 0);
  EXPECT_EQ(ht_count(&t), 5u);
  ht_free(&t);
}

TEST(NumberedItems, DetachAttachAndDamagedBlocks) {
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("name" + std::to_string(i));
  HashKeyOps t;
  ht_init(&t, 4, 100, &keys, match_text);  // capacity raised to 256 at first
  for (uint32_t i = 0; i < keys.size(); ++i) {
    uint32_t n = 0;
    ASSERT_EQ(ht_insert(&t, keys[i].c_str(), i, 0, &n), 0);
  }
  win::HGLOBAL block;
  uint32_t size = 0;
  ASSERT_EQ(ht_detach(&t, &block, &size), 1);
  EXPECT_EQ(ht_detach(&t, &block, &size), 0);
  EXPECT_EQ(header_field(block, 0), HT_SIGNATURE);
  // A 24-byte header is followed by 18 bytes for each entry of capacity, and the capacity is the
  // field at offset 8.
  EXPECT_EQ(size, 24 + header_field(block, 8) * 18);

  HashKeyOps u;
  ht_init(&u, 4, 0, &keys, match_text);
  // The block now belongs to u, which is why only u is freed at the end. ht_init has to come
  // first, since it supplies the match function and the keys that the look-ups need.
  ASSERT_EQ(ht_attach(&u, block), 1);
  EXPECT_EQ(u.buckets, 257);  // 256 asked: the prime 257 doubles the block to 512
  for (uint32_t i = 0; i < keys.size(); ++i) {
    uint32_t n = 0;
    ASSERT_EQ(ht_find(&u, keys[i].c_str(), 0, &n), 1);
    EXPECT_EQ(n, i + 1);
  }
  // Damage is done to a copy while u holds a good block. A refused block stays with the caller, so
  // the test frees the copy itself.
  win::HGLOBAL copy = mem_dup(u.block);
  auto* p = static_cast<uint8_t*>(mem_deref(copy));
  p[0] ^= 1;  // no signature
  EXPECT_EQ(ht_attach(&u, copy), 0);
  // Restores the signature, so that the next refusal can come only from the bad entry.
  p[0] ^= 1;
  p[24 + 5] = 0xFF;  // the first entry's next index past the block
  p[24 + 0] |= 2;
  EXPECT_EQ(ht_attach(&u, copy), 0);
  uint32_t n = 0;
  EXPECT_EQ(ht_find(&u, "name7", 0, &n), 1);  // the table kept its block
  mem_free(copy);
  ht_free(&u);
}

class SymDictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_init_text("E");
    // sd_init leaves an existing dictionary as it is, so without this shutdown names from an
    // earlier test would shift the expected numbers.
    sd_shutdown();
    ASSERT_EQ(sd_init(), 0);
  }
  void TearDown() override { sd_shutdown(); }
};

TEST_F(SymDictTest, NamesTurnIntoNumbersWithoutRegardToCase) {
  EXPECT_EQ(symdict_intern("Alpha", 0), 1u);
  EXPECT_EQ(symdict_intern("ALPHA", 0), 1u);
  EXPECT_EQ(symdict_intern("beta", 0), 2u);
  EXPECT_EQ(symdict_find("BETA"), 2u);
  EXPECT_EQ(symdict_find("gamma"), 0u);
  char buf[16];
  EXPECT_EQ(symdict_name(1, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "Alpha");
  // A short buffer still counts as success: size 3 holds two characters and the terminator.
  EXPECT_EQ(symdict_name(1, buf, 3), 1);
  EXPECT_STREQ(buf, "Al");
  EXPECT_EQ(symdict_name(3, buf, sizeof buf), 0);
  EXPECT_EQ(symdict_intern("", 0), 0u);
  EXPECT_EQ(symdict_intern(nullptr, 0), 0u);
  EXPECT_EQ(sd_init(), 0);  // already made: nothing changes
  EXPECT_EQ(symdict_find("alpha"), 1u);
}

// With the flag set, only the leading identifier is stored: "count+1" becomes "count" and "_x2 y"
// becomes "_x2". A leading digit starts no identifier, so "9lives" gets 0.
TEST_F(SymDictTest, TheIdentifierFlagTakesTheLeadingSymbol) {
  EXPECT_EQ(symdict_intern("count+1", 1), 1u);
  EXPECT_EQ(symdict_find("count"), 1u);
  EXPECT_EQ(symdict_intern("_x2 y", 1), 2u);
  EXPECT_EQ(symdict_find("_X2"), 2u);
  EXPECT_EQ(symdict_intern("9lives", 1), 0u);
  EXPECT_EQ(sd_symbol_length("abc_9!"), 5);
}

TEST_F(SymDictTest, NumbersStayAcrossGrowthAndASaveRoundTrip) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("Sym" + std::to_string(i * 7919));
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(symdict_intern(names[i].c_str(), 0), i + 1) << names[i];
  for (size_t i = 0; i < names.size(); i += 7) {
    EXPECT_EQ(symdict_find(names[i].c_str()), i + 1);
    // Replaces the "Sym" prefix with capitals and keeps the digits, so the look-up has to find the
    // same entry through a different spelling.
    EXPECT_EQ(symdict_find(("SYM" + names[i].substr(3)).c_str()), i + 1) << "without regard to case";
    char buf[32];
    ASSERT_EQ(symdict_name(static_cast<uint32_t>(i + 1), buf, sizeof buf), 1);
    EXPECT_EQ(names[i], buf);
  }
  SymbolDictionary* dict = sd_dictionary();
  win::HGLOBAL table, strings;
  uint32_t table_size = 0, used = 0;
  ASSERT_EQ(sym_detach(dict, &table, &table_size, &strings, &used), 1);
  // The buckets grew with the names, so chains stay short.
  const auto* header = static_cast<const uint8_t*>(mem_deref(table));
  // Reads the low three bytes of the bucket count at offset 4. With 3000 names, 1500 buckets mean
  // an average chain of at most two.
  EXPECT_GE(static_cast<uint32_t>(header[4] | header[5] << 8 | header[6] << 16), 1500u);
  EXPECT_EQ(symdict_find(names[5].c_str()), 0u);  // none until taken back
  EXPECT_GT(used, 8u);
  ASSERT_EQ(sym_attach(dict, table, table_size, strings), 1);
  EXPECT_EQ(symdict_find(names[2999].c_str()), 3000u);
  // Numbering goes on from the reattached contents rather than starting over.
  EXPECT_EQ(symdict_intern("new one", 0), 3001u);
}

// Names are compared whole: a key that is a prefix or an extension of a
// stored name is another name, and letters past 127 compare by the code page.
TEST_F(SymDictTest, LookUpsMatchWholeNamesOnly) {
  ASSERT_EQ(symdict_intern("Total", 0), 1u);
  ASSERT_EQ(symdict_intern("TotalScore", 0), 2u);
  ASSERT_EQ(symdict_intern("caf\xe9", 0), 3u);
  struct Case {
    const char* key;
    uint32_t number;
  } cases[] = {{"total", 1},     {"TOTALSCORE", 2}, {"Tota", 0},     {"Totals", 0},
               {"TotalScor", 0}, {"Total ", 0},     {"CAF\xe9", 3},  {"caf", 0},
               {"caf\xe9s", 0},  {"caf\xe8", 0},    {"Total\xe9", 0}};
  for (const Case& c : cases) EXPECT_EQ(symdict_find(c.key), c.number) << c.key;
}

// A stored array whose last name has no end inside its used bytes: that
// name matches nothing and the look-up reads no further.
TEST_F(SymDictTest, ANameRunningPastTheUsedBytesMatchesNothing) {
  ASSERT_EQ(symdict_intern("first", 0), 1u);
  ASSERT_EQ(symdict_intern("second", 0), 2u);
  SymbolDictionary* dict = sd_dictionary();
  win::HGLOBAL table, strings;
  uint32_t table_size = 0, used = 0;
  ASSERT_EQ(sym_detach(dict, &table, &table_size, &strings, &used), 1);
  auto* p = static_cast<uint8_t*>(mem_deref(strings));
  // Makes sure the byte about to be overwritten really is the terminator of "second".
  ASSERT_EQ(p[used - 1], 0);
  p[used - 1] = 'x';  // "secondx", its end beyond the array
  ASSERT_EQ(sym_attach(dict, table, table_size, strings), 1);
  EXPECT_EQ(symdict_find("first"), 1u);
  EXPECT_EQ(symdict_find("second"), 0u);
  EXPECT_EQ(symdict_find("secondx"), 0u);
}

TEST(SymDictAbsent, AnswersZeroWithoutADictionary) {
  // This test has no fixture, so it removes any dictionary itself. Without one, the calls answer
  // 0, the same result as for an unknown name.
  sd_shutdown();
  EXPECT_EQ(symdict_intern("a", 0), 0u);
  EXPECT_EQ(symdict_find("a"), 0u);
  char buf[4];
  EXPECT_EQ(symdict_name(1, buf, sizeof buf), 0);
}

}  // namespace
