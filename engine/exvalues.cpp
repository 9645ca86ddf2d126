// The values of variables while a piece runs: the sorted store, references
// resolved across files, run-time variables and the per-icon values.
#include "engine/exvalues.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "engine/excontxt.h"
#include "engine/exkernel.h"
#include "engine/extrig.h"
#include "engine/pending.h"
#include "engine/pending_vars.h"
#include "engine/xv.h"
#include "expr/ev_sfunc.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/utils.h"

namespace {

// ---- The store ----

// One entry per (owner, number), kept sorted so that a read is a binary
// search. An insert before other entries, a removal, or a growth of the
// array moves cells: the stamp tells evaluators holding their addresses.
struct Entry {
  // An owner with a non-zero low half is an icon, and one with a zero low half is a whole file. So
  // a file's variable and an icon's own copy of it are two separate entries.
  uint32_t owner;
  uint16_t number;
  // When held is false the entry exists but owns nothing. drop_cell leaves it this way until keep
  // puts the next value in.
  ExRunningSlot slot;
};
std::vector<Entry> g_store;
// Raised whenever cells may have moved or gone. An address taken from ex_running_slot is good only
// while this number stays the same.
uint32_t g_stamp = 1;

bool before(const Entry& e, uint32_t owner, uint16_t number) {
  return e.owner < owner || (e.owner == owner && e.number < number);
}

// Gives the first index whose entry is not before the key, or the size when all are. With numbers
// 3, 5 and 9 under one owner, key 5 gives 1, key 6 gives 2 and key 10 gives 3. insert relies on
// this to keep the order.
size_t lower(uint32_t owner, uint16_t number) {
  size_t lo = 0, hi = g_store.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (before(g_store[mid], owner, number))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The last entry found: loops read the same few variables over and over.
size_t g_last = 0;

Entry* find(uint32_t owner, int number) {
  // Numbers are stored in 16 bits, so a larger one must be refused before the cast or it would
  // match some other variable.
  if (number < 0 || number > 0xFFFF) return nullptr;
  const auto n = static_cast<uint16_t>(number);
  // g_last may be out of date after an insert or a removal. The bounds and the full key are
  // checked here, so an old index costs a search but never gives a wrong entry.
  if (g_last < g_store.size() && g_store[g_last].owner == owner && g_store[g_last].number == n)
    return &g_store[g_last];
  const size_t at = lower(owner, n);
  if (at < g_store.size() && g_store[at].owner == owner && g_store[at].number == n) {
    g_last = at;
    return &g_store[at];
  }
  return nullptr;
}

// Inserts an entry holding the owned value; null (the value freed) when
// there is no memory.
Entry* insert(uint32_t owner, int number, const ExprValue& owned) {
  // Does not look for an existing entry: callers must have found none, or the key would be in the
  // store twice.
  const auto n = static_cast<uint16_t>(number);
  const size_t at = lower(owner, n);
  // Only an append into spare capacity leaves the other cells where they are. With 3 entries and
  // room for 4, inserting at index 3 moves nothing and the stamp stays; inserting at index 1, or
  // with room for only 3, raises it.
  const bool moves = at != g_store.size() || g_store.size() == g_store.capacity();
  try {
    g_store.insert(g_store.begin() + static_cast<std::ptrdiff_t>(at), Entry{owner, n, {owned, true}});
  } catch (const std::bad_alloc&) {
    ExprValue drop = owned;
    ev_free_value(&drop);
    return nullptr;
  }
  if (moves) ++g_stamp;
  g_last = at;
  return &g_store[at];
}

// Empties the cell without removing the entry. The cell is cleared before list_drop_variable is
// called, because that call may come back into the store; from then on only the local copy is
// used, as the reference may no longer point at this entry.
void drop_cell(Entry& e) {
  if (!e.slot.held) return;
  ExprValue old = e.slot.value;
  e.slot.held = false;
  ev_init_value(&e.slot.value);
  if (ev_is_list_kind(old.kind)) list_drop_variable(e.number, 0, &old);
  ev_free_value(&old);
}

void remove(uint32_t owner, int number) {
  Entry* e = find(owner, number);
  if (!e) return;
  drop_cell(*e);
  // The notices of a list may have changed the store: find it again.
  e = find(owner, number);
  if (!e) return;
  g_store.erase(g_store.begin() + (e - g_store.data()));
  // Erasing shifts each later entry down by one, so addresses held elsewhere are void even for
  // other variables.
  ++g_stamp;
}

uint32_t current_piece() {
  return nd_make_id(ex_running_file(), 0);
}

bool is_system(int number) {
  return number >= 8193 && number <= 12288;
}
bool is_runtime(int number) {
  return number >= EXV_FIRST_RUNTIME && number <= EXV_LAST_RUNTIME;
}
bool is_user(int number) {
  return number >= 1 && number <= 8192;
}

// The initial value of a user variable for an owner: an icon's own copy of
// the variable when it has one, else the value stored in its file.
void initial_value(uint32_t owner, int number, ExprValue* out) {
  // Only an icon can have a copy of its own, so the first lookup is skipped for a file-level
  // owner. When the file has no stored value either, the result is the integer 0.
  if ((owner & 0xFFFFu) && ut_read_value(owner, number, out)) return;
  if (!ut_read_value(owner & 0xFFFF0000u, number, out)) ev_set_integer(0, out);
}

// The entry of (owner, number), a user variable's made from its initial
// value when missing; other kinds are never made on a read.
Entry* find_or_make(uint32_t owner, int number) {
  // A null answer has two meanings: the number is not a user variable and has no entry, or there
  // was no memory for a new one. Making an entry may move cells, so pointers found earlier must
  // not be used after this call.
  if (Entry* e = find(owner, number)) return e;
  if (!is_user(number)) return nullptr;
  ExprValue v;
  initial_value(owner, number, &v);
  return insert(owner, number, v);
}

// Picks the owner in order: a given icon, the file of the context, the running piece. Context
// 0x00020015 with icon 0 gives 0x00020000. An icon that is no longer valid gives 0, which callers
// take as no owner, not as a reason to fall back.
uint32_t owner_of(uint32_t context, uint32_t icon) {
  if (icon & 0xFFFFu) return nd_is_valid_icon(icon) ? icon : 0;
  if (context) return context & 0xFFFF0000u;
  return current_piece();
}

// A stored string never assigned (length 0, not inline) reads as 0.
void read_cell(const ExprValue& cell, ExprValue* out) {
  if (cell.kind == VK_STRING && ev_string_form(&cell) != VS_INLINE && ev_string_form(&cell) != VS_BORROWED &&
      ev_get_i32(&cell, 4) == 0) {
    ev_set_integer(0, out);
    return;
  }
  ev_copy_value(out, &cell);
}

// ---- Run-time variables ----

ExvExtras g_extras;
// These names, and those of the per-icon maps further down, refer to members of g_extras.
// ex_values_replace_extras can therefore swap the contents and they stay valid.
std::map<uint16_t, ExvAdopted>& g_adopted = g_extras.adopted;
int& g_next_runtime = g_extras.next_runtime;

// Ignores case for A to Z only; other bytes must match exactly. The lengths are compared first, so
// the loop never runs past the end of b.
bool same_name(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    auto lower_of = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower_of(a[i]) != lower_of(b[i])) return false;
  }
  return true;
}

