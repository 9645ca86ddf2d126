// The library content of a packaged piece: icons linked to library icons
// whose content goes into the packaged file get that content merged into
// them, and what the content names in its library (user variables and
// their values) is carried over into the piece, under the piece's numbers.
// The library link table and the library list are rewritten so that the
// packaged piece no longer asks for the libraries it took content from.
// Only the copies held in the options change: the source's records are
// read, never written.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/flwopt.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/ucdesc.h"
#include "store/ndheader.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/tag.h"
#include "store/utils.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"

void FlwBlock::reset(win::HGLOBAL to) {
  if (h && h != to) mem_free(h);
  h = to;
}

namespace {

constexpr uint16_t kLinkHead = 0x8000;

int store_error(int fallback) {
  return g_rm_error ? g_rm_error : fallback;
}

// A link table: a marked head whose next 32 bits are 0, and its count of
// 16-byte links within the record.
bool valid_link_table(const std::vector<uint8_t>& t) {
  if (t.size() < CLIB_LINK_SIZE || !(le_get16(t.data()) & kLinkHead) || le_get32(t.data() + 2) != 0)
    return false;
  return le_get32(t.data() + 6) <= t.size() / CLIB_LINK_SIZE - 1;
}

bool packaging_piece(const PackageOptions* o) {
  return (o->flags & FLW_PACKAGE_PIECE) != 0;
}

// The bytes of the record under a directory word, as far as the record
// reaches; an absent record gives no bytes. 0 or an error.
int read_record(int file, int word, std::vector<uint8_t>* out, bool* present) {
  out->clear();
  *present = false;
  const uint32_t number = nd_index_slot(file, word);
  if (!number) return 0;
  const RecordId id = rm_make_id(file, number);
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return store_error(RM_ERR_MISSING);
  uint32_t size = rm_record_size(id, 1);
  if (size > mem_get_size(h)) size = mem_get_size(h);
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  out->assign(p, p + size);
  rm_release_record(id, 0);
  *present = true;
  return 0;
}

// A tagged list taken from a record of the source into a block of its own
// (an empty list when the source has none); 0, 5000 for a damaged list, or
// an error of the store.
int take_list(int file, int word, FlwBlock* into) {
  std::vector<uint8_t> bytes;
  bool present = false;
  if (int r = read_record(file, word, &bytes, &present)) return r;
  if (!present) {
    into->reset(tag_new_list());
    return into->h ? 0 : 8;
  }
  if (tag_check(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) return RM_ERR_DAMAGED;
  const uint32_t used = tag_list_size(bytes.data(), static_cast<uint32_t>(bytes.size()));
  win::HGLOBAL h = mem_new_copy(bytes.data(), used);
  if (!h) return 8;
  into->reset(h);
  return 0;
}

// The included library icons of the piece's written icons, each with the
// icon that links to it, in old-number order.
struct Included {
  IconId icon;
  FlwLibraryLink link;
};
std::vector<Included> included_icons(const PackageOptions* o) {
  std::vector<Included> out;
  for (size_t n = ND_FIRST_AUTHOR_ICON; n < o->map.size(); ++n) {
    if (!o->map[n].old_number) continue;
    const IconId icon = nd_make_id(o->source, static_cast<uint16_t>(n));
    FlwLibraryLink link;
    if (flw_library_link_info(o, icon, &link) && link.include) out.push_back({icon, link});
  }
  return out;
}

std::string folded(const char* name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The state of a walk over the references of included library content.
struct LibraryWalk {
  PackageOptions* o;
  IconId referrer = 0;  // the piece icon the content is merged into
  int16_t library = 0;  // the library file
  int error = 0;
  std::map<std::string, uint16_t>* added = nullptr;  // variables added, by folded name
};

// Every included library icon of another file (with `text_only`, display
// and interaction icons only) has its references walked.
int walk_included(LibraryWalk* w, RefVisit visit, bool text_only) {
  for (const Included& in : included_icons(w->o)) {
    const int16_t type = nd_icon_type(in.link.library_icon);
    if (!in.link.other_file || (text_only && type != ND_DISPLAY && type != ND_INTERACTION)) continue;
    w->o->current_icon = nd_id_number(in.icon);
    w->referrer = in.icon;
    w->library = static_cast<int16_t>(nd_id_file(in.link.library_icon));
    // The library is only read.
    const int r = ref_read_icon_refs(in.link.library_icon, visit, w);
    if (w->error) return w->error;
    if (r) return r == 4 ? RM_ERR_DAMAGED : 8;
  }
  return 0;
}

FlwVariableMapping* find_variable(FlwLibraryContent& c, int16_t file, uint16_t slot, uint16_t number) {
  for (FlwVariableMapping& m : c.variables) {
    if (m.file == file && m.slot == slot && m.number == number) return &m;
  }
  return nullptr;
}

const FlwFunctionMapping* find_function(const FlwLibraryContent& c, int16_t file, uint16_t number) {
  for (const FlwFunctionMapping& m : c.functions) {
    if (m.file == file && m.number == number) return &m;
  }
  return nullptr;
}

const FlwStyleMapping* find_style(const FlwLibraryContent& c, int16_t file, uint16_t number) {
  for (const FlwStyleMapping& m : c.styles) {
    if (m.file == file && m.number == number) return &m;
  }
  return nullptr;
}

int map_variable(RefRecord* r, void* user) {
  auto* w = static_cast<LibraryWalk*>(user);
  if (r->kind != REF_VARIABLE || ut_variable_kind(r->sub) != 1) return 1;
  FlwLibraryContent& c = w->o->library;
  const auto slot = static_cast<uint16_t>(r->target & 0xFFFF);
  const auto number = static_cast<uint16_t>(r->sub);
  if (find_variable(c, w->library, slot, number)) return 1;
  FlwVariableMapping m{w->library, slot, number, 0, false};
  char name[UT_NAME_MAX + 8] = {};
  if (ut_stored_name(nd_make_id(w->library, 0), number, name, sizeof name) > 0) {
    const uint32_t piece = nd_make_id(w->o->source, 0);
    const std::string key = folded(name);
    if (const int own = ut_lookup_name(piece, name)) {
      m.piece_number = static_cast<uint16_t>(own);
      m.copy_value = ut_find_variable(w->referrer, w->o->source, name) == 0;
    } else if (auto it = w->added->find(key); it != w->added->end()) {
      m.piece_number = it->second;
    } else {
      if (c.variable_count + 1 > UT_MAX_USER) {
        w->error = 8;
        return 0;
      }
      // The piece's names are taken when the first variable joins them.
      if (!c.names_taken) {
        if (int e = take_list(w->o->source, UT_IX_NAMES, &c.names)) {
          w->error = e;
          return 0;
        }
        c.names_taken = true;
      }
      const auto at = static_cast<uint16_t>(++c.variable_count);
      if (!tag_put_str(c.names.h, static_cast<int16_t>(at), name)) {
        w->error = 8;
        return 0;
      }
      (*w->added)[key] = at;
      m.piece_number = at;
      // Its value comes with it, whichever use is met first: without one
      // the piece would not find the variable by its name.
      m.copy_value = true;
      m.adds = true;
      c.variables_added = true;
    }
  }
  c.variables.push_back(m);
  return 1;
}

bool long_cell(const uint8_t* cell, uint16_t length) {
  return length >= 16 && (cell[1] == 0 || cell[1] == 19 || cell[1] == 20) && cell[2] == 2;
}

int mark_cell(int16_t, uint8_t* cell, uint16_t length, void* user, TagEnumContext*) {
  if (long_cell(cell, length)) le_put16(cell + 10, static_cast<uint16_t>(*static_cast<int16_t*>(user)));
  return 1;
}

// A link element of the stored table cleared: its number stays.
void clear_link(uint8_t* link) {
  const uint16_t number = le_get16(link + 2);
  std::memset(link, 0, CLIB_LINK_SIZE);
  le_put16(link + 2, number);
}

struct LibraryRemap {
  PackageOptions* o;
  int16_t library;
  uint16_t library_number;  // the library icon's number in its file
  uint16_t now;             // the new icon's number
  bool own;                 // the library is the piece itself
};

int remap_library_ref(RefRecord* r, void* user) {
  auto* m = static_cast<LibraryRemap*>(user);
  const auto slot = static_cast<int16_t>(r->target & 0xFFFF);
  // Only the places the library content fills carry library numbers.
  const int16_t role = r->role;
  const bool merged_place = role == 2 || role == 3 || role == 4 || role == REF_ROLE_DISPLAY_TEXT;
  const bool icon_kind = r->kind == REF_ICON || r->kind == REF_NAMED_ICON;
  const bool variable_with_icon = r->kind == REF_VARIABLE && slot != 0;
  if (!merged_place || m->own) {
    // Content of the piece's own library already uses the piece's numbers;
    // only the library icon itself, which is not written, becomes the icon
    // its content went into.
    if ((icon_kind || variable_with_icon) && slot > 0) {
      const bool self = merged_place && static_cast<uint16_t>(slot) == m->library_number;
      ref_key_set_slot(r, self ? m->now : flw_new_number(m->o, static_cast<uint16_t>(slot)));
    }
    return 1;
  }
  switch (r->kind) {
    case REF_ICON:
    case REF_NAMED_ICON:
      // Only a reference of the library icon to itself still has a target.
      if (slot > 0) ref_key_set_slot(r, static_cast<uint16_t>(slot) == m->library_number ? m->now : 0);
      return 1;
    case REF_VARIABLE: {
      if (ut_variable_kind(r->sub) != 1) return 1;
      // The slot names the instance icon as the library knew it.
      const uint16_t instance = slot > 0 ? static_cast<uint16_t>(slot) : 0;
      const FlwVariableMapping* v =
          find_variable(m->o->library, m->library, instance, static_cast<uint16_t>(r->sub));
      r->sub = static_cast<int16_t>(v ? v->piece_number : 0);
      if (slot > 0) ref_key_set_slot(r, m->now);
      return 1;
    }
    case REF_STYLE:
      if (r->sub > 0) {
        const FlwStyleMapping* st = find_style(m->o->library, m->library, static_cast<uint16_t>(r->sub));
        r->sub = static_cast<int16_t>(st ? st->piece_number : 0);
      }
      return 1;
    case REF_FUNCTION:
      if (ucd_function_kind(r->sub) == 1) {
        const FlwFunctionMapping* f = find_function(m->o->library, m->library, static_cast<uint16_t>(r->sub));
        r->sub = static_cast<int16_t>(f ? f->piece_number : 0);
      }
      return 1;
    default:
      return 1;
  }
}

}  // namespace

namespace {
std::vector<FlwLibraryPackaging> g_packaging;

bool any_packaged_name() {
  for (const FlwLibraryPackaging& s : g_packaging)
    if (!s.internal && !s.name.empty()) return true;
  return false;
}

// The source's library references with the packaged names in place of the
// libraries' own; 0 or an error.
int packaged_references(const PackageOptions* o, FlwBlock* into) {
  if (int r = take_list(o->source, CL_IX_REFS, into)) return r;
  for (const FlwLibraryPackaging& s : g_packaging) {
    if (s.internal || s.name.empty() || !s.entry || s.entry > 0x7FFF) continue;
    FilePath* path = nullptr;
    FileRef* ref = fsp_new_ref();
    int error =
        !ref || fsp_new_from_text(s.name.c_str(), &path) != 0 || fsp_ref_set_path(ref, path) != 0 ? 8 : 0;
    uint32_t bytes = 0;
    win::HGLOBAL stored = error ? nullptr : fsp_ref_to_handle(ref, &bytes);
    if (!error && !stored) error = 8;
    if (!error && (bytes > 0xFFFF || !tag_write(into->h, static_cast<int16_t>(s.entry), mem_deref(stored),
                                                static_cast<uint16_t>(bytes), true)))
      error = 8;
    if (stored) mem_free(stored);
    fsp_free(path);
    fsp_free_ref(ref);
    if (error) return error;
  }
  return 0;
}
}  // namespace

void flw_set_library_packaging(std::vector<FlwLibraryPackaging> settings) {
  g_packaging = std::move(settings);
}

const FlwLibraryPackaging* flw_library_packaging(uint16_t entry) {
  for (const FlwLibraryPackaging& s : g_packaging)
    if (s.entry == entry) return &s;
  return nullptr;
}

bool flw_library_link_info(const PackageOptions* o, IconId icon, FlwLibraryLink* out) {
  *out = FlwLibraryLink{};
  const uint16_t link = nd_library_link(icon);
  if (!link) return false;
  const int file = nd_id_file(icon);
  const IconId target = clib_entry_icon(file, link);
  if (!target || !nd_is_valid_icon(target)) return false;
  out->linked = true;
  out->link = link;
  out->entry = static_cast<uint16_t>(clib_link_entry(file, link));
  out->library_icon = target;
  out->other_file = nd_id_file(target) != file;
  if (packaging_piece(o) && nd_icon_type(target) != ND_FREE) {
    const FlwLibraryPackaging* setting = flw_library_packaging(out->entry);
    out->include = !out->other_file || (o->flags & FLW_ALL_LIBRARIES_INTERNAL) ||
                   cl_entry_has_flag(out->entry, CL_INTERNAL_TO_PIECE) || (setting && setting->internal);
  }
  return true;
}

IconId flw_merged_from(const PackageOptions* o, IconId icon) {
  FlwLibraryLink link;
  return flw_library_link_info(o, icon, &link) && link.include ? link.library_icon : 0;
}

int flw_prepare_variables(PackageOptions* o) {
  FlwLibraryContent& c = o->library;
  const uint32_t piece = nd_make_id(o->source, 0);
  c.variable_count = ut_max_number(piece);
  // The piece's own internal library uses the piece's variables already.
  std::map<std::string, uint16_t> added;
  LibraryWalk w{o};
  w.added = &added;
  if (int r = walk_included(&w, map_variable, false)) return r;
  if (c.variable_count > UT_MAX_USER) return 8;
  return 0;
}

int flw_prepare_variable_values(PackageOptions* o) {
  FlwLibraryContent& c = o->library;
  if (!nd_index_slot(o->source, UT_IX_VALUES) && !c.variables_added) return 0;
  if (int r = take_list(o->source, UT_IX_VALUES, &c.values)) return r;
  int changed = 0;
  int16_t from = o->source;
  tag_enum_hand(c.values.h, mark_cell, &from, &changed);
  c.values_taken = true;
  if (!c.variables_added) return 0;
  for (const FlwVariableMapping& m : c.variables) {
    if (!m.copy_value || (m.slot != 0 && !m.adds) || !m.piece_number) continue;
    std::vector<uint8_t> values;
    bool present = false;
    if (int r = read_record(m.file, UT_IX_VALUES, &values, &present)) return r;
    if (!present) continue;
    const auto avail = static_cast<uint32_t>(values.size());
    if (tag_check(values.data(), avail) != 0) return RM_ERR_DAMAGED;
    uint16_t length = 0;
    const uint8_t* cell = tag_locate(values.data(), avail, static_cast<int16_t>(m.number), &length);
    if (!cell || length < 16) continue;
    uint8_t copy[16];
    std::memcpy(copy, cell, 16);
    if (long_cell(copy, 16)) le_put16(copy + 10, static_cast<uint16_t>(m.file));
    if (!tag_put(c.values.h, static_cast<int16_t>(m.piece_number), copy, 16)) return 8;
  }
  return 0;
}

namespace {

int map_function(RefRecord* r, void* user) {
  auto* w = static_cast<LibraryWalk*>(user);
  if (r->kind != REF_FUNCTION || ucd_function_kind(r->sub) != 1) return 1;
  FlwLibraryContent& c = w->o->library;
  const auto number = static_cast<uint16_t>(r->sub);
  if (find_function(c, w->library, number)) return 1;
  // A function of that name in the piece is the one meant; otherwise the
  // library's definition joins the piece's under a number of its own.
  int made = 0;
  char name[UCD_NAME_MAX + 1] = {};
  if (ucd_get_function_name(w->library, number, name, sizeof name) > 0) {
    if (int e = ucd_copy_function(w->library, number, w->o->destination, &made, false)) {
      w->error = e == UCD_ERR_NO_NUMBER ? 8 : e;
      return 0;
    }
  }
  c.functions.push_back({w->library, number, static_cast<uint16_t>(made)});
  return 1;
}

}  // namespace

int flw_prepare_functions(PackageOptions* o) {
  const bool had_help = nd_index_slot(o->destination, UCD_TYPE_HELP) != 0;
  LibraryWalk w{o};
  if (int r = walk_included(&w, map_function, false)) return r;
  // Help texts are for the author: a packaged piece carries none.
  if (const uint32_t help = nd_index_slot(o->destination, UCD_TYPE_HELP); help && !had_help) {
    rm_delete_record(rm_make_id(o->destination, help));
    nd_set_index_slot(o->destination, UCD_TYPE_HELP, 0);
  }
  return 0;
}

namespace {

int map_style(RefRecord* r, void* user) {
  auto* w = static_cast<LibraryWalk*>(user);
  if (r->kind != REF_STYLE || r->sub <= 0 || !ts_style_exists(r->sub, w->library)) return 1;
  FlwLibraryContent& c = w->o->library;
  const auto number = static_cast<uint16_t>(r->sub);
  if (find_style(c, w->library, number)) return 1;
  // A new style of the piece; its custom cursor is copied from the
  // library's own cursor records, the file the style's cursor belongs to.
  const int made = ts_copy_style(number, w->library, w->o->destination, 0, nullptr);
  if (!made) {
    w->error = 8;
    return 0;
  }
  if (ts_style_cursor(number, w->library) != 0 && ts_style_cursor(made, w->o->destination) == 0) {
    w->error = RM_ERR_MISSING;
    return 0;
  }
  c.styles.push_back({w->library, number, static_cast<uint16_t>(made)});
  return 1;
}

}  // namespace

int flw_prepare_styles(PackageOptions* o) {
  // The new file was made with an empty style table of its own, which its
  // save would write over the copied record: the table is read from the
  // copy instead, so the new file's styles are the source's.
  if (!ts_table_exists(o->destination)) return 0;
  if (nd_open_file_header(o->destination, NdHeaderRecord::StyleTable)) {
    ts_close_table(o->destination);
    if (int r = ts_load_table(o->destination)) return r;
  }
  if (!packaging_piece(o)) return 0;
  LibraryWalk w{o};
  return walk_included(&w, map_style, true);
}

int flw_update_style_links(PackageOptions* o) {
  const int dest = o->destination;
  if ((o->flags & FLW_LIBRARY) || !ts_table_exists(dest)) return 0;
  for (int s = ts_next_style(0, dest); s > 0; s = ts_next_style(s, dest)) {
    if (!ts_style_exists(s, dest)) continue;
    const int icon = ts_style_icon(s, dest);
    if (icon <= 0) continue;
    bool copied = false;
    for (const FlwStyleMapping& m : o->library.styles) copied = copied || m.piece_number == s;
    const int now = copied ? 0 : flw_new_number(o, static_cast<uint16_t>(icon));
    if (now != icon) ts_set_style_icon(s, dest, now);
  }
  return 0;
}

int flw_prepare_library_list(PackageOptions* o) {
  FlwLibraryContent& c = o->library;
  bool present = false;
  if (int r = read_record(o->source, CL_IX_LIST, &c.list, &present)) return r;
  if (!present) return 0;
  if (c.list.size() < CL_ENTRY_SIZE || !(le_get16(c.list.data()) & CL_HEADER) ||
      le_get32(c.list.data() + CL_HDR_ZERO) != 0)
    return RM_ERR_DAMAGED;
  const uint32_t allocated = le_get32(c.list.data() + CL_HDR_ALLOCATED);
  if (allocated > c.list.size() / CL_ENTRY_SIZE - 1) return RM_ERR_DAMAGED;
  c.internal_entry = 0;
  for (uint32_t i = 1; i <= allocated && !c.internal_entry; ++i) {
    const uint16_t flags = le_get16(c.list.data() + static_cast<size_t>(i) * CL_ENTRY_SIZE);
    if ((flags & (CL_INTERNAL | CL_IN_USE)) == (CL_INTERNAL | CL_IN_USE))
      c.internal_entry = static_cast<uint16_t>(i);
  }
  if (!c.internal_entry) {
    const uint32_t at = allocated + 1;
    c.list.resize(static_cast<size_t>(at + 1) * CL_ENTRY_SIZE, 0);
    uint8_t* e = c.list.data() + static_cast<size_t>(at) * CL_ENTRY_SIZE;
    cl_init_internal_entry(0, e);
    le_put16(e + CL_OFF_NUMBER, static_cast<uint16_t>(at));
    le_put32(c.list.data() + CL_HDR_ALLOCATED, at);
    c.internal_entry = static_cast<uint16_t>(at);
  }
  c.list_taken = true;
  return 0;
}

int flw_prepare_library_links(PackageOptions* o) {
  FlwLibraryContent& c = o->library;
  bool present = false;
  if (int r = read_record(o->source, CL_IX_LINKS, &c.links, &present)) return r;
  if (!present) return 0;
  std::vector<uint8_t>& t = c.links;
  if (!valid_link_table(t)) return RM_ERR_DAMAGED;
  const uint32_t count = le_get32(t.data() + 6);
  // The links written icons still go through: not those whose content
  // was merged.
  std::vector<uint8_t> kept(count + 1, 0);
  for (size_t n = ND_FIRST_AUTHOR_ICON; n < o->map.size(); ++n) {
    if (!o->map[n].old_number) continue;
    const IconId icon = nd_make_id(o->source, static_cast<uint16_t>(n));
    const uint16_t link = nd_library_link(icon);
    if (!link || link > count) continue;
    FlwLibraryLink info;
    if (!flw_library_link_info(o, icon, &info) || !info.include) kept[link] = 1;
  }
  // The kept links of each entry of the list: its use as a save stores it.
  std::vector<uint16_t> list_used(c.list.size() / CL_ENTRY_SIZE, 0);
  for (uint32_t i = 1; i <= count; ++i) {
    uint8_t* l = t.data() + static_cast<size_t>(i) * CLIB_LINK_SIZE;
    const uint16_t flags = le_get16(l);
    if (!(flags & CLIB_LINK_USED)) continue;
    // A link that only merged icons used, or that no written icon uses,
    // has nothing left to lead to.
    if (!kept[i]) {
      clear_link(l);
      continue;
    }
    const uint16_t library = le_get16(l + 4);
    if (library < list_used.size()) ++list_used[library];
  }
  le_put32(t.data() + 6, count);
  // A library no kept link names is not looked for when the packaged piece
  // opens: its entry of the list is freed as a save frees it. The entries
  // that stay count only the links kept, or the piece, once closed, would
  // still hold the libraries whose other links were cleared.
  if (c.list_taken) {
    const uint32_t allocated = le_get32(c.list.data() + CL_HDR_ALLOCATED);
    for (uint32_t i = 1; i <= allocated && i < list_used.size(); ++i) {
      uint8_t* e = c.list.data() + static_cast<size_t>(i) * CL_ENTRY_SIZE;
      const uint16_t flags = le_get16(e);
      if (!(flags & CL_IN_USE)) continue;
      le_put16(e + CL_OFF_USE, list_used[i]);
      if ((flags & CL_INTERNAL) || list_used[i]) continue;
      std::memset(e, 0, CL_ENTRY_SIZE);
      le_put16(e + CL_OFF_NUMBER, static_cast<uint16_t>(le_get32(c.list.data() + CL_HDR_FREE)));
      le_put32(c.list.data() + CL_HDR_FREE, i);
    }
  }
  c.links_taken = true;
  return 0;
}

int flw_prepare_link_names(PackageOptions* o) {
  FlwLibraryContent& c = o->library;
  if (!c.links_taken) {
    bool present = false;
    if (int r = read_record(o->source, CL_IX_LINKS, &c.links, &present)) return r;
    if (!present) return 0;
    if (!valid_link_table(c.links)) return RM_ERR_DAMAGED;
    c.links_taken = true;
  }
  std::vector<uint8_t>& t = c.links;
  const uint32_t count = le_get32(t.data() + 6);
  // The names: {u32 0, u32 used size}, then the texts, each once.
  std::vector<uint8_t> names(8, 0);
  std::map<std::string, uint32_t> at;
  const bool keep = (o->flags & FLW_KEEP_LINK_NAMES) != 0;
  for (uint32_t i = 1; i <= count; ++i) {
    uint8_t* l = t.data() + static_cast<size_t>(i) * CLIB_LINK_SIZE;
    uint32_t offset = 0;
    LibraryLink live;
    // Only a link the author's file resolves now and an icon uses leads
    // to a library the learner's copy can find by name again.
    const bool resolved = (le_get16(l) & CLIB_LINK_USED) &&
                          clib_get_link(o->source, static_cast<int>(i), &live) &&
                          (live.flags & CLIB_LINK_RESOLVED) && live.use_count > 0 &&
                          live.library == le_get16(l + 4) && live.type == le_get16(l + 8);
    // A link without its name goes by its icon's number alone: the number
    // the author's file resolves it to now (the stored one may be older),
    // and none for a link it cannot resolve, which would otherwise find
    // whatever icon took that number in the library.
    if (le_get16(l) & CLIB_LINK_USED) le_put16(l + 6, resolved ? live.icon : 0);
    if (keep && resolved) {
      char name[1024] = "";
      clib_get_link_name(o->source, static_cast<int>(i), name, sizeof name);
      if (name[0]) {
        auto found = at.find(name);
        if (found == at.end()) {
          offset = static_cast<uint32_t>(names.size());
          names.insert(names.end(), name, name + std::strlen(name) + 1);
          at.emplace(name, offset);
        } else {
          offset = found->second;
        }
      }
    }
    le_put32(l + 12, offset);
  }
  le_put32(names.data() + 4, static_cast<uint32_t>(names.size()));
  c.link_names = names.size() > 8 ? std::move(names) : std::vector<uint8_t>{};
  c.link_names_taken = true;
  return 0;
}

bool flw_prepared_record(PackageOptions* o, int word, int* error) {
  FlwLibraryContent& c = o->library;
  *error = 0;
  win::HGLOBAL block = nullptr;
  int16_t type = 0;
  if (word == UT_IX_NAMES && c.names_taken && c.variables_added) {
    block = mem_dup(c.names.h);
    type = UT_TYPE_NAMES;
  } else if (word == UT_IX_VALUES && c.values_taken) {
    block = mem_dup(c.values.h);
    type = UT_TYPE_VALUES;
    if (block) {
      const uint32_t size = tag_hand_size(block);
      *error = flw_copy_long_texts(o, static_cast<uint8_t*>(mem_lock(block)), size, true);
      mem_unlock(block);
    }
  } else if ((word == CL_IX_LINKS && c.links_taken) || (word == CL_IX_LIST && c.list_taken)) {
    const std::vector<uint8_t>& bytes = word == CL_IX_LINKS ? c.links : c.list;
    block = mem_new_copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    type = word == CL_IX_LINKS ? CL_TYPE_LINKS : CL_TYPE_LIST;
  } else if (word == CL_IX_LINK_NAMES && c.link_names_taken) {
    // Without names kept the packaged piece has no record of them.
    if (c.link_names.empty()) return true;
    block = mem_new_copy(c.link_names.data(), static_cast<uint32_t>(c.link_names.size()));
    type = CL_TYPE_LINK_NAMES;
  } else if (word == CL_IX_REFS && packaging_piece(o) && any_packaged_name()) {
    FlwBlock refs;
    *error = packaged_references(o, &refs);
    block = refs.h;
    refs.h = nullptr;
    type = CL_TYPE_REFS;
  } else {
    return false;
  }
  if (!block && !*error) *error = 8;
  if (*error) {
    if (block) mem_free(block);
    return true;
  }
  const uint32_t size = type == UT_TYPE_NAMES || type == UT_TYPE_VALUES || type == CL_TYPE_REFS
                            ? tag_hand_size(block)
                            : mem_get_size(block);
  if (const uint32_t made = nd_index_slot(o->destination, word)) {
    rm_delete_record(rm_make_id(o->destination, made));
    nd_set_index_slot(o->destination, word, 0);
  }
  const uint16_t at = rm_free_record_number(rm_make_id(o->destination, 2));
  if (!at) {
    mem_free(block);
    *error = RM_ERR_NO_NUMBER;
    return true;
  }
  const RecordId id = rm_make_id(o->destination, at);
  if (rm_put_record(id, type, block, size) != 0) {
    mem_free(block);
    *error = store_error(8);
    return true;
  }
  rm_release_record(id, 0);
  nd_set_index_slot(o->destination, word, at);
  return true;
}

int flw_remap_library_refs(PackageOptions* o, IconId target, IconId library_icon) {
  const auto library = static_cast<int16_t>(nd_id_file(library_icon));
  LibraryRemap m{o, library, nd_id_number(library_icon), nd_id_number(target), library == o->source};
  const int r = ref_walk_icon_refs(target, remap_library_ref, &m);
  if (!r) return 0;
  return r == 4 ? RM_ERR_DAMAGED : 8;
}
