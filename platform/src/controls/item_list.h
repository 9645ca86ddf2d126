// The items of a list box: an order-statistic tree (a treap keyed by
// position) so that inserting at a position or at the sorted place, and
// finding an item by position, take logarithmic time at any size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win::ctl {

struct ListItem {
  std::string text;
  uintptr_t data = 0;
  bool selected = false;
  int height = 0;  // for variable-height owner-drawn lists
};

class ItemList {
 public:
  size_t size() const { return root_ ? nodes_[root_].size : 0; }
  ListItem& at(size_t index);
  const ListItem& at(size_t index) const;
  void insert(size_t index, ListItem item);
  void erase(size_t index);
  void clear();
  void reserve(size_t n) { nodes_.reserve(n + 1); }
  // The position after every item that does not come after `item` by
  // `less` (a < b), found with O(log n) comparisons.
  size_t upper_bound(const std::function<bool(const ListItem& a, const ListItem& b)>& less,
                     const ListItem& item) const;
  // Calls f(index, item) for the items from `first` on, in order, until it
  // returns false.
  void each_from(size_t first, const std::function<bool(size_t, ListItem&)>& f);

 private:
  struct Node {
    ListItem item;
    uint32_t left = 0, right = 0, size = 1, prio = 0;
  };
  uint32_t fresh(ListItem item);
  void update(uint32_t n) { nodes_[n].size = 1 + sz(nodes_[n].left) + sz(nodes_[n].right); }
  uint32_t sz(uint32_t n) const { return n ? nodes_[n].size : 0; }
  // Splits the tree into the first k items and the rest.
  void split(uint32_t t, size_t k, uint32_t* a, uint32_t* b);
  uint32_t merge(uint32_t a, uint32_t b);
  uint32_t find(size_t index) const;

  std::vector<Node> nodes_{Node{}};  // node 0 is the empty tree
  std::vector<uint32_t> free_;
  uint32_t root_ = 0;
  uint32_t seed_ = 0x9E3779B9u;
};

}  // namespace win::ctl
