// Helpers over a framework dialog's items.
#include "dialogs/dlgitems.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "dialogs/dlgwin.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/custbutt.h"
#include "shell/custtab.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/user.h"
#include "win/user_messages.h"

// Wraps Win32 calls on one dialog item behind (dialog, id) helpers. Most of them look the window
// up through item_of, do nothing when it is missing, and then send a control message or make a
// user32 call, so a true answer means the item was found, not that the control obeyed. Texts are
// read whole through text_of, and numbers pass through parse_int. The focus helpers share the
// focus_item of the dialog's DlgWindowRecord, which dlg_focus_item writes and the queries read
// back. Two helpers work in the main window's client coordinates instead and take a window
// directly.
int dlg_current_page(win::HWND dialog) {
  win::HWND tabs = dialog ? win::GetDlgItem(dialog, DLG_TAB_ITEM) : win::HWND{};
  if (!tabs) return 0;
  return static_cast<int>(win::SendMessageA(tabs, TCM_GET_CURRENT, 0, 0));
}

// Window class names ignore case, so "Edit" and "EDIT" both match. A name longer than the buffer
// arrives cut to 31 characters, which is still longer than the three names compared.
bool dlg_is_edit_class(win::HWND window) {
  char name[32] = "";
  if (!window || !win::GetClassNameA(window, name, sizeof name)) return false;
  for (const char* edit : {"edit", "sedit", "calcedit"})
    if (str_compare_nocase(name, edit) == 0) return true;
  return false;
}

// Asks for the live focus, unlike dlg_focus_item_is_edit, which goes by the remembered one.
// IsChild also accepts deeper descendants but not the dialog itself.
bool dlg_focus_is_edit(win::HWND dialog) {
  win::HWND focus = win::GetFocus();
  return dialog && focus && win::IsChild(dialog, focus) && dlg_is_edit_class(focus);
}

bool dlg_focus_item_is_edit(win::HWND dialog) {
  const DlgWindowRecord* r = dlg_get_record(dialog);
  // The remembered handle can outlive its window, so IsWindow is asked before the class is read.
  return r && r->focus_item && win::IsWindow(r->focus_item) && dlg_is_edit_class(r->focus_item);
}

