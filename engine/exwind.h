// The presentation-window manager's part that brings the window up to date:
// the pending screen transition, the flush that draws the changed areas
// through it, invalidating the whole stage and erasing everything.
#pragma once

#include <cstdint>

#include "engine/xv.h"
#include "win/gdi.h"

// Engine module 13: the presentation list saved and restored with the
// objects' own states, pause and resume, activation, window notices.
int exwind_manager(EngineMessage* message);

// The component notifications of the window shown and gone.
constexpr char EXW_SHOWN_NOTICE[] = "{CB20C321-FE26-11D2-8CF9-00A0CC3AA919}";
constexpr char EXW_GONE_NOTICE[] = "{09766761-FE27-11D2-8CF9-00A0CC3AA919}";

// The display object with the keyboard focus, and whether it shows it.
int ex_set_focus_object(uint32_t icon, int16_t number);
void ex_get_focus_object(uint32_t* icon, int16_t* number);
void ex_show_focus(int32_t shown);
void ex_clear_focus_and_selection();
// The zoom of transitions 1 (both axes) and 2 (vertical) on an icon's
// object 0, in or out; only while one of them is pending.
void ex_zoom_object(uint32_t icon, int object, int zoom_in);
// Its geometry: the first working rectangle, the step on each side (dx,
// dy; growing when negative) and the number of frames.
struct ExZoomPlan {
  win::RECT first;
  int32_t dx, dy;
  int32_t frames;
};
ExZoomPlan ex_zoom_plan(const win::RECT& r, int transition, int zoom_in, int32_t smoothness);

// Display message 82 to every engine object (the kernel's idle notice).
void ex_objects_idle();

// The pending transition: -1 not set since init, 0 none, 1 and 2 the zooms,
// 3 to 254 built-in effects, 255 and above transition components.
void ex_set_pending_transition(int32_t number, uint32_t icon, int16_t tag);
void ex_clear_transition();
int32_t ex_pending_transition();
uint32_t ex_pending_transition_icon();
int16_t ex_pending_transition_tag();
void ex_put_pending_transition(int32_t number);
void ex_reset_transition();
void ex_hold_transition(int hold);
int ex_transition_held();

// Draws what changed: through the pending transition when it is a real
// effect; `clear` then forgets the transition and the hold.
void ex_flush(int clear);
void ex_flush_display();
// The idle pass's flush: while something changed and the window exists.
void ex_flush_pending_update();
int ex_update_pending();
void ex_stage_rect(win::RECT* out);
void ex_invalidate_stage();
void ex_erase_all();
