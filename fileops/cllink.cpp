// Library links of every open file, their records and their resolving.
#include "fileops/cllink.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fileops/cllibs.h"
#include "fileops/cltable.h"
#include "fileops/pending.h"
#include "frame/fsp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "shell/mapdraw.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/title.h"
#include "win/kernel.h"

namespace {

// Set on an icon inside the library, not on the linking icon in the piece, while a link of an open
// file uses it.
constexpr IconAttrKey kAttrLinked = 6;
// Texts start after these 8 bytes, so a name offset of 0 can never be a real text and is free to
// mean "no name".
constexpr uint32_t kNamesHeader = 8;

// One open file's links. A link's index in `links` is the number its icons store, so an element is
// never erased: a freed one joins the free chain and keeps its place.
struct Slot {
  bool present = false;
  std::vector<LibraryLink> links;  // element 0 stands for the header
  // Lowest free link, or 0 for none. In a free link `number` holds the next free one, and 0 ends
  // the chain because element 0 is the header.
  uint32_t free_head = 0;
  std::vector<uint8_t> names;  // {u32 0, u32 used} then NUL-ended texts
  bool names_changed = false;
};
Slot g_slots[CLIB_SLOTS];
bool g_ready = false;

// Null before clib_init, for a file number out of range and for a file without a link table, so
// callers need no check of their own.
Slot* slot_of(int file) {
  return g_ready && file > 0 && file < CLIB_SLOTS && g_slots[file].present ? &g_slots[file] : nullptr;
}
// Null for link 0, a number past the table and a freed link. The pointer goes into the vector, so
// it does not survive clib_new_link growing the table.
LibraryLink* link_of(int file, int n) {
  Slot* s = slot_of(file);
  if (!s || n <= 0 || static_cast<size_t>(n) >= s->links.size()) return nullptr;
  LibraryLink& l = s->links[static_cast<size_t>(n)];
  return (l.flags & CLIB_LINK_USED) ? &l : nullptr;
}

// Reads up to the text's NUL, which holds because the block ends in one: clib_load_links checks
// this and add_name keeps it. Offset 0 gives an empty string.
std::string name_at(const Slot& s, uint32_t offset) {
  if (offset < kNamesHeader || offset >= s.names.size()) return {};
  return std::string(reinterpret_cast<const char*>(s.names.data() + offset));
}
// The used size counts the header too, so it equals the block's size. It has to be called after
// each change of length.
void put_used(Slot& s) {
  le_put32(s.names.data(), 0);
  le_put32(s.names.data() + 4, static_cast<uint32_t>(s.names.size()));
}
// Appends without looking for an equal text. In a block with just its header, "ab" goes to offset
// 8 and the used size becomes 11. A null name is stored as a lone NUL, which is an empty name with
// a real offset, not offset 0.
uint32_t add_name(Slot& s, const char* name) {
  const uint32_t at = static_cast<uint32_t>(s.names.size());
  const size_t n = std::strlen(name ? name : "");
  s.names.insert(s.names.end(), name ? name : "", (name ? name : "") + n);
  s.names.push_back(0);
  put_used(s);
  s.names_changed = true;
  return at;
}
// Cuts a text out and closes the gap. With "ab" at 8 and "c" at 11, deleting offset 8 removes 3
// bytes and the link that named 11 now names 8. The owner's own offset is left stale, so the
// caller must give it a new name or free the link.
void delete_name(Slot& s, uint32_t offset, size_t owner) {
  if (offset < kNamesHeader || offset >= s.names.size()) return;
  // Links read from a file may share a name: it stays while another uses it.
  for (size_t i = 1; i < s.links.size(); ++i) {
    if (i != owner && (s.links[i].flags & CLIB_LINK_USED) && s.links[i].name == offset) return;
  }
  const uint32_t size = static_cast<uint32_t>(name_at(s, offset).size() + 1);
  s.names.erase(s.names.begin() + offset, s.names.begin() + offset + size);
  for (LibraryLink& l : s.links) {
    if ((l.flags & CLIB_LINK_USED) && l.name > offset) l.name -= size;
  }
  put_used(s);
  s.names_changed = true;
}

// Field offsets of a link in the record; decode reads the same layout, so the two must change
// together. For a free link, `number` carries the chain, which is why free links are written as
// well.
void encode(const LibraryLink& l, uint8_t* at) {
  le_put16(at, l.flags);
  le_put16(at + 2, static_cast<uint16_t>(l.number));
  le_put16(at + 4, l.library);
  le_put16(at + 6, l.icon);
  le_put16(at + 8, l.type);
  le_put16(at + 10, static_cast<uint16_t>(l.use_count));
  le_put32(at + 12, l.name);
}
LibraryLink decode(const uint8_t* at) {
  LibraryLink l;
  l.flags = le_get16(at);
  l.number = le_get16s(at + 2);
  l.library = le_get16(at + 4);
  l.icon = le_get16(at + 6);
  l.type = le_get16(at + 8);
  l.use_count = le_get16s(at + 10);
  l.name = le_get32(at + 12);
  return l;
}

// Freed links are kept in ascending order: the lowest is reused first.
void push_free(Slot& s, int n) {
  LibraryLink& l = s.links[static_cast<size_t>(n)];
  l = LibraryLink{};
  // The new link becomes the head when the chain is empty or starts higher: with head 5, freeing 3
  // stores 5 in link 3 and makes 3 the head.
  if (s.free_head == 0 || s.free_head > static_cast<uint32_t>(n)) {
    l.number = static_cast<int16_t>(s.free_head);
    s.free_head = static_cast<uint32_t>(n);
    return;
  }
  // Otherwise walk to the last free link below n and insert after it. In the chain 2, 6, freeing 4
  // stops at 2, then 4 points to 6 and 2 points to 4.
  LibraryLink* at = &s.links[s.free_head];
  while (at->number != 0 && at->number < n) at = &s.links[static_cast<size_t>(at->number)];
  l.number = at->number;
  at->number = static_cast<int16_t>(n);
}

// A copy of a record's bytes; false when it cannot be read.
bool read_record(int file, int slot, std::vector<uint8_t>& out) {
  const uint32_t number = nd_index_slot(file, slot);
  if (!number) return false;
  const RecordId id = rm_make_id(file, number);
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return false;
  uint32_t size = rm_record_size(id, 1);
  // The recorded size is cut to the memory block's own size, so the copy cannot run past its end.
  if (size > mem_get_size(h)) size = mem_get_size(h);
  const uint8_t* p = static_cast<const uint8_t*>(mem_deref(h));
  out.assign(p, p + size);
  rm_release_record(id, 0);
  return true;
}

// Writes a block to the record an index slot names, or to a new record when the slot is empty.
// Returns 0, 5003 when no record number could be had, 8 when memory ran out, or the record
// manager's error.
int store_block(int file, int slot, int16_t type, const uint8_t* bytes, uint32_t size) {
  uint32_t number = nd_index_slot(file, slot);
  if (!number) number = rm_new_record(rm_make_id(file, 2), type);
  if (!number) return 5003;
  // An empty block still asks for one byte, so a null handle here means a failed allocation.
  win::HGLOBAL h = mem_alloc(size ? size : 1, MEM_MOVABLE_ZERO);
  if (!h) return 8;
  std::memcpy(mem_deref(h), bytes, size);
  const RecordId id = rm_make_id(file, number);
  if (int r = rm_put_record(id, type, h, size)) {
    // After a failed put the handle is still owned here and must be freed; after a good one it is
    // not.
    mem_free(h);
    return r;
  }
  rm_release_record(id, 0);
  // The index is set last, so a failed write never leaves it naming a new record without contents.
  nd_set_index_slot(file, slot, number);
  return 0;
}

struct UseCount {
  Slot* slot;
};
// Recounts link uses from the icons themselves. An icon whose number is past the table, names a
// freed link or names a link of another icon type loses its link, so it cannot act through an
// unrelated one.
int count_use(IconId icon, void* user) {
  Slot& s = *static_cast<UseCount*>(user)->slot;
  const uint16_t n = nd_library_link(icon);
  if (!n) return 1;
  if (n < s.links.size() && (s.links[n].flags & CLIB_LINK_USED) && s.links[n].type == nd_icon_type(icon)) {
    ++s.links[n].use_count;
  } else {
    nd_set_library_link(icon, 0);
  }
  return 1;
}

// Tells a library entry that a link came into use (+1) or went out of use (-1). The entry counts
// links, not icons: three icons on one link add 1. Set `l.use_count` before calling, since the
// target's linked mark is taken from it.
void link_use_changed(const LibraryLink& l, int delta) {
  cl_add_use(l.library, delta);
  const int lib = cl_open_file_id(l.library);
  if ((l.flags & CLIB_LINK_RESOLVED) && lib && l.icon) {
    const IconId target = nd_make_id(lib, l.icon);
    if (nd_is_valid_icon(target)) {
      nd_set_attr(target, kAttrLinked, l.use_count > 0 ? 1 : 0);
      clwnd_refresh_entry(target);
    }
  }
}

// Link names compare without regard to case, and a null name equals an empty one.
bool same_name(const std::string& a, const char* b) {
  return str_compare_nocase(a.c_str(), b ? b : "") == 0;
}

std::string alt_name(IconId icon) {
  char buffer[256] = "";
  nd_get_alt_name(icon, buffer, sizeof buffer);
  return buffer;
}
std::string title_of(IconId icon) {
  char buffer[ND_TITLE_MAX + 1] = "";
  title_get(icon, buffer, sizeof buffer);
  return buffer;
}

uint32_t library_icon_hook(uint32_t icon) {
  return cl_linked_library_icon(icon);
}
// Passes 0 as the copied icon, so clib_copy_link only makes or reuses the link; the number is
// returned for the caller to put on the icon.
uint16_t translate_hook(uint32_t source, uint32_t target) {
  const int n = clib_copy_link(nd_id_file(target), 0, nd_library_link(source), nd_id_file(source));
  return static_cast<uint16_t>(n);
}
int write_hook(int file) {
  return clib_file_saving(file);
}

}  // namespace

