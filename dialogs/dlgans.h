// The Response Type dialog (131), which only chooses a response's type, and
// the Response properties dialog (116), which shows the type, the settings
// every response has and the page of its type. Both edit the response in
// place: Cancel puts back what they changed.
#pragma once

#include <cstdint>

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
