// Placeholders of the presentation engine's services (see docs/placeholders.md).
#include "engine/pending.h"

#include <new>

#include "display/pending.h"
#include "display/screen_w.h"
#include "frame/main_w.h"
#include "frame/syserror.h"
#include "frame/task.h"
#include "shell/pending.h"

int xv_init() {
  trace_hooks().records_file_open = ex_records_file_open;
  return 1;
}
void xv_broadcast(int engine_message) {
  (void)engine_message;
}
int exseq_init() {
  return 1;
}
void exmenu_shutdown() {}
void exsound_shutdown() {}
void jmp_shutdown() {}
void exkey_shutdown() {}
int ex_free_some_memory() {
  return 0;
}

int ex_idle_step(uint32_t task_mask) {
  // No engine steps yet: only the timed tasks that are due run here.
  return task_run_due(task_mask) ? 0 : 1;
}
int ex_is_paused() {
  return 1;
}
uint32_t ex_current_icon() {
  return 0;
}
int ex_watch_is_on() {
  return 0;
}
int ex_watch_pending() {
  return 0;
}
int ex_watch_arm(int value) {
  return value;
}
int ex_watch_cancel() {
  return 0;
}
int ex_key_accept(KeyRecord* record) {
  (void)record;
  return 0;
}
void ex_key_event(const KeyRecord* record) {
  (void)record;
}
int ex_key_is_hot(uint32_t key_flags) {
  (void)key_flags;
  return 0;
}
void key_make_record(uint32_t message, uint32_t key, win::LPARAM lparam, KeyRecord* record) {
  if (!record) return;
  uint8_t mods = 0;
  if (win::GetKeyState(win::VK_SHIFT) < 0) mods |= KEY_MOD_SHIFT;
  if (win::GetKeyState(win::VK_CONTROL) < 0) mods |= KEY_MOD_CTRL;
  if (win::GetKeyState(win::VK_MENU) < 0) mods |= KEY_MOD_ALT;
  switch (message) {
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
      record->kind = 1;
      record->key_flags = key & 0xFF;
      record->modifiers = mods;
      record->character = 0;
      record->previous_down = (lparam >> 30) & 1;
      break;
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP:
      record->kind = 0;
      record->key_flags = key & 0xFF;
      record->modifiers = 0;
      record->character = 0;
      break;
    case win::WM_CHAR:
    case win::WM_SYSCHAR:
      record->kind = 2;
      record->key_flags = key & 0xFF;
      record->character = static_cast<uint16_t>(key & 0xFF);
      record->modifiers = mods;
      break;
    default:
      break;
  }
}
int ex_records_file_open() {
  return 0;
}
int ex_display_object_count() {
  return 0;
}
void ex_list_icon_objects(void* array) {
  (void)array;
}
int ex_variable_text(const char* name, char* out, int size, int* is_string) {
  (void)name;
  (void)out;
  (void)size;
  (void)is_string;
  return 0;
}

int ex_stored_variable_text(const char* name, char* out, int size, int* is_string) {
  (void)name;
  (void)out;
  (void)size;
  (void)is_string;
  return 0;
}

int ex_records_file_open_query(const char* path) {
  (void)path;
  return 2;
}

void ex_run_idle(uint32_t task_mask) {
  win::MSG peek;
  while (!win::PeekMessageA(&peek, nullptr, 0, 0, win::PM_NOREMOVE)) {
    if (ex_idle_step(task_mask)) break;
    if (ex_watch_is_on() && !ex_is_paused() && scr_window() && !ex_watch_pending()) ex_watch_arm(0);
  }
  // Work due later wakes the loop through timer 2 of the main window.
  if (g_main_window) {
    (void)task_mask;
    if (task_next_due(0) < 0xFFFFFFFEu) {
      uint32_t wait = task_next_due(1);
      win::SetTimer(g_main_window, 2, wait > 0 ? wait : 1, nullptr);
    } else {
      win::KillTimer(g_main_window, 2);
    }
  }
  tbar_refresh_states();
}

// ---------------------------------------------------------------------------
// Services the presentation screen and window call.

#include "display/dispobj.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "frame/message.h"

namespace {
int g_running = 0;
int g_edit_kind = 0;
uint32_t g_edit_icon = 0;
}  // namespace

void ex_report_problem(int message, const char* text) {
  show_message(message, text);
}
void ex_poll_sound() {}
int32_t ex_text_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args) {
  return dobj_default_message(object, code, args);
}
win::LRESULT ex_presentation_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  win::LRESULT result = 0;
  if (sim_frame_message(w, msg, wp, lp, &result)) return result;
  if (msg == win::WM_PAINT) {
    scr_update();
    win::ValidateRect(w, nullptr);
    return 0;
  }
  if (msg == win::WM_ERASEBKGND) return 1;
  return win::DefWindowProcA(w, msg, wp, lp);
}
void ex_set_running(int running) {
  g_running = running ? 1 : 0;
}
int ex_running_state() {
  return g_running;
}
int ex_move_object(uint32_t icon, int16_t number, int32_t x, int32_t y, uint32_t /*ms*/) {
  DisplayList* list = scr_list();
  if (!dml_lock(list)) return 0;
  DisplayObject* found = nullptr;
  for (DisplayObject* o = dml_first(list); o && !found; o = dml_next(o)) {
    EngineOwnerBlock owner{};
    if (sim_owner_block(o, &owner) && owner.icon == icon && owner.number == number) found = o;
  }
  if (found) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    dobj_send(found, DM_GET_BOUNDS, &a);
    int32_t dx = x - (a.rect.left + a.rect.right) / 2, dy = y - (a.rect.top + a.rect.bottom) / 2;
    if (dx || dy) {
      dobj_send(found, DM_INVALIDATE, nullptr);
      ObjRect b = found->bounds;
      win::RECT r = obj_rect_get(b);
      win::OffsetRect(&r, dx, dy);
      a.rect = r;
      dobj_send(found, DM_SET_BOUNDS, &a);
      dobj_send(found, DM_REDRAW, nullptr);
    }
  }
  dml_unlock(list);
  return found ? 1 : 0;
}
void ex_select_for_editing(int kind, uint32_t icon) {
  g_edit_kind = kind;
  g_edit_icon = icon;
}
int ex_editing_kind() {
  return g_edit_kind;
}
void ex_menu_message(int /*engine_message*/) {}
void ex_window_moved() {
  xv_broadcast(15);
}
void ex_window_sized(win::HWND window) {
  scr_read_client_rect(window);
}
