// The icon store: icon ids, the open-file table, header and data pages, slots and stamps.
#include "store/node.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "frame/intl_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndswap.h"
#include "store/ndworld.h"
#include "store/pending.h"
#include "store/tag.h"

namespace {

// What an icon without a readable header reads as: a free slot.
const uint8_t kZeroHeader[64] = {};

constexpr int8_t kSubtypeArea[16] = {0, 1, 2, 12, 10, 1, 1, 14, 2, 2, 1, 12, 2, 0, 0, 0};
constexpr int8_t kTypeArea[16] = {0, 7, 2, 2, 10, 1, 0, 1, 2, 7, 3, 2, 6, 4, 9, 2};

uint8_t* deref(win::HGLOBAL h) {
  return h ? static_cast<uint8_t*>(mem_deref(h)) : nullptr;
}
uint32_t padded(uint32_t n) {
  return (n + 1u) & ~1u;
}

int size_for_word(uint32_t word, uint16_t number) {
  return ND_HEADER_BASE + kSubtypeArea[(word >> 24) & 15] + kTypeArea[(word >> 28) & 15] +
         (number == 1 ? ND_ROOT_AREA : 0);
}

// The icon's real header entry inside its loaded page and its length; null
// for a null id, an unreadable page or an empty entry.
uint8_t* header_entry(IconId id, uint32_t* length) {
  if (nd_id_number(id) == 0) return nullptr;
  win::HGLOBAL page = nd_load_page(nd_id_file(id), nd_id_page(id), false);
  if (!page) return nullptr;
  uint8_t* p = deref(page);
  const int slot = nd_id_slot(id);
  uint32_t from = le_get16(p + 2 * slot), to = le_get16(p + 2 * slot + 2);
  if (to <= from) return nullptr;
  if (length) *length = to - from;
  return p + from;
}

bool writable(int file) {
  IconFileEntry* e = nd_file_entry(file);
  return e && e->attached && !(e->flags & ND_FILE_DAMAGED);
}

// Checks a loaded page: the offsets, and each entry against what it claims.
int check_page(const uint8_t* p, uint32_t size, bool data, int page) {
  const int width = data ? 4 : 2;
  if (slot_table_check(p, size, width, ND_PAGE_SLOTS) != 0) return TAG_ERR_DAMAGED;
  for (int i = 0; i < ND_PAGE_SLOTS; ++i) {
    uint32_t from = slot_table_offset(p, width, i), to = slot_table_offset(p, width, i + 1);
    uint32_t n = to - from;
    if (n == 0) continue;
    if (data) {
      if (tag_check(p + from, n) != 0) return TAG_ERR_DAMAGED;
    } else {
      if (n < ND_HEADER_BASE) return TAG_ERR_DAMAGED;  // too short to hold the word read below
      uint16_t number = static_cast<uint16_t>(page * ND_PAGE_SLOTS + i);
      const int need = size_for_word(le_get32(p + from), number);
      if (static_cast<uint32_t>(need) > n || need > ND_HEADER_MAX) return TAG_ERR_DAMAGED;
    }
  }
  return 0;
}

win::HGLOBAL new_header_page() {
  return slot_table_new16(ND_PAGE_SLOTS, ND_PAGE_SLOTS, ND_HEADER_BASE);
}
win::HGLOBAL new_data_page() {
  win::HGLOBAL h = slot_table_new32(ND_PAGE_SLOTS, ND_PAGE_SLOTS, 2);
  return h;  // each entry is two zero bytes: the empty list
}

// Grows (or makes) one per-slot table of the file to `bytes`, stored as a
// record of its type under the number in index slot `ix`.
bool grow_table(int file, win::HGLOBAL* held, int ix, int16_t type, uint32_t bytes) {
  uint32_t number = nd_index_slot(file, ix);
  if (!*held) {
    if (number == 0) {
      number = rm_free_record_number(rm_make_id(file, 2));
      if (number == 0) return false;
    }
    win::HGLOBAL block = mem_alloc(bytes, MEM_MOVABLE_ZERO);
    if (!block) return false;
    if (rm_put_record(rm_make_id(file, number), type, block, bytes) != 0) {
      mem_free(block);
      return false;
    }
    nd_set_index_slot(file, ix, number);
    *held = block;
    return true;
  }
  uint32_t old = rm_record_size(rm_make_id(file, number), 1);
  if (bytes > mem_get_size(*held) && !mem_realloc(*held, bytes, MEM_MOVABLE_ZERO)) return false;
  if (bytes > old) std::memset(deref(*held) + old, 0, bytes - old);
  return rm_put_record(rm_make_id(file, number), type, *held, bytes) == 0;
}

// Makes page p of the file: a header page and a data page.
bool add_page(int file, int p) {
  IconFileEntry* e = nd_file_entry(file);
  win::HGLOBAL pages[2] = {new_header_page(), nullptr};
  if (!pages[0]) return false;
  uint16_t numbers[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    if (k == 1 && !(pages[1] = new_data_page())) break;
    uint32_t size = k == 0 ? ND_HEADER_PAGE_NEW_SIZE : ND_DATA_PAGE_NEW_SIZE;
    numbers[k] = rm_free_record_number(rm_make_id(file, 2));
    if (numbers[k] == 0 ||
        rm_put_record(rm_make_id(file, numbers[k]), k == 0 ? ND_TYPE_HEADER_PAGE : ND_TYPE_DATA_PAGE,
                      pages[k], size) != 0) {
      numbers[k] = 0;
      break;
    }
  }
  if (numbers[0] == 0 || numbers[1] == 0) {
    for (int k = 0; k < 2; ++k) {
      if (numbers[k]) {
        rm_release_record(rm_make_id(file, numbers[k]), 1);
        rm_delete_record(rm_make_id(file, numbers[k]));
      } else if (pages[k]) {
        mem_free(pages[k]);
      }
    }
    return false;
  }
  nd_set_index_slot(file, ND_IX_PAGES + 4 * p, numbers[0]);
  nd_set_index_slot(file, ND_IX_PAGES + 4 * p + 1, numbers[1]);
  e->header_pages[p] = pages[0];
  e->data_pages[p] = pages[1];
  return true;
}

// The first icon number from `from` below `to` whose slot reads as free (an
// empty header entry, a free type, or a page that cannot be read); 0 for
// none. A page's offsets are read once for all its slots.
uint32_t first_free(int file, uint32_t from, uint32_t to) {
  for (uint32_t n = from; n < to;) {
    const int page = static_cast<int>(n / ND_PAGE_SLOTS);
    win::HGLOBAL h = nd_load_page(file, page, false);
    if (!h) return n;
    const uint8_t* p = deref(h);
    const uint32_t end = std::min<uint32_t>(to, static_cast<uint32_t>(page + 1) * ND_PAGE_SLOTS);
    for (; n < end; ++n) {
      const uint32_t slot = n % ND_PAGE_SLOTS;
      const uint32_t at = le_get16(p + 2 * slot), next = le_get16(p + 2 * slot + 2);
      if (next <= at || (le_get32(p + at) >> 28) == ND_FREE) return n;
    }
  }
  return 0;
}

uint8_t* stamp_entry(IconId id) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  if (!e || !e->stamps || nd_id_number(id) == 0) return nullptr;
  const uint32_t at = 8u * nd_id_number(id);
  // The held table covers every slot: a short stored one is extended at open.
  const uint32_t slots = e->index ? le_get16(deref(e->index) + 2 * ND_IX_COUNT) : 0;
  if (at + 8 > 8u * slots || at + 8 > mem_get_size(e->stamps)) return nullptr;
  return deref(e->stamps) + at;
}

}  // namespace

