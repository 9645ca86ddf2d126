// The Response Type dialog (131), which only chooses a response's type, and
// the Response properties dialog (116), which shows the type, the settings
// every response has and the page of its type. Both edit the response in
// place: Cancel puts back what they changed.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitm.h"
#include "store/ans.h"
#include "store/node.h"
#include "win/types.h"

constexpr int DLGANS_TYPE_DIALOG = 131;
constexpr int DLGANS_DIALOG = 116;

enum DlgAnsItem : int {
  DAI_BUTTONS = 10,
  DAI_SYMBOL = 11,
  DAI_OPEN = 12,
  DAI_TYPE_LABEL = 8,
  DAI_TYPE_LIST = 9,
  DAI_PERPETUAL = 131,
  DAI_ACTIVE_IF = 133,
  DAI_ERASE = 135,
  DAI_STATUS = 137,
  DAI_BRANCH = 139,
  DAI_SCORE = 141,
  // Text entry.
  DAI_PATTERN = 118,
  DAI_MATCH_WORDS = 120,
  DAI_INCREMENTAL = 122,
  DAI_IGNORE_CASE = 124,
  DAI_IGNORE_SPACES = 125,
  DAI_EXTRA_WORDS = 126,
  DAI_EXTRA_PUNCTUATION = 127,
  DAI_WORD_ORDER = 128,
  // Pull-down menu and keypress.
  DAI_MENU_NAME = 77,
  DAI_MENU_ITEM = 79,
  DAI_MENU_KEYS = 81,
  DAI_KEYS = 74,
  // Conditional.
  DAI_CONDITION = 50,
  DAI_AUTOMATIC = 52,
  // Time limit and tries limit.
  DAI_SECONDS = 41,
  DAI_INTERRUPTION = 44,
  DAI_SHOW_TIME = 46,
  DAI_RESTART_EACH_TRY = 47,
  DAI_MAX_TRIES = 38,
  // Hot spot.
  DAI_HS_X_HEAD = 99,
  DAI_HS_Y_HEAD = 100,
  DAI_HS_WIDTH = 102,
  DAI_HS_HEIGHT = 103,
  DAI_HS_X = 105,
  DAI_HS_Y = 106,
  DAI_HS_KEYS = 108,
  DAI_HS_MATCH = 110,
  DAI_HS_HIGHLIGHT = 111,
  DAI_HS_MARK = 112,
  DAI_HS_CURSOR_HEAD = 113,
  DAI_HS_CURSOR = 114,
  DAI_HS_CHOOSE_CURSOR = 115,
  // Target area.
  DAI_TA_INSTRUCTION = 83,
  DAI_TA_SEPARATOR = 84,
  DAI_TA_X_HEAD = 85,
  DAI_TA_Y_HEAD = 86,
  DAI_TA_WIDTH = 88,
  DAI_TA_HEIGHT = 89,
  DAI_TA_X = 91,
  DAI_TA_Y = 92,
  DAI_TA_ON_DROP = 94,
  DAI_TA_OBJECT = 96,
  DAI_TA_ANY = 97,
  // Button.
  DAI_BT_X_HEAD = 54,
  DAI_BT_Y_HEAD = 55,
  DAI_BT_WIDTH = 57,
  DAI_BT_HEIGHT = 58,
  DAI_BT_X = 60,
  DAI_BT_Y = 61,
  DAI_BT_LABEL = 63,
  DAI_BT_KEYS = 65,
  DAI_BT_DEFAULT = 67,
  DAI_BT_HIDE = 68,
  DAI_BT_CURSOR_HEAD = 69,
  DAI_BT_CURSOR = 70,
  DAI_BT_CHOOSE_CURSOR = 71,
  // Hot object.
  DAI_HO_INSTRUCTION = 24,
  DAI_HO_SEPARATOR = 25,
  DAI_HO_OBJECT = 27,
  DAI_HO_KEYS = 29,
  DAI_HO_MATCH = 31,
  DAI_HO_HIGHLIGHT = 32,
  DAI_HO_CURSOR_HEAD = 33,
  DAI_HO_CURSOR = 34,
  DAI_HO_CHOOSE_CURSOR = 35,
  // Event.
  DAI_EV_INSTRUCTION = 13,
  DAI_EV_SEPARATOR = 14,
  DAI_EV_SENDER_LABEL = 15,
  DAI_EV_SENDERS = 16,
  DAI_EV_EVENT_LABEL = 17,
  DAI_EV_EVENTS = 18,
  DAI_EV_DESCRIPTION_LABEL = 19,
  DAI_EV_DESCRIPTION = 20,
  DAI_EV_OPTIONS = 21,
  DAI_EV_SUSPEND = 22,
};

