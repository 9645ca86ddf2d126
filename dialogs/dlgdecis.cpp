// The decision icon and decision path properties dialogs.
#include "dialogs/dlgdecis.h"

#include "dialogs/dlgdraw.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "engine/exobj.h"
#include "engine/pending.h"
#include "engine/xv.h"
#include "frame/wnd_w.h"
#include "shell/mapdraw.h"
#include "shell/maputil.h"
#include "shell/symdim.h"
#include "store/ndattr.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

// Handles the events of the decision and path property dialogs, passing what it does not finish to
// the shared property handlers. Tables tie dialog items to attribute keys or expression tags. On a
// command the shared handler runs first; the helpers then read the icon's attributes or the
// field's text to show, hide or disable dependent items and to redraw the map. The window's
// parameter carries the icon id throughout. The table copies and the remembered check states are
// shared by all windows of these dialogs.
constexpr int kNotifyClicked = 2;
constexpr int kNotifyChanged = 4;
constexpr int kNotifyDraw = 9;
constexpr int kTimeRemainingSymbol = 51;
constexpr int kTimeDisplayObject = 5;
constexpr int16_t kTimeLimitTag = 1005;
constexpr int16_t kTimesTag = 1002;
constexpr int16_t kConditionTag = 1003;
constexpr int16_t kPathTag = 1004;
constexpr IconAttrKey kPathErase = 7;
constexpr IconAttrKey kPathPause = 4;
// Attribute values that call for an expression: each decides which field is shown and which entry
// is printed.
constexpr int kRepeatTimes = 3, kRepeatUntilTrue = 5, kBranchCalculated = 3;

// The third column is an attribute key for checks and lists but a tag for expressions; the two
// blank fields have neither. The tables are handed out without a count, so the DIK_END row has to
// stay last.
const DialogItemEntry kTable[] = {
    {DIK_TITLE, DPI_TITLE, 0, 0, 1},
    {DIK_EXPRESSION, DDI_TIME_LIMIT, kTimeLimitTag, 0, 2},
    {DIK_CHECK, DDI_SHOW_TIME, DLGDECIS_SHOW_TIME_KEY, 0, 3},
    {DIK_LIST, DDI_REPEAT, DLGDECIS_REPEAT_KEY, 0, 4},
    {DIK_EXPRESSION, DDI_TIMES, kTimesTag, 0, 11},
    {DIK_EXPRESSION, DDI_CONDITION, kConditionTag, 0, 12},
    {DIK_EXPRESSION, DDI_REPEAT_BLANK, 0, 0, 0},
    {DIK_LIST, DDI_BRANCH, DLGDECIS_BRANCH_KEY, 0, 13},
    {DIK_EXPRESSION, DDI_PATH_BLANK, 0, 0, 0},
    {DIK_EXPRESSION, DDI_PATH_EXPR, kPathTag, 0, 18},
    {DIK_CHECK, DDI_RESET_PATHS, DLGDECIS_RESET_KEY, 0, 19},
    {DIK_END, 0, 0, 0, 0},
};
// The path's title prints with a line of its own (7): the dialog's texts
// hold no title line among the settled ones.
const DialogItemEntry kPathTable[] = {
    {DIK_TITLE, DPI_TITLE, 0, 0, 7},
    {DIK_LIST, DDI_PATH_ERASE, static_cast<int32_t>(kPathErase), 0, 1},
    {DIK_CHECK, DDI_PATH_PAUSE, static_cast<int32_t>(kPathPause), 0, 6},
    {DIK_END, 0, 0, 0, 0},
};
// Writable copies that are handed out in place of the constant tables. They are static, so a
// pointer to one stays valid after the dialog closes.
DialogItemEntry g_table[sizeof kTable / sizeof kTable[0]];
DialogItemEntry g_path_table[sizeof kPathTable / sizeof kPathTable[0]];

// The check states the dependent check boxes had when they were disabled.
int g_reset_remembered = 0;
int g_show_remembered = 0;

IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

// Reads the stored attribute, not the list's selection, so a new choice must be stored before this
// is called.
int repeat_of(IconId icon) {
  return nd_get_attr(icon, static_cast<IconAttrKey>(DLGDECIS_REPEAT_KEY));
}
int branch_of(IconId icon) {
  return nd_get_attr(icon, static_cast<IconAttrKey>(DLGDECIS_BRANCH_KEY));
}

// Reset Paths on Entry means something only for the sequential branches.
void sync_reset(HWND w) {
  const int b = branch_of(icon_of(w));
  // Branch values 0 and 1 pass the test; the calculated branch, 3, does not.
  dlg_keep_button_state(b == 0 || b == 1, w, DDI_RESET_PATHS, &g_reset_remembered);
}
// Show Time Remaining only with a time limit.
void sync_show_time(HWND w) {
  // Looks at the text in the field, so on load the items must be filled before this runs.
  dlg_keep_button_state(dlg_item_has_text(w, DDI_TIME_LIMIT), w, DDI_SHOW_TIME, &g_show_remembered);
}

