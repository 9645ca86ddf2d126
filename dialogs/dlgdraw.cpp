// 3-D frames, bevels and etched lines of the framework dialogs.
#include "dialogs/dlgdraw.h"

#include "frame/version.h"
#include "win/user.h"

namespace {

// A polyline in one system colour; like every line it stops one pixel short
// of its last point.
void polyline(win::HDC dc, int colour_index, const win::POINT (&p)[3]) {
  // The colour is asked for again on each call, so a change of the system colours shows at the
  // next drawing.
  win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, win::GetSysColor(colour_index));
  win::HGDIOBJ old = win::SelectObject(dc, pen);
  // LineTo moves the current position to its end point, so the second line starts exactly at p[1]
  // and paints the corner pixel the first one left out.
  win::MoveToEx(dc, p[0].x, p[0].y, nullptr);
  win::LineTo(dc, p[1].x, p[1].y);
  win::LineTo(dc, p[2].x, p[2].y);
  // The pen has to leave the device context before it is deleted, because GDI does not delete a
  // selected pen.
  win::SelectObject(dc, old);
  win::DeleteObject(pen);
}

}  // namespace

void dlg_draw_frame3d(win::HDC dc, const win::RECT& r, int style, bool enabled, bool twice) {
  if (!dc || !ut_3d_look()) return;
  using namespace win;
  const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
  // Style 1, enabled, gives the window-frame colour with `twice` and the button face without;
  // style 0 or a disabled frame gives the shadow.
  const int outer_tl = style && enabled ? (twice ? COLOR_WINDOWFRAME : COLOR_BTNFACE) : COLOR_BTNSHADOW;
  polyline(dc, outer_tl, {{l, b - 2}, {l, t}, {rt, t}});
  if (twice) {
    const int inner_tl = style == 1 ? COLOR_BTNHIGHLIGHT : enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW;
    polyline(dc, inner_tl, {{l + 1, b - 3}, {l + 1, t + 1}, {rt - 2, t + 1}});
    const int inner_br = style || !enabled ? COLOR_BTNSHADOW : COLOR_BTNFACE;
    polyline(dc, inner_br, {{l + 1, b - 2}, {rt - 2, b - 2}, {rt - 2, t + 1}});
  }
  const int outer_br = style == 0 ? COLOR_BTNHIGHLIGHT : enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW;
  polyline(dc, outer_br, {{l, b - 1}, {rt - 1, b - 1}, {rt - 1, t}});
}

void dlg_draw_bevel(win::HDC dc, const win::RECT& r, int style, bool enabled, bool twice, bool fill,
                    win::COLORREF colour) {
  if (!dc || !ut_3d_look()) return;
  dlg_draw_frame3d(dc, r, style, enabled, twice);
  if (!fill) return;
  // FillRect leaves out the right and bottom edges, so a 10 by 10 rectangle at 0,0 is filled from
  // 2 to 8 both ways.
  const win::RECT inside{r.left + 2, r.top + 2, r.right - 1, r.bottom - 1};
  // A rectangle three pixels wide or high, or less, has no inside to fill.
  if (inside.right <= inside.left || inside.bottom <= inside.top) return;
  // PALETTERGB makes GDI match the colour to the palette instead of dithering it.
  win::HBRUSH brush = win::CreateSolidBrush(
      win::PALETTERGB(win::GetRValue(colour), win::GetGValue(colour), win::GetBValue(colour)));
  win::FillRect(dc, &inside, brush);
  win::DeleteObject(brush);
}

void dlg_draw_etched_line(win::HDC dc, const win::RECT& r, bool vertical) {
  if (!dc) return;
  using namespace win;
  // `pass` is both the colour choice and the offset: 0 draws the shadow on the edge, 1 the
  // highlight one pixel further.
  for (int pass = 0; pass < 2; ++pass) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(pass ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, pen);
    if (vertical) {
      MoveToEx(dc, r.left + pass, r.top, nullptr);
      LineTo(dc, r.left + pass, r.bottom);
    } else {
      MoveToEx(dc, r.left, r.top + pass, nullptr);
      LineTo(dc, r.right, r.top + pass);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}
