// The default window procedure.
#include <algorithm>
#include <cstring>

#include "backends/backend.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win {
using namespace win::user;

namespace {

// Answers a null handle when top_level_of finds nothing, so callers test the result before sending
// to it.
HWND root_of(Window* w) {
  Window* top = top_level_of(w);
  return top ? top->hwnd : HWND();
}

LRESULT sys_command(Window* w, WPARAM wp, LPARAM lp) {
  HWND h = w->hwnd;
  // The low four bits of wParam hold a hit code, not part of the command. SC_MOVE | HTCAPTION
  // arrives as 0xF012 and masks to SC_MOVE, 0xF010.
  switch (wp & 0xFFF0) {
    case SC_CLOSE:
      // Alt+F4, the close box and a double click on the system box all arrive as SC_CLOSE, so this
      // one test of CS_NOCLOSE holds for them all.
      if (!(w->cls && (w->cls->style & CS_NOCLOSE))) send(h, WM_CLOSE, 0, 0);
      return 0;
    case SC_MINIMIZE:
      ShowWindow(h, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(h, SW_SHOWMAXIMIZED);
      return 0;
    case SC_RESTORE:
      ShowWindow(h, SW_RESTORE);
      return 0;
    case SC_MOVE:
    case SC_SIZE: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // wp goes on unmasked because its low bits still tell which edge or caption was taken hold
      // of.
      track_size_move(h, wp, p);
      return 0;
    }
    case SC_KEYMENU:
      menu_key_command(h, static_cast<UINT>(lp));
      return 0;
    case SC_MOUSEMENU:
      menu_mouse_command(h, wp & 0x0F, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
      next_window(w, (wp & 0xFFF0) == SC_PREVWINDOW);
      return 0;
    default:
      return 0;
  }
}

// Turns the window rectangle that lParam points to into the client rectangle, in place. With a
// border and edge of 4 together, a caption of 18 and no menu, (0, 0, 200, 100) becomes (4, 22,
// 196, 96); the scroll bars then take their share from the right and the bottom.
LRESULT nc_calc_size(Window* w, WPARAM wp, LPARAM lp) {
  if (!lp) return 0;
  // With a nonzero wParam the pointer is to NCCALCSIZE_PARAMS, whose first rectangle is the one to
  // change; otherwise it is a plain RECT.
  RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
  // A minimized window gets an empty client area at its top left corner.
  if (w->style & WS_MINIMIZE) {
    r->right = r->left;
    r->bottom = r->top;
    return 0;
  }
  // The metrics need the full window width, so they are taken before the sides are cut off.
  NcMetrics m = nc_metrics(w, static_cast<int>(r->right - r->left));
  int side = m.border + m.edge;
  r->left += side;
  r->right -= side;
  r->top += side + m.caption + m.menu;
  r->bottom -= side;
  // A scroll bar takes space only where the remaining client area is at least as large as the bar.
  if ((w->style & WS_VSCROLL) && r->right - r->left >= GetSystemMetrics(SM_CXVSCROLL))
    r->right -= GetSystemMetrics(SM_CXVSCROLL);
  if ((w->style & WS_HSCROLL) && r->bottom - r->top >= GetSystemMetrics(SM_CYHSCROLL))
    r->bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window smaller than its frame must not get an inverted rectangle. With width 6 and sides of
  // 4, left is 4 and right is 2; right is raised to 4 and the width is 0.
  r->right = std::max(r->right, r->left);
  r->bottom = std::max(r->bottom, r->top);
  return 0;
}

HCURSOR cursor_for_hit(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      return LoadCursorA(HINSTANCE(), IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
      return LoadCursorA(HINSTANCE(), IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return LoadCursorA(HINSTANCE(), IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return LoadCursorA(HINSTANCE(), IDC_SIZENESW);
    default:
      return LoadCursorA(HINSTANCE(), IDC_ARROW);
  }
}

// A child asks its parent first with the parameters unchanged, and the parent's default handling
// does the same, so the question climbs to the outermost window. The first nonzero answer on the
// way back settles the pointer and the windows below leave it alone.
LRESULT set_cursor(Window* w, WPARAM wp, LPARAM lp) {
  HWND h = w->hwnd;
  if ((w->style & WS_CHILD) && w->parent != st().desktop) {
    if (send(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
    // The parent's procedure may have destroyed this window, so the pointer is fetched again from
    // the handle.
    w = wnd(h);
    if (!w) return FALSE;
  }
  // Hit codes can be negative: HTERROR is -2 and travels as 0xFFFE. The cast through SHORT makes
  // it -2 again; without it the comparison below would never match.
  LRESULT hit = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp)));
  UINT mouse = HIWORD(static_cast<uintptr_t>(lp));
  // resolve_mouse sends HTERROR for a window under a disabled top-level window. A press beeps, a
  // mere move stays silent.
  if (hit == HTERROR) {
    if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) MessageBeep(0);
    return FALSE;
  }
  if (hit == HTCLIENT) {
    // A class without a cursor leaves the pointer as it is and answers FALSE.
    if (w->cls && w->cls->cursor) {
      SetCursor(w->cls->cursor);
      return TRUE;
    }
    return FALSE;
  }
  SetCursor(cursor_for_hit(hit));
  return TRUE;
}

LRESULT ctl_color(UINT msg) {
  switch (msg) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return static_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW).v);
    default:
      return static_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE).v);
  }
}

}  // namespace

