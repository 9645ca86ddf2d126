// Writing every planned icon into the new file at its new number, then
// translating the references its data still holds to the new numbering
// and rebuilding the back-pointers.
#include <cstdio>
#include <cstring>

#include "fileops/flwdisp.h"
#include "fileops/flwopt.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/backref.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/tag.h"
#include "store/title.h"

namespace {

constexpr uint32_t kTitleBits = 0x00CFFFFFu;
constexpr int16_t kTagValues = 87;

int store_error(int fallback) {
  return g_rm_error ? g_rm_error : fallback;
}

bool packaging(const PackageOptions* o) {
  return (o->flags & FLW_PACKAGE) != 0;
}

// Whether the icon lies below the source's icon 2 (or icon 3).
bool under_root(IconId icon, uint16_t root) {
  int budget = ND_MAX_SLOTS;
  for (IconId p = nd_parent(icon); p && budget-- > 0; p = nd_parent(p)) {
    if (nd_id_number(p) == root) return true;
  }
  return false;
}

struct CellCopy {
  PackageOptions* o;
  int error;
  bool marked;
};

// A value cell whose long text is a record of its own gets a copy of that
// record in the new file, named by the cell.
int copy_long_cell(int16_t /*tag*/, uint8_t* cell, uint16_t length, void* user, TagEnumContext* /*ctx*/) {
  auto* c = static_cast<CellCopy*>(user);
  if (length < 16) return 1;
  const uint8_t kind = cell[1];
  if (!(kind == 0 || kind == 19 || kind == 20) || cell[2] != 2) return 1;
  const uint16_t number = le_get16(cell + 8);
  const int from = c->marked ? le_get16s(cell + 10) : c->o->source;
  if (!nd_file_is_open(from)) {
    c->error = RM_ERR_DAMAGED;
    return 0;
  }
  const uint16_t at = rm_free_record_number(rm_make_id(c->o->destination, 2));
  if (!at) {
    c->error = RM_ERR_NO_NUMBER;
    return 0;
  }
  if (int r = nd_copy_record(rm_make_id(from, number), rm_make_id(c->o->destination, at))) {
    c->error = r;
    return 0;
  }
  le_put16(cell + 8, at);
  le_put16(cell + 10, static_cast<uint16_t>(c->o->destination));
  return 1;
}

}  // namespace

int flw_copy_long_texts(PackageOptions* o, uint8_t* list, uint32_t length, bool marked) {
  // A damaged list cannot be walked whole: the cells past the damage would
  // keep the source's record numbers, which in the new file belong to
  // unrelated records. The copy is not written rather than carry them.
  if (tag_check(list, length) != 0) return RM_ERR_DAMAGED;
  CellCopy c{o, 0, marked};
  int changed = 0;
  g_tag_error = 0;
  tag_enum(list, length, copy_long_cell, &c, &changed);
  if (!c.error && g_tag_error) c.error = RM_ERR_DAMAGED;
  g_tag_error = 0;
  return c.error;
}

bool flw_editor_tag(int16_t tag) {
  static const int16_t kDropped[] = {1, 2, 3, 4, 9, 14, 19, 24, 25, 27, 29, 37, 40, 53, 83, 84, 85, 86, 88};
  for (int16_t t : kDropped) {
    if (t == tag) return true;
  }
  return false;
}

uint16_t flw_cut_expression_block(uint8_t* block, uint16_t length) {
  // The first word is the block's length, the third the length of the part
  // the runtime needs; words that do not describe this block leave it whole.
  if (length < 6) return length;
  const uint16_t first = le_get16(block);
  const uint16_t second = le_get16(block + 4);
  if (second == 0 || first != length || second < 6 || second > first) return length;
  le_put16(block, second);
  le_put16(block + 4, 0);
  return second;
}