// The settings the type pages keep in the response's subtype area.
constexpr IconAttrKey DLGANS_INCREMENTAL = ans_bits(1, 2, 2);
constexpr IconAttrKey DLGANS_IGNORE_CASE = ans_bits(1, 7, 7);
constexpr IconAttrKey DLGANS_IGNORE_SPACES = ans_bits(1, 5, 5);
constexpr IconAttrKey DLGANS_EXTRA_WORDS = ans_bits(1, 4, 4);
constexpr IconAttrKey DLGANS_EXTRA_PUNCTUATION = ans_bits(1, 6, 6);
constexpr IconAttrKey DLGANS_WORD_ORDER = ans_bits(1, 3, 3);
constexpr IconAttrKey DLGANS_PATTERN_FLAG = ans_bits(1, 1, 1);
constexpr IconAttrKey DLGANS_AUTOMATIC = ans_bits(1, 6, 7);
constexpr IconAttrKey DLGANS_INTERRUPTION = ans_bits(1, 4, 5);
constexpr IconAttrKey DLGANS_SHOW_TIME = ans_bits(1, 7, 7);
constexpr IconAttrKey DLGANS_RESTART_EACH_TRY = ans_bits(1, 6, 6);
// The area pages' settings.
constexpr IconAttrKey DLGANS_DOUBLE_CLICK = ans_bits(11, 7, 7);  // a button's Make Default
constexpr IconAttrKey DLGANS_IN_AREA = ans_bits(11, 5, 5);
constexpr IconAttrKey DLGANS_HIGHLIGHT = ans_bits(11, 6, 6);  // a button's Hide When Inactive, inverted
constexpr IconAttrKey DLGANS_MARK = ans_bits(11, 3, 3);
constexpr IconAttrKey DLGANS_ON_DROP = ans_bits(9, 6, 7);
constexpr IconAttrKey DLGANS_ANY_OBJECT = ans_bits(9, 5, 5);
constexpr IconAttrKey DLGANS_SUSPEND = ans_bits(1, 7, 7);
// A display icon's Movable option (type area byte 3, bits 6-7).
constexpr IconAttrKey DLGANS_MOVABLE = nd_attr_key(2, 3, 6, 0xC0);
// The blocks of the area pages: the four position expressions, the target
// object and the hot object ({icon number, object number} pairs).
constexpr int16_t DLGANS_X_TAG = 1040, DLGANS_Y_TAG = 1041, DLGANS_WIDTH_TAG = 1042, DLGANS_HEIGHT_TAG = 1043;
constexpr int16_t DLGANS_TARGET_TAG = 39, DLGANS_HOT_OBJECT_TAG = 30;
// Edges of an area are kept within these; a plain size is at least the
// minimum.
constexpr int DLGANS_EDGE_MIN = -1000, DLGANS_EDGE_MAX = 2000, DLGANS_AREA_MIN = 8;
// Event 66: the page's position items by logical number (1 "X" head, 2 "Y"
// head, 3 "Size:", 4 width, 5 height, 6 "Location:", 7 X, 8 Y). The
// record's value asks: DLGANS_ITEM_TO_LOGICAL or DLGANS_LOGICAL_TO_ITEM of
// record->item; 0 answers none.
constexpr int DLGE_AREA_ITEMS = 66;
constexpr int DLGANS_ITEM_TO_LOGICAL = 1020, DLGANS_LOGICAL_TO_ITEM = 1021;
constexpr int DLGANS_LOGICAL_WIDTH = 4, DLGANS_LOGICAL_HEIGHT = 5, DLGANS_LOGICAL_X = 7, DLGANS_LOGICAL_Y = 8;

// Automatic's choice of a perpetual conditional response.
constexpr int DLGANS_ON_FALSE_TO_TRUE = 2;

// Fills the handlers' entries of both dialogs.
void dlgans_register();

int32_t dlgans_type_dialog_event(int event, DialogEvent* record);
int32_t dlgans_response_event(int event, DialogEvent* record);
int32_t dlgans_page_event(int event, DialogEvent* record);
// The type pages' handlers, reached through dlgans_page_event; each passes
// on to the title layer.
int32_t dlgans_text_entry_event(int event, DialogEvent* record);
int32_t dlgans_menu_event(int event, DialogEvent* record);
int32_t dlgans_keypress_event(int event, DialogEvent* record);
int32_t dlgans_conditional_event(int event, DialogEvent* record);
int32_t dlgans_time_limit_event(int event, DialogEvent* record);
int32_t dlgans_tries_limit_event(int event, DialogEvent* record);
int32_t dlgans_hot_spot_event(int event, DialogEvent* record);
int32_t dlgans_target_area_event(int event, DialogEvent* record);
int32_t dlgans_button_event(int event, DialogEvent* record);
int32_t dlgans_hot_object_event(int event, DialogEvent* record);
int32_t dlgans_event_event(int event, DialogEvent* record);
// The layer the four area pages share; passes on to the title layer.
int32_t dlgans_area_event(int event, DialogEvent* record);
// Passes an event on to the title layer with the dialog's table.
int32_t dlgans_pass_on(int event, DialogEvent* record);
// An item's whole text.
std::string dlgans_item_text(win::HWND window, int item);
// Writes a setting of the response the dialog edits, noted for Cancel.
void dlgans_set_attr(win::HWND window, IconId icon, IconAttrKey key, int32_t value);

