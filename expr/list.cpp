// The list object classes: linear lists of value cells, property lists and
// script objects (a names list paired with a values list), and the fixed
// lists of rectangles and points.
#include "expr/list.h"

#include <cstdlib>
#include <new>

#include "frame/sort.h"

namespace {

// The block of cells is created with this as its compare function, so any ordering the block does
// itself agrees with the order Sort and AddSorted use.
int element_compare(const void* a, const void* b, HandleArrayKey) {
  return ev_compare_order(static_cast<const ExprValue*>(a), static_cast<const ExprValue*>(b));
}

// The element array being sorted and the direction, for the index sort's
// compare function (the shared sort is not re-entrant, so neither is this).
LinearList* g_sorting = nullptr;
int g_sort_sign = 1;

// Sorts positions rather than cells: each item is a 1-based element number, and the cells it names
// are compared through g_sorting. A sign of -1 turns the same comparison into descending order.
int index_compare(const void* a, const void* b) {
  uint32_t ia, ib;
  std::memcpy(&ia, a, 4);
  std::memcpy(&ib, b, 4);
  return g_sort_sign *
         ev_compare_order(g_sorting->element(static_cast<int>(ia)), g_sorting->element(static_cast<int>(ib)));
}

// 0 stands for "not a list" as well as for a list value whose object cannot be found, so callers
// can test the result before noting or dropping a container.
int32_t slot_of_list_value(const ExprValue* v) {
  return ev_is_list_kind(v->kind) && list_object(v) ? ev_object_slot(v) : 0;
}

}  // namespace

// ---- ListObjectBase ----

ListObjectBase::ListObjectBase(uint8_t kind) : kind_(kind) {}
ListObjectBase::~ListObjectBase() = default;

// These defaults serve classes that cannot grow, shrink or be reordered. The calls that would
// change the length refuse with an argument error.
int ListObjectBase::InitElements(int, const ExprValue*) {
  return 0;
}
int ListObjectBase::Sort(int) {
  return 0;
}
// 0 is no valid position, so it tells the caller that nothing was added.
int ListObjectBase::AddSorted(const ExprValue*) {
  return 0;
}
int ListObjectBase::InsertAt(int, const ExprValue*) {
  return EV_ERR_ARGUMENT;
}
int ListObjectBase::Append(const ExprValue*) {
  return EV_ERR_ARGUMENT;
}
int ListObjectBase::DeleteAt(int) {
  return EV_ERR_ARGUMENT;
}
int ListObjectBase::NextListElement(int*, ExprValue*) {
  return 0;
}

// ---- LinearList ----

LinearList::LinearList() : ListObjectBase(VK_LIST) {}

// The order matters: elements are released while the block is still locked and readable, then the
// lock taken in InitElements is given back, and only then is the block freed.
LinearList::~LinearList() {
  FreeElements();
  if (wbs_is_valid(&elements_)) wbs_unlock(&elements_);
  wbs_free(&elements_);
}

// Releases what every cell holds, then empties the block. A list that has a slot is recorded as a
// container of the lists inside it, so that record is dropped before the value is freed. A list
// without a slot was never recorded and just frees its values.
void LinearList::FreeElements() {
  ++changes_;
  const int n = Count();
  for (int i = 1; i <= n; ++i) {
    const ExprValue* at = element(i);
    if (!at) continue;
    ExprValue e = *at;
    if (slot_ < 1) {
      ev_free_value(&e);
      continue;
    }
    if (ev_is_list_kind(e.kind)) list_drop_container(ListRefRecord{2, slot_, 0}, &e);
    ev_free_value(&e);
  }
  wbs_remove_all(&elements_);
}

// Positions run from 1; anything outside 1 to Count() gives null. The address outlives the inner
// lock because InitElements keeps its own lock, but growth may move the block, so do not hold the
// pointer across an insert or append.
ExprValue* LinearList::element_unlocked(int index) {
  if (index < 1 || index > Count()) return nullptr;
  wbs_lock(&elements_);
  auto* p = static_cast<ExprValue*>(wbs_element(&elements_, static_cast<uint32_t>(index)));
  wbs_unlock(&elements_);
  return p;
}

