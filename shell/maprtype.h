// The Response Type dialog (131) that a new response asks for.
#pragma once

#include "store/node.h"

// Runs the Response Type dialog on a new response, as the first (and last)
// of its batch, unless a batch of pasted responses is already set for it.
// Without the dialogs subsystem started (its handler unset) nothing runs.
// Every call is counted, run or not.
void map_response_type_dialog(IconId icon);
// The same for a response of a paste or drop of several, `first` to `last`
// being the responses placed: the type chosen goes to each of them.
void map_response_type_dialog_for(IconId icon, IconId first, IconId last);
int map_response_type_dialog_count();
