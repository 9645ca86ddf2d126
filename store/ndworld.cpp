// Open files of the icon store and the tagged data of each icon.
#include "store/ndworld.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "frame/fs_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndhooks.h"
#include "store/pending.h"

namespace {

const uint8_t kEmptyList[4] = {};

const NdFileHooks& hooks() {
  return nd_file_hooks();
}
bool is_current(int file) {
  return hooks().current_file && file == hooks().current_file();
}

uint8_t* deref(win::HGLOBAL h) {
  return h ? static_cast<uint8_t*>(mem_deref(h)) : nullptr;
}
bool fits16(int32_t v) {
  return v >= -32768 && v <= 32767;
}

RecordId index_record(int file, int slot) {
  return rm_make_id(file, nd_index_slot(file, slot));
}

// Releases what an entry holds, by the record numbers in its index.
void release_held(int file) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e) return;
  for (int p = 0; p < ND_PAGE_COUNT; ++p) {
    if (e->header_pages[p]) rm_release_record(index_record(file, ND_IX_PAGES + 4 * p), 0);
    if (e->data_pages[p]) rm_release_record(index_record(file, ND_IX_PAGES + 4 * p + 1), 0);
  }
  if (e->stamps) rm_release_record(index_record(file, ND_IX_STAMPS), 0);
  if (e->names) rm_release_record(index_record(file, ND_IX_NAMES), 0);
  if (e->title_hashes) rm_release_record(index_record(file, ND_IX_TITLE_HASHES), 0);
  if (e->index) rm_release_record(rm_make_id(file, 1), 0);
  nd_clear_file_entry(file);
}

// The icon's entry inside its loaded data page: address and length (0 for
// an empty entry); null when the page cannot be read.
uint8_t* data_entry(IconId id, uint32_t* length) {
  *length = 0;
  if (nd_id_number(id) == 0) return nullptr;
  win::HGLOBAL page = nd_load_page(nd_id_file(id), nd_id_page(id), true);
  if (!page) return nullptr;
  uint8_t* p = deref(page);
  const int slot = nd_id_slot(id);
  uint32_t from = le_get32(p + 4 * slot), to = le_get32(p + 4 * slot + 4);
  *length = to - from;
  return p + from;
}

int write_error(int file) {
  int fault = nd_file_fault(file);
  return fault ? fault : RM_ERR_MEMORY;
}

}  // namespace

// ---- Files ----

int nd_file_new(int file, bool is_library) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e) return RM_ERR_BAD_ARGUMENT;
  nd_clear_file_entry(file);
  win::HGLOBAL index = mem_alloc(ND_INDEX_SIZE, MEM_MOVABLE_ZERO);
  if (!index) return RM_ERR_MEMORY;
  std::memset(deref(index), 0, ND_INDEX_SIZE);
  if (int r = rm_put_record(rm_make_id(file, 1), ND_TYPE_INDEX, index, ND_INDEX_SIZE)) {
    mem_free(index);
    return r;
  }
  e->index = index;
  e->attached = true;
  nd_set_index_format(file, 32);
  nd_file_set_library(file, is_library);
  if (!nd_grow_slots(file, ND_PAGE_SLOTS)) {
    // Whatever was made for the first page goes with the index.
    uint32_t made[4] = {nd_index_slot(file, ND_IX_STAMPS), nd_index_slot(file, ND_IX_TITLE_HASHES),
                        nd_index_slot(file, ND_IX_PAGES), nd_index_slot(file, ND_IX_PAGES + 1)};
    release_held(file);
    for (uint32_t n : made) {
      if (n) rm_delete_record(rm_make_id(file, n));
    }
    rm_delete_record(rm_make_id(file, 1));
    return RM_ERR_MEMORY;
  }
  nd_file_set_temporary(file, true);
  for (uint16_t slot = 1; slot <= 3; ++slot) {
    if (!nd_create_icon(file, ND_MAP, "", slot)) {
      release_held(file);
      return RM_ERR_MEMORY;
    }
  }
  if (hooks().styles_new) hooks().styles_new(file);
  if (hooks().buttons_new) hooks().buttons_new(file);
  return 0;
}

