// Triggers and the trigger store (engine module 4): watched icon
// expressions with the dependencies collected when they are compiled, the
// active list of the running piece with its kind mask, notifications, the
// trigger pass, the handlers by trigger type, and the changed-variable sets
// that variable watches rest on.
#pragma once

#include <cstdint>

#include "engine/xv.h"
#include "expr/evxvert.h"
#include "win/kernel.h"

// Record layout (fixed: it is part of the saved engine state).
constexpr uint16_t TRIG_HEAD = 46;
constexpr uint16_t TRIG_ENTRY = 10;
constexpr uint16_t TRIG_EMPTY_BLOCK = 528;
constexpr uint32_t TRIG_BLOCK_LIMIT = 65504;
constexpr uint16_t TRIG_SPARE = 264;
constexpr int16_t TRIG_STATE_LENGTH = 14;
constexpr uint16_t TRIG_COLLECT_LIMIT = 4046;

enum : int32_t {
  TRIG_REMOVED = 0,
  TRIG_END = 1,
  TRIG_RESPONSE = 2,
  TRIG_DISPLAY = 3,
  TRIG_MOVIE = 4,
  TRIG_SOUND = 5,
  TRIG_MOTION = 6,
  TRIG_VIDEO = 7,
  TRIG_MEDIA = 8,
  TRIG_COMPONENT = 9,
};

enum : uint16_t {
  TRF_HELD = 1,        // a last value is held
  TRF_MARKED = 2,      // to be evaluated at the next pass
  TRF_RUNNING = 4,     // its handler is running
  TRF_NO_EVAL = 0x40,  // the owner does not want it evaluated
  TRF_BOOLEAN = 0x80,  // the value is compared as 0 or 1
  TRF_STATE_BITS = 0x0F,
};

int ex_trigger_module(EngineMessage* message);

// The stored trigger data of compiled code: {i32 0, i32 interval, u32 kind
// mask, 10-byte entries}; null and length 0 when it depends on nothing.
// 0, or 8 when out of memory.
int ex_collect_expr_refs(win::HGLOBAL code, uint32_t context, win::HGLOBAL* out, int16_t* length);

// 1 when a record is (or already was) active, 0 when the icon has no usable
// stored trigger data for the expression or the record cannot be added.
int ex_activate_trigger(int type, uint32_t owner, int16_t expression, uint16_t flags, int32_t argument);
void ex_deactivate_triggers(uint32_t owner, int type);
// Every record of the owner and expression, whatever its type.
void ex_deactivate_trigger(uint32_t owner, int16_t expression);
// The records of the owner and expression of one type alone: another
// watch the owner holds under the same number stays. The kind mask follows.
void ex_deactivate_typed_trigger(uint32_t owner, int type, int16_t expression);

void ex_notify_trigger(int kind, uint32_t value);
void ex_fire_trigger_now(int kind, uint32_t value);
int ex_trigger_pending();
void ex_trigger_pass();
// Engine task type 0: (owner, expression number); true while it is active.
int ex_trigger_task(int32_t owner, int32_t expression);

// For the owner of a record. The last value read is the caller's own.
bool ex_trigger_last_value(uint32_t owner, int16_t expression, ExprValue* out);
void ex_trigger_set_last_value(uint32_t owner, int16_t expression, const ExprValue* value);
// The flags, 0 when there is no live record.
uint16_t ex_trigger_flags(uint32_t owner, int16_t expression);
// Sets bits 4 to 15 of the flags; the state bits are kept.
void ex_trigger_set_owner_flags(uint32_t owner, int16_t expression, uint16_t flags);
void ex_trigger_mark(uint32_t owner, int16_t expression);

// Stored trigger data between byte orders; 0, or 5000 when damaged.
int ex_swap_trigger_data(uint8_t* data, uint16_t length, int reading);
// The store's hooks: reference collection of compiled code, the walk of
// stored trigger data and its byte-order conversion.
void ex_install_trigger_hooks();

using TriggerHandler = void (*)(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);
// Replaces a type's handler (tests); answers the old one.
TriggerHandler ex_set_trigger_handler(int type, TriggerHandler handler);
// The live records (type 2 or more), the used length and the kind mask.
int ex_trigger_count();
uint32_t ex_trigger_used();
uint32_t ex_trigger_kind_mask();

// The changed-variable sets: user variables 1 to 8192 and system variables
// 8193 to 12288, by number only.
void ex_mark_changed(int number);
int ex_is_changed(int number);
void ex_clear_changed();
int ex_changed_flag();
