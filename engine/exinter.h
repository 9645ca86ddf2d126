// The interaction icon: its node handler, starting a matched response, the
// branch decision after a response's map, and the ways a response starts
// from outside the judge.
#pragma once

#include <cstdint>

int ex_match_response(uint32_t response, int counts_as_try);
int ex_interaction_branch(uint32_t interaction, uint32_t response);
int ex_prejudge_entry(uint32_t interaction);
int ex_press_default_button();
void ex_choose_response(uint32_t response);
int ex_is_in_interaction(uint32_t interaction);
void ex_hold_area_match(uint32_t response);
void ex_release_area_match();
// A Return response held after its branch: releasing the area match also
// erases the displays shown since its entry.
void ex_hold_return(uint32_t response);
uint32_t ex_held_return();
uint32_t ex_first_incomplete_response(uint32_t interaction);
int ex_tries(uint32_t interaction);
struct NodeMessage;
int ex_interaction_node(NodeMessage* message);
int ex_all_responses_perpetual(uint32_t interaction);
// The interaction's last matched response (LastMatched), the decision's
// last path, the framework's current page; 0 for other icons.
uint32_t ex_last_match(uint32_t icon);
// PresetEntry was assigned: the next wait takes it even when empty.
void ex_clear_entry_preset();