int nd_file_create(const RecordFileOpen* request, int slot) {
  if (!request || !request->path) return RM_ERR_BAD_ARGUMENT;
  fs_delete_file(request->path);  // a missing file is no error
  RecordFileOpen open = *request;
  open.slot = static_cast<int16_t>(slot);
  open.flags |= RM_OPEN_WRITE;
  if (int r = rm_open_file(&open)) return r;
  int r = nd_file_new(slot, request->check_arg == RM_SIG_LIBRARY);
  if (r) rm_close_file(slot);
  return r;
}

int nd_file_open(int file, const RecordFileOpen* request, bool writable, RecordHeaderCheck check,
                 uint32_t signature) {
  if (!request) return RM_ERR_BAD_ARGUMENT;
  RecordFileOpen open = *request;
  open.slot = static_cast<int16_t>(file);
  open.flags = writable ? static_cast<uint16_t>(open.flags | RM_OPEN_WRITE)
                        : static_cast<uint16_t>(open.flags & ~RM_OPEN_WRITE);
  open.check = check;
  open.check_arg = signature;
  if (int r = rm_open_file(&open)) return r;
  int r = nd_file_open_slot(file, signature == RM_SIG_LIBRARY);
  if (r) rm_close_file(file);
  return r;
}

int nd_file_open_slot(int file, bool is_library) {
  int r = nd_file_attach(file, is_library);
  if (r) return r;
  r = nd_file_after_open(file);
  if (r) nd_file_release(file);
  return r;
}

int nd_file_attach(int file, bool is_library) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e) return RM_ERR_BAD_ARGUMENT;
  nd_clear_file_entry(file);
  const RecordId index_id = rm_make_id(file, 1);
  if (!rm_record_info(index_id, nullptr)) {
    // Only a record file holding nothing at all becomes a new piece: one
    // with records but no index is damaged, and must never be taken for a
    // temporary file that closing would delete.
    if (rm_record_count(file) != 0) return TAG_ERR_DAMAGED;
    int r = nd_file_new(file, is_library);
    if (r == 0) nd_file_set_temporary(file, false);
    return r;
  }
  win::HGLOBAL index = rm_get_record(index_id);
  if (!index) return rm_last_error() ? rm_last_error() : RM_ERR_READ;
  uint32_t size = rm_record_size(index_id, 1);
  if (size > mem_get_size(index)) size = mem_get_size(index);
  if (size < ND_INDEX_SIZE) {
    if (mem_get_size(index) < ND_INDEX_SIZE && !mem_realloc(index, ND_INDEX_SIZE, MEM_MOVABLE_ZERO)) {
      rm_release_record(index_id, 0);
      return RM_ERR_MEMORY;
    }
    std::memset(deref(index) + size, 0, ND_INDEX_SIZE - size);
  }
  e->index = index;
  e->attached = true;
  if (is_library) e->flags |= ND_FILE_LIBRARY;
  uint16_t format = static_cast<uint16_t>(nd_index_slot(file, ND_IX_FORMAT));
  if (format >= 256) nd_set_index_format(file, static_cast<uint16_t>(format >> 8 | format << 8));

  // The slot count and the page records it promises are checked, and every
  // page is read and checked, before the file is handed out: a page that is
  // not there must not read as free slots that a later save would fill over
  // the author's icons, and a damaged page must make the file read-only now,
  // not after the author has made changes that could then not be saved.
  const uint32_t count = nd_slot_count(file);
  if (count == 0 || count > ND_MAX_SLOTS || (count % ND_PAGE_SLOTS != 0 && count != ND_MAX_SLOTS)) {
    release_held(file);
    return TAG_ERR_DAMAGED;
  }
  for (uint32_t p = 0; p * ND_PAGE_SLOTS < count; ++p) {
    for (int k = 0; k < 2; ++k) {
      uint32_t n = nd_index_slot(file, ND_IX_PAGES + 4 * static_cast<int>(p) + k);
      if (n == 0 || !rm_record_info(rm_make_id(file, n), nullptr)) {
        nd_note_fault(file, RM_ERR_MISSING);
      } else {
        nd_load_page(file, static_cast<int>(p), k == 1);  // a fault is noted
      }
    }
  }
  if (nd_icon_type(nd_make_id(file, 1)) == ND_FREE) {
    int fault = nd_file_fault(file);
    release_held(file);
    return fault ? fault : RM_ERR_MEMORY;
  }
  const uint32_t stamps = nd_index_slot(file, ND_IX_STAMPS);
  e->stamps = stamps ? rm_get_record(rm_make_id(file, stamps)) : nullptr;
  if (!e->stamps) {
    release_held(file);
    return RM_ERR_MISSING;
  }
  // A stamp table shorter than the slot count promises reads as zeros, as a
  // short index does, so that the file can still be saved whole.
  uint32_t have = rm_record_size(rm_make_id(file, stamps), 1);
  if (have > mem_get_size(e->stamps)) have = mem_get_size(e->stamps);
  if (have < count * 8u) {
    if (mem_get_size(e->stamps) < count * 8u && !mem_realloc(e->stamps, count * 8u, MEM_MOVABLE_ZERO)) {
      release_held(file);
      return RM_ERR_MEMORY;
    }
    std::memset(deref(e->stamps) + have, 0, count * 8u - have);
  }
  const uint32_t hashes = nd_index_slot(file, ND_IX_TITLE_HASHES);
  if (hashes && !is_library) e->title_hashes = rm_get_record(rm_make_id(file, hashes));
  return 0;
}

