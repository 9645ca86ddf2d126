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

#include "display/dmlist.h"
#include "display/screen_w.h"
namespace {
DisplayList g_edit_list;
}  // namespace
DisplayList* tb_edit_list() {
  return &g_edit_list;
}
int tb_editor_current() {
  return 0;
}
win::HGLOBAL tb_active_text() {
  return win::HGLOBAL();
}
uint32_t img_current_icon() {
  return 0;
}
int img_open_edit(uint32_t /*icon*/, int /*flag*/) {
  scr_clear_warned();
  return 0;
}
int img_commit_edit(int /*flag*/) {
  return 1;
}
int img_close_edit() {
  return 1;
}
int tb_commit_text_edit() {
  return 1;
}
void tb_close_editor_window() {}
void tb_deselect_all() {}
void tb_forget_undo() {}
