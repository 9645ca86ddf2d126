// The dialog framework's event contract: the record every dialog event
// carries, the event codes, and the table of handlers by template number.
//
// A framework dialog's template number lies in 100..207; its handler is the
// entry at (template - 100). Events for a template without a handler, or
// outside the range, do nothing and answer 0.
#pragma once

#include <cstdint>

#include "win/types.h"

constexpr int DLG_FIRST_TEMPLATE = 100;
constexpr int DLG_LAST_TEMPLATE = 207;
constexpr int DLG_HANDLER_COUNT = DLG_LAST_TEMPLATE - DLG_FIRST_TEMPLATE + 1;

// Senders clear the record, then fill dialog, window and param, and the
// other fields the event uses.
struct DialogEvent {
  int16_t dialog;    // template number: selects the handler
  win::HWND window;  // the dialog window
  int32_t param;     // first parameter of the opening call (usually an icon)
  int32_t a;         // x, width, mouse x, low word of a message parameter
  int32_t b;         // y, height, mouse y, high word of a message parameter
  int32_t item;      // control, command or page id
  int32_t word;      // first parameter of a forwarded message; event 11's window
  int32_t notify;    // notification kind of a command event
  void* data;        // more data: a text, a point to fill, a table, a drawing record
  int32_t value;     // single result or argument value
};

// The event codes (0 to 74).
enum DialogEventCode : int {
  DLGE_PLACE = 0,
  DLGE_PLACE_DEFAULT = 1,
  DLGE_CREATE = 2,
  DLGE_CANCELLED = 3,
  DLGE_END = 4,
  DLGE_LOAD = 5,
  DLGE_PRINT_ICON = 6,
  DLGE_PRINT_HEADING = 7,
  DLGE_PRINT_ITEM = 8,
  DLGE_CLOSING = 9,
  DLGE_COMMAND = 10,
  DLGE_MOUSE_OVER_BELOW = 11,
  DLGE_USER_FIRST = 12,  // 12..21: dialog-defined messages 101..110
  DLGE_USER_LAST = 21,
  DLGE_OPENED = 22,
  DLGE_SIZED = 23,
  DLGE_MIN_SIZE = 24,
  DLGE_MOVED = 25,
  DLGE_MODALITY = 26,
  DLGE_MAY_ACT = 27,
  DLGE_MENU_COMMAND = 29,
  DLGE_MAX_SIZE = 30,
  DLGE_PALETTE_CHANGED = 31,
  DLGE_CLOSE_BOX = 32,
  DLGE_EDIT_STATE = 33,
  DLGE_GET_TEXT_STYLE = 34,
  DLGE_SET_TEXT_STYLE = 35,
  DLGE_SET_FONT = 36,
  DLGE_SET_FONT_SIZE = 37,
  DLGE_GET_COLOR = 38,
  DLGE_SET_COLOR = 39,
  DLGE_TOGGLE_ANTIALIAS = 40,
  DLGE_CUT = 41,
  DLGE_COPY = 42,
  DLGE_PASTE = 43,
  DLGE_CLEAR = 44,
  DLGE_UNDO = 45,
  DLGE_SELECT_ALL = 46,
  DLGE_TITLE_CHANGED = 47,
  DLGE_WORK_SIZE = 48,
  DLGE_MAY_RUN = 49,
  DLGE_MAY_CLOSE_CALCS = 50,
  DLGE_HIDE_TOOLTIP = 51,
  DLGE_ACTIVATION = 52,
  DLGE_STORE_EDIT_TEXT = 53,
  DLGE_ITEM_TABLE = 54,
  DLGE_PRINT_TABLE = 55,
  DLGE_GRID_CHANGED = 56,
  DLGE_MAY_SUBCLASS_3D = 57,
  DLGE_SHOW_PAGE = 58,
  DLGE_FILL_TABS = 60,
  DLGE_SHOWN = 64,
  DLGE_MOUSE_MOVE = 65,
  DLGE_LOAD_ITEMS = 67,
  DLGE_HANDLES_TAB = 68,
  DLGE_BUTTON_DOWN = 69,
  DLGE_BUTTON_UP = 70,
  DLGE_SELECTION_CHANGED = 71,
  DLGE_BEFORE_ITEM_READ = 72,
  DLGE_OPENED_OR_CLOSED = 73,
  DLGE_GUIDES_RESCANNED = 74,
};

// handler(event code, record): a 32-bit answer whose meaning depends on the
// event.
using DialogHandler = int32_t (*)(int event, DialogEvent* record);

// Whether a template number names a framework dialog.
constexpr bool dlg_is_template(int dialog) {
  return dialog >= DLG_FIRST_TEMPLATE && dialog <= DLG_LAST_TEMPLATE;
}

// Fills (or, with null, empties) the entry of a template; answers the entry's
// former handler. Templates outside 100..207 are refused (null answered,
// nothing changed). The modules that own the handlers fill their entries at
// start-up.
DialogHandler dlg_set_handler(int dialog, DialogHandler handler);
DialogHandler dlg_handler(int dialog);

// Sends an event to the handler of record->dialog; its answer, or 0 when
// there is none (or no record).
int32_t dlg_dispatch_event(int event, DialogEvent* record);

// A record cleared and filled with the three fields every sender sets.
DialogEvent dlg_make_event(int dialog, win::HWND window, int32_t param);
