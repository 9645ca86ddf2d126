// Standard button looks drawn to the pixel, and button labels.
#include "display/btnwin.h"

#include <cstring>

#include "display/gfxdrw_w.h"
#include "display/gfxutil.h"
#include "frame/version.h"
#include "store/ndattr.h"
#include "text/fontstk.h"
#include "text/fontw.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_text.h"
#include "win/user.h"

namespace {

// Draws push buttons, check boxes and radio buttons out of lines, rectangles and rounded
// rectangles, in a Windows 3.1, a Windows and a Macintosh look, and writes button labels.
// btn_drawing_style turns a record's kind into a style number; btn_draw_win31, btn_draw_win and
// btn_draw_mac branch on such a number and derive pressed, checked and disabled from the state.
// The two Windows looks share the colour roles of btn_system_colors, while the Macintosh look has
// fixed colours. Paint order matters throughout, because later strokes cover parts of earlier
// ones. btn_draw_label works separately and chooses text colours that suit the look underneath.
constexpr win::COLORREF kGrey = 0x7F7F7F;

// One-pixel lines and fills in one colour; every pen and brush is released.
struct Painter {
  win::HDC dc;
  // LineTo leaves out its end point, so a line from x to x + 12 paints twelve pixels, x to x + 11.
  // The coordinates in the drawing functions count on this.
  void line(win::COLORREF c, int x1, int y1, int x2, int y2) const {
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, c);
    win::HGDIOBJ old = win::SelectObject(dc, pen);
    win::MoveToEx(dc, x1, y1, nullptr);
    win::LineTo(dc, x2, y2);
    // The old pen goes back first, because a pen that is still selected into a device context must
    // not be deleted.
    win::SelectObject(dc, old);
    win::DeleteObject(pen);
  }
  // Right and bottom are exclusive, as FillRect has them. Empty or inverted rectangles draw
  // nothing, so callers may shrink a small button past zero without a check.
  void fill(win::COLORREF c, int l, int t, int r, int b) const {
    if (r <= l || b <= t) return;
    win::RECT rc{l, t, r, b};
    win::HBRUSH br = win::CreateSolidBrush(c);
    win::FillRect(dc, &rc, br);
    win::DeleteObject(br);
  }
  void pixel(win::COLORREF c, int x, int y) const { fill(c, x, y, x + 1, y + 1); }
  // A column x from row y0 to y1 inclusive, and a row y from x0 to x1.
  void column(win::COLORREF c, int x, int y0, int y1) const { fill(c, x, y0, x + 1, y1 + 1); }
  // The ends are inclusive here, unlike in line and fill: row(c, y, 4, 7) paints the four pixels
  // 4, 5, 6 and 7.
  void row(win::COLORREF c, int y, int x0, int x1) const { fill(c, x0, y, x1 + 1, y + 1); }
  // Here r and b are the last pixels painted, so callers with an exclusive rectangle pass r - 1
  // and b - 1. Each side stops just before the corner where the next one starts, which closes the
  // frame.
  void outline(win::COLORREF c, int l, int t, int r, int b) const {
    line(c, l, t, r, t);
    line(c, r, t, r, b);
    line(c, r, b, l, b);
    line(c, l, b, l, t);
  }
};

// Integer division drops the odd pixel: a 13-pixel box in a rectangle 20 wide starts 3 from the
// left, with 4 left over on the right. A rectangle smaller than the box gives a negative offset,
// and the box then sticks out on both sides.
void centred_box(const win::RECT* r, int size, int* x, int* y) {
  *x = r->left + (r->right - r->left - size) / 2;
  *y = r->top + (r->bottom - r->top - size) / 2;
}

