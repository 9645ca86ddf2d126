// Library links and library names of the icons of a file.
#include "store/ndlib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/mem32_w.h"
#include "frame/sa.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/pending.h"

namespace {

// Keeps a library name and a library link for the icons of each file. A name is a string in the
// file's string array here, found through a name table of four bytes per icon whose upper 24 bits
// are the string's offset, 0 meaning no name. Both are loaded on first use from records named in
// index slots, the name table before the strings. Replacing or deleting a string moves those
// behind it, so the other icons' offsets are then corrected. Links do not use these tables; they
// are a plain icon attribute.
StringArray g_names[ND_FILE_COUNT];

// The link lives in the attribute ND_ATTR_ENTRY_PANE, so this test keeps that attribute of other
// icon types from being read as a link or overwritten by one.
bool link_type(int16_t type) {
  return type == ND_DISPLAY || type == ND_INTERACTION || type == ND_CALC || type == ND_MOVIE ||
         type == ND_SOUND;
}

// The icon's name-table entry, or null.
uint8_t* name_entry(IconId id) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  if (!e || !e->names) return nullptr;
  const uint32_t at = 4u * nd_id_number(id);
  // Icon 5 owns bytes 20 to 23, so the table must be at least 24 bytes long; an icon past the end
  // has no entry.
  if (at + 4 > mem_get_size(e->names)) return nullptr;
  return static_cast<uint8_t*>(mem_deref(e->names)) + at;
}

uint32_t rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t name_offset(IconId id) {
  const uint8_t* p = name_entry(id);
  // An entry of 0x00012A07 gives offset 0x12A; the low byte 07 is not part of the offset, and
  // every write of an offset preserves it.
  return p ? rd32(p) >> 8 : 0;
}

void set_name_offset(IconId id, uint32_t offset) {
  if (uint8_t* p = name_entry(id)) wr32(p, (rd32(p) & 0xFFu) | (offset << 8));
  nd_mark_changed(id);
}

// Adds d to the name offset of every icon whose name lies behind `after`.
void shift_offsets(int file, uint32_t after, int32_t d, uint16_t except) {
  const uint16_t count = nd_slot_count(file);
  for (uint32_t n = 1; n < count; ++n) {
    if (n == except) continue;
    const IconId icon = nd_make_id(file, n);
    const uint32_t off = name_offset(icon);
    // Offset 0 never passes this test, so icons without a name stay that way. With `after` 40 and
    // d = 3, offsets 40 and 52 become 40 and 55; a negative d works too, as the unsigned sum wraps
    // round.
    if (off > after) {
      if (uint8_t* p = name_entry(icon)) wr32(p, (rd32(p) & 0xFFu) | ((off + d) << 8));
    }
  }
}

bool ensure_names(int file) {
  if (nd_load_library_names(file)) return true;
  nd_new_library_names(file);
  // nd_new_library_names reports nothing, so success is read from whether the array is now open.
  return sa_is_open(&g_names[file]) != 0;
}

}  // namespace

uint16_t nd_library_link(IconId id) {
  if (!link_type(nd_icon_type(id))) return 0;
  return static_cast<uint16_t>(nd_get_attr(id, ND_ATTR_ENTRY_PANE));
}

void nd_set_library_link(IconId id, uint16_t number) {
  if (!link_type(nd_icon_type(id))) return;
  // A number above 32767 is stored as a negative value and comes back whole through the uint16_t
  // cast in nd_library_link: 40000 is kept as -25536 and read as 40000.
  nd_set_attr(id, ND_ATTR_ENTRY_PANE, static_cast<int16_t>(number));
}

bool nd_load_name_table(int file) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->attached) return false;
  if (e->names) return true;
  const uint32_t number = nd_index_slot(file, ND_IX_NAMES);
  if (!number) return false;
  win::HGLOBAL h = rm_get_record(rm_make_id(file, number));
  if (!h) return false;
  const uint32_t want = 4u * nd_slot_count(file);
  // The old size is needed after the block has grown, to clear just the new tail. With 50 slots
  // and a 160-byte record, the table grows to 200 bytes and icons 40 to 49 get zero entries.
  const uint32_t have = mem_get_size(h);
  if (have < want) {
    // A short table reads as entries without names.
    if (!mem_realloc(h, want, MEM_MOVABLE_ZERO)) {
      rm_release_record(rm_make_id(file, number), 0);
      return false;
    }
    std::memset(static_cast<uint8_t*>(mem_deref(h)) + have, 0, want - have);
  }
  // Set only once the table is full size, so a failed load leaves no table and the next call tries
  // again.
  e->names = h;
  return true;
}

bool nd_new_name_table(int file) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->attached) return false;
  if (e->names) return true;
  const uint32_t size = 4u * nd_slot_count(file);
  win::HGLOBAL h = mem_alloc(size, MEM_MOVABLE_ZERO);
  if (!h) return false;
  uint32_t number = nd_index_slot(file, ND_IX_NAMES);
  if (!number) number = rm_new_record(rm_make_id(file, 0), ND_TYPE_NAMES);
  // The index slot is set only after the record has been stored; on failure the block is freed
  // here and the slot keeps its former value.
  if (!number || rm_put_record(rm_make_id(file, number), ND_TYPE_NAMES, h, size) != 0) {
    mem_free(h);
    return false;
  }
  nd_set_index_slot(file, ND_IX_NAMES, number);
  e->names = h;
  return true;
}

