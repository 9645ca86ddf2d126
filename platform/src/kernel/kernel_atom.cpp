// Global atoms: integer atoms below 0xC000 and reference-counted string atoms
// from 0xC000 up, kept in a store that can be swapped for one shared between
// running copies.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/kernel_internal.h"

namespace win {

namespace {

constexpr size_t kMaxName = 255;
constexpr ATOM kFirstString = 0xC000;

// The process-local store.
class LocalAtoms : public AtomStore {
 public:
  ATOM add(std::string_view name) override {
    std::lock_guard<std::mutex> lock(mu_);
    size_t free_slot = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].refs == 0) {
        if (free_slot == entries_.size()) free_slot = i;
      } else if (equal_nocase(entries_[i].name, name)) {
        ++entries_[i].refs;
        return static_cast<ATOM>(kFirstString + i);
      }
    }
    if (free_slot == entries_.size()) {
      if (entries_.size() >= 0x10000 - kFirstString) return 0;
      entries_.emplace_back();
    }
    entries_[free_slot].name = std::string(name);
    entries_[free_slot].refs = 1;
    return static_cast<ATOM>(kFirstString + free_slot);
  }
  ATOM find(std::string_view name) override {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].refs > 0 && equal_nocase(entries_[i].name, name))
        return static_cast<ATOM>(kFirstString + i);
    }
    return 0;
  }
  bool name(ATOM atom, std::string* out) override {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = entry(atom);
    if (!e) return false;
    *out = e->name;
    return true;
  }
  bool release(ATOM atom) override {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = entry(atom);
    if (!e) return false;
    if (--e->refs == 0) e->name.clear();
    return true;
  }

 private:
  struct Entry {
    std::string name;
    unsigned refs = 0;
  };
  Entry* entry(ATOM atom) {
    if (atom < kFirstString) return nullptr;
    size_t i = atom - kFirstString;
    return i < entries_.size() && entries_[i].refs > 0 ? &entries_[i] : nullptr;
  }
  std::mutex mu_;
  std::vector<Entry> entries_;
};

LocalAtoms& local() {
  static LocalAtoms* a = new LocalAtoms;
  return *a;
}

AtomStore* g_store = nullptr;

AtomStore& store() {
  return g_store ? *g_store : local();
}

// An integer atom named by the text ("#123") or the pointer itself; 0 when
// the name is a string. *bad is set for integer forms out of range.
ATOM integer_atom(LPCSTR name, bool* bad) {
  *bad = false;
  if (IS_INTRESOURCE(name)) {
    uintptr_t v = reinterpret_cast<uintptr_t>(name);
    *bad = v == 0 || v >= kFirstString;
    return *bad ? 0 : static_cast<ATOM>(v);
  }
  if (name[0] != '#' || name[1] == '\0') return 0;
  unsigned long v = 0;
  for (const char* c = name + 1; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;  // not a number: an ordinary string atom
    v = v * 10 + static_cast<unsigned long>(*c - '0');
    if (v >= 0x10000) {
      *bad = true;
      return 0;
    }
  }
  *bad = v == 0 || v >= kFirstString;
  return *bad ? 0 : static_cast<ATOM>(v);
}

bool string_ok(LPCSTR name) {
  size_t n = std::strlen(name);
  if (n == 0 || n > kMaxName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

void set_atom_store(AtomStore* s) {
  g_store = s;
}

namespace {

// Integer atoms ("#123") answer at once; other names go to the store, and a
// name the store cannot take or find sets `missing` as the last error.
template <class Lookup>
ATOM atom_by_name(LPCSTR name, Lookup lookup, DWORD missing) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool bad;
  if (ATOM a = integer_atom(name, &bad)) return a;
  if (bad || !string_ok(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ATOM a = lookup(name);
  if (!a) SetLastError(missing);
  return a;
}

}  // namespace

ATOM GlobalAddAtomA(LPCSTR name) {
  return atom_by_name(
      name, [](LPCSTR n) { return store().add(n); }, ERROR_NOT_ENOUGH_MEMORY);
}

ATOM GlobalFindAtomA(LPCSTR name) {
  return atom_by_name(
      name, [](LPCSTR n) { return store().find(n); }, ERROR_FILE_NOT_FOUND);
}

UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  if (atom == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (atom < kFirstString) {
    char num[16];
    std::snprintf(num, sizeof num, "#%u", static_cast<unsigned>(atom));
    text = num;
  } else if (!store().name(atom, &text)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return copy_out(text, buffer, static_cast<DWORD>(size));
}

ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom != 0 && atom < kFirstString) return 0;
  if (atom == 0 || !store().release(atom)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
  }
  return 0;
}

}  // namespace win
