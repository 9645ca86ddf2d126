// Services of the graphics and display objects subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

// The one icon that owns every selected display object of the presentation
// window: nothing is selected there yet (0).
uint32_t sim_selected_objects_icon();
// Converts the plug-in bitmaps of every display into ordinary bitmap items:
// the plug-in media objects are not built, so none is convertible.
void pig_convert_plugin_bitmaps();
