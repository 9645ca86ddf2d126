// The STATIC class: texts, icons, bitmaps, filled rectangles and frames,
// transparent to the mouse unless SS_NOTIFY asks for clicks.
#include <cstdlib>
#include <cstring>

#include "controls/controls_internal.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"

namespace win::ctl {
namespace {

// Paints a static control and answers its messages, with one Static record per window holding the
// icon, the image and whether that image must be deleted here. static_proc changes the record on
// creation and on the set messages, then asks for a repaint; paint later reads it together with
// the window's current style and text. The low style bits pick one kind of drawing, while flags
// such as SS_CENTERIMAGE and SS_NOTIFY are tested separately. Only a bitmap loaded from the
// creation text is owned by the control; handles passed in by messages stay the caller's.
struct Static : ControlState {
  HICON icon;
  HANDLE image;
  bool own_image = false;  // loaded from the text; deleted with the control
  WPARAM image_kind = IMAGE_BITMAP;
};

DWORD kind_of(HWND w) {
  // The type is one number within the mask, not a set of flags, so callers compare it with == and
  // never test it bit by bit.
  return style_of(w) & SS_TYPEMASK;
}

// "#123" or a name: the icon resource the text of an SS_ICON static names.
HICON icon_from_text(HWND w, const char* text) {
  if (!text || !*text) return HICON();
  HINSTANCE inst(static_cast<uint32_t>(GetWindowLongA(w, GWL_HINSTANCE)));
  LPCSTR name = text;
  // "#32" becomes resource id 32; a "#" with no digits after it gives id 0.
  if (text[0] == '#') name = MAKEINTRESOURCE(std::strtoul(text + 1, nullptr, 10));
  HICON icon = LoadIconA(inst, name);
  // A null instance reaches the system's predefined icons, tried only after the module's own
  // resources have no match.
  if (!icon) icon = LoadIconA(HINSTANCE(), name);
  return icon;
}

void paint(HWND w, Static* s, HDC dc) {
  RECT r;
  GetClientRect(w, &r);
  DWORD style = style_of(w);
  DWORD k = style & SS_TYPEMASK;
  switch (k) {
    case SS_BLACKRECT:
      fill(dc, r, COLOR_WINDOWFRAME);
      return;
    case SS_GRAYRECT:
      fill(dc, r, COLOR_3DSHADOW);
      return;
    case SS_WHITERECT:
      fill(dc, r, COLOR_WINDOW);
      return;
    case SS_BLACKFRAME:
      frame(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
      return;
    case SS_GRAYFRAME:
      frame(dc, r, COLOR_3DSHADOW, COLOR_3DSHADOW);
      return;
    case SS_WHITEFRAME:
      frame(dc, r, COLOR_WINDOW, COLOR_WINDOW);
      return;
    case SS_ETCHEDHORZ:
      fill(dc, {r.left, r.top, r.right, r.top + 1}, COLOR_3DSHADOW);
      fill(dc, {r.left, r.top + 1, r.right, r.top + 2}, COLOR_3DHIGHLIGHT);
      return;
    case SS_ETCHEDVERT:
      fill(dc, {r.left, r.top, r.left + 1, r.bottom}, COLOR_3DSHADOW);
      fill(dc, {r.left + 1, r.top, r.left + 2, r.bottom}, COLOR_3DHIGHLIGHT);
      return;
    case SS_ETCHEDFRAME:
      frame(dc, r, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
      // Shrinks the rectangle by one on each side, so (0,0,100,50) becomes (1,1,99,49) and the
      // second frame, colours swapped, lies inside the first.
      InflateRect(&r, -1, -1);
      frame(dc, r, COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
      return;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT di{};
      di.CtlType = ODT_STATIC;
      di.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = IsWindowEnabled(w) ? 0 : ODS_DISABLED;
      di.hwndItem = w;
      di.hDC = dc;
      di.rcItem = r;
      // SendMessageA returns only once the parent has handled it, so di can live on the stack. No
      // background is filled for this style before the parent draws.
      SendMessageA(GetParent(w), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      return;
    }
    default:
      break;
  }
  HBRUSH bg = parent_brush(w, dc, WM_CTLCOLORSTATIC);
  fill_brush(dc, r, bg);
  if (k == SS_BITMAP) {
    SIZE size;
    // Without a measurable bitmap only the background filled above is left showing.
    if (bitmap_size(s->image, &size)) {
      int x = 0, y = 0;
      if (style & SS_CENTERIMAGE) {
        // A 40-wide bitmap in a 100-wide client starts at 30; a 140-wide one starts at -20, losing
        // an equal strip on both sides.
        x = (r.right - size.cx) / 2;
        y = (r.bottom - size.cy) / 2;
      }
      draw_bitmap(dc, s->image, x, y);
    }
    return;
  }
  if (k == SS_ICON) {
    if (s->icon) {
      int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
      int x = 0, y = 0;
      if (style & SS_CENTERIMAGE) {
        x = (r.right - cx) / 2;
        y = (r.bottom - cy) / 2;
      }
      DrawIcon(dc, x, y, s->icon);
    }
    return;
  }
  // Text past 1023 characters is not drawn, as the last byte holds the terminator.
  char text[1024];
  GetWindowTextA(w, text, sizeof text);
  UINT format = k == SS_CENTER ? 1u : k == SS_RIGHT ? 2u : 0u;
  if (k == SS_SIMPLE || k == SS_LEFTNOWORDWRAP) format |= 0x20;  // one line
  if (style & SS_NOPREFIX) format |= 0x800;
  if (style & SS_CENTERIMAGE) format |= 0x24;
  draw_text(dc, s->font, r, text, format | 0x10 /* word wrap */,
            IsWindowEnabled(w) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
}

}  // namespace

LRESULT static_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (nc_message(w, msg, wp, lp)) return 0;
  Static* s = ensure<Static>(w);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
      // A bitmap is loaded from the text only here; a later WM_SETTEXT reloads icons but not
      // bitmaps.
      if (kind_of(w) == SS_BITMAP && cs && cs->lpszName && cs->lpszName[0]) {
        HINSTANCE inst(static_cast<uint32_t>(GetWindowLongA(w, GWL_HINSTANCE)));
        const char* t = cs->lpszName;
        LPCSTR name = t[0] == '#' ? MAKEINTRESOURCE(std::strtoul(t + 1, nullptr, 10)) : t;
        s->image = HANDLE(LoadBitmapA(inst, name).v);
        s->own_image = static_cast<bool>(s->image);
        SIZE size;
        // The control takes the bitmap's size unless either style bit asks it to keep its own.
        if (bitmap_size(s->image, &size) && !(style_of(w) & (SS_CENTERIMAGE | SS_REALSIZEIMAGE)))
          SetWindowPos(w, HWND(), 0, 0, size.cx, size.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      }
      if (kind_of(w) == SS_ICON && cs) {
        s->icon = icon_from_text(w, cs->lpszName);
        if (s->icon && !(style_of(w) & (SS_CENTERIMAGE | SS_REALSIZEIMAGE)))
          SetWindowPos(w, HWND(), 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      }
      return 0;
    }
    case WM_NCHITTEST:
      // HTTRANSPARENT passes the mouse to the window beneath, so clicks arrive here only with
      // SS_NOTIFY.
      return (style_of(w) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (style_of(w) & SS_NOTIFY) notify(w, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style_of(w) & SS_NOTIFY) notify(w, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (style_of(w) & SS_NOTIFY) notify(w, wp ? STN_ENABLE : STN_DISABLE);
      repaint(w);
      return 0;
    case STM_SETICON: {
      HICON old = s->icon;
      s->icon = HICON(static_cast<uint32_t>(wp));
      repaint(w);
      return static_cast<LRESULT>(old.v);
    }
    case STM_GETICON:
      return static_cast<LRESULT>(s->icon.v);
    case STM_SETIMAGE: {
      // Icons and cursors share the icon slot, so s->image and its ownership stay untouched.
      if (wp == IMAGE_ICON || wp == IMAGE_CURSOR)
        return SendMessageA(w, STM_SETICON, static_cast<WPARAM>(lp), 0);
      HANDLE old = s->image;
      if (s->own_image && old) {
        DeleteObject(HGDIOBJ(old.v));
        // The deleted handle must not reach the caller, who gets null instead of the previous
        // image.
        old = HANDLE();
      }
      s->own_image = false;
      s->image = HANDLE(static_cast<uint32_t>(lp));
      s->image_kind = wp;
      repaint(w);
      return static_cast<LRESULT>(old.v);
    }
    case STM_GETIMAGE:
      if (wp == IMAGE_ICON || wp == IMAGE_CURSOR) return static_cast<LRESULT>(s->icon.v);
      return static_cast<LRESULT>(s->image.v);
    case WM_SETTEXT: {
      // The default handler stores the text first, because paint reads it back from the window.
      LRESULT r = DefWindowProcA(w, msg, wp, lp);
      if (kind_of(w) == SS_ICON) s->icon = icon_from_text(w, reinterpret_cast<const char*>(lp));
      repaint(w);
      return r;
    }
    case WM_SETFONT:
      s->font = HFONT(static_cast<uint32_t>(wp));
      if (lp) repaint(w);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(s->font.v);
    case WM_ERASEBKGND:
      // Claims the erase as done, since paint fills the background itself where its style needs
      // one.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint(w, s, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      // The owned bitmap has to go before drop_state, after which s must not be used.
      if (s->own_image && s->image) DeleteObject(HGDIOBJ(s->image.v));
      drop_state(w);
      return DefWindowProcA(w, msg, wp, lp);
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace win::ctl
