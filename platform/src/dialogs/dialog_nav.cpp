// Keyboard navigation in dialogs (IsDialogMessageA, the tab and group
// orders, mnemonics) and the item helpers addressed by dialog and id.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/controls_internal.h"
#include "dialogs/dialog_internal.h"
#include "user/user_internal.h"

namespace win {
namespace {

bool control_parent(HWND w) {
  return (static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE)) & WS_EX_CONTROLPARENT) != 0;
}

// The dialog's items in order: its children, with the items of a child
// that holds controls of its own (WS_EX_CONTROLPARENT, such as a child
// dialog) in its place.
void collect(HWND parent, std::vector<HWND>& out, int depth) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // The depth limit bounds the recursion. A container without children, or one nested too deep,
    // is listed as an item itself.
    if (depth < 8 && control_parent(c) && GetWindow(c, GW_CHILD)) {
      // A hidden or disabled container drops out together with everything in it.
      if (IsWindowVisible(c) && IsWindowEnabled(c)) collect(c, out, depth + 1);
    } else {
      out.push_back(c);
    }
  }
}

std::vector<HWND> children_of(HWND dialog) {
  std::vector<HWND> out;
  collect(dialog, out, 0);
  return out;
}

bool usable(HWND c) {
  return IsWindowVisible(c) && IsWindowEnabled(c);
}

DWORD style(HWND c) {
  return static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
}

LRESULT dlg_code(HWND c, const MSG* m = nullptr) {
  // With a message at hand the control can decide for that very key; without one it answers in
  // general.
  return SendMessageA(c, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m));
}

// The dialog's item (see children_of) that is or holds `w`.
HWND dialog_child(HWND dialog, HWND w) {
  // Climbs from the window towards the dialog, so the edit inside a combo box yields the combo
  // box. The bound ends the climb on very deep nesting.
  for (int depth = 0; w && depth < 64; ++depth) {
    // A window without WS_CHILD is top-level, so the climb has left any dialog.
    if (!(style(w) & WS_CHILD)) return HWND();
    HWND p = GetParent(w);
    if (p == dialog || (control_parent(p) && IsChild(dialog, p))) return w;
    w = p;
  }
  return HWND();
}

void click(HWND dialog, HWND c) {
  LRESULT code = dlg_code(c);
  if (code & DLGC_BUTTON || code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)) {
    SendMessageA(c, BM_CLICK, 0, 0);
    return;
  }
  (void)dialog;
}

// The control whose text has the mnemonic, searched after the focus and
// wrapping; statics and group boxes pass the focus to the next control.
bool do_mnemonic(HWND dialog, char ch) {
  // The cast matters: tolower is undefined for the negative values a plain char may have.
  ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::vector<HWND> all = children_of(dialog);
  if (all.empty()) return false;
  HWND focus = dialog_child(dialog, GetFocus());
  // Without a focused item the search starts at the first one. With the focus on the last of 5
  // items, start is 5 and wraps to 0 below; the focused item itself is tried last.
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == focus) start = i + 1;
  for (size_t k = 0; k < all.size(); ++k) {
    HWND c = all[(start + k) % all.size()];
    if (!IsWindowVisible(c)) continue;
    LRESULT code = dlg_code(c);
    // With SS_NOPREFIX an ampersand is plain text and marks no mnemonic.
    if (code & DLGC_STATIC && (style(c) & SS_NOPREFIX)) continue;
    char text[256];
    GetWindowTextA(c, text, sizeof text);
    if (ctl::mnemonic_of(text) != ch) continue;
    bool is_static = (code & DLGC_STATIC) || (code & DLGC_BUTTON && (style(c) & BS_TYPEMASK) == BS_GROUPBOX);
    if (is_static) {
      // The next enabled control that is not a static takes the focus.
      size_t at = (start + k) % all.size();
      // Goes on from the label, not from the focus. If no control can take the focus, the key
      // still counts as used.
      for (size_t j = 1; j < all.size(); ++j) {
        HWND n = all[(at + j) % all.size()];
        if (usable(n) && !(dlg_code(n) & DLGC_STATIC)) {
          SendMessageA(dialog, WM_NEXTDLGCTL, static_cast<WPARAM>(n.v), TRUE);
          return true;
        }
      }
      return true;
    }
    // A disabled control does not use up the letter; a later one with the same mnemonic can still
    // answer.
    if (!IsWindowEnabled(c)) continue;
    SendMessageA(dialog, WM_NEXTDLGCTL, static_cast<WPARAM>(c.v), TRUE);
    // The focus moves before the click, so the button's handler finds it there already.
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON)) click(dialog, c);
    return true;
  }
  return false;
}