// Empties the slots, then points the icon store's file hooks at this code, through which links are
// loaded, written and released with their file. The result is that of fileops_install_hooks.
int clib_init() {
  for (Slot& s : g_slots) s = Slot{};
  g_ready = true;
  cl_init();
  NdFileHooks& nd = nd_file_hooks();
  nd.libraries_load = clib_file_opened;
  nd.libraries_write = write_hook;
  nd.libraries_release = clib_file_closing;
  nd.library_icon = library_icon_hook;
  nd.translate_library_link = translate_hook;
  nd.library_icon_deleted = clib_icon_deleted;
  return fileops_install_hooks();
}

void clib_shutdown() {
  for (Slot& s : g_slots) s = Slot{};
  g_ready = false;
  cl_shutdown();
  // The hooks are cleared so that the store no longer calls into tables that are gone.
  NdFileHooks& nd = nd_file_hooks();
  nd.libraries_load = nullptr;
  nd.libraries_write = nullptr;
  nd.libraries_release = nullptr;
  nd.library_icon = nullptr;
  nd.translate_library_link = nullptr;
  nd.library_icon_deleted = nullptr;
}

// ---- Per-file life ----

int clib_file_opened(int file) {
  // The links come first. If the file list then fails, they are dropped again, so a failed open
  // leaves no link table behind.
  if (int r = clib_load_links(file)) return r;
  if (int r = cl_load_file_list(file)) {
    clib_detach_links(file);
    return r;
  }
  return 0;
}

