// Registration dictionaries, the key table and object lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/xtoolreg.h"

namespace {

struct Dict : ::testing::Test {
  VokAllocator* a = vok_allocator_new(0, 0, nullptr, 0);
  RegKeyTable* keys = regkey_table_new();
  RegDictionary* d = reg_dict_new(a, keys, 2);
  VokInterface* di() { return vok_iface(d); }
  void TearDown() override {
    if (d) reg_dict_release(d);
    regkey_table_free(keys);
    vok_allocator_release(a);
  }
};

TEST_F(Dict, PutUnderAnExistingKeyReplacesInPlace) {
  uint32_t v = 7, w = 9, got = 0;
  ASSERT_EQ(reg_dict_put(d, REG_INT32, &v, 4, "n"), VOK_OK);
  ASSERT_EQ(reg_dict_put(d, REG_TEXT, "long text", 0, "t"), VOK_OK);
  ASSERT_EQ(reg_dict_put(d, REG_INT32, &w, 0, "n"), VOK_OK);
  ASSERT_EQ(reg_dict_put(d, REG_TEXT, "other", 0, "t"), VOK_OK);
  uint32_t count = 0;
  d->ops->count_entries(di(), &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(reg_dict_get(d, REG_INT32, &got, 4, "n"), VOK_OK);
  EXPECT_EQ(got, 9u);
  char text[16] = {};
  EXPECT_EQ(reg_dict_get(d, REG_TEXT, text, sizeof text, "t"), VOK_OK);
  EXPECT_STREQ(text, "other");
  // A replacement by another type takes the type too.
  uint8_t flag = 1;
  ASSERT_EQ(reg_dict_put(d, REG_BYTE, &flag, 1, "n"), VOK_OK);
  EXPECT_EQ(reg_dict_get(d, REG_INT32, &got, 4, "n"), VOK_E_BADTYPE);
}

TEST_F(Dict, ValuesOverFourBytesLiveInABlock) {
  const uint8_t four[4] = {1, 2, 3, 4}, five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(reg_dict_put(d, REG_BYTES, four, 4, "four"), VOK_OK);
  ASSERT_EQ(reg_dict_put(d, REG_BYTES, five, 5, "five"), VOK_OK);
  RegEntry* e4 = reg_dict_find(d, "four");
  RegEntry* e5 = reg_dict_find(d, "five");
  EXPECT_EQ(std::memcmp(&e4->value.word, four, 4), 0);
  EXPECT_TRUE(vok_allocator_owns(a, e5->value.block));
  uint8_t buf[5] = {};
  EXPECT_EQ(reg_dict_get(d, REG_BYTES, buf, 4, "five"), VOK_E_TOOSMALL);
  EXPECT_EQ(reg_dict_get(d, REG_BYTES, buf, 5, "five"), VOK_OK);
  EXPECT_EQ(std::memcmp(buf, five, 5), 0);
  EXPECT_EQ(reg_dict_get(d, REG_BYTES, buf, 4, "four"), VOK_OK);
  EXPECT_EQ(reg_dict_get(d, REG_BYTES, buf, 4, "none"), VOK_E_NOKEY);
}

TEST_F(Dict, TwoLiteralsWithTheSameCharactersAreOneKey) {
  char first[] = "displayNameString", second[] = "displayNameString";
  ASSERT_NE(static_cast<void*>(first), static_cast<void*>(second));
  uint32_t v = 5, got = 0;
  ASSERT_EQ(reg_dict_put(d, REG_INT32, &v, 0, first), VOK_OK);
  EXPECT_EQ(reg_dict_get(d, REG_INT32, &got, 4, second), VOK_OK);
  EXPECT_EQ(got, 5u);
  const char* k = d->ops->intern_key(di(), first);
  EXPECT_EQ(k, d->ops->intern_key(di(), second));
  EXPECT_EQ(d->ops->intern_key(di(), k), k);  // an interned key is its own copy
  std::string longest(259, 'k'), too_long(260, 'k');
  EXPECT_NE(regkey_intern_text(keys, longest.c_str()), nullptr);
  EXPECT_EQ(regkey_intern_text(keys, too_long.c_str()), nullptr);
  EXPECT_EQ(reg_dict_put(d, REG_INT32, &v, 0, too_long.c_str()), VOK_E_NOMEMORY);
}

TEST_F(Dict, EachTypesSizeRule) {
  const uint8_t data[16] = {1};
  struct Case {
    int type;
    uint32_t size;
    VokResult want;
    uint32_t stored;
  } cases[] = {
      {0, 4, VOK_E_BADTYPE, 0}, {13, 4, VOK_E_BADTYPE, 0},  {3, 0, VOK_OK, 4},
      {3, 4, VOK_OK, 4},        {3, 2, VOK_E_TOOSMALL, 0},  {4, 8, VOK_E_TOOSMALL, 0},
      {5, 8, VOK_OK, 8},        {5, 4, VOK_E_TOOSMALL, 0},  {6, 1, VOK_OK, 1},
      {7, 16, VOK_OK, 16},      {7, 15, VOK_E_TOOSMALL, 0}, {8, 0, VOK_E_TOOSMALL, 0},
      {8, 1, VOK_OK, 1},        {8, 9, VOK_OK, 9},          {10, 8, VOK_OK, 8},
      {11, 0, VOK_OK, 8},       {12, 16, VOK_OK, 16},       {12, 8, VOK_E_TOOSMALL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " size " << c.size);
    EXPECT_EQ(reg_dict_put(d, c.type, data, c.size, "k"), c.want);
    if (c.want != VOK_OK) continue;
    int type = 0;
    uint32_t size = 0;
    EXPECT_EQ(d->ops->get_value_info(di(), &type, &size, "k"), VOK_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.stored);
  }
  // Text: the size is the length with its NUL; a given size must hold it.
  EXPECT_EQ(reg_dict_put(d, REG_TEXT, "abc", 3, "s"), VOK_E_TOOSMALL);
  EXPECT_EQ(reg_dict_put(d, REG_TEXT, "abc", 10, "s"), VOK_OK);
  EXPECT_EQ(reg_dict_find(d, "s")->size, 4);
  EXPECT_EQ(reg_dict_find(d, "s")->value.word & 0xFFFFFF, 0x636261u);
}

TEST_F(Dict, EntriesStaySortedAndIndexedFromZero) {
  uint32_t v = 1;
  const char* names[] = {"m", "c", "x", "a", "q", "b", "z"};
  for (const char* n : names) ASSERT_EQ(reg_dict_put(d, REG_INT32, &v, 0, n), VOK_OK);
  EXPECT_GE(d->capacity, 7);
  for (uint32_t i = 1; i < d->count; ++i)
    EXPECT_LT(reinterpret_cast<uintptr_t>(d->entries[i - 1].key),
              reinterpret_cast<uintptr_t>(d->entries[i].key));
  for (const char* n : names) EXPECT_NE(reg_dict_find(d, n), nullptr) << n;
  EXPECT_EQ(reg_dict_remove(d, "q"), VOK_OK);
  EXPECT_EQ(reg_dict_remove(d, "q"), VOK_E_NOKEY);
  EXPECT_EQ(reg_dict_find(d, "q"), nullptr);
  int type;
  uint32_t size;
  const char* key;
  EXPECT_EQ(d->ops->get_entry_at(di(), 5, &type, &size, &key), VOK_OK);
  EXPECT_EQ(d->ops->get_entry_at(di(), 6, &type, &size, &key), VOK_E_NOKEY);
  EXPECT_EQ(d->ops->reserve(di(), 40), VOK_OK);
  EXPECT_EQ(d->capacity, 40);
}

TEST_F(Dict, NestedAndObjectValuesAreHeldAndReleased) {
  RegDictionary* inner = nullptr;
  ASSERT_EQ(d->ops->add_dictionary(di(), &inner, "inner"), VOK_OK);
  EXPECT_EQ(inner->refs, 1u);  // held by the entry alone
  EXPECT_EQ(inner->capacity, 4);
  VokObjectList* l = vok_list_new(a);
  VokInterface* li = vok_iface(l);
  ASSERT_EQ(reg_dict_put(d, REG_OBJECT, &li, 0, "obj"), VOK_OK);
  EXPECT_EQ(l->refs, 2u);
  VokInterface* got = nullptr;
  EXPECT_EQ(reg_dict_get(d, REG_OBJECT, &got, sizeof got, "obj"), VOK_OK);
  EXPECT_EQ(got, li);
  EXPECT_EQ(reg_dict_remove(d, "obj"), VOK_OK);
  EXPECT_EQ(l->refs, 1u);
  vok_unk_release(li);
  // Released objects answer every operation with the failure of their own
  // table (the memory is not reused before these calls).
  EXPECT_EQ(reg_dict_remove(d, "inner"), VOK_OK);
  EXPECT_EQ(inner->ops, &vok_dead_dictionary_ops);
  uint32_t n = 0;
  EXPECT_EQ(inner->ops->count_entries(vok_iface(inner), &n), VOK_E_RELEASED);
  EXPECT_EQ(inner->ops->put_value(vok_iface(inner), REG_INT32, &n, 4, "k"), VOK_E_RELEASED);
  EXPECT_EQ(inner->ops->unk.release(vok_iface(inner)), uint32_t(VOK_E_RELEASED));
  EXPECT_EQ(l->ops, &vok_dead_list_ops);
  EXPECT_EQ(l->ops->index_of(li, nullptr), VOK_E_RELEASED);
  EXPECT_EQ(l->ops->clear(li), VOK_E_RELEASED);
}

TEST_F(Dict, ListWalkSurvivesRemovingTheCurrentMember) {
  VokObjectList* l = vok_list_new(a);
  VokInterface* li = vok_iface(l);
  RegDictionary* m[4];
  for (auto& x : m) {
    x = reg_dict_new(a, keys, 1);
    l->ops->add_head(li, x);
    reg_dict_release(x);
  }
  EXPECT_EQ(l->ops->index_of(li, m[3]), 0);
  EXPECT_EQ(l->ops->index_of(li, m[0]), 3);
  l->ops->reverse(li);
  EXPECT_EQ(l->ops->index_of(li, m[0]), 0);
  VokListIter it;
  int seen = 0;
  for (VokResult r = l->ops->first(li, &it); r == VOK_OK; r = l->ops->next(li, &it)) {
    EXPECT_EQ(it.current, m[seen]);
    if (seen % 2 == 0) {
      EXPECT_EQ(l->ops->remove(li, it.current), VOK_OK);
    }
    ++seen;
  }
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(l->ops->index_of(li, m[1]), 0);
  EXPECT_EQ(l->ops->index_of(li, m[3]), 1);
  EXPECT_EQ(l->ops->remove(li, m[0]), -1);
  l->ops->clear(li);
  EXPECT_EQ(l->ops->first(li, &it), -1);
  vok_unk_release(li);
}

}  // namespace
