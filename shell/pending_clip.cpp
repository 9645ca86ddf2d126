// Clipboard-related actions in their least form.
#include "shell/pending_clip.h"

int map_palette_action(EditAction*) {
  return 0;
}