int clib_file_saving(int file) {
  // A file without a link table writes neither the links nor the library list; a library still
  // goes on to save its own entry below.
  if (slot_of(file)) {
    if (int r = clib_save_links(file)) return r;
    if (int r = cl_save_file_list(file)) return r;
  }
  // A library keeps its own entry's placement and view for the next open.
  return nd_file_is_library(file) ? clib_save_own_entry(file) : 0;
}

void clib_file_closing(int file) {
  // Must come before the detach: once the slot is empty, each lookup for this file finds nothing.
  cl_release_file_links(file);
  clib_detach_links(file);
}

// Reads and checks both records into a local Slot and installs it only when all checks pass.
// Returns 0 on success and also for a file without links, 5000 for a record that is missing,
// unreadable or malformed.
int clib_load_links(int file) {
  if (!g_ready || file <= 0 || file >= CLIB_SLOTS) return 0;
  // Clears what an earlier file left under this number, so that an error return below leaves the
  // file without a table.
  g_slots[file] = Slot{};
  const bool has_table = nd_index_slot(file, CL_IX_LINKS) != 0;
  const bool has_names = nd_index_slot(file, CL_IX_LINK_NAMES) != 0;
  if (!has_table && !has_names) return 0;  // the file never had a link
  std::vector<uint8_t> table, names;
  if (!read_record(file, CL_IX_LINKS, table)) return 5000;
  // A packaged piece may carry its links without their names (name offset
  // 0 in each link): they resolve by library and icon alone. The author's
  // files always name their links, so there a missing name is damage.
  const bool nameless = rm_file_signature(file).signature == RM_SIG_PACKAGED_PIECE;
  if (has_names) {
    if (!read_record(file, CL_IX_LINK_NAMES, names)) return 5000;
  } else if (nameless) {
    // A block of just the header, with used size 8, lets the checks below run the same way for a
    // nameless piece.
    names.assign(kNamesHeader, 0);
    le_put32(names.data() + 4, kNamesHeader);
  } else {
    return 5000;
  }
  // The table: a marked header, its count within the record.
  if (table.size() < CLIB_LINK_SIZE || !(le_get16(table.data()) & 0x8000) || le_get32(table.data() + 2) != 0)
    return 5000;
  const uint32_t count = le_get32(table.data() + 6);
  // The count leaves out the header: a record five links long allows at most 4. The 0x7FFF limit
  // comes from link numbers being kept in signed 16-bit fields.
  if (count > table.size() / CLIB_LINK_SIZE - 1 || count > 0x7FFF) return 5000;
  // The names: header, used size inside the record, last text ended.
  if (names.size() < kNamesHeader || le_get32(names.data()) != 0) return 5000;
  const uint32_t used = le_get32(names.data() + 4);
  // A used size of 8 is a block without texts. Anything longer must end in NUL, which name_at
  // relies on to stop.
  if (used < kNamesHeader || used > names.size() || (used > kNamesHeader && names[used - 1] != 0))
    return 5000;
  names.resize(used);
  Slot s;
  s.present = true;
  s.names = std::move(names);
  s.links.resize(count + 1);
  for (uint32_t i = 1; i <= count; ++i) {
    LibraryLink l = decode(table.data() + CLIB_LINK_SIZE * i);
    if (l.flags & CLIB_LINK_USED) {
      // A name starts a text of the block (it is ended by the block's
      // last NUL at the latest); 0 is a link without a name.
      if ((l.name != 0 || !nameless) && (l.name < kNamesHeader || l.name >= s.names.size())) return 5000;
      // A name must begin right after another text's NUL, not in the middle of one. Offset 8 is
      // let through because the header stands before it.
      if (l.name > kNamesHeader && s.names[l.name - 1] != 0) return 5000;
      // A used link stores its own index; any other value means the table is damaged.
      if (l.number != static_cast<int16_t>(i)) return 5000;
    }
    s.links[i] = l;
  }
  // The free chain: inside the table, through free links only, no cycle.
  uint32_t free = le_get32(table.data() + 10);
  s.free_head = free;
  // A chain without a cycle has at most `count` links, so counting the steps ends the loop on a
  // chain that runs in a circle.
  for (uint32_t steps = 0; free; ++steps) {
    if (free > count || steps > count || (s.links[free].flags & CLIB_LINK_USED) || s.links[free].number < 0)
      return 5000;
    free = static_cast<uint32_t>(s.links[free].number);
  }
  // The stored resolved marks and use counts are dropped. The counts are rebuilt by the walk
  // below, and a link becomes resolved again when its library is open and the target has been
  // matched.
  for (size_t i = 1; i < s.links.size(); ++i) {
    s.links[i].flags = static_cast<uint16_t>(s.links[i].flags & ~CLIB_LINK_RESOLVED);
    s.links[i].use_count = 0;
  }
  s.names_changed = false;
  g_slots[file] = std::move(s);
  UseCount uc{&g_slots[file]};
  nd_walk(nd_make_id(file, 1), 1, count_use, &uc);
  Slot& t = g_slots[file];
  // A link that no icon uses is freed with its name. This must wait until the walk is done, or
  // links not yet counted would be lost.
  for (size_t i = 1; i < t.links.size(); ++i) {
    if ((t.links[i].flags & CLIB_LINK_USED) && t.links[i].use_count == 0) {
      delete_name(t, t.links[i].name, i);
      push_free(t, static_cast<int>(i));
    }
  }
  return 0;
}

