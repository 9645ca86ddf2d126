// In-place edit controls.
#include "toolbox/te_w.h"

#include <cstring>
#include <vector>

#include "frame/clp.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "text/fontstk.h"
#include "win/controls.h"
#include "win/user_messages.h"

namespace {

// Creates a single-line edit control, puts subclass_proc in front of its window procedure and
// wraps the edit messages callers send to it. Messages to the control pass through subclass_proc
// first: Tab, Enter and system characters go to the parent, Delete without a selection is done
// here, and the rest goes on to the procedure kept in g_edit_proc. That procedure and the touched
// flag are shared by all controls made here, so making a second control clears the flag for the
// first as well.
int32_t g_touched = 0;
win::WNDPROC g_edit_proc = nullptr;

constexpr win::DWORD kEditStyle = 0x44000180;  // child, clip siblings, auto scroll, keep selection
constexpr win::WPARAM kTab = 9, kEnter = 13, kControl = 17, kEscape = 27, kDelete = 46;

// A procedure got from SetWindowLongPtrA must be called through CallWindowProcA, since it may be a
// handle and not a plain address.
win::LRESULT pass(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  return g_edit_proc ? win::CallWindowProcA(g_edit_proc, w, msg, wp, lp)
                     : win::DefWindowProcA(w, msg, wp, lp);
}

// Delete with no selection: the whole character at the caret goes, so a
// double-byte character is never split into a stray lead or trail byte.
void delete_at_caret(win::HWND w, int caret) {
  const int length = win::GetWindowTextLengthA(w);
  std::vector<char> text;
  try {
    text.resize(static_cast<size_t>(length) + 1);
  } catch (...) {
    // An exception must not leave a window procedure, so when memory runs out the key does
    // nothing.
    return;
  }
  win::GetWindowTextA(w, text.data(), length + 1);
  if (caret < length) {
    const char* at = text.data() + caret;
    const char* next = str_next_char(at);
    int n = static_cast<int>(next - at);
    if (n < 1) n = 1;
    if (caret + n > length) n = length - caret;
    // The count includes the terminator: with length 5, caret 1 and a two-byte character, 5 - 1 -
    // 2 + 1 = 3 bytes move from offset 3 to offset 1.
    std::memmove(text.data() + caret, text.data() + caret + n, static_cast<size_t>(length - caret - n + 1));
  }
  win::SetWindowTextA(w, text.data());
  // Setting the text resets both the caret and the modify flag, so both are put back; otherwise
  // te_is_modified would miss the deletion.
  win::SendMessageA(w, win::EM_SETSEL, static_cast<win::WPARAM>(caret), caret);
  win::SendMessageA(w, win::EM_SETMODIFY, 1, 0);
}

win::LRESULT subclass_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_KEYUP) {
    win::MSG next;
    // While another key-up waits for this control the toolbar is left alone, so a burst of keys
    // marks it stale once, at the last one.
    if (!win::PeekMessageA(&next, w, win::WM_KEYUP, win::WM_KEYUP, win::PM_NOREMOVE)) tbar_mark_stale(0);
  } else if (msg == win::WM_LBUTTONUP) {
    tbar_mark_stale(0);
  }
  switch (msg) {
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
    case win::WM_CHAR:
      if (wp == kTab || wp == kEnter) {
        win::SendMessageA(win::GetParent(w), msg, wp, lp);
        return 0;
      }
      if (wp == kControl || wp == kEscape) break;
      // 46 is the Delete key in WM_KEYDOWN but the full stop in WM_CHAR, so the message is tested
      // too.
      if (msg == win::WM_KEYDOWN && wp == kDelete) {
        // The answer packs start in the low word and end in the high word: 0x00050002 is a
        // selection from 2 to 5.
        const auto sel = static_cast<uint32_t>(win::SendMessageA(w, win::EM_GETSEL, 0, 0));
        const int start = static_cast<int>(sel & 0xFFFF), end = static_cast<int>(sel >> 16);
        if (start == end) {
          g_touched = 1;
          delete_at_caret(w, start);
          return 0;
        }
      }
      // Arrow keys set the flag too, so it does not mean that the text changed; te_is_modified
      // tells that.
      g_touched = 1;
      break;
    case win::WM_SYSCHAR:
      win::SendMessageA(win::GetParent(w), msg, wp, lp);
      return 0;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONDOWN:
      g_touched = 1;
      break;
    default:
      break;
  }
  return pass(w, msg, wp, lp);
}

}  // namespace

