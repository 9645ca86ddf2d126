// Back-pointer lists: where each kind of target keeps them, loading, applying
// and saving one target's list, refreshing an icon's references and
// rebuilding every list of a file.
#include "store/backref.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/tag.h"

namespace {

// While a whole file is rebuilt, the referred-to marks are set once at the
// end instead of after every entry.
bool g_rebuilding = false;

int compare_entries(const void* a, const void* b, HandleArrayKey) {
  return static_cast<int>(static_cast<const BkEntry*>(a)->icon) -
         static_cast<int>(static_cast<const BkEntry*>(b)->icon);
}

int16_t file_of(const RefRecord* k) {
  return static_cast<int16_t>(static_cast<uint32_t>(k->target) >> 16);
}
int16_t number_of(const RefRecord* k) {
  return static_cast<int16_t>(k->target & 0xFFFF);
}

bool is_icon_kind(const RefRecord* k) {
  return k->kind == REF_ICON || k->kind == REF_NAMED_ICON;
}
bool in_icon_vars(const RefRecord* k) {
  return k->kind == REF_VARIABLE && k->sub >= 1 && k->sub <= BK_USER_VARIABLE_LAST && number_of(k) != 0;
}
int16_t record_type(const RefRecord* k) {
  switch (k->kind) {
    case REF_VARIABLE:
      return 19;
    case REF_FUNCTION:
      return 20;
    case REF_STYLE:
      return 27;
    default:
      return 0;
  }
}
IconId target_icon(const RefRecord* k) {
  return static_cast<IconId>(k->target);
}

// A stored list: whole entries, referring icons above 0 in rising order and
// counts of at least 1; anything else is damage.
bool attach_stored(BkList* list, const uint8_t* data, uint32_t length) {
  if (length % 4 != 0) return false;
  const uint32_t n = length / 4;
  uint16_t last = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t icon = le_get16(data + 4 * i), count = le_get16(data + 4 * i + 2);
    if (icon == 0 || icon <= last || count == 0) return false;
    last = icon;
  }
  for (uint32_t i = 0; i < n; ++i) {
    BkEntry e{le_get16(data + 4 * i), le_get16(data + 4 * i + 2)};
    if (!wbs_append(&list->entries, &e)) return false;
  }
  return true;
}

// The list's bytes as stored.
std::vector<uint8_t> stored_form(BkList* list) {
  const uint32_t n = wbs_count(&list->entries);
  std::vector<uint8_t> out(4 * n);
  for (uint32_t i = 1; i <= n; ++i) {
    BkEntry e{};
    wbs_get(&list->entries, i, &e);
    le_put16(out.data() + 4 * (i - 1), e.icon);
    le_put16(out.data() + 4 * (i - 1) + 2, e.count);
  }
  return out;
}

RecordId file_record(const RefRecord* k, bool make) {
  const int file = file_of(k);
  const int16_t type = record_type(k);
  uint32_t number = nd_index_slot(file, type);
  if (number || !make) return number ? rm_make_id(file, number) : 0;
  number = rm_free_record_number(rm_make_id(file, 2));
  if (!number) return 0;
  nd_set_index_slot(file, type, number);
  return rm_make_id(file, number);
}

// Icons whose whole walk met no variable read by name, while one set of
// entries is applied: nothing in that time changes an icon's references
// (only back-pointer lists and marks are written), so walking such an icon
// again would repeat the same visits and the same marks for no answer.
std::vector<IconId>* g_names_none = nullptr;

// Whether the icon's compiled code reads a variable of `target` by name.
bool names_in_code(IconId icon, IconId target) {
  if (g_names_none && std::find(g_names_none->begin(), g_names_none->end(), icon) != g_names_none->end())
    return false;
  struct Find {
    IconId target;
    bool found;
    bool any;  // a variable of any icon read by name
  } f{target, false, false};
  const int walked = ref_walk_icon_refs(
      icon,
      [](RefRecord* r, void* u) {
        auto* f = static_cast<Find*>(u);
        if (r->kind == REF_VARIABLE && r->role >= 1 && r->role <= 4) {
          f->any = true;
          if (static_cast<IconId>(r->target) == f->target) {
            f->found = true;
            return 0;
          }
        }
        return 1;
      },
      &f);
  if (g_names_none && walked == 0 && !f.any) g_names_none->push_back(icon);
  return f.found;
}

