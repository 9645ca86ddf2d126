// Icon text records: per-page slot tables of the icons' keywords and shared
// texts, the library redirection of shared texts, and keyword lists.
#include "store/itext.h"

#include <cstring>

#include "frame/charmap.h"
#include "frame/mem32_w.h"
#include "store/ndhooks.h"
#include "store/tag.h"

namespace {

int g_error = 0;

int16_t type_of(int kind) {
  return kind ? ITEXT_TYPE_KEYWORDS : ITEXT_TYPE_SHARED;
}

int rm_error_or(int fallback) {
  return g_rm_error ? g_rm_error : fallback;
}

// The icon whose text of the kind is meant.
IconId text_owner(IconId icon, int kind) {
  if (kind == 0 && nd_file_hooks().library_icon) {
    IconId linked = nd_file_hooks().library_icon(icon);
    if (linked) return linked;
  }
  return icon;
}

bool is_linked(IconId icon) {
  return nd_file_hooks().library_icon && nd_file_hooks().library_icon(icon) != 0;
}

// A block holding a whole table of 256 entries, checked against its size.
bool table_sound(win::HGLOBAL table) {
  if (!table) return false;
  const uint32_t size = mem_get_size(table);
  return slot_table_check(static_cast<const uint8_t*>(mem_deref(table)), size, 4, ND_PAGE_SLOTS) == 0;
}

// Makes the page's record, holding `text` as the icon's entry.
int create_record(IconId icon, int kind, const void* text, uint32_t length) {
  const int file = nd_id_file(icon);
  uint16_t number = rm_free_record_number(rm_make_id(file, 2));
  if (!number) return rm_error_or(RM_ERR_NO_NUMBER);
  win::HGLOBAL table = slot_table_new32(ND_PAGE_SLOTS, 0, 0);
  if (!table) return RM_ERR_MEMORY;
  if (length && !slot_table_replace(table, 4, nd_id_slot(icon), text, length)) {
    mem_free(table);
    return RM_ERR_MEMORY;
  }
  itext_table_set(icon, number, kind);
  const RecordId id = rm_make_id(file, number);
  const uint32_t size = slot_table_offset(static_cast<const uint8_t*>(mem_deref(table)), 4, ND_PAGE_SLOTS);
  if (rm_put_record(id, type_of(kind), table, size) != 0) {
    const int error = rm_error_or(RM_ERR_MEMORY);
    mem_free(table);
    rm_delete_record(id);
    itext_table_set(icon, 0, kind);
    return error;
  }
  rm_release_record(id, 0);
  return 0;
}

}  // namespace

int itext_error() {
  return g_error;
}

int itext_index_slot(int page, int kind) {
  return ND_IX_PAGES + 2 + 4 * page + (kind ? 1 : 0);
}

uint32_t itext_table_get(IconId icon, int kind) {
  return nd_index_slot(nd_id_file(icon), itext_index_slot(nd_id_page(icon), kind));
}

void itext_table_set(IconId icon, uint32_t number, int kind) {
  nd_set_index_slot(nd_id_file(icon), itext_index_slot(nd_id_page(icon), kind), number);
}

RecordId itext_record_id(IconId icon, int kind) {
  g_error = 0;
  IconId owner = text_owner(icon, kind);
  uint32_t number = itext_table_get(owner, kind);
  if (!number) {
    g_error = RM_ERR_MISSING;
    return 0;
  }
  return rm_make_id(nd_id_file(owner), number);
}

win::HGLOBAL itext_get(IconId icon, uint32_t* length, int kind) {
  if (length) *length = 0;
  RecordId id = itext_record_id(icon, kind);
  if (!id) return nullptr;
  const IconId owner = text_owner(icon, kind);
  win::HGLOBAL table = rm_get_record(id);
  if (!table) {
    g_error = rm_error_or(RM_ERR_MISSING);
    return nullptr;
  }
  win::HGLOBAL out = nullptr;
  if (!table_sound(table)) {
    g_error = RM_ERR_DAMAGED;
  } else {
    const auto* p = static_cast<const uint8_t*>(mem_deref(table));
    const uint32_t from = slot_table_offset(p, 4, nd_id_slot(owner));
    const uint32_t to = slot_table_offset(p, 4, nd_id_slot(owner) + 1);
    if (to > from) {
      out = mem_new_copy(p + from, to - from);
      if (!out) {
        g_error = RM_ERR_MEMORY;
      } else if (length) {
        *length = to - from;
      }
    }
  }
  rm_release_record(id, 0);
  return out;
}

uint32_t itext_size(IconId icon, int kind) {
  uint32_t length = 0;
  win::HGLOBAL h = itext_get(icon, &length, kind);
  if (h) mem_free(h);
  return h ? length : 0;
}

