// The value object table and the reference table: linked slot tables in
// movable memory, reference counts, and the back-references by which lists
// refuse cycles and tell the variables that hold them of changes.
#include <cstring>
#include <new>
#include <vector>

#include "expr/list.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"

namespace {

// One movable block of fixed-size slots numbered from 1: {i32 next, i32
// previous, payload}. A slot is in use while the first 16-bit word of its
// payload is not 0; free slots form one chain.
struct SlotChainTable {
  // Owned by the table: table_grow makes or resizes it and table_free gives it back. Null means
  // that there is no table, and then table_take and table_in_use refuse every slot.
  win::HGLOBAL block;
  int32_t capacity;
  // First slot of the free chain, 0 when it is empty. The chain is linked both ways, so that
  // list_remap_add can take a given slot out of its middle.
  int32_t free_head;
  int16_t payload_size;
  // The payload size plus 8 bytes for the two links, so the payload starts at offset 8 of a slot.
  int16_t slot_size;
  // Changes whenever table_grow resizes the block. A pointer from slot_ptr must not be kept across
  // a table_take on the same table.
  uint8_t* base;  // the block stays locked while the table lives; null when there is none
};

constexpr int32_t kGrowth = 128;

// Slots count from 1, so 0 can mean "none" in every link. With 40-byte object entries slot 3
// starts at 2 * 40 = 80. There is no range check: the caller passes a slot of an existing table.
uint8_t* slot_ptr(SlotChainTable* t, int32_t slot) {
  return t->base + static_cast<size_t>(slot - 1) * t->slot_size;
}
// Fields are read and written through memcpy because many are not aligned: the serial, for one, is
// a 4-byte value at offset 10.
int32_t rd_i32(const uint8_t* p) {
  int32_t x;
  std::memcpy(&x, p, 4);
  return x;
}
void wr_i32(uint8_t* p, int32_t x) {
  std::memcpy(p, &x, 4);
}
int16_t rd_i16(const uint8_t* p) {
  int16_t x;
  std::memcpy(&x, p, 2);
  return x;
}
void wr_i16(uint8_t* p, int16_t x) {
  std::memcpy(p, &x, 2);
}

// Adds 128 slots, so capacity runs 128, 256 and so on up to 32768, where the first test refuses
// more. On failure the old slots and the capacity are unchanged. On success every pointer into the
// block is stale.
bool table_grow(SlotChainTable* t) {
  if (t->capacity > 32766) return false;
  const int32_t old = t->capacity;
  const int32_t wanted = old + kGrowth;
  const uint32_t bytes = static_cast<uint32_t>(wanted) * static_cast<uint32_t>(t->slot_size);
  if (!t->block) {
    t->block = mem_alloc(bytes, MEM_MOVABLE_ZERO);
    if (!t->block) return false;
    t->base = static_cast<uint8_t*>(mem_lock(t->block));
  } else {
    // Unlocked for the time of the resize, so that the block may move.
    mem_unlock(t->block);
    win::HGLOBAL grown = mem_realloc(t->block, bytes, MEM_MOVABLE_ZERO);
    if (grown) t->block = grown;
    // Locked again even when the resize failed: the old block is still the table, and base must be
    // valid for it.
    t->base = static_cast<uint8_t*>(mem_lock(t->block));
    if (!grown) return false;
  }
  // Zeroed payloads are what marks the new slots as free, since table_in_use looks for a tag that
  // is not 0.
  std::memset(slot_ptr(t, old + 1), 0, static_cast<size_t>(kGrowth) * t->slot_size);
  // New slots go on the free chain, lowest first.
  for (int32_t s = wanted; s > old; --s) {
    // Each slot is pushed in front of the chain from the top down. Growing from 128 to 256 leaves
    // 129, 130 ... 256, followed by whatever was free before.
    uint8_t* p = slot_ptr(t, s);
    wr_i32(p, t->free_head);
    wr_i32(p + 4, 0);
    if (t->free_head) wr_i32(slot_ptr(t, t->free_head) + 4, s);
    t->free_head = s;
  }
  t->capacity = wanted;
  return true;
}

bool table_make(SlotChainTable* t, int16_t payload) {
  *t = SlotChainTable{nullptr, 0, 0, payload, static_cast<int16_t>(payload + 8), nullptr};
  return table_grow(t);
}

void table_free(SlotChainTable* t) {
  if (t->block) {
    mem_unlock(t->block);
    mem_free(t->block);
  }
  *t = SlotChainTable{nullptr, 0, 0, t->payload_size, t->slot_size, nullptr};
}

// Takes a slot off the free chain; its payload is zeroed and the caller sets
// a non-zero tag. 0 when the table is full.
int32_t table_take(SlotChainTable* t) {
  // Without this test a table that was never made, or already freed, would be allocated here by
  // table_grow.
  if (!t->block) return 0;
  if (!t->free_head && !table_grow(t)) return 0;
  const int32_t s = t->free_head;
  uint8_t* p = slot_ptr(t, s);
  t->free_head = rd_i32(p);
  if (t->free_head) wr_i32(slot_ptr(t, t->free_head) + 4, 0);
  // Clears the free-chain links as well as the payload, so a new entry starts with no neighbours,
  // no chain and save mark 0. Until the caller writes a tag the slot is on no chain and still
  // counts as not in use.
  std::memset(p, 0, static_cast<size_t>(t->slot_size));
  return s;
}

// Puts a slot back at the head of the free chain, so it is the next one reused. Both links are
// overwritten: the caller must first have read its next link or unlinked it from the live or
// reference chain.
void table_give(SlotChainTable* t, int32_t s) {
  uint8_t* p = slot_ptr(t, s);
  std::memset(p, 0, static_cast<size_t>(t->slot_size));
  wr_i32(p, t->free_head);
  if (t->free_head) wr_i32(slot_ptr(t, t->free_head) + 4, s);
  t->free_head = s;
}

bool table_in_use(SlotChainTable* t, int32_t s) {
  return t->block && s >= 1 && s <= t->capacity && rd_i16(slot_ptr(t, s) + 8) != 0;
}

// Object entry payload: i16 tag 3, u32 serial, u32 stamp, i32 chain,
// i32 reference count, i16 save mark, 4 bytes unused, then the object's
// address. The address is the only pointer to the object, so it sits on a
// pointer boundary in every slot: a leak checker scans memory a pointer at
// a time, and an object whose address it cannot see is reported as lost
// while it is still live.
constexpr int kTag = 8, kSerial = 10, kStamp = 14, kChain = 18, kRefs = 22, kMark = 26, kAddress = 32;
constexpr int16_t kObjectPayload = 32;
static_assert(kAddress % alignof(void*) == 0 && (kObjectPayload + 8) % alignof(void*) == 0,
              "an object's address is pointer-aligned in every slot");
// Reference payload: i16 tag, i32 key, i16 icon.
constexpr int kRefKey = 10, kRefIcon = 14;
constexpr int16_t kRefPayload = 8;
constexpr int16_t kObjectTag = 3;

SlotChainTable g_objects{};
SlotChainTable g_refs{};
int32_t g_live_head = 0;
int32_t g_live_count = 0;
// Never set back when the tables are freed and made again, so a cell kept from the earlier tables
// does not match a new object in the same slot.
uint32_t g_next_serial = 1;
ListVariableNotice g_variable_notice = nullptr;

ListObjectBase* address_of(int32_t slot) {
  ListObjectBase* object;
  std::memcpy(&object, slot_ptr(&g_objects, slot) + kAddress, sizeof object);
  return object;
}

// Stricter than table_in_use: an entry whose count has dropped to 0 is no longer live, even while
// its tag is still there.
bool live(int32_t slot) {
  if (!table_in_use(&g_objects, slot)) return false;
  const uint8_t* p = slot_ptr(&g_objects, slot);
  return rd_i16(p + kTag) == kObjectTag && rd_i32(p + kRefs) > 0;
}

// The slot of a cell that refers to a live object, else 0.
int32_t live_slot(const ExprValue* cell) {
  if (!cell || !ev_is_list_kind(cell->kind)) return 0;
  const int32_t slot = ev_object_slot(cell);
  if (!live(slot)) return 0;
  const uint8_t* p = slot_ptr(&g_objects, slot);
  // Slots are reused, so the number alone proves nothing. If serial 12 in slot 5 is released and
  // serial 13 then takes slot 5, a cell still holding slot 5 and serial 12 gets 0 here.
  if (static_cast<uint32_t>(rd_i32(p + kSerial)) != ev_object_serial(cell)) return 0;
  return slot;
}

// Takes the entry out of the live chain but leaves its slot in use. It must run before table_give,
// which overwrites the links it reads.
void unlink_live(int32_t slot) {
  uint8_t* p = slot_ptr(&g_objects, slot);
  const int32_t next = rd_i32(p), prev = rd_i32(p + 4);
  if (prev) wr_i32(slot_ptr(&g_objects, prev), next);
  if (next) wr_i32(slot_ptr(&g_objects, next) + 4, prev);
  if (g_live_head == slot) g_live_head = next ? next : prev;
  --g_live_count;
}

// Returns every record of a reference chain to the table. The object entry that pointed at the
// chain is not updated, so the caller must be done with it. The guard ends the walk after 32768
// steps even if the links should form a ring.
void free_chain(int32_t first) {
  int guard = 0;
  while (first && table_in_use(&g_refs, first) && guard++ < LIST_TABLE_MAX_SLOTS) {
    const int32_t next = rd_i32(slot_ptr(&g_refs, first));
    table_give(&g_refs, first);
    first = next;
  }
}

// Climbs from a changed list to everything that holds it. If a variable holds the list in slot 1
// and that list contains slot 2, a change of slot 2 finds the record {2, 1}, climbs to slot 1 and
// there reports the variable. A holder with two records is told twice. The climb ends beyond depth
// 64.
void notify(int32_t slot, int depth) {
  if (depth > 64 || !table_in_use(&g_objects, slot)) return;
  int32_t r = rd_i32(slot_ptr(&g_objects, slot) + kChain);
  int guard = 0;
  while (r && table_in_use(&g_refs, r) && guard++ < LIST_TABLE_MAX_SLOTS) {
    const uint8_t* p = slot_ptr(&g_refs, r);
    const int16_t tag = rd_i16(p + 8);
    // All fields are copied out before the notice is called: its code may change the tables, and
    // then p may no longer point at this record.
    const int32_t key = rd_i32(p + kRefKey);
    const int16_t icon = rd_i16(p + kRefIcon);
    const int32_t next = rd_i32(p);
    if (tag == 1) {
      if (g_variable_notice) g_variable_notice(key, icon);
    } else if (tag == 2) {
      notify(key, depth + 1);
    }
    r = next;
  }
}

// Looks upwards, not into elements: true when value_slot is found among the containers of
// list_slot, or among their containers in turn. Only records with tag 2 lead to a container;
// variables are passed over.
bool contained_in(int32_t list_slot, int32_t value_slot, int depth) {
  if (depth > 64 || !table_in_use(&g_objects, list_slot)) return false;
  int32_t r = rd_i32(slot_ptr(&g_objects, list_slot) + kChain);
  int guard = 0;
  while (r && table_in_use(&g_refs, r) && guard++ < LIST_TABLE_MAX_SLOTS) {
    const uint8_t* p = slot_ptr(&g_refs, r);
    const int32_t next = rd_i32(p);
    if (rd_i16(p + 8) == 2) {
      const int32_t container = rd_i32(p + kRefKey);
      if (container == value_slot || contained_in(container, value_slot, depth + 1)) return true;
    }
    r = next;
  }
  return false;
}

// Puts a record at the head of the object's chain, so the newest comes first. Duplicates are not
// looked for: a list noted twice for the same holder has two records and needs two drops.
int add_record(int32_t slot, const ListRefRecord& record) {
  // Taken before any pointer into the reference table is formed, because this call may grow and
  // move that table.
  const int32_t r = table_take(&g_refs);
  if (!r) return EV_ERR_ARGUMENT;
  uint8_t* p = slot_ptr(&g_refs, r);
  wr_i16(p + 8, record.tag);
  wr_i32(p + kRefKey, record.key);
  wr_i16(p + kRefIcon, record.icon);
  uint8_t* o = slot_ptr(&g_objects, slot);
  const int32_t head = rd_i32(o + kChain);
  wr_i32(p, head);
  if (head) wr_i32(slot_ptr(&g_refs, head) + 4, r);
  wr_i32(o + kChain, r);
  return 0;
}

// Removes the first record that matches and leaves further equal ones. The icon is compared only
// for variables (tag 1); for a containing list the slot number in the key decides. With no match
// it returns EV_ERR_ARGUMENT.
int drop_record(int32_t slot, const ListRefRecord& record) {
  uint8_t* o = slot_ptr(&g_objects, slot);
  int32_t r = rd_i32(o + kChain);
  int guard = 0;
  while (r && table_in_use(&g_refs, r) && guard++ < LIST_TABLE_MAX_SLOTS) {
    uint8_t* p = slot_ptr(&g_refs, r);
    const int32_t next = rd_i32(p), prev = rd_i32(p + 4);
    if (rd_i16(p + 8) == record.tag && rd_i32(p + kRefKey) == record.key &&
        (record.tag != 1 || rd_i16(p + kRefIcon) == record.icon)) {
      if (prev)
        wr_i32(slot_ptr(&g_refs, prev), next);
      else
        wr_i32(slot_ptr(&g_objects, slot) + kChain, next);
      if (next) wr_i32(slot_ptr(&g_refs, next) + 4, prev);
      table_give(&g_refs, r);
      return 0;
    }
    r = next;
  }
  return EV_ERR_ARGUMENT;
}

}  // namespace

