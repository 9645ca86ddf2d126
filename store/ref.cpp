// References between icons: records, their order, sorted sets, and the walk
// over every place in an icon's data that holds a reference.
#include "store/ref.h"

#include <cstring>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/set.h"
#include "store/ndattr.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/tag.h"

namespace {

RefHooks g_hooks;

// The high half of a target is the file and the low half the icon number. Both come back signed,
// so 0x00028001 gives file 2 and number -32767; the pending test and the sort order rely on that
// sign.
int16_t file_of(int32_t target) {
  return static_cast<int16_t>(static_cast<uint32_t>(target) >> 16);
}
int16_t number_of(int32_t target) {
  return static_cast<int16_t>(target & 0xFFFF);
}
int sign(int v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int compare_set(const void* a, const void* b, HandleArrayKey) {
  return ref_compare(static_cast<const RefRecord*>(a), static_cast<const RefRecord*>(b));
}
int compare_with_referrer(const void* a, const void* b, HandleArrayKey) {
  return ref_compare_with_referrer(static_cast<const RefRecord*>(a), static_cast<const RefRecord*>(b));
}
// Folds a record being added into the equal one already stored. Only the count changes, so the
// stored record keeps its own role and referrer. A given count of 0 counts as 1, and the sum is
// formed in 32 bits so that it stops at 65535 instead of wrapping: 65530 + 10 stays at 65535.
void merge_count(void* given, void* stored, HandleArrayKey) {
  auto* s = static_cast<RefRecord*>(stored);
  const auto* g = static_cast<const RefRecord*>(given);
  const uint32_t sum = static_cast<uint32_t>(s->count) + (g->count ? g->count : 1);
  s->count = static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
}

}  // namespace

// Hands out the one shared table for writing. The walk tests each hook before calling it and
// passes over the part of the icon that needs a missing one, so references there go unvisited
// without an error.
RefHooks& ref_hooks() {
  return g_hooks;
}

// ---- Records ----

void ref_key_init(RefRecord* r, int16_t kind, IconId target) {
  ref_key_init_sub(r, kind, target, 0);
}
void ref_key_init_sub(RefRecord* r, int16_t kind, IconId target, int16_t sub) {
  // Clears the whole record first, so that referrer, count and role start at 0 whatever the
  // caller's memory held.
  std::memset(r, 0, sizeof *r);
  r->kind = kind;
  r->target = static_cast<int32_t>(target);
  r->sub = sub;
}
// For kinds told apart by `sub` alone, such as functions: the target carries the file with icon
// number 0.
void ref_key_init_file(RefRecord* r, int16_t kind, int file, int16_t sub) {
  ref_key_init_sub(r, kind, nd_make_id(file, 0), sub);
}
// Fills in these two fields only; the key fields and the role keep what they had, so the key must
// be set up separately.
void ref_entry_init(RefRecord* r, uint16_t referrer, uint16_t count) {
  r->referrer = referrer;
  r->count = count;
}
void ref_record_init(RefRecord* r, const RefRecord* key, const RefRecord* entry, int16_t role) {
  r->kind = key->kind;
  r->target = key->target;
  r->sub = key->sub;
  r->referrer = entry->referrer;
  r->count = entry->count;
  r->role = role;
}
// Replaces the icon number and keeps the file half: 0x00030005 with number 9 becomes 0x00030009.
void ref_key_set_slot(RefRecord* r, uint16_t number) {
  r->target = static_cast<int32_t>((static_cast<uint32_t>(r->target) & 0xFFFF0000u) | number);
}

int16_t ref_kind(const RefRecord* r) {
  return r->kind;
}

// Which field decides depends on the kind. A variable is empty when its `sub` is 0, even if it
// still names an icon, while an icon reference looks at the target's number alone. Unknown kinds
// count as empty, so collecting skips them.
bool ref_is_empty(const RefRecord* r) {
  switch (r->kind) {
    case REF_ICON:
    case REF_NAMED_ICON:
      return number_of(r->target) == 0;
    case REF_VARIABLE:
    case REF_FUNCTION:
    case REF_STYLE:
      return r->sub == 0;
    default:
      return true;
  }
}

// Pending numbers are those from 0x8000 to 0xFFFF, which number_of returns as negative values.
bool ref_key_is_pending(const RefRecord* r) {
  return (r->kind == REF_ICON || r->kind == REF_VARIABLE || r->kind == REF_NAMED_ICON) &&
         number_of(r->target) < 0;
}

// The number is made unsigned again before the comparison; otherwise a number of 0x8000 or more
// would be negative and never equal the unsigned referrer. The file is not compared, and the
// referrer must already be filled in, as meet does before each visit.
bool ref_is_self(const RefRecord* r) {
  return (r->kind == REF_ICON || r->kind == REF_NAMED_ICON) &&
         static_cast<uint16_t>(number_of(r->target)) == r->referrer;
}

// Orders by kind, then file, then the fields that identify a reference of that kind; referrer,
// count and role play no part. Numbers compare as signed values, so pending icons sort ahead of
// ordinary ones in the same file. Sorted sets depend on this order, so a change here must keep it
// consistent for all kinds.
int ref_compare(const RefRecord* a, const RefRecord* b) {
  if (a->kind != b->kind) return sign(a->kind - b->kind);
  if (file_of(a->target) != file_of(b->target)) return sign(file_of(a->target) - file_of(b->target));
  switch (a->kind) {
    case REF_ICON:
    case REF_NAMED_ICON:
      return sign(number_of(a->target) - number_of(b->target));
    case REF_VARIABLE:
      if (number_of(a->target) != number_of(b->target))
        return sign(number_of(a->target) - number_of(b->target));
      return sign(a->sub - b->sub);
    // Functions, styles and other kinds ignore the icon number: two records with the same file and
    // `sub` are equal even if their targets name different icons.
    default:
      return sign(a->sub - b->sub);
  }
}

bool ref_equal(const RefRecord* a, const RefRecord* b) {
  return ref_compare(a, b) == 0;
}

// Breaks ties by referrer, taken as unsigned here, so records that ref_compare finds equal stay
// next to each other, one for each referring icon.
int ref_compare_with_referrer(const RefRecord* a, const RefRecord* b) {
  int c = ref_compare(a, b);
  return c ? c : sign(static_cast<int>(a->referrer) - static_cast<int>(b->referrer));
}

// ---- Sets ----

bool ref_set_init(HandleArray* set) {
  *set = HandleArray{};
  return wbs_create(set, sizeof(RefRecord), compare_set) != 0;
}

// Works on a copy so that turning a count of 0 into 1 does not touch the caller's record. Records
// equal under ref_compare share one entry, whose count merge_count raises.
bool ref_set_add_cb(HandleArray* set, const RefRecord* r) {
  RefRecord copy = *r;
  if (copy.count == 0) copy.count = 1;
  set->compare = compare_set;
  return wbs_insert_sorted(set, &copy, merge_count, wbs_key(14, 0)) != 0;
}

bool ref_set_add_with_referrer(HandleArray* set, const RefRecord* r) {
  RefRecord copy = *r;
  if (copy.count == 0) copy.count = 1;
  set->compare = compare_with_referrer;
  const bool ok = wbs_insert_sorted(set, &copy, merge_count, wbs_key(14, 0)) != 0;
  // The plain comparison is put back whether or not the insert worked. The set still fits it,
  // because the order with referrers only refines the plain one.
  set->compare = compare_set;
  return ok;
}

namespace {
int collect_one(RefRecord* r, void* user) {
  // An empty reference is passed over with 1, which lets the walk go on; 0 would end it and make
  // the whole collection fail.
  if (ref_is_empty(r)) return 1;
  return ref_set_add_cb(static_cast<HandleArray*>(user), r) ? 1 : 0;
}
}  // namespace

// On success the caller owns the set; when the walk fails the partial set is freed here. This uses
// the updating walk, so collecting also refreshes the icon's attributes and drops event senders
// whose number is 0. An invalid icon gives an empty set and true.
bool ref_collect_icon_refs(IconId icon, HandleArray* set) {
  if (!ref_set_init(set)) return false;
  if (ref_walk_icon_refs(icon, collect_one, set) != 0) {
    wbs_free(set);
    return false;
  }
  return true;
}

// ---- The walk ----

namespace {

struct Walk {
  IconId icon;
  RefVisit visit;
  void* user;
  bool any = false;        // a non-empty reference was met
  bool text_icon = false;  // an icon reference in the display text
  // Also set when memory runs out or a changed tag cannot be stored, so a value here does not
  // always mean that the visitor refused. walk_icon returns it, or 4 if a walker failed without
  // setting it.
  int stopped = 0;         // the kind at which the walk ended early
  int16_t role = 0;
  bool read_only = false;  // the icon is left as it was found
};

// Visits one reference; false when the walk is to stop.
bool meet(Walk* w, RefRecord* r) {
  // Referrer and count are filled in here for all walkers; the role must be set by the caller
  // beforehand, since the visitor and the display text test below both read it.
  r->referrer = nd_id_number(w->icon);
  r->count = 1;
  if (!w->visit(r, w->user)) {
    w->stopped = r->kind;
    return false;
  }
  // Tested after the visit, because the visitor may rewrite the record: a reference it has just
  // emptied no longer counts as one the icon holds.
  if (!ref_is_empty(r)) {
    w->any = true;
    if (r->role == REF_ROLE_DISPLAY_TEXT && (r->kind == REF_ICON || r->kind == REF_NAMED_ICON))
      w->text_icon = true;
  }
  return true;
}

// Icon data stores bare 16-bit numbers, which refer to icons in the same file as the icon being
// walked.
IconId icon_ref(IconId icon, uint16_t number) {
  return nd_make_id(nd_id_file(icon), number);
}

// A copy of one of the icon's tags: false when memory could not hold it, so
// that a walk never takes a block it could not read for one without
// references; `*copy` is null when the icon has no such tag.
bool copy_tag(IconId icon, int16_t tag, win::HGLOBAL* copy) {
  *copy = nd_get_hand(icon, tag);
  if (*copy == TAG_NO_MEMORY || (!*copy && nd_get_len(icon, tag) != 0)) {
    *copy = win::HGLOBAL();
    return false;
  }
  return true;
}

// A copy of a tag's bytes, on the stack when short (most lists of icon
// numbers are): walks run several times per icon changed.
class TagCopy {
 public:
  // Room for `length` bytes.
  uint8_t* reserve(uint16_t length) {
    // Up to 64 bytes, or 16 list entries of 4 bytes, stay in the local buffer; 65 bytes go to the
    // heap. data() tells the two apart by whether the heap buffer is empty.
    if (length > sizeof local_) heap_.resize(length);
    return data();
  }
  uint8_t* data() { return heap_.empty() ? local_ : heap_.data(); }

