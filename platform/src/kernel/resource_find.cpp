// Finding resources in the tables that binaries export, and the handles that
// stand for them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "win/kernel.h"
#include "win/resource.h"
#include "win/resource_table.h"

namespace win {
namespace {

// A resource handle: tag bits 31-29, table slot bits 28-20, entry index + 1
// in bits 19-0. The same value serves as HRSRC and as the HGLOBAL of
// LoadResource. A slot stands for one table address for the life of the
// process, so a handle stays tied to the table it was found in; a library
// loaded again at the same address finds its old slot.
constexpr uint32_t kTag = 0xE0000000u;
constexpr uint32_t kTagMask = 0xE0000000u;
constexpr int kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kMaxSlots = 1u << 9;
constexpr uint32_t kMaxEntries = kIndexMask - 1;

std::vector<const ResourceTable*>& slots() {
  static std::vector<const ResourceTable*> s;
  return s;
}

// The table a module exports; null when it has none, or one of another layout
// or too large for the handles.
const ResourceTable* exported_table(HMODULE module) {
  DWORD saved = GetLastError();
  const auto* t = std::bit_cast<const ResourceTable*>(GetProcAddress(module, "q5_resource_table"));
  SetLastError(saved);
  if (t && (t->magic != kResourceTableMagic || t->count > kMaxEntries || !t->entries)) t = nullptr;
  return t;
}

// The slot of a module's table. Libraries are asked anew on every call, since
// they come and go; the program's table is looked up once. -1 with the last
// error set when the module has no resources or the slots are used up.
int slot_of(HMODULE module) {
  static int program = -2;  // the program's slot, once known; -1: it has no table
  if (!module && program != -2) {
    if (program < 0) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return program;
  }
  bool is_program = !module;
  if (is_program) module = GetModuleHandleA(nullptr);
  const ResourceTable* t = module ? exported_table(module) : nullptr;
  int slot = -1;
  if (t) {
    std::vector<const ResourceTable*>& s = slots();
    auto it = std::find(s.begin(), s.end(), t);
    if (it != s.end()) {
      slot = static_cast<int>(it - s.begin());
    } else if (s.size() < kMaxSlots) {
      s.push_back(t);
      slot = static_cast<int>(s.size() - 1);
    } else {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return -1;
    }
  }
  if (is_program) program = slot;
  if (slot < 0) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return slot;
}

// A type or resource name as the calls take it.
struct Key {
  bool named = false;
  uint32_t number = 0;
  std::string name;  // upper-cased
};

Key key_of(LPCSTR p) {
  Key k;
  if (IS_INTRESOURCE(p)) {
    k.number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return k;
  }
  if (p[0] == '#' && p[1] != '\0') {
    uint32_t n = 0;
    size_t i = 1;
    for (; p[i] >= '0' && p[i] <= '9' && n <= 65535; ++i) n = n * 10 + static_cast<uint32_t>(p[i] - '0');
    if (p[i] == '\0' && n <= 65535) {
      k.number = n;
      return k;
    }
  }
  k.named = true;
  for (const char* c = p; *c; ++c)
    k.name += static_cast<char>(resource_upper(static_cast<unsigned char>(*c)));
  return k;
}

// Order of a (number, name) pair against a key, as the table is sorted.
int compare(uint32_t number, const char* name, const Key& k) {
  bool named = name != nullptr;
  if (named != k.named) return named ? 1 : -1;
  if (named) return std::strcmp(name, k.name.c_str());
  return number < k.number ? -1 : number > k.number ? 1 : 0;
}

// The entries [first, last) of the table whose type matches.
void type_range(const ResourceTable& t, const Key& type, uint32_t& first, uint32_t& last) {
  uint32_t lo = 0, hi = t.count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (compare(t.entries[mid].type, t.entries[mid].type_name, type) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  first = lo;
  hi = t.count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (compare(t.entries[mid].type, t.entries[mid].type_name, type) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  last = lo;
}

const ResourceEntry* entry_of(uint32_t handle) {
  if ((handle & kTagMask) != kTag) return nullptr;
  uint32_t slot = (handle & ~kTagMask) >> kIndexBits;
  uint32_t index = handle & kIndexMask;
  const std::vector<const ResourceTable*>& s = slots();
  if (slot >= s.size() || index == 0) return nullptr;
  const ResourceTable* t = s[slot];
  if (index > t->count) return nullptr;
  return &t->entries[index - 1];
}

}  // namespace

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  int slot = slot_of(module);
  if (slot < 0) return HRSRC();
  const ResourceTable* t = slots()[static_cast<size_t>(slot)];
  uint32_t first = 0, last = 0;
  type_range(*t, key_of(type), first, last);
  if (first == last) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return HRSRC();
  }
  Key k = key_of(name);
  while (first < last) {
    uint32_t mid = first + (last - first) / 2;
    int c = compare(t->entries[mid].id, t->entries[mid].name, k);
    if (c == 0) return HRSRC(kTag | (static_cast<uint32_t>(slot) << kIndexBits) | (mid + 1));
    if (c < 0)
      first = mid + 1;
    else
      last = mid;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return HRSRC();
}

HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD /*language*/) {
  return FindResourceA(module, name, type);
}

HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  if (!entry_of(resource.v)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HGLOBAL();
  }
  return HGLOBAL(resource.v);
}

LPVOID LockResource(HGLOBAL loaded) {
  const ResourceEntry* e = entry_of(loaded.v);
  return e ? const_cast<unsigned char*>(e->data) : nullptr;
}

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  const ResourceEntry* e = entry_of(resource.v);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

BOOL FreeResource(HGLOBAL /*loaded*/) {
  return FALSE;
}

BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int slot = slot_of(module);
  if (slot < 0) return FALSE;
  const ResourceTable* t = slots()[static_cast<size_t>(slot)];
  if (!module) module = GetModuleHandleA(nullptr);
  uint32_t first = 0, last = 0;
  type_range(*t, key_of(type), first, last);
  if (first == last) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  for (uint32_t i = first; i < last; ++i) {
    const ResourceEntry& e = t->entries[i];
    std::string copy;  // the procedure gets a text it may not keep
    LPSTR name = nullptr;
    if (e.name) {
      copy = e.name;
      name = copy.data();
    } else {
      name = const_cast<LPSTR>(MAKEINTRESOURCE(e.id));
    }
    if (!proc(module, type, name, param)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace win