int nd_file_after_open(int file) {
  const NdFileHooks& h = hooks();
  if (h.libraries_load) {
    if (int r = h.libraries_load(file)) {
      nd_note_fault(file, r);
      return r;
    }
  }
  if (h.styles_load) {
    if (int r = h.styles_load(file)) return r;
  }
  if (h.cursors_load) h.cursors_load(file);
  if (h.buttons_load) h.buttons_load(file);
  const bool lists = h.lists_libraries ? h.lists_libraries(file) != 0 : nd_index_slot(file, 17) != 0;
  if (!lists) {
    for (int s = 13; s <= 16; ++s) nd_set_index_slot(file, s, 0);
  }
  if (nd_index_slot(file, 13) && rm_record_size(index_record(file, 13), 1) == 0)
    nd_set_index_slot(file, 13, 0);
  int r = h.convert_file ? h.convert_file(file) : 0;
  if (r == 0 && is_current(file)) {
    ttl_build_hashes(file);
    r = vars_load_file(file);
    if (r == 0 && h.marks_load) h.marks_load(file);
  }
  return r;
}

namespace {

// `session`: also the current file's font map, variables and marks, which
// live in memory only once the file's open has finished.
int flush_file(int file, bool session) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->attached) return RM_ERR_BAD_ARGUMENT;
  // A file with a page that could not be read is never written back.
  if (e->flags & ND_FILE_DAMAGED) return e->fault;
  for (int p = 0; p < ND_PAGE_COUNT; ++p) {
    if (win::HGLOBAL h = e->header_pages[p]) {
      if (int r = rm_put_record(index_record(file, ND_IX_PAGES + 4 * p), ND_TYPE_HEADER_PAGE, h,
                                le_get16(deref(h) + 2 * ND_PAGE_SLOTS)))
        return r;
    }
    if (win::HGLOBAL h = e->data_pages[p]) {
      if (int r = rm_put_record(index_record(file, ND_IX_PAGES + 4 * p + 1), ND_TYPE_DATA_PAGE, h,
                                le_get32(deref(h) + 4 * ND_PAGE_SLOTS)))
        return r;
    }
  }
  const uint32_t count = nd_slot_count(file);
  if (int r = rm_put_record(index_record(file, ND_IX_STAMPS), ND_TYPE_STAMPS, e->stamps, count * 8)) return r;
  if (e->names) {
    if (int r = rm_put_record(index_record(file, ND_IX_NAMES), ND_TYPE_NAMES, e->names, count * 4)) return r;
  }
  if (int r = ndlib_flush_names(file)) return r;
  if (int r = ttl_flush_file(file)) return r;
  const NdFileHooks& h = hooks();
  if (h.libraries_write && h.libraries_write(file) != 0) return RM_ERR_MEMORY;
  const bool current = session && is_current(file);
  if (current && h.fontmap_save) {
    if (int r = h.fontmap_save(file)) return r;
  }
  if (h.styles_save) {
    if (int r = h.styles_save(file)) return r;
  }
  if (current) {
    if (int r = vars_save_file(file)) return r;
  }
  if (current && h.marks_save) {
    if (int r = h.marks_save(file)) return r;
  }
  return rm_put_record(rm_make_id(file, 1), ND_TYPE_INDEX, e->index, ND_INDEX_SIZE);
}

}  // namespace