// The target icon's mark of being named in code: by its own code or by
// that of one of the referrers listed, in the list's order.
template <typename EntryAt>
void recompute_mark_of(const RefRecord* key, uint32_t n, EntryAt entry_at) {
  const IconId t = target_icon(key);
  bool named = names_in_code(t, t);
  for (uint32_t i = 0; i < n && !named; ++i) {
    IconId referrer = nd_make_id(file_of(key), entry_at(i).icon);
    if (nd_is_valid_icon(referrer)) named = names_in_code(referrer, t);
  }
  nd_set_attr(t, 3, named ? 1 : 0);
}

void recompute_mark(BkList* list) {
  recompute_mark_of(&list->key, wbs_count(&list->entries), [list](uint32_t i) {
    BkEntry e{};
    wbs_get(&list->entries, i + 1, &e);
    return e;
  });
}

}  // namespace

void bk_list_init(BkList* list, const RefRecord* key) {
  list->key = *key;
  list->entries = HandleArray{};
  wbs_create(&list->entries, sizeof(BkEntry), compare_entries);
  list->loaded = false;
}

void bk_list_free(BkList* list) {
  wbs_free(&list->entries);
  list->loaded = false;
}

bool bk_list_load(BkList* list) {
  const RefRecord* k = &list->key;
  if (k->kind < 1 || k->kind > 5) return false;
  if (!wbs_is_valid(&list->entries) && !wbs_create(&list->entries, sizeof(BkEntry), compare_entries))
    return false;
  wbs_remove_all(&list->entries);
  win::HGLOBAL data = nullptr;
  if (is_icon_kind(k) || in_icon_vars(k)) {
    const IconId t = target_icon(k);
    if (!nd_is_valid_icon(t)) return false;
    if (is_icon_kind(k)) {
      data = nd_get_hand(t, BK_TAG_ICON);
    } else if (win::HGLOBAL vars = nd_get_hand(t, BK_TAG_ICON_VARS)) {
      const uint32_t size = mem_get_size(vars);
      const auto* p = static_cast<const uint8_t*>(mem_deref(vars));
      if (tag_check(p, size) == 0) data = tag_copy_out(p, size, k->sub);
      if (data == TAG_NO_MEMORY) data = nullptr;
      mem_free(vars);
    }
  } else if (RecordId record = file_record(k, false)) {
    data = fg_get_hand_g(record, k->sub);
  }
  bool ok = true;
  if (data) {
    ok = attach_stored(list, static_cast<const uint8_t*>(mem_deref(data)), mem_get_size(data));
    mem_free(data);
    if (!ok) {
      wbs_remove_all(&list->entries);
      g_rm_error = RM_ERR_DAMAGED;
    }
  }
  list->loaded = ok;
  return ok;
}

namespace {

// Enters or removes one referrer; *changed is set when the entry was not
// the list's own icon naming itself.
bool apply_entry(BkList* list, const RefRecord* entry, bool* changed) {
  if (ref_is_self(entry) && file_of(entry) == file_of(&list->key)) return true;
  *changed = true;
  BkEntry e{entry->referrer, entry->count};
  const uint32_t at = wbs_search_sorted(&list->entries, &e, nullptr, wbs_key(8, 0));
  if (entry->count == 0) {
    if (at) wbs_delete(&list->entries, at);
  } else if (!at) {
    if (!wbs_insert_sorted(&list->entries, &e, nullptr, wbs_key(8, 0))) return false;
  }
  return true;
}

// The target icon's mark of being named in code, from the list as it is now.
void refresh_mark(BkList* list) {
  if (is_icon_kind(&list->key) && !ref_key_is_pending(&list->key) && !ref_is_empty(&list->key) &&
      !g_rebuilding && nd_is_valid_icon(target_icon(&list->key)))
    recompute_mark(list);
}

}  // namespace

