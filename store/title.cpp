// Icon titles: the title table of each open file, title hashes, the two
// title key sets, finding and renaming, the naming rules and the titles
// shown for icons that keep none of their own.
#include "store/title.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/charmap.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/sa.h"
#include "frame/set.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/pending.h"

namespace {

constexpr int ND_IX_TITLES = 2;
constexpr uint32_t kTitleBits = 0x00CFFFFFu;  // bits 0-19 and 22-23
constexpr IconAttrKey kOwnTitle = 0x2030520;  // a navigate icon's own-title flag
constexpr IconAttrKey kReferencedByName = 3;
constexpr IconAttrKey kMatchFlag = 0x1010102;    // a text-entry response's matching flag
constexpr IconAttrKey kMatchOption = 0x1010410;  // ... and the option it follows
constexpr int16_t kSubtypeTextEntry = 2;
constexpr int16_t kSubtypeConditional = 8;

// Both arrays are indexed by file number, and the second index of g_sets is the public set number
// less one. An entry is filled on first use by load_titles or load_set and then stays until
// ttl_release_file, so a null entry means not loaded or absent.
StringArray g_titles[ND_FILE_COUNT];
KeySet g_sets[ND_FILE_COUNT][2];  // set 1 and set 2
TitleHooks g_hooks{};

// Indexed like g_sets: position 0 belongs to set 1 and position 1 to set 2, and both arrays have
// to keep the same order.
const int kSetSlot[2] = {ND_IX_TITLE_SET_HIGH, ND_IX_TITLE_SET_OTHER};
const int16_t kSetType[2] = {ND_TYPE_TITLE_SET_HIGH, ND_TYPE_TITLE_SET_OTHER};

bool conversion_on() {
  return cmap_maps_icon_titles(g_charmap) != 0;
}

// The 22-bit offset is split around bits 20 and 21, which belong to something else. For a word
// holding 0x423456, the low part is 0x23456 and bits 22-23 give 1, so the offset is 0x123456.
uint32_t offset_of(uint32_t word) {
  return (word & 0xFFFFFu) | ((word >> 22) & 3u) << 20;
}

// The inverse of offset_of. The word is read first and merged back, so that bits 20-21 and 24-31
// keep their values; writing the offset alone would wipe them.
void put_offset(IconId id, uint32_t offset) {
  const uint32_t word = nd_header_word(id);
  nd_set_header_word(id, (word & ~kTitleBits) | (offset & 0xFFFFFu) | ((offset >> 20) & 3u) << 22);
}

// The range test comes first, so the file number is known to be a usable index into g_titles and
// g_sets before anything else looks at it. File 0 is refused.
bool valid_file(int file) {
  return file >= 1 && file < ND_FILE_COUNT && nd_file_entry(file) && nd_file_entry(file)->attached;
}

bool is_library(int file) {
  IconFileEntry* e = nd_file_entry(file);
  return e && (e->flags & ND_FILE_LIBRARY);
}

// ---- Key sets ----

void load_set(int file, int k) {
  // Loading is lazy and silent: on a missing record or a failure the entry stays null, and callers
  // treat that as a set without keys.
  if (g_sets[file][k]) return;
  const uint32_t number = nd_index_slot(file, kSetSlot[k]);
  if (!number) return;
  win::HGLOBAL h = rm_get_record(rm_make_id(file, number));
  if (!h) return;
  // A stored set holds only its keys; the set layer keeps its block in
  // 128-byte steps, and a count that claims more keys than the record holds
  // is cut to what is there.
  const uint32_t have = mem_get_size(h);
  // Rounds up to the next multiple of 128: 130 bytes give 256, 128 stay 128. An empty record gives
  // 0 here and is raised to 128 by the next line.
  uint32_t want = (have + 127) / 128 * 128;
  if (want < 128) want = 128;
  if (want != have) {
    win::HGLOBAL grown = mem_realloc(h, want, MEM_MOVABLE_ZERO);
    if (!grown) {
      rm_release_record(rm_make_id(file, number), 0);
      return;
    }
    // The record still refers to the old handle, so a block that came back under another one must
    // be handed over before it is used.
    if (!(grown == h)) rm_replace_block(rm_make_id(file, number), grown);
    h = grown;
    std::memset(static_cast<uint8_t*>(mem_deref(h)) + have, 0, want - have);
  }
  auto* p = static_cast<uint8_t*>(mem_deref(h));
  int16_t count = static_cast<int16_t>(p[0] | p[1] << 8);
  // Two bytes of count come first and each key takes two more, so a 10-byte record holds at most 4
  // keys. The limit is taken from the size before growing, since the added bytes are no keys.
  const int16_t most = static_cast<int16_t>(have >= 2 ? (have - 2) / 2 : 0);
  if (count < 0 || count > most) {
    count = count < 0 ? 0 : most;
    p[0] = static_cast<uint8_t>(count);
    p[1] = static_cast<uint8_t>(count >> 8);
  }
  g_sets[file][k] = h;
}

// Tries the stored set before creating one, so an existing record is not replaced by an empty set
// merely because it was not loaded yet.
bool make_set(int file, int k) {
  if (g_sets[file][k]) return true;
  load_set(file, k);
  if (g_sets[file][k]) return true;
  KeySet s = set_create();
  if (!s) return false;
  uint32_t number = nd_index_slot(file, kSetSlot[k]);
  if (!number) number = rm_free_record_number(rm_make_id(file, 2));
  if (!number || rm_put_record(rm_make_id(file, number), kSetType[k], s, set16_data_size(s)) != 0) {
    // The record did not take the block, so it is still ours to free. The index slot is set
    // further down, after the write has worked, so that it does not name a record that was not
    // stored.
    set_free(s);
    return false;
  }
  nd_set_index_slot(file, kSetSlot[k], number);
  g_sets[file][k] = s;
  return true;
}

// An emptied set gives up its record and its index slot.
void settle_set(int file, int k) {
  KeySet s = g_sets[file][k];
  if (!s || set_entry_count(s) > 0) return;
  // The id has to be worked out while the index slot still holds the number, because the slot is
  // cleared below. The record is released before it is deleted.
  const RecordId id = rm_make_id(file, nd_index_slot(file, kSetSlot[k]));
  rm_release_record(id, 0);
  rm_delete_record(id);
  nd_set_index_slot(file, kSetSlot[k], 0);
  g_sets[file][k] = nullptr;
}

int write_set(int file, int k) {
  KeySet s = g_sets[file][k];
  // A set that is not in memory has no changes to store, so this counts as success.
  if (!s) return 0;
  return rm_put_record(rm_make_id(file, nd_index_slot(file, kSetSlot[k])), kSetType[k], s,
                       set16_data_size(s));
}

// Writes nothing itself; write_set has to run first if changes are to be kept.
void release_set(int file, int k) {
  if (!g_sets[file][k]) return;
  rm_release_record(rm_make_id(file, nd_index_slot(file, kSetSlot[k])), 0);
  g_sets[file][k] = nullptr;
}

// Keys compare as signed 16-bit values, so icon number 40000 is held as -25536 and sorts before 4.
// Adding, removing and looking up must all use this same order, or the sorted search misses keys.
int sorted_compare(int16_t a, int16_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The second argument of the search picks the operation: 2 removes, 1 adds and 0 looks up.
// Removing the last key makes settle_set drop the whole set, so a KeySet fetched before this call
// must not be used after it.
void remove_from_set(IconId id, int k) {
  const int file = nd_id_file(id);
  load_set(file, k);
  if (!g_sets[file][k]) return;
  set16_search_sorted(g_sets[file][k], 2, static_cast<int16_t>(nd_id_number(id)), sorted_compare);
  settle_set(file, k);
}

// Creates the set when the file has none; false means that the set could not be made or the key
// could not be added.
bool add_to_set(IconId id, int k) {
  const int file = nd_id_file(id);
  if (!make_set(file, k)) return false;
  return set16_search_sorted(g_sets[file][k], 1, static_cast<int16_t>(nd_id_number(id)), sorted_compare) != 0;
}

bool has_high_chars(const char* text) {
  // Read as unsigned bytes, because with a signed char no value would exceed 127.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p > 127) return true;
  }
  return false;
}

// ---- The title table ----

bool load_titles(int file) {
  if (!valid_file(file)) return false;
  if (sa_is_open(&g_titles[file])) return true;
  const uint32_t number = nd_index_slot(file, ND_IX_TITLES);
  if (!number) return false;
  win::HGLOBAL h = rm_get_record(rm_make_id(file, number));
  if (!h) return false;
  // The string array works directly on the record's block. Whenever an edit changes that block's
  // handle, the record has to be told, as nd_set_title does.
  sa_attach(&g_titles[file], h);
  return sa_is_open(&g_titles[file]) != 0;
}

bool open_titles(int file) {
  if (load_titles(file)) return true;
  // A new table is made only when the index names none. If a slot is set but its record would not
  // load, the answer is false, so the stored titles are not replaced by an empty table.
  if (!valid_file(file) || nd_index_slot(file, ND_IX_TITLES)) return false;
  return nd_new_title_table(file) != 0;
}

// Each icon number owns two bytes, low byte first: icon 7 uses bytes 14 and 15. Without a loaded
// table, or with a number beyond its end, the call does nothing.
void set_hash(IconId id, uint16_t hash) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  if (!e || !e->title_hashes) return;
  const uint32_t at = 2u * nd_id_number(id);
  if (at + 2 > mem_get_size(e->title_hashes)) return;
  uint8_t* p = static_cast<uint8_t*>(mem_deref(e->title_hashes)) + at;
  p[0] = static_cast<uint8_t>(hash);
  p[1] = static_cast<uint8_t>(hash >> 8);
}

