// The program-wide symbol dictionary.
#include "frame/symdict.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frame/hashtbl.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/sa.h"
#include "frame/str.h"

class SymbolDictionary {
 public:
  virtual ~SymbolDictionary() {
    ht_free(&table);
    sa_free(&strings);
  }
  HashKeyOps table;
  StringArray strings{};
};

namespace {

constexpr int32_t kCapacity = 512;
constexpr int kMaxSymbol = 255;

SymbolDictionary* g_dict = nullptr;

// The names' bytes: the locked address while the array is held, else the
// block's current one (a look-up allocates nothing, so nothing moves).
const char* names_of(const SymbolDictionary* dict) {
  if (dict->strings.data) return dict->strings.data;
  return dict->strings.block ? static_cast<const char*>(mem_deref(dict->strings.block)) : nullptr;
}

// The stored value is the byte offset of the name in the string array. The
// names compare in place, whole, without regard to case, never reading past
// the array's used bytes: a name with no end inside them matches nothing.
int name_matches(const char* key, const void* value, int /*width*/, void* user) {
  auto* dict = static_cast<SymbolDictionary*>(user);
  const uint32_t offset = le_get32(static_cast<const uint8_t*>(value));
  const char* base = names_of(dict);
  if (!base) return 0;
  const uint32_t used = le_get32(reinterpret_cast<const uint8_t*>(base) + 4);
  if (offset < SA_HEADER_SIZE || offset >= used) return 0;
  const char* name = base + offset;
  const uint32_t limit = used - offset;
  // Plain letters fold here; a byte past 127 on either side takes the
  // comparison that knows the code page.
  for (uint32_t i = 0; i < limit; ++i) {
    const auto x = static_cast<unsigned char>(name[i]), y = static_cast<unsigned char>(key[i]);
    if (x > 127 || y > 127) {
      if (!std::memchr(name + i, 0, limit - i)) return 0;
      return str_compare_nocase(name, key) == 0 ? 1 : 0;
    }
    const int fx = x >= 'a' && x <= 'z' ? x - 32 : x, fy = y >= 'a' && y <= 'z' ? y - 32 : y;
    if (fx != fy) return 0;
    if (!fx) return 1;
  }
  return 0;
}

SymbolDictionary* make_dictionary() {
  auto* dict = new (std::nothrow) SymbolDictionary();
  if (!dict) return nullptr;
  if (!sa_open(&dict->strings, win::HGLOBAL())) {
    delete dict;
    return nullptr;
  }
  ht_init(&dict->table, 4, kCapacity, dict, name_matches);
  return dict;
}

uint32_t find_name(SymbolDictionary* dict, const char* name) {
  uint32_t number = 0;
  return ht_find(&dict->table, name, 0, &number) ? number : 0;
}

// Chains stay short as names come: past two names a bucket the table is
// made again with more buckets, the names inserted in their numbered order
// so that every number stays what it was. A table that cannot be made
// bigger leaves the old one in place.
void grow_if_crowded(SymbolDictionary* dict) {
  const uint32_t count = ht_count(&dict->table);
  const auto buckets = static_cast<uint32_t>(dict->table.buckets);
  if (count <= 2 * buckets || buckets >= HT_MAX_CAPACITY / 2) return;
  HashKeyOps bigger;
  ht_init(&bigger, 4, static_cast<int32_t>(std::min(count * 2, HT_MAX_CAPACITY)), dict, name_matches);
  sa_lock(&dict->strings);
  bool ok = true;
  for (uint32_t n = 1; ok && n <= count; ++n) {
    uint32_t offset = 0, number = 0;
    ok = ht_get_value(&dict->table, n, &offset, nullptr) && sa_string_size(&dict->strings, offset) &&
         ht_insert(&bigger, dict->strings.data + offset, offset, 0, &number) == 0 && number == n;
  }
  sa_unlock(&dict->strings);
  if (!ok || static_cast<uint32_t>(bigger.buckets) <= buckets) {
    ht_free(&bigger);
    return;
  }
  ht_free(&dict->table);
  dict->table.block = bigger.block;
  dict->table.buckets = bigger.buckets;
  bigger.block = win::HGLOBAL();
}

}  // namespace