int nd_file_flush(int file) {
  return flush_file(file, true);
}

int nd_file_flush_stored(int file) {
  return flush_file(file, false);
}

int nd_file_save(int file, int commit_mode) {
  if (int r = nd_file_flush(file)) return r;
  return rm_commit(file, commit_mode);
}

int nd_file_save_for_package(int file) {
  if (int r = nd_file_flush(file)) return r;
  return rm_commit(file, 0);
}

void nd_file_release(int file) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->attached) return;
  if (hooks().libraries_release) hooks().libraries_release(file);
  if (hooks().styles_release) hooks().styles_release(file);
  if (hooks().cursors_release) hooks().cursors_release(file);
  if (is_current(file)) vars_release_file(file);
  ttl_release_file(file);
  release_held(file);
}

int nd_file_close(int file) {
  nd_file_release(file);
  return rm_close_file(file);
}

bool nd_file_is_open(int file) {
  IconFileEntry* e = nd_file_entry(file);
  return e && e->attached && e->index;
}

namespace {
bool flag(int file, uint8_t bit) {
  IconFileEntry* e = nd_file_entry(file);
  return e && (e->flags & bit);
}
void set_flag(int file, uint8_t bit, bool on) {
  if (IconFileEntry* e = nd_file_entry(file)) e->flags = on ? (e->flags | bit) : (e->flags & ~bit);
}
}  // namespace

bool nd_file_is_changed(int file) {
  return flag(file, ND_FILE_CHANGED);
}
void nd_file_set_changed(int file, bool on) {
  set_flag(file, ND_FILE_CHANGED, on);
}
bool nd_file_is_temporary(int file) {
  return flag(file, ND_FILE_TEMPORARY);
}
void nd_file_set_temporary(int file, bool on) {
  set_flag(file, ND_FILE_TEMPORARY, on);
}
bool nd_file_is_untitled(int file) {
  return flag(file, ND_FILE_UNTITLED);
}
void nd_file_set_untitled(int file, bool on) {
  set_flag(file, ND_FILE_UNTITLED, on);
}
bool nd_file_is_library(int file) {
  return flag(file, ND_FILE_LIBRARY);
}
void nd_file_set_library(int file, bool on) {
  set_flag(file, ND_FILE_LIBRARY, on);
}
uint16_t nd_index_format(int file) {
  return static_cast<uint16_t>(nd_index_slot(file, ND_IX_FORMAT));
}
void nd_set_index_format(int file, uint16_t format) {
  nd_set_index_slot(file, ND_IX_FORMAT, format);
}

// ---- Icon data ----

const uint8_t* nd_data_ptr(IconId id, uint32_t* length) {
  uint32_t n = 0;
  uint8_t* p = data_entry(id, &n);
  if (!p || n == 0) {
    if (length) *length = sizeof kEmptyList;
    return kEmptyList;
  }
  if (length) *length = n;
  return p;
}

win::HGLOBAL nd_data_page(IconId id) {
  return nd_id_number(id) ? nd_load_page(nd_id_file(id), nd_id_page(id), true) : nullptr;
}

win::HGLOBAL nd_data_copy(IconId id) {
  uint32_t n = 0;
  uint8_t* p = data_entry(id, &n);
  if (!p) return nullptr;
  if (n == 0) return tag_new_list();
  return mem_new_copy(p, tag_list_size(p, n));
}

namespace {

// Room for an icon's list while it is edited or kept aside: a block of the
// memory manager, as a copy of the list always took (where running short
// shows as for any other block), or, for the store's own short lists, the
// stack.
class ListBuffer {
 public:
  explicit ListBuffer(bool managed) : managed_(managed) {}
  ListBuffer(const ListBuffer&) = delete;
  ListBuffer& operator=(const ListBuffer&) = delete;
  ~ListBuffer() { mem_free_locked(heap_); }
  // Null when memory cannot hold n bytes.
  uint8_t* get(uint32_t n) {
    if (!managed_ && n <= sizeof local_) return local_;
    mem_free_locked(heap_);
    heap_ = static_cast<uint8_t*>(mem_alloc_locked(n ? n : 1, MEM_MOVABLE));
    return heap_;
  }