void nd_new_library_names(int file) {
  if (file < 1 || file >= ND_FILE_COUNT) return;
  // The strings are of no use without the offsets that point into them, so the name table has to
  // exist first.
  if (!nd_load_name_table(file) && !nd_new_name_table(file)) return;
  if (sa_is_open(&g_names[file])) return;
  uint32_t number = nd_index_slot(file, ND_IX_LIBRARY_NAMES);
  if (!number) number = rm_new_record(rm_make_id(file, 0), ND_TYPE_LIBRARY_NAMES);
  if (!number) return;
  StringArray sa{};
  if (!sa_open(&sa, nullptr)) return;
  // The used size is taken while the array still holds its block. The detached block then becomes
  // the record's data and, once stored, the live array of the file.
  const uint32_t used = sa_used_size(&sa);
  win::HGLOBAL h = sa_detach(&sa);
  if (rm_put_record(rm_make_id(file, number), ND_TYPE_LIBRARY_NAMES, h, used) != 0) {
    mem_free(h);
    return;
  }
  nd_set_index_slot(file, ND_IX_LIBRARY_NAMES, number);
  sa_attach(&g_names[file], h);
}

bool nd_load_library_names(int file) {
  if (file < 1 || file >= ND_FILE_COUNT) return false;
  if (sa_is_open(&g_names[file])) return true;
  if (!nd_load_name_table(file)) return false;
  const uint32_t number = nd_index_slot(file, ND_IX_LIBRARY_NAMES);
  if (!number) return false;
  win::HGLOBAL h = rm_get_record(rm_make_id(file, number));
  if (!h) return false;
  sa_attach(&g_names[file], h);
  return sa_is_open(&g_names[file]) != 0;
}

void nd_release_library_names(int file) {
  if (file < 1 || file >= ND_FILE_COUNT || !sa_is_open(&g_names[file])) return;
  // ndlib_flush_names writes nothing once the array is closed, so a flush has to come before this
  // call.
  sa_detach(&g_names[file]);
  rm_release_record(rm_make_id(file, nd_index_slot(file, ND_IX_LIBRARY_NAMES)), 0);
}

void nd_get_alt_name(IconId id, char* buffer, int size) {
  if (!buffer || size < 1) return;
  // Cleared first, so an icon without a name, or a file without names, yields an empty string.
  buffer[0] = '\0';
  const int file = nd_id_file(id);
  if (nd_id_number(id) < ND_FIRST_AUTHOR_ICON || !nd_load_library_names(file)) return;
  const uint32_t off = name_offset(id);
  if (off) sa_get_string(&g_names[file], off, buffer, static_cast<uint32_t>(size));
}

void nd_set_alt_name(IconId id, const char* name) {
  if (nd_id_number(id) < ND_FIRST_AUTHOR_ICON) return;
  if (!name || !*name) {
    nd_remove_alt_name(id);
    return;
  }
  const int file = nd_id_file(id);
  if (!ensure_names(file) || !name_entry(id)) return;
  StringArray* sa = &g_names[file];
  // Adding or replacing a string can leave the array with another block. The handle is compared at
  // the end, and the record is pointed at the new block if it differs.
  const win::HGLOBAL before = sa->block;
  const uint32_t off = name_offset(id);
  if (!off) {
    const uint32_t at = sa_add_string(sa, name, 0);
    // An answer of 0 means the string was not added, and the icon stays without a name.
    if (at) set_name_offset(id, at);
  } else {
    // The string keeps its own offset and d is the change in length, so only the names behind it
    // have to move.
    const int32_t d = sa_replace_string(sa, off, name);
    if (d) shift_offsets(file, off, d, nd_id_number(id));
    nd_mark_changed(id);
  }
  if (!(sa->block == before))
    rm_replace_block(rm_make_id(file, nd_index_slot(file, ND_IX_LIBRARY_NAMES)), sa->block);
}

void nd_remove_alt_name(IconId id) {
  const int file = nd_id_file(id);
  if (nd_id_number(id) < ND_FIRST_AUTHOR_ICON || !nd_load_library_names(file)) return;
  const uint32_t off = name_offset(id);
  if (!off) return;
  const uint32_t removed = sa_delete_string(&g_names[file], off);
  set_name_offset(id, 0);
  // If 6 bytes went at offset 40, a name at offset 46 is now found at 40 and one at 60 is found at
  // 54.
  if (removed) shift_offsets(file, off, -static_cast<int32_t>(removed), nd_id_number(id));
}

