// Flowline edits through a map window: placing new and moved icons with
// their defaults, moving icons with Undo, branch and status cycling, the
// confirmation of partly selected containers, keeping an attached icon
// visible, and grouping and ungrouping.
#pragma once

#include <cstdint>

#include "shell/cmdact.h"
#include "store/node.h"
#include "win/user.h"

struct MapDropRequest {
  int16_t type = 0;
  IconId icon = 0;  // 0: create a new icon; receives the placed icon
  bool record = false;
  bool do_not_open = false;
  int* needs_type = nullptr;  // set to 1 when the new response needs its type
};

IconId map_drop_at_point(win::HWND window, int16_t type, win::POINT point, IconId* icon, bool record);
int map_drop_at_paste_hand(MapDropRequest* request);
IconId map_place_icon(win::HWND window, int position, IconId parent, int list, int16_t type, IconId* icon,
                      bool record);
IconId map_create_icon_at(int position, IconId parent, int list, int16_t type, IconId icon);
void map_new_icon_defaults(IconId icon);
bool map_response_needs_type(IconId icon);

void map_cycle_branch(IconId icon);
void map_cycle_status(IconId icon);

// Operation 1 Cut, 2 Copy, 4 Delete, 35 Change properties; false: cancelled.
bool map_confirm_attached_selection(int operation);
void map_select_all_attached(IconId container);
void map_scroll_list_to_icon(win::HWND window, IconId icon);

// A move: the action holds the window, the icon, the drop point and the
// old parent, list (place[0]) and position (place[1]). 0 when refused.
int map_move_icon(EditAction* action);
int map_undo_move(EditAction* action);
void map_delete_moved_icon(IconId icon);
// The same, leaving the remembered Undo action alone (Clear carries it).
void map_clear_icon(IconId icon);
void map_unlink_for_move(IconId icon);
void map_link_moved(IconId icon, int position, IconId parent, int list);

IconId map_can_group();
IconId map_ungroup_target(const EditAction* action);
bool map_ungroup_is_empty(const EditAction* action);
// The action's saved set holds the selection; 1 on success.
int map_group(EditAction* action);
int map_ungroup(EditAction* action);
