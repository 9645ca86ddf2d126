// The engine's module table and the EngineMessage protocol: start-up, the
// idle step and tick of the message loop, restart, pause and resume, stop,
// quit requests, edit and window notices, and the engine's once-per-session
// problem messages.
#pragma once

#include <cstdint>

#include "frame/set.h"

// Sent to one engine module, or to all 24 in slot order. Built on the
// caller's stack and zeroed before use.
struct EngineMessage {
  uint32_t code = 0;
  int16_t state_length = 0;  // code 1: the module's block length; 2, 3: the stored length
  uint8_t* state = nullptr;  // codes 1 to 3: the module's saved-state block
  int16_t fresh = 0;         // code 1: the engine had no state before
  uint32_t notice_kind = 0;  // code 12
  uint8_t notice[16] = {};   // code 12: the sender's record
};

enum : uint32_t {
  EM_STARTUP = 0,
  EM_INIT = 1,
  EM_RESTORE = 2,
  EM_SAVE = 3,
  EM_FREE = 4,
  EM_RESET = 5,
  EM_PAUSE = 6,
  EM_RESUME = 7,
  EM_ACTIVATE = 10,
  EM_DEACTIVATE = 11,
  EM_EDIT = 12,
  EM_WINDOW_SHOWN = 13,
  EM_WINDOW_DESTROYED = 14,
  EM_WINDOW_MOVED = 15,
};

// Edit-notice kinds.
enum : uint32_t {
  EX_EDIT_VAR_CREATED = 0,
  EX_EDIT_VAR_DELETED = 1,
  EX_EDIT_ICON_CHANGED = 3,
  EX_EDIT_ICONS_DELETED = 4,
  EX_EDIT_TITLE_CHANGED = 5,
  EX_EDIT_BUTTONS_CHANGED = 6,  // record: u16 refit, then at byte 10 u16 change
  EX_EDIT_RESPONSE_RETYPED = 7,
};
// The record of the icon notices (3, 5, 7): byte 0 flags, bytes 1 to 4 the
// icon; of kind 4: bytes 12 to 15 the set of the icons that go.
constexpr uint8_t EX_EDIT_NEW = 0x01;  // the icon was just made or pasted
void ex_edit_record_icon(uint8_t* record16, uint32_t icon, uint8_t flags);
void ex_edit_record_set(uint8_t* record16, KeySet icons);
uint32_t ex_edit_notice_icon(const uint8_t* record16);
KeySet ex_edit_notice_set(const uint8_t* record16);

constexpr int EX_MODULE_COUNT = 24;
constexpr int EX_ERR_NO_MODULE = 5000;
constexpr int EX_ERR_STATE_LENGTH = 5001;

using EngineModuleHandler = int (*)(EngineMessage* message);

int ex_send_module(int slot, EngineMessage* message);
void ex_send_all(EngineMessage* message);
// Replaces a slot's handler (tests); answers the old one.
EngineModuleHandler ex_set_module_handler(int slot, EngineModuleHandler handler);

int ex_engine_startup();
int xv_init();
// Installs what the piece store asks of the engine: the notice of icons
// leaving their flowline, the screen rectangle of an icon's display and
// the editing notice of a response whose type changed.
void ex_install_hooks();
void xv_broadcast(int engine_message);

int ex_idle_step(uint32_t limit);
int ex_idle_pass(uint32_t limit);
int ex_message_waiting();
int ex_tick();
void ex_wake();
void ex_run_idle(uint32_t limit);

int ex_restart(int32_t start);
// Restarts the engine at a flowline position (as ex_restart, starting it
// first when it is not running) and leaves it paused.
int ex_reset_to(int32_t start);
int ex_set_running(int run);
// 1 while the engine is started and not paused.
int ex_running_state();
void ex_broadcast_edit(uint32_t kind, const uint8_t* record16);
void ex_window_moved();
void ex_stop();
void ex_request_quit(int code, int restart);
void ex_quit(int code, int restart);
// The Control menu's Run command: starts the engine on the open piece (from
// its records file when it can be resumed) or restarts it, and runs it.
int ex_run_command();

int ex_report_problem(int message, const char* text);
void ex_report_display_failure(uint32_t icon, int error);
void ex_report_icon_error(uint32_t icon, int error);
// Out of memory: frees what can be freed; non-zero when anything was, so
// that the caller tries again.
int ex_free_memory();

// Engine-wide flags.
int ex_engine_started();
void ex_set_started(int on);
int ex_saving();
void ex_set_saving(int on);
int ex_problem_shown();
// A new session of the piece: its problem messages may show again.
void ex_clear_problem_flags();
int ex_sleeping();
// The presentation window the engine runs in (null: none).
int ex_window_exists();

// The trace of a run: icons entered and engine messages sent to all
// modules, one line each, for tests and the debugger.
using ExTraceProc = void (*)(const char* line, void* user);
void ex_set_trace(ExTraceProc proc, void* user);
void ex_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
