// Services of the graphics and display objects subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

int qniml_init();
void qniml_set_context(void* host_object);
void qniml_shutdown();

// Per-file services the icon store calls when it makes or opens a file.

// The transitions' step pacing: waits for step `step` of `count` over the
// duration from `start`; 1 to go on, 0 when interrupted.
int fx_pace(uint32_t start, uint32_t duration, int count, int step);
// Plays the pending transition for one rectangle of a screen update: copies
// the changed rectangle from the offscreen source to the destination.
// Answers 1, as a transition that ran to its end does.
int fx_play_transition(win::HDC destination, win::HDC source, const win::RECT* changed, const win::RECT* area,
                       int32_t number, uint32_t icon, int16_t tag);
