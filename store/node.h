// The icon store: icon ids, the open-file table, pages of icon headers and
// icon data loaded on demand, creating, growing, freeing and retyping icon
// slots, the per-icon stamps, and the slot tables the pages are made of.
#pragma once

#include <cstdint>

#include "store/record.h"
#include "win/kernel.h"

// File index in bits 16-31, page in bits 8-15, slot in bits 0-7; the low 16
// bits are the icon number inside its file, 0 meaning no icon.
using IconId = uint32_t;

constexpr int ND_FILE_COUNT = 26;  // entries 1 to 25
constexpr int ND_PAGE_COUNT = 128;
constexpr int ND_PAGE_SLOTS = 256;
constexpr uint32_t ND_MAX_SLOTS = 32767;
constexpr int ND_FIRST_AUTHOR_ICON = 7;
constexpr int ND_HEADER_MAX = 44;
constexpr int ND_HEADER_BASE = 10;
constexpr int ND_ROOT_AREA = 20;
constexpr uint32_t ND_HEADER_PAGE_NEW_SIZE = 514 + 256 * 10;  // 3074
constexpr uint32_t ND_DATA_PAGE_NEW_SIZE = 1028 + 256 * 2;    // 1540
constexpr uint32_t ND_INDEX_SIZE = 1212;
constexpr int ND_SNAPSHOT_SIZE = 454;
constexpr int ND_TITLE_MAX = 410;

// Record types of an open file.
enum : int16_t {
  ND_TYPE_INDEX = 1,
  ND_TYPE_TITLES = 2,
  ND_TYPE_STAMPS = 3,
  ND_TYPE_NAMES = 4,
  ND_TYPE_TITLE_HASHES = 28,
  ND_TYPE_HEADER_PAGE = 36,
  ND_TYPE_DATA_PAGE = 37,
};

// Index slots.
enum : int {
  ND_IX_COUNT = 0,
  ND_IX_STAMPS = 3,
  ND_IX_NAMES = 4,
  ND_IX_TITLE_HASHES = 28,
  ND_IX_FORMAT = 34,
  ND_IX_PAGES = 94,  // + 4p header page, + 4p + 1 data page
};

// Icon types.
enum : int16_t {
  ND_FREE = 0,
  ND_DISPLAY = 1,
  ND_MOTION = 2,
  ND_ERASE = 3,
  ND_INTERACTION = 4,
  ND_DECISION = 5,
  ND_MAP = 6,
  ND_WAIT = 7,
  ND_CALC = 8,
  ND_MOVIE = 9,
  ND_SOUND = 10,
  ND_VIDEO = 11,
  ND_FRAMEWORK = 12,
  ND_NAVIGATE = 13,
  ND_SPRITE = 14,
  ND_GUIDE = 15,
};

// File entry flags.
enum : uint8_t {
  ND_FILE_CHANGED = 1,
  ND_FILE_TEMPORARY = 2,
  ND_FILE_UNTITLED = 4,
  ND_FILE_LIBRARY = 8,
  ND_FILE_DAMAGED = 16,  // a page could not be read: nothing of the file is written
};

// The in-memory state of one open file.
struct IconFileEntry {
  win::HGLOBAL header_pages[ND_PAGE_COUNT];
  win::HGLOBAL data_pages[ND_PAGE_COUNT];
  win::HGLOBAL stamps;
  win::HGLOBAL names;
  win::HGLOBAL index;
  win::HGLOBAL title_hashes;
  int16_t free_hint;
  uint8_t flags;
  bool attached;
  int fault;  // the error of the first page that could not be read
};

constexpr IconId nd_make_id(int file, uint32_t number) {
  return (static_cast<uint32_t>(file) << 16) | (number & 0xFFFFu);
}
constexpr int nd_id_file(IconId id) {
  return static_cast<int>(id >> 16);
}
constexpr uint16_t nd_id_number(IconId id) {
  return static_cast<uint16_t>(id & 0xFFFFu);
}
constexpr int nd_id_page(IconId id) {
  return static_cast<int>((id >> 8) & 0xFFu);
}
constexpr int nd_id_slot(IconId id) {
  return static_cast<int>(id & 0xFFu);
}