void draw_time_remaining(const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  if (!d || !d->dc) return;
  // With the box unchecked nothing is drawn, which is why a click on it invalidates the picture
  // item.
  if (!nd_get_attr(icon_of(record->window), static_cast<IconAttrKey>(DLGDECIS_SHOW_TIME_KEY))) return;
  const int x = (d->rect.left + d->rect.right) / 2;
  // Finds the top edge that centres the symbol, then goes down to its hotspot. With a rectangle
  // from 10 to 70, a height of 20 and a hotspot at 5, y is 40 - 10 + 5 = 35, and the symbol spans
  // 30 to 50.
  const int y = (d->rect.top + d->rect.bottom) / 2 - sym_height(kTimeRemainingSymbol) / 2 +
                sym_hotspot_y(kTimeRemainingSymbol);
  sym_draw(d->dc, kTimeRemainingSymbol, x, y);
}

// An entry printed only when the choice it belongs to is made.
bool prints(IconId icon, int item) {
  switch (item) {
    case DDI_TIMES:
      return repeat_of(icon) == kRepeatTimes;
    case DDI_CONDITION:
      return repeat_of(icon) == kRepeatUntilTrue;
    case DDI_PATH_EXPR:
      return branch_of(icon) == kBranchCalculated;
    default:
      return true;
  }
}

// In the cases below the shared handler goes first and its answer is kept; the steps after it
// depend on the new value. Notifications that match no case get the shared handling alone.
int32_t decision_command(int event, DialogEvent* record, const void* table) {
  const HWND w = record->window;
  const IconId icon = icon_of(w);
  switch (record->item) {
    case DDI_TIME_LIMIT:
      if (record->notify == kNotifyChanged) {
        const int32_t answer = dlgprop_header_event(event, record, table);
        sync_show_time(w);
        return answer;
      }
      break;
    case DDI_SHOW_TIME:
      if (record->notify == kNotifyClicked) {
        const int32_t answer = dlgprop_header_event(event, record, table);
        dlg_invalidate_item(w, DPI_PICTURE, true);
        return answer;
      }
      break;
    case DDI_REPEAT:
      if (record->notify == kNotifyChanged) {
        const int32_t answer = dlgprop_header_event(event, record, table);
        dlgdecis_layout_repeat(w);
        map_redraw_icon(icon);
        return answer;
      }
      break;
    case DDI_BRANCH:
      if (record->notify == kNotifyChanged) {
        const int32_t answer = dlgprop_header_event(event, record, table);
        dlgdecis_layout_branch(w);
        // Follows the shared handler for the same reason as the layout: it reads the branch
        // attribute again.
        sync_reset(w);
        map_scroll_to_icon(icon);
        dlg_invalidate_item(w, DPI_SYMBOL, true);
        return answer;
      }
      break;
    case IDCANCEL: {
      const int32_t answer = dlgprop_header_event(event, record, table);
      // The icon id was read at the top, so it is still good if the shared handler has closed the
      // window.
      map_redraw_icon(icon);
      return answer;
    }
    default:
      break;
  }
  return dlgprop_header_event(event, record, table);
}

void draw_path_symbol(const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  if (!d || !d->dc) return;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(window);
  FillRect(d->dc, &d->rect, brush);
  // The brush is made for each paint and has to be deleted here, or every redraw would leak a GDI
  // object.
  DeleteObject(brush);
  dlg_draw_bevel(d->dc, d->rect, 0, true, false, true, window);
  // The map draws an attached icon in a cell of 38 by 40 from its corner.
  const int x = (d->rect.left + d->rect.right) / 2 - 19;
  // Half the width is 19, but 22 is two more than half the height, so the cell sits two pixels
  // above centre. In a 60 by 60 rectangle at the origin the corner is at 11, 8.
  const int y = (d->rect.top + d->rect.bottom) / 2 - 22;
  map_draw_icon_alone(d->dc, icon_of(record->window), 0, x, y);
}

bool key_down(int vk) {
  // The high bit means the key is down; the low bit, a toggle state, is masked out.
  return (GetKeyState(vk) & 0x8000) != 0;
}

}  // namespace

// Copies the rows afresh on each call, so changes made through the handed-out pointer last only
// until the next request.
const DialogItemEntry* dlgdecis_table() {
  for (size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i) g_table[i] = kTable[i];
  return g_table;
}

const DialogItemEntry* dlgdecis_path_table() {
  for (size_t i = 0; i < sizeof kPathTable / sizeof kPathTable[0]; ++i) g_path_table[i] = kPathTable[i];
  return g_path_table;
}

