// The palette change of the map utilities until it is built. See docs/placeholders.md.
#pragma once

struct EditAction;

int map_palette_action(EditAction* action);