void command(HWND dialog, int id) {
  // A missing item does not stop the command, so Escape works in a dialog without a Cancel button.
  // A disabled one does, with a beep.
  HWND item = GetDlgItem(dialog, id);
  if (item && !IsWindowEnabled(item)) {
    MessageBeep(0);
    return;
  }
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               static_cast<LPARAM>(item.v));
}

bool shift_down() {
  // The high bit says that the key is down.
  return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all = children_of(dialog);
  if (all.empty()) return HWND();
  HWND from = dialog_child(dialog, control);
  size_t n = all.size();
  // `n` is no valid index and marks a start that is not among the items.
  size_t at = n;
  for (size_t i = 0; i < n; ++i)
    if (all[i] == from) at = i;
  // Running up to `n` tries the start itself last. Adding `n` keeps the unsigned index from going
  // below zero: with 5 items and the start at 1, going back visits (1 + 5 - 1) % 5 = 0, then 4.
  // Without a start the walk begins at either end.
  for (size_t k = 1; k <= n; ++k) {
    size_t i;
    if (at == n)
      i = previous ? n - k : k - 1;
    else
      i = previous ? (at + n - k) % n : (at + k) % n;
    HWND c = all[i];
    if ((style(c) & WS_TABSTOP) && usable(c)) return c;
  }
  // With no tab stop at all the focus may stay where it is.
  return control && usable(control) ? control : HWND();
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all = children_of(dialog);
  HWND from = dialog_child(dialog, control);
  size_t n = all.size(), at = n;
  for (size_t i = 0; i < n; ++i)
    if (all[i] == from) at = i;
  if (at == n) return HWND();
  // The group runs from the control with WS_GROUP at or before `at` up to
  // the next one with WS_GROUP.
  size_t first = at;
  while (first > 0 && !(style(all[first]) & WS_GROUP)) --first;
  // Begins one further on, because the control itself may be the one with WS_GROUP.
  size_t last = at + 1;
  while (last < n && !(style(all[last]) & WS_GROUP)) ++last;
  // Stepping wraps inside the group. With WS_GROUP on items 2 and 5 and the control at 3, first is
  // 2 and size 3: the next is 2 + (1 + 1) % 3 = 4, then 2 again.
  size_t size = last - first;
  for (size_t k = 1; k < size; ++k) {
    size_t i = previous ? first + (at - first + size - k) % size : first + (at - first + k) % size;
    if (usable(all[i])) return all[i];
  }
  // Alone in its group, the control is returned itself; the arrow keys compare it with the focus
  // and do nothing.
  return control;
}

