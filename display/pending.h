// Services of the graphics and display objects subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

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

// The cursor module: a file's own cursor carried into another file keeps
// its number.
int curs_carry_to_file(int source, int cursor, int target);