// The rectangle is a copy that shrinks as the rings are drawn from the outside in: frame, optional
// second frame for the default button, bevel, face. The dialog form has a one-pixel bevel and the
// other form a two-pixel one.
void win31_push(const Painter& p, const BtnColors& c, win::RECT r, bool pressed, bool default_look,
                bool dialog) {
  int L = r.left, T = r.top, R = r.right, B = r.bottom;
  if (dialog) {
    p.outline(c.frame, L, T, R, B);
  } else {
    // These four lines stop short of the corners, which leaves the four corner pixels unpainted
    // and makes the button look rounded. The dialog form above closes its corners.
    p.line(c.frame, L + 1, T, R - 1, T);
    p.line(c.frame, R - 1, T + 1, R - 1, B - 1);
    p.line(c.frame, R - 2, B - 1, L, B - 1);
    p.line(c.frame, L, B - 2, L, T);
  }
  if (default_look) {
    ++L, ++T, --R, --B;
    p.outline(c.frame, L, T, R - 1, B - 1);
  }
  ++L, ++T, --R, --B;
  if (pressed) {
    // A pressed button has shadow along the top and left only; the face runs on to the right and
    // bottom edges.
    p.line(c.shadow, L, T, R, T);
    p.line(c.shadow, L, T, L, B);
    p.fill(c.face, L + 1, T + 1, R, B);
  } else if (dialog) {
    p.line(c.highlight, L, T, R, T);
    p.line(c.highlight, L, T, L, B);
    p.fill(c.face, L + 1, T + 1, R - 1, B - 1);
    p.line(c.shadow, L, B, R, B);
    p.line(c.shadow, R, T, R, B);
  } else {
    p.line(c.highlight, L, T, R, T);
    p.line(c.highlight, L, T, L, B);
    p.line(c.highlight, L, T + 1, R - 1, T + 1);
    p.line(c.highlight, L + 1, T, L + 1, B - 1);
    p.fill(c.face, L + 2, T + 2, R - 2, B - 2);
    // The shadow lines come after the highlight and start one pixel further in on the inner line,
    // so the two colours meet in a step at the bottom left and top right corners.
    p.line(c.shadow, L + 1, B - 2, R, B - 2);
    p.line(c.shadow, L, B - 1, R, B - 1);
    p.line(c.shadow, R - 2, T + 1, R - 2, B - 1);
    p.line(c.shadow, R - 1, T, R - 1, B);
  }
}

void win31_check(const Painter& p, const BtnColors& c, const win::RECT* r, bool pressed, bool checked,
                 bool disabled) {
  int x, y;
  centred_box(r, 13, &x, &y);
  // The whole box starts in the face colour. The inside is painted over with the window colour
  // only when the box is neither pressed nor disabled, so those two states need no fill of their
  // own.
  p.fill(c.face, x, y, x + 13, y + 13);
  p.line(c.shadow, x, y, x + 12, y);
  p.line(c.shadow, x, y, x, y + 12);
  p.line(c.highlight, x + 1, y + 12, x + 13, y + 12);
  p.line(c.highlight, x + 12, y + 1, x + 12, y + 13);
  p.line(c.frame, x + 1, y + 1, x + 11, y + 1);
  p.line(c.frame, x + 1, y + 1, x + 1, y + 12);
  p.line(c.face, x + 2, y + 11, x + 12, y + 11);
  p.line(c.face, x + 11, y + 1, x + 11, y + 12);
  if (!pressed && !disabled) p.fill(c.window, x + 2, y + 2, x + 11, y + 11);
  if (!checked) return;
  // Two diagonals of 2 by 2 blocks, six blocks each, form a cross 7 pixels square at x + 3 to x +
  // 9. For k = 0 the blocks lie at y + 3 and y + 8, for k = 5 at y + 8 and y + 3.
  auto cross = [&](win::COLORREF colour, int dx) {
    for (int k = 0; k <= 5; ++k) {
      p.fill(colour, x + 3 + k + dx, y + 3 + k + dx, x + 5 + k + dx, y + 5 + k + dx);
      p.fill(colour, x + 3 + k + dx, y + 8 - k + dx, x + 5 + k + dx, y + 10 - k + dx);
    }
  };
  if (disabled) {
    // The highlight copy lies one pixel right and down and must be drawn first; the shadow cross
    // then covers all but its edge, which gives the etched look of a disabled mark.
    cross(c.highlight, 1);
    cross(c.shadow, 0);
  } else {
    cross(c.window_text, 0);
  }
}

