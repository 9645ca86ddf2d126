// The COMBOBOX class: a field (an edit, or the selected item of a drop-down
// list) and its list, a "ComboLBox" window; CB_* requests go to the list
// as LB_* ones, and the list's and field's changes come back as CBN_*.
#include <algorithm>
#include <string>

#include "controls/controls_internal.h"

namespace win::ctl {
namespace {

// The items and the selection live in the list window alone, and the field only mirrors them.
// Requests with a direct counterpart are passed to the list by number; those that also change the
// field are handled one by one in combobox_proc. Choices made in the list come back as WM_COMMAND,
// and keys go through select_by_user; both paths call sync_field first and notify the parent
// afterwards. Handlers of the parent may destroy the combo box, so the state is fetched again
// where it is still needed after such calls.
struct Combo : ControlState {
  // Null for CBS_DROPDOWNLIST, and tested throughout to tell whether the field is an edit or
  // painted here.
  HWND edit;
  HWND list;
  // Height of the field and the open list together, not of the list alone.
  int dropped_height = 100;
  bool dropped = false;
  // True while the focus is on the combo box or its edit; it keeps CBN_SETFOCUS from being sent
  // twice.
  bool focused = false;
  bool extended_ui = false;
  int field_height = 0;
};

// The two low bits are a number, not flags: simple 1, drop-down 2, drop-down list 3. They must be
// compared whole.
DWORD kind(HWND w) {
  return style_of(w) & 3;
}

// CB_* to LB_* for the requests that have one.
UINT lb_of(UINT cb) {
  // The parameters of these pairs agree, so wp and lp pass unchanged. Zero means there is no
  // direct counterpart. CB_SETCURSEL, CB_RESETCONTENT and CB_SELECTSTRING are left out on purpose
  // of the field: they have to update it too.
  switch (cb) {
    case CB_ADDSTRING:
      return LB_ADDSTRING;
    case CB_DELETESTRING:
      return LB_DELETESTRING;
    case CB_GETCOUNT:
      return LB_GETCOUNT;
    case CB_GETCURSEL:
      return LB_GETCURSEL;
    case CB_GETLBTEXT:
      return LB_GETTEXT;
    case CB_GETLBTEXTLEN:
      return LB_GETTEXTLEN;
    case CB_INSERTSTRING:
      return LB_INSERTSTRING;
    case CB_FINDSTRING:
      return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT:
      return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA:
      return LB_GETITEMDATA;
    case CB_SETITEMDATA:
      return LB_SETITEMDATA;
    case CB_GETTOPINDEX:
      return LB_GETTOPINDEX;
    case CB_SETTOPINDEX:
      return LB_SETTOPINDEX;
    case CB_INITSTORAGE:
      return LB_INITSTORAGE;
    case CB_GETHORIZONTALEXTENT:
      return LB_GETHORIZONTALEXTENT;
    case CB_SETHORIZONTALEXTENT:
      return LB_SETHORIZONTALEXTENT;
    default:
      return 0;
  }
}

std::string item_text(Combo* c, long i) {
  LRESULT n = SendMessageA(c->list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return {};
  // One byte more for the NUL that LB_GETTEXT writes, cut off again below: "Open" needs 5 bytes
  // and ends up as 4. An invalid index gives a negative length and so an empty string.
  std::string t(static_cast<size_t>(n) + 1, '\0');
  SendMessageA(c->list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(n));
  return t;
}

// The field shows the selected item.
void sync_field(HWND w, Combo* c) {
  // Without a selection the index is negative and the field becomes empty.
  long i = static_cast<long>(SendMessageA(c->list, LB_GETCURSEL, 0, 0));
  std::string t = i >= 0 ? item_text(c, i) : std::string();
  if (c->edit) {
    SetWindowTextA(c->edit, t.c_str());
    // From 0 to -1 selects the whole text, so typing replaces it.
    SendMessageA(c->edit, EM_SETSEL, 0, -1);
  }
  repaint(w);
}

void place_list(HWND w, Combo* c) {
  RECT r;
  GetWindowRect(w, &r);
  if (kind(w) == CBS_SIMPLE) {
    RECT cr;
    GetClientRect(w, &cr);
    // The simple list is a child, placed in client coordinates under the field; a box lower than
    // its field gives it height 0.
    MoveWindow(c->list, 0, c->field_height, cr.right, std::max<LONG>(0, cr.bottom - c->field_height), TRUE);
  } else {
    // The drop-down list is a pop-up and needs screen coordinates. With a dropped height of 200
    // and a box 24 high it gets 176, and never less than 20.
    MoveWindow(c->list, r.left, r.bottom, r.right - r.left,
               std::max(c->dropped_height - (r.bottom - r.top), 20), FALSE);
  }
}

// Does nothing for a simple box or when the list is already in the wanted state, so callers
// needn't check.
void show_drop(HWND w, Combo* c, bool on) {
  if (kind(w) == CBS_SIMPLE || c->dropped == on) return;
  if (on) {
    // Sent before the list is placed and shown, so the parent can still fill it. Its handler may
    // destroy the box, hence the new lookup.
    notify(w, CBN_DROPDOWN);
    if (!(c = get<Combo>(w))) return;
    place_list(w, c);
    // Shown without activation, so the keyboard stays with the combo box.
    SetWindowPos(c->list, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    c->dropped = true;
  } else {
    // Cleared before hiding and notifying: a nested call to close the list then returns at once.
    c->dropped = false;
    ShowWindow(c->list, SW_HIDE);
    notify(w, CBN_CLOSEUP);
  }
}

void select_by_user(HWND w, Combo* c, long i) {
  long n = static_cast<long>(SendMessageA(c->list, LB_GETCOUNT, 0, 0));
  if (n == 0) return;
  // Callers may pass any index. With 5 items and the last one selected, Page Down asks for 12,
  // gets 4, and returns on the next line without a notification.
  i = std::clamp(i, 0L, n - 1);
  if (i == static_cast<long>(SendMessageA(c->list, LB_GETCURSEL, 0, 0))) return;
  SendMessageA(c->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  sync_field(w, c);
  notify(w, CBN_SELCHANGE);
}

// Covers only the field strip; the list and the edit are windows that paint themselves.
void paint(HWND w, Combo* c, HDC dc) {
  RECT r;
  GetClientRect(w, &r);
  RECT field{r.left, r.top, r.right, r.top + c->field_height};
  fill_brush(dc, field, parent_brush(w, dc, WM_CTLCOLOREDIT));
  sunken_edge(dc, field);
  if (kind(w) != CBS_SIMPLE) {
    int a = GetSystemMetrics(SM_CXVSCROLL);
    RECT button{field.right - 2 - a, field.top + 2, field.right - 2, field.bottom - 2};
    fill(dc, button, COLOR_3DFACE);
    if (c->dropped)
      frame(dc, button, COLOR_3DSHADOW, COLOR_3DSHADOW);
    else
      raised_edge(dc, button);
    // The arrow: a small triangle pointing down.
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
    // Four rows of 7, 5, 3 and 1 pixels.
    for (int k = 0; k < 4; ++k) fill(dc, {cx - 3 + k, cy + k, cx + 4 - k, cy + k + 1}, COLOR_BTNTEXT);
    if (kind(w) == CBS_DROPDOWNLIST) {
      RECT tr{field.left + 3, field.top + 3, button.left - 1, field.bottom - 3};
      if (c->focused) fill(dc, tr, COLOR_HIGHLIGHT);
      long i = static_cast<long>(SendMessageA(c->list, LB_GETCURSEL, 0, 0));
      DWORD s = style_of(w);
      if ((s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && i >= 0) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_COMBOBOX;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
        di.itemID = static_cast<UINT>(i);
        di.itemAction = ODA_DRAWENTIRE;
        // ODS_COMBOBOXEDIT lets the parent tell the field from an item in the list.
        di.itemState = ODS_COMBOBOXEDIT | (c->focused ? ODS_SELECTED | ODS_FOCUS : 0);
        di.hwndItem = w;
        di.hDC = dc;
        di.rcItem = tr;
        di.itemData =
            static_cast<ULONG_PTR>(SendMessageA(c->list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        SendMessageA(GetParent(w), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      } else if (i >= 0) {
        draw_text(dc, c->font, tr, item_text(c, i), 0x824,
                  c->focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
      }
      if (c->focused) focus_rect(dc, tr);
    }
  }
}

void create(HWND w, Combo* c) {
  DWORD s = style_of(w);
  // The scroll bars and border of the style are the list's; the combo box
  // draws its own field.
  if (s & (WS_VSCROLL | WS_HSCROLL | WS_BORDER)) {
    // Done before the client area is measured: SWP_FRAMECHANGED makes the new frame count, so the
    // sizes below are those without border and scroll bars. The variable s keeps the original
    // bits.
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(s & ~(WS_VSCROLL | WS_HSCROLL | WS_BORDER)));
    SetWindowPos(w, HWND(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  RECT r;
  GetClientRect(w, &r);
  c->field_height = metrics(c->font).height + 8;
  HINSTANCE inst(static_cast<uint32_t>(GetWindowLongA(w, GWL_HINSTANCE)));
  // LBS_NOTIFY is needed for the list's selection changes to arrive as WM_COMMAND.
  DWORD lstyle = LBS_COMBOBOX | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
  if (s & CBS_SORT) lstyle |= LBS_SORT;
  if (s & CBS_OWNERDRAWFIXED) lstyle |= LBS_OWNERDRAWFIXED;
  if (s & CBS_OWNERDRAWVARIABLE) lstyle |= LBS_OWNERDRAWVARIABLE;
  if (s & CBS_HASSTRINGS) lstyle |= LBS_HASSTRINGS;
  if (s & CBS_DISABLENOSCROLL) lstyle |= LBS_DISABLENOSCROLL;
  if (kind(w) == CBS_SIMPLE) {
    c->list = CreateWindowExA(WS_EX_CLIENTEDGE, "ComboLBox", "", lstyle | WS_CHILD | WS_VISIBLE, 0,
                              c->field_height, r.right, std::max<LONG>(0, r.bottom - c->field_height), w,
                              child_id_menu(COMBO_LIST_ID), inst, nullptr);
  } else {
    // The height the box was created with means field plus list. It has to be saved before the
    // window is shrunk to its field at the end.
    c->dropped_height = r.bottom - r.top;
    // A pop-up, because a child would be clipped to the small combo box. It is created hidden and
    // waits for show_drop.
    c->list = CreateWindowExA(WS_EX_TOOLWINDOW, "ComboLBox", "", lstyle | WS_POPUP | WS_BORDER, 0, 0, r.right,
                              c->dropped_height, w, HMENU(), inst, nullptr);
  }
  SendMessageA(c->list, kSetOwnerCombo, static_cast<WPARAM>(w.v), 0);
  if (kind(w) != CBS_DROPDOWNLIST) {
    DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (s & CBS_UPPERCASE) es |= ES_UPPERCASE;
    if (s & CBS_LOWERCASE) es |= ES_LOWERCASE;
    // Leaves room for the arrow button. With a client width of 120 and a 16-pixel scroll bar,
    // right is 102 and the edit spans 2 to 100, two pixels short of the button.
    int right = r.right - (kind(w) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL) + 2);
    c->edit = CreateWindowExA(0, "Edit", "", es, 2, 2, std::max(0, right - 4), c->field_height - 4, w,
                              child_id_menu(COMBO_EDIT_ID), inst, nullptr);
  }
  if (kind(w) != CBS_SIMPLE) {
    RECT wr;
    GetWindowRect(w, &wr);
    SetWindowPos(w, HWND(), 0, 0, wr.right - wr.left, c->field_height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

// Only looks the state up, so asking about some other window gives it none.
bool is_combo(HWND w) {
  return get<Combo>(w) != nullptr;
}

LRESULT combobox_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (nc_message(w, msg, wp, lp)) return 0;
  Combo* c = ensure<Combo>(w);
  if (UINT lb = lb_of(msg)) {
    // There is no list before WM_CREATE has been handled.
    if (!c->list) return CB_ERR;
    LRESULT r = SendMessageA(c->list, lb, wp, lp);
    // The selected item may be the one deleted, so the field is brought up to date.
    if (msg == CB_DELETESTRING && (c = get<Combo>(w))) sync_field(w, c);
    return r;
  }
  switch (msg) {
    case WM_CREATE:
      create(w, c);
      return 0;
    case WM_GETDLGCODE: {
      // Enter and Escape in a dropped list close the list; the dialog must
      // not take them for its OK and Cancel.
      const MSG* m = reinterpret_cast<const MSG*>(lp);
      if (c->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTMESSAGE;
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    }
    case CB_RESETCONTENT:
      SendMessageA(c->list, LB_RESETCONTENT, 0, 0);
      if ((c = get<Combo>(w)) && c->edit) SetWindowTextA(c->edit, "");
      repaint(w);
      return CB_OKAY;
    case CB_SETCURSEL: {
      LRESULT r = SendMessageA(c->list, LB_SETCURSEL, wp, 0);
      // A selection made by the program updates the field but sends no CBN_SELCHANGE.
      sync_field(w, c);
      return r;
    }
    case CB_SELECTSTRING: {
      // Searches for an item that begins with the text. Without a match, selection and field stay
      // as they were.
      LRESULT r = SendMessageA(c->list, LB_FINDSTRING, wp, lp);
      if (r == LB_ERR) return CB_ERR;
      SendMessageA(c->list, LB_SETCURSEL, static_cast<WPARAM>(r), 0);
      sync_field(w, c);
      return r;
    }
    case CB_SHOWDROPDOWN:
      show_drop(w, c, wp != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
      if (lp) {
        RECT r;
        GetWindowRect(w, &r);
        r.bottom = r.top + std::max(c->dropped_height, c->field_height);
        *reinterpret_cast<RECT*>(lp) = r;
      }
      return TRUE;
    case CB_SETEXTENDEDUI:
      c->extended_ui = wp != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return c->extended_ui ? TRUE : FALSE;
    case CB_SETITEMHEIGHT:
      // Index -1 means the field; other indexes are passed to the list.
      if (static_cast<int>(wp) == -1) {
        c->field_height = std::max(1, static_cast<int>(lp));
        repaint(w);
        return 0;
      }
      return SendMessageA(c->list, LB_SETITEMHEIGHT, wp, lp);
    case CB_GETITEMHEIGHT:
      if (static_cast<int>(wp) == -1) return c->field_height;
      return SendMessageA(c->list, LB_GETITEMHEIGHT, wp, 0);
    case CB_LIMITTEXT:
      if (!c->edit) return FALSE;
      SendMessageA(c->edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!c->edit) return CB_ERR;
      return SendMessageA(c->edit, EM_GETSEL, wp, lp);
    case CB_SETEDITSEL:
      if (!c->edit) return CB_ERR;
      // Start and end come packed in the two words of lp. The signed casts keep -1 intact:
      // 0xFFFF0000 gives 0 and -1, which selects everything.
      SendMessageA(c->edit, EM_SETSEL,
                   static_cast<WPARAM>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp)))),
                   static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp))));
      return TRUE;
    case CB_SETDROPPEDWIDTH:
    case CB_GETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(w, &r);
      return r.right - r.left;
    }
    case CB_DIR:
      return CB_ERR;
    case WM_COMMAND: {
      HWND from(static_cast<uint32_t>(lp));
      WORD code = HIWORD(wp);
      if (from == c->list) {
        if (code == LBN_SELCHANGE) {
          sync_field(w, c);
          notify(w, CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {
          notify(w, CBN_DBLCLK);
        } else if (code == CBN_SELENDOK && c->dropped) {
          show_drop(w, c, false);
          notify(w, CBN_SELENDOK);
        }
      } else if (from == c->edit) {
        if (code == EN_CHANGE) notify(w, CBN_EDITCHANGE);
        if (code == EN_UPDATE) notify(w, CBN_EDITUPDATE);
        if (code == EN_SETFOCUS && !c->focused) {
          c->focused = true;
          notify(w, CBN_SETFOCUS);
        }
        if (code == EN_KILLFOCUS) {
          // A move of the focus within the combo box's own windows is no loss and isn't reported.
          HWND f = GetFocus();
          if (f != w && !IsChild(w, f)) {
            c->focused = false;
            show_drop(w, c, false);
            notify(w, CBN_KILLFOCUS);
          }
        }
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (c->edit) {
        // The edit's EN_SETFOCUS then records the focus and notifies the parent.
        SetFocus(c->edit);
        return 0;
      }
      c->focused = true;
      repaint(w);
      notify(w, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // wp names the window gaining the focus; handing it to the edit must not count as leaving.
      if (c->edit && HWND(static_cast<uint32_t>(wp)) == c->edit) return 0;
      c->focused = false;
      show_drop(w, c, false);
      repaint(w);
      notify(w, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != w && !IsChild(w, GetFocus())) SetFocus(w);
      // SetFocus may have run foreign handlers, so the state is looked up again before the list is
      // toggled.
      if ((c = get<Combo>(w)) && kind(w) != CBS_SIMPLE) show_drop(w, c, !c->dropped);
      return 0;
    case WM_KEYDOWN: {
      bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
      if (wp == VK_F4 || (alt && (wp == VK_DOWN || wp == VK_UP))) {
        show_drop(w, c, !c->dropped);
        return 0;
      }
      // Both keys just close the list; the selection stays as it is.
      if (c->dropped && (wp == VK_RETURN || wp == VK_ESCAPE)) {
        show_drop(w, c, false);
        return 0;
      }
      long cur = static_cast<long>(SendMessageA(c->list, LB_GETCURSEL, 0, 0));
      long n = static_cast<long>(SendMessageA(c->list, LB_GETCOUNT, 0, 0));
      switch (wp) {
        case VK_UP:
        case VK_LEFT:
          // With nothing selected (-1), Up picks the first item, and so does Down by -1 + 1 = 0.
          // Going past either end is limited in select_by_user.
          select_by_user(w, c, cur < 0 ? 0 : cur - 1);
          break;
        case VK_DOWN:
        case VK_RIGHT:
          select_by_user(w, c, cur + 1);
          break;
        case VK_HOME:
          select_by_user(w, c, 0);
          break;
        case VK_END:
          select_by_user(w, c, n - 1);
          break;
        case VK_PRIOR:
          select_by_user(w, c, cur - 8);
          break;
        case VK_NEXT:
          select_by_user(w, c, cur + 8);
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_CHAR: {
      if (kind(w) != CBS_DROPDOWNLIST || wp < ' ') return 0;
      char key[2] = {static_cast<char>(wp), 0};
      long cur = static_cast<long>(SendMessageA(c->list, LB_GETCURSEL, 0, 0));
      // The search starts behind the current item and wraps round, so pressing one letter
      // repeatedly steps through the items beginning with it.
      LRESULT i =
          SendMessageA(c->list, LB_FINDSTRING, static_cast<WPARAM>(cur), reinterpret_cast<LPARAM>(key));
      if (i != LB_ERR) select_by_user(w, c, static_cast<long>(i));
      return 0;
    }
    case WM_SETTEXT:
      if (c->edit) return SendMessageA(c->edit, WM_SETTEXT, wp, lp);
      {
        // Without an edit, setting the text means selecting the item that equals it; if there is
        // none, nothing changes.
        LRESULT i = SendMessageA(c->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lp);
        if (i == LB_ERR) return CB_ERR;
        SendMessageA(c->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        repaint(w);
        return TRUE;
      }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (c->edit) return SendMessageA(c->edit, msg, wp, lp);
      long i = static_cast<long>(SendMessageA(c->list, LB_GETCURSEL, 0, 0));
      std::string t = i >= 0 ? item_text(c, i) : std::string();
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      char* out = reinterpret_cast<char*>(lp);
      if (!out || wp == 0) return 0;
      // wp counts the NUL: "Open" with room for 4 gives "Ope" and returns 3. The check above keeps
      // wp - 1 from wrapping round at zero.
      size_t n = std::min(t.size(), static_cast<size_t>(wp - 1));
      t.copy(out, n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_SETFONT:
      c->font = HFONT(static_cast<uint32_t>(wp));
      if (c->edit) SendMessageA(c->edit, WM_SETFONT, wp, lp);
      if (c->list) SendMessageA(c->list, WM_SETFONT, wp, lp);
      if (lp) repaint(w);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(c->font.v);
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, static_cast<BOOL>(wp));
      if (c->list) EnableWindow(c->list, static_cast<BOOL>(wp));
      repaint(w);
      return 0;
    case WM_SIZE:
      // Only the simple list follows a size change at once; a drop-down list is placed each time
      // it opens.
      if (kind(w) == CBS_SIMPLE && c->list) place_list(w, c);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint(w, c, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_DESTROY:
      // A drop-down list is a pop-up of its own, not a child.
      if (c->list && kind(w) != CBS_SIMPLE) DestroyWindow(c->list);
      return 0;
    case WM_NCDESTROY:
      // The state has to outlast WM_DESTROY, which still reads the list's handle from it.
      drop_state(w);
      return DefWindowProcA(w, msg, wp, lp);
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace win::ctl