int adopted_number(const char* name) {
  for (const auto& [number, a] : g_adopted)
    if (same_name(a.name, name)) return number;
  return 0;
}

// When set, it takes the place of an icon owner as the target in resolve. It has no effect on
// file-level owners, which go to the running piece.
uint32_t g_eval_context = 0;

// The owner and number that a reference of the owner's file comes to.
void resolve(uint32_t* owner, int* number) {
  // Works by name, since the same variable can have different numbers in different files. The pair
  // is left as it is for numbers outside the user range, for owners neither in a library nor
  // within node 2 of their file, and for variables without a name.
  if (!is_user(*number) || !*owner) return;
  const int file = nd_id_file(*owner);
  if (!nd_file_is_library(file) && !nd_is_within(*owner, nd_make_id(file, 2))) return;
  char name[64] = "";
  if (!ut_variable_name(file, *number, name, sizeof name) || !*name) return;
  uint32_t target = current_piece();
  if (*owner & 0xFFFFu) target = g_eval_context ? g_eval_context : *owner;
  // The owner is its own target, so the number already fits and no lookup by name is needed.
  if (target == *owner) return;
  // The target's own variable of that name is preferred; next comes one already adopted for it;
  // only then is a new run-time number taken.
  if (const int found = ut_find_variable(target, nd_id_file(target), name)) {
    *owner = target;
    *number = found;
    return;
  }
  if (const int found = ex_find_adopted(target, name)) {
    *owner = target;
    *number = found;
    return;
  }
  const int made = ex_adopt_variable(target, name);
  // Without a run-time number the reference stays with its own file, so it still has a value to
  // read.
  if (!made) return;
  ExprValue initial;
  // The new variable starts with the value of the one it stands for, read while owner and number
  // still name the original.
  initial_value(*owner, *number, &initial);
  ex_store_value(target, made, &initial);
  ev_free_value(&initial);
  *owner = target;
  *number = made;
}

