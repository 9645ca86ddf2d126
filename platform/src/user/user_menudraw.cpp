// The geometry and look of menus: where the bar and its items lie in a
// window's non-client area, how large pop-ups and their items are, and
// drawing them in the system colours.
#include "user/user_menudraw.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace win::user {

namespace {

constexpr int kBarPad = 6;       // each side of a bar item's text
constexpr int kCheckGap = 4;     // after the check-mark column
constexpr int kAccelGap = 12;    // between an item's text and its accelerator
constexpr int kArrowWidth = 14;  // the column of the submenu arrow
constexpr int kSeparator = 8;
// measure_popup leaves this margin on all four sides and draw_popup fills it with two one-pixel
// rings, so a new value here needs a matching change to the frame lines.
constexpr int kEdge = 2;  // the pop-up's frame inside its border

// Holds an entry only for a window whose bar shows a selected item, keyed by the window handle's
// value. The map is never destroyed, so it stays usable while other statics are torn down.
std::map<uint32_t, int>& bar_selection() {
  static std::map<uint32_t, int>* m = new std::map<uint32_t, int>;
  return *m;
}

// Gives the text as it appears on screen, for measuring: "&File" becomes "File", "A&&B" becomes
// "A&B", and a lone '&' at the end is dropped.
std::string without_mnemonics(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&';
      ++i;
      if (i < text.size() && text[i] != '&') out += text[i];
      continue;
    }
    out += text[i];
  }
  return out;
}

// Splits at the first tab: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab the whole text
// is the label and the accelerator is empty.
void split_tab(const std::string& text, std::string* label, std::string* accel) {
  size_t tab = text.find('\t');
  *label = text.substr(0, tab);
  *accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

int item_height() {
  return GetSystemMetrics(SM_CYMENU) - 1;
}

}  // namespace

// The standard look: 8-point sans serif, bold for captions.
LOGFONTA nc_standard_font(const LOGFONTA& chosen, int weight) {
  // A font with a face name is taken whole, and weight is then ignored.
  if (chosen.lfFaceName[0]) return chosen;
  // Zeroing also fixes the bytes after the face name's terminator. kept_font compares the whole
  // structure with memcmp, so stray bytes there would make it build a new font on each call.
  LOGFONTA lf{};
  // A negative height asks for the character height in pixels: 8 points at 96 dots per inch is 8 *
  // 96 / 72, about 11.
  lf.lfHeight = -11;
  lf.lfWeight = weight;
  lf.lfCharSet = ANSI_CHARSET;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  return lf;
}

// Returns the font in the slot while it is still a live GDI object made from the same description,
// and otherwise replaces it. The slot owns the handle: callers select it but must not delete it,
// nor keep it across a change of the font settings.
static HFONT kept_font(HFONT* slot, LOGFONTA* made_from, const LOGFONTA& want) {
  if (*slot && GetObjectType(HGDIOBJ(*slot)) && std::memcmp(made_from, &want, sizeof want) == 0) return *slot;
  if (*slot && GetObjectType(HGDIOBJ(*slot))) DeleteObject(HGDIOBJ(*slot));
  *slot = CreateFontIndirectA(&want);
  *made_from = want;
  return *slot;
}

HFONT menu_font() {
  static HFONT font;
  static LOGFONTA from{};
  return kept_font(&font, &from, nc_standard_font(screen().menu_font, FW_NORMAL));
}

HFONT caption_font(bool small) {
  static HFONT fonts[2];
  static LOGFONTA from[2]{};
  const LOGFONTA& chosen = small ? screen().sm_caption_font : screen().caption_font;
  // The bool picks the slot, 0 for normal and 1 for small, so switching between the two sizes
  // doesn't rebuild a font each time.
  return kept_font(&fonts[small], &from[small], nc_standard_font(chosen, FW_BOLD));
}

