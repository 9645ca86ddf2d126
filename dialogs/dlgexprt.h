// The Export Media dialog (template 203): the folder the media of a piece
// is written to, the icons exported (the selected ones or all), and whether
// the icons are linked to the written files; OK checks the folder, offers
// to create it, remembers it and runs the export.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "store/node.h"

constexpr int DLGEXPRT_DIALOG = 203;
enum : int {
  DLGEXPRT_FOLDER = 5,
  DLGEXPRT_BROWSE = 6,
  DLGEXPRT_SELECTED = 8,
  DLGEXPRT_ALL = 9,
  DLGEXPRT_LINK = 10,
  DLGEXPRT_SEPARATOR = 11,
};
constexpr int DLGEXPRT_MSG_NO_FOLDER = 268;
constexpr int DLGEXPRT_MSG_CREATE = 269;
constexpr int DLGEXPRT_MSG_CANNOT_CREATE = 270;
constexpr int DLGEXPRT_MSG_INVALID = 271;

int32_t dlgexprt_event(int event, DialogEvent* record);
// Runs the dialog for the icon whose map it exports from; the export runs
// when OK is pressed with a folder that passed the check.
int dlgexprt_run(IconId start);
// The check OK makes of the folder text: 1 when it passes (the folder
// exists, or was made level by level on Yes); 0 with the message shown.
int dlgexprt_check_folder(const char* text);
void dlgexprt_install();
