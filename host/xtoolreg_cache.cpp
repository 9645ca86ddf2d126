// The registry cache file: the folders, files, components and registrations
// of the last run with their keys, written at shut-down and read at the
// next start. The reader takes the file as outside input: every count,
// length and key number is checked against the bytes there, and any fault
// leaves an empty registry.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/xtoolreg.h"
#include "win/kernel.h"

const char VOK_CACHE_MAGIC[16] = {'V', 'o', 'k', 'C', 'a', 'c', 'h', 'e',
                                  'W', 'i', 'n', '3', '2', '_', '3', '2'};

namespace {

constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kLargestFile = 256u << 20;
constexpr uint32_t kCacheBuffer = 32768;

// The size of a fixed type in the file (type 1 is a 4-byte slot there).
int file_type_size(int type) {
  if (type == REG_DICT) return 4;
  return reg_type_size(type);
}

bool is_runtime_key(const char* key) {
  return std::strncmp(key, "_rt_", 4) == 0;
}

// ---- Reading ----

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  RegKeyTable* keys;
  VokRegistry* reg;
  std::vector<const char*> by_number;  // key number - 1 to interned key
  uint64_t capacity_budget;            // entries that dictionaries may hold

  size_t left() const { return size - pos; }
  VokResult u32(uint32_t* v) {
    if (left() < 4) return VOK_E_ENDOFDATA;
    std::memcpy(v, data + pos, 4);
    pos += 4;
    return VOK_OK;
  }
  VokResult u16(uint16_t* v) {
    if (left() < 2) return VOK_E_ENDOFDATA;
    std::memcpy(v, data + pos, 2);
    pos += 2;
    return VOK_OK;
  }
  bool at_end_marker() const {
    uint32_t v = 0;
    if (left() < 4) return false;
    std::memcpy(&v, data + pos, 4);
    return v == VOK_CACHE_END;
  }
};

VokResult read_keys(Reader& r) {
  uint32_t n = 0;
  if (VokResult e = r.u32(&n)) return e;
  // A key record is at least 7 bytes.
  if (n > r.left() / 7) return VOK_E_ENDOFDATA;
  struct Rec {
    uint32_t number;
    const char* text;
  };
  std::vector<Rec> recs;
  recs.reserve(n);
  r.by_number.assign(n, nullptr);
  std::vector<bool> seen(n, false);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t number = 0;
    uint16_t length = 0;
    if (VokResult e = r.u32(&number)) return e;
    if (VokResult e = r.u16(&length)) return e;
    if (length > REGKEY_MAX_LENGTH) return VOK_E_NOMEMORY;
    if (length < 1) return VOK_E_STREAM;
    if (r.left() < length) return VOK_E_ENDOFDATA;
    const auto* text = reinterpret_cast<const char*>(r.data + r.pos);
    if (strnlen(text, length) != size_t(length - 1)) return VOK_E_STREAM;
    r.pos += length;
    if (number < 1 || number > n || seen[number - 1]) return VOK_E_STREAM;
    seen[number - 1] = true;
    recs.push_back({number, text});
  }
  for (RegKey* head : r.keys->buckets)
    for (RegKey* k = head; k; k = k->next) k->number = 0;
  // Interned last to first: each bucket then holds its keys in the order
  // they were written, so writing again numbers them the same.
  for (size_t i = recs.size(); i-- > 0;) {
    const char* k = regkey_intern_text(r.keys, recs[i].text);
    if (!k) return VOK_E_NOMEMORY;
    regkey_entry_of(r.keys, k)->number = recs[i].number;
    r.by_number[recs[i].number - 1] = k;
  }
  return VOK_OK;
}

VokResult read_record(Reader& r, int depth, RegDictionary** out);