// ---- Slot tables ----

uint32_t slot_table_offset(const uint8_t* table, int width, uint32_t i) {
  return width == 4 ? le_get32(table + 4 * i) : le_get16(table + 2 * i);
}

namespace {
void set_offset(uint8_t* table, int width, uint32_t i, uint32_t v) {
  if (width == 4) {
    le_put32(table + 4 * i, v);
  } else {
    le_put16(table + 2 * i, v);
  }
}

win::HGLOBAL new_table(int width, uint32_t n, uint32_t preset, uint32_t bytes) {
  if (preset > n) preset = n;
  const uint64_t head = static_cast<uint64_t>(width) * (n + 1);
  const uint64_t size = head + static_cast<uint64_t>(preset) * padded(bytes);
  if (size > (width == 2 ? 0xFFFFu : 0xFFFFFFFFu)) return nullptr;
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(size), MEM_MOVABLE_ZERO);
  if (!h) return nullptr;
  uint8_t* p = deref(h);
  std::memset(p, 0, static_cast<size_t>(size));
  uint32_t at = static_cast<uint32_t>(head);
  for (uint32_t i = 0; i <= n; ++i) {
    set_offset(p, width, i, at);
    if (i < preset) at += padded(bytes);
  }
  return h;
}
}  // namespace

