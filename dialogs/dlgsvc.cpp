// Shared services of framework dialogs.
#include "dialogs/dlgsvc.h"

#include <cstring>
#include <string>

#include "dialogs/dlgitems.h"
#include "dialogs/dlgwin.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "shell/tooltip.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/user_messages.h"

namespace {

using namespace win;

// Gives framework dialogs shared help with their controls: buttons that remember their check,
// items moved out of view, tooltips, press tracking, a double-byte font and owner drawing. Button
// changes and owner-draw requests are turned into DLGE_COMMAND events, told apart by the notify
// codes below, and go to the dialog's own handler. Press tracking works by replacing an item's
// window procedure, so each install is paired with a remove.
constexpr int kNotifyClick = 2;
constexpr int kNotifyFocused = 5;
constexpr int kNotifyUnfocused = 6;
constexpr int kNotifyMeasure = 8;
constexpr int kNotifyDraw = 9;

// Returns the handler's answer, or 0 when the window has no dialog record. The data pointer may
// refer to a caller's local, so a handler must not keep it after returning.
int32_t command_event(HWND dialog, int item, int notify, void* data = nullptr) {
  const DlgWindowRecord* r = dlg_get_record(dialog);
  if (!r) return 0;
  DialogEvent e = dlg_make_event(r->dialog, dialog, r->param);
  e.item = item;
  e.notify = notify;
  e.data = data;
  return dlg_window_event(dialog, DLGE_COMMAND, &e);
}

}  // namespace

// Disabling stores the check in `remembered`, clears it and reports a click; enabling puts a
// stored check back and reports a click again. A second disabling call in a row finds the button
// already cleared and stores 0, so call this on changes of state.
void dlg_keep_button_state(bool on, HWND dialog, int item, int* remembered) {
  HWND w = dlg_item_window(dialog, item);
  if (!w) return;
  if (!on) {
    const bool checked = dlg_button_checked(dialog, item);
    if (remembered) *remembered = checked ? 1 : 0;
    if (checked) {
      dlg_check_button(dialog, item, false);
      command_event(dialog, item, kNotifyClick);
    }
    EnableWindow(w, FALSE);
    return;
  }
  EnableWindow(w, TRUE);
  if (remembered && *remembered && !dlg_button_checked(dialog, item)) {
    dlg_check_button(dialog, item, true);
    command_event(dialog, item, kNotifyClick);
  }
}

// Hiding mirrors the rectangle through the origin, and showing mirrors it again, so no old
// position has to be stored. An item at (10, 20, 110, 40) moves to (-110, -40, -10, -20), still
// 100 by 20.
void dlg_hide_item_offscreen(HWND dialog, int item, bool show, bool enable, bool repaint) {
  HWND w = dlg_item_window(dialog, item);
  if (!w) return;
  const RECT r = dlg_get_item_rect(dialog, item);
  // Mirrored through the origin, a shown item lies at negative coordinates
  // and a hidden one back where it was.
  const bool hidden = r.right <= 0 && r.bottom <= 0 && (r.left < 0 || r.top < 0);
  // Already in the wanted state: moving it again would flip it to the other one.
  if (show == !hidden) {
    if (show) EnableWindow(w, enable);
    return;
  }
  const RECT to{-r.right, -r.bottom, -r.left, -r.top};
  MoveWindow(w, to.left, to.top, to.right - to.left, to.bottom - to.top, repaint);
  EnableWindow(w, show && enable);
}

// The table ends at a string of -1, and the first item under the point wins where items overlap.
// Entries without a window in this dialog are skipped.
void dlg_item_tooltips(HWND dialog, const DlgTooltip* table, int x, int y, bool leaving) {
  if (!dialog) return;
  if (leaving) {
    tt_hide();
    return;
  }
  const POINT p{x, y};
  for (const DlgTooltip* t = table; t && t->string != -1; ++t) {
    if (!dlg_item_window(dialog, t->item)) continue;
    const RECT r = dlg_get_item_rect(dialog, t->item);
    if (!PtInRect(&r, p)) continue;
    tt_track_region(dialog, r, x, y, t->string, t->value, nullptr, false);
    return;
  }
  tt_mouse_moved(dialog, x, y);
}

