// The list box's item tree: insertion, removal and lookup by position.
#include "controls/item_list.h"

#include <utility>

namespace win::ctl {

uint32_t ItemList::fresh(ListItem item) {
  // xorshift: priorities only need to be spread, not unpredictable.
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  uint32_t n;
  if (!free_.empty()) {
    n = free_.back();
    free_.pop_back();
    nodes_[n] = Node{};
  } else {
    n = static_cast<uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  nodes_[n].item = std::move(item);
  nodes_[n].prio = seed_;
  return n;
}

void ItemList::split(uint32_t t, size_t k, uint32_t* a, uint32_t* b) {
  // Iterative, so that deep trees cannot exhaust the stack.
  uint32_t* left_hook = a;
  uint32_t* right_hook = b;
  while (t) {
    if (sz(nodes_[t].left) < k) {
      k -= sz(nodes_[t].left) + 1;
      *left_hook = t;
      left_hook = &nodes_[t].right;
      t = nodes_[t].right;
    } else {
      *right_hook = t;
      right_hook = &nodes_[t].left;
      t = nodes_[t].left;
    }
  }
  *left_hook = 0;
  *right_hook = 0;
  // Sizes along both spines, bottom up.
  std::vector<uint32_t> path;
  for (uint32_t n = *a; n; n = nodes_[n].right) path.push_back(n);
  for (auto it = path.rbegin(); it != path.rend(); ++it) update(*it);
  path.clear();
  for (uint32_t n = *b; n; n = nodes_[n].left) path.push_back(n);
  for (auto it = path.rbegin(); it != path.rend(); ++it) update(*it);
}

uint32_t ItemList::merge(uint32_t a, uint32_t b) {
  if (!a) return b;
  if (!b) return a;
  if (nodes_[a].prio > nodes_[b].prio) {
    nodes_[a].right = merge(nodes_[a].right, b);
    update(a);
    return a;
  }
  nodes_[b].left = merge(a, nodes_[b].left);
  update(b);
  return b;
}

uint32_t ItemList::find(size_t index) const {
  uint32_t t = root_;
  while (t) {
    size_t l = sz(nodes_[t].left);
    if (index < l) {
      t = nodes_[t].left;
    } else if (index == l) {
      return t;
    } else {
      index -= l + 1;
      t = nodes_[t].right;
    }
  }
  return 0;
}

ListItem& ItemList::at(size_t index) {
  return nodes_[find(index)].item;
}

const ListItem& ItemList::at(size_t index) const {
  return nodes_[find(index)].item;
}

void ItemList::insert(size_t index, ListItem item) {
  uint32_t n = fresh(std::move(item));
  uint32_t a = 0, b = 0;
  split(root_, index, &a, &b);
  root_ = merge(merge(a, n), b);
}

void ItemList::erase(size_t index) {
  if (index >= size()) return;
  uint32_t a = 0, b = 0, mid = 0, rest = 0;
  split(root_, index, &a, &b);
  split(b, 1, &mid, &rest);
  if (mid) {
    nodes_[mid].item = ListItem{};
    free_.push_back(mid);
  }
  root_ = merge(a, rest);
}

void ItemList::clear() {
  nodes_.assign(1, Node{});
  free_.clear();
  root_ = 0;
}

size_t ItemList::upper_bound(const std::function<bool(const ListItem&, const ListItem&)>& less,
                             const ListItem& item) const {
  size_t pos = 0;
  uint32_t t = root_;
  while (t) {
    if (less(item, nodes_[t].item)) {
      t = nodes_[t].left;
    } else {
      pos += sz(nodes_[t].left) + 1;
      t = nodes_[t].right;
    }
  }
  return pos;
}

void ItemList::each_from(size_t first, const std::function<bool(size_t, ListItem&)>& f) {
  // An in-order walk with an explicit stack, starting at `first`.
  std::vector<uint32_t> stack;
  uint32_t t = root_;
  size_t index = first;
  size_t k = first;
  while (t) {
    size_t l = sz(nodes_[t].left);
    if (k < l) {
      stack.push_back(t);
      t = nodes_[t].left;
    } else if (k == l) {
      stack.push_back(t);
      break;
    } else {
      k -= l + 1;
      t = nodes_[t].right;
    }
  }
  while (!stack.empty()) {
    uint32_t n = stack.back();
    stack.pop_back();
    if (!f(index++, nodes_[n].item)) return;
    for (uint32_t c = nodes_[n].right; c; c = nodes_[c].left) stack.push_back(c);
  }
}

}  // namespace win::ctl
