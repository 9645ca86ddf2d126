// List values: the list object classes (linear lists, property lists, script
// objects, rectangles and points), the value object table that numbers them
// and counts their references, the back-references that keep lists free of
// cycles and tell variables of changes, and the cell operations on lists.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"
#include "frame/flexmem.h"
#include "frame/wbs.h"

constexpr int LIST_MAX_ELEMENTS = 32767;
constexpr int32_t LIST_TABLE_MAX_SLOTS = 32768;

// Texts of the brackets and separators: string-table texts 8048 + offset.
constexpr int LIST_TEXT_BASE = 8048;
enum : uint16_t {
  LIST_TEXT_OPEN = 0,       // "["
  LIST_TEXT_CLOSE = 1,      // "]"
  LIST_TEXT_SEPARATOR = 2,  // ", "
  LIST_TEXT_COLON = 3,      // ":"
  LIST_TEXT_RECT = 4,       // "rect("
  LIST_TEXT_PAREN = 5,      // ")"
  LIST_TEXT_POINT = 6,      // "point("
};

// Where the text form of a list is written.
struct ListTextSink {
  FlexBuffer buffer;
  bool put(const char* text);
};

// The arguments that every text operation passes on.
struct ListTextStyle {
  int use_defaults;
  uint32_t format_flags;
  int escape;
  char separator;  // 0: the list's own separator text
};

class ListObjectBase {
 public:
  explicit ListObjectBase(uint8_t kind);
  virtual ~ListObjectBase();

  virtual int WriteText(ListTextSink* sink, const ListTextStyle& style);
  virtual int WriteElements(ListTextSink* sink, const ListTextStyle& style);
  virtual int WriteElement(ListTextSink* sink, int index, bool not_last, const ListTextStyle& style);
  virtual int FindElement(int from, int to, const ExprValue* value) = 0;
  virtual int SetAt(int index, const ExprValue* value) = 0;
  virtual int PutAt(int index, ExprValue* value, int* replaced) = 0;
  virtual int GetAt(int index, ExprValue* out) = 0;
  virtual int Count() = 0;
  virtual int InitElements(int count, const ExprValue* fill);
  virtual int Sort(int order);
  virtual int AddSorted(const ExprValue* value);
  virtual int InsertAt(int index, const ExprValue* value);
  virtual int Append(const ExprValue* value);
  virtual int DeleteAt(int index);
  virtual int NextListElement(int* index, ExprValue* out);

  // Called with the object's own table slot once it has one.
  virtual void SetSlot(int32_t slot) { slot_ = slot; }
  int32_t slot() const { return slot_; }
  uint8_t kind() const { return kind_; }

 protected:
  uint8_t kind_;
  int32_t slot_ = 0;
  uint16_t open_text_ = LIST_TEXT_OPEN;
  uint16_t close_text_ = LIST_TEXT_CLOSE;
  uint16_t separator_text_ = LIST_TEXT_SEPARATOR;
};

class LinearList final : public ListObjectBase {
 public:
  LinearList();
  ~LinearList() override;

  int FindElement(int from, int to, const ExprValue* value) override;
  int SetAt(int index, const ExprValue* value) override;
  int PutAt(int index, ExprValue* value, int* replaced) override;
  int GetAt(int index, ExprValue* out) override {
    const ExprValue* e = cell(index);
    if (!e) return EV_ERR_ARGUMENT;
    const ExprValue copy = *e;
    return ev_copy_value(out, &copy);
  }
  int Count() override { return static_cast<int>(elements_.count); }
  int InitElements(int count, const ExprValue* fill) override;
  int Sort(int order) override;
  int AddSorted(const ExprValue* value) override;
  int InsertAt(int index, const ExprValue* value) override;
  int Append(const ExprValue* value) override;
  int DeleteAt(int index) override;
  int NextListElement(int* index, ExprValue* out) override;
  void SetSlot(int32_t slot) override;