uint32_t g_list_tables_stamp = 1;

// Returns 1 on success and also when both tables already exist, in which case nothing is reset and
// the stamp stays. If the second table cannot be made the first is freed, so there are never
// objects without a reference table.
int list_tables_init() {
  if (g_objects.block && g_refs.block) return 1;
  if (!table_make(&g_objects, kObjectPayload)) return 0;
  if (!table_make(&g_refs, kRefPayload)) {
    table_free(&g_objects);
    return 0;
  }
  g_live_head = 0;
  g_live_count = 0;
  ++g_list_tables_stamp;
  return 1;
}

void list_tables_free() {
  // Objects still alive at shut-down are destroyed without their elements
  // releasing one another: every slot goes at once.
  if (g_objects.block) {
    for (int32_t s = 1; s <= g_objects.capacity; ++s) {
      if (table_in_use(&g_objects, s) && rd_i16(slot_ptr(&g_objects, s) + kTag) == kObjectTag) {
        ListObjectBase* object = address_of(s);
        // With the count at 0 the entry fails live(), so a release that reaches this slot later in
        // the loop returns -1 instead of deleting the object a second time.
        wr_i32(slot_ptr(&g_objects, s) + kRefs, 0);
        delete object;
      }
    }
  }
  table_free(&g_objects);
  table_free(&g_refs);
  g_live_head = 0;
  g_live_count = 0;
  ++g_list_tables_stamp;
}

