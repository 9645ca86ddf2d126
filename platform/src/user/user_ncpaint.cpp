// The non-client area as the platform draws it: frames (thin, dialog and
// sizing), the client edge, the caption in its active and inactive looks
// with the system box and the minimize, maximize and close boxes, and the
// menu bar, in the system colours and the non-client sizes in force.
#include <algorithm>

#include "user/user_internal.h"
#include "user/user_menudraw.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

namespace win::user {

namespace {

// Right and bottom are exclusive. Empty or inverted areas draw nothing, so callers can pass bands
// of a zero-width border without checking.
void fill(HDC dc, int l, int t, int r, int b, int color) {
  if (r <= l || b <= t) return;
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, GetSysColorBrush(color));
}

// Lines of one pixel along a rectangle's sides: `lt` for the top and left,
// `rb` for the bottom and right.
void edge(HDC dc, const RECT& r, int lt, int rb) {
  // The bottom and right lines are drawn last, so the top-right and bottom-left corner pixels take
  // `rb`.
  fill(dc, r.left, r.top, r.right, r.top + 1, lt);
  fill(dc, r.left, r.top, r.left + 1, r.bottom, lt);
  fill(dc, r.left, r.bottom - 1, r.right, r.bottom, rb);
  fill(dc, r.right - 1, r.top, r.right, r.bottom, rb);
}

// Two nested one-pixel rings, light at the top left and dark at the bottom right. `r` is a copy,
// so shrinking it does not affect the caller.
void raised(HDC dc, RECT r) {
  edge(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  InflateRect(&r, -1, -1);
  edge(dc, r, COLOR_3DHILIGHT, COLOR_3DSHADOW);
}

// The same two rings with light and dark exchanged, which makes the area look pressed in.
void sunken(HDC dc, RECT r) {
  edge(dc, r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
  InflateRect(&r, -1, -1);
  edge(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

enum class Glyph { Close, Minimize, Maximize, Restore };

void draw_box(HDC dc, const RECT& r, Glyph g, bool enabled, bool pressed) {
  fill(dc, r.left, r.top, r.right, r.bottom, COLOR_3DFACE);
  if (pressed)
    sunken(dc, r);
  else
    raised(dc, r);
  int color = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  int w = r.right - r.left, h = r.bottom - r.top;
  // A pressed box moves its glyph one pixel right and down to go with the sunken edge.
  int cx = r.left + w / 2 + (pressed ? 1 : 0), cy = r.top + h / 2 + (pressed ? 1 : 0);
  // The glyph size follows the shorter side: a box of 16 by 14 gives 14 / 2 - 2 = 5. The minimum
  // of 2 keeps a glyph visible in tiny boxes.
  int s = std::max(2, std::min(w, h) / 2 - 2);
  switch (g) {
    case Glyph::Close:
      // Each step draws a two-pixel dash on both diagonals. With `s` 5, `i` runs from -3 to 2, and
      // the falling and the rising stroke cover the same six rows, cy - 3 to cy + 2.
      for (int i = -s / 2 - 1; i <= s / 2; ++i) {
        fill(dc, cx + i, cy + i, cx + i + 2, cy + i + 1, color);
        fill(dc, cx + i, cy - i - 1, cx + i + 2, cy - i, color);
      }
      break;
    case Glyph::Minimize:
      fill(dc, cx - s / 2 - 1, cy + s / 2 - 1, cx + s / 2 + 1, cy + s / 2 + 1, color);
      break;
    case Glyph::Maximize: {
      RECT box{cx - s / 2 - 1, cy - s / 2 - 1, cx + s / 2 + 1, cy + s / 2 + 1};
      edge(dc, box, color, color);
      // A second line under the top side makes the outline look like a window with a title.
      fill(dc, box.left, box.top + 1, box.right, box.top + 2, color);
      break;
    }
    case Glyph::Restore: {
      // The two outlines are the same size, the back one two pixels further right and up.
      RECT back{cx - s / 2 + 1, cy - s / 2 - 1, cx + s / 2 + 1, cy + s / 2 - 1};
      RECT front{cx - s / 2 - 1, cy - s / 2 + 1, cx + s / 2 - 1, cy + s / 2 + 1};
      edge(dc, back, color, color);
      // Blanks the inside of the front outline first, so the back one does not show through it.
      fill(dc, front.left, front.top, front.right, front.bottom, COLOR_3DFACE);
      edge(dc, front, color, color);
      break;
    }
  }
}

// A window without its own system menu, or whose menu lacks the item, counts as enabled.
// GetMenuState reports a missing item as 0xFFFFFFFF, which has the grayed bit set too, so that
// value must be tested before the flags.
bool system_command_enabled(Window* w, UINT id) {
  if (!w->sysmenu) return true;
  UINT state = GetMenuState(w->sysmenu, id, MF_BYCOMMAND);
  return state == 0xFFFFFFFFu || !(state & (MF_GRAYED | MF_DISABLED));
}

}  // namespace

// Draws in window coordinates, with (0, 0) at the window's top-left corner, so `dc` must have its
// origin there, as one from GetWindowDC does. The parts go from the outside in, and the offsets of
// each part add up the sizes of those before it.
void draw_nonclient(Window* w, HDC dc) {
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  NcMetrics m = nc_metrics(w);
  int b = m.border;
  bool active = w->nc_active;
  RECT outer{0, 0, width, height};
  if (w->style & WS_THICKFRAME) {
    int ring = active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER;
    fill(dc, 0, 0, width, b, ring);
    fill(dc, 0, height - b, width, height, ring);
    fill(dc, 0, 0, b, height, ring);
    fill(dc, width - b, 0, width, height, ring);
    // Comes after the bands because the bevel takes their outermost two pixels.
    raised(dc, outer);
  } else if ((w->style & WS_DLGFRAME) || (w->exstyle & WS_EX_DLGMODALFRAME)) {
    fill(dc, 0, 0, width, b, COLOR_3DFACE);
    fill(dc, 0, height - b, width, height, COLOR_3DFACE);
    fill(dc, 0, 0, b, height, COLOR_3DFACE);
    fill(dc, width - b, 0, width, height, COLOR_3DFACE);
    raised(dc, outer);
  } else if (w->style & WS_BORDER) {
    edge(dc, outer, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
  }
  if (m.caption) {
    // The last row of the caption is left out and drawn as a separating line. With a border of 4
    // and a caption of 19, the bar fills rows 4 to 21 and the line is row 22.
    RECT cap{b, b, width - b, b + m.caption - 1};
    fill(dc, cap.left, cap.top, cap.right, cap.bottom, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    fill(dc, cap.left, cap.bottom, cap.right, cap.bottom + 1, COLOR_3DFACE);
    bool tool = (w->exstyle & WS_EX_TOOLWINDOW) != 0;
    int bw = tool ? GetSystemMetrics(SM_CXSMSIZE) : GetSystemMetrics(SM_CXSIZE);
    int text_right = cap.right;
    // The boxes where hit testing finds them, two pixels inside the caption.
    if (w->style & WS_SYSMENU) {
      // `x` moves left as boxes are placed. With `cap.right` 396 and `bw` 18, Close spans 380 to
      // 394, Maximize 360 to 376 and Minimize 342 to 358. A missing box takes no room, so the next
      // one moves up.
      int x = cap.right;
      draw_box(dc, RECT{x - bw + 2, cap.top + 2, x - 2, cap.bottom - 2}, Glyph::Close,
               system_command_enabled(w, SC_CLOSE), w->nc_pressed == HTCLOSE);
      x -= bw + 2;
      if (!tool) {
        if (w->style & WS_MAXIMIZEBOX) {
          draw_box(dc, RECT{x - bw + 2, cap.top + 2, x, cap.bottom - 2},
                   (w->style & WS_MAXIMIZE) ? Glyph::Restore : Glyph::Maximize, true,
                   w->nc_pressed == HTMAXBUTTON);
          x -= bw;
        }
        if (w->style & WS_MINIMIZEBOX) {
          draw_box(dc, RECT{x - bw + 2, cap.top + 2, x, cap.bottom - 2},
                   (w->style & WS_MINIMIZE) ? Glyph::Restore : Glyph::Minimize, true,
                   w->nc_pressed == HTMINBUTTON);
          x -= bw;
        }
        // The system box: the window's small icon, else its big one, else
        // the class's; windows with a modal frame show none of their own
        // unless given one, others fall back to the program picture.
        RECT box{cap.left + 2, cap.top + 2, cap.left + bw - 2, cap.bottom - 2};
        HICON icon = w->icon_small ? w->icon_small : w->icon_big;
        if (!icon && w->cls) icon = w->cls->icon_small ? w->cls->icon_small : w->cls->icon;
        bool modal = (w->exstyle & WS_EX_DLGMODALFRAME) != 0;
        if (!icon && !modal) icon = LoadIconA(HINSTANCE(), IDI_APPLICATION);
        if (icon) {
          // The largest square that fits, centred, so the picture keeps its proportions.
          int size = std::min<int>(box.right - box.left, box.bottom - box.top);
          DrawIconEx(dc, box.left + (box.right - box.left - size) / 2,
                     box.top + (box.bottom - box.top - size) / 2, icon, size, size, 0, HBRUSH(), DI_NORMAL);
        }
      }
      text_right = x;
    }
    // The title between the system box and the boxes on the right.
    if (!w->text.empty()) {
      // Room for the system box is kept whenever the style calls for one, even if no icon was
      // found, so the title does not shift.
      RECT tr{cap.left + ((w->style & WS_SYSMENU) && !tool ? bw + 2 : 4), cap.top, text_right - 2,
              cap.bottom};
      // Font, background mode and text colour are put back afterwards, because the device context
      // belongs to the caller and is used again for the menu bar.
      HGDIOBJ old = SelectObject(dc, HGDIOBJ(caption_font(tool)));
      int mode = SetBkMode(dc, TRANSPARENT);
      COLORREF was = SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      // DT_NOPREFIX keeps an ampersand in a title as a plain character, and a title too long for
      // the space ends in an ellipsis.
      DrawTextA(dc, w->text.c_str(), static_cast<int>(w->text.size()), &tr,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      SetTextColor(dc, was);
      SetBkMode(dc, mode);
      SelectObject(dc, old);
    }
  }
  if (m.menu) {
    int top = b + m.caption;
    fill(dc, b, top, width - b, top + m.menu, COLOR_MENU);
    int sel = menu_bar_selection(w->hwnd);
    std::vector<RECT> items = layout_menu_bar(w, w->menu);
    RECT wr = screen_rect(w);
    Menu* bar = menu(w->menu);
    // The menu handle may no longer resolve, and the laid-out rectangles and the menu's items are
    // separate lists, so both lengths bound the loop.
    for (size_t i = 0; bar && i < items.size() && i < bar->items.size(); ++i) {
      const MenuItem& it = bar->items[i];
      // Skipped without renumbering, so `i` still matches the selection index.
      if (it.flags & MF_SEPARATOR) continue;
      RECT r = items[i];
      // The layout is in screen coordinates: an item at x 110 of a window at x 100 is drawn at 10.
      OffsetRect(&r, -wr.left, -wr.top);
      bool on = static_cast<int>(i) == sel;
      if (on) fill(dc, r.left, r.top, r.right, r.bottom, COLOR_HIGHLIGHT);
      // Selection wins over the grayed state, so a selected grayed item uses the highlight text
      // colour.
      int color = on                                       ? COLOR_HIGHLIGHTTEXT
                  : (it.flags & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT
                                                           : COLOR_MENUTEXT;
      draw_menu_text(dc, it.text, r, DT_CENTER, color);
    }
  }
  if (m.edge) {
    // The edge lies within frame, caption and menu bar: sizes 4, 19 and 19 put its top at 42.
    RECT in{b, b + m.caption + m.menu, width - b, height - b};
    if (w->exstyle & WS_EX_CLIENTEDGE)
      sunken(dc, in);
    else
      edge(dc, in, COLOR_3DSHADOW, COLOR_3DHILIGHT);
  }
}

void paint_nonclient(Window* w) {
  if (!w || !visible(w)) return;
  NcMetrics m = nc_metrics(w);
  // Windows with nothing to draw leave before a device context is made for them.
  if (!m.border && !m.caption && !m.menu && !m.edge) return;
  HDC dc = GetWindowDC(w->hwnd);
  if (!dc) return;
  draw_nonclient(w, dc);
  ReleaseDC(w->hwnd, dc);
}

}  // namespace win::user
