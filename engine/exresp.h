// Responses at run time: the judge event, the response protocol with one
// handler per response type, the perpetual-response list (engine module 5),
// response areas and the preset entry.
#pragma once

#include <cstdint>
#include <string>

#include "engine/xv.h"
#include "expr/evxvert.h"
#include "frame/set.h"
#include "win/types.h"

// A learner action handed to the judge. Its stored form is 52 bytes; the
// two pointers are never stored (see ex_event_to_bytes).
struct JudgeEvent {
  int32_t kind =
      0;  // 2 text entry, 3 click, 4 drop, 5 menu, 6 key, 7 button, 10 tries, 11 hot object, 12 event
  uint32_t named = 0;
  int32_t zero = 0;
  int32_t x = 0, y = 0;
  int32_t double_click = 0;
  int32_t key = 0;
  int32_t drop_x = 0, drop_y = 0;
  uint32_t object_icon = 0;
  int16_t object_number = 0;
  const char* text = nullptr;      // filled by the judge for kinds 2 and 6
  const void* external = nullptr;  // the external event record
};
constexpr int JUDGE_EVENT_SIZE = 52;
void ex_event_to_bytes(const JudgeEvent* event, uint8_t* out52);
void ex_event_from_bytes(const uint8_t* in52, JudgeEvent* event);

enum : int32_t {
  RM_PREPARE = 0,
  RM_REMOVE = 1,
  RM_SUSPEND = 2,
  RM_WAIT_AGAIN = 3,
  RM_ACTIVATE = 4,
  RM_DEACTIVATE = 5,
  RM_MATCH = 6,
  RM_OUTLINE = 7,
  RM_MATCHED = 9,
  RM_ERASE_AFTER = 10,
  RM_CONTEXT_LEFT = 11,
  RM_RESUME = 12,
  RM_COMPLETE = 13,
  RM_CONTEXT_AGAIN = 14,
  RM_AREA_CHANGED = 15,
  RM_CONDITION_CHANGED = 16,
  RM_SHOW = 17,
  RM_ERASE = 18,
};

// What a broadcast learns of the interaction's responses.
struct ResponseTally {
  int has_entry = 0;
  int menus = 0;
  int perpetual_menus = 0;
  int all_perpetual = 1;
  int cursor_areas = 0;
  int position = 0;  // where the next perpetual response is listed
};

struct ResponseMessage {
  int32_t code = 0;
  uint32_t interaction = 0;
  JudgeEvent event{};  // for code 6 its kind names the handler
  int32_t result = 0;
  ResponseTally* tally = nullptr;
  int32_t condition = 0;  // code 16
};

// Run-time word bits of a response.
enum : uint32_t {
  RW_MATCHED_ONCE = 1u << 12,
  RW_BRANCH_SHIFT = 13,
  RW_BRANCH = 3u << 13,
  RW_EDITED = 1u << 15,
  RW_COUNT_SHIFT = 16,
  RW_COUNT = 0xFFu << 16,
  RW_ACTIVE = 1u << 25,
  RW_CHECKED = 1u << 26,
  RW_HELD_BRANCH = 1u << 28,
  RW_HELD_CALL = 1u << 29,
};

// Response options.
constexpr uint32_t RO_PERPETUAL = 0x1000102;
constexpr uint32_t RO_STATUS = 0x100020C;
constexpr uint32_t RO_BRANCH = 0x1000430;
constexpr uint32_t RO_DOUBLE_CLICK = 0x10B0780;
constexpr uint32_t RO_IN_AREA = 0x10B0520;
constexpr uint32_t RO_HIGHLIGHT = 0x10B0640;
constexpr uint32_t RO_DROP_MODE = 0x10906C0;
constexpr uint32_t RO_ANY_OBJECT = 0x1090520;
constexpr uint32_t RO_AUTOMATIC = 0x10106C0;
constexpr uint32_t RO_IGNORE_NULL = 0x2070102;  // of the interaction
constexpr int16_t RT_ACTIVE_IF = 1008;
constexpr int16_t RT_TIME_LIMIT = 1009;
constexpr int16_t RT_MAX_TRIES = 1010;
constexpr int16_t RT_CONDITION = 1011;
constexpr int16_t RT_SCORE = 1056;
constexpr int16_t RT_AREA_LEFT = 1040;
constexpr int16_t RT_TARGETS = 39;
constexpr int16_t RT_HOT_OBJECTS = 30;

int ex_send_response(uint32_t response, ResponseMessage* message);
// Message 17 shows a response's own display (its button, field or clock),
// 18 erases it: the handler's answer.
int32_t ex_response_message(uint32_t response, int message);
// A time-limit response's countdown ran out: the interaction's entry text
// is published and the response runs.
void ex_time_limit_expired(uint32_t response);
uint32_t ex_broadcast_responses(uint32_t interaction, int32_t code);
using PerpetualVisit = int (*)(uint32_t response, void* data);
void ex_for_each_perpetual(PerpetualVisit visit, void* data);
void ex_add_perpetual(uint32_t response, int position);
void ex_drop_perpetual(uint32_t response);
int ex_is_perpetual_listed(uint32_t response);
int ex_perpetual_count();
int ex_response_area(uint32_t response, win::RECT* out);
void ex_compute_response_area(uint32_t response, win::RECT* out);
int ex_response_lists_object(uint32_t response, int16_t tag, uint32_t icon, int16_t number);
void ex_load_preset_entry(uint32_t interaction, int forced, int force_focus);
int ex_interaction_has_kind(uint32_t interaction, int type);
void ex_remove_perpetuals_within(uint32_t icon);
int ex_conditional_task(int32_t response, int32_t unused);
int ex_response_type(uint32_t response);
int ex_responses_module(EngineMessage* message);
// The branch kind a response runs with (bits 13-14 of its run-time word).
int ex_branch_kind(uint32_t response);

// The trigger handler of type 2.
void ex_response_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);
