#include "store/pending.h"

#include <new>

void register_icon_properties() {}

bool ttl_set_icon_title(uint32_t /*icon*/, const char* /*title*/) {
  return true;
}
void ttl_get_icon_title(uint32_t /*icon*/, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
}
void ttl_icon_freed(uint32_t /*icon*/) {}
int ttl_flush_file(int /*file*/) {
  return 0;
}
void ttl_release_file(int /*file*/) {}
void ttl_build_hashes(int /*file*/) {}
void ndlib_remove_name(uint32_t /*icon*/) {}
int ndlib_flush_names(int /*file*/) {
  return 0;
}
void ansdata_subtype_changing(uint32_t /*icon*/, int16_t /*subtype*/) {}
void ansdata_subtype_changed(uint32_t /*icon*/) {}
int vars_load_file(int /*file*/) {
  return 0;
}
int vars_save_file(int /*file*/) {
  return 0;
}
void vars_release_file(int /*file*/) {}
