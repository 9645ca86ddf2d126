// The Response Type dialog (131), which only chooses a response's type, and
// the Response properties dialog (116), which shows the type, the settings
// every response has and the page of its type. Both edit the response in
// place: Cancel puts back what they changed.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitm.h"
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
};

// Fills the handlers' entries of both dialogs.
void dlgans_register();

int32_t dlgans_type_dialog_event(int event, DialogEvent* record);
int32_t dlgans_response_event(int event, DialogEvent* record);
int32_t dlgans_page_event(int event, DialogEvent* record);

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