namespace {
// Whether offsets 0 to n of a table of one width never fall. The whole run
// is read without stopping early, so that the loop compiles to vector
// compares: tables are checked every time a record of them is read.
template <uint32_t (*Get)(const uint8_t*), int Width>
bool offsets_rise(const uint8_t* table, uint32_t n) {
  uint32_t fall = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Read as whole words, which the compiler compares several at a time.
    using Word = std::conditional_t<Width == 4, uint32_t, uint16_t>;
    const uint8_t* next = table + Width;
    for (size_t i = 0; i < n; ++i) {
      Word a, b;
      std::memcpy(&a, table + Width * i, Width);
      std::memcpy(&b, next + Width * i, Width);
      fall |= a > b;
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) fall |= Get(table + Width * i) > Get(table + Width * (i + 1));
  }
  return fall == 0;
}
uint32_t get16(const uint8_t* p) {
  return le_get16(p);
}
uint32_t get32(const uint8_t* p) {
  return le_get32(p);
}
}  // namespace

int slot_table_check(const uint8_t* table, uint32_t size, int width, uint32_t n) {
  const uint64_t head = static_cast<uint64_t>(width) * (n + 1);
  if (!table || size < head) return TAG_ERR_DAMAGED;
  if (slot_table_offset(table, width, 0) != head) return TAG_ERR_DAMAGED;
  if (!(width == 4 ? offsets_rise<get32, 4>(table, n) : offsets_rise<get16, 2>(table, n)))
    return TAG_ERR_DAMAGED;
  return slot_table_offset(table, width, n) <= size ? 0 : TAG_ERR_DAMAGED;
}

win::HGLOBAL slot_table_new32(uint32_t n, uint32_t preset, uint32_t bytes) {
  return new_table(4, n, preset, bytes);
}
win::HGLOBAL slot_table_new16(uint32_t n, uint32_t preset, uint32_t bytes) {
  return new_table(2, n, preset, bytes);
}

namespace {
// The entry count of a table whose offsets were checked against its block;
// 0 for a table that is not sound.
uint32_t checked_count(win::HGLOBAL table, int width) {
  if (!table || (width != 2 && width != 4)) return 0;
  const uint32_t size = mem_get_size(table);
  const uint8_t* p = deref(table);
  if (!p || size < 2u * width) return 0;
  const uint32_t head = slot_table_offset(p, width, 0);
  if (head < 2u * width || head % width != 0) return 0;
  const uint32_t n = head / width - 1;
  return slot_table_check(p, size, width, n) == 0 ? n : 0;
}
}  // namespace