// Creates the block on the first call only; a later call appends to what is there. A count of 0
// still creates the block, which the other methods need. When memory runs out, the cells already
// added stay.
int LinearList::InitElements(int count, const ExprValue* fill) {
  ++changes_;
  if (!wbs_is_valid(&elements_)) {
    if (!wbs_create(&elements_, sizeof(ExprValue), element_compare)) return EV_ERR_MEMORY;
    // Held locked while the list lives: every element access is then a
    // plain address (growth may still move the block and re-reads it).
    wbs_lock(&elements_);
  }
  if (count > LIST_MAX_ELEMENTS - 1) count = LIST_MAX_ELEMENTS;
  for (int i = 0; i < count; ++i) {
    ExprValue e;
    ev_init_value(&e);
    if (fill && ev_copy_value(&e, fill) == EV_ERR_MEMORY) return EV_ERR_MEMORY;
    // The cell takes over what e holds, so e is freed only when the append fails.
    if (!wbs_append(&elements_, &e)) {
      ev_free_value(&e);
      return EV_ERR_MEMORY;
    }
  }
  return 0;
}

// Only the first change from 0 to a real slot walks the elements. While slot_ is 0 the insert
// methods skip the container record, and this makes up for it; a repeat would record the same
// containers twice.
void LinearList::SetSlot(int32_t slot) {
  const bool first = slot_ == 0;
  slot_ = slot;
  if (!first || slot == 0) return;
  // Elements stored before the list had its slot are recorded now.
  const int n = Count();
  for (int i = 1; i <= n; ++i) {
    ExprValue* e = element(i);
    if (e && slot_of_list_value(e)) list_note_container(ListRefRecord{2, slot_, 0}, e);
  }
}

namespace {
// Element order for searches; one symbol number is one name.
inline int search_order(const ExprValue* element, const ExprValue* value) {
  if (element->kind == VK_SYMBOL && value->kind == VK_SYMBOL) return ev_symbol_order(element, value);
  return ev_compare_order(element, value);
}
}  // namespace

// Returns the first matching position, or 0. An out-of-range `to` means the end of the list, while
// an out-of-range `from` finds nothing, as does an empty list. Halving is used only when the list
// is marked sorted and the search starts at 1; otherwise each cell is tried in turn.
int LinearList::FindElement(int from, int to, const ExprValue* value) {
  const int n = Count();
  if (to < 1 || to > n) to = n;
  if (from < 1 || from > n || from > to) return 0;
  if (sort_state_ && from == 1) {
    // The sign makes a descending list look ascending to the loop. In 9, 5, 3 a search for 3
    // starts at 5, the negated result is below zero, and the search moves right.
    const int sign = sort_state_ == 2 ? -1 : 1;
    int lo = 1, hi = to, found = 0;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const int c = sign * search_order(cell(mid), value);
      // Halving may land in the middle of equal elements, so the loop after it steps back to the
      // first. For 5 in 3, 5, 5, 5, 9 it hits position 3 and returns 2.
      if (c == 0) {
        found = mid;
        break;
      }
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    while (found > 1 && search_order(cell(found - 1), value) == 0) --found;
    return found;
  }
  for (int i = from; i <= to; ++i) {
    if (search_order(cell(i), value) == 0) return i;
  }
  return 0;
}

// Puts a finished cell in place without copying what it holds, so the list owns it afterwards.
// Overwriting does not free the old contents: the caller must have saved them and must release
// them on success.
int LinearList::Place(int index, const ExprValue* copy, bool insert) {
  ++changes_;
  if (!insert) {
    ExprValue* e = element(index);
    if (!e) return EV_ERR_MEMORY;
    *e = *copy;
    return 0;
  }
  const int before = Count();
  int ok = insert ? wbs_insert(&elements_, static_cast<uint32_t>(index), copy)
                  : wbs_put(&elements_, static_cast<uint32_t>(index), copy);
  if (!ok || (insert && Count() != before + 1)) return EV_ERR_MEMORY;
  return 0;
}