// The caller owns the result. Rectangles and points ignore count and fill: their size is fixed at
// 4 or 2 numbers, which start at 0. For the other kinds a failed InitElements deletes the object
// and gives null.
ListObjectBase* list_create_by_kind(int kind, int count, const ExprValue* fill) {
  ListObjectBase* object = nullptr;
  switch (kind) {
    case VK_RECT:
      return new (std::nothrow) FixedList(VK_RECT, 4);
    case VK_POINT:
      return new (std::nothrow) FixedList(VK_POINT, 2);
    case VK_LIST:
      object = new (std::nothrow) LinearList();
      break;
    case VK_PROPLIST:
    case VK_OBJECT:
      object = new (std::nothrow) PropList(static_cast<uint8_t>(kind));
      break;
    default:
      return nullptr;
  }
  if (object && object->InitElements(count, fill) != 0) {
    delete object;
    return nullptr;
  }
  return object;
}

namespace {

// Enters an object in a slot just taken.
void enter_at(int32_t slot, ListObjectBase* object, int kind, ExprValue* cell) {
  const uint32_t serial = g_next_serial++;
  // Serial 0 is skipped when the counter wraps round, so no object ever carries it.
  if (g_next_serial == 0) g_next_serial = 1;
  const uint32_t stamp = intl_now_seconds();
  uint8_t* p = slot_ptr(&g_objects, slot);
  wr_i16(p + kTag, kObjectTag);
  wr_i32(p + kSerial, static_cast<int32_t>(serial));
  wr_i32(p + kStamp, static_cast<int32_t>(stamp));
  // The first reference belongs to the cell filled below.
  wr_i32(p + kRefs, 1);
  std::memcpy(p + kAddress, &object, sizeof object);
  // Linked in after the head of the live chain.
  if (g_live_head) {
    uint8_t* h = slot_ptr(&g_objects, g_live_head);
    // With the chain 1, 4 and the head at 1, entering slot 6 gives 1, 6, 4. The head itself stays
    // where it is.
    const int32_t after = rd_i32(h);
    wr_i32(p, after);
    wr_i32(p + 4, g_live_head);
    if (after) wr_i32(slot_ptr(&g_objects, after) + 4, slot);
    wr_i32(slot_ptr(&g_objects, g_live_head), slot);
  } else {
    g_live_head = slot;
  }
  ++g_live_count;
  ev_set_kind_word(kind, slot, cell);
  ev_put_i32(cell, 6, static_cast<int32_t>(serial));
  ev_put_i32(cell, 10, static_cast<int32_t>(stamp));
  // Comes last, when the entry is complete and live, so whatever SetSlot does can already find the
  // object through the table.
  object->SetSlot(slot);
}

}  // namespace

