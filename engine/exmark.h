// The marks of an interaction: the check boxes that hot spots with "Mark
// on Match" show beside their areas, checked once they have matched, drawn
// by one display object of the interaction (its object 3).
#pragma once

#include <cstdint>

#include "display/dispobj.h"

constexpr int EX_MARKS_OBJECT = 3;
constexpr uint32_t RO_MARK_ON_MATCH = 0x10B0308;

// A child hot spot with a mark (with the flag, also perpetual).
bool ex_has_marks(uint32_t interaction, int16_t flag);
void ex_show_marks(uint32_t interaction);
void ex_erase_marks(uint32_t interaction);
// The mark's rectangle of a hot spot with a mark; false for others.
bool ex_mark_rect(uint32_t response, win::RECT* out);
// Adds the response's mark, and the rectangle (grown to 24 by 24 at
// least) when given, to the marks object's update lists.
void ex_refresh_mark(uint32_t response, const win::RECT* rect);
void ex_response_area_changed(uint32_t response);
int32_t ex_marks_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