// Writes the table with its free links, so link numbers and the free chain are the same at the
// next load. A file without a table returns 0 and writes nothing.
int clib_save_links(int file) {
  Slot* s = slot_of(file);
  if (!s) return 0;
  std::vector<uint8_t> table(CLIB_LINK_SIZE * s->links.size(), 0);
  le_put16(table.data(), 0x8000);
  le_put32(table.data() + 6, static_cast<uint32_t>(s->links.size() - 1));
  le_put32(table.data() + 10, s->free_head);
  for (size_t i = 1; i < s->links.size(); ++i) {
    LibraryLink l = s->links[i];
    // Resolved holds for this session alone. The mark is cleared on a copy, so the open file's
    // links stay resolved after the save.
    l.flags = static_cast<uint16_t>(l.flags & ~CLIB_LINK_RESOLVED);
    encode(l, table.data() + CLIB_LINK_SIZE * i);
  }
  if (int r =
          store_block(file, CL_IX_LINKS, CL_TYPE_LINKS, table.data(), static_cast<uint32_t>(table.size())))
    return r;
  // The names are written when they changed or have no record yet. The flag is cleared after a
  // good write, so a failed one is tried again at the next save.
  if (s->names_changed || !nd_index_slot(file, CL_IX_LINK_NAMES)) {
    if (int r = store_block(file, CL_IX_LINK_NAMES, CL_TYPE_LINK_NAMES, s->names.data(),
                            static_cast<uint32_t>(s->names.size())))
      return r;
    s->names_changed = false;
  }
  return 0;
}

void clib_detach_links(int file) {
  if (file > 0 && file < CLIB_SLOTS) g_slots[file] = Slot{};
}

// Makes an empty table on first need: the header element alone and a block without texts. The
// changed flag makes the first save write the names record. False before clib_init or for a file
// number out of range.
bool clib_ensure_links(int file) {
  if (!g_ready || file <= 0 || file >= CLIB_SLOTS) return false;
  Slot& s = g_slots[file];
  if (s.present) return true;
  s = Slot{};
  s.present = true;
  s.links.resize(1);
  s.names.assign(kNamesHeader, 0);
  put_used(s);
  s.names_changed = true;
  return true;
}

bool clib_has_links(int file) {
  return slot_of(file) != nullptr;
}

// ---- Lookups ----

uint32_t clib_entry_icon(int file, int link) {
  // The library icon a link leads to, or 0 unless the link is resolved, its entry exists, the
  // library is open and an icon number is known.
  const LibraryLink* l = link_of(file, link);
  if (!l || !(l->flags & CLIB_LINK_RESOLVED) || !cl_entry(l->library)) return 0;
  const int lib = cl_open_file_id(l->library);
  return lib && l->icon ? nd_make_id(lib, l->icon) : 0;
}

// Gives 0 both for an icon without a link and for a link that leads nowhere; clib_link_state style
// questions need cl_library_link_state to tell them apart.
uint32_t cl_linked_library_icon(uint32_t icon) {
  const uint16_t link = icon ? nd_library_link(icon) : 0;
  return link ? clib_entry_icon(nd_id_file(icon), link) : 0;
}

// An unlinked icon stands for itself, so it comes back unchanged; a linked icon whose target
// cannot be reached gives 0, and callers must expect that.
uint32_t cl_resolve_library_link(uint32_t icon) {
  const uint16_t link = icon ? nd_library_link(icon) : 0;
  return link ? clib_entry_icon(nd_id_file(icon), link) : icon;
}

// 0 without a link, 1 when the library icon can be reached, -1 when it cannot.
int cl_library_link_state(uint32_t icon) {
  const uint16_t link = icon ? nd_library_link(icon) : 0;
  if (!link) return 0;
  return clib_entry_icon(nd_id_file(icon), link) ? 1 : -1;
}

// Tags 1600 to 2998, both ends included, belong to the library's icon, others to the icon itself.
// For a broken link the first kind gives 0.
uint32_t clib_tag_owner(uint32_t icon, int tag) {
  return tag >= 1600 && tag <= 2998 ? cl_resolve_library_link(icon) : icon;
}

int clib_link_entry(int file, int link) {
  const LibraryLink* l = link_of(file, link);
  return l ? l->library : 0;
}
int clib_link_use_count(int file, int link) {
  const LibraryLink* l = link_of(file, link);
  return l ? l->use_count : 0;
}
bool clib_get_link(int file, int link, LibraryLink* out) {
  const LibraryLink* l = link_of(file, link);
  if (!l || !out) return false;
  *out = *l;
  return true;
}
void clib_get_link_name(int file, int link, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  const LibraryLink* l = link_of(file, link);
  if (l) std::snprintf(buffer, static_cast<size_t>(size), "%s", name_at(*slot_of(file), l->name).c_str());
}

