// The drawing functions of the running piece: the current drawing style,
// shapes drawn at given points or dragged with the mouse into the calling
// calculation icon's shape group, colour values, the zooming rectangle and
// the overlap test of two icons' displays.
#pragma once

#include <cstdint>

#include "display/gfxutil.h"
#include "expr/ev_sfunc.h"

extern const SfBody kSfgrafBodies[];
extern const int kSfgrafBodyCount;

// The style as the functions keep it (for tests and the engine's state).
const ShapeStyle& sfgraf_style();
int32_t sfgraf_layer();
// 1 while a drag is in progress.
int sfgraf_dragging();
// Ends a drag without making its shape: the rubber band is erased, the
// mode restored and the window's device context released. Run when the
// window goes or the run stops or pauses.
void sfgraf_cancel_drag();

struct DisplayObject;
// Adds a copy of the record to the icon's drawing group of the record's
// drawing class (bits 1 to 3 of its flags) and layer, and shows it; its id,
// 0 when it could not be added.
uint32_t sf_add_display_object(uint32_t icon, DisplayObject* record, int32_t layer);

// The 48 bytes of the engine's saved state that hold the drawing style:
// set to the defaults on init (layer 0, no drag), read back on restore,
// written before a save.
void sf_engine_state_init(uint8_t* state48);
void sf_engine_state_restore(const uint8_t* state48);
void sf_engine_state_collect(uint8_t* state48);
