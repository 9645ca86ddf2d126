// Copying and deleting icons one at a time.
#include "store/ndcopy.h"

#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/backref.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "store/utils.h"

namespace {

constexpr uint32_t kTitleBits = 0x00CFFFFFu;

int16_t graphics_type(IconId icon) {
  return nd_icon_type(icon) == ND_SPRITE ? 59 : 52;
}

bool has_movie_chunks(IconId icon) {
  return nd_icon_type(icon) == ND_MOVIE && nd_get_len(icon, 28) > 0;
}

int store_error(int fallback) {
  return g_rm_error ? g_rm_error : fallback;
}

bool has_chunks(IconId icon) {
  return nd_icon_type(icon) == ND_SOUND || has_movie_chunks(icon);
}

// The target's sound or movie chunk records, whose list the copy is about
// to replace or drop, go with it instead of staying in the file with
// nothing naming them; a record the source's own list names (the same file)
// stays, and so does one something holds. The list's entry goes too, so
// that nothing names a deleted record.
void free_own_chunks(IconId target, IconId source) {
  if (target == source || !has_chunks(target) || nd_get_len(target, ND_TAG_CHUNKS) <= 0) return;
  ChunkList list = nd_chunks_get(target);
  if (!list) return;
  ChunkList shared = nd_id_file(source) == nd_id_file(target) ? nd_chunks_get(source) : nullptr;
  auto named_by_source = [&](RecordId id) {
    for (int k = 1, n = chunk_list_count(shared); k <= n; ++k)
      if (chunk_record_id(shared, k) == id) return true;
    return false;
  };
  if (nd_icon_type(target) == ND_SOUND && nd_file_hooks().stop_icon_sound)
    nd_file_hooks().stop_icon_sound(target);
  for (int k = 1, n = chunk_list_count(list); k <= n; ++k) {
    const RecordId id = chunk_record_id(list, k);
    if (rm_id_number(id) && !named_by_source(id) && !rm_record_held(id)) rm_delete_record(id);
  }
  if (shared) chunk_list_free(shared);
  chunk_list_free(list);
  nd_delete_block(target, ND_TAG_CHUNKS);
}

}  // namespace

bool nd_has_graphics_record(IconId icon) {
  const int16_t t = nd_icon_type(icon);
  return t == ND_DISPLAY || t == ND_INTERACTION || t == ND_SPRITE;
}

int nd_copy_record(RecordId from, RecordId to) {
  RecordInfo info{};
  if (!rm_record_info(from, &info)) return RM_ERR_MISSING;
  win::HGLOBAL h = rm_get_record(from);
  if (!h) return store_error(RM_ERR_MISSING);
  win::HGLOBAL copy = mem_dup(h);
  rm_release_record(from, 0);
  if (!copy) return RM_ERR_MEMORY;
  uint32_t size = info.memory_size < mem_get_size(copy) ? info.memory_size : mem_get_size(copy);
  if (rm_put_record(to, info.type, copy, size) != 0) {
    mem_free(copy);
    return store_error(RM_ERR_MEMORY);
  }
  rm_release_record(to, 0);
  return 0;
}

int nd_copy_graphics_record(IconId source, IconId target, int flags) {
  const RecordId from = nd_graphics_record(source);
  nd_set_attr(target, ND_ATTR_GRAPHICS_RECORD, 0);
  if (!rm_id_number(from) || rm_record_size(from, 1) == 0) return 0;
  const int file = nd_id_file(target);
  const uint16_t number = rm_free_record_number(rm_make_id(file, 2));
  if (!number) return RM_ERR_NO_NUMBER;
  const RecordId to = rm_make_id(file, number);
  int r = nd_copy_record(from, to);
  if (r == 0 && graphics_type(source) != graphics_type(target)) r = RM_ERR_TYPE;
  if (r != 0) {
    rm_delete_record(to);
    return r;
  }
  nd_set_attr(target, ND_ATTR_GRAPHICS_RECORD, number);
  if (graphics_type(target) == 52 && nd_file_hooks().copy_picture_items) {
    r = nd_file_hooks().copy_picture_items(source, target, to, flags);
    if (r != 0) {
      // The hook took back what it made: the copy still names the source's
      // records, so it goes without being played.
      rm_delete_record(to);
      nd_set_attr(target, ND_ATTR_GRAPHICS_RECORD, 0);
      return r;
    }
  }
  return 0;
}

