// Clipboard edit actions in their least form.
#include "shell/pending_clip.h"

int clip_carry_out_action(EditAction*) {
  return 0;
}

int map_palette_action(EditAction*) {
  return 0;
}
