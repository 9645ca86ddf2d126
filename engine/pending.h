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
