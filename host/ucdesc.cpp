// Descriptions of a file's user-code functions, kept in five tagged records.
#include "host/ucdesc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "expr/evxvert.h"
#include "host/ucdheader.h"
#include "host/ucdload.h"
#include "host/ucdtypes.h"
#include "store/fgroup.h"
#include "store/node.h"
#include "store/record.h"

namespace {

constexpr char kDeleted[] = "%";

bool valid_file(int file) {
  return file >= 1 && file < ND_FILE_COUNT && nd_file_entry(file) && nd_file_entry(file)->attached;
}
bool valid_number(int number) {
  return number >= UCD_FIRST && number <= UCD_LAST;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool same_text(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// The record of a type, or 0 when the file has none yet.
RecordId record_of(int file, int16_t type) {
  if (!valid_file(file)) return 0;
  const uint32_t number = nd_index_slot(file, type);
  return number ? rm_make_id(file, number) : 0;
}

bool record_exists(RecordId id) {
  if (!rm_get_record(id)) return false;
  rm_release_record(id, 0);
  return true;
}

// Writes one entry (length 0 removes it), making the record on first use.
// A record that does not exist afterwards gives up its index slot.
int put_entry(int file, int number, int16_t type, const void* data, uint16_t length) {
  if (!valid_file(file) || !valid_number(number)) return UCD_ERR_UNKNOWN;
  RecordId id = record_of(file, type);
  if (!id) {
    if (length == 0) return 0;
    const uint16_t made = rm_new_record(rm_make_id(file, 2), type);
    if (!made) return UCD_ERR_NO_RECORD;
    nd_set_index_slot(file, type, made);
    id = rm_make_id(file, made);
  }
  const int r = fg_put_block(id, static_cast<uint16_t>(type), static_cast<int16_t>(number), data, length);
  if (!record_exists(id)) nd_set_index_slot(file, type, 0);
  return r;
}

int put_text(int file, int number, int16_t type, const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  if (n >= TAG_MAX_ENTRY) return UCD_ERR_NO_RECORD;
  // An empty text removes the entry; otherwise the terminator is stored too.
  return put_entry(file, number, type, text, n ? static_cast<uint16_t>(n + 1) : 0);
}

// The entry's text, cut to size - 1 characters; its length.
int get_text(int file, int number, int16_t type, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const RecordId id = record_of(file, type);
  if (!id || !valid_number(number)) return 0;
  const uint16_t cap = static_cast<uint16_t>(std::min(size, 65535));
  fg_get_str(id, static_cast<int16_t>(number), buffer, cap);
  buffer[size - 1] = '\0';
  return static_cast<int>(std::strlen(buffer));
}

// Every entry of the name record, live or deleted, in number order.
std::vector<std::pair<int, std::string>> all_names(int file) {
  std::vector<std::pair<int, std::string>> out;
  const RecordId id = record_of(file, UCD_TYPE_NAME);
  if (!id) return out;
  fg_enum_blocks(
      id,
      [](int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext*) -> int {
        auto* v = static_cast<std::vector<std::pair<int, std::string>>*>(user);
        const auto* text = reinterpret_cast<const char*>(data);
        v->emplace_back(static_cast<uint16_t>(tag), std::string(text, strnlen(text, length)));
        return 1;
      },
      &out);
  std::sort(out.begin(), out.end());
  return out;
}

const char* arguments_after_host(const char* signature) {
  const char* a = signature + 1;
  if (std::strcmp(a, "V") == 0) return "";
  return *a == UCD_HOST_BLOCK ? a + 1 : a;
}

}  // namespace

int ucd_function_kind(int number) {
  if (valid_number(number)) return 1;
  if (number >= 31000 && number <= 31330) return 2;
  return 0;
}

int ucd_find_function(int file, const char* name) {
  if (!name || !name[0] || std::strcmp(name, kDeleted) == 0) return 0;
  for (const auto& [number, text] : all_names(file))
    if (same_text(text.c_str(), name)) return number;
  return 0;
}

int ucd_get_function_name(int file, int number, char* buffer, int size) {
  const int n = get_text(file, number, UCD_TYPE_NAME, buffer, size);
  if (n == 1 && buffer[0] == kDeleted[0]) {
    buffer[0] = '\0';
    return 0;
  }
  return n;
}

int ucd_new_function(int file, const char* name) {
  if (!valid_file(file) || !name || !name[0]) return 0;
  int number = 0, highest = 0;
  for (const auto& [n, text] : all_names(file)) {
    if (!number && text == kDeleted) number = n;
    highest = std::max(highest, n);
  }
  if (!number) number = highest + 1;
  if (number > UCD_LAST) return 0;
  return ucd_put_name(file, number, name) == 0 ? number : 0;
}

int ucd_put_name(int file, int number, const char* name) {
  if (!name || !name[0]) return UCD_ERR_UNKNOWN;
  return put_text(file, number, UCD_TYPE_NAME, name);
}

int ucd_highest_number(int file) {
  const auto names = all_names(file);
  return names.empty() ? 0 : names.back().first;
}

int ucd_count_functions(int file) {
  int count = 0;
  for (const auto& entry : all_names(file))
    if (!entry.second.empty() && entry.second != kDeleted) ++count;
  return count;
}

void ucd_enum_functions(int file, UcdEnumProc proc, void* user) {
  if (!proc) return;
  for (const auto& [number, text] : all_names(file)) {
    if (text.empty() || text == kDeleted) continue;
    if (!proc(number, text.c_str(), user)) return;
  }
}

int ucd_set_entry_name(int file, int number, const char* entry) {
  std::string cut = entry ? std::string(entry).substr(0, UCD_NAME_MAX) : std::string();
  return put_text(file, number, UCD_TYPE_ENTRY, cut.c_str());
}
int ucd_get_stored_entry(int file, int number, char* buffer, int size) {
  return get_text(file, number, UCD_TYPE_ENTRY, buffer, std::min(size, UCD_NAME_MAX + 1));
}
int ucd_set_help_text(int file, int number, const char* text) {
  return put_text(file, number, UCD_TYPE_HELP, text);
}
int ucd_stored_help(int file, int number, char* buffer, int size) {
  return get_text(file, number, UCD_TYPE_HELP, buffer, size);
}

int ucd_set_signature(int file, int number, char result, const char* arguments) {
  std::string s(1, result);
  if (arguments) s += arguments;
  if (!result) s.clear();
  return put_text(file, number, UCD_TYPE_SIGNATURE, s.c_str());
}

int ucd_stored_signature(int file, int number, char* buffer, int size) {
  if (!buffer || size <= 0) return UCD_ERR_NO_SIGNATURE;
  char s[256];
  const int n = get_text(file, number, UCD_TYPE_SIGNATURE, s, sizeof s);
  // A stored text too long for any callable signature fills the buffer.
  if (n == 0 || n >= static_cast<int>(sizeof s) - 1 || !ucd_signature_callable(s) || n >= size) {
    buffer[0] = '\0';
    return UCD_ERR_NO_SIGNATURE;
  }
  std::memcpy(buffer, s, static_cast<size_t>(n) + 1);
  return 0;
}

int ucd_set_library_ref(int file, int number, const void* data, uint16_t length) {
  return put_entry(file, number, UCD_TYPE_LIBRARY, data, data ? length : 0);
}
uint16_t ucd_library_ref(int file, int number, void* buffer, uint16_t size) {
  const RecordId id = record_of(file, UCD_TYPE_LIBRARY);
  if (!id || !valid_number(number) || !buffer) return 0;
  return fg_get_block(id, static_cast<int16_t>(number), buffer, size);
}

int ucd_arg_count(int file, int number, int* count) {
  if (count) *count = 0;
  char s[UCD_SIGNATURE_MAX];
  if (ucd_stored_signature(file, number, s, sizeof s) != 0 || s[0] == UCD_SCRIPT) return UCD_ERR_NO_SIGNATURE;
  if (count) *count = static_cast<int>(std::strlen(arguments_after_host(s)));
  return 0;
}

int ucd_arg_kind(int file, int number, int position) {
  char s[UCD_SIGNATURE_MAX];
  if (ucd_stored_signature(file, number, s, sizeof s) != 0 || s[0] == UCD_SCRIPT || position < 0)
    return VK_ANY;
  const char* args = arguments_after_host(s);
  if (position >= static_cast<int>(std::strlen(args))) return VK_ANY;
  switch (args[position]) {
    case UCD_STRING:
      return VK_STRING;
    case UCD_BYTE:
    case UCD_CHAR:
    case UCD_SHORT:
    case UCD_LONG:
    case UCD_POINTER:
    case UCD_DWORD:
    case UCD_WORD:
      return VK_INTEGER;
    case UCD_DOUBLE:
    case UCD_FLOAT:
      return VK_REAL;
    default:
      return VK_ANY;
  }
}

void ucd_delete_function(int file, int number) {
  if (!valid_file(file) || !valid_number(number)) return;
  ucd_put_name(file, number, kDeleted);
  put_entry(file, number, UCD_TYPE_ENTRY, nullptr, 0);
  put_entry(file, number, UCD_TYPE_SIGNATURE, nullptr, 0);
  put_entry(file, number, UCD_TYPE_HELP, nullptr, 0);
  put_entry(file, number, UCD_TYPE_LIBRARY, nullptr, 0);
}

int ucd_copy_function(int from, int number, int to, int* out, bool force) {
  if (out) *out = 0;
  char name[UCD_NAME_MAX + 1];
  if (ucd_get_function_name(from, number, name, sizeof name) == 0) return UCD_ERR_NO_NUMBER;
  if (!force) {
    if (const int existing = ucd_find_function(to, name)) {
      if (out) *out = existing;
      return 0;
    }
  }
  const int made = ucd_new_function(to, name);
  if (!made) return UCD_ERR_NO_NUMBER;
  std::vector<char> text(TAG_MAX_ENTRY + 1);
  int r = 0;
  if (ucd_get_stored_entry(from, number, text.data(), static_cast<int>(text.size())) > 0)
    r = ucd_set_entry_name(to, made, text.data());
  if (!r && ucd_stored_help(from, number, text.data(), static_cast<int>(text.size())) > 0)
    r = ucd_set_help_text(to, made, text.data());
  if (!r && get_text(from, number, UCD_TYPE_SIGNATURE, text.data(), static_cast<int>(text.size())) > 0)
    r = put_text(to, made, UCD_TYPE_SIGNATURE, text.data());
  if (!r) {
    // The reference is made again from the path it resolves to, so that it
    // leads to the same library from the other file's folder; one that
    // resolves to nothing is kept as it was stored.
    const std::string library = ucd_library_full_text(from, number);
    if (!library.empty()) {
      r = ucd_set_library_path(to, made, library.c_str());
    } else {
      const uint16_t n = ucd_library_ref(from, number, text.data(), TAG_MAX_ENTRY);
      if (n) r = ucd_set_library_ref(to, made, text.data(), n);
    }
  }
  if (r) {
    ucd_delete_function(to, made);
    return r;
  }
  if (out) *out = made;
  return 0;
}

bool ucd_compare_function(int file_a, int number, int file_b) {
  char name[UCD_NAME_MAX + 1];
  if (ucd_get_function_name(file_a, number, name, sizeof name) == 0) return false;
  const int other = ucd_find_function(file_b, name);
  if (!other) return false;
  char ea[UCD_NAME_MAX + 1], eb[UCD_NAME_MAX + 1];
  ucd_get_stored_entry(file_a, number, ea, sizeof ea);
  ucd_get_stored_entry(file_b, other, eb, sizeof eb);
  if (!same_text(ea, eb)) return true;
  char sa[UCD_SIGNATURE_MAX], sb[UCD_SIGNATURE_MAX];
  if (ucd_stored_signature(file_a, number, sa, sizeof sa) == 0 &&
      ucd_stored_signature(file_b, other, sb, sizeof sb) == 0 && !same_text(sa, sb))
    return true;
  const std::string la = ucd_library_text(file_a, number), lb = ucd_library_text(file_b, other);
  return !la.empty() && !lb.empty() && !ucd_same_library_file(file_a, la, file_b, lb);
}

int ucd_lookup_loaded(uint32_t context, const char* name, int* number) {
  const int n = ucd_find_function(nd_id_file(context), name);
  if (number) *number = n;
  return n ? 0 : UCD_ERR_UNKNOWN;
}

int ucd_function_name(uint32_t context, char* buffer, int number) {
  // Callers give room for a name of the longest length.
  if (!buffer) return 1;
  return ucd_get_function_name(nd_id_file(context), number, buffer, UCD_NAME_MAX + 1) > 0 ? 0 : 1;
}

int ucd_function_signature(int file, int number, int* minimum, int* maximum) {
  // A call passes missing arguments as zeros and drops surplus ones, so any
  // count compiles once the function is described.
  std::string s;
  const int r = ucd_get_signature(file, number, &s) ? 0 : UCD_ERR_NO_SIGNATURE;
  if (minimum) *minimum = 0;
  if (maximum) *maximum = r ? 0 : 255;
  return r;
}

int ucd_argument_kind(int position, int file, int number) {
  return ucd_arg_kind(file, number, position);
}

int ucode_file_lists_libraries(int file) {
  // Answering 0 lets the icon store drop the other four records, so a name
  // record that cannot be read counts as listing functions.
  const RecordId id = record_of(file, UCD_TYPE_NAME);
  if (!id) return 0;
  if (!record_exists(id)) return 1;
  return ucd_count_functions(file) > 0 ? 1 : 0;
}
