// Placeholders of the display editing toolbox's services (see docs/placeholders.md).
#include "toolbox/pending.h"

#include <new>

int tb_register_clip_format() {
  return 1;
}
void tool_init() {}
void tbole_init() {}
void tbwind_shutdown() {}
void tb_render_format(uint32_t format) {
  (void)format;
}
int tb_render_all() {
  return 0;
}
void tb_free_clip_data() {}