 private:
  bool managed_ = true;
  uint8_t local_[256] = {};
  uint8_t* heap_ = nullptr;
};

// Puts `size` bytes of a sound list (not inside any page) as the icon's
// entry and writes its page record.
int store_list(IconId id, const uint8_t* bytes, uint32_t size) {
  const int file = nd_id_file(id);
  IconFileEntry* e = nd_file_entry(file);
  if (!e || nd_id_number(id) == 0) return RM_ERR_BAD_ARGUMENT;
  if (e->flags & ND_FILE_DAMAGED) return e->fault;
  win::HGLOBAL page = nd_data_page(id);
  if (!page) return write_error(file);
  if (size == 0) return TAG_ERR_DAMAGED;
  // The cache holds this very page: a put that fails must find it as it
  // was, so the entry's bytes are kept to be put back. The page's block only
  // grows, so putting them back needs no memory.
  const int slot = nd_id_slot(id);
  const uint8_t* p = deref(page);
  const uint32_t from = le_get32(p + 4 * slot), had = le_get32(p + 4 * slot + 4) - from;
  ListBuffer kept(false);
  uint8_t* before = nullptr;
  if (had) {
    before = kept.get(had);
    if (!before) return RM_ERR_MEMORY;
    std::memcpy(before, p + from, had);
  }
  if (!slot_table_replace_checked(page, 4, slot, bytes, size)) return RM_ERR_MEMORY;
  const int r = rm_put_record(index_record(file, ND_IX_PAGES + 4 * nd_id_page(id) + 1), ND_TYPE_DATA_PAGE,
                              page, le_get32(deref(page) + 4 * ND_PAGE_SLOTS));
  if (r != 0) slot_table_replace_checked(page, 4, slot, before, before ? had : 0);
  return r;
}

}  // namespace

int nd_data_store(IconId id, win::HGLOBAL list) {
  const int file = nd_id_file(id);
  IconFileEntry* e = nd_file_entry(file);
  if (!e || nd_id_number(id) == 0) return RM_ERR_BAD_ARGUMENT;
  if (e->flags & ND_FILE_DAMAGED) return e->fault;
  if (!nd_data_page(id)) return write_error(file);
  const uint32_t size = list ? tag_hand_size(list) : 2;
  if (size == 0) return TAG_ERR_DAMAGED;
  return store_list(id, list ? deref(list) : kEmptyList, size);
}

int nd_data_copy_to(IconId from, IconId to) {
  win::HGLOBAL copy = nd_data_copy(from);
  if (!copy) return write_error(nd_id_file(from));
  int r = nd_data_store(to, copy);
  mem_free(copy);
  return r;
}

int nd_data_copy_to_without(IconId from, IconId to, const int16_t* drop, int count) {
  uint32_t n = 0;
  const uint8_t* p = data_entry(from, &n);
  const uint32_t size = p && n ? tag_list_size(p, n) : 0;
  if (size == 0) {
    // No page, an empty list or a damaged one: copied and cut as a whole.
    int r = nd_data_copy_to(from, to);
    for (int k = 0; k < count && r == 0; ++k) r = nd_delete_block(to, drop[k]);
    return r;
  }
  // The first entry of each dropped tag is left out, as deleting it after
  // the copy would.
  ListBuffer buffer(true);
  uint8_t* out = buffer.get(size);
  if (!out) return write_error(nd_id_file(from));
  uint32_t gone_mask = 0, length = 0;
  for (uint32_t pos = 0; pos + 2 < size;) {
    const auto tag = static_cast<int16_t>(le_get16(p + pos));
    const uint32_t entry = 4 + tag_padded(le_get16(p + pos + 2));
    bool dropped = false;
    for (int k = 0; k < count && k < 32 && !dropped; ++k) {
      if (drop[k] == tag && !(gone_mask & (1u << k))) {
        gone_mask |= 1u << k;
        dropped = true;
      }
    }
    if (!dropped) {
      std::memcpy(out + length, p + pos, entry);
      length += entry;
    }
    pos += entry;
  }
  std::memcpy(out + length, p + size - 2, 2);
  return store_list(to, out, length + 2);
}

win::HGLOBAL nd_get_hand(IconId id, int16_t tag) {
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(id, &n);
  return tag_copy_out(p, n, tag);
}

uint16_t nd_get_len(IconId id, int16_t tag) {
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(id, &n);
  return tag_length(p, n, tag);
}

uint16_t nd_get_block(IconId id, int16_t tag, void* buffer, uint16_t size) {
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(id, &n);
  return tag_read(p, n, tag, buffer, size);
}