int nd_copy_icon(IconId source, IconId target, int flags) {
  if (!nd_is_valid_icon(source) || !nd_is_valid_icon(target)) return RM_ERR_BAD_ARGUMENT;
  const NdFileHooks& hooks = nd_file_hooks();
  // 1. The header, keeping the target's place in the tree and its title.
  uint8_t header[ND_HEADER_MAX] = {};
  const uint8_t* from = nd_header_ptr(source);
  const uint8_t* own = nd_header_ptr(target);
  if (!from || !own) return RM_ERR_BAD_ARGUMENT;
  const int size = nd_header_size(source, from);
  if (size < ND_HEADER_BASE || size > ND_HEADER_MAX) return RM_ERR_DAMAGED;
  // The target's own picture or sprite record goes before the source's
  // header takes the place of its number: the copy gets a record of its own
  // below, and the old one would be left in the file with nothing naming it.
  // A record is its icon's alone; one the source names stays all the same.
  if (const RecordId old = nd_graphics_record(target); old && old != nd_graphics_record(source)) {
    nd_free_graphics_record(target);
    // Freeing wrote into the header tables: their places are taken again.
    from = nd_header_ptr(source);
    own = nd_header_ptr(target);
    if (!from || !own) return RM_ERR_BAD_ARGUMENT;
  }
  // Its chunks likewise, when the copy's data or media take the place of
  // the list that names them.
  const bool chunks_replaced = (flags & ND_COPY_DEEP) || ((flags & ND_COPY_MEDIA) && has_chunks(source));
  if (chunks_replaced && nd_get_len(target, ND_TAG_CHUNKS) > 0) {
    free_own_chunks(target, source);
    from = nd_header_ptr(source);
    own = nd_header_ptr(target);
    if (!from || !own) return RM_ERR_BAD_ARGUMENT;
  }
  std::memcpy(header, from, size);
  const uint32_t own_word = le_get32(own);
  std::memcpy(header + 4, own + 4, 6);
  le_put32(header, (le_get32(header) & ~kTitleBits) | (own_word & kTitleBits));
  uint8_t panes[4] = {};
  const bool framework = nd_icon_type(target) == ND_FRAMEWORK;
  if (framework) {
    nd_get_attr_bytes(target, ND_ATTR_ENTRY_PANE, panes);
    nd_get_attr_bytes(target, ND_ATTR_EXIT_PANE, panes + 2);
  }
  if (!nd_store_header(target, header)) return store_error(RM_ERR_MEMORY);
  if (nd_icon_type(target) == ND_FRAMEWORK) {
    nd_set_attr_bytes(target, ND_ATTR_ENTRY_PANE, panes);
    nd_set_attr_bytes(target, ND_ATTR_EXIT_PANE, panes + 2);
  }
  // 2. The copy gets its own graphics record, or none.
  if (nd_has_graphics_record(target)) nd_set_attr(target, ND_ATTR_GRAPHICS_RECORD, 0);
  // 3. The title; a navigate icon without its own keeps showing an automatic one.
  if (!(nd_icon_type(source) == ND_NAVIGATE && nd_title_offset(source) == 0)) {
    char title[ND_TITLE_MAX] = {};
    nd_get_title(source, title, sizeof title);
    nd_set_title(target, title);
  }
  // 4. The library name and derived attribute 6, which lives in the name
  // table: the name first, so that a file without a table yet has one.
  if (nd_id_file(target) != 1) {
    char name[ND_TITLE_MAX] = {};
    nd_get_alt_name(source, name, sizeof name);
    if (name[0]) nd_set_alt_name(target, name);
  }
  nd_set_attr(target, 6, nd_get_attr(source, 6));
  // 5. Custom cursors and buttons are not carried into libraries.
  int error = 0;
  const int16_t subtype = nd_icon_subtype(target);
  if (nd_file_is_library(nd_id_file(target))) {
    if (subtype == 7) nd_set_attr(target, 0x30c0002, 0);
    if (subtype == 3 || subtype == 7 || subtype == 11) nd_set_attr(target, 0x3090002, 0);
  } else if (hooks.copy_icon_resources && hooks.copy_icon_resources(source, target) != 0) {
    error = RM_ERR_MEMORY;
  }
  // 6. The stamp.
  if (!error) {
    uint32_t time = 0;
    nd_get_mod_time(source, &time);
    nd_set_mod_time(target, time);
    nd_set_stamp_flags(target, 0xFFFFFFFFu, nd_stamp_flags(source, nullptr));
  }
  // 7. The data, icon variables and keywords.
  bool variables_copied = false;
  if (!(flags & ND_COPY_DEEP)) {
    if (!error) error = itext_copy(source, target, 1);
  } else if (!error) {
    // The source's back-pointers name icons that refer to the source, and
    // its copies of variables name long texts that are the source's: the
    // copy gets copies of its own, or none.
    const int16_t own[] = {BK_TAG_ICON, BK_TAG_ICON_VARS, 86, 87};
    error = nd_data_copy_to_without(source, target, own, 4);
    if (!error && hooks.copy_icon_variables) {
      variables_copied = true;
      error = hooks.copy_icon_variables(source, target);
    }
    if (!error) error = itext_copy(source, target, 1);
  }
  // 8. The graphics record and the shared text.
  if (flags & ND_COPY_MEDIA) {
    if (!error && nd_has_graphics_record(source)) error = nd_copy_graphics_record(source, target, flags);
    if (!error && !(hooks.library_icon && hooks.library_icon(target))) error = itext_copy(source, target, 0);
  }
  // 9. On any error the target keeps its header and title only.
  if (error) {
    if (variables_copied) ut_delete_icon_variables(target);
    // Its data still its own, the list of its chunks goes with it.
    if (!(flags & ND_COPY_DEEP)) free_own_chunks(target, source);
    nd_data_store(target, nullptr);
    return error;
  }
  // 10. The library link.
  if (const uint16_t link = nd_library_link(source)) {
    uint16_t now = 0xFFFF;
    if (flags & ND_COPY_LIBRARY) {
      if (hooks.translate_library_link) {
        now = hooks.translate_library_link(source, target);
      } else if (nd_id_file(source) == nd_id_file(target)) {
        now = link;
      }
    }
    nd_set_library_link(target, now);
  }
  // 11. Chunks.
  if (flags & ND_COPY_MEDIA) {
    if (nd_icon_type(source) == ND_SOUND) return nd_chunks_copy(target, source);
    if (has_movie_chunks(source) && nd_get_len(target, 28) > 0) {
      error = nd_chunks_copy(target, source);
      if (error) return error;
      if (hooks.prepare_movie_frames && hooks.prepare_movie_frames(target) != 0)
        return store_error(RM_ERR_MEMORY);
    }
  }
  return 0;
}