VokResult read_entries(Reader& r, RegDictionary* d, uint32_t count, int depth) {
  // The fixed part of every entry first; values that live elsewhere follow.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = r.data + r.pos;
    r.pos += kEntryBytes;
    uint32_t number, word;
    uint16_t size;
    std::memcpy(&number, p, 4);
    std::memcpy(&word, p + 4, 4);
    std::memcpy(&size, p + 8, 2);
    const uint8_t type = p[10];
    if (number < 1 || number > r.by_number.size()) return VOK_E_NOTAVAILABLE;
    RegEntry& e = d->entries[i];
    e = RegEntry{};
    e.key = r.by_number[number - 1];
    e.size = size;
    e.type = type;
    e.holders = 1;
    d->count = uint16_t(i + 1);
    if (type < 1 || type > 12 || type == REG_OBJECT) return VOK_E_BADTYPE;
    if (is_runtime_key(e.key)) return VOK_E_STREAM;
    const int fixed = file_type_size(type);
    if (fixed > 0 && size != fixed) return VOK_E_STREAM;
    if (size < 1) return VOK_E_STREAM;
    if (type == REG_DICT) {
      e.size = uint16_t(sizeof(void*));
    } else if (size <= 4) {
      e.value.word = word;
      if (size < 4) e.value.word &= (1u << (8 * size)) - 1;
      if (type == REG_TEXT && strnlen(reinterpret_cast<const char*>(&e.value.word), size) != size_t(size - 1))
        return VOK_E_STREAM;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    RegEntry& e = d->entries[i];
    if (e.type == REG_DICT) {
      if (depth >= VOK_CACHE_MAX_DEPTH) return VOK_E_STREAM;
      RegDictionary* nested = nullptr;
      if (VokResult err = read_record(r, depth + 1, &nested)) return err;
      if (!nested) return VOK_E_STREAM;  // an end marker in a value's place
      e.value.iface = vok_iface(nested);
    } else if (e.size > 4) {
      if (r.left() < e.size) return VOK_E_ENDOFDATA;
      const auto* src = r.data + r.pos;
      if (e.type == REG_TEXT && strnlen(reinterpret_cast<const char*>(src), e.size) != size_t(e.size - 1))
        return VOK_E_STREAM;
      e.value.block = static_cast<uint8_t*>(vok_alloc(d->alloc, e.size));
      if (!e.value.block) return VOK_E_NOMEMORY;
      std::memcpy(e.value.block, src, e.size);
      r.pos += e.size;
    }
  }
  reg_dict_sort(d);
  for (uint32_t i = 1; i < count; ++i)
    if (d->entries[i].key == d->entries[i - 1].key) return VOK_E_STREAM;
  return VOK_OK;
}

// One dictionary record; *out stays null at an end marker.
VokResult read_record(Reader& r, int depth, RegDictionary** out) {
  *out = nullptr;
  uint32_t count = 0, capacity = 0;
  if (VokResult e = r.u32(&count)) return e;
  if (count == VOK_CACHE_END) return VOK_OK;
  if (VokResult e = r.u32(&capacity)) return e;
  if (count > 0xFFFF || capacity > 0xFFFF || capacity < count) return VOK_E_STREAM;
  if (uint64_t(count) * kEntryBytes > r.left()) return VOK_E_ENDOFDATA;
  // Room is bounded by the file's size, so that a few bytes cannot ask for
  // a great deal of memory.
  if (capacity > r.capacity_budget) return VOK_E_STREAM;
  r.capacity_budget -= capacity;
  RegDictionary* d = reg_dict_new(r.reg->alloc, r.keys, capacity);
  if (!d) return VOK_E_NOMEMORY;
  VokResult e = read_entries(r, d, count, depth);
  if (e) {
    reg_dict_release(d);
    return e;
  }
  *out = d;
  return VOK_OK;
}

// Reads the records of one level into the list under key of the owner (the
// folder list itself when owner is null); sub reads the level below each.
template <typename Sub>
VokResult read_level(Reader& r, RegDictionary* owner, const char* key, Sub sub) {
  VokObjectList* list = owner ? nullptr : r.reg->folders;
  for (;;) {
    RegDictionary* d = nullptr;
    if (VokResult e = read_record(r, 0, &d)) return e;
    if (!d) break;
    if (!list) list = reg_dict_list(owner, key, true);
    VokResult e = list ? list->ops->add_head(vok_iface(list), d) : VOK_E_NOMEMORY;
    reg_dict_release(d);
    if (e) return e;
    if (VokResult e2 = sub(d)) return e2;
  }
  if (list) list->ops->reverse(vok_iface(list));
  return VOK_OK;
}