win::RECT dlg_item_rect_in_main(win::HWND window) {
  win::RECT r{};
  if (!window) return r;
  win::GetWindowRect(window, &r);
  if (win::HWND main = wnd_main_window()) {
    // Both corners are converted from screen coordinates one by one, so the size is kept while the
    // origin moves.
    win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    win::ScreenToClient(main, &corners[0]);
    win::ScreenToClient(main, &corners[1]);
    r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  return r;
}

// The point goes from main client to screen, and for a child window on to its parent's client
// terms. With the main client area at screen (100, 50) and the parent's at (105, 60), the point
// (10, 20) becomes (110, 70) and then (5, 10).
void dlg_move_in_main(win::HWND window, int x, int y) {
  if (!window) return;
  win::POINT p{x, y};
  if (win::HWND main = wnd_main_window()) win::ClientToScreen(main, &p);
  // A child window is placed in its parent's client coordinates; any other
  // window, owned or not, in screen coordinates.
  if (win::GetWindowLongA(window, win::GWL_STYLE) & win::WS_CHILD)
    if (win::HWND parent = win::GetParent(window)) win::ScreenToClient(parent, &p);
  // The zero width and height and the empty insert-after handle are ignored because of SWP_NOSIZE
  // and SWP_NOZORDER; without those flags the window would shrink and change its place in the
  // stack.
  win::SetWindowPos(window, win::HWND{}, p.x, p.y, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

namespace {

using namespace win;

// The one lookup behind the item helpers. A null dialog gives a null window, so callers test only
// the result.
HWND item_of(HWND dialog, int item) {
  return dialog ? GetDlgItem(dialog, item) : HWND{};
}

std::string text_of(HWND w) {
  const int n = GetWindowTextLengthA(w);
  // One byte more than the reported length leaves room for the ending NUL. The reported length can
  // exceed the real one, so the string is then cut to what was actually copied.
  std::string t(static_cast<size_t>(n < 0 ? 0 : n) + 1, '\0');
  const int got = GetWindowTextA(w, t.data(), n + 1);
  t.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return t;
}

// The value of a number's text, with surrounding blanks; false when it is
// not a whole number in the 32-bit range.
bool parse_int(const std::string& text, int32_t* out) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  bool negative = false;
  // One sign is accepted, and it must touch the digits; a sign alone or a blank text is refused by
  // the check that follows.
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Stops before the 64-bit sum can overflow, yet lets 2147483648 through because it may still
    // become -2147483648. The range check after the sign is applied refuses the positive one.
    if (v > int64_t{1} << 31) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// The answer tells whether the item exists, not whether it was enabled before; EnableWindow's own
// result is dropped.
bool dlg_enable_item(HWND dialog, int item, bool on) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  EnableWindow(w, on);
  return true;
}

bool dlg_item_enabled(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  return w && IsWindowEnabled(w);
}

bool dlg_set_item_readonly(HWND dialog, int item, bool on) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SendMessageA(w, EM_SETREADONLY, on, 0);
  return true;
}

bool dlg_focus_item(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SetFocus(w);
  // The record is kept in step with the real focus, so dlg_focus_item_id can still name the item
  // after the focus has gone elsewhere.
  if (DlgWindowRecord* r = dlg_get_record(dialog)) r->focus_item = w;
  return true;
}

int dlg_focus_item_id(HWND dialog) {
  const DlgWindowRecord* r = dlg_get_record(dialog);
  return r && r->focus_item && IsWindow(r->focus_item) ? GetDlgCtrlID(r->focus_item) : 0;
}

bool dlg_item_visible(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  // Reads the item's own style bit. Unlike IsWindowVisible it ignores the parents, so an item can
  // count as visible while its dialog is still hidden.
  return w && (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE);
}

bool dlg_show_item(HWND dialog, int item, bool on) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  ShowWindow(w, on ? SW_SHOW : SW_HIDE);
  return true;
}

POINT dlg_item_position(HWND dialog, int item) {
  const RECT r = dlg_get_item_rect(dialog, item);
  return {r.left, r.top};
}

HWND dlg_item_window(HWND dialog, int item) {
  return item_of(dialog, item);
}

HDC dlg_item_dc(HWND dialog, int item, RECT* client) {
  if (client) *client = RECT{};
  HWND w = item_of(dialog, item);
  if (!w) return HDC{};
  if (client) GetClientRect(w, client);
  return GetDC(w);
}

// Must name the same item that dlg_item_dc was given, while it still exists, since ReleaseDC needs
// the window the context came from.
void dlg_release_item_dc(HWND dialog, int item, HDC dc) {
  HWND w = item_of(dialog, item);
  if (w && dc) ReleaseDC(w, dc);
}

RECT dlg_item_client_rect(HWND dialog, int item) {
  RECT r{};
  if (HWND w = item_of(dialog, item)) GetClientRect(w, &r);
  return r;
}

RECT dlg_get_item_rect(HWND dialog, int item) {
  RECT r{};
  HWND w = item_of(dialog, item);
  if (!w) return r;
  GetWindowRect(w, &r);
  // A null source window means screen coordinates, and the count 2 treats the rectangle as its two
  // corner points. The result can go straight back into dlg_set_item_rect.
  MapWindowPoints(HWND{}, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool dlg_set_item_rect(HWND dialog, int item, const RECT& r) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  return true;
}

bool dlg_invalidate_item(HWND dialog, int item, bool erase) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  InvalidateRect(w, nullptr, erase);
  return true;
}

bool dlg_capture_item(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SetCapture(w);
  return true;
}

int dlg_get_item_text_length(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  return w ? GetWindowTextLengthA(w) : 0;
}

bool dlg_set_item_text(HWND dialog, int item, const char* text) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SetWindowTextA(w, text ? text : "");
  return true;
}

int dlg_get_item_text(HWND dialog, int item, char* buffer, int size) {
  // The buffer is ended before the lookup, so it holds an empty text even when the item is
  // missing. The size counts the NUL: 5 bytes for "abcdef" give "abcd" and the answer 4.
  if (buffer && size > 0) buffer[0] = '\0';
  HWND w = item_of(dialog, item);
  if (!w || !buffer || size <= 0) return 0;
  return GetWindowTextA(w, buffer, size);
}

// The text is copied out before the block is unlocked, and the block is not freed here, so it
// stays the caller's.
bool dlg_set_item_text_handle(HWND dialog, int item, HGLOBAL text) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  const char* words = text ? static_cast<const char*>(mem_lock(text)) : nullptr;
  const uint32_t size = text ? mem_get_size(text) : 0;
  // A block is not trusted to end its text.
  std::string t = words ? std::string(words, strnlen(words, size)) : std::string();
  if (words) mem_unlock(text);
  SetWindowTextA(w, t.c_str());
  return true;
}

