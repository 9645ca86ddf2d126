// The engine's media table by kind: the entry that makes the shown objects
// of an icon read their media again, one per media kind. The engine's
// hook installation enters the media subsystem's entries (media elements:
// med_elem_refresh_icon); callers reach them through the table, none in
// the engine yet.
#pragma once

#include <cstdint>

#include "store/node.h"

struct DisplayList;

// The kinds the table holds.
enum : uint32_t { EX_MEDIA_ELEMENTS = 1, EX_MEDIA_KINDS = 2 };

// An entry: the icon, two values of the caller's, and the display list
// whose objects show the icon. 0 or the entry's error.
using ExMediaRefresh = int (*)(IconId icon, int32_t a, int32_t b, DisplayList* list);

// Sets the entry of a kind (none: clears it); a kind outside the table is
// ignored.
void ex_set_media_refresh(uint32_t kind, ExMediaRefresh entry);
ExMediaRefresh ex_media_refresh_entry(uint32_t kind);
// Enters the media subsystem's entries (the engine's start-up).
void ex_media_table_init();
// Calls the entry of the kind: its answer, 0 when the kind has none.
int ex_media_refresh(uint32_t kind, IconId icon, int32_t a, int32_t b, DisplayList* list);
