// The display data of an icon as the presentation and the drawing code find
// it: the icon's own picture, or the picture of the library icon it is
// linked to.
#pragma once

#include <cstdint>

// The record of the picture an icon's display shows (file in the high
// word); 0 for an icon that is not valid, has none, or whose link is broken.
uint32_t cl_display_record(uint32_t icon);
