// The selection for editing in the paused presentation: which icon's
// response areas show their editing outlines (and, for an interaction,
// its text field's dotted frame) so that the author can move them there.
#pragma once

#include <cstdint>

// Kinds: 0 none, 1 an icon's display objects with the areas of its active
// responses, 2 the interaction's text-entry field, any other value every
// response area of the icon (a response: its own). An icon of 0 with a
// kind other than 0 means the current icon. Selecting what is already
// selected does nothing.
void ex_select_for_editing(int kind, uint32_t icon);
// Forgets the selection without touching the screen: the engine's objects
// are gone or not yet made (the engine starts, restores or frees).
void ex_forget_editing_selection();
int ex_editing_kind();
uint32_t ex_editing_selected_icon();
