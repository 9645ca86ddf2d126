// Registration dictionaries: the key table that interns their keys, the
// sorted entry arrays with inline and block values, and the object lists
// that hold dictionaries of one level.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "host/xtoolreg.h"

namespace {

// In-memory sizes by type; the interfaces of types 1 and 2 are pointers.
constexpr int kTypeSize[13] = {-1, int(sizeof(void*)), int(sizeof(void*)), 4, 4, 8, 1, 16, 0, 0, 8, 8, 16};

}  // namespace

int reg_type_size(int type) {
  return type >= 1 && type <= 12 ? kTypeSize[type] : -1;
}

// ---- Key table ----

uint32_t regkey_hash(const char* text, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = h * 33 + static_cast<uint8_t>(text[i]);
  return h;
}

RegKeyTable* regkey_table_new() {
  auto* t = static_cast<RegKeyTable*>(std::calloc(1, sizeof(RegKeyTable)));
  if (!t) return nullptr;
  t->alloc = vok_allocator_new(4096, 256, nullptr, 0);
  if (!t->alloc) {
    std::free(t);
    return nullptr;
  }
  return t;
}

void regkey_table_free(RegKeyTable* t) {
  if (!t) return;
  // Long keys come from the system rather than the table's blocks.
  for (RegKey* head : t->buckets) {
    while (head) {
      RegKey* next = head->next;
      vok_free(t->alloc, head);
      head = next;
    }
  }
  std::free(t->by_number);
  vok_allocator_release(t->alloc);
  std::free(t);
}

void regkey_discard_numbers(RegKeyTable* t) {
  std::free(t->by_number);
  t->by_number = nullptr;
  t->number_count = 0;
}

static RegKey* lookup(RegKeyTable* t, const char* text, uint32_t length) {
  for (RegKey* k = t->buckets[regkey_hash(text, length) % REGKEY_BUCKETS]; k; k = k->next) {
    if (k->length == length && std::memcmp(k->text, text, length) == 0) return k;
  }
  return nullptr;
}

const char* regkey_intern_text(RegKeyTable* t, const char* text) {
  if (!text) return nullptr;
  if (vok_allocator_owns(t->alloc, text)) return text;
  const size_t n = strnlen(text, REGKEY_MAX_LENGTH);
  if (n >= REGKEY_MAX_LENGTH) return nullptr;
  const auto length = static_cast<uint32_t>(n + 1);
  if (RegKey* k = lookup(t, text, length)) return k->text;
  auto* k = static_cast<RegKey*>(vok_alloc(t->alloc, uint32_t(offsetof(RegKey, text) + length)));
  if (!k) return nullptr;
  k->length = static_cast<uint16_t>(length);
  std::memcpy(k->text, text, length);
  RegKey*& head = t->buckets[regkey_hash(text, length) % REGKEY_BUCKETS];
  k->next = head;
  head = k;
  regkey_discard_numbers(t);
  return k->text;
}

RegKey* regkey_entry_of(RegKeyTable* t, const char* interned) {
  if (!interned) return nullptr;
  const size_t n = strnlen(interned, REGKEY_MAX_LENGTH);
  if (n >= REGKEY_MAX_LENGTH) return nullptr;
  RegKey* k = lookup(t, interned, uint32_t(n + 1));
  return k && k->text == interned ? k : nullptr;
}

uint32_t regkey_count(const RegKeyTable* t) {
  uint32_t n = 0;
  for (RegKey* head : t->buckets)
    for (RegKey* k = head; k; k = k->next) ++n;
  return n;
}

RegKey* regkey_find_number(RegKeyTable* t, uint32_t number) {
  if (!t->by_number) {
    uint32_t top = 0;
    for (RegKey* head : t->buckets)
      for (RegKey* k = head; k; k = k->next) top = std::max(top, k->number);
    if (top == 0) return nullptr;
    t->by_number = static_cast<RegKey**>(std::calloc(top, sizeof(RegKey*)));
    if (!t->by_number) return nullptr;
    t->number_count = top;
    for (RegKey* head : t->buckets)
      for (RegKey* k = head; k; k = k->next)
        if (k->number) t->by_number[k->number - 1] = k;
  }
  return number >= 1 && number <= t->number_count ? t->by_number[number - 1] : nullptr;
}