BOOL IsDialogMessageA(HWND dialog, MSG* m) {
  if (!m || !dialog || !IsWindow(dialog)) return FALSE;
  // FALSE leaves the message to the caller. TRUE means it was used or dispatched here, so the
  // caller must not dispatch it again.
  if (m->hwnd != dialog && !IsChild(dialog, m->hwnd)) return FALSE;
  HWND target = m->hwnd;
  switch (m->message) {
    case WM_KEYDOWN: {
      LRESULT code = dlg_code(target, m);
      // Leaving the switch sends the key on to the control in the ordinary way.
      if (code & DLGC_WANTALLKEYS) break;
      HWND focus = GetFocus();
      switch (m->wParam) {
        case VK_TAB: {
          if (code & DLGC_WANTTAB) break;
          HWND next = GetNextDlgTabItem(dialog, focus, shift_down());
          if (next) SendMessageA(dialog, WM_NEXTDLGCTL, static_cast<WPARAM>(next.v), TRUE);
          // Tab is used up even when there is nowhere to go.
          return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          HWND next = GetNextDlgGroupItem(dialog, focus, m->wParam == VK_LEFT || m->wParam == VK_UP);
          if (next && next != focus) {
            SendMessageA(dialog, WM_NEXTDLGCTL, static_cast<WPARAM>(next.v), TRUE);
            // Arrow keys check an automatic radio button as they reach it; other controls only get
            // the focus.
            if ((dlg_code(next) & DLGC_RADIOBUTTON) && ((style(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON))
              SendMessageA(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          // The focused push button, else the dialog's default (IDOK when none).
          if (focus && IsChild(dialog, focus) &&
              (dlg_code(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            if (IsWindowEnabled(focus)) command(dialog, GetDlgCtrlID(focus));
            return TRUE;
          }
          LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
          int id =
              HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(def)) : IDOK;
          command(dialog, id);
          return TRUE;
        }
        case VK_ESCAPE:
          // Sent even if the dialog has no item with this id.
          command(dialog, IDCANCEL);
          return TRUE;
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      LRESULT code = dlg_code(target, m);
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
      // Enter, Escape and Tab were handled as keys already.
      if (m->wParam == '\r' || m->wParam == 27 || m->wParam == '\t') return TRUE;
      // Where the focused control wants no characters, a mnemonic works without Alt.
      if (m->wParam > ' ' && do_mnemonic(dialog, static_cast<char>(m->wParam))) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      // With Alt the mnemonic is tried even if the control wants characters.
      if (do_mnemonic(dialog, static_cast<char>(m->wParam))) return TRUE;
      break;
    default:
      break;
  }
  // This produces the WM_CHAR and WM_SYSCHAR messages that come back through the cases above.
  TranslateMessage(m);
  DispatchMessageA(m);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  // Only direct children are searched, and the first one wins if an id occurs twice.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;
  return HWND();
}

int GetDlgCtrlID(HWND w) {
  user::Window* win = user::wnd(w);
  // A top-level window has no control id, so it gives 0.
  if (!win || !(win->style & WS_CHILD)) return 0;
  return static_cast<int>(win->id);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // A missing control leaves an empty string, not whatever the buffer held before.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // The longest text, "-2147483648", takes 12 bytes with its terminator. The value 0xFFFFFFFF is
  // written as "-1" when signed, else as "4294967295".
  char text[16];
  if (is_signed)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  return SetDlgItemTextA(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed) {
  // Stays FALSE on each early return, which tells a failure from a real 0.
  if (ok) *ok = FALSE;
  char text[64];
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  GetWindowTextA(c, text, sizeof text);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  // For an unsigned read the minus is left in place and fails the digit test below.
  if (*p == '-' && is_signed) {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  uint64_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after each digit, so `v` is at most 32 bits wide before the next multiplication and
    // cannot overflow 64.
    if (v > 0xFFFFFFFFull) return 0;
    ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  // Anything but blanks after the number makes it invalid, as in "12a".
  if (*p) return 0;
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
  if (is_signed && (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull)) return 0;
  if (ok) *ok = TRUE;
  // Negated in 64 bits, where 0x80000000 fits; "-5" comes back as 0xFFFFFFFB.
  return negative ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  // A missing control reads as unchecked.
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool found = false;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    // The range of ids decides, not WS_GROUP. If `check` lies outside it, all buttons in the range
    // are cleared and the result is FALSE.
    if (id < first || id > last) continue;
    SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    found = found || id == check;
  }
  return found ? TRUE : FALSE;
}

}  // namespace win