// 0 stands for no title or no table; it cannot be mistaken for a real hash, since nd_title_hash
// does not answer 0.
uint16_t stored_hash(IconId id) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  if (!e || !e->title_hashes) return 0;
  const uint32_t at = 2u * nd_id_number(id);
  if (at + 2 > mem_get_size(e->title_hashes)) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(mem_deref(e->title_hashes)) + at;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Adds d to the title offset of every icon of the file stored behind `after`.
void shift_offsets(int file, uint32_t after, int32_t d, uint16_t except) {
  const uint16_t count = nd_slot_count(file);
  for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < count; ++n) {
    if (n == except) continue;
    const IconId icon = nd_make_id(file, n);
    if (nd_icon_type(icon) == ND_FREE) continue;
    const uint32_t off = nd_title_offset(icon);
    // The comparison is strict, so the icon at `after` itself keeps its offset, and so do untitled
    // icons with offset 0. A negative d works through unsigned wrap-around: 300 with d = -5
    // becomes 295.
    if (off > after) put_offset(icon, off + static_cast<uint32_t>(d));
  }
}

// Width-folded, lower-cased copy used for comparing titles.
std::string folded(const char* text) {
  // Both nd_title_hash and the comparison in nd_find_title go through this copy. They have to
  // share it: titles that compare equal must have equal hashes, or the search by hash would skip
  // them.
  char buffer[ND_TITLE_MAX * 2];
  str_to_half_width(text, buffer, sizeof buffer, STR_WIDTH_LETTERS | STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS);
  str_lower(buffer);
  return buffer;
}