// The ring is built from straight runs, some of which cross the whole circle, such as the shadow
// row at y + 2. The inside has to be filled after them to cover the parts that do not belong to
// the ring.
void win31_radio(const Painter& p, const BtnColors& c, const win::RECT* r, bool pressed, bool checked,
                 bool disabled) {
  int x, y;
  centred_box(r, 13, &x, &y);
  const win::COLORREF s = c.shadow;
  p.column(s, x + 0, y + 4, y + 7);
  p.column(s, x + 1, y + 2, y + 9);
  p.column(s, x + 2, y + 1, y + 10);
  p.column(s, x + 9, y + 1, y + 10);
  p.column(s, x + 10, y + 2, y + 9);
  p.column(s, x + 11, y + 4, y + 8);
  p.row(s, y + 0, x + 4, x + 7);
  p.row(s, y + 2, x + 1, x + 10);
  p.row(s, y + 10, x + 2, x + 9);
  p.row(s, y + 11, x + 4, x + 8);
  p.pixel(c.frame, x + 2, y + 9);
  p.column(c.frame, x + 1, y + 3, y + 8);
  p.pixel(c.frame, x + 2, y + 2);
  p.row(c.frame, y + 1, x + 3, x + 8);
  p.pixel(c.frame, x + 9, y + 2);
  p.row(c.highlight, y + 12, x + 4, x + 8);
  p.row(c.highlight, y + 11, x + 9, x + 10);
  p.column(c.highlight, x + 11, y + 9, y + 10);
  p.column(c.highlight, x + 12, y + 4, y + 8);
  const win::COLORREF inside = pressed || disabled ? c.face : c.window;
  if (!checked && (pressed || disabled)) {
    p.pixel(inside, x + 3, y + 2);
    p.pixel(inside, x + 2, y + 3);
  }
  // Three overlapping rectangles, 9 by 5, 7 by 7 and 5 by 9, make a round inside 9 pixels across.
  p.fill(inside, x + 2, y + 4, x + 11, y + 9);
  p.fill(inside, x + 3, y + 3, x + 10, y + 10);
  p.fill(inside, x + 4, y + 2, x + 9, y + 11);
  if (!checked) return;
  if (disabled) {
    p.row(c.highlight, y + 10, x + 5, x + 8);
    p.row(c.highlight, y + 9, x + 8, x + 9);
    p.row(c.highlight, y + 8, x + 9, x + 10);
    p.column(c.highlight, x + 10, y + 6, y + 8);
  }
  // The dot is a 7-pixel cross shape in the shadow colour with a 5 by 5 square on top. In the text
  // colour the square leaves the shadow showing at the rim, which softens the edge; when disabled
  // both are shadow.
  p.fill(s, x + 3, y + 5, x + 10, y + 8);
  p.fill(s, x + 5, y + 3, x + 8, y + 10);
  p.fill(disabled ? s : c.window_text, x + 4, y + 4, x + 9, y + 9);
}

void win_push(const Painter& p, const BtnColors& c, win::RECT r, bool pressed, bool default_look) {
  if (default_look) {
    p.outline(c.frame, r.left, r.top, r.right - 1, r.bottom - 1);
    win::InflateRect(&r, -1, -1);
  }
  // Draws one ring and then shrinks the rectangle, so a second call lands just inside the first.
  // The dark lines come second and run the full length, so they own the bottom left and top right
  // corners.
  auto bevel = [&](win::COLORREF light, win::COLORREF dark) {
    p.line(light, r.left, r.top, r.right - 1, r.top);
    p.line(light, r.left, r.top, r.left, r.bottom - 1);
    p.line(dark, r.left, r.bottom - 1, r.right, r.bottom - 1);
    p.line(dark, r.right - 1, r.top, r.right - 1, r.bottom);
    win::InflateRect(&r, -1, -1);
  };
  // Pressing swaps light and dark: the outer ring goes from highlight and frame to frame and
  // highlight, the inner one from face and shadow to shadow and face.
  if (pressed) {
    bevel(c.frame, c.highlight);
    bevel(c.shadow, c.face);
  } else {
    bevel(c.highlight, c.frame);
    bevel(c.face, c.shadow);
  }
  p.fill(c.face, r.left, r.top, r.right, r.bottom);
}

