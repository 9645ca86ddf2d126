// The display editor's grid: marks shown over the display open for editing
// and the snapping of tool points to it. The two settings are independent:
// marks are 32 pixels apart, snapping is to multiples of 16.
#pragma once

#include "display/rlist.h"
#include "win/gdi.h"

constexpr int TB_GRID_MARK_STEP = 32;
constexpr int TB_GRID_SNAP_STEP = 16;
// The marks' colour when the background is not a mid grey.
constexpr win::COLORREF TB_GRID_GREY = 0x888888;

// Whether the marks show (kept with the file); setting it redraws the stage
// while a display is open.
void tb_set_grid_shown(int flag);
int tb_grid_shown();
// Whether presses, drags and resize handles snap (not kept).
void tb_set_snap(int flag);
int tb_snap_on();
// Snaps a point to the nearest multiple of 16 when snapping is on.
void tb_snap_point(win::POINT* point);
// Invalidates the whole stage in the composite and window surfaces.
void tb_repaint_stage();
// The marks that meet an update list, drawn into a context.
void tb_draw_grid(UpdateList update, win::HDC dc);
// Back to start-up: no grid, no snapping (tests).
void tb_grid_reset();
