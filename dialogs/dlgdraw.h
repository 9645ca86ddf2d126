// The 3-D frames, bevels and etched lines drawn in framework dialogs, in the
// system colours. Nothing is drawn while the 3-D look is off.
#pragma once

#include "win/gdi.h"
#include "win/types.h"

// A frame of one line a side (two with `twice`), one pixel wide: style 0
// sunken, nonzero raised; a disabled frame is drawn in the shadow colour.
void dlg_draw_frame3d(win::HDC dc, const win::RECT& r, int style, bool enabled, bool twice);
// The frame and, with `fill`, the inside (two pixels in at the left and
// top, one at the right and bottom) filled with the nearest palette colour.
void dlg_draw_bevel(win::HDC dc, const win::RECT& r, int style, bool enabled, bool twice, bool fill,
                    win::COLORREF colour);
// A shadow line along the left (vertical) or top edge, and a highlight line
// one pixel right of or below it.
void dlg_draw_etched_line(win::HDC dc, const win::RECT& r, bool vertical);
