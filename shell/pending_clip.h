// The icon clipboard's edit actions and the palette change of the map
// utilities until they are built: Cut, Copy, Paste and the put-backs are
// refused (0, so no last action is kept); Clear unlinks and deletes the
// action's saved icons without keeping them for Undo. See
// docs/placeholders.md.
#pragma once

struct EditAction;

int clip_carry_out_action(EditAction* action);
int clip_clear(EditAction* action);
int map_palette_action(EditAction* action);