namespace {
// Adds step to `count` little-endian offsets of one width from `at`. Every
// entry changed moves the offsets of those behind it, so this runs on each
// store of a page: on a little-endian host the offsets are added as whole
// words, which the compiler does several at a time.
template <typename Word>
void shift_offsets(uint8_t* at, uint32_t count, Word step) {
  if constexpr (std::endian::native == std::endian::little) {
    for (uint32_t k = 0; k < count; ++k) {
      Word v;
      std::memcpy(&v, at + sizeof(Word) * k, sizeof(Word));
      v = static_cast<Word>(v + step);
      std::memcpy(at + sizeof(Word) * k, &v, sizeof(Word));
    }
  } else {
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t* w = at + sizeof(Word) * k;
      if constexpr (sizeof(Word) == 4) {
        le_put32(w, le_get32(w) + step);
      } else {
        le_put16(w, static_cast<uint16_t>(le_get16(w) + step));
      }
    }
  }
}

// Replaces entry i of a table of n entries whose offsets i, i + 1 and n lie
// in order within the block.
int replace_entry(win::HGLOBAL table, int width, uint32_t i, uint32_t n, const void* data, uint32_t length) {
  uint8_t* p = deref(table);
  const uint32_t from = slot_table_offset(p, width, i), to = slot_table_offset(p, width, i + 1);
  const uint32_t end = slot_table_offset(p, width, n);
  const uint32_t fresh = padded(length);
  const int64_t d = static_cast<int64_t>(fresh) - (to - from);
  if (d != 0) {
    const int64_t new_end = static_cast<int64_t>(end) + d;
    if (width == 2 && new_end > 0xFFFF) return 0;
    if (d > 0 && mem_get_size(table) < new_end) {
      // Pages grow by a few bytes at a time as their icons change: room for
      // an eighth more saves moving the block on nearly every growth. The
      // table's end, not the block's size, says how much of it is used.
      const int64_t roomy = new_end + new_end / 8;
      if (!mem_realloc(table, static_cast<uint32_t>(roomy), MEM_MOVABLE) &&
          !mem_realloc(table, static_cast<uint32_t>(new_end), MEM_MOVABLE))
        return 0;
      p = deref(table);
    }
    std::memmove(p + to + d, p + to, end - to);
    // The offsets behind the entry move by d (modulo 2^32, as d may be
    // negative).
    const uint32_t step = static_cast<uint32_t>(d);
    if (width == 4) {
      shift_offsets<uint32_t>(p + 4 * (i + 1), n - i, step);
    } else {
      shift_offsets<uint16_t>(p + 2 * (i + 1), n - i, static_cast<uint16_t>(step));
    }
  }
  if (length) {
    if (data) {
      std::memcpy(p + from, data, length);
    } else {
      std::memset(p + from, 0, length);
    }
  }
  if (fresh > length) p[from + length] = 0;
  return 1;
}
}  // namespace

int slot_table_replace(win::HGLOBAL table, int width, uint32_t i, const void* data, uint32_t length) {
  const uint32_t n = checked_count(table, width);
  if (i >= n) return 0;
  return replace_entry(table, width, i, n, data, length);
}

int slot_table_replace_checked(win::HGLOBAL table, int width, uint32_t i, const void* data, uint32_t length) {
  // The whole table was checked when it was read; what the replacement
  // itself reads and moves is checked again, so that it stays inside the
  // block whatever the rest holds.
  if (!table || (width != 2 && width != 4)) return 0;
  const uint32_t size = mem_get_size(table);
  const uint8_t* p = deref(table);
  if (!p || size < 2u * width) return 0;
  const uint32_t head = slot_table_offset(p, width, 0);
  if (head < 2u * width || head % width != 0 || head > size) return 0;
  const uint32_t n = head / width - 1;
  if (i >= n) return 0;
  const uint32_t from = slot_table_offset(p, width, i), to = slot_table_offset(p, width, i + 1),
                 end = slot_table_offset(p, width, n);
  if (from < head || from > to || to > end || end > size) return 0;
  return replace_entry(table, width, i, n, data, length);
}

win::HGLOBAL slot_table_set32(win::HGLOBAL table, uint32_t entry, win::HGLOBAL data, uint32_t length) {
  if (!data) length = 0;
  if (data && mem_get_size(data) < length) return nullptr;
  return slot_table_replace(table, 4, entry, data ? mem_deref(data) : nullptr, length) ? table : nullptr;
}