// ---- Slot tables ----
win::HGLOBAL slot_table_new32(uint32_t n, uint32_t preset, uint32_t bytes);
win::HGLOBAL slot_table_new16(uint32_t n, uint32_t preset, uint32_t bytes);
win::HGLOBAL slot_table_set32(win::HGLOBAL table, uint32_t entry, win::HGLOBAL data, uint32_t length);
int slot_table_set16(win::HGLOBAL table, uint32_t entry, const void* data, uint32_t length);
win::HGLOBAL slot_table_get32(win::HGLOBAL table, uint32_t entry);
// Replaces entry i of a table with `length` bytes at data (null: zeros);
// the worker of both widths. Answers 0 when the block could not grow.
int slot_table_replace(win::HGLOBAL table, int width, uint32_t entry, const void* data, uint32_t length);
// As slot_table_replace for a table whose offsets were all checked when it
// was read (a loaded page) and that changes only through these calls: only
// the offsets the replacement reads are checked again. Answers 0 too when
// those are out of order or past the block.
int slot_table_replace_checked(win::HGLOBAL table, int width, uint32_t entry, const void* data,
                               uint32_t length);
// Checks a stored table of n entries against the record's size; 0 or 5000.
int slot_table_check(const uint8_t* table, uint32_t size, int width, uint32_t n);
uint32_t slot_table_offset(const uint8_t* table, int width, uint32_t i);

// ---- The open-file table ----
int nd_files_init();
void nd_files_shutdown();
// The open-file table, made by nd_files_init; read through nd_file_entry,
// which nearly every call of the store makes and so is inline.
extern IconFileEntry* g_nd_files;
// Null outside 1..25 or before start-up.
inline IconFileEntry* nd_file_entry(int file) {
  if (!g_nd_files || file < 1 || file >= ND_FILE_COUNT) return nullptr;
  return &g_nd_files[file];
}
void nd_clear_file_entry(int file);
uint32_t nd_index_slot(int file, int slot);
void nd_set_index_slot(int file, int slot, uint32_t value);
uint16_t nd_slot_count(int file);
// The error of the first page of the file that could not be read; 0 when
// every page touched so far was sound.
int nd_file_fault(int file);
void nd_note_fault(int file, int error);

// ---- Headers ----
uint8_t* nd_header_ptr(IconId id);
inline uint8_t* nd_header_ref(IconId id) {
  return nd_header_ptr(id);
}
uint32_t nd_header_word(IconId id);
int16_t nd_icon_type(IconId id);
int16_t nd_icon_subtype(IconId id);
uint16_t nd_header_link(IconId id, int field);  // 0 parent, 1 next, 2 first child
void nd_set_header_link(IconId id, int field, uint16_t number);
bool nd_is_valid_icon(IconId id);
uint16_t nd_count_icons(int file);
int nd_subtype_area_size(int subtype);
int nd_type_area_size(int type);
int nd_header_size(IconId id, const uint8_t* header);
int nd_header_entry_size(IconId id);
bool nd_store_header(IconId id, const uint8_t* header);
void nd_set_header_word(IconId id, uint32_t word);

IconId nd_create_icon(int file, int16_t type, const char* title, uint16_t slot);
void nd_free_icon(IconId id);
bool nd_grow_slots(int file, uint32_t wanted);
bool nd_set_subtype(IconId id, int16_t subtype);
void nd_get_subtype_area(IconId id, uint8_t* buffer16);
bool nd_set_subtype_area(IconId id, const uint8_t* buffer16);
win::HGLOBAL nd_snapshot_header(IconId id);
bool nd_restore_header(IconId id, win::HGLOBAL snapshot);

// ---- Stamps ----
bool nd_get_mod_time(IconId id, uint32_t* out);
void nd_stamp_now(IconId id);
void nd_set_mod_time(IconId id, uint32_t value);
uint32_t nd_stamp_flags(IconId id, bool* present);
void nd_set_stamp_flags(IconId id, uint32_t mask, uint32_t value);
void nd_mark_changed(IconId id);

// ---- Loading the pages (shared with the icon data) ----
// The held page record of the icon's page, loaded and checked on first use;
// null when it cannot be read (the fault is noted).
win::HGLOBAL nd_load_page(int file, int page, bool data);

static_assert(ND_HEADER_PAGE_NEW_SIZE == 3074, "a new header page: 257 u16 offsets and 256 ten-byte headers");
static_assert(ND_DATA_PAGE_NEW_SIZE == 1540, "a new data page: 257 u32 offsets and 256 empty lists");
static_assert(ND_INDEX_SIZE == 606 * 2, "the index holds 606 u16 slots");
static_assert(ND_HEADER_BASE + 14 + 10 <= ND_HEADER_MAX &&
                  ND_HEADER_BASE + 14 + ND_ROOT_AREA <= ND_HEADER_MAX,
              "the largest header of an icon, and of the root map, fit a header copy");
static_assert(ND_SNAPSHOT_SIZE == ND_HEADER_MAX + ND_TITLE_MAX, "a header snapshot: header copy and title");
static_assert(ND_IX_PAGES + 4 * (ND_PAGE_COUNT - 1) + 3 < static_cast<int>(ND_INDEX_SIZE / 2),
              "page slots fit the index");
