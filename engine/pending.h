// Services of the presentation engine subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

// What the engine learns of a key: kind 0 release, 1 press, 2 character.
struct KeyRecord {
  uint8_t kind = 0;
  uint8_t modifiers = 0;  // bit 0 Shift, bit 1 Ctrl, bit 2 Alt
  uint16_t character = 0;
  uint32_t key_flags = 0;
  uint8_t previous_down = 0;
};
constexpr uint8_t KEY_MOD_SHIFT = 1;
constexpr uint8_t KEY_MOD_CTRL = 2;
constexpr uint8_t KEY_MOD_ALT = 4;

int xv_init();
void xv_broadcast(int engine_message);
int exseq_init();
void exmenu_shutdown();
void exsound_shutdown();
void jmp_shutdown();
void exkey_shutdown();
int ex_idle_step(uint32_t task_mask);
// Frees one cached record or the cached drawing objects: 1 when it freed
// anything. Nothing is cached yet: 0.
int ex_free_some_memory();
int ex_is_paused();
uint32_t ex_current_icon();
int ex_watch_is_on();
int ex_watch_pending();
int ex_watch_arm(int value);
int ex_watch_cancel();
int ex_key_accept(KeyRecord* record);
void ex_key_event(const KeyRecord* record);
int ex_key_is_hot(uint32_t key_flags);
void key_make_record(uint32_t message, uint32_t key, win::LPARAM lparam, KeyRecord* record);
int ex_records_file_open();
int ex_display_object_count();
void ex_list_icon_objects(void* array);
int ex_variable_text(const char* name, char* out, int size, int* is_string);
int ex_stored_variable_text(const char* name, char* out, int size, int* is_string);
int ex_records_file_open_query(const char* path);
void ex_run_idle(uint32_t task_mask);

// Services the presentation screen and window call.
struct DisplayObject;
struct DisplayMessageArgs;
// Shows the message with a text argument (reports are never suppressed yet).
void ex_report_problem(int message, const char* text);
// No sound plays yet: nothing to complete.
void ex_poll_sound();
// The engine's text display objects: none are made yet; the default answers.
int32_t ex_text_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// The presentation window's procedure: frame messages to sim_frame_message,
// paint through the screen update, the rest to the default procedure.
win::LRESULT ex_presentation_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
// Nothing runs: pausing and resuming only record the state asked for.
void ex_set_running(int running);
int ex_running_state();
// Moves the object with that icon and number so that its bounds' centre
// lies on the point (at once; no straight path yet); 0 when not on screen.
int ex_move_object(uint32_t icon, int16_t number, int32_t x, int32_t y, uint32_t ms);
// The selection for editing is only remembered.
void ex_select_for_editing(int kind, uint32_t icon);
int ex_editing_kind();
void ex_menu_message(int engine_message);
// Broadcast engine message 15 (no engine modules yet) and mark the system
// variables of the window position and size changed.
void ex_window_moved();
void ex_window_sized(win::HWND window);
