// Readers of the DLL_HEADER resources of user-code libraries.
#include "host/ucdheader.h"

#include <algorithm>
#include <cstring>

#include "host/ucdtypes.h"

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool same_text(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return i == a.size() && !b[i];
}

// The string at `at`, when its terminator lies inside; advances past it.
bool next_string(const uint8_t* data, size_t size, size_t* at, std::string* out) {
  if (*at >= size) return false;
  const void* end = std::memchr(data + *at, 0, size - *at);
  if (!end) return false;
  const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - (data + *at));
  out->assign(reinterpret_cast<const char*>(data + *at), n);
  *at += n + 1;
  return true;
}

}  // namespace

void ucd_split_alias(const char* entry, std::string* name, std::string* exported) {
  name->clear();
  exported->clear();
  if (!entry) return;
  const char* eq = std::strchr(entry, '=');
  if (!eq) {
    name->assign(entry, strnlen(entry, UCD_NAME_MAX));
    return;
  }
  name->assign(entry, std::min<size_t>(static_cast<size_t>(eq - entry), UCD_NAME_MAX));
  const char* e = eq + 1;
  while (*e == ' ' || *e == '\t') ++e;
  exported->assign(e, strnlen(e, UCD_NAME_MAX));
}

bool ucd_header_alias(const uint8_t* data, size_t size, const char* function, std::string* exported) {
  if (exported) exported->clear();
  if (!data || !function) return false;
  size_t at = 0;
  std::string entry, name, target;
  while (next_string(data, size, &at, &entry) && !entry.empty()) {
    ucd_split_alias(entry.c_str(), &name, &target);
    if (!target.empty() && same_text(name, function)) {
      if (exported) *exported = target;
      return true;
    }
  }
  return false;
}

bool ucd_header_function(const uint8_t* data, size_t size, UcdHeaderFunction* out) {
  *out = UcdHeaderFunction{};
  if (!data) return false;
  size_t at = 0;
  std::string result;
  if (!next_string(data, size, &at, &out->library) || !next_string(data, size, &at, &result) ||
      !next_string(data, size, &at, &out->arguments) || !next_string(data, size, &at, &out->help)) {
    *out = UcdHeaderFunction{};
    return false;
  }
  out->result = result.empty() ? '\0' : result[0];
  return true;
}

std::string ucd_header_signature(const UcdHeaderFunction& function) {
  if (!function.result || function.arguments.empty()) return {};
  std::string s = std::string(1, function.result) + function.arguments;
  // A method's signature is the scripting components' to read, never ours.
  if (function.result == UCD_SCRIPT || !ucd_signature_callable(s.c_str())) return {};
  return s;
}

bool ucd_signature_callable(const char* s) {
  if (!s || !s[0]) return false;
  if (s[0] == UCD_SCRIPT) return true;
  if (!ucd_is_result_letter(s[0])) return false;
  const char* args = s + 1;
  if (std::strcmp(args, "V") == 0) return true;
  int count = 0;
  for (const char* p = args; *p; ++p) {
    if (!ucd_is_argument_letter(*p) || *p == UCD_VOID) return false;
    if (*p == UCD_HOST_BLOCK) {
      if (p != args) return false;
      continue;
    }
    ++count;
  }
  return count <= UCD_MAX_ARGUMENTS;
}