int LinearList::SetAt(int index, const ExprValue* value) {
  // The change counter is raised before the arguments are checked, here as in InsertAt and Append,
  // so a refused call counts as a change too.
  ++changes_;
  if (index < 1 || index > LIST_MAX_ELEMENTS) return EV_ERR_ARGUMENT;
  if (index > Count()) return InsertAt(index, value);
  ExprValue old = *element(index);
  // Storing an equal value ends here, without touching the cell or notifying the holders.
  if (ev_values_equal(&old, value)) return 0;
  const int32_t value_slot = slot_of_list_value(value);
  // A list may not come to contain itself, directly or through other lists. This is checked before
  // anything is copied, so a refusal leaves the elements as they were.
  if (value->kind >= VK_LIST && slot_ && list_would_cycle(slot_, value_slot)) return EV_ERR_ARGUMENT;
  ExprValue copy;
  if (int r = ev_copy_value(&copy, value)) {
    if (r == EV_ERR_MEMORY) return r;
  }
  if (int r = Place(index, &copy, false)) {
    ev_free_value(&copy);
    return r;
  }
  // The container record is dropped from the old value before it is freed, because the drop still
  // needs to read it. Holders are told last, when the new element is fully in place.
  if (slot_ && slot_of_list_value(&old)) list_drop_container(ListRefRecord{2, slot_, 0}, &old);
  ev_free_value(&old);
  if (slot_ && value_slot) list_note_container(ListRefRecord{2, slot_, 0}, &copy);
  if (slot_) list_notify_holders(slot_);
  return 0;
}

// Takes over the caller's value instead of copying it. After success the list owns it; after an
// error it still belongs to the caller. With 2 elements, a put at 5 fills 3 and 4 with 0, stores
// the value at 5 and leaves *replaced at 0.
int LinearList::PutAt(int index, ExprValue* value, int* replaced) {
  ++changes_;
  if (replaced) *replaced = 0;
  if (index < 1 || index > LIST_MAX_ELEMENTS) return EV_ERR_ARGUMENT;
  if (index > Count()) {
    // Padding with integer 0 up to the place, then the cell itself.
    ExprValue zero;
    ev_set_integer(0, &zero);
    while (Count() < index - 1) {
      if (!wbs_append(&elements_, &zero)) return EV_ERR_MEMORY;
    }
    return Place(index, value, true);
  }
  ExprValue old;
  // The old cell is saved first and freed only once the new one is in, so a failed placement loses
  // nothing.
  wbs_get(&elements_, static_cast<uint32_t>(index), &old);
  if (int r = Place(index, value, false)) return r;
  ev_free_value(&old);
  if (replaced) *replaced = 1;
  return 0;
}

// Inserts a copy, moving later elements up, or pads with integer 0 when the index lies beyond the
// end. With 3 elements, index 6 gives a pad of 2 and an expected count of 6; index 2 gives no pad
// and an expected count of 4.
int LinearList::InsertAt(int index, const ExprValue* value) {
  ++changes_;
  const int n = Count();
  if (index < 1 || index > LIST_MAX_ELEMENTS || n >= LIST_MAX_ELEMENTS) return EV_ERR_ARGUMENT;
  // The slot is read and the value copied before the block changes. The value may be a cell of
  // this very list, and its address could go stale once the block grows.
  const int32_t value_slot = slot_of_list_value(value);
  if (value->kind >= VK_LIST && slot_ && list_would_cycle(slot_, value_slot)) return EV_ERR_ARGUMENT;
  ExprValue copy;
  if (int r = ev_copy_value(&copy, value)) {
    if (r == EV_ERR_MEMORY) return r;
  }
  int expected = n + 1;
  if (index > n + 1) {
    ExprValue zero;
    ev_set_integer(0, &zero);
    const int pad = index - 1 - n;
    if (!wbs_append_many(&elements_, static_cast<uint32_t>(pad), &zero)) {
      ev_free_value(&copy);
      return EV_ERR_MEMORY;
    }
    expected = index;
  }
  // At the end (the common case of a list built up element by element) an
  // append, which moves nothing.
  const bool placed = index >= expected ? wbs_append(&elements_, &copy) != 0
                                        : wbs_insert(&elements_, static_cast<uint32_t>(index), &copy) != 0;
  if (!placed || Count() != expected) {
    // Drop any padding that went in, so the list is as it was.
    while (Count() > n) wbs_delete(&elements_, static_cast<uint32_t>(Count()));
    ev_free_value(&copy);
    return EV_ERR_MEMORY;
  }
  if (slot_ && value_slot) list_note_container(ListRefRecord{2, slot_, 0}, &copy);
  if (slot_) list_notify_holders(slot_);
  return 0;
}

