// Placeholders of the text subsystem's services, and the hooks they install.
#include "text/pending.h"

#include <new>

#include "store/ndhooks.h"

int txtstyle_init() {
  NdFileHooks& nd = nd_file_hooks();
  nd.styles_new = txtstyle_file_new;
  nd.styles_load = txtstyle_load_file;
  nd.styles_save = txtstyle_save_file;
  nd.styles_release = txtstyle_release_file;
  return 1;
}
void txtstyle_shutdown() {}
int sigmorph_init() {
  return 1;
}
void sigmorph_shutdown() {}
int rtfparse_init() {
  return 1;
}
void rtfparse_shutdown() {}

void txtstyle_file_new(int /*file*/) {}
int txtstyle_load_file(int /*file*/) {
  return 0;
}
int txtstyle_save_file(int /*file*/) {
  return 0;
}
void txtstyle_release_file(int /*file*/) {}
int fontmap_save_file(int /*file*/) {
  return 0;
}

int fmap_loaded() {
  return 0;
}
int fmap_map_font(char* name, int name_size, int32_t* size, int* translate, int /*target_platform*/,
                  const char* source_name, int32_t source_size, int /*source_platform*/) {
  if (name && name_size > 0) {
    int i = 0;
    for (; source_name && source_name[i] && i < name_size - 1; ++i) name[i] = source_name[i];
    name[i] = 0;
  }
  if (size) *size = source_size;
  if (translate) *translate = 0;
  return 0;
}
void tfn_get_name(int /*number*/, int /*platform*/, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
}
