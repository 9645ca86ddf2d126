// The video setup dialog (Preferences): the devices of the "*.vdr" drivers
// and the free serial ports in three lists, and the author's choice taken
// on OK.
#pragma once

constexpr int VDO_SETUP_DIALOG = 221;
// The dialog's items.
enum : int {
  VDO_SETUP_HIDDEN_EDIT = 4,
  VDO_SETUP_ICON = 5,
  VDO_SETUP_LINE_LEFT = 6,
  VDO_SETUP_LINE_RIGHT = 7,
  VDO_SETUP_OVERLAYS = 9,
  VDO_SETUP_PLAYERS = 11,
  VDO_SETUP_PORTS = 13,
  // Posted when there is nothing to choose from: video goes inert.
  VDO_SETUP_NO_VIDEO = 103,
};

// Runs the dialog: 1 after OK, 2 after Cancel, 0 when video was switched
// off because no driver or port was there.
int video_setup_dialog();
// Makes the dialog the video setup's (start-up of the authoring program).
void video_setup_install();