// Mode 1 counts resolved links, 2 unresolved ones, 3 both. Entry 0 counts the links to all
// libraries.
int clib_count_links(int file, int mode, int entry) {
  Slot* s = slot_of(file);
  if (!s) return 0;
  int count = 0;
  for (size_t i = 1; i < s->links.size(); ++i) {
    const LibraryLink& l = s->links[i];
    if (!(l.flags & CLIB_LINK_USED) || (entry && l.library != entry)) continue;
    const bool resolved = (l.flags & CLIB_LINK_RESOLVED) != 0;
    if (mode == 3 || (mode == 1 && resolved) || (mode == 2 && !resolved)) ++count;
  }
  return count;
}

// An icon directly under the root of an open library is shown as "library|title", a linked icon as
// "{title}", any other by its title alone.
void clib_entry_title(uint32_t icon, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  const std::string title = title_of(icon);
  const int file = nd_id_file(icon);
  const int entry = cl_find_open_file(file);
  if (entry && nd_parent(icon) == nd_make_id(file, CLIB_ROOT_ICON)) {
    char name[FSP_BUFFER] = "";
    cl_open_file_name(entry, name, sizeof name);
    std::snprintf(buffer, static_cast<size_t>(size), "%s|%s", name, title.c_str());
  } else if (nd_library_link(icon) && size > 2) {
    // Three bytes are kept for the two braces and the NUL: a buffer of 10 takes 7 characters of
    // title, so the closing brace survives a long one. The test for size above 2 keeps the
    // precision from going negative.
    std::snprintf(buffer, static_cast<size_t>(size), "{%.*s}", size - 3, title.c_str());
  } else {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", title.c_str());
  }
}

int clib_count_library_icons(int file) {
  return nd_child_list_count(nd_make_id(file, CLIB_ROOT_ICON), ND_LIST_MAIN);
}

// Gives the target file a link equal to the source's and returns its number, 0 when there is no
// such link or none could be added. An equal link already there gains one use instead.
int clib_copy_link(int target_file, uint32_t copied_icon, int link, int source_file) {
  const LibraryLink* l = link_of(source_file, link);
  if (!l) return 0;
  // The link and its name are copied out first: source and target may be the same file, and adding
  // can move both the table and the names block.
  const LibraryLink copy = *l;
  const std::string name = name_at(*slot_of(source_file), copy.name);
  const int n = clib_add_link(target_file, copy, name.c_str());
  if (n && copied_icon) nd_set_library_link(copied_icon, static_cast<uint16_t>(n));
  return n;
}

// Adds to what `out` already holds, indexed by library entry, so one vector can gather several
// files. The caller sizes it; entries past its end are not counted.
bool clib_count_file_links(int file, std::vector<int>& out) {
  Slot* s = slot_of(file);
  if (!s) return false;
  for (size_t i = 1; i < s->links.size(); ++i) {
    const LibraryLink& l = s->links[i];
    if ((l.flags & CLIB_LINK_USED) && l.library < out.size()) ++out[l.library];
  }
  return true;
}

// `map` is indexed by the old entry and holds the new one. With {0, 3, 1} a link to entry 2 goes
// to 1, and a link to entry 5, past the map, goes to 0.
void clib_renumber_libraries(int file, const std::vector<uint16_t>& map) {
  Slot* s = slot_of(file);
  if (!s) return;
  for (size_t i = 1; i < s->links.size(); ++i) {
    LibraryLink& l = s->links[i];
    if (l.flags & CLIB_LINK_USED) l.library = l.library < map.size() ? map[l.library] : 0;
  }
}

// ---- Maintenance ----

int clib_add_link(int file, const LibraryLink& link, const char* name) {
  // A link with the same library, icon and type is reused with one more use and keeps its own
  // name; `name` is then ignored.
  if (!clib_ensure_links(file)) return 0;
  Slot& s = g_slots[file];
  for (size_t i = 1; i < s.links.size(); ++i) {
    const LibraryLink& l = s.links[i];
    if ((l.flags & CLIB_LINK_USED) && l.library == link.library && l.icon == link.icon &&
        l.type == link.type) {
      clib_add_link_use(file, static_cast<int>(i), 1, false);
      return static_cast<int>(i);
    }
  }
  return clib_new_link(file, link, add_name(s, name));
}

// Takes the lowest free number before growing the table. The new link starts with one use, so the
// caller must not count its first icon again. Returns 0 when no table can be made or the numbers
// are used up.
int clib_new_link(int file, const LibraryLink& link, uint32_t name_offset) {
  if (!clib_ensure_links(file)) return 0;
  Slot& s = g_slots[file];
  int n = static_cast<int>(s.free_head);
  if (n) {
    s.free_head = static_cast<uint32_t>(s.links[static_cast<size_t>(n)].number);
  } else {
    // Element 0 is the header, so a size of 0x8000 means link 0x7FFF, the highest a signed 16-bit
    // number holds, is taken.
    if (s.links.size() > 0x7FFF) return 0;
    n = static_cast<int>(s.links.size());
    s.links.emplace_back();
  }
  LibraryLink& l = s.links[static_cast<size_t>(n)];
  l = LibraryLink{};
  l.flags = static_cast<uint16_t>(CLIB_LINK_USED | (link.flags & CLIB_LINK_RESOLVED));
  l.number = static_cast<int16_t>(n);
  l.library = link.library;
  l.icon = link.icon;
  l.type = link.type;
  l.use_count = 1;
  l.name = name_offset;
  if (l.flags & CLIB_LINK_RESOLVED) link_use_changed(l, +1);
  return n;
}