// The caller owns the block and frees it. A null answer covers a missing item, an empty text and
// no memory alike, so a caller that must tell them apart checks the text length first.
HGLOBAL dlg_get_item_text_handle(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  if (!w) return HGLOBAL{};
  const std::string t = text_of(w);
  if (t.empty()) return HGLOBAL{};
  return mem_new_copy(t.c_str(), static_cast<uint32_t>(t.size() + 1));
}

bool dlg_item_has_text(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  // Only spaces and tabs count as blank; a text of line breaks alone answers true.
  for (char c : text_of(w))
    if (c != ' ' && c != '\t') return true;
  return false;
}

int32_t dlg_get_item_int(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  int32_t v = 0;
  // A 0 can be a real zero, a missing item or a refused text: " 42 " gives 42, "4x" gives 0.
  return w && parse_int(text_of(w), &v) ? v : 0;
}

bool dlg_set_item_int(HWND dialog, int item, int32_t value) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SetWindowTextA(w, std::to_string(value).c_str());
  return true;
}

bool dlg_clamp_item_int(HWND dialog, int item, int32_t low, int32_t high) {
  HWND w = item_of(dialog, item);
  if (!w || GetWindowTextLengthA(w) == 0) return false;
  int32_t v = 0;
  // A text parse_int refuses is treated like one below the range. For 1 to 100, "abc" and "0"
  // become 1, "250" becomes 100, and "50" returns false untouched.
  if (!parse_int(text_of(w), &v) || v < low)
    v = low;
  else if (v > high)
    v = high;
  else
    return false;
  SetWindowTextA(w, std::to_string(v).c_str());
  SendMessageA(w, EM_SETSEL, 0, -1);
  return true;
}

bool dlg_limit_item_text(HWND dialog, int item, int count) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SendMessageA(w, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
  return true;
}

bool dlg_select_item_text(HWND dialog, int item, int start, int end) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  // An end of -1 with start 0 selects the whole text; equal values only place the caret.
  SendMessageA(w, EM_SETSEL, static_cast<WPARAM>(start), end);
  SendMessageA(w, EM_SCROLLCARET, 0, 0);
  return true;
}

bool dlg_get_item_selection(HWND dialog, int item, int* start, int* end) {
  if (start) *start = 0;
  if (end) *end = 0;
  HWND w = item_of(dialog, item);
  if (!w) return false;
  DWORD a = 0, b = 0;
  // The positions are taken through the two pointers because the message's own result packs them
  // into 16 bits each, too few for a text beyond 65535 characters.
  SendMessageA(w, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  if (start) *start = static_cast<int>(a);
  if (end) *end = static_cast<int>(b);
  return true;
}

bool dlg_append_item_line(HWND dialog, int item, const char* text, int limit, int position) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  if (!text) text = "";
  const int present = GetWindowTextLengthA(w);
  // With a limit of 100, 90 characters present and 8 to add, 90 + 8 + 3 = 101, so old lines are
  // removed first. The trimming runs once, not until the text fits.
  if (present + static_cast<int>(strlen(text)) + 3 > limit) {
    const int line = static_cast<int>(SendMessageA(w, EM_LINEFROMCHAR, static_cast<WPARAM>(position), 0));
    const int next = static_cast<int>(SendMessageA(w, EM_LINEINDEX, static_cast<WPARAM>(line + 1), 0));
    // EM_LINEINDEX answers -1 when the next line does not exist; the end then becomes -1, which
    // selects everything.
    SendMessageA(w, EM_SETSEL, 0, next < 0 ? -1 : next);
    SendMessageA(w, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
  }
  // Read again because the trimming may have shortened the text. The empty selection at the end
  // makes EM_REPLACESEL insert rather than overwrite.
  const int end = GetWindowTextLengthA(w);
  SendMessageA(w, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageA(w, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
  SendMessageA(w, EM_SCROLLCARET, 0, 0);
  return true;
}

bool dlg_set_item_font(HWND dialog, int item, HFONT font) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SendMessageA(w, WM_SETFONT, static_cast<WPARAM>(font.v), TRUE);
  return true;
}

bool dlg_check_button(HWND dialog, int item, bool on) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SendMessageA(w, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  return true;
}

bool dlg_button_checked(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  return w && SendMessageA(w, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED);
}

bool dlg_check_radio(HWND dialog, int first, int last, int item) {
  if (!item_of(dialog, item)) return false;
  // CheckRadioButton works on the id range first..last, so the group's buttons need ids inside it
  // and other buttons must stay out of it.
  CheckRadioButton(dialog, first, last, item);
  return dlg_focus_item(dialog, item);
}

// Gives the raw check state, so a three-state button can answer 2 (indeterminate), which
// dlg_button_checked reports as not checked.
int dlg_get_button_state(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  return w ? static_cast<int>(SendMessageA(w, BM_GETCHECK, 0, 0)) : 0;
}

bool dlg_set_button_state(HWND dialog, int item, int state) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SendMessageA(w, BM_SETCHECK, static_cast<WPARAM>(state), 0);
  return true;
}

namespace {
bool custom_request(HWND dialog, int item, UINT request, WPARAM wp) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  SendMessageA(w, request, wp, 0);
  return true;
}
}  // namespace