bool under_interaction(IconId id, int16_t subtype) {
  const IconId parent = nd_parent(id);
  return parent && nd_icon_type(parent) == ND_INTERACTION && nd_icon_subtype(id) == subtype;
}

void stored_title(IconId id, char* buffer, int size) {
  buffer[0] = '\0';
  const int file = nd_id_file(id);
  const uint32_t off = nd_title_offset(id);
  if (off && load_titles(file)) {
    sa_get_string(&g_titles[file], off, buffer, static_cast<uint32_t>(size));
    if (conversion_on()) {
      // Membership in set 2 marks text still in the Mac character set. Only the caller's copy is
      // converted here; the bytes in the table stay as they are until nd_convert_titles or
      // nd_set_title replaces them.
      load_set(file, 1);
      if (g_sets[file][1] &&
          set16_search_sorted(g_sets[file][1], 0, static_cast<int16_t>(nd_id_number(id)), sorted_compare))
        cmap_map_text(g_charmap, buffer, CMAP_MAC, CMAP_WIN);
    }
  }
}

}  // namespace

void title_set_hooks(const TitleHooks& hooks) {
  g_hooks = hooks;
}

void title_install_hooks(const TitleHooks& h) {
  if (h.navigate_auto_title) g_hooks.navigate_auto_title = h.navigate_auto_title;
  if (h.style_icon_title) g_hooks.style_icon_title = h.style_icon_title;
  if (h.file_title) g_hooks.file_title = h.file_title;
  if (h.condition_text) g_hooks.condition_text = h.condition_text;
  if (h.compile_condition) g_hooks.compile_condition = h.compile_condition;
  if (h.set_window_caption) g_hooks.set_window_caption = h.set_window_caption;
  if (h.broadcast_title_event) g_hooks.broadcast_title_event = h.broadcast_title_event;
  if (h.engine_title_notice) g_hooks.engine_title_notice = h.engine_title_notice;
  if (h.refresh_map_icon) g_hooks.refresh_map_icon = h.refresh_map_icon;
}

const TitleHooks& title_hooks() {
  return g_hooks;
}

// 0 means that the icon has no stored title. System icons, numbered below ND_FIRST_AUTHOR_ICON,
// get 0 whatever their header word holds.
uint32_t nd_title_offset(IconId id) {
  if (nd_id_number(id) < ND_FIRST_AUTHOR_ICON || !nd_header_ptr(id)) return 0;
  return offset_of(nd_header_word(id));
}

