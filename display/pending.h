// Services of the graphics and display objects subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"