// ---- Per-icon values ----

std::map<uint16_t, std::string>& g_entry_texts = g_extras.entry_texts;
// The per-icon maps are keyed by nd_id_number alone, without the file part of the id.
std::map<uint16_t, std::string>& g_tracking_texts = g_extras.tracking_texts;
std::map<uint16_t, ExprValue>& g_event_match = g_extras.event_match;
std::map<uint16_t, ExprValue>& g_preroll = g_extras.preroll;
std::map<uint16_t, ExprValue>& g_array = g_extras.array;  // by index + 1

// Clearing the map would not release what the values own, so each is freed first.
void free_values(std::map<uint16_t, ExprValue>* values) {
  for (auto& [key, v] : *values) ev_free_value(&v);
  values->clear();
}

// Takes over the value passed in, so callers hand in a copy of their own. The old value is freed
// only after the new one is in its place.
void put_value(std::map<uint16_t, ExprValue>* values, uint16_t key, const ExprValue& owned) {
  auto it = values->find(key);
  if (it != values->end()) {
    ExprValue old = it->second;
    it->second = owned;
    ev_free_value(&old);
  } else {
    values->emplace(key, owned);
  }
}

// A missing key gives an empty value and 0; a found one gives a copy that the caller must free.
int get_value(const std::map<uint16_t, ExprValue>& values, uint16_t key, ExprValue* out) {
  const auto it = values.find(key);
  if (it == values.end()) {
    ev_init_value(out);
    return 0;
  }
  ev_copy_value(out, &it->second);
  return 1;
}

// An assignment that could not be made leaves the old value; the caller has
// the error and the learner is told (the engine tells of one problem a run).
int assign_failed(uint32_t icon, int error) {
  // Falls back to the running icon so that the report has an icon to name when the assignment was
  // not made for a particular one.
  ex_report_icon_error(icon ? icon : ex_running_icon(), error);
  return error;
}

// Puts an owned value into the entry of (owner, number); 0 or 8.
int keep(uint32_t owner, int number, const ExprValue& owned) {
  Entry* e = find_or_make(owner, number);
  if (!e && is_runtime(number)) return 0;  // not adopted by this owner: nothing to assign
  if (!e) {
    ExprValue drop = owned;
    ev_free_value(&drop);
    return EV_ERR_MEMORY;
  }
  // The old value is let go before the new one is in: the notices of a list
  // may reach code that assigns variables.
  drop_cell(*e);
  // The entry is looked up again because the notices may have moved or removed it. A user variable
  // that has gone is made again here.
  e = find_or_make(owner, number);
  if (!e) {
    ExprValue drop = owned;
    ev_free_value(&drop);
    return EV_ERR_MEMORY;
  }
  e->slot.value = owned;
  e->slot.held = true;
  // Pairs with the list_drop_variable call in drop_cell: a list is noted under its number when it
  // goes in and dropped under the same number when it leaves.
  if (ev_is_list_kind(owned.kind)) list_note_variable(number, 0, &owned);
  return 0;
}

// Assigns an owned value to a user or run-time variable.
int assign_owned(uint32_t context, int number, uint32_t icon, const ExprValue& owned) {
  uint32_t owner = owner_of(context, icon);
  // With no owner, or a number of neither kind, the assignment is dropped without an error. The
  // value still has to be freed, because it was handed over.
  if (!owner || !(is_user(number) || is_runtime(number))) {
    ExprValue drop = owned;
    ev_free_value(&drop);
    return 0;
  }
  resolve(&owner, &number);
  const int r = keep(owner, number, owned);
  if (r) return assign_failed(icon, r);
  // The number passed on is the one resolve arrived at, which may differ from the caller's.
  // Nothing is sent when the value could not be kept.
  ex_notify_trigger(1, static_cast<uint32_t>(number));
  return 0;
}

}  // namespace