int nd_new_title_table(int file) {
  if (!valid_file(file)) return 0;
  if (sa_is_open(&g_titles[file])) return 1;
  uint32_t number = nd_index_slot(file, ND_IX_TITLES);
  if (!number) number = rm_free_record_number(rm_make_id(file, 2));
  if (!number) return 0;
  StringArray sa{};
  if (!sa_open(&sa, nullptr)) return 0;
  // The used size must be taken while the array is still open. The detached block is then stored
  // as a record and attached to g_titles, so the array and the record share one block; if storing
  // fails, it is freed here.
  const uint32_t used = sa_used_size(&sa);
  win::HGLOBAL h = sa_detach(&sa);
  if (rm_put_record(rm_make_id(file, number), ND_TYPE_TITLES, h, used) != 0) {
    mem_free(h);
    return 0;
  }
  nd_set_index_slot(file, ND_IX_TITLES, number);
  sa_attach(&g_titles[file], h);
  return 1;
}

// The result speaks for the title table alone; a file without either key set is normal and still
// gives 1.
int nd_load_title_tables(int file) {
  if (!load_titles(file)) return 0;
  load_set(file, 0);
  load_set(file, 1);
  return 1;
}

void nd_get_title(IconId id, char* buffer, int size) {
  if (!buffer || size < 1) return;
  buffer[0] = '\0';
  if (!nd_header_ptr(id)) return;
  // The own-title flag decides, not the stored text: with the flag off, a navigate icon gets the
  // hook's title, or an empty one when no hook is installed.
  if (nd_icon_type(id) == ND_NAVIGATE && !nd_get_attr(id, kOwnTitle)) {
    if (g_hooks.navigate_auto_title) g_hooks.navigate_auto_title(id, buffer, size);
    return;
  }
  stored_title(id, buffer, size);
}

// System icons are accepted without storing anything, and a null or empty title removes the stored
// one. Otherwise the text, the offsets behind it, the hash and both key sets are brought into
// step, and each of them must be kept so when this changes.
bool nd_set_title(IconId id, const char* title) {
  if (nd_id_number(id) < ND_FIRST_AUTHOR_ICON) return true;
  const bool navigate = nd_icon_type(id) == ND_NAVIGATE;
  if (!title || !*title) {
    nd_remove_title(id);
    if (navigate) nd_set_attr(id, kOwnTitle, 0);
    return true;
  }
  const int file = nd_id_file(id);
  if (!open_titles(file)) return false;
  StringArray* sa = &g_titles[file];
  char text[ND_TITLE_MAX];
  str_copy_bounded(text, title, sizeof text);
  const uint32_t off = nd_title_offset(id);
  const uint32_t used = sa_used_size(sa);
  const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
  // Offsets are 22 bits: near the limit, refuse a title whose storing could
  // take any offset past it.
  if (used > ND_TITLE_OFFSET_MAX - (ND_TITLE_MAX + 1) && used + length > ND_TITLE_OFFSET_MAX) return false;
  const win::HGLOBAL before = sa->block;
  if (off) {
    // d is the change in size, and the texts stored behind move by it: with d = 1 an offset of 120
    // becomes 121. Since d is 0 for a text of equal size, success is judged by the stored size
    // instead.
    const int32_t d = sa_replace_string(sa, off, text);
    if (sa_string_size(sa, off) != length) return false;
    if (d) shift_offsets(file, off, d, nd_id_number(id));
  } else {
    const uint32_t at = sa_add_string(sa, text, 0);
    if (!at) return false;
    put_offset(id, at);
    // Without the flag, nd_get_title would go on answering the automatic title.
    if (navigate) nd_set_attr(id, kOwnTitle, 1);
  }
  // Editing may have changed the block's handle, and the record must follow, or a later release or
  // write would work on the old one.
  if (!(sa->block == before))
    rm_replace_block(rm_make_id(file, nd_index_slot(file, ND_IX_TITLES)), sa->block);
  set_hash(id, nd_title_hash(text));
  // The new text counts as already converted, so the icon leaves set 2; otherwise stored_title
  // would map its characters a second time.
  remove_from_set(id, 1);
  if (conversion_on() && has_high_chars(text)) {
    if (!add_to_set(id, 0)) return false;
  } else {
    remove_from_set(id, 0);
  }
  nd_mark_changed(id);
  return true;
}

void nd_remove_title(IconId id) {
  const int file = nd_id_file(id);
  const uint32_t off = nd_title_offset(id);
  if (off && load_titles(file)) {
    const uint32_t removed = sa_delete_string(&g_titles[file], off);
    put_offset(id, 0);
    set_hash(id, 0);
    // The gap is closed by moving later offsets down: removing 12 bytes at offset 100 turns 140
    // into 128.
    if (removed) shift_offsets(file, off, -static_cast<int32_t>(removed), nd_id_number(id));
    nd_mark_changed(id);
  }
  // Done even for an icon without a stored title, since a number left in a set would apply to
  // whatever icon carries it next.
  if (nd_id_number(id) >= ND_FIRST_AUTHOR_ICON && valid_file(file)) {
    remove_from_set(id, 0);
    remove_from_set(id, 1);
  }
}

