// What the map window's mouse and keys call of services not built yet:
// opening icons, previews, a sprite's display name and the library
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

// map_preview_icon: shell/mapprev.h.
#include "shell/mapprev.h"

// A sprite's display name from its plug-in: no plug-ins yet, so none (0).
int sprite_display_name(IconId icon, char* buffer, int size);

void map_mouse_placeholders_reset();
