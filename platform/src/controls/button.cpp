// The BUTTON class: push, default, check, three-state, radio, group box and
// owner-drawn buttons, their states, clicks by mouse and keyboard, and
// BN_* notifications.
#include <vector>

#include "controls/controls_internal.h"
#include "win/gdi_bitmap.h"

namespace win::ctl {
namespace {

// Each message fetches the per-window state, while the button's type is read from the window style
// every time, so a style change counts from the next message on. Mouse and keyboard take the same
// path: a press calls set_pushed for the look, and a release inside calls clicked, which changes
// the check state and tells the parent. Notifications and focus changes run other windows' code
// that may destroy the button, so the state pointer is fetched again after several of them.
// Painting reads the state and changes none of it.
struct Button : ControlState {
  // Stays within 0 to 2: BM_SETCHECK limits what it stores, and the cycling in clicked wraps at 3.
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  bool tracking = false;  // the left button went down on it
  bool space = false;     // Space is held on it
  HANDLE image;
  // The kind given with the last BM_SETIMAGE. There is one slot, so setting a bitmap replaces an
  // icon.
  WPARAM image_kind = 0;
};

DWORD type_of(HWND w) {
  return style_of(w) & BS_TYPEMASK;
}

bool checkable(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_3STATE ||
         t == BS_AUTO3STATE || t == BS_AUTORADIOBUTTON;
}

bool radio(DWORD t) {
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

bool push_like(DWORD t) {
  return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW || t == BS_PUSHBOX ||
         t == BS_USERBUTTON;
}

// The siblings of the radio button's group, itself included.
std::vector<HWND> group_of(HWND w) {
  // Siblings are listed in window order. With A (WS_GROUP), B, C, D (WS_GROUP) and w = C, first
  // walks back from 2 to 0 and last stops at 3, so the result is A, B, C.
  HWND parent = GetParent(w);
  std::vector<HWND> all;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  size_t at = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == w) at = i;
  size_t first = at;
  while (first > 0 && !(style_of(all[first]) & WS_GROUP)) --first;
  // The search starts behind w: if w itself carries WS_GROUP, starting at w would give an empty
  // group.
  size_t last = at + 1;
  while (last < all.size() && !(style_of(all[last]) & WS_GROUP)) ++last;
  return {all.begin() + static_cast<long>(first), all.begin() + static_cast<long>(last)};
}

// Sends no notification. An unchanged state returns early, without touching the style or
// repainting.
void set_check(HWND w, Button* b, UINT check) {
  if (b->check == check) return;
  b->check = check;
  // A checked radio button is where Tab enters its group.
  if (radio(type_of(w))) {
    DWORD s = style_of(w);
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(check ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP)));
  }
  repaint(w);
}

