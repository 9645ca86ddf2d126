// Display lists: the block layout, walks both ways, insertion, duplication,
// removal, nested searches, locking and the id counter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/dmlist.h"
#include "display/groupobj.h"
#include "win/kernel_testing.h"

namespace {

// Checks the display list as one memory block of records laid end to end. Each record starts with
// its length and is followed by a copy of it, and a zero word closes the block at either end; the
// leading length carries a walk forwards and the trailing copy carries it backwards. The one-byte
// tag in a test record lets a walk be read as a row of letters. Walks and raw reads of the block
// need the list locked, while appending and inserting also work unlocked. Groups hold further
// lists inside their records, which the last test searches and frees from the inside out.
struct TestObject {
  DisplayObject head;
  uint8_t tag;
  uint8_t pad[9];
};

// The length must cover the whole record, not just the head, since the list goes by it. The id
// stays 0 here and is assigned on insertion.
TestObject make_object(uint8_t tag) {
  TestObject o{};
  o.head.length = sizeof(TestObject);
  o.tag = tag;
  return o;
}

// The cast holds because head is the first member of TestObject.
uint8_t tag_of(DisplayObject* o) {
  return reinterpret_cast<TestObject*>(o)->tag;
}

std::vector<uint8_t> forwards(DisplayList* list) {
  std::vector<uint8_t> tags;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) tags.push_back(tag_of(o));
  return tags;
}

std::vector<uint8_t> backwards(DisplayList* list) {
  std::vector<uint8_t> tags;
  for (DisplayObject* o = dml_last(list); o; o = dml_prev(o)) tags.push_back(tag_of(o));
  return tags;
}

// Reads a raw word of the block; the list has to be locked, as data is null otherwise. The copy
// avoids any demand on alignment.
uint16_t word(const DisplayList& list, uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, list.data + offset, 2);
  return v;
}

class DisplayListTest : public ::testing::Test {
 protected:
  void SetUp() override { dml_init(&list_); }
  void TearDown() override { dml_free(&list_); }
  uint32_t append(uint8_t tag) {
    TestObject o = make_object(tag);
    return dml_append(&list_, &o.head);
  }
  uint8_t* data() const { return list_.data; }
  DisplayList list_;
};

TEST_F(DisplayListTest, EmptyAndUnlockedListsAnswerNull) {
  // Locking a list without a block fails and must not raise the count, or a later unlock would be
  // out of step.
  EXPECT_EQ(dml_lock(&list_), nullptr);  // no block yet: nothing to lock
  EXPECT_EQ(list_.lock_count, 0);
  ASSERT_TRUE(dml_create(&list_));
  EXPECT_EQ(list_.used, 4u);
  ASSERT_TRUE(dml_lock(&list_));
  // The 4 bytes in use are the two end markers with nothing between them.
  EXPECT_EQ(word(list_, 0), 0);
  EXPECT_EQ(word(list_, 2), 0);
  EXPECT_EQ(dml_first(&list_), nullptr);
  EXPECT_EQ(dml_last(&list_), nullptr);
  dml_unlock(&list_);
  append(1);
  EXPECT_EQ(dml_first(&list_), nullptr);  // holds an object, but not locked
  EXPECT_EQ(dml_last(&list_), nullptr);
}

TEST_F(DisplayListTest, OddLengthIsRoundedInTheCallersRecord) {
  // A short record: only the length and id words are needed.
  uint8_t small[22] = {};
  uint16_t length = 21;
  std::memcpy(small, &length, 2);
  auto* record = reinterpret_cast<DisplayObject*>(small);
  // The list writes the rounded length back into the record it is given, so the caller's record
  // must be writable.
  ASSERT_NE(dml_append(&list_, record), 0u);
  std::memcpy(&length, small, 2);
  EXPECT_EQ(length, 22);
  // The length 21 becomes 22, and the trailing copy adds 2: 24 bytes on top of the empty list's 4.
  EXPECT_EQ(list_.used, 4u + 24u);
  ASSERT_TRUE(dml_lock(&list_));
  EXPECT_EQ(word(list_, 2), 22);       // the object's length
  EXPECT_EQ(word(list_, 2 + 22), 22);  // its trailing copy
  EXPECT_EQ(word(list_, 26), 0);       // the end marker
  dml_unlock(&list_);
}

