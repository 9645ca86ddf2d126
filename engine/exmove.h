// Moving engine display objects: the motion data in each object's tail
// (positioning, motion and constraint records and the ticking flag),
// setting and stopping motions, placing and moving objects, the motion
// task that steps every moving object, motion icons with their triggers,
// and drags constrained to a path or an area.
#pragma once

#include <cstdint>

#include "display/curve.h"
#include "display/dispobj.h"
#include "engine/exdisp.h"
#include "engine/exmotion.h"
#include "engine/exobj.h"
#include "expr/evxvert.h"
#include "win/gdi.h"

// Motion states of an engine object.
enum : int32_t { EXM_MOVING = 0, EXM_CONSTRAINED = 1, EXM_IDLE = 2 };

// Where the records lie in the tail's 140-byte motion area. The records
// are packed there field by field (the tail is only 2-byte aligned and is
// stored with the display list); these are their working forms.
constexpr uint32_t EXM_POSITION_AT = 0, EXM_MOTION_AT = 40, EXM_CONSTRAINT_AT = 82, EXM_TICKING_AT = 136;
constexpr uint32_t EXM_MOTION_SIZE = 42, EXM_CONSTRAINT_SIZE = 54;
static_assert(EXM_TICKING_AT + 4 == sizeof(EngineObjectTail::motion), "the motion area is full");

struct ExMotionRecord {
  ExMotionTiming timing;
  MotionPath curve;  // positions are taken from it
};

enum : int32_t { EXC_FREE = 0, EXC_PATH = 1, EXC_RECT = 2 };
struct ExConstraintRecord {
  int32_t kind;
  int32_t dx, dy;  // added to the dragged point
  win::RECT rect;
  uint16_t segment;  // from 1: where the search for the next point starts
  int32_t at_end;    // the last search ran into the path's end
  uint32_t after;    // a function of ex_register_constraint_callback, 0 none
  MotionPath curve;
};
using ExConstraintCallback = void (*)(DisplayObject* object, win::POINT centre);
// Registers a function to run after each constrained point; answers its
// number for ExConstraintRecord::after (0 when the table is full).
uint32_t ex_register_constraint_callback(ExConstraintCallback fn);
// The icon's stored path (tag 15) as a curve the caller frees; false, with
// the curve empty, when it has none or it cannot be read.
bool ex_stored_path(uint32_t icon, MotionPath* curve);

void exm_read_position(const EngineObjectTail* tail, ExPositionRecord* out);
void exm_write_position(EngineObjectTail* tail, const ExPositionRecord* record);
void exm_read_motion(const EngineObjectTail* tail, ExMotionRecord* out);
void exm_write_motion(EngineObjectTail* tail, const ExMotionRecord* record);
void exm_read_constraint(const EngineObjectTail* tail, ExConstraintRecord* out);
void exm_write_constraint(EngineObjectTail* tail, const ExConstraintRecord* record);
int32_t exm_ticking(const EngineObjectTail* tail);
// Frees the curves of the tail's records (the object is going).
void exm_object_removed(EngineObjectTail* tail);
// A tail read back from a stored list: the curves it names belonged to the
// session that stored it, so the object comes back idle, keeping its
// positioning.
void exm_object_loaded(EngineObjectTail* tail);

// Starts a motion (the object takes the record and its curve) or, with
// none, stops it; 0 when the object is not on screen.
int ex_set_motion(uint32_t icon, int16_t number, const ExMotionRecord* record);
void ex_stop_motion(uint32_t icon, int16_t number);
// Copies the record (its curve stays the object's); 1 when moving.
int ex_get_motion(uint32_t icon, int16_t number, ExMotionRecord* out);
int ex_set_constraint(uint32_t icon, int16_t number, const ExConstraintRecord* record);
int ex_get_constraint(uint32_t icon, int16_t number, ExConstraintRecord* out);
int ex_get_positioning(uint32_t icon, int16_t number, ExPositionRecord* out, uint32_t* displaying);
int ex_set_positioning(uint32_t icon, int16_t number, const ExPositionRecord* record, uint32_t displaying);
int ex_object_saved_rect(uint32_t icon, int16_t number, win::RECT* out);
// The object wants a step message every motion pass.
void ex_set_ticking(uint32_t icon, int16_t number, int on);
int ex_ticking_count();

// Moves the object's rectangle so that its top-left is (x, y).
void ex_place_object(DisplayObject* object, int32_t x, int32_t y);
// Moves the object's centre to (x, y): at once, or animated over `ms`.
// 0 when the object is not on screen.
int ex_move_object(uint32_t icon, int16_t number, int32_t x, int32_t y, uint32_t ms);
// Pauses (or resumes) the timer of a moving object's motion.
void ex_pause_motion_timer(EngineObjectTail* tail, int pause);

// The components' step notification, raised when a tempo step falls due.
constexpr char EXM_STEP_NOTICE[] = "{AF37A967-0021-7E24-0000-080007F78FBF}";

void ex_motion_start();
void ex_motion_stop();
// Engine task type 2: one pass over every moving or ticking object.
int ex_motion_task(int32_t argument1, int32_t argument2);
// Runs a motion icon; 1 when the flow must wait until it is done.
int ex_run_motion(uint32_t icon);
// Trigger type 6: a watched expression of a motion icon changed.
void ex_motion_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);

// Drags: every constrained object follows the point; at the end they
// become idle, those on a path keeping their fraction along it.
void ex_drag_constrained(win::POINT point);
void ex_end_constrained();
// The constrained point of a record for a dragged point.
win::POINT ex_constrain_point(ExConstraintRecord* record, win::POINT point);
