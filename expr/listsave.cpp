// Saving list values with the engine's state and restoring them: saved
// blocks of list objects, the save and restore passes, and the end of the
// slot translation.
#include "expr/listsave.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "frame/mem32_w.h"
#include "frame/symdict.h"

namespace {

constexpr uint32_t kHead = 13;

// Objects rebuilt in a restore pass, by their new slots; `resolved` once
// their nested lists refer to the objects now.
struct Rebuilt {
  int32_t slot;
  uint32_t pass;
  bool resolved;
};
std::vector<Rebuilt> g_rebuilt;

void put_i32(std::vector<uint8_t>* out, int32_t x) {
  uint8_t b[4];
  std::memcpy(b, &x, 4);
  out->insert(out->end(), b, b + 4);
}
int32_t get_i32(const uint8_t* p) {
  int32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

// Cells whose text or name lives outside the cell: a long text (in a block
// of its own, a record or elsewhere) or a symbol, whose number is only good
// for this run's dictionary. Saved blocks carry these texts after the
// elements; a saved string cell says so by its block form with no handle.
bool carries_text(const ExprValue* v) {
  return (v->kind == VK_STRING && ev_string_form(v) != VS_INLINE) ||
         (v->kind == VK_SYMBOL && ev_integer(v) != 0);
}

// The element arrays of an object: one for a list, names and values for a
// property list or script object, none for rectangles and points.
int arrays_of(ListObjectBase* object, LinearList* out[2]) {
  if (object->kind() == VK_LIST) {
    out[0] = static_cast<LinearList*>(object);
    return 1;
  }
  if (object->kind() == VK_PROPLIST) {
    auto* p = static_cast<PropList*>(object);
    out[0] = &p->names();
    out[1] = &p->values();
    return 2;
  }
  return 0;
}

uint8_t kind_of(ListObjectBase* object) {
  return object->kind() == VK_PROPLIST ? static_cast<PropList*>(object)->table_kind() : object->kind();
}

// Empties the list elements that were copied in from a block and do not
// hold references yet, so that destroying the object releases nothing.
void forget_raw_lists(LinearList* const* arrays, int n) {
  for (int a = 0; a < n; ++a) {
    for (int i = 1; i <= arrays[a]->Count(); ++i) {
      ExprValue* e = arrays[a]->element(i);
      if (ev_is_list_kind(e->kind)) ev_init_value(e);
    }
  }
}

Rebuilt* rebuilt_entry(int32_t slot) {
  for (Rebuilt& r : g_rebuilt) {
    if (r.slot == slot && r.pass == list_remap_generation()) return &r;
  }
  return nullptr;
}

int restore(ExprValue* cell, const ListStateStore& store, bool new_holder);

// Whether the object of a slot holds the target, itself or deeper down, by
// its elements (not by its records, which came from outside). Lists nested
// however deep are followed to the end, and each object is looked at once,
// however often it is shared.
bool reaches(int32_t from, int32_t target) {
  std::vector<int32_t> todo{from};
  std::unordered_set<int32_t> seen{from};
  while (!todo.empty()) {
    const int32_t slot = todo.back();
    todo.pop_back();
    if (slot == target) return true;
    ListObjectBase* object = list_object_at(slot);
    LinearList* arrays[2];
    const int n = object ? arrays_of(object, arrays) : 0;
    for (int a = 0; a < n; ++a) {
      for (int i = 1; i <= arrays[a]->Count(); ++i) {
        const ExprValue* e = arrays[a]->element(i);
        if (list_object(e) && seen.insert(ev_object_slot(e)).second) todo.push_back(ev_object_slot(e));
      }
    }
  }
  return false;
}

// Brings back the lists nested in a rebuilt object; each becomes one of the
// object's references.
void restore_nested(int32_t slot, const ListStateStore& store) {
  ListObjectBase* object = list_object_at(slot);
  LinearList* arrays[2];
  const int n = object ? arrays_of(object, arrays) : 0;
  for (int a = 0; a < n; ++a) {
    for (int i = 1; i <= arrays[a]->Count(); ++i) {
      ExprValue* e = arrays[a]->element(i);
      if (!ev_is_list_kind(e->kind)) continue;
      restore(e, store, true);
      // A saved state could make a list hold itself: such an element goes.
      if (list_object(e) && reaches(ev_object_slot(e), slot)) {
        list_release(e);
        ev_init_value(e);
      }
    }
  }
  if (Rebuilt* r = rebuilt_entry(slot)) r->resolved = true;
}

int restore(ExprValue* cell, const ListStateStore& store, bool new_holder) {
  if (!ev_is_list_kind(cell->kind)) return 0;
  if (!list_remap_active()) return LIST_ERR_RESTORE;
  const int32_t old = ev_object_slot(cell);
  if (list_remap_has(old)) {
    // Met before in this pass: rebuilt (mark 3) or kept.
    const int32_t now = list_remap(old);
    ListEntry entry;
    if (!list_entry_at(now, &entry)) {
      ev_init_value(cell);
      return LIST_ERR_RESTORE;
    }
    if (entry.save_mark == 3 || new_holder) list_add_ref_at(now);
    list_refer_to(now, cell);
    return 0;
  }
  if (list_still_valid(cell)) {
    list_remap_add(old, old);
    // A rebuilt list that holds it is a holder the object has not counted.
    if (new_holder) list_add_ref(cell);
    return 0;
  }
  uint32_t length = 0;
  win::HGLOBAL h = store.read ? store.read(old, &length, store.user) : nullptr;
  int r = LIST_ERR_RESTORE;
  if (h) {
    if (length > mem_get_size(h)) length = mem_get_size(h);
    r = list_restore_block(static_cast<const uint8_t*>(mem_lock(h)), length, cell);
    mem_unlock(h);
    mem_free(h);
  }
  if (r != 0) {
    ev_init_value(cell);
    return r;
  }
  const int32_t now = ev_object_slot(cell);
  list_set_mark(cell, 3);
  restore_nested(now, store);
  if (cell->kind == VK_OBJECT && store.attach_script_object) store.attach_script_object(cell, store.user);
  return 0;
}

}  // namespace

uint32_t list_copy_elements(ListObjectBase* object, uint8_t* buffer, uint32_t length, int direction) {
  LinearList* arrays[2];
  if (!object || !buffer || arrays_of(object, arrays) == 0) return 0;
  LinearList* list = arrays[0];
  const uint32_t bytes = static_cast<uint32_t>(list->Count()) * sizeof(ExprValue);
  if (bytes == 0 || length != bytes) return 0;
  for (int i = 1; i <= list->Count(); ++i) {
    uint8_t* at = buffer + static_cast<size_t>(i - 1) * sizeof(ExprValue);
    if (direction == 2)
      std::memcpy(at, list->element(i), sizeof(ExprValue));
    else
      std::memcpy(list->element(i), at, sizeof(ExprValue));
  }
  return bytes;
}

win::HGLOBAL list_save_block(const ExprValue* cell, uint32_t* length) {
  if (length) *length = 0;
  ListObjectBase* object = list_object(cell);
  if (!object) return nullptr;
  std::vector<uint8_t> chain;
  uint32_t chain_length = 0;
  if (win::HGLOBAL h = list_block_chain(ev_object_slot(cell), &chain_length)) {
    const auto* p = static_cast<const uint8_t*>(mem_lock(h));
    if (p) chain.assign(p, p + chain_length);
    mem_unlock(h);
    mem_free(h);
    if (chain.size() != chain_length) return nullptr;
  }
  std::vector<uint8_t> elements;
  std::vector<std::string> texts;
  int32_t count = 0, element_bytes = 0;
  LinearList* arrays[2];
  const int n = arrays_of(object, arrays);
  if (n == 0) {
    auto* fixed = static_cast<FixedList*>(object);
    int32_t numbers[4] = {0, 0, 0, 0};
    fixed->GetAll(numbers);
    count = fixed->Count();
    element_bytes = count * 4;
    for (int i = 0; i < count; ++i) put_i32(&elements, numbers[i]);
  } else {
    count = arrays[0]->Count();
    if (n == 2 && arrays[1]->Count() != count) return nullptr;
    element_bytes = count * static_cast<int32_t>(sizeof(ExprValue));
    for (int a = 0; a < n; ++a) {
      for (int i = 1; i <= count; ++i) {
        ExprValue e = *arrays[a]->element(i);
        if (e.kind == VK_SYMBOL && carries_text(&e)) {
          char name[256];
          symdict_name(static_cast<uint32_t>(ev_integer(&e)), name, sizeof name);
          texts.emplace_back(name);
        } else if (carries_text(&e)) {
          // The text follows the elements; where it lived means nothing
          // after a restore and is not kept.
          texts.emplace_back(ex_lock_value_text(&e));
          ex_unlock_value_text(&e);
          ev_init_value(&e);
          e.payload[0] = VS_BLOCK;
          ev_put_i32(&e, 4, static_cast<int32_t>(texts.back().size() + 1));
        }
        const auto* b = reinterpret_cast<const uint8_t*>(&e);
        elements.insert(elements.end(), b, b + sizeof e);
      }
    }
  }
  std::vector<uint8_t> block;
  block.push_back(kind_of(object));
  put_i32(&block, static_cast<int32_t>(chain.size()));
  put_i32(&block, count);
  put_i32(&block, element_bytes);
  block.insert(block.end(), chain.begin(), chain.end());
  block.insert(block.end(), elements.begin(), elements.end());
  for (const std::string& t : texts) {
    put_i32(&block, static_cast<int32_t>(t.size()));
    block.insert(block.end(), t.begin(), t.end());
  }
  win::HGLOBAL h = mem_new_copy(block.data(), static_cast<uint32_t>(block.size()));
  if (h && length) *length = static_cast<uint32_t>(block.size());
  return h;
}

int list_restore_block(const uint8_t* block, uint32_t length, ExprValue* cell) {
  if (!block || length < kHead || !cell || !ev_is_list_kind(cell->kind)) return EV_ERR_ARGUMENT;
  const int kind = block[0];
  const int32_t chain_bytes = get_i32(block + 1), count = get_i32(block + 5),
                element_bytes = get_i32(block + 9);
  if (kind != cell->kind || chain_bytes < 0 || chain_bytes % 8 != 0 || count < 0 || count > LIST_MAX_ELEMENTS)
    return EV_ERR_ARGUMENT;
  const int parts = kind >= VK_PROPLIST ? 2 : 1;
  const int32_t expected = kind == VK_RECT    ? 16
                           : kind == VK_POINT ? 8
                                              : count * static_cast<int32_t>(sizeof(ExprValue));
  const uint64_t fixed_part =
      kHead + static_cast<uint64_t>(chain_bytes) + static_cast<uint64_t>(expected) * parts;
  if (element_bytes != expected || fixed_part > length) return EV_ERR_ARGUMENT;
  if (kind <= VK_POINT && fixed_part != length) return EV_ERR_ARGUMENT;
  if (!list_remap_active()) return LIST_ERR_RESTORE;
  const int32_t old_slot = ev_object_slot(cell);
  const uint8_t* elements = block + kHead + chain_bytes;
  ListObjectBase* object = list_create_by_kind(kind, kind <= VK_POINT ? 0 : count, nullptr);
  if (!object) return LIST_ERR_RESTORE;
  LinearList* arrays[2];
  const int n = arrays_of(object, arrays);
  if (n == 0) {
    int32_t numbers[4] = {0, 0, 0, 0};
    std::memcpy(numbers, elements, static_cast<size_t>(element_bytes));
    static_cast<FixedList*>(object)->SetAll(numbers);
  } else {
    bool sound = arrays[0]->Count() == count && (n == 1 || arrays[1]->Count() == count);
    uint32_t at = static_cast<uint32_t>(fixed_part);  // the texts, in the order of their cells
    for (int a = 0; a < n && sound; ++a) {
      for (int i = 1; i <= count; ++i) {
        ExprValue e;
        std::memcpy(&e,
                    elements + static_cast<size_t>(a) * element_bytes + static_cast<size_t>(i - 1) * sizeof e,
                    sizeof e);
        if ((e.kind == VK_STRING && ev_string_form(&e) == VS_BLOCK) ||
            (e.kind == VK_SYMBOL && carries_text(&e))) {
          const int32_t size = at + 4 <= length ? get_i32(block + at) : -1;
          if (size < 0 || at + 4 + static_cast<uint64_t>(size) > length) {
            sound = false;
            ev_init_value(&e);
          } else {
            // Up to a NUL inside the bytes, as a text would be read.
            const std::string text(
                reinterpret_cast<const char*>(block + at + 4),
                strnlen(reinterpret_cast<const char*>(block + at + 4), static_cast<size_t>(size)));
            at += 4 + static_cast<uint32_t>(size);
            if (e.kind == VK_SYMBOL)
              ev_set_symbol(static_cast<int32_t>(symdict_intern(text.c_str(), 1)), &e);
            else if (!ev_set_string(&e, text.c_str()))
              sound = false;
          }
        } else if (e.kind == VK_STRING && ev_string_form(&e) == VS_INLINE) {
          // At most 7 characters, ended inside the cell whatever the bytes say.
          char text[8];
          std::memcpy(text, reinterpret_cast<const uint8_t*>(&e) + 8, 7);
          text[7] = '\0';
          ev_set_string(&e, text);
        } else if (e.kind == VK_VARREF || e.kind > VK_OBJECT || e.kind == VK_STRING) {
          // Nothing a saved list holds (texts elsewhere are carried): not
          // taken on trust.
          ev_init_value(&e);
        }
        *arrays[a]->element(i) = e;
      }
    }
    if (!sound || at != length) {
      forget_raw_lists(arrays, n);
      delete object;
      return EV_ERR_ARGUMENT;
    }
  }
  const int32_t chain = list_chain_from_block(block + kHead, static_cast<uint32_t>(chain_bytes));
  ExprValue made;
  ev_init_value(&made);
  if (chain < 0 || !list_enter_restored(object, kind, chain, &made)) {
    list_free_chain(chain);
    forget_raw_lists(arrays, n);
    delete object;
    return LIST_ERR_RESTORE;
  }
  if (!list_remap_add(old_slot, ev_object_slot(&made))) {
    forget_raw_lists(arrays, n);
    list_release(&made);
    return LIST_ERR_RESTORE;
  }
  g_rebuilt.push_back(Rebuilt{ev_object_slot(&made), list_remap_generation(), false});
  *cell = made;
  return 0;
}

int list_save_value(const ExprValue* cell, const ListStateStore& store) {
  if (!ev_is_list_kind(cell->kind)) return 0;
  ListObjectBase* object = list_object(cell);
  if (!object || list_get_mark(cell) == 4) return 0;
  LinearList* arrays[2];
  const int n = arrays_of(object, arrays);
  for (int a = 0; a < n; ++a) {
    for (int i = 1; i <= arrays[a]->Count(); ++i) {
      const ExprValue e = *arrays[a]->element(i);
      if (ev_is_list_kind(e.kind)) {
        if (int r = list_save_value(&e, store)) return r;
      }
    }
  }
  list_set_mark(cell, 4);
  uint32_t length = 0;
  win::HGLOBAL h = list_save_block(cell, &length);
  if (!h) return EV_ERR_MEMORY;
  const bool written =
      store.write &&
      store.write(ev_object_slot(cell), static_cast<const uint8_t*>(mem_lock(h)), length, store.user);
  mem_unlock(h);
  mem_free(h);
  return written ? 0 : EV_ERR_ARGUMENT;
}

int list_restore_value(ExprValue* cell, const ListStateStore& store) {
  return restore(cell, store, false);
}

void list_remap_end() {
  const uint32_t pass = list_remap_generation();
  for (const Rebuilt& r : g_rebuilt) {
    if (r.pass != pass || !list_object_at(r.slot)) continue;
    if (!r.resolved) {
      // Rebuilt without its restore pass: its list elements take the new
      // numbers and count as holders; those that did not come back (or
      // would make a list hold itself) refer to nothing.
      LinearList* arrays[2];
      const int n = arrays_of(list_object_at(r.slot), arrays);
      for (int a = 0; a < n; ++a) {
        for (int i = 1; i <= arrays[a]->Count(); ++i) {
          ExprValue* e = arrays[a]->element(i);
          if (!ev_is_list_kind(e->kind)) continue;
          const int32_t now = list_remap_has(ev_object_slot(e)) ? list_remap(ev_object_slot(e)) : 0;
          if (now && list_object_at(now) && !reaches(now, r.slot)) {
            list_refer_to(now, e);
            list_add_ref_at(now);  // the element is one more holder
          } else {
            ev_init_value(e);
          }
        }
      }
    }
    list_translate_chain(r.slot);
  }
  g_rebuilt.clear();
  list_remap_free();
}
