// The map window's context menus: "MapPopMenu" for a right click on the
// background and "MapIconPopMenu" for one on an icon, loaded from the
// program's resources, their items enabled as the menu bar's are, tracked
// with the right button and answered by the map window's commands.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/user.h"

enum : int {
  POPMENU_BACKGROUND = 1,  // "MapPopMenu"
  POPMENU_ICON = 2,        // "MapIconPopMenu"
};

// The context menus' command ids.
enum : int {
  POPMENU_PREVIEW = 5001,
  POPMENU_CUT = 5002,
  POPMENU_COPY = 5003,
  POPMENU_DELETE = 5004,
  POPMENU_PROPERTIES = 5005,
  POPMENU_LIBRARY_LINKS = 5013,
  POPMENU_SELECT_ALL = 5014,
  POPMENU_SCROLLBARS = 5015,
};

// The piece root's attribute that shows a map's scroll bars.
constexpr uint32_t POPMENU_ATTR_SCROLLBARS = 0x02080520;

struct PopMenuRequest {
  win::HWND window;
  win::POINT point;  // in the window's client coordinates
  int kind = 0;
  IconId icon = 0;
};

// The editor command a context-menu item stands for; 0 for any other id.
int popmenu_command(int id);
// The pop-up of a request, its items enabled, checked or removed; null for
// other kinds or when the resource cannot be loaded. The caller destroys it.
win::HMENU popmenu_build(const PopMenuRequest& request);
// Builds the menu and tracks it at the point; its choice is posted to the
// window as WM_COMMAND. 1 when a menu was shown, else 0.
int popmenu_show(const PopMenuRequest& request);
// The menu being tracked (null when none): what a test looks at.
win::HMENU popmenu_tracking();
