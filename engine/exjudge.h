// Judging a learner action against the armed responses, and the judge
// store (engine module 6): the event kept for a Continue branch and the
// incremental text-matching states.
#pragma once

#include <cstdint>

#include "engine/exresp.h"
#include "frame/set.h"

int ex_judge(const JudgeEvent* event, uint32_t* out);
int ex_judge_interaction(uint32_t interaction, const JudgeEvent* event, uint32_t* out);
uint32_t ex_next_continue_match(uint32_t interaction, uint32_t response);
uint32_t ex_pending_tries_match(uint32_t interaction);
int ex_judge_entry();
int ex_response_matches(uint32_t interaction, uint32_t response, const JudgeEvent* event, int tries);
int ex_response_active(uint32_t response);
void ex_save_event(uint32_t interaction, const JudgeEvent* event);
int ex_load_event(uint32_t interaction, JudgeEvent* out);
void ex_clear_event(uint32_t interaction);
void ex_save_match_state(uint32_t response, KeySet set);
KeySet ex_load_match_state(uint32_t response);
void ex_clear_match_states(uint32_t interaction);
int ex_hot_object_at(uint32_t* icon, int16_t* number, uint32_t response, int32_t x, int32_t y);
int ex_judge_module(EngineMessage* message);
