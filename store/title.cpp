// Icon titles and the title table of each open file.
#include "store/title.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/mem32_w.h"
#include "frame/sa.h"
#include "frame/str.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/pending.h"

namespace {

constexpr int ND_IX_TITLES = 2;
constexpr uint32_t kTitleBits = 0x00CFFFFFu;  // bits 0-19 and 22-23
StringArray g_titles[ND_FILE_COUNT];

uint32_t offset_of(uint32_t word) {
  return (word & 0xFFFFFu) | ((word >> 22) & 3u) << 20;
}

void put_offset(IconId id, uint32_t offset) {
  const uint32_t word = nd_header_word(id);
  nd_set_header_word(id, (word & ~kTitleBits) | (offset & 0xFFFFFu) | ((offset >> 20) & 3u) << 22);
}

bool valid_file(int file) {
  return file >= 1 && file < ND_FILE_COUNT && nd_file_entry(file) && nd_file_entry(file)->attached;
}

bool load_titles(int file) {
  if (!valid_file(file)) return false;
  if (sa_is_open(&g_titles[file])) return true;
  const uint32_t number = nd_index_slot(file, ND_IX_TITLES);
  if (!number) return false;
  win::HGLOBAL h = rm_get_record(rm_make_id(file, number));
  if (!h) return false;
  sa_attach(&g_titles[file], h);
  return sa_is_open(&g_titles[file]) != 0;
}

bool open_titles(int file) {
  if (load_titles(file)) return true;
  if (!valid_file(file) || nd_index_slot(file, ND_IX_TITLES)) return false;
  const uint16_t number = rm_new_record(rm_make_id(file, 0), ND_TYPE_TITLES);
  if (!number) return false;
  StringArray sa{};
  if (!sa_open(&sa, nullptr)) return false;
  const uint32_t used = sa_used_size(&sa);
  win::HGLOBAL h = sa_detach(&sa);
  if (rm_put_record(rm_make_id(file, number), ND_TYPE_TITLES, h, used) != 0) {
    mem_free(h);
    return false;
  }
  nd_set_index_slot(file, ND_IX_TITLES, number);
  sa_attach(&g_titles[file], h);
  return true;
}

void set_hash(IconId id, uint16_t hash) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  if (!e || !e->title_hashes) return;
  const uint32_t at = 2u * nd_id_number(id);
  if (at + 2 > mem_get_size(e->title_hashes)) return;
  uint8_t* p = static_cast<uint8_t*>(mem_deref(e->title_hashes)) + at;
  p[0] = static_cast<uint8_t>(hash);
  p[1] = static_cast<uint8_t>(hash >> 8);
}

uint16_t stored_hash(IconId id) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  if (!e || !e->title_hashes) return 0;
  const uint32_t at = 2u * nd_id_number(id);
  if (at + 2 > mem_get_size(e->title_hashes)) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(mem_deref(e->title_hashes)) + at;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Adds d to the title offset of every icon of the file behind `after`.
void shift_offsets(int file, uint32_t after, int32_t d, uint16_t except) {
  const uint16_t count = nd_slot_count(file);
  for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < count; ++n) {
    if (n == except) continue;
    const IconId icon = nd_make_id(file, n);
    if (nd_icon_type(icon) == ND_FREE) continue;
    const uint32_t off = nd_title_offset(icon);
    if (off > after) put_offset(icon, off + static_cast<uint32_t>(d));
  }
}

// Width-folded, lower-cased copy used for comparing titles.
std::string folded(const char* text) {
  char buffer[ND_TITLE_MAX * 2];
  str_to_half_width(text, buffer, sizeof buffer, STR_WIDTH_LETTERS | STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS);
  str_lower(buffer);
  return buffer;
}

}  // namespace

uint32_t nd_title_offset(IconId id) {
  if (nd_id_number(id) < ND_FIRST_AUTHOR_ICON || !nd_header_ptr(id)) return 0;
  return offset_of(nd_header_word(id));
}

void nd_get_title(IconId id, char* buffer, int size) {
  if (!buffer || size < 1) return;
  buffer[0] = '\0';
  const uint32_t off = nd_title_offset(id);
  if (off && load_titles(nd_id_file(id))) sa_get_string(&g_titles[nd_id_file(id)], off, buffer, size);
}

bool nd_set_title(IconId id, const char* title) {
  if (nd_id_number(id) < ND_FIRST_AUTHOR_ICON) return true;
  if (!title || !*title) {
    nd_remove_title(id);
    return true;
  }
  const int file = nd_id_file(id);
  if (!open_titles(file)) return false;
  StringArray* sa = &g_titles[file];
  char text[ND_TITLE_MAX];
  str_copy_bounded(text, title, sizeof text);
  const uint32_t off = nd_title_offset(id);
  const uint32_t used = sa_used_size(sa);
  const uint32_t growth = static_cast<uint32_t>(std::strlen(text)) + 1;
  // Offsets are 22 bits: refuse a title that could take one past them.
  if (used > ND_TITLE_OFFSET_MAX - ND_TITLE_MAX && used + growth > ND_TITLE_OFFSET_MAX) return false;
  const win::HGLOBAL before = sa->block;
  if (off) {
    const int32_t d = sa_replace_string(sa, off, text);
    if (sa_string_size(sa, off) != growth) return false;
    if (d) shift_offsets(file, off, d, nd_id_number(id));
  } else {
    const uint32_t at = sa_add_string(sa, text, 0);
    if (!at) return false;
    put_offset(id, at);
  }
  if (!(sa->block == before))
    rm_replace_block(rm_make_id(file, nd_index_slot(file, ND_IX_TITLES)), sa->block);
  set_hash(id, nd_title_hash(text));
  nd_mark_changed(id);
  return true;
}