int sd_init() {
  if (g_dict) return 0;
  g_dict = make_dictionary();
  return g_dict ? 0 : 8;
}

void sd_shutdown() {
  delete g_dict;
  g_dict = nullptr;
}

SymbolDictionary* sd_dictionary() {
  return g_dict;
}

int sd_symbol_length(const char* text) {
  if (!text) return 0;
  auto starts = [](const char* p) {
    char c = *p;
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || !str_is_single_byte(p);
  };
  if (!*text || !starts(text)) return 0;
  const char* p = text;
  while (*p && (starts(p) || (*p >= '0' && *p <= '9'))) p = str_next_char(p);
  int n = static_cast<int>(p - text);
  return n > kMaxSymbol ? kMaxSymbol : n;
}

uint32_t symdict_intern(const char* name, int identifier) {
  if (!g_dict || !name || !*name) return 0;
  char symbol[kMaxSymbol + 1];
  if (identifier) {
    int n = sd_symbol_length(name);
    if (n == 0) return 0;
    std::memcpy(symbol, name, static_cast<size_t>(n));
    symbol[n] = '\0';
    name = symbol;
  }
  if (uint32_t number = find_name(g_dict, name)) return number;
  uint32_t offset = sa_add_string(&g_dict->strings, name, 0);
  if (offset == 0) return 0;
  uint32_t number = 0;
  sa_lock(&g_dict->strings);
  int err = ht_insert(&g_dict->table, name, offset, 0, &number);
  sa_unlock(&g_dict->strings);
  if (err != 0) {
    sa_delete_string(&g_dict->strings, offset);
    return 0;
  }
  grow_if_crowded(g_dict);
  return number;
}

uint32_t symdict_find(const char* name) {
  if (!g_dict || !name || !*name) return 0;
  return find_name(g_dict, name);
}

int symdict_name(uint32_t number, char* buffer, int size) {
  if (buffer && size >= 1) buffer[0] = '\0';
  if (!g_dict || !buffer || size < 1) return 0;
  uint32_t offset = 0;
  if (!ht_get_value(&g_dict->table, number, &offset, nullptr)) return 0;
  if (sa_string_size(&g_dict->strings, offset) == 0) return 0;
  sa_get_string(&g_dict->strings, offset, buffer, static_cast<uint32_t>(size));
  return 1;
}

int sym_detach(SymbolDictionary* dict, win::HGLOBAL* table_block, uint32_t* table_size,
               win::HGLOBAL* string_block, uint32_t* string_used) {
  if (!dict) return 0;
  win::HGLOBAL t;
  uint32_t tsize = 0;
  ht_detach(&dict->table, &t, &tsize);
  uint32_t used = dict->strings.block ? sa_used_size(&dict->strings) : 0;
  win::HGLOBAL s = dict->strings.block ? sa_detach(&dict->strings) : win::HGLOBAL();
  if (table_block) *table_block = t;
  if (table_size) *table_size = tsize;
  if (string_block) *string_block = s;
  if (string_used) *string_used = used;
  return 1;
}

int sym_attach(SymbolDictionary* dict, win::HGLOBAL table_block, uint32_t table_size,
               win::HGLOBAL string_block) {
  if (!dict || !table_block || !string_block) return 0;
  uint32_t size = mem_get_size(table_block);
  if (table_size > size || size < HT_HEADER_SIZE) return 0;
  // The dictionary's values are 4-byte offsets: a table of another width is
  // not one of its blocks.
  const auto* p = static_cast<const uint8_t*>(mem_deref(table_block));
  if (!p || !((p[20] == 4 && p[21] == 0 && p[22] == 0 && p[23] == 0) ||
              (p[20] == 0 && p[21] == 0 && p[22] == 0 && p[23] == 4))) {
    return 0;
  }
  if (!ht_attach(&dict->table, table_block)) return 0;
  sa_free(&dict->strings);
  sa_attach(&dict->strings, string_block);
  return 1;
}