int nd_title_in_set(IconId id, int set) {
  const int file = nd_id_file(id);
  if (!valid_file(file) || (set != 1 && set != 2)) return 0;
  load_set(file, set - 1);
  KeySet s = g_sets[file][set - 1];
  return s && set16_search_sorted(s, 0, static_cast<int16_t>(nd_id_number(id)), sorted_compare) ? 1 : 0;
}

void nd_add_to_title_set(IconId id, int set) {
  if ((set == 1 || set == 2) && valid_file(nd_id_file(id))) add_to_set(id, set - 1);
}

// Folds the text first, so "AB" and "ab" agree: 'a' gives 97, then 98 + 4 * 97 = 486. Only the
// first byte of a double-byte character counts. A null or empty text gives 1, which leaves 0 free
// to mean untitled.
uint16_t nd_title_hash(const char* text) {
  const std::string t = folded(text ? text : "");
  uint16_t h = 0;
  for (const char* p = t.c_str(); *p; p = str_next_char(p)) {
    // Bytes above 127 count as negative, so 0xE4 adds -28. Hashes are kept in the file, so a
    // change to this arithmetic would make stored tables disagree with fresh ones.
    const int lead = static_cast<signed char>(*p);
    const int16_t signed_h = static_cast<int16_t>(h);
    h = static_cast<uint16_t>(lead + 4 * h + (signed_h >> 14));
  }
  return h ? h : 1;
}

void nd_set_title_hash(IconId id, uint16_t hash) {
  set_hash(id, hash);
}

int nd_load_title_hashes(int file) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->attached || is_library(file)) return 0;
  if (e->title_hashes) return 1;
  const uint32_t size = 2u * nd_slot_count(file);
  const uint32_t number = nd_index_slot(file, ND_IX_TITLE_HASHES);
  win::HGLOBAL h = number ? rm_get_record(rm_make_id(file, number)) : nullptr;
  // The file may have gained icon slots since the table was written; the added entries are cleared
  // to 0, meaning untitled.
  if (h && mem_get_size(h) < size) {
    const uint32_t have = mem_get_size(h);
    if (!mem_realloc(h, size, MEM_MOVABLE_ZERO)) {
      rm_release_record(rm_make_id(file, number), 0);
      return 0;
    }
    std::memset(static_cast<uint8_t*>(mem_deref(h)) + have, 0, size - have);
  }
  // A new table is all zeros and matches no name. nd_find_title relies on the table as soon as it
  // is loaded, so titles already in the file are not found until nd_build_title_hashes has filled
  // it.
  if (!h) {
    h = mem_alloc(size, MEM_MOVABLE_ZERO);
    if (!h) return 0;
    uint32_t n = number ? number : rm_free_record_number(rm_make_id(file, 2));
    if (!n || rm_put_record(rm_make_id(file, n), ND_TYPE_TITLE_HASHES, h, size) != 0) {
      mem_free(h);
      return 0;
    }
    nd_set_index_slot(file, ND_IX_TITLE_HASHES, n);
  }
  e->title_hashes = h;
  return 1;
}

void nd_release_title_hashes(int file) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->title_hashes) return;
  rm_release_record(rm_make_id(file, nd_index_slot(file, ND_IX_TITLE_HASHES)), 0);
  e->title_hashes = nullptr;
}

int nd_write_title_hashes(int file, int release_sets) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->title_hashes) return 0;
  uint32_t number = nd_index_slot(file, ND_IX_TITLE_HASHES);
  if (!number) {
    number = rm_free_record_number(rm_make_id(file, 2));
    if (!number) return 5003;
    nd_set_index_slot(file, ND_IX_TITLE_HASHES, number);
  }
  int r = rm_put_record(rm_make_id(file, number), ND_TYPE_TITLE_HASHES, e->title_hashes,
                        2u * nd_slot_count(file));
  // The sets are let go whatever the write answered, and they are not written here; r reports on
  // the hashes alone.
  if (release_sets) {
    release_set(file, 0);
    release_set(file, 1);
  }
  return r;
}

void nd_build_title_hashes(int file) {
  if (!nd_load_title_hashes(file)) return;
  const uint16_t count = nd_slot_count(file);
  set_hash(nd_make_id(file, 0), 0);
  for (uint32_t n = 1; n < count; ++n) {
    const IconId icon = nd_make_id(file, n);
    char title[ND_TITLE_MAX];
    title[0] = '\0';
    // The hash is taken from the text as stored_title converts it, which is the form nd_find_title
    // compares. Free slots and system icons end up with 0.
    if (nd_icon_type(icon) != ND_FREE) stored_title(icon, title, sizeof title);
    set_hash(icon, title[0] ? nd_title_hash(title) : 0);
  }
}

