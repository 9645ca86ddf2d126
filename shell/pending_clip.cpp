// Clipboard-related actions and dialogs in their least form.
#include "shell/pending_clip.h"

int map_palette_action(EditAction*) {
  return 0;
}

int dlg_style_conflict_ask() {
  return 1;
}