// Shows exactly one of the three fields: 3 gives the times, 5 the condition, and any other value
// the blank.
void dlgdecis_layout_repeat(HWND w) {
  const int repeat = repeat_of(icon_of(w));
  const bool times = repeat == kRepeatTimes, until = repeat == kRepeatUntilTrue;
  dlg_hide_item_offscreen(w, DDI_TIMES, times, true, true);
  dlg_hide_item_offscreen(w, DDI_CONDITION, until, true, true);
  dlg_hide_item_offscreen(w, DDI_REPEAT_BLANK, !times && !until, false, true);
}

// The same exchange for two fields: the path expression for branch value 3, else the blank.
void dlgdecis_layout_branch(HWND w) {
  const bool calculated = branch_of(icon_of(w)) == kBranchCalculated;
  dlg_hide_item_offscreen(w, DDI_PATH_EXPR, calculated, true, true);
  dlg_hide_item_offscreen(w, DDI_PATH_BLANK, !calculated, false, true);
}

int32_t dlgdecis_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  const void* table = dlg_get_item_table(w);
  // The fallback has rows only once dlgdecis_table has filled it, which the table events below do.
  if (!table) table = g_table;
  switch (event) {
    case DLGE_ITEM_TABLE:
    case DLGE_PRINT_TABLE:
      record->data = const_cast<DialogItemEntry*>(dlgdecis_table());
      return 1;
    case DLGE_LOAD: {
      // Cleared first, so that a state remembered for an earlier icon cannot reach this one.
      g_reset_remembered = g_show_remembered = 0;
      // Loads the items before the calls below, one of which tests the text of the time limit
      // field.
      const int32_t answer = dlgprop_header_event(event, record, table);
      sync_reset(w);
      sync_show_time(w);
      dlgdecis_layout_repeat(w);
      dlgdecis_layout_branch(w);
      if (HWND presentation = wnd_presentation_window()) UpdateWindow(presentation);
      return answer;
    }
    case DLGE_COMMAND:
      return decision_command(event, record, table);
    case DLGE_DRAW_PICTURE:
      draw_time_remaining(record);
      return 0;
    case DLGE_PRINT_ITEM:
      // Skips the entry by returning before the shared handler can print it.
      if (!prints(static_cast<IconId>(record->param), record->item)) return 0;
      break;
    case DLGE_CLOSING: {
      // Done before the event is passed on, while the window can still supply its icon.
      const IconId icon = icon_of(w);
      // Only a presentation that has run holds the time display.
      if (ex_engine_started()) ex_erase_object(icon, kTimeDisplayObject);
      ex_decision_refresh(icon);
      break;
    }
    default:
      break;
  }
  return dlgprop_header_event(event, record, table);
}

int32_t dlgdecis_path_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  const void* table = dlg_get_item_table(w);
  if (!table) table = g_path_table;
  switch (event) {
    case DLGE_ITEM_TABLE:
    case DLGE_PRINT_TABLE:
      record->data = const_cast<DialogItemEntry*>(dlgdecis_path_table());
      return 1;
    case DLGE_LOAD: {
      // The list offers no "After Next Selection": such a path erases
      // before the next one instead.
      const IconId icon = icon_of(w);
      // Changes the icon's attribute itself, ahead of the shared load that follows.
      if (nd_get_attr(icon, kPathErase) == 1) nd_set_attr(icon, kPathErase, 0);
      break;
    }
    case DLGE_COMMAND:
      if (record->item == DDI_PATH_SYMBOL && record->notify == kNotifyDraw) {
        draw_path_symbol(record);
        return 0;
      }
      if (record->item == DDI_PATH_OPEN && record->notify == kNotifyClicked) {
        DialogEvent ask = dlg_make_event(record->dialog, w, record->param);
        ask.item = IDOK;
        ask.notify = kNotifyClicked;
        // Opening the icon closes this dialog as OK would, so the same permission is asked first;
        // a refusal leaves the dialog open.
        if (!dlg_window_event(w, DLGE_MAY_ACT, &ask)) return 0;
        // The icon and the modifier keys are read before the close, since the window's parameter
        // is gone afterwards.
        const IconId icon = icon_of(w);
        const int alt = key_down(VK_MENU), ctrl = key_down(VK_CONTROL), shift = key_down(VK_SHIFT);
        dlg_close_modeless(w, IDOK, 0);
        map_open_icon(icon, alt, 0, ctrl, shift);
        return 0;
      }
      break;
    default:
      break;
  }
  return dlgprop_event(event, record, table);
}

void dlgdecis_register() {
  dlg_set_handler(DLGDECIS_DIALOG, dlgdecis_event);
  dlg_set_handler(DLGDECIS_PATH_DIALOG, dlgdecis_path_event);
}