VokResult parse(Reader& r) {
  if (r.size < sizeof VOK_CACHE_MAGIC) return VOK_E_ENDOFDATA;
  if (std::memcmp(r.data, VOK_CACHE_MAGIC, sizeof VOK_CACHE_MAGIC) != 0) return VOK_E_STREAM;
  r.pos = sizeof VOK_CACHE_MAGIC;
  if (VokResult e = read_keys(r)) return e;
  VokRegistry* reg = r.reg;
  auto none = [](RegDictionary*) { return VOK_OK; };
  VokResult e = read_level(r, nullptr, nullptr, [&](RegDictionary* folder) {
    return read_level(r, folder, reg_key(reg, RK_FILE_DICT_LIST), [&](RegDictionary* file) {
      return read_level(r, file, reg_key(reg, RK_MORX_DICT_LIST), [&](RegDictionary* morx) {
        return read_level(r, morx, reg_key(reg, RK_REG_DICT_LIST), none);
      });
    });
  });
  if (e) return e;
  return r.left() ? VOK_E_STREAM : VOK_OK;
}

// ---- Writing ----

struct Writer {
  VokCacheFileStream* s;
  RegKeyTable* keys;
  VokRegistry* reg;
  VokResult put(const void* p, uint32_t n) { return vok_stream_write(s, p, n); }
  VokResult u32(uint32_t v) { return put(&v, 4); }
};

VokResult write_record(Writer& w, RegDictionary* d) {
  struct Item {
    uint32_t number;
    const RegEntry* e;
  };
  std::vector<Item> items;
  for (uint32_t i = 0; i < d->count; ++i) {
    const RegEntry& e = d->entries[i];
    if (e.type == REG_OBJECT || is_runtime_key(e.key)) continue;
    RegKey* k = regkey_entry_of(w.keys, e.key);
    if (!k || k->number == 0) return VOK_E_NOTAVAILABLE;
    items.push_back({k->number, &e});
  }
  // By key number, so that the file depends only on the contents and not on
  // where this run's keys happen to lie.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.number < b.number; });
  if (VokResult err = w.u32(uint32_t(items.size()))) return err;
  if (VokResult err = w.u32(d->capacity)) return err;
  for (const Item& it : items) {
    uint8_t rec[kEntryBytes] = {};
    const uint32_t word = it.e->type != REG_DICT && it.e->size <= 4 ? it.e->value.word : 0;
    const uint16_t size = it.e->type == REG_DICT ? 4 : it.e->size;
    std::memcpy(rec, &it.number, 4);
    std::memcpy(rec + 4, &word, 4);
    std::memcpy(rec + 8, &size, 2);
    rec[10] = it.e->type;
    rec[11] = it.e->holders;
    if (VokResult err = w.put(rec, kEntryBytes)) return err;
  }
  for (const Item& it : items) {
    if (it.e->type == REG_DICT) {
      if (VokResult err = write_record(w, reinterpret_cast<RegDictionary*>(it.e->value.iface))) return err;
    } else if (it.e->size > 4) {
      if (VokResult err = w.put(it.e->value.block, it.e->size)) return err;
    }
  }
  return VOK_OK;
}

template <typename Sub>
VokResult write_level(VokObjectList* list, Sub sub) {
  if (list) {
    VokListIter it;
    for (VokResult more = list->ops->first(vok_iface(list), &it); more == VOK_OK;
         more = list->ops->next(vok_iface(list), &it)) {
      if (VokResult e = sub(it.current)) return e;
    }
  }
  return VOK_OK;
}

VokResult write_all(Writer& w) {
  VokRegistry* r = w.reg;
  if (VokResult e = w.put(VOK_CACHE_MAGIC, sizeof VOK_CACHE_MAGIC)) return e;
  regkey_discard_numbers(w.keys);
  uint32_t n = 0;
  for (RegKey* head : w.keys->buckets)
    for (RegKey* k = head; k; k = k->next) k->number = ++n;
  if (VokResult e = w.u32(n)) return e;
  for (RegKey* head : w.keys->buckets) {
    for (RegKey* k = head; k; k = k->next) {
      if (VokResult e = w.u32(k->number)) return e;
      if (VokResult e = w.put(&k->length, 2)) return e;
      if (VokResult e = w.put(k->text, k->length)) return e;
    }
  }
  auto end = [&]() { return w.u32(VOK_CACHE_END); };
  VokResult e = write_level(r->folders, [&](RegDictionary* folder) -> VokResult {
    RegEntry* dir = reg_dict_find(folder, reg_key(r, RK_DIRSPEC));
    if (!dir || dir->size <= 1) return VOK_OK;
    if (VokResult e1 = write_record(w, folder)) return e1;
    VokObjectList* files = reg_dict_list(folder, reg_key(r, RK_FILE_DICT_LIST), false);
    if (VokResult e1 = write_level(files, [&](RegDictionary* file) -> VokResult {
          if (VokResult e2 = write_record(w, file)) return e2;
          VokObjectList* morxs = reg_dict_list(file, reg_key(r, RK_MORX_DICT_LIST), false);
          if (VokResult e2 = write_level(morxs, [&](RegDictionary* morx) -> VokResult {
                if (VokResult e3 = write_record(w, morx)) return e3;
                VokObjectList* regs = reg_dict_list(morx, reg_key(r, RK_REG_DICT_LIST), false);
                if (VokResult e3 = write_level(regs, [&](RegDictionary* d) { return write_record(w, d); }))
                  return e3;
                return end();
              }))
            return e2;
          return end();
        }))
      return e1;
    return end();
  });
  if (e) return e;
  if (VokResult e1 = end()) return e1;
  return w.s->ops->flush(vok_iface(w.s));
}

}  // namespace