// A position field's text as a plain number: blanks, an optional "-" and
// decimal digits only (full-width ones too in the double-byte mode); the
// value clamped to the edges' range however many digits it has. False for
// anything else, a lone "-" included: that is an expression.
bool dlgans_parse_area_number(const char* text, int32_t* value);
// The four position fields: plain numbers into the response's rectangle
// (their tags deleted), the computed flag set when any holds an
// expression; and back, the fields without an expression filled from the
// rectangle.
void dlgans_store_area_fields(win::HWND window);
void dlgans_fill_area_fields(win::HWND window);
// The item of a logical position number on the shown page; 0 when none.
int dlgans_area_item(win::HWND window, int logical);
// The match list of a hot spot or hot object page: 1 single-click, 2
// double-click, 3 cursor in area, from and into the two match bits.
int dlgans_match_value(IconId icon);
void dlgans_show_match(win::HWND window);
void dlgans_store_match(win::HWND window, int value);
// What the area pages and the event page do once their fields are shown.
void dlgans_area_page_shown(win::HWND window);
void dlgans_event_page_shown(win::HWND window);
// The event page's lists: metrics of their entries from standard font 1,
// filling them from the external-event registry, the selected event's
// description, the pairs turned on or off (`all`: every sender's, or every
// event of the sender) and the page's share of the dialog's resizing.
struct DlgAnsEventMetrics {
  int entry_height, check_x, name_x, text_y;
};
DlgAnsEventMetrics dlgans_event_metrics();
void dlgans_fill_senders(win::HWND window);
void dlgans_fill_events(win::HWND window);
void dlgans_show_event_description(win::HWND window);
void dlgans_toggle_sender(win::HWND window, bool all);
void dlgans_toggle_event(win::HWND window, bool all);
void dlgans_layout_event_page(win::HWND window, int dx, int dy);

// The item table entries of a type's page among the area and event types;
// null for the other types.
const DialogItemEntry* dlgans_area_page_entries(int type);

// The item tables. The type dialog's: its eleven radio buttons. The
// properties dialog's: the eight entries every response has, then those of
// the icon's type page, or with no icon those of every type.
const DialogItemEntry* dlgans_type_table();
const DialogItemEntry* dlgans_response_table(IconId icon);
// The Response Type dialog's radio item of a type; 0 for none.
int dlgans_type_radio(int type);

// What depends on the type in the open properties dialog: the Buttons
// button and picture box, the common fields' enabling, the Branch list, the
// title's entry and the type page.
void dlgans_layout_for_type(win::HWND window);
// Refills the Branch list from the entries saved at open, offering what the
// response can take; a branch no longer offered becomes Try Again.
void dlgans_rebuild_branch_list(win::HWND window);
// A type chosen in the type list: the shown fields are stored first (a
// refused field keeps the old type); false when nothing changed.
bool dlgans_change_type(win::HWND window, int type);
// The conditional page's Automatic list against Perpetual: a perpetual
// response is On False to True with the list disabled, the choice it had
// remembered once; no longer perpetual, the remembered choice comes back
// and the list is enabled. `forget` drops the remembered choice first.
void dlgans_sync_automatic(win::HWND window, bool forget);
// The engine's editing notice for the response.
void dlgans_notify_engine(IconId icon);

// Converts a response to a type whole, or not at all: when the store
// leaves any of the old type's blocks behind, the response is put back as
// it was and false answered.
bool dlgans_convert(IconId icon, int16_t type);

// The responses of a paste or drop that the Response Type dialog converts
// with the first: the first and last pasted icons, set by the icon
// clipboard before the dialog runs and cleared by its OK step.
void dlgans_set_batch(IconId first, IconId last);
void dlgans_clear_batch();
bool dlgans_batch_active();

// Tests: the conversion the dialogs call (unset: the store's).
using DlgAnsConverter = int (*)(IconId icon, int16_t type);
void dlgans_set_converter(DlgAnsConverter converter);