TEST_F(DisplayListTest, RecordsOutsideTheLengthLimitsAreRefused) {
  std::vector<uint8_t> huge(32768 + 2, 0);
  auto* record = reinterpret_cast<DisplayObject*>(huge.data());
  // 32766 is the largest length taken. 32767 is odd and would round up to 32768, and 0 and 4 are
  // too short for a record.
  for (uint16_t length : {uint16_t{32767}, uint16_t{32768}, uint16_t{40000}, uint16_t{0}, uint16_t{4}}) {
    record->length = length;
    EXPECT_EQ(dml_append(&list_, record), 0u) << length;
    EXPECT_EQ(dml_insert_before(&list_, 0, record), 0u) << length;
  }
  record->length = 32766;
  EXPECT_NE(dml_append(&list_, record), 0u);
  TestObject after = make_object(9);
  ASSERT_NE(dml_append(&list_, &after.head), 0u);
  ASSERT_TRUE(dml_lock(&list_));
  DisplayObject* last = dml_last(&list_);
  ASSERT_TRUE(last);
  // This step back relies on the trailing copy of the largest length, and the next one ends at the
  // zero word in front.
  DisplayObject* first = dml_prev(last);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->length, 32766);
  EXPECT_EQ(dml_prev(first), nullptr);
  dml_unlock(&list_);
}

TEST_F(DisplayListTest, WalksBothWaysAfterAppendAndInsert) {
  append('A');
  uint32_t b = append('B');
  append('C');
  ASSERT_TRUE(dml_lock(&list_));
  EXPECT_EQ(backwards(&list_), (std::vector<uint8_t>{'C', 'B', 'A'}));
  dml_unlock(&list_);
  TestObject d = make_object('D');
  uint32_t d_id = dml_insert_before(&list_, b, &d.head);
  ASSERT_NE(d_id, 0u);
  // Four records, each with 2 bytes for its trailing length, plus the two end markers.
  EXPECT_EQ(list_.used, 4u + 4 * (sizeof(TestObject) + 2));
  ASSERT_TRUE(dml_lock(&list_));
  EXPECT_EQ(forwards(&list_), (std::vector<uint8_t>{'A', 'D', 'B', 'C'}));
  EXPECT_EQ(backwards(&list_), (std::vector<uint8_t>{'C', 'B', 'D', 'A'}));
  DisplayObject* found = dml_find(&list_, d_id);
  ASSERT_TRUE(found);
  EXPECT_EQ(tag_of(found), 'D');
  uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(found) - list_.data);
  EXPECT_EQ(word(list_, offset + sizeof(TestObject)), sizeof(TestObject));
  dml_unlock(&list_);
}

TEST_F(DisplayListTest, InsertBeforeAnUnknownIdAppends) {
  append('A');
  TestObject x = make_object('X');
  // An unknown id is no failure: the record goes to the end and still gets an id.
  ASSERT_NE(dml_insert_before(&list_, 99999, &x.head), 0u);
  ASSERT_TRUE(dml_lock(&list_));
  EXPECT_EQ(forwards(&list_), (std::vector<uint8_t>{'A', 'X'}));
  dml_unlock(&list_);
}

TEST_F(DisplayListTest, DuplicateTakesAFreshIdAndKeepsTheContent) {
  append('A');
  uint32_t b = append('B');
  ASSERT_TRUE(dml_lock(&list_));
  DisplayObject* copy = dml_duplicate(&list_, b);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->id, b);
  EXPECT_EQ(tag_of(copy), 'B');
  EXPECT_EQ(forwards(&list_), (std::vector<uint8_t>{'A', 'B', 'B'}));
  EXPECT_EQ(dml_duplicate(&list_, 12345678), nullptr);
  dml_unlock(&list_);
}

TEST_F(DisplayListTest, RemovingTheOnlyObjectLeavesAnEmptyList) {
  append('A');
  ASSERT_TRUE(dml_lock(&list_));
  // The first record starts at offset 2, behind the leading zero word. The count includes the
  // trailing length; leaving it out would break the chain.
  dml_remove_bytes(&list_, 2, sizeof(TestObject) + 2);
  EXPECT_EQ(list_.used, 4u);
  EXPECT_EQ(word(list_, 0), 0);
  EXPECT_EQ(word(list_, 2), 0);
  EXPECT_EQ(dml_first(&list_), nullptr);
  dml_unlock(&list_);
  EXPECT_TRUE(dml_compact(&list_));
}