// ---- Dictionaries ----

namespace {

RegDictionary* dict_of(VokInterface* i) {
  return reinterpret_cast<RegDictionary*>(i);
}

// The first entry whose key is not below the given one.
uint32_t lower_bound(const RegDictionary* d, const char* key) {
  uint32_t low = 0, high = d->count;
  while (low < high) {
    uint32_t mid = (low + high - 1) / 2;
    if (reinterpret_cast<uintptr_t>(d->entries[mid].key) < reinterpret_cast<uintptr_t>(key)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

VokResult grow_to(RegDictionary* d, uint32_t capacity) {
  if (capacity <= d->capacity) return VOK_OK;
  if (capacity > 0xFFFF) return VOK_E_NOMEMORY;
  auto* e = static_cast<RegEntry*>(vok_alloc(d->alloc, uint32_t(capacity * sizeof(RegEntry))));
  if (!e) return VOK_E_NOMEMORY;
  if (d->count) std::memcpy(e, d->entries, d->count * sizeof(RegEntry));
  vok_free(d->alloc, d->entries);
  d->entries = e;
  d->capacity = static_cast<uint16_t>(capacity);
  return VOK_OK;
}

VokResult op_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (vok_same_iid(iid, &IID_IVokUnknown) || vok_same_iid(iid, &IID_IVokDictionary)) {
    *out = self;
    dict_of(self)->refs++;
    return VOK_OK;
  }
  *out = nullptr;
  return VOK_E_NOIFACE;
}

uint32_t op_add_ref(VokInterface* self) {
  return ++dict_of(self)->refs;
}

uint32_t op_release(VokInterface* self) {
  RegDictionary* d = dict_of(self);
  if (--d->refs) return d->refs;
  reg_dict_clear(d);
  vok_free(d->alloc, d->entries);
  d->entries = nullptr;
  d->ops = &vok_dead_dictionary_ops;
  vok_free(d->alloc, d);
  return 0;
}

VokResult op_reserve(VokInterface* self, uint32_t count) {
  return grow_to(dict_of(self), count);
}

VokResult op_add_dictionary(VokInterface* self, RegDictionary** out, const char* key) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  RegDictionary* d = dict_of(self);
  RegDictionary* n = reg_dict_new(d->alloc, d->keys, 4);
  if (!n) return VOK_E_NOMEMORY;
  VokInterface* i = vok_iface(n);
  VokResult r = reg_dict_put(d, REG_DICT, &i, 0, key);
  reg_dict_release(n);
  if (r == VOK_OK) *out = n;
  return r;
}

VokResult op_get_value(VokInterface* self, int type, void* buffer, uint32_t size, const char* key) {
  return reg_dict_get(dict_of(self), type, buffer, size, key);
}

VokResult op_put_value(VokInterface* self, int type, const void* data, uint32_t size, const char* key) {
  return reg_dict_put(dict_of(self), type, data, size, key);
}

VokResult op_remove_key(VokInterface* self, const char* key) {
  return reg_dict_remove(dict_of(self), key);
}

VokResult op_count_entries(VokInterface* self, uint32_t* out) {
  if (!out) return VOK_E_BADARG;
  *out = dict_of(self)->count;
  return VOK_OK;
}

VokResult op_get_entry_at(VokInterface* self, uint32_t index, int* type, uint32_t* size, const char** key) {
  RegDictionary* d = dict_of(self);
  if (index >= d->count) return VOK_E_NOKEY;
  const RegEntry& e = d->entries[index];
  if (type) *type = e.type;
  if (size) *size = e.size;
  if (key) *key = e.key;
  return VOK_OK;
}

VokResult op_get_value_info(VokInterface* self, int* type, uint32_t* size, const char* key) {
  RegEntry* e = reg_dict_find(dict_of(self), key);
  if (!e) return VOK_E_NOKEY;
  if (type) *type = e->type;
  if (size) *size = e->size;
  return VOK_OK;
}

const char* op_intern_key(VokInterface* self, const char* text) {
  return regkey_intern_text(dict_of(self)->keys, text);
}

const VokDictionaryOps kDictOps = {{op_query, op_add_ref, op_release},
                                   op_reserve,
                                   op_add_dictionary,
                                   op_get_value,
                                   op_put_value,
                                   op_remove_key,
                                   op_count_entries,
                                   op_get_entry_at,
                                   op_get_value_info,
                                   op_intern_key};

VokResult dead_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
uint32_t dead_ref(VokInterface*) {
  return static_cast<uint32_t>(VOK_E_RELEASED);
}
VokResult dead_reserve(VokInterface*, uint32_t) {
  return VOK_E_RELEASED;
}
VokResult dead_add_dictionary(VokInterface*, RegDictionary** out, const char*) {
  if (out) *out = nullptr;
  return VOK_E_RELEASED;
}
VokResult dead_get_value(VokInterface*, int, void*, uint32_t, const char*) {
  return VOK_E_RELEASED;
}
VokResult dead_put_value(VokInterface*, int, const void*, uint32_t, const char*) {
  return VOK_E_RELEASED;
}
VokResult dead_remove_key(VokInterface*, const char*) {
  return VOK_E_RELEASED;
}
VokResult dead_count_entries(VokInterface*, uint32_t*) {
  return VOK_E_RELEASED;
}
VokResult dead_get_entry_at(VokInterface*, uint32_t, int*, uint32_t*, const char**) {
  return VOK_E_RELEASED;
}
VokResult dead_get_value_info(VokInterface*, int*, uint32_t*, const char*) {
  return VOK_E_RELEASED;
}
const char* dead_intern_key(VokInterface*, const char*) {
  return nullptr;
}

}  // namespace

const VokDictionaryOps vok_dead_dictionary_ops = {{dead_query, dead_ref, dead_ref},
                                                  dead_reserve,
                                                  dead_add_dictionary,
                                                  dead_get_value,
                                                  dead_put_value,
                                                  dead_remove_key,
                                                  dead_count_entries,
                                                  dead_get_entry_at,
                                                  dead_get_value_info,
                                                  dead_intern_key};

RegDictionary* reg_dict_new(VokAllocator* a, RegKeyTable* keys, uint32_t capacity) {
  auto* d = static_cast<RegDictionary*>(vok_alloc(a, sizeof(RegDictionary)));
  if (!d) return nullptr;
  d->ops = &kDictOps;
  d->alloc = a;
  d->keys = keys;
  d->refs = 1;
  if (capacity && grow_to(d, capacity) != VOK_OK) {
    vok_free(a, d);
    return nullptr;
  }
  return d;
}

uint32_t reg_dict_add_ref(RegDictionary* d) {
  return d->ops->unk.add_ref(vok_iface(d));
}
uint32_t reg_dict_release(RegDictionary* d) {
  return d->ops->unk.release(vok_iface(d));
}

RegEntry* reg_dict_find(RegDictionary* d, const char* key) {
  const char* k = regkey_intern_text(d->keys, key);
  if (!k) return nullptr;
  uint32_t i = lower_bound(d, k);
  return i < d->count && d->entries[i].key == k ? &d->entries[i] : nullptr;
}

void reg_entry_release(RegDictionary* d, RegEntry* e) {
  if (e->type == REG_DICT || e->type == REG_OBJECT) {
    if (e->value.iface) vok_unk_release(e->value.iface);
    e->value.iface = nullptr;
    return;
  }
  if (e->holders) --e->holders;
  if (e->holders == 0 && e->size > 4) {
    vok_free(d->alloc, e->value.block);
    e->value.block = nullptr;
  }
}

void reg_dict_clear(RegDictionary* d) {
  // Released from the end, so that a value whose release reaches back into
  // this dictionary finds the entries before it intact.
  while (d->count) {
    RegEntry e = d->entries[d->count - 1];
    --d->count;
    reg_entry_release(d, &e);
  }
}

VokResult reg_dict_put(RegDictionary* d, int type, const void* data, uint32_t size, const char* key) {
  if (type < 1 || type > 12) return VOK_E_BADTYPE;
  uint32_t stored;
  if (type == REG_BYTES) {
    if (size < 1) return VOK_E_TOOSMALL;
    stored = size;
  } else if (type == REG_TEXT) {
    if (!data) return VOK_E_BADARG;
    stored = uint32_t(std::strlen(static_cast<const char*>(data)) + 1);
    if (size && size < stored) return VOK_E_TOOSMALL;
  } else {
    stored = uint32_t(kTypeSize[type]);
    if (size && size != stored) return VOK_E_TOOSMALL;
  }
  if (stored > 0xFFFF) return VOK_E_TOOSMALL;
  if (!data) return VOK_E_BADARG;
  const char* k = regkey_intern_text(d->keys, key);
  if (!k) return VOK_E_NOMEMORY;

  RegEntry n{};
  n.key = k;
  n.size = static_cast<uint16_t>(stored);
  n.type = static_cast<uint8_t>(type);
  n.holders = 1;
  if (type == REG_DICT || type == REG_OBJECT) {
    std::memcpy(&n.value.iface, data, sizeof(VokInterface*));
    if (!n.value.iface) return VOK_E_BADARG;
  } else if (stored <= 4) {
    std::memcpy(&n.value.word, data, stored);
  } else {
    n.value.block = static_cast<uint8_t*>(vok_alloc(d->alloc, stored));
    if (!n.value.block) return VOK_E_NOMEMORY;
    std::memcpy(n.value.block, data, stored);
  }

  uint32_t i = lower_bound(d, k);
  if (i < d->count && d->entries[i].key == k) {
    if (type == REG_DICT || type == REG_OBJECT) vok_unk_add_ref(n.value.iface);
    RegEntry old = d->entries[i];
    d->entries[i] = n;
    reg_entry_release(d, &old);
    return VOK_OK;
  }
  if (d->count == d->capacity) {
    VokResult r = grow_to(d, uint32_t(d->capacity) + 4);
    if (r != VOK_OK) {
      if (stored > 4 && type != REG_DICT && type != REG_OBJECT) vok_free(d->alloc, n.value.block);
      return r;
    }
  }
  if (type == REG_DICT || type == REG_OBJECT) vok_unk_add_ref(n.value.iface);
  std::memmove(&d->entries[i + 1], &d->entries[i], (d->count - i) * sizeof(RegEntry));
  d->entries[i] = n;
  ++d->count;
  return VOK_OK;
}

VokResult reg_dict_get(RegDictionary* d, int type, void* buffer, uint32_t size, const char* key) {
  RegEntry* e = reg_dict_find(d, key);
  if (!e) return VOK_E_NOKEY;
  if (e->type != type) return VOK_E_BADTYPE;
  if (size < e->size) return VOK_E_TOOSMALL;
  if (!buffer) return VOK_E_BADARG;
  if (type == REG_DICT || type == REG_OBJECT) {
    std::memcpy(buffer, &e->value.iface, sizeof(VokInterface*));
  } else if (e->size <= 4) {
    std::memcpy(buffer, &e->value.word, e->size);
  } else {
    std::memcpy(buffer, e->value.block, e->size);
  }
  return VOK_OK;
}

VokResult reg_dict_remove(RegDictionary* d, const char* key) {
  RegEntry* e = reg_dict_find(d, key);
  if (!e) return VOK_E_NOKEY;
  RegEntry old = *e;
  const auto i = static_cast<uint32_t>(e - d->entries);
  std::memmove(&d->entries[i], &d->entries[i + 1], (d->count - i - 1) * sizeof(RegEntry));
  --d->count;
  reg_entry_release(d, &old);
  return VOK_OK;
}

VokInterface* reg_dict_iface(RegDictionary* d, const char* key) {
  RegEntry* e = reg_dict_find(d, key);
  return e && (e->type == REG_DICT || e->type == REG_OBJECT) ? e->value.iface : nullptr;
}

bool reg_dict_flag(RegDictionary* d, const char* key) {
  RegEntry* e = reg_dict_find(d, key);
  return e && e->type == REG_BYTE && (e->value.word & 0xFF) != 0;
}

VokResult reg_dict_set_flag(RegDictionary* d, const char* key, uint8_t value) {
  return reg_dict_put(d, REG_BYTE, &value, 1, key);
}

void reg_dict_sort(RegDictionary* d) {
  std::sort(d->entries, d->entries + d->count, [](const RegEntry& a, const RegEntry& b) {
    return reinterpret_cast<uintptr_t>(a.key) < reinterpret_cast<uintptr_t>(b.key);
  });
}

// ---- Object lists ----

namespace {

VokObjectList* list_of(VokInterface* i) {
  return reinterpret_cast<VokObjectList*>(i);
}

VokResult list_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (vok_same_iid(iid, &IID_IVokUnknown)) {
    *out = self;
    list_of(self)->refs++;
    return VOK_OK;
  }
  *out = nullptr;
  return VOK_E_NOIFACE;
}

uint32_t list_add_ref(VokInterface* self) {
  return ++list_of(self)->refs;
}

VokResult list_clear(VokInterface* self) {
  VokObjectList* l = list_of(self);
  while (RegDictionary* m = l->first) {
    l->first = m->link;
    m->link = nullptr;
    reg_dict_release(m);
  }
  return VOK_OK;
}

uint32_t list_release(VokInterface* self) {
  VokObjectList* l = list_of(self);
  if (--l->refs) return l->refs;
  list_clear(self);
  l->ops = &vok_dead_list_ops;
  vok_free(l->alloc, l);
  return 0;
}

VokResult list_add_head(VokInterface* self, RegDictionary* m) {
  if (!m) return VOK_E_BADARG;
  VokObjectList* l = list_of(self);
  reg_dict_add_ref(m);
  m->link = l->first;
  l->first = m;
  return VOK_OK;
}

VokResult list_reverse(VokInterface* self) {
  VokObjectList* l = list_of(self);
  RegDictionary* prev = nullptr;
  for (RegDictionary* m = l->first; m;) {
    RegDictionary* next = m->link;
    m->link = prev;
    prev = m;
    m = next;
  }
  l->first = prev;
  return VOK_OK;
}

VokResult list_remove(VokInterface* self, RegDictionary* m) {
  VokObjectList* l = list_of(self);
  for (RegDictionary** p = &l->first; *p; p = &(*p)->link) {
    if (*p == m) {
      *p = m->link;
      m->link = nullptr;
      reg_dict_release(m);
      return VOK_OK;
    }
  }
  return -1;
}

int32_t list_index_of(VokInterface* self, RegDictionary* m) {
  int32_t i = 0;
  for (RegDictionary* p = list_of(self)->first; p; p = p->link, ++i)
    if (p == m) return i;
  return -1;
}

VokResult list_first(VokInterface* self, VokListIter* it) {
  it->current = list_of(self)->first;
  it->next = it->current ? it->current->link : nullptr;
  return it->current ? VOK_OK : -1;
}

VokResult list_next(VokInterface*, VokListIter* it) {
  it->current = it->next;
  it->next = it->current ? it->current->link : nullptr;
  return it->current ? VOK_OK : -1;
}

const VokObjectListOps kListOps = {{list_query, list_add_ref, list_release},
                                   list_clear,
                                   list_add_head,
                                   list_reverse,
                                   list_remove,
                                   list_index_of,
                                   list_first,
                                   list_next};

VokResult dead_plain(VokInterface*) {
  return VOK_E_RELEASED;
}
VokResult dead_member(VokInterface*, RegDictionary*) {
  return VOK_E_RELEASED;
}
int32_t dead_index(VokInterface*, RegDictionary*) {
  return VOK_E_RELEASED;
}
VokResult dead_iter(VokInterface*, VokListIter* it) {
  if (it) *it = {};
  return VOK_E_RELEASED;
}

}  // namespace

const VokObjectListOps vok_dead_list_ops = {{dead_query, dead_ref, dead_ref},
                                            dead_plain,
                                            dead_member,
                                            dead_plain,
                                            dead_member,
                                            dead_index,
                                            dead_iter,
                                            dead_iter};

VokObjectList* vok_list_new(VokAllocator* a) {
  auto* l = static_cast<VokObjectList*>(vok_alloc(a, sizeof(VokObjectList)));
  if (!l) return nullptr;
  l->ops = &kListOps;
  l->alloc = a;
  l->refs = 1;
  return l;
}

VokObjectList* reg_dict_list(RegDictionary* d, const char* key, bool make) {
  RegEntry* e = reg_dict_find(d, key);
  if (e && e->type == REG_OBJECT) return reinterpret_cast<VokObjectList*>(e->value.iface);
  if (!make) return nullptr;
  VokObjectList* l = vok_list_new(d->alloc);
  if (!l) return nullptr;
  VokInterface* i = vok_iface(l);
  VokResult r = reg_dict_put(d, REG_OBJECT, &i, 0, key);
  vok_unk_release(i);
  return r == VOK_OK ? l : nullptr;
}