int slot_table_set16(win::HGLOBAL table, uint32_t entry, const void* data, uint32_t length) {
  if (!data) length = 0;
  return slot_table_replace(table, 2, entry, data, length);
}

win::HGLOBAL slot_table_get32(win::HGLOBAL table, uint32_t entry) {
  const uint32_t n = checked_count(table, 4);
  if (entry >= n) return nullptr;
  const uint8_t* p = deref(table);
  uint32_t from = le_get32(p + 4 * entry), to = le_get32(p + 4 * entry + 4);
  if (to <= from) return nullptr;
  return mem_new_copy(p + from, to - from);
}

// ---- The open-file table ----

IconFileEntry* g_nd_files = nullptr;

int nd_files_init() {
  if (!g_nd_files) g_nd_files = new (std::nothrow) IconFileEntry[ND_FILE_COUNT];
  if (!g_nd_files) return 0;
  std::memset(static_cast<void*>(g_nd_files), 0, sizeof(IconFileEntry) * ND_FILE_COUNT);
  nd_install_foundation_hooks();
  nd_register_swaps();
  return 1;
}

void nd_files_shutdown() {
  delete[] g_nd_files;
  g_nd_files = nullptr;
}

void nd_clear_file_entry(int file) {
  if (IconFileEntry* e = nd_file_entry(file)) std::memset(static_cast<void*>(e), 0, sizeof *e);
}

uint32_t nd_index_slot(int file, int slot) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->index || slot < 0 || slot >= static_cast<int>(ND_INDEX_SIZE / 2)) return 0;
  return le_get16(deref(e->index) + 2 * slot);
}

void nd_set_index_slot(int file, int slot, uint32_t value) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->index || slot < 0 || slot >= static_cast<int>(ND_INDEX_SIZE / 2)) return;
  le_put16(deref(e->index) + 2 * slot, value);
}

uint16_t nd_slot_count(int file) {
  return static_cast<uint16_t>(nd_index_slot(file, ND_IX_COUNT));
}

int nd_file_fault(int file) {
  IconFileEntry* e = nd_file_entry(file);
  return e ? e->fault : 0;
}

void nd_note_fault(int file, int error) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e) return;
  if (!e->fault) e->fault = error ? error : RM_ERR_READ;
  e->flags |= ND_FILE_DAMAGED;
}

win::HGLOBAL nd_load_page(int file, int page, bool data) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->attached || page < 0 || page >= ND_PAGE_COUNT) return nullptr;
  win::HGLOBAL* slot = data ? &e->data_pages[page] : &e->header_pages[page];
  if (*slot) return *slot;
  if (static_cast<uint32_t>(page) * ND_PAGE_SLOTS >= nd_slot_count(file)) return nullptr;
  uint32_t number = nd_index_slot(file, ND_IX_PAGES + 4 * page + (data ? 1 : 0));
  if (number == 0) {
    nd_note_fault(file, RM_ERR_MISSING);
    return nullptr;
  }
  RecordId rid = rm_make_id(file, number);
  win::HGLOBAL h = rm_get_record(rid);
  if (!h) {
    nd_note_fault(file, rm_last_error());
    return nullptr;
  }
  uint32_t size = rm_record_size(rid, 1);
  if (size > mem_get_size(h)) size = mem_get_size(h);
  if (int bad = check_page(deref(h), size, data, page)) {
    rm_release_record(rid, 0);
    nd_note_fault(file, bad);
    return nullptr;
  }
  *slot = h;
  return h;
}

// ---- Headers ----

uint8_t* nd_header_ptr(IconId id) {
  uint8_t* p = header_entry(id, nullptr);
  return p ? p : const_cast<uint8_t*>(kZeroHeader);
}

uint32_t nd_header_word(IconId id) {
  uint8_t* p = header_entry(id, nullptr);
  return p ? le_get32(p) : 0;
}

