// Alignment: the selected objects of the edited display and of the
// presentation lined up along the rectangle they cover together, or spread
// with equal gaps, as one undo step.
#pragma once

// Alignment types: 1 left edges, 2 tops, 3 horizontal centres, 4 vertical
// centres, 5 right edges, 6 bottoms, 7 spread across, 8 spread down.
enum : int {
  TB_ALIGN_LEFT = 1,
  TB_ALIGN_TOP = 2,
  TB_ALIGN_CENTRE_X = 3,
  TB_ALIGN_CENTRE_Y = 4,
  TB_ALIGN_RIGHT = 5,
  TB_ALIGN_BOTTOM = 6,
  TB_SPREAD_ACROSS = 7,
  TB_SPREAD_DOWN = 8,
};
void tb_align(int type);
// Destroys the open Align palette; 1 when there was one.
int tb_close_align_palette();
