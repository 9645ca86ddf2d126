// Text styles as the author settles them: the question a paste asks when
// its styles carry this file's style names with other attributes.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"

constexpr int DLGSTYLE_CONFLICT_DIALOG = 173;

enum DlgStyleConflictItem : int {
  DSCI_KEEP_NAME = 3,        // radio: the target's style of the name is used
  DSCI_KEEP_ATTRIBUTES = 4,  // radio: the pasted attributes in a new style
  DSCI_NAMES = 102,          // the clashing names
};

// The answers of the style conflict question.
enum DlgStyleConflictAnswer : int {
  DLGSTYLE_KEEP_NAME = 0,
  DLGSTYLE_KEEP_ATTRIBUTES = 1,
  DLGSTYLE_CANCEL = 2,
};

// Runs dialog 173 modally over the defined styles of `source` whose names
// `target` has with other attributes. While the author side waits for a
// wizard that pastes on its behalf nobody is there to answer: the names are
// kept without asking.
int dlgstyle_ask_paste_conflict(int source, int target);
// The clashing names, joined by ", " (at most `size` - 1 characters).
void dlgstyle_conflicting_names(int source, int target, char* buffer, int size);

int32_t dlgstyle_conflict_event(int event, DialogEvent* record);
void dlgstyle_register();
