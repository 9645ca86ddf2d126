// Placeholders of the presentation engine's services (see docs/placeholders.md).
#include "engine/pending.h"

#include <new>

#include "display/pending.h"
#include "display/screen_w.h"
#include "engine/exkernel.h"
#include "frame/main_w.h"
#include "frame/syserror.h"
#include "frame/task.h"
#include "host/ucdobj.h"
#include "shell/pending.h"
#include "store/chunk.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/title.h"

void exmenu_shutdown() {}
void exsound_shutdown() {}
void jmp_shutdown() {}
void exkey_shutdown() {}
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

void ex_movie_trigger(uint32_t, int16_t, ExprValue*, int32_t) {}
void ex_sound_trigger(uint32_t, int16_t, ExprValue*, int32_t) {}
void ex_video_trigger(uint32_t, int16_t, ExprValue*, int32_t) {}
void ex_media_trigger(uint32_t, int16_t, ExprValue*, int32_t) {}
void ex_component_trigger(uint32_t, int16_t, ExprValue*, int32_t) {}
int ex_sound_is_playing() {
  return 0;
}
void ex_set_sound_resume_icon(uint32_t) {}
void ex_play_sound_icon(uint32_t, int) {}
void ex_run_navigation_queue() {}
void ex_call_icon(uint32_t icon) {
  ex_jump_to_icon(icon, 3);
}
void ex_jump_to_icon(uint32_t icon, int) {
  if (nd_is_valid_icon(icon)) ex_set_current(icon, EXK_ENTER);
}
int ex_frame_wait_done(uint32_t) {
  return 0;
}
int ex_decision_node(NodeMessage*) {
  return 0;
}
int ex_framework_node(NodeMessage*) {
  return 0;
}
int ex_navigate_node(NodeMessage*) {
  return 0;
}
int ex_sprite_node(NodeMessage*) {
  return 0;
}
void ex_show_button(uint32_t, int) {}
void ex_button_release_pressed() {}
void ex_set_continue_look(uint32_t, int) {}
int ex_key_step() {
  // No key consumers yet: queued keys are dropped one at a time.
  ExKeyEvent e;
  return exk_take_key_event(&e);
}
int key_is_printable(uint32_t key_flags) {
  const uint32_t code = key_flags & 0xFFFFu;
  return !(key_flags & 0x10000u) && code >= 0x20 && code < 0x7F;
}
uint16_t key_character(uint32_t key_flags) {
  return key_is_printable(key_flags) ? static_cast<uint16_t>(key_flags & 0xFFu) : 0;
}
uint32_t ex_show_sprite(uint32_t) {
  return 0;
}
uint32_t ex_playing_sound_icon() {
  return 0;
}
void ex_stop_sound() {}
void ex_run_movie(uint32_t) {}
void ex_start_countdown(uint32_t, double, int) {}
int ex_clock_task(int32_t, int32_t) {
  return 0;
}
int ex_video_task(int32_t, int32_t) {
  return 0;
}
void ex_menu_remove_interaction(uint32_t) {}
int jmp_return() {
  return 0;
}
void jmp_end_session(int) {}

// ---------------------------------------------------------------------------
// Services the presentation screen and window call.

#include "display/dispobj.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "frame/message.h"

namespace {
int g_edit_kind = 0;
uint32_t g_edit_icon = 0;
}  // namespace

void ex_poll_sound() {}
void ex_select_for_editing(int kind, uint32_t icon) {
  g_edit_kind = kind;
  g_edit_icon = icon;
}
int ex_editing_kind() {
  return g_edit_kind;
}
void ex_menu_message(int /*engine_message*/) {}

int ex_entry_field_in_state2() {
  return 0;
}

ButtonSoundCall& ex_button_sound_log() {
  static ButtonSoundCall log;
  return log;
}
void ex_play_button_sound(uint32_t icon, win::HGLOBAL chunk_list, win::HGLOBAL /*format*/,
                          uint32_t format_length) {
  ButtonSoundCall& log = ex_button_sound_log();
  log.icon = icon;
  log.chunks = chunk_list ? static_cast<uint32_t>(chunk_list_count(chunk_list)) : 0;
  log.owner = chunk_list ? chunk_list_owner(chunk_list) : 0;
  log.format_length = format_length;
  ++log.calls;
}

// Hot keys are not built: a key matches a keypress response when it is the
// first character of its key text (the title), and a hot spot, button or hot
// object when it is the first character of its key shortcut (tag 10),
// without regard to case.
int ex_key_in_response(uint32_t response, int32_t key) {
  char text[64] = {};
  if (nd_icon_subtype(response) == 6)
    nd_get_title(response, text, sizeof text);
  else
    nd_get_str(response, 10, text, sizeof text);
  const auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return text[0] && key > 0 && lower(static_cast<unsigned char>(text[0])) == lower(key) ? 1 : 0;
}
uint32_t ex_default_button() {
  return 0;
}
int ex_pop_call(uint32_t) {
  return 0;
}
int ex_event_matches(uint32_t, const void*) {
  return 0;
}
void ex_place_response_area(uint32_t icon, int /*button*/) {
  NdRect area{};
  if (nd_get_response_rect(icon, &area)) return;
  area = {96, 32, 96 + 80, 32 + 24};
  nd_set_response_rect(icon, &area);
}