  // FindElement(1, 0, symbol) for a symbol, the key of every property
  // look-up: one symbol number is one name, so most elements are told apart
  // without their texts.
  int FindSymbol(const ExprValue* symbol) {
    if (sort_state_) return FindElement(1, 0, symbol);
    const int n = Count();
    const int32_t number = ev_integer(symbol);
    for (int i = 1; i <= n; ++i) {
      const ExprValue* e = cell(i);
      if (e->kind == VK_SYMBOL ? ev_integer(e) == number || ev_symbol_order(e, symbol) == 0
                               : ev_compare_order(e, symbol) == 0)
        return i;
    }
    return 0;
  }
  int sort_state() const { return sort_state_; }
  void set_separator_text(uint16_t text) { separator_text_ = text; }
  // The element cell in place (valid until the next change of the count), or
  // null outside 1..count. Whoever takes a cell to write may change the
  // list: it counts as a change.
  ExprValue* element(int index) {
    ++changes_;
    return const_cast<ExprValue*>(cell(index));
  }
  // The same for reading.
  const ExprValue* cell(int index) const {
    if (index < 1 || static_cast<uint32_t>(index) > elements_.count) return nullptr;
    // The array is held locked while the list lives: a plain address.
    if (elements_.data)
      return reinterpret_cast<const ExprValue*>(static_cast<const uint8_t*>(elements_.data) +
                                                (static_cast<size_t>(index - 1) << elements_.shift));
    return const_cast<LinearList*>(this)->element_unlocked(index);
  }
  // Grows with every change of the elements or their order (and with every
  // cell taken to write), so that a position found in the list can be kept
  // while this stays the same.
  uint32_t changes() const { return changes_; }
  // Applies a permutation (perm[i] = old index of the new element i + 1).
  void Permute(const uint32_t* perm);
  // Computes the sort permutation in `order` without changing the list; the
  // array holds count entries. False when it cannot be made.
  bool SortPermutation(int order, uint32_t** perm);
  void set_sort_state(int state) {
    ++changes_;
    sort_state_ = state;
  }
  // Drops every element's containment record and frees the elements.
  void FreeElements();

 private:
  int Place(int index, const ExprValue* copy, bool insert);
  ExprValue* element_unlocked(int index);
  int32_t sort_state_ = 0;
  uint32_t changes_ = 0;
  HandleArray elements_{};
};

class PropList final : public ListObjectBase {
 public:
  explicit PropList(uint8_t table_kind = VK_PROPLIST);
  ~PropList() override;

  int WriteElements(ListTextSink* sink, const ListTextStyle& style) override;
  int WriteElement(ListTextSink* sink, int index, bool not_last, const ListTextStyle& style) override;
  int FindElement(int from, int to, const ExprValue* value) override;
  int SetAt(int index, const ExprValue* value) override;
  int PutAt(int index, ExprValue* value, int* replaced) override;
  int GetAt(int index, ExprValue* out) override;
  int Count() override;
  int InitElements(int count, const ExprValue* fill) override;
  int Sort(int order) override;
  int AddSorted(const ExprValue* value) override;
  int InsertAt(int index, const ExprValue* value) override;
  int Append(const ExprValue* value) override;
  int DeleteAt(int index) override;
  int NextListElement(int* index, ExprValue* out) override;
  void SetSlot(int32_t slot) override;

  int SetPropAt(int index, const ExprValue* name, const ExprValue* value);
  int GetPropAt(int index, ExprValue* name, ExprValue* value);
  int AddProp(const ExprValue* value, const ExprValue* name);
  int InsertPropAt(int index, const ExprValue* name, const ExprValue* value);
  int AppendProp(const ExprValue* value, const ExprValue* name);

  LinearList& names() { return names_; }
  LinearList& values() { return values_; }
  uint8_t table_kind() const { return table_kind_; }

 private:
  LinearList names_;
  LinearList values_;
  uint8_t table_kind_;  // 8 for a property list, 9 for a script object
};

// Rectangles (4 numbers) and points (2).
class FixedList : public ListObjectBase {
 public:
  FixedList(uint8_t kind, int16_t count);
  int FindElement(int from, int to, const ExprValue* value) override;
  int SetAt(int index, const ExprValue* value) override;
  int PutAt(int index, ExprValue* value, int* replaced) override;
  int GetAt(int index, ExprValue* out) override;
  int Count() override;
  void SetAll(const int32_t* numbers);  // count numbers; notifies the holders
  void GetAll(int32_t* numbers) const;

 private:
  int16_t count_;
  int32_t numbers_[4] = {0, 0, 0, 0};
};

// ---- The value object table ----
int list_tables_init();
void list_tables_free();
// Changes whenever the tables are made or freed: whoever keeps an object's
// address for a cell asks again.
extern uint32_t g_list_tables_stamp;
inline uint32_t list_tables_stamp() {
  return g_list_tables_stamp;
}
// The object for the kind (5 to 9) with count copies of the value the cell
// holds, entered in the table; the cell then refers to it. Null when the kind
// is wrong, memory runs out or the table is full.
ListObjectBase* list_new_object(int kind, int count, ExprValue* cell);
// Constructs an object of the kind's class without a table entry.
ListObjectBase* list_create_by_kind(int kind, int count, const ExprValue* fill);
// Enters an object made by list_create_by_kind; fills the cell. Null (the
// object destroyed) when the table is full.
ListObjectBase* list_enter_object(ListObjectBase* object, int kind, ExprValue* cell);
int list_add_ref(const ExprValue* cell);
int list_release(const ExprValue* cell);
ListObjectBase* list_object(const ExprValue* cell);
ListObjectBase* list_object_at(int32_t slot);  // live slot, else null