IconId nd_enum_alt_names(int file, NdAltNameVisit visit, void* user) {
  if (!visit || !nd_load_library_names(file)) return 0;
  const uint16_t count = nd_slot_count(file);
  for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < count; ++n) {
    const IconId icon = nd_make_id(file, n);
    if (nd_icon_type(icon) == ND_FREE) continue;
    char name[ND_TITLE_MAX];
    nd_get_alt_name(icon, name, sizeof name);
    // A visitor answers 0 to stop, and that icon is returned; a full pass returns 0. The name lies
    // in a local buffer, so a visitor that wants to keep it must copy it.
    if (name[0] && visit(icon, name, user) == 0) return icon;
  }
  return 0;
}

IconId nd_find_alt_name(int file, int16_t type, const char* name, uint16_t except) {
  struct Find {
    int16_t type;
    const char* name;
    uint16_t except;
  } find{type, name, except};
  return nd_enum_alt_names(
      file,
      [](IconId icon, const char* n, void* user) {
        auto* f = static_cast<Find*>(user);
        if (nd_id_number(icon) == f->except || nd_icon_type(icon) != f->type) return 1;
        // A match answers 0 to end the enumeration, which makes the matching icon the result. Case
        // is ignored.
        return str_compare_nocase(n, f->name) == 0 ? 0 : 1;
      },
      &find);
}

// Builds a name from the base of `buffer` and a number one above the highest in use. "Picture 12"
// has the base "Picture "; if `next` yields "Picture 3" and "Picture 7", the result is "Picture
// 8".
void nd_unique_name(char* buffer, int size, int start_empty, NdNameSource next, void* user) {
  if (!buffer || size < 4) return;
  // Strip trailing digits (with double-byte text, characters of the digit
  // class), then cut the base to size - 3 bytes.
  std::string text = buffer;
  while (!text.empty()) {
    const char* start = text.c_str();
    // Steps back a whole character, so a double-byte character is never split.
    const char* last = str_prev_char(start, start + text.size(), 0);
    const bool digit = str_double_byte() ? (str_char_class(last) & STR_CLASS_DIGIT_MARK) != 0 ||
                                               (*last >= '0' && *last <= '9')
                                         : (*last >= '0' && *last <= '9');
    if (!digit) break;
    text.resize(static_cast<size_t>(last - start));
  }
  if (static_cast<int>(text.size()) > size - 3)
    text.resize(static_cast<size_t>(str_prefix_bytes(text.c_str(), size - 2)));
  // A non-empty base counts as number 1 already, so its first free number is 2; an empty base
  // begins at start_empty + 1.
  long highest = text.empty() ? start_empty : 1;
  while (const char* name = next(user)) {
    if (std::strncmp(name, text.c_str(), text.size()) != 0) continue;
    long value = 0;
    // The limit keeps the value at or below 999999999, so neither it nor the final + 1 overflows a
    // 32-bit long.
    for (const char* p = name + text.size(); *p >= '0' && *p <= '9' && value < 100000000; ++p)
      value = value * 10 + (*p - '0');
    if (value > highest) highest = value;
  }
  std::snprintf(buffer, static_cast<size_t>(size), "%s%ld", text.c_str(), highest + 1);
}

void nd_unique_alt_name(int file, int16_t type, char* buffer, int size) {
  struct Names {
    std::vector<std::string> all;
    size_t at = 0;
  } names;
  struct Collect {
    int16_t type;
    Names* names;
  } collect{type, &names};
  // The names are collected first because nd_unique_name pulls them one at a time, while the
  // enumeration pushes them to a visitor.
  nd_enum_alt_names(
      file,
      [](IconId icon, const char* n, void* user) {
        auto* c = static_cast<Collect*>(user);
        if (nd_icon_type(icon) == c->type) c->names->all.emplace_back(n);
        return 1;
      },
      &collect);
  nd_unique_name(
      buffer, size, 0,
      [](void* user) -> const char* {
        auto* n = static_cast<Names*>(user);
        // The pointer stays valid because the list no longer changes once nd_unique_name runs.
        return n->at < n->all.size() ? n->all[n->at++].c_str() : nullptr;
      },
      &names);
}

void nd_set_media_linked(IconId id, bool on) {
  if (on) {
    const uint8_t one[4] = {1, 0, 0, 0};
    nd_put_block(id, ND_TAG_MEDIA_LINKED, one, 4);
  } else {
    // nd_media_is_linked looks only at the block's length, so switching off has to delete the
    // block; storing a zero would still read as linked.
    nd_delete_block(id, ND_TAG_MEDIA_LINKED);
  }
}

bool nd_media_is_linked(IconId id) {
  return nd_get_len(id, ND_TAG_MEDIA_LINKED) > 0;
}

// ---- The icon store's calls ----

void ndlib_remove_name(IconId icon) {
  nd_remove_alt_name(icon);
}

int ndlib_flush_names(int file) {
  if (file < 1 || file >= ND_FILE_COUNT || !sa_is_open(&g_names[file])) return 0;
  StringArray* sa = &g_names[file];
  // Only the used part of the string array is written; the name table with the offsets is not
  // written here.
  return rm_put_record(rm_make_id(file, nd_index_slot(file, ND_IX_LIBRARY_NAMES)), ND_TYPE_LIBRARY_NAMES,
                       sa->block, sa_used_size(sa));
}
