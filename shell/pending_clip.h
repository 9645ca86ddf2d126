// The icon clipboard's Paste and the palette change of the map utilities
// until they are built: both are refused (0, so no last action is kept).
// See docs/placeholders.md.
#pragma once

struct EditAction;

int clip_carry_out_action(EditAction* action);
int map_palette_action(EditAction* action);
