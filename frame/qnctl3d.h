// The optional 3-D dialog controls library of systems older than the
// version-4 shell.
#pragma once

#include "win/kernel.h"

int ctl3d_load();
int ctl3d_loaded();
int ctl3d_active();
void ctl3d_unload();
// The calls the program makes once the library is bound.
void ctl3d_register_program(win::HINSTANCE instance);
void ctl3d_unregister_program(win::HINSTANCE instance);
void ctl3d_color_change();