void win_check(const Painter& p, const BtnColors& c, const win::RECT* r, bool pressed, bool checked,
               bool disabled) {
  int x, y;
  centred_box(r, 13, &x, &y);
  p.line(c.shadow, x, y, x + 12, y);
  p.line(c.shadow, x, y, x, y + 12);
  p.line(c.highlight, x, y + 12, x + 13, y + 12);
  p.line(c.highlight, x + 12, y, x + 12, y + 13);
  p.line(c.frame, x + 1, y + 1, x + 11, y + 1);
  p.line(c.frame, x + 1, y + 1, x + 1, y + 11);
  p.line(c.face, x + 1, y + 11, x + 12, y + 11);
  p.line(c.face, x + 11, y + 1, x + 11, y + 12);
  p.fill(pressed || disabled ? c.face : c.window, x + 2, y + 2, x + 11, y + 11);
  if (!checked) return;
  // Offset of each of the tick's seven columns, which are three pixels tall. The tick falls to its
  // lowest point in the third column (y + 7 to y + 9) and rises to y + 3 to y + 5 in the last.
  static constexpr int d[7] = {3, 4, 5, 4, 3, 2, 1};
  for (int k = 0; k < 7; ++k) p.column(c.text, x + 3 + k, y + 2 + d[k], y + 4 + d[k]);
}

// Uses a 12-pixel circle, where the 3.1 look has 13. The ring's rows and columns overlap the
// inside, so the inside columns must follow them.
void win_radio(const Painter& p, const BtnColors& c, const win::RECT* r, bool pressed, bool checked,
               bool disabled) {
  int x, y;
  centred_box(r, 12, &x, &y);
  p.column(c.shadow, x, y + 4, y + 7);
  p.column(c.shadow, x + 1, y + 2, y + 9);
  p.row(c.shadow, y, x + 4, x + 7);
  p.row(c.shadow, y + 1, x + 2, x + 9);
  p.row(c.highlight, y + 11, x + 4, x + 7);
  p.row(c.highlight, y + 10, x + 2, x + 9);
  p.column(c.highlight, x + 11, y + 4, y + 7);
  p.column(c.highlight, x + 10, y + 2, y + 9);
  p.column(c.frame, x + 1, y + 4, y + 7);
  p.column(c.frame, x + 2, y + 2, y + 9);
  p.row(c.frame, y + 1, x + 4, x + 7);
  p.row(c.frame, y + 2, x + 2, x + 9);
  p.row(c.face, y + 10, x + 4, x + 7);
  p.row(c.face, y + 9, x + 2, x + 9);
  p.column(c.face, x + 10, y + 4, y + 7);
  p.column(c.face, x + 9, y + 3, y + 9);
  const win::COLORREF inside = pressed || disabled ? c.face : c.window;
  // The left three columns grow by a pixel at each end: y + 4 to y + 7, then y + 3 to y + 8, then
  // y + 2 to y + 9. The lines after this add the middle and narrow again on the right.
  for (int i = 0; i <= 2; ++i) p.column(inside, x + 2 + i, y + 4 - i, y + 7 + i);
  for (int i = 5; i <= 7; ++i) p.column(inside, x + i, y + 2, y + 9);
  p.column(inside, x + 8, y + 3, y + 8);
  p.column(inside, x + 9, y + 4, y + 7);
  if (!checked) return;
  p.column(c.text, x + 4, y + 5, y + 6);
  p.column(c.text, x + 5, y + 4, y + 7);
  p.column(c.text, x + 6, y + 4, y + 7);
  p.column(c.text, x + 7, y + 5, y + 6);
}