// The entry hears of a change only when the count crosses zero: going from 1 to 2 reports nothing,
// from 1 to 0 reports -1. With `delete_at_zero` the link goes too, and clib_delete_link makes that
// report, so it is not sent twice.
void clib_add_link_use(int file, int link, int delta, bool delete_at_zero) {
  LibraryLink* l = link_of(file, link);
  if (!l) return;
  const int before = l->use_count;
  l->use_count = static_cast<int16_t>(before + delta);
  if (before > 0 && l->use_count <= 0) {
    if (delete_at_zero) {
      clib_delete_link(file, link);
    } else {
      link_use_changed(*l, -1);
    }
  } else if (before <= 0 && l->use_count > 0) {
    link_use_changed(*l, +1);
  }
}

void clib_delete_link(int file, int link) {
  LibraryLink* l = link_of(file, link);
  if (!l) return;
  // Zeroed before the report, so that the library icon loses its linked mark.
  if (l->use_count > 0) l->use_count = 0;
  link_use_changed(*l, -1);
  Slot& s = *slot_of(file);
  // The name goes first, because push_free resets the link and with it the name offset.
  delete_name(s, l->name, static_cast<size_t>(link));
  push_free(s, link);
}

// Finds the first link of this library, type and name, resolved or not; broken links are found
// again this way. 0 when there is none.
int clib_find_link(int file, int entry, int type, const char* name) {
  Slot* s = slot_of(file);
  if (!s) return 0;
  for (size_t i = 1; i < s->links.size(); ++i) {
    const LibraryLink& l = s->links[i];
    if ((l.flags & CLIB_LINK_USED) && l.library == entry && l.type == type &&
        same_name(name_at(*s, l.name), name))
      return static_cast<int>(i);
  }
  return 0;
}

// Compares the icon number within the library; which library is meant comes from `entry`, not from
// the file part of `library_icon`.
int clib_find_link_to_icon(int file, int entry, uint32_t library_icon) {
  Slot* s = slot_of(file);
  if (!s) return 0;
  for (size_t i = 1; i < s->links.size(); ++i) {
    const LibraryLink& l = s->links[i];
    if ((l.flags & CLIB_LINK_USED) && l.library == entry && l.icon == nd_id_number(library_icon))
      return static_cast<int>(i);
  }
  return 0;
}

// `name` must not point into the file's names block, since deleting and adding both move its
// bytes.
bool clib_set_link_name(int file, int link, const char* name) {
  LibraryLink* l = link_of(file, link);
  if (!l) return false;
  Slot& s = *slot_of(file);
  const uint32_t old = l->name;
  // Deleted before the new text is added, while the old offset is still right. A text shared with
  // another link stays, and this link gets its own copy.
  delete_name(s, old, static_cast<size_t>(link));
  l = link_of(file, link);
  l->name = add_name(s, name);
  return true;
}

// Changes the number alone; the resolved mark, the use counts and the linked marks are left to the
// caller.
void clib_set_link_icon(int file, int link, uint16_t icon) {
  if (LibraryLink* l = link_of(file, link)) l->icon = icon;
}

namespace {
// Redraws the map's icons of a link (0: every linked icon of the file).
struct Redraw {
  int link;
};
int redraw_visit(IconId icon, void* user) {
  const int want = static_cast<Redraw*>(user)->link;
  const uint16_t n = nd_library_link(icon);
  if (n && (want == 0 || n == want)) map_redraw_icon(icon);
  return 1;
}
}  // namespace

void clib_redraw_link_icons(int file, int link) {
  Redraw r{link};
  nd_walk(nd_make_id(file, 1), 1, redraw_visit, &r);
}

// Points an existing link at another library icon, keeping its number so the piece's icons need no
// change. Nothing happens when no link leads to the old icon. A null name keeps the present one.
void clib_retarget_link(int file, int old_entry, uint32_t old_icon, int new_entry, uint32_t new_icon,
                        const char* name) {
  const int n = clib_find_link_to_icon(file, old_entry, old_icon);
  LibraryLink* l = link_of(file, n);
  if (!l) return;
  // The link's one use moves from the old entry to the new; within one library the count stays as
  // it is.
  if (old_entry != new_entry) {
    cl_add_use(old_entry, -1);
    cl_add_use(new_entry, +1);
  }
  l->library = static_cast<uint16_t>(new_entry);
  l->icon = nd_id_number(new_icon);
  if (name) clib_set_link_name(file, n, name);
  nd_file_set_changed(file, true);
}

// The link stays with its library, type, name and use count and loses just its target, so
// clib_resolve_link_by_name can join it again.
void clib_break_link(int file, int entry, uint32_t library_icon) {
  const int n = clib_find_link_to_icon(file, entry, library_icon);
  LibraryLink* l = link_of(file, n);
  if (!l) return;
  l->flags = static_cast<uint16_t>(l->flags & ~CLIB_LINK_RESOLVED);
  l->icon = 0;
  clib_redraw_link_icons(file, n);
  nd_file_set_changed(file, true);
  if (nd_is_valid_icon(library_icon)) nd_set_attr(library_icon, kAttrLinked, 0);
}

