// The decision icon's properties dialog (105) and the decision path's (132).
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitm.h"
#include "win/types.h"

// Declares the numbers, items, attribute keys and handlers of the decision and path dialogs; the
// handlers receive events once dlgdecis_register has run.
constexpr int DLGDECIS_DIALOG = 105;
constexpr int DLGDECIS_PATH_DIALOG = 132;

// Two dialogs share this enumeration, so a number has meaning only together with its dialog.
enum DlgDecisItem : int {
  DDI_TIME_LIMIT = 18,
  DDI_SHOW_TIME = 20,
  DDI_REPEAT = 22,
  DDI_TIMES = 23,
  DDI_CONDITION = 24,
  DDI_REPEAT_BLANK = 25,
  DDI_BRANCH = 27,
  DDI_PATH_BLANK = 28,
  DDI_PATH_EXPR = 29,
  DDI_RESET_PATHS = 30,
  // The path dialog.
  DDI_PATH_SYMBOL = 8,
  DDI_PATH_OPEN = 9,
  DDI_PATH_ERASE = 11,
  DDI_PATH_PAUSE = 12,
};

// The decision's settings.
constexpr int32_t DLGDECIS_SHOW_TIME_KEY = 0x02000204;
constexpr int32_t DLGDECIS_REPEAT_KEY = 0x020005E0;
constexpr int32_t DLGDECIS_BRANCH_KEY = 0x02000318;
constexpr int32_t DLGDECIS_RESET_KEY = 0x02000102;

void dlgdecis_register();

int32_t dlgdecis_event(int event, DialogEvent* record);
const DialogItemEntry* dlgdecis_table();
// Both layout calls read the icon's stored attribute, so store a new choice before calling them.
void dlgdecis_layout_repeat(win::HWND window);
void dlgdecis_layout_branch(win::HWND window);

int32_t dlgdecis_path_event(int event, DialogEvent* record);
const DialogItemEntry* dlgdecis_path_table();
