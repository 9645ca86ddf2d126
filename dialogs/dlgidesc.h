// The Description window: edits an icon's free description text.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"

constexpr int DLGIDESC_DIALOG = 206;
// The icon's node-data tag holding its description, a NUL-ended text.
constexpr int16_t DLGIDESC_TAG = 83;

enum DlgIdescItem : int {
  DDSI_HELP = 3,
  DDSI_LINE = 4,
  DDSI_TEXT = 6,
};

void dlgidesc_register();
int32_t dlgidesc_event(int event, DialogEvent* record);