int menu_text_width(const std::string& text) {
  std::string shown = without_mnemonics(text);
  if (shown.empty()) return 0;
  // A memory DC is enough here, since the text is only measured and never drawn.
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(menu_font()));
  SIZE size{};
  GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cx;
}

// Takes the text with its '&' marks still in, because DrawTextA removes them and underlines the
// mnemonic itself. The font, background mode and text colour of the DC are put back afterwards.
void draw_menu_text(HDC dc, const std::string& text, RECT r, UINT align, int color) {
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(menu_font()));
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF was = SetTextColor(dc, GetSysColor(color));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, align | DT_SINGLELINE | DT_VCENTER);
  SetTextColor(dc, was);
  SetBkMode(dc, mode);
  SelectObject(dc, old);
}

RECT menu_bar_rect(Window* w) {
  RECT wr = screen_rect(w);
  NcMetrics m = nc_metrics(w);
  int top = wr.top + m.border + m.caption;
  return RECT{wr.left + m.border, top, wr.right - m.border, top + m.menu};
}

// Returns one rectangle per item, separators included, so an index here is also the item's
// position in the menu. With a bar from 0 to 100, items 60 and 50 wide need 110, so the second
// starts row two.
std::vector<RECT> menu_bar_rows(HMENU bar, int left, int top, int right, int* rows) {
  std::vector<RECT> out;
  *rows = 1;
  Menu* m = menu(bar);
  if (!m) return out;
  int x = left, y = top;
  const int h = item_height(), row_height = GetSystemMetrics(SM_CYMENU);
  // The item count stands for "no MF_HELP item yet", which keeps the test in end_row false.
  size_t help = m->items.size();
  size_t row_start = 0;
  // Items from the first MF_HELP one of a row go to its right end.
  auto end_row = [&](size_t end) {
    if (help >= row_start && help < end) {
      // The gap right of the row's last item: if that item ends at 150 and the bar at 200, the
      // help item and those after it move 50.
      int shift = right - out[end - 1].right;
      if (shift > 0)
        for (size_t i = help; i < end; ++i) OffsetRect(&out[i], shift, 0);
    }
  };
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    int width = (it.flags & MF_SEPARATOR) ? kBarPad : menu_text_width(it.text) + 2 * kBarPad;
    bool forced = i > 0 && (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK));
    // The x > left test lets an item wider than the whole bar stay at the start of its row instead
    // of leaving an empty row above it.
    if (i > 0 && (forced || (x > left && x + width > right))) {
      // The finished row must be aligned before row_start moves on, since end_row uses it to tell
      // whether the help item is in that row.
      end_row(i);
      row_start = i;
      x = left;
      y += row_height;
      ++*rows;
    }
    // Only the first help item of a row counts; one remembered from an earlier row is replaced.
    if ((it.flags & MF_HELP) && (help == m->items.size() || help < row_start)) help = i;
    out.push_back(RECT{x, y, x + width, y + h});
    x += width;
  }
  end_row(out.size());
  return out;
}

std::vector<RECT> layout_menu_bar(Window* w, HMENU bar) {
  RECT area = menu_bar_rect(w);
  int rows = 1;
  return menu_bar_rows(bar, area.left, area.top, area.right, &rows);
}

RECT system_box_rect(Window* w) {
  RECT wr = screen_rect(w);
  NcMetrics m = nc_metrics(w->style, w->exstyle, false);
  int size = (w->exstyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CXSMSIZE) : GetSystemMetrics(SM_CXSIZE);
  return RECT{wr.left + m.border, wr.top + m.border, wr.left + m.border + size,
              wr.top + m.border + m.caption};
}

