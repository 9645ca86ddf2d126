// The toolbox clipboard's paste point: where the next paste into the
// display open for editing is centred. The pointer sets it to every press
// point, opening a display and Cut unset it, and each paste moves it on.
#pragma once

#include "win/gdi.h"

// (-1, -1): unset.
constexpr win::POINT TB_PASTE_POINT_UNSET{-1, -1};

void tb_set_paste_point(win::POINT point);
void tb_reset_paste_point();
// The point as kept (TB_PASTE_POINT_UNSET when unset).
win::POINT tb_kept_paste_point();
// When unset, the centre of the presentation window's stage.
void tb_default_paste_point();
// 16 pixels right and down; unset again once past the stage's width or
// height.
void tb_advance_paste_point();
// The paste point, defaulted first.
win::POINT tb_paste_point();
