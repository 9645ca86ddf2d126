// The execution kernel: the flowline walk one transition per step, the
// node-message protocol with icon-type handlers, the pending-request slot,
// wait states, stop checks and the engine's key-event queue.
#pragma once

#include <cstdint>

#include "engine/xv.h"

enum : int32_t {
  EXK_ENTER = 0,
  EXK_DONE = 1,
  EXK_WAIT = 2,
  EXK_WAIT_INPUT = 3,
  EXK_EXECUTE = 4,
  EXK_PAUSED_AFTER = 5,
  EXK_ADVANCE = 6,
  EXK_ENDED = 7,
  EXK_STOPPED = 8,
  EXK_WAIT_SYNC = 9,
  EXK_WAIT_SOUND = 10,
};

// Node-message codes.
enum : int32_t {
  NM_ENTER = 0,
  NM_EXIT = 1,
  NM_PASS = 2,
  NM_CHILD = 3,
  NM_NAV_ENTER = 5,
  NM_NAV_LEAVE = 6,
  NM_CLICK = 7,
  NM_KEY = 8,
  NM_FRAME_PUSHED = 9,
  NM_FRAME_POPPED = 10,
  NM_AGAIN = 11,
  NM_BRANCH_DONE = 12,
  NM_PANE_DONE = 13,
  NM_NAV_PATH_LEFT = 14,
  NM_NAV_PATH_ENTERED = 15,
};

struct NodeMessage {
  int32_t code = 0;
  uint32_t icon = 0;
  uint32_t child = 0;           // codes 3, 12, 13
  uint32_t flags = 0;           // code 3
  uint32_t key = 0;             // code 8
  const void* click = nullptr;  // code 7
};

// Pending-request kinds.
enum : int32_t {
  EXK_REQ_JUMP = 1,
  EXK_REQ_QUIT = 2,
  EXK_REQ_RESTART = 3,
  EXK_REQ_CALLBACK = 5,
};
using ExRequestProc = void (*)(int32_t argument, intptr_t data);

// One key event of the queue.
struct ExKeyEvent {
  int32_t kind = 0;  // 0 end of key, 1 key down with flags, 2 character
  int32_t flags = 0;
  uint8_t data[8] = {};
};
constexpr int EXK_KEY_QUEUE_SIZE = 400;

int ex_kernel_module(EngineMessage* message);
void ex_kernel_reset_state();
int ex_kernel_step();
int ex_kernel_busy();
int ex_kernel_waiting();
int ex_kernel_ended();
int ex_is_current_waiting(uint32_t icon);
int ex_is_paused();
// The kernel's own paused flag (ex_is_paused also counts a stopped engine).
int ex_kernel_paused_flag();

// The kernel's position.
uint32_t ex_current_icon();
int32_t ex_kernel_state();
void ex_set_current(uint32_t icon, int32_t state);
void ex_set_kernel_state(int32_t state);
uint32_t ex_last_stepped_icon();
uint32_t ex_current_interaction();
uint32_t ex_current_decision();
uint32_t ex_current_framework();
// Remembers a container as the current interaction, decision or framework
// (by its type), firing the trigger of the change.
void ex_remember_container(uint32_t icon);
void ex_set_last_stepped(uint32_t icon);
// The kernel's saved context, as a call frame keeps it.
struct ExKernelContext {
  uint32_t current = 0;
  int16_t type = 0;
  int32_t state = 0;
  int16_t depth = 0;
  uint32_t decision = 0, interaction = 0, framework = 0;
};
ExKernelContext ex_kernel_context();
// Puts the saved position and containers back (no triggers fire).
void ex_set_kernel_context(const ExKernelContext& context);
int16_t ex_call_depth();
void ex_set_call_depth(int16_t depth);
uint16_t ex_frames_record();
// The navigation variables NavFrom, NavTo and Navigating.
uint32_t ex_nav_from();
uint32_t ex_nav_to();
int32_t ex_navigating();
void ex_set_nav_variables(uint32_t from, uint32_t to, int32_t navigating);
// The file whose piece runs (1 unless set).
int ex_running_file();
void ex_set_running_file(int file);

ExRequestProc ex_post_request(int32_t kind, int32_t argument, ExRequestProc callback, intptr_t data);
int ex_request_pending();
void ex_run_request();
int ex_node_message(NodeMessage* message);
void ex_enter_child(uint32_t container, uint32_t child, uint32_t flags);

int ex_set_wait_input();
int ex_end_wait_input();
int ex_set_wait_sync();
int ex_end_wait_sync();
int ex_set_wait_sound();
int ex_end_wait_sound();
void ex_set_stopped();
int ex_wait_done(uint32_t icon);
// The sound icon the kernel holds in state 10 goes on once the playing
// sound has ended: its attached calculation runs and it is entered.
int ex_resume_after_sound(uint32_t icon);
int ex_pause_after(uint32_t icon);
int ex_end_pause(int force);
int ex_check_stop();
// The authoring debugger's per-icon decision, asked with the last stepped
// icon and the kernel state before each step; 1 stops the run. Installed by
// the debugger at start-up (none: only the stop flag stops). Answers the
// decision it replaces.
using ExStopDecision = int (*)(uint32_t icon, int32_t state);
ExStopDecision ex_set_stop_decision(ExStopDecision decision);
// The authoring debugger's step as a medium that plays on past its icon's
// start tells it: the step mode (0 running normally, 1 Step Into, 2 Step
// Over) and the notice that an icon of a type started (mode 1) or ended
// (mode 2). Installed by the debugger at start-up; without it the mode is
// 0 and notices go nowhere. Answers the hooks it replaces.
struct ExStepHooks {
  int (*mode)() = nullptr;
  void (*icon_done)(int mode, int type, uint32_t icon) = nullptr;
};
ExStepHooks ex_set_step_hooks(const ExStepHooks& hooks);
int ex_step_mode();
void ex_step_icon_done(int mode, int type, uint32_t icon);
// An editor opened by a stop check hands the icon back (form 1: it must be
// the stop marker and a calculation; form 2: the last stepped icon).
int ex_resume_at_icon(uint32_t icon, int form);
int ex_stop_pending();
int ex_offer_key(uint32_t key);
int ex_offer_key_stopped(uint32_t key);
int ex_offer_click(const void* description);

// Icon log (system variable IconLog).
void ex_set_icon_log_depth(int32_t depth);
int32_t ex_icon_log_depth();
uint32_t ex_icon_log(int32_t n);
// The largest n for which the log holds an entry (0 when it is empty).
int32_t ex_icon_log_count();

// Key queue.
int exk_key_queue_init();
void exk_key_queue_free();
int exk_queue_key_event(const ExKeyEvent* event);
int exk_take_key_event(ExKeyEvent* event);
int exk_unget_key_event(const ExKeyEvent* event);
int exk_post_key_event(const ExKeyEvent* event);
int exk_queue_key(uint32_t key_flags);
int exk_key_count();

// The kernel's properties of the running file.
int ex_resume_property();
int ex_track_all_property();
// The engine's Resume flag (system variable Resume with the file property).
int ex_resume_flag();
void ex_set_resume_flag(int on);

// The store's notice that an icon leaves its flowline while its links still
// stand: notes where the walk goes on should the current icon be deleted.
void ex_kernel_icon_leaving(uint32_t icon);