void clib_resolve_link_by_name(int file, int entry, uint32_t icon, const char* name) {
  const int n = clib_find_link(file, entry, nd_icon_type(icon), name);
  LibraryLink* l = link_of(file, n);
  if (!l) return;
  l->flags |= CLIB_LINK_RESOLVED;
  l->icon = nd_id_number(icon);
  const std::string own = alt_name(icon);
  // The library icon's own name wins over the one searched for; a difference in case alone does
  // not rename the link.
  if (!own.empty() && !same_name(own, name)) clib_set_link_name(file, n, own.c_str());
  clib_redraw_link_icons(file, n);
  nd_file_set_changed(file, true);
}

namespace {
// `pairs`, when given, receives two values for each icon moved: the icon, then the link number it
// had.
struct Merge {
  int file;
  int from;
  int to;
  std::vector<uint32_t>* pairs;
};
int merge_visit(IconId icon, void* user) {
  Merge& m = *static_cast<Merge*>(user);
  if (nd_library_link(icon) == m.from) {
    nd_set_library_link(icon, static_cast<uint16_t>(m.to));
    if (m.pairs) {
      m.pairs->push_back(icon);
      m.pairs->push_back(static_cast<uint32_t>(m.from));
    }
  }
  return 1;
}
}  // namespace

// Joins links of the same library and type that carry `name` into `link`. If link 2 has 3 uses and
// link 5 has 2, link 2 ends with 5 and both icons of link 5 store 2.
void clib_merge_links(int file, int link, const char* name, std::vector<uint32_t>* pairs) {
  Slot* s = slot_of(file);
  LibraryLink* keep = link_of(file, link);
  if (!s || !keep) return;
  for (size_t i = 1; i < s->links.size(); ++i) {
    if (static_cast<int>(i) == link) continue;
    LibraryLink& l = s->links[i];
    keep = link_of(file, link);
    if (!(l.flags & CLIB_LINK_USED) || l.library != keep->library || l.type != keep->type ||
        !same_name(name_at(*s, l.name), name))
      continue;
    keep->use_count = static_cast<int16_t>(keep->use_count + l.use_count);
    Merge m{file, static_cast<int>(i), link, pairs};
    nd_walk(nd_make_id(file, 1), 1, merge_visit, &m);
    // With `pairs` the emptied link keeps its place, name and entry count, so the numbers recorded
    // there still name it; without them it is freed at once.
    if (pairs) {
      l.use_count = 0;
    } else {
      // Its uses now belong to the kept link: only the entry's count for
      // this link goes.
      cl_add_use(l.library, -1);
      delete_name(*s, l.name, i);
      push_free(*s, static_cast<int>(i));
    }
  }
}

// Changes the entry number alone; the two entries' use counts are not moved here.
void clib_move_links(int file, int from_entry, int to_entry) {
  Slot* s = slot_of(file);
  if (!s) return;
  for (size_t i = 1; i < s->links.size(); ++i) {
    LibraryLink& l = s->links[i];
    if ((l.flags & CLIB_LINK_USED) && l.library == from_entry) l.library = static_cast<uint16_t>(to_entry);
  }
}

// The icon numbers stay, so clib_mark_resolved can bring the links back without a search.
void clib_mark_unresolved(int file, int entry) {
  Slot* s = slot_of(file);
  if (!s) return;
  for (size_t i = 1; i < s->links.size(); ++i) {
    LibraryLink& l = s->links[i];
    if ((l.flags & CLIB_LINK_USED) && l.library == entry)
      l.flags = static_cast<uint16_t>(l.flags & ~CLIB_LINK_RESOLVED);
  }
}

// Marks the links without looking at their targets. One whose icon is 0 still leads nowhere, since
// clib_entry_icon tests the number too.
void clib_mark_resolved(int file, int entry) {
  Slot* s = slot_of(file);
  if (!s) return;
  for (size_t i = 1; i < s->links.size(); ++i) {
    LibraryLink& l = s->links[i];
    if ((l.flags & CLIB_LINK_USED) && l.library == entry) l.flags |= CLIB_LINK_RESOLVED;
  }
}

namespace {
int clear_linked(IconId icon, void*) {
  nd_set_attr(icon, kAttrLinked, 0);
  return 1;
}
struct Find {
  int type;
  const char* name;
  IconId found;
};
// Returns 0 at the first match to end the walk, where the other visitors return 1 to go on.
int find_by_alt(IconId icon, void* user) {
  Find& f = *static_cast<Find*>(user);
  if (nd_icon_type(icon) == f.type && same_name(alt_name(icon), f.name)) {
    f.found = icon;
    return 0;
  }
  return 1;
}
}  // namespace

