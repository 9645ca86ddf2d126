// What the map window's mouse and keys call of services not built yet:
// opening icons, the icon palette's drag, previews, the map's context
// menus, a sprite's display name and the library
// window's title editing; each in its least working form. See
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/node.h"
#include "win/user.h"

// Opening an icon (its content, or with Alt or Ctrl its properties; in
// branch mode the response's or path's properties): recorded only.

// The palette drag: keeps the mouse capture; released over a map window
// showing the same piece, a dragged icon is moved there (edit action 5)
// and a dragged flag (tool 13 start, 14 stop) is put down there; released
// elsewhere nothing happens.
void pal_begin_drag(win::HWND window, int tool, IconId icon);
bool pal_dragging();
// A mouse message while dragging; true when the drag took it.
bool pal_drag_mouse(win::HWND window, uint32_t msg, int x, int y);
void pal_cancel_drag();
struct PalDragRecord {
  int tool = 0;
  IconId icon = 0;
};
const std::vector<PalDragRecord>& pal_drag_log();

// The preview of an icon: none is built, so none opens (asks counted).
bool map_preview_icon(win::HWND window, IconId icon);
int map_preview_count();

// The context menus "MapIconPopMenu" and "MapPopMenu": not built; the one
// asked for is recorded and counts as shown (no command comes of it).
bool map_popup_menu(win::HWND window, const char* name, IconId icon, int x, int y);
const std::vector<std::string>& map_popup_log();

// A sprite's display name from its plug-in: no plug-ins yet, so none (0).
int sprite_display_name(IconId icon, char* buffer, int size);

// The library window's title editing: no library window yet.
bool lib_title_editing();
void lib_begin_title_edit(IconId icon);

void map_mouse_placeholders_reset();
