// Intrusive doubly linked lists in zero-filled movable blocks.
#include "frame/mlist.h"

#include "frame/mem32_w.h"

namespace {

// Keeps intrusive lists whose links sit in the items themselves, and gives items and list heads a
// movable block each, locked in node_alloc and released in node_free. The classes' own operator
// new and delete go through these two, so the byte total covers items and lists alike. Appending,
// inserting, replacing and unlinking only rewire pointers, keeping first and last in step with the
// end items.
uint64_t s_total_bytes = 0;

}  // namespace

void* node_alloc(size_t size) {
  if (size > 0xFFFFFFFFu) return nullptr;
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(size), MEM_MOVABLE_ZERO);
  if (!h) return nullptr;
  void* p = mem_lock(h);
  if (!p) {
    mem_free(h);
    return nullptr;
  }
  // Counts the size the block reports, not the size asked for, so that node_free subtracts the
  // same measure.
  s_total_bytes += mem_get_size(h);
  return p;
}

void node_free(void* address) {
  if (!address) return;
  win::HGLOBAL h = win::GlobalHandle(address);
  if (!h) return;
  // The size has to be read while the block still exists.
  s_total_bytes -= mem_get_size(h);
  mem_free_locked(address);
}

uint64_t node_total_bytes() {
  return s_total_bytes;
}

NodeList::~NodeList() {
  // Unlinking first moves the list's first pointer on, which ends the loop, and reads the item's
  // links before delete releases them.
  while (NodeListItem* item = first) {
    mlist_unlink(this, item);
    delete item;
  }
}

int NodeList::position(const NodeListItem* item) const {
  int n = 1;
  for (const NodeListItem* p = item ? item->prev : nullptr; p; p = p->prev) ++n;
  return n;
}

int NodeList::count() const {
  int n = 0;
  for (const NodeListItem* p = first; p; p = p->next) ++n;
  return n;
}

NodeListItem* mlist_first(NodeList* list) {
  return list->first;
}

void mlist_append(NodeList* list, NodeListItem* item) {
  item->next = nullptr;
  item->prev = list->last;
  if (list->last) {
    list->last->next = item;
  } else {
    list->first = item;
  }
  list->last = item;
}

void mlist_insert_before(NodeList* list, NodeListItem* item, NodeListItem* existing) {
  if (!existing) {
    mlist_append(list, item);
    return;
  }
  item->next = existing;
  item->prev = existing->prev;
  if (existing->prev) {
    existing->prev->next = item;
  } else {
    list->first = item;
  }
  existing->prev = item;
}

void mlist_replace(NodeList* list, NodeListItem* old_item, NodeListItem* new_item) {
  new_item->next = old_item->next;
  new_item->prev = old_item->prev;
  if (old_item->prev) {
    old_item->prev->next = new_item;
  } else {
    list->first = new_item;
  }
  if (old_item->next) {
    old_item->next->prev = new_item;
  } else {
    list->last = new_item;
  }
  old_item->next = nullptr;
  old_item->prev = nullptr;
}

void mlist_unlink(NodeList* list, NodeListItem* item) {
  if (item->prev) {
    // An item without a prev moves first only when it really is the first. Unlinking an item
    // already taken out therefore changes nothing, since its links are null.
    item->prev->next = item->next;
  } else if (list->first == item) {
    list->first = item->next;
  }
  if (item->next) {
    item->next->prev = item->prev;
  } else if (list->last == item) {
    list->last = item->prev;
  }
  item->next = nullptr;
  item->prev = nullptr;
}

NodeListItem* mlist_nth(NodeList* list, int n) {
  NodeListItem* p = nullptr;
  if (n > 0) {
    // For n = 2 the loop steps once: --n gives 1, p moves to the second item, then --n gives 0 and
    // stops.
    for (p = list->first; p && --n > 0;) p = p->next;
  } else if (n < 0) {
    for (p = list->last; p && ++n < 0;) p = p->prev;
  }
  return p;
}

int mlist_position(NodeList* list, const NodeListItem* item) {
  return list->position(item);
}

int mlist_count(NodeList* list) {
  return list->count();
}

void mlist_cursor(NodeListCursor* cursor, NodeList* list) {
  cursor->forward = list->first;
  cursor->backward = list->last;
}

NodeListItem* mlist_next(NodeListCursor* cursor) {
  NodeListItem* item = cursor->forward;
  if (!item) return nullptr;
  // Both sides are set to the returned item's neighbours, so the caller may delete that item and
  // walk on either way.
  cursor->forward = item->next;
  cursor->backward = item->prev;
  return item;
}

NodeListItem* mlist_prev(NodeListCursor* cursor) {
  NodeListItem* item = cursor->backward;
  if (!item) return nullptr;
  cursor->forward = item->next;
  cursor->backward = item->prev;
  return item;
}