// Works in two passes: the first finds the columns and their widest label and accelerator, the
// second places the items. The rectangles are relative to the pop-up's corner, and layout_popup
// shifts them to the screen.
SIZE measure_popup(HWND, HMENU popup, std::vector<RECT>* items) {
  items->clear();
  Menu* m = menu(popup);
  if (!m) return SIZE{2 * kEdge, 2 * kEdge};
  int check = GetSystemMetrics(SM_CXMENUCHECK) + kCheckGap;
  // Columns: MF_MENUBREAK and MF_MENUBARBREAK start a new one.
  struct Column {
    size_t first, last;
    int label = 0, accel = 0;
  };
  std::vector<Column> cols;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (cols.empty() || (i > 0 && (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK)))) cols.push_back({i, i});
    cols.back().last = i;
    std::string label, accel;
    split_tab(it.text, &label, &accel);
    cols.back().label = std::max(cols.back().label, menu_text_width(label));
    if (!accel.empty()) cols.back().accel = std::max(cols.back().accel, menu_text_width(accel));
  }
  int x = kEdge, height = 0;
  items->resize(m->items.size());
  for (const Column& c : cols) {
    // With a 13-pixel check mark, a 40-pixel label and a 30-pixel accelerator this is 17 + 40 + 42
    // + 14 = 113; with no accelerator in the column it is 71.
    int width = check + c.label + (c.accel ? kAccelGap + c.accel : 0) + kArrowWidth;
    int y = kEdge;
    for (size_t i = c.first; i <= c.last; ++i) {
      int h = (m->items[i].flags & MF_SEPARATOR) ? kSeparator : item_height();
      (*items)[i] = RECT{x, y, x + width, y + h};
      y += h;
    }
    // The tallest column sets the height; y already includes the top edge, so only the bottom one
    // is added at the end.
    height = std::max(height, y);
    x += width;
  }
  // Each column's items share its width; the pop-up's frame around them.
  return SIZE{x + kEdge, height + kEdge};
}