// Takes over the object whatever the outcome. On failure the cell is left as it was.
ListObjectBase* list_enter_object(ListObjectBase* object, int kind, ExprValue* cell) {
  if (!object) return nullptr;
  const int32_t slot = g_objects.block ? table_take(&g_objects) : 0;
  if (!slot) {
    delete object;
    return nullptr;
  }
  enter_at(slot, object, kind, cell);
  return object;
}

ListObjectBase* list_new_object(int kind, int count, ExprValue* cell) {
  if (!ev_is_list_kind(kind) || !g_objects.block) return nullptr;
  // A plain copy that takes over the cell's value, because entering the object overwrites the
  // cell. It is freed only on success; after a failure the cell is unchanged and still owns the
  // value.
  ExprValue fill = *cell;
  ListObjectBase* object = list_create_by_kind(kind, count, &fill);
  if (!object) return nullptr;
  object = list_enter_object(object, kind, cell);
  // The cell's value was consumed as the fill: its copies are in the list.
  if (object) ev_free_value(&fill);
  return object;
}

// Returns the new count, or -1 when the cell refers to no live object.
int list_add_ref(const ExprValue* cell) {
  const int32_t slot = live_slot(cell);
  if (!slot) return -1;
  uint8_t* p = slot_ptr(&g_objects, slot);
  const int32_t n = rd_i32(p + kRefs) + 1;
  wr_i32(p + kRefs, n);
  return n;
}

