// The Response Type dialog (131) that a new response asks for.
#pragma once

#include "store/node.h"

// Runs the Response Type dialog on a new response, as the first (and last)
// of its batch, unless a batch of pasted responses is already set for it.
// Without the dialogs subsystem started (its handler unset) nothing runs.
// Every call is counted, run or not.
void map_response_type_dialog(IconId icon);
int map_response_type_dialog_count();
