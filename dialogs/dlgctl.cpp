// The framework dialogs' control classes: each is a superclass of a system
// control with one procedure in front of the system's.
#include "dialogs/dlgctl.h"

#include "frame/suprcls_.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/tooltip.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/user.h"
#include "win/user_messages.h"

namespace {

using namespace win;

// Puts one procedure in front of a system control's own, so that a dialog hears keys and mouse
// messages its controls would otherwise keep. Each procedure acts on a few messages and hands the
// others to the system's through sc_call_next. Enter and Escape become posted commands, while
// mouse messages are sent to the parent in its own coordinates. A dialog template that names these
// classes can be created only after they are registered.
constexpr LPARAM kExtendedKey = 1 << 24;

// Posted rather than sent, so the key's message is finished before the dialog acts on the command
// and perhaps destroys the control.
void post_command(HWND w, int item) {
  if (HWND parent = GetParent(w)) PostMessageA(parent, WM_COMMAND, static_cast<WPARAM>(item), 0);
}

// A mouse position in a control's client terms, in its parent's.
LPARAM in_parent(HWND w, HWND parent, LPARAM lp) {
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  MapWindowPoints(w, parent, &p, 1);
  // The WORD casts keep negative positions intact: -3 packs as 0xFFFD, which GET_X_LPARAM reads as
  // -3 again.
  return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

LRESULT calcedit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYUP: {
      // A burst of typing refreshes the toolbar once, at its last release.
      MSG next;
      if (!PeekMessageA(&next, w, WM_KEYUP, WM_KEYUP, PM_NOREMOVE)) tbar_mark_stale(0);
      break;
    }
    case WM_ACTIVATE:
    case WM_LBUTTONUP:
      tbar_mark_stale(0);
      break;
    case WM_GETDLGCODE: {
      // Without DLGC_HASSETSEL the dialog manager does not select the whole text when Tab brings
      // the focus here.
      LRESULT code = sc_call_next(w, msg, wp, lp) & ~DLGC_HASSETSEL;
      // The pointer is null when the dialog manager asks in general and not about one key.
      auto* m = reinterpret_cast<const MSG*>(lp);
      if (m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KEYDOWN:
      // Bit 24 marks the keypad's Enter, which acts as OK; the main Enter goes on to the edit
      // control.
      if (wp == VK_RETURN && (lp & kExtendedKey)) {
        post_command(w, IDOK);
        return 0;
      }
      if (wp == VK_ESCAPE) {
        post_command(w, IDCANCEL);
        return 0;
      }
      break;
    case WM_CHAR:
      // The key-down above has already dealt with these keys, so the characters translated from
      // them are dropped.
      if ((wp == '\r' && (lp & kExtendedKey)) || wp == 27) return 0;
      break;
    case WM_SYSCHAR:
      if (wp == '\r') {
        // Goes straight to the system's procedure, past the WM_CHAR filter above.
        sc_call_next(w, WM_CHAR, DLG_CONTINUATION_MARK, 1);
        sc_call_next(w, WM_CHAR, '\n', 1);
        return 0;
      }
      if (HWND parent = GetParent(w)) return SendMessageA(parent, msg, wp, lp);
      return 0;
    default:
      break;
  }
  return sc_call_next(w, msg, wp, lp);
}

LRESULT sedit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR && wp == '\r') return 0;
  if (msg == WM_GETDLGCODE) {
    LRESULT code = sc_call_next(w, msg, wp, lp);
    auto* m = reinterpret_cast<const MSG*>(lp);
    // Enter is reported while the dialog manager is still asking about it; the command's wParam is
    // 0x00610062, notification 97 over item 98.
    if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) {
      if (HWND parent = GetParent(w))
        PostMessageA(parent, WM_COMMAND, MAKEWPARAM(DLG_SEDIT_ENTER_ITEM, DLG_SEDIT_ENTER_NOTIFY),
                     static_cast<LPARAM>(w.v));
      code |= DLGC_WANTALLKEYS;
    }
    return code;
  }
  return sc_call_next(w, msg, wp, lp);
}

// The framework paints prompts through the static-colour message; the class
// itself is a static.
LRESULT prompt_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return sc_call_next(w, msg, wp, lp);
}

LRESULT buttonlistbox_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONUP) return sc_call_next(w, msg, wp, lp);
  HWND parent = GetParent(w);
  const LPARAM there = parent ? in_parent(w, parent, lp) : lp;
  // The parent and position are taken before this call, since handling the press may destroy the
  // list box; hence the IsWindow test after it.
  LRESULT r = sc_call_next(w, msg, wp, lp);
  if (parent && IsWindow(w)) SendMessageA(parent, msg, wp, there);
  return r;
}

void relay_mouse_move(HWND w, WPARAM wp, LPARAM lp) {
  HWND parent = GetParent(w);
  if (!parent) return;
  RECT r{};
  GetClientRect(w, &r);
  // The tip stays the control's while the dialog handles the move.
  tt_set_override(w, r, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  // Must be sent, not posted: a posted move would arrive after the override is cleared.
  SendMessageA(parent, WM_MOUSEMOVE, wp, in_parent(w, parent, lp));
  tt_clear_override();
}

LRESULT ttbutton_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEMOVE) relay_mouse_move(w, wp, lp);
  return sc_call_next(w, msg, wp, lp);
}

LRESULT ttcombobox_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEMOVE) relay_mouse_move(w, wp, lp);
  return sc_call_next(w, msg, wp, lp);
}

bool registered(const char* name) {
  WNDCLASSA known{};
  return GetClassInfoA(HINSTANCE{}, name, &known) != 0;
}

bool register_one(const char* name, const char* base, WNDPROC proc) {
  // A class already known counts as success, so registering twice does no harm.
  return registered(name) || sc_register_superclass(HINSTANCE{}, name, base, proc, nullptr) == 1;
}

}  // namespace

bool dlgctl_register_classes() {
  // Stops at the first failure, leaving the later classes unregistered.
  return register_one("calcedit", WC_EDIT, calcedit_proc) && register_one("sedit", WC_EDIT, sedit_proc) &&
         register_one("prompt", WC_STATIC, prompt_proc) &&
         register_one("buttonlistbox", WC_LISTBOX, buttonlistbox_proc) &&
         register_one("QNttBUTTON", WC_BUTTON, ttbutton_proc) && dlg_register_tt_combobox();
}

bool dlg_register_tt_combobox() {
  return register_one("QNttCOMBOBOX", WC_COMBOBOX, ttcombobox_proc);
}