int16_t nd_icon_type(IconId id) {
  return static_cast<int16_t>(nd_header_word(id) >> 28);
}

int16_t nd_icon_subtype(IconId id) {
  return static_cast<int16_t>((nd_header_word(id) >> 24) & 15);
}

uint16_t nd_header_link(IconId id, int field) {
  uint8_t* p = header_entry(id, nullptr);
  return p && field >= 0 && field < 3 ? le_get16(p + 4 + 2 * field) : 0;
}

void nd_set_header_link(IconId id, int field, uint16_t number) {
  uint8_t* p = header_entry(id, nullptr);
  if (p && field >= 0 && field < 3 && writable(nd_id_file(id))) le_put16(p + 4 + 2 * field, number);
}

void nd_set_header_word(IconId id, uint32_t word) {
  uint8_t* p = header_entry(id, nullptr);
  // Only bits that keep the header's size may change in place.
  if (p && writable(nd_id_file(id)) && (word & 0xFF000000u) == (le_get32(p) & 0xFF000000u)) le_put32(p, word);
}

bool nd_is_valid_icon(IconId id) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  if (!e || !e->attached || !e->index) return false;
  const uint16_t n = nd_id_number(id);
  return n >= 1 && n < le_get16(deref(e->index) + 2 * ND_IX_COUNT) && nd_icon_type(id) != ND_FREE;
}

uint16_t nd_count_icons(int file) {
  uint16_t count = nd_slot_count(file), used = 0;
  for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < count; ++n) {
    if (nd_icon_type(nd_make_id(file, n)) != ND_FREE) ++used;
  }
  return used;
}

int nd_subtype_area_size(int subtype) {
  return kSubtypeArea[subtype & 15];
}
int nd_type_area_size(int type) {
  return kTypeArea[type & 15];
}

int nd_header_size(IconId id, const uint8_t* header) {
  return header ? size_for_word(le_get32(header), nd_id_number(id)) : 0;
}

int nd_header_entry_size(IconId id) {
  uint32_t n = 0;
  return header_entry(id, &n) ? static_cast<int>(n) : 0;
}

bool nd_store_header(IconId id, const uint8_t* header) {
  if (!header || nd_id_number(id) == 0 || !writable(nd_id_file(id))) return false;
  win::HGLOBAL page = nd_load_page(nd_id_file(id), nd_id_page(id), false);
  if (!page) return false;
  uint8_t copy[ND_HEADER_MAX];
  const int size = nd_header_size(id, header);
  if (size > ND_HEADER_MAX) return false;  // a root of another type, read from a damaged file
  std::memcpy(copy, header, size);
  return slot_table_replace_checked(page, 2, nd_id_slot(id), copy, size) != 0;
}

bool nd_grow_slots(int file, uint32_t wanted) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->index || (e->flags & ND_FILE_DAMAGED)) return false;
  const uint32_t count = nd_slot_count(file);
  if (count >= wanted) return true;
  if (wanted > ND_MAX_SLOTS) return false;
  const uint32_t pages = (wanted + ND_PAGE_SLOTS - 1) / ND_PAGE_SLOTS;
  uint32_t new_count = pages * ND_PAGE_SLOTS;
  if (new_count > ND_MAX_SLOTS) new_count = ND_MAX_SLOTS;
  if (!grow_table(file, &e->stamps, ND_IX_STAMPS, ND_TYPE_STAMPS, new_count * 8)) return false;
  if (e->names && !grow_table(file, &e->names, ND_IX_NAMES, ND_TYPE_NAMES, new_count * 4)) return false;
  if (!(e->flags & ND_FILE_LIBRARY) &&
      !grow_table(file, &e->title_hashes, ND_IX_TITLE_HASHES, ND_TYPE_TITLE_HASHES, new_count * 2))
    return false;
  for (uint32_t p = (count + ND_PAGE_SLOTS - 1) / ND_PAGE_SLOTS; p < pages; ++p) {
    if (!add_page(file, static_cast<int>(p))) return false;
  }
  nd_set_index_slot(file, ND_IX_COUNT, new_count);
  return true;
}