// ---- Access ----

int ex_get_variable(uint32_t context, int number, uint32_t icon, ExprValue* out) {
  if (is_system(number)) {
    // System variables are read through sysvar_get and not from the store, even when the store has
    // an entry for them.
    sysvar_get(context, number, icon, out);
    return !ev_is_empty(out);
  }
  ev_init_value(out);
  uint32_t owner = owner_of(context, icon);
  if (!owner || !(is_user(number) || is_runtime(number))) return 0;
  resolve(&owner, &number);
  // Reading a user variable for the first time adds its entry, so even a read can move cells and
  // raise the stamp.
  if (const Entry* e = find_or_make(owner, number)) read_cell(e->slot.value, out);
  return !ev_is_empty(out);
}

// Spares long texts a copy: only a string held in a memory block is given as a view, and other
// values are not. A view does not own its text, so it must not outlive the variable's current
// value.
int ex_view_variable(uint32_t context, int number, uint32_t icon, ExprValue* out) {
  if (is_user(number) || is_runtime(number)) {
    uint32_t owner = owner_of(context, icon);
    if (owner) {
      resolve(&owner, &number);
      if (const Entry* e = find(owner, number)) {
        const ExprValue& v = e->slot.value;
        if (v.kind == VK_STRING && ev_string_form(&v) == VS_BLOCK) {
          // A string in block form has its length at offset 4 and its memory handle at offset 8.
          const win::HGLOBAL h(static_cast<uint32_t>(ev_get_i32(&v, 8)));
          // The block is not resized or freed while the variable keeps it.
          // The view carries the text's length, checked against the block
          // here, so that readers need not count a long text again.
          const int32_t length = ev_get_i32(&v, 4);
          const char* text = static_cast<const char*>(mem_deref(h));
          // The length counts the closing zero byte: "abc" has length 4, so the block must hold at
          // least 4 bytes and text[3] must be zero.
          if (text && length >= 1 && static_cast<uint32_t>(length) <= mem_get_size(h) &&
              text[length - 1] == '\0') {
            ev_set_string_view(out, text, length);
            return 1;
          }
        }
      }
    }
  }
  return ex_get_variable(context, number, icon, out);
}

int ex_set_variable(uint32_t context, int number, uint32_t icon, ExprValue* value) {
  ExprValue copy;
  // The value is copied first, so the caller keeps its own and a lack of memory leaves the
  // variable unchanged.
  if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return assign_failed(icon, EV_ERR_MEMORY);
  if (is_system(number)) {
    sysvar_set(context, number, icon, &copy);
    ev_free_value(&copy);
    // The assignment counts as a change whatever the setter did.
    ex_notify_trigger(1, static_cast<uint32_t>(number));
    return 0;
  }
  return assign_owned(context, number, icon, copy);
}

// Uses up the caller's value whatever the result: on return it is empty, so the caller has nothing
// left to free.
int ex_take_variable(uint32_t context, int number, uint32_t icon, ExprValue* value) {
  // System variables act on a copy; a borrowed text is copied so the
  // variable owns it.
  if (is_system(number) || (value->kind == VK_STRING && ev_string_form(value) == VS_BORROWED)) {
    const int r = ex_set_variable(context, number, icon, value);
    ev_free_value(value);
    ev_init_value(value);
    return r;
  }
  const ExprValue owned = *value;
  // Emptied before the assignment, so that two cells never own the same memory while notices run.
  ev_init_value(value);
  return assign_owned(context, number, icon, owned);
}

int ex_set_variable_string(uint32_t context, int number, uint32_t icon, const char* text) {
  ExprValue v;
  if (!ev_set_string(&v, text ? text : "")) {
    ev_free_value(&v);
    return assign_failed(icon, EV_ERR_MEMORY);
  }
  return ex_take_variable(context, number, icon, &v);
}

int ex_set_variable_integer(uint32_t context, int number, uint32_t icon, int32_t value) {
  ExprValue v;
  ev_set_integer(value, &v);
  return ex_take_variable(context, number, icon, &v);
}