int LinearList::Append(const ExprValue* value) {
  ++changes_;
  if (Count() >= LIST_MAX_ELEMENTS) return EV_ERR_ARGUMENT;
  const int32_t value_slot = slot_of_list_value(value);
  if (value->kind >= VK_LIST && slot_ && list_would_cycle(slot_, value_slot)) return EV_ERR_ARGUMENT;
  ExprValue copy;
  if (int r = ev_copy_value(&copy, value)) {
    if (r == EV_ERR_MEMORY) return r;
  }
  if (!wbs_append(&elements_, &copy)) {
    ev_free_value(&copy);
    return EV_ERR_MEMORY;
  }
  // A value put at the end may break the order, so the list no longer counts as sorted. AddSorted,
  // which appends only where the order allows it, puts the mark back.
  sort_state_ = 0;
  if (slot_ && value_slot) list_note_container(ListRefRecord{2, slot_, 0}, &copy);
  if (slot_) list_notify_holders(slot_);
  return 0;
}

// The cell leaves the list before the holders are notified, and its saved contents are freed last.
// The sort mark stays, since removing an element cannot disturb the order of the rest.
int LinearList::DeleteAt(int index) {
  ++changes_;
  if (index < 1 || index > Count()) return EV_ERR_ARGUMENT;
  ExprValue old;
  wbs_get(&elements_, static_cast<uint32_t>(index), &old);
  wbs_delete(&elements_, static_cast<uint32_t>(index));
  if (slot_ && slot_of_list_value(&old)) list_drop_container(ListRefRecord{2, slot_, 0}, &old);
  if (slot_) list_notify_holders(slot_);
  ev_free_value(&old);
  return 0;
}

// Works out the sorted order without moving an element, so that PropList can apply one result to
// both its lists. On success the caller must release *perm with std::free. Sorting 30, 10, 20
// upwards gives 2, 3, 1: the old positions in their new order.
bool LinearList::SortPermutation(int order, uint32_t** perm) {
  const int n = Count();
  // An empty list still asks for one entry, so a null result can only mean that memory ran out.
  auto* p = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(n ? n : 1)));
  if (!p) return false;
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint32_t>(i + 1);
  LinearList* saved = g_sorting;
  const int saved_sign = g_sort_sign;
  g_sorting = this;
  g_sort_sign = order == 2 ? -1 : 1;
  wbs_lock(&elements_);
  sort_array(p, static_cast<uint32_t>(n), 4, index_compare);
  wbs_unlock(&elements_);
  g_sorting = saved;
  g_sort_sign = saved_sign;
  *perm = p;
  return true;
}

// Moves whole cells without copying or freeing what they hold; the list keeps the same members, so
// container records stay right. With 30, 10, 20 and 2, 3, 1 it holds 30, moves 10 to place 1 and
// 20 to place 2, then puts 30 in place 3.
void LinearList::Permute(const uint32_t* perm) {
  ++changes_;
  const int n = Count();
  if (n < 2) return;
  // perm[i] names the old position of the element that belongs at i + 1:
  // follow each cycle once, moving cells along it.
  auto* done = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n), 1));
  if (!done) return;
  wbs_lock(&elements_);
  for (int start = 0; start < n; ++start) {
    if (done[start] || perm[start] == static_cast<uint32_t>(start + 1)) {
      done[start] = 1;
      continue;
    }
    ExprValue held = *element(start + 1);
    int at = start;
    while (true) {
      done[at] = 1;
      const int from = static_cast<int>(perm[at]) - 1;
      if (from == start) {
        *element(at + 1) = held;
        break;
      }
      *element(at + 1) = *element(from + 1);
      at = from;
    }
  }
  wbs_unlock(&elements_);
  std::free(done);
}

// Order 1 is ascending and 2 descending; any other leaves the list alone. The order is remembered
// so that FindElement can search by halving and AddSorted can keep it.
int LinearList::Sort(int order) {
  ++changes_;
  if (order != 1 && order != 2) return 0;
  uint32_t* perm = nullptr;
  if (!SortPermutation(order, &perm)) return 0;
  Permute(perm);
  std::free(perm);
  sort_state_ = order;
  return 0;
}

