// The user-variable store: names, values, descriptions and long texts of
// the author's variables in the records of their file.
#include "store/utils.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/charmap.h"
#include "frame/hashtbl.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/fgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/tag.h"
#include "store/title.h"
#include "store/ut_internal.h"

namespace {

// A list of tagged entries hangs on each icon under these two tags, one for values and one for
// descriptions, with the variable's number as the entry's tag. A file keeps the same data in
// records reached through its index slots.
constexpr int16_t kTagIconValues = 87;
constexpr int16_t kTagIconDescriptions = 86;
// A freed number keeps an entry with this text, so its place in the names record stays. ut_name_ok
// refuses the text as a name, otherwise a variable called "%" would look like a number to be
// reused.
constexpr char kFreed[] = "%";
// The answer of an evaluation while the expression language is absent: its
// internal error.
constexpr int kNoLanguage = 18;

// Both sets start out null, and each call through them is preceded by a test, so the store works
// without an expression language or an engine.
UtHooks g_hooks{};
UtEngineHooks g_engine{};
// Names (upper-cased, cut to 40 characters) to numbers, per open file;
// built on first use and dropped whenever names change.
std::unordered_map<std::string, int> g_cache[ND_FILE_COUNT];
// Kept apart from the map because a built cache may be empty: a file without names would otherwise
// be searched again on each look-up.
bool g_cached[ND_FILE_COUNT];

// Without the hook the answer is 0, which matches no file numbered from 1 up, so the engine is
// told nothing.
int current_file() {
  const auto current = nd_file_hooks().current_file;
  return current ? current() : 0;
}

std::string resource_text(int id) {
  char buffer[64];
  buffer[0] = '\0';
  str_load_resource(buffer, sizeof buffer, id, 0);
  return buffer;
}

// A holder carries the file in its high 16 bits and the icon in its low 16: 0x00030005 is icon 5
// of file 3, and 0x00030000 is file 3 itself.
int file_of(uint32_t holder) {
  return static_cast<int>(holder >> 16);
}
bool is_file_context(uint32_t holder) {
  return (holder & 0xFFFFu) == 0;
}
bool valid_file(int file) {
  IconFileEntry* e = nd_file_entry(file);
  return e && e->attached;
}

// The index slot must already hold a record number; callers test it for 0 first or go through
// ensure_record.
RecordId record_of(int file, int slot) {
  return rm_make_id(file, nd_index_slot(file, slot));
}

// The record of a slot, taking a record number when it has none yet.
RecordId ensure_record(int file, int slot, int* error) {
  // The slot is filled before anything is written under the number, so the caller's put has to
  // follow. `error` is set only on failure, which is why callers start it at 0.
  if (!nd_index_slot(file, slot)) {
    const uint16_t n = rm_free_record_number(rm_make_id(file, 2));
    if (!n) {
      if (error) *error = 5003;
      return 0;
    }
    nd_set_index_slot(file, slot, n);
  }
  return record_of(file, slot);
}

// Look-ups ignore case because cache, comparison and saved table all use this key: "Score" and
// "SCORE" meet in one entry. Names that differ only after the cut share a key too.
std::string key_of(const char* name) {
  char buffer[UT_NAME_MAX + 1];
  str_copy_bounded(buffer, name, static_cast<int>(str_prefix_bytes(name, UT_NAME_MAX + 1)) + 1);
  str_upper(buffer);
  return buffer;
}

// Goes up when names may have changed and when a variable is deleted. Only a difference between
// two readings means something, not the value itself.
uint32_t g_layout_stamp = 0;

void drop_cache(int file) {
  ++g_layout_stamp;
  if (file < 1 || file >= ND_FILE_COUNT) return;
  g_cache[file].clear();
  g_cached[file] = false;
}

// Indexes the arrays without a range check, so the file number must be valid before the call. A
// file with no names record still ends up marked as built, with an empty map.
void build_cache(int file) {
  if (g_cached[file]) return;
  g_cache[file].clear();
  if (nd_index_slot(file, UT_IX_NAMES)) {
    fg_enum_blocks(
        record_of(file, UT_IX_NAMES),
        [](int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext*) {
          auto* map = static_cast<std::unordered_map<std::string, int>*>(user);
          std::string name(reinterpret_cast<const char*>(data), length);
          // A block may include its closing NUL, and std::string would count it; without this cut
          // a freed entry would not compare equal to "%".
          name.resize(std::strlen(name.c_str()));
          // emplace keeps the first number when two entries give the same key, so a later
          // duplicate never replaces it.
          if (name != kFreed && tag > 0) map->emplace(key_of(name.c_str()), tag);
          return 1;
        },
        &g_cache[file]);
  }
  g_cached[file] = true;
}

// The cell's 16 bytes by offset.
uint8_t* bytes(ExprValue* v) {
  return reinterpret_cast<uint8_t*>(v);
}
const uint8_t* bytes(const ExprValue* v) {
  return reinterpret_cast<const uint8_t*>(v);
}
uint16_t rd16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void wr16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Copied rather than cast because the integer of a cell lies at offset 2, where a direct 32-bit
// read would be unaligned. Unlike rd16, it takes the bytes in the host's order.
int32_t rd32(const uint8_t* p) {
  int32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

// Kind 0 is plain text. Kinds 19 and 20 are values that ut_store_value turned into text, and the
// kind tells ut_read_value how to turn them back.
bool is_text_kind(uint8_t kind) {
  return kind == 0 || kind == 19 || kind == 20;
}

// The text a string cell holds, by its storage form.
bool cell_text(const uint8_t* c, std::string* out) {
  // Byte 2 selects where the text is: inside the cell, in a memory block, in a record or at an
  // address. The last two of a cell's three text-bearing areas never matter for the choice. The
  // result is a copy, so it outlives the source; an unknown form returns false and leaves `out`
  // alone.
  switch (c[2]) {
    case 0: {
      char t[9];
      // All 8 bytes may be in use without a NUL, so the ninth byte closes the text.
      std::memcpy(t, c + 8, 8);
      t[8] = '\0';
      *out = t;
      return true;
    }
    case 1: {
      win::HGLOBAL h(static_cast<uint32_t>(rd32(c + 8)));
      const char* p = h ? static_cast<const char*>(mem_lock(h)) : nullptr;
      if (!p) return false;
      const uint32_t size = mem_get_size(h);
      out->assign(p, strnlen(p, size));
      mem_unlock(h);
      return true;
    }
    case 2: {
      // The record id is put together like a holder: file number from offset 10 on top, record
      // number from offset 8 below. File 3 and record 0x0102 give 0x00030102.
      const RecordId id = (static_cast<uint32_t>(rd16(c + 10)) << 16) | rd16(c + 8);
      win::HGLOBAL h = rm_get_record(id);
      if (!h) return false;
      const char* p = static_cast<const char*>(mem_lock(h));
      out->assign(p, strnlen(p, mem_get_size(h)));
      mem_unlock(h);
      rm_release_record(id, 0);
      return true;
    }
    case 4: {
      const char* p;
      std::memcpy(&p, c + 8, sizeof p);
      *out = p ? p : "";
      return true;
    }
    default:
      return false;
  }
}

bool has_high(const std::string& s) {
  for (unsigned char ch : s) {
    if (ch > 127) return true;
  }
  return false;
}

// Reads the stored cell of a holder (file context or icon) into 16 bytes.
bool read_cell(uint32_t holder, int number, uint8_t* cell) {
  // Zeroing first is what lets zero values be stored in 2 bytes: kind 1 with nothing after it
  // comes back as a full cell holding the integer 0.
  std::memset(cell, 0, 16);
  uint8_t buffer[16] = {};
  uint16_t n = 0;
  if (is_file_context(holder)) {
    const int file = file_of(holder);
    if (!valid_file(file) || !nd_index_slot(file, UT_IX_VALUES)) return false;
    const RecordId id = record_of(file, UT_IX_VALUES);
    n = fg_get_len(id, static_cast<int16_t>(number));
    if (!n) return false;
    fg_get_block(id, static_cast<int16_t>(number), buffer, 16);
  } else {
    win::HGLOBAL list = nd_get_hand(holder, kTagIconValues);
    if (!list) return false;
    n = static_cast<uint16_t>(tag_read(static_cast<const uint8_t*>(mem_deref(list)), mem_get_size(list),
                                       static_cast<int16_t>(number), buffer, 16));
    // Presence in an icon's list is decided by the entry itself and not by its length, whereas in
    // a file's record a length of 0 means there is no value.
    const bool found = tag_find(static_cast<const uint8_t*>(mem_deref(list)), mem_get_size(list),
                                static_cast<int16_t>(number)) != nullptr;
    mem_free(list);
    if (!found) return false;
  }
  // The stored length may exceed the cell, so the copy is limited to the 16 bytes that were
  // fetched.
  std::memcpy(cell, buffer, n < 16 ? n : 16);
  return true;
}

// Length 0 stands for removal, and `cell` may then be null. The icon branch works on a handle of
// the whole list, changes one entry and puts the list back.
int write_cell(uint32_t holder, int number, const uint8_t* cell, uint16_t length) {
  if (is_file_context(holder)) {
    const int file = file_of(holder);
    int error = 0;
    const RecordId id = ensure_record(file, UT_IX_VALUES, &error);
    if (!id) return error;
    return fg_put_block(id, UT_TYPE_VALUES, static_cast<int16_t>(number), cell, length);
  }
  win::HGLOBAL list = nd_get_hand(holder, kTagIconValues);
  if (!list) list = tag_new_list();
  if (!list) return 8;
  const bool ok = length ? tag_put(list, static_cast<int16_t>(number), cell, length)
                         : tag_delete(list, static_cast<int16_t>(number));
  int r = ok ? 0 : 8;
  if (ok) {
    const uint32_t size = tag_hand_size(list);
    // When the last entry goes, the block goes with it, so an icon without variables carries no
    // empty list.
    r = tag_is_empty(list) ? nd_delete_block(holder, kTagIconValues)
                           : nd_put_hand(holder, kTagIconValues, list, static_cast<uint16_t>(size));
  }
  mem_free(list);
  return r;
}

// Whether a cell read from a piece is one that storing writes: texts inline
// (with their NUL inside the cell) or in a record of the piece, numbers,
// reals and references. A stored cell never names memory: a block handle or
// an address from a file would reach whatever lives there now.
bool stored_cell_sound(const uint8_t* cell) {
  const uint8_t kind = cell[1];
  if (kind == 1 || kind == 2 || kind == 3) return true;
  if (!is_text_kind(kind)) return false;
  if (cell[2] == 2) return true;
  // Seven characters and their NUL fill the 8 bytes and pass; eight characters without a NUL fail,
  // since readers of the inline form expect the text to end inside the cell.
  return cell[2] == 0 && std::memchr(cell + 8, 0, 8) != nullptr;
}

// Stores a text with its NUL as a long-text record of the file and makes
// the cell name it; 0 or an error (5003: no record number).
int new_long_text(int file, const std::string& text, uint8_t* cell) {
  // The cell is touched only after the record is written, so a failure leaves it as it was. Only
  // byte 2 and bytes 8 to 11 change; the caller sets the kind. The text block is freed here only
  // when the put fails.
  const uint16_t n = rm_free_record_number(rm_make_id(file, 2));
  if (!n) return 5003;
  const uint32_t with_nul = static_cast<uint32_t>(text.size()) + 1;
  win::HGLOBAL h = mem_new_copy(text.c_str(), with_nul);
  if (!h) return 8;
  if (int r = rm_put_record(rm_make_id(file, n), UT_TYPE_LONG_TEXT, h, with_nul)) {
    mem_free(h);
    return r;
  }
  rm_release_record(rm_make_id(file, n), 0);
  cell[2] = 2;
  wr16(cell + 8, n);
  wr16(cell + 10, static_cast<uint16_t>(file));
  return 0;
}

// Deletes the long-text record a stored cell of this file points at.
void drop_long_text(int file, const uint8_t* cell) {
  // Only a text in a record of this same file is deleted. A cell that names another file number is
  // left alone, because that record is not this holder's.
  if (is_text_kind(cell[1]) && cell[2] == 2 && rd16(cell + 10) == file) {
    rm_delete_record(rm_make_id(file, rd16(cell + 8)));
  }
}

// Writes a variable's stored cell and only then deletes the long text the
// cell it replaces owned, so that a failed write leaves the old value whole;
// a new long text that could not be stored goes again.
int replace_cell(uint32_t holder, int number, const uint8_t* cell, uint16_t length) {
  // The old cell must be read before the write destroys it, since it is the only thing that names
  // the old long text. A new cell in record form must name a record made for this write: on
  // failure that record is deleted, and on success the old one is, so the two may not be the same.
  const int file = file_of(holder);
  uint8_t present[16];
  const bool had = read_cell(holder, number, present);
  const int r = write_cell(holder, number, cell, length);
  if (r != 0) {
    if (cell) drop_long_text(file, cell);
    return r;
  }
  if (had) drop_long_text(file, present);
  return 0;
}

}  // namespace

void ut_set_hooks(const UtHooks& hooks) {
  g_hooks = hooks;
}

// Hands out the live set, so a change made through the reference takes effect at the next call.
UtEngineHooks& ut_engine_hooks() {
  return g_engine;
}

// The number alone decides the kind, with no look at a file: 8192 is the last user variable, 8193
// the first system one, and 0 or 16384 belongs to none.
int ut_variable_kind(int number) {
  if (number >= 1 && number <= 8192) return 1;
  if (number >= 8193 && number <= 12288) return 2;
  if (number >= 12289 && number <= 16383) return 3;
  return 0;
}

// Answers for names, not values: a deleted variable still has its name entry and is found here.
// That lets ut_create_variable give it back its old number.
int ut_lookup_name(uint32_t holder, const char* name) {
  const int file = file_of(holder);
  if (!name || !*name || !valid_file(file)) return 0;
  build_cache(file);
  auto it = g_cache[file].find(key_of(name));
  if (it == g_cache[file].end()) return 0;
  // A hit is confirmed by the stored name.
  char stored[UT_NAME_MAX * 2 + 1];
  ut_stored_name(holder, it->second, stored, sizeof stored);
  return key_of(stored) == key_of(name) ? it->second : 0;
}

// Adds the test for a value, which is what makes a variable exist. A name that is only an entry
// gives 0.
int ut_find_user_variable(uint32_t file, const char* name) {
  const int n = ut_lookup_name(file, name);
  return n && ut_has_value(file & 0xFFFF0000u, n) ? n : 0;
}

int ut_find_variable(uint32_t /*context*/, int file, const char* name) {
  // The file's own variable is tried first, so it hides a system variable of the same name.
  if (const int n = ut_find_user_variable(nd_make_id(file, 0), name)) return n;
  return g_hooks.system_variable ? g_hooks.system_variable(name) : 0;
}

// Gives the name of a deleted variable as well, because values are not looked at; a freed number
// gives an empty text. The result is the length of what reached the buffer.
int ut_stored_name(uint32_t file, int number, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  const int f = file_of(file);
  if (!valid_file(f) || !nd_index_slot(f, UT_IX_NAMES) || number < 1 || number > UT_MAX_USER) return 0;
  fg_get_str(record_of(f, UT_IX_NAMES), static_cast<int16_t>(number), buffer, static_cast<uint16_t>(size));
  if (std::strcmp(buffer, kFreed) == 0) buffer[0] = '\0';
  return static_cast<int>(std::strlen(buffer));
}

int ut_variable_name(int file, int number, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  if (ut_variable_kind(number) == 2)
    return g_hooks.system_variable_name ? g_hooks.system_variable_name(number, buffer, size) : 0;
  const uint32_t holder = nd_make_id(file, 0);
  // Here a deleted variable has no name, in contrast to ut_stored_name. Numbers of kind 0 and 3
  // also end here with an empty buffer.
  if (ut_variable_kind(number) != 1 || !ut_has_value(holder, number)) return 0;
  return ut_stored_name(holder, number, buffer, size);
}

// Returns the number at which the visitor stopped, or 0 after a full walk. Names of deleted
// variables are included. The visitor runs during the enumeration of the record, not on a list
// gathered beforehand as in ut_for_each_variable_used.
int ut_for_each_name(uint32_t file, UtNameVisit visit, void* user) {
  const int f = file_of(file);
  if (!visit || !valid_file(f) || !nd_index_slot(f, UT_IX_NAMES)) return 0;
  struct Walk {
    uint32_t file;
    UtNameVisit visit;
    void* user;
    int stopped;
  } w{file & 0xFFFF0000u, visit, user, 0};
  fg_enum_blocks(
      record_of(f, UT_IX_NAMES),
      [](int16_t tag, uint8_t* data, uint16_t length, void* u, TagEnumContext*) {
        auto* w = static_cast<Walk*>(u);
        std::string name(reinterpret_cast<const char*>(data), length);
        name.resize(std::strlen(name.c_str()));
        if (name == kFreed) return 1;
        if (!w->visit(w->file, tag, name.c_str(), w->user)) {
          w->stopped = tag;
          return 0;
        }
        return 1;
      },
      &w);
  return w.stopped;
}

// Freed entries count too, so the highest number plus 1 has no entry in the names record.
int ut_max_number(uint32_t file) {
  int highest = 0;
  const int f = file_of(file);
  if (!valid_file(f) || !nd_index_slot(f, UT_IX_NAMES)) return 0;
  fg_enum_blocks(
      record_of(f, UT_IX_NAMES),
      [](int16_t tag, uint8_t*, uint16_t, void* u, TagEnumContext*) {
        int* h = static_cast<int*>(u);
        if (tag > *h) *h = tag;
        return 1;
      },
      &highest);
  return highest;
}

// Includes freed entries, so the result can be larger than the number of names ut_for_each_name
// visits. ut_name_table_save uses it as the room its table needs.
int ut_count_names(uint32_t file) {
  int count = 0;
  const int f = file_of(file);
  if (!valid_file(f) || !nd_index_slot(f, UT_IX_NAMES)) return 0;
  fg_enum_blocks(
      record_of(f, UT_IX_NAMES),
      [](int16_t, uint8_t*, uint16_t, void* u, TagEnumContext*) {
        ++*static_cast<int*>(u);
        return 1;
      },
      &count);
  return count;
}

// Tests only that an entry is there. A damaged cell counts as a value here, though ut_read_value
// and ut_read_cell turn it down.
bool ut_has_value(uint32_t holder, int number) {
  uint8_t cell[16];
  return ut_variable_kind(number) == 1 && read_cell(holder, number, cell);
}

// `out` is filled on every path: with the integer 0 when the result is 0, else with the value. A
// long plain text comes out as a cell naming its stored record, not as a copy of the text.
int ut_read_value(uint32_t holder, int number, ExprValue* out) {
  uint8_t* c = bytes(out);
  std::memset(c, 0, 16);
  c[1] = 1;  // the integer 0
  uint8_t cell[16];
  if (ut_variable_kind(number) != 1 || !read_cell(holder, number, cell)) return 0;
  // A damaged cell reads as no value.
  if (!stored_cell_sound(cell)) return 0;
  const int file = file_of(holder);
  // The file number in the cell is replaced by the one the file is open under now, so that the
  // record is looked for in the right file.
  if (is_text_kind(cell[1]) && cell[2] == 2) wr16(cell + 10, static_cast<uint16_t>(file));
  if (cell[1] == 19 || cell[1] == 20) {
    std::string text;
    uint8_t as_string[16];
    std::memcpy(as_string, cell, 16);
    // Kind 0 makes the cell an ordinary string, which is what ut_value_from_list_text demands
    // before it parses. Without a value_from_text hook, a kind 20 value stays this string.
    as_string[1] = 0;
    std::memcpy(c, as_string, 16);
    if (cell[1] == 19) {
      ut_value_from_list_text(holder, number, out);
    } else if (g_hooks.value_from_text) {
      cell_text(as_string, &text);
      g_hooks.value_from_text(holder, number, cell[1], text.c_str(), out);
    }
    return 1;
  }
  cell[3] = cell[3] == 2 ? 1 : cell[3];
  std::memcpy(c, cell, 16);
  return 1;
}

// A null value removes the entry. Everything else is brought into a form that stays valid in a
// file: no memory handles or addresses for texts, short texts inside the cell, longer ones in a
// record.
int ut_store_value(uint32_t holder, int number, const ExprValue* value) {
  if (ut_variable_kind(number) != 1) return UT_ERR_NOT_USER;
  const int file = file_of(holder);
  if (!value) return replace_cell(holder, number, nullptr, 0);
  uint8_t cell[16];
  std::memcpy(cell, bytes(value), 16);
  cell[0] = 0;
  std::string text;
  bool textual = false;
  // These kinds cannot be stored as they are, so the hook writes them as text: kind 4 becomes 20,
  // and 5 to 9 become 19. Without the hook the call fails before anything is written, and the old
  // value stays.
  if ((cell[1] >= 5 && cell[1] <= 9) || cell[1] == 4) {
    win::HGLOBAL h = g_hooks.value_text ? g_hooks.value_text(value) : nullptr;
    if (!h) return UT_ERR_NOT_USER;
    text = static_cast<const char*>(mem_deref(h));
    mem_free(h);
    std::memset(cell, 0, 16);
    cell[1] = bytes(value)[1] == 4 ? 20 : 19;
    textual = true;
  } else if (cell[1] == 0) {
    if (!cell_text(cell, &text)) text.clear();
    textual = true;
  }
  uint16_t length = 16;
  if (textual) {
    const uint8_t kind = cell[1];
    // Wipes the handle or address of the value in memory after its text has been copied out; only
    // the kind survives.
    std::memset(cell, 0, 16);
    cell[1] = kind;
    if (has_high(text) && cmap_maps_calculations(g_charmap)) cell[3] = 1;
    const uint32_t with_nul = static_cast<uint32_t>(text.size()) + 1;
    std::memcpy(cell + 4, &with_nul, 4);
    // The size includes the NUL: 7 characters make 8 and stay in the cell, 8 characters make 9 and
    // go to a record.
    if (with_nul <= 8) {
      std::memcpy(cell + 8, text.c_str(), with_nul);
      // An empty plain text shrinks to its first 2 bytes. Kinds 19 and 20 keep all 16.
      if (kind == 0 && text.empty()) length = 2;
    } else {
      if (int r = new_long_text(file, text, cell)) return r;
    }
  } else if (cell[1] == 1 && rd32(cell + 2) == 0) {
    length = 2;
  } else if (cell[1] == 2) {
    double d;
    std::memcpy(&d, cell + 2, 8);
    // Negative zero compares equal to 0.0 as well, so it is also cut to 2 bytes and reads back as
    // plain zero.
    if (d == 0.0) length = 2;
  }
  return replace_cell(holder, number, cell, length);
}

// The caller frees the handle it gets for a user variable. Null means that there is no
// description, or that it could not be read.
win::HGLOBAL ut_variable_description(uint32_t holder, int number) {
  if (ut_variable_kind(number) == 2) return g_hooks.system_help ? g_hooks.system_help(number) : nullptr;
  if (ut_variable_kind(number) != 1) return nullptr;
  if (!is_file_context(holder)) {
    win::HGLOBAL list = nd_get_hand(holder, kTagIconDescriptions);
    if (!list) return nullptr;
    const auto* p = static_cast<const uint8_t*>(mem_deref(list));
    win::HGLOBAL h = tag_check(p, mem_get_size(list)) == 0
                         ? tag_copy_out(p, mem_get_size(list), static_cast<int16_t>(number))
                         : nullptr;
    mem_free(list);
    // TAG_NO_MEMORY is a marker and not a handle, so it must not reach a caller that would free
    // it.
    return h == TAG_NO_MEMORY ? nullptr : h;
  }
  const int f = file_of(holder);
  if (!valid_file(f) || !nd_index_slot(f, UT_IX_DESCRIPTIONS)) return nullptr;
  return fg_get_hand_g(record_of(f, UT_IX_DESCRIPTIONS), static_cast<int16_t>(number));
}

// A null handle deletes the entry, while a handle with an empty text stores an empty description.
// The text is copied, and the handle stays the caller's.
int ut_set_description(uint32_t holder, int number, win::HGLOBAL description) {
  if (ut_variable_kind(number) != 1) return UT_ERR_NOT_USER;
  std::string t;
  if (description) {
    const char* text = static_cast<const char*>(mem_lock(description));
    // The block's size limits the search, so a text without a closing NUL is not read past its
    // end.
    if (text) t.assign(text, strnlen(text, mem_get_size(description)));
    mem_unlock(description);
  }
  if (!is_file_context(holder)) {
    // The icon's descriptions are one tagged list, an entry per variable.
    win::HGLOBAL list = nd_get_hand(holder, kTagIconDescriptions);
    if (list && tag_check(static_cast<const uint8_t*>(mem_deref(list)), mem_get_size(list)) != 0)
      tag_reset_list(list);
    // Deleting from an icon that has no list is already done, and no list is made for it.
    if (!list && !description) return 0;
    if (!list) list = tag_new_list();
    if (!list) return 8;
    const bool ok = description ? tag_put_str(list, static_cast<int16_t>(number), t.c_str())
                                : tag_delete(list, static_cast<int16_t>(number));
    int r = ok ? 0 : 8;
    if (ok) {
      r = tag_is_empty(list)
              ? nd_delete_block(holder, kTagIconDescriptions)
              : nd_put_hand(holder, kTagIconDescriptions, list, static_cast<uint16_t>(tag_hand_size(list)));
    }
    tag_free_list(list);
    return r;
  }
  const int file = file_of(holder);
  int error = 0;
  const RecordId id = ensure_record(file, UT_IX_DESCRIPTIONS, &error);
  if (!id) return error;
  if (!description) return fg_delete_block(id, static_cast<int16_t>(number));
  return fg_put_str(id, UT_TYPE_DESCRIPTIONS, static_cast<int16_t>(number), t.c_str());
}

// The name is not checked, because ut_free_variable passes "%" through here; other callers test it
// with ut_name_ok. The cache is dropped even when the write fails, and with `rebuild` 0 it is
// built again at the next look-up.
int ut_set_variable_name(uint32_t file, int number, const char* name, int rebuild) {
  const int f = file_of(file);
  int error = 0;
  const RecordId id = ensure_record(f, UT_IX_NAMES, &error);
  if (!id) return 5003;
  const int r = fg_put_str(id, UT_TYPE_NAMES, static_cast<int16_t>(number), name);
  drop_cache(f);
  if (rebuild) build_cache(f);
  return r;
}

int ut_set_name_plain(int file, int number, const char* name) {
  // The saved table is keyed by the names as they were, so it is removed before a name changes.
  ut_name_table_delete_record(file);
  return ut_set_variable_name(nd_make_id(file, 0), number, name, 0);
}

// The limit is in bytes, as strlen counts them, not in characters.
bool ut_name_ok(const char* name) {
  return name && *name && std::strlen(name) <= static_cast<size_t>(UT_NAME_MAX) &&
         std::strcmp(name, kFreed) != 0;
}

int ut_take_number(int file, const char* name, bool* existed) {
  const uint32_t holder = nd_make_id(file, 0);
  int number = ut_lookup_name(holder, name);
  *existed = number != 0;
  if (!number) {
    // "%" is never cached: look for a freed entry by walking the names.
    struct Find {
      int found;
    } find{0};
    if (nd_index_slot(file, UT_IX_NAMES)) {
      fg_enum_blocks(
          record_of(file, UT_IX_NAMES),
          [](int16_t tag, uint8_t* data, uint16_t, void* u, TagEnumContext*) {
            if (std::strcmp(reinterpret_cast<const char*>(data), kFreed) == 0) {
              static_cast<Find*>(u)->found = tag;
              return 0;
            }
            return 1;
          },
          &find);
    }
    // With entries 1 to 5 and 3 freed, the new name takes 3; with none freed it takes 6. A deleted
    // variable's number is passed over, since its entry still holds its name and references may
    // still use it.
    number = find.found ? find.found : ut_max_number(holder) + 1;
  }
  return number >= 1 && number <= UT_MAX_USER ? number : 0;
}

// Also revives a deleted variable, and overwrites one that has a value: the name's existing number
// is used and its name entry left as it is. Returns 0 on failure, after taking back what was
// written through ut_delete_variable.
int ut_create_variable(uint32_t file, const char* name, const ExprValue* value, win::HGLOBAL description) {
  const int f = file_of(file);
  const uint32_t holder = file & 0xFFFF0000u;
  if (!ut_name_ok(name) || !valid_file(f)) return 0;
  drop_cache(f);
  bool existed = false;
  const int number = ut_take_number(f, name, &existed);
  if (!number) return 0;
  const bool current = f == current_file();
  if (current && g_engine.notice) g_engine.notice(0, holder, number);
  uint8_t empty[16] = {};
  // Sixteen zero bytes are a cell of kind 0 with inline text, so a variable made without a value
  // holds the empty text.
  const ExprValue* stored = value ? value : reinterpret_cast<const ExprValue*>(empty);
  int r = ut_store_value(holder, number, stored);
  if (r == 0 && !existed) r = ut_set_variable_name(holder, number, name, 1);
  if (r == 0 && description) r = ut_set_description(holder, number, description);
  if (r != 0) {
    ut_delete_variable(0, holder, number);
    return 0;
  }
  if (current && g_engine.set_value) {
    // The engine's hook takes a cell it may change, and the caller's value is const, so it gets a
    // copy of the bytes.
    uint8_t copy[16];
    std::memcpy(copy, bytes(stored), 16);
    g_engine.set_value(holder, number, reinterpret_cast<ExprValue*>(copy), 0);
  }
  return number;
}

// Removes value and description but leaves the name entry. References to the number keep showing
// the name, and work again when a variable of that name is created.
void ut_delete_variable(uint32_t /*context*/, uint32_t file, int number) {
  const int f = file_of(file);
  if (ut_variable_kind(number) != 1 || !valid_file(f)) return;
  ut_store_value(file & 0xFFFF0000u, number, nullptr);
  // The names do not change here, so no cache is dropped, and the stamp has to be raised
  // separately.
  ++g_layout_stamp;
  if (nd_index_slot(f, UT_IX_DESCRIPTIONS))
    fg_delete_block(record_of(f, UT_IX_DESCRIPTIONS), static_cast<int16_t>(number));
  if (f == current_file() && g_engine.notice) g_engine.notice(1, file & 0xFFFF0000u, number);
}

// Goes further than ut_delete_variable: the name is given up and the number can pass to another
// variable. A reference that still held the number would then mean that new variable.
void ut_free_variable(uint32_t file, int number) {
  if (ut_variable_kind(number) != 1 || !valid_file(file_of(file))) return;
  ut_delete_variable(file, file, number);
  ut_set_variable_name(file & 0xFFFF0000u, number, kFreed, 1);
}

uint32_t ut_layout_stamp() {
  return g_layout_stamp;
}

int ut_rename_variable(uint32_t /*context*/, uint32_t file, int number, const char* name) {
  const uint32_t holder = file & 0xFFFF0000u;
  if (ut_variable_kind(number) != 1 || !ut_has_value(holder, number) || !ut_name_ok(name))
    return UT_ERR_NOT_USER;
  const int other = ut_lookup_name(holder, name);
  // Finding the variable itself is allowed, so "score" can become "Score". A name held by a
  // deleted variable is refused, as ut_lookup_name finds that too.
  if (other && other != number) return UT_ERR_NOT_USER;
  if (g_hooks.system_variable && g_hooks.system_variable(name)) return UT_ERR_NOT_USER;
  // The variable keeps its number, so every stored reference to it stays
  // right and shows the new name.
  return ut_set_variable_name(holder, number, name, 0);
}

// ---- Raw cells, for copies between holders ----

bool ut_read_cell(uint32_t holder, int number, uint8_t* cell, uint16_t* length) {
  if (ut_variable_kind(number) != 1 || !read_cell(holder, number, cell) || !stored_cell_sound(cell))
    return false;
  *length = 16;
  // The length is worked out from the contents by the same rules as in ut_store_value. An empty
  // plain text read from 2 bytes has 0 at offset 4; an empty text of kind 19 or 20 has its size 1
  // there and stays at 16.
  if (cell[1] == 0 && cell[2] == 0 && rd32(cell + 4) == 0) *length = 2;
  if (cell[1] == 1 && rd32(cell + 2) == 0) *length = 2;
  if (cell[1] == 2) {
    double d;
    std::memcpy(&d, cell + 2, 8);
    if (d == 0.0) *length = 2;
  }
  return true;
}

// Values that fit in the cell are copied as they stand, without being turned into a value and
// back, so no expression hooks are needed.
int ut_copy_cell(uint32_t from, int from_number, uint32_t to, int to_number) {
  if (ut_variable_kind(to_number) != 1) return UT_ERR_NOT_USER;
  uint8_t cell[16];
  uint16_t length = 0;
  if (!ut_read_cell(from, from_number, cell, &length)) return UT_ERR_NOT_USER;
  const int target = file_of(to);
  if (!valid_file(target)) return UT_ERR_NOT_USER;
  if (is_text_kind(cell[1]) && cell[2] == 2) {
    // A long text gets a record of its own in the target's file, so that
    // each holder deletes only what it owns.
    wr16(cell + 10, static_cast<uint16_t>(file_of(from)));
    std::string text;
    if (!cell_text(cell, &text)) return UT_ERR_NOT_USER;
    // Overwrites the record number and file in the cell, which until here named the source's text.
    // If replace_cell then fails, it deletes this new record.
    if (int r = new_long_text(target, text, cell)) return r;
  }
  return replace_cell(to, to_number, cell, length);
}

void ut_tell_engine(uint32_t file, int number) {
  if (file_of(file) != current_file() || !g_engine.set_value) return;
  uint8_t cell[16];  // a value cell, kept as its bytes here
  auto* value = reinterpret_cast<ExprValue*>(cell);
  // The value is read back from the store, so the engine gets it in its parsed form; a variable
  // without a value arrives as the integer 0.
  ut_read_value(file & 0xFFFF0000u, number, value);
  g_engine.set_value(file & 0xFFFF0000u, number, value, 1);
}

// ---- Values by kind of number ----

int ut_find_any_variable(uint32_t context, int file, const char* name) {
  if (!name) return 0;
  char copy[128];
  // Names longer than the buffer are cut before the look-up.
  str_copy_bounded(copy, name, sizeof copy);
  return ut_find_variable(context, file, copy);
}

int ut_find_variable_in(uint32_t context, int file, const char* name) {
  return ut_find_variable(context, file, name);
}

int ut_name_error(int file, int number, char* buffer, int size) {
  return ut_variable_name(file, number, buffer, size) > 0 ? 0 : UT_ERR_NOT_USER;
}

int ut_count_names_in(int file) {
  return ut_count_names(nd_make_id(file, 0));
}

// Walks the values, not the names, so deleted variables are left out, and a value without a name
// is visited with an empty text. Returns the number the visitor stopped at, or 0.
int ut_for_each_variable_used(uint32_t context, UtNameVisit visit, void* user) {
  const int f = file_of(context);
  if (!visit || !valid_file(f)) return 0;
  std::vector<int> numbers;
  auto collect = [](int16_t tag, uint8_t*, uint16_t, void* u, TagEnumContext*) {
    if (tag >= 1 && tag <= UT_MAX_USER) static_cast<std::vector<int>*>(u)->push_back(tag);
    return 1;
  };
  if (is_file_context(context)) {
    if (!nd_index_slot(f, UT_IX_VALUES)) return 0;
    fg_enum_blocks(record_of(f, UT_IX_VALUES), collect, &numbers);
  } else if (win::HGLOBAL list = nd_get_hand(context, kTagIconValues)) {
    // An icon's list that fails the check is treated as having no entries.
    if (tag_check(static_cast<const uint8_t*>(mem_deref(list)), mem_get_size(list)) == 0)
      tag_enum_hand(list, collect, &numbers, nullptr);
    mem_free(list);
  }
  // The visitor may change the variables; it sees the entries there were.
  for (int n : numbers) {
    char name[UT_NAME_MAX * 2 + 1];
    // The name is fetched just before each visit, so a rename made by an earlier visit shows.
    ut_stored_name(nd_make_id(f, 0), n, name, sizeof name);
    if (!visit(context, n, name, user)) return n;
  }
  return 0;
}

int ut_count_values(uint32_t context) {
  int count = 0;
  ut_for_each_variable_used(
      context,
      [](uint32_t, int, const char*, void* u) {
        ++*static_cast<int*>(u);
        return 1;
      },
      &count);
  return count;
}

bool ut_variable_value(uint32_t /*context*/, int file, int number, ExprValue* out) {
  if (ut_variable_kind(number) == 2 && g_hooks.system_initial_value) {
    g_hooks.system_initial_value(number, out);
    return true;
  }
  // Anything else reads as the integer 0.
  return ut_read_value(nd_make_id(file, 0), number, out) != 0;
}

// Takes over the contents of `value`: they go to the engine if it should have them, otherwise to
// free_value, also when storing failed. Clearing the cell afterwards keeps the caller from
// releasing them a second time.
int ut_assign_value(uint32_t file, int number, ExprValue* value) {
  if (!value) return ut_store_value(file & 0xFFFF0000u, number, nullptr);
  const int r = ut_store_value(file & 0xFFFF0000u, number, value);
  if (r == 0 && file_of(file) == current_file() && g_engine.set_value) {
    g_engine.set_value(file & 0xFFFF0000u, number, value, 1);
  } else if (g_hooks.free_value) {
    g_hooks.free_value(value);
  }
  std::memset(bytes(value), 0, 16);
  return r;
}

int ut_set_user_value(uint32_t file, int number, const ExprValue* value) {
  if (ut_variable_kind(number) != 1) return UT_ERR_NOT_USER;
  return ut_store_value(file & 0xFFFF0000u, number, value);
}

int ut_set_user_value(uint32_t /*context*/, uint32_t file, int number, const ExprValue* value) {
  return ut_set_user_value(file, number, value);
}

int ut_value_error(uint32_t file, int number, ExprValue* out) {
  return ut_read_value(file & 0xFFFF0000u, number, out) ? 0 : UT_ERR_NOT_USER;
}

// ---- Name table ----

bool ut_name_table_build(int file) {
  if (!valid_file(file)) return false;
  drop_cache(file);
  build_cache(file);
  return true;
}

int ut_name_table_check(int file) {
  // The range is tested before the array is indexed; a number outside it falls through to the
  // build, which refuses it.
  if (file >= 1 && file < ND_FILE_COUNT && g_cached[file]) return 0;
  return ut_name_table_build(file) ? 0 : 5002;
}

void ut_name_table_drop(int file) {
  drop_cache(file);
}

uint32_t ut_name_table_bytes(int count) {
  if (count <= 9) return 22;
  // A third more slots than names, at 2 bytes a slot: 12 names ask for 16, which largest_prime
  // turns into the slot count. The 64-bit product cannot overflow; from 98304 names on, `want`
  // reaches 0x20000 and the result is 0.
  const int64_t want = static_cast<int64_t>(count) * 4 / 3;
  return want >= 0x20000 ? 0 : 2 * largest_prime(static_cast<uint32_t>(want));
}

void ut_name_table_delete_record(int file) {
  if (!valid_file(file) || !nd_index_slot(file, UT_IX_NAME_TABLE)) return;
  rm_delete_record(record_of(file, UT_IX_NAME_TABLE));
  // Clearing the slot keeps later calls from reaching for the deleted record, and lets
  // ensure_record take a new number.
  nd_set_index_slot(file, UT_IX_NAME_TABLE, 0);
}

// Builds a hash table of all names in memory, writes its slots into a block and stores that as the
// file's name table record. With no entries, the old record is removed instead.
int ut_name_table_save(int file) {
  if (!valid_file(file)) return RM_ERR_BAD_ARGUMENT;
  const uint32_t holder = nd_make_id(file, 0);
  const int count = ut_count_names(holder);
  if (count == 0) {
    ut_name_table_delete_record(file);
    return 0;
  }
  HashSlots table{};
  if (!hs_create(&table, count)) return 8;
  struct Fill {
    HashSlots* table;
    bool ok;
  } fill{&table, true};
  ut_for_each_name(
      holder,
      [](uint32_t, int number, const char* name, void* u) {
        auto* fill = static_cast<Fill*>(u);
        // Uses the same key as the cache, so case makes no difference in the saved table either.
        // The first failed insertion ends the walk, and nothing is stored.
        fill->ok = hs_insert(fill->table, key_of(name).c_str(), static_cast<uint16_t>(number)) != 0;
        return fill->ok ? 1 : 0;
      },
      &fill);
  // The stored form is little-endian whatever the host.
  const uint32_t size = 2u * static_cast<uint32_t>(table.count);
  win::HGLOBAL block = fill.ok ? mem_alloc(size, MEM_MOVABLE_ZERO) : nullptr;
  if (block) {
    const auto* slots = static_cast<const uint16_t*>(mem_deref(table.block));
    auto* out = static_cast<uint8_t*>(mem_deref(block));
    for (int32_t i = 0; i < table.count; ++i) wr16(out + 2 * i, slots[i]);
  }
  // The slots have been copied by now, and freeing before the test of `block` covers the failed
  // paths too.
  hs_free(&table);
  if (!block) return 8;
  int error = 0;
  const RecordId id = ensure_record(file, UT_IX_NAME_TABLE, &error);
  if (!id) {
    mem_free(block);
    return error;
  }
  if (int r = rm_put_record(id, UT_TYPE_NAME_TABLE, block, size)) {
    mem_free(block);
    return r;
  }
  rm_release_record(id, 0);
  return 0;
}

int ut_name_table_save_for_package(int file) {
  // The look-up caches are kept per file, so the current piece's stays.
  return ut_name_table_save(file) == 0 ? 0 : 8;
}

// ---- Text operations ----

void ut_format_variable_ref(uint32_t context, int number, uint32_t icon, int raw_name, char* buffer,
                            int size) {
  // Writes the name alone, or name@"title" when an icon is given.
  if (!buffer || size < 1) return;
  buffer[0] = '\0';
  const int file = file_of(context);
  if (icon) {
    // Seen from an icon, the executing icon's variables are that icon's.
    if (number == 8260) number = 8380;
    if (number == 8291) number = 8381;
  }
  char name[UT_NAME_MAX * 2 + 1];
  name[0] = '\0';
  // With `raw_name` a deleted variable still shows its name; otherwise it counts as nameless and
  // gets the resource text below.
  if (raw_name && ut_variable_kind(number) == 1) {
    ut_stored_name(nd_make_id(file, 0), number, name, sizeof name);
  } else {
    ut_variable_name(file, number, name, sizeof name);
  }
  std::string out = name;
  if (out.empty() && number != 8374) out = resource_text(1236);
  if (icon) {
    std::string title;
    if (nd_is_valid_icon(icon)) {
      char t[ND_TITLE_MAX] = {};
      nd_get_title(icon, t, sizeof t);
      title = t;
    } else {
      title = resource_text(1234);
    }
    out += "@\"";
    for (char c : title) {
      // Quotes and backslashes in the title are escaped so that its end stays clear: Score with
      // the title Say "hi" becomes Score@"Say \"hi\"".
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  str_copy_bounded(buffer, out.c_str(), size);
}

int ut_eval_expression_text(uint32_t context, const char* text, int literal_only, ExprValue* out,
                            int* error_position, int* error_length, char decimal_mark, char separator) {
  // The result is cleared before anything can fail, so a caller may release `out` even when no
  // evaluation took place. Position and length are set to fixed values, whatever the outcome.
  std::memset(bytes(out), 0, 16);
  int r = kNoLanguage;
  if (g_hooks.eval_text && text)
    r = g_hooks.eval_text(context, text, literal_only, out, decimal_mark, separator);
  if (error_position) *error_position = 0;
  if (error_length) *error_length = 32767;
  return r;
}

void ut_value_from_list_text(uint32_t holder, int number, ExprValue* value) {
  std::string text;
  // The text is copied out before free_value, which may release the memory it lies in.
  const bool read = value && bytes(value)[1] == 0 && cell_text(bytes(value), &text);
  if (!value) return;
  if (g_hooks.free_value) g_hooks.free_value(value);
  std::memset(bytes(value), 0, 16);
  if (!read) return;
  uint8_t cell[16];
  auto* result = reinterpret_cast<ExprValue*>(cell);
  int position = 0, length = 0;
  // The marks are fixed to '.' and ',' so that a stored list is parsed the same way each time. On
  // failure the value stays 16 zero bytes, an empty text.
  if (ut_eval_expression_text(holder, text.c_str(), 1, result, &position, &length, '.', ',') != 0) {
    if (g_hooks.free_value) g_hooks.free_value(result);
    return;
  }
  std::memcpy(bytes(value), cell, 16);
  if (g_hooks.note_list_holder) g_hooks.note_list_holder(number, value);
}

int ut_handle_string_length(win::HGLOBAL handle) {
  if (!handle) return 0;
  const char* p = static_cast<const char*>(mem_lock(handle));
  if (!p) return 0;
  const int n = static_cast<int>(strnlen(p, mem_get_size(handle)));
  mem_unlock(handle);
  return n;
}

// Drops the old names first, as the file number may have served another file before. A file that
// is not open ends with no cache, and the result is 0 either way.
int vars_load_file(int file) {
  drop_cache(file);
  if (valid_file(file)) build_cache(file);
  return 0;
}

int vars_save_file(int file) {
  return ut_name_table_save(file);
}

void vars_release_file(int file) {
  drop_cache(file);
}
