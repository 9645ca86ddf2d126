// Version resources: the block of a module's version resource and the
// values inside it (the fixed file information, translations, texts).
#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel_internal.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/shell.h"
#include "win/user_testing.h"

namespace win {

namespace {

// Behind the resource bytes in a block from GetFileVersionInfoA: a mark and
// room where VerQueryValueA puts texts converted to code page 1252.
constexpr uint32_t kSpareMark = 0x41563551u;  // "Q5VA"

uint16_t rd16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
size_t align4(size_t v) {
  return (v + 3) & ~size_t(3);
}

// UTF-16 units (surrogates become '?') as code page 1252.
std::string cp1252_of(const std::u16string& units) {
  std::string utf8;
  for (char16_t c : units) {
    if (c >= 0xD800 && c < 0xE000) c = u'?';
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8_to_cp1252(utf8);
}

struct Node {
  size_t start = 0, end = 0;  // the node within the block
  uint16_t value_length = 0;
  uint16_t type = 0;  // 1: the value is text
  std::string key;    // code page 1252
  size_t value = 0;   // offset of the value
  size_t children = 0;
};

// Reads the node at `at` inside [0, limit); false when it does not fit.
bool read_node(const uint8_t* b, size_t at, size_t limit, Node* n) {
  if (at + 6 > limit) return false;
  size_t len = rd16(b + at);
  if (len < 6 || at + len > limit) return false;
  n->start = at;
  n->end = at + len;
  n->value_length = rd16(b + at + 2);
  n->type = rd16(b + at + 4);
  size_t p = at + 6;
  std::u16string key;
  for (;;) {
    if (p + 2 > n->end) return false;
    char16_t c = rd16(b + p);
    p += 2;
    if (!c) break;
    key += c;
  }
  n->key = cp1252_of(key);
  n->value = align4(p);
  size_t value_bytes = n->type == 1 ? size_t(n->value_length) * 2 : n->value_length;
  if (n->value + value_bytes > n->end) return false;
  n->children = align4(n->value + value_bytes);
  return true;
}

std::vector<std::string> split_path(const char* path) {
  std::vector<std::string> parts;
  std::string cur;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

HRSRC find_version(LPCSTR file, HMODULE* module) {
  *module = LoadLibraryExA(file, HANDLE(), LOAD_LIBRARY_AS_DATAFILE);
  if (!*module) return HRSRC();
  HRSRC r = FindResourceA(*module, MAKEINTRESOURCE(1), MAKEINTRESOURCE(16));
  if (!r) FreeLibrary(*module);
  return r;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, DWORD* handle) {
  if (handle) *handle = 0;
  HMODULE m;
  HRSRC r = find_version(file, &m);
  if (!r) return 0;
  DWORD size = SizeofResource(m, r);
  FreeLibrary(m);
  // Room for the texts in code page 1252 after the resource.
  return size ? static_cast<DWORD>(align4(size) + 8 + size + 16) : 0;
}

namespace {

// The block as GetFileVersionInfoA hands it out: the resource bytes with
// the root's length cut to what is there (and leaves room for the mark),
// then the mark and the room for converted texts. False when too little is
// there for a root node.
bool make_block(const uint8_t* data, size_t n, uint8_t* b, size_t size) {
  if (n < 6 || size < 16) return false;
  size_t copy = std::min(n, size);
  std::memcpy(b, data, copy);
  size_t total = std::min<size_t>(rd16(b), copy);
  total = std::min(total, (size - 8) & ~size_t(3));
  if (total < 6) return false;
  b[0] = static_cast<uint8_t>(total);
  b[1] = static_cast<uint8_t>(total >> 8);
  size_t spare = align4(total);
  std::memset(b + total, 0, spare - total);
  uint32_t mark = kSpareMark, room = static_cast<uint32_t>(size - spare - 8);
  std::memcpy(b + spare, &mark, 4);
  std::memcpy(b + spare + 4, &room, 4);
  return true;
}

}  // namespace

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, void* out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMODULE m;
  HRSRC r = find_version(file, &m);
  if (!r) return FALSE;
  DWORD n = SizeofResource(m, r);
  const void* data = LockResource(LoadResource(m, r));
  BOOL ok = data && make_block(static_cast<const uint8_t*>(data), n, static_cast<uint8_t*>(out), size);
  if (!ok) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  FreeLibrary(m);
  return ok;
}

std::vector<uint8_t> test::version_block(const void* resource, size_t size) {
  std::vector<uint8_t> out(align4(size) + 8 + size + 16);
  if (!make_block(static_cast<const uint8_t*>(resource), size, out.data(), out.size())) out.clear();
  return out;
}

BOOL VerQueryValueA(const void* block, LPCSTR path, void** value, UINT* length) {
  if (!block || !path || !value) return FALSE;
  auto* b = static_cast<const uint8_t*>(block);
  size_t total = rd16(b);
  Node node;
  if (!read_node(b, 0, total, &node) || node.key != "VS_VERSION_INFO") return FALSE;
  for (const std::string& part : split_path(path)) {
    size_t at = node.children;
    Node found;
    bool hit = false;
    while (at + 6 <= node.end) {
      Node child;
      if (!read_node(b, at, node.end, &child)) return FALSE;
      if (equal_nocase(child.key, part)) {
        found = child;
        hit = true;
        break;
      }
      at = align4(child.end);
    }
    if (!hit) return FALSE;
    node = found;
  }
  if (node.type != 1) {
    if (!node.value_length) return FALSE;
    *value = const_cast<uint8_t*>(b + node.value);
    if (length) *length = node.value_length;
    return TRUE;
  }
  // A text: converted into the room after the resource.
  size_t spare = align4(total);
  uint32_t mark = 0, room = 0;
  std::memcpy(&mark, b + spare, 4);
  std::memcpy(&room, b + spare + 4, 4);
  if (mark != kSpareMark) return FALSE;
  std::u16string units;
  for (size_t i = 0; i < node.value_length; ++i) {
    char16_t c = rd16(b + node.value + 2 * i);
    if (!c) break;
    units += c;
  }
  std::string text = cp1252_of(units);
  // Each text keeps its own place: the node's offset within the room.
  size_t place = node.value / 2;
  if (place + text.size() + 1 > room) return FALSE;
  auto* dst = const_cast<uint8_t*>(b + spare + 8 + place);
  std::memcpy(dst, text.c_str(), text.size() + 1);
  *value = dst;
  if (length) *length = static_cast<UINT>(text.size() + 1);
  return TRUE;
}

}  // namespace win