struct ListEntry {
  ListObjectBase* object;
  uint32_t serial;
  uint32_t stamp;
  int32_t chain;
  int32_t references;
  int16_t save_mark;
};
int list_entry(const ExprValue* cell, ListEntry* out);
int32_t list_live_count();  // live objects in the table (for tests and saving)
int32_t list_first_live();  // the head of the live chain, 0 when none
int32_t list_next_live(int32_t slot);
void list_set_save_mark(int32_t slot, int16_t mark);

// ---- Back-references ----
// A reference record: tag 1 {variable key, icon} or tag 2 {containing list slot}.
struct ListRefRecord {
  int16_t tag;
  int32_t key;
  int16_t icon;
};
int list_note_container(const ListRefRecord& record, const ExprValue* cell);
int list_drop_container(const ListRefRecord& record, const ExprValue* cell);
int list_note_variable(int32_t variable_key, int16_t icon, const ExprValue* cell);
int list_drop_variable(int32_t variable_key, int16_t icon, const ExprValue* cell);
void list_notify_holders(int32_t slot);
bool list_would_cycle(int32_t list_slot, int32_t value_slot);
// Whoever watches variables (the presentation engine) learns here that a
// variable holding a list changed; null to stop.
using ListVariableNotice = void (*)(int32_t variable_key, int16_t icon);
void list_set_variable_notice(ListVariableNotice notice);
// Whether such a notice is installed (changing a list may then run its code).
bool list_has_variable_notice();
// The records of a slot's chain, for tests and saving; count written.
int list_ref_records(int32_t slot, ListRefRecord* out, int max);

// ---- Saving and restoring with the engine's state (the table's side) ----
// The entry of a live slot; 0 when the slot holds no live object.
int list_entry_at(int32_t slot, ListEntry* out);
// Makes the cell refer to the live object of the slot (else the empty string).
void list_refer_to(int32_t slot, ExprValue* cell);
int list_add_ref_at(int32_t slot);
// Save marks: 0 before a save pass, 4 once saved, 3 once restored.
void list_clear_marks();
int list_set_mark(const ExprValue* cell, int16_t mark);
int16_t list_get_mark(const ExprValue* cell);
// The object when the cell's slot still holds the object it was saved with
// (serial and stamp), else null.
ListObjectBase* list_still_valid(const ExprValue* saved);
// An object's back-reference chain as 8-byte records {i16 tag, i32 key, i16
// icon} in chain order, in a new block; and a chain made from such records
// (its first slot, 0 for none, -1 when the table is full).
win::HGLOBAL list_block_chain(int32_t slot, uint32_t* length);
int32_t list_chain_from_block(const uint8_t* records, uint32_t length);
void list_free_chain(int32_t first);
// Enters a rebuilt object with the chain already made for it; null (the
// object still the caller's) when the table is full.
ListObjectBase* list_enter_restored(ListObjectBase* object, int kind, int32_t chain, ExprValue* cell);
// The translation of old slot numbers while a state is restored.
int list_remap_begin();            // 0, or 8 when the table cannot be made
uint32_t list_remap_generation();  // counts the passes begun
bool list_remap_active();
int32_t list_remap(int32_t old_slot);  // the old slot itself when there is no translation
bool list_remap_has(int32_t old_slot);
int list_remap_add(int32_t old_slot, int32_t new_slot);  // 0 when the table is missing or full
void list_remap_free();
// Translates the containing-list records of a rebuilt object's chain; those
// of lists that did not come back are dropped.
void list_translate_chain(int32_t slot);

// ---- Cell operations ----
int list_count(const ExprValue* cell);
int list_append(const ExprValue* list, const ExprValue* value);
int list_insert(const ExprValue* list, int index, const ExprValue* value);
int list_prop_insert(const ExprValue* list, int index, const ExprValue* name, const ExprValue* value);
int list_delete(const ExprValue* list, int index);
int list_find(const ExprValue* list, const ExprValue* value, int in_values);
int list_get(const ExprValue* list, int index, ExprValue* out);
int list_set(const ExprValue* list, int index, const ExprValue* value);
int list_prop_append(const ExprValue* list, const ExprValue* name, const ExprValue* value);
int list_prop_get(const ExprValue* list, const ExprValue* name, ExprValue* out);
int list_prop_set(const ExprValue* list, const ExprValue* name, const ExprValue* value);
int list_prop_set_at(const ExprValue* list, int index, const ExprValue* name, const ExprValue* value);
int list_prop_name_at(const ExprValue* list, int index, ExprValue* out);
win::HGLOBAL list_to_text(const ExprValue* cell, int use_defaults, uint32_t format_flags, int escape,
                          char separator);
