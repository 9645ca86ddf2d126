// The user-variable store: names, values, descriptions and long texts of
// the author's variables in the records of their file.
#include "store/utils.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "frame/charmap.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/fgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/tag.h"

namespace {

constexpr int16_t kTagIconValues = 87;
constexpr int16_t kTagIconDescriptions = 86;
constexpr char kFreed[] = "%";

UtHooks g_hooks{};
// Names (upper-cased, cut to 40 characters) to numbers, per open file;
// built on first use and dropped whenever names change.
std::unordered_map<std::string, int> g_cache[ND_FILE_COUNT];
bool g_cached[ND_FILE_COUNT];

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

RecordId record_of(int file, int slot) {
  return rm_make_id(file, nd_index_slot(file, slot));
}

// The record of a slot, taking a record number when it has none yet.
RecordId ensure_record(int file, int slot, int* error) {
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

std::string key_of(const char* name) {
  char buffer[UT_NAME_MAX + 1];
  str_copy_bounded(buffer, name, static_cast<int>(str_prefix_bytes(name, UT_NAME_MAX + 1)) + 1);
  str_upper(buffer);
  return buffer;
}

uint32_t g_layout_stamp = 0;

void drop_cache(int file) {
  ++g_layout_stamp;
  if (file < 1 || file >= ND_FILE_COUNT) return;
  g_cache[file].clear();
  g_cached[file] = false;
}

void build_cache(int file) {
  if (g_cached[file]) return;
  g_cache[file].clear();
  if (nd_index_slot(file, UT_IX_NAMES)) {
    fg_enum_blocks(
        record_of(file, UT_IX_NAMES),
        [](int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext*) {
          auto* map = static_cast<std::unordered_map<std::string, int>*>(user);
          std::string name(reinterpret_cast<const char*>(data), length);
          name.resize(std::strlen(name.c_str()));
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
int32_t rd32(const uint8_t* p) {
  int32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

bool is_text_kind(uint8_t kind) {
  return kind == 0 || kind == 19 || kind == 20;
}

// The text a string cell holds, by its storage form.
bool cell_text(const uint8_t* c, std::string* out) {
  switch (c[2]) {
    case 0: {
      char t[9];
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
    const bool found = tag_find(static_cast<const uint8_t*>(mem_deref(list)), mem_get_size(list),
                                static_cast<int16_t>(number)) != nullptr;
    mem_free(list);
    if (!found) return false;
  }
  std::memcpy(cell, buffer, n < 16 ? n : 16);
  return true;
}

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
  return cell[2] == 0 && std::memchr(cell + 8, 0, 8) != nullptr;
}

// Deletes the long-text record a stored cell of this file points at.
void drop_long_text(int file, const uint8_t* cell) {
  if (is_text_kind(cell[1]) && cell[2] == 2 && rd16(cell + 10) == file) {
    rm_delete_record(rm_make_id(file, rd16(cell + 8)));
  }
}

}  // namespace

void ut_set_hooks(const UtHooks& hooks) {
  g_hooks = hooks;
}

int ut_variable_kind(int number) {
  if (number >= 1 && number <= 8192) return 1;
  if (number >= 8193 && number <= 12288) return 2;
  if (number >= 12289 && number <= 16383) return 3;
  return 0;
}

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

int ut_find_user_variable(uint32_t file, const char* name) {
  const int n = ut_lookup_name(file, name);
  return n && ut_has_value(file & 0xFFFF0000u, n) ? n : 0;
}

int ut_find_variable(uint32_t /*context*/, int file, const char* name) {
  if (const int n = ut_find_user_variable(nd_make_id(file, 0), name)) return n;
  return g_hooks.system_variable ? g_hooks.system_variable(name) : 0;
}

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
  if (ut_variable_kind(number) != 1 || !ut_has_value(holder, number)) return 0;
  return ut_stored_name(holder, number, buffer, size);
}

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

bool ut_has_value(uint32_t holder, int number) {
  uint8_t cell[16];
  return ut_variable_kind(number) == 1 && read_cell(holder, number, cell);
}

int ut_read_value(uint32_t holder, int number, ExprValue* out) {
  uint8_t* c = bytes(out);
  std::memset(c, 0, 16);
  c[1] = 1;  // the integer 0
  uint8_t cell[16];
  if (ut_variable_kind(number) != 1 || !read_cell(holder, number, cell)) return 0;
  // A damaged cell reads as no value.
  if (!stored_cell_sound(cell)) return 0;
  const int file = file_of(holder);
  if (is_text_kind(cell[1]) && cell[2] == 2) wr16(cell + 10, static_cast<uint16_t>(file));
  if (cell[1] == 19 || cell[1] == 20) {
    std::string text;
    uint8_t as_string[16];
    std::memcpy(as_string, cell, 16);
    as_string[1] = 0;
    cell_text(as_string, &text);
    if (g_hooks.value_from_text) {
      g_hooks.value_from_text(holder, number, cell[1], text.c_str(), out);
    } else {
      std::memcpy(c, as_string, 16);
    }
    return 1;
  }
  cell[3] = cell[3] == 2 ? 1 : cell[3];
  std::memcpy(c, cell, 16);
  return 1;
}

int ut_store_value(uint32_t holder, int number, const ExprValue* value) {
  if (ut_variable_kind(number) != 1) return UT_ERR_NOT_USER;
  const int file = file_of(holder);
  uint8_t present[16];
  if (read_cell(holder, number, present)) drop_long_text(file, present);
  if (!value) return write_cell(holder, number, nullptr, 0);
  uint8_t cell[16];
  std::memcpy(cell, bytes(value), 16);
  cell[0] = 0;
  std::string text;
  bool textual = false;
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
    std::memset(cell, 0, 16);
    cell[1] = kind;
    if (has_high(text) && cmap_maps_calculations(g_charmap)) cell[3] = 1;
    const uint32_t with_nul = static_cast<uint32_t>(text.size()) + 1;
    std::memcpy(cell + 4, &with_nul, 4);
    if (with_nul <= 8) {
      std::memcpy(cell + 8, text.c_str(), with_nul);
      if (kind == 0 && text.empty()) length = 2;
    } else {
      const uint16_t n = rm_free_record_number(rm_make_id(file, 2));
      if (!n) return 5003;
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
    }
  } else if (cell[1] == 1 && rd32(cell + 2) == 0) {
    length = 2;
  } else if (cell[1] == 2) {
    double d;
    std::memcpy(&d, cell + 2, 8);
    if (d == 0.0) length = 2;
  }
  return write_cell(holder, number, cell, length);
}

win::HGLOBAL ut_variable_description(uint32_t file, int number) {
  const int f = file_of(file);
  if (ut_variable_kind(number) != 1 || !valid_file(f) || !nd_index_slot(f, UT_IX_DESCRIPTIONS))
    return nullptr;
  return fg_get_hand_g(record_of(f, UT_IX_DESCRIPTIONS), static_cast<int16_t>(number));
}

int ut_set_description(uint32_t holder, int number, win::HGLOBAL description) {
  if (ut_variable_kind(number) != 1) return UT_ERR_NOT_USER;
  if (!is_file_context(holder)) {
    if (!description) return nd_delete_block(holder, kTagIconDescriptions);
    return nd_put_hand(holder, kTagIconDescriptions, description,
                       static_cast<uint16_t>(mem_get_size(description)));
  }
  const int file = file_of(holder);
  int error = 0;
  const RecordId id = ensure_record(file, UT_IX_DESCRIPTIONS, &error);
  if (!id) return error;
  if (!description) return fg_delete_block(id, static_cast<int16_t>(number));
  const char* text = static_cast<const char*>(mem_lock(description));
  std::string t(text, strnlen(text, mem_get_size(description)));
  mem_unlock(description);
  return fg_put_str(id, UT_TYPE_DESCRIPTIONS, static_cast<int16_t>(number), t.c_str());
}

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

int ut_create_variable(uint32_t file, const char* name, const ExprValue* value, win::HGLOBAL description) {
  const int f = file_of(file);
  const uint32_t holder = file & 0xFFFF0000u;
  if (!name || !*name || strlen(name) > static_cast<size_t>(UT_NAME_MAX) || !valid_file(f)) return 0;
  drop_cache(f);
  int number = ut_lookup_name(holder, name);
  const bool existed = number != 0;
  if (!number) {
    // "%" is never cached: look for a freed entry by walking the names.
    struct Find {
      int found;
    } find{0};
    if (nd_index_slot(f, UT_IX_NAMES)) {
      fg_enum_blocks(
          record_of(f, UT_IX_NAMES),
          [](int16_t tag, uint8_t* data, uint16_t, void* u, TagEnumContext*) {
            if (std::strcmp(reinterpret_cast<const char*>(data), kFreed) == 0) {
              static_cast<Find*>(u)->found = tag;
              return 0;
            }
            return 1;
          },
          &find);
    }
    number = find.found ? find.found : ut_max_number(holder) + 1;
  }
  if (number < 1 || number > UT_MAX_USER) return 0;
  uint8_t empty[16] = {};
  int r = ut_store_value(holder, number, value ? value : reinterpret_cast<const ExprValue*>(empty));
  if (r == 0 && !existed) r = ut_set_variable_name(holder, number, name, 1);
  if (r == 0 && description) r = ut_set_description(holder, number, description);
  if (r != 0) {
    ut_delete_variable(0, holder, number);
    return 0;
  }
  return number;
}

void ut_delete_variable(uint32_t /*context*/, uint32_t file, int number) {
  const int f = file_of(file);
  if (ut_variable_kind(number) != 1 || !valid_file(f)) return;
  ut_store_value(file & 0xFFFF0000u, number, nullptr);
  ++g_layout_stamp;
  if (nd_index_slot(f, UT_IX_DESCRIPTIONS))
    fg_delete_block(record_of(f, UT_IX_DESCRIPTIONS), static_cast<int16_t>(number));
}

uint32_t ut_layout_stamp() {
  return g_layout_stamp;
}

int ut_rename_variable(uint32_t /*context*/, uint32_t file, int number, const char* name) {
  const uint32_t holder = file & 0xFFFF0000u;
  if (ut_variable_kind(number) != 1 || !ut_has_value(holder, number) || !name || !*name ||
      strlen(name) > static_cast<size_t>(UT_NAME_MAX))
    return UT_ERR_NOT_USER;
  const int other = ut_lookup_name(holder, name);
  if (other && other != number) return UT_ERR_NOT_USER;
  if (g_hooks.system_variable && g_hooks.system_variable(name)) return UT_ERR_NOT_USER;
  // The variable keeps its number, so every stored reference to it stays
  // right and shows the new name.
  return ut_set_variable_name(holder, number, name, 0);
}

int vars_load_file(int file) {
  drop_cache(file);
  if (valid_file(file)) build_cache(file);
  return 0;
}

int vars_save_file(int /*file*/) {
  return 0;
}

void vars_release_file(int file) {
  drop_cache(file);
}
