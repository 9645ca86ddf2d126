// The system functions that change the flow of the running piece: GoTo,
// Restart, Quit, QuitRestart, JumpFile, JumpFileReturn, ResumeFile and
// ResumeFileName. Each hands the engine one pending request and stops the
// calculation; the engine carries it out when the calculation has ended.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfjumpBodies[];
extern const int kSfjumpBodyCount;
