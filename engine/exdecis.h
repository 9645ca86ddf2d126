// The decision icon: choosing a path by its branching mode, repeating by its
// repeat mode, its time limit, and the click-or-key watch that ends a
// decision repeated until a click or key.
#pragma once

#include <cstdint>

struct NodeMessage;

// Decision attributes and expressions.
constexpr uint32_t EXD_BRANCHING = 0x2000318;
constexpr uint32_t EXD_REPEAT = 0x20005E0;
constexpr uint32_t EXD_RESET_PATHS = 0x2000102;
constexpr uint32_t EXD_SHOW_TIME = 0x2000204;
constexpr int16_t EXD_REPEAT_COUNT = 1002;
constexpr int16_t EXD_UNTIL_TRUE = 1003;
constexpr int16_t EXD_PATH_NUMBER = 1004;
constexpr int16_t EXD_TIME_LIMIT = 1005;

int ex_decision_node(NodeMessage* message);
// The path a pass would take now (1-based, 0 for none); marks every path
// unused first when none is.
int ex_decision_choose(uint32_t decision);
void ex_decision_timed_out(uint32_t decision);
// Every path of the decision unused again; one path unused again; whether
// any path of the decision is still unused.
void ex_decision_reset_paths(uint32_t decision);
void ex_decision_path_available(uint32_t path);
int ex_decision_path_test(uint32_t decision);
uint32_t ex_timed_out_decision();
void ex_set_timed_out_decision(uint32_t decision);

void ex_arm_click_watch(int on);
// The first click or key while the watch is armed: 1 (the input is taken).
int ex_click_watch_hit();
int ex_click_watch_done();