// Returns the references left, 0 when this was the last one and the object is destroyed, or -1
// when the cell refers to no live object, so a stale cell changes nothing.
int list_release(const ExprValue* cell) {
  const int32_t slot = live_slot(cell);
  if (!slot) return -1;
  uint8_t* p = slot_ptr(&g_objects, slot);
  const int32_t n = rd_i32(p + kRefs) - 1;
  wr_i32(p + kRefs, n);
  if (n > 0) return n;
  // The address and the chain are read now because table_give clears the entry that holds them.
  ListObjectBase* object = address_of(slot);
  const int32_t chain = rd_i32(p + kChain);
  unlink_live(slot);
  free_chain(chain);
  table_give(&g_objects, slot);
  // The elements release what they refer to; the slot is gone already, so
  // nothing can reach this object meanwhile.
  delete object;
  return 0;
}

ListObjectBase* list_object(const ExprValue* cell) {
  const int32_t slot = live_slot(cell);
  return slot ? address_of(slot) : nullptr;
}

ListObjectBase* list_object_at(int32_t slot) {
  return live(slot) ? address_of(slot) : nullptr;
}

int list_entry(const ExprValue* cell, ListEntry* out) {
  const int32_t slot = live_slot(cell);
  if (!slot) return 0;
  const uint8_t* p = slot_ptr(&g_objects, slot);
  if (out) {
    out->object = address_of(slot);
    out->serial = static_cast<uint32_t>(rd_i32(p + kSerial));
    out->stamp = static_cast<uint32_t>(rd_i32(p + kStamp));
    out->chain = rd_i32(p + kChain);
    out->references = rd_i32(p + kRefs);
    out->save_mark = rd_i16(p + kMark);
  }
  return 1;
}