int ex_reset_variable(uint32_t context, int number, uint32_t icon) {
  uint32_t owner = owner_of(context, icon);
  ExprValue v;
  if (owner) {
    // The value comes from the owner's own file under the number as given. It then goes through
    // the usual assignment, so references are resolved and triggers are told.
    ut_variable_value(owner, nd_id_file(owner), number, &v);
  } else {
    // For user and run-time numbers assign_owned then finds no owner and drops this 0. Only a
    // system variable receives it.
    ev_set_integer(0, &v);
  }
  return ex_take_variable(context, number, icon, &v);
}

// Gives the address of the cell itself, for repeated access without a search. The holder must
// compare ex_running_stamp before each use and ask again when it has changed. Null means there is
// no cell that can be held this way.
ExRunningSlot* ex_running_slot(uint32_t context, int number) {
  if (!is_user(number)) return nullptr;
  const uint32_t owner = owner_of(context, 0);
  if (!owner) return nullptr;
  // A reference that resolves by name may land elsewhere each time.
  const int file = nd_id_file(owner);
  if (nd_file_is_library(file)) return nullptr;
  // The owner here is the file, so the test for node 2 has to be made on the icon in the context.
  // These are the places where resolve may send a reference to another owner.
  if (context & 0xFFFFu) {
    if (nd_is_within(context, nd_make_id(file, 2))) return nullptr;
  }
  Entry* e = find_or_make(owner, number);
  return e ? &e->slot : nullptr;
}

uint32_t ex_running_stamp() {
  return g_stamp;
}

void ex_forget_running_values() {
  // System variables keep their stored values; the rest go.
  std::vector<Entry> kept;
  for (Entry& e : g_store) {
    if (is_system(e.number)) {
      // A plain copy carries the value over, and the old array goes without freeing it. Entries
      // are visited in order, so the kept ones stay sorted.
      kept.push_back(e);
      continue;
    }
    if (!e.slot.held) continue;
    if (ev_is_list_kind(e.slot.value.kind)) list_drop_variable(e.number, 0, &e.slot.value);
    ev_free_value(&e.slot.value);
  }
  g_store.swap(kept);
  g_adopted.clear();
  // Numbering can start again because the adopted names and the entries under run-time numbers
  // have all gone with it.
  g_next_runtime = EXV_FIRST_RUNTIME;
  g_last = 0;
  ++g_stamp;
}

int ex_vars_for_each(ExVariableVisit visit, void* data) {
  list_clear_marks();
  // The visitor may not change the store; it is walked by index all the
  // same, so that a change cannot leave a dangling cell.
  for (size_t i = 0; i < g_store.size(); ++i) {
    // The visitor gets the address of this local copy, so writing to the cell does not change the
    // store. A zero answer ends the walk, and the function then returns 0.
    const Entry e = g_store[i];
    if (e.slot.held && !visit(e.owner, e.number, &e.slot.value, data)) return 0;
  }
  return 1;
}

// Takes over the value as it is: references are not resolved, no trigger is told and
// list_note_variable is not called, unlike an assignment through keep.
void ex_put_restored_value(uint32_t owner, int number, const ExprValue* value, ExprValue* displaced) {
  if (displaced) ev_init_value(displaced);
  if (number < 0 || number > 0xFFFF) return;
  Entry* e = find(owner, number);
  if (!e) {
    insert(owner, number, *value);
    return;
  }
  if (e->slot.held) {
    // Twice in one saved state: the first value goes.
    if (ev_is_list_kind(e->slot.value.kind)) list_drop_variable(number, 0, &e->slot.value);
    // A caller that passes displaced becomes the owner of the first value and must free it.
    if (displaced)
      *displaced = e->slot.value;
    else
      ev_free_value(&e->slot.value);
  }
  e->slot.value = *value;
  e->slot.held = true;
}

uint32_t ex_store_count() {
  return static_cast<uint32_t>(g_store.size());
}

// ---- Stored values ----

int ex_read_stored_variable(uint32_t owner, int number, ExprValue* out) {
  if (!owner) owner = current_piece();
  // The number is used as given, without resolving by name. A system or run-time variable with no
  // entry gives 0 and an empty value.
  const Entry* e = find_or_make(owner, number);
  if (!e || !e->slot.held) {
    ev_init_value(out);
    return 0;
  }
  read_cell(e->slot.value, out);
  return 1;
}

