// The engine's services to the display editor: showing an edited icon's
// display again where it stood, the lowest object of the topmost layers,
// telling the topmost objects the editing state, the common handling of
// fixed-size objects, and saving and restoring the state of an icon's
// objects around an edit.
#pragma once

#include <cstdint>
#include <vector>

#include "display/dispobj.h"

// Shows the icon's display object again at the layer with its top-left at
// the position (none: where it comes) and invalidates it; its id, 0 when
// the icon shows nothing.
uint32_t ex_reshow_icon(uint32_t icon, int32_t layer, const win::POINT* position);
// The id of the lowest object of the topmost layers whose layer is at
// least `layer` and whose flags meet `mask` (0: any), skipping the objects
// of `excluded` (0: none); 0 when there is none.
uint32_t ex_top_layer_object(int32_t layer, uint16_t mask, uint32_t excluded);
// Tells the objects of the topmost layer the editing state: 4 while a
// display is open for editing, 0 after.
void ex_refresh_top_objects(int state);
// The first handling of fixed-size objects: true when handled with the
// answer in *answer. The handle hit test answers 0, a new rectangle keeps
// the old size centred on the new one's centre, and a selected object is
// hit through its handles.
bool ex_fixed_object_filter(DisplayObject* object, int32_t code, DisplayMessageArgs* args, int32_t* answer);

// The saved state of one engine object of an icon.
struct ExObjectState {
  uint32_t id;
  uint16_t flags;
  ObjRect bounds;
};
std::vector<ExObjectState> ex_save_object_states(uint32_t icon);
void ex_restore_object_states(const std::vector<ExObjectState>& states);
