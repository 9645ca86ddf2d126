// Intrusive doubly linked lists: objects derive from NodeListItem and are kept
// in a NodeList that owns them. Items and lists live in zero-filled movable
// blocks used at a fixed address, allocated through node_alloc.
#pragma once

#include <cstddef>
#include <cstdint>

void* node_alloc(size_t size);  // zero-filled; null when out of memory
void node_free(void* address);
// Bytes of all blocks node_alloc has handed out and node_free not yet taken back.
uint64_t node_total_bytes();

class NodeListItem {
 public:
  NodeListItem() = default;
  virtual ~NodeListItem() = default;
  NodeListItem(const NodeListItem&) = delete;
  NodeListItem& operator=(const NodeListItem&) = delete;

  // A failed allocation makes the new-expression give null.
  static void* operator new(size_t size) noexcept { return node_alloc(size); }
  static void operator delete(void* p) noexcept { node_free(p); }

  NodeListItem* next = nullptr;
  NodeListItem* prev = nullptr;
};

class NodeList {
 public:
  NodeList() = default;
  // Unlinks and destroys every item.
  virtual ~NodeList();
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;

  // 1 + the number of items before the item.
  virtual int position(const NodeListItem* item) const;
  virtual int count() const;

  static void* operator new(size_t size) noexcept { return node_alloc(size); }
  static void operator delete(void* p) noexcept { node_free(p); }

  NodeListItem* first = nullptr;
  NodeListItem* last = nullptr;
};

// A walk in both directions at once.
struct NodeListCursor {
  NodeListItem* forward;
  NodeListItem* backward;
};

NodeListItem* mlist_first(NodeList* list);
void mlist_append(NodeList* list, NodeListItem* item);
void mlist_insert_before(NodeList* list, NodeListItem* item, NodeListItem* existing);
void mlist_replace(NodeList* list, NodeListItem* old_item, NodeListItem* new_item);
void mlist_unlink(NodeList* list, NodeListItem* item);
// n > 0: the n-th from the first; n < 0: the -n-th from the last; null for 0
// or beyond the ends.
NodeListItem* mlist_nth(NodeList* list, int n);
int mlist_position(NodeList* list, const NodeListItem* item);
int mlist_count(NodeList* list);
void mlist_cursor(NodeListCursor* cursor, NodeList* list);
NodeListItem* mlist_next(NodeListCursor* cursor);
NodeListItem* mlist_prev(NodeListCursor* cursor);