// Stores without resolving and without telling triggers, which lets resolve call it while a
// reference is being worked out. Returns 1 on success and 0 otherwise, the reverse of the
// assignment functions.
int ex_store_value(uint32_t owner, int number, const ExprValue* value) {
  if (!owner) owner = current_piece();
  if (!is_user(number) && !is_system(number) && !is_runtime(number)) return 0;
  ExprValue copy;
  if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return 0;
  Entry* e = find_or_make(owner, number);
  if (!e && is_system(number)) {
    ExprValue empty;
    ev_init_value(&empty);
    // find_or_make never makes system entries, so an empty one is put in for keep to fill.
    e = insert(owner, number, empty);
  }
  // Either there was no memory, or the number is a run-time one that this owner has not adopted.
  if (!e) {
    ev_free_value(&copy);
    return 0;
  }
  return keep(owner, number, copy) == 0 ? 1 : 0;
}

void ex_drop_stored_variable(uint32_t owner, int number) {
  remove(owner ? owner : current_piece(), number);
}

// The reverse of ex_forget_running_values: entries of system variables go and the others are
// carried over.
void ex_forget_stored_variables() {
  std::vector<Entry> kept;
  for (Entry& e : g_store) {
    if (!is_system(e.number)) {
      kept.push_back(e);
      continue;
    }
    if (e.slot.held) ev_free_value(&e.slot.value);
  }
  g_store.swap(kept);
  g_last = 0;
  ++g_stamp;
}

// ---- References across files ----

void ex_set_eval_context(uint32_t icon) {
  g_eval_context = icon;
}
uint32_t ex_eval_context() {
  return g_eval_context;
}

int ex_resolve_reference(uint32_t owner, int number) {
  resolve(&owner, &number);
  return number;
}

int ex_map_variable(int file, int number, int other_file) {
  // Only user variables are numbered by file, so other numbers are the same everywhere.
  if (!is_user(number) || file == other_file) return number;
  char name[64] = "";
  if (!ut_variable_name(file, number, name, sizeof name) || !*name) return 0;
  return ut_find_variable_in(nd_make_id(other_file, 0), other_file, name);
}

// One name has one run-time number, shared by its owners, each with an entry of its own. If two
// owners adopt "score", both get the same number, users becomes 2 and their values stay separate.
int ex_adopt_variable(uint32_t owner, const char* name) {
  if (!owner || !name || !*name) return 0;
  int number = adopted_number(name);
  if (number && find(owner, number)) return number;  // this owner uses it already
  if (number) {
    ++g_adopted[static_cast<uint16_t>(number)].users;
  } else {
    if (g_next_runtime > EXV_LAST_RUNTIME) return 0;
    // Only counts up: a released number is not given out again until the numbering is reset or the
    // extras are replaced.
    number = g_next_runtime++;
    g_adopted[static_cast<uint16_t>(number)] =
        ExvAdopted{1, std::string(name).substr(0, EXV_RUNTIME_NAME_MAX)};
  }
  // The empty entry is what marks this owner as a user of the name; ex_find_adopted and the check
  // above look for it.
  ExprValue empty;
  ev_init_value(&empty);
  if (!insert(owner, number, empty)) {
    // Takes back the count added above, and the name too when this was its first user.
    ex_release_adopted(owner, number);
    return 0;
  }
  return number;
}

int ex_find_adopted(uint32_t owner, const char* name) {
  if (!name) return 0;
  const int number = adopted_number(name);
  return number && find(owner, number) ? number : 0;
}

void ex_release_adopted(uint32_t owner, int number) {
  auto it = g_adopted.find(static_cast<uint16_t>(number));
  // The name lasts as long as some owner uses it. Each release must match one adoption, or other
  // owners would lose the name.
  if (it != g_adopted.end() && --it->second.users <= 0) g_adopted.erase(it);
  remove(owner, number);
}