bool bk_list_apply(BkList* list, const RefRecord* entry) {
  bool changed = false;
  if (!apply_entry(list, entry, &changed)) return false;
  if (changed) refresh_mark(list);
  return true;
}

bool bk_list_save(BkList* list) {
  const RefRecord* k = &list->key;
  const std::vector<uint8_t> bytes = stored_form(list);
  if (bytes.size() > TAG_MAX_ENTRY) return false;
  const auto length = static_cast<uint16_t>(bytes.size());
  if (is_icon_kind(k)) {
    const IconId t = target_icon(k);
    return (length ? nd_put_block(t, BK_TAG_ICON, bytes.data(), length) : nd_delete_block(t, BK_TAG_ICON)) ==
           0;
  }
  if (in_icon_vars(k)) {
    const IconId t = target_icon(k);
    win::HGLOBAL vars = nd_get_hand(t, BK_TAG_ICON_VARS);
    if (!vars) {
      if (!length) return true;
      vars = tag_new_list();
      if (!vars) return false;
    } else if (tag_check(static_cast<const uint8_t*>(mem_deref(vars)), mem_get_size(vars)) != 0) {
      tag_reset_list(vars);  // a damaged nest is replaced by what is known now
    }
    bool ok = length ? tag_write(vars, k->sub, bytes.data(), length, true) : (tag_delete(vars, k->sub), true);
    int put = 0;
    if (ok) {
      put = tag_is_empty(vars)
                ? nd_delete_block(t, BK_TAG_ICON_VARS)
                : nd_put_hand(t, BK_TAG_ICON_VARS, vars, static_cast<uint16_t>(tag_hand_size(vars)));
    }
    tag_free_list(vars);
    return ok && put == 0;
  }
  RecordId record = file_record(k, length != 0);
  if (!record) return length == 0;
  const int16_t type = record_type(k);
  if (length) return fg_put_block(record, static_cast<uint16_t>(type), k->sub, bytes.data(), length) == 0;
  if (fg_delete_in_type(record, k->sub, static_cast<uint16_t>(type)) != 0) return false;
  if (rm_record_size(record, 1) == 0) {
    rm_delete_record(record);
    nd_set_index_slot(file_of(k), type, 0);
  }
  return true;
}

void bk_list_each(BkList* list, BkVisit visit, void* user) {
  const uint32_t n = wbs_count(&list->entries);
  for (uint32_t i = 1; i <= n; ++i) {
    BkEntry e{};
    wbs_get(&list->entries, i, &e);
    if (!visit(&e, user)) return;
  }
}

uint32_t bk_list_count(BkList* list) {
  return wbs_count(&list->entries);
}

bool bk_list_entry(BkList* list, uint32_t position, BkEntry* out) {
  return position >= 1 && position <= wbs_count(&list->entries) && wbs_get(&list->entries, position, out);
}

bool bk_list_remove_referrers(BkList* list, KeySet icons) {
  bool removed = false;
  for (uint32_t i = wbs_count(&list->entries); i >= 1; --i) {
    BkEntry e{};
    wbs_get(&list->entries, i, &e);
    if (set16_contains(icons, static_cast<int16_t>(e.icon))) {
      wbs_delete(&list->entries, i);
      removed = true;
    }
  }
  return removed;
}

namespace {
// A reference to an icon that no longer exists (or never did) has no list
// to keep: it is passed over rather than stopping the others.
bool target_gone(const RefRecord* r) {
  return (is_icon_kind(r) || in_icon_vars(r)) && !nd_is_valid_icon(target_icon(r));
}
}  // namespace

bool bk_apply_ref(const RefRecord* r) {
  if (ref_key_is_pending(r)) return true;
  if (ref_is_empty(r) || target_gone(r)) return true;
  BkList list;
  bk_list_init(&list, r);
  bool ok = bk_list_load(&list) && bk_list_apply(&list, r) && bk_list_save(&list);
  bk_list_free(&list);
  return ok;
}

