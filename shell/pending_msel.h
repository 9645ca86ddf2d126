// The map selection services the flowline edits call, in their least
// working form over the selection sets of shell/pending until the map
// utilities are built, and storing a number as an icon expression. See
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/user.h"

bool map_icon_selected(IconId icon);
// Select or deselect, redrawing the icon's symbol.
void map_select_icon(IconId icon);
void map_deselect_icon(IconId icon);
// Deselects every selected icon shown in the window's map.
void map_deselect_all(win::HWND window);
// Stores an integer as a compiled expression of the icon under a tag (1000
// to 2999, not 1001), its references under the tag + 2000; 0 or 8006 for
// a missing icon, a bad tag or a compile error, else the store's result.
int map_set_expr_number(IconId icon, int16_t tag, int32_t value);

// The Response Type dialog (131) for a new response: not built yet, the
// type stays as it is; the calls are counted for tests.
void map_response_type_dialog(IconId icon);
int map_response_type_dialog_count();