// A disc in the square (l, t, r, b) as the rectangles of its size.
void disc(const Painter& p, win::COLORREF c, int l, int t, int r, int b) {
  // Maps the even sizes to a case: 12 gives 4, 10 gives 3, 8 gives 2 and 6 gives 1. Other sizes
  // reach the default and come out as a plain square. Only the height is looked at, so the area
  // has to be square.
  const int e = (b - t - 4) / 2;
  switch (e) {
    case 4:
      p.fill(c, l, t + 4, r, b - 4);
      p.fill(c, l + 1, t + 2, r - 1, b - 2);
      p.fill(c, l + 2, t + 1, r - 2, b - 1);
      p.fill(c, l + 4, t, r - 4, b);
      break;
    case 3:
      p.fill(c, l, t + 3, r, b - 3);
      p.fill(c, l + 1, t + 1, r - 1, b - 1);
      p.fill(c, l + 3, t, r - 3, b);
      break;
    case 2:
      p.fill(c, l, t + 2, r, b - 2);
      p.fill(c, l + 1, t + 1, r - 1, b - 1);
      p.fill(c, l + 2, t, r - 2, b);
      break;
    case 1:
      p.fill(c, l, t + 1, r, b - 1);
      p.fill(c, l + 1, t, r - 1, b);
      break;
    default:
      p.fill(c, l, t, r, b);
      break;
  }
}

bool dialog_font(int std_font) {
  return std_font != 0;
}

}  // namespace

// For a record without BTN_STANDARD the source is returned as it is and is not a style, so test
// the flag before using the result, as btn_draw_label does. Kinds 6, 11 and 12 follow the running
// shell: styles 3, 4 and 5 with the version 4 shell, 1, 7 and 8 without it. Other kinds stand for
// themselves.
int btn_drawing_style(const ButtonRecord* record) {
  const int kind = record->source;
  if (!(record->flags & BTN_STANDARD)) return kind;
  const bool v4 = ut_has_v4_shell() != 0;
  switch (kind) {
    case 6:
      return v4 ? 3 : 1;
    case 11:
      return v4 ? 4 : 7;
    case 12:
      return v4 ? 5 : 8;
    default:
      return kind;
  }
}

void btn_system_colors(win::HDC dc, BtnColors* out) {
  const int file = btn_current_file();
  bool use_system = file && nd_get_attr(nd_make_id(file, 1), BTN_STANDARD_APPEARANCE_ATTR) != 0;
  // In 8-bit colour with SYSPAL_NOSTATIC the palette keeps only black and white as static entries,
  // so system colours may not be shown as defined. The fixed set is used instead. A null device
  // context skips this test.
  if (use_system && dc && win::GetDeviceCaps(dc, win::BITSPIXEL) == 8 &&
      win::GetSystemPaletteUse(dc) == win::SYSPAL_NOSTATIC)
    use_system = false;
  if (use_system) {
    *out = {win::GetSysColor(win::COLOR_WINDOW),    win::GetSysColor(win::COLOR_WINDOWFRAME),
            win::GetSysColor(win::COLOR_BTNFACE),   win::GetSysColor(win::COLOR_BTNHIGHLIGHT),
            win::GetSysColor(win::COLOR_BTNSHADOW), win::GetSysColor(win::COLOR_BTNTEXT),
            win::GetSysColor(win::COLOR_WINDOWTEXT)};
  } else {
    *out = {0xFFFFFF, 0x000000, 0xC0C0C0, 0xFFFFFF, 0x808080, 0x000000, 0x000000};
  }
}

void btn_draw_win31(win::HDC dc, int state, const win::RECT* rect, bool default_look, int style,
                    int std_font) {
  BtnColors c;
  btn_system_colors(dc, &c);
  // Saving and restoring the context undoes the changes that the painter makes to it, such as the
  // current position moved by each line.
  const int saved = win::SaveDC(dc);
  const Painter p{dc};
  const bool pressed = btn_state_pressed(state), checked = btn_state_checked(state),
             disabled = btn_state_disabled(state);
  if (style == 7) {
    win31_check(p, c, rect, pressed, checked, disabled);
  } else if (style == 8) {
    // The default look and the font number matter to push buttons only. Styles other than 7 and 8
    // are drawn as push buttons.
    win31_radio(p, c, rect, pressed, checked, disabled);
  } else {
    win31_push(p, c, *rect, pressed, default_look, dialog_font(std_font));
  }
  win::RestoreDC(dc, saved);
}