bool dlg_set_button_style(HWND dialog, int item, int number) {
  // Widened without its sign: -1 travels as 0xFFFF, and dlg_get_button_number narrows the reply to
  // 16 signed bits, which reads it as -1 again.
  return custom_request(dialog, item, CBM_SET_NUMBER, static_cast<uint16_t>(number));
}
bool dlg_set_button_on_value(HWND dialog, int item, int value) {
  return custom_request(dialog, item, CBM_SET_ON, static_cast<WPARAM>(value));
}
int dlg_get_button_number(HWND dialog, int item, int16_t* out) {
  HWND w = item_of(dialog, item);
  const int number = w ? static_cast<int16_t>(SendMessageA(w, CBM_GET_NUMBER, 0, 0)) : 0;
  // Without the item `out` is left untouched, so the caller sets it beforehand if it matters.
  if (w && out) *out = static_cast<int16_t>(number);
  return number;
}
bool dlg_reset_button_state(HWND dialog, int item) {
  return custom_request(dialog, item, CBM_CLEAR_STATE, 0);
}
bool dlg_set_button_visual(HWND dialog, int item, int state) {
  return custom_request(dialog, item, CBM_SET_STATE, static_cast<WPARAM>(state));
}
bool dlg_set_button_option(HWND dialog, int item, int option) {
  return custom_request(dialog, item, CBM_SET_OPTION, static_cast<uint16_t>(option));
}

namespace {
bool is_button(HWND w) {
  char name[32] = "";
  return GetClassNameA(w, name, sizeof name) && str_compare_nocase(name, WC_BUTTON) == 0;
}
bool is_default_push(HWND w) {
  // Button types are numbers in the low bits, not separate flags, so the masked type is compared
  // whole. BS_AUTORADIOBUTTON is 9 and would pass a plain test for bit 1, the value of
  // BS_DEFPUSHBUTTON.
  return is_button(w) && (GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}
}  // namespace

int dlg_default_button(HWND dialog) {
  if (!dialog) return 0;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (is_default_push(c)) return GetDlgCtrlID(c);
  return 0;
}

bool dlg_set_default_button(HWND dialog, int item) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  // The old default buttons and the dialog get posted messages, which act when the queue is next
  // read, while the new button gets its style before the return.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (c != w && is_default_push(c)) PostMessageA(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  PostMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(item), 0);
  SendMessageA(w, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  return true;
}

bool dlg_blink_button(HWND dialog, int item, int milliseconds) {
  HWND w = item_of(dialog, item);
  if (!w || milliseconds <= 0) return false;
  SendMessageA(w, BM_SETSTATE, TRUE, 0);
  // Painted at once, since the wait below handles no messages and the pressed look would otherwise
  // not appear in time.
  UpdateWindow(w);
  const DWORD start = GetTickCount();
  // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 it gives 32
  // milliseconds.
  while (GetTickCount() - start < static_cast<DWORD>(milliseconds)) {
  }
  SendMessageA(w, BM_SETSTATE, FALSE, 0);
  UpdateWindow(w);
  return true;
}

bool dlg_set_item_icon(HWND dialog, int item, int icon) {
  HWND w = item_of(dialog, item);
  if (!w) return false;
  // LoadIconA hands out a shared icon, so nothing here or later has to destroy it.
  HICON h = LoadIconA(str_instance(), MAKEINTRESOURCE(icon));
  if (!h) return false;
  SendMessageA(w, STM_SETICON, static_cast<WPARAM>(h.v), 0);
  return true;
}

void dlg_show_page(HWND dialog, int page, int old_page) {
  if (page == old_page) return;
  if (HWND tabs = item_of(dialog, DLG_TAB_ITEM)) SendMessageA(tabs, TCM_SELECT, static_cast<WPARAM>(page), 0);
}