void draw_popup(HDC dc, HWND, HMENU popup, const std::vector<RECT>& items, int selected, const RECT& box) {
  Menu* m = menu(popup);
  FillRect(dc, &box, GetSysColorBrush(COLOR_MENU));
  // The raised frame in the two pixels the layout leaves around the items.
  auto line = [&](int l, int t, int r, int b, int color) {
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, GetSysColorBrush(color));
  };
  // The dark bottom and right lines come after the light ones and so own the corners where they
  // meet. The inner ring below follows the same order.
  line(box.left, box.top, box.right, box.top + 1, COLOR_3DLIGHT);
  line(box.left, box.top, box.left + 1, box.bottom, COLOR_3DLIGHT);
  line(box.left, box.bottom - 1, box.right, box.bottom, COLOR_3DDKSHADOW);
  line(box.right - 1, box.top, box.right, box.bottom, COLOR_3DDKSHADOW);
  line(box.left + 1, box.top + 1, box.right - 1, box.top + 2, COLOR_3DHILIGHT);
  line(box.left + 1, box.top + 1, box.left + 2, box.bottom - 1, COLOR_3DHILIGHT);
  line(box.left + 1, box.bottom - 2, box.right - 1, box.bottom - 1, COLOR_3DSHADOW);
  line(box.right - 2, box.top + 1, box.right - 1, box.bottom - 1, COLOR_3DSHADOW);
  if (!m) return;
  // Both bounds are needed because the menu may have gained or lost items since the rectangles
  // were laid out.
  for (size_t i = 0; i < items.size() && i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    RECT r = items[i];
    if (it.flags & MF_SEPARATOR) {
      // For a row from 20 to 28 the middle is 24: the dark line fills pixel row 23 and the light
      // one row 24, which looks like a groove.
      int mid = (r.top + r.bottom) / 2;
      RECT dark{r.left + 1, mid - 1, r.right - 1, mid};
      RECT light{r.left + 1, mid, r.right - 1, mid + 1};
      FillRect(dc, &dark, GetSysColorBrush(COLOR_BTNSHADOW));
      FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      continue;
    }
    bool sel = static_cast<int>(i) == selected;
    if (sel) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Selection wins over graying, so a disabled item under the selection is drawn in the
    // highlight text colour.
    int text_color = sel                                      ? COLOR_HIGHLIGHTTEXT
                     : (it.flags & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT
                                                              : COLOR_MENUTEXT;
    HBITMAP own = (it.flags & MF_CHECKED) ? it.checked : it.unchecked;
    if ((it.flags & MF_USECHECKBITMAPS) && own) {
      // The item's own mark, at most the check column's size.
      BITMAP bm{};
      if (GetObjectA(HGDIOBJ(own), sizeof bm, &bm)) {
        int c = GetSystemMetrics(SM_CXMENUCHECK);
        // BitBlt doesn't scale, so a larger bitmap is cropped to its top-left part.
        int w = std::min<int>(bm.bmWidth, c), h = std::min<int>(bm.bmHeight, r.bottom - r.top);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ was = SelectObject(mem, HGDIOBJ(own));
        BitBlt(dc, r.left + 2, r.top + (r.bottom - r.top - h) / 2, w, h, mem, 0, 0, SRCCOPY);
        // A bitmap can be selected into only one DC at a time, so it is released here for the next
        // paint.
        SelectObject(mem, was);
        DeleteDC(mem);
      }
    } else if (it.flags & MF_CHECKED) {
      // The standard check mark: a small filled square in the check column.
      int c = GetSystemMetrics(SM_CXMENUCHECK);
      RECT mark{r.left + 3, r.top + (r.bottom - r.top - c / 2) / 2, r.left + 3 + c / 2,
                r.top + (r.bottom - r.top - c / 2) / 2 + c / 2};
      FillRect(dc, &mark, GetSysColorBrush(text_color));
    }
    {
      std::string label, accel;
      split_tab(it.text, &label, &accel);
      int check = GetSystemMetrics(SM_CXMENUCHECK) + kCheckGap;
      // Label and accelerator share this rectangle, one aligned left and the other right; the
      // column width from measure_popup keeps them apart.
      RECT tr{r.left + check, r.top, r.right - kArrowWidth, r.bottom};
      if ((it.flags & (MF_GRAYED | MF_DISABLED)) && !sel) {
        // Grayed text is embossed: a light copy one pixel down and right.
        RECT lr = tr;
        OffsetRect(&lr, 1, 1);
        draw_menu_text(dc, label, lr, DT_LEFT, COLOR_3DHILIGHT);
        if (!accel.empty()) draw_menu_text(dc, accel, lr, DT_RIGHT, COLOR_3DHILIGHT);
      }
      draw_menu_text(dc, label, tr, DT_LEFT, text_color);
      if (!accel.empty()) draw_menu_text(dc, accel, tr, DT_RIGHT, text_color);
    }
    if (it.flags & MF_POPUP) {
      // The submenu arrow: a small triangle at the right.
      int cx = r.right - kArrowWidth / 2, cy = (r.top + r.bottom) / 2;
      // Four one-pixel columns, 7, 5, 3 and 1 pixels tall from left to right, form a triangle
      // pointing right.
      for (int k = 0; k < 4; ++k) {
        RECT line{cx - 2 + k, cy - 3 + k, cx - 1 + k, cy + 4 - k};
        FillRect(dc, &line, GetSysColorBrush(text_color));
      }
    }
  }
}

// Records the selection before sending WM_NCPAINT, so that a paint handler calling
// menu_bar_selection gets the new value. A negative index removes the entry, and a window that no
// longer exists is ignored.
void menu_bar_changed(HWND owner, HMENU, int selected) {
  if (!wnd(owner)) return;
  if (selected < 0)
    bar_selection().erase(owner.v);
  else
    bar_selection()[owner.v] = selected;
  // Only the frame is drawn again, at once.
  send(owner, WM_NCPAINT, 1, 0);
}

int menu_bar_selection(HWND owner) {
  auto it = bar_selection().find(owner.v);
  return it == bar_selection().end() ? -1 : it->second;
}

}  // namespace win::user