int itext_put(IconId icon, win::HGLOBAL text, uint32_t length, int kind) {
  g_error = 0;
  if (!nd_id_number(icon) || !nd_file_entry(nd_id_file(icon))) {
    g_error = RM_ERR_BAD_ARGUMENT;
    return 0;
  }
  if (!text) length = 0;
  if (text && mem_get_size(text) < length) {
    g_error = RM_ERR_BAD_ARGUMENT;
    return 0;
  }
  // The text is copied first: the cache may move blocks while the record loads.
  win::HGLOBAL copy = length ? mem_new_copy(mem_deref(text), length) : nullptr;
  if (length && !copy) {
    g_error = RM_ERR_MEMORY;
    return 0;
  }
  const IconId owner = text_owner(icon, kind);
  const uint32_t number = itext_table_get(owner, kind);
  int error = 0;
  if (!number) {
    if (length) error = create_record(owner, kind, mem_deref(copy), length);
  } else {
    const RecordId id = rm_make_id(nd_id_file(owner), number);
    g_rm_error = 0;
    // A damaged icon can name a record of another kind (the file's index,
    // say): written over, the store would lose what holds it. Nothing holds
    // a text table between calls, and records of older versions come
    // untyped, so a held record is refused whatever its type.
    RecordInfo info{};
    const bool foreign = rm_record_info(id, &info) &&
                         ((info.type != type_of(kind) && info.type != RM_TYPE_ANY) || rm_record_held(id));
    // Held first, so that a record another part of the store holds is
    // copied, not taken from it.
    win::HGLOBAL table = foreign || !rm_get_record(id) ? nullptr : rm_take_record(id);
    if (foreign) {
      error = RM_ERR_DAMAGED;
    } else if (!table) {
      error = rm_error_or(RM_ERR_MEMORY);
    } else if (!table_sound(table)) {
      error = RM_ERR_DAMAGED;
      mem_free(table);
    } else if (!slot_table_replace(table, 4, nd_id_slot(owner), copy ? mem_deref(copy) : nullptr, length)) {
      error = RM_ERR_MEMORY;
      mem_free(table);
    } else if (slot_table_offset(static_cast<const uint8_t*>(mem_deref(table)), 4, ND_PAGE_SLOTS) ==
               ITEXT_NEW_RECORD_SIZE) {
      // The page's last text went: so does its record.
      mem_free(table);
      if (rm_delete_record(id) != 0) {
        error = rm_error_or(RM_ERR_MEMORY);
      } else {
        itext_table_set(owner, 0, kind);
      }
    } else {
      const uint32_t size =
          slot_table_offset(static_cast<const uint8_t*>(mem_deref(table)), 4, ND_PAGE_SLOTS);
      if (rm_put_record(id, type_of(kind), table, size) != 0) {
        error = rm_error_or(RM_ERR_MEMORY);
        mem_free(table);
      } else {
        rm_release_record(id, 0);
      }
    }
  }
  if (copy) mem_free(copy);
  g_error = error;
  return error ? 0 : 1;
}

int itext_copy(IconId from, IconId to, int kind) {
  uint32_t length = 0;
  win::HGLOBAL text = itext_get(from, &length, kind);
  if (!text) return g_error == RM_ERR_MISSING ? (g_error = 0) : g_error;
  itext_put(to, text, length, kind);
  mem_free(text);
  return g_error;
}

int itext_clear(IconId icon, int kind) {
  g_error = 0;
  if (kind == 0 && is_linked(icon)) return 0;  // the text is the library icon's
  if (!itext_table_get(icon, kind)) return 0;
  itext_put(icon, nullptr, 0, kind);
  return g_error;
}

uint32_t itext_list_end(const uint8_t* text, uint32_t limit, uint32_t block_size) {
  if (limit == 0) limit = block_size ? block_size - 1 : 0;
  if (limit > block_size) limit = block_size;
  if (!text) return limit;
  for (uint32_t i = 1; i < limit; ++i) {
    if (text[i - 1] == 0 && text[i] == 0) return i;
  }
  return limit;
}

win::HGLOBAL itext_fit(win::HGLOBAL text, uint32_t limit) {
  if (!text) return nullptr;
  const uint32_t size = mem_get_size(text);
  const uint32_t end = itext_list_end(static_cast<const uint8_t*>(mem_deref(text)), limit, size);
  if (size >= end + 2) return text;
  if (!mem_realloc(text, end + 2, MEM_MOVABLE_ZERO)) return nullptr;
  std::memset(static_cast<uint8_t*>(mem_deref(text)) + size, 0, end + 2 - size);
  return text;
}

win::HGLOBAL itext_read(IconId icon, uint32_t* length) {
  uint32_t n = 0;
  win::HGLOBAL text = itext_get(icon, &n, 1);
  if (length) *length = n;
  if (!text || !g_charmap || !cmap_maps_keywords(g_charmap)) return text;
  auto* p = static_cast<uint8_t*>(mem_deref(text));
  const uint32_t end = itext_list_end(p, 0, n);
  if (end + 1 < n && p[end + 1] > 1) {
    // Only a set the maps know is converted; the stored record stays as it is.
    if (cmap_map_bytes(g_charmap, reinterpret_cast<char*>(p), static_cast<int32_t>(end), p[end + 1],
                       CMAP_WIN))
      p[end + 1] = 1;
  }
  return text;
}

int itext_write(IconId icon, win::HGLOBAL text, uint32_t length) {
  g_error = 0;
  if (!text) return 0;
  const uint32_t size = mem_get_size(text);
  if (length > size) length = size;
  const uint32_t end = itext_list_end(static_cast<const uint8_t*>(mem_deref(text)), length, size);
  if (size < end + 2) {
    if (!mem_realloc(text, end + 2, MEM_MOVABLE_ZERO)) {
      g_error = RM_ERR_MEMORY;
      return 0;
    }
  }
  auto* p = static_cast<uint8_t*>(mem_deref(text));
  const bool high =
      g_charmap && cmap_maps_keywords(g_charmap) && cmap_has_high_bytes(reinterpret_cast<char*>(p), end);
  p[end] = 0;
  p[end + 1] = high ? 1 : 0;
  return itext_put(icon, text, end + 2, 1);
}