int32_t list_live_count() {
  return g_live_count;
}

int32_t list_first_live() {
  // The head is somewhere in the chain: walk back to its first slot.
  int32_t s = g_live_head;
  int guard = 0;
  while (s && guard++ < LIST_TABLE_MAX_SLOTS) {
    const int32_t prev = rd_i32(slot_ptr(&g_objects, s) + 4);
    if (!prev) break;
    s = prev;
  }
  return s;
}

// Returns 0 for a slot that is no longer in use. A loop that may release objects must therefore
// ask for the next slot before it releases the current one.
int32_t list_next_live(int32_t slot) {
  if (!table_in_use(&g_objects, slot)) return 0;
  return rd_i32(slot_ptr(&g_objects, slot));
}

void list_set_save_mark(int32_t slot, int16_t mark) {
  if (table_in_use(&g_objects, slot)) wr_i16(slot_ptr(&g_objects, slot) + kMark, mark);
}

int list_note_container(const ListRefRecord& record, const ExprValue* cell) {
  const int32_t slot = live_slot(cell);
  if (!slot) return EV_ERR_ARGUMENT;
  return add_record(slot, record);
}

int list_drop_container(const ListRefRecord& record, const ExprValue* cell) {
  const int32_t slot = live_slot(cell);
  if (!slot) return EV_ERR_ARGUMENT;
  return drop_record(slot, record);
}

int list_note_variable(int32_t variable_key, int16_t icon, const ExprValue* cell) {
  return list_note_container(ListRefRecord{1, variable_key, icon}, cell);
}

int list_drop_variable(int32_t variable_key, int16_t icon, const ExprValue* cell) {
  return list_drop_container(ListRefRecord{1, variable_key, icon}, cell);
}

void list_notify_holders(int32_t slot) {
  // The walk only ever tells the variable notice: without one it does nothing.
  if (g_variable_notice) notify(slot, 0);
}

// Answers whether putting value_slot into list_slot would close a ring: either both are the same
// list or the value already contains the list. If slot 1 contains slot 2, list_would_cycle(2, 1)
// is true and list_would_cycle(1, 2) is false. A value_slot of 0 stands for a value that is no
// list.
bool list_would_cycle(int32_t list_slot, int32_t value_slot) {
  if (!value_slot) return false;
  if (list_slot == value_slot) return true;
  return contained_in(list_slot, value_slot, 0);
}

void list_set_variable_notice(ListVariableNotice notice) {
  g_variable_notice = notice;
}

bool list_has_variable_notice() {
  return g_variable_notice != nullptr;
}

// Copies at most max records, newest first for a chain built by add_record. The limit also bounds
// the walk, so it needs no guard of its own.
int list_ref_records(int32_t slot, ListRefRecord* out, int max) {
  if (!table_in_use(&g_objects, slot)) return 0;
  int n = 0;
  int32_t r = rd_i32(slot_ptr(&g_objects, slot) + kChain);
  while (r && table_in_use(&g_refs, r) && n < max) {
    const uint8_t* p = slot_ptr(&g_refs, r);
    out[n++] = ListRefRecord{rd_i16(p + 8), rd_i32(p + kRefKey), rd_i16(p + kRefIcon)};
    r = rd_i32(p);
  }
  return n;
}

// ---- Saving and restoring (the table's side) ----

namespace {

// The translation of old slot numbers while a state is restored: payload
// {i16 tag 4, i32 new slot} in the slot of the old number.
SlotChainTable g_remap{};
bool g_remap_active = false;
uint32_t g_remap_generation = 0;
constexpr int16_t kRemapTag = 4;
constexpr int16_t kRemapPayload = 6;

}  // namespace

int list_entry_at(int32_t slot, ListEntry* out) {
  if (!live(slot)) return 0;
  const uint8_t* p = slot_ptr(&g_objects, slot);
  if (out) {
    out->object = address_of(slot);
    out->serial = static_cast<uint32_t>(rd_i32(p + kSerial));
    out->stamp = static_cast<uint32_t>(rd_i32(p + kStamp));
    out->chain = rd_i32(p + kChain);
    out->references = rd_i32(p + kRefs);
    out->save_mark = rd_i16(p + kMark);
  }
  return 1;
}