uint16_t nd_get_str(IconId id, int16_t tag, char* buffer, uint16_t size) {
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(id, &n);
  return tag_read_str(p, n, tag, buffer, size);
}

namespace {

// The list edited through a copy in a block of its own: for a list that
// does not read as sound, whose edit then fails as the copy's does.
int put_block_by_copy(IconId id, int16_t tag, const void* data, uint16_t length) {
  win::HGLOBAL copy = nd_data_copy(id);
  if (!copy) return write_error(nd_id_file(id));
  if (!tag_write(copy, tag, data, length, false)) {
    mem_free(copy);
    return RM_ERR_MEMORY;
  }
  int r = nd_data_store(id, copy);
  mem_free(copy);
  return r;
}

}  // namespace

namespace {

int put_block(IconId id, int16_t tag, const void* data, uint16_t length, bool managed) {
  uint32_t n = 0;
  const uint8_t* entry = data_entry(id, &n);
  if (!entry) return write_error(nd_id_file(id));
  const uint8_t* list = n ? entry : kEmptyList;
  const uint32_t size = n ? tag_list_size(entry, n) : 2;
  if (size == 0) return put_block_by_copy(id, tag, data, length);
  // The new list is made beside the page (the data may lie in it) and
  // stored in one step, the entry's first tag of the kind edited in place.
  const uint8_t* found = tag_find(list, size, tag);
  const uint32_t at = found ? static_cast<uint32_t>(found - list) : size - 2;
  const uint32_t old = found ? 4 + tag_padded(le_get16(found + 2)) : 0;
  const uint32_t fresh = length ? 4 + tag_padded(length) : 0;
  const uint32_t new_size = size - old + fresh;
  ListBuffer buffer(managed);
  uint8_t* out = buffer.get(new_size);
  if (!out) return write_error(nd_id_file(id));
  if (tag == 0 || length > TAG_MAX_ENTRY) return RM_ERR_MEMORY;
  if (fresh > old && new_size >= TAG_BLOCK_LIMIT) return RM_ERR_MEMORY;
  std::memcpy(out, list, at);
  if (fresh) {
    uint8_t* head = out + at;
    le_put16(head, static_cast<uint16_t>(tag));
    le_put16(head + 2, length);
    if (data) {
      std::memcpy(head + 4, data, length);
    } else {
      // No data given: the entry keeps what it held, grown with zeros.
      const uint32_t keep = old ? std::min<uint32_t>(old - 4, length) : 0;
      if (keep) std::memcpy(head + 4, found + 4, keep);
      std::memset(head + 4 + keep, 0, length - keep);
    }
    if (tag_padded(length) > length) head[4 + length] = 0;
  }
  std::memcpy(out + at + fresh, list + at + old, size - at - old);
  return store_list(id, out, new_size);
}

}  // namespace

int nd_put_block(IconId id, int16_t tag, const void* data, uint16_t length) {
  return put_block(id, tag, data, length, true);
}

int nd_put_block_on_stack(IconId id, int16_t tag, const void* data, uint16_t length) {
  return put_block(id, tag, data, length, false);
}

int nd_put_hand(IconId id, int16_t tag, win::HGLOBAL data, uint16_t length) {
  if (!data) return nd_delete_block(id, tag);
  if (mem_is_discarded(data) || mem_get_size(data) < length) return RM_ERR_MEMORY;
  return nd_put_block(id, tag, mem_deref(data), length);
}

int nd_put_str(IconId id, int16_t tag, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n + 1 > TAG_MAX_ENTRY) return RM_ERR_MEMORY;
  return nd_put_block(id, tag, text, n ? static_cast<uint16_t>(n + 1) : 0);
}

int nd_delete_block(IconId id, int16_t tag) {
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(id, &n);
  if (!tag_find(p, n, tag)) return 0;
  return nd_put_block(id, tag, nullptr, 0);
}

int16_t nd_data_walk(IconId id, TagEnumProc proc, void* user) {
  win::HGLOBAL copy = nd_data_copy(id);
  if (!copy) return 0;
  int changed = 0;
  int16_t stop = tag_enum_hand(copy, proc, user, &changed);
  if (changed) nd_data_store(id, copy);
  mem_free(copy);
  return stop;
}