// Answers the first match, and sets *unique to 1 when there is exactly one. The search stops at
// the second match, as more would not change either answer. First means lowest icon number with
// hashes loaded, and first in walk order without them.
IconId nd_find_title(int file, const char* name, uint16_t except, int* unique) {
  if (unique) *unique = 0;
  if (!name || !valid_file(file)) return 0;
  struct Find {
    std::string wanted;
    uint16_t except;
    IconId first = 0;
    int found = 0;
  } f{folded(name), except};
  auto consider = [](IconId icon, Find* find) {
    if (nd_id_number(icon) == find->except || !nd_title_offset(icon)) return;
    char title[ND_TITLE_MAX];
    stored_title(icon, title, sizeof title);
    if (folded(title) != find->wanted) return;
    if (!find->first) find->first = icon;
    ++find->found;
  };
  if (nd_file_entry(file)->title_hashes) {
    const uint16_t hash = nd_title_hash(name);
    const uint16_t count = nd_slot_count(file);
    for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < count && f.found < 2; ++n) {
      const IconId icon = nd_make_id(file, n);
      // The hash only narrows the choice, because different titles can share one: "ab" and "b^"
      // both give 486. The texts are therefore compared in consider.
      if (nd_icon_type(icon) != ND_FREE && stored_hash(icon) == hash) consider(icon, &f);
    }
  } else {
    const IconId root = nd_make_id(file, is_library(file) ? 2 : 1);
    struct Ctx {
      Find* find;
      void (*consider)(IconId, Find*);
    } ctx{&f, +consider};
    // The walk takes a plain function pointer, so its callback captures nothing and reaches both
    // the search state and consider through ctx. Answering 0 ends the walk.
    nd_walk(
        root, 1,
        [](IconId icon, void* user) {
          auto* c = static_cast<Ctx*>(user);
          c->consider(icon, c->find);
          return c->find->found < 2 ? 1 : 0;
        },
        &ctx);
  }
  if (unique) *unique = f.found == 1;
  return f.first;
}

IconId nd_walk_titles(IconId start, int mode, NdTitleVisit visit, void* user) {
  struct Ctx {
    NdTitleVisit visit;
    void* user;
  } ctx{visit, user};
  if (!visit) return 0;
  return nd_walk(
      start, mode,
      [](IconId icon, void* u) {
        auto* c = static_cast<Ctx*>(u);
        char title[ND_TITLE_MAX];
        title[0] = '\0';
        if (nd_title_offset(icon)) stored_title(icon, title, sizeof title);
        // Untitled icons are passed over by answering 1, which continues the walk; otherwise the
        // visitor decides. The title lies in a local buffer, so a visitor that wants to keep it
        // must copy it.
        return title[0] ? c->visit(icon, title, c->user) : 1;
      },
      &ctx);
}

void nd_convert_titles(int file) {
  if (!conversion_on() || !load_titles(file)) return;
  load_set(file, 1);
  KeySet other = g_sets[file][1];
  // Set 1 is made ready before any text is touched, so a failure leaves the titles unconverted and
  // still marked in set 2.
  if (!other || !make_set(file, 0)) return;
  std::vector<uint32_t> done;
  const int n = set_entry_count(other);
  for (int i = 1; i <= n; ++i) {
    const IconId icon = nd_make_id(file, static_cast<uint16_t>(set16_get(other, i)));
    const uint32_t off = nd_title_offset(icon);
    if (!off) continue;
    bool seen = false;
    // Icons may share one offset, and mapping the same text twice would garble it. Each offset is
    // converted once, while the hash and set 1 are updated for every titled icon in the set.
    for (uint32_t d : done) seen = seen || d == off;
    if (!seen) {
      cmap_map_string_at(g_charmap, &g_titles[file], off, CMAP_MAC, CMAP_WIN);
      done.push_back(off);
    }
    char title[ND_TITLE_MAX];
    sa_get_string(&g_titles[file], off, title, sizeof title);
    set_hash(icon, nd_title_hash(title));
    if (has_high_chars(title)) add_to_set(icon, 0);
  }
  // With the keys gone, stored_title stops converting these titles on reading, and settle_set
  // gives up the set's record.
  set_remove_all(other);
  settle_set(file, 1);
}

// Adds to set 1 when needed but does not take an icon out of it; nd_set_title and nd_remove_title
// do that.
void nd_note_high_title(IconId id) {
  char title[ND_TITLE_MAX];
  stored_title(id, title, sizeof title);
  if (has_high_chars(title)) add_to_set(id, 0);
}

