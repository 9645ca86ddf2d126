// Placeholders of the services the map mouse and keys call.
#include "shell/pending_mouse.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "shell/cmdact.h"
#include "shell/maplay.h"
#include "shell/mark.h"
#include "win/gdi.h"
#include "win/user_messages.h"

int sprite_display_name(IconId, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}

void map_mouse_placeholders_reset() {}