void nd_remove_title(IconId id) {
  const int file = nd_id_file(id);
  const uint32_t off = nd_title_offset(id);
  if (!off || !load_titles(file)) return;
  const uint32_t removed = sa_delete_string(&g_titles[file], off);
  put_offset(id, 0);
  set_hash(id, 0);
  if (removed) shift_offsets(file, off, -static_cast<int32_t>(removed), nd_id_number(id));
  nd_mark_changed(id);
}

uint16_t nd_title_hash(const char* text) {
  const std::string t = folded(text ? text : "");
  uint16_t h = 0;
  for (const char* p = t.c_str(); *p; p = str_next_char(p)) {
    const int lead = static_cast<signed char>(*p);
    const int16_t signed_h = static_cast<int16_t>(h);
    h = static_cast<uint16_t>(lead + 4 * h + (signed_h >> 14));
  }
  return h ? h : 1;
}

void nd_build_title_hashes(int file) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->title_hashes) return;
  const uint16_t count = nd_slot_count(file);
  for (uint32_t n = 1; n < count; ++n) {
    const IconId icon = nd_make_id(file, n);
    char title[ND_TITLE_MAX];
    nd_get_title(icon, title, sizeof title);
    set_hash(icon, title[0] ? nd_title_hash(title) : 0);
  }
}

IconId nd_find_title(int file, const char* name, uint16_t except, int* unique) {
  if (unique) *unique = 0;
  if (!name || !valid_file(file)) return 0;
  const std::string wanted = folded(name);
  const uint16_t hash = nd_title_hash(name);
  const bool hashed = nd_file_entry(file)->title_hashes != nullptr;
  IconId first = 0;
  int found = 0;
  const uint16_t count = nd_slot_count(file);
  for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < count && found < 2; ++n) {
    if (n == except) continue;
    const IconId icon = nd_make_id(file, n);
    if (nd_icon_type(icon) == ND_FREE || !nd_title_offset(icon)) continue;
    if (hashed && stored_hash(icon) != hash) continue;
    char title[ND_TITLE_MAX];
    nd_get_title(icon, title, sizeof title);
    if (folded(title) != wanted) continue;
    if (!first) first = icon;
    ++found;
  }
  if (unique) *unique = found == 1;
  return first;
}

void title_get(IconId id, char* buffer, int size) {
  nd_get_title(id, buffer, size);
}

void title_display(IconId id, char* buffer, int size) {
  title_get(id, buffer, size);
  if (!buffer || size < 1) return;
  for (const char* p = buffer; *p; ++p) {
    if (*p != ' ' && *p != '\t') return;
  }
  char format[64], type_name[64];
  str_load_resource(format, sizeof format, 6711, 0);
  const int type = nd_icon_type(id);
  type_name[0] = '\0';
  if (type >= 1 && type <= 15) str_load_resource(type_name, sizeof type_name, 6972, type - 1);
  // The format holds one text and one number: fill them ourselves rather than
  // hand a loaded text to the C formatter.
  std::string out;
  int fields = 0;
  for (const char* p = format; *p; ++p) {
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
  for (int i = 0; i < 5; ++i) {
    char word[64];
    if (str_load_resource(word, sizeof word, 1232, i) > 0 && str_compare_nocase(word, name) == 0) return true;
  }
  return false;
}

void title_unique(int file, char* buffer, int size) {
  struct Names {
    std::vector<std::string> all;
    size_t at = 0;
  } names;
  const uint16_t count = valid_file(file) ? nd_slot_count(file) : 0;
  for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < count; ++n) {
    char title[ND_TITLE_MAX];
    nd_get_title(nd_make_id(file, n), title, sizeof title);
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

void ttl_get_icon_title(IconId icon, char* buffer, int size) {
  nd_get_title(icon, buffer, size);
}

void ttl_icon_freed(IconId /*icon*/) {}

int ttl_flush_file(int file) {
  if (!valid_file(file) || !sa_is_open(&g_titles[file])) return 0;
  StringArray* sa = &g_titles[file];
  return rm_put_record(rm_make_id(file, nd_index_slot(file, ND_IX_TITLES)), ND_TYPE_TITLES, sa->block,
                       sa_used_size(sa));
}

void ttl_release_file(int file) {
  if (file < 1 || file >= ND_FILE_COUNT) return;
  nd_release_library_names(file);
  if (!sa_is_open(&g_titles[file])) return;
  sa_detach(&g_titles[file]);
  rm_release_record(rm_make_id(file, nd_index_slot(file, ND_IX_TITLES)), 0);
}

void ttl_build_hashes(int file) {
  nd_build_title_hashes(file);
}