VokResult plugin_cache_read_bytes(VokRegistry* r, const uint8_t* data, size_t size, RegKeyTable* keys) {
  if (VokResult e = reg_clear_folders(r)) return e;
  Reader rd{data, size, 0, keys ? keys : r->keys, r, {}, uint64_t(size) + 0x10000};
  VokResult e = parse(rd);
  if (e) reg_clear_folders(r);
  return e;
}

VokResult plugin_cache_read(VokRegistry* r, const char* path, RegKeyTable* keys) {
  if (VokResult e = reg_clear_folders(r)) return e;
  if (!path) return VOK_E_BADARG;
  VokCacheFileStream* s = vok_cachestream_new(r->alloc, path, kCacheBuffer);
  if (!s) return VOK_E_NOMEMORY;
  std::vector<uint8_t> bytes;
  VokResult e = vok_stream_open(s, 0);
  if (e == VOK_OK) {
    int64_t end = 0;
    e = s->ops->get_end(vok_iface(s), &end);
    if (!e) e = s->ops->seek(vok_iface(s), 0);
    if (!e && (end < 0 || end > kLargestFile)) e = VOK_E_NOMEMORY;
    if (!e) {
      bytes.resize(size_t(end));
      if (end) e = vok_stream_read(s, bytes.data(), uint32_t(end));
    }
    VokResult c = vok_stream_close(s);
    if (!e) e = c;
  }
  vok_stream_release(s);
  if (e) return e;
  return plugin_cache_read_bytes(r, bytes.data(), bytes.size(), keys);
}

VokResult plugin_cache_write(VokRegistry* r, const char* path, RegKeyTable* keys) {
  if (!path) return VOK_E_BADARG;
  // Each component library puts its class information back first.
  {
    VokListIter fo, fi, mo;
    VokObjectList* folders = r->folders;
    for (VokResult a = folders->ops->first(vok_iface(folders), &fo); a == VOK_OK;
         a = folders->ops->next(vok_iface(folders), &fo)) {
      VokObjectList* files = reg_dict_list(fo.current, reg_key(r, RK_FILE_DICT_LIST), false);
      if (!files) continue;
      for (VokResult b = files->ops->first(vok_iface(files), &fi); b == VOK_OK;
           b = files->ops->next(vok_iface(files), &fi)) {
        VokObjectList* morxs = reg_dict_list(fi.current, reg_key(r, RK_MORX_DICT_LIST), false);
        if (!morxs) continue;
        for (VokResult c = morxs->ops->first(vok_iface(morxs), &mo); c == VOK_OK;
             c = morxs->ops->next(vok_iface(morxs), &mo)) {
          auto* lib = reinterpret_cast<VokLibrary*>(reg_dict_iface(mo.current, reg_key(r, RK_MORX_REF)));
          if (lib) lib->ops->store_class_info(vok_iface(lib), mo.current);
        }
      }
    }
  }
  win::DeleteFileA(path);
  win::HANDLE h = win::CreateFileA(path, win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                   win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == win::INVALID_HANDLE_VALUE) return static_cast<VokResult>(win::GetLastError());
  win::CloseHandle(h);
  VokCacheFileStream* s = vok_cachestream_new(r->alloc, path, kCacheBuffer);
  if (!s) {
    win::DeleteFileA(path);
    return VOK_E_NOMEMORY;
  }
  VokResult e = vok_stream_open(s, 2);
  if (!e) {
    Writer w{s, keys ? keys : r->keys, r};
    e = write_all(w);
    VokResult c = vok_stream_close(s);
    if (!e) e = c;
  }
  vok_stream_release(s);
  if (e) win::DeleteFileA(path);
  return e;
}
