// The Response Type dialog (131) that a new response asks for, in its least
// form until the response dialogs are built. See docs/placeholders.md.
#pragma once

#include "store/node.h"

// The Response Type dialog (131) for a new response: not built yet, the
// type stays as it is; the calls are counted for tests.
void map_response_type_dialog(IconId icon);
int map_response_type_dialog_count();