// Returns the position used, or 0 when nothing was added. A sorted list takes the value before the
// first element that is not ahead of it: 5 added to 2, 5, 9 goes to position 2, before its equal.
// An unsorted list takes it at the end.
int LinearList::AddSorted(const ExprValue* value) {
  ++changes_;
  const int n = Count();
  if (n >= LIST_MAX_ELEMENTS) return 0;
  const int state = sort_state_;
  int at = 0;
  if (state == 1 || state == 2) {
    for (int i = 1; i <= n && !at; ++i) {
      const int c = ev_compare_order(element(i), value);
      if (state == 1 ? c >= 0 : c <= 0) at = i;
    }
  }
  int result;
  if (at) {
    result = InsertAt(at, value) == 0 ? at : 0;
  } else {
    result = Append(value) == 0 ? Count() : 0;
  }
  sort_state_ = state;
  return result;
}

// *index is both the starting place and the place found, so the caller must add 1 before asking
// again or it gets the same element. The cell is handed out without a copy of its own, so it stays
// the list's and must not be freed.
int LinearList::NextListElement(int* index, ExprValue* out) {
  const int n = Count();
  for (int i = *index < 1 ? 1 : *index; i <= n; ++i) {
    ExprValue* e = element(i);
    if (e && ev_is_list_kind(e->kind)) {
      *out = *e;
      *index = i;
      return 1;
    }
  }
  return 0;
}

// ---- PropList ----

PropList::PropList(uint8_t table_kind) : ListObjectBase(VK_PROPLIST), table_kind_(table_kind) {
  names_.set_separator_text(LIST_TEXT_COLON);
}

PropList::~PropList() = default;

// Both halves carry the slot of the whole property list. A list held as a name or as a value is
// thus recorded against the same container, and a change in either half notifies the same holders.
void PropList::SetSlot(int32_t slot) {
  slot_ = slot;
  names_.SetSlot(slot);
  values_.SetSlot(slot);
}

// The fill goes to the values only; the names start as freshly initialised cells.
int PropList::InitElements(int count, const ExprValue* fill) {
  if (int r = values_.InitElements(count, fill)) return r;
  return names_.InitElements(count, nullptr);
}

// An empty property list is written as a lone colon, which tells it apart from an empty linear
// list. Names are written as if last, so that the colon follows them directly; only the values ask
// for a separator, except the final one.
int PropList::WriteElements(ListTextSink* sink, const ListTextStyle& style) {
  const int n = Count();
  if (n == 0) return sink->put(":") ? 0 : EV_ERR_MEMORY;
  for (int i = 1; i <= n; ++i) {
    if (names_.WriteElement(sink, i, false, style)) return EV_ERR_MEMORY;
    if (!sink->put(":")) return EV_ERR_MEMORY;
    if (values_.WriteElement(sink, i, i < n, style)) return EV_ERR_MEMORY;
  }
  return 0;
}

int PropList::WriteElement(ListTextSink* sink, int index, bool not_last, const ListTextStyle& style) {
  return names_.WriteElement(sink, index, not_last, style);
}

// The plain element calls from here on act on the names alone. The calls that take a name and a
// value keep the two halves in step.
int PropList::FindElement(int from, int to, const ExprValue* value) {
  return names_.FindElement(from, to, value);
}
int PropList::SetAt(int index, const ExprValue* value) {
  return names_.SetAt(index, value);
}
int PropList::PutAt(int index, ExprValue* value, int* replaced) {
  return names_.PutAt(index, value, replaced);
}
int PropList::GetAt(int index, ExprValue* out) {
  return names_.GetAt(index, out);
}
int PropList::Count() {
  return names_.Count();
}
int PropList::AddSorted(const ExprValue* value) {
  return names_.AddSorted(value);
}
int PropList::InsertAt(int index, const ExprValue* value) {
  return names_.InsertAt(index, value);
}
int PropList::Append(const ExprValue* value) {
  return names_.Append(value);
}
int PropList::NextListElement(int* index, ExprValue* out) {
  return names_.NextListElement(index, out);
}

int PropList::DeleteAt(int index) {
  if (index < 1 || index > Count()) return EV_ERR_ARGUMENT;
  names_.DeleteAt(index);
  // The names can be longer than the values, because Append and InsertAt add a name alone.
  if (index <= values_.Count()) values_.DeleteAt(index);
  return 0;
}

