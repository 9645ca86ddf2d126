// Placeholders of the text subsystem's services, and the hooks they install.
#include "text/pending.h"

#include <algorithm>
#include <new>

#include "text/fontw.h"
#include "win/kernel.h"

int sigmorph_init() {
  return 1;
}
void sigmorph_shutdown() {}
int rtfparse_init() {
  return 1;
}
void rtfparse_shutdown() {}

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
void fmap_reset() {}
int fmap_open_for_file(int /*file*/) {
  return 0;
}
int fmap_enter_pair(const char* /*win_name*/, const char* /*mac_name*/, int /*points*/, int /*mac_size*/) {
  return 0;
}
int ed_reformat_icons(KeySet /*icons*/, int /*change_bits*/) {
  return 1;
}

int hyper_is_unlinked(uint32_t /*icon*/) {
  return 0;
}
int hyper_get_link_target(uint32_t icon) {
  return hyper_is_unlinked(icon) ? 0 : 1;
}