namespace {

// One target icon's own list (kinds 1 and 5) while a set is applied: read
// straight from the icon's data and written back once, the entries held in
// plain memory between.
struct IconList {
  RefRecord key;
  std::vector<BkEntry> entries;
};

// As bk_list_load for an icon kind whose target is known to be a valid
// icon; false (the error set) for a damaged list.
bool load_icon_list(IconList* list) {
  const IconId t = target_icon(&list->key);
  uint32_t n = 0;
  const uint8_t* data = nd_data_ptr(t, &n);
  uint16_t length = 0;
  const uint8_t* stored = tag_locate(data, n, BK_TAG_ICON, &length);
  if (!stored) return true;
  bool ok = length % 4 == 0;
  uint16_t last = 0;
  for (uint32_t i = 0; ok && i < length / 4u; ++i) {
    const uint16_t icon = le_get16(stored + 4 * i), count = le_get16(stored + 4 * i + 2);
    ok = icon != 0 && icon > last && count != 0;
    last = icon;
  }
  try {
    if (ok) {
      list->entries.reserve(length / 4u + 2);
      for (uint32_t i = 0; i < length / 4u; ++i)
        list->entries.push_back(BkEntry{le_get16(stored + 4 * i), le_get16(stored + 4 * i + 2)});
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!ok) g_rm_error = RM_ERR_DAMAGED;
  return ok;
}

// As apply_entry on a held icon list.
bool apply_icon_entry(IconList* list, const RefRecord* entry, bool* changed) {
  if (ref_is_self(entry) && file_of(entry) == file_of(&list->key)) return true;
  *changed = true;
  auto& v = list->entries;
  const auto at = std::lower_bound(v.begin(), v.end(), entry->referrer,
                                   [](const BkEntry& e, uint16_t icon) { return e.icon < icon; });
  const bool found = at != v.end() && at->icon == entry->referrer;
  if (entry->count == 0) {
    if (found) v.erase(at);
  } else if (!found) {
    try {
      v.insert(at, BkEntry{entry->referrer, entry->count});
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

// As bk_list_save for an icon kind.
bool save_icon_list(const IconList* list) {
  const IconId t = target_icon(&list->key);
  const size_t n = list->entries.size();
  if (4 * n > TAG_MAX_ENTRY) return false;
  if (n == 0) return nd_delete_block(t, BK_TAG_ICON) == 0;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(4 * n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    le_put16(&bytes[4 * i], list->entries[i].icon);
    le_put16(&bytes[4 * i + 2], list->entries[i].count);
  }
  return nd_put_block_on_stack(t, BK_TAG_ICON, bytes.data(), static_cast<uint16_t>(4 * n)) == 0;
}

// A set of references read by position (1 to count), from a handle array
// or from plain memory.
struct HandleSet {
  HandleArray* array;
  uint32_t count() const { return wbs_count(array); }
  RefRecord at(uint32_t k) const {
    RefRecord r{};
    wbs_get(array, k, &r);
    return r;
  }
};
struct VectorSet {
  const std::vector<RefRecord>* records;
  uint32_t count() const { return static_cast<uint32_t>(records->size()); }
  RefRecord at(uint32_t k) const { return (*records)[k - 1]; }
};

// Applies the run of entries [i, j) of the set, all for one target icon's
// own list; the target is a valid icon, and stays one meanwhile (only
// lists and marks are written).
template <typename Set>
bool apply_icon_run(const Set& set, const RefRecord* first, uint32_t i, uint32_t j) {
  IconList list{*first, {}};
  if (!load_icon_list(&list)) return false;
  bool changed = false;
  for (uint32_t k = i; k < j; ++k) {
    const RefRecord r = set.at(k);
    if (!apply_icon_entry(&list, &r, &changed)) return false;
  }
  if (changed && !ref_key_is_pending(&list.key) && !ref_is_empty(&list.key) && !g_rebuilding)
    recompute_mark_of(&list.key, static_cast<uint32_t>(list.entries.size()),
                      [&list](uint32_t k) { return list.entries[k]; });
  return save_icon_list(&list);
}

// Applies a set of entries; `walked_none` is an icon already walked whole
// just before, meeting no variable read by name (0 for none).
template <typename Set>
bool apply_set(const Set& set, IconId walked_none) {
  const uint32_t n = set.count();
  bool ok = true;
  std::vector<IconId> names_none;
  std::vector<IconId>* const outer = g_names_none;
  if (!outer) {
    g_names_none = &names_none;
    if (walked_none) names_none.push_back(walked_none);
  }
  for (uint32_t i = 1; i <= n && ok;) {
    const RefRecord first = set.at(i);
    uint32_t j = i + 1;
    while (j <= n) {
      const RefRecord r = set.at(j);
      if (!ref_equal(&first, &r)) break;
      ++j;
    }
    if (is_icon_kind(&first) && !ref_key_is_pending(&first) && !ref_is_empty(&first) &&
        !target_gone(&first)) {
      ok = apply_icon_run(set, &first, i, j);
    } else if (!ref_key_is_pending(&first) && !ref_is_empty(&first) && !target_gone(&first)) {
      BkList list;
      bk_list_init(&list, &first);
      ok = bk_list_load(&list);
      // The mark depends only on the list as it ends up: worked out once
      // for the whole run of entries rather than after each of them.
      bool changed = false;
      for (uint32_t k = i; k < j && ok; ++k) {
        const RefRecord r = set.at(k);
        ok = apply_entry(&list, &r, &changed);
      }
      if (ok && changed) refresh_mark(&list);
      ok = ok && bk_list_save(&list);
      bk_list_free(&list);
    }
    i = j;
  }
  g_names_none = outer;
  return ok;
}
}  // namespace

bool bk_apply_set(HandleArray* set) {
  return apply_set(HandleSet{set}, 0);
}

bool bk_refresh_icon_refs(IconId icon, HandleArray* old_set) {
  nd_set_attr(icon, 2, 1);
  HandleArray now;
  if (!ref_collect_icon_refs(icon, &now)) return false;
  bool ok = true;
  const uint32_t n = old_set ? wbs_count(old_set) : 0;
  for (uint32_t i = 1; i <= n && ok; ++i) {
    RefRecord r{};
    wbs_get(old_set, i, &r);
    if (wbs_search_sorted(&now, &r, nullptr, wbs_key(14, 0))) continue;
    r.count = 0;
    r.referrer = nd_id_number(icon);
    ok = wbs_insert_sorted(&now, &r, nullptr, wbs_key(14, 0)) != 0;
  }
  for (uint32_t i = 1, m = wbs_count(&now); i <= m && ok; ++i) {
    RefRecord r{};
    wbs_get(&now, i, &r);
    ok = bk_apply_ref(&r);
  }
  wbs_free(&now);
  return ok;
}

namespace {
// Adds a reference to a sorted set in plain memory as ref_set_add_cb does
// to a handle array: an equal one takes its count (at least 1) into its own.
bool add_to_set(std::vector<RefRecord>* set, const RefRecord* r) {
  RefRecord copy = *r;
  if (copy.count == 0) copy.count = 1;
  const auto at =
      std::lower_bound(set->begin(), set->end(), copy,
                       [](const RefRecord& a, const RefRecord& b) { return ref_compare(&a, &b) < 0; });
  if (at != set->end() && ref_equal(&*at, &copy)) {
    const uint32_t sum = static_cast<uint32_t>(at->count) + copy.count;
    at->count = static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
    return true;
  }
  try {
    set->insert(at, copy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
}  // namespace

bool bk_add_icon_refs(IconId icon) {
  // The icon's references collected by the same whole walk a mark would
  // make of it, noting whether it met a variable read by name.
  struct Collect {
    std::vector<RefRecord> set;
    bool by_name;
  } c{{}, false};
  const int walked = ref_walk_icon_refs(
      icon,
      [](RefRecord* r, void* u) {
        auto* c = static_cast<Collect*>(u);
        if (r->kind == REF_VARIABLE && r->role >= 1 && r->role <= 4) c->by_name = true;
        if (ref_is_empty(r)) return 1;
        return add_to_set(&c->set, r) ? 1 : 0;
      },
      &c);
  if (walked != 0) return false;
  return apply_set(VectorSet{&c.set}, c.by_name ? 0 : icon);
}

bool bk_remove_icon_refs(IconId icon) {
  HandleArray set;
  if (!ref_collect_icon_refs(icon, &set)) return false;
  for (uint32_t i = 1, n = wbs_count(&set); i <= n; ++i) {
    RefRecord r{};
    wbs_get(&set, i, &r);
    r.count = 0;
    wbs_put(&set, i, &r);
  }
  bool ok = bk_apply_set(&set);
  wbs_free(&set);
  return ok;
}

bool bk_rebuild_file(int file) {
  if (!nd_file_is_open(file)) return false;
  nd_file_set_changed(file, true);
  // 1. Clear every list.
  for (int16_t type : {int16_t{19}, int16_t{20}, int16_t{27}}) {
    if (uint32_t number = nd_index_slot(file, type)) {
      rm_delete_record(rm_make_id(file, number));
      nd_set_index_slot(file, type, 0);
    }
  }
  const uint16_t slots = nd_slot_count(file);
  for (uint32_t n = 1; n < slots; ++n) {
    const IconId icon = nd_make_id(file, n);
    if (!nd_is_valid_icon(icon)) continue;
    nd_set_attr(icon, 3, 0);
    nd_delete_block(icon, BK_TAG_ICON);
    nd_delete_block(icon, BK_TAG_ICON_VARS);
  }
  // 2. Every icon's references, with their referrers, in one set: each
  // target's list is then loaded and saved once.
  struct Gather {
    HandleArray set;
    std::vector<IconId> named;
    bool ok = true;
  } g;
  if (!ref_set_init(&g.set)) return false;
  for (uint32_t n = 1; n < slots && g.ok; ++n) {
    const IconId icon = nd_make_id(file, n);
    if (!nd_is_valid_icon(icon)) continue;
    nd_set_attr(icon, 2, 1);
    const int r = ref_walk_icon_refs(
        icon,
        [](RefRecord* rec, void* u) {
          auto* g = static_cast<Gather*>(u);
          if (ref_is_empty(rec)) return 1;
          if (rec->kind == REF_VARIABLE && rec->role >= 1 && rec->role <= 4 && (rec->target & 0xFFFF) != 0)
            g->named.push_back(static_cast<IconId>(rec->target));
          if (!ref_set_add_with_referrer(&g->set, rec)) return g->ok = false, 0;
          return 1;
        },
        &g);
    if (r != 0) g.ok = false;
  }
  g_rebuilding = true;
  if (g.ok) g.ok = bk_apply_set(&g.set);
  g_rebuilding = false;
  wbs_free(&g.set);
  for (IconId t : g.named) {
    if (nd_id_file(t) == file && nd_is_valid_icon(t)) nd_set_attr(t, 3, 1);
  }
  return g.ok;
}

uint16_t bk_count_referrers(const RefRecord* key) {
  BkList list;
  bk_list_init(&list, key);
  uint32_t sum = 0;
  if (bk_list_load(&list)) {
    const uint32_t n = bk_list_count(&list);
    for (uint32_t i = 1; i <= n; ++i) {
      BkEntry e{};
      bk_list_entry(&list, i, &e);
      if (nd_is_valid_icon(nd_make_id(file_of(key), e.icon))) sum += e.count;
    }
  }
  bk_list_free(&list);
  return static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
}

bool bk_remove_from_target(const RefRecord* key, KeySet icons) {
  BkList list;
  bk_list_init(&list, key);
  bool ok = bk_list_load(&list);
  if (ok && bk_list_remove_referrers(&list, icons)) ok = bk_list_save(&list);
  bk_list_free(&list);
  return ok;
}

namespace {

struct Retarget {
  IconId from;
  IconId to;
  uint32_t place = 0;                           // of the record met, in the walk
  std::vector<uint32_t>* records;               // those retargeted, when kept
  const std::vector<uint32_t>* only = nullptr;  // those to retarget, when given
  bool changed = false;
};

int retarget_ref(RefRecord* r, void* user) {
  auto* t = static_cast<Retarget*>(user);
  const uint32_t place = t->place++;
  const bool about_icon = is_icon_kind(r) || (r->kind == REF_VARIABLE && number_of(r) != 0);
  // Given the places, those records move whatever they name now.
  const bool chosen =
      t->only ? std::binary_search(t->only->begin(), t->only->end(), place) : target_icon(r) == t->from;
  if (about_icon && chosen) {
    r->target = static_cast<int32_t>(t->to);
    t->changed = true;
    if (t->records) t->records->push_back(place);
  }
  return 1;
}

// Retargets one referrer's records and refreshes the back-pointers it holds.
bool retarget_referrer(IconId referrer, Retarget* t) {
  HandleArray before;
  if (!ref_collect_icon_refs(referrer, &before)) return false;
  bool ok = ref_walk_icon_refs(referrer, retarget_ref, t) == 0;
  if (t->changed && !bk_refresh_icon_refs(referrer, &before)) ok = false;
  wbs_free(&before);
  return ok;
}

// The icons named in one of the target's lists, in the list's file.
bool add_referrers(const RefRecord* key, IconId from, std::vector<IconId>* out) {
  BkList list;
  bk_list_init(&list, key);
  const bool ok = bk_list_load(&list);
  for (uint32_t i = 1, n = ok ? bk_list_count(&list) : 0; i <= n; ++i) {
    BkEntry e{};
    bk_list_entry(&list, i, &e);
    const IconId referrer = nd_make_id(nd_id_file(from), e.icon);
    if (referrer != from && nd_is_valid_icon(referrer) &&
        std::find(out->begin(), out->end(), referrer) == out->end())
      out->push_back(referrer);
  }
  bk_list_free(&list);
  return ok;
}

}  // namespace

bool bk_move_refs_in(const std::vector<IconId>& referrers, IconId from, IconId to,
                     std::vector<BkMoved>* moved) {
  bool ok = true;
  for (IconId referrer : referrers) {
    if (!nd_is_valid_icon(referrer)) continue;
    BkMoved m{referrer, {}};
    Retarget t{from, to, 0, moved ? &m.records : nullptr};
    if (!retarget_referrer(referrer, &t)) ok = false;
    // Kept even when the refresh failed: the records were rewritten.
    if (moved && !m.records.empty()) moved->push_back(std::move(m));
  }
  return ok;
}

bool bk_move_refs_back(const std::vector<BkMoved>& moved, IconId from) {
  bool ok = true;
  for (const BkMoved& m : moved) {
    if (!nd_is_valid_icon(m.referrer)) continue;
    Retarget t{0, from, 0, nullptr, &m.records};
    if (!retarget_referrer(m.referrer, &t)) ok = false;
  }
  return ok;
}

bool bk_move_refs(IconId from, IconId to, std::vector<BkMoved>* moved) {
  if (!nd_is_valid_icon(from) || !nd_is_valid_icon(to) || nd_id_file(from) != nd_id_file(to)) return false;
  const bool icon_list = nd_get_len(from, BK_TAG_ICON) > 0;
  const bool var_lists = nd_get_len(from, BK_TAG_ICON_VARS) > 0;
  if (!icon_list && !var_lists) return true;  // nobody refers to it
  std::vector<IconId> referrers;
  bool ok = true;
  if (icon_list) {
    RefRecord key;
    ref_key_init(&key, REF_ICON, from);
    ok = add_referrers(&key, from, &referrers);
  }
  if (ok && var_lists) {
    win::HGLOBAL vars = nd_get_hand(from, BK_TAG_ICON_VARS);
    std::vector<int16_t> subs;
    if (vars) {
      const auto* p = static_cast<const uint8_t*>(mem_deref(vars));
      const uint32_t size = mem_get_size(vars);
      if (tag_check(p, size) == 0)
        for (int n = 1; const int16_t sub = tag_nth(p, size, n); ++n) subs.push_back(sub);
      mem_free(vars);
    } else {
      ok = false;
    }
    for (int16_t sub : subs) {
      RefRecord key;
      ref_key_init_sub(&key, REF_VARIABLE, from, sub);
      if (!add_referrers(&key, from, &referrers)) ok = false;
    }
  }
  if (!ok) return false;
  return bk_move_refs_in(referrers, from, to, moved);
}