namespace {

// The tags a linked icon reads from its library icon.
constexpr int16_t kLibraryTagFirst = 1600, kLibraryTagLast = 2998;

// Merged content: the library icon's entries of the tags a linked icon
// reads from it replace the icon's own. 0, the library's fault when its
// page cannot be read, 5000 when the list is damaged (the icon would lose
// its code and still be unlinked), or 8.
int merge_library_tags(win::HGLOBAL list, IconId from) {
  win::HGLOBAL lib = nd_data_copy(from);
  if (!lib) {
    const int fault = nd_file_fault(nd_id_file(from));
    return fault ? fault : 8;
  }
  if (tag_check(static_cast<const uint8_t*>(mem_deref(lib)), mem_get_size(lib)) != 0) {
    mem_free(lib);
    return RM_ERR_DAMAGED;
  }
  for (int16_t t = kLibraryTagFirst; t <= kLibraryTagLast; ++t) {
    if (tag_find(static_cast<const uint8_t*>(mem_deref(list)), tag_hand_size(list), t)) tag_delete(list, t);
  }
  const uint32_t size = tag_hand_size(lib);
  bool ok = true;
  for (int k = 1; ok; ++k) {
    const auto* p = static_cast<const uint8_t*>(mem_deref(lib));
    const int16_t t = tag_nth(p, size, k);
    if (t == 0) break;
    if (t < kLibraryTagFirst || t > kLibraryTagLast) continue;
    uint16_t n = 0;
    const uint8_t* data = tag_locate(p, size, t, &n);
    if (!data || n == 0) continue;
    std::vector<uint8_t> copy(data, data + n);
    ok = tag_write(list, t, copy.data(), n, true);
  }
  mem_free(lib);
  return ok ? 0 : 8;
}

// The icon's node data as the new file gets it.
win::HGLOBAL build_data(PackageOptions* o, IconId icon, int* error) {
  win::HGLOBAL list = nd_data_copy(icon);
  if (!list) {
    *error = 8;
    return nullptr;
  }
  if (const IconId from = flw_merged_from(o, icon)) {
    if (int r = merge_library_tags(list, from)) {
      mem_free(list);
      *error = r;
      return nullptr;
    }
  }
  // Back-pointers are rebuilt from the new file's references.
  tag_delete(list, 14);
  tag_delete(list, 88);
  if (packaging(o)) {
    win::HGLOBAL out = tag_new_list();
    if (!out) {
      mem_free(list);
      *error = 8;
      return nullptr;
    }
    const uint32_t size = tag_hand_size(list);
    bool ok = true;
    for (int k = 1; ok; ++k) {
      const uint8_t* p = static_cast<const uint8_t*>(mem_deref(list));
      const int16_t t = tag_nth(p, size, k);
      if (t == 0) break;
      if (flw_editor_tag(t)) continue;
      uint16_t n = 0;
      const uint8_t* data = tag_locate(p, size, t, &n);
      if (!data || n == 0) continue;  // an empty entry is no entry
      std::vector<uint8_t> copy(data, data + n);
      uint16_t length = n;
      if (t >= 1000 && t <= 2999 && t != 1011) length = flw_cut_expression_block(copy.data(), n);
      ok = tag_write(out, t, copy.data(), length, true);
    }
    mem_free(list);
    if (!ok) {
      mem_free(out);
      *error = RM_ERR_TYPE;
      return nullptr;
    }
    list = out;
  }
  if (tag_find(static_cast<const uint8_t*>(mem_deref(list)), tag_hand_size(list), kTagValues)) {
    uint16_t n = 0;
    uint8_t* values = tag_lock_hand(list, kTagValues, &n);
    if (values) {
      std::vector<uint8_t> copy(values, values + n);
      tag_unlock(list, values);
      const int e = flw_copy_long_texts(o, copy.data(), n);
      if (e || !tag_put(list, kTagValues, copy.data(), n)) {
        mem_free(list);
        *error = e ? e : RM_ERR_TYPE;
        return nullptr;
      }
    }
  }
  return list;
}

// The new number of the first icon written from a sibling chain on: icons
// left out of the new file drop out of their lists.
uint16_t written_from(const PackageOptions* o, uint16_t number) {
  int budget = static_cast<int>(o->map.size());
  while (number && budget-- > 0) {
    if (const uint16_t now = flw_new_number(o, number)) return now;
    number = nd_header_link(nd_make_id(o->source, number), 1);
  }
  return 0;
}

int write_header(PackageOptions* o, IconId icon, IconId target) {
  const uint16_t old = nd_id_number(icon);
  const uint16_t now = nd_id_number(target);
  if (now >= ND_FIRST_AUTHOR_ICON) {
    if (!nd_create_icon(o->destination, nd_icon_type(icon), "", now)) return store_error(8);
  }
  const uint8_t* from = nd_header_ptr(icon);
  const uint8_t* own = nd_header_ptr(target);
  if (!from || !own) return RM_ERR_DAMAGED;
  const int size = nd_header_size(icon, from);
  if (size < ND_HEADER_BASE || size > ND_HEADER_MAX) return RM_ERR_DAMAGED;
  uint8_t header[ND_HEADER_MAX] = {};
  std::memcpy(header, from, static_cast<size_t>(size));
  le_put32(header, (le_get32(header) & ~kTitleBits) | (le_get32(own) & kTitleBits));
  if (!nd_store_header(target, header)) return 8;
  // The tree in the new numbering. The members of icon 3 (and, in a
  // packaged piece, everything under icon 2) are put into their root's
  // list as they are written, so that the list names written icons only.
  const bool flatten_2 = packaging(o) && !(o->flags & FLW_LIBRARY);
  if (old <= 3) {
    nd_set_header_link(target, 0, 0);
    nd_set_header_link(target, 1, 0);
    const bool built = old == 3 || (old == 2 && flatten_2);
    nd_set_header_link(target, 2, built ? 0 : written_from(o, nd_header_link(icon, 2)));
  } else if (nd_header_link(icon, 0) == 3 || (flatten_2 && under_root(icon, 2))) {
    const uint16_t root = nd_header_link(icon, 0) == 3 ? 3 : 2;
    const IconId r = nd_make_id(o->destination, root);
    nd_set_header_link(target, 0, root);
    nd_set_header_link(target, 2, 0);
    nd_set_header_link(target, 1, nd_header_link(r, 2));
    nd_set_header_link(r, 2, now);
  } else {
    nd_set_header_link(target, 0, flw_new_number(o, nd_header_link(icon, 0)));
    nd_set_header_link(target, 1, written_from(o, nd_header_link(icon, 1)));
    nd_set_header_link(target, 2, written_from(o, nd_header_link(icon, 2)));
  }
  if (nd_icon_type(icon) == ND_FRAMEWORK) {
    for (IconAttrKey key : {ND_ATTR_ENTRY_PANE, ND_ATTR_EXIT_PANE}) {
      uint8_t first[2] = {};
      nd_get_attr_bytes(icon, key, first);
      le_put16(first, written_from(o, le_get16(first)));
      nd_set_attr_bytes(target, key, first);
    }
  }
  // The title: a navigate icon without its own keeps showing an automatic one.
  if (old >= ND_FIRST_AUTHOR_ICON && !(nd_icon_type(icon) == ND_NAVIGATE && nd_title_offset(icon) == 0)) {
    char title[ND_TITLE_MAX] = {};
    nd_get_title(icon, title, sizeof title);
    if (title[0]) {
      // Past the header word's offset bits a title would be read back as
      // another's: the writer stops at this icon instead.
      const auto length = static_cast<uint32_t>(std::strlen(title)) + 1;
      if (o->title_bytes + length > flw_progress_hooks().title_offset_limit) return 8;
      if (!nd_set_title(target, title)) return 8;
      o->title_bytes += length;
    }
  }
  if (nd_file_is_library(o->source)) {
    char name[ND_TITLE_MAX] = {};
    nd_get_alt_name(icon, name, sizeof name);
    if (name[0]) nd_set_alt_name(target, name);
    nd_set_attr(target, 6, nd_get_attr(icon, 6));
  }
  for (int set = 1; set <= 2; ++set) {
    if (old >= ND_FIRST_AUTHOR_ICON && nd_title_in_set(icon, set)) nd_add_to_title_set(target, set);
  }
  // The flags (whether the icon holds references among them) go with the
  // icon; the time only into an editable file.
  nd_set_stamp_flags(target, 0xFFFFFFFFu, nd_stamp_flags(icon, nullptr));
  // Merged content makes the icon an icon of its own.
  if (const IconId from = flw_merged_from(o, icon)) {
    nd_set_library_link(target, 0);
    // Whether it holds references: its own, or the library icon's.
    if (nd_get_attr(from, 2)) nd_set_attr(target, 2, 1);
  }
  uint32_t time = 0;
  if (!packaging(o)) nd_get_mod_time(icon, &time);
  nd_set_mod_time(target, time);
  return 0;
}

int write_rest(PackageOptions* o, IconId icon, IconId target) {
  int error = 0;
  win::HGLOBAL data = build_data(o, icon, &error);
  if (!data) return error;
  const int r = nd_data_store(target, data);
  mem_free(data);
  if (r != 0) return store_error(8);
  // A library-linked icon keeps its media and shared text in the library,
  // unless they are merged into it from there.
  const IconId merged = flw_merged_from(o, icon);
  const bool linked = nd_library_link(icon) != 0 && !merged;
  const IconId media = merged ? merged : icon;
  if (nd_has_graphics_record(icon)) nd_set_attr(target, ND_ATTR_GRAPHICS_RECORD, 0);
  if (!linked && nd_has_graphics_record(media)) {
    // Packaged pictures are rebuilt for play-back; compacted ones keep
    // their items, with the bitmap records they name.
    const int16_t kind = nd_icon_type(media);
    int e = 0;
    if (kind == ND_DISPLAY || kind == ND_INTERACTION)
      e = packaging(o) ? flw_write_display(o, media, target) : flw_copy_display(o, media, target);
    else
      e = nd_copy_graphics_record(media, target, 0);
    if (e) return e;
  }
  if (!linked) {
    for (int kind : {1, 0}) {
      const int e = itext_copy(kind == 0 ? media : icon, target, kind);
      if (e != 0 && e != RM_ERR_MISSING) return e;
    }
  }
  const int16_t type = nd_icon_type(media);
  // Pictures' elements may keep their media in the icon's chunks too.
  const bool picture = type == ND_DISPLAY || type == ND_INTERACTION;
  if (type == ND_SOUND || (type == ND_MOVIE && nd_get_len(media, 28) > 0) ||
      (picture && !linked && nd_get_len(media, ND_TAG_CHUNKS) > 0)) {
    if (int e = nd_chunks_copy(target, media)) return e;
  }
  if (type == ND_SOUND && !linked) {
    if (int e = flw_write_external_sound(o, media, target)) return e;
  }
  return 0;
}

int write_one(PackageOptions* o, uint16_t old, bool header, bool rest) {
  IconMapEntry* e = flw_icon_entry(o, old);
  if (!e || (e->state & FLW_STATE_WRITTEN)) return 0;
  o->current_icon = old;
  const IconId icon = nd_make_id(o->source, old);
  const IconId target = nd_make_id(o->destination, e->new_number);
  if (header) {
    if (int r = write_header(o, icon, target)) return r;
  }
  if (rest) {
    if (int r = write_rest(o, icon, target)) return r;
    e->state |= FLW_STATE_WRITTEN;
  }
  return 0;
}

int write_icon_step(PackageOptions* o, uint16_t old) {
  char title[ND_TITLE_MAX] = {};
  title_display(nd_make_id(o->source, old), title, sizeof title);
  char format[128] = {};
  if (str_load_resource(format, sizeof format, 7396, 0) <= 0) std::snprintf(format, sizeof format, "%%s");
  char text[ND_TITLE_MAX + 128];
  std::snprintf(text, sizeof text, format, title);
  if (flw_progress_hooks().text) flw_progress_hooks().text(text);
  const IconId icon = nd_make_id(o->source, old);
  if (nd_icon_type(icon) == ND_INTERACTION) {
    // The interaction, the headers of its responses, then their contents.
    if (int r = write_one(o, old, true, true)) return r;
    const std::vector<IconId> responses = flw_children(icon);
    for (IconId r : responses) {
      const IconMapEntry* e = flw_icon_entry(o, nd_id_number(r));
      if (e && e->new_number && !(e->state & FLW_STATE_WRITTEN)) {
        if (int x = write_one(o, nd_id_number(r), true, false)) return x;
      }
    }
    for (IconId r : responses) {
      IconMapEntry* e = flw_icon_entry(o, nd_id_number(r));
      if (!e || !e->new_number || (e->state & FLW_STATE_WRITTEN)) continue;
      o->current_icon = nd_id_number(r);
      if (int x = write_rest(o, r, nd_make_id(o->destination, e->new_number))) return x;
      e->state |= FLW_STATE_WRITTEN;
    }
    return 0;
  }
  return write_one(o, old, true, true);
}

struct RefMap {
  PackageOptions* o;
};

int translate(RefRecord* r, void* user) {
  auto* m = static_cast<RefMap*>(user);
  const bool icon_kind = r->kind == REF_ICON || r->kind == REF_NAMED_ICON;
  const bool variable_with_icon =
      r->kind == REF_VARIABLE && nd_id_number(static_cast<IconId>(r->target)) != 0;
  if (!icon_kind && !variable_with_icon) return 1;
  const int16_t slot = static_cast<int16_t>(r->target & 0xFFFF);
  if (slot <= 0) return 1;  // pending references are left to their owner
  ref_key_set_slot(r, flw_new_number(m->o, static_cast<uint16_t>(slot)));
  return 1;
}

}  // namespace

