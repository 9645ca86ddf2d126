// Placeholders of the graphics and display objects' services (see docs/placeholders.md).
#include "display/pending.h"

#include <new>

#include "store/ndhooks.h"

int sim_register_classes(win::HINSTANCE instance) {
  (void)instance;
  return 1;
}
int curs_init() {
  nd_file_hooks().cursors_load = curs_load_file;
  return 1;
}
void curs_shutdown() {}
int button_init() {
  nd_file_hooks().buttons_new = button_file_new;
  nd_file_hooks().buttons_load = button_load_file;
  return 1;
}
void button_shutdown() {}
void pig_init() {
  nd_file_hooks().play_stored_picture = pig_play_stored_picture;
}
void pig_shutdown() {}
int fm_init() {
  return 1;
}
void fm_shutdown() {}
void dispobj_free_brushes() {}
int dispobj_remake_brush() {
  return 0;
}
int qniml_init() {
  return 1;
}
void qniml_set_context(void* host_object) {
  (void)host_object;
}
void qniml_shutdown() {}
namespace {
win::HWND g_presentation;
}
win::HWND scr_window() {
  return g_presentation;
}
void scr_set_window(win::HWND window) {
  g_presentation = window;
}
void sim_close_window() {
  g_presentation = nullptr;
}
int sim_icon_is_empty(uint32_t icon) {
  (void)icon;
  return 0;
}

void button_file_new(int /*file*/) {}
void curs_load_file(int /*file*/) {}
void button_load_file(int /*file*/) {}
void pig_play_stored_picture(int /*file*/, uint32_t /*icon*/, uint32_t /*record*/) {}

int32_t grp_message(DisplayObject* /*object*/, int32_t /*code*/, DisplayMessageArgs* /*args*/) {
  return 0;
}

int fx_pace(uint32_t /*start*/, uint32_t /*duration*/, int /*count*/, int /*step*/) {
  return 1;
}

namespace {
DisplayList g_presentation_list{};
}
DisplayList* scr_display_list() {
  return &g_presentation_list;
}
int32_t dobj_default_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args) {
  (void)object;
  (void)code;
  (void)args;
  return 0;
}
void dobj_remove(DisplayList* list, uint32_t id) {
  if (!dml_lock(list)) return;
  if (DisplayObject* o = dml_find(list, id)) {
    const uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(o) - list->data);
    dml_remove_bytes(list, offset, static_cast<uint32_t>(o->length) + 2u);
  }
  dml_unlock(list);
}
int dobj_hit_test(DisplayObject* object, int32_t code, int32_t x, int32_t y) {
  (void)code;
  return x >= object->bounds.left && x < object->bounds.right && y >= object->bounds.top &&
         y < object->bounds.bottom;
}
