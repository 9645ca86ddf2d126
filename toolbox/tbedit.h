// The primitives every tool and command of the display editor changes the
// edit list with: adding, deleting, selecting and deselecting objects.
// Objects stay in the list while the display is open: deleting clears the
// live flag, and dead objects are purged when the display is committed.
#pragma once

#include <cstdint>

#include "display/dispobj.h"

// Flags the editor sets on the objects it adds: selected, bit 2, live.
constexpr uint16_t TB_ADDED_FLAGS = 0x15;
// A selected live object.
constexpr uint16_t TB_SELECTED_LIVE = 0x11;

uint32_t tb_add_object(DisplayObject* record);
int tb_delete_object(DisplayObject* object);
void tb_delete_selected(DisplayList* list);
int tb_select_object(DisplayObject* object, int select);
int tb_select_list(DisplayList* list, int select);
int tb_deselect_all();
