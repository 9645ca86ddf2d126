// The engine's erase module: erase icons' "all but the listed", automatic
// erase of what a container showed while its children ran, the feedback of
// a response matched again, redisplay after an edit, storing a moved
// object's place, and the drawing group of a calculation's shapes.
#pragma once

#include <cstdint>

#include "display/dispobj.h"

// An entry of an erase icon's list: icon number in the erase icon's file
// and object number.
struct EraseListEntry {
  uint16_t icon_number;
  int16_t object;
};

// Erases (or, without `erase`, hides) every engine object but those of the
// listed icons of the erase icon's file; object 7 stands for an
// interaction's menu, which is removed instead.
void ex_erase_all_but(uint32_t erase_icon, const EraseListEntry* list, int16_t count, int16_t erase);
// Reads the icon's own erase list (data block 11) and erases all but it.
void ex_erase_all_but_listed(uint32_t erase_icon);

// 0 before next entry, 1 after next entry, 2 upon exit, 3 don't erase.
int16_t ex_erase_option(uint32_t icon);
void ex_note_done_display(uint32_t container, uint32_t icon);
void ex_record_display(uint32_t container, uint32_t icon);
void ex_add_display_key(uint32_t container, int stamp, int option);
// Erases the container's displays whose option is at most the level;
// level 2 also ends its erase state.
void ex_erase_displays(uint32_t container, int level);
void ex_erase_feedback(uint32_t interaction);
void ex_clear_erase_state(uint32_t container);
void ex_redisplay_icon(uint32_t icon);
void ex_store_object_geometry(DisplayObject* object);

// The drawing group of a calculation (object 10 of the icon).
DisplayObject* ex_drawing_group(uint32_t icon, int16_t drawing_class, int32_t layer);
int32_t ex_drawing_group_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
