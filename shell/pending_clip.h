// The palette change of the map utilities and the style conflict dialog of
// a paste until they are built. See docs/placeholders.md.
#pragma once

struct EditAction;

int map_palette_action(EditAction* action);
// Dialog 173: whether pasted styles keep the target's style of the same
// name (1) or their attributes in a new style (2); 0 cancels.
int dlg_style_conflict_ask();