// Joins the file's links to a library that is now open: first by the stored icon number, confirmed
// by type and name, then by searching the library for the name. Without a table or an open library
// it does nothing.
void clib_relink(int file, int entry) {
  Slot* s = slot_of(file);
  const int lib = cl_open_file_id(entry);
  if (!s || !lib) return;
  const IconId root = nd_make_id(lib, CLIB_ROOT_ICON);
  // The marks in the library are cleared first and set again below for the targets found, so an
  // icon no longer linked does not keep an old one.
  nd_walk(root, 1, clear_linked, nullptr);
  for (size_t i = 1; i < s->links.size(); ++i) {
    LibraryLink* l = &s->links[i];
    if (!(l->flags & CLIB_LINK_USED) || l->library != entry) continue;
    // Counted for each link, found or not, so a second call without the uses being released would
    // count them twice.
    cl_add_use(entry, 1);
    const std::string stored = name_at(*s, l->name);
    IconId target = 0;
    bool by_title = false;
    const IconId at = l->icon ? nd_make_id(lib, l->icon) : 0;
    // The number alone is not enough, as it may now belong to another icon: type and name must
    // agree as well. A target without a link name is accepted by its title, and is given the name
    // below.
    if (at && nd_is_valid_icon(at) && nd_icon_type(at) == l->type) {
      const std::string own = alt_name(at);
      if (l->name == 0) {
        // A link kept without its name (a packaged piece's) goes by its
        // library and icon alone; an empty name is still a name.
        target = at;
      } else if (own.empty()) {
        if (same_name(title_of(at), stored.c_str())) {
          target = at;
          by_title = true;
        }
      } else if (same_name(own, stored.c_str())) {
        target = at;
      }
    }
    // For example, if stored icon 12 no longer fits but icon 30 has the type and link name, the
    // link moves to 30 and the piece counts as changed.
    if (!target && !stored.empty()) {
      Find f{l->type, stored.c_str(), 0};
      nd_walk(root, 0, find_by_alt, &f);
      if (f.found) {
        target = f.found;
        l->icon = nd_id_number(target);
        nd_file_set_changed(file, true);
      }
    }
    if (target && by_title) {
      char name[256] = "";
      std::snprintf(name, sizeof name, "%s", stored.c_str());
      // The title may already be the link name of another icon of this type. Then a unique name is
      // made and given to both the link and the icon, since a shared one would make the search by
      // name ambiguous.
      if (nd_find_alt_name(lib, l->type, name, nd_id_number(target))) {
        nd_unique_alt_name(lib, l->type, name, sizeof name);
        clib_set_link_name(file, static_cast<int>(i), name);
        l = &s->links[i];
        nd_file_set_changed(file, true);
      }
      nd_set_alt_name(target, name);
      nd_file_set_changed(lib, true);
    }
    if (target) {
      l->flags |= CLIB_LINK_RESOLVED;
      nd_set_attr(target, kAttrLinked, 1);
    } else {
      // The stale number is dropped, but the name stays for a later match.
      l->icon = 0;
    }
  }
}

// Must run while the icon still holds its link number. The last icon to go takes the link with it.
void clib_icon_deleted(uint32_t icon) {
  const uint16_t link = nd_library_link(icon);
  if (link) clib_add_link_use(nd_id_file(icon), link, -1, true);
}

// Offers to join broken links to an icon that came into another library. `ask` is shared over a
// group of icons, so the question and the limit message appear once and the first answer serves
// them all. Returns 0 only when the link limit refuses, otherwise 1, also when the author
// declines.
int clib_relink_moved_icon(int file, uint32_t new_icon, int old_entry, int new_entry, int message,
                           ClibRelinkAsk* ask) {
  ClibRelinkAsk local;
  if (!ask) ask = &local;
  const int type = nd_icon_type(new_icon);
  std::string name = alt_name(new_icon);
  const int n = clib_find_link(file, old_entry, type, name.c_str());
  LibraryLink* l = link_of(file, n);
  // A link that still resolves is left alone, and the question is not asked for it.
  const bool broken = l && !(l->flags & CLIB_LINK_RESOLVED);
  if (broken && !ask->asked) {
    ask->answer = show_message(message, title_of(new_icon).c_str()) == 1 ? 1 : 0;
    ask->asked = true;
  }
  if (!broken || ask->answer != 1) {
    // Nothing links to it any more: it keeps no link name.
    if ((!l && message == CLIB_MSG_RELINK_PASTED) || broken) {
      nd_remove_alt_name(new_icon);
      nd_set_attr(new_icon, kAttrLinked, 0);
    }
    return 1;
  }
  // The piece uses one more library only if the new entry had no uses and the old one keeps some.
  // With a single use on the old entry, one library replaces the other and the limit is not asked.
  if (old_entry != new_entry && cl_entry_use_count(new_entry) < 1 && cl_entry_use_count(old_entry) > 1) {
    const bool show = !ask->limit_shown;
    ask->limit_shown = true;
    if (clib_check_link_limit(new_entry, 0, show)) return 0;
  }
  // The link's one use changes entry; when both are the same entry the two calls cancel out.
  cl_add_use(old_entry, -1);
  cl_add_use(new_entry, +1);
  l = link_of(file, n);
  l->library = static_cast<uint16_t>(new_entry);
  l->icon = nd_id_number(new_icon);
  l->flags |= CLIB_LINK_RESOLVED;
  const int lib = nd_id_file(new_icon);
  // Another icon of the new library may already have this link name. The icon and the link then
  // take the same new unique name, so that a search by name still finds this pair.
  if (nd_find_alt_name(lib, static_cast<int16_t>(type), name.c_str(), nd_id_number(new_icon))) {
    char unique[256];
    std::snprintf(unique, sizeof unique, "%s", name.c_str());
    nd_unique_alt_name(lib, static_cast<int16_t>(type), unique, sizeof unique);
    nd_set_alt_name(new_icon, unique);
    clib_set_link_name(file, n, unique);
  }
  nd_set_attr(new_icon, kAttrLinked, 1);
  clib_redraw_link_icons(file, n);
  nd_file_set_changed(file, true);
  return 1;
}