IconId nd_create_icon(int file, int16_t type, const char* title, uint16_t slot) {
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->attached || !writable(file) || type < 1 || type > 15) return 0;
  const uint32_t count = nd_slot_count(file);
  if (slot != 0 && slot < count && nd_icon_type(nd_make_id(file, slot)) != ND_FREE) return 0;
  if (slot == 0) {
    uint32_t hint = static_cast<uint16_t>(e->free_hint);
    if (hint < ND_FIRST_AUTHOR_ICON || hint > count) hint = ND_FIRST_AUTHOR_ICON;
    uint32_t found = first_free(file, hint, count);
    if (!found) found = first_free(file, ND_FIRST_AUTHOR_ICON, hint);
    if (!found) found = count < ND_FIRST_AUTHOR_ICON ? ND_FIRST_AUTHOR_ICON : count;
    if (found > ND_MAX_SLOTS - 1) return 0;
    slot = static_cast<uint16_t>(found);
    e->free_hint = static_cast<int16_t>(slot);
  }
  if (slot >= count && !nd_grow_slots(file, slot + 1u)) return 0;
  const IconId id = nd_make_id(file, slot);
  uint8_t header[ND_HEADER_MAX] = {};
  le_put32(header, static_cast<uint32_t>(type) << 28);
  if (!nd_store_header(id, header)) return 0;
  if (!ttl_set_icon_title(id, title ? title : "")) {
    // The type sits in the top byte, which the word setter keeps: store the
    // zeroed header of a free slot instead.
    const uint8_t free_header[ND_HEADER_MAX] = {};
    nd_store_header(id, free_header);
    return 0;
  }
  nd_stamp_now(id);
  nd_set_stamp_flags(id, 0x3Fu, 0);
  return id;
}

void nd_free_icon(IconId id) {
  if (nd_id_number(id) == 0 || !writable(nd_id_file(id))) return;
  if (auto leaving = nd_file_hooks().icon_leaving; leaving && nd_is_valid_icon(id)) leaving(id);
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  nd_data_store(id, nullptr);
  nd_free_graphics_record(id);
  if (nd_id_file(id) != 1) ndlib_remove_name(id);
  // The title is dropped while the header still says where it is stored.
  ttl_icon_freed(id);
  if (uint8_t* p = header_entry(id, nullptr)) std::memset(p, 0, ND_HEADER_BASE);
  if (static_cast<uint16_t>(e->free_hint) > nd_id_number(id))
    e->free_hint = static_cast<int16_t>(nd_id_number(id));
}

bool nd_set_subtype_area(IconId id, const uint8_t* buffer16) {
  uint32_t have = 0;
  uint8_t* p = header_entry(id, &have);
  if (!p || !buffer16 || !writable(nd_id_file(id))) return false;
  const int subtype = static_cast<int16_t>(le_get16(buffer16)) & 15;
  const uint32_t word = le_get32(p);
  const int old_sub = kSubtypeArea[(word >> 24) & 15];
  const int new_sub = kSubtypeArea[subtype];
  const int type_area = kTypeArea[(word >> 28) & 15] + (nd_id_number(id) == 1 ? ND_ROOT_AREA : 0);
  if (ND_HEADER_BASE + new_sub + type_area > ND_HEADER_MAX ||
      static_cast<uint32_t>(ND_HEADER_BASE + old_sub + type_area) > have)
    return false;
  uint8_t header[ND_HEADER_MAX] = {};
  std::memcpy(header, p, ND_HEADER_BASE);
  le_put32(header, (word & ~0x0F000000u) | static_cast<uint32_t>(subtype) << 24);
  std::memcpy(header + ND_HEADER_BASE, buffer16 + 2, new_sub);
  std::memcpy(header + ND_HEADER_BASE + new_sub, p + ND_HEADER_BASE + old_sub, type_area);
  return nd_store_header(id, header);
}