TEST_F(DisplayListTest, LockingNestsAndExtraUnlocksChangeNothing) {
  append('A');
  EXPECT_TRUE(dml_lock(&list_));
  EXPECT_TRUE(dml_lock(&list_));
  // The result is the number of holds still left, so data stays valid until it reaches 0.
  EXPECT_EQ(dml_unlock(&list_), 1);
  // The list's fields are 2-byte aligned: they are compared as copies.
  EXPECT_NE(data(), nullptr);
  EXPECT_EQ(dml_unlock(&list_), 0);
  EXPECT_EQ(data(), nullptr);
  // The memory block's own lock count has to fall to zero together with the list's.
  EXPECT_EQ(win::GlobalFlags(list_.memory) & win::GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(dml_unlock(&list_), 0);
  EXPECT_EQ(list_.lock_count, 0);
}

TEST_F(DisplayListTest, GrowingWhileLockedKeepsTheDataPointerCurrent) {
  append('A');
  ASSERT_TRUE(dml_lock(&list_));
  for (int i = 0; i < 200; ++i) append(static_cast<uint8_t>(i));
  // Growing may move the block even while it is locked, so data must be renewed. Object pointers
  // taken before an append have to be fetched again.
  EXPECT_EQ(data(), win::GlobalDeref(list_.memory));
  EXPECT_EQ(forwards(&list_).size(), 201u);
  dml_unlock(&list_);
}

TEST_F(DisplayListTest, OutOfMemoryLeavesTheListAsItWas) {
  append('A');
  uint32_t used = list_.used;
  std::vector<uint8_t> big(20000, 0);
  auto* record = reinterpret_cast<DisplayObject*>(big.data());
  record->length = 20000;
  // The record of 20000 bytes forces the block to grow, and that one allocation is made to fail.
  win::test::fail_next_allocations(1);
  EXPECT_EQ(dml_append(&list_, record), 0u);
  EXPECT_EQ(list_.used, used);
  ASSERT_TRUE(dml_lock(&list_));
  EXPECT_EQ(forwards(&list_), (std::vector<uint8_t>{'A'}));
  dml_unlock(&list_);
}

TEST(DisplayListIds, RiseAcrossListsAndCanBeSet) {
  DisplayList a{}, b{};
  std::vector<uint32_t> ids;
  for (int i = 0; i < 3; ++i) {
    TestObject o = make_object(1);
    ids.push_back(dml_append(&a, &o.head));
    ids.push_back(dml_append(&b, &o.head));
  }
  // All lists draw on one id counter, so alternating appends to two lists give consecutive ids.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);
  dml_set_next_id(500);
  TestObject o = make_object(1);
  EXPECT_EQ(dml_append(&a, &o.head), 500u);
  EXPECT_EQ(dml_next_id(), 501u);
  dml_free(&a);
  dml_free(&b);
}

TEST(DisplayListGroups, DeepSearchFindsObjectsTwoGroupsDown) {
  DisplayList inner{}, outer{}, top{};
  TestObject leaf = make_object('L');
  uint32_t leaf_id = dml_append(&inner, &leaf.head);
  GroupRecord r1;
  GroupObject& g1 = r1.init(0);
  // The list is copied by value into the group, so it has to be filled first. From then on the
  // group's copy stands for the block.
  g1.members = inner;
  uint32_t g1_id = dml_append(&outer, &g1.head);
  GroupRecord r2;
  GroupObject& g2 = r2.init(0);
  g2.members = outer;
  TestObject before = make_object('B');
  dml_append(&top, &before.head);
  dml_append(&top, &g2.head);

  ASSERT_TRUE(dml_lock(&top));
  EXPECT_EQ(dml_find(&top, leaf_id), nullptr);  // the list itself only
  DisplayObject* found = dml_find_deep(&top, leaf_id);
  ASSERT_TRUE(found);
  EXPECT_EQ(tag_of(found), 'L');
  EXPECT_EQ(top.lock_count, 1);

  DisplayObject* group = nullptr;
  found = dml_find_with_group(&top, leaf_id, &group);
  ASSERT_TRUE(found && group);
  // The group reported is the one that directly holds the object, not the outer one.
  EXPECT_EQ(group->id, g1_id);
  DisplayList* holder = dml_group_list(group);
  EXPECT_EQ(holder->lock_count, 1);  // left locked for the caller
  dml_unlock(holder);
  EXPECT_EQ(dml_find_deep(&top, 424242), nullptr);

  // Every nested list is unlocked again.
  DisplayObject* g2_in = dml_last(&top);
  DisplayList* outer_in = dml_group_list(g2_in);
  EXPECT_EQ(outer_in->lock_count, 0);
  ASSERT_TRUE(dml_lock(outer_in));
  EXPECT_EQ(dml_group_list(dml_first(outer_in))->lock_count, 0);
  // The inner list's fields lie inside the outer list's block, so the inner list is freed while
  // the outer one is still locked.
  dml_free(dml_group_list(dml_first(outer_in)));
  dml_unlock(outer_in);
  dml_free(outer_in);
  dml_unlock(&top);
  dml_free(&top);
}

}  // namespace