void title_get(IconId id, char* buffer, int size) {
  if (!buffer || size < 1) return;
  buffer[0] = '\0';
  if (!nd_header_ptr(id)) return;
  const int file = nd_id_file(id);
  const uint16_t number = nd_id_number(id);
  // The order of the cases matters: a conditional response shows its condition, a root icon its
  // file's title and a child of icon 3 its style title, all from hooks. Ordinary icons come last.
  // A missing hook leaves the text empty and does not fall through to the stored title.
  if (under_interaction(id, kSubtypeConditional)) {
    if (g_hooks.condition_text) g_hooks.condition_text(id, buffer, size);
    return;
  }
  if (number == (is_library(file) ? 2 : 1)) {
    if (g_hooks.file_title) g_hooks.file_title(file, buffer, size);
    return;
  }
  const IconId parent = nd_parent(id);
  if (parent && nd_id_number(parent) == 3) {
    if (g_hooks.style_icon_title) g_hooks.style_icon_title(file, id, buffer, size);
    return;
  }
  nd_get_title(id, buffer, size);
}

void title_display(IconId id, char* buffer, int size) {
  title_get(id, buffer, size);
  if (!buffer || size < 1) return;
  // Any character other than a space or tab makes the title worth showing as it is; the substitute
  // below is for blank ones.
  for (const char* p = buffer; *p; ++p) {
    if (*p != ' ' && *p != '\t') return;
  }
  char format[64], type_name[64];
  str_load_resource(format, sizeof format, 6711, 0);
  const int type = nd_icon_type(id);
  type_name[0] = '\0';
  // Types 1 to 15 use strings 0 to 14; for another type the name stays empty and the number alone
  // identifies the icon.
  if (type >= 1 && type <= 15) str_load_resource(type_name, sizeof type_name, 6972, type - 1);
  // The format holds one text and one number: fill them in here rather than
  // hand a loaded text to a formatter as its format.
  std::string out;
  int fields = 0;
  for (const char* p = format; *p; ++p) {
    // The two fields are filled once each and in this order. A format of "%s #%ld" with the name
    // "Map" and id 70 would give "Map #70", while a repeated or misplaced field is copied as plain
    // text. The number is the whole icon id, file part included.
    if (p[0] == '%' && p[1] == 's' && fields == 0) {
      out += type_name;
      ++p;
      ++fields;
    } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd' && fields == 1) {
      out += std::to_string(id);
      p += 2;
      ++fields;
    } else {
      out += *p;
    }
  }
  str_copy_bounded(buffer, out.c_str(), size);
}

bool title_is_reserved(const char* name) {
  if (!name) return false;
  for (int i = 0; i < 5; ++i) {
    char word[64];
    // A word that does not load is skipped, so that its empty buffer cannot match an empty name.
    if (str_load_resource(word, sizeof word, 1232, i) > 0 && str_compare_nocase(word, name) == 0) return true;
  }
  return false;
}

namespace {

// 0 when the name may be used, else the message that says why not.
int conflict_message(IconId id, const char* name) {
  // Duplicate titles are allowed as long as names are not used to refer to icons. Message 10 means
  // a reserved word, 4 that this icon is referenced by name and the title is taken, 5 that the
  // icon already holding the title is referenced by name.
  const bool referenced = nd_get_attr(id, kReferencedByName) != 0;
  if (referenced && title_is_reserved(name)) return 10;
  int unique = 0;
  const IconId other = nd_find_title(nd_id_file(id), name, nd_id_number(id), &unique);
  if (!other) return 0;
  if (referenced) return 4;
  if (nd_get_attr(other, kReferencedByName)) return 5;
  return 0;
}

}  // namespace

// The silent form of title_check, which shows the message to the user.
bool title_conflicts(IconId id, const char* name) {
  return conflict_message(id, name) != 0;
}

bool title_check(IconId id, const char* name) {
  const int message = conflict_message(id, name);
  if (!message) return true;
  show_message(message, name);
  return false;
}

void title_update_pattern_flag(IconId id, const char* pattern) {
  if (!under_interaction(id, kSubtypeTextEntry)) return;
  const char* p = pattern ? pattern : "";
  if (*p == '*') {
    ++p;
    while (*p == ' ') ++p;
  }
  // With the option on, "* -- any" leaves "-- any" and gives 1, while "*dog" leaves "dog" and
  // gives 0. A pattern that is empty or starts with "--" also gives 1.
  const int match = nd_get_attr(id, kMatchOption) && (!*p || std::strncmp(p, "--", 2) == 0) ? 1 : 0;
  // Comparing first avoids a redraw when nothing changed. The parent is refreshed because the
  // interaction's window shows the flowline.
  if (nd_get_attr(id, kMatchFlag) != match) {
    nd_set_attr(id, kMatchFlag, match);
    if (g_hooks.refresh_map_icon) g_hooks.refresh_map_icon(nd_parent(id));
  }
}

