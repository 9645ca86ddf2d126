// Response editing in the paused presentation: the selection for editing
// (which icon's response areas show their editing outlines and, for an
// interaction, its text field's dotted frame), and bringing the running
// responses up to date after the author changed, retyped, added or deleted
// responses while the piece is paused.
#pragma once

#include <cstdint>

#include "frame/set.h"

// Kinds: 0 none, 1 an icon's display objects with the areas of its active
// responses (and of the listed perpetual responses), 2 the interaction's
// text-entry field, any other value every response area of the icon (a
// response: its own). An icon of 0 with a kind other than 0 means the
// current icon. Selecting what is already selected does nothing. The answer
// of the last step (the last response's answer to its outline message).
int ex_select_for_editing(int kind, uint32_t icon);
// Forgets the selection without touching the screen: the engine's objects
// are gone or not yet made (the engine starts, restores or frees).
void ex_forget_editing_selection();
int ex_selected_kind();
uint32_t ex_selected_icon();

// Takes the response down and arms it again with its present settings:
// its triggers, button, outline, countdown and menu item go, and when its
// interaction is `waiting` (the kernel waits there) it is prepared again,
// with its outline when a selection is shown.
void ex_reprepare_response(uint32_t response, uint32_t waiting);
// Takes down the responses among `deleted` (a set of icon ids) that are
// attached to `interaction` (when given) or listed as perpetual, each once:
// response message 1, off the perpetual list, and a marked hot spot's marks
// brought up to date. Only responses of the root's file are touched.
void ex_remove_deleted_perpetuals(KeySet deleted, uint32_t interaction, uint32_t root);
// Module 5's answer to an edit notice (kinds of engine/xv.h).
void ex_response_edit_notice(uint32_t kind, const uint8_t* record16);
// Module 5's answer to pause (0) and resume (1): the waiting interaction's
// field stops or starts taking keys.
void ex_response_pause_resume(int resume);
