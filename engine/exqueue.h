// Navigation actions and call frames: a move that is not the ordinary
// next-icon walk (a jump, a page shown by navigation, a call and its
// return) is turned into a list of actions (leave and enter containers,
// run panes, stamp, erase, pop frames) that then run one by one, so that
// every container on the way hears the same node messages the walk would
// send. The queue is engine module 20; the call frames are kept with the
// kernel's state.
#pragma once

#include <cstdint>
#include <string>

#include "engine/xv.h"
#include "win/kernel.h"

// Action codes.
enum : uint32_t {
  NAV_ENTER = 1,
  NAV_LEAVE = 2,
  NAV_CURRENT = 3,
  NAV_STAMP = 4,
  NAV_DEACTIVATE = 5,
  NAV_VARIABLES = 6,
  NAV_POP = 7,
  NAV_REPOINT = 8,
  NAV_ERASE = 9,
  NAV_ARRIVE = 10,
  NAV_CALL = 11,
  NAV_RETURN = 12,
  NAV_DONE = 13,
};

struct NavAction {
  uint32_t code = 0;
  uint32_t icon = 0;
  int32_t state = 0;  // action 1: the common ancestor's icon number
  uint32_t other = 0;
  uint16_t flags = 0;
};
constexpr int NAV_ACTION_BYTES = 18;
constexpr int NAV_STATE_LENGTH = 22;

// The queue (engine module 20).
int ex_queue_module(EngineMessage* message);
int ex_queue_count();
// The queued actions in the order they will run.
int ex_queue_peek(int n, NavAction* out);
void ex_run_navigation_queue();
// Tests: the most actions the queue block may hold (0: no limit).
void ex_queue_set_limit(int actions);

// Moves of the kernel.
void ex_jump_to_icon(uint32_t target, int mode);
void ex_call_icon(uint32_t icon, int flag);
void ex_return_from_call(uint32_t icon);
void ex_exit_framework(uint32_t framework);
void ex_call_page(uint32_t page);

// Call frames.
struct CallFrame {
  uint32_t current = 0;
  int16_t type = 0;
  int32_t state = 0;
  int16_t depth = 0;
  uint32_t decision = 0, interaction = 0, framework = 0;
  uint32_t called_parent = 0;  // the called icon's interaction, else 0
  uint32_t last_matched = 0;   // that interaction's last matched response
  uint32_t called = 0;
};
constexpr int CALL_FRAME_BYTES = 36;
void ex_push_call(uint32_t icon);
int ex_pop_call(uint32_t icon);
int ex_frame_count();
// The saved icon of the frame n below the top (0 the top) and the icon it
// called; 0 and 0 when there is none.
uint32_t ex_call_frame_at(int n, uint32_t* called);
int ex_is_on_call_stack(uint32_t icon);
// The system variables CalledFrom (for the called icon) and CallStackText.
uint32_t ex_called_from(uint32_t called);
std::string ex_call_stack_text();
int ex_frame_wait_done(uint32_t icon);
// The kernel's record of the frames: written on save, read on restore
// (5001 when damaged; frames naming icons gone from the piece are dropped).
void ex_frames_store(uint16_t record);
int ex_frames_load(win::HGLOBAL list, uint32_t size);
void ex_frames_clear();

// The navigation variables' notice of an entry pane: the page navigation
// shows once the pane has run (0: none).
uint32_t ex_navigation_target();