// Moves the value of an adopted variable to the running piece's own variable of the same name,
// then gives up the adoption. Does nothing for other files or when no such adoption exists.
void ex_settle_adopted(uint32_t file_context, int number) {
  const uint32_t piece = current_piece();
  if ((file_context & 0xFFFF0000u) != piece || !is_user(number)) return;
  char name[64] = "";
  if (!ut_variable_name(nd_id_file(piece), number, name, sizeof name) || !*name) return;
  const int runtime = ex_find_adopted(piece, name);
  if (!runtime) return;
  if (const Entry* e = find(piece, runtime)) {
    // Copied out before the assignment, which may add an entry and so move the one e points at.
    ExprValue v;
    read_cell(e->slot.value, &v);
    ex_take_variable(piece, number, 0, &v);
  }
  ex_release_adopted(piece, runtime);
}

std::string ex_adopted_name(int number) {
  const auto it = g_adopted.find(static_cast<uint16_t>(number));
  return it == g_adopted.end() ? std::string() : it->second.name;
}

int ex_adopted_users(int number) {
  const auto it = g_adopted.find(static_cast<uint16_t>(number));
  return it == g_adopted.end() ? 0 : it->second.users;
}

// ---- Per-icon values ----

void ex_set_entry_text(uint32_t icon, const char* text) {
  // A null text is stored as an empty one, so ex_get_entry_text then succeeds with an empty text.
  // An icon never given a text makes it fail.
  g_entry_texts[nd_id_number(icon)] = text ? text : "";
  ex_notify_trigger(13, icon);
}

bool ex_get_entry_text(uint32_t icon, std::string* out) {
  const auto it = g_entry_texts.find(nd_id_number(icon));
  if (it == g_entry_texts.end()) return false;
  *out = it->second;
  return true;
}

void ex_add_tracking_response(uint32_t interaction, uint32_t response) {
  const int type = nd_get_attr(interaction, nd_attr_key(2, 9, 4, 0xF0));
  std::string addition;
  // Types 0 and 2 record the response's place among its siblings, type 1 records the interaction's
  // entry text, and others record nothing. For type 0, responses 2 and then 5 give "2,5".
  if (type == 0 || type == 2) {
    if (nd_parent(response) != interaction) return;
    addition = std::to_string(nd_sibling_index(response));
  } else if (type == 1) {
    if (!ex_get_entry_text(interaction, &addition)) return;
  } else {
    return;
  }
  std::string& text = g_tracking_texts[nd_id_number(interaction)];
  if (!text.empty()) text += ",";
  text += addition;
}

void ex_clear_tracking_text(uint32_t interaction) {
  // Leaves an empty text, making one if needed, so ex_get_tracking_text still succeeds after a
  // clear.
  g_tracking_texts[nd_id_number(interaction)].clear();
}

bool ex_get_tracking_text(uint32_t icon, std::string* out) {
  const auto it = g_tracking_texts.find(nd_id_number(icon));
  if (it == g_tracking_texts.end()) return false;
  *out = it->second;
  return true;
}

void ex_set_icon_event_match(uint32_t icon, const ExprValue* value) {
  ExprValue copy;
  // Copied before the map is touched, so a lack of memory leaves the old value in place.
  if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return;
  put_value(&g_event_match, nd_id_number(icon), copy);
}
int ex_get_icon_event_match(uint32_t icon, ExprValue* out) {
  return get_value(g_event_match, nd_id_number(icon), out);
}
void ex_set_icon_preroll(uint32_t icon, const ExprValue* value) {
  ExprValue copy;
  if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return;
  put_value(&g_preroll, nd_id_number(icon), copy);
}
int ex_get_icon_preroll(uint32_t icon, ExprValue* out) {
  return get_value(g_preroll, nd_id_number(icon), out);
}

// ---- The built-in array ----

int ex_array_get(uint32_t index, ExprValue* out) {
  if (index > static_cast<uint32_t>(EXV_ARRAY_LAST)) {
    ev_init_value(out);
    return 0;
  }
  // Keys are one above the index, so index 0 is under key 1. An index never assigned gives an
  // empty value.
  get_value(g_array, static_cast<uint16_t>(index + 1), out);
  return 0;
}

int ex_array_set(uint32_t index, const ExprValue* value, ExprValue* out) {
  ev_init_value(out);
  // An index past the end is ignored: the result is empty and no error is returned.
  if (index > static_cast<uint32_t>(EXV_ARRAY_LAST)) return 0;
  ExprValue copy;
  if (ev_copy_value(&copy, value) == EV_ERR_MEMORY) return EXPR_OUT_OF_MEMORY;
  put_value(&g_array, static_cast<uint16_t>(index + 1), copy);
  // The result is a second copy, so the array and the caller each free their own.
  ev_copy_value(out, value);
  return 0;
}

