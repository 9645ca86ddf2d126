// Per-icon run-time words of the running file (engine module 7) and the
// run-time records of container icons (engine module 8).
#pragma once

#include <cstdint>

#include "engine/xv.h"
#include "frame/clk.h"
#include "store/ndgroup.h"

enum : uint32_t {
  EXW_STAMP_MASK = 0x1FFu,
  EXW_DONE = 1u << 9,
  EXW_ATTR_20306C0 = 1u << 10,
  EXW_INITIALISED = 1u << 11,
  EXW_PATH_UNUSED = 1u << 12,
  EXW_BRANCHING = 3u << 13,
  EXW_EDITING = 1u << 15,
  EXW_COUNT_MASK = 0xFFu << 16,
  EXW_TRIGGER = 1u << 24,
  EXW_TRACKED = 1u << 27,
};

int ex_data_module(EngineMessage* message);
// The icon's word; 0 for an icon outside the running file's table.
uint32_t ex_icon_word(uint32_t icon);
// Sets the bits of mask to those of value.
void ex_icon_word_set(uint32_t icon, uint32_t mask, uint32_t value);
void ex_icon_word_init(uint32_t icon);
// Walks icons as nd_walk does, the table first grown to cover every icon
// of the start icon's file when that file runs, so that the function may
// read and set the words of any icon it meets.
IconId ex_walk_icons(IconId start, int mode, NdWalkProc function, void* data);
// The table: after a 4-byte head, one 32-bit word per icon number; null
// while no piece runs.
uint8_t* ex_icon_table(uint32_t* size);

// Container records.
int ex_brdata_module(EngineMessage* message);
int ex_rec_count(uint32_t icon);
void ex_rec_set_count(uint32_t icon, int count);
int ex_rec_add_count(uint32_t icon, int delta);
int ex_rec_path_count(uint32_t icon);
int32_t ex_rec_value(uint32_t icon);
void ex_rec_set_value(uint32_t icon, int32_t value);
int ex_rec_status(uint32_t icon);
void ex_rec_set_status(uint32_t icon, int status);
int ex_rec_erase_value(uint32_t icon);
void ex_rec_set_erase_value(uint32_t icon, int value);
int ex_rec_called(uint32_t icon);
void ex_rec_set_called(uint32_t icon, int on);
int ex_rec_time_expired(uint32_t icon);
void ex_rec_set_time_expired(uint32_t icon, int on);
int ex_rec_set_force_caps(uint32_t icon, int on);  // the old bit
int ex_rec_continue(uint32_t icon);
void ex_rec_set_continue(uint32_t icon, int on);
uint32_t ex_rec_timer_op(uint32_t icon, int operation);
uint32_t ex_rec_elapsed(uint32_t icon);
void ex_rec_response_time_reset(uint32_t icon);
void ex_rec_response_time_take(uint32_t icon);
uint32_t ex_rec_response_time(uint32_t icon);
int32_t ex_rec_matched_object(uint32_t icon);
void ex_rec_set_matched_object(uint32_t icon, int32_t value);
// The display set: stamps times 4 plus two flag bits.
int ex_rec_display_set(uint32_t icon, uint16_t* out, int size);
void ex_rec_set_display_set(uint32_t icon, const uint16_t* entries, int count);
int ex_rec_exists(uint32_t icon);