void btn_draw_win(win::HDC dc, int state, const win::RECT* rect, bool default_look, int style,
                  int /*std_font*/) {
  BtnColors c;
  btn_system_colors(dc, &c);
  const int saved = win::SaveDC(dc);
  const Painter p{dc};
  const bool pressed = btn_state_pressed(state), checked = btn_state_checked(state),
             disabled = btn_state_disabled(state);
  if (style == 4) {
    win_check(p, c, rect, pressed, checked, disabled);
  } else if (style == 5) {
    win_radio(p, c, rect, pressed, checked, disabled);
  } else {
    win_push(p, c, *rect, pressed, default_look);
  }
  win::RestoreDC(dc, saved);
}

void btn_draw_mac(win::HDC dc, int state, const win::RECT* rect, bool default_look, int style,
                  int /*std_font*/) {
  const Painter p{dc};
  const bool pressed = btn_state_pressed(state), checked = btn_state_checked(state),
             disabled = btn_state_disabled(state);
  // Grey ink serves the check box and the radio button. The push button below keeps its black
  // frame when disabled, and its black label turns grey in btn_draw_label.
  const win::COLORREF ink = disabled ? kGrey : 0x000000;
  if (style == 9) {
    int x, y;
    centred_box(rect, 12, &x, &y);
    int l = x, t = y, r = x + 12, b = y + 12;
    p.fill(0xFFFFFF, l, t, r, b);
    p.outline(ink, l, t, r - 1, b - 1);
    // Pressing thickens the frame to two pixels by drawing a second one inside the first. The
    // moved edges also make the cross smaller, so it stays within the inner frame.
    if (pressed) {
      ++l, ++t, --r, --b;
      p.outline(ink, l, t, r - 1, b - 1);
    }
    if (checked) {
      p.line(ink, l, t, r, b);
      // The end point is not painted, so aiming at t - 1 makes the last pixel land at column r -
      // 1, row t, inside the box.
      p.line(ink, l, b - 1, r, t - 1);
    }
    return;
  }
  if (style == 10) {
    int x, y;
    centred_box(rect, 12, &x, &y);
    disc(p, ink, x, y, x + 12, y + 12);
    const int in = pressed ? 2 : 1;
    disc(p, 0xFFFFFF, x + in, y + in, x + 12 - in, y + 12 - in);
    if (checked) {
      // Both cases add up to an inset of 3 (2 + 1 pressed, 1 + 2 not), so the dot is 6 pixels wide
      // either way and only the ring changes its thickness.
      const int more = in + (pressed ? 1 : 2);
      disc(p, ink, x + more, y + more, x + 12 - more, y + 12 - more);
    }
    return;
  }
  ShapeStyle s;
  if (default_look) {
    gfx_shape_init(&s);
    s.fill_on = 0;
    s.line_on = 1;
    s.pen_width = s.pen_height = 3;
    s.line_color = 0x000000;
    gfx_draw_shape_roundrect(dc, &s, rect, 15, 15, 0);
  }
  win::RECT inner = *rect;
  // The inset applies with or without the default ring, so the face keeps its size when a button
  // becomes the default.
  win::InflateRect(&inner, -4, -4);
  gfx_shape_init(&s);
  s.fill_on = 1;
  s.fill_fg = pressed ? 0x000000 : 0xFFFFFF;
  s.line_on = 1;
  s.pen_width = s.pen_height = 1;
  s.line_color = 0x000000;
  gfx_draw_shape_roundrect(dc, &s, &inner, 9, 9, 0);
}