uint8_t* nd_lock_block(IconId id, int16_t tag, uint16_t* length) {
  if (length) *length = 0;
  win::HGLOBAL page = nd_data_page(id);
  uint32_t n = 0;
  uint8_t* p = data_entry(id, &n);
  if (!page || !p) return nullptr;
  mem_lock(page);
  const uint8_t* data = tag_locate(p, n, tag, length);
  if (!data) {
    mem_unlock(page);
    return nullptr;
  }
  return const_cast<uint8_t*>(data);
}

int nd_unlock_block(IconId id, int16_t /*tag*/, int changed, uint8_t* data) {
  win::HGLOBAL page = nd_data_page(id);
  if (!page || !data) return 0;
  mem_unlock(page);
  if (!changed) return 0;
  if (nd_file_entry(nd_id_file(id))->flags & ND_FILE_DAMAGED) return nd_file_fault(nd_id_file(id));
  return rm_put_record(index_record(nd_id_file(id), ND_IX_PAGES + 4 * nd_id_page(id) + 1), ND_TYPE_DATA_PAGE,
                       page, le_get32(deref(page) + 4 * ND_PAGE_SLOTS));
}

int nd_get_point(IconId id, int16_t tag, NdPoint* point) {
  uint8_t b[4] = {};
  bool ok = nd_get_len(id, tag) == 4 && nd_get_block(id, tag, b, 4) == 4;
  if (point) *point = ok ? NdPoint{le_get16s(b), le_get16s(b + 2)} : NdPoint{0, 0};
  return ok ? 1 : 0;
}

int nd_put_point(IconId id, int16_t tag, const NdPoint* point) {
  if (!point) return nd_delete_block(id, tag);
  if (!fits16(point->x) || !fits16(point->y)) return ND_ERR_RANGE;
  uint8_t b[4];
  le_put16(b, point->x);
  le_put16(b + 2, point->y);
  return nd_put_block(id, tag, b, 4);
}

int nd_get_rect(IconId id, int16_t tag, NdRect* rect) {
  uint8_t b[8] = {};
  bool ok = nd_get_len(id, tag) == 8 && nd_get_block(id, tag, b, 8) == 8;
  if (rect)
    *rect =
        ok ? NdRect{le_get16s(b), le_get16s(b + 2), le_get16s(b + 4), le_get16s(b + 6)} : NdRect{0, 0, 0, 0};
  return ok ? 1 : 0;
}

int nd_put_rect(IconId id, int16_t tag, const NdRect* rect) {
  if (!rect) return nd_delete_block(id, tag);
  const int32_t v[4] = {rect->left, rect->top, rect->right, rect->bottom};
  uint8_t b[8];
  for (int i = 0; i < 4; ++i) {
    if (!fits16(v[i])) return ND_ERR_RANGE;
    le_put16(b + 2 * i, v[i]);
  }
  return nd_put_block(id, tag, b, 8);
}

int nd_get_long(IconId id, int16_t tag, int32_t* value) {
  uint8_t b[4] = {};
  bool ok = nd_get_len(id, tag) == 4 && nd_get_block(id, tag, b, 4) == 4;
  if (value) *value = ok ? static_cast<int32_t>(le_get32(b)) : 0;
  return ok ? 1 : 0;
}

int nd_put_long(IconId id, int16_t tag, int32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  return nd_put_block(id, tag, b, 4);
}

KeySet nd_data_tags(IconId id) {
  KeySet set = set_create();
  if (!set) return nullptr;
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(id, &n);
  for (int i = 1;; ++i) {
    int16_t tag = tag_nth(p, n, i);
    if (tag == 0) break;
    if (!set16_add(set, tag)) {
      set_free(set);
      return nullptr;
    }
  }
  return set;
}

bool nd_find_free_tag(IconId id, int16_t* tag) {
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(id, &n);
  for (int16_t t = ND_FREE_TAG_FIRST; t <= ND_FREE_TAG_LAST; ++t) {
    if (!tag_find(p, n, t)) {
      if (tag) *tag = t;
      return true;
    }
  }
  return false;
}

uint16_t nd_get_entry_text(IconId id, char* buffer, uint16_t size) {
  return nd_get_str(id, ND_TAG_ENTRY_TEXT, buffer, size);
}

int nd_set_entry_text(IconId id, const char* text) {
  return nd_put_str(id, ND_TAG_ENTRY_TEXT, text);
}