// ---- Life ----

void ex_values_free() {
  for (Entry& e : g_store) {
    if (!e.slot.held) continue;
    if (ev_is_list_kind(e.slot.value.kind)) list_drop_variable(e.number, 0, &e.slot.value);
    ev_free_value(&e.slot.value);
  }
  g_store.clear();
  g_store.shrink_to_fit();
  g_adopted.clear();
  g_next_runtime = EXV_FIRST_RUNTIME;
  g_entry_texts.clear();
  g_tracking_texts.clear();
  free_values(&g_event_match);
  free_values(&g_preroll);
  free_values(&g_array);
  g_last = 0;
  ++g_stamp;
}

const ExvExtras& ex_values_extras() {
  return g_extras;
}

// Takes over the contents of extras. The old values are freed first, so the caller gets back three
// empty value maps along with the old names and texts. The entries in g_store are not touched.
void ex_values_replace_extras(ExvExtras* extras) {
  free_values(&g_event_match);
  free_values(&g_preroll);
  free_values(&g_array);
  g_extras.adopted.swap(extras->adopted);
  g_extras.next_runtime = extras->next_runtime;
  g_extras.entry_texts.swap(extras->entry_texts);
  g_extras.tracking_texts.swap(extras->tracking_texts);
  g_extras.event_match.swap(extras->event_match);
  g_extras.preroll.swap(extras->preroll);
  g_extras.array.swap(extras->array);
}

int ex_initialize_all() {
  // Comes first so that nothing set by the resets below is wiped again.
  ex_values_free();
  // SearchPath, after the judging counters.
  static const int kReset[] = {SV_JUDGED_INTERACTIONS, SV_JUDGED_RESPONSES, SV_TOTAL_CORRECT, SV_TOTAL_WRONG,
                               SV_FIRST_TRY_CORRECT,   SV_FIRST_TRY_WRONG,  SV_SEARCH_PATH};
  for (const int number : kReset) {
    sysvar_reset(number);
    ex_notify_trigger(1, static_cast<uint32_t>(number));
  }
  ex_set_time_out_target(0);
  // ObjectMoved, ObjectClicked, WordClicked, LineClicked, ParagraphClicked,
  // GlobalTempo, EventQueue.
  static const int kThen[] = {8327, 8350, 8344, 8345, 8434, SV_GLOBAL_TEMPO, 8396};
  for (const int number : kThen) {
    sysvar_reset(number);
    ex_notify_trigger(1, static_cast<uint32_t>(number));
  }
  return 0;
}

int ex_variable_notice(int kind, uint32_t owner, int number) {
  if (kind == 0) {
    // An existing entry keeps its value. The check is also needed because insert would add a
    // second entry under the same key.
    if (!is_user(number) || find(owner, number)) return 0;
    ExprValue v;
    initial_value(owner, number, &v);
    return insert(owner, number, v) ? 0 : EV_ERR_MEMORY;
  }
  // Kind 1 takes the entry away together with its value; kinds other than 0 and 1 are ignored.
  if (kind == 1) remove(owner, number);
  return 0;
}

// ---- ArrayGet and ArraySet ----

namespace {

ExprValue* f_arrayget(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  // A negative index becomes very large as unsigned, -1 turning into 4294967295, and so fails the
  // range check in ex_array_get.
  if (argc >= 1) ex_array_get(static_cast<uint32_t>(ev_integer(&args[0])), cell);
  return cell;
}

ExprValue* f_arrayset(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc < 2) return cell;
  // Checked before anything is stored, so a refused ArraySet leaves the array as it was and gives
  // an empty result with the error.
  if (!ev_may_assign()) {
    ev_set_error(EXPR_IMPROPER_ASSIGNMENT);
    return cell;
  }
  if (const int e = ex_array_set(static_cast<uint32_t>(ev_integer(&args[0])), &args[1], cell))
    ev_set_error(e);
  return cell;
}

}  // namespace

const SfBody kExvaluesBodies[] = {
    {31058, sf_entry(f_arrayget)},
    {31059, sf_entry(f_arrayset)},
};
const int kExvaluesBodyCount = static_cast<int>(sizeof kExvaluesBodies / sizeof kExvaluesBodies[0]);