 private:
  uint8_t local_[64] = {};
  std::vector<uint8_t> heap_;
};

// The icon's entry of a tag, copied, and its length (0 for none).
uint16_t copy_entry(IconId icon, int16_t tag, TagCopy* data) {
  uint32_t n = 0;
  const uint8_t* list = nd_data_ptr(icon, &n);
  uint16_t length = 0;
  const uint8_t* found = tag_locate(list, n, tag, &length);
  if (!found) return 0;
  // The walkers edit this copy and store it back whole, so the icon's own data stays untouched
  // until a visited reference has really changed.
  std::memcpy(data->reserve(length), found, length);
  return length;
}

// A u16 icon number at `offset` of a tag.
bool walk_number_at(Walk* w, int16_t tag, uint32_t offset, int16_t role) {
  TagCopy data;
  const uint16_t length = copy_entry(w->icon, tag, &data);
  // A tag that is missing or too short for the number holds no reference, which is not an error.
  // With offset 2, at least 4 bytes are needed.
  if (length < offset + 2) return true;
  const uint16_t number = le_get16(data.data() + offset);
  RefRecord r;
  ref_key_init(&r, REF_ICON, icon_ref(w->icon, number));
  r.role = role;
  if (!meet(w, &r)) return false;
  // Only the number is taken back from the visitor; a changed file half is dropped, because the
  // data has no room for it.
  const uint16_t now = static_cast<uint16_t>(number_of(r.target));
  if (now != number) {
    le_put16(data.data() + offset, now);
    if (nd_put_block(w->icon, tag, data.data(), length) != 0) {
      w->stopped = REF_ICON;
      return false;
    }
  }
  return true;
}

// A list of 4-byte entries with the icon number in the low u16; an emptied
// entry is removed and the walk stays at its place.
bool walk_number_list(Walk* w, int16_t tag, int16_t role) {
  TagCopy data;
  const uint16_t length = copy_entry(w->icon, tag, &data);
  if (length < 4) return true;
  // Bytes after the last whole entry are ignored, and they are lost if the list is stored again: a
  // length of 10 gives 2 entries, written back as 8 bytes.
  uint32_t n = length / 4;
  bool changed = false;
  for (uint32_t i = 0; i < n;) {
    uint8_t* e = data.data() + 4 * i;
    const uint16_t number = le_get16(e);
    RefRecord r;
    ref_key_init(&r, REF_ICON, icon_ref(w->icon, number));
    r.role = role;
    if (!meet(w, &r)) return false;
    const uint16_t now = static_cast<uint16_t>(number_of(r.target));
    // An entry that was already 0 and stays 0 counts as unchanged and is kept; only one the
    // visitor empties is removed.
    if (now == number) {
      ++i;
      continue;
    }
    changed = true;
    if (ref_is_empty(&r)) {
      // With 3 entries and i = 1, the third moves down into the second place, n becomes 2 and i
      // stays 1, so the moved entry is visited next and none is skipped.
      std::memmove(e, e + 4, 4 * (n - i - 1));
      --n;
    } else {
      // The upper two bytes of the entry are kept; only the icon number changes.
      le_put16(e, now);
      ++i;
    }
  }
  if (!changed) return true;
  // A list left without entries deletes its tag rather than storing an empty one.
  int put = n ? nd_put_block(w->icon, tag, data.data(), static_cast<uint16_t>(4 * n))
              : nd_delete_block(w->icon, tag);
  if (put != 0) {
    w->stopped = REF_ICON;
    return false;
  }
  return true;
}

// Event senders: each entry of tag 78 is a tagged list whose tag 1 holds the
// sender's icon number.
bool walk_senders(Walk* w) {
  win::HGLOBAL outer;
  if (!copy_tag(w->icon, 78, &outer)) {
    w->stopped = 4;
    return false;
  }
  if (!outer) return true;
  bool ok = true, changed = false, zero = false;
  const uint32_t size = mem_get_size(outer);
  auto* p = static_cast<uint8_t*>(mem_deref(outer));
  if (tag_check(p, size) != 0) {
    mem_free(outer);
    return true;  // a damaged list holds nothing to walk
  }
  for (int k = 1;; ++k) {
    const int16_t t = tag_nth(p, size, k);
    if (t == 0) break;
    uint16_t length = 0;
    // The pointer leads into the walk's own copy of tag 78, so the sender number can be changed in
    // place; nothing reaches the icon before the list is rebuilt below.
    uint8_t* inner = const_cast<uint8_t*>(tag_locate(p, size, t, &length));
    if (!inner || tag_check(inner, length) != 0) continue;
    uint16_t n1 = 0;
    uint8_t* sender = const_cast<uint8_t*>(tag_locate(inner, length, 1, &n1));
    if (!sender || n1 < 2) continue;
    const uint16_t number = le_get16(sender);
    RefRecord r;
    ref_key_init(&r, REF_ICON, icon_ref(w->icon, number));
    r.role = REF_ROLE_SENDERS;
    if (!meet(w, &r)) {
      ok = false;
      break;
    }
    const uint16_t now = static_cast<uint16_t>(number_of(r.target));
    if (now != number) {
      le_put16(sender, now);
      changed = true;
    }
    // Notes senders that were already 0 as well as those just emptied. An updating walk removes
    // both sorts, while a read-only walk does not rebuild the list just because it found an old 0.
    if (now == 0) zero = true;
  }
  if (ok && (changed || (zero && !w->read_only))) {
    // Entries whose sender became 0 go; no entry left deletes the tag.
    win::HGLOBAL kept = tag_new_list();
    if (!kept) {
      w->stopped = REF_ICON;
      ok = false;
    } else {
      p = static_cast<uint8_t*>(mem_deref(outer));
      for (int k = 1;; ++k) {
        const int16_t t = tag_nth(p, size, k);
        if (t == 0) break;
        uint16_t length = 0;
        const uint8_t* inner = tag_locate(p, size, t, &length);
        uint16_t n1 = 0;
        const uint8_t* sender = inner ? tag_locate(inner, length, 1, &n1) : nullptr;
        // Only an entry with a readable sender of 0 is dropped; one without a sender number is
        // carried over under its old tag.
        if (sender && n1 >= 2 && le_get16(sender) == 0) continue;
        if (!tag_write(kept, t, inner, length, true)) ok = false;
        p = static_cast<uint8_t*>(mem_deref(outer));
      }
      int put = 0;
      if (!ok) {
        // A list that could not be copied in full is never stored, so the icon keeps its old
        // entries and the walk reports a failure.
        put = 1;
      } else if (tag_is_empty(kept)) {
        put = nd_delete_block(w->icon, 78);
      } else {
        put = nd_put_hand(w->icon, 78, kept, static_cast<uint16_t>(tag_hand_size(kept)));
      }
      tag_free_list(kept);
      if (put != 0) {
        w->stopped = REF_ICON;
        ok = false;
      }
    }
  }
  mem_free(outer);
  return ok;
}

// Ranges of code tags map to roles: 1650 gives 4, 1800 gives 3 and 2500 gives 2, while the rest,
// including 2999, gives 1. list_role repeats the pattern 2000 higher with roles 8 higher, so 3800
// gives 11; the two should be changed together.
int16_t code_role(int16_t tag) {
  if (tag >= 2000 && tag <= 2998) return 2;
  if (tag >= 1700 && tag <= 1999) return 3;
  if (tag >= 1600 && tag <= 1699) return 4;
  return 1;
}
int16_t list_role(int16_t tag) {
  if (tag >= 4000 && tag <= 4998) return 10;
  if (tag >= 3700 && tag <= 3999) return 11;
  if (tag >= 3600 && tag <= 3699) return 12;
  return 9;
}

// Carries the walk and the role of the tag through the hooks' single user pointer; all references
// found in one tag share that role.
struct CodeWalk {
  Walk* w;
  int16_t role;
};

bool visit_code(RefCodeItem* item, void* user) {
  auto* c = static_cast<CodeWalk*>(user);
  Walk* w = c->w;
  RefRecord r;
  if (item->function) {
    ref_key_init_file(&r, REF_FUNCTION, nd_id_file(w->icon), item->number);
    r.role = c->role;
    if (!meet(w, &r)) return false;
    item->number = r.sub;
    return true;
  }
  // The variable and the icon it names are offered as found; a rewrite of
  // either moves the icon.
  const int16_t named = item->icon;
  ref_key_init_sub(&r, REF_VARIABLE, icon_ref(w->icon, static_cast<uint16_t>(named)), item->number);
  r.role = c->role;
  if (!meet(w, &r)) return false;
  item->number = r.sub;
  item->icon = number_of(r.target);
  if (named != 0) {
    ref_key_init(&r, REF_NAMED_ICON, icon_ref(w->icon, static_cast<uint16_t>(named)));
    r.role = c->role;
    if (!meet(w, &r)) return false;
    // The second visit wins only if it changed the number. If the variable visit moved icon 12 to
    // 20 and this one leaves 12 alone, the item keeps 20; storing 12 unconditionally would undo
    // the move.
    if (number_of(r.target) != named) item->icon = number_of(r.target);
  }
  return true;
}

bool visit_list(RefListItem* item, void* user) {
  auto* c = static_cast<CodeWalk*>(user);
  Walk* w = c->w;
  RefRecord r;
  switch (item->kind) {
    case 1: {
      // A variable in a list is handled as a code item with `function` 0, so it gets the same two
      // visits; the results are copied back only when both let the walk go on.
      RefCodeItem code{0, item->number, item->icon};
      if (!visit_code(&code, user)) return false;
      item->number = code.number;
      item->icon = code.icon;
      return true;
    }
    case 2:
    case 4:
    case 5:
    case 13:
    case 16:
    case 21:
    case 22:
    case 24:
    case 25:
      ref_key_init(&r, REF_ICON, icon_ref(w->icon, static_cast<uint16_t>(item->icon)));
      r.role = c->role;
      if (!meet(w, &r)) return false;
      item->icon = number_of(r.target);
      return true;
    case 17:
      ref_key_init_file(&r, REF_FUNCTION, nd_id_file(w->icon), item->number);
      r.role = c->role;
      if (!meet(w, &r)) return false;
      item->number = r.sub;
      return true;
    // Items of other kinds are passed over without a visit, and the walk continues.
    default:
      return true;
  }
}

// Tags from `low` to `high` handed to a walker of their data.
template <typename Step>
bool walk_tags(Walk* w, int16_t low, int16_t high, Step step) {
  // A walk that cannot see every tag has not visited every reference: a
  // set or a block that memory cannot hold stops it.
  KeySet tags = nd_data_tags(w->icon);
  if (!tags) return false;
  // The tag numbers are gathered before any data is walked, so the set can be freed at once and
  // storing a changed tag cannot disturb the loop.
  std::vector<int16_t> wanted;
  for (int i = 1, n = set_entry_count(tags); i <= n; ++i) {
    const int16_t t = set16_get(tags, i);
    if (t >= low && t <= high) wanted.push_back(t);
  }
  set_free(tags);
  for (int16_t t : wanted) {
    win::HGLOBAL data;
    if (!copy_tag(w->icon, t, &data)) return false;
    if (!data) continue;
    bool changed = false;
    const bool ok = step(t, data, &changed);
    // The size is read after the step, so a step that resized the block is stored at its new
    // length. If the step fails, its edits are discarded with the copy, but tags stored earlier in
    // the walk keep their changes.
    if (ok && changed && nd_put_hand(w->icon, t, data, static_cast<uint16_t>(mem_get_size(data))) != 0) {
      mem_free(data);
      if (!w->stopped) w->stopped = REF_VARIABLE;
      return false;
    }
    mem_free(data);
    if (!ok) return false;
  }
  return true;
}

bool walk_parts(Walk* w) {
  const IconId icon = w->icon;
  const int16_t type = nd_icon_type(icon);
  // 1. By icon type.
  if (type == ND_MOTION && !walk_number_at(w, 12, 0, REF_ROLE_OBJECT)) return false;
  if (type == ND_ERASE && !walk_number_list(w, 11, REF_ROLE_OBJECT)) return false;
  if (type == ND_INTERACTION && g_hooks.packed_text_refs) {
    win::HGLOBAL text;
    if (!copy_tag(icon, 17, &text)) {
      w->stopped = 4;
      return false;
    }
    if (text) {
      bool changed = false;
      // The lambda captures nothing, so the walk travels through the user pointer. It sets the
      // role before meet, which passes the record on to the visitor.
      int r = g_hooks.packed_text_refs(
          icon, text,
          [](RefRecord* rec, void* u) {
            auto* walk = static_cast<Walk*>(u);
            rec->role = REF_ROLE_OBJECT;
            return meet(walk, rec) ? 1 : 0;
          },
          w, &changed);
      if (r == 0 && changed && nd_put_hand(icon, 17, text, static_cast<uint16_t>(mem_get_size(text))) != 0)
        r = 4;
      mem_free(text);
      if (r != 0) {
        // If meet stopped the walk, its kind is kept; 4 stands for a failure in the hook or in
        // storing the text.
        if (!w->stopped) w->stopped = 4;
        return false;
      }
    }
  }
  if (type == ND_VIDEO && !walk_number_at(w, 32, 2, REF_ROLE_OBJECT)) return false;
  if (type == ND_NAVIGATE && g_hooks.navigate_target) {
    const uint16_t number = g_hooks.navigate_target(icon);
    RefRecord r;
    ref_key_init(&r, REF_ICON, icon_ref(icon, number));
    r.role = REF_ROLE_NAVIGATE;
    if (!meet(w, &r)) return false;
    const uint16_t now = static_cast<uint16_t>(number_of(r.target));
    // A target the visitor changed must be stored; without a hook to set it, the walk fails
    // instead of losing the change silently.
    if (now != number && (!g_hooks.set_navigate_target || !g_hooks.set_navigate_target(icon, now))) {
      w->stopped = REF_ICON;
      return false;
    }
  }
  // 2. A response of an interaction.
  const uint16_t parent = nd_header_link(icon, 0);
  // The response lists belong to icons whose parent is an interaction. The subtype then selects
  // which tag is walked.
  if (parent && nd_icon_type(icon_ref(icon, parent)) == ND_INTERACTION) {
    switch (nd_icon_subtype(icon)) {
      case 4:
        if (!walk_number_list(w, 39, REF_ROLE_TARGET_AREA)) return false;
        break;
      case 11:
        if (!walk_number_list(w, 30, REF_ROLE_HOT_OBJECT)) return false;
        break;
      case 12:
        if (!walk_senders(w)) return false;
        break;
      default:
        break;
    }
  }
  // 3. Compiled code.
  if (g_hooks.code_refs) {
    const bool ok = walk_tags(w, 1000, 2999, [w](int16_t tag, win::HGLOBAL data, bool* changed) {
      CodeWalk c{w, code_role(tag)};
      return g_hooks.code_refs(data, visit_code, &c, changed) == 0;
    });
    if (!ok) return false;
  }
  // 4. Stored reference lists.
  if (g_hooks.list_refs) {
    const bool ok = walk_tags(w, 3000, 4999, [w](int16_t tag, win::HGLOBAL data, bool* changed) {
      CodeWalk c{w, list_role(tag)};
      // The list hook gets plain bytes and a length, so it can rewrite items in place but not
      // resize the block, unlike the code hook, which receives the block itself.
      return g_hooks.list_refs(static_cast<uint8_t*>(mem_deref(data)),
                               static_cast<uint16_t>(mem_get_size(data)), visit_list, &c, changed) == 0;
    });
    if (!ok) return false;
  }
  // 5. The display text of an icon that keeps its own picture.
  if ((type == ND_DISPLAY || type == ND_INTERACTION) && nd_library_link(icon) == 0 &&
      g_hooks.display_text_refs) {
    // This hook reports no change flag, and nothing is stored here after it returns.
    const int r = g_hooks.display_text_refs(
        icon,
        [](RefRecord* rec, void* u) {
          rec->role = REF_ROLE_DISPLAY_TEXT;
          return meet(static_cast<Walk*>(u), rec) ? 1 : 0;
        },
        w);
    if (r != 0) {
      if (!w->stopped) w->stopped = 4;
      return false;
    }
  }
  return true;
}

int walk_icon(IconId icon, RefVisit visit, void* user, bool read_only) {
  // With no visitor or an invalid icon there is nothing to walk, and that counts as success.
  if (!visit || !nd_is_valid_icon(icon)) return 0;
  Walk w{icon, visit, user};
  w.read_only = read_only;
  // Attribute 2 remembers whether the icon holds references, and 0 skips its data entirely. Code
  // that adds a reference must therefore set it, or later walks will miss the new one.
  if (nd_get_attr(icon, 2) != 0) {
    // An early end leaves the attributes as they were, since a partial walk cannot tell that an
    // icon has no references.
    if (!walk_parts(&w)) return w.stopped ? w.stopped : 4;
  }
  if (read_only) return 0;
  nd_set_attr(icon, 2, w.any ? 1 : 0);
  const int16_t type = nd_icon_type(icon);
  if (type == ND_DISPLAY || type == ND_INTERACTION) nd_set_attr(icon, 0x2030102, w.text_icon ? 1 : 0);
  return 0;
}

}  // namespace

// Returns 0 after a complete walk, otherwise the nonzero stop value. Changes the visitor makes to
// a record are written back to the icon, and those already stored are not undone if the walk stops
// later.
int ref_walk_icon_refs(IconId icon, RefVisit visit, void* user) {
  return walk_icon(icon, visit, user, false);
}

// Leaves the attributes and old zero senders alone. The visitor must not change the records: the
// walkers shared with ref_walk_icon_refs would still store a changed number.
int ref_read_icon_refs(IconId icon, RefVisit visit, void* user) {
  return walk_icon(icon, visit, user, true);
}
