// The map window's context menus.
#include "shell/popmenu.h"

#include "frame/str.h"
#include "shell/maputil.h"
#include "shell/menu.h"
#include "shell/menustat.h"
#include "store/ndattr.h"
#include "win/user_menu.h"

using namespace win;

namespace {

// Set only while popmenu_show is inside TrackPopupMenu, which does not return until the menu
// closes.
HMENU g_tracking;

// Edit > Cut, Copy and Clear, and Modify > Icon's commands.
constexpr int kEditMenu = 2;
constexpr int kModifyMenu = 5;
constexpr int kModifyIconPopup = 2;
constexpr int kEditCut = 128, kEditCopy = 129, kEditClear = 132, kEditSelectAll = 133;
constexpr int kIconProperties = 251;

bool preview_shows(IconId icon) {
  if (!icon || !nd_is_valid_icon(icon)) return false;
  switch (nd_icon_type(icon)) {
    case ND_DISPLAY:
    case ND_INTERACTION:
    case ND_MOVIE:
    case ND_SOUND:
      return true;
    default:
      return false;
  }
}

// Walks from the menu bar to Modify, its pop-up at position 2 and the command in it. A missing
// link on the way counts as disabled, which makes popmenu_build remove the item.
bool modify_icon_enabled(int command) {
  AuthoringPopupMenu* modify = menu_find_menu(kModifyMenu);
  MenuItem* icon_popup = modify ? modify->ItemAt(kModifyIconPopup) : nullptr;
  Submenu* sub = icon_popup ? icon_popup->GetSubmenu() : nullptr;
  MenuItem* item = sub ? sub->Find(command) : nullptr;
  return item && item->enabled();
}

void enable(HMENU menu, int id, bool on) {
  EnableMenuItem(menu, UINT(id), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

int popmenu_command(int id) {
  switch (id) {
    case POPMENU_CUT:
      return kEditCut;
    case POPMENU_COPY:
      return kEditCopy;
    case POPMENU_DELETE:
      return kEditClear;
    case POPMENU_SELECT_ALL:
      return kEditSelectAll;
    default:
      // Both id ranges run in the same order, so the distance carries over: 5005 gives 251 and
      // 5013 gives 259.
      if (id >= POPMENU_PROPERTIES && id <= POPMENU_LIBRARY_LINKS)
        return kIconProperties + (id - POPMENU_PROPERTIES);
      return 0;
  }
}

HMENU popmenu_build(const PopMenuRequest& r) {
  const char* name = r.kind == POPMENU_BACKGROUND ? "MapPopMenu"
                     : r.kind == POPMENU_ICON     ? "MapIconPopMenu"
                                                  : nullptr;
  if (!name) return HMENU();
  HMENU bar = LoadMenuA(str_instance(), name);
  if (!bar) return HMENU();
  HMENU popup = GetSubMenu(bar, 0);
  // The pop-up outlives the menu it came in.
  if (popup) RemoveMenu(bar, 0, MF_BYPOSITION);
  DestroyMenu(bar);
  if (!popup) return HMENU();
  // The states copied below come from the menu bar's items, so those are brought up to date first.
  menu_update_states();
  if (r.kind == POPMENU_BACKGROUND) {
    const IconId map = map_window_root(r.window);
    // The attribute is read from node 1 of the map's file, not from the map shown, so one setting
    // serves the whole piece. Without a map or a valid root the item is left unchecked.
    const IconId root = map ? nd_make_id(nd_id_file(map), 1) : 0;
    const bool shown = root && nd_is_valid_icon(root) && nd_get_attr(root, POPMENU_ATTR_SCROLLBARS) != 0;
    CheckMenuItem(popup, POPMENU_SCROLLBARS, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
    return popup;
  }
  enable(popup, POPMENU_CUT, menu_nested_item_enabled(kEditMenu, 0, kEditCut) != 0);
  enable(popup, POPMENU_COPY, menu_nested_item_enabled(kEditMenu, 0, kEditCopy) != 0);
  enable(popup, POPMENU_DELETE, menu_nested_item_enabled(kEditMenu, 0, kEditClear) != 0);
  enable(popup, POPMENU_PREVIEW, preview_shows(r.icon));
  for (int id = POPMENU_PROPERTIES; id <= POPMENU_LIBRARY_LINKS; ++id)
    if (!modify_icon_enabled(popmenu_command(id))) RemoveMenu(popup, UINT(id), MF_BYCOMMAND);
  // With all of those gone, their separator goes too.
  const int last = GetMenuItemCount(popup) - 1;
  // A last index of 0 or -1 (one item or none) is left alone.
  if (last > 0 && (GetMenuState(popup, UINT(last), MF_BYPOSITION) & MF_SEPARATOR))
    RemoveMenu(popup, UINT(last), MF_BYPOSITION);
  return popup;
}

int popmenu_show(const PopMenuRequest& r) {
  HMENU popup = popmenu_build(r);
  if (!popup) return 0;
  POINT at = r.point;
  // TrackPopupMenu takes screen coordinates, while the request's point is in client ones.
  ClientToScreen(r.window, &at);
  g_tracking = popup;
  TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, r.window, nullptr);
  g_tracking = HMENU();
  // The choice reaches the window as a posted WM_COMMAND that carries only the id, so the menu
  // need not outlive the tracking.
  DestroyMenu(popup);
  return 1;
}

HMENU popmenu_tracking() {
  return g_tracking;
}