// Frame presses and menu keys do not act here directly. They are sent back to a window as
// WM_SYSCOMMAND, so the program's procedure sees the command before sys_command carries it out.
// Sending can run program code that destroys the window, so cases that still need w afterwards
// look it up again from h.
LRESULT DefWindowProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  State& s = st();
  Window* w = wnd(h);
  if (!w) return 0;
  // A WS_CHILD window directly on the desktop counts as top-level here.
  bool child = (w->style & WS_CHILD) && w->parent != s.desktop;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
      // A name that is an integer resource is a number in a pointer's place and must not be read
      // as text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE:
      return nc_calc_size(w, wp, lp);
    case WM_NCHITTEST:
      return nc_hit_test(w, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_NCACTIVATE:
      // The caption takes the look asked for; a procedure that answers
      // without coming here keeps the look it had.
      w->nc_active = wp != 0;
      paint_nonclient(w);
      return TRUE;
    case WM_NCPAINT:
      paint_nonclient(w);
      return 0;
    case WM_SETICON: {
      // ICON_SMALL 0, ICON_BIG 1; the old one is answered. The system box
      // shows the new picture.
      HICON& slot = wp == 0 ? w->icon_small : w->icon_big;
      // slot is a reference into the window, so the old handle is saved before the next line
      // overwrites it.
      HICON old = slot;
      slot = HICON(static_cast<uint32_t>(lp));
      if (wp == 0 || wp == 1) paint_nonclient(w);
      return static_cast<LRESULT>(old.v);
    }
    case WM_GETICON:
      // ICON_SMALL2 (2) is the small icon, else the one the system draws.
      if (wp == 1) return static_cast<LRESULT>(w->icon_big.v);
      if (wp == 0) return static_cast<LRESULT>(w->icon_small.v);
      return static_cast<LRESULT>((w->icon_small ? w->icon_small : w->icon_big).v);

    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn, but the pair marks the update region as painted; otherwise WM_PAINT
      // would come again and again.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b = w->cls ? w->cls->background : HBRUSH();
      // 0 tells the sender that the background is still unerased, 1 that it has been filled.
      if (!b) return 0;
      RECT r;
      GetClientRect(h, &r);
      FillRect(HDC(static_cast<uint32_t>(wp)), &r, b);
      return 1;
    }
    case WM_SETREDRAW:
      w->redraw = wp != 0;
      return 0;

    case WM_SETTEXT:
      w->text = lp ? reinterpret_cast<const char*>(lp) : "";
      // The backend hears of a new title only for a top-level window that already has a surface.
      if (is_top_level(w) && w->surface) backend::current().window_changed(h, backend::CHANGE_TEXT);
      return TRUE;
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lp);
      if (!out || wp == 0) return 0;
      // wParam counts the terminating zero. For "Hello" and a wParam of 4, n is min(5, 3) = 3: the
      // buffer gets "Hel" and a zero, and the answer is 3. A wParam of 0 was turned away above,
      // since wp - 1 would wrap to a huge count.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wp - 1));
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());

    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_SYSCOMMAND:
      return sys_command(w, wp, lp);
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;

    case WM_KEYDOWN:
      // in_menu_keys says that Alt or F10 went down and no other key followed. An ordinary key
      // press ends that state.
      s.in_menu_keys = false;
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 is set by input_key while Alt is down. The close command goes to the top-level
      // window even when a child has the focus.
      if (wp == VK_F4 && (static_cast<uintptr_t>(lp) & (1u << 29))) {
        s.in_menu_keys = false;
        if (HWND root = root_of(w)) send(root, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      // Bit 30 marks a repeat. A first press sets the flag, a repeat keeps what it was: Alt down
      // gives true, X down gives false, and a further Alt repeat stays false, so letting go of Alt
      // after Alt+X opens no menu.
      if (wp == VK_MENU || wp == VK_F10)
        s.in_menu_keys = !(static_cast<uintptr_t>(lp) & (1u << 30)) || s.in_menu_keys;
      else
        s.in_menu_keys = false;
      return 0;
    case WM_SYSKEYUP:
      // Alt or F10 released with nothing pressed in between moves to the menu; the 0 says that no
      // letter was typed.
      if ((wp == VK_MENU || wp == VK_F10) && s.in_menu_keys) {
        s.in_menu_keys = false;
        if (HWND root = root_of(w)) send(root, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      s.in_menu_keys = false;
      if (wp == '\r' && (w->style & WS_MINIMIZE)) {
        send(h, WM_SYSCOMMAND, SC_RESTORE, 0);
        return 0;
      }
      // Tab and Escape (27) with Alt open no menu.
      if ((static_cast<uintptr_t>(lp) & (1u << 29)) && wp != '\t' && wp != 27) {
        // Alt+Space in a child goes to its direct parent; other characters go to the top-level
        // window.
        HWND target = (wp == ' ' && child) ? w->parent : root_of(w);
        if (target) send(target, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
      }
      return 0;

    case WM_ACTIVATE:
      // The high word is nonzero for a minimized window, which does not take the focus.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) SetFocus(h);
      return 0;
    case WM_MOUSEACTIVATE:
      if (child) {
        // The parent may decide first; only its answer of 0 leads to the default MA_ACTIVATE.
        LRESULT r = send(w->parent, WM_MOUSEACTIVATE, wp, lp);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR:
      return set_cursor(w, wp, lp);
    case WM_CANCELMODE:
      if (s.capture == h) ReleaseCapture();
      return 0;

    case WM_WINDOWPOSCHANGING: {
      auto* p = reinterpret_cast<WINDOWPOS*>(lp);
      if (p && !(p->flags & SWP_NOSIZE) && (w->style & WS_THICKFRAME) && !child &&
          !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        MINMAXINFO mmi{};
        minmax_info(w, &mmi);
        // std::clamp needs its lower bound not above its upper one, so the maximum is raised to
        // the minimum where needed. With a minimum of 120 and a maximum of 100, the width becomes
        // 120.
        p->cx = std::clamp<int>(p->cx, mmi.ptMinTrackSize.x,
                                std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        p->cy = std::clamp<int>(p->cy, mmi.ptMinTrackSize.y,
                                std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* p = reinterpret_cast<const WINDOWPOS*>(lp);
      if (!p) return 0;
      // WM_MOVE and WM_SIZE are derived here from the position change, so a procedure that handles
      // WM_WINDOWPOSCHANGED without passing it on does not get them from this place.
      if (!(p->flags & SWP_NOCLIENTMOVE)) {
        send(h, WM_MOVE, 0,
             MAKELPARAM(static_cast<WORD>(w->rect.left + w->client.left),
                        static_cast<WORD>(w->rect.top + w->client.top)));
        w = wnd(h);
        if (!w) return 0;
      }
      // SWP_STATECHANGED forces WM_SIZE even when the client size stayed the same, because the
      // kind in wParam may differ.
      if (!(p->flags & SWP_NOCLIENTSIZE) || (p->flags & SWP_STATECHANGED)) {
        WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                 : SIZE_RESTORED;
        send(h, WM_SIZE, kind,
             MAKELPARAM(static_cast<WORD>(w->client.right - w->client.left),
                        static_cast<WORD>(w->client.bottom - w->client.top)));
      }
      return 0;
    }

    case WM_NCLBUTTONDOWN:
      // A child window with a caption comes to the top of its siblings when
      // its frame is pressed, as a top-level window is activated.
      if (child && (w->style & WS_CAPTION) == WS_CAPTION && s.active) {
        BringWindowToTop(h);
        w = wnd(h);
        if (!w) return 0;
      }
      switch (static_cast<LRESULT>(wp)) {
        case HTCAPTION:
          if (!(w->style & WS_MAXIMIZE)) send(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
          break;
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOM:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
          // The hit codes HTLEFT to HTBOTTOMRIGHT (10 to 17) run in the same order as the WMSZ
          // codes (1 to 8), so a shift converts them: HTBOTTOMRIGHT gives 17 - 10 + 1 = 8,
          // WMSZ_BOTTOMRIGHT.
          if (w->style & WS_THICKFRAME)
            send(h, WM_SYSCOMMAND, SC_SIZE | (static_cast<WPARAM>(wp) - HTLEFT + WMSZ_LEFT), lp);
          break;
        case HTSYSMENU:
          if (w->style & WS_SYSMENU) send(h, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, lp);
          break;
        case HTMENU:
          send(h, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, lp);
          break;
        case HTCLOSE:
          if (track_box(h, HTCLOSE)) send(h, WM_SYSCOMMAND, SC_CLOSE, lp);
          break;
        case HTMINBUTTON:
          if (track_box(h, HTMINBUTTON)) send(h, WM_SYSCOMMAND, SC_MINIMIZE, lp);
          break;
        case HTMAXBUTTON:
          if (track_box(h, HTMAXBUTTON)) {
            // The window may be gone after track_box, and its style must be the present one to
            // choose between restore and maximize.
            w = wnd(h);
            if (w) send(h, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lp);
          }
          break;
        default:
          break;
      }
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (static_cast<LRESULT>(wp) == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        send(h, WM_SYSCOMMAND, (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE, lp);
      else if (static_cast<LRESULT>(wp) == HTSYSMENU)
        send(h, WM_SYSCOMMAND, SC_CLOSE, lp);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // WM_CONTEXTMENU carries screen coordinates, while the button message came with client ones.
      ClientToScreen(h, &p);
      send(h, WM_CONTEXTMENU, static_cast<WPARAM>(h.v),
           MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_HELP:
      // These climb from parent to parent through each default handling until a procedure answers
      // or the top-level window gives 0. wParam is passed unchanged, so a context menu request
      // still names the child that was clicked.
      if (child) return send(w->parent, msg, wp, lp);
      return 0;

    case WM_IME_COMPOSITION:
      // Only a finished result makes characters; a change of the running composition is ignored.
      if (static_cast<DWORD>(lp) & GCS_RESULTSTR) ime_result_to_chars(h);
      return 0;
    case WM_IME_CHAR:
      // ime_result_to_chars sends one WM_IME_CHAR per byte; each is posted as WM_CHAR and so waits
      // its turn in the queue.
      PostMessageA(h, WM_CHAR, wp, lp);
      return 0;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      return 0;

    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return ctl_color(msg);
    case WM_QUERYDRAGICON:
      return static_cast<LRESULT>(w->cls ? w->cls->icon.v : 0);
    default:
      return 0;
  }
}

}  // namespace win