void nd_delete_icon(IconId icon) {
  if (!nd_is_valid_icon(icon)) return;
  const NdFileHooks& hooks = nd_file_hooks();
  if (hooks.release_icon_resources) hooks.release_icon_resources(icon);
  if (hooks.library_icon_deleted && nd_library_link(icon)) hooks.library_icon_deleted(icon);
  itext_clear(icon, 1);
  itext_clear(icon, 0);
  // The long texts of the icon's copies of variables are records of its own.
  ut_delete_icon_variables(icon);
  const bool sound = nd_icon_type(icon) == ND_SOUND;
  if (sound && hooks.stop_icon_sound) hooks.stop_icon_sound(icon);
  if (sound || has_movie_chunks(icon)) {
    if (ChunkList list = nd_chunks_get(icon)) {
      chunk_list_delete_records(list);
      chunk_list_free(list);
    }
  }
  nd_free_icon(icon);
}

uint32_t nd_icon_size(IconId icon) {
  uint32_t length = 0;
  nd_data_ptr(icon, &length);
  uint32_t size = length + 50;
  if (nd_icon_type(icon) == ND_SOUND || has_movie_chunks(icon)) size += nd_chunks_total_size(icon);
  if (nd_icon_type(icon) == ND_SPRITE) {
    const RecordId r = nd_graphics_record(icon);
    if (rm_id_number(r)) size += rm_record_size(r, 0);
  }
  return size;
}
