// Services of the graphics and display objects subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

int curs_init();
void curs_shutdown();
int button_init();
void button_shutdown();
int fm_init();
void fm_shutdown();
int qniml_init();
void qniml_set_context(void* host_object);
void qniml_shutdown();

// Per-file services the icon store calls when it makes or opens a file.
void button_file_new(int file);
void curs_load_file(int file);
void button_load_file(int file);

// The transitions' step pacing: waits for step `step` of `count` over the
// duration from `start`; 1 to go on, 0 when interrupted.
int fx_pace(uint32_t start, uint32_t duration, int count, int step);
// Plays the pending transition for one rectangle of a screen update: copies
// the changed rectangle from the offscreen source to the destination.
// Answers 1, as a transition that ran to its end does.
int fx_play_transition(win::HDC destination, win::HDC source, const win::RECT* changed, const win::RECT* area,
                       int32_t number, uint32_t icon, int16_t tag);

// A point of a stored motion path (32-byte points, x and y as i16 at their
// start) at a 16.16 fraction of its length, along straight segments; false
// when the path has no point.
bool curve_stored_point_at(const uint8_t* points, uint32_t length, int32_t fraction, int32_t* x, int32_t* y);

// The cursor module: a file's own cursor carried into another file keeps
// its number.
int curs_carry_to_file(int source, int cursor, int target);
