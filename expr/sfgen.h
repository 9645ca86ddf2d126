// The general and platform functions of the running piece: the
// presentation window, menu and task bars, keys and the mouse, media
// playback control, records saving, printing, tracing, resetting
// variables, the windows of user-code libraries and the platform test.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfgenBodies[];
extern const int kSfgenBodyCount;
