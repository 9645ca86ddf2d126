// Tests of intrusive linked lists.
#include <gtest/gtest.h>

#include <string>

#include "frame/mlist.h"
#include "win/kernel_testing.h"

namespace {

int s_destroyed = 0;

class Named : public NodeListItem {
 public:
  explicit Named(char n) : name(n) {}
  ~Named() override { ++s_destroyed; }
  char name;
};

std::string names(NodeList* list) {
  std::string out;
  for (NodeListItem* p = mlist_first(list); p; p = p->next) out += static_cast<Named*>(p)->name;
  // The backward links must tell the same story.
  std::string back;
  for (NodeListItem* p = list->last; p; p = p->prev) back.insert(back.begin(), static_cast<Named*>(p)->name);
  EXPECT_EQ(out, back);
  return out;
}

class NodeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_destroyed = 0;
    list_ = new NodeList;
    ASSERT_NE(list_, nullptr);
    a_ = new Named('A');
    b_ = new Named('B');
    c_ = new Named('C');
    mlist_append(list_, a_);
    mlist_append(list_, b_);
    mlist_append(list_, c_);
  }
  void TearDown() override { delete list_; }
  NodeList* list_ = nullptr;
  Named* a_ = nullptr;
  Named* b_ = nullptr;
  Named* c_ = nullptr;
};

TEST_F(NodeListTest, UnlinkJoinsTheNeighbours) {
  mlist_unlink(list_, b_);
  EXPECT_EQ(names(list_), "AC");
  EXPECT_EQ(a_->next, c_);
  EXPECT_EQ(c_->prev, a_);
  EXPECT_EQ(b_->next, nullptr);
  EXPECT_EQ(b_->prev, nullptr);
  EXPECT_EQ(mlist_count(list_), 2);
  EXPECT_EQ(mlist_position(list_, c_), 2);
  delete b_;
  mlist_unlink(list_, a_);
  mlist_unlink(list_, c_);
  EXPECT_EQ(list_->first, nullptr);
  EXPECT_EQ(list_->last, nullptr);
  delete a_;
  delete c_;
}

TEST_F(NodeListTest, NthCountsFromEitherEnd) {
  struct Case {
    int n;
    char name;
  };
  for (Case c :
       {Case{1, 'A'}, Case{3, 'C'}, Case{-1, 'C'}, Case{-3, 'A'}, Case{0, 0}, Case{4, 0}, Case{-4, 0}}) {
    NodeListItem* p = mlist_nth(list_, c.n);
    EXPECT_EQ(p ? static_cast<Named*>(p)->name : 0, c.name) << c.n;
  }
}

TEST_F(NodeListTest, InsertBeforeAndReplace) {
  Named* d = new Named('D');
  mlist_insert_before(list_, d, a_);
  EXPECT_EQ(names(list_), "DABC");
  Named* e = new Named('E');
  mlist_insert_before(list_, e, c_);
  EXPECT_EQ(names(list_), "DABEC");
  Named* f = new Named('F');
  mlist_replace(list_, c_, f);
  EXPECT_EQ(names(list_), "DABEF");
  EXPECT_EQ(c_->next, nullptr);
  EXPECT_EQ(c_->prev, nullptr);
  delete c_;
  Named* g = new Named('G');
  mlist_replace(list_, d, g);
  EXPECT_EQ(names(list_), "GABEF");
  delete d;
  EXPECT_EQ(mlist_position(list_, f), 5);
}

TEST_F(NodeListTest, ReplacingTheOnlyItem) {
  NodeList* one = new NodeList;
  Named* x = new Named('X');
  mlist_append(one, x);
  Named* y = new Named('Y');
  mlist_replace(one, x, y);
  EXPECT_EQ(one->first, y);
  EXPECT_EQ(one->last, y);
  delete x;
  delete one;
}

TEST_F(NodeListTest, CursorWalksBothWays) {
  NodeListCursor cur;
  mlist_cursor(&cur, list_);
  EXPECT_EQ(mlist_next(&cur), a_);
  EXPECT_EQ(mlist_next(&cur), b_);
  EXPECT_EQ(mlist_prev(&cur), a_);  // B's previous item
  EXPECT_EQ(mlist_next(&cur), b_);  // A's next item
  EXPECT_EQ(mlist_next(&cur), c_);
  EXPECT_EQ(mlist_next(&cur), nullptr);
  mlist_cursor(&cur, list_);
  EXPECT_EQ(mlist_prev(&cur), c_);
  EXPECT_EQ(mlist_prev(&cur), b_);
  EXPECT_EQ(mlist_prev(&cur), a_);
  EXPECT_EQ(mlist_prev(&cur), nullptr);
}

TEST_F(NodeListTest, DestroyingTheListDestroysItsItemsAndReleasesTheirBytes) {
  uint64_t with_list = node_total_bytes();
  EXPECT_GE(with_list, sizeof(NodeList) + 3 * sizeof(Named));
  delete list_;
  list_ = nullptr;
  EXPECT_EQ(s_destroyed, 3);
  EXPECT_EQ(node_total_bytes(), with_list - sizeof(NodeList) - 3 * sizeof(Named));

  list_ = new NodeList;
}

TEST(NodeAllocTest, ZeroFilledAndFailsWithNull) {
  uint64_t before = node_total_bytes();
  auto* p = static_cast<unsigned char*>(node_alloc(40));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(node_total_bytes(), before + 40);
  node_free(p);
  EXPECT_EQ(node_total_bytes(), before);
  win::test::fail_next_allocations(1);
  EXPECT_EQ(new Named('Z'), nullptr);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(node_total_bytes(), before);
}

}  // namespace