int title_rename_icon(IconId id, const char* title) {
  if (!title) title = "";
  if (under_interaction(id, kSubtypeTextEntry)) {
    title_update_pattern_flag(id, title);
  } else if (under_interaction(id, kSubtypeConditional)) {
    // A condition is not stored as a title here; the hook compiles and keeps it, and its result is
    // passed on. Without a hook the answer is 18.
    if (!g_hooks.compile_condition) return 18;
    return g_hooks.compile_condition(id, title);
  }
  if (!nd_set_title(id, title)) return 11;
  if (!nd_is_within(id, nd_make_id(nd_id_file(id), 2)) && g_hooks.engine_title_notice)
    g_hooks.engine_title_notice(id);
  return 0;
}

void title_refresh_windows(IconId id) {
  char caption[ND_TITLE_MAX];
  // Reads the title back, so this has to be called after the change has been stored.
  title_get(id, caption, sizeof caption);
  if (g_hooks.set_window_caption) {
    // Library content is registered by its file's entry in the open-files
    // list, the rest by the icon.
    const bool library = nd_is_within(id, nd_make_id(nd_id_file(id), 2));
    const uint32_t data = library ? static_cast<uint32_t>(nd_id_file(id)) : id;
    for (int kind : {1, 4, 5}) g_hooks.set_window_caption(kind, data, caption);
  }
  if (g_hooks.broadcast_title_event) g_hooks.broadcast_title_event(id);
}

void title_unique(int file, char* buffer, int size) {
  struct Names {
    std::vector<std::string> all;
    size_t at = 0;
  } names;
  // The names are copied out first, and the list stays unchanged while nd_unique_name runs, so the
  // pointers handed to it remain valid. The callback ends the list with null; an invalid file
  // gives an empty list.
  const uint16_t count = valid_file(file) ? nd_slot_count(file) : 0;
  for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < count; ++n) {
    const IconId icon = nd_make_id(file, n);
    if (nd_icon_type(icon) == ND_FREE || !nd_title_offset(icon)) continue;
    char title[ND_TITLE_MAX];
    stored_title(icon, title, sizeof title);
    if (title[0]) names.all.emplace_back(title);
  }
  nd_unique_name(
      buffer, size, 1,
      [](void* user) -> const char* {
        auto* n = static_cast<Names*>(user);
        return n->at < n->all.size() ? n->all[n->at++].c_str() : nullptr;
      },
      &names);
}

// ---- The icon store's calls ----

bool ttl_set_icon_title(IconId icon, const char* title) {
  return nd_set_title(icon, title);
}

// Unlike nd_get_title, this answers the stored text alone, so a navigate icon with an automatic
// title comes back empty.
void ttl_get_icon_title(IconId icon, char* buffer, int size) {
  if (!buffer || size < 1) return;
  buffer[0] = '\0';
  if (nd_title_offset(icon)) stored_title(icon, buffer, size);
}

// The icon's header must still be readable at this point, because the offset of the text to delete
// comes from it.
void ttl_icon_freed(IconId icon) {
  nd_remove_title(icon);
}

// Writes the title table, then the sets, then the hashes, and stops at the first error with the
// later parts unwritten. Parts that are not loaded are passed over.
int ttl_flush_file(int file) {
  if (!valid_file(file)) return 0;
  if (sa_is_open(&g_titles[file])) {
    StringArray* sa = &g_titles[file];
    if (int r = rm_put_record(rm_make_id(file, nd_index_slot(file, ND_IX_TITLES)), ND_TYPE_TITLES, sa->block,
                              sa_used_size(sa)))
      return r;
  }
  for (int k = 0; k < 2; ++k) {
    if (int r = write_set(file, k)) return r;
  }
  return nd_write_title_hashes(file, 0);
}

// Nothing is written here, so ttl_flush_file has to run first to keep changes. The plain range
// test lets it work for a file that is no longer attached. The hashes are let go separately by
// nd_release_title_hashes.
void ttl_release_file(int file) {
  if (file < 1 || file >= ND_FILE_COUNT) return;
  nd_release_library_names(file);
  release_set(file, 0);
  release_set(file, 1);
  if (!sa_is_open(&g_titles[file])) return;
  // The block belongs to the record, so the array lets go of it before the record is released and
  // keeps no handle to it.
  sa_detach(&g_titles[file]);
  rm_release_record(rm_make_id(file, nd_index_slot(file, ND_IX_TITLES)), 0);
}

void ttl_build_hashes(int file) {
  nd_build_title_hashes(file);
}