void clicked(HWND w, Button* b) {
  DWORD t = type_of(w);
  switch (t) {
    case BS_AUTOCHECKBOX:
      // Any nonzero state, the indeterminate one included, turns to unchecked.
      set_check(w, b, b->check ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate.
      set_check(w, b, (b->check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      for (HWND o : group_of(w)) {
        if (o == w) continue;
        // A group may also hold controls that are no radio buttons; they are passed over. The
        // others are cleared by message, since each keeps its own state, and BM_SETCHECK sends the
        // parent nothing.
        if (radio(static_cast<DWORD>(GetWindowLongA(o, GWL_STYLE)) & BS_TYPEMASK))
          SendMessageA(o, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      set_check(w, b, BST_CHECKED);
      break;
    // The types that don't check themselves stay as they are; changing them is up to the parent
    // when BN_CLICKED arrives.
    default:
      break;
  }
  // Sent after the state has changed, so a parent asking BM_GETCHECK in its handler gets the new
  // value.
  notify(w, BN_CLICKED);
}

// The early return matters during a drag: WM_MOUSEMOVE calls this for every move, and only a real
// change may notify and repaint.
void set_pushed(HWND w, Button* b, bool on) {
  if (b->pushed == on) return;
  b->pushed = on;
  if (style_of(w) & BS_NOTIFY) notify(w, on ? BN_HILITE : BN_UNHILITE);
  repaint(w);
}

void draw_check_mark(HDC dc, const RECT& box, COLORREF c) {
  // The classic tick: seven columns, three pixels high each.
  int x0 = box.left + 3, y0 = box.top + 5;
  // Row offsets per column, larger meaning lower: the stroke falls to 4 in the third column, then
  // climbs to 0. In a 13-pixel box the columns cover 3 to 9, leaving three free pixels on both
  // sides.
  static const int kRise[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 3; ++k) SetPixel(dc, x0 + i, y0 + kRise[i] + k - 1, c);
}

void paint(HWND w, Button* b, HDC dc) {
  RECT r;
  GetClientRect(w, &r);
  DWORD s = style_of(w);
  DWORD t = s & BS_TYPEMASK;
  bool enabled = IsWindowEnabled(w) != FALSE;
  char text[512];
  GetWindowTextA(w, text, sizeof text);
  if (t == BS_OWNERDRAW) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState =
        (b->pushed ? ODS_SELECTED : 0) | (b->focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    di.hwndItem = w;
    di.hDC = dc;
    di.rcItem = r;
    // SendMessageA returns only when the parent has drawn, so the structure can live on the stack.
    // Nothing more is painted for this type.
    SendMessageA(GetParent(w), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  int text_color = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  if (push_like(t)) {
    fill(dc, r, COLOR_3DFACE);
    RECT e = r;
    if (t == BS_DEFPUSHBUTTON) {
      frame(dc, e, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
      // The extra frame takes the outermost pixel, so the edge moves in by one.
      InflateRect(&e, -1, -1);
    }
    if (b->pushed || (b->check && (s & BS_PUSHLIKE))) {
      frame(dc, e, COLOR_3DSHADOW, COLOR_3DSHADOW);
    } else {
      raised_edge(dc, e);
    }
    RECT tr = r;
    if (b->pushed) OffsetRect(&tr, 1, 1);
    SIZE size;
    // An image needs both its style bit and a matching kind; otherwise the caption is drawn
    // instead.
    if ((s & BS_ICON) && b->image_kind == IMAGE_ICON && b->image) {
      int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
      DrawIcon(dc, tr.left + (tr.right - tr.left - cx) / 2, tr.top + (tr.bottom - tr.top - cy) / 2,
               HICON(b->image.v));
    } else if ((s & BS_BITMAP) && b->image_kind == IMAGE_BITMAP && bitmap_size(b->image, &size))
      draw_bitmap(dc, b->image, tr.left + (tr.right - tr.left - size.cx) / 2,
                  tr.top + (tr.bottom - tr.top - size.cy) / 2);
    else
      draw_text(dc, b->font, tr, text, 0x25 /* centred on one line */, text_color);
    if (b->focused) {
      RECT f = r;
      InflateRect(&f, -4, -4);
      focus_rect(dc, f);
    }
    return;
  }
  // WM_ERASEBKGND erases nothing, so the background has to be filled here before the rest is
  // drawn.
  HBRUSH bg = parent_brush(w, dc, WM_CTLCOLORSTATIC);
  fill_brush(dc, r, bg);
  if (t == BS_GROUPBOX) {
    Metrics m = metrics(b->font);
    // The frame starts half a text line down, so that its top edge runs through the middle of the
    // caption. With a font height of 16 it begins at 8.
    RECT f{r.left, r.top + m.height / 2, r.right, r.bottom};
    frame(dc, f, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
    InflateRect(&f, -1, -1);
    // The same two colours swapped, one pixel further in, make the line look engraved.
    frame(dc, f, COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
    int tw = text_width(b->font, text, std::char_traits<char>::length(text));
    if (tw > 0) {
      RECT tr{r.left + 8, r.top, r.left + 10 + tw, r.top + m.height};
      // Clears the piece of frame behind the caption, which therefore has to be drawn after the
      // frame.
      fill_brush(dc, tr, bg);
      draw_text(dc, b->font, tr, text, 0, text_color);
    }
    return;
  }
  // Check boxes and radio buttons: a 13-pixel box and the text beside it.
  const int kBox = 13;
  bool left_text = (s & BS_LEFTTEXT) != 0;
  int top = r.top + (r.bottom - r.top - kBox) / 2;
  RECT box = left_text ? RECT{r.right - kBox, top, r.right, top + kBox}
                       : RECT{r.left, top, r.left + kBox, top + kBox};
  fill(dc, box, b->pushed || !enabled ? COLOR_3DFACE : COLOR_WINDOW);
  if (radio(t)) {
    // A round well: the corners keep the background.
    sunken_edge(dc, box);
    // Each corner loses 3, 2 and 1 pixels in its three outer rows.
    for (int k = 0; k < 3; ++k) {
      RECT corners[4] = {{box.left, box.top + k, box.left + 3 - k, box.top + k + 1},
                         {box.right - 3 + k, box.top + k, box.right, box.top + k + 1},
                         {box.left, box.bottom - 1 - k, box.left + 3 - k, box.bottom - k},
                         {box.right - 3 + k, box.bottom - 1 - k, box.right, box.bottom - k}};
      for (const RECT& c : corners) fill_brush(dc, c, bg);
    }
    // Leaves a dot of 13 - 8 = 5 pixels square. fill takes a system colour index, while
    // draw_check_mark needs the colour itself.
    if (b->check) fill(dc, {box.left + 4, box.top + 4, box.right - 4, box.bottom - 4}, text_color);
  } else {
    sunken_edge(dc, box);
    if (b->check == BST_CHECKED) draw_check_mark(dc, box, GetSysColor(text_color));
    if (b->check == BST_INDETERMINATE) draw_check_mark(dc, box, GetSysColor(COLOR_3DSHADOW));
  }
  RECT tr =
      left_text ? RECT{r.left, r.top, box.left - 4, r.bottom} : RECT{box.right + 4, r.top, r.right, r.bottom};
  draw_text(dc, b->font, tr, text, 0x24 /* left, one line, centred vertically */, text_color);
  if (b->focused) {
    int tw = text_width(b->font, text, std::char_traits<char>::length(text));
    Metrics m = metrics(b->font);
    int ty = r.top + (r.bottom - r.top - m.height) / 2;
    focus_rect(dc, {tr.left - 1, ty - 1, std::min<LONG>(tr.right, tr.left + tw + 1), ty + m.height + 1});
  }
}

// The coordinates are signed: under capture, a pointer left of or above the window gives negative
// values. PtInRect leaves out the right and bottom edges.
bool inside(HWND w, LPARAM lp) {
  RECT r;
  GetClientRect(w, &r);
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  return PtInRect(&r, p) != FALSE;
}

}  // namespace

LRESULT button_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (nc_message(w, msg, wp, lp)) return 0;
  Button* b = ensure<Button>(w);
  DWORD t = type_of(w);
  switch (msg) {
    case WM_GETDLGCODE:
      // The dialog manager uses these codes to move the default button and to handle radio groups.
      switch (t) {
        case BS_DEFPUSHBUTTON:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW:
        case BS_PUSHBOX:
        case BS_USERBUTTON:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
          return DLGC_STATIC;
        default:
          return DLGC_BUTTON;
      }
    case BM_GETCHECK:
      return checkable(t) || (style_of(w) & BS_PUSHLIKE) ? b->check : 0;
    case BM_SETCHECK: {
      if (!checkable(t)) return 0;
      UINT c = static_cast<UINT>(wp);
      // A two-state button can't show the third state and takes it as checked; so do values above
      // 2, on the next line.
      if (c == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) c = BST_CHECKED;
      set_check(w, b, c > 2 ? BST_CHECKED : c);
      return 0;
    }
    case BM_GETSTATE:
      // The check state fills the two low bits and the flags lie above them: checked with focus
      // gives 1 | 8 = 9.
      return static_cast<LRESULT>(b->check | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
      set_pushed(w, b, wp != 0);
      return 0;
    case BM_SETSTYLE: {
      DWORD s = style_of(w);
      // Only the low word, the button's own styles, is replaced; the WS_ bits in the high word
      // stay.
      SetWindowLongA(w, GWL_STYLE, static_cast<LONG>((s & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFF)));
      if (lp) repaint(w);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(w)) return 0;
      // Runs the same path as a real click. The zero position is accepted by WM_LBUTTONUP even if
      // it lies outside the client area.
      SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageA(w, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = b->image;
      b->image = HANDLE(static_cast<uint32_t>(lp));
      b->image_kind = wp;
      repaint(w);
      return static_cast<LRESULT>(old.v);
    }
    case BM_GETIMAGE:
      return wp == b->image_kind ? static_cast<LRESULT>(b->image.v) : 0;

    case WM_LBUTTONDBLCLK:
      // These only report the second press and start no tracking, so the release after it does
      // nothing. For the others it counts as a normal press, and fast clicking loses none.
      if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON || t == BS_OWNERDRAW || (style_of(w) & BS_NOTIFY)) {
        notify(w, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (t == BS_GROUPBOX) return 0;
      // Capture keeps moves and the release coming after the pointer has left the button.
      SetCapture(w);
      b = ensure<Button>(w);
      b->tracking = true;
      if (GetFocus() != w) SetFocus(w);
      if (!(b = get<Button>(w))) return 0;
      set_pushed(w, b, true);
      return 0;
    case WM_MOUSEMOVE:
      if (b->tracking) set_pushed(w, b, inside(w, lp));
      return 0;
    case WM_LBUTTONUP: {
      if (!b->tracking) return 0;
      // Must be cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be handled
      // as a broken-off press. The pushed state is saved first because set_pushed clears it.
      b->tracking = false;
      bool was = b->pushed;
      set_pushed(w, b, false);
      if (GetCapture() == w) ReleaseCapture();
      if (!(b = get<Button>(w))) return 0;
      if (was && (inside(w, lp) || lp == 0)) clicked(w, b);
      return 0;
    }
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      // Losing the capture ends the press without a click.
      if (b->tracking) {
        b->tracking = false;
        set_pushed(w, b, false);
      }
      return 0;
    case WM_KEYDOWN:
      // The space flag filters out the repeated key messages of a held key.
      if (wp == VK_SPACE && !b->space && t != BS_GROUPBOX) {
        b->space = true;
        set_pushed(w, b, true);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && b->space) {
        b->space = false;
        bool was = b->pushed;
        set_pushed(w, b, false);
        if (was && (b = get<Button>(w))) clicked(w, b);
      }
      return 0;
    case WM_CHAR:
      // Plus and minus set a check box that checks itself.
      if (t == BS_AUTOCHECKBOX || t == BS_AUTO3STATE) {
        if (wp == '+' || wp == '=') {
          set_check(w, b, BST_CHECKED);
          // Sent even if the box was already in that state.
          notify(w, BN_CLICKED);
        } else if (wp == '-') {
          set_check(w, b, BST_UNCHECKED);
          notify(w, BN_CLICKED);
        }
      }
      return 0;
    case WM_SETFOCUS:
      b->focused = true;
      repaint(w);
      if (style_of(w) & BS_NOTIFY) notify(w, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->focused = false;
      // Forgetting Space here keeps a later key release from clicking. A press by mouse keeps its
      // pushed look.
      b->space = false;
      if (b->pushed && !b->tracking) set_pushed(w, b, false);
      repaint(w);
      if (style_of(w) & BS_NOTIFY) notify(w, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      repaint(w);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(w, msg, wp, lp);
      repaint(w);
      return r;
    }
    case WM_SETFONT:
      b->font = HFONT(static_cast<uint32_t>(wp));
      if (lp) repaint(w);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(b->font.v);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint(w, b, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      // The last message a window gets, so the state is dropped here and not at WM_DESTROY.
      drop_state(w);
      return DefWindowProcA(w, msg, wp, lp);
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace win::ctl
