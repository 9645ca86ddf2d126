// The Edit and Modify menus' states while a display is open for editing,
// and Group, Ungroup, Bring to Front and Send to Back. Objects are never
// taken out of the edit list while it is open: grouping and restacking
// leave the old objects behind, dead, so that one Undo brings them back;
// the commit purges what is erased.
#pragma once

#include <cstdint>

#include "display/dispobj.h"

struct TbEditStates {
  bool can_undo = false;
  bool has_objects = false;
  bool has_selection = false;
  bool can_paste = false;
  bool can_group = false;
  bool can_ungroup = false;
  bool any_selected = false;
  bool not_locked = false;
};
TbEditStates tb_edit_states();
// The one selected live object of the edit list when its message function is
// `fn`; 0 when none, another kind or more than one is selected.
uint32_t tb_single_selected(DisplayMessageFn fn);
// The id of the one selected picture item when the display may be changed
// (Modify > Image Properties); 0 otherwise.
uint32_t tb_single_image_selected();
int tb_locked_in_charge();

void tb_group();
void tb_ungroup();
void tb_bring_to_front();
void tb_send_to_back();
// Groups the objects whose ids follow the first entry (byte length); the
// first entry becomes the new group's id. 1 also when there is nothing to
// group; 0 when memory fails (nothing changes then).
int tb_group_ids(uint32_t* ids, uint32_t length);
// The same without ending the undo step (undoing an Ungroup).
int tb_group_ids_in_step(uint32_t* ids, uint32_t length);
int tb_ungroup_one(uint32_t group_id);
// Forgets the update lists an object carries (copies and objects left
// behind: those lists belong to the pass of the object they came from).
void tb_clear_update_lists(DisplayObject* object);
// The Edit menu's commands the editor carries out itself: Undo (127), Clear
// (132) and Select All (133); the others go to the toolbox clipboard.
int tb_edit_command(int command);
// Modify menu commands the editor takes while it is in charge (250 Image
// Properties, 265 Group, 266 Ungroup, 267 Bring to Front, 270 Send to
// Back); 0 for any other.
int tb_modify_command(int command);
