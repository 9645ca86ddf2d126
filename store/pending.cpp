#include "store/pending.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/str.h"

void register_icon_properties() {}

void ansdata_subtype_changing(uint32_t /*icon*/, int16_t /*subtype*/) {}
void ansdata_subtype_changed(uint32_t /*icon*/) {}
int vars_load_file(int /*file*/) {
  return 0;
}
int vars_save_file(int /*file*/) {
  return 0;
}
void vars_release_file(int /*file*/) {}

namespace {
std::vector<std::string> g_declared[26];
}  // namespace

int ut_find_variable(uint32_t, int file, const char* name) {
  if (file < 1 || file > 25 || !name) return 0;
  for (size_t i = 0; i < g_declared[file].size(); ++i) {
    if (str_compare_nocase(g_declared[file][i].c_str(), name) == 0) return static_cast<int>(i + 1);
  }
  return 0;
}

int ut_variable_name(int file, int number, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  if (file < 1 || file > 25 || number < 1 || number > static_cast<int>(g_declared[file].size())) return 0;
  str_copy_bounded(buffer, g_declared[file][number - 1].c_str(), size);
  return static_cast<int>(std::strlen(buffer));
}

int pending_declare_variable(int file, const char* name) {
  if (file < 1 || file > 25 || !name) return 0;
  if (int n = ut_find_variable(0, file, name)) return n;
  g_declared[file].emplace_back(name);
  return static_cast<int>(g_declared[file].size());
}

void pending_forget_variables() {
  for (auto& names : g_declared) names.clear();
}
