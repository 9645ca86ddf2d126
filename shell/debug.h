// The authoring debugger: Step Into and Step Over a running piece, the
// per-icon stop decision the engine asks, the icon trace lines written to
// the control panel and the panel's refresh from the idle step.
#pragma once

#include <cstdint>

#include "store/node.h"

// Step modes.
constexpr int DBG_RUN = 0, DBG_STEP_INTO = 1, DBG_STEP_OVER = 2;

// The module state, all reset together (exposed for tests).
struct DbgState {
  int step_mode = DBG_RUN;
  IconId current = 0;      // icon most recently entered by the engine
  IconId last_traced = 0;  // icon whose trace line was written last
  IconId anchor = 0;       // Step Over: the icon whose completion ends the step
  bool stop_next = false;  // the next icon entered stops the run
  bool trace_on = true;
  bool panel_stale = false;
};
const DbgState& dbg_state();

// Start-up: reset with no current icon, tracing on; installs the decision
// in the engine.
int dbg_init();
void dbg_shutdown();
// Reset: no step mode, anchor or pending stop; current = the engine's icon.
void dbg_reset();
// Reset with current = icon; with restart set the engine is placed paused at
// the flowline position `start` (as the start flag holds it: negative for
// after the icon; 0 for the root's first icon) and "------" is traced.
void dbg_reset_at(int restart, int32_t start);
// Sets the step mode and continues the run (Play, or Restart from the flag
// when there is no current icon or presentation window).
void dbg_step(int mode);
// Sets the step mode alone, the run left as it is.
void dbg_set_mode(int mode);
int dbg_is_container(IconId icon);
// The engine's per-icon decision: 1 stops the run.
int dbg_should_stop(uint32_t icon, int32_t state);
// A medium that plays on past its icon's start (a video icon) tells the
// step: in Step Into that the icon started (mode 1), which ends the step
// into it, the run then stopping before the next icon entered while a
// Step Over waits for this icon; in Step Over that the icon it waits for
// ended (mode 2), so that the next icon entered stops the run. A notice of
// a mode other than the step's is ignored.
void dbg_icon_done(int mode, int type, IconId icon);
void dbg_set_trace(int on);
void dbg_set_panel_refresh(int on);
// From the engine's idle step: refreshes the control panel when flagged.
void dbg_refresh_panel();
// The trace line of an icon ("level:TYP:title" and the container's mark:
// 1 "(enter)", 2 "(exit)", 0 none).
void dbg_trace_line(IconId icon, int mark, char* out, int size);