// Fills the cell without counting a reference. If the cell is to hold the object, list_add_ref_at
// must be called as well, or a later release takes away a reference that belongs to another cell.
void list_refer_to(int32_t slot, ExprValue* cell) {
  if (!live(slot)) {
    ev_init_value(cell);
    return;
  }
  const uint8_t* p = slot_ptr(&g_objects, slot);
  // Property lists and script objects share one class, so for them the kind word comes from
  // table_kind, which keeps the kind the object was created with.
  ev_set_kind_word(address_of(slot)->kind() == VK_PROPLIST
                       ? static_cast<PropList*>(address_of(slot))->table_kind()
                       : address_of(slot)->kind(),
                   slot, cell);
  ev_put_i32(cell, 6, rd_i32(p + kSerial));
  ev_put_i32(cell, 10, rd_i32(p + kStamp));
}

int list_add_ref_at(int32_t slot) {
  if (!live(slot)) return -1;
  uint8_t* p = slot_ptr(&g_objects, slot);
  const int32_t n = rd_i32(p + kRefs) + 1;
  wr_i32(p + kRefs, n);
  return n;
}

void list_clear_marks() {
  for (int32_t s = list_first_live(); s; s = list_next_live(s)) list_set_save_mark(s, 0);
}

int list_set_mark(const ExprValue* cell, int16_t mark) {
  const int32_t slot = live_slot(cell);
  if (!slot) return 0;
  wr_i16(slot_ptr(&g_objects, slot) + kMark, mark);
  return 1;
}

int16_t list_get_mark(const ExprValue* cell) {
  const int32_t slot = live_slot(cell);
  return slot ? rd_i16(slot_ptr(&g_objects, slot) + kMark) : 0;
}

ListObjectBase* list_still_valid(const ExprValue* saved) {
  const int32_t slot = live_slot(saved);
  if (!slot) return nullptr;
  const uint8_t* p = slot_ptr(&g_objects, slot);
  // The serial counter starts at 1 in every run, so a cell saved by another run can match in both
  // slot and serial. The creation time in seconds tells such objects apart.
  if (static_cast<uint32_t>(rd_i32(p + kStamp)) != ev_object_stamp(saved)) return nullptr;
  return address_of(slot);
}

// The caller owns the block. Null with length 0 is returned for a dead slot, for an empty chain
// and when memory runs out.
win::HGLOBAL list_block_chain(int32_t slot, uint32_t* length) {
  if (length) *length = 0;
  if (!live(slot)) return nullptr;
  std::vector<uint8_t> bytes;
  int32_t r = rd_i32(slot_ptr(&g_objects, slot) + kChain);
  int guard = 0;
  while (r && table_in_use(&g_refs, r) && guard++ < LIST_TABLE_MAX_SLOTS) {
    const uint8_t* p = slot_ptr(&g_refs, r);
    bytes.insert(bytes.end(), p + 8, p + 16);  // i16 tag, i32 key, i16 icon
    r = rd_i32(p);
  }
  if (bytes.empty()) return nullptr;
  win::HGLOBAL h = mem_new_copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (h && length) *length = static_cast<uint32_t>(bytes.size());
  return h;
}

// Links each record behind the last one, so the order of the block is kept. Bytes after the last
// whole record are ignored: a length of 20 gives two records. Keys are copied as they are, so
// containing lists keep their old slot numbers until list_translate_chain runs.
int32_t list_chain_from_block(const uint8_t* records, uint32_t length) {
  int32_t first = 0, last = 0;
  for (uint32_t at = 0; at + 8 <= length; at += 8) {
    const int32_t r = table_take(&g_refs);
    if (!r) {
      free_chain(first);
      return -1;
    }
    uint8_t* p = slot_ptr(&g_refs, r);
    std::memcpy(p + 8, records + at, 8);
    // With tag 0 the slot would count as free, and every walk of the chain would end at it.
    if (rd_i16(p + 8) == 0) wr_i16(p + 8, 1);  // a record is never without its tag
    wr_i32(p + 4, last);
    if (last)
      wr_i32(slot_ptr(&g_refs, last), r);
    else
      first = r;
    last = r;
  }
  return first;
}

// Takes the result of list_chain_from_block as it comes: for 0 and -1 there is nothing to free.
void list_free_chain(int32_t first) {
  if (first > 0) free_chain(first);
}