win::HWND te_create_edit(const win::RECT& r, int16_t id, const char* text, int16_t limit, int font,
                         win::HWND parent) {
  win::HWND w = win::CreateWindowExA(0, win::WC_EDIT, text ? text : "", kEditStyle, r.left, r.top,
                                     r.right - r.left + 1, r.bottom - r.top + 1, parent,
                                     win::HMENU(static_cast<uint32_t>(static_cast<uint16_t>(id))),
                                     win::HINSTANCE(), nullptr);
  if (!w) return {};
  // A new edit window starts with its class's procedure, so one global serves several controls.
  g_edit_proc = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtrA(w, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(subclass_proc)));
  if (win::HFONT f = fstk_font_handle(font))
    win::SendMessageA(w, win::WM_SETFONT, static_cast<win::WPARAM>(f.v), 0);
  win::SendMessageA(w, win::EM_LIMITTEXT, static_cast<win::WPARAM>(limit), 0);
  g_touched = 0;
  return w;
}

bool te_destroy_edit(win::HWND edit) {
  return win::DestroyWindow(edit) != 0;
}

void te_set_selection(win::HWND edit, int16_t start, int16_t end) {
  win::SendMessageA(edit, win::EM_SETSEL, static_cast<win::WPARAM>(start), end);
  win::SendMessageA(edit, win::EM_SCROLLCARET, 0, 0);
}

void te_get_selection(win::HWND edit, int16_t* start, int16_t* end) {
  const auto sel = static_cast<uint32_t>(win::SendMessageA(edit, win::EM_GETSEL, 0, 0));
  if (start) *start = static_cast<int16_t>(sel & 0xFFFF);
  if (end) *end = static_cast<int16_t>(sel >> 16);
}

win::LRESULT te_undo(win::HWND edit) {
  return win::SendMessageA(edit, win::WM_UNDO, 0, 0);
}
win::LRESULT te_cut(win::HWND edit) {
  return win::SendMessageA(edit, win::WM_CUT, 0, 0);
}
win::LRESULT te_copy(win::HWND edit) {
  return win::SendMessageA(edit, win::WM_COPY, 0, 0);
}
win::LRESULT te_clear(win::HWND edit) {
  return win::SendMessageA(edit, win::WM_CLEAR, 0, 0);
}
win::LRESULT te_paste(win::HWND edit) {
  return win::SendMessageA(edit, win::WM_PASTE, 0, 0);
}

int te_get_text(win::HWND edit, char* buffer, uint16_t size) {
  return static_cast<int>(
      win::SendMessageA(edit, win::WM_GETTEXT, size, reinterpret_cast<win::LPARAM>(buffer)));
}

win::LRESULT te_set_text(win::HWND edit, const char* text) {
  return win::SendMessageA(edit, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>(text ? text : ""));
}

bool te_is_modified(win::HWND edit) {
  return win::SendMessageA(edit, win::EM_GETMODIFY, 0, 0) != 0;
}

win::LRESULT te_set_modified(win::HWND edit, bool flag) {
  return win::SendMessageA(edit, win::EM_SETMODIFY, flag ? 1 : 0, 0);
}

bool te_invalidate(win::HWND edit, const win::RECT* r) {
  return win::InvalidateRect(edit, r, 1) != 0;
}

bool te_can_paste(int /*unused*/) {
  // Format 1 is CF_TEXT.
  const uint32_t formats[] = {1, 0};
  return clp_has_format(formats) != 0;
}

int32_t te_get_touched() {
  return g_touched;
}

// Returns the value just set, not the previous one.
int32_t te_set_touched(int32_t value) {
  g_touched = value;
  return value;
}

void te_set_state(win::HWND /*edit*/, int /*flag*/) {}