// Prefers the style's font and falls back to a standard font if there is no file, the style is
// missing or its font can't be made. False means that neither was found; btn_draw_label then
// writes in whatever font the context has.
bool btn_label_font(int file, int style, int std_font, BtnLabelFont* out) {
  *out = BtnLabelFont{};
  if (file && style > 0 && ts_style_exists(style, file) && ts_create_font(style, file, &out->font) &&
      out->font.font) {
    out->made = true;
    return true;
  }
  return fstk_get_font(std_font ? std_font : 13, &out->font) != 0;
}

void btn_label_font_done(BtnLabelFont* font) {
  if (font->font.owned) fontw_delete_font(&font->font);
  font->font = FontHandleRecord{};
}

void btn_draw_label(const ButtonRecord* record, win::HDC dc, const win::RECT* rect, uint8_t /*draw_flags*/,
                    int file, int state, bool /*smooth*/, const char* text, int style, int std_font) {
  if (!text || !*text) return;
  win::RECT r = *rect;
  const bool pressed = btn_state_pressed(state), disabled = btn_state_disabled(state);
  if (pressed && (record->flags & BTN_LABEL_DOWN)) win::OffsetRect(&r, 1, 1);
  // Styles keep their colour with red in the high byte.
  const uint32_t rgb = file && ts_style_exists(style, file) ? ts_style_color(style, file) : 0;
  // A COLORREF has red in the low byte, so the order is turned round: a style colour of 0x123456
  // becomes 0x563412.
  win::COLORREF colour = win::RGB(static_cast<win::BYTE>(rgb >> 16), static_cast<win::BYTE>(rgb >> 8),
                                  static_cast<win::BYTE>(rgb));
  const int look = (record->flags & BTN_STANDARD) ? btn_drawing_style(record) : 0;
  const bool windows = look == 3 || look == 4 || look == 5;
  BtnColors c;
  btn_system_colors(dc, &c);
  // Keeps the style's own colour for the second pass of a disabled label, since colour is about to
  // be replaced by the highlight.
  const win::COLORREF own = colour;
  if (windows) {
    if (disabled) {
      colour = c.highlight;
      win::OffsetRect(&r, 1, 1);
    } else if (colour == 0) {
      colour = c.text;
    }
  } else if (!(record->flags & BTN_CUSTOM)) {
    // Look 2 gets a black face when pressed, so black text becomes white and coloured text becomes
    // black. Labels of custom buttons skip this branch and keep the style's colour.
    if (pressed && look == 2) {
      colour = colour == 0 ? 0xFFFFFF : 0x000000;
    } else if (disabled && colour == 0) {
      colour = kGrey;
    }
  }
  BtnLabelFont font;
  const bool have_font = btn_label_font(file, style, std_font, &font);
  FontHandleRecord previous{};
  if (have_font) fontw_select_font(&previous, dc, &font.font);
  // A transparent background is needed for the disabled label: an opaque second pass would wipe
  // out the highlight copy under it.
  const int old_mode = win::SetBkMode(dc, win::TRANSPARENT);
  const win::UINT old_align = win::SetTextAlign(dc, win::TA_BASELINE | win::TA_LEFT);
  const win::COLORREF old_colour = win::SetTextColor(dc, colour);
  const int n = static_cast<int>(std::strlen(text));
  win::TextOutA(dc, r.left, r.bottom, text, n);
  // Second pass of the etched label: back at the original place, over the highlight copy that was
  // written one pixel right and down.
  if (windows && disabled) {
    win::SetTextColor(dc, own == 0 ? c.shadow : own);
    win::OffsetRect(&r, -1, -1);
    win::TextOutA(dc, r.left, r.bottom, text, n);
  }
  win::SetTextColor(dc, old_colour);
  win::SetTextAlign(dc, old_align);
  win::SetBkMode(dc, old_mode);
  if (have_font) {
    FontHandleRecord ignored{};
    // The previous font has to be selected again before the label font is deleted.
    fontw_select_font(&ignored, dc, &previous);
    btn_label_font_done(&font);
  }
}