bool nd_set_subtype(IconId id, int16_t subtype) {
  if (!header_entry(id, nullptr)) return false;
  ansdata_subtype_changing(id, subtype);
  uint8_t buffer[16] = {};
  le_put16(buffer, static_cast<uint16_t>(subtype));
  bool ok = nd_set_subtype_area(id, buffer);
  ansdata_subtype_changed(id);
  return ok;
}

void nd_get_subtype_area(IconId id, uint8_t* buffer16) {
  if (!buffer16) return;
  std::memset(buffer16, 0, 16);
  uint8_t* p = header_entry(id, nullptr);
  if (!p) return;
  const int subtype = (le_get32(p) >> 24) & 15;
  le_put16(buffer16, static_cast<uint16_t>(subtype));
  std::memcpy(buffer16 + 2, p + ND_HEADER_BASE, kSubtypeArea[subtype]);
}

win::HGLOBAL nd_snapshot_header(IconId id) {
  uint8_t* p = header_entry(id, nullptr);
  if (!p) return nullptr;
  win::HGLOBAL h = mem_alloc(ND_SNAPSHOT_SIZE, MEM_MOVABLE_ZERO);
  if (!h) return nullptr;
  uint8_t* s = deref(h);
  std::memset(s, 0, ND_SNAPSHOT_SIZE);
  std::memcpy(s, p, nd_header_size(id, p));
  ttl_get_icon_title(id, reinterpret_cast<char*>(s + ND_HEADER_MAX), ND_TITLE_MAX);
  return h;
}

bool nd_restore_header(IconId id, win::HGLOBAL snapshot) {
  uint8_t* p = header_entry(id, nullptr);
  if (!p || !snapshot || mem_get_size(snapshot) < ND_SNAPSHOT_SIZE) return false;
  uint8_t saved[ND_SNAPSHOT_SIZE];
  std::memcpy(saved, deref(snapshot), ND_SNAPSHOT_SIZE);
  if (std::memcmp(saved + 4, p + 4, 6) != 0) return false;
  const uint32_t title_bits = 0x00CFFFFFu;
  le_put32(saved, (le_get32(saved) & ~title_bits) | (le_get32(p) & title_bits));
  saved[ND_SNAPSHOT_SIZE - 1] = 0;
  if (!nd_store_header(id, saved)) return false;
  // Setting a title marks the file changed: an unchanged one is left be.
  char now[ND_TITLE_MAX];
  ttl_get_icon_title(id, now, sizeof now);
  const char* title = reinterpret_cast<const char*>(saved + ND_HEADER_MAX);
  if (std::strcmp(now, title) == 0) return true;
  return ttl_set_icon_title(id, title);
}

// ---- Stamps ----

bool nd_get_mod_time(IconId id, uint32_t* out) {
  uint8_t* s = stamp_entry(id);
  if (out) *out = s ? le_get32(s) : 0;
  return s != nullptr;
}

void nd_set_mod_time(IconId id, uint32_t value) {
  if (uint8_t* s = stamp_entry(id)) le_put32(s, value);
}

void nd_stamp_now(IconId id) {
  nd_set_mod_time(id, intl_now_seconds());
}

uint32_t nd_stamp_flags(IconId id, bool* present) {
  uint8_t* s = stamp_entry(id);
  if (present) *present = s != nullptr;
  return s ? le_get32(s + 4) : 0;
}

void nd_set_stamp_flags(IconId id, uint32_t mask, uint32_t value) {
  if (uint8_t* s = stamp_entry(id)) le_put32(s + 4, (le_get32(s + 4) & ~mask) | (value & mask));
}

void nd_mark_changed(IconId id) {
  IconFileEntry* e = nd_file_entry(nd_id_file(id));
  if (!e || nd_id_number(id) == 0) return;
  nd_stamp_now(id);
  e->flags |= ND_FILE_CHANGED;
  if (nd_is_within(id, nd_make_id(nd_id_file(id), 2))) {
    if (auto refresh = nd_file_hooks().library_window_refresh) refresh(nd_id_file(id));
  }
}
