// The defaults of the dialog events, which handlers pass on for the events
// they do not handle themselves.
#include <cstdio>
#include <cstring>

#include "dialogs/dlgitems.h"
#include "dialogs/dlgitm.h"
#include "dialogs/dlgprint.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtabs.h"
#include "dialogs/dlgwin.h"
#include "dialogs/pending.h"
#include "frame/wnd_w.h"
#include "shell/custtab.h"
#include "shell/pending.h"
#include "shell/tooltip.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/user.h"

using namespace win;

namespace {

// Gives the default answer to each dialog event, from placing and loading to editing, printing and
// closing. Several defaults only send a further event back through the dialog's own handler, so a
// handler can replace that later step alone: loading asks for the items, the default place asks
// for a place, and the close box asks for permission and then issues a command. Such events travel
// in a fresh record with just the dialog, window and parameter, so other fields must be set again.
// Item events depend on the table passed in and have fixed answers without one.
int32_t to_handler(int event, const DialogEvent* record) {
  DialogEvent e = dlg_make_event(record->dialog, record->window, record->param);
  return dlg_window_event(record->window, event, &e);
}

int32_t command_to_handler(const DialogEvent* record, int item, int notify) {
  DialogEvent e = dlg_make_event(record->dialog, record->window, record->param);
  e.item = item;
  e.notify = notify;
  return dlg_window_event(record->window, DLGE_COMMAND, &e);
}

// The place of a dialog kept inside the work area; the left and top edges
// win when it is larger.
void place(const DialogEvent* record) {
  RECT area{};
  wnd_work_area(&area);
  const RECT now = dlg_item_rect_in_main(record->window);
  const int width = now.right - now.left, height = now.bottom - now.top;
  int x = record->a, y = record->b;
  // With an area from 0 to 800 and a width of 300, x = 600 becomes 500; a width of 900 gives -100,
  // which the left edge test below turns into 0.
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  dlg_move_in_main(record->window, x, y);
}

// The default place: the right edge 4 pixels inside the work area's, the
// top 4 pixels below its top (the work area starts below the toolbar).
void place_default(const DialogEvent* record) {
  RECT area{};
  wnd_work_area(&area);
  const RECT now = dlg_item_rect_in_main(record->window);
  DialogEvent e = dlg_make_event(record->dialog, record->window, record->param);
  // For a right edge at 800 and a width of 300 this is 496.
  e.a = area.right - 4 - (now.right - now.left);
  e.b = area.top + 4;
  dlg_window_event(record->window, DLGE_PLACE, &e);
}

void end_or_close(const DialogEvent* record, int button, int cancel) {
  if (dlg_is_modal(record->window))
    dlg_end_modal(record->window, button, button, cancel);
  else
    dlg_close_modeless(record->window, button, cancel);
}

int32_t close_box(const DialogEvent* record) {
  const HWND ok = GetDlgItem(record->window, IDOK);
  // The close box counts as OK when the dialog has an enabled OK button, and as Cancel otherwise.
  // If OK is refused the dialog stays open.
  if (ok && IsWindowEnabled(ok)) {
    DialogEvent ask = dlg_make_event(record->dialog, record->window, record->param);
    ask.item = IDOK;
    ask.notify = 2;
    if (dlg_window_event(record->window, DLGE_MAY_ACT, &ask)) command_to_handler(record, IDOK, 2);
    return 0;
  }
  command_to_handler(record, IDCANCEL, 2);
  return 0;
}

// The focused edit item of the dialog, or null.
HWND focused_edit(HWND dialog) {
  const HWND f = GetFocus();
  // The parent must be the dialog itself, so the edit field inside a combo box does not count.
  return f && GetParent(f) == dialog && dlg_is_edit_class(f) ? f : HWND{};
}

int32_t edit_state(HWND dialog) {
  const HWND edit = focused_edit(dialog);
  if (!edit) return 0;
  // Bit 1 means undo is possible, 2 and 16 a selection in a writable field, 4 any selection, 8 a
  // writable field with text on the clipboard, 32 some text. A writable "abc" with "b" selected,
  // nothing to undo and no clipboard text gives 2 + 16 + 4 + 32 = 54.
  int32_t bits = 0;
  if (SendMessageA(edit, EM_CANUNDO, 0, 0)) bits |= 1;
  const bool writable = !(static_cast<DWORD>(GetWindowLongA(edit, GWL_STYLE)) & ES_READONLY);
  // Passing pointers yields full 32-bit positions; the packed return value has only 16 bits for
  // each.
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const bool selection = end > start;
  if (writable && selection) bits |= 2 | 16;
  if (selection) bits |= 4;
  if (writable && IsClipboardFormatAvailable(CF_TEXT)) bits |= 8;
  if (GetWindowTextLengthA(edit) > 0) bits |= 32;
  return bits;
}

int32_t edit_command(int event, HWND dialog) {
  HWND target = GetFocus();
  // When the focus is outside the dialog the command goes to the item recorded as focused, if that
  // window still exists.
  if (!target || !IsChild(dialog, target)) {
    const DlgWindowRecord* r = dlg_get_record(dialog);
    target = r && r->focus_item && IsWindow(r->focus_item) ? r->focus_item : HWND{};
  }
  if (!target) return 0;
  switch (event) {
    case DLGE_CUT:
      SendMessageA(target, WM_CUT, 0, 0);
      break;
    case DLGE_COPY:
      SendMessageA(target, WM_COPY, 0, 0);
      break;
    case DLGE_PASTE:
      SendMessageA(target, WM_PASTE, 0, 0);
      break;
    case DLGE_CLEAR:
      SendMessageA(target, WM_CLEAR, 0, 0);
      break;
    case DLGE_UNDO:
      SendMessageA(target, WM_UNDO, 0, 0);
      break;
    case DLGE_SELECT_ALL:
      // EM_SETSEL is an edit control's message, so other classes are left alone; 0 to -1 selects
      // the whole text.
      if (dlg_is_edit_class(target)) {
        SendMessageA(target, EM_SETSEL, 0, -1);
        SendMessageA(target, EM_SCROLLCARET, 0, 0);
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

int32_t dlg_default_event(int event, DialogEvent* record, const void* table) {
  if (!record) return 0;
  switch (event) {
    case DLGE_PLACE:
      place(record);
      return 0;
    case DLGE_PLACE_DEFAULT:
      place_default(record);
      return 0;
    case DLGE_CREATE:
    case DLGE_CANCELLED:
      return 1;
    case DLGE_LOAD:
      return to_handler(DLGE_LOAD_ITEMS, record);
    case DLGE_PRINT_ICON:
      dlg_print_icon(record, table);
      return 0;
    case DLGE_PRINT_HEADING:
      dlg_print_heading(record);
      return 0;
    case DLGE_PRINT_ITEM:
      dlg_print_item(record, table);
      return 0;
    case DLGE_COMMAND:
      // OK and Cancel end the dialog even without a table; other items need one.
      if (record->item == IDOK) {
        end_or_close(record, IDOK, 0);
        return 0;
      }
      if (record->item == IDCANCEL) {
        end_or_close(record, IDCANCEL, 1);
        return 0;
      }
      return table ? dlgitm_command(record, table) : 0;
    case DLGE_MOUSE_OVER_BELOW:
      return 1;
    case DLGE_MAY_ACT:
      // Cancel is never refused here, nor is anything when there is no table.
      return record->item == IDCANCEL || !table ? 1 : dlgitm_may_act(record, table);
    case DLGE_CLOSE_BOX:
      return close_box(record);
    case DLGE_EDIT_STATE:
      return edit_state(record->window);
    case DLGE_CUT:
    case DLGE_COPY:
    case DLGE_PASTE:
    case DLGE_CLEAR:
    case DLGE_UNDO:
    case DLGE_SELECT_ALL:
      return edit_command(event, record->window);
    case DLGE_HIDE_TOOLTIP:
      tt_hide();
      return 0;
    case DLGE_SHOW_PAGE: {
      // The low word is the page wanted, the high word the page now shown: 0x00010002 asks for
      // page 2 while page 1 is up. Equal words send nothing to the tab control.
      const int show = record->value & 0xFFFF;
      const int shown = (record->value >> 16) & 0xFFFF;
      if (show != shown)
        SendDlgItemMessageA(record->window, DLG_TAB_ITEM, TCM_SELECT, static_cast<WPARAM>(show), 0);
      return 1;
    }
    case DLGE_FILL_TABS:
      return dlg_fill_tab_pages(record);
    case DLGE_LOAD_ITEMS:
      return table ? dlgitm_load_items(record, table) : 1;
    default:
      if (event >= DLGE_USER_FIRST && event <= DLGE_USER_LAST) {
        tt_hide();
        return dlg_modality(record->window) != 2 ? 1 : 0;
      }
      return 0;
  }
}
