// The engine's context module: the framework icon's node handler, the
// expiry check and control of countdowns (time limits of responses,
// decisions and wait icons), and the piece's inactivity time-out.
#pragma once

#include <cstdint>

struct NodeMessage;

int ex_framework_node(NodeMessage* message);
// Registers the framework's entry pane displays to be erased when the
// framework is left.
void ex_erase_entry_pane(uint32_t framework);

// Countdowns.
int ex_countdown_expired(uint32_t icon);
void ex_restart_countdowns(uint32_t icon, uint32_t millis, int only_unexpired);
void ex_hold_countdowns(uint32_t icon);
void ex_release_countdowns(uint32_t icon);
void ex_pause_child_countdowns(uint32_t container);
// The smallest positive time left among the countdowns of the icon and its
// children, in milliseconds; 0 when none.
uint32_t ex_time_remaining(uint32_t icon);

// The inactivity time-out.
void ex_set_time_out_target(uint32_t icon);
void ex_set_time_out_limit(double seconds);
double ex_time_out_limit();
double ex_time_out_remaining();
uint32_t ex_time_out_target();
int ex_time_out_configured();
int ex_time_out_armed();
// Arms the time-out when it is not armed; disarms it.
void ex_time_out_arm();
void ex_time_out_disarm();
void ex_time_out_fire();
// The (1, 1) run of the clock task.
int ex_time_out_tick();
// The message pump and idle step: an input message postpones the time-out;
// after any message a configured, unarmed time-out is armed.
int ex_time_out_watching();
void ex_time_out_input();
void ex_time_out_after_message();

// The module state kept with the clock module: four values.
void ex_context_state(int32_t out[4]);
void ex_context_restore(const int32_t in[4]);
void ex_context_reset();