// Sorts by name and carries the values along with the same permutation, so each value stays beside
// its name.
int PropList::Sort(int order) {
  if (order != 1 && order != 2) return 0;
  uint32_t* perm = nullptr;
  if (!names_.SortPermutation(order, &perm)) return 0;
  names_.Permute(perm);
  if (values_.Count() == names_.Count()) values_.Permute(perm);
  std::free(perm);
  // Only the names are marked as sorted. The values now follow the order of the names, not their
  // own, so a search by halving would miss values that are there.
  names_.set_sort_state(order);
  return 0;
}

// An index past the end extends both halves: with 2 pairs, setting pair 4 makes pair 3 a name of 0
// with a value of 0.
int PropList::SetPropAt(int index, const ExprValue* name, const ExprValue* value) {
  if (int r = names_.SetAt(index, name)) return r;
  return values_.SetAt(index, value);
}

int PropList::GetPropAt(int index, ExprValue* name, ExprValue* value) {
  if (int r = names_.GetAt(index, name)) return r;
  return values_.GetAt(index, value);
}

// The names decide the position and the value follows it: with sorted names a, c and values 1, 3,
// adding b with 2 uses position 2 in both. Note that the value is the first argument here and in
// AppendProp, but not in InsertPropAt.
int PropList::AddProp(const ExprValue* value, const ExprValue* name) {
  const int at = names_.AddSorted(name);
  if (!at) return EV_ERR_ARGUMENT;
  if (values_.InsertAt(at, value) != 0) {
    names_.DeleteAt(at);
    return EV_ERR_MEMORY;
  }
  return 0;
}

int PropList::InsertPropAt(int index, const ExprValue* name, const ExprValue* value) {
  if (int r = names_.InsertAt(index, name)) return r;
  // If the value cannot be stored, the new name is taken out again, so the halves do not slip
  // against each other.
  if (int r = values_.InsertAt(index, value)) {
    names_.DeleteAt(index);
    return r;
  }
  return 0;
}

int PropList::AppendProp(const ExprValue* value, const ExprValue* name) {
  if (int r = names_.Append(name)) return r;
  if (int r = values_.Append(value)) {
    names_.DeleteAt(names_.Count());
    return r;
  }
  return 0;
}

// ---- FixedList ----

FixedList::FixedList(uint8_t kind, int16_t count) : ListObjectBase(kind), count_(count) {
  open_text_ = kind == VK_RECT ? LIST_TEXT_RECT : LIST_TEXT_POINT;
  close_text_ = LIST_TEXT_PAREN;
}

int FixedList::Count() {
  return count_;
}

int FixedList::GetAt(int index, ExprValue* out) {
  if (index < 1 || index > count_) return EV_ERR_ARGUMENT;
  ev_set_integer(numbers_[index - 1], out);
  return 0;
}

// Conversion works on a copy, so the caller's value keeps its kind. The length never changes: an
// index beyond the count is refused rather than padded as in a linear list.
int FixedList::SetAt(int index, const ExprValue* value) {
  if (index < 1 || index > count_) return EV_ERR_ARGUMENT;
  ExprValue v;
  ev_copy_value(&v, value);
  ev_convert_value(&v, VK_INTEGER);
  numbers_[index - 1] = ev_integer(&v);
  if (slot_) list_notify_holders(slot_);
  return 0;
}

// The value is used up whether or not the index was valid, so the caller must not free it after an
// error either.
int FixedList::PutAt(int index, ExprValue* value, int* replaced) {
  if (replaced) *replaced = 0;
  int r = SetAt(index, value);
  ev_free_value(value);
  return r;
}

int FixedList::FindElement(int from, int to, const ExprValue* value) {
  if (to < 1 || to > count_) to = count_;
  if (from < 1 || from > count_ || from > to) return 0;
  ExprValue v;
  ev_copy_value(&v, value);
  ev_convert_value(&v, VK_INTEGER);
  const int32_t x = ev_integer(&v);
  for (int i = from; i <= to; ++i) {
    if (numbers_[i - 1] == x) return i;
  }
  return 0;
}

// The array must hold as many numbers as the list has. Holders are notified once for the whole
// change, not once for each number.
void FixedList::SetAll(const int32_t* numbers) {
  std::memcpy(numbers_, numbers, sizeof(int32_t) * static_cast<size_t>(count_));
  if (slot_) list_notify_holders(slot_);
}

void FixedList::GetAll(int32_t* numbers) const {
  std::memcpy(numbers, numbers_, sizeof(int32_t) * static_cast<size_t>(count_));
}