// Unlike list_enter_object it does not delete the object on failure; the chain too stays with the
// caller, who can pass it to list_free_chain. On success the entry owns both.
ListObjectBase* list_enter_restored(ListObjectBase* object, int kind, int32_t chain, ExprValue* cell) {
  const int32_t slot = object && g_objects.block ? table_take(&g_objects) : 0;
  if (!slot) return nullptr;
  enter_at(slot, object, kind, cell);
  wr_i32(slot_ptr(&g_objects, slot) + kChain, chain);
  return object;
}

// Drops any translation still in place and starts an empty one. The generation goes up even when
// the table cannot be made; list_remap then returns each number unchanged.
int list_remap_begin() {
  if (g_remap_active) table_free(&g_remap);
  g_remap_active = false;
  ++g_remap_generation;
  if (!table_make(&g_remap, kRemapPayload)) return EV_ERR_MEMORY;
  g_remap_active = true;
  return 0;
}

uint32_t list_remap_generation() {
  return g_remap_generation;
}

bool list_remap_active() {
  return g_remap_active;
}

int32_t list_remap(int32_t old_slot) {
  if (!g_remap_active || old_slot < 1 || old_slot > g_remap.capacity) return old_slot;
  const uint8_t* p = slot_ptr(&g_remap, old_slot);
  return rd_i16(p + 8) == kRemapTag ? rd_i32(p + 10) : old_slot;
}

bool list_remap_has(int32_t old_slot) {
  return g_remap_active && old_slot >= 1 && old_slot <= g_remap.capacity &&
         rd_i16(slot_ptr(&g_remap, old_slot) + 8) == kRemapTag;
}

int list_remap_add(int32_t old_slot, int32_t new_slot) {
  if (!g_remap_active || old_slot < 1 || old_slot >= LIST_TABLE_MAX_SLOTS) return 0;
  // Here the slot number is the key, so the table must reach it: old slot 300 makes the capacity
  // go from 128 to 256 and then 384.
  while (old_slot > g_remap.capacity) {
    if (!table_grow(&g_remap)) return 0;
  }
  // The entry is the old number's own slot, taken off the free chain.
  uint8_t* p = slot_ptr(&g_remap, old_slot);
  // Only a new entry has to leave the free chain. For a number added before, the links are no
  // longer free-chain links and just the new slot is replaced.
  if (rd_i16(p + 8) != kRemapTag) {
    const int32_t next = rd_i32(p), prev = rd_i32(p + 4);
    if (prev)
      wr_i32(slot_ptr(&g_remap, prev), next);
    else if (g_remap.free_head == old_slot)
      g_remap.free_head = next;
    if (next) wr_i32(slot_ptr(&g_remap, next) + 4, prev);
    std::memset(p, 0, static_cast<size_t>(g_remap.slot_size));
    wr_i16(p + 8, kRemapTag);
  }
  wr_i32(p + 10, new_slot);
  return 1;
}

void list_remap_free() {
  table_free(&g_remap);
  g_remap_active = false;
}

// Must run once per rebuilt chain, after all surviving lists have been added to the translation. A
// second run would take the new numbers for old ones: with 3 to 5 and 5 to 9 on record, a key of 3
// would end up as 9.
void list_translate_chain(int32_t slot) {
  if (!live(slot)) return;
  int32_t r = rd_i32(slot_ptr(&g_objects, slot) + kChain);
  int guard = 0;
  while (r && table_in_use(&g_refs, r) && guard++ < LIST_TABLE_MAX_SLOTS) {
    uint8_t* p = slot_ptr(&g_refs, r);
    // Read before the record can be dropped, since table_give then reuses this link for the free
    // chain.
    const int32_t next = rd_i32(p);
    if (rd_i16(p + 8) == 2) {
      const int32_t old = rd_i32(p + kRefKey);
      // list_remap alone cannot tell, because it returns the old number both when there is no
      // entry and when a list came back in the same slot.
      if (list_remap_has(old)) {
        wr_i32(p + kRefKey, list_remap(old));
      } else {
        // The containing list did not come back: its record goes.
        drop_record(slot, ListRefRecord{2, old, rd_i16(p + kRefIcon)});
      }
    }
    r = next;
  }
}