namespace {

// State of one replaced window procedure. A window procedure gets no context argument, hence one
// tracker and one small procedure for each of Cancel, OK and the free item.
struct Tracker {
  HWND item{};
  WNDPROC previous{};
  bool pressed = false;
};

Tracker g_cancel, g_ok, g_item;

LRESULT track(Tracker& t, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Noted before the item's own procedure runs, so code called from inside that handling, such as
  // a focus change in the dialog, already sees the press.
  if (msg == WM_LBUTTONDOWN) t.pressed = true;
  WNDPROC previous = t.item == w ? t.previous : WNDPROC{};
  return previous ? CallWindowProcA(previous, w, msg, wp, lp) : DefWindowProcA(w, msg, wp, lp);
}

LRESULT cancel_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return track(g_cancel, w, msg, wp, lp);
}
LRESULT ok_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return track(g_ok, w, msg, wp, lp);
}
LRESULT item_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return track(g_item, w, msg, wp, lp);
}

// The old procedure goes back only while `proc` is still the current one; otherwise a procedure
// set on top later would be overwritten. The tracker is emptied in every case, which also clears
// the press.
void remove(Tracker& t, WNDPROC proc) {
  if (t.item && IsWindow(t.item) && t.previous &&
      reinterpret_cast<WNDPROC>(GetWindowLongPtrA(t.item, GWLP_WNDPROC)) == proc)
    SetWindowLongPtrA(t.item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(t.previous));
  t = Tracker{};
}

void install(Tracker& t, WNDPROC proc, HWND dialog, int item) {
  HWND w = dlg_item_window(dialog, item);
  // The tracker keeps one item: the one it had gets its own procedure back
  // first, or it would lose its behaviour with the procedure forgotten.
  if (t.item != w) remove(t, proc);
  t.pressed = false;
  // Installing twice on the same window just resets the press. Replacing the procedure again would
  // store `proc` as its own predecessor, and each message would then recurse without end.
  if (!w || t.item == w) return;
  t.item = w;
  t.previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

}  // namespace

void dlg_cancel_tracker_install(HWND dialog) {
  install(g_cancel, cancel_proc, dialog, IDCANCEL);
}
bool dlg_cancel_tracker_pressed() {
  return g_cancel.pressed;
}
void dlg_cancel_tracker_remove() {
  remove(g_cancel, cancel_proc);
}
void dlg_ok_tracker_install(HWND dialog) {
  install(g_ok, ok_proc, dialog, IDOK);
}
bool dlg_ok_tracker_pressed() {
  return g_ok.pressed;
}
void dlg_ok_tracker_remove() {
  remove(g_ok, ok_proc);
}
void dlg_item_tracker_install(HWND dialog, int item) {
  install(g_item, item_proc, dialog, item);
}
bool dlg_item_tracker_pressed() {
  return g_item.pressed;
}
// A press stays noted after the button is released, so it must be cleared here before the next one
// can be told apart.
void dlg_item_tracker_clear() {
  g_item.pressed = false;
}
void dlg_item_tracker_remove() {
  remove(g_item, item_proc);
}

namespace {
// Created on first use and kept for later dialogs. WM_SETFONT does not hand over ownership, so the
// font has to outlive the controls using it.
HFONT g_dbcs_font{};

BOOL set_child_font(HWND child, LPARAM font) {
  SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}
}  // namespace