int flw_write_icons(PackageOptions* o) {
  if (int r = flw_phase(o, 7396)) return r;
  if (flw_progress_hooks().enable_cancel) flw_progress_hooks().enable_cancel(1);
  for (uint16_t n = 1; n <= 3; ++n) {
    if (int r = write_icon_step(o, n)) return r;
  }
  for (int32_t now = ND_FIRST_AUTHOR_ICON; now < static_cast<int32_t>(o->by_new.size()); ++now) {
    const uint16_t old = o->by_new[static_cast<size_t>(now)];
    if (!old) continue;
    if (int r = write_icon_step(o, old)) return r;
    if (int r = flw_step(o, true)) return r;
  }
  return 0;
}

int flw_update_references(PackageOptions* o) {
  if (o->flags & FLW_LIBRARY) return 0;
  if (int r = flw_phase(o, 7397)) return r;
  RefMap m{o};
  // The mapping itself cannot fail, but a walk that stops early (a damaged
  // packed text, memory running out, a block that could not be stored back)
  // leaves every later reference of that icon with its old number, which in
  // the renumbered file names some other icon: the copy is then not written.
  auto one = [&](uint16_t now) -> int {
    const IconId target = nd_make_id(o->destination, now);
    if (!nd_is_valid_icon(target) || nd_icon_type(target) == ND_FREE) return 0;
    const uint16_t old = now < o->by_new.size() ? o->by_new[now] : 0;
    if (old >= ND_FIRST_AUTHOR_ICON) {
      if (const IconId from = flw_merged_from(o, nd_make_id(o->source, old)))
        return flw_remap_library_refs(o, target, from);
    }
    const int r = ref_walk_icon_refs(target, translate, &m);
    if (!r) return 0;
    return r == 4 ? RM_ERR_DAMAGED : 8;
  };
  for (uint16_t n = 1; n <= 3; ++n) {
    if (int r = one(n)) return r;
  }
  for (int32_t now = ND_FIRST_AUTHOR_ICON; now < static_cast<int32_t>(o->by_new.size()); ++now) {
    const uint16_t old = o->by_new[static_cast<size_t>(now)];
    if (!old) continue;
    o->current_icon = old;
    if (int r = one(static_cast<uint16_t>(now))) return r;
    if (IconMapEntry* e = flw_icon_entry(o, old)) e->state |= FLW_STATE_REFS_DONE;
    if (int r = flw_step(o, true)) return r;
  }
  return flw_update_style_links(o);
}

int flw_update_backpointers(PackageOptions* o) {
  if (packaging(o)) return 0;
  if (int r = flw_phase(o, 7398)) return r;
  return bk_rebuild_file(o->destination) ? 0 : 8;
}
