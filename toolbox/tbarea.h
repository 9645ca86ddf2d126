// The pointer tool on a response's area in the paused presentation window:
// a press on the area starts moving it, or resizing it from the handle at
// its bottom-right corner; moves follow the pointer and the release ends
// the track. The rectangle is stored as it follows.
#pragma once

#include <cstdint>

#include "store/node.h"

// The handle's reach from the corner, in pixels.
constexpr int TB_AREA_HANDLE = 6;

// Starts a track when (x, y) lies on the response's area; `resizable` 0
// keeps its size whatever part is grabbed. 1 when tracking began.
int tb_area_mouse_down(IconId response, int32_t x, int32_t y, int resizable);
// 1 when a track of `response` took the move (the rectangle follows it);
// a track made for another response is left alone.
int tb_area_mouse_move(IconId response, int32_t x, int32_t y);
// 1 when a track of `response` ended here.
int tb_area_mouse_up(IconId response, int32_t x, int32_t y);
int tb_area_tracking();
// Ends any track without moving the area (a dialog closing or showing a
// page, a release that never arrived).
void tb_area_reset();