void dlg_set_dbcs_font(HWND dialog) {
  if (!dialog || !str_double_byte() || str_language_letter() == 'J') return;
  if (!g_dbcs_font) {
    LOGFONTA lf{};
    GetObjectA(GetStockObject(ANSI_VAR_FONT), sizeof lf, &lf);
    // A negative height asks for the character height, without internal leading. With the empty
    // face name, the font mapper chooses a face by the remaining fields, the character set among
    // them.
    lf.lfHeight = -12;
    lf.lfWidth = 0;
    lf.lfFaceName[0] = '\0';
    if (lf.lfCharSet == ANSI_CHARSET) lf.lfCharSet = static_cast<BYTE>(str_system_font_charset());
    g_dbcs_font = CreateFontIndirectA(&lf);
    if (!g_dbcs_font) return;
  }
  SendMessageA(dialog, WM_SETFONT, static_cast<WPARAM>(g_dbcs_font.v), TRUE);
  EnumChildWindows(dialog, set_child_font, static_cast<LPARAM>(g_dbcs_font.v));
}

// Draws in two steps: a draw event for the content when the item is new or its selection changed,
// then the focus state. List boxes get their focus rectangle here, while other controls get a
// focused or unfocused event.
void dlg_draw_owner_item(HWND dialog, const DRAWITEMSTRUCT* draw) {
  if (!dialog || !draw) return;
  const int item = static_cast<int>(draw->CtlID);
  if (draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    DlgDrawRecord record{};
    const bool entry = draw->CtlType == ODT_LISTBOX || draw->CtlType == ODT_COMBOBOX;
    const bool real = draw->itemID != static_cast<UINT>(-1);
    // Positions count from 1: itemID 0 becomes 1, and the -1 of an empty list becomes 0.
    record.position = real ? static_cast<int32_t>(draw->itemID) + 1 : 0;
    if (draw->CtlType == ODT_BUTTON) record.position = 0;
    record.selected = (draw->itemState & ODS_SELECTED) != 0;
    record.rect = draw->rcItem;
    record.dc = draw->hDC;
    const bool list = draw->CtlType == ODT_LISTBOX;
    const auto style = draw->hwndItem ? static_cast<DWORD>(GetWindowLongA(draw->hwndItem, GWL_STYLE)) : 0;
    // Owner-drawn entries without texts of their own hold only data.
    const bool texts =
        list ? !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS)
             : !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
    if (entry && real && texts && draw->hwndItem) {
      const LRESULT n = SendMessageA(draw->hwndItem, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, draw->itemID, 0);
      // A failed length query is negative. A text that does not fit the record with its terminator
      // is left empty, not shortened.
      if (n >= 0 && n < static_cast<LRESULT>(sizeof record.text)) {
        std::string text(static_cast<size_t>(n) + 1, '\0');
        SendMessageA(draw->hwndItem, list ? LB_GETTEXT : CB_GETLBTEXT, draw->itemID,
                     reinterpret_cast<LPARAM>(text.data()));
        std::strncpy(record.text, text.c_str(), sizeof record.text - 1);
      }
    }
    command_event(dialog, item, kNotifyDraw, &record);
  }
  if (draw->CtlType == ODT_LISTBOX) {
    if (draw->itemState & ODS_FOCUS) {
      RECT r = draw->rcItem;
      DrawFocusRect(draw->hDC, &r);
    }
    return;
  }
  // The drawing context goes as the data pointer's value.
  command_event(dialog, item, (draw->itemState & ODS_FOCUS) ? kNotifyFocused : kNotifyUnfocused,
                reinterpret_cast<void*>(static_cast<uintptr_t>(draw->hDC.v)));
}

// A positive answer becomes the item height; with 0 or less, the height already in the structure
// stands, including one the handler wrote through the data pointer.
void dlg_measure_owner_item(HWND dialog, MEASUREITEMSTRUCT* measure) {
  if (!dialog || !measure) return;
  const int32_t height = command_event(dialog, static_cast<int>(measure->CtlID), kNotifyMeasure, measure);
  if (height > 0) measure->itemHeight = static_cast<UINT>(height);
}
